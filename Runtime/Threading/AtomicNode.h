#pragma once

#include <cstdint>

// The intrusive node of the lock-free containers: a link and three payload words. Users
// overlay longer records whose first word is the link. Containers read a node's words while
// other threads may be taking it, so every word goes through the atomic accessors below;
// a node is never freed by a container.
struct alignas(16) AtomicNode
{
    AtomicNode* next;
    void* data[3];

    // Every link is published (release): a queue's consumer going through an out-of-date head
    // may follow any link ever written into a node, by a queue, a free list or a chain being
    // built, and read the node it names. The release makes that node's making (its chunk's
    // allocation, the payload written before) visible to such a reader too, not only to the
    // one the link was meant for. A release store costs nothing more than a plain one on x86.
    AtomicNode* Next() const { return __atomic_load_n(&next, __ATOMIC_ACQUIRE); }
    void SetNext(AtomicNode* node) { __atomic_store_n(&next, node, __ATOMIC_RELEASE); }

    void* GetData(int index) const { return __atomic_load_n(&data[index], __ATOMIC_RELAXED); }
    void SetData(int index, void* value) { __atomic_store_n(&data[index], value, __ATOMIC_RELAXED); }
};

static_assert(sizeof(AtomicNode) == 32, "AtomicNode is a link and three payload words");
