/*
 * Samples one animation clip into the values, root motion and human pose of an animation node.
 * AllocateBindings creates the sampling buffers. The root motion pass then samples the clip into
 * m_ClipOutput and leaves its clip time and motion in m_Memory, from which the pose pass fills the
 * other values. m_RootMotionDone ties the two passes: EvaluatePose runs the root motion pass
 * itself when it hasn't run yet, and clears the flag when it ends. Event collection goes its own
 * way, from the playable's times and the weight of the last collection, so the previous time must
 * be saved before each time change.
 */
#include "Runtime/Animation/Director/AnimationClipPlayable.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Movara/AvatarConstant.h"
#include "Runtime/Animation/Movara/ClipRootMotion.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"
#include "Runtime/Logging/LogAssert.h"

#include <cmath>

using namespace movara::animation;
namespace math = movara::math;

const AnimationPlayableDescriptor AnimationClipPlayable::kDescriptor = {"AnimationClipPlayable"};

namespace
{
    math::float4 ClipPlayableScale4(const math::float4& v, float s)
    {
        return math::float4{v.x * s, v.y * s, v.z * s, v.w * s};
    }

    // Wraps the sampled values for the functions that read curves; a null output gives a default
    // CurveOutput.
    CurveOutput ClipPlayableCurves(const ClipOutput* output)
    {
        CurveOutput curves;
        if (output != nullptr)
        {
            curves.m_Values = output->m_Values;
            curves.m_Count = output->m_Count;
        }
        return curves;
    }

    // Start, stop and reference values of a clip for one pass, freed together.
    struct ClipPlayableDeltaValues
    {
        // Each of the four creations can fail on its own, so Valid() has to be asked before any of
        // them is used.
        ClipPlayableDeltaValues(const ValueArrayConstant* layout, movara::memory::RuntimeBaseAllocator& allocator)
            : m_Allocator(allocator)
        {
            start = CreateValueArray(layout, allocator);
            stop = CreateValueArray(layout, allocator);
            reference = CreateValueArray(layout, allocator);
            mask = CreateValueArrayMask(layout, allocator);
            // With every entry set, the mask means "read everything". ApplyClipDeltas uses it when
            // the input brings no read mask.
            if (mask != nullptr)
                SetValueMask(*mask, 1);
        }
        ~ClipPlayableDeltaValues()
        {
            DestroyValueArray(start, m_Allocator);
            DestroyValueArray(stop, m_Allocator);
            DestroyValueArray(reference, m_Allocator);
            DestroyValueArrayMask(mask, m_Allocator);
        }
        bool Valid() const { return start != nullptr && stop != nullptr && reference != nullptr && mask != nullptr; }

        // Held by reference, so the allocator must outlive this object; the destructor gives the
        // arrays back to it.
        movara::memory::RuntimeBaseAllocator& m_Allocator;
        ValueArray* start = nullptr;
        ValueArray* stop = nullptr;
        ValueArray* reference = nullptr;
        ValueArrayMask* mask = nullptr;
    };
}

// Starts with no clip. The driven times of -1 lie below the zero that CollectClipEvents tests for,
// so event times come from the playable's own clock until driven times are set.
AnimationClipPlayable::AnimationClipPlayable()
    : AnimationPlayable(kAnimationPlayableOutputKind)
    , m_PreviousLocalTime(0.0f)
    , m_LastEventWeight(0.0f)
    , m_ClipSpeed(1.0f)
    , m_Mirror(0)
    , m_CycleOffset(0.0f)
    , m_WriteDefaultValues(1)
    , m_PreviousDrivenTime(-1.0f)
    , m_CurrentDrivenTime(-1.0f)
    , m_TransitionData(nullptr)
    , m_Clip(nullptr)
    , m_IKOnFeet(1)
    , m_RelativeToStart(0)
    , m_ClipHasHumanCurves(0)
    , m_ClipHasRootMotionCurves(0)
    , m_ReservedByte(0)
{
    SetTag(kTag);
}

AnimationClipPlayable::~AnimationClipPlayable()
{
    // Has to happen here: once the base destructor runs, a virtual call no longer reaches this
    // class's override, and the clip buffers would stay allocated.
    ReleaseBindings();
}

void AnimationClipPlayable::SetTime(double t)
{
    // Saved before the base changes the time, as root motion and events cover the step from the
    // previous to the current time. A jump from 1.0 to 1.5 leaves 1.0 here.
    m_PreviousLocalTime = (float)GetTime();
    Playable::SetTime(t);
}

void AnimationClipPlayable::UpdateTime(double dt)
{
    // After an explicit set, the previous time is the one SetTime saved. Saving again would
    // replace it with the new time: for a jump from 1.0 to 3.0 it would become 3.0, and the step
    // would shrink to nothing.
    if (!HasFlag(kPlayableTimeSetExplicitly))
        m_PreviousLocalTime = (float)GetTime();
    Playable::UpdateTime(dt);
}

ScriptingClassPtr AnimationClipPlayable::GetPlayableType() const
{
    // Falls back to the base type while there is no script class for clip playables.
    ScriptingClassPtr klass = GetAnimationPlayableScriptClasses().clip;
    return klass != nullptr ? klass : Playable::GetPlayableType();
}

bool AnimationClipPlayable::SetInputConnection(Playable* source, int inputIndex, int sourcePort)
{
    return AnimationPlayable::SetInputConnection(source, inputIndex, sourcePort);
}

// Zero without a clip, so callers must check before they divide by it. MakeClipInput then uses
// time 0, CollectClipEvents a length of 1.
float AnimationClipPlayable::GetClipLength() const
{
    return m_Clip != nullptr ? m_Clip->length() : 0.0f;
}

// Setting the same clip again costs nothing. A different one needs a rebind, because the buffers,
// m_Constant and m_ClipEntry were set up for the clip before it. The clip is not owned: nothing
// here releases it.
void SetClip(AnimationClipPlayable& playable, AnimationClip* clip)
{
    if (playable.m_Clip == clip)
        return;
    playable.m_Clip = clip;
    MarkRebind(playable);
}

AnimationClipPlayable* CreateAnimationClipPlayable(PlayableGraph& graph, AnimationClip* clip)
{
    AnimationClipPlayable* playable = CreateAnimationPlayable<AnimationClipPlayable>(graph, &AnimationClipPlayable::kDescriptor);
    SetClip(*playable, clip);
    return playable;
}

// Does nothing when already bound. A clip that is null, has no constant or isn't in the binding
// info leaves m_Constant null, and the passes then treat the playable as empty. The base call runs
// in all these cases, after this class's own buffers.
void AnimationClipPlayable::AllocateBindings(const AnimatorBindingInfo& info)
{
    if (IsBound())
        return;
    if (m_Clip != nullptr)
    {
        const movara::animation::AnimationSetClip* entry = FindAnimatorClipEntry(info, m_Clip);
        const ClipMuscleConstant* constant = m_Clip->GetClipConstant();
        const Clip* clip = constant != nullptr ? constant->m_Clip.Get() : nullptr;
        if (entry != nullptr && clip != nullptr)
        {
            m_LastEventWeight = 0.0f;
            m_ClipHasRootMotionCurves |= (HasMotionCurves(*constant) || HasRootCurves(*constant)) ? 1 : 0;
            m_ClipHasHumanCurves |= HasHumanCurves(*constant) ? 1 : 0;
            const std::uint64_t total = GetClipTotalCurveCount(*clip);
            // Generic bindings sample just the optimized curves in use, others the clip's full
            // curve count. With 40 in the entry and 32 in the clip, the limit below gives 32.
            std::uint64_t count = info.m_GenericFlag != 0 ? entry->m_TotalUsedOptimizedCurveCount : GetClipCurveCount(*constant);
            // The entry's count comes from the binding maps: never sample past the clip.
            if (count > total)
                count = total;
            // The memory covers the sampled curves only, while the output has room for the whole
            // clip's total.
            m_Memory.m_ClipMemory = CreateClipMemoryForCount(*clip, (std::uint32_t)count, m_Allocator);
            m_Memory.m_ClipOutput = CreateClipOutputForCount((std::uint32_t)total, m_Allocator);
            // Both buffers or neither: m_Constant is set only on the success path, so later passes
            // need to test nothing but m_Constant to know that the entry, the memory and the
            // output exist.
            if (m_Memory.m_ClipMemory == nullptr || m_Memory.m_ClipOutput == nullptr)
            {
                ErrorString("No memory to bind the clip playable's clip");
                DestroyClipMemory(m_Memory.m_ClipMemory, m_Allocator);
                DestroyClipOutput(m_Memory.m_ClipOutput, m_Allocator);
                m_Memory.m_ClipMemory = nullptr;
                m_Memory.m_ClipOutput = nullptr;
            }
            else
            {
                m_Memory.m_Constant = constant;
                m_Memory.m_ClipEntry = entry;
                if (info.m_HasGenericRootMotion || info.m_IsHuman)
                {
                    // Keeps the motion between the root motion pass and the pose pass. A failed
                    // allocation isn't fatal, since the users of m_MotionOutput test it for null.
                    // ReleaseBindings frees it without a destructor call, so MotionOutput must not
                    // come to own anything.
                    void* motion = m_Allocator.Allocate(sizeof(MotionOutput), alignof(MotionOutput));
                    m_Memory.m_MotionOutput = motion != nullptr ? new (motion) MotionOutput() : nullptr;
                }
                if (info.m_HasGenericRootMotion)
                {
                    void* scratch = m_Allocator.Allocate(sizeof(MotionOutput), alignof(MotionOutput));
                    m_Memory.m_RootMotionScratch = scratch != nullptr ? new (scratch) MotionOutput() : nullptr;
                }
            }
        }
    }
    AnimationPlayable::AllocateBindings(info);
}

// Frees what AllocateBindings made. Clearing m_Constant as well turns the passes back to their
// empty-clip paths, so they can't touch the freed buffers. The constant and the entry are only
// pointed to and are not freed.
void AnimationClipPlayable::ReleaseBindings()
{
    if (!IsBound())
        return;
    DestroyClipMemory(m_Memory.m_ClipMemory, m_Allocator);
    DestroyClipOutput(m_Memory.m_ClipOutput, m_Allocator);
    if (m_Memory.m_MotionOutput != nullptr)
        m_Allocator.Deallocate(m_Memory.m_MotionOutput);
    if (m_Memory.m_RootMotionScratch != nullptr)
        m_Allocator.Deallocate(m_Memory.m_RootMotionScratch);
    m_Memory.m_ClipMemory = nullptr;
    m_Memory.m_ClipOutput = nullptr;
    m_Memory.m_MotionOutput = nullptr;
    m_Memory.m_RootMotionScratch = nullptr;
    m_Memory.m_Constant = nullptr;
    m_Memory.m_ClipEntry = nullptr;
    AnimationPlayable::ReleaseBindings();
}

// Turns the playable's seconds into fractions of the clip. For a clip of 2 seconds, time 3.0 and
// previous time 2.5 give 1.5 and 1.25, so values above 1 are normal. A zero, infinite or NaN
// length gives 0 for both instead of a bad division.
ClipMuscleInput AnimationClipPlayable::MakeClipInput(const AnimationNodeInput& input) const
{
    ClipMuscleInput clipInput;
    const float length = GetClipLength();
    const bool usable = length != 0.0f && std::isfinite(length);
    clipInput.m_Time = usable ? (float)GetTime() / length : 0.0f;
    clipInput.m_PreviousTime = usable ? m_PreviousLocalTime / length : 0.0f;
    clipInput.m_Speed = m_ClipSpeed;
    clipInput.m_Mirror = m_Mirror != 0;
    clipInput.m_CycleOffset = m_CycleOffset;
    clipInput.m_AccumulateCycles = input.m_Settings != nullptr && input.m_Settings->m_AccumulateCycles != 0;
    clipInput.m_RelativeToStart = m_RelativeToStart != 0;
    return clipInput;
}

namespace
{
    // Samples the clip at the current or the previous time and returns the clip time it used. The
    // clip's own cycle offset and the playable's add up: 0.25 and 0.5 shift by 0.75. The fraction
    // and cycle that ComputeClipTime reports are dropped here; CollectClipEvents asks for them
    // itself.
    float SampleClipPlayableClip(const ClipMuscleConstant& constant, const ClipMuscleInput& input, bool previous, ClipMemory& memory, ClipOutput& output)
    {
        float normalized = 0.0f, cycle = 0.0f;
        const float time = previous ? input.m_PreviousTime : input.m_Time;
        const ClipTime clipTime = ComputeClipTime(constant.m_LoopTime, normalized, cycle, time < 0.0f, time, constant.m_StartTime, constant.m_StopTime,
            constant.m_CycleOffset + input.m_CycleOffset, input.m_Speed);
        EvaluateClip(*constant.m_Clip.Get(), clipTime.m_Time, memory, output);
        return clipTime.m_Time;
    }

    // The defaults a clip fills missing values from.
    const ValueArray* ClipPlayableDefaults(const AnimatorBindingInfo& info, const AnimationNodeInput& input, bool writeDefaults)
    {
        // The input's defaults go before those of the binding. With write-defaults off, a
        // non-additive clip takes the current values instead, so what it doesn't animate stays as
        // it is. The result can be null, and callers then fill from the output's own values.
        const ValueArray* defaults = input.m_DefaultValues != nullptr ? input.m_DefaultValues : info.m_DefaultValues;
        if (input.m_Additive == 0 && !writeDefaults && input.m_CurrentValues != nullptr)
            defaults = input.m_CurrentValues;
        return defaults;
    }
}

// Samples the clip and writes only the root transform, the float values if wanted, and the motion;
// the remaining values are left to EvaluatePoseValues. m_ClipOutput and m_ClipTime stay behind for
// that pass, so it doesn't sample again.
void AnimationClipPlayable::EvaluateRootMotion(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* outputRef)
{
    if (outputRef == nullptr || outputRef->m_Output == nullptr || outputRef->m_Output->m_Values == nullptr || outputRef->m_Output->m_ValuesMask == nullptr)
        return;
    AnimationNodeOutput& output = *outputRef->m_Output;
    const bool writeDefaults = m_WriteDefaultValues != 0;
    const ValueTransformIndex root = GetRootTransformIndex(info);
    const bool motion = info.m_HasGenericRootMotion || info.m_IsHuman;
    output.m_MotionValid |= m_ClipHasRootMotionCurves;

    if (m_Memory.m_Constant == nullptr)
    {
        if (output.m_MotionOutput != nullptr)
            MotionOutputClear(*output.m_MotionOutput);
        // Also drops what the line above the branch or-ed in, as there is no clip to give motion.
        output.m_MotionValid = 0;
        if (info.m_HasRootTransformBindings || input.m_GenericValuesWanted)
        {
            // With write-defaults on, the mask stays empty for the root. With it off, the root is
            // marked and filled from the current values, and so are the floats of the read mask,
            // so an empty state holds the pose.
            ClearValueMask(*output.m_ValuesMask);
            SetTransformValueMask(root, *output.m_ValuesMask, !writeDefaults);
            if (!writeDefaults && input.m_CurrentValues != nullptr)
            {
                CopyTransformValues(root, *input.m_CurrentValues, *output.m_Values);
                if (input.m_GenericValuesWanted && input.m_ReadMask != nullptr)
                {
                    CopyFloatValueMask(*input.m_ReadMask, *output.m_ValuesMask);
                    CopyFloatValuesMasked(*input.m_CurrentValues, *output.m_Values, *input.m_ReadMask);
                }
            }
        }
        m_Memory.m_RootMotionDone = 1;
        return;
    }

    const ClipMuscleConstant& constant = *m_Memory.m_Constant;
    const ClipMuscleInput clipInput = MakeClipInput(input);
    ClipOutput* previous = nullptr;
    // Root motion is the change between two samples, so the previous time needs an output of its
    // own. It is sampled first because both samples share m_ClipMemory, which is then left at the
    // current time. If the buffer can't be had, the values are still written and only the motion
    // is skipped.
    if (motion)
    {
        previous = CreateClipOutputForCount(m_Memory.m_ClipOutput->m_Count, m_Allocator);
        if (previous != nullptr)
            SampleClipPlayableClip(constant, clipInput, true, *m_Memory.m_ClipMemory, *previous);
    }
    // ApplyClipDeltas needs this time in both passes to find how far the clip has run.
    m_Memory.m_ClipTime = SampleClipPlayableClip(constant, clipInput, false, *m_Memory.m_ClipMemory, *m_Memory.m_ClipOutput);

    const CurveOutput curves = ClipPlayableCurves(m_Memory.m_ClipOutput);
    const ClipValueBinding& binding = m_Memory.m_ClipEntry->m_Bindings;
    if (info.m_HasRootTransformBindings || input.m_GenericValuesWanted)
    {
        const ValueArray* defaults = ClipPlayableDefaults(info, input, writeDefaults);
        const ValueArray& fill = defaults != nullptr ? *defaults : *output.m_Values;
        // Cleared first, so that the mask shows only what this pass writes; the delta functions
        // below go by it.
        ClearValueMask(*output.m_ValuesMask);
        TransformFromClip(root.position, root.rotation, root.scale, fill, curves, binding, *output.m_Values, *output.m_ValuesMask, !writeDefaults);
        if (input.m_GenericValuesWanted)
            FloatValuesFromClip(fill, curves, binding, *output.m_Values, *output.m_ValuesMask, !writeDefaults, input.m_ReadMask);
    }

    if (motion && output.m_MotionOutput != nullptr && previous != nullptr)
    {
        EvaluateClipRootMotion(constant, clipInput, previous->m_Values, m_Memory.m_ClipOutput->m_Values, m_Memory.m_ClipOutput->m_Count,
            *output.m_MotionOutput, info.m_IsHuman, nullptr);
        MotionOutput& out = *output.m_MotionOutput;
        // Turns speeds into the movement of this step unless the settings ask for velocities: 3
        // units a second over 0.02 seconds become 0.06.
        if (input.m_Settings == nullptr || input.m_Settings->m_KeepVelocities == 0)
        {
            out.m_Velocity = ClipPlayableScale4(out.m_Velocity, out.m_DeltaTime);
            out.m_AngularVelocity = ClipPlayableScale4(out.m_AngularVelocity, out.m_DeltaTime);
        }
        // The weight is taken from the sampled floats, and only if the mask says this pass wrote
        // it. It must be read before ApplyClipDeltas changes those floats. Otherwise a non-human
        // without a root motion bone gets the full weight of 1, and in the remaining cases the
        // value from EvaluateClipRootMotion stands.
        const std::int32_t gravity = info.m_GravityWeightIndex;
        if (gravity >= 0 && input.m_GenericValuesWanted && (std::uint32_t)gravity < output.m_Values->m_FloatCount
            && (std::uint32_t)gravity < output.m_ValuesMask->m_FloatCount && output.m_ValuesMask->m_FloatValues[gravity] != 0)
            out.m_GravityWeight = output.m_Values->m_FloatValues[gravity];
        else if (!info.m_IsHuman && (info.m_AvatarConstant == nullptr || info.m_AvatarConstant->m_RootMotionBoneIndex < 0))
            out.m_GravityWeight = 1.0f;
        if (input.m_Additive != 0)
            MotionOutputClearKeepMotion(out);
    }
    if (previous != nullptr)
        DestroyClipOutput(previous, m_Allocator);

    if (info.m_HasRootTransformBindings || input.m_GenericValuesWanted)
        ApplyClipDeltas(info, input, output, true);

    // EvaluatePoseValues and EvaluatePoseHuman copy this back into the output they are given,
    // which need not still hold the motion of this pass.
    if (motion && m_Memory.m_MotionOutput != nullptr && output.m_MotionOutput != nullptr)
        MotionOutputCopy(*m_Memory.m_MotionOutput, *output.m_MotionOutput, info.m_HasGenericRootMotion, info.m_IsHuman, FullHumanPoseMask());

    // A target index of -1 means that no target is to be matched.
    if (motion && output.m_MotionOutput != nullptr && input.m_Settings != nullptr && input.m_Settings->m_TargetIndex != -1)
        MatchTarget(info, input, clipInput, *output.m_MotionOutput);
    m_Memory.m_RootMotionDone = 1;
}

// Finds where the target will be at the target time, relative to the clip's motion now. It samples
// into its own output and memory, because m_ClipOutput must keep the current sample for the pose
// pass. Without memory it returns and leaves m_TargetX unchanged. Needs a bound clip that has just
// been sampled.
void AnimationClipPlayable::MatchTarget(const AnimatorBindingInfo& info, const AnimationNodeInput& input, const ClipMuscleInput& clipInput, MotionOutput& motion)
{
    const ClipMuscleConstant& constant = *m_Memory.m_Constant;
    const std::uint32_t count = m_Memory.m_ClipOutput->m_Count;
    ClipOutput* target = CreateClipOutputForCount(count, m_Allocator);
    ClipMemory* memory = CreateClipMemoryForCount(*constant.m_Clip.Get(), count, m_Allocator);
    if (target == nullptr || memory == nullptr)
    {
        DestroyClipOutput(target, m_Allocator);
        DestroyClipMemory(memory, m_Allocator);
        return;
    }
    // Only the time differs from the current input, so speed, mirror and cycle offset act on the
    // target as on the clip itself.
    ClipMuscleInput targetInput = clipInput;
    targetInput.m_Time = input.m_Settings->m_TargetTime;
    SampleClipPlayableClip(constant, targetInput, false, *memory, *target);
    const std::int32_t index = input.m_Settings->m_TargetIndex;
    math::xform targetX;
    if (info.m_IsHuman && index >= 1 && index <= 5)
    {
        // The whole figure (1) or one of the four goals (2 to 5) at the target time.
        HumanPose pose;
        EvaluateClipHumanPose(constant, targetInput, target->m_Values, count, motion, pose);
        // Goals start at index 2, so index 4 reads m_GoalArray[2]. The range test above keeps the
        // subscript within 0 to 3.
        targetX = index == 1 ? pose.m_RootX : pose.m_GoalArray[index - 2].m_X;
    }
    else
        targetX = GetClipMuscleX(constant, target->m_Values, count, kClipMuscleMotionSlot);
    const math::xform currentX = GetClipMuscleX(constant, m_Memory.m_ClipOutput->m_Values, count, kClipMuscleMotionSlot);
    motion.m_TargetX = math::XformInvMul(currentX, targetX);
    DestroyClipOutput(target, m_Allocator);
    DestroyClipMemory(memory, m_Allocator);
}

// Corrects sampled values in place. An additive clip has its reference values subtracted;
// otherwise a loop-blended clip gets a share of its start-to-stop difference. Additive wins when
// both are set, and with neither the values stay as sampled. It needs m_Constant and the
// m_ClipTime of the last sample. The root motion pass corrects only the root and the wanted
// floats, the pose pass the whole array.
void AnimationClipPlayable::ApplyClipDeltas(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutput& output, bool rootMotionPass)
{
    const ClipMuscleConstant& constant = *m_Memory.m_Constant;
    const bool additive = input.m_Additive != 0;
    const bool loopPose = constant.m_LoopBlend;
    if (!additive && !loopPose)
        return;
    // Made anew for each call and freed on every way out. If an allocation fails, the values stay
    // uncorrected.
    ClipPlayableDeltaValues deltas(info.m_ValueLayout, m_Allocator);
    if (!deltas.Valid())
        return;
    const ClipValueBinding& binding = m_Memory.m_ClipEntry->m_Bindings;
    const ValueArrayMask& readMask = input.m_ReadMask != nullptr ? *input.m_ReadMask : *deltas.mask;
    ValuesFromClipDelta(constant, binding, readMask, *deltas.start, *deltas.stop, *deltas.reference);
    const float range = constant.m_StopTime - constant.m_StartTime;
    // The share of the clip already played: start 1, stop 3 and time 2.5 give 0.75. A clip of zero
    // range gives 0 instead of dividing by zero.
    const float fraction = range != 0.0f ? (m_Memory.m_ClipTime - constant.m_StartTime) / range : 0.0f;
    const ValueTransformIndex root = GetRootTransformIndex(info);
    if (rootMotionPass)
    {
        if (additive)
        {
            // Parts the root has no valid index for keep the identity, so every part handed on has
            // a defined value. Each index is tested for being negative before the cast, which
            // would turn it into a huge number.
            math::xform reference = math::IdentityXform();
            if (root.position >= 0 && (std::uint32_t)root.position < deltas.reference->m_PositionCount)
                reference.t = deltas.reference->m_PositionValues[root.position];
            if (root.rotation >= 0 && (std::uint32_t)root.rotation < deltas.reference->m_QuaternionCount)
                reference.q = deltas.reference->m_QuaternionValues[root.rotation];
            if (root.scale >= 0 && (std::uint32_t)root.scale < deltas.reference->m_ScaleCount)
                reference.s = deltas.reference->m_ScaleValues[root.scale];
            TransformValueSubtractReference(root, reference, *output.m_ValuesMask, *output.m_Values);
            if (input.m_GenericValuesWanted)
                FloatValueArraySubtractReference(*deltas.reference, *output.m_ValuesMask, *output.m_Values);
        }
        else
        {
            TransformValueAddDelta(root, *deltas.start, *deltas.stop, *output.m_ValuesMask, *output.m_Values, fraction);
            if (input.m_GenericValuesWanted)
                FloatValueArrayAddDelta(*deltas.start, *deltas.stop, *output.m_ValuesMask, *output.m_Values, fraction);
        }
        return;
    }
    if (additive)
        ValueArraySubtractReference(*deltas.reference, *output.m_ValuesMask, *output.m_Values);
    else
        ValueArrayAddDelta(*deltas.start, *deltas.stop, *output.m_ValuesMask, *output.m_Values, fraction);
}

void AnimationClipPlayable::EvaluatePose(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* outputRef)
{
    if (outputRef == nullptr || outputRef->m_Output == nullptr || outputRef->m_Output->m_Values == nullptr || outputRef->m_Output->m_ValuesMask == nullptr)
        return;
    // A caller may run the root motion pass first or leave it out. Without this, the pose would be
    // built from the sample of an earlier evaluation.
    if (m_Memory.m_RootMotionDone == 0)
        EvaluateRootMotion(info, input, outputRef);
    EvaluatePoseValues(info, input, outputRef);
    if (info.m_IsHuman)
        EvaluatePoseHuman(info, input, outputRef);
    // Cleared so that the next evaluation samples the clip again at its new time.
    m_Memory.m_RootMotionDone = 0;
}

// Fills the value array from the sample that EvaluateRootMotion left in m_ClipOutput, then
// corrects it with ApplyClipDeltas. EvaluatePose has already checked the output, its values and
// its mask.
void AnimationClipPlayable::EvaluatePoseValues(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* outputRef)
{
    AnimationNodeOutput& output = *outputRef->m_Output;
    const bool writeDefaults = m_WriteDefaultValues != 0;
    const ValueTransformIndex root = GetRootTransformIndex(info);
    if (m_Memory.m_Constant == nullptr)
    {
        // Without a clip, an empty mask says that nothing was written. With write-defaults off,
        // everything but the root is taken from the current values, with the floats limited to the
        // read mask; EvaluateRootMotion deals with the root.
        if (writeDefaults)
        {
            ClearValueMask(*output.m_ValuesMask);
            return;
        }
        SetValueMask(*output.m_ValuesMask, 1);
        SetTransformValueMask(root, *output.m_ValuesMask, false);
        if (input.m_ReadMask != nullptr)
            CopyFloatValueMask(*input.m_ReadMask, *output.m_ValuesMask);
        if (input.m_CurrentValues != nullptr)
            CopyValueArrayMasked(*input.m_CurrentValues, *output.m_Values, *output.m_ValuesMask);
        return;
    }
    // Brings back only the generic part of the kept motion; EvaluatePoseHuman does the same for
    // the human part.
    if (info.m_HasGenericRootMotion && output.m_MotionOutput != nullptr && m_Memory.m_MotionOutput != nullptr)
        MotionOutputCopy(*output.m_MotionOutput, *m_Memory.m_MotionOutput, true, false, FullHumanPoseMask());
    const ValueArray* defaults = ClipPlayableDefaults(info, input, writeDefaults);
    const ValueArray& fill = defaults != nullptr ? *defaults : *output.m_Values;
    ClearValueMask(*output.m_ValuesMask);
    ValuesFromClip(fill, ClipPlayableCurves(m_Memory.m_ClipOutput), m_Memory.m_ClipEntry->m_Bindings, sizeof(std::int32_t), *output.m_Values,
        *output.m_ValuesMask, !writeDefaults, input.m_ReadMask);
    ApplyClipDeltas(info, input, output, false);
}

// Builds the human pose from the same sample as the values. The two flags are or-ed into the
// output, so a set flag from another contributor survives. Without a clip, motion and poses are
// reset instead of left with old content.
void AnimationClipPlayable::EvaluatePoseHuman(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* outputRef)
{
    AnimationNodeOutput& output = *outputRef->m_Output;
    outputRef->m_IKOnFeet |= m_IKOnFeet;
    output.m_HumanPoseValid |= m_ClipHasHumanCurves;
    if (m_Memory.m_Constant == nullptr)
    {
        ResetAnimationNodeMotion(output);
        ResetAnimationNodeHumanPoses(output);
        return;
    }
    if (output.m_HumanPose == nullptr || output.m_MotionOutput == nullptr || m_Memory.m_MotionOutput == nullptr)
        return;
    // Must come before EvaluateClipHumanPose, which is given this motion to work with.
    MotionOutputCopy(*output.m_MotionOutput, *m_Memory.m_MotionOutput, false, true, FullHumanPoseMask());
    const ClipMuscleConstant& constant = *m_Memory.m_Constant;
    const ClipMuscleInput clipInput = MakeClipInput(input);
    EvaluateClipHumanPose(constant, clipInput, m_Memory.m_ClipOutput->m_Values, m_Memory.m_ClipOutput->m_Count, *output.m_MotionOutput, *output.m_HumanPose);
    if (input.m_Additive != 0)
    {
        HumanPose reference;
        // An additive pose is the difference from a reference: the stored reference pose if the
        // clip has one, else one derived from the clip's delta data.
        if (constant.m_ValueArrayReferencePoseCount != 0 && constant.m_ValueArrayReferencePose.Get() != nullptr)
            GetClipHumanPose(constant, constant.m_ValueArrayReferencePose.Get(), constant.m_ValueArrayReferencePoseCount, reference);
        else
            GetClipHumanPoseFromDelta(constant, reference);
        HumanPose delta;
        // Computed into a separate pose because the output is itself an operand.
        HumanPoseSub(delta, *output.m_HumanPose, reference);
        *output.m_HumanPose = delta;
        // The subtraction leaves no usable goal transforms for an additive pose, so the goals are
        // set to identity.
        for (HumanGoal& goal : output.m_HumanPose->m_GoalArray)
            goal.m_X = math::IdentityXform();
    }
    if (output.m_HumanPoseSecond != nullptr)
        *output.m_HumanPoseSecond = *output.m_HumanPose;
}

void AnimationClipPlayable::CollectClips(dynamic_array<AnimationClip*>& clips)
{
    if (m_Clip != nullptr)
        clips.push_back(m_Clip);
    AnimationPlayable::CollectClips(clips);
}

// Adds itself even without a clip, unlike CollectClips, so the two lists can differ in length.
void AnimationClipPlayable::CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables)
{
    playables.push_back(this);
    AnimationPlayable::CollectClipPlayables(playables);
}

// Adds the stretch of clip time passed since the last step, in which events are to fire. A clip
// that has just lost its weight still adds one last range: weights 0, 0.5, 0.5, 0, 0 give ranges
// for the second, third and fourth call. Each call stores the weight for the next comparison, so
// calling twice in one step loses the change.
void AnimationClipPlayable::CollectClipEvents(dynamic_array<AnimationClipEventRange>& events, float weight)
{
    const ClipMuscleConstant* constant = m_Memory.m_Constant;
    // Equal start and stop times leave no stretch in which an event could lie.
    if (m_Clip != nullptr && constant != nullptr && constant->m_StartTime != constant->m_StopTime)
    {
        const bool becameActive = weight > 0.0f && m_LastEventWeight == 0.0f;
        const bool becameInactive = weight == 0.0f && m_LastEventWeight > 0.0f;
        m_LastEventWeight = weight;
        if (weight > 0.0f || becameActive || becameInactive)
        {
            AnimationClipEventRange range;
            range.m_Clip = m_Clip;
            range.m_StateInfo = m_StateInfo;
            range.m_ClipInstanceID = m_Clip->GetInstanceID();
            range.m_Weight = weight;
            range.m_Speed = m_ClipSpeed * (m_TransitionData != nullptr ? m_StateInfo.m_BlendTreeValue : 1.0f);
            range.m_EventsEnabled = 1;

            // With a length of 1, the playable's seconds are used directly as the fraction.
            float length = GetClipLength();
            if (length == 0.0f || !std::isfinite(length))
                length = 1.0f;
            // Driven times are already fractions of the clip and aren't divided by its length; a
            // negative current one means that the clock is used.
            const bool driven = m_CurrentDrivenTime >= 0.0f;
            const float current = driven ? m_CurrentDrivenTime : (float)GetTime() / length;
            const float previous = driven ? m_PreviousDrivenTime : m_PreviousLocalTime / length;
            const float offset = constant->m_CycleOffset + m_CycleOffset;
            float u = 0.0f, currentCycle = 0.0f, previousCycle = 0.0f;
            const ClipTime currentTime = ComputeClipTime(constant->m_LoopTime, u, currentCycle, current < 0.0f, current, constant->m_StartTime,
                constant->m_StopTime, offset, m_ClipSpeed);
            const ClipTime previousTime = ComputeClipTime(constant->m_LoopTime, u, previousCycle, previous < 0.0f, previous, constant->m_StartTime,
                constant->m_StopTime, offset, m_ClipSpeed);
            float currentClip = currentTime.m_Time;
            float previousClip = previousTime.m_Time;
            // Undoes the wrap of a loop so that the range runs on in one direction. In a clip from
            // 0 to 1, going from 0.9 to 0.2 in the next cycle gives 0.9 to 1.2. Played backwards,
            // 0.1 to 0.8 becomes 0.1 to -0.2.
            const float loops = currentCycle - previousCycle;
            if (loops != 0.0f && std::isfinite(loops))
            {
                if (m_ClipSpeed > 0.0f && loops > 0.0f)
                    currentClip += currentTime.m_Duration * loops;
                else if (m_ClipSpeed < 0.0f && loops > 0.0f)
                    currentClip -= currentTime.m_Duration * loops;
            }
            const float direction = m_ClipSpeed < 0.0f ? -1.0f : 1.0f;
            // Widens the first range a little against the playing direction, so that an event
            // right at the starting time lies inside it and not on its edge.
            if (becameActive)
                previousClip -= 1e-6f * direction;
            // A looping clip left through a transition must not report time beyond the exit point.
            // With the exit at 0.75 and forward play, a range of 0.7 to 0.8 is cut to 0.7 to 0.75.
            if (becameInactive && constant->m_LoopTime && m_TransitionData != nullptr)
            {
                float exitU = 0.0f, exitCycle = 0.0f;
                const float exit = m_TransitionData->m_ExitTime;
                const ClipTime exitTime = ComputeClipTime(true, exitU, exitCycle, exit < 0.0f, exit, constant->m_StartTime, constant->m_StopTime, offset,
                    m_ClipSpeed);
                float limit = exitTime.m_Time;
                // Snaps to the exact stop time, so that rounding in ComputeClipTime can't put the
                // limit just short of an event at the clip's end.
                if (std::fabs(limit - constant->m_StopTime) <= 1e-6f)
                    limit = constant->m_StopTime;
                if (direction > 0.0f ? currentClip > limit : currentClip < limit)
                    currentClip = limit;
                // The exit falls on the very start of a cycle. The range is still added, but
                // marked so that it fires no events.
                if (exitU == 0.0f)
                    range.m_EventsEnabled = 0;
                // Cutting the current time can put it behind the previous one: 0.78 to 0.8 with a
                // limit of 0.75 becomes the empty range 0.75 to 0.75 and doesn't run backwards.
                if (direction > 0.0f ? previousClip > currentClip : previousClip < currentClip)
                    previousClip = currentClip;
            }
            range.m_PreviousTime = previousClip;
            range.m_CurrentTime = currentClip;
            events.push_back(range);
        }
    }
    // Runs whether or not this clip added a range.
    AnimationPlayable::CollectClipEvents(events, weight);
}
