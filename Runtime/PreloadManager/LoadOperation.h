#pragma once

// A preload operation that reads a list of stored objects on the preload thread and hands them to
// the main thread, where they are integrated (their post-load callbacks run) a few milliseconds
// per frame, already while the rest of the list is still being read: objects of the time-sliced
// asset types are handed over as soon as they are read, the others when the read is over.
// Textures with an upload in flight wait in a queue of their own until the upload completes.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/PreloadManager/HandOverQueue.h"
#include "Runtime/PreloadManager/PreloadManager.h"

#include <cstdint>

struct RTTI;

// An object whose texture upload has not completed yet.
struct UploadWaitEntry
{
    std::uint64_t command;
    std::uint64_t fence;
    InstanceID instanceID;
};

// The asynchronous upload queries the hand-over needs; installed by the graphics device. Without
// them no object ever waits for an upload.
struct LoadUploadServices
{
    // The pending upload of an object just read: true with its command and fence (non-zero).
    bool (*getPendingUpload)(Object& object, std::uint64_t& command, std::uint64_t& fence) = nullptr;
    // Whether the upload of command with that fence is complete.
    bool (*isUploadComplete)(std::uint64_t command, std::uint64_t fence) = nullptr;
};
void SetLoadUploadServices(const LoadUploadServices& services);

class ObjectHandOverQueues
{
public:
    explicit ObjectHandOverQueues(MemLabelId label);

    // Main thread: integrates handed-over objects until the budget (ms) is spent; true only when
    // both queues are empty. Never waits for the integration lock.
    bool IntegrateWithinBudget(int budgetMs);
    void FreeAll();

    HandOverQueue<InstanceID>& GetIntegrationQueue() { return m_Integration; }
    HandOverQueue<UploadWaitEntry>& GetUploadWaitQueue() { return m_UploadWait; }

private:
    HandOverQueue<InstanceID> m_Integration;
    HandOverQueue<UploadWaitEntry> m_UploadWait;
};

class LoadOperation : public PreloadManagerOperation
{
public:
    explicit LoadOperation(MemLabelId label);

    void RunOnPreloadThread() override;
    bool IntegrateWithinBudget(int budgetMs) override { return m_Queues.IntegrateWithinBudget(budgetMs); }
    void FinishOnMainThread() override { m_Queues.FreeAll(); }

    // The per-object callback of the read (preload thread); userData is the operation's queues.
    static void OnObjectLoaded(Object* object, void* userData);

    dynamic_array<InstanceID>& GetInstanceIDs() { return m_InstanceIDs; }
    void SetKeepOrder(bool keep) { m_KeepOrder = keep; }
    bool GetKeepOrder() const { return m_KeepOrder; }
    ObjectHandOverQueues& GetQueues() { return m_Queues; }

protected:
    dynamic_array<InstanceID> m_InstanceIDs;
    bool m_KeepOrder;
    ObjectHandOverQueues m_Queues;
};

// Resources loaded by path: every container entry of the path (all entries for an empty path)
// with its dependencies, each object once, read in file order.
class LoadResourceOperation : public LoadOperation
{
public:
    LoadResourceOperation();
    // Builds and queues the operation; the caller gets one reference.
    static LoadResourceOperation* Create(const core::string& path);
};

// Types integrated while the read goes on (their integration is long), and, with Material and
// Sprite added, the types a scene load integrates in slices.
bool IsTimeSlicedAssetType(const RTTI* type);
bool IsSceneAssetType(const RTTI* type);

// Sorts ids into load order: scripts first, then by serialized file and place in it. With
// scriptsOnly, ids of any other type are removed.
void SortInstanceIDsByFilePosition(dynamic_array<InstanceID>& ids, bool scriptsOnly);
