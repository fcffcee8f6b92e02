#pragma once

// Cursor over a CacheReaderBase. Reads inside the locked block are an inline compare and copy;
// block boundaries, reads past the allowed range and large reads go through the .cpp.
//
// The reader may touch only [range start, range end). A read outside it, or past the source's
// length, logs the corruption message (once per violated condition), marks the reader failed and
// yields zero bytes; every later read of a failed reader yields zeros silently.

#include "Runtime/Serialization/CacheReaderBase.h"

#include <cstdint>
#include <cstring>

class ResourceImage;

class CachedStreamReader
{
public:
    CachedStreamReader();

    // Reads [position, position + size) of the source.
    void Init(CacheReaderBase* source, size_t position, size_t size);
    void Seek(size_t position);
    // Position, out-of-range check, unlock; returns the final position.
    size_t End();

    size_t GetPosition() const { return (size_t)m_Block * m_CacheSize + (size_t)(m_Cursor - m_BlockStart); }
    size_t GetRangeStart() const { return m_RangeStart; }
    size_t GetRangeEnd() const { return m_RangeEnd; }
    // Bytes between the cursor and the range end (0 when the cursor is past it).
    size_t GetBytesLeft() const
    {
        size_t position = GetPosition();
        return position < m_RangeEnd ? m_RangeEnd - position : 0;
    }
    bool IsFailed() const { return m_Failed; }
    CacheReaderBase* GetSource() const { return m_Source; }

    template<class T>
    void Read(T& value)
    {
        if (m_Cursor + sizeof(T) <= m_BlockEnd)
        {
            memcpy(&value, m_Cursor, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
        {
            ReadSlow(&value, sizeof(T));
        }
    }

    void Read(void* destination, size_t length)
    {
        if (m_Cursor <= m_BlockEnd && (size_t)(m_BlockEnd - m_Cursor) >= length)
        {
            if (length != 0)
                memcpy(destination, m_Cursor, length);
            m_Cursor += length;
        }
        else
        {
            ReadLarge(destination, length);
        }
    }

    // Reads at most one block through the cache (seeking as needed).
    void ReadSlow(void* destination, size_t length) { ReadSlowAt(GetPosition(), destination, length); }

    // Positioned read of one value: afterwards the cursor stands right after the value.
    template<class T>
    void ReadAt(size_t position, T& value)
    {
        size_t blockPosition = (size_t)m_Block * m_CacheSize;
        size_t offset = position - blockPosition;
        size_t blockLength = (size_t)(m_BlockEnd - m_BlockStart);
        // Compared without adding to offset, which may be near SIZE_MAX (a position gone wrong).
        if (m_Block >= 0 && position >= blockPosition && offset <= blockLength && blockLength - offset >= sizeof(T))
        {
            memcpy(&value, m_BlockStart + offset, sizeof(T));
            m_Cursor = m_BlockStart + offset + sizeof(T);
            return;
        }
        ReadSlowAt(position, &value, sizeof(T));
    }
    void ReadAtUInt8(size_t position, uint8_t& value) { ReadAt(position, value); }
    void ReadAtUInt16(size_t position, uint16_t& value) { ReadAt(position, value); }
    void ReadAtUInt32(size_t position, uint32_t& value) { ReadAt(position, value); }
    void ReadAtUInt64(size_t position, uint64_t& value) { ReadAt(position, value); }
    void ReadAtSInt32(size_t position, int32_t& value) { ReadAt(position, value); }
    void ReadAtDouble(size_t position, double& value) { ReadAt(position, value); }

    void Skip(size_t length)
    {
        if (m_Cursor <= m_BlockEnd && (size_t)(m_BlockEnd - m_Cursor) >= length)
            m_Cursor += length;
        else
            Seek(length > SIZE_MAX - GetPosition() ? SIZE_MAX : GetPosition() + length);
    }

    // Moves the cursor to the next multiple of 4 (block starts are multiples of 4).
    void Align()
    {
        uint32_t offset = (uint32_t)(m_Cursor - m_BlockStart);
        m_Cursor = m_BlockStart + ((offset + 3u) & ~3u);
    }

    // Checks [position, position + length) against the source length and the range; logs and
    // fails on each violated condition. Returns true when the reader is (now) failed.
    bool OutOfBoundsCheck(size_t position, size_t length);

    // Reads length (at most one block) at position through the cache.
    void ReadSlowAt(size_t position, void* destination, size_t length);

    void SetResourceImages(ResourceImage* const images[3]);
    ResourceImage* GetResourceImage(int index) const { return m_ResourceImages[index]; }

private:
    void ReadLarge(void* destination, size_t length);
    void LockBlock(int block);

    uint8_t* m_Cursor;
    uint8_t* m_BlockStart;
    uint8_t* m_BlockEnd;
    CacheReaderBase* m_Source;
    int m_Block;
    size_t m_CacheSize;
    size_t m_RangeStart;
    size_t m_RangeEnd;
    bool m_Failed;
    ResourceImage* m_ResourceImages[3];
};
