#include "Classes/ShellSandbox.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
    const char* const kApplicationFolders[] = {"Documents", "Library", "Caches"};

    std::string ErrorText(const std::string& what, int error) { return what + ": " + std::strerror(error); }

    struct Descriptor
    {
        int fd = -1;
        Descriptor() = default;
        explicit Descriptor(int f) : fd(f) {}
        Descriptor(const Descriptor&) = delete;
        Descriptor& operator=(const Descriptor&) = delete;
        ~Descriptor()
        {
            if (fd >= 0)
                ::close(fd);
        }
        void Reset(int f)
        {
            if (fd >= 0)
                ::close(fd);
            fd = f;
        }
    };

    // Opens (making it when absent, mode 0700) the folder name inside parent without following a
    // link; it must be a folder of this user, and is narrowed to 0700.
    bool OpenOwnFolder(int parent, const std::string& name, const std::string& shownPath, Descriptor& out, std::string& problem)
    {
        if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        {
            problem = "'" + shownPath + "' is not a plain folder name";
            return false;
        }
        if (::mkdirat(parent, name.c_str(), 0700) != 0 && errno != EEXIST)
        {
            problem = ErrorText("the folder '" + shownPath + "' cannot be made", errno);
            return false;
        }
        const int fd = ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
        {
            const int error = errno;
            problem = error == ELOOP || error == ENOTDIR ? "'" + shownPath + "' is a symbolic link or not a folder: refused"
                                                        : ErrorText("the folder '" + shownPath + "' cannot be opened", error);
            return false;
        }
        out.Reset(fd);
        struct stat status;
        if (::fstat(fd, &status) != 0 || !S_ISDIR(status.st_mode))
        {
            problem = "'" + shownPath + "' is not a folder";
            return false;
        }
        if (status.st_uid != ::geteuid())
        {
            problem = "'" + shownPath + "' belongs to another user: refused";
            return false;
        }
        if ((status.st_mode & 077) != 0 && ::fchmod(fd, 0700) != 0)
        {
            problem = ErrorText("the folder '" + shownPath + "' cannot be made private", errno);
            return false;
        }
        return true;
    }

    bool MakeApplicationFolders(int root, const std::string& rootPath, std::string& problem)
    {
        for (const char* name : kApplicationFolders)
        {
            Descriptor folder;
            if (!OpenOwnFolder(root, name, rootPath + "/" + name, folder, problem))
                return false;
        }
        return true;
    }

    bool IsAbsoluteDirectory(const char* path)
    {
        struct stat status;
        return path != nullptr && path[0] == '/' && ::stat(path, &status) == 0 && S_ISDIR(status.st_mode);
    }
}

std::string SandboxNameForApplication(const std::string& bundleIdentifier, const std::string& bundlePath)
{
    std::string name = bundleIdentifier;
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        name = std::filesystem::path(bundlePath).lexically_normal().filename().string();
    if (name.empty() || name == "." || name == "..")
        name = std::filesystem::path(bundlePath).lexically_normal().parent_path().filename().string();
    for (char& c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_'))
            c = '_';
    if (name.empty() || name == "." || name == "..")
        name = "application";
    return name;
}

bool DefaultSandboxFolder(const std::string& applicationName, std::string& folder, std::string& problem)
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/')
    {
        folder = std::string(data) + "/zolva-player/" + applicationName;
        return true;
    }
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
    {
        folder = std::string(home) + "/.local/share/zolva-player/" + applicationName;
        return true;
    }
    problem = "neither XDG_DATA_HOME nor HOME names an absolute folder: give the sandbox with --sandbox";
    return false;
}

bool PrepareSandboxFolder(const std::string& folder, bool makeParents, std::string& problem)
{
    const std::filesystem::path path = std::filesystem::path(folder).lexically_normal();
    if (!path.is_absolute() || !path.has_filename())
    {
        problem = "the sandbox folder '" + folder + "' must be an absolute path";
        return false;
    }
    // The anchor is opened as it stands: the user's base folder (or the nearest existing parent
    // of the sandbox); everything below it is made and opened without following links.
    std::filesystem::path anchor = path.parent_path();
    if (makeParents)
    {
        const char* data = std::getenv("XDG_DATA_HOME");
        const char* home = std::getenv("HOME");
        anchor = path.parent_path();
        for (const char* base : {data, home})
            if (IsAbsoluteDirectory(base))
            {
                const std::filesystem::path b = std::filesystem::path(base).lexically_normal();
                const std::string prefix = b.string() + "/";
                if (path.string().rfind(prefix, 0) == 0)
                {
                    anchor = b;
                    break;
                }
            }
        while (!IsAbsoluteDirectory(anchor.c_str()) && anchor.has_relative_path())
            anchor = anchor.parent_path();
    }
    Descriptor current(::open(anchor.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (current.fd < 0)
    {
        problem = ErrorText("the folder '" + anchor.string() + "' cannot be opened", errno);
        return false;
    }
    std::filesystem::path shown = anchor;
    for (const std::filesystem::path& part : path.lexically_relative(anchor))
    {
        shown /= part;
        Descriptor next;
        if (!OpenOwnFolder(current.fd, part.string(), shown.string(), next, problem))
            return false;
        current.Reset(next.fd);
        next.fd = -1;
    }
    return MakeApplicationFolders(current.fd, path.string(), problem);
}

namespace
{
    const char* const kTemporaryPrefix = "zolva-player-";
    const char* const kRunLockName = ".zolva-player-run";
    const char* const kRunLockMakingName = ".zolva-player-run-new";
    // A folder without its lock is one whose run died between mkdtemp and the lock, or one of an
    // older build: left alone while it may still be starting.
    const int kUnlockedFolderGraceSeconds = 60;

    // Whether the temporary sandbox 'name' in the folder open as temporaryRoot belongs to no
    // running player: ours (a real folder of this user, mode 0700) and its run lock free (or
    // absent for long enough).
    bool IsLeftoverTemporarySandbox(int temporaryRoot, const char* name)
    {
        struct stat status;
        if (::fstatat(temporaryRoot, name, &status, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::geteuid() ||
            (status.st_mode & 07777) != 0700)
            return false;
        Descriptor folder(::openat(temporaryRoot, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (folder.fd < 0)
            return false;
        Descriptor lock(::openat(folder.fd, kRunLockName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
        if (lock.fd < 0)
            return errno == ENOENT && ::time(nullptr) - status.st_mtime > kUnlockedFolderGraceSeconds;
        // A running player holds the lock for its whole run; the kernel drops it when it dies.
        return ::flock(lock.fd, LOCK_EX | LOCK_NB) == 0;
    }

    // Removes the temporary sandboxes that killed runs left behind in folder.
    void RemoveLeftoverTemporarySandboxes(const std::string& folder)
    {
        Descriptor root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (root.fd < 0)
            return;
        std::vector<std::string> leftovers;
        if (DIR* listing = ::fdopendir(::dup(root.fd)))
        {
            while (const dirent* entry = ::readdir(listing))
                if (std::strncmp(entry->d_name, kTemporaryPrefix, std::strlen(kTemporaryPrefix)) == 0 &&
                    IsLeftoverTemporarySandbox(root.fd, entry->d_name))
                    leftovers.push_back(entry->d_name);
            ::closedir(listing);
        }
        for (const std::string& name : leftovers)
        {
            // remove_all removes links found inside as links; it never follows them.
            std::error_code ignored;
            std::filesystem::remove_all(std::filesystem::path(folder) / name, ignored);
        }
    }
}

bool MakeTemporarySandbox(std::string& folder, std::string& problem)
{
    std::error_code error;
    std::filesystem::path temporaryRoot = std::filesystem::temp_directory_path(error);
    if (error)
        temporaryRoot = "/tmp";
    RemoveLeftoverTemporarySandboxes(temporaryRoot.string());
    std::string pattern = (temporaryRoot / (std::string(kTemporaryPrefix) + "XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (::mkdtemp(buffer.data()) == nullptr)
    {
        problem = ErrorText("a temporary sandbox cannot be made", errno);
        return false;
    }
    folder = buffer.data();
    Descriptor root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.fd < 0)
    {
        problem = ErrorText("the temporary sandbox '" + folder + "' cannot be opened", errno);
        return false;
    }
    // Held (never closed) until the process ends, however it ends: the next run tells a live
    // sandbox from a killed run's by it. It is locked under another name and then renamed, so a
    // run clearing leftovers at the same time never finds the lock file before it is taken.
    const int lock = ::openat(root.fd, kRunLockMakingName, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock < 0 || ::flock(lock, LOCK_EX | LOCK_NB) != 0 || ::renameat(root.fd, kRunLockMakingName, root.fd, kRunLockName) != 0)
    {
        problem = ErrorText("the temporary sandbox '" + folder + "' cannot be locked", errno);
        return false;
    }
    return MakeApplicationFolders(root.fd, folder, problem);
}
