#pragma once

// GUI drawing is cut at the clip rectangle without scissors: every GUI shader multiplies its alpha
// by the global 16 x 16 clip texture ("ZolvaGUIClip", bound as "_GUIClipTexture"), whose one-texel
// border is transparent, sampled through the clip-texture matrix of the current clip. This file
// holds that texture and the placement of a text in its rectangle.

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

class Material;
class Texture;
class Texture2D;
struct GUIStyle;
namespace TextRendering { class CachedTextMesh; }

inline constexpr int kGUIClipTextureSize = 16;

// The clip texture's alpha texels, row by row: 255 inside, 0 on the border.
void FillGUIClipTexturePixels(uint8_t (&alpha)[kGUIClipTextureSize * kGUIClipTextureSize]);
// Made on first call (again after it was destroyed) and bound as the global "_GUIClipTexture".
Texture2D* GetGUIClipTexture();

// The point a text of height textHeight is anchored at inside rect for a TextAnchor (0 upper left
// to 8 lower right); (0, 0) for other values.
Vector2f GUITextAnchorPoint(int alignment, const Rectf& rect, float textHeight);
// Colour channels clamped to 0..1 as bytes (times 255, rounded).
ColorRGBA GUIColorToBytes(const ColorRGBAf& color);

// The two clip materials ("Hidden/Internal-GUITextureClip", "Hidden/Internal-GUITextureClipText"),
// made on first call (again after they were destroyed); each also makes the clip texture. Null
// with an error when the shader is missing.
Material* GetGUITextureClipMaterial();
Material* GetGUITextClipMaterial();
// The clip texture and the clip materials, those that were made, destroyed (the calls above make
// them again): for a GUI drawing run that ends while the engine's objects stay up.
void DestroyGUIClipObjects();

// Draws a texture into a rectangle with the texture clip material; the borders (texels) keep their
// size (nine-slice). Nothing without a texture.
void DrawGUITextureClipped(const Rectf& rect, Texture* texture, const ColorRGBAf& color, int leftBorder, int rightBorder,
                           int topBorder, int bottomBorder);
// Draws a generated text at its anchor point in rect (the style's alignment), with the text clip
// material and the style's font texture.
void DrawGUIText(const GUIStyle& style, const Rectf& rect, TextRendering::CachedTextMesh& text);
