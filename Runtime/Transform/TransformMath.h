#pragma once

// Small math steps shared by the transform queries, setters and re-parenting. Internal to the
// transform code; the float operations are written out so their order is fixed.

#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Transform/TransformHierarchy.h"

#include <cmath>
#include <immintrin.h>

namespace transform_math
{
    // 1/a from the processor's estimate refined by two Newton steps; 0 when |a| < 1e-9.
    inline float ReciprocalOrZero(float a)
    {
        if (std::fabs(a) < 1e-9f)
            return 0.0f;
        float y = _mm_cvtss_f32(_mm_rcp_ss(_mm_set_ss(a)));
        y = y + y * (1.0f - a * y);
        y = y + y * (1.0f - a * y);
        return y;
    }

    // 1/a exactly as a division; 0 when |a| < 1e-9.
    inline float DivisionReciprocalOrZero(float a)
    {
        return std::fabs(a) < 1e-9f ? 0.0f : 1.0f / a;
    }

    // 1/sqrt(a) from the processor's estimate refined by two Newton steps.
    inline float ReciprocalSqrt(float a)
    {
        float y = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(a)));
        y = y + y * (0.5f - 0.5f * a * y * y);
        y = y + y * (0.5f - 0.5f * a * y * y);
        return y;
    }

    // The rotation that a stored quaternion becomes: divided by its length, identity when the
    // squared length is 1e-30 or less.
    inline Quaternionf NormalizeForStore(const Quaternionf& q)
    {
        const float lengthSquared = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        if (!(lengthSquared > 1e-30f))
            return Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
        const float inverse = ReciprocalSqrt(lengthSquared);
        return Quaternionf(q.x * inverse, q.y * inverse, q.z * inverse, q.w * inverse);
    }

    inline float SignOf(float v) { return std::signbit(v) ? -1.0f : 1.0f; }

    // The rotation q seen through a parent whose scale s may mirror axes.
    inline Quaternionf ScaleMulQuat(const Vector3f& s, const Quaternionf& q)
    {
        const float sx = SignOf(s.x), sy = SignOf(s.y), sz = SignOf(s.z);
        return Quaternionf(sy * sz * q.x, sx * sz * q.y, sx * sy * q.z, q.w);
    }

    inline void Multiply(const Matrix3x3f& a, const Matrix3x3f& b, Matrix3x3f& out)
    {
        Matrix3x3f result;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                result.Get(r, c) = a.Get(r, 0) * b.Get(0, c) + a.Get(r, 1) * b.Get(1, c) + a.Get(r, 2) * b.Get(2, c);
        out = result;
    }

    // Rm(q)·diag(s).
    inline void RotationScale(const Quaternionf& q, const Vector3f& s, Matrix3x3f& out)
    {
        QuaternionToMatrix(q, out);
        out.Scale(s);
    }

    // diag(1/s)·Rm(conjugate q), reciprocals 0 below 1e-9.
    inline void InverseRotationScale(const Quaternionf& q, const Vector3f& s, Matrix3x3f& out)
    {
        QuaternionToMatrix(Conjugate(q), out);
        const float inverse[3] = { DivisionReciprocalOrZero(s.x), DivisionReciprocalOrZero(s.y), DivisionReciprocalOrZero(s.z) };
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                out.Get(r, c) *= inverse[r];
    }

    // v as a function returns it (x and y share one register). Built from three floats, gcc writes
    // x and y to the stack apart and reads them back with one 8-byte load, which the store buffer
    // cannot forward from two stores: the caller waits a dozen cycles. One 8-byte store forwards.
    inline Vector3f AsReturned(const Vector3f& v)
    {
        Vector3f out;
        _mm_storel_pi(reinterpret_cast<__m64*>(&out.x), _mm_unpacklo_ps(_mm_set_ss(v.x), _mm_set_ss(v.y)));
        out.z = v.z;
        return out;
    }

    inline Vector3f Position(const TransformHierarchy& h, int32_t slot) { return h.localTRS[slot].position.xyz(); }
    inline Quaternionf Rotation(const TransformHierarchy& h, int32_t slot) { return h.localTRS[slot].rotation.AsQuaternion(); }
    inline Vector3f Scale(const TransformHierarchy& h, int32_t slot) { return h.localTRS[slot].scale.xyz(); }

    // The world rotation-scale matrix: the product of the per-level Rm(R)·diag(S) from the root down.
    inline void WorldRotationScale(const TransformHierarchy& h, uint32_t slot, Matrix3x3f& out)
    {
        RotationScale(Rotation(h, (int32_t)slot), Scale(h, (int32_t)slot), out);
        for (int32_t a = h.parentIndices[slot]; a != -1; a = h.parentIndices[a])
        {
            Matrix3x3f level;
            RotationScale(Rotation(h, a), Scale(h, a), level);
            Multiply(level, out, out);
        }
    }

    // Slots from the root down to slot (inclusive), in a caller's buffer of the chain's depth.
    class AncestorChain
    {
    public:
        AncestorChain(const TransformHierarchy& h, int32_t slot) : m_Heap(kMemTempAlloc), m_Slots(m_Stack), m_Count(0)
        {
            uint32_t depth = 0;
            for (int32_t a = slot; a != -1; a = h.parentIndices[a])
                ++depth;
            if (depth > kStackDepth)
            {
                m_Heap.resize_uninitialized(depth);
                m_Slots = m_Heap.data();
            }
            m_Count = depth;
            uint32_t i = depth;
            for (int32_t a = slot; a != -1; a = h.parentIndices[a])
                m_Slots[--i] = a;
        }
        AncestorChain(const AncestorChain&) = delete;
        AncestorChain& operator=(const AncestorChain&) = delete;

        uint32_t Count() const { return m_Count; }
        int32_t operator[](uint32_t i) const { return m_Slots[i]; }

    private:
        enum { kStackDepth = 128 };
        int32_t m_Stack[kStackDepth];
        dynamic_array<int32_t> m_Heap;
        int32_t* m_Slots;
        uint32_t m_Count;
    };
}
