#pragma once

// A lock-free ring of variable-length byte records for several writers and one reader. A record
// is a 32-bit length followed by its bytes, padded to a multiple of 4; records wrap at the end of
// the storage. Writers claim space with Reserve and fill it with Commit; the commit position only
// moves past a record once every earlier reservation is committed, so the reader sees records in
// reservation order and never a half-written one.

#include "Runtime/Memory/MemoryManager.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class ByteRingBuffer
{
public:
    // A claimed record: where it starts (a running byte position) and its payload length.
    struct Slot
    {
        std::uint64_t position = 0;
        std::uint32_t length = 0;
        bool valid = false;
        explicit operator bool() const { return valid; }
    };

    // size must be a power of two, at least 8 (storage under the Thread label).
    explicit ByteRingBuffer(std::size_t size);
    ~ByteRingBuffer();
    ByteRingBuffer(const ByteRingBuffer&) = delete;
    ByteRingBuffer& operator=(const ByteRingBuffer&) = delete;

    // Claims (length + 4) bytes padded to 4 and writes the length; an invalid slot when the free
    // space is too small.
    Slot Reserve(std::uint32_t length);
    // Copies the record's bytes, then waits (1 µs per try) for every earlier reservation to be
    // committed before publishing this one.
    void Commit(const Slot& slot, const void* bytes, std::uint32_t length);

    // Reader side (one thread): the payload length of the oldest committed record, or -1 when
    // none is committed; Read copies it out (at most capacity bytes) and frees its space.
    std::int64_t PeekLength() const;
    std::uint32_t Read(void* destination, std::uint32_t capacity);

    std::size_t GetSize() const { return m_Size; }
    // Bytes reserved and not yet read.
    std::size_t GetUsed() const;

    static std::uint32_t RecordSize(std::uint32_t length) { return (length + 4u + 3u) & ~3u; }

private:
    void CopyIn(std::uint64_t position, const void* bytes, std::uint32_t length);
    void CopyOut(std::uint64_t position, void* destination, std::uint32_t length) const;

    std::uint8_t* m_Storage;
    std::size_t m_Size;
    std::atomic<std::uint64_t> m_ReservePosition{0};
    std::atomic<std::uint64_t> m_CommitPosition{0};
    std::atomic<std::uint64_t> m_ReadPosition{0};
};
