#pragma once

// Replacing a file's contents without following links: see README.md.

#include <cstddef>
#include <functional>
#include <string>

namespace zplatform
{
    enum ReplaceFileOptions
    {
        kReplaceFileNoSync = 0,
        // Sync the new file before the rename and the folder after it.
        kReplaceFileSync = 1
    };

    // Writes the new contents to the descriptor; false abandons the replacement (problem says why).
    typedef std::function<bool(int fd, std::string& problem)> FileContentsWriter;

    // Creates a new file named prefix + a random suffix in the folder open as folderFd, never
    // through a link and never over an existing entry. Returns the descriptor (write-only,
    // close-on-exec) and its name, or -1 with the reason.
    int CreateUniqueFile(int folderFd, const std::string& prefix, unsigned mode, std::string& outName, std::string& problem);

    // Puts a file written by write in place of path (see README.md). mode applies to the new file.
    bool ReplaceFile(const std::string& path, const FileContentsWriter& write, int options, unsigned mode, std::string& problem);
    bool ReplaceFileContents(const std::string& path, const void* data, size_t size, int options, unsigned mode, std::string& problem);

    // write(2) until every byte is out; false on an error.
    bool WriteAllToFile(int fd, const void* data, size_t size);
}
