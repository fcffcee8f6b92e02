// App.LabelStyle, App.FigureLabelLayout and App.FigureLabel: the label records of topic pictures.

#include "Scripts/App/TopicKinds/FigureLabel.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/Engine/TextRenderingModule/TextRenderingModule.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Creates the records that describe a label over a topic picture: a text style, a set of extra
// layout settings, and the label that points to both. The New functions allocate through the
// runtime and then copy their arguments in through the matching constructor, except for the style,
// which starts zeroed and is filled by its user. The records hold plain data and check no ranges.
// The registrations at the end expose the same fields and constructors to the runtime by name.
void LabelStyle_ctor(LabelStyle*) {}

void FigureLabelLayout_ctor(FigureLabelLayout* self, int32_t attributeCount, bool flagged, float lineSpacing, float rotation, float width,
                            float height, int32_t overflowFlags, float minFontSize, float maxFontSize, kavrin::String* templateName,
                            float firstPartWidth, float firstPartHeight, ZolvaEngine::Vector2 firstPartOffset, ZolvaEngine::Vector2 secondPartSize)
{
    self->attributeCount = attributeCount;
    self->flagged = flagged;
    self->lineSpacing = lineSpacing;
    self->rotation = rotation;
    self->width = width;
    self->height = height;
    self->overflowFlags = overflowFlags;
    self->minFontSize = minFontSize;
    self->maxFontSize = maxFontSize;
    // A null name is stored as an empty string, so readers meet one form of "no template", the one
    // that selects the default label.
    self->templateName = templateName != nullptr ? templateName : kavrin_string_new("");
    self->firstPartWidth = firstPartWidth;
    self->firstPartHeight = firstPartHeight;
    self->firstPartOffset = firstPartOffset;
    self->secondPartSize = secondPartSize;
}

// The text is not a parameter: it stays unset until the caller assigns it, which FigureReadLabel
// does after the label is already in its list.
void FigureLabel_ctor(FigureLabel* self, LabelStyle* style, ZolvaEngine::Vector2 pivot, ZolvaEngine::Vector2 position, int32_t anchor,
                      FigureLabelLayout* layout)
{
    // Only the pointer is kept, so labels read under one style share it, and a change to that
    // style shows in all of them.
    self->style = style;
    self->pivot = pivot;
    self->position = position;
    self->anchor = anchor;
    self->layout = layout;
}
}

// The constructor is not called, as its body is empty; work added to it would need a call here
// too.
LabelStyle* LabelStyle_New() { return reinterpret_cast<LabelStyle*>(kavrin_object_new(App_LabelStyle)); }

FigureLabelLayout* FigureLabelLayout_New(int32_t attributeCount, bool flagged, float lineSpacing, float rotation, float width, float height,
                                         int32_t overflowFlags, float minFontSize, float maxFontSize, kavrin::String* templateName,
                                         float firstPartWidth, float firstPartHeight, ZolvaEngine::Vector2 firstPartOffset,
                                         ZolvaEngine::Vector2 secondPartSize)
{
    auto* made = reinterpret_cast<FigureLabelLayout*>(kavrin_object_new(App_FigureLabelLayout));
    // Neighbouring values of one type, such as width and height or minFontSize and maxFontSize,
    // can be swapped without a compile error, so check this order against the constructor after
    // any change to either.
    FigureLabelLayout_ctor(made, attributeCount, flagged, lineSpacing, rotation, width, height, overflowFlags, minFontSize, maxFontSize,
                           templateName, firstPartWidth, firstPartHeight, firstPartOffset, secondPartSize);
    return made;
}

FigureLabel* FigureLabel_New(LabelStyle* style, ZolvaEngine::Vector2 pivot, ZolvaEngine::Vector2 position, int32_t anchor, FigureLabelLayout* layout)
{
    auto* made = reinterpret_cast<FigureLabel*>(kavrin_object_new(App_FigureLabel));
    FigureLabel_ctor(made, style, pivot, position, anchor, layout);
    return made;
}
}

using namespace App;

// Each registration below lists the fields of its struct in declaration order, leaving out header.
// FigureLabel's text appears there although its constructor does not take it.
KAVRIN_BEGIN_CLASS(App_LabelStyle, LabelStyle, kAppScriptAssembly, "public class App.LabelStyle")
    KAVRIN_FIELD(color, "public")
    KAVRIN_FIELD(font, "public")
    KAVRIN_FIELD(fontStyle, "public")
    KAVRIN_FIELD(fontSize, "public")
    KAVRIN_METHOD(LabelStyle_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_FigureLabelLayout, FigureLabelLayout, kAppScriptAssembly, "public class App.FigureLabelLayout")
    KAVRIN_FIELD(attributeCount, "public")
    KAVRIN_FIELD(flagged, "public")
    KAVRIN_FIELD(lineSpacing, "public")
    KAVRIN_FIELD(rotation, "public")
    KAVRIN_FIELD(width, "public")
    KAVRIN_FIELD(height, "public")
    KAVRIN_FIELD(overflowFlags, "public")
    KAVRIN_FIELD(minFontSize, "public")
    KAVRIN_FIELD(maxFontSize, "public")
    KAVRIN_FIELD(templateName, "public")
    KAVRIN_FIELD(firstPartWidth, "public")
    KAVRIN_FIELD(firstPartHeight, "public")
    KAVRIN_FIELD(firstPartOffset, "public")
    KAVRIN_FIELD(secondPartSize, "public")
    KAVRIN_METHOD(FigureLabelLayout_ctor, "public .ctor(attributeCount, flagged, lineSpacing, rotation, width, height, overflowFlags, "
                                          "minFontSize, maxFontSize, templateName, firstPartWidth, firstPartHeight, firstPartOffset, secondPartSize)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_FigureLabel, FigureLabel, kAppScriptAssembly, "public class App.FigureLabel")
    KAVRIN_FIELD(style, "public")
    KAVRIN_FIELD(text, "public")
    KAVRIN_FIELD(pivot, "public")
    KAVRIN_FIELD(position, "public")
    KAVRIN_FIELD(anchor, "public")
    KAVRIN_FIELD(layout, "public")
    KAVRIN_METHOD(FigureLabel_ctor, "public .ctor(style, pivot, position, anchor, layout)")
KAVRIN_END_CLASS()
