#pragma once

// The scene fixture of the Animator tests: controllers of our stored form around given clips,
// a clip of straight-line dense curves, and Animators added to game objects of the scene.

#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorStateController.h"
#include "Runtime/Animation/ControllerForm.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableTestSupport.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/GameCode/Tests/ObjectOperationTestClasses.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

class AnimatorSceneFixture : public ObjectOperationsFixture
{
protected:
    // A destroyed Animator queues its graph's destruction for the director's next command pass;
    // the test stands in for that pass once the scene is gone.
    void TearDown() override
    {
        ObjectOperationsFixture::TearDown();
        LogCapture quiet; // graphs without outputs warn as they stop
        ApplyQueuedGraphCommands(1000);
    }

    // A controller playing clip in state "Grow" of its one layer (or the given form text).
    AnimatorStateController& MakeOneClipController(AnimationClip& clip, const char* name = "Pulse",
        const char* form = "clips 1\nlayer L\nstate Grow\nclip 0\n")
    {
        AnimatorStateController& controller = MakeAsset<AnimatorStateController>(name);
        dynamic_array<PPtr<AnimationClip> > clips(kMemAnimation);
        clips.push_back(PPtr<AnimationClip>(&clip));
        controller.SetAnimationClips(clips);
        controllerform::Form parsed;
        std::string error;
        EXPECT_TRUE(controllerform::ParseFormText(form, parsed, error)) << error;
        std::vector<std::uint8_t> bytes;
        controllerform::WriteForm(parsed, bytes);
        controller.SetForm(bytes);
        return controller;
    }

    // A looping clip of one dense curve from 0 to 1 over a second (no curve bindings).
    AnimationClip& MakeLineClip(const char* name)
    {
        AnimationClip& clip = MakeAsset<AnimationClip>(name);
        animplaytest::GiveClipDenseCurves(clip, {animplaytest::LineCurve{0.0f, 1.0f}}, true);
        return clip;
    }

    Animator* AddAnimator(GameObject& go)
    {
        Animator* animator = static_cast<Animator*>(::AddComponent(go, TypeOf<Animator>()));
        EXPECT_NE(nullptr, animator);
        return animator;
    }
};
