/*
 * Drives the Movara clip builder from hand-written curves through to the finished clip, then
 * checks the storage classes, raw stream words, dense samples, bindings and evaluated values. The
 * tests share one path: the add calls sort curves into streamed, dense and constant groups,
 * CountCurves totals them and says whether there is anything to build, and BuildClip writes the
 * clip and its bindings into memory from a chained allocator. That order matters, because output
 * indices depend on the sizes of all preceding groups. Tests that sample the result also create a
 * clip memory and an output, and pass both to EvaluateClip. The helpers at the top make curves and
 * bindings from short key lists and find a curve's place in the output.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/GenericBindings.h"
#include "Runtime/Animation/Movara/ClipBuilder.h"
#include "Runtime/Animation/Movara/ClipSampling.h"
#include "Runtime/BaseClasses/PlaceholderClasses.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    namespace cbmva = movara::animation;

    // One key written as plain numbers, so that the same list can feed a float, vector or
    // quaternion curve. in and out are the slopes arriving at and leaving the key; infinity makes
    // a stepped key.
    struct BuilderTestKey { float time, value, in, out; };

    // Builds the curve through Assign, so an empty list gives a curve without keys, which the
    // refusal and classification tests rely on.
    AnimationCurve BuilderTestFloatCurve(const std::vector<BuilderTestKey>& keys)
    {
        std::vector<Keyframe> frames;
        for (const BuilderTestKey& k : keys)
        {
            Keyframe key(k.time, k.value);
            key.inSlope = k.in;
            key.outSlope = k.out;
            frames.push_back(key);
        }
        AnimationCurve curve(kMemAnimation);
        curve.Assign(frames.data(), frames.data() + frames.size());
        return curve;
    }

    // Component c of key i is value + c (slopes likewise + c for non-zero slopes).
    template<class T>
    AnimationCurveTpl<T> BuilderTestWideCurve(const std::vector<BuilderTestKey>& keys)
    {
        typedef CurveValueTraits<T> Traits;
        std::vector<KeyframeTpl<T> > frames;
        for (const BuilderTestKey& k : keys)
        {
            KeyframeTpl<T> key(k.time, Traits::Splat(0.0f));
            for (int c = 0; c < Traits::kComponents; ++c)
            {
                // The offset keeps the components distinguishable: a key of value 1 becomes (1, 2,
                // 3) in a vector, so a swapped component would show up. The slopes below are the
                // same in each component, since adding a constant to a curve does not change its
                // tangent.
                Traits::Get(key.value, c) = k.value + float(c);
                Traits::Get(key.inSlope, c) = k.in;
                Traits::Get(key.outSlope, c) = k.out;
            }
            frames.push_back(key);
        }
        AnimationCurveTpl<T> curve(kMemAnimation);
        curve.Assign(frames.data(), frames.data() + frames.size());
        return curve;
    }

    // Makes a binding that differs from the others of a test only in attribute and type; the path
    // is the same for all of them.
    GenericBinding BuilderTestBinding(std::uint32_t attribute, std::int32_t typeID = 0)
    {
        GenericBinding binding;
        // Clears the whole struct first, so the fields not assigned below, customType among them,
        // are zero rather than stack contents.
        std::memset(&binding, 0, sizeof(binding));
        binding.path = 7;
        binding.attribute = attribute;
        binding.typeID = typeID;
        return binding;
    }

    // An Animator binding whose attribute is a slot of m_IndexArray. The custom type is what marks
    // it as a muscle curve; a binding from BuilderTestBinding alone leaves the index array
    // untouched.
    GenericBinding BuilderTestMuscleBinding(std::uint32_t slot)
    {
        GenericBinding binding = BuilderTestBinding(slot, TypeOf<Animator>()->classID);
        binding.customType = kMuscleCurveCustomType;
        return binding;
    }

    // Evenly spaced keys starting at time 0. The sine of the key number makes neighbouring values
    // differ, so with two or more keys the curve cannot pass as constant, and the spacing then
    // decides between dense and streamed.
    std::vector<BuilderTestKey> BuilderTestEvery(float step, int count, float slope = 1.0f)
    {
        std::vector<BuilderTestKey> keys;
        for (int i = 0; i < count; ++i)
            keys.push_back({ step * float(i), std::sin(float(i)), slope, slope });
        return keys;
    }

    // Reads a stream word as the float whose bits it holds. The memcpy copies the bits without a
    // numeric conversion and without breaking the aliasing rules.
    float BuilderWordFloat(std::uint32_t word)
    {
        float f;
        std::memcpy(&f, &word, 4);
        return f;
    }

    // Where the builder put a curve in the clip's values: groups in storage order, lists in
    // the order position, rotation, Euler, scale, float, object reference; -1 when dropped.
    template<class Curve>
    bool BuilderTestFind(const dynamic_array<cbmva::ClipBuilderEntry<Curve> >& list, const void* curve, std::uint32_t width, std::int64_t& index)
    {
        // Entries are matched by the address of the curve, not by its content, so the caller has
        // to pass the very object that was added. Two equal curves remain distinct this way.
        for (const cbmva::ClipBuilderEntry<Curve>& entry : list)
        {
            if (static_cast<const void*>(entry.curve) == curve)
                return true;
            // The index moves past each entry that does not match, and so past the whole list when
            // the curve is not in it. That lets the caller chain searches over several lists with
            // one running index.
            index += width;
        }
        return false;
    }

    // Returns the index of the curve's first value in the clip output. With one position curve
    // ahead of it in the same group, a float curve is found at 3.
    std::int64_t BuilderTestOutputIndex(const cbmva::ClipBuilder& builder, const void* curve)
    {
        std::int64_t index = 0;
        for (const cbmva::ClipBuilderGroup& group : builder.m_Groups)
        {
            // The short-circuit stops the search at the list that holds the curve, which keeps the
            // index from advancing further. The order of the calls is therefore part of the
            // result, and so are the widths: 4 values for a rotation, 3 for the other transform
            // curves, 1 for a float or object reference.
            if (BuilderTestFind(group.positionCurves, curve, 3, index) || BuilderTestFind(group.rotationCurves, curve, 4, index)
                || BuilderTestFind(group.eulerCurves, curve, 3, index) || BuilderTestFind(group.scaleCurves, curve, 3, index)
                || BuilderTestFind(group.floatCurves, curve, 1, index) || BuilderTestFind(group.pptrCurves, curve, 1, index))
                return index;
        }
        return -1;
    }

    // Fixture for the tests that need no scene objects, only a builder and memory for what it
    // builds.
    class MovaraClipBuilderTest : public ::testing::Test
    {
    protected:
        cbmva::ClipBuilder MakeBuilder(float start, float stop, float rate)
        {
            cbmva::ClipBuilder builder;
            builder.m_StartTime = start;
            builder.m_StopTime = stop;
            builder.m_SampleRate = rate;
            return builder;
        }

        // Clip constants, clip memories and outputs of a test are all allocated here, including
        // those of each loop pass. The tests never free them one by one, so they must not be used
        // after the fixture is gone.
        movara::memory::ChainedAllocator m_Chain{ 4096, kMemAnimation };
    };

    TEST_F(MovaraClipBuilderTest, ResetEmptiesTheBuilder)
    {
        cbmva::ClipBuilder builder = MakeBuilder(0.0f, 1.0f, 60.0f);
        // The range, the rate, the event flag, one index slot and one curve list are moved away
        // from their reset state first, so that a field forgotten by Reset would be noticed.
        builder.m_HasEvents = true;
        builder.m_IndexArray[5] = 3;
        const AnimationCurve curve = BuilderTestFloatCurve({ { 0, 0, 1, 1 }, { 1, 1, 1, 1 } });
        cbmva::AddFloatCurve(curve, BuilderTestBinding(1), builder, true);
        builder.Reset();
        // The reset range is inverted, from plus infinity to minus infinity, so the first finite
        // time merged in by minimum and maximum replaces both ends.
        EXPECT_EQ(INFINITY, builder.m_StartTime);
        EXPECT_EQ(-INFINITY, builder.m_StopTime);
        EXPECT_EQ(30.0f, builder.m_SampleRate);
        EXPECT_FALSE(builder.m_HasEvents);
        EXPECT_EQ(-1, builder.m_IndexArray[5]);
        EXPECT_TRUE(builder.m_Groups[cbmva::kClipStorageStreamed].floatCurves.empty());
        // False needs both halves of the reset: an event flag left set or a curve left in a group
        // would make the count succeed.
        EXPECT_FALSE(cbmva::CountCurves(builder));
    }

    // Each case: a curve kind, its keys, the builder's rate and the expected class.
    TEST_F(MovaraClipBuilderTest, CurvesAreClassifiedConstantStreamedOrDense)
    {
        // X is the number of storage classes, one past the last valid group. Classification
        // returns it for a curve without keys, so it must not be used as an index into m_Groups.
        const int S = cbmva::kClipStorageStreamed, D = cbmva::kClipStorageDense, C = cbmva::kClipStorageConstant, X = cbmva::kClipStorageCount;
        enum Kind { kFloat, kVector, kQuat };
        struct Case { const char* name; Kind kind; std::vector<BuilderTestKey> keys; float rate; bool hq; int expected; };
        const float inf = INFINITY;
        // The tolerance cases sit on either side of 1e-6: 1.00000095 is about 9.5e-7 above 1 and
        // stays constant, 1.0000019 is about 1.9e-6 above and does not. In the vector size cases 2
        // keys x 60 = 120 equals 10 frames x 12, which is still dense, while 10.5 frames give 126
        // and stream. The quaternion limit, 152 = 9.5 x 16, shows that the frame count is not
        // rounded up for this test.
        const std::vector<Case> cases = {
            { "float at one value", kFloat, { { 0, 1, 0, 0 }, { 1, 1, 0, 0 } }, 30, false, C },
            { "float within 1e-6", kFloat, { { 0, 1, 0, 0 }, { 1, 1.00000095f, 0, 0 } }, 30, false, C },
            { "float past 1e-6", kFloat, { { 0, 1, 0, 0 }, { 1, 1.0000019f, 0, 0 } }, 30, false, S },
            { "float slope past 1e-6", kFloat, { { 0, 1, 0, 2e-6f }, { 1, 1, 0, 0 } }, 30, false, S },
            { "keys 0.001 s apart", kFloat, { { 0, 0, 1, 1 }, { 0.001f, 1, 1, 1 } }, 30, false, S },
            { "keys every second frame", kFloat, BuilderTestEvery(1.0f / 15.0f, 16), 30, false, D },
            { "the same with high quality", kFloat, BuilderTestEvery(1.0f / 15.0f, 16), 30, true, S },
            { "stepped first key", kFloat, { { 0, 0, inf, inf }, { 0.1f, 1, 0, 0 }, { 0.2f, 2, 0, 0 } }, 30, false, S },
            { "stepped later key", kFloat, { { 0, 0, 0, 0 }, { 0.1f, 1, inf, inf }, { 0.2f, 2, 0, 0 } }, 30, false, S },
            { "one key with a slope", kFloat, { { 0.5f, 2, 1, 1 } }, 30, false, D },
            { "one key", kFloat, { { 0.5f, 2, 0, 0 } }, 30, false, C },
            { "no keys", kFloat, {}, 30, false, X },
            // Spacing at one period less 0.0004 is dense, less 0.0006 is not.
            { "spacing inside", kFloat, { { 0, 0, 1, 1 }, { 0.2496f, 1, 1, 1 } }, 4, false, D },
            { "spacing outside", kFloat, { { 0, 0, 1, 1 }, { 0.2494f, 1, 1, 1 } }, 4, false, S },
            // Size test: 2 keys x 60 against frames x 12, at 10 frames and past them.
            { "vector size at the limit", kVector, { { 0, 0, 1, 1 }, { 1, 1, 1, 1 } }, 10, false, D },
            { "vector size past the limit", kVector, { { 0, 0, 1, 1 }, { 1, 1, 1, 1 } }, 10.5f, false, S },
            { "vector at one value", kVector, { { 0, 3, 0, 0 }, { 2, 3, 0, 0 } }, 30, false, C },
            // 2 keys x 76 against frames x 16: 9.5 frames is the limit.
            { "quaternion size at the limit", kQuat, { { 0, 0, 1, 1 }, { 1, 1, 1, 1 } }, 9.5f, false, D },
            { "quaternion size past the limit", kQuat, { { 0, 0, 1, 1 }, { 1, 1, 1, 1 } }, 10, false, S },
            { "quaternion without keys", kQuat, {}, 30, false, X },
        };
        for (const Case& c : cases)
        {
            // A new builder for each case, because the range and rate take part in the
            // classification. The curves are only classified here, not added, so temporaries will
            // do.
            cbmva::ClipBuilder builder = MakeBuilder(0.0f, 1.0f, c.rate);
            int storage = -1;
            if (c.kind == kFloat)
                storage = cbmva::ClassifyFloatCurve(BuilderTestFloatCurve(c.keys), builder, c.hq);
            else if (c.kind == kVector)
                storage = cbmva::ClassifyVector3Curve(BuilderTestWideCurve<Vector3f>(c.keys), builder, c.hq);
            else
                storage = cbmva::ClassifyQuaternionCurve(BuilderTestWideCurve<Quaternionf>(c.keys), builder, c.hq);
            EXPECT_EQ(c.expected, storage) << c.name;
        }
    }

    // A quaternion and its negative describe the same rotation, so the comparison that finds
    // constants has to ignore the overall sign.
    TEST_F(MovaraClipBuilderTest, AQuaternionAlternatingBetweenQAndMinusQIsConstant)
    {
        std::vector<KeyframeTpl<Quaternionf> > keys;
        for (int i = 0; i < 4; ++i)
        {
            const float sign = i % 2 == 0 ? 1.0f : -1.0f;
            // 0.6 and 0.8 give a unit quaternion (0.36 + 0.64 = 1), and the sign flips all of it
            // on every odd key.
            keys.push_back(KeyframeTpl<Quaternionf>(float(i), Quaternionf(0.6f * sign, 0.0f, 0.0f, 0.8f * sign)));
        }
        AnimationCurveQuat curve(kMemAnimation);
        curve.Assign(keys.data(), keys.data() + keys.size());
        cbmva::ClipBuilder builder = MakeBuilder(0.0f, 3.0f, 30.0f);
        EXPECT_EQ(cbmva::kClipStorageConstant, cbmva::ClassifyQuaternionCurve(curve, builder, false));
        // One key off by more than the tolerance is not.
        curve.GetKey(2).value.x = 0.6f + 2e-6f;
        // Key 2 has the positive sign, so its x is now 2e-6 away from that of key 0, twice the
        // tolerance. Which of the other two classes it falls into does not matter here.
        EXPECT_NE(cbmva::kClipStorageConstant, cbmva::ClassifyQuaternionCurve(curve, builder, false));
    }

    TEST_F(MovaraClipBuilderTest, HighQualityLeavesNoCurveDense)
    {
        // 31 keys one frame apart at 30 samples per second fill the range from 0 to 1, a spacing
        // that makes both curves dense unless high quality is asked for.
        const AnimationCurve dense = BuilderTestFloatCurve(BuilderTestEvery(1.0f / 30.0f, 31));
        const AnimationCurveVec3 vector = BuilderTestWideCurve<Vector3f>(BuilderTestEvery(1.0f / 30.0f, 31));
        for (bool hq : { false, true })
        {
            cbmva::ClipBuilder builder = MakeBuilder(0.0f, 1.0f, 30.0f);
            ASSERT_TRUE(cbmva::AddFloatCurve(dense, BuilderTestBinding(1), builder, hq));
            ASSERT_TRUE(cbmva::AddPositionCurve(vector, core::string("a"), builder, hq));
            ASSERT_TRUE(cbmva::CountCurves(builder));
            // curveCount counts output values, not curve objects: 1 for the float and 3 for the
            // position give 4. High quality moves all four from the dense to the streamed group.
            EXPECT_EQ(hq ? 0u : 4u, builder.m_Groups[cbmva::kClipStorageDense].curveCount) << hq;
            EXPECT_EQ(hq ? 4u : 0u, builder.m_Groups[cbmva::kClipStorageStreamed].curveCount) << hq;
        }
    }

    TEST_F(MovaraClipBuilderTest, GenericCurvesOnTransformAreRefusedWithAWarning)
    {
        cbmva::ClipBuilder builder = MakeBuilder(0.0f, 1.0f, 30.0f);
        const AnimationCurve curve = BuilderTestFloatCurve({ { 0, 0, 1, 1 }, { 1, 1, 1, 1 } });
        LogCapture log;
        // The curve itself is valid and not constant, so the refusal can only come from the
        // Transform type of the binding.
        EXPECT_FALSE(cbmva::AddFloatCurve(curve, BuilderTestBinding(1, TypeOf<Transform>()->classID), builder, false));
        log.Expect(kLogTypeWarning, "Cannot bind generic curve on Transform component, only position, rotation and scale curve are supported.");
        log.ForbidUnexpected();
        EXPECT_TRUE(log.Verify());
        // A refused curve leaves nothing behind in the groups, and with no events set there is
        // nothing to build.
        EXPECT_FALSE(cbmva::CountCurves(builder));
        // A curve without keys is dropped before that, silently.
        LogCapture quiet;
        quiet.ForbidAll();
        EXPECT_FALSE(cbmva::AddFloatCurve(BuilderTestFloatCurve({}), BuilderTestBinding(1, TypeOf<Transform>()->classID), builder, false));
    }

    TEST_F(MovaraClipBuilderTest, AClipWithEventsAndNoCurvesBuildsAnEmptyClip)
    {
        for (bool events : { false, true })
        {
            cbmva::ClipBuilder builder = MakeBuilder(0.0f, 1.0f, 30.0f);
            builder.m_HasEvents = events;
            // Events alone are enough for a clip, so the result follows the event flag when there
            // are no curves.
            EXPECT_EQ(events, cbmva::CountCurves(builder));
        }
        cbmva::ClipBuilder builder = MakeBuilder(0.0f, 1.0f, 30.0f);
        builder.m_HasEvents = true;
        ASSERT_TRUE(cbmva::CountCurves(builder));
        AnimationClipBindingConstant bindings;
        cbmva::ClipMuscleConstant* constant = cbmva::BuildClip(builder, bindings, m_Chain);
        ASSERT_NE(nullptr, constant);
        const cbmva::Clip* clip = constant->m_Clip.Get();
        ASSERT_NE(nullptr, clip);
        EXPECT_EQ(0u, cbmva::GetClipTotalCurveCount(*clip));
        EXPECT_TRUE(bindings.genericBindings.empty());
        // The stream is just the end frame.
        ASSERT_EQ(2u, clip->m_StreamedClip.dataSize);
        // The end frame is a time of infinity and a key count of 0, two words in all. Since its
        // time lies after every finite time, a reader moving forward stops there.
        EXPECT_EQ(INFINITY, BuilderWordFloat(clip->m_StreamedClip.data[0]));
        EXPECT_EQ(0u, clip->m_StreamedClip.data[1]);
        // The dense frame count follows from the range and rate even when nothing is dense: 1
        // second at 30 gives 30 + 1. A non-zero count therefore does not mean that there are
        // samples, and the array is null here.
        EXPECT_EQ(31, clip->m_DenseClip.m_FrameCount);
        EXPECT_TRUE(clip->m_DenseClip.m_SampleArray.IsNull());
        EXPECT_EQ(0u, constant->m_ValueArrayCount);
    }

    // One streamed float curve 0 -> 1 over [0, 1] with slopes 1: a record before the first
    // key, the segment, the last key, the end frame: 3 x 2 + 3 x 5 + 2 words.
    TEST_F(MovaraClipBuilderTest, TheStreamHoldsALeadingRecordTheSegmentsTheLastKeyAndTheEndFrame)
    {
        cbmva::ClipBuilder builder = MakeBuilder(0.0f, 1.0f, 30.0f);
        const AnimationCurve curve = BuilderTestFloatCurve({ { 0, 0, 1, 1 }, { 1, 1, 1, 1 } });
        // High quality forces this curve into the stream, which is the part whose words are
        // checked below.
        ASSERT_TRUE(cbmva::AddFloatCurve(curve, BuilderTestBinding(1), builder, true));
        ASSERT_TRUE(cbmva::CountCurves(builder));
        AnimationClipBindingConstant bindings;
        cbmva::ClipMuscleConstant* constant = cbmva::BuildClip(builder, bindings, m_Chain);
        ASSERT_NE(nullptr, constant);
        const cbmva::StreamedClip& streamed = constant->m_Clip->m_StreamedClip;
        ASSERT_EQ(23u, streamed.dataSize);
        EXPECT_EQ(1u, streamed.curveCount);
        // A frame is its time and key count, followed by five words per key: the curve index and
        // the coefficients a, b, c, d. With one curve the frames start at words 0, 7 and 14, and
        // the end frame at 21.
        const std::uint32_t* w = streamed.data.Get();
        // The leading record starts at the lowest float, so a time before the first key also finds
        // a record. Its constant term is the first key's value, here 0.
        EXPECT_EQ(-FLT_MAX, BuilderWordFloat(w[0]));
        EXPECT_EQ(1u, w[1]);
        EXPECT_EQ(0u, w[2]);
        EXPECT_EQ(0.0f, BuilderWordFloat(w[3]));
        EXPECT_EQ(0.0f, BuilderWordFloat(w[6]));
        // The segment of a straight line: a = b = 0, c = 1, d = 0.
        EXPECT_EQ(0.0f, BuilderWordFloat(w[7]));
        EXPECT_EQ(1u, w[8]);
        EXPECT_NEAR(0.0f, BuilderWordFloat(w[10]), 1e-6f);
        EXPECT_NEAR(0.0f, BuilderWordFloat(w[11]), 1e-6f);
        // c is the slope and d the value at the start of the segment, so the line reads 1 x t + 0
        // and gives 0.5 at half a second.
        EXPECT_EQ(1.0f, BuilderWordFloat(w[12]));
        EXPECT_EQ(0.0f, BuilderWordFloat(w[13]));
        EXPECT_EQ(1.0f, BuilderWordFloat(w[14]));
        // The last key's record starts at time 1 and has the key's value, 1, as its constant term.
        EXPECT_EQ(1.0f, BuilderWordFloat(w[20]));
        EXPECT_EQ(INFINITY, BuilderWordFloat(w[21]));
        EXPECT_EQ(0u, w[22]);
        EXPECT_TRUE(cbmva::IsStreamedClipValid(streamed));
    }

    // A leading record would have the same time as a first key at the lowest float, so it is left
    // out in that case. The other start time, -1, is the ordinary case for comparison.
    TEST_F(MovaraClipBuilderTest, ACurveStartingAtTheLowestFloatGetsNoLeadingRecord)
    {
        for (float first : { -FLT_MAX, -1.0f })
        {
            cbmva::ClipBuilder builder = MakeBuilder(0.0f, 1.0f, 30.0f);
            // Both first keys lie before the builder's start time of 0 and are still written to
            // the stream; the range does not cut off keys.
            const AnimationCurveVec3 curve = BuilderTestWideCurve<Vector3f>({ { first, 0, 0, 0 }, { 1, 1, 0, 0 } });
            ASSERT_TRUE(cbmva::AddPositionCurve(curve, core::string("p"), builder, true));
            ASSERT_TRUE(cbmva::CountCurves(builder));
            AnimationClipBindingConstant bindings;
            cbmva::ClipMuscleConstant* constant = cbmva::BuildClip(builder, bindings, m_Chain);
            const std::uint32_t* w = constant->m_Clip->m_StreamedClip.data.Get();
            EXPECT_EQ(-FLT_MAX, BuilderWordFloat(w[0])) << first;
            // The lowest frame holds the three segments, or the three leading records.
            EXPECT_EQ(3u, w[1]) << first;
            // Without the lead there are two frames, one per key; with it there are three. Each
            // has 2 words of header and 3 components x 5 words, so the stream takes 2 x 17 + 2 =
            // 36 or 3 x 17 + 2 = 53 words.
            const std::uint32_t frames = first == -FLT_MAX ? 2 : 3;
            EXPECT_EQ(frames * 2 + frames * 3 * 5 + 2, constant->m_Clip->m_StreamedClip.dataSize) << first;
        }
    }

    // Curves, bindings and values run group by group (streamed, dense, constant) and within a
    // group position, rotation, Euler, scale, float, object reference; muscle curves record
    // their index.
    TEST_F(MovaraClipBuilderTest, CurvesBindingsAndMuscleIndicesFollowTheGroupOrder)
    {
        cbmva::ClipBuilder builder = MakeBuilder(0.0f, 1.0f, 30.0f);
        const AnimationCurve streamedFloat = BuilderTestFloatCurve({ { 0, 0, 1, 1 }, { 1, 5, 1, 1 } });
        const AnimationCurve denseFloat = BuilderTestFloatCurve(BuilderTestEvery(1.0f / 30.0f, 31));
        const AnimationCurve constantFloat = BuilderTestFloatCurve({ { 0, 4, 0, 0 }, { 1, 4, 0, 0 } });
        const AnimationCurveVec3 streamedPosition = BuilderTestWideCurve<Vector3f>({ { 0, 0, 1, 1 }, { 1, 2, 1, 1 } });
        // A single key without slopes is constant. Its components are 1, 2 and 3, which makes
        // their order visible in the constant data below.
        const AnimationCurveVec3 constantScale = BuilderTestWideCurve<Vector3f>({ { 0, 1, 0, 0 } });
        const AnimationCurveQuat streamedRotation = BuilderTestWideCurve<Quaternionf>({ { 0, 0, 1, 1 }, { 1, 1, 1, 1 } });
        AnimationCurveVec3 euler = BuilderTestWideCurve<Vector3f>({ { 0, 0, 1, 1 }, { 1, 2, 1, 1 } });
        // The rotation order has to survive the build: it comes back as the customType of the
        // Euler binding.
        euler.SetRotationOrder(RotationOrder(2));

        ASSERT_TRUE(cbmva::AddPositionCurve(streamedPosition, core::string("p"), builder, false));
        ASSERT_TRUE(cbmva::AddRotationCurve(streamedRotation, core::string("r"), builder, false));
        ASSERT_TRUE(cbmva::AddEulerCurve(euler, core::string("e"), builder, false));
        // Scale is added before the float curves but ends up behind the streamed and dense ones,
        // because the group decides the place before the order of the add calls does.
        ASSERT_TRUE(cbmva::AddScaleCurve(constantScale, core::string("s"), builder, false));
        ASSERT_TRUE(cbmva::AddFloatCurve(streamedFloat, BuilderTestMuscleBinding(50), builder, false));
        ASSERT_TRUE(cbmva::AddFloatCurve(denseFloat, BuilderTestMuscleBinding(60), builder, false));
        ASSERT_TRUE(cbmva::AddFloatCurve(constantFloat, BuilderTestMuscleBinding(70), builder, false));
        // The same curve object is added a second time under an ordinary binding. It gets its own
        // output value and binding, but no entry in the index array.
        ASSERT_TRUE(cbmva::AddFloatCurve(streamedFloat, BuilderTestBinding(99), builder, false));
        ASSERT_TRUE(cbmva::CountCurves(builder));
        // Streamed: position 3, rotation 4, Euler 3, two floats; dense: one float; constant:
        // scale 3 then one float.
        EXPECT_EQ(12u, builder.m_Groups[0].curveCount);
        EXPECT_EQ(1u, builder.m_Groups[1].curveCount);
        EXPECT_EQ(4u, builder.m_Groups[2].curveCount);
        EXPECT_EQ(17u, builder.m_TotalCurveCount);
        EXPECT_EQ(8u, builder.m_TotalBindingCount);
        // Keys are counted per component: 6 for the position, 8 for the rotation, 6 for the Euler
        // curve and 2 for each float, 24 in all.
        EXPECT_EQ(2u * 3 + 2 * 4 + 2 * 3 + 2 + 2, builder.m_Groups[0].keyCount);
        // The muscle index is the position in the whole output: 3 + 4 + 3 = 10 for slot 50, 12
        // after all streamed values for slot 60, and 12 + 1 + 3 = 16 for slot 70. Slots without a
        // curve stay at -1.
        EXPECT_EQ(10, builder.m_IndexArray[50]);
        EXPECT_EQ(12, builder.m_IndexArray[60]);
        EXPECT_EQ(16, builder.m_IndexArray[70]);
        EXPECT_EQ(-1, builder.m_IndexArray[0]);

        AnimationClipBindingConstant bindings;
        // A leftover binding is put in beforehand; exactly 8 entries afterwards show that
        // BuildClip replaces the list instead of appending to it.
        bindings.genericBindings.push_back(BuilderTestBinding(12345));
        cbmva::ClipMuscleConstant* constant = cbmva::BuildClip(builder, bindings, m_Chain);
        ASSERT_NE(nullptr, constant);
        ASSERT_EQ(8u, bindings.genericBindings.size());
        EXPECT_EQ(std::uint32_t(kTransformChannelPosition), bindings.genericBindings[0].attribute);
        EXPECT_EQ(std::uint32_t(kTransformChannelRotation), bindings.genericBindings[1].attribute);
        EXPECT_EQ(std::uint32_t(kTransformChannelEuler), bindings.genericBindings[2].attribute);
        EXPECT_EQ(2, bindings.genericBindings[2].customType);
        EXPECT_EQ(50u, bindings.genericBindings[3].attribute);
        // Within one list the order of adding is kept, so 50 comes before 99.
        EXPECT_EQ(99u, bindings.genericBindings[4].attribute);
        EXPECT_EQ(60u, bindings.genericBindings[5].attribute);
        EXPECT_EQ(std::uint32_t(kTransformChannelScale), bindings.genericBindings[6].attribute);
        EXPECT_EQ(70u, bindings.genericBindings[7].attribute);
        EXPECT_EQ(10, constant->m_IndexArray[50]);
        EXPECT_EQ(16, constant->m_IndexArray[70]);
        EXPECT_EQ(17u, constant->m_ValueArrayCount);

        const cbmva::Clip& clip = *constant->m_Clip.Get();
        EXPECT_EQ(12u, clip.m_StreamedClip.curveCount);
        EXPECT_EQ(1u, clip.m_DenseClip.m_CurveCount);
        ASSERT_EQ(4u, clip.m_ConstantClip.curveCount);
        // The constant group stores its values in the same order as its bindings: scale 1, 2, 3,
        // then the float 4.
        EXPECT_EQ(1.0f, clip.m_ConstantClip.data[0]);
        EXPECT_EQ(3.0f, clip.m_ConstantClip.data[2]);
        EXPECT_EQ(4.0f, clip.m_ConstantClip.data[3]);
        EXPECT_TRUE(cbmva::IsClipMuscleConstantValid(*constant));
    }

    // Frame count max(2, n + 1), n the range in frames rounded up; samples at begin + i / rate.
    TEST_F(MovaraClipBuilderTest, TheDenseTableHoldsTheCurveAtEveryFrame)
    {
        struct Case { float start, stop, rate; std::int32_t frames; };
        // Worked through: 0.75 s x 4 = 3 frames gives 4 samples, and 1.01 s x 30 = 30.3 rounds up
        // to 31 and gives 32. An empty range and one that ends before it starts both fall back to
        // the minimum of 2.
        const Case cases[] = { { 0, 1, 30, 31 }, { 0, 0, 30, 2 }, { 0.25f, 1.0f, 4, 4 }, { 0, 1.01f, 30, 32 }, { 0.5f, 0.25f, 30, 2 } };
        // Keys a quarter second apart: dense at 4 and at 30 samples per second.
        const AnimationCurve curve = BuilderTestFloatCurve(BuilderTestEvery(0.25f, 10, 0.5f));
        for (const Case& c : cases)
        {
            cbmva::ClipBuilder builder = MakeBuilder(c.start, c.stop, c.rate);
            ASSERT_TRUE(cbmva::AddFloatCurve(curve, BuilderTestBinding(1), builder, false));
            ASSERT_TRUE(cbmva::CountCurves(builder));
            ASSERT_EQ(1u, builder.m_Groups[cbmva::kClipStorageDense].curveCount) << c.stop;
            AnimationClipBindingConstant bindings;
            cbmva::ClipMuscleConstant* constant = cbmva::BuildClip(builder, bindings, m_Chain);
            const cbmva::DenseClip& dense = constant->m_Clip->m_DenseClip;
            EXPECT_EQ(c.frames, dense.m_FrameCount) << c.stop;
            // With a single dense curve the table has one value per frame, so its size equals the
            // frame count.
            ASSERT_EQ(std::uint32_t(c.frames), dense.m_SampleArraySize) << c.stop;
            EXPECT_EQ(c.start, dense.m_BeginTime);
            EXPECT_EQ(c.rate, dense.m_SampleRate);
            // The comparison is exact, so the builder has to form the sample time in the same way,
            // as start plus index over rate. The last samples can lie past the stop time: an empty
            // range at 0 still takes its second one at 1/30.
            for (std::int32_t i = 0; i < c.frames; ++i)
                EXPECT_EQ(curve.EvaluateClamp(c.start + float(i) / c.rate), dense.m_SampleArray[i]) << c.stop << " " << i;
        }
    }

    // Fixture for object reference curves, which need real objects to point at. It has its own
    // allocator because it derives from the object fixture and not from the one above.
    class MovaraClipBuilderObjectTest : public ObjectOperationsFixture
    {
    protected:
        movara::memory::ChainedAllocator m_Chain{ 4096, kMemAnimation };
    };

    // An object cannot be stored in a float output, so the curve yields the position of the object
    // in pptrCurveMapping, and the mapping turns that back into a reference.
    TEST_F(MovaraClipBuilderObjectTest, ObjectReferenceCurvesStreamTheirMappingPositions)
    {
        GameObject* first = &MakeAsset<GameObject>("first");
        GameObject* second = &MakeAsset<GameObject>("second");
        PPtrCurve curve;
        curve.classID = TypeOf<GameObject>();
        curve.curve.push_back(PPtrKeyframe(0.25f, PPtr<Object>(first)));
        curve.curve.push_back(PPtrKeyframe(0.5f, PPtr<Object>(second)));
        // Copied with its keys, so that the refusal below is due to the Transform class and not to
        // missing keys.
        PPtrCurve onTransform = curve;
        onTransform.classID = TypeOf<Transform>();
        PPtrCurve empty;
        empty.classID = TypeOf<GameObject>();

        cbmva::ClipBuilder builder;
        builder.m_StartTime = 0.0f;
        builder.m_StopTime = 1.0f;
        EXPECT_FALSE(cbmva::AddPPtrCurve(onTransform, BuilderTestBinding(3), builder));
        EXPECT_FALSE(cbmva::AddPPtrCurve(empty, BuilderTestBinding(3), builder));
        ASSERT_TRUE(cbmva::AddPPtrCurve(curve, BuilderTestBinding(3), builder));
        ASSERT_TRUE(cbmva::CountCurves(builder));
        AnimationClipBindingConstant bindings;
        cbmva::ClipMuscleConstant* constant = cbmva::BuildClip(builder, bindings, m_Chain);
        // The two refused curves add nothing to the mapping; it holds just the objects of the
        // accepted curve, in key order.
        ASSERT_EQ(2u, bindings.pptrCurveMapping.size());
        EXPECT_EQ(first->GetInstanceID(), bindings.pptrCurveMapping[0].GetInstanceID());
        EXPECT_EQ(second->GetInstanceID(), bindings.pptrCurveMapping[1].GetInstanceID());
        const cbmva::Clip& clip = *constant->m_Clip.Get();
        cbmva::ClipMemory* memory = cbmva::CreateClipMemory(clip, m_Chain);
        cbmva::ClipOutput* output = cbmva::CreateClipOutput(clip, m_Chain);
        struct Case { float time; float position; };
        // The positions step and are not interpolated: 0.3 lies between the keys and still gives
        // 0, and the new position holds from the key time 0.5 itself. Before the first key the
        // first position applies, after the last key the last one.
        const Case cases[] = { { -100.0f, 0.0f }, { 0.3f, 0.0f }, { 0.5f, 1.0f }, { 9.0f, 1.0f } };
        for (const Case& c : cases)
        {
            cbmva::EvaluateClip(clip, c.time, *memory, *output);
            EXPECT_EQ(c.position, output->m_Values[0]) << c.time;
        }
    }

    // A range or rate that gives no bounded table keeps the dense curves as key segments.
    TEST_F(MovaraClipBuilderTest, DenseCurvesOfAnUnboundedTableStayStreamed)
    {
        const AnimationCurve curve = BuilderTestFloatCurve(BuilderTestEvery(1.0f / 30.0f, 31));
        struct Case { float stop; float rate; const char* warning; };
        // 1e6 seconds at 30 samples per second need 30000000 + 1 frames. An infinite range or an
        // undefined rate has no usable frame count and is reported as 0 frames.
        const Case cases[] = {
            { 1e6f, 30.0f, "The clip's dense curves would need 30000001 frames of 1 curves; they are stored as key segments" },
            { INFINITY, 30.0f, "The clip's dense curves would need 0 frames of 1 curves; they are stored as key segments" },
            { 1.0f, NAN, nullptr },
        };
        for (const Case& c : cases)
        {
            // The builder starts with a rate of 30 in each case, so that the curve is first sorted
            // into the dense group. The rate under test is set afterwards, which leaves it to
            // CountCurves to find that the table cannot be made.
            cbmva::ClipBuilder builder = MakeBuilder(0.0f, c.stop, 30.0f);
            ASSERT_TRUE(cbmva::AddFloatCurve(curve, BuilderTestBinding(1), builder, false));
            ASSERT_EQ(1u, builder.m_Groups[cbmva::kClipStorageDense].floatCurves.size());
            builder.m_SampleRate = c.rate;
            // The capture has to exist before CountCurves, since the warning is logged there and
            // not in BuildClip.
            LogCapture log;
            ASSERT_TRUE(cbmva::CountCurves(builder));
            if (c.warning != nullptr)
                log.Expect(kLogTypeWarning, c.warning);
            else
                log.Expect(kLogTypeWarning, "The clip's dense curves would need 0 frames of 1 curves; they are stored as key segments");
            log.ForbidUnexpected();
            EXPECT_TRUE(log.Verify()) << c.stop;
            // CountCurves itself moves the curve to the streamed group, so the group sizes are
            // already right when BuildClip reads them.
            EXPECT_EQ(0u, builder.m_Groups[cbmva::kClipStorageDense].curveCount);
            EXPECT_EQ(1u, builder.m_Groups[cbmva::kClipStorageStreamed].curveCount);
            AnimationClipBindingConstant bindings;
            cbmva::ClipMuscleConstant* constant = cbmva::BuildClip(builder, bindings, m_Chain);
            ASSERT_NE(nullptr, constant);
            EXPECT_TRUE(constant->m_Clip->m_DenseClip.m_SampleArray.IsNull());
            cbmva::ClipMemory* memory = cbmva::CreateClipMemory(*constant->m_Clip.Get(), m_Chain);
            cbmva::ClipOutput* output = cbmva::CreateClipOutput(*constant->m_Clip.Get(), m_Chain);
            // The value must come from the stream, as there is no sample array, and it matches the
            // source curve even with an infinite stop time or an undefined rate.
            cbmva::EvaluateClip(*constant->m_Clip.Get(), 0.5f, *memory, *output);
            EXPECT_NEAR(curve.EvaluateClamp(0.5f), output->m_Values[0], 1e-5f);
        }
    }

    // Keys with undefined values, slopes or times never crash the builder or the sampler; a
    // curve with an undefined key time is dropped.
    TEST_F(MovaraClipBuilderTest, UndefinedKeysNeverCrashTheBuilder)
    {
        AnimationCurve valueNaN = BuilderTestFloatCurve(BuilderTestEvery(0.1f, 5));
        // The keys are changed after the curve was built, so the builder meets the undefined
        // numbers in an otherwise ordinary curve. Each curve carries a different kind: value,
        // slope or time.
        valueNaN.GetKey(2).value = NAN;
        AnimationCurve slopeNaN = BuilderTestFloatCurve(BuilderTestEvery(0.1f, 5));
        slopeNaN.GetKey(0).outSlope = NAN;
        AnimationCurve timeNaN = BuilderTestFloatCurve(BuilderTestEvery(0.1f, 5));
        timeNaN.GetKey(2).time = NAN;
        AnimationCurveVec3 vectorNaN = BuilderTestWideCurve<Vector3f>(BuilderTestEvery(1.0f / 30.0f, 31));
        vectorNaN.GetKey(4).value.y = NAN;
        vectorNaN.GetKey(5).inSlope.z = NAN;
        for (bool hq : { false, true })
        {
            cbmva::ClipBuilder builder = MakeBuilder(0.0f, 1.0f, 30.0f);
            EXPECT_TRUE(cbmva::AddFloatCurve(valueNaN, BuilderTestBinding(1), builder, hq));
            EXPECT_TRUE(cbmva::AddFloatCurve(slopeNaN, BuilderTestBinding(2), builder, hq));
            // Undefined values and slopes are accepted, but a key time that is not a number has no
            // place in an ordered list of keys, so this curve is refused.
            EXPECT_FALSE(cbmva::AddFloatCurve(timeNaN, BuilderTestBinding(3), builder, hq));
            EXPECT_TRUE(cbmva::AddPositionCurve(vectorNaN, core::string("v"), builder, hq));
            ASSERT_TRUE(cbmva::CountCurves(builder));
            // Two floats and one position of three components give 5 values under 3 bindings; the
            // refused curve counts in neither.
            EXPECT_EQ(5u, builder.m_TotalCurveCount);
            AnimationClipBindingConstant bindings;
            cbmva::ClipMuscleConstant* constant = cbmva::BuildClip(builder, bindings, m_Chain);
            ASSERT_NE(nullptr, constant);
            EXPECT_EQ(3u, bindings.genericBindings.size());
            EXPECT_TRUE(cbmva::IsStreamedClipValid(constant->m_Clip->m_StreamedClip));
            cbmva::ClipMemory* memory = cbmva::CreateClipMemory(*constant->m_Clip.Get(), m_Chain);
            cbmva::ClipOutput* output = cbmva::CreateClipOutput(*constant->m_Clip.Get(), m_Chain);
            // Nothing is expected of these results; getting through the calls is the check. The
            // undefined time is followed by an ordinary one with the same memory, so a position it
            // may have left there is used again.
            for (float t : { -1.0f, 0.0f, 0.05f, 0.15f, 0.35f, 2.0f, NAN, 0.1f })
                cbmva::EvaluateClip(*constant->m_Clip.Get(), t, *memory, *output);
            // Between keys with defined values the curve still reads as its segment (exactly when
            // streamed, within a frame's interpolation when dense).
            cbmva::EvaluateClip(*constant->m_Clip.Get(), 0.05f, *memory, *output);
            // The index is looked up because it depends on the group the curve went to, which
            // changes with the quality setting.
            const std::int64_t index = BuilderTestOutputIndex(builder, &valueNaN);
            ASSERT_GE(index, 0);
            // 0.05 lies between keys 0 and 1, which are both defined, so the undefined value of
            // key 2 must not reach it. In a dense table at 30 samples per second it is 1.5 frames,
            // halfway between two samples, hence the wider tolerance.
            EXPECT_NEAR(valueNaN.EvaluateClamp(0.05f), output->m_Values[index], hq ? 1e-5f : 1e-2f) << hq;
        }
    }

    // A weighted segment is stored as cubic pieces through its values: exact at the pieces'
    // ends and thirds, and close in between.
    TEST_F(MovaraClipBuilderTest, AWeightedSegmentIsStoredAsCubicPiecesThroughItsValues)
    {
        std::vector<Keyframe> keys(3);
        keys[0] = Keyframe(0.0f, 0.0f);
        keys[1] = Keyframe(1.0f, 1.0f);
        keys[2] = Keyframe(2.0f, 0.0f);
        // The first segment is weighted at both ends, with different weights, so it is not a plain
        // cubic in time. The second one has no weights and runs straight from 1 to 0 with slope
        // -1, so one record is enough for it.
        keys[0].weightedMode = kOutWeighted;
        keys[0].outWeight = 0.6f;
        keys[1].weightedMode = kInWeighted;
        keys[1].inWeight = 0.2f;
        keys[1].outSlope = -1.0f;
        keys[2].inSlope = -1.0f;
        AnimationCurve curve(kMemAnimation);
        curve.Assign(keys.data(), keys.data() + 3);
        cbmva::ClipBuilder builder = MakeBuilder(0.0f, 2.0f, 30.0f);
        ASSERT_TRUE(cbmva::AddFloatCurve(curve, BuilderTestBinding(1), builder, true));
        ASSERT_TRUE(cbmva::CountCurves(builder));
        AnimationClipBindingConstant bindings;
        cbmva::ClipMuscleConstant* constant = cbmva::BuildClip(builder, bindings, m_Chain);
        // Lead, 8 pieces, the unweighted segment, the last key: 11 frames of one key.
        EXPECT_EQ(11u * 7u + 2u, constant->m_Clip->m_StreamedClip.dataSize);
        cbmva::ClipMemory* memory = cbmva::CreateClipMemory(*constant->m_Clip.Get(), m_Chain);
        cbmva::ClipOutput* output = cbmva::CreateClipOutput(*constant->m_Clip.Get(), m_Chain);
        // 8 pieces x 3 thirds make 24 steps, so these times fall on the ends and thirds of the
        // pieces, where the stored cubics must meet the curve closely.
        for (int i = 0; i <= 24; ++i)
        {
            const float t = float(i) / 24.0f;
            cbmva::EvaluateClip(*constant->m_Clip.Get(), t, *memory, *output);
            EXPECT_NEAR(curve.EvaluateWithoutCache(t), output->m_Values[0], 1e-5f) << t;
        }
        for (int i = 0; i < 200; ++i)
        {
            // These times run from 0.005 to 1.995 and cover both segments, mostly away from the
            // fitted points, hence the looser tolerance. The first of them also steps back from
            // time 1 with the same clip memory.
            const float t = 0.005f + float(i) / 100.0f;
            cbmva::EvaluateClip(*constant->m_Clip.Get(), t, *memory, *output);
            EXPECT_NEAR(curve.EvaluateWithoutCache(t), output->m_Values[0], 2e-3f) << t;
        }
    }
} // namespace
