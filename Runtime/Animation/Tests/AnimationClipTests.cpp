/*
 * Tests that check how an AnimationClip derives its time range, takes and drops curves, orders and
 * fires events, and builds or is handed a muscle constant. Most tests get a clip from the fixture,
 * change it through its public methods or through the lists it returns by reference, then compare
 * counts, values and logged messages. The legacy flag decides much of the outcome: a legacy clip
 * accepts SetCurve and ignores the timing of a constant, while a non-legacy clip refuses SetCurve
 * and takes its range and motion answers from the constant. Tests that alter a clip's lists or
 * constant directly must invalidate the cached range themselves. The clip-changed hook is static,
 * so the fixture removes it after each test.
 */
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/GenericBindings.h"
#include "Runtime/Animation/Movara/ClipSampling.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/ClipMuscleCurveTable.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/PlaceholderClasses.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace
{
    const float kClipTestInfinity = std::numeric_limits<float>::infinity();
    const float kClipTestNaN = std::numeric_limits<float>::quiet_NaN();

    // Pushes the keys into the curve in the order given, without sorting, so callers list them by
    // rising time.
    AnimationCurve ClipTestCurve(std::initializer_list<std::pair<float, float>> keys)
    {
        AnimationCurve curve;
        for (const auto& key : keys)
            curve.m_Curve.push_back(Keyframe(key.first, key.second));
        return curve;
    }

    // Sets only the time and the function name; the tests tell events apart by that name.
    AnimationEvent ClipTestEvent(float time, const char* name)
    {
        AnimationEvent event;
        event.time = time;
        event.functionName = name;
        return event;
    }

    // The names come in the clip's stored order, so comparing the result checks the sorting as
    // well as the content.
    std::vector<std::string> ClipTestEventNames(const AnimationClip& clip)
    {
        std::vector<std::string> names;
        for (const AnimationEvent& event : clip.GetEvents())
            names.push_back(event.functionName.c_str());
        return names;
    }

    // Adds clip helpers to the object fixture, whose MakeAsset creates the clips.
    class AnimationClipTest : public ObjectOperationsFixture
    {
    protected:
        void TearDown() override
        {
            // The hook belongs to the class and would outlive the test that set it. It goes before
            // the base teardown, so nothing that happens there can still call it.
            AnimationClip::SetClipChangedHook(nullptr);
            ObjectOperationsFixture::TearDown();
        }

        // Hands out a reference to a new asset with the chosen legacy flag, set before anything
        // else touches the clip. All clips share one name, so a test that checks a name in a
        // message sets its own.
        AnimationClip& MakeClip(bool legacy)
        {
            AnimationClip& clip = MakeAsset<AnimationClip>("clip");
            clip.SetLegacy(legacy);
            return clip;
        }

        // Gives the clip a new constant of the given timing, in its own allocator.
        movara::animation::ClipMuscleConstant& GiveConstant(AnimationClip& clip, float start, float stop, bool loop)
        {
            // The constant must come from the clip's own allocator: ClearCurves releases it by
            // emptying that allocator, so there is no matching delete here. The second argument is
            // the 16-byte alignment.
            void* memory = clip.GetConstantAllocator().Allocate(sizeof(movara::animation::ClipMuscleConstant), 16);
            movara::animation::ClipMuscleConstant* constant = new (memory) movara::animation::ClipMuscleConstant();
            constant->m_StartTime = start;
            constant->m_StopTime = stop;
            constant->m_LoopTime = loop;
            // The size must not be zero, because GetClipConstant returns null for a constant of
            // size zero even when the pointer is set.
            clip.SetClipConstant(constant, 2400);
            // The constant's start and stop feed the range of a non-legacy clip, so a range cached
            // earlier would be stale.
            clip.InvalidateRange();
            return *constant;
        }
    };

    // Pins the defaults that other tests build on: the unit range for a clip without content, 60
    // frames per second and a stop time of 1 in the settings.
    TEST_F(AnimationClipTest, NewClipHasTheUnitRangeAndSixtyFramesPerSecond)
    {
        AnimationClip& clip = MakeClip(false);
        EXPECT_EQ(1.0f, clip.length());
        EXPECT_EQ(0.0f, clip.GetRange().start);
        EXPECT_EQ(60.0f, clip.frameRate());
        EXPECT_EQ(0, clip.wrapMode());
        EXPECT_FALSE(clip.IsLegacy());
        EXPECT_FALSE(clip.HasClipConstant());
        EXPECT_EQ(nullptr, clip.GetClipConstant());
        // No memory is taken until a constant is needed; the block size is only a setting at this
        // point.
        EXPECT_EQ(0u, clip.GetConstantAllocator().GetBlockCount());
        EXPECT_EQ(4096u, clip.GetConstantAllocator().GetBlockSize());
        EXPECT_TRUE(clip.GetUseHighQualityCurve());
        EXPECT_TRUE(clip.GetSettings().keepOriginalPositionY);
        EXPECT_EQ(1.0f, clip.GetSettings().stopTime);
        // Asked for its clips, a clip answers with itself alone.
        const dynamic_array<InstanceID> clips = clip.GetAnimationClips();
        ASSERT_EQ(1u, clips.size());
        EXPECT_EQ(clip.GetInstanceID(), clips[0]);
    }

    // Each row gives the times put into a fresh legacy clip and the range expected from them. The
    // comparisons are exact, so the stop of an object curve must be computed just as the table
    // does it.
    TEST_F(AnimationClipTest, RangesOfEventsObjectKeysAndCurves)
    {
        struct Case
        {
            const char* name;
            std::vector<float> events;
            std::vector<float> objectKeys;
            std::vector<float> floatKeys;
            float start;
            float stop;
        };
        // Infinite and undefined times are skipped one by one and the finite ones still count: NaN
        // with 0.5 gives 0.5 to 0.5, not the unit range. An object key holds its value for a
        // frame, so a key at 1 ends at 1 + 1/60. Sources are merged: curve keys at -1 and 2 with
        // an event at 3 give -1 to 3.
        const Case cases[] = {
            {"events only", {0.5f, 2.0f}, {}, {}, 0.5f, 2.0f},
            {"an event at infinity widens nothing", {0.5f, 2.0f, kClipTestInfinity}, {}, {}, 0.5f, 2.0f},
            {"an event at minus infinity widens nothing", {-kClipTestInfinity, 0.5f, 2.0f}, {}, {}, 0.5f, 2.0f},
            {"an undefined event time widens nothing", {kClipTestNaN, 0.5f}, {}, {}, 0.5f, 0.5f},
            {"one object key at 1 lasts one frame", {}, {1.0f}, {}, 1.0f, 1.0f + 1.0f / 60.0f},
            {"curve keys and events", {3.0f}, {}, {-1.0f, 2.0f}, -1.0f, 3.0f},
            {"nothing gives the unit range", {}, {}, {}, 0.0f, 1.0f},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            AnimationClip& clip = MakeClip(true);
            for (float t : c.events)
                clip.AddEvent(ClipTestEvent(t, "e"));
            if (!c.objectKeys.empty())
            {
                // The object curve is written straight into the clip's list, as one record with
                // all the keys.
                clip.GetPPtrCurves().emplace_back();
                for (float t : c.objectKeys)
                    clip.GetPPtrCurves().back().curve.push_back(PPtrKeyframe(t, PPtr<Object>()));
            }
            if (!c.floatKeys.empty())
            {
                AnimationCurve curve;
                for (float t : c.floatKeys)
                    curve.m_Curve.push_back(Keyframe(t, 1.0f));
                // AddFloatCurve puts the curve in the float list as it is, without SetCurve's
                // choice of kind by type and attribute.
                clip.AddFloatCurve(curve, core::string(""), TypeOf<Transform>(), core::string("m_Foo"));
            }
            // Writing through GetPPtrCurves happens behind the clip's back, so the cached range
            // has to be dropped by hand.
            clip.InvalidateRange();
            const AnimationClip::Range range = clip.GetRange();
            EXPECT_EQ(c.start, range.start);
            EXPECT_EQ(c.stop, range.stop);
        }
    }

    // The same constant is given to a non-legacy and a legacy clip. The first reports 0.25 to
    // 0.75, hence a duration of 0.5; the second ignores the constant and, having no content, falls
    // back to 0 to 1.
    TEST_F(AnimationClipTest, AMovaraClipRangeStartsFromItsConstantTiming)
    {
        AnimationClip& movaraClip = MakeClip(false);
        GiveConstant(movaraClip, 0.25f, 0.75f, false);
        EXPECT_EQ(0.25f, movaraClip.GetRange().start);
        EXPECT_EQ(0.75f, movaraClip.GetRange().stop);
        EXPECT_EQ(0.5f, movaraClip.GetAverageDuration());

        AnimationClip& legacyClip = MakeClip(true);
        GiveConstant(legacyClip, 0.25f, 0.75f, false);
        EXPECT_EQ(0.0f, legacyClip.GetRange().start);
        EXPECT_EQ(1.0f, legacyClip.GetRange().stop);
    }

    // Without a constant the motion answers are zero or false, even though the clip's length is 1.
    TEST_F(AnimationClipTest, MotionAnswersComeFromTheConstant)
    {
        AnimationClip& clip = MakeClip(false);
        EXPECT_EQ(0.0f, clip.GetAverageDuration());
        EXPECT_EQ(0.0f, clip.GetApparentSpeed());
        EXPECT_FALSE(clip.IsLooping());
        EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), clip.GetAverageSpeed());

        // The clip keeps the pointer, so fields written through this reference after the call are
        // seen by the getters.
        movara::animation::ClipMuscleConstant& constant = GiveConstant(clip, 0.5f, 2.0f, true);
        // This vector has length 5 and the angular factor is 1 + 2 x 2 = 5, which gives the
        // apparent speed of 25 checked below.
        constant.m_AverageSpeed = movara::math::MakeFloat3(3.0f, 4.0f, 0.0f);
        constant.m_AverageAngularSpeed = 4.0f;
        EXPECT_EQ(1.5f, clip.GetAverageDuration());
        EXPECT_TRUE(clip.IsLooping());
        EXPECT_EQ(Vector3f(3.0f, 4.0f, 0.0f), clip.GetAverageSpeed());
        EXPECT_EQ(4.0f, clip.GetAverageAngularSpeed());
        // |(3, 4, 0)| x (1 + (4 x 0.5)^2)
        EXPECT_FLOAT_EQ(25.0f, clip.GetApparentSpeed());
        // A constant without size is no constant to players, but still the clip's timing.
        clip.SetClipConstant(clip.GetClipConstantPointer(), 0);
        // GetClipConstant and HasClipConstant look at the size too, while GetClipConstantPointer
        // returns the stored pointer whatever the size.
        EXPECT_EQ(nullptr, clip.GetClipConstant());
        EXPECT_FALSE(clip.HasClipConstant());
    }

    // All three curves have a key before zero, yet the call logs one message, not one per curve.
    // The test then decompresses to check that order, paths and key counts survive.
    TEST_F(AnimationClipTest, CompressingNegativeTimeRotationKeysLogsOncePerCall)
    {
        AnimationClip& clip = MakeClip(true);
        clip.SetName("Spin");
        AnimationCurveQuat curve;
        curve.m_Curve.push_back(KeyframeTpl<Quaternionf>(-1.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
        curve.m_Curve.push_back(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
        AnimationCurveQuat fine;
        // A key only just below zero, added first, so that the paths checked later sit at index 1
        // and 2.
        fine.m_Curve.push_back(KeyframeTpl<Quaternionf>(-0.00001f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
        clip.AddRotationCurve(fine, core::string("fine"));
        clip.AddRotationCurve(curve, core::string("a"));
        clip.AddRotationCurve(curve, core::string("b"));
        dynamic_array<CompressedAnimationCurve> compressed(kMemAnimation);
        {
            // The inner scope limits the capture to the compression, so decompression is not
            // covered by the log check.
            LogCapture log;
            clip.CompressRotationCurves(compressed);
            log.Expect(kLogTypeLog,
                "Animation Clip Spin contains negative time keys. This may cause your animation to look wrong, as negative time keys are not supported in compressed animation clips!")
                .InstanceID(clip.GetInstanceID());
            // Turns any further message into a failure, which is what proves that the warning is
            // not repeated.
            log.ForbidUnexpected();
            EXPECT_TRUE(log.Verify());
        }
        ASSERT_EQ(3u, compressed.size());
        EXPECT_STREQ("b", compressed[2].m_Path.c_str());

        // The count stays at three instead of growing to six: the decompressed curves do not pile
        // up beside the ones the clip held before.
        clip.DecompressRotationCurves(compressed);
        ASSERT_EQ(3u, clip.GetRotationCurves().size());
        EXPECT_STREQ("a", clip.GetRotationCurves()[1].path.c_str());
        EXPECT_EQ(2, clip.GetRotationCurves()[1].curve.GetKeyCount());
    }

    // A non-legacy clip with only an event still gets a constant, but one of size zero, so players
    // are told there is none.
    TEST_F(AnimationClipTest, AMovaraClipWithoutCurvesGetsAnEmptyConstantOfSizeZero)
    {
        AnimationClip& clip = MakeClip(false);
        clip.AddEvent(ClipTestEvent(0.5f, "only"));
        clip.EnsureClipConstant();
        const movara::animation::ClipMuscleConstant* constant = clip.GetClipConstantPointer();
        ASSERT_NE(nullptr, constant);
        // The constant must lie on a 16-byte boundary, the same alignment GiveConstant asks for.
        EXPECT_EQ(0u, reinterpret_cast<std::uintptr_t>(constant) % 16);
        EXPECT_EQ(1u, clip.GetConstantAllocator().GetBlockCount());
        EXPECT_EQ(0u, clip.GetMuscleClipSize());
        // The raw pointer is set here, but the size of zero makes this getter answer null.
        EXPECT_EQ(nullptr, clip.GetClipConstant());
        EXPECT_FALSE(clip.HasClipConstant());
        // The stop time is 1, not the 0.5 of the only event.
        EXPECT_EQ(1.0f, constant->m_StopTime);
        // Built once: asking again keeps the same constant.
        clip.EnsureClipConstant();
        EXPECT_EQ(constant, clip.GetClipConstantPointer());
        EXPECT_EQ(1u, clip.GetConstantAllocator().GetBlockCount());

        // Legacy clips have no constant.
        AnimationClip& legacy = MakeClip(true);
        legacy.EnsureClipConstant();
        EXPECT_EQ(nullptr, legacy.GetClipConstantPointer());
        EXPECT_EQ(0u, legacy.GetConstantAllocator().GetBlockCount());
    }

    // A non-legacy clip's curves become a Movara clip through the clip builder; the constant
    // carries the clip's settings, its start and stop values and its measured size.
    TEST_F(AnimationClipTest, AMovaraClipWithCurvesBuildsItsConstantFromThem)
    {
        // The clip must be non-legacy, since EnsureClipConstant builds nothing for a legacy one.
        AnimationClip& clip = MakeClip(false);
        // Only x moves, from 0 to 4 over two seconds; y and z hold still but still take up a curve
        // each in the built clip.
        AnimationCurveVec3 position(kMemAnimation);
        position.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 1.0f, 2.0f)));
        position.AddKey(KeyframeTpl<Vector3f>(2.0f, Vector3f(4.0f, 1.0f, 2.0f)));
        clip.AddPositionCurve(position, core::string("hips"));
        // The curve name is a muscle's and the type is Animator; both are needed for the clip to
        // count as human motion.
        const AnimationCurve muscle = ClipTestCurve({ { 0.0f, 0.25f }, { 2.0f, 0.75f } });
        clip.AddFloatCurve(muscle, core::string(""), TypeOf<Animator>(), core::string("Spine Front-Back"));
        // The settings have to be complete before EnsureClipConstant, because it copies them into
        // the constant and does not build a second time.
        clip.GetSettings().loopTime = true;
        clip.GetSettings().stopTime = 2.0f;
        clip.EnsureClipConstant();

        const movara::animation::ClipMuscleConstant* constant = clip.GetClipConstant();
        ASSERT_NE(nullptr, constant);
        // The reported size must equal the size measured from the finished constant, and it is not
        // zero, so GetClipConstant returns it.
        EXPECT_EQ(movara::animation::MeasureClipMuscleConstantBlob(*clip.GetClipConstantPointer()), clip.GetMuscleClipSize());
        EXPECT_TRUE(clip.IsLooping());
        EXPECT_EQ(2.0f, clip.GetAverageDuration());
        EXPECT_TRUE(clip.IsHumanMotion());
        // One binding covers the whole position and one the muscle, so two bindings stand for four
        // curves. The transform binding comes first.
        ASSERT_EQ(2u, clip.GetBindingConstant().genericBindings.size());
        EXPECT_EQ(std::uint32_t(kTransformChannelPosition), clip.GetBindingConstant().genericBindings[0].attribute);
        EXPECT_TRUE(IsMuscleBinding(clip.GetBindingConstant().genericBindings[1]));
        // The muscle's slot names its curve: after the three position curves.
        const int slot = int(clip.GetBindingConstant().genericBindings[1].attribute);
        // The binding's attribute is an index into m_IndexArray, and the entry there is the
        // curve's number. Position takes curves 0, 1 and 2, so the muscle is curve 3.
        EXPECT_EQ(3, constant->m_IndexArray[slot]);
        // One entry per curve: entry 0 is position x, going from 0 to 4, and entry 3 is the
        // muscle, ending at 0.75.
        ASSERT_EQ(4u, constant->m_ValueArrayCount);
        EXPECT_EQ(0.0f, constant->m_ValueArrayDelta[0].m_Start);
        EXPECT_EQ(4.0f, constant->m_ValueArrayDelta[0].m_Stop);
        EXPECT_EQ(0.75f, constant->m_ValueArrayDelta[3].m_Stop);

        const movara::animation::Clip& data = *constant->m_Clip.Get();
        // The same heap must serve both the creation and the destruction of the memory and the
        // output.
        movara::memory::HeapAllocator heap(kMemAnimation);
        movara::animation::ClipMemory* memory = movara::animation::CreateClipMemory(data, heap);
        movara::animation::ClipOutput* output = movara::animation::CreateClipOutput(data, heap);
        // The times cover both ends, a point in each half and the looping clip's stop time itself,
        // where the sample must be the last key and not wrap to the first.
        for (float t : { 0.0f, 0.5f, 1.25f, 2.0f })
        {
            movara::animation::EvaluateClip(data, t, *memory, *output);
            // The built clip is compared with the source curves within a small tolerance, as
            // sampling it need not give bit-equal floats. Values 0 and 3 are position x and the
            // muscle, in the curve order checked above.
            EXPECT_NEAR(position.EvaluateClamp(t).x, output->m_Values[0], 1e-5f) << t;
            EXPECT_NEAR(muscle.EvaluateClamp(t), output->m_Values[3], 1e-5f) << t;
        }
        movara::animation::DestroyClipOutput(output, heap);
        movara::animation::DestroyClipMemory(memory, heap);
    }

    // The refusal comes whatever the attribute is: one call uses a position component and the
    // other a plain property. Each logs an error tied to the clip and leaves no record.
    TEST_F(AnimationClipTest, SetCurveIsRefusedOnANonLegacyClip)
    {
        AnimationClip& clip = MakeClip(false);
        const AnimationCurve curve = ClipTestCurve({{0.0f, 1.0f}, {1.0f, 2.0f}});
        LogCapture log;
        clip.SetCurve(core::string(""), TypeOf<Transform>(), PPtr<MonoScript>(), core::string("localPosition.x"), &curve, true);
        clip.SetCurve(core::string(""), TypeOf<Transform>(), PPtr<MonoScript>(), core::string("m_Foo"), &curve, true);
        log.Expect(kLogTypeError, "Can't use AnimationClip::SetCurve at Runtime on non Legacy AnimationClips").Times(2).InstanceID(clip.GetInstanceID());
        log.ForbidUnexpected();
        EXPECT_TRUE(log.Verify());
        EXPECT_EQ(0u, clip.GetPositionCurves().size());
        EXPECT_EQ(0u, clip.GetFloatCurves().size());
    }

    // The type must be present and derive from Object. RootMotionData describes a value type, so
    // it is refused just like a null type.
    TEST_F(AnimationClipTest, SetCurveWithoutAnObjectTypeIsRefused)
    {
        AnimationClip& clip = MakeClip(true);
        const AnimationCurve curve = ClipTestCurve({{0.0f, 1.0f}});
        LogCapture log;
        clip.SetCurve(core::string(""), nullptr, PPtr<MonoScript>(), core::string("m_Foo"), &curve, true);
        clip.SetCurve(core::string(""), &ValueTypeRecord::RootMotionData, PPtr<MonoScript>(), core::string("m_Foo"), &curve, true);
        // A null curve asks for a removal, but the type is checked first, so this logs the same
        // error as an assignment.
        clip.SetCurve(core::string(""), nullptr, PPtr<MonoScript>(), core::string("m_Foo"), nullptr, true);
        log.Expect(kLogTypeError, "Can't assign curve because the type does not inherit from Object.").Times(3);
        log.ForbidUnexpected();
        EXPECT_TRUE(log.Verify());
        EXPECT_EQ(0u, clip.GetFloatCurves().size());
    }

    // The first component creates the record for its path, and the next one finds that record and
    // fills in its own component.
    TEST_F(AnimationClipTest, ComponentCurvesOfOnePathShareOneRecord)
    {
        AnimationClip& clip = MakeClip(true);
        const AnimationCurve x = ClipTestCurve({{0.0f, 1.0f}, {1.0f, 3.0f}});
        const AnimationCurve y = ClipTestCurve({{0.0f, -2.0f}, {1.0f, 4.0f}});
        clip.SetCurve(core::string("Body"), TypeOf<Transform>(), PPtr<MonoScript>(), core::string("localPosition.x"), &x, true);
        clip.SetCurve(core::string("Body"), TypeOf<Transform>(), PPtr<MonoScript>(), core::string("localPosition.y"), &y, true);
        ASSERT_EQ(1u, clip.GetPositionCurves().size());
        const Vector3Curve& record = clip.GetPositionCurves()[0];
        EXPECT_STREQ("Body", record.path.c_str());
        ASSERT_EQ(2, record.curve.GetKeyCount());
        // Both curves have keys at 0 and 1, so the merged curve has two keys. x and y come from
        // the two calls, and z, never assigned, stays 0.
        EXPECT_EQ(Vector3f(1.0f, -2.0f, 0.0f), record.curve.GetKey(0).value);
        EXPECT_EQ(Vector3f(3.0f, 4.0f, 0.0f), record.curve.GetKey(1).value);
        EXPECT_EQ(0u, clip.GetFloatCurves().size());

        // Another path gets its own record; scale fills the other components with 1.
        clip.SetCurve(core::string("Arm"), TypeOf<Transform>(), PPtr<MonoScript>(), core::string("m_LocalScale.z"), &x, true);
        ASSERT_EQ(1u, clip.GetScaleCurves().size());
        // The z of 1 is the curve's own value at time 0; x and y are the fill value for scale,
        // where 0 would collapse the object.
        EXPECT_EQ(Vector3f(1.0f, 1.0f, 1.0f), clip.GetScaleCurves()[0].curve.GetKey(0).value);
        EXPECT_EQ(1.0f, clip.GetRange().stop);
    }

    // Shows how SetCurve picks one of five lists. The type must be a transform and the attribute
    // must start with a known name; everything else becomes a float curve.
    TEST_F(AnimationClipTest, TheCurveKindFollowsTheTypeAndTheAttributePrefix)
    {
        // The numbers are the expected sizes of the clip's five curve lists. Each row has a single
        // 1, as one call on a fresh clip makes one record.
        struct Case
        {
            const RTTI* type;
            const char* attribute;
            size_t rotation, euler, position, scale, floats;
        };
        const Case cases[] = {
            {TypeOf<Transform>(), "m_LocalRotation.w", 1, 0, 0, 0, 0},
            {TypeOf<UI::RectTransform>(), "localRotation.x", 1, 0, 0, 0, 0},
            {TypeOf<Transform>(), "localEulerAnglesRaw.y", 0, 1, 0, 0, 0},
            {TypeOf<Transform>(), "m_LocalPosition.x", 0, 0, 1, 0, 0},
            // A class derived from the transform animates its position as a property.
            {TypeOf<UI::RectTransform>(), "m_LocalPosition.x", 0, 0, 0, 0, 1},
            {TypeOf<UI::RectTransform>(), "m_LocalScale.x", 0, 0, 0, 1, 0},
            // The prefix test is case-sensitive.
            {TypeOf<Transform>(), "m_localPosition.x", 0, 0, 0, 0, 1},
            {TypeOf<OpsAsset>(), "m_LocalPosition.x", 0, 0, 0, 0, 1},
        };
        const AnimationCurve curve = ClipTestCurve({{0.0f, 1.0f}});
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.attribute);
            AnimationClip& clip = MakeClip(true);
            LogCapture log;
            // No row may log: falling back to a float curve is a normal outcome, not an error.
            log.ForbidAll();
            clip.SetCurve(core::string("p"), c.type, PPtr<MonoScript>(), core::string(c.attribute), &curve, true);
            EXPECT_TRUE(log.Verify());
            EXPECT_EQ(c.rotation, clip.GetRotationCurves().size());
            EXPECT_EQ(c.euler, clip.GetEulerCurves().size());
            EXPECT_EQ(c.position, clip.GetPositionCurves().size());
            EXPECT_EQ(c.scale, clip.GetScaleCurves().size());
            EXPECT_EQ(c.floats, clip.GetFloatCurves().size());
        }
    }

    // A vector or rotation record holds all components together, so a null curve for one component
    // is refused with an error, while the bare property name removes the record for that path.
    TEST_F(AnimationClipTest, RemovingOneComponentLogsTheKindsMessageAndTheWholePropertyErases)
    {
        // The message repeats the attribute as passed in, but ends with a fixed name for the kind:
        // removing localScale.x points to m_LocalScale.
        struct Case
        {
            const char* whole;
            const char* component;
            const char* message;
        };
        const Case cases[] = {
            {"m_LocalRotation", "m_LocalRotation.x",
                "Can't remove individual animation rotation curve m_LocalRotation.x you must remove the entire animation curve with m_LocalRotation."},
            {"localEuler", "localEulerAngles.y",
                "Can't remove individual rotation animation curve localEulerAngles.y you must remove the entire animation curve with m_LocalEuler."},
            {"m_LocalPosition", "m_LocalPosition.z",
                "Can't remove individual position animation curve m_LocalPosition.z you must remove the entire animation curve with m_LocalPosition."},
            {"localScale", "localScale.x",
                "Can't remove individual scale animation curve localScale.x you must remove the entire animation curve with m_LocalScale."},
        };
        const AnimationCurve curve = ClipTestCurve({{0.0f, 1.0f}, {2.0f, 1.0f}});
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.whole);
            AnimationClip& clip = MakeClip(true);
            clip.SetCurve(core::string("a"), TypeOf<Transform>(), PPtr<MonoScript>(), core::string(c.component), &curve, true);
            clip.SetCurve(core::string("b"), TypeOf<Transform>(), PPtr<MonoScript>(), core::string(c.component), &curve, true);
            // Sums the four transform lists, so the loop need not know which kind the row uses. It
            // reads the clip anew at each call.
            auto count = [&clip]() {
                return clip.GetRotationCurves().size() + clip.GetEulerCurves().size() + clip.GetPositionCurves().size() + clip.GetScaleCurves().size();
            };
            ASSERT_EQ(2u, count());
            {
                LogCapture log;
                // A null curve means removal. Naming a component makes it fail, and both records
                // must still be there afterwards.
                clip.SetCurve(core::string("a"), TypeOf<Transform>(), PPtr<MonoScript>(), core::string(c.component), nullptr, true);
                log.Expect(kLogTypeError, c.message).InstanceID(clip.GetInstanceID());
                log.ForbidUnexpected();
                EXPECT_TRUE(log.Verify());
            }
            EXPECT_EQ(2u, count());
            // From here on nothing may be logged, neither by the removal that works nor by the one
            // that finds no record.
            LogCapture quiet;
            quiet.ForbidAll();
            clip.SetCurve(core::string("a"), TypeOf<Transform>(), PPtr<MonoScript>(), core::string(c.whole), nullptr, true);
            EXPECT_EQ(1u, count());
            // The other path's record stays; a path without a record removes nothing.
            clip.SetCurve(core::string("missing"), TypeOf<Transform>(), PPtr<MonoScript>(), core::string(c.whole), nullptr, true);
            EXPECT_EQ(1u, count());
            // The record left for path b still has its key at 2, so the range keeps its stop.
            EXPECT_EQ(2.0f, clip.GetRange().stop);
            EXPECT_TRUE(quiet.Verify());
        }
    }

    // The prefix alone picks the list, and the record is made before the component is checked. A
    // bad component therefore logs an error but leaves a record without keys behind.
    TEST_F(AnimationClipTest, AnInvalidComponentLetterLeavesAnEmptyRecord)
    {
        AnimationClip& clip = MakeClip(true);
        const AnimationCurve curve = ClipTestCurve({{0.0f, 1.0f}});
        LogCapture log;
        clip.SetCurve(core::string("p"), TypeOf<Transform>(), PPtr<MonoScript>(), core::string("m_LocalRotationq"), &curve, true);
        // The letter w names a component of a rotation but not of a position, so validity depends
        // on the kind.
        clip.SetCurve(core::string("p"), TypeOf<Transform>(), PPtr<MonoScript>(), core::string("m_LocalPosition.w"), &curve, true);
        log.Expect(kLogTypeError, "Can't assign curve because m_LocalRotationq is not a valid Transform property.");
        log.Expect(kLogTypeError, "Can't assign curve because m_LocalPosition.w is not a valid Transform property.");
        log.ForbidUnexpected();
        EXPECT_TRUE(log.Verify());
        ASSERT_EQ(1u, clip.GetRotationCurves().size());
        EXPECT_EQ(0, clip.GetRotationCurves()[0].curve.GetKeyCount());
        ASSERT_EQ(1u, clip.GetPositionCurves().size());
        EXPECT_EQ(0, clip.GetPositionCurves()[0].curve.GetKeyCount());
    }

    // A float curve is identified by all four parts together: the same four replace the curve, and
    // a difference in one of them adds a record.
    TEST_F(AnimationClipTest, FloatCurvesAreMatchedByTypePathAttributeAndScript)
    {
        AnimationClip& clip = MakeClip(true);
        const AnimationCurve first = ClipTestCurve({{0.0f, 1.0f}});
        const AnimationCurve second = ClipTestCurve({{0.0f, 5.0f}, {4.0f, 6.0f}});
        clip.SetCurve(core::string("p"), TypeOf<OpsAsset>(), PPtr<MonoScript>(), core::string("m_Value"), &first, true);
        clip.SetCurve(core::string("p"), TypeOf<OpsAsset>(), PPtr<MonoScript>(), core::string("m_Value"), &second, true);
        clip.SetCurve(core::string("p"), TypeOf<OpsAsset>(), PPtr<MonoScript>(12), core::string("m_Value"), &first, true);
        clip.SetCurve(core::string("p"), TypeOf<Transform>(), PPtr<MonoScript>(), core::string("m_Value"), &first, true);
        // Four calls give three records: the second call replaced the first curve, while the other
        // script and the other type each made a new one.
        ASSERT_EQ(3u, clip.GetFloatCurves().size());
        EXPECT_EQ(2, clip.GetFloatCurves()[0].curve.GetKeyCount());
        EXPECT_EQ(6.0f, clip.GetFloatCurves()[0].curve.GetKey(1).value);
        EXPECT_EQ(12, clip.GetFloatCurves()[1].script.GetInstanceID());
        EXPECT_EQ(4.0f, clip.length());

        clip.SetCurve(core::string("p"), TypeOf<OpsAsset>(), PPtr<MonoScript>(), core::string("m_Value"), nullptr, true);
        ASSERT_EQ(2u, clip.GetFloatCurves().size());
        // Removal takes out the one exact match and keeps the order of the rest.
        EXPECT_EQ(12, clip.GetFloatCurves()[0].script.GetInstanceID());
        EXPECT_EQ(TypeOf<Transform>(), clip.GetFloatCurves()[1].classID);
        // The remaining curves have a single key at 0, so the range is 0 to 0. The unit range
        // applies only when there are no keys or events at all.
        EXPECT_EQ(0.0f, clip.length());
    }

    // A new event is inserted before those of equal time, so at time 1 the later addition comes
    // first.
    TEST_F(AnimationClipTest, AddEventKeepsTimeOrderAndGoesBeforeEqualTimes)
    {
        AnimationClip& clip = MakeClip(true);
        clip.AddEvent(ClipTestEvent(1.0f, "one"));
        clip.AddEvent(ClipTestEvent(0.5f, "half"));
        clip.AddEvent(ClipTestEvent(1.0f, "sameTime"));
        clip.AddEvent(ClipTestEvent(2.0f, "two"));
        const std::vector<std::string> expected = {"half", "sameTime", "one", "two"};
        EXPECT_EQ(expected, ClipTestEventNames(clip));
        // The length is the stop of the range and not its width: the first event is at 0.5, yet
        // the answer is 2 and not 1.5.
        EXPECT_EQ(2.0f, clip.length());
    }

    // Checks what ClearCurves removes (curves, constant, bindings) and what it keeps (events).
    TEST_F(AnimationClipTest, ClearCurvesKeepsEventsAndDropsTheConstant)
    {
        AnimationClip& clip = MakeClip(true);
        const AnimationCurve curve = ClipTestCurve({{0.0f, 1.0f}, {5.0f, 1.0f}});
        clip.SetCurve(core::string(""), TypeOf<Transform>(), PPtr<MonoScript>(), core::string("localPosition.x"), &curve, true);
        clip.SetCurve(core::string(""), TypeOf<OpsAsset>(), PPtr<MonoScript>(), core::string("m_Value"), &curve, true);
        clip.AddEvent(ClipTestEvent(0.5f, "keep"));
        // EnsureClipConstant would build nothing for this legacy clip, so the constant is put in
        // by hand to have something to drop.
        GiveConstant(clip, 0.0f, 1.0f, false);
        ASSERT_TRUE(clip.HasClipConstant());
        clip.GetBindingConstant().genericBindings.push_back(GenericBinding {});
        // The curves give 5; the constant's stop of 1 has no say in a legacy clip.
        EXPECT_EQ(5.0f, clip.length());

        clip.ClearCurves();
        EXPECT_EQ(0u, clip.GetPositionCurves().size());
        EXPECT_EQ(0u, clip.GetFloatCurves().size());
        EXPECT_EQ(std::vector<std::string> {"keep"}, ClipTestEventNames(clip));
        EXPECT_FALSE(clip.HasClipConstant());
        EXPECT_EQ(nullptr, clip.GetClipConstantPointer());
        EXPECT_EQ(0u, clip.GetMuscleClipSize());
        // The allocator is emptied too, so a pointer or reference to the constant must not be used
        // after ClearCurves.
        EXPECT_EQ(0u, clip.GetConstantAllocator().GetBlockCount());
        EXPECT_EQ(0u, clip.GetBindingConstant().genericBindings.size());
        // Only the event is left, so the range shrinks to 0.5 to 0.5. This also shows that the
        // range cached above was thrown away.
        EXPECT_EQ(0.5f, clip.GetRange().start);
        EXPECT_EQ(0.5f, clip.GetRange().stop);
    }

    // Collects the names of fired events in firing order.
    struct ClipTestFired
    {
        std::vector<std::string> names;
    };
    // Callback for FireAnimationEvents. The user data must point to a ClipTestFired; the object
    // argument is ignored, which is why the tests can pass null.
    void ClipTestRecordEvent(const AnimationEvent& event, Object*, void* userData)
    {
        static_cast<ClipTestFired*>(userData)->names.push_back(event.functionName.c_str());
    }

    // Checks which events lie between two times, and in which order they fire, for a clip of
    // length 1 with events at 0, 0.5 and 0.75.
    TEST_F(AnimationClipTest, FiringWindowsForwardBackwardAndAcrossLoops)
    {
        // The times are not wrapped: with a length of 1, a time of 2.1 means 0.1 into the third
        // pass.
        struct Case
        {
            const char* name;
            float prev;
            float cur;
            float speed;
            bool zeroOnLastPass;
            bool looping;
            std::vector<std::string> fired;
        };
        // From 0.9 to 2.1 a looping clip runs through 0.9 to 1, 1 to 2 and 2 to 2.1. The first
        // part holds no event, the second fires all three, and the last reaches only the event at
        // 0, which fires only if the flag allows it. Going to 2.5 also fires the event at 0.5, as
        // the window includes its end. Going backward is decided by the times, not the speed: 0.75
        // to 0 at speed 1 still fires in reverse.
        const Case cases[] = {
            {"three passes, zero skipped on the last", 0.9f, 2.1f, 1.0f, false, true, {"zero", "half", "threeQuarters"}},
            {"three passes, zero allowed on the last", 0.9f, 2.1f, 1.0f, true, true, {"zero", "half", "threeQuarters", "zero"}},
            {"three passes reaching 2.5", 0.9f, 2.5f, 1.0f, false, true, {"zero", "half", "threeQuarters", "half"}},
            {"equal times fire nothing", 0.5f, 0.5f, 1.0f, true, true, {}},
            {"forward with a negative speed fires nothing", 0.1f, 0.9f, -1.0f, true, false, {}},
            {"the window is open at prev and closed at cur", 0.5f, 0.75f, 1.0f, false, false, {"threeQuarters"}},
            {"forward within one pass", 0.0f, 0.6f, 1.0f, false, false, {"half"}},
            {"not looping: one pass only", 0.9f, 2.1f, 1.0f, true, false, {}},
            {"backward, last to first, closed at cur", 0.9f, 0.5f, -1.0f, false, false, {"threeQuarters", "half"}},
            {"backward is open at prev", 0.75f, 0.0f, 1.0f, false, false, {"half", "zero"}},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            AnimationClip& clip = MakeClip(false);
            clip.AddEvent(ClipTestEvent(0.0f, "zero"));
            clip.AddEvent(ClipTestEvent(0.5f, "half"));
            clip.AddEvent(ClipTestEvent(0.75f, "threeQuarters"));
            // The clip is non-legacy, so its range of 0 to 1 and its looping both come from this
            // constant.
            GiveConstant(clip, 0.0f, 1.0f, c.looping);
            AnimationClipEventWindow window;
            window.previousTime = c.prev;
            window.currentTime = c.cur;
            window.speed = c.speed;
            window.fireEventsAtZeroOnLastPass = c.zeroOnLastPass;
            ClipTestFired fired;
            clip.FireAnimationEvents(window, nullptr, &ClipTestRecordEvent, &fired);
            // Compares order as well as content, which matters for the backward rows.
            EXPECT_EQ(c.fired, fired.names);
        }
    }

    // Feeds NaN, infinite and huge times through events, curves, range and firing. Few exact
    // results are checked; what counts is that each call returns and that the range is never NaN.
    TEST_F(AnimationClipTest, UndefinedAndInfiniteTimesNeverCrash)
    {
        AnimationClip& clip = MakeClip(true);
        for (float t : {kClipTestNaN, kClipTestInfinity, -kClipTestInfinity, 0.5f})
            clip.AddEvent(ClipTestEvent(t, "e"));
        AnimationCurve curve;
        curve.m_Curve.push_back(Keyframe(kClipTestNaN, 1.0f));
        curve.m_Curve.push_back(Keyframe(0.0f, 1.0f));
        curve.m_Curve.push_back(Keyframe(kClipTestInfinity, 2.0f));
        // The attributes reach different lists: the two position components share a record, so the
        // second merges into keys with NaN and infinite times, and the rest go to rotation, Euler
        // and float curves.
        for (const char* attribute : {"localPosition.x", "localPosition.y", "m_LocalRotation.w", "localEulerAngles.z", "m_Weight"})
            clip.SetCurve(core::string(""), TypeOf<Transform>(), PPtr<MonoScript>(), core::string(attribute), &curve, true);
        // Runs over the rotation record just made, whose keys include a NaN and an infinite time.
        clip.EnsureQuaternionContinuity();
        const AnimationClip::Range range = clip.GetRange();
        EXPECT_FALSE(std::isnan(range.start));
        EXPECT_FALSE(std::isnan(range.stop));

        // The constant's duration is tiny but not zero, so dividing a time such as 1e30 by it
        // would overflow a float.
        GiveConstant(clip, 0.0f, 1e-30f, true);
        ClipTestFired fired;
        // Four start times and four end times make 16 windows, all recorded in one list. With four
        // events and at most 4096 passes per window, the limit checked below is 262144 names.
        for (float prev : {kClipTestNaN, 0.0f, kClipTestInfinity, 1e30f})
            for (float cur : {kClipTestNaN, 1e30f, -kClipTestInfinity, 0.25f})
            {
                // The speed and the zero flag keep the defaults of the window type.
                AnimationClipEventWindow window;
                window.previousTime = prev;
                window.currentTime = cur;
                clip.FireAnimationEvents(window, nullptr, &ClipTestRecordEvent, &fired);
            }
        // A huge loop count fires the events of a bounded number of passes per step.
        EXPECT_LE(fired.names.size(), 16u * 4u * 4096u);
    }

    // Removing something that was never there is silent; of the four calls, only the one without a
    // type logs an error.
    TEST_F(AnimationClipTest, SetCurveWithNoCurveOrAnUnknownTypeNeverCrashes)
    {
        AnimationClip& clip = MakeClip(true);
        LogCapture log;
        clip.SetCurve(core::string(""), TypeOf<Transform>(), PPtr<MonoScript>(), core::string(""), nullptr, true);
        clip.SetCurve(core::string(""), TypeOf<Transform>(), PPtr<MonoScript>(), core::string("m_Unknown"), nullptr, true);
        clip.SetCurve(core::string(""), nullptr, PPtr<MonoScript>(), core::string("m_LocalPosition.x"), nullptr, false);
        // A curve without keys is not the same as no curve: it is assigned and makes the one float
        // record expected below.
        const AnimationCurve empty;
        clip.SetCurve(core::string(""), TypeOf<Transform>(), PPtr<MonoScript>(), core::string(""), &empty, true);
        log.Expect(kLogTypeError, "Can't assign curve because the type does not inherit from Object.");
        log.ForbidUnexpected();
        EXPECT_TRUE(log.Verify());
        ASSERT_EQ(1u, clip.GetFloatCurves().size());
        // A record without keys adds nothing to the range, so the clip still reports the unit
        // length.
        EXPECT_EQ(1.0f, clip.length());
    }

    // Covers both ways IsHumanMotion finds its answer: from the types and names of the float
    // curves while there is no constant, and from the constant's index array once there is one.
    TEST_F(AnimationClipTest, AnimatorCurvesOfGoalsHandsAndMusclesMakeAHumanMotion)
    {
        // The name table has to be filled before the cases below read names from it.
        InitializeClipMuscleCurveTable();
        struct Case
        {
            const RTTI* type;
            // Holds its own copy of the name, since some rows take theirs from the table and
            // others from a literal.
            std::string attribute;
            bool human;
        };
        // The first two rows sit on either side of the boundary, slots 14 and 13. The muscle name
        // counts only with the Animator type, so the same name on a Transform is not human motion.
        const Case cases[] = {
            {TypeOf<Animator>(), GetClipMuscleCurveName(kClipMuscleGoalStart).c_str(), true},        // the first human slot
            {TypeOf<Animator>(), GetClipMuscleCurveName(kClipMuscleGoalStart - 1).c_str(), false},   // the last root slot
            {TypeOf<Animator>(), "MotionT.x", false},
            {TypeOf<Animator>(), "Spine Front-Back", true},
            {TypeOf<Animator>(), "Not A Muscle", false},
            {TypeOf<Transform>(), "Spine Front-Back", false},
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.attribute);
            AnimationClip& clip = MakeClip(false);
            // A clip with neither curves nor a constant is not human motion, so the answer below
            // is due to the added curve.
            EXPECT_FALSE(clip.IsHumanMotion());
            clip.AddFloatCurve(ClipTestCurve({{0.0f, 1.0f}}), core::string(""), c.type, core::string(c.attribute.c_str()));
            EXPECT_EQ(c.human, clip.IsHumanMotion());
        }
        // With a constant, its index array answers: slots 14 to 199 are human, 0 to 13 are not.
        AnimationClip& clip = MakeClip(false);
        clip.AddFloatCurve(ClipTestCurve({{0.0f, 1.0f}}), core::string(""), TypeOf<Animator>(), core::string("Spine Front-Back"));
        movara::animation::ClipMuscleConstant& constant = GiveConstant(clip, 0.0f, 1.0f, false);
        // The muscle curve is still in the clip, but with a constant present only the index array
        // counts, and a new one marks no human slot as used.
        EXPECT_FALSE(clip.IsHumanMotion());
        // Zero is a valid curve number and so marks the slot as used; the answer stays false only
        // because slot 13 lies below the human slots.
        constant.m_IndexArray[kClipMuscleGoalStart - 1] = 0;
        EXPECT_FALSE(clip.IsHumanMotion());
        constant.m_IndexArray[kClipMuscleCurveCount - 1] = 3;
        EXPECT_TRUE(clip.IsHumanMotion());
        // -1 marks a slot as unused. Clearing the last slot leaves slot 14 as the only possible
        // reason for the next answer.
        constant.m_IndexArray[kClipMuscleCurveCount - 1] = -1;
        constant.m_IndexArray[kClipMuscleGoalStart] = 0;
        EXPECT_TRUE(clip.IsHumanMotion());
    }

    // One call of the hook: the clip passed in, null when the clip is going away, and the number
    // of states listed at that moment.
    struct ClipTestHookCall
    {
        AnimationClip* clip;
        size_t states;
    };
    // The hook takes no user data, so its calls are gathered in a shared list. It keeps its
    // content between tests, so each test that uses it clears it first.
    std::vector<ClipTestHookCall> s_ClipTestHookCalls;
    void ClipTestHook(AnimationClip* clip, AnimationClipStateList& states)
    {
        s_ClipTestHookCalls.push_back(ClipTestHookCall {clip, states.Count()});
    }

    // Follows the hook through a suppressed change, three reported ones and the destruction of the
    // clip.
    TEST_F(AnimationClipTest, TheHookHearsOfChangesAndOfTheClipGoingAway)
    {
        AnimationClip& clip = MakeClip(true);
        // The nodes live on the stack and are linked into the clip's list, so they must be
        // unlinked before they go out of scope. Here the destruction of the clip does that.
        AnimationClipStateNode first, second;
        clip.GetLegacyStates().push_back(first);
        clip.GetLegacyStates().push_back(second);
        s_ClipTestHookCalls.clear();
        AnimationClip::SetClipChangedHook(&ClipTestHook);

        const AnimationCurve curve = ClipTestCurve({{0.0f, 1.0f}});
        // The last argument is false, which keeps the change from being reported; the same kind of
        // call with true reports it.
        clip.SetCurve(core::string(""), TypeOf<Transform>(), PPtr<MonoScript>(), core::string("localPosition.x"), &curve, false);
        EXPECT_EQ(0u, s_ClipTestHookCalls.size());
        clip.SetCurve(core::string(""), TypeOf<Transform>(), PPtr<MonoScript>(), core::string("localPosition.y"), &curve, true);
        // On a legacy clip, adding an event is reported even when the stop does not move, as here,
        // where it stays at 0.
        clip.AddEvent(ClipTestEvent(0.0f, "e"));
        clip.EnsureQuaternionContinuity();
        ASSERT_EQ(3u, s_ClipTestHookCalls.size());
        for (const ClipTestHookCall& call : s_ClipTestHookCalls)
        {
            EXPECT_EQ(&clip, call.clip);
            // The hook is given the whole state list each time, not just the states that changed.
            EXPECT_EQ(2u, call.states);
        }

        // The reference to the clip is dead after this, so the checks below use only the recorded
        // call and the nodes.
        DestroySingleObject(&clip);
        ASSERT_EQ(4u, s_ClipTestHookCalls.size());
        // A null clip is the sign that it is going away. The states are still listed during the
        // call, so the hook can reach them, and are unlinked afterwards.
        EXPECT_EQ(nullptr, s_ClipTestHookCalls.back().clip);
        EXPECT_EQ(2u, s_ClipTestHookCalls.back().states);
        EXPECT_FALSE(first.IsInList());
        EXPECT_FALSE(second.IsInList());
    }

    // Adding an event to a non-legacy clip calls the hook only if the end of the range moves by
    // more than a small tolerance.
    TEST_F(AnimationClipTest, AnEventOnAMovaraClipTellsOnlyWhenTheStopMoves)
    {
        AnimationClip& clip = MakeClip(false);
        s_ClipTestHookCalls.clear();
        AnimationClip::SetClipChangedHook(&ClipTestHook);
        // The unit range of an empty clip ends at 1, as does the range of one event at 1.
        clip.AddEvent(ClipTestEvent(1.0f, "end"));
        EXPECT_EQ(0u, s_ClipTestHookCalls.size());
        // This moves the start of the range from 1 to 0.5, but the stop stays at 1, so nothing is
        // reported.
        clip.AddEvent(ClipTestEvent(0.5f, "inside"));
        EXPECT_EQ(0u, s_ClipTestHookCalls.size());
        // The stop would move by only 0.000005, which is too little to count as a change.
        clip.AddEvent(ClipTestEvent(1.000005f, "tooClose"));
        EXPECT_EQ(0u, s_ClipTestHookCalls.size());
        // Moves the stop from about 1 to 3, which gives the one call expected in the whole test.
        clip.AddEvent(ClipTestEvent(3.0f, "later"));
        EXPECT_EQ(1u, s_ClipTestHookCalls.size());
    }
}
