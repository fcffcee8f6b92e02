/*
 * Checks how time, delay, speed, weight and play state behave on single nodes and travel from
 * parents to their inputs. The simpler tests call UpdateTime on nodes outside a graph; the others
 * connect nodes in a TimeGraph, give an output its source and run Update, which walks from the
 * outputs down. Nodes and outputs record what a walk handed them, and the checks read these
 * records afterwards. A node is reached only through an output's source, so SetSourcePlayable has
 * to come before the Update that is checked.
 */
#include "Runtime/Director/Core/Tests/DirectorTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

// Inside the helpers' namespace: the folder's files compile as one unit, and a using-directive
// would reach the files after this one.
namespace directortest
{

namespace
{
    // Owns one graph for the length of a test. The members are initialized in order, and the
    // output is created from the graph, so graph has to stay the first of the two.
    struct TimeGraph
    {
        PlayableGraph* graph = CreateGraph("time");
        RecordingOutput* output = AddRecordingOutput(*graph);
        ~TimeGraph() { DestroyGraphForTest(graph); }

        // A node that feeds several parents needs one output port for each, so shared nodes ask
        // for more than the default of one.
        CountingPlayable* Node(int outputs = 1)
        {
            CountingPlayable* node = CreatePlayable<CountingPlayable>(*graph);
            node->SetOutputCount(outputs);
            return node;
        }
        // One update evaluation as a phase step makes it.
        void Update(double delta)
        {
            // Raised before the walk so that each call counts as a new evaluation: a node is
            // prepared once per evaluation, however many paths lead to it.
            ++graph->m_EvaluationCounter;
            Evaluate(*graph, kEvaluationUpdate, delta);
        }
    };
}

TEST(PlayableTime, PlayStatesCombineDownTheTree)
{
    // The rows follow one order of precedence: a delayed parent makes the child delayed; otherwise
    // a child delay above 0 does, even under a paused parent; otherwise a pause on either side
    // wins. A child whose state says delayed but whose delay is 0 counts as playing.
    struct Case
    {
        int32_t parent;
        PlayableState child;
        double childDelay;
        PlayableState expected;
    } const cases[] = {
        {kPlayableStatePaused, kPlayableStatePlaying, 0.0, kPlayableStatePaused},
        {kPlayableStatePaused, kPlayableStatePlaying, 0.5, kPlayableStateDelayed},
        {kPlayableStatePlaying, kPlayableStatePlaying, 0.0, kPlayableStatePlaying},
        {kPlayableStatePlaying, kPlayableStatePaused, 0.0, kPlayableStatePaused},
        {kPlayableStatePlaying, kPlayableStateDelayed, 0.0, kPlayableStatePlaying},
        {kPlayableStatePlaying, kPlayableStatePaused, 0.5, kPlayableStateDelayed},
        {kPlayableStateDelayed, kPlayableStatePlaying, 0.0, kPlayableStateDelayed},
        {kPlayableStateDelayed, kPlayableStatePaused, 0.0, kPlayableStateDelayed},
    };
    for (const Case& c : cases)
    {
        Playable child(nullptr, nullptr, 0);
        child.SetPlayState(c.child);
        child.SetDelay(c.childDelay);
        EXPECT_EQ(c.expected, CombinePlayState(c.parent, child)) << c.parent << " over " << c.child << " delay " << c.childDelay;
    }
}

TEST(PlayableTime, UpdateTimeByWrapMode)
{
    // A row starts at time, advances by delta and expects the result together with flags that must
    // be on and flags that must be off; a flag in neither list is not checked. Loop takes the
    // remainder: 1.5 + 1.0 = 2.5 over a duration of 2 gives 0.5. Once and hold both stop at the
    // duration, 0.8 + 0.5 giving 1.0 rather than 1.3, but once reports done and hold reports held.
    // Loops no longer than 1e-6 stay at 0. The row just past that limit runs beyond its duration,
    // yet ends above its start time and expects no wrapped flag.
    struct Case
    {
        const char* name;
        TimeWrapMode mode;
        double duration, time, delta;
        double expected;
        uint32_t flagsSet, flagsClear;
    } const cases[] = {
        {"loop wraps", kTimeWrapLoop, 2.0, 1.5, 1.0, 0.5, kPlayableWrapped | kPlayableTimeAdvanced, kPlayableHeld},
        {"loop below the duration", kTimeWrapLoop, 2.0, 0.5, 1.0, 1.5, kPlayableTimeAdvanced, kPlayableWrapped},
        {"loop reaching the duration", kTimeWrapLoop, 2.0, 1.5, 0.5, 0.0, kPlayableWrapped, 0},
        {"loop of duration 0", kTimeWrapLoop, 0.0, 0.0, 0.3, 0.0, kPlayableWrapped, 0},
        {"loop at the 1e-6 limit", kTimeWrapLoop, 1e-6, 0.0, 0.3, 0.0, kPlayableWrapped, 0},
        {"loop just past the limit", kTimeWrapLoop, 2e-6, 0.0, 3e-6, std::fmod(3e-6, 2e-6), kPlayableTimeAdvanced, kPlayableWrapped},
        {"once to exactly the duration", kTimeWrapOnce, 1.0, 0.8, 0.5, 1.0, kPlayableDone | kPlayableTimeAdvanced, 0},
        {"once below the duration", kTimeWrapOnce, 1.0, 0.2, 0.5, 0.7, kPlayableTimeAdvanced, kPlayableDone},
        {"hold at the duration", kTimeWrapHold, 1.0, 0.8, 0.5, 1.0, kPlayableHeld, kPlayableDone},
        {"hold below", kTimeWrapHold, 1.0, 0.2, 0.5, 0.7, 0, kPlayableHeld},
    };
    for (const Case& c : cases)
    {
        Playable node(nullptr, nullptr, 0);
        node.SetWrapMode(c.mode);
        node.SetDuration(c.duration);
        node.SetTime(c.time);
        // Without this call the next update would keep the set time and ignore c.delta.
        node.UpdateTime(0.0); // consumes the explicit time
        node.UpdateTime(c.delta);
        EXPECT_DOUBLE_EQ(c.expected, node.GetTime()) << c.name;
        // Masking first leaves only the listed bits, so other flags on the node cannot fail the
        // row.
        EXPECT_EQ(c.flagsSet, node.GetFlags() & c.flagsSet) << c.name;
        EXPECT_EQ(0u, node.GetFlags() & c.flagsClear) << c.name;
        // The previous time is the one before the last update, here the start time of the row.
        EXPECT_EQ(c.time, node.GetPreviousTime()) << c.name;
    }
}

TEST(PlayableTime, OnceStaysAtTheDurationAndLoopRepeatsAtZero)
{
    // No wrap mode is set here: a new node already stops at its duration and reports done.
    Playable once(nullptr, nullptr, 0);
    once.SetDuration(1.0);
    once.SetTime(0.8);
    once.UpdateTime(0.0);
    once.UpdateTime(0.5);
    EXPECT_EQ(1.0, once.GetTime());
    for (int i = 0; i < 3; ++i)
    {
        once.UpdateTime(0.25);
        EXPECT_EQ(1.0, once.GetTime());
        EXPECT_TRUE(once.HasFlag(kPlayableDone));
    }
    Playable loop(nullptr, nullptr, 0);
    loop.SetWrapMode(kTimeWrapLoop);
    loop.SetDuration(0.0);
    // The 0.0 step matters too: a loop without length must stay at 0 even when no time passes.
    for (double dt : {0.1, 2.0, 0.0})
    {
        loop.UpdateTime(dt);
        EXPECT_EQ(0.0, loop.GetTime());
    }
    // Wrapped and held are cleared by every update.
    loop.SetDuration(10.0);
    // 0 + 1.0 stays below the duration of 10, so the wrapped flag left by the rounds above has to
    // go.
    loop.UpdateTime(1.0);
    EXPECT_FALSE(loop.HasFlag(kPlayableWrapped));
}

TEST(PlayableTime, AnExplicitTimeIsKeptForOneUpdate)
{
    Playable node(nullptr, nullptr, 0);
    node.UpdateTime(1.0);
    EXPECT_EQ(1.0, node.GetTime());
    node.SetTime(3.0);
    EXPECT_TRUE(node.HasFlag(kPlayableTimeSetExplicitly));
    // Setting a time moves the old one, 1.0, into the previous time at once, without waiting for
    // an update.
    EXPECT_EQ(1.0, node.GetPreviousTime());
    node.SetTime(3.0); // a second set keeps the previous time of the first
    EXPECT_EQ(1.0, node.GetPreviousTime());
    // This update only consumes the set time: its 0.5 is dropped and the node stays at 3.0. The
    // next one advances again, to 3.5.
    node.UpdateTime(0.5);
    EXPECT_EQ(3.0, node.GetTime());
    EXPECT_FALSE(node.HasFlag(kPlayableTimeAdvanced));
    EXPECT_FALSE(node.HasFlag(kPlayableTimeSetExplicitly));
    node.UpdateTime(0.5);
    EXPECT_EQ(3.5, node.GetTime());
    EXPECT_TRUE(node.HasFlag(kPlayableTimeAdvanced));
}

TEST(PlayableTime, ExplicitTimesReachTheInputsWhenAsked)
{
    TimeGraph g;
    CountingPlayable* top = g.Node();
    CountingPlayable* child = g.Node();
    CountingPlayable* grandchild = g.Node();
    ASSERT_TRUE(Connect(child, 0, top, -1));
    ASSERT_TRUE(Connect(grandchild, 0, child, -1));
    top->SetTime(2.0);
    EXPECT_EQ(0.0, child->GetTime()) << "not passed on without the flag";
    // Both nodes that have inputs get the flag, so that the time can travel two levels, from top
    // over child to grandchild.
    top->SetFlag(kPlayablePropagateSetTime, true);
    child->SetFlag(kPlayablePropagateSetTime, true);
    top->SetTime(4.0);
    EXPECT_EQ(4.0, child->GetTime());
    EXPECT_EQ(4.0, grandchild->GetTime());
}

TEST(PlayableTime, ExplicitTimesReachStackedSharedInputsOnce)
{
    // 40 levels of two nodes, each node taking both nodes of the level below: 2^40 paths.
    TimeGraph g;
    // The 81 nodes are cheap to visit once each, but following every path would take about 10^12
    // visits and never finish in practice. The test therefore fails by hanging if shared nodes are
    // not recognized.
    CountingPlayable* top = g.Node();
    std::vector<CountingPlayable*> level = {top};
    std::vector<CountingPlayable*> all = {top};
    for (int depth = 0; depth < 40; ++depth)
    {
        // One output port per node of the level above: 1 below the top, 2 everywhere else. Port p
        // then leads to parent p.
        std::vector<CountingPlayable*> below = {g.Node((int)level.size()), g.Node((int)level.size())};
        for (size_t p = 0; p < level.size(); ++p)
            for (CountingPlayable* child : below)
                ASSERT_TRUE(Connect(child, (int)p, level[p], -1));
        level = below;
        all.insert(all.end(), below.begin(), below.end());
    }
    for (CountingPlayable* node : all)
        node->SetFlag(kPlayablePropagateSetTime, true);
    top->SetTime(7.0);
    for (CountingPlayable* node : all)
        EXPECT_EQ(7.0, node->GetTime());
    top->SetTime(8.0); // a second propagation starts afresh
    // level now holds the deepest pair, so this checks that the second time came through all 40
    // levels. A visited mark surviving from the first propagation would leave 7.0 here.
    EXPECT_EQ(8.0, level.back()->GetTime());
}

TEST(PlayableTime, ADelayRunsOutAtTheParentsSpeed)
{
    TimeGraph g;
    CountingPlayable* parent = g.Node();
    CountingPlayable* child = g.Node();
    ASSERT_TRUE(Connect(child, 0, parent, -1));
    ASSERT_TRUE(g.output->SetSourcePlayable(parent));
    // The speed of the parent scales the time its inputs see, and with it the rate at which their
    // delays run down.
    parent->SetSpeed(2.0);
    child->SetDelay(0.25);

    g.Update(0.2);
    // 0.25 - 0.2 x 2 < 0: the child plays the remaining 0.075 at its effective speed 2.
    EXPECT_EQ(0.0, child->GetDelay());
    EXPECT_EQ(kPlayableStatePlaying, child->GetPlayState());
    // The step offers 0.2 x 2 = 0.4 against a delay of 0.25. The 0.15 left over is time at the
    // parent's speed, so it is divided by 2 to get the delta of 0.075.
    EXPECT_NEAR(0.075, child->lastDelta, 1e-12);
    EXPECT_NEAR(0.15, child->GetTime(), 1e-12);
    EXPECT_NEAR(0.4, parent->GetTime(), 1e-12);
    EXPECT_EQ(1, child->prepareFrames);

    // A delay still running: the child waits with delta 0 and is not prepared.
    CountingPlayable* late = g.Node();
    ASSERT_TRUE(Connect(late, 0, parent, -1));
    late->SetDelay(1.0);
    late->SetLeadTime(0.25f);
    // 0.25 x 2 = 0.5 is taken from the delay of 1.0, and 0.5 remains.
    g.Update(0.25);
    EXPECT_EQ(0.5, late->GetDelay());
    EXPECT_EQ(0.0, late->GetTime());
    EXPECT_EQ(0, late->prepareFrames);
    EXPECT_EQ(0, late->prepareData) << "lead time 0.25 is below the delay 0.5";
    // Another 0.125 x 2 = 0.25 goes, leaving a delay equal to the lead time of 0.25.
    g.Update(0.125);
    EXPECT_EQ(0.25, late->GetDelay());
    EXPECT_EQ(1, late->prepareData) << "lead time equal to the delay prepares data";
    ASSERT_FALSE(late->notifiedStates.empty());
    EXPECT_EQ(kPlayableStateDelayed, late->notifiedStates.back());
}

TEST(PlayableTime, ADelayRunningOutExactlyPlaysAtOnceWithNothingLeftOver)
{
    // The second delay is longer by a power of two, which a double holds exactly, so the remainder
    // of 1/1024 can be compared without a tolerance.
    for (double delay : {0.5, 0.5 + 1.0 / 1024.0})
    {
        TimeGraph g;
        CountingPlayable* parent = g.Node();
        CountingPlayable* child = g.Node();
        ASSERT_TRUE(Connect(child, 0, parent, -1));
        ASSERT_TRUE(g.output->SetSourcePlayable(parent));
        parent->SetSpeed(2.0);
        child->SetDelay(delay);
        // 0.25 s at the parent's speed 2 consumes 0.5 of the delay.
        g.Update(0.25);
        const bool ranOut = delay == 0.5;
        EXPECT_EQ(ranOut ? 0.0 : 1.0 / 1024.0, child->GetDelay()) << delay;
        // A delay that reaches exactly 0 counts as over within the same update: the child is
        // prepared, though with a delta of 0.
        EXPECT_EQ(ranOut ? 1 : 0, child->prepareFrames) << delay;
        EXPECT_EQ(0.0, child->GetTime()) << delay;
        ASSERT_FALSE(child->notifiedStates.empty());
        EXPECT_EQ(ranOut ? kPlayableStatePlaying : kPlayableStateDelayed, child->notifiedStates.back()) << delay;
        if (ranOut)
        {
            EXPECT_EQ(0.0, child->lastDelta);
        }
    }
}

TEST(PlayableTime, TheDelayHandedDownIsEachAncestorsDelayAtItsEffectiveSpeed)
{
    TimeGraph g;
    CountingPlayable* root = g.Node();
    CountingPlayable* waiting = g.Node();
    CountingPlayable* held = g.Node();
    CountingPlayable* leaf = g.Node();
    ASSERT_TRUE(Connect(waiting, 0, root, -1));
    ASSERT_TRUE(Connect(held, 0, waiting, -1));
    ASSERT_TRUE(Connect(leaf, 0, held, -1));
    ASSERT_TRUE(g.output->SetSourcePlayable(root));
    // Effective speeds multiply downwards: root 4, waiting 4 x 2 = 8, held 8 x 0.5 = 4.
    root->SetSpeed(4.0);
    waiting->SetSpeed(2.0);
    waiting->SetDelay(1.0);
    held->SetSpeed(0.5);
    held->SetDelay(0.25);
    g.Update(0.125);
    // waiting: 1 - 0.125 x 4 = 0.5 left, at its effective speed 8: 4; held (under a delayed
    // parent its delay is not consumed): 0.25 at 4.
    EXPECT_EQ(0.5, waiting->GetDelay());
    EXPECT_EQ(0.25, held->GetDelay());
    EXPECT_EQ(1, leaf->prepareData) << "no lead time needed for no delay of its own";
    // 0.5 x 8 + 0.25 x 4 = 5. The leaf is told the sum over its ancestors, not just the delay of
    // its direct parent.
    EXPECT_NEAR(0.5 * 8.0 + 0.25 * 4.0, leaf->lastParentDelay, 1e-12);
}

TEST(PlayableTime, ANodeReachedFromTwoOutputsIsPreparedOnce)
{
    TimeGraph g;
    RecordingOutput* second = AddRecordingOutput(*g.graph);
    CountingPlayable* a = g.Node();
    CountingPlayable* b = g.Node();
    // Two output ports, one for a and one for b, so that each output reaches this node by its own
    // path.
    CountingPlayable* shared = g.Node(2);
    ASSERT_TRUE(Connect(shared, 0, a, -1));
    ASSERT_TRUE(Connect(shared, 1, b, -1));
    ASSERT_TRUE(g.output->SetSourcePlayable(a));
    ASSERT_TRUE(second->SetSourcePlayable(b));
    g.Update(0.1);
    EXPECT_EQ(1, shared->prepareFrames);
    // A second visit in the same evaluation would have advanced it to 0.2.
    EXPECT_NEAR(0.1, shared->GetTime(), 1e-12) << "its time advances once";
    EXPECT_EQ(1, a->prepareFrames);
    EXPECT_EQ(1, b->prepareFrames);
    EXPECT_EQ((std::vector<int>{0}), g.output->preEvaluatePositions);
    EXPECT_EQ((std::vector<int>{1}), second->preEvaluatePositions);
    g.Update(0.1);
    EXPECT_EQ(2, shared->prepareFrames) << "once per evaluation, again in the next";
}

TEST(PlayableTime, APausedRootIsWalkedWithoutAdvancing)
{
    TimeGraph g;
    CountingPlayable* root = g.Node();
    CountingPlayable* child = g.Node();
    ASSERT_TRUE(Connect(child, 0, root, -1));
    ASSERT_TRUE(g.output->SetSourcePlayable(root));
    // Only the root is paused. The child keeps its own playing state and must learn of the pause
    // through the state combined on the way down.
    Pause(*root);
    g.Update(0.5);
    EXPECT_EQ(0.0, root->GetTime());
    EXPECT_EQ(0.0, child->GetTime());
    EXPECT_EQ(0, root->prepareFrames);
    EXPECT_EQ(0, child->prepareFrames);
    EXPECT_EQ((std::vector<int>{kPlayableStatePaused}), root->notifiedStates);
    EXPECT_EQ((std::vector<int>{kPlayableStatePaused}), child->notifiedStates) << "the subtree hears of the pause";
    // Nothing was stored up during the pause: the next update brings both nodes to 0.5, not to
    // 1.0.
    Play(*root);
    g.Update(0.5);
    EXPECT_EQ(0.5, root->GetTime());
    EXPECT_EQ(0.5, child->GetTime());
    EXPECT_EQ((std::vector<int>{kPlayableStatePaused, kPlayableStatePlaying}), child->notifiedStates);
}

TEST(PlayableTime, WeightsMultiplyDownTheTree)
{
    TimeGraph g;
    CountingPlayable* root = g.Node();
    CountingPlayable* mid = g.Node();
    CountingPlayable* leaf = g.Node();
    ASSERT_TRUE(Connect(mid, 0, root, -1));
    ASSERT_TRUE(Connect(leaf, 0, mid, -1));
    // An input weight is set on the parent but acts on the child at that port. The root has no
    // parent and gets 1, then 1 x 0.5 = 0.5 and 0.5 x 0.25 = 0.125. Powers of two keep these
    // products exact, so plain equality works.
    root->SetInputWeight(0, 0.5f);
    mid->SetInputWeight(0, 0.25f);
    ASSERT_TRUE(g.output->SetSourcePlayable(root));
    g.Update(0.1);
    EXPECT_EQ(1.0f, root->lastEffectiveWeight);
    EXPECT_EQ(0.5f, mid->lastEffectiveWeight);
    EXPECT_EQ(0.125f, leaf->lastEffectiveWeight);
}

TEST(PlayableTime, AWorkerWalkStopsAtTheFirstBehaviour)
{
    // Declared before the graph and thus destroyed after it, so the recorder is still there while
    // the graph is torn down.
    BehaviourRecorder recorder;
    TimeGraph g;
    CountingPlayable* root = g.Node();
    CountingPlayable* scripted = g.Node();
    CountingPlayable* below = g.Node();
    CountingPlayable* sibling = g.Node();
    ASSERT_TRUE(Connect(scripted, 0, root, -1));
    ASSERT_TRUE(Connect(sibling, 0, root, -1));
    ASSERT_TRUE(Connect(below, 0, scripted, -1));
    // In the method cache's encoding 4 is (1 << 2) | 0, the first record in generation 0.
    scripted->SetMethodCacheIndex(4); // stands for an attached behaviour
    ASSERT_TRUE(g.output->SetSourcePlayable(root));
    g.graph->SetFlag(kGraphMayUseWorkers, true);

    // Done by hand because Update has no argument for a worker walk; the final true asks for one.
    ++g.graph->m_EvaluationCounter;
    Evaluate(*g.graph, kEvaluationUpdate, 0.1, true);
    EXPECT_EQ(1, root->prepareFrames);
    EXPECT_EQ(0, scripted->prepareFrames);
    EXPECT_EQ(0, below->prepareFrames) << "the subtree below is not visited in the worker";
    EXPECT_TRUE(recorder.calls.empty()) << "no behaviour runs on a worker";
    EXPECT_FALSE(g.graph->HasFlag(kGraphMayUseWorkers)) << "the graph moves to the main thread";

    // The next evaluation, on the main thread, reaches what the worker left out. It is the first
    // time the scripted node is seen playing, so OnBehaviourPlay comes before PrepareFrame.
    g.Update(0.1);
    EXPECT_EQ(1, scripted->prepareFrames);
    EXPECT_EQ(1, below->prepareFrames);
    EXPECT_EQ((std::vector<std::string>{"OnBehaviourPlay", "PrepareFrame"}), recorder.NamesOf(scripted));
}

TEST(PlayableTime, PassthroughNodesVisitOnlyTheRequestedInput)
{
    TimeGraph g;
    CountingPlayable* root = g.Node();
    CountingPlayable* first = g.Node();
    CountingPlayable* second = g.Node();
    ASSERT_TRUE(Connect(first, 0, root, -1));
    ASSERT_TRUE(Connect(second, 0, root, -1));
    root->SetFlag(kPlayablePassthrough, true);
    RecordingOutput* other = AddRecordingOutput(*g.graph);
    ASSERT_TRUE(other->SetSourcePlayable(root));
    // The root is the source of output 1 only: requested port 1 is its second input.
    g.Update(0.1);
    EXPECT_EQ(0, first->prepareFrames);
    EXPECT_EQ(1, second->prepareFrames);
}

TEST(PlayableTime, NonFiniteTimesSpeedsAndDelaysNeitherCrashNorHang)
{
    // NaN compares false with everything and an infinite time has no finite remainder, so each
    // child below puts such a value into a different part of the delay, speed or wrap arithmetic.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    TimeGraph g;
    CountingPlayable* root = g.Node();
    ASSERT_TRUE(g.output->SetSourcePlayable(root));
    std::vector<CountingPlayable*> children;
    for (int i = 0; i < 6; ++i)
    {
        children.push_back(g.Node());
        ASSERT_TRUE(Connect(children.back(), 0, root, -1));
    }
    children[0]->SetSpeed(nan);
    children[1]->SetDelay(nan);
    children[2]->SetDelay(inf);
    children[3]->SetDuration(nan);
    children[3]->SetWrapMode(kTimeWrapLoop);
    children[4]->SetTime(inf);
    children[4]->SetWrapMode(kTimeWrapLoop);
    children[5]->SetDuration(-inf);
    children[5]->SetWrapMode(kTimeWrapHold);
    // The last, ordinary delta shows that the graph can still be evaluated after the non-finite
    // ones.
    for (double delta : {0.1, nan, inf, -inf, 0.1})
        g.Update(delta);
    // One prepare for each of the five deltas. The times of the children are deliberately left
    // unchecked.
    EXPECT_EQ(5, root->prepareFrames) << "every evaluation reaches the end";
}

TEST(PlayableTime, AVeryDeepChainIsWalkedWithoutRecursion)
{
    TimeGraph g;
    // A recursive walk would need a stack frame per level and could exhaust the stack at this
    // depth.
    const int depth = 100000;
    CountingPlayable* root = g.Node();
    ASSERT_TRUE(g.output->SetSourcePlayable(root));
    CountingPlayable* parent = root;
    for (int i = 0; i < depth; ++i)
    {
        CountingPlayable* child = g.Node();
        ASSERT_TRUE(Connect(child, 0, parent, -1));
        parent = child;
    }
    g.Update(0.25);
    // parent has moved down with the loop and is now the deepest node, so the walk must have
    // passed all the levels.
    EXPECT_EQ(1, parent->prepareFrames);
    EXPECT_EQ(0.25, parent->GetTime());
}
} // namespace directortest
