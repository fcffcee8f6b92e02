/*
 * Turns a string into quads in two steps: Prepare parses the markup, fixes the character limit,
 * requests the glyphs and sizes the arrays, and Generate then fills them in one walk. A pen,
 * m_Pen, moves through the text, with drawn text going to the Place methods and markup to
 * ApplyFormatChanges. Characters are first set at the baseline of the line above, because a line's
 * height depends on the largest size in it. PlaceLineBreak and WrapLine close a line through
 * FinishLine, which shifts its characters into place, moves the pen down and checks the height.
 * GetTextRect and GetTextAnchorOffset then give the rectangle of the result and the offset that
 * places it.
 */
#include "Modules/TextRendering/TextGenerator.h"

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/Public/FontImpl.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <iterator>

namespace TextRendering
{
namespace
{
// Gives 0 for 0, so a uv rectangle without extent is not grown by PlaceCharacter.
inline float TextSign(float v) { return v > 0.0f ? 1.0f : (v < 0.0f ? -1.0f : 0.0f); }
}

int32_t ClampedFloatToInt(float value)
{
    // NaN fails both comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value))
        return 0;
    // 2147483520 is the largest float below 2^31, so it and everything above becomes INT32_MAX and
    // no value that int32_t cannot hold reaches the cast.
    if (value >= 2147483520.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    return static_cast<int32_t>(value);
}

// Rounds down where ClampedFloatToInt cuts towards zero: -2.5 gives -3 here and -2 there.
int32_t ClampedFloorToInt(float value) { return ClampedFloatToInt(std::floor(value)); }

// The text is copied, so the caller's string may go away after construction. The vertices are not:
// the caller's array must hold vertexCount entries and outlive the generator.
TextMeshGenerator::TextMeshGenerator(const TextMeshGeneratorSettings& settings, UIVertex* vertices, int32_t vertexCount)
    : m_Settings(settings), m_FontImpl(settings.font != nullptr ? &settings.font->GetFontImpl() : nullptr), m_Text(kMemFont),
      m_Vertices(vertices), m_VertexCount(std::max(vertexCount, 0)), m_Changes(kMemFont), m_FormatStack(kMemFont),
      m_CursorPositions(kMemFont), m_Advances(kMemFont), m_Sizes(kMemFont), m_Lines(kMemFont)
{
    for (dynamic_array<uint16_t>& list : m_Indices)
        list.set_memory_label(kMemFont);
    // Null text or a negative length becomes an empty string, which still yields one line from the
    // final line break.
    const int32_t length = settings.text != nullptr ? std::max(settings.textLength, 0) : 0;
    m_Text.assign(settings.text, settings.text + length);
    m_Settings.text = m_Text.data();
    m_Settings.textLength = length;
    // Pixel scale divides every snapped value; a broken one would turn all positions to NaN.
    if (!(m_Settings.pixelScale > 0.0f) || !std::isfinite(m_Settings.pixelScale))
        m_Settings.pixelScale = 1.0f;
    TextFormat base;
    base.style = settings.fontStyle;
    base.color = settings.color;
    base.size = settings.fontSize;
    base.material = 0;
    base.quadRect = Rectf(0.0f, 0.0f, 1.0f, 1.0f);
    // This base entry keeps the stack from ever being empty, which Top relies on.
    m_FormatStack.push_back(base);
}

float TextMeshGenerator::Snap(float v) const
{
    if (!m_Settings.pixelCorrect)
        return v;
    const float ps = m_Settings.pixelScale;
    // The same value without the multiply and divide at the usual scale of 1.
    if (ps == 1.0f)
        return std::floor(v + 0.5f);
    // Rounds to the nearest 1/pixelScale, halves upwards. With a scale of 2, 3.3 becomes
    // floor(7.1) / 2 = 3.5.
    return std::floor(v * ps + 0.5f) / ps;
}

// Scales a font metric from the font's own size to the wanted one: an ascent of 18 at font size 20
// becomes 9 at size 10. A size of 0 on either side returns the metric unscaled, and sizes above
// kMaxFontGlyphSize count as that maximum.
float TextMeshGenerator::ScaledMetric(float metric, int32_t size) const
{
    const int32_t fontSize = m_Settings.font->GetFontSize();
    if (size != 0 && fontSize != 0)
        return metric * static_cast<float>(std::min(size, kMaxFontGlyphSize)) / static_cast<float>(fontSize);
    return metric;
}

// Needs a font, which is used unchecked here and in Generate. Run it once before Generate, as the
// limit, the tab width and the arrays are all set here.
void TextMeshGenerator::Prepare()
{
    Font& font = *m_Settings.font;
    const uint16_t* text = m_Settings.text;
    const int32_t length = m_Settings.textLength;

    // Without rich text m_Changes stays empty and the markup is laid out as ordinary characters.
    if (m_Settings.richText)
        ParseRichText(text, length, m_Changes);

    for (FormatChange& change : m_Changes)
    {
        if (change.flags & kFormatSize)
        {
            // A size given in the markup is scaled by both factors: 20 with a scaleFactor of 1.5
            // and a sizeRatio of 0.5 gives 15. A size of 0 falls back to the base font size,
            // scaled by scaleFactor alone.
            if (change.size != 0)
                change.size = ClampedFloatToInt(static_cast<float>(change.size) * m_Settings.scaleFactor * m_Settings.sizeRatio);
            else
                change.size = ClampedFloatToInt(static_cast<float>(m_Settings.fontSize) * m_Settings.scaleFactor);
        }
        if (change.flags & (kFormatMaterial | kFormatQuad))
        {
            // The unsigned comparison also catches negative materials, since -1 becomes
            // 4294967295. Generate can then use the material as an index into m_Indices.
            if (static_cast<uint32_t>(change.material) > static_cast<uint32_t>(kMaxTextMaterials - 1))
            {
                WarningStringFormat("Only %d materials are allowed per TextMesh.", kMaxTextMaterials);
                change.material = 0;
            }
            m_MaterialCount = std::max(m_MaterialCount, change.material + 1);
        }
    }

    // The limit first: characters past it are never placed, so they are not requested either
    // (a 10 MB string asks the font for 16382 glyphs, not ten million).
    const int32_t byVertices = m_VertexCount >= 4 ? (m_VertexCount - 4) / 4 : 0;
    // Four vertices are kept back for the final line break, so 44 vertices allow 10 characters. A
    // limit of 16383 would need 65536 vertices and counts as too long; 16382 needs 65532 and
    // passes.
    int32_t limit = std::min(byVertices, length);
    const bool tooLong = static_cast<int64_t>(limit) * 4 + 4 >= 65536;
    if (tooLong)
        limit = kMaxTextCharacters;

    {
        // No immediate destroys while glyphs are requested (a texture rebuild may run).
        ObjectCreationModeScope scope(GetObjectCreationMode() | kObjectCreationModeForbidImmediateDestroy);
        dynamic_array<FontFormatChange> fontChanges(kMemTempAlloc);
        fontChanges.reserve(m_Changes.size());
        for (const FormatChange& change : m_Changes)
        {
            FontFormatChange f;
            f.position = change.position;
            f.length = change.length;
            f.size = change.size;
            f.flags = change.flags;
            fontChanges.push_back(f);
        }
        // The space is requested on its own because the tab width below is measured from it even
        // when the text has none.
        const uint16_t space = ' ';
        RequestCharacters(font, &space, 1, m_Settings.fontSize, m_Settings.fontStyle, nullptr, 0, m_Settings.pixelScale);
        RequestCharacters(font, text, std::min(length, limit + 1), m_Settings.fontSize, m_Settings.fontStyle, fontChanges.data(),
                          static_cast<int>(fontChanges.size()), m_Settings.pixelScale);
    }

    // Read after the requests, since a texture rebuild during them could change the texture's
    // size.
    m_FontAscent = font.GetAscent();
    m_Kerning = font.GetKerningTable().empty() ? nullptr : &font.GetKerningTable();
    m_GrowQuads = false;
    if (font.GetCharacterPadding() == 0)
        if (Texture* texture = font.GetTexture())
        {
            m_GrowQuads = true;
            m_TextureWidth = static_cast<float>(texture->GetDataWidth());
            m_TextureHeight = static_cast<float>(texture->GetDataHeight());
        }

    // A space without width counts as 4 units, so tabs still advance. The product is cut to a
    // whole number: 4 spaces of 4.6 give a tab width of 18.
    float spaceWidth = m_FontImpl->GetCharacterWidth(' ', m_Settings.fontSize, m_Settings.fontStyle, &m_ErrorFlags, m_Settings.pixelScale);
    if (spaceWidth == 0.0f)
        spaceWidth = 4.0f;
    m_TabWidth = static_cast<float>(ClampedFloatToInt(static_cast<float>(m_Settings.tabSize) * spaceWidth));

    // Starts at the largest float so that the first finished line replaces it.
    m_MinY = FLT_MAX;
    m_MaxY = 0.0f;
    m_PreviousDescent = 0.0f;
    m_Pen = Vector3f(0.0f, 0.0f, 0.0f);

    if (tooLong)
        ErrorString("String too long for TextMeshGenerator. Cutting off characters.");
    m_Limit = limit;

    if (m_Settings.buildIndices)
        m_Indices[0].reserve(static_cast<size_t>(limit) * 6);
    // The extra entry belongs to the final line break, which Generate places at index m_Limit.
    m_CursorPositions.resize_initialized(limit + 1, Vector2f(0.0f, 0.0f));
    m_Advances.resize_initialized(limit + 1, 0.0f);
    m_Sizes.resize_initialized(limit + 1, 0.0f);
    m_WritePosition = 0;
    m_Ok = true;
}

// Returns false when the text does not fit, which is not always an early stop: splitting a word,
// or passing the height with generateOutOfBounds set, clears m_Ok while the layout runs to its
// end. Use a generator for one run only, since m_NextChange and m_Lines are not reset here.
bool TextMeshGenerator::Generate()
{
    m_Index = 0;
    while (m_Index <= m_Limit)
    {
        if (!ApplyFormatChanges())
            return false;
        const int32_t i = m_Index;
        // The pass at m_Limit acts as a line break, which closes the last line even when the text
        // does not end in one.
        const uint16_t c = i < m_Limit ? m_Settings.text[i] : static_cast<uint16_t>('\n');
        // The cursor's top changes with the line and the size only.
        if (m_Pen.y != m_CursorTopPenY || Top().size != m_CursorTopSize)
        {
            // m_CursorTopPenY starts as NaN, which is unequal to everything, so the first pass
            // always computes the top.
            m_CursorTopPenY = m_Pen.y;
            m_CursorTopSize = Top().size;
            m_CursorTop = Snap(m_Pen.y - ScaledMetric(m_FontAscent, m_CursorTopSize));
        }
        m_CursorPositions[i] = Vector2f(m_Pen.x, m_CursorTop);
        switch (c)
        {
            case '\t':
                if (!PlaceTab())
                    return false;
                break;
            case ' ':
                PlaceSpace();
                break;
            case '\n':
                // This fails only when FinishLine has dropped a line below the extents. The arrays
                // are cut short by then, so the walk must not go on.
                if (!PlaceLineBreak())
                {
                    m_Ok = m_Ok && i == m_Limit;
                    if (!m_Settings.generateOutOfBounds)
                        return m_Ok;
                }
                break;
            default:
                if (!PlaceCharacter(c))
                    return false;
                break;
        }
        m_Index += 1;
    }
    return m_Ok;
}

// Each opening change pushes a full copy of the top with its own fields replaced, so one pop
// restores everything. For a size inside bold the stack is base, bold, bold with the size; popping
// once leaves plain bold.
void TextMeshGenerator::PushFormat(const FormatChange& change)
{
    if (change.flags & kFormatPop)
    {
        // The bottom entry (the base format) is never popped: balanced markup cannot get there.
        if (m_FormatStack.size() > 1)
            m_FormatStack.pop_back();
        return;
    }
    TextFormat format = Top();
    format.style |= change.flags & (kFormatBold | kFormatItalic);
    if (change.flags & kFormatColor)
        format.color = change.color;
    if (change.flags & kFormatSize)
        format.size = change.size;
    if (change.flags & kFormatMaterial)
        format.material = change.material;
    if (change.flags & kFormatQuad)
        format.quadRect = change.quadRect;
    m_FormatStack.push_back(format);
}

bool TextMeshGenerator::ApplyFormatChanges()
{
    // Skipping a tag moves m_Index, so the next tag may already be due. With tags of 3 characters
    // at 0 and 3, this loop handles both and the text continues at index 6.
    while (m_NextChange < m_Changes.size() && m_Changes[m_NextChange].position <= m_Index)
    {
        const FormatChange& change = m_Changes[m_NextChange++];
        const int32_t start = m_Index;
        PushFormat(change);
        // A quad exactly at a cut would take the place of the final line break, past the arrays.
        if ((change.flags & (kFormatPop | kFormatQuad)) == kFormatQuad && m_Index < m_Limit)
        {
            const int32_t i = m_Index;
            const TextFormat& top = Top();
            // The quad is as tall as the current size, or the font's own size or ascent when that
            // is 0. Its width follows the rectangle's shape: height 20 with a rectangle of 0.5 by
            // 0.25 gives 40.
            float f = Snap(static_cast<float>(top.size));
            if (f == 0.0f)
            {
                const int32_t fontSize = m_Settings.font->GetFontSize();
                f = Snap(fontSize != 0 ? static_cast<float>(fontSize) : m_Settings.font->GetAscent());
            }
            const Rectf& q = top.quadRect;
            float l = Snap(f * q.width / q.height);
            // A quad of zero height would have an infinite width and poison the rest of the layout.
            if (!std::isfinite(l))
                l = 0.0f;
            const Vector3f corners[4] = {Vector3f(m_Pen.x, m_Pen.y - f, m_Pen.z), Vector3f(m_Pen.x + l, m_Pen.y - f, m_Pen.z),
                                         Vector3f(m_Pen.x + l, m_Pen.y, m_Pen.z), Vector3f(m_Pen.x, m_Pen.y, m_Pen.z)};
            const Vector2f uvs[4] = {Vector2f(q.x, q.y + q.height), Vector2f(q.x + q.width, q.y + q.height), Vector2f(q.x + q.width, q.y),
                                     Vector2f(q.x, q.y)};
            SetQuad(i, corners, uvs, top.color);
            AddQuadIndices(i, top.material);
            m_CursorPositions[i] = Vector2f(m_Pen.x, m_Pen.y);
            m_Advances[i] = l;
            m_Sizes[i] = f;
            // The first thing drawn after blanks starts a new word. Its index and pen position are
            // kept as the place where WrapLine may break the line.
            if (m_PendingBreaks != 0)
            {
                m_PendingBreaks = 0;
                m_Mark = i;
                m_PenXAtMark = m_Pen.x;
            }
            // Wrapping comes before the widths are added, because WrapLine sets the pen and
            // m_LineWidth for the new line without the current item.
            if (m_Settings.extentsWidth > 0.0f && m_Settings.extentsWidth < m_Pen.x + l)
                if (!WrapLine())
                    return false;
            m_WidthSinceBreak += l;
            m_Pen.x += l;
            m_LineWidth += l;
            m_PreviousChar = 0;
            m_Index += 1;
        }
        // The tag's own characters draw nothing.
        const int64_t end = static_cast<int64_t>(start) + change.length;
        // The end counts from where the tag began, so the quad placed above uses up one of its
        // characters. The rest get empty quads, which keeps four vertices per character, and size
        // 0, so they do not raise the line height.
        while (m_Index < end && m_Index < m_Limit)
        {
            SetEmptyQuad(m_Index, m_Pen, m_Pen);
            m_CursorPositions[m_Index] = Vector2f(m_Pen.x, m_Pen.y);
            m_Advances[m_Index] = 0.0f;
            m_Sizes[m_Index] = 0.0f;
            m_Index += 1;
        }
    }
    // Recorded for the character about to be placed, line breaks included, so an empty line takes
    // its height from the format in force.
    m_Sizes[m_Index] = static_cast<float>(Top().size);
    return true;
}

// Corners run top left, top right, bottom right, bottom left, with y growing downwards.
// m_WritePosition is set from the index rather than counted up, so characters must be written in
// ascending order.
void TextMeshGenerator::SetQuad(int32_t character, const Vector3f* corners, const Vector2f* uvs, ColorRGBA color)
{
    UIVertex* v = m_Vertices + static_cast<size_t>(character) * 4;
    for (int k = 0; k < 4; ++k)
    {
        v[k].position = corners[k];
        v[k].uv0 = uvs[k];
        v[k].color = color;
    }
    m_WritePosition = (character + 1) * 4;
}

void TextMeshGenerator::SetEmptyQuad(int32_t character, const Vector3f& a, const Vector3f& b)
{
    const Vector3f corners[4] = {a, b, b, a};
    const Vector2f uvs[4] = {Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f), Vector2f(0.0f, 0.0f)};
    SetQuad(character, corners, uvs, Top().color);
}

void TextMeshGenerator::AddQuadIndices(int32_t character, int32_t material)
{
    if (!m_Settings.buildIndices)
        return;
    dynamic_array<uint16_t>& list = m_Indices[material >= 0 && material < kMaxTextMaterials ? material : 0];
    // Character 3 has vertices 12 to 15 and gets the triangles 13, 14, 12 and 14, 15, 12. The 16
    // bits suffice because Prepare caps the limit at kMaxTextCharacters.
    const uint16_t base = static_cast<uint16_t>(character * 4);
    const uint16_t indices[6] = {static_cast<uint16_t>(base + 1), static_cast<uint16_t>(base + 2), base,
                                 static_cast<uint16_t>(base + 2), static_cast<uint16_t>(base + 3), base};
    for (uint16_t index : indices)
        list.push_back(index);
}

// Moves quads and cursor positions together so they stay in step. The range is clipped to the
// final line break's entry.
void TextMeshGenerator::MoveCharacters(int32_t first, int32_t last, float dx, float dy)
{
    for (int32_t k = std::max(first, 0); k <= last && k <= m_Limit; ++k)
    {
        UIVertex* v = m_Vertices + static_cast<size_t>(k) * 4;
        for (int n = 0; n < 4; ++n)
        {
            v[n].position.x += dx;
            v[n].position.y += dy;
        }
        m_CursorPositions[k].x += dx;
        m_CursorPositions[k].y += dy;
    }
}

bool TextMeshGenerator::PlaceCharacter(uint16_t c)
{
    const int32_t i = m_Index;
    const TextFormat& top = Top();
    const int32_t s = top.size;
    const float ps = m_Settings.pixelScale;
    Font& font = *m_Settings.font;

    Rectf vert(0.0f, 0.0f, 0.0f, 0.0f), uv(0.0f, 0.0f, 0.0f, 0.0f);
    bool flipped = false;
    float advance = 0.0f;
    if (const CharacterInfo* info = FindGlyph(c, s, top.style))
    {
        vert = info->vert;
        uv = info->uv;
        flipped = info->flipped;
        advance = info->advance * m_FontImpl->m_Tracking;
    }
    const float a = Snap(advance);
    m_Advances[i] = a;
    // A missing glyph or one without width gets a flat quad as wide as its advance, so AlignOffset
    // still finds a right edge when aligning by geometry.
    if (vert.width == 0.0f)
    {
        vert.width = a;
        vert.height = 0.0f;
    }

    // Glyph rectangles have y going up while the layout has it going down, hence the negated
    // edges.
    float left = vert.x, right = vert.x + vert.width, topEdge = -vert.y, bottom = -(vert.y + vert.height);
    if (m_Settings.pixelCorrect)
    {
        left = Snap(left);
        right = Snap(right);
        topEdge = Snap(topEdge);
        bottom = std::floor(0.5f - (vert.y + vert.height) * ps) / ps;
    }

    if (m_Kerning != nullptr && m_PreviousChar != -1)
    {
        // The binary search needs the table sorted by left character, then right. The value found
        // is scaled to the current size and added to the pen and both widths alike, so they stay
        // consistent for wrapping.
        const KerningTable& table = *m_Kerning;
        const KerningEntry key{static_cast<uint16_t>(m_PreviousChar), c, 0.0f};
        auto it = std::lower_bound(table.begin(), table.end(), key, [](const KerningEntry& x, const KerningEntry& y) {
            return x.left != y.left ? x.left < y.left : x.right < y.right;
        });
        if (it != table.end() && it->left == key.left && it->right == key.right)
        {
            float k = it->value;
            const int32_t fontSize = font.GetFontSize();
            if (s != 0 && fontSize != 0 && m_Settings.fontSize != 0)
                k *= static_cast<float>(s) / static_cast<float>(fontSize);
            k = Snap(k);
            m_Pen.x += k;
            m_LineWidth += k;
            m_WidthSinceBreak += k;
        }
    }

    if (m_GrowQuads)
    {
        const float tw = m_TextureWidth;
        const float th = m_TextureHeight;
        if (tw > 0.0f && th > 0.0f)
        {
            // The uv rectangle grows by half a texel on each side, in the direction its extent
            // runs, so a negative width gets more negative. In a texture 256 wide, x moves by
            // 1/512 and the width grows by 1/256. The quad grows by half a pixel per side to
            // match, while the advance stays as it was.
            uv.x -= TextSign(uv.width) / (2.0f * tw);
            uv.width += TextSign(uv.width) / tw;
            uv.y -= TextSign(uv.height) / (2.0f * th);
            uv.height += TextSign(uv.height) / th;
        }
        const float grow = 0.5f / ps;
        left -= grow;
        right += grow;
        topEdge -= grow;
        bottom += grow;
    }

    const Vector3f corners[4] = {Vector3f(m_Pen.x + left, m_Pen.y + topEdge, m_Pen.z), Vector3f(m_Pen.x + right, m_Pen.y + topEdge, m_Pen.z),
                                 Vector3f(m_Pen.x + right, m_Pen.y + bottom, m_Pen.z), Vector3f(m_Pen.x + left, m_Pen.y + bottom, m_Pen.z)};
    Vector2f uvs[4] = {Vector2f(uv.x, uv.y + uv.height), Vector2f(uv.x + uv.width, uv.y + uv.height), Vector2f(uv.x + uv.width, uv.y),
                       Vector2f(uv.x, uv.y)};
    // Swapping two opposite corners mirrors the uv mapping across the diagonal, for glyphs stored
    // turned in the texture.
    if (flipped)
        std::swap(uvs[0], uvs[2]);
    SetQuad(i, corners, uvs, top.color);
    AddQuadIndices(i, top.material);

    if (m_PendingBreaks != 0)
    {
        m_PendingBreaks = 0;
        m_Mark = i;
        m_PenXAtMark = m_Pen.x;
    }
    // The advance decides, not the glyph's drawn edge, and an exact fit stays on the line. An
    // extents width of 0 or less turns wrapping off.
    if (m_Settings.extentsWidth > 0.0f && m_Settings.extentsWidth < m_Pen.x + a)
        if (!WrapLine())
            return false;
    m_WidthSinceBreak += a;
    m_Pen.x += a;
    m_LineWidth += a;
    m_PreviousChar = c;
    return true;
}

// Has no width check, so spaces at the end of a line may run past the extents without wrapping it.
void TextMeshGenerator::PlaceSpace()
{
    const int32_t i = m_Index;
    const TextFormat& top = Top();
    const CharacterInfo* info = FindGlyph(' ', top.size, top.style);
    const float a = Snap(info != nullptr ? info->advance * m_FontImpl->m_Tracking : 0.0f);
    SetEmptyQuad(i, m_Pen, Vector3f(m_Pen.x + a, m_Pen.y, m_Pen.z));
    m_Advances[i] = a;
    // Only the first blank of a run sets the candidate, to the character before it. A wrapped line
    // is thus aligned without its trailing spaces.
    if (m_PendingBreaks == 0)
        m_BreakCandidate = i - 1;
    m_PendingBreaks += 1;
    m_LineWidth += a;
    m_WidthSinceBreak = 0.0f;
    m_Pen.x += a;
}

bool TextMeshGenerator::PlaceTab()
{
    const int32_t i = m_Index;
    if (m_PendingBreaks == 0)
        m_BreakCandidate = i;
    m_PendingBreaks += 1;
    // A zero tab width (tab size 0) stops the tab where it stands instead of dividing by zero.
    const float n = m_TabWidth > 0.0f ? std::floor(m_Pen.x / m_TabWidth) + 1.0f : 0.0f;
    // Moves to the next tab stop, even from a stop itself. With a tab width of 16, a pen at 20
    // goes to 32 with an advance of 12, and a pen at 32 goes to 48.
    const float stop = m_TabWidth > 0.0f ? Snap(m_TabWidth * n) : m_Pen.x;
    m_Advances[i] = stop - m_Pen.x;
    m_Pen.x = stop;
    m_LineWidth = stop;
    SetEmptyQuad(i, m_Pen, m_Pen);
    m_WidthSinceBreak = 0.0f;
    if (m_Settings.extentsWidth > 0.0f && m_Settings.extentsWidth < m_TabWidth * n)
        return WrapLine();
    return true;
}

bool TextMeshGenerator::PlaceLineBreak()
{
    const int32_t i = m_Index;
    SetEmptyQuad(i, m_Pen, m_Pen);
    m_Advances[i] = 0.0f;
    // The break itself is left out of the alignment but passed to FinishLine below, so its size
    // counts for the height and its quad moves with the line.
    const float alignOffset = AlignOffset(m_LineStart, i - 1);
    m_WidestLine = std::max(m_WidestLine, m_LineWidth);
    float height = 0.0f;
    if (!FinishLine(m_LineStart, i + 1, height, alignOffset))
        return false;
    m_Pen.x = 0.0f;
    m_LineWidth = 0.0f;
    m_PendingBreaks = 0;
    // Changed only after FinishLine, which stores m_LineStart in the line record.
    m_BreakCandidate = m_Mark = m_LineStart = i + 1;
    return true;
}

// Breaks before the current word and carries it to the next line. Take "ab cd" with every advance
// 10 and a width of 45: d would end at 50, c was marked at index 3 with the pen at 30, so the line
// closes with a, b and the space. Then c and d move left by 30 and the pen goes from 40 to 10.
bool TextMeshGenerator::WrapLine()
{
    const int32_t i = m_Index;
    if (m_Mark == m_LineStart)
    {
        // One word fills the line: it is split before the current character.
        m_Mark = i;
        m_WidthSinceBreak = 0.0f;
        m_PenXAtMark = m_Pen.x;
        m_BreakCandidate = i - 1;
        m_Ok = false;
    }
    const float alignOffset = AlignOffset(m_LineStart, m_BreakCandidate);
    m_WidestLine = std::max(m_WidestLine, m_PenXAtMark);
    float height = 0.0f;
    if (!FinishLine(m_LineStart, m_Mark, height, alignOffset))
        return false;
    // The carried characters were placed at the old baseline, so they also go down by the closed
    // line's height to match the pen.
    MoveCharacters(m_Mark, i, -m_PenXAtMark, height);
    m_Pen.x -= m_PenXAtMark;
    // Holds the width of the carried word without the current character, which the caller adds on
    // return.
    m_LineWidth = m_WidthSinceBreak;
    m_LineStart = m_BreakCandidate = m_Mark;
    m_PenXAtMark = 0.0f;
    return true;
}

const CharacterInfo* TextMeshGenerator::FindGlyph(uint16_t c, int32_t size, int32_t style)
{
    if (c >= kGlyphMemoCodes)
        return m_FontImpl->FindCharacter(c, size, style, &m_ErrorFlags, m_Settings.pixelScale);
    if (size != m_MemoSize || style != m_MemoStyle)
    {
        std::fill(std::begin(m_GlyphKnown), std::end(m_GlyphKnown), false);
        m_MemoSize = size;
        m_MemoStyle = style;
    }
    // The flags a lookup sets depend on the size and style only: the first lookup of the
    // format has set them already.
    if (!m_GlyphKnown[c])
    {
        m_GlyphMemo[c] = m_FontImpl->FindCharacter(c, size, style, &m_ErrorFlags, m_Settings.pixelScale);
        // Kept apart from the pointer because a null result is remembered too and must not be
        // looked up again.
        m_GlyphKnown[c] = true;
    }
    return m_GlyphMemo[c];
}

// The snapped shift that aligns the characters first..last, 0 for an empty line.
float TextMeshGenerator::AlignOffset(int32_t first, int32_t last) const
{
    // Covers a line holding nothing but its break, where last is first - 1 and there is no edge to
    // measure.
    if (last < first || first < 0)
        return 0.0f;
    float left, right;
    if (m_Settings.alignByGeometry)
    {
        left = m_Vertices[static_cast<size_t>(first) * 4].position.x;
        right = m_Vertices[static_cast<size_t>(last) * 4 + 1].position.x;
    }
    else
    {
        left = m_CursorPositions[first].x;
        right = m_CursorPositions[last].x + m_Advances[last];
    }
    float offset;
    switch (m_Settings.alignment)
    {
        // Lines are aligned around x = 0: right-aligned ones end there and centred ones have their
        // middle there. A centred line from 0 to 101 gets -50.5, snapped to -50 at a pixel scale
        // of 1. GetTextAnchorOffset later moves x = 0 to the anchor's column.
        case kTextAlignRight: offset = -right; break;
        case kTextAlignCenter: offset = -(left + right) / 2.0f; break;
        case kTextAlignLeft: offset = -left; break;
        default: return 0.0f;
    }
    return Snap(offset);
}

// The line's characters move once: by the alignment's shift and down by the line's height.
bool TextMeshGenerator::FinishLine(int32_t first, int32_t end, float& height, float alignOffset)
{
    Font& font = *m_Settings.font;
    float largest = 0.0f;
    for (int32_t k = first; k < end && k <= m_Limit; ++k)
        largest = std::max(largest, m_Sizes[k]);
    const int32_t S = ClampedFloatToInt(largest);
    const float A = Snap(ScaledMetric(font.GetAscent(), S));
    const float D = Snap(ScaledMetric(font.GetDescent(), S));
    const float F = Snap(ScaledMetric(font.GetLineSpacing(), S));
    // The leading is what the line spacing leaves beyond ascent and descent. The descent is
    // negative below the baseline: ascent 18, descent -4 and spacing 24 give 2.
    const float G = F - (A - D);

    // The first baseline lies one ascent down, untouched by lineSpacing. Later ones add leading,
    // ascent and the previous line's descent: with the numbers above, 2 + 18 + 4 = 24 times
    // lineSpacing.
    float H = m_Lines.empty() ? A : m_Settings.lineSpacing * (G + A - m_PreviousDescent);
    H = Snap(H);
    MoveCharacters(first, end - 1, alignOffset, H);
    m_Pen.y += H;
    height = H;

    // The bottom of the line is the baseline minus the descent, and a line ending exactly at the
    // extents is kept.
    if (m_Settings.extentsHeight < m_Pen.y - D)
    {
        m_Ok = false;
        if (!m_Settings.generateOutOfBounds)
        {
            // The line goes. The current character's quad stays written and takes the place the
            // final line break's quad has after a complete generation, so 4 x (first + 1)
            // vertices remain; the text component drops that last quad either way.
            const int32_t keep = std::max(first, 0);
            m_CursorPositions.resize_uninitialized(keep);
            m_Advances.resize_uninitialized(keep);
            m_Sizes.resize_uninitialized(keep);
            // The current quad is the last one written, so the position is 4 x (m_Index + 1). For
            // a line starting at 10 and cut at 25, 104 - 60 leaves 44.
            m_WritePosition -= 4 * (m_Index - keep);
            return false;
        }
    }

    if (m_Settings.alignByGeometry)
    {
        // Reads the vertices after MoveCharacters has put them in their final place; before that
        // they would still sit at the baseline above.
        for (int32_t k = first; k < end && k <= m_Limit; ++k)
            for (int n = 0; n < 4; ++n)
            {
                const float y = m_Vertices[static_cast<size_t>(k) * 4 + n].position.y;
                m_MinY = std::min(m_MinY, y);
                m_MaxY = std::max(m_MaxY, y);
            }
    }
    else
    {
        const float legacy = font.GetFontImpl().m_UseLegacyBoundsCalculation ? G : 0.0f;
        m_MinY = std::min(m_MinY, m_Pen.y - A - legacy);
        m_MaxY = std::max(m_MaxY, m_Pen.y - D);
    }

    // Stored only now, as the height above needed the descent of the line before.
    m_PreviousDescent = D;
    UILineInfo line;
    line.startCharIdx = m_LineStart;
    line.height = ClampedFloatToInt(ScaledMetric(font.GetLineSpacing(), S));
    line.topY = m_Pen.y - A;
    line.leading = G;
    m_Lines.push_back(line);
    return true;
}

Rectf TextMeshGenerator::GetTextRect() const
{
    // x follows the alignment used by AlignOffset: the rectangle starts at 0 for left, ends at 0
    // for right and straddles 0 for centre.
    const float W = Snap(m_WidestLine);
    const float minY = Snap(m_MinY);
    const float maxY = Snap(m_MaxY);
    switch (m_Settings.alignment)
    {
        case kTextAlignRight: return Rectf(-W, minY, std::fabs(W), maxY - minY);
        case kTextAlignCenter: return Rectf(-Snap(W / 2.0f), minY, W, maxY - minY);
        case kTextAlignLeft: return Rectf(0.0f, minY, W, maxY - minY);
        default: return Rectf(0.0f, minY, 0.0f, maxY - minY);
    }
}

Vector2f GetTextAnchorOffset(const Vector2f& extents, const Rectf& rect, int anchor, const Vector2f& pivot, bool round)
{
    const float w = extents.x, h = extents.y;
    float x = 0.0f, y = 0.0f;
    if (anchor >= 0 && anchor <= 8)
    {
        // Anchors run row by row from the top, so 4 is column 1, row 1, the centre. Values outside
        // 0 to 8 leave only the pivot's share.
        const int column = anchor % 3, row = anchor / 3;
        x = column == 0 ? 0.0f : (column == 1 ? w / 2.0f : w);
        if (row == 0)
            y = -rect.y;
        else if (row == 1)
            y = (h - rect.height) / 2.0f - rect.y;
        else
            y = h - (rect.y + rect.height);
    }
    x -= pivot.x * w;
    // The pivot's y counts from the bottom while the layout's y runs down. For anchor 4, extents
    // 200 by 100, a rectangle at y 2 with height 20 and pivot (0.5, 0.5), y is 40 - 2 - 50 = -12
    // and x is 100 - 100 = 0.
    y -= (1.0f - pivot.y) * h;
    if (round)
    {
        x = std::floor(x + 0.5f);
        y = std::floor(y + 0.5f);
    }
    return Vector2f(x, y);
}
}
