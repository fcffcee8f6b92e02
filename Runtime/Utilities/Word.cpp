/*
 * Implements the engine's text helpers over plain C strings and core::string: formatting, number
 * parsing, comparison, searching, splitting and Unicode conversion. Most public functions are thin
 * forms of a shared core: printf-style calls end in VFormatString, number output in
 * FormatIntoString, integer parsing in ParseDecimal and the placeholder functions in
 * SubstitutePlaceholders. Character tests and case folding cover ASCII only and do not depend on
 * the locale. The Unicode wrappers run the detailed converters in lenient mode and reduce their
 * result codes to a bool. The code keeps no mutable global state; results are returned by value or
 * written to buffers the caller provides.
 */
#include "Runtime/Utilities/Word.h"

#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Utilities/CRC32.h"

#include <cstdio>
#include <cstring>

namespace
{
    // Includes the terminator, so the longest formatted result has 10239 characters.
    const size_t kFormatBufferSize = 10240;

    // Takes an unsigned byte so that values from 0x80 up compare as large numbers and pass through
    // unchanged, which leaves multi-byte UTF-8 sequences intact.
    inline unsigned char FoldAscii(unsigned char c)
    {
        return (c >= 'A' && c <= 'Z') ? (unsigned char)(c + ('a' - 'A')) : c;
    }

    inline bool IsWhiteSpace(char c)
    {
        // 9 to 13 are tab, line feed, vertical tab, form feed and carriage return.
        return c == ' ' || (c >= 9 && c <= 13);
    }

    inline bool IsDigit(char c)
    {
        return c >= '0' && c <= '9';
    }

    inline bool IsAsciiLetter(char c)
    {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }

    // Sign and digits of [text, end): the magnitude wraps modulo 2^64.
    uint64_t ParseDecimal(const char* text, const char* end, bool& negative, bool& hadSign)
    {
        negative = false;
        hadSign = false;
        while (text < end && IsWhiteSpace(*text))
            ++text;
        // At most one sign is taken and white space is not skipped again, so "- 5" and "+-5" both
        // yield no digits and the value 0.
        if (text < end && (*text == '+' || *text == '-'))
        {
            negative = *text == '-';
            hadSign = true;
            ++text;
        }
        // Saturates at the largest 64-bit value: callers clamp to their own range.
        uint64_t value = 0;
        while (text < end && IsDigit(*text))
        {
            const uint64_t digit = (uint64_t)(*text - '0');
            // The test is made before multiplying, so the product cannot overflow. With
            // 1844674407370955161 so far, a digit 5 gives exactly UINT64_MAX and a digit 6
            // saturates; once saturated, further digits leave the value there.
            value = value > (UINT64_MAX - digit) / 10u ? UINT64_MAX : value * 10u + digit;
            ++text;
        }
        return value;
    }

    inline const char* EndOf(const char* text)
    {
        return text + strlen(text);
    }

    // The attribute makes the compiler check the arguments against the format string.
    core::string FormatIntoString(const char* format, ...) __attribute__((format(printf, 1, 2)));
    core::string FormatIntoString(const char* format, ...)
    {
        // Large enough for any 64-bit integer, which takes at most 20 characters with its sign.
        char buffer[64];
        va_list args;
        va_start(args, format);
        int length = vsnprintf(buffer, sizeof(buffer), format, args);
        va_end(args);
        if (length < 0)
            length = 0;
        // vsnprintf returns the length the full text would have, so 64 or more means it was cut.
        // The first pass used up the argument list, which is why it is started again for the
        // second.
        if ((size_t)length >= sizeof(buffer))
        {
            // Doubles of large magnitude ("%f") need more than the small buffer.
            va_start(args, format);
            core::string result = VFormatString(format, args);
            va_end(args);
            return result;
        }
        return core::string(buffer, (size_t)length, kMemString);
    }

    unsigned char HexDigitValue(char c)
    {
        if (c >= '0' && c <= '9')
            return (unsigned char)(c - '0');
        if (c >= 'A' && c <= 'Z')
            return (unsigned char)(c - 'A' + 10);
        if (c >= 'a' && c <= 'z')
            return (unsigned char)(c - 'a' + 10);
        return 0;
    }
}

// ---- formatting ----

core::string VFormatString(const char* format, va_list args)
{
    // The buffer is on the stack, so a call needs over 10 KB of stack space.
    char buffer[kFormatBufferSize];
    int length = vsnprintf(buffer, sizeof(buffer), format, args);
    if (length < 0)
        length = 0;
    // The returned length is that of the uncut text: for 20000 characters it is reduced to the
    // 10239 actually stored, or the string would read past the buffer.
    if ((size_t)length > sizeof(buffer) - 1)
        length = (int)(sizeof(buffer) - 1);
    return core::string(buffer, (size_t)length, kMemString);
}

core::string FormatString(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string result = VFormatString(format, args);
    va_end(args);
    return result;
}

core::string FormatStringC(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    core::string result = VFormatString(format, args);
    va_end(args);
    return result;
}

// Returns the number of characters stored, or size itself when the text was cut, so a result equal
// to size signals truncation. A formatting error returns 0.
int VsnprintfTruncated(char* buffer, size_t size, const char* format, va_list args)
{
    int length = vsnprintf(buffer, size, format, args);
    // With a size of 0 there is no last byte, and size - 1 would wrap round.
    if (size != 0)
        buffer[size - 1] = 0;
    if (length < 0)
        return 0;
    return (size_t)length < size ? length : (int)size;
}

int SnprintfTruncated(char* buffer, size_t size, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    int result = VsnprintfTruncated(buffer, size, format, args);
    va_end(args);
    return result;
}

core::string IntToString(int32_t value)
{
    return FormatIntoString("%i", value);
}

core::string UnsignedIntToString(uint32_t value)
{
    return FormatIntoString("%u", value);
}

core::string Int64ToString(int64_t value)
{
    return FormatIntoString("%lli", (long long)value);
}

core::string UInt64ToString(uint64_t value)
{
    return FormatIntoString("%llu", (unsigned long long)value);
}

core::string DoubleToString(double value)
{
    return FormatIntoString("%f", value);
}

// Picks the unit from half of the next one upwards: 511 stays "511 B" and 512 is "0.5 KB".
// Negative counts have no size and give "Unknown".
core::string FormatBytes(int64_t bytes)
{
    if (bytes < 0)
        return core::string("Unknown");
    if (bytes <= 511)
        return FormatString("%lld B", (long long)bytes);
    if (bytes <= 524287)
        return FormatString("%01.1f KB", (double)bytes / 1024.0);
    // The integer division drops the part below a whole megabyte before scaling: 1073741823 bytes
    // become 1023 MB, and 1023 / 1024 prints as "1.00 GB".
    if (bytes > 536870911)
        return FormatString("%01.2f GB", (double)(bytes / 1048576) / 1024.0);
    return FormatString("%01.1f MB", (double)(bytes / 1024) / 1024.0);
}

namespace
{
    // One pass of placeholder substitution: writes into out when it is set and returns the
    // length of the result.
    size_t SubstitutePlaceholders(const char* message, const char* const* arguments, int count, char* out)
    {
        // Advances in the same way whether or not out is set, so a measuring pass and a writing
        // pass over the same input agree on the length. No terminator is written or counted.
        size_t length = 0;
        const char* p = message;
        while (*p != 0)
        {
            char c = *p;
            // Doubled braces are tested before placeholders, so "{{0}}" comes out as the literal
            // "{0}" and no argument is inserted.
            if (c == '{' && p[1] == '{')
            {
                if (out)
                    out[length] = '{';
                ++length;
                p += 2;
                continue;
            }
            if (c == '}' && p[1] == '}')
            {
                if (out)
                    out[length] = '}';
                ++length;
                p += 2;
                continue;
            }
            if (c != '{')
            {
                if (out)
                    out[length] = c;
                ++length;
                ++p;
                continue;
            }
            // The search starts after the opening brace and takes the nearest closing one;
            // whatever lies between belongs to the placeholder.
            const char* close = strchr(p + 1, '}');
            if (close == nullptr)
                break; // an unclosed brace ends the output
            char next = p[1];
            // One digit selects the argument, and the rest up to the closing brace is ignored:
            // "{12}" uses argument 1.
            if (IsDigit(next) && next - '0' < count)
            {
                const char* argument = arguments[next - '0'];
                size_t argumentLength = strlen(argument);
                if (out)
                    memcpy(out + length, argument, argumentLength);
                length += argumentLength;
            }
            else if (IsDigit(next))
            {
                // A digit without a matching argument keeps its placeholder, braces included, so
                // the gap stays visible in the output.
                size_t placeholderLength = (size_t)(close - p) + 1;
                if (out)
                    memcpy(out + length, p, placeholderLength);
                length += placeholderLength;
            }
            // Placeholders that start with anything but a digit reach this point without output
            // and so vanish: "a{x}b" becomes "ab".
            p = close + 1;
        }
        return length;
    }

    // Collects C strings until a null pointer, which callers must pass last because nothing else
    // marks the end of the list. maxArguments may not exceed the 20 slots of the array.
    core::string FormatPlaceholdersVa(const char* message, int maxArguments, va_list args)
    {
        const char* arguments[20];
        int count = 0;
        for (;;)
        {
            const char* argument = va_arg(args, const char*);
            if (argument == nullptr)
                break;
            // Surplus arguments are still read, so that the loop reaches the terminating null, but
            // they are not stored.
            if (count < maxArguments)
                arguments[count++] = argument;
        }
        return FormatWithPlaceholdersArray(message, arguments, count, maxArguments);
    }
}

core::string FormatWithPlaceholdersArray(const char* message, const char* const* arguments, int argumentCount, int maxArguments)
{
    if (argumentCount > maxArguments)
        argumentCount = maxArguments;
    // With no arguments the message is returned unprocessed, so "{{" stays doubled here although
    // it would collapse if there were an argument.
    if (argumentCount <= 0)
        return core::string(message);

    // The measuring pass gives the exact size, so the writing pass below needs no bounds checks.
    // Message and arguments must not change in between.
    size_t length = SubstitutePlaceholders(message, arguments, argumentCount, nullptr);
    const size_t kStackLimit = 2000;
    char stackBuffer[kStackLimit];
    char* buffer = stackBuffer;
    // One byte is for the terminator: a result of 1999 characters still fits on the stack, and
    // 2000 go to temporary memory.
    if (length + 1 > kStackLimit)
        buffer = (char*)MallocWithLabel(length + 1, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    SubstitutePlaceholders(message, arguments, argumentCount, buffer);
    buffer[length] = 0;
    // The result has to be built before the temporary buffer is freed below.
    core::string result(buffer, length, kMemString);
    if (buffer != stackBuffer)
        FreeWithLabel(buffer, kMemTempAlloc);
    return result;
}

core::string FormatWithPlaceholders(const char* message, ...)
{
    va_list args;
    va_start(args, message);
    core::string result = FormatPlaceholdersVa(message, 10, args);
    va_end(args);
    return result;
}

// The same as FormatWithPlaceholders but reading up to 20 arguments. As a placeholder selects by
// one digit, only the first ten can be reached.
core::string FormatIndexed(const char* message, ...)
{
    va_list args;
    va_start(args, message);
    core::string result = FormatPlaceholdersVa(message, 20, args);
    va_end(args);
    return result;
}

// ---- parsing ----

int32_t StringToInt(const char* text)
{
    return StringToInt(text, strlen(text));
}

// Reads at most length characters and stops sooner at the first one that is not a digit, so
// "12345" with a length of 3 gives 123.
int32_t StringToInt(const char* text, size_t length)
{
    bool negative, hadSign;
    // Saturates: "99999999999" is the largest int, not whatever its low bits happen to be.
    const uint64_t value = ParseDecimal(text, text + length, negative, hadSign);
    // The negative range reaches one further than the positive: a magnitude of 2147483648 or more
    // becomes INT32_MIN without negating a value that int32_t cannot hold.
    if (negative)
        return value >= (uint64_t)INT32_MAX + 1u ? INT32_MIN : -(int32_t)value;
    return value >= (uint64_t)INT32_MAX ? INT32_MAX : (int32_t)value;
}

// Clamps as the 32-bit form does, with the limits of int64_t. A number beyond 64 bits arrives here
// already saturated and is clamped as well.
int64_t StringToInt64(const char* text)
{
    bool negative, hadSign;
    const uint64_t value = ParseDecimal(text, EndOf(text), negative, hadSign);
    if (negative)
        return value >= (uint64_t)INT64_MAX + 1u ? INT64_MIN : -(int64_t)value;
    return value >= (uint64_t)INT64_MAX ? INT64_MAX : (int64_t)value;
}

uint64_t StringToUInt64(const char* text)
{
    bool negative, hadSign;
    uint64_t value = ParseDecimal(text, EndOf(text), negative, hadSign);
    // Any negative number becomes 0, and values too large are already UINT64_MAX.
    return negative ? 0 : value;
}

// Reads an optional sign, digits and an optional fraction. It skips no white space and knows no
// exponent, so "1e5" gives 1 with one character consumed, and text without a number gives 0.
float SimpleStringToFloat(const char* text, int* outLength)
{
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = *p == '-';
        ++p;
    }
    // Accumulates in double and narrows once at the end, which keeps rounding errors small
    // compared with float precision.
    double value = 0.0;
    while (IsDigit(*p))
    {
        value = value * 10.0 + (double)(*p - '0');
        ++p;
    }
    if (*p == '.')
    {
        ++p;
        double weight = 0.1;
        while (IsDigit(*p))
        {
            // Each further digit weighs a tenth of the one before: ".25" adds 2 * 0.1 and then 5 *
            // 0.01.
            value += (double)(*p - '0') * weight;
            weight *= 0.1;
            ++p;
        }
    }
    // Counts the sign and the point as well: "-1.25x" reports 5, the offset at which the caller
    // can go on reading.
    if (outLength != nullptr)
        *outLength = (int)(p - text);
    return (float)(negative ? -value : value);
}

// Reads two characters for each output byte, the high half first: "7F" gives 7 * 16 + 15 = 127.
// There is no check for a terminator, so text must hold at least byteCount * 2 characters.
void HexStringToBytes(const char* text, size_t byteCount, void* outBytes)
{
    unsigned char* out = (unsigned char*)outBytes;
    for (size_t i = 0; i < byteCount; ++i)
        out[i] = (unsigned char)((HexDigitValue(text[i * 2]) << 4) + HexDigitValue(text[i * 2 + 1]));
}

// Writes exactly count * 2 lower-case characters and no terminator; the caller provides the room
// and ends the text if needed.
void BytesToHexString(const void* bytes, size_t count, char* outText)
{
    static const char kDigits[] = "0123456789abcdef";
    const unsigned char* in = (const unsigned char*)bytes;
    for (size_t i = 0; i < count; ++i)
    {
        outText[i * 2] = kDigits[in[i] >> 4];
        outText[i * 2 + 1] = kDigits[in[i] & 15];
    }
}

core::string BytesToHexString(const void* bytes, size_t count)
{
    core::string result(kMemString);
    // The string has to have its full length first, because the raw overload writes straight into
    // its storage.
    result.resize(count * 2);
    BytesToHexString(bytes, count, result.data());
    return result;
}

// ---- comparison and search ----

int StrCmp(const char* a, const char* b)
{
    // Comparing as unsigned bytes puts 0xE9 after 'e' whether or not plain char is signed.
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    // Testing one side for the terminator is enough: if the other ends first, the bytes differ and
    // the loop stops.
    while (*x != 0 && *x == *y)
    {
        ++x;
        ++y;
    }
    return (int)*x - (int)*y;
}

// Orders by the lower-case form, so '[' (91) sorts before 'A', which is folded to 97. The result
// is the difference of the folded bytes.
int StrICmp(const char* a, const char* b)
{
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    while (*x != 0 && FoldAscii(*x) == FoldAscii(*y))
    {
        ++x;
        ++y;
    }
    return (int)FoldAscii(*x) - (int)FoldAscii(*y);
}

int StrNCmp(const char* a, const char* b, size_t count)
{
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    for (size_t i = 0; i < count; ++i)
    {
        if (x[i] != y[i])
            return (int)x[i] - (int)y[i];
        // Both strings end here, and going on would read past their terminators when count is
        // larger than their length.
        if (x[i] == 0)
            return 0;
    }
    return 0;
}

int StrNICmp(const char* a, const char* b, size_t count)
{
    const unsigned char* x = (const unsigned char*)a;
    const unsigned char* y = (const unsigned char*)b;
    for (size_t i = 0; i < count; ++i)
    {
        unsigned char cx = FoldAscii(x[i]), cy = FoldAscii(y[i]);
        if (cx != cy)
            return (int)cx - (int)cy;
        if (cx == 0)
            return 0;
    }
    return 0;
}

bool BeginsWith(const char* text, const char* prefix)
{
    for (; *prefix != 0; ++text, ++prefix)
    {
        // If text is the shorter one, its terminator differs from the prefix character and ends
        // the loop, so no lengths are needed. An empty prefix matches any text.
        if (*text != *prefix)
            return false;
    }
    return true;
}

bool BeginsWithCaseInsensitive(const char* text, const char* prefix)
{
    for (; *prefix != 0; ++text, ++prefix)
    {
        if (FoldAscii((unsigned char)*text) != FoldAscii((unsigned char)*prefix))
            return false;
    }
    return true;
}

bool EndsWith(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    // Must come before the subtraction below, which would wrap round for a suffix longer than the
    // text.
    if (suffixLength > textLength)
        return false;
    return memcmp(text + textLength - suffixLength, suffix, suffixLength) == 0;
}

// Works like EndsWith but compares folded bytes one at a time, since memcmp cannot ignore case.
bool EndsWithCaseInsensitive(const char* text, size_t textLength, const char* suffix, size_t suffixLength)
{
    if (suffixLength > textLength)
        return false;
    const char* tail = text + textLength - suffixLength;
    for (size_t i = 0; i < suffixLength; ++i)
    {
        if (FoldAscii((unsigned char)tail[i]) != FoldAscii((unsigned char)suffix[i]))
            return false;
    }
    return true;
}

bool EndsWith(const char* text, const char* suffix)
{
    return EndsWith(text, strlen(text), suffix, strlen(suffix));
}

bool EndsWithCaseInsensitive(const char* text, const char* suffix)
{
    return EndsWithCaseInsensitive(text, strlen(text), suffix, strlen(suffix));
}

bool EndsWith(const core::string& text, const char* suffix)
{
    return EndsWith(text.c_str(), text.size(), suffix, strlen(suffix));
}

bool EndsWithCaseInsensitive(const core::string& text, const char* suffix)
{
    return EndsWithCaseInsensitive(text.c_str(), text.size(), suffix, strlen(suffix));
}

const char* FindString(const char* text, const char* pattern)
{
    return strstr(text, pattern);
}

// Finds pattern where the whole match lies within the first count characters. An empty pattern
// matches at once, even for a count of 0.
const char* StrNStr(const char* text, const char* pattern, size_t count)
{
    size_t patternLength = strlen(pattern);
    if (patternLength == 0)
        return text;
    if (patternLength > count)
        return nullptr;
    // Cannot wrap after the check above. A 6-character pattern with a count of 15 may start at 9
    // at the latest, and with 14 at 8.
    size_t lastStart = count - patternLength;
    for (size_t i = 0; i <= lastStart && text[i] != 0; ++i)
    {
        // The cheap first-character test avoids most calls. strncmp stops at a terminator in text,
        // so a partial match at the end is not read beyond it.
        if (text[i] == pattern[0] && strncmp(text + i, pattern, patternLength) == 0)
            return text + i;
    }
    return nullptr;
}

bool HasURLScheme(const char* text)
{
    const char* p = text;
    while (IsAsciiLetter(*p))
        ++p;
    return p != text && p[0] == ':' && p[1] == '/' && p[2] == '/';
}

bool HasURLScheme(const core::string& text)
{
    return HasURLScheme(text.c_str());
}

// ---- building and splitting ----

core::string Concat(const char* a, const char* b)
{
    size_t lengthA = strlen(a), lengthB = strlen(b);
    core::string result(kMemString);
    // Reserving the combined length up front means neither append has to grow the string.
    result.reserve(lengthA + lengthB);
    result.append(a, lengthA);
    result.append(b, lengthB);
    return result;
}

core::string Concat(const core::string& a, const char* b)
{
    size_t lengthB = strlen(b);
    core::string result(kMemString);
    result.reserve(a.size() + lengthB);
    result.append(a.c_str(), a.size());
    result.append(b, lengthB);
    return result;
}

core::string Trim(const core::string& text, const char* characters)
{
    size_t first = text.find_first_not_of(characters);
    // Text that is empty or made up of trimmed characters gives a new empty string under
    // kMemString; otherwise the result is a substring of the source.
    if (first == core::string::npos)
        return core::string(kMemString);
    size_t last = text.find_last_not_of(characters);
    // A first kept character exists, so a last one does too, at or after it, and the length is at
    // least 1.
    return core::string(text, first, last - first + 1);
}

// Appends the non-empty pieces to outParts and leaves earlier entries in place. A maxParts below 1
// means no limit; otherwise the last allowed piece takes the undivided rest, and rest chooses
// whether delimiters at its front are dropped.
void Split(const char* text, size_t length, char delimiter, dynamic_array<core::string>& outParts, int maxParts, SplitRest rest)
{
    size_t p = 0;
    int appended = 0;
    for (;;)
    {
        // Tested before delimiters are skipped, so with a limit of 1 the whole text comes back
        // unchanged, leading delimiter included.
        if (maxParts >= 1 && appended == maxParts - 1)
        {
            size_t restStart = p;
            // For ",a,,b,c," and a limit of 2 the position is 3 after "a": this mode skips the
            // second comma and appends "b,c,", the other keeps ",b,c,".
            if (rest == kSplitRestFromNextPiece)
            {
                while (restStart < length && text[restStart] == delimiter)
                    ++restStart;
            }
            // An empty rest is not appended, so fewer than maxParts pieces can result.
            if (restStart < length)
                outParts.emplace_back(text + restStart, length - restStart, kMemString);
            return;
        }
        while (p < length && text[p] == delimiter)
            ++p;
        if (p == length)
            return;
        const size_t start = p;
        while (p < length && text[p] != delimiter)
            ++p;
        outParts.emplace_back(text + start, p - start, kMemString);
        ++appended;
        // Steps over one delimiter only; others directly behind it are left for the rest or for
        // the skip loop above.
        if (p < length)
            ++p; // the delimiter that ended this piece
    }
}

void Split(const char* text, char delimiter, dynamic_array<core::string>& outParts, int maxParts)
{
    Split(text, strlen(text), delimiter, outParts, maxParts, kSplitRestAfterDelimiter);
}

void Split(const core::string& text, char delimiter, dynamic_array<core::string>& outParts, int maxParts)
{
    Split(text.c_str(), delimiter, outParts, maxParts);
}

void CopyStringTruncated(char* destination, const char* source, size_t destinationSize, size_t length)
{
    // Without room for a terminator nothing is written; this also keeps destinationSize - 1 from
    // wrapping.
    if (destinationSize == 0)
        return;
    // The smaller of the two limits applies: with a size of 6, a length of 8 copies five
    // characters and a length of 2 copies two. Source must hold that many, as its terminator is
    // not looked for.
    size_t count = length < destinationSize - 1 ? length : destinationSize - 1;
    memcpy(destination, source, count);
    destination[count] = 0;
}

void CopyStringTruncated(char* destination, const char* source, size_t destinationSize)
{
    CopyStringTruncated(destination, source, destinationSize, strlen(source));
}

core::string ToLower(const core::string& text)
{
    // The copy is made under the label of the source and changed in place, so the result lives in
    // the same kind of memory as the input.
    core::string result(text.c_str(), text.size(), text.get_memory_label());
    char* p = result.data();
    for (size_t i = 0; i < result.size(); ++i)
        p[i] = (char)FoldAscii((unsigned char)p[i]);
    return result;
}

core::string ToUpper(const core::string& text)
{
    core::string result(text.c_str(), text.size(), text.get_memory_label());
    char* p = result.data();
    for (size_t i = 0; i < result.size(); ++i)
    {
        // Converts a to z only; every other byte, including those of multi-byte characters, is
        // kept.
        if (p[i] >= 'a' && p[i] <= 'z')
            p[i] = (char)(p[i] - ('a' - 'A'));
    }
    return result;
}

// ---- Unicode ----

namespace
{
    const uint32_t kReplacementCharacter = 0xFFFD;
    const uint32_t kMaxBMP = 0xFFFF;
    const uint32_t kMaxUTF16 = 0x10FFFF;
    const uint32_t kSurrogateHighStart = 0xD800;
    const uint32_t kSurrogateHighEnd = 0xDBFF;
    const uint32_t kSurrogateLowStart = 0xDC00;
    const uint32_t kSurrogateLowEnd = 0xDFFF;

    // Trailing bytes that follow a lead byte.
    const unsigned char kTrailingBytesForUTF8[256] = {
        0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
        0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
        0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
        0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
        0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
        0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0, 0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,
        1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1, 1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,
        2,2,2,2,2,2,2,2,2,2,2,2,2,2,2,2, 3,3,3,3,3,3,3,3,4,4,4,4,5,5,5,5
    };

    // Removes the lead-byte marks and continuation bits accumulated while decoding.
    const uint32_t kOffsetsFromUTF8[6] = { 0x00000000u, 0x00003080u, 0x000E2080u, 0x03C82080u, 0xFA082080u, 0x82082080u };

    // Indexed by the total number of bytes in the sequence. The entry for 1 is zero, so a
    // single-byte character is written unchanged.
    const unsigned char kFirstByteMark[7] = { 0x00, 0x00, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC };

    // Checks one sequence whose length was derived from its lead byte. All length bytes must be
    // readable, so the caller tests the remaining input first.
    bool IsLegalUTF8(const unsigned char* source, int length)
    {
        unsigned char a;
        const unsigned char* p = source + length;
        // Works from the last byte to the first: a length of 3 enters at case 3 and falls through
        // to the checks on the second and the lead byte. Lengths of 5 and more are refused by the
        // default.
        switch (length)
        {
            default:
                return false;
            case 4:
                if ((a = *--p) < 0x80 || a > 0xBF)
                    return false;
                [[fallthrough]];
            case 3:
                if ((a = *--p) < 0x80 || a > 0xBF)
                    return false;
                [[fallthrough]];
            case 2:
                if ((a = *--p) > 0xBF)
                    return false;
                // The lead byte narrows the range of the second: E0 and F0 exclude overlong forms,
                // ED excludes surrogates and F4 excludes values beyond U+10FFFF.
                switch (*source)
                {
                    case 0xE0: if (a < 0xA0) return false; break;
                    case 0xED: if (a > 0x9F) return false; break;
                    case 0xF0: if (a < 0x90) return false; break;
                    case 0xF4: if (a > 0x8F) return false; break;
                    default: if (a < 0x80) return false;
                }
                [[fallthrough]];
            case 1:
                // 0x80 to 0xBF are continuation bytes without a lead, and C0 and C1 could start
                // only overlong forms.
                if (*source >= 0x80 && *source < 0xC2)
                    return false;
        }
        return *source <= 0xF4;
    }
}

// Decodes until the input ends or a problem stops it. outputUnitCount is set on every outcome and
// covers the units written before the stop. Negative counts are treated as 0.
UnicodeConversionResult ConvertUTF8toUTF16Detailed(const char* sourceBytes, int sourceByteCount, uint16_t* output, int outputCapacity, int& outputUnitCount, bool strict)
{
    UnicodeConversionResult result = kUnicodeConversionOK;
    const unsigned char* source = (const unsigned char*)sourceBytes;
    const unsigned char* sourceEnd = source + (sourceByteCount > 0 ? sourceByteCount : 0);
    uint16_t* target = output;
    uint16_t* targetEnd = output + (outputCapacity > 0 ? outputCapacity : 0);

    while (source < sourceEnd)
    {
        uint32_t ch = 0;
        int extraBytes = kTrailingBytesForUTF8[*source];
        // Has to precede the legality check, which reads the whole sequence. A sequence cut off by
        // the end of input is therefore reported as exhausted, not as illegal.
        if (extraBytes >= sourceEnd - source)
        {
            result = kUnicodeSourceExhausted;
            break;
        }
        if (!IsLegalUTF8(source, extraBytes + 1))
        {
            result = kUnicodeSourceIllegal;
            break;
        }
        // Enters at the number of trailing bytes and falls through, shifting by six bits for each
        // byte that is still to come.
        switch (extraBytes)
        {
            case 5: ch += *source++; ch <<= 6; [[fallthrough]];
            case 4: ch += *source++; ch <<= 6; [[fallthrough]];
            case 3: ch += *source++; ch <<= 6; [[fallthrough]];
            case 2: ch += *source++; ch <<= 6; [[fallthrough]];
            case 1: ch += *source++; ch <<= 6; [[fallthrough]];
            case 0: ch += *source++;
        }
        // The marker bits were added along with the data and come off in one subtraction. For E2
        // 82 AC the sum is 0xE412C, and minus 0xE2080 that leaves 0x20AC.
        ch -= kOffsetsFromUTF8[extraBytes];

        // Checked only when there is a unit to store, so input that exactly fills the output still
        // ends with OK.
        if (target >= targetEnd)
        {
            source -= extraBytes + 1;
            result = kUnicodeTargetExhausted;
            break;
        }
        if (ch <= kMaxBMP)
        {
            if (ch >= kSurrogateHighStart && ch <= kSurrogateLowEnd)
            {
                if (strict)
                {
                    source -= extraBytes + 1;
                    result = kUnicodeSourceIllegal;
                    break;
                }
                *target++ = (uint16_t)kReplacementCharacter;
            }
            else
            {
                *target++ = (uint16_t)ch;
            }
        }
        else if (ch > kMaxUTF16 && strict)
        {
            source -= extraBytes + 1;
            result = kUnicodeSourceIllegal;
            break;
        }
        else
        {
            // One unit per character: nothing beyond the basic plane is kept.
            *target++ = (uint16_t)kReplacementCharacter;
        }
    }
    outputUnitCount = (int)(target - output);
    return result;
}

// Encodes one character per round, joining surrogate pairs. Strict mode stops at an unpaired
// surrogate, lenient mode encodes it like any other unit. The byte count covers what was written
// before a stop.
UnicodeConversionResult ConvertUTF16toUTF8Detailed(const uint16_t* source, int sourceUnitCount, char* outputBytes, int outputCapacity, int& outputByteCount, bool strict)
{
    UnicodeConversionResult result = kUnicodeConversionOK;
    const uint16_t* sourceEnd = source + (sourceUnitCount > 0 ? sourceUnitCount : 0);
    unsigned char* output = (unsigned char*)outputBytes;
    unsigned char* target = output;
    unsigned char* targetEnd = output + (outputCapacity > 0 ? outputCapacity : 0);

    while (source < sourceEnd)
    {
        const uint16_t* oldSource = source;
        uint32_t ch = *source++;
        if (ch >= kSurrogateHighStart && ch <= kSurrogateHighEnd)
        {
            // The bounds test comes first, so a high surrogate at the very end is treated as
            // unpaired without reading beyond the input.
            if (source < sourceEnd && *source >= kSurrogateLowStart && *source <= kSurrogateLowEnd)
            {
                uint32_t ch2 = *source++;
                // Each half carries ten bits above the base 0x10000: D83D DE00 gives 0xF400 +
                // 0x200 + 0x10000 = 0x1F600.
                ch = ((ch - kSurrogateHighStart) << 10) + (ch2 - kSurrogateLowStart) + 0x10000;
            }
            else if (strict)
            {
                source = oldSource;
                result = kUnicodeSourceIllegal;
                break;
            }
            // Lenient: an unpaired high surrogate is written as its own three bytes.
        }
        else if (strict && ch >= kSurrogateLowStart && ch <= kSurrogateLowEnd)
        {
            source = oldSource;
            result = kUnicodeSourceIllegal;
            break;
        }

        int bytesToWrite;
        if (ch < 0x80)
            bytesToWrite = 1;
        else if (ch < 0x800)
            bytesToWrite = 2;
        else if (ch < 0x10000)
            bytesToWrite = 3;
        else if (ch < 0x200000)
            bytesToWrite = 4;
        else
        {
            bytesToWrite = 3;
            ch = kReplacementCharacter;
        }

        // The room for the whole character is checked before its first byte is written, so the
        // output does not end in a partial sequence.
        if (targetEnd - target < bytesToWrite)
        {
            source = oldSource;
            result = kUnicodeTargetExhausted;
            break;
        }
        // Moves past the character, fills it from the last byte backwards, since the low six bits
        // come off first, and then moves forward again below.
        target += bytesToWrite;
        switch (bytesToWrite)
        {
            // Setting bit 7 and clearing bit 6 makes a continuation byte. 0x20AC gives AC, then
            // 82, and the remaining 2 joins the mark E0 as E2.
            case 4: *--target = (unsigned char)((ch | 0x80) & 0xBF); ch >>= 6; [[fallthrough]];
            case 3: *--target = (unsigned char)((ch | 0x80) & 0xBF); ch >>= 6; [[fallthrough]];
            case 2: *--target = (unsigned char)((ch | 0x80) & 0xBF); ch >>= 6; [[fallthrough]];
            case 1: *--target = (unsigned char)(ch | kFirstByteMark[bytesToWrite]);
        }
        target += bytesToWrite;
    }
    outputByteCount = (int)(target - output);
    return result;
}

bool ConvertUTF8toUTF16(const char* source, int sourceByteCount, uint16_t* output, int& outputUnitCount)
{
    // The output holds one unit per input byte, which is always enough.
    UnicodeConversionResult result = ConvertUTF8toUTF16Detailed(source, sourceByteCount, output, sourceByteCount, outputUnitCount, false);
    // A sequence cut off at the end still counts as success, and the characters before it are
    // kept.
    if (result == kUnicodeConversionOK || result == kUnicodeSourceExhausted)
        return true;
    // For malformed input the count is reset, so callers see no partial text although the buffer
    // may already hold some units.
    outputUnitCount = 0;
    return false;
}

// Output must have room for four bytes per source unit. A single unit takes at most three and a
// surrogate pair four, so this is enough for any input.
bool ConvertUTF16toUTF8(const uint16_t* source, int sourceUnitCount, char* output, int& outputByteCount)
{
    UnicodeConversionResult result = ConvertUTF16toUTF8Detailed(source, sourceUnitCount, output, sourceUnitCount * 4, outputByteCount, false);
    if (result == kUnicodeConversionOK)
        return true;
    outputByteCount = 0;
    return false;
}

// Equals the CRC-32 of the name's UTF-8 bytes, whichever branch computes it. A null name hashes to
// 0.
uint32_t PropertyNameHash(ScriptingStringObject* name)
{
    if (name == nullptr)
        return 0;
    ScriptingStringChars chars = ScriptingStringGetChars(name);
    bool ascii = true;
    for (int i = 0; i < chars.length; ++i)
    {
        // ASCII units are their own UTF-8 bytes, so such names can be hashed directly without
        // building a converted string.
        if (chars.chars[i] >= 128)
        {
            ascii = false;
            break;
        }
    }
    uint32_t crc = CRC32Begin();
    if (ascii)
    {
        for (int i = 0; i < chars.length; ++i)
        {
            unsigned char low = (unsigned char)chars.chars[i];
            crc = CRC32Update(crc, &low, 1);
        }
    }
    else
    {
        // One unit of 128 or more sends the whole name through UTF-8, since its byte sequence then
        // differs from its units. The converted copy lives only for this block.
        core::string utf8 = ScriptingStringToCoreString(name, kMemTempAlloc);
        crc = CRC32Update(crc, utf8.c_str(), utf8.size());
    }
    return CRC32Finish(crc);
}
