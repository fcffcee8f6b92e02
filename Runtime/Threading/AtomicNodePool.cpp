#include "Runtime/Threading/AtomicNodePool.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/AtomicStack.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace
{
    // A chunk is one slot of links to the other chunks, then the nodes.
    struct NodeChunk
    {
        NodeChunk* previous;
        void* unused[3];
        AtomicNode nodes[atomicnodepool::kNodesPerChunk];
    };
    static_assert(sizeof(NodeChunk) == atomicnodepool::kChunkBytes, "a chunk is whole nodes");

    constinit AtomicStack s_FreeNodes;
    // Nodes handed out and not yet freed (a statistic: nothing depends on it).
    constinit std::atomic<int64_t> s_NodesInUse(0);
    // Guards growth and the chunk list.
    constinit std::mutex s_ChunkMutex;
    NodeChunk* s_Chunks = nullptr;
    size_t s_ChunkCount = 0;

    // Called with the mutex held and the free list empty: adds a chunk, keeps its first node.
    AtomicNode* AddChunkLocked()
    {
        NodeChunk* chunk = static_cast<NodeChunk*>(MallocWithLabel(sizeof(NodeChunk), alignof(NodeChunk), kMemThread, kAllocateOptionNone, __FILE__, __LINE__));
        chunk->previous = s_Chunks;
        s_Chunks = chunk;
        ++s_ChunkCount;
        const size_t count = atomicnodepool::kNodesPerChunk;
        for (size_t i = 0; i < count; ++i)
        {
            AtomicNode& node = chunk->nodes[i];
            node.SetNext(i + 1 < count ? &chunk->nodes[i + 1] : nullptr);
            for (int word = 0; word < 3; ++word)
                node.SetData(word, nullptr);
        }
        s_FreeNodes.PushAll(&chunk->nodes[1], &chunk->nodes[count - 1]);
        return &chunk->nodes[0];
    }
}

AtomicNode* AllocateAtomicNode()
{
    s_NodesInUse.fetch_add(1, std::memory_order_relaxed);
    AtomicNode* node = s_FreeNodes.Pop();
    if (node == nullptr)
    {
        // Grown only when no node is free, so the pool never holds more nodes than were in
        // use at once.
        std::lock_guard<std::mutex> lock(s_ChunkMutex);
        node = s_FreeNodes.Pop();
        if (node == nullptr)
            node = AddChunkLocked();
    }
    node->SetNext(nullptr);
    return node;
}

void FreeAtomicNode(AtomicNode* node)
{
    if (node == nullptr)
        return;
    s_FreeNodes.Push(node);
    s_NodesInUse.fetch_sub(1, std::memory_order_relaxed);
}

namespace atomicnodepool
{
    size_t GetNodesInUse()
    {
        return (size_t)s_NodesInUse.load(std::memory_order_relaxed);
    }

    size_t GetChunkCount()
    {
        std::lock_guard<std::mutex> lock(s_ChunkMutex);
        return s_ChunkCount;
    }
}
