#pragma once

// Reads byte ranges of files into memory on a background thread ("AsyncReadManager") for other
// threads, keeping up to ten files open between requests. Requests complete in the order they
// were made. Synchronous reads use a cache of their own, so they never wait for queued work.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Threading/Semaphore.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Utilities/File.h"

#include <atomic>
#include <cstdint>

enum AsyncReadStatus
{
    kAsyncReadDone = 0,
    kAsyncReadQueued = 1,     // queued or running
    kAsyncReadFailed = 2
};

// One request, owned by the caller, who keeps it alive until it has left kAsyncReadQueued.
struct AsyncReadCommand
{
    core::string path;
    void* buffer = nullptr;
    std::uint64_t size = 0;
    std::uint64_t offset = 0;
    std::atomic<int> status { kAsyncReadDone };
    // Not 0: completed as failed without reading.
    std::atomic<int> cancelled { 0 };
    bool waiting = false;
    Semaphore doneSemaphore;
};

// Ten open files, the least recently used one closed first.
class AsyncReadFileCache
{
public:
    enum { kSlotCount = 10 };

    explicit AsyncReadFileCache(MemLabelId label);
    ~AsyncReadFileCache();
    AsyncReadFileCache(const AsyncReadFileCache&) = delete;
    AsyncReadFileCache& operator=(const AsyncReadFileCache&) = delete;

    // The open file of the path, opened (reading) into the least recently used slot when needed;
    // null after logging "Could not open file %s for read".
    File* Open(const core::string& path);
    // Closes the path's file when it is open here.
    void Close(const core::string& path);
    void CloseAll();
    bool IsOpen(const core::string& path) const;
    // The slot holding the path, -1 when none.
    int FindSlot(const core::string& path) const;

private:
    MemLabelId m_Label;
    File m_Files[kSlotCount];
    core::string m_Paths[kSlotCount];
    std::uint64_t m_Stamps[kSlotCount];
    std::uint64_t m_UseCounter;
};

class AsyncReadManager
{
public:
    AsyncReadManager();
    // Stops the thread first.
    ~AsyncReadManager();
    AsyncReadManager(const AsyncReadManager&) = delete;
    AsyncReadManager& operator=(const AsyncReadManager&) = delete;

    // Starts the worker; false when the thread could not be created.
    bool Start();
    // Stops the worker and closes every cached file. Requests still queued, and requests made
    // from now on, complete as failed so that no waiter hangs.
    void Stop();

    // Queues the command (status becomes kAsyncReadQueued).
    void Request(AsyncReadCommand& command);
    // Returns once the command has left kAsyncReadQueued.
    void WaitForCompletion(AsyncReadCommand& command);
    // Reads on the calling thread through the synchronous cache: done when exactly size bytes
    // came, failed otherwise.
    void ReadSynchronously(AsyncReadCommand& command);
    // Closes the path in both caches (the worker's first); before a file is removed or replaced.
    void CloseCachedFile(const core::string& path);

    // For tests: whether the path is open in the worker's or the synchronous cache.
    bool IsCachedInWorker(const core::string& path);
    bool IsCachedForSynchronousReads(const core::string& path);

private:
    static void* ThreadEntry(void* userData);
    void Run();
    void Complete(AsyncReadCommand& command, int status);
    // Reads through a cache; true when exactly size bytes came.
    static bool ReadThrough(AsyncReadFileCache& cache, AsyncReadCommand& command);

    dynamic_array<AsyncReadCommand*> m_Queue;
    Mutex m_QueueMutex;
    Thread m_Thread;
    Semaphore m_WakeUp;
    AsyncReadFileCache m_WorkerCache;
    Mutex m_WorkerCacheMutex;
    AsyncReadFileCache m_SyncCache;
    Mutex m_SyncCacheMutex;
    bool m_Stopped;
};

// Creates the manager (label 55) and starts its thread; once during engine start-up.
void InitializeAsyncReadManager();
// Stops and frees it.
void CleanupAsyncReadManager();
// Null before InitializeAsyncReadManager and after CleanupAsyncReadManager.
AsyncReadManager* GetAsyncReadManager();
