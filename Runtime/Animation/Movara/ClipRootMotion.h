#pragma once

// One clip's root motion over an evaluation step: from its sampled values at the previous and
// the current time, the velocities of the motion transform, the motion transform itself, the
// root relative to it and the two foot goals with their motion; with the clip's loop, loop
// blend, mirror and root-derived motion settings. Nothing is allocated.

#include "Runtime/Animation/Movara/ClipMuscleKernels.h"

#include <cstdint>

namespace movara
{
namespace animation
{
    // delta applied n times onto the identity (scale left 1); n <= 0 gives the identity.
    math::xform RepeatXForm(const math::xform& delta, int n);
    // x with n whole cycles of start-to-stop motion put in front (backwards when n and the speed
    // disagree in sign); x itself for n = 0.
    math::xform ApplyLoopCycles(const math::xform& x, const math::xform& start, const math::xform& stop, int n, float speed);
    // x.t += offset; x.q = the reference's rotation when pinned, else rotation * x.q; then the
    // reference's y, or x and z, when pinned (read after the offset, so x itself pins nothing).
    void AdjustMotionX(math::xform& x, const math::float3& offset, const math::float4& rotation, const math::xform& reference, bool pinRotation,
        bool pinY, bool pinXZ);

    // Fills output for the step from previousValues to currentValues (each valueCount floats, one
    // per clip curve). motionX, when not null, receives the current, stop and start motion
    // transforms in that order.
    void EvaluateClipRootMotion(const ClipMuscleConstant& constant, const ClipMuscleInput& input, const float* previousValues,
        const float* currentValues, std::uint32_t valueCount, MotionOutput& output, bool human, math::xform* motionX);
} // namespace animation
} // namespace movara
