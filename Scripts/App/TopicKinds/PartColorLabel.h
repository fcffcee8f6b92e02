#pragma once

// App.PartColorLabel: one entry of a colour key, a label and the flat colour of its region
// (alpha 1). It is the key entry the colour-key registry holds (App.IColorKeyEntry): its title is
// the label, setting its label takes a text, its colour is the region's.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace bcl
{
struct XmlReader;
}

namespace App
{
struct PartColorLabel
{
    kavrin::Object header;
    kavrin::String* label;
    ZolvaEngine::Color color;
};

PartColorLabel* PartColorLabel_New(kavrin::String* label, ZolvaEngine::Color color);
// From a part-selection page's label item: the label for the current language and the colour from
// the item's red, green and blue attributes (0 when absent).
PartColorLabel* PartColorLabel_NewFromElement(bcl::XmlReader* reader);
kavrin::String* PartColorLabel_get_label(PartColorLabel* self);
void PartColorLabel_set_label(PartColorLabel* self, kavrin::String* value);
ZolvaEngine::Color PartColorLabel_get_color(PartColorLabel* self);
// The colour with its alpha forced to 1.
void PartColorLabel_set_color(PartColorLabel* self, ZolvaEngine::Color value);
// IColorKeyEntry: the title is the label; a label that is no text is kept as no label.
kavrin::String* PartColorLabel_GetTitle(PartColorLabel* self);
void PartColorLabel_SetLabel(PartColorLabel* self, kavrin::Object* label);
ZolvaEngine::Color PartColorLabel_GetColor(PartColorLabel* self);
}

KAVRIN_DECLARE_CLASS(App_PartColorLabel);
