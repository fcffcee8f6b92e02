// The Animator's recording and playback over its frame recorder: recorded frame times, seeking
// backwards while recording with a negative speed, the delta time handed to the avatar input and
// the controller's first-evaluation flag in playback.

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorStateController.h"
#include "Runtime/Animation/ControllerForm.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/Animation/Movara/AvatarRuntime.h"
#include "Runtime/Animation/Movara/StateMachine.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Misc/GameObjectUtility.h"

#include <gtest/gtest.h>

#include <new>
#include <string>

namespace
{
    namespace recmva = movara::animation;

    // The tests share one animator that has a controller, a bound avatar and a prepared recorder.
    // They write a recognisable weight into the live avatar memory, let the animator record, seek
    // or detach, and then read back which frame's weight and which times came out.
    class AnimatorRecordingTest : public AnimatorSceneFixture
    {
    protected:
        void SetUp() override
        {
            AnimatorSceneFixture::SetUp();
            controller = &MakeOneClipController(MakeLineClip("clip"));
            animator = AddAnimator(MakeObject("recorded", nullptr, true));
            ASSERT_NE(nullptr, animator);
            animator->SetController(controller);
            // The Animator's own records (a generated avatar over the object's hierarchy), which
            // it frees itself when its bindings go.
            ASSERT_TRUE(animator->BindAvatar());
            animator->GetPlayback().Prepare(0);
        }

        void TearDown() override
        {
            // Googletest runs TearDown even after a failed assertion in SetUp, so the animator can
            // still be null here. The recorded frames are cleared while the animator still exists.
            if (animator != nullptr)
                animator->GetPlayback().Clear();
            AnimatorSceneFixture::TearDown();
        }

        // The record is looked up on each call because a seek can put another block in its place,
        // so a reference must not be kept across one.
        recmva::AvatarMemory& Memory() { return *static_cast<recmva::AvatarMemory*>(animator->GetAvatarDataForRecording().m_AvatarMemory); }
        recmva::AvatarInput& Input() { return *static_cast<recmva::AvatarInput*>(animator->GetAvatarDataForRecording().m_AvatarInput); }

        // Records frames whose avatar memory carries pivot weights 0, 1, 2, ...
        void RecordFrames(int count, float dt)
        {
            for (int i = 0; i < count; ++i)
            {
                // The weight goes in before the frame is taken, so frame i holds weight i and a
                // later seek shows by the weight alone which frame it restored.
                Memory().m_PivotWeight = float(i);
                animator->RecordFrame(dt);
            }
        }

        AnimatorStateController* controller = nullptr;
        Animator* animator = nullptr;
    };

    TEST_F(AnimatorRecordingTest, FramesAreRecordedOnlyWhileRecordingForwardWithTheSpeedScaledStep)
    {
        struct Case
        {
            const char* name;
            std::int32_t mode;
            float speed;
            bool withController;
            std::vector<float> times;
        };
        // The step is dt times speed and the first frame lies at 0: with 0.1 s and speed 2 the
        // times are 0, 0.2 and 0.4. Speed 0 adds nothing, yet all three frames are kept, each at
        // time 0. An empty list means that RecordFrame must store no frame.
        const Case cases[] = {
            { "speed 2", Animator::kRecorderRecord, 2.0f, true, { 0.0f, 0.2f, 0.4f } },
            { "speed 0 still records", Animator::kRecorderRecord, 0.0f, true, { 0.0f, 0.0f, 0.0f } },
            { "negative speed plays back", Animator::kRecorderRecord, -0.5f, true, {} },
            { "playback mode", Animator::kRecorderPlayback, 1.0f, true, {} },
            { "off", Animator::kRecorderOff, 1.0f, true, {} },
            { "no controller", Animator::kRecorderRecord, 1.0f, false, {} },
        };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            // Frames of the previous case must not survive, because the count is compared exactly
            // below.
            animator->GetPlayback().Prepare(0);
            // A new controller rebuilds the bindings, which frees the avatar records: bound again.
            animator->SetController(c.withController ? controller : nullptr);
            ASSERT_TRUE(animator->BindAvatar());
            animator->SetRecorderMode(c.mode);
            animator->SetSpeed(c.speed);
            RecordFrames(3, 0.1f);
            const dynamic_array<RecordedFrame>& frames = animator->GetPlayback().GetFrames();
            ASSERT_EQ(c.times.size(), frames.size());
            for (size_t i = 0; i < frames.size(); ++i)
            {
                EXPECT_NEAR(c.times[i], frames[i].m_Time, 1e-6f) << i;
                // The live record is overwritten before each frame, so three different weights
                // show that a frame holds its own copy of the avatar memory.
                EXPECT_EQ(float(i), frames[i].m_AvatarMemory->m_PivotWeight) << i;
                EXPECT_NE(nullptr, frames[i].m_ControllerMemory) << i;
            }
        }
    }

    TEST_F(AnimatorRecordingTest, NegativeSpeedWhileRecordingSeeksBackwardsFromTheCurrentFrame)
    {
        animator->SetRecorderMode(Animator::kRecorderRecord);
        RecordFrames(4, 0.2f);   // frames at 0, 0.2, 0.4, 0.6 with weights 0..3
        void* original = animator->GetAvatarDataForRecording().m_AvatarMemory;
        animator->SetSpeed(-1.0f);
        animator->SetLinearVelocityBlending(true);

        // The remainder is target minus frame time, 0.3 - 0.4 = -0.1. It has gone to the avatar
        // input by the time the call returns, so the recorder's own delta reads 0.
        animator->SetDeltaTime(-0.3f);   // from 0.6 to 0.3: the first frame after it is 0.4
        EXPECT_EQ(2.0f, Memory().m_PivotWeight);
        EXPECT_NEAR(0.3f, animator->GetRecorderTime(), 1e-6f);
        EXPECT_NEAR(-0.1f, Input().m_DeltaTime, 1e-6f);
        EXPECT_EQ(0.0f, animator->GetRecorderDeltaTime());
        EXPECT_EQ(1, Input().m_LinearVelocityBlending);
        // The restored memory is one block separate from the record that was bound before, so its
        // size is reported and its address differs.
        EXPECT_EQ(sizeof(recmva::AvatarMemory), animator->GetAvatarExternalMemorySize());
        EXPECT_NE(original, animator->GetAvatarDataForRecording().m_AvatarMemory);

        void* detached = animator->GetAvatarDataForRecording().m_AvatarMemory;
        // The step counts from the restored frame's time, 0.4, and not from the recorder time 0.3:
        // starting at 0.3 would reach 0 and pick frame 0 with weight 0.
        animator->SetDeltaTime(-0.3f);   // from 0.4 to 0.1: frame 0.2, written into the same block
        EXPECT_EQ(detached, animator->GetAvatarDataForRecording().m_AvatarMemory);
        EXPECT_EQ(1.0f, Memory().m_PivotWeight);
        EXPECT_NEAR(0.1f, animator->GetRecorderTime(), 1e-6f);
        EXPECT_NEAR(-0.1f, Input().m_DeltaTime, 1e-6f);
        EXPECT_EQ(4u, animator->GetPlayback().GetFrames().size());
    }

    TEST_F(AnimatorRecordingTest, SeekingAnEmptyRecorderZeroesBothTimesAndKeepsTheMemory)
    {
        animator->SetRecorderMode(Animator::kRecorderRecord);
        // The two frames lie at 0 and 0.5, so a seek to 0.7 lands on the last one with 0.7 - 0.5 =
        // 0.2 left over.
        RecordFrames(2, 0.5f);
        animator->PlaybackSeek(0.7f);
        EXPECT_NEAR(0.7f, animator->GetRecorderTime(), 1e-6f);
        EXPECT_NEAR(0.2f, animator->GetRecorderDeltaTime(), 1e-6f);   // past the last frame: the last, 0.5

        animator->GetPlayback().Clear();
        // Taken after the first seek, which may have replaced the block, so that the comparison
        // covers the seek on the empty recorder alone.
        void* before = animator->GetAvatarDataForRecording().m_AvatarMemory;
        animator->PlaybackSeek(0.2f);
        EXPECT_EQ(0.0f, animator->GetRecorderTime());
        EXPECT_EQ(0.0f, animator->GetRecorderDeltaTime());
        EXPECT_EQ(before, animator->GetAvatarDataForRecording().m_AvatarMemory);
    }

    TEST_F(AnimatorRecordingTest, OutsidePlaybackTheInputTakesTheFrameDeltaAndInPlaybackTheSeekRemainder)
    {
        animator->SetRecorderMode(Animator::kRecorderOff);
        animator->SetDeltaTime(0.25f);
        EXPECT_EQ(0.25f, Input().m_DeltaTime);
        EXPECT_EQ(0, Input().m_LinearVelocityBlending);

        animator->SetRecorderMode(Animator::kRecorderRecord);
        RecordFrames(2, 0.5f);
        animator->SetRecorderMode(Animator::kRecorderPlayback);
        // The remainder is 0.25 - 0.5 = -0.25, opposite in sign to the 0.25 passed to
        // SetDeltaTime, so the check tells the two sources apart.
        animator->PlaybackSeek(0.25f);   // frame 0.5
        animator->SetDeltaTime(0.25f);
        EXPECT_NEAR(-0.25f, Input().m_DeltaTime, 1e-6f);
        animator->SetDeltaTime(0.25f);   // the remainder is handed over once
        EXPECT_EQ(0.0f, Input().m_DeltaTime);
    }

    TEST_F(AnimatorRecordingTest, DetachingMakesTheAvatarMemoryOneBlockOnce)
    {
        Memory().m_PivotWeight = 0.75f;
        animator->DetachMemories();
        void* first = animator->GetAvatarDataForRecording().m_AvatarMemory;
        EXPECT_EQ(sizeof(recmva::AvatarMemory), animator->GetAvatarExternalMemorySize());
        EXPECT_EQ(0.75f, Memory().m_PivotWeight);
        animator->DetachMemories();
        EXPECT_EQ(first, animator->GetAvatarDataForRecording().m_AvatarMemory);
    }

    TEST_F(AnimatorRecordingTest, ReplayMarksTheFirstEvaluationForANonZeroStepOrADisabledAnimator)
    {
        // The disabled case reads the controller memory after SetEnabled(false), so the controller
        // state has to outlive the disable.
        animator->SetKeepAnimatorControllerStateOnDisable(true);
        ASSERT_NE(nullptr, animator->GetControllerPlayable());
        ASSERT_TRUE(animator->GetControllerPlayable()->IsValid());
        struct Case
        {
            const char* name;
            float dt;
            bool enabled;
            std::uint32_t firstEval;
        };
        // The flag is expected when the step is not 0 or the animator is disabled; a zero step on
        // an enabled animator is the one case that leaves it at 0.
        const Case cases[] = { { "zero step", 0.0f, true, 0 }, { "non-zero step", 0.1f, true, 1 }, { "disabled", 0.0f, false, 1 } };
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.name);
            animator->SetEnabled(c.enabled);
            AnimatorControllerPlayable* playable = animator->GetControllerPlayable();
            ASSERT_NE(nullptr, playable);
            // Cleared by hand, so that a 1 afterwards comes from this replay and not from an
            // earlier case.
            playable->GetMemory().m_ControllerMemory->m_FirstEval = 0;
            animator->ReplayController(c.dt);
            EXPECT_EQ(c.firstEval, playable->GetMemory().m_ControllerMemory->m_FirstEval);
            animator->SetEnabled(true);
        }
    }
} // namespace
