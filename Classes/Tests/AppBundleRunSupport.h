#pragma once

// The tests that run the player on the app bundle, in a sandbox folder of their own, share this
// fixture: the bundle the build makes beside the test programs (skipped without it or the player)
// and the player's run at 160 x 120 points (scale 1).

#include "Classes/Tests/CaptureRunSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

class AppBundleRun : public testing::Test
{
protected:
    void SetUp() override
    {
        m_Bin = TestProgramFolder();
        m_Bundle = m_Bin.parent_path() / "AppBundle";
        if (!std::filesystem::exists(m_Bundle / "Data/globalgamemanagers") || !std::filesystem::exists(m_Bin / "zolva-player"))
            GTEST_SKIP() << "needs the app bundle (ninja AppBundle) and zolva-player";
        m_Root = std::filesystem::path(m_Folder.Path());
        m_Sandbox = m_Root / "sandbox";
        std::filesystem::create_directories(m_Sandbox);
        WriteTourClosedPreference(m_Sandbox);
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
        const std::filesystem::path output = m_Root / (name + ".txt");
        const std::string command = ShellQuoted(m_Bin / "zolva-player") + " " + ShellQuoted(bundle) + " --sandbox " + ShellQuoted(m_Sandbox) +
                                    " --headless --screen 160x120@1 " + options + " > " + ShellQuoted(output) + " 2>&1";
        const int result = std::system(command.c_str());
        if (status != nullptr)
            *status = result;
        else
            EXPECT_EQ(0, result) << ReadTextFile(output);
        return ReadTextFile(output);
    }

    // The app built again from its sources into `bundle`, after `edit` changed the copied
    // sources; false (nothing built) without ZOLVA_SOURCE_DIR or the builder.
    bool BuildAppWithSources(const std::filesystem::path& bundle, const std::function<void(const std::filesystem::path& sources)>& edit)
    {
        namespace fs = std::filesystem;
        const char* sourceDir = std::getenv("ZOLVA_SOURCE_DIR");
        if (sourceDir == nullptr || !fs::exists(m_Bin / "PlayerDataBuilder"))
            return false;
        const fs::path sources = m_Root / "App";
        fs::remove_all(sources);
        fs::remove_all(m_Root / "PlayerData");
        fs::copy(fs::path(sourceDir) / "SampleData/App", sources, fs::copy_options::recursive);
        fs::copy(fs::path(sourceDir) / "SampleData/PlayerData", m_Root / "PlayerData", fs::copy_options::recursive);
        edit(sources);
        fs::create_directories(bundle / "Data");
        fs::copy(m_Bundle / "Info.plist", bundle / "Info.plist", fs::copy_options::overwrite_existing);
        fs::copy(m_Bundle / "Data/boot.config", bundle / "Data/boot.config", fs::copy_options::overwrite_existing);
        const fs::path builderOutput = m_Root / "builder.txt";
        const int status = std::system((ShellQuoted(m_Bin / "PlayerDataBuilder") + " " + ShellQuoted(sources) + " " +
                                        ShellQuoted(bundle / "Data") + " > " + ShellQuoted(builderOutput) + " 2>&1")
                                           .c_str());
        EXPECT_EQ(0, status) << ReadTextFile(builderOutput);
        return status == 0;
    }

    TemporaryFolder m_Folder;
    std::filesystem::path m_Bin, m_Bundle, m_Root, m_Sandbox;
};
