// The natives script GUI code calls: ids and the hot control, clips, labels and buttons, and the
// native style record behind a script GUIStyle (its nativeStyle). Every content argument is converted
// through the ring of temporary contents; a style argument without a native record is refused
// with an error. Main thread.

#include "Modules/IMGUI/GUIClip.h"
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/GUIStyleMeasure.h"
#include "Modules/IMGUI/GUIWindows.h"
#include "Runtime/Input/GUIEventBindings.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace
{
// Fetches the record from the script object, for natives that receive the style itself. Labels and
// buttons receive the record's address and go through IMGUIBindingRecord instead.
GUIStyle* IMGUIBindingStyle(ScriptingObjectPtr self) { return GUIStyleFromScript(self); }

// ---- GUIUtility ----
int32_t IMGUIBinding_GetControlID(int32_t hint, int32_t focusType, Rectf& rect)
{
    return GetGUIState().GetControlID(hint, focusType, &rect);
}
int32_t IMGUIBinding_GetHotControl() { return GetHotControl(); }
void IMGUIBinding_SetHotControl(int32_t id) { SetHotControl(id); }
int32_t IMGUIBinding_GetGUIDepth() { return GetGUIState().m_OnGUIDepth; }
float IMGUIBinding_GetPixelsPerPoint() { return GetGUIState().m_PixelsPerPoint; }
// The same flag is raised by a window that is repainted under the mouse, so a later false from
// script clears that too.
void IMGUIBinding_SetMouseUsed(bool used) { GetGUIState().m_CanvasGUIState.m_IsMouseUsed = used ? 1 : 0; }
ScriptingObjectPtr IMGUIBinding_GetDefaultSkin(int32_t skinMode) { return GetDefaultSkin(skinMode); }

// Each of these static objects pairs a script method's full name with the function behind it. The
// function's parameters must fit the script declaration, since the name is the only link between
// the two.
ScriptingBindingNative s_IMGUIGetControlID("ZolvaEngine.GUIUtility::GetControlID_Injected", &IMGUIBinding_GetControlID);
ScriptingBindingNative s_IMGUIGetHotControl("ZolvaEngine.GUIUtility::Internal_GetHotControl", &IMGUIBinding_GetHotControl);
ScriptingBindingNative s_IMGUISetHotControl("ZolvaEngine.GUIUtility::Internal_SetHotControl", &IMGUIBinding_SetHotControl);
ScriptingBindingNative s_IMGUIGetGUIDepth("ZolvaEngine.GUIUtility::get_guiDepth", &IMGUIBinding_GetGUIDepth);
ScriptingBindingNative s_IMGUIGetPixelsPerPoint("ZolvaEngine.GUIUtility::get_pixelsPerPoint", &IMGUIBinding_GetPixelsPerPoint);
ScriptingBindingNative s_IMGUISetMouseUsed("ZolvaEngine.GUIUtility::set_mouseUsed", &IMGUIBinding_SetMouseUsed);
ScriptingBindingNative s_IMGUIGetDefaultSkin("ZolvaEngine.GUIUtility::Internal_GetDefaultSkin", &IMGUIBinding_GetDefaultSkin);

// ---- Event ----
// The record becomes the current event of its display's GUI state (which then no longer owns one).
// A null, released or never-made record raises NullReferenceException.
void IMGUIBinding_SetNativeEvent(intptr_t ptr)
{
    // The number comes from script, so it is checked against the live records before it is used as
    // a pointer; even reading displayIndex would need a valid record.
    if (!IsLiveScriptEventRecord(ptr))
        kavrin_raise_null_reference();
    auto* event = reinterpret_cast<InputEvent*>(ptr);
    // The index is a plain field of the record, so its range is checked before it selects a GUI
    // state. A bad index is logged and leaves the current event as it was.
    if (event->displayIndex < 0 || event->displayIndex >= kGUIDisplayCount)
    {
        ErrorStringFormat("GUI display %d refused: displays are 0 to 7", event->displayIndex);
        return;
    }
    // Before the module made its states there is nothing to point at the record.
    if (GUIState* state = GetGUIStateForDisplay(event->displayIndex))
        state->SetNativeEvent(event);
}

// A script event's record; a null or released event raises NullReferenceException.
InputEvent& IMGUIBindingEvent(ScriptingObjectPtr self)
{
    if (self == nullptr)
        kavrin_raise_null_reference();
    // The field's offset, looked up by name once per class: every control asks for the event's
    // type several times an event.
    static ScriptingClassPtr s_Class = nullptr;
    // Holds the offset for the class seen last, with -1 meaning that the class has no m_Ptr field.
    // The negative value is remembered too, so the name lookup is not repeated for that class.
    static int s_Offset = -1;
    ScriptingClassPtr klass = ScriptingObjectGetClass(self);
    // An object of another class refreshes both statics together, so an offset is not applied to a
    // layout it was not read from.
    if (klass != s_Class)
    {
        ScriptingFieldPtr field = ScriptingClassGetFieldFromName(klass, "m_Ptr");
        s_Offset = field != nullptr ? ScriptingFieldGetOffset(field) : -1;
        s_Class = klass;
    }
    intptr_t ptr = 0;
    // Without the field ptr stays 0 and goes to the liveness check below. memcpy reads the value
    // out of the object's raw bytes without an aliasing cast.
    if (s_Offset >= 0)
        std::memcpy(&ptr, reinterpret_cast<const char*>(self) + s_Offset, sizeof(ptr));
    if (!IsLiveScriptEventRecord(ptr))
        kavrin_raise_null_reference();
    return *reinterpret_cast<InputEvent*>(ptr);
}
// The type as the event's display filters it; a display outside 0 to 7, or no states yet, leaves
// the stored type.
int32_t IMGUIBinding_EventType(ScriptingObjectPtr self)
{
    // The event names its own display, so its type is filtered by that display's state even when
    // another display's state is the current one.
    const InputEvent& event = IMGUIBindingEvent(self);
    const GUIState* state = GetGUIStateForDisplay(event.displayIndex);
    return state != nullptr ? state->FilterType(event.type) : event.type;
}
int32_t IMGUIBinding_EventTypeForControl(ScriptingObjectPtr self, int32_t controlID)
{
    // Same lookup as for the plain type, but the filter also takes the control id, so the answer
    // can differ between controls for the same event.
    const InputEvent& event = IMGUIBindingEvent(self);
    const GUIState* state = GetGUIStateForDisplay(event.displayIndex);
    return state != nullptr ? state->FilterTypeForControl(event.type, controlID) : event.type;
}

ScriptingBindingNative s_IMGUISetNativeEvent("ZolvaEngine.Event::Internal_SetNativeEvent", &IMGUIBinding_SetNativeEvent);
ScriptingBindingNative s_IMGUIEventType("ZolvaEngine.Event::get_type", &IMGUIBinding_EventType);
ScriptingBindingNative s_IMGUIEventTypeForControl("ZolvaEngine.Event::GetTypeForControl", &IMGUIBinding_EventTypeForControl);

// ---- GUIClip ----
void IMGUIBinding_PushClip(Rectf& screenRect, Vector2f& scrollOffset, Vector2f& renderOffset, bool resetOffset)
{
    GUIState& gui = GetGUIState();
    // The current event is passed along because its mouse position has to be expressed in the new
    // clip's coordinates. Each push needs a matching pop, which converts it back.
    gui.m_CanvasGUIState.m_ClipState.Push(gui.GetCurrentEvent(), screenRect, scrollOffset, renderOffset, resetOffset);
}
void IMGUIBinding_PopClip()
{
    GUIState& gui = GetGUIState();
    gui.m_CanvasGUIState.m_ClipState.Pop(gui.GetCurrentEvent());
}

ScriptingBindingNative s_IMGUIPushClip("ZolvaEngine.GUIClip::Internal_Push_Injected", &IMGUIBinding_PushClip);
ScriptingBindingNative s_IMGUIPopClip("ZolvaEngine.GUIClip::Internal_Pop", &IMGUIBinding_PopClip);

// ---- GUI ----
// Labels and buttons get the style's native record itself.
GUIStyle* IMGUIBindingRecord(intptr_t style)
{
    // Zero is reported and passed on as null, so each caller has to test the result. Any other
    // value is taken to be a live record; there is no check like the one for events.
    if (style == 0)
        ErrorString("GUIStyle without a native style record: it was destroyed or never created");
    return reinterpret_cast<GUIStyle*>(style);
}
void IMGUIBinding_DoLabel(Rectf& position, ScriptingObjectPtr content, intptr_t style)
{
    // The reference points into the ring of temporary contents, which later conversions reuse. It
    // serves this call and must not be stored.
    const GUIContent& native = GetTempNativeGUIContent(content);
    if (GUIStyle* record = IMGUIBindingRecord(style))
        DoLabel(GetGUIState(), position, native, *record);
}
bool IMGUIBinding_DoButton(Rectf& position, ScriptingObjectPtr content, intptr_t style)
{
    const GUIContent& native = GetTempNativeGUIContent(content);
    GUIStyle* record = IMGUIBindingRecord(style);
    // A refused style reads as a button that was not clicked, and DoButton is not run, so the
    // control does nothing for this event.
    return record != nullptr && DoButton(GetGUIState(), position, native, *record);
}
void IMGUIBinding_SetChanged(bool changed) { GetGUIState().m_Changed = changed ? 1 : 0; }
void IMGUIBinding_SetContentColor(ColorRGBAf& color) { GetGUIState().m_ContentColor = color; }
bool IMGUIBinding_GetUsePageScrollbars() { return true; }
void IMGUIBinding_RepaintEditorWindow() {}
void IMGUIBinding_DoWindow(int32_t id, int32_t instanceID, Rectf& clientRect, ScriptingObjectPtr function, ScriptingObjectPtr title,
                           ScriptingObjectPtr style, ScriptingObjectPtr skin, bool forceRectOnLayout, Rectf& result)
{
    // The title lives in the temporary ring, but GUIDoWindow copies its texts into the window
    // record, so the window can be drawn long after the slot is reused.
    const GUIContent& native = GetTempNativeGUIContent(title);
    // The rectangle handed back is the one the window really has: the moved one after a move, or
    // all zeros when the declaration was refused.
    result = GUIDoWindow(GetGUIState(), id, instanceID, clientRect, function, native, style, skin, forceRectOnLayout);
}
// An id without a window gives (0, 0, 0, 0), the same as a refused declaration.
void IMGUIBinding_GetWindowRect(int32_t id, Rectf& result) { result = GUIGetWindowRect(GetGUIState(), id); }
void IMGUIBinding_MoveWindow(int32_t id, Rectf& rect) { GUIMoveWindow(GetGUIState(), id, rect); }

ScriptingBindingNative s_IMGUIDoLabel("ZolvaEngine.GUI::DoLabel_Injected", &IMGUIBinding_DoLabel);
ScriptingBindingNative s_IMGUIDoButton("ZolvaEngine.GUI::DoButton_Injected", &IMGUIBinding_DoButton);
ScriptingBindingNative s_IMGUISetChanged("ZolvaEngine.GUI::set_changed", &IMGUIBinding_SetChanged);
ScriptingBindingNative s_IMGUISetContentColor("ZolvaEngine.GUI::set_contentColor_Injected", &IMGUIBinding_SetContentColor);
ScriptingBindingNative s_IMGUIUsePageScrollbars("ZolvaEngine.GUI::get_usePageScrollbars", &IMGUIBinding_GetUsePageScrollbars);
ScriptingBindingNative s_IMGUIRepaintEditorWindow("ZolvaEngine.GUI::InternalRepaintEditorWindow", &IMGUIBinding_RepaintEditorWindow);
ScriptingBindingNative s_IMGUIDoWindow("ZolvaEngine.GUI::Internal_DoWindow_Injected", &IMGUIBinding_DoWindow);
ScriptingBindingNative s_IMGUIGetWindowRect("ZolvaEngine.GUILayoutUtility::Internal_GetWindowRect_Injected", &IMGUIBinding_GetWindowRect);
ScriptingBindingNative s_IMGUIMoveWindow("ZolvaEngine.GUILayoutUtility::Internal_MoveWindow_Injected", &IMGUIBinding_MoveWindow);

// ---- GUIStyle ----
intptr_t IMGUIBinding_StyleCreate(ScriptingObjectPtr) { return reinterpret_cast<intptr_t>(new GUIStyle()); }
// Frees the record made by StyleCreate. Zero is harmless because deleting null does nothing, but
// the script side must drop its copy of the address, as must holders of the offset pointers that
// point into the record.
void IMGUIBinding_StyleDestroy(intptr_t style) { delete reinterpret_cast<GUIStyle*>(style); }
// The style calls the script side makes on a style record.
namespace GUIStyle_Bindings
{
// The caller states hover, active and focus itself here. Internal_Draw2 passes a control id
// instead and leaves those to be worked out from the GUI state.
void Internal_Draw(ScriptingObjectPtr self, Rectf& position, ScriptingObjectPtr content, bool isHover, bool isActive, bool on,
                            bool hasKeyboardFocus)
{
    const GUIContent& native = GetTempNativeGUIContent(content);
    if (GUIStyle* style = IMGUIBindingStyle(self))
        Draw(*style, GetGUIState(), position, native, isHover, isActive, on, hasKeyboardFocus);
}
void Internal_Draw2(ScriptingObjectPtr self, Rectf& position, ScriptingObjectPtr content, int32_t controlID, bool on)
{
    // The content is converted before the style is looked up, so a refused style still uses up a
    // slot of the ring.
    const GUIContent& native = GetTempNativeGUIContent(content);
    if (GUIStyle* style = IMGUIBindingStyle(self))
        DrawWithControlID(*style, GetGUIState(), position, native, controlID, on);
}
float Internal_CalcHeight(ScriptingObjectPtr self, ScriptingObjectPtr content, float width)
{
    const GUIContent& native = GetTempNativeGUIContent(content);
    GUIStyle* style = IMGUIBindingStyle(self);
    // A refused style measures as height 0, so layout continues with an empty row instead of
    // failing.
    return style != nullptr ? CalcHeight(*style, GetGUIState(), native, width) : 0.0f;
}
void Internal_CalcSizeWithConstraints(ScriptingObjectPtr self, ScriptingObjectPtr content, Vector2f& constraints, Vector2f& result)
{
    const GUIContent& native = GetTempNativeGUIContent(content);
    GUIStyle* style = IMGUIBindingStyle(self);
    // result is written in both cases, because script reads it after the call whether or not the
    // style was found.
    result = style != nullptr ? CalcSizeWithConstraints(*style, GetGUIState(), native, constraints) : Vector2f(0.0f, 0.0f);
}
void Internal_CalcMinMaxWidth(ScriptingObjectPtr self, ScriptingObjectPtr content, Vector2f& result)
{
    const GUIContent& native = GetTempNativeGUIContent(content);
    // Zeroed first because CalcMinMaxWidth leaves its outputs alone when there is neither a
    // text-rendering module nor a fixed width. Script then sees (0, 0) and not stale values. In
    // the result, x is the minimum and y the maximum.
    result = Vector2f(0.0f, 0.0f);
    if (GUIStyle* style = IMGUIBindingStyle(self))
        CalcMinMaxWidth(*style, GetGUIState(), native, result.x, result.y);
}
}

void IMGUIBinding_StyleSetDefaultFont(ScriptingObjectPtr font)
{
    // The wrapper is turned into its native object through the instance id, so a wrapper whose
    // font was destroyed gives null.
    Object* object = font != nullptr ? Object::IDToPointer(GetInstanceIDFromScriptingWrapper(font)) : nullptr;
    // Null, a destroyed font and an object that is not a font all end up as a null default font.
    GUIStyleSetDefaultFont(object != nullptr && object->Is<TextRendering::Font>() ? static_cast<TextRendering::Font*>(object) : nullptr);
}

// The record's state number index (0 to 7) and offset number index (0 border, 1 margin,
// 2 padding, 3 overflow); other indices raise ArgumentException.
intptr_t IMGUIBinding_StyleStatePtr(ScriptingObjectPtr self, int32_t index)
{
    // The index is checked before the style is looked up, so a bad index raises even for a style
    // without a record. Index 8, for example, is refused as outside 0 to 7.
    if (index < 0 || index >= GUIStyle::kStateCount)
        kavrin_raise_argument(("GUIStyle state index " + std::to_string(index) + " is outside 0 to 7").c_str(), "idx");
    GUIStyle* style = IMGUIBindingStyle(self);
    return style != nullptr ? reinterpret_cast<intptr_t>(GUIStyleGetState(*style, index)) : 0;
}
// The result points into the style record itself: writing through it changes the style, and it
// dies with the record.
ScriptValues::RectOffset* IMGUIBindingOffset(GUIStyle& style, int32_t index)
{
    switch (index)
    {
        case 0: return &style.border;
        case 1: return &style.margin;
        case 2: return &style.padding;
        case 3: return &style.overflow;
        default:
            // Both callers check the index before they come here, so this branch only guards
            // against a new caller that does not.
            ErrorStringFormat("GUIStyle offset %d refused: offsets are 0 to 3", index);
            return nullptr;
    }
}
// Shared by the two offset natives so that they raise the same exception. Unlike the error logged
// in IMGUIBindingOffset, it ends the script call.
void IMGUIBindingCheckOffsetIndex(int32_t index)
{
    if (index < 0 || index > 3)
        kavrin_raise_argument(("GUIStyle offset index " + std::to_string(index) + " is outside 0 to 3").c_str(), "idx");
}
intptr_t IMGUIBinding_StyleOffsetPtr(ScriptingObjectPtr self, int32_t index)
{
    IMGUIBindingCheckOffsetIndex(index);
    GUIStyle* style = IMGUIBindingStyle(self);
    // A style without a record gives 0, which script must not treat as an offset record.
    return style != nullptr ? reinterpret_cast<intptr_t>(IMGUIBindingOffset(*style, index)) : 0;
}
// A style without a record (destroyed) or a null source raises NullReferenceException.
void IMGUIBinding_StyleAssignOffset(ScriptingObjectPtr self, int32_t index, intptr_t source)
{
    // The order decides which exception script sees: a bad index first, then a null source, then a
    // style without a record. After these checks neither pointer in the assignment below can be
    // null. The assignment copies the values, so source stays its owner's to free.
    IMGUIBindingCheckOffsetIndex(index);
    if (source == 0)
        kavrin_raise_null_reference();
    GUIStyle* style = IMGUIBindingStyle(self);
    if (style == nullptr)
        kavrin_raise_null_reference();
    *IMGUIBindingOffset(*style, index) = *reinterpret_cast<const ScriptValues::RectOffset*>(source);
}
ScriptingStringPtr IMGUIBinding_StyleGetName(ScriptingObjectPtr self)
{
    GUIStyle* style = IMGUIBindingStyle(self);
    // A refused style gives an empty string and not null, so script can use the name without a
    // test.
    return ScriptingStringNew(style != nullptr ? style->name.c_str() : "");
}
void IMGUIBinding_StyleSetName(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // A null name clears the stored one. The text is converted into the record's own string, so
    // the script string need not stay alive.
    if (GUIStyle* style = IMGUIBindingStyle(self))
        style->name = name != nullptr ? ScriptingStringToCoreString(name) : core::string();
}
// Generates one getter per use, with Field pasted as the member's name. A refused style returns
// Type(), which is 0, 0.0 or false. The cast lets the script type differ from the type the record
// stores.
#define IMGUI_STYLE_GETTER(Name, Type, Field)                                   \
    Type IMGUIBinding_Get_##Name(ScriptingObjectPtr self)                        \
    {                                                                            \
        GUIStyle* style = IMGUIBindingStyle(self);                               \
        return style != nullptr ? static_cast<Type>(style->Field) : Type();      \
    }
// Stores the value as it comes, with no range check, so code that reads the field has to cope with
// any number. A refused style leaves nothing changed.
#define IMGUI_STYLE_SETTER(Name, Type, Field)                                   \
    void IMGUIBinding_Set_##Name(ScriptingObjectPtr self, Type value)            \
    {                                                                            \
        if (GUIStyle* style = IMGUIBindingStyle(self))                           \
            style->Field = value;                                                \
    }
// The first line defines IMGUIBinding_Get_ImagePosition, returning int32_t. Some fields have just
// a getter or just a setter; a new one needs a line here and a matching registration below.
IMGUI_STYLE_GETTER(ImagePosition, int32_t, imagePosition)
IMGUI_STYLE_SETTER(Alignment, int32_t, alignment)
IMGUI_STYLE_GETTER(WordWrap, bool, wordWrap)
IMGUI_STYLE_SETTER(WordWrap, bool, wordWrap)
IMGUI_STYLE_GETTER(FixedWidth, float, fixedWidth)
IMGUI_STYLE_GETTER(FixedHeight, float, fixedHeight)
IMGUI_STYLE_SETTER(FixedHeight, float, fixedHeight)
IMGUI_STYLE_GETTER(StretchWidth, bool, stretchWidth)
IMGUI_STYLE_SETTER(StretchWidth, bool, stretchWidth)
IMGUI_STYLE_GETTER(StretchHeight, bool, stretchHeight)
IMGUI_STYLE_SETTER(StretchHeight, bool, stretchHeight)
IMGUI_STYLE_SETTER(FontSize, int32_t, fontSize)
IMGUI_STYLE_SETTER(FontStyle, int32_t, fontStyle)
#undef IMGUI_STYLE_GETTER
#undef IMGUI_STYLE_SETTER

ScriptingBindingNative s_IMGUIStyleStatePtr("ZolvaEngine.GUIStyle::GetStyleStatePtr", &IMGUIBinding_StyleStatePtr);
ScriptingBindingNative s_IMGUIStyleOffsetPtr("ZolvaEngine.GUIStyle::GetRectOffsetPtr", &IMGUIBinding_StyleOffsetPtr);
ScriptingBindingNative s_IMGUIStyleAssignOffset("ZolvaEngine.GUIStyle::AssignRectOffset", &IMGUIBinding_StyleAssignOffset);
ScriptingBindingNative s_IMGUIStyleGetName("ZolvaEngine.GUIStyle::get_name", &IMGUIBinding_StyleGetName);
ScriptingBindingNative s_IMGUIStyleSetName("ZolvaEngine.GUIStyle::set_name", &IMGUIBinding_StyleSetName);
// From here on the functions are the ones the macros generated, so the part after Get_ or Set_
// must match the macro's first argument.
ScriptingBindingNative s_IMGUIStyleImagePosition("ZolvaEngine.GUIStyle::get_imagePosition", &IMGUIBinding_Get_ImagePosition);
ScriptingBindingNative s_IMGUIStyleSetAlignment("ZolvaEngine.GUIStyle::set_alignment", &IMGUIBinding_Set_Alignment);
ScriptingBindingNative s_IMGUIStyleGetWordWrap("ZolvaEngine.GUIStyle::get_wordWrap", &IMGUIBinding_Get_WordWrap);
ScriptingBindingNative s_IMGUIStyleSetWordWrap("ZolvaEngine.GUIStyle::set_wordWrap", &IMGUIBinding_Set_WordWrap);
ScriptingBindingNative s_IMGUIStyleFixedWidth("ZolvaEngine.GUIStyle::get_fixedWidth", &IMGUIBinding_Get_FixedWidth);
ScriptingBindingNative s_IMGUIStyleGetFixedHeight("ZolvaEngine.GUIStyle::get_fixedHeight", &IMGUIBinding_Get_FixedHeight);
ScriptingBindingNative s_IMGUIStyleSetFixedHeight("ZolvaEngine.GUIStyle::set_fixedHeight", &IMGUIBinding_Set_FixedHeight);
ScriptingBindingNative s_IMGUIStyleGetStretchWidth("ZolvaEngine.GUIStyle::get_stretchWidth", &IMGUIBinding_Get_StretchWidth);
ScriptingBindingNative s_IMGUIStyleSetStretchWidth("ZolvaEngine.GUIStyle::set_stretchWidth", &IMGUIBinding_Set_StretchWidth);
ScriptingBindingNative s_IMGUIStyleGetStretchHeight("ZolvaEngine.GUIStyle::get_stretchHeight", &IMGUIBinding_Get_StretchHeight);
ScriptingBindingNative s_IMGUIStyleSetStretchHeight("ZolvaEngine.GUIStyle::set_stretchHeight", &IMGUIBinding_Set_StretchHeight);
ScriptingBindingNative s_IMGUIStyleSetFontSize("ZolvaEngine.GUIStyle::set_fontSize", &IMGUIBinding_Set_FontSize);
ScriptingBindingNative s_IMGUIStyleSetFontStyle("ZolvaEngine.GUIStyle::set_fontStyle", &IMGUIBinding_Set_FontStyle);

// ---- GUIStyleState: records a script state owns alone ----
GUIStyleState* IMGUIBindingState(ScriptingObjectPtr self)
{
    // Stays null when the object is null or its class has no nativeState field; a field that was
    // never filled reads as null too. All three cases share the one error below.
    GUIStyleState* state = nullptr;
    if (self != nullptr)
        if (ScriptingFieldPtr field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(self), "nativeState"))
            std::memcpy(&state, reinterpret_cast<const char*>(self) + ScriptingFieldGetOffset(field), sizeof(state));
    // The error is logged here, so the setters only need to skip a null result.
    if (state == nullptr)
        ErrorString("GUIStyleState without a native state record");
    return state;
}
// The address is returned for script to keep in nativeState, where the functions around this one
// look for it. StateCleanup is the matching release.
intptr_t IMGUIBinding_StateInit() { return reinterpret_cast<intptr_t>(new GUIStyleState()); }
void IMGUIBinding_StateCleanup(ScriptingObjectPtr self)
{
    GUIStyleState* state = nullptr;
    if (self != nullptr)
        if (ScriptingFieldPtr field = ScriptingClassGetFieldFromName(ScriptingObjectGetClass(self), "nativeState"))
        {
            // Works on the field's own bytes in the script object, since the slot has to be
            // cleared as well as read. It does not use IMGUIBindingState, which would log an error
            // for a state that was already cleaned up.
            char* slot = reinterpret_cast<char*>(self) + ScriptingFieldGetOffset(field);
            std::memcpy(&state, slot, sizeof(state));
            // The slot is zeroed before the record is deleted, so a second cleanup reads null and
            // frees nothing, and a later setter reports a missing record instead of writing to
            // freed memory.
            std::memset(slot, 0, sizeof(state));
        }
    delete state;
}
void IMGUIBinding_StateSetBackground(ScriptingObjectPtr self, ScriptingObjectPtr texture)
{
    // The texture is kept as an instance id, not a pointer, so the state does not hold an address
    // that goes stale when the texture is destroyed. A null texture stores 0.
    if (GUIStyleState* state = IMGUIBindingState(self))
        state->background = texture != nullptr ? GetInstanceIDFromScriptingWrapper(texture) : 0;
}
void IMGUIBinding_StateSetTextColor(ScriptingObjectPtr self, ColorRGBAf& color)
{
    // Copied component by component because the record holds its own colour type. The values are
    // not clamped here; GUIColorToBytes clamps a colour when it is turned into bytes.
    if (GUIStyleState* state = IMGUIBindingState(self))
        state->textColor = {color.r, color.g, color.b, color.a};
}

ScriptingBindingNative s_IMGUIStateInit("ZolvaEngine.GUIStyleState::Init", &IMGUIBinding_StateInit);
ScriptingBindingNative s_IMGUIStateCleanup("ZolvaEngine.GUIStyleState::Cleanup", &IMGUIBinding_StateCleanup);
ScriptingBindingNative s_IMGUIStateSetBackground("ZolvaEngine.GUIStyleState::set_background", &IMGUIBinding_StateSetBackground);
ScriptingBindingNative s_IMGUIStateSetTextColor("ZolvaEngine.GUIStyleState::set_textColor_Injected", &IMGUIBinding_StateSetTextColor);

// Create and destroy form a pair: the first hands out the address of a new record and ignores its
// script argument, the second takes that address back.
ScriptingBindingNative s_IMGUIStyleCreate("ZolvaEngine.GUIStyle::Internal_Create", &IMGUIBinding_StyleCreate);
ScriptingBindingNative s_IMGUIStyleDestroy("ZolvaEngine.GUIStyle::Internal_Destroy", &IMGUIBinding_StyleDestroy);
// These five point into the GUIStyle_Bindings namespace, whose functions take the script style
// object and not the record's address.
ScriptingBindingNative s_IMGUIStyleDraw("ZolvaEngine.GUIStyle::Internal_Draw_Injected", &GUIStyle_Bindings::Internal_Draw);
ScriptingBindingNative s_IMGUIStyleDraw2("ZolvaEngine.GUIStyle::Internal_Draw2_Injected", &GUIStyle_Bindings::Internal_Draw2);
ScriptingBindingNative s_IMGUIStyleCalcHeight("ZolvaEngine.GUIStyle::Internal_CalcHeight", &GUIStyle_Bindings::Internal_CalcHeight);
ScriptingBindingNative s_IMGUIStyleCalcSize("ZolvaEngine.GUIStyle::Internal_CalcSizeWithConstraints_Injected", &GUIStyle_Bindings::Internal_CalcSizeWithConstraints);
ScriptingBindingNative s_IMGUIStyleCalcMinMax("ZolvaEngine.GUIStyle::Internal_CalcMinMaxWidth_Injected", &GUIStyle_Bindings::Internal_CalcMinMaxWidth);
ScriptingBindingNative s_IMGUIStyleSetDefaultFont("ZolvaEngine.GUIStyle::SetDefaultFont", &IMGUIBinding_StyleSetDefaultFont);
}
