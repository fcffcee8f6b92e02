/*
 * Builds the data and streaming asset paths by appending names to the application's contents path,
 * without checking that they exist. The persistent and cache folders come from the platform and
 * are created when missing; an empty string means failure, so callers must check for it.
 */
#include "Runtime/File/ApplicationFolders.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/LocalFileSystem.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
    core::string ExistingOrCreated(const std::string& platformFolder)
    {
        // A name with a NUL byte inside would create a different, shorter path.
        if (platformFolder.empty() || platformFolder.find('\0') != std::string::npos)
            return core::string(kMemString);
        core::string folder(platformFolder.c_str(), platformFolder.size());
        // A leading tilde is made absolute before the folder is looked for or created.
        if (folder[0] == '~')
            folder = GetFileSystem().GetLocalFileSystem()->ToAbsolute(folder.c_str());
        // Creation is tried only when the folder is missing, so later calls return the same path.
        if (IsDirectoryCreated(folder) || CreateDirectoryRecursive(folder))
            return folder;
        return core::string(kMemString);
    }
}

core::string GetDataFolder()
{
    return AppendPathName(GetFileSystem().GetLocalFileSystem()->GetApplicationContentsPath(), core::string("Data"));
}

core::string GetStreamingAssetsFolder()
{
    return AppendPathName(GetDataFolder(), core::string("Raw"));
}

core::string GetPersistentDataFolder()
{
    return ExistingOrCreated(GetDocumentsDirectory());
}

core::string GetTemporaryCacheFolder()
{
    return ExistingOrCreated(GetCachesDirectory());
}

core::string GetSharedCacheFolderName()
{
    return core::string("Shared");
}
