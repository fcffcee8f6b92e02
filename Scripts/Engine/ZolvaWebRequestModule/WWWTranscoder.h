#pragma once

// ZolvaEngine.WWWTranscoder: percent escaping of URLs and form data, byte arrays in and out.
// The C++ forms on byte strings serve the script members and the URL rules.

#include "Platform/Kavrin/Kavrin.h"

#include <string>
#include <string_view>

namespace ZolvaEngine::WWWTranscoder
{
// The escaping rule with its parameters: a space becomes `space`; a byte below 32, above 126 or in
// `forbidden` becomes escapeChar and two hexadecimal digits; every other byte stays.
std::string Encode(std::string_view input, uint8_t escapeChar, std::string_view space, std::string_view forbidden, bool uppercase);
std::string Decode(std::string_view input, uint8_t escapeChar, std::string_view space);
std::string URLEncode(std::string_view input);
std::string DataEncode(std::string_view input);
std::string URLDecode(std::string_view input);
uint8_t Hex2Byte(std::string_view bytes, size_t offset);
}
