/*
 * Declares a playable that holds one clip, its playback settings and the buffers it was bound
 * with. The settings are plain stored values: the inline setters write a field and do nothing
 * else, so a new value counts from the next code that reads it. The clip itself has no member
 * setter and is changed through the free function SetClip, because a different clip calls for new
 * bindings. AllocateBindings and ReleaseBindings bracket the bound state, and the two evaluate
 * passes take the shared binding info and write to an output supplied by the caller.
 */
#pragma once

// The leaf of every animation tree: plays one clip at its local time. Its passes produce the
// clip's generic values, its root motion and, for humanoid avatars, its human pose; it also
// reports the event range the frame crossed.

#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Movara/ClipMuscleKernels.h"
#include "Runtime/Animation/Movara/ClipSampling.h"

class AnimationClipPlayable : public AnimationPlayable
{
public:
    // The bound clip state.
    struct Memory
    {
        // The destructor frees none of the pointers below, so destroying or copying a Memory
        // leaves the buffers as they are. A copy shares the same buffers with its source.
        virtual ~Memory() {}
        const movara::animation::ClipMuscleConstant* m_Constant = nullptr;
        const movara::animation::AnimationSetClip* m_ClipEntry = nullptr;
        movara::animation::ClipMemory* m_ClipMemory = nullptr;
        movara::animation::ClipOutput* m_ClipOutput = nullptr;
        movara::animation::MotionOutput* m_MotionOutput = nullptr;
        movara::animation::MotionOutput* m_RootMotionScratch = nullptr;
        float m_ClipTime = 0.0f;
        std::uint8_t m_RootMotionDone = 0;
    };

    enum { kTag = 3, kBlendTreeChildTag = 7 };
    static const AnimationPlayableDescriptor kDescriptor;

    AnimationClipPlayable();
    ~AnimationClipPlayable() override;

    void SetTime(double t) override;
    void UpdateTime(double dt) override;
    ScriptingClassPtr GetPlayableType() const override;
    bool SetInputConnection(Playable* source, int inputIndex, int sourcePort) override;

    void EvaluateRootMotion(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* output) override;
    void EvaluatePose(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* output) override;
    void CollectClips(dynamic_array<AnimationClip*>& clips) override;
    void CollectClipEvents(dynamic_array<AnimationClipEventRange>& events, float weight) override;
    void CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables) override;
    void AllocateBindings(const AnimatorBindingInfo& info) override;
    void ReleaseBindings() override;
    AnimationClip* GetClip() const override { return m_Clip; }
    void SetLastEventWeight(float weight) override { m_LastEventWeight = weight; }

    const Memory& GetMemory() const { return m_Memory; }
    float GetPreviousLocalTime() const { return m_PreviousLocalTime; }
    // Changes only the stored previous time. The clip time in Memory is a separate field and does
    // not move with it.
    void SetPreviousLocalTime(float t) { m_PreviousLocalTime = t; }
    float GetLastEventWeight() const { return m_LastEventWeight; }
    float GetClipSpeed() const { return m_ClipSpeed; }
    // The speed is kept as given, with no clamping, so zero and negative values are stored too.
    void SetClipSpeed(float speed) { m_ClipSpeed = speed; }
    bool GetMirror() const { return m_Mirror != 0; }
    // Flags are held as bytes with the value 0 or 1, and the getters compare with 0 to turn them
    // back into bool.
    void SetMirror(bool mirror) { m_Mirror = mirror ? 1 : 0; }
    float GetCycleOffset() const { return m_CycleOffset; }
    void SetCycleOffset(float offset) { m_CycleOffset = offset; }
    bool GetWriteDefaultValues() const { return m_WriteDefaultValues != 0; }
    void SetWriteDefaultValues(bool write) { m_WriteDefaultValues = write ? 1 : 0; }
    float GetPreviousDrivenTime() const { return m_PreviousDrivenTime; }
    float GetCurrentDrivenTime() const { return m_CurrentDrivenTime; }
    // Takes both times in one call so that the pair always comes from the same update. Neither the
    // order nor the range of the two is checked here.
    void SetDrivenTimes(float previous, float current)
    {
        m_PreviousDrivenTime = previous;
        m_CurrentDrivenTime = current;
    }
    const AnimationClipTransitionData* GetTransitionData() const { return m_TransitionData; }
    // Stores the address and not a copy, so the data has to stay alive until another pointer, or
    // null, is set.
    void SetTransitionData(const AnimationClipTransitionData* data) { m_TransitionData = data; }
    // The non-const overload hands out the member itself, so callers edit the state in place and
    // no setter sees the change.
    AnimationClipStateInfo& GetStateInfo() { return m_StateInfo; }
    const AnimationClipStateInfo& GetStateInfo() const { return m_StateInfo; }
    bool GetIKOnFeet() const { return m_IKOnFeet != 0; }
    void SetIKOnFeet(bool on) { m_IKOnFeet = on ? 1 : 0; }
    bool GetRelativeToStart() const { return m_RelativeToStart != 0; }
    void SetRelativeToStart(bool on) { m_RelativeToStart = on ? 1 : 0; }
    // This flag and the next can be read from outside but have no public setter, since they
    // describe the clip and are not a choice of the caller.
    bool ClipHasHumanCurves() const { return m_ClipHasHumanCurves != 0; }
    bool ClipHasRootMotionCurves() const { return m_ClipHasRootMotionCurves != 0; }
    // The clip's length, 0 without a clip.
    float GetClipLength() const;

    // Needs friendship because m_Clip is private and the class offers only GetClip for it.
    friend void SetClip(AnimationClipPlayable& playable, AnimationClip* clip);

private:
    // Const and returned by value: building the input leaves the playable unchanged, and each
    // caller gets its own copy to adjust.
    movara::animation::ClipMuscleInput MakeClipInput(const AnimationNodeInput& input) const;
    void EvaluatePoseValues(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* output);
    void EvaluatePoseHuman(const AnimatorBindingInfo& info, const AnimationNodeInput& input, AnimationNodeOutputRef* output);
    // The target's transform at the target time, relative to the current motion transform.
    void MatchTarget(const AnimatorBindingInfo& info, const AnimationNodeInput& input, const movara::animation::ClipMuscleInput& clipInput,
        movara::animation::MotionOutput& motion);
    void ApplyClipDeltas(const AnimatorBindingInfo& info, const AnimationNodeInput& input, movara::animation::AnimationNodeOutput& output, bool rootMotionPass);

    Memory m_Memory;
    // Unlike the fields of Memory, the members from here on have no default values in the class,
    // so a plain field added here must be set in the constructor.
    float m_PreviousLocalTime;
    float m_LastEventWeight;
    float m_ClipSpeed;
    std::uint8_t m_Mirror;
    float m_CycleOffset;
    std::uint8_t m_WriteDefaultValues;
    float m_PreviousDrivenTime;
    float m_CurrentDrivenTime;
    const AnimationClipTransitionData* m_TransitionData;
    AnimationClipStateInfo m_StateInfo;
    AnimationClip* m_Clip;
    std::uint8_t m_IKOnFeet;
    std::uint8_t m_RelativeToStart;
    std::uint8_t m_ClipHasHumanCurves;
    std::uint8_t m_ClipHasRootMotionCurves;
    std::uint8_t m_ReservedByte;
};

// Stores the clip when it differs and marks the playable for rebinding.
void SetClip(AnimationClipPlayable& playable, AnimationClip* clip);
AnimationClipPlayable* CreateAnimationClipPlayable(PlayableGraph& graph, AnimationClip* clip);
