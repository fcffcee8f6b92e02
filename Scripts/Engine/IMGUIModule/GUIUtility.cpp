// ZolvaEngine.GUIUtility: the script side of one GUI frame (its begin and end, also after an
// exception, which the native GUI dispatcher looks up by name), control ids, the hot control, the
// per-control state objects, the GUI scale and depth, the mouse-used flag, the system copy buffer
// (the widget library's input field copies and pastes through it) and the hooks native callers may
// install. Each frame starts on the default skin of its skin mode (whatever skin the previous frame
// left current); the owner's automatic layout is begun and laid out here.

#include "Scripts/Engine/IMGUIModule/IMGUIModule.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/Scripting/ScriptingBindingList.h"

#include <cstring>

namespace ZolvaEngine
{
namespace
{
using kavrin::String;

// Frames each script GUI call and holds the state that goes with it. GUIUtility_BeginGUI records
// the skin mode and owner, activates the default skin and may start a layout pass;
// GUIUtility_EndGUI lays out, restores the owner's layout state and leaves the frame, and
// GUIUtility_EndGUIFromException leaves it after an error. Between those calls, controls obtain
// ids, the hot control and per-control state objects. Skin mode, owner id and hooks are class
// statics, so a new begin overwrites the values of the previous one.
KAVRIN_EXTERN(GUIUtilityNative_get_systemCopyBuffer, "ZolvaEngine.GUIUtility::get_systemCopyBuffer()", String*());
KAVRIN_EXTERN(GUIUtilityNative_set_systemCopyBuffer, "ZolvaEngine.GUIUtility::set_systemCopyBuffer(System.String)", void(String*));
KAVRIN_EXTERN(GUIUtilityNative_Internal_ExitGUI, "ZolvaEngine.GUIUtility::Internal_ExitGUI()", void());
// This binds a setter of the GUI class, not of GUIUtility; GUIUtility_BeginGUI uses it to clear
// the changed flag.
KAVRIN_EXTERN(GUIUtilityNative_set_changed, "ZolvaEngine.GUI::set_changed(System.Boolean)", void(bool));
KAVRIN_EXTERN(GUIUtilityNative_get_pixelsPerPoint, "ZolvaEngine.GUIUtility::get_pixelsPerPoint()", float());
KAVRIN_EXTERN(GUIUtilityNative_get_guiDepth, "ZolvaEngine.GUIUtility::get_guiDepth()", int32_t());
KAVRIN_EXTERN(GUIUtilityNative_set_mouseUsed, "ZolvaEngine.GUIUtility::set_mouseUsed(System.Boolean)", void(bool));
KAVRIN_EXTERN(GUIUtilityNative_GetControlID_Injected,
              "ZolvaEngine.GUIUtility::GetControlID_Injected(System.Int32,ZolvaEngine.FocusType,ZolvaEngine.Rect&)",
              int32_t(int32_t, FocusType, Rect&));
KAVRIN_EXTERN(GUIUtilityNative_Internal_GetHotControl, "ZolvaEngine.GUIUtility::Internal_GetHotControl()", int32_t());
KAVRIN_EXTERN(GUIUtilityNative_Internal_SetHotControl, "ZolvaEngine.GUIUtility::Internal_SetHotControl(System.Int32)", void(int32_t));
// The result is an untyped object, so GUIUtility_FetchDefaultSkin checks its class before passing
// it on.
KAVRIN_EXTERN(GUIUtilityNative_Internal_GetDefaultSkin, "ZolvaEngine.GUIUtility::Internal_GetDefaultSkin(System.Int32)",
              kavrin::Object*(int32_t));

constexpr const char kGUIUtilityOutsideGUIMessage[] = "GUI functions can only be called from inside OnGUI or a window function";

using ControlStateMap = kavrin::Dictionary<int32_t, kavrin::Object*>;
// The state cache has its own static class, apart from the GUIUtility statics, and that class has
// its own static constructor to create the map.
struct GUIControlStateCacheStatics
{
    ControlStateMap* s_StateCache;
};

GUIUtilityStatics* GUIUtilityStaticFields() { return kavrin::ClassStatics<GUIUtilityStatics>(ZolvaEngine_GUIUtility); }

// The base exception type's own result code: the exit signal adds nothing to it.
constexpr int32_t kGUIExitExceptionHResult = static_cast<int32_t>(0x80131500u);
// Writes just the result code. The exception is recognised by its type and not by a message, so
// none is set.
void GUIExitException_ctor(GUIExitException* self) { self->base._HResult = kGUIExitExceptionHResult; }

// The native side of leaving a GUI frame has nothing to undo in this build.
void GUIUtility_Internal_ExitGUI_Native() {}
// Registers the empty function under the name used by the Internal_ExitGUI extern, so
// GUIUtility_ExitGUI has a native to call. The two names have to stay in step.
ScriptingBindingNative s_GUIUtilityInternalExitGUI("ZolvaEngine.GUIUtility::Internal_ExitGUI", &GUIUtility_Internal_ExitGUI_Native);

// Compares the full class name of the object itself and does not look at base classes. The object
// must not be null, as its class is read straight away.
bool GUIUtilityExactType(kavrin::Object* object, const char* fullName)
{
    return std::strcmp(kavrin_class_get_full_name(kavrin_object_get_class(object)), fullName) == 0;
}

GUIControlStateCacheStatics* GUIControlStateCacheFields()
{
    return kavrin::ClassStatics<GUIControlStateCacheStatics>(ZolvaEngine_GUIControlStateCache);
}
// Creates the map that GUIUtility_GetControlState uses without a null test, so it has to run
// before the first state lookup.
void GUIControlStateCache_cctor()
{
    GUIControlStateCacheFields()->s_StateCache = reinterpret_cast<ControlStateMap*>(kavrin_object_new(Dictionary_IMGUIControlStates));
}
}

float GUIUtility_get_pixelsPerPoint() { return GUIUtilityNative_get_pixelsPerPoint(); }
int32_t GUIUtility_get_guiDepth() { return GUIUtilityNative_get_guiDepth(); }
void GUIUtility_set_mouseUsed(bool value) { GUIUtilityNative_set_mouseUsed(value); }
// The rectangle is a by-value parameter because the native call needs a reference it can bind to.
int32_t GUIUtility_GetControlIDRect(int32_t hint, FocusType focusType, Rect rect)
{
    return GUIUtilityNative_GetControlID_Injected(hint, focusType, rect);
}
// A control without a known position is given an empty rectangle at the origin.
int32_t GUIUtility_GetControlID(int32_t hint, FocusType focusType) { return GUIUtility_GetControlIDRect(hint, focusType, Rect{0, 0, 0, 0}); }
int32_t GUIUtility_get_hotControl() { return GUIUtilityNative_Internal_GetHotControl(); }
void GUIUtility_set_hotControl(int32_t value) { GUIUtilityNative_Internal_SetHotControl(value); }

// Gets the default skin for the skin mode of the current frame, or null if the native side has
// none or returns something that is not a skin. It depends on s_SkinMode, so the mode must be
// stored first.
kavrin::Object* GUIUtility_FetchDefaultSkin()
{
    kavrin::Object* skin = GUIUtilityNative_Internal_GetDefaultSkin(GUIUtilityStaticFields()->s_SkinMode);
    if (skin == nullptr)
        return nullptr;
    // Walking up the parents accepts classes derived from GUISkin as well as GUISkin itself.
    for (kavrin::Class* klass = kavrin_object_get_class(skin); klass != nullptr; klass = kavrin_class_get_parent(klass))
        if (std::strcmp(kavrin_class_get_full_name(klass), "ZolvaEngine.GUISkin") == 0)
            return skin;
    return nullptr;
}

void GUIUtility_CheckInsideGUI()
{
    // A depth of 1 or more means that a GUI call is in progress; 0 raises the error.
    if (GUIUtility_get_guiDepth() <= 0)
        kavrin_raise_argument(kGUIUtilityOutsideGUIMessage, nullptr);
}

// Returns the state object kept for a control id, making one when there is none of the requested
// type. The id alone is the key, so an id has one state at a time: asking for id 7 as type A and
// then as type B replaces the A object, and a later request for A starts afresh.
kavrin::Object* GUIUtility_GetControlState(kavrin::Object* type, int32_t controlID)
{
    kavrin::Class* klass = type != nullptr ? kavrin_class_from_system_type(type) : nullptr;
    if (klass == nullptr)
        kavrin_raise_argument("GetControlState needs a state type", "t");
    ControlStateMap* cache = GUIControlStateCacheFields()->s_StateCache;
    kavrin::Object* state = nullptr;
    // The class must match exactly. A stored object of a derived class is not returned but
    // replaced.
    if (kavrin::dictionary_detail::TryGetValue(cache, controlID, state) && state != nullptr && kavrin_object_get_class(state) == klass)
        return state;
    state = kavrin_object_new(klass);
    kavrin::Object* exception = nullptr;
    // The constructor's exception is collected here and raised again below, before the object can
    // reach the cache.
    kavrin_runtime_object_init_exception(state, &exception);
    if (exception != nullptr)
        kavrin_raise_exception(exception);
    // Storing comes last, so a failed constructor leaves the earlier entry for this id untouched.
    kavrin::dictionary_detail::SetItem(cache, controlID, state);
    return state;
}

// Offers the exception to the installed hook and returns its answer; with no hook the result is
// false, meaning it was not handled here.
bool GUIUtility_EndContainerGUIFromException(kavrin::Object* exception)
{
    auto* hook = reinterpret_cast<GUIUtilityEndContainerHook*>(GUIUtilityStaticFields()->s_EndContainerHook);
    return hook != nullptr && kavrin::InvokeDelegate<bool>(&hook->base, exception);
}
// The instance id and the native event pointer are passed to the hook unchanged. Without a hook
// the event counts as not processed.
bool GUIUtility_ProcessEvent(int32_t instanceID, intptr_t nativeEventPtr)
{
    auto* hook = reinterpret_cast<GUIUtilityProcessEventHook*>(GUIUtilityStaticFields()->s_ProcessEventHook);
    return hook != nullptr && kavrin::InvokeDelegate<bool>(&hook->base, instanceID, nativeEventPtr);
}
// Does nothing when no hook is installed, so a caller need not check first.
void GUIUtility_TakeCapture()
{
    if (auto* hook = reinterpret_cast<GUIUtilityCaptureHook*>(GUIUtilityStaticFields()->s_TakeCaptureHook))
        kavrin::InvokeDelegate<void>(&hook->base);
}
// Counterpart of GUIUtility_TakeCapture with a hook field of its own, so either can be installed
// without the other.
void GUIUtility_RemoveCapture()
{
    if (auto* hook = reinterpret_cast<GUIUtilityCaptureHook*>(GUIUtilityStaticFields()->s_ReleaseCaptureHook))
        kavrin::InvokeDelegate<void>(&hook->base);
}

String* GUIUtility_get_systemCopyBuffer() { return GUIUtilityNative_get_systemCopyBuffer(); }
void GUIUtility_set_systemCopyBuffer(String* value) { GUIUtilityNative_set_systemCopyBuffer(value); }
void GUIUtility_ExitGUI() { GUIUtilityNative_Internal_ExitGUI(); }

bool GUIUtility_IsExitSignal(kavrin::Object* exception)
{
    // Invocation wrappers are looked through; a wrapper with nothing inside is not the signal.
    kavrin::Object* unwrapped = kavrin_exception_unwrap_invocation(exception);
    // The exact type test is enough because the exit exception is registered as a sealed class.
    return unwrapped != nullptr && GUIUtilityExactType(unwrapped, "ZolvaEngine.GUIExitException");
}

// Opens a frame for one owner. The order matters: the skin mode has to be stored before the skin
// is reset, since the reset picks the default skin by that mode. The owner id is kept for
// GUIUtility_EndGUI, which is not given it again.
void GUIUtility_BeginGUI(int32_t skinMode, int32_t instanceID, int32_t usesLayout)
{
    GUIUtilityStatics* statics = GUIUtilityStaticFields();
    statics->s_SkinMode = skinMode;
    statics->s_OwnerId = instanceID;
    // The skin setter replaces null by the default skin of s_SkinMode and activates it.
    GUI_set_currentSkin(nullptr);
    // Clears the flag so that a change reported in an earlier frame is not taken for one in this
    // frame.
    GUIUtilityNative_set_changed(false);
    // Owners that do not use automatic layout skip the pass, so none is begun for them.
    if (usesLayout != 0)
        GUILayoutUtility_BeginPass(instanceID);
}

// Closes the frame opened by GUIUtility_BeginGUI. The layout type selects the work done on a
// layout event: 0 none, 1 the screen layout, 2 the unclamped screen layout; other values lay out
// nothing. The remaining steps run for each type and event.
void GUIUtility_EndGUI(int32_t layoutType)
{
    // The frame is left even when a step raises; the error then goes on to the dispatcher.
    try
    {
        // The layout type is tested first, so the current event is not read when layout is off.
        // Sizes are worked out only during the Layout event; other events skip this block.
        if (layoutType != 0 && Event_get_type(Event_get_current()) == EventType::Layout)
        {
            if (layoutType == 1)
                GUILayoutUtility_LayoutScreen();
            else if (layoutType == 2)
                GUILayoutUtility_LayoutScreenUnclamped();
        }
        // Uses the owner stored at the start, after the layout above has finished with the current
        // state.
        GUILayoutUtility_SelectLayoutState(GUIUtilityStaticFields()->s_OwnerId, false);
        // Resets the shared scratch content at the end of the frame, so what one owner put there
        // is not carried into the next.
        GUIContent_ResetScratch();
    }
    catch (...)
    {
        // Leaves the frame before rethrowing; the call after the block is not reached on this
        // path, so the exit runs once either way.
        GUIUtility_ExitGUI();
        throw;
    }
    GUIUtility_ExitGUI();
}

// Takes the place of GUIUtility_EndGUI when GUI code raised: it leaves the frame without laying
// out or resetting the scratch content. True means the exception was the deliberate exit signal,
// false that it is a real error.
bool GUIUtility_EndGUIFromException(kavrin::Object* exception)
{
    // Comes before the exception is examined, so the frame is left whatever its type.
    GUIUtility_ExitGUI();
    return GUIUtility_IsExitSignal(exception);
}
}

using namespace ZolvaEngine;

// The key and value types must agree with ControlStateMap, since the static constructor casts an
// object of this class to that type.
KAVRIN_DICTIONARY_INSTANCE(Dictionary_IMGUIControlStates, int32_t, kavrin::Object*, "int", "object", ZolvaEngine::kIMGUIModuleAssembly)

KAVRIN_BEGIN_CLASS(ZolvaEngine_FocusType, FocusType, kIMGUIModuleAssembly, "public enum ZolvaEngine.FocusType : int")
    KAVRIN_ENUM_VALUE(Native, FocusType::Native)
    KAVRIN_ENUM_VALUE(Keyboard, FocusType::Keyboard)
    KAVRIN_ENUM_VALUE(Passive, FocusType::Passive)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_GUIControlStateCache, kavrin::Object, kIMGUIModuleAssembly, "internal static class ZolvaEngine.GUIControlStateCache")
    KAVRIN_STATICS(GUIControlStateCacheStatics)
    KAVRIN_STATIC_FIELD(s_StateCache, "private static System.Collections.Generic.Dictionary`2<int, object>")
    KAVRIN_METHOD(GUIControlStateCache_cctor, "private static .cctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_GUIUtility, kavrin::Object, kIMGUIModuleAssembly, "public class ZolvaEngine.GUIUtility")
    KAVRIN_STATICS(GUIUtilityStatics)
    KAVRIN_STATIC_FIELD(s_SkinMode, "internal static")
    KAVRIN_STATIC_FIELD(s_OwnerId, "internal static")
    KAVRIN_STATIC_FIELD(s_TakeCaptureHook, "internal static ZolvaEngine.GUIUtility/CaptureHook")
    KAVRIN_STATIC_FIELD(s_ReleaseCaptureHook, "internal static ZolvaEngine.GUIUtility/CaptureHook")
    KAVRIN_STATIC_FIELD(s_ProcessEventHook, "internal static ZolvaEngine.GUIUtility/ProcessEventHook")
    KAVRIN_STATIC_FIELD(s_EndContainerHook, "internal static ZolvaEngine.GUIUtility/EndContainerHook")
    KAVRIN_METHOD(GUIUtilityNative_get_pixelsPerPoint, "public static get_pixelsPerPoint()")
    KAVRIN_METHOD(GUIUtilityNative_get_guiDepth, "internal static get_guiDepth()")
    KAVRIN_METHOD(GUIUtilityNative_set_mouseUsed, "internal static set_mouseUsed(value)")
    KAVRIN_METHOD(GUIUtilityNative_GetControlID_Injected, "private static GetControlID_Injected(hint, focusType, ref rect)")
    KAVRIN_METHOD(GUIUtility_GetControlID, "public static GetControlID(hint, focusType)")
    KAVRIN_METHOD(GUIUtility_GetControlIDRect, "public static GetControlID(hint, focusType, rect)")
    KAVRIN_METHOD(GUIUtilityNative_Internal_GetHotControl, "private static Internal_GetHotControl()")
    KAVRIN_METHOD(GUIUtilityNative_Internal_SetHotControl, "private static Internal_SetHotControl(value)")
    KAVRIN_METHOD(GUIUtility_get_hotControl, "public static get_hotControl()")
    KAVRIN_METHOD(GUIUtility_set_hotControl, "public static set_hotControl(value)")
    KAVRIN_METHOD(GUIUtilityNative_Internal_GetDefaultSkin, "private static Internal_GetDefaultSkin(skinMode)")
    KAVRIN_METHOD(GUIUtility_FetchDefaultSkin, "internal static FetchDefaultSkin()")
    KAVRIN_METHOD(GUIUtility_CheckInsideGUI, "internal static CheckInsideGUI()")
    KAVRIN_METHOD(GUIUtility_GetControlState, "public static GetControlState(t, controlID)")
    KAVRIN_METHOD(GUIUtility_EndContainerGUIFromException, "internal static EndContainerGUIFromException(exception)")
    KAVRIN_METHOD(GUIUtility_ProcessEvent, "internal static ProcessEvent(instanceID, nativeEventPtr)")
    KAVRIN_METHOD(GUIUtility_TakeCapture, "internal static TakeCapture()")
    KAVRIN_METHOD(GUIUtility_RemoveCapture, "internal static RemoveCapture()")
    KAVRIN_METHOD(GUIUtilityNative_get_systemCopyBuffer, "public static get_systemCopyBuffer()")
    KAVRIN_METHOD(GUIUtilityNative_set_systemCopyBuffer, "public static set_systemCopyBuffer(value)")
    KAVRIN_METHOD(GUIUtilityNative_Internal_ExitGUI, "private static Internal_ExitGUI()")
    KAVRIN_METHOD(GUIUtility_ExitGUI, "public static ExitGUI()")
    KAVRIN_METHOD(GUIUtility_IsExitSignal, "public static IsExitSignal(exception)")
    KAVRIN_METHOD(GUIUtility_BeginGUI, "internal static BeginGUI(skinMode, instanceID, useGUILayout)")
    KAVRIN_METHOD(GUIUtility_EndGUI, "internal static EndGUI(layoutType)")
    KAVRIN_METHOD(GUIUtility_EndGUIFromException, "public static EndGUIFromException(exception)")
KAVRIN_END_CLASS()

// GUI code raises it to end its GUI call quietly: the dispatcher does not log it.
KAVRIN_BEGIN_CLASS(ZolvaEngine_GUIExitException, GUIExitException, kIMGUIModuleAssembly,
                   "public sealed class ZolvaEngine.GUIExitException : System.Exception")
    KAVRIN_METHOD(GUIExitException_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_DELEGATE(ZolvaEngine_GUIUtility_CaptureHook, GUIUtilityCaptureHook, kIMGUIModuleAssembly,
                "public sealed class ZolvaEngine.GUIUtility/CaptureHook", void())
KAVRIN_DELEGATE(ZolvaEngine_GUIUtility_ProcessEventHook, GUIUtilityProcessEventHook, kIMGUIModuleAssembly,
                "public sealed class ZolvaEngine.GUIUtility/ProcessEventHook", bool(int32_t, intptr_t))
KAVRIN_DELEGATE(ZolvaEngine_GUIUtility_EndContainerHook, GUIUtilityEndContainerHook, kIMGUIModuleAssembly,
                "public sealed class ZolvaEngine.GUIUtility/EndContainerHook", bool(kavrin::Object*))
