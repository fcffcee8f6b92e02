/*
 * Keeps one pool of handle slots per handle kind and tests handles against it. Taking a slot pops
 * the pool's free list or carves a new chunk; releasing one moves its version on and pushes it
 * back. Resolving checks that the address belongs to the pool, then the version, and only then
 * loads the target. Threads may carve, take and test at the same time, so chunks are announced
 * through atomics in a fixed order.
 */
#include "Runtime/Director/Core/PlayableHandle.h"

#include "Runtime/Director/Core/DirectorTypes.h"
#include "Runtime/Threading/AtomicStack.h"

#include <atomic>
#include <new>

namespace
{
    // Chunk i of a pool holds firstChunk << i slots, so a few dozen chunks cover any count and
    // the ownership test of a forged pointer stays short.
    enum { kHandleSlotChunkLimit = 26 };

    struct HandleSlotChunk
    {
        HandleSlot* begin;
        HandleSlot* end;
    };

    struct HandleSlotPool
    {
        AtomicStack free;
        std::atomic<int> chunkCount{0};
        std::atomic<bool> chunkReady[kHandleSlotChunkLimit] = {};
        HandleSlotChunk chunks[kHandleSlotChunkLimit] = {};
        std::atomic<int> freeCount{0};
        std::atomic<int> created{0};
        int firstChunk = 16;
    };

    struct HandleSlotPools
    {
        HandleSlotPool pools[kHandleSlotPoolCount];
    };

    // With keepOne the first new slot goes straight to the caller through kept and never enters
    // the free list, so no other thread can take it first. When the chunk table is full, kept
    // becomes null.
    void CarveHandleSlotChunk(HandleSlotPool& pool, uint32_t version, bool keepOne, HandleSlot** kept)
    {
        // The increment reserves an index for this thread alone, so two threads carving at once
        // fill different chunks.
        const int index = pool.chunkCount.fetch_add(1, std::memory_order_acq_rel);
        if (index >= kHandleSlotChunkLimit)
        {
            pool.chunkCount.fetch_sub(1, std::memory_order_acq_rel);
            *kept = nullptr;
            return;
        }
        // Sizes double per chunk: a firstChunk of 16 gives 16, 32, then 64 slots. From index 20 on
        // the shift stays at 20.
        const int count = pool.firstChunk << (index < 20 ? index : 20);
        HandleSlot* slots = static_cast<HandleSlot*>(ZOLVA_MALLOC_ALIGNED(kMemDirectorLabel, sizeof(HandleSlot) * (size_t)count, alignof(HandleSlot)));
        for (int i = 0; i < count; ++i)
        {
            new (&slots[i]) HandleSlot();
            slots[i].link.SetNext(nullptr);
            slots[i].version = version;
            slots[i].target = nullptr;
        }
        pool.chunks[index] = HandleSlotChunk{slots, slots + count};
        // Publishes the bounds written just above. This must come before the push below, or a slot
        // popped early would fail IsPooledHandleSlot.
        pool.chunkReady[index].store(true, std::memory_order_release);
        pool.created.fetch_add(count, std::memory_order_relaxed);
        int first = 0;
        if (keepOne)
        {
            *kept = &slots[0];
            first = 1;
        }
        if (first < count)
        {
            for (int i = first; i + 1 < count; ++i)
                slots[i].link.SetNext(&slots[i + 1].link);
            // Counted before the push, so a thread that pops one of these slots at once cannot
            // take the counter below zero.
            pool.freeCount.fetch_add(count - first, std::memory_order_relaxed);
            pool.free.PushAll(&slots[first].link, &slots[count - 1].link);
        }
    }

    HandleSlotPools& GetHandleSlotPools()
    {
        static HandleSlotPools* pools = [] {
            HandleSlotPools* made = new HandleSlotPools();
            made->pools[kHandleSlotPoolPlayables].firstChunk = kPlayableSlotsCreatedAhead;
            // The playable slots made ahead start at version 2.
            HandleSlot* unused = nullptr;
            CarveHandleSlotChunk(made->pools[kHandleSlotPoolPlayables], 2, false, &unused);
            return made;
        }();
        return *pools;
    }

    const HPlayable kNullPlayable = {nullptr, 0xFFFFFFFFu};
    const HPlayableGraph kNullGraph = {nullptr, 0xFFFFFFFFu};
    const HPlayableOutput kNullOutput = {nullptr, 0xFFFFFFFFu};
}

const HPlayable& GetNullPlayableHandle() { return kNullPlayable; }
const HPlayableGraph& GetNullPlayableGraphHandle() { return kNullGraph; }
const HPlayableOutput& GetNullPlayableOutputHandle() { return kNullOutput; }

HandleSlot* TakeHandleSlot(HandleSlotPoolKind kind, void* target)
{
    HandleSlotPool& pool = GetHandleSlotPools().pools[kind];
    // The cast relies on link being the first member of HandleSlot.
    HandleSlot* slot = reinterpret_cast<HandleSlot*>(pool.free.Pop());
    if (slot != nullptr)
        pool.freeCount.fetch_sub(1, std::memory_order_relaxed);
    else
        CarveHandleSlotChunk(pool, 0, true, &slot);
    if (slot == nullptr)
        return nullptr;
    // The version stays as it is, because it already moved on when the slot was last released.
    __atomic_store_n(&slot->target, target, __ATOMIC_RELEASE);
    return slot;
}

void InvalidateHandleSlot(HandleSlot* slot)
{
    if (slot == nullptr)
        return;
    __atomic_store_n(&slot->target, nullptr, __ATOMIC_RELAXED);
    // A step of 2 keeps bit 0 clear: when 4 becomes 6, handles holding 4 or 5 both stop matching.
    __atomic_fetch_add(&slot->version, 2u, __ATOMIC_RELEASE);
}

void ReleaseHandleSlot(HandleSlotPoolKind kind, HandleSlot* slot)
{
    if (slot == nullptr || !IsPooledHandleSlot(kind, slot))
        return;
    // A slot invalidated earlier moves on twice, say from 2 to 4 to 6, and older handles still do
    // not match. The caller must release a taken slot once only, since the pool test also accepts
    // slots already in the free list.
    InvalidateHandleSlot(slot);
    HandleSlotPool& pool = GetHandleSlotPools().pools[kind];
    pool.freeCount.fetch_add(1, std::memory_order_relaxed);
    pool.free.Push(&slot->link);
}

bool IsPooledHandleSlot(HandleSlotPoolKind kind, const HandleSlot* slot)
{
    if (slot == nullptr || (unsigned)kind >= kHandleSlotPoolCount)
        return false;
    const HandleSlotPool& pool = GetHandleSlotPools().pools[kind];
    // The count can briefly exceed the limit while a failed carve takes its increment back, hence
    // the clamp in the loop.
    const int count = pool.chunkCount.load(std::memory_order_acquire);
    const uintptr_t address = reinterpret_cast<uintptr_t>(slot);
    // The newest chunk is the largest: most slots are found at once.
    for (int i = (count < kHandleSlotChunkLimit ? count : kHandleSlotChunkLimit) - 1; i >= 0; --i)
    {
        // An index is reserved before its bounds are written; until they are published the chunk
        // is skipped.
        if (!pool.chunkReady[i].load(std::memory_order_acquire))
            continue;
        const uintptr_t begin = reinterpret_cast<uintptr_t>(pool.chunks[i].begin);
        const uintptr_t end = reinterpret_cast<uintptr_t>(pool.chunks[i].end);
        // Inside a chunk the address must also fall on a slot boundary, so a pointer into the
        // middle of a slot is rejected.
        if (address >= begin && address < end)
            return (address - begin) % sizeof(HandleSlot) == 0;
    }
    return false;
}

bool IsHandleSlotValid(HandleSlotPoolKind kind, const HandleSlot* slot, uint32_t version)
{
    if (!IsPooledHandleSlot(kind, slot))
        return false;
    return __atomic_load_n(&slot->version, __ATOMIC_ACQUIRE) == (version & ~1u);
}

void* ResolveHandleSlot(HandleSlotPoolKind kind, const HandleSlot* slot, uint32_t version)
{
    if (!IsHandleSlotValid(kind, slot, version))
        return nullptr;
    return __atomic_load_n(&slot->target, __ATOMIC_ACQUIRE);
}

int GetFreeHandleSlotCount(HandleSlotPoolKind kind)
{
    return GetHandleSlotPools().pools[kind].freeCount.load(std::memory_order_relaxed);
}

int GetCreatedHandleSlotCount(HandleSlotPoolKind kind)
{
    return GetHandleSlotPools().pools[kind].created.load(std::memory_order_relaxed);
}
