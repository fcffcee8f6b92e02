#pragma once

// A graph owns its playables and outputs; it is started and stopped through commands that the
// update manager applies at its next step, evaluated once per frame in one of the director
// phases (or on demand) and destroyed through a command as well.

#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/ListElement.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Director/Core/DirectorTypes.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableHandle.h"
#include "Runtime/Threading/AtomicNode.h"

class PlayableOutput;

class PlayableGraph : public ListElement
{
public:
    explicit PlayableGraph(const char* name);
    ~PlayableGraph();

    HandleSlot* m_HandleSlot;
    int32_t m_TimeSource;
    uint64_t m_EvaluationCounter;
    int32_t m_UpdatePhase;
    int32_t m_PlayableCount;
    double m_LastDeltaTime;
    List<Playable> m_Playables;
    dynamic_array<HPlayable> m_PendingDestruction;
    List<PlayableOutput> m_Outputs;
    uint8_t m_Flags;
    ScriptingGCHandle m_ScriptObject;
    uint8_t m_Evaluating;
    core::string m_Name;

    bool HasFlag(uint8_t flag) const { return (m_Flags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on) { m_Flags = on ? (uint8_t)(m_Flags | flag) : (uint8_t)(m_Flags & ~flag); }
    bool IsPlaying() const { return HasFlag(kGraphPlaying); }
    TimeSource GetTimeSource() const { return (TimeSource)m_TimeSource; }
    int GetUpdatePhase() const { return m_UpdatePhase; }
    int GetPlayableCount() const { return m_PlayableCount; }
    int GetOutputCount() const { return (int)m_Outputs.Count(); }
    double GetLastDeltaTime() const { return m_LastDeltaTime; }
    uint64_t GetEvaluationCounter() const { return m_EvaluationCounter; }
    const core::string& GetName() const { return m_Name; }
};

// ---- the process-wide graph lists (the update manager walks them) ----
List<PlayableGraph>& GetPlayingGraphs();
List<PlayableGraph>& GetIdleGraphs();

// ---- graph commands: queued from anywhere, applied on the main thread ----
struct GraphCommand
{
    AtomicNode link;
    PlayableGraph* graph;
    int32_t kind;
};

void QueueGraphCommand(PlayableGraph& graph, GraphCommandKind kind);
// Takes every queued command, oldest first; the records are freed. Returns how many.
int TakeGraphCommands(dynamic_array<GraphCommand>& out);
bool HasQueuedGraphCommands();
// Applies one command. True when the update lists must be rebuilt.
bool ApplyGraphCommand(PlayableGraph& graph, GraphCommandKind kind);
// Takes and applies queued commands, repeating while commands were queued meanwhile, at most
// maxPasses passes (the passes run go to passesRun when given). True when the update lists must
// be rebuilt.
bool ApplyQueuedGraphCommands(int maxPasses, int* passesRun = nullptr);

// Observer of applied commands, for the update manager (may be null).
typedef void (*GraphCommandObserver)(PlayableGraph& graph, GraphCommandKind kind);
void SetGraphCommandObserver(GraphCommandObserver observer);

// ---- graph operations ----
PlayableGraph* CreateGraph(const char* name);
HPlayableGraph GetHandle(PlayableGraph& graph);
PlayableGraph* GetGraphFromHandle(const HPlayableGraph& handle);
void AddPlayable(PlayableGraph& graph, Playable& playable);
void Play(PlayableGraph& graph);
void Stop(PlayableGraph& graph);
void Destroy(const HPlayableGraph& handle);
void SetTimeSource(PlayableGraph& graph, TimeSource source);
void SetUpdatePhase(PlayableGraph& graph, int phase);
void RefreshThreadSafety(PlayableGraph& graph);
void DropThreadSafety(PlayableGraph& graph);
void DestroyPlayable(PlayableGraph& graph, const HPlayable& handle);
void DestroySubgraph(PlayableGraph& graph, const HPlayable& handle);
void Evaluate(PlayableGraph& graph, EvaluationKind kind, double delta, bool inWorker = false);
void EvaluateNow(PlayableGraph& graph, double delta);
void PostEvaluate(PlayableGraph& graph);
void CleanUp(PlayableGraph& graph);
void DestroyAll(PlayableGraph& graph);
// The whole destruction: Destroy evaluation, DestroyAll, destructor, free (the Destroy command).
void DestroyGraphNow(PlayableGraph& graph);
// Adds an output (created by its type's creator) at the end of the graph's output list.
void AddOutput(PlayableGraph& graph, PlayableOutput& output);
// True when every playable of the graph is thread-safe (stops at the first that is not).
bool AllPlayablesThreadSafe(PlayableGraph& graph);

// Constructs a playable of type T under the Director label and adds it to the graph (dropping
// the graph's thread safety when the new node is not thread-safe). Freed by the graph.
template<class T, class... Args>
T* CreatePlayable(PlayableGraph& graph, Args&&... args)
{
    T* playable = ZOLVA_NEW(T, kMemDirectorLabel)(static_cast<Args&&>(args)...);
    AddPlayable(graph, *playable);
    if (!playable->IsThreadSafe())
        DropThreadSafety(graph);
    return playable;
}

extern const char* const kRecursiveGraphEvaluationMessage;
extern const char* const kGraphWithoutOutputsMessage;
