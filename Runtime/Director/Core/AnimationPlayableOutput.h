#pragma once

// The graph output that feeds an animation target (the Animator component). The output binds
// itself to its target while it has a live source, and registers the target's prepare and write
// callbacks for the director phases of the target's update mode.

#include "Runtime/Director/Core/PlayableOutput.h"

class AnimationPlayableOutput;

// What an output needs of the component it feeds. The component's class implements it.
class AnimationOutputTarget
{
public:
    virtual ~AnimationOutputTarget() {}
    // Normal 0, AnimatePhysics 1, UnscaledTime 2.
    virtual int GetUpdateMode() const = 0;
    virtual void AddBoundOutput(AnimationPlayableOutput& output) = 0;
    virtual void RemoveBoundOutput(AnimationPlayableOutput& output) = 0;
    // The output's source playable (possibly null) or port changed.
    virtual void OnOutputSourceChanged(AnimationPlayableOutput& output, Playable* source, int port) = 0;
};

enum AnimationOutputUpdateMode
{
    kAnimationOutputUpdateNormal = 0,
    kAnimationOutputUpdateAnimatePhysics = 1,
    kAnimationOutputUpdateUnscaledTime = 2
};

// The target class's phase callbacks (prepare, write), installed by its module; null until then.
void SetAnimationOutputCallbacks(DirectorPhaseCallback prepare, DirectorPhaseCallback write);
DirectorPhaseCallback GetAnimationOutputPrepareCallback();
DirectorPhaseCallback GetAnimationOutputWriteCallback();

class AnimationPlayableOutput : public PlayableOutput
{
public:
    enum { kOutputKind = 0 };

    explicit AnimationPlayableOutput(PlayableGraph* graph);
    ~AnimationPlayableOutput() override;

    ScriptingClassPtr GetOutputType() const override;
    int32_t GetOutputKind() const override { return kOutputKind; }
    void CollectPhaseCallbacks(dynamic_array<PhaseCallbackRecord>& records) override;
    bool SetSourcePlayable(Playable* playable) override;
    void DetachFromConsumer(void* consumer) override;
    void SetSourceOutputPort(int port) override;
    void OnSourceChanged() override;

    void SetTarget(AnimationOutputTarget* target);
    AnimationOutputTarget* GetTarget() const { return m_Target; }
    // Detaches from the target, then releases the handle slot and the script reference.
    void DestroyOutput();

private:
    void DetachFromTarget();
    void AttachToTarget();

    AnimationOutputTarget* m_Target;
};

// Creates the output and adds it to the graph; freed by the graph.
AnimationPlayableOutput* CreateAnimationPlayableOutput(PlayableGraph& graph);
