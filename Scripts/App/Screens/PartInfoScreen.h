#pragma once

// App.PartInfoScreen: the part-information screen, a switchable screen with a title, a description
// and a topic link for the part (or key) it shows. Showing fills the texts and brings the screen in
// through the screen switcher; closing takes it out and runs the screen's refresh.

#include "Scripts/App/Screens/UiScreen.h"

namespace ZolvaEngine
{
namespace UI
{
struct Text;
}
}

namespace App
{
// Narration exists in one language only: elsewhere the narration control is left as it is.
inline constexpr const char kPartInfoNarrationLanguage[] = "en";

struct PartInfoScreen
{
    AnimatedScreen base;
    ZolvaEngine::UI::Text* title;
    ZolvaEngine::UI::Text* description;
    ZolvaEngine::GameObject* narration;
    kavrin::String* linkQuery;
    bool labelShown;
};

void PartInfoScreen_ctor(PartInfoScreen* self);
// The show operation: the base shows the part named by the key.
void PartInfoScreen_ShowKey(PartInfoScreen* self, kavrin::String* key);
void PartInfoScreen_CallShowKey(PartInfoScreen* self, kavrin::String* key);
// Title from the part's display name, text from the model registry's description.
void PartInfoScreen_Find(PartInfoScreen* self, kavrin::String* partName);
// The description of the key; in the narration language, the narration control follows whether
// narration exists for it.
void PartInfoScreen_FindWithClosure(PartInfoScreen* self, kavrin::String* key, kavrin::String*& description);
void PartInfoScreen_Apply(PartInfoScreen* self, kavrin::String* title, kavrin::String* description, kavrin::String* query);
void PartInfoScreen_Refresh(PartInfoScreen* self);
void PartInfoScreen_CallRefresh(PartInfoScreen* self);
// Takes the screen out through the switcher, then its refresh.
void PartInfoScreen_Close(PartInfoScreen* self);
bool PartInfoScreen_get_IsShown(PartInfoScreen* self);

// Whether narration exists for a key (the narration player's answer); unset: none.
struct PartInfoHooks
{
    bool (*hasNarration)(kavrin::String* key) = nullptr;
};
void PartInfoScreen_SetHooks(const PartInfoHooks& hooks);
void PartInfoScreen_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_PartInfoScreen);
