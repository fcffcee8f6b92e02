#pragma once

// A file read through two cache blocks: the block source of every serialized file.
//
// Block reads are requests {path, buffer, size, offset, status} executed at once on the calling
// thread; the read-ahead of the next block (when enabled) is issued the same way, so a request is
// never pending when a block is locked. The file stays open while the cacher lives.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/Serialization/CacheReaderBase.h"

class FileCacherRead : public CacheReaderBase
{
public:
    enum RequestStatus { kRequestDone = 0, kRequestPending = 1, kRequestFailed = 2, kRequestNeverIssued = 3 };

    struct ReadRequest
    {
        void* buffer = nullptr;
        size_t size = 0;
        size_t offset = 0;
        int status = kRequestNeverIssued;
    };

    FileCacherRead(MemLabelId label, const char* path, size_t blockSize, bool readAhead);
    ~FileCacherRead() override;

    void DirectRead(void* destination, size_t position, size_t size) override;
    void LockCacheBlock(int block, uint8_t** start, uint8_t** end) override;
    void UnlockCacheBlock(int block) override;
    size_t GetCacheSize() const override { return m_BlockSize; }
    const char* GetPathName() const override { return m_Path.c_str(); }
    size_t GetFileLength() const override { return m_FileLength; }

    // Test access: which block an entry holds (-1 none) and its request state.
    int GetEntryBlock(int entry) const { return m_Entries[entry].block; }
    const ReadRequest& GetEntryRequest(int entry) const { return m_Entries[entry].request; }

private:
    struct CacheEntry
    {
        uint8_t* buffer;
        int block;
        int locked;
        ReadRequest request;
    };

    void LoadBlock(CacheEntry& entry, int block);
    void Execute(ReadRequest& request);

    MemLabelId m_Label;
    size_t m_BlockSize;
    size_t m_FileLength;
    core::string m_Path;
    bool m_ReadAhead;
    CacheEntry m_Entries[2];
    ReadRequest m_DirectRequest;
    FileAccessor m_File;
    bool m_FileOpen;
};
