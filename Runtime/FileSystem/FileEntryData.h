#pragma once

// One file-system entry: a path and the handler that owns it. Copies never carry an open
// handle: copying clears the handler-private words.

#include "Runtime/FileSystem/FileSystemHandler.h"

#include <cstdint>

enum
{
    kFileEntryPathBufferSize = 1040,
    kMaxFileEntryPathLength = kFileEntryPathBufferSize - 1
};

class FileAccessor;

// Flags of FileEntryData::Copy and Move.
enum CopyMoveFlags
{
    kCopyMoveDeleteDestination = 1,     // delete the destination (recursively) first
    kMoveKeepBackup = 2,                // move: back up an existing destination until success
    kCopySkipExisting = 4               // copy: leave files whose destination exists
};

// The text after the last "/", else after the last "\", else the whole path.
const char* GetLastPathComponent(const char* path);
// False (and an error logged) for a path that holds a NUL byte before its end: the name the
// system would open is not the name asked for.
bool IsPathWithoutNul(const char* path, size_t length);

class FileEntryData
{
public:
    FileEntryData();
    // Resolves the handler for the path. A path longer than kMaxFileEntryPathLength is refused:
    // the entry stays empty (no owner), records kFileEntryOtherFailure and the refusal is logged.
    explicit FileEntryData(const char* path);
    FileEntryData(const FileEntryData& other);
    FileEntryData& operator=(const FileEntryData& other);
    ~FileEntryData();

    // Releases the current owner, stores the path (backslashes become slashes) and attaches
    // the handler that claims it. False when the path was refused as too long.
    bool Reset(const char* path);
    // Copies path and handler (not the open state).
    void CopyFrom(const FileEntryData& other) { *this = other; }

    const char* GetPath() const { return m_Path; }
    FileSystemHandler* GetOwner() const { return m_Owner; }
    FileAccessorHandler* GetAccessor() const { return m_Accessor; }
    void SetOwner(FileSystemHandler* owner) { m_Owner = owner; }
    void SetAccessor(FileAccessorHandler* accessor) { m_Accessor = accessor; }
    void* GetPrivateWord(int index) const { return m_Private[index]; }
    void SetPrivateWord(int index, void* value) { m_Private[index] = value; }
    int GetError() const { return m_Error; }
    void SetError(int error) { m_Error = error; }

    // Owner operations; false (or 0) without an owner.
    bool Exists();
    bool IsDirectory();
    bool DirectoryExists();
    bool IsExistingDirectory() { return DirectoryExists(); }
    bool CreateFile();
    bool CreateDirectory();
    bool CreateAsFile() { return CreateFile(); }
    bool CreateAsDirectory() { return CreateDirectory(); }
    bool Delete(bool recursive);
    bool SetFlags(std::uint32_t mask, std::uint32_t value);
    bool SetLength(std::uint64_t length);
    bool IsLocked();
    bool IsSymLink();
    bool IsReadOnly();
    DateTime GetModificationDate();
    bool GetPhysicalLocation(core::string& outPath, std::uint64_t& outOffset, std::uint64_t& outSize);
    // Whether a folder holds any item.
    bool HasContent();
    // The accessor's size; 0 without an accessor.
    std::uint64_t GetSize();
    // The size of an existing file; -1 when it does not exist or is a folder.
    std::int64_t Size();
    // Owner's lock; on success a given accessor takes over this entry and its open handle (the
    // handle moves: this entry no longer holds it, so only the accessor closes it).
    bool Lock(int mode, FileAccessor* accessor = nullptr);

    // Whole-entry copy and move across handlers (FileEntryDataCopyMove.cpp); CopyMoveFlags.
    static bool Copy(FileEntryData& from, FileEntryData& to, int flags);
    static bool Move(FileEntryData& from, FileEntryData& to, int flags);
    // The copy-then-delete stage of Move.
    static bool MoveByCopying(FileEntryData& from, FileEntryData& to, int flags);

    // Same owner and same accessor.
    bool SameHandlerAs(const FileEntryData& other) const { return m_Owner == other.m_Owner && m_Accessor == other.m_Accessor; }

private:
    void Release();

    char m_Path[kFileEntryPathBufferSize];
    FileSystemHandler* m_Owner;
    FileAccessorHandler* m_Accessor;
    void* m_Private[2];
    int m_Error;
};

// One record of a folder listing.
struct FileEntryInfo
{
    char path[kFileEntryPathBufferSize];
    DateTime modificationDate;
    bool isDirectory;
    bool isSymLink;
    bool isHidden;
};

// A folder listing, stored in blocks of 32 records; appending never moves existing records.
class FileEntryInfoList
{
public:
    enum { kBlockSize = 32 };

    explicit FileEntryInfoList(MemLabelId label = kMemDynamicArray);
    ~FileEntryInfoList();
    FileEntryInfoList(const FileEntryInfoList&) = delete;
    FileEntryInfoList& operator=(const FileEntryInfoList&) = delete;

    // Null only when memory runs out.
    FileEntryInfo* Append();
    size_t size() const { return m_Size; }
    bool empty() const { return m_Size == 0; }
    FileEntryInfo& operator[](size_t index) { return m_Blocks[index / kBlockSize][index % kBlockSize]; }
    const FileEntryInfo& operator[](size_t index) const { return m_Blocks[index / kBlockSize][index % kBlockSize]; }
    void clear();

private:
    MemLabelId m_Label;
    FileEntryInfo** m_Blocks;
    size_t m_BlockCount;
    size_t m_BlockCapacity;
    size_t m_Size;
};
