#pragma once

// Markup of rich text: the tags found in a UTF-16 text become a list of format changes that the
// text mesh generator applies at their positions. The tags stay in the text (the generator skips
// their characters); markup that does not balance is dropped as a whole.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"

#include <cstdint>

namespace TextRendering
{
enum RichTextTag
{
    kTagBold = 0,
    kTagItalic = 1,
    kTagColor = 2,
    kTagSize = 3,
    kTagMaterial = 4,
    kTagQuad = 5,
    kTagX = 6,
    kTagY = 7,
    kTagWidth = 8,
    kTagHeight = 9,
    kRichTextTagCount = 10,
};

enum FormatFlags
{
    kFormatBold = 0x1,
    kFormatItalic = 0x2,
    kFormatColor = 0x4,
    kFormatSize = 0x8,
    kFormatMaterial = 0x10,
    kFormatQuad = 0x20,
    kFormatPop = 0x8000,
};

// One recognised tag, in text order.
struct FormatChange
{
    int32_t position = 0;  // index of the tag's '<'
    int32_t length = 0;    // '<' to the end of the tag, both included; 0 for the quad's own close
    ColorRGBA color = ColorRGBA(255, 255, 255, 255);
    int32_t size = 0;
    int32_t material = 0;
    Rectf quadRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    int32_t flags = 0;
};

typedef dynamic_array<FormatChange> FormatChanges;

// Fills changes from the markup of text[0, length); empty when the markup does not balance.
void ParseRichText(const uint16_t* text, int32_t length, FormatChanges& changes);

// The tag whose '<' stands at position, or -1. On success position moves past the name.
int ParseTagName(const uint16_t* text, int32_t length, int32_t& position, bool& closing);
// A quad attribute name followed by '=' at position, or -1. On success position stands on '='.
int ParseAttributeName(const uint16_t* text, int32_t length, int32_t& position);
// The value after the '=' at position (empty without one), as the low bytes of its characters;
// position ends on the '>' (or, with stopAtBlank, on the blank) that ends it.
core::string ParseTagValue(const uint16_t* text, int32_t length, int32_t& position, bool stopAtBlank);
// The attributes of a quad tag up to its '>'.
void ParseQuadAttributes(const uint16_t* text, int32_t length, int32_t& position, FormatChange& change);
bool AreTagsBalanced(const FormatChanges& changes);
}
