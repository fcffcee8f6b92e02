#pragma once

// Building value arrays, masks and weights from a value layout, and the operations that copy,
// mask, accumulate and blend them. Whole-array operations run over every entry; the transform
// variants over one position, one rotation and one scale entry (-1 = none).

#include "Runtime/Animation/Movara/ValueArray.h"
#include "Runtime/Animation/MovaraAllocator.h"

#include <cstdint>

namespace movara
{
namespace animation
{
    struct ValueArrayConstant;

    enum ValueType
    {
        kFloatType = 1,
        kIntType = 3,
        kBoolType = 4,
        kPositionType = 6,
        kQuaternionType = 7,
        kScaleType = 8,
        kTriggerType = 9,
    };

    // Accumulated weights per value; header order positions, quaternions, scales, ints, floats.
    struct ValueArrayWeights
    {
        std::uint32_t m_PositionCount = 0;
        OffsetPtr<float> m_PositionValues;
        std::uint32_t m_QuaternionCount = 0;
        OffsetPtr<float> m_QuaternionValues;
        std::uint32_t m_ScaleCount = 0;
        OffsetPtr<float> m_ScaleValues;
        std::uint32_t m_IntCount = 0;
        OffsetPtr<float> m_IntValues;
        std::uint32_t m_FloatCount = 0;
        OffsetPtr<float> m_FloatValues;
    };

    // Layouts: n values of one type (identifiers 0, indices 0 .. n-1), a copy, destroy.
    ValueArrayConstant* CreateValueArrayConstant(std::uint32_t type, std::uint32_t count, memory::RuntimeBaseAllocator& allocator);
    ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, memory::RuntimeBaseAllocator& allocator);
    void DestroyValueArrayConstant(ValueArrayConstant* layout, memory::RuntimeBaseAllocator& allocator);
    // The first value with the identifier, else -1 (also for a null or empty layout).
    std::int32_t FindValueIndex(const ValueArrayConstant* layout, std::uint32_t id);
    // Whether every value has a known type and an index inside the array of its kind; the first
    // fault is logged.
    bool IsValueArrayConstantValid(const ValueArrayConstant& layout);

    // One allocation aligned to 64: the header, then the groups; positions 0, quaternions
    // identity, scales 1, the rest 0. The float variant holds only the floats.
    ValueArray* CreateValueArray(const ValueArrayConstant* layout, memory::RuntimeBaseAllocator& allocator);
    ValueArray* CreateFloatValueArray(const ValueArrayConstant* layout, memory::RuntimeBaseAllocator& allocator);
    void DestroyValueArray(ValueArray* values, memory::RuntimeBaseAllocator& allocator);
    ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* layout, memory::RuntimeBaseAllocator& allocator);
    void DestroyValueArrayMask(ValueArrayMask* mask, memory::RuntimeBaseAllocator& allocator);
    ValueArrayWeights* CreateValueArrayWeights(const ValueArrayConstant* layout, memory::RuntimeBaseAllocator& allocator);
    void DestroyValueArrayWeights(ValueArrayWeights* weights, memory::RuntimeBaseAllocator& allocator);

    // Masks.
    void SetValueMask(ValueArrayMask& mask, std::uint8_t value);
    void ClearValueMask(ValueArrayMask& mask);
    void SetFloatValueMask(ValueArrayMask& mask, bool value);
    void CopyValueMask(const ValueArrayMask& source, ValueArrayMask& destination);
    void CopyFloatValueMask(const ValueArrayMask& source, ValueArrayMask& destination);
    void OrValueMask(const ValueArrayMask& source, ValueArrayMask& destination);
    void OrFloatValueMask(const ValueArrayMask& source, ValueArrayMask& destination);
    void AndValueMask(const ValueArrayMask& source, ValueArrayMask& destination);
    void InvertValueMask(ValueArrayMask& mask);

    // Copies (min of the two counts per group).
    void CopyValueArray(const ValueArray& source, ValueArray& destination);
    void CopyFloatValues(const ValueArray& source, ValueArray& destination);
    void CopyValueArrayMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
    void CopyFloatValuesMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask);
    // For each mapped pair of equal type: mapping[i] is the destination entry of source entry i,
    // or (reverse) the source entry of destination entry i.
    void CopyValueArrayByLayout(const ValueArrayConstant& sourceLayout, const ValueArray& source, const ValueArrayConstant& destinationLayout, ValueArray& destination, const std::int32_t* mapping);
    void CopyValueArrayByLayoutReverse(const ValueArrayConstant& sourceLayout, const ValueArray& source, const ValueArrayConstant& destinationLayout, ValueArray& destination, const std::int32_t* mapping);

    // Weighted accumulation into output, default completion, layer blend, reference subtraction
    // and additive delta application.
    void ValueArrayAccumulate(const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& output, ValueArrayMask& outputMask, ValueArrayWeights& weights, float weight);
    void ValueArrayCompleteDefaults(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeights& weights, ValueArray& output);
    void ValueArrayBlendLayer(const ValueArray& base, const ValueArray& input, const ValueArrayMask& inputMask, bool additive, ValueArray& output, ValueArrayMask& outputMask, float weight);
    void ValueArraySubtractReference(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values);
    void ValueArrayAddDelta(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& values, float weight);

    void FloatValueArrayAccumulate(const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& output, ValueArrayMask& outputMask, ValueArrayWeights& weights, float weight);
    void FloatValueArrayCompleteDefaults(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeights& weights, ValueArray& output);
    void FloatValueArrayBlendLayer(const ValueArray& base, const ValueArray& input, const ValueArrayMask& inputMask, bool additive, ValueArray& output, ValueArrayMask& outputMask, float weight);
    void FloatValueArraySubtractReference(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values);
    void FloatValueArrayAddDelta(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& values, float weight);

    struct ValueTransformIndex
    {
        std::int32_t position;
        std::int32_t rotation;
        std::int32_t scale;
    };
    void CopyTransformValues(ValueTransformIndex index, const ValueArray& source, ValueArray& destination);
    void SetTransformValueMask(ValueTransformIndex index, ValueArrayMask& mask, bool value);
    void CopyTransformValueMask(ValueTransformIndex index, const ValueArrayMask& source, ValueArrayMask& destination);
    void TransformValueAccumulate(ValueTransformIndex index, const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& output, ValueArrayMask& outputMask, ValueArrayWeights& weights, float weight);
    void TransformValueCompleteDefaults(ValueTransformIndex index, const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeights& weights, ValueArray& output);
    void TransformValueBlendLayer(ValueTransformIndex index, const ValueArray& base, const ValueArray& input, const ValueArrayMask& inputMask, bool additive, ValueArray& output, ValueArrayMask& outputMask, float weight);
    void TransformValueSubtractReference(ValueTransformIndex index, const math::xform& reference, const ValueArrayMask& mask, ValueArray& values);
    void TransformValueAddDelta(ValueTransformIndex index, const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& values, float weight);
} // namespace animation
} // namespace movara
