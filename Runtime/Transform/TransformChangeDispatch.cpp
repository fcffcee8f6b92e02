/*
 * Keeps track of which transform slots changed and hands them to the systems that asked. Each
 * system owns one bit in 64-bit masks; writers mark a slot's bits through the helpers at the end,
 * which filter them by the slot's interest, and then queue the store. A collection splits the
 * queued stores over jobs, passes changed slots to a callback in batches and clears the collected
 * bits. Summaries per store and for the whole registry let queries without a matching change
 * return early. Interest is set per slot by hand, or derived from the component types on the game
 * object.
 */
#include "Runtime/Transform/TransformChangeDispatch.h"

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <atomic>
#include <cstring>

namespace
{
    TransformChangeDispatch* g_ChangeDispatch = nullptr;

    // The null test keeps an instance that GetTransformChangeDispatch already made on first use,
    // so stores queued before static initialisation stay listed.
    void CreateChangeDispatch(void*)
    {
        if (g_ChangeDispatch == nullptr)
            g_ChangeDispatch = new (kMemDefault, 16, __FILE__, __LINE__) TransformChangeDispatch();
    }

    void DestroyChangeDispatch(void*)
    {
        // The pointer is cleared afterwards, so GetTransformChangeDispatchPtr returns null from
        // here on and callers can test for it.
        ZOLVA_DELETE(g_ChangeDispatch, kMemDefault);
        g_ChangeDispatch = nullptr;
    }

    StaticInitRegistration s_ChangeDispatchInit(&CreateChangeDispatch, &DestroyChangeDispatch, -2);
}

// Never creates the registry: null before the first creation and after destruction.
TransformChangeDispatch* GetTransformChangeDispatchPtr()
{
    return g_ChangeDispatch;
}

TransformChangeDispatch& GetTransformChangeDispatch()
{
    // Code that runs before the static initialisation still finds a registry.
    if (g_ChangeDispatch == nullptr)
        CreateChangeDispatch(nullptr);
    return *g_ChangeDispatch;
}

TransformChangeDispatch::TransformChangeDispatch()
    : m_ChangedSystems(0),
      m_QueuedHierarchies(kMemDefault),
      m_UsedSystems(0),
      m_TypeBasedSystems(0),
      m_TypeInterest(kMemDefault),
      m_HasChangedSystem(0)
{
    for (uint64_t& kind : m_KindSystems)
        kind = 0;
}

// A store can outlive the registry. Resetting its index keeps it from claiming a place in a list
// that no longer exists.
TransformChangeDispatch::~TransformChangeDispatch()
{
    for (TransformHierarchy* hierarchy : m_QueuedHierarchies)
        hierarchy->queueIndex = -1;
}

// Takes the lowest free index, so an index given back by UnregisterSystem is handed out again. Bit
// k of kinds enters the system in m_KindSystems[k]: with indices 0 and 1 taken and kinds = 5, the
// new system gets index 2, and bit value 4 is set in entries 0 and 2.
TransformChangeDispatch::SystemIndex TransformChangeDispatch::RegisterSystem(const char* name, uint32_t kinds)
{
    for (uint32_t i = 0; i < kMaxSystems; ++i)
    {
        // The cast comes before the shift because shifting a plain int would be undefined for the
        // higher indices.
        const uint64_t bit = (uint64_t)1 << i;
        if (m_UsedSystems & bit)
            continue;
        m_SystemNames[i].assign(name != nullptr ? name : "");
        m_UsedSystems |= bit;
        for (uint32_t kind = 0; kind < kTransformChangeKindCount; ++kind)
            if (kinds & (1u << kind))
                m_KindSystems[kind] |= bit;
        return i;
    }
    // Reached when every bit is taken; nothing has been recorded, and the caller must cope with
    // kInvalidSystem.
    LogStringFormat(__FILE__, __LINE__, kLogModeError, 0, "Only up to %d systems are supported in TransformChangeDispatch", (int)kMaxSystems);
    return kInvalidSystem;
}

// Registers the system and records its bit for the type and the types derived from it. Only this
// table is filled: a slot picks the bit up when OnComponentAdded or RecomputeInterest runs for it.
// With a null type the result is an ordinary system whose interest is set slot by slot.
TransformChangeDispatch::SystemIndex TransformChangeDispatch::RegisterSystemForType(const char* name, const RTTI* type, uint32_t kinds)
{
    const SystemIndex system = RegisterSystem(name, kinds);
    if (system == kInvalidSystem || type == nullptr)
        return system;
    const uint64_t bit = SystemBit(system);
    // Marks the bit as derived from types, which allows RecomputeInterest to drop and rebuild it;
    // bits outside this mask are kept as they were set.
    m_TypeBasedSystems |= bit;
    m_TypeInterest[(int32_t)type->runtimeTypeIndex] |= bit;
    dynamic_array<const RTTI*> derived(kMemTempAlloc);
    GetClassRegistry().GetDerivedTypes(*type, derived, true);
    for (const RTTI* d : derived)
        m_TypeInterest[(int32_t)d->runtimeTypeIndex] |= bit;
    return system;
}

// Resets the caller's handle to kInvalidSystem, so a second call with the same variable returns at
// once.
void TransformChangeDispatch::UnregisterSystem(SystemIndex& system)
{
    if (system == kInvalidSystem)
        return;
    if (system < kMaxSystems)
    {
        const uint64_t bit = SystemBit(system);
        m_SystemNames[system].clear();
        m_UsedSystems &= ~bit;
        m_ChangedSystems.fetch_and(~bit, std::memory_order_relaxed);
        for (uint64_t& kind : m_KindSystems)
            kind &= ~bit;
        // The walk over the whole type table is needed only for systems registered with a type.
        // Entries stay in the table even when their mask drops to 0.
        if (m_TypeBasedSystems & bit)
        {
            for (auto& entry : m_TypeInterest)
                entry.value &= ~bit;
            m_TypeBasedSystems &= ~bit;
        }
        if (m_HasChangedSystem == bit)
            m_HasChangedSystem = 0;
    }
    system = kInvalidSystem;
}

// Union of the systems registered for the requested kinds: if kind 0 has systems 0b0001 and kind 1
// has 0b0101, kinds = 3 gives 0b0101.
uint64_t TransformChangeDispatch::GetSystemsMask(uint32_t kinds) const
{
    uint64_t mask = 0;
    for (uint32_t kind = 0; kind < kTransformChangeKindCount; ++kind)
        if (kinds & (1u << kind))
            mask |= m_KindSystems[kind];
    return mask;
}

// Gives the store its own copies, so StoreSystemsForKinds can choose the bits to mark without
// going through the registry. A copy does not follow later registrations; it holds until it is
// written again.
void TransformChangeDispatch::RefreshStoreMasks(TransformHierarchy& hierarchy) const
{
    hierarchy.localChangeSystems = m_KindSystems[kTransformChangeLocal];
    hierarchy.translationSystems = m_KindSystems[kTransformChangeTranslation];
    hierarchy.rotationSystems = m_KindSystems[kTransformChangeRotation];
    hierarchy.scaleSystems = m_KindSystems[kTransformChangeScale];
}

// Writes the slot arrays without waiting for the store's fence, so the caller must make sure that
// no job is using the store.
void TransformChangeDispatch::SetSystemInterested(TransformAccess access, SystemIndex system, bool interested)
{
    TransformHierarchy& h = *access.hierarchy;
    RefreshStoreMasks(h);
    const uint64_t bit = SystemBit(system);
    if (interested)
    {
        h.systemInterested[access.index] |= bit;
        // The summary only gains bits here and in the other interest updates. It is an upper
        // bound: a bit may remain after the last interested slot has gone, at the cost of a
        // needless look at the store.
        h.combinedSystemInterest |= bit;
    }
    else
    {
        // A pending change goes together with the interest, otherwise the next collection would
        // still report this slot to a system that opted out.
        h.systemChanged[access.index] &= ~bit;
        h.systemInterested[access.index] &= ~bit;
    }
}

bool TransformChangeDispatch::IsSystemInterested(TransformAccess access, SystemIndex system) const
{
    return (access.hierarchy->systemInterested[access.index] & SystemBit(system)) != 0;
}

void TransformChangeDispatch::QueueHierarchy(TransformHierarchy& hierarchy)
{
    // A store is written by one job at a time, so its own fields need no guard; the shared list
    // and summary do. The common repeat call (store listed, bits known) takes no lock.
    const uint64_t bits = hierarchy.combinedSystemChanged;
    // The load comes first so that repeat calls with known bits avoid an atomic write to a
    // variable shared by the jobs.
    if ((m_ChangedSystems.load(std::memory_order_relaxed) & bits) != bits)
        m_ChangedSystems.fetch_or(bits, std::memory_order_relaxed);
    // A store whose pending bits all belong to m_HasChangedSystem is not listed. With no pending
    // bits the test fails too, so an unchanged store is never added.
    if (hierarchy.queueIndex == -1 && (bits & ~m_HasChangedSystem) != 0)
    {
        SimpleLock::AutoLock lock(m_QueueLock);
        hierarchy.queueIndex = (int32_t)m_QueuedHierarchies.size();
        m_QueuedHierarchies.push_back(&hierarchy);
    }
}

// Constant-time removal by moving the last store into the gap. It takes no lock, so it must not
// overlap with jobs that queue stores. The entry is compared with the store itself, so a stale
// index leaves the list untouched.
void TransformChangeDispatch::RemoveFromQueue(TransformHierarchy& hierarchy)
{
    const int32_t index = hierarchy.queueIndex;
    if (index < 0 || (size_t)index >= m_QueuedHierarchies.size() || m_QueuedHierarchies[index] != &hierarchy)
        return;
    TransformHierarchy* last = m_QueuedHierarchies.back();
    m_QueuedHierarchies[index] = last;
    last->queueIndex = index;
    m_QueuedHierarchies.pop_back();
    // Must come after the move: when the store is itself the last entry, the move has just written
    // its old index back.
    hierarchy.queueIndex = -1;
}

void TransformChangeDispatch::OnComponentAdded(Transform& transform, Zolva::Component& component)
{
    TransformHierarchy* h = transform.GetHierarchyInternal();
    if (h == nullptr)
        return;
    // A job may still be working on the slot arrays, so its batch has to finish before they are
    // written.
    SyncTransformHierarchyFence(h);
    const uint64_t mask = GetTypeInterest(component.GetRuntimeTypeIndex());
    if (mask == 0)
        return;
    // Adding a component can only add interest, so OR-ing the mask in is enough; removal needs a
    // full recompute.
    h->systemInterested[transform.GetHierarchyIndexInternal()] |= mask;
    h->combinedSystemInterest |= mask;
}

void TransformChangeDispatch::OnComponentRemoved(Transform& transform, Zolva::Component& component)
{
    TransformHierarchy* h = transform.GetHierarchyInternal();
    if (h == nullptr)
        return;
    SyncTransformHierarchyFence(h);
    // The bits cannot simply be cleared, because another component on the object may want the same
    // system. Types without an entry in the table never contributed interest, so they skip the
    // work.
    if (m_TypeInterest.contains((int32_t)component.GetRuntimeTypeIndex()))
        RecomputeInterest(*h, transform.GetHierarchyIndexInternal());
}

// Keeps the bits set by hand and rebuilds those derived from types: with interest 0b1011 and
// type-based systems 0b0011, 0b1000 survives and the rest comes from the components. It does not
// wait for the store's jobs itself.
void TransformChangeDispatch::RecomputeInterest(TransformHierarchy& h, uint32_t slot)
{
    Transform* transform = h.transforms[slot];
    uint64_t interest = h.systemInterested[slot] & ~m_TypeBasedSystems;
    if (transform != nullptr)
    {
        interest |= GetTypeInterest(transform->GetRuntimeTypeIndex());
        if (GameObject* gameObject = transform->GetGameObject())
        {
            const RTTI* transformType = TypeOf<Transform>();
            for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
            {
                const ComponentPair& pair = gameObject->GetComponentPairAtIndex(i);
                // One unsigned comparison tests both ends of the range of transform types. With a
                // first index of 40 and a count of 3, type 41 gives 1 and is skipped, while 39
                // wraps to a huge value and is kept. The transform's own type was already added
                // above.
                if ((uint32_t)pair.typeIndex - transformType->runtimeTypeIndex < transformType->descendantCount)
                    continue;
                interest |= GetTypeInterest((uint32_t)pair.typeIndex);
            }
        }
    }
    h.systemInterested[slot] = interest;
    // Drops pending changes for systems that lost interest. The store's combinedSystemChanged may
    // keep such a bit; a collection then walks the slots, finds nothing and clears it.
    h.systemChanged[slot] &= interest;
    h.combinedSystemInterest |= interest;
}

// Counts all used slots of a store as soon as one wanted bit is pending in it: stores of 5 and 3
// slots with one changed slot each give 8, although 2 will be collected. Callers size their output
// with it and shrink it afterwards.
uint32_t TransformChangeDispatch::CountChangedUpperBound(uint64_t systems)
{
    if ((systems & m_ChangedSystems.load(std::memory_order_relaxed)) == 0 || m_QueuedHierarchies.empty())
        return 0;
    uint32_t count = 0;
    for (TransformHierarchy* h : m_QueuedHierarchies)
    {
        // Tested before the sync, so that no time is spent waiting for stores that hold no
        // interest for these systems.
        if ((h->combinedSystemInterest & systems) == 0)
            continue;
        // Jobs write combinedSystemChanged, so it is read only once they are done.
        SyncTransformHierarchyFence(h);
        if (h->combinedSystemChanged & systems)
            count += h->deepChildCount[0];
    }
    return count;
}

// ---- collection ----

struct TransformChangeDispatch::CollectJobData
{
    uint64_t systems;
    uint64_t hasChangedSystem;
    TransformHierarchy** list;
    BatchCallback* batchCallback;
    void* userData;
    JobRange ranges[16];
    uint32_t kept[16];
    struct PerJob
    {
        CollectJobData* shared;
        uint32_t jobIndex;
    } jobs[16];
};

// Walks the stores of one range, reports slots with wanted bits and compacts the stores that still
// have other changes to the front of the range. The callback runs on several jobs at once and must
// copy the records it needs, because the buffers are reused after it returns.
void TransformChangeDispatch::CollectJob(void* data)
{
    CollectJobData::PerJob& job = *static_cast<CollectJobData::PerJob*>(data);
    CollectJobData& shared = *job.shared;
    const JobRange& range = shared.ranges[job.jobIndex];
    const uint64_t m = shared.systems;

    TransformAccess records[kCollectBatchSize];
    uint64_t masks[kCollectBatchSize];
    uint32_t batched = 0;
    uint32_t kept = 0;

    const size_t start = (size_t)range.startIndex;
    const size_t end = start + (size_t)range.rangeSize;
    for (size_t index = start; index < end; ++index)
    {
        TransformHierarchy& h = *shared.list[index];
        // The bit of hasChangedSystem is left out, so on its own it neither starts a walk nor
        // keeps a store listed.
        uint64_t d = h.combinedSystemChanged & ~shared.hasChangedSystem;
        if (d & m)
        {
            // Slot 0 is the root, so its subtree size is the number of used slots and bounds the
            // walk along the chain.
            const uint32_t used = h.deepChildCount[0];
            int32_t slot = 0;
            for (uint32_t k = 0; k < used && slot != -1; ++k, slot = h.nextIndices[slot])
            {
                const uint64_t bits = h.systemChanged[slot] & m;
                if (bits == 0)
                    continue;
                // Only the collected bits are cleared; changes pending for other systems wait for
                // their own collection.
                h.systemChanged[slot] &= ~m;
                records[batched] = TransformAccess{ &h, (uint32_t)slot };
                masks[batched] = bits;
                if (++batched == kCollectBatchSize)
                {
                    shared.batchCallback(shared.userData, job.jobIndex, records, masks, batched);
                    batched = 0;
                }
            }
        }
        d &= ~m;
        h.combinedSystemChanged = d;
        // kept never exceeds the number of stores already visited, so this overwrites no unread
        // entry. For a range starting at 10 with stores 11 and 13 kept, they move to places 10 and
        // 11.
        if (d != 0)
            shared.list[start + kept++] = &h;
        else
            h.queueIndex = -1;
    }
    // Hands over the last, partly filled batch. Batches run across stores, so this is done once
    // per range and not once per store.
    if (batched != 0)
        shared.batchCallback(shared.userData, job.jobIndex, records, masks, batched);
    shared.kept[job.jobIndex] = kept;
}

// Blocks until the collection is finished, and the collected changes are consumed by it. The jobs
// use the list's array directly, so no store may be queued or removed meanwhile, including from
// the batch callback. The completion callback runs exactly once, even when there is nothing to
// collect.
void TransformChangeDispatch::ForEachChangedTransform(uint64_t systems, BatchCallback* batchCallback, void* userData,
                                                      CompletionCallback* completion)
{
    if ((systems & m_ChangedSystems.load(std::memory_order_relaxed)) == 0 || m_QueuedHierarchies.empty())
    {
        if (completion != nullptr)
            completion(userData);
        return;
    }

    const int itemCount = (int)m_QueuedHierarchies.size();
    CollectJobData* shared = new (kMemTempJobAlloc, 16, __FILE__, __LINE__) CollectJobData();
    const int jobCount = (int)SplitJobRangesWithMinItems(shared->ranges, itemCount, 1);
    shared->systems = systems;
    shared->hasChangedSystem = m_HasChangedSystem;
    shared->list = m_QueuedHierarchies.data();
    shared->batchCallback = batchCallback;
    shared->userData = userData;

    JobFence jobFences[16];
    {
        JobBatchDispatcher dispatcher;
        JobFence storeFences[64];
        for (int j = 0; j < jobCount; ++j)
        {
            shared->jobs[j].shared = shared;
            shared->jobs[j].jobIndex = (uint32_t)j;
            shared->kept[j] = 0;

            // The job depends on the last batches that touched its stores; their fences are
            // cleared, because this call waits for everything before it returns.
            const size_t start = (size_t)shared->ranges[j].startIndex;
            const size_t end = start + (size_t)shared->ranges[j].rangeSize;
            int fenceCount = 0;
            JobFence dependency;
            for (size_t index = start; index < end; ++index)
            {
                TransformHierarchy* h = m_QueuedHierarchies[index];
                if (h->fence.group == nullptr)
                    continue;
                // Neighbouring stores may share a batch, so comparing with the last gathered fence
                // removes runs of duplicates cheaply. Equal fences further apart are simply
                // gathered twice.
                if (fenceCount > 0 && storeFences[fenceCount - 1] == h->fence)
                {
                    h->fence = JobFence();
                    continue;
                }
                // The array is full at 64 fences. The 65th distinct one first turns those 64 into
                // a single fence at place 0 and then goes to place 1, so any number of stores
                // fits.
                if (fenceCount == (int)(sizeof(storeFences) / sizeof(storeFences[0])))
                {
                    // Fold what was gathered so far into one fence and go on.
                    JobFence folded;
                    CombineFences(folded, dispatcher, storeFences, fenceCount);
                    storeFences[0] = folded;
                    fenceCount = 1;
                }
                storeFences[fenceCount++] = h->fence;
                h->fence = JobFence();
            }
            CombineFences(dependency, dispatcher, storeFences, fenceCount);
            dispatcher.ScheduleJob(jobFences[j], &CollectJob, &shared->jobs[j], dependency);
        }
        dispatcher.KickJobs();
    }
    // Everything below reads or changes what the jobs wrote: the kept counters, the list and the
    // stores' queue indices.
    SyncFences(jobFences, jobCount);

    m_ChangedSystems.fetch_and(~systems, std::memory_order_relaxed);
    // Kept stores were moved to the front of their job's range; close the gaps.
    size_t write = 0;
    for (int j = 0; j < jobCount; ++j)
    {
        const size_t start = (size_t)shared->ranges[j].startIndex;
        // The write position never passes the read position, so copying forward in place works.
        // With ranges starting at 0 and 4 that keep 1 and 2 stores, entries 0, 4 and 5 end up at
        // 0, 1 and 2.
        for (uint32_t k = 0; k < shared->kept[j]; ++k)
            m_QueuedHierarchies[write++] = m_QueuedHierarchies[start + k];
    }
    m_QueuedHierarchies.resize_uninitialized(write);
    // Kept stores may have moved, and RemoveFromQueue relies on the index matching the place.
    // Dropped stores were already set to -1 by their job.
    for (size_t i = 0; i < write; ++i)
        m_QueuedHierarchies[i]->queueIndex = (int32_t)i;

    if (completion != nullptr)
        completion(userData);
    ZOLVA_DELETE(shared, kMemTempJobAlloc);
}

namespace
{
    struct GatherData
    {
        TransformAccess* access;
        uint64_t* masks;
        uint32_t capacity;
        std::atomic<uint32_t> count;
    };

    // Called from several jobs at once: the atomic add reserves a separate stretch of the output
    // for each batch, so the copies need no lock. The order of batches in the output is not fixed.
    void GatherBatch(void* userData, uint32_t, const TransformAccess* records, const uint64_t* masks, uint32_t count)
    {
        GatherData& gather = *static_cast<GatherData*>(userData);
        // Adds the full batch size even if not all of it fits, so the counter can pass the
        // capacity and readers must clamp it. With capacity 10, start 8 and count 5, two records
        // are copied and the counter reads 13.
        const uint32_t start = gather.count.fetch_add(count, std::memory_order_relaxed);
        // The bound counts every used slot of every store that can hold a change; stay inside it.
        const uint32_t fit = start >= gather.capacity ? 0 : (count < gather.capacity - start ? count : gather.capacity - start);
        if (fit == 0)
            return;
        std::memcpy(gather.access + start, records, fit * sizeof(TransformAccess));
        if (gather.masks != nullptr)
            std::memcpy(gather.masks + start, masks, fit * sizeof(uint64_t));
    }

    // Counts batches, not transforms. Empty batches are never sent, so a count above zero means at
    // least one changed slot.
    void CountBatch(void* userData, uint32_t, const TransformAccess*, const uint64_t*, uint32_t)
    {
        static_cast<std::atomic<uint32_t>*>(userData)->fetch_add(1, std::memory_order_relaxed);
    }
}

// Returns the changed slots and consumes their changes for this system; a second call yields only
// what changed in between.
uint32_t TransformChangeDispatch::GetChangedTransforms(SystemIndex system, dynamic_array<TransformAccess>& out)
{
    const uint64_t systems = SystemBit(system);
    const uint32_t bound = CountChangedUpperBound(systems);
    // Sized before the jobs start, because they write through a raw pointer that a later growth
    // would invalidate.
    out.resize_uninitialized(bound);
    if (bound == 0)
        return 0;
    GatherData gather;
    gather.access = out.data();
    gather.masks = nullptr;
    gather.capacity = bound;
    gather.count.store(0);
    ForEachChangedTransform(systems, &GatherBatch, &gather, nullptr);
    const uint32_t count = gather.count.load() < bound ? gather.count.load() : bound;
    out.resize_uninitialized(count);
    return count;
}

// As GetChangedTransforms, but for several systems at once: outMasks[i] tells which of the
// requested systems have a change at outAccess[i].
uint32_t TransformChangeDispatch::GetChangedTransformsAndMasks(uint64_t systems, dynamic_array<TransformAccess>& outAccess,
                                                               dynamic_array<uint64_t>& outMasks)
{
    const uint32_t bound = CountChangedUpperBound(systems);
    outAccess.resize_uninitialized(bound);
    outMasks.resize_uninitialized(bound);
    if (bound == 0)
        return 0;
    GatherData gather;
    gather.access = outAccess.data();
    gather.masks = outMasks.data();
    gather.capacity = bound;
    gather.count.store(0);
    ForEachChangedTransform(systems, &GatherBatch, &gather, nullptr);
    const uint32_t count = gather.count.load() < bound ? gather.count.load() : bound;
    outAccess.resize_uninitialized(count);
    outMasks.resize_uninitialized(count);
    return count;
}

// Runs a full collection and therefore clears the pending changes of these systems. A caller that
// also needs the transforms must gather them instead of asking here first.
bool TransformChangeDispatch::AnyTransformChanged(uint64_t systems)
{
    std::atomic<uint32_t> batches(0);
    ForEachChangedTransform(systems, &CountBatch, &batches, nullptr);
    return batches.load() != 0;
}

// ---- helpers ----

void QueueTransformChanges(Transform& transform)
{
    TransformHierarchy* h = transform.GetHierarchyInternal();
    if (h != nullptr)
        GetTransformChangeDispatch().QueueHierarchy(*h);
}

// Marks only systems that the slot is interested in: interest 0b0110 and systems 0b0011 set
// 0b0010. The store is not queued here; that takes a QueueHierarchy call afterwards, which reads
// the combined bits.
void MarkTransformSlotChanged(TransformHierarchy& h, uint32_t slot, uint64_t systems)
{
    const uint64_t bits = h.systemInterested[slot] & systems;
    h.systemChanged[slot] |= bits;
    h.combinedSystemChanged |= bits;
}

// Relies on the chain listing a slot's descendants directly behind it. The count includes the slot
// itself, so k starts at 1: a count of 4 visits three slots and leaves the starting slot unmarked.
void MarkTransformDescendantsChanged(TransformHierarchy& h, uint32_t slot, uint64_t systems)
{
    const uint32_t count = h.deepChildCount[slot];
    int32_t i = h.nextIndices[slot];
    uint64_t combined = 0;
    for (uint32_t k = 1; k < count && i != -1; ++k, i = h.nextIndices[i])
    {
        const uint64_t bits = h.systemInterested[i] & systems;
        h.systemChanged[i] |= bits;
        combined |= bits;
    }
    h.combinedSystemChanged |= combined;
}

uint64_t StoreSystemsForKinds(const TransformHierarchy& h, uint32_t kinds)
{
    uint64_t systems = 0;
    if (kinds & kTransformChangeLocalMask)
        systems |= h.localChangeSystems;
    if (kinds & kTransformChangeTranslationMask)
        systems |= h.translationSystems;
    if (kinds & kTransformChangeRotationMask)
        systems |= h.rotationSystems;
    if (kinds & kTransformChangeScaleMask)
        systems |= h.scaleSystems;
    return systems;
}

// Returned by reference, so that the index can be set through it as well as read; it is
// kInvalidSystem until then.
TransformHierarchyChangeDispatch::SystemIndex& RectTransformParentHierarchySystem()
{
    static TransformHierarchyChangeDispatch::SystemIndex s_System = TransformHierarchyChangeDispatch::kInvalidSystem;
    return s_System;
}

// The range test gives an empty mask for an index outside the valid ones and keeps the shift in
// bounds; index 3 gives 8.
uint32_t GetCloneKeepHierarchySystems()
{
    const TransformHierarchyChangeDispatch::SystemIndex system = RectTransformParentHierarchySystem();
    return system < TransformHierarchyChangeDispatch::kMaxSystems ? 1u << system : 0u;
}

// Brings both dispatches in line with the transform's present type and components. The hierarchy
// dispatch is written only when its flag differs, and it is skipped while its system is
// unregistered or the dispatch does not exist.
void UpdateTransformInterests(Transform& transform)
{
    TransformHierarchy* h = transform.GetHierarchyInternal();
    if (h == nullptr)
        return;
    const TransformAccess access = transform.GetTransformAccessUnsynced();
    const TransformHierarchyChangeDispatch::SystemIndex rectSystem = RectTransformParentHierarchySystem();
    if (rectSystem != TransformHierarchyChangeDispatch::kInvalidSystem)
    {
        if (TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
        {
            const bool isRect = transform.Is<UI::RectTransform>();
            if (hierarchyDispatch->IsSystemInterested(access, rectSystem) != isRect)
                hierarchyDispatch->SetSystemInterested(access, rectSystem, isRect);
        }
    }
    GetTransformChangeDispatch().RecomputeInterest(*h, access.index);
}
