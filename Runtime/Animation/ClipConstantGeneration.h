#pragma once

// Steps of building a clip's constant from its own curves: the root motion curves derived from
// the root's transform curves (bound to the Animator as "MotionT.*" and "MotionQ.*"), and the
// additive reference pose sampled from another clip's constant.

#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Math/AnimationCurve.h"

#include <vector>

struct AnimationClipBindingConstant;

struct DerivedMotionCurve
{
    core::string name;
    AnimationCurve curve;
};

// Owned by one generation; the builder keeps pointers into it, so nothing is appended once its
// curves were handed to the builder.
typedef std::vector<DerivedMotionCurve> DerivedMotionCurves;

// Longest derived rotation: more samples than this derive empty curves (a warning).
constexpr std::uint32_t kDerivedMotionMaxSamples = 1u << 18;

// Appends "MotionT.x" .. "MotionT.z", one key per source key.
void DeriveMotionTranslation(DerivedMotionCurves& list, const AnimationCurveVec3& curve);
// Appends "MotionQ.x" .. "MotionQ.w", one key per source key.
void DeriveMotionRotation(DerivedMotionCurves& list, const AnimationCurveQuat& curve);
// Appends "MotionQ.x" .. "MotionQ.w" sampled at sampleRate over the Euler curve's keys
// (degrees, the curve's rotation order), each sample on the previous one's hemisphere.
void DeriveMotionRotationFromEuler(DerivedMotionCurves& list, const AnimationCurveVec3& curve, float sampleRate);

// Samples the reference constant at time and writes, into a new reference-pose array of
// constant (one float per value slot, from allocator, 0 where the reference has no counterpart),
// every value both clips hold. False (no array) when either has no clip or memory ran out.
bool ComputeReferencePose(movara::animation::ClipMuscleConstant& constant, const AnimationClipBindingConstant& bindings,
    const movara::animation::ClipMuscleConstant& reference, const AnimationClipBindingConstant& referenceBindings,
    movara::memory::RuntimeBaseAllocator& allocator, float time);
