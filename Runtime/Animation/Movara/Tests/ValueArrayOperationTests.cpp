/*
 * Exercises the value array operations on small hand-built layouts with numbers that can be
 * checked by hand. A test describes its values as a list of types, the fixture turns that into a
 * layout, and value arrays, masks and weights are then created from the layout so their counts and
 * indices agree. The operations write into a destination passed by reference, and later checks in
 * a test often build on what earlier calls left there, so the order of statements matters. Blocks
 * come from a tracking allocator that releases whatever is still live when the fixture goes away,
 * which is why most tests destroy nothing themselves.
 */
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
    namespace vomva = movara::animation;
    namespace vomath = movara::math;

    // The heap, with everything still live freed at the end of the test.
    class ValueOperationHeap : public movara::memory::RuntimeBaseAllocator
    {
    public:
        // Frees through m_Heap directly, because Deallocate erases from m_Live and would
        // invalidate the loop's iterators. The body runs before the members are destroyed, so
        // m_Heap is still usable here.
        ~ValueOperationHeap() override
        {
            for (void* p : m_Live)
                m_Heap.Deallocate(p);
        }
        void* Allocate(std::uint64_t size, std::uint64_t align) override
        {
            void* p = m_Heap.Allocate(size, align);
            // A failed allocation is passed on to the caller but not recorded, so LiveCount counts
            // real blocks and the destructor has no null entries to free.
            if (p != nullptr)
                m_Live.push_back(p);
            return p;
        }
        // Looks the pointer up in m_Live and frees it only if found. Null, a block already freed
        // or a pointer from another heap falls through the loop with no effect, and LiveCount
        // stays as it was.
        void Deallocate(void* p) override
        {
            for (size_t i = 0; i < m_Live.size(); ++i)
            {
                if (m_Live[i] == p)
                {
                    // The erase shifts later entries down and makes the loop's position stale,
                    // which is harmless because the function returns right after freeing.
                    m_Live.erase(m_Live.begin() + std::ptrdiff_t(i));
                    m_Heap.Deallocate(p);
                    return;
                }
            }
        }
        size_t LiveCount() const { return m_Live.size(); }

    private:
        movara::memory::HeapAllocator m_Heap{ kMemAnimation };
        std::vector<void*> m_Live;
    };

    // GoogleTest builds a new fixture object for each test, so m_Allocator starts empty every time
    // and its destructor releases the blocks of one test before the next begins.
    class MovaraValueOperationTest : public ::testing::Test
    {
    protected:
        // Types in layout order; indices counted per kind (bools and triggers share one).
        vomva::ValueArrayConstant* MakeLayout(const std::vector<std::uint32_t>& types)
        {
            vomva::ValueArrayConstant* layout = vomva::CreateValueArrayConstant(0, std::uint32_t(types.size()), m_Allocator);
            // One running counter per kind, indexed by the type value itself, so the types passed
            // in must be below 10.
            std::uint32_t next[10] = {};
            for (std::uint32_t i = 0; i < types.size(); ++i)
            {
                // Triggers are stored in the bool array, so both must draw from the same counter.
                // For { bool, trigger } this gives indices 0 and 1; with separate counters both
                // would get 0 and point at the same slot.
                const std::uint32_t kind = types[i] == vomva::kTriggerType ? std::uint32_t(vomva::kBoolType) : types[i];
                // IDs are the layout position plus 100, so the tests can tell an ID from a
                // position: the value at position 2 has ID 102.
                layout->m_ValueArray[i].m_ID = 100 + i;
                layout->m_ValueArray[i].m_Type = types[i];
                layout->m_ValueArray[i].m_Index = next[kind]++;
            }
            return layout;
        }
        ValueOperationHeap m_Allocator;
    };

    // Checks what the create functions make of a layout: counts, placement within the block, start
    // values, lookup by ID, deep enough copying to edit an ID, and that the destroy functions give
    // everything back.
    TEST_F(MovaraValueOperationTest, BuildersFromALayout)
    {
        using namespace vomva;
        ValueArrayConstant* layout = MakeLayout({ kPositionType, kQuaternionType, kFloatType, kIntType, kBoolType, kTriggerType, kScaleType, kFloatType });
        ValueArray* values = CreateValueArray(layout, m_Allocator);
        ASSERT_NE(nullptr, values);
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(values) % 64);
        // Counted from the list above: two floats, and two bools because the trigger is counted
        // with the bool.
        const std::uint32_t counts[6] = { values->m_PositionCount, values->m_QuaternionCount, values->m_ScaleCount, values->m_FloatCount, values->m_IntCount, values->m_BoolCount };
        EXPECT_EQ((std::vector<std::uint32_t>{ 1, 1, 1, 2, 1, 2 }), std::vector<std::uint32_t>(counts, counts + 6));
        const uint8_t* base = reinterpret_cast<const uint8_t*>(values);
        // The value data follows a 96-byte header in the same block. One position, one quaternion
        // and one scale take 16 bytes apiece, so the floats start at 96 + 48 = 144; two floats put
        // the int at 152, and one int puts the bools at 156.
        EXPECT_EQ(base + 96, reinterpret_cast<const uint8_t*>(values->m_PositionValues.Get()));
        EXPECT_EQ(base + 144, reinterpret_cast<const uint8_t*>(values->m_FloatValues.Get()));
        EXPECT_EQ(base + 152, reinterpret_cast<const uint8_t*>(values->m_IntValues.Get()));
        EXPECT_EQ(base + 156, reinterpret_cast<const uint8_t*>(values->m_BoolValues.Get()));
        // New arrays hold neutral values, not plain zeroes: the identity rotation, a scale of 1 in
        // x, y and z with 0 in w, and zero for positions. Later tests rely on this when they leave
        // a quaternion unset.
        EXPECT_EQ(1.0f, values->m_QuaternionValues[0].w);
        EXPECT_EQ(0.0f, values->m_QuaternionValues[0].x);
        EXPECT_EQ(1.0f, values->m_ScaleValues[0].y);
        EXPECT_EQ(0.0f, values->m_ScaleValues[0].w);
        EXPECT_EQ(0.0f, values->m_PositionValues[0].x);
        EXPECT_FALSE(values->m_BoolValues[1]);

        // The same layout has positions, ints and bools too, but the float-only builder must leave
        // those groups with a count of zero.
        ValueArray* floats = CreateFloatValueArray(layout, m_Allocator);
        EXPECT_EQ(2u, floats->m_FloatCount);
        EXPECT_EQ(0u, floats->m_PositionCount + floats->m_IntCount + floats->m_BoolCount);

        ValueArrayMask* mask = CreateValueArrayMask(layout, m_Allocator);
        EXPECT_EQ(2u, mask->m_FloatCount);
        EXPECT_EQ(1u, mask->m_IntCount);
        EXPECT_EQ(0u, mask->m_FloatValues[1]);
        ValueArrayWeights* weights = CreateValueArrayWeights(layout, m_Allocator);
        // In the block the float weights come before the int weights.
        EXPECT_EQ(weights->m_FloatValues.Get() + 2, weights->m_IntValues.Get());
        EXPECT_EQ(0.0f, weights->m_IntValues[0]);

        // The result is a position in the layout, not the index within a kind. An ID that is
        // absent and a null layout both give -1.
        EXPECT_EQ(2, FindValueIndex(layout, 102));
        EXPECT_EQ(-1, FindValueIndex(layout, 99));
        EXPECT_EQ(-1, FindValueIndex(nullptr, 100));
        ValueArrayConstant* copy = CopyValueArrayConstant(*layout, m_Allocator);
        EXPECT_EQ(7u, copy->m_ValueArray[7].m_ID - 100);
        // Position 1 of the copy now shares ID 102 with position 2, and the search is expected to
        // return the first match.
        copy->m_ValueArray[1].m_ID = 102;
        EXPECT_EQ(1, FindValueIndex(copy, 102));

        // A separate heap keeps the arrays made above out of the count. After each create and
        // destroy pair LiveCount must be back at zero, so a destroy function that left a block
        // behind would show here. The two null calls must be accepted as well.
        ValueOperationHeap heap;
        DestroyValueArray(CreateValueArray(layout, heap), heap);
        DestroyValueArrayMask(CreateValueArrayMask(layout, heap), heap);
        DestroyValueArrayWeights(CreateValueArrayWeights(layout, heap), heap);
        DestroyValueArrayConstant(CopyValueArrayConstant(*layout, heap), heap);
        DestroyValueArrayMask(nullptr, heap);
        DestroyValueArrayConstant(nullptr, heap);
        EXPECT_EQ(0u, heap.LiveCount());
    }

    TEST_F(MovaraValueOperationTest, LayoutIndicesAreChecked)
    {
        using namespace vomva;
        ValueArrayConstant* layout = MakeLayout({ kFloatType, kFloatType, kBoolType });
        // The capture has to exist before the first check, since the message counts at the end
        // cover all three calls together.
        LogCapture log;
        EXPECT_TRUE(IsValueArrayConstantValid(*layout));
        // The two floats may use indices 0 and 1, so 2 is the first value out of range.
        layout->m_ValueArray[1].m_Index = 2;
        EXPECT_FALSE(IsValueArrayConstantValid(*layout));
        // Index 1 is put back so that the next failure can come only from the unknown type.
        layout->m_ValueArray[1].m_Index = 1;
        layout->m_ValueArray[2].m_Type = 5;
        EXPECT_FALSE(IsValueArrayConstantValid(*layout));
        EXPECT_EQ(1u, log.Count(LogExpectation().Message("Value 1 has index 2 among 2 values of its type")));
        EXPECT_EQ(1u, log.Count(LogExpectation().Message("Value 2 has the unknown type 5")));
    }

    // One pair of masks is carried through the whole test, so each expectation depends on the
    // calls before it. The two-mask operations take the source first and change the second mask.
    TEST_F(MovaraValueOperationTest, MaskOperations)
    {
        using namespace vomva;
        ValueArrayConstant* layout = MakeLayout({ kPositionType, kFloatType, kFloatType, kIntType });
        ValueArrayMask* a = CreateValueArrayMask(layout, m_Allocator);
        ValueArrayMask* b = CreateValueArrayMask(layout, m_Allocator);
        SetValueMask(*a, 1);
        EXPECT_EQ(1u, a->m_PositionValues[0]);
        EXPECT_EQ(1u, a->m_IntValues[0]);
        // Every entry was 1, so inverting gives all zeroes. That is the state from which the
        // float-only setter must turn on the floats and leave the position at 0.
        InvertValueMask(*a);
        EXPECT_EQ(0u, a->m_FloatValues[1]);
        SetFloatValueMask(*a, true);
        EXPECT_EQ(0u, a->m_PositionValues[0]);
        EXPECT_EQ(1u, a->m_FloatValues[0]);
        b->m_PositionValues[0] = 1;
        OrValueMask(*b, *a);
        EXPECT_EQ(1u, a->m_PositionValues[0]);
        EXPECT_EQ(0u, a->m_IntValues[0]);
        // At this point b has only its position set, while a has its position and both floats. The
        // AND therefore keeps the position and clears the floats.
        AndValueMask(*b, *a);
        EXPECT_EQ(1u, a->m_PositionValues[0]);
        EXPECT_EQ(0u, a->m_FloatValues[0]);
        b->m_FloatValues[1] = 1;
        OrFloatValueMask(*b, *a);
        EXPECT_EQ(1u, a->m_FloatValues[1]);
        ClearValueMask(*b);
        // With b cleared, the float-only copy resets a's float 1 but must not touch its position,
        // which the full copy below then clears.
        CopyFloatValueMask(*b, *a);
        EXPECT_EQ(0u, a->m_FloatValues[1]);
        EXPECT_EQ(1u, a->m_PositionValues[0]);
        CopyValueMask(*b, *a);
        EXPECT_EQ(0u, a->m_PositionValues[0]);
        // The three numbers are the position, quaternion and scale index, and -1 means the
        // transform has no such value. This layout has neither quaternion nor scale, so only
        // position 0 may be written.
        SetTransformValueMask(ValueTransformIndex{ 0, -1, -1 }, *a, true);
        EXPECT_EQ(1u, a->m_PositionValues[0]);
        EXPECT_EQ(0u, a->m_FloatValues[0]);
        CopyTransformValueMask(ValueTransformIndex{ 0, -1, -1 }, *a, *b);
        EXPECT_EQ(1u, b->m_PositionValues[0]);
    }

    // Accumulation adds weighted inputs and sums their weights per value; completion then fills
    // the weight missing up to 1 from the defaults and normalises rotations. Ints cannot be mixed,
    // so the input with the largest weight supplies them.
    TEST_F(MovaraValueOperationTest, AccumulationAndDefaultCompletion)
    {
        using namespace vomva;
        ValueArrayConstant* layout = MakeLayout({ kQuaternionType, kFloatType, kIntType, kPositionType });
        ValueArray* input = CreateValueArray(layout, m_Allocator);
        ValueArray* output = CreateValueArray(layout, m_Allocator);
        ValueArray* defaults = CreateValueArray(layout, m_Allocator);
        ValueArrayMask* inputMask = CreateValueArrayMask(layout, m_Allocator);
        ValueArrayMask* outputMask = CreateValueArrayMask(layout, m_Allocator);
        ValueArrayWeights* weights = CreateValueArrayWeights(layout, m_Allocator);
        SetValueMask(*inputMask, 1);
        const vomath::float4 q{ 0.0f, 0.6f, 0.0f, 0.8f };
        input->m_QuaternionValues[0] = q;
        input->m_FloatValues[0] = 2.0f;
        input->m_IntValues[0] = 5;
        input->m_PositionValues[0] = vomath::MakeFloat3(4, 0, 0);
        ValueArrayAccumulate(*input, *inputMask, *output, *outputMask, *weights, 0.125f);
        // q then -q at equal weights: the second flips into the first's hemisphere.
        input->m_QuaternionValues[0] = vomath::float4{ -q.x, -q.y, -q.z, -q.w };
        input->m_IntValues[0] = 7;
        ValueArrayAccumulate(*input, *inputMask, *output, *outputMask, *weights, 0.125f);
        // Both inputs add 0.125 x q once the second is flipped, giving 0.25 x q. Without the flip
        // they would cancel to zero. The sum is left unnormalised until completion.
        EXPECT_FLOAT_EQ(0.25f * 0.6f, output->m_QuaternionValues[0].y);
        EXPECT_FLOAT_EQ(0.25f * 0.8f, output->m_QuaternionValues[0].w);
        EXPECT_FLOAT_EQ(0.25f, weights->m_QuaternionValues[0]);
        EXPECT_FLOAT_EQ(0.5f, output->m_FloatValues[0]);
        EXPECT_FLOAT_EQ(0.25f, weights->m_FloatValues[0]);
        // Ints: the first input wins (weight -1 to start); an equal weight does not replace it.
        EXPECT_EQ(5, output->m_IntValues[0]);
        EXPECT_FLOAT_EQ(0.125f, weights->m_IntValues[0]);
        // A weight of 0.25 beats the stored 0.125, so this time the int is replaced.
        input->m_IntValues[0] = 9;
        ValueArrayAccumulate(*input, *inputMask, *output, *outputMask, *weights, 0.25f);
        EXPECT_EQ(9, output->m_IntValues[0]);
        EXPECT_EQ(1u, outputMask->m_IntValues[0]);

        defaults->m_FloatValues[0] = 4.0f;
        defaults->m_IntValues[0] = 100;
        defaults->m_PositionValues[0] = vomath::MakeFloat3(0, 8, 0);
        // Undo the third accumulation's float and position part for the completion check.
        output->m_FloatValues[0] = 0.5f;
        weights->m_FloatValues[0] = 0.25f;
        ValueArrayCompleteDefaults(defaults, *outputMask, *weights, *output);
        // 0.25 x input (2) + 0.75 x default (4).
        EXPECT_FLOAT_EQ(0.25f * 2.0f + 3.0f, output->m_FloatValues[0]);
        // The int was written by an accumulation and its mask is set, so the default of 100 must
        // not replace it.
        EXPECT_EQ(9, output->m_IntValues[0]);
        const vomath::float4& n = output->m_QuaternionValues[0];
        EXPECT_NEAR(1.0f, std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z + n.w * n.w), 1e-6f);
        // The position still carries all three accumulations, 0.125 + 0.125 + 0.25 = 0.5. The
        // default supplies the other half, so y becomes 8 x 0.5 = 4.
        EXPECT_NEAR(8.0f * (1.0f - 0.5f), output->m_PositionValues[0].y, 1e-6f);

        // Float-only accumulation leaves the other groups.
        ValueArray* fresh = CreateValueArray(layout, m_Allocator);
        ValueArrayMask* freshMask = CreateValueArrayMask(layout, m_Allocator);
        ValueArrayWeights* freshWeights = CreateValueArrayWeights(layout, m_Allocator);
        FloatValueArrayAccumulate(*input, *inputMask, *fresh, *freshMask, *freshWeights, 1.0f);
        EXPECT_EQ(2.0f, fresh->m_FloatValues[0]);
        EXPECT_EQ(0u, freshMask->m_QuaternionValues[0]);
        EXPECT_EQ(0, fresh->m_IntValues[0]);
        // Completion without defaults only normalises.
        fresh->m_QuaternionValues[0] = vomath::float4{ 0, 0, 0, 3 };
        // The float-only accumulation left this mask entry at 0, so it is set by hand to mark the
        // quaternion as written.
        freshMask->m_QuaternionValues[0] = 1;
        ValueArrayCompleteDefaults(nullptr, *freshMask, *freshWeights, *fresh);
        EXPECT_EQ(1.0f, fresh->m_QuaternionValues[0].w);
        EXPECT_EQ(2.0f, fresh->m_FloatValues[0]);
    }

    // Covers the two ways a layer is laid over a base. Override moves from base towards input by
    // the weight, and additive puts the weighted input on top of the base.
    TEST_F(MovaraValueOperationTest, LayerBlendRules)
    {
        using namespace vomva;
        ValueArrayConstant* layout = MakeLayout({ kPositionType, kQuaternionType, kFloatType, kIntType });
        ValueArray* base = CreateValueArray(layout, m_Allocator);
        ValueArray* input = CreateValueArray(layout, m_Allocator);
        ValueArrayMask* inputMask = CreateValueArrayMask(layout, m_Allocator);
        SetValueMask(*inputMask, 1);
        base->m_PositionValues[0] = vomath::MakeFloat3(10, 0, 0);
        base->m_FloatValues[0] = 10.0f;
        base->m_IntValues[0] = 1;
        input->m_PositionValues[0] = vomath::MakeFloat3(20, 0, 0);
        input->m_FloatValues[0] = 20.0f;
        input->m_IntValues[0] = 2;
        const float h = std::sqrt(0.5f);
        input->m_QuaternionValues[0] = vomath::float4{ 0, 0, h, h };
        struct Case { bool additive; float weight; float position; float floatValue; std::int32_t intValue; std::uint8_t intMask; };
        // With base 10 and input 20, override at 0.25 gives 10 + 0.25 x 10 = 12.5, while additive
        // at 0.5 gives 10 + 0.5 x 20 = 20. The int switches to the input only in override and only
        // above a weight of 0.5, which the 0.5 and 0.51 rows pin down from both sides.
        const Case cases[] = {
            { false, 0.25f, 12.5f, 12.5f, 1, 0 },
            { false, 0.5f, 15.0f, 15.0f, 1, 0 },
            { false, 0.51f, 15.1f, 15.1f, 2, 1 },
            { false, 1.0f, 20.0f, 20.0f, 2, 1 },
            { true, 0.5f, 20.0f, 20.0f, 1, 0 },
        };
        for (const Case& c : cases)
        {
            ValueArray* output = CreateValueArray(layout, m_Allocator);
            ValueArrayMask* outputMask = CreateValueArrayMask(layout, m_Allocator);
            // The mask starts at 1 so that an expected 0 proves the blend cleared it. The int
            // starts at the base's value, so a result of 2 can only have come from the input.
            outputMask->m_IntValues[0] = 1;
            output->m_IntValues[0] = 1;
            ValueArrayBlendLayer(*base, *input, *inputMask, c.additive, *output, *outputMask, c.weight);
            EXPECT_NEAR(c.position, output->m_PositionValues[0].x, 1e-5f) << c.weight << c.additive;
            EXPECT_NEAR(c.floatValue, output->m_FloatValues[0], 1e-5f) << c.weight << c.additive;
            EXPECT_EQ(c.intValue, output->m_IntValues[0]) << c.weight << c.additive;
            EXPECT_EQ(c.intMask, outputMask->m_IntValues[0]) << c.weight << c.additive;
            EXPECT_EQ(1u, outputMask->m_PositionValues[0]);
        }
        // Additive rotation: prev * normalize(w x xyz, w): 90 degrees about z at weight 1.
        ValueArray* output = CreateValueArray(layout, m_Allocator);
        ValueArrayMask* outputMask = CreateValueArrayMask(layout, m_Allocator);
        // Base and input are both 90 degrees about z, so together they make 180 degrees, which is
        // z = 1 and w = 0.
        base->m_QuaternionValues[0] = vomath::float4{ 0, 0, h, h };
        ValueArrayBlendLayer(*base, *input, *inputMask, true, *output, *outputMask, 1.0f);
        EXPECT_NEAR(1.0f, output->m_QuaternionValues[0].z, 1e-6f);
        EXPECT_NEAR(0.0f, output->m_QuaternionValues[0].w, 1e-6f);
        // Override halfway between identity and 90 degrees: 45 degrees.
        ValueArray* half = CreateValueArray(layout, m_Allocator);
        ValueArrayMask* halfMask = CreateValueArrayMask(layout, m_Allocator);
        base->m_QuaternionValues[0] = vomath::QuatIdentity();
        ValueArrayBlendLayer(*base, *input, *inputMask, false, *half, *halfMask, 0.5f);
        // A quaternion stores the sine of half its angle, so 45 degrees gives sin(22.5 degrees),
        // or pi / 8.
        EXPECT_NEAR(std::sin(3.14159265f / 8.0f), half->m_QuaternionValues[0].z, 1e-6f);
        // The float-only blend and the transform blend keep to their groups.
        ValueArray* partial = CreateValueArray(layout, m_Allocator);
        ValueArrayMask* partialMask = CreateValueArrayMask(layout, m_Allocator);
        FloatValueArrayBlendLayer(*base, *input, *inputMask, false, *partial, *partialMask, 1.0f);
        EXPECT_EQ(20.0f, partial->m_FloatValues[0]);
        EXPECT_EQ(0.0f, partial->m_PositionValues[0].x);
        // Writes into the same output as the float-only blend, so the position can now only come
        // from this call. The quaternion and int masks must still be 0 after both.
        TransformValueBlendLayer(ValueTransformIndex{ 0, -1, -1 }, *base, *input, *inputMask, false, *partial, *partialMask, 1.0f);
        EXPECT_EQ(20.0f, partial->m_PositionValues[0].x);
        EXPECT_EQ(0u, partialMask->m_QuaternionValues[0]);
        EXPECT_EQ(0u, partialMask->m_IntValues[0]);
    }

    // Subtracting a reference turns a pose into an offset from it, and adding a delta applies a
    // weighted a minus b to a target. Rotations use quaternion products in place of plain sums and
    // differences.
    TEST_F(MovaraValueOperationTest, ReferenceSubtractionAndDeltas)
    {
        using namespace vomva;
        ValueArrayConstant* layout = MakeLayout({ kPositionType, kQuaternionType, kFloatType });
        ValueArray* values = CreateValueArray(layout, m_Allocator);
        ValueArray* reference = CreateValueArray(layout, m_Allocator);
        ValueArrayMask* mask = CreateValueArrayMask(layout, m_Allocator);
        SetValueMask(*mask, 1);
        const float h = std::sqrt(0.5f);
        values->m_PositionValues[0] = vomath::MakeFloat3(5, 5, 5);
        values->m_QuaternionValues[0] = vomath::float4{ 0, 0, 1, 0 };
        values->m_FloatValues[0] = 3.0f;
        reference->m_PositionValues[0] = vomath::MakeFloat3(1, 2, 3);
        reference->m_QuaternionValues[0] = vomath::float4{ 0, 0, h, h };
        reference->m_FloatValues[0] = 1.0f;
        ValueArraySubtractReference(*reference, *mask, *values);
        EXPECT_EQ(2.0f, values->m_PositionValues[0].z);
        EXPECT_EQ(2.0f, values->m_FloatValues[0]);
        // 180 degrees less 90 degrees about z.
        EXPECT_NEAR(h, values->m_QuaternionValues[0].z, 1e-6f);
        EXPECT_NEAR(h, values->m_QuaternionValues[0].w, 1e-6f);

        ValueArray* a = CreateValueArray(layout, m_Allocator);
        ValueArray* b = CreateValueArray(layout, m_Allocator);
        a->m_FloatValues[0] = 5.0f;
        b->m_FloatValues[0] = 1.0f;
        a->m_QuaternionValues[0] = vomath::float4{ 0, 0, h, h };
        ValueArray* target = CreateValueArray(layout, m_Allocator);
        // The float gains 0.5 x (5 - 1) = 2 on a target that starts at 0.
        ValueArrayAddDelta(*a, *b, *mask, *target, 0.5f);
        EXPECT_EQ(2.0f, target->m_FloatValues[0]);
        const vomath::float4& d = target->m_QuaternionValues[0];
        // The delta is a's 90 degrees, since b is the identity. Weighting scales only its vector
        // part, giving (0.5h, h) for z and w, and the divisor is that pair's length: 0.25 x 0.5 +
        // 0.5 under the root.
        EXPECT_NEAR(0.5f * h / std::sqrt(0.125f + 0.5f), d.z, 1e-6f);
        // The target is not reset: 2 from the call before plus 1 x (5 - 1) gives 6, and
        // subtracting a's 5 then leaves 1.
        FloatValueArrayAddDelta(*a, *b, *mask, *target, 1.0f);
        EXPECT_EQ(6.0f, target->m_FloatValues[0]);
        FloatValueArraySubtractReference(*a, *mask, *target);
        EXPECT_EQ(1.0f, target->m_FloatValues[0]);
        vomath::xform x = vomath::IdentityXform();
        x.t = vomath::MakeFloat3(1, 1, 1);
        ValueArray* one = CreateValueArray(layout, m_Allocator);
        TransformValueSubtractReference(ValueTransformIndex{ 0, 0, -1 }, x, *mask, *one);
        EXPECT_EQ(-1.0f, one->m_PositionValues[0].x);
        EXPECT_EQ(1.0f, one->m_QuaternionValues[0].w);
        // Here one is both the subtracted array and the target. After the subtraction above values
        // has x = 4, so the delta is 4 - (-1) = 5, and adding it to -1 gives 4. The old value must
        // be read before the target is written.
        TransformValueAddDelta(ValueTransformIndex{ 0, -1, -1 }, *values, *one, *mask, *one, 1.0f);
        EXPECT_EQ(4.0f - 1.0f + 1.0f, one->m_PositionValues[0].x);
    }

    // Copies between two different layouts through a position map, then between arrays of the same
    // layout in full, masked and per group.
    TEST_F(MovaraValueOperationTest, CopiesAndLayoutMatchedCopies)
    {
        using namespace vomva;
        ValueArrayConstant* source = MakeLayout({ kFloatType, kBoolType, kIntType, kScaleType });
        ValueArrayConstant* destination = MakeLayout({ kFloatType, kFloatType, kTriggerType, kIntType, kScaleType });
        ValueArray* from = CreateValueArray(source, m_Allocator);
        from->m_FloatValues[0] = 1.5f;
        from->m_BoolValues[0] = true;
        from->m_IntValues[0] = 42;
        from->m_ScaleValues[0] = vomath::MakeFloat3(3, 3, 3);
        // float -> float 1, bool -> float 0 (skipped: types differ), int -> int, scale -> scale.
        const std::int32_t forward[] = { 1, 0, 3, 4 };
        ValueArray* to = CreateValueArray(destination, m_Allocator);
        CopyValueArrayByLayout(*source, *from, *destination, *to, forward);
        EXPECT_EQ(0.0f, to->m_FloatValues[0]);
        EXPECT_EQ(1.5f, to->m_FloatValues[1]);
        EXPECT_EQ(42, to->m_IntValues[0]);
        EXPECT_EQ(3.0f, to->m_ScaleValues[0].x);
        // Indexed by the destination: bool -> trigger copies (they share the bool array).
        const std::int32_t reverse[] = { -1, 0, 1, -1, -1 };
        ValueArray* back = CreateValueArray(destination, m_Allocator);
        CopyValueArrayByLayoutReverse(*source, *from, *destination, *back, reverse);
        EXPECT_TRUE(back->m_BoolValues[0]);
        EXPECT_EQ(1.5f, back->m_FloatValues[1]);
        EXPECT_EQ(0, back->m_IntValues[0]);

        ValueArray* copy = CreateValueArray(destination, m_Allocator);
        CopyValueArray(*to, *copy);
        EXPECT_EQ(1.5f, copy->m_FloatValues[1]);
        EXPECT_EQ(42, copy->m_IntValues[0]);
        ValueArrayMask* mask = CreateValueArrayMask(destination, m_Allocator);
        mask->m_FloatValues[0] = 1;
        to->m_FloatValues[0] = 7.0f;
        to->m_FloatValues[1] = 8.0f;
        // Only float 0 is set in the mask, so it takes the new 7 while float 1 keeps the 1.5 from
        // the earlier full copy.
        CopyValueArrayMasked(*to, *copy, *mask);
        EXPECT_EQ(7.0f, copy->m_FloatValues[0]);
        EXPECT_EQ(1.5f, copy->m_FloatValues[1]);
        CopyFloatValues(*to, *copy);
        EXPECT_EQ(8.0f, copy->m_FloatValues[1]);
        to->m_ScaleValues[0] = vomath::MakeFloat3(9, 9, 9);
        CopyTransformValues(ValueTransformIndex{ -1, -1, 0 }, *to, *copy);
        EXPECT_EQ(9.0f, copy->m_ScaleValues[0].x);
        // The source array has one float and the destination two. The mask selects only float 0,
        // which both have, so the 7 there becomes 1.5.
        CopyFloatValuesMasked(*from, *copy, *mask);
        EXPECT_EQ(1.5f, copy->m_FloatValues[0]);
    }
} // namespace
