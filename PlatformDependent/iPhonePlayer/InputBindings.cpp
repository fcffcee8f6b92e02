// The natives behind ZolvaEngine.Input: keys and mouse buttons by code, named axes and buttons, the
// mouse, touches from the platform's touch table and the input-method composition state, all as
// the platform layer gathered them at the start of the frame. Static bindings without receiver.

#include "Platform/Notifications/PlatformNotification.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <cstdint>

namespace
{
// This is an exclusive upper bound: buttons 0 to 6 are accepted and 7 raises in
// CheckedMouseButton.
constexpr int kScriptMouseButtonCount = 7;

// A null script string becomes an empty one, so the axis and button lookups get a valid C string
// rather than a null pointer. Callers take c_str() of the returned temporary, which lives only
// until the end of that expression, so the pointer is good for the one lookup call.
core::string InputText(kavrin::String* text)
{
    return text ? ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(text)) : core::string();
}

// Codes 1 to 669 name keys; 0 is "no key" and reads as not pressed.
bool CheckedKey(int32_t key, bool (InputManager::*query)(int) const)
{
    // The range is tested before the manager is fetched, so a bad code raises even when there is
    // no input manager. The code below has no branch of its own for a bad key and relies on the
    // raise not returning.
    if (key < 0 || key >= kKeyCodeCount)
        RaiseArgumentException("Invalid KeyCode enum.");
    const InputManager* input = GetInputManagerPtr();
    // The member pointer chooses which key query runs, so the three key natives share these
    // checks.
    return key != 0 && input != nullptr && (input->*query)(key);
}

// Mouse buttons are looked up through the same InputManager key queries as keys, at an offset in
// the key code range. Unlike key code 0, button 0 is a real button and is queried.
bool CheckedMouseButton(int32_t button, bool (InputManager::*query)(int) const)
{
    if (button < 0 || button >= kScriptMouseButtonCount)
        RaiseArgumentException("Invalid mouse button index.");
    const InputManager* input = GetInputManagerPtr();
    // Button 2, for example, is asked for as kMouseButtonKeyBase + 2.
    return input != nullptr && (input->*query)(kMouseButtonKeyBase + button);
}

bool Input_GetKeyInt(int32_t key) { return CheckedKey(key, &InputManager::GetKey); }
bool Input_GetKeyDownInt(int32_t key) { return CheckedKey(key, &InputManager::GetKeyDown); }
bool Input_GetKeyUpInt(int32_t key) { return CheckedKey(key, &InputManager::GetKeyUp); }
bool Input_GetMouseButton(int32_t button) { return CheckedMouseButton(button, &InputManager::GetKey); }
bool Input_GetMouseButtonDown(int32_t button) { return CheckedMouseButton(button, &InputManager::GetKeyDown); }
bool Input_GetMouseButtonUp(int32_t button) { return CheckedMouseButton(button, &InputManager::GetKeyUp); }

float Input_GetAxis(kavrin::String* name)
{
    // Without an input manager an axis reads 0 and the name is not converted at all.
    const InputManager* input = GetInputManagerPtr();
    return input ? input->GetAxis(InputText(name).c_str()) : 0.0f;
}

float Input_GetAxisRaw(kavrin::String* name)
{
    const InputManager* input = GetInputManagerPtr();
    return input ? input->GetAxisRaw(InputText(name).c_str()) : 0.0f;
}

bool Input_GetButtonDown(kavrin::String* name)
{
    const InputManager* input = GetInputManagerPtr();
    return input && input->GetButtonDown(InputText(name).c_str());
}

// The vector is written through the reference rather than returned. It is assigned on both paths,
// so the caller never reads an unset value, and z is 0 in either case.
void Input_get_mousePosition(Vector3f& result)
{
    const InputManager* input = GetInputManagerPtr();
    result = input ? Vector3f(input->mousePosition[0], input->mousePosition[1], 0.0f) : Vector3f(0.0f, 0.0f, 0.0f);
}

void Input_get_mouseScrollDelta(Vector2f& result)
{
    const InputManager* input = GetInputManagerPtr();
    result = input ? Vector2f(input->scrollDelta[0], input->scrollDelta[1]) : Vector2f(0.0f, 0.0f);
}

// A constant: it does not depend on the manager, and the position and button natives still answer
// from the manager's state.
bool Input_get_mousePresent() { return false; }

void Input_set_simulateMouseWithTouches(bool simulate)
{
    // Without a manager the setting is dropped, not remembered for a manager created later.
    if (InputManager* input = GetInputManagerPtr())
        input->simulateMouseWithTouches = simulate;
}

void Input_GetTouch(int32_t index, Touch& result)
{
    // With two touches, indices 0 and 1 pass and 2 raises. The negative test comes first because
    // the cast would turn -1 into 4294967295.
    if (index < 0 || static_cast<unsigned>(index) >= ZolvaGetTouchCount())
        RaiseArgumentException("Index out of bounds.");
    // The table can still refuse an index the count allowed. Raising here keeps the script from
    // using a touch that was not filled in.
    if (!ZolvaGetTouch(static_cast<unsigned>(index), result))
        RaiseZolvaException("Internal error.");
}

int32_t Input_get_touchCount() { return static_cast<int32_t>(ZolvaGetTouchCount()); }
bool Input_get_touchSupported() { return true; }

int32_t Input_get_imeCompositionMode()
{
    const InputManager* input = GetInputManagerPtr();
    return input ? input->compositionMode : 0;
}

void Input_set_imeCompositionMode(int32_t mode)
{
    // The mode is stored as passed, with no range check, and the getter hands the same number
    // back.
    if (InputManager* input = GetInputManagerPtr())
        input->compositionMode = mode;
}

kavrin::String* Input_get_compositionString()
{
    const InputManager* input = GetInputManagerPtr();
    // A local copy keeps the characters alive while the script string is made from them. The
    // length is passed along, so the size does not depend on finding a terminator.
    const core::string text = input ? input->compositionString : core::string();
    return reinterpret_cast<kavrin::String*>(ScriptingStringNewWithLength(text.c_str(), text.size()));
}

void Input_get_compositionCursorPos(Vector2f& result)
{
    const InputManager* input = GetInputManagerPtr();
    result = input ? Vector2f((float)input->compositionCursorPos[0], (float)input->compositionCursorPos[1]) : Vector2f(0.0f, 0.0f);
}

// Whole pixels, truncated toward zero. A script may pass anything: NaN gives 0 and values beyond
// the int range give its ends (a plain conversion of those is undefined).
int32_t InputCursorPixel(float value)
{
    // NaN is the only value that differs from itself. It needs its own test because it would also
    // fail both comparisons below and reach the cast.
    if (!(value == value))
        return 0;
    // 2147483648 is 2^31, which a float holds exactly, while INT32_MAX is not representable as a
    // float. The largest float below the bound is 2147483520, which converts without overflow.
    if (value >= 2147483648.0f)
        return INT32_MAX;
    if (value <= -2147483648.0f)
        return INT32_MIN;
    // Only values that fit get here: 12.9 gives 12 and -12.9 gives -12.
    return static_cast<int32_t>(value);
}

// The position is taken by reference to match how the script passes it, and is only read. The
// stored cursor is in whole pixels, so reading it back after setting 12.9 gives 12.
void Input_set_compositionCursorPos(Vector2f& position)
{
    if (InputManager* input = GetInputManagerPtr())
    {
        input->compositionCursorPos[0] = InputCursorPixel(position.x);
        input->compositionCursorPos[1] = InputCursorPixel(position.y);
    }
}

// Each object pairs a script method's full name with its native. The name has to match the script
// side exactly, and the native's parameters must match what the script passes. The natives that
// exchange a struct by reference are bound under names starting with INTERNAL_.
ScriptingBindingNative s_InputGetKey("ZolvaEngine.Input::GetKeyInt", &Input_GetKeyInt);
ScriptingBindingNative s_InputGetKeyDown("ZolvaEngine.Input::GetKeyDownInt", &Input_GetKeyDownInt);
ScriptingBindingNative s_InputGetKeyUp("ZolvaEngine.Input::GetKeyUpInt", &Input_GetKeyUpInt);
ScriptingBindingNative s_InputMouseButton("ZolvaEngine.Input::GetMouseButton", &Input_GetMouseButton);
ScriptingBindingNative s_InputMouseButtonDown("ZolvaEngine.Input::GetMouseButtonDown", &Input_GetMouseButtonDown);
ScriptingBindingNative s_InputMouseButtonUp("ZolvaEngine.Input::GetMouseButtonUp", &Input_GetMouseButtonUp);
ScriptingBindingNative s_InputAxis("ZolvaEngine.Input::GetAxis", &Input_GetAxis);
ScriptingBindingNative s_InputAxisRaw("ZolvaEngine.Input::GetAxisRaw", &Input_GetAxisRaw);
ScriptingBindingNative s_InputButtonDown("ZolvaEngine.Input::GetButtonDown", &Input_GetButtonDown);
ScriptingBindingNative s_InputMousePosition("ZolvaEngine.Input::INTERNAL_get_mousePosition", &Input_get_mousePosition);
ScriptingBindingNative s_InputScrollDelta("ZolvaEngine.Input::INTERNAL_get_mouseScrollDelta", &Input_get_mouseScrollDelta);
ScriptingBindingNative s_InputMousePresent("ZolvaEngine.Input::get_mousePresent", &Input_get_mousePresent);
ScriptingBindingNative s_InputSimulateMouse("ZolvaEngine.Input::set_simulateMouseWithTouches", &Input_set_simulateMouseWithTouches);
ScriptingBindingNative s_InputGetTouch("ZolvaEngine.Input::INTERNAL_CALL_GetTouch", &Input_GetTouch);
ScriptingBindingNative s_InputTouchCount("ZolvaEngine.Input::get_touchCount", &Input_get_touchCount);
ScriptingBindingNative s_InputTouchSupported("ZolvaEngine.Input::get_touchSupported", &Input_get_touchSupported);
ScriptingBindingNative s_InputGetImeMode("ZolvaEngine.Input::get_imeCompositionMode", &Input_get_imeCompositionMode);
ScriptingBindingNative s_InputSetImeMode("ZolvaEngine.Input::set_imeCompositionMode", &Input_set_imeCompositionMode);
ScriptingBindingNative s_InputCompositionString("ZolvaEngine.Input::get_compositionString", &Input_get_compositionString);
ScriptingBindingNative s_InputGetCompositionCursor("ZolvaEngine.Input::INTERNAL_get_compositionCursorPos", &Input_get_compositionCursorPos);
ScriptingBindingNative s_InputSetCompositionCursor("ZolvaEngine.Input::INTERNAL_set_compositionCursorPos", &Input_set_compositionCursorPos);

// ---- NotificationHelper: the native records behind script notification objects ----

// A local record is one slot holding a retained platform notification.
void NotificationHelper_DestroyLocal(intptr_t record)
{
    // A zero record means there is nothing to destroy, so it is ignored rather than raised as an
    // error.
    if (record == 0)
        return;
    auto* slot = reinterpret_cast<zplatform::PlatformNotification**>(record);
    // The notification goes first because the call needs the slot's address, and the slot's own
    // memory is freed only afterwards. The slot is a plain pointer, so it is freed as raw memory.
    ZolvaDestroyLocalNotification(slot);
    ZOLVA_FREE(kMemDefault, slot);
}

void NotificationHelper_DestroyRemote(intptr_t record)
{
    if (record == 0)
        return;
    auto* remote = reinterpret_cast<RemoteNotificationRecord*>(record);
    // The record's contents are destroyed while the record still exists. Unlike the local slot, it
    // is then deleted as a typed object.
    ZolvaDestroyRemoteNotification(remote);
    ZOLVA_DELETE(remote, kMemDefault);
}

ScriptingBindingNative s_NotificationDestroyLocal("ZolvaEngine.iOS.NotificationHelper::DestroyLocal", &NotificationHelper_DestroyLocal);
ScriptingBindingNative s_NotificationDestroyRemote("ZolvaEngine.iOS.NotificationHelper::DestroyRemote", &NotificationHelper_DestroyRemote);
}
