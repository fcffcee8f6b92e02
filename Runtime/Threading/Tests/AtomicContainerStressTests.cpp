// Stress of the lock-free containers and the threaded stream buffer, meant to be run under
// ThreadSanitizer as well as in the normal build (see docs/Testing.md). Bounded in work, not time.

#include "Runtime/Threading/AtomicByteRing.h"
#include "Runtime/Threading/AtomicQueue.h"
#include "Runtime/Threading/AtomicStack.h"
#include "Runtime/Threading/Semaphore.h"
#include "Runtime/Threading/Tests/ThreadTestHelpers.h"
#include "Runtime/Threading/ThreadedStreamBuffer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

using threadtest::FunctionThread;

namespace
{
    void RunOnThreads(int count, const std::function<void(int)>& body)
    {
        std::vector<std::unique_ptr<FunctionThread>> threads;
        for (int t = 0; t < count; ++t)
        {
            threads.emplace_back(new FunctionThread([&body, t] { body(t); }, "Stress"));
            ASSERT_TRUE(threads.back()->Start());
        }
        for (auto& thread : threads)
            thread->Join();
    }

    // Ownership mark kept in a node's second payload word.
    bool TakeOwnership(AtomicNode* node)
    {
        void* expected = nullptr;
        return __atomic_compare_exchange_n(&node->data[1], &expected, (void*)1, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
    }
    void DropOwnership(AtomicNode* node)
    {
        __atomic_store_n(&node->data[1], nullptr, __ATOMIC_RELEASE);
    }
}

// Few nodes, many threads popping two and pushing them back swapped: the pattern that makes a
// pointer-only compare-exchange install a stale next (ABA), which would hand one node to two
// threads or lose nodes.
TEST(AtomicContainerStress, StackNeverHandsOneNodeToTwoThreads)
{
    const int kNodes = 6;
    const int kThreads = 4;
    const int kRounds = 100000;
    std::vector<AtomicNode> nodes(kNodes);
    AtomicStack* stack = CreateAtomicStack();
    for (AtomicNode& node : nodes)
    {
        memset(&node, 0, sizeof(node));
        stack->Push(&node);
    }
    std::atomic<int> doubleOwned(0);
    RunOnThreads(kThreads, [&](int) {
        for (int round = 0; round < kRounds; ++round)
        {
            AtomicNode* a = stack->Pop();
            AtomicNode* b = stack->Pop();
            if (a != nullptr && !TakeOwnership(a))
                doubleOwned.fetch_add(1);
            if (b != nullptr && !TakeOwnership(b))
                doubleOwned.fetch_add(1);
            if (a != nullptr)
            {
                DropOwnership(a);
                stack->Push(a);
            }
            if (b != nullptr)
            {
                DropOwnership(b);
                stack->Push(b);
            }
            if ((round & 15) == 7)
            {
                // A few from the top in one step, owned each, given back as one chain.
                AtomicNode* last = nullptr;
                int count = 0;
                AtomicNode* chain = stack->PopUpTo(3, last, count);
                AtomicNode* node = chain;
                for (int i = 0; i < count; ++i, node = node != last ? node->Next() : nullptr)
                {
                    if (!TakeOwnership(node))
                        doubleOwned.fetch_add(1);
                }
                for (node = chain; count > 0; --count)
                {
                    AtomicNode* next = node != last ? node->Next() : nullptr;
                    DropOwnership(node);
                    node = next;
                }
                if (chain != nullptr)
                    stack->PushAll(chain, last);
            }
            if ((round & 255) == 0)
            {
                // Now and then take everything and give it back as one chain.
                AtomicNode* chain = stack->PopAll();
                if (chain != nullptr)
                {
                    AtomicNode* last = chain;
                    while (last->Next() != nullptr)
                        last = last->Next();
                    stack->PushAll(chain, last);
                }
            }
        }
    });
    EXPECT_EQ(0, doubleOwned.load());
    // A corrupted list may be a cycle: drain at most one node more than there are, so that
    // the test fails instead of popping forever.
    std::set<AtomicNode*> seen;
    int popped = 0;
    while (popped <= kNodes)
    {
        AtomicNode* node = stack->Pop();
        if (node == nullptr)
            break;
        ++popped;
        EXPECT_TRUE(seen.insert(node).second);
    }
    EXPECT_EQ(kNodes, popped);
    EXPECT_EQ((size_t)kNodes, seen.size());
    DestroyAtomicStack(stack);
}

// Several producers and consumers; nodes cycle between the queue and a free stack. Every item
// arrives exactly once, and each consumer sees each producer's items in order.
TEST(AtomicContainerStress, QueueDeliversEveryItemOnceInProducerOrder)
{
    const int kProducers = 3;
    const int kConsumers = 3;
    const int kItems = 20000;
    AtomicQueue* queue = CreateAtomicQueue(kMemThread);
    AtomicStack* freeNodes = CreateAtomicStack();
    std::atomic<int> consumed(0);
    std::atomic<int> outOfOrder(0);
    std::vector<std::atomic<int>> received((size_t)kProducers * kItems);
    for (auto& r : received)
        r = 0;

    RunOnThreads(kProducers + kConsumers, [&](int t) {
        if (t < kProducers)
        {
            for (int i = 0; i < kItems; ++i)
            {
                AtomicNode* node = freeNodes->Pop();
                if (node == nullptr)
                    node = AllocateAtomicNode();
                node->SetData(0, (void*)(uintptr_t)t);
                node->SetData(1, (void*)(uintptr_t)i);
                queue->Enqueue(node);
            }
            return;
        }
        std::vector<int> lastSeen(kProducers, -1);
        while (consumed.load() < kProducers * kItems)
        {
            AtomicNode* node = queue->Dequeue();
            if (node == nullptr)
            {
                Thread::Sleep(0.0);
                continue;
            }
            const int producer = (int)(uintptr_t)node->GetData(0);
            const int index = (int)(uintptr_t)node->GetData(1);
            if (index <= lastSeen[producer])
                outOfOrder.fetch_add(1);
            lastSeen[producer] = index;
            received[(size_t)producer * kItems + index].fetch_add(1);
            freeNodes->Push(node);
            consumed.fetch_add(1);
        }
    });

    EXPECT_EQ(0, outOfOrder.load());
    int wrong = 0;
    for (auto& r : received)
        wrong += r.load() != 1;
    EXPECT_EQ(0, wrong);
    EXPECT_TRUE(queue->IsEmpty());
    while (AtomicNode* node = freeNodes->Pop())
        FreeAtomicNode(node);
    DestroyAtomicStack(freeNodes);
    DestroyAtomicQueue(queue, kMemThread);
}

// Consumers give each dequeued node back at once while other consumers may still read it through
// an out-of-date head, and two more threads churn the general allocator with blocks of a node's
// size, writing them plainly. Were nodes handed back to the allocator, those writes would meet the
// consumers' reads of the same bytes (ThreadSanitizer reports it; in the normal build a reused
// node could carry a foreign payload). Every item still arrives once, in producer order, and the
// pool ends with the nodes it had. Bounded in work, and by a deadline should an item be lost.
TEST(AtomicContainerStress, NodesGivenBackRightAfterDequeueStayNodeMemory)
{
    const int kProducers = 3;
    const int kConsumers = 3;
    const int kChurners = 2;
    const int kItems = 20000;
    const int kTotal = kProducers * kItems;
    const size_t inUseBefore = atomicnodepool::GetNodesInUse();
    AtomicQueue* queue = CreateAtomicQueue(kMemThread);
    std::atomic<int> consumed(0);
    std::atomic<int> outOfOrder(0);
    std::atomic<int> foreign(0);
    std::atomic<bool> expired(false);
    std::vector<std::atomic<int>> received((size_t)kTotal);
    for (auto& r : received)
        r = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    auto finished = [&] {
        if (consumed.load() >= kTotal)
            return true;
        if (std::chrono::steady_clock::now() > deadline)
            expired = true;
        return expired.load();
    };

    RunOnThreads(kProducers + kConsumers + kChurners, [&](int t) {
        if (t < kProducers)
        {
            for (int i = 0; i < kItems; ++i)
            {
                AtomicNode* node = AllocateAtomicNode();
                node->SetData(0, (void*)(uintptr_t)(t + 1));
                node->SetData(1, (void*)(uintptr_t)i);
                node->SetData(2, (void*)(uintptr_t)0x5eed);
                queue->Enqueue(node);
            }
            return;
        }
        if (t >= kProducers + kConsumers)
        {
            while (!finished())
            {
                void* blocks[8];
                for (void*& block : blocks)
                {
                    block = MallocWithLabel(sizeof(AtomicNode), alignof(AtomicNode), kMemThread);
                    memset(block, 0xa5, sizeof(AtomicNode));
                }
                for (void* block : blocks)
                    FreeWithLabel(block, kMemThread);
            }
            return;
        }
        std::vector<int> lastSeen(kProducers, -1);
        while (!finished())
        {
            AtomicNode* node = queue->Dequeue();
            if (node == nullptr)
            {
                Thread::Sleep(0.0);
                continue;
            }
            const uintptr_t producer = (uintptr_t)node->GetData(0) - 1;
            const uintptr_t index = (uintptr_t)node->GetData(1);
            const bool ours = producer < (uintptr_t)kProducers && index < (uintptr_t)kItems && node->GetData(2) == (void*)(uintptr_t)0x5eed;
            FreeAtomicNode(node);
            consumed.fetch_add(1);
            if (!ours)
            {
                foreign.fetch_add(1);
                continue;
            }
            if ((int)index <= lastSeen[producer])
                outOfOrder.fetch_add(1);
            lastSeen[producer] = (int)index;
            received[producer * kItems + index].fetch_add(1);
        }
    });

    EXPECT_FALSE(expired.load());
    EXPECT_EQ(0, foreign.load());
    EXPECT_EQ(0, outOfOrder.load());
    int wrong = 0;
    for (auto& r : received)
        wrong += r.load() != 1;
    EXPECT_EQ(0, wrong);
    EXPECT_TRUE(queue->IsEmpty());
    DestroyAtomicQueue(queue, kMemThread);
    EXPECT_EQ(inUseBefore, atomicnodepool::GetNodesInUse());
}

// Producers reserve and commit records of varying length in any order; the consumer reads
// them whole, in reservation order, with intact payloads.
TEST(AtomicContainerStress, ByteRingRecordsArriveWholeAndInOrderPerProducer)
{
    const int kProducers = 3;
    const int kRecords = 4000;
    AtomicByteRing ring(1024);
    std::atomic<int> done(0);
    std::atomic<int> corrupt(0);
    std::atomic<int> outOfOrder(0);
    int read = 0;

    RunOnThreads(kProducers + 1, [&](int t) {
        if (t < kProducers)
        {
            for (int i = 0; i < kRecords; ++i)
            {
                const uint32_t length = 8 + (uint32_t)((i * 7 + t * 13) % 57);
                void* record;
                while ((record = ring.Reserve(length)) == nullptr)
                    Thread::Sleep(0.0001);
                uint8_t payload[64];
                payload[0] = (uint8_t)t;
                memcpy(payload + 1, &i, 4);
                for (uint32_t b = 5; b < length; ++b)
                    payload[b] = (uint8_t)(t * 31 + i + b);
                ring.WritePayload(record, payload, 0, 5);
                ring.Commit(record, payload + 5, 5, length - 5);
            }
            done.fetch_add(1);
            return;
        }
        std::vector<int> lastSeen(kProducers, -1);
        while (read < kProducers * kRecords)
        {
            const uint32_t offset = ring.GetReadOffset();
            if (offset == ring.GetCommitOffset())
            {
                Thread::Sleep(0.00005);
                continue;
            }
            const uint32_t length = ring.GetRecordLength(offset);
            uint8_t payload[64];
            if (length < 8 || length > sizeof(payload))
            {
                corrupt.fetch_add(1);
                break;
            }
            ring.ReadPayload(offset, payload, 0, length);
            const int producer = payload[0];
            int index;
            memcpy(&index, payload + 1, 4);
            if (producer >= kProducers)
            {
                corrupt.fetch_add(1);
                break;
            }
            for (uint32_t b = 5; b < length; ++b)
                if (payload[b] != (uint8_t)(producer * 31 + index + b))
                    corrupt.fetch_add(1);
            if (index != lastSeen[producer] + 1)
                outOfOrder.fetch_add(1);
            lastSeen[producer] = index;
            ring.SetReadOffset(offset + (uint32_t)AtomicByteRing::RecordSize(length));
            ++read;
        }
    });
    EXPECT_EQ(kProducers * kRecords, read);
    EXPECT_EQ(0, corrupt.load());
    EXPECT_EQ(0, outOfOrder.load());
}

// A small ring forces both sides through wraps, spins and sleeps; in-place values and chunked
// blocks larger than the ring arrive intact.
TEST(AtomicContainerStress, StreamBufferCarriesMixedTrafficThroughASmallRing)
{
    ThreadedStreamBuffer stream(ThreadedStreamBuffer::kModeThreaded, 2048, kMemDefault);
    const int kMessages = 6000;
    std::vector<uint8_t> big(5000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = (uint8_t)(i * 13 + 1);
    std::atomic<int> mismatches(0);

    FunctionThread reader([&] {
        std::vector<uint8_t> received(big.size());
        for (int i = 0; i < kMessages; ++i)
        {
            const uint32_t kind = stream.ReadValue<uint32_t>();
            if (kind != (uint32_t)(i % 5))
            {
                mismatches.fetch_add(1);
                return;
            }
            if (kind == 4)
            {
                stream.ReadReleaseData();
                stream.ReadChunked(received.data(), (uint32_t)big.size(), 0, 4, 512);
                if (received != big)
                    mismatches.fetch_add(1);
                continue;
            }
            const uint32_t words = 1 + kind * 20;
            const uint32_t* values = static_cast<const uint32_t*>(stream.GetReadPointer(words * 4));
            for (uint32_t w = 0; w < words; ++w)
                if (values[w] != (uint32_t)i * 1000 + w)
                    mismatches.fetch_add(1);
            stream.ReadReleaseData();
        }
    });
    ASSERT_TRUE(reader.Start());
    for (int i = 0; i < kMessages; ++i)
    {
        const uint32_t kind = (uint32_t)(i % 5);
        stream.WriteValue<uint32_t>(kind);
        if (kind == 4)
        {
            stream.WriteSubmitData();
            stream.WriteChunked(big.data(), (uint32_t)big.size(), 0, 4, 512);
            continue;
        }
        const uint32_t words = 1 + kind * 20;
        uint32_t* values = static_cast<uint32_t*>(stream.GetWritePointer(words * 4));
        for (uint32_t w = 0; w < words; ++w)
            values[w] = (uint32_t)i * 1000 + w;
        stream.WriteSubmitData();
    }
    reader.Join();
    EXPECT_EQ(0, mismatches.load());
    EXPECT_EQ(stream.GetWriterPosition(), stream.GetReaderPosition());
}

namespace
{
    // Lets a test wake both sides by force, so that a lost wake-up fails the test instead of
    // hanging it.
    class UnblockableStream : public ThreadedStreamBuffer
    {
    public:
        UnblockableStream() : ThreadedStreamBuffer(kModeThreaded, 4096, kMemDefault) {}
        void ForceWakeBoth()
        {
            m_ReaderSemaphore->Signal();
            m_WriterSemaphore->Signal();
        }
    };

    std::atomic<int> s_Sleeps(0);
    void CountSleep(bool blocking)
    {
        if (blocking)
            s_Sleeps.fetch_add(1);
    }

    std::atomic<bool> s_BackReaderAsleep(false);
    void CountBackSleep(bool blocking)
    {
        CountSleep(blocking);
        s_BackReaderAsleep.store(blocking);
    }
}

// Two threads bounce a counter through two streams and often pause longer than a reader's
// spin budget before answering, so readers keep going to sleep: the round trips depend on
// wake-ups arriving, including wake-ups that race with the announcement of the sleep.
TEST(AtomicContainerStress, StreamPingPongNeverLosesAWakeUp)
{
    const uint32_t kRoundTrips = 1000;
    UnblockableStream there;
    UnblockableStream back;
    s_Sleeps = 0;
    s_BackReaderAsleep = false;
    there.SetReaderWaitCallback(&CountSleep);
    back.SetReaderWaitCallback(&CountBackSleep);
    std::atomic<uint32_t> served(0);
    std::atomic<uint32_t> returned(0);
    std::atomic<bool> failed(false);

    FunctionThread echo([&] {
        for (uint32_t i = 0; i < kRoundTrips && !failed.load(); ++i)
        {
            const uint32_t value = there.ReadValue<uint32_t>();
            there.ReadReleaseData();
            // Long pauses last until the origin has gone to sleep waiting for the answer (a fixed
            // pause can be shorter than the spin budget of an instrumented build), within a
            // bound; short ones land anywhere in the spin.
            if (i % 4 == 0)
                threadtest::WaitUntil([&] { return s_BackReaderAsleep.load() || failed.load(); }, 200);
            else if (i % 3 != 0)
                Thread::Sleep(0.00002 * (i % 5));
            back.WriteValue<uint32_t>(value + 1);
            back.WriteSubmitData();
            served.store(i + 1);
        }
    });
    FunctionThread origin([&] {
        for (uint32_t i = 0; i < kRoundTrips && !failed.load(); ++i)
        {
            if (i % 7 == 3)
                Thread::Sleep(0.001);
            else if (i % 4 == 1)
                Thread::Sleep(0.00003);
            there.WriteValue<uint32_t>(i * 2);
            there.WriteSubmitData();
            if (back.ReadValue<uint32_t>() != i * 2 + 1)
                failed.store(true);
            back.ReadReleaseData();
            returned.store(i + 1);
        }
    });
    ASSERT_TRUE(echo.Start());
    ASSERT_TRUE(origin.Start());
    const bool finished = threadtest::WaitUntil([&] { return returned.load() == kRoundTrips; }, 60000);
    EXPECT_TRUE(finished) << "stuck after " << returned.load() << " round trips (" << served.load() << " served)";
    if (!finished)
    {
        failed.store(true);
        for (int i = 0; i < 4; ++i)
        {
            there.ForceWakeBoth();
            back.ForceWakeBoth();
            there.WriteValue<uint32_t>(0);
            there.WriteSubmitData();
        }
    }
    echo.Join();
    origin.Join();
    EXPECT_FALSE(failed.load());
    EXPECT_GT(s_Sleeps.load(), (int)kRoundTrips / 20); // the readers really did sleep
}
