// The sprite image's meshes: one quad (simple), nine slices (sliced), repeated tiles with border
// strips or one repeating quad (tiled), and linear or radial cuts of the quad (filled).

#include "Scripts/UI/ImageMesh.h"

#include <algorithm>
#include <cmath>

namespace ZolvaEngine
{
namespace UI
{
namespace ImageMesh
{
namespace
{
// A value that is not a number fails both comparisons and comes back unchanged, so a caller that
// can meet one has to test for it first, as ToColor32 and HitTextureCoordinate do.
float ImageMeshClamp01(float value)
{
    if (value < 0.0f)
        return 0.0f;
    if (value > 1.0f)
        return 1.0f;
    return value;
}

// The factor is clamped, so the result stays between the two ends: a factor of 1.5 gives the same
// as 1.
float ImageMeshLerp(float a, float b, float t) { return a + (b - a) * ImageMeshClamp01(t); }

// A corner index of a quad for any integer: a fill origin is stored without a range check.
int32_t ImageMeshCorner(int64_t value) { return static_cast<int32_t>(((value % 4) + 4) % 4); }

float RectAxisSize(const Rect& r, int axis) { return axis == 0 ? r.m_Width : r.m_Height; }
// Returns a reference so that GetAdjustedBorders can scale a side in place. With the order left,
// bottom, right, top, an axis (0 or 1) selects its low side and axis + 2 its high side.
float& VectorAt(Vector4& v, int index)
{
    switch (index)
    {
    case 0: return v.x;
    case 1: return v.y;
    case 2: return v.z;
    default: return v.w;
    }
}

// A tile count as an integer: clamped first, so that a tiny tile over a large region (or a count
// that is not a number) cannot overflow the conversion.
constexpr double kTileCountCeiling = 1e12;
int64_t TileCount(double value)
{
    // Written as a negated comparison so that a count that is not a number gives 0 here, along
    // with zero and negative counts, instead of reaching the integer conversion.
    if (!(value > 0.0))
        return 0;
    return static_cast<int64_t>(std::min(value, kTileCountCeiling));
}

// The quads the tiled mesh of these counts draws.
double TiledQuadCount(int64_t nW, int64_t nH, bool fillCenter, bool border)
{
    // Multiplied as doubles because two counts at the ceiling would overflow 64 bits. Two columns
    // by three rows with centre and border give 6 + 4 + 6 + 4 = 20 quads.
    const double w = static_cast<double>(nW), h = static_cast<double>(nH);
    double quads = fillCenter ? w * h : 0.0;
    if (border)
        quads += 2.0 * w + 2.0 * h + 4.0;
    return quads;
}

// After the estimate's own reduction the counts may still not fit (the reduction trades the
// horizontal for the vertical count, and a count may drop below zero after the border's 2 is
// taken off): both become at least 0 and the larger is lowered until the mesh stays under the
// vertex limit, so a capped mesh never allocates more than the limit.
void FitTileCounts(int64_t& nW, int64_t& nH, bool fillCenter, bool border)
{
    constexpr double kMaxQuads = (kTiledVertexLimit - 4.0) / 4.0;  // 16249 quads, 64996 vertices
    nW = std::max<int64_t>(nW, 0);
    nH = std::max<int64_t>(nH, 0);
    // One pass can leave the other count too large by itself. With centre and border, 1000000 by
    // 20000 first becomes 0 by 20000, whose side strips still need 40004 quads; the second pass
    // lowers the rows to 8122, which makes 16248 quads.
    for (int pass = 0; pass < 2 && TiledQuadCount(nW, nH, fillCenter, border) > kMaxQuads; ++pass)
    {
        int64_t& larger = nW >= nH ? nW : nH;
        const double other = static_cast<double>(&larger == &nW ? nH : nW);
        double fits;
        // With centre and border the quad count w*h + 2w + 2h + 4 equals (w + 2) * (h + 2), so
        // dividing the budget by the other count plus 2 and taking 2 off gives the largest count
        // that fits. The other branches solve their own sum in the same way.
        if (fillCenter && border)
            fits = std::floor(kMaxQuads / (other + 2.0)) - 2.0;
        else if (fillCenter)
            fits = other > 0.0 ? std::floor(kMaxQuads / other) : kMaxQuads;
        else
            fits = std::floor((kMaxQuads - 4.0) / 2.0) - other;
        // The solved count can be negative when the other count alone uses up the budget;
        // TileCount turns that into 0.
        larger = TileCount(fits);
    }
}
}

bool HasBorder(const SpriteInput& sprite)
{
    const Vector4& b = sprite.border;
    return sprite.exists && b.x * b.x + b.y * b.y + b.z * b.z + b.w * b.w > 0.0f;
}

Color32 ToColor32(Color color)
{
    // The order matters: clamping lets a value that is not a number through, and casting that or
    // an out-of-range float to a byte is undefined. Truncation makes 0.5 into 127, not 128.
    auto channel = [](float v) { return static_cast<uint8_t>(ImageMeshClamp01(std::isnan(v) ? 0.0f : v) * 255.0f); };
    return Color32{channel(color.r), channel(color.g), channel(color.b), channel(color.a)};
}

Vector4 GetDrawingDimensions(const Input& in, bool shouldPreserveAspect)
{
    const Vector4 padding = in.sprite.exists ? in.sprite.padding : Vector4{0, 0, 0, 0};
    const Vector2 size = in.sprite.exists ? in.sprite.size : Vector2{0, 0};
    Rect r = in.pixelAdjustedRect;
    // Whole pixels, halves to the even neighbour (the default rounding mode).
    const float spriteW = std::nearbyint(size.x);
    const float spriteH = std::nearbyint(size.y);
    // The padding becomes fractions of the sprite's size, which the return line applies to
    // whatever rectangle is left. A sprite 100 pixels wide with 10 of padding on the left and 20
    // on the right covers 0.1 to 0.8 of the width.
    const Vector4 v{padding.x / spriteW, padding.y / spriteH, (spriteW - padding.z) / spriteW, (spriteH - padding.w) / spriteH};

    if (shouldPreserveAspect && size.x * size.x + size.y * size.y > 0.0f)
    {
        const float spriteRatio = size.x / size.y;
        const float rectRatio = r.m_Width / r.m_Height;
        // The sprite is relatively wider than the rectangle, so the width stays and the height
        // shrinks. A 200 by 100 sprite in a 100 by 100 rectangle is drawn 100 by 50.
        if (spriteRatio > rectRatio)
        {
            const float oldHeight = r.m_Height;
            r.m_Height = r.m_Width * (1.0f / spriteRatio);
            // The height taken off is shared out by the pivot, which keeps the pivot point in
            // place: with 50 removed and a pivot of 0.5 the bottom edge rises by 25, with a pivot
            // of 0 it does not move.
            r.m_YMin += (oldHeight - r.m_Height) * in.pivot.y;
        }
        else
        {
            const float oldWidth = r.m_Width;
            r.m_Width = r.m_Height * spriteRatio;
            r.m_XMin += (oldWidth - r.m_Width) * in.pivot.x;
        }
    }
    return Vector4{r.m_XMin + r.m_Width * v.x, r.m_YMin + r.m_Height * v.y, r.m_XMin + r.m_Width * v.z, r.m_YMin + r.m_Height * v.w};
}

Vector4 GetAdjustedBorders(const Input& in, Vector4 border, Rect adjustedRect)
{
    const Rect original = in.rect;
    for (int axis = 0; axis <= 1; ++axis)
    {
        // Both references point into the by-value parameter, so the two scalings below add up in
        // the returned vector and the caller's borders stay as they were.
        float& low = VectorAt(border, axis);
        float& high = VectorAt(border, axis + 2);
        const float adjustedSize = RectAxisSize(adjustedRect, axis);
        const float originalSize = RectAxisSize(original, axis);
        // The borders follow the pixel snapping of the rect.
        if (originalSize != 0.0f)
        {
            const float ratio = adjustedSize / originalSize;
            low *= ratio;
            high *= ratio;
        }
        // A rect smaller than its two borders shrinks both in proportion so that they meet.
        const float combined = low + high;
        // Borders of 20 and 40 in a rectangle 30 wide are scaled by 0.5 to 10 and 20 and meet at
        // 10. Without this the low and high border lines would cross and the middle band would
        // have a negative size.
        if (adjustedSize < combined && combined != 0.0f)
        {
            const float ratio = adjustedSize / combined;
            low *= ratio;
            high *= ratio;
        }
    }
    return border;
}

void AddQuad(Output& out, Vector2 posMin, Vector2 posMax, Color32 color, Vector2 uvMin, Vector2 uvMax)
{
    // The first index is read before any vertex is added, so the triangles refer to this quad
    // however many the mesh already holds. The corners run lower left, upper left, upper right,
    // lower right, and the two triangles share the diagonal from the first to the third.
    const int32_t start = out.VertexCount();
    out.AddVert(Vector3{posMin.x, posMin.y, 0}, color, Vector2{uvMin.x, uvMin.y});
    out.AddVert(Vector3{posMin.x, posMax.y, 0}, color, Vector2{uvMin.x, uvMax.y});
    out.AddVert(Vector3{posMax.x, posMax.y, 0}, color, Vector2{uvMax.x, uvMax.y});
    out.AddVert(Vector3{posMax.x, posMin.y, 0}, color, Vector2{uvMax.x, uvMin.y});
    out.AddTriangle(start, start + 1, start + 2);
    out.AddTriangle(start + 2, start + 3, start);
}

// Takes the four corners one by one because a radial cut leaves a shape that is no longer a
// rectangle. Two corners may coincide after a cut; one of the two triangles then has no area. Only
// x and y of each UV are used.
void AddQuad(Output& out, const Vector3* quadPositions, Color32 color, const Vector3* quadUVs)
{
    const int32_t start = out.VertexCount();
    for (int i = 0; i < 4; ++i)
        out.AddVert(quadPositions[i], color, Vector2{quadUVs[i].x, quadUVs[i].y});
    out.AddTriangle(start, start + 1, start + 2);
    out.AddTriangle(start + 2, start + 3, start);
}

void GenerateSimpleSprite(const Input& in, Output& out, bool lPreserveAspect)
{
    const Vector4 v = GetDrawingDimensions(in, lPreserveAspect);
    const Vector4 uv = in.sprite.exists ? in.sprite.outerUV : Vector4{0, 0, 0, 0};
    const Color32 color = in.color;
    // The triangles below use the fixed indices 0 to 3, so the output has to be emptied before the
    // vertices are added.
    out.Clear();
    out.AddVert(Vector3{v.x, v.y, 0}, color, Vector2{uv.x, uv.y});
    out.AddVert(Vector3{v.x, v.w, 0}, color, Vector2{uv.x, uv.w});
    out.AddVert(Vector3{v.z, v.w, 0}, color, Vector2{uv.z, uv.w});
    out.AddVert(Vector3{v.z, v.y, 0}, color, Vector2{uv.z, uv.y});
    out.AddTriangle(0, 1, 2);
    out.AddTriangle(2, 3, 0);
}

void GenerateSlicedSprite(const Input& in, Output& out)
{
    if (!HasBorder(in.sprite))
    {
        // Preserving the aspect does not apply to a sliced image.
        GenerateSimpleSprite(in, out, false);
        return;
    }
    const SpriteInput& s = in.sprite;
    const Vector4 outer = s.outerUV, inner = s.innerUV;
    const float ppu = in.pixelsPerUnit;
    Vector4 padding{s.padding.x / ppu, s.padding.y / ppu, s.padding.z / ppu, s.padding.w / ppu};
    const Rect r = in.pixelAdjustedRect;
    const Vector4 a = GetAdjustedBorders(in, Vector4{s.border.x / ppu, s.border.y / ppu, s.border.z / ppu, s.border.w / ppu}, r);

    Vector2* vert = in.vertScratch;
    Vector2* uv = in.uvScratch;
    // Each entry holds one vertical grid line in x and one horizontal line in y: 0 and 3 are the
    // outer lines, moved in by the padding, 1 and 2 the border lines. A rectangle 100 wide with
    // borders 10 and 20 and no padding has its vertical lines at 0, 10, 80 and 100. The array is
    // shared between images, so its contents count only until the next mesh is built.
    vert[0] = Vector2{padding.x, padding.y};
    vert[3] = Vector2{r.m_Width - padding.z, r.m_Height - padding.w};
    vert[1] = Vector2{a.x, a.y};
    vert[2] = Vector2{r.m_Width - a.z, r.m_Height - a.w};
    // The lines were measured from the rectangle's lower-left corner; this moves them into the
    // element's local space.
    for (int i = 0; i < 4; ++i)
    {
        vert[i].x += r.m_XMin;
        vert[i].y += r.m_YMin;
    }
    uv[0] = Vector2{outer.x, outer.y};
    uv[1] = Vector2{inner.x, inner.y};
    uv[2] = Vector2{inner.z, inner.w};
    uv[3] = Vector2{outer.z, outer.w};

    out.Clear();
    // Column by column, bottom to top.
    for (int x = 0; x < 3; ++x)
    {
        const int x2 = x + 1;
        for (int y = 0; y < 3; ++y)
        {
            // Only the middle cell depends on the fill flag, so a bordered sprite makes nine quads
            // or eight. A cell of zero width or height is still added as a quad without area.
            if (!in.fillCenter && x == 1 && y == 1)
                continue;
            const int y2 = y + 1;
            AddQuad(out, Vector2{vert[x].x, vert[y].y}, Vector2{vert[x2].x, vert[y2].y}, in.color, Vector2{uv[x].x, uv[y].y},
                    Vector2{uv[x2].x, uv[y2].y});
        }
    }
}

void GenerateTiledSprite(const Input& in, Output& out)
{
    const SpriteInput& s = in.sprite;
    const bool hasBorder = HasBorder(s);
    Vector4 outer{0, 0, 0, 0}, inner{0, 0, 0, 0}, border{0, 0, 0, 0};
    Vector2 spriteSize{100, 100};
    if (s.exists)
    {
        outer = s.outerUV;
        inner = s.innerUV;
        border = s.border;
        spriteSize = s.size;
    }
    const float ppu = in.pixelsPerUnit;
    const Rect r = in.pixelAdjustedRect;
    // The repeated tile is the part of the sprite between its borders: 64 pixels with borders of 8
    // give a tile of 48 at one pixel per unit. It has to be taken before the next statement but
    // one replaces the borders, still in sprite pixels here, with adjusted ones in local units.
    float tileWidth = (spriteSize.x - border.x - border.z) / ppu;
    float tileHeight = (spriteSize.y - border.y - border.w) / ppu;
    border = GetAdjustedBorders(in, Vector4{border.x / ppu, border.y / ppu, border.z / ppu, border.w / ppu}, r);

    const Vector2 uvMin{inner.x, inner.y};
    const Vector2 uvMax{inner.z, inner.w};
    // The region's limits are measured from the rectangle's lower-left corner, as are the tile
    // positions later on; the quad helper adds the rectangle's position at the end.
    const float xMin = border.x;
    const float xMax = r.m_Width - border.z;
    const float yMin = border.y;
    const float yMax = r.m_Height - border.w;

    out.Clear();
    // The upper UV corner of the tile being drawn. It equals the full corner until a tile crosses
    // the region's edge and is cut.
    Vector2 clipped = uvMax;

    // The middle band is empty: one tile spans the whole region.
    if (tileWidth <= 0.0f)
        tileWidth = xMax - xMin;
    if (tileHeight <= 0.0f)
        tileHeight = yMax - yMin;

    // A rect or region that is empty, inverted or not a number, and a tile that still has no
    // positive size, have nothing to tile (and would divide by zero below).
    if (!(r.m_Width > 0.0f) || !(r.m_Height > 0.0f) || !(xMax - xMin >= 0.0f) || !(yMax - yMin >= 0.0f) || !(tileWidth > 0.0f) ||
        !(tileHeight > 0.0f))
        return;

    const Vector2 offset{r.m_XMin, r.m_YMin};
    auto quad = [&](float x1, float y1, float x2, float y2, Vector2 quadUvMin, Vector2 quadUvMax) {
        AddQuad(out, Vector2{x1 + offset.x, y1 + offset.y}, Vector2{x2 + offset.x, y2 + offset.y}, in.color, quadUvMin, quadUvMax);
    };

    // A texture that tiles itself needs one quad; a border, a packed sprite, a texture that does
    // not repeat, and a sprite whose texture is not there yet, need the tiles as geometry.
    const bool meshOfQuads = s.exists && (hasBorder || s.packed || !s.hasTexture || s.wrapMode != 0);
    if (!meshOfQuads)
    {
        if (in.fillCenter)
        {
            // The scale is the number of tiles and may be fractional. With UVs from 0 to 1, a
            // region of 250 and a tile of 100 make the UV run to 2.5, and the repeating texture
            // shows two and a half tiles on one quad.
            const Vector2 scale{(xMax - xMin) / tileWidth, (yMax - yMin) / tileHeight};
            quad(xMin, yMin, xMax, yMax, Vector2{uvMin.x * scale.x, uvMin.y * scale.y}, Vector2{uvMax.x * scale.x, uvMax.y * scale.y});
        }
        return;
    }

    // The counts stay in double until the cap has been applied, so that the cap's ratio is the
    // true one however small the tiles are; they are clamped when they become integers.
    double countW = 0.0;
    double countH = 0.0;
    bool capped = false;
    if (in.fillCenter)
    {
        // Rounded up so that a partly visible last tile is counted: 250 over 100 gives 3. The
        // loops below cut that tile at the region's edge.
        countW = std::ceil(static_cast<double>((xMax - xMin) / tileWidth));
        countH = std::ceil(static_cast<double>((yMax - yMin) / tileHeight));
        // A border adds one row or column of quads on each of the four sides, hence the 2 on both
        // counts; each quad has four vertices. Without a border 200 by 100 tiles would need 80000
        // vertices and go over the limit.
        const double estimate = hasBorder ? (countW + 2.0) * (countH + 2.0) * 4.0 : countW * countH * 4.0;
        if (estimate > kTiledVertexLimit)
        {
            capped = true;
            if (in.tooManyTiles != nullptr)
                in.tooManyTiles(in.tooManyTilesUser);
            // Without a border the product is above the limit only when both counts are positive.
            const double ratio = hasBorder ? (countW + 2.0) / (countH + 2.0) : countW / countH;
            // The target times ratio times target is 65000 / 4 = 16250, so the two counts derived
            // from it multiply to no more than the quad budget before the border's share is taken
            // off.
            const double target = std::sqrt(kTiledVertexLimit / 4.0 / ratio);
            // As the estimate gives them: the count from the square root is the horizontal one.
            countW = std::floor(hasBorder ? target - 2.0 : target);
            countH = std::floor(hasBorder ? ratio * target - 2.0 : ratio * target);
        }
    }
    else if (hasBorder)
    {
        countW = std::ceil(static_cast<double>((xMax - xMin) / tileWidth));
        countH = std::ceil(static_cast<double>((yMax - yMin) / tileHeight));
        // Without the centre there are two strips of countW quads, two of countH and four corners,
        // which is (countH + countW + 2) * 2 quads of four vertices.
        const double estimate = (countH + countW + 2.0) * 2.0 * 4.0;
        if (estimate > kTiledVertexLimit)
        {
            capped = true;
            if (in.tooManyTiles != nullptr)
                in.tooManyTiles(in.tooManyTilesUser);
            if (!(countH > 0.0))
            {
                // One row of strips only: the ratio would divide by zero.
                countW = std::floor((kTiledVertexLimit - 4.0 * 4.0) / 8.0) - 1.0;
                // The line above works out to 8122 columns, so the top and bottom strips and the
                // four corners make 16248 quads, within the limit.
                countH = 0.0;
            }
            else
            {
                const double ratio = countW / countH;
                // Target plus ratio times target is 16246 / 2 = 8123, so the two counts share the
                // quads left after the four corners, each strip being drawn twice.
                const double target = (kTiledVertexLimit / 4.0 - 4.0) / ((ratio + 1.0) * 2.0);
                countW = std::floor(target);
                countH = std::floor(ratio * target);
            }
        }
    }
    else
    {
        // Neither a centre nor a border to draw.
        return;
    }
    int64_t nTilesW = TileCount(countW);
    int64_t nTilesH = TileCount(countH);

    if (capped)
    {
        FitTileCounts(nTilesW, nTilesH, in.fillCenter, hasBorder);
        // A capped mesh has fewer tiles than the region needs at their natural size, so each is
        // stretched until the reduced count spans the region. The test on the count also avoids a
        // division by zero.
        if (nTilesW > 0)
            tileWidth = (xMax - xMin) / static_cast<float>(nTilesW);
        if (nTilesH > 0)
            tileHeight = (yMax - yMin) / static_cast<float>(nTilesH);
    }

    if (in.fillCenter && nTilesH > 0)
    {
        for (int64_t j = 0; j < nTilesH; ++j)
        {
            const float y1 = yMin + tileHeight * static_cast<float>(j);
            float y2 = yMin + tileHeight * static_cast<float>(j + 1);
            if (y2 > yMax)
            {
                // The UV is cut in the same proportion as the tile, and before y2 is overwritten,
                // because the division needs the uncut tile height. A row from 200 to 300 in a
                // region ending at 250 keeps half of its UV height.
                clipped.y = uvMin.y + (uvMax.y - uvMin.y) * (yMax - y1) / (y2 - y1);
                y2 = yMax;
            }
            // The last column of the previous row may have left the horizontal cut in place;
            // without this reset every tile of the next row would show a squeezed texture.
            clipped.x = uvMax.x;
            for (int64_t i = 0; i < nTilesW; ++i)
            {
                const float x1 = xMin + tileWidth * static_cast<float>(i);
                float x2 = xMin + tileWidth * static_cast<float>(i + 1);
                if (x2 > xMax)
                {
                    clipped.x = uvMin.x + (uvMax.x - uvMin.x) * (xMax - x1) / (x2 - x1);
                    x2 = xMax;
                }
                quad(x1, y1, x2, y2, uvMin, clipped);
            }
        }
    }
    if (!hasBorder)
        return;

    if (nTilesH > 0)
    {
        // The centre loops may have left a cut in either direction, so the strips start again from
        // the full corner.
        clipped = uvMax;
        for (int64_t j = 0; j < nTilesH; ++j)
        {
            const float y1 = yMin + tileHeight * static_cast<float>(j);
            float y2 = yMin + tileHeight * static_cast<float>(j + 1);
            if (y2 > yMax)
            {
                clipped.y = uvMin.y + (uvMax.y - uvMin.y) * (yMax - y1) / (y2 - y1);
                y2 = yMax;
            }
            // The side strips repeat with the rows of the centre and are cut at the same height,
            // so their pattern lines up with it. Across, the UV runs from the sprite's outer edge
            // to its border line and does not repeat.
            quad(0, y1, xMin, y2, Vector2{outer.x, uvMin.y}, Vector2{uvMin.x, clipped.y});
            quad(xMax, y1, r.m_Width, y2, Vector2{uvMax.x, uvMin.y}, Vector2{outer.z, clipped.y});
        }
    }
    if (nTilesW > 0)
    {
        clipped = uvMax;
        for (int64_t i = 0; i < nTilesW; ++i)
        {
            const float x1 = xMin + tileWidth * static_cast<float>(i);
            float x2 = xMin + tileWidth * static_cast<float>(i + 1);
            if (x2 > xMax)
            {
                clipped.x = uvMin.x + (uvMax.x - uvMin.x) * (xMax - x1) / (x2 - x1);
                x2 = xMax;
            }
            // The bottom and top strips repeat with the columns in the same way and take their
            // vertical UVs from the lower and upper border parts.
            quad(x1, 0, x2, yMin, Vector2{uvMin.x, outer.y}, Vector2{clipped.x, uvMin.y});
            quad(x1, yMax, x2, r.m_Height, Vector2{uvMin.x, uvMax.y}, Vector2{clipped.x, outer.w});
        }
    }

    // The four corners are drawn once each, whatever the tile counts are, even when both are zero.
    quad(0, 0, xMin, yMin, Vector2{outer.x, outer.y}, Vector2{uvMin.x, uvMin.y});
    quad(xMax, 0, r.m_Width, yMin, Vector2{uvMax.x, outer.y}, Vector2{outer.z, uvMin.y});
    quad(0, yMax, xMin, r.m_Height, Vector2{outer.x, uvMax.y}, Vector2{uvMin.x, outer.w});
    quad(xMax, yMax, r.m_Width, r.m_Height, Vector2{uvMax.x, uvMax.y}, Vector2{outer.z, outer.w});
}

// Cuts the quad in place along a ray from the corner. The ray moves by cos along x and by sin
// along y as fractions of the quad, and the starting corner itself never moves. Without invert the
// part between the horizontal edge and the ray is kept, with it the part between the ray and the
// vertical edge. The corners must be in AddQuad's order.
void RadialCut(Vector3* corners, float cos, float sin, bool invert, int32_t corner)
{
    const int i0 = ImageMeshCorner(corner);
    const int i1 = ImageMeshCorner(corner + 1);
    const int i2 = ImageMeshCorner(corner + 2);
    const int i3 = ImageMeshCorner(corner + 3);
    Vector3* p = corners;
    // From an even corner the next one in the order lies along the vertical edge, from an odd
    // corner along the horizontal edge. The two halves therefore do the same cut with the
    // neighbours i1 and i3 swapped.
    if ((i0 & 1) == 1)
    {
        if (sin > cos)
        {
            // Dividing both by the larger puts the end of the ray on the quad's edge. At 60
            // degrees sin is 0.866 and cos 0.5, so the ray leaves through the far horizontal edge
            // at 0.577 of the width.
            cos /= sin;
            sin = 1.0f;
            if (invert)
            {
                p[i1].x = ImageMeshLerp(p[i0].x, p[i2].x, cos);
                p[i2].x = p[i1].x;
            }
        }
        else if (cos > sin)
        {
            sin /= cos;
            cos = 1.0f;
            if (!invert)
            {
                p[i2].y = ImageMeshLerp(p[i0].y, p[i2].y, sin);
                p[i3].y = p[i2].y;
            }
        }
        else
        {
            cos = 1.0f;
            sin = 1.0f;
        }
        // Moves the last corner onto the ray. Where the branch above has already moved two
        // corners, the factor here is 1 and this corner falls onto another, leaving a triangle;
        // otherwise four distinct corners can remain.
        if (!invert)
            p[i3].x = ImageMeshLerp(p[i0].x, p[i2].x, cos);
        else
            p[i1].y = ImageMeshLerp(p[i0].y, p[i2].y, sin);
    }
    else
    {
        if (cos > sin)
        {
            sin /= cos;
            cos = 1.0f;
            if (!invert)
            {
                p[i1].y = ImageMeshLerp(p[i0].y, p[i2].y, sin);
                p[i2].y = p[i1].y;
            }
        }
        else if (sin > cos)
        {
            cos /= sin;
            sin = 1.0f;
            if (invert)
            {
                p[i2].x = ImageMeshLerp(p[i0].x, p[i2].x, cos);
                p[i3].x = p[i2].x;
            }
        }
        else
        {
            cos = 1.0f;
            sin = 1.0f;
        }
        if (invert)
            p[i3].y = ImageMeshLerp(p[i0].y, p[i2].y, sin);
        else
            p[i1].x = ImageMeshLerp(p[i0].x, p[i2].x, cos);
    }
}

bool RadialCut(Vector3* xy, Vector3* uv, float fill, bool invert, int32_t corner)
{
    if (fill < 0.001f)
        return false;
    // The corner-level cut counts from the horizontal edge, which lies on the other side of the
    // sweep at odd corners. Flipping the flag there makes it mean the same turning direction at
    // all four corners.
    if ((ImageMeshCorner(corner) & 1) == 1)
        invert = !invert;
    if (!invert && fill > 0.999f)
        return true;
    // An inverted cut keeps the part beyond the ray, so the ray is placed at the remainder: a fill
    // of 0.25 puts it at 67.5 degrees and keeps the 22.5 degrees next to the vertical edge.
    float angle = ImageMeshClamp01(fill);
    if (invert)
        angle = 1.0f - angle;
    angle *= 1.5707963705f;
    const float cos = std::cos(angle);
    const float sin = std::sin(angle);
    // Positions and UVs are cut with the same factors, so the visible part shows the texture where
    // the whole quad would have shown it, without stretching.
    RadialCut(xy, cos, sin, invert, corner);
    RadialCut(uv, cos, sin, invert, corner);
    return true;
}

void GenerateFilledSprite(const Input& in, Output& out, bool preserveAspect)
{
    out.Clear();
    const float amount = in.fillAmount;
    // Too little to see; not a number draws nothing either.
    if (!(amount >= 0.001f))
        return;

    Vector4 v = GetDrawingDimensions(in, preserveAspect);
    const Vector4 outer = in.sprite.exists ? in.sprite.outerUV : Vector4{0, 0, 0, 0};
    float tx0 = outer.x, ty0 = outer.y, tx1 = outer.z, ty1 = outer.w;
    const int32_t method = in.fillMethod;
    const int32_t origin = in.fillOrigin;

    if (method == kFillHorizontal || method == kFillVertical)
    {
        if (method == kFillHorizontal)
        {
            const float fill = (tx1 - tx0) * amount;
            // Position and UV are trimmed by the same share. With origin 1 the right end stays: x
            // from 0 to 200 at 0.25 becomes 150 to 200. Any other origin keeps the left end; the
            // vertical branch does the same with top and bottom.
            if (origin == 1)
            {
                v.x = v.z - (v.z - v.x) * amount;
                tx0 = tx1 - fill;
            }
            else
            {
                v.z = v.x + (v.z - v.x) * amount;
                tx1 = tx0 + fill;
            }
        }
        else
        {
            const float fill = (ty1 - ty0) * amount;
            if (origin == 1)
            {
                v.y = v.w - (v.w - v.y) * amount;
                ty0 = ty1 - fill;
            }
            else
            {
                v.w = v.y + (v.w - v.y) * amount;
                ty1 = ty0 + fill;
            }
        }
    }

    Vector3* xy = in.xy;
    Vector3* uv = in.uv;
    xy[0] = Vector3{v.x, v.y, 0};
    xy[1] = Vector3{v.x, v.w, 0};
    xy[2] = Vector3{v.z, v.w, 0};
    xy[3] = Vector3{v.z, v.y, 0};
    uv[0] = Vector3{tx0, ty0, 0};
    uv[1] = Vector3{tx0, ty1, 0};
    uv[2] = Vector3{tx1, ty1, 0};
    uv[3] = Vector3{tx1, ty0, 0};

    if (amount >= 1.0f || method == kFillHorizontal || method == kFillVertical)
    {
        AddQuad(out, xy, in.color, uv);
        return;
    }

    // Sets the four corners (positions and UVs) to the part (fx0..fx1, fy0..fy1) of the quad.
    auto setPart = [&](float fx0, float fx1, float fy0, float fy1) {
        // Computed from the drawing rectangle and the outer UVs, not from the scratch corners,
        // because the cut of the previous part has already changed those.
        xy[0].x = ImageMeshLerp(v.x, v.z, fx0);
        xy[1].x = xy[0].x;
        xy[2].x = ImageMeshLerp(v.x, v.z, fx1);
        xy[3].x = xy[2].x;
        xy[0].y = ImageMeshLerp(v.y, v.w, fy0);
        xy[1].y = ImageMeshLerp(v.y, v.w, fy1);
        xy[2].y = xy[1].y;
        xy[3].y = xy[0].y;
        uv[0].x = ImageMeshLerp(tx0, tx1, fx0);
        uv[1].x = uv[0].x;
        uv[2].x = ImageMeshLerp(tx0, tx1, fx1);
        uv[3].x = uv[2].x;
        uv[0].y = ImageMeshLerp(ty0, ty1, fy0);
        uv[1].y = ImageMeshLerp(ty0, ty1, fy1);
        uv[2].y = uv[1].y;
        uv[3].y = uv[0].y;
    };

    if (method == kFillRadial90)
    {
        if (RadialCut(xy, uv, amount, in.fillClockwise, origin))
            AddQuad(out, xy, in.color, uv);
        return;
    }
    if (method == kFillRadial180)
    {
        for (int side = 0; side < 2; ++side)
        {
            // Each half is swept a quarter turn around the middle of one edge. Origins 0 and 2
            // split the quad into left and right, the others into bottom and top, and this flag
            // swaps the two halves for origins above 1. For origin 0 side 0 is the left half, cut
            // from corner 3, which is the middle of the bottom edge.
            const int even = origin > 1 ? 1 : 0;
            float fx0, fx1, fy0, fy1;
            if (origin == 0 || origin == 2)
            {
                fy0 = 0.0f;
                fy1 = 1.0f;
                fx0 = side == even ? 0.0f : 0.5f;
                fx1 = side == even ? 0.5f : 1.0f;
            }
            else
            {
                fx0 = 0.0f;
                fx1 = 1.0f;
                fy0 = side == even ? 0.5f : 0.0f;
                fy1 = side == even ? 1.0f : 0.5f;
            }
            setPart(fx0, fx1, fy0, fy1);
            // The doubled amount is dealt out one half after the other. At 0.75 clockwise, side 0
            // gets 1.5, clamped to full, and side 1 gets 0.5; counterclockwise the sides take
            // their turns in reverse.
            const float value = in.fillClockwise ? amount * 2.0f - static_cast<float>(side) : amount * 2.0f - static_cast<float>(1 - side);
            if (RadialCut(xy, uv, ImageMeshClamp01(value), in.fillClockwise, ImageMeshCorner(static_cast<int64_t>(side) + origin + 3)))
                AddQuad(out, xy, in.color, uv);
        }
        return;
    }
    if (method == kFillRadial360)
    {
        for (int corner = 0; corner < 4; ++corner)
        {
            const float fx0 = corner < 2 ? 0.0f : 0.5f;
            const float fx1 = corner < 2 ? 0.5f : 1.0f;
            const float fy0 = (corner == 0 || corner == 3) ? 0.0f : 0.5f;
            const float fy1 = (corner == 0 || corner == 3) ? 0.5f : 1.0f;
            setPart(fx0, fx1, fy0, fy1);
            // The quarter's place in the sweep, shifted by the origin. At 0.6 clockwise with
            // origin 0 the quarters get 2.4, 1.4, 0.4 and -0.6, so two are full, one is partly cut
            // and the last is skipped. Each is cut from the corner opposite its own, which is the
            // centre of the whole quad.
            const int32_t k = ImageMeshCorner(static_cast<int64_t>(corner) + origin);
            const float value = in.fillClockwise ? amount * 4.0f - static_cast<float>(k) : amount * 4.0f - static_cast<float>(3 - k);
            if (RadialCut(xy, uv, ImageMeshClamp01(value), in.fillClockwise, ImageMeshCorner(corner + 2)))
                AddQuad(out, xy, in.color, uv);
        }
    }
    // Any other fill method draws nothing below a full amount.
}

Vector2 MapCoordinate(const Input& in, int32_t type, Vector2 local, Rect rect)
{
    const Vector2 size = in.sprite.size;
    if (type == kTypeSimple || type == kTypeFilled)
        return Vector2{local.x * size.x / rect.m_Width, local.y * size.y / rect.m_Height};

    Vector4 border = in.sprite.border;
    const float ppu = in.pixelsPerUnit;
    // The adjusted borders decide which zone of the rectangle the point is in, while the original
    // ones, kept in sprite pixels, say where that zone lies in the sprite.
    Vector4 adjusted = GetAdjustedBorders(in, Vector4{border.x / ppu, border.y / ppu, border.z / ppu, border.w / ppu}, rect);
    float point[2] = {local.x, local.y};
    for (int axis = 0; axis <= 1; ++axis)
    {
        float& p = point[axis];
        const float rectSize = RectAxisSize(rect, axis);
        const float spriteSize = axis == 0 ? size.x : size.y;
        const float low = VectorAt(adjusted, axis), high = VectorAt(adjusted, axis + 2);
        const float borderLow = VectorAt(border, axis), borderHigh = VectorAt(border, axis + 2);
        if (p <= low)
            continue;
        if (rectSize - p <= high)
        {
            // Keeps the distance to the high edge: in a rectangle of 200 with a sprite of 64, a
            // point at 195 becomes 59, 5 short of the edge in both.
            p -= rectSize - spriteSize;
            continue;
        }
        if (type == kTypeSliced)
        {
            const float from = low, to = rectSize - high;
            // The middle band is stretched linearly. With borders of 10, a rectangle of 200 and a
            // sprite of 64, a point at 100 is halfway and maps to 32. When the borders meet, the
            // band has no length and the point takes its start, avoiding a division by zero.
            const float k = from != to ? ImageMeshClamp01((p - from) / (to - from)) : 0.0f;
            p = ImageMeshLerp(borderLow, spriteSize - borderHigh, k);
        }
        else
        {
            // Repeat over the middle band; an empty band maps to its start.
            const float length = spriteSize - borderLow - borderHigh;
            float t = p - low;
            // Takes off the whole tiles before the point: with a sprite of 64 and borders of 10
            // the band is 44 long, so a point at 100 is 90 into it, 2 into its third tile, and
            // maps to 12. The clamp below holds rounding errors inside the band.
            float repeated = length > 0.0f ? t - std::floor(t / length) * length : 0.0f;
            repeated = std::isnan(repeated) ? 0.0f : std::clamp(repeated, 0.0f, std::max(length, 0.0f));
            p = repeated + borderLow;
        }
    }
    return Vector2{point[0], point[1]};
}

Vector2 HitTextureCoordinate(Vector2 spritePixel, Rect textureRect, float textureWidth, float textureHeight)
{
    // A texture rectangle without size can divide zero by zero, and the clamp alone would pass
    // that on.
    auto factor = [](float v) { return std::isnan(v) ? 0.0f : ImageMeshClamp01(v); };
    const float nx = factor(spritePixel.x / textureRect.m_Width);
    const float ny = factor(spritePixel.y / textureRect.m_Height);
    const float x = textureRect.m_XMin + (textureRect.m_Width) * nx;
    const float y = textureRect.m_YMin + (textureRect.m_Height) * ny;
    // The pixel position becomes a fraction of the whole texture: pixel 32 of a 64-wide area
    // starting at 128 in a 256-wide texture gives 160 / 256 = 0.625. A texture without size reads
    // coordinate 0.
    return Vector2{textureWidth > 0.0f ? x / textureWidth : 0.0f, textureHeight > 0.0f ? y / textureHeight : 0.0f};
}
}
}
}
