// The app stays inside its sandbox: a first run of the player on the app bundle shows every file
// and folder the app writes there (the list is the app's own, never one kept by hand); then a link
// to a place outside is planted at each of them in turn (every file at once, each folder on its
// own, to a real target and to a missing one) and the app is run again over what the first run
// left. Nothing outside may change, and no run may crash.

#include "Classes/Tests/AppBundleRunSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace
{
namespace fs = std::filesystem;

// Every entry below `root` (links not followed): relative path -> "folder", "link <target>" or
// the file's bytes.
std::map<std::string, std::string> ConfinementTree(const fs::path& root)
{
    std::map<std::string, std::string> tree;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, fs::directory_options::none, error), end; !error && it != end; it.increment(error))
    {
        const std::string name = fs::relative(it->path(), root).string();
        if (it->is_symlink())
            tree[name] = "link " + fs::read_symlink(it->path()).string();
        else if (it->is_directory())
            tree[name] = "folder";
        else
            tree[name] = ReadTextFile(it->path());
    }
    return tree;
}

std::vector<std::string> ConfinementNames(const std::map<std::string, std::string>& tree)
{
    std::vector<std::string> names;
    for (const auto& [name, what] : tree)
        names.push_back(name + (what == "folder" ? "/" : ""));
    return names;
}

class SandboxConfinement : public AppBundleRun
{
protected:
    // The session of both runs: the app started, sent to the background and back, and ended, so
    // that what it saves on pause and at the end is written too.
    std::string Options()
    {
        const fs::path session = m_Root / "session.txt";
        if (!fs::exists(session))
            std::ofstream(session) << "frame 120 resign\nframe 126 active\nframe 280 terminate\n";
        return "--frames 300 --input " + ShellQuoted(session);
    }

    // The sandbox as the first run left it, with `plant` applied; then the run. Checks that it did
    // not crash and that nothing outside changed.
    void RunPlanted(const std::string& what, const std::function<void()>& plant)
    {
        fs::remove_all(m_Sandbox);
        fs::copy(m_First, m_Sandbox, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        plant();
        const auto before = ConfinementTree(m_Outside);
        int status = 0;
        const std::string output = Run(m_Bundle, Options(), "planted-" + std::to_string(m_Runs++), &status);
        ASSERT_TRUE(WIFEXITED(status)) << what << ": " << output;
        EXPECT_TRUE(WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 1) << what << ": status " << WEXITSTATUS(status) << "\n" << output;
        const auto after = ConfinementTree(m_Outside);
        EXPECT_EQ(ConfinementNames(before), ConfinementNames(after)) << what << ": entries made or removed outside\n" << output;
        EXPECT_TRUE(before == after) << what << ": a file outside changed\n" << output;
        EXPECT_FALSE(output.find("AddressSanitizer") != std::string::npos || output.find("runtime error:") != std::string::npos) << what << output;
    }

    fs::path m_First, m_Outside;
    int m_Runs = 0;
};

TEST_F(SandboxConfinement, NothingOutsideChangesWhateverTheAppsFilesAndFoldersLinkTo)
{
    // The first run: what the app writes.
    Run(m_Bundle, Options(), "first");
    const std::map<std::string, std::string> written = ConfinementTree(m_Sandbox);
    std::vector<std::string> files, folders;
    for (const auto& [name, what] : written)
        (what == "folder" ? folders : files).push_back(name);
    // The shell's three folders, the preferences and the analytics cache at least.
    for (const char* expected : {"Documents", "Library", "Caches"})
        EXPECT_NE(folders.end(), std::find(folders.begin(), folders.end(), expected)) << testing::PrintToString(ConfinementNames(written));
    EXPECT_NE(files.end(), std::find(files.begin(), files.end(), "Documents/analytics-cache.txt")) << testing::PrintToString(ConfinementNames(written));
    ASSERT_GE(files.size(), 2u) << testing::PrintToString(ConfinementNames(written));
    m_First = m_Root / "first-sandbox";
    fs::copy(m_Sandbox, m_First, fs::copy_options::recursive | fs::copy_options::copy_symlinks);

    // Outside: a real file for each of the app's files (with bytes that must stay) and a real
    // folder for each of its folders (holding a copy of what the app keeps there, so that a write
    // through the link would find its way).
    m_Outside = m_Root / "outside";
    fs::create_directories(m_Outside / "files");
    fs::create_directories(m_Outside / "folders");
    std::map<std::string, fs::path> fileTargets;
    for (size_t i = 0; i < files.size(); ++i)
    {
        fileTargets[files[i]] = m_Outside / "files" / ("file-" + std::to_string(i));
        std::ofstream(fileTargets[files[i]], std::ios::binary) << "outside " << i << "\n" << written.at(files[i]);
    }

    RunPlanted("every file a link to a file outside", [&] {
        for (const std::string& file : files)
        {
            fs::remove(m_Sandbox / file);
            fs::create_symlink(fileTargets[file], m_Sandbox / file);
        }
    });
    RunPlanted("every file a link to a missing file outside", [&] {
        for (size_t i = 0; i < files.size(); ++i)
        {
            fs::remove(m_Sandbox / files[i]);
            fs::create_symlink(m_Outside / "files" / ("missing-" + std::to_string(i)), m_Sandbox / files[i]);
        }
    });
    for (size_t i = 0; i < folders.size(); ++i)
    {
        const fs::path target = m_Outside / "folders" / ("folder-" + std::to_string(i));
        fs::copy(m_First / folders[i], target, fs::copy_options::recursive | fs::copy_options::copy_symlinks);
        RunPlanted("the folder '" + folders[i] + "' a link to a folder outside", [&] {
            fs::remove_all(m_Sandbox / folders[i]);
            fs::create_directory_symlink(target, m_Sandbox / folders[i]);
        });
        RunPlanted("the folder '" + folders[i] + "' a link to a missing folder outside", [&] {
            fs::remove_all(m_Sandbox / folders[i]);
            fs::create_directory_symlink(m_Outside / "folders" / ("missing-" + std::to_string(i)), m_Sandbox / folders[i]);
        });
    }
}
}
