#pragma once

// One download cache: a folder of bundle folders with an in-memory index of their sizes and
// times of last use, built on a "ReadCacheIndex" thread when the cache opens. Folders unused for
// longer than the expiration delay are deleted while indexing; room is made by deleting the
// least recently used folders that are not in use. Only folders inside the cache are deleted.
// Shared by reference count (Retain / Release).

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Utilities/SharedObject.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <set>

class Cache : public ThreadSharedObject<Cache>
{
public:
    struct Entry
    {
        core::string path;
        std::int64_t size;
        std::int64_t timeStamp;
    };
    static const std::int32_t kDefaultExpirationDelay = 12960000;   // 150 days

    explicit Cache(MemLabelId label);
    ~Cache() override;

    void SetName(const core::string& name) { m_Name = name; }
    const core::string& GetName() const { return m_Name; }
    void SetPath(const core::string& path) { m_Path = path; }
    const core::string& GetPath() const { return m_Path; }
    void SetMaximumBytes(std::int64_t bytes) { m_MaximumBytes = bytes; }
    std::int64_t GetMaximumBytes() const { return m_MaximumBytes; }
    void SetExpirationDelay(std::int32_t seconds) { m_ExpirationDelay = seconds; }
    std::int64_t GetExpirationTime() const { return m_ExpirationTime; }

    // Opens the cache: reads its info file; with scan, indexes the folders on the index thread.
    bool ReadIndex(bool scan);
    // Waits (at most timeoutSeconds) for the index scan to end; whether it ended.
    bool WaitUntilReady(double timeoutSeconds);
    bool IsReady() const { return m_Ready.load(std::memory_order_acquire); }

    // The cache path joined with relative; with create the folder is made (empty on failure).
    core::string GetFullPath(const core::string& relative, bool create);
    bool FindCachedBundle(const core::string& relative, core::string& outPath, dynamic_array<core::string>& outFileNames);
    void AddEntry(const core::string& folder, std::int64_t size);
    void UpdateTimeStamp(const core::string& folder, std::int64_t time);
    std::uint64_t GetAvailableSpace();
    bool EnsureSpace(std::uint64_t bytes);
    void MarkInUse(const core::string& folder);
    bool ReleaseInUse(const core::string& folder);
    // Writes the cache info file; renew first moves the expiration time to now + delay.
    void WriteInfo(bool renew);

    std::int64_t GetUsedBytes();
    // The index in eviction order (oldest first).
    dynamic_array<Entry> GetEntries();
    bool IsInUse(const core::string& folder);

private:
    static void* ReadIndexThread(void* self);
    std::uint64_t GetAvailableSpaceLocked();
    void WriteInfoLocked(bool renew);
    bool CollectCachedFolders(const core::string& folder, std::map<core::string, std::int64_t>& out, bool topLevel);
    bool DeleteBundleFolder(const core::string& folder);

    core::string m_Name;
    core::string m_Path;
    std::int64_t m_ExpirationTime;
    std::int64_t m_UsedBytes;
    std::int64_t m_MaximumBytes;
    std::int32_t m_ExpirationDelay;
    Thread m_IndexThread;
    bool m_IndexThreadStarted;
    Mutex m_Mutex;
    std::atomic<bool> m_Ready;
    // Ordered by time stamp; equal stamps keep their order of insertion.
    std::multimap<std::int64_t, Entry> m_Index;
    std::set<core::string> m_InUse;
};
