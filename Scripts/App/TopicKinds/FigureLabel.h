#pragma once

// The records of one label laid over a topic picture. App.LabelStyle is the style in force while a
// topic page is read (colour, font, font style, font size; all zero when new). App.FigureLabel is
// one label as the page gives it: the style it was read under, its text, pivot, relative position
// on the picture (0..1, origin bottom-left), alignment and its extra settings
// (App.FigureLabelLayout), which apply only when the label element had more than four attributes.
// App.LabelledImage.AddLabel turns a FigureLabel into a text object over the picture.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
struct Font;
}

namespace App
{
// Extra settings apply from this many attributes of the label element on.
inline constexpr int32_t kFigureLabelMinExtraCount = 5;

struct LabelStyle
{
    kavrin::Object header;
    ZolvaEngine::Color color;
    ZolvaEngine::Font* font;
    int32_t fontStyle;
    int32_t fontSize;
};
LabelStyle* LabelStyle_New();

struct FigureLabelLayout
{
    kavrin::Object header;
    int32_t attributeCount;
    bool flagged;
    float lineSpacing;
    float rotation;
    float width;
    float height;
    int32_t overflowFlags;    // bit 0 horizontal overflow, bit 1 vertical overflow
    float minFontSize;
    float maxFontSize;
    kavrin::String* templateName;    // the font family of the label; empty: the default label
    float firstPartWidth;            // the background's size and offset
    float firstPartHeight;
    ZolvaEngine::Vector2 firstPartOffset;
    ZolvaEngine::Vector2 secondPartSize;    // the second decoration's size
};
FigureLabelLayout* FigureLabelLayout_New(int32_t attributeCount, bool flagged, float lineSpacing, float rotation, float width, float height,
                                         int32_t overflowFlags, float minFontSize, float maxFontSize, kavrin::String* templateName,
                                         float firstPartWidth, float firstPartHeight, ZolvaEngine::Vector2 firstPartOffset,
                                         ZolvaEngine::Vector2 secondPartSize);

struct FigureLabel
{
    kavrin::Object header;
    LabelStyle* style;
    kavrin::String* text;
    ZolvaEngine::Vector2 pivot;
    ZolvaEngine::Vector2 position;
    int32_t anchor;    // a TextAnchor value
    FigureLabelLayout* layout;
};
FigureLabel* FigureLabel_New(LabelStyle* style, ZolvaEngine::Vector2 pivot, ZolvaEngine::Vector2 position, int32_t anchor, FigureLabelLayout* layout);
}

KAVRIN_DECLARE_CLASS(App_LabelStyle);
KAVRIN_DECLARE_CLASS(App_FigureLabelLayout);
KAVRIN_DECLARE_CLASS(App_FigureLabel);
