#pragma once

// The handler interface of the virtual file system.
//
// Every path is turned into a FileEntryData that names the handler owning it (FileSystem::
// FindHandler: the newest mounted handler whose CanHandlePath is true, else the root handler).
// Every operation on the entry then dispatches through that handler. Writing a handler:
//
// * Derive from FileSystemHandler. The pure operations below must be provided; the others have
//   the shared defaults (FileSystemHandler.cpp): false / 0 / zero date, and some record
//   kFileEntryNotSupported (15) in the entry first.
// * AttachEntry(entry) sets entry.SetOwner(this) and entry.SetAccessor(this). ReleaseEntry is
//   called when an entry stops naming the handler (nothing to do for the handlers here).
// * Open state lives in the entry, never in the handler: Open stores the open-file object in
//   private word 1 (entry.SetPrivateWord(1, file)), sets owner and accessor to the handler and
//   answers true; Close destroys it and clears the word. Copying an entry never copies the
//   private words, so an open file never travels with a copied entry. An entry is used by one
//   thread at a time; handlers guard their own shared state (several threads call them).
// * Errors are recorded with entry.SetError (kFileEntry... codes below) and answered as
//   false / 0; nothing is thrown and only real failures are logged.
// * Open files that are not handler-backed (a memory buffer, a node inside an archive) can
//   instead implement IFile (IFile.h) and be reached through CreateFileEntryForFile
//   (FileAccessor.h); a handler may use IFile objects as its open-file objects and forward to
//   them, as MemoryFileSystem does.
// * Paths reach the handler as NUL-terminated text of at most kMaxFileEntryPathLength (1039)
//   characters; longer paths are refused before any handler sees them. A handler whose names
//   come from outside data must not let "." / ".." components or absolute names escape its
//   namespace.
//
// Open-file behaviour shared by every handler of this engine (the local handler's rules):
//   Read / ReadAt at or beyond the end answers false with a count of 0; a read that returns bytes
//   answers true with the count (possibly short). Seek with kFileSeekEnd adds the offset to the
//   size (Seek(-4, kFileSeekEnd) on 10 bytes gives 6) and succeeds for any target position >= 0,
//   also beyond the end; a negative target fails and leaves the position. A write answers true
//   with the count stored.

#include "Runtime/Containers/CoreString.h"

#include <cstdint>

class FileEntryData;
class FileEntryInfoList;

// 100-nanosecond ticks since 0001-01-01; 0 stands for a missing date.
struct DateTime
{
    std::uint64_t ticks = 0;

    DateTime() = default;
    explicit DateTime(std::uint64_t t) : ticks(t) {}
    bool operator==(const DateTime& other) const { return ticks == other.ticks; }
};

// Seconds since 1970-01-01 as DateTime ticks.
inline std::uint64_t UnixTimeToDateTimeTicks(std::int64_t seconds)
{
    return static_cast<std::uint64_t>(seconds) * 10000000ull + 621355968000000000ull;
}

// Codes of the last failure recorded in a FileEntryData.
enum FileEntryError
{
    kFileEntryNoError = 0,
    kFileEntryNotFound = 1,
    kFileEntryAlreadyExists = 7,
    kFileEntryAccessDenied = 9,
    kFileEntryDifferentHandlers = 10,   // also a rename across devices
    kFileEntryOtherFailure = 14,
    kFileEntryNotSupported = 15
};

// The permission argument of Open. The third argument of Open (behaviour flags) is passed on
// unchanged and read by no handler.
enum FilePermission
{
    kFilePermissionRead = 0,
    kFilePermissionWrite = 1,        // create and truncate
    kFilePermissionReadWrite = 2,
    kFilePermissionAppend = 3
};

enum FileSeekOrigin
{
    kFileSeekBegin = 1,
    kFileSeekCurrent = 2,
    kFileSeekEnd = 3
};

enum FileLockMode
{
    kFileLockShared = 1,
    kFileLockExclusive = 2,
    kFileLockUnlock = 8
};

// File flag bits of SetFlags: new flags = value | (old & ~mask). Bits 1 and 8 exclude the file
// from device backups on the device's own file system.
enum FileFlags
{
    kFileFlagExcludeFromBackup = 1,
    kFileFlagTemporary = 2,
    kFileFlag4 = 4,
    kFileFlagDontIndex = 8
};

// Flags of Enumerate (0 lists everything).
enum FileEnumerateFlags
{
    kEnumerateSkipHiddenFiles = 0x02,
    kEnumerateSkipHiddenFolders = 0x04,
    kEnumerateSkipFiles = 0x08,
    kEnumerateSkipFolders = 0x10,
    kEnumerateSkipIgnored = 0x20,      // names beginning with ".", "cvs", names ending with "~"
    kEnumerateSkipTmpFiles = 0x40,     // files ending with ".tmp"
    kEnumerateSumSizesOnly = 0x80
};

// Operations of an open file (slot order fixed).
class FileAccessorHandler
{
public:
    FileAccessorHandler() = default;
    FileAccessorHandler(const FileAccessorHandler&) = delete;
    FileAccessorHandler& operator=(const FileAccessorHandler&) = delete;

    virtual ~FileAccessorHandler() {}
    // Opens the entry's file with a FilePermission; on success the open state is in private
    // word 1 and owner and accessor are this handler.
    virtual bool Open(FileEntryData& entry, int permission, int behaviour) = 0;
    virtual bool ReadAt(FileEntryData& entry, std::uint64_t position, std::uint64_t size, void* buffer, std::uint64_t* bytesRead) = 0;
    virtual bool Read(FileEntryData& entry, std::uint64_t size, void* buffer, std::uint64_t* bytesRead) = 0;
    virtual bool WriteAt(FileEntryData& entry, std::uint64_t position, std::uint64_t size, const void* data, std::uint64_t* bytesWritten) = 0;
    virtual bool Write(FileEntryData& entry, std::uint64_t size, const void* data, std::uint64_t* bytesWritten) = 0;
    virtual bool Close(FileEntryData& entry) = 0;
    virtual bool Seek(FileEntryData& entry, std::int64_t offset, int origin) = 0;
    virtual std::uint64_t GetPosition(FileEntryData& entry) = 0;
    virtual bool SetLength(FileEntryData& entry, std::uint64_t size) = 0;
    // Size in bytes; 0 when it cannot be had.
    virtual std::uint64_t GetSize(FileEntryData& entry) = 0;
};

// A 16-byte value of ReservedEntryValue.
struct FileReservedValue
{
    std::uint64_t words[2] = { 0, 0 };
    bool IsZero() const { return words[0] == 0 && words[1] == 0; }
};

class FileSystemHandler : public FileAccessorHandler
{
public:
    // The handler claims the path during resolution.
    virtual bool CanHandlePath(const char* path) = 0;
    virtual core::string ToAbsolute(const char* path) = 0;
    virtual bool IsAbsolute(const char* path) = 0;
    // Owner and accessor become this handler.
    virtual void AttachEntry(FileEntryData& entry) = 0;
    virtual void ReleaseEntry(FileEntryData& entry) = 0;
    // "Local", "Chain", "Memory", "AssetCatalog", "Archive", "ArchiveRedirect".
    virtual const char* GetName() = 0;
    // Default: false.
    virtual bool GetParentDirectory(const char* path, core::string& out) { return false; }
    // A pointer into path at its name part. Default: null.
    virtual const char* GetLastPathComponent(const char* path) { return nullptr; }
    virtual bool IsDirectory(FileEntryData& entry) = 0;
    // Defaults of the next five: error 15 and false (zero date).
    virtual bool HasFlag4(FileEntryData& entry);
    virtual bool IsSymLink(FileEntryData& entry);
    virtual bool IsReadOnly(FileEntryData& entry);
    virtual DateTime GetModificationDate(FileEntryData& entry);
    // Another holder has a lock on the file (or on any file under the folder).
    virtual bool IsLocked(FileEntryData& entry);
    // No caller; default false without an error.
    virtual bool ReservedEntryQuery(FileEntryData& entry, int value) { return false; }
    // Default: false without an error.
    virtual bool SetFlags(FileEntryData& entry, std::uint32_t mask, std::uint32_t value) { return false; }
    // An empty file; false when something exists there. Default: false without an error.
    virtual bool CreateFile(FileEntryData& entry) { return false; }
    // One folder (parents must exist where the handler has real folders).
    virtual bool CreateDirectory(FileEntryData& entry) = 0;
    virtual bool Delete(FileEntryData& entry, bool recursive) = 0;
    // Default: Delete(entry, true), answering true whatever it answered.
    virtual bool DeleteRecursive(FileEntryData& entry);
    // out is Reset to the canonical path. Default: error 15, false.
    virtual bool ResolveRealPath(FileEntryData& entry, FileEntryData& out);
    // Advisory lock (FileLockMode).
    virtual bool Lock(FileEntryData& entry, int mode) = 0;
    // Default: error 15, false.
    virtual bool SetReadOnly(FileEntryData& entry, bool readOnly);
    // Copy and rename where both entries belong to this handler. Default: error 15 in from,
    // false (FileEntryData::Copy / Move then stream the bytes across).
    virtual bool Copy(FileEntryData& from, FileEntryData& to);
    virtual bool Move(FileEntryData& from, FileEntryData& to);
    // No caller; default all zero.
    virtual FileReservedValue ReservedEntryValue(FileEntryData& entry) { return FileReservedValue(); }
    // No caller; default error 15, false.
    virtual bool ExistsWithOption(FileEntryData& entry, bool option);
    // Where the entry's bytes lie as a range of a plain local file.
    virtual bool GetPhysicalLocation(FileEntryData& entry, core::string& outPath, std::uint64_t& outOffset, std::uint64_t& outSize) = 0;
    // Appends the folder's items (full paths) to list; FileEnumerateFlags.
    virtual bool Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, std::uint64_t& totalSize, int flags) = 0;
    // Modification time to now. Default: error 15, false.
    virtual bool Touch(FileEntryData& entry);
    virtual bool Exists(FileEntryData& entry) = 0;
    // No caller; default error 15, false.
    virtual bool ReservedEntryCheck(FileEntryData& entry);
    // FileSystem::ToAbsolute may hand this handler a relative path. Default: false.
    virtual bool ConvertsRelativePaths(const char* path) { return false; }
    // The path in the device's file system; empty for every handler but the local one.
    virtual core::string GetLocalPath(const char* path) { return core::string(kMemString); }
};
