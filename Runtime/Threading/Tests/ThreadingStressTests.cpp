// Stress of threads, locks and the temporary allocators, meant to be run under ThreadSanitizer
// as well as in the normal build (see docs/Testing.md).

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/ThreadsafeLinearAllocator.h"
#include "Runtime/Memory/Tests/LinearAllocatorStress.h"
#include "Runtime/Threading/Atomic.h"
#include "Runtime/Threading/LightweightSemaphore.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Threading/ReadWriteLock.h"
#include "Runtime/Threading/ReadWriteSpinLock.h"
#include "Runtime/Threading/SimpleLock.h"
#include "Runtime/Threading/Tests/ThreadTestHelpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <memory>
#include <vector>

using threadtest::FunctionThread;

namespace
{
    const int kThreads = 6;

    // Runs body(0) to body(count - 1) at the same time and returns after all have been joined.
    // That lets the threads borrow the body and the caller's locals by reference, and lets the
    // caller read plain results afterwards.
    void RunOnStressThreads(int count, const std::function<void(int)>& body)
    {
        std::vector<std::unique_ptr<FunctionThread>> threads;
        for (int t = 0; t < count; ++t)
        {
            // The index is captured by value because the loop changes it while earlier threads are
            // running. Each thread object sits behind a pointer, so its address stays put when the
            // vector grows.
            threads.emplace_back(new FunctionThread([&body, t] { body(t); }, "Stress"));
            ASSERT_TRUE(threads.back()->Start());
        }
        for (auto& thread : threads)
            thread->Join();
    }

    // Cheap per-thread pseudo-random numbers.
    struct Random
    {
        // The multiplication spreads neighbouring seeds apart, so threads with seeds 1, 2, 3
        // follow different sequences. The state must not be 0, which xorshift never leaves.
        explicit Random(uint32_t seed) : state(seed * 2654435761u + 1) {}
        uint32_t Next()
        {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return state;
        }
        uint32_t state;
    };
}

TEST(ThreadingStress, MixedLocksKeepTheirInvariants)
{
    Mutex mutex;
    SimpleLock simpleLock;
    ReadWriteSpinLock spinLock;
    ReadWriteLock rwLock;
    int64_t mutexCount = 0, simpleCount = 0;
    // Each pair is raised together under a write lock, so a reader that gets in halfway sees
    // unequal halves. The values are plain integers on purpose: only the locks keep the threads
    // apart.
    int64_t spinA = 0, spinB = 0, rwA = 0, rwB = 0;
    std::atomic<int> broken(0);
    std::atomic<int64_t> spinWrites(0), rwWrites(0);
    const int iterations = 4000;

    RunOnStressThreads(kThreads, [&](int t) {
        Random random(t + 1);
        for (int i = 0; i < iterations; ++i)
        {
            switch (random.Next() % 6)
            {
                case 0:
                {
                    Mutex::AutoLock lock(mutex);
                    // The same thread locks twice, which would hang if the mutex were not
                    // recursive.
                    Mutex::AutoLock again(mutex);
                    mutexCount++;
                    break;
                }
                case 1:
                {
                    SimpleLock::AutoLock lock(simpleLock);
                    simpleCount++;
                    break;
                }
                case 2:
                    spinLock.ReadLock();
                    if (spinA != spinB)
                        broken++;
                    spinLock.ReadUnlock();
                    break;
                case 3:
                    spinLock.WriteLock();
                    spinA++;
                    spinB++;
                    spinLock.WriteUnlock();
                    // Counted after the unlock, so it has to be atomic; it is the reference that
                    // spinA is compared with at the end.
                    spinWrites++;
                    break;
                case 4:
                {
                    ReadWriteLock::AutoReadLock lock(rwLock);
                    if (rwA != rwB)
                        broken++;
                    break;
                }
                default:
                {
                    ReadWriteLock::AutoWriteLock lock(rwLock);
                    rwA++;
                    rwB++;
                    rwWrites++;
                    break;
                }
            }
        }
    });

    EXPECT_EQ(0, broken.load());
    EXPECT_EQ(spinWrites.load(), spinA);
    EXPECT_EQ(rwWrites.load(), rwA);
    // Read rounds are not counted, so the sum may stay below 6 * 4000 = 24000 but can never exceed
    // it.
    int64_t total = mutexCount + simpleCount + spinWrites.load() + rwWrites.load();
    EXPECT_LE(total, (int64_t)kThreads * iterations);
    // With all threads joined, a counter other than 0 would mean that a lock or unlock left
    // something behind.
    EXPECT_EQ(0u, spinLock.GetCounter());
    EXPECT_EQ(0u, rwLock.GetState());
}

TEST(ThreadingStress, LightweightSemaphoreHandsEveryItemToExactlyOneConsumer)
{
    Mutex queueMutex;
    std::deque<int> queue;
    LightweightSemaphore available(0, 1 << 20);
    const int producers = 3;
    const int consumers = 3;
    const int perProducer = 3000;
    std::vector<std::atomic<int>> seen(producers * perProducer);
    for (auto& s : seen)
        s = 0;

    RunOnStressThreads(producers + consumers, [&](int t) {
        if (t < producers)
        {
            for (int i = 0; i < perProducer; ++i)
            {
                {
                    Mutex::AutoLock lock(queueMutex);
                    // Gives each item its own number from 0 to 8999; producer 2 with i = 5 pushes
                    // 6005. The number doubles as the index into seen.
                    queue.push_back(t * perProducer + i);
                }
                // Signalled after the push, so a consumer that gets through the wait finds at
                // least one item. The other order could let it call front on an empty queue.
                available.Signal();
            }
            return;
        }
        // 9000 items over 3 consumers is exactly 3000 each. With a remainder, items would stay
        // queued and the final checks would fail.
        const int share = producers * perProducer / consumers;
        for (int i = 0; i < share; ++i)
        {
            available.WaitForSignal();
            int item;
            {
                Mutex::AutoLock lock(queueMutex);
                // Takes whichever item is first, not necessarily the one whose signal ended the
                // wait; only the number of items and signals has to agree.
                item = queue.front();
                queue.pop_front();
            }
            seen[item]++;
        }
    });

    for (size_t i = 0; i < seen.size(); ++i)
        ASSERT_EQ(1, seen[i].load()) << i;
    EXPECT_TRUE(queue.empty());
    EXPECT_EQ(0, available.GetCount());
}

namespace
{
    // A stack of nodes whose top is a {pointer, counter} pair changed by one 128-bit
    // compare-exchange, the way the lock-free containers guard against ABA.
    struct StressNode
    {
        // Atomic because a Pop may read this field of a node that another thread has meanwhile
        // taken and is pushing again. The value read may be stale, but the exchange then fails on
        // the changed counter.
        std::atomic<StressNode*> next;
        int value;
    };

    // Nodes belong to the caller and must stay allocated while any thread uses the stack, since
    // Pop can look into a node it does not win.
    class TaggedStack
    {
    public:
        void Push(StressNode* node)
        {
            Atomic128Value top = m_Top.Load();
            for (;;)
            {
                node->next.store((StressNode*)top.lo, std::memory_order_relaxed);
                // A failed exchange has to refresh top with the current pair, since the loop never
                // loads it again.
                if (m_Top.CompareExchange(top, Atomic128Value{ (uint64_t)node, top.hi + 1 }))
                    return;
            }
        }

        StressNode* Pop()
        {
            Atomic128Value top = m_Top.Load();
            for (;;)
            {
                StressNode* node = (StressNode*)top.lo;
                if (node == nullptr)
                    return nullptr;
                StressNode* next = node->next.load(std::memory_order_relaxed);
                // The counter defeats ABA. Say top is {A, 5} and A leads to B. Others pop A and B
                // and push A back, leaving {A, 8}. The pointer matches, but 5 is not 8, so the
                // exchange fails instead of making B, which someone else holds, the top.
                if (m_Top.CompareExchange(top, Atomic128Value{ (uint64_t)next, top.hi + 1 }))
                    return node;
            }
        }

    private:
        Atomic128 m_Top;
    };
}

TEST(ThreadingStress, TaggedStackLosesAndDuplicatesNothing)
{
    const int nodeCount = 256;
    std::vector<StressNode> nodes(nodeCount);
    TaggedStack stack;
    for (int i = 0; i < nodeCount; ++i)
    {
        nodes[i].value = i;
        stack.Push(&nodes[i]);
    }

    RunOnStressThreads(kThreads, [&](int t) {
        // Pop a few, push them back, over and over: the ABA pattern.
        for (int round = 0; round < 3000; ++round)
        {
            // At most 6 * 3 = 18 of the 256 nodes are held at once. The count still guards the
            // push loop, so a null is never pushed.
            StressNode* held[3];
            int count = 0;
            for (; count < 3; ++count)
            {
                held[count] = stack.Pop();
                if (held[count] == nullptr)
                    break;
            }
            for (int i = 0; i < count; ++i)
                stack.Push(held[i]);
        }
    });

    std::vector<int> counts(nodeCount, 0);
    int popped = 0;
    while (StressNode* node = stack.Pop())
    {
        counts[node->value]++;
        // The limit ends the test if a damaged list runs in a circle, where Pop would never return
        // null.
        ASSERT_LE(++popped, nodeCount);
    }
    // 0 means the node was lost, 2 that it was handed out twice.
    for (int i = 0; i < nodeCount; ++i)
        EXPECT_EQ(1, counts[i]) << i;
}

TEST(ThreadingStress, EveryThreadHasItsOwnTemporaryStack)
{
    std::atomic<int> corrupt(0);
    RunOnStressThreads(kThreads, [&](int t) {
        Random random(t + 100);
        std::vector<std::pair<unsigned char*, size_t>> live;
        for (int i = 0; i < 3000; ++i)
        {
            if (live.size() < 8 && (random.Next() % 3) != 0)
            {
                size_t size = 1 + random.Next() % 3000; // some overflow the 64 KB stack
                unsigned char* p = (unsigned char*)MallocWithLabel(size, 16, kMemTempAlloc);
                // The fill depends on thread and size: thread 2 with 100 bytes writes 62 + 100 =
                // 162. A block shared with another thread or overlapped by another block is
                // therefore likely to show up when it is checked before its release.
                memset(p, (unsigned char)(t * 31 + size), size);
                live.push_back({ p, size });
            }
            else if (!live.empty())
            {
                // Mostly last-in-first-out, sometimes out of order.
                size_t index = (random.Next() % 4) == 0 ? random.Next() % live.size() : live.size() - 1;
                auto block = live[index];
                for (size_t b = 0; b < block.second; ++b)
                {
                    if (block.first[b] != (unsigned char)(t * 31 + block.second))
                    {
                        corrupt++;
                        break;
                    }
                }
                FreeWithLabel(block.first, kMemTempAlloc);
                live.erase(live.begin() + index);
            }
        }
        // Each thread frees its leftovers itself, because the temporary stack they came from is
        // its own.
        for (auto& block : live)
            FreeWithLabel(block.first, kMemTempAlloc);
    });
    EXPECT_EQ(0, corrupt.load());
}

TEST(ThreadingStress, LinearAllocatorBlocksAreNeverHandedOutTwice)
{
    // Small blocks so that threads change, recycle and overflow blocks all the time.
    ThreadsafeLinearAllocator allocator(4096, 6, false, "ALLOC_TEMP_JOB");
    LinearAllocatorStress stress(allocator, 700, 0, 6);
    RunOnStressThreads(kThreads, [&](int t) { stress.RunThread((uint32_t)t + 7, 4000); });
    // Runs once the threads are joined and before the allocator is checked for being empty, since
    // blocks still handed off would count as in use.
    stress.FreeHandedOff();

    EXPECT_EQ(0, stress.CorruptCount());
    ExpectLinearAllocatorEmpty(allocator);
}

TEST(ThreadingStress, ThreadsStartAndStopRepeatedly)
{
    std::atomic<int> ran(0);
    for (int round = 0; round < 20; ++round)
    {
        Thread threads[4];
        for (Thread& thread : threads)
        {
            // Name and stack size are set before Run because the new thread reads them while it
            // sets itself up.
            thread.SetName("StartStop");
            thread.SetTempAllocatorSize(0x8000);
            // The entry is a plain function, so the lambda captures nothing and receives the
            // counter as user data. Its allocation works because the thread's temporary allocator
            // is set up before the entry is called.
            ASSERT_TRUE(thread.Run([](void* counter) -> void* {
                void* p = MallocWithLabel(128, 16, kMemTempAlloc);
                FreeWithLabel(p, kMemTempAlloc);
                (*static_cast<std::atomic<int>*>(counter))++;
                return nullptr;
            }, &ran));
        }
        // The Thread destructor does not join, so every thread must be waited for before the array
        // goes out of scope. The quit request cuts nothing short, as the entry never looks at it:
        // 20 rounds of 4 threads give 80.
        for (Thread& thread : threads)
            thread.WaitForExit(true);
    }
    EXPECT_EQ(80, ran.load());
}
