/*
 * Ties an output to its source playable through a versioned handle instead of a pointer, so a
 * source that has gone away reads as null. The output's own slot is taken on the first GetHandle
 * call and given back by ReleaseHandleAndScriptObject, which the destructor also runs.
 */
#include "Runtime/Director/Core/PlayableOutput.h"

#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"

PlayableOutput::PlayableOutput(int32_t outputKind, PlayableGraph* graph)
    : m_HandleSlot(nullptr)
    , m_Graph(graph)
    , m_Source(GetNullPlayableHandle())
    , m_Weight(1.0f)
    , m_OutputKindAtCreation(outputKind)
    , m_SourceOutputPort(0)
    , m_SourceChanged(0)
{
}

PlayableOutput::~PlayableOutput()
{
    ReleaseHandleAndScriptObject();
}

void PlayableOutput::ReleaseHandleAndScriptObject()
{
    ReleaseHandleSlot(kHandleSlotPoolOutputs, m_HandleSlot);
    // Clearing the pointer makes a second call, such as the destructor's, skip the slot.
    m_HandleSlot = nullptr;
    m_ScriptObject.ReleaseAndClear();
}

ScriptingClassPtr PlayableOutput::GetOutputType() const
{
    return GetCoreScriptingClasses()->Class(kCorePlayableOutput);
}

bool PlayableOutput::SetSourcePlayable(Playable* playable)
{
    if (playable == nullptr)
    {
        m_Source = GetNullPlayableHandle();
        return true;
    }
    // A refused playable leaves the previous source and the changed flag untouched.
    if (playable->GetOutputKind() != kPlayableOutputKindAny && playable->GetOutputKind() != GetOutputKind())
        return false;
    m_Source = GetHandle(*playable);
    m_SourceChanged = 1;
    return true;
}

Playable* PlayableOutput::GetSourcePlayable() const
{
    Playable* playable = GetPlayableFromHandle(m_Source);
    // The handle can still resolve after the playable was marked destroyed, so both tests are
    // needed.
    return playable != nullptr && !playable->IsDestroyed() ? playable : nullptr;
}

HPlayableOutput GetHandle(PlayableOutput& output)
{
    return GetHandleOfSlot(kHandleSlotPoolOutputs, output.m_HandleSlot, &output, GetNullPlayableOutputHandle());
}

PlayableOutput* GetOutputFromHandle(const HPlayableOutput& handle)
{
    return static_cast<PlayableOutput*>(ResolveHandleSlot(kHandleSlotPoolOutputs, handle.slot, handle.version));
}
