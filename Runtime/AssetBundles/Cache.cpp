/*
 * Opens a cache folder, measures what is in it and keeps the total within reach of a byte limit by
 * evicting old folders. ReadIndex starts a thread that sums folder sizes, passes each to AddEntry,
 * writes the info file and then sets the ready flag. That flag also works as a stop request, since
 * the thread's loop ends when it sees it set. m_Mutex guards the index, the used bytes and the
 * in-use set, and the methods ending in Locked expect it to be held. The path and expiration delay
 * must be set before ReadIndex, because the thread reads them without the lock.
 */
#include "Runtime/AssetBundles/Cache.h"
#include "Runtime/AssetBundles/CacheFolders.h"
#include "Runtime/AssetBundles/CachingManager.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <chrono>
#include <cstdio>
#include <thread>

// The limit starts at 0, so GetAvailableSpace returns 0 until SetMaximumBytes is called.
Cache::Cache(MemLabelId label)
    : ThreadSharedObject<Cache>(label), m_ExpirationTime(2147483647), m_UsedBytes(0), m_MaximumBytes(0),
    m_ExpirationDelay(kDefaultExpirationDelay), m_IndexThreadStarted(false), m_Ready(false)
{
    m_IndexThread.SetName("ReadCacheIndex");
}

Cache::~Cache()
{
    // Setting the flag makes a running scan stop at its next folder. The thread uses this object's
    // members, so it has to end before they are destroyed.
    m_Ready.store(true, std::memory_order_release);
    if (m_IndexThreadStarted)
        m_IndexThread.WaitForExit(true);
}

bool Cache::ReadIndex(bool scan)
{
    // This value stands when the info file is missing, empty or 4096 bytes and larger; otherwise
    // its first line replaces it.
    m_ExpirationTime = GetCacheTimeNow() + m_ExpirationDelay;
    core::string text;
    const core::string infoPath = AppendPathName(m_Path, "__info");
    const std::int64_t length = GetFileLength(infoPath);
    if (length > 0 && length < 4096 && ReadStringFromFile(&text, infoPath))
    {
        const dynamic_array<core::string> lines = SplitInfoLines(text);
        if (!lines.empty())
            m_ExpirationTime = ParseInfoNumber(lines[0]);
    }
    if (!scan)
    {
        m_Ready.store(true, std::memory_order_release);
        return true;
    }
    // The flag must be cleared before the thread starts, or its loop would stop at the first
    // folder. The index is emptied so that a second scan does not count folders twice.
    m_Ready.store(false, std::memory_order_release);
    {
        Mutex::AutoLock lock(m_Mutex);
        m_UsedBytes = 0;
        m_Index.clear();
    }
    m_IndexThreadStarted = m_IndexThread.Run(&Cache::ReadIndexThread, this);
    // Without a thread nobody else would set the flag, and WaitUntilReady would run to its
    // timeout.
    if (!m_IndexThreadStarted)
        m_Ready.store(true, std::memory_order_release);
    return true;
}

bool Cache::WaitUntilReady(double timeoutSeconds)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    while (!IsReady())
    {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

void* Cache::ReadIndexThread(void* self)
{
    Cache& cache = *static_cast<Cache*>(self);
    std::map<core::string, std::int64_t> folders;
    // Sizes are gathered for the whole tree without the lock; only the entries added afterwards
    // take it.
    cache.CollectCachedFolders(cache.m_Path, folders, true);
    for (const auto& folder : folders)
    {
        if (cache.IsReady())
            break;
        cache.AddEntry(folder.first, folder.second);
        if (cache.m_IndexThread.IsQuitSignaled())
            break;
    }
    {
        // The info file records the oldest stamp in the index, so it is written after the entries
        // are added and before waiting callers are let go.
        Mutex::AutoLock lock(cache.m_Mutex);
        cache.WriteInfoLocked(false);
    }
    cache.m_Ready.store(true, std::memory_order_release);
    return nullptr;
}

// Each folder is credited with the files directly in it, not with those of its subfolders. If
// "a/h1" holds files of 100 and 20 bytes, out gets "a/h1" = 120, and "a" gets no entry unless it
// has files of its own. Linked folders are not descended into, which keeps the scan inside the
// tree.
bool Cache::CollectCachedFolders(const core::string& folder, std::map<core::string, std::int64_t>& out, bool topLevel)
{
    FileEntryInfoList list;
    if (!GetFileSystem().Enumerate(folder.c_str(), list, false, topLevel ? kEnumerateSkipFiles : 0))
        return false;
    std::int64_t sum = 0;
    for (size_t i = 0; i < list.size(); ++i)
    {
        const core::string path(list[i].path);
        if (list[i].isDirectory && !list[i].isSymLink)
            CollectCachedFolders(path, out, false);
        else if (!topLevel)
        {
            const std::int64_t size = GetFileLength(path);
            if (size > 0)
                sum += size;
        }
    }
    if (sum != 0)
        out[folder] = sum;
    return true;
}

// Every deletion of the cache goes through here: a folder outside the cache is never touched.
bool Cache::DeleteBundleFolder(const core::string& folder)
{
    // The cache folder itself is refused too, as the test needs a name after the root and its
    // slash.
    if (!IsPathInsideFolder(folder, m_Path))
    {
        ErrorStringFormat("Refusing to delete '%s': it is not inside the cache folder '%s'", folder.c_str(), m_Path.c_str());
        return false;
    }
    return DeleteFileOrDirectory(folder, true);
}

core::string Cache::GetFullPath(const core::string& relative, bool create)
{
    const core::string path = relative.empty() ? m_Path : AppendPathName(m_Path, relative);
    if (!create)
        return path;
    return EnsureFolderExists(path);
}

bool Cache::FindCachedBundle(const core::string& relative, core::string& outPath, dynamic_array<core::string>& outFileNames)
{
    outFileNames.clear();
    outPath = GetFullPath(relative, false);
    // An empty relative path would mean the cache folder, whose "__info" has another format.
    return !relative.empty() && !outPath.empty() && ReadCachedBundleInfo(outPath, nullptr, &outFileNames);
}

void Cache::AddEntry(const core::string& folder, std::int64_t size)
{
    std::int64_t stamp = 0;
    if (!ReadCachedBundleInfo(folder, &stamp, nullptr))
        stamp = 0;
    // With the default delay and a clock at 1700000000, a folder stamped before 1687040000 is
    // deleted and not indexed. A folder without a readable info gets stamp 0: it does not expire
    // here, but it sorts first for eviction.
    if (stamp > 0 && stamp < GetCacheTimeNow() - m_ExpirationDelay)
    {
        DeleteBundleFolder(folder);
        return;
    }
    Mutex::AutoLock lock(m_Mutex);
    m_UsedBytes += size;
    m_Index.emplace(stamp, Entry { folder, size, stamp });
}

void Cache::UpdateTimeStamp(const core::string& folder, std::int64_t time)
{
    Mutex::AutoLock lock(m_Mutex);
    for (auto it = m_Index.begin(); it != m_Index.end(); ++it)
    {
        if (it->second.path == folder)
        {
            // The stamp is the map's key and cannot be changed in place, so the entry is copied
            // before the erase and inserted again. Only the index changes, not the folder's info
            // file.
            Entry entry = it->second;
            entry.timeStamp = time;
            m_Index.erase(it);
            m_Index.emplace(time, entry);
            return;
        }
    }
}

std::uint64_t Cache::GetAvailableSpaceLocked()
{
    std::uint64_t available = m_UsedBytes < m_MaximumBytes ? static_cast<std::uint64_t>(m_MaximumBytes - m_UsedBytes) : 0;
    std::uint64_t disk = 0;
    // A cache folder not made yet has the whole volume's room; asking about it would only fail.
    if (IsDirectoryCreated(m_Path) && GetFileSystem().GetAvailableDiskSpace(m_Path.c_str(), disk) && disk < available)
        available = disk;
    return available;
}

std::uint64_t Cache::GetAvailableSpace()
{
    Mutex::AutoLock lock(m_Mutex);
    return GetAvailableSpaceLocked();
}

bool Cache::EnsureSpace(std::uint64_t bytes)
{
    Mutex::AutoLock lock(m_Mutex);
    std::uint64_t available = GetAvailableSpaceLocked();
    if (available >= bytes)
        return true;
    // Entries come oldest first. With 50 bytes available and 120 wanted, entries of 40 and 60 both
    // go, raising the figure to 90 and then 150. Folders deleted before a failure stay deleted.
    for (auto it = m_Index.begin(); it != m_Index.end() && available < bytes;)
    {
        const Entry& entry = it->second;
        FileEntryData folder(entry.path.c_str());
        // The deletion comes last in the chain, so it runs only after the other tests have passed.
        const bool evictable = IsDirectoryCreated(entry.path) && m_InUse.count(entry.path) == 0 && !folder.IsLocked() &&
            DeleteBundleFolder(entry.path);
        if (!evictable)
        {
            ++it;
            continue;
        }
        // The entry is a reference into the map, so its size is used before the erase.
        m_UsedBytes -= entry.size;
        available += entry.size > 0 ? static_cast<std::uint64_t>(entry.size) : 0;
        it = m_Index.erase(it);
    }
    return available >= bytes;
}

// The marks are a set, not a count: one ReleaseInUse undoes several calls for the same folder.
void Cache::MarkInUse(const core::string& folder)
{
    Mutex::AutoLock lock(m_Mutex);
    m_InUse.insert(folder);
}

bool Cache::ReleaseInUse(const core::string& folder)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_InUse.erase(folder) != 0;
}

bool Cache::IsInUse(const core::string& folder)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_InUse.count(folder) != 0;
}

void Cache::WriteInfo(bool renew)
{
    Mutex::AutoLock lock(m_Mutex);
    WriteInfoLocked(renew);
}

void Cache::WriteInfoLocked(bool renew)
{
    if (!IsDirectoryCreated(m_Path))
        return;
    if (renew)
        m_ExpirationTime = GetCacheTimeNow() + m_ExpirationDelay;
    char text[96];
    // The index is ordered by stamp, so its first entry is the oldest; an empty index writes 0.
    const unsigned long long oldest = m_Index.empty() ? 0ull : static_cast<unsigned long long>(m_Index.begin()->second.timeStamp);
    std::snprintf(text, sizeof(text), "%llu\n%d\n%llu\n", static_cast<unsigned long long>(m_ExpirationTime), 1, oldest);
    const core::string path = AppendPathName(m_Path, "__info");
    if (WriteFileReplacing(path, core::string(text)))
        SetFileFlags(path, 10, 10);
}

std::int64_t Cache::GetUsedBytes()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_UsedBytes;
}

dynamic_array<Cache::Entry> Cache::GetEntries()
{
    Mutex::AutoLock lock(m_Mutex);
    dynamic_array<Entry> entries;
    // The entries are copied so that the caller can walk them without the lock.
    for (const auto& e : m_Index)
        entries.push_back(e.second);
    return entries;
}
