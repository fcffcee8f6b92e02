/*
 * Gives a graph's playables their per-frame processing call. The output registers a callback for
 * its graph's update phase; when that phase runs, the callback walks the nodes from each output's
 * source and calls ProcessFrame on those that are playing and not destroyed.
 */
#include "Runtime/Director/Core/ScriptPlayableOutput.h"

#include "Runtime/Director/Core/PlayableFrame.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"

ScriptPlayableOutput::ScriptPlayableOutput(PlayableGraph* graph)
    : PlayableOutput(kOutputKind, graph)
{
}

ScriptingClassPtr ScriptPlayableOutput::GetOutputType() const
{
    return GetScriptingClassByPath("ZolvaEngine.CoreModule.dll", "ZolvaEngine.Playables", "ScriptPlayableOutput");
}

void ScriptPlayableOutput::CollectPhaseCallbacks(dynamic_array<PhaseCallbackRecord>& records)
{
    // The graph's own phase: the nodes were prepared in this phase's evaluation just before.
    PlayableGraph* graph = GetGraph();
    const int phase = graph != nullptr ? graph->GetUpdatePhase() : kDirectorDefaultUpdatePhase;
    records.push_back(PhaseCallbackRecord{&ProcessScriptPlayableOutputs, phase});
}

ScriptPlayableOutput* CreateScriptPlayableOutput(PlayableGraph& graph, const char* name)
{
    ScriptPlayableOutput* output = ZOLVA_NEW(ScriptPlayableOutput, kMemDirectorLabel)(&graph);
    output->SetName(name);
    AddOutput(graph, *output);
    return output;
}

namespace
{
// Paused and delayed nodes (and their subtrees, through the combined play state) make no call.
bool ProcessScriptPlayableVisit(FrameVisit& visit)
{
    // Skipped nodes return true as well, so it is this test on the combined play state that
    // silences a paused subtree, not the return value.
    if (visit.frame->effectivePlayState == kPlayableStatePlaying && !visit.playable->IsDestroyed())
        visit.playable->ProcessFrame(visit, nullptr);
    return true;
}
}

void ProcessScriptPlayableOutputs(PlayableOutput* const* outputs, size_t count, int)
{
    for (size_t i = 0; i < count; ++i)
    {
        PlayableOutput* output = outputs[i];
        PlayableGraph* graph = output->GetGraph();
        Playable* source = output->GetSourcePlayable();
        if (graph == nullptr || source == nullptr)
            continue;
        // Built anew for each output from the graph's evaluation counter and last delta time.
        // Frame and visit live on the stack, so nothing may keep a pointer to them after
        // WalkPlayable returns.
        PlayableFrame frame(graph->GetEvaluationCounter(), graph->GetLastDeltaTime(), kEvaluationUpdate, false);
        frame.output = output;
        FrameVisit visit{&frame, source, nullptr, (int32_t)i, frame.deltaTime, 1.0f, false};
        PlayableVisitor visitor{&ProcessScriptPlayableVisit, true};
        WalkPlayable(visitor, visit);
    }
}
