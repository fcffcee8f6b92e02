#pragma once

// The base of every playable that produces animation. On top of the director's node it keeps
// an allocator for what a playable allocates when it is bound, the binding state flags, and the
// passes through which the Animator binds the tree and evaluates it: a root-motion pass and a
// pose pass that fill an output record, and collection passes over the tree. The director's own
// frame walk only advances times and weights.

#include "Runtime/Animation/Director/AnimatorBindingInfo.h"
#include "Runtime/Animation/Movara/AvatarRuntime.h"
#include "Runtime/Animation/Movara/HumanPoseOperations.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"
#include "Runtime/Animation/MovaraAllocator.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Director/Core/Playable.h"

#include <cstdint>

class AnimationClipPlayable;
class AnimationPlayable;
class PlayableGraph;

// What a pass asks for beyond the values: a target part of the figure (-1 none) at a normalised
// time, whether velocities stay per second, and whether clip cycles accumulate.
struct AnimationPassSettings
{
    std::int32_t m_TargetIndex = -1;
    float m_TargetTime = 1.0f;
    std::uint8_t m_KeepVelocities = 0;
    std::uint8_t m_AccumulateCycles = 0;
};

// The caller's description of one pass.
struct AnimationNodeInput
{
    std::uint8_t m_GenericValuesWanted = 0;
    // The floats the pass may fetch from clips.
    const movara::animation::ValueArrayMask* m_ReadMask = nullptr;
    const AnimationPassSettings* m_Settings = nullptr;
    // The node feeds an additive layer: no default values are mixed in.
    std::uint8_t m_Additive = 0;
    const movara::animation::HumanPoseMask* m_HumanPoseMask = nullptr;
    // Replaces the binding info's defaults when set.
    const movara::animation::ValueArray* m_DefaultValues = nullptr;
    // The bound properties' current values (the defaults of clips that keep written values).
    const movara::animation::ValueArray* m_CurrentValues = nullptr;
};

struct AnimationNodeOutputRef
{
    movara::animation::AnimationNodeOutput* m_Output = nullptr;
    std::uint8_t m_IKOnFeet = 0;
    std::uint8_t m_Extra = 0;
};

// The state a clip playable copies from the state that plays it.
struct AnimationClipStateInfo
{
    std::uint32_t m_FirstStateID = 0;
    std::uint32_t m_PathID = 0;
    std::uint32_t m_FullStateID = 0;
    float m_ParameterValue = 0.0f;
    float m_BlendTreeValue = 0.0f;
    float m_StateSpeed = 1.0f;
    std::int32_t m_BlendTreeIndex = -1;
    std::uint32_t m_TagID = 0;
    bool m_Loop = false;
};

// What a clip playable reads of the transition its state is leaving by.
struct AnimationClipTransitionData
{
    // Normalised exit time of the state's outgoing transition.
    float m_ExitTime = 1.0f;
};

// One clip's event range of a frame, collected by CollectClipEvents.
struct AnimationClipEventRange
{
    AnimationClip* m_Clip = nullptr;
    AnimationClipStateInfo m_StateInfo;
    std::int32_t m_ClipInstanceID = 0;
    float m_Weight = 0.0f;
    float m_Speed = 1.0f;
    std::uint8_t m_EventsEnabled = 1;
    float m_PreviousTime = 0.0f;
    float m_CurrentTime = 0.0f;
};

// The script classes of the animation playables, installed by the animation module (null until
// then: the playables answer as plain playables).
struct AnimationPlayableScriptClasses
{
    ScriptingClassPtr clip = nullptr;
    ScriptingClassPtr mixer = nullptr;
    ScriptingClassPtr layerMixer = nullptr;
};
void SetAnimationPlayableScriptClasses(const AnimationPlayableScriptClasses& classes);
const AnimationPlayableScriptClasses& GetAnimationPlayableScriptClasses();

// Output kind of the animation nodes; playables of another kind are transparent to the passes.
enum { kAnimationPlayableOutputKind = 0 };

class AnimationPlayable : public Playable
{
public:
    explicit AnimationPlayable(int32_t outputKind = kAnimationPlayableOutputKind);
    ~AnimationPlayable() override;

    bool SetInputConnection(Playable* source, int inputIndex, int sourcePort) override;
    void Destroy() override;
    bool IsOfType(ScriptingClassPtr klass) const override;

    virtual void Bind(const AnimatorBindingInfo& info);
    virtual void EvaluateRootMotion(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* output);
    virtual void EvaluatePose(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* output);
    virtual void CollectClips(dynamic_array<AnimationClip*>& clips);
    virtual void OnBound(const AnimatorBindingInfo& info, const movara::animation::AnimationNodeOutput& output);
    virtual void CollectClipEvents(dynamic_array<AnimationClipEventRange>& events, float weight);
    virtual void CollectControllerPlayables(dynamic_array<AnimationPlayable*>& playables);
    virtual void CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables);
    virtual void LinkClipUsers(dynamic_array<AnimationClip*>& clips);
    virtual void AllocateBindings(const AnimatorBindingInfo& info);
    virtual void ReleaseBindings();
    virtual bool HasTopologyChanged() const;
    virtual bool NeedsExtraPass() const;
    virtual AnimationClip* GetClip() const { return nullptr; }
    virtual void SetLastEventWeight(float) {}

    movara::memory::RuntimeBaseAllocator& GetAllocator() { return m_Allocator; }
    bool IsBound() const { return m_Bound != 0; }
    bool GetTopologyChanged() const { return m_TopologyChanged != 0; }
    void SetTopologyChanged(bool changed) { m_TopologyChanged = changed ? 1 : 0; }
    bool GetRebindNeeded() const { return m_RebindNeeded != 0; }
    void SetRebindNeeded(bool needed) { m_RebindNeeded = needed ? 1 : 0; }
    bool GetDescendantNeedsRebind() const { return m_DescendantNeedsRebind != 0; }
    void SetDescendantNeedsRebind(bool needed) { m_DescendantNeedsRebind = needed ? 1 : 0; }
    std::int32_t GetRegistrationKey() const { return m_RegistrationKey; }
    // Set by a controller update whose machines keep written values or are interrupted.
    bool GetKeepWrittenValuesFlag() const { return m_Reserved != 0; }
    void SetKeepWrittenValuesFlag(bool keep) { m_Reserved = keep ? 1 : 0; }

protected:
    void SetBound(bool bound) { m_Bound = bound ? 1 : 0; }

    movara::memory::HeapAllocator m_Allocator;
    std::uint8_t m_TopologyChanged;
    // Keep-written-values (the controller playable's).
    std::uint8_t m_Reserved;
    std::uint8_t m_RebindNeeded;
    std::uint8_t m_DescendantNeedsRebind;
    std::uint8_t m_Bound;
    std::int32_t m_RegistrationKey;
};

// The animation playable feeding input `index`: a source of another output kind is looked
// through, continuing at the input its entry's port names. Null when there is none.
AnimationPlayable* ResolveInput(const Playable& playable, int index);
// Climbs through output 0 while each playable has at most one output slot and the destination
// is an animation node; the last animation playable reached, or null.
AnimationPlayable* FindTopAnimationPlayable(Playable& playable);
void MarkRebind(AnimationPlayable& playable);
// Releases and allocates the bindings of the playable and every playable below it, parents
// first, and clears their rebind flags (the root's descendant flag with them).
void RebindAnimationTree(AnimationPlayable& root, const AnimatorBindingInfo& info);
// Connect, then clears the topology changed flag of both ends.
bool ConnectAnimation(AnimationPlayable* source, AnimationPlayable* destination, int sourcePort, int destinationPort);

// Identifies the class a creator made.
struct AnimationPlayableDescriptor
{
    const char* name;
};

// Creates, adds to the graph, records the descriptor and gives the playable one output slot.
template<class T, class... Args>
T* CreateAnimationPlayable(PlayableGraph& graph, const AnimationPlayableDescriptor* descriptor, Args&&... args);

// The node input's defaults: none for an additive input, else the override or the info's.
const movara::animation::ValueArray* GetAnimationNodeDefaults(const AnimatorBindingInfo& info, const AnimationNodeInput& input);
movara::animation::ValueTransformIndex GetRootTransformIndex(const AnimatorBindingInfo& info);
// The human pose mask of the input (the full mask when none is given).
const movara::animation::HumanPoseMask& GetAnimationNodeHumanMask(const AnimationNodeInput& input);
// An output for the info's layout, with motion output and human poses as the info requires.
movara::animation::AnimationNodeOutput* CreateAnimationNodeOutputForInfo(const AnimatorBindingInfo& info, movara::memory::RuntimeBaseAllocator& allocator);

#include "Runtime/Director/Core/PlayableGraph.h"

template<class T, class... Args>
T* CreateAnimationPlayable(PlayableGraph& graph, const AnimationPlayableDescriptor* descriptor, Args&&... args)
{
    T* playable = CreatePlayable<T>(graph, static_cast<Args&&>(args)...);
    playable->SetDescriptor(descriptor);
    // One output slot: an animation node feeds one parent.
    playable->SetOutputCount(1);
    return playable;
}
