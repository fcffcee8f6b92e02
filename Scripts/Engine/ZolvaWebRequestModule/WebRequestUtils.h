#pragma once

// ZolvaEngineInternal.WebRequestUtils: the URL rules of web requests, on UTF-8 text. Each raises
// FormatException (into the calling script code) for a URL it cannot read.

#include "Platform/Kavrin/Kavrin.h"
#include "Scripts/Engine/ZolvaWebRequestModule/WebRequestUri.h"

#include <string>
#include <string_view>

namespace ZolvaEngineInternal
{
// The local base URL: relative URLs resolve against it and scheme-less host names borrow its scheme.
inline constexpr const char kLocalBaseUrl[] = "http://localhost/";

const DomainPatternMatcher& DomainRegex();
std::string MakeInitialUrl(std::string_view targetUrl, std::string_view localUrl);
std::string MakeUriString(const ParsedUri& targetUri, std::string_view targetUrl, bool prependProtocol);
std::string RedirectTo(std::string_view baseUri, std::string_view redirectUri);
std::string URLDecode(std::string_view encoded);
}

KAVRIN_DECLARE_CLASS(ZolvaEngineInternal_WebRequestUtils);
