#pragma once

// The vector math of the Movara runtime: 16-byte vectors, (x, y, z, w) quaternions with the
// Hamilton product, rigid transforms, and converters to the engine's core math types. The clip
// constant, skeletons, humans and the kernels all use these types so that one in-memory image
// serves every record.

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cmath>
#include <cstddef>

namespace movara
{
namespace math
{
    // Three floats in a 16-byte slot; the fourth travels with the slot in the blob, never in the stream.
    struct alignas(16) float3
    {
        DECLARE_SERIALIZE_NO_PPTR(float3)
        static constexpr size_t kBlobAlignment = 16;
        static constexpr size_t kStreamSize = 12;
        float x, y, z, w;
    };

    struct alignas(16) float4
    {
        DECLARE_SERIALIZE_NO_PPTR(float4)
        static constexpr size_t kBlobAlignment = 16;
        float x, y, z, w;
    };

    struct alignas(16) xform
    {
        DECLARE_SERIALIZE_NO_PPTR(xform)
        static constexpr size_t kBlobAlignment = 16;
        static constexpr size_t kStreamSize = 40;
        float3 t;
        float4 q;
        float3 s;
    };

    static_assert(sizeof(float3) == 16, "a Movara float3 is a 16-byte slot");
    static_assert(sizeof(float4) == 16, "float4 is 16 bytes");
    static_assert(sizeof(xform) == 48, "xform is t, q, s slots");

    // An affine matrix as four columns: rotation-and-scale x, y, z, then the translation. The
    // fourth row is not maintained.
    struct alignas(16) float4x4
    {
        float4 m0, m1, m2, m3;
    };

    inline float3 MakeFloat3(float x, float y, float z) { return float3{ x, y, z, 0.0f }; }
    inline float4 MakeFloat4(float x, float y, float z, float w) { return float4{ x, y, z, w }; }
    inline float4 QuatIdentity() { return float4{ 0.0f, 0.0f, 0.0f, 1.0f }; }
    // Translation 0, rotation (0, 0, 0, 1), scale (1, 1, 1, 1).
    inline xform IdentityXform() { return xform{ float3{ 0.0f, 0.0f, 0.0f, 0.0f }, float4{ 0.0f, 0.0f, 0.0f, 1.0f }, float3{ 1.0f, 1.0f, 1.0f, 1.0f } }; }

    inline float3 operator+(const float3& a, const float3& b) { return MakeFloat3(a.x + b.x, a.y + b.y, a.z + b.z); }
    inline float3 operator-(const float3& a, const float3& b) { return MakeFloat3(a.x - b.x, a.y - b.y, a.z - b.z); }
    inline float3 operator*(const float3& a, const float3& b) { return MakeFloat3(a.x * b.x, a.y * b.y, a.z * b.z); }
    inline float3 operator*(const float3& a, float s) { return MakeFloat3(a.x * s, a.y * s, a.z * s); }
    inline float Dot(const float3& a, const float3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    inline float3 Cross(const float3& a, const float3& b) { return MakeFloat3(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x); }
    inline float Dot(const float4& a, const float4& b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

    // The hardware estimate's accuracy reached in software: an initial guess refined by two
    // Newton steps, so results match across targets to a few ulps. 0 gives +infinity.
    inline float Rsqrt(float value)
    {
        if (!(value > 0.0f))
            return value == 0.0f ? INFINITY : NAN;
        float estimate = 1.0f / std::sqrt(value);
        estimate = estimate * (1.5f - 0.5f * value * estimate * estimate);
        estimate = estimate * (1.5f - 0.5f * value * estimate * estimate);
        return estimate;
    }

    // Hamilton product a * b: rotating by the result rotates by b first, then by a.
    inline float4 QuatMul(const float4& a, const float4& b)
    {
        return float4{
            a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z };
    }
    inline float4 QuatConj(const float4& q) { return float4{ -q.x, -q.y, -q.z, q.w }; }

    // A zero (or not finite) quaternion has no direction: it becomes the identity.
    inline float4 QuatNormalize(const float4& q)
    {
        const float lengthSquared = Dot(q, q);
        if (!(lengthSquared > 0.0f) || !std::isfinite(lengthSquared))
            return QuatIdentity();
        const float scale = Rsqrt(lengthSquared);
        return float4{ q.x * scale, q.y * scale, q.z * scale, q.w * scale };
    }

    // q v q*, for a unit quaternion.
    inline float3 QuatMulVec(const float4& q, const float3& v)
    {
        const float3 axis = MakeFloat3(q.x, q.y, q.z);
        const float3 t = Cross(axis, v) * 2.0f;
        return v + t * q.w + Cross(axis, t);
    }

    // Maps a point of the child space of b, then of a: (a * b)(p) = a(b(p)).
    inline xform XformMul(const xform& a, const xform& b)
    {
        xform result;
        result.t = a.t + QuatMulVec(a.q, b.t * a.s);
        result.q = QuatMul(a.q, b.q);
        result.s = a.s * b.s;
        result.s.w = 1.0f;
        return result;
    }

    // The transform that undoes x (exact for uniform scale; a zero scale component maps to 0).
    inline xform XformInverse(const xform& x)
    {
        xform result;
        result.s = MakeFloat3(x.s.x != 0.0f ? 1.0f / x.s.x : 0.0f, x.s.y != 0.0f ? 1.0f / x.s.y : 0.0f, x.s.z != 0.0f ? 1.0f / x.s.z : 0.0f);
        result.s.w = 1.0f;
        result.q = QuatConj(x.q);
        result.t = QuatMulVec(result.q, MakeFloat3(-x.t.x, -x.t.y, -x.t.z)) * result.s;
        return result;
    }

    // a^-1 * b: b expressed in the space of a.
    inline xform XformInvMul(const xform& a, const xform& b) { return XformMul(XformInverse(a), b); }

    // The rotation matrix of a unit quaternion, as columns.
    inline void QuatToColumns(const float4& q, float4& cx, float4& cy, float4& cz)
    {
        const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
        const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
        const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
        cx = float4{ 1.0f - 2.0f * (yy + zz), 2.0f * (xy + wz), 2.0f * (xz - wy), 0.0f };
        cy = float4{ 2.0f * (xy - wz), 1.0f - 2.0f * (xx + zz), 2.0f * (yz + wx), 0.0f };
        cz = float4{ 2.0f * (xz + wy), 2.0f * (yz - wx), 1.0f - 2.0f * (xx + yy), 0.0f };
    }

    inline Vector3f ToVector3f(const float3& v) { return Vector3f(v.x, v.y, v.z); }
    inline float3 FromVector3f(const Vector3f& v) { return MakeFloat3(v.x, v.y, v.z); }
    inline Quaternionf ToQuaternionf(const float4& q) { return Quaternionf(q.x, q.y, q.z, q.w); }
    inline float4 FromQuaternionf(const Quaternionf& q) { return float4{ q.x, q.y, q.z, q.w }; }
} // namespace math
} // namespace movara
