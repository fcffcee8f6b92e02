/*
 * Carries out file operations on the device with POSIX system calls and reports failures as false
 * results, in many cases with a mapped error code kept on the entry. Open stores a heap cell
 * holding the descriptor in the entry; reads, writes, seeks, locks and size queries take it from
 * there until Close frees it. Operations that open, create, delete, rename or touch an entry first
 * resolve the path to a sandbox folder descriptor and a last name, and fall back to plain path
 * calls elsewhere. Recursive delete and the lock query for folders are built on Enumerate. The
 * application folder queries derive one path from another through virtual calls, so the iOS
 * overrides change the derived paths too.
 */
#include "Runtime/FileSystem/LocalFileSystem.h"
#include "Platform/Files/FolderChain.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <utime.h>

#include <string>
#include <vector>

namespace
{
    // The application path buffer of the plain POSIX form; nothing in this program fills it (the
    // iOS form answers the bundle's folder instead).
    const char gApplicationPath[kFileEntryPathBufferSize] = "";

    // An entry below one of the application's writable sandbox folders (Documents, Library,
    // Caches): the folder that holds it, opened one name at a time from the sandbox folder
    // without following a link (Platform/Files), and its name there. The operations below then
    // act relative to that folder and never follow a link at the name either, so a link planted at
    // any file or folder the application writes cannot lead its writes outside the sandbox. Paths
    // elsewhere (the bundle, a test's own folders) are used as they are.
    struct SandboxEntry
    {
        // False means that the other fields carry nothing useful and the caller works with the
        // original path.
        bool confined = false;
        int folder = -1;        // -1 with `error` when the way to it is refused or missing
        // Either ENOENT or EACCES, and meaningful only when the path is confined and `folder` is
        // -1.
        int error = 0;
        std::string name;

        // Tries the three roots in order and stops at the first one that is a whole leading folder
        // of the path. If one root lies below another, the earlier in the list wins and the deeper
        // one is simply walked as a name. The comparison is on text alone.
        explicit SandboxEntry(const char* path)
        {
            const SandboxPaths paths = GetSandboxPaths();
            const std::string text = path != nullptr ? path : "";
            for (const std::string* root : {&paths.documents, &paths.library, &paths.caches})
            {
                // Trailing slashes go, so a root given as "/a/Doc/" compares like "/a/Doc"; the
                // size test keeps a root of "/" from becoming empty.
                std::string base = *root;
                while (base.size() > 1 && base.back() == '/')
                    base.pop_back();
                // The character after the root must be a slash: with the root "/a/Doc", "/a/Doc/x"
                // matches but "/a/Docs/x" does not, since its character at index 6 is 's'. An
                // unset root is skipped here, because an empty prefix would otherwise match every
                // absolute path.
                if (base.empty() || text.size() <= base.size() + 1 || text.compare(0, base.size(), base) != 0 || text[base.size()] != '/')
                    continue;
                confined = true;
                std::vector<std::string> names;
                // Splits the rest at slashes and drops empty pieces. For "/a/Doc//x/y/" and a root
                // of 6 characters it starts at 7, finds nothing between the two slashes, then
                // collects "x" and "y". At the end of the text `at` becomes size + 1, which ends
                // the loop.
                for (size_t at = base.size() + 1; at <= text.size();)
                {
                    size_t end = text.find('/', at);
                    if (end == std::string::npos)
                        end = text.size();
                    if (end > at)
                        names.push_back(text.substr(at, end - at));
                    at = end + 1;
                }
                if (names.empty())
                {
                    confined = false;   // the sandbox folder itself (the shell's, checked by it)
                    return;
                }
                // The last name is kept apart, and what remains in `names` is the chain of folders
                // to open: "x/y" opens "x" and leaves "y" as the name. A single name leaves the
                // chain empty.
                name = names.back();
                names.pop_back();
                std::string problem;
                // "." and ".." as the last name would mean the folder itself or its parent rather
                // than an entry in it, so they are refused without opening anything; `problem`
                // then stays empty and the error becomes EACCES.
                folder = name == "." || name == ".." ? -1 : zplatform::OpenFolderBelow(base, names, false, problem);
                // The failure arrives as text, so the system's message for ENOENT is searched for
                // in it. Callers thereby can tell a missing folder from a refused one.
                if (folder < 0)
                    error = problem.find(std::strerror(ENOENT)) != std::string::npos ? ENOENT : EACCES;
                return;
            }
        }
        // The object owns the folder descriptor, so it must stay in scope until the call that
        // works relative to `folder` has been made.
        ~SandboxEntry()
        {
            if (folder >= 0)
                ::close(folder);
        }
        // A copy would close the same descriptor a second time, perhaps after the number was given
        // to another file.
        SandboxEntry(const SandboxEntry&) = delete;
        SandboxEntry& operator=(const SandboxEntry&) = delete;
    };

    // Zero maps to the no-error code, so a caller can pass the outcome of a success as well as a
    // failure. Values without a case of their own, such as ENOSPC, become kFileEntryOtherFailure.
    int MapErrno(int error)
    {
        switch (error)
        {
            case 0: return kFileEntryNoError;
            case EPERM:
            case EACCES: return kFileEntryAccessDenied;
            case ENOENT: return kFileEntryNotFound;
            case EEXIST: return kFileEntryAlreadyExists;
            case EXDEV: return kFileEntryDifferentHandlers;
            default: return kFileEntryOtherFailure;
        }
    }

    // An open entry's descriptor. ReadAt reads with pread and only notes where the descriptor's
    // offset should now be; the calls that use the offset (Read, Write, Seek, GetPosition) settle
    // it first. A run of ReadAt calls so costs one system call each instead of a seek and a read.
    struct LocalOpenFile
    {
        // -1 when the open failed; the cell exists all the same.
        int fd;
        // While true, `position` is the entry's real position and the kernel's offset is out of
        // date.
        bool positionPending;
        std::int64_t position;
    };

    LocalOpenFile* GetDescriptorCell(FileEntryData& entry)
    {
        return static_cast<LocalOpenFile*>(entry.GetPrivateWord(1));
    }

    // Gives the descriptor without settling a pending position. That suits fstat and flock, which
    // ignore the offset; code that reads or writes at the offset needs GetPositionedDescriptor.
    int GetDescriptor(FileEntryData& entry)
    {
        LocalOpenFile* cell = GetDescriptorCell(entry);
        return cell != nullptr ? cell->fd : -1;
    }

    // The descriptor with its offset where the last ReadAt left it.
    int GetPositionedDescriptor(FileEntryData& entry)
    {
        LocalOpenFile* cell = GetDescriptorCell(entry);
        if (cell == nullptr || cell->fd < 0)
            return -1;
        if (cell->positionPending)
        {
            off_t result;
            do
                result = ::lseek(cell->fd, static_cast<off_t>(cell->position), SEEK_SET);
            while (result < 0 && errno == EINTR);
            // The pending flag stays set, so a later call tries the same move again instead of
            // working at an outdated offset.
            if (result < 0)
                return -1;
            cell->positionPending = false;
        }
        return cell->fd;
    }

    // Returns -1 with errno set on failure, whether the sandbox walk or the open itself failed, so
    // callers handle both alike. The mode 0666 matters only with O_CREAT and is reduced by the
    // process umask.
    int OpenRetrying(const char* path, int flags)
    {
        const SandboxEntry sandboxed(path);
        if (sandboxed.confined && sandboxed.folder < 0)
        {
            errno = sandboxed.error;
            return -1;
        }
        int fd;
        // O_NOFOLLOW covers the last name only; the folders before it were already dealt with when
        // `sandboxed` was built.
        do
            fd = sandboxed.confined ? ::openat(sandboxed.folder, sandboxed.name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, 0666) : ::open(path, flags, 0666);
        while (fd < 0 && errno == EINTR);
        // A link at the name (ELOOP) is refused like a missing permission.
        if (fd < 0 && sandboxed.confined && errno == ELOOP)
            errno = EACCES;
        return fd;
    }

    // Only an interrupted call is repeated. With LOCK_NB in the operation, a lock held elsewhere
    // fails at once and is returned as a failure.
    int FlockRetrying(int fd, int operation)
    {
        int result;
        do
            result = ::flock(fd, operation);
        while (result != 0 && errno == EINTR);
        return result;
    }

    // Hidden and visible names have separate bits: kEnumerateSkipFolders drops visible folders
    // only, so leaving out all folders takes kEnumerateSkipHiddenFolders as well. The file bits
    // work the same way.
    bool IsSkippedByFlags(const char* name, bool isFolder, int flags)
    {
        const bool hidden = name[0] == '.';
        if (isFolder)
        {
            if ((flags & kEnumerateSkipHiddenFolders) && hidden)
                return true;
            if ((flags & kEnumerateSkipFolders) && !hidden)
                return true;
        }
        else
        {
            if ((flags & kEnumerateSkipHiddenFiles) && hidden)
                return true;
            if ((flags & kEnumerateSkipFiles) && !hidden)
                return true;
            if ((flags & kEnumerateSkipTmpFiles) && EndsWithCaseInsensitive(name, ".tmp"))
                return true;
        }
        // Applies to files and folders alike: ".git", "CVS" in any letter case and "notes.txt~"
        // are all left out.
        if (flags & kEnumerateSkipIgnored)
        {
            const size_t length = std::strlen(name);
            if (hidden || StrICmp(name, "cvs") == 0 || (length != 0 && name[length - 1] == '~'))
                return true;
        }
        return false;
    }
}

// A null path counts as an empty one and clears the bundle. A path of exactly
// kMaxFileEntryPathLength characters is accepted; a longer one is logged and the previous bundle
// stays.
void SetApplicationBundlePath(const char* path)
{
    const size_t length = path != nullptr ? std::strlen(path) : 0;
    if (length > kMaxFileEntryPathLength)
    {
        LogStringFormat(__FILE__, __LINE__, kLogModeError, 0, "Application path is too long (%zu characters, at most %d)", length, static_cast<int>(kMaxFileEntryPathLength));
        return;
    }
    // The whole record is read, changed in one field and stored again, so the other sandbox
    // folders keep their values.
    SandboxPaths paths = GetSandboxPaths();
    paths.bundle.assign(path != nullptr ? path : "", length);
    SetSandboxPaths(paths);
}

LocalFileSystemPosix::LocalFileSystemPosix()
    : m_HomeFolder(kMemString)
{
}

LocalFileSystemPosix::~LocalFileSystemPosix()
{
}

// ---------------------------------------------------------------------------------------------
// Open files

bool LocalFileSystemPosix::Open(FileEntryData& entry, int permission, int behaviour)
{
    // The permission alone picks the open flags; a value without a case here opens for reading
    // only.
    const char* path = entry.GetPath();
    int fd = -1;
    switch (permission)
    {
        case kFilePermissionWrite:
            fd = OpenRetrying(path, O_WRONLY | O_CREAT | O_TRUNC);
            break;
        case kFilePermissionReadWrite:
            // The first attempt has neither O_CREAT nor O_TRUNC, so an existing file keeps its
            // contents. Going straight to the second form would empty it.
            fd = OpenRetrying(path, O_RDWR);
            if (fd < 0)
                fd = OpenRetrying(path, O_RDWR | O_CREAT | O_TRUNC);
            break;
        case kFilePermissionAppend:
            fd = OpenRetrying(path, O_WRONLY | O_CREAT | O_APPEND);
            // O_APPEND already sends each write to the end; this seek makes GetPosition answer the
            // end of the file right after opening instead of 0.
            if (fd >= 0)
                ::lseek(fd, 0, SEEK_END);
            break;
        default:
            fd = OpenRetrying(path, O_RDONLY);
            break;
    }
    // Saved at once, because the close, free and allocation calls below may overwrite errno.
    const int error = fd < 0 ? errno : 0;

    // A previous cell (re-open of an open entry) is closed first.
    if (LocalOpenFile* old = GetDescriptorCell(entry))
    {
        if (old->fd >= 0)
            ::close(old->fd);
        FreeWithLabel(old, kMemFile);
        entry.SetPrivateWord(1, nullptr);
    }
    LocalOpenFile* cell = static_cast<LocalOpenFile*>(
        MallocWithLabel(sizeof(LocalOpenFile), alignof(LocalOpenFile), kMemFile, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (cell == nullptr)
    {
        // Without a cell nothing would remember the descriptor, so it is closed here.
        if (fd >= 0)
            ::close(fd);
        entry.SetError(kFileEntryOtherFailure);
        return false;
    }
    *cell = LocalOpenFile{fd, false, 0};
    // The cell is stored after a failed open too, with a descriptor of -1. Later reads and writes
    // see that and answer false, and Close still frees the cell.
    entry.SetPrivateWord(1, cell);
    entry.SetOwner(this);
    entry.SetAccessor(this);
    entry.SetError(MapErrno(error));
    return error == 0;
}

// Answers true only when at least one byte was read, which may be fewer than asked for. At the end
// of the file it answers false with zero bytes and records no error.
bool LocalFileSystemPosix::ReadAt(FileEntryData& entry, std::uint64_t position, std::uint64_t size, void* buffer, std::uint64_t* bytesRead)
{
    if (bytesRead != nullptr)
        *bytesRead = 0;
    LocalOpenFile* cell = GetDescriptorCell(entry);
    // A position past the offset type's range cannot be sought to: refused, position kept.
    if (cell == nullptr || cell->fd < 0 || static_cast<std::int64_t>(position) < 0)
        return false;
    ssize_t count;
    do
        count = ::pread(cell->fd, buffer, static_cast<size_t>(size), static_cast<off_t>(position));
    while (count < 0 && errno == EINTR);
    // As a seek to the position and a read would leave it: after the bytes read.
    cell->positionPending = true;
    // A read of 50 bytes at 100 that yields 20 leaves the position at 120. At the end of the file
    // or after a failure it is 100, the place a seek alone would have reached.
    cell->position = static_cast<std::int64_t>(position) + (count > 0 ? count : 0);
    if (count > 0)
    {
        if (bytesRead != nullptr)
            *bytesRead = static_cast<std::uint64_t>(count);
        return true;
    }
    if (count < 0)
        entry.SetError(MapErrno(errno));
    return false;
}

// Shares its results with ReadAt: a short read is a success, and the end of the file answers false
// without recording an error. The kernel moves the offset itself here, so nothing is left pending.
bool LocalFileSystemPosix::Read(FileEntryData& entry, std::uint64_t size, void* buffer, std::uint64_t* bytesRead)
{
    if (bytesRead != nullptr)
        *bytesRead = 0;
    const int fd = GetPositionedDescriptor(entry);
    if (fd < 0)
        return false;
    ssize_t count;
    do
        count = ::read(fd, buffer, static_cast<size_t>(size));
    while (count < 0 && errno == EINTR);
    if (count > 0)
    {
        if (bytesRead != nullptr)
            *bytesRead = static_cast<std::uint64_t>(count);
        return true;
    }
    if (count < 0)
        entry.SetError(MapErrno(errno));
    return false;
}

// Built from Seek and Write, so unlike ReadAt it moves the descriptor's offset, and a position
// left by an earlier ReadAt is dropped. If the seek fails, nothing is written.
bool LocalFileSystemPosix::WriteAt(FileEntryData& entry, std::uint64_t position, std::uint64_t size, const void* data, std::uint64_t* bytesWritten)
{
    if (!Seek(entry, static_cast<std::int64_t>(position), kFileSeekBegin))
    {
        if (bytesWritten != nullptr)
            *bytesWritten = 0;
        return false;
    }
    return Write(entry, size, data, bytesWritten);
}

// Answers true for a short write as well, so a caller that needs all bytes on disk must compare
// `bytesWritten` with `size` and go on with the rest, as Copy does.
bool LocalFileSystemPosix::Write(FileEntryData& entry, std::uint64_t size, const void* data, std::uint64_t* bytesWritten)
{
    if (bytesWritten != nullptr)
        *bytesWritten = 0;
    // Settles the position first; without this, a Write after ReadAt would land at the old offset.
    const int fd = GetPositionedDescriptor(entry);
    if (fd < 0)
        return false;
    ssize_t count;
    do
        count = ::write(fd, data, static_cast<size_t>(size));
    while (count < 0 && errno == EINTR);
    if (count < 0)
    {
        entry.SetError(MapErrno(errno));
        return false;
    }
    if (bytesWritten != nullptr)
        *bytesWritten = static_cast<std::uint64_t>(count);
    return true;
}

// An entry without a cell answers true, so closing twice does no harm. The cell is freed and the
// word cleared before the descriptor is closed, so the entry counts as closed even when close()
// reports an error.
bool LocalFileSystemPosix::Close(FileEntryData& entry)
{
    LocalOpenFile* cell = GetDescriptorCell(entry);
    if (cell == nullptr)
        return true;
    // Copied out because the cell is freed on the next line.
    const int fd = cell->fd;
    FreeWithLabel(cell, kMemFile);
    entry.SetPrivateWord(1, nullptr);
    if (fd < 0)
        return true;
    // close() is not retried on EINTR: the descriptor is released either way on Linux.
    if (::close(fd) != 0 && errno != EINTR)
    {
        entry.SetError(MapErrno(errno));
        return false;
    }
    return true;
}

bool LocalFileSystemPosix::Seek(FileEntryData& entry, std::int64_t offset, int origin)
{
    LocalOpenFile* cell = GetDescriptorCell(entry);
    if (cell == nullptr || cell->fd < 0)
        return false;
    // An origin other than current or end counts as the beginning.
    int whence = origin == kFileSeekCurrent ? SEEK_CUR : origin == kFileSeekEnd ? SEEK_END : SEEK_SET;
    // From where the last ReadAt left the position, which the descriptor does not know yet.
    if (whence == SEEK_CUR && cell->positionPending)
    {
        // With 120 pending, an offset of -20 becomes an absolute seek to 100. Only a positive
        // offset can pass the top of the range, since ReadAt refuses negative positions; the test
        // subtracts so that the check itself cannot overflow.
        if (offset > 0 && cell->position > INT64_MAX - offset)
            return false;
        offset += cell->position;
        whence = SEEK_SET;
    }
    off_t result;
    do
        result = ::lseek(cell->fd, static_cast<off_t>(offset), whence);
    while (result < 0 && errno == EINTR);
    // A failed seek leaves the position (a pending one stays pending).
    if (result >= 0)
        cell->positionPending = false;
    return result >= 0;
}

// A pending position is answered from the cell without a system call and stays pending. An entry
// that is not open answers 0.
std::uint64_t LocalFileSystemPosix::GetPosition(FileEntryData& entry)
{
    const LocalOpenFile* cell = GetDescriptorCell(entry);
    if (cell != nullptr && cell->fd >= 0 && cell->positionPending)
        return static_cast<std::uint64_t>(cell->position);
    const int fd = GetDescriptor(entry);
    if (fd < 0)
        return 0;
    const off_t position = ::lseek(fd, 0, SEEK_CUR);
    return static_cast<std::uint64_t>(static_cast<std::int64_t>(position));
}

// Works on the path rather than the descriptor, so the entry need not be open, and an open one
// keeps its position. A size beyond the current end extends the file with zero bytes.
bool LocalFileSystemPosix::SetLength(FileEntryData& entry, std::uint64_t size)
{
    return ::truncate(entry.GetPath(), static_cast<off_t>(size)) == 0;
}

std::uint64_t LocalFileSystemPosix::GetSize(FileEntryData& entry)
{
    // An open entry answers for the file it has open (no second path walk, and the same file even
    // when the path was replaced since).
    struct stat status;
    const int fd = GetDescriptor(entry);
    // A failed query answers 0, the same as an empty file.
    if ((fd >= 0 ? ::fstat(fd, &status) : ::stat(entry.GetPath(), &status)) != 0)
        return 0;
    return static_cast<std::uint64_t>(status.st_size);
}

// ---------------------------------------------------------------------------------------------
// Paths and entries

core::string LocalFileSystemPosix::GetHomeFolder()
{
    // The first non-empty answer is kept, so a later change of HOME has no effect here; while
    // nothing was found, each call looks again.
    if (m_HomeFolder.empty())
    {
        const char* home = std::getenv("HOME");
        // An empty HOME counts as unset, and the user database is asked instead. If that has no
        // record either, the result is empty.
        if (home == nullptr || home[0] == '\0')
        {
            struct passwd* user = ::getpwuid(::getuid());
            home = user != nullptr ? user->pw_dir : nullptr;
        }
        if (home != nullptr)
            m_HomeFolder = home;
    }
    return m_HomeFolder;
}

core::string LocalFileSystemPosix::ToAbsolute(const char* path)
{
    if (path == nullptr)
        return core::string(kMemString);
    if (IsAbsolute(path))
        return core::string(path);
    // Only the tilde is replaced: with the home folder "/h", "~/a" becomes "/h/a".
    if (path[0] == '~')
        return GetHomeFolder() + (path + 1);
    return AppendPathName(GetFileSystem().GetCurrentDirectory(), core::string(path));
}

void LocalFileSystemPosix::AttachEntry(FileEntryData& entry)
{
    entry.SetOwner(this);
    entry.SetAccessor(this);
}

bool LocalFileSystemPosix::GetParentDirectory(const char* path, core::string& out)
{
    core::string copy(path != nullptr ? path : "");
    ConvertSeparatorsToSlashes(copy);
    // For "/a/b/" the trailing slash is dropped (end 4), the scan stops at the start of "b" (slash
    // 3), and the result is "/a". For "/a" the result is an empty string with true, while "a" and
    // "/" have no slash left before a name and answer false.
    size_t end = copy.size();
    while (end > 0 && copy[end - 1] == '/')
        --end;
    const char* s = copy.c_str();
    size_t slash = end;
    while (slash > 0 && s[slash - 1] != '/')
        --slash;
    if (slash == 0)
        return false;
    out = core::string(s, slash - 1);
    return true;
}

// Returns a pointer into the given string, valid only as long as that string. A path ending in a
// slash gives an empty name, and backslashes count only when there is no forward slash at all.
const char* LocalFileSystemPosix::GetLastPathComponent(const char* path)
{
    if (path == nullptr)
        return nullptr;
    if (const char* slash = std::strrchr(path, '/'))
        return slash + 1;
    if (const char* backslash = std::strrchr(path, '\\'))
        return backslash + 1;
    return path;
}

// stat follows links, so a link to a folder counts as a folder. A missing path answers false.
bool LocalFileSystemPosix::IsDirectory(FileEntryData& entry)
{
    struct stat status;
    return ::stat(entry.GetPath(), &status) == 0 && S_ISDIR(status.st_mode);
}

// lstat looks at the link itself, so a dangling link is recognised too.
bool LocalFileSystemPosix::IsSymLink(FileEntryData& entry)
{
    struct stat status;
    return ::lstat(entry.GetPath(), &status) == 0 && S_ISLNK(status.st_mode);
}

// Looks only at the owner's write bit: 0444 is read-only, 0644 is not. A path that cannot be
// queried answers false.
bool LocalFileSystemPosix::IsReadOnly(FileEntryData& entry)
{
    struct stat status;
    return ::lstat(entry.GetPath(), &status) == 0 && (status.st_mode & 0200) == 0;
}

DateTime LocalFileSystemPosix::GetModificationDate(FileEntryData& entry)
{
    struct stat status;
    if (::stat(entry.GetPath(), &status) != 0)
        return DateTime();
    return DateTime(UnixTimeToDateTimeTicks(status.st_mtime));
}

// A folder is locked as soon as one entry below it is. The listing covers one level, and the
// IsLocked call on each item goes deeper.
bool LocalFileSystemPosix::IsLocked(FileEntryData& entry)
{
    if (IsDirectory(entry))
    {
        FileEntryInfoList list(kMemDynamicArray);
        std::uint64_t total = 0;
        Enumerate(entry, list, false, total, 0);
        for (size_t i = 0; i < list.size(); ++i)
        {
            FileEntryData item(list[i].path);
            if (item.GetOwner() != nullptr && item.GetOwner()->IsLocked(item))
                return true;
        }
        return false;
    }
    if (!Exists(entry))
        return false;

    const int fd = OpenRetrying(entry.GetPath(), O_RDONLY);
    // A file that exists but cannot be opened counts as locked.
    if (fd < 0)
        return true;
    bool locked = true;
    // Probes by taking the lock without waiting and giving it back. flock locks belong to the open
    // file, not the process, so a lock this program holds through another descriptor also makes
    // the answer true.
    if (FlockRetrying(fd, LOCK_EX | LOCK_NB) == 0)
    {
        FlockRetrying(fd, LOCK_UN);
        locked = false;
    }
    ::close(fd);
    return locked;
}

bool LocalFileSystemPosix::CreateFile(FileEntryData& entry)
{
    // access() follows links, so a dangling link gets past this test; O_EXCL below is what refuses
    // it.
    if (Exists(entry))
        return false;
    // Never over an entry (a dangling link included) nor through one.
    const int fd = OpenRetrying(entry.GetPath(), O_WRONLY | O_CREAT | O_EXCL);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

// Makes one level only, so the parent must exist. An existing entry answers false with
// kFileEntryAlreadyExists.
bool LocalFileSystemPosix::CreateDirectory(FileEntryData& entry)
{
    const SandboxEntry sandboxed(entry.GetPath());
    if (sandboxed.confined && sandboxed.folder < 0)
    {
        entry.SetError(MapErrno(sandboxed.error));
        return false;
    }
    const int result = sandboxed.confined ? ::mkdirat(sandboxed.folder, sandboxed.name.c_str(), 0755) : ::mkdir(entry.GetPath(), 0755);
    entry.SetError(MapErrno(result == 0 ? 0 : errno));
    return result == 0;
}

bool LocalFileSystemPosix::Delete(FileEntryData& entry, bool recursive)
{
    const char* path = entry.GetPath();
    const SandboxEntry sandboxed(path);
    if (sandboxed.confined)
    {
        // Only what lies inside the sandbox goes: a link goes itself, never what it leads to.
        struct stat linkStatus;
        if (sandboxed.folder < 0 || ::fstatat(sandboxed.folder, sandboxed.name.c_str(), &linkStatus, AT_SYMLINK_NOFOLLOW) != 0)
            return false;
        // A folder can be removed only when empty, so its contents go first. The results for the
        // items are not looked at; anything left behind makes the final unlinkat fail, which gives
        // the answer. Without `recursive` a filled folder is refused in the same way.
        if (S_ISDIR(linkStatus.st_mode) && recursive)
        {
            FileEntryInfoList list(kMemDynamicArray);
            std::uint64_t total = 0;
            Enumerate(entry, list, false, total, 0);
            for (size_t i = 0; i < list.size(); ++i)
            {
                FileEntryData item(list[i].path);
                if (item.GetOwner() != nullptr)
                    item.GetOwner()->Delete(item, true);
            }
        }
        // unlinkat removes a folder only with AT_REMOVEDIR and anything else only without it. A
        // link to a folder is not S_ISDIR here, so it goes like a file.
        return ::unlinkat(sandboxed.folder, sandboxed.name.c_str(), S_ISDIR(linkStatus.st_mode) ? AT_REMOVEDIR : 0) == 0;
    }
    struct stat status;
    struct stat linkStatus;
    // stat alone would report a link to a folder as a folder, and a recursive delete would then
    // empty the folder it leads to. Knowing about the link first sends it to unlink.
    const bool isLink = ::lstat(path, &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode);
    if (!isLink && ::stat(path, &status) == 0 && S_ISDIR(status.st_mode))
    {
        if (recursive)
        {
            FileEntryInfoList list(kMemDynamicArray);
            std::uint64_t total = 0;
            Enumerate(entry, list, false, total, 0);
            for (size_t i = 0; i < list.size(); ++i)
            {
                FileEntryData item(list[i].path);
                if (item.GetOwner() != nullptr)
                    item.GetOwner()->Delete(item, true);
            }
        }
        return ::rmdir(path) == 0;
    }
    return ::unlink(path) == 0;
}

bool LocalFileSystemPosix::ResolveRealPath(FileEntryData& entry, FileEntryData& out)
{
    char resolved[PATH_MAX];
    // realpath needs every part of the path to exist; on failure `out` is left as it was.
    if (::realpath(entry.GetPath(), resolved) == nullptr)
        return false;
    return out.Reset(resolved);
}

bool LocalFileSystemPosix::Lock(FileEntryData& entry, int mode)
{
    // Unlocking also closes the entry, so it must be opened again before further use. An entry
    // that is not open answers false.
    if (mode == kFileLockUnlock)
    {
        const int fd = GetDescriptor(entry);
        if (fd < 0)
            return false;
        if (FlockRetrying(fd, LOCK_UN) != 0)
            return false;
        return Close(entry);
    }

    // An entry that is already open keeps its descriptor. Otherwise it is opened for reading and
    // writing, which creates a missing file.
    if (GetDescriptor(entry) < 0 && !Open(entry, kFilePermissionReadWrite, 0))
        return false;
    // The mode goes to flock as it is, so the lock mode constants must have the values of the
    // flock operations. LOCK_NB makes a lock held elsewhere fail at once.
    if (FlockRetrying(GetDescriptor(entry), mode | LOCK_NB) == 0)
        return true;
    // A refused lock closes the entry, even one that was open before this call.
    Close(entry);
    return false;
}

bool LocalFileSystemPosix::SetReadOnly(FileEntryData& entry, bool readOnly)
{
    struct stat status;
    if (::lstat(entry.GetPath(), &status) != 0)
        return false;
    // The two directions are not mirror images: setting clears all three write bits, clearing
    // gives back only the owner's. 0664 becomes 0444 and then 0644.
    const mode_t mode = readOnly ? (status.st_mode & ~static_cast<mode_t>(0222)) : (status.st_mode | 0200);
    const SandboxEntry sandboxed(entry.GetPath());
    if (sandboxed.confined)
    {
        // The mode of what a link leads to is never changed.
        struct stat own;
        // fchmodat with flags 0 follows a link, hence the link test before it. The mask 07777
        // removes the file type bits that lstat reports along with the permissions.
        return sandboxed.folder >= 0 && ::fstatat(sandboxed.folder, sandboxed.name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 &&
               !S_ISLNK(own.st_mode) && ::fchmodat(sandboxed.folder, sandboxed.name.c_str(), mode & 07777, 0) == 0;
    }
    return ::chmod(entry.GetPath(), mode & 07777) == 0;
}

bool LocalFileSystemPosix::Copy(FileEntryData& from, FileEntryData& to)
{
    FileAccessor source;
    FileAccessor destination;
    // The source is opened first, so when it is missing the destination is never opened and thus
    // not emptied.
    if (!source.Open(from, kFilePermissionRead) || !destination.Open(to, kFilePermissionWrite))
        return false;

    // Taken once as the goal of the loop; if the source shrinks meanwhile, a read yields nothing
    // and the copy fails instead of looping.
    const std::uint64_t size = source.GetSize();
    if (size != 0)
    {
        // The buffer is never larger than the file. A file of 150000 bytes is copied in pieces of
        // 65536, 65536 and 18928 when the reads come back full.
        const std::uint64_t chunk = size < 65536 ? size : 65536;
        void* buffer = MallocWithLabel(static_cast<size_t>(chunk), kDefaultMemoryAlignment, kMemTempAlloc, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
        if (buffer == nullptr)
            return false;
        std::uint64_t written = 0;
        bool ok = true;
        while (written < size)
        {
            std::uint64_t readCount = 0;
            if (!source.Read(chunk, buffer, &readCount) || readCount == 0)
            {
                ok = false;
                break;
            }
            // A short write goes on with the rest instead of dropping it.
            for (std::uint64_t done = 0; done < readCount;)
            {
                std::uint64_t writeCount = 0;
                if (!destination.Write(readCount - done, static_cast<char*>(buffer) + done, &writeCount) || writeCount == 0)
                {
                    ok = false;
                    break;
                }
                done += writeCount;
            }
            // The break above leaves only the inner loop, so the outer one is ended here; both
            // ways out reach the single free below.
            if (!ok)
                break;
            written += readCount;
        }
        FreeWithLabel(buffer, kMemTempAlloc);
        if (!ok)
            return false;
    }

    struct stat status;
    // The permission bits follow the data, for empty files too. If this step fails the answer is
    // false although the contents are already in place.
    if (::stat(from.GetPath(), &status) != 0)
    {
        from.SetError(MapErrno(errno));
        return false;
    }
    if (::chmod(to.GetPath(), status.st_mode & 07777) != 0)
    {
        to.SetError(MapErrno(errno));
        return false;
    }
    return true;
}

bool LocalFileSystemPosix::Move(FileEntryData& from, FileEntryData& to)
{
    // Made absolute first, because the sandbox folders are matched against the start of the path
    // text.
    const core::string fromPath = ToAbsolute(from.GetPath());
    const core::string toPath = ToAbsolute(to.GetPath());
    // Inside the sandbox both ends are reached without following a link (a link at either name
    // is moved or replaced itself).
    const SandboxEntry source(fromPath.c_str());
    const SandboxEntry destination(toPath.c_str());
    if ((source.confined && source.folder < 0) || (destination.confined && destination.folder < 0))
    {
        // The error is recorded on `from` even when the destination caused it; when both ends are
        // refused, the source's error is reported.
        from.SetError(MapErrno(source.confined && source.folder < 0 ? source.error : destination.error));
        return false;
    }
    // Each end is either a folder descriptor with a name or AT_FDCWD with a full path, so one call
    // covers every mix. An existing destination file is replaced. A move to another file system
    // fails with EXDEV, reported as kFileEntryDifferentHandlers; nothing is copied instead.
    const int result = ::renameat(source.confined ? source.folder : AT_FDCWD, source.confined ? source.name.c_str() : fromPath.c_str(),
                                  destination.confined ? destination.folder : AT_FDCWD, destination.confined ? destination.name.c_str() : toPath.c_str());
    from.SetError(MapErrno(result == 0 ? 0 : errno));
    return result == 0;
}

bool LocalFileSystemPosix::ExistsWithOption(FileEntryData& entry, bool option)
{
    return option ? false : Exists(entry);
}

bool LocalFileSystemPosix::GetPhysicalLocation(FileEntryData& entry, core::string& outPath, std::uint64_t& outOffset, std::uint64_t& outSize)
{
    // A missing entry leaves the three outputs untouched. Otherwise the file is its own container,
    // so the offset is 0 and the size is the whole file.
    if (!Exists(entry))
        return false;
    outPath = entry.GetPath();
    outOffset = 0;
    outSize = GetSize(entry);
    return true;
}

bool LocalFileSystemPosix::Enumerate(FileEntryData& entry, FileEntryInfoList& list, bool recursive, std::uint64_t& totalSize, int flags)
{
    const char* path = entry.GetPath();
    DIR* directory = ::opendir(path);
    if (directory == nullptr)
        return false;

    core::string prefix(path);
    // Both "/a" and "/a/" give item paths such as "/a/x", without a doubled slash.
    if (prefix.empty() || prefix[prefix.size() - 1] != '/')
        prefix += '/';

    bool ok = true;
    while (struct dirent* item = ::readdir(directory))
    {
        const char* name = item->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        const core::string itemPath = prefix + name;
        // A dangling link fails stat: it is listed as a file with a zero date.
        struct stat status;
        // stat follows links, so a link to a folder is listed as a folder; `isSymLink`, filled
        // from lstat below, tells the two apart.
        const bool haveStatus = ::stat(itemPath.c_str(), &status) == 0;
        const bool isFolder = haveStatus && S_ISDIR(status.st_mode);
        // This comes before the recursion, so a skipped folder's contents are left out as well.
        if (IsSkippedByFlags(name, isFolder, flags))
            continue;

        // In this mode the list stays unfilled and only file sizes are gathered. The total is
        // added to and never reset, which lets nested calls share it; the caller must start it at
        // 0.
        if (flags & kEnumerateSumSizesOnly)
        {
            if (!isFolder && haveStatus)
                totalSize += static_cast<std::uint64_t>(status.st_size);
        }
        else
        {
            if (itemPath.size() > kMaxFileEntryPathLength)
            {
                LogStringFormat(__FILE__, __LINE__, kLogModeWarningNoStackTrace, 0, "Skipping '%.64s...' in a folder listing: path is too long (%zu characters)", itemPath.c_str(), itemPath.size());
                // The listing still counts as successful, but a folder skipped here is not
                // entered.
                continue;
            }
            FileEntryInfo* info = list.Append();
            if (info == nullptr)
            {
                // Items already appended stay in the list, so after a false result it may hold
                // part of the folder.
                ok = false;
                break;
            }
            // The length test above bounds this copy, and the extra byte is the terminator.
            std::memcpy(info->path, itemPath.c_str(), itemPath.size() + 1);
            info->modificationDate = haveStatus ? DateTime(UnixTimeToDateTimeTicks(status.st_mtime)) : DateTime();
            info->isDirectory = isFolder;
            struct stat linkStatus;
            info->isSymLink = ::lstat(itemPath.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode);
            info->isHidden = name[0] == '.';
        }

        // A folder's own item is appended before its contents. A subfolder that cannot be opened
        // ends the whole listing with false.
        if (isFolder && recursive)
        {
            FileEntryData child(itemPath.c_str());
            if (!Enumerate(child, list, true, totalSize, flags))
            {
                ok = false;
                break;
            }
        }
    }
    ::closedir(directory);
    return ok;
}

bool LocalFileSystemPosix::Touch(FileEntryData& entry)
{
    // Null times set both access and modification time to now, and a missing file is not created.
    // Inside the sandbox a link's own times change; elsewhere utime follows the link.
    const SandboxEntry sandboxed(entry.GetPath());
    if (sandboxed.confined)
        return sandboxed.folder >= 0 && ::utimensat(sandboxed.folder, sandboxed.name.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) == 0;
    return ::utime(entry.GetPath(), nullptr) == 0;
}

// access() follows links, so a dangling link does not exist by this test, although Enumerate lists
// it.
bool LocalFileSystemPosix::Exists(FileEntryData& entry)
{
    return ::access(entry.GetPath(), F_OK) == 0;
}

// ---------------------------------------------------------------------------------------------
// Local queries

core::string LocalFileSystemPosix::GetApplicationPath()
{
    return core::string(gApplicationPath);
}

core::string LocalFileSystemPosix::GetApplicationContentsPath()
{
    // GetApplicationPath is virtual, and GetDataPath and GetManagedPath build on this result. With
    // the path "/b/App" this form gives "/b", so the data folder is "/b/Data".
    return RemoveLastPathComponent(GetApplicationPath());
}

core::string LocalFileSystemPosix::GetManagedPath()
{
    return AppendPathName(GetDataPath(), core::string("Managed"));
}

core::string LocalFileSystemPosix::GetDataPath()
{
    return AppendPathName(GetApplicationContentsPath(), core::string("Data"));
}

core::string LocalFileSystemPosix::GetApplicationFolder()
{
    return GetApplicationPath();
}

core::string LocalFileSystemPosix::GetCachesPath()
{
    // The leading :: on the next call picks the global function; without it the name would find
    // this class's CreateDirectory member, which takes an entry.
    const core::string caches = AppendPathName(GetLibraryPath(), core::string("Caches"));
    // The engine's folder creation reports its own failure.
    ::CreateDirectory(caches);
    return caches;
}

core::string LocalFileSystemPosix::GetLibraryPath()
{
    return GetUserConfigPath();
}

core::string LocalFileSystemPosix::GetUserConfigPath()
{
    // Reads HOME directly, without the user database that GetHomeFolder falls back on; when it is
    // unset the result is an empty path.
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return core::string(kMemString);
    const core::string config = AppendPathName(core::string(home), core::string(".config"));
    const core::string folder = AppendPathName(config, core::string("Zolva"));
    struct stat status;
    // mkdir makes one level at a time, so the outer folder comes first; if that one exists
    // already, its failure does no harm. The path is returned whether or not the creation worked.
    if (::stat(folder.c_str(), &status) != 0)
    {
        PrintfConsole("Creating user config folder: %s\n", folder.c_str());
        ::mkdir(config.c_str(), 0700);
        ::mkdir(folder.c_str(), 0700);
    }
    return folder;
}

bool LocalFileSystemPosix::GetAvailableDiskSpace(const char* path, std::uint64_t& outBytes)
{
    struct statvfs info;
    if (::statvfs(path, &info) != 0)
    {
        PrintfConsole("statvfs failed with errno=%d; path was %s\n", errno, path);
        return false;
    }
    // f_bavail counts the blocks open to ordinary processes, in units of f_frsize. Both are
    // widened before multiplying: 1048576 blocks of 4096 bytes make 4294967296, one more than 32
    // bits can hold.
    outBytes = static_cast<std::uint64_t>(info.f_bavail) * static_cast<std::uint64_t>(info.f_frsize);
    return true;
}

core::string LocalFileSystemiPhone::GetApplicationPath()
{
    return core::string(GetBundlePath().c_str());
}

core::string LocalFileSystemiPhone::GetCachesPath()
{
    return core::string(GetCachesDirectory().c_str());
}

core::string LocalFileSystemiPhone::GetLibraryPath()
{
    return core::string(GetLibraryDirectory().c_str());
}

bool LocalFileSystemiPhone::SetFlags(FileEntryData& entry, std::uint32_t mask, std::uint32_t value)
{
    const std::uint32_t backupBits = kFileFlagExcludeFromBackup | kFileFlagDontIndex;
    // Clearing kFileFlagExcludeFromBackup alone leaves the marker in place; removing it takes
    // kFileFlagDontIndex in the mask with neither bit in the value. The value is not narrowed by
    // the mask, so either bit in it sets the marker once the mask names one of the two.
    if ((mask & backupBits) != 0 && ((value & backupBits) != 0 || (mask & kFileFlagDontIndex) != 0))
        return SetExcludedFromBackup(entry.GetPath(), (value & backupBits) != 0);
    return true;
}
