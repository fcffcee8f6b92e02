#pragma once

// The text rendering module: the engine's ITextRendering, through which the rest of the engine
// reaches cached text meshes and the fitting-character count without depending on the module.

#include "Runtime/Containers/UTF16String.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

namespace TextRendering
{
class CachedTextMesh;
class FontImpl;

class ITextRendering
{
public:
    virtual ~ITextRendering() {}
    // 0: the cached text mesh of a text in a font (its implementation record; null for the default
    // font) with the layout settings.
    virtual CachedTextMesh* GetCachedTextMesh(const UTF16String& text, FontImpl* font, int anchor, int alignment, bool richText,
                                              bool pixelCorrect, ColorRGBA color, int fontSize, float wrapWidth, float tabSize,
                                              float lineSpacing, float scale, int fontStyle, int keepFrames) = 0;
    // 1: the cursor position of a character index in a cached mesh placed in a rectangle.
    virtual Vector2f GetCursorPosition(CachedTextMesh& mesh, const Rectf& rect, int index) = 0;
    // 2: the character index under a point.
    virtual int GetCursorIndex(CachedTextMesh& mesh, const Rectf& rect, const Vector2f& point) = 0;
    // 3: discards every cached text mesh.
    virtual void FlushCachedTextMeshes() = 0;
    // 4: how many characters of a text fit a width.
    virtual int GetFittingCharacterCount(FontImpl& font, const uint16_t* characters, int count, int size, int style, float width) = 0;
};

class TextRenderingModule : public ITextRendering
{
public:
    CachedTextMesh* GetCachedTextMesh(const UTF16String& text, FontImpl* font, int anchor, int alignment, bool richText, bool pixelCorrect,
                                      ColorRGBA color, int fontSize, float wrapWidth, float tabSize, float lineSpacing, float scale,
                                      int fontStyle, int keepFrames) override;
    Vector2f GetCursorPosition(CachedTextMesh& mesh, const Rectf& rect, int index) override;
    int GetCursorIndex(CachedTextMesh& mesh, const Rectf& rect, const Vector2f& point) override;
    void FlushCachedTextMeshes() override;
    int GetFittingCharacterCount(FontImpl& font, const uint16_t* characters, int count, int size, int style, float width) override;
};
}

class ModuleManager;
void RegisterTextRenderingModule(ModuleManager& manager);
void InitializeTextRenderingModule(void*);
void CleanupTextRenderingModule(void*);
