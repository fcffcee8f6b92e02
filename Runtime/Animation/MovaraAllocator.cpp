/*
 * Hands out raw memory in three ways: one heap allocation per request, a cursor moved through a
 * chain of blocks, or a cursor moved through a caller's buffer. In the chain, m_Head starts the
 * list that Reset and GetBlockCount walk, m_Current is its last block and m_Cursor the first free
 * byte there; Allocate, Reserve and Reset keep the three in step. A request that does not fit the
 * current block goes to a new one. The two cursor allocators answer a failed request with null and
 * leave the cursor where it was.
 */
#include "Runtime/Animation/MovaraAllocator.h"

#include "Runtime/Logging/LogAssert.h"

namespace movara
{
namespace memory
{
namespace
{
    const std::uint64_t kMovaraBlockHeaderSize = sizeof(ChainedAllocator::Block);
    const std::uint64_t kMovaraBlockAlignment = 16;
    // Sizes beyond this cannot be padded and headed without wrapping around.
    const std::uint64_t kMovaraLargestRequest = UINT64_MAX / 2;

    // Zero is excluded first, because 0 & (0 - 1) is 0 and would pass the single-bit test.
    bool IsMovaraAlignment(std::uint64_t align) { return align != 0 && (align & (align - 1)) == 0; }

    // Adds the distance to the next multiple of a: for x = 0x1008 and a = 16, (0 - x) & 15 is 8,
    // giving 0x1010. An aligned x gains 0. The mask works for powers of two alone.
    std::uintptr_t AlignPointerUp(std::uintptr_t x, std::uint64_t a) { return x + ((0 - x) & (a - 1)); }
}

void* HeapAllocator::Allocate(std::uint64_t size, std::uint64_t align)
{
    return MallocWithLabel(static_cast<size_t>(size), static_cast<size_t>(align), m_Label);
}

void HeapAllocator::Deallocate(void* pointer)
{
    FreeWithLabel(pointer, m_Label);
}

ChainedAllocator::Block* ChainedAllocator::MakeBlock(std::uint64_t capacity, std::uint64_t align)
{
    const std::uint64_t a = align > kMovaraBlockAlignment ? align : kMovaraBlockAlignment;
    // Past this check the sum below cannot wrap: the largest capacity rounds up to 2^63, and the
    // padded header adds 32 for alignments up to 16.
    if (capacity > kMovaraLargestRequest)
        return nullptr;
    const std::uint64_t bytes = AlignUp(kMovaraBlockHeaderSize, a) + AlignUp(capacity, a);
    void* memory = MallocWithLabel(static_cast<size_t>(bytes), kMovaraBlockAlignment, m_Label, kAllocateOptionReturnNullIfOutOfMemory);
    if (memory == nullptr)
        return nullptr;
    Block* block = static_cast<Block*>(memory);
    const std::uintptr_t afterHeader = reinterpret_cast<std::uintptr_t>(memory) + kMovaraBlockHeaderSize;
    block->next = nullptr;
    // With align 8 the data starts at offset 24, right after the header; with align 16 it starts
    // at 32. The 32 bytes counted for the header cover both.
    block->dataStart = reinterpret_cast<std::uint8_t*>(AlignPointerUp(afterHeader, align));
    block->capacity = capacity;
    return block;
}

void* ChainedAllocator::Allocate(std::uint64_t size, std::uint64_t align)
{
    if (!IsMovaraAlignment(align) || align > kMovaraBlockAlignment)
    {
        ErrorStringFormat("Movara chained allocator: alignment %llu is not a power of two up to 16", static_cast<unsigned long long>(align));
        return nullptr;
    }
    const std::uint64_t capacity = size > m_BlockSize ? size : m_BlockSize;
    if (m_Head == nullptr)
    {
        Block* first = MakeBlock(capacity, align);
        if (first == nullptr)
            return nullptr;
        m_Head = m_Current = first;
        m_Cursor = first->dataStart;
    }

    std::uintptr_t p = AlignPointerUp(reinterpret_cast<std::uintptr_t>(m_Cursor), align);
    const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(m_Current->dataStart) + m_Current->capacity;
    // p > end is tested first, since end - p would otherwise wrap to a huge value and let the
    // request through.
    if (p > end || size > end - p)
    {
        Block* next = MakeBlock(capacity, align);
        if (next == nullptr)
            return nullptr;
        m_Current->next = next;
        m_Current = next;
        m_Cursor = next->dataStart;
        p = AlignPointerUp(reinterpret_cast<std::uintptr_t>(m_Cursor), align);
    }
    m_Cursor = reinterpret_cast<std::uint8_t*>(p + size);
    return reinterpret_cast<void*>(p);
}

void ChainedAllocator::Reserve(std::uint64_t size)
{
    if (size == 0 || size > kMovaraLargestRequest)
        return;
    // The first reserved block has exactly the requested size, even below m_BlockSize, so a caller
    // who measured its data gets one tight block.
    const std::uint64_t capacity = m_Head == nullptr ? size : (size > m_BlockSize ? size : m_BlockSize);
    // The 32 bytes are the 24-byte header and the 8 that bring the data to a 16-byte boundary.
    const std::uint64_t bytes = AlignUp(capacity, kMovaraBlockAlignment) + 32;
    void* memory = MallocWithLabel(static_cast<size_t>(bytes), kMovaraBlockAlignment, m_Label, kAllocateOptionReturnNullIfOutOfMemory);
    if (memory == nullptr)
        return;
    Block* block = static_cast<Block*>(memory);
    block->next = nullptr;
    block->dataStart = reinterpret_cast<std::uint8_t*>(AlignPointerUp(reinterpret_cast<std::uintptr_t>(memory) + kMovaraBlockHeaderSize, kMovaraBlockAlignment));
    block->capacity = capacity;
    if (m_Head == nullptr)
        m_Head = block;
    else
        m_Current->next = block;
    m_Current = block;
    m_Cursor = block->dataStart;
}

void ChainedAllocator::Reset()
{
    Block* block = m_Head;
    while (block != nullptr)
    {
        // The link lies inside the block, so it is read before the block is freed.
        Block* next = block->next;
        FreeWithLabel(block, m_Label);
        block = next;
    }
    m_Head = m_Current = nullptr;
    m_Cursor = nullptr;
}

size_t ChainedAllocator::GetBlockCount() const
{
    size_t count = 0;
    for (const Block* block = m_Head; block != nullptr; block = block->next)
        ++count;
    return count;
}

void* InPlaceAllocator::Allocate(std::uint64_t size, std::uint64_t align)
{
    if (!IsMovaraAlignment(align) || m_Begin == nullptr)
        return nullptr;
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(m_Begin);
    const std::uintptr_t p = AlignPointerUp(reinterpret_cast<std::uintptr_t>(m_Cursor), align);
    // Padding counts as used space. Comparing size with what remains, instead of adding it to
    // used, keeps huge sizes from wrapping.
    const std::uint64_t used = p - begin;
    if (used > m_Capacity || size > m_Capacity - used)
        return nullptr;
    m_Cursor = reinterpret_cast<std::uint8_t*>(p + size);
    return reinterpret_cast<void*>(p);
}
} // namespace memory
} // namespace movara
