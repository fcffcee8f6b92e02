/*
 * Tests two lifetime helpers: WeakPtr, whose reference-counted record can outlive its target, and
 * RuntimeStatic, which creates its object on first use or through a static-initialisation node.
 * RecordingAllocator shows how many blocks are live under its label, so the tests can see at which
 * step memory is freed. Some tests race several threads to check the counting and the one-time
 * creation. The last two look at global holders and need the start-up nodes to have run before the
 * tests.
 */
#include "Runtime/Containers/Tests/RecordingAllocator.h"
#include "Runtime/GI/GlobalIlluminationState.h"
#include "Runtime/Utilities/RuntimeStatic.h"
#include "Runtime/Utilities/WeakPtr.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{
    struct SoundChannel
    {
        int volume = 3;
    };

    struct Counted
    {
        // Atomic because any of the racing threads may be the one that constructs. The counts last
        // for the whole process, so a test sets them to 0 before relying on them.
        static std::atomic<int> constructions;
        static std::atomic<int> destructions;
        Counted() { ++constructions; }
        ~Counted() { ++destructions; }
        int value = 11;
    };
    std::atomic<int> Counted::constructions{ 0 };
    std::atomic<int> Counted::destructions{ 0 };
}

TEST(WeakPtrTest, RecordOutlivesOwnerAndIsFreedByTheLastHolder)
{
    RecordingAllocator recorder;
    SoundChannel* channel = new SoundChannel();
    WeakPtr<SoundChannel>::SharedData* data = WeakPtr<SoundChannel>::CreateSharedData(channel, recorder.GetLabel());
    EXPECT_EQ(1, data->GetRefCount());
    EXPECT_EQ(recorder.GetLabel().identifier, data->GetMemoryLabel().identifier);
    EXPECT_EQ(channel, data->GetTargetPointer());

    WeakPtr<SoundChannel> weak(data);
    WeakPtr<SoundChannel> second = weak;
    // One reference each for the creator, weak and second.
    EXPECT_EQ(3, data->GetRefCount());
    EXPECT_EQ(3, weak.Get()->volume);

    // The owner dies: it clears the target and drops its reference.
    data->SetTarget(nullptr);
    // The target is cleared while the creator still holds a reference, since after this call it
    // has no claim on the record. Deleting the channel last means the holders already see null
    // when its memory goes away.
    data->Release();
    delete channel;
    EXPECT_EQ(nullptr, weak.Get());
    EXPECT_FALSE(second.IsValid());
    EXPECT_EQ(1u, recorder.LiveBlocks());

    weak.Reset();
    // The second holder still keeps the record alive, although its target is gone.
    EXPECT_EQ(1u, recorder.LiveBlocks());
    second.Reset();
    EXPECT_EQ(0u, recorder.LiveBlocks());
}

TEST(WeakPtrTest, ReleasesFromManyThreads)
{
    RecordingAllocator recorder;
    int target = 5;
    WeakPtr<int>::SharedData* data = WeakPtr<int>::CreateSharedData(&target, recorder.GetLabel());
    {
        // The holder takes its reference before the creator drops its own; the other way round,
        // the count would reach 0 and the record would be freed too early.
        WeakPtr<int> holder(data);
        data->Release(); // the creator's reference
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
        {
            threads.emplace_back([&holder]() {
                for (int i = 0; i < 5000; ++i)
                {
                    // Each copy adds a reference and drops it at the end of the pass. Across four
                    // threads that makes 20000 pairs, and a lost update would leave the count
                    // different from 1 or free the record early.
                    WeakPtr<int> copy(holder);
                    EXPECT_EQ(5, *copy.Get());
                }
            });
        }
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(1, holder.GetSharedData()->GetRefCount());
        EXPECT_EQ(1u, recorder.LiveBlocks());
    }
    EXPECT_EQ(0u, recorder.LiveBlocks());
}

TEST(RuntimeStaticTest, CreatedOnceOnFirstUseAndDestroyedWithItsLabel)
{
    // Declared before the holder so that it is destroyed after it and can still take the memory
    // back.
    RecordingAllocator recorder;
    Counted::constructions = 0;
    Counted::destructions = 0;
    {
        RuntimeStatic<Counted> holder(recorder.GetLabel(), 64, "Area", "an object name longer than thirty-one characters", true, 5);
        EXPECT_FALSE(holder.Exists());
        EXPECT_STREQ("Area", holder.GetAreaName());
        EXPECT_STREQ("an object name longer than thir", holder.GetObjectName()); // 31 characters kept
        EXPECT_EQ(5, holder.GetStaticInitNode().order);

        std::vector<std::thread> threads;
        std::atomic<Counted*> seen[4] = {};
        // t is captured by value because the loop changes it while the threads run.
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&holder, &seen, t]() { seen[t] = holder.Get(); });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(1, Counted::constructions.load());
        for (int t = 1; t < 4; ++t)
            EXPECT_EQ(seen[0].load(), seen[t].load());
        EXPECT_EQ(11, holder->value);
        // The four racing calls must lead to a single allocation; the assertion also guards the
        // index used next.
        ASSERT_EQ(1u, recorder.Requests().size());
        EXPECT_EQ(64u, recorder.Requests()[0].alignment);

        holder.Destroy();
        EXPECT_EQ(1, Counted::destructions.load());
        EXPECT_FALSE(holder.Exists());
        EXPECT_EQ(0u, recorder.LiveBlocks());
    }
}

TEST(RuntimeStaticTest, NodeIsLinkedWhileTheHolderLives)
{
    StaticInitNode* node = nullptr;
    {
        RuntimeStatic<Counted> holder(kMemDefault, 16, "", "", true, 1);
        node = &holder.GetStaticInitNode();
        bool found = false;
        for (StaticInitNode* n = GetStaticInitNodeList(); n != nullptr; n = n->next)
            found |= n == node;
        EXPECT_TRUE(found);
    }
    // The holder is gone, so node is compared as an address here and must not be dereferenced.
    for (StaticInitNode* n = GetStaticInitNodeList(); n != nullptr; n = n->next)
        EXPECT_NE(node, n) << "the holder's destructor unlinks its node";
}

TEST(RuntimeStaticTest, GlobalLazyCallbackArrayIsCreatedByStartUp)
{
    LazyCallbackArray& lazy = GetGlobalLazyCallbackArray();
    EXPECT_EQ(kMemDefault.identifier, lazy.GetMemoryLabel().identifier);
    EXPECT_EQ(16u, lazy.GetAlignment());
    EXPECT_STREQ("", lazy.GetAreaName());
    EXPECT_EQ(0, lazy.GetStaticInitNode().order);
    // Exists is checked before Get, because Get would create the array itself and hide a start-up
    // step that did not run.
    ASSERT_TRUE(lazy.Exists()) << "the test main ran the static-initialisation nodes";
    EXPECT_EQ(0, lazy.Get()->GetNumRegistered());
}

TEST(RuntimeStaticTest, GlobalIlluminationStateIsCreatedByItsNode)
{
    RuntimeStatic<GlobalIlluminationState>& holder = GetGlobalIlluminationStateHolder();
    EXPECT_EQ(82, holder.GetMemoryLabel().identifier);
    EXPECT_EQ(16u, holder.GetAlignment());
    GlobalIlluminationState* state = GetGlobalIlluminationStateIfExists();
    ASSERT_NE(nullptr, state);
    // These are the values right after creation, so the test relies on nothing else in the process
    // having changed the shared state.
    EXPECT_EQ(0u, state->m_Word0);
    EXPECT_EQ(3u, state->m_Word1);
    EXPECT_EQ(2.0f, state->m_TimeInterval);
}
