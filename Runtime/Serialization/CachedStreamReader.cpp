#include "Runtime/Serialization/CachedStreamReader.h"

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Logging/LogAssert.h"

CachedStreamReader::CachedStreamReader()
    : m_Cursor(nullptr), m_BlockStart(nullptr), m_BlockEnd(nullptr), m_Source(nullptr), m_Block(-1),
      m_CacheSize(0), m_RangeStart(0), m_RangeEnd(0), m_Failed(false)
{
    m_ResourceImages[0] = m_ResourceImages[1] = m_ResourceImages[2] = nullptr;
}

void CachedStreamReader::Init(CacheReaderBase* source, size_t position, size_t size)
{
    m_Source = source;
    m_CacheSize = source->GetCacheSize();
    m_RangeStart = position;
    m_RangeEnd = position + size;
    m_Failed = false;
    m_Block = -1;
    LockBlock((int)(position / m_CacheSize));
    m_Cursor = m_BlockStart;
    Seek(position);
}

// Every block end is clamped to the range end, so a read that would pass the range always takes
// the checked path, whichever block it starts in.
void CachedStreamReader::LockBlock(int block)
{
    if (m_Block >= 0)
        m_Source->UnlockCacheBlock(m_Block);
    uint8_t* start = nullptr;
    uint8_t* end = nullptr;
    m_Source->LockCacheBlock(block, &start, &end);
    m_Block = block;
    m_BlockStart = start;
    size_t blockPosition = (size_t)block * m_CacheSize;
    size_t available = m_RangeEnd > blockPosition ? m_RangeEnd - blockPosition : 0;
    if ((size_t)(end - start) > available)
        end = start + available;
    m_BlockEnd = end;
}

void CachedStreamReader::Seek(size_t position)
{
    if (OutOfBoundsCheck(position, 0))
        return;
    int block = (int)(position / m_CacheSize);
    if (block != m_Block)
        LockBlock(block);
    m_Cursor = m_BlockStart + (position - (size_t)block * m_CacheSize);
}

size_t CachedStreamReader::End()
{
    if (m_Block < 0)
        return m_RangeStart;
    size_t position = GetPosition();
    OutOfBoundsCheck(position, 0);
    m_Source->UnlockCacheBlock(m_Block);
    m_Block = -1;
    m_BlockStart = m_BlockEnd = m_Cursor = nullptr;
    return position;
}

bool CachedStreamReader::OutOfBoundsCheck(size_t position, size_t length)
{
    if (m_Failed)
        return true;
    // A length that overflows the address space is past every bound.
    size_t end = length > SIZE_MAX - position ? SIZE_MAX : position + length;
    int violations = 0;
    if (m_Source->GetFileLength() < end)
        ++violations;
    if (m_RangeEnd < end)
        ++violations;
    if (position < m_RangeStart)
        ++violations;
    if (violations == 0)
        return false;
    core::string message("The file '", kMemSerialization);
    message += m_Source->GetPathName();
    message += "' is corrupted! Remove it and launch zolva again!\n[Position out of bounds!]";
    for (int i = 0; i < violations; ++i)
        ErrorString(message);
    m_Failed = true;
    // An empty block sends every later read, inline ones included, to the checked path.
    m_BlockEnd = m_BlockStart;
    return true;
}

void CachedStreamReader::ReadSlowAt(size_t position, void* destination, size_t length)
{
    if (OutOfBoundsCheck(position, length))
    {
        // An empty read may come with no buffer at all.
        if (length != 0)
            memset(destination, 0, length);
        return;
    }
    // The part in this block, then the rest from the start of the next block(s).
    uint8_t* out = (uint8_t*)destination;
    size_t done = 0;
    while (done < length)
    {
        Seek(position + done);
        size_t available = m_Cursor < m_BlockEnd ? (size_t)(m_BlockEnd - m_Cursor) : 0;
        if (available == 0)
        {
            // A source that hands out a short block inside the checked range: the rest is zero.
            memset(out + done, 0, length - done);
            return;
        }
        size_t count = available < length - done ? available : length - done;
        memcpy(out + done, m_Cursor, count);
        m_Cursor += count;
        done += count;
    }
}

void CachedStreamReader::ReadLarge(void* destination, size_t length)
{
    uint8_t* out = (uint8_t*)destination;
    size_t position = GetPosition();
    if (OutOfBoundsCheck(position, length))
    {
        // An empty read may come with no buffer at all.
        if (length != 0)
            memset(destination, 0, length);
        return;
    }
    size_t left = length;

    // What remains of the current block.
    if (position % m_CacheSize != 0 && m_Cursor >= m_BlockStart && m_Cursor < m_BlockEnd)
    {
        size_t count = (size_t)(m_BlockEnd - m_Cursor);
        if (count > left)
            count = left;
        memcpy(out, m_Cursor, count);
        m_Cursor += count;
        out += count;
        left -= count;
        position += count;
    }

    // Whole blocks straight from the source; the cursor then lies outside the locked block and
    // the next access seeks.
    size_t fileLength = m_Source->GetFileLength();
    size_t last = position + left < fileLength ? position + left : fileLength;
    size_t blocks = last > position ? (last - position) / m_CacheSize : 0;
    if (blocks > 0)
    {
        size_t count = blocks * m_CacheSize;
        m_Source->DirectRead(out, position, count);
        m_Cursor += count;
        out += count;
        left -= count;
        position += count;
    }

    while (left > 0)
    {
        size_t chunk = left < m_CacheSize ? left : m_CacheSize;
        ReadSlowAt(position, out, chunk);
        out += chunk;
        left -= chunk;
        position += chunk;
    }
}

void CachedStreamReader::SetResourceImages(ResourceImage* const images[3])
{
    for (int i = 0; i < 3; ++i)
        m_ResourceImages[i] = images != nullptr ? images[i] : nullptr;
}
