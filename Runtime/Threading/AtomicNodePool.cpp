#include "Runtime/Threading/AtomicNodePool.h"

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/AtomicStack.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace
{
    // Set in the in-use count while the chunks are being freed; far above any real count.
    const int64_t kTrimmingNodePool = int64_t(1) << 48;

    // A chunk is one slot of links to the other chunks, then the nodes.
    struct NodeChunk
    {
        NodeChunk* previous;
        void* unused[3];
        AtomicNode nodes[atomicnodepool::kNodesPerChunk];
    };
    static_assert(sizeof(NodeChunk) == sizeof(AtomicNode) * (atomicnodepool::kNodesPerChunk + 1), "a chunk is whole nodes");

    constinit AtomicStack s_FreeNodes;
    // Nodes handed out, plus kTrimmingNodePool while a trim runs.
    constinit std::atomic<int64_t> s_NodesInUse(0);
    // Guards the chunk list; held for the whole of a trim.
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

    // Every node is back: no queue exists, so nothing can read the chunks any more.
    void TrimNodePool()
    {
        std::lock_guard<std::mutex> lock(s_ChunkMutex);
        int64_t unused = 0;
        // Allocations that start now see the mark and wait for the mutex.
        if (!s_NodesInUse.compare_exchange_strong(unused, kTrimmingNodePool, std::memory_order_acq_rel))
            return;
        s_FreeNodes.PopAll();
        while (NodeChunk* chunk = s_Chunks)
        {
            s_Chunks = chunk->previous;
            FreeWithLabel(chunk, kMemThread);
        }
        s_ChunkCount = 0;
        s_NodesInUse.fetch_sub(kTrimmingNodePool, std::memory_order_release);
    }
}

AtomicNode* AllocateAtomicNode()
{
    // Counted before the free list is read, so a trim cannot free what this pop reads.
    if (s_NodesInUse.fetch_add(1, std::memory_order_acq_rel) >= kTrimmingNodePool)
    {
        std::lock_guard<std::mutex> waitForTrim(s_ChunkMutex);
    }
    AtomicNode* node = s_FreeNodes.Pop();
    if (node == nullptr)
    {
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
    if (s_NodesInUse.fetch_sub(1, std::memory_order_acq_rel) == 1)
        TrimNodePool();
}

namespace atomicnodepool
{
    size_t GetNodesInUse()
    {
        const int64_t count = s_NodesInUse.load(std::memory_order_acquire);
        return (size_t)(count >= kTrimmingNodePool ? count - kTrimmingNodePool : count);
    }

    size_t GetChunkCount()
    {
        std::lock_guard<std::mutex> lock(s_ChunkMutex);
        return s_ChunkCount;
    }
}
