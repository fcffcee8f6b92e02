#pragma once

// Convenience functions over the virtual file system. Each makes its path absolute with the file
// system's conversion, then asks a file entry.

#include "Runtime/Containers/CoreString.h"

#include <cstdint>
#include <set>

// An existing path answers whether it is a directory; otherwise the directory is created (with
// its missing parents when withParents is set).
bool CreateDirectoryAtPath(const core::string& path, bool withParents);
// Creates the missing parents, then the directory.
bool CreateDirectoryRecursive(const core::string& path);
// An existing path answers whether it is a directory; else creates it. A failure prints
// "CreateDirectory '%s' failed: %s (current dir: %s)\n".
bool CreateDirectory(const core::string& path);
// An existing path answers whether it is not a directory; otherwise an empty file is created.
bool CreateFileAtPath(const core::string& path);
// False when nothing exists there.
bool DeleteFileOrDirectory(const core::string& path, bool recursive = true);
bool IsDirectoryCreated(const core::string& path);
bool IsFileCreated(const core::string& path);
// Non-empty and existing.
bool IsPathCreated(const core::string& path);
bool IsAbsoluteFilePath(const core::string& path);
// The size of an existing file, -1 otherwise.
std::int64_t GetFileLength(const core::string& path);
bool SetFileFlags(const core::string& path, std::uint32_t mask, std::uint32_t value);
bool DirectoryHasContent(const core::string& path);
core::string GetCurrentDirectory();
core::string ToAbsolutePath(const core::string& path);
// The canonical path (links and "." / ".." resolved), or the absolute path when it cannot be
// resolved.
core::string ResolveFileSystemPath(const core::string& path);
// The application's content folder; the engine's data folder is this path with "Data" appended.
core::string GetApplicationContentPath();

// How GetFolderContentsAtPath names the entries.
enum FolderContentsKind
{
    kFolderContentsRelativeToCurrentDirectory = 0,
    kFolderContentsRelativeToBase = 1,
    kFolderContentsFullPaths = 2
};

// Lists one directory (not recursive) into a set of names of the given kind.
bool GetFolderContentsAtPath(const core::string& path, int enumerateFlags, std::set<core::string>& out,
                             int kind = kFolderContentsFullPaths, const core::string& basePath = core::string());

// Reads a whole file into `out`. False, with `out` left as it was, when the file cannot be opened
// or its size is unknown; false with `out` emptied when the read fails or comes up short.
bool ReadStringFromFile(core::string* out, const core::string& path);
// Reads a range of a file; the count read (0 when it cannot be opened).
std::uint64_t ReadFromFile(const core::string& path, void* buffer, std::uint64_t position, std::uint64_t size);

// basePath followed by the text of a new GUID, created as a directory; up to `attempts` tries.
// Empty when every attempt failed.
core::string CreateTemporaryCacheDirectory(const core::string& basePath, int attempts);
