#pragma once

// An open file: carries its own entry and forwards every operation to the entry's accessor.
// Open (also a failed open) arms the accessor; its destruction closes what is open.

#include "Runtime/FileSystem/FileEntryData.h"

class IFile;

class FileAccessor
{
public:
    FileAccessor();
    virtual ~FileAccessor();
    FileAccessor(const FileAccessor&) = delete;
    FileAccessor& operator=(const FileAccessor&) = delete;

    bool Open(const FileEntryData& entry, int permission, int behaviour = 0);
    bool Open(const char* path, int permission, int behaviour = 0);

    bool Read(std::uint64_t size, void* buffer, std::uint64_t* bytesRead);
    bool ReadAt(std::uint64_t position, std::uint64_t size, void* buffer, std::uint64_t* bytesRead);
    bool Write(std::uint64_t size, const void* data, std::uint64_t* bytesWritten);
    bool WriteAt(std::uint64_t position, std::uint64_t size, const void* data, std::uint64_t* bytesWritten);
    bool Seek(std::int64_t offset, int origin);
    bool SetLength(std::uint64_t size);
    std::uint64_t GetPosition();
    std::uint64_t GetSize();
    // True when nothing is open; else the accessor's Close (false without an accessor). Closing
    // again finds nothing to do.
    bool Close();

    // Takes over an entry that already holds an open handle (FileEntryData::Lock).
    void AdoptOpenEntry(const FileEntryData& entry, void* openHandle);

    FileEntryData& GetEntry() { return m_Entry; }
    bool IsOpenCalled() const { return m_Open; }

private:
    FileEntryData m_Entry;
    bool m_Open;
};

// An entry with an empty path and no owner whose accessor is a new adapter (allocated under
// label) over file. Open it with one FileAccessor: the adapter forwards to the file, and closing
// it frees the adapter and, with ownsFile, the file. The entry is meant to be opened once, by one
// accessor; an entry that is never opened keeps its adapter (and file) alive.
FileEntryData CreateFileEntryForFile(MemLabelId label, IFile* file, bool ownsFile);
