#pragma once

// App.KeyInfoScreen: the information screen of the colour-key mode. For a key entry it shows the
// entry's title and description and a topic link; without a key it shows the part itself. When it
// closes it empties the colour-key registry, unless a side panel or the side menu keeps the mode.

#include "Scripts/App/Screens/PartInfoScreen.h"

namespace App
{
// The key the screen is registered under, and the topic link built from a key.
inline constexpr const char kKeyInfoScreenKey[] = "KeyInfo";
inline constexpr const char kKeyInfoLinkPrefix[] = "topic?key=";
inline constexpr const char kKeyInfoLinkFrom[] = "_";
inline constexpr const char kKeyInfoLinkTo[] = "+";
inline constexpr const char kKeyInfoNoRegistryLine[] = "KeyInfoScreen: there is no colour key to show";

struct KeyInfoScreen
{
    PartInfoScreen base;
    kavrin::String* PartName;
};

void KeyInfoScreen_ctor(KeyInfoScreen* self);
bool KeyInfoScreen_IsShown();
void KeyInfoScreen_ShowPart(KeyInfoScreen* self, kavrin::String* name);
void KeyInfoScreen_ShowKey(KeyInfoScreen* self, kavrin::String* key);
void KeyInfoScreen_Refresh(KeyInfoScreen* self);
// The link query of a key.
kavrin::String* KeyInfoScreen_LinkQuery(kavrin::String* key);

// What keeps the mode alive on close: the topic screen's panel-open flag and the side menu.
// Unset, the panel flag is the topic screen's (closed without one) and the side menu the live one's.
struct KeyInfoHooks
{
    bool (*panelOpen)() = nullptr;
    bool (*sideMenuOpen)() = nullptr;
};
void KeyInfoScreen_SetHooks(const KeyInfoHooks& hooks);
void KeyInfoScreen_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_KeyInfoScreen);
