/*
 * Turns bundle names and hashes into cache folder names, and reads and writes the small "__info"
 * text files that describe cached bundles. WriteCachedBundleInfo builds the text and passes it to
 * WriteFileReplacing, which checks the target folder before it writes. ReadCachedBundleInfo takes
 * the same text apart with SplitInfoLines and ParseInfoNumber, so the writer and the reader must
 * change together. The only shared state is the clock function, which supplies the time for
 * stamps.
 */
#include "Runtime/AssetBundles/CacheFolders.h"
#include "Platform/Files/FolderChain.h"
#include "Platform/Files/ReplaceFile.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileEntryData.h"
#include "Runtime/FileSystem/FileSystemHandler.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/SHA1.h"

#include <atomic>
#include <climits>
#include <cstdio>
#include <ctime>

namespace
{
    // While this is null, the system time is used. It is atomic because it may be set while other
    // threads ask for the time.
    std::atomic<CacheClockFunction> gCacheClock { nullptr };

    // The bundle name of a URL or path: backslashes as slashes, cut before "?", last component.
    core::string LastUrlComponent(const core::string& url)
    {
        core::string path = url;
        ConvertSeparatorsToSlashes(path);
        // The query is cut before the last slash is sought, as it may hold slashes itself:
        // "b/ui.bundle?v=2/3" gives "ui.bundle".
        const size_t query = path.find('?');
        if (query != core::string::npos)
            path = path.substr(0, query);
        const size_t slash = path.rfind('/');
        return slash == core::string::npos ? path : path.substr(slash + 1);
    }

    // Only the last extension goes: "ui.hd.bundle" becomes "ui.hd". A dot before the last slash
    // belongs to a folder and is kept.
    core::string BundleNameWithoutExtension(const core::string& name)
    {
        const size_t dot = name.rfind('.');
        const size_t slash = name.rfind('/');
        if (dot == core::string::npos || (slash != core::string::npos && dot < slash))
            return name;
        return name.substr(0, dot);
    }

    const char* const kInfoFileName = "__info";
}

void SetCacheClockFunction(CacheClockFunction function)
{
    gCacheClock.store(function);
}

std::int64_t GetCacheTimeNow()
{
    // The pointer is loaded once, so the null test and the call see the same function.
    const CacheClockFunction clock = gCacheClock.load();
    return clock != nullptr ? clock() : static_cast<std::int64_t>(std::time(nullptr));
}

// The name must be a single path component. Two dots in a row are refused even inside a name, as
// in "a..b", and the dots-only test then catches the name ".".
bool IsSafeCacheFolderName(const core::string& name)
{
    if (name.empty() || name.find("..") != core::string::npos)
        return false;
    bool onlyDots = true;
    for (size_t i = 0; i < name.size(); ++i)
    {
        // As plain char, bytes from 0x80 up can be negative and would count as control characters;
        // unsigned, they pass, so UTF-8 names are accepted.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7F)
            return false;
        if (c != '.')
            onlyDots = false;
    }
    return !onlyDots;
}

// This compares text and does not look at the disk. With root "/c", "/c/a" is inside, while
// "/cx/a", "/c" and "/c/" are not. The root must come without a trailing slash, because the
// character after it has to be one.
bool IsPathInsideFolder(const core::string& path, const core::string& root)
{
    if (root.empty() || path.size() <= root.size() + 1)
        return false;
    if (path.compare(0, root.size(), root) != 0 || path[root.size()] != '/')
        return false;
    dynamic_array<core::string> parts;
    SplitString(path.substr(root.size() + 1), '/', parts);
    for (size_t i = 0; i < parts.size(); ++i)
    {
        if (parts[i] == ".." || parts[i] == ".")
            return false;
    }
    return true;
}

core::string Hash128ToHexString(const Hash128& hash)
{
    static const char kDigits[] = "0123456789abcdef";
    core::string text;
    text.resize(32);
    for (int i = 0; i < 16; ++i)
    {
        // The high half of the byte comes first, so 0x2f is written as "2f".
        text[2 * i] = kDigits[hash.hashData.bytes[i] >> 4];
        text[2 * i + 1] = kDigits[hash.hashData.bytes[i] & 15];
    }
    return text;
}

// The given name wins over the URL, and either loses its extension. A name with a folder in it,
// such as "ui/main.bundle", is refused. The empty result then means "do not cache", and
// FindCachedBundle finds nothing for it.
core::string GetCachedBundleFolder(const core::string& url, const core::string& name, const Hash128& hash)
{
    const core::string bundleName = BundleNameWithoutExtension(name.empty() ? LastUrlComponent(url) : name);
    if (!IsSafeCacheFolderName(bundleName))
    {
        ErrorStringFormat("The asset bundle cache name '%s' is not a valid folder name; the bundle is not cached", bundleName.c_str());
        return core::string();
    }
    return bundleName + "/" + Hash128ToHexString(hash);
}

// Unlike in GetCachedBundleFolder, the extension stays part of the name, and the hash is appended
// only when valid. The result is one folder name, the SHA-1 of that text in hex.
core::string GetLegacyCachedBundleFolder(const core::string& url, const Hash128& hash)
{
    core::string text = LastUrlComponent(url);
    if (!IsSafeCacheFolderName(text))
        return core::string();
    if (hash.IsValid())
        text += Hash128ToHexString(hash);
    return ComputeSHA1Hex(text.data(), text.size());
}

// Empty lines are dropped, so line positions count only lines with text: "a\n\nb" gives "a" and
// "b". A last line without a line break is kept.
dynamic_array<core::string> SplitInfoLines(const core::string& text)
{
    dynamic_array<core::string> lines;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == core::string::npos)
            end = text.size();
        if (end > start)
            lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Reading stops at the first character that is not a digit: "-3x" gives -3, and text without
// digits gives 0. Numbers out of range are clamped, so "99999999999" gives INT_MAX.
std::int32_t ParseInfoNumber(const core::string& line)
{
    size_t i = 0;
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\v' || line[i] == '\f'))
        ++i;
    bool negative = false;
    if (i < line.size() && (line[i] == '-' || line[i] == '+'))
        negative = line[i++] == '-';
    std::int64_t value = 0;
    for (; i < line.size() && line[i] >= '0' && line[i] <= '9'; ++i)
    {
        value = value * 10 + (line[i] - '0');
        // Capping at INT_MAX + 1 keeps a long run of digits from overflowing and still lets a
        // negative number reach INT_MIN.
        if (value > static_cast<std::int64_t>(INT_MAX) + 1)
            value = static_cast<std::int64_t>(INT_MAX) + 1;
    }
    if (negative)
        return value > INT_MAX ? INT_MIN : static_cast<std::int32_t>(-value);
    return value > INT_MAX ? INT_MAX : static_cast<std::int32_t>(value);
}

bool ReadCachedBundleInfo(const core::string& folder, std::int64_t* outTime, dynamic_array<core::string>* outFileNames)
{
    if (outFileNames != nullptr)
        outFileNames->clear();
    // A bundle info file is a few lines; anything large is not one.
    const std::int64_t length = GetFileLength(AppendPathName(folder, kInfoFileName));
    if (length < 0 || length > 1024 * 1024)
        return false;
    core::string text;
    if (!ReadStringFromFile(&text, AppendPathName(folder, kInfoFileName)))
        return false;
    const dynamic_array<core::string> lines = SplitInfoLines(text);
    // The first line of a bundle info is negative. The cache's own "__info" starts with an
    // expiration time instead, so it is not taken for one.
    if (lines.size() < 2 || ParseInfoNumber(lines[0]) >= 0)
        return false;
    // The time is stored before the remaining checks, so a caller may find it set although the
    // result is false.
    if (outTime != nullptr)
        *outTime = ParseInfoNumber(lines[1]);
    if (lines.size() < 3)
        return false;
    if (outFileNames == nullptr)
        return true;
    const std::int32_t count = ParseInfoNumber(lines[2]);
    // The count is checked against the lines there before anything is sized by it.
    if (count < 0 || static_cast<size_t>(count) > lines.size() - 3)
        return false;
    // An info written for an empty file list therefore fails when names are asked for, but
    // succeeds when outFileNames is null.
    if (count == 0 && lines.size() == 3)
        return false;
    for (std::int32_t i = 0; i < count; ++i)
        outFileNames->push_back(lines[3 + i]);
    return true;
}

namespace
{
    // A cache below one of the sandbox's writable folders is reached only through real folders: a
    // link planted at the cache folder or one of its bundle folders must not lead a write outside.
    bool CacheFolderIsConfined(const std::string& path, std::string& problem)
    {
        const SandboxPaths paths = GetSandboxPaths();
        const size_t slash = path.rfind('/');
        if (slash == std::string::npos)
            return true;
        const std::string folder = path.substr(0, slash);
        for (const std::string* root : {&paths.documents, &paths.library, &paths.caches})
        {
            std::string base = *root;
            while (base.size() > 1 && base.back() == '/')
                base.pop_back();
            // The match must end at a whole component: "/d/lib" does not cover "/d/library". A
            // path below none of the three folders passes without a check.
            if (base.empty() || folder.compare(0, base.size(), base) != 0 || (folder.size() > base.size() && folder[base.size()] != '/'))
                continue;
            return folder.size() == base.size() || zplatform::MakeFolderBelow(base, folder, false, problem);
        }
        return true;
    }
}

bool WriteFileReplacing(const core::string& path, const core::string& text)
{
    std::string problem;
    // The check comes first, so a refused path is reported before anything is written.
    if (!CacheFolderIsConfined(std::string(path.c_str(), path.size()), problem))
    {
        ErrorStringFormat("The cache file '%s' cannot be written: %s", path.c_str(), problem.c_str());
        return false;
    }
    if (zplatform::ReplaceFileContents(std::string(path.c_str(), path.size()), text.data(), text.size(), zplatform::kReplaceFileSync, 0644, problem))
        return true;
    ErrorStringFormat("The cache file '%s' cannot be written: %s", path.c_str(), problem.c_str());
    return false;
}

// For files "a" and "b" at time 1700000000 the lines are -1, 1700000000, 2, a and b, and the
// result is 20, the bytes written. The result is 0 only on failure. Names must not be empty or
// contain a line break, or the lines would no longer match the count. The time is narrowed to int,
// the range ParseInfoNumber reads back.
int WriteCachedBundleInfo(const core::string& folder, const dynamic_array<core::string>& fileNames, std::int64_t time)
{
    char numbers[64];
    std::snprintf(numbers, sizeof(numbers), "%d\n%i\n%d\n", -1, static_cast<int>(time), static_cast<int>(fileNames.size()));
    core::string text(numbers);
    for (size_t i = 0; i < fileNames.size(); ++i)
        text += fileNames[i] + "\n";
    const core::string path = AppendPathName(folder, kInfoFileName);
    if (!WriteFileReplacing(path, text))
        return 0;
    SetFileFlags(path, 10, 10);
    return static_cast<int>(text.size());
}

// Stamps the folder as used now, by the same clock that AddEntry measures expiry with.
int WriteCachedBundleInfo(const core::string& folder, const dynamic_array<core::string>& fileNames)
{
    return WriteCachedBundleInfo(folder, fileNames, GetCacheTimeNow());
}
