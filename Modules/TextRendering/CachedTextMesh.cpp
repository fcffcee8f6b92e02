/*
 * Keeps generated text meshes alive between frames so that a repeated draw of the same text reuses
 * one mesh. GetCachedTextMesh searches a process-wide list for an entry whose inputs all match,
 * and on a miss runs a TextMeshGenerator that fills a new entry with its mesh, bounds and cursor
 * positions. The cache owns the entries; callers get a borrowed pointer that holds until the entry
 * is collected, flushed or found stale by a later lookup. The offset and cursor functions read a
 * finished entry and map between character indices and points inside a rectangle.
 */
#include "Modules/TextRendering/CachedTextMesh.h"

#include "Modules/TextRendering/Public/Font.h"
#include "Modules/TextRendering/TextGenerator.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/TimeManager.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

namespace TextRendering
{
namespace
{
std::vector<CachedTextMesh*>& CachedTextMeshes()
{
    // Allocated on the heap and not deleted, so the list outlives static destruction and a late
    // flush still finds a valid vector.
    static std::vector<CachedTextMesh*>* s_Cache = new std::vector<CachedTextMesh*>();
    return *s_Cache;
}

// Without a time manager each frame counts as 0, so entries do not age.
int CachedTextFrameCount()
{
    TimeManager* time = GetTimeManagerPtr();
    return time != nullptr ? time->GetFrameCount() : 0;
}

// The default font, looked up once and remembered.
Font* CachedTextDefaultFont()
{
    // The id is kept instead of a pointer, so each call goes through the object table and does not
    // touch a font that has since been destroyed.
    static InstanceID s_DefaultFont = kInstanceIDNone;
    if (s_DefaultFont == kInstanceIDNone)
        if (Font* font = GetDefaultFont())
            s_DefaultFont = font->GetInstanceID();
    return dynamic_zolva_cast<Font>(Object::IDToPointer(s_DefaultFont));
}

bool SameText(const UTF16String& a, const UTF16String& b)
{
    // Lengths are compared first because std::equal reads as many units from b as a has. Two empty
    // texts match without their pointers being read.
    return a.GetLength() == b.GetLength() &&
           (a.GetLength() == 0 || std::equal(a.GetText(), a.GetText() + a.GetLength(), b.GetText()));
}

// Runs the generator over the entry's own copy of the text. The bounds must be stored before
// BuildMesh, which derives the mesh bounds from them.
void GenerateCachedTextMesh(CachedTextMesh& entry, Font& font)
{
    TextMeshGeneratorSettings settings;
    settings.font = &font;
    settings.fontSize = entry.fontSize;
    settings.text = entry.text.GetText();
    settings.textLength = entry.text.GetLength();
    settings.alignment = entry.alignment;
    settings.extentsWidth = entry.wrapWidth;
    settings.extentsHeight = FLT_MAX;
    settings.richText = entry.richText;
    settings.pixelCorrect = entry.pixelCorrect;
    settings.fontStyle = entry.fontStyle;
    settings.tabSize = ClampedFloatToInt(entry.tabSize);
    settings.lineSpacing = entry.lineSpacing;
    settings.pixelScale = entry.scale;
    settings.color = entry.color;

    // Four vertices per character plus four spare, so 10 characters get 44. The character count is
    // capped one above the limit, so a huge text does not size the buffer.
    const int32_t characters = std::min(entry.text.GetLength(), kMaxTextCharacters + 1);
    dynamic_array<UIVertex> vertices(kMemTempAlloc);
    vertices.resize_initialized(static_cast<size_t>(characters) * 4 + 4, UIVertex::Default());
    TextMeshGenerator generator(settings, vertices.data(), static_cast<int32_t>(vertices.size()));
    generator.Prepare();
    generator.Generate();
    entry.bounds = generator.GetTextRect();
    generator.BuildMesh(entry);
}
}

CachedTextMesh::CachedTextMesh() : text(kMemFont), cursorPositions(kMemFont) {}

CachedTextMesh::~CachedTextMesh()
{
    // The pointer is compared with what its id resolves to before it is used. If the object is
    // already gone the lookup no longer yields this mesh, and a second destroy is avoided.
    if (mesh != nullptr && Object::IDToPointer(meshID) == mesh)
        DestroySingleObject(mesh);
    mesh = nullptr;
}

// Normalises the inputs first, then compares them, so equivalent requests share an entry. Anchor 9
// matches an entry of any anchor and alignment. The result may be null only when no font can be
// found.
CachedTextMesh* GetCachedTextMesh(const UTF16String& text, Font* font, int anchor, int alignment, bool richText, bool pixelCorrect,
                                  ColorRGBA color, int fontSize, float wrapWidth, float tabSize, float lineSpacing, float scale,
                                  int fontStyle, int keepFrames)
{
    if (font == nullptr)
        font = CachedTextDefaultFont();
    if (font == nullptr)
        return nullptr;
    // Alignment 3 takes the column of the anchor: anchor 5 gives 5 % 3 = 2. This must come before
    // the search, because entries store the resolved alignment.
    if (anchor >= 0 && anchor <= 8 && alignment == 3)
        alignment = anchor % 3;
    const bool dynamicFont = font->IsDynamic();
    const int requestedSize = fontSize, requestedStyle = fontStyle;
    // A font that is not dynamic ignores size and style, so both become 0 and requests that differ
    // only there share one entry. The requested values are kept for the warning below.
    if (!dynamicFont)
    {
        fontSize = 0;
        fontStyle = 0;
    }
    else
        fontSize = std::min(fontSize, kMaxFontGlyphSize);

    const InstanceID fontID = font->GetInstanceID();
    const int frame = CachedTextFrameCount();
    std::vector<CachedTextMesh*>& cache = CachedTextMeshes();
    // Walked from the back so that an erase shifts only slots already visited.
    for (size_t k = cache.size(); k-- > 0;)
    {
        // An entry whose mesh was destroyed from outside (an object clean-up) cannot be drawn.
        CachedTextMesh* stale = cache[k];
        if (stale->mesh != nullptr && Object::IDToPointer(stale->meshID) != stale->mesh)
        {
            // The pointer is dangling here; clearing it makes the destructor skip the mesh.
            stale->mesh = nullptr;
            cache.erase(cache.begin() + static_cast<std::ptrdiff_t>(k));
            delete stale;
        }
    }
    for (CachedTextMesh* entry : cache)
    {
        if (entry->font != fontID)
            continue;
        // The cheap comparisons run before the text comparison, which is the only one whose cost
        // grows with the text.
        if (anchor != 9 && (entry->anchor != anchor || entry->alignment != alignment))
            continue;
        if (entry->wrapWidth != wrapWidth || entry->tabSize != tabSize || entry->lineSpacing != lineSpacing)
            continue;
        if (entry->fontSize != fontSize || entry->scale != scale || entry->fontStyle != fontStyle || entry->richText != richText ||
            entry->pixelCorrect != pixelCorrect || entry->color != color)
            continue;
        if (!SameText(entry->text, text))
            continue;
        // A hit renews the age but leaves keepFrames as the creating call set it.
        entry->lastUsedFrame = frame;
        return entry;
    }

    // Reached only on a miss, so text that keeps hitting the cache does not repeat the warning
    // every frame.
    if (!dynamicFont && (requestedSize != 0 || requestedStyle != 0))
        WarningString("Font size and style overrides are only supported for dynamic fonts.");
    CachedTextMesh* entry = new CachedTextMesh();
    entry->font = fontID;
    entry->anchor = anchor == 9 ? 0 : anchor;
    entry->alignment = alignment;
    entry->pixelCorrect = pixelCorrect;
    entry->wrapWidth = wrapWidth;
    entry->lineSpacing = lineSpacing;
    entry->tabSize = tabSize;
    entry->richText = richText;
    entry->fontSize = fontSize;
    entry->scale = scale;
    entry->fontStyle = fontStyle;
    entry->color = color;
    entry->text.CopyString(text.GetText(), text.GetLength());
    entry->keepFrames = keepFrames;
    GenerateCachedTextMesh(*entry, *font);
    entry->lastUsedFrame = frame;
    // Added only after generation, so a flush that runs while the glyphs are being requested
    // cannot delete the entry being filled.
    CachedTextMeshes().push_back(entry);
    return entry;
}

// Anchors 0 to 8 run row by row: anchor % 3 picks the left, centre or right line, anchor / 3 the
// top, middle or bottom. Only the height of the bounds is subtracted; x is the anchor line itself.
// With y = 10, h = 100 and H = 20, the middle row gives (10 + 110 - 20) * 0.5 = 50 and the bottom
// row 90.
Vector2f CalcAnchorOffsetInRect(const CachedTextMesh& entry, const Rectf& rect)
{
    const float x = rect.x, y = rect.y, w = rect.width, h = rect.height, H = entry.bounds.height;
    switch (entry.anchor)
    {
        case 0: return Vector2f(x, y);
        case 1: return Vector2f(x + w * 0.5f, y);
        case 2: return Vector2f(x + w, y);
        case 3: return Vector2f(x, (y + (y + h) - H) * 0.5f);
        case 4: return Vector2f(x + w * 0.5f, (y + (y + h) - H) * 0.5f);
        case 5: return Vector2f(x + w, (y + (y + h) - H) * 0.5f);
        case 6: return Vector2f(x, y + h - H);
        case 7: return Vector2f((x + (x + w)) * 0.5f, y + h - H);
        case 8: return Vector2f(x + w, y + h - H);
        default: return Vector2f(0.0f, 0.0f);
    }
}

Vector2f GetRawTextOffset(const CachedTextMesh& entry, const Rectf& rect)
{
    Vector2f offset = CalcAnchorOffsetInRect(entry, rect);
    // Rounds halves upward, also below zero: 2.5 becomes 3 and -2.5 becomes -2.
    if (entry.pixelCorrect)
        offset = Vector2f(std::floor(offset.x + 0.5f), std::floor(offset.y + 0.5f));
    return offset;
}

// Accepts any index: negative ones become 0 and those past the end the last stored position. An
// entry with no positions yields the plain offset.
Vector2f GetCursorPosition(const CachedTextMesh& entry, const Rectf& rect, int index)
{
    int i = index < 0 ? 0 : std::min(index, entry.text.GetLength());
    // Holds the index to four vertices per character within 65535: 16382 gives 65532 and passes,
    // 16383 gives 65536 and is replaced by the limit. The 64-bit product cannot overflow.
    if (static_cast<int64_t>(i) * 4 + 4 > 65535)
        i = kMaxTextCharacters;
    const Vector2f offset = GetRawTextOffset(entry, rect);
    // The positions cover the characters generated; a cut text has fewer than its length.
    if (entry.cursorPositions.empty())
        return offset;
    i = std::min<int>(i, static_cast<int>(entry.cursorPositions.size()) - 1);
    return entry.cursorPositions[i] + offset;
}

// Binary search for the cursor position nearest the point. It relies on positions being in reading
// order, with y growing from line to line and x growing along a line.
int GetCursorIndex(const CachedTextMesh& entry, const Rectf& rect, const Vector2f& point)
{
    const int n = static_cast<int>(entry.cursorPositions.size());
    const Vector2f offset = GetRawTextOffset(entry, rect);
    const float d = point.x - offset.x;
    const float e = point.y - offset.y;
    Font* font = dynamic_zolva_cast<Font>(Object::IDToPointer(entry.font));
    float L = 0.0f;
    if (font != nullptr)
    {
        // The line height is scaled from the font's own size to the entry's: spacing 20 at font
        // size 16 becomes 40 at size 32. If the font is gone it stays 0, and no line can contain
        // the point.
        L = font->GetLineSpacing();
        if (entry.fontSize != 0 && font->GetFontSize() != 0)
            L = L * static_cast<float>(std::min(entry.fontSize, kMaxFontGlyphSize)) / static_cast<float>(font->GetFontSize());
        if (entry.pixelCorrect)
            L = std::floor(L + 0.5f);
    }
    // A line contains the point when m < y <= e. With e = 30 and L = 20, m is 10: a line at 0
    // sends the search right, one at 20 matches, one at 40 sends it left.
    const float m = e - L;
    const dynamic_array<Vector2f>& pos = entry.cursorPositions;
    int lo = 0, hi = n - 1, result = hi;
    while (lo <= hi)
    {
        const int mid = (lo + hi) / 2;
        const float y = pos[mid].y;
        bool goRight;
        if (y <= m)
            goRight = true;
        else if (y > e)
            goRight = false;
        else
        {
            // The point is on mid's line: between the midpoints to its neighbours on that line.
            const int next = mid + 1 < n ? mid + 1 : mid;
            // A neighbour on another line is replaced by a far x, which pushes the midpoint out of
            // reach, so a point beyond the end of a line selects that line's last position.
            const float xNext = pos[next].y == y ? pos[next].x : 10000.0f;
            const float rightBound = (pos[mid].x + xNext) / 2.0f;
            if (d > rightBound)
                goRight = true;
            else
            {
                const int prev = mid > 0 ? mid - 1 : 0;
                const float xPrev = pos[prev].y == y ? pos[prev].x : -10000.0f;
                const float leftBound = (pos[mid].x + xPrev) / 2.0f;
                if (leftBound <= d)
                    return mid;
                goRight = false;
            }
        }
        if (goRight)
        {
            if (mid >= hi)
            {
                result = hi;
                break;
            }
            lo = mid + 1;
        }
        else
        {
            hi = mid - 1;
            // Nothing is left before mid, so the answer is the position just before it, which is
            // -1 when mid is 0.
            if (lo >= mid)
            {
                result = hi;
                break;
            }
        }
    }
    // Covers both a point before the first position and an entry without positions, where hi
    // starts at -1.
    return result < 0 ? 0 : result;
}

void GarbageCollectCachedTextMeshes()
{
    std::vector<CachedTextMesh*>& cache = CachedTextMeshes();
    const int frame = CachedTextFrameCount();
    for (size_t k = cache.size(); k-- > 0;)
    {
        CachedTextMesh* entry = cache[k];
        // With keepFrames 0, an entry used in frame 10 survives a collection in frame 10 and goes
        // in frame 11, when 0 < 1.
        if (entry->keepFrames < frame - entry->lastUsedFrame)
        {
            cache.erase(cache.begin() + static_cast<std::ptrdiff_t>(k));
            delete entry;
        }
    }
}

void FlushCachedTextMeshes()
{
    std::vector<CachedTextMesh*>& cache = CachedTextMeshes();
    while (!cache.empty())
    {
        // Taken off the list before the delete, so the list holds no pointer to a destroyed entry
        // at any moment.
        CachedTextMesh* entry = cache.back();
        cache.pop_back();
        delete entry;
    }
}

size_t GetCachedTextMeshCount() { return CachedTextMeshes().size(); }

// Copies the generator's vertices, indices and cursor positions into the entry. The copies are
// needed because the vertex buffer belongs to the caller and is freed after generation.
void TextMeshGenerator::BuildMesh(CachedTextMesh& entry) const
{
    const TextMeshGenerator& generator = *this;
    const UIVertex* vertices = m_Vertices;
    const int32_t vertexCount = m_WritePosition;
    if (entry.mesh == nullptr)
    {
        entry.mesh = CreateObjectFromCode<Mesh>();
        entry.mesh->Reset();
        entry.mesh->AwakeFromLoad(kAwakeFromLoadDefault);
        entry.mesh->SetHideFlags(61);
        entry.meshID = entry.mesh->GetInstanceID();
    }
    else
        entry.mesh->Clear(false);
    Mesh& mesh = *entry.mesh;
    const uint32_t count = static_cast<uint32_t>(std::clamp(vertexCount, 0, 4 * (kMaxTextCharacters + 1)));
    dynamic_array<Vector3f> positions(kMemTempAlloc);
    dynamic_array<ColorRGBA> colors(kMemTempAlloc);
    dynamic_array<Vector2f> uvs(kMemTempAlloc);
    positions.resize_uninitialized(count);
    colors.resize_uninitialized(count);
    uvs.resize_uninitialized(count);
    for (uint32_t k = 0; k < count; ++k)
    {
        positions[k] = vertices[k].position;
        colors[k] = vertices[k].color;
        uvs[k] = vertices[k].uv0;
    }
    // The vertex count and channel layout are set before the channel data is written.
    mesh.SetVertexCountAndChannels(count, kTextMeshChannelMask);
    mesh.SetVertices(positions.data(), count);
    mesh.SetColors32(colors.data(), count);
    mesh.SetUVs(0, reinterpret_cast<const float*>(uvs.data()), 2, count);
    // One submesh per material. A material without indices keeps its empty submesh, so submesh m
    // still belongs to material m.
    mesh.SetSubMeshCount(static_cast<uint32_t>(generator.GetMaterialCount()), false);
    for (int m = 0; m < generator.GetMaterialCount(); ++m)
    {
        const dynamic_array<uint16_t>& indices = generator.GetIndices(m);
        if (!indices.empty())
            mesh.SetSubMeshIndices(indices.data(), static_cast<uint32_t>(indices.size()), static_cast<uint32_t>(m), kPrimitiveTriangles,
                                   Mesh::SourceIs16Bit | Mesh::SkipSubMeshBounds, 0);
    }
    // The submesh calls skip their bounds, so the mesh bounds are set here from the text
    // rectangle. The extent is half the size: (0, 0, 100, 40) gives centre (50, 20) and extent
    // (50, 20).
    const Rectf& r = entry.bounds;
    AABB bounds;
    bounds.m_Center = Vector3f(r.x + r.width / 2.0f, r.y + r.height / 2.0f, 0.0f);
    bounds.m_Extent = Vector3f(r.width / 2.0f, r.height / 2.0f, 0.0f);
    mesh.SetBounds(bounds);
    entry.cursorPositions.assign(generator.GetCursorPositions().begin(), generator.GetCursorPositions().end());
}

}
