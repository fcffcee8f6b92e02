#pragma once

// The synthetic static font that layout tests use: its numbers are exact and independent of any
// rasterizer. The content builder writes the same font ("Static Test Font") from this header.
//
//   font size 16, line spacing 18, ascent 12, descent -4, tracking 1, padding 0, spacing 0
//   m_AsciiStartOffset 32: table entry i is the character 32 + i, for i = 0 .. 94 (' ' .. '~')
//   advance: ' ' 4; 'i', 'l', '.', ',', '!', '\'' 4; 'M', 'W', 'm', 'w' 12; every other 8
//   vert:    (0, 12, advance, -16): the quad starts at the pen, 12 above the baseline, 16 tall
//   uv:      column c = i % 16, row r = i / 16 of a 16 x 8 grid on a 128 x 128 texture:
//            (c / 16, 1 - (r + 1) / 8, 1 / 16, 1 / 8)
//   kerning: ('A', 'V') -2, ('T', 'o') -1.5, ('V', 'A') -2 (sorted by pair)
//   no character outside ' ' .. '~' has an entry (so '\t', '\n' and U+00E9 have none)

#include "Modules/TextRendering/Public/FontImpl.h"

namespace StaticFontFixture
{
inline constexpr int kFontSize = 16;
inline constexpr float kLineSpacing = 18.0f;
inline constexpr float kAscent = 12.0f;
inline constexpr float kDescent = -4.0f;
inline constexpr int kFirstCharacter = 32;
inline constexpr int kCharacterCount = 95;
inline constexpr int kTextureSize = 128;
inline constexpr const char* kName = "Static Test Font";

inline float Advance(int code)
{
    switch (code)
    {
        case ' ': case 'i': case 'l': case '.': case ',': case '!': case '\'': return 4.0f;
        case 'M': case 'W': case 'm': case 'w': return 12.0f;
        default: return 8.0f;
    }
}

inline Rectf Vert(int code) { return Rectf(0.0f, 12.0f, Advance(code), -16.0f); }

inline Rectf UV(int code)
{
    const int i = code - kFirstCharacter;
    const int c = i % 16, r = i / 16;
    return Rectf((float)c / 16.0f, 1.0f - (float)(r + 1) / 8.0f, 1.0f / 16.0f, 1.0f / 8.0f);
}

struct KerningPairValue
{
    uint16_t left, right;
    float value;
};
inline constexpr KerningPairValue kKerning[] = {{'A', 'V', -2.0f}, {'T', 'o', -1.5f}, {'V', 'A', -2.0f}};

// Fills a freshly created font with the numbers above (the caller sets a texture if it draws)
// and builds its glyph cache.
inline void Fill(TextRendering::Font& font)
{
    using namespace TextRendering;
    FontImpl& impl = font.GetFontImpl();
    font.SetName(kName);
    font.SetFontSize(kFontSize);
    font.SetLineSpacing(kLineSpacing);
    impl.m_Ascent = kAscent;
    impl.m_Descent = kDescent;
    impl.m_Tracking = 1.0f;
    impl.m_CharacterPadding = 0;
    impl.m_CharacterSpacing = 0;
    impl.m_AsciiStartOffset = kFirstCharacter;
    impl.m_ConvertCase = 0;
    impl.m_CharacterRects.clear();
    for (int i = 0; i < kCharacterCount; ++i)
    {
        const int code = kFirstCharacter + i;
        CharacterInfo e;
        e.index = (uint32_t)i;
        e.uv = UV(code);
        e.vert = Vert(code);
        e.advance = Advance(code);
        e.size = 0;
        impl.m_CharacterRects.push_back(e);
    }
    impl.m_KerningValues.clear();
    for (const KerningPairValue& k : kKerning)
        impl.m_KerningValues.push_back(KerningEntry{k.left, k.right, k.value});
    impl.BuildCharacterCache();
}
}
