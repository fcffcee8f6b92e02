/*
 * Exercises three pieces of the playable core: links between nodes, the handles that name nodes,
 * and the pool that supplies their connection blocks. A link is stored twice, as an input entry on
 * the destination and an output entry on the source, so the link tests read both ends after a call
 * that succeeds or is refused. These tests take their nodes from LooseNodes, which unlinks and
 * frees them when the test ends. The handle tests create and delete nodes by hand, because the
 * moment a slot is freed is what they measure. Expected log messages are stated after the call
 * that produces them and then verified.
 */
#include "Runtime/Director/Core/Tests/DirectorTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

// Inside the helpers' namespace: the folder's files compile as one unit, and a using-directive
// would reach the files after this one.
namespace directortest
{

namespace
{
    // Nodes owned by the test, outside any graph.
    struct LooseNodes
    {
        // Owns the nodes in creation order; tests hold plain pointers into this list and must not
        // delete them.
        std::vector<Playable*> nodes;
        // The default of one output matters: Connect refuses an output port outside 0 .. count -
        // 1, so a node made with 0 outputs can't act as a source until its count is raised.
        Playable* Make(int outputs = 1, int32_t kind = 0)
        {
            Playable* node = ZOLVA_NEW(Playable, kMemDirector)(nullptr, nullptr, kind);
            node->SetOutputCount(outputs);
            nodes.push_back(node);
            return node;
        }
        // A mixer whose inputs are the given number of new sources, connected in order.
        Playable* Mixer(int sourceCount, std::vector<Playable*>& sources)
        {
            Playable* mixer = Make();
            for (int i = 0; i < sourceCount; ++i)
            {
                sources.push_back(Make());
                // Port -1 appends an input, so with an empty list passed in, sources[i] feeds
                // input i. The check is EXPECT because the ASSERT macros return without a value,
                // which a function returning a pointer can't do.
                EXPECT_TRUE(Connect(sources.back(), 0, mixer, -1));
            }
            return mixer;
        }
        // Two passes: by the time the first node is freed, no entry of the group names another
        // node, so the deletes can run in any order.
        ~LooseNodes()
        {
            for (Playable* node : nodes)
            {
                DisconnectAllInputs(node);
                DisconnectAllOutputs(node);
            }
            for (Playable* node : nodes)
                ZOLVA_DELETE(node, kMemDirector);
        }
    };

    // The 0 in the text is the output port passed to Connect, so refusing another port needs
    // another string.
    const char* const kBusyOutput0 = "Cannot connect output 0, it is already connected, the tree topology will be invalid. Disconnect it first";
}

// A refused index must leave both nodes as they were. If a's output entry stayed, it would name a
// mixer that doesn't list a, and the next Connect from that port would be refused as busy.
TEST(PlayableConnections, ConnectingPastTheLastInputFailsAndUndoesTheOutputEntry)
{
    LooseNodes n;
    Playable* mixer = n.Make();
    Playable* a = n.Make();
    Playable* b = n.Make();
    // Entries made by SetInputCount start with weight 0, while entries appended through port -1
    // start with weight 1. The weight check below depends on that difference.
    mixer->SetInputCount(2);

    LogCapture log;
    log.ForbidAll();
    // The input count is 2: index 2 is one past the last entry and fails without a message.
    EXPECT_FALSE(Connect(a, 0, mixer, 2));
    EXPECT_EQ(nullptr, a->GetOutput(0)) << "the output entry made by the same call is cleared again";
    EXPECT_EQ(2, mixer->GetInputCount());
    // The last entry itself (index 1) is accepted and keeps its weight (0 from SetInputCount).
    EXPECT_TRUE(Connect(b, 0, mixer, 1));
    EXPECT_EQ(b, mixer->GetInput(1).source);
    EXPECT_EQ(0, mixer->GetInput(1).port);
    EXPECT_EQ(0.0f, mixer->GetInput(1).weight);
    EXPECT_EQ(mixer, b->GetOutput(0));
    // A null destination succeeds and changes nothing.
    EXPECT_TRUE(Connect(a, 0, nullptr, 0));
    EXPECT_EQ(nullptr, a->GetOutput(0));
}

// An output feeds at most one destination, and a second Connect doesn't move the link. Since the
// call asks for an append, a count of 0 on the second node shows that no input entry is left
// behind by the refusal.
TEST(PlayableConnections, ABusyOutputIsRefusedWithItsPortAndNothingChanges)
{
    LooseNodes n;
    Playable* source = n.Make();
    Playable* first = n.Make();
    Playable* second = n.Make();
    ASSERT_TRUE(Connect(source, 0, first, -1));

    LogCapture log;
    EXPECT_FALSE(Connect(source, 0, second, -1));
    log.Expect(kLogTypeError, kBusyOutput0);
    EXPECT_TRUE(log.Verify());
    EXPECT_EQ(first, source->GetOutput(0));
    EXPECT_EQ(0, second->GetInputCount());
    EXPECT_EQ(1, first->GetInputCount());

    // Output ports outside 0 .. count - 1 (1 here) are refused with their own message.
    EXPECT_FALSE(Connect(source, 1, second, -1));
    log.Expect(kLogTypeError, "attempting to explicitely set an output connection to a non-existing port");
    EXPECT_TRUE(log.Verify());
    EXPECT_EQ(0, second->GetInputCount());
}

// Disconnecting empties an entry but doesn't remove it. Afterwards GetInputWeight(1) answers 1,
// not the -1 given for an index out of range, so later inputs would keep their indices.
TEST(PlayableConnections, DisconnectingChecksTheIndexAndRestoresTheWeight)
{
    LooseNodes n;
    std::vector<Playable*> sources;
    Playable* mixer = n.Mixer(2, sources);
    Playable* a = sources[0];
    Playable* b = sources[1];
    // Any value other than 1 will do here; it makes the reset to 1 visible after the disconnect.
    mixer->SetInputWeight(1, 0.25f);

    LogCapture log;
    DisconnectInput(mixer, 5);
    log.Expect(kLogTypeError, "Attempt to disconnect invalid input (5)");
    DisconnectInput(mixer, 2); // one past the last
    log.Expect(kLogTypeError, "Attempt to disconnect invalid input (2)");
    EXPECT_TRUE(log.Verify());
    // Without this the two messages above would be included in the count of 0 expected after the
    // valid disconnect.
    log.Clear();
    EXPECT_EQ(b, mixer->GetInput(1).source);

    DisconnectInput(mixer, 1); // the last
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(nullptr, mixer->GetInput(1).source);
    EXPECT_EQ(-1, mixer->GetInput(1).port);
    EXPECT_EQ(1.0f, mixer->GetInputWeight(1)) << "the weight is back to 1";
    EXPECT_EQ(nullptr, b->GetOutput(0)) << "the source's output entry is cleared too";
    EXPECT_EQ(mixer, a->GetOutput(0));

    // The mixer was made with one output, so port 1 is one past its last.
    mixer->ClearOutputConnection(1);
    log.Expect(kLogTypeError, "Attempt to disconnect invalid output (1)");
    EXPECT_TRUE(log.Verify());
}

// A read out of range answers -1. Stored weights can't be negative, so that answer can't be
// mistaken for a real weight.
TEST(PlayableConnections, InputWeightsOutOfRangeOrNegative)
{
    LooseNodes n;
    Playable* mixer = n.Make();
    mixer->SetInputCount(2);
    mixer->SetInputWeight(0, 0.5f);
    mixer->SetInputWeight(1, 0.75f);

    // With two inputs, -1 and 2 are the nearest indices outside the range, and 1 and 0 are the
    // ends inside it.
    struct Case
    {
        int index;
        float expected;
    } const reads[] = {{7, -1.0f}, {2, -1.0f}, {-1, -1.0f}, {1, 0.75f}, {0, 0.5f}};
    for (const Case& c : reads)
        EXPECT_EQ(c.expected, mixer->GetInputWeight(c.index)) << "index " << c.index;

    mixer->SetInputWeight(0, -0.5f);
    EXPECT_EQ(0.5f, mixer->GetInputWeight(0)) << "a negative weight changes nothing";
    // NaN compares false with everything, so a check that rejects only weight < 0 would let it
    // through; the condition has to accept weight >= 0 instead.
    mixer->SetInputWeight(0, std::nanf(""));
    EXPECT_EQ(0.5f, mixer->GetInputWeight(0)) << "NaN is refused like a negative weight";
    // Writing past the end adds no entry: the read that follows still answers -1.
    mixer->SetInputWeight(2, 0.3f);
    EXPECT_EQ(-1.0f, mixer->GetInputWeight(2));
    mixer->SetInputWeight(0, 0.0f);
    EXPECT_EQ(0.0f, mixer->GetInputWeight(0)) << "zero is the smallest weight accepted";
}

// The accepted range is 0 to kMaxPlayablePortCount, both included. The messages spell out 65536
// and 65537, so changing the constant means changing these texts too.
TEST(PlayableConnections, PortCountsAreCheckedAtTheirLimits)
{
    LooseNodes n;
    Playable* node = n.Make(0);
    LogCapture log;

    EXPECT_FALSE(node->SetInputCount(-1));
    log.Expect(kLogTypeError, "Playable Input Count cannot be a negative number.");
    EXPECT_FALSE(node->SetOutputCount(-1));
    log.Expect(kLogTypeError, "Playable Output Count cannot be a negative number.");
    EXPECT_TRUE(log.Verify());

    EXPECT_TRUE(node->SetInputCount(0));
    // Growing from 0 to the limit in one step makes the last index the one most likely to show
    // entries left unfilled.
    EXPECT_TRUE(node->SetInputCount(kMaxPlayablePortCount));
    EXPECT_EQ(kMaxPlayablePortCount, node->GetInputCount());
    EXPECT_EQ(0.0f, node->GetInput(kMaxPlayablePortCount - 1).weight) << "added inputs are zero-filled";
    EXPECT_EQ(0, node->GetInput(kMaxPlayablePortCount - 1).port);
    EXPECT_FALSE(node->SetInputCount(kMaxPlayablePortCount + 1));
    log.Expect(kLogTypeError, "Playable Input Count 65537 is larger than the limit of 65536.");
    EXPECT_TRUE(node->SetOutputCount(kMaxPlayablePortCount));
    EXPECT_FALSE(node->SetOutputCount(kMaxPlayablePortCount + 1));
    log.Expect(kLogTypeError, "Playable Output Count 65537 is larger than the limit of 65536.");
    EXPECT_TRUE(log.Verify());
    // The refused request for one more port leaves the earlier count in place.
    EXPECT_EQ(kMaxPlayablePortCount, node->GetOutputCount());
    EXPECT_TRUE(node->SetInputCount(1));
    EXPECT_TRUE(node->SetOutputCount(1));
}

// Only values below zero are changed and reported: -0.5 becomes 0 with a warning that prints two
// decimals, while 0 itself passes silently.
TEST(PlayableConnections, LeadTimeBelowZeroIsClampedWithAWarning)
{
    LooseNodes n;
    Playable* node = n.Make();
    LogCapture log;
    node->SetLeadTime(-0.5f);
    log.Expect(kLogTypeWarning, "Can't set a negative lead time (-0.50), value clamped to 0.0f.");
    EXPECT_TRUE(log.Verify());
    log.Clear();
    EXPECT_EQ(0.0f, node->GetLeadTime());
    node->SetLeadTime(0.0f);
    EXPECT_EQ(0u, log.Count());
    node->SetLeadTime(0.25f);
    EXPECT_EQ(0.25f, node->GetLeadTime());
}

// A block of class n holds 4 << n entries, up to class 4 with 64. The block grows as soon as an
// append fills it, not when the next one finds no room: after append 3 the capacity is 4, after
// append 4 it is already 8. Append 64 fills class 4, which has no class above it, so its capacity
// doubles to 128 and the class stays 4.
TEST(PlayableConnections, AppendedInputsMoveThroughTheBlockClasses)
{
    LooseNodes n;
    Playable* mixer = n.Make();
    std::vector<Playable*> sources;
    for (int i = 0; i < 64; ++i)
        sources.push_back(n.Make());
    // (append number, class after it, capacity after it)
    struct Step
    {
        // A running total, not a number to add: going from step 1 to step 3 makes two more
        // connections.
        int append;
        int sizeClass;
        size_t capacity;
    } const steps[] = {{1, 0, 4}, {3, 0, 4}, {4, 1, 8}, {7, 1, 8}, {8, 2, 16}, {15, 2, 16}, {16, 3, 32},
                       {31, 3, 32}, {32, 4, 64}, {63, 4, 64}, {64, 4, 128}};
    int appended = 0;
    for (const Step& step : steps)
    {
        while (appended < step.append)
        {
            ASSERT_TRUE(Connect(sources[appended], 0, mixer, -1));
            ++appended;
        }
        EXPECT_EQ(step.sizeClass, mixer->GetConnections().sizeClass) << "after append " << step.append;
        EXPECT_EQ(step.capacity, mixer->GetConnections().Capacity()) << "after append " << step.append;
        // The mixer has a single output, yet its output array grows along with the inputs, because
        // one block carries both arrays at one capacity.
        EXPECT_EQ(step.capacity, mixer->GetConnections().outputs.capacity()) << "both arrays grow";
    }
    // The copied entries survive every move.
    for (int i = 0; i < 64; ++i)
    {
        // Index i must still hold source i: a move to a bigger block keeps order and weights as
        // well as the pointers.
        EXPECT_EQ(sources[i], mixer->GetInput(i).source);
        EXPECT_EQ(1.0f, mixer->GetInput(i).weight);
    }
}

TEST(PlayableConnections, SelfAndCyclicConnectionsAreRefused)
{
    LooseNodes n;
    // The second output keeps a port free on each node, so the refusals below come from the cycle
    // check and not from a busy port.
    Playable* top = n.Make(2);
    Playable* middle = n.Make(2);
    Playable* bottom = n.Make(2);
    ASSERT_TRUE(Connect(middle, 0, top, -1));
    ASSERT_TRUE(Connect(bottom, 0, middle, -1));

    LogCapture log;
    EXPECT_FALSE(Connect(top, 0, top, -1));
    // top reaches bottom through its inputs: bottom may not take top as an input.
    EXPECT_FALSE(Connect(top, 0, bottom, -1));
    // Port 0 of middle already feeds top, so port 1 is used; the path bottom to middle would
    // otherwise close back on bottom.
    EXPECT_FALSE(Connect(middle, 1, bottom, -1));
    log.Expect(kLogTypeError, kPlayableCycleMessage).Times(3);
    EXPECT_TRUE(log.Verify());
    log.Clear();
    EXPECT_EQ(0, bottom->GetInputCount());
    EXPECT_EQ(nullptr, top->GetOutput(0));
    EXPECT_EQ(nullptr, middle->GetOutput(1));
    EXPECT_EQ(1, top->GetInputCount());

    // A shared input (a diamond) closes no cycle.
    EXPECT_TRUE(Connect(bottom, 1, top, -1));
    EXPECT_EQ(0u, log.Count());
    EXPECT_EQ(2, top->GetInputCount());
}

// Connecting to an index in use replaces its source. Both ends of the old link have to be undone,
// or the old source would keep a busy port for a mixer that no longer lists it.
TEST(PlayableConnections, OverwritingAnInputReleasesTheOldSourcesOutput)
{
    LooseNodes n;
    Playable* mixer = n.Make();
    Playable* oldSource = n.Make();
    Playable* newSource = n.Make();
    ASSERT_TRUE(Connect(oldSource, 0, mixer, -1));
    // 0.4 is neither the 1 of an appended entry nor the 0 of a sized one, so it shows that
    // overwriting keeps the weight, unlike DisconnectInput, which resets it to 1.
    mixer->SetInputWeight(0, 0.4f);
    ASSERT_TRUE(Connect(newSource, 0, mixer, 0));
    EXPECT_EQ(newSource, mixer->GetInput(0).source);
    EXPECT_EQ(0.4f, mixer->GetInput(0).weight) << "an overwritten entry keeps its weight";
    EXPECT_EQ(nullptr, oldSource->GetOutput(0)) << "the old source names the mixer no more";
    // The freed port can be connected again at once.
    Playable* other = n.Make();
    EXPECT_TRUE(Connect(oldSource, 0, other, -1));
    // Connecting nothing over the entry unlinks its source as well.
    EXPECT_TRUE(Connect(nullptr, 0, mixer, 0));
    EXPECT_EQ(nullptr, mixer->GetInput(0).source);
    EXPECT_EQ(nullptr, newSource->GetOutput(0));
}

TEST(PlayableConnections, DroppedPortsUndoTheirLinksOnBothEnds)
{
    LooseNodes n;
    std::vector<Playable*> sources;
    Playable* mixer = n.Mixer(2, sources);
    Playable* a = sources[0];
    Playable* b = sources[1];
    // Drops index 1, which is b's entry; a at index 0 must not notice.
    mixer->SetInputCount(1);
    EXPECT_EQ(mixer, a->GetOutput(0));
    EXPECT_EQ(nullptr, b->GetOutput(0)) << "the dropped input's source lets go";

    // Port 1 stays unconnected on purpose: shrinking to one output drops an empty port and a
    // linked one in the same call.
    Playable* fan = n.Make(3);
    Playable* d0 = n.Make();
    Playable* d2 = n.Make();
    ASSERT_TRUE(Connect(fan, 0, d0, -1));
    ASSERT_TRUE(Connect(fan, 2, d2, -1));
    fan->SetOutputCount(1);
    EXPECT_EQ(fan, d0->GetInput(0).source);
    EXPECT_EQ(nullptr, d2->GetInput(0).source) << "the dropped output's destination lets go";
}

// LooseNodes relies on this pair of calls at teardown, so the neighbours on both sides are checked
// as well as the node's own entries.
TEST(PlayableConnections, DisconnectingAllLinksLeavesNoEntryNamingTheNode)
{
    LooseNodes n;
    Playable* node = n.Make(2);
    Playable* in0 = n.Make();
    Playable* in1 = n.Make();
    Playable* out0 = n.Make();
    Playable* out1 = n.Make();
    ASSERT_TRUE(Connect(in0, 0, node, -1));
    ASSERT_TRUE(Connect(in1, 0, node, -1));
    ASSERT_TRUE(Connect(node, 0, out0, -1));
    ASSERT_TRUE(Connect(node, 1, out1, -1));
    DisconnectAllInputs(node);
    DisconnectAllOutputs(node);
    EXPECT_EQ(nullptr, in0->GetOutput(0));
    EXPECT_EQ(nullptr, in1->GetOutput(0));
    EXPECT_EQ(nullptr, out0->GetInput(0).source);
    EXPECT_EQ(nullptr, out1->GetInput(0).source);
    EXPECT_EQ(nullptr, node->GetOutput(0));
    EXPECT_EQ(nullptr, node->GetOutput(1));
}

// A handle is a slot pointer plus a version. A slot is used again by later nodes, and the version
// is what tells an old handle from a new one.
TEST(PlayableHandles, AHandleStaysStaleAfterItsSlotIsReused)
{
    Playable* first = ZOLVA_NEW(Playable, kMemDirector)(nullptr, nullptr, 0);
    const HPlayable handle = GetHandle(*first);
    EXPECT_TRUE(IsPlayableHandleValid(handle));
    EXPECT_EQ(first, GetPlayableFromHandle(handle));
    EXPECT_EQ(handle.slot, GetHandle(*first).slot) << "the slot stays with its node";
    HPlayable odd = handle;
    odd.version |= 1;
    EXPECT_TRUE(IsPlayableHandleValid(odd)) << "bit 0 is the holder's";

    // The memory is still there at this point; validity ends with Destroy, not with the delete.
    first->Destroy();
    EXPECT_FALSE(IsPlayableHandleValid(handle)) << "the destroy hook invalidates at once";
    ZOLVA_DELETE(first, kMemDirector);

    Playable* second = ZOLVA_NEW(Playable, kMemDirector)(nullptr, nullptr, 0);
    const HPlayable again = GetHandle(*second);
    // Holds only while no other playable is created or freed between the delete and this
    // allocation, since the slot freed last is handed out first.
    EXPECT_EQ(handle.slot, again.slot) << "the freed slot is the top of the pool";
    // Bit 0 is ignored when versions are compared, so a step of 1 could leave an old handle valid.
    // The version therefore rises by at least 2.
    EXPECT_GE(again.version, handle.version + 2);
    EXPECT_FALSE(IsPlayableHandleValid(handle));
    EXPECT_EQ(nullptr, GetPlayableFromHandle(handle));
    EXPECT_EQ(second, GetPlayableFromHandle(again));
    ZOLVA_DELETE(second, kMemDirector);
    // The second node is deleted without a Destroy call, and its handle still becomes invalid.
    EXPECT_FALSE(IsPlayableHandleValid(again));
}

// The address in a handle has to be judged before the slot is read, because a made-up pointer may
// lead to memory that isn't mapped.
TEST(PlayableHandles, ForgedAndNullHandlesAreInvalidWithoutBeingRead)
{
    // A real slot object, but on the stack, so it belongs to no pool.
    HandleSlot stranger{};
    const Playable* live = nullptr;
    Playable* node = ZOLVA_NEW(Playable, kMemDirector)(nullptr, nullptr, 0);
    const HPlayable handle = GetHandle(*node);
    live = node;
    const HandleSlot* inside = handle.slot;
    const HPlayable cases[] = {
        GetNullPlayableHandle(),
        HPlayable{nullptr, 0},
        HPlayable{&stranger, 0},
        // Inside the pool but not at a slot boundary.
        HPlayable{reinterpret_cast<HandleSlot*>(reinterpret_cast<uintptr_t>(inside) + 8), handle.version},
        // Far past any chunk.
        HPlayable{reinterpret_cast<HandleSlot*>(reinterpret_cast<uintptr_t>(inside) + ((uintptr_t)1 << 40)), handle.version},
        // The right slot with an old version.
        HPlayable{handle.slot, handle.version - 2},
    };
    for (const HPlayable& h : cases)
    {
        EXPECT_FALSE(IsPlayableHandleValid(h));
        EXPECT_EQ(nullptr, GetPlayableFromHandle(h));
    }
    // The rejected handles leave the real one working.
    EXPECT_EQ(live, GetPlayableFromHandle(handle));
    // A playable slot is not a graph or output slot.
    EXPECT_FALSE(IsGraphHandleValid(HPlayableGraph{handle.slot, handle.version}));
    EXPECT_FALSE(IsOutputHandleValid(HPlayableOutput{handle.slot, handle.version}));
    ZOLVA_DELETE(node, kMemDirector);
}

// Acquire makes a block when none is free and marks the pool as starved. Refill then creates
// blocks ahead of need: two class-2 blocks become four, so the third Acquire finds one waiting.
TEST(PlayableConnectionPool, AStarvedClassIsDoubledByTheRefill)
{
    PlayableConnectionPool pool;
    PlayableConnections* a = pool.Acquire(2);
    PlayableConnections* b = pool.Acquire(2);
    EXPECT_TRUE(pool.IsStarved());
    EXPECT_EQ(2, pool.GetCreatedCount(2));
    EXPECT_EQ(2, pool.GetInUseCount(2));
    EXPECT_EQ(16u, a->Capacity());
    pool.Refill();
    EXPECT_FALSE(pool.IsStarved());
    EXPECT_EQ(4, pool.GetCreatedCount(2)) << "the starving class doubles";
    EXPECT_EQ(0, pool.GetCreatedCount(1)) << "a class that never made a block gets none";
    PlayableConnections* c = pool.Acquire(2);
    EXPECT_FALSE(pool.IsStarved()) << "a free block was waiting";
    EXPECT_EQ(3, pool.GetInUseCount(2));
    // Released blocks stay with the pool: the count in use falls to 0 while the created count
    // remains 4.
    pool.Release(c);
    pool.Release(b);
    pool.Release(a);
    EXPECT_EQ(0, pool.GetInUseCount(2));
    pool.Refill();
    EXPECT_EQ(4, pool.GetCreatedCount(2)) << "nothing when not starved";
    // A class-4 block doubles in place.
    PlayableConnections* top = pool.Acquire(4);
    // Keeps the address from before Grow, so the comparison shows that no other block was taken.
    PlayableConnections* same = top;
    ASSERT_TRUE(pool.Grow(top));
    EXPECT_EQ(same, top);
    EXPECT_EQ(128u, top->Capacity());
    pool.Release(top);
}
} // namespace directortest
