/*
 * Blends weighted child playables into one output, and keeps a state machine's blend trees wired
 * to a three-input mixer. Mix serves both evaluation passes: it lists the active inputs, evaluates
 * them in turn into one temporary output, accumulates them by weight and completes the result with
 * defaults. A blend tree playable holds clip children followed by a pose playable as its last
 * input; BindState hands out the clips, then ApplyBlendTree and SetChildTimes set the children's
 * weights and times. The state-machine mixer changes roles by reconnecting its inputs, and
 * m_Wiring records the arrangement. The side and adapter classes at the end forward the state
 * machine update's calls to these playables.
 */
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Animation/Movara/HumanPoseBlending.h"
#include "Runtime/Animation/Movara/StateMachine.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

using namespace movara::animation;

const AnimationPlayableDescriptor AnimationMixerPlayable::kDescriptor = {"AnimationMixerPlayable"};
const AnimationPlayableDescriptor AnimationBlendTreePlayable::kDescriptor = {"AnimationBlendTreePlayable"};
const AnimationPlayableDescriptor AnimationStateMachineMixerPlayable::kDescriptor = {"AnimationStateMachineMixerPlayable"};

namespace
{
    // An input that takes part in the current pass, with its weight read once. The playable
    // pointer is borrowed.
    struct MixerActiveInput
    {
        AnimationPlayable* playable;
        float weight;
    };

    // Up to this many inputs a pass lists its active ones on the stack: no allocation per pass.
    constexpr int kMixerInlineInputs = 8;
    // A view over either the stack array or the spilled array in Mix. It owns nothing, so it must
    // not outlive that call.
    struct MixerActiveList
    {
        MixerActiveInput* entries;
        size_t count;
        const MixerActiveInput* begin() const { return entries; }
        const MixerActiveInput* end() const { return entries + count; }
        size_t size() const { return count; }
        bool empty() const { return count == 0; }
        const MixerActiveInput& operator[](size_t i) const { return entries[i]; }
    };

    // The temporaries of one mix, freed when it ends.
    struct MixerScratch
    {
        MixerScratch(const AnimatorBindingInfo* info, movara::memory::RuntimeBaseAllocator& allocator)
            : m_Allocator(allocator)
        {
            // Mix passes null when it uses the bound scratch: nothing is allocated and both
            // pointers stay null.
            if (info == nullptr)
                return;
            weights = CreateValueArrayWeights(info->m_ValueLayout, allocator);
            output = CreateAnimationNodeOutputForInfo(*info, allocator);
        }
        // Runs on null pointers too, when the bound scratch served the pass or an allocation
        // failed, so both destroy functions have to accept null.
        ~MixerScratch()
        {
            DestroyValueArrayWeights(weights, m_Allocator);
            DestroyAnimationNodeOutput(output, m_Allocator);
        }
        movara::memory::RuntimeBaseAllocator& m_Allocator;
        ValueArrayWeights* weights = nullptr;
        AnimationNodeOutput* output = nullptr;
    };
}

AnimationMixerPlayable::AnimationMixerPlayable()
    : AnimationPlayable(kAnimationPlayableOutputKind)
{
}

AnimationMixerPlayable::~AnimationMixerPlayable()
{
    // The bound scratch is owned by this object. ReleaseBindings nulls the pointers it frees, so
    // an earlier release does not lead to a double free here.
    ReleaseBindings();
}

ScriptingClassPtr AnimationMixerPlayable::GetPlayableType() const
{
    // Falls back to the base type when no script class is registered for the mixer.
    ScriptingClassPtr klass = GetAnimationPlayableScriptClasses().mixer;
    return klass != nullptr ? klass : Playable::GetPlayableType();
}

void AnimationMixerPlayable::EvaluateRootMotion(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* output)
{
    Mix(info, input, output, false);
}

void AnimationMixerPlayable::EvaluatePose(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* output)
{
    Mix(info, input, output, true);
}

// Root motion pass and pose pass share the choice of inputs and the scratch handling, but touch
// different parts of the output: the first writes motion, the root transform and, if wanted, the
// float values; the second writes the whole value array and the human poses.
void AnimationMixerPlayable::Mix(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* outputRef, bool posePass)
{
    if (outputRef == nullptr || outputRef->m_Output == nullptr || outputRef->m_Output->m_Values == nullptr || outputRef->m_Output->m_ValuesMask == nullptr)
        return;
    AnimationNodeOutput& output = *outputRef->m_Output;
    const ValueTransformIndex root = GetRootTransformIndex(info);
    const bool motion = info.m_HasGenericRootMotion || info.m_IsHuman;
    const HumanPoseMask& humanMask = GetAnimationNodeHumanMask(input);

    MixerActiveInput inlineActive[kMixerInlineInputs];
    dynamic_array<MixerActiveInput> spilled(kMemTempAlloc);
    MixerActiveInput* activeEntries = inlineActive;
    if (GetInputCount() > kMixerInlineInputs)
    {
        // Sized for every input, since all of them may be active, so the fill loop needs no bounds
        // check. Eight inputs still fit on the stack; nine spill.
        spilled.resize_uninitialized(size_t(GetInputCount()));
        activeEntries = spilled.data();
    }
    size_t activeCount = 0;
    for (int i = 0; i < GetInputCount(); ++i)
    {
        const float weight = GetInput(i).weight;
        // Written as a negated comparison so that a NaN weight is skipped along with zero and
        // negative ones; weight <= 0.0f would let NaN through into the sums.
        if (!(weight > 0.0f))
            continue;
        AnimationPlayable* child = ResolveInput(*this, i);
        // An input still waiting out its delay is left out entirely, so its weight does not count
        // towards weightSum either.
        if (child == nullptr || child->GetDelay() > 0.0)
            continue;
        activeEntries[activeCount++] = MixerActiveInput{child, weight};
    }
    const MixerActiveList active{activeEntries, activeCount};

    // With nothing to play, the masks are cleared instead of the values: the output then says that
    // nothing was written, and whoever reads it must go by the mask. Each pass clears just the
    // parts it is responsible for.
    if (active.empty())
    {
        if (!posePass)
        {
            if (info.m_HasRootTransformBindings)
                SetTransformValueMask(root, *output.m_ValuesMask, false);
            if (input.m_GenericValuesWanted)
                SetFloatValueMask(*output.m_ValuesMask, false);
            if (output.m_MotionOutput != nullptr)
                MotionOutputClear(*output.m_MotionOutput);
            output.m_MotionValid = 0;
        }
        else
        {
            ClearValueMask(*output.m_ValuesMask);
            ResetAnimationNodeHumanPoses(output);
            output.m_HumanPoseValid = 0;
        }
        return;
    }

    // A lone input at exactly full weight writes straight into the caller's output, with no
    // scratch and no blending. A lone input at 0.5 has to take the long way, because the missing
    // half is dealt with by the defaults step at the end.
    if (active.size() == 1 && active[0].weight == 1.0f)
    {
        if (posePass)
            active[0].playable->EvaluatePose(info, input, outputRef);
        else
            active[0].playable->EvaluateRootMotion(info, input, outputRef);
        return;
    }

    // The loop below accumulates into the output, so the masks and blend accumulators this pass
    // uses must be reset first, or results of an earlier frame would be mixed in.
    if (!posePass)
    {
        if (motion && output.m_MotionOutput != nullptr)
            MotionOutputBlendBegin(*output.m_MotionOutput);
        if (info.m_HasRootTransformBindings)
            SetTransformValueMask(root, *output.m_ValuesMask, false);
        if (input.m_GenericValuesWanted)
            SetFloatValueMask(*output.m_ValuesMask, false);
    }
    else
    {
        ClearValueMask(*output.m_ValuesMask);
        if (info.m_IsHuman)
        {
            if (output.m_HumanPose != nullptr)
                HumanPoseBlendClear(*output.m_HumanPose);
            if (output.m_HumanPoseSecond != nullptr)
                HumanPoseBlendClear(*output.m_HumanPoseSecond);
        }
    }

    // The bound scratch serves the pass unless it is for another layout or already in use (a
    // pass re-entered through a shared subtree).
    const bool useBound = m_ScratchWeights != nullptr && m_ScratchOutput != nullptr && m_ScratchLayout == info.m_ValueLayout && m_ScratchInUse == 0;
    MixerScratch ownScratch(useBound ? nullptr : &info, m_Allocator);
    ValueArrayWeights* weights = useBound ? m_ScratchWeights : ownScratch.weights;
    AnimationNodeOutput* tempOutput = useBound ? m_ScratchOutput : ownScratch.output;
    // The bound scratch is used only when both of its halves exist, so this is reached when the
    // pass's own allocation failed. If just one half was made, ownScratch still frees it.
    if (weights == nullptr || tempOutput == nullptr)
    {
        ErrorString("No memory for the animation mixer's temporary output");
        return;
    }
    // Releases the bound scratch on leaving Mix. The on flag matters for a re-entered pass that
    // runs on its own scratch: it must not clear the mark while the outer pass is still using the
    // bound one.
    struct ScratchUse
    {
        std::uint8_t& flag;
        bool on;
        ~ScratchUse()
        {
            if (on)
                flag = 0;
        }
    } scratchUse{m_ScratchInUse, useBound};
    // Has to be set before any child is evaluated, because re-entry happens inside those calls.
    if (useBound)
        m_ScratchInUse = 1;
    AnimationNodeOutput& temp = *tempOutput;
    // Weights are not normalized up front: inputs of 0.3 and 0.2 give a sum of 0.5, which the
    // motion and human pose steps receive at the end. The value arrays keep separate weights
    // instead, since children may write different values.
    float weightSum = 0.0f;
    for (const MixerActiveInput& entry : active)
    {
        const float w = entry.weight;
        weightSum += w;
        AnimationNodeOutputRef childRef;
        childRef.m_Output = &temp;
        // The temporary output is reused for each child. A nested mixer ORs its validity flags
        // into what it is given, so a flag left over from the previous child would make this one
        // look valid.
        temp.m_MotionValid = 0;
        temp.m_HumanPoseValid = 0;
        if (!posePass)
        {
            entry.playable->EvaluateRootMotion(info, input, &childRef);
            output.m_MotionValid |= temp.m_MotionValid;
            if (motion && output.m_MotionOutput != nullptr && temp.m_MotionOutput != nullptr)
                MotionOutputBlendAdd(*output.m_MotionOutput, *temp.m_MotionOutput, info.m_HasGenericRootMotion, info.m_IsHuman, humanMask, w);
            if (info.m_HasRootTransformBindings)
                TransformValueAccumulate(root, *temp.m_Values, *temp.m_ValuesMask, *output.m_Values, *output.m_ValuesMask, *weights, w);
            if (input.m_GenericValuesWanted)
                FloatValueArrayAccumulate(*temp.m_Values, *temp.m_ValuesMask, *output.m_Values, *output.m_ValuesMask, *weights, w);
        }
        else
        {
            entry.playable->EvaluatePose(info, input, &childRef);
            ValueArrayAccumulate(*temp.m_Values, *temp.m_ValuesMask, *output.m_Values, *output.m_ValuesMask, *weights, w);
            if (info.m_IsHuman)
            {
                // These flags are ORed: one contributing child that sets a flag is enough to set
                // it for the blend, whatever its weight.
                outputRef->m_IKOnFeet |= childRef.m_IKOnFeet;
                outputRef->m_Extra |= childRef.m_Extra;
                output.m_HumanPoseValid |= temp.m_HumanPoseValid;
                if (output.m_HumanPose != nullptr && temp.m_HumanPose != nullptr)
                    HumanPoseBlendAccumulate(*output.m_HumanPose, *temp.m_HumanPose, w);
                if (output.m_HumanPoseSecond != nullptr && temp.m_HumanPoseSecond != nullptr)
                    HumanPoseBlendAccumulate(*output.m_HumanPoseSecond, *temp.m_HumanPoseSecond, w);
            }
        }
    }

    // Completion has to wait until all inputs are accumulated, because it works from the final
    // masks and weights.
    const ValueArray* defaults = GetAnimationNodeDefaults(info, input);
    if (!posePass)
    {
        if (info.m_HasRootTransformBindings)
            TransformValueCompleteDefaults(root, defaults, *output.m_ValuesMask, *weights, *output.m_Values);
        if (input.m_GenericValuesWanted)
            FloatValueArrayCompleteDefaults(defaults, *output.m_ValuesMask, *weights, *output.m_Values);
        if (motion && output.m_MotionOutput != nullptr)
            MotionOutputBlendEnd(*output.m_MotionOutput, info.m_HasGenericRootMotion, info.m_IsHuman, humanMask, &weightSum);
    }
    else
    {
        ValueArrayCompleteDefaults(defaults, *output.m_ValuesMask, *weights, *output.m_Values);
        if (info.m_IsHuman)
        {
            if (output.m_HumanPose != nullptr)
                HumanPoseBlendComplete(*output.m_HumanPose, weightSum);
            if (output.m_HumanPoseSecond != nullptr)
                HumanPoseBlendComplete(*output.m_HumanPoseSecond, weightSum);
        }
    }
}

void AnimationMixerPlayable::AllocateBindings(const AnimatorBindingInfo& info)
{
    // Binding twice would overwrite the scratch pointers and leak what they own.
    if (IsBound())
        return;
    // A failed allocation is not reported here. Mix finds a null pointer and allocates its own
    // scratch for each pass instead.
    m_ScratchWeights = CreateValueArrayWeights(info.m_ValueLayout, m_Allocator);
    m_ScratchOutput = CreateAnimationNodeOutputForInfo(info, m_Allocator);
    // Kept only to be compared by address in Mix, which tells whether the scratch fits the layout
    // at hand. It is not owned, so ReleaseBindings just drops it.
    m_ScratchLayout = info.m_ValueLayout;
    AnimationPlayable::AllocateBindings(info);
}

void AnimationMixerPlayable::ReleaseBindings()
{
    DestroyValueArrayWeights(m_ScratchWeights, m_Allocator);
    DestroyAnimationNodeOutput(m_ScratchOutput, m_Allocator);
    m_ScratchWeights = nullptr;
    m_ScratchOutput = nullptr;
    m_ScratchLayout = nullptr;
    AnimationPlayable::ReleaseBindings();
}

AnimationMixerPlayable* CreateAnimationMixerPlayable(PlayableGraph& graph, int inputCount)
{
    AnimationMixerPlayable* mixer = CreateAnimationPlayable<AnimationMixerPlayable>(graph, &AnimationMixerPlayable::kDescriptor);
    if (inputCount > 0)
        mixer->SetInputCount(inputCount);
    return mixer;
}

// ---- blend tree playable ----

AnimationBlendTreePlayable::AnimationBlendTreePlayable()
    : m_Side(*this)
    , m_IKOnFeet(0)
    , m_WriteDefaultValues(0)
    , m_StateSpeed(1.0f)
    , m_ChildrenInUse(0)
    , m_TransitionData(nullptr)
{
}

// Creates the clip children once, without clips and at weight 0, so that binding a state later
// only assigns clips to existing children. The upper bound is exclusive, which leaves one port
// free for the pose input added after them.
bool AnimationBlendTreePlayable::SetClipCapacity(PlayableGraph& graph, int n)
{
    if (n < 0 || n >= kMaxPlayablePortCount)
    {
        ErrorString("A blend tree playable's clip capacity must be from 0 to 65,535");
        return false;
    }
    if (!SetInputCount(n))
        return false;
    for (int i = 0; i < n; ++i)
    {
        AnimationClipPlayable* clip = CreateAnimationClipPlayable(graph, nullptr);
        clip->SetTag(AnimationClipPlayable::kBlendTreeChildTag);
        ConnectAnimation(clip, this, -1, i);
        SetInputWeight(i, 0.0f);
    }
    return true;
}

AnimationClipPlayable* AnimationBlendTreePlayable::GetClipChild(int index) const
{
    // The last input is the pose playable, so it is not counted as a clip child. With five inputs
    // the valid indexes are 0 to 3.
    if (index < 0 || index >= GetInputCount() - 1)
        return nullptr;
    return dynamic_cast<AnimationClipPlayable*>(GetInput(index).source);
}

AnimationPosePlayable* AnimationBlendTreePlayable::GetPoseChild() const
{
    if (GetInputCount() == 0)
        return nullptr;
    return dynamic_cast<AnimationPosePlayable*>(GetInput(GetInputCount() - 1).source);
}

// Passes the state's time and flags on to the children that have a clip and a nonzero weight.
// Skipped children keep their old times. Returns whether one of the updated children has a
// positive weight, that is, whether the tree plays anything.
bool AnimationBlendTreePlayable::SetChildTimes(bool timeDriven, float a, float v, float blendValue, int blendIndex, float b)
{
    bool anyWeight = false;
    for (int i = 0; i < GetInputCount() - 1; ++i)
    {
        if (GetInput(i).weight == 0.0f)
            continue;
        AnimationClipPlayable* child = GetClipChild(i);
        if (child == nullptr || child->GetClip() == nullptr)
            continue;
        anyWeight = anyWeight || GetInput(i).weight > 0.0f;
        child->SetIKOnFeet(m_IKOnFeet != 0);
        if (!timeDriven)
            child->SetDrivenTimes(-1.0f, child->GetCurrentDrivenTime());
        else if (child->GetPreviousDrivenTime() != a)
            child->SetDrivenTimes(child->GetCurrentDrivenTime(), a);
        // Both a and b are normalized times, scaled here by the clip's own length, so clips of
        // different lengths stay in step. At a = 1.5 a clip of 2 seconds gets time 3.0; looping is
        // not resolved here.
        const float length = child->GetClipLength();
        child->SetTime((double)length * a);
        child->SetPreviousLocalTime(length * b);
        child->SetTransitionData(m_TransitionData);
        child->SetWriteDefaultValues(m_WriteDefaultValues != 0);
        AnimationClipStateInfo& state = child->GetStateInfo();
        state.m_ParameterValue = v;
        state.m_BlendTreeValue = blendValue;
        state.m_StateSpeed = m_StateSpeed;
        state.m_BlendTreeIndex = blendIndex;
    }
    return anyWeight;
}

// Turning this on gives the pose input full weight and asks it to capture. Turning it off only
// removes the weight; a capture already requested is not withdrawn.
void AnimationBlendTreePlayable::SetKeepWrittenValues(bool keep)
{
    const int last = GetInputCount() - 1;
    if (last < 0)
        return;
    if (keep)
    {
        SetInputWeight(last, 1.0f);
        if (AnimationPosePlayable* pose = GetPoseChild())
            pose->SetCaptureRequested(true);
    }
    else
        SetInputWeight(last, 0.0f);
}

// Gives the tree's clip leaves to the clip children in node order and copies the state's settings.
// For nodes inner, clip 4, inner, clip 2, child 0 gets motion entry 4, child 1 gets entry 2, and
// two children are in use. A null tree or state changes nothing and returns false.
bool AnimationBlendTreePlayable::BindState(const BlendTreeConstant* tree, const StateConstant* state, const MotionList* motions)
{
    if (tree == nullptr || state == nullptr)
        return false;
    const int capacity = GetInputCount() - 1;
    int position = 0;
    bool bound = IsBlendTreeValid(*tree);
    for (std::uint32_t n = 0; bound && n < tree->m_NodeCount; ++n)
    {
        const BlendTreeNodeConstant* node = tree->m_NodeArray[n].Get();
        // Position advances only at a clip leaf, so an inner node looks at the same child as the
        // leaf after it and merely writes the same state IDs twice. Past the capacity the child is
        // null, which is an error only if a leaf needs it.
        AnimationClipPlayable* child = position < capacity ? GetClipChild(position) : nullptr;
        if (child != nullptr)
        {
            AnimationClipStateInfo& info = child->GetStateInfo();
            info.m_FirstStateID = state->m_NameID;
            info.m_PathID = state->m_PathID;
            info.m_FullStateID = state->m_FullPathID;
            info.m_TagID = state->m_TagID;
            info.m_Loop = state->m_Loop;
        }
        if (node == nullptr || node->m_ClipID == kBlendTreeNoClip)
            continue;
        // A missing motion list counts as empty, so any clip index is then out of range.
        const std::uint32_t clipCount = motions != nullptr && motions->m_Entries != nullptr ? motions->m_Count : 0;
        if (node->m_ClipID >= clipCount)
        {
            ErrorString(FormatString("The blend tree's clip index %u is outside the motion list of %u clips", node->m_ClipID, clipCount).c_str());
            bound = false;
            break;
        }
        if (child == nullptr)
        {
            ErrorString(FormatString("The blend tree has more clips than its playable's %d clip children", capacity).c_str());
            bound = false;
            break;
        }
        SetClip(*child, motions->m_Entries[node->m_ClipID].m_Clip);
        ++position;
    }
    // A failed bind is all or nothing: with position back at 0, the loop below also clears the
    // clips that were already handed out.
    if (!bound)
        position = 0;
    m_ChildrenInUse = position;
    for (int i = position; i < capacity; ++i)
        if (AnimationClipPlayable* child = GetClipChild(i))
            SetClip(*child, nullptr);
    // Taken from the state even when the bind failed.
    m_IKOnFeet = state->m_IKOnFeet ? 1 : 0;
    m_WriteDefaultValues = state->m_WriteDefaultValues ? 1 : 0;
    m_StateSpeed = state->m_Speed;
    return bound;
}

// Evaluates the tree and carries the resulting leaf weights, speeds, mirroring and offsets over to
// the children. BindState must have run for the same tree, since leaf ordinals are used directly
// as child indexes.
void AnimationBlendTreePlayable::ApplyBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
    BlendTreeWorkspace& workspace, const MotionList* motions, float stateSpeed, bool mirror, float cycleOffset)
{
    EvaluateBlendTree(tree, input, output, workspace, motions);
    // Leaves of weight 0 are not in the result: their children would keep last frame's weight.
    for (int i = 0; i < m_ChildrenInUse && i < GetInputCount() - 1; ++i)
        SetInputWeight(i, 0.0f);
    if (output.m_OutputBlendArray == nullptr)
        return;
    for (std::uint32_t e = 0; e < output.m_MaxBlendCount && (int)e < m_ChildrenInUse; ++e)
    {
        const BlendTreeLeafOutput& leaf = output.m_OutputBlendArray[e];
        // A negative ID ends the list, which may be shorter than m_MaxBlendCount.
        if (leaf.m_ID < 0)
            break;
        const int childIndex = leaf.m_LeafOrdinal;
        AnimationClipPlayable* child = childIndex >= 0 && childIndex < m_ChildrenInUse ? GetClipChild(childIndex) : nullptr;
        if (child == nullptr)
            continue;
        SetInputWeight(childIndex, leaf.m_BlendValue);
        child->SetClipSpeed(stateSpeed * leaf.m_TimeScale);
        // Two mirrors cancel out: a mirrored leaf in a mirrored state plays unmirrored.
        child->SetMirror((leaf.m_Mirror != 0) != mirror);
        // Mirroring the state shifts the clip by half a cycle. With mirror set, a leaf offset of
        // 0.25 and a state offset of 0.1 the child gets 0.85. The sum is not wrapped here.
        child->SetCycleOffset((mirror ? 0.5f : 0.0f) + leaf.m_CycleOffset + cycleOffset);
    }
}

AnimationBlendTreePlayable* CreateAnimationBlendTreePlayable(PlayableGraph& graph, int clipCapacity)
{
    AnimationBlendTreePlayable* tree = CreateAnimationPlayable<AnimationBlendTreePlayable>(graph, &AnimationBlendTreePlayable::kDescriptor);
    // The tree is returned even on failure, then without its pose input; the reason has been
    // logged or the input count was refused.
    if (!tree->SetClipCapacity(graph, clipCapacity))
        return tree;
    AnimationPosePlayable* pose = CreateAnimationPosePlayable(graph);
    // The pose must come after all clip children: GetClipChild, GetPoseChild and the loops up to
    // GetInputCount() - 1 rely on it being last. With a capacity of 4 it is input 4.
    ConnectAnimation(pose, tree, -1, -1);
    tree->SetInputWeight(tree->GetInputCount() - 1, 0.0f);
    return tree;
}

// ---- state-machine mixer ----

AnimationStateMachineMixerPlayable::AnimationStateMachineMixerPlayable()
    : m_Adapter(*this)
    , m_Wiring(kWiringNormal)
    , m_SourceIsEmpty(0)
{
}

// Wraps any integer into 0 to 2, negative ones included: -1 becomes 2 and 4 becomes 1. Only the
// record changes; no input is reconnected.
void AnimationStateMachineMixerPlayable::SetWiring(int wiring)
{
    m_Wiring = ((wiring % 3) + 3) % 3;
}

Playable* AnimationStateMachineMixerPlayable::GetOtherSide(int index) const
{
    // Flipping the lowest bit pairs input 0 with 1. Input 2 would pair with 3, which does not
    // exist on a three-input mixer, so it yields null.
    const int other = index ^ 1;
    return other >= 0 && other < GetInputCount() ? GetInput(other).source : nullptr;
}

// The wiring value doubles as an input index, so the wiring constants cannot be renumbered freely.
Playable* AnimationStateMachineMixerPlayable::GetWiredSource() const
{
    return m_Wiring >= 0 && m_Wiring < GetInputCount() ? GetInput(m_Wiring).source : nullptr;
}

// Puts new sources on the first three inputs. Weights stay with the input, not with the source: a
// source moved from input 1 to input 0 takes over the weight of input 0. A null source leaves its
// input empty.
void AnimationStateMachineMixerPlayable::Reconnect(Playable* input0, Playable* input1, Playable* input2)
{
    Playable* const sources[3] = {input0, input1, input2};
    const float weights[3] = {GetInputCount() > 0 ? GetInput(0).weight : 0.0f, GetInputCount() > 1 ? GetInput(1).weight : 0.0f,
                              GetInputCount() > 2 ? GetInput(2).weight : 0.0f};
    // All inputs are disconnected before any is connected, since the sources are usually the same
    // playables in another order and would otherwise be attached twice for a while.
    for (int i = 0; i < 3 && i < GetInputCount(); ++i)
        DisconnectInput(this, i);
    for (int i = 0; i < 3 && i < GetInputCount(); ++i)
    {
        if (AnimationPlayable* source = dynamic_cast<AnimationPlayable*>(sources[i]))
            ConnectAnimation(source, this, -1, i);
        SetInputWeight(i, weights[i]);
    }
    SetTopologyChanged(false);
}

// Ends a transition by making the next side the current one. In normal wiring inputs 0 and 1 swap;
// in frozen wiring, where the pose is at 0, next at 1 and the old current at 2, all three rotate
// back to next, old current, pose.
void AnimationStateMachineMixerPlayable::ResetWiring()
{
    if (GetInputCount() < 3)
        return;
    if (m_Wiring == kWiringNormal)
    {
        Playable* current = GetInput(0).source;
        Playable* next = GetInput(1).source;
        Reconnect(next, current, GetInput(2).source);
        // Input 1 now holds the side that was current. Its clips are dropped and their weights
        // zeroed; the tree's pose input is left alone.
        if (AnimationBlendTreePlayable* tree = dynamic_cast<AnimationBlendTreePlayable*>(GetInput(1).source))
            for (int i = 0; i < tree->GetInputCount() - 1; ++i)
            {
                tree->SetInputWeight(i, 0.0f);
                if (AnimationClipPlayable* clip = tree->GetClipChild(i))
                    SetClip(*clip, nullptr);
            }
    }
    else
    {
        Playable* pose = GetInput(0).source;
        Reconnect(GetInput(1).source, GetInput(2).source, pose);
        m_Wiring = kWiringNormal;
        if (AnimationPosePlayable* posePlayable = dynamic_cast<AnimationPosePlayable*>(pose))
            posePlayable->SetIKFlag(false);
    }
    // Input 0 keeps the weight it had, so the caller decides how strongly the new current side
    // plays.
    SetInputWeight(1, 0.0f);
    SetInputWeight(2, 0.0f);
}

// Replaces the current side by the pose playable during an interrupted transition: inputs become
// pose, next, old current. The pose inherits the weight of input 0, and the old current is parked
// at weight 0 until ResetWiring. Expects normal wiring, which SetInterrupted checks before
// calling.
void AnimationStateMachineMixerPlayable::Freeze(bool ikFlag, bool sourceIsEmpty)
{
    if (GetInputCount() < 3)
        return;
    m_SourceIsEmpty = sourceIsEmpty ? 1 : 0;
    Playable* pose = GetWiredSource();
    if (AnimationPosePlayable* posePlayable = dynamic_cast<AnimationPosePlayable*>(pose))
        posePlayable->SetIKFlag(ikFlag);
    Playable* current = GetInput(0).source;
    Reconnect(pose, GetInput(1).source, current);
    SetInputWeight(2, 0.0f);
    m_Wiring = kWiringFrozen;
}

// Acts only when the wiring has to change. Without these checks, a repeated call with false would
// swap the current and next sides through ResetWiring.
void AnimationStateMachineMixerPlayable::SetInterrupted(bool interrupted, bool ikFlag)
{
    if (!interrupted && m_Wiring == kWiringFrozen)
        ResetWiring();
    else if (interrupted && m_Wiring == kWiringNormal)
        Freeze(ikFlag, false);
}

// Builds the normal arrangement: current at 0, next at 1, pose at 2. Either tree may be null and
// its input then stays empty. Only the current side starts with weight.
AnimationStateMachineMixerPlayable* CreateAnimationStateMachineMixerPlayable(PlayableGraph& graph, AnimationBlendTreePlayable* current,
    AnimationBlendTreePlayable* next)
{
    AnimationStateMachineMixerPlayable* mixer =
        CreateAnimationPlayable<AnimationStateMachineMixerPlayable>(graph, &AnimationStateMachineMixerPlayable::kDescriptor);
    mixer->SetInputCount(3);
    if (current != nullptr)
        ConnectAnimation(current, mixer, -1, 0);
    if (next != nullptr)
        ConnectAnimation(next, mixer, -1, 1);
    ConnectAnimation(CreateAnimationPosePlayable(graph), mixer, -1, 2);
    mixer->SetInputWeight(0, 1.0f);
    mixer->SetInputWeight(1, 0.0f);
    mixer->SetInputWeight(2, 0.0f);
    return mixer;
}

// ---- the state machine update's view ----

std::uint32_t AnimationBlendTreeSide::GetInputCount() const
{
    return (std::uint32_t)m_Playable.GetInputCount();
}

float AnimationBlendTreeSide::GetInputWeight(std::uint32_t index) const
{
    // Compared as unsigned before the cast, so an index such as 4294967295 is rejected and does
    // not turn into -1.
    return index < (std::uint32_t)m_Playable.GetInputCount() ? m_Playable.GetInputWeight((int)index) : 0.0f;
}

void AnimationBlendTreeSide::SetInputWeight(std::uint32_t index, float weight)
{
    if (index < (std::uint32_t)m_Playable.GetInputCount())
        m_Playable.SetInputWeight((int)index, weight);
}

// A null tree or state is handled here because the playable's own BindState would return early and
// leave the previous state's clips playing.
void AnimationBlendTreeSide::BindState(const BlendTreeConstant* tree, const StateConstant* state, const MotionList* motions)
{
    if (tree == nullptr || state == nullptr)
    {
        // A side without motion plays nothing.
        m_Playable.SetChildrenInUse(0);
        for (int i = 0; i < m_Playable.GetInputCount() - 1; ++i)
        {
            m_Playable.SetInputWeight(i, 0.0f);
            if (AnimationClipPlayable* child = m_Playable.GetClipChild(i))
                SetClip(*child, nullptr);
        }
        return;
    }
    m_Playable.BindState(tree, state, motions);
}

void AnimationBlendTreeSide::ApplyBlendTree(const BlendTreeConstant& tree, const BlendTreeInput& input, BlendTreeOutput& output,
    BlendTreeWorkspace& workspace, const MotionList* motions, float stateSpeed, bool mirror, float cycleOffset)
{
    m_Playable.ApplyBlendTree(tree, input, output, workspace, motions, stateSpeed, mirror, cycleOffset);
}

bool AnimationBlendTreeSide::SetChildTimes(float parameterValue, float normalizedTime, float previousNormalizedTime, const float* duration,
    const float* speedModifier, bool timeDriven)
{
    (void)duration;
    // With time driven by a parameter, that parameter replaces the normalized time: a value of
    // 0.25 puts a clip of 2 seconds at 0.5 seconds.
    const float time = timeDriven ? parameterValue : normalizedTime;
    return m_Playable.SetChildTimes(timeDriven, time, parameterValue, speedModifier != nullptr ? *speedModifier : 1.0f, 0, previousNormalizedTime);
}

void AnimationBlendTreeSide::SetKeepWrittenValues(bool keep)
{
    m_Playable.SetKeepWrittenValues(keep);
}

void AnimationStateMachineMixerAdapter::SetInputWeight(std::uint32_t index, float weight)
{
    if (index < (std::uint32_t)m_Playable.GetInputCount())
        m_Playable.SetInputWeight((int)index, weight);
}

// Null when the opposite input is empty or is no blend tree, as for input 1 while the mixer is
// frozen and input 0 holds the pose.
StateMachineBlendTreeSide* AnimationStateMachineMixerAdapter::GetOtherSide(std::uint32_t input)
{
    AnimationBlendTreePlayable* tree = dynamic_cast<AnimationBlendTreePlayable*>(m_Playable.GetOtherSide((int)input));
    return tree != nullptr ? &tree->GetSide() : nullptr;
}

void AnimationStateMachineMixerAdapter::ResetWiring()
{
    m_Playable.ResetWiring();
}

void AnimationStateMachineMixerAdapter::Freeze(bool ikOnFeet, bool sourceIsEmpty)
{
    m_Playable.Freeze(ikOnFeet, sourceIsEmpty);
}

bool AnimationStateMachineMixerAdapter::IsSourceEmpty() const
{
    return m_Playable.GetSourceIsEmpty();
}

void AnimationStateMachineMixerAdapter::RequestWiredSourceCapture()
{
    // Does nothing if the input selected by the wiring is not a pose playable.
    if (AnimationPosePlayable* pose = dynamic_cast<AnimationPosePlayable*>(m_Playable.GetWiredSource()))
        pose->SetCaptureRequested(true);
}
