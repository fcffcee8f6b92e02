#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/ThreadBlockCache.h"

#include <cstring>

// The allocator behind operator new and delete ("IOS new_delete"): the system heap, without
// statistics. The system heap of this platform cannot tell its own blocks from foreign
// pointers, so every block carries a 16-byte tagged header {offset from the system block to
// the user pointer, size class of the system block, tag} by which the allocator recognises it.
//
// Blocks of the sizes the thread block cache keeps (ThreadBlockCache.h) are requested at their
// class's size with the user bytes 16 bytes into them, the layout of the default allocator's
// cached blocks, so that a freed one waits in the freeing thread's cache for the next request of
// its class, from either allocator, instead of going back to the system heap.
class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    enum { kHeaderSize = 16 };
    static constexpr uint64_t kTag = 0x4E45574C41424C39ull;

    struct Header
    {
        uint32_t offset;     // from the system block's start to the user pointer
        uint32_t blockClass; // cache class + 1 of a block requested at its class's size, else 0
        uint64_t tag;
    };

    explicit IphoneNewLabelAllocator(const char* name);

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    // The usable size of the system block behind the pointer.
    size_t GetPtrSize(const void* p) const override;

    // The common pair, inline for the memory manager's direct label path: a block of the calling
    // thread's cache at alignment 16 (null when it has none of the size, or only one whose user
    // bytes would start a page), and freeing a block of a cache class into the cache (false when
    // the general path must answer).
    __attribute__((always_inline)) static inline void* TryAllocateCached(size_t size);
    __attribute__((always_inline)) static inline bool TryFreeCached(void* p);

private:
    static constexpr bool kCachesBlocks = threadblockcache::kEnabled;
};

__attribute__((always_inline)) inline void* IphoneNewLabelAllocator::TryAllocateCached(size_t size)
{
    if constexpr (!kCachesBlocks)
    {
        return nullptr;
    }
    else
    {
        if (size - 1 >= threadblockcache::kLargestBlock - kHeaderSize)
            return nullptr;
        const int index = threadblockcache::ClassOfBlock(size + kHeaderSize);
        uint8_t* raw = (uint8_t*)threadblockcache::Peek(index);
        if (raw == nullptr || (((uintptr_t)raw + kHeaderSize) & 4095) < 16)
            return nullptr;
        threadblockcache::Pop(index, raw);
        const Header header = {kHeaderSize, (uint32_t)index + 1, kTag};
        memcpy(raw, &header, sizeof(header));
        return raw + kHeaderSize;
    }
}

__attribute__((always_inline)) inline bool IphoneNewLabelAllocator::TryFreeCached(void* p)
{
    if constexpr (!kCachesBlocks)
    {
        return false;
    }
    else
    {
        // The header is read only within the pointer's own page (as Contains does).
        const uintptr_t address = (uintptr_t)p;
        if (__builtin_expect((address & 15) != 0 || (address & 4095) < 16, 0))
            return false;
        uint8_t* raw = (uint8_t*)p - kHeaderSize;
        Header header;
        memcpy(&header, raw, sizeof(header));
        if (__builtin_expect(header.tag != kTag || header.offset != kHeaderSize || header.blockClass == 0, 0))
            return false;
        const int index = (int)header.blockClass - 1;
        if (!threadblockcache::HasRoom(index))
            return false;
        // A stale tag would make the bytes claim a block after the system heap reuses them; the
        // first word is cleared too, so that no allocator's tag is left in a cached block.
        *(volatile uint64_t*)(raw + 8) = 0;
        *(volatile uint64_t*)raw = 0;
        threadblockcache::Push(raw, index);
        return true;
    }
}
