#pragma once

// Allocators of the Movara constants (clip and avatar constants, controller data) and of their
// temporary evaluation buffers. Builders and readers take a RuntimeBaseAllocator, so the owner
// decides where the pieces go: the memory manager one by one (HeapAllocator), a chain of large
// blocks freed together (ChainedAllocator), or a buffer the caller already holds (InPlaceAllocator).

#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Utilities/NonCopyable.h"

#include <cstddef>
#include <cstdint>

namespace movara
{
namespace memory
{
    class RuntimeBaseAllocator : public NonCopyable
    {
    public:
        virtual ~RuntimeBaseAllocator() = default;
        // Null on failure. Alignment is a power of two.
        virtual void* Allocate(std::uint64_t size, std::uint64_t align) = 0;
        virtual void Deallocate(void* pointer) = 0;
    };

    // Forwards to the memory manager under one label.
    class HeapAllocator : public RuntimeBaseAllocator
    {
    public:
        explicit HeapAllocator(MemLabelId label) : m_Label(label) {}
        void* Allocate(std::uint64_t size, std::uint64_t align) override;
        void Deallocate(void* pointer) override;
        MemLabelId GetLabel() const { return m_Label; }

    private:
        MemLabelId m_Label;
    };

    // Bump allocation over a chain of blocks that are freed only together, by Reset. Alignments
    // up to 16 bytes: the block header leaves room for no more padding than that.
    class ChainedAllocator : public RuntimeBaseAllocator
    {
    public:
        struct Block
        {
            Block* next;
            std::uint8_t* dataStart;
            std::uint64_t capacity;     // usable bytes from dataStart
        };
        static_assert(sizeof(Block) == 24, "the block header is 24 bytes");

        ChainedAllocator(std::uint64_t blockSize, MemLabelId label)
            : m_Head(nullptr), m_Current(nullptr), m_Cursor(nullptr), m_BlockSize(blockSize), m_Label(label) {}
        ~ChainedAllocator() override { Reset(); }

        void* Allocate(std::uint64_t size, std::uint64_t align) override;
        // Memory returns only through Reset.
        void Deallocate(void*) override {}
        // Appends one block that holds `size` bytes from its 16-aligned start; the free tail of
        // the current block is not reused. Nothing happens for 0 or when the block cannot be had.
        void Reserve(std::uint64_t size);
        // Frees every block, first to last; the allocator can be used again afterwards.
        void Reset();

        const Block* GetHead() const { return m_Head; }
        const Block* GetCurrent() const { return m_Current; }
        const std::uint8_t* GetCursor() const { return m_Cursor; }
        std::uint64_t GetBlockSize() const { return m_BlockSize; }
        MemLabelId GetLabel() const { return m_Label; }
        void SetLabel(MemLabelId label) { m_Label = label; }
        size_t GetBlockCount() const;

    private:
        // A new block with room for `capacity` bytes after padding for `align`; null on failure.
        Block* MakeBlock(std::uint64_t capacity, std::uint64_t align);

        Block* m_Head;
        Block* m_Current;
        std::uint8_t* m_Cursor;
        std::uint64_t m_BlockSize;
        MemLabelId m_Label;
    };

    // Bump allocation inside a buffer the caller owns and sized beforehand.
    class InPlaceAllocator : public RuntimeBaseAllocator
    {
    public:
        InPlaceAllocator() : m_Cursor(nullptr), m_Begin(nullptr), m_Capacity(0) {}
        InPlaceAllocator(void* buffer, std::uint64_t capacity)
            : m_Cursor(static_cast<std::uint8_t*>(buffer)), m_Begin(static_cast<std::uint8_t*>(buffer)), m_Capacity(capacity) {}

        void SetBuffer(void* buffer, std::uint64_t capacity)
        {
            m_Cursor = m_Begin = static_cast<std::uint8_t*>(buffer);
            m_Capacity = capacity;
        }
        // Null, with the cursor kept, when the request does not fit.
        void* Allocate(std::uint64_t size, std::uint64_t align) override;
        void Deallocate(void*) override {}

        const std::uint8_t* GetCursor() const { return m_Cursor; }
        const std::uint8_t* GetBegin() const { return m_Begin; }
        std::uint64_t GetCapacity() const { return m_Capacity; }

    private:
        std::uint8_t* m_Cursor;
        std::uint8_t* m_Begin;
        std::uint64_t m_Capacity;
    };

    // x rounded up to a multiple of the power of two a.
    inline std::uint64_t AlignUp(std::uint64_t x, std::uint64_t a) { return x + ((0 - x) & (a - 1)); }
} // namespace memory
} // namespace movara
