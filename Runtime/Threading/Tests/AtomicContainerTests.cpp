#include "Runtime/Threading/AtomicByteRing.h"
#include "Runtime/Threading/AtomicQueue.h"
#include "Runtime/Threading/AtomicStack.h"
#include "Runtime/Threading/AtomicTaggedList.h"
#include "Runtime/Threading/Tests/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include "Runtime/Memory/BaseAllocator.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using threadtest::FunctionThread;
using threadtest::WaitUntil;

namespace
{
    // A handful of nodes with recognisable payloads.
    struct NodePool
    {
        explicit NodePool(int count) : nodes(count)
        {
            for (int i = 0; i < count; ++i)
            {
                nodes[i].next = nullptr;
                nodes[i].data[0] = reinterpret_cast<void*>((uintptr_t)(100 + i));
                nodes[i].data[1] = reinterpret_cast<void*>((uintptr_t)(200 + i));
                nodes[i].data[2] = reinterpret_cast<void*>((uintptr_t)(300 + i));
            }
        }
        AtomicNode* operator[](int i) { return &nodes[i]; }
        std::vector<AtomicNode> nodes;
    };

    uintptr_t Payload(AtomicNode* node, int word) { return reinterpret_cast<uintptr_t>(node->data[word]); }

    AtomicNode* NewPoolNode()
    {
        AtomicNode* node = AllocateAtomicNode();
        for (int word = 0; word < 3; ++word)
            node->SetData(word, nullptr);
        return node;
    }

    size_t ThreadLabelBytes()
    {
        return GetMemoryManager().GetAllocator(kMemThread)->GetAllocatedMemorySize();
    }
}

TEST(AtomicStack, PopsInReverseOrderOfPushAndReportsEmpty)
{
    NodePool pool(3);
    AtomicStack* stack = CreateAtomicStack();
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(nullptr, stack->Pop());

    stack->Push(pool[0]);
    stack->Push(pool[1]);
    stack->Push(pool[2]);
    EXPECT_FALSE(stack->IsEmpty());
    EXPECT_EQ(pool[2], stack->Pop());
    EXPECT_EQ(pool[1], stack->Pop());
    EXPECT_EQ(pool[0], stack->Pop());
    EXPECT_EQ(nullptr, stack->Pop());
    EXPECT_TRUE(stack->IsEmpty());
    DestroyAtomicStack(stack);
}

TEST(AtomicStack, PushAllPlacesAChainOnTopInItsOrder)
{
    NodePool pool(4);
    AtomicStack* stack = CreateAtomicStack();
    stack->Push(pool[0]);
    pool[1]->next = pool[2];
    pool[2]->next = pool[3];
    stack->PushAll(pool[1], pool[3]);
    EXPECT_EQ(pool[1], stack->Pop());
    EXPECT_EQ(pool[2], stack->Pop());
    EXPECT_EQ(pool[3], stack->Pop());
    EXPECT_EQ(pool[0], stack->Pop());
    DestroyAtomicStack(stack);
}

TEST(AtomicStack, PushAllOfOneNodeIsAPush)
{
    NodePool pool(2);
    AtomicStack* stack = CreateAtomicStack();
    stack->Push(pool[0]);
    stack->PushAll(pool[1], pool[1]);
    EXPECT_EQ(pool[0], pool[1]->next);
    EXPECT_EQ(pool[1], stack->Pop());
    EXPECT_EQ(pool[0], stack->Pop());
    DestroyAtomicStack(stack);
}

TEST(AtomicStack, PopAllTakesTheWholeChainAndEmptyStackStaysEmpty)
{
    NodePool pool(3);
    AtomicStack* stack = CreateAtomicStack();
    EXPECT_EQ(nullptr, stack->PopAll());
    EXPECT_TRUE(stack->IsEmpty());

    stack->Push(pool[0]);
    stack->Push(pool[1]);
    stack->Push(pool[2]);
    AtomicNode* chain = stack->PopAll();
    EXPECT_TRUE(stack->IsEmpty());
    ASSERT_EQ(pool[2], chain);
    ASSERT_EQ(pool[1], chain->next);
    ASSERT_EQ(pool[0], chain->next->next);
    EXPECT_EQ(nullptr, chain->next->next->next);
    EXPECT_EQ(nullptr, stack->PopAll());
    DestroyAtomicStack(stack);
}

// PopUpTo below, at and above the stack's size and at 0: the top nodes in stack order, the
// count taken, and the rest left in place.
TEST(AtomicStack, PopUpToTakesAtMostTheCountFromTheTop)
{
    struct Case
    {
        int maxCount;
        int expectedTaken;
    };
    const Case cases[] = {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 3}};
    for (const Case& c : cases)
    {
        NodePool pool(3);
        AtomicStack* stack = CreateAtomicStack();
        stack->Push(pool[0]);
        stack->Push(pool[1]);
        stack->Push(pool[2]);
        AtomicNode* last = pool[0];
        int count = -1;
        AtomicNode* first = stack->PopUpTo(c.maxCount, last, count);
        EXPECT_EQ(c.expectedTaken, count) << c.maxCount;
        if (c.expectedTaken == 0)
        {
            EXPECT_EQ(nullptr, first) << c.maxCount;
            EXPECT_EQ(nullptr, last) << c.maxCount;
        }
        else
        {
            // Taken from the top: pool[2], pool[1], pool[0] in turn.
            EXPECT_EQ(pool[2], first) << c.maxCount;
            EXPECT_EQ(pool[3 - c.expectedTaken], last) << c.maxCount;
            AtomicNode* node = first;
            for (int i = 1; i < c.expectedTaken; ++i)
                node = node->next;
            EXPECT_EQ(last, node) << c.maxCount;
        }
        // What is left comes off one by one, the next below the last taken first.
        for (int i = 2 - c.expectedTaken; i >= 0; --i)
            EXPECT_EQ(pool[i], stack->Pop()) << c.maxCount;
        EXPECT_TRUE(stack->IsEmpty()) << c.maxCount;
        DestroyAtomicStack(stack);
    }

    AtomicStack* empty = CreateAtomicStack();
    AtomicNode* last = nullptr;
    int count = -1;
    EXPECT_EQ(nullptr, empty->PopUpTo(4, last, count));
    EXPECT_EQ(0, count);
    EXPECT_TRUE(empty->IsEmpty());
    DestroyAtomicStack(empty);
}

// PopUpToWithin takes the run of nodes from the top that lie in the range, up to the count: a
// node outside it ends the run (or, on top, takes nothing), and the range's end is not in it.
// Pool nodes 0..5 pushed in order (5 on top); the range is [pool[begin], pool[end]).
TEST(AtomicStack, PopUpToWithinTakesTheTopRunInsideTheRange)
{
    struct Case
    {
        int begin;
        int end;
        int maxCount;
        int expectedTaken; // from the top: pool[5], pool[4], ...
    };
    const Case cases[] = {
        {0, 6, 3, 3},  // all inside: the count limits
        {0, 6, 9, 6},  // all inside: the whole stack
        {3, 6, 9, 3},  // the run ends at pool[2], outside
        {4, 6, 1, 1},  // the count limits inside the run
        {0, 5, 9, 0},  // the top, pool[5], is the range's end: nothing
        {0, 2, 9, 0},  // only nodes below the top are inside: nothing
        {3, 6, 0, 0},  // no count: nothing
    };
    for (const Case& c : cases)
    {
        NodePool pool(7);
        AtomicStack* stack = CreateAtomicStack();
        for (int i = 0; i < 6; ++i)
            stack->Push(pool[i]);
        AtomicNode* last = pool[6];
        int count = -1;
        AtomicNode* first = stack->PopUpToWithin(c.maxCount, pool[c.begin], pool[c.end], last, count);
        const std::string label = std::to_string(c.begin) + ".." + std::to_string(c.end) + " up to " + std::to_string(c.maxCount);
        EXPECT_EQ(c.expectedTaken, count) << label;
        if (c.expectedTaken == 0)
        {
            EXPECT_EQ(nullptr, first) << label;
            EXPECT_EQ(nullptr, last) << label;
        }
        else
        {
            EXPECT_EQ(pool[5], first) << label;
            EXPECT_EQ(pool[6 - c.expectedTaken], last) << label;
        }
        // The rest is left in order, the next below the last taken on top.
        for (int i = 5 - c.expectedTaken; i >= 0; --i)
            EXPECT_EQ(pool[i], stack->Pop()) << label;
        EXPECT_TRUE(stack->IsEmpty()) << label;
        DestroyAtomicStack(stack);
    }
}

TEST(AtomicStack, IsOneAlignedCacheLine)
{
    AtomicStack* stack = CreateAtomicStack();
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(stack) % 64);
    DestroyAtomicStack(stack);
}

TEST(AtomicQueue, DequeuesPayloadsInOrderInNodesThatAreNotTheEnqueuedOnes)
{
    NodePool pool(2);
    AtomicQueue* queue = CreateAtomicQueue(kMemThread);
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(nullptr, queue->Dequeue());

    queue->Enqueue(pool[0]);
    queue->Enqueue(pool[1]);
    EXPECT_FALSE(queue->IsEmpty());

    AtomicNode* first = queue->Dequeue();
    ASSERT_NE(nullptr, first);
    EXPECT_NE(pool[0], first);
    EXPECT_NE(pool[1], first);
    EXPECT_EQ(100u, Payload(first, 0));
    EXPECT_EQ(200u, Payload(first, 1));
    EXPECT_EQ(300u, Payload(first, 2));

    AtomicNode* second = queue->Dequeue();
    ASSERT_NE(nullptr, second);
    EXPECT_NE(pool[1], second);
    EXPECT_EQ(101u, Payload(second, 0));
    EXPECT_EQ(201u, Payload(second, 1));
    EXPECT_EQ(301u, Payload(second, 2));
    // The first one handed back is the queue's original dummy, the second the node enqueued
    // first: the node enqueued last stays inside as the dummy.
    EXPECT_EQ(pool[0], second);

    EXPECT_EQ(nullptr, queue->Dequeue());
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(pool[1], queue->GetTail());

    // The original dummy is ours now; the queue gives its current dummy (pool[1]) back to the
    // node pool on destruction, so give it a pool node instead.
    AtomicNode* poolNode = NewPoolNode();
    queue->Enqueue(poolNode);
    AtomicNode* third = queue->Dequeue();
    EXPECT_EQ(pool[1], third);
    DestroyAtomicQueue(queue, kMemThread);
    FreeAtomicNode(first);
}

TEST(AtomicQueue, EnqueueAllAppendsAChain)
{
    NodePool pool(3);
    AtomicQueue* queue = CreateAtomicQueue(kMemThread);
    queue->Enqueue(pool[0]);
    pool[1]->next = pool[2];
    queue->EnqueueAll(pool[1], pool[2]);

    std::vector<AtomicNode*> returned;
    for (uintptr_t expected = 100; expected < 103; ++expected)
    {
        AtomicNode* node = queue->Dequeue();
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(expected, Payload(node, 0));
        returned.push_back(node);
    }
    EXPECT_EQ(nullptr, queue->Dequeue());

    // Hand the queue a pool node as its dummy so destruction frees nothing of the local nodes.
    AtomicNode* poolNode = NewPoolNode();
    queue->Enqueue(poolNode);
    AtomicNode* last = queue->Dequeue();
    EXPECT_EQ(pool[2], last);
    DestroyAtomicQueue(queue, kMemThread);
    FreeAtomicNode(returned[0]); // the original dummy
}

// Nodes a queue may still read never go back to the general allocator, and neither do the
// pool's chunks, even once every node is back (a late reader may still hold an out-of-date
// head). The pool stays bounded by reuse: it grows only when no node is free, so cycles of the
// same number of nodes never add a chunk, and the threading label holds nothing but the chunks.
TEST(AtomicNodePool, ReusesFreedNodesAndKeepsItsChunksWithoutGrowingPastThePeak)
{
    const size_t inUseBefore = atomicnodepool::GetNodesInUse();
    const size_t bytesBefore = ThreadLabelBytes();
    const size_t chunksBefore = atomicnodepool::GetChunkCount();
    AtomicQueue* queue = CreateAtomicQueue(kMemThread);
    EXPECT_EQ(inUseBefore + 1, atomicnodepool::GetNodesInUse()); // the queue's dummy
    ASSERT_GE(atomicnodepool::GetChunkCount(), 1u);

    // More nodes than one chunk holds, all distinct.
    const size_t count = atomicnodepool::kNodesPerChunk * 2 + 5;
    std::vector<AtomicNode*> nodes;
    for (size_t i = 0; i < count; ++i)
        nodes.push_back(AllocateAtomicNode());
    std::vector<AtomicNode*> sorted(nodes);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted.end(), std::adjacent_find(sorted.begin(), sorted.end()));
    const size_t chunksWhileHeld = atomicnodepool::GetChunkCount();
    EXPECT_GE(chunksWhileHeld, 3u);
    EXPECT_EQ(inUseBefore + 1 + count, atomicnodepool::GetNodesInUse());

    // Freed nodes stay in the pool, and the next allocations reuse them instead of growing it.
    const size_t bytesWhileHeld = ThreadLabelBytes();
    for (AtomicNode* node : nodes)
        FreeAtomicNode(node);
    EXPECT_EQ(inUseBefore + 1, atomicnodepool::GetNodesInUse());
    EXPECT_EQ(chunksWhileHeld, atomicnodepool::GetChunkCount());
    EXPECT_EQ(bytesWhileHeld, ThreadLabelBytes());
    for (size_t i = 0; i < count; ++i)
    {
        AtomicNode* node = AllocateAtomicNode();
        EXPECT_TRUE(std::binary_search(sorted.begin(), sorted.end(), node));
        nodes[i] = node;
    }
    EXPECT_EQ(chunksWhileHeld, atomicnodepool::GetChunkCount());
    for (AtomicNode* node : nodes)
        FreeAtomicNode(node);

    // Every node back, the queue gone: the chunks are still the pool's.
    DestroyAtomicQueue(queue, kMemThread);
    EXPECT_EQ(inUseBefore, atomicnodepool::GetNodesInUse());
    EXPECT_EQ(chunksWhileHeld, atomicnodepool::GetChunkCount());
    // What the label gained is the chunks and nothing else.
    const size_t bytesKept = bytesBefore + (chunksWhileHeld - chunksBefore) * atomicnodepool::kChunkBytes;
    EXPECT_EQ(bytesKept, ThreadLabelBytes());

    // Many more cycles up to the same peak, on several threads at once, add nothing.
    const int kThreads = 3;
    const size_t perThread = (count + 1) / kThreads;
    std::vector<std::unique_ptr<FunctionThread>> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back(new FunctionThread([perThread] {
            std::vector<AtomicNode*> held(perThread);
            for (int cycle = 0; cycle < 200; ++cycle)
            {
                for (AtomicNode*& node : held)
                    node = AllocateAtomicNode();
                for (AtomicNode* node : held)
                    FreeAtomicNode(node);
            }
        }));
        ASSERT_TRUE(threads.back()->Start());
    }
    for (auto& thread : threads)
        thread->Join();
    EXPECT_EQ(inUseBefore, atomicnodepool::GetNodesInUse());
    EXPECT_EQ(chunksWhileHeld, atomicnodepool::GetChunkCount());
    EXPECT_EQ(bytesKept, ThreadLabelBytes());
}

TEST(AtomicTaggedList, PushIfVersionLinksInFrontOnlyAtTheExpectedVersion)
{
    NodePool pool(3);
    AtomicTaggedList list;
    list.Store(pool[0], 7);

    EXPECT_FALSE(list.PushIfVersion(pool[1], pool[1], 6));
    AtomicTaggedList::Value value = list.Load();
    EXPECT_EQ(pool[0], value.head);
    EXPECT_EQ(7u, value.version);

    pool[1]->next = pool[2];
    EXPECT_TRUE(list.PushIfVersion(pool[1], pool[2], 7));
    value = list.Load();
    EXPECT_EQ(pool[1], value.head);
    EXPECT_EQ(7u, value.version);
    EXPECT_EQ(pool[0], pool[2]->next);
    EXPECT_EQ(pool[1], list.LoadHead());
    EXPECT_EQ(7u, list.LoadVersion());
}

TEST(AtomicTaggedList, TakeIfUnchangedFailsOnceAnotherThreadPushed)
{
    NodePool pool(2);
    AtomicTaggedList list;
    list.Store(pool[0], 4);
    const AtomicTaggedList::Value seen = list.Load();

    FunctionThread other([&] { EXPECT_TRUE(list.PushIfVersion(pool[1], pool[1], 4)); });
    ASSERT_TRUE(other.Start());
    other.Join();

    EXPECT_EQ(nullptr, list.TakeIfUnchanged(seen.head, seen.version));
    EXPECT_EQ(pool[1], list.LoadHead());
    EXPECT_EQ(4u, list.LoadVersion());

    EXPECT_EQ(pool[1], list.TakeIfUnchanged(pool[1], 4));
    EXPECT_EQ(nullptr, list.LoadHead());
    EXPECT_EQ(5u, list.LoadVersion());
}

TEST(AtomicTaggedList, TakeAndSetVersionDetachesTheChain)
{
    NodePool pool(1);
    AtomicTaggedList list;
    list.Clear();
    EXPECT_EQ(nullptr, list.LoadHead());
    EXPECT_EQ(0u, list.LoadVersion());
    list.Store(pool[0], 0xFFFFFFFFull);
    EXPECT_EQ(pool[0], list.TakeAndSetVersion(0x100000001ull));
    EXPECT_EQ(nullptr, list.LoadHead());
    EXPECT_EQ(0x100000001ull, list.LoadVersion());
    EXPECT_FALSE(list.PushIfVersion(pool[0], pool[0], 1));
}

namespace
{
    // Reserves, fills and commits one record; the payload is a byte pattern from seed.
    void* WriteRecord(AtomicByteRing& ring, uint32_t length, uint8_t seed)
    {
        void* record = ring.Reserve(length);
        if (record == nullptr)
            return nullptr;
        std::vector<uint8_t> payload(length);
        for (uint32_t i = 0; i < length; ++i)
            payload[i] = (uint8_t)(seed + i);
        ring.Commit(record, payload.data(), 0, length);
        return record;
    }

    // Consumes the record at the read offset.
    std::vector<uint8_t> ReadRecord(AtomicByteRing& ring)
    {
        const uint32_t offset = ring.GetReadOffset();
        const uint32_t length = ring.GetRecordLength(offset);
        std::vector<uint8_t> payload(length);
        ring.ReadPayload(offset, payload.data(), 0, length);
        ring.SetReadOffset(offset + (uint32_t)AtomicByteRing::RecordSize(length));
        return payload;
    }
}

TEST(AtomicByteRing, RecordsTakeLengthPlusFourRoundedUpAndArePublishedOnCommit)
{
    AtomicByteRing ring(64);
    EXPECT_EQ(8u, AtomicByteRing::RecordSize(1));
    EXPECT_EQ(8u, AtomicByteRing::RecordSize(4));
    EXPECT_EQ(12u, AtomicByteRing::RecordSize(5));
    EXPECT_EQ(4u, AtomicByteRing::RecordSize(0));

    void* record = ring.Reserve(5);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(ring.GetBufferBegin(), record);
    uint32_t length = 0;
    memcpy(&length, record, 4);
    EXPECT_EQ(5u, length);
    EXPECT_EQ(12u, ring.GetReserveOffset());
    EXPECT_EQ(0u, ring.GetCommitOffset());
    const char text[5] = { 'h', 'e', 'l', 'l', 'o' };
    ring.Commit(record, text, 0, 5);
    EXPECT_EQ(12u, ring.GetCommitOffset());

    std::vector<uint8_t> read = ReadRecord(ring);
    ASSERT_EQ(5u, read.size());
    EXPECT_EQ(0, memcmp(text, read.data(), 5));
    EXPECT_EQ(12u, ring.GetReadOffset());
}

TEST(AtomicByteRing, WriterNeverCatchesUpWithTheReader)
{
    // Read offset 0, reserve offset 56: an 8-byte record would end exactly at 64 (= 0).
    AtomicByteRing ring(64);
    ASSERT_NE(nullptr, WriteRecord(ring, 44, 1)); // 48 bytes
    ASSERT_NE(nullptr, WriteRecord(ring, 4, 2));  // 8 bytes
    ASSERT_EQ(56u, ring.GetReserveOffset());
    ASSERT_EQ(0u, ring.GetReadOffset());
    EXPECT_EQ(nullptr, ring.Reserve(4));
    EXPECT_EQ(56u, ring.GetReserveOffset());
}

TEST(AtomicByteRing, RecordWrapsPastTheEndOfTheBuffer)
{
    AtomicByteRing ring(64);
    ASSERT_NE(nullptr, WriteRecord(ring, 4, 1));  // 0..7
    ASSERT_NE(nullptr, WriteRecord(ring, 44, 2)); // 8..55
    ReadRecord(ring);
    ASSERT_EQ(8u, ring.GetReadOffset());
    ASSERT_EQ(56u, ring.GetReserveOffset());

    const uint8_t payload[8] = { 10, 11, 12, 13, 14, 15, 16, 17 };
    void* record = ring.Reserve(8);
    ASSERT_NE(nullptr, record);
    EXPECT_EQ(ring.GetBufferBegin() + 56, record);
    EXPECT_EQ(4u, ring.GetReserveOffset());
    ring.Commit(record, payload, 0, 8);
    EXPECT_EQ(0, memcmp(ring.GetBufferBegin() + 60, payload, 4));
    EXPECT_EQ(0, memcmp(ring.GetBufferBegin(), payload + 4, 4));
    EXPECT_EQ(4u, ring.GetCommitOffset());

    ReadRecord(ring); // the 44-byte record
    std::vector<uint8_t> wrapped = ReadRecord(ring);
    ASSERT_EQ(8u, wrapped.size());
    EXPECT_EQ(0, memcmp(payload, wrapped.data(), 8));
    EXPECT_EQ(4u, ring.GetReadOffset());
}

TEST(AtomicByteRing, PayloadWrittenInPiecesLandsInPlace)
{
    AtomicByteRing ring(64);
    ASSERT_NE(nullptr, WriteRecord(ring, 52, 0)); // 0..55
    ReadRecord(ring);
    void* record = ring.Reserve(12); // 56..71 -> wraps
    ASSERT_NE(nullptr, record);
    const uint8_t first[6] = { 1, 2, 3, 4, 5, 6 };
    const uint8_t second[6] = { 7, 8, 9, 10, 11, 12 };
    ring.WritePayload(record, first, 0, 6);   // 60..63, 0..1
    ring.Commit(record, second, 6, 6);        // 2..7
    std::vector<uint8_t> read = ReadRecord(ring);
    ASSERT_EQ(12u, read.size());
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(i + 1, read[i]);
}

TEST(AtomicByteRing, RefusesRecordsThatCouldNeverFit)
{
    AtomicByteRing ring(64);
    ASSERT_NE(nullptr, WriteRecord(ring, 28, 0)); // 32 bytes
    ReadRecord(ring);                             // empty, both offsets at 32
    // 96 bytes would wrap more than once and overwrite unread data.
    EXPECT_EQ(nullptr, ring.Reserve(92));
    EXPECT_EQ(nullptr, ring.Reserve(60));
    EXPECT_EQ(nullptr, ring.Reserve(0xFFFFFFFFu));
    EXPECT_EQ(32u, ring.GetReserveOffset());
    // The largest record that fits leaves 4 bytes between writer and reader.
    EXPECT_NE(nullptr, ring.Reserve(56));
    EXPECT_EQ(28u, ring.GetReserveOffset());
}

TEST(AtomicByteRing, LaterCommitWaitsForEarlierReservation)
{
    AtomicByteRing ring(256);
    void* recordA = ring.Reserve(8);
    void* recordB = ring.Reserve(8);
    ASSERT_NE(nullptr, recordA);
    ASSERT_NE(nullptr, recordB);

    std::atomic<bool> committedB(false);
    const uint8_t payloadB[8] = { 2, 2, 2, 2, 2, 2, 2, 2 };
    FunctionThread producerB([&] {
        ring.Commit(recordB, payloadB, 0, 8);
        committedB.store(true);
    });
    ASSERT_TRUE(producerB.Start());

    // B cannot publish before A: its commit keeps waiting.
    Thread::Sleep(0.02);
    EXPECT_FALSE(committedB.load());
    EXPECT_EQ(0u, ring.GetCommitOffset());

    const uint8_t payloadA[8] = { 1, 1, 1, 1, 1, 1, 1, 1 };
    ring.Commit(recordA, payloadA, 0, 8);
    EXPECT_TRUE(WaitUntil([&] { return committedB.load(); }));
    producerB.Join();
    EXPECT_EQ(24u, ring.GetCommitOffset());
    EXPECT_EQ(1, ReadRecord(ring)[0]);
    EXPECT_EQ(2, ReadRecord(ring)[0]);
}
