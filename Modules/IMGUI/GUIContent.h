#pragma once

// The native form of a script GUIContent (text, tooltip, image) that drawing and measuring work
// on, converted through a small ring of temporary records, and the fonts a style falls back to.
// Main thread.

#include "Runtime/Containers/UTF16String.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <cstdint>

namespace TextRendering { class Font; }

struct GUIContent
{
    UTF16String m_Text;
    UTF16String m_Tooltip;
    int32_t m_Image = 0;    // instance id of the texture; 0 none
};

// Fills the next of four ring records from the script content (null: a warning, empty content)
// and returns it. The ring has four records, so the record a call returns is overwritten by the
// fourth call after it: callers use it at once.
GUIContent& GetTempNativeGUIContent(ScriptingObjectPtr content);
inline constexpr int kGUITempContentCount = 4;

// The script object of the built-in "GameSkin/GameSkin.guiskin", looked up once and again after
// it was unloaded; null with an error when the built-in resources have none. The skin mode is
// not used.
ScriptingObjectPtr GetDefaultSkin(int skinMode);

// The font a script set as default for styles without one (null clears it).
void GUIStyleSetDefaultFont(TextRendering::Font* font);
// The text module's default font, cached while it lives; null with a log entry when there is none.
TextRendering::Font* GetBuiltinGUIFont();
// The font a style draws with: its own when it resolves, else the script default, else the
// built-in one.
TextRendering::Font* ResolveFont(int32_t styleFontInstanceID);
