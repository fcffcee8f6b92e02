#pragma once

// App.PickRegistry and App.IColorKeyEntry: the pick handler of a part shown with a colour key. A
// texture divides the part into coloured regions and the key (named entries, each a colour and a
// label) explains them. While the mode is on the registry is the selection manager's pick handler:
// the pick render uses its pick shader (the key texture's colour), the colour under the finger is
// remembered, and OnPicked tints the part with it and announces the first key entry whose colour
// lies within the tolerance through the selection manager's name and has-selection events. A
// second tap on the tinted region clears the tint.

#include "Platform/Kavrin/KavrinDictionary.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <string>

namespace App
{
// Fixed texts of the colour-key mode (the content builder writes the shaders).
inline constexpr const char kKeyDisplayShaderName[] = "App/ColorKeyDisplay";
inline constexpr const char kKeyDisplayShaderLegacyName[] = "App/ColorKeyDisplayLegacy";
inline constexpr const char kKeyPickShaderName[] = "App/ColorKeyPick";
inline constexpr const char kKeyTexturePathPrefix[] = "ColorKeys/";
inline constexpr const char kKeyTextureProperty[] = "_KeyTex";
inline constexpr const char kKeyColourProperty[] = "_Color";
inline constexpr const char kKeyTextureMissingPrefix[] = "No colour key texture for the material ";
// The tolerance of the colour match: the sum of the three channel differences.
inline constexpr float kKeyColourTolerance = 0.129f;
inline constexpr int32_t kKeyTextureCount = 12;

using KeyEntryTable = kavrin::Dictionary<kavrin::String*, kavrin::Object*>;

struct PickRegistry
{
    kavrin::Object header;
    kavrin::String* PartName;
    ZolvaEngine::Shader* DisplayShader;
    ZolvaEngine::Shader* PickShader;
    ZolvaEngine::Color CurrentColour;
    bool NothingHighlighted;
    KeyEntryTable* Keys;    // key-entry name to an App.IColorKeyEntry
};

// The key entry's three operations, dispatched on its class.
kavrin::String* IColorKeyEntry_GetTitle(kavrin::Object* entry);
void IColorKeyEntry_SetLabel(kavrin::Object* entry, kavrin::Object* label);
ZolvaEngine::Color IColorKeyEntry_GetColor(kavrin::Object* entry);

PickRegistry* PickRegistry_New();
// The registry of the colour-key mode, none until one is installed.
PickRegistry* PickRegistry_get_Instance();
void PickRegistry_set_Instance(PickRegistry* value);
void PickRegistry_ctor(PickRegistry* self);
ZolvaEngine::Shader* PickRegistry_get_PickShader(PickRegistry* self);
kavrin::String* PickRegistry_get_PartName(PickRegistry* self);
void PickRegistry_set_PartName(PickRegistry* self, kavrin::String* value);
void PickRegistry_ShowPart(PickRegistry* self, kavrin::String* partName);
// What ShowPart runs first so that the topic screen's next page turn clears the tint (the topic
// screen sets it; unset: nothing).
void PickRegistry_SetPageTurnHook(void (*subscribe)(PickRegistry* registry));
void PickRegistry_Clear(PickRegistry* self);
// A name already present raises ArgumentException; GetEntry of a missing one KeyNotFoundException.
void PickRegistry_AddEntry(PickRegistry* self, kavrin::String* name, kavrin::Object* entry);
kavrin::Object* PickRegistry_GetEntry(PickRegistry* self, kavrin::String* name);
void PickRegistry_SelectKey(PickRegistry* self, kavrin::String* name);
void PickRegistry_ClearHighlight(PickRegistry* self);
// IPickHandler.
ZolvaEngine::Shader* PickRegistry_GetReplacementShader(PickRegistry* self);
void PickRegistry_OnPicked(PickRegistry* self);
bool PickRegistry_TryPick(PickRegistry* self, ZolvaEngine::Vector3& key, ZolvaEngine::Color colour);
// TryPick with the touch count given (the input decides it otherwise).
bool PickRegistry_TryPickWithTouches(PickRegistry* self, ZolvaEngine::Vector3& key, ZolvaEngine::Color colour, int32_t touchCount);
// keyName null: the entry is looked up by the current colour.
void PickRegistry_Highlight(PickRegistry* self, kavrin::String* keyName);
bool PickRegistry_MapTextureName(kavrin::String* materialName, kavrin::String*& textureName);
void PickRegistry_ApplyDisplayShader(PickRegistry* self, ZolvaEngine::GameObject* object);

// The engine's colour equality: the squared distance of the four channels below 9.99999944e-11.
bool PickRegistry_ColoursEqual(ZolvaEngine::Color a, ZolvaEngine::Color b);
// The twelve material names the key textures are made for, in index order, and their textures.
const char* PickRegistry_KeyMaterialName(int32_t index);
const char* PickRegistry_KeyTextureName(int32_t index);

// What the registry asks of the viewer; unset entries answer "not blocked", "no long swipe" and
// "one touch".
struct PickRegistryHooks
{
    bool (*inputBlocked)() = nullptr;
    bool (*longSwipe)() = nullptr;
    int32_t (*maxTouches)() = nullptr;
};
void PickRegistry_SetHooks(const PickRegistryHooks& hooks);
void PickRegistry_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_IColorKeyEntry);
KAVRIN_DECLARE_CLASS(App_PickRegistry);
KAVRIN_DECLARE_CLASS(Dictionary_AppString_KeyEntry);
