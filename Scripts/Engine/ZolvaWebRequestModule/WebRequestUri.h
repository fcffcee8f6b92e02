#pragma once

// URI references as the web-request URL rules read them (RFC 3986): parsing of absolute URIs and
// relative references, resolution against a base, the loopback test and the canonical absolute
// form. Plain C++ on UTF-8 text; the script layer has no URI class of its own.

#include <optional>
#include <string>
#include <string_view>

namespace ZolvaEngineInternal
{
struct ParsedUri
{
    std::string original;      // the text it was parsed from
    std::string scheme;        // lower case; empty for a relative reference
    bool hasAuthority = false;
    std::string userInfo;
    std::string host;          // lower case for absolute URIs
    std::string port;          // digits, empty when none
    std::string path;          // as written (escapes kept)
    std::string query;         // with its "?", empty when none
    std::string fragment;      // with its "#", empty when none

    bool IsAbsolute() const { return !scheme.empty(); }
    bool IsFile() const { return scheme == "file"; }
    bool IsLoopback() const;
    // The path with characters that may not stand in a URI escaped, dot segments removed, and "/"
    // for an empty path under an authority.
    std::string AbsolutePath() const;
    std::string PathAndQuery() const { return AbsolutePath() + query; }
    std::string AbsoluteUri() const;
};

// Parses an absolute URI; nothing (and the reason in *error) when the text is not one.
std::optional<ParsedUri> ParseAbsoluteUri(std::string_view text, std::string* error);
// Parses a relative reference or an absolute URI; nothing when it is neither.
std::optional<ParsedUri> ParseUriReference(std::string_view text, std::string* error);
// RFC 3986 section 5.2: the target of the reference against an absolute base.
ParsedUri ResolveUri(const ParsedUri& base, const ParsedUri& reference);
std::string RemoveDotSegments(std::string_view path);

// Matches a URL that starts with a host name but names no scheme: "www.example.com",
// "example.com:8080/path", "localhost/x" or a dotted IPv4 address, each optionally followed by a
// port and a path, query or fragment. Written out by hand: input text is never given to a
// regular-expression engine.
struct DomainPatternMatcher
{
    bool Matches(std::string_view text) const;
};
}
