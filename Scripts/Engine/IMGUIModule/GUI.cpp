// ZolvaEngine.GUI: the static drawing and control functions OnGUI code calls (labels, buttons,
// panels, repeat buttons, sliders and scrollbars, clip groups and windows), the current skin and
// the shared scroller state; and ZolvaEngine.GUIClip, the clip stack's push and pop. Every control
// first checks that a GUI frame is running.

#include "Scripts/Engine/IMGUIModule/IMGUIModule.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Platform/Kavrin/KavrinStack.h"
#include "Scripts/Engine/CoreModule/Object.h"

#include <algorithm>
#include <string>

// Runs immediate-mode controls: a call checks for a running GUI frame, takes a control id where
// the control needs one, then draws or reacts to the current event. Labels and push buttons go
// straight to native code, while hold buttons, panels and scrollbars work out their behaviour
// here. A bar looks up its part styles in the current skin, then combines one slider with two
// arrows, and both arrows share the repeating scroller id and the next step time in the class
// statics. Windows are declared natively, and their code later runs inside its own layout and
// skin. Ids must be taken in the same order in every event, and each clip group that is begun must
// be ended.
KAVRIN_DECLARE_CLASS(Stack_GUIScrollViewStates);

namespace ZolvaEngine
{
namespace
{
using kavrin::String;
using kavrin::corlib::DateTime;

// Each binding pairs a managed signature string with a C++ function type, and the two must agree
// parameter by parameter. Structs such as Color and Rect cross by reference, so the wrappers below
// take them by value and hand over their own copy.
KAVRIN_EXTERN(GUINative_set_contentColor, "ZolvaEngine.GUI::set_contentColor_Injected(ZolvaEngine.Color&)", void(Color&));
KAVRIN_EXTERN(GUINative_set_changed, "ZolvaEngine.GUI::set_changed(System.Boolean)", void(bool));
KAVRIN_EXTERN(GUINative_get_usePageScrollbars, "ZolvaEngine.GUI::get_usePageScrollbars()", bool());
KAVRIN_EXTERN(GUINative_DoLabel, "ZolvaEngine.GUI::DoLabel_Injected(ZolvaEngine.Rect&,ZolvaEngine.GUIContent,System.IntPtr)",
              void(Rect&, GUIContent*, intptr_t));
KAVRIN_EXTERN(GUINative_DoButton, "ZolvaEngine.GUI::DoButton_Injected(ZolvaEngine.Rect&,ZolvaEngine.GUIContent,System.IntPtr)",
              bool(Rect&, GUIContent*, intptr_t));
KAVRIN_EXTERN(GUINative_InternalRepaintEditorWindow, "ZolvaEngine.GUI::InternalRepaintEditorWindow()", void());
KAVRIN_EXTERN(GUINative_Internal_DoWindow,
              "ZolvaEngine.GUI::Internal_DoWindow_Injected(System.Int32,System.Int32,ZolvaEngine.Rect&,ZolvaEngine.GUI/"
              "WindowFunction,ZolvaEngine.GUIContent,ZolvaEngine.GUIStyle,System.Object,System.Boolean,ZolvaEngine.Rect&)",
              void(int32_t, int32_t, Rect&, GUIWindowFunction*, GUIContent*, GUIStyle*, kavrin::Object*, bool, Rect&));
KAVRIN_EXTERN(GUIClipNative_Internal_Push,
              "ZolvaEngine.GUIClip::Internal_Push_Injected(ZolvaEngine.Rect&,ZolvaEngine.Vector2&,ZolvaEngine.Vector2&,System.Boolean)",
              void(Rect&, Vector2&, Vector2&, bool));
KAVRIN_EXTERN(GUIClipNative_Internal_Pop, "ZolvaEngine.GUIClip::Internal_Pop()", void());
// Read from the arrow styles by GUI_ScrollBarControl, which cuts the two arrows off the ends of
// the bar by these sizes.
KAVRIN_EXTERN(GUIBarStyle_get_fixedWidth, "ZolvaEngine.GUIStyle::get_fixedWidth()", float(GUIStyle*));
KAVRIN_EXTERN(GUIBarStyle_get_fixedHeight, "ZolvaEngine.GUIStyle::get_fixedHeight()", float(GUIStyle*));

// The scrollbar part styles are the bar style's name with these suffixes (the skin's slot names).
constexpr const char kGUIThumbSuffix[] = "thumb";
// A horizontal bar uses the left and right suffixes and a vertical bar the up and down ones; both
// use the thumb suffix. Changing one here means changing the style names the skin is asked for.
constexpr const char kGUILeftButtonSuffix[] = "leftbutton";
constexpr const char kGUIRightButtonSuffix[] = "rightbutton";
constexpr const char kGUIUpButtonSuffix[] = "upbutton";
constexpr const char kGUIDownButtonSuffix[] = "downbutton";

// A DateTime tick is 100 nanoseconds, so 250 ms comes to 2,500,000 ticks.
constexpr int64_t kGUITicksPerMillisecond = 10000;
// A held arrow steps at the press, again after the first delay, then at every repeat interval.
constexpr int64_t kGUIScrollFirstDelayMs = 250;
// The shortest time between repeated steps. A step also needs a call that sees the arrow held, so
// slow repaints make it rarer than every 30 ms.
constexpr int64_t kGUIScrollRepeatMs = 30;
// Measured in the bar's value units, not in pixels; GUI_ScrollBarControl gives it its sign from
// the direction in which the values run.
constexpr float kGUIScrollArrowStep = 10.0f;

// Skin, control hints and scroller state all live in this one block, so a change made through the
// returned pointer is seen by every control.
GUIStatics* GUIStaticFields() { return kavrin::ClassStatics<GUIStatics>(ZolvaEngine_GUI); }

// A hint is a fixed hash of the control kind's name; the seven names differ, so the hints do.
int32_t GUIHintOf(const char* name)
{
    // This is the 32-bit FNV-1a hash: xor a byte in, then multiply. The arithmetic is unsigned so
    // that overflow wraps instead of being undefined, and only the finished value is turned into a
    // signed hint.
    uint32_t hash = 2166136261u;
    for (const char* c = name; *c != 0; ++c)
        hash = (hash ^ static_cast<uint8_t>(*c)) * 16777619u;
    return static_cast<int32_t>(hash);
}

// Sets the hints before any control can pass them to the id functions. It leaves s_GUISkin alone;
// GUI_ApplySkin is what installs a skin.
void GUI_cctor()
{
    GUIStatics* statics = GUIStaticFields();
    statics->s_BoxControlHint = GUIHintOf("Box");
    statics->s_ButtonControlHint = GUIHintOf("Button");
    statics->s_RepeatButtonControlHint = GUIHintOf("repeatButton");
    statics->s_ToggleControlHint = GUIHintOf("Toggle");
    statics->s_ButtonGridControlHint = GUIHintOf("ButtonGrid");
    statics->s_SliderControlHint = GUIHintOf("Slider");
    statics->s_GroupControlHint = GUIHintOf("BeginGroup");
    statics->s_ActiveTextFieldID = -1;
    statics->s_ScrollRegionStates = kavrin_object_new(Stack_GUIScrollViewStates);
    statics->scrollRepeatTime = bcl::DateTime_get_Now();
}

// Styles go to the natives as their record; a null style raises before the call.
intptr_t GUIStyleRecord(GUIStyle* style)
{
    // The check has to come before the field read, because the natives take a bare record value
    // and could not tell a missing style object from it.
    if (style == nullptr)
        kavrin_raise_null_reference();
    return style->nativeStyle;
}

// The left and top edges count as inside, the right and bottom ones do not. With x 10 and width
// 20, 10 is inside and 30 is outside, so two rectangles that touch never both claim a point. A
// zero or negative size contains nothing.
bool GUIRectContains(const Rect& r, Vector2 p)
{
    return p.x >= r.m_XMin && p.x < r.m_XMin + r.m_Width && p.y >= r.m_YMin && p.y < r.m_YMin + r.m_Height;
}

// Raises when there is no current event, so callers use the result without a check of their own.
Event* GUICurrentEvent()
{
    Event* current = Event_get_current();
    if (current == nullptr)
        kavrin_raise_null_reference();
    return current;
}

// Takes the value by copy because the library call wants an address; this lets callers pass a
// temporary.
int64_t GUITicks(DateTime value) { return bcl::DateTime_get_Ticks(&value); }
// Gives the deadline that GUI_ScrollArrow compares with the current time. Both sides come from
// DateTime_get_Now, so their ticks can be compared directly.
DateTime GUINowPlusMs(int64_t ms)
{
    DateTime now = bcl::DateTime_get_Now();
    return bcl::DateTime_FromTicks(GUITicks(now) + ms * kGUITicksPerMillisecond, 2);
}

// The style named by the bar style's name and a suffix, looked up in the current skin.
GUIStyle* GUIBarPartStyle(GUIStyle* style, const char* suffix)
{
    // The name is read from the style just below, so a null style has to raise here first.
    if (style == nullptr)
        kavrin_raise_null_reference();
    // Joins in UTF-16 so that any style name survives unchanged; the suffixes are plain ASCII and
    // widen character by character. A style named "bar" with the suffix "thumb" asks the current
    // skin for "barthumb".
    String* barName = GUIStyle_get_name(style);
    std::u16string name(kavrin_string_chars(barName), static_cast<size_t>(kavrin_string_length(barName)));
    for (const char* c = suffix; *c != 0; ++c)
        name.push_back(static_cast<char16_t>(*c));
    return GUISkin_StyleOrError(GUI_get_currentSkin(), kavrin_string_new_utf16(name.data(), name.size()));
}

// This wrapper and the ones after it exist so that managed callers can pass structs by value while
// the native side receives references.
void GUI_set_contentColor(Color value) { GUINative_set_contentColor(value); }
void GUI_DoLabel(Rect position, GUIContent* content, intptr_t style) { GUINative_DoLabel(position, content, style); }
bool GUI_DoButton(Rect position, GUIContent* content, intptr_t style) { return GUINative_DoButton(position, content, style); }
void GUI_Internal_DoWindow(int32_t id, int32_t instanceID, Rect clientRect, GUIWindowFunction* function, GUIContent* title, GUIStyle* style,
                           kavrin::Object* skin, bool forceRect, Rect& result)
{
    GUINative_Internal_DoWindow(id, instanceID, clientRect, function, title, style, skin, forceRect, result);
}
// Wraps the text in the shared scratch content, which stays valid only until the next scratch
// call; that is enough here because the button is handled before this returns. The skin is read
// first, so a missing skin raises before GUI_PushButton checks the frame.
bool GUI_PushButtonText(Rect position, String* text)
{
    GUISkin* skin = GUI_get_currentSkin();
    if (skin == nullptr)
        kavrin_raise_null_reference();
    return GUI_PushButton(position, GUIContent_Scratch(text), skin->buttonStyle);
}
// Begins a group with no scroll offset; like the full form it needs a matching GUI_EndClipGroup.
void GUI_BeginClipGroupAtOrigin(Rect position, GUIContent* content, GUIStyle* style) { GUI_BeginClipGroup(position, content, style, Vector2{0, 0}); }
DateTime GUI_get_scrollRepeatTime() { return GUIStaticFields()->scrollRepeatTime; }
// Moves the next step of a held arrow, since GUI_ScrollArrow compares the current time with this
// same field.
void GUI_set_scrollRepeatTime(DateTime value) { GUIStaticFields()->scrollRepeatTime = value; }
int32_t GUI_get_scrollTrackSide() { return GUIStaticFields()->scrollTrackSide; }
void GUI_set_scrollTrackSide(int32_t value) { GUIStaticFields()->scrollTrackSide = value; }
}

GUIStatics* GUI_Statics() { return GUIStaticFields(); }

GUISkin* GUI_get_currentSkin() { return GUIStaticFields()->s_GUISkin; }
// Goes through GUI_ApplySkin, so a null value installs the default skin rather than leaving none.
void GUI_set_currentSkin(GUISkin* value) { GUI_ApplySkin(value); }
void GUI_ApplySkin(GUISkin* value)
{
    // The engine's own object test is used instead of a pointer comparison, and whatever fails it
    // is replaced by the default skin.
    if (!Object_op_Implicit(reinterpret_cast<Object*>(value)))
        value = reinterpret_cast<GUISkin*>(GUIUtility_FetchDefaultSkin());
    // The field is written before the skin is activated, so code run by the activation already
    // finds the new skin as the current one.
    GUIStaticFields()->s_GUISkin = value;
    GUISkin_Activate(value);
}

void GUI_set_changed(bool value) { GUINative_set_changed(value); }
bool GUI_get_usePageScrollbars() { return GUINative_get_usePageScrollbars(); }
void GUI_InternalRepaintEditorWindow() { GUINative_InternalRepaintEditorWindow(); }

// Takes no control id here; content and style record go to the native label, and a null style
// raises after the frame check.
void GUI_TextLabel(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility_CheckInsideGUI();
    GUI_DoLabel(position, content, GUIStyleRecord(style));
}

// Returns the native button's answer for this event. The order matters for errors: a call outside
// a GUI frame fails on the frame check, even when the style is null as well.
bool GUI_PushButton(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility_CheckInsideGUI();
    return GUI_DoButton(position, content, GUIStyleRecord(style));
}

void GUI_Panel(Rect position, GUIContent* content, GUIStyle* style)
{
    GUIUtility_CheckInsideGUI();
    // The id is taken in every event, not only when drawing. Taking it only at Repaint would shift
    // the ids of all later controls between events.
    const int32_t id = GUIUtility_GetControlID(GUIStaticFields()->s_BoxControlHint, FocusType::Passive);
    if (Event_get_type(GUICurrentEvent()) == EventType::Repaint)
        GUIStyle_DrawContent(style, position, content, id);
}

// A button that reports true for as long as it is held, not once per click. Pressing inside
// returns false but makes it the hot control; after that each Repaint with the pointer inside
// returns true, and so does the release inside. Dragging out gives false without letting go of the
// control.
bool GUI_DoHoldButton(Rect position, GUIContent* content, GUIStyle* style, FocusType focus)
{
    GUIUtility_CheckInsideGUI();
    const int32_t id = GUIUtility_GetControlIDRect(GUIStaticFields()->s_RepeatButtonControlHint, focus, position);
    Event* current = GUICurrentEvent();
    // The type is asked for this id rather than read from the event itself, so that hot control
    // rules can decide what this button gets to see.
    switch (Event_GetTypeForControl(current, id))
    {
    case EventType::MouseDown:
        if (GUIRectContains(position, Event_get_mousePosition(current)))
        {
            // Being hot is what ties later MouseUp and Repaint events to this button, wherever the
            // pointer has moved to.
            GUIUtility_set_hotControl(id);
            Event_Use(current);
        }
        return false;
    case EventType::MouseUp:
        // A release belongs to the button that took the press; any other button leaves the event
        // unused for its owner.
        if (GUIUtility_get_hotControl() != id)
            return false;
        // Let go even when the pointer is outside, or the button would stay hot after the release.
        // Only the return value depends on where the pointer is.
        GUIUtility_set_hotControl(0);
        Event_Use(current);
        return GUIRectContains(position, Event_get_mousePosition(current));
    case EventType::Repaint:
        GUIStyle_DrawContent(style, position, content, id);
        // The held state is read again after drawing, which makes Repaint the event that drives
        // repeated steps in GUI_ScrollArrow.
        return GUIUtility_get_hotControl() == id && GUIRectContains(position, Event_get_mousePosition(current));
    default:
        return false;
    }
}

// Packs the arguments into a handler that lives only for this call and returns the value it works
// out.
float GUI_SliderControl(Rect position, float value, float size, float start, float end, GUIStyle* slider, GUIStyle* thumb, bool horizontal, int32_t id)
{
    GUIUtility_CheckInsideGUI();
    // Zero means the caller has no id. GUI_ScrollBarControl passes the one it took already, so a
    // bar uses a single slider id and not two.
    if (id == 0)
        id = GUIUtility_GetControlIDRect(GUIStaticFields()->s_SliderControlHint, FocusType::Passive, position);
    SliderHandler handler{position, value, size, start, end, slider, thumb, horizontal, id};
    return SliderHandler_Process(&handler);
}

// Turns a held button into timed steps and returns true when the caller should move its value
// once. The first true call for a scroller steps at once and sets a 250 ms deadline; later ones
// step only past the deadline and then move it on by 30 ms. A quick click released before any
// repaint still steps, on its MouseUp.
bool GUI_ScrollArrow(int32_t scrollerID, Rect position, GUIStyle* style)
{
    GUIUtility_CheckInsideGUI();
    // While the pointer is off the arrow this returns early and leaves the repeat state alone, so
    // coming back with the button still down goes on from the old deadline.
    if (!GUI_DoHoldButton(position, GUIContent_none(), style, FocusType::Passive))
        return false;
    GUIStatics* statics = GUIStaticFields();
    bool step = false;
    // Both arrows of a bar pass the bar's id, so a different id means a new scroller or a press
    // after the last release reset the field to 0.
    if (scrollerID != statics->s_RepeatingScrollerID)
    {
        statics->s_RepeatingScrollerID = scrollerID;
        statics->scrollRepeatTime = GUINowPlusMs(kGUIScrollFirstDelayMs);
        step = true;
    }
    else if (GUITicks(bcl::DateTime_get_Now()) > GUITicks(statics->scrollRepeatTime))
    {
        statics->scrollRepeatTime = GUINowPlusMs(kGUIScrollRepeatMs);
        step = true;
    }
    // A held arrow keeps asking for repaints, which are what step it.
    if (Event_get_type(GUICurrentEvent()) == EventType::Repaint)
        GUI_InternalRepaintEditorWindow();
    return step;
}

// Handles a whole bar in one event: the slider first, then the left or top arrow, then the right
// or bottom one, and finally a clamp. The order fixes the control ids and lets each arrow move the
// value the slider returned. The result is within range even when no input arrived.
float GUI_ScrollBarControl(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle* slider, GUIStyle* thumb,
                           GUIStyle* leftButton, GUIStyle* rightButton, bool horizontal)
{
    GUIUtility_CheckInsideGUI();
    GUIStatics* statics = GUIStaticFields();
    // The scroller's id is taken before the arrows take theirs; it serves the slider and also
    // names the bar in the repeat state.
    const int32_t id = GUIUtility_GetControlIDRect(statics->s_SliderControlHint, FocusType::Passive, position);
    if (leftButton == nullptr || rightButton == nullptr)
        kavrin_raise_null_reference();
    Rect sliderArea, leftArea, rightArea;
    if (horizontal)
    {
        // With x 10, width 200 and arrows 15 wide, the slider gets x 25 and width 170, and the
        // right arrow starts at 195. An arrow style with a fixed width of 0 gives an empty area
        // that can never be pressed.
        const float leftWidth = GUIBarStyle_get_fixedWidth(leftButton), rightWidth = GUIBarStyle_get_fixedWidth(rightButton);
        sliderArea = Rect{position.m_XMin + leftWidth, position.m_YMin, position.m_Width - leftWidth - rightWidth, position.m_Height};
        leftArea = Rect{position.m_XMin, position.m_YMin, leftWidth, position.m_Height};
        rightArea = Rect{position.m_XMin + position.m_Width - rightWidth, position.m_YMin, rightWidth, position.m_Height};
    }
    else
    {
        // Same split along y, with the left button's style used for the top arrow and the right
        // button's for the bottom one.
        const float topHeight = GUIBarStyle_get_fixedHeight(leftButton), bottomHeight = GUIBarStyle_get_fixedHeight(rightButton);
        sliderArea = Rect{position.m_XMin, position.m_YMin + topHeight, position.m_Width, position.m_Height - topHeight - bottomHeight};
        leftArea = Rect{position.m_XMin, position.m_YMin, position.m_Width, topHeight};
        rightArea = Rect{position.m_XMin, position.m_YMin + position.m_Height - bottomHeight, position.m_Width, bottomHeight};
    }
    value = GUI_SliderControl(sliderArea, value, size, leftValue, rightValue, slider, thumb, horizontal, id);
    Event* current = GUICurrentEvent();
    // Read after the slider and before the arrows. If the slider used the release, the type is no
    // longer MouseUp, so only a release taken by an arrow resets the repeat state below.
    const bool wasMouseUp = Event_get_type(current) == EventType::MouseUp;
    // Values may run downwards. From 100 to 0 the step is -10, so the right arrow still moves the
    // value towards rightValue.
    const float towardsRight = leftValue < rightValue ? kGUIScrollArrowStep : -kGUIScrollArrowStep;
    if (GUI_ScrollArrow(id, leftArea, leftButton))
        value -= towardsRight;
    if (GUI_ScrollArrow(id, rightArea, rightButton))
        value += towardsRight;
    // An arrow took the release, inside or outside its area. Without the reset, the next press on
    // this bar would count as a continued hold and lose its immediate first step.
    if (wasMouseUp && Event_get_type(current) == EventType::Used)
        statics->s_RepeatingScrollerID = 0;
    // The value marks the start of the visible part, so it stops one size short of the end: with 0
    // to 100 and size 20, a step from 75 to 85 ends at 80. A size larger than the range would put
    // the upper limit below the lower one, which std::clamp does not allow; the max then pins the
    // value to the start.
    if (leftValue < rightValue)
        return std::clamp(value, leftValue, std::max(leftValue, rightValue - size));
    return std::clamp(value, rightValue, std::max(rightValue, leftValue - size));
}

// The thumb and both arrows are found by name from the bar's own style, so a custom bar style
// needs skin styles named after it.
float GUI_HorizontalBar(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle* style)
{
    return GUI_ScrollBarControl(position, value, size, leftValue, rightValue, style, GUIBarPartStyle(style, kGUIThumbSuffix),
                                GUIBarPartStyle(style, kGUILeftButtonSuffix), GUIBarPartStyle(style, kGUIRightButtonSuffix), true);
}

// Top and bottom play the parts of left and right in GUI_ScrollBarControl, so the up arrow moves
// the value towards topValue.
float GUI_VerticalBar(Rect position, float value, float size, float topValue, float bottomValue, GUIStyle* style)
{
    return GUI_ScrollBarControl(position, value, size, topValue, bottomValue, style, GUIBarPartStyle(style, kGUIThumbSuffix),
                                GUIBarPartStyle(style, kGUIUpButtonSuffix), GUIBarPartStyle(style, kGUIDownButtonSuffix), false);
}

// Optionally draws a background, then pushes a clip area that stays in force until
// GUI_EndClipGroup pops it. The push happens in every event type, not only at Repaint, so pushes
// and pops stay paired.
void GUI_BeginClipGroup(Rect position, GUIContent* content, GUIStyle* style, Vector2 scrollOffset)
{
    GUIUtility_CheckInsideGUI();
    const int32_t id = GUIUtility_GetControlID(GUIStaticFields()->s_GroupControlHint, FocusType::Passive);
    // The comparison is by identity with the two shared none objects. A separate content that
    // merely holds nothing still counts as content, and the background step is skipped only when
    // both are the shared ones.
    if (content != GUIContent_none() || style != GUIStyle_get_noneStyle())
    {
        Event* current = GUICurrentEvent();
        // In every other event, a pointer over a visible group marks the mouse as used by the GUI.
        // A bare group with neither content nor style does not.
        if (Event_get_type(current) == EventType::Repaint)
            GUIStyle_DrawContent(style, position, content, id);
        else if (GUIRectContains(position, Event_get_mousePosition(current)))
            GUIUtility_set_mouseUsed(true);
    }
    GUIClip_PushClip(position, scrollOffset, Vector2{0, 0}, false);
}

// Pops whatever clip is on top, without checking that a group pushed it, so groups must be ended
// in reverse order of their beginning.
void GUI_EndClipGroup() { GUIClipNative_Internal_Pop(); }

// Does no frame check of its own; GUI_ShowWindow does that first. The rectangle returned is what
// the native side writes, starting from zeros.
Rect GUI_DeclareWindow(int32_t id, Rect clientRect, GUIWindowFunction* function, GUIContent* title, GUIStyle* style, GUISkin* skin, bool forceRect)
{
    Rect result{0, 0, 0, 0};
    GUI_Internal_DoWindow(id, kavrin::ClassStatics<GUIUtilityStatics>(ZolvaEngine_GUIUtility)->s_OwnerId, clientRect, function, title, style,
                          reinterpret_cast<kavrin::Object*>(skin), forceRect, result);
    return result;
}

// Runs one window's code for the current event. It selects the window's layout state, opens its
// layout, switches to the window's skin, calls the delegate and, in a Layout event, lays out what
// the delegate declared. Only a Layout event uses the window's own style for the layout; in other
// events the none style stands in.
void GUI_CallWindowDelegate(GUIWindowFunction* function, int32_t id, int32_t /*instanceID*/, GUISkin* skin, bool forceRect, float width,
                            float height, GUIStyle* style)
{
    GUILayoutUtility_SelectLayoutState(id, true);
    GUISkin* before = GUI_get_currentSkin();
    const bool layout = Event_get_type(GUICurrentEvent()) == EventType::Layout;
    GUILayoutConstraintArray* constraints = nullptr;
    // A window declared without a style, with one whose record is gone, or with an object that is
    // no style at all (the native caller passes any object), lays out like one with the none
    // style; its drawing reports the missing record once.
    if (!layout || style == nullptr || kavrin_object_isinst(&style->header, ZolvaEngine_GUIStyle) == nullptr || style->nativeStyle == 0)
        style = GUIStyle_get_noneStyle();
    // Pins the layout root to the window's size: 200 by 100 gives a fixed width of 200 and a fixed
    // height of 100. Outside Layout events, or without forceRect, the constraints stay null.
    if (layout && forceRect)
    {
        constraints = reinterpret_cast<GUILayoutConstraintArray*>(kavrin_array_new(ZolvaEngine_GUILayoutConstraint, 2));
        constraints->data()[0] = GUIAutoLayout_MakeFixedWidth(width);
        constraints->data()[1] = GUIAutoLayout_MakeFixedHeight(height);
    }
    GUILayoutUtility_BeginWindowLayout(id, style, constraints);
    GUI_set_currentSkin(skin);
    // The skin before the window is back even when the window's code raises.
    try
    {
        // A null delegate is allowed, and the window then simply has no contents. The layout call
        // has to follow, because the tree is complete only after the delegate has declared its
        // controls.
        if (function != nullptr)
            kavrin::InvokeDelegate<void>(&function->base, id);
        if (layout)
            GUILayoutUtility_LayoutScreen();
    }
    catch (...)
    {
        GUI_set_currentSkin(before);
        throw;
    }
    GUI_set_currentSkin(before);
}

namespace
{
// Works on its own copies of the rectangle and offsets, so the caller's values stay as they were
// even though the native call takes references.
void GUIClip_Internal_Push(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
{
    GUIClipNative_Internal_Push(screenRect, scrollOffset, renderOffset, resetOffset);
}
}

// Passes on the skin that is current at the time of the call and always sets forceRect.
Rect GUI_ShowWindow(int32_t id, Rect clientRect, GUIWindowFunction* function, GUIContent* title, GUIStyle* style)
{
    GUIUtility_CheckInsideGUI();
    return GUI_DeclareWindow(id, clientRect, function, title, style, GUI_get_currentSkin(), true);
}

void GUIClip_PushClip(Rect screenRect, Vector2 scrollOffset, Vector2 renderOffset, bool resetOffset)
{
    GUIClip_Internal_Push(screenRect, scrollOffset, renderOffset, resetOffset);
}
// Pops the same stack as GUI_EndClipGroup, so the two kinds of push must be nested properly within
// each other.
void GUIClip_PopClip() { GUIClipNative_Internal_Pop(); }
}

using namespace ZolvaEngine;

// The elements are plain objects, so code that takes a scroll state off the stack has to know its
// real type.
KAVRIN_STACK_INSTANCE(Stack_GUIScrollViewStates, kavrin::Object*, "object", ZolvaEngine::kIMGUIModuleAssembly)

KAVRIN_DELEGATE(ZolvaEngine_GUI_WindowFunction, GUIWindowFunction, kIMGUIModuleAssembly, "public sealed class ZolvaEngine.GUI/WindowFunction",
                void(int32_t))

KAVRIN_BEGIN_CLASS(ZolvaEngine_GUI, kavrin::Object, kIMGUIModuleAssembly, "public class ZolvaEngine.GUI")
    KAVRIN_STATICS(GUIStatics)
    KAVRIN_STATIC_FIELD(s_RepeatingScrollerID, "private static")
    KAVRIN_STATIC_FIELD(s_ActiveTextFieldID, "private static")
    KAVRIN_STATIC_FIELD(s_BoxControlHint, "private static readonly")
    KAVRIN_STATIC_FIELD(s_ButtonControlHint, "private static readonly")
    KAVRIN_STATIC_FIELD(s_RepeatButtonControlHint, "private static readonly")
    KAVRIN_STATIC_FIELD(s_ToggleControlHint, "private static readonly")
    KAVRIN_STATIC_FIELD(s_ButtonGridControlHint, "private static readonly")
    KAVRIN_STATIC_FIELD(s_SliderControlHint, "private static readonly")
    KAVRIN_STATIC_FIELD(s_GroupControlHint, "private static readonly")
    KAVRIN_STATIC_FIELD(scrollTrackSide, "private static")
    KAVRIN_STATIC_FIELD(scrollRepeatTime, "private static")
    KAVRIN_STATIC_FIELD(s_GUISkin, "private static")
    KAVRIN_STATIC_FIELD(s_ScrollRegionStates, "internal static System.Collections.Generic.Stack`1<object>")
    KAVRIN_METHOD(GUI_cctor, "private static .cctor()")
    KAVRIN_METHOD(GUI_set_contentColor, "public static set_contentColor(value)")
    KAVRIN_METHOD(GUI_set_changed, "public static set_changed(value)")
    KAVRIN_METHOD(GUI_get_usePageScrollbars, "internal static get_usePageScrollbars()")
    KAVRIN_METHOD(GUI_InternalRepaintEditorWindow, "internal static InternalRepaintEditorWindow()")
    KAVRIN_METHOD(GUI_DoLabel, "internal static DoLabel(position, content, style)")
    KAVRIN_METHOD(GUI_DoButton, "internal static DoButton(position, content, style)")
    KAVRIN_METHOD(GUI_Internal_DoWindow, "private static Internal_DoWindow(id, instanceID, clientRect, func, title, style, skin, forceRectOnLayout, out result)")
    KAVRIN_METHOD(GUI_get_currentSkin, "public static get_currentSkin()")
    KAVRIN_METHOD(GUI_set_currentSkin, "public static set_currentSkin(value)")
    KAVRIN_METHOD(GUI_ApplySkin, "internal static ApplySkin(newSkin)")
    KAVRIN_METHOD(GUI_get_scrollRepeatTime, "internal static get_scrollRepeatTime()")
    KAVRIN_METHOD(GUI_set_scrollRepeatTime, "internal static set_scrollRepeatTime(value)")
    KAVRIN_METHOD(GUI_get_scrollTrackSide, "internal static get_scrollTrackSide()")
    KAVRIN_METHOD(GUI_set_scrollTrackSide, "internal static set_scrollTrackSide(value)")
    KAVRIN_METHOD(GUI_TextLabel, "public static TextLabel(position, content, style)")
    KAVRIN_METHOD(GUI_PushButtonText, "public static PushButton(position, text)")
    KAVRIN_METHOD(GUI_PushButton, "public static PushButton(position, content, style)")
    KAVRIN_METHOD(GUI_Panel, "public static Panel(position, content, style)")
    KAVRIN_METHOD(GUI_DoHoldButton, "internal static DoHoldButton(position, content, style, focusType)")
    KAVRIN_METHOD(GUI_SliderControl, "public static SliderControl(position, value, size, start, end, slider, thumb, horizontal, id)")
    KAVRIN_METHOD(GUI_ScrollBarControl, "internal static ScrollBarControl(position, value, size, leftValue, rightValue, slider, thumb, leftButton, rightButton, horizontal)")
    KAVRIN_METHOD(GUI_ScrollArrow, "internal static ScrollArrow(scrollerID, rect, style)")
    KAVRIN_METHOD(GUI_HorizontalBar, "public static HorizontalBar(position, value, size, leftValue, rightValue, style)")
    KAVRIN_METHOD(GUI_VerticalBar, "public static VerticalBar(position, value, size, topValue, bottomValue, style)")
    KAVRIN_METHOD(GUI_BeginClipGroupAtOrigin, "internal static BeginClipGroup(position, content, style)")
    KAVRIN_METHOD(GUI_BeginClipGroup, "internal static BeginClipGroup(position, content, style, scrollOffset)")
    KAVRIN_METHOD(GUI_EndClipGroup, "internal static EndClipGroup()")
    KAVRIN_METHOD(GUI_ShowWindow, "public static ShowWindow(id, clientRect, func, title, style)")
    KAVRIN_METHOD(GUI_DeclareWindow, "internal static DeclareWindow(id, clientRect, func, title, style, skin, forceRect)")
    KAVRIN_METHOD(GUI_BeginScrollRegion, "internal static BeginScrollRegion(position, scrollPosition, viewRect, alwaysShowHorizontal, alwaysShowVertical, horizontalScrollbar, verticalScrollbar, background)")
    KAVRIN_METHOD(GUI_EndScrollRegion, "internal static EndScrollRegion(handleScrollWheel)")
    KAVRIN_METHOD(GUI_CallWindowDelegate, "private static CallWindowDelegate(func, id, instanceID, _skin, forceRect, width, height, style)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_GUIClip, kavrin::Object, kIMGUIModuleAssembly, "internal sealed class ZolvaEngine.GUIClip")
    KAVRIN_METHOD(GUIClipNative_Internal_Push, "private static Internal_Push_Injected(ref screenRect, ref scrollOffset, ref renderOffset, resetOffset)")
    KAVRIN_METHOD(GUIClip_Internal_Push, "private static Internal_Push(screenRect, scrollOffset, renderOffset, resetOffset)")
    KAVRIN_METHOD(GUIClipNative_Internal_Pop, "internal static Internal_Pop()")
    KAVRIN_METHOD(GUIClip_PushClip, "internal static PushClip(screenRect, scrollOffset, renderOffset, resetOffset)")
    KAVRIN_METHOD(GUIClip_PopClip, "internal static PopClip()")
KAVRIN_END_CLASS()
