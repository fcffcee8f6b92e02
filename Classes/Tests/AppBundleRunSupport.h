#pragma once

// The tests that run the player on the app bundle, in a sandbox folder of their own, share this
// fixture: the bundle the build makes beside the test programs (skipped without it or the player)
// and the player's run at 160 x 120 points (scale 1).

#include "Classes/Tests/CaptureRunSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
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

    TemporaryFolder m_Folder;
    std::filesystem::path m_Bin, m_Bundle, m_Root, m_Sandbox;
};
