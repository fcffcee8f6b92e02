/*
 * Creates, fills, grows and frees the packed per-tree store, and does the slot bookkeeping behind
 * it. A store is one block whose arrays are indexed by slot, with the used and free chains
 * threaded through the same link arrays. Building walks the component links in pre-order and fills
 * slots 0 to n-1; growing copies the tree into a bigger store, points the owners at it and only
 * then destroys the old block. Both end by queueing the new store and telling the hierarchy
 * systems that it changed. The chain and copy helpers do not wait for the job fence, so callers
 * must have done that first.
 */
#include "Runtime/Transform/TransformHierarchy.h"

#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/BatchAllocator.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchyRepair.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace
{
    // Per thread, so the count costs no shared write on the hot path.
    thread_local uint64_t t_HierarchySyncCount = 0;
}

uint64_t GetTransformHierarchySyncCount() { return t_HierarchySyncCount; }

void SyncTransformHierarchyFence(TransformHierarchy* hierarchy)
{
    // Counts requests, not real waits: a null store or an unset fence still adds one.
    ++t_HierarchySyncCount;
    if (hierarchy != nullptr && hierarchy->fence.group != nullptr)
        SyncFence(hierarchy->fence);
}

// ---- creation ----

TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, MemLabelId label)
{
    // Slot 0 must exist even for an empty request, because the used-slot count is read from
    // deepChildCount[0].
    if (capacity == 0)
        capacity = 1;

    // Stays null until Commit makes the single allocation and fills in this pointer and the array
    // pointers registered by offset below.
    TransformHierarchy* hierarchy = nullptr;
    BatchAllocator batch;
    // The slot array comes first behind the store (see TransformAccess.h).
    const int header = batch.AllocateField(hierarchy, 1, kTransformHierarchyAlignment);
    batch.AllocateChildField<TransformTRS>(offsetof(TransformHierarchy, localTRS), header, capacity, alignof(TransformTRS));
    batch.AllocateChildField<int32_t>(offsetof(TransformHierarchy, parentIndices), header, capacity, kTransformParentIndicesAlignment);
    batch.AllocateChildField<uint32_t>(offsetof(TransformHierarchy, deepChildCount), header, capacity);
    batch.AllocateChildField<Transform*>(offsetof(TransformHierarchy, transforms), header, capacity);
    batch.AllocateChildField<uint64_t>(offsetof(TransformHierarchy, systemChanged), header, capacity);
    batch.AllocateChildField<uint64_t>(offsetof(TransformHierarchy, systemInterested), header, capacity);
    batch.AllocateChildField<uint32_t>(offsetof(TransformHierarchy, hierarchySystemInterested), header, capacity);
    batch.AllocateChildField<uint32_t>(offsetof(TransformHierarchy, transformType), header, capacity);
    batch.AllocateChildField<int32_t>(offsetof(TransformHierarchy, nextIndices), header, capacity);
    batch.AllocateChildField<int32_t>(offsetof(TransformHierarchy, prevIndices), header, capacity);
    if (batch.Commit(label) == nullptr)
        return nullptr;

    // The slot array is also expected at a fixed offset from the store, so it has to stay the
    // first child field registered above.
    AssertMsg((uint8_t*)hierarchy->localTRS == (uint8_t*)hierarchy + kTransformHierarchySlotsOffset, "The slot array must follow the store directly");
    hierarchy->fence = JobFence();
    hierarchy->capacity = capacity;
    hierarchy->firstFreeIndex = 0;
    // -1 means the store is not in the dispatch's queue; DestroyTransformHierarchy relies on it to
    // decide whether there is an entry to remove.
    hierarchy->queueIndex = -1;
    hierarchy->combinedSystemChanged = 0;
    hierarchy->combinedSystemInterest = 0;
    hierarchy->localChangeSystems = 0;
    hierarchy->translationSystems = 0;
    hierarchy->rotationSystems = 0;
    hierarchy->scaleSystems = 0;
    hierarchy->label = label;
    for (uint32_t i = 0; i < capacity; ++i)
    {
        // With capacity 4 the next links are 1, 2, 3, -1 and the prev links -1, 0, 1, 2, so the
        // free chain starts at slot 0 in ascending order. TakeFirstSlots depends on exactly this
        // order.
        hierarchy->nextIndices[i] = i + 1 < capacity ? (int32_t)(i + 1) : -1;
        hierarchy->prevIndices[i] = (int32_t)i - 1;
        hierarchy->parentIndices[i] = -1;
        hierarchy->deepChildCount[i] = 0;
        hierarchy->transforms[i] = nullptr;
        hierarchy->systemChanged[i] = 0;
        hierarchy->systemInterested[i] = 0;
        hierarchy->hierarchySystemInterested[i] = 0;
        hierarchy->transformType[i] = kNoScaleTransform;
    }
    // Zero is not an identity transform: rotation and scale are all zeros too, so a slot needs
    // real values written before it is used.
    std::memset((void*)hierarchy->localTRS, 0, sizeof(TransformTRS) * capacity);
    // Without a dispatch the four interest-mask copies keep the zeros set above.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->RefreshStoreMasks(*hierarchy);
    return hierarchy;
}

void DestroyTransformHierarchy(TransformHierarchy* hierarchy)
{
    if (hierarchy == nullptr)
        return;
    // Jobs may still be working on the arrays, so the wait must come before the block is freed.
    SyncTransformHierarchyFence(hierarchy);
    if (hierarchy->queueIndex != -1)
    {
        // The queue holds plain pointers; an entry left behind would point into freed memory.
        if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
            dispatch->RemoveFromQueue(*hierarchy);
    }
    // The arrays share the store's allocation, so this one call releases them as well.
    FreeWithLabel(hierarchy, hierarchy->label);
}

// ---- slot values ----

uint32_t ComputeTransformType(const Vector3f& s)
{
    const float kEpsilon = 1e-4f;
    // True for an odd number of negative axes: (-1,1,1) and (-1,-1,-1) are mirrored, (-1,-1,1) is
    // not. signbit also counts -0.0 as negative.
    const bool mirrored = (std::signbit(s.x) != std::signbit(s.y)) != std::signbit(s.z);
    // The comparison keeps the signs, so (-1,-1,1) counts as non-uniform although its magnitudes
    // are equal.
    const bool nonUniform = std::fabs(s.x - s.y) > kEpsilon || std::fabs(s.y - s.z) > kEpsilon || std::fabs(s.z - s.x) > kEpsilon;
    // Tested first, so a mirrored scale is marked non-uniform even when its axes are equal, as in
    // (-2,-2,-2).
    if (mirrored)
        return kNonUniformScaleTransform | kOddNegativeScaleTransform;
    if (nonUniform)
        return kNonUniformScaleTransform;
    // Reached only when the axes agree within the tolerance. (2,2,2) is uniform;
    // (1.00005,1.00005,1.00005) is close enough to 1 to count as no scale.
    if (std::fabs(s.x - 1.0f) > kEpsilon && std::fabs(s.y - 1.0f) > kEpsilon && std::fabs(s.z - 1.0f) > kEpsilon)
        return kUniformScaleTransform;
    return kNoScaleTransform;
}

void UpdateTransformType(TransformHierarchy& hierarchy, uint32_t slot)
{
    hierarchy.transformType[slot] = ComputeTransformType(hierarchy.localTRS[slot].scale.xyz());
}

void SetLocalTRS(TransformHierarchy& hierarchy, uint32_t slot, const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
{
    TransformTRS& trs = hierarchy.localTRS[slot];
    trs.position = TransformVector4::FromVector3(position);
    trs.rotation = TransformVector4::FromQuaternion(rotation);
    trs.scale = TransformVector4::FromVector3(scale);
    // The type is derived from the scale, so it must be refreshed after the scale is stored.
    UpdateTransformType(hierarchy, slot);
}

uint32_t GetWorldTransformType(const TransformHierarchy& hierarchy, uint32_t slot)
{
    uint32_t type = hierarchy.transformType[slot];
    for (int32_t parent = hierarchy.parentIndices[slot]; parent >= 0; parent = hierarchy.parentIndices[parent])
    {
        const uint32_t b = hierarchy.transformType[parent];
        // Scale bits accumulate by OR while the mirror bit toggles by XOR. A mirrored slot under a
        // mirrored parent ends up non-uniform with the mirror bit cleared.
        type = ((type | b) & (kUniformScaleTransform | kNonUniformScaleTransform)) | ((type ^ b) & kOddNegativeScaleTransform);
    }
    // A uniform child under a non-uniform parent has collected both scale bits; non-uniform wins,
    // so the result never carries both.
    if (type & kNonUniformScaleTransform)
        type &= ~(uint32_t)kUniformScaleTransform;
    return type;
}

// ---- chains ----

void UnlinkRange(TransformHierarchy& h, int32_t first, int32_t last)
{
    // Both neighbours are read before the ends are cut. Unlinking 1..2 from 0-1-2-3 joins 0 to 3
    // and leaves 1-2 linked to each other. Parent slots, subtree sizes and firstFreeIndex are not
    // touched.
    const int32_t p = h.prevIndices[first];
    const int32_t n = h.nextIndices[last];
    if (p != -1)
        h.nextIndices[p] = n;
    if (n != -1)
        h.prevIndices[n] = p;
    h.prevIndices[first] = -1;
    h.nextIndices[last] = -1;
}

void LinkRangeAfter(TransformHierarchy& h, int32_t after, int32_t first, int32_t last)
{
    // The old successor has to be read before the next line overwrites it. The range must already
    // be detached, and to keep pre-order, after must be the slot that directly precedes the
    // range's new place.
    const int32_t n = h.nextIndices[after];
    h.nextIndices[after] = first;
    h.prevIndices[first] = after;
    h.nextIndices[last] = n;
    if (n != -1)
        h.prevIndices[n] = last;
}

void FreeRange(TransformHierarchy& h, int32_t first, int32_t last)
{
    // Expects a range already unlinked from the used chain; otherwise the neighbours would still
    // point into it.
    const int32_t oldFirst = h.firstFreeIndex;
    h.nextIndices[last] = oldFirst;
    if (oldFirst != -1)
        h.prevIndices[oldFirst] = last;
    h.prevIndices[first] = -1;
    h.firstFreeIndex = first;
    // Freed slots no longer own a transform.
    for (int32_t i = first;; i = h.nextIndices[i])
    {
        // The loop stops at last by comparison, because last now links on into the older free
        // slots. Interest masks stay as they were; CopySubtreeToHierarchy overwrites them when it
        // reuses a slot.
        h.transforms[i] = nullptr;
        h.systemChanged[i] = 0;
        if (i == last)
            break;
    }
}

void TakeFirstSlots(TransformHierarchy& h, uint32_t n)
{
    if (n == 0)
        return;
    // Uses n-1 directly as a slot number, which holds only while the free chain is still 0, 1, 2
    // and so on. With capacity 8 and n 3, slot 3 becomes the free head and slot 2 ends the used
    // chain; with n equal to the capacity the free chain becomes empty (-1).
    const int32_t successor = h.nextIndices[n - 1];
    h.firstFreeIndex = successor;
    if (successor != -1)
        h.prevIndices[successor] = -1;
    h.nextIndices[n - 1] = -1;
}

void AddToDeepChildCounts(TransformHierarchy& h, int32_t slot, int32_t delta)
{
    // Starts with slot itself and climbs through parentIndices, so the parent links must be right
    // before the call. A negative delta removes a subtree's size.
    for (; slot != -1; slot = h.parentIndices[slot])
        h.deepChildCount[slot] = (uint32_t)((int32_t)h.deepChildCount[slot] + delta);
}

TransformSlotRange CopySubtreeToHierarchy(const TransformHierarchy& source, uint32_t slot, TransformHierarchy& destination,
                                          uint64_t keepSystems, uint64_t extraChanged, uint32_t keepHierarchySystems, bool cloning)
{
    // In pre-order the subtree is the next count slots of the source chain, so following
    // nextIndices needs no recursion.
    const uint32_t count = source.deepChildCount[slot];
    int32_t s = (int32_t)slot;
    int32_t d = destination.firstFreeIndex;
    TransformSlotRange range = { d, d };
    for (uint32_t i = 0; i < count; ++i)
    {
        if (d == -1)
        {
            // Callers ensure the capacity first; running out means the store is inconsistent.
            ErrorString("TransformHierarchy: not enough free slots to copy a subtree");
            break;
        }
        destination.localTRS[d] = source.localTRS[s];
        destination.transformType[d] = source.transformType[s];
        destination.deepChildCount[d] = source.deepChildCount[s];
        // The copied owner is still the source's transform; when cloning, new owners must be put
        // in before RebuildTransformLinks runs.
        destination.transforms[d] = source.transforms[s];

        uint64_t interest = source.systemInterested[s];
        uint32_t hierarchyInterest = source.hierarchySystemInterested[s];
        if (cloning)
        {
            // Only a clone filters the interest; a plain move keeps every bit and ignores both
            // keep masks.
            interest &= keepSystems;
            hierarchyInterest &= keepHierarchySystems;
        }
        // A system can be marked changed only where it is interested, extraChanged included. With
        // interest 0b011, extraChanged 0b100 and source bits 0b010 the result is 0b010.
        const uint64_t changed = interest & (extraChanged | source.systemChanged[s]);
        destination.systemInterested[d] = interest;
        destination.systemChanged[d] = changed;
        destination.hierarchySystemInterested[d] = hierarchyInterest;
        destination.combinedSystemChanged |= changed;
        destination.combinedSystemInterest |= interest;

        range.last = d;
        s = source.nextIndices[s];
        d = destination.nextIndices[d];
    }
    // The copied slots keep their free-chain links, which now form the pre-order chain.
    destination.firstFreeIndex = d;
    // The slot after the copied ones becomes the free head, so its back link into the copy is cut,
    // and below the copy's end is cut from the free chain.
    if (d != -1)
        destination.prevIndices[d] = -1;
    if (range.last != -1)
        destination.nextIndices[range.last] = -1;
    return range;
}

TransformSlotRange CopySubtreeToNewHierarchy(const TransformHierarchy& source, uint32_t slot, TransformHierarchy& destination,
                                             uint64_t keepSystems, uint64_t extraChanged, uint32_t keepHierarchySystems, bool cloning)
{
    // A fresh store's free chain is 0, 1, 2, ...: the copy lands in slots 0..n-1 and the head of
    // the free chain moves past them, as TakeFirstSlots would leave it.
    return CopySubtreeToHierarchy(source, slot, destination, keepSystems, extraChanged, keepHierarchySystems, cloning);
}

void FixupTransformIndices(TransformHierarchy& h, int32_t first)
{
    const uint32_t count = h.deepChildCount[first];
    int32_t i = first;
    for (uint32_t k = 0; k < count && i != -1; ++k, i = h.nextIndices[i])
    {
        Transform* owner = h.transforms[i];
        owner->SetHierarchyInternal(&h, (uint32_t)i);
        Transform* father = owner->GetParent();
        // Pre-order visits a father before its children, so his index already refers to this
        // store. When first is not slot 0, its father must already be in this store.
        h.parentIndices[i] = (i == 0 || father == nullptr) ? -1 : (int32_t)father->GetHierarchyIndexInternal();
    }
}

void RebuildTransformLinks(TransformHierarchy& h, Transform* const* oldOwnersByNewSlot, const int32_t* newSlotByOldSlot, int32_t first)
{
    // Runs to the end of the chain rather than by count, so the range must not yet be linked in
    // front of other used slots. parentIndices must already hold the new slots.
    for (int32_t i = first; i != -1; i = h.nextIndices[i])
    {
        Transform* owner = h.transforms[i];
        owner->SetHierarchyInternal(&h, (uint32_t)i);
        const int32_t parent = h.parentIndices[i];
        owner->SetFatherInternal(parent == -1 ? nullptr : h.transforms[parent]);

        const Transform* old = oldOwnersByNewSlot[i];
        const Transform::TransformComList& oldChildren = old->GetChildrenInternal();
        Transform::TransformComList& children = owner->GetChildrenInternal();
        children.resize_uninitialized(oldChildren.size());
        // Maps each old child through its old slot to its new slot and then to the new owner,
        // which preserves sibling order.
        for (size_t c = 0; c < oldChildren.size(); ++c)
            children[c] = h.transforms[newSlotByOldSlot[oldChildren[c]->GetHierarchyIndexInternal()]];
    }
}

// ---- growth and building ----

static Transform& TopmostAncestor(Transform& t)
{
    Transform* root = &t;
    while (root->GetParent() != nullptr)
        root = root->GetParent();
    return *root;
}

void EnsureHierarchyCapacity(Transform& t, uint32_t n)
{
    TransformHierarchy* h = t.GetHierarchyInternal();
    if (h == nullptr)
        return;
    // deepChildCount[0] is the number of used slots. With 10 used, capacity 12 and n 4, 14 are
    // needed and the store grows to 28.
    const uint32_t needed = n + h->deepChildCount[0];
    if (h->capacity < needed)
        GrowTransformHierarchy(t, 2 * needed);
}

void GrowTransformHierarchy(Transform& t, uint32_t newCapacity)
{
    TransformHierarchy* old = t.GetHierarchyInternal();
    if (old == nullptr)
        return;
    SyncTransformHierarchyFence(old);
    if (old->capacity == newCapacity)
        return;

    // The topmost ancestor supplies the memory label for the new store.
    Transform& root = TopmostAncestor(t);
    TransformHierarchy* grown = CreateTransformHierarchy(newCapacity, root.GetMemoryLabel());
    // On failure the old store stays in place and the owners still point to it.
    if (grown == nullptr)
        return;
    // Slot 0's subtree is the whole tree, so the copy also packs it into ascending slots.
    // newCapacity must be at least the used count, or the copy stops short with an error.
    CopySubtreeToNewHierarchy(*old, 0, *grown, 0, 0, 0, false);
    FixupTransformIndices(*grown, 0);

    // Safe to free only now that the owners point to the new store.
    DestroyTransformHierarchy(old);
    // The pending change bits were copied along, but the old store's queue entry went with it, so
    // the new store has to be queued itself.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->QueueHierarchy(*grown);
    if (TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
        hierarchyDispatch->NotifySubtree(grown, 0, kHierarchyChangeStoreChanged);
}

void EnsureTransformHierarchy(Transform& t)
{
    if (t.GetHierarchyInternal() == nullptr)
        BuildHierarchyForTree(t);
}

void BuildHierarchyForTree(Transform& t)
{
    // Loaded links are not trusted: a parent cycle, a child listed twice or a child listed under
    // a parent it does not name would make the walks below loop or visit a transform twice.
    Transform& root = RepairParentChainForBuild(t);
    TransformHierarchy* old = root.GetHierarchyInternal();

    dynamic_array<Transform*> order(kMemTempAlloc);
    CollectRepairedTreeInPreOrder(root, order);
    const uint32_t n = (uint32_t)order.size();

    TransformHierarchy* h = CreateTransformHierarchy(n, root.GetMemoryLabel());
    // Nothing has been changed on the owners yet, so they keep whatever store they had.
    if (h == nullptr)
        return;
    TakeFirstSlots(*h, n);

    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    const uint64_t hasChanged = dispatch != nullptr ? dispatch->GetHasChangedSystemMask() : 0;

    for (uint32_t slot = 0; slot < n; ++slot)
    {
        Transform* transform = order[slot];
        // The previous store and slot must be read before SetHierarchyInternal replaces them a few
        // lines below.
        TransformHierarchy* previous = transform->GetHierarchyInternal();
        const uint32_t previousIndex = transform->GetHierarchyIndexInternal();

        transform->SetHierarchyInternal(h, slot);
        h->transforms[slot] = transform;
        Transform* father = slot == 0 ? nullptr : transform->GetParent();
        h->parentIndices[slot] = father != nullptr ? (int32_t)father->GetHierarchyIndexInternal() : -1;
        // Each slot starts by counting itself; the backward pass below adds it to its parent. For
        // a root with children A and C, and B under A, the sizes end as 4, 2, 1, 1.
        h->deepChildCount[slot] = 1;

        if (previous != nullptr)
        {
            h->localTRS[slot] = previous->localTRS[previousIndex];
            h->transformType[slot] = previous->transformType[previousIndex];
            h->systemChanged[slot] = previous->systemChanged[previousIndex];
            h->systemInterested[slot] = previous->systemInterested[previousIndex];
            h->hierarchySystemInterested[slot] = previous->hierarchySystemInterested[previousIndex];
        }
        else
        {
            // A transform without a store supplies its own values, and starts changed for, and
            // interested in, the has-changed system.
            transform->PushMirrorsToHierarchy();
            h->systemChanged[slot] = hasChanged;
            h->systemInterested[slot] = hasChanged;
            h->hierarchySystemInterested[slot] = 0;
            // Comes after the interest masks are set, since those assignments would wipe out
            // anything it adds.
            UpdateTransformInterests(*transform);
        }
        // Folded in after both branches so that bits added by UpdateTransformInterests are
        // included; queueing below needs these masks complete.
        h->combinedSystemChanged |= h->systemChanged[slot];
        h->combinedSystemInterest |= h->systemInterested[slot];
    }
    // Subtree sizes: pre-order puts every parent before its children.
    for (uint32_t slot = n; slot-- > 1;)
        h->deepChildCount[h->parentIndices[slot]] += h->deepChildCount[slot];

    if (dispatch != nullptr)
        dispatch->QueueHierarchy(*h);

    if (old != nullptr)
    {
        // Transforms of the old store that did not come along keep their values and get a store
        // of their own when they are next used.
        SyncTransformHierarchyFence(old);
        const uint32_t used = old->deepChildCount[0];
        int32_t i = 0;
        for (uint32_t k = 0; k < used && i != -1; ++k, i = old->nextIndices[i])
        {
            Transform* owner = old->transforms[i];
            // Transforms that moved already point to the new store, so a match with old picks out
            // those left behind.
            if (owner != nullptr && owner->GetHierarchyInternal() == old)
            {
                // Values must be pulled while the owner still refers to the old store and slot.
                owner->PullMirrorsFromHierarchy();
                owner->SetHierarchyInternal(nullptr, 0);
            }
        }
        DestroyTransformHierarchy(old);
    }

    // Sent last, when every slot, size and owner link is final and the old store is gone.
    if (TransformHierarchyChangeDispatch* hierarchyDispatch = GetTransformHierarchyChangeDispatchPtr())
        hierarchyDispatch->NotifySubtree(h, 0, kHierarchyChangeStoreChanged);
}

void DestroyHierarchyOfRoot(Transform& t)
{
    TransformHierarchy* h = t.GetHierarchyInternal();
    if (h == nullptr)
        return;
    SyncTransformHierarchyFence(h);
    const uint32_t used = h->deepChildCount[0];
    int32_t i = 0;
    for (uint32_t k = 0; k < used && i != -1; ++k)
    {
        Transform* owner = h->transforms[i];
        // Advances before the null check, because continue would otherwise revisit the same slot.
        i = h->nextIndices[i];
        if (owner == nullptr)
            continue;
        owner->PullMirrorsFromHierarchy();
        owner->SetHierarchyInternal(nullptr, 0);
    }
    DestroyTransformHierarchy(h);
}
