#pragma once

// Value arrays carry animated values through an evaluation, group by group in the order of a
// value array constant; masks say which entries are valid. The fetch operations fill them from a
// clip's curve output through a precomputed binding.

#include "Runtime/Animation/Movara/MovaraMath.h"
#include "Runtime/Animation/Movara/OffsetPtr.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cstddef>
#include <cstdint>

namespace movara
{
namespace animation
{
    struct ClipMuscleConstant;

    struct ValueArray
    {
        DECLARE_SERIALIZE_NO_PPTR(ValueArray)
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t m_PositionCount = 0;
        OffsetPtr<math::float3> m_PositionValues;
        std::uint32_t m_QuaternionCount = 0;
        OffsetPtr<math::float4> m_QuaternionValues;
        std::uint32_t m_ScaleCount = 0;
        OffsetPtr<math::float3> m_ScaleValues;
        std::uint32_t m_FloatCount = 0;
        OffsetPtr<float> m_FloatValues;
        std::uint32_t m_IntCount = 0;
        OffsetPtr<std::int32_t> m_IntValues;
        std::uint32_t m_BoolCount = 0;
        OffsetPtr<bool> m_BoolValues;
    };

    // One byte per value of the first five groups (1 = valid or selected).
    struct ValueArrayMask
    {
        static constexpr size_t kBlobAlignment = 8;
        std::uint32_t m_PositionCount = 0;
        OffsetPtr<std::uint8_t> m_PositionValues;
        std::uint32_t m_QuaternionCount = 0;
        OffsetPtr<std::uint8_t> m_QuaternionValues;
        std::uint32_t m_ScaleCount = 0;
        OffsetPtr<std::uint8_t> m_ScaleValues;
        std::uint32_t m_FloatCount = 0;
        OffsetPtr<std::uint8_t> m_FloatValues;
        std::uint32_t m_IntCount = 0;
        OffsetPtr<std::uint8_t> m_IntValues;
    };

    // Where each value of a value array constant comes from in one clip's curve output: the first
    // curve index per value (-1 = not animated by the clip). Arrays are sized by the groups of
    // the value arrays it is used with.
    struct ClipValueBinding
    {
        const std::int16_t* m_PositionIndex = nullptr;
        const std::int16_t* m_QuaternionIndex = nullptr;
        const std::int16_t* m_EulerIndex = nullptr;
        const std::int16_t* m_RotationOrder = nullptr;
        const std::int16_t* m_ScaleIndex = nullptr;
        const std::int16_t* m_FloatIndex = nullptr;
        const std::int16_t* m_IntIndex = nullptr;
        // Non-zero: the integer's curve holds an index into the object-reference table.
        const std::uint16_t* m_IntIsReference = nullptr;
        const std::uint8_t* m_ReferenceTable = nullptr;
        std::uint32_t m_ReferenceCount = 0;
    };

    // A clip's evaluated curve values.
    struct CurveOutput
    {
        const float* m_Values = nullptr;
        std::uint32_t m_Count = 0;
    };

    // The rotation of Euler angles in degrees, rotation order 0 to 5 (0: about x first, then y,
    // then z); an order outside 0..5 is taken as 0.
    math::float4 EulerToQuat(const math::float3& degrees, int order);
    // Sine and cosine of an angle in radians from the one polynomial the conversion uses.
    void MovaraSinCos(float radians, float& sine, float& cosine);

    // Curve indices outside the curve output, and reference indices outside the table, are
    // taken as unbound.
    void ValuesFromClip(const ValueArray& defaults, const CurveOutput& curves, const ClipValueBinding& binding, std::uint32_t referenceStride,
        ValueArray& output, ValueArrayMask& outputMask, bool defaultMask, const ValueArrayMask* readMask);
    void FloatValuesFromClip(const ValueArray& defaults, const CurveOutput& curves, const ClipValueBinding& binding,
        ValueArray& output, ValueArrayMask& outputMask, bool defaultMask, const ValueArrayMask* readMask);
    void TransformFromClip(std::int32_t positionIndex, std::int32_t rotationIndex, std::int32_t scaleIndex, const ValueArray& defaults,
        const CurveOutput& curves, const ClipValueBinding& binding, ValueArray& output, ValueArrayMask& outputMask, bool defaultMask);

    void ValuesFromClipDelta(const ClipMuscleConstant& clip, const ClipValueBinding& binding, const ValueArrayMask& readMask,
        ValueArray& start, ValueArray& stop, ValueArray& reference);
    void FloatValuesFromClipDelta(const ClipMuscleConstant& clip, const ClipValueBinding& binding, const ValueArrayMask& readMask,
        ValueArray& start, ValueArray& stop, ValueArray& reference);
    void TransformFromClipDelta(std::int32_t positionIndex, std::int32_t rotationIndex, std::int32_t scaleIndex, const ClipMuscleConstant& clip,
        const ClipValueBinding& binding, const ValueArrayMask& readMask, math::xform& start, math::xform& stop, math::xform& reference);
} // namespace animation
} // namespace movara
