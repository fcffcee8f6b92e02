#pragma once

// The text rendering module's script classes ("ZolvaEngine.TextRenderingModule.dll"): the text
// generator and its settings, fonts, the legacy on-screen text and the UI vertex records that
// generated text fills.

#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
inline constexpr const char kTextRenderingModuleAssembly[] = "ZolvaEngine.TextRenderingModule.dll";

enum class FontStyle : int32_t { Normal = 0, Bold = 1, Italic = 2, BoldAndItalic = 3 };
enum class TextAnchor : int32_t
{
    UpperLeft = 0, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight,
};
enum class HorizontalWrapMode : int32_t { Wrap = 0, Overflow = 1 };
enum class VerticalWrapMode : int32_t { Truncate = 0, Overflow = 1 };
// The flags a generation returns; 4 is the script side's own (no font to lay the text out with).
enum class TextGenerationError : int32_t
{
    None = 0,
    CustomSizeOnNonDynamicFont = 1,
    CustomStyleOnNonDynamicFont = 2,
    NoFont = 4,
};

// Font/FontTextureRebuildCallback: a font's own rebuilt notification, without arguments.
struct FontTextureRebuildCallback { kavrin::corlib::Delegate base; };

struct Font
{
    Object base;
    FontTextureRebuildCallback* m_FontTextureRebuildCallback;
};

struct TextGenerationSettings
{
    Font* font;
    Color color;
    int32_t fontSize;
    float lineSpacing;
    bool richText;
    float scaleFactor;
    FontStyle fontStyle;
    TextAnchor textAnchor;
    bool alignByGeometry;
    bool resizeTextForBestFit;
    int32_t resizeTextMinSize;
    int32_t resizeTextMaxSize;
    bool updateBounds;
    VerticalWrapMode verticalOverflow;
    HorizontalWrapMode horizontalOverflow;
    Vector2 generationExtents;
    Vector2 pivot;
    bool generateOutOfBounds;
};

struct UIVertex
{
    Vector3 position;
    Vector3 normal;
    Vector4 tangent;
    Color32 color;
    Vector2 uv0, uv1, uv2, uv3;
};
static_assert(sizeof(UIVertex) == 76, "natives write vertices in this layout");

// Filled by the native generator; the script side never reads their fields.
struct UICharInfo { Vector2 cursorPos; float charWidth; };
struct UILineInfo { int32_t startCharIdx; int32_t height; float topY; float leading; };
static_assert(sizeof(UICharInfo) == 12 && sizeof(UILineInfo) == 16);

struct TextGenerator
{
    kavrin::Object header;
    intptr_t m_Ptr;
    kavrin::String* m_LastString;
    TextGenerationSettings m_LastSettings;   // as the caller passed them, before validation
    bool m_HasGenerated;
    TextGenerationError m_LastValid;
    kavrin::List<UIVertex>* m_Verts;
    kavrin::List<UICharInfo>* m_Characters;
    kavrin::List<UILineInfo>* m_Lines;
    bool m_CachedVerts;
    bool m_CachedCharacters;
    bool m_CachedLines;
};

// Members other script classes call.
bool TextGenerationSettings_Equals(TextGenerationSettings* self, TextGenerationSettings other);
bool Font_get_dynamic(Font* self);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Font);
KAVRIN_DECLARE_CLASS(ZolvaEngine_TextGenerator);
KAVRIN_DECLARE_CLASS(ZolvaEngine_TextGenerationSettings);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UIVertex);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UICharInfo);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UILineInfo);
