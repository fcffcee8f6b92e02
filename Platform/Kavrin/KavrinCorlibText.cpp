// System.Text.Encoding: a code page per instance, the conversions written out by hand (no
// library conversion tables are needed for these five encodings).

#include "Platform/Kavrin/KavrinText.h"

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinInternal.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cstring>
#include <mutex>

using namespace kavrin;
using corlib::Encoding;

namespace
{
constexpr const char* kCorlibText = "mscorlib.dll";

// One accepted spelling of an encoding name. Names are stored in lower case because
// CodePageForName folds just the caller's side of the comparison.
struct EncodingNameEntry
{
    const char* name;
    int32_t codePage;
};

// IANA names and the aliases the registry lists for them.
constexpr EncodingNameEntry kEncodingNames[] = {
    {"us-ascii", text::kCodePageAscii},         {"ascii", text::kCodePageAscii},
    {"ansi_x3.4-1968", text::kCodePageAscii},   {"ansi_x3.4-1986", text::kCodePageAscii},
    {"iso-ir-6", text::kCodePageAscii},         {"iso646-us", text::kCodePageAscii},
    {"us", text::kCodePageAscii},               {"ibm367", text::kCodePageAscii},
    {"cp367", text::kCodePageAscii},            {"csascii", text::kCodePageAscii},
    {"utf-8", text::kCodePageUtf8},             {"utf8", text::kCodePageUtf8},
    {"unicode-1-1-utf-8", text::kCodePageUtf8}, {"unicode-2-0-utf-8", text::kCodePageUtf8},
    {"iso-8859-1", text::kCodePageLatin1},      {"iso_8859-1", text::kCodePageLatin1},
    {"iso_8859-1:1987", text::kCodePageLatin1}, {"iso8859-1", text::kCodePageLatin1},
    {"latin1", text::kCodePageLatin1},          {"l1", text::kCodePageLatin1},
    {"iso-ir-100", text::kCodePageLatin1},      {"ibm819", text::kCodePageLatin1},
    {"cp819", text::kCodePageLatin1},           {"csisolatin1", text::kCodePageLatin1},
    {"utf-16", text::kCodePageUtf16},           {"utf-16le", text::kCodePageUtf16},
    {"unicode", text::kCodePageUtf16},          {"ucs-2", text::kCodePageUtf16},
    {"utf-16be", text::kCodePageUtf16BigEndian}, {"unicodefffe", text::kCodePageUtf16BigEndian},
};

// The preferred name for a code page, which can differ from the spelling the encoding was looked
// up by: "latin1" comes back as "iso-8859-1".
const char* WebNameOf(int32_t codePage)
{
    switch (codePage)
    {
        case text::kCodePageAscii: return "us-ascii";
        case text::kCodePageUtf8: return "utf-8";
        case text::kCodePageLatin1: return "iso-8859-1";
        case text::kCodePageUtf16: return "utf-16";
        case text::kCodePageUtf16BigEndian: return "utf-16BE";
        default: return "";
    }
}

// Folds A to Z alone and ignores the locale, so name lookup gives the same result on every
// machine.
char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Appends one code point of at most 0x10FFFF as one unit or a surrogate pair. U+1F600 becomes
// 0xF600 after the subtraction; its upper ten bits 0x3D give D83D and its lower ten bits 0x200
// give DE00.
void AppendUtf16(std::u16string& out, uint32_t cp)
{
    if (cp < 0x10000)
        out += static_cast<char16_t>(cp);
    else
    {
        cp -= 0x10000;
        out += static_cast<char16_t>(0xD800 | (cp >> 10));
        out += static_cast<char16_t>(0xDC00 | (cp & 0x3FF));
    }
}

// One UTF-8 sequence at bytes[i]: the code point and its length, or U+FFFD over the maximal bad
// prefix (one byte at least).
uint32_t DecodeUtf8At(const uint8_t* bytes, size_t count, size_t i, size_t& length)
{
    const uint8_t lead = bytes[i];
    // Set before any return, so that a bad lead byte consumes one byte and the caller's loop moves
    // on.
    length = 1;
    if (lead < 0x80)
        return lead;
    size_t need;
    uint32_t cp;
    // The allowed range of the second byte. Some leads narrow it below; later bytes use the full
    // 80 to BF.
    uint8_t lo = 0x80, hi = 0xBF;
    // C0 and C1 are left out because they could only begin overlong forms of ASCII. For E2 82 AC,
    // cp goes from 2 to 0x82 to 0x20AC, the euro sign.
    if (lead >= 0xC2 && lead <= 0xDF) { need = 1; cp = lead & 0x1F; }
    else if (lead >= 0xE0 && lead <= 0xEF)
    {
        need = 2;
        cp = lead & 0x0F;
        // A smaller second byte would be an overlong form of a code point below 0x800.
        if (lead == 0xE0) lo = 0xA0;
        if (lead == 0xED) hi = 0x9F;   // no surrogates
    }
    else if (lead >= 0xF0 && lead <= 0xF4)
    {
        need = 3;
        cp = lead & 0x07;
        // Below 90 the sequence would encode a value under 0x10000, which has a shorter form.
        if (lead == 0xF0) lo = 0x90;
        // Above 8F the value would pass 0x10FFFF, the last code point.
        if (lead == 0xF4) hi = 0x8F;
    }
    else
        return 0xFFFD;
    for (size_t k = 1; k <= need; ++k)
    {
        if (i + k >= count)
            return 0xFFFD;
        const uint8_t b = bytes[i + k];
        if (b < (k == 1 ? lo : 0x80) || b > (k == 1 ? hi : 0xBF))
            return 0xFFFD;
        cp = (cp << 6) | (b & 0x3F);
        // Grows after each accepted byte, so on failure it covers the good prefix and leaves out
        // the offending byte. E2 82 41 gives U+FFFD with length 2, and 41 is then decoded as "A".
        length = k + 1;
    }
    return cp;
}

Encoding* Encoding_get_ASCII() { return text::Ascii(); }
Encoding* Encoding_get_UTF8() { return text::Utf8(); }
Encoding* Encoding_get_Unicode() { return text::EncodingForCodePage(text::kCodePageUtf16); }
Encoding* Encoding_GetEncoding(String* name) { return text::GetEncoding(name); }
ArrayOf<uint8_t>* Encoding_GetBytes(Encoding* self, String* s)
{
    // Script callers get an argument error that names the parameter; text::GetBytes would raise a
    // null reference for the same input.
    if (!s)
        kavrin_raise_argument_null("s");
    return text::GetBytes(self, s);
}
String* Encoding_GetString(Encoding* self, ArrayOf<uint8_t>* bytes)
{
    if (!bytes)
        kavrin_raise_argument_null("bytes");
    return text::GetString(self, bytes);
}
String* Encoding_get_WebName(Encoding* self) { return kavrin_string_new(WebNameOf(self->codePage)); }
int32_t Encoding_get_CodePage(Encoding* self) { return self->codePage; }
}

namespace kavrin::text
{
// Compares without regard to ASCII case, so "UTF-8" finds "utf-8". No spaces are trimmed. The
// answer 0 means that the name is unknown, and GetEncoding turns it into an exception.
int32_t CodePageForName(std::string_view name)
{
    for (const EncodingNameEntry& entry : kEncodingNames)
    {
        const size_t length = std::strlen(entry.name);
        if (length != name.size())
            continue;
        bool same = true;
        for (size_t i = 0; i < length && same; ++i)
            same = AsciiLower(name[i]) == entry.name[i];
        if (same)
            return entry.codePage;
    }
    return 0;
}

// Answers the one shared instance for a code page, made on first request, or null for a code page
// outside the five. Repeated calls therefore give the same object.
Encoding* EncodingForCodePage(int32_t codePage)
{
    static std::mutex lock;
    // One collector handle per slot, with 0 for not made yet. The size must match the number of
    // slots the switch hands out.
    static uint32_t handles[5] = {};
    int slot;
    switch (codePage)
    {
        case kCodePageAscii: slot = 0; break;
        case kCodePageUtf8: slot = 1; break;
        case kCodePageLatin1: slot = 2; break;
        case kCodePageUtf16: slot = 3; break;
        case kCodePageUtf16BigEndian: slot = 4; break;
        default: return nullptr;
    }
    // The test and the creation happen under one lock, so two threads asking at once cannot make
    // two instances.
    std::lock_guard<std::mutex> guard(lock);
    if (handles[slot] == 0)
    {
        auto* encoding = reinterpret_cast<Encoding*>(kavrin_object_new(System_Text_Encoding));
        // The code page is set before the handle is stored, so a later call never gets an instance
        // without it.
        encoding->codePage = codePage;
        handles[slot] = kavrin_gchandle_new(&encoding->header, false);
    }
    return reinterpret_cast<Encoding*>(kavrin_gchandle_get_target(handles[slot]));
}

Encoding* Ascii() { return EncodingForCodePage(kCodePageAscii); }
Encoding* Utf8() { return EncodingForCodePage(kCodePageUtf8); }

Encoding* GetEncoding(String* name)
{
    if (!name)
        kavrin_raise_argument_null("name");
    size_t length = 0;
    char* utf8 = kavrin_string_to_utf8(name, &length);
    const std::string text(utf8, length);
    // The text has been copied, so the buffer is released before the lookup, which may end in a
    // raise.
    kavrin_free(utf8);
    const int32_t codePage = CodePageForName(text);
    if (codePage == 0)
        kavrin_raise_argument(("'" + text + "' is not a supported encoding name.").c_str(), "name");
    return EncodingForCodePage(codePage);
}

// Joins surrogate pairs into code points, then writes each code point in the target encoding. No
// byte order mark is added. A code page not named in the switch is written as UTF-8.
std::string EncodeUtf16(int32_t codePage, const char16_t* chars, size_t count)
{
    std::string out;
    // A first guess of one byte per unit; UTF-16 output and non-ASCII UTF-8 output grow beyond it.
    out.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t cp = chars[i];
        // The bound is tested before the next unit is read. D83D DE00 gives 0x10000 + 0xF400 +
        // 0x200 = 0x1F600, and the increment inside the expression consumes the low half, so a
        // pair yields one "?" in ASCII, not two.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count && chars[i + 1] >= 0xDC00 && chars[i + 1] <= 0xDFFF)
            cp = 0x10000 + ((cp - 0xD800) << 10) + (chars[++i] - 0xDC00);
        else if (cp >= 0xD800 && cp <= 0xDFFF)
            cp = 0xFFFD;   // an unpaired surrogate
        switch (codePage)
        {
            // The replacement U+FFFD is out of range here and for Latin-1, so an unpaired
            // surrogate also comes out as "?".
            case kCodePageAscii: out += cp < 0x80 ? static_cast<char>(cp) : '?'; break;
            case kCodePageLatin1: out += cp < 0x100 ? static_cast<char>(cp) : '?'; break;
            case kCodePageUtf16:
            case kCodePageUtf16BigEndian:
            {
                // Splits the code point into units again, so a pair is written high surrogate
                // first in both byte orders; just the bytes within a unit swap. 0x20AC becomes AC
                // 20 or 20 AC.
                std::u16string units;
                AppendUtf16(units, cp);
                for (char16_t unit : units)
                {
                    const char lo = static_cast<char>(unit & 0xFF), hi = static_cast<char>(unit >> 8);
                    out += codePage == kCodePageUtf16 ? lo : hi;
                    out += codePage == kCodePageUtf16 ? hi : lo;
                }
                break;
            }
            default: AppendUtf8(out, cp); break;
        }
    }
    return out;
}

// The reverse of EncodeUtf16. Bad input is replaced, never rejected, and a leading byte order mark
// is decoded like any other character.
std::u16string DecodeBytes(int32_t codePage, const uint8_t* bytes, size_t count)
{
    std::u16string out;
    out.reserve(count);
    switch (codePage)
    {
        case kCodePageAscii:
            for (size_t i = 0; i < count; ++i)
                out += bytes[i] < 0x80 ? static_cast<char16_t>(bytes[i]) : u'?';
            break;
        case kCodePageLatin1:
            // Latin-1 bytes equal the first 256 code points, so widening is the whole conversion.
            for (size_t i = 0; i < count; ++i)
                out += static_cast<char16_t>(bytes[i]);
            break;
        case kCodePageUtf16:
        case kCodePageUtf16BigEndian:
            // Units are copied as they stand, without checking that surrogates are paired. With 5
            // bytes the loop reads the pairs at 0 and 2, and the leftover byte becomes one U+FFFD
            // below.
            for (size_t i = 0; i + 1 < count; i += 2)
                out += codePage == kCodePageUtf16 ? static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8))
                                                  : static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1]);
            if (count % 2 != 0)
                out += u'\uFFFD';
            break;
        default:
            for (size_t i = 0; i < count;)
            {
                size_t length = 1;
                AppendUtf16(out, DecodeUtf8At(bytes, count, i, length));
                // The decoder reports at least 1, so this loop ends on any input.
                i += length;
            }
            break;
    }
    return out;
}

ArrayOf<uint8_t>* NewByteArray(const void* bytes, size_t count)
{
    auto* array = reinterpret_cast<ArrayOf<uint8_t>*>(kavrin_array_new(System_Byte, count));
    // An empty source may come with a null pointer, which memcpy does not accept even for zero
    // bytes.
    if (count != 0)
        std::memcpy(array->data(), bytes, count);
    return array;
}

ArrayOf<uint8_t>* GetBytes(Encoding* encoding, String* text)
{
    if (!encoding || !text)
        kavrin_raise_null_reference();
    const std::string bytes = EncodeUtf16(encoding->codePage, kavrin_string_chars(text), kavrin_string_length(text));
    return NewByteArray(bytes.data(), bytes.size());
}

// Takes a raw range, so native code can decode part of a buffer. A zero count gives an empty
// string.
String* GetString(Encoding* encoding, const uint8_t* bytes, size_t count)
{
    if (!encoding)
        kavrin_raise_null_reference();
    const std::u16string chars = DecodeBytes(encoding->codePage, bytes, count);
    return kavrin_string_new_utf16(chars.data(), chars.size());
}

String* GetString(Encoding* encoding, ArrayOf<uint8_t>* bytes)
{
    if (!bytes)
        kavrin_raise_null_reference();
    return GetString(encoding, bytes->data(), bytes->length);
}
}

KAVRIN_BEGIN_CLASS(System_Text_Encoding, Encoding, kCorlibText, "[System.Serializable] public class System.Text.Encoding")
    KAVRIN_FIELD(codePage, "private")
    KAVRIN_METHOD(Encoding_get_ASCII, "public static get_ASCII()")
    KAVRIN_METHOD(Encoding_get_UTF8, "public static get_UTF8()")
    KAVRIN_METHOD(Encoding_get_Unicode, "public static get_Unicode()")
    KAVRIN_METHOD(Encoding_GetEncoding, "public static GetEncoding(name)")
    KAVRIN_METHOD(Encoding_GetBytes, "public virtual GetBytes(s)")
    KAVRIN_METHOD(Encoding_GetString, "public virtual GetString(bytes)")
    KAVRIN_METHOD(Encoding_get_WebName, "public virtual get_WebName()")
    KAVRIN_METHOD(Encoding_get_CodePage, "public virtual get_CodePage()")
KAVRIN_END_CLASS()
