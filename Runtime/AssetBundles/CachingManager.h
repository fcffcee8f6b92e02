#pragma once

// The process-wide owner of the download caches. Every folder it uses lies under one root, the
// Library folder joined with "ZolvaCache": the default cache "Shared" and the temporary folders
// "Temp" in which downloads are assembled before they move into the cache.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>

class Cache;

class CachingManager
{
public:
    CachingManager();
    ~CachingManager();

    // Releases every cache, opens the default one, removes abandoned temporary folders and turns
    // compression on.
    void Reset();
    bool AddCache(const core::string& name, std::int64_t maximumBytes);
    void ReleaseCaches();

    Cache* GetCurrentCache() const { return m_CurrentCache; }
    Cache* GetDefaultCache() const { return m_DefaultCache; }
    bool GetCompressionEnabled() const { return m_CompressionEnabled; }
    void SetCompressionEnabled(bool enabled) { m_CompressionEnabled = enabled; }

    // Looks for the bundle version in every cache, then under its legacy folder name (moved into
    // place when found). outFolder is the folder found or last tried (empty when none was).
    bool FindCachedBundle(const core::string& url, const core::string& name, const Hash128& hash, Cache*& outCache,
        core::string& outFolder, dynamic_array<core::string>& outFileNames);
    void ReleaseInUse(const core::string& folder);
    // A new, empty temporary folder; empty when none could be made.
    core::string GetTemporaryFolder();
    void CleanTemporaryFolders();
    bool MoveCacheFolder(const core::string& source, const core::string& destination);

private:
    bool MoveLegacyFolder(const core::string& source, const core::string& destination);

    dynamic_array<Cache*> m_Caches;
    Cache* m_CurrentCache;
    Cache* m_DefaultCache;
    bool m_CompressionEnabled;
};

// The manager, made and reset on first use.
CachingManager& GetCachingManager();
// Destroys the manager (the next GetCachingManager makes a new one): process shut-down and tests.
void CleanupCachingManager();

// The root joined with name (the root itself for an empty name); with create the folder is made.
// A name that would leave the root is refused (empty result).
core::string GetCachingFolder(const core::string& name, bool create);
// The path when it is a folder; else creates it with its parents under one process-wide lock.
// Empty on failure.
core::string EnsureFolderExists(const core::string& path);
