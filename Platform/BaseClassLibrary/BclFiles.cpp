// System.IO.File and Directory below the sandbox folders. A path from script code is outside
// input: it must be absolute, lie below a sandbox folder and name only plain entries ("." and
// ".." are refused, not resolved). Folders are opened one name at a time without following
// links (Platform/Files), and the file itself with O_NOFOLLOW relative to its folder.

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/BaseClassLibrary/BclInternal.h"
#include "Platform/Files/FolderChain.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

using namespace kavrin;

namespace bcl
{
using namespace detail;

namespace
{
// Guards g_SandboxFolders. SplitSandboxPath holds it only while it walks the list and copies its
// result out, so no file is opened under the lock.
std::mutex g_SandboxMutex;
struct SandboxFolder
{
    std::string path;
    bool readOnly;
};
// Entries are absolute and carry no trailing slash, except "/" itself; writable folders come
// before read-only ones. While the list is empty every path is refused.
std::vector<SandboxFolder> g_SandboxFolders;

// A path cut at its sandbox folder. With the sandbox "/data/app", the path "/data/app/saves/a.txt"
// gives root "/data/app", folders {"saves"} and name "a.txt".
struct SandboxPath
{
    std::string root;                 // the sandbox folder
    std::vector<std::string> folders; // names below it, the last entry excluded
    std::string name;                 // the last entry; empty for the root itself
    std::string shown;                // the path as script gave it, for messages
    // Copied from the matching sandbox folder. Opening a folder does not look at it, so each
    // method that changes something must test it itself.
    bool readOnly = false;
};

// Owns one descriptor and closes it on every way out, including a raise, which unwinds as a C++
// exception. A negative value means nothing to close. Copying is disabled because two owners would
// close the same number twice.
struct FdCloser
{
    int fd;
    explicit FdCloser(int f) : fd(f) {}
    ~FdCloser()
    {
        if (fd >= 0)
            close(fd);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;
};

[[noreturn]] void RaiseDenied(const std::string& shown)
{
    Raise(System_UnauthorizedAccessException, "Access to the path '" + shown + "' is denied.");
}

// The reasons a path is refused, for callers that report them instead of raising.
enum class PathRefusal
{
    None,
    Empty,
    IllegalCharacter,
    Denied,
};

// Splits the path below its sandbox folder; result.root stays empty when it is refused.
PathRefusal SplitSandboxPath(const std::string& shown, SandboxPath& result)
{
    // Reset first and given `shown` at once, so that a caller can name the path in its message
    // even when it is refused.
    result = SandboxPath();
    result.shown = shown;
    if (result.shown.empty())
        return PathRefusal::Empty;
    // A std::string can hold a zero character but openat stops at it: "a.txt", a zero and ".png"
    // would pass as one name and open "a.txt".
    if (result.shown.find('\0') != std::string::npos)
        return PathRefusal::IllegalCharacter;
    std::vector<std::string> names;
    size_t start = 0;
    // The <= lets the piece after the last slash be looked at too. "/a//b/" splits into "", "a",
    // "", "b", "", and dropping the empty ones leaves {"a", "b"}.
    while (start <= result.shown.size())
    {
        size_t end = result.shown.find('/', start);
        if (end == std::string::npos)
            end = result.shown.size();
        const std::string name = result.shown.substr(start, end - start);
        // Must come before the comparison with the sandbox folders: "/data/app/../x" begins with
        // the same names as "/data/app" yet leads out of it.
        if (name == "." || name == "..")
            return PathRefusal::Denied;
        if (!name.empty())
            names.push_back(name);
        start = end + 1;
    }
    // The split loses the leading slash, so without this test the relative "data/app/x" would look
    // the same as "/data/app/x".
    if (result.shown[0] != '/')
        return PathRefusal::Denied;
    std::lock_guard<std::mutex> lock(g_SandboxMutex);
    // The first folder in list order that matches decides both the root and readOnly.
    for (const SandboxFolder& entry : g_SandboxFolders)
    {
        const std::string& folder = entry.path;
        std::vector<std::string> rootNames;
        size_t at = 0;
        while (at <= folder.size())
        {
            size_t end = folder.find('/', at);
            if (end == std::string::npos)
                end = folder.size();
            if (end > at)
                rootNames.push_back(folder.substr(at, end - at));
            at = end + 1;
        }
        // Whole names are compared, not characters, so "/data/application" is not below
        // "/data/app". The size test comes first because std::equal reads as many names as the
        // root has. A sandbox of "/" has no names and matches any absolute path.
        if (names.size() < rootNames.size() || !std::equal(rootNames.begin(), rootNames.end(), names.begin()))
            continue;
        result.root = folder;
        result.readOnly = entry.readOnly;
        std::vector<std::string> below(names.begin() + static_cast<std::ptrdiff_t>(rootNames.size()), names.end());
        // When the path is the sandbox folder itself nothing is left below it, and name stays
        // empty. Methods that work on a file have to refuse that case.
        if (!below.empty())
        {
            result.name = below.back();
            below.pop_back();
        }
        result.folders = below;
        return PathRefusal::None;
    }
    return PathRefusal::Denied;
}

// The raising form of SplitSandboxPath for calls from script: null, empty and illegal paths become
// argument exceptions, and every other refusal an access exception. It looks only at the text of
// the path, not at the disk.
SandboxPath Resolve(String* path)
{
    if (!path)
        kavrin_raise_argument_null("path");
    SandboxPath result;
    switch (SplitSandboxPath(Utf8(path), result))
    {
        case PathRefusal::None: return result;
        case PathRefusal::Empty: kavrin_raise_argument("The path is empty.", "path");
        case PathRefusal::IllegalCharacter: kavrin_raise_argument("The path has an illegal character.", "path");
        case PathRefusal::Denied: break;
    }
    RaiseDenied(result.shown);
}

// The descriptor of the path's folder, or -1 (errno-like reason in `missing`).
int OpenParent(const SandboxPath& p, bool create, bool& missing)
{
    std::string problem;
    // The caller owns the descriptor and wraps it in an FdCloser. With no folders below the root,
    // this opens the root itself.
    const int fd = zplatform::OpenFolderBelow(p.root, p.folders, create, problem);
    // The helper's reason is text only; a missing folder is told by its system message.
    missing = fd < 0 && problem.find(std::strerror(ENOENT)) != std::string::npos;
    return fd;
}

// Only a missing folder gets its own exception. Any other reason, such as a link in the chain, is
// reported as denied and its text is dropped.
[[noreturn]] void RaiseParentProblem(const SandboxPath& p, bool missing)
{
    if (missing)
        Raise(System_IO_DirectoryNotFoundException, "Could not find a part of the path '" + p.shown + "'.");
    RaiseDenied(p.shown);
}

// Shared by the text and the byte reader. It returns the complete contents or raises, never a part
// of the file.
std::string ReadWhole(String* path)
{
    const SandboxPath p = Resolve(path);
    if (p.name.empty())
        RaiseDenied(p.shown);
    bool missing = false;
    FdCloser folder(OpenParent(p, false, missing));
    if (folder.fd < 0)
        RaiseParentProblem(p, missing);
    // Opened relative to the folder descriptor, so renaming or replacing a parent folder in the
    // meantime cannot lead elsewhere. A link at the last name makes the open fail and ends as
    // denied.
    FdCloser file(openat(folder.fd, p.name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (file.fd < 0)
    {
        if (errno == ENOENT)
            Raise(System_IO_FileNotFoundException, "Could not find file '" + p.shown + "'.");
        RaiseDenied(p.shown);
    }
    // Asks the open descriptor, not the name, so the file that is checked is the file that is
    // read. A folder can be opened for reading and is turned away here.
    struct stat info{};
    if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        RaiseDenied(p.shown);
    // Refuses a large file before any of it is read. The loop below tests again, because the file
    // may grow after this point.
    if (info.st_size > kFileMaxReadBytes)
        Raise(System_IO_IOException, "The file '" + p.shown + "' is too large to read whole.");
    std::string bytes;
    char buffer[65536];
    while (true)
    {
        // A read may return fewer bytes than asked for; only 0 means the end. EINTR means a signal
        // came before any data, so the call is repeated.
        const ssize_t n = read(file.fd, buffer, sizeof(buffer));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Raise(System_IO_IOException, "Reading '" + p.shown + "' failed: " + std::strerror(errno));
        if (n == 0)
            break;
        if (static_cast<Int64>(bytes.size()) + n > kFileMaxReadBytes)
            Raise(System_IO_IOException, "The file '" + p.shown + "' is too large to read whole.");
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

// Replaces the contents of a file in a folder that must already exist. The mode 0600 applies only
// when the file is created here.
void WriteWhole(String* path, const char* data, size_t size)
{
    const SandboxPath p = Resolve(path);
    if (p.name.empty() || p.readOnly)
        RaiseDenied(p.shown);
    bool missing = false;
    FdCloser folder(OpenParent(p, false, missing));
    if (folder.fd < 0)
        RaiseParentProblem(p, missing);
    FdCloser file(openat(folder.fd, p.name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (file.fd < 0)
        RaiseDenied(p.shown);
    // write may take only part of the data: of 100 bytes it may accept 60, and the next turn then
    // sends the 40 from offset 60. With size 0 the loop is skipped and the file is left empty.
    size_t written = 0;
    while (written < size)
    {
        const ssize_t n = write(file.fd, data + written, size - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Raise(System_IO_IOException, "Writing '" + p.shown + "' failed: " + std::strerror(errno));
        written += static_cast<size_t>(n);
    }
}

// The kind of the entry (without following a link): 0 absent or unreachable, 1 file, 2 folder.
int EntryKind(String* path)
{
    SandboxPath p;
    try
    {
        p = Resolve(path);
    }
    catch (const ManagedException&)
    {
        return 0;   // Exists answers false for any path it may not look at
    }
    bool missing = false;
    FdCloser folder(OpenParent(p, false, missing));
    if (folder.fd < 0)
        return 0;
    // Tested only after the folder has been opened, so the sandbox folder counts as existing only
    // if it can really be reached.
    if (p.name.empty())
        return 2;
    struct stat info{};
    if (fstatat(folder.fd, p.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return 0;
    // Links, pipes, sockets and devices give 0, so both Exists methods answer false for them.
    return S_ISREG(info.st_mode) ? 1 : S_ISDIR(info.st_mode) ? 2 : 0;
}
}

// Opens a stream for native callers and tells failures through `problem` and a null result instead
// of raising. The caller owns the stream and must fclose it. Missing folders are not created.
std::FILE* File_OpenStream(const std::string& path, FileStreamMode mode, std::string& problem)
{
    problem.clear();
    SandboxPath p;
    const bool writes = mode != FileStreamMode::Read;
    // All refusals share one message. A read-only folder is an obstacle only for the modes that
    // write.
    if (SplitSandboxPath(path, p) != PathRefusal::None || p.name.empty() || (writes && p.readOnly))
    {
        problem = "Access to the path '" + path + "' is denied.";
        return nullptr;
    }
    std::string folderProblem;
    FdCloser folder(zplatform::OpenFolderBelow(p.root, p.folders, false, folderProblem));
    if (folder.fd < 0)
    {
        problem = "The folder of '" + path + "' cannot be used: " + folderProblem;
        return nullptr;
    }
    // Not blocking: a pipe planted at the name would otherwise hold the open for ever.
    int flags = O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    // Replace leaves out O_TRUNC, because at this point the name may still turn out to be
    // something other than a regular file.
    flags |= mode == FileStreamMode::Read ? O_RDONLY : mode == FileStreamMode::Append ? (O_WRONLY | O_CREAT | O_APPEND) : (O_WRONLY | O_CREAT);
    FdCloser file(openat(folder.fd, p.name.c_str(), flags, 0600));
    if (file.fd < 0)
    {
        problem = "'" + path + "' cannot be opened: " + (errno == ELOOP ? std::string("it is a link") : std::string(std::strerror(errno)));
        return nullptr;
    }
    struct stat info{};
    if (fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        problem = "'" + path + "' is not a file.";
        return nullptr;
    }
    // Truncated only once it is known to be a file of ours.
    if (fcntl(file.fd, F_SETFL, fcntl(file.fd, F_GETFL) & ~O_NONBLOCK) != 0 || (mode == FileStreamMode::Replace && ftruncate(file.fd, 0) != 0))
    {
        problem = "'" + path + "' cannot be opened: " + std::strerror(errno);
        return nullptr;
    }
    // The stream mode has to agree with the access the descriptor was opened with. Unlike fopen,
    // fdopen with "wb" does not truncate, so the ftruncate above is what empties the file.
    std::FILE* stream = fdopen(file.fd, mode == FileStreamMode::Read ? "rb" : mode == FileStreamMode::Append ? "ab" : "wb");
    if (stream == nullptr)
    {
        problem = "'" + path + "' cannot be opened: " + std::strerror(errno);
        return nullptr;
    }
    // Without this the FdCloser would close the descriptor underneath the returned stream. It must
    // stay after the null check, since a failed fdopen leaves the descriptor with us.
    file.fd = -1;   // the stream owns it now
    return stream;
}

// Deletes for native callers without raising. A file that is already gone counts as success, and
// so does one whose folder is missing.
bool File_DeleteQuietly(const std::string& path, std::string& problem)
{
    problem.clear();
    SandboxPath p;
    if (SplitSandboxPath(path, p) != PathRefusal::None || p.name.empty() || p.readOnly)
    {
        problem = "Access to the path '" + path + "' is denied.";
        return false;
    }
    std::string folderProblem;
    FdCloser folder(zplatform::OpenFolderBelow(p.root, p.folders, false, folderProblem));
    if (folder.fd < 0)
    {
        // No folder, no file; a folder that is a link or a file is refused.
        if (folderProblem.find(std::strerror(ENOENT)) != std::string::npos)
            return true;
        problem = "The folder of '" + path + "' cannot be used: " + folderProblem;
        return false;
    }
    struct stat info{};
    if (fstatat(folder.fd, p.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    // A link planted at the name goes itself (unlinkat never follows it); a folder stays.
    if (S_ISDIR(info.st_mode) || unlinkat(folder.fd, p.name.c_str(), 0) != 0)
    {
        problem = "'" + path + "' cannot be deleted" + (S_ISDIR(info.st_mode) ? std::string(": it is a folder") : ": " + std::string(std::strerror(errno)));
        return false;
    }
    return true;
}

// Replaces the whole list under one lock, so another thread sees the old list or the new one but
// no mixture. A path that was resolved earlier keeps the root it was given.
void SetFileSandbox(const std::vector<std::string>& folders, const std::vector<std::string>& readOnlyFolders)
{
    std::lock_guard<std::mutex> lock(g_SandboxMutex);
    g_SandboxFolders.clear();
    // "/data/app//" is stored as "/data/app", while the size test keeps "/" from becoming empty.
    // Empty and relative entries are dropped without notice.
    auto add = [](std::string folder, bool readOnly) {
        while (folder.size() > 1 && folder.back() == '/')
            folder.pop_back();
        if (!folder.empty() && folder[0] == '/')
            g_SandboxFolders.push_back(SandboxFolder{folder, readOnly});
    };
    // Writable folders go in first, so they win when a path lies below folders of both kinds.
    for (const std::string& folder : folders)
        add(folder, false);
    for (const std::string& folder : readOnlyFolders)
        add(folder, true);
}

bool File_Exists(String* path) { return path && EntryKind(path) == 1; }
bool Directory_Exists(String* path) { return path && EntryKind(path) == 2; }

String* File_ReadAllText(String* path)
{
    // The size test below comes before memcmp so that a file shorter than three bytes is not read
    // past its end. A file holding only the mark gives an empty text.
    std::string bytes = ReadWhole(path);
    // A UTF-8 byte order mark is not part of the text.
    if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xEF\xBB\xBF", 3) == 0)
        bytes.erase(0, 3);
    return kavrin_string_new_len(bytes.data(), bytes.size());
}

void File_WriteAllText(String* path, String* contents)
{
    const std::string bytes = Utf8(contents);
    WriteWhole(path, bytes.data(), bytes.size());
}

ArrayOf<uint8_t>* File_ReadAllBytes(String* path)
{
    const std::string bytes = ReadWhole(path);
    auto* array = reinterpret_cast<ArrayOf<uint8_t>*>(kavrin_array_new(System_Byte, bytes.size()));
    // An empty file gives an array of length 0, not null, and nothing is copied.
    if (!bytes.empty())
        std::memcpy(array->data(), bytes.data(), bytes.size());
    return array;
}

void File_WriteAllBytes(String* path, ArrayOf<uint8_t>* bytes)
{
    // Tested before the path is opened, because opening it for writing would already have emptied
    // an existing file.
    if (!bytes)
        kavrin_raise_argument_null("bytes");
    WriteWhole(path, reinterpret_cast<const char*>(bytes->data()), bytes->length);
}

// A missing file is accepted, but a missing folder above it raises DirectoryNotFoundException;
// File_DeleteQuietly accepts both. A link at the name is removed itself and its target stays.
void File_Delete(String* path)
{
    const SandboxPath p = Resolve(path);
    if (p.name.empty() || p.readOnly)
        RaiseDenied(p.shown);
    bool missing = false;
    FdCloser folder(OpenParent(p, false, missing));
    if (folder.fd < 0)
        RaiseParentProblem(p, missing);
    struct stat info{};
    if (fstatat(folder.fd, p.name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return;   // deleting a missing file is no error
    if (S_ISDIR(info.st_mode) || unlinkat(folder.fd, p.name.c_str(), 0) != 0)
        RaiseDenied(p.shown);
}

void Directory_CreateDirectory(String* path)
{
    SandboxPath p = Resolve(path);
    if (p.readOnly)
        RaiseDenied(p.shown);
    // The last name is a folder here too, so it joins the chain and is created along with any
    // missing parents. For the sandbox folder itself there is nothing to add.
    if (!p.name.empty())
        p.folders.push_back(p.name);
    std::string problem;
    const int fd = zplatform::OpenFolderBelow(p.root, p.folders, true, problem);
    if (fd < 0)
        RaiseDenied(p.shown);
    // The descriptor only shows that the folder could be opened; nothing more is done with it.
    close(fd);
}

// Lists the regular files directly in the folder as full paths. Subfolders and links are left out,
// and a read-only folder is accepted because nothing is changed.
ArrayOf<String*>* Directory_GetFiles(String* path)
{
    SandboxPath p = Resolve(path);
    if (!p.name.empty())
        p.folders.push_back(p.name);
    std::string problem;
    const int fd = zplatform::OpenFolderBelow(p.root, p.folders, false, problem);
    if (fd < 0)
    {
        if (problem.find(std::strerror(ENOENT)) != std::string::npos)
            Raise(System_IO_DirectoryNotFoundException, "Could not find a part of the path '" + p.shown + "'.");
        RaiseDenied(p.shown);
    }
    // On success the stream takes over fd and closedir closes it. On failure fd is still ours,
    // which is why it is closed by hand before the raise.
    DIR* dir = fdopendir(fd);
    if (!dir)
    {
        close(fd);
        RaiseDenied(p.shown);
    }
    std::vector<std::string> names;
    bool tooMany = false;
    while (dirent* entry = readdir(dir))
    {
        struct stat info{};
        if (fstatat(dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode))
            continue;
        // Tested before adding, so a folder with exactly kDirectoryMaxEntries files is still
        // listed and only one more raises.
        if (static_cast<int32_t>(names.size()) == kDirectoryMaxEntries)
        {
            tooMany = true;
            break;
        }
        names.emplace_back(entry->d_name);
    }
    // The raise for too many files waits until after this call, since no guard object would close
    // the directory stream.
    closedir(dir);
    if (tooMany)
        Raise(System_IO_IOException, "The folder '" + p.shown + "' holds more than " + std::to_string(kDirectoryMaxEntries) + " files.");
    // readdir gives no fixed order. Sorting by bytes makes the result repeatable and puts "B"
    // before "a".
    std::sort(names.begin(), names.end());
    // Built from the path as script wrote it: "/data/app/saves/" gives entries such as
    // "/data/app/saves/a.txt", without a doubled slash.
    std::string prefix = p.shown;
    while (prefix.size() > 1 && prefix.back() == '/')
        prefix.pop_back();
    auto* array = reinterpret_cast<ArrayOf<String*>*>(kavrin_array_new(System_String, names.size()));
    for (size_t i = 0; i < names.size(); ++i)
        kavrin_array_set_ref(array, static_cast<uint32_t>(i), &kavrin_string_new((prefix + "/" + names[i]).c_str())->header);
    return array;
}
}

using namespace bcl;

// Makes the functions callable from script. File_OpenStream, File_DeleteQuietly and SetFileSandbox
// are not listed, so they remain native calls.
KAVRIN_BEGIN_CLASS(System_IO_File, Object, "mscorlib.dll", "public static class System.IO.File")
    KAVRIN_METHOD(File_Exists, "public static Exists(path)")
    KAVRIN_METHOD(File_ReadAllText, "public static ReadAllText(path)")
    KAVRIN_METHOD(File_WriteAllText, "public static WriteAllText(path, contents)")
    KAVRIN_METHOD(File_ReadAllBytes, "public static ReadAllBytes(path)")
    KAVRIN_METHOD(File_WriteAllBytes, "public static WriteAllBytes(path, bytes)")
    KAVRIN_METHOD(File_Delete, "public static Delete(path)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(System_IO_Directory, Object, "mscorlib.dll", "public static class System.IO.Directory")
    KAVRIN_METHOD(Directory_Exists, "public static Exists(path)")
    KAVRIN_METHOD(Directory_CreateDirectory, "public static CreateDirectory(path)")
    KAVRIN_METHOD(Directory_GetFiles, "public static GetFiles(path)")
KAVRIN_END_CLASS()
