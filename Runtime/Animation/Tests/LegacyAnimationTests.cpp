#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClipBindings.h"
#include "Runtime/Animation/AnimationModuleInterface.h"
#include "Runtime/Animation/AnimationStateNetworkProvider.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialization/TypeConverter.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Tests/SceneTestClasses.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
    // Keys whose slopes are the secants: the Hermite curve through them is the straight line,
    // which the tests evaluate themselves.
    AnimationCurveVec3 LegacyTestLine(float t0, Vector3f v0, float t1, Vector3f v1)
    {
        AnimationCurveVec3 curve(kMemAnimation);
        const Vector3f slope = (v1 - v0) / (t1 - t0);
        KeyframeTpl<Vector3f> a(t0, v0), b(t1, v1);
        a.inSlope = a.outSlope = b.inSlope = b.outSlope = slope;
        curve.AddKey(a);
        curve.AddKey(b);
        return curve;
    }

    AnimationCurveQuat LegacyTestConstantRotation(const Quaternionf& q, float length)
    {
        AnimationCurveQuat curve(kMemAnimation);
        curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, q));
        curve.AddKey(KeyframeTpl<Quaternionf>(length, q));
        return curve;
    }

    class LegacyAnimationTest : public SceneFixture
    {
    protected:
        void SetUp() override
        {
            SceneFixture::SetUp();
            // Other tests install their own clip hooks; the legacy one is put back.
            Animation::InitializeClass();
            m_SavedTime = GetManagerFromContext(ManagerContext::kTimeManager);
            m_Time = CreateObjectFromCode<TimeManager>();
            m_Time->Reset();
            SetManagerInContext(ManagerContext::kTimeManager, m_Time);
            m_Time->SetFrameTime(0.0);
        }
        void TearDown() override
        {
            SceneFixture::TearDown();
            for (AnimationClip* clip : m_Clips)
                DestroySingleObject(clip);
            SetManagerInContext(ManagerContext::kTimeManager, m_SavedTime);
            DestroySingleObject(m_Time);
        }

        void SetNow(double t) { m_Time->SetFrameTime(t); }

        // A legacy clip moving "path" along x from 0 to `distance` over `length` seconds.
        AnimationClip& MakeMoveClip(const char* name, float length, float distance, const char* path = "", int wrapMode = 0)
        {
            AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
            clip->SetName(name);
            clip->SetLegacy(true);
            clip->SetWrapMode(wrapMode);
            core::string p(kMemAnimation);
            p = path;
            clip->AddPositionCurve(LegacyTestLine(0.0f, Vector3f(0, 0, 0), length, Vector3f(distance, 0, 0)), p);
            clip->InvalidateRange();
            m_Clips.push_back(clip);
            return *clip;
        }

        Animation& MakeAnimation(GameObject& go, std::initializer_list<AnimationClip*> clips, AnimationClip* defaultClip = nullptr)
        {
            Animation& animation = AddComponent<Animation>(go);
            Animation::Clips list;
            for (AnimationClip* clip : clips)
                list.push_back(PPtr<AnimationClip>(clip));
            animation.SetClips(list);
            animation.SetClip(PPtr<AnimationClip>(defaultClip));
            return animation;
        }

        std::vector<AnimationClip*> m_Clips;
        Object* m_SavedTime = nullptr;
        TimeManager* m_Time = nullptr;
    };

    struct LegacyWrapCase
    {
        int mode;
        float t;
        float expected;
    };

    TEST(LegacyWrapTimeTest, EachModeFoldsTheClockIntoTheRange)
    {
        // Range [1, 3): L = 2.
        const LegacyWrapCase cases[] = {
            {kWrapModeLoop, 3.0f, 1.0f},          // exactly at the stop time: the start
            {kWrapModeLoop, 2.999f, 2.999f},      // just below it: unchanged
            {kWrapModeLoop, 4.5f, 2.5f},
            {kWrapModeLoop, 0.5f, 2.5f},          // before the start
            {kWrapModePingPong, 1.0f + 3.0f, 2.0f}, // 1.5 L: start + 0.5 L
            {kWrapModePingPong, 1.0f + 2.0f, 3.0f},
            {kWrapModePingPong, 1.0f + 4.0f, 1.0f},
            {kWrapModeOnce, 7.0f, 3.0f},
            {kWrapModeOnce, -1.0f, 1.0f},
            {kWrapModeClampForever, 3.0f, 3.0f},
            {kWrapModeDefault, 9.0f, 9.0f},
            {99, 9.0f, 9.0f},
        };
        for (const LegacyWrapCase& c : cases)
            EXPECT_FLOAT_EQ(c.expected, WrapLegacyTime(c.t, 1.0f, 3.0f, c.mode)) << c.mode << " at " << c.t;
        // An empty or broken range never divides by zero.
        EXPECT_EQ(1.0f, WrapLegacyTime(5.0f, 1.0f, 1.0f, kWrapModeLoop));
        EXPECT_EQ(1.0f, WrapLegacyTime(std::numeric_limits<float>::infinity(), 1.0f, 2.0f, kWrapModePingPong));
        EXPECT_EQ(1.0f, WrapLegacyTime(std::nanf(""), 1.0f, 2.0f, kWrapModeLoop));
    }

    TEST_F(LegacyAnimationTest, AOnceStateHoldsItsLastPoseInTheUpdateItStops)
    {
        GameObject& go = MakeObject("cube");
        AnimationClip& clip = MakeMoveClip("move", 1.0f, 10.0f);
        Animation& animation = MakeAnimation(go, {&clip});
        ASSERT_EQ(1, animation.GetStateCount());
        AnimationState& state = *animation.GetStateAtIndex(0);
        state.SetWrapMode(kWrapModeOnce);
        ASSERT_TRUE(animation.Play("move", kPlayModeStopSameLayer));
        Transform& t = go.GetComponent<Transform>();

        SetNow(0.25);
        animation.UpdateAnimation(0.25);
        EXPECT_NEAR(2.5f, t.GetLocalPosition().x, 1e-5f);
        EXPECT_TRUE(state.IsEnabled());

        animation.UpdateAnimation(1.25);
        EXPECT_FALSE(state.IsEnabled());
        EXPECT_EQ(0.0f, state.GetWeight());
        EXPECT_EQ(0.0, state.GetTime());
        // The final sample at weight 0.0001001 normalizes to the full pose at the stop time.
        EXPECT_NEAR(10.0f, t.GetLocalPosition().x, 1e-5f);
        EXPECT_FALSE(animation.IsPlaying());
    }

    TEST_F(LegacyAnimationTest, ReEnablingAStateDoesNotJumpOverTheTimeItWasOff)
    {
        GameObject& go = MakeObject("cube");
        AnimationClip& clip = MakeMoveClip("move", 10.0f, 10.0f, "", kWrapModeLoop);
        Animation& animation = MakeAnimation(go, {&clip});
        AnimationState& state = *animation.FindState(core::string("move", kMemAnimation));
        SetNow(1.0);
        animation.Play("move", 0);
        animation.UpdateAnimation(1.5);
        EXPECT_NEAR(0.5, state.GetTime(), 1e-6);
        animation.Stop();
        SetNow(6.0);
        animation.Play("move", 0);
        animation.UpdateAnimation(6.25);
        EXPECT_NEAR(0.25, state.GetTime(), 1e-6);
        EXPECT_NEAR(0.25f, go.GetComponent<Transform>().GetLocalPosition().x, 1e-5f);
    }

    TEST_F(LegacyAnimationTest, FadesEndAtTheirTargetAndAFadeToTheSameWeightEndsAtTheNextUpdate)
    {
        GameObject& go = MakeObject("cube");
        AnimationClip& clip = MakeMoveClip("move", 10.0f, 10.0f, "", kWrapModeLoop);
        Animation& animation = MakeAnimation(go, {&clip});
        AnimationState& state = *animation.GetStateAtIndex(0);
        animation.Play("move", 0);
        ASSERT_EQ(1.0f, state.GetWeight());
        state.FadeTo(1.0f, 2.0f, false);
        EXPECT_EQ(100000.0f, state.GetFadeSpeed());
        state.UpdateTime(state.GetLastGlobalTime() + 0.01, &animation);
        EXPECT_FALSE(state.IsFading());
        EXPECT_EQ(1.0f, state.GetWeight());

        state.FadeTo(0.0f, 2.0f, true);
        EXPECT_FLOAT_EQ(-0.5f, state.GetFadeSpeed());
        state.UpdateTime(state.GetLastGlobalTime() + 1.0, &animation);
        EXPECT_NEAR(0.5f, state.GetWeight(), 1e-6f);
        EXPECT_TRUE(state.IsEnabled());
        EXPECT_TRUE(state.UpdateTime(state.GetLastGlobalTime() + 1.5, &animation));
        EXPECT_EQ(0.0f, state.GetWeight());
        EXPECT_FALSE(state.IsEnabled());
    }

    TEST_F(LegacyAnimationTest, TheEndFadeStartsOnlyOncePastTheFadeOutPoint)
    {
        GameObject& go = MakeObject("cube");
        AnimationClip& clip = MakeMoveClip("move", 1.0f, 10.0f);
        Animation& animation = MakeAnimation(go, {&clip});
        AnimationState& state = *animation.GetStateAtIndex(0);
        state.SetWrapMode(kWrapModeOnce);
        ASSERT_TRUE(animation.Play("move", kPlayModeStopSameLayer));
        state.SetFadeOutLength(0.5f);
        const double start = state.GetLastGlobalTime();
        // Exactly at the stop time less the fade-out length: nothing remains, nothing fades.
        EXPECT_FALSE(state.UpdateTime(start + 0.5, &animation));
        EXPECT_FALSE(state.IsFading());
        EXPECT_EQ(1.0f, state.GetWeight());
        // 0.125 s past it: the fade (-2 a second) runs for those 0.125 s and again for the step's.
        EXPECT_FALSE(state.UpdateTime(start + 0.625, &animation));
        EXPECT_TRUE(state.IsFading());
        EXPECT_NEAR(0.5f, state.GetWeight(), 1e-6f);
        EXPECT_TRUE(state.IsEnabled());
    }

    TEST_F(LegacyAnimationTest, AnUnknownWrapModeIsReportedOnEveryUpdateAndTheClockStillRuns)
    {
        GameObject& go = MakeObject("cube");
        AnimationClip& clip = MakeMoveClip("move", 1.0f, 1.0f, "", 99);
        Animation& animation = MakeAnimation(go, {&clip});
        AnimationState& state = *animation.GetStateAtIndex(0);
        EXPECT_EQ(99, state.GetWrapMode());
        animation.Play("move", 0);
        LogCapture log;
        animation.UpdateAnimation(0.5);
        animation.UpdateAnimation(3.0);
        EXPECT_EQ(2u, log.Count(LogExpectation().Type(kLogTypeError).Message("Unknown wrapMode")));
        EXPECT_NEAR(3.0, state.GetTime(), 1e-6);
        EXPECT_TRUE(std::isfinite(go.GetComponent<Transform>().GetLocalPosition().x));
    }

    TEST_F(LegacyAnimationTest, PlayingAMissingStateReportsItAndAnswersFalse)
    {
        GameObject& go = MakeObject("cube");
        AnimationClip& clip = MakeMoveClip("move", 1.0f, 1.0f);
        Animation& animation = MakeAnimation(go, {&clip});
        LogCapture log;
        EXPECT_FALSE(animation.Play("jump", 0));
        EXPECT_FALSE(animation.Play("jump", kPlayModeQueue));
        log.Expect(kLogTypeError, "The animation state jump could not be played because it couldn't be found!\nPlease attach an animation clip with the name 'jump' or call this function only for existing animations.")
            .InstanceID(animation.GetInstanceID())
            .Times(2);
        EXPECT_TRUE(animation.Play("move", 0));
    }

    // What script code adds clips through: each added clip gets a state under the new name (the
    // clip takes it), adding a listed clip again only renames it, and a cross-fade to a name no
    // state has is reported and changes nothing.
    TEST_F(LegacyAnimationTest, ClipsAddedByNameGetStatesOfThatNameOnce)
    {
        GameObject& go = MakeObject("cube");
        AnimationClip& walk = MakeMoveClip("made in code", 1.0f, 1.0f);
        AnimationClip& run = MakeMoveClip("", 0.5f, 2.0f, "", 2);
        Animation& animation = MakeAnimation(go, {});
        AnimationClipBindings::AddClipToAnimation(animation, walk, core::string("Walk"));
        AnimationClipBindings::AddClipToAnimation(animation, run, core::string("Run"));
        ASSERT_EQ(2, animation.GetStateCount());
        ASSERT_NE(nullptr, animation.FindState("Walk"));
        ASSERT_NE(nullptr, animation.FindState("Run"));
        EXPECT_EQ(2, animation.FindState("Run")->GetWrapMode()) << "the state takes the clip's wrap mode";
        AnimationClipBindings::AddClipToAnimation(animation, walk, core::string("Stroll"));
        EXPECT_EQ(2u, animation.GetClips().size());
        EXPECT_EQ(2, animation.GetStateCount());
        EXPECT_EQ(nullptr, animation.FindState("Walk"));
        EXPECT_NE(nullptr, animation.FindState("Stroll"));
        EXPECT_TRUE(animation.Play("Stroll", 0));
        LogCapture log;
        EXPECT_FALSE(animation.CrossFadeByName("Walk", 0, 0.5f));
        log.Expect(kLogTypeError, "The animation state Walk could not be played because it couldn't be found!\nPlease attach an animation clip with the name 'Walk' or call this function only for existing animations.")
            .InstanceID(animation.GetInstanceID());
        EXPECT_TRUE(animation.FindState("Stroll")->IsEnabled());
        EXPECT_EQ(1.0f, animation.FindState("Stroll")->GetWeight());
    }

    // The class's former field names are registered with copies of the names: the registry
    // still knows them when the caller's storage has changed; null names register nothing.
    TEST(LegacyFieldRenameTest, NameConversionsKeepTheirOwnCopiesOfTheNames)
    {
        Animation::InitializeClass();
        EXPECT_TRUE(IsRegisteredFieldRename("Animation", "m_AnimatePhysics", "m_PlayFixedFrameRate"));
        EXPECT_TRUE(IsRegisteredFieldRename("Animation", "m_AnimateOnlyIfVisible", "m_AnimateIfVisible"));
        std::string type = "LegacyRenameProbe", oldName = "m_Before", newName = "m_After";
        RegisterAllowNameConversion(type.c_str(), oldName.c_str(), newName.c_str());
        type.assign("overwritten-type");
        oldName.assign("overwritten");
        newName.assign("gone");
        EXPECT_TRUE(IsRegisteredFieldRename("LegacyRenameProbe", "m_After", "m_Before"));
        EXPECT_FALSE(IsRegisteredFieldRename("LegacyRenameProbe", "m_After", "overwritten"));
        RegisterAllowNameConversion(nullptr, "m_A", "m_B");
        RegisterAllowNameConversion("LegacyRenameProbe", nullptr, "m_B");
        RegisterAllowNameConversion("LegacyRenameProbe", "m_A", nullptr);
        EXPECT_FALSE(HasFieldRenames("LegacyRenameProbe", "m_B"));
    }

    // Curves made by script code: non-finite keys are dropped at creation and refused when added,
    // as are keys at a time the curve already has; the rest go to their sorted place.
    TEST(LegacyScriptCurveTest, NonFiniteAndRepeatedKeysNeverEnterTheCurve)
    {
        const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
        const Keyframe keys[] = {Keyframe(2.0f, 1.0f), Keyframe(nan, 5.0f), Keyframe(0.0f, 3.0f), Keyframe(1.0f, inf), Keyframe(-inf, 0.0f)};
        AnimationCurve* curve = AnimationClipBindings::CreateScriptCurve(keys, 5);
        ASSERT_NE(nullptr, curve);
        ASSERT_EQ(2, curve->GetKeyCount());
        EXPECT_EQ(0.0f, curve->GetKey(0).time);
        EXPECT_EQ(2.0f, curve->GetKey(1).time);
        struct Case
        {
            Keyframe key;
            int index;
        };
        const Case cases[] = {
            {Keyframe(1.0f, 7.0f), 1}, {Keyframe(1.0f, 8.0f), -1}, {Keyframe(nan, 1.0f), -1}, {Keyframe(3.0f, nan), -1},
            {Keyframe(inf, 1.0f), -1}, {Keyframe(-1.0f, -inf), -1}, {Keyframe(-1.0f, 2.0f), 0}, {Keyframe(5.0f, 2.0f), 4},
        };
        for (const Case& c : cases)
            EXPECT_EQ(c.index, AnimationClipBindings::AddScriptCurveKey(*curve, c.key)) << "key at " << c.key.time << " value " << c.key.value;
        EXPECT_EQ(5, curve->GetKeyCount());
        EXPECT_EQ(7.0f, curve->Evaluate(1.0f));
        delete curve;
        AnimationCurve* empty = AnimationClipBindings::CreateScriptCurve(nullptr, 0);
        ASSERT_NE(nullptr, empty);
        EXPECT_EQ(0, empty->GetKeyCount());
        delete empty;
    }

    TEST_F(LegacyAnimationTest, PlayModesStopTheSameLayerOrAllLayers)
    {
        GameObject& go = MakeObject("cube");
        AnimationClip& a = MakeMoveClip("a", 1.0f, 1.0f, "", kWrapModeLoop);
        AnimationClip& b = MakeMoveClip("b", 1.0f, 1.0f, "", kWrapModeLoop);
        Animation& animation = MakeAnimation(go, {&a, &b});
        AnimationState& upper = *animation.FindState(core::string("a", kMemAnimation));
        AnimationState& lower = *animation.FindState(core::string("b", kMemAnimation));
        upper.SetLayer(1);
        animation.Play("a", 0);
        animation.Play("b", kPlayModeStopSameLayer);
        EXPECT_TRUE(upper.IsEnabled());
        EXPECT_TRUE(lower.IsEnabled());
        animation.Play("b", kPlayModeStopAll);
        EXPECT_FALSE(upper.IsEnabled());
        EXPECT_TRUE(lower.IsEnabled());
        // Playing the playing state keeps its time.
        animation.UpdateAnimation(0.4);
        animation.Play("b", 0);
        EXPECT_NEAR(0.4, lower.GetTime(), 1e-6);
        EXPECT_EQ(1.0f, lower.GetWeight());
    }

    TEST_F(LegacyAnimationTest, AQueuedPlayWaitsForAFiniteStateAndNeverStartsBehindALoop)
    {
        GameObject& go = MakeObject("cube");
        AnimationClip& loop = MakeMoveClip("loop", 1.0f, 1.0f, "", kWrapModeLoop);
        AnimationClip& once = MakeMoveClip("once", 1.0f, 1.0f, "", kWrapModeOnce);
        AnimationClip& next = MakeMoveClip("next", 1.0f, 5.0f, "", kWrapModeLoop);
        Animation& animation = MakeAnimation(go, {&loop, &once, &next});

        animation.Play("loop", 0);
        animation.Play("next", kPlayModeQueue);
        ASSERT_EQ(1u, animation.GetQueue().size());
        AnimationState* clone = animation.GetQueue()[0].state;
        EXPECT_EQ("next - Queued Clone", std::string(clone->GetName().c_str()));
        EXPECT_EQ("next", std::string(clone->GetParentName().c_str()));
        for (int i = 1; i <= 10; ++i)
            animation.UpdateAnimation(0.5 * i);
        EXPECT_EQ(1u, animation.GetQueue().size());
        EXPECT_FALSE(clone->IsEnabled());

        // Stop empties the queue; the clone stays in the list, disabled.
        animation.Stop();
        EXPECT_TRUE(animation.GetQueue().empty());
        EXPECT_EQ(4u, animation.GetStates().size());

        SetNow(10.0);
        animation.Play("once", 0);
        animation.Play("next", kPlayModeQueue);
        AnimationState* second = animation.GetQueue()[0].state;
        animation.UpdateAnimation(10.5);
        EXPECT_FALSE(second->IsEnabled());
        animation.UpdateAnimation(11.0);
        EXPECT_TRUE(second->IsEnabled());
        EXPECT_TRUE(animation.GetQueue().empty());
    }

    TEST(LegacyWeightTest, LayersTakeWeightFirstAndEveryBindingSumsToOne)
    {
        struct Case
        {
            int count;
            int layers[3];
            float weights[3];
            bool contributes[3];
            float expected[3];
        };
        const Case cases[] = {
            {1, {0}, {0.3f}, {true}, {1.0f}},
            {2, {1, 0}, {0.6f, 1.0f}, {true, true}, {0.6f, 0.4f}},
            {2, {0, 0}, {1.0f, 1.0f}, {true, true}, {0.5f, 0.5f}},
            // A bucket ends where the layer changes between walked states, contributing or not:
            // a layer-0 state without the binding after the layer-1 one puts the next layer-0
            // state in the layer-1 bucket (1.6 shared: 0.6 / 1.6 and 1 / 1.6).
            {3, {1, 0, 0}, {0.6f, 1.0f, 1.0f}, {true, false, true}, {0.375f, 0.0f, 0.625f}},
            // The state without the binding on a layer of its own: the next one still changes
            // layer and opens a bucket.
            {3, {2, 1, 0}, {0.6f, 1.0f, 1.0f}, {true, false, true}, {0.6f, 0.0f, 0.4f}},
            // A state without the binding ahead of the first contributor.
            {3, {1, 1, 0}, {1.0f, 0.6f, 1.0f}, {false, true, true}, {0.0f, 0.6f, 0.4f}},
            {2, {0, 0}, {0.00001f, 0.00001f}, {true, true}, {0.0f, 0.0f}},
        };
        for (const Case& c : cases)
        {
            AnimationState states[3];
            AnimationState* pointers[3];
            for (int i = 0; i < c.count; ++i)
            {
                states[i].SetLayer(c.layers[i]);
                states[i].SetWeightRaw(c.weights[i]);
                pointers[i] = &states[i];
            }
            float out[3] = {-1, -1, -1};
            NormalizeWeights(pointers, c.count, c.contributes, out);
            for (int i = 0; i < c.count; ++i)
                EXPECT_NEAR(c.expected[i], out[i], 1e-6f) << &c - cases << " state " << i;
        }
    }

    TEST_F(LegacyAnimationTest, TwoLayersBlendOnePropertyByTheirLayeredWeights)
    {
        GameObject& go = MakeObject("cube");
        AnimationClip& a = MakeMoveClip("a", 10.0f, 10.0f, "", kWrapModeLoop);
        AnimationClip& b = MakeMoveClip("b", 10.0f, -20.0f, "", kWrapModeLoop);
        Animation& animation = MakeAnimation(go, {&a, &b});
        AnimationState& upper = *animation.FindState(core::string("a", kMemAnimation));
        AnimationState& lower = *animation.FindState(core::string("b", kMemAnimation));
        upper.SetLayer(1);
        animation.Play("a", 0);
        animation.Play("b", 0);
        upper.SetWeightImmediate(0.6f);
        animation.UpdateAnimation(2.0);
        // a at 2 s: 2; b at 2 s: -4.
        EXPECT_NEAR(0.6f * 2.0f + 0.4f * -4.0f, go.GetComponent<Transform>().GetLocalPosition().x, 1e-5f);
        EXPECT_EQ(2, animation.GetActiveStateCount());
        (void)lower;
    }

    TEST_F(LegacyAnimationTest, AStateWithoutTheBindingBetweenTwoLayersJoinsTheirBuckets)
    {
        GameObject& go = MakeObject("cube");
        AnimationClip& a = MakeMoveClip("a", 10.0f, 10.0f, "", kWrapModeLoop);
        AnimationClip& b = MakeMoveClip("b", 10.0f, -20.0f, "", kWrapModeLoop);
        // Layer 0 as well, named to sort before "b", moving another object only.
        AnimationClip& c = MakeMoveClip("c", 10.0f, 5.0f, "elsewhere", kWrapModeLoop);
        Animation& animation = MakeAnimation(go, {&a, &b, &c});
        animation.FindState(core::string("a", kMemAnimation))->SetLayer(1);
        animation.Play("a", 0);
        animation.Play("b", 0);
        // Beside b on its layer (a play would stop b).
        AnimationState& other = *animation.FindState(core::string("c", kMemAnimation));
        other.SetEnabled(true);
        other.SetWeightImmediate(1.0f);
        animation.FindState(core::string("a", kMemAnimation))->SetWeightImmediate(0.6f);
        animation.UpdateAnimation(2.0);
        ASSERT_EQ(3, animation.GetActiveStateCount());
        // Walked a, c, b: b stays in a's bucket of 1.6.
        EXPECT_NEAR(0.375f * 2.0f + 0.625f * -4.0f, go.GetComponent<Transform>().GetLocalPosition().x, 1e-5f);
    }

    TEST_F(LegacyAnimationTest, OppositeHemisphereRotationsBlendToTheRotationNotToZero)
    {
        GameObject& go = MakeObject("cube");
        const Quaternionf q = Normalize(Quaternionf(0.2f, 0.3f, 0.1f, 0.9f));
        AnimationClip* clips[2];
        for (int i = 0; i < 2; ++i)
        {
            clips[i] = CreateObjectFromCode<AnimationClip>();
            clips[i]->SetName(i == 0 ? "p" : "n");
            clips[i]->SetLegacy(true);
            const Quaternionf value = i == 0 ? q : Quaternionf(-q.x, -q.y, -q.z, -q.w);
            clips[i]->AddRotationCurve(LegacyTestConstantRotation(value, 1.0f), core::string(kMemAnimation));
            clips[i]->InvalidateRange();
            m_Clips.push_back(clips[i]);
        }
        Animation& animation = MakeAnimation(go, {clips[0], clips[1]});
        animation.Play("p", 0);
        animation.FindState(core::string("n", kMemAnimation))->SetEnabled(true);
        animation.FindState(core::string("n", kMemAnimation))->SetWeightImmediate(1.0f);
        animation.UpdateAnimation(0.5);
        const Quaternionf r = go.GetComponent<Transform>().GetLocalRotation();
        EXPECT_NEAR(1.0f, std::fabs(Dot(r, q)), 1e-5f);
    }

    TEST_F(LegacyAnimationTest, AnAdditiveStateAtWeightTwoAddsItsDeltaOnce)
    {
        GameObject& go = MakeObject("cube");
        AnimationClip& base = MakeMoveClip("base", 10.0f, 10.0f, "", kWrapModeLoop);
        // The additive clip starts away from zero and holds one rotation: its deltas are taken
        // from its first keys.
        AnimationClip& extra = *CreateObjectFromCode<AnimationClip>();
        m_Clips.push_back(&extra);
        extra.SetName("extra");
        extra.SetLegacy(true);
        extra.SetWrapMode(kWrapModeLoop);
        extra.AddPositionCurve(LegacyTestLine(0.0f, Vector3f(5, 0, 0), 10.0f, Vector3f(105, 0, 0)), core::string(kMemAnimation));
        const Quaternionf held = Normalize(Quaternionf(0.2f, 0.3f, 0.1f, 0.9f));
        extra.AddRotationCurve(LegacyTestConstantRotation(held, 10.0f), core::string(kMemAnimation));
        extra.InvalidateRange();
        Animation& animation = MakeAnimation(go, {&base, &extra});
        AnimationState& add = *animation.FindState(core::string("extra", kMemAnimation));
        add.SetBlendMode(1);
        add.SetLayer(1);
        animation.Play("base", 0);
        animation.Play("extra", 0);
        add.SetWeightImmediate(2.0f);
        animation.UpdateAnimation(1.0);
        // base at 1 s: 1; extra's delta from its first key (15 - 5): 10, once.
        EXPECT_NEAR(11.0f, go.GetComponent<Transform>().GetLocalPosition().x, 1e-4f);
        // A rotation that never leaves its first key adds nothing.
        EXPECT_NEAR(1.0f, std::fabs(go.GetComponent<Transform>().GetLocalRotation().w), 1e-5f);
    }

    TEST_F(LegacyAnimationTest, ThirtyTwoStatesTakeTheFastPathAndThirtyThreeTheGeneralOneWithTheSameBlend)
    {
        for (int count : {32, 33})
        {
            GameObject& go = MakeObject("crowd");
            Animation& animation = AddComponent<Animation>(go);
            Animation::Clips list;
            for (int i = 0; i < count; ++i)
            {
                char name[16];
                std::snprintf(name, sizeof(name), "s%02d", i);
                list.push_back(PPtr<AnimationClip>(&MakeMoveClip(name, 1.0f, (float)(i + 1))));
            }
            animation.SetClips(list);
            double weightSum = 0.0, expected = 0.0;
            for (int i = 0; i < count; ++i)
            {
                AnimationState& state = *animation.GetStateAtIndex(i);
                state.SetWrapMode(kWrapModeLoop);
                state.SetEnabled(true);
                const float w = 0.5f + 0.01f * (float)i;
                state.SetWeightImmediate(w);
                weightSum += w;
            }
            animation.UpdateAnimation(0.5);
            for (int i = 0; i < count; ++i)
                expected += (0.5f + 0.01f * i) / weightSum * (0.5 * (i + 1));
            EXPECT_NEAR(expected, go.GetComponent<Transform>().GetLocalPosition().x, 1e-4) << count;
            // The fast path keeps its 32 active states; past 32 the general path runs without them.
            EXPECT_EQ(count == 32 ? 32 : 0, animation.GetActiveStateCount()) << count;
        }
    }

    TEST_F(LegacyAnimationTest, AnEmptyClipListHasNoStatesAndNeverJoinsAList)
    {
        GameObject& go = MakeObject("idle");
        Animation& animation = MakeAnimation(go, {});
        EXPECT_EQ(0, animation.GetStateCount());
        animation.AwakeFromLoad(kAwakeFromLoadActivation);
        EXPECT_FALSE(animation.GetManagerNode().IsLinked());
        EXPECT_FALSE(animation.PlayDefaultAnimation(0));
    }

    TEST_F(LegacyAnimationTest, PlayAutomaticallyStartsTheDefaultClipAndStopsTheOthers)
    {
        GameObject& go = MakeObject("cube");
        AnimationClip& a = MakeMoveClip("a", 1.0f, 1.0f, "", kWrapModeLoop);
        AnimationClip& b = MakeMoveClip("b", 1.0f, 1.0f, "", kWrapModeLoop);
        Animation& animation = MakeAnimation(go, {&a, &b}, &b);
        animation.FindState(core::string("a", kMemAnimation))->SetLayer(3);
        animation.Play("a", 0);
        animation.AwakeFromLoad(kAwakeFromLoadActivation);
        EXPECT_FALSE(animation.FindState(core::string("a", kMemAnimation))->IsEnabled());
        EXPECT_TRUE(animation.FindState(core::string("b", kMemAnimation))->IsEnabled());
        EXPECT_TRUE(animation.GetManagerNode().IsLinked());

        // A default clip no state holds.
        AnimationClip& stray = MakeMoveClip("stray", 1.0f, 1.0f);
        animation.SetClip(PPtr<AnimationClip>(&stray));
        LogCapture log;
        EXPECT_FALSE(animation.PlayDefaultAnimation(0));
        log.Expect(kLogTypeLog, "Default clip could not be found in attached animations list.").InstanceID(animation.GetInstanceID());
    }

    TEST_F(LegacyAnimationTest, CullingByRenderersKeepsTheComponentOutOfTheListsWhileNothingIsInView)
    {
        GameObject& go = MakeObject("cube");
        AnimationClip& a = MakeMoveClip("a", 1.0f, 1.0f, "", kWrapModeLoop);
        Animation& animation = MakeAnimation(go, {&a}, &a);
        animation.SetCullingType(Animation::kCullingBasedOnRenderers);
        animation.AwakeFromLoad(kAwakeFromLoadActivation);
        EXPECT_FALSE(animation.IsInView());
        EXPECT_FALSE(animation.GetManagerNode().IsLinked());
        // A renderer coming into view: the component joins the frame list and is sampled now.
        SetNow(0.25);
        animation.SetInView(true);
        EXPECT_TRUE(animation.GetManagerNode().IsLinked());
        animation.SetCullingType(Animation::kCullingAlwaysAnimate);
    }

    TEST_F(LegacyAnimationTest, TargetsDestroyedBetweenFramesAreDroppedByTheNextSample)
    {
        GameObject& go = MakeObject("root");
        GameObject& child = MakeObject("arm", &go.GetComponent<Transform>());
        AnimationClip& clip = MakeMoveClip("wave", 1.0f, 1.0f, "arm", kWrapModeLoop);
        clip.AddPositionCurve(LegacyTestLine(0.0f, Vector3f(0, 0, 0), 1.0f, Vector3f(4, 0, 0)), core::string(kMemAnimation));
        clip.InvalidateRange();
        Animation& animation = MakeAnimation(go, {&clip});
        animation.Play("wave", 0);
        animation.UpdateAnimation(0.5);
        ASSERT_EQ(2u, animation.GetBoundCurves().size());
        EXPECT_NEAR(0.5f, child.GetComponent<Transform>().GetLocalPosition().x, 1e-5f);
        DestroyObjectHighLevel(&child, true);
        animation.UpdateAnimation(0.75);
        EXPECT_EQ(1u, animation.GetBoundCurves().size());
        EXPECT_NEAR(3.0f, go.GetComponent<Transform>().GetLocalPosition().x, 1e-5f);
    }

    TEST_F(LegacyAnimationTest, AMissingClipIsSkippedAndADestroyedClipLeavesAStateThatSamplesNothing)
    {
        GameObject& go = MakeObject("cube");
        AnimationClip& a = MakeMoveClip("a", 1.0f, 1.0f, "", kWrapModeLoop);
        AnimationClip* doomed = CreateObjectFromCode<AnimationClip>();
        doomed->SetLegacy(true);
        doomed->SetName("doomed");
        Animation& animation = AddComponent<Animation>(go);
        Animation::Clips list = {PPtr<AnimationClip>(&a), PPtr<AnimationClip>(), PPtr<AnimationClip>(doomed)};
        animation.SetClips(list);
        ASSERT_EQ(2, animation.GetStateCount());
        AnimationState& state = *animation.FindState(core::string("doomed", kMemAnimation));
        animation.Play("doomed", 0);
        DestroySingleObject(doomed);
        EXPECT_EQ(nullptr, state.GetClip());
        animation.UpdateAnimation(0.5);
        EXPECT_NEAR(0.5, state.GetTime(), 1e-6);
    }

    TEST_F(LegacyAnimationTest, AnActivityCurveThatSwitchesOffItsOwnObjectDuringTheSampleIsSafe)
    {
        GameObject& go = MakeObject("blinker");
        GameObject& child = MakeObject("lamp", &go.GetComponent<Transform>());
        AnimationClip& clip = MakeMoveClip("blink", 1.0f, 1.0f, "lamp", kWrapModeLoop);
        AnimationCurve off(kMemAnimation);
        off.AddKey(Keyframe(0.0f, 0.0f));
        off.AddKey(Keyframe(1.0f, 0.0f));
        // The game object's own activity first, then a transform curve of the child.
        clip.AddFloatCurve(off, core::string(kMemAnimation), TypeOf<GameObject>(), core::string("m_IsActive", kMemAnimation));
        clip.InvalidateRange();
        Animation& animation = MakeAnimation(go, {&clip});
        animation.Play("blink", 0);
        animation.AwakeFromLoad(kAwakeFromLoadActivation);
        animation.UpdateAnimation(0.5);
        EXPECT_FALSE(go.IsActive());
        // The deactivation stopped the states and dropped the table once the pass was over.
        EXPECT_FALSE(animation.IsPlaying());
        EXPECT_TRUE(animation.GetBoundCurves().empty());
        EXPECT_FALSE(animation.GetManagerNode().IsLinked());
        (void)child;
    }

    TEST_F(LegacyAnimationTest, TheNetworkProviderWritesAndReadsTwelveByteRecordsUpToTheStateCount)
    {
        GameObject& go = MakeObject("cube");
        AnimationClip& a = MakeMoveClip("a", 2.0f, 1.0f, "", kWrapModeLoop);
        AnimationClip& b = MakeMoveClip("b", 2.0f, 1.0f, "", kWrapModeLoop);
        Animation& animation = MakeAnimation(go, {&a, &b});
        IAnimationStateNetworkProvider* provider = GetAnimationStateNetworkProviderInterface();
        ASSERT_NE(nullptr, provider);
        EXPECT_EQ(2, provider->GetStateCount(animation));
        animation.Play("b", 0);
        animation.UpdateAnimation(0.75);

        // Room for three records: asking for 3 writes only the 2 states, the third stays.
        uint8_t buffer[36];
        std::memset(buffer, 0xAB, sizeof(buffer));
        provider->WriteStates(animation, buffer, 3);
        // Records follow the state list, which the sample sorted (by name, descending: b, a).
        ASSERT_EQ("b", std::string(animation.GetStates()[0]->GetName().c_str()));
        float weight, time;
        EXPECT_EQ(1, buffer[0]);
        EXPECT_EQ(0, buffer[1]);
        std::memcpy(&weight, buffer + 4, 4);
        std::memcpy(&time, buffer + 8, 4);
        EXPECT_EQ(1.0f, weight);
        EXPECT_NEAR(0.75f, time, 1e-6f);
        EXPECT_EQ(0, buffer[12]);
        std::memcpy(&weight, buffer + 16, 4);
        EXPECT_EQ(0.0f, weight);
        EXPECT_EQ(0xAB, buffer[24]);

        // Reading at the count and one past it: the states take the records, nothing more.
        buffer[0] = 0;
        buffer[12] = 1;
        const float readWeight = 0.5f, readTime = 1.5f;
        std::memcpy(buffer + 16, &readWeight, 4);
        std::memcpy(buffer + 20, &readTime, 4);
        provider->ReadStates(animation, buffer, 3);
        AnimationState& second = *animation.GetStates()[1];
        EXPECT_TRUE(second.IsEnabled());
        EXPECT_EQ(0.5f, second.GetWeight());
        EXPECT_NEAR(1.5f, second.GetWrappedTime(), 1e-6f);
        EXPECT_FALSE(animation.GetStates()[0]->IsEnabled());
    }

    TEST_F(LegacyAnimationTest, TheModuleInterfaceCreatesNoEvaluatorWithoutASourceAndClearsWhatItDestroys)
    {
        MovaraAnimation module;
        EXPECT_EQ(nullptr, module.CreateAnimatedPropertyEvaluator(nullptr, nullptr));
        AnimatedPropertyEvaluator* evaluator = nullptr;
        module.DestroyAnimatedPropertyEvaluator(&evaluator);
        module.DestroyAnimatedPropertyEvaluator(nullptr);
        EXPECT_EQ(nullptr, evaluator);
    }

    TEST_F(LegacyAnimationTest, NonFiniteEventTimesNeverStallTheClock)
    {
        for (int mode : {kWrapModeLoop, kWrapModePingPong, kWrapModeOnce, kWrapModeDefault})
        {
            GameObject& go = MakeObject("cube");
            AnimationClip& clip = MakeMoveClip("odd", 1.0f, 1.0f, "", mode);
            for (float t : {std::nanf(""), std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 0.5f})
            {
                AnimationEvent event;
                event.time = t;
                event.functionName = "Nothing";
                clip.AddEvent(event);
            }
            Animation& animation = MakeAnimation(go, {&clip});
            AnimationState& state = *animation.GetStateAtIndex(0);
            animation.Play("odd", 0);
            for (int i = 1; i <= 8; ++i)
                animation.UpdateAnimation(0.4 * i);
            EXPECT_TRUE(std::isfinite(go.GetComponent<Transform>().GetLocalPosition().x)) << mode;
            if (mode == kWrapModeLoop || mode == kWrapModePingPong)
            {
                EXPECT_NEAR(3.2, state.GetTime(), 1e-5) << mode;
            }
        }
    }

    TEST_F(LegacyAnimationTest, AClipChangedWhilePlayingIsBoundAgainAtTheNextUpdate)
    {
        GameObject& go = MakeObject("cube");
        AnimationClip& clip = MakeMoveClip("move", 1.0f, 10.0f, "", kWrapModeLoop);
        Animation& animation = MakeAnimation(go, {&clip});
        animation.Play("move", 0);
        animation.UpdateAnimation(0.5);
        EXPECT_NEAR(5.0f, go.GetComponent<Transform>().GetLocalPosition().x, 1e-5f);
        // Script code clears the clip and gives it a scale curve instead.
        clip.ClearCurves();
        clip.AddScaleCurve(LegacyTestLine(0.0f, Vector3f(1, 1, 1), 1.0f, Vector3f(3, 3, 3)), core::string(kMemAnimation));
        clip.ClipWasModified(true);
        animation.UpdateAnimation(0.75);
        EXPECT_NEAR(2.5f, go.GetComponent<Transform>().GetLocalScale().y, 1e-5f);
        EXPECT_NEAR(5.0f, go.GetComponent<Transform>().GetLocalPosition().x, 1e-5f);
        ASSERT_EQ(1u, animation.GetBoundCurves().size());
    }

    TEST_F(LegacyAnimationTest, SamplingAClipInPlacePosesTheHierarchyAtTheWrappedTime)
    {
        GameObject& go = MakeObject("model");
        GameObject& arm = MakeObject("arm", &go.GetComponent<Transform>());
        AnimationClip& clip = MakeMoveClip("pose", 2.0f, 8.0f, "arm");
        // A rotation key too short to normalize gives the identity.
        clip.AddRotationCurve(LegacyTestConstantRotation(Quaternionf(0, 0, 0, 0.000001f), 2.0f), core::string(kMemAnimation));
        clip.InvalidateRange();
        go.GetComponent<Transform>().SetLocalRotation(Normalize(Quaternionf(0.5f, 0, 0, 0.5f)));
        SampleClipInPlace(go, clip, 5.0f, kWrapModeLoop);
        // 5 s folds to 1 s of the 2 s loop: half way.
        EXPECT_NEAR(4.0f, arm.GetComponent<Transform>().GetLocalPosition().x, 1e-5f);
        const Quaternionf r = go.GetComponent<Transform>().GetLocalRotation();
        EXPECT_NEAR(1.0f, r.w, 1e-6f);
        SampleClipInPlace(go, clip, 5.0f, kWrapModeClampForever);
        EXPECT_NEAR(8.0f, arm.GetComponent<Transform>().GetLocalPosition().x, 1e-5f);

        clip.SetLegacy(false);
        LogCapture log;
        SampleClipInPlace(go, clip, 0.5f, kWrapModeOnce);
        log.Expect(kLogTypeError, "Non-Legacy animations cannot be sampled outside the Editor without an Animator. If you want to sample this clip outside the Editor, add an Animator Component to this GameObject")
            .InstanceID(go.GetInstanceID());
        EXPECT_NEAR(2.0f, arm.GetComponent<Transform>().GetLocalPosition().x, 1e-5f);
    }

    TEST_F(LegacyAnimationTest, TheModuleRegistersSixClassesAndPublishesItsInterfaceUntilCleanUp)
    {
        ModuleManager manager;
        RegisterAnimationModule(manager);
        ASSERT_EQ(1u, manager.GetModuleTables().size());
        const ModuleTable& table = *manager.GetModuleTables()[0];
        EXPECT_STREQ("Animation", table.name);
        ASSERT_EQ(6, table.count);
        const ModuleTypePair* pairs = static_cast<const ModuleTypePair*>(table.data);
        EXPECT_EQ(TypeOf<Animation>(), pairs[0].type);
        EXPECT_EQ(TypeOf<Behaviour>(), pairs[0].base);
        for (int i = 0; i < 6; ++i)
            EXPECT_TRUE(pairs[i].type->IsDerivedFrom(pairs[i].base)) << i;

        IAnimation* saved = GetAnimationInterface();
        SetAnimationInterface(nullptr);
        InitializeAnimationModule(nullptr);
        EXPECT_NE(nullptr, dynamic_cast<MovaraAnimation*>(GetAnimationInterface()));
        CleanupAnimationModule(nullptr);
        EXPECT_EQ(nullptr, GetAnimationInterface());
        SetAnimationInterface(saved);
    }

    // ---- stored form ----

    // Version 2 of the stored form, written by hand.
    struct LegacyAnimationV2
    {
        uint8_t enabled = 1;
        PPtr<AnimationClip> clip;
        std::vector<PPtr<AnimationClip>> clips;
        int32_t wrapMode = 2;
        bool playAutomatically = false;
        bool animatePhysics = true;
        bool animateOnlyIfVisible = true;
        PPtr<GameObject> gameObject;

        template<class T>
        void Transfer(T& transfer)
        {
            transfer.Transfer(gameObject, "m_GameObject");
            transfer.Transfer(enabled, "m_Enabled");
            transfer.Align();
            transfer.SetVersion(2);
            transfer.Transfer(clip, "m_Animation");
            transfer.Transfer(clips, "m_Animations");
            transfer.Align();
            transfer.Transfer(wrapMode, "m_WrapMode");
            transfer.Transfer(playAutomatically, "m_PlayAutomatically");
            transfer.Transfer(animatePhysics, "m_AnimatePhysics");
            transfer.Transfer(animateOnlyIfVisible, "m_AnimateOnlyIfVisible");
            transfer.Align();
        }
    };

    TEST_F(LegacyAnimationTest, VersionThreeRoundTripsThroughTheFourTransfers)
    {
        GameObject& go = MakeObject("cube");
        AnimationClip& a = MakeMoveClip("a", 1.0f, 1.0f);
        Animation& source = MakeAnimation(go, {&a}, &a);
        source.SetWrapMode(kWrapModePingPong);
        source.SetPlayAutomatically(false);
        source.SetAnimatePhysics(true);
        source.SetCullingType(1);
        WrittenData data;
        WriteObject(source, data);
        // Behaviour (12 + 1 + 3), clip reference 12, one-entry list 4 + 12, wrap 4, two bools and
        // padding 4, culling 4.
        EXPECT_EQ(16u + 12u + 16u + 4u + 4u + 4u, data.Size());

        TypeTree tree(kMemTypeTree);
        BuildObjectTree(source, tree);
        const char* const names[] = {"m_Animation", "m_Animations", "m_WrapMode", "m_PlayAutomatically", "m_AnimatePhysics", "m_CullingType"};
        for (const char* name : names)
            EXPECT_FALSE(tree.Root().FindByPath(name).IsNull()) << name;

        for (int viaTree = 0; viaTree < 2; ++viaTree)
        {
            GameObject& owner = MakeObject("copy");
            Animation& read = AddComponent<Animation>(owner);
            if (viaTree)
                EXPECT_EQ(data.Size(), ReadObjectWithTree(read, tree, data));
            else
                EXPECT_EQ(data.Size(), ReadObject(read, data));
            EXPECT_EQ(kWrapModePingPong, read.GetWrapMode());
            EXPECT_FALSE(read.GetPlayAutomatically());
            EXPECT_TRUE(read.GetAnimatePhysics());
            EXPECT_EQ(1, read.GetCullingType());
            ASSERT_EQ(1u, read.GetClips().size());
            EXPECT_EQ(a.GetInstanceID(), read.GetClips()[0].GetInstanceID());
            EXPECT_EQ(a.GetInstanceID(), read.GetClip().GetInstanceID());
            read.SetGameObjectInternal(&owner);
        }
    }

    TEST_F(LegacyAnimationTest, RemappingVisitsTheDefaultClipAndEveryListedClip)
    {
        GameObject& go = MakeObject("cube");
        AnimationClip& a = MakeMoveClip("a", 1.0f, 1.0f);
        AnimationClip& b = MakeMoveClip("b", 1.0f, 1.0f);
        AnimationClip& replacement = MakeMoveClip("r", 1.0f, 1.0f);
        Animation& animation = MakeAnimation(go, {&a, &b}, &a);
        struct Remap : GenerateIDFunctor
        {
            InstanceID from, to;
            std::vector<InstanceID> seen;
            int32_t GenerateID(int32_t id, uint32_t) override
            {
                seen.push_back(id);
                return id == from ? to : id;
            }
        } remap;
        remap.from = a.GetInstanceID();
        remap.to = replacement.GetInstanceID();
        PPtrRemapTransfer transfer(0, &remap, true);
        animation.TransferPPtrRemap(transfer);
        // The game object, the default clip, then the list.
        ASSERT_EQ(4u, remap.seen.size());
        EXPECT_EQ(go.GetInstanceID(), remap.seen[0]);
        EXPECT_EQ(a.GetInstanceID(), remap.seen[1]);
        EXPECT_EQ(a.GetInstanceID(), remap.seen[2]);
        EXPECT_EQ(b.GetInstanceID(), remap.seen[3]);
        EXPECT_EQ(replacement.GetInstanceID(), animation.GetClip().GetInstanceID());
        EXPECT_EQ(replacement.GetInstanceID(), animation.GetClips()[0].GetInstanceID());
        EXPECT_EQ(b.GetInstanceID(), animation.GetClips()[1].GetInstanceID());
    }

    TEST_F(LegacyAnimationTest, OlderAndOddCullingValuesLoadAsTheTwoKnownKinds)
    {
        // Version 2: the visibility flag becomes the culling type.
        for (bool visible : {true, false})
        {
            LegacyAnimationV2 old;
            old.animateOnlyIfVisible = visible;
            WrittenData data;
            WriteRoutine(old, "Animation", data);
            TypeTree tree(kMemTypeTree);
            BuildRoutineTree(old, "Animation", tree);
            GameObject& owner = MakeObject("old");
            Animation& read = AddComponent<Animation>(owner);
            ReadObjectWithTree(read, tree, data);
            read.SetGameObjectInternal(&owner);
            EXPECT_EQ(visible ? 1 : 0, read.GetCullingType());
            EXPECT_EQ(2, read.GetWrapMode());
            EXPECT_TRUE(read.GetAnimatePhysics());
        }
        struct Case
        {
            int stored;
            int loaded;
            bool logs;
        };
        const Case cases[] = {{0, 0, false}, {1, 1, false}, {2, 1, false}, {3, 1, false}, {4, 0, true}, {7, 0, true}, {-1, 0, true}};
        for (const Case& c : cases)
        {
            Animation& source = AddComponent<Animation>(MakeObject("src"));
            source.SetCullingType(c.stored);
            WrittenData data;
            WriteObject(source, data);
            GameObject& owner = MakeObject("dst");
            Animation& read = AddComponent<Animation>(owner);
            LogCapture log;
            ReadObject(read, data);
            read.SetGameObjectInternal(&owner);
            EXPECT_EQ(c.loaded, read.GetCullingType()) << c.stored;
            if (c.logs)
                log.Expect(kLogTypeError, "Animation culling type " + std::to_string(c.stored) + " is unknown; the component always animates");
            else
                log.ForbidAll();
        }
    }

    // A stored form cut after the clip reference, and one whose list claims 2^31 entries.
    struct LegacyAnimationBroken
    {
        PPtr<GameObject> gameObject;
        uint8_t enabled = 1;
        PPtr<AnimationClip> clip;
        int32_t count;
        bool cut;

        template<class T>
        void Transfer(T& transfer)
        {
            transfer.Transfer(gameObject, "m_GameObject");
            transfer.Transfer(enabled, "m_Enabled");
            transfer.Align();
            transfer.Transfer(clip, "m_Animation");
            if (!cut)
                transfer.Transfer(count, "size");
        }
    };

    TEST_F(LegacyAnimationTest, TruncatedDataAndHugeCountsReadWithoutCrashing)
    {
        for (int32_t count : {(int32_t)0x7fffffff, (int32_t)0x80000000, 3})
            for (bool cut : {false, true})
            {
                LegacyAnimationBroken broken;
                broken.count = count;
                broken.cut = cut;
                WrittenData data;
                WriteRoutine(broken, "Animation", data);
                GameObject& owner = MakeObject("broken");
                Animation& read = AddComponent<Animation>(owner);
                LogCapture log;
                ReadObject(read, data);
                read.SetGameObjectInternal(&owner);
                EXPECT_LE(read.GetClips().size(), 3u) << count << cut;
                EXPECT_EQ(0, read.GetStateCount());
            }
    }

    // ---- the player loop ----

    class LegacyAnimationLoopTest : public LegacyAnimationTest
    {
    protected:
        void SetUp() override
        {
            LegacyAnimationTest::SetUp();
            std::memcpy(m_SavedSteps, PlayerLoopStepTable::Get().nativeSteps, sizeof(m_SavedSteps));
            for (int i = 0; i < PlayerLoopStepTable::kNativeStepCount; ++i)
                PlayerLoopStepTable::Get().nativeSteps[i] = nullptr;
            PlayerLoopStepTable::Get().RegisterNativeStep("FixedUpdate", "LegacyFixedAnimationUpdate", &UpdateLegacyAnimations);
            PlayerLoopStepTable::Get().RegisterNativeStep("PreLateUpdate", "LegacyAnimationUpdate", &UpdateLegacyAnimations);
            CleanupPlayerLoop();
        }
        void TearDown() override
        {
            CleanupPlayerLoop();
            std::memcpy(PlayerLoopStepTable::Get().nativeSteps, m_SavedSteps, sizeof(m_SavedSteps));
            LegacyAnimationTest::TearDown();
        }
        // One frame whose clock stands `fixedSteps` fixed steps (and a bit) past the fixed clock.
        void Frame(double frameTime, double fixedTime)
        {
            while (m_Time->NextFixedStep())
            {
            }
            m_Time->SetFixedTimestep(0.02f);
            m_Time->SetFixedTime(fixedTime);
            m_Time->SetFrameTime(frameTime);
            PlayerLoop();
        }
        PlayerLoopStepFunction m_SavedSteps[PlayerLoopStepTable::kNativeStepCount];
    };

    TEST_F(LegacyAnimationLoopTest, TheFrameAndTheFixedStepEachUpdateTheirOwnComponents)
    {
        GameObject& walker = MakeObject("walker");
        GameObject& body = MakeObject("body");
        AnimationClip& walk = MakeMoveClip("walk", 100.0f, 100.0f, "", kWrapModeLoop);
        Animation& frame = MakeAnimation(walker, {&walk}, &walk);
        Animation& fixed = MakeAnimation(body, {&walk}, &walk);
        fixed.SetAnimatePhysics(true);
        frame.AwakeFromLoad(kAwakeFromLoadActivation);
        fixed.AwakeFromLoad(kAwakeFromLoadActivation);
        ASSERT_TRUE(frame.GetManagerNode().IsLinked());
        ASSERT_TRUE(fixed.GetManagerNode().IsLinked());

        // Three fixed steps (time 0.02, 0.04, 0.06) and the frame at 0.065.
        Frame(0.065, 0.0);
        EXPECT_NEAR(0.065f, walker.GetComponent<Transform>().GetLocalPosition().x, 1e-5f);
        EXPECT_NEAR(0.06f, body.GetComponent<Transform>().GetLocalPosition().x, 1e-5f);
        // No fixed step this frame: the fixed component stays.
        Frame(0.07, 0.06);
        EXPECT_NEAR(0.07f, walker.GetComponent<Transform>().GetLocalPosition().x, 1e-5f);
        EXPECT_NEAR(0.06f, body.GetComponent<Transform>().GetLocalPosition().x, 1e-5f);

        // A disabled component leaves its list.
        frame.SetEnabled(false);
        EXPECT_FALSE(frame.GetManagerNode().IsLinked());
        Frame(0.5, 0.06 + 0.02 * 21);
        EXPECT_NEAR(0.07f, walker.GetComponent<Transform>().GetLocalPosition().x, 1e-5f);
    }
    TEST_F(LegacyAnimationLoopTest, AComponentSwitchedOffByAnEarlierOneInThePassIsNotUpdated)
    {
        GameObject& parent = MakeObject("parent");
        GameObject& child = MakeObject("child", &parent.GetComponent<Transform>());
        AnimationClip& hide = MakeMoveClip("hide", 10.0f, 1.0f, "", kWrapModeLoop);
        AnimationCurve off(kMemAnimation);
        off.AddKey(Keyframe(0.0f, 0.0f));
        off.AddKey(Keyframe(10.0f, 0.0f));
        hide.AddFloatCurve(off, core::string("child", kMemAnimation), TypeOf<GameObject>(), core::string("m_IsActive", kMemAnimation));
        hide.InvalidateRange();
        AnimationClip& walk = MakeMoveClip("walk", 10.0f, 10.0f, "", kWrapModeLoop);
        Animation& first = MakeAnimation(parent, {&hide}, &hide);
        Animation& second = MakeAnimation(child, {&walk}, &walk);
        first.AwakeFromLoad(kAwakeFromLoadActivation);
        second.AwakeFromLoad(kAwakeFromLoadActivation);
        ASSERT_TRUE(second.GetManagerNode().IsLinked());
        Frame(0.5, 0.5);
        EXPECT_FALSE(child.IsActive());
        EXPECT_FALSE(second.GetManagerNode().IsLinked());
        EXPECT_EQ(0.0f, child.GetComponent<Transform>().GetLocalPosition().x);
        EXPECT_NEAR(0.05f, parent.GetComponent<Transform>().GetLocalPosition().x, 1e-5f);
    }
}
