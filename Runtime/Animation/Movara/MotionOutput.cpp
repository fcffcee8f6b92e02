#include "Runtime/Animation/Movara/MotionOutput.h"

#include "Runtime/Animation/Movara/ValueArray.h"

#include <algorithm>
#include <cmath>

namespace movara
{
namespace animation
{
namespace
{
    const float kMotionHalfPi = 1.5707963f;

    math::float4 MotionZero4() { return math::float4{ 0.0f, 0.0f, 0.0f, 0.0f }; }
    math::float3 MotionZero3() { return math::float3{ 0.0f, 0.0f, 0.0f, 0.0f }; }
    math::float3 MotionOne3() { return math::float3{ 1.0f, 1.0f, 1.0f, 1.0f }; }

    math::float4 MotionMad4(const math::float4& a, const math::float4& b, float w) { return math::float4{ a.x + b.x * w, a.y + b.y * w, a.z + b.z * w, a.w + b.w * w }; }
    math::float3 MotionMad3(const math::float3& a, const math::float3& b, float w) { return math::float3{ a.x + b.x * w, a.y + b.y * w, a.z + b.z * w, a.w + b.w * w }; }
    math::float4 MotionLerp4(const math::float4& a, const math::float4& b, float t) { return math::float4{ a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t }; }
    math::float3 MotionLerp3(const math::float3& a, const math::float3& b, float t) { return math::float3{ a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t }; }
    math::float4 MotionNegate(const math::float4& q) { return math::float4{ -q.x, -q.y, -q.z, -q.w }; }

    // Which parts of the record an operation touches.
    struct MotionParts
    {
        bool root = false;
        bool left = false;
        bool right = false;
        bool xz = false;
        bool any = false;
    };

    MotionParts MotionSelect(bool root, bool human, const HumanPoseMask& mask)
    {
        MotionParts parts;
        if (!root && !human)
            return parts;
        parts.any = true;
        parts.root = root || mask.Test(kHumanPoseMaskRoot);
        if (!human)
            return parts;
        parts.left = HumanPoseMaskHasLeftFootGoal(mask);
        parts.right = HumanPoseMaskHasRightFootGoal(mask);
        parts.xz = true;
        return parts;
    }

    // Accumulation of rotations: the input joins the hemisphere of the accumulator.
    void MotionAddQuat(math::float4& out, const math::float4& in, float w)
    {
        const math::float4 aligned = std::signbit(math::Dot(in, out)) ? MotionNegate(in) : in;
        out = MotionMad4(out, aligned, w);
    }

    void MotionAddX(math::xform& out, const math::xform& in, float w)
    {
        out.t = MotionMad3(out.t, in.t, w);
        MotionAddQuat(out.q, in.q, w);
    }

    void MotionEndQuat(math::float4& q, float r)
    {
        q = math::QuatNormalize(math::float4{ q.x, q.y, q.z, q.w + r });
    }

    math::float4 MotionLerpQuat(const math::float4& out, const math::float4& in, float t)
    {
        const math::float4 aligned = math::Dot(out, in) < 0.0f ? MotionNegate(in) : in;
        return math::QuatNormalize(MotionLerp4(out, aligned, t));
    }

    void MotionLerpX(math::xform& out, const math::xform& in, float t)
    {
        out.t = MotionLerp3(out.t, in.t, t);
        out.q = MotionLerpQuat(out.q, in.q, t);
        out.s = MotionLerp3(out.s, in.s, t);
    }

    void MotionBeginX(math::xform& x)
    {
        x.t = MotionZero3();
        x.q = MotionZero4();
        x.s = MotionOne3();
    }
} // namespace

    float MovaraAtan(float value)
    {
        const auto polynomial = [](float u) {
            const float u2 = u * u;
            return u * (0.99999946f + u2 * (-0.3332646f + u2 * (0.19881524f + u2 * (-0.13487266f + u2 * (0.08387136f + u2 * (-0.037013143f + u2 * 0.007862508f))))));
        };
        if (std::fabs(value) <= 1.0f)
            return polynomial(value);
        return (value < 0.0f ? -kMotionHalfPi : kMotionHalfPi) - polynomial(1.0f / value);
    }

    MotionOutput::MotionOutput()
    {
        MotionOutputClear(*this);
    }

    void MotionOutputClear(MotionOutput& out)
    {
        out.m_RootX = math::IdentityXform();
        out.m_MotionX = math::IdentityXform();
        out.m_GravityWeight = 0.0f;
        out.m_MotionXZWeight = 0.0f;
        MotionOutputClearKeepMotion(out);
    }

    void MotionOutputClearKeepMotion(MotionOutput& out)
    {
        out.m_DeltaTime = 0.0f;
        out.m_Velocity = MotionZero4();
        out.m_AngularVelocity = MotionZero4();
        out.m_LeftGoalX = math::IdentityXform();
        out.m_RightGoalX = math::IdentityXform();
        out.m_LeftGoalDeltaX = math::IdentityXform();
        out.m_RightGoalDeltaX = math::IdentityXform();
        out.m_LeftGoalSpeed = out.m_LeftGoalAngularSpeed = 0.0f;
        out.m_RightGoalSpeed = out.m_RightGoalAngularSpeed = 0.0f;
        out.m_TargetX = math::IdentityXform();
    }

    void MotionOutputBlendBegin(MotionOutput& out)
    {
        out.m_Velocity = MotionZero4();
        out.m_AngularVelocity = MotionZero4();
        MotionBeginX(out.m_RootX);
        MotionBeginX(out.m_MotionX);
        MotionBeginX(out.m_LeftGoalX);
        MotionBeginX(out.m_RightGoalX);
        MotionBeginX(out.m_LeftGoalDeltaX);
        MotionBeginX(out.m_RightGoalDeltaX);
        MotionBeginX(out.m_TargetX);
        out.m_LeftGoalSpeed = out.m_LeftGoalAngularSpeed = 0.0f;
        out.m_RightGoalSpeed = out.m_RightGoalAngularSpeed = 0.0f;
        out.m_GravityWeight = 0.0f;
        out.m_MotionXZWeight = 0.0f;
    }

    void MotionOutputCopy(MotionOutput& out, const MotionOutput& in, bool root, bool human, const HumanPoseMask& mask)
    {
        const MotionParts parts = MotionSelect(root, human, mask);
        if (parts.root)
        {
            out.m_Velocity = in.m_Velocity;
            out.m_AngularVelocity = in.m_AngularVelocity;
            out.m_RootX = in.m_RootX;
            out.m_MotionX = in.m_MotionX;
            out.m_TargetX = in.m_TargetX;
            out.m_GravityWeight = in.m_GravityWeight;
        }
        if (parts.left)
        {
            out.m_LeftGoalX = in.m_LeftGoalX;
            out.m_LeftGoalDeltaX = in.m_LeftGoalDeltaX;
            out.m_LeftGoalSpeed = in.m_LeftGoalSpeed;
            out.m_LeftGoalAngularSpeed = in.m_LeftGoalAngularSpeed;
        }
        if (parts.right)
        {
            out.m_RightGoalX = in.m_RightGoalX;
            out.m_RightGoalDeltaX = in.m_RightGoalDeltaX;
            out.m_RightGoalSpeed = in.m_RightGoalSpeed;
            out.m_RightGoalAngularSpeed = in.m_RightGoalAngularSpeed;
        }
        if (parts.xz)
            out.m_MotionXZWeight = in.m_MotionXZWeight;
    }

    void MotionOutputBlendAdd(MotionOutput& out, const MotionOutput& in, bool root, bool human, const HumanPoseMask& mask, float weight)
    {
        const MotionParts parts = MotionSelect(root, human, mask);
        if (parts.root)
        {
            out.m_Velocity = MotionMad4(out.m_Velocity, in.m_Velocity, weight);
            out.m_AngularVelocity = MotionMad4(out.m_AngularVelocity, in.m_AngularVelocity, weight);
            MotionAddX(out.m_RootX, in.m_RootX, weight);
            MotionAddX(out.m_MotionX, in.m_MotionX, weight);
            MotionAddX(out.m_TargetX, in.m_TargetX, weight);
            out.m_GravityWeight += weight * in.m_GravityWeight;
        }
        if (parts.left)
        {
            MotionAddX(out.m_LeftGoalX, in.m_LeftGoalX, weight);
            MotionAddX(out.m_LeftGoalDeltaX, in.m_LeftGoalDeltaX, weight);
            out.m_LeftGoalSpeed = std::max(out.m_LeftGoalSpeed, in.m_LeftGoalSpeed);
            out.m_LeftGoalAngularSpeed = std::max(out.m_LeftGoalAngularSpeed, in.m_LeftGoalAngularSpeed);
        }
        if (parts.right)
        {
            MotionAddX(out.m_RightGoalX, in.m_RightGoalX, weight);
            MotionAddX(out.m_RightGoalDeltaX, in.m_RightGoalDeltaX, weight);
            out.m_RightGoalSpeed = std::max(out.m_RightGoalSpeed, in.m_RightGoalSpeed);
            out.m_RightGoalAngularSpeed = std::max(out.m_RightGoalAngularSpeed, in.m_RightGoalAngularSpeed);
        }
        if (parts.xz)
            out.m_MotionXZWeight += weight * in.m_MotionXZWeight;
    }

    void MotionOutputBlendEnd(MotionOutput& out, bool root, bool human, const HumanPoseMask& mask, const float* weightSum)
    {
        const MotionParts parts = MotionSelect(root, human, mask);
        // Without a sum the accumulation is taken as complete.
        const float sum = weightSum != nullptr ? *weightSum : 1.0f;
        const float r = std::min(std::max(1.0f - sum, 0.0f), 1.0f);
        if (parts.root)
        {
            if (sum > 0.0f)
                out.m_GravityWeight /= sum;
            MotionEndQuat(out.m_RootX.q, r);
            MotionEndQuat(out.m_MotionX.q, r);
            MotionEndQuat(out.m_TargetX.q, r);
        }
        if (parts.left)
        {
            MotionEndQuat(out.m_LeftGoalX.q, r);
            MotionEndQuat(out.m_LeftGoalDeltaX.q, r);
        }
        if (parts.right)
        {
            MotionEndQuat(out.m_RightGoalX.q, r);
            MotionEndQuat(out.m_RightGoalDeltaX.q, r);
        }
        if (parts.xz && sum > 0.0f)
            out.m_MotionXZWeight /= sum;
    }

    void MotionOutputLerp(MotionOutput& out, const MotionOutput& in, bool root, bool human, const HumanPoseMask& mask, float t)
    {
        if (t >= 1.0f)
        {
            MotionOutputCopy(out, in, root, human, mask);
            return;
        }
        const MotionParts parts = MotionSelect(root, human, mask);
        if (parts.root)
        {
            out.m_Velocity = MotionLerp4(out.m_Velocity, in.m_Velocity, t);
            out.m_AngularVelocity = MotionLerp4(out.m_AngularVelocity, in.m_AngularVelocity, t);
            MotionLerpX(out.m_RootX, in.m_RootX, t);
            MotionLerpX(out.m_MotionX, in.m_MotionX, t);
            MotionLerpX(out.m_TargetX, in.m_TargetX, t);
            out.m_GravityWeight += (in.m_GravityWeight - out.m_GravityWeight) * t;
        }
        if (parts.left)
        {
            MotionLerpX(out.m_LeftGoalX, in.m_LeftGoalX, t);
            MotionLerpX(out.m_LeftGoalDeltaX, in.m_LeftGoalDeltaX, t);
            out.m_LeftGoalSpeed = std::max(out.m_LeftGoalSpeed, in.m_LeftGoalSpeed);
            out.m_LeftGoalAngularSpeed = std::max(out.m_LeftGoalAngularSpeed, in.m_LeftGoalAngularSpeed);
        }
        if (parts.right)
        {
            MotionLerpX(out.m_RightGoalX, in.m_RightGoalX, t);
            MotionLerpX(out.m_RightGoalDeltaX, in.m_RightGoalDeltaX, t);
            out.m_RightGoalSpeed = std::max(out.m_RightGoalSpeed, in.m_RightGoalSpeed);
            out.m_RightGoalAngularSpeed = std::max(out.m_RightGoalAngularSpeed, in.m_RightGoalAngularSpeed);
        }
        if (parts.xz)
            out.m_MotionXZWeight += (in.m_MotionXZWeight - out.m_MotionXZWeight) * t;
    }

    math::float4 MotionVelocityDeltaPosition(const MotionOutput& velocity)
    {
        const float dt = velocity.m_DeltaTime;
        return math::float4{ velocity.m_Velocity.x * dt, velocity.m_Velocity.y * dt, velocity.m_Velocity.z * dt, 0.0f };
    }

    math::float4 MotionVelocityDeltaRotation(const MotionOutput& velocity)
    {
        const float dt = velocity.m_DeltaTime;
        const float vx = velocity.m_AngularVelocity.x * dt, vy = velocity.m_AngularVelocity.y * dt, vz = velocity.m_AngularVelocity.z * dt;
        const float lengthSquared = vx * vx + vy * vy + vz * vz;
        if (!(lengthSquared > 0.0f))
            return math::QuatIdentity();
        const float angle = lengthSquared * math::Rsqrt(lengthSquared);
        float sine, cosine;
        MovaraSinCos(0.5f * angle, sine, cosine);
        const float scale = sine / angle;
        return math::float4{ vx * scale, vy * scale, vz * scale, cosine };
    }

    math::xform MotionVelocityToDeltaX(const MotionOutput& velocity)
    {
        math::xform delta = math::IdentityXform();
        const math::float4 position = MotionVelocityDeltaPosition(velocity);
        delta.t = math::float3{ position.x, position.y, position.z, 0.0f };
        delta.q = MotionVelocityDeltaRotation(velocity);
        return delta;
    }

    void MotionVelocitySetLinear(MotionOutput& velocity, const math::float4& deltaPosition)
    {
        const float dt = velocity.m_DeltaTime;
        if (dt == 0.0f)
        {
            velocity.m_Velocity = MotionZero4();
            return;
        }
        velocity.m_Velocity = math::float4{ deltaPosition.x / dt, deltaPosition.y / dt, deltaPosition.z / dt, deltaPosition.w / dt };
    }

    void MotionVelocitySetAngular(MotionOutput& velocity, const math::float4& deltaRotation)
    {
        const math::float4 q = math::QuatNormalize(deltaRotation);
        const float vectorSquared = q.x * q.x + q.y * q.y + q.z * q.z;
        const float dt = velocity.m_DeltaTime;
        if (!(vectorSquared > 0.0f) || dt == 0.0f)
        {
            velocity.m_AngularVelocity = MotionZero4();
            return;
        }
        const float s = vectorSquared * math::Rsqrt(vectorSquared);
        // The half angle from the vector part and |w|, so it lies in [0, pi/2] whatever w's sign.
        const float halfAngle = MovaraAtan(s / std::sqrt(std::max(1.0f - s * s, 0.0f)));
        const float scale = 2.0f * halfAngle / s / dt;
        velocity.m_AngularVelocity = math::float4{ q.x * scale, q.y * scale, q.z * scale, 0.0f };
    }

    void MotionVelocityFromDeltaX(MotionOutput& velocity, const math::xform& deltaX)
    {
        MotionVelocitySetLinear(velocity, math::float4{ deltaX.t.x, deltaX.t.y, deltaX.t.z, 0.0f });
        MotionVelocitySetAngular(velocity, deltaX.q);
    }
} // namespace animation
} // namespace movara
