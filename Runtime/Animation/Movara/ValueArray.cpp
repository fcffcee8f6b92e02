/*
 * Fills value arrays from one animation clip, either from its evaluated curve output or from the
 * start, stop and reference values held in the clip. A value's index in its group leads through
 * ClipValueBinding to a first curve index. ValueCurveSource and ValueDeltaSource check that index
 * and read the floats, so the vector and rotation fetches serve both paths. The curve path puts a
 * default in place of an unbound value and records the outcome in an output mask. The delta path
 * writes no mask: its array functions leave an unbound value as it was, while the single-transform
 * one writes a neutral value.
 */
#include "Runtime/Animation/Movara/ValueArray.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Movara/MovaraTransfer.h"

#include <cmath>

namespace movara
{
namespace animation
{
namespace
{
    // Sign vectors A and B of the six rotation orders.
    const math::float4 kEulerSignA[6] = {
        { 1, 1, 1, 1 }, { 1, 1, 1, 1 }, { 1, -1, 1, 1 }, { 1, 1, 1, 1 }, { 1, -1, 1, 1 }, { 1, -1, 1, 1 },
    };
    // EulerToQuat multiplies A into the first product of each quaternion component and B into the
    // second. The row index is the rotation order, so the rows of both tables must stay in step.
    const math::float4 kEulerSignB[6] = {
        { -1, 1, -1, 1 }, { 1, 1, -1, -1 }, { -1, 1, 1, 1 }, { -1, 1, 1, -1 }, { 1, 1, -1, 1 }, { 1, 1, 1, -1 },
    };

    // sin(2 pi t) on [-0.25, 0.25].
    float ValueSinPolynomial(float t)
    {
        // The polynomial is odd in t, so the sign of the result follows the sign of t. At the end
        // of the range, t = 0.25, the terms add up to about 1.5708 - 0.6460 + 0.0797 - 0.0047 +
        // 0.0002 = 1.0. Outside the range the high powers take over and the result is no longer a
        // sine.
        const float t2 = t * t;
        return t * (6.2831850f + t2 * (-41.341660f + t2 * (81.601822f + t2 * (-76.568619f + t2 * 39.657032f))));
    }

    // Signed distance to the nearest whole number, from -0.5 to 0.5: 1.75 gives -0.25 and 1.25
    // gives 0.25. This drops whole turns from an angle.
    float ValueFraction(float u) { return u - std::nearbyint(u); }

    // Curve values by index with the count that bounds them.
    struct ValueCurveSource
    {
        const float* values;
        std::uint32_t count;
        // The sum is made in 64 bits so that a large index cannot wrap round and pass. With count
        // 10 and width 4, index 6 passes (6 + 4 = 10) and index 7 does not. The read operator
        // below does no check of its own, so this must be asked first.
        bool Has(std::int32_t index, std::uint32_t width) const { return index >= 0 && values != nullptr && std::uint64_t(index) + width <= count; }
        float operator()(std::int32_t index) const { return values[index]; }
    };

    // Member pointers let one function serve the five mask groups. No mask at all selects every
    // entry, but a mask that is present and too short, or has no bytes for the group, selects
    // nothing beyond what it holds.
    bool ValueReadMaskSet(const ValueArrayMask* mask, const OffsetPtr<std::uint8_t> ValueArrayMask::*group, std::uint32_t ValueArrayMask::*count, std::uint32_t i)
    {
        if (mask == nullptr)
            return true;
        return i < mask->*count && (mask->*group).Get() != nullptr && (mask->*group)[i] != 0;
    }

    // An entry the mask has no room for is dropped silently, so an output mask may be shorter than
    // the value array it goes with.
    void ValueWriteMask(ValueArrayMask& mask, const OffsetPtr<std::uint8_t> ValueArrayMask::*group, std::uint32_t ValueArrayMask::*count, std::uint32_t i, bool value)
    {
        if (i < mask.*count && (mask.*group).Get() != nullptr)
            (mask.*group)[i] = value ? 1 : 0;
    }

    // A missing index array reads as -1 for each value, which Has() rejects, so a whole group can
    // be left unbound by leaving its pointer null. The index i is not checked here; callers keep
    // it within the size of the binding arrays.
    std::int32_t ValueBindingIndex(const std::int16_t* indices, std::uint32_t i) { return indices != nullptr ? indices[i] : -1; }

    // On failure out is not touched. The callers depend on this: some pass the final output
    // element directly and then either write a default over it or keep its old content.
    template<class Source>
    bool ValueFetchVector(const Source& source, std::int32_t index, math::float3& out)
    {
        if (!source.Has(index, 3))
            return false;
        out = math::MakeFloat3(source(index), source(index + 1), source(index + 2));
        return true;
    }

    // A quaternion (normalised when asked) or Euler angles by the value's rotation order.
    template<class Source>
    bool ValueFetchRotation(const Source& source, const ClipValueBinding& binding, std::uint32_t i, bool normalise, math::float4& out)
    {
        const std::int32_t quaternion = ValueBindingIndex(binding.m_QuaternionIndex, i);
        // Only -1 leads to the Euler curves. Any other quaternion index that does not fit the
        // source makes the fetch fail without trying Euler, so a value bound both ways takes the
        // quaternion.
        if (quaternion != -1)
        {
            if (!source.Has(quaternion, 4))
                return false;
            math::float4 q{ source(quaternion), source(quaternion + 1), source(quaternion + 2), source(quaternion + 3) };
            if (normalise)
            {
                const float lengthSquared = math::Dot(q, q);
                // The threshold keeps the division away from a zero length. A NaN length also
                // fails the comparison, so both cases end as the identity rotation.
                if (lengthSquared > 1e-30f)
                {
                    const float length = std::sqrt(lengthSquared);
                    q = math::float4{ q.x / length, q.y / length, q.z / length, q.w / length };
                }
                else
                {
                    q = math::QuatIdentity();
                }
            }
            out = q;
            return true;
        }
        const std::int32_t euler = ValueBindingIndex(binding.m_EulerIndex, i);
        if (!source.Has(euler, 3))
            return false;
        // Without an order array the angles are taken in order 0, the same order EulerToQuat falls
        // back to for a number out of range.
        const int order = binding.m_RotationOrder != nullptr ? binding.m_RotationOrder[i] : 0;
        out = EulerToQuat(math::MakeFloat3(source(euler), source(euler + 1), source(euler + 2)), order);
        return true;
    }

    std::uint32_t ValueGroupCount(std::uint32_t a, std::uint32_t b) { return a < b ? a : b; }

    void ValueFetchFloats(const ValueArray& defaults, const ValueCurveSource& source, const ClipValueBinding& binding,
        ValueArray& output, ValueArrayMask& outputMask, bool defaultMask, const ValueArrayMask* readMask)
    {
        // Entries past the shorter of output and defaults are not visited, since an unbound entry
        // needs a default to copy.
        const std::uint32_t count = ValueGroupCount(output.m_FloatCount, defaults.m_FloatCount);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            // A value that is not selected keeps both its old content and its old mask byte. This
            // differs from an unbound value, which gets the default and defaultMask.
            if (!ValueReadMaskSet(readMask, &ValueArrayMask::m_FloatValues, &ValueArrayMask::m_FloatCount, i))
                continue;
            const std::int32_t index = ValueBindingIndex(binding.m_FloatIndex, i);
            const bool bound = source.Has(index, 1);
            output.m_FloatValues[i] = bound ? source(index) : defaults.m_FloatValues[i];
            ValueWriteMask(outputMask, &ValueArrayMask::m_FloatValues, &ValueArrayMask::m_FloatCount, i, bound ? true : defaultMask);
        }
    }

    // The integer of a curve value: truncated, or the first word of a reference table entry.
    bool ValueFetchInt(const ValueCurveSource& source, const ClipValueBinding& binding, std::uint32_t i, std::uint32_t referenceStride, std::int32_t& out)
    {
        const std::int32_t index = ValueBindingIndex(binding.m_IntIndex, i);
        if (!source.Has(index, 1))
            return false;
        const float value = source(index);
        if (binding.m_IntIsReference != nullptr && binding.m_IntIsReference[i] != 0)
        {
            // The test is written as a negated range so that NaN fails too. The range also keeps
            // the conversion to an unsigned 32-bit integer below defined, as a float outside it
            // has no valid result.
            if (!(value >= 0.0f && value < 4294967296.0f) || binding.m_ReferenceTable == nullptr)
                return false;
            const std::uint32_t entry = std::uint32_t(value);
            if (entry >= binding.m_ReferenceCount)
                return false;
            // referenceStride is in bytes: entry 3 with a stride of 8 is read from byte 24. The
            // table is a plain byte pointer with no promised alignment, hence memcpy instead of an
            // integer read. The table must hold m_ReferenceCount entries of that stride.
            std::memcpy(&out, binding.m_ReferenceTable + std::size_t(entry) * referenceStride, sizeof(out));
            return true;
        }
        // Both bounds are exclusive and NaN fails them, so such values count as unbound. Inside
        // the range the conversion cuts toward zero: 2.9 gives 2 and -2.9 gives -2.
        if (!(value > -2147483648.0f && value < 2147483648.0f))
            return false;
        out = std::int32_t(value);
        return true;
    }

    // Start, stop and reference values of one clip curve.
    struct ValueDeltaSource
    {
        enum Which { kStart, kStop, kReference };
        // The clip is held by reference, so a source must not outlive it.
        const ClipMuscleConstant& clip;
        Which which;
        bool Has(std::int32_t index, std::uint32_t width) const
        {
            // Only the start/stop array bounds the index, for reference reads as well. The
            // reference pose may be shorter or missing because the read operator has a fallback.
            return index >= 0 && !clip.m_ValueArrayDelta.IsNull() && std::uint64_t(index) + width <= clip.m_ValueArrayCount;
        }
        float operator()(std::int32_t index) const
        {
            // The choice is made for each float separately. A curve past the end of the reference
            // pose uses its start value as the reference, so with 5 reference values, index 4
            // reads the pose and index 5 reads the start.
            if (which == kReference && !clip.m_ValueArrayReferencePose.IsNull() && std::uint32_t(index) < clip.m_ValueArrayReferencePoseCount)
                return clip.m_ValueArrayReferencePose[index];
            return which == kStop ? clip.m_ValueArrayDelta[index].m_Stop : clip.m_ValueArrayDelta[index].m_Start;
        }
    };

    void ValueDeltaFloats(const ClipMuscleConstant& clip, const ClipValueBinding& binding, const ValueArrayMask& readMask,
        ValueArray& start, ValueArray& stop, ValueArray& reference)
    {
        const ValueDeltaSource sources[3] = { { clip, ValueDeltaSource::kStart }, { clip, ValueDeltaSource::kStop }, { clip, ValueDeltaSource::kReference } };
        ValueArray* outputs[3] = { &start, &stop, &reference };
        for (int k = 0; k < 3; ++k)
        {
            // Each output is walked by its own count, so the three arrays may differ in size. An
            // entry that is not selected or not bound keeps what the array held before the call.
            for (std::uint32_t i = 0; i < outputs[k]->m_FloatCount; ++i)
            {
                const std::int32_t index = ValueBindingIndex(binding.m_FloatIndex, i);
                if (ValueReadMaskSet(&readMask, &ValueArrayMask::m_FloatValues, &ValueArrayMask::m_FloatCount, i) && sources[k].Has(index, 1))
                    outputs[k]->m_FloatValues[i] = sources[k](index);
            }
        }
    }
} // namespace

    void MovaraSinCos(float radians, float& sine, float& cosine)
    {
        // Working in turns lets ValueFraction remove whole revolutions before the polynomial runs.
        // Both results use the cosine form sin(0.25 - |t|) in turns, whose argument stays in
        // [-0.25, 0.25] for t in [-0.5, 0.5]; sine is the cosine of an angle a quarter turn
        // earlier. For 60 degrees, turns is 1/6: the cosine takes 0.0833 turns and gives 0.5, the
        // sine takes 0.1667 turns and gives 0.866.
        const float turns = radians * (1.0f / (2.0f * 3.14159265358979f));
        cosine = ValueSinPolynomial(0.25f - std::fabs(ValueFraction(turns)));
        sine = ValueSinPolynomial(0.25f - std::fabs(ValueFraction(turns - 0.25f)));
    }

    math::float4 EulerToQuat(const math::float3& degrees, int order)
    {
        if (order < 0 || order > 5)
            order = 0;
        // A quaternion holds the sine and cosine of half the angle, so the halving is folded into
        // the conversion from degrees.
        const float toHalfRadians = 3.14159265358979f / 180.0f * 0.5f;
        float sx, sy, sz, cx, cy, cz;
        MovaraSinCos(degrees.x * toHalfRadians, sx, cx);
        MovaraSinCos(degrees.y * toHalfRadians, sy, cy);
        MovaraSinCos(degrees.z * toHalfRadians, sz, cz);
        const math::float4& a = kEulerSignA[order];
        const math::float4& b = kEulerSignB[order];
        // For 90 degrees about x in order 0, sx and cx are 0.7071, the other sines are 0 and the
        // other cosines 1. The products with sy or sz vanish and the result is (0.7071, 0, 0,
        // 0.7071).
        return math::float4{
            a.x * sx * cy * cz + b.x * cx * sy * sz,
            a.y * sx * cy * sz + b.y * cx * sy * cz,
            a.z * cx * cy * sz + b.z * sx * sy * cz,
            a.w * cx * cy * cz + b.w * sx * sy * sz };
    }

    template<class TransferFunction>
    void ValueArray::Transfer(TransferFunction& transfer)
    {
        // Each count goes before its array because the array transfer takes the count as its
        // length. The sequence of these calls fixes the order in which the fields are transferred.
        TRANSFER(m_PositionCount);
        transfer.TransferOffsetArray(m_PositionValues.Get(), m_PositionCount, "m_PositionValues");
        TRANSFER(m_QuaternionCount);
        transfer.TransferOffsetArray(m_QuaternionValues.Get(), m_QuaternionCount, "m_QuaternionValues");
        TRANSFER(m_ScaleCount);
        transfer.TransferOffsetArray(m_ScaleValues.Get(), m_ScaleCount, "m_ScaleValues");
        TRANSFER(m_FloatCount);
        transfer.TransferOffsetArray(m_FloatValues.Get(), m_FloatCount, "m_FloatValues");
        TRANSFER(m_IntCount);
        transfer.TransferOffsetArray(m_IntValues.Get(), m_IntCount, "m_IntValues");
        TRANSFER(m_BoolCount);
        transfer.TransferOffsetArray(m_BoolValues.Get(), m_BoolCount, "m_BoolValues");
    }

    // The template body is in this source file, so a transfer type used from elsewhere needs an
    // explicit instantiation here to link.
    template void ValueArray::Transfer(BlobWrite&);
    template void ValueArray::Transfer(BlobSize&);

    void ValuesFromClip(const ValueArray& defaults, const CurveOutput& curves, const ClipValueBinding& binding, std::uint32_t referenceStride,
        ValueArray& output, ValueArrayMask& outputMask, bool defaultMask, const ValueArrayMask* readMask)
    {
        // The source borrows the curve values, which must stay alive during the call. The groups
        // below follow one pattern: skip what readMask excludes, fetch, fall back to the default,
        // then write the mask. Bool values are not handled here.
        const ValueCurveSource source{ curves.m_Values, curves.m_Count };
        std::uint32_t count = ValueGroupCount(output.m_PositionCount, defaults.m_PositionCount);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            if (!ValueReadMaskSet(readMask, &ValueArrayMask::m_PositionValues, &ValueArrayMask::m_PositionCount, i))
                continue;
            const bool bound = ValueFetchVector(source, ValueBindingIndex(binding.m_PositionIndex, i), output.m_PositionValues[i]);
            if (!bound)
                output.m_PositionValues[i] = defaults.m_PositionValues[i];
            ValueWriteMask(outputMask, &ValueArrayMask::m_PositionValues, &ValueArrayMask::m_PositionCount, i, bound ? true : defaultMask);
        }
        count = ValueGroupCount(output.m_QuaternionCount, defaults.m_QuaternionCount);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            if (!ValueReadMaskSet(readMask, &ValueArrayMask::m_QuaternionValues, &ValueArrayMask::m_QuaternionCount, i))
                continue;
            // Curve quaternions are normalised on this path, whereas the delta functions below
            // pass false and keep the stored components.
            const bool bound = ValueFetchRotation(source, binding, i, true, output.m_QuaternionValues[i]);
            if (!bound)
                output.m_QuaternionValues[i] = defaults.m_QuaternionValues[i];
            ValueWriteMask(outputMask, &ValueArrayMask::m_QuaternionValues, &ValueArrayMask::m_QuaternionCount, i, bound ? true : defaultMask);
        }
        count = ValueGroupCount(output.m_ScaleCount, defaults.m_ScaleCount);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            if (!ValueReadMaskSet(readMask, &ValueArrayMask::m_ScaleValues, &ValueArrayMask::m_ScaleCount, i))
                continue;
            const bool bound = ValueFetchVector(source, ValueBindingIndex(binding.m_ScaleIndex, i), output.m_ScaleValues[i]);
            if (!bound)
                output.m_ScaleValues[i] = defaults.m_ScaleValues[i];
            ValueWriteMask(outputMask, &ValueArrayMask::m_ScaleValues, &ValueArrayMask::m_ScaleCount, i, bound ? true : defaultMask);
        }
        ValueFetchFloats(defaults, source, binding, output, outputMask, defaultMask, readMask);
        count = ValueGroupCount(output.m_IntCount, defaults.m_IntCount);
        for (std::uint32_t i = 0; i < count; ++i)
        {
            if (!ValueReadMaskSet(readMask, &ValueArrayMask::m_IntValues, &ValueArrayMask::m_IntCount, i))
                continue;
            // A reference index outside the table, or a number that does not fit an integer, is
            // reported as unbound, so the default integer takes its place.
            const bool bound = ValueFetchInt(source, binding, i, referenceStride, output.m_IntValues[i]);
            if (!bound)
                output.m_IntValues[i] = defaults.m_IntValues[i];
            ValueWriteMask(outputMask, &ValueArrayMask::m_IntValues, &ValueArrayMask::m_IntCount, i, bound ? true : defaultMask);
        }
    }

    void FloatValuesFromClip(const ValueArray& defaults, const CurveOutput& curves, const ClipValueBinding& binding,
        ValueArray& output, ValueArrayMask& outputMask, bool defaultMask, const ValueArrayMask* readMask)
    {
        ValueFetchFloats(defaults, ValueCurveSource{ curves.m_Values, curves.m_Count }, binding, output, outputMask, defaultMask, readMask);
    }

    void TransformFromClip(std::int32_t positionIndex, std::int32_t rotationIndex, std::int32_t scaleIndex, const ValueArray& defaults,
        const CurveOutput& curves, const ClipValueBinding& binding, ValueArray& output, ValueArrayMask& outputMask, bool defaultMask)
    {
        const ValueCurveSource source{ curves.m_Values, curves.m_Count };
        // The three indices are places in the value groups, not curve indices; the binding turns
        // them into curve indices. A negative or too large index skips that part of the transform
        // and leaves its value and mask byte alone.
        if (positionIndex >= 0 && std::uint32_t(positionIndex) < ValueGroupCount(output.m_PositionCount, defaults.m_PositionCount))
        {
            const std::uint32_t i = std::uint32_t(positionIndex);
            const bool bound = ValueFetchVector(source, ValueBindingIndex(binding.m_PositionIndex, i), output.m_PositionValues[i]);
            if (!bound)
                output.m_PositionValues[i] = defaults.m_PositionValues[i];
            ValueWriteMask(outputMask, &ValueArrayMask::m_PositionValues, &ValueArrayMask::m_PositionCount, i, bound ? true : defaultMask);
        }
        if (rotationIndex >= 0 && std::uint32_t(rotationIndex) < ValueGroupCount(output.m_QuaternionCount, defaults.m_QuaternionCount))
        {
            const std::uint32_t i = std::uint32_t(rotationIndex);
            const bool bound = ValueFetchRotation(source, binding, i, true, output.m_QuaternionValues[i]);
            if (!bound)
                output.m_QuaternionValues[i] = defaults.m_QuaternionValues[i];
            ValueWriteMask(outputMask, &ValueArrayMask::m_QuaternionValues, &ValueArrayMask::m_QuaternionCount, i, bound ? true : defaultMask);
        }
        if (scaleIndex >= 0 && std::uint32_t(scaleIndex) < ValueGroupCount(output.m_ScaleCount, defaults.m_ScaleCount))
        {
            const std::uint32_t i = std::uint32_t(scaleIndex);
            const bool bound = ValueFetchVector(source, ValueBindingIndex(binding.m_ScaleIndex, i), output.m_ScaleValues[i]);
            if (!bound)
                output.m_ScaleValues[i] = defaults.m_ScaleValues[i];
            ValueWriteMask(outputMask, &ValueArrayMask::m_ScaleValues, &ValueArrayMask::m_ScaleCount, i, bound ? true : defaultMask);
        }
    }

    void ValuesFromClipDelta(const ClipMuscleConstant& clip, const ClipValueBinding& binding, const ValueArrayMask& readMask,
        ValueArray& start, ValueArray& stop, ValueArray& reference)
    {
        const ValueDeltaSource sources[3] = { { clip, ValueDeltaSource::kStart }, { clip, ValueDeltaSource::kStop }, { clip, ValueDeltaSource::kReference } };
        ValueArray* outputs[3] = { &start, &stop, &reference };
        for (int k = 0; k < 3; ++k)
        {
            // The results of the fetches are ignored on purpose of the contract above: an unbound
            // value stays as the caller prepared it, so the arrays need sensible content before
            // the call. Integers and bools are not written.
            ValueArray& out = *outputs[k];
            for (std::uint32_t i = 0; i < out.m_PositionCount; ++i)
                if (ValueReadMaskSet(&readMask, &ValueArrayMask::m_PositionValues, &ValueArrayMask::m_PositionCount, i))
                    ValueFetchVector(sources[k], ValueBindingIndex(binding.m_PositionIndex, i), out.m_PositionValues[i]);
            for (std::uint32_t i = 0; i < out.m_QuaternionCount; ++i)
                if (ValueReadMaskSet(&readMask, &ValueArrayMask::m_QuaternionValues, &ValueArrayMask::m_QuaternionCount, i))
                    ValueFetchRotation(sources[k], binding, i, false, out.m_QuaternionValues[i]);
            for (std::uint32_t i = 0; i < out.m_ScaleCount; ++i)
                if (ValueReadMaskSet(&readMask, &ValueArrayMask::m_ScaleValues, &ValueArrayMask::m_ScaleCount, i))
                    ValueFetchVector(sources[k], ValueBindingIndex(binding.m_ScaleIndex, i), out.m_ScaleValues[i]);
        }
        ValueDeltaFloats(clip, binding, readMask, start, stop, reference);
    }

    void FloatValuesFromClipDelta(const ClipMuscleConstant& clip, const ClipValueBinding& binding, const ValueArrayMask& readMask,
        ValueArray& start, ValueArray& stop, ValueArray& reference)
    {
        ValueDeltaFloats(clip, binding, readMask, start, stop, reference);
    }

    void TransformFromClipDelta(std::int32_t positionIndex, std::int32_t rotationIndex, std::int32_t scaleIndex, const ClipMuscleConstant& clip,
        const ClipValueBinding& binding, const ValueArrayMask& readMask, math::xform& start, math::xform& stop, math::xform& reference)
    {
        const ValueDeltaSource sources[3] = { { clip, ValueDeltaSource::kStart }, { clip, ValueDeltaSource::kStop }, { clip, ValueDeltaSource::kReference } };
        math::xform* outputs[3] = { &start, &stop, &reference };
        for (int k = 0; k < 3; ++k)
        {
            math::xform& out = *outputs[k];
            // The sign is tested before the cast, as a negative index would turn into a huge
            // unsigned one. The mask count is also what bounds the read of the binding array, so
            // the binding needs at least as many entries as the mask.
            const bool position = positionIndex >= 0 && ValueReadMaskSet(&readMask, &ValueArrayMask::m_PositionValues, &ValueArrayMask::m_PositionCount, std::uint32_t(positionIndex));
            // The outputs here are written in every case. A part that is absent, masked out or
            // unbound becomes neutral: zero position, identity rotation, scale of one.
            if (!position || !ValueFetchVector(sources[k], ValueBindingIndex(binding.m_PositionIndex, std::uint32_t(positionIndex)), out.t))
                out.t = math::MakeFloat3(0.0f, 0.0f, 0.0f);
            const bool rotation = rotationIndex >= 0 && ValueReadMaskSet(&readMask, &ValueArrayMask::m_QuaternionValues, &ValueArrayMask::m_QuaternionCount, std::uint32_t(rotationIndex));
            if (!rotation || !ValueFetchRotation(sources[k], binding, std::uint32_t(rotationIndex), false, out.q))
                out.q = math::QuatIdentity();
            const bool scale = scaleIndex >= 0 && ValueReadMaskSet(&readMask, &ValueArrayMask::m_ScaleValues, &ValueArrayMask::m_ScaleCount, std::uint32_t(scaleIndex));
            if (!scale || !ValueFetchVector(sources[k], ValueBindingIndex(binding.m_ScaleIndex, std::uint32_t(scaleIndex)), out.s))
                out.s = math::MakeFloat3(1.0f, 1.0f, 1.0f);
        }
    }
} // namespace animation
} // namespace movara
