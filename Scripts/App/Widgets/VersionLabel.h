#pragma once

// App.VersionLabel: shows the application's version text in its label when it starts.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/UI/Text.h"

namespace App
{
struct VersionLabel
{
    ZolvaEngine::MonoBehaviour base;
    ZolvaEngine::UI::Text* label;
};

// The application's version text (the bundle's version).
kavrin::String* VersionLabel_AppVersion();
// label's text = the version; a missing label is NullReferenceException.
void VersionLabel_Start(VersionLabel* self);
}
KAVRIN_DECLARE_CLASS(App_VersionLabel);
