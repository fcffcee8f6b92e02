/*
 * Parses version texts into EngineVersion and holds the engine's own version strings. One
 * constexpr parser serves both uses: the compiler runs it on kEngineVersionText to produce
 * CurrentEngineVersion, and EngineVersion::Parse runs it on caller text and logs failures. The
 * read helpers advance a shared cursor and record the first error in ParseResult, which also keeps
 * the fields read before it.
 */
#include "Runtime/Utilities/EngineVersion.h"
#include "Runtime/Logging/LogAssert.h"

#include <cstdio>

namespace
{
    const char kEngineBranch[] = "2018.2/release";
    // Must be constexpr, since ParseVersion reads its characters at compile time;
    // kEngineFullVersion repeats this text and has to be changed with it.
    constexpr char kEngineVersionText[] = "2018.2.8f1";
    const char kEngineFullVersion[] = "2018.2.8f1 (ae1180820377)";

    enum ParseError
    {
        kParseOK,
        kParseExpectedSeparator,
        kParseExpectedDigit,
        kParseExpectedReleaseType
    };

    struct ParseResult
    {
        EngineVersion version;
        ParseError error = kParseOK;
        char offending = 0;
    };

    constexpr bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    // Reads decimal digits into `out`; the end of the text leaves it 0.
    constexpr bool ReadNumber(const char*& p, std::int32_t& out, ParseResult& result)
    {
        if (*p == '\0')
            return true;
        if (!IsDigit(*p))
        {
            result.error = kParseExpectedDigit;
            result.offending = *p;
            return false;
        }
        // The 64-bit value leaves room for one more digit before the clamp. Excess digits are
        // still consumed, so parsing resumes after the whole run.
        std::int64_t value = 0;
        while (IsDigit(*p))
        {
            // Saturate instead of overflowing on absurdly long digit runs.
            if (value < 0x7FFFFFFF)
                value = value * 10 + (*p - '0');
            if (value > 0x7FFFFFFF)
                value = 0x7FFFFFFF;
            ++p;
        }
        out = static_cast<std::int32_t>(value);
        return true;
    }

    // Ending early is no error: "2018.2" leaves patch 0. "2018.2f1" does fail, because 'f' stands
    // where the second dot is expected.
    constexpr bool ReadSeparatedNumber(const char*& p, std::int32_t& out, ParseResult& result)
    {
        if (*p == '\0')
            return true;
        if (*p != '.')
        {
            result.error = kParseExpectedSeparator;
            result.offending = *p;
            return false;
        }
        ++p;
        return ReadNumber(p, out, result);
    }

    constexpr ParseResult ParseVersion(const char* text)
    {
        ParseResult result;
        // Null parses like an empty text and gives 0.0.0 with release type kFinal.
        const char* p = text != nullptr ? text : "";
        EngineVersion& v = result.version;
        if (!ReadNumber(p, v.major, result)) return result;
        if (!ReadSeparatedNumber(p, v.minor, result)) return result;
        if (!ReadSeparatedNumber(p, v.patch, result)) return result;

        switch (*p)
        {
            case '\0': v.releaseType = EngineVersion::kFinal; break;
            case 'a': case 'A': v.releaseType = EngineVersion::kAlpha; ++p; break;
            case 'b': case 'B': v.releaseType = EngineVersion::kBeta; ++p; break;
            case 'f': case 'F': v.releaseType = EngineVersion::kFinal; ++p; break;
            case 'p': case 'P': v.releaseType = EngineVersion::kPatch; ++p; break;
            // Returns before a revision is read, so whatever follows the 'x' is ignored and
            // revision stays 0.
            case 'x': case 'X': v.releaseType = EngineVersion::kExperimental; return result;
            default:
                result.error = kParseExpectedReleaseType;
                result.offending = *p;
                return result;
        }
        // The return value can be dropped because a failure is already recorded in result. Text
        // after the revision digits is not examined.
        ReadNumber(p, v.revision, result);
        return result;
    }

    constexpr ParseResult kCurrent = ParseVersion(kEngineVersionText);
    // A malformed kEngineVersionText stops the build here.
    static_assert(kCurrent.error == kParseOK);
}

// Evaluated at compile time, so it is ready before any static initialiser runs.
constinit const EngineVersion CurrentEngineVersion = kCurrent.version;

EngineVersion EngineVersion::Parse(const char* text)
{
    const ParseResult result = ParseVersion(text);
    if (result.error != kParseOK)
    {
        const char* expected = result.error == kParseExpectedSeparator ? "separator (.)"
            : result.error == kParseExpectedDigit ? "number digit(0 - 9)"
            : "release type(a|b|f|p|x)";
        char message[160];
        std::snprintf(message, sizeof(message), "Invalid version provided - %s or end of string expected, got %c", expected, result.offending);
        LogString(message, 0, __FILE__, __LINE__, kLogModeError, 0, 0);
    }
    // After an error, unread fields keep their zero defaults, and a zero releaseType equals
    // kAlpha.
    return result.version;
}

const char* GetEngineBranch()
{
    return kEngineBranch;
}

const char* GetEngineFullVersion()
{
    return kEngineFullVersion;
}

const char* GetEngineVersionText()
{
    return kEngineVersionText;
}
