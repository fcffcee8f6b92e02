/*
 * Gives animation playables their shared base behaviour: they are graph nodes that pass each
 * evaluation or collection pass on to the animation playables feeding their inputs. The default
 * passes share one loop, in which ResolveInput finds the child behind each input, skips empty ones
 * and looks through nodes of another output kind. Derived classes override a pass to produce or
 * blend values. Binding runs from the top down through RebindAnimationTree, while MarkRebind works
 * upwards, flagging a node and the top of its chain. A separate topology flag records rewired
 * inputs until OnBound or an explicit reset clears it.
 */
#include "Runtime/Animation/Director/AnimationPlayable.h"

#include "Runtime/Animation/Movara/AvatarConstant.h"

using namespace movara::animation;

namespace
{
    AnimationPlayableScriptClasses s_AnimationPlayableScriptClasses;
}

void SetAnimationPlayableScriptClasses(const AnimationPlayableScriptClasses& classes)
{
    s_AnimationPlayableScriptClasses = classes;
}

const AnimationPlayableScriptClasses& GetAnimationPlayableScriptClasses()
{
    return s_AnimationPlayableScriptClasses;
}

const movara::animation::AnimationSetClip* FindAnimatorClipEntry(const AnimatorBindingInfo& info, const AnimationClip* clip)
{
    if (clip == nullptr || info.m_ClipList == nullptr)
        return nullptr;
    // Compares by pointer and returns the first match, so a clip listed twice yields its earlier
    // entry. The result points into the info's own list and is valid only as long as that list.
    for (std::uint32_t i = 0; i < info.m_ClipCount; ++i)
        if (info.m_ClipList[i].m_Clip == clip)
            return &info.m_ClipList[i];
    return nullptr;
}

AnimationPlayable::AnimationPlayable(int32_t outputKind)
    : Playable(nullptr, nullptr, outputKind)
    , m_Allocator(kMemAnimation)
    , m_TopologyChanged(0)
    , m_Reserved(0)
    , m_RebindNeeded(0)
    , m_DescendantNeedsRebind(0)
    , m_Bound(0)
    , m_RegistrationKey(0)
{
    // ResolveInput and FindTopAnimationPlayable test this flag before their static_cast to
    // AnimationPlayable, because the output kind alone doesn't prove the class.
    SetFlag(kPlayableAnimationNode, true);
}

AnimationPlayable::~AnimationPlayable() = default;

bool AnimationPlayable::SetInputConnection(Playable* source, int inputIndex, int sourcePort)
{
    if (!Playable::SetInputConnection(source, inputIndex, sourcePort))
        return false;
    // Marked only after the base accepted the link, so a refused connection leaves the flag as it
    // was. Parents are not told; HasTopologyChanged finds the mark by walking down.
    m_TopologyChanged = 1;
    return true;
}

void AnimationPlayable::Destroy()
{
    // The call is virtual and reaches a derived class's override here. From this class's
    // destructor it no longer would, as the derived part is already gone by then.
    ReleaseBindings();
    Playable::Destroy();
}

bool AnimationPlayable::IsOfType(ScriptingClassPtr klass) const
{
    // A null class never matches, even if the playable's own type is null.
    if (klass == nullptr)
        return false;
    if (klass == GetPlayableType())
        return true;
    return klass == Playable::GetPlayableType();
}

void AnimationPlayable::Bind(const AnimatorBindingInfo& info)
{
    AllocateBindings(info);
}

void AnimationPlayable::EvaluateRootMotion(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* output)
{
    // Each child receives the same output record, in input order, and input weights play no part.
    // A node that has to blend its inputs overrides this and EvaluatePose.
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = ResolveInput(*this, i))
            child->EvaluateRootMotion(info, input, output);
}

void AnimationPlayable::EvaluatePose(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* output)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = ResolveInput(*this, i))
            child->EvaluatePose(info, input, output);
}

void AnimationPlayable::CollectClips(dynamic_array<AnimationClip*>& clips)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = ResolveInput(*this, i))
            child->CollectClips(clips);
}

void AnimationPlayable::OnBound(const AnimatorBindingInfo& info, const AnimationNodeOutput& output)
{
    m_TopologyChanged = 0;
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = ResolveInput(*this, i))
            child->OnBound(info, output);
}

void AnimationPlayable::CollectClipEvents(dynamic_array<AnimationClipEventRange>& events, float weight)
{
    // Weights multiply on the way down: an incoming 0.5 and an input weight of 0.4 hand the child
    // 0.2. Only this node's own input weight counts, so weights inside looked-through nodes are
    // not applied.
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = ResolveInput(*this, i))
            child->CollectClipEvents(events, weight * GetInput(i).weight);
}

void AnimationPlayable::CollectControllerPlayables(dynamic_array<AnimationPlayable*>& playables)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = ResolveInput(*this, i))
            child->CollectControllerPlayables(playables);
}

void AnimationPlayable::CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = ResolveInput(*this, i))
            child->CollectClipPlayables(playables);
}

void AnimationPlayable::LinkClipUsers(dynamic_array<AnimationClip*>& clips)
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = ResolveInput(*this, i))
            child->LinkClipUsers(clips);
}

void AnimationPlayable::AllocateBindings(const AnimatorBindingInfo&)
{
    // The base allocates nothing and only updates flags. The descendant flag is left alone here;
    // RebindAnimationSubtree clears it.
    m_Bound = 1;
    m_RebindNeeded = 0;
}

void AnimationPlayable::ReleaseBindings()
{
    m_Bound = 0;
}

bool AnimationPlayable::HasTopologyChanged() const
{
    if (m_TopologyChanged != 0)
        return true;
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = ResolveInput(*this, i))
            if (child->HasTopologyChanged())
                return true;
    return false;
}

bool AnimationPlayable::NeedsExtraPass() const
{
    for (int i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* child = ResolveInput(*this, i))
            if (child->NeedsExtraPass())
                return true;
    return false;
}

AnimationPlayable* ResolveInput(const Playable& playable, int index)
{
    const Playable* current = &playable;
    // Each step moves one node upstream and the director refuses cyclic links, so the walk ends;
    // the bound is a guard against a corrupted graph all the same.
    for (int steps = 0; steps <= kMaxPlayablePortCount && current != nullptr; ++steps)
    {
        if (index < 0 || index >= current->GetInputCount())
            return nullptr;
        const PlayableInput& entry = current->GetInput(index);
        Playable* source = entry.source;
        if (source == nullptr)
            return nullptr;
        if (source->GetOutputKind() == kAnimationPlayableOutputKind)
            // A node of the animation kind that is not an animation playable takes no part.
            return source->HasFlag(kPlayableAnimationNode) ? static_cast<AnimationPlayable*>(source) : nullptr;
        // The port picks the next input: if input 1 is fed from port 2 of a node of another kind,
        // the walk goes on at that node's input 2.
        index = entry.port;
        current = source;
    }
    return nullptr;
}

AnimationPlayable* FindTopAnimationPlayable(Playable& playable)
{
    Playable* current = &playable;
    // The starting playable counts as a candidate, so a lone animation node is its own top.
    AnimationPlayable* top = current->GetOutputKind() == kAnimationPlayableOutputKind && current->HasFlag(kPlayableAnimationNode)
        ? static_cast<AnimationPlayable*>(current) : nullptr;
    for (int steps = 0; steps <= kMaxPlayablePortCount; ++steps)
    {
        const int outputs = current->GetOutputCount();
        // With several output slots there is no single way up, so the result is null even when a
        // top was already found below.
        if (outputs > 1)
            return nullptr;
        Playable* destination = outputs == 1 ? current->GetOutput(0) : nullptr;
        // Unlike ResolveInput, the climb doesn't look through nodes of another kind but ends
        // beneath them.
        if (destination == nullptr || destination->GetOutputKind() != kAnimationPlayableOutputKind)
            return top;
        // A node of the animation kind without the flag is climbed past but never becomes the top.
        if (destination->HasFlag(kPlayableAnimationNode))
            top = static_cast<AnimationPlayable*>(destination);
        current = destination;
    }
    return top;
}

namespace
{
    void RebindAnimationSubtree(AnimationPlayable& playable, const AnimatorBindingInfo& info, int depth)
    {
        if (depth > kMaxPlayablePortCount)
            return;
        // Release comes before allocate, so an override can free its old allocations before making
        // new ones for this info.
        playable.ReleaseBindings();
        playable.AllocateBindings(info);
        playable.SetRebindNeeded(false);
        playable.SetDescendantNeedsRebind(false);
        for (int i = 0; i < playable.GetInputCount(); ++i)
            if (AnimationPlayable* child = ResolveInput(playable, i))
                RebindAnimationSubtree(*child, info, depth + 1);
    }
}

void RebindAnimationTree(AnimationPlayable& root, const AnimatorBindingInfo& info)
{
    RebindAnimationSubtree(root, info, 0);
}

void MarkRebind(AnimationPlayable& playable)
{
    // The node keeps its own mark, and the top's descendant flag lets a check at the top notice it
    // without a walk. When the node is itself the top, or no top is found, only its own mark is
    // set.
    playable.SetRebindNeeded(true);
    AnimationPlayable* top = FindTopAnimationPlayable(playable);
    if (top != nullptr && top != &playable)
        top->SetDescendantNeedsRebind(true);
}

bool ConnectAnimation(AnimationPlayable* source, AnimationPlayable* destination, int sourcePort, int destinationPort)
{
    // Connect takes each node followed by its port, while this function takes both nodes first.
    // The ports are plain ints, so a swap would still compile.
    const bool connected = Connect(source, sourcePort, destination, destinationPort);
    if (source != nullptr)
        source->SetTopologyChanged(false);
    if (destination != nullptr)
        destination->SetTopologyChanged(false);
    return connected;
}

const ValueArray* GetAnimationNodeDefaults(const AnimatorBindingInfo& info, const AnimationNodeInput& input)
{
    // Additive is tested first and wins over an override, so callers must accept null.
    if (input.m_Additive != 0)
        return nullptr;
    return input.m_DefaultValues != nullptr ? input.m_DefaultValues : info.m_DefaultValues;
}

ValueTransformIndex GetRootTransformIndex(const AnimatorBindingInfo& info)
{
    return ValueTransformIndex{info.m_RootPositionIndex, info.m_RootRotationIndex, info.m_RootScaleIndex};
}

const HumanPoseMask& GetAnimationNodeHumanMask(const AnimationNodeInput& input)
{
    // Built once, on the first call, and kept until the program ends, so the returned reference
    // doesn't dangle.
    static const HumanPoseMask full = FullHumanPoseMask();
    return input.m_HumanPoseMask != nullptr ? *input.m_HumanPoseMask : full;
}

AnimationNodeOutput* CreateAnimationNodeOutputForInfo(const AnimatorBindingInfo& info, movara::memory::RuntimeBaseAllocator& allocator)
{
    // A human figure gets motion output even without generic root motion.
    return CreateAnimationNodeOutput(info.m_ValueLayout, info.m_HasGenericRootMotion || info.m_IsHuman, info.m_IsHuman,
        info.m_AvatarInputFlag != 0, allocator);
}
