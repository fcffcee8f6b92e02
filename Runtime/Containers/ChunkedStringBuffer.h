#pragma once

// Builds long texts in fixed-size chunks under one label, without moving what is already
// written; Join gives the whole text as one engine string.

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
        uint64_t completedBytes; // bytes in chunks that are full
        uint64_t chunkSize;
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
    core::string Join() const;

    uint64_t GetSize() const;
    MemLabelId GetMemoryLabel() const { return m_Chunks.get_memory_label(); }
    const Info& GetInfo() const { return m_Info; }
    const dynamic_array<Chunk>& GetChunks() const { return m_Chunks; }

private:
    Info m_Info;
    dynamic_array<Chunk> m_Chunks;
};
