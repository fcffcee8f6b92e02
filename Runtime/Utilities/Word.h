#pragma once

// String utilities over C strings and engine strings: printf-style formatting, number <-> text,
// byte-size and placeholder formatting, comparison and search, splitting and trimming,
// hexadecimal text and UTF-8 <-> UTF-16 conversion. Strings returned are new engine strings
// under label 68 unless said otherwise.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"

#include <cstdarg>
#include <cstdint>

struct ScriptingStringObject;

// ---- formatting ----

// vsnprintf into a 10240-byte buffer; output beyond 10239 characters is cut off.
core::string FormatString(const char* format, ...) __attribute__((format(printf, 1, 2)));
core::string VFormatString(const char* format, va_list args);
// The same under another name some callers use.
core::string FormatStringC(const char* format, ...) __attribute__((format(printf, 1, 2)));

// vsnprintf, then the last byte of the buffer is zeroed; returns min(size, full length).
int VsnprintfTruncated(char* buffer, size_t size, const char* format, va_list args);
int SnprintfTruncated(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));

core::string IntToString(int32_t value);
core::string UnsignedIntToString(uint32_t value);
core::string Int64ToString(int64_t value);
core::string UInt64ToString(uint64_t value);
core::string DoubleToString(double value);
inline core::string UIntToString(uint32_t value) { return UnsignedIntToString(value); }

// "Unknown", "%lld B", "%01.1f KB", "%01.1f MB" or "%01.2f GB".
core::string FormatBytes(int64_t bytes);

// Replaces {0} ... {9} by the C-string arguments that follow the message; the list ends with
// a null argument. {{ and }} give single braces. At most ten arguments are taken.
core::string FormatWithPlaceholders(const char* message, ...);
// The same with at most twenty arguments (the text and GUI code's form).
core::string FormatIndexed(const char* message, ...);
// The common worker: at most maxArguments of the argumentCount given are used.
core::string FormatWithPlaceholdersArray(const char* message, const char* const* arguments, int argumentCount, int maxArguments);

// ---- parsing ----

// Leading white space (bytes 9 to 13 and 32), one optional sign, decimal digits; saturates at
// the type's limits on overflow; no digits gives 0.
int32_t StringToInt(const char* text);
int32_t StringToInt(const char* text, size_t length);
inline int32_t StringToInt(const core::string& text) { return StringToInt(text.c_str(), text.size()); }
int64_t StringToInt64(const char* text);
inline int64_t StringToInt64(const core::string& text) { return StringToInt64(text.c_str()); }
// As StringToInt64, but a leading minus sign gives 0.
uint64_t StringToUInt64(const char* text);
inline uint64_t StringToUInt64(const core::string& text) { return StringToUInt64(text.c_str()); }

// Optional sign, digits, optionally "." and digits; no exponent. outLength receives the
// characters consumed.
float SimpleStringToFloat(const char* text, int* outLength = nullptr);

// Each pair of characters gives one byte, high digit first (not validated).
void HexStringToBytes(const char* text, size_t byteCount, void* outBytes);
// Two lower-case digits per byte; no terminator is written.
void BytesToHexString(const void* bytes, size_t count, char* outText);
core::string BytesToHexString(const void* bytes, size_t count);

// ---- comparison and search (case-insensitive forms fold only A to Z) ----

int StrCmp(const char* a, const char* b);
int StrICmp(const char* a, const char* b);
int StrNCmp(const char* a, const char* b, size_t count);
int StrNICmp(const char* a, const char* b, size_t count);

bool BeginsWith(const char* text, const char* prefix);
bool BeginsWithCaseInsensitive(const char* text, const char* prefix);
inline bool BeginsWith(const core::string& text, const char* prefix) { return BeginsWith(text.c_str(), prefix); }
inline bool BeginsWithCaseInsensitive(const core::string& text, const char* prefix) { return BeginsWithCaseInsensitive(text.c_str(), prefix); }

bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool EndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength);
bool EndsWith(const char* text, const char* suffix);
bool EndsWithCaseInsensitive(const char* text, const char* suffix);
bool EndsWith(const core::string& text, const char* suffix);
bool EndsWithCaseInsensitive(const core::string& text, const char* suffix);

// The first occurrence of pattern, or null.
const char* FindString(const char* text, const char* pattern);
// The first occurrence starting no later than count - length(pattern) and before the text's
// terminator; an empty pattern gives the text, a pattern longer than count null.
const char* StrNStr(const char* text, const char* pattern, size_t count);
inline const char* FindSubstringBounded(const char* text, const char* pattern, size_t length) { return StrNStr(text, pattern, length); }

// One or more ASCII letters followed by "://".
bool HasURLScheme(const core::string& text);
bool HasURLScheme(const char* text);

// ---- building and splitting ----

core::string Concat(const char* a, const char* b);
core::string Concat(const core::string& a, const char* b);

// The part between the first and the last character not in characters (source's label); a
// string made only of such characters gives an empty string under label 68.
core::string Trim(const core::string& text, const char* characters = " \t\n\r");

// Appends the non-empty pieces between delimiters. With maxParts m >= 2 the rest of the text
// after the (m - 1)-th piece is the last piece; maxParts 1 keeps the text whole; 0 or less
// means no limit.
void Split(const core::string& text, char delimiter, dynamic_array<core::string>& outParts, int maxParts = 0);
void Split(const char* text, char delimiter, dynamic_array<core::string>& outParts, int maxParts = 0);

// Where the last piece of a limited split starts.
enum SplitRest
{
    kSplitRestAfterDelimiter, // right after the delimiter that ended the previous piece, unchanged
    kSplitRestFromNextPiece   // at the next non-empty piece (the delimiters before it skipped)
};
// The common worker over text[0, length): the non-empty pieces between delimiters; with
// maxParts >= 1, once maxParts - 1 pieces are appended the rest of the text (by the rest rule,
// when not empty) is the last piece; 0 or less means no limit.
void Split(const char* text, size_t length, char delimiter, dynamic_array<core::string>& outParts, int maxParts, SplitRest rest);

// Copies min(length, destinationSize - 1) bytes and terminates.
void CopyStringTruncated(char* destination, const char* source, size_t destinationSize, size_t length);
void CopyStringTruncated(char* destination, const char* source, size_t destinationSize);

// Folds A to Z to lower case; every other byte is left alone.
inline char ToLowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// ASCII case changes of a copy (same label).
core::string ToLower(const core::string& text);
core::string ToUpper(const core::string& text);

// ---- Unicode ----

// Lenient conversions. UTF-8 to UTF-16 writes one unit per character (U+FFFD above U+FFFF);
// the output needs one unit per input byte. UTF-16 to UTF-8 needs 4 bytes per input unit. A
// failed conversion reports a count of 0.
bool ConvertUTF8toUTF16(const char* source, int sourceByteCount, uint16_t* output, int& outputUnitCount);
bool ConvertUTF16toUTF8(const uint16_t* source, int sourceUnitCount, char* output, int& outputByteCount);

// Result codes of the reference conversion; the strict forms refuse surrogates and values
// above U+10FFFF.
enum UnicodeConversionResult
{
    kUnicodeConversionOK = 0,
    kUnicodeSourceExhausted = 1,
    kUnicodeTargetExhausted = 2,
    kUnicodeSourceIllegal = 3
};
UnicodeConversionResult ConvertUTF8toUTF16Detailed(const char* source, int sourceByteCount, uint16_t* output, int outputCapacity, int& outputUnitCount, bool strict);
UnicodeConversionResult ConvertUTF16toUTF8Detailed(const uint16_t* source, int sourceUnitCount, char* output, int outputCapacity, int& outputByteCount, bool strict);

// CRC-32 of a managed string's name: over the low bytes of the units when all are below 128,
// else over its UTF-8 form; 0 for a null string.
uint32_t PropertyNameHash(ScriptingStringObject* name);
