// The natives script GUI code calls: ids and the hot control, clips, labels and buttons, and the
// native style record behind a script GUIStyle (its m_Ptr). Every content argument is converted
// through the ring of temporary contents; a style argument without a native record is refused
// with an error. Main thread.

#include "Modules/IMGUI/GUIClip.h"
#include "Modules/IMGUI/GUIContent.h"
#include "Modules/IMGUI/GUIState.h"
#include "Modules/IMGUI/GUIStyle.h"
#include "Modules/IMGUI/GUIStyleMeasure.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <cstdint>
#include <cstring>

namespace
{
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
void IMGUIBinding_SetMouseUsed(bool used) { GetGUIState().m_CanvasGUIState.m_IsMouseUsed = used ? 1 : 0; }
ScriptingObjectPtr IMGUIBinding_GetDefaultSkin(int32_t skinMode) { return GetDefaultSkin(skinMode); }

ScriptingBindingNative s_IMGUIGetControlID("ZolvaEngine.GUIUtility::GetControlID_Injected", &IMGUIBinding_GetControlID);
ScriptingBindingNative s_IMGUIGetHotControl("ZolvaEngine.GUIUtility::Internal_GetHotControl", &IMGUIBinding_GetHotControl);
ScriptingBindingNative s_IMGUISetHotControl("ZolvaEngine.GUIUtility::Internal_SetHotControl", &IMGUIBinding_SetHotControl);
ScriptingBindingNative s_IMGUIGetGUIDepth("ZolvaEngine.GUIUtility::get_guiDepth", &IMGUIBinding_GetGUIDepth);
ScriptingBindingNative s_IMGUIGetPixelsPerPoint("ZolvaEngine.GUIUtility::get_pixelsPerPoint", &IMGUIBinding_GetPixelsPerPoint);
ScriptingBindingNative s_IMGUISetMouseUsed("ZolvaEngine.GUIUtility::set_mouseUsed", &IMGUIBinding_SetMouseUsed);
ScriptingBindingNative s_IMGUIGetDefaultSkin("ZolvaEngine.GUIUtility::Internal_GetDefaultSkin", &IMGUIBinding_GetDefaultSkin);

// ---- GUIClip ----
void IMGUIBinding_PushClip(Rectf& screenRect, Vector2f& scrollOffset, Vector2f& renderOffset, bool resetOffset)
{
    GUIState& gui = GetGUIState();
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
void IMGUIBinding_DoLabel(Rectf& position, ScriptingObjectPtr content, ScriptingObjectPtr style)
{
    const GUIContent& native = GetTempNativeGUIContent(content);
    if (GUIStyle* record = IMGUIBindingStyle(style))
        DoLabel(GetGUIState(), position, native, *record);
}
bool IMGUIBinding_DoButton(Rectf& position, ScriptingObjectPtr content, ScriptingObjectPtr style)
{
    const GUIContent& native = GetTempNativeGUIContent(content);
    GUIStyle* record = IMGUIBindingStyle(style);
    return record != nullptr && DoButton(GetGUIState(), position, native, *record);
}
void IMGUIBinding_SetChanged(bool changed) { GetGUIState().m_Changed = changed ? 1 : 0; }
void IMGUIBinding_SetContentColor(ColorRGBAf& color) { GetGUIState().m_ContentColor = color; }

ScriptingBindingNative s_IMGUIDoLabel("ZolvaEngine.GUI::DoLabel_Injected", &IMGUIBinding_DoLabel);
ScriptingBindingNative s_IMGUIDoButton("ZolvaEngine.GUI::DoButton_Injected", &IMGUIBinding_DoButton);
ScriptingBindingNative s_IMGUISetChanged("ZolvaEngine.GUI::set_changed", &IMGUIBinding_SetChanged);
ScriptingBindingNative s_IMGUISetContentColor("ZolvaEngine.GUI::set_contentColor_Injected", &IMGUIBinding_SetContentColor);

// ---- GUIStyle ----
intptr_t IMGUIBinding_StyleCreate() { return reinterpret_cast<intptr_t>(new GUIStyle()); }
void IMGUIBinding_StyleDestroy(intptr_t style) { delete reinterpret_cast<GUIStyle*>(style); }
void IMGUIBinding_StyleDraw(ScriptingObjectPtr self, Rectf& position, ScriptingObjectPtr content, bool isHover, bool isActive, bool on,
                            bool hasKeyboardFocus)
{
    const GUIContent& native = GetTempNativeGUIContent(content);
    if (GUIStyle* style = IMGUIBindingStyle(self))
        Draw(*style, GetGUIState(), position, native, isHover, isActive, on, hasKeyboardFocus);
}
void IMGUIBinding_StyleDraw2(ScriptingObjectPtr self, Rectf& position, ScriptingObjectPtr content, int32_t controlID, bool on)
{
    const GUIContent& native = GetTempNativeGUIContent(content);
    if (GUIStyle* style = IMGUIBindingStyle(self))
        DrawWithControlID(*style, GetGUIState(), position, native, controlID, on);
}
float IMGUIBinding_StyleCalcHeight(ScriptingObjectPtr self, ScriptingObjectPtr content, float width)
{
    const GUIContent& native = GetTempNativeGUIContent(content);
    GUIStyle* style = IMGUIBindingStyle(self);
    return style != nullptr ? CalcHeight(*style, GetGUIState(), native, width) : 0.0f;
}
void IMGUIBinding_StyleCalcSize(ScriptingObjectPtr self, ScriptingObjectPtr content, Vector2f& constraints, Vector2f& result)
{
    const GUIContent& native = GetTempNativeGUIContent(content);
    GUIStyle* style = IMGUIBindingStyle(self);
    result = style != nullptr ? CalcSizeWithConstraints(*style, GetGUIState(), native, constraints) : Vector2f(0.0f, 0.0f);
}
void IMGUIBinding_StyleCalcMinMax(ScriptingObjectPtr self, ScriptingObjectPtr content, Vector2f& result)
{
    const GUIContent& native = GetTempNativeGUIContent(content);
    result = Vector2f(0.0f, 0.0f);
    if (GUIStyle* style = IMGUIBindingStyle(self))
        CalcMinMaxWidth(*style, GetGUIState(), native, result.x, result.y);
}
void IMGUIBinding_StyleSetDefaultFont(ScriptingObjectPtr font)
{
    Object* object = font != nullptr ? Object::IDToPointer(GetInstanceIDFromScriptingWrapper(font)) : nullptr;
    GUIStyleSetDefaultFont(object != nullptr && object->Is<TextRendering::Font>() ? static_cast<TextRendering::Font*>(object) : nullptr);
}

ScriptingBindingNative s_IMGUIStyleCreate("ZolvaEngine.GUIStyle::Internal_Create", &IMGUIBinding_StyleCreate);
ScriptingBindingNative s_IMGUIStyleDestroy("ZolvaEngine.GUIStyle::Internal_Destroy", &IMGUIBinding_StyleDestroy);
ScriptingBindingNative s_IMGUIStyleDraw("ZolvaEngine.GUIStyle::Internal_Draw_Injected", &IMGUIBinding_StyleDraw);
ScriptingBindingNative s_IMGUIStyleDraw2("ZolvaEngine.GUIStyle::Internal_Draw2_Injected", &IMGUIBinding_StyleDraw2);
ScriptingBindingNative s_IMGUIStyleCalcHeight("ZolvaEngine.GUIStyle::Internal_CalcHeight", &IMGUIBinding_StyleCalcHeight);
ScriptingBindingNative s_IMGUIStyleCalcSize("ZolvaEngine.GUIStyle::Internal_CalcSizeWithConstraints_Injected", &IMGUIBinding_StyleCalcSize);
ScriptingBindingNative s_IMGUIStyleCalcMinMax("ZolvaEngine.GUIStyle::Internal_CalcMinMaxWidth_Injected", &IMGUIBinding_StyleCalcMinMax);
ScriptingBindingNative s_IMGUIStyleSetDefaultFont("ZolvaEngine.GUIStyle::SetDefaultFont", &IMGUIBinding_StyleSetDefaultFont);
}
