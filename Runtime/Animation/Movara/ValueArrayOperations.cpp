/*
 * Creates, copies, masks and blends value arrays. The public functions are mostly thin wrappers
 * that pick a ValueSelection (every entry, floats only, or one transform) and hand it to one
 * shared routine per operation, which walks the value groups and visits the entries common to the
 * records it was given. A weighted mix starts with a cleared output mask, accumulates the inputs
 * one by one and then completes the result from defaults; layers can then be blended on top. Mask
 * bytes say which entries take part, and the weights carry state from accumulation to completion.
 */
#include "Runtime/Animation/Movara/ValueArrayOperations.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace movara
{
namespace animation
{
namespace
{
    // The numbers matter. They index the tables in ValueCount, ValueBytes and ValueWeights and the
    // first five slots of the layout counts. Transform groups come first so that group <=
    // kScaleGroup finds them, and integers come last so that loops up to kIntGroup leave them out.
    // Bools have no group and are handled separately.
    enum ValueGroup { kPositionGroup, kQuaternionGroup, kScaleGroup, kFloatGroup, kIntGroup, kValueGroupCount };

    // Which entries an operation visits: every entry, the floats only, or one transform.
    struct ValueSelection
    {
        enum Kind { kAll, kFloatsOnly, kTransform } kind;
        // Read only when kind is kTransform. Each member is an index inside its own group, and a
        // negative one means that the transform lacks that part.
        ValueTransformIndex index;

        bool Visits(int group) const
        {
            if (kind == kAll)
                return true;
            if (kind == kFloatsOnly)
                return group == kFloatGroup;
            return group <= kScaleGroup;
        }
        // Calls each once for every selected index below count. The caller must pass a count that
        // fits the records touched in the callback, because nothing is checked after this point.
        template<class Each>
        void ForEach(int group, std::uint32_t count, Each each) const
        {
            if (!Visits(group))
                return;
            if (kind != kTransform)
            {
                for (std::uint32_t i = 0; i < count; ++i)
                    each(i);
                return;
            }
            // Visits() has already turned away floats and integers for a transform, so the last
            // branch can only be scale. An index at or past count is skipped without a message.
            const std::int32_t only = group == kPositionGroup ? index.position : group == kQuaternionGroup ? index.rotation : index.scale;
            if (only >= 0 && std::uint32_t(only) < count)
                each(std::uint32_t(only));
        }
    };

    // The -1 indices are fillers, as the kinds used here and on the next line do not read them.
    const ValueSelection kValueAll = { ValueSelection::kAll, { -1, -1, -1 } };
    const ValueSelection kValueFloats = { ValueSelection::kFloatsOnly, { -1, -1, -1 } };
    ValueSelection ValueTransform(ValueTransformIndex index) { return ValueSelection{ ValueSelection::kTransform, index }; }

    // One overload per record type lets ValueMinCount mix arrays, masks and weights in one call. g
    // must be below kValueGroupCount, which leaves bools out.
    std::uint32_t ValueCount(const ValueArray& v, int g)
    {
        const std::uint32_t counts[kValueGroupCount] = { v.m_PositionCount, v.m_QuaternionCount, v.m_ScaleCount, v.m_FloatCount, v.m_IntCount };
        return counts[g];
    }
    std::uint32_t ValueCount(const ValueArrayMask& m, int g)
    {
        const std::uint32_t counts[kValueGroupCount] = { m.m_PositionCount, m.m_QuaternionCount, m.m_ScaleCount, m.m_FloatCount, m.m_IntCount };
        return counts[g];
    }
    std::uint32_t ValueCount(const ValueArrayWeights& w, int g)
    {
        const std::uint32_t counts[kValueGroupCount] = { w.m_PositionCount, w.m_QuaternionCount, w.m_ScaleCount, w.m_FloatCount, w.m_IntCount };
        return counts[g];
    }
    // The pointer may be null for an empty group and is writable even though the mask is const.
    // Callers go through it only for indices below the group count, so an empty group is not
    // dereferenced.
    std::uint8_t* ValueBytes(const ValueArrayMask& m, int g)
    {
        std::uint8_t* bytes[kValueGroupCount] = { m.m_PositionValues.Get(), m.m_QuaternionValues.Get(), m.m_ScaleValues.Get(), m.m_FloatValues.Get(), m.m_IntValues.Get() };
        return bytes[g];
    }
    float* ValueWeights(const ValueArrayWeights& w, int g)
    {
        float* values[kValueGroupCount] = { w.m_PositionValues.Get(), w.m_QuaternionValues.Get(), w.m_ScaleValues.Get(), w.m_FloatValues.Get(), w.m_IntValues.Get() };
        return values[g];
    }

    template<class... Records>
    std::uint32_t ValueMinCount(int g, const Records&... records)
    {
        // The fold keeps the smallest count of the group: records with 10, 8 and 12 entries give
        // 8. This lets records built from different layouts meet without reading past the shortest
        // one. At least one record is needed, or the start value would come back as the count.
        std::uint32_t count = 0xFFFFFFFFu;
        ((count = std::min(count, ValueCount(records, g))), ...);
        return count;
    }

    math::float4 ValueScale4(const math::float4& q, float s) { return math::float4{ q.x * s, q.y * s, q.z * s, q.w * s }; }
    math::float4 ValueAdd4(const math::float4& a, const math::float4& b) { return math::float4{ a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w }; }
    math::float4 ValueSub4(const math::float4& a, const math::float4& b) { return math::float4{ a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w }; }
    // q flipped into the hemisphere of reference.
    math::float4 ValueHemisphere(const math::float4& q, const math::float4& reference) { return math::Dot(q, reference) < 0.0f ? ValueScale4(q, -1.0f) : q; }
    // Rounding can keep the result from being exactly b at w = 1, so the layer blend copies the
    // input itself once the weight reaches 1.
    math::float3 ValueLerp3(const math::float3& a, const math::float3& b, float w) { return a + (b - a) * w; }

    // Total bytes of a value array of the given group counts.
    std::uint64_t ValueArrayBytes(const std::uint32_t counts[6])
    {
        // Positions and scales take 16 bytes each, like quaternions, because a float3 here has
        // four components. Counts 2, 1, 1, 3, 1, 2 need 64 + 16 + 2 = 82 bytes after the struct.
        // The sums are made in 64 bits so that large counts do not wrap. ValueBuildArray must lay
        // out its groups with the same sizes.
        return sizeof(ValueArray) + 16ull * (std::uint64_t(counts[0]) + counts[1] + counts[2]) + 4ull * (std::uint64_t(counts[3]) + counts[4]) + counts[5];
    }

    void ValueLayoutCounts(const ValueArrayConstant* layout, std::uint32_t counts[6])
    {
        for (int i = 0; i < 6; ++i)
            counts[i] = 0;
        // A null or empty layout is valid input and yields zero for each count, so the create
        // functions then return records without values.
        if (layout == nullptr || layout->m_ValueArray.IsNull())
            return;
        for (std::uint32_t i = 0; i < layout->m_Count; ++i)
        {
            switch (layout->m_ValueArray[i].m_Type)
            {
                case kPositionType: ++counts[0]; break;
                case kQuaternionType: ++counts[1]; break;
                case kScaleType: ++counts[2]; break;
                case kFloatType: ++counts[3]; break;
                case kIntType: ++counts[4]; break;
                // Triggers are stored among the bools and share their count. Entries of an unknown
                // type get no storage; IsValueArrayConstantValid is what reports them.
                case kBoolType:
                case kTriggerType: ++counts[5]; break;
                default: break;
            }
        }
    }

    ValueArray* ValueBuildArray(const std::uint32_t counts[6], memory::RuntimeBaseAllocator& allocator)
    {
        // Struct and values share one block, so DestroyValueArray needs a single call. The vector
        // groups start sizeof(ValueArray) bytes after a 64-byte aligned address, which means that
        // the size of the struct decides their alignment.
        std::uint8_t* memory = static_cast<std::uint8_t*>(allocator.Allocate(ValueArrayBytes(counts), 64));
        if (memory == nullptr)
            return nullptr;
        ValueArray* values = new(memory) ValueArray();
        // The cursor goes from the widest elements to the narrowest: 16-byte vectors, then 4-byte
        // floats and integers, then bools. In this order no padding is needed between groups,
        // which the byte total relies on.
        std::uint8_t* cursor = memory + sizeof(ValueArray);
        math::float3* positions = reinterpret_cast<math::float3*>(cursor);
        cursor += 16ull * counts[0];
        math::float4* quaternions = reinterpret_cast<math::float4*>(cursor);
        cursor += 16ull * counts[1];
        math::float3* scales = reinterpret_cast<math::float3*>(cursor);
        cursor += 16ull * counts[2];
        float* floats = reinterpret_cast<float*>(cursor);
        cursor += 4ull * counts[3];
        std::int32_t* ints = reinterpret_cast<std::int32_t*>(cursor);
        cursor += 4ull * counts[4];
        bool* bools = reinterpret_cast<bool*>(cursor);
        // New arrays start as a neutral transform: zero position, identity rotation and a scale of
        // one.
        for (std::uint32_t i = 0; i < counts[0]; ++i)
            positions[i] = math::float3{ 0, 0, 0, 0 };
        for (std::uint32_t i = 0; i < counts[1]; ++i)
            quaternions[i] = math::QuatIdentity();
        for (std::uint32_t i = 0; i < counts[2]; ++i)
            scales[i] = math::float3{ 1, 1, 1, 0 };
        // One call clears floats, integers and bools together because they lie next to each other
        // in that order. Moving a group in the layout above would break this.
        std::memset(floats, 0, 4ull * counts[3] + 4ull * counts[4] + counts[5]);
        values->m_PositionCount = counts[0];
        // Empty groups get a null pointer, since the cursor would otherwise point at the start of
        // the next group or at the end of the block.
        values->m_PositionValues.Set(counts[0] != 0 ? positions : nullptr);
        values->m_QuaternionCount = counts[1];
        values->m_QuaternionValues.Set(counts[1] != 0 ? quaternions : nullptr);
        values->m_ScaleCount = counts[2];
        values->m_ScaleValues.Set(counts[2] != 0 ? scales : nullptr);
        values->m_FloatCount = counts[3];
        values->m_FloatValues.Set(counts[3] != 0 ? floats : nullptr);
        values->m_IntCount = counts[4];
        values->m_IntValues.Set(counts[4] != 0 ? ints : nullptr);
        values->m_BoolCount = counts[5];
        values->m_BoolValues.Set(counts[5] != 0 ? bools : nullptr);
        return values;
    }

    // Accumulation, completion, blending, subtraction and deltas over a selection.
    void ValueAccumulate(const ValueSelection& sel, const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& output, ValueArrayMask& outputMask, ValueArrayWeights& weights, float w)
    {
        // Adds one weighted input to a running mix. Vectors, quaternions and floats hold a plain
        // weighted sum, with the sum of the weights beside it. Inputs 10 at weight 0.25 and 20 at
        // weight 0.5 leave 12.5 and a weight of 0.75, which ValueCompleteDefaults then fills up.
        for (int g = 0; g < kValueGroupCount; ++g)
        {
            const std::uint8_t* in = ValueBytes(inputMask, g);
            std::uint8_t* out = ValueBytes(outputMask, g);
            float* weight = ValueWeights(weights, g);
            sel.ForEach(g, ValueMinCount(g, input, inputMask, output, outputMask, weights), [&](std::uint32_t i) {
                // This return leaves the callback for one entry; the loop goes on. An entry the
                // input does not mark as valid adds neither value nor weight.
                if (in[i] == 0)
                    return;
                // The output mask tells whether this is the first contribution. If so, old value
                // and weight are reset below, so clearing the output mask is enough to start a new
                // mix. The state has to be read before the byte is set on the next line.
                const bool fresh = out[i] == 0;
                out[i] = 1;
                switch (g)
                {
                    case kPositionGroup:
                    case kScaleGroup:
                    {
                        math::float3* o = g == kPositionGroup ? output.m_PositionValues.Get() : output.m_ScaleValues.Get();
                        const math::float3* s = g == kPositionGroup ? input.m_PositionValues.Get() : input.m_ScaleValues.Get();
                        if (fresh)
                        {
                            o[i] = math::float3{ 0, 0, 0, 0 };
                            weight[i] = 0.0f;
                        }
                        o[i] = o[i] + s[i] * w;
                        weight[i] += w;
                        break;
                    }
                    case kQuaternionGroup:
                    {
                        math::float4& o = output.m_QuaternionValues[i];
                        if (fresh)
                        {
                            o = math::float4{ 0, 0, 0, 0 };
                            weight[i] = 0.0f;
                        }
                        // q and -q are the same rotation but would cancel in a sum, so the input
                        // is first flipped toward the total so far. On the first contribution the
                        // total is zero, the dot product is not negative and the input goes in
                        // unflipped. The sum is not of unit length until ValueCompleteDefaults
                        // normalises it.
                        o = ValueAdd4(o, ValueScale4(ValueHemisphere(input.m_QuaternionValues[i], o), w));
                        weight[i] += w;
                        break;
                    }
                    case kFloatGroup:
                        if (fresh)
                        {
                            output.m_FloatValues[i] = 0.0f;
                            weight[i] = 0.0f;
                        }
                        output.m_FloatValues[i] += input.m_FloatValues[i] * w;
                        weight[i] += w;
                        break;
                    default:
                        // Integers cannot be averaged, so the input with the largest weight wins
                        // and the weight slot holds that largest weight instead of a sum.
                        if (fresh)
                        {
                            output.m_IntValues[i] = 0;
                            // Starting below zero lets a first input of weight 0 still deliver its
                            // integer. On equal weights the strict comparison below keeps the
                            // earlier input.
                            weight[i] = -1.0f;
                        }
                        if (w > weight[i])
                        {
                            output.m_IntValues[i] = input.m_IntValues[i];
                            weight[i] = w;
                        }
                        break;
                }
            });
        }
    }

    void ValueCompleteDefaults(const ValueSelection& sel, const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeights& weights, ValueArray& output)
    {
        // Runs once, after the last accumulation, since it adds the defaults into the sums in
        // place. The loop stops before the integers, which already hold one whole input value.
        for (int g = 0; g < kIntGroup; ++g)
        {
            const std::uint8_t* m = ValueBytes(mask, g);
            const float* weight = ValueWeights(weights, g);
            // Defaults take part in the count only when given. Without them the pass still
            // normalises the quaternions.
            const std::uint32_t count = defaults != nullptr ? ValueMinCount(g, *defaults, mask, weights, output) : ValueMinCount(g, mask, weights, output);
            sel.ForEach(g, count, [&](std::uint32_t i) {
                if (m[i] == 0)
                    return;
                // The missing share of the weight comes from the default: a sum of 12.5 at weight
                // 0.75 with default 4 becomes 12.5 + 4 * 0.25 = 13.5. Weights of 1 or more add
                // nothing, and the sum is not divided by them.
                if (defaults != nullptr && weight[i] < 1.0f)
                {
                    const float rest = 1.0f - weight[i];
                    switch (g)
                    {
                        case kPositionGroup: output.m_PositionValues[i] = output.m_PositionValues[i] + defaults->m_PositionValues[i] * rest; break;
                        case kScaleGroup: output.m_ScaleValues[i] = output.m_ScaleValues[i] + defaults->m_ScaleValues[i] * rest; break;
                        case kFloatGroup: output.m_FloatValues[i] += defaults->m_FloatValues[i] * rest; break;
                        default:
                        {
                            math::float4& o = output.m_QuaternionValues[i];
                            // The default is flipped to the side of the sum for the same reason as
                            // during accumulation.
                            o = ValueAdd4(o, ValueScale4(ValueHemisphere(defaults->m_QuaternionValues[i], o), rest));
                            break;
                        }
                    }
                }
                // This has to follow the default, so that its share counts in proportion to the
                // others. It also turns a weighted sum into a rotation whatever the total weight
                // was.
                if (g == kQuaternionGroup)
                    output.m_QuaternionValues[i] = math::QuatNormalize(output.m_QuaternionValues[i]);
            });
        }
    }

    void ValueBlendLayer(const ValueSelection& sel, const ValueArray& base, const ValueArray& input, const ValueArrayMask& inputMask, bool additive, ValueArray& output, ValueArrayMask& outputMask, float w)
    {
        // Puts one layer over the result so far. With a previous value of 10, an input of 4 and a
        // weight of 0.5, an additive layer gives 4 * 0.5 + 10 = 12 and an overriding layer gives
        // 7.
        for (int g = 0; g < kValueGroupCount; ++g)
        {
            const std::uint8_t* in = ValueBytes(inputMask, g);
            std::uint8_t* out = ValueBytes(outputMask, g);
            // base is part of the count even where the output already has a value, so an entry
            // that base lacks is not blended.
            sel.ForEach(g, ValueMinCount(g, base, input, inputMask, output, outputMask), [&](std::uint32_t i) {
                if (in[i] == 0)
                    return;
                // Read before the cases change the mask byte. Where no earlier layer wrote the
                // entry, the value to blend over comes from base instead of the stale content of
                // the output.
                const bool hasOutput = out[i] != 0;
                switch (g)
                {
                    case kPositionGroup:
                    case kScaleGroup:
                    {
                        math::float3* o = g == kPositionGroup ? output.m_PositionValues.Get() : output.m_ScaleValues.Get();
                        const math::float3* s = g == kPositionGroup ? input.m_PositionValues.Get() : input.m_ScaleValues.Get();
                        const math::float3* b = g == kPositionGroup ? base.m_PositionValues.Get() : base.m_ScaleValues.Get();
                        const math::float3 prev = hasOutput ? o[i] : b[i];
                        // From weight 1 on, an overriding layer copies the input unchanged, so the
                        // previous value leaves no rounding trace. Additive layers scale the input
                        // by any weight, including those above 1.
                        o[i] = additive ? s[i] * w + prev : (w < 1.0f ? ValueLerp3(prev, s[i], w) : s[i]);
                        out[i] = 1;
                        break;
                    }
                    case kQuaternionGroup:
                    {
                        // For an overriding layer the input is flipped to the side of this value,
                        // mixed linearly and normalised, which turns along the shorter way. At
                        // weight 1 the input is copied as it is, without normalising.
                        const math::float4 prev = hasOutput ? output.m_QuaternionValues[i] : base.m_QuaternionValues[i];
                        const math::float4& q = input.m_QuaternionValues[i];
                        // Scaling x, y and z but not w, then normalising, gives a cheap partial
                        // rotation: weight 0 gives no rotation and weight 1 the full one. Between
                        // them the angle is not exactly proportional: 90 degrees at weight 0.5
                        // gives about 53 degrees. The delta is multiplied on the right, which
                        // matches how ValueSubtractRotation forms it.
                        if (additive)
                            output.m_QuaternionValues[i] = math::QuatMul(prev, math::QuatNormalize(math::float4{ w * q.x, w * q.y, w * q.z, q.w }));
                        else if (w < 1.0f)
                            output.m_QuaternionValues[i] = math::QuatNormalize(ValueAdd4(prev, ValueScale4(ValueSub4(ValueHemisphere(q, prev), prev), w)));
                        else
                            output.m_QuaternionValues[i] = q;
                        out[i] = 1;
                        break;
                    }
                    case kFloatGroup:
                    {
                        const float prev = hasOutput ? output.m_FloatValues[i] : base.m_FloatValues[i];
                        const float s = input.m_FloatValues[i];
                        output.m_FloatValues[i] = additive ? s * w + prev : (w < 1.0f ? s * w + (1.0f - w) * prev : s);
                        out[i] = 1;
                        break;
                    }
                    default:
                    {
                        const std::int32_t prev = hasOutput ? output.m_IntValues[i] : base.m_IntValues[i];
                        // Integers are switched, not mixed, and additive makes no difference to
                        // them. The input is taken above one half; a weight of exactly 0.5 keeps
                        // the previous value.
                        const bool takes = w > 0.5f;
                        output.m_IntValues[i] = takes ? input.m_IntValues[i] : prev;
                        out[i] = takes ? 1 : 0;
                        break;
                    }
                }
            });
        }
    }

    // Also used for scales. The additive layer adds scales back componentwise, so a difference is
    // the matching inverse, not a ratio.
    void ValueSubtractPositionLike(math::float3& value, const math::float3& reference) { value = value - reference; }
    // With a unit reference, reference * result gives the old value again. The conjugate must
    // stand on the left, because the additive blend applies such a delta on the right of the
    // previous rotation.
    void ValueSubtractRotation(math::float4& value, const math::float4& reference) { value = math::QuatNormalize(math::QuatMul(math::QuatConj(reference), value)); }

    void ValueSubtractReference(const ValueSelection& sel, const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values)
    {
        // Turns values into offsets from the reference, in place, so a second call would subtract
        // it twice. A value of 12 with reference 10 becomes 2, and an additive layer of weight 1
        // over 5 then gives 7. Integers have no offset form here and stay unchanged.
        for (int g = 0; g < kIntGroup; ++g)
        {
            const std::uint8_t* m = ValueBytes(mask, g);
            sel.ForEach(g, ValueMinCount(g, reference, mask, values), [&](std::uint32_t i) {
                if (m[i] == 0)
                    return;
                switch (g)
                {
                    case kPositionGroup: ValueSubtractPositionLike(values.m_PositionValues[i], reference.m_PositionValues[i]); break;
                    case kScaleGroup: ValueSubtractPositionLike(values.m_ScaleValues[i], reference.m_ScaleValues[i]); break;
                    case kFloatGroup: values.m_FloatValues[i] -= reference.m_FloatValues[i]; break;
                    default: ValueSubtractRotation(values.m_QuaternionValues[i], reference.m_QuaternionValues[i]); break;
                }
            });
        }
    }

    math::float4 ValueDeltaRotation(const math::float4& value, const math::float4& a, const math::float4& b, float w)
    {
        // d is the rotation that leads from b to a, in the sense that b * d = a for unit
        // quaternions.
        const math::float4 d = math::QuatMul(math::QuatConj(b), a);
        // The same partial rotation as in the additive layer: the vector part is weighted and the
        // result normalised, so weight 0 leaves value where it was.
        const math::float4 s = math::QuatNormalize(math::float4{ w * d.x, w * d.y, w * d.z, d.w });
        return math::QuatNormalize(math::QuatMul(value, s));
    }

    void ValueAddDelta(const ValueSelection& sel, const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& values, float w)
    {
        // Adds the weighted change from b to a: with a = 10, b = 4, a value of 1 and weight 0.5,
        // the result is 1 + 6 * 0.5 = 4. A negative weight takes the change away. Integers are
        // left out.
        for (int g = 0; g < kIntGroup; ++g)
        {
            const std::uint8_t* m = ValueBytes(mask, g);
            sel.ForEach(g, ValueMinCount(g, a, b, mask, values), [&](std::uint32_t i) {
                if (m[i] == 0)
                    return;
                switch (g)
                {
                    case kPositionGroup: values.m_PositionValues[i] = values.m_PositionValues[i] + (a.m_PositionValues[i] - b.m_PositionValues[i]) * w; break;
                    case kScaleGroup: values.m_ScaleValues[i] = values.m_ScaleValues[i] + (a.m_ScaleValues[i] - b.m_ScaleValues[i]) * w; break;
                    case kFloatGroup: values.m_FloatValues[i] += w * (a.m_FloatValues[i] - b.m_FloatValues[i]); break;
                    default: values.m_QuaternionValues[i] = ValueDeltaRotation(values.m_QuaternionValues[i], a.m_QuaternionValues[i], b.m_QuaternionValues[i], w); break;
                }
            });
        }
    }

    void ValueCopyElement(int g, std::uint32_t from, const ValueArray& source, std::uint32_t to, ValueArray& destination)
    {
        // Neither index is checked; ValueCopy limits them by the common count and ValueCopyPair
        // tests both. Any group number past the floats is treated as integers.
        switch (g)
        {
            case kPositionGroup: destination.m_PositionValues[to] = source.m_PositionValues[from]; break;
            case kQuaternionGroup: destination.m_QuaternionValues[to] = source.m_QuaternionValues[from]; break;
            case kScaleGroup: destination.m_ScaleValues[to] = source.m_ScaleValues[from]; break;
            case kFloatGroup: destination.m_FloatValues[to] = source.m_FloatValues[from]; break;
            default: destination.m_IntValues[to] = source.m_IntValues[from]; break;
        }
    }

    void ValueCopy(const ValueSelection& sel, const ValueArray& source, ValueArray& destination, const ValueArrayMask* mask)
    {
        for (int g = 0; g < kValueGroupCount; ++g)
        {
            // Without a mask the common entries are copied unconditionally. With one, its count
            // limits the copy too, and entries whose byte is 0 keep the destination's value. Bools
            // are not reached from here.
            const std::uint8_t* m = mask != nullptr ? ValueBytes(*mask, g) : nullptr;
            const std::uint32_t count = mask != nullptr ? ValueMinCount(g, source, destination, *mask) : ValueMinCount(g, source, destination);
            sel.ForEach(g, count, [&](std::uint32_t i) {
                if (m == nullptr || m[i] != 0)
                    ValueCopyElement(g, i, source, i, destination);
            });
        }
    }

    template<class Op>
    void ValueMaskEach(const ValueSelection& sel, ValueArrayMask& mask, Op op)
    {
        for (int g = 0; g < kValueGroupCount; ++g)
        {
            std::uint8_t* bytes = ValueBytes(mask, g);
            // op receives the old byte, the group and the index, and its result replaces the byte.
            sel.ForEach(g, ValueCount(mask, g), [&](std::uint32_t i) { bytes[i] = op(bytes[i], g, i); });
        }
    }

    template<class Op>
    void ValueMaskPair(const ValueSelection& sel, const ValueArrayMask& source, ValueArrayMask& destination, Op op)
    {
        for (int g = 0; g < kValueGroupCount; ++g)
        {
            const std::uint8_t* from = ValueBytes(source, g);
            std::uint8_t* to = ValueBytes(destination, g);
            // op takes the destination byte first and the source byte second. Destination entries
            // beyond the source's count are not visited and keep their bytes, which matters for
            // the AND form: with 6 destination and 4 source entries, the last two stay as they
            // were.
            sel.ForEach(g, ValueMinCount(g, source, destination), [&](std::uint32_t i) { to[i] = op(to[i], from[i]); });
        }
    }

    // The value group and index inside it of a layout entry, or false for a bool or unknown type.
    bool ValueLayoutGroup(std::uint32_t type, int& group)
    {
        // group is left unwritten when the answer is false, so callers must look at the result
        // before using it.
        switch (type)
        {
            case kPositionType: group = kPositionGroup; return true;
            case kQuaternionType: group = kQuaternionGroup; return true;
            case kScaleType: group = kScaleGroup; return true;
            case kFloatType: group = kFloatGroup; return true;
            case kIntType: group = kIntGroup; return true;
            default: return false;
        }
    }

    bool ValueIsBool(std::uint32_t type) { return type == kBoolType || type == kTriggerType; }

    void ValueCopyPair(const ValueConstant& from, const ValueArray& source, const ValueConstant& to, ValueArray& destination)
    {
        // Bool and trigger count as one type because they share storage. For other pairs of unlike
        // types nothing is copied, and no conversion is tried.
        const bool sameType = from.m_Type == to.m_Type || (ValueIsBool(from.m_Type) && ValueIsBool(to.m_Type));
        if (!sameType)
            return;
        if (ValueIsBool(from.m_Type))
        {
            if (from.m_Index < source.m_BoolCount && to.m_Index < destination.m_BoolCount)
                destination.m_BoolValues[to.m_Index] = source.m_BoolValues[from.m_Index];
            return;
        }
        int group;
        // The order of the tests matters: group has a value only once the first one succeeds. The
        // m_Index of an entry is its place inside the group of its type, not its place in the
        // layout.
        if (ValueLayoutGroup(from.m_Type, group) && from.m_Index < ValueCount(source, group) && to.m_Index < ValueCount(destination, group))
            ValueCopyElement(group, from.m_Index, source, to.m_Index, destination);
    }
} // namespace

    ValueArrayConstant* CreateValueArrayConstant(std::uint32_t type, std::uint32_t count, memory::RuntimeBaseAllocator& allocator)
    {
        // Layout and entries are two allocations, and DestroyValueArrayConstant frees both. The
        // entries made here share one type, have ID 0 and are numbered from 0, so the caller still
        // has to set the IDs.
        void* memory = allocator.Allocate(sizeof(ValueArrayConstant), alignof(ValueArrayConstant));
        if (memory == nullptr)
            return nullptr;
        ValueArrayConstant* layout = new(memory) ValueArrayConstant();
        layout->m_Count = 0;
        ValueConstant* values = count != 0 ? static_cast<ValueConstant*>(allocator.Allocate(std::uint64_t(count) * sizeof(ValueConstant), 4)) : nullptr;
        for (std::uint32_t i = 0; values != nullptr && i < count; ++i)
        {
            new(&values[i]) ValueConstant();
            values[i].m_ID = 0;
            values[i].m_Type = type;
            values[i].m_Index = i;
        }
        layout->m_ValueArray.Set(values);
        // If the entries could not be allocated, the caller gets an empty layout and not null. The
        // count is therefore worth checking as well as the pointer.
        layout->m_Count = values != nullptr ? count : 0;
        return layout;
    }

    ValueArrayConstant* CopyValueArrayConstant(const ValueArrayConstant& source, memory::RuntimeBaseAllocator& allocator)
    {
        // Type 0 is only a filler, since the loop overwrites each entry as a whole. The loop runs
        // to the new layout's count, so a failed entry allocation leaves an empty copy and not an
        // out-of-range write.
        ValueArrayConstant* layout = CreateValueArrayConstant(0, source.m_ValueArray.IsNull() ? 0 : source.m_Count, allocator);
        for (std::uint32_t i = 0; layout != nullptr && i < layout->m_Count; ++i)
            layout->m_ValueArray[i] = source.m_ValueArray[i];
        return layout;
    }

    void DestroyValueArrayConstant(ValueArrayConstant* layout, memory::RuntimeBaseAllocator& allocator)
    {
        if (layout == nullptr)
            return;
        // The entries go first, because their pointer is stored in the layout that the next line
        // frees.
        allocator.Deallocate(layout->m_ValueArray.Get());
        allocator.Deallocate(layout);
    }

    std::int32_t FindValueIndex(const ValueArrayConstant* layout, std::uint32_t id)
    {
        // The search is linear and the first entry with the ID wins. The result is the place in
        // the layout, to be used with m_ValueArray; the place inside the value group is that
        // entry's m_Index. A missing layout answers -1, like an unknown ID.
        if (layout == nullptr || layout->m_ValueArray.IsNull())
            return -1;
        for (std::uint32_t i = 0; i < layout->m_Count; ++i)
            if (layout->m_ValueArray[i].m_ID == id)
                return std::int32_t(i);
        return -1;
    }

    bool IsValueArrayConstantValid(const ValueArrayConstant& layout)
    {
        std::uint32_t counts[6];
        // The counts come from the layout itself, since they are what CreateValueArray would
        // allocate. An entry is valid if its index fits that storage: three floats may use 0 to 2,
        // and an index of 3 is reported. Two entries with the same index pass. An empty layout is
        // valid.
        ValueLayoutCounts(&layout, counts);
        for (std::uint32_t i = 0; i < layout.m_Count && !layout.m_ValueArray.IsNull(); ++i)
        {
            const ValueConstant& value = layout.m_ValueArray[i];
            int group;
            std::uint32_t count;
            // Bools are asked about first because ValueLayoutGroup answers false for them, which
            // would report them as unknown.
            if (ValueIsBool(value.m_Type))
                count = counts[5];
            else if (ValueLayoutGroup(value.m_Type, group))
                count = counts[group];
            else
            {
                ErrorString(FormatString("Value %u has the unknown type %u", i, value.m_Type).c_str());
                return false;
            }
            if (value.m_Index >= count)
            {
                ErrorString(FormatString("Value %u has index %u among %u values of its type", i, value.m_Index, count).c_str());
                return false;
            }
        }
        return true;
    }

    ValueArray* CreateValueArray(const ValueArrayConstant* layout, memory::RuntimeBaseAllocator& allocator)
    {
        std::uint32_t counts[6];
        ValueLayoutCounts(layout, counts);
        // Null means that the allocation failed. A null layout still gives an array, one with no
        // values.
        return ValueBuildArray(counts, allocator);
    }

    ValueArray* CreateFloatValueArray(const ValueArrayConstant* layout, memory::RuntimeBaseAllocator& allocator)
    {
        std::uint32_t counts[6];
        ValueLayoutCounts(layout, counts);
        // Clearing the other counts leaves those groups empty with null pointers. Operations over
        // the full selection can still take such an array, as the smallest count of those groups
        // is then 0.
        for (int g : { 0, 1, 2, 4, 5 })
            counts[g] = 0;
        return ValueBuildArray(counts, allocator);
    }

    void DestroyValueArray(ValueArray* values, memory::RuntimeBaseAllocator& allocator)
    {
        // One call is enough because the values lie in the same block as the struct. The allocator
        // must be the one the array was created with.
        allocator.Deallocate(values);
    }

    ValueArrayMask* CreateValueArrayMask(const ValueArrayConstant* layout, memory::RuntimeBaseAllocator& allocator)
    {
        std::uint32_t counts[6];
        ValueLayoutCounts(layout, counts);
        void* memory = allocator.Allocate(sizeof(ValueArrayMask), alignof(ValueArrayMask));
        if (memory == nullptr)
            return nullptr;
        ValueArrayMask* mask = new(memory) ValueArrayMask();
        // Masks have no bytes for bools, so the sixth count is left out.
        const std::uint64_t total = std::uint64_t(counts[0]) + counts[1] + counts[2] + counts[3] + counts[4];
        std::uint8_t* bytes = total != 0 ? static_cast<std::uint8_t*>(allocator.Allocate(total, 4)) : nullptr;
        // If the byte block is missing, the mask keeps its default counts of 0 and operations
        // visit none of its entries. Callers that need the mask must look at the counts, not just
        // at the pointer.
        if (bytes == nullptr)
            return mask;
        // A new mask marks nothing as valid.
        std::memset(bytes, 0, size_t(total));
        std::uint32_t* fields[5] = { &mask->m_PositionCount, &mask->m_QuaternionCount, &mask->m_ScaleCount, &mask->m_FloatCount, &mask->m_IntCount };
        OffsetPtr<std::uint8_t>* pointers[5] = { &mask->m_PositionValues, &mask->m_QuaternionValues, &mask->m_ScaleValues, &mask->m_FloatValues, &mask->m_IntValues };
        for (int g = 0; g < 5; ++g)
        {
            *fields[g] = counts[g];
            // The groups share one block, one after the other. Counts 2, 0, 1, 3, 0 put positions
            // at byte 0, scales at 2 and floats at 3, while the two empty groups get null.
            // DestroyValueArrayMask needs those nulls to find the start of the block.
            pointers[g]->Set(counts[g] != 0 ? bytes : nullptr);
            bytes += counts[g];
        }
        return mask;
    }

    void DestroyValueArrayMask(ValueArrayMask* mask, memory::RuntimeBaseAllocator& allocator)
    {
        if (mask == nullptr)
            return;
        // The block starts at the first non-empty group.
        for (std::uint8_t* bytes : { mask->m_PositionValues.Get(), mask->m_QuaternionValues.Get(), mask->m_ScaleValues.Get(), mask->m_FloatValues.Get(), mask->m_IntValues.Get() })
        {
            // Only this first pointer is the address that was allocated. The later ones point into
            // the same block, so the loop has to stop here.
            if (bytes != nullptr)
            {
                allocator.Deallocate(bytes);
                break;
            }
        }
        allocator.Deallocate(mask);
    }

    ValueArrayWeights* CreateValueArrayWeights(const ValueArrayConstant* layout, memory::RuntimeBaseAllocator& allocator)
    {
        std::uint32_t counts[6];
        ValueLayoutCounts(layout, counts);
        void* memory = allocator.Allocate(sizeof(ValueArrayWeights), alignof(ValueArrayWeights));
        if (memory == nullptr)
            return nullptr;
        ValueArrayWeights* weights = new(memory) ValueArrayWeights();
        // Like the mask, the weights leave bools out, and a failed block allocation returns a
        // record whose counts are 0.
        const std::uint64_t total = std::uint64_t(counts[0]) + counts[1] + counts[2] + counts[3] + counts[4];
        float* block = total != 0 ? static_cast<float*>(allocator.Allocate(total * 4, 4)) : nullptr;
        if (block == nullptr)
            return weights;
        // The zeros are only a starting state; ValueAccumulate resets a weight itself when it
        // first writes the entry.
        std::memset(block, 0, size_t(total) * 4);
        // Block order: positions, quaternions, scales, floats, ints.
        std::uint32_t* fields[5] = { &weights->m_PositionCount, &weights->m_QuaternionCount, &weights->m_ScaleCount, &weights->m_FloatCount, &weights->m_IntCount };
        OffsetPtr<float>* pointers[5] = { &weights->m_PositionValues, &weights->m_QuaternionValues, &weights->m_ScaleValues, &weights->m_FloatValues, &weights->m_IntValues };
        for (int g = 0; g < 5; ++g)
        {
            *fields[g] = counts[g];
            pointers[g]->Set(counts[g] != 0 ? block : nullptr);
            block += counts[g];
        }
        return weights;
    }

    void DestroyValueArrayWeights(ValueArrayWeights* weights, memory::RuntimeBaseAllocator& allocator)
    {
        if (weights == nullptr)
            return;
        // The pointers are tried in the order in which the block was laid out, so the first one
        // that is not null is the start of the block. Freeing a later one would pass the allocator
        // an address inside it.
        for (float* block : { weights->m_PositionValues.Get(), weights->m_QuaternionValues.Get(), weights->m_ScaleValues.Get(), weights->m_FloatValues.Get(), weights->m_IntValues.Get() })
        {
            if (block != nullptr)
            {
                allocator.Deallocate(block);
                break;
            }
        }
        allocator.Deallocate(weights);
    }

    // The byte is stored as given. Most readers test for non-zero, but InvertValueMask flips just
    // the lowest bit, so masks should hold 0 or 1.
    void SetValueMask(ValueArrayMask& mask, std::uint8_t value) { ValueMaskEach(kValueAll, mask, [value](std::uint8_t, int, std::uint32_t) { return value; }); }
    void ClearValueMask(ValueArrayMask& mask) { SetValueMask(mask, 0); }
    void SetFloatValueMask(ValueArrayMask& mask, bool value) { ValueMaskEach(kValueFloats, mask, [value](std::uint8_t, int, std::uint32_t) { return std::uint8_t(value ? 1 : 0); }); }
    void CopyValueMask(const ValueArrayMask& source, ValueArrayMask& destination) { ValueMaskPair(kValueAll, source, destination, [](std::uint8_t, std::uint8_t s) { return s; }); }
    void CopyFloatValueMask(const ValueArrayMask& source, ValueArrayMask& destination) { ValueMaskPair(kValueFloats, source, destination, [](std::uint8_t, std::uint8_t s) { return s; }); }
    // Adds the source's valid entries to those of the destination, where AndValueMask keeps the
    // entries valid in both.
    void OrValueMask(const ValueArrayMask& source, ValueArrayMask& destination) { ValueMaskPair(kValueAll, source, destination, [](std::uint8_t d, std::uint8_t s) { return std::uint8_t(d | s); }); }
    void OrFloatValueMask(const ValueArrayMask& source, ValueArrayMask& destination) { ValueMaskPair(kValueFloats, source, destination, [](std::uint8_t d, std::uint8_t s) { return std::uint8_t(d | s); }); }
    void AndValueMask(const ValueArrayMask& source, ValueArrayMask& destination) { ValueMaskPair(kValueAll, source, destination, [](std::uint8_t d, std::uint8_t s) { return std::uint8_t(d & s); }); }
    // Works for bytes of 0 and 1 only: a byte of 2 would become 3 and still count as set.
    void InvertValueMask(ValueArrayMask& mask) { ValueMaskEach(kValueAll, mask, [](std::uint8_t b, int, std::uint32_t) { return std::uint8_t(b ^ 1); }); }

    void CopyValueArray(const ValueArray& source, ValueArray& destination)
    {
        ValueCopy(kValueAll, source, destination, nullptr);
        // The shared copy knows the five masked groups only, so the bools are copied here up to
        // the shorter count.
        const std::uint32_t bools = std::min(source.m_BoolCount, destination.m_BoolCount);
        for (std::uint32_t i = 0; i < bools; ++i)
            destination.m_BoolValues[i] = source.m_BoolValues[i];
    }
    void CopyFloatValues(const ValueArray& source, ValueArray& destination) { ValueCopy(kValueFloats, source, destination, nullptr); }
    // The masked copies leave bools alone, since a mask has no bytes for them.
    void CopyValueArrayMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask) { ValueCopy(kValueAll, source, destination, &mask); }
    void CopyFloatValuesMasked(const ValueArray& source, ValueArray& destination, const ValueArrayMask& mask) { ValueCopy(kValueFloats, source, destination, &mask); }

    void CopyValueArrayByLayout(const ValueArrayConstant& sourceLayout, const ValueArray& source, const ValueArrayConstant& destinationLayout, ValueArray& destination, const std::int32_t* mapping)
    {
        for (std::uint32_t i = 0; i < sourceLayout.m_Count && !sourceLayout.m_ValueArray.IsNull(); ++i)
        {
            // mapping needs one element per source entry and gives an entry of the destination
            // layout; a negative or too large number skips the value. If two source entries lead
            // to the same destination, the later one stays.
            const std::int32_t j = mapping[i];
            if (j >= 0 && std::uint32_t(j) < destinationLayout.m_Count && !destinationLayout.m_ValueArray.IsNull())
                ValueCopyPair(sourceLayout.m_ValueArray[i], source, destinationLayout.m_ValueArray[j], destination);
        }
    }

    void CopyValueArrayByLayoutReverse(const ValueArrayConstant& sourceLayout, const ValueArray& source, const ValueArrayConstant& destinationLayout, ValueArray& destination, const std::int32_t* mapping)
    {
        for (std::uint32_t j = 0; j < destinationLayout.m_Count && !destinationLayout.m_ValueArray.IsNull(); ++j)
        {
            // Here mapping has one element per destination entry and names the source entry. One
            // source value can therefore feed several destinations, and a destination without a
            // source keeps its value.
            const std::int32_t i = mapping[j];
            if (i >= 0 && std::uint32_t(i) < sourceLayout.m_Count && !sourceLayout.m_ValueArray.IsNull())
                ValueCopyPair(sourceLayout.m_ValueArray[i], source, destinationLayout.m_ValueArray[j], destination);
        }
    }

    // Clear outputMask before the first input of a mix, then call this once per input with the
    // same output, mask and weights. Values are sums until ValueArrayCompleteDefaults has run on
    // them.
    void ValueArrayAccumulate(const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& output, ValueArrayMask& outputMask, ValueArrayWeights& weights, float weight) { ValueAccumulate(kValueAll, input, inputMask, output, outputMask, weights, weight); }
    // Expects the mask and weights that the accumulation wrote. An entry that no input reached has
    // mask 0 and does not get its default here.
    void ValueArrayCompleteDefaults(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeights& weights, ValueArray& output) { ValueCompleteDefaults(kValueAll, defaults, mask, weights, output); }
    void ValueArrayBlendLayer(const ValueArray& base, const ValueArray& input, const ValueArrayMask& inputMask, bool additive, ValueArray& output, ValueArrayMask& outputMask, float weight) { ValueBlendLayer(kValueAll, base, input, inputMask, additive, output, outputMask, weight); }
    // Prepares values for an additive ValueArrayBlendLayer, which adds the offsets back onto
    // another pose.
    void ValueArraySubtractReference(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values) { ValueSubtractReference(kValueAll, reference, mask, values); }
    void ValueArrayAddDelta(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& values, float weight) { ValueAddDelta(kValueAll, a, b, mask, values, weight); }

    // The float variants take the same records but leave transforms and integers untouched, so
    // they also suit arrays from CreateFloatValueArray.
    void FloatValueArrayAccumulate(const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& output, ValueArrayMask& outputMask, ValueArrayWeights& weights, float weight) { ValueAccumulate(kValueFloats, input, inputMask, output, outputMask, weights, weight); }
    void FloatValueArrayCompleteDefaults(const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeights& weights, ValueArray& output) { ValueCompleteDefaults(kValueFloats, defaults, mask, weights, output); }
    void FloatValueArrayBlendLayer(const ValueArray& base, const ValueArray& input, const ValueArrayMask& inputMask, bool additive, ValueArray& output, ValueArrayMask& outputMask, float weight) { ValueBlendLayer(kValueFloats, base, input, inputMask, additive, output, outputMask, weight); }
    void FloatValueArraySubtractReference(const ValueArray& reference, const ValueArrayMask& mask, ValueArray& values) { ValueSubtractReference(kValueFloats, reference, mask, values); }
    void FloatValueArrayAddDelta(const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& values, float weight) { ValueAddDelta(kValueFloats, a, b, mask, values, weight); }

    // The transform variants visit at most one position, one rotation and one scale. A part with a
    // negative index is passed over while the others are still handled.
    void CopyTransformValues(ValueTransformIndex index, const ValueArray& source, ValueArray& destination) { ValueCopy(ValueTransform(index), source, destination, nullptr); }
    void SetTransformValueMask(ValueTransformIndex index, ValueArrayMask& mask, bool value) { ValueMaskEach(ValueTransform(index), mask, [value](std::uint8_t, int, std::uint32_t) { return std::uint8_t(value ? 1 : 0); }); }
    void CopyTransformValueMask(ValueTransformIndex index, const ValueArrayMask& source, ValueArrayMask& destination) { ValueMaskPair(ValueTransform(index), source, destination, [](std::uint8_t, std::uint8_t s) { return s; }); }
    // Position, rotation and scale each have their own mask byte and weight, so a transform may
    // gather different weights for its parts.
    void TransformValueAccumulate(ValueTransformIndex index, const ValueArray& input, const ValueArrayMask& inputMask, ValueArray& output, ValueArrayMask& outputMask, ValueArrayWeights& weights, float weight) { ValueAccumulate(ValueTransform(index), input, inputMask, output, outputMask, weights, weight); }
    void TransformValueCompleteDefaults(ValueTransformIndex index, const ValueArray* defaults, const ValueArrayMask& mask, const ValueArrayWeights& weights, ValueArray& output) { ValueCompleteDefaults(ValueTransform(index), defaults, mask, weights, output); }
    void TransformValueBlendLayer(ValueTransformIndex index, const ValueArray& base, const ValueArray& input, const ValueArrayMask& inputMask, bool additive, ValueArray& output, ValueArrayMask& outputMask, float weight) { ValueBlendLayer(ValueTransform(index), base, input, inputMask, additive, output, outputMask, weight); }
    void TransformValueAddDelta(ValueTransformIndex index, const ValueArray& a, const ValueArray& b, const ValueArrayMask& mask, ValueArray& values, float weight) { ValueAddDelta(ValueTransform(index), a, b, mask, values, weight); }

    void TransformValueSubtractReference(ValueTransformIndex index, const math::xform& reference, const ValueArrayMask& mask, ValueArray& values)
    {
        // The reference is a single transform instead of an array, so the shared routine does not
        // fit and the three groups are visited one by one. The count comes from the mask and the
        // values alone.
        const ValueSelection sel = ValueTransform(index);
        sel.ForEach(kPositionGroup, ValueMinCount(kPositionGroup, mask, values), [&](std::uint32_t i) {
            if (mask.m_PositionValues[i] != 0)
                ValueSubtractPositionLike(values.m_PositionValues[i], reference.t);
        });
        // Uses the same helper as the array version, so the offset comes out in the form that the
        // additive blend expects. The mask is read inside the callback, where the index is known
        // to fit both records.
        sel.ForEach(kQuaternionGroup, ValueMinCount(kQuaternionGroup, mask, values), [&](std::uint32_t i) {
            if (mask.m_QuaternionValues[i] != 0)
                ValueSubtractRotation(values.m_QuaternionValues[i], reference.q);
        });
        sel.ForEach(kScaleGroup, ValueMinCount(kScaleGroup, mask, values), [&](std::uint32_t i) {
            if (mask.m_ScaleValues[i] != 0)
                ValueSubtractPositionLike(values.m_ScaleValues[i], reference.s);
        });
    }
} // namespace animation
} // namespace movara
