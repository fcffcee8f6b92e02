#pragma once

// The geometry of the sprite image: the simple, nine-slice, tiled and filled meshes and the
// routines they share, written over plain inputs (what the image reads from its sprite, rect
// transform and fields) so that the same code serves the image component and its tests.

#include "Scripts/Engine/CoreModule/ValueTypes.h"

#include <cstdint>

namespace ZolvaEngine
{
namespace UI
{
namespace ImageMesh
{
// Where the generators write: the vertex stream of a graphic (positions with z = 0, one colour,
// the first texture coordinate) and its triangle list.
struct Output
{
    virtual void Clear() = 0;
    virtual int32_t VertexCount() = 0;
    virtual void AddVert(Vector3 position, Color32 color, Vector2 uv0) = 0;
    virtual void AddTriangle(int32_t a, int32_t b, int32_t c) = 0;

protected:
    ~Output() = default;
};


// What the generators read of the active sprite. Without a sprite every value is zero.
struct SpriteInput
{
    bool exists;
    Vector4 outerUV;   // x, y: the minimum corner; z, w: the maximum corner
    Vector4 innerUV;   // the part inside the borders, same layout
    Vector4 padding;   // sprite pixels: left, bottom, right, top
    Vector4 border;    // sprite pixels: left, bottom, right, top
    Vector2 size;      // the sprite rectangle's size in pixels
    bool packed;       // packed into an atlas
    bool hasTexture;   // false while the sprite waits for its atlas
    int32_t wrapMode;  // the texture's wrap mode (0: repeat)
};

// The called-back error of the tiled generator when the tiles would need too many vertices.
using TooManyTilesFn = void (*)(void* user);

struct Input
{
    SpriteInput sprite;
    float pixelsPerUnit;
    Rect pixelAdjustedRect;  // the element's rectangle, snapped to pixels where the canvas does
    Rect rect;               // the rect transform's own rectangle
    Vector2 pivot;
    bool preserveAspect;
    bool fillCenter;
    int32_t fillMethod;
    float fillAmount;
    bool fillClockwise;
    int32_t fillOrigin;
    Color32 color;
    TooManyTilesFn tooManyTiles;
    void* tooManyTilesUser;
    // Four-entry scratch arrays shared by every image (the sliced positions and UVs, the filled
    // corner positions and UVs).
    Vector2* vertScratch;
    Vector2* uvScratch;
    Vector3* xy;
    Vector3* uv;
};

enum : int32_t
{
    kFillHorizontal = 0,
    kFillVertical = 1,
    kFillRadial90 = 2,
    kFillRadial180 = 3,
    kFillRadial360 = 4,
};

// The largest tiled estimate drawn as it is.
inline constexpr double kTiledVertexLimit = 65000.0;

bool HasBorder(const SpriteInput& sprite);
// (x0, y0, x1, y1) of the sprite's opaque area inside the rectangle, optionally shrunk to the
// sprite's aspect ratio around the pivot.
Vector4 GetDrawingDimensions(const Input& in, bool shouldPreserveAspect);
// Borders (local units) scaled like the pixel-adjusted rect and shrunk to fit inside it.
Vector4 GetAdjustedBorders(const Input& in, Vector4 border, Rect adjustedRect);
void AddQuad(Output& out, Vector2 posMin, Vector2 posMax, Color32 color, Vector2 uvMin, Vector2 uvMax);
void AddQuad(Output& out, const Vector3* quadPositions, Color32 color, const Vector3* quadUVs);
// Cuts a quad (positions and UVs) to the part a ray from `corner` sweeps over `fill` of a right
// angle; false when nothing is left to draw.
bool RadialCut(Vector3* xy, Vector3* uv, float fill, bool invert, int32_t corner);
void RadialCut(Vector3* corners, float cos, float sin, bool invert, int32_t corner);

void GenerateSimpleSprite(const Input& in, Output& out, bool lPreserveAspect);
void GenerateSlicedSprite(const Input& in, Output& out);
void GenerateTiledSprite(const Input& in, Output& out);
void GenerateFilledSprite(const Input& in, Output& out, bool preserveAspect);

// The image types.
enum : int32_t
{
    kTypeSimple = 0,
    kTypeSliced = 1,
    kTypeTiled = 2,
    kTypeFilled = 3,
};

// A local point of the rect (from its lower-left corner) in pixels of the sprite rectangle, for the
// alpha hit test: stretched for simple and filled images, through the slices or the tiles for the
// others.
Vector2 MapCoordinate(const Input& in, int32_t type, Vector2 local, Rect rect);
// The texture coordinate of a sprite-rectangle pixel inside the sprite's texture rectangle; points
// outside read the nearest edge. Not-a-number inputs read the rectangle's corner.
Vector2 HitTextureCoordinate(Vector2 spritePixel, Rect textureRect, float textureWidth, float textureHeight);

// The vertex colour of a graphic colour: each channel clamped to 0..1, times 255, truncated
// (NaN gives 0).
Color32 ToColor32(Color color);
}
}
}
