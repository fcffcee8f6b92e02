// ZolvaEngine.WWWTranscoder: escaping and unescaping byte by byte. Malformed escapes never raise:
// a bad digit pair decodes to "?", an escape cut short by the end of the input is copied.

#include "Scripts/Engine/ZolvaWebRequestModule/WWWTranscoder.h"

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Platform/Kavrin/KavrinText.h"
#include "Scripts/Engine/ZolvaWebRequestModule/ZolvaWebRequestModule.h"

#include <algorithm>
#include <cstring>

KAVRIN_DECLARE_CLASS(ZolvaEngine_WWWTranscoder);

namespace ZolvaEngine
{
namespace
{
using ByteArray = kavrin::ArrayOf<uint8_t>;

constexpr char kTranscoderUcHex[] = "0123456789ABCDEF";
constexpr char kTranscoderLcHex[] = "0123456789abcdef";
constexpr uint8_t kTranscoderEscapeChar = '%';
constexpr char kTranscoderUrlSpace[] = "+";
// A space in form data: the percent escape of 32, which every server reads back as a space.
constexpr char kTranscoderDataSpace[] = "%20";
// Printable bytes escaped in URLs and form data: the separators of form fields ("&", "=") and the
// escape and space characters ("%", "+") above all, so that names and values arrive unchanged.
constexpr char kTranscoderUrlForbidden[] = "@&;:<>=?\"'/\\!#%+$,{}|^[]`";

// Script-side copies of the literals above. The encoders and decoders in this file read the
// literals, so a change to these arrays would not alter their output.
struct WWWTranscoderStatics
{
    ByteArray* ucHexChars;
    ByteArray* lcHexChars;
    uint8_t urlEscapeChar;
    ByteArray* urlSpace;
    ByteArray* dataSpace;
    ByteArray* urlForbidden;
};

// The script members pass their arrays through here, which gives them one common null check. The
// result is a view, not a copy, and an empty array is accepted.
std::string_view TranscoderBytes(ByteArray* array)
{
    if (!array)
        kavrin_raise_null_reference();
    return {reinterpret_cast<const char*>(array->data()), array->length};
}

ByteArray* TranscoderArray(std::string_view bytes) { return kavrin::text::NewByteArray(bytes.data(), bytes.size()); }

bool ByteInSet(std::string_view set, uint8_t b) { return set.find(static_cast<char>(b)) != std::string_view::npos; }

// Returns 0 to 15 for a digit of either case, and 16 for a byte that is no digit.
int HexDigitValue(uint8_t b)
{
    if (b >= '0' && b <= '9')
        return b - '0';
    if (b >= 'A' && b <= 'F')
        return b - 'A' + 10;
    if (b >= 'a' && b <= 'f')
        return b - 'a' + 10;
    // Raw values count as digits too: the byte 5 reads as 5, just as the character "5" does.
    if (b < 16)
        return b;
    // One past the largest digit; Hex2Byte recognises a bad digit by its test for more than 15.
    return 16;
}

// The tables in the script statics; the C++ forms use the same literals.
void InitTranscoderStatics(WWWTranscoderStatics* statics)
{
    kavrin::corlib::Encoding* ascii = kavrin::text::Ascii();
    statics->ucHexChars = kavrin::text::GetBytes(ascii, kavrin_string_new(kTranscoderUcHex));
    statics->lcHexChars = kavrin::text::GetBytes(ascii, kavrin_string_new(kTranscoderLcHex));
    statics->urlEscapeChar = kTranscoderEscapeChar;
    statics->urlSpace = TranscoderArray(kTranscoderUrlSpace);
    statics->dataSpace = kavrin::text::GetBytes(ascii, kavrin_string_new(kTranscoderDataSpace));
    statics->urlForbidden = kavrin::text::GetBytes(ascii, kavrin_string_new(kTranscoderUrlForbidden));
}

// Adds the null and range checks that the C++ Hex2Byte leaves to its callers. With three bytes,
// offset 1 is accepted and offset 2 raises. The negative test comes before the cast, which would
// turn -1 into a huge number.
uint8_t WWWTranscoder_Hex2Byte(ByteArray* b, int32_t offset)
{
    const std::string_view bytes = TranscoderBytes(b);
    if (offset < 0 || static_cast<size_t>(offset) + 2 > bytes.size())
        kavrin_raise_index_out_of_range();
    return WWWTranscoder::Hex2Byte(bytes, static_cast<size_t>(offset));
}

// The caller supplies the digit table and thereby the letter case. Both indexes can reach 15,
// hence the demand for 16 entries. The byte 175 gives 175 / 16 = 10 and 175 % 16 = 15, so "af"
// with the lower-case table.
ByteArray* WWWTranscoder_Byte2Hex(uint8_t b, ByteArray* hexChars)
{
    const std::string_view digits = TranscoderBytes(hexChars);
    if (digits.size() < 16)
        kavrin_raise_index_out_of_range();
    const char pair[2] = {digits[b / 16], digits[b % 16]};
    // The length is passed explicitly because the pair has no terminating zero.
    return TranscoderArray({pair, 2});
}

ByteArray* WWWTranscoder_URLEncode(ByteArray* toEncode) { return TranscoderArray(WWWTranscoder::URLEncode(TranscoderBytes(toEncode))); }
ByteArray* WWWTranscoder_DataEncode(ByteArray* toEncode) { return TranscoderArray(WWWTranscoder::DataEncode(TranscoderBytes(toEncode))); }
ByteArray* WWWTranscoder_URLDecode(ByteArray* toEncode) { return TranscoderArray(WWWTranscoder::URLDecode(TranscoderBytes(toEncode))); }

// An empty space array is allowed and drops the spaces from the output.
ByteArray* WWWTranscoder_Encode(ByteArray* input, uint8_t escapeChar, ByteArray* space, ByteArray* forbidden, bool uppercase)
{
    return TranscoderArray(WWWTranscoder::Encode(TranscoderBytes(input), escapeChar, TranscoderBytes(space),
                                                 TranscoderBytes(forbidden), uppercase));
}

ByteArray* WWWTranscoder_Decode(ByteArray* input, uint8_t escapeChar, ByteArray* space)
{
    return TranscoderArray(WWWTranscoder::Decode(TranscoderBytes(input), escapeChar, TranscoderBytes(space)));
}

bool WWWTranscoder_ByteArrayContains(ByteArray* array, uint8_t b) { return ByteInSet(TranscoderBytes(array), b); }

bool WWWTranscoder_ByteSubArrayEquals(ByteArray* array, int32_t index, ByteArray* comperand)
{
    const std::string_view bytes = TranscoderBytes(array);
    const std::string_view other = TranscoderBytes(comperand);
    // The subtraction is unsigned, so the index is first capped at the length. With 5 bytes, index
    // 7 and a one-byte comperand, 5 - 5 = 0 is less than 1 and the answer is false; 5 - 7 would
    // wrap to a huge number and pass the test.
    if (index < 0 || bytes.size() - std::min<size_t>(bytes.size(), static_cast<size_t>(index)) < other.size())
        return false;
    return bytes.substr(static_cast<size_t>(index), other.size()) == other;
}
}

namespace WWWTranscoder
{
// Reads two bytes from offset without a bounds check, so the caller must know that both exist.
// "4a" gives 4, then 4 * 16 + 10 = 74, the letter "J".
uint8_t Hex2Byte(std::string_view bytes, size_t offset)
{
    uint32_t value = 0;
    for (size_t i = offset; i < offset + 2; ++i)
    {
        const int digit = HexDigitValue(static_cast<uint8_t>(bytes[i]));
        // One bad digit replaces the whole pair. Decode still steps over all three bytes, so "%4g"
        // becomes a single "?".
        if (digit > 15)
            return '?';
        value = (value * 16 + static_cast<uint32_t>(digit)) & 0xFF;
    }
    return static_cast<uint8_t>(value);
}

// Works on bytes, not characters, so a character of several bytes gets one escape for each: the
// UTF-8 bytes C3 A9 become "%c3%a9" with lower-case digits.
std::string Encode(std::string_view input, uint8_t escapeChar, std::string_view space, std::string_view forbidden, bool uppercase)
{
    const char* hex = uppercase ? kTranscoderUcHex : kTranscoderLcHex;
    std::string out;
    // A starting guess, not a limit: input in which every byte is escaped grows to three times its
    // size, and the string reallocates.
    out.reserve(input.size() * 2);
    for (char ch : input)
    {
        const uint8_t c = static_cast<uint8_t>(ch);
        // Spaces are handled before the forbidden set is consulted, and the replacement is
        // appended as it is. That lets URLEncode write "+" for a space although "+" itself is
        // forbidden and gets escaped.
        if (c == 32)
            out += space;
        else if (c < 32 || c > 126 || ByteInSet(forbidden, c))
        {
            out += static_cast<char>(escapeChar);
            out += hex[c / 16];
            out += hex[c % 16];
        }
        else
            out += ch;
    }
    return out;
}

// Goes through the input once and never looks at its own output, so "%2541" decodes to "%41" and
// no further.
std::string Decode(std::string_view input, uint8_t escapeChar, std::string_view space)
{
    std::string out;
    out.reserve(input.size());
    size_t i = 0;
    while (i < input.size())
    {
        // An empty space text would match at every position and advance by nothing, so the loop
        // would never end; the first test prevents that. The space text is tried before the
        // escape, so it wins when it begins with the escape character.
        if (!space.empty() && input.substr(i, space.size()) == space)
        {
            out += ' ';
            i += space.size();
        }
        else if (static_cast<uint8_t>(input[i]) == escapeChar && i + 2 < input.size())
        {
            // Both digits are known to exist here, as Hex2Byte requires. In "a%4" the percent is
            // at 1 and 1 + 2 is not below the length 3, so the last branch copies "%" and then
            // "4".
            out += static_cast<char>(Hex2Byte(input, i + 1));
            i += 3;
        }
        else
            out += input[i++];
    }
    return out;
}

// Differs from DataEncode only in the space: "a b&c" becomes "a+b%26c" here and "a%20b%26c" there.
// Both write lower-case digits.
std::string URLEncode(std::string_view input) { return Encode(input, kTranscoderEscapeChar, kTranscoderUrlSpace, kTranscoderUrlForbidden, false); }
std::string DataEncode(std::string_view input) { return Encode(input, kTranscoderEscapeChar, kTranscoderDataSpace, kTranscoderUrlForbidden, false); }
// Reads back the output of both encoders, since "+" and "%20" each give a space. A literal plus
// survives the round trip because the encoders write it as "%2b".
std::string URLDecode(std::string_view input) { return Decode(input, kTranscoderEscapeChar, kTranscoderUrlSpace); }
}
}

using namespace ZolvaEngine;

namespace
{
// Registered below as the class's static constructor, it fills the statics block declared with
// KAVRIN_STATICS.
void WWWTranscoder_StaticInit()
{
    InitTranscoderStatics(kavrin::ClassStatics<WWWTranscoderStatics>(ZolvaEngine_WWWTranscoder));
}
}

KAVRIN_BEGIN_CLASS(ZolvaEngine_WWWTranscoder, kavrin::Object, kZolvaWebRequestModuleAssembly, "internal static class ZolvaEngine.WWWTranscoder")
    KAVRIN_STATICS(WWWTranscoderStatics)
    KAVRIN_STATIC_FIELD(ucHexChars, "private static")
    KAVRIN_STATIC_FIELD(lcHexChars, "private static")
    KAVRIN_STATIC_FIELD(urlEscapeChar, "private static")
    KAVRIN_STATIC_FIELD(urlSpace, "private static")
    KAVRIN_STATIC_FIELD(dataSpace, "private static")
    KAVRIN_STATIC_FIELD(urlForbidden, "private static")
    KAVRIN_METHOD(WWWTranscoder_StaticInit, ".cctor()")
    KAVRIN_METHOD(WWWTranscoder_Hex2Byte, "private static Hex2Byte(b, offset)")
    KAVRIN_METHOD(WWWTranscoder_Byte2Hex, "private static Byte2Hex(b, hexChars)")
    KAVRIN_METHOD(WWWTranscoder_URLEncode, "public static URLEncode(toEncode)")
    KAVRIN_METHOD(WWWTranscoder_DataEncode, "public static DataEncode(toEncode)")
    KAVRIN_METHOD(WWWTranscoder_Encode, "public static Encode(input, escapeChar, space, forbidden, uppercase)")
    KAVRIN_METHOD(WWWTranscoder_ByteArrayContains, "private static ByteArrayContains(array, b)")
    KAVRIN_METHOD(WWWTranscoder_URLDecode, "public static URLDecode(toEncode)")
    KAVRIN_METHOD(WWWTranscoder_ByteSubArrayEquals, "private static ByteSubArrayEquals(array, index, comperand)")
    KAVRIN_METHOD(WWWTranscoder_Decode, "public static Decode(input, escapeChar, space)")
KAVRIN_END_CLASS()

