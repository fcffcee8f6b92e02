#pragma once

// The nodes of archive containers as read-only files under a path prefix. Two instances exist:
// the player-data archive handler (FileSystem::MountPlayerDataArchive puts it in the root chain
// ahead of the device's files) and the one asset bundles add their readers to. A node is found
// by the key "<reader's mount prefix><node path>", after the handler's prefix (or the folder of
// the archive) and one "/" are taken off the path. Open files are ArchiveReadFile objects.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/FileSystem/FileSystemHandler.h"
#include "Runtime/FileSystem/IFile.h"
#include "Runtime/Threading/Mutex.h"

#include <cstdint>

class ArchiveStorageReader;
struct ArchiveNode;

// One node opened for reading; holds a reference to its reader and keeps the archive file open
// until it is closed. Used by one thread at a time.
class ArchiveReadFile : public IFile
{
public:
    ArchiveReadFile(ArchiveStorageReader* reader, const ArchiveNode* node);
    ~ArchiveReadFile() override;

    bool Open() override { return m_Reader != nullptr; }
    bool Close() override;
    // Count 0 and false at or beyond the node's end; a read inside the node that yields nothing
    // answers false too.
    bool ReadAt(std::uint64_t position, std::uint64_t size, void* buffer, std::uint64_t* bytesRead) override;
    bool Read(std::uint64_t size, void* buffer, std::uint64_t* bytesRead) override { return ReadAt(m_Position, size, buffer, bytesRead); }
    bool WriteAt(std::uint64_t position, std::uint64_t size, const void* data, std::uint64_t* bytesWritten) override { return false; }
    bool Write(std::uint64_t size, const void* data, std::uint64_t* bytesWritten) override { return false; }
    // The shared rule of open files (IFile.h): origin 2 current, 3 end + offset, any other from
    // the beginning; any target >= 0.
    bool Seek(std::int64_t offset, int origin) override;
    std::uint64_t GetPosition() override { return m_Position; }
    bool SetLength(std::uint64_t size) override { return false; }
    std::uint64_t GetSize() override;

private:
    ArchiveStorageReader* m_Reader;
    const ArchiveNode* m_Node;
    std::uint64_t m_Position;
};

class ArchiveFileSystem : public FileSystemHandler
{
public:
    // A single trailing "/" of the prefix is dropped.
    ArchiveFileSystem(MemLabelId label, const char* prefix);
    // Releases the readers of mounted archives (readers added with AddReader stay their owners').
    ~ArchiveFileSystem() override;

    // Opens the archive at archivePath and registers its nodes under the mount prefix (none when
    // null). False when it cannot be read, is truncated, or that path is mounted already.
    bool MountArchive(const char* archivePath, const char* mountPrefix);
    // Registers the nodes of a reader owned by someone else (before any of its files is opened);
    // the owner removes it after the last one is closed. Always true.
    bool AddReader(ArchiveStorageReader* reader);
    void RemoveReader(ArchiveStorageReader* reader);
    bool HasReaders();
    const core::string& GetPrefix() const { return m_Prefix; }

    bool Open(FileEntryData& entry, int permission, int behaviour) override;
    bool ReadAt(FileEntryData& entry, std::uint64_t position, std::uint64_t size, void* buffer, std::uint64_t* bytesRead) override;
    bool Read(FileEntryData& entry, std::uint64_t size, void* buffer, std::uint64_t* bytesRead) override;
    bool WriteAt(FileEntryData& entry, std::uint64_t position, std::uint64_t size, const void* data, std::uint64_t* bytesWritten) override;
    bool Write(FileEntryData& entry, std::uint64_t size, const void* data, std::uint64_t* bytesWritten) override;
    bool Close(FileEntryData& entry) override;
    bool Seek(FileEntryData& entry, std::int64_t offset, int origin) override;
    std::uint64_t GetPosition(FileEntryData& entry) override;
    bool SetLength(FileEntryData& entry, std::uint64_t size) override { return false; }
    std::uint64_t GetSize(FileEntryData& entry) override;

    bool CanHandlePath(const char* path) override;
    core::string ToAbsolute(const char* path) override;
    bool IsAbsolute(const char* path) override { return CanHandlePath(path); }
    void AttachEntry(FileEntryData& entry) override;
    void ReleaseEntry(FileEntryData& entry) override {}
    const char* GetName() override { return "Archive"; }
    bool GetParentDirectory(const char* path, core::string& out) override;
    const char* GetLastPathComponent(const char* path) override { return path; }
    bool IsDirectory(FileEntryData& entry) override;
    bool HasFlag4(FileEntryData& entry) override { return false; }
    bool IsSymLink(FileEntryData& entry) override { return false; }
    DateTime GetModificationDate(FileEntryData& entry) override { return DateTime(); }
    bool IsLocked(FileEntryData& entry) override { return false; }
    bool ReservedEntryQuery(FileEntryData& entry, int value) override { return false; }
    bool SetFlags(FileEntryData& entry, std::uint32_t mask, std::uint32_t value) override { return false; }
    bool CreateFile(FileEntryData& entry) override { return false; }
    bool CreateDirectory(FileEntryData& entry) override { return false; }
    bool Delete(FileEntryData& entry, bool recursive) override { return false; }
    bool DeleteRecursive(FileEntryData& entry) override { return false; }
    bool ResolveRealPath(FileEntryData& entry, FileEntryData& out) override { return false; }
    bool Lock(FileEntryData& entry, int mode) override { return false; }
    bool Copy(FileEntryData& from, FileEntryData& to) override { return false; }
    bool ExistsWithOption(FileEntryData& entry, bool option) override { return false; }
    bool GetPhysicalLocation(FileEntryData& entry, core::string& outPath, std::uint64_t& outOffset, std::uint64_t& outSize) override;
    // Keys under the folder in byte order; absolute names when the handler claims the entry's path.
    bool Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, std::uint64_t& totalSize, int flags) override;
    bool Touch(FileEntryData& entry) override { return false; }
    bool Exists(FileEntryData& entry) override;

private:
    struct Tables;
    struct NodeRef
    {
        ArchiveStorageReader* reader;
        const ArchiveNode* node;
    };

    // The node key of a path: the prefix (or an archive folder) and one "/" taken off.
    core::string GetLookupKey(const char* path) const;
    bool FindNode(const char* path, NodeRef& out) const;
    void RegisterReader(ArchiveStorageReader* reader);
    IFile* GetOpenFile(FileEntryData& entry) const;

    MemLabelId m_Label;
    core::string m_Prefix;
    dynamic_array<ArchiveStorageReader*> m_Readers;
    Tables* m_Tables;
    mutable Mutex m_Mutex;
};

// Lets FileSystem::MountPlayerDataArchive build this handler. Installed at start-up; callable
// again (tests that replaced the hooks restore them with it).
void InstallArchiveFileSystemHooks();
