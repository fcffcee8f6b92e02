#pragma once

// Connection storage of playables, pooled by power-of-two size class: a block of class c holds
// 4 << c inputs and as many outputs (4, 8, 16, 32, 64). Growing a block below class 4 moves it to
// a block of the next class; a class-4 block doubles in place. Free blocks wait on one lock-free
// stack per class, and a class that ran dry during a frame is refilled once per frame instead of
// allocating block by block.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Director/Core/DirectorTypes.h"
#include "Runtime/Threading/AtomicNode.h"
#include "Runtime/Threading/AtomicStack.h"

class Playable;

struct PlayableInput
{
    float weight;
    Playable* source; // null: unconnected
    int32_t port;     // output port of the source, -1 none
};

enum { kPlayableConnectionClassCount = 5, kPlayableConnectionTopClass = 4 };

struct PlayableConnections
{
    AtomicNode link; // free-list link while pooled
    dynamic_array<PlayableInput> inputs;
    dynamic_array<Playable*> outputs;
    int32_t sizeClass;

    PlayableConnections() : inputs(kMemPlayableConnectionArrays), outputs(kMemPlayableConnectionArrays), sizeClass(0) {}
    size_t Capacity() const { return inputs.capacity(); }
};

inline constexpr int PlayableConnectionClassCapacity(int sizeClass) { return 4 << sizeClass; }

class PlayableConnectionPool
{
public:
    PlayableConnectionPool();
    ~PlayableConnectionPool();
    PlayableConnectionPool(const PlayableConnectionPool&) = delete;
    PlayableConnectionPool& operator=(const PlayableConnectionPool&) = delete;

    // A block of the class with both arrays empty (popped, or created when none is free).
    PlayableConnections* Acquire(int sizeClass);
    void Release(PlayableConnections* block);
    // The block to use from now on (possibly the one given); false when memory ran out (the
    // block is then unchanged).
    bool Grow(PlayableConnections*& block);
    // Grows until the block holds at least count entries in both arrays.
    bool GrowTo(PlayableConnections*& block, size_t count);
    // Run once per frame: a class that starved gets as many new free blocks as it has created.
    void Refill();

    float GetGrowthFactor() const { return m_GrowthFactor; }
    void SetGrowthFactor(float factor) { m_GrowthFactor = factor; }
    bool IsStarved() const;
    int GetCreatedCount(int sizeClass) const;
    int GetInUseCount(int sizeClass) const;

private:
    PlayableConnections* CreateBlock(int sizeClass);

    float m_GrowthFactor;
    int32_t m_Starved;
    int32_t m_Created[kPlayableConnectionClassCount];
    int32_t m_InUse[kPlayableConnectionClassCount];
    AtomicStack m_Free[kPlayableConnectionClassCount];
};

// The process-wide pool (created on first use).
PlayableConnectionPool& GetPlayableConnectionPool();
