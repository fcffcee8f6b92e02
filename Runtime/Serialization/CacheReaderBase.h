#pragma once

// Block sources for CachedStreamReader and block sinks for CachedStreamWriter. A source hands out
// one block at a time as a [start, end) range of memory; the cursor types work inside that range
// without a call and come back here only at block boundaries.

#include <cstddef>
#include <cstdint>

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() {}
    // Copies size bytes at the stream position into the destination, bypassing the cache.
    virtual void DirectRead(void* destination, size_t position, size_t size) = 0;
    // Makes block index available; start and end delimit its bytes.
    virtual void LockCacheBlock(int block, uint8_t** start, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int block) = 0;
    // Block size in bytes.
    virtual size_t GetCacheSize() const = 0;
    virtual const char* GetPathName() const = 0;
    // Total bytes of the stream.
    virtual size_t GetFileLength() const = 0;
    // The whole stream in memory, or null (logged) when the source has no contiguous memory.
    virtual uint8_t* GetAddressOfMemory();
};

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() {}
    // Called once when writing ends, with the final size.
    virtual bool CompleteWriting(size_t size) = 0;
    // Sinks that write asynchronously answer how many writes are outstanding; memory sinks 0.
    virtual int GetPendingWriteCount() { return 0; }
    virtual void LockCacheBlock(int block, uint8_t** start, uint8_t** end) = 0;
    virtual void UnlockCacheBlock(int block) = 0;
    virtual size_t GetCacheSize() const = 0;
    virtual const char* GetPathName() const = 0;
    // The whole stream in memory, or null (logged) when the sink has no contiguous memory.
    virtual uint8_t* GetAddressOfMemory();
    virtual size_t GetFileLength() const = 0;
};
