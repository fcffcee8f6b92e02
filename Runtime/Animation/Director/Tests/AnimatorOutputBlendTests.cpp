// Whole frames of the director over Animators bound to real clips: the outputs of several graphs
// blended by their weights into the transform, a single output of weight 1 written as it is, and
// a target match that a transition on layer 0 ends at once with the root on the target.

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorUpdate.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Director/Core/AnimationPlayableOutput.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/Tests/DirectorManagerTestSupport.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
    using DirectorManagerTests::g_World;

    // The keys stand one second apart, so to - from is both the rise and the slope per second.
    // With it as every tangent the cubic between the keys becomes a straight line: for to = (2, 0,
    // 0) the value at 0.3 s is (0.6, 0, 0). Keys at another distance would need the slope divided
    // by it.
    AnimationCurveVec3 OutputBlendLine(Vector3f from, Vector3f to)
    {
        AnimationCurveVec3 curve(kMemAnimation);
        KeyframeTpl<Vector3f> a(0.0f, from), b(1.0f, to);
        a.inSlope = a.outSlope = b.inSlope = b.outSlope = to - from;
        curve.AddKey(a);
        curve.AddKey(b);
        return curve;
    }

    class AnimatorOutputBlendTest : public AnimatorSceneFixture
    {
    protected:
        void SetUp() override
        {
            AnimatorSceneFixture::SetUp();
            // The clock is shared by the tests, so it is reset before the manager is made;
            // otherwise deltas of an earlier test would remain in it.
            g_World = DirectorManagerTests::TestWorld();
            DirectorUpdateManager::Get();
            manager = new DirectorUpdateManager(&DirectorManagerTests::kTestEnvironment);
            SetAnimationOutputCallbacks(&Animator::PrepareCallback, &Animator::WriteCallback);
        }
        void TearDown() override
        {
            // The base teardown runs while the manager still exists, because destroying Animators
            // can leave graph commands queued. The loop repeats until the queue is empty, since
            // applying one batch may queue another, and only then is the manager deleted.
            AnimatorSceneFixture::TearDown();
            while (HasQueuedGraphCommands())
                manager->ApplyCommands();
            delete manager;
        }

        // A clip moving the transform at path along a straight line over its one second.
        AnimationClip& MakeLineClip(const char* name, const char* path, Vector3f to)
        {
            AnimationClip& clip = MakeAsset<AnimationClip>(name);
            clip.AddPositionCurve(OutputBlendLine(Vector3f(0, 0, 0), to), core::string(path));
            // The constant is built from the curves, so this follows AddPositionCurve. The check
            // after it is an EXPECT because an ASSERT returns without a value and does not compile
            // in a function that returns a reference.
            clip.GenerateClipConstant();
            EXPECT_TRUE(clip.HasClipConstant());
            return clip;
        }

        // Root motion is set before the controller: the binding lays out the motion record.
        Animator& MakePlayingAnimator(GameObject& go, AnimatorStateController& controller, bool rootMotion = false)
        {
            Animator& animator = *AddAnimator(go);
            animator.SetApplyRootMotion(rootMotion);
            animator.SetController(&controller);
            // The graph may be null or already playing; Play is called only in the remaining case.
            // The commands are applied right after, so that the test's first Frame meets a graph
            // that is set up.
            if (animator.GetGraph() != nullptr && !animator.GetGraph()->IsPlaying())
                Play(*animator.GetGraph());
            manager->ApplyCommands();
            return animator;
        }

        // Commands go first, so that changes made between frames count in this one; then the fixed
        // clock with its two phases, then the normal clock with the phases from Update on. Both
        // clocks get the same dt, yet a graph on scaled time moves on once: after six frames of
        // 0.05 s the tests expect 0.3 s, not 0.6 s.
        void Frame(float dt)
        {
            g_World.delta = g_World.unscaledDelta = dt;
            g_World.fixedDelta = g_World.fixedUnscaledDelta = dt;
            manager->ApplyCommands();
            manager->FixedSampleTime();
            manager->RunPhase(kDirectorPhaseFixedUpdate);
            manager->RunPhase(kDirectorPhaseFixedUpdatePostPhysics);
            manager->SampleTime();
            for (int phase = kDirectorPhaseUpdate; phase < kDirectorPhaseCount; ++phase)
                manager->RunPhase(phase);
        }

        DirectorUpdateManager* manager = nullptr;
    };

    // The expected position is summed by hand: each source's end times its time times its weight,
    // plus the rest pose for the weight missing to 1. At 0.3 s two outputs of 0.5 give (2, 0, 0) *
    // 0.15 + (0, 4, 0) * 0.15 = (0.3, 0.6, 0).
    TEST_F(AnimatorOutputBlendTest, OutputsOfTwoGraphsAreBlendedByTheirWeightsAndASingleFullOneIsWrittenAsItIs)
    {
        struct Case
        {
            const char* name;
            float ownWeight;
            // Whether a second graph drives the same Animator; secondWeight is read only then. A
            // bound output of weight 0 must give the same result as having no second output.
            bool second;
            float secondWeight;
        };
        const Case cases[] = {
            {"one output of weight 1", 1.0f, false, 0.0f},
            {"one output of weight 0.5, the rest from the defaults", 0.5f, false, 0.0f},
            {"two outputs of 0.5", 0.5f, true, 0.5f},
            {"two outputs, the other one silent", 1.0f, true, 0.0f},
        };
        // The two clips move along different axes, so x and y show each source's share apart from
        // the other's. No clip moves z, which therefore shows the rest pose's share alone.
        const Vector3f rest(3, 4, 5);
        const Vector3f ownEnd(2, 0, 0), otherEnd(0, 4, 0);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            GameObject& model = MakeObject("model", nullptr, true);
            Transform& arm = MakeTransform("arm", model.QueryComponent<Transform>());
            // Set before the Animator is made, as this is the pose that fills up missing weight.
            // The test expects the same rest on every frame, although earlier frames have already
            // overwritten the arm's position.
            arm.SetLocalPosition(rest);
            AnimationClip& reach = MakeLineClip("reach", "arm", ownEnd);
            AnimationClip& lift = MakeLineClip("lift", "arm", otherEnd);
            AnimatorStateController& controller = MakeOneClipController(reach);
            Animator& animator = MakePlayingAnimator(model, controller);
            ASSERT_NE(nullptr, animator.GetOutput());
            animator.GetOutput()->SetWeight(c.ownWeight);
            PlayableGraph* other = nullptr;
            AnimationClipPlayable* liftPlayable = nullptr;
            if (c.second)
            {
                other = CreateGraph("other");
                // The frame's scaled time, as the Animator's own graph (the test world has no audio clock).
                SetTimeSource(*other, kTimeSourceScaledTime);
                liftPlayable = CreateAnimationClipPlayable(*other, &lift);
                AnimationPlayableOutput* output = CreateAnimationPlayableOutput(*other);
                output->SetSourcePlayable(liftPlayable);
                output->SetTarget(&animator);
                output->SetWeight(c.secondWeight);
                Play(*other);
                // The Animator's own output and the one made here. With only one bound, the case
                // would not test a blend of two.
                ASSERT_EQ(2u, animator.GetBoundOutputs().size());
            }
            // A frame without elapsed time starts the graphs, so that frame n of the loop stands
            // at exactly n * 0.05 s.
            Frame(0.0f);
            const float dt = 0.05f;
            for (int frame = 1; frame <= 6; ++frame)
            {
                Frame(dt);
                // Each source's own time: the controller's state and the clip playable.
                AnimatorStateInfo state{};
                ASSERT_TRUE(animator.GetAnimatorStateInfo(0, kAnimatorStateCurrent, state));
                // The clip is one second long, so normalized time equals seconds, and six frames
                // reach only 0.3, well before the end.
                const float ownTime = state.m_NormalizedTime;
                EXPECT_NEAR(frame * dt, ownTime, 1e-5f) << frame;
                const float otherTime = liftPlayable != nullptr ? float(liftPlayable->GetTime()) : 0.0f;
                if (liftPlayable != nullptr)
                {
                    EXPECT_NEAR(frame * dt, otherTime, 1e-5f) << frame;
                }
                Vector3f expected = ownEnd * (ownTime * c.ownWeight);
                float total = c.ownWeight;
                if (c.second)
                {
                    expected = expected + otherEnd * (otherTime * c.secondWeight);
                    total += c.secondWeight;
                }
                // With a single weight of 0.5 at 0.3 s: (0.3, 0, 0) + (3, 4, 5) * 0.5 = (1.8, 2,
                // 2.5). At a total of 1 the rest pose must not show at all.
                if (total < 1.0f)
                    expected = expected + rest * (1.0f - total);
                const Vector3f actual = arm.GetLocalPosition();
                EXPECT_NEAR(expected.x, actual.x, 1e-5f) << frame;
                EXPECT_NEAR(expected.y, actual.y, 1e-5f) << frame;
                EXPECT_NEAR(expected.z, actual.z, 1e-5f) << frame;
            }
            if (other != nullptr)
            {
                // This graph was made by the test and not by the Animator, so the case destroys it
                // itself, before the model its output targets.
                DestroyGraphNow(*other);
            }
            DestroyObjectHighLevel(&model);
            manager->ApplyCommands();
        }
    }

    TEST_F(AnimatorOutputBlendTest, ATransitionOnLayerZeroEndsATargetMatchWithTheRootOnTheTarget)
    {
        struct Case
        {
            const char* name;
            bool otherState;  // the match names a state layer 0 is not in
            bool go;          // the trigger starts the transition
            bool ends;
        };
        const Case cases[] = {
            {"still in the state, far from the target time", false, false, false},
            {"the transition starts", false, true, true},
            {"another state was named", true, false, true},
        };
        // Both states play the same clip and the only way from Run to Jump is the trigger. The
        // transition lasts far longer than one frame of 0.02 s, so it is still under way when the
        // test asks IsInTransition.
        const char* form =
            "parameter Go trigger\nclips 1\nlayer L\nstate Run\nclip 0\ntransition Jump duration 0.5\nwhen Go if\n"
            "state Jump\nclip 0\n";
        const Vector3f targetPosition(1, 2, 3);
        // Sine and cosine of 45 degrees, half of the quarter turn: (0, h, 0, h) is the rotation of
        // 90 degrees about y.
        const float h = std::sqrt(0.5f);
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            GameObject& mover = MakeObject("mover", nullptr, true);
            MakeTransform("arm", mover.QueryComponent<Transform>());
            // The clip moves the arm and not the root, so the movement of the root checked below
            // comes from the target match alone.
            AnimationClip& reach = MakeLineClip("reach", "arm", Vector3f(2, 0, 0));
            AnimatorStateController& controller = MakeOneClipController(reach, "Runner", form);
            Animator& animator = MakePlayingAnimator(mover, controller, true);
            Frame(0.0f);
            // The state stands at 0.02 s when the match is asked for and at 0.04 s after the next
            // frame; the fraction in the last branch rests on these two steps.
            Frame(0.02f);
            AnimatorStateInfo state{};
            ASSERT_TRUE(animator.GetAnimatorStateInfo(0, kAnimatorStateCurrent, state));
            // One added to the current state's ID names a state that layer 0 is not in, which must
            // end the match without any transition.
            const std::int32_t stateID = std::int32_t(state.m_FullStateID) + (c.otherState ? 1 : 0);
            // The root (target 0) to (1, 2, 3), a quarter turn about y, fully, by the time 0.9.
            animator.MatchTarget(movara::math::MakeFloat3(targetPosition.x, targetPosition.y, targetPosition.z),
                movara::math::float4{0, h, 0, h}, 0, movara::math::MakeFloat3(1, 1, 1), 1.0f, 0.0f, 0.9f, stateID);
            // Without this check a match that never began would pass below as one that has ended.
            ASSERT_TRUE(animator.IsMatchingTarget());
            if (c.go)
            {
                ASSERT_EQ(1, animator.SetTriggerByID(Animator::ParameterID("Go")));
            }
            Frame(0.02f);
            Transform& transform = *mover.QueryComponent<Transform>();
            EXPECT_EQ(c.ends, !animator.IsMatchingTarget());
            if (c.go)
            {
                EXPECT_TRUE(animator.GetControllerPlayable()->IsInTransition(0));
            }
            const Vector3f position = transform.GetPosition();
            const Quaternionf rotation = transform.GetRotation();
            if (c.ends)
            {
                // Ending takes the whole correction at once.
                EXPECT_NEAR(targetPosition.x, position.x, 1e-5f);
                EXPECT_NEAR(targetPosition.y, position.y, 1e-5f);
                EXPECT_NEAR(targetPosition.z, position.z, 1e-5f);
                // A quaternion and its negative are the same rotation, so only the sizes are
                // compared. As h * h + h * h = 1, x and z of a unit quaternion must then be 0.
                EXPECT_NEAR(h, std::fabs(rotation.y), 1e-5f);
                EXPECT_NEAR(h, std::fabs(rotation.w), 1e-5f);
            }
            else
            {
                // One frame of 0.02 s out of the 0.9 s left: r = 0.9 - (0.04 - 0.02), f = 0.02 / r.
                const float f = 0.02f / (0.9f - 0.02f);
                // f is 0.02 / 0.88, about 0.0227, so the root has moved to about (0.023, 0.045,
                // 0.068) on its way to (1, 2, 3).
                EXPECT_NEAR(targetPosition.x * f, position.x, 1e-5f);
                EXPECT_NEAR(targetPosition.y * f, position.y, 1e-5f);
                EXPECT_NEAR(targetPosition.z * f, position.z, 1e-5f);
            }
            DestroyObjectHighLevel(&mover);
            manager->ApplyCommands();
        }
    }
} // namespace
