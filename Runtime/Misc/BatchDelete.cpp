/*
 * Splits object deletion in two: CommitDeleteBatch detaches the objects under the registry lock,
 * and a worker thread later runs their destructors and frees the memory. A batch is begun, filled
 * and committed; its array then travels in a PendingBatch record, either straight to the worker's
 * queue or first onto the committing thread's held list while a DeleteBatchHold lives. Waiting
 * compares the queued and completed counters, which the worker's mutex guards. If the thread
 * cannot be started, the destructors run on the thread that hands the batch over.
 */
#include "Runtime/Misc/BatchDelete.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Threading/Semaphore.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <atomic>

namespace
{
    // Owns the objects array taken over from a DeleteBatch. Whoever destroys the batch frees both
    // the array and this record.
    struct PendingBatch
    {
        Object** objects;
        unsigned count;
        PendingBatch* next;
    };

    // The worker owns the destructors of committed batches. Work is a singly linked FIFO under a
    // mutex; the semaphore counts queued batches (and the quit request).
    struct DeletionWorker
    {
        Thread thread;
        Mutex mutex;
        Semaphore work;
        // Signalled once for each finished batch, to wake WaitForDeleteBatchesCompleted.
        Semaphore idle;
        PendingBatch* head = nullptr;
        PendingBatch* tail = nullptr;
        // Both counters only grow and are touched under the mutex; the worker has caught up when
        // they are equal.
        uint64_t queued = 0;
        uint64_t completed = 0;
        bool started = false;
        // Remembers a failed thread start, so that it is not tried again for each batch.
        bool failed = false;
        bool quit = false;
    };

    DeletionWorker* g_Worker = nullptr;
    std::atomic<uint64_t> g_CommittedBatches(0);

    // Batches committed under a hold, kept on the committing thread until its outermost hold ends.
    thread_local int t_HoldDepth = 0;
    thread_local PendingBatch* t_HeldHead = nullptr;
    thread_local PendingBatch* t_HeldTail = nullptr;

    void DestroyBatchObjects(Object** objects, unsigned count)
    {
        // Null slots are objects that were listed twice; CommitDeleteBatch cleared the repeats so
        // that none is destroyed a second time.
        for (unsigned i = 0; i < count; ++i)
            if (objects[i] != nullptr)
                DeleteObjectMemoryOnly(objects[i]);
        ZOLVA_FREE(kMemBaseObject, objects);
    }

    void* BatchDeleteThreadMain(void* userData)
    {
        DeletionWorker& worker = *static_cast<DeletionWorker*>(userData);
        GetMemoryManager().ThreadInitialize(32 * 1024);
        for (;;)
        {
            worker.work.WaitForSignal();
            PendingBatch* batch = nullptr;
            {
                Mutex::AutoLock lock(worker.mutex);
                batch = worker.head;
                if (batch != nullptr)
                {
                    worker.head = batch->next;
                    // An emptied queue must drop its tail too, or the next batch would be linked
                    // behind a record that is already freed.
                    if (worker.head == nullptr)
                        worker.tail = nullptr;
                }
                else if (worker.quit)
                {
                    // Reached only with an empty queue, so batches queued before the quit request
                    // are still destroyed.
                    break;
                }
            }
            if (batch == nullptr)
                continue;
            // Runs outside the mutex, so other threads can queue batches while destructors run.
            DestroyBatchObjects(batch->objects, batch->count);
            ZOLVA_FREE(kMemBaseObject, batch);
            {
                // Counted only after the destructors have run and the record is freed, so equal
                // counters mean finished work, not just an empty queue.
                Mutex::AutoLock lock(worker.mutex);
                ++worker.completed;
            }
            worker.idle.Signal();
        }
        GetMemoryManager().ThreadCleanup();
        return nullptr;
    }

    DeletionWorker* GetWorker()
    {
        if (g_Worker == nullptr)
            g_Worker = ZOLVA_NEW(DeletionWorker, kMemBaseObject)();
        DeletionWorker& worker = *g_Worker;
        if (!worker.started && !worker.failed)
        {
            worker.thread.SetName("BatchDeleteObjects");
            worker.thread.SetTempAllocatorSize(32 * 1024);
            if (worker.thread.Run(&BatchDeleteThreadMain, &worker))
                worker.started = true;
            else
                worker.failed = true;
        }
        return &worker;
    }

    void StopWorker(void*)
    {
        if (g_Worker == nullptr)
            return;
        // Also hands over the batches this thread still holds; they would otherwise miss the
        // worker.
        WaitForDeleteBatchesCompleted();
        if (g_Worker->started)
        {
            {
                Mutex::AutoLock lock(g_Worker->mutex);
                g_Worker->quit = true;
            }
            g_Worker->work.Signal();
            // The thread uses the mutex and semaphores inside the worker, so it has to end before
            // the worker is deleted.
            g_Worker->thread.WaitForExit(false);
        }
        ZOLVA_DELETE(g_Worker, kMemBaseObject);
        g_Worker = nullptr;
    }

    // Stopped early at shut-down, before the registry goes away.
    StaticInitRegistration g_WorkerShutdown(nullptr, &StopWorker, 50);
}

namespace
{
    // The batch's destructors go to the worker (which frees the record), or run here when no
    // worker thread could be had.
    void HandToWorker(PendingBatch* pending)
    {
        DeletionWorker* worker = GetWorker();
        if (!worker->started)
        {
            DestroyBatchObjects(pending->objects, pending->count);
            ZOLVA_FREE(kMemBaseObject, pending);
            return;
        }
        {
            Mutex::AutoLock lock(worker->mutex);
            if (worker->tail != nullptr)
                worker->tail->next = pending;
            else
                worker->head = pending;
            worker->tail = pending;
            ++worker->queued;
        }
        // One signal for each batch matches the one batch the worker takes per wake-up.
        worker->work.Signal();
    }

    // Hands the calling thread's held batches over, in commit order.
    void ReleaseHeldBatches()
    {
        PendingBatch* held = t_HeldHead;
        // The list is emptied before any batch is handed over, because destructors may run right
        // here and commit further batches, which must not join the chain being walked.
        t_HeldHead = nullptr;
        t_HeldTail = nullptr;
        while (held != nullptr)
        {
            // Read first: after HandToWorker the record belongs to the worker and may already be
            // freed.
            PendingBatch* next = held->next;
            held->next = nullptr;
            HandToWorker(held);
            held = next;
        }
    }
}

DeleteBatchHold::DeleteBatchHold()
{
    ++t_HoldDepth;
}

DeleteBatchHold::~DeleteBatchHold()
{
    // Only the outermost hold releases. With two nested holds the depth goes 2, 1, 0, and the
    // batches leave at 0.
    if (--t_HoldDepth == 0)
        ReleaseHeldBatches();
}

int GetHeldDeleteBatchCount()
{
    int count = 0;
    for (PendingBatch* held = t_HeldHead; held != nullptr; held = held->next)
        ++count;
    return count;
}

void BeginDeleteBatch(DeleteBatch& batch, unsigned count)
{
    batch.reservedObjectCount = count < (unsigned)DeleteBatch::kMaxBatchObjects ? count : (unsigned)DeleteBatch::kMaxBatchObjects;
    batch.objectCount = 0;
    // At least one slot is allocated even for a count of 0, because a null array marks a batch
    // that was never begun or is already committed.
    batch.objects = static_cast<Object**>(
        ZOLVA_MALLOC(kMemBaseObject, sizeof(Object*) * (batch.reservedObjectCount != 0 ? batch.reservedObjectCount : 1)));
}

void CommitDeleteBatch(DeleteBatch& batch)
{
    if (batch.objects == nullptr)
        return;
    {
        // One lock covers the whole batch, so other users of the registry lock see either none or
        // all of its objects detached.
        ObjectRegistryAutoLock lock;
        for (unsigned i = 0; i < batch.objectCount; ++i)
        {
            Object* object = batch.objects[i];
            if (object == nullptr)
                continue;
            // An object listed twice was unregistered already (its id is cleared): once is enough.
            if (object->GetInstanceID() == kInstanceIDNone)
            {
                batch.objects[i] = nullptr;
                continue;
            }
            Object::DetachForDeletion(object);
        }
        for (unsigned i = batch.objectCount; i < batch.reservedObjectCount; ++i)
            batch.objects[i] = nullptr;
    }
    // Counts at commit, so held batches, empty ones and those destroyed without a worker are
    // included.
    g_CommittedBatches.fetch_add(1, std::memory_order_relaxed);

    PendingBatch* pending = static_cast<PendingBatch*>(ZOLVA_MALLOC(kMemBaseObject, sizeof(PendingBatch)));
    pending->objects = batch.objects;
    pending->count = batch.objectCount;
    pending->next = nullptr;
    if (t_HoldDepth > 0)
    {
        if (t_HeldTail != nullptr)
            t_HeldTail->next = pending;
        else
            t_HeldHead = pending;
        t_HeldTail = pending;
    }
    else
    {
        HandToWorker(pending);
    }
    // The array now belongs to the pending record. Clearing the pointer makes a second commit of
    // this batch do nothing.
    batch.objects = nullptr;
    batch.objectCount = 0;
    batch.reservedObjectCount = 0;
}

void DeleteObjectsInBatches(const InstanceID* ids, size_t count)
{
    size_t index = 0;
    while (index < count)
    {
        DeleteBatch batch;
        const size_t left = count - index;
        // For 600 loaded ids the batches hold 256, 256 and 88 objects.
        BeginDeleteBatch(batch, (unsigned)(left < (size_t)DeleteBatch::kMaxBatchObjects ? left : (size_t)DeleteBatch::kMaxBatchObjects));
        while (index < count && !IsDeleteBatchFull(batch))
        {
            // The index moves on for ids that are not loaded too, but they take no slot: 300 ids
            // of which 50 are gone fit into one batch of 250.
            Object* object = Object::IDToPointer(ids[index++]);
            if (object != nullptr)
                AddToDeleteBatch(batch, object);
        }
        CommitDeleteBatch(batch);
    }
}

void WaitForDeleteBatchesCompleted()
{
    // Waiting for them says they may go now.
    ReleaseHeldBatches();
    DeletionWorker* worker = g_Worker;
    if (worker == nullptr || !worker->started)
        return;
    for (;;)
    {
        {
            // Must not be reached from a destructor on the worker: its own batch is not completed
            // until that destructor returns, so the wait would not end.
            Mutex::AutoLock lock(worker->mutex);
            if (worker->completed == worker->queued)
                return;
        }
        // Signals left over from earlier batches may end this wait early, hence the loop that
        // compares the counters again.
        worker->idle.WaitForSignal();
    }
}

uint64_t GetCommittedDeleteBatchCount()
{
    return g_CommittedBatches.load(std::memory_order_relaxed);
}
