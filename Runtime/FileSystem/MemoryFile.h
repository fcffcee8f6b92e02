#pragma once

// A file over shared MemoryFileData: the open files of the "mem:/" handler, and the way archive
// code reaches buffers in memory through the accessor interface (CreateMemoryBufferEntry).

#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/IFile.h"
#include "Runtime/Memory/MemoryManager.h"

class MemoryFileData;

class MemoryFile : public IFile
{
public:
    // With data, takes a reference to it (shared); with null, makes new multi-block data of its
    // own (block size 8192) under label. permission is a FilePermission.
    MemoryFile(MemLabelId label, MemoryFileData* data, int permission);
    ~MemoryFile() override;

    bool Open() override;
    bool Close() override;
    // False for a write-only file; at or beyond the end false with a count of 0.
    bool ReadAt(std::uint64_t position, std::uint64_t size, void* buffer, std::uint64_t* bytesRead) override;
    bool Read(std::uint64_t size, void* buffer, std::uint64_t* bytesRead) override;
    // False for a read-only file.
    bool WriteAt(std::uint64_t position, std::uint64_t size, const void* data, std::uint64_t* bytesWritten) override;
    bool Write(std::uint64_t size, const void* data, std::uint64_t* bytesWritten) override;
    bool Seek(std::int64_t offset, int origin) override;
    std::uint64_t GetPosition() override { return m_Position; }
    bool SetLength(std::uint64_t size) override;
    std::uint64_t GetSize() override;

    MemoryFileData* GetData() const { return m_Data; }
    int GetPermission() const { return m_Permission; }

private:
    MemoryFileData* m_Data;
    int m_Permission;
    MemLabelId m_Label;
    std::uint64_t m_Position;
};

// Wraps a caller's buffer (freed at the end when takeOwnership is set) as single-block data, puts
// a MemoryFile with the permission over it and answers an adapter entry for a FileAccessor
// (CreateFileEntryForFile with owns = true).
FileEntryData CreateMemoryBufferEntry(MemLabelId label, int permission, void* buffer, std::uint64_t size, bool takeOwnership);
