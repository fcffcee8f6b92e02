#pragma once

#include "Runtime/Threading/Atomic.h"
#include "Runtime/Threading/AtomicNode.h"

// Lock-free intrusive LIFO of AtomicNodes, for any number of pushing and popping threads.
//
// The top is one 128-bit cell {top node, modification count}. Every change bumps the count,
// so a pop that read top->next before another thread popped the top, popped more and pushed
// the old top back fails its compare-exchange instead of installing a stale next (ABA).
class alignas(64) AtomicStack
{
public:
    constexpr AtomicStack() {}

    AtomicStack(const AtomicStack&) = delete;
    AtomicStack& operator=(const AtomicStack&) = delete;

    void Push(AtomicNode* node) { PushAll(node, node); }
    // Pushes the chain first..last (already linked through next) in one step.
    void PushAll(AtomicNode* first, AtomicNode* last);
    // The top node, or null when the stack is empty.
    AtomicNode* Pop();
    // Up to maxCount nodes from the top in one step, still linked in stack order (the link of
    // the last one, returned in last, is left as it was); count receives how many. Null (and
    // nothing changed) when empty. Like Pop, it reads the links of nodes other threads may pop
    // meanwhile: nodes must stay readable while any thread uses the stack.
    AtomicNode* PopUpTo(int maxCount, AtomicNode*& last, int& count);
    // The same, but only the run of nodes from the top whose addresses lie in [begin, end) (null
    // when the top does not): a thread takes the nodes of one array of its own in one step,
    // without reading any node's fields.
    AtomicNode* PopUpToWithin(int maxCount, const void* begin, const void* end, AtomicNode*& last, int& count);
    // The whole chain, leaving the stack empty; null (and nothing changed) when empty.
    AtomicNode* PopAll();
    bool IsEmpty() const { return m_Top.LoadHalves().lo == 0; }
    // Bumped by every push and pop: equal on two looks when nobody changed the stack between.
    uint64_t GetModificationCount() const { return m_Top.LoadHigh(); }

private:
    Atomic128 m_Top; // lo = top node, hi = modification count
};

static_assert(sizeof(AtomicStack) == 64, "AtomicStack fills one cache line");

// Created and destroyed under the threading label (11). Nodes still on the stack are not touched.
AtomicStack* CreateAtomicStack();
void DestroyAtomicStack(AtomicStack* stack);
