// ZolvaEngine.Input: the player's input state for the current frame (keys, axes and buttons, the
// mouse, touches, the input-method composition), all read from the native input manager. The
// script side adds the key-code overloads, the touch array and the passing of vectors and touch
// records by address; range checks are the natives' own.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

// Gives scripts the player's input by forwarding each query to a native input function. Simple
// queries are registered as the natives themselves; the wrappers exist where a type has to change
// on the way. Key codes become integers, and vectors and touch records are filled through a
// reference to a local that is then returned by value. The touch array is built from the count and
// one GetTouch call per index. No input state is kept on this side.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Input);
// Input_get_touches needs this class as the element class of the array it allocates.
KAVRIN_DECLARE_CLASS(ZolvaEngine_Touch);
KAVRIN_DECLARE_CLASS(ZolvaEngine_KeyCode);
KAVRIN_DECLARE_CLASS(ZolvaEngine_IMECompositionMode);

namespace ZolvaEngine
{
// Key codes pass to the natives as their numbers; the natives check the range.
enum class KeyCode : int32_t { None = 0 };
// The values cross to and from the natives as these numbers, and the registration below repeats
// them, so the two lists have to change together.
enum class IMECompositionMode : int32_t { Auto = 0, On = 1, Off = 2 };

namespace
{
using kavrin::String;

// The three integer key natives are registered as private; scripts reach them through
// Input_GetKey, Input_GetKeyDown and Input_GetKeyUp.
KAVRIN_EXTERN(Input_GetKeyInt, "ZolvaEngine.Input::GetKeyInt(System.Int32)", bool(int32_t));
KAVRIN_EXTERN(Input_GetKeyUpInt, "ZolvaEngine.Input::GetKeyUpInt(System.Int32)", bool(int32_t));
KAVRIN_EXTERN(Input_GetKeyDownInt, "ZolvaEngine.Input::GetKeyDownInt(System.Int32)", bool(int32_t));
// Axis and button names go to the native as the script passed them, with no wrapper between.
KAVRIN_EXTERN(Input_GetAxis, "ZolvaEngine.Input::GetAxis(System.String)", float(String*));
KAVRIN_EXTERN(Input_GetAxisRaw, "ZolvaEngine.Input::GetAxisRaw(System.String)", float(String*));
KAVRIN_EXTERN(Input_GetButtonDown, "ZolvaEngine.Input::GetButtonDown(System.String)", bool(String*));
KAVRIN_EXTERN(Input_GetMouseButton, "ZolvaEngine.Input::GetMouseButton(System.Int32)", bool(int32_t));
KAVRIN_EXTERN(Input_GetMouseButtonDown, "ZolvaEngine.Input::GetMouseButtonDown(System.Int32)", bool(int32_t));
KAVRIN_EXTERN(Input_GetMouseButtonUp, "ZolvaEngine.Input::GetMouseButtonUp(System.Int32)", bool(int32_t));
// Natives with a reference parameter return nothing and write their result there, so each needs a
// wrapper that supplies the storage.
KAVRIN_EXTERN(Input_INTERNAL_get_mousePosition, "ZolvaEngine.Input::INTERNAL_get_mousePosition(ZolvaEngine.Vector3&)", void(Vector3&));
KAVRIN_EXTERN(Input_INTERNAL_get_mouseScrollDelta, "ZolvaEngine.Input::INTERNAL_get_mouseScrollDelta(ZolvaEngine.Vector2&)",
              void(Vector2&));
KAVRIN_EXTERN(Input_get_mousePresent, "ZolvaEngine.Input::get_mousePresent()", bool());
// Only the setter is bound, so scripts cannot read this setting back through this class.
KAVRIN_EXTERN(Input_set_simulateMouseWithTouches, "ZolvaEngine.Input::set_simulateMouseWithTouches(System.Boolean)", void(bool));
// The index goes first and the record is filled in place; Input_GetTouch wraps the call for
// scripts and for the touch array.
KAVRIN_EXTERN(Input_INTERNAL_CALL_GetTouch, "ZolvaEngine.Input::INTERNAL_CALL_GetTouch(System.Int32,ZolvaEngine.Touch&)", void(int32_t, Touch&));
KAVRIN_EXTERN(Input_get_touchCount, "ZolvaEngine.Input::get_touchCount()", int32_t());
KAVRIN_EXTERN(Input_get_touchSupported, "ZolvaEngine.Input::get_touchSupported()", bool());
KAVRIN_EXTERN(Input_get_imeCompositionMode, "ZolvaEngine.Input::get_imeCompositionMode()", IMECompositionMode());
KAVRIN_EXTERN(Input_set_imeCompositionMode, "ZolvaEngine.Input::set_imeCompositionMode(ZolvaEngine.IMECompositionMode)",
              void(IMECompositionMode));
KAVRIN_EXTERN(Input_get_compositionString, "ZolvaEngine.Input::get_compositionString()", String*());
KAVRIN_EXTERN(Input_INTERNAL_get_compositionCursorPos, "ZolvaEngine.Input::INTERNAL_get_compositionCursorPos(ZolvaEngine.Vector2&)",
              void(Vector2&));
KAVRIN_EXTERN(Input_INTERNAL_set_compositionCursorPos, "ZolvaEngine.Input::INTERNAL_set_compositionCursorPos(ZolvaEngine.Vector2&)",
              void(Vector2&));

// The class's one static reference, cleared by its initializer and read by nothing here.
struct InputStatics { kavrin::Object* m_MainGyro; };
void Input_cctor() { kavrin::ClassStatics<InputStatics>(ZolvaEngine_Input)->m_MainGyro = nullptr; }

// KeyCode names only None here, but its fixed int32_t base lets it hold any key number, so the
// cast to int32_t loses nothing.
bool Input_GetKey(KeyCode key) { return Input_GetKeyInt(static_cast<int32_t>(key)); }
bool Input_GetKeyDown(KeyCode key) { return Input_GetKeyDownInt(static_cast<int32_t>(key)); }
bool Input_GetKeyUp(KeyCode key) { return Input_GetKeyUpInt(static_cast<int32_t>(key)); }

Vector3 Input_get_mousePosition()
{
    // Zeroed first, so the result is defined even for a component the native leaves unwritten.
    Vector3 value{};
    Input_INTERNAL_get_mousePosition(value);
    return value;
}
Vector2 Input_get_mouseScrollDelta()
{
    Vector2 value{};
    Input_INTERNAL_get_mouseScrollDelta(value);
    return value;
}

Touch Input_GetTouch(int32_t index)
{
    // The record starts zeroed and is handed out by value, so a script that changes its touch
    // changes only its own copy.
    Touch touch{};
    Input_INTERNAL_CALL_GetTouch(index, touch);
    return touch;
}

// The count is read once: the array has exactly that length, and a touch that ended meanwhile
// makes GetTouch raise instead of leaving a record out.
kavrin::ArrayOf<Touch>* Input_get_touches()
{
    const int32_t count = Input_get_touchCount();
    // A negative count has to become 0 before the conversion: -1 as uintptr_t would be the largest
    // possible length. With no touches the caller gets an array of length 0, not null.
    auto* touches = reinterpret_cast<kavrin::ArrayOf<Touch>*>(kavrin_array_new(ZolvaEngine_Touch, static_cast<uintptr_t>(count < 0 ? 0 : count)));
    // Uses the count as it was read, which agrees with the array length in both cases: 3 fills
    // indexes 0 to 2, and -1 runs no pass over the empty array. Reading the count again here could
    // step past the end if a touch began meanwhile.
    for (int32_t i = 0; i < count; ++i)
        kavrin::ArrayElements<Touch>(touches)[i] = Input_GetTouch(i);
    return touches;
}

// Pairs with the setter below: both go through a local vector, the getter to receive the position
// and the setter to pass it.
Vector2 Input_get_compositionCursorPos()
{
    Vector2 value{};
    Input_INTERNAL_get_compositionCursorPos(value);
    return value;
}
// The native receives a copy: the caller's vector is never written.
void Input_set_compositionCursorPos(Vector2 value)
{
    Vector2 copy = value;
    Input_INTERNAL_set_compositionCursorPos(copy);
}
}
}

using namespace ZolvaEngine;

// Lists None alone, so scripts see the other key codes as bare numbers; they still pass through
// GetKey unchanged.
KAVRIN_BEGIN_CLASS(ZolvaEngine_KeyCode, KeyCode, kCoreModuleAssembly, "public enum ZolvaEngine.KeyCode : int")
    KAVRIN_ENUM_VALUE(None, 0)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_IMECompositionMode, IMECompositionMode, kCoreModuleAssembly, "public enum ZolvaEngine.IMECompositionMode : int")
    KAVRIN_ENUM_VALUE(Auto, 0)
    KAVRIN_ENUM_VALUE(On, 1)
    KAVRIN_ENUM_VALUE(Off, 2)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Input, kavrin::Object, kCoreModuleAssembly, "public class ZolvaEngine.Input")
    KAVRIN_STATICS(InputStatics)
    KAVRIN_STATIC_FIELD(m_MainGyro, "private static")
    KAVRIN_METHOD(Input_cctor, "private static .cctor()")
    KAVRIN_METHOD(Input_GetKeyInt, "private static GetKeyInt(key)")
    KAVRIN_METHOD(Input_GetKeyUpInt, "private static GetKeyUpInt(key)")
    KAVRIN_METHOD(Input_GetKeyDownInt, "private static GetKeyDownInt(key)")
    KAVRIN_METHOD(Input_GetAxis, "public static GetAxis(axisName)")
    KAVRIN_METHOD(Input_GetAxisRaw, "public static GetAxisRaw(axisName)")
    KAVRIN_METHOD(Input_GetButtonDown, "public static GetButtonDown(buttonName)")
    KAVRIN_METHOD(Input_GetKey, "public static GetKey(key)")
    KAVRIN_METHOD(Input_GetKeyDown, "public static GetKeyDown(key)")
    KAVRIN_METHOD(Input_GetKeyUp, "public static GetKeyUp(key)")
    KAVRIN_METHOD(Input_GetMouseButton, "public static GetMouseButton(button)")
    KAVRIN_METHOD(Input_GetMouseButtonDown, "public static GetMouseButtonDown(button)")
    KAVRIN_METHOD(Input_GetMouseButtonUp, "public static GetMouseButtonUp(button)")
    KAVRIN_METHOD(Input_get_mousePosition, "public static get_mousePosition()")
    KAVRIN_METHOD(Input_INTERNAL_get_mousePosition, "private static INTERNAL_get_mousePosition(out value)")
    KAVRIN_METHOD(Input_get_mouseScrollDelta, "public static get_mouseScrollDelta()")
    KAVRIN_METHOD(Input_INTERNAL_get_mouseScrollDelta, "private static INTERNAL_get_mouseScrollDelta(out value)")
    KAVRIN_METHOD(Input_get_mousePresent, "public static get_mousePresent()")
    KAVRIN_METHOD(Input_set_simulateMouseWithTouches, "public static set_simulateMouseWithTouches(value)")
    KAVRIN_METHOD(Input_get_touches, "public static get_touches()")
    KAVRIN_METHOD(Input_GetTouch, "public static GetTouch(index)")
    KAVRIN_METHOD(Input_INTERNAL_CALL_GetTouch, "private static INTERNAL_CALL_GetTouch(index, out value)")
    KAVRIN_METHOD(Input_get_touchCount, "public static get_touchCount()")
    KAVRIN_METHOD(Input_get_touchSupported, "public static get_touchSupported()")
    KAVRIN_METHOD(Input_get_imeCompositionMode, "public static get_imeCompositionMode()")
    KAVRIN_METHOD(Input_set_imeCompositionMode, "public static set_imeCompositionMode(value)")
    KAVRIN_METHOD(Input_get_compositionString, "public static get_compositionString()")
    KAVRIN_METHOD(Input_get_compositionCursorPos, "public static get_compositionCursorPos()")
    KAVRIN_METHOD(Input_set_compositionCursorPos, "public static set_compositionCursorPos(value)")
    KAVRIN_METHOD(Input_INTERNAL_get_compositionCursorPos, "private static INTERNAL_get_compositionCursorPos(out value)")
    KAVRIN_METHOD(Input_INTERNAL_set_compositionCursorPos, "private static INTERNAL_set_compositionCursorPos(ref value)")
KAVRIN_END_CLASS()
