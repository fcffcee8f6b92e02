/*
 * Serves file reads on a worker thread and, separately, on the calling thread. Request puts a
 * command in m_Queue and signals m_WakeUp; Run takes the whole queue at once, reads through the
 * worker's cache and passes each result to Complete, which sets the status and wakes a waiter.
 * m_QueueMutex guards the queue, m_Stopped and the waiting flag, while each cache has a mutex of
 * its own, so a slow read does not hold up new requests. The functions at the end manage one
 * shared instance under a separate mutex.
 */
#include "Runtime/FileSystem/AsyncReadManager.h"
#include "Runtime/FileSystem/FileSystemHandler.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstring>

namespace
{
    AsyncReadManager* gAsyncReadManager = nullptr;

    Mutex& GetGlobalMutex()
    {
        // Built on the first call, which C++ makes thread-safe, so it does not depend on the
        // initialization order of globals.
        static Mutex sMutex;
        return sMutex;
    }
}

// ---------------------------------------------------------------------------------------------
// AsyncReadFileCache

AsyncReadFileCache::AsyncReadFileCache(MemLabelId label)
    : m_Label(label), m_UseCounter(0)
{
    // Stamp 0 marks a free slot. Open raises m_UseCounter before using it, so a slot in use has a
    // stamp of at least 1.
    for (int i = 0; i < kSlotCount; ++i)
        m_Stamps[i] = 0;
}

AsyncReadFileCache::~AsyncReadFileCache()
{
    CloseAll();
}

int AsyncReadFileCache::FindSlot(const core::string& path) const
{
    for (int i = 0; i < kSlotCount; ++i)
        if (m_Stamps[i] != 0 && m_Paths[i] == path)
            return i;
    return -1;
}

bool AsyncReadFileCache::IsOpen(const core::string& path) const
{
    return FindSlot(path) >= 0;
}

File* AsyncReadFileCache::Open(const core::string& path)
{
    ++m_UseCounter;
    const int cached = FindSlot(path);
    if (cached >= 0)
    {
        m_Stamps[cached] = m_UseCounter;
        return &m_Files[cached];
    }

    int slot = 0;
    // The smallest stamp wins, so free slots (0) are taken before any open file is closed. With
    // stamps 1 to 10 and the first file used again (11), the next new path replaces the slot
    // stamped 2.
    for (int i = 1; i < kSlotCount; ++i)
        if (m_Stamps[i] < m_Stamps[slot])
            slot = i;
    if (m_Files[slot].IsOpen())
        m_Files[slot].Close();

    // A name with a NUL byte inside would open a different, shorter name.
    const bool usable = std::memchr(path.c_str(), '\0', path.size()) == nullptr;
    if (usable && m_Files[slot].Open(path, kFilePermissionRead))
    {
        m_Stamps[slot] = m_UseCounter;
        m_Paths[slot] = path;
        return &m_Files[slot];
    }
    LogStringFormat(__FILE__, __LINE__, kLogModeError, 0, "Could not open file %s for read", path.c_str());
    // The slot's earlier file was closed above, so the slot must become free; otherwise FindSlot
    // would still match the old path and Open would return a closed file.
    m_Stamps[slot] = 0;
    m_Paths[slot].clear();
    return nullptr;
}

void AsyncReadFileCache::Close(const core::string& path)
{
    const int slot = FindSlot(path);
    if (slot < 0)
        return;
    m_Files[slot].Close();
    m_Stamps[slot] = 0;
    m_Paths[slot].clear();
}

void AsyncReadFileCache::CloseAll()
{
    for (int i = 0; i < kSlotCount; ++i)
    {
        if (m_Files[i].IsOpen())
            m_Files[i].Close();
        m_Stamps[i] = 0;
        m_Paths[i].clear();
    }
}

// ---------------------------------------------------------------------------------------------
// AsyncReadManager

AsyncReadManager::AsyncReadManager()
    : m_Queue(kMemFile), m_WorkerCache(kMemFile), m_SyncCache(kMemFile), m_Stopped(false)
{
    m_Queue.reserve(16);
    m_Thread.SetName("AsyncReadManager");
}

AsyncReadManager::~AsyncReadManager()
{
    Stop();
}

bool AsyncReadManager::Start()
{
    return m_Thread.Run(&AsyncReadManager::ThreadEntry, this);
}

void* AsyncReadManager::ThreadEntry(void* userData)
{
    static_cast<AsyncReadManager*>(userData)->Run();
    return nullptr;
}

bool AsyncReadManager::ReadThrough(AsyncReadFileCache& cache, AsyncReadCommand& command)
{
    File* file = cache.Open(command.path);
    if (file == nullptr)
        return false;
    // A short read, such as one running past the end of the file, counts as a failure even though
    // part of the buffer may be filled.
    return file->Read(command.offset, command.buffer, command.size) == command.size;
}

void AsyncReadManager::Run()
{
    dynamic_array<AsyncReadCommand*> batch(kMemFile);
    batch.reserve(16);
    while (!m_Thread.IsQuitSignaled())
    {
        m_WakeUp.WaitForSignal();
        {
            // The lock covers only the copy, so callers can queue more while the batch is read.
            // One batch may hold several requests that each signalled, so a later pass can find
            // the queue empty.
            Mutex::AutoLock lock(m_QueueMutex);
            batch.assign(m_Queue.begin(), m_Queue.end());
            m_Queue.clear();
        }
        for (size_t i = 0; i < batch.size(); ++i)
        {
            AsyncReadCommand& command = *batch[i];
            if (command.cancelled.load() != 0)
            {
                Complete(command, kAsyncReadFailed);
                continue;
            }
            bool ok;
            {
                // Held for the whole open and read, so CloseCachedFile cannot close the file in
                // the middle of it. It is taken per command, which lets other threads in between
                // two reads.
                Mutex::AutoLock lock(m_WorkerCacheMutex);
                ok = ReadThrough(m_WorkerCache, command);
            }
            Complete(command, ok ? kAsyncReadDone : kAsyncReadFailed);
        }
        batch.clear();
    }
}

void AsyncReadManager::Complete(AsyncReadCommand& command, int status)
{
    Mutex::AutoLock lock(m_QueueMutex);
    // Once a caller that does not wait sees the new status it may free the command, so the status
    // is the last thing touched. A waiting caller stays asleep until the signal and then needs
    // this mutex, so the command outlives the signal.
    if (command.waiting)
    {
        command.status.store(status);
        command.doneSemaphore.Signal();
    }
    else
    {
        command.status.store(status);
    }
}

// Checking m_Stopped and adding to the queue happen under one lock, so nothing is queued after
// Stop has set the flag. The failing path leaves that block first because Complete locks the same
// mutex.
void AsyncReadManager::Request(AsyncReadCommand& command)
{
    {
        Mutex::AutoLock lock(m_QueueMutex);
        command.status.store(kAsyncReadQueued);
        if (!m_Stopped)
        {
            m_Queue.push_back(&command);
            m_WakeUp.Signal();
            return;
        }
    }
    // Nobody would ever read it.
    Complete(command, kAsyncReadFailed);
}

void AsyncReadManager::WaitForCompletion(AsyncReadCommand& command)
{
    if (command.status.load() != kAsyncReadQueued)
        return;
    {
        // Complete stores the status under this mutex, so the second check and setting waiting
        // cannot be split by a completion. Without the lock, Complete could see waiting still
        // false and send no signal, and this thread would sleep for ever. A completion signals
        // once, so a command can have one waiter at a time.
        Mutex::AutoLock lock(m_QueueMutex);
        if (command.status.load() != kAsyncReadQueued)
            return;
        command.waiting = true;
    }
    command.doneSemaphore.WaitForSignal();
    Mutex::AutoLock lock(m_QueueMutex);
    command.waiting = false;
}

// The status is set directly, without the queue or the semaphore, and the cancelled flag is not
// looked at. Synchronous reads from several threads run one after another under the cache's mutex.
void AsyncReadManager::ReadSynchronously(AsyncReadCommand& command)
{
    Mutex::AutoLock lock(m_SyncCacheMutex);
    command.status.store(ReadThrough(m_SyncCache, command) ? kAsyncReadDone : kAsyncReadFailed);
}

// Waits for a read in progress in either cache. Queued requests for the path stay queued and open
// the file again when the worker reaches them.
void AsyncReadManager::CloseCachedFile(const core::string& path)
{
    {
        Mutex::AutoLock lock(m_WorkerCacheMutex);
        m_WorkerCache.Close(path);
    }
    Mutex::AutoLock lock(m_SyncCacheMutex);
    m_SyncCache.Close(path);
}

bool AsyncReadManager::IsCachedInWorker(const core::string& path)
{
    Mutex::AutoLock lock(m_WorkerCacheMutex);
    return m_WorkerCache.IsOpen(path);
}

bool AsyncReadManager::IsCachedForSynchronousReads(const core::string& path)
{
    Mutex::AutoLock lock(m_SyncCacheMutex);
    return m_SyncCache.IsOpen(path);
}

void AsyncReadManager::Stop()
{
    {
        Mutex::AutoLock lock(m_QueueMutex);
        if (m_Stopped)
            return;
        m_Stopped = true;
    }
    // Quit is signalled before the wake-up. The other way round, the worker could wake, find no
    // quit signal and go back to sleep with nothing left to wake it.
    m_Thread.SignalQuit();
    m_WakeUp.Signal();
    m_Thread.WaitForExit(true);

    // What the worker did not reach fails instead of leaving its waiter asleep for ever.
    dynamic_array<AsyncReadCommand*> left(kMemFile);
    {
        Mutex::AutoLock lock(m_QueueMutex);
        left.assign(m_Queue.begin(), m_Queue.end());
        m_Queue.clear();
    }
    // Works on a copy because Complete takes the queue mutex for each command.
    for (size_t i = 0; i < left.size(); ++i)
        Complete(*left[i], kAsyncReadFailed);

    {
        Mutex::AutoLock lock(m_WorkerCacheMutex);
        m_WorkerCache.CloseAll();
    }
    Mutex::AutoLock lock(m_SyncCacheMutex);
    m_SyncCache.CloseAll();
}

void InitializeAsyncReadManager()
{
    Mutex::AutoLock lock(GetGlobalMutex());
    if (gAsyncReadManager != nullptr)
        return;
    gAsyncReadManager = ZOLVA_NEW(AsyncReadManager, kMemFile)();
    gAsyncReadManager->Start();
}

void CleanupAsyncReadManager()
{
    // Held while Stop waits for the thread, so code running on the worker must not call
    // GetAsyncReadManager: each would wait for the other.
    Mutex::AutoLock lock(GetGlobalMutex());
    if (gAsyncReadManager == nullptr)
        return;
    gAsyncReadManager->Stop();
    ZOLVA_DELETE(gAsyncReadManager, kMemFile);
    gAsyncReadManager = nullptr;
}

// The mutex covers only reading the pointer. Callers must be done with the manager before
// CleanupAsyncReadManager deletes it.
AsyncReadManager* GetAsyncReadManager()
{
    Mutex::AutoLock lock(GetGlobalMutex());
    return gAsyncReadManager;
}
