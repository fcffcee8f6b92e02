#pragma once

// Cursor over a CacheWriterBase: values are copied straight into the locked block; a value that
// would reach the block end goes through WriteSlow, which moves on to the next block.

#include "Runtime/Serialization/CacheReaderBase.h"

#include <cstring>

class CachedStreamWriter
{
public:
    CachedStreamWriter() : m_Cursor(nullptr), m_BlockStart(nullptr), m_BlockEnd(nullptr), m_Block(-1), m_Sink(nullptr) {}

    void Init(CacheWriterBase* sink);

    template<class T>
    void Write(const T& value)
    {
        if (m_Cursor + sizeof(T) < m_BlockEnd)
        {
            memcpy(m_Cursor, &value, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
        {
            WriteSlow(&value, sizeof(T));
        }
    }

    void Write(const void* source, size_t length)
    {
        if (m_Cursor + length < m_BlockEnd)
        {
            if (length != 0)
                memcpy(m_Cursor, source, length);
            m_Cursor += length;
        }
        else
        {
            WriteLarge(source, length);
        }
    }

    // Writes at most one block: the part that fits, then the rest at the start of the next block.
    void WriteSlow(const void* source, size_t length);

    // Zero bytes until the position is a multiple of 4.
    void Align()
    {
        while (((size_t)(m_Cursor - m_BlockStart) & 3) != 0)
            Write((uint8_t)0);
    }

    size_t GetPosition() const { return (size_t)m_Block * m_Sink->GetCacheSize() + (size_t)(m_Cursor - m_BlockStart); }
    void Seek(size_t position);
    // Unlocks the block and hands the final position to the sink.
    bool CompleteWriting();
    CacheWriterBase* GetSink() const { return m_Sink; }

private:
    void WriteLarge(const void* source, size_t length);
    void LockBlock(int block);

    uint8_t* m_Cursor;
    uint8_t* m_BlockStart;
    uint8_t* m_BlockEnd;
    int m_Block;
    CacheWriterBase* m_Sink;
};
