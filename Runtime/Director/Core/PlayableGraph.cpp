/*
 * Runs the life of playable graphs: play, stop and destroy requests are queued as commands and
 * applied later in batches, which evaluate the graph and move it between the playing and idle
 * lists. An evaluation walks the playables below each output in list order. PostEvaluate then
 * reports changed sources to the outputs, and CleanUp frees the playables whose destruction was
 * requested meanwhile. Destroying a playable therefore has two stages, unlinking and flagging at
 * once and freeing in CleanUp, so that no node vanishes under a running walk. The registry of
 * lists, commands and observer is shared by all graphs.
 */
#include "Runtime/Director/Core/PlayableGraph.h"

#include "Runtime/Director/Core/DirectorUpdateManager.h"
#include "Runtime/Director/Core/PlayableFrame.h"
#include "Runtime/Director/Core/PlayableOutput.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Threading/AtomicStack.h"

#include <unordered_set>
#include <utility>

const char* const kRecursiveGraphEvaluationMessage = "A PlayableGraph is being directly or indirectly evaluated recursively.";
const char* const kGraphWithoutOutputsMessage = "PlayableGraph being evaluated with no outputs. Playables will not be updated";

namespace
{
    // Graph-local bits kept beside the documented ones: a Destroy is queued (no further
    // command may name the graph, which the Destroy frees).
    enum : uint8_t { kGraphDestroyQueued = 0x10 };
    // m_Evaluating: an evaluation runs; an on-demand evaluation (with its phase work) runs.
    enum : uint8_t { kGraphInEvaluate = 0x1, kGraphInEvaluateNow = 0x2 };

    // A graph sits in idle from its creation and changes list when a Play or Stop command is
    // applied, not when it is requested.
    struct DirectorGraphRegistry
    {
        List<PlayableGraph> playing;
        List<PlayableGraph> idle;
        AtomicStack commands;
        GraphCommandObserver observer = nullptr;
    };

    DirectorGraphRegistry& GetDirectorGraphRegistry()
    {
        // Allocated once and not deleted, so the lists stay usable while other static objects are
        // being destroyed.
        static DirectorGraphRegistry* registry = new DirectorGraphRegistry();
        return *registry;
    }

    struct PhaseCallbackGroup
    {
        DirectorPhaseCallback callback;
        dynamic_array<PlayableOutput*> outputs;
    };

    // Every output's {phase, callback} pairs, grouped per phase by callback in first-appearance
    // order, each callback called once with its outputs.
    void RunGraphPhaseCallbacks(PlayableGraph& graph)
    {
        // All pairs are gathered before the first callback runs. If outputs A and B name callback
        // f and C names g in the same phase, the calls are f with A and B, then g with C.
        dynamic_array<std::pair<PlayableOutput*, PhaseCallbackRecord> > pairs(kMemTempAlloc);
        dynamic_array<PhaseCallbackRecord> records(kMemTempAlloc);
        for (PlayableOutput& output : graph.m_Outputs)
        {
            records.clear();
            output.CollectPhaseCallbacks(records);
            for (const PhaseCallbackRecord& record : records)
                pairs.push_back(std::make_pair(&output, record));
        }
        for (int phase = 0; phase < kDirectorPhaseCount; ++phase)
        {
            dynamic_array<PhaseCallbackGroup> groups(kMemTempAlloc);
            for (const auto& pair : pairs)
            {
                if (pair.second.phase != phase || pair.second.callback == nullptr)
                    continue;
                PhaseCallbackGroup* group = nullptr;
                for (PhaseCallbackGroup& g : groups)
                    if (g.callback == pair.second.callback)
                        group = &g;
                if (group == nullptr)
                {
                    // The pointer is good only until the next emplace_back, which may move the
                    // groups; that is why the group is searched anew for each pair.
                    group = &groups.emplace_back();
                    group->callback = pair.second.callback;
                    group->outputs.set_memory_label(kMemTempAlloc);
                }
                group->outputs.push_back(pair.first);
            }
            for (PhaseCallbackGroup& group : groups)
                group.callback(group.outputs.data(), group.outputs.size(), phase);
        }
    }
}

PlayableGraph::PlayableGraph(const char* name)
    : m_HandleSlot(nullptr)
    , m_TimeSource(kTimeSourceAudioClock)
    , m_EvaluationCounter(0xDEADBEEFu)
    , m_UpdatePhase(kDirectorDefaultUpdatePhase)
    , m_PlayableCount(0)
    , m_LastDeltaTime(0.0)
    , m_PendingDestruction(kMemDirectorLabel)
    , m_Flags(kGraphMayUseWorkers | kGraphTopologyChanged)
    , m_Evaluating(0)
    , m_Name(name != nullptr ? name : "")
{
}

PlayableGraph::~PlayableGraph()
{
    ReleaseHandleSlot(kHandleSlotPoolGraphs, m_HandleSlot);
    m_HandleSlot = nullptr;
    m_ScriptObject.ReleaseAndClear();
}

List<PlayableGraph>& GetPlayingGraphs() { return GetDirectorGraphRegistry().playing; }
List<PlayableGraph>& GetIdleGraphs() { return GetDirectorGraphRegistry().idle; }

void SetGraphCommandObserver(GraphCommandObserver observer) { GetDirectorGraphRegistry().observer = observer; }

void QueueGraphCommand(PlayableGraph& graph, GraphCommandKind kind)
{
    // The first Destroy closes the queue for this graph, so a second Destroy is dropped too and
    // the graph is freed once.
    if (graph.HasFlag(kGraphDestroyQueued))
        return;
    if (kind == kGraphCommandDestroy)
        graph.SetFlag(kGraphDestroyQueued, true);
    GraphCommand* command = ZOLVA_NEW(GraphCommand, kMemDirectorLabel)();
    command->graph = &graph;
    command->kind = kind;
    GetDirectorGraphRegistry().commands.Push(&command->link);
}

bool HasQueuedGraphCommands()
{
    return !GetDirectorGraphRegistry().commands.IsEmpty();
}

int TakeGraphCommands(dynamic_array<GraphCommand>& out)
{
    AtomicNode* chain = GetDirectorGraphRegistry().commands.PopAll();
    // The stack hands back the newest first.
    const size_t first = out.size();
    int count = 0;
    while (chain != nullptr)
    {
        GraphCommand* command = reinterpret_cast<GraphCommand*>(chain);
        // The next link has to be read before the command that holds it is deleted.
        chain = chain->Next();
        GraphCommand& copy = out.emplace_back();
        copy.link.SetNext(nullptr);
        copy.graph = command->graph;
        copy.kind = command->kind;
        ZOLVA_DELETE(command, kMemDirectorLabel);
        ++count;
    }
    // Restores queue order by swapping from both ends, touching only the entries added by this
    // call. C B A becomes A B C with one swap, and the middle entry stays.
    for (size_t i = first, j = out.size(); i + 1 < j; ++i, --j)
        std::swap(out[i], out[j - 1]);
    return count;
}

// Returns whether the caller has to rebuild what it derives from the graphs. After a Destroy the
// reference is dangling and must not be used.
bool ApplyGraphCommand(PlayableGraph& graph, GraphCommandKind kind)
{
    DirectorGraphRegistry& registry = GetDirectorGraphRegistry();
    ++graph.m_EvaluationCounter;
    bool rebuild = true;
    switch (kind)
    {
        case kGraphCommandPlay:
            graph.RemoveFromList();
            Evaluate(graph, kEvaluationStart, 0.0);
            // The second step gives the next evaluation a different frame id from the start
            // evaluation that just ran.
            ++graph.m_EvaluationCounter;
            registry.playing.push_back(graph);
            break;
        case kGraphCommandStop:
            graph.RemoveFromList();
            Evaluate(graph, kEvaluationStop, 0.0);
            registry.idle.push_back(graph);
            break;
        case kGraphCommandDestroy:
            // The observer is told before the graph is freed; for the other kinds it is told once
            // the command has taken effect.
            if (registry.observer != nullptr)
                registry.observer(graph, kind);
            DestroyGraphNow(graph);
            return true;
        case kGraphCommandRefreshThreadSafety:
        {
            const bool before = graph.HasFlag(kGraphMayUseWorkers);
            graph.SetFlag(kGraphMayUseWorkers, true);
            graph.SetFlag(kGraphMayUseWorkers, AllPlayablesThreadSafe(graph));
            // Only a changed flag calls for a rebuild: a graph that was allowed on workers and now
            // holds one playable that is not thread-safe goes from true to false.
            rebuild = before != graph.HasFlag(kGraphMayUseWorkers);
            break;
        }
        case kGraphCommandDropThreadSafety:
            graph.SetFlag(kGraphMayUseWorkers, false);
            break;
        default:
            rebuild = false;
            break;
    }
    if (registry.observer != nullptr)
        registry.observer(graph, kind);
    return rebuild;
}

bool ApplyQueuedGraphCommands(int maxPasses, int* passesRun)
{
    bool rebuild = false;
    int pass = 0;
    dynamic_array<GraphCommand> commands(kMemTempAlloc);
    // Applying a command can queue others, for example when an evaluation drops thread safety;
    // those wait for the next pass. Whatever remains after maxPasses stays queued for a later
    // call.
    for (; pass < maxPasses && HasQueuedGraphCommands(); ++pass)
    {
        commands.clear();
        TakeGraphCommands(commands);
        for (size_t i = 0; i < commands.size(); ++i)
        {
            PlayableGraph* graph = commands[i].graph;
            if (graph == nullptr)
                continue;
            const GraphCommandKind kind = (GraphCommandKind)commands[i].kind;
            // The call stands left of the || on purpose: the other way round, once rebuild is true
            // the remaining commands would be skipped.
            rebuild = ApplyGraphCommand(*graph, kind) || rebuild;
            // Nothing queued before the Destroy may reach the freed graph.
            if (kind == kGraphCommandDestroy)
                for (size_t j = i + 1; j < commands.size(); ++j)
                    if (commands[j].graph == graph)
                        commands[j].graph = nullptr;
        }
    }
    if (passesRun != nullptr)
        *passesRun = pass;
    return rebuild;
}

PlayableGraph* CreateGraph(const char* name)
{
    // The first graph brings up the update manager, which installs the steps that drive graphs.
    DirectorUpdateManager::Get();
    PlayableGraph* graph = ZOLVA_NEW(PlayableGraph, kMemDirectorLabel)(name);
    GetDirectorGraphRegistry().idle.push_back(*graph);
    return graph;
}

HPlayableGraph GetHandle(PlayableGraph& graph)
{
    return GetHandleOfSlot(kHandleSlotPoolGraphs, graph.m_HandleSlot, &graph, GetNullPlayableGraphHandle());
}

PlayableGraph* GetGraphFromHandle(const HPlayableGraph& handle)
{
    return static_cast<PlayableGraph*>(ResolveHandleSlot(kHandleSlotPoolGraphs, handle.slot, handle.version));
}

void AddPlayable(PlayableGraph& graph, Playable& playable)
{
    // A playable that comes from another graph is taken off that graph's count. One already listed
    // here is subtracted first, so adding it again leaves the count as it was: 3, 2, 3.
    if (PlayableGraph* previous = playable.GetGraph())
        if (previous != &graph && playable.IsInList())
            --previous->m_PlayableCount;
    if (playable.GetGraph() == &graph && playable.IsInList())
        --graph.m_PlayableCount;
    graph.m_Playables.push_back(playable);
    ++graph.m_PlayableCount;
    graph.SetFlag(kGraphTopologyChanged, true);
    playable.SetGraph(&graph);
}

bool AllPlayablesThreadSafe(PlayableGraph& graph)
{
    for (Playable& playable : graph.m_Playables)
        if (!playable.IsThreadSafe())
            return false;
    return true;
}

// The playing flag changes at once, while the list change waits for the queued command. A graph
// with the manual time source gets the flag but no command, so it is not put on the playing list.
void Play(PlayableGraph& graph)
{
    if (graph.IsPlaying())
        return;
    // The scan can only take the permission away. Once cleared, the flag comes back through a
    // refresh command, which sets it before scanning again.
    if (graph.HasFlag(kGraphMayUseWorkers))
        graph.SetFlag(kGraphMayUseWorkers, AllPlayablesThreadSafe(graph));
    if (graph.GetTimeSource() != kTimeSourceManual)
        QueueGraphCommand(graph, kGraphCommandPlay);
    graph.SetFlag(kGraphPlaying, true);
}

void Stop(PlayableGraph& graph)
{
    if (!graph.IsPlaying())
        return;
    QueueGraphCommand(graph, kGraphCommandStop);
    graph.SetFlag(kGraphPlaying, false);
}

void Destroy(const HPlayableGraph& handle)
{
    PlayableGraph* graph = GetGraphFromHandle(handle);
    if (graph == nullptr)
        return;
    // The script object and the handle are given up right away, but the graph itself lives until
    // the queued command is applied, because commands already queued still point to it.
    graph->m_ScriptObject.ReleaseAndClear();
    InvalidateHandleSlot(graph->m_HandleSlot);
    QueueGraphCommand(*graph, kGraphCommandDestroy);
}

void SetTimeSource(PlayableGraph& graph, TimeSource source)
{
    // The unsigned cast turns a negative value into a very large one, so a single comparison
    // refuses both ends of the range.
    if ((uint32_t)source > kTimeSourceManual)
    {
        ErrorStringFormat("Invalid PlayableGraph time source (%d).", (int)source);
        return;
    }
    if (source == kTimeSourceManual)
        QueueGraphCommand(graph, kGraphCommandStop);
    graph.m_TimeSource = source;
}

void SetUpdatePhase(PlayableGraph& graph, int phase)
{
    if (graph.IsPlaying())
        return;
    if (phase < 0 || phase >= kDirectorPhaseCount)
    {
        ErrorStringFormat("Invalid PlayableGraph update phase (%d).", phase);
        return;
    }
    graph.m_UpdatePhase = phase;
}

void RefreshThreadSafety(PlayableGraph& graph)
{
    if (graph.IsPlaying())
        QueueGraphCommand(graph, kGraphCommandRefreshThreadSafety);
}

// The flag is cleared immediately, and the queued command makes ApplyGraphCommand report a
// rebuild. Later calls find the flag cleared and queue nothing more.
void DropThreadSafety(PlayableGraph& graph)
{
    if (graph.IsPlaying() && graph.HasFlag(kGraphMayUseWorkers))
        QueueGraphCommand(graph, kGraphCommandDropThreadSafety);
    graph.SetFlag(kGraphMayUseWorkers, false);
}

// Unlinks and flags the node now and leaves the freeing to CleanUp. Until then the node stays in
// the graph's list and is still counted.
void DestroyPlayable(PlayableGraph& graph, const HPlayable& handle)
{
    Playable* playable = GetPlayableFromHandle(handle);
    // Only a node of this graph, once: a second request would free it twice.
    if (playable == nullptr || playable->GetGraph() != &graph || playable->IsDestroyed())
        return;
    DisconnectAllInputs(playable);
    DisconnectAllOutputs(playable);
    playable->SetFlag(kPlayableDestroyed, true);
    graph.m_PendingDestruction.push_back(handle);
    graph.SetFlag(kGraphTopologyChanged, true);
}

void DestroySubgraph(PlayableGraph& graph, const HPlayable& handle)
{
    Playable* root = GetPlayableFromHandle(handle);
    if (root == nullptr || root->IsDestroyed())
        return;
    DisconnectAllOutputs(root);
    // Inputs before their node, depth first; a node shared by several parents once.
    dynamic_array<Playable*> order(kMemTempAlloc);
    struct Pending
    {
        Playable* node;
        int next;
    };
    dynamic_array<Pending> stack(kMemTempAlloc);
    std::unordered_set<const Playable*> seen;
    stack.push_back(Pending{root, 0});
    seen.insert(root);
    while (!stack.empty())
    {
        Pending& top = stack.back();
        if (top.next < top.node->GetInputCount())
        {
            // The index advances before the push, since push_back may move the stack's storage and
            // leave top dangling.
            Playable* source = top.node->GetInput(top.next++).source;
            if (source != nullptr && !source->IsDestroyed() && seen.insert(source).second)
                stack.push_back(Pending{source, 0});
            continue;
        }
        order.push_back(top.node);
        stack.pop_back();
    }
    for (Playable* node : order)
        DestroyPlayable(graph, GetHandle(*node));
    graph.SetFlag(kGraphTopologyChanged, true);
}

// Walks every output that has a source; a playable that no output reaches is not visited. Nothing
// is freed here, so the caller runs CleanUp at a point where no walk is active.
void Evaluate(PlayableGraph& graph, EvaluationKind kind, double delta, bool inWorker)
{
    if ((graph.m_Evaluating & kGraphInEvaluate) != 0)
    {
        ErrorString(kRecursiveGraphEvaluationMessage);
        return;
    }
    graph.m_Evaluating |= kGraphInEvaluate;
    PlayableFrame frame(graph.m_EvaluationCounter, delta, kind, inWorker);
    graph.m_LastDeltaTime = delta;
    if (graph.m_Outputs.IsEmpty())
        WarningString(kGraphWithoutOutputsMessage);
    int position = 0;
    for (PlayableOutput& output : graph.m_Outputs)
    {
        output.OnPreEvaluate(frame, position);
        if (Playable* source = output.GetSourcePlayable())
        {
            // Each output walks with its own copy of the frame, so what one walk changes in it
            // does not carry over to the next output.
            PlayableFrame copy = frame;
            copy.output = &output;
            FrameVisit visit = {&copy, source, nullptr, position, delta, 1.0f, false};
            PlayableVisitor visitor = {&PreparePlayableFrame, true};
            WalkPlayable(visitor, visit);
            // Meeting a node that is not thread-safe while on a worker does not stop this walk; it
            // withdraws the permission for later evaluations.
            if (!visitor.allThreadSafe && copy.worker != 0)
                DropThreadSafety(graph);
            if (visit.subtreeChanged)
                output.SetSourceChanged(true);
        }
        ++position;
    }
    graph.m_Evaluating &= (uint8_t)~kGraphInEvaluate;
}

void EvaluateNow(PlayableGraph& graph, double delta)
{
    // Any bit refuses the call, so a phase callback cannot start another on-demand evaluation even
    // though the walk itself is over. Evaluate tests only its own bit, which lets the call below
    // through.
    if (graph.m_Evaluating != 0)
    {
        ErrorString(kRecursiveGraphEvaluationMessage);
        return;
    }
    graph.m_Evaluating |= kGraphInEvaluateNow;
    ++graph.m_EvaluationCounter;
    Evaluate(graph, kEvaluationManual, delta);
    // Outputs learn of changed sources before the phase callbacks use them, and CleanUp comes last
    // so that playables destroyed during the walk or the callbacks are freed after both.
    PostEvaluate(graph);
    RunGraphPhaseCallbacks(graph);
    graph.SetFlag(kGraphDeferredEvaluation, false);
    CleanUp(graph);
    ++graph.m_EvaluationCounter;
    graph.m_Evaluating &= (uint8_t)~kGraphInEvaluateNow;
}

void PostEvaluate(PlayableGraph& graph)
{
    for (PlayableOutput& output : graph.m_Outputs)
        if (output.IsSourceChanged())
        {
            output.OnSourceChanged();
            output.SetSourceChanged(false);
        }
}

void CleanUp(PlayableGraph& graph)
{
    for (PlayableOutput& output : graph.m_Outputs)
    {
        const HPlayable& source = output.GetSourceHandle();
        Playable* playable = GetPlayableFromHandle(source);
        // Outputs let go of a destroyed source before it is freed, so the next evaluation does not
        // start from it.
        if (playable == nullptr || playable->IsDestroyed())
            output.SetSourcePlayable(nullptr);
    }
    dynamic_array<HPlayable> pending(kMemTempAlloc);
    // Emptying the member first means that a playable destroyed during the Destroy calls below
    // joins a fresh list for the next CleanUp instead of changing the one being read.
    pending.swap(graph.m_PendingDestruction);
    // The array swapped in was made with the temporary label, but the member outlives this
    // function.
    graph.m_PendingDestruction.set_memory_label(kMemDirectorLabel);
    // Every playable is told first and freed after: a playable's Destroy may still reach others of
    // the same batch (a controller tearing down its own subgraph), which must not be freed yet.
    dynamic_array<Playable*> batch(kMemTempAlloc);
    for (const HPlayable& handle : pending)
        if (Playable* playable = GetPlayableFromHandle(handle))
            batch.push_back(playable);
    for (Playable* playable : batch)
        playable->Destroy();
    for (Playable* playable : batch)
    {
        playable->RemoveFromList();
        --graph.m_PlayableCount;
        ZOLVA_DELETE(playable, kMemDirectorLabel);
    }
}

void DestroyAll(PlayableGraph& graph)
{
    // DestroyPlayable leaves the node in m_Playables, so the loop can go on; nodes flagged earlier
    // are skipped and are already pending.
    for (Playable& playable : graph.m_Playables)
        DestroyPlayable(graph, GetHandle(playable));
    CleanUp(graph);
    while (!graph.m_Outputs.IsEmpty())
    {
        // Always takes the first output, since each round removes it from the list and frees it.
        PlayableOutput& output = *graph.m_Outputs.begin();
        output.OnRelease();
        output.ReleaseHandleAndScriptObject();
        output.RemoveFromList();
        ZOLVA_DELETE(&output, kMemDirectorLabel);
    }
}

void DestroyGraphNow(PlayableGraph& graph)
{
    graph.RemoveFromList();
    // This last evaluation runs with paused play states while all nodes still exist, so behaviours
    // can be told of the change before DestroyAll removes them.
    Evaluate(graph, kEvaluationDestroy, 0.0);
    DestroyAll(graph);
    ZOLVA_DELETE(&graph, kMemDirectorLabel);
}

// The order of adding is the order of evaluation, and it sets the position each output gets in
// OnPreEvaluate.
void AddOutput(PlayableGraph& graph, PlayableOutput& output)
{
    graph.m_Outputs.push_back(output);
}
