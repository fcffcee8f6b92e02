/*
 * Answers questions about paths and creates, deletes, lists and reads files by way of the global
 * file system object. Functions that act on one entry build a short-lived AbsoluteEntry from the
 * path and ask it; path conversion and folder listing go straight to GetFileSystem(). The read
 * functions open a FileAccessor on the entry and loop over partial reads. Nothing is kept between
 * calls, so an answer describes the moment of the call and can be outdated by the next one.
 */
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/LocalFileSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <cstring>

namespace
{
    // An entry for the absolute form of the path.
    class AbsoluteEntry
    {
    public:
        // Members are initialised in declaration order, so m_Path has to stay declared before
        // m_Entry, which is built from its characters.
        explicit AbsoluteEntry(const core::string& path)
            : m_Path(GetFileSystem().ToAbsolute(path.c_str())), m_Entry(m_Path.c_str())
        {
        }
        FileEntryData& operator*() { return m_Entry; }
        FileEntryData* operator->() { return &m_Entry; }
        const core::string& GetAbsolutePath() const { return m_Path; }

    private:
        core::string m_Path;
        FileEntryData m_Entry;
    };
}

bool CreateDirectoryAtPath(const core::string& path, bool withParents)
{
    AbsoluteEntry entry(path);
    if (entry->Exists())
        return entry->IsDirectory();
    return withParents ? CreateDirectoryRecursive(path) : CreateDirectory(path);
}

bool CreateDirectoryRecursive(const core::string& path)
{
    if (!path.empty())
    {
        // Climbs until a parent exists, then creates on the way back: for "a/b/c" with only "a"
        // present, the inner call makes "a/b" before "a/b/c" is made here.
        const core::string parent = RemoveLastPathComponent(path);
        // A parent equal to the path (the root) ends the recursion.
        if (parent != path && !IsDirectoryCreated(parent) && !CreateDirectoryRecursive(parent))
            return false;
    }
    return CreateDirectory(path);
}

bool CreateDirectory(const core::string& path)
{
    AbsoluteEntry entry(path);
    if (entry->Exists())
        return entry->IsDirectory();
    if (entry->CreateDirectory())
        return true;
    // Another thread or process can create the directory between the Exists test and the creation,
    // so an already-exists error still counts as success if a directory is there now.
    if (entry->GetError() == kFileEntryAlreadyExists && entry->IsDirectory())
        return true;
    PrintfConsole("CreateDirectory '%s' failed: %s (current dir: %s)\n", path.c_str(), GetFileSystem().GetLastErrorText().c_str(), GetCurrentDirectory().c_str());
    return false;
}

bool CreateFileAtPath(const core::string& path)
{
    AbsoluteEntry entry(path);
    if (entry->Exists())
        return !entry->IsDirectory();
    return entry->CreateFile();
}

bool DeleteFileOrDirectory(const core::string& path, bool recursive)
{
    AbsoluteEntry entry(path);
    // Testing IsSymLink as well lets a link be deleted even when Exists answers false for it.
    if (!entry->Exists() && !entry->IsSymLink())
        return false;
    return entry->Delete(recursive);
}

bool IsDirectoryCreated(const core::string& path)
{
    AbsoluteEntry entry(path);
    return entry->DirectoryExists();
}

bool IsFileCreated(const core::string& path)
{
    AbsoluteEntry entry(path);
    return entry->Exists() && !entry->IsDirectory();
}

bool IsPathCreated(const core::string& path)
{
    if (path.empty())
        return false;
    AbsoluteEntry entry(path);
    return entry->Exists();
}

bool IsAbsoluteFilePath(const core::string& path)
{
    return GetFileSystem().IsAbsolute(path.c_str());
}

std::int64_t GetFileLength(const core::string& path)
{
    AbsoluteEntry entry(path);
    return entry->Size();
}

bool SetFileFlags(const core::string& path, std::uint32_t mask, std::uint32_t value)
{
    AbsoluteEntry entry(path);
    return entry->SetFlags(mask, value);
}

bool DirectoryHasContent(const core::string& path)
{
    AbsoluteEntry entry(path);
    return entry->HasContent();
}

core::string GetCurrentDirectory()
{
    return GetFileSystem().GetCurrentDirectory();
}

core::string ToAbsolutePath(const core::string& path)
{
    return GetFileSystem().ToAbsolute(path.c_str());
}

core::string ResolveFileSystemPath(const core::string& path)
{
    AbsoluteEntry entry(path);
    FileEntryData resolved;
    if (entry->GetOwner() != nullptr && entry->GetOwner()->ResolveRealPath(*entry, resolved))
        return core::string(resolved.GetPath());
    return entry.GetAbsolutePath();
}

core::string GetApplicationContentPath()
{
    return GetFileSystem().GetApplicationContentsPath();
}

// Names are added to whatever out already holds. basePath is compared as given, without being made
// absolute; an entry that does not start with it stays as listed.
bool GetFolderContentsAtPath(const core::string& path, int enumerateFlags, std::set<core::string>& out, int kind, const core::string& basePath)
{
    const core::string absolute = ToAbsolutePath(path);
    FileEntryInfoList list(kMemDynamicArray);
    if (!GetFileSystem().Enumerate(absolute.c_str(), list, false, enumerateFlags))
        return false;

    core::string prefix(kMemString);
    if (kind == kFolderContentsRelativeToCurrentDirectory)
        prefix = GetCurrentDirectory();
    else if (kind == kFolderContentsRelativeToBase)
        prefix = basePath;

    for (size_t i = 0; i < list.size(); ++i)
    {
        // With the item "/data/app/a.txt" and the prefix "/data/app", SkipPathPrefix leaves
        // "a.txt". An empty prefix would match too and cost the item its leading "/", hence the
        // test.
        const char* itemPath = list[i].path;
        // Without a prefix (no current directory set) names stay as listed.
        if (kind != kFolderContentsFullPaths && !prefix.empty())
            itemPath = SkipPathPrefix(itemPath, prefix.c_str(), prefix.size(), true);
        out.insert(core::string(itemPath));
    }
    return true;
}

bool ReadStringFromFile(core::string* out, const core::string& path)
{
    AbsoluteEntry entry(path);
    const std::int64_t size = entry->Size();
    FileAccessor file;
    if (size < 0 || !file.Open(*entry, kFilePermissionRead))
        return false;

    // The size taken before opening fixes the length: bytes added to the file later are not read,
    // and a file that has shrunk ends in a zero count and fails.
    out->resize(static_cast<size_t>(size));
    std::uint64_t total = 0;
    bool ok = true;
    char* data = size != 0 ? out->data() : nullptr;
    // read(2) may deliver less than asked; keep reading until the size is reached.
    while (total < static_cast<std::uint64_t>(size))
    {
        std::uint64_t count = 0;
        if (!file.Read(static_cast<std::uint64_t>(size) - total, data + total, &count) || count == 0)
        {
            ok = false;
            break;
        }
        total += count;
    }
    file.Close();
    if (!ok)
    {
        out->clear();
        return false;
    }
    return true;
}

std::uint64_t ReadFromFile(const core::string& path, void* buffer, std::uint64_t position, std::uint64_t size)
{
    AbsoluteEntry entry(path);
    FileAccessor file;
    if (!file.Open(*entry, kFilePermissionRead))
        return 0;
    // The buffer must have room for size bytes. Asking for 100 bytes at position 950 of a
    // 1000-byte file returns 50: the end of the file stops the loop, and what was read still
    // counts.
    std::uint64_t total = 0;
    while (total < size)
    {
        std::uint64_t count = 0;
        if (!file.ReadAt(position + total, size - total, static_cast<char*>(buffer) + total, &count) || count == 0)
            break;
        total += count;
    }
    file.Close();
    return total;
}

core::string CreateTemporaryCacheDirectory(const core::string& basePath, int attempts)
{
    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        // No separator is inserted: "/tmp/" gives a directory inside /tmp, while "/tmp" gives a
        // sibling whose name starts with "tmp".
        const core::string path = basePath + GUIDToString(GenerateGUID());
        // CreateDirectory also returns true for a directory that is already there, so this test is
        // what keeps an existing one from being handed out as new.
        if (IsPathCreated(path))
        {
            LogStringFormat(__FILE__, __LINE__, kLogModeScriptWarning, 0, "Temporary cache directory '%s' exists", path.c_str());
            continue;
        }
        if (CreateDirectory(path))
            return path;
        LogStringFormat(__FILE__, __LINE__, kLogModeScriptWarning, 0, "Failed to create temporary cache directory '%s'", path.c_str());
    }
    return core::string(kMemString);
}
