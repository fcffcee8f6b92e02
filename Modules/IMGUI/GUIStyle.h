#pragma once

// What the native style record (Runtime/Scripting/Serialization/GUIStyleLayout.h) does when a
// control draws through it: the state it shows for the control's flags, the flags a control id
// gives, where image and text go inside the content rectangle, the colours of a disabled GUI, and
// the two built-in controls' input handling (label, button).

#include "Modules/IMGUI/GUIContent.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Scripting/Serialization/GUIStyleLayout.h"

#include <cstdint>

class GUIState;

enum GUIStyleStateIndex : int
{
    kGUIStyleNormal = 0,
    kGUIStyleHover,
    kGUIStyleActive,
    kGUIStyleFocused,
    kGUIStyleOnNormal,
    kGUIStyleOnHover,
    kGUIStyleOnActive,
    kGUIStyleOnFocused,
};

// A state's index 0 to 7, or -1 with an error for any other (script-facing look-ups).
const GUIStyleState* GUIStyleGetState(const GUIStyle& style, int index);
// Whether a state's background resolves to a texture (only such states take effect).
bool GUIStyleStateQualifies(const GUIStyleState& state);

// The index of the state to draw (GUIStyleStateIndex).
int GUIStyleSelectState(const GUIStyle& style, const GUIState& gui, bool hover, bool active, bool on, bool focused);

struct GUIStyleDrawFlags
{
    bool hover;
    bool active;
    bool focused;
};
// The flags a control id gives (the mouse over the control marks the mouse used and moves the
// content's tooltip into the GUI state).
GUIStyleDrawFlags GUIStyleFlagsForControl(GUIState& gui, const Rectf& rect, const GUIContent& content, int32_t controlID);

struct GUIStyleContentLayout
{
    Rectf imageRect;    // width 0: no image placed
    Rectf textRect;     // width 0: no text placed
    Vector2f total;
};
GUIStyleContentLayout LayoutContent(const Rectf& contentRect, Vector2f imageSize, Vector2f textSize, int imagePosition,
                                            int alignment, Vector2f contentOffset);

struct GUIStyleContentColors
{
    ColorRGBAf text;
    ColorRGBAf image;
    ColorRGBAf background;
};
GUIStyleContentColors GUIStyleColors(const GUIState& gui, const GUIStyleState& state);

// The button's input handling for the current event; true when clicked.
inline constexpr int32_t kGUIButtonHint = 2001146706;
bool GUIDoButtonInput(GUIState& gui, const Rectf& rect, int32_t& outControlID);

// The native style record a script GUIStyle points to (its "nativeStyle"); null with an error when it
// has none.
GUIStyle* GUIStyleFromScript(ScriptingObjectPtr style);

// Style drawing; callers run it only during a Repaint. Draw takes the state flags from the
// caller, DrawWithControlID derives them from a control id (and moves the content's tooltip).
void Draw(const GUIStyle& style, GUIState& gui, const Rectf& rect, const GUIContent& content, bool isHover, bool isActive, bool on,
          bool hasKeyboardFocus);
void DrawWithControlID(const GUIStyle& style, GUIState& gui, const Rectf& rect, const GUIContent& content, int32_t controlID, bool on);
// The background of a state (tinted, grown by the overflow, nine-sliced by the border).
void PaintBackground(const GUIStyle& style, GUIState& gui, const Rectf& rect, const GUIStyleState& state);
// Text and image of a content in a state, cut at the padded rectangle when the style clips.
void PaintContent(const GUIStyle& style, GUIState& gui, const Rectf& rect, const GUIContent& content, const GUIStyleState& state);
// The built-in label and button: the label draws during a Repaint only; the button handles its
// input and draws during a Repaint; true when it was clicked.
void DoLabel(GUIState& gui, const Rectf& rect, const GUIContent& content, const GUIStyle& style);
bool DoButton(GUIState& gui, const Rectf& rect, const GUIContent& content, const GUIStyle& style);
