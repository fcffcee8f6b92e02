/*
 * Splits URI text into scheme, user information, host, port, path, query and fragment, writes
 * those parts back in a normal form, and resolves relative references against a base. Parsing cuts
 * off the scheme, then the fragment, the query and the authority, and leaves the rest as the path;
 * the parts stay unescaped until AbsolutePath or AbsoluteUri is called. Scheme and host are
 * lowered while parsing, and later comparisons rely on that. Failures come back as an empty
 * optional with a message. A separate matcher decides whether text without a scheme starts with a
 * plausible host name.
 */
#include "Scripts/Engine/ZolvaWebRequestModule/WebRequestUri.h"

#include <cstdint>

namespace ZolvaEngineInternal
{
namespace
{
// These helpers compare ASCII ranges directly, so the result does not depend on the locale and
// bytes from 0x80 up are never letters.
bool UriIsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool UriIsDigit(char c) { return c >= '0' && c <= '9'; }
char UriLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
std::string UriLowered(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = UriLower(c);
    return out;
}

bool UriIsHexDigit(char c) { return UriIsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Characters that stand in a URI as they are (unreserved, reserved and the percent of an escape).
bool UriKeepsCharacter(unsigned char c)
{
    // Shuts out control characters, the space, 0x7F and the bytes of non-ASCII characters, which
    // all have to be escaped.
    if (c < 0x21 || c > 0x7E)
        return false;
    switch (c)
    {
        case '"': case '<': case '>': case '\\': case '^': case '`': case '{': case '|': case '}':
            return false;
        default:
            return true;
    }
}

// Escaping a second time changes nothing: "50%" becomes "50%25", and on the next pass "%25" is
// recognised as an escape and kept.
std::string UriEscapeComponent(std::string_view s)
{
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (size_t i = 0; i < s.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        // A percent stays only when two hexadecimal digits follow it, so "%41" is kept and "%zz"
        // becomes "%25zz".
        if (c == '%' && i + 2 < s.size() && UriIsHexDigit(s[i + 1]) && UriIsHexDigit(s[i + 2]))
            out += '%';
        else if (c == '%' || !UriKeepsCharacter(c))
        {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
        else
            out += static_cast<char>(c);
    }
    return out;
}

bool UriIsValidScheme(std::string_view s)
{
    if (s.empty() || !UriIsAlpha(s[0]))
        return false;
    for (char c : s)
        if (!UriIsAlpha(c) && !UriIsDigit(c) && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

// Compares lower-case names, so the scheme must be lowered first, as ParseAbsoluteUri does. For
// these schemes it insists on a host.
bool UriHasHierarchicalHost(std::string_view scheme)
{
    return scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "ws" || scheme == "wss";
}

// The empty result for other schemes never equals a port that is present, so AbsoluteUri writes
// such a port out.
const char* UriDefaultPort(std::string_view scheme)
{
    if (scheme == "http" || scheme == "ws")
        return "80";
    if (scheme == "https" || scheme == "wss")
        return "443";
    if (scheme == "ftp")
        return "21";
    return "";
}

// The authority text: user information, host (a name, an IPv4 address or a bracketed IPv6
// literal) and port.
bool UriParseAuthority(std::string_view authority, ParsedUri& uri, std::string* error)
{
    // The last "@" ends the user information, so "a@b@host" gives the user information "a@b" and
    // the host "host".
    const size_t at = authority.rfind('@');
    if (at != std::string_view::npos)
    {
        uri.userInfo = std::string(authority.substr(0, at));
        authority.remove_prefix(at + 1);
    }
    std::string_view host = authority;
    std::string_view port;
    // An IPv6 literal contains colons itself, so the bracket has to be dealt with before the
    // search for a port. "[::1]:8080" gives the host "[::1]", brackets included, and the port
    // "8080".
    if (!authority.empty() && authority[0] == '[')
    {
        const size_t close = authority.find(']');
        if (close == std::string_view::npos)
        {
            *error = "Invalid URI: The hostname could not be parsed.";
            return false;
        }
        host = authority.substr(0, close + 1);
        std::string_view rest = authority.substr(close + 1);
        if (!rest.empty())
        {
            if (rest[0] != ':')
            {
                *error = "Invalid URI: The hostname could not be parsed.";
                return false;
            }
            port = rest.substr(1);
        }
    }
    else if (const size_t colon = authority.rfind(':'); colon != std::string_view::npos)
    {
        // "host:" leaves the port empty, which passes the checks below and is treated like no port
        // at all.
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    for (char c : host)
    {
        // Bytes from 0x80 up are let through, so host names in other scripts are accepted;
        // UriLowered leaves those bytes as they are.
        const bool allowed = UriIsAlpha(c) || UriIsDigit(c) || c == '-' || c == '.' || c == '_' || c == '~' || c == '%' ||
                             c == '[' || c == ']' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
        if (!allowed)
        {
            *error = "Invalid URI: The hostname could not be parsed.";
            return false;
        }
    }
    uint32_t portValue = 0;
    for (char c : port)
    {
        // Stopping at the first value above 65535 keeps the number far from overflow, however long
        // the text is. For "65536" the value goes from 6553 to 65536 and is refused. A character
        // that is no digit gives a meaningless value here, but the next test rejects it.
        portValue = portValue * 10 + static_cast<uint32_t>(c - '0');
        if (!UriIsDigit(c) || portValue > 65535)
        {
            *error = "Invalid URI: Invalid port specified.";
            return false;
        }
    }
    uri.host = UriLowered(host);
    uri.port = std::string(port);
    return true;
}

// Splits the text after the scheme (or all of a relative reference) into authority, path, query
// and fragment.
bool UriParseHierarchy(std::string_view rest, ParsedUri& uri, std::string* error)
{
    // The fragment goes first because a "?" after the "#" belongs to it, and the query goes before
    // the authority so that slashes in it are not taken for path. "//h/p?q#f?x" gives the fragment
    // "#f?x", the query "?q", the host "h" and the path "/p".
    if (const size_t hash = rest.find('#'); hash != std::string_view::npos)
    {
        // Fragment and query keep their leading "#" and "?", so AbsoluteUri can append them
        // directly, and a lone "?" still counts as a query.
        uri.fragment = std::string(rest.substr(hash));
        rest = rest.substr(0, hash);
    }
    if (const size_t question = rest.find('?'); question != std::string_view::npos)
    {
        uri.query = std::string(rest.substr(question));
        rest = rest.substr(0, question);
    }
    if (rest.size() >= 2 && rest[0] == '/' && rest[1] == '/')
    {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        uri.hasAuthority = true;
        if (!UriParseAuthority(rest.substr(0, slash), uri, error))
            return false;
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    }
    uri.path = std::string(rest);
    return true;
}

// The reference replaces what follows the last slash of the base path: "/a/b" and "c" give "/a/c".
// A base with a host but no path supplies the missing slash, so the result cannot run into the
// host name.
std::string UriMergePaths(const ParsedUri& base, std::string_view reference)
{
    if (base.hasAuthority && base.path.empty())
        return "/" + std::string(reference);
    const size_t slash = base.path.rfind('/');
    if (slash == std::string::npos)
        return std::string(reference);
    return base.path.substr(0, slash + 1) + std::string(reference);
}

bool UriIsIpv4Loopback(std::string_view host)
{
    if (host.substr(0, 4) != "127.")
        return false;
    int dots = 0;
    for (char c : host)
    {
        if (c == '.')
            ++dots;
        else if (!UriIsDigit(c))
            return false;
    }
    return dots == 3;
}

// Moves i past the letters, digits and hyphens it finds, even when it returns false, so a caller
// must not go on from i after a failure. An empty label fails.
bool DomainLabelAt(std::string_view text, size_t& i)
{
    const size_t start = i;
    while (i < text.size() && (UriIsAlpha(text[i]) || UriIsDigit(text[i]) || text[i] == '-'))
        ++i;
    // A label neither starts nor ends with a hyphen.
    return i > start && text[start] != '-' && text[i - 1] != '-';
}
}

bool ParsedUri::IsLoopback() const
{
    // A file URI without a host names the local machine.
    if (IsFile())
        return host.empty() || host == "localhost";
    return host == "localhost" || host == "[::1]" || UriIsIpv4Loopback(host);
}

std::string ParsedUri::AbsolutePath() const
{
    // Dot segments are removed only where the path is a hierarchy; the path of "mailto:a/../b"
    // keeps its dots.
    const bool hierarchical = IsAbsolute() && (hasAuthority || (!path.empty() && path[0] == '/'));
    std::string escaped = UriEscapeComponent(hierarchical ? RemoveDotSegments(path) : path);
    if (hasAuthority && escaped.empty())
        escaped = "/";
    return escaped;
}

std::string ParsedUri::AbsoluteUri() const
{
    std::string out = scheme + ":";
    if (hasAuthority)
    {
        out += "//";
        if (!userInfo.empty())
            out += UriEscapeComponent(userInfo) + "@";
        out += host;
        if (!port.empty() && port != UriDefaultPort(scheme))
            out += ":" + port;
    }
    out += AbsolutePath();
    out += UriEscapeComponent(query);
    out += UriEscapeComponent(fragment);
    return out;
}

// Passing null for error is allowed, and a caller's string is written only on failure.
std::optional<ParsedUri> ParseAbsoluteUri(std::string_view text, std::string* error)
{
    std::string ignored;
    if (!error)
        error = &ignored;
    const size_t colon = text.find(':');
    if (colon == std::string_view::npos || !UriIsValidScheme(text.substr(0, colon)))
    {
        *error = "Invalid URI: The format of the URI could not be determined.";
        return std::nullopt;
    }
    ParsedUri uri;
    uri.original = std::string(text);
    uri.scheme = UriLowered(text.substr(0, colon));
    if (!UriParseHierarchy(text.substr(colon + 1), uri, error))
        return std::nullopt;
    if (UriHasHierarchicalHost(uri.scheme) && (!uri.hasAuthority || uri.host.empty()))
    {
        *error = "Invalid URI: The hostname could not be parsed.";
        return std::nullopt;
    }
    return uri;
}

std::optional<ParsedUri> ParseUriReference(std::string_view text, std::string* error)
{
    std::string ignored;
    if (!error)
        error = &ignored;
    // A scheme before the first "/", "?" or "#" makes an absolute URI.
    const size_t colon = text.find(':');
    // In "a/b:c" the slash at 1 comes before the colon at 3, so the colon is part of the path and
    // the text is relative.
    const size_t delimiter = text.find_first_of("/?#");
    if (colon != std::string_view::npos && (delimiter == std::string_view::npos || colon < delimiter))
    {
        if (UriIsValidScheme(text.substr(0, colon)))
            return ParseAbsoluteUri(text, error);
        // A colon in the first segment of a relative path would read as a scheme (RFC 3986 4.2).
        *error = "Invalid URI: The format of the URI could not be determined.";
        return std::nullopt;
    }
    ParsedUri uri;
    uri.original = std::string(text);
    if (!UriParseHierarchy(text, uri, error))
        return std::nullopt;
    return uri;
}

// Takes text from the front of in and moves finished segments to output. For "/a/./b/../c" the
// output grows to "/a" and "/a/b", falls back to "/a" at the "..", and ends as "/a/c".
std::string RemoveDotSegments(std::string_view input)
{
    std::string output;
    std::string in(input);
    while (!in.empty())
    {
        if (in.rfind("../", 0) == 0)
            in.erase(0, 3);
        else if (in.rfind("./", 0) == 0)
            in.erase(0, 2);
        else if (in.rfind("/./", 0) == 0)
            in.replace(0, 3, "/");
        else if (in == "/.")
            in = "/";
        else if (in.rfind("/../", 0) == 0 || in == "/..")
        {
            in = in == "/.." ? "/" : in.substr(3);
            // Takes back the last finished segment together with its slash. At the root there is
            // nothing to take back, so "/../a" gives "/a" and cannot climb higher.
            const size_t slash = output.rfind('/');
            output.erase(slash == std::string::npos ? 0 : slash);
        }
        else if (in == "." || in == "..")
            in.clear();
        else
        {
            // The search skips a leading slash, so a segment moves together with the slash before
            // it and the next one begins at its own slash.
            const size_t next = in.find('/', in[0] == '/' ? 1 : 0);
            output += in.substr(0, next);
            in.erase(0, next == std::string::npos ? in.size() : next);
        }
    }
    return output;
}

// Follows the resolution order of RFC 3986 5.2: the first part the reference supplies, from scheme
// to authority to path, decides how much is taken from the base.
ParsedUri ResolveUri(const ParsedUri& base, const ParsedUri& reference)
{
    ParsedUri target;
    // The base's fragment is never inherited. For an absolute reference the copy below brings the
    // same fragment along.
    target.fragment = reference.fragment;
    if (reference.IsAbsolute())
    {
        target = reference;
        target.path = RemoveDotSegments(reference.path);
    }
    else
    {
        target.scheme = base.scheme;
        if (reference.hasAuthority)
        {
            target.hasAuthority = true;
            target.userInfo = reference.userInfo;
            target.host = reference.host;
            target.port = reference.port;
            target.path = RemoveDotSegments(reference.path);
            target.query = reference.query;
        }
        else
        {
            target.hasAuthority = base.hasAuthority;
            target.userInfo = base.userInfo;
            target.host = base.host;
            target.port = base.port;
            if (reference.path.empty())
            {
                target.path = base.path;
                target.query = reference.query.empty() ? base.query : reference.query;
            }
            else
            {
                // "../c" against the base path "/a/b/d" merges to "/a/b/../c" and is reduced to
                // "/a/c"; a path with a leading slash ignores the base path.
                target.path = RemoveDotSegments(reference.path[0] == '/' ? reference.path : UriMergePaths(base, reference.path));
                target.query = reference.query;
            }
        }
    }
    // Must come last, because AbsoluteUri reads the fields set above.
    target.original = target.AbsoluteUri();
    return target;
}

bool DomainPatternMatcher::Matches(std::string_view text) const
{
    size_t i = 0;
    int labels = 0;
    bool allDigits = true;
    for (;;)
    {
        const size_t start = i;
        // After a dot another label must follow, so "a..b" and "a." both fail here.
        if (!DomainLabelAt(text, i))
            return false;
        for (size_t k = start; k < i; ++k)
            allDigits = allDigits && UriIsDigit(text[k]);
        ++labels;
        if (i < text.size() && text[i] == '.')
        {
            ++i;
            continue;
        }
        break;
    }
    const std::string_view host = text.substr(0, i);
    // One label is a host only when it is "localhost"; a dotted address needs four numbers.
    if (labels == 1 && UriLowered(host) != "localhost")
        return false;
    if (allDigits && labels != 4)
        return false;
    if (i < text.size() && text[i] == ':')
    {
        // Skips the colon and remembers where the digits begin; a colon without a digit after it
        // is no match.
        const size_t start = ++i;
        while (i < text.size() && UriIsDigit(text[i]))
            ++i;
        if (i == start)
            return false;
    }
    // The comparison with the size comes first, so text[i] is not read past the end.
    return i == text.size() || text[i] == '/' || text[i] == '?' || text[i] == '#';
}
}
