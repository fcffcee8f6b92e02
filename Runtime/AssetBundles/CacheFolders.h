#pragma once

// Names and info files of the download cache. A cache folder holds "__info" (the cache info
// file) and one folder per bundle name with one folder per version hash inside; a bundle folder
// holds "__data" (the converted archive) and "__info" (the bundle info file).
//
// Bundle names come from scripts and URLs: a name that could leave its folder ("/", "\", "..",
// empty, only dots) is refused, so no cache path can ever point outside the cache.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>

// The cache's wall clock (seconds since 1970); tests replace it.
typedef std::int64_t (*CacheClockFunction)();
void SetCacheClockFunction(CacheClockFunction function);   // null: the system clock
std::int64_t GetCacheTimeNow();

// A bundle or cache folder name that stays inside its parent: not empty, not only dots, without
// "/", "\", ".." or control characters.
bool IsSafeCacheFolderName(const core::string& name);
// True when path lies strictly inside root (lexically, with no ".." component): the only paths
// the cache ever deletes.
bool IsPathInsideFolder(const core::string& path, const core::string& root);

// 32 lowercase hexadecimal digits, the 16 bytes in storage order.
core::string Hash128ToHexString(const Hash128& hash);
// "<bundle name>/<version hash>"; empty (logged) when the bundle name is not safe.
core::string GetCachedBundleFolder(const core::string& url, const core::string& name, const Hash128& hash);
// The SHA-1 of the URL's last component (and the hash when it is not zero) as 40 hex digits;
// empty when that component is not a safe name.
core::string GetLegacyCachedBundleFolder(const core::string& url, const Hash128& hash);

// The lines of an info text, empty lines skipped.
dynamic_array<core::string> SplitInfoLines(const core::string& text);
// Leading white space, one sign, decimal digits up to the first non-digit; no digits gives 0.
// Values beyond 32 bits saturate.
std::int32_t ParseInfoNumber(const core::string& line);

// Reads "__info" of a bundle folder: -1 (any negative), time, N, N names. A damaged file (short,
// a count that is negative or larger than the lines that follow) reads as no entry. Either
// output may be null.
bool ReadCachedBundleInfo(const core::string& folder, std::int64_t* outTime, dynamic_array<core::string>* outFileNames);
// Writes "__info" of a bundle folder, replacing any old one as a whole (a failed write leaves the
// old file). The length of the text, 0 on failure.
int WriteCachedBundleInfo(const core::string& folder, const dynamic_array<core::string>& fileNames, std::int64_t time);
int WriteCachedBundleInfo(const core::string& folder, const dynamic_array<core::string>& fileNames);

// Writes a whole file through a temporary sibling of a unique name (never through a link planted
// in the folder), synced, and a rename, then syncs the folder: readers see the old file or the new
// one, never a part, also after a power loss. Failures are logged.
bool WriteFileReplacing(const core::string& path, const core::string& text);
