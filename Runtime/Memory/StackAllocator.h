#pragma once

#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"

// One fixed block per thread, freed in last-in-first-out order. Each allocation carries a
// 16-byte header {previous allocation, size << 1 | freed flag}; freeing the most recent
// allocation moves the top back past every allocation already freed. Requests that do not
// fit go to the fallback label's allocator. Used only by its own thread: no lock.
class StackAllocator : public BaseAllocator
{
public:
    enum { kHeaderSize = 16 };
    // The header holds a pointer: blocks are at least 8-byte aligned so it never lands on an
    // odd address, whatever alignment is asked for.
    enum { kMinAlignment = 8 };

    StackAllocator(size_t blockSize, MemLabelId fallbackLabel, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool TryDeallocate(void* p) override;
    bool Contains(const void* p) const override;
    size_t GetPtrSize(const void* p) const override;
    void FrameMaintenance(bool cleanup) override;

    // True when p lies inside this allocator's block.
    bool InBlock(const void* p) const
    {
        return (const char*)p >= m_Block && (const char*)p < m_Block + m_BlockSize;
    }
    bool IsEmpty() const { return m_LastAlloc == nullptr; }

    // The common cases, inline for the memory manager's temporary label: a block that fits,
    // and freeing the most recent block. Null / false when the general path must run.
    void* TryAllocateInBlock(size_t size, size_t alignment)
    {
        if (alignment < kMinAlignment)
            alignment = kMinAlignment;
        char* candidate = AlignUp(m_Top, alignment);
        size_t headerRoom = (alignment - 1 + kHeaderSize) & ~(alignment - 1);
        size_t needed = (size + alignment - 1 + headerRoom) & ~(alignment - 1);
        size_t left = (size_t)(m_Block + m_BlockSize - candidate);
        if (m_Block + m_BlockSize < candidate || needed < size || left < needed || size > 0x7FFFFFFFu)
            return nullptr;
        char* p = candidate + headerRoom;
        Header* header = GetHeader(p);
        header->previous = m_LastAlloc;
        header->sizeWord = (uint32_t)(size << 1);
        header->unused = 0;
        m_LastAlloc = p;
        m_Top = p + size;
        RegisterAllocationData(size, kHeaderSize);
        return p;
    }
    bool TryFreeLast(void* p)
    {
        if (p != m_LastAlloc || p == nullptr)
            return false;
        Header* header = GetHeader(p);
        char* previous = header->previous;
        if (previous != nullptr && IsFreed(previous))
            return false; // blocks freed earlier come back too: the general path walks them
        RegisterDeallocationData(header->sizeWord >> 1, kHeaderSize);
        m_LastAlloc = previous;
        m_Top = previous != nullptr ? previous + GetSize(previous) : m_Block;
        return true;
    }
    MemLabelId GetFallbackLabel() const { return MakeMemLabel(m_FallbackLabel); }
    size_t GetBlockSize() const { return m_BlockSize; }
    // Bytes between the top of the stack and the end of the block.
    size_t GetFreeBlockBytes() const { return (size_t)(m_Block + m_BlockSize - Top()); }

private:
    struct Header
    {
        char* previous;
        uint32_t sizeWord;
        uint32_t unused;
    };

    static Header* GetHeader(const void* p) { return (Header*)((char*)p - kHeaderSize); }
    static size_t GetSize(const void* p) { return GetHeader(p)->sizeWord >> 1; }
    static bool IsFreed(const void* p) { return (GetHeader(p)->sizeWord & 1) != 0; }
    char* Top() const { return m_Top; }
    static char* AlignUp(char* p, size_t alignment)
    {
        return (char*)(((uintptr_t)p + alignment - 1) & ~(uintptr_t)(alignment - 1));
    }
    BaseAllocator* FallbackAllocator() const;
    void FreeInBlock(char* p);

    char* m_Block;
    size_t m_BlockSize;
    size_t m_DefaultBlockSize;
    int32_t m_FallbackLabel;
    char* m_LastAlloc;
    char* m_Top; // end of the most recent block (the block's start when empty)
};
