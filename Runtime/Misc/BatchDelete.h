#pragma once

// Delete batches: objects leave the loaded-object registry on the main thread (their events, their
// main-thread clean-up) and their destructors and memory release run on the deletion worker, so a
// large destruction does not stall the frame. Destructors of objects deleted this way must not
// touch main-thread state: everything that needs the main thread belongs in MainThreadCleanup.

#include "Runtime/BaseClasses/Object.h"

struct DeleteBatch
{
    enum { kMaxBatchObjects = 256 };

    unsigned reservedObjectCount;
    unsigned objectCount;
    Object** objects;
};

// Room for min(count, 256) objects.
void BeginDeleteBatch(DeleteBatch& batch, unsigned count);
// Appends an object (the caller keeps within the reserved count).
inline void AddToDeleteBatch(DeleteBatch& batch, Object* object) { batch.objects[batch.objectCount++] = object; }
inline bool IsDeleteBatchFull(const DeleteBatch& batch) { return batch.objectCount >= batch.reservedObjectCount; }
// Under the object registry lock removes every collected object from the registry, clears the
// unused slots and hands the batch to the deletion worker. The batch is empty afterwards.
void CommitDeleteBatch(DeleteBatch& batch);

// Deletes the objects of the ids in batches of at most 256; ids no longer loaded are skipped.
void DeleteObjectsInBatches(const InstanceID* ids, size_t count);
// The name the object layer's callers know it by.
inline void DeleteObjects(const InstanceID* ids, size_t count) { DeleteObjectsInBatches(ids, count); }

// Blocks until the worker has run the destructors of every committed batch (the calling
// thread's held ones included: they are handed over first).
void WaitForDeleteBatchesCompleted();

// While a hold lives on a thread, the batches that thread commits are detached from the engine
// as usual but kept back from the deletion worker until its outermost hold ends. Engine code that
// calls into scripts (an Awake, an Update), which may destroy the very object the code runs on,
// holds deletions so that the object's memory stays readable until it has finished with it.
class DeleteBatchHold
{
public:
    DeleteBatchHold();
    ~DeleteBatchHold();
    DeleteBatchHold(const DeleteBatchHold&) = delete;
    DeleteBatchHold& operator=(const DeleteBatchHold&) = delete;
};
// Batches the calling thread holds back now.
int GetHeldDeleteBatchCount();
// Number of batches handed to the worker since start-up.
uint64_t GetCommittedDeleteBatchCount();
