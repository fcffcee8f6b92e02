/*
 * Keeps one copy of an animation result and writes it out again on each evaluation.
 * AllocateBindings creates the buffer, OnBound fills it once a capture has been requested, and the
 * two evaluation passes only read it. The request has to be set before OnBound runs. The passes
 * split the work: EvaluateRootMotion writes the motion, the root transform and, if wanted, the
 * generic floats, while EvaluatePose writes the other values and the human poses.
 */
#include "Runtime/Animation/Director/AnimationPosePlayable.h"

#include "Runtime/Animation/Movara/ValueArrayOperations.h"

using namespace movara::animation;

const AnimationPlayableDescriptor AnimationPosePlayable::kDescriptor = {"AnimationPosePlayable"};

AnimationPosePlayable::AnimationPosePlayable()
    : AnimationPlayable(kAnimationPlayableOutputKind)
    , m_Held(nullptr)
    , m_CaptureRequested(0)
    , m_IKFlag(0)
{
}

AnimationPosePlayable::~AnimationPosePlayable()
{
    ReleaseBindings();
}

AnimationPosePlayable* CreateAnimationPosePlayable(PlayableGraph& graph)
{
    return CreateAnimationPlayable<AnimationPosePlayable>(graph, &AnimationPosePlayable::kDescriptor);
}

void AnimationPosePlayable::AllocateBindings(const AnimatorBindingInfo& info)
{
    if (IsBound())
        return;
    m_Held = CreateAnimationNodeOutputForInfo(info, m_Allocator);
    // Nothing has been captured yet, so the mask is emptied. An evaluation before the first
    // capture then announces no values as written.
    if (m_Held != nullptr)
        ClearValueMask(*m_Held->m_ValuesMask);
    AnimationPlayable::AllocateBindings(info);
}

void AnimationPosePlayable::ReleaseBindings()
{
    DestroyAnimationNodeOutput(m_Held, m_Allocator);
    m_Held = nullptr;
    AnimationPlayable::ReleaseBindings();
}

void AnimationPosePlayable::OnBound(const AnimatorBindingInfo& info, const AnimationNodeOutput& output)
{
    // If a buffer is missing the request stays set, so a later OnBound can still serve it.
    if (m_CaptureRequested != 0 && m_Held != nullptr && output.m_Values != nullptr && output.m_ValuesMask != nullptr)
    {
        CopyValueArray(*output.m_Values, *m_Held->m_Values);
        CopyValueMask(*output.m_ValuesMask, *m_Held->m_ValuesMask);
        if (m_Held->m_MotionOutput != nullptr && output.m_MotionOutput != nullptr)
            MotionOutputCopy(*m_Held->m_MotionOutput, *output.m_MotionOutput, info.m_HasGenericRootMotion, info.m_IsHuman, FullHumanPoseMask());
        if (info.m_IsHuman)
            CopyAnimationNodeHumanPoses(*m_Held, output, FullHumanPoseMask());
        // The values above were copied unmasked, so the root's values are present even where the
        // source mask left them out. Marking them lets EvaluateRootMotion pass them on.
        if (info.m_HasRootTransformBindings)
            SetTransformValueMask(GetRootTransformIndex(info), *m_Held->m_ValuesMask, true);
        m_CaptureRequested = 0;
    }
    AnimationPlayable::OnBound(info, output);
}

void AnimationPosePlayable::EvaluateRootMotion(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* outputRef)
{
    if (m_Held == nullptr || outputRef == nullptr || outputRef->m_Output == nullptr || outputRef->m_Output->m_ValuesMask == nullptr)
        return;
    AnimationNodeOutput& output = *outputRef->m_Output;
    if (output.m_MotionOutput != nullptr && m_Held->m_MotionOutput != nullptr)
        MotionOutputCopy(*output.m_MotionOutput, *m_Held->m_MotionOutput, info.m_HasGenericRootMotion, info.m_IsHuman, GetAnimationNodeHumanMask(input));
    const ValueTransformIndex root = GetRootTransformIndex(info);
    if (info.m_HasRootTransformBindings)
    {
        CopyTransformValueMask(root, *m_Held->m_ValuesMask, *output.m_ValuesMask);
        CopyTransformValues(root, *m_Held->m_Values, *output.m_Values);
    }
    // Without this request only the motion and the root transform leave this pass.
    if (input.m_GenericValuesWanted)
    {
        CopyFloatValueMask(*m_Held->m_ValuesMask, *output.m_ValuesMask);
        CopyFloatValuesMasked(*m_Held->m_Values, *output.m_Values, *m_Held->m_ValuesMask);
    }
    output.m_MotionValid = info.m_HasGenericRootMotion ? 1 : 0;
}

void AnimationPosePlayable::EvaluatePose(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* outputRef)
{
    if (m_Held == nullptr || outputRef == nullptr || outputRef->m_Output == nullptr || outputRef->m_Output->m_ValuesMask == nullptr)
        return;
    AnimationNodeOutput& output = *outputRef->m_Output;
    CopyValueMask(*m_Held->m_ValuesMask, *output.m_ValuesMask);
    // The root belongs to EvaluateRootMotion. Its bits must be cleared before the masked copy
    // below, which reads this same mask and would otherwise write the root again.
    if (info.m_HasRootTransformBindings)
        SetTransformValueMask(GetRootTransformIndex(info), *output.m_ValuesMask, false);
    CopyValueArrayMasked(*m_Held->m_Values, *output.m_Values, *output.m_ValuesMask);
    if (info.m_IsHuman)
    {
        const HumanPoseMask& mask = GetAnimationNodeHumanMask(input);
        if (output.m_HumanPose != nullptr && m_Held->m_HumanPose != nullptr)
            HumanPoseCopyMasked(*output.m_HumanPose, *m_Held->m_HumanPose, mask);
        if (output.m_HumanPoseSecond != nullptr && m_Held->m_HumanPoseSecond != nullptr)
            HumanPoseCopyMasked(*output.m_HumanPoseSecond, *m_Held->m_HumanPoseSecond, mask);
        // The flag is raised even when a pose buffer was absent and nothing was copied.
        output.m_HumanPoseValid = 1;
        outputRef->m_IKOnFeet = m_IKFlag;
    }
}
