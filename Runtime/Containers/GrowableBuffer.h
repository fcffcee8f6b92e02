#pragma once

// A byte buffer that grows as data is written (command buffers keep their recorded data in
// one). The block is allocated under the buffer's label with alignment 64.

#include "Runtime/Memory/MemoryManager.h"

#include <cstdint>

class GrowableBuffer
{
public:
    enum { kAlignment = 64 };

    explicit GrowableBuffer(MemLabelId label = kMemDefault);
    // Allocates the source's capacity and copies its used bytes; the other fields are copied.
    GrowableBuffer(const GrowableBuffer& other);
    ~GrowableBuffer();

    GrowableBuffer& operator=(const GrowableBuffer& other);

    // Grows the block to at least capacity bytes, keeping the used bytes.
    void Reserve(size_t capacity);
    // Room for count more bytes (the capacity at least doubles); returns where they go and
    // counts them as used.
    void* Grow(size_t count);
    void Append(const void* bytes, size_t count);
    // Forgets the used bytes, keeps the block.
    void Clear() { m_Used = 0; }
    // Frees the block.
    void Deallocate();

    uint8_t* GetData() { return m_Data; }
    const uint8_t* GetData() const { return m_Data; }
    size_t GetSize() const { return (size_t)m_Used; }
    size_t GetCapacity() const { return (size_t)m_Capacity; }
    MemLabelId GetMemoryLabel() const { return m_Label; }
    uint64_t GetUserWord() const { return m_UserWord; }
    void SetUserWord(uint64_t value) { m_UserWord = value; }

private:
    MemLabelId m_Label;
    uint8_t* m_Data;
    uint64_t m_Capacity;
    uint64_t m_Used;
    uint64_t m_UserWord; // kept for the owner; copied with the buffer
};
