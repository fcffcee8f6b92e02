// The player's process entry: runs the engine's player on a bundle folder, headless, for a number
// of frames, then shuts it down.
//
//   zolva-player <bundle folder> [--frames N] [--verbose] [-option value ...]
//
// The bundle folder holds "Data" (with "boot.config", "globalgamemanagers" and the scenes). The
// "-option value" pairs override the boot configuration. Exit status 0 after a clean run, 1 when
// start-up or the first scene fails, 2 for a usage error.

#include "PlatformDependent/iPhonePlayer/EnginePlayer.h"
#include "PlatformDependent/iPhonePlayer/EntryPoints.h"
#include "Runtime/FileSystem/LocalFileSystem.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/SceneManager/SceneManager.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
    int Usage(const char* program, const char* problem)
    {
        if (problem != nullptr)
            fprintf(stderr, "%s\n", problem);
        fprintf(stderr, "Usage: %s <bundle folder> [--frames N] [--verbose] [-option value ...]\n", program);
        return 2;
    }

    // Why a folder cannot serve: null when it can; "missing" only when nothing is there. A
    // symbolic-link loop, an over-long name or a folder without read permission says so.
    const char* FolderProblem(const char* path, char* buffer, size_t bufferSize)
    {
        struct stat status;
        if (::stat(path, &status) != 0)
        {
            const int error = errno;
            if (error == ENOENT || error == ENOTDIR)
                return "missing";
            std::snprintf(buffer, bufferSize, "cannot be used: %s", std::strerror(error));
            return buffer;
        }
        if (!S_ISDIR(status.st_mode))
            return "is not a folder";
        DIR* folder = ::opendir(path);
        if (folder == nullptr)
        {
            std::snprintf(buffer, bufferSize, "cannot be read: %s", std::strerror(errno));
            return buffer;
        }
        ::closedir(folder);
        return nullptr;
    }

    std::filesystem::path gSandbox;

    void RemoveSandbox()
    {
        std::error_code ignored;
        if (!gSandbox.empty())
            std::filesystem::remove_all(gSandbox, ignored);
    }

    void ExitAfterCleanup(int status)
    {
        RemoveSandbox();
        std::exit(status);
    }
}

int main(int argc, char** argv)
{
    const char* program = argc > 0 ? argv[0] : "zolva-player";
    const char* bundle = argc > 1 ? argv[1] : nullptr;
    if (bundle == nullptr || bundle[0] == '\0' || bundle[0] == '-')
        return Usage(program, nullptr);

    long frames = 300;
    bool verbose = false;
    std::vector<const char*> engineArguments = {program};
    for (int i = 2; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--frames") == 0)
        {
            char* end = nullptr;
            frames = i + 1 < argc ? std::strtol(argv[++i], &end, 10) : -1;
            if (end == nullptr || *end != '\0' || frames < 0 || frames > 100000000)
                return Usage(program, "--frames needs a whole number from 0 to 100000000");
        }
        else if (std::strcmp(argv[i], "--verbose") == 0)
            verbose = true;
        else
            engineArguments.push_back(argv[i]);
    }

    char absoluteBundle[PATH_MAX];
    char reason[256];
    const char* bundleProblem = FolderProblem(bundle, reason, sizeof(reason));
    if (bundleProblem != nullptr || ::realpath(bundle, absoluteBundle) == nullptr)
    {
        if (bundleProblem == nullptr || std::strcmp(bundleProblem, "missing") == 0)
            fprintf(stderr, "Bundle folder '%s' does not exist\n", bundle);
        else
            fprintf(stderr, "Bundle folder '%s' %s\n", bundle, bundleProblem);
        return 1;
    }
    const std::string dataPath = std::string(absoluteBundle) + "/Data";
    if (const char* dataProblem = FolderProblem(dataPath.c_str(), reason, sizeof(reason));
        dataProblem != nullptr && std::strcmp(dataProblem, "missing") != 0)
        fprintf(stderr, "Data folder '%s' %s\n", dataPath.c_str(), dataProblem);

    // The application's own folders live in a private temporary sandbox for the run.
    gSandbox = std::filesystem::temp_directory_path() / ("zolva-player-" + std::to_string(::getpid()));
    std::error_code ignored;
    for (const char* folder : {"Documents", "Library", "Caches"})
        std::filesystem::create_directories(gSandbox / folder, ignored);
    SetSandboxPaths(SandboxPaths{absoluteBundle, (gSandbox / "Documents").string(), (gSandbox / "Library").string(),
                                 (gSandbox / "Caches").string()});
    SetZolvaExitFunction(&ExitAfterCleanup);
    SetPlayerVerbose(verbose);

    ZolvaInitStartupTime();
    ZolvaInitRuntime((int)engineArguments.size(), engineArguments.data());
    SetApplicationBundlePath(absoluteBundle);
    InstallEnginePlayer();
    ZolvaInitApplicationNoGraphics(absoluteBundle);
    ZolvaInitApplicationGraphics();
    ZolvaLoadApplication();
    if (!PlayerLoadFirstSceneSucceeded())
    {
        ZolvaCleanup();
        ExitAfterCleanup(1);
    }

    for (long frame = 0; frame < frames; ++frame)
    {
        ZolvaPlayerLoop(true);
        if (verbose)
        {
            const TimeManager* time = GetTimeManagerPtr();
            LogStringFormat(__FILE__, __LINE__, kLogModeLog | kLogModeNoStackTrace, 0,
                            "Frame %ld: time %.4f, delta %.4f, fixed time %.4f, scenes %zu",
                            frame, time != nullptr ? time->GetCurTime() : 0.0, time != nullptr ? time->GetDeltaTime() : 0.0f,
                            time != nullptr ? time->GetFixedTime() : 0.0, GetSceneManager().GetLoadedScenes().size());
        }
    }
    PrintfConsole("Player ran %ld frames on '%s'\n", frames, absoluteBundle);
    ZolvaCleanup();
    RemoveSandbox();
    return 0;
}
