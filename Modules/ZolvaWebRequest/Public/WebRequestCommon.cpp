/*
 * Holds the error texts, the ASCII comparisons without regard to case, the header list and the
 * checks that keep request headers well formed. SetHeader is the checked way in: name, then value,
 * then the system headers, and only then Set, which stores or joins without checking anything.
 * Failures come back as web request error codes, with 0 for success. The functions share no
 * mutable state, and a HeaderHelper has no lock of its own.
 */
#include "Modules/ZolvaWebRequest/Public/WebRequestCommon.h"

#include <cstring>

namespace
{
    const char* const kWebErrorTexts[] = {
        "Unknown Error",
        "Backend Initialization Error",
        "Unsupported Protocol",
        "Malformed URL",
        "Cannot resolve proxy",
        "Cannot resolve destination host",
        "Cannot connect to destination host",
        "Access denied",
        "Generic/unknown HTTP error",
        "Unable to write data",
        "Unable to read data",
        "Out of memory",
        "Request timeout",
        "Error during HTTP POST transmission",
        "Unable to complete SSL connection",
        "Request aborted",
        "Redirect limit exceeded",
        "Received no data in response",
        "Destination host does not support SSL",
        "Failed to transmit data",
        "Failed to receive data",
        "Destination host has an erroneous SSL certificate",
        "Unable to load SSL Cipher for verification",
        "SSL CA certificate error",
        "Unrecognized content-encoding",
        "Login failed",
        "SSL shutdown failed",
        "Redirect limit is invalid",
        "Encountered invalid redirect (missing Location header?)",
        "Cannot modify request at this time",
        "Header name contains invalid characters",
        "Header value contains invalid characters",
        "Cannot override system-specified headers",
        "Request already transmitted",
        "Invalid HTTP Method",
        "Not implemented",
        "No Internet Connection",
    };
    static_assert(sizeof(kWebErrorTexts) / sizeof(kWebErrorTexts[0]) == 37, "codes 2 to 38");

    // Leaves bytes outside A to Z as they are whatever the C locale, which std::tolower would
    // follow.
    char WebLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

    bool HeaderNameEquals(const core::string& a, const char* b)
    {
        return WebRequestEqualsNoCase(a.c_str(), a.size(), b, std::strlen(b));
    }

    // Request headers the system sets or that would change the framing of the message.
    const char* const kSystemHeaders[] = {
        "Accept-Charset", "Access-Control-Request-Headers", "Access-Control-Request-Method", "Connection",
        "Content-Length", "Date", "DNT", "Expect", "Host", "Keep-Alive", "Origin", "Referer", "TE", "Trailer",
        "Transfer-Encoding", "Upgrade", "Via", "X-Zolva-Version",
    };
}

const char* GetWebErrorString(int64_t code)
{
    if (code < 2 || code > 38)
        return nullptr;
    // The table starts at code 2, so 14 reads index 12, "Request timeout".
    return kWebErrorTexts[code - 2];
}

size_t FindWebUrlControlByte(const char* url, size_t length)
{
    // The casts matter where char is signed: a UTF-8 byte such as 0xC3 would otherwise be negative
    // and count as below 0x20. A null url gives SIZE_MAX.
    for (size_t i = 0; url != nullptr && i < length; ++i)
        if (static_cast<unsigned char>(url[i]) < 0x20 || static_cast<unsigned char>(url[i]) == 0x7F)
            return i;
    return SIZE_MAX;
}

bool WebRequestEqualsNoCase(const char* a, size_t aLength, const char* b, size_t bLength)
{
    if (aLength != bLength)
        return false;
    for (size_t i = 0; i < aLength; ++i)
        if (WebLowerAscii(a[i]) != WebLowerAscii(b[i]))
            return false;
    return true;
}

bool WebRequestStartsWithNoCase(const char* text, size_t length, const char* prefix)
{
    const size_t n = std::strlen(prefix);
    // The length test comes first so that a text shorter than the prefix is not read past its end.
    return length >= n && WebRequestEqualsNoCase(text, n, prefix, n);
}

const HeaderHelper::Entry* HeaderHelper::Find(const char* name) const
{
    for (const Entry& e : m_Entries)
        if (HeaderNameEquals(e.first, name))
            return &e;
    return nullptr;
}

HeaderHelper::Entry* HeaderHelper::Find(const char* name)
{
    for (Entry& e : m_Entries)
        if (HeaderNameEquals(e.first, name))
            return &e;
    return nullptr;
}

const core::string* HeaderHelper::GetValue(const char* name) const
{
    const Entry* e = Find(name);
    return e != nullptr ? &e->second : nullptr;
}

void HeaderHelper::Set(const char* name, const char* value, bool replace)
{
    Entry* e = Find(name);
    if (e == nullptr)
    {
        // This may move the entries, so pointers from an earlier Find or GetValue must not be used
        // afterwards.
        m_Entries.emplace_back(core::string(name), core::string(value));
        return;
    }
    if (replace)
        e->second = value;
    else
    {
        // Joined in a separate string, so value is still readable if it points into this entry's
        // own text.
        core::string joined = e->second;
        joined += ",";
        joined += value;
        e->second = joined;
    }
}

int ValidateWebRequestHeaderName(const char* name)
{
    if (name == nullptr || *name == 0)
        return kWebErrorHeaderNameContainsInvalidCharacters;
    // The range test refuses space, control bytes and non-ASCII bytes, and strchr then refuses the
    // separators. The loop ends at the zero byte, which strchr would otherwise find as the
    // terminator of its list.
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p != 0; ++p)
        if (*p < 0x21 || *p > 0x7E || std::strchr("()<>@,;:\\\"/[]?={}", *p) != nullptr)
            return kWebErrorHeaderNameContainsInvalidCharacters;
    return kWebErrorOK;
}

int ValidateWebRequestHeaderValue(const char* name, const char* value)
{
    // A null value passes because SetHeader stores it as an empty string.
    if (value == nullptr)
        return kWebErrorOK;
    const size_t nameLength = name != nullptr ? std::strlen(name) : 0;
    // These three headers may hold no parenthesis outside quotes: "a (b)" is refused for "From"
    // and accepted for "User-Agent".
    const bool commentsRefused = name != nullptr && (WebRequestEqualsNoCase(name, nameLength, "Accept-Encoding", 15) ||
                                                     WebRequestEqualsNoCase(name, nameLength, "Accept-Language", 15) ||
                                                     WebRequestEqualsNoCase(name, nameLength, "From", 4));
    bool inQuotes = false;
    int depth = 0;
    const unsigned char* p = reinterpret_cast<const unsigned char*>(value);
    while (*p != 0)
    {
        const unsigned char c = *p;
        // A CR LF that is not a fold would end the header line and start another. The tests run
        // left to right, so p[2] is read only once p[1] is known not to be the terminator.
        if (c == '\r')
        {
            // Only a folded line: CR LF followed by a space or a tab.
            if (p[1] == '\n' && (p[2] == ' ' || p[2] == '\t'))
            {
                p += 3;
                continue;
            }
            return kWebErrorHeaderValueContainsInvalidCharacters;
        }
        // This also refuses a bare LF and a tab; outside a fold neither has a place in a value.
        if (c < 0x20 || c >= 0x7F)
            return kWebErrorHeaderValueContainsInvalidCharacters;
        if (c == '"')
            inQuotes = !inQuotes;
        else if (c == '\\')
        {
            // A backslash is accepted only inside quotes and with a byte after it. Both bytes are
            // skipped together, so an escaped quote does not close the string.
            if (!inQuotes || p[1] == 0)
                return kWebErrorHeaderValueContainsInvalidCharacters;
            // The escaped byte must itself be a valid one.
            const unsigned char escaped = p[1];
            if (escaped < 0x20 || escaped >= 0x7F)
                return kWebErrorHeaderValueContainsInvalidCharacters;
            p += 2;
            continue;
        }
        else if (!inQuotes && c == '(')
        {
            if (commentsRefused)
                return kWebErrorHeaderValueContainsInvalidCharacters;
            ++depth;
        }
        else if (!inQuotes && c == ')')
        {
            // A closing parenthesis needs an open one before it, so "a)b(" fails here although its
            // counts match.
            if (depth == 0)
                return kWebErrorHeaderValueContainsInvalidCharacters;
            --depth;
        }
        ++p;
    }
    // An unclosed quote or parenthesis shows only at the end: "a (b" leaves depth at 1 and is
    // refused.
    return (inQuotes || depth != 0) ? kWebErrorHeaderValueContainsInvalidCharacters : kWebErrorOK;
}

int HeaderHelper::SetHeader(const char* name, const char* value, bool replace)
{
    if (int code = ValidateWebRequestHeaderName(name))
        return code;
    if (int code = ValidateWebRequestHeaderValue(name, value))
        return code;
    const size_t length = std::strlen(name);
    if (WebRequestStartsWithNoCase(name, length, "sec-") || WebRequestStartsWithNoCase(name, length, "proxy-"))
        return kWebErrorCannotOverrideSystemHeaders;
    // Compared without regard to case: "content-length" is the same header as "Content-Length"
    // to every server, so letting one spelling through would let a script reframe the message.
    for (const char* system : kSystemHeaders)
        if (WebRequestEqualsNoCase(name, length, system, std::strlen(system)))
            return kWebErrorCannotOverrideSystemHeaders;
    Set(name, value != nullptr ? value : "", replace);
    return kWebErrorOK;
}

uint64_t ParseWebContentLength(const char* text)
{
    if (text == nullptr)
        return 0;
    while (*text == ' ' || *text == '\t')
        ++text;
    if (*text == '-')
        return 0;
    if (*text == '+')
        ++text;
    uint64_t value = 0;
    for (; *text >= '0' && *text <= '9'; ++text)
    {
        const uint64_t digit = uint64_t(*text - '0');
        // Tested before multiplying, as the product could wrap unnoticed. After
        // 1844674407370955161 a digit 5 still fits and gives exactly UINT64_MAX, while a 6 lowers
        // the limit to 1844674407370955160 and the result saturates.
        if (value > (UINT64_MAX - digit) / 10)
            return UINT64_MAX;
        value = value * 10 + digit;
    }
    return value;
}
