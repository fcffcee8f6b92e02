// ZolvaEngine.EventSystems.BaseInput: every member forwards to the engine's input state of this
// frame. Input modules call the members through the virtual slots, so a subclass (a game's own
// input source, a test's scripted one) replaces any of them.

#include "Scripts/UI/InputModules.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace ZolvaEngine
{
namespace EventSystems
{
namespace
{
using kavrin::String;

// Each binding pairs the engine method's managed signature with the C++ type used to call it, and
// the two must describe the same parameters. Enums travel as int32_t, and strings as managed
// String pointers.
KAVRIN_EXTERN(BaseInputNative_compositionString, "ZolvaEngine.Input::get_compositionString()", String*());
KAVRIN_EXTERN(BaseInputNative_getImeMode, "ZolvaEngine.Input::get_imeCompositionMode()", int32_t());
KAVRIN_EXTERN(BaseInputNative_setImeMode, "ZolvaEngine.Input::set_imeCompositionMode(ZolvaEngine.IMECompositionMode)", void(int32_t));
// Vectors and touches are not returned by these natives but written through a reference, so the
// getters below supply a local variable and return it.
KAVRIN_EXTERN(BaseInputNative_getCursorPos, "ZolvaEngine.Input::INTERNAL_get_compositionCursorPos(ZolvaEngine.Vector2&)", void(Vector2&));
KAVRIN_EXTERN(BaseInputNative_setCursorPos, "ZolvaEngine.Input::INTERNAL_set_compositionCursorPos(ZolvaEngine.Vector2&)", void(Vector2&));
KAVRIN_EXTERN(BaseInputNative_mousePresent, "ZolvaEngine.Input::get_mousePresent()", bool());
KAVRIN_EXTERN(BaseInputNative_mouseDown, "ZolvaEngine.Input::GetMouseButtonDown(System.Int32)", bool(int32_t));
KAVRIN_EXTERN(BaseInputNative_mouseUp, "ZolvaEngine.Input::GetMouseButtonUp(System.Int32)", bool(int32_t));
KAVRIN_EXTERN(BaseInputNative_mouseHeld, "ZolvaEngine.Input::GetMouseButton(System.Int32)", bool(int32_t));
// The engine reports the mouse position as a Vector3, although the member built on it returns a
// Vector2.
KAVRIN_EXTERN(BaseInputNative_mousePosition, "ZolvaEngine.Input::INTERNAL_get_mousePosition(ZolvaEngine.Vector3&)", void(Vector3&));
KAVRIN_EXTERN(BaseInputNative_scrollDelta, "ZolvaEngine.Input::INTERNAL_get_mouseScrollDelta(ZolvaEngine.Vector2&)", void(Vector2&));
KAVRIN_EXTERN(BaseInputNative_touchSupported, "ZolvaEngine.Input::get_touchSupported()", bool());
KAVRIN_EXTERN(BaseInputNative_touchCount, "ZolvaEngine.Input::get_touchCount()", int32_t());
KAVRIN_EXTERN(BaseInputNative_getTouch, "ZolvaEngine.Input::INTERNAL_CALL_GetTouch(System.Int32,ZolvaEngine.Touch&)", void(int32_t, Touch&));
KAVRIN_EXTERN(BaseInputNative_axisRaw, "ZolvaEngine.Input::GetAxisRaw(System.String)", float(String*));
KAVRIN_EXTERN(BaseInputNative_buttonDown, "ZolvaEngine.Input::GetButtonDown(System.String)", bool(String*));

// There is nothing to set up: the class registers no fields of its own, and all input state stays
// in the engine.
void BaseInput_ctor(BaseInput*) {}
}

// The functions from here to GetButtonDown are the default bodies behind the registered virtual
// methods, and they ignore the object they are called on. Calling one directly therefore skips a
// subclass's override; code that should respect overrides uses the _Virtual form further down.
String* BaseInput_get_compositionString(BaseInput*) { return BaseInputNative_compositionString(); }
int32_t BaseInput_get_imeCompositionMode(BaseInput*) { return BaseInputNative_getImeMode(); }
void BaseInput_set_imeCompositionMode(BaseInput*, int32_t value) { BaseInputNative_setImeMode(value); }
Vector2 BaseInput_get_compositionCursorPos(BaseInput*)
{
    // Zeroed first, so the result is defined even before the native writes to it.
    Vector2 value{};
    BaseInputNative_getCursorPos(value);
    return value;
}
// The native receives a copy: the caller's vector is never written.
void BaseInput_set_compositionCursorPos(BaseInput*, Vector2 value)
{
    Vector2 copy = value;
    BaseInputNative_setCursorPos(copy);
}
bool BaseInput_get_mousePresent(BaseInput*) { return BaseInputNative_mousePresent(); }
// The three button queries differ in what they ask: whether the button went down, whether it came
// up, or whether it is held. The button number is passed on without a range check here.
bool BaseInput_GetMouseButtonDown(BaseInput*, int32_t button) { return BaseInputNative_mouseDown(button); }
bool BaseInput_GetMouseButtonUp(BaseInput*, int32_t button) { return BaseInputNative_mouseUp(button); }
bool BaseInput_GetMouseButton(BaseInput*, int32_t button) { return BaseInputNative_mouseHeld(button); }
Vector2 BaseInput_get_mousePosition(BaseInput*)
{
    Vector3 value{};
    BaseInputNative_mousePosition(value);
    // Drops z: an engine position of (320, 240, 0) comes back as (320, 240).
    return Vector2{value.x, value.y};
}
Vector2 BaseInput_get_mouseScrollDelta(BaseInput*)
{
    Vector2 value{};
    BaseInputNative_scrollDelta(value);
    return value;
}
bool BaseInput_get_touchSupported(BaseInput*) { return BaseInputNative_touchSupported(); }
int32_t BaseInput_get_touchCount(BaseInput*) { return BaseInputNative_touchCount(); }
// The index goes to the engine unchecked, so callers should keep it from 0 up to one less than
// get_touchCount.
Touch BaseInput_GetTouch(BaseInput*, int32_t index)
{
    Touch touch{};
    BaseInputNative_getTouch(index, touch);
    return touch;
}
// Axis and button names are handed to the engine as they are, with no lookup or fallback of their
// own.
float BaseInput_GetAxisRaw(BaseInput*, String* axisName) { return BaseInputNative_axisRaw(axisName); }
bool BaseInput_GetButtonDown(BaseInput*, String* buttonName) { return BaseInputNative_buttonDown(buttonName); }

namespace
{
// Finds a method of BaseInput itself by its name and its number of parameters, not counting the
// object. Parameter types play no part, so overloads sharing both name and count could not be told
// apart. Property accessors are looked up under their full get_ or set_ name.
kavrin::Method* BaseInputSlot(const char* name, int parameters)
{
    return kavrin_class_get_method_from_name(ZolvaEngine_EventSystems_BaseInput, name, parameters);
}
}

// Each slot is looked up once; the call then goes to the object's own override.
#define ZOLVA_BASEINPUT_SLOT(name, count)                                   \
    static kavrin::Method* const slot = BaseInputSlot(name, count);          \
    (void)slot

// This and the following wrappers are the overridable way in. Each has its own static slot, filled
// on the first call and then shared by all objects. That works because the slot names the base
// method, and CallVirtual picks the implementation from the object on every call.
String* BaseInput_get_compositionString_Virtual(BaseInput* self)
{
    // The name and count must match the registration at the end of the file; the compiler cannot
    // notice a mismatch in the string.
    ZOLVA_BASEINPUT_SLOT("get_compositionString", 0);
    return kavrin::CallVirtual<String*>(slot, self);
}
int32_t BaseInput_get_imeCompositionMode_Virtual(BaseInput* self)
{
    ZOLVA_BASEINPUT_SLOT("get_imeCompositionMode", 0);
    return kavrin::CallVirtual<int32_t>(slot, self);
}
// The count is 1 because the value is a parameter, while the object is passed separately. The mode
// is an enum on the managed side and is carried as its int32_t value.
void BaseInput_set_imeCompositionMode_Virtual(BaseInput* self, int32_t value)
{
    ZOLVA_BASEINPUT_SLOT("set_imeCompositionMode", 1);
    kavrin::CallVirtual<void>(slot, self, value);
}
Vector2 BaseInput_get_compositionCursorPos_Virtual(BaseInput* self)
{
    ZOLVA_BASEINPUT_SLOT("get_compositionCursorPos", 0);
    return kavrin::CallVirtual<Vector2>(slot, self);
}
// The vector is passed by value, so an override works on its own copy and cannot alter the
// caller's.
void BaseInput_set_compositionCursorPos_Virtual(BaseInput* self, Vector2 value)
{
    ZOLVA_BASEINPUT_SLOT("set_compositionCursorPos", 1);
    kavrin::CallVirtual<void>(slot, self, value);
}
bool BaseInput_get_mousePresent_Virtual(BaseInput* self)
{
    ZOLVA_BASEINPUT_SLOT("get_mousePresent", 0);
    return kavrin::CallVirtual<bool>(slot, self);
}
bool BaseInput_GetMouseButtonDown_Virtual(BaseInput* self, int32_t button)
{
    ZOLVA_BASEINPUT_SLOT("GetMouseButtonDown", 1);
    return kavrin::CallVirtual<bool>(slot, self, button);
}
bool BaseInput_GetMouseButtonUp_Virtual(BaseInput* self, int32_t button)
{
    ZOLVA_BASEINPUT_SLOT("GetMouseButtonUp", 1);
    return kavrin::CallVirtual<bool>(slot, self, button);
}
bool BaseInput_GetMouseButton_Virtual(BaseInput* self, int32_t button)
{
    ZOLVA_BASEINPUT_SLOT("GetMouseButton", 1);
    return kavrin::CallVirtual<bool>(slot, self, button);
}
// The template argument has to repeat the return type of the registered method exactly. A slot
// carries no C++ type, so asking for the native's Vector3 here would compile and yet misread the
// result.
Vector2 BaseInput_get_mousePosition_Virtual(BaseInput* self)
{
    ZOLVA_BASEINPUT_SLOT("get_mousePosition", 0);
    return kavrin::CallVirtual<Vector2>(slot, self);
}
Vector2 BaseInput_get_mouseScrollDelta_Virtual(BaseInput* self)
{
    ZOLVA_BASEINPUT_SLOT("get_mouseScrollDelta", 0);
    return kavrin::CallVirtual<Vector2>(slot, self);
}
bool BaseInput_get_touchSupported_Virtual(BaseInput* self)
{
    ZOLVA_BASEINPUT_SLOT("get_touchSupported", 0);
    return kavrin::CallVirtual<bool>(slot, self);
}
int32_t BaseInput_get_touchCount_Virtual(BaseInput* self)
{
    ZOLVA_BASEINPUT_SLOT("get_touchCount", 0);
    return kavrin::CallVirtual<int32_t>(slot, self);
}
// The whole Touch record is returned by value, so the caller owns a snapshot that later calls do
// not change.
Touch BaseInput_GetTouch_Virtual(BaseInput* self, int32_t index)
{
    ZOLVA_BASEINPUT_SLOT("GetTouch", 1);
    return kavrin::CallVirtual<Touch>(slot, self, index);
}
// For a plain BaseInput the call comes back to BaseInput_GetAxisRaw above and so to the engine; a
// subclass that overrides it may answer without asking the engine at all.
float BaseInput_GetAxisRaw_Virtual(BaseInput* self, String* axisName)
{
    ZOLVA_BASEINPUT_SLOT("GetAxisRaw", 1);
    return kavrin::CallVirtual<float>(slot, self, axisName);
}
bool BaseInput_GetButtonDown_Virtual(BaseInput* self, String* buttonName)
{
    ZOLVA_BASEINPUT_SLOT("GetButtonDown", 1);
    return kavrin::CallVirtual<bool>(slot, self, buttonName);
}
#undef ZOLVA_BASEINPUT_SLOT
}
}

using namespace ZolvaEngine::EventSystems;

// Apart from the constructor, every method is registered as virtual, which is what gives the
// wrappers above a slot to call through. Renaming a method or changing its parameter count here
// must be repeated in its wrapper. The composition mode accessors spell out IMECompositionMode
// because their C++ signatures show only int32_t.
KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_BaseInput, BaseInput, ZolvaEngine::kUIAssembly,
                   "public class ZolvaEngine.EventSystems.BaseInput : ZolvaEngine.EventSystems.UIBehaviour")
    KAVRIN_METHOD(BaseInput_ctor, "public .ctor()")
    KAVRIN_METHOD(BaseInput_get_compositionString, "public virtual get_compositionString()")
    KAVRIN_METHOD(BaseInput_get_imeCompositionMode, "public virtual ZolvaEngine.IMECompositionMode get_imeCompositionMode()")
    KAVRIN_METHOD(BaseInput_set_imeCompositionMode, "public virtual set_imeCompositionMode(ZolvaEngine.IMECompositionMode value)")
    KAVRIN_METHOD(BaseInput_get_compositionCursorPos, "public virtual get_compositionCursorPos()")
    KAVRIN_METHOD(BaseInput_set_compositionCursorPos, "public virtual set_compositionCursorPos(value)")
    KAVRIN_METHOD(BaseInput_get_mousePresent, "public virtual get_mousePresent()")
    KAVRIN_METHOD(BaseInput_GetMouseButtonDown, "public virtual GetMouseButtonDown(button)")
    KAVRIN_METHOD(BaseInput_GetMouseButtonUp, "public virtual GetMouseButtonUp(button)")
    KAVRIN_METHOD(BaseInput_GetMouseButton, "public virtual GetMouseButton(button)")
    KAVRIN_METHOD(BaseInput_get_mousePosition, "public virtual get_mousePosition()")
    KAVRIN_METHOD(BaseInput_get_mouseScrollDelta, "public virtual get_mouseScrollDelta()")
    KAVRIN_METHOD(BaseInput_get_touchSupported, "public virtual get_touchSupported()")
    KAVRIN_METHOD(BaseInput_get_touchCount, "public virtual get_touchCount()")
    KAVRIN_METHOD(BaseInput_GetTouch, "public virtual GetTouch(index)")
    KAVRIN_METHOD(BaseInput_GetAxisRaw, "public virtual GetAxisRaw(axisName)")
    KAVRIN_METHOD(BaseInput_GetButtonDown, "public virtual GetButtonDown(buttonName)")
KAVRIN_END_CLASS()
