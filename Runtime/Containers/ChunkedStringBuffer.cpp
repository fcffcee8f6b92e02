#include "Runtime/Containers/ChunkedStringBuffer.h"

#include "Runtime/Utilities/Word.h"

#include <cstring>

ChunkedStringBuffer::ChunkedStringBuffer(MemLabelId label, size_t chunkSize) : m_Chunks(label)
{
    m_Info.completedBytes = 0;
    m_Info.chunkSize = chunkSize != 0 ? chunkSize : 1;
}

ChunkedStringBuffer::~ChunkedStringBuffer()
{
    MemLabelId label = m_Chunks.get_memory_label();
    for (Chunk& chunk : m_Chunks)
        FreeWithLabel(chunk.data, label);
}

ChunkedStringBuffer& ChunkedStringBuffer::Append(const char* text)
{
    return AppendBytes(text, strlen(text));
}

ChunkedStringBuffer& ChunkedStringBuffer::AppendBytes(const void* bytes, size_t count)
{
    const char* in = (const char*)bytes;
    while (count != 0)
    {
        if (m_Chunks.empty() || m_Chunks.back().used == m_Chunks.back().capacity)
        {
            if (!m_Chunks.empty())
                m_Info.completedBytes += m_Chunks.back().used;
            Chunk chunk;
            chunk.data = (char*)MallocWithLabel(m_Info.chunkSize, 16, m_Chunks.get_memory_label(), kAllocateOptionNone, __FILE__, __LINE__);
            chunk.used = 0;
            chunk.capacity = m_Info.chunkSize;
            m_Chunks.push_back(chunk);
        }
        Chunk& last = m_Chunks.back();
        size_t room = (size_t)(last.capacity - last.used);
        size_t take = count < room ? count : room;
        memcpy(last.data + last.used, in, take);
        last.used += take;
        in += take;
        count -= take;
    }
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
    return m_Info.completedBytes + (m_Chunks.empty() ? 0 : m_Chunks.back().used);
}

core::string ChunkedStringBuffer::Join() const
{
    core::string result(m_Chunks.get_memory_label());
    result.reserve((size_t)GetSize());
    for (const Chunk& chunk : m_Chunks)
        result.append(chunk.data, (size_t)chunk.used);
    return result;
}
