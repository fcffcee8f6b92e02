/*
 * Serves a file in fixed-size blocks from two buffers, reading synchronously. LockCacheBlock looks
 * for the block in both entries, loads it on a miss and may fill the other entry with the
 * following block. DirectRead goes straight to the caller's memory and leaves both entries
 * untouched. Both paths end in Execute, which records success or failure in the request's status.
 */
#include "Runtime/Serialization/FileCacherRead.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/FileUtilities.h"

#include <cstring>

FileCacherRead::FileCacherRead(MemLabelId label, const char* path, size_t blockSize, bool readAhead)
    : m_Label(label), m_BlockSize(blockSize), m_FileLength(0), m_Path(kMemSerialization), m_ReadAhead(readAhead), m_FileOpen(false)
{
    m_Path = ToAbsolutePath(core::string(path, kMemSerialization));
    int64_t length = ::GetFileLength(m_Path);
    // A negative length counts as an empty file, so every block then comes out empty.
    m_FileLength = length > 0 ? (size_t)length : 0;
    for (int i = 0; i < 2; ++i)
    {
        m_Entries[i].buffer = (uint8_t*)MallocWithLabel(blockSize, 16, label, kAllocateOptionNone, __FILE__, __LINE__);
        m_Entries[i].block = -1;
        m_Entries[i].locked = 0;
    }
    m_FileOpen = m_File.Open(m_Path.c_str(), kFilePermissionRead);
}

FileCacherRead::~FileCacherRead()
{
    for (int i = 0; i < 2; ++i)
        ZOLVA_FREE(m_Label, m_Entries[i].buffer);
    if (m_FileOpen)
        m_File.Close();
}

void FileCacherRead::Execute(ReadRequest& request)
{
    uint64_t read = 0;
    // read stays 0 when the file is not open, so the whole buffer is zeroed below.
    bool ok = m_FileOpen && m_File.ReadAt(request.offset, request.size, request.buffer, &read);
    request.status = (ok && read == request.size) ? kRequestDone : kRequestFailed;
    // A short read leaves no stale or uninitialised bytes behind: what is missing reads as zero.
    if (request.status == kRequestFailed && read < request.size)
        memset((uint8_t*)request.buffer + read, 0, request.size - (size_t)read);
}

void FileCacherRead::LoadBlock(CacheEntry& entry, int block)
{
    size_t blockPosition = (size_t)block * m_BlockSize;
    entry.block = block;
    // A block at or past the end gets size 0, so its locked range is empty. Returning here also
    // keeps the subtraction below from wrapping around.
    if (blockPosition >= m_FileLength)
    {
        entry.request.buffer = entry.buffer;
        entry.request.size = 0;
        entry.request.offset = blockPosition;
        entry.request.status = kRequestDone;
        return;
    }
    size_t left = m_FileLength - blockPosition;
    entry.request.buffer = entry.buffer;
    // The last block may be short: a 100-byte file in 64-byte blocks gives block 1 a size of 36,
    // and LockCacheBlock ends its range there.
    entry.request.size = left < m_BlockSize ? left : m_BlockSize;
    entry.request.offset = blockPosition;
    Execute(entry.request);
}

void FileCacherRead::LockCacheBlock(int block, uint8_t** start, uint8_t** end)
{
    CacheEntry* entry = nullptr;
    for (int i = 0; i < 2; ++i)
    {
        if (m_Entries[i].block == block)
            entry = &m_Entries[i];
    }
    if (entry == nullptr)
    {
        // The last entry whose request is not pending; requests here complete at once.
        entry = m_Entries[1].request.status != kRequestPending ? &m_Entries[1] : &m_Entries[0];
        LoadBlock(*entry, block);
    }
    entry->locked = 1;
    *start = entry->buffer;
    *end = entry->buffer + entry->request.size;

    if (m_ReadAhead)
    {
        // Locking block 0 loads block 1 into the other entry. Once 0 is unlocked, locking 1 is a
        // hit and the first entry takes block 2. A locked entry is left alone, since its bytes may
        // still be in use.
        CacheEntry& other = entry == &m_Entries[0] ? m_Entries[1] : m_Entries[0];
        if (other.request.status != kRequestPending && other.block != block + 1 && other.locked == 0)
            LoadBlock(other, block + 1);
    }
}

void FileCacherRead::UnlockCacheBlock(int block)
{
    for (int i = 0; i < 2; ++i)
    {
        if (m_Entries[i].block == block && m_Entries[i].locked)
        {
            // Only the flag is cleared; the bytes stay cached, so locking the block again needs no
            // read until the entry is reused.
            m_Entries[i].locked = 0;
            return;
        }
    }
}

void FileCacherRead::DirectRead(void* destination, size_t position, size_t size)
{
    if (position > m_FileLength || m_FileLength - position < size)
        AssertMsg(false, "m_FileSize - position < size");
    m_DirectRequest.buffer = destination;
    m_DirectRequest.size = size;
    m_DirectRequest.offset = position;
    Execute(m_DirectRequest);
}
