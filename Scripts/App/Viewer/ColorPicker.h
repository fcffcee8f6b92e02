#pragma once

// App.ColorPicker, App.ColorSet and App.ColorSetBuilder: the flat pick colours of the model's parts.
// Every part gets the next colour of a fixed sequence (steps of 15 on the 0-255 scale, the base-17
// digits of a counter); the colour table maps each colour key (red, green, blue steps) to the part
// that owns it, or to the group of parts whose shared material carries one colour. A temporary
// layer is opened over the table while an additional model is shown and dropped with it, which
// also hands its colours out again.

#include "Scripts/App/Base/LayeredCollections.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
// The colour table: colour key to ColorSet, a base layer and a temporary one.
using ColorTable = LayeredColorDictionary;

// The material property that carries a part's pick colour (the registry's kPickColorProperty,
// "_PickColor") is what the pick shader outputs flat.
// The shaders the picker finds by name (written by the content builder): the see-through copy of a
// part's material (the first while the variant names are in use, as they always are), and the pick.
inline constexpr const char kFadeShaderName[] = "App/PartFaded";
inline constexpr const char kFadeShaderLegacyName[] = "App/PartFadedLegacy";
inline constexpr const char kPickShaderName[] = "App/PickColor";
// Logged when a shared-material part's own key is already taken; the part stays only in the group.
inline constexpr const char kColorKeyTakenMessage[] = "A pick colour is handed out twice: the part keeps only its shared material's colour.";
// The number of distinct colours (17 steps in each of three channels).
inline constexpr int32_t kPickColorCount = 17 * 17 * 17;

// The single-part entry.
struct ColorSet
{
    kavrin::Object header;
    ZolvaEngine::GameObject* target;
};

// The group entry: parts sharing one material and so one pick colour. The members are a layered
// list, so members added while a temporary layer is open go with it.
struct ColorSetBuilder
{
    ColorSet base;
    LayeredGameObjectList* members;
};

struct ColorPicker
{
    kavrin::Object header;
    ZolvaEngine::Shader* pickShader;
    ZolvaEngine::Shader* fadeShader;
    float fadeAlpha;
    int32_t colorIndex;
    float redStep;
    float blueStep;
    float greenStep;
    float red;
    float blue;
    float green;
    int32_t savedIndex;
    bool trackBase;
    ColorTable* table;
};

ColorSet* ColorSet_New(ZolvaEngine::GameObject* target);
void ColorSet_ctor(ColorSet* self, ZolvaEngine::GameObject* target);
// The entry's target; null for a null entry.
ZolvaEngine::GameObject* ColorSet_GetTarget(ColorSet* entry);
// The three virtuals, dispatched on the entry's class (a group answers for itself).
bool ColorSet_CallIsGroup(ColorSet* entry);
void ColorSet_CallOnBeginOverlay(ColorSet* entry);
bool ColorSet_CallOnEndOverlay(ColorSet* entry);

ColorSetBuilder* ColorSetBuilder_New(ZolvaEngine::GameObject* first);
void ColorSetBuilder_ctor(ColorSetBuilder* self, ZolvaEngine::GameObject* first);
void ColorSetBuilder_Add(ColorSetBuilder* self, ZolvaEngine::GameObject* member);
// Every member of the open layer, then, with a layer open, of the base: `action(member)`.
template <class Action>
void ColorSetBuilder_ForEach(ColorSetBuilder* self, Action&& action)
{
    LayeredList_ForEach(self->members, action);
}
// The group entry behind `entry`, or null when it is a single-part entry (or null).
ColorSetBuilder* ColorSet_AsGroup(ColorSet* entry);

ColorPicker* ColorPicker_New();
void ColorPicker_ctor(ColorPicker* self);
void ColorPicker_Init(ColorPicker* self);
ZolvaEngine::Color ColorPicker_NextColor(ColorPicker* self);
bool ColorPicker_AssignColor(ColorPicker* self, ZolvaEngine::GameObject* part, ZolvaEngine::Vector3& key, float r, float g, float b);
bool ColorPicker_Contains(ColorPicker* self, ZolvaEngine::Vector3 key);
// The entry of key: the temporary layer's, else the base's; a key in neither raises KeyNotFoundException.
ColorSet* ColorPicker_Find(ColorPicker* self, ZolvaEngine::Vector3 key);
bool ColorPicker_TryFind(ColorPicker* self, ZolvaEngine::Vector3 key, ColorSet*& entry);
void ColorPicker_BeginOverlay(ColorPicker* self);
void ColorPicker_EndOverlay(ColorPicker* self);
ZolvaEngine::Shader* ColorPicker_get_PickShader(ColorPicker* self);
void ColorPicker_set_PickShader(ColorPicker* self, ZolvaEngine::Shader* value);
ZolvaEngine::Shader* ColorPicker_get_FadeShader(ColorPicker* self);
void ColorPicker_set_FadeShader(ColorPicker* self, ZolvaEngine::Shader* value);
float ColorPicker_get_FadeAlpha(ColorPicker* self);

// A colour (0 to 1 per channel) snapped to the pick grid: each channel Round(c x 255 / 15) x 15,
// halves to even, in single precision (0.5 gives 120). Readers of picked pixels use the same rule.
ZolvaEngine::Vector3 ColorPicker_Quantize(float r, float g, float b);
}

KAVRIN_DECLARE_CLASS(App_ColorSet);
KAVRIN_DECLARE_CLASS(App_ColorSetBuilder);
KAVRIN_DECLARE_CLASS(App_ColorPicker);
