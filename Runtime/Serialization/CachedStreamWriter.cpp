/*
 * Moves a write cursor through the sink's blocks, holding one block locked at a time. Writes that
 * reach or pass the block end arrive here, are cut into pieces of at most one block and carried
 * over into the next.
 */
#include "Runtime/Serialization/CachedStreamWriter.h"

void CachedStreamWriter::Init(CacheWriterBase* sink)
{
    m_Sink = sink;
    m_Block = -1;
    LockBlock(0);
    m_Cursor = m_BlockStart;
}

void CachedStreamWriter::LockBlock(int block)
{
    if (m_Block >= 0)
        m_Sink->UnlockCacheBlock(m_Block);
    m_Sink->LockCacheBlock(block, &m_BlockStart, &m_BlockEnd);
    m_Block = block;
}

void CachedStreamWriter::Seek(size_t position)
{
    size_t blockSize = m_Sink->GetCacheSize();
    int block = (int)(position / blockSize);
    if (block != m_Block)
        LockBlock(block);
    m_Cursor = m_BlockStart + (position - (size_t)block * blockSize);
}

void CachedStreamWriter::WriteSlow(const void* source, size_t length)
{
    size_t position = GetPosition();
    size_t fits = (size_t)(m_BlockEnd - m_Cursor);
    if (fits > length)
        fits = length;
    memcpy(m_Cursor, source, fits);
    // With 16-byte blocks, 8 bytes at position 12 put 4 here, then Seek(20) locks block 1 with the
    // cursor at 4, just past the remaining 4 bytes copied to its start.
    Seek(position + length);
    size_t rest = length - fits;
    if (rest != 0)
        memcpy(m_BlockStart, (const uint8_t*)source + fits, rest);
}

void CachedStreamWriter::WriteLarge(const void* source, size_t length)
{
    size_t blockSize = m_Sink->GetCacheSize();
    const uint8_t* in = (const uint8_t*)source;
    while (length > 0)
    {
        size_t chunk = length < blockSize ? length : blockSize;
        WriteSlow(in, chunk);
        in += chunk;
        length -= chunk;
    }
}

bool CachedStreamWriter::CompleteWriting()
{
    // Taken before m_Block is reset, because the position is computed from it.
    size_t position = GetPosition();
    if (m_Block >= 0)
        m_Sink->UnlockCacheBlock(m_Block);
    m_Block = -1;
    bool result = m_Sink->CompleteWriting(position);
    m_Cursor = m_BlockStart = m_BlockEnd = nullptr;
    return result;
}
