#pragma once

// How an animator reaches the objects below its avatar root. A SkeletonBinding ties avatar
// skeleton nodes (hierarchy mode) or the root's direct children (exposed mode) to transforms;
// CurveBindings ties the transform, float, integer and object-reference values of an animation
// set to their targets, keeps their default values and writes evaluated values back. Records of
// destroyed transforms and targets are emptied, and every writer skips empty records.

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/Movara/AvatarConstant.h"
#include "Runtime/Animation/Movara/ValueArray.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Transform/TransformAccess.h"

#include <cstdint>

class Transform;

namespace movara
{
namespace animation
{
    struct ValueArrayConstant;
}
}

// One transform below (or at) the avatar root. path: CRC-32 of the names from the root's child
// down to it joined by "/" (0 for the root).
struct HierarchyTransformEntry
{
    std::uint32_t path;
    Transform* transform;
    // The matched avatar node (or name index), -1 when none.
    std::int32_t avatarIndex;
};

// Appends the root and then, depth-first in child order, every descendant. matchBySkeleton: the
// avatar index is the first skeleton node whose identifier is the path; otherwise the first entry
// of the constant's name identifiers equal to it.
void CollectHierarchyTransforms(Transform& root, const movara::animation::AvatarConstant& constant, bool matchBySkeleton,
    dynamic_array<HierarchyTransformEntry>& out);

struct ExposedTransformEntry
{
    Transform* transform;
    std::int32_t nameIndex;
    std::int32_t skeletonIndex;
};

struct SkeletonBinding
{
    // Hierarchy mode: one transform (or null) per avatar skeleton node, and the default pose.
    std::uint64_t m_NodeCount;
    Transform** m_NodeTransforms;
    InstanceID m_RootObjectID;
    // Exposed mode: the root's direct children named by the avatar.
    std::uint64_t m_ExposedCount;
    ExposedTransformEntry* m_ExposedTransforms;
    movara::animation::SkeletonPose* m_DefaultPose;

    // Null (logged) when memory ran out.
    static SkeletonBinding* CreateForHierarchy(Transform& root, const movara::animation::AvatarConstant& constant,
        movara::memory::RuntimeBaseAllocator& allocator);
    static SkeletonBinding* CreateForExposedTransforms(Transform& root, const movara::animation::AvatarConstant& constant,
        movara::memory::RuntimeBaseAllocator& allocator);
    static void Destroy(SkeletonBinding* binding, movara::memory::RuntimeBaseAllocator& allocator);
};

// Value indices of one avatar node's transform values, -1 when not bound.
struct SkeletonNodeValueIndex
{
    std::int32_t position;
    std::int32_t rotation;
    std::int32_t scale;
};

struct BindingDefaults
{
    // The first values of the set's layout (generic values, then the written transform values).
    movara::animation::ValueArrayConstant* m_Constant;
    movara::animation::ValueArray* m_Values;
    std::uint32_t m_NodeCount;
    SkeletonNodeValueIndex* m_NodeIndices;
    const movara::animation::ValueArrayConstant* m_SetConstant;
};

struct CurveBindings
{
    // Hierarchy mode only; trailing constant bindings already in place are trimmed off.
    std::uint64_t m_TransformBindingCount;
    BoundCurve* m_TransformBindings;
    std::uint64_t m_FloatBindingCount;
    BoundCurve* m_FloatBindings;
    std::uint64_t m_IntBindingCount;
    BoundCurve* m_IntBindings;
    std::uint64_t m_ObjectReferenceBindingCount;
    BoundCurve* m_ObjectReferenceBindings;
    // Instance ids of the float, integer and object-reference targets, in that order: a record
    // whose target is gone is emptied before it is written.
    InstanceID* m_TargetIDs;
    BindingDefaults* m_Defaults;
    bool m_ConstantsMatch;
    std::int32_t m_RootPositionIndex;
    std::int32_t m_RootRotationIndex;
    std::int32_t m_RootScaleIndex;
    // Exposed mode only: per exposed transform of the skeleton binding, whether it takes scale.
    std::uint64_t m_ExposedCount;
    std::uint8_t* m_ExposedScaleFlags;

    // One block aligned to 64; null (logged) when memory ran out.
    static CurveBindings* CreateForHierarchy(const AnimationSetBindings& set, Transform& root, const movara::animation::AvatarConstant& constant,
        bool trimming, movara::memory::RuntimeBaseAllocator& allocator);
    static CurveBindings* CreateForExposedTransforms(const AnimationSetBindings& set, Transform& root,
        const movara::animation::AvatarConstant& constant, const SkeletonBinding& skeleton, bool trimming,
        movara::memory::RuntimeBaseAllocator& allocator);
    static void Destroy(CurveBindings* bindings, movara::memory::RuntimeBaseAllocator& allocator);
};

// Differences from a constant binding's packed default beyond this are written.
constexpr float kConstantBindingTolerance = 0.00001f;

// How many transform bindings must be written: the animated ones, and the constant ones up to
// the last whose current value differs from its default. Hierarchy form: the current values of
// the bound transforms (one per set transform binding, null when unbound); exposed form
// (transforms null): the avatar's skeleton pose.
std::uint64_t CountNonDefaultTransformBindings(const AnimationSetBindings& set, Transform* const* transforms,
    const movara::animation::AvatarConstant& constant);

// For each of the first count transform bindings, its rank among bindings of its kind goes to its
// node's entry (nodes[i] the binding's avatar node, -1 when none).
void FillSkeletonNodeValueIndices(const AnimationSetBindings& set, std::uint64_t count, const std::int32_t* nodes,
    SkeletonNodeValueIndex* table, std::uint32_t nodeCount);

// The writers. Integers arrive as floats, object references as instance ids in the integer slots
// after the integers. Each run of changed records of one target ends with one AwakeFromLoad(16).
void WriteFloatValues(const CurveBindings& bindings, const movara::animation::ValueArray& values);
void WriteIntegerValues(const CurveBindings& bindings, const movara::animation::ValueArray& values);
void WriteObjectReferenceValues(const CurveBindings& bindings, const movara::animation::ValueArray& values);
// One job sync for the root's hierarchy, then straight into the packed storage; the root itself
// is left to the root writers.
void WriteTransformValues(const CurveBindings& bindings, const movara::animation::ValueArray& values, Transform& root, std::uint64_t extraChangeMask);
void WriteSkeletonPose(const SkeletonBinding& binding, const movara::animation::SkeletonPose& pose, std::uint32_t firstNode, std::uint64_t extraChangeMask);

bool HasRootTransformValues(const CurveBindings& bindings, bool applyRootMotion);
// extraChangeMask: the animator's mask for its update mode (0 for the normal one).
void ApplyRootTransformValues(const CurveBindings& bindings, const movara::animation::ValueArray& values, Transform& root,
    bool applyRootMotion, std::uint64_t extraChangeMask);
// access: the root's slot, already synchronised by the caller.
void WriteRootMotionToHierarchy(const CurveBindings& bindings, const movara::animation::ValueArray& values,
    const movara::math::float3& motionPosition, const movara::math::float4& motionRotation, TransformAccess access, std::uint64_t extraChangeMask);

// Optimized hierarchies: each exposed transform takes its node's global pose expressed in the
// skeleton root's space (node 0 of the local pose) as its local position and rotation, and its
// scale when the bindings ask for it; unchanged values raise no change.
void WriteExposedTransforms(const movara::animation::AvatarConstant& constant, const CurveBindings* bindings,
    const movara::animation::SkeletonPose& localPose, const movara::animation::SkeletonMatrixPose& globalMatrices, const SkeletonBinding& transforms,
    std::uint64_t changeInterest);
