/*
 * Binds an animation output to the component it feeds and keeps that binding in step with the
 * output's source. Each change of source, port or target is bracketed by DetachFromTarget and
 * AttachToTarget, so the target drops the output under the old state and takes it back under the
 * new one. The two phase callbacks are shared by all outputs of this class and reach the update
 * manager through CollectPhaseCallbacks.
 */
#include "Runtime/Director/Core/AnimationPlayableOutput.h"

#include "Runtime/Director/Core/DirectorUpdateManager.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"

namespace
{
    DirectorPhaseCallback s_AnimationOutputPrepare = nullptr;
    DirectorPhaseCallback s_AnimationOutputWrite = nullptr;
}

// New callbacks reach the phases only when the update manager next rebuilds its lists; entries
// already built keep the old pointers.
void SetAnimationOutputCallbacks(DirectorPhaseCallback prepare, DirectorPhaseCallback write)
{
    s_AnimationOutputPrepare = prepare;
    s_AnimationOutputWrite = write;
}

DirectorPhaseCallback GetAnimationOutputPrepareCallback() { return s_AnimationOutputPrepare; }
DirectorPhaseCallback GetAnimationOutputWriteCallback() { return s_AnimationOutputWrite; }

AnimationPlayableOutput::AnimationPlayableOutput(PlayableGraph* graph)
    : PlayableOutput(kOutputKind, graph)
    , m_Target(nullptr)
{
}

AnimationPlayableOutput::~AnimationPlayableOutput()
{
    DetachFromTarget();
}

ScriptingClassPtr AnimationPlayableOutput::GetOutputType() const
{
    return GetScriptingClassByPath("ZolvaEngine.AnimationModule.dll", "ZolvaEngine.Animations", "AnimationPlayableOutput");
}

void AnimationPlayableOutput::CollectPhaseCallbacks(dynamic_array<PhaseCallbackRecord>& records)
{
    int prepare = kDirectorPhaseAnimationBegin, write = kDirectorPhaseAnimationEnd;
    // Normal and UnscaledTime targets, unknown modes and no target at all use the animation
    // phases; AnimatePhysics the fixed ones.
    if (m_Target != nullptr && m_Target->GetUpdateMode() == kAnimationOutputUpdateAnimatePhysics)
    {
        prepare = kDirectorPhaseFixedUpdate;
        write = kDirectorPhaseFixedUpdatePostPhysics;
    }
    // A callback that is still null is recorded too; RebuildUpdateLists drops it.
    records.push_back(PhaseCallbackRecord{s_AnimationOutputPrepare, prepare});
    records.push_back(PhaseCallbackRecord{s_AnimationOutputWrite, write});
}

void AnimationPlayableOutput::DetachFromTarget()
{
    // m_Target itself stays set, so AttachToTarget can bind the same target again.
    if (m_Target != nullptr && IsPlayableHandleValid(GetSourceHandle()))
        m_Target->RemoveBoundOutput(*this);
}

void AnimationPlayableOutput::AttachToTarget()
{
    if (m_Target != nullptr && GetSourcePlayable() != nullptr)
        m_Target->AddBoundOutput(*this);
}

bool AnimationPlayableOutput::SetSourcePlayable(Playable* playable)
{
    DetachFromTarget();
    const bool accepted = PlayableOutput::SetSourcePlayable(playable);
    // Runs for a refused source as well, binding again with whatever source the output then holds.
    AttachToTarget();
    return accepted;
}

void AnimationPlayableOutput::SetSourceOutputPort(int port)
{
    DetachFromTarget();
    PlayableOutput::SetSourceOutputPort(port);
    AttachToTarget();
}

void AnimationPlayableOutput::DetachFromConsumer(void* consumer)
{
    // Compares raw addresses, so the caller must pass the AnimationOutputTarget pointer itself;
    // another base of the same component may have a different address.
    if (consumer == nullptr || consumer != m_Target)
        return;
    DetachFromTarget();
    m_Target = nullptr;
}

void AnimationPlayableOutput::OnSourceChanged()
{
    if (m_Target != nullptr)
        m_Target->OnOutputSourceChanged(*this, GetSourcePlayable(), GetSourceOutputPort());
}

void AnimationPlayableOutput::SetTarget(AnimationOutputTarget* target)
{
    DetachFromTarget();
    m_Target = target;
    AttachToTarget();
}

void AnimationPlayableOutput::DestroyOutput()
{
    DetachFromTarget();
    // With no target left, the detach in the destructor does nothing.
    m_Target = nullptr;
    ReleaseHandleAndScriptObject();
}

AnimationPlayableOutput* CreateAnimationPlayableOutput(PlayableGraph& graph)
{
    AnimationPlayableOutput* output = ZOLVA_NEW(AnimationPlayableOutput, kMemDirectorLabel)(&graph);
    AddOutput(graph, *output);
    return output;
}
