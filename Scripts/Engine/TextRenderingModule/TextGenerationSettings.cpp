// ZolvaEngine.TextGenerationSettings: how a text is laid out. Its comparison decides whether a
// generator may reuse its last layout, so floats compare approximately (layout code recomputes
// extents and colours every frame with small float noise) and the output-only switch
// generateOutOfBounds is left out.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/TextRenderingModule/TextRenderingModule.h"

KAVRIN_DECLARE_CLASS(ZolvaEngine_FontStyle);
KAVRIN_DECLARE_CLASS(ZolvaEngine_TextAnchor);
KAVRIN_DECLARE_CLASS(ZolvaEngine_HorizontalWrapMode);
KAVRIN_DECLARE_CLASS(ZolvaEngine_VerticalWrapMode);

namespace ZolvaEngine
{
namespace
{
bool TextGenerationSettings_CompareColors(TextGenerationSettings*, Color left, Color right)
{
    return Mathf_Approximately(left.r, right.r) && Mathf_Approximately(left.g, right.g) && Mathf_Approximately(left.b, right.b) &&
           Mathf_Approximately(left.a, right.a);
}

bool TextGenerationSettings_CompareVector2(TextGenerationSettings*, Vector2 left, Vector2 right)
{
    return Mathf_Approximately(left.x, right.x) && Mathf_Approximately(left.y, right.y);
}
}

// The fields in the order the cache compares them; the fonts last, under engine null semantics.
bool TextGenerationSettings_Equals(TextGenerationSettings* self, TextGenerationSettings other)
{
    return TextGenerationSettings_CompareColors(self, self->color, other.color) && self->fontSize == other.fontSize &&
           Mathf_Approximately(self->scaleFactor, other.scaleFactor) && self->resizeTextMinSize == other.resizeTextMinSize &&
           self->resizeTextMaxSize == other.resizeTextMaxSize && Mathf_Approximately(self->lineSpacing, other.lineSpacing) &&
           self->fontStyle == other.fontStyle && self->richText == other.richText && self->textAnchor == other.textAnchor &&
           self->alignByGeometry == other.alignByGeometry && self->resizeTextForBestFit == other.resizeTextForBestFit &&
           self->resizeTextMinSize == other.resizeTextMinSize && self->resizeTextMaxSize == other.resizeTextMaxSize &&
           self->updateBounds == other.updateBounds && self->horizontalOverflow == other.horizontalOverflow &&
           self->verticalOverflow == other.verticalOverflow &&
           TextGenerationSettings_CompareVector2(self, self->generationExtents, other.generationExtents) &&
           TextGenerationSettings_CompareVector2(self, self->pivot, other.pivot) &&
           Object_op_Equality(reinterpret_cast<Object*>(self->font), reinterpret_cast<Object*>(other.font));
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_FontStyle, FontStyle, kTextRenderingModuleAssembly, "public enum ZolvaEngine.FontStyle : int")
    KAVRIN_ENUM_VALUE(Normal, 0)
    KAVRIN_ENUM_VALUE(Bold, 1)
    KAVRIN_ENUM_VALUE(Italic, 2)
    KAVRIN_ENUM_VALUE(BoldAndItalic, 3)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_TextAnchor, TextAnchor, kTextRenderingModuleAssembly, "public enum ZolvaEngine.TextAnchor : int")
    KAVRIN_ENUM_VALUE(UpperLeft, 0)
    KAVRIN_ENUM_VALUE(UpperCenter, 1)
    KAVRIN_ENUM_VALUE(UpperRight, 2)
    KAVRIN_ENUM_VALUE(MiddleLeft, 3)
    KAVRIN_ENUM_VALUE(MiddleCenter, 4)
    KAVRIN_ENUM_VALUE(MiddleRight, 5)
    KAVRIN_ENUM_VALUE(LowerLeft, 6)
    KAVRIN_ENUM_VALUE(LowerCenter, 7)
    KAVRIN_ENUM_VALUE(LowerRight, 8)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_HorizontalWrapMode, HorizontalWrapMode, kTextRenderingModuleAssembly, "public enum ZolvaEngine.HorizontalWrapMode : int")
    KAVRIN_ENUM_VALUE(Wrap, 0)
    KAVRIN_ENUM_VALUE(Overflow, 1)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_VerticalWrapMode, VerticalWrapMode, kTextRenderingModuleAssembly, "public enum ZolvaEngine.VerticalWrapMode : int")
    KAVRIN_ENUM_VALUE(Truncate, 0)
    KAVRIN_ENUM_VALUE(Overflow, 1)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_TextGenerationSettings, TextGenerationSettings, kTextRenderingModuleAssembly,
                   "public struct ZolvaEngine.TextGenerationSettings")
    KAVRIN_FIELD(font, "public")
    KAVRIN_FIELD(color, "public")
    KAVRIN_FIELD(fontSize, "public")
    KAVRIN_FIELD(lineSpacing, "public")
    KAVRIN_FIELD(richText, "public")
    KAVRIN_FIELD(scaleFactor, "public")
    KAVRIN_FIELD(fontStyle, "public")
    KAVRIN_FIELD(textAnchor, "public")
    KAVRIN_FIELD(alignByGeometry, "public")
    KAVRIN_FIELD(resizeTextForBestFit, "public")
    KAVRIN_FIELD(resizeTextMinSize, "public")
    KAVRIN_FIELD(resizeTextMaxSize, "public")
    KAVRIN_FIELD(updateBounds, "public")
    KAVRIN_FIELD(verticalOverflow, "public")
    KAVRIN_FIELD(horizontalOverflow, "public")
    KAVRIN_FIELD(generationExtents, "public")
    KAVRIN_FIELD(pivot, "public")
    KAVRIN_FIELD(generateOutOfBounds, "public")
    KAVRIN_METHOD(TextGenerationSettings_CompareColors, "private CompareColors(left, right)")
    KAVRIN_METHOD(TextGenerationSettings_CompareVector2, "private CompareVector2(left, right)")
    KAVRIN_METHOD(TextGenerationSettings_Equals, "public Equals(other)")
KAVRIN_END_CLASS()
