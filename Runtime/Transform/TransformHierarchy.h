#pragma once

// TransformHierarchy: the packed store of one transform tree (a root and all its descendants).
// The live local position, rotation and scale of every transform of the tree, its parent slot,
// subtree size, owner and change bits live here in one allocation, structure of arrays, so that
// jobs can scan and update whole trees without touching the components.
//
// The used slots form one chain (nextIndices/prevIndices) from slot 0 in depth-first pre-order:
// the subtree of slot i is exactly the deepChildCount[i] slots of the chain that begin at i. The
// free slots form a second chain from firstFreeIndex through the same arrays.
//
// Every main-thread access waits for the store's job fence first (SyncTransformHierarchyFence).

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Transform/TransformAccess.h"

#include <cstdint>

class Transform;

// A run of slots as linked in a chain.
struct TransformSlotRange
{
    int32_t first;
    int32_t last;
};

// Waits for the store's fence when it is set (null store: nothing).
void SyncTransformHierarchyFence(TransformHierarchy* hierarchy);
// How many times this thread asked a store to wait for its fence: writers that promise one wait
// per call are checked by it.
uint64_t GetTransformHierarchySyncCount();

// ---- creation and growth ----

// A new store: fence cleared, every slot free in the chain 0, 1, ..., capacity-1, queueIndex -1,
// combined masks 0, the interest-mask copies taken from the change dispatch. One allocation.
TransformHierarchy* CreateTransformHierarchy(uint32_t capacity, MemLabelId label);
// Waits for the fence, leaves the dispatch's list of pending stores, frees the block. Null: nothing.
void DestroyTransformHierarchy(TransformHierarchy* hierarchy);

// Makes t's store able to take n more slots (grows to twice the need).
void EnsureHierarchyCapacity(Transform& t, uint32_t n);
// Moves the tree of t into a new store of newCapacity; nothing when the capacity is already that.
void GrowTransformHierarchy(Transform& t, uint32_t newCapacity);
// Builds the tree's store when t has none.
void EnsureTransformHierarchy(Transform& t);
// Builds a fresh store for the whole tree of t from the component links (after loading). Refuses
// a parent cycle, children listed twice or under a parent they do not name, with an error each.
void BuildHierarchyForTree(Transform& t);
// Pulls every slot's values back into its owner, clears the owners' store and destroys it.
void DestroyHierarchyOfRoot(Transform& t);

// ---- slot values ----

// Writes the three vectors (fourth floats 0 for position and scale) and the slot's type; marks nothing.
void SetLocalTRS(TransformHierarchy& hierarchy, uint32_t slot, const Vector3f& position, const Quaternionf& rotation,
                 const Vector3f& scale);
// The classification of a local scale (0, 1, 2 or 6).
uint32_t ComputeTransformType(const Vector3f& scale);
void UpdateTransformType(TransformHierarchy& hierarchy, uint32_t slot);
// The combined type of the slot and all its ancestors: two mirrorings cancel.
uint32_t GetWorldTransformType(const TransformHierarchy& hierarchy, uint32_t slot);

// ---- slot chains ----

void UnlinkRange(TransformHierarchy& hierarchy, int32_t first, int32_t last);
void LinkRangeAfter(TransformHierarchy& hierarchy, int32_t after, int32_t first, int32_t last);
// Pushes the range in front of the free chain.
void FreeRange(TransformHierarchy& hierarchy, int32_t first, int32_t last);
// On a fresh store: slots 0..n-1 become used.
void TakeFirstSlots(TransformHierarchy& hierarchy, uint32_t n);
// Adds delta to the subtree size of slot and every ancestor; nothing for slot -1.
void AddToDeepChildCounts(TransformHierarchy& hierarchy, int32_t slot, int32_t delta);
// Copies the subtree of slot into slots taken from the head of the destination's free chain, in
// chain order. Parent indices are not copied: link the range, adjust the counts and run
// FixupTransformIndices.
TransformSlotRange CopySubtreeToHierarchy(const TransformHierarchy& source, uint32_t slot, TransformHierarchy& destination,
                                          uint64_t keepSystems, uint64_t extraChanged, uint32_t keepHierarchySystems,
                                          bool cloning);
// The same into slots 0, 1, ... of a fresh store.
TransformSlotRange CopySubtreeToNewHierarchy(const TransformHierarchy& source, uint32_t slot, TransformHierarchy& destination,
                                             uint64_t keepSystems, uint64_t extraChanged, uint32_t keepHierarchySystems,
                                             bool cloning);
// For the deepChildCount[first] slots of the chain from first: each owner's store and slot, and
// the parent slot from the owner's father (-1 for slot 0).
void FixupTransformIndices(TransformHierarchy& hierarchy, int32_t first);
// For cloning: walks the chain from first to its end and rebuilds each owner's store, slot,
// father (owner of the parent slot) and children (owners of the new slots of the old owner's
// children, in the old order).
void RebuildTransformLinks(TransformHierarchy& hierarchy, Transform* const* oldOwnersByNewSlot, const int32_t* newSlotByOldSlot,
                           int32_t first);

// Number of used slots.
inline uint32_t GetUsedSlotCount(const TransformHierarchy& hierarchy) { return hierarchy.deepChildCount[0]; }
