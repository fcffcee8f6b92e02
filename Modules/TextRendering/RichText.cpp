/*
 * Scans a UTF-16 text once from left to right and turns its markup into format changes.
 * ParseRichText drives the scan: ParseTagName recognises a tag through the table, then
 * ParseTagValue or ParseQuadAttributes reads what follows the name. They all advance one position
 * passed by reference, from which the tag's length is computed. An opening and a closing change
 * differ by kFormatPop, which lets AreTagsBalanced check the nesting with a stack of flags.
 * Nothing is reported as an error: unknown tags stay plain text and unreadable colours and floats
 * fall back to defaults.
 */
#include "Modules/TextRendering/RichText.h"

#include "Runtime/Math/HtmlColor.h"
#include "Runtime/Utilities/Word.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace TextRendering
{
namespace
{
struct RichTextTagName
{
    const char* name;
    int32_t openFlags;
    int32_t closeFlags;
};

// The row number is the tag's RichTextTag value, because the parsers return the loop index as the
// tag. A new row has to go in at the same place as its enumerator.
const RichTextTagName kRichTextTags[kRichTextTagCount] = {
    {"b", kFormatBold, kFormatPop | kFormatBold},
    {"i", kFormatItalic, kFormatPop | kFormatItalic},
    {"color", kFormatColor, kFormatPop | kFormatColor},
    {"size", kFormatSize, kFormatPop | kFormatSize},
    {"material", kFormatMaterial, kFormatPop | kFormatMaterial},
    {"quad", kFormatQuad, kFormatPop | kFormatQuad},
    // Attribute names of the quad: used as tags of their own they only pop, which never balances.
    {"x", kFormatPop, kFormatPop},
    {"y", kFormatPop, kFormatPop},
    {"width", kFormatPop, kFormatPop},
    {"height", kFormatPop, kFormatPop},
};

// Tag names are compared on the low byte of each character, so U+0142 reads as 'B' and then as
// 'b'. Kept so: stored texts depend on what counts as markup.
inline uint8_t RichTextFoldedLowByte(uint16_t c)
{
    uint8_t b = static_cast<uint8_t>(c);
    return (b >= 'A' && b <= 'Z') ? static_cast<uint8_t>(b + 32) : b;
}

// Length of name when it matches text at position and ends before the end of the text, else -1.
int32_t RichTextMatchName(const uint16_t* text, int32_t length, int32_t position, const char* name)
{
    const int32_t nameLength = static_cast<int32_t>(std::strlen(name));
    // The >= also refuses a name that ends exactly at the end of the text, so callers may read the
    // character after the name without a check of their own. For "<b" the name starts at 1, and 1
    // + 1 >= 2 gives -1.
    if (position < 0 || position + nameLength >= length)
        return -1;
    for (int32_t k = 0; k < nameLength; ++k)
        if (RichTextFoldedLowByte(text[position + k]) != static_cast<uint8_t>(name[k]))
            return -1;
    return nameLength;
}

// Locale-independent float reading of a quad attribute: optional blanks and sign, then a decimal
// number. Values that are not finite are refused (they would place vertices nowhere).
bool RichTextParseFloat(const core::string& value, float& out)
{
    const char* p = value.c_str();
    const char* end = p + value.size();
    // std::from_chars skips no blanks and accepts no leading plus, so both are passed over by
    // hand; it reads a minus itself.
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r')))
        ++p;
    if (p < end && *p == '+')
        ++p;
    float parsed = 0.0f;
    const std::from_chars_result result = std::from_chars(p, end, parsed, std::chars_format::general);
    // from_chars accepts "inf" and "nan" as numbers, hence the extra test. Characters after the
    // number are ignored, so "12px" gives 12. On failure out keeps its value, which leaves the
    // quad's default in place.
    if (result.ec != std::errc() || !std::isfinite(parsed))
        return false;
    out = parsed;
    return true;
}

ColorRGBA RichTextColorValue(const core::string& value)
{
    ColorRGBA color;
    if (!ParseColorString(value, color))
        color = ColorRGBA(255, 255, 255, 255);
    return color;
}
}

int ParseTagName(const uint16_t* text, int32_t length, int32_t& position, bool& closing)
{
    // A '<' as the last character is refused, because the next line reads the one after it.
    if (position < 0 || position >= length || text[position] != '<' || position + 1 == length)
        return -1;
    closing = text[position + 1] == '/';
    const int32_t nameStart = position + (closing ? 2 : 1);
    for (int tag = 0; tag < kRichTextTagCount; ++tag)
    {
        const int32_t nameLength = RichTextMatchName(text, length, nameStart, kRichTextTags[tag].name);
        if (nameLength < 0)
            continue;
        const uint16_t c = text[nameStart + nameLength];
        // A matching name is not enough; the character after it decides. "<bold>" matches "b" but
        // goes on with 'o', so it is no tag. A value may follow only an opening tag, and a blank
        // only the quad's name, whose attributes come after it.
        const bool matches = (!closing && c == '=') || c == '>' || (tag == kTagQuad && c == ' ');
        if (matches)
        {
            // Position changes only on success and then stands on the '=', '>' or blank after the
            // name.
            position = nameStart + nameLength;
            return tag;
        }
    }
    return -1;
}

int ParseAttributeName(const uint16_t* text, int32_t length, int32_t& position)
{
    for (int tag = 0; tag < kRichTextTagCount; ++tag)
    {
        const int32_t nameLength = RichTextMatchName(text, length, position, kRichTextTags[tag].name);
        if (nameLength >= 0 && text[position + nameLength] == '=')
        {
            position += nameLength;
            return tag;
        }
    }
    return -1;
}

core::string ParseTagValue(const uint16_t* text, int32_t length, int32_t& position, bool stopAtBlank)
{
    core::string value;
    if (position < 0 || position >= length || text[position] != '=')
        return value;
    ++position;
    // For "=red size=4>" the value is "red" with stopAtBlank, and "red size=4" without it.
    while (position < length && text[position] != '>' && (!stopAtBlank || text[position] != ' '))
    {
        value.push_back(static_cast<char>(static_cast<uint8_t>(text[position])));
        ++position;
    }
    // One pair of equal quotes is removed, and only when something stands between them: 'a' loses
    // its quotes, while two quotes alone stay. Quotes do not protect a '>' or a stopping blank,
    // since the loop above has already ended there.
    if (value.size() > 2 && value[0] == value[value.size() - 1] && (value[0] == '\'' || value[0] == '"'))
        value = value.substr(1, value.size() - 2);
    return value;
}

void ParseQuadAttributes(const uint16_t* text, int32_t length, int32_t& position, FormatChange& change)
{
    // Each pass moves position forward, past a name and its value or by one character, so the loop
    // ends. In " size=20>" the blank matches nothing and is stepped over, then "size" is read and
    // its value stops at '>'.
    while (position < length && text[position] != '>')
    {
        const int attribute = ParseAttributeName(text, length, position);
        switch (attribute)
        {
            case kTagColor:
                // Colour, size and material set a flag beside kFormatQuad to mark that this quad
                // brings its own. The rectangle has no flags: an attribute that is not given keeps
                // the default from 0, 0, 1, 1.
                change.flags |= kFormatColor;
                change.color = RichTextColorValue(ParseTagValue(text, length, position, true));
                break;
            case kTagSize:
                change.flags |= kFormatSize;
                change.size = StringToInt(ParseTagValue(text, length, position, true));
                break;
            case kTagMaterial:
                change.flags |= kFormatMaterial;
                change.material = StringToInt(ParseTagValue(text, length, position, true));
                break;
            case kTagX:
                RichTextParseFloat(ParseTagValue(text, length, position, true), change.quadRect.x);
                break;
            case kTagY:
                RichTextParseFloat(ParseTagValue(text, length, position, true), change.quadRect.y);
                break;
            case kTagWidth:
                RichTextParseFloat(ParseTagValue(text, length, position, true), change.quadRect.width);
                break;
            case kTagHeight:
                RichTextParseFloat(ParseTagValue(text, length, position, true), change.quadRect.height);
                break;
            case -1:
                ++position;
                break;
            default:
                // Another tag's name as an attribute: the position already stands after it.
                break;
        }
    }
}

bool AreTagsBalanced(const FormatChanges& changes)
{
    dynamic_array<int32_t> open(kMemTempAlloc);
    for (const FormatChange& change : changes)
    {
        if ((change.flags & kFormatPop) == 0)
        {
            open.push_back(change.flags);
            continue;
        }
        // A closing change has to match the innermost open one. In "<b><i></b></i>" the stack
        // holds 0x1, 0x2 when 0x1 is to be closed, so the text is refused.
        if (open.empty() || (change.flags & ~kFormatPop) != open.back())
            return false;
        open.pop_back();
    }
    // Tags left open at the end also count as unbalanced.
    return open.empty();
}

void ParseRichText(const uint16_t* text, int32_t length, FormatChanges& changes)
{
    changes.clear();
    if (text == nullptr)
        return;
    int32_t i = 0;
    while (i < length)
    {
        const int32_t start = i;
        bool closing = false;
        const int tag = ParseTagName(text, length, i, closing);
        if (tag < 0)
        {
            // Going on just one character later lets a '<' inside a failed tag start a real one:
            // in "<<b>" the tag is found at 1.
            i = start + 1;
            continue;
        }
        FormatChange change;
        if (closing)
            change.flags = kRichTextTags[tag].closeFlags;
        else
        {
            change.flags = kRichTextTags[tag].openFlags;
            switch (tag)
            {
                case kTagColor:
                    change.color = RichTextColorValue(ParseTagValue(text, length, i, false));
                    break;
                case kTagSize:
                    change.size = StringToInt(ParseTagValue(text, length, i, false));
                    break;
                case kTagMaterial:
                    change.material = StringToInt(ParseTagValue(text, length, i, false));
                    break;
                case kTagQuad:
                    ParseQuadAttributes(text, length, i, change);
                    break;
                default:
                    break;
            }
        }
        change.position = start;
        // Position stands on the '>', which belongs to the tag: "<color=red>" at 0 ends at 10 and
        // has length 11.
        change.length = i - start + 1;
        changes.push_back(change);
        if (tag == kTagQuad && !closing)
        {
            // The quad closes itself.
            FormatChange close = change;
            // Length 0 keeps the tag's characters from counting twice. The other flags are copied
            // with the change, so a quad with a size gives 0x28 and 0x8028, which balance.
            close.length = 0;
            close.flags |= kFormatPop;
            changes.push_back(close);
        }
        i = i + 1;
    }
    if (!AreTagsBalanced(changes))
        changes.clear();
}
}
