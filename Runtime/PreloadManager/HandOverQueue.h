#pragma once

// A single-producer, single-consumer queue between the preload thread (producer) and the main
// thread (consumer), made of linked blocks so that it never has to move what it holds. Only the
// producer moves a block's write count and links new blocks; only the consumer moves the read
// count and frees drained blocks. The two counts live on separate cache lines. Needs no lock.
//
//   HandOverQueue<int> queue(kMemSerialization);
//   queue.Push(7);                           // producer
//   while (const int* v = queue.Peek()) { use(*v); queue.Pop(); }    // consumer

#include "Runtime/Memory/MemoryManager.h"

#include <atomic>
#include <cstdint>
#include <new>

template<class T>
class HandOverQueue
{
public:
    static constexpr std::uint64_t kDefaultInitialSlots = 1024;
    static constexpr std::uint64_t kDefaultSlotLimit = 0xFFFFFFFFull;

    explicit HandOverQueue(MemLabelId label, std::uint64_t initialSlots = kDefaultInitialSlots, std::uint64_t slotLimit = kDefaultSlotLimit)
        : m_Label(label), m_InitialSlots(initialSlots == 0 ? 1 : initialSlots), m_SlotLimit(slotLimit), m_Head(nullptr), m_Tail(nullptr),
          m_TotalSlots(0)
    {
    }
    ~HandOverQueue() { FreeAll(); }
    HandOverQueue(const HandOverQueue&) = delete;
    HandOverQueue& operator=(const HandOverQueue&) = delete;

    // Producer: appends a value; false (the value is dropped) when the queue is at its limit.
    bool Push(const T& value)
    {
        if (m_Tail == nullptr)
        {
            Block* first = NewBlock(m_InitialSlots < m_SlotLimit ? m_InitialSlots : m_SlotLimit);
            if (first == nullptr)
                return false;
            m_Head = first;
            m_Tail = first;
        }
        Block* block = m_Tail;
        std::uint64_t write = block->write.load(std::memory_order_relaxed);
        const std::uint64_t read = block->read.load(std::memory_order_acquire);
        if (write - read >= block->slots)
        {
            // The block is full: continue in a new one twice its size (within the limit).
            const std::uint64_t total = m_TotalSlots.load(std::memory_order_relaxed);
            if (total >= m_SlotLimit)
                return false;
            std::uint64_t slots = block->slots * 2;
            if (slots > m_SlotLimit - total)
                slots = m_SlotLimit - total;
            Block* next = NewBlock(slots);
            if (next == nullptr)
                return false;
            // Linked after the block's last write: a consumer that sees the link sees every write.
            block->next.store(next, std::memory_order_release);
            m_Tail = next;
            block = next;
            write = 0;
        }
        new (&block->storage[write % block->slots]) T(value);
        block->write.store(write + 1, std::memory_order_release);
        return true;
    }

    // Consumer: the oldest value, or null when nothing has been handed over.
    const T* Peek()
    {
        Block* block = m_Head.load(std::memory_order_acquire);
        while (block != nullptr)
        {
            // The link is read before the count: once linked, the block gets no further writes.
            Block* next = block->next.load(std::memory_order_acquire);
            const std::uint64_t read = block->read.load(std::memory_order_relaxed);
            const std::uint64_t write = block->write.load(std::memory_order_acquire);
            if (read < write)
                return &block->storage[read % block->slots];
            if (next == nullptr)
                return nullptr;
            m_Head.store(next, std::memory_order_release);
            FreeBlock(block);
            block = next;
        }
        return nullptr;
    }

    // Consumer: consumes the value Peek answered.
    void Pop()
    {
        Block* block = m_Head.load(std::memory_order_relaxed);
        const std::uint64_t read = block->read.load(std::memory_order_relaxed);
        block->storage[read % block->slots].~T();
        block->read.store(read + 1, std::memory_order_release);
    }

    bool IsEmpty() { return Peek() == nullptr; }

    // Frees every block (no thread may use the queue meanwhile).
    void FreeAll()
    {
        Block* block = m_Head.load(std::memory_order_relaxed);
        while (block != nullptr)
        {
            Block* next = block->next.load(std::memory_order_relaxed);
            FreeBlock(block);
            block = next;
        }
        m_Head.store(nullptr, std::memory_order_relaxed);
        m_Tail = nullptr;
    }

    std::uint64_t GetTotalSlots() const { return m_TotalSlots.load(std::memory_order_relaxed); }
    std::uint64_t GetSlotLimit() const { return m_SlotLimit; }

private:
    struct alignas(64) Block
    {
        std::atomic<std::uint64_t> read;
        char padRead[64 - sizeof(std::atomic<std::uint64_t>)];
        std::atomic<std::uint64_t> write;
        char padWrite[64 - sizeof(std::atomic<std::uint64_t>)];
        T* storage;
        std::uint64_t slots;
        std::atomic<Block*> next;
    };

    Block* NewBlock(std::uint64_t slots)
    {
        if (slots == 0)
            return nullptr;
        void* memory = MallocWithLabel(sizeof(Block), alignof(Block), m_Label, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        if (memory == nullptr)
            return nullptr;
        T* storage = static_cast<T*>(MallocWithLabel((size_t)(slots * sizeof(T)), alignof(T) > 16 ? alignof(T) : 16, m_Label,
                                                     kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (storage == nullptr)
        {
            FreeWithLabel(memory, m_Label);
            return nullptr;
        }
        Block* block = new (memory) Block();
        block->read.store(0, std::memory_order_relaxed);
        block->write.store(0, std::memory_order_relaxed);
        block->storage = storage;
        block->slots = slots;
        block->next.store(nullptr, std::memory_order_relaxed);
        m_TotalSlots.fetch_add(slots, std::memory_order_relaxed);
        return block;
    }

    void FreeBlock(Block* block)
    {
        const std::uint64_t write = block->write.load(std::memory_order_relaxed);
        for (std::uint64_t i = block->read.load(std::memory_order_relaxed); i < write; ++i)
            block->storage[i % block->slots].~T();
        m_TotalSlots.fetch_sub(block->slots, std::memory_order_relaxed);
        FreeWithLabel(block->storage, m_Label);
        block->~Block();
        FreeWithLabel(block, m_Label);
    }

    MemLabelId m_Label;
    std::uint64_t m_InitialSlots;
    std::uint64_t m_SlotLimit;
    std::atomic<Block*> m_Head;
    Block* m_Tail;
    std::atomic<std::uint64_t> m_TotalSlots;
};
