#pragma once

// An open file of its own kind, not backed by a file-system handler: a memory file, a node of an
// archive. A FileAccessor reaches one through CreateFileEntryForFile (FileAccessor.h).
//
// Implementations follow the open-file rules of every handler (FileSystemHandler.h): a read at or
// beyond the end answers false with a count of 0; Seek(kFileSeekEnd) adds the offset to the size;
// a negative target fails and leaves the position.

#include <cstdint>

class IFile
{
public:
    IFile() = default;
    IFile(const IFile&) = delete;
    IFile& operator=(const IFile&) = delete;

    virtual ~IFile() {}
    // The file has its data and can be used.
    virtual bool Open() = 0;
    // Drops the data; true.
    virtual bool Close() = 0;
    virtual bool ReadAt(std::uint64_t position, std::uint64_t size, void* buffer, std::uint64_t* bytesRead) = 0;
    // At the current position; moves it.
    virtual bool Read(std::uint64_t size, void* buffer, std::uint64_t* bytesRead) = 0;
    virtual bool WriteAt(std::uint64_t position, std::uint64_t size, const void* data, std::uint64_t* bytesWritten) = 0;
    virtual bool Write(std::uint64_t size, const void* data, std::uint64_t* bytesWritten) = 0;
    virtual bool Seek(std::int64_t offset, int origin) = 0;
    virtual std::uint64_t GetPosition() = 0;
    virtual bool SetLength(std::uint64_t size) = 0;
    virtual std::uint64_t GetSize() = 0;
    // No caller; both file kinds answer true.
    virtual bool ReservedFileQuery() { return true; }
};

// The target of a seek by the shared rule: origin 1 offset, 2 position + offset, 3 size + offset
// (any other origin counts from the beginning). False for a negative target or an overflow.
inline bool ComputeSeekTarget(std::int64_t offset, int origin, std::uint64_t position, std::uint64_t size, std::uint64_t& target)
{
    std::int64_t base = 0;
    if (origin == 2)
        base = static_cast<std::int64_t>(position);
    else if (origin == 3)
        base = static_cast<std::int64_t>(size);
    std::int64_t result;
    if (__builtin_add_overflow(base, offset, &result) || result < 0)
        return false;
    target = static_cast<std::uint64_t>(result);
    return true;
}
