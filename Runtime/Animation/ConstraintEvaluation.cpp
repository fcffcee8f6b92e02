/*
 * Turns constraint records into new local position, rotation or scale values for the constrained
 * transforms. EvaluateConstraintJob walks one range of records; for each, EvaluateConstraintRecord
 * has the kind's value computed and then withholds any part that is not finite. A kind is computed
 * in a fixed sequence: blend the sources in world space, convert the result into the constrained
 * transform's parent space, blend from the rest value by the record's weight, then mask by axis.
 * Hierarchies are only read here, and results go to the output and its flags, so a record that
 * depends on another one's result needs that result written back before it is evaluated.
 */
#include "Runtime/Animation/ConstraintEvaluation.h"

#include "Runtime/Math/RotationOrder.h"

#include <algorithm>
#include <cmath>

namespace
{
    const float kConstraintDegToRad = 0.017453292f;
    // Compared with squared lengths, so it stands for a length of about 1e-15.
    const float kConstraintTinySqr = 1e-30f;
    const float kConstraintMinRotationWeight = 1e-6f;

    Vector3f ConstraintSlotPosition(const TransformHierarchy& h, uint32_t i) { return h.localTRS[i].position.xyz(); }
    Quaternionf ConstraintSlotRotation(const TransformHierarchy& h, uint32_t i) { return h.localTRS[i].rotation.AsQuaternion(); }
    Vector3f ConstraintSlotScale(const TransformHierarchy& h, uint32_t i) { return h.localTRS[i].scale.xyz(); }

    // Vectors of zero (or tiny) length give zero instead of NaNs.
    Vector3f ConstraintNormalizeOrZero(const Vector3f& v)
    {
        // A NaN length fails the comparison too, because the test is written as "not greater", so
        // NaN input also ends up as zero.
        const float sqr = SqrMagnitude(v);
        if (!(sqr > kConstraintTinySqr))
            return Vector3f(0.0f, 0.0f, 0.0f);
        return v / std::sqrt(sqr);
    }

    Quaternionf ConstraintNormalizeOrIdentity(const Quaternionf& q)
    {
        // Same negated test as for vectors: zero, tiny and NaN quaternions all become identity,
        // which leaves whatever they are multiplied with unturned.
        const float sqr = SqrMagnitude(q);
        if (!(sqr > kConstraintTinySqr))
            return Quaternionf::identity();
        return q / std::sqrt(sqr);
    }

    // Normalised through the reciprocal square root, without a threshold.
    Quaternionf ConstraintNormalizeUnchecked(const Quaternionf& q) { return q * (1.0f / std::sqrt(SqrMagnitude(q))); }

    // Inverse of the slot's world placement applied to a world point (positions, rotations and
    // scales of the slot and its ancestors, root first).
    Vector3f ConstraintInverseTransformPoint(const TransformHierarchy& h, uint32_t index, const Vector3f& point)
    {
        // The parent links lead from the slot up to the root, but the inverse has to be applied
        // from the root down, so the indices are collected first and then walked backwards.
        uint32_t chain[256];
        int count = 0;
        for (int32_t i = (int32_t)index; i >= 0 && count < 256; i = h.parentIndices[i])
            chain[count++] = (uint32_t)i;
        Vector3f p = point;
        for (int k = count - 1; k >= 0; --k)
        {
            const uint32_t i = chain[k];
            // A slot places a point by scaling, rotating and then translating, so undoing it runs
            // in the opposite order: subtract the position, rotate back, divide by the scale. The
            // conjugate is the inverse only for unit rotations.
            p = RotateVectorByQuat(Conjugate(ConstraintSlotRotation(h, i)), p - ConstraintSlotPosition(h, i));
            const Vector3f s = ConstraintSlotScale(h, i);
            // An axis scaled to almost nothing cannot be divided out; it yields 0 instead of an
            // infinity that would spread to the other axes at the next slot's rotation.
            p = Vector3f(std::fabs(s.x) < 1e-9f ? 0.0f : p.x / s.x, std::fabs(s.y) < 1e-9f ? 0.0f : p.y / s.y,
                         std::fabs(s.z) < 1e-9f ? 0.0f : p.z / s.z);
        }
        return p;
    }


    // Bits 0, 1 and 2 select x, y and z. With mask 5, x and z come from the driven value and y
    // keeps its present one.
    Vector3f ConstraintMasked(const Vector3f& driven, const Vector3f& present, int32_t mask)
    {
        return Vector3f((mask & 1) ? driven.x : present.x, (mask & 2) ? driven.y : present.y, (mask & 4) ? driven.z : present.z);
    }

    // Zero and NaN both give 0, so a zero scale multiplies through as exactly zero.
    float ConstraintSign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }

    // 3x3 matrices, row-major, for the world scale.
    struct ConstraintMat3
    {
        float m[3][3];
    };

    // The columns are the images of the three unit axes, so scaling a column later means scaling
    // along the slot's own axis before the rotation.
    ConstraintMat3 ConstraintRotationMatrix(const Quaternionf& q)
    {
        ConstraintMat3 r;
        const Vector3f ex = RotateVectorByQuat(q, Vector3f(1, 0, 0));
        const Vector3f ey = RotateVectorByQuat(q, Vector3f(0, 1, 0));
        const Vector3f ez = RotateVectorByQuat(q, Vector3f(0, 0, 1));
        const Vector3f cols[3] = { ex, ey, ez };
        for (int c = 0; c < 3; ++c)
        {
            r.m[0][c] = cols[c].x;
            r.m[1][c] = cols[c].y;
            r.m[2][c] = cols[c].z;
        }
        return r;
    }

    ConstraintMat3 ConstraintMultiply(const ConstraintMat3& a, const ConstraintMat3& b)
    {
        ConstraintMat3 r;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j)
                r.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
        return r;
    }

    // Effective weights: a single source keeps its raw weight; several are normalised by the
    // total, and a NaN total gives all of them 0.
    void ConstraintEffectiveWeights(const ConstraintJobRecord& record, float total, dynamic_array<float>& weights)
    {
        // Weights 1 and 3 become 0.25 and 0.75. The caller has already sent a total of exactly 0
        // down the rest path, so the division below does not meet it.
        const size_t n = record.sourceWeights.size();
        weights.resize_uninitialized(n);
        if (n == 1)
        {
            weights[0] = record.sourceWeights[0];
            return;
        }
        for (size_t j = 0; j < n; ++j)
            weights[j] = std::isnan(total) ? 0.0f : record.sourceWeights[j] / total;
    }

    // Callers look up the parent index only when this is false, so the cast of that index to
    // unsigned does not see a negative value.
    bool ConstraintIsRoot(const TransformAccess& a) { return a.index == 0 || a.hierarchy->parentIndices[a.index] < 0; }

    Vector3f ConstraintToParentPoint(const TransformAccess& constrained, const Vector3f& world)
    {
        if (ConstraintIsRoot(constrained))
            return world;
        return ConstraintInverseTransformPoint(*constrained.hierarchy, (uint32_t)constrained.hierarchy->parentIndices[constrained.index], world);
    }

    Quaternionf ConstraintToParentRotation(const TransformAccess& constrained, const Quaternionf& world)
    {
        if (ConstraintIsRoot(constrained))
            return world;
        return InverseTransformRotation(*constrained.hierarchy, (uint32_t)constrained.hierarchy->parentIndices[constrained.index], world);
    }

    // Step of finishing a rotation: from the rest rotation toward r by the weight, then masked per
    // Euler axis against the present rotation.
    Quaternionf ConstraintFinishRotation(const ConstraintJobRecord& record, const Quaternionf& restQ, Quaternionf r, const Quaternionf& present)
    {
        // q and -q are the same rotation, but blending toward the one on the far side would take
        // the long way round. After the flip, two unit quaternions blended with a weight from 0 to
        // 1 keep a squared length of at least 0.5, which is why the unchecked normalise suffices.
        if (Dot(restQ, r) < 0.0f)
            r = r * -1.0f;
        const Quaternionf v = ConstraintNormalizeUnchecked(restQ + (r - restQ) * record.weight);
        const int32_t mask = record.rotationAxes & 7;
        // With all axes driven the Euler round trip is skipped, and with it its rounding and its
        // ambiguity near gimbal lock.
        if (mask == 7)
            return v;
        // Both rotations are split and rebuilt in the same Euler order; mixing orders would make
        // the per-axis choice meaningless.
        const Vector3f e = QuaternionToEuler(v, OrderZXY);
        const Vector3f c = QuaternionToEuler(ConstraintNormalizeOrIdentity(present), OrderZXY);
        return EulerToQuaternion(ConstraintMasked(e, c, mask), OrderZXY);
    }

    // Rest 0, target 10 and weight 0.25 give 2.5 on the driven axes. The weight is not clamped
    // here, so 1.5 would overshoot to 15. Masked-out axes take the present value whole, regardless
    // of the weight.
    Vector3f ConstraintFinishVector(const Vector3f& rest, const Vector3f& target, float weight, const Vector3f& present, int32_t mask)
    {
        return ConstraintMasked(rest + (target - rest) * weight, present, mask);
    }

    // Successive normalised blend of world rotations; the first source over the threshold is taken
    // whole, later ones by their weights.
    Quaternionf ConstraintBlendRotations(const Quaternionf* rotations, const float* weights, size_t n)
    {
        Quaternionf b = Quaternionf::identity();
        bool first = true;
        for (size_t j = 0; j < n; ++j)
        {
            // Negative and NaN weights fail this test as well and are skipped. If no source
            // passes, the result is identity.
            if (!(weights[j] >= kConstraintMinRotationWeight))
                continue;
            Quaternionf m = rotations[j];
            // Taking the first source whole replaces the identity start value, which would
            // otherwise leak into the blend. It also means that a single source with weight 0.3
            // still gives its full rotation. The order of sources matters: three at 1/3 each
            // contribute roughly 4/9, 2/9 and 1/3, since each later step shrinks what came before.
            const float f = first ? 1.0f : weights[j];
            if (Dot(b, m) < 0.0f)
                m = m * -1.0f;
            b = ConstraintNormalizeUnchecked(b + (m - b) * f);
            first = false;
        }
        return ConstraintNormalizeOrIdentity(b);
    }

    // Used when there is nothing to blend. The rest values are output whole: neither the record's
    // weight nor its axis masks are applied here.
    void ConstraintRestPath(const ConstraintJobRecord& record, TransformTRS& out, int32_t& flags)
    {
        const Quaternionf restQ = ConstraintEulerDegreesToQuaternion(record.restRotation);
        switch (record.kind)
        {
            case kConstraintJobPosition:
                out.position = TransformVector4::FromVector3(record.restTranslation);
                flags |= kConstraintDrivesPosition;
                break;
            case kConstraintJobRotation:
            case kConstraintJobAim:
                out.rotation = TransformVector4::FromQuaternion(restQ);
                flags |= kConstraintDrivesRotation;
                break;
            case kConstraintJobScale:
                out.scale = TransformVector4::FromVector3(record.restScale);
                flags |= kConstraintDrivesScale;
                break;
            case kConstraintJobParent:
                out.position = TransformVector4::FromVector3(record.restTranslation);
                out.rotation = TransformVector4::FromQuaternion(restQ);
                flags |= kConstraintDrivesPosition | kConstraintDrivesRotation;
                break;
            default:
                break;
        }
    }

    // The result is not normalised and may be zero; the aim case normalises it and skips the roll
    // when it gives no usable direction.
    Vector3f ConstraintWorldUp(const ConstraintJobRecord& record, const Vector3f& constrainedWorld)
    {
        const bool hasObject = record.worldUpObject.hierarchy != nullptr;
        switch (record.worldUpMode)
        {
            // Up points from the constrained object to the up object, or to the world origin when
            // there is no object.
            case 1:
                return (hasObject ? ConstraintWorldPosition(*record.worldUpObject.hierarchy, record.worldUpObject.index) : Vector3f(0, 0, 0)) - constrainedWorld;
            // The up vector is given in the up object's frame and turned into world space by its
            // rotation; without an object it is taken as a world vector.
            case 2:
                return hasObject ? RotateVectorByQuat(ConstraintWorldRotation(*record.worldUpObject.hierarchy, record.worldUpObject.index), record.worldUpVector)
                                 : record.worldUpVector;
            case 3:
                return record.worldUpVector;
            // A zero up vector switches the roll correction off.
            case 4:
                return Vector3f(0, 0, 0);
            default:
                return Vector3f(0, 1, 0);
        }
    }
}

// The defaults are neutral for offsets and scales, but the axis masks start at 0, which keeps the
// present value on every axis of the weighted path. A builder has to set the masks of the parts it
// wants driven.
ConstraintJobRecord::ConstraintJobRecord()
    : kind(0), restTranslation(0, 0, 0), restRotation(0, 0, 0), restScale(1, 1, 1), offsetTranslation(0, 0, 0), offsetRotation(0, 0, 0),
      offsetScale(1, 1, 1), weight(1.0f), translationAxes(0), rotationAxes(0), scaleAxes(0), aimAxis(0, 0, 0), upAxis(0, 0, 0),
      worldUpVector(0, 0, 0), worldUpObject(TransformAccess::Null()), worldUpMode(0), sources(kMemAnimation), sourceWeights(kMemAnimation),
      sourceTranslationOffsets(kMemAnimation), sourceRotationOffsets(kMemAnimation), constrained(TransformAccess::Null())
{
}

Quaternionf ConstraintEulerDegreesToQuaternion(const Vector3f& degrees)
{
    return EulerToQuaternion(degrees * kConstraintDegToRad, OrderZXY);
}

// Shortest rotation that turns one direction onto another; the lengths do not matter, and a zero
// or NaN vector gives identity.
Quaternionf FromToRotation(const Vector3f& from, const Vector3f& to)
{
    const float fromSqr = SqrMagnitude(from), toSqr = SqrMagnitude(to);
    if (!(fromSqr > kConstraintTinySqr) || !(toSqr > kConstraintTinySqr))
        return Quaternionf::identity();
    const Vector3f a = from * (1.0f / std::sqrt(fromSqr));
    const Vector3f b = to * (1.0f / std::sqrt(toSqr));
    const float d = Dot(a, b);
    if (d >= 1.0f)
        return Quaternionf::identity();
    // Opposite directions have no unique turning axis and the general formula degenerates to near
    // zero length. Any axis perpendicular to a will do: it is crossed with x, or with y when a
    // itself lies along x. A quaternion with w = 0 is a half turn.
    if (d <= -0.999999f)
    {
        Vector3f axis = Cross(Vector3f(1, 0, 0), a);
        if (!(SqrMagnitude(axis) > 1e-6f))
            axis = Cross(Vector3f(0, 1, 0), a);
        const float sqr = SqrMagnitude(axis);
        if (!(sqr > kConstraintTinySqr))
            return Quaternionf::identity();
        axis = axis / std::sqrt(sqr);
        return Quaternionf(axis.x, axis.y, axis.z, 0.0f);
    }
    const Vector3f c = Cross(a, b);
    // The cross product and 1 + cos form an unnormalised half-angle quaternion. From x to y: c is
    // (0, 0, 1) and w is 0 + 1, which normalises to (0, 0, 0.707, 0.707), a quarter turn about z.
    return ConstraintNormalizeUnchecked(Quaternionf(c.x, c.y, c.z, d + std::sqrt(SqrMagnitude(a) * SqrMagnitude(b))));
}

Quaternionf InverseTransformRotation(const TransformHierarchy& h, uint32_t index, const Quaternionf& q)
{
    return Conjugate(ConstraintWorldRotation(h, index)) * q;
}

Vector3f ConstraintWorldPosition(const TransformHierarchy& h, uint32_t index)
{
    Vector3f p = ConstraintSlotPosition(h, index);
    // Each step takes p from one ancestor's child space into that ancestor's own parent space, so
    // after the root it is in world space.
    for (int32_t a = h.parentIndices[index]; a >= 0; a = h.parentIndices[a])
        p = ConstraintSlotPosition(h, (uint32_t)a) + RotateVectorByQuat(ConstraintSlotRotation(h, (uint32_t)a), Scale(p, ConstraintSlotScale(h, (uint32_t)a)));
    return p;
}

Quaternionf ConstraintWorldRotation(const TransformHierarchy& h, uint32_t index)
{
    Quaternionf q = ConstraintSlotRotation(h, index);
    for (int32_t a = h.parentIndices[index]; a >= 0; a = h.parentIndices[a])
    {
        const Vector3f s = ConstraintSlotScale(h, (uint32_t)a);
        // A mirroring ancestor flips the rotation's sense about the axes it does not mirror.
        if (s.y * s.z < 0.0f)
            q.x = -q.x;
        // For an ancestor scale of (-1, 1, 1) the x term stays and y and z change sign. This has
        // to happen before the ancestor's rotation is multiplied on, since its scale acts first.
        if (s.x * s.z < 0.0f)
            q.y = -q.y;
        if (s.x * s.y < 0.0f)
            q.z = -q.z;
        q = ConstraintSlotRotation(h, (uint32_t)a) * q;
    }
    return q;
}

Vector3f ConstraintWorldScale(const TransformHierarchy& h, uint32_t index)
{
    // Multiplies rotation times scale of each slot from the leaf up, which keeps the effect of
    // rotated, unevenly scaled ancestors. The matrix is filled on the first pass, and the loop
    // runs at least once because it starts at the slot itself.
    ConstraintMat3 m;
    bool first = true;
    for (int32_t i = (int32_t)index; i >= 0; i = h.parentIndices[i])
    {
        ConstraintMat3 rs = ConstraintRotationMatrix(ConstraintSlotRotation(h, (uint32_t)i));
        const Vector3f s = ConstraintSlotScale(h, (uint32_t)i);
        for (int r = 0; r < 3; ++r)
        {
            rs.m[r][0] *= s.x;
            rs.m[r][1] *= s.y;
            rs.m[r][2] *= s.z;
        }
        m = first ? rs : ConstraintMultiply(rs, m);
        first = false;
    }
    // Taking the world rotation out of the product leaves a matrix whose diagonal is the scale
    // along the object's own axes; off-diagonal shear is dropped.
    const ConstraintMat3 r = ConstraintRotationMatrix(ConstraintWorldRotation(h, index));
    // R is a rotation: its inverse is its transpose, and only the diagonal of R^T M is needed.
    Vector3f out;
    float* o = &out.x;
    for (int d = 0; d < 3; ++d)
        o[d] = r.m[0][d] * m.m[0][d] + r.m[1][d] * m.m[1][d] + r.m[2][d] * m.m[2][d];
    return out;
}

// Divides by the scales of the slot and its ancestors axis by axis, ignoring their rotations: 6
// under scales 2 and 3 becomes 1. An axis with almost no scale gives 0.
Vector3f InverseParentScale(const TransformHierarchy& h, uint32_t index, const Vector3f& v)
{
    Vector3f out = v;
    for (int32_t i = (int32_t)index; i >= 0; i = h.parentIndices[i])
    {
        const Vector3f s = ConstraintSlotScale(h, (uint32_t)i);
        out.x *= std::fabs(s.x) < 1e-9f ? 0.0f : 1.0f / s.x;
        out.y *= std::fabs(s.y) < 1e-9f ? 0.0f : 1.0f / s.y;
        out.z *= std::fabs(s.z) < 1e-9f ? 0.0f : 1.0f / s.z;
    }
    return out;
}

namespace
{
    void ConstraintEvaluateKind(const ConstraintJobRecord& record, TransformTRS& out, int32_t& flags)
{
    const int32_t kind = record.kind;
    if (kind != kConstraintJobPosition && kind != kConstraintJobRotation && kind != kConstraintJobScale && kind != kConstraintJobParent &&
        kind != kConstraintJobAim)
        return;
    const TransformAccess constrained = record.constrained;
    if (constrained.hierarchy == nullptr)
        return;
    // If the two arrays differ in length, entries beyond the shorter one take no part.
    const size_t n = std::min(record.sources.size(), record.sourceWeights.size());
    float total = 0.0f;
    for (size_t j = 0; j < n; ++j)
        total += record.sourceWeights[j];
    // Weights that cancel, such as 1 and -1, also land here. A NaN total does not compare equal to
    // 0 and goes on to the weighted path.
    if (n == 0 || total == 0.0f)
    {
        ConstraintRestPath(record, out, flags);
        return;
    }

    dynamic_array<float> weights(kMemTempJobAlloc);
    ConstraintEffectiveWeights(record, total, weights);

    const TransformHierarchy& ch = *constrained.hierarchy;
    // Local values, like the output: these are what masked-out axes fall back to.
    const Vector3f presentPosition = ConstraintSlotPosition(ch, constrained.index);
    const Quaternionf presentRotation = ConstraintSlotRotation(ch, constrained.index);
    const Vector3f presentScale = ConstraintSlotScale(ch, constrained.index);
    const Quaternionf restQ = ConstraintEulerDegreesToQuaternion(record.restRotation);
    const Quaternionf offQ = ConstraintEulerDegreesToQuaternion(record.offsetRotation);

    switch (kind)
    {
        case kConstraintJobPosition:
        {
            Vector3f x(0, 0, 0);
            for (size_t j = 0; j < n; ++j)
                x = x + weights[j] * ConstraintWorldPosition(*record.sources[j].hierarchy, record.sources[j].index);
            // The offset is added after this conversion, so it is measured along the parent's axes
            // and in its scale. Sources at x = 0 and 10 with weights 1 and 3 meet at 7.5 in world
            // space before it.
            x = ConstraintToParentPoint(constrained, x);
            out.position = TransformVector4::FromVector3(
                ConstraintFinishVector(record.restTranslation, x + record.offsetTranslation, record.weight, presentPosition, record.translationAxes));
            flags |= kConstraintDrivesPosition;
            break;
        }
        case kConstraintJobRotation:
        {
            dynamic_array<Quaternionf> rotations(kMemTempJobAlloc);
            rotations.resize_uninitialized(n);
            for (size_t j = 0; j < n; ++j)
                rotations[j] = ConstraintWorldRotation(*record.sources[j].hierarchy, record.sources[j].index);
            // The offset is multiplied on the right, so it turns about the axes of the blended
            // rotation, not about the parent's.
            const Quaternionf x = ConstraintToParentRotation(constrained, ConstraintBlendRotations(rotations.data(), weights.data(), n));
            out.rotation = TransformVector4::FromQuaternion(ConstraintFinishRotation(record, restQ, x * offQ, presentRotation));
            flags |= kConstraintDrivesRotation;
            break;
        }
        case kConstraintJobScale:
        {
            // Weighted geometric mean that multiplies the signs; weights are always normalised here.
            Vector3f x(1, 1, 1);
            for (size_t j = 0; j < n; ++j)
            {
                const Vector3f s = ConstraintWorldScale(*record.sources[j].hierarchy, record.sources[j].index);
                const float w = record.sourceWeights[j] / total;
                // Logarithms are averaged instead of the scales: with equal weights, 2 and 8 give
                // 2^(0.5 + 1.5) = 4.
                for (int c = 0; c < 3; ++c)
                {
                    // For a scale of 0 the logarithm is minus infinity; the floor of -127 keeps
                    // the power finite and the zero sign makes the product 0.
                    const float sc = (&s.x)[c];
                    (&x.x)[c] *= ConstraintSign(sc) * std::exp2(std::max(-127.0f, w * std::log2(std::fabs(sc))));
                }
            }
            if (!ConstraintIsRoot(constrained))
                x = InverseParentScale(ch, (uint32_t)ch.parentIndices[constrained.index], x);
            // The offset counts once per source: its sign survives only for an odd source count.
            const float exponent = (float)n / total;
            for (int c = 0; c < 3; ++c)
            {
                const float off = (&record.offsetScale.x)[c];
                const float sign = (n % 2 == 0) ? (off == 0.0f ? 0.0f : 1.0f) : ConstraintSign(off);
                float& value = (&x.x)[c];
                // Two sources of weight 0.5 give an exponent of 2 / 1, so an offset of 3
                // multiplies the scale by 9.
                value *= sign * std::exp2(std::max(-127.0f, exponent * std::log2(std::fabs(off))));
                if (!std::isfinite(value))
                    value = 1.0f;
            }
            out.scale = TransformVector4::FromVector3(ConstraintFinishVector(record.restScale, x, record.weight, presentScale, record.scaleAxes));
            flags |= kConstraintDrivesScale;
            break;
        }
        case kConstraintJobParent:
        {
            dynamic_array<Quaternionf> rotations(kMemTempJobAlloc);
            rotations.resize_uninitialized(n);
            Vector3f p(0, 0, 0);
            for (size_t j = 0; j < n; ++j)
            {
                const TransformAccess& s = record.sources[j];
                const Quaternionf q = ConstraintNormalizeOrIdentity(ConstraintWorldRotation(*s.hierarchy, s.index));
                // The offset arrays may be shorter than the source list; a source without an entry
                // has no offset.
                const Vector3f t = j < record.sourceTranslationOffsets.size() ? record.sourceTranslationOffsets[j] : Vector3f(0, 0, 0);
                const Vector3f o = j < record.sourceRotationOffsets.size() ? record.sourceRotationOffsets[j] : Vector3f(0, 0, 0);
                // The translation offset lives in the source's rotated frame, the rotation offset on its right.
                p = p + weights[j] * (ConstraintWorldPosition(*s.hierarchy, s.index) + RotateVectorByQuat(q, t));
                rotations[j] = q * ConstraintNormalizeOrIdentity(ConstraintEulerDegreesToQuaternion(o));
            }
            const Quaternionf b = ConstraintToParentRotation(constrained, ConstraintBlendRotations(rotations.data(), weights.data(), n));
            p = ConstraintToParentPoint(constrained, p);
            // The offsets are already inside each source's contribution, so the record's single
            // translation and rotation offsets are not used for this kind.
            out.position = TransformVector4::FromVector3(ConstraintFinishVector(record.restTranslation, p, record.weight, presentPosition, record.translationAxes));
            out.rotation = TransformVector4::FromQuaternion(ConstraintFinishRotation(record, restQ, b, presentRotation));
            flags |= kConstraintDrivesPosition | kConstraintDrivesRotation;
            break;
        }
        case kConstraintJobAim:
        {
            Vector3f target(0, 0, 0);
            for (size_t j = 0; j < n; ++j)
                target = target + weights[j] * ConstraintWorldPosition(*record.sources[j].hierarchy, record.sources[j].index);
            const Vector3f c = ConstraintWorldPosition(ch, constrained.index);
            const Vector3f d = ConstraintNormalizeOrZero(target - c);
            // The normalised vectors have a squared length of 1 or 0, so comparing with 0.5 below
            // tells the two apart, and NaN fails as well.
            const Vector3f a = ConstraintNormalizeOrZero(record.aimAxis);
            // Without a direction to aim along (target on the object or not finite) or an axis to
            // aim with there is nothing to turn toward: the present rotation stays.
            if (!(SqrMagnitude(d) > 0.5f) || !(SqrMagnitude(a) > 0.5f))
                break;
            const Vector3f u = ConstraintNormalizeOrZero(record.upAxis);
            const Vector3f w = ConstraintNormalizeOrZero(ConstraintWorldUp(record, c));
            // This turns the aim axis onto the direction but leaves the roll around that direction
            // undecided, which the up vectors settle next.
            const Quaternionf q1 = FromToRotation(a, d);
            const Vector3f u1 = ConstraintNormalizeOrZero(RotateVectorByQuat(q1, u));
            // Crossing twice with d leaves the negated part of the vector perpendicular to d. Both
            // up vectors are negated alike, so the angle between them is unchanged. An up vector
            // parallel to d gives zero, and then no roll is applied.
            const Vector3f wPerp = ConstraintNormalizeOrZero(Cross(d, ConstraintNormalizeOrZero(Cross(d, w))));
            const Vector3f uPerp = ConstraintNormalizeOrZero(Cross(d, ConstraintNormalizeOrZero(Cross(d, u1))));
            Quaternionf roll = Quaternionf::identity();
            if (SqrMagnitude(wPerp) > 1e-12f && SqrMagnitude(uPerp) > 1e-12f)
            {
                roll = FromToRotation(uPerp, wPerp);
                // When the two are opposite, FromToRotation picks an arbitrary perpendicular axis,
                // which could swing the aim off the target. A half turn about d itself fixes the
                // roll and keeps the aim.
                if (std::fabs(roll.w) <= 1e-6f)
                    roll = Quaternionf(d.x, d.y, d.z, roll.w);
            }
            Quaternionf q = ConstraintNormalizeOrIdentity(roll * q1);
            q = ConstraintToParentRotation(constrained, q);
            const Quaternionf r = ConstraintNormalizeOrIdentity(q * offQ);
            out.rotation = TransformVector4::FromQuaternion(ConstraintFinishRotation(record, restQ, r, presentRotation));
            flags |= kConstraintDrivesRotation;
            break;
        }
        default:
            break;
    }
}

    bool ConstraintFinite(const TransformVector4& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z) && std::isfinite(v.w); }
}

// A rejected part loses only its flag: out may still hold the non-finite value, so a reader has to
// check the flags before using it. Bits already set in flags are kept, so the caller has to start
// from 0.
void EvaluateConstraintRecord(const ConstraintJobRecord& record, TransformTRS& out, int32_t& flags)
{
    int32_t driven = 0;
    ConstraintEvaluateKind(record, out, driven);
    // Non-finite sources or weights must not reach the transform: such a part stays as it is.
    if ((driven & kConstraintDrivesPosition) && !ConstraintFinite(out.position))
        driven &= ~kConstraintDrivesPosition;
    if ((driven & kConstraintDrivesRotation) && !ConstraintFinite(out.rotation))
        driven &= ~kConstraintDrivesRotation;
    if ((driven & kConstraintDrivesScale) && !ConstraintFinite(out.scale))
        driven &= ~kConstraintDrivesScale;
    flags |= driven;
}

void EvaluateConstraintJob(void* jobData, unsigned rangeIndex)
{
    ConstraintJobData& data = *static_cast<ConstraintJobData*>(jobData);
    // A call with an index beyond the ranges in use does nothing.
    if ((int)rangeIndex >= data.rangeCount)
        return;
    const JobRange& range = data.ranges[rangeIndex];
    // Records, outputs and flags are parallel arrays sharing one index. Ranges must not overlap if
    // they run at the same time, since each call writes the outputs and flags of its own entries
    // without locking.
    for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        EvaluateConstraintRecord(data.records[i], data.outputs[i], data.flags[i]);
}
