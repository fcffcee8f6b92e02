/*
 * Hands out and takes back the port arrays of playables, reusing blocks by size class rather than
 * allocating for each node. A block goes from a class's free stack to its user through Acquire, is
 * exchanged for a larger one by Grow, and returns through Release. Acquire marks the pool starved
 * when it has to create a block, and Refill acts on that mark later.
 */
#include "Runtime/Director/Core/PlayableConnections.h"

#include <atomic>

namespace
{
    // Returns the value after the addition, so 3 with -1 gives 2. Relaxed order is enough because
    // the counters guard no other data.
    int ConnectionCounterAdd(int32_t& counter, int value)
    {
        return std::atomic_ref<int32_t>(counter).fetch_add(value, std::memory_order_relaxed) + value;
    }

    int ConnectionCounterLoad(const int32_t& counter)
    {
        return std::atomic_ref<const int32_t>(counter).load(std::memory_order_relaxed);
    }
}

PlayableConnectionPool::PlayableConnectionPool() : m_GrowthFactor(1.0f), m_Starved(0)
{
    for (int c = 0; c < kPlayableConnectionClassCount; ++c)
        m_Created[c] = m_InUse[c] = 0;
}

PlayableConnectionPool::~PlayableConnectionPool()
{
    // Only free blocks are deleted here; one still held by a user is not on any stack. The cast
    // relies on link being the first member of PlayableConnections.
    for (int c = 0; c < kPlayableConnectionClassCount; ++c)
        while (AtomicNode* node = m_Free[c].Pop())
            ZOLVA_DELETE(reinterpret_cast<PlayableConnections*>(node), kMemDirectorLabel);
}

// The new block counts as created but not as in use, and is on no stack yet: the caller either
// hands it out or pushes it.
PlayableConnections* PlayableConnectionPool::CreateBlock(int sizeClass)
{
    PlayableConnections* block = ZOLVA_NEW(PlayableConnections, kMemDirectorLabel)();
    block->sizeClass = sizeClass;
    const size_t capacity = (size_t)PlayableConnectionClassCapacity(sizeClass);
    block->inputs.reserve(capacity);
    block->outputs.reserve(capacity);
    ConnectionCounterAdd(m_Created[sizeClass], 1);
    return block;
}

PlayableConnections* PlayableConnectionPool::Acquire(int sizeClass)
{
    if (sizeClass < 0)
        sizeClass = 0;
    if (sizeClass > kPlayableConnectionTopClass)
        sizeClass = kPlayableConnectionTopClass;
    PlayableConnections* block = reinterpret_cast<PlayableConnections*>(m_Free[sizeClass].Pop());
    if (block == nullptr)
    {
        block = CreateBlock(sizeClass);
        std::atomic_ref<int32_t>(m_Starved).store(1, std::memory_order_relaxed);
    }
    ConnectionCounterAdd(m_InUse[sizeClass], 1);
    block->inputs.clear();
    block->outputs.clear();
    return block;
}

void PlayableConnectionPool::Release(PlayableConnections* block)
{
    if (block == nullptr)
        return;
    ConnectionCounterAdd(m_InUse[block->sizeClass], -1);
    // A top-class block doubled in place gives the extra storage back: the pool hands out
    // blocks of the class's capacity only.
    const size_t capacity = (size_t)PlayableConnectionClassCapacity(block->sizeClass);
    block->inputs.clear();
    block->outputs.clear();
    if (block->inputs.capacity() > capacity || block->outputs.capacity() > capacity)
    {
        dynamic_array<PlayableInput> inputs(kMemPlayableConnectionArrays);
        dynamic_array<Playable*> outputs(kMemPlayableConnectionArrays);
        inputs.reserve(capacity);
        outputs.reserve(capacity);
        block->inputs.swap(inputs);
        block->outputs.swap(outputs);
    }
    // The push comes last, since another thread may pop the block as soon as it is on the stack.
    m_Free[block->sizeClass].Push(&block->link);
}

// On a move the old block goes back to the pool, so any other copy of the pointer is stale
// afterwards. A class 1 block of 8 entries becomes a class 2 block of 16.
bool PlayableConnectionPool::Grow(PlayableConnections*& block)
{
    if (block->sizeClass < kPlayableConnectionTopClass)
    {
        PlayableConnections* bigger = Acquire(block->sizeClass + 1);
        bigger->inputs.assign(block->inputs.begin(), block->inputs.end());
        bigger->outputs.assign(block->outputs.begin(), block->outputs.end());
        Release(block);
        block = bigger;
        return true;
    }
    const size_t doubled = block->Capacity() * 2;
    if (!block->inputs.reserve(doubled))
        return false;
    return block->outputs.reserve(doubled);
}

// From class 2, a count of 100 takes three steps: 16 to 32, 64, then 128 in place. The block may
// already have been replaced when a later step fails, so the caller must keep the updated pointer
// even on false.
bool PlayableConnectionPool::GrowTo(PlayableConnections*& block, size_t count)
{
    while (block->Capacity() < count || block->outputs.capacity() < count)
        if (!Grow(block))
            return false;
    return true;
}

void PlayableConnectionPool::Refill()
{
    if (std::atomic_ref<int32_t>(m_Starved).load(std::memory_order_relaxed) == 0)
        return;
    for (int c = 0; c < kPlayableConnectionClassCount; ++c)
    {
        const int created = ConnectionCounterLoad(m_Created[c]);
        if (created == 0 || !m_Free[c].IsEmpty())
            continue;
        // With 6 created and a factor of 1, 6 more are added and the total becomes 12. The count
        // is read before the loop because CreateBlock raises it.
        const int add = (int)((float)created * m_GrowthFactor);
        for (int i = 0; i < add; ++i)
            m_Free[c].Push(&CreateBlock(c)->link);
    }
    std::atomic_ref<int32_t>(m_Starved).store(0, std::memory_order_relaxed);
}

bool PlayableConnectionPool::IsStarved() const
{
    return std::atomic_ref<const int32_t>(m_Starved).load(std::memory_order_relaxed) != 0;
}

int PlayableConnectionPool::GetCreatedCount(int sizeClass) const { return ConnectionCounterLoad(m_Created[sizeClass]); }
int PlayableConnectionPool::GetInUseCount(int sizeClass) const { return ConnectionCounterLoad(m_InUse[sizeClass]); }

PlayableConnectionPool& GetPlayableConnectionPool()
{
    static PlayableConnectionPool* pool = new PlayableConnectionPool();
    return *pool;
}
