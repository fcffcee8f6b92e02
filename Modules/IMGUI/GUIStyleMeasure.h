#pragma once

// How much room a style needs for a content (automatic layout asks): its size under constraints,
// its height at a width, its smallest and largest widths, and the text generation measuring and
// drawing share. Text layout itself is the text-rendering module's.

#include "Modules/IMGUI/GUIContent.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/Serialization/GUIStyleLayout.h"

class GUIState;
namespace TextRendering { class CachedTextMesh; }

// The module's text for these settings; null without the text-rendering module or with word wrap
// for image position 2.
TextRendering::CachedTextMesh* GenerateGUIText(const Rectf& rect, const GUIContent& content, TextRendering::Font* font,
                                               int alignment, bool wordWrap, bool richText, ColorRGBA color, int fontSize,
                                               float scale, int imagePosition, int fontStyle);
TextRendering::CachedTextMesh* GenerateText(const GUIStyle& style, const GUIState& gui, const Rectf& rect,
                                                    const GUIContent& content, ColorRGBA color);
TextRendering::CachedTextMesh* GenerateTextForMeasure(const GUIStyle& style, const GUIState& gui, const Rectf& rect,
                                                              const GUIContent& content);

float FontLineHeight(const GUIStyle& style);
Vector2f CalcSizeWithConstraints(const GUIStyle& style, const GUIState& gui, const GUIContent& content, Vector2f constraints);
float CalcHeight(const GUIStyle& style, const GUIState& gui, const GUIContent& content, float width);
// Writes (min, max) only when the text-rendering module exists or the width is fixed.
void CalcMinMaxWidth(const GUIStyle& style, const GUIState& gui, const GUIContent& content, float& minWidth, float& maxWidth);

// The content image's size in texels; (0, 0) without an image that resolves to a texture.
Vector2f GUIContentImageSize(const GUIContent& content);
