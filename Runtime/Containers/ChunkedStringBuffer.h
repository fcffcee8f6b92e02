#pragma once

// Builds long texts in fixed-size chunks under one label, without moving what is already
// written (only the last chunk is ever partly filled); ToString gives the whole text as one
// engine string.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"

#include <cstdint>

class ChunkedStringBuffer
{
public:
    struct Chunk
    {
        char* data;
        uint64_t used;
        uint64_t capacity;
    };

    struct Info
    {
        uint64_t completedLength; // characters in every chunk before the last one
        uint64_t chunkSize;       // byte size of each new chunk
    };

    explicit ChunkedStringBuffer(MemLabelId label, size_t chunkSize = 4096);
    ~ChunkedStringBuffer();

    ChunkedStringBuffer(const ChunkedStringBuffer&) = delete;
    ChunkedStringBuffer& operator=(const ChunkedStringBuffer&) = delete;

    ChunkedStringBuffer& Append(const char* text);
    ChunkedStringBuffer& Append(const core::string& text) { return AppendBytes(text.c_str(), text.size()); }
    ChunkedStringBuffer& AppendBytes(const void* bytes, size_t count);
    // Decimal text of the value.
    ChunkedStringBuffer& AppendInt(int32_t value);
    ChunkedStringBuffer& AppendUnsigned(uint32_t value);
    ChunkedStringBuffer& AppendUInt(uint32_t value) { return AppendUnsigned(value); }

    // The whole text as one string under the buffer's label.
    core::string ToString() const;
    core::string Join() const { return ToString(); }

    // A range to write into: the returned position up to *end. A non-null *end first commits what
    // was written in the last chunk up to that position. With room, a full (or missing) last chunk
    // is closed and a new one started, so the range is never empty.
    char* NextWriteRange(char** end, bool room);

    uint64_t GetSize() const;
    MemLabelId GetMemoryLabel() const { return m_Chunks.get_memory_label(); }
    const Info& GetInfo() const { return m_Info; }
    const dynamic_array<Chunk>& GetChunks() const { return m_Chunks; }

private:
    Info m_Info;
    dynamic_array<Chunk> m_Chunks;
};
