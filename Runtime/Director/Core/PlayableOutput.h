#pragma once

// The root end of a graph: names a source playable (and which of its output ports is read) and
// the consumer of what the tree below produces. The consumer's work is done by callbacks that
// each output type registers for director phases; the traversal only prepares the tree. This is
// the abstract base; output types derive from it.

#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/Containers/ListElement.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Director/Core/DirectorTypes.h"
#include "Runtime/Director/Core/PlayableHandle.h"
#include "Runtime/Scripting/ScriptingTypes.h"

// Called once per phase with every output that registered it for that phase.
typedef void (*DirectorPhaseCallback)(PlayableOutput* const* outputs, size_t count, int phase);

struct PhaseCallbackRecord
{
    DirectorPhaseCallback callback;
    int32_t phase;
};

class PlayableOutput : public ListElement
{
public:
    PlayableOutput(int32_t outputKind, PlayableGraph* graph);
    virtual ~PlayableOutput();

    virtual void OnRelease() {}
    virtual ScriptingClassPtr GetOutputType() const;
    virtual bool IsOfType(ScriptingClassPtr klass) const { return klass != nullptr && klass == GetOutputType(); }
    virtual int32_t GetOutputKind() const = 0;
    virtual void CollectPhaseCallbacks(dynamic_array<PhaseCallbackRecord>& records) = 0;
    // Null clears the source; a playable is accepted when its output kind is 3 or this output's.
    virtual bool SetSourcePlayable(Playable* playable);
    virtual void DetachFromConsumer(void*) {}
    virtual void SetSourceOutputPort(int port) { m_SourceOutputPort = port; }
    virtual void OnSourceChanged() = 0;
    virtual void OnPreEvaluate(const PlayableFrame&, int) {}

    // The live source, or null (none, stale handle, or destroyed).
    Playable* GetSourcePlayable() const;
    const HPlayable& GetSourceHandle() const { return m_Source; }
    int GetSourceOutputPort() const { return m_SourceOutputPort; }
    float GetWeight() const { return m_Weight; }
    void SetWeight(float weight) { m_Weight = weight; }
    PlayableGraph* GetGraph() const { return m_Graph; }
    bool IsSourceChanged() const { return m_SourceChanged != 0; }
    void SetSourceChanged(bool changed) { m_SourceChanged = changed ? 1 : 0; }
    HandleSlot* GetHandleSlot() const { return m_HandleSlot; }
    // Releases the handle slot (every handle becomes invalid) and the script reference.
    void ReleaseHandleAndScriptObject();

private:
    friend HPlayableOutput GetHandle(PlayableOutput& output);

    HandleSlot* m_HandleSlot;
    PlayableGraph* m_Graph;
    HPlayable m_Source;
    float m_Weight;
    int32_t m_OutputKindAtCreation;
    int32_t m_SourceOutputPort;

public:
    ScriptingGCHandle m_ScriptObject;

private:
    uint8_t m_SourceChanged;
};

HPlayableOutput GetHandle(PlayableOutput& output);
PlayableOutput* GetOutputFromHandle(const HPlayableOutput& handle);
