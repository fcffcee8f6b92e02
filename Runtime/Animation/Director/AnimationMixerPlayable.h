#pragma once

// Mixers blend their inputs' outputs by the input weights. The blend tree playable holds the
// clip playables of one state's motion and a pose playable; the state-machine mixer blends the
// current and the next state of a layer and can freeze the blend when a transition is
// interrupted.

#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Movara/BlendTree.h"
#include "Runtime/Animation/Movara/StateMachine.h"

class AnimationClipPlayable;
class AnimationPosePlayable;

class AnimationMixerPlayable : public AnimationPlayable
{
public:
    static const AnimationPlayableDescriptor kDescriptor;

    AnimationMixerPlayable();
    ~AnimationMixerPlayable() override;

    ScriptingClassPtr GetPlayableType() const override;
    void EvaluateRootMotion(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* output) override;
    void EvaluatePose(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* output) override;
    void AllocateBindings(const AnimatorBindingInfo& info) override;
    void ReleaseBindings() override;

private:
    void Mix(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* output, bool posePass);

    // The mix's weight record and child output, made when bound for the bound layout (a pass
    // over another layout makes its own).
    const movara::animation::ValueArrayConstant* m_ScratchLayout = nullptr;
    movara::animation::ValueArrayWeights* m_ScratchWeights = nullptr;
    movara::animation::AnimationNodeOutput* m_ScratchOutput = nullptr;
    std::uint8_t m_ScratchInUse = 0;
};

class AnimationBlendTreePlayable;

// The blend tree playable as the state machine update sees one side of a mixer.
class AnimationBlendTreeSide : public movara::animation::StateMachineBlendTreeSide
{
public:
    explicit AnimationBlendTreeSide(AnimationBlendTreePlayable& playable) : m_Playable(playable) {}
    std::uint32_t GetInputCount() const override;
    float GetInputWeight(std::uint32_t index) const override;
    void SetInputWeight(std::uint32_t index, float weight) override;
    void BindState(const movara::animation::BlendTreeConstant* tree, const movara::animation::StateConstant* state,
        const movara::animation::MotionList* motions) override;
    void ApplyBlendTree(const movara::animation::BlendTreeConstant& tree, const movara::animation::BlendTreeInput& input,
        movara::animation::BlendTreeOutput& output, movara::animation::BlendTreeWorkspace& workspace, const movara::animation::MotionList* motions,
        float stateSpeed, bool mirror, float cycleOffset) override;
    void SetStateMemory(const movara::animation::StateMachineMemory* memory) override { m_Memory = memory; }
    bool SetChildTimes(float parameterValue, float normalizedTime, float previousNormalizedTime, const float* duration, const float* speedModifier,
        bool timeDriven) override;
    void SetKeepWrittenValues(bool keep) override;
    const movara::animation::StateMachineMemory* GetStateMemory() const { return m_Memory; }

private:
    AnimationBlendTreePlayable& m_Playable;
    const movara::animation::StateMachineMemory* m_Memory = nullptr;
};

class AnimationBlendTreePlayable : public AnimationMixerPlayable
{
public:
    static const AnimationPlayableDescriptor kDescriptor;

    AnimationBlendTreePlayable();

    // n clip children (tag 7) at inputs 0 .. n-1 with weight 0; false (logged) past the port limit.
    bool SetClipCapacity(PlayableGraph& graph, int n);
    // Times of the clip children in use; true when some child has a weight above 0.
    bool SetChildTimes(bool timeDriven, float normalizedTime, float parameterValue, float blendValue, int blendIndex, float previousNormalizedTime);
    void SetKeepWrittenValues(bool keep);
    // Gives the clip children the state's clips (motion list indices of the tree's clip nodes)
    // and state info; false (logged) for a tree that is not valid or a clip index outside the
    // motion list, which leaves the children without clips.
    bool BindState(const movara::animation::BlendTreeConstant* tree, const movara::animation::StateConstant* state,
        const movara::animation::MotionList* motions);
    // Evaluates the tree and sets the children's weights, speeds, mirror flags and cycle offsets.
    void ApplyBlendTree(const movara::animation::BlendTreeConstant& tree, const movara::animation::BlendTreeInput& input,
        movara::animation::BlendTreeOutput& output, movara::animation::BlendTreeWorkspace& workspace, const movara::animation::MotionList* motions,
        float stateSpeed, bool mirror, float cycleOffset);

    AnimationClipPlayable* GetClipChild(int index) const;
    AnimationPosePlayable* GetPoseChild() const;

    bool GetIKOnFeet() const { return m_IKOnFeet != 0; }
    void SetIKOnFeet(bool on) { m_IKOnFeet = on ? 1 : 0; }
    bool GetWriteDefaultValues() const { return m_WriteDefaultValues != 0; }
    void SetWriteDefaultValues(bool on) { m_WriteDefaultValues = on ? 1 : 0; }
    float GetStateSpeed() const { return m_StateSpeed; }
    void SetStateSpeed(float speed) { m_StateSpeed = speed; }
    int GetChildrenInUse() const { return m_ChildrenInUse; }
    void SetChildrenInUse(int count) { m_ChildrenInUse = count; }
    const AnimationClipTransitionData* GetTransitionData() const { return m_TransitionData; }
    void SetTransitionData(const AnimationClipTransitionData* data) { m_TransitionData = data; }
    AnimationBlendTreeSide& GetSide() { return m_Side; }

private:
    AnimationBlendTreeSide m_Side;
    std::uint8_t m_IKOnFeet;
    std::uint8_t m_WriteDefaultValues;
    float m_StateSpeed;
    std::int32_t m_ChildrenInUse;
    const AnimationClipTransitionData* m_TransitionData;
};

class AnimationStateMachineMixerPlayable;

// The state-machine mixer as the state machine update sees it.
class AnimationStateMachineMixerAdapter : public movara::animation::StateMachineMixer
{
public:
    explicit AnimationStateMachineMixerAdapter(AnimationStateMachineMixerPlayable& playable) : m_Playable(playable) {}
    void SetInputWeight(std::uint32_t index, float weight) override;
    movara::animation::StateMachineBlendTreeSide* GetOtherSide(std::uint32_t input) override;
    void ResetWiring() override;
    void Freeze(bool ikOnFeet, bool sourceIsEmpty) override;
    bool IsSourceEmpty() const override;
    void RequestWiredSourceCapture() override;

private:
    AnimationStateMachineMixerPlayable& m_Playable;
};

class AnimationStateMachineMixerPlayable : public AnimationMixerPlayable
{
public:
    enum { kWiringFrozen = 0, kWiringNormal = 2 };
    static const AnimationPlayableDescriptor kDescriptor;

    AnimationStateMachineMixerPlayable();

    void SetWiring(int wiring);
    int GetWiring() const { return m_Wiring; }
    bool GetSourceIsEmpty() const { return m_SourceIsEmpty != 0; }
    Playable* GetOtherSide(int index) const;
    Playable* GetWiredSource() const;
    void ResetWiring();
    void Freeze(bool ikFlag, bool sourceIsEmpty);
    void SetInterrupted(bool interrupted, bool ikFlag);
    movara::animation::StateMachineMixer& GetStateMachineMixer() { return m_Adapter; }

private:
    AnimationStateMachineMixerAdapter m_Adapter;
    void Reconnect(Playable* input0, Playable* input1, Playable* input2);

    std::int32_t m_Wiring;
    std::int32_t m_SourceIsEmpty;
};

AnimationMixerPlayable* CreateAnimationMixerPlayable(PlayableGraph& graph, int inputCount);
// The clip children and the pose playable (input n, weight 0).
AnimationBlendTreePlayable* CreateAnimationBlendTreePlayable(PlayableGraph& graph, int clipCapacity);
// Inputs: the two blend trees (may be null) and a new pose playable, in normal wiring.
AnimationStateMachineMixerPlayable* CreateAnimationStateMachineMixerPlayable(PlayableGraph& graph, AnimationBlendTreePlayable* current,
    AnimationBlendTreePlayable* next);
