// Sampling a clip in place on a game object that has an Animator: the Animator declines legacy
// clips and, without a controller, every clip; the clip's legacy curves pose the hierarchy then.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorStateController.h"
#include "Runtime/Animation/ControllerForm.h"
#include "Runtime/Animation/Tests/AnimatorTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // The constant slope end / length makes the cubic between the two keys a straight line, so
    // expected values are plain proportions: 8 over 2 s gives 4 per second. length must not be 0.
    AnimationCurveVec3 SampleTestLine(float length, Vector3f end)
    {
        AnimationCurveVec3 curve(kMemAnimation);
        KeyframeTpl<Vector3f> a(0.0f, Vector3f(0, 0, 0)), b(length, end);
        a.inSlope = a.outSlope = b.inSlope = b.outSlope = end / length;
        curve.AddKey(a);
        curve.AddKey(b);
        return curve;
    }

    class AnimatorSamplingTest : public AnimatorSceneFixture
    {
    protected:
        void SetUp() override
        {
            AnimatorSceneFixture::SetUp();
            // The controller is only created here. A test that needs it on the animator sets it
            // itself, and the other one runs without it.
            controller = &MakeOneClipController(MakeLineClip("played"));
            go = &MakeObject("model", nullptr, true);
            animator = AddAnimator(*go);
            ASSERT_NE(nullptr, animator);
            // 2 s from x 0 to x 8 on the root.
            clip = &MakeAsset<AnimationClip>("pose");
            clip->AddPositionCurve(SampleTestLine(2.0f, Vector3f(8, 0, 0)), core::string(kMemAnimation));
            // Comes after the curve is added, since looping folds the time by the clip's length.
            clip->InvalidateRange();
        }

        float RootX() { return go->QueryComponent<Transform>()->GetLocalPosition().x; }

        AnimatorStateController* controller = nullptr;
        GameObject* go = nullptr;
        Animator* animator = nullptr;
        AnimationClip* clip = nullptr;
    };

    TEST_F(AnimatorSamplingTest, TheAnimatorDeclinesLegacyClipsAndTheLegacyCurvesPoseTheHierarchy)
    {
        animator->SetController(controller);
        clip->SetLegacy(true);
        EXPECT_FALSE(animator->SampleClip(*clip, 1.0f));
        // Opened after the direct SampleClip call, so the count covers SampleClipInPlace alone.
        LogCapture log;
        SampleClipInPlace(*go, *clip, 5.0f, kWrapModeLoop);   // 5 s folds to 1 s: half way
        // At 4 per second, the folded time of 1 s gives x 4.
        EXPECT_NEAR(4.0f, RootX(), 1e-5f);
        EXPECT_EQ(0u, log.Count());
        // The guard bit must not stay set once the sampling call has returned.
        EXPECT_EQ(0u, animator->GetGuardFlags() & Animator::kGuardSamplingInPlace);
    }

    TEST_F(AnimatorSamplingTest, WithoutAControllerTheAnimatorDeclinesAndTheErrorIsLogged)
    {
        clip->SetLegacy(false);
        EXPECT_FALSE(animator->SampleClip(*clip, 1.0f));
        LogCapture log;
        // 0.5 s lies inside the 2 s clip, so wrapping does not change it, and x comes to 0.5 * 4 =
        // 2.
        SampleClipInPlace(*go, *clip, 0.5f, kWrapModeOnce);
        log.Expect(kLogTypeError, "Non-Legacy animations cannot be sampled outside the Editor without an Animator. If you want to sample this clip outside the Editor, add an Animator Component to this GameObject")
            .InstanceID(go->GetInstanceID());
        // The clip's legacy curves are still written.
        EXPECT_NEAR(2.0f, RootX(), 1e-5f);
    }
} // namespace
