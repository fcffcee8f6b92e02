#pragma once

// Text mesh generation: TextMeshGenerator lays a UTF-16 string out in a font (rich-text formats,
// one quad per character, word wrapping, line stacking, alignment, cutting to a height) and
// records each character's cursor position and advance and each line's start, height, top and
// leading. TextGenerator is the native object behind the script text generator: it runs the
// generator (with its best-fit search) and keeps the vertices, characters and lines.

#include "Modules/TextRendering/RichText.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/UI/UIStructs.h"

#include <cstdint>
#include <limits>
#include <vector>

namespace TextRendering
{
class Font;
class FontImpl;
class CachedTextMesh;
struct CharacterInfo;
struct KerningEntry;
}

// The character record of a generation: cursor position and advance.
struct UICharInfo
{
    Vector2f cursorPos;
    float charWidth;
};
static_assert(sizeof(UICharInfo) == 12, "UICharInfo is the 12-byte script record");

// The line record of a generation.
struct UILineInfo
{
    int32_t startCharIdx;
    int32_t height;
    float topY;
    float leading;
};
static_assert(sizeof(UILineInfo) == 16, "UILineInfo is the 16-byte script record");

namespace TextRendering
{
// One text generation holds at most this many characters: four 16-bit-indexed vertices per
// character plus the four of the final line break.
inline constexpr int32_t kMaxTextCharacters = 16382;
inline constexpr int32_t kMaxTextMaterials = 8;

enum TextAlignment
{
    kTextAlignLeft = 0,
    kTextAlignCenter = 1,
    kTextAlignRight = 2,
};

enum TextGenerationErrorBits : uint32_t
{
    kTextErrorCustomSizeOnNonDynamicFont = 1,
    kTextErrorCustomStyleOnNonDynamicFont = 2,
    kTextErrorNoFont = 4,
};

// An entry of the format stack.
struct TextFormat
{
    int32_t style;
    ColorRGBA color;
    int32_t size;
    int32_t material;
    Rectf quadRect;
};

struct TextMeshGeneratorSettings
{
    TextRendering::Font* font = nullptr;
    int32_t fontSize = 0;
    float sizeRatio = 1.0f;
    float scaleFactor = 1.0f;
    const uint16_t* text = nullptr;
    int32_t textLength = 0;
    int32_t alignment = kTextAlignLeft;
    float extentsWidth = 0.0f;
    float extentsHeight = 0.0f;
    bool richText = true;
    bool pixelCorrect = true;
    int32_t fontStyle = 0;
    int32_t tabSize = 4;
    float lineSpacing = 1.0f;
    float pixelScale = 1.0f;
    bool generateOutOfBounds = false;
    bool alignByGeometry = false;
    ColorRGBA color = ColorRGBA(255, 255, 255, 255);
    // The per-material index lists (BuildMesh needs them; the script generator does not).
    bool buildIndices = true;
};

class TextMeshGenerator
{
public:
    // Vertices are written in place into vertices[0, vertexCount).
    TextMeshGenerator(const TextMeshGeneratorSettings& settings, UIVertex* vertices, int32_t vertexCount);

    void Prepare();
    bool Generate();
    Rectf GetTextRect() const;
    // Writes the generated vertices (position, colour, uv0), one sub-mesh per material and the
    // entry's bounds into the entry's mesh (made on first use), and copies the cursor positions.
    void BuildMesh(CachedTextMesh& entry) const;

    int32_t GetCharacterLimit() const { return m_Limit; }
    int32_t GetVertexCountWritten() const { return m_WritePosition; }
    int32_t GetMaterialCount() const { return m_MaterialCount; }
    uint32_t GetErrorFlags() const { return m_ErrorFlags; }
    const dynamic_array<uint16_t>& GetIndices(int material) const { return m_Indices[material]; }
    const dynamic_array<Vector2f>& GetCursorPositions() const { return m_CursorPositions; }
    const dynamic_array<float>& GetAdvances() const { return m_Advances; }
    const dynamic_array<UILineInfo>& GetLines() const { return m_Lines; }
    const FormatChanges& GetFormatChanges() const { return m_Changes; }

private:
    bool ApplyFormatChanges();
    void PushFormat(const FormatChange& change);
    bool PlaceCharacter(uint16_t c);
    void PlaceSpace();
    bool PlaceTab();
    bool PlaceLineBreak();
    bool WrapLine();
    float AlignOffset(int32_t first, int32_t last) const;
    bool FinishLine(int32_t first, int32_t end, float& height, float alignOffset);
    const CharacterInfo* FindGlyph(uint16_t c, int32_t size, int32_t style);

    float Snap(float v) const;
    float ScaledMetric(float metric, int32_t size) const;
    void MoveCharacters(int32_t first, int32_t last, float dx, float dy);
    void SetQuad(int32_t character, const Vector3f* corners, const Vector2f* uvs, ColorRGBA color);
    void SetEmptyQuad(int32_t character, const Vector3f& a, const Vector3f& b);
    void AddQuadIndices(int32_t character, int32_t material);
    const TextFormat& Top() const { return m_FormatStack.back(); }

    TextMeshGeneratorSettings m_Settings;
    TextRendering::FontImpl* m_FontImpl;
    dynamic_array<uint16_t> m_Text;
    UIVertex* m_Vertices;
    int32_t m_VertexCount;

    FormatChanges m_Changes;
    size_t m_NextChange = 0;
    dynamic_array<uint16_t> m_Indices[kMaxTextMaterials];
    int32_t m_Index = 0;
    int32_t m_PreviousChar = -1;
    int32_t m_LineStart = 0;
    int32_t m_BreakCandidate = 0;
    int32_t m_Mark = 0;
    int32_t m_Limit = 0;
    int32_t m_MaterialCount = 1;
    float m_MinY = 0.0f;
    float m_MaxY = 0.0f;
    float m_PreviousDescent = 0.0f;
    float m_LineWidth = 0.0f;
    float m_WidthSinceBreak = 0.0f;
    float m_PenXAtMark = 0.0f;
    int32_t m_PendingBreaks = 0;
    float m_WidestLine = 0.0f;
    Vector3f m_Pen = Vector3f(0.0f, 0.0f, 0.0f);
    float m_TabWidth = 0.0f;
    dynamic_array<TextFormat> m_FormatStack;
    bool m_Ok = true;
    uint32_t m_ErrorFlags = 0;
    dynamic_array<Vector2f> m_CursorPositions;
    dynamic_array<float> m_Advances;
    dynamic_array<float> m_Sizes;
    dynamic_array<UILineInfo> m_Lines;
    int32_t m_WritePosition = 0;

    // Fixed for the whole of Generate (after Prepare's requests): the font's ascent, its kerning
    // table and its texture's size when the quads are grown by half a texel (padding 0).
    float m_FontAscent = 0.0f;
    const std::vector<KerningEntry>* m_Kerning = nullptr;
    bool m_GrowQuads = false;
    float m_TextureWidth = 0.0f;
    float m_TextureHeight = 0.0f;
    // The glyphs of codes below 128 at one size and style, each found in the font's cache once
    // per generation (the cache does not change during Generate); null when the font lacks it.
    static constexpr int kGlyphMemoCodes = 128;
    const CharacterInfo* m_GlyphMemo[kGlyphMemoCodes] = {};
    bool m_GlyphKnown[kGlyphMemoCodes] = {};
    int32_t m_MemoSize = 0;
    int32_t m_MemoStyle = -1;
    // The last cursor top and what it was computed from (the pen's y and the size).
    float m_CursorTop = 0.0f;
    float m_CursorTopPenY = std::numeric_limits<float>::quiet_NaN();
    int32_t m_CursorTopSize = 0;
};

// Where a text rectangle goes inside extents (w, h) for an anchor and pivot.
Vector2f GetTextAnchorOffset(const Vector2f& extents, const Rectf& rect, int anchor, const Vector2f& pivot, bool round);

// Float to int for layout values that come from anywhere (NaN gives 0, out of range clamps).
int32_t ClampedFloatToInt(float value);
int32_t ClampedFloorToInt(float value);

// The native object of a script text generator.
class TextGenerator
{
public:
    TextGenerator();

    struct Settings
    {
        ColorRGBA color = ColorRGBA(255, 255, 255, 255);
        int32_t fontSize = 0;
        float scaleFactor = 1.0f;
        float lineSpacing = 1.0f;
        int32_t fontStyle = 0;
        bool richText = true;
        bool resizeTextForBestFit = false;
        int32_t resizeTextMinSize = 10;
        int32_t resizeTextMaxSize = 40;
        int32_t verticalOverflow = 0;
        int32_t horizontalOverflow = 0;
        bool updateBounds = false;
        int32_t anchor = 0;
        Vector2f extents = Vector2f(0.0f, 0.0f);
        Vector2f pivot = Vector2f(0.0f, 0.0f);
        bool generateOutOfBounds = false;
        bool alignByGeometry = false;
    };

    // Lays the text out; false without a font. error receives the error bits.
    bool Populate(const uint16_t* text, int32_t length, TextRendering::Font* font, const Settings& settings, uint32_t& error);

    const dynamic_array<UIVertex>& GetVertices() const { return m_Vertices; }
    const dynamic_array<UICharInfo>& GetCharacters() const { return m_Characters; }
    const dynamic_array<UILineInfo>& GetLines() const { return m_Lines; }
    bool IsValid() const { return m_Valid; }
    Rectf GetRectExtents() const { return Rectf(0.0f, 0.0f, m_ExtentsWidth, m_ExtentsHeight); }
    int32_t GetCharacterCount() const { return m_Valid ? static_cast<int32_t>(m_Characters.size()) : 0; }
    int32_t GetLineCount() const { return m_Valid ? static_cast<int32_t>(m_Lines.size()) : 0; }
    int32_t GetVertexCount() const { return m_VertexCount; }
    int32_t GetFontSizeUsed() const { return m_FontSizeUsed; }

private:
    dynamic_array<UIVertex> m_Vertices;
    dynamic_array<UICharInfo> m_Characters;
    dynamic_array<UILineInfo> m_Lines;
    bool m_Valid = false;
    float m_ExtentsWidth = 0.0f;
    float m_ExtentsHeight = 0.0f;
    int32_t m_VertexCount = 0;
    int32_t m_FontSizeUsed = 0;
};
}
