/*
 * Reads a list of objects on the preload thread and integrates them in time slices on the main
 * thread. While the read runs, OnObjectLoaded puts each object into the upload-wait queue, the
 * integration queue or neither; when it ends, RunOnPreloadThread has the remaining objects
 * appended to the integration queue. IntegrateWithinBudget drains both queues from the other side.
 * The preload thread is the queues' only producer and the main thread their only consumer, which
 * the lock-free queues depend on.
 */
#include "Runtime/PreloadManager/LoadOperation.h"

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Profiler/TimeHelper.h"
#include "Runtime/Serialization/PersistentManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"

#include <algorithm>
#include <vector>

namespace
{
    // Both pointers are null until a device installs its own, so each use tests them first.
    LoadUploadServices gUploadServices;

    void AppendToIntegrationQueue(void* list, InstanceID id)
    {
        // The list must be the very queue type cast to here; RunOnPreloadThread passes its
        // integration queue.
        static_cast<HandOverQueue<InstanceID>*>(list)->Push(id);
    }
}

void SetLoadUploadServices(const LoadUploadServices& services)
{
    gUploadServices = services;
}

ObjectHandOverQueues::ObjectHandOverQueues(MemLabelId label) : m_Integration(label), m_UploadWait(label)
{
}

void ObjectHandOverQueues::FreeAll()
{
    m_Integration.FreeAll();
    m_UploadWait.FreeAll();
}

// Objects waiting for uploads come first, then the integration queue. The time is checked before
// each object, not during it, so one long object can overrun the slice. Elapsed time is cut to
// whole milliseconds: with a budget of 2, another object is still started at 1.9 ms. A budget of 0
// integrates nothing and just reports whether the queues are empty.
bool ObjectHandOverQueues::IntegrateWithinBudget(int budgetMs)
{
    PersistentManager* manager = GetPersistentManagerPtr();
    const std::uint64_t start = GetPreloadTicks();
    auto elapsedMs = [start]() { return (std::int64_t)(TicksToNanoseconds(GetPreloadTicks() - start) / 1000000); };

    while (elapsedMs() < budgetMs)
    {
        const UploadWaitEntry* entry = m_UploadWait.Peek();
        if (entry == nullptr)
            break;
        // A texture is not integrated before its upload completed; everything behind it waits.
        if (gUploadServices.isUploadComplete != nullptr && !gUploadServices.isUploadComplete(entry->command, entry->fence))
            return false;
        // Without the lock the slice ends here. The entry has not been popped, so the next call
        // starts with it again.
        if (manager == nullptr || !manager->TryLockIntegration())
            return false;
        manager->IntegrateObject(entry->instanceID);
        // Popping destroys the value that entry points into, so it has to follow the last use of
        // entry.
        m_UploadWait.Pop();
    }
    while (elapsedMs() < budgetMs)
    {
        const InstanceID* id = m_Integration.Peek();
        if (id == nullptr)
            break;
        if (manager == nullptr || !manager->TryLockIntegration())
            return false;
        manager->IntegrateObject(*id);
        m_Integration.Pop();
    }
    // Empty queues alone don't mean the load is over, as the read may still add to them.
    // PreloadManager::IntegrateStep also requires that the background part was done before this
    // call.
    return m_UploadWait.IsEmpty() && m_Integration.IsEmpty();
}

LoadOperation::LoadOperation(MemLabelId label)
    : PreloadManagerOperation(label), m_InstanceIDs(label), m_KeepOrder(true), m_Queues(kMemSerialization)
{
}

void LoadOperation::OnObjectLoaded(Object* object, void* userData)
{
    ObjectHandOverQueues& queues = *static_cast<ObjectHandOverQueues*>(userData);
    UploadWaitEntry entry;
    // A fence of 0 counts as no pending upload, and the object goes on to the type test below.
    if (gUploadServices.getPendingUpload != nullptr && gUploadServices.getPendingUpload(*object, entry.command, entry.fence) && entry.fence != 0)
    {
        entry.instanceID = object->GetInstanceID();
        queues.GetUploadWaitQueue().Push(entry);
        return;
    }
    // Other types are not queued here; they are left for HandOverLoadedObjects at the end of the
    // read.
    if (IsTimeSlicedAssetType(object->GetType()))
        queues.GetIntegrationQueue().Push(object->GetInstanceID());
}

void LoadOperation::RunOnPreloadThread()
{
    float progress = 0.0f;
    LoadProgress loadProgress;
    loadProgress.progress = &progress;
    loadProgress.maxProgress = 0.9f;
    loadProgress.totalCount = (float)m_InstanceIDs.size();
    // OnObjectLoaded casts its user data back to ObjectHandOverQueues, so this pointer and that
    // cast must change together.
    LoadProgress::Callback callback = { &LoadOperation::OnObjectLoaded, &m_Queues };
    loadProgress.callbacks.push_back(callback);

    if (PersistentManager* manager = GetPersistentManagerPtr())
    {
        if (!m_InstanceIDs.empty())
        {
            // The last argument is the inverse of m_KeepOrder: false for a plain LoadOperation,
            // true for a resource load, which clears the flag.
            manager->LoadObjectsThreaded(m_InstanceIDs.data(), (int)m_InstanceIDs.size(), loadProgress, !m_KeepOrder);
            SetProgress(progress);
        }
        // What still awaits its post-load callback goes to the main thread in type order.
        manager->HandOverLoadedObjects(&AppendToIntegrationQueue, &m_Queues.GetIntegrationQueue(), kPersistentNoLocksHeld);
    }
    m_InstanceIDs.clear_dealloc();
    SetProgress(1.0f);
}

LoadResourceOperation::LoadResourceOperation() : LoadOperation(kMemResource)
{
    m_KeepOrder = false;
}

LoadResourceOperation* LoadResourceOperation::Create(const core::string& path)
{
    LoadResourceOperation* operation = ZOLVA_NEW(LoadResourceOperation, kMemResource)();
    if (ResourceManager* resources = GetResourceManager())
    {
        const ResourceManager::Range range = path.empty() ? resources->GetAllRange() : resources->GetPathRange(path);
        std::vector<InstanceID> ids;
        for (ResourceManager::Iterator it = range.first; it != range.second; ++it)
            resources->CollectDependencies(it->second.GetInstanceID(), ids);
        operation->m_InstanceIDs.assign(ids.begin(), ids.end());
    }
    // The ids must be complete by now, since the preload thread may take the operation at once.
    // The queue retains a reference of its own, which leaves the creator's reference to the
    // caller.
    GetPreloadManager().QueueOperation(operation);
    return operation;
}

bool IsTimeSlicedAssetType(const RTTI* type)
{
    if (type == nullptr)
        return false;
    return type->IsDerivedFrom(TypeOf<AnimationClip>()) || type->IsDerivedFrom(TypeOf<Texture>()) || type->IsDerivedFrom(TypeOf<AudioClip>()) ||
           type->IsDerivedFrom(TypeOf<Mesh>());
}

bool IsSceneAssetType(const RTTI* type)
{
    if (type == nullptr)
        return false;
    return IsTimeSlicedAssetType(type) || type->IsDerivedFrom(TypeOf<Material>()) || type->IsDerivedFrom(TypeOf<Sprite>());
}

void SortInstanceIDsByFilePosition(dynamic_array<InstanceID>& ids, bool scriptsOnly)
{
    if (ids.empty())
        return;
    PersistentManager* manager = GetPersistentManagerPtr();
    if (manager == nullptr)
        return;
    dynamic_array<const RTTI*> types(kMemTempAlloc);
    dynamic_array<PersistentObjectKey> keys(kMemTempAlloc);
    // Types and keys run parallel to ids: index i means the same object in all three.
    manager->GetObjectLocations(ids, types, keys);

    struct Record
    {
        InstanceID id;
        std::int32_t file;
        std::int64_t local;
        int order;
    };
    std::vector<Record> records;
    records.reserve(ids.size());
    const RTTI* script = TypeOf<MonoScript>();
    for (size_t i = 0; i < ids.size(); ++i)
    {
        const bool isScript = types[i] != nullptr && types[i]->IsDerivedFrom(script);
        if (scriptsOnly && !isScript)
            continue;
        records.push_back(Record { ids[i], keys[i].serializedFileIndex, keys[i].pathID, isScript ? -1 : 0 });
    }
    // Compares script rank, then file, then position. A script at file 2, position 5 comes before
    // objects at file 1, positions 4 and 9, because its order is -1 against their 0. Being stable,
    // the sort leaves entries with equal keys in their incoming order.
    std::stable_sort(records.begin(), records.end(), [](const Record& a, const Record& b) {
        if (a.order != b.order)
            return a.order < b.order;
        if (a.file != b.file)
            return a.file < b.file;
        return a.local < b.local;
    });
    // The list can only shrink here, when scriptsOnly skipped some ids, and the loop below writes
    // every slot that remains.
    ids.resize_uninitialized(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        ids[i] = records[i].id;
}
