#pragma once

// Files and folders in memory under a path prefix ("mem:/"). Names are case-insensitive: a path
// is turned into a key (the text after the prefix, without leading "/" and one trailing "/",
// lower-cased); an entry keeps the spelling it was created with for listings. A folder is only a
// key, so parents need not exist. Copies share their data until one side is opened for writing.
// Paths with a "." or ".." component are refused: their keys would name items that escape the
// folder they are listed in when copied elsewhere.

#include "Runtime/FileSystem/FileSystemHandler.h"
#include "Runtime/Threading/Mutex.h"

class MemoryFileData;

class MemoryFileSystem : public FileSystemHandler
{
public:
    explicit MemoryFileSystem(const char* prefix);
    ~MemoryFileSystem() override;

    // Reading: fails while a writer holds the file. Writing (1 create/truncate, 2 read-write,
    // 3 append): creates the file when missing; fails for a folder or while another writer holds
    // it. Readers already open are not excluded.
    bool Open(FileEntryData& entry, int permission, int behaviour) override;
    bool ReadAt(FileEntryData& entry, std::uint64_t position, std::uint64_t size, void* buffer, std::uint64_t* bytesRead) override;
    bool Read(FileEntryData& entry, std::uint64_t size, void* buffer, std::uint64_t* bytesRead) override;
    bool WriteAt(FileEntryData& entry, std::uint64_t position, std::uint64_t size, const void* data, std::uint64_t* bytesWritten) override;
    bool Write(FileEntryData& entry, std::uint64_t size, const void* data, std::uint64_t* bytesWritten) override;
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, std::int64_t offset, int origin) override;
    std::uint64_t GetPosition(FileEntryData& entry) override;
    bool SetLength(FileEntryData& entry, std::uint64_t size) override;
    std::uint64_t GetSize(FileEntryData& entry) override;

    // The prefix occurs anywhere in the path.
    bool CanHandlePath(const char* path) override;
    core::string ToAbsolute(const char* path) override;
    // The path begins with the prefix.
    bool IsAbsolute(const char* path) override;
    void AttachEntry(FileEntryData& entry) override;
    void ReleaseEntry(FileEntryData& entry) override {}
    const char* GetName() override { return "Memory"; }
    bool GetParentDirectory(const char* path, core::string& out) override;
    const char* GetLastPathComponent(const char* path) override;
    bool IsDirectory(FileEntryData& entry) override;
    bool HasFlag4(FileEntryData& entry) override;
    bool IsSymLink(FileEntryData& entry) override { return false; }
    DateTime GetModificationDate(FileEntryData& entry) override;
    // A writer holds the file.
    bool IsLocked(FileEntryData& entry) override;
    bool SetFlags(FileEntryData& entry, std::uint32_t mask, std::uint32_t value) override;
    bool CreateFile(FileEntryData& entry) override;
    bool CreateDirectory(FileEntryData& entry) override;
    bool Delete(FileEntryData& entry, bool recursive) override;
    bool DeleteRecursive(FileEntryData& entry) override { return false; }
    bool ResolveRealPath(FileEntryData& entry, FileEntryData& out) override { return false; }
    bool ReservedEntryQuery(FileEntryData& entry, int value) override { return false; }
    bool Lock(FileEntryData& entry, int mode) override;
    // Shares the source's data (copy-on-write); no bytes are copied.
    bool Copy(FileEntryData& from, FileEntryData& to) override;
    bool Move(FileEntryData& from, FileEntryData& to) override;
    bool ExistsWithOption(FileEntryData& entry, bool option) override { return false; }
    bool GetPhysicalLocation(FileEntryData& entry, core::string& outPath, std::uint64_t& outOffset, std::uint64_t& outSize) override { return false; }
    bool Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, std::uint64_t& totalSize, int flags) override;
    bool Touch(FileEntryData& entry) override;
    bool Exists(FileEntryData& entry) override;

    const char* GetPrefix() const;
    // The number of entries, the root folder included.
    size_t GetEntryCount();

    struct Entry;
    class EntryMap;

private:
    // The key of a path; false for a path with a "." or ".." component. display receives the
    // spelling before lower-casing when asked.
    bool MakeKey(const char* path, core::string& key, core::string* display) const;
    Entry* Find(const char* path);
    // Finds or creates (a folder when asFolder, else a file with new data); null for a refused
    // path. An existing entry is returned whatever its kind.
    Entry* FindOrCreate(const char* path, bool asFolder);
    Entry* FindOrCreateKey(const core::string& key, const core::string& display, bool asFolder);
    void EraseKey(const core::string& key);
    void ReportRefusedPath(const char* path) const;
    // One file opened through the entry with this id was closed.
    void CloseEntryState(const char* path, std::uint64_t entryID);

    EntryMap* m_Entries;
    Mutex m_Mutex;
    core::string m_Prefix;
    std::uint64_t m_NextEntryID;
};
