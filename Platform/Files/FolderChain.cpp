/*
 * Walks down a chain of folders one open descriptor at a time, so each name below the base is
 * checked as it is entered. MakeFolderBelow cuts a path into names and hands them to
 * OpenFolderBelow, which gives the last descriptor to its caller to close. Folders made before a
 * failure stay where they are.
 */
#include "Platform/Files/FolderChain.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zplatform
{
    int OpenFolderBelow(const std::string& base, const std::vector<std::string>& names, bool create, std::string& problem)
    {
        int fd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0)
        {
            problem = "cannot open the folder " + base + ": " + std::strerror(errno);
            return -1;
        }
        std::string shown = base;
        for (const std::string& name : names)
        {
            shown += "/" + name;
            // Checked name by name during the walk: with create set, {"a", ".."} makes "a" and is
            // then refused.
            if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
            {
                problem = "'" + shown + "' is not a plain folder name";
                close(fd);
                return -1;
            }
            // EEXIST is no failure here, because the openat below decides whether the existing
            // entry is a real folder.
            if (create && mkdirat(fd, name.c_str(), 0700) != 0 && errno != EEXIST)
            {
                problem = "cannot make the folder " + shown + ": " + std::strerror(errno);
                close(fd);
                return -1;
            }
            const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            // Saved before close, which may overwrite errno, since the message below is chosen by
            // it.
            const int error = errno;
            close(fd);
            if (next < 0)
            {
                // A link gives ELOOP with O_NOFOLLOW; a file (or a link to one) gives ENOTDIR.
                problem = error == ELOOP || error == ENOTDIR ? "'" + shown + "' is a symbolic link or not a folder: refused"
                                                             : "cannot open the folder " + shown + ": " + std::strerror(error);
                return -1;
            }
            fd = next;
        }
        // With no names this is the descriptor of base itself.
        return fd;
    }

    bool MakeFolderBelow(const std::string& base, const std::string& path, bool create, std::string& problem)
    {
        std::string root = base;
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
        // The character after the prefix must be a slash: with root "/data", "/data/a" passes
        // while "/data2" is refused although it starts the same.
        if (path.size() < root.size() || path.compare(0, root.size(), root) != 0 || (path.size() > root.size() && path[root.size()] != '/'))
        {
            problem = "'" + path + "' is not inside " + root;
            return false;
        }
        std::vector<std::string> names;
        size_t start = root.size();
        // Repeated and trailing slashes give no names: "/data/a//b/" below "/data" yields "a" and
        // "b".
        while (start < path.size())
        {
            while (start < path.size() && path[start] == '/')
                ++start;
            const size_t end = path.find('/', start);
            const std::string name = path.substr(start, end == std::string::npos ? std::string::npos : end - start);
            if (!name.empty())
                names.push_back(name);
            if (end == std::string::npos)
                break;
            start = end;
        }
        const int fd = OpenFolderBelow(root, names, create, problem);
        if (fd < 0)
            return false;
        close(fd);
        return true;
    }
}
