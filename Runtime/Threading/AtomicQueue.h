#pragma once

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/Atomic.h"
#include "Runtime/Threading/AtomicNode.h"
#include "Runtime/Threading/AtomicNodePool.h"

// Lock-free intrusive FIFO with a dummy node, for any number of producers and consumers.
//
// Producers exchange the tail and then link the previous tail to their node. A consumer moves
// the head from the dummy to its successor and copies the successor's three payload words into
// the old dummy, which it returns: the node handed back is never the node that was enqueued,
// and the dequeued node stays in the queue as the new dummy. The head is a 128-bit cell
// {dummy, modification count}, so a consumer that read a successor's payload before others
// moved the head around and back fails instead of dequeuing stale data (ABA).
//
// Every node the queue links comes from the atomic node pool (AllocateAtomicNode) and goes back
// to it (FreeAtomicNode): a consumer may still read a node it saw through an out-of-date head.
class alignas(64) AtomicQueue
{
public:
    explicit AtomicQueue(MemLabelId label);

    AtomicQueue(const AtomicQueue&) = delete;
    AtomicQueue& operator=(const AtomicQueue&) = delete;

    void Enqueue(AtomicNode* node) { EnqueueAll(node, node); }
    // Appends the chain first..last (already linked through next) in one step.
    void EnqueueAll(AtomicNode* first, AtomicNode* last);
    // A node carrying the payload of the oldest element (the caller owns it), or null when
    // empty. May report empty for a moment while a producer has taken the tail but not yet
    // linked its node.
    AtomicNode* Dequeue();
    bool IsEmpty() const;

    // The label the queue itself was created under.
    MemLabelId GetLabel() const { return m_Label; }
    // The node at the tail (the dummy when the queue is empty).
    AtomicNode* GetTail() const { return __atomic_load_n(&m_Tail, __ATOMIC_ACQUIRE); }

private:
    Atomic128 m_Head; // lo = current dummy, hi = modification count
    AtomicNode* m_Tail;
    MemLabelId m_Label;
};

static_assert(sizeof(AtomicQueue) == 64, "AtomicQueue fills one cache line");

// Allocates the queue under the label; its first dummy node comes from the node pool.
AtomicQueue* CreateAtomicQueue(MemLabelId label);
// Gives the node at the tail back to the node pool and frees the queue with the given label.
// Elements still queued are not freed.
void DestroyAtomicQueue(AtomicQueue* queue, MemLabelId label);
