#pragma once

// A player data folder for one test process: the sources (settings and first-level text) go under
// <sandbox>/Sources, the sandbox paths point into the folder, and the returned command runs the
// content builder program that sits next to the test program to build <sandbox>/App/Data. The
// test runs the command itself, so a failed build is reported where it happens.

#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <filesystem>
#include <fstream>
#include <string>

inline std::string PreparePlayerSandbox(const TemporaryFolder& sandbox, const std::string& settings, const std::string& level)
{
    sandbox.MakeFolder("Sources");
    sandbox.MakeFolder("Library");
    std::ofstream(sandbox / "Sources/settings.txt") << settings;
    std::ofstream(sandbox / "Sources/level0.txt") << level;
    SetSandboxPaths(SandboxPaths{sandbox / "App", sandbox / "Documents", sandbox / "Library", sandbox / "Caches"});
    const std::string builder = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "PlayerDataBuilder";
    return "'" + builder + "' '" + (sandbox / "Sources") + "' '" + (sandbox / "App/Data") + "'";
}
