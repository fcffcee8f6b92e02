/*
 * Follows a graph through playing, evaluation and destruction. Requests such as Play, Stop and
 * Destroy change some state at once and leave the rest to a queued command; applying the queue
 * moves graphs between the idle and playing lists, calls the behaviours and frees what was
 * destroyed. The queue, the two lists and the command observer are shared by the whole process, so
 * the tests apply what they queued and remove their graphs and observers before they end. What
 * happened is read from recording outputs, counting nodes and the observer.
 */
#include "Runtime/Director/Core/Tests/DirectorTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

// Inside the helpers' namespace: the folder's files compile as one unit, and a using-directive
// would reach the files after this one.
namespace directortest
{

namespace
{
    // Compares addresses and never reads through the pointer, so it can be asked about a graph
    // that has already been freed.
    bool GraphListHolds(List<PlayableGraph>& list, const PlayableGraph* graph)
    {
        for (PlayableGraph& g : list)
            if (&g == graph)
                return true;
        return false;
    }

    // Counting means taking the commands out, so they are queued again afterwards; without that, a
    // test that counts would lose the commands it is about to apply.
    int CountGraphCommandsQueued()
    {
        dynamic_array<GraphCommand> taken(kMemTempAlloc);
        const int count = TakeGraphCommands(taken);
        // Put them back in their order.
        for (const GraphCommand& command : taken)
            QueueGraphCommand(*command.graph, (GraphCommandKind)command.kind);
        return count;
    }

    // Records the commands applied during its lifetime. There is one observer and one Current
    // pointer, so two logs can't be alive together: the second would take over the first one's
    // calls, and its destructor would switch both off.
    struct CommandLog
    {
        // A graph whose Destroy has been applied is freed, so the stored pointer may be compared
        // but not followed.
        std::vector<std::pair<PlayableGraph*, int> > applied;
        // The observer is a plain function pointer and can't carry an object, so Observe finds the
        // log through this static. Returning a reference lets the constructor and destructor
        // assign it.
        static CommandLog*& Current()
        {
            static CommandLog* current = nullptr;
            return current;
        }
        static void Observe(PlayableGraph& graph, GraphCommandKind kind) { Current()->applied.push_back({&graph, (int)kind}); }
        CommandLog()
        {
            // Set before the observer is installed, because Observe uses Current() without a null
            // check; the destructor goes the opposite way for the same reason.
            Current() = this;
            SetGraphCommandObserver(&CommandLog::Observe);
        }
        ~CommandLog()
        {
            SetGraphCommandObserver(nullptr);
            Current() = nullptr;
        }
    };
}

// A manual graph is evaluated by its caller, so Play marks it as playing and has nothing to queue.
// The scaled-time graph is the contrast: its Play needs a command, and the graph changes lists
// only when that command is applied.
TEST(PlayableGraph, AManualGraphPlaysWithoutACommand)
{
    PlayableGraph* graph = CreateGraph("manual");
    EXPECT_TRUE(GraphListHolds(GetIdleGraphs(), graph));
    // AHundredThousandCommandsInOneFrame counts up from this same starting value.
    EXPECT_EQ(0xDEADBEEFu, graph->GetEvaluationCounter());
    EXPECT_EQ(kDirectorDefaultUpdatePhase, graph->GetUpdatePhase());
    EXPECT_EQ(kGraphMayUseWorkers | kGraphTopologyChanged, graph->m_Flags);
    {
        LogCapture log;
        SetTimeSource(*graph, (TimeSource)4);
        log.Expect(kLogTypeError, "Invalid PlayableGraph time source (4).");
        EXPECT_TRUE(log.Verify());
        // A new graph runs on the audio clock, and the refused value leaves that in place.
        EXPECT_EQ(kTimeSourceAudioClock, graph->GetTimeSource());
        SetTimeSource(*graph, kTimeSourceManual); // the last source
        EXPECT_EQ(kTimeSourceManual, graph->GetTimeSource());
        EXPECT_EQ(1u, log.Count());
    }
    // Left in the queue, this Stop would make the HasQueuedGraphCommands check below fail even
    // though Play queued nothing.
    ApplyAllGraphCommands(); // the Stop queued by the source change
    Play(*graph);
    EXPECT_TRUE(graph->IsPlaying());
    EXPECT_FALSE(HasQueuedGraphCommands());
    EXPECT_TRUE(GraphListHolds(GetIdleGraphs(), graph)) << "it stays out of the player loop";

    PlayableGraph* scaled = CreateGraph("scaled");
    SetTimeSource(*scaled, kTimeSourceScaledTime);
    Play(*scaled);
    // The one command is the Play, so changing the source to scaled time queued nothing here.
    EXPECT_EQ(1, CountGraphCommandsQueued());
    ApplyAllGraphCommands();
    EXPECT_TRUE(GraphListHolds(GetPlayingGraphs(), scaled));
    Stop(*scaled);
    ApplyAllGraphCommands();
    EXPECT_TRUE(GraphListHolds(GetIdleGraphs(), scaled));
    DestroyGraphForTest(scaled);
    DestroyGraphForTest(graph);
}

// Valid phases are 0 to 6; both ends are tried, then the value just beyond each.
TEST(PlayableGraph, UpdatePhasesAreCheckedAndKeptWhilePlaying)
{
    PlayableGraph* graph = CreateGraph("phase");
    LogCapture log;
    SetUpdatePhase(*graph, 6);
    EXPECT_EQ(6, graph->GetUpdatePhase());
    SetUpdatePhase(*graph, 0);
    EXPECT_EQ(0, graph->GetUpdatePhase());
    EXPECT_EQ(0u, log.Count());
    SetUpdatePhase(*graph, 7);
    log.Expect(kLogTypeError, "Invalid PlayableGraph update phase (7).");
    SetUpdatePhase(*graph, -1);
    log.Expect(kLogTypeError, "Invalid PlayableGraph update phase (-1).");
    EXPECT_TRUE(log.Verify());
    EXPECT_EQ(0, graph->GetUpdatePhase());

    SetUpdatePhase(*graph, 2);
    Play(*graph);
    // No commands have been applied yet: Play alone is enough to freeze the phase, and Stop alone
    // is enough to free it again.
    SetUpdatePhase(*graph, 5);
    EXPECT_EQ(2, graph->GetUpdatePhase()) << "ignored while playing";
    Stop(*graph);
    SetUpdatePhase(*graph, 5);
    EXPECT_EQ(5, graph->GetUpdatePhase());
    DestroyGraphForTest(graph);
}

TEST(PlayableGraph, DestroyingAGraphTwiceDestroysItOnce)
{
    CommandLog commands;
    PlayableGraph* graph = CreateGraph("twice");
    // Lives in the test because the output is freed with its graph; the count has to outlast it.
    int released = 0;
    RecordingOutput* output = AddRecordingOutput(*graph);
    output->released = &released;
    const HPlayableGraph handle = GetHandle(*graph);
    Destroy(handle);
    EXPECT_FALSE(IsGraphHandleValid(handle)) << "invalid at once, before the command runs";
    EXPECT_EQ(nullptr, GetGraphFromHandle(handle));
    // The handle is already stale here, so the second call queues no second Destroy.
    Destroy(handle);
    Play(*graph); // a command after the Destroy must not reach the freed graph
    ApplyAllGraphCommands();
    ASSERT_EQ(1u, commands.applied.size());
    EXPECT_EQ(kGraphCommandDestroy, commands.applied[0].second);
    EXPECT_EQ(1, released);
    // The graph is freed by now; its address is only looked for in the lists.
    EXPECT_FALSE(GraphListHolds(GetIdleGraphs(), graph));
    EXPECT_FALSE(GraphListHolds(GetPlayingGraphs(), graph));
    Destroy(GetNullPlayableGraphHandle());
    EXPECT_FALSE(HasQueuedGraphCommands());
}

// The order in the queue decides: a Play queued before the Destroy still runs, and the graph is
// freed after it.
TEST(PlayableGraph, CommandsQueuedBeforeADestroyAreAppliedAndLaterOnesDropped)
{
    CommandLog commands;
    PlayableGraph* graph = CreateGraph("ordered");
    Play(*graph);
    Destroy(GetHandle(*graph));
    {
        LogCapture log;
        // The argument is the largest number of passes over the queue, not of commands.
        ApplyQueuedGraphCommands(10);
        // The Start and the Destroy evaluations of a graph without outputs.
        log.Expect(kLogTypeWarning, kGraphWithoutOutputsMessage).Times(2);
    }
    ASSERT_EQ(2u, commands.applied.size());
    EXPECT_EQ(kGraphCommandPlay, commands.applied[0].second);
    EXPECT_EQ(kGraphCommandDestroy, commands.applied[1].second);
}

TEST(PlayableGraph, NoCommandIsQueuedForAGraphWaitingForItsDestroy)
{
    // While the commands are applied, a command of another graph plays the doomed one (as a
    // behaviour might); that Play would be taken in the next pass, after the graph is freed.
    struct PlayOnApply
    {
        // A local class can't have static data members, so the shared values live in static
        // functions that return references.
        static PlayableGraph*& Target()
        {
            static PlayableGraph* target = nullptr;
            return target;
        }
        static std::vector<int>& Kinds()
        {
            static std::vector<int> kinds;
            return kinds;
        }
        static void Observe(PlayableGraph& graph, GraphCommandKind kind)
        {
            // The doomed graph's own command comes through here too. The test skips it, so Play is
            // called while the other graph's command is being handled.
            if (&graph != Target())
                Play(*Target());
            Kinds().push_back(kind);
        }
    };
    PlayableGraph* other = CreateGraph("other");
    PlayableGraph* doomed = CreateGraph("doomed");
    // Play on a manual graph queues nothing, which would let this test pass without proving
    // anything; a clocked source makes the dropped command meaningful.
    SetTimeSource(*doomed, kTimeSourceScaledTime);
    PlayOnApply::Target() = doomed;
    // The vector is static, so entries from an earlier run of the test in the same process would
    // still be in it.
    PlayOnApply::Kinds().clear();
    // Queued ahead of the Destroy so that the observer calls Play while the doomed graph still
    // exists.
    QueueGraphCommand(*other, kGraphCommandDropThreadSafety);
    Destroy(GetHandle(*doomed));
    SetGraphCommandObserver(&PlayOnApply::Observe);
    {
        LogCapture log;
        ApplyQueuedGraphCommands(10);
        log.Expect(kLogTypeWarning, kGraphWithoutOutputsMessage); // the Destroy evaluation
    }
    SetGraphCommandObserver(nullptr);
    // No Play appears after the Destroy, neither in this pass nor in a later one.
    EXPECT_EQ((std::vector<int>{kGraphCommandDropThreadSafety, kGraphCommandDestroy}), PlayOnApply::Kinds());
    EXPECT_FALSE(HasQueuedGraphCommands());
    DestroyGraphForTest(other);
}

// Evaluation starts from the outputs: a node that no output reaches isn't visited even though the
// graph owns it. An output without a source is normal and silent, while a graph without any output
// earns a warning.
TEST(PlayableGraph, ASourcelessOutputLogsAndVisitsNothing)
{
    PlayableGraph* graph = CreateGraph("sourceless");
    RecordingOutput* output = AddRecordingOutput(*graph);
    CountingPlayable* node = CreatePlayable<CountingPlayable>(*graph);
    {
        LogCapture log;
        log.ForbidAll();
        // EvaluateNow moves the counter by itself; here Evaluate is called directly, so the test
        // does it.
        ++graph->m_EvaluationCounter;
        Evaluate(*graph, kEvaluationUpdate, 0.1);
    }
    EXPECT_EQ(0, node->prepareFrames);
    // The output still gets its call before the evaluation, once and with position 0.
    EXPECT_EQ((std::vector<int>{0}), output->preEvaluatePositions);
    EXPECT_EQ(0.1, graph->GetLastDeltaTime());

    PlayableGraph* empty = CreateGraph("empty");
    {
        LogCapture log;
        Evaluate(*empty, kEvaluationUpdate, 0.1);
        log.Expect(kLogTypeWarning, kGraphWithoutOutputsMessage);
    }
    DestroyGraphForTest(empty);
    DestroyGraphForTest(graph);
}

// Destruction has two stages. DestroyPlayable marks the node, undoes its links and puts it on the
// pending list; CleanUp sets outputs that used it to the null handle and frees it.
TEST(PlayableGraph, ADestroyedSourceIsNulledBeforeItIsFreed)
{
    PlayableGraph* graph = CreateGraph("nulled");
    RecordingOutput* output = AddRecordingOutput(*graph);
    CountingPlayable* source = CreatePlayable<CountingPlayable>(*graph);
    CountingPlayable* input = CreatePlayable<CountingPlayable>(*graph);
    input->SetOutputCount(1);
    ASSERT_TRUE(Connect(input, 0, source, -1));
    ASSERT_TRUE(output->SetSourcePlayable(source));
    const HPlayable handle = GetHandle(*source);
    EXPECT_EQ(2, graph->GetPlayableCount());

    DestroyPlayable(*graph, handle);
    // Reading the node is fine here, because its memory stays until CleanUp.
    EXPECT_TRUE(source->IsDestroyed());
    EXPECT_EQ(nullptr, output->GetSourcePlayable()) << "a destroyed source is not read";
    EXPECT_EQ(nullptr, input->GetOutput(0)) << "its links are undone at once";
    DestroyPlayable(*graph, handle); // a second request is not queued again
    EXPECT_EQ(1u, graph->m_PendingDestruction.size());
    // The output still stores the old handle between the two stages, which is why its source has
    // to be looked up through GetSourcePlayable and not taken from the raw slot.
    EXPECT_EQ(handle.slot, output->GetSourceHandle().slot);

    CleanUp(*graph);
    EXPECT_EQ(nullptr, output->GetSourceHandle().slot) << "the source is the null handle";
    // Both fields are compared with the null handle, so nothing is assumed about the version it
    // carries.
    EXPECT_EQ(GetNullPlayableHandle().version, output->GetSourceHandle().version);
    EXPECT_FALSE(IsPlayableHandleValid(handle));
    // The input survives: destroying a node only unlinks its inputs, unlike DestroySubgraph.
    EXPECT_EQ(1, graph->GetPlayableCount());
    EXPECT_TRUE(graph->m_PendingDestruction.empty());
    DestroyGraphForTest(graph);
}

TEST(PlayableGraph, AnOutputAcceptsItsOwnKindAndTheAnyKind)
{
    PlayableGraph* graph = CreateGraph("kinds");
    RecordingOutput* output = AddRecordingOutput(*graph);
    struct Case
    {
        int32_t kind;
        bool accepted;
    } const cases[] = {{0, true}, {kPlayableOutputKindAny, true}, {5, false}, {1, false}};
    for (const Case& c : cases)
    {
        // Drops the source accepted in the previous round, so that a refusal is seen as null and
        // not as the older node.
        ASSERT_TRUE(output->SetSourcePlayable(nullptr));
        CountingPlayable* node = CreatePlayable<CountingPlayable>(*graph, c.kind);
        // Clears the mark from the reset above. For kind 5 the refused call then leaves it false,
        // for kind 0 the accepted call sets it.
        output->SetSourceChanged(false);
        EXPECT_EQ(c.accepted, output->SetSourcePlayable(node)) << "kind " << c.kind;
        EXPECT_EQ(c.accepted ? node : nullptr, output->GetSourcePlayable()) << "kind " << c.kind;
        EXPECT_EQ(c.accepted, output->IsSourceChanged()) << "kind " << c.kind;
    }
    DestroyGraphForTest(graph);
}

// Both ways in, EvaluateNow and Evaluate, are refused while the graph is being evaluated, which
// accounts for the two messages.
TEST(PlayableGraph, EvaluateNowFromInsideTheEvaluationIsRefused)
{
    PlayableGraph* graph = CreateGraph("recursive");
    RecordingOutput* output = AddRecordingOutput(*graph);
    CountingPlayable* node = CreatePlayable<CountingPlayable>(*graph);
    ASSERT_TRUE(output->SetSourcePlayable(node));
    uint64_t counterInside = 0;
    int inner = 0;
    node->onPrepareFrame = [&](const FrameVisit&) {
        // Lets just the first visit try again. If the refusal ever stopped working, the nested
        // evaluation would otherwise call back into itself without end.
        if (inner++ > 0)
            return;
        counterInside = graph->GetEvaluationCounter();
        EvaluateNow(*graph, 1.0);
        EXPECT_EQ(counterInside, graph->GetEvaluationCounter()) << "changes nothing";
        Evaluate(*graph, kEvaluationUpdate, 1.0);
    };
    LogCapture log;
    EvaluateNow(*graph, 0.5);
    log.Expect(kLogTypeError, kRecursiveGraphEvaluationMessage).Times(2);
    EXPECT_TRUE(log.Verify());
    EXPECT_EQ(1, node->prepareFrames);
    // The inner calls use 1.0 so that a leak would show: with one of them let through, the time
    // would be 1.5.
    EXPECT_EQ(0.5, node->GetTime()) << "only the outer evaluation advanced the node";
    EXPECT_EQ(0.5, graph->GetLastDeltaTime());
    node->onPrepareFrame = nullptr;
    DestroyGraphForTest(graph);
}

// Outputs register pairs of callback and phase, and outputs sharing both are handed over in one
// call. In phase 3, a and c bring A and b brings B, giving A with {a, c} and then B with {b}. With
// c's phase 0 and the two calls of phase 4, that makes five.
TEST(PlayableGraph, EvaluateNowRunsThePhaseWorkGroupedByCallback)
{
    PlayableGraph* graph = CreateGraph("phases");
    RecordingOutput* a = AddRecordingOutput(*graph);
    RecordingOutput* b = AddRecordingOutput(*graph);
    RecordingOutput* c = AddRecordingOutput(*graph);
    a->pairs = {{&RecordingPhaseCallbackA, 3}, {&RecordingPhaseCallbackB, 4}};
    b->pairs = {{&RecordingPhaseCallbackB, 3}, {&RecordingPhaseCallbackA, 4}};
    c->pairs = {{&RecordingPhaseCallbackA, 3}, {&RecordingPhaseCallbackB, 0}};
    // Set beforehand to show that EvaluateNow clears it.
    graph->SetFlag(kGraphDeferredEvaluation, true);
    // The list of calls is shared between tests, so it has to start empty.
    PhaseCalls().clear();
    const uint64_t before = graph->GetEvaluationCounter();
    {
        LogCapture log;
        EvaluateNow(*graph, 0.0);
    }
    const std::vector<PhaseCall>& calls = PhaseCalls();
    ASSERT_EQ(5u, calls.size());
    // Phase order, then first appearance within a phase.
    EXPECT_EQ(0, calls[0].phase);
    EXPECT_EQ((std::vector<PlayableOutput*>{c}), calls[0].outputs);
    EXPECT_EQ(3, calls[1].phase);
    EXPECT_EQ(&RecordingPhaseCallbackA, calls[1].callback);
    EXPECT_EQ((std::vector<PlayableOutput*>{a, c}), calls[1].outputs);
    EXPECT_EQ(&RecordingPhaseCallbackB, calls[2].callback);
    EXPECT_EQ((std::vector<PlayableOutput*>{b}), calls[2].outputs);
    EXPECT_EQ(4, calls[3].phase);
    // B comes before A in phase 4 because output a, the first added, brings B there.
    EXPECT_EQ(&RecordingPhaseCallbackB, calls[3].callback);
    EXPECT_EQ(&RecordingPhaseCallbackA, calls[4].callback);
    EXPECT_FALSE(graph->HasFlag(kGraphDeferredEvaluation));
    // One EvaluateNow raises the counter by two, so code comparing counters must not expect a step
    // of one.
    EXPECT_EQ(before + 2, graph->GetEvaluationCounter());
    DestroyGraphForTest(graph);
}

TEST(PlayableGraph, StartStopAndDestroyReachTheBehaviours)
{
    BehaviourRecorder recorder;
    PlayableGraph* graph = CreateGraph("behaviours");
    SetTimeSource(*graph, kTimeSourceScaledTime);
    RecordingOutput* output = AddRecordingOutput(*graph);
    CountingPlayable* node = CreatePlayable<CountingPlayable>(*graph);
    // A nonzero index gives the node a behaviour; with 0 it counts as having none, as the
    // thread-safety test shows.
    node->SetMethodCacheIndex(4);
    ASSERT_TRUE(output->SetSourcePlayable(node));
    Play(*graph);
    // Checked before the commands are applied: Play itself recomputes the flag.
    EXPECT_FALSE(graph->HasFlag(kGraphMayUseWorkers)) << "Play finds the node with a behaviour";
    ApplyAllGraphCommands();
    EXPECT_EQ((std::vector<std::string>{"OnGraphStart", "OnBehaviourPlay"}), recorder.NamesOf(node));
    Stop(*graph);
    ApplyAllGraphCommands();
    // Stopping mirrors starting: the pause comes before the graph stop, as the graph start came
    // before the play.
    EXPECT_EQ((std::vector<std::string>{"OnGraphStart", "OnBehaviourPlay", "OnBehaviourPause", "OnGraphStop"}), recorder.NamesOf(node));
    Play(*graph);
    ApplyAllGraphCommands();
    // Forgets the second start, so the list below holds just the calls caused by the destruction.
    recorder.calls.clear();
    // A started node destroyed: the graph stop comes before the destroy call.
    DestroyPlayable(*graph, GetHandle(*node));
    CleanUp(*graph);
    EXPECT_EQ((std::vector<std::string>{"OnGraphStop", "OnPlayableDestroy"}), recorder.NamesOf(node));
    DestroyGraphForTest(graph);
}

// The graph is never played; the first EvaluateNow delivers the start calls and then prepares the
// frame in the same step, so the node already stands at 0.25. The second adds only a PrepareFrame.
TEST(PlayableGraph, TheFirstManualEvaluationStartsTheNodes)
{
    BehaviourRecorder recorder;
    PlayableGraph* graph = CreateGraph("manual start");
    RecordingOutput* output = AddRecordingOutput(*graph);
    CountingPlayable* node = CreatePlayable<CountingPlayable>(*graph);
    node->SetMethodCacheIndex(4);
    ASSERT_TRUE(output->SetSourcePlayable(node));
    EvaluateNow(*graph, 0.25);
    EXPECT_EQ((std::vector<std::string>{"OnGraphStart", "OnBehaviourPlay", "PrepareFrame"}), recorder.NamesOf(node));
    EXPECT_EQ(0.25, node->GetTime());
    EXPECT_EQ(1, output->sourceChanges) << "the new source is reported after the evaluation";
    EvaluateNow(*graph, 0.25);
    EXPECT_EQ((std::vector<std::string>{"OnGraphStart", "OnBehaviourPlay", "PrepareFrame", "PrepareFrame"}), recorder.NamesOf(node));
    EXPECT_EQ(0.5, node->GetTime());
    EXPECT_EQ(1, output->sourceChanges);
    DestroyGraphForTest(graph);
}

// Destroy called from inside a behaviour makes the handle invalid at once, but the graph must
// outlive the evaluation that is still walking through it. The memory goes when the queued command
// is applied.
TEST(PlayableGraph, AGraphDestroyedFromItsOwnBehaviourIsFreedAfterTheEvaluation)
{
    BehaviourRecorder recorder;
    PlayableGraph* graph = CreateGraph("self");
    RecordingOutput* output = AddRecordingOutput(*graph);
    CountingPlayable* node = CreatePlayable<CountingPlayable>(*graph);
    node->SetMethodCacheIndex(4);
    ASSERT_TRUE(output->SetSourcePlayable(node));
    const HPlayableGraph handle = GetHandle(*graph);
    recorder.onCall = [&](Playable&, PlayableBehaviourCall call) {
        if (call == kBehaviourPrepareFrame)
            Destroy(handle);
    };
    ++graph->m_EvaluationCounter;
    // A direct Evaluate, unlike the first EvaluateNow, sends no OnGraphStart, so the expected list
    // begins with OnBehaviourPlay.
    Evaluate(*graph, kEvaluationUpdate, 0.1);
    EXPECT_EQ(1, node->prepareFrames);
    EXPECT_FALSE(IsGraphHandleValid(handle));
    // Removed before the teardown, which calls the behaviours again.
    recorder.onCall = nullptr;
    // This frees the graph, so no DestroyGraphForTest follows.
    ApplyAllGraphCommands();
    EXPECT_FALSE(GraphListHolds(GetIdleGraphs(), graph));
    EXPECT_EQ((std::vector<std::string>{"OnBehaviourPlay", "PrepareFrame", "OnBehaviourPause", "OnPlayableDestroy"}), recorder.NamesOf(node));
}

// The nodes form a diamond: shared feeds left and right, both feed root, and root feeds parent. A
// node is listed after its inputs, so the order is shared, left, right, root, with shared listed
// once although two paths lead to it.
TEST(PlayableGraph, DestroyingASubgraphTakesTheInputsFirst)
{
    PlayableGraph* graph = CreateGraph("subgraph");
    RecordingOutput* output = AddRecordingOutput(*graph);
    CountingPlayable* root = CreatePlayable<CountingPlayable>(*graph);
    CountingPlayable* left = CreatePlayable<CountingPlayable>(*graph);
    CountingPlayable* right = CreatePlayable<CountingPlayable>(*graph);
    CountingPlayable* shared = CreatePlayable<CountingPlayable>(*graph);
    CountingPlayable* parent = CreatePlayable<CountingPlayable>(*graph);
    for (CountingPlayable* p : {root, left, right})
        p->SetOutputCount(1);
    // An output port feeds one destination, so a node with two consumers needs two ports.
    shared->SetOutputCount(2);
    ASSERT_TRUE(Connect(left, 0, root, -1));
    ASSERT_TRUE(Connect(right, 0, root, -1));
    ASSERT_TRUE(Connect(shared, 0, left, -1));
    ASSERT_TRUE(Connect(shared, 1, right, -1));
    ASSERT_TRUE(Connect(root, 0, parent, -1));
    ASSERT_TRUE(output->SetSourcePlayable(parent));

    DestroySubgraph(*graph, GetHandle(*root));
    const dynamic_array<HPlayable>& pending = graph->m_PendingDestruction;
    ASSERT_EQ(4u, pending.size()) << "the shared input once";
    EXPECT_EQ(GetHandle(*shared).slot, pending[0].slot);
    EXPECT_EQ(GetHandle(*left).slot, pending[1].slot);
    EXPECT_EQ(GetHandle(*right).slot, pending[2].slot);
    EXPECT_EQ(GetHandle(*root).slot, pending[3].slot);
    // The link upwards is cut at once, and the walk never climbs to parent. Of the five nodes, one
    // is left after CleanUp.
    EXPECT_EQ(nullptr, parent->GetInput(0).source);
    EXPECT_FALSE(parent->IsDestroyed());
    CleanUp(*graph);
    EXPECT_EQ(1, graph->GetPlayableCount());
    DestroyGraphForTest(graph);
}

// Asking the wrong graph does nothing. If the node were put on that graph's pending list, it would
// be freed while its real owner still held it.
TEST(PlayableGraph, APlayableOfAnotherGraphIsNotDestroyedHere)
{
    PlayableGraph* mine = CreateGraph("mine");
    PlayableGraph* theirs = CreateGraph("theirs");
    CountingPlayable* node = CreatePlayable<CountingPlayable>(*theirs);
    DestroyPlayable(*mine, GetHandle(*node));
    EXPECT_FALSE(node->IsDestroyed());
    EXPECT_TRUE(mine->m_PendingDestruction.empty());
    DestroyGraphForTest(mine);
    DestroyGraphForTest(theirs);
}

// A command queued while commands are being applied waits for the next pass, and the pass limit
// keeps such a chain from holding up the frame for ever.
TEST(PlayableGraph, CommandPassesStopAtTheLimit)
{
    // Every applied command of the chain queues the next one, as a callback might.
    struct Requeue
    {
        static int& Left()
        {
            static int left = 0;
            return left;
        }
        static void Observe(PlayableGraph& graph, GraphCommandKind kind)
        {
            // The kind is tested first, so other commands don't use up the count. Starting from 9,
            // passes 1 to 9 each queue one more and pass 10 ends with an empty queue; starting
            // from 10, pass 10 still queues one, which stays behind.
            if (kind == kGraphCommandDropThreadSafety && Left()-- > 0)
                QueueGraphCommand(graph, kGraphCommandDropThreadSafety);
        }
    };
    PlayableGraph* graph = CreateGraph("passes");
    SetGraphCommandObserver(&Requeue::Observe);
    struct Case
    {
        int requeues;
        bool leftOver;
    } const cases[] = {{9, false}, {10, true}};
    for (const Case& c : cases)
    {
        Requeue::Left() = c.requeues;
        QueueGraphCommand(*graph, kGraphCommandDropThreadSafety);
        ApplyQueuedGraphCommands(10);
        EXPECT_EQ(c.leftOver, HasQueuedGraphCommands()) << c.requeues << " requeues";
        // Taken off while the rest is drained, so that the leftover command can't extend the
        // chain, and put back for the next case.
        SetGraphCommandObserver(nullptr);
        ApplyAllGraphCommands();
        SetGraphCommandObserver(&Requeue::Observe);
    }
    SetGraphCommandObserver(nullptr);
    DestroyGraphForTest(graph);
}

TEST(PlayableGraph, AHundredThousandCommandsInOneFrame)
{
    CommandLog commands;
    PlayableGraph* graph = CreateGraph("many");
    // Even numbers refresh and odd ones drop, so the first and last commands differ and the check
    // on both ends proves the order.
    for (int i = 0; i < 100000; ++i)
        QueueGraphCommand(*graph, i % 2 == 0 ? kGraphCommandRefreshThreadSafety : kGraphCommandDropThreadSafety);
    // All the commands were queued before the call, so their number doesn't run into the limit of
    // 10 passes.
    ApplyQueuedGraphCommands(10);
    EXPECT_FALSE(HasQueuedGraphCommands());
    ASSERT_EQ(100000u, commands.applied.size());
    EXPECT_EQ(kGraphCommandRefreshThreadSafety, commands.applied.front().second) << "oldest first";
    EXPECT_EQ(kGraphCommandDropThreadSafety, commands.applied.back().second);
    EXPECT_EQ(0xDEADBEEFu + 100000u, graph->GetEvaluationCounter()) << "each command counts once";
    DestroyGraphForTest(graph);
}

// The flag isn't followed live: giving a node a behaviour changes nothing until a Play or a
// refresh looks at the nodes again. ApplyQueuedGraphCommands returns true when the flag changed
// and the lists have to be rebuilt.
TEST(PlayableGraph, ThreadSafetyIsRecomputedOnPlayAndRefresh)
{
    PlayableGraph* graph = CreateGraph("safety");
    SetTimeSource(*graph, kTimeSourceScaledTime);
    CountingPlayable* node = CreatePlayable<CountingPlayable>(*graph);
    EXPECT_TRUE(graph->HasFlag(kGraphMayUseWorkers));
    Play(*graph);
    ApplyAllGraphCommands();
    EXPECT_TRUE(graph->HasFlag(kGraphMayUseWorkers));
    node->SetMethodCacheIndex(8);
    RefreshThreadSafety(*graph);
    EXPECT_TRUE(ApplyQueuedGraphCommands(10)) << "the flag changed: the lists are rebuilt";
    EXPECT_FALSE(graph->HasFlag(kGraphMayUseWorkers));
    RefreshThreadSafety(*graph);
    EXPECT_FALSE(ApplyQueuedGraphCommands(10)) << "unchanged: no rebuild";
    node->SetMethodCacheIndex(0);
    RefreshThreadSafety(*graph);
    EXPECT_TRUE(ApplyQueuedGraphCommands(10));
    EXPECT_TRUE(graph->HasFlag(kGraphMayUseWorkers));
    DropThreadSafety(*graph);
    EXPECT_FALSE(graph->HasFlag(kGraphMayUseWorkers)) << "cleared at once";
    // The flag is already clear when this command is applied, yet the rebuild is still reported,
    // so the drop isn't lost on the caller.
    EXPECT_TRUE(ApplyQueuedGraphCommands(10));
    DestroyGraphForTest(graph);
}
} // namespace directortest
