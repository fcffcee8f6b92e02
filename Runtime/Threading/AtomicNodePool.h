#pragma once

#include "Runtime/Threading/AtomicNode.h"

#include <cstddef>

// The nodes that lock-free queues link.
//
// A queue's consumer may read a node through a head that is already out of date, after other
// threads took that node and let it go again; its compare-exchange then fails and the values are
// dropped. That read is harmless only while the memory is still node memory, written by everyone
// through AtomicNode's atomic accessors. Handed back to the general allocator, the same bytes
// would be reused and written plainly by whoever gets them next, under the reader's feet.
//
// So every node a queue links (its own dummy and every node enqueued) comes from this pool. A
// freed node goes back to the pool's free list, never to the allocator. The pool's chunks go back
// to the threading label (11) only when every node is back in the pool: a queue always holds a
// node (its dummy), so no queue exists then and no reader can touch a chunk.
AtomicNode* AllocateAtomicNode();
void FreeAtomicNode(AtomicNode* node);

namespace atomicnodepool
{
    // Nodes handed out and not yet freed.
    size_t GetNodesInUse();
    // Chunks the pool holds from the threading label.
    size_t GetChunkCount();
    // Nodes one chunk provides.
    constexpr size_t kNodesPerChunk = 63;
}
