/*
 * Keeps a list of reference-counted caches under one root in the Library folder and finds bundle
 * versions that are already on disk. The manager is built on first use, and Reset then opens the
 * shared cache and sweeps leftover temporary folders. A lookup turns name and hash into a relative
 * folder, asks the caches in list order, and falls back to the legacy folder, which it moves into
 * the current cache. The default and current pointers refer to entries of the list, so they are
 * set and cleared together with it.
 */
#include "Runtime/AssetBundles/CachingManager.h"
#include "Platform/Files/FolderChain.h"
#include "Runtime/AssetBundles/Cache.h"
#include "Runtime/AssetBundles/CacheFolders.h"
#include "Runtime/File/ApplicationFolders.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <cstdint>
#include <limits>
#include <random>

namespace
{
    CachingManager* gCachingManager = nullptr;

    // A function-local static is built on first use, so the mutex exists even when a folder is
    // requested during static initialisation.
    Mutex& FolderCreationMutex()
    {
        static Mutex mutex;
        return mutex;
    }

    // Empty when the Library folder is unknown; GetCachingFolder then falls back to the bare name
    // as a relative path.
    core::string CachingRoot()
    {
        const std::string library = GetLibraryDirectory();
        if (library.empty())
            return core::string();
        return AppendPathName(core::string(library.c_str()), "ZolvaCache");
    }

    // Takes the low four bits of 32 random draws, one hexadecimal digit per draw, which gives 128
    // random bits and makes a clash between two temporary folders very unlikely.
    core::string RandomFolderName()
    {
        static const char kDigits[] = "0123456789abcdef";
        std::random_device device;
        core::string name;
        for (int i = 0; i < 32; ++i)
            name += kDigits[device() & 15];
        return name;
    }
}

core::string EnsureFolderExists(const core::string& path)
{
    // Folders inside the sandbox's Library (the caching root, its caches and temporary folders,
    // the bundles' folders) are made and checked one name at a time without following links, so
    // a link planted at any of them cannot send cached bundles outside.
    const std::string library = GetLibraryDirectory();
    if (!library.empty() && IsPathInsideFolder(path, core::string(library.c_str())))
    {
        Mutex::AutoLock lock(FolderCreationMutex());
        std::string refused;
        if (zplatform::MakeFolderBelow(library, std::string(path.c_str()), true, refused))
            return path;
        ErrorStringFormat("The cache folder '%s' is refused: %s", path.c_str(), refused.c_str());
        return core::string();
    }
    if (IsDirectoryCreated(path))
        return path;
    // The first test runs without the lock to keep the common case cheap. It is repeated under the
    // lock because another thread may have created the folder in between, and that must count as
    // success.
    Mutex::AutoLock lock(FolderCreationMutex());
    if (IsDirectoryCreated(path) || CreateDirectoryRecursive(path))
        return path;
    return core::string();
}

// With create false the path is only computed and may not exist, which lets callers test for a
// folder without making it. An empty name returns the root before the name check, which would
// refuse it.
core::string GetCachingFolder(const core::string& name, bool create)
{
    const core::string root = CachingRoot();
    if (name.empty())
        return root;
    if (!IsSafeCacheFolderName(name))
    {
        ErrorStringFormat("'%s' is not a valid cache folder name", name.c_str());
        return core::string();
    }
    const core::string path = root.empty() ? name : AppendPathName(root, name);
    return create ? EnsureFolderExists(path) : path;
}

// A manager built directly holds no cache, so both pointers stay null until Reset or AddCache
// runs.
CachingManager::CachingManager() : m_CurrentCache(nullptr), m_DefaultCache(nullptr), m_CompressionEnabled(true) {}

CachingManager::~CachingManager()
{
    ReleaseCaches();
}

CachingManager& GetCachingManager()
{
    if (gCachingManager == nullptr)
    {
        // The pointer is set before Reset runs, so code reached from Reset that asks for the
        // manager gets this one instead of building a second.
        gCachingManager = ZOLVA_NEW(CachingManager, kMemDefault)();
        gCachingManager->Reset();
    }
    return *gCachingManager;
}

void CleanupCachingManager()
{
    if (gCachingManager != nullptr)
    {
        ZOLVA_DELETE(gCachingManager, kMemDefault);
        gCachingManager = nullptr;
    }
}

// The old caches go first, since AddCache appends to the list. The shared cache gets the largest
// 64-bit value as its limit, so in practice it is unbounded until SetMaximumBytes lowers it.
void CachingManager::Reset()
{
    ReleaseCaches();
    AddCache(GetSharedCacheFolderName(), std::numeric_limits<std::int64_t>::max());
    CleanTemporaryFolders();
    m_CompressionEnabled = true;
}

// The newest cache becomes both the default and the current one. It stays in the list even when
// ReadIndex fails; the result only reports that failure.
bool CachingManager::AddCache(const core::string& name, std::int64_t maximumBytes)
{
    Cache* cache = NewSharedObject<Cache>(kMemDefault);
    m_DefaultCache = cache;
    m_Caches.push_back(cache);
    // Name, path and limit are set before ReadIndex, so the index is read with the cache fully
    // configured.
    cache->SetName(name);
    cache->SetPath(GetCachingFolder(name, false));
    cache->SetMaximumBytes(maximumBytes);
    const bool result = cache->ReadIndex(true);
    m_CurrentCache = m_DefaultCache;
    return result;
}

// Gives up the list's reference to each cache. The two pointers hold no reference of their own and
// would dangle if they were not cleared here.
void CachingManager::ReleaseCaches()
{
    for (size_t i = 0; i < m_Caches.size(); ++i)
        m_Caches[i]->Release();
    m_Caches.clear();
    m_CurrentCache = nullptr;
    m_DefaultCache = nullptr;
}

bool CachingManager::FindCachedBundle(const core::string& url, const core::string& name, const Hash128& hash, Cache*& outCache,
    core::string& outFolder, dynamic_array<core::string>& outFileNames)
{
    // The outputs are cleared first, so a refused bundle name leaves no values from an earlier
    // call.
    outCache = nullptr;
    outFolder.clear();
    outFileNames.clear();
    const core::string relative = GetCachedBundleFolder(url, name, hash);
    if (relative.empty())
        return false;
    for (size_t i = 0; i < m_Caches.size(); ++i)
    {
        if (m_Caches[i]->FindCachedBundle(relative, outFolder, outFileNames))
        {
            outCache = m_Caches[i];
            return true;
        }
    }
    // The legacy folder name is derived from the URL, so a bundle known only by name has no legacy
    // entry to look for.
    if (url.empty() || m_DefaultCache == nullptr || m_CurrentCache == nullptr)
        return false;
    const core::string legacy = GetLegacyCachedBundleFolder(url, hash);
    if (legacy.empty())
        return false;
    core::string legacyPath;
    dynamic_array<core::string> legacyNames;
    if (!m_DefaultCache->FindCachedBundle(legacy, legacyPath, legacyNames))
        return false;
    // The entry is read from the default cache but placed in the current one, under the folder
    // name that the loop above searches; the next lookup can then find it without the legacy step.
    const core::string destination = m_CurrentCache->GetFullPath(relative, false);
    if (!MoveLegacyFolder(legacyPath, destination))
        return false;
    outCache = m_CurrentCache;
    outFolder = destination;
    outFileNames = legacyNames;
    return true;
}

bool CachingManager::MoveLegacyFolder(const core::string& source, const core::string& destination)
{
    // Both ends come from the cache's own names; checked again since a deletion follows.
    if (m_CurrentCache == nullptr || !IsPathInsideFolder(destination, m_CurrentCache->GetPath()))
        return false;
    // MoveCacheFolder refuses an existing destination, so a folder that the lookup did not accept
    // has to be removed first.
    if (IsDirectoryCreated(destination) && !DeleteFileOrDirectory(destination, true))
        return false;
    // The relative folder is "name/hash", so the parent is the bundle's name folder, which is
    // absent when this is the first version stored.
    const core::string parent = DeleteLastPathNameComponent(destination, "/");
    if (!IsDirectoryCreated(parent) && EnsureFolderExists(parent).empty())
        return false;
    return MoveCacheFolder(source, destination);
}

// Stops at the first cache that reports having released the folder.
void CachingManager::ReleaseInUse(const core::string& folder)
{
    for (size_t i = 0; i < m_Caches.size(); ++i)
    {
        if (m_Caches[i]->ReleaseInUse(folder))
            return;
    }
}

core::string CachingManager::GetTemporaryFolder()
{
    const core::string root = GetCachingFolder("Temp", true);
    if (root.empty())
    {
        ErrorString("Failed to get Caching Temp directory!");
        return core::string();
    }
    // A taken name and a failed creation both use up one attempt, so a disk that refuses new
    // folders ends the loop after 100 warnings instead of hanging.
    for (int attempt = 0; attempt < 100; ++attempt)
    {
        const core::string path = root + "/" + RandomFolderName();
        if (IsPathCreated(path))
        {
            WarningStringFormat("Temporary cache directory '%s' exists", path.c_str());
            continue;
        }
        if (!CreateDirectory(path))
        {
            WarningStringFormat("Failed to create temporary cache directory '%s'", path.c_str());
            continue;
        }
        return path;
    }
    return core::string();
}

void CachingManager::CleanTemporaryFolders()
{
    // The path is asked for without creation, so sweeping does not make a Temp folder where none
    // existed.
    const core::string root = GetCachingFolder("Temp", false);
    if (root.empty() || !IsDirectoryCreated(root))
        return;
    FileEntryInfoList list;
    if (!GetFileSystem().Enumerate(root.c_str(), list, false, 0))
        return;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const core::string item(list[i].path);
        // A recursive deletion follows, so an enumerated path that is not strictly below the Temp
        // folder is skipped.
        if (!IsPathInsideFolder(item, root))
            continue;
        FileEntryData lockFile(AppendPathName(item, "__lock").c_str());
        FileEntryData itemEntry(item.c_str());
        if (IsFileCreated(AppendPathName(item, "__lock")) && itemEntry.IsLocked())
            continue;
        DeleteFileOrDirectory(item, true);
    }
}

bool CachingManager::MoveCacheFolder(const core::string& source, const core::string& destination)
{
    if (IsPathCreated(destination))
    {
        ErrorStringFormat("Unable to move cache file '%s' to '%s': destination exists", source.c_str(), destination.c_str());
        return false;
    }
    FileEntryData from(source.c_str());
    FileEntryData to(destination.c_str());
    if (!FileEntryData::Move(from, to, 0))
    {
        ErrorStringFormat("Unable to move cache file '%s' to '%s': error code - %d", source.c_str(), destination.c_str(), from.GetError());
        return false;
    }
    SetFileFlags(destination, 1, 0);
    return true;
}
