/*
 * Turns markup colour text into an 8-bit RGBA colour. A leading '#' selects the hex path, which
 * widens short forms to two digits per channel before converting; other text is looked up in the
 * name table. ParseColorString first refuses text with an embedded zero byte, then joins the same
 * path as the other overloads.
 */
#include "Runtime/Math/HtmlColor.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>

namespace
{
struct NamedColor
{
    const char* name;
    uint8_t r, g, b, a;
};

// Matched in this order.
const NamedColor kNamedColors[] = {
    { "red", 255, 0, 0, 255 },
    { "cyan", 0, 255, 255, 255 },
    { "blue", 0, 0, 255, 255 },
    { "darkblue", 0, 0, 160, 255 },
    { "lightblue", 173, 216, 230, 255 },
    { "purple", 128, 0, 128, 255 },
    { "yellow", 255, 255, 0, 255 },
    { "lime", 0, 255, 0, 255 },
    { "fuchsia", 255, 0, 255, 255 },
    { "white", 255, 255, 255, 255 },
    { "silver", 192, 192, 192, 255 },
    { "grey", 128, 128, 128, 255 },
    { "black", 0, 0, 0, 255 },
    { "orange", 255, 165, 0, 255 },
    { "brown", 165, 42, 42, 255 },
    { "maroon", 128, 0, 0, 255 },
    { "green", 0, 128, 0, 255 },
    { "olive", 128, 128, 0, 255 },
    { "navy", 0, 0, 128, 255 },
    { "teal", 0, 128, 128, 255 },
    { "aqua", 0, 255, 255, 255 },
    { "magenta", 255, 0, 255, 255 },
};

inline bool IsHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') || (c >= 'a' && c <= 'f');
}
}

bool ParseHtmlColor(const char* text, ColorRGBA& out)
{
    out = ColorRGBA(255, 255, 255, 255);
    if (text == nullptr)
        return false;

    if (text[0] == '#')
    {
        const size_t length = std::strlen(text); // counts the '#'
        // Nine characters is the longest form, "#RRGGBBAA", so this bound also protects the digits
        // buffer. A lone "#" passes the digit loop and fails in the last branch below.
        if (length > 9)
            return false;
        for (size_t i = 1; i < length; ++i)
            if (!IsHexDigit(text[i]))
                return false;

        // Eight digits and the terminator.
        char digits[9];
        size_t digitCount;
        if (length == 4 || length == 5)
        {
            // Each digit is doubled: "#F80" has length 4 and becomes the six digits "FF8800", that
            // is 255, 136, 0.
            digitCount = (length - 1) * 2;
            for (size_t i = 1; i < length; ++i)
            {
                digits[(i - 1) * 2] = text[i];
                digits[(i - 1) * 2 + 1] = text[i];
            }
        }
        else if (length == 7 || length == 9)
        {
            digitCount = length - 1;
            std::memcpy(digits, text + 1, digitCount);
        }
        else
        {
            return false;
        }
        digits[digitCount] = '\0';

        // Alpha is preset because the forms without it convert only three bytes.
        uint8_t bytes[4] = { 255, 255, 255, 255 };
        HexStringToBytes(digits, digitCount / 2, bytes);
        out = ColorRGBA(bytes[0], bytes[1], bytes[2], bytes[3]);
        return true;
    }

    for (const NamedColor& named : kNamedColors)
    {
        if (StrICmp(text, named.name) == 0)
        {
            out = ColorRGBA(named.r, named.g, named.b, named.a);
            return true;
        }
    }
    return false;
}

bool ParseHtmlColor(const core::string& text, ColorRGBA& out)
{
    return ParseHtmlColor(text.c_str(), out);
}

bool ParseColorString(const core::string& text, ColorRGBA& out)
{
    // ParseHtmlColor works on C strings, so without this test "red" followed by a zero byte and
    // more text would match "red".
    if (std::memchr(text.data(), 0, text.size()) != nullptr)
    {
        out = ColorRGBA(255, 255, 255, 255);
        return false;
    }
    return ParseHtmlColor(text.c_str(), out);
}
