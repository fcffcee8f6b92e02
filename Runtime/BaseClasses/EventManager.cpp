/*
 * Keeps the callback lists of objects, built from reference-counted entries that share one pool.
 * The list owns one reference to an entry and each running FireEvent adds another; ReleaseEntry
 * returns the block when the last one goes. The spin lock covers the pool alone, not the lists, so
 * two threads must not change the list of one object at the same time.
 */
#include "Runtime/BaseClasses/EventManager.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Memory/MemoryPool.h"

#include <new>

namespace
{
    std::atomic<MemoryPool*> g_Pool{nullptr};
    // Guards the pool's creation and its free list (entries may be released on any thread that
    // destroys an object).
    std::atomic<bool> g_PoolLock{false};
    std::atomic<int> g_LiveEntries{0};

    void LockPool()
    {
        // Spins until the previous value was false. The acquire here pairs with the release in
        // UnlockPool; the lock is not recursive, so code holding it must not allocate or release
        // an entry.
        while (g_PoolLock.exchange(true, std::memory_order_acquire))
            ;
    }

    void UnlockPool()
    {
        g_PoolLock.store(false, std::memory_order_release);
    }

    ObjectEventEntry* AllocateEntry()
    {
        LockPool();
        MemoryPool* pool = g_Pool.load(std::memory_order_acquire);
        // Tested under the lock, so two threads adding the first callbacks cannot both create a
        // pool.
        if (pool == nullptr)
        {
            pool = ZOLVA_NEW(MemoryPool, kMemManager)(kMemManager, false, "EventManager", 32, 4096);
            g_Pool.store(pool, std::memory_order_release);
        }
        void* block = pool->Allocate(sizeof(ObjectEventEntry));
        UnlockPool();
        if (block == nullptr)
            return nullptr;
        g_LiveEntries.fetch_add(1, std::memory_order_relaxed);
        return new (block) ObjectEventEntry;
    }

    void ReleaseEntry(ObjectEventEntry* entry)
    {
        // fetch_sub returns the count before the subtraction: 1 means this was the last reference,
        // while 2 leaves the entry alive with 1.
        if (entry->referenceCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        entry->~ObjectEventEntry();
        LockPool();
        g_Pool.load(std::memory_order_relaxed)->Deallocate(entry);
        UnlockPool();
        g_LiveEntries.fetch_sub(1, std::memory_order_relaxed);
    }
}

static_assert(sizeof(ObjectEventEntry) <= 32, "event entries come from 32-byte pool blocks");

void EventManager::AddCallback(Object& obj, ObjectEventCallback* callback, void* userData)
{
    ObjectEventEntry* entry = AllocateEntry();
    // Without a block nothing is registered and the caller is not told; HasCallback shows the
    // difference.
    if (entry == nullptr)
        return;
    entry->userData = userData;
    entry->callback = callback;
    entry->referenceCount.store(1, std::memory_order_relaxed);
    // A reference to the head pointer itself, so the assignment below changes the object's list.
    // The newest entry comes first and is called first; adding the same pair twice gives two
    // entries.
    ObjectEventEntry*& head = obj.GetEventListHead();
    entry->next = head;
    head = entry;
}

void EventManager::RemoveCallback(Object& obj, ObjectEventCallback* callback, void* userData)
{
    // link points at the pointer that leads to the entry, the head or some entry's next, so
    // unlinking the first entry needs no special case.
    for (ObjectEventEntry** link = &obj.GetEventListHead(); *link != nullptr; link = &(*link)->next)
    {
        ObjectEventEntry* entry = *link;
        if (entry->callback == callback && entry->userData == userData)
        {
            *link = entry->next;
            ReleaseEntry(entry);
            return;
        }
    }
}

bool EventManager::HasCallback(Object& obj, ObjectEventCallback* callback, void* userData)
{
    for (ObjectEventEntry* entry = obj.GetEventListHead(); entry != nullptr; entry = entry->next)
        if (entry->callback == callback && entry->userData == userData)
            return true;
    return false;
}

void EventManager::FireEvent(Object& obj, int eventCode)
{
    // The walk runs over a snapshot of the list: a callback may unlink any entry (itself, the
    // next one, one further on), and every entry of the snapshot still gets its reference back.
    enum { kInlineEntries = 16 };
    ObjectEventEntry* inlineEntries[kInlineEntries];
    dynamic_array<ObjectEventEntry*> moreEntries(kMemTempAlloc);
    ObjectEventEntry** entries = inlineEntries;
    size_t count = 0;
    for (ObjectEventEntry* entry = obj.GetEventListHead(); entry != nullptr; entry = entry->next)
        ++count;
    // Up to 16 entries fit on the stack; a list of 17 moves the whole snapshot to the temporary
    // array.
    if (count > kInlineEntries)
    {
        moreEntries.resize_uninitialized(count);
        entries = moreEntries.data();
    }
    size_t index = 0;
    for (ObjectEventEntry* entry = obj.GetEventListHead(); entry != nullptr; entry = entry->next)
    {
        // A listed entry goes from 1 to 2 here. Callbacks added during the calls below are not in
        // the snapshot and wait for the next event.
        entry->referenceCount.fetch_add(1, std::memory_order_acq_rel);
        entries[index++] = entry;
    }

    for (size_t i = 0; i < count; ++i)
    {
        ObjectEventEntry* entry = entries[i];
        // A count above 1 means the list still holds the entry besides this walk.
        if (entry->referenceCount.load(std::memory_order_acquire) > 1)
            entry->callback(entry->userData, &obj, eventCode);
        ReleaseEntry(entry);
    }
}

void EventManager::ReleaseAll(Object& obj)
{
    ObjectEventEntry*& head = obj.GetEventListHead();
    ObjectEventEntry* entry = head;
    // The list is emptied before anything is released, and next is read before ReleaseEntry, which
    // may free the entry.
    head = nullptr;
    while (entry != nullptr)
    {
        ObjectEventEntry* next = entry->next;
        ReleaseEntry(entry);
        entry = next;
    }
}

int EventManager::GetLiveEntryCount()
{
    return g_LiveEntries.load(std::memory_order_relaxed);
}
