#pragma once

// System.Text.Encoding: the text encodings script code converts with (ASCII, UTF-8, Latin-1 and
// UTF-16 in both byte orders), found by IANA name or alias. Conversions never raise for bad input:
// bytes that are no character decode to the encoding's replacement (U+FFFD, "?" for ASCII) and
// characters an encoding cannot hold encode as "?".

#include "Platform/Kavrin/Kavrin.h"

#include <string>
#include <string_view>

namespace kavrin::corlib
{
struct Encoding
{
    Object header;
    int32_t codePage;
};
}

KAVRIN_DECLARE_CLASS(System_Text_Encoding);

namespace kavrin::text
{
constexpr int32_t kCodePageAscii = 20127;
constexpr int32_t kCodePageUtf8 = 65001;
constexpr int32_t kCodePageLatin1 = 28591;
constexpr int32_t kCodePageUtf16 = 1200;
constexpr int32_t kCodePageUtf16BigEndian = 1201;

// The code page registered under an IANA name or alias (ASCII case ignored, surrounding white
// space not trimmed); 0 when the name is unknown.
int32_t CodePageForName(std::string_view name);

// The shared instances (kept alive for the process).
corlib::Encoding* EncodingForCodePage(int32_t codePage);
corlib::Encoding* Ascii();
corlib::Encoding* Utf8();
// Encoding.GetEncoding(name): raises ArgumentNullException for null and ArgumentException for a
// name no encoding is registered under.
corlib::Encoding* GetEncoding(String* name);

// The bytes of a string in the encoding; a null encoding or string raises NullReferenceException
// (as a call through a null reference would).
ArrayOf<uint8_t>* GetBytes(corlib::Encoding* encoding, String* text);
String* GetString(corlib::Encoding* encoding, const uint8_t* bytes, size_t count);
String* GetString(corlib::Encoding* encoding, ArrayOf<uint8_t>* bytes);

// The same conversions on C++ buffers, for code that builds bytes before making an array.
std::string EncodeUtf16(int32_t codePage, const char16_t* chars, size_t count);
std::u16string DecodeBytes(int32_t codePage, const uint8_t* bytes, size_t count);
ArrayOf<uint8_t>* NewByteArray(const void* bytes, size_t count);
}
