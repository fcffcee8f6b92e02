// ZolvaEngine.GUIUtility: the members of the GUI frame's script side that this build uses: the
// system copy buffer (the widget library's input field copies and pastes through it) and the
// begin and end of a GUI frame (also after an exception), which the native GUI dispatcher looks up
// by name. The frame's skin and automatic layout belong to the GUI and layout classes, which this
// layer does not hold yet: BeginGUI keeps the frame's skin mode and owner for them.

#include "Scripts/Engine/IMGUIModule/IMGUIModule.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/Scripting/ScriptingBindingList.h"

#include <cstring>

namespace ZolvaEngine
{
namespace
{
using kavrin::String;

KAVRIN_EXTERN(GUIUtilityNative_get_systemCopyBuffer, "ZolvaEngine.GUIUtility::get_systemCopyBuffer()", String*());
KAVRIN_EXTERN(GUIUtilityNative_set_systemCopyBuffer, "ZolvaEngine.GUIUtility::set_systemCopyBuffer(System.String)", void(String*));
KAVRIN_EXTERN(GUIUtilityNative_Internal_ExitGUI, "ZolvaEngine.GUIUtility::Internal_ExitGUI()", void());
KAVRIN_EXTERN(GUIUtilityNative_set_changed, "ZolvaEngine.GUI::set_changed(System.Boolean)", void(bool));

GUIUtilityStatics* GUIUtilityStaticFields() { return kavrin::ClassStatics<GUIUtilityStatics>(ZolvaEngine_GUIUtility); }

// The native side of leaving a GUI frame has nothing to undo in this build.
void GUIUtility_Internal_ExitGUI_Native() {}
ScriptingBindingNative s_GUIUtilityInternalExitGUI("ZolvaEngine.GUIUtility::Internal_ExitGUI", &GUIUtility_Internal_ExitGUI_Native);

bool GUIUtilityExactType(kavrin::Object* object, const char* fullName)
{
    return std::strcmp(kavrin_class_get_full_name(kavrin_object_get_class(object)), fullName) == 0;
}
}

String* GUIUtility_get_systemCopyBuffer() { return GUIUtilityNative_get_systemCopyBuffer(); }
void GUIUtility_set_systemCopyBuffer(String* value) { GUIUtilityNative_set_systemCopyBuffer(value); }
void GUIUtility_ExitGUI() { GUIUtilityNative_Internal_ExitGUI(); }

bool GUIUtility_IsExitSignal(kavrin::Object* exception)
{
    // Invocation wrappers are looked through; a wrapper with nothing inside is not the signal.
    kavrin::Object* unwrapped = kavrin_exception_unwrap_invocation(exception);
    return unwrapped != nullptr && GUIUtilityExactType(unwrapped, "ZolvaEngine.GUIExitException");
}

void GUIUtility_BeginGUI(int32_t skinMode, int32_t instanceID, int32_t /*usesLayout*/)
{
    GUIUtilityStatics* statics = GUIUtilityStaticFields();
    statics->s_SkinMode = skinMode;
    statics->s_OwnerId = instanceID;
    GUIUtilityNative_set_changed(false);
}

void GUIUtility_EndGUI(int32_t /*layoutType*/) { GUIUtility_ExitGUI(); }

bool GUIUtility_EndGUIFromException(kavrin::Object* exception)
{
    GUIUtility_ExitGUI();
    return GUIUtility_IsExitSignal(exception);
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_GUIUtility, kavrin::Object, kIMGUIModuleAssembly, "public class ZolvaEngine.GUIUtility")
    KAVRIN_STATICS(GUIUtilityStatics)
    KAVRIN_STATIC_FIELD(s_SkinMode, "internal static")
    KAVRIN_STATIC_FIELD(s_OwnerId, "internal static")
    KAVRIN_METHOD(GUIUtilityNative_get_systemCopyBuffer, "public static get_systemCopyBuffer()")
    KAVRIN_METHOD(GUIUtilityNative_set_systemCopyBuffer, "public static set_systemCopyBuffer(value)")
    KAVRIN_METHOD(GUIUtilityNative_Internal_ExitGUI, "private static Internal_ExitGUI()")
    KAVRIN_METHOD(GUIUtility_ExitGUI, "public static ExitGUI()")
    KAVRIN_METHOD(GUIUtility_IsExitSignal, "public static IsExitSignal(exception)")
    KAVRIN_METHOD(GUIUtility_BeginGUI, "internal static BeginGUI(skinMode, instanceID, useGUILayout)")
    KAVRIN_METHOD(GUIUtility_EndGUI, "internal static EndGUI(layoutType)")
    KAVRIN_METHOD(GUIUtility_EndGUIFromException, "public static EndGUIFromException(exception)")
KAVRIN_END_CLASS()
