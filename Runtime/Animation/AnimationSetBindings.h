#pragma once

// The union of the generic bindings of a list of clips: one ordered list per value kind, the
// constant transform curves folded into fixed values, the value layout of the floats, integers,
// object references and transforms, and the animation set whose per-clip maps lead from each
// unified slot to the clip's own curve index.

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Animation/Movara/ControllerConstant.h"
#include "Runtime/Animation/MovaraAllocator.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"

#include <cstdint>

class AnimationClip;

// Kinds of a transform binding (its attribute).
enum AnimationSetTransformKind
{
    kAnimationSetPosition = 1,
    kAnimationSetQuaternion = 2,
    kAnimationSetScale = 3,
    kAnimationSetEuler = 4,
};

struct AnimationSetTransformBinding
{
    std::uint32_t m_Path;
    std::uint32_t m_Kind;
};

struct AnimationSetBindings
{
    std::uint64_t m_FloatBindingCount;
    GenericBinding* m_FloatBindings;
    std::uint64_t m_IntBindingCount;
    GenericBinding* m_IntBindings;
    std::uint64_t m_ObjectReferenceBindingCount;
    GenericBinding* m_ObjectReferenceBindings;
    std::int64_t m_AnimatedTransformCount;
    std::uint64_t m_TransformBindingCount;
    AnimationSetTransformBinding* m_TransformBindings;
    std::uint64_t m_ConstantValueCount;
    float* m_ConstantValues;
    movara::animation::AnimationSet* m_AnimationSet;
};

// Curve indices of the set's maps are 16-bit: a clip with more curves contributes no bindings.
enum { kAnimationSetMaxClipCurves = 32767 };

// Entries may be null. Null (logged) when memory ran out.
AnimationSetBindings* CreateAnimationSetBindings(const dynamic_array<AnimationClip*>& clips, movara::memory::RuntimeBaseAllocator& allocator);
AnimationSetBindings* CreateAnimationSetBindingsFromReferences(const dynamic_array<PPtr<AnimationClip> >& clips, movara::memory::RuntimeBaseAllocator& allocator);
// Null-safe.
void DestroyAnimationSetBindings(AnimationSetBindings* bindings, movara::memory::RuntimeBaseAllocator& allocator);
// 4 for a quaternion rotation, 3 for the other transform kinds, 1 for every other binding.
int CurveCountOfBinding(const GenericBinding& binding);
bool IsTransformBinding(const GenericBinding& binding);
