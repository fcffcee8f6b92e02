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

    AtomicNode* Next() const { return __atomic_load_n(&next, __ATOMIC_ACQUIRE); }
    void SetNext(AtomicNode* node) { __atomic_store_n(&next, node, __ATOMIC_RELAXED); }
    // Publishes the link: what was written before is visible to whoever reads it.
    void SetNextRelease(AtomicNode* node) { __atomic_store_n(&next, node, __ATOMIC_RELEASE); }

    void* GetData(int index) const { return __atomic_load_n(&data[index], __ATOMIC_RELAXED); }
    void SetData(int index, void* value) { __atomic_store_n(&data[index], value, __ATOMIC_RELAXED); }
};

static_assert(sizeof(AtomicNode) == 32, "AtomicNode is a link and three payload words");
