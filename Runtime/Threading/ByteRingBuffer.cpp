/*
 * Tracks the ring with three running byte positions, read <= commit <= reserve, that grow without
 * being wrapped; masking one with m_Size - 1 gives its storage offset. A writer advances the
 * reserve position in Reserve, copies its payload in Commit and then moves the commit position.
 * Read advances the read position, which gives the space back to Reserve. A valid slot must be
 * committed exactly once, since later commits wait for it.
 */
#include "Runtime/Threading/ByteRingBuffer.h"

#include "Runtime/Threading/Thread.h"

#include <cstring>

ByteRingBuffer::ByteRingBuffer(std::size_t size) : m_Storage(nullptr), m_Size(size)
{
    // The length field of a record must never straddle the end of the storage.
    if (m_Size < 8 || (m_Size & (m_Size - 1)) != 0)
        m_Size = 8;
    m_Storage = static_cast<std::uint8_t*>(MallocWithLabel(m_Size, 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__));
}

ByteRingBuffer::~ByteRingBuffer()
{
    FreeWithLabel(m_Storage, kMemThread);
}

ByteRingBuffer::Slot ByteRingBuffer::Reserve(std::uint32_t length)
{
    Slot slot;
    if (m_Storage == nullptr || length > m_Size)
        return slot;
    const std::uint32_t record = RecordSize(length);
    std::uint64_t position = m_ReservePosition.load(std::memory_order_relaxed);
    for (;;)
    {
        // Acquire pairs with the release store in Read: the reader has finished copying a record
        // out before a writer reuses its bytes.
        const std::uint64_t read = m_ReadPosition.load(std::memory_order_acquire);
        if (position + record - read > m_Size)
            return slot;
        if (m_ReservePosition.compare_exchange_weak(position, position + record, std::memory_order_acq_rel, std::memory_order_relaxed))
            break;
    }
    // Needs no split copy, since records, and so positions, are multiples of 4. With 16 bytes of
    // storage, length 5 makes a 12-byte record; the next one starts at offset 12, where its length
    // field just fits.
    std::memcpy(m_Storage + (position & (m_Size - 1)), &length, 4);
    slot.position = position;
    slot.length = length;
    slot.valid = true;
    return slot;
}

void ByteRingBuffer::CopyIn(std::uint64_t position, const void* bytes, std::uint32_t length)
{
    // With 16 bytes of storage, position 12 and length 6, four bytes go to offset 12 and the other
    // two to offset 0.
    const std::size_t offset = (std::size_t)(position & (m_Size - 1));
    const std::size_t first = length < m_Size - offset ? length : m_Size - offset;
    std::memcpy(m_Storage + offset, bytes, first);
    if (first < length)
        std::memcpy(m_Storage, static_cast<const std::uint8_t*>(bytes) + first, length - first);
}

void ByteRingBuffer::CopyOut(std::uint64_t position, void* destination, std::uint32_t length) const
{
    const std::size_t offset = (std::size_t)(position & (m_Size - 1));
    const std::size_t first = length < m_Size - offset ? length : m_Size - offset;
    std::memcpy(destination, m_Storage + offset, first);
    if (first < length)
        std::memcpy(static_cast<std::uint8_t*>(destination) + first, m_Storage, length - first);
}

void ByteRingBuffer::Commit(const Slot& slot, const void* bytes, std::uint32_t length)
{
    if (!slot.valid)
        return;
    if (length > slot.length)
        length = slot.length;
    if (length != 0)
        CopyIn(slot.position + 4, bytes, length);
    // Earlier records must be published first, or the reader would take this one for theirs.
    while (m_CommitPosition.load(std::memory_order_acquire) != slot.position)
        Thread::Sleep(0.000001);
    // Steps by the reserved length even when fewer bytes were given, so the position lands exactly
    // on the next reservation's start.
    m_CommitPosition.store(slot.position + RecordSize(slot.length), std::memory_order_release);
}

std::int64_t ByteRingBuffer::PeekLength() const
{
    const std::uint64_t read = m_ReadPosition.load(std::memory_order_relaxed);
    if (m_CommitPosition.load(std::memory_order_acquire) == read)
        return -1;
    std::uint32_t length;
    std::memcpy(&length, m_Storage + (read & (m_Size - 1)), 4);
    return length;
}

std::uint32_t ByteRingBuffer::Read(void* destination, std::uint32_t capacity)
{
    const std::int64_t length = PeekLength();
    // An empty ring and a zero-length record both give 0 here; PeekLength tells them apart (-1 and
    // 0).
    if (length < 0)
        return 0;
    const std::uint64_t read = m_ReadPosition.load(std::memory_order_relaxed);
    const std::uint32_t copied = (std::uint32_t)length < capacity ? (std::uint32_t)length : capacity;
    if (copied != 0)
        CopyOut(read + 4, destination, copied);
    // Frees the whole record, so payload bytes beyond capacity are dropped.
    m_ReadPosition.store(read + RecordSize((std::uint32_t)length), std::memory_order_release);
    return copied;
}

std::size_t ByteRingBuffer::GetUsed() const
{
    return (std::size_t)(m_ReservePosition.load(std::memory_order_acquire) - m_ReadPosition.load(std::memory_order_acquire));
}
