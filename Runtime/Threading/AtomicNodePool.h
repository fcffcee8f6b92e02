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
// freed node goes back to the pool's free list, never to the allocator, and the pool's chunks
// (from the threading label, 11) are kept for the life of the process. Then a read through an
// out-of-date pointer, however late, can only ever reach node memory, and the readers' path needs
// no bookkeeping to prove that none of them is left. The pool is bounded all the same: a chunk
// is added only when no node is free, so it holds at most the largest number of nodes ever in
// use at once (queued work, plus one dummy per queue), rounded up to whole chunks.
AtomicNode* AllocateAtomicNode();
void FreeAtomicNode(AtomicNode* node);

namespace atomicnodepool
{
    // Nodes handed out and not yet freed.
    size_t GetNodesInUse();
    // Chunks the pool holds from the threading label.
    size_t GetChunkCount();
    // Nodes one chunk provides, and the bytes a chunk takes from the threading label.
    constexpr size_t kNodesPerChunk = 63;
    constexpr size_t kChunkBytes = sizeof(AtomicNode) * (kNodesPerChunk + 1);
}
