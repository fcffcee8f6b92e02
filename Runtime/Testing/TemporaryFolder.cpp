/*
 * Makes a uniquely named folder for a test and deletes the whole tree on destruction, or at
 * process exit for folders from NewForProcess. An empty path marks a folder that could not be
 * made. Failures to create something are reported to the running test instead of being thrown, so
 * callers carry on.
 */
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace
{
    int RemoveItem(const char* path, const struct stat*, int, struct FTW*)
    {
        ::remove(path);
        // A nonzero result would stop the walk, so one item that cannot be removed does not keep
        // the rest from being tried.
        return 0;
    }
}

TemporaryFolder::TemporaryFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/zolva-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so the pattern becomes the real path. On failure
    // m_Path stays empty and the destructor removes nothing.
    if (::mkdtemp(pattern.data()) == nullptr)
        ADD_FAILURE() << "mkdtemp failed for " << pattern;
    else
        m_Path = pattern;
}

// Adding owner rights turns mode 0555 into 0755, so entries in that folder can be deleted. The
// second walk is depth first because a folder must be empty before it can be removed; FTW_PHYS
// keeps both walks from descending through symbolic links.
TemporaryFolder::~TemporaryFolder()
{
    if (m_Path.empty())
        return;
    // Restore write permission on anything a test made read-only, then remove bottom-up.
    ::nftw(m_Path.c_str(), [](const char* path, const struct stat* st, int, struct FTW*) {
        ::chmod(path, (st->st_mode & 07777) | 0700);
        return 0;
    }, 16, FTW_PHYS);
    ::nftw(m_Path.c_str(), &RemoveItem, 16, FTW_DEPTH | FTW_PHYS);
}

// The exit handler owns the returned folder, so callers must not delete it.
TemporaryFolder* TemporaryFolder::NewForProcess()
{
    // Held by pointer: the list must outlive the statics destroyed before the exit handler runs.
    static std::vector<TemporaryFolder*>* kept = nullptr;
    if (kept == nullptr)
    {
        kept = new std::vector<TemporaryFolder*>();
        std::atexit([] {
            for (TemporaryFolder* folder : *kept)
                delete folder;
            kept->clear();
        });
    }
    kept->push_back(new TemporaryFolder());
    return kept->back();
}

std::string TemporaryFolder::WriteFile(const std::string& relative, const std::string& bytes) const
{
    const std::string path = *this / relative;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr)
    {
        ADD_FAILURE() << "cannot create " << path;
        return path;
    }
    // Empty content still leaves an empty file, since opening already created or truncated it.
    if (!bytes.empty())
        std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
    return path;
}

std::string TemporaryFolder::MakeFolder(const std::string& relative) const
{
    const std::string path = *this / relative;
    // Makes one level only and fails if the folder exists: "a/b" needs "a" first.
    if (::mkdir(path.c_str(), 0755) != 0)
        ADD_FAILURE() << "cannot create folder " << path;
    return path;
}

std::string TemporaryFolder::ReadFile(const std::string& path)
{
    std::string bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return bytes;
    char buffer[4096];
    size_t n;
    // Appends by count, so zero bytes survive; 10000 bytes arrive as 4096, 4096 and 1808.
    while ((n = std::fread(buffer, 1, sizeof(buffer), f)) > 0)
        bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}
