#pragma once

// What every animation playable knows of the Animator it feeds: the layout and defaults of the
// animated values, the avatar, the clips' value bindings and the root transform's value
// indices. The Animator owns and refills it; playables only read it.

#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Movara/ControllerConstant.h"
#include "Runtime/Animation/Movara/ValueArray.h"

#include <cstdint>

class Animator;
class AnimationClip;
struct GenericBinding;

namespace movara
{
namespace animation
{
    struct AvatarConstant;
}
}

// One value of the Animator's layout as the layer masks see it: the property's path hash, its
// value type (ValueType) and its index inside the group of that type.
struct AnimatorValueBinding
{
    std::uint32_t m_Path = 0;
    std::uint32_t m_Type = 0;
    std::uint32_t m_Index = 0;
};

// The Animator's generic bindings as far as the playables read them: the layout, the defaults,
// a third field carried through unread, and the value bindings.
struct AnimatorGenericBindingRecord
{
    const movara::animation::ValueArrayConstant* m_Layout = nullptr;
    const movara::animation::ValueArray* m_DefaultValues = nullptr;
    const void* m_Third = nullptr;
    const AnimatorValueBinding* m_Bindings = nullptr;
    std::uint32_t m_BindingCount = 0;
};

struct AnimatorBindingInfo
{
    // Raised on every refresh; 1 while nothing is bound.
    std::uint32_t m_Version = 1;
    const movara::animation::ValueArrayConstant* m_ValueLayout = nullptr;
    const movara::animation::ValueArray* m_DefaultValues = nullptr;
    const AnimatorGenericBindingRecord* m_GenericBindings = nullptr;
    const movara::animation::AvatarConstant* m_AvatarConstant = nullptr;

    std::uint64_t m_FloatBindingCount = 0;
    const GenericBinding* m_FloatBindings = nullptr;
    std::uint64_t m_IntBindingCount = 0;
    const GenericBinding* m_IntBindings = nullptr;
    std::uint64_t m_ObjectReferenceBindingCount = 0;
    const GenericBinding* m_ObjectReferenceBindings = nullptr;

    const void* m_GenericBindingsThird = nullptr;

    // The clip set's AnimationSet entries: each clip with its value bindings.
    const movara::animation::AnimationSetClip* m_ClipList = nullptr;
    std::uint32_t m_ClipCount = 0;
    std::int32_t m_GravityWeightIndex = -1;
    std::int32_t m_GravityWeightSecondIndex = -1;

    std::int32_t m_RootPositionIndex = -1;
    std::int32_t m_RootRotationIndex = -1;
    std::int32_t m_RootScaleIndex = -1;
    bool m_HasRootTransformBindings = false;
    std::uint8_t m_GenericFlag = 0;
    bool m_HasGenericRootMotion = false;
    bool m_IsHuman = false;
    std::uint8_t m_AvatarInputFlag = 0;

    Animator* m_Animator = nullptr;
    void* m_BoundPropertyCache = nullptr;
};

// position and rotation not both absent, or scale present.
inline bool ComputeHasRootTransformBindings(std::int32_t position, std::int32_t rotation, std::int32_t scale)
{
    return !(position == -1 && rotation == -1) || scale != -1;
}

// The first entry of the clip list that holds the clip, or null.
const movara::animation::AnimationSetClip* FindAnimatorClipEntry(const AnimatorBindingInfo& info, const AnimationClip* clip);
