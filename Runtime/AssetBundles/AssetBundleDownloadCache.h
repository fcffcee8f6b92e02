#pragma once

// The download-cache side of loading one downloaded bundle version: look it up before any byte
// is downloaded, prepare a locked temporary folder for the converted data, and commit the folder
// into the current cache once the data is complete and checked. A commit is all or nothing: the
// bundle info file is written inside the temporary folder, which then moves into place with one
// rename, so the cache holds the old entry (removed when the output was prepared) or the complete
// new one, never a half.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>
#include <functional>

class Cache;

class AssetBundleDownloadCache
{
public:
    // Opens the bundle's data file (the path of "__data") and checks it; false when it is unusable.
    typedef std::function<bool(const core::string& dataPath)> OpenFunction;

    // An unsafe cache name (or URL component) leaves the folder name empty: nothing is cached.
    AssetBundleDownloadCache(const core::string& url, const core::string& cacheName, const Hash128& hash);
    ~AssetBundleDownloadCache();
    AssetBundleDownloadCache(const AssetBundleDownloadCache&) = delete;
    AssetBundleDownloadCache& operator=(const AssetBundleDownloadCache&) = delete;

    // True when the version is cached and opens; its folder is then in use. A cached folder that
    // does not open is deleted.
    bool TryLoadFromCache(const OpenFunction& open);
    // A locked temporary folder for bytesNeeded bytes of converted data; false (warned) when the
    // bundle cannot be cached (it then loads from memory).
    bool PrepareCacheOutput(std::uint64_t bytesNeeded);
    // Moves the finished temporary folder into the cache. True also when nothing is to be cached.
    // On failure outMessage (when given) holds the error, which is also logged.
    bool CommitToCache(const core::string& bundleName, core::string* outMessage);
    // Gives the temporary folder up after a failed download.
    void Abandon();

    const core::string& GetCacheFolderName() const { return m_CacheFolderName; }
    const core::string& GetStoragePath() const { return m_StoragePath; }
    bool IsStorageInCache() const { return m_StorageInCache; }

private:
    void ReleaseLock();
    void ReleaseCache();

    core::string m_Url;
    core::string m_CacheName;
    Hash128 m_Hash;
    core::string m_CacheFolderName;
    core::string m_StoragePath;
    bool m_StorageInCache;
    Cache* m_Cache;
    FileAccessor m_LockFile;
    bool m_LockHeld;
};
