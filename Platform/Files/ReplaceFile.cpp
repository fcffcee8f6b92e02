/*
 * Replaces a file by writing the new contents under a fresh name in the same folder and renaming
 * that entry over the target, so a reader opening the path gets the old contents or the new, not a
 * mixture. ReplaceFile keeps the folder's descriptor open from the creation to the rename or the
 * clean-up, so these steps act on one folder even if its path changes meanwhile.
 * ReplaceFileContents is the same operation with a writer that sends a memory block through
 * WriteAllToFile.
 */
#include "Platform/Files/ReplaceFile.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace zplatform
{
    namespace
    {
        // Unpredictable where the system gives random bytes; otherwise still unique in the process.
        uint64_t NameSuffix()
        {
            uint64_t value = 0;
            if (getrandom(&value, sizeof(value), GRND_NONBLOCK) == (ssize_t)sizeof(value))
                return value;
            static std::atomic<uint64_t> s_Counter{0};
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            // tv_nsec is below 2^30, so shifted by 8 it stays clear of the process id, which
            // starts at bit 40. The counter tells apart calls that read the same clock value.
            return ((uint64_t)getpid() << 40) ^ ((uint64_t)now.tv_nsec << 8) ^ s_Counter.fetch_add(1);
        }

        std::string Describe(const char* what, const std::string& name, int error)
        {
            return std::string("cannot ") + what + " " + name + ": " + std::strerror(error);
        }
    }

    bool WriteAllToFile(int fd, const void* data, size_t size)
    {
        const char* bytes = static_cast<const char*>(data);
        size_t done = 0;
        while (done < size)
        {
            // A write may take only part of the data: if 4 of 10 bytes go out, the next round
            // starts at offset 4 with 6 left. A return of 0 counts as failure below, which keeps
            // the loop from spinning.
            ssize_t n = write(fd, bytes + done, size - done);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            done += (size_t)n;
        }
        return true;
    }

    int CreateUniqueFile(int folderFd, const std::string& prefix, unsigned mode, std::string& outName, std::string& problem)
    {
        // O_EXCL fails on any existing entry, a link included; another name is tried only then.
        for (int attempt = 0; attempt < 64; ++attempt)
        {
            // Sixteen hex digits and the terminator need 17 bytes.
            char suffix[24];
            std::snprintf(suffix, sizeof(suffix), "%016llx", (unsigned long long)NameSuffix());
            const std::string name = prefix + suffix;
            // The process's umask can still clear bits of mode.
            int fd = openat(folderFd, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, (mode_t)mode);
            if (fd >= 0)
            {
                outName = name;
                return fd;
            }
            if (errno != EEXIST)
            {
                problem = Describe("create", name, errno);
                return -1;
            }
        }
        problem = "cannot create a temporary file with the prefix " + prefix + ": every name tried exists";
        return -1;
    }

    bool ReplaceFile(const std::string& path, const FileContentsWriter& write, int options, unsigned mode, std::string& problem)
    {
        const size_t slash = path.rfind('/');
        // "a" gives the folder ".", "/a" gives "/" and "/x/a" gives "/x". A path ending in a slash
        // leaves an empty name and is refused below.
        const std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        if (name.empty() || name == "." || name == "..")
        {
            problem = "cannot replace " + path + ": not a file name";
            return false;
        }
        int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd < 0)
        {
            problem = Describe("write", path, errno) + " (the folder cannot be opened)";
            return false;
        }
        std::string temporary;
        // For "store" the name is ".store.tmp-" and the suffix. Being in the target's own folder
        // keeps the rename within one file system.
        int fd = CreateUniqueFile(folderFd, "." + name + ".tmp-", mode, temporary, problem);
        if (fd < 0)
        {
            close(folderFd);
            return false;
        }
        // This calls the parameter, not write(2). The writer must leave fd open, as it is synced
        // and closed here.
        bool ok = write(fd, problem);
        // Synced before the rename, or a crash could leave the target's name on a file whose data
        // never reached the disk.
        if (ok && (options & kReplaceFileSync) != 0 && fsync(fd) != 0)
        {
            problem = Describe("sync", folder + "/" + temporary, errno);
            ok = false;
        }
        // close comes first in the condition so that it runs after a failed write too; testing ok
        // afterwards keeps the earlier reason in problem. close itself can report a delayed write
        // error.
        if (close(fd) != 0 && ok)
        {
            problem = Describe("write", folder + "/" + temporary, errno);
            ok = false;
        }
        // rename acts on the entry, so a link at the target's name is replaced and not followed.
        if (ok && renameat(folderFd, temporary.c_str(), folderFd, name.c_str()) != 0)
        {
            problem = Describe("replace", path, errno);
            ok = false;
        }
        if (!ok)
            unlinkat(folderFd, temporary.c_str(), 0);
        else if ((options & kReplaceFileSync) != 0)
            fsync(folderFd); // the rename itself becomes durable
        close(folderFd);
        return ok;
    }

    bool ReplaceFileContents(const std::string& path, const void* data, size_t size, int options, unsigned mode, std::string& problem)
    {
        // Capturing by reference is enough, because ReplaceFile calls the writer before it
        // returns.
        return ReplaceFile(path, [&](int fd, std::string& why) {
            if (WriteAllToFile(fd, data, size))
                return true;
            why = std::string("cannot write ") + path + ": " + std::strerror(errno);
            return false;
        }, options, mode, problem);
    }
}
