/*
 * Takes path names apart and joins them purely as text, without asking the file system whether
 * anything exists. The functions that return strings leave their input alone, the two separator
 * converters write in place, and SkipPathPrefix returns a pointer into the text it was given. The
 * component functions scan from the end of the path, so that the last separator or dot decides.
 * CreateDirectoryRecursive climbs with RemoveLastPathComponent, and GetFolderContentsAtPath
 * shortens its names with SkipPathPrefix.
 */
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>

namespace
{
    bool IsIn(char c, const char* set)
    {
        // strchr also finds the terminator of the set, so without the first test a null character
        // would count as a member.
        return c != '\0' && std::strchr(set, c) != nullptr;
    }
}

core::string AppendPathName(const core::string& a, const core::string& b)
{
    if (b.empty())
        return a;
    if (a.empty())
        return b;

    const bool aEnds = a[a.size() - 1] == '/';
    const bool bStarts = b[0] == '/';
    core::string result(kMemString);
    result.reserve(a.size() + b.size() + 1);
    result.append(a.data(), a.size());
    if (aEnds && bStarts)
        result.append(b.data() + 1, b.size() - 1);
    else
    {
        if (!aEnds && !bStarts)
            result.append("/", 1);
        result.append(b.data(), b.size());
    }
    return result;
}

core::string AppendPathNameExtension(const core::string& path, const core::string& ext)
{
    if (ext.empty())
        return path;
    core::string result(kMemString);
    result.reserve(path.size() + ext.size() + 1);
    result.append(path.data(), path.size());
    result.append(".", 1);
    result.append(ext.data(), ext.size());
    return result;
}

core::string GetPathNameExtension(const core::string& path)
{
    const char* begin = path.c_str();
    const char* end = begin + path.size();
    // p stands just after the character tested, so at a dot it is already the start of the
    // extension: "a.tar.gz" gives "gz", while "dir.d/file" meets the slash first and gives an
    // empty string.
    for (const char* p = end; p != begin; --p)
    {
        if (p[-1] == '/')
            break;
        if (p[-1] == '.')
            return core::string(p, static_cast<size_t>(end - p));
    }
    return core::string();
}

core::string RemovePathNameExtension(const core::string& path)
{
    const char* begin = path.c_str();
    for (const char* p = begin + path.size(); p != begin; --p)
    {
        if (p[-1] == '/')
            break;
        // The dot itself is dropped as well. A leading dot counts like any other, so ".profile"
        // becomes empty.
        if (p[-1] == '.')
            return core::string(begin, static_cast<size_t>(p - 1 - begin));
    }
    return path;
}

core::string GetLastPathNameComponent(const core::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == core::string::npos)
        return path;
    return core::string(path.c_str() + slash + 1, path.size() - slash - 1);
}

core::string DeleteLastPathNameComponent(const core::string& path, const char* separators)
{
    const char* s = path.c_str();
    size_t end = path.size();
    // A trailing separator does not start an empty last component.
    while (end > 0 && IsIn(s[end - 1], separators))
        --end;
    if (end == 0)
        return path.empty() ? core::string() : core::string("/");

    // For "/a//b/" the trailing slash is already cut, leaving end at 5. This scan stops at 4, the
    // start of "b"; keep then goes from 3 to 2, past the doubled slash, and the result is "/a".
    // For "/a", keep reaches 0 and the root is returned.
    size_t separator = end;
    while (separator > 0 && !IsIn(s[separator - 1], separators))
        --separator;
    if (separator == 0)
        return core::string();

    // Drop the separators before the last component.
    size_t keep = separator - 1;
    while (keep > 0 && IsIn(s[keep - 1], separators))
        --keep;
    if (keep == 0)
        return core::string("/");
    return core::string(s, keep);
}

core::string RemoveLastPathComponent(const core::string& path)
{
    return DeleteLastPathNameComponent(path, "/");
}

core::string GetPathAfterFirstSlash(const core::string& path)
{
    const size_t slash = path.find('/');
    if (slash == core::string::npos)
        return core::string();
    return core::string(path.c_str() + slash + 1, path.size() - slash - 1);
}

core::string StripLeadingSlash(const core::string& path)
{
    if (path.size() >= 2 && path[0] == '/' && path[1] != '/')
        return core::string(path.c_str() + 1, path.size() - 1);
    return path;
}

char* ConvertBackslashesToSlashes(char* path)
{
    char* p = path;
    for (; *p != '\0'; ++p)
        if (*p == '\\')
            *p = '/';
    return p;
}

void ConvertSeparatorsToSlashes(core::string& path)
{
    if (path.find('\\') == core::string::npos)
        return;
    char* p = path.data();
    for (size_t i = 0; i < path.size(); ++i)
        if (p[i] == '\\')
            p[i] = '/';
}

// The result points into path and lives only as long as that text does. With atStart, a
// prefixLength of 0 matches any path, so just the leading "/" characters are skipped.
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool atStart)
{
    const char* p = path;
    if (atStart)
    {
        if (std::strncmp(path, prefix, prefixLength) != 0)
            return path;
        p = path + prefixLength;
    }
    else
    {
        // strstr compares the whole null-terminated prefix; prefixLength only tells here whether
        // there is one to look for.
        const char* found = prefixLength != 0 ? std::strstr(path, prefix) : nullptr;
        if (found != nullptr)
            p = found + std::strlen(prefix);
    }
    while (*p == '/')
        ++p;
    return p;
}

core::string RebasePath(const core::string& path, const core::string& oldBase, const core::string& newBase)
{
    core::string normalPath(path);
    core::string normalOld(oldBase);
    core::string normalNew(newBase);
    ConvertSeparatorsToSlashes(normalPath);
    ConvertSeparatorsToSlashes(normalOld);
    ConvertSeparatorsToSlashes(normalNew);
    // The cut goes by length alone and does not compare path with oldBase, so the caller must pass
    // a path that lies under it. "/old/a.txt" with "/old" and "/new" skips 4 characters and gives
    // "/new/a.txt". A path shorter than oldBase leaves an empty rest, and the result is newBase.
    const size_t skip = normalOld.size() < normalPath.size() ? normalOld.size() : normalPath.size();
    return AppendPathName(normalNew, core::string(normalPath.c_str() + skip, normalPath.size() - skip));
}

dynamic_array<core::string> SplitString(const char* text, size_t length, char separator)
{
    dynamic_array<core::string> pieces(kMemString);
    Split(text, length, separator, pieces, 0, kSplitRestFromNextPiece);
    return pieces;
}

void SplitString(const core::string& text, char separator, dynamic_array<core::string>& out, int maxParts)
{
    Split(text.c_str(), text.size(), separator, out, maxParts, kSplitRestFromNextPiece);
}

int FindFirstOf(const char* text, const char* set, int position)
{
    const int length = static_cast<int>(std::strlen(text));
    if (position < 0)
        position = 0;
    // A position at or beyond the end skips the loop and gives -1.
    for (int i = position; i < length; ++i)
        if (IsIn(text[i], set))
            return i;
    return -1;
}

int FindLastOf(const char* text, const char* set, int position)
{
    const int length = static_cast<int>(std::strlen(text));
    // For an empty text this sets position to -1, so the loop does not run and -1 is returned.
    if (position < 0 || position >= length)
        position = length - 1;
    for (int i = position; i >= 0; --i)
        if (IsIn(text[i], set))
            return i;
    return -1;
}

int FindLastNotOf(const char* text, const char* set, int position)
{
    const int length = static_cast<int>(std::strlen(text));
    if (position < 0 || position >= length)
        position = length - 1;
    // Finds where trailing characters of the set begin: "a/b//" with the set "/" gives 2, the
    // index of "b".
    for (int i = position; i >= 0; --i)
        if (!IsIn(text[i], set))
            return i;
    return -1;
}
