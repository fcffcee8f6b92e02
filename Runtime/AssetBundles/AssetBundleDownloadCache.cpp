/*
 * Finds, stores and commits one bundle version in the download cache. The folder name computed at
 * construction is the switch for the whole object: while it is empty, a lookup misses, a prepare
 * is refused and a commit succeeds without doing anything. A caller tries the lookup first, then
 * calls PrepareCacheOutput, writes "__data" into GetStoragePath, and ends with CommitToCache or
 * Abandon. Between prepare and commit the object holds a reference on the cache and, if it could
 * be taken, a lock file in the temporary folder; both are given up on commit, on abandon and in
 * the destructor.
 */
#include "Runtime/AssetBundles/AssetBundleDownloadCache.h"
#include "Runtime/AssetBundles/Cache.h"
#include "Runtime/AssetBundles/CacheFolders.h"
#include "Runtime/AssetBundles/CachingManager.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystemHandler.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <cstdio>

namespace
{
    // The constant false result lets a caller log, fill the optional message and leave with one
    // return statement.
    bool Fail(core::string* outMessage, const core::string& message)
    {
        ErrorString(message.c_str());
        if (outMessage != nullptr)
            *outMessage = message;
        return false;
    }

    // Longer text is cut at 4095 characters. A format with fewer than three placeholders is fine,
    // since snprintf ignores surplus arguments.
    core::string Format(const char* format, const char* a, const char* b = "", const char* c = "")
    {
        char text[4096];
        std::snprintf(text, sizeof(text), format, a, b, c);
        return core::string(text);
    }
}

AssetBundleDownloadCache::AssetBundleDownloadCache(const core::string& url, const core::string& cacheName, const Hash128& hash)
    : m_Url(url), m_CacheName(cacheName), m_Hash(hash), m_StorageInCache(false), m_Cache(nullptr), m_LockHeld(false)
{
    m_CacheFolderName = GetCachedBundleFolder(url, cacheName, hash);
}

AssetBundleDownloadCache::~AssetBundleDownloadCache()
{
    ReleaseLock();
    ReleaseCache();
}

void AssetBundleDownloadCache::ReleaseCache()
{
    if (m_Cache != nullptr)
    {
        m_Cache->Release();
        m_Cache = nullptr;
    }
}

// Finds the lock file through m_StoragePath, so it has to run while that still names the temporary
// folder. CommitToCache therefore calls it before it switches the path to the final folder.
void AssetBundleDownloadCache::ReleaseLock()
{
    if (!m_LockHeld)
        return;
    // Closing the lock's handle ends the lock.
    m_LockFile.Close();
    DeleteFileOrDirectory(AppendPathName(m_StoragePath, "__lock"), false);
    m_LockHeld = false;
}

bool AssetBundleDownloadCache::TryLoadFromCache(const OpenFunction& open)
{
    if (m_CacheFolderName.empty())
        return false;
    CachingManager& manager = GetCachingManager();
    Cache* cache = nullptr;
    core::string folder;
    dynamic_array<core::string> names;
    if (manager.FindCachedBundle(m_Url, m_CacheName, m_Hash, cache, folder, names))
    {
        // A hit refreshes the time both in the entry's info file and in the cache's own record,
        // using the same value for the two.
        const std::int64_t now = GetCacheTimeNow();
        WriteCachedBundleInfo(folder, names, now);
        cache->UpdateTimeStamp(folder, now);
        if (open(AppendPathName(folder, "__data")))
        {
            // The in-use mark comes after a successful open, so a folder that failed to open
            // carries no mark from here when it is deleted below.
            cache->MarkInUse(folder);
            m_StoragePath = folder;
            m_StorageInCache = true;
            return true;
        }
    }
    // Not found, or found unusable: what is there is stale. Only folders inside a cache go.
    if (!folder.empty() && manager.GetCurrentCache() != nullptr && IsPathInsideFolder(folder, manager.GetCurrentCache()->GetPath()))
        DeleteFileOrDirectory(folder, true);
    return false;
}

bool AssetBundleDownloadCache::PrepareCacheOutput(std::uint64_t bytesNeeded)
{
    if (m_CacheFolderName.empty())
        return false;
    CachingManager& manager = GetCachingManager();
    Cache* cache = manager.GetCurrentCache();
    if (cache == nullptr)
        return false;
    // Drops the reference of an earlier prepare, so that a repeated call does not leave one
    // behind.
    ReleaseCache();
    cache->Retain();
    m_Cache = cache;

    const core::string finalFolder = m_Cache->GetFullPath(m_CacheFolderName, false);
    // An older copy of this version goes before its space is measured and long before the new data
    // is complete. A download that fails later therefore leaves no entry for this version.
    if (IsDirectoryCreated(finalFolder) && !DeleteFileOrDirectory(finalFolder, true))
    {
        WarningStringFormat("Couldn't remove existing cached file '%s'.", finalFolder.c_str());
        // Clearing the name turns caching off for the rest of this object's life: a later
        // CommitToCache then returns true without moving anything.
        m_CacheFolderName.clear();
        return false;
    }
    // Room is made just when the free space is too small: with 50 bytes free and 80 needed
    // EnsureSpace is asked, with 80 free it is not.
    if (m_Cache->GetAvailableSpace() < bytesNeeded && !m_Cache->EnsureSpace(bytesNeeded))
    {
        WarningStringFormat("Not enough space in cache to write file '%s'.", finalFolder.c_str());
        m_CacheFolderName.clear();
        return false;
    }
    const core::string temporary = manager.GetTemporaryFolder();
    if (temporary.empty() || EnsureFolderExists(temporary).empty())
    {
        WarningStringFormat("Couldn't create temporary cache directory '%s'!", temporary.c_str());
        m_CacheFolderName.clear();
        return false;
    }
    m_StoragePath = temporary;
    m_StorageInCache = true;

    // The lock tells the next start's clean-up that this download is still running.
    SetExcludedFromBackup(temporary.c_str(), true);
    const core::string lockPath = AppendPathName(temporary, "__lock");
    if (CreateFileAtPath(lockPath))
    {
        FileEntryData entry(lockPath.c_str());
        // A lock that cannot be taken does not fail the prepare; m_LockHeld stays false and the
        // download goes on without it.
        m_LockHeld = entry.Lock(kFileLockExclusive, &m_LockFile);
    }
    return true;
}

bool AssetBundleDownloadCache::CommitToCache(const core::string& bundleName, core::string* outMessage)
{
    if (m_CacheFolderName.empty() || m_Cache == nullptr)
        return true;
    ReleaseLock();
    // ReleaseLock returns early when the lock was never obtained, although the file may have been
    // created. Deleting it again here keeps "__lock" out of the finished entry.
    DeleteFileOrDirectory(AppendPathName(m_StoragePath, "__lock"), false);
    const core::string temporary = m_StoragePath;
    const core::string temporaryRoot = GetCachingFolder("Temp", false);
    // A failed commit removes the temporary folder: the cache keeps no half entry.
    auto discard = [&]() {
        if (IsPathInsideFolder(temporary, temporaryRoot))
            DeleteFileOrDirectory(temporary, true);
        ReleaseCache();
    };

    if (m_Cache->GetFullPath(core::string(), true).empty())
    {
        discard();
        return Fail(outMessage, Format("Couldn't create cache folder '%s' when caching AssetBundle '%s'.", temporary.c_str(), bundleName.c_str()));
    }
    const core::string finalFolder = m_Cache->GetFullPath(m_CacheFolderName, false);
    const core::string parent = DeleteLastPathNameComponent(finalFolder, "/");
    if (EnsureFolderExists(parent).empty())
    {
        discard();
        return Fail(outMessage, Format("Couldn't create cache folder '%s' when caching AssetBundle '%s'.", parent.c_str(), bundleName.c_str()));
    }
    dynamic_array<core::string> names;
    names.push_back("__data");
    const int infoLength = WriteCachedBundleInfo(temporary, names, GetCacheTimeNow());
    if (infoLength == 0)
    {
        discard();
        return Fail(outMessage, Format("Couldn't write cache header file when caching AssetBundle '%s'.", bundleName.c_str()));
    }
    // From here on the data is at its final place, so no step below can fail the commit.
    if (!GetCachingManager().MoveCacheFolder(temporary, finalFolder))
    {
        discard();
        return Fail(outMessage, Format("Couldn't move cache data '%s' into place '%s' when caching AssetBundle '%s'.", temporary.c_str(),
            finalFolder.c_str(), bundleName.c_str()));
    }
    const core::string dataPath = AppendPathName(finalFolder, "__data");
    const std::int64_t dataSize = GetFileLength(dataPath);
    SetExcludedFromBackup(dataPath.c_str(), true);
    m_Cache->MarkInUse(finalFolder);
    // The recorded size is data plus info: 1000 bytes of data and 60 of info give 1060. A length
    // that could not be read counts as 0 instead of lowering the sum.
    m_Cache->AddEntry(finalFolder, (dataSize > 0 ? dataSize : 0) + infoLength);
    // Callers have to fetch GetStoragePath again after a commit, because the temporary path no
    // longer exists.
    m_StoragePath = finalFolder;
    m_StorageInCache = true;
    ReleaseCache();
    return true;
}

void AssetBundleDownloadCache::Abandon()
{
    ReleaseLock();
    ReleaseCache();
}
