// System.Guid: the 128-bit identifier with its default text form and parsing.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cstdio>
#include <cstring>

namespace kavrin::corlib
{
namespace
{
// Converts a Guid between its 16 bytes and text, compares and hashes it, and registers the struct
// with its methods and static Empty. Guid_Parse runs through Guid_TryParse, where GuidDigits
// reduces an accepted text to 32 nibbles that are then packed into the fields in text order.
// Guid_ToString prints the fields in that same order, so its output parses back to an equal value.
constexpr const char* kGuidCorlib = "mscorlib.dll";

int GuidHexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9')
        return c - u'0';
    if (c >= u'a' && c <= u'f')
        return c - u'a' + 10;
    if (c >= u'A' && c <= u'F')
        return c - u'A' + 10;
    return -1;
}

// The 32 digits of the text, or false when its shape is neither form.
bool GuidDigits(const char16_t* chars, int32_t length, uint8_t (&nibbles)[32])
{
    // Braces are accepted only around the dashed form: 32 bare digits in braces have length 34 and
    // fail. Testing the length first keeps both index reads in range.
    if (length == 38 && chars[0] == u'{' && chars[37] == u'}')
    {
        chars += 1;
        length = 36;
    }
    int n = 0;
    for (int32_t i = 0; i < length; ++i)
    {
        // Positions count from after a stripped brace. At any other length no slot is a dash, so a
        // '-' fails as a non-hex character.
        const bool dashSlot = length == 36 && (i == 8 || i == 13 || i == 18 || i == 23);
        if (dashSlot)
        {
            if (chars[i] != u'-')
                return false;
            continue;
        }
        const int v = GuidHexValue(chars[i]);
        // The n == 32 test comes before the store, so overlong hex text stops at its 33rd digit
        // instead of writing past nibbles.
        if (v < 0 || n == 32)
            return false;
        nibbles[n++] = (uint8_t)v;
    }
    return n == 32 && (length == 36 || length == 32);
}

Guid Guid_Parse_Script(String* input) { return Guid_Parse(input); }
String* Guid_ToString_Script(Guid* self) { return Guid_ToString(self); }
bool Guid_Equals(Guid* self, Guid other) { return Guid_op_Equality(*self, other); }
bool Guid_op_Inequality(Guid a, Guid b) { return !Guid_op_Equality(a, b); }
// The uint16_t cast stops a negative _c from sign-extending over _b's upper half: -1 contributes
// 0x0000ffff. Fields left out of the hash only add collisions; equal values still hash alike.
int32_t Guid_GetHashCode(Guid* self) { return self->_a ^ ((self->_b << 16) | (uint16_t)self->_c) ^ ((self->_f << 24) | self->_k); }
struct GuidStatics
{
    Guid Empty;
};
void Guid_cctor() { std::memset(&ClassStatics<GuidStatics>(System_Guid)->Empty, 0, sizeof(Guid)); }
}

String* Guid_ToString(Guid* self)
{
    char text[37];
    // Without the uint16_t casts a negative _b or _c would print eight digits: -32768 must give
    // 8000, not ffff8000.
    std::snprintf(text, sizeof(text), "%08x-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x", (uint32_t)self->_a, (uint16_t)self->_b,
                  (uint16_t)self->_c, self->_d, self->_e, self->_f, self->_g, self->_h, self->_i, self->_j, self->_k);
    return kavrin_string_new(text);
}

bool Guid_TryParse(String* input, Guid& result)
{
    result = Guid{};
    uint8_t nibbles[32];
    if (input == nullptr || !GuidDigits(kavrin_string_chars(input), kavrin_string_length(input), nibbles))
        return false;
    // The first digit is the most significant: nibbles 1, 2, a, b give 0x12ab.
    auto take = [&](int first, int count) {
        uint32_t value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 4) | nibbles[first + i];
        return value;
    };
    result._a = (int32_t)take(0, 8);
    result._b = (int16_t)take(8, 4);
    result._c = (int16_t)take(12, 4);
    uint8_t* bytes[8] = {&result._d, &result._e, &result._f, &result._g, &result._h, &result._i, &result._j, &result._k};
    // Two nibbles per byte: i = 0 reads 16 and 17, i = 7 reads 30 and 31.
    for (int i = 0; i < 8; ++i)
        *bytes[i] = (uint8_t)take(16 + 2 * i, 2);
    return true;
}

Guid Guid_Parse(String* input)
{
    if (input == nullptr)
        kavrin_raise_argument_null("input");
    Guid result;
    if (!Guid_TryParse(input, result))
        kavrin_raise_exception(kavrin_exception_from_class_msg(System_FormatException, "Unrecognized Guid format."));
    return result;
}

// Comparing raw bytes works because the fields fill all 16 bytes (4 + 2 + 2 + 8), leaving no
// padding.
bool Guid_op_Equality(Guid a, Guid b) { return std::memcmp(&a, &b, sizeof(Guid)) == 0; }
}

using namespace kavrin;
using namespace kavrin::corlib;

KAVRIN_BEGIN_CLASS(System_Guid, corlib::Guid, kGuidCorlib, "[System.Serializable] public struct System.Guid")
    KAVRIN_FIELD(_a, "private")
    KAVRIN_FIELD(_b, "private")
    KAVRIN_FIELD(_c, "private")
    KAVRIN_FIELD(_d, "private")
    KAVRIN_FIELD(_e, "private")
    KAVRIN_FIELD(_f, "private")
    KAVRIN_FIELD(_g, "private")
    KAVRIN_FIELD(_h, "private")
    KAVRIN_FIELD(_i, "private")
    KAVRIN_FIELD(_j, "private")
    KAVRIN_FIELD(_k, "private")
    KAVRIN_STATICS(GuidStatics)
    KAVRIN_STATIC_FIELD(Empty, "public static readonly")
    KAVRIN_METHOD(Guid_cctor, "private static .cctor()")
    KAVRIN_METHOD(Guid_Parse_Script, "public static Parse(input)")
    KAVRIN_METHOD(Guid_ToString_Script, "public override ToString()")
    KAVRIN_METHOD(Guid_Equals, "public Equals(g)")
    KAVRIN_METHOD(Guid_GetHashCode, "public override GetHashCode()")
    KAVRIN_METHOD(Guid_op_Equality, "public static op_Equality(a, b)")
    KAVRIN_METHOD(Guid_op_Inequality, "public static op_Inequality(a, b)")
KAVRIN_END_CLASS()
