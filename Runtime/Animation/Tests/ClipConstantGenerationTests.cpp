/*
 * Checks how an animation clip's curves are turned into its clip constant, the form that
 * EvaluateClip samples. The clip tests set the options and add the curves first, call
 * GenerateClipConstant, then look at the bindings or sample the constant; the slot of a motion
 * curve comes from m_IndexArray. The derivation tests call the functions that make motion curves
 * directly, without a clip. Two-key curves with flat ends, made by the small helpers at the top,
 * let GenerationHermite give the expected value in closed form.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/ClipConstantGeneration.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/ClipMuscleCurveTable.h"
#include "Runtime/Animation/GenericBindings.h"
#include "Runtime/Animation/Movara/ClipSampling.h"
#include "Runtime/BaseClasses/PlaceholderClasses.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/CRC32.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Two keys with zero slopes: the Hermite segment between them, evaluated by hand.
    float GenerationHermite(float a, float b, float t0, float t1, float t)
    {
        // Holds the end values outside the segment. It also covers t0 == t1, where any number t
        // leaves through one of these two returns, so the division below is not reached with zero.
        if (t <= t0)
            return a;
        if (t >= t1)
            return b;
        const float s = (t - t0) / (t1 - t0);
        // The factor is the Hermite blend with both slopes zero: 0 at s = 0, 1 at s = 1, and 3/16
        // - 1/32 = 0.15625 at s = 0.25.
        return a + (b - a) * (3.0f * s * s - 2.0f * s * s * s);
    }

    AnimationCurveVec3 GenerationVec3(float t0, const Vector3f& a, float t1, const Vector3f& b)
    {
        AnimationCurveVec3 curve(kMemAnimation);
        // A key made from a time and a value alone has zero slopes, which GenerationHermite relies
        // on.
        curve.AddKey(KeyframeTpl<Vector3f>(t0, a));
        curve.AddKey(KeyframeTpl<Vector3f>(t1, b));
        return curve;
    }

    AnimationCurve GenerationFloat(float t0, float a, float t1, float b)
    {
        AnimationCurve curve;
        curve.AddKey(Keyframe(t0, a));
        curve.AddKey(Keyframe(t1, b));
        return curve;
    }

    class ClipConstantGenerationTest : public ObjectOperationsFixture
    {
    protected:
        AnimationClip& MakeGenerationClip()
        {
            AnimationClip& clip = MakeAsset<AnimationClip>("clip");
            // The tests read the clip constant, which a legacy clip does without; the one legacy
            // case turns the flag back on itself.
            clip.SetLegacy(false);
            return clip;
        }

        // The Animator-bound float bindings of the clip's constant, by attribute name lookup.
        std::vector<std::uint32_t> AnimatorAttributes(AnimationClip& clip)
        {
            // Bindings are filled by GenerateClipConstant, so that has to run first. The numbers
            // returned are muscle curve indices that GetClipMuscleCurveName can turn into names.
            std::vector<std::uint32_t> out;
            for (const GenericBinding& binding : clip.GetBindingConstant().genericBindings)
                if (binding.typeID == TypeOf<Animator>()->classID)
                    out.push_back(binding.attribute);
            return out;
        }
    };

    // Which root curves derive motion curves, and when the clip's own motion curves stop it.
    TEST_F(ClipConstantGenerationTest, RootCurvesDeriveMotionCurvesUnlessTheClipAnimatesMotionItself)
    {
        struct Case
        {
            const char* name;
            bool derive;
            bool motionFloat;
            bool eulerRoot;
            bool positionOnChild;
            size_t bindings;
            size_t motionT;
            size_t motionQ;
        };
        // A transform curve takes one binding for its whole vector, a motion curve one for each
        // component. The root position alone is 1, with derived translation 1 + 3 = 4. With the
        // Euler root it is position 1, Euler 1, the clip's MotionT.x 1 and four derived MotionQ,
        // so 7: the clip's own motion curve stops the position from deriving but not the Euler
        // curve.
        const Case cases[] = {
            { "derive off", false, false, false, false, 1, 0, 0 },
            { "derive on", true, false, false, false, 4, 3, 0 },
            { "child path derives nothing", true, false, false, true, 1, 0, 0 },
            { "own MotionT.x curve", true, true, false, false, 2, 1, 0 },
            { "own MotionT.x, Euler root still derives", true, true, true, false, 7, 1, 4 },
            { "Euler root, derive off", false, false, true, false, 2, 0, 0 },
        };
        for (const Case& c : cases)
        {
            AnimationClip& clip = MakeGenerationClip();
            clip.SetDeriveMotion(c.derive);
            clip.AddPositionCurve(GenerationVec3(0.0f, Vector3f(0, 0, 0), 1.0f, Vector3f(2, 0, 1)), core::string(c.positionOnChild ? "hips" : ""));
            if (c.motionFloat)
                clip.AddFloatCurve(GenerationFloat(0.0f, 0.0f, 1.0f, 1.0f), core::string(""), TypeOf<Animator>(), core::string("MotionT.x"));
            if (c.eulerRoot)
                clip.AddEulerCurve(GenerationVec3(0.0f, Vector3f(0, 0, 0), 1.0f, Vector3f(0, 90, 0)), core::string(""));
            clip.GenerateClipConstant();
            ASSERT_NE(nullptr, clip.GetClipConstant()) << c.name;
            EXPECT_EQ(c.bindings, clip.GetBindingConstant().genericBindings.size()) << c.name;
            size_t motionT = 0, motionQ = 0;
            for (std::uint32_t attribute : AnimatorAttributes(clip))
            {
                const char* name = GetClipMuscleCurveName(std::int32_t(attribute)).c_str();
                // rfind with position 0 looks at the start only, so this is a prefix test; the
                // bool adds 0 or 1.
                motionT += std::string(name).rfind("MotionT.", 0) == 0;
                motionQ += std::string(name).rfind("MotionQ.", 0) == 0;
            }
            EXPECT_EQ(c.motionT, motionT) << c.name;
            EXPECT_EQ(c.motionQ, motionQ) << c.name;
        }
    }

    // The derived translation reproduces the root curve through the sampled constant.
    TEST_F(ClipConstantGenerationTest, DerivedTranslationSamplesLikeTheRootCurve)
    {
        AnimationClip& clip = MakeGenerationClip();
        clip.SetDeriveMotion(true);
        clip.AddPositionCurve(GenerationVec3(0.0f, Vector3f(1, -2, 0.5f), 2.0f, Vector3f(3, 4, -1.5f)), core::string(""));
        clip.GenerateClipConstant();
        const movara::animation::ClipMuscleConstant* constant = clip.GetClipConstant();
        ASSERT_NE(nullptr, constant);
        const int slotX = constant->m_IndexArray[kClipMuscleMotionStart];
        // Slots 0 to 2 hold the root position itself, so the derived curve must have a slot of its
        // own after them.
        ASSERT_GE(slotX, 3);
        const movara::animation::Clip& data = *constant->m_Clip.Get();
        movara::memory::HeapAllocator heap(kMemAnimation);
        movara::animation::ClipMemory* memory = movara::animation::CreateClipMemory(data, heap);
        movara::animation::ClipOutput* output = movara::animation::CreateClipOutput(data, heap);
        const float a[3] = { 1, -2, 0.5f }, b[3] = { 3, 4, -1.5f };
        for (float t : { 0.0f, 0.3f, 1.0f, 1.7f, 2.0f })
        {
            movara::animation::EvaluateClip(data, t, *memory, *output);
            for (int c = 0; c < 3; ++c)
            {
                const int slot = constant->m_IndexArray[kClipMuscleMotionStart + c];
                ASSERT_GE(slot, 0);
                // For x at t = 0.3, s is 0.15 and the blend 0.0675 - 0.00675 = 0.06075, so 1 + 2 *
                // 0.06075 = 1.1215 is expected.
                EXPECT_NEAR(GenerationHermite(a[c], b[c], 0.0f, 2.0f, t), output->m_Values[slot], 1e-4f) << t << " " << c;
            }
        }
        movara::animation::DestroyClipOutput(output, heap);
        movara::animation::DestroyClipMemory(memory, heap);
    }

    // A weighted root curve is resampled before anything is built from it: the derived motion
    // follows the weighted shape, not the keys with their weights dropped.
    TEST_F(ClipConstantGenerationTest, AWeightedRootCurveDerivesItsWeightedShape)
    {
        AnimationCurveVec3 position(kMemAnimation);
        KeyframeTpl<Vector3f> first(0.0f, Vector3f(0, 0, 0));
        // A steep slope with a weight of 0.9, far from the plain 1/3, bends the curve well away
        // from its unweighted form.
        first.outSlope = Vector3f(4, 4, 4);
        first.weightedMode = kOutWeighted;
        first.outWeight = Vector3f(0.9f, 0.9f, 0.9f);
        KeyframeTpl<Vector3f> last(1.0f, Vector3f(1, 1, 1));
        last.inSlope = Vector3f(0, 0, 0);
        position.AddKey(first);
        position.AddKey(last);
        AnimationCurveVec3 unweighted = position;
        unweighted.GetKey(0).weightedMode = kNotWeighted;
        // The key was changed in place, so what the curve has cached for evaluation must be
        // dropped before Evaluate.
        unweighted.InvalidateCache();
        // Guards the test itself: 0.02 is ten times the tolerance used below, so a constant built
        // without the weights cannot pass at 0.25.
        ASSERT_GT(std::fabs(position.Evaluate(0.25f).x - unweighted.Evaluate(0.25f).x), 0.02f) << "the weights matter here";

        AnimationClip& clip = MakeGenerationClip();
        clip.SetDeriveMotion(true);
        clip.AddPositionCurve(position, core::string(""));
        clip.GenerateClipConstant();
        const movara::animation::ClipMuscleConstant* constant = clip.GetClipConstant();
        ASSERT_NE(nullptr, constant);
        const int slot = constant->m_IndexArray[kClipMuscleMotionStart];
        ASSERT_GE(slot, 0);
        const movara::animation::Clip& data = *constant->m_Clip.Get();
        movara::memory::HeapAllocator heap(kMemAnimation);
        movara::animation::ClipMemory* memory = movara::animation::CreateClipMemory(data, heap);
        movara::animation::ClipOutput* output = movara::animation::CreateClipOutput(data, heap);
        for (float t : { 0.25f, 0.5f, 0.75f })
        {
            movara::animation::EvaluateClip(data, t, *memory, *output);
            EXPECT_NEAR(position.Evaluate(t).x, output->m_Values[slot], 2e-3f) << t;
            // Slot 0 is the x of the root position itself, which must follow the weighted shape
            // too. The tolerance is wider than in the unweighted test because resampling only
            // approximates the curve.
            EXPECT_NEAR(position.Evaluate(t).x, output->m_Values[0], 2e-3f) << t;
        }
        movara::animation::DestroyClipOutput(output, heap);
        movara::animation::DestroyClipMemory(memory, heap);
    }

    TEST(ClipConstantDerivation, EulerRootSampledAtTheRateOnOneHemisphere)
    {
        // 0 .. 1 s at 60 samples a second: 61 samples; a turn about y from 360 to 450 degrees.
        AnimationCurveVec3 euler = GenerationVec3(0.0f, Vector3f(0, 360, 0), 1.0f, Vector3f(0, 450, 0));
        DerivedMotionCurves list;
        DeriveMotionRotationFromEuler(list, euler, 60.0f);
        ASSERT_EQ(4u, list.size());
        const char* names[4] = { "MotionQ.x", "MotionQ.y", "MotionQ.z", "MotionQ.w" };
        for (int c = 0; c < 4; ++c)
        {
            EXPECT_STREQ(names[c], list[c].name.c_str());
            ASSERT_EQ(61, list[c].curve.GetKeyCount());
        }
        for (int i = 0; i <= 60; ++i)
        {
            const float t = float(i) / 60.0f;
            // Half the angle goes into the quaternion. For i = 30 the angle is 405 degrees, its
            // half 202.5, with sine -0.383 and cosine -0.924; negated, y is 0.383 and w 0.924.
            const float angle = GenerationHermite(360.0f, 450.0f, 0.0f, 1.0f, t) * 3.14159265f / 180.0f;
            // 360 degrees is w = -1; the first sample is flipped onto w > 0 and the rest follow it.
            const float y = -std::sin(angle * 0.5f), w = -std::cos(angle * 0.5f);
            EXPECT_NEAR(t, list[1].curve.GetKey(i).time, 1e-6f);
            EXPECT_NEAR(0.0f, list[0].curve.GetKey(i).value, 1e-5f);
            EXPECT_NEAR(y, list[1].curve.GetKey(i).value, 1e-5f) << i;
            EXPECT_NEAR(w, list[3].curve.GetKey(i).value, 1e-5f) << i;
        }
        // Tangents were recomputed: a middle key slopes like its neighbours' difference.
        const float slope = (list[1].curve.GetKey(31).value - list[1].curve.GetKey(29).value) * 30.0f;
        // The slope is about 1.09 here. Were it near 0, the 2 percent tolerance below would mean
        // little.
        EXPECT_GT(slope, 0.5f);
        EXPECT_NEAR(slope, list[1].curve.GetKey(30).inSlope, 0.02f * slope);
        EXPECT_NEAR(slope, list[1].curve.GetKey(30).outSlope, 0.02f * slope);

        DerivedMotionCurves empty;
        DeriveMotionRotationFromEuler(empty, AnimationCurveVec3(kMemAnimation), 60.0f);
        // Without input keys the list still gets its four curves, so it can be indexed as usual.
        ASSERT_EQ(4u, empty.size());
        EXPECT_EQ(0, empty[3].curve.GetKeyCount());
    }

    TEST(ClipConstantDerivation, SampleCountLimitAtAndOnePast)
    {
        // Keys 0 and 1 at rate r: ceil(r) + 1 samples.
        const float atLimit = float(kDerivedMotionMaxSamples - 1);
        const AnimationCurveVec3 euler = GenerationVec3(0.0f, Vector3f(0, 0, 0), 1.0f, Vector3f(10, 0, 0));
        DerivedMotionCurves list;
        // ceil(max - 1) + 1 is exactly kDerivedMotionMaxSamples, the last count that is accepted.
        DeriveMotionRotationFromEuler(list, euler, atLimit);
        ASSERT_EQ(4u, list.size());
        EXPECT_EQ(int(kDerivedMotionMaxSamples), list[0].curve.GetKeyCount());

        LogCapture log;
        log.Expect(kLogTypeWarning, "The root rotation cannot be sampled into motion curves at this sample rate").Times(2);
        DerivedMotionCurves past;
        DeriveMotionRotationFromEuler(past, euler, atLimit + 1.0f);
        ASSERT_EQ(4u, past.size());
        EXPECT_EQ(0, past[0].curve.GetKeyCount());

        DerivedMotionCurves nan;
        // NaN compares false with any number, so a plain test for too many samples would let it
        // pass; it has to be refused like a rate that is too high.
        DeriveMotionRotationFromEuler(nan, euler, std::nanf(""));
        EXPECT_EQ(0, nan[0].curve.GetKeyCount());
        EXPECT_TRUE(log.Verify());
    }

    TEST(ClipConstantDerivation, TranslationAndRotationKeysPerComponentWithUnweightedKeys)
    {
        AnimationCurveQuat rotation(kMemAnimation);
        KeyframeTpl<Quaternionf> key(0.5f, Quaternionf(0.1f, 0.2f, 0.3f, 0.9f));
        // Each component has its own value and slopes, so a mix-up of components or of in and out
        // would show.
        key.inSlope = Quaternionf(1, 2, 3, 4);
        key.outSlope = Quaternionf(-1, -2, -3, -4);
        key.weightedMode = kBothWeighted;
        key.inWeight = Quaternionf(0.9f, 0.9f, 0.9f, 0.9f);
        rotation.AddKey(key);
        rotation.AddKey(KeyframeTpl<Quaternionf>(1.5f, Quaternionf(0, 0, 0, 1)));
        DerivedMotionCurves list;
        // Both calls append to the one list: translation fills entries 0 to 2 and rotation entries
        // 3 to 6.
        DeriveMotionTranslation(list, GenerationVec3(0.0f, Vector3f(1, 2, 3), 1.0f, Vector3f(4, 5, 6)));
        DeriveMotionRotation(list, rotation);
        ASSERT_EQ(7u, list.size());
        EXPECT_STREQ("MotionT.z", list[2].name.c_str());
        EXPECT_STREQ("MotionQ.x", list[3].name.c_str());
        EXPECT_EQ(6.0f, list[2].curve.GetKey(1).value);
        for (int c = 0; c < 4; ++c)
        {
            // Values are compared exactly: the squares of this quaternion sum to 0.95, so
            // normalising it would change them.
            const Keyframe& k = list[3 + c].curve.GetKey(0);
            EXPECT_EQ(0.5f, k.time);
            EXPECT_EQ(key.value[c], k.value);
            EXPECT_EQ(key.inSlope[c], k.inSlope);
            EXPECT_EQ(key.outSlope[c], k.outSlope);
            // Weights are dropped here, with 1/3 as the neutral weight. That loses nothing in a
            // generated clip, since weighted root curves are resampled before they get this far.
            EXPECT_EQ(int(kNotWeighted), k.weightedMode);
            EXPECT_NEAR(1.0f / 3.0f, k.inWeight, 1e-7f);
        }
    }

    // The reference pose holds the reference clip's values at the reference time in this clip's
    // slots, converts rotation forms, leaves unmatched slots 0 and is not counted in the size.
    TEST_F(ClipConstantGenerationTest, ReferencePoseCopiesMatchingValuesAtTheReferenceTime)
    {
        AnimationClip& reference = MakeGenerationClip();
        reference.AddPositionCurve(GenerationVec3(0.0f, Vector3f(1, 2, 3), 2.0f, Vector3f(5, 6, 7)), core::string("hips"));
        // Euler angles here against a quaternion curve in the other clip: the pose has to be
        // converted to the form of the clip that receives it.
        AnimationCurveVec3 euler = GenerationVec3(0.0f, Vector3f(0, 0, 0), 2.0f, Vector3f(0, 0, 120));
        reference.AddEulerCurve(euler, core::string("hips"));
        reference.AddFloatCurve(GenerationFloat(0.0f, 0.2f, 2.0f, 0.6f), core::string(""), TypeOf<Animator>(), core::string("Spine Front-Back"));

        AnimationClip& clip = MakeGenerationClip();
        clip.AddPositionCurve(GenerationVec3(0.0f, Vector3f(0, 0, 0), 1.0f, Vector3f(9, 9, 9)), core::string("hips"));
        AnimationCurveQuat rotation(kMemAnimation);
        rotation.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0, 0, 0, 1)));
        rotation.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0, 0.6f, 0, 0.8f)));
        clip.AddRotationCurve(rotation, core::string("hips"));
        clip.AddPositionCurve(GenerationVec3(0.0f, Vector3f(0, 0, 0), 1.0f, Vector3f(1, 1, 1)), core::string("hips/leg"));
        clip.AddFloatCurve(GenerationFloat(0.0f, 0.0f, 1.0f, 1.0f), core::string(""), TypeOf<Animator>(), core::string("Spine Front-Back"));
        clip.GenerateClipConstant();
        const std::uint32_t plainSize = clip.GetMuscleClipSize();
        ASSERT_EQ(0u, clip.GetClipConstant()->m_ValueArrayReferencePoseCount);

        clip.GetSettings().hasAdditiveReferencePose = true;
        clip.GetSettings().additiveReferencePoseClip = &reference;
        // A time on the reference clip, whose curves run from 0 to 2, not on this clip.
        clip.GetSettings().additiveReferencePoseTime = 0.5f;
        clip.GenerateClipConstant();
        const movara::animation::ClipMuscleConstant* constant = clip.GetClipConstant();
        ASSERT_NE(nullptr, constant);
        EXPECT_EQ(plainSize, clip.GetMuscleClipSize());
        // The test did not generate this constant; building the pose did it on the way.
        ASSERT_NE(nullptr, reference.GetClipConstant());
        ASSERT_EQ(constant->m_ValueArrayCount, constant->m_ValueArrayReferencePoseCount);
        // Two positions of 3, a rotation of 4 and one float make 11 slots.
        ASSERT_EQ(11u, constant->m_ValueArrayCount);
        const float* pose = constant->m_ValueArrayReferencePose.Get();
        ASSERT_NE(nullptr, pose);
        // hips position (curve order: positions hips, hips/leg, then the rotation, then the float).
        const float a[3] = { 1, 2, 3 }, b[3] = { 5, 6, 7 };
        // 0.5 of 2 seconds is s = 0.25 with a blend of 0.15625, so x is 1 + 4 * 0.15625 = 1.625.
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(GenerationHermite(a[c], b[c], 0.0f, 2.0f, 0.5f), pose[c], 1e-4f);
        for (int c = 3; c < 6; ++c)
            EXPECT_EQ(0.0f, pose[c]) << "hips/leg has no reference";
        const float degrees = GenerationHermite(0.0f, 120.0f, 0.0f, 2.0f, 0.5f);
        // The blend gives 18.75 degrees. Dividing by 360 instead of 180 also halves the angle, to
        // 9.375 degrees, which puts about 0.163 in z and 0.987 in w.
        const float half = degrees * 3.14159265f / 360.0f;
        EXPECT_NEAR(0.0f, pose[6], 1e-4f);
        EXPECT_NEAR(0.0f, pose[7], 1e-4f);
        EXPECT_NEAR(std::sin(half), pose[8], 1e-4f);
        EXPECT_NEAR(std::cos(half), pose[9], 1e-4f);
        EXPECT_NEAR(GenerationHermite(0.2f, 0.6f, 0.0f, 2.0f, 0.5f), pose[10], 1e-4f);
    }

    TEST_F(ClipConstantGenerationTest, ReferencePoseLeftOutWithoutAReferenceConstant)
    {
        struct Case { const char* name; bool flag; bool legacy; bool noCurves; bool none; };
        // Each row breaks one condition and leaves the others met, so the pose is missing for that
        // reason alone.
        const Case cases[] = {
            { "flag off", false, false, false, false },
            { "legacy reference", true, true, false, false },
            { "reference without curves", true, false, true, false },
            { "no reference clip", true, false, false, true },
        };
        for (const Case& c : cases)
        {
            AnimationClip& reference = MakeGenerationClip();
            reference.SetLegacy(c.legacy);
            if (!c.noCurves)
                reference.AddPositionCurve(GenerationVec3(0.0f, Vector3f(1, 2, 3), 2.0f, Vector3f(5, 6, 7)), core::string("hips"));
            AnimationClip& clip = MakeGenerationClip();
            clip.AddPositionCurve(GenerationVec3(0.0f, Vector3f(0, 0, 0), 1.0f, Vector3f(9, 9, 9)), core::string("hips"));
            clip.GetSettings().hasAdditiveReferencePose = c.flag;
            if (!c.none)
                clip.GetSettings().additiveReferencePoseClip = &reference;
            clip.GenerateClipConstant();
            const movara::animation::ClipMuscleConstant* constant = clip.GetClipConstant();
            ASSERT_NE(nullptr, constant) << c.name;
            EXPECT_EQ(0u, constant->m_ValueArrayReferencePoseCount) << c.name;
            EXPECT_EQ(nullptr, constant->m_ValueArrayReferencePose.Get()) << c.name;
        }
    }
} // namespace
