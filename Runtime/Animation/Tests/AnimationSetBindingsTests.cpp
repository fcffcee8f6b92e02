// The union of clips' bindings: constant transform curves folded or promoted, per-clip maps,
// shared rotation slots, the value layout and the gravity-weight index, on clips whose binding
// lists and curve storage the tests write by hand.

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/GenericBindings.h"
#include "Runtime/Animation/Movara/ClipMuscleKernels.h"
#include "Runtime/Animation/Movara/ClipSampling.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
    namespace setmva = movara::animation;

    // Gives a transform binding as a clip would list it. The kind picks position, quaternion or
    // Euler, and with it how many curves the binding takes from the clip.
    GenericBinding SetTestTransform(const char* path, int kind, std::uint8_t rotationOrder = 0)
    {
        GenericBinding binding;
        CreateTransformBinding(core::string(path), kind, binding);
        // Set after CreateTransformBinding has filled the binding, so the caller's value is the
        // one that stays. The Euler test passes 4 here and reads it back from m_RotationOrder.
        binding.customType = rotationOrder;
        return binding;
    }

    // Path and type are the same for every float made here and the remaining fields are zeroed, so
    // two of them differ only in the attribute's CRC. That CRC alone then decides their slot order
    // in a set.
    GenericBinding SetTestFloat(const char* attribute)
    {
        GenericBinding binding;
        std::memset(&binding, 0, sizeof(binding));
        binding.path = ComputeCRC32("body", 4);
        binding.attribute = ComputeCRC32(attribute, std::strlen(attribute));
        binding.typeID = 23;
        return binding;
    }

    class AnimationSetBindingsTest : public ObjectOperationsFixture
    {
    protected:
        // A clip whose first denseCount curves are dense (values 0) and whose constant curves
        // hold the given values, with the given binding list.
        AnimationClip& MakeSetClip(std::uint32_t denseCount, const std::vector<float>& constants, const std::vector<GenericBinding>& list)
        {
            AnimationClip& clip = MakeAsset<AnimationClip>("set clip");
            movara::memory::RuntimeBaseAllocator& allocator = clip.GetConstantAllocator();
            setmva::Clip* data = setmva::CreateEmptyClip(allocator);
            data->m_DenseClip.m_FrameCount = 1;
            data->m_DenseClip.m_CurveCount = denseCount;
            data->m_DenseClip.m_SampleRate = 30.0f;
            // The clip has a single frame, so one sample per curve is enough and denseCount serves
            // as the length of the sample array too.
            setmva::AllocateCountedFloats(data->m_DenseClip.m_SampleArraySize, data->m_DenseClip.m_SampleArray, denseCount, allocator);
            setmva::AllocateCountedFloats(data->m_ConstantClip.curveCount, data->m_ConstantClip.data, (std::uint32_t)constants.size(), allocator);
            for (size_t i = 0; i < constants.size(); ++i)
                data->m_ConstantClip.data[i] = constants[i];
            setmva::ClipMuscleConstant* constant = setmva::CreateClipMuscleConstant(data, allocator);
            constant->m_StopTime = 1.0f;
            clip.SetLegacy(false);
            clip.SetClipConstant(constant, 4096);
            for (const GenericBinding& binding : list)
                clip.GetBindingConstant().genericBindings.push_back(binding);
            return clip;
        }
        AnimationSetBindings* Build(std::vector<AnimationClip*> list)
        {
            // Null entries are copied like the others, so a clip's place in the list stays its
            // index in m_ClipConstArray.
            dynamic_array<AnimationClip*> clips(kMemTempAlloc);
            for (AnimationClip* clip : list)
                clips.push_back(clip);
            return CreateAnimationSetBindings(clips, heap);
        }
        // Sets are built from this heap, and each test must hand the same heap to
        // DestroyAnimationSetBindings.
        movara::memory::HeapAllocator heap{kMemAnimation};
    };

    // Both clips bind the same path, so there is one transform binding in each case. What changes
    // is whether it counts as animated or its three floats go into the set's constant values.
    TEST_F(AnimationSetBindingsTest, EqualConstantPositionsFoldIntoOneConstantAndDifferentOnesAreAnimated)
    {
        struct Case { float secondX; bool constant; };
        // The middle case is a different float from 1.0 but still folds, so the comparison has a
        // tolerance. A difference of 0.01 in x alone is enough to make the whole position
        // animated.
        const Case cases[] = {{1.0f, true}, {1.0000005f, true}, {1.01f, false}};
        for (const Case& c : cases)
        {
            const std::vector<GenericBinding> list = {SetTestTransform("root/a", kAnimationSetPosition)};
            AnimationClip& first = MakeSetClip(0, {1.0f, 2.0f, 3.0f}, list);
            AnimationClip& second = MakeSetClip(0, {c.secondX, 2.0f, 3.0f}, list);
            AnimationSetBindings* set = Build({&first, &second});
            ASSERT_NE(nullptr, set);
            ASSERT_EQ(1u, set->m_TransformBindingCount) << c.secondX;
            EXPECT_EQ(c.constant ? 0 : 1, set->m_AnimatedTransformCount) << c.secondX;
            EXPECT_EQ(c.constant ? 3u : 0u, set->m_ConstantValueCount) << c.secondX;
            if (c.constant)
            {
                // The comparison is exact, so in the 1.0000005 case it also shows that the first
                // clip's value is kept, not the second's or an average.
                EXPECT_EQ(1.0f, set->m_ConstantValues[0]);
                EXPECT_EQ(3.0f, set->m_ConstantValues[2]);
                // A constant binding needs no curve: nothing past the last animated one.
                EXPECT_EQ(0u, set->m_AnimationSet->m_ClipConstArray[0].m_TotalUsedOptimizedCurveCount);
            }
            DestroyAnimationSetBindings(set, heap);
        }
    }

    TEST_F(AnimationSetBindingsTest, MapsLeadFromEachSlotToTheClipsCurveAndMissingSlotsHoldMinusOne)
    {
        const GenericBinding speed = SetTestFloat("Speed");
        const GenericBinding other = SetTestFloat("Other");
        const GenericBinding position = SetTestTransform("root/a", kAnimationSetPosition);
        // The two clips list speed at different places: after a position in the first (curve 3),
        // after one other float in the second (curve 1). One slot of the set must therefore lead
        // to a different curve in each clip.
        AnimationClip& first = MakeSetClip(4, {}, {position, speed});
        AnimationClip& second = MakeSetClip(2, {}, {other, speed});
        // The null in the middle keeps its place, so the second clip is found at index 2 and the
        // clip count is 3.
        AnimationSetBindings* set = Build({&first, nullptr, &second});
        ASSERT_NE(nullptr, set);
        ASSERT_EQ(2u, set->m_FloatBindingCount);
        const setmva::AnimationSet& animationSet = *set->m_AnimationSet;
        ASSERT_EQ(3u, animationSet.m_ClipCount);
        // Floats are ordered by type, flags, path, script and attribute: the smaller CRC first.
        const bool speedFirst = speed.attribute < other.attribute;
        // The slot order depends on the CRCs, not on the order in the clips, so the expected slots
        // are worked out here.
        const int speedSlot = speedFirst ? 0 : 1, otherSlot = speedFirst ? 1 : 0;
        const setmva::ClipValueBinding& a = animationSet.m_ClipConstArray[0].m_Bindings;
        const setmva::ClipValueBinding& c = animationSet.m_ClipConstArray[2].m_Bindings;
        EXPECT_EQ(0, a.m_PositionIndex[0]);
        EXPECT_EQ(3, a.m_FloatIndex[speedSlot]);
        EXPECT_EQ(-1, a.m_FloatIndex[otherSlot]);
        EXPECT_EQ(-1, c.m_PositionIndex[0]);
        EXPECT_EQ(1, c.m_FloatIndex[speedSlot]);
        EXPECT_EQ(0, c.m_FloatIndex[otherSlot]);
        // The count ends just past the last curve in use: speed at curve 3 gives 4 here, and speed
        // at curve 1 gives 2 for the other clip.
        EXPECT_EQ(4u, animationSet.m_ClipConstArray[0].m_TotalUsedOptimizedCurveCount);
        EXPECT_EQ(2u, animationSet.m_ClipConstArray[2].m_TotalUsedOptimizedCurveCount);
        // The null clip has an entry without maps.
        EXPECT_EQ(nullptr, animationSet.m_ClipConstArray[1].m_Bindings.m_FloatIndex);
        EXPECT_EQ(nullptr, animationSet.m_ClipConstArray[1].m_Clip);
        // The layout: floats, then the transform; no "GravityWeight".
        const setmva::ValueArrayConstant& layout = *animationSet.m_DynamicFullValuesConstant;
        // Two floats and one position make three entries: a position is one value here, although
        // it takes three curves in a clip.
        ASSERT_EQ(3u, layout.m_Count);
        EXPECT_EQ(speed.attribute, layout.m_ValueArray[(size_t)speedSlot].m_ID);
        EXPECT_EQ((std::uint32_t)setmva::kFloatType, layout.m_ValueArray[0].m_Type);
        // A transform's ID is the CRC of its path, while a float's is that of its attribute.
        EXPECT_EQ(position.path, layout.m_ValueArray[2].m_ID);
        EXPECT_EQ((std::uint32_t)setmva::kPositionType, layout.m_ValueArray[2].m_Type);
        EXPECT_EQ(-1, animationSet.m_GravityWeightIndex);
        EXPECT_EQ(4, animationSet.m_SecondIndex);
        DestroyAnimationSetBindings(set, heap);
    }

    // The dense counts match the kinds: four curves for the quaternion, three for the Euler
    // angles.
    TEST_F(AnimationSetBindingsTest, AQuaternionAndAnEulerRotationOfOnePathShareOneSlot)
    {
        AnimationClip& first = MakeSetClip(4, {}, {SetTestTransform("root/a", kAnimationSetQuaternion)});
        AnimationClip& second = MakeSetClip(3, {}, {SetTestTransform("root/a", kAnimationSetEuler, 4)});
        AnimationSetBindings* set = Build({&first, &second});
        ASSERT_NE(nullptr, set);
        ASSERT_EQ(1u, set->m_TransformBindingCount);
        const setmva::ClipValueBinding& a = set->m_AnimationSet->m_ClipConstArray[0].m_Bindings;
        const setmva::ClipValueBinding& b = set->m_AnimationSet->m_ClipConstArray[1].m_Bindings;
        // In the shared slot each clip fills only the map of its own kind and has -1 in the other,
        // which tells how that clip stores the rotation.
        EXPECT_EQ(0, a.m_QuaternionIndex[0]);
        EXPECT_EQ(-1, a.m_EulerIndex[0]);
        EXPECT_EQ(-1, b.m_QuaternionIndex[0]);
        EXPECT_EQ(0, b.m_EulerIndex[0]);
        EXPECT_EQ(4, b.m_RotationOrder[0]);
        EXPECT_EQ(4, CurveCountOfBinding(SetTestTransform("x", kAnimationSetQuaternion)));
        EXPECT_EQ(3, CurveCountOfBinding(SetTestTransform("x", kAnimationSetEuler)));
        EXPECT_EQ(1, CurveCountOfBinding(SetTestFloat("f")));
        DestroyAnimationSetBindings(set, heap);
    }

    TEST_F(AnimationSetBindingsTest, TheGravityWeightFloatGivesTheSetItsIndex)
    {
        AnimationClip& clip = MakeSetClip(2, {}, {SetTestFloat("Speed"), SetTestFloat("GravityWeight")});
        AnimationSetBindings* set = Build({&clip});
        ASSERT_NE(nullptr, set);
        const std::uint32_t gravity = ComputeCRC32("GravityWeight", 13);
        const std::uint32_t speed = ComputeCRC32("Speed", 5);
        // The clip lists Speed first, but the index follows the set's float order, where the
        // smaller CRC comes first.
        EXPECT_EQ(gravity < speed ? 0 : 1, set->m_AnimationSet->m_GravityWeightIndex);
        DestroyAnimationSetBindings(set, heap);
    }

    TEST_F(AnimationSetBindingsTest, AClipOfMoreCurvesThanTheMapsCanIndexContributesNoBindings)
    {
        // 10,922 positions (3 curves each) and one float: 32,767 curves, the limit; one more float
        // is one past it.
        for (int extra = 0; extra < 2; ++extra)
        {
            std::vector<GenericBinding> list;
            for (int i = 0; i < 10922; ++i)
            {
                GenericBinding binding = SetTestTransform("p", kAnimationSetPosition);
                // Gives each binding its own path. With the one path "p" they would all share a
                // single transform slot.
                binding.path = (std::uint32_t)i + 1;
                list.push_back(binding);
            }
            list.push_back(SetTestFloat("a"));
            if (extra != 0)
                list.push_back(SetTestFloat("b"));
            // Only 4 dense curves are stored, yet the error reports 32768: the count comes from
            // the binding list, not from the curve data.
            AnimationClip& clip = MakeSetClip(4, {}, list);
            clip.SetName("big");
            // Must exist before Build, which is where the error is logged.
            LogCapture log;
            AnimationSetBindings* set = Build({&clip});
            // Going over the limit does not fail the build: the set is still made, and the clip
            // keeps an entry without maps.
            ASSERT_NE(nullptr, set);
            if (extra != 0)
            {
                log.Expect(kLogTypeError, "The clip \"big\" has 32768 curves: an animation set maps at most 32,767 curves of a clip");
                EXPECT_EQ(0u, set->m_TransformBindingCount);
                EXPECT_EQ(nullptr, set->m_AnimationSet->m_ClipConstArray[0].m_Bindings.m_PositionIndex);
            }
            else
            {
                EXPECT_EQ(10922u, set->m_TransformBindingCount);
                // The positions take 10,922 * 3 = 32,766 curves, numbered 0 to 32,765, so the
                // float sits at 32,766, the highest index a clip within the limit can have.
                EXPECT_EQ(32766, set->m_AnimationSet->m_ClipConstArray[0].m_Bindings.m_FloatIndex[0]);
            }
            log.Verify();
            DestroyAnimationSetBindings(set, heap);
        }
    }
} // namespace
