#pragma once

// How other systems (renderers, animation, culling, jobs) address a transform's data without
// touching the component: its tree's store and its slot there.

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryManager.h"

#include <cstddef>
#include <cstdint>

class Transform;
struct TransformHierarchy;

// The store's layout is here, beside the address of a slot, so that the few queries on the
// hottest paths can be inline in Transform.h; its operations are in TransformHierarchy.h.

struct TransformAccess
{
    TransformHierarchy* hierarchy;
    uint32_t index;

    bool operator==(const TransformAccess& other) const { return hierarchy == other.hierarchy && index == other.index; }
    bool operator!=(const TransformAccess& other) const { return !(*this == other); }

    static TransformAccess Null() { return TransformAccess{ nullptr, 0 }; }
};

// Four floats, 16-byte aligned, so the math can work on four at a time.
struct alignas(16) TransformVector4
{
    float x, y, z, w;

    Vector3f xyz() const { return Vector3f(x, y, z); }
    Quaternionf AsQuaternion() const { return Quaternionf(x, y, z, w); }
    static TransformVector4 FromVector3(const Vector3f& v) { return TransformVector4{ v.x, v.y, v.z, 0.0f }; }
    static TransformVector4 FromQuaternion(const Quaternionf& q) { return TransformVector4{ q.x, q.y, q.z, q.w }; }
};
static_assert(sizeof(TransformVector4) == 16, "four packed floats");

// Local position (x, y, z, 0), rotation (x, y, z, w), scale (x, y, z, 0) of one slot.
struct TransformTRS
{
    TransformVector4 position;
    TransformVector4 rotation;
    TransformVector4 scale;
};
static_assert(sizeof(TransformTRS) == 48, "three packed vectors");

// Scale classification flags of a slot.
enum TransformType : uint32_t
{
    kNoScaleTransform = 0,
    kUniformScaleTransform = 1,
    kNonUniformScaleTransform = 2,
    kOddNegativeScaleTransform = 4
};

// The fields a world-position query reads (the parent slots, the fence and the slot array) come
// last, and the store is allocated on a cache-line boundary with its slot array right behind
// it: those fields and the first slot's position then share one cache line (checked below), so
// a query waits for one line of the store before it can walk, and the root's query for no other.
struct TransformHierarchy
{
    uint32_t capacity;
    // Head of the free chain; -1 when no slot is free.
    int32_t firstFreeIndex;
    // Size of the subtree rooted at each slot, the slot itself included.
    uint32_t* deepChildCount;
    Transform** transforms;
    // Position in the change dispatch's list of stores with pending changes; -1 when not listed.
    int32_t queueIndex;
    MemLabelId label;
    uint64_t combinedSystemChanged;
    // Copies of the change dispatch's interest masks for the kinds local, translation, rotation
    // and scale.
    uint64_t localChangeSystems;
    uint64_t translationSystems;
    uint64_t rotationSystems;
    uint64_t scaleSystems;
    uint64_t* systemChanged;
    uint64_t* systemInterested;
    uint64_t combinedSystemInterest;
    uint32_t* hierarchySystemInterested;
    uint32_t* transformType;
    int32_t* nextIndices;
    int32_t* prevIndices;
    // Each slot's parent slot, -1 at the root.
    int32_t* parentIndices;
    // The last job batch that reads or writes this store.
    JobFence fence;
    TransformTRS* localTRS;
};

// The store's alignment in its block, and where its slot array starts behind it.
constexpr size_t kTransformHierarchyAlignment = 64;
constexpr size_t kTransformHierarchySlotsOffset = (sizeof(TransformHierarchy) + alignof(TransformTRS) - 1) / alignof(TransformTRS) * alignof(TransformTRS);
static_assert(offsetof(TransformHierarchy, fence) / kTransformHierarchyAlignment == (kTransformHierarchySlotsOffset + sizeof(TransformVector4) - 1) / kTransformHierarchyAlignment,
    "the fence, the slot array pointer and the first slot's position share one cache line: reorder the fields or pad before the fence");
static_assert(offsetof(TransformHierarchy, parentIndices) / kTransformHierarchyAlignment == offsetof(TransformHierarchy, fence) / kTransformHierarchyAlignment,
    "the parent slot array pointer shares the fence's cache line: a query then reads one line of the store before its walk");
// The parent slots start on a cache line of their own: a chain of up to 16 levels reads one line of them.
constexpr size_t kTransformParentIndicesAlignment = 64;

