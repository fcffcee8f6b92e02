/*
 * Keeps one process-wide record of the sandbox folders and marks files as excluded from backup.
 * The folder queries each copy the whole record under a mutex and return one field of the copy.
 * The marker calls go through a replaceable table of attribute functions, and a set of paths in
 * memory takes over when setting or removing reports that attributes are unsupported. The record,
 * the table and the set share that one mutex, which is not held while an attribute function runs.
 */
#include "Runtime/FileSystem/SandboxPaths.h"

#include <cerrno>
#include <mutex>
#include <set>
#include <sys/xattr.h>
#include <unistd.h>

namespace
{
    // Linux takes unprivileged attributes only in the "user." namespace.
    const char kBackupAttribute[] = "user.com.apple.MobileBackup";

    std::mutex& GetMutex()
    {
        // A function-local static is built on first use, so static initializers elsewhere may call
        // in here.
        static std::mutex sMutex;
        return sMutex;
    }

    SandboxPaths& GetRecord()
    {
        static SandboxPaths sPaths;
        return sPaths;
    }

    // Files marked while the file system had no extended attributes.
    std::set<std::string>& GetFallbackMarks()
    {
        static std::set<std::string> sMarks;
        return sMarks;
    }

    int SystemSet(const char* path, const char* name, const void* value, unsigned long size)
    {
        return ::setxattr(path, name, value, size, 0);
    }

    long SystemGet(const char* path, const char* name, void* value, unsigned long size)
    {
        return static_cast<long>(::getxattr(path, name, value, size));
    }

    int SystemRemove(const char* path, const char* name)
    {
        return ::removexattr(path, name);
    }

    const ExtendedAttributeFunctions kSystemFunctions = { &SystemSet, &SystemGet, &SystemRemove };
    ExtendedAttributeFunctions gFunctions = kSystemFunctions;

    ExtendedAttributeFunctions GetFunctions()
    {
        // Takes the non-recursive mutex itself, so callers must fetch the table before they lock.
        std::lock_guard<std::mutex> lock(GetMutex());
        return gFunctions;
    }

    bool IsUnsupported(int error)
    {
        // POSIX lets these two codes differ, although Linux gives them the same value.
        return error == ENOTSUP || error == EOPNOTSUPP;
    }

    bool IsMissingAttribute(int error)
    {
        return error == ENODATA;
    }
}

void SetSandboxPaths(const SandboxPaths& paths)
{
    std::lock_guard<std::mutex> lock(GetMutex());
    GetRecord() = paths;
}

SandboxPaths GetSandboxPaths()
{
    std::lock_guard<std::mutex> lock(GetMutex());
    return GetRecord();
}

std::string GetBundlePath()
{
    return GetSandboxPaths().bundle;
}

std::string GetDocumentsDirectory()
{
    return GetSandboxPaths().documents;
}

std::string GetLibraryDirectory()
{
    return GetSandboxPaths().library;
}

std::string GetCachesDirectory()
{
    return GetSandboxPaths().caches;
}

bool SetExcludedFromBackup(const char* path, bool exclude)
{
    if (path == nullptr || ::access(path, F_OK) != 0)
        return false;
    const ExtendedAttributeFunctions functions = GetFunctions();
    int result;
    if (exclude)
    {
        const unsigned char value = 1;
        result = functions.set(path, kBackupAttribute, &value, 1);
    }
    else
    {
        result = functions.remove(path, kBackupAttribute);
        if (result != 0 && IsMissingAttribute(errno))
            result = 0;
    }
    // Saved before locking, because later library calls may overwrite errno.
    const int error = result != 0 ? errno : 0;

    std::lock_guard<std::mutex> lock(GetMutex());
    if (result == 0)
    {
        // The attribute now holds the truth. A mark left from an earlier unsupported attempt would
        // keep IsExcludedFromBackup true after a removal.
        GetFallbackMarks().erase(path);
        return true;
    }
    if (!IsUnsupported(error))
        return false;
    if (exclude)
        GetFallbackMarks().insert(path);
    else
        GetFallbackMarks().erase(path);
    return true;
}

bool IsExcludedFromBackup(const char* path)
{
    if (path == nullptr)
        return false;
    const ExtendedAttributeFunctions functions = GetFunctions();
    unsigned char value = 0;
    const long size = functions.get(path, kBackupAttribute, &value, 1);
    // A longer attribute does not fit the one-byte buffer, so getxattr fails and the answer comes
    // from the set.
    if (size == 1 && value == 1)
        return true;
    std::lock_guard<std::mutex> lock(GetMutex());
    return GetFallbackMarks().count(path) != 0;
}

void SetExtendedAttributeFunctions(const ExtendedAttributeFunctions* functions)
{
    std::lock_guard<std::mutex> lock(GetMutex());
    gFunctions = functions != nullptr ? *functions : kSystemFunctions;
}
