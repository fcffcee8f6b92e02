#pragma once

// The output script code makes for a graph of its own playables. Its consumer is the behaviours
// themselves: after the graph's evaluation in its update phase, every playing node below the
// source gets its "ProcessFrame" call with the frame's delta time and its own weight and speed.

#include "Runtime/Director/Core/PlayableOutput.h"

class ScriptPlayableOutput : public PlayableOutput
{
public:
    enum { kOutputKind = 1 };

    explicit ScriptPlayableOutput(PlayableGraph* graph);

    ScriptingClassPtr GetOutputType() const override;
    int32_t GetOutputKind() const override { return kOutputKind; }
    void CollectPhaseCallbacks(dynamic_array<PhaseCallbackRecord>& records) override;
    void OnSourceChanged() override {}

    const core::string& GetName() const { return m_Name; }
    void SetName(const char* name) { m_Name = name != nullptr ? name : ""; }

private:
    core::string m_Name;
};

// Creates the output and adds it to the graph; freed by the graph.
ScriptPlayableOutput* CreateScriptPlayableOutput(PlayableGraph& graph, const char* name);

// The phase callback: "ProcessFrame" for every playing node below each output's source.
void ProcessScriptPlayableOutputs(PlayableOutput* const* outputs, size_t count, int phase);
