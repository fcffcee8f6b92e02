/*
 * Adapts an engine file to the GI kit's stream interface through one 4096-byte window shared by
 * reading and writing. A request that fits the window is copied from or to it; others go straight
 * to the file in chunks of at most kDirectChunk bytes. Each file access passes its offset
 * explicitly, derived from m_Position. Written bytes can stay in the window until Flush, and the
 * destructor does not call it, so a writer must.
 */
#include "Runtime/GI/Enlighten/ZolvaGeoStream.h"

#include "Runtime/FileSystem/FileAccessor.h"

#include <cstring>

namespace
{
    // The request's size in bytes; false for an empty request or one whose size overflows.
    bool GeoStreamRequestBytes(size_t elementSize, size_t count, bool& ok, uint64_t& total)
    {
        // An empty request leaves ok alone; only an overflowing one marks the stream as failed.
        if (elementSize == 0 || count == 0)
            return false;
        if (count > UINT64_MAX / elementSize)
        {
            ok = false;
            return false;
        }
        total = (uint64_t)elementSize * count;
        return true;
    }
}

size_t ZolvaGeoStream::Read(void* destination, size_t elementSize, size_t count)
{
    uint64_t total = 0;
    if (!GeoStreamRequestBytes(elementSize, count, m_Ok, total))
        return 0;
    if (!InBuffer(total))
    {
        const uint64_t page = m_Position & ~(kPageSize - 1);
        // A page is loaded only if the whole request lies in it. At position 5000 with 100 bytes,
        // page is 4096 and 5100 <= 8192, so it is read; at 4090 with 10 bytes, 4100 > 4096 and the
        // request goes direct.
        if (m_Position + total <= page + kPageSize)
        {
            uint64_t delivered = 0;
            if (!m_File->ReadAt(page, kPageSize, m_Buffer, &delivered))
            {
                m_BufferFill = 0;
                m_Ok = false;
                return 0;
            }
            m_BufferStart = page;
            m_BufferFill = delivered;
        }
    }
    if (!InBuffer(total))
    {
        uint8_t* out = static_cast<uint8_t*>(destination);
        uint64_t left = total;
        while (left > 0)
        {
            const uint64_t chunk = left < kDirectChunk ? left : kDirectChunk;
            uint64_t delivered = 0;
            const bool ok = m_File->ReadAt(m_Position, chunk, out, &delivered);
            if (delivered < chunk)
                m_Eof = true;  // the file ended inside this chunk
            if (!ok || delivered == 0)
            {
                m_Ok = false;
                return 0;
            }
            out += delivered;
            m_Position += delivered;
            left -= delivered;
        }
        return count;
    }
    std::memcpy(destination, m_Buffer + (m_Position - m_BufferStart), (size_t)total);
    m_Position += total;
    return count;
}

bool ZolvaGeoStream::Flush()
{
    if (m_BufferFill == 0)
        return m_Ok;
    uint64_t written = 0;
    if (!m_File->WriteAt(m_BufferStart, m_BufferFill, m_Buffer, &written) || written != m_BufferFill)
    {
        m_Ok = false;
        return false;
    }
    m_BufferFill = 0;
    return true;
}

size_t ZolvaGeoStream::Write(const void* source, size_t elementSize, size_t count)
{
    uint64_t total = 0;
    if (!GeoStreamRequestBytes(elementSize, count, m_Ok, total))
        return 0;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        // The last test forbids a gap between the filled bytes and the position, since Flush would
        // write the gap's stale bytes to the file.
        if (m_Position >= m_BufferStart && m_Position + total <= m_BufferStart + kPageSize && m_Position <= m_BufferStart + m_BufferFill)
        {
            std::memcpy(m_Buffer + (m_Position - m_BufferStart), source, (size_t)total);
            const uint64_t end = m_Position + total - m_BufferStart;
            if (end > m_BufferFill)
                m_BufferFill = end;
            m_Position += total;
            return count;
        }
        if (attempt == 0)
        {
            if (!Flush())
                return 0;
            // The emptied window restarts at the position itself, not at a page boundary, so the
            // second attempt takes any request of up to 4096 bytes.
            m_BufferStart = m_Position;
        }
    }
    const uint8_t* in = static_cast<const uint8_t*>(source);
    uint64_t left = total;
    while (left > 0)
    {
        const uint64_t chunk = left < kDirectChunk ? left : kDirectChunk;
        uint64_t written = 0;
        if (!m_File->WriteAt(m_Position, chunk, in, &written) || written == 0)
        {
            m_Ok = false;
            return 0;
        }
        in += written;
        m_Position += written;
        left -= written;
    }
    return count;
}
