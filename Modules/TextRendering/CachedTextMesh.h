#pragma once

// Cached text meshes: screen text drawn every frame from the same inputs (the GUI text element,
// immediate-mode text) keeps one generated mesh per distinct set of inputs. Identical lookups
// return the same entry; entries unused for more than their keep frames are collected once per
// frame; a font texture rebuild discards them all (their texture coordinates went stale).

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/UTF16String.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

class Mesh;

namespace TextRendering
{
class Font;

class CachedTextMesh
{
public:
    CachedTextMesh();
    ~CachedTextMesh();
    CachedTextMesh(const CachedTextMesh&) = delete;
    CachedTextMesh& operator=(const CachedTextMesh&) = delete;

    Mesh* GetMesh() const { return mesh; }
    const Rectf& GetBounds() const { return bounds; }

    Mesh* mesh = nullptr;
    // The mesh's id: engine shut-down may destroy every object before the cache is flushed.
    InstanceID meshID = kInstanceIDNone;
    InstanceID font = kInstanceIDNone;
    Rectf bounds = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
    int32_t anchor = 0;
    bool pixelCorrect = true;
    float wrapWidth = 0.0f;
    int32_t alignment = 0;
    float lineSpacing = 1.0f;
    float tabSize = 4.0f;
    bool richText = true;
    int32_t fontSize = 0;
    float scale = 1.0f;
    int32_t fontStyle = 0;
    ColorRGBA color = ColorRGBA(255, 255, 255, 255);
    UTF16String text;
    dynamic_array<Vector2f> cursorPositions;
    int32_t lastUsedFrame = 0;
    int32_t keepFrames = 0;
};

// The entry for these inputs, made (and generated) when there is none. A null font means the
// default font; null only when there is no font at all.
CachedTextMesh* GetCachedTextMesh(const UTF16String& text, Font* font, int anchor, int alignment, bool richText, bool pixelCorrect,
                                  ColorRGBA color, int fontSize, float wrapWidth, float tabSize, float lineSpacing, float scale,
                                  int fontStyle, int keepFrames);
Vector2f GetCursorPosition(const CachedTextMesh& entry, const Rectf& rect, int index);
int GetCursorIndex(const CachedTextMesh& entry, const Rectf& rect, const Vector2f& point);
// The immediate-mode GUI's anchor offset of the entry's bounds inside rect.
Vector2f CalcAnchorOffsetInRect(const CachedTextMesh& entry, const Rectf& rect);
Vector2f GetRawTextOffset(const CachedTextMesh& entry, const Rectf& rect);
void GarbageCollectCachedTextMeshes();
void FlushCachedTextMeshes();

// For tests and the module: the number of cached entries.
size_t GetCachedTextMeshCount();
// The vertex channels of text meshes: position, colour, first texture coordinate.
inline constexpr uint32_t kTextMeshChannelMask = 25;
}
