/*
 * Collects text in a list of chunks of equal capacity and joins them on request. Writers get a
 * range in the last chunk from NextWriteRange, fill it and commit their position with the next
 * call. The size is completedLength plus what the last chunk uses, so every write has to be
 * committed before the size or the text is read.
 */
#include "Runtime/Containers/ChunkedStringBuffer.h"

#include "Runtime/Utilities/Word.h"

#include <cstring>

ChunkedStringBuffer::ChunkedStringBuffer(MemLabelId label, size_t chunkSize) : m_Chunks(label)
{
    m_Info.completedLength = 0;
    // A chunk without capacity could never take a byte, and AppendBytes would loop forever.
    m_Info.chunkSize = chunkSize != 0 ? chunkSize : 1;
}

ChunkedStringBuffer::~ChunkedStringBuffer()
{
    MemLabelId label = m_Chunks.get_memory_label();
    for (Chunk& chunk : m_Chunks)
        FreeWithLabel(chunk.data, label);
}

char* ChunkedStringBuffer::NextWriteRange(char** end, bool room)
{
    // The position passed in must lie in the last chunk. An end pointer handed back unchanged
    // commits the whole chunk as used.
    if (!m_Chunks.empty() && end != nullptr && *end != nullptr)
        m_Chunks.back().used = (uint64_t)(*end - m_Chunks.back().data);
    // Without room the last chunk is returned even when full, so the range may be empty. With no
    // chunk at all, the code below still creates one.
    if (!room && !m_Chunks.empty())
    {
        Chunk& last = m_Chunks.back();
        if (end != nullptr)
            *end = last.data + last.capacity;
        return last.data + last.used;
    }
    if (!m_Chunks.empty() && m_Chunks.back().used != m_Chunks.back().capacity && m_Chunks.back().capacity != 0)
    {
        Chunk& last = m_Chunks.back();
        if (end != nullptr)
            *end = last.data + last.capacity;
        return last.data + last.used;
    }
    Chunk chunk;
    chunk.data = (char*)MallocWithLabel(m_Info.chunkSize, 16, m_Chunks.get_memory_label(), kAllocateOptionNone, __FILE__, __LINE__);
    chunk.used = 0;
    chunk.capacity = m_Info.chunkSize;
    // The chunk being closed is counted before the push, while it is still the last one.
    if (!m_Chunks.empty())
        m_Info.completedLength += m_Chunks.back().used;
    m_Chunks.push_back(chunk);
    if (end != nullptr)
        *end = chunk.data + chunk.capacity;
    return chunk.data;
}

ChunkedStringBuffer& ChunkedStringBuffer::Append(const char* text)
{
    return AppendBytes(text, strlen(text));
}

ChunkedStringBuffer& ChunkedStringBuffer::AppendBytes(const void* bytes, size_t count)
{
    // Returns before a chunk is allocated; bytes may be null here.
    if (count == 0)
        return *this;
    const char* in = (const char*)bytes;
    char* end = nullptr;
    char* out = NextWriteRange(&end, true);
    // With chunks of 4, "abcdef" puts 4 bytes in the first chunk and 2 in the second;
    // completedLength is then 4 and GetSize gives 6.
    while (count != 0)
    {
        if (out == end)
            out = NextWriteRange(&end, true); // commits the full chunk
        size_t take = (size_t)(end - out);
        if (take > count)
            take = count;
        memcpy(out, in, take);
        out += take;
        in += take;
        count -= take;
    }
    end = out;
    // Commits the tail without opening a new chunk, even if the last one is now exactly full.
    NextWriteRange(&end, false);
    return *this;
}

ChunkedStringBuffer& ChunkedStringBuffer::AppendInt(int32_t value)
{
    core::string text = IntToString(value);
    return AppendBytes(text.c_str(), text.size());
}

ChunkedStringBuffer& ChunkedStringBuffer::AppendUnsigned(uint32_t value)
{
    core::string text = UnsignedIntToString(value);
    return AppendBytes(text.c_str(), text.size());
}

uint64_t ChunkedStringBuffer::GetSize() const
{
    return m_Info.completedLength + (m_Chunks.empty() ? 0 : m_Chunks.back().used);
}

core::string ChunkedStringBuffer::ToString() const
{
    core::string result(m_Chunks.get_memory_label());
    result.resize((size_t)GetSize());
    char* out = result.data();
    for (const Chunk& chunk : m_Chunks)
    {
        memcpy(out, chunk.data, (size_t)chunk.used);
        out += chunk.used;
    }
    return result;
}
