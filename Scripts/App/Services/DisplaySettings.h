#pragma once

// App.DisplaySettings and App.ColorSettings: the scene's display singletons. DisplaySettings raises
// a float-valued change event (line-breaking texts lay their lines out again on it);
// ColorSettings keeps the colour setting the language list's texts share.

#include "Scripts/App/Base/SingletonBehaviour.h"

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace App
{
// App.DisplaySettingChangedHandler: void (float value).
struct DisplaySettingChangedHandler
{
    kavrin::corlib::Delegate base;
};

struct DisplaySettings
{
    SingletonBehaviour<DisplaySettings> base;
    kavrin::Object* changed; // the combined listeners, or null
};

struct ColorSettings
{
    SingletonBehaviour<ColorSettings> base;
    ZolvaEngine::Color sharedColor;
};

void DisplaySettings_Awake(DisplaySettings* self);
void DisplaySettings_add_Changed(DisplaySettings* self, DisplaySettingChangedHandler* listener);
void DisplaySettings_remove_Changed(DisplaySettings* self, DisplaySettingChangedHandler* listener);
// Calls every listener with the new value, in the order they were added.
void DisplaySettings_RaiseChanged(DisplaySettings* self, float value);
// The live instance, or null when none woke or it is gone with its scene.
DisplaySettings* DisplaySettings_Current();

void ColorSettings_Awake(ColorSettings* self);
// The shared colour; white while no colour settings are in the scene.
ZolvaEngine::Color ColorSettings_SharedColor();
}

KAVRIN_DECLARE_CLASS(App_DisplaySettingChangedHandler);
KAVRIN_DECLARE_CLASS(App_DisplaySettings);
KAVRIN_DECLARE_CLASS(App_ColorSettings);
