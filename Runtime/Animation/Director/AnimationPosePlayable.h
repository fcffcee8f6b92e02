#pragma once

// Holds a snapshot of an animation result and plays it back as a constant pose: it stands in
// for motion that is no longer evaluated (a state that keeps its written values, an
// interrupted transition).

#include "Runtime/Animation/Director/AnimationPlayable.h"

class AnimationPosePlayable : public AnimationPlayable
{
public:
    static const AnimationPlayableDescriptor kDescriptor;

    AnimationPosePlayable();
    ~AnimationPosePlayable() override;

    void AllocateBindings(const AnimatorBindingInfo& info) override;
    void ReleaseBindings() override;
    void OnBound(const AnimatorBindingInfo& info, const movara::animation::AnimationNodeOutput& output) override;
    void EvaluateRootMotion(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* output) override;
    void EvaluatePose(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* output) override;

    const movara::animation::AnimationNodeOutput* GetHeldOutput() const { return m_Held; }
    bool GetCaptureRequested() const { return m_CaptureRequested != 0; }
    void SetCaptureRequested(bool requested) { m_CaptureRequested = requested ? 1 : 0; }
    bool GetIKFlag() const { return m_IKFlag != 0; }
    void SetIKFlag(bool on) { m_IKFlag = on ? 1 : 0; }

private:
    movara::animation::AnimationNodeOutput* m_Held;
    std::uint8_t m_CaptureRequested;
    std::uint8_t m_IKFlag;
};

AnimationPosePlayable* CreateAnimationPosePlayable(PlayableGraph& graph);
