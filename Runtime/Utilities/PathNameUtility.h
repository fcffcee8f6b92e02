#pragma once

// Path-name manipulation on engine strings; "/" is the only separator.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"

// a if b is empty, b if a is empty, else a and b joined by exactly one "/".
core::string AppendPathName(const core::string& a, const core::string& b);
// path when ext is empty, else path + "." + ext.
core::string AppendPathNameExtension(const core::string& path, const core::string& ext);
// The text after the last "." of the last component; empty when that component has none.
core::string GetPathNameExtension(const core::string& path);
// path up to the last "." when that "." lies in the last component; else path unchanged.
core::string RemovePathNameExtension(const core::string& path);
// The text after the last "/", or the whole path.
core::string GetLastPathNameComponent(const core::string& path);
// path without its last component and the separators before it (trailing separators are
// ignored); "/" when only the root is left; empty when there is no separator.
core::string DeleteLastPathNameComponent(const core::string& path, const char* separators);
core::string RemoveLastPathComponent(const core::string& path);
// The text after the first "/", or empty.
core::string GetPathAfterFirstSlash(const core::string& path);
// path without its first character when it is at least two characters long and starts with
// "/" but not with "//"; otherwise unchanged.
core::string StripLeadingSlash(const core::string& path);
// Replaces every backslash by "/" in place; returns the end of the string.
char* ConvertBackslashesToSlashes(char* path);
void ConvertSeparatorsToSlashes(core::string& path);

// atStart: when path starts with the prefix (compared over prefixLength bytes), the text after
// it with the "/" characters that follow skipped; otherwise path unchanged. Without atStart: the
// text after the first occurrence of the prefix, or the whole path, in both cases with the "/"
// characters at that point skipped.
const char* SkipPathPrefix(const char* path, const char* prefix, size_t prefixLength, bool atStart);

// Separators normalised to "/", the first length-of-oldBase characters of path removed and the
// rest appended to newBase.
core::string RebasePath(const core::string& path, const core::string& oldBase, const core::string& newBase);

// The non-empty pieces between separators.
dynamic_array<core::string> SplitString(const char* text, size_t length, char separator);
// The same into `out` (appended); with maxParts > 0 the last part keeps the rest of the text.
void SplitString(const core::string& text, char separator, dynamic_array<core::string>& out, int maxParts = -1);

// Index of the first/last character in (or, for FindLastNotOf, not in) the set, searching from
// position (forwards from it, or backwards from it for the Last forms; -1 or beyond the end
// means the end); -1 when none.
int FindFirstOf(const char* text, const char* set, int position = 0);
int FindLastOf(const char* text, const char* set, int position = -1);
int FindLastNotOf(const char* text, const char* set, int position = -1);

inline bool IsPathSeparator(char c) { return c == '/'; }
