#pragma once

// App.PreferenceToggle: keeps a toggle and an integer preference together. At start the toggle
// shows the preference (1 on, anything else or absent off) without telling its listeners; each
// change of the toggle writes 1 or 0 under the key, saves the preferences so that the next launch
// finds them, and raises `changed` for whatever reads the preference.

#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
struct ToggleBase;

inline constexpr const char kPreferenceToggleNoKeyLine[] = "PreferenceToggle: no preference key to keep the setting under";

struct PreferenceToggle
{
    ZolvaEngine::MonoBehaviour base;
    kavrin::String* key;
    ToggleBase* toggle;
    ZolvaEngine::Events::ZolvaEvent* changed;
};

void PreferenceToggle_ctor(PreferenceToggle* self);
void PreferenceToggle_Start(PreferenceToggle* self);
// The toggle's listener. An empty key writes nothing (logged) and raises nothing.
void PreferenceToggle_Set(PreferenceToggle* self, bool on);
bool PreferenceToggle_IsOn(kavrin::String* key);
}

KAVRIN_DECLARE_CLASS(App_PreferenceToggle);
