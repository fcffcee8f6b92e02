#pragma once

// Making and opening folders below a trusted folder without following links: see README.md.

#include <string>
#include <vector>

namespace zplatform
{
    // Opens the folder base/names[0]/names[1]/... one name at a time, each relative to the
    // descriptor of the one before (openat with O_NOFOLLOW), making missing ones (mode 0700) when
    // create is set. base itself is the caller's trusted folder and is opened as it is. Returns a
    // read-only, close-on-exec descriptor of the last folder, or -1 with the reason: a name that is
    // a link, or not a folder, is refused. Names must be plain (no "/", "." or "..", not empty).
    int OpenFolderBelow(const std::string& base, const std::vector<std::string>& names, bool create, std::string& problem);

    // The same for a path inside base ("base/a/b"), closing the descriptor: true when every folder
    // below base is a real folder (made when create is set). A path outside base is refused.
    bool MakeFolderBelow(const std::string& base, const std::string& path, bool create, std::string& problem);
}
