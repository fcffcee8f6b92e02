#pragma once

// The tests that run the player on the app bundle, in a sandbox folder of their own, share this
// fixture: the bundle the build makes beside the test programs (skipped without it or the player)
// and the player's run at 160 x 120 points (scale 1), the app's sources (ZOLVA_SOURCE_DIR) and the
// app built again from edited sources, once per test or once per program.

#include "Classes/Tests/CaptureRunSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

// The value of attribute `name` in one element's text of the app's XML sources ("" without it).
inline std::string SourceAttribute(const std::string& element, const std::string& name)
{
    const std::string key = " " + name + "=\"";
    const size_t at = element.find(key);
    if (at == std::string::npos)
        return "";
    const size_t from = at + key.size();
    return element.substr(from, element.find('"', from) - from);
}

// The questions of a quiz page of the app's sources: one after each separator.
inline int QuizQuestionCount(const std::string& page)
{
    int count = 0;
    for (size_t at = page.find("<next/>"); at != std::string::npos; at = page.find("<next/>", at + 1))
        ++count;
    return count;
}

// The percent a quiz scores: right answers of the questions, rounded.
inline int QuizPercent(int right, int count) { return int(std::nearbyint(100.0 * right / count)); }

// The quiz list's log line of a quiz row with its stored score.
inline std::string QuizRowLine(const std::string& id, int score)
{
    return "QuizList: row " + id + ": " + std::to_string(score) + "/100 (" + std::to_string(score) + "%)";
}

// The saved-items list's "SavedItems: view <id> <word>...: <state>" lines ("taken in frame <n>",
// "restored"): the view's id, its state and the frame a "taken" line names (-1 without one).
struct SavedViewLine
{
    std::string id, state;
    int frame = -1;
};
inline std::vector<SavedViewLine> SavedViewLines(const std::string& text, const std::string& word)
{
    std::vector<SavedViewLine> found;
    const std::string head = "SavedItems: view ";
    for (const std::string& line : LogLines(text))
    {
        if (line.rfind(head, 0) != 0)
            continue;
        const size_t space = line.find(' ', head.size());
        if (space == std::string::npos || line.compare(space + 1, word.size(), word) != 0)
            continue;
        const size_t colon = line.find(": ", space);
        if (colon == std::string::npos)
            continue;
        SavedViewLine v;
        v.id = line.substr(head.size(), space - head.size());
        v.state = line.substr(colon + 2);
        std::sscanf(line.c_str() + space + 1 + word.size(), " in frame %d", &v.frame);
        found.push_back(v);
    }
    return found;
}

// The "ViewLogger: camera at rest at x,y,z angles a,b,c distance d target x,y,z" lines in order:
// place, angles, distance and target.
struct CameraRest
{
    double values[10];
};
inline std::vector<CameraRest> CameraRests(const std::string& text)
{
    std::vector<CameraRest> rests;
    for (const std::string& line : LogLines(text))
    {
        CameraRest r{};
        double* v = r.values;
        if (std::sscanf(line.c_str(), "ViewLogger: camera at rest at %lf,%lf,%lf angles %lf,%lf,%lf distance %lf target %lf,%lf,%lf", &v[0], &v[1], &v[2], &v[3],
                        &v[4], &v[5], &v[6], &v[7], &v[8], &v[9]) == 10)
            rests.push_back(r);
    }
    return rests;
}

class AppBundleRun : public testing::Test
{
protected:
    using EditSources = std::function<void(const std::filesystem::path& sources)>;

    void SetUp() override
    {
        m_Bin = TestProgramFolder();
        m_Bundle = m_Bin.parent_path() / "AppBundle";
        if (!std::filesystem::exists(m_Bundle / "Data/globalgamemanagers") || !std::filesystem::exists(m_Bin / "zolva-player"))
            GTEST_SKIP() << "needs the app bundle (ninja AppBundle) and zolva-player";
        if (const char* source = std::getenv("ZOLVA_SOURCE_DIR"))
            m_Source = source;
        m_Root = std::filesystem::path(m_Folder.Path());
        m_Sandbox = m_Root / "sandbox";
        std::filesystem::create_directories(m_Sandbox);
        WriteTourClosedPreference(m_Sandbox);
    }

    // The set-up of a run that also reads the app's sources (`what` says which, for the skip
    // message); the caller checks IsSkipped() after it.
    void SetUpWithSources(const char* what)
    {
        AppBundleRun::SetUp();
        if (!IsSkipped() && m_Source.empty())
            GTEST_SKIP() << "needs ZOLVA_SOURCE_DIR (" << what << ")";
    }

    // The guided tour opens over the main screen at every launch while "onboarding.welcome" is 1
    // (its default): a run that is not about the tour starts with it set to 0 in the sandbox's
    // preferences. A test of the first launch removes the file again.
    static void WriteTourClosedPreference(const std::filesystem::path& sandbox)
    {
        std::filesystem::create_directories(sandbox / "Library/Preferences");
        std::ofstream(sandbox / "Library/Preferences/zolva.userdefaults.json") << "{\"ZolvaUserDefaults\":1,\"values\":[[\"onboarding.welcome\",\"i\",0]]}";
    }

    // Runs the player on `bundle` with the test's sandbox; the output's text. Without `status` the
    // run is expected to end with 0.
    std::string Run(const std::filesystem::path& bundle, const std::string& options, const std::string& name, int* status = nullptr)
    {
        return RunInSandbox(m_Sandbox, bundle, options, name, status);
    }

    // The same run with another sandbox folder (a case that starts from preferences of its own).
    std::string RunInSandbox(const std::filesystem::path& sandbox, const std::filesystem::path& bundle, const std::string& options, const std::string& name,
                             int* status = nullptr)
    {
        const std::filesystem::path output = m_Root / (name + ".txt");
        std::filesystem::create_directories(sandbox);
        const std::string command = ShellQuoted(m_Bin / "zolva-player") + " " + ShellQuoted(bundle) + " --sandbox " + ShellQuoted(sandbox) +
                                    " --headless --screen 160x120@1 " + options + " > " + ShellQuoted(output) + " 2>&1";
        const int result = std::system(command.c_str());
        if (status != nullptr)
            *status = result;
        else
            EXPECT_EQ(0, result) << LogTail(ReadTextFile(output));
        return ReadTextFile(output);
    }

    // The app built again from its sources into `bundle`, after `edit` changed the copied
    // sources; false (nothing built) without ZOLVA_SOURCE_DIR or the builder.
    bool BuildAppWithSources(const std::filesystem::path& bundle, const EditSources& edit)
    {
        return BuildApp(m_Bin, m_Bundle, m_Root, bundle, edit);
    }

    // The app built from edited sources once for the whole test program: every case that asks for
    // the same `name` runs the one bundle (the edit of the first ask makes it). Empty when it
    // cannot be built (no ZOLVA_SOURCE_DIR or builder, or the build failed).
    std::filesystem::path SharedAppBuild(const std::string& name, const EditSources& edit)
    {
        static TemporaryFolder* folder = TemporaryFolder::NewForProcess();
        static std::map<std::string, std::filesystem::path> built;
        const auto found = built.find(name);
        if (found != built.end())
            return found->second;
        const std::filesystem::path root = std::filesystem::path(folder->Path()) / name, bundle = root / "bundle";
        std::filesystem::create_directories(root);
        return built[name] = BuildApp(m_Bin, m_Bundle, root, bundle, edit) ? bundle : std::filesystem::path();
    }

    // A run several cases read: the player on `bundle` with `options` (and "--capture" into the
    // run's own folder when `capture`), once for the whole test program in a fresh sandbox; every
    // case that asks for the same `name` gets its log, exit status and capture folder.
    struct SharedRunResult
    {
        std::string text;
        int status = -1;
        std::filesystem::path captures, sandbox;
    };
    const SharedRunResult& SharedRun(const std::string& name, const std::filesystem::path& bundle, const std::string& options, bool capture)
    {
        static TemporaryFolder* folder = TemporaryFolder::NewForProcess();
        static std::map<std::string, SharedRunResult> runs;
        const auto found = runs.find(name);
        if (found != runs.end())
            return found->second;
        SharedRunResult run;
        const std::filesystem::path root = std::filesystem::path(folder->Path()) / ("run-" + name);
        run.captures = root / "captures";
        run.sandbox = root / "sandbox";
        std::filesystem::create_directories(run.captures);
        const std::filesystem::path output = root / "output.txt";
        const std::string command = ShellQuoted(m_Bin / "zolva-player") + " " + ShellQuoted(bundle) + " --sandbox " + ShellQuoted(run.sandbox) +
                                    " --headless --screen 160x120@1 " + options + (capture ? " --capture " + ShellQuoted(run.captures) : "") + " > " +
                                    ShellQuoted(output) + " 2>&1";
        WriteTourClosedPreference(run.sandbox);
        run.status = std::system(command.c_str());
        run.text = ReadTextFile(output);
        return runs[name] = run;
    }

    // The end of a long log, for a failure's message.
    static std::string LogTail(const std::string& text, size_t size = 4000) { return text.substr(text.size() > size ? text.size() - size : 0); }

    TemporaryFolder m_Folder;
    std::filesystem::path m_Bin, m_Bundle, m_Source, m_Root, m_Sandbox;

private:
    // The app's and the engine sample's sources copied below `root` (the app's name the player's
    // shaders beside them, ../PlayerData, and the shared models, ../Models), edited, and built into
    // `bundle` with the built bundle's Info.plist and boot.config, its content packages beside them.
    static bool BuildApp(const std::filesystem::path& bin, const std::filesystem::path& builtBundle, const std::filesystem::path& root,
                         const std::filesystem::path& bundle, const EditSources& edit)
    {
        namespace fs = std::filesystem;
        const char* sourceDir = std::getenv("ZOLVA_SOURCE_DIR");
        if (sourceDir == nullptr || !fs::exists(bin / "PlayerDataBuilder"))
            return false;
        const fs::path sources = root / "App";
        fs::remove_all(sources);
        fs::remove_all(root / "PlayerData");
        fs::copy(fs::path(sourceDir) / "SampleData/App", sources, fs::copy_options::recursive);
        fs::copy(fs::path(sourceDir) / "SampleData/PlayerData", root / "PlayerData", fs::copy_options::recursive);
        // The content packages name the shared models beside the app's folder (../../Models).
        fs::remove_all(root / "Models");
        fs::copy(fs::path(sourceDir) / "SampleData/Models", root / "Models", fs::copy_options::recursive);
        edit(sources);
        fs::create_directories(bundle / "Data");
        fs::copy(builtBundle / "Info.plist", bundle / "Info.plist", fs::copy_options::overwrite_existing);
        fs::copy(builtBundle / "Data/boot.config", bundle / "Data/boot.config", fs::copy_options::overwrite_existing);
        const fs::path builderOutput = root / "builder.txt";
        const int status = std::system((ShellQuoted(bin / "PlayerDataBuilder") + " " + ShellQuoted(sources) + " " + ShellQuoted(bundle / "Data") + " > " +
                                        ShellQuoted(builderOutput) + " 2>&1")
                                           .c_str());
        EXPECT_EQ(0, status) << ReadTextFile(builderOutput);
        if (status != 0)
            return false;
        // The content packages and their manifest, as the app's own build makes them: the start-up
        // loads the manifest in every run.
        fs::create_directories(bundle / "Data/Raw");
        const int packages = std::system((ShellQuoted(bin / "AssetBundleBuilder") + " " + ShellQuoted(sources / "Bundles") + " " + ShellQuoted(bundle / "Data/Raw") +
                                          " iOS named-paths > " + ShellQuoted(builderOutput) + " 2>&1")
                                             .c_str());
        EXPECT_EQ(0, packages) << ReadTextFile(builderOutput);
        return packages == 0;
    }
};
