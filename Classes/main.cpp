// The player's process entry for now: boots the engine core on a bundle folder and exits.
//
//   zolva-player <bundle folder> [-option value ...]
//
// The bundle folder holds "Data" (with "boot.config"). The later application shell replaces
// this with the platform's application main.

#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/LocalFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/EngineVersion.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>

namespace
{
    void PrintMemoryOverview()
    {
        MemoryManager& manager = GetMemoryManager();
        PrintfConsole("Memory overview\n");
        const int count = manager.GetAllocatorCount();
        for (int i = 0; i < count; ++i)
        {
            BaseAllocator* allocator = manager.GetAllocatorAt(i);
            if (allocator == nullptr)
                continue;
            PrintfConsole("  %-32s allocated %10zu B  peak %10zu B  reserved %10zu B  allocations %d\n",
                allocator->GetName(), allocator->GetAllocatedMemorySize(), allocator->GetPeakAllocatedMemorySize(),
                allocator->GetReservedMemorySize(), allocator->GetNumberOfAllocations());
        }
        PrintfConsole("  Total allocated %zu B, reserved %zu B\n", manager.GetTotalAllocatedMemory(), manager.GetTotalReservedMemory());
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

    void PrintBootConfig()
    {
        const BootConfig::Data& config = BootConfig::GetGlobalConfig();
        PrintfConsole("Boot config: %zu keys\n", BootConfig::GetKeyCount(config));
        for (const BootConfig::KeyNode* key = config.GetFirstKey(); key != nullptr; key = key->next)
        {
            PrintfConsole("  %s", key->name[0] != '\0' ? key->name : "(no key)");
            for (const BootConfig::ValueNode* value = key->values; value != nullptr; value = value->next)
                PrintfConsole("%s%s", value == key->values ? " = " : ", ", value->text);
            PrintfConsole("\n");
        }
    }
}

int main(int argc, char** argv)
{
    Thread::SetMainThreadID();
    PrintfConsole("Built from '%s' branch, Version '%s', Build type '%s', Scripting Backend '%s'\n",
        GetEngineBranch(), GetEngineFullVersion(), "Release", "Kavrin");

    const char* bundle = argc > 1 ? argv[1] : nullptr;
    if (bundle == nullptr || bundle[0] == '\0' || bundle[0] == '-')
    {
        PrintfConsole("Usage: %s <bundle folder> [-option value ...]\n", argc > 0 ? argv[0] : "zolva-player");
        return 2;
    }

    // Boot configuration and command line come first, on the C heap: the memory manager reads
    // its options from them. The bundle folder is this program's own argument, not an option.
    const char* const* arguments = argv + 2;
    const size_t argumentCount = static_cast<size_t>(argc - 2);
    if (!BootConfig::ReadFileFormatted(arguments, argumentCount, "%s/%s/%s", bundle, "Data", "boot.config"))
    {
        LogString("no boot config - using default values", 0, __FILE__, __LINE__, kLogModeScriptWarning, 0, 0);
        BootConfig::InitFromCommandLine(arguments, argumentCount);
    }
    SetupCommandLine(argc, argv);

    GetMemoryManager().InitializeMainThread();
    RunStaticInitCreate();
    InitializeFileSystem();

    int status = 0;
    char absoluteBundle[PATH_MAX];
    char reason[256];
    const char* bundleProblem = FolderProblem(bundle, reason, sizeof(reason));
    if (bundleProblem != nullptr || ::realpath(bundle, absoluteBundle) == nullptr)
    {
        if (bundleProblem == nullptr || std::strcmp(bundleProblem, "missing") == 0)
            LogStringFormat(__FILE__, __LINE__, kLogModeError, 0, "Bundle folder '%s' does not exist", bundle);
        else
            LogStringFormat(__FILE__, __LINE__, kLogModeError, 0, "Bundle folder '%s' %s", bundle, bundleProblem);
        status = 1;
    }
    else
    {
        SetApplicationBundlePath(absoluteBundle);
        const core::string dataPath = GetFileSystem().GetLocalFileSystem()->GetDataPath();
        const char* dataProblem = FolderProblem(dataPath.c_str(), reason, sizeof(reason));
        PrintfConsole("Bundle: %s\nData folder: %s%s%s%s\n", absoluteBundle, dataPath.c_str(), dataProblem != nullptr ? " (" : "",
            dataProblem != nullptr ? dataProblem : "", dataProblem != nullptr ? ")" : "");
        if (dataProblem != nullptr && std::strcmp(dataProblem, "missing") != 0)
            LogStringFormat(__FILE__, __LINE__, kLogModeError, 0, "Data folder '%s' %s", dataPath.c_str(), dataProblem);
        PrintBootConfig();
        PrintfConsole("Batch mode: %s, interactive session: %s\n", IsBatchMode() ? "yes" : "no", IsInteractiveSession() ? "yes" : "no");
        PrintMemoryOverview();
    }

    // Shut-down in the engine's order.
    RunStaticInitDestroy();
    CleanupFileSystem();
    GetMemoryManager().FrameMaintenance(true);
    ShutdownLogging();
    GetMemoryManager().MainThreadCleanup();
    return status;
}
