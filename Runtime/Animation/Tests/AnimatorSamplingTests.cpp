// Sampling a clip in place on a game object that has an Animator: the Animator declines legacy
// clips and, without a controller, every clip; the clip's legacy curves pose the hierarchy then.

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorStateController.h"
#include "Runtime/Animation/ControllerForm.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    AnimationCurveVec3 SampleTestLine(float length, Vector3f end)
    {
        AnimationCurveVec3 curve(kMemAnimation);
        KeyframeTpl<Vector3f> a(0.0f, Vector3f(0, 0, 0)), b(length, end);
        a.inSlope = a.outSlope = b.inSlope = b.outSlope = end / length;
        curve.AddKey(a);
        curve.AddKey(b);
        return curve;
    }

    class AnimatorSamplingTest : public ObjectOperationsFixture
    {
    protected:
        void SetUp() override
        {
            ObjectOperationsFixture::SetUp();
            AnimationClip& played = MakeAsset<AnimationClip>("played");
            animplaytest::GiveClipDenseCurves(played, {animplaytest::LineCurve{0.0f, 1.0f}}, true);
            controller = &MakeAsset<AnimatorStateController>("Pulse");
            dynamic_array<PPtr<AnimationClip> > clips(kMemAnimation);
            clips.push_back(PPtr<AnimationClip>(&played));
            controller->SetAnimationClips(clips);
            controllerform::Form form;
            std::string error;
            ASSERT_TRUE(controllerform::ParseFormText("clips 1\nlayer L\nstate Grow\nclip 0\n", form, error)) << error;
            std::vector<std::uint8_t> bytes;
            controllerform::WriteForm(form, bytes);
            controller->SetForm(bytes);
            go = &MakeObject("model", nullptr, true);
            animator = static_cast<Animator*>(::AddComponent(*go, TypeOf<Animator>()));
            ASSERT_NE(nullptr, animator);
            // 2 s from x 0 to x 8 on the root.
            clip = &MakeAsset<AnimationClip>("pose");
            clip->AddPositionCurve(SampleTestLine(2.0f, Vector3f(8, 0, 0)), core::string(kMemAnimation));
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
        LogCapture log;
        SampleClipInPlace(*go, *clip, 5.0f, kWrapModeLoop);   // 5 s folds to 1 s: half way
        EXPECT_NEAR(4.0f, RootX(), 1e-5f);
        EXPECT_EQ(0u, log.Count());
        EXPECT_EQ(0u, animator->GetGuardFlags() & Animator::kGuardSamplingInPlace);
    }

    TEST_F(AnimatorSamplingTest, WithoutAControllerTheAnimatorDeclinesAndTheErrorIsLogged)
    {
        clip->SetLegacy(false);
        EXPECT_FALSE(animator->SampleClip(*clip, 1.0f));
        LogCapture log;
        SampleClipInPlace(*go, *clip, 0.5f, kWrapModeOnce);
        log.Expect(kLogTypeError, "Non-Legacy animations cannot be sampled outside the Editor without an Animator. If you want to sample this clip outside the Editor, add an Animator Component to this GameObject")
            .InstanceID(go->GetInstanceID());
        // The clip's legacy curves are still written.
        EXPECT_NEAR(2.0f, RootX(), 1e-5f);
    }
} // namespace
