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
    char* Top() const { return m_LastAlloc != nullptr ? m_LastAlloc + GetSize(m_LastAlloc) : m_Block; }
    BaseAllocator* FallbackAllocator() const;
    void FreeInBlock(char* p);

    char* m_Block;
    size_t m_BlockSize;
    size_t m_DefaultBlockSize;
    int32_t m_FallbackLabel;
    char* m_LastAlloc;
};
