/*
 * Passes variable-length records from producers to a consumer through three offsets into one
 * buffer. A producer claims space by advancing the reserve offset, fills it without a lock, then
 * advances the commit offset past it; the consumer reads up to the commit offset and releases
 * space by moving the read offset. Equal reserve and read offsets mean an empty ring, so a
 * reservation that would make them meet is refused.
 */
#include "Runtime/Threading/AtomicByteRing.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/Thread.h"

#include <cstring>

AtomicByteRing::AtomicByteRing(uint32_t size)
    : m_Begin(nullptr)
    , m_End(nullptr)
    , m_Size(size)
    , m_ReadOffset(0)
    , m_CommitOffset(0)
    , m_ReserveOffset(0)
{
    // Offsets wrap by masking with size - 1, which works only for a power of two.
    AssertMsg(size >= 8 && (size & (size - 1)) == 0, "AtomicByteRing size must be a power of two");
    m_Begin = static_cast<uint8_t*>(ZOLVA_MALLOC_ALIGNED(kMemThread, size, 16));
    m_End = m_Begin + size;
}

AtomicByteRing::~AtomicByteRing()
{
    ZOLVA_FREE(kMemThread, m_Begin);
}

void* AtomicByteRing::Reserve(uint32_t length)
{
    const uint64_t needed = RecordSize(length);
    // A record can never take the whole ring (the writer may not catch up with the reader);
    // refusing it here also keeps an oversized record from wrapping around more than once.
    if (needed >= m_Size)
        return nullptr;
    const uint32_t n = (uint32_t)needed;
    const uint32_t mask = m_Size - 1;

    for (;;)
    {
        uint32_t reserve = m_ReserveOffset.load(std::memory_order_acquire);
        const uint32_t read = m_ReadOffset.load(std::memory_order_acquire);
        if ((int64_t)read - (int64_t)reserve == 1 || (read == 0 && reserve == m_Size - 1))
            return nullptr;

        const uint32_t end = reserve + n;
        const uint32_t wrapped = end & mask;
        // Free space ends at the read offset here, and landing exactly on it would make a full
        // ring look empty.
        if (reserve < read && end >= read)
            return nullptr;
        // With size 16, read 4 and reserve 12, a 1-byte payload takes 8 bytes: end is 20, wrapped
        // is 4, and the record is refused. An empty payload takes 4, wraps to 0 and fits.
        if (reserve >= read && wrapped >= read && end != wrapped)
            return nullptr;

        // Winning this exchange makes the range this producer's own; a loser starts over with
        // fresh offsets.
        if (!m_ReserveOffset.compare_exchange_strong(reserve, wrapped, std::memory_order_seq_cst))
            continue;

        uint8_t* record = m_Begin + reserve;
        memcpy(record, &length, sizeof(length));
        return record;
    }
}

void AtomicByteRing::WritePayload(void* record, const void* source, uint32_t payloadOffset, uint32_t count)
{
    uint8_t* destination = static_cast<uint8_t*>(record) + 4 + payloadOffset;
    const uint8_t* bytes = static_cast<const uint8_t*>(source);
    // A payload offset can itself lie beyond the wrap: in a 16-byte ring, a record at 12 has its
    // first payload byte at offset 16, which the else branch maps to 0.
    if (destination < m_End)
    {
        const size_t first = count < (size_t)(m_End - destination) ? count : (size_t)(m_End - destination);
        memcpy(destination, bytes, first);
        memcpy(m_Begin, bytes + first, count - first);
    }
    else
    {
        memcpy(destination - m_Size, bytes, count);
    }
}

void AtomicByteRing::Commit(void* record, const void* source, uint32_t payloadOffset, uint32_t count)
{
    if (source != nullptr && count > 0)
        WritePayload(record, source, payloadOffset, count);

    // The size comes from the length word Reserve wrote, so it must be read before publishing,
    // after which the consumer may release the space for reuse.
    uint32_t length;
    memcpy(&length, record, sizeof(length));
    const uint32_t size = (uint32_t)RecordSize(length);
    const uint32_t offset = (uint32_t)(static_cast<uint8_t*>(record) - m_Begin);
    for (;;)
    {
        uint32_t commit = m_CommitOffset.load(std::memory_order_acquire);
        // Only the record starting at the commit offset may advance it, so a reservation that is
        // never committed holds back all later ones.
        if (commit == offset)
        {
            if (m_CommitOffset.compare_exchange_strong(commit, (commit + size) & (m_Size - 1), std::memory_order_seq_cst))
                return;
        }
        else
        {
            // An earlier record is not published yet.
            Thread::Sleep(0.000001);
        }
    }
}

uint32_t AtomicByteRing::GetRecordLength(uint32_t offset) const
{
    uint32_t length;
    memcpy(&length, m_Begin + (offset & (m_Size - 1)), sizeof(length));
    return length;
}

// Copies without releasing anything: the space stays occupied until the consumer calls
// SetReadOffset.
void AtomicByteRing::ReadPayload(uint32_t offset, void* destination, uint32_t payloadOffset, uint32_t count) const
{
    const uint8_t* source = m_Begin + (offset & (m_Size - 1)) + 4 + payloadOffset;
    uint8_t* bytes = static_cast<uint8_t*>(destination);
    if (source < m_End)
    {
        const size_t first = count < (size_t)(m_End - source) ? count : (size_t)(m_End - source);
        memcpy(bytes, source, first);
        memcpy(bytes + first, m_Begin, count - first);
    }
    else
    {
        memcpy(bytes, source - m_Size, count);
    }
}
