#pragma once

// The root motion and foot-goal data one animation node produces per evaluation step, and the
// operations mixers and layers combine them with. The first three fields are the step's velocity
// record; the MotionVelocity operations take the whole record and touch only those fields.

#include "Runtime/Animation/Movara/HumanPoseOperations.h"

#include <cstdint>

namespace movara
{
namespace animation
{
    struct alignas(16) MotionOutput
    {
        MotionOutput();

        float m_DeltaTime;
        math::float4 m_Velocity;
        math::float4 m_AngularVelocity;
        math::xform m_RootX;
        math::xform m_MotionX;
        math::xform m_LeftGoalX;
        math::xform m_RightGoalX;
        math::xform m_LeftGoalDeltaX;
        math::xform m_RightGoalDeltaX;
        float m_LeftGoalSpeed;
        float m_LeftGoalAngularSpeed;
        float m_RightGoalSpeed;
        float m_RightGoalAngularSpeed;
        float m_GravityWeight;
        float m_MotionXZWeight;
        math::xform m_TargetX;
    };

    // Transforms identity; velocities, delta time and the six scalars 0.
    void MotionOutputClear(MotionOutput& out);
    // As MotionOutputClear, keeping m_RootX, m_MotionX, m_GravityWeight and m_MotionXZWeight.
    void MotionOutputClearKeepMotion(MotionOutput& out);
    // Ready for accumulation: translations and quaternions 0, scales 1, velocities and scalars
    // 0; m_DeltaTime kept.
    void MotionOutputBlendBegin(MotionOutput& out);

    // The parts processed: none unless root or human; the root part when root or mask flag 0;
    // with human also the left foot (flag 56), right foot (flag 57) and m_MotionXZWeight.
    void MotionOutputCopy(MotionOutput& out, const MotionOutput& in, bool root, bool human, const HumanPoseMask& mask);
    void MotionOutputBlendAdd(MotionOutput& out, const MotionOutput& in, bool root, bool human, const HumanPoseMask& mask, float weight);
    // Normalises the accumulated rotations, filling the missing weight with identity.
    void MotionOutputBlendEnd(MotionOutput& out, bool root, bool human, const HumanPoseMask& mask, const float* weightSum);
    void MotionOutputLerp(MotionOutput& out, const MotionOutput& in, bool root, bool human, const HumanPoseMask& mask, float t);

    math::float4 MotionVelocityDeltaPosition(const MotionOutput& velocity);
    math::float4 MotionVelocityDeltaRotation(const MotionOutput& velocity);
    math::xform MotionVelocityToDeltaX(const MotionOutput& velocity);
    // Zero velocities when m_DeltaTime is 0.
    void MotionVelocitySetLinear(MotionOutput& velocity, const math::float4& deltaPosition);
    void MotionVelocitySetAngular(MotionOutput& velocity, const math::float4& deltaRotation);
    void MotionVelocityFromDeltaX(MotionOutput& velocity, const math::xform& deltaX);

    // The arctangent polynomial the humanoid kernels share (single precision).
    float MovaraAtan(float value);
} // namespace animation
} // namespace movara
