#pragma once

// What the tests that run the player on the sample bundle share: the bundle the build makes
// beside the test programs, and the shell's entry called with a list of arguments.

#include "Classes/ShellMain.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

// <build>/SampleBundle: the test programs live in <build>/bin.
inline std::string SampleBundleBesideTestProgram()
{
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return (exe.parent_path().parent_path() / "SampleBundle").string();
}

// The shell's entry with these arguments (the first one names the program); its exit status.
inline int RunShellWithArguments(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    return ZolvaShellMain((int)argv.size(), argv.data());
}
