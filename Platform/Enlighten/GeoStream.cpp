/*
 * Implements forward skipping by seeking, and the in-memory streams' bounded read and appending
 * write. Once a read falls short, the input stream's ok flag stays false, so a caller can check it
 * once after several reads.
 */
#include "Platform/Enlighten/GeoStream.h"

#include <cstring>

namespace Geo
{
    bool IGeoInputStream::Skip(uint64_t bytes)
    {
        return SetPosition(GetPosition() + bytes);
    }

    size_t MemoryInputStream::Read(void* destination, size_t elementSize, size_t count)
    {
        if (elementSize == 0 || count == 0)
            return 0;
        // Dividing tests for overflow of the byte count without computing the product that would
        // wrap.
        if (count > SIZE_MAX / elementSize)
        {
            m_Ok = false;
            return 0;
        }
        const uint64_t total = (uint64_t)elementSize * count;
        if (m_Position > m_Size || total > m_Size - m_Position)
        {
            // Deliver whole elements only; the rest of the stream counts as consumed.
            const uint64_t left = m_Position > m_Size ? 0 : m_Size - m_Position;
            // With 10 bytes left and 4-byte elements, 2 elements are delivered and the last 2
            // bytes are dropped.
            const size_t whole = (size_t)(left / elementSize);
            std::memcpy(destination, m_Data + m_Position, whole * elementSize);
            m_Position = m_Size;
            m_Ok = false;
            return whole;
        }
        std::memcpy(destination, m_Data + m_Position, (size_t)total);
        m_Position += total;
        return count;
    }

    size_t MemoryOutputStream::Write(const void* source, size_t elementSize, size_t count)
    {
        const uint8_t* bytes = static_cast<const uint8_t*>(source);
        m_Bytes.insert(m_Bytes.end(), bytes, bytes + elementSize * count);
        return count;
    }
}
