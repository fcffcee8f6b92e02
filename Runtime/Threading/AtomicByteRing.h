#pragma once

#include <atomic>
#include <cstdint>

// A ring of length-prefixed byte records with any number of producers and one consumer.
//
// A record is a 32-bit payload length and the payload, taking (length + 7) & ~3 bytes; it may
// run past the end of the buffer, the payload then continuing at the start (the length word
// itself never straddles the end). Producers reserve space in any order and commit in any
// order, but records are published to the consumer strictly in reservation order: a producer
// whose predecessors have not committed yet sleeps in 1 microsecond steps.
class AtomicByteRing
{
public:
    // size: a power of two, at least 8.
    explicit AtomicByteRing(uint32_t size);
    ~AtomicByteRing();

    AtomicByteRing(const AtomicByteRing&) = delete;
    AtomicByteRing& operator=(const AtomicByteRing&) = delete;

    // Space for a record with a payload of length bytes: a pointer to its length word (already
    // written), or null when the ring has no room.
    void* Reserve(uint32_t length);
    // Copies count bytes into the record's payload from payloadOffset on, wrapping at the end.
    void WritePayload(void* record, const void* source, uint32_t payloadOffset, uint32_t count);
    // Optionally writes a last piece of payload (source not null and count > 0), then publishes
    // the record once every record reserved before it has been published.
    void Commit(void* record, const void* source = nullptr, uint32_t payloadOffset = 0, uint32_t count = 0);

    // The consumer's side (one thread, the ring's owner): records lie between the read offset
    // and the commit offset; the consumer advances the read offset by whole records.
    uint32_t GetReadOffset() const { return m_ReadOffset.load(std::memory_order_relaxed); }
    uint32_t GetCommitOffset() const { return m_CommitOffset.load(std::memory_order_acquire); }
    uint32_t GetReserveOffset() const { return m_ReserveOffset.load(std::memory_order_relaxed); }
    void SetReadOffset(uint32_t offset) { m_ReadOffset.store(offset & (m_Size - 1), std::memory_order_release); }
    // The payload length of the record at offset, and a copy of its payload (wrapping).
    uint32_t GetRecordLength(uint32_t offset) const;
    void ReadPayload(uint32_t offset, void* destination, uint32_t payloadOffset, uint32_t count) const;
    // Bytes a record with this payload length takes in the ring.
    static uint64_t RecordSize(uint32_t length) { return ((uint64_t)length + 7) & ~(uint64_t)3; }

    uint8_t* GetBufferBegin() const { return m_Begin; }
    uint8_t* GetBufferEnd() const { return m_End; }
    uint32_t GetSize() const { return m_Size; }

private:
    uint8_t* m_Begin;
    uint8_t* m_End;
    uint32_t m_Size;
    std::atomic<uint32_t> m_ReadOffset;
    std::atomic<uint32_t> m_CommitOffset;
    std::atomic<uint32_t> m_ReserveOffset;
};
