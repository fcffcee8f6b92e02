#pragma once

// Interface the immediate-mode GUI module publishes through SetIMGUIInterface. Only the part
// other subsystems already use is declared here; the module adds its GUI operations when it
// exists. Script field serialization asks it for the style class, which gets a built-in row
// only while the module is registered.

#include "Runtime/Scripting/ScriptingTypes.h"

class IIMGUI
{
public:
    virtual ~IIMGUI() = default;
    // The script class of styles (ZolvaEngine.GUIStyle of the module's assembly).
    virtual ScriptingClassPtr GetGUIStyleScriptClass() const = 0;
};
