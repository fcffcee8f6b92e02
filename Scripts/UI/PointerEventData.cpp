// ZolvaEngine.EventSystems.AxisEventData and PointerEventData: the navigation record and the state of
// one pointer. Input modules own and refill them each update; handlers read them and may mark them
// used, and must not keep them beyond the call.

#include "Scripts/UI/EventSystem.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <cstdio>
#include <string>

namespace ZolvaEngine
{
namespace EventSystems
{
namespace
{
// Starts as no move: a zero vector and direction None. The event system goes into the base part,
// shared with PointerEventData.
void AxisEventData_ctor(AxisEventData* self, kavrin::Object* eventSystem)
{
    self->base.m_EventSystem = eventSystem;
    self->moveVector = Vector2{0.0f, 0.0f};
    self->moveDir = MoveDirection::None;
}
Vector2 AxisEventData_get_moveVector(AxisEventData* self) { return self->moveVector; }
// Vector and direction are stored separately and neither is derived from the other, so code that
// refills the record must set both.
void AxisEventData_set_moveVector(AxisEventData* self, Vector2 value) { self->moveVector = value; }
MoveDirection AxisEventData_get_moveDir(AxisEventData* self) { return self->moveDir; }
void AxisEventData_set_moveDir(AxisEventData* self, MoveDirection value) { self->moveDir = value; }

// Gives the value fields their starting state. The object references, the two raycast results and
// the world position and normal are not written here and keep what the allocation gave them.
void PointerEventData_ctor(PointerEventData* self, kavrin::Object* eventSystem)
{
    self->base.m_EventSystem = eventSystem;
    // Each record gets its own list, so users of hovered find a list there from the start. Its
    // class is registered at the end of the file.
    self->hovered = reinterpret_cast<GameObjectList*>(kavrin_object_new(List_UIGameObject));
    self->m_EligibleForClick = false;
    // Stays -1 until set_pointerId gives the record its pointer.
    self->m_PointerId = -1;
    self->m_Position = Vector2{0.0f, 0.0f};
    self->m_Delta = Vector2{0.0f, 0.0f};
    self->m_PressPosition = Vector2{0.0f, 0.0f};
    self->m_ClickTime = 0.0f;
    self->m_ClickCount = 0;
    self->m_ScrollDelta = Vector2{0.0f, 0.0f};
    // Dragging starts with the threshold on; a handler that wants drags without it must switch it
    // off.
    self->m_UseDragThreshold = true;
    self->m_Dragging = false;
    self->m_Button = InputButton::Left;
}

GameObject* PointerEventData_get_pointerEnter(PointerEventData* self) { return self->m_PointerEnter; }
// A plain store, like the setters below. set_pointerPress is the exception: it also updates
// m_LastPress and therefore stands apart further down.
void PointerEventData_set_pointerEnter(PointerEventData* self, GameObject* value) { self->m_PointerEnter = value; }
GameObject* PointerEventData_get_pointerPress(PointerEventData* self) { return self->m_PointerPress; }
GameObject* PointerEventData_get_lastPress(PointerEventData* self) { return self->m_LastPress; }
// Overwrites the remembered target directly; the next change through set_pointerPress replaces it
// again.
void PointerEventData_set_lastPress(PointerEventData* self, GameObject* value) { self->m_LastPress = value; }
GameObject* PointerEventData_get_rawPointerPress(PointerEventData* self) { return self->m_RawPointerPress; }
// Kept apart from the pointerPress target: setting either one leaves the other as it was, and no
// previous value is remembered here.
void PointerEventData_set_rawPointerPress(PointerEventData* self, GameObject* value) { self->m_RawPointerPress = value; }
GameObject* PointerEventData_get_pointerDrag(PointerEventData* self) { return self->m_PointerDrag; }
// The drag target is independent of m_Dragging; storing an object here does not mark a drag as
// started.
void PointerEventData_set_pointerDrag(PointerEventData* self, GameObject* value) { self->m_PointerDrag = value; }
bool PointerEventData_get_eligibleForClick(PointerEventData* self) { return self->m_EligibleForClick; }
// A bare flag. Neither a new press target nor a change of m_Dragging clears it, so the code that
// drives the pointer has to.
void PointerEventData_set_eligibleForClick(PointerEventData* self, bool value) { self->m_EligibleForClick = value; }
int32_t PointerEventData_get_pointerId(PointerEventData* self) { return self->m_PointerId; }
void PointerEventData_set_pointerId(PointerEventData* self, int32_t value) { self->m_PointerId = value; }
Vector2 PointerEventData_get_position(PointerEventData* self) { return self->m_Position; }
// In screen pixels: the physics raycasters above turn it into a ray, and the 3D one compares it
// with the camera's pixel rect. Setting it does not update m_Delta, which the caller stores
// itself.
void PointerEventData_set_position(PointerEventData* self, Vector2 value) { self->m_Position = value; }
Vector2 PointerEventData_get_delta(PointerEventData* self) { return self->m_Delta; }
// IsPointerMoving reads this value, so a delta left over from an earlier update keeps reporting
// movement until it is set to zero.
void PointerEventData_set_delta(PointerEventData* self, Vector2 value) { self->m_Delta = value; }
Vector2 PointerEventData_get_pressPosition(PointerEventData* self) { return self->m_PressPosition; }
// Stored independently of m_Position, so it can keep the place of the press while the pointer
// moves on.
void PointerEventData_set_pressPosition(PointerEventData* self, Vector2 value) { self->m_PressPosition = value; }
Vector3 PointerEventData_get_worldPosition(PointerEventData* self) { return self->m_WorldPosition; }
// A field of its own, not a view of the raycast results: writing it changes neither
// pointerCurrentRaycast nor pointerPressRaycast. The registration marks it and the normal below as
// obsolete in favour of those results.
void PointerEventData_set_worldPosition(PointerEventData* self, Vector3 value) { self->m_WorldPosition = value; }
Vector3 PointerEventData_get_worldNormal(PointerEventData* self) { return self->m_WorldNormal; }
void PointerEventData_set_worldNormal(PointerEventData* self, Vector3 value) { self->m_WorldNormal = value; }
float PointerEventData_get_clickTime(PointerEventData* self) { return self->m_ClickTime; }
// Time and count are stored separately; setting one neither resets nor advances the other.
void PointerEventData_set_clickTime(PointerEventData* self, float value) { self->m_ClickTime = value; }
int32_t PointerEventData_get_clickCount(PointerEventData* self) { return self->m_ClickCount; }
void PointerEventData_set_clickCount(PointerEventData* self, int32_t value) { self->m_ClickCount = value; }
Vector2 PointerEventData_get_scrollDelta(PointerEventData* self) { return self->m_ScrollDelta; }
// Like m_Delta, this has to be set back to zero when scrolling stops, because IsScrolling looks at
// nothing else.
void PointerEventData_set_scrollDelta(PointerEventData* self, Vector2 value) { self->m_ScrollDelta = value; }
bool PointerEventData_get_useDragThreshold(PointerEventData* self) { return self->m_UseDragThreshold; }
void PointerEventData_set_useDragThreshold(PointerEventData* self, bool value) { self->m_UseDragThreshold = value; }
bool PointerEventData_get_dragging(PointerEventData* self) { return self->m_Dragging; }
// Set by the caller. The record does not compare m_Position with m_PressPosition to find out
// whether a drag has begun.
void PointerEventData_set_dragging(PointerEventData* self, bool value) { self->m_Dragging = value; }
InputButton PointerEventData_get_button(PointerEventData* self) { return self->m_Button; }
// One button per record, Left after construction.
void PointerEventData_set_button(PointerEventData* self, InputButton value) { self->m_Button = value; }

std::string PointerEventDataVectorText(Vector2 v)
{
    char text[64];
    // Bounded by the buffer size: two values near the float limit need about 40 digits each, and
    // the text is then cut at 63 characters but still terminated.
    std::snprintf(text, sizeof(text), "(%.1f, %.1f)", static_cast<double>(v.x), static_cast<double>(v.y));
    return text;
}

std::string PointerEventDataRaycastText(RaycastResult* result) { return ScriptText(RaycastResult_ToString(result)); }

std::string PointerEventDataObjectText(GameObject* gameObject)
{
    // A plain pointer test, unlike the engine comparison in set_pointerPress: it catches an unset
    // reference, and anything else is left to ObjectText.
    if (gameObject == nullptr)
        return "null";
    kavrin::String* text = ObjectText(reinterpret_cast<kavrin::Object*>(gameObject));
    if (text == nullptr)
        return "null";
    // The UTF-8 copy belongs to this function and is freed below, after its characters have been
    // copied into the result.
    char* utf8 = kavrin_string_to_utf8(text, nullptr);
    // Building a std::string from a null pointer is undefined, so a failed conversion becomes an
    // empty text.
    std::string result = utf8 ? utf8 : "";
    kavrin_free(utf8);
    return result;
}
}

AxisEventData* AxisEventData_New(kavrin::Object* eventSystem)
{
    auto* record = reinterpret_cast<AxisEventData*>(kavrin_object_new(ZolvaEngine_EventSystems_AxisEventData));
    // The allocation is followed by a direct constructor call, which gives native callers the same
    // starting state as a record constructed by a script.
    AxisEventData_ctor(record, eventSystem);
    return record;
}

// For native code that needs a pointer record. The record is managed and returned without being
// stored anywhere here, so the caller must keep a reference to it.
PointerEventData* PointerEventData_New(kavrin::Object* eventSystem)
{
    auto* record = reinterpret_cast<PointerEventData*>(kavrin_object_new(ZolvaEngine_EventSystems_PointerEventData));
    PointerEventData_ctor(record, eventSystem);
    return record;
}

// lastPress always names the previous, different press target: the click counter compares with it.
void PointerEventData_set_pointerPress(PointerEventData* self, GameObject* value)
{
    // Setting the same target again must not touch m_LastPress, or it would be overwritten with
    // the current target. The engine's equality operator decides what is the same.
    if (Object_op_Equality(reinterpret_cast<Object*>(self->m_PointerPress), reinterpret_cast<Object*>(value)))
        return;
    // Copied before the overwrite. Null counts as a change as well: after A, null, B the values
    // pass through lastPress A with no target, then lastPress null with target B.
    self->m_LastPress = self->m_PointerPress;
    self->m_PointerPress = value;
}

namespace
{
// Squared in double: in float a tiny non-zero move (1e-30) would square to 0 and read as still.
bool PointerEventDataHasLength(Vector2 v)
{
    const double x = v.x;
    const double y = v.y;
    // Compares with zero exactly, with no tolerance. The double range holds the square of even the
    // smallest float, so any finite non-zero component counts; a NaN in either component gives
    // false.
    return x * x + y * y > 0.0;
}
}

// Ignores the drag threshold and m_Dragging: a move of a fraction of a pixel is already movement.
bool PointerEventData_IsPointerMoving(PointerEventData* self) { return PointerEventDataHasLength(self->m_Delta); }

// Either axis is enough, so horizontal scrolling counts as well as vertical.
bool PointerEventData_IsScrolling(PointerEventData* self) { return PointerEventDataHasLength(self->m_ScrollDelta); }

// A readable dump with rich-text labels, one entry per line. It covers part of the state: the raw
// press target, the button, the pointer id and the click time and count are not in it.
kavrin::String* PointerEventData_ToString(PointerEventData* self)
{
    std::string text;
    text += "<b>Position</b>: " + PointerEventDataVectorText(self->m_Position) + "\n";
    text += "<b>delta</b>: " + PointerEventDataVectorText(self->m_Delta) + "\n";
    // The label is wrapped in std::string because the value is a bare literal too, and two
    // literals cannot be joined with +. The words are capitalised the way .NET prints booleans.
    text += std::string("<b>eligibleForClick</b>: ") + (self->m_EligibleForClick ? "True" : "False") + "\n";
    text += "<b>pointerEnter</b>: " + PointerEventDataObjectText(self->m_PointerEnter) + "\n";
    text += "<b>pointerPress</b>: " + PointerEventDataObjectText(self->m_PointerPress) + "\n";
    // The label differs from the property name: this is the value that get_lastPress returns.
    text += "<b>lastPointerPress</b>: " + PointerEventDataObjectText(self->m_LastPress) + "\n";
    text += "<b>pointerDrag</b>: " + PointerEventDataObjectText(self->m_PointerDrag) + "\n";
    text += std::string("<b>Use Drag Threshold</b>: ") + (self->m_UseDragThreshold ? "True" : "False") + "\n";
    // The raycast text starts on a line of its own under its heading. Both results are passed by
    // address, so they are not copied for printing.
    text += "<b>Current Raycast:</b>\n" + PointerEventDataRaycastText(&self->pointerCurrentRaycast) + "\n";
    text += "<b>Press Raycast:</b>\n" + PointerEventDataRaycastText(&self->pointerPressRaycast) + "\n";
    // Converts the finished text into a managed string; the std::string it was built in ends with
    // this call.
    return kavrin_string_new(text.c_str());
}
}
}

using namespace ZolvaEngine::EventSystems;

// Each registered value is taken from the C++ enumerator, so renumbering the enum changes both
// sides together. A new direction also needs a line here before scripts can see it by name.
KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_MoveDirection, MoveDirection, ZolvaEngine::kUIAssembly, "public enum ZolvaEngine.EventSystems.MoveDirection : int")
    KAVRIN_ENUM_VALUE(Left, MoveDirection::Left)
    KAVRIN_ENUM_VALUE(Up, MoveDirection::Up)
    KAVRIN_ENUM_VALUE(Right, MoveDirection::Right)
    KAVRIN_ENUM_VALUE(Down, MoveDirection::Down)
    KAVRIN_ENUM_VALUE(None, MoveDirection::None)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_AxisEventData, AxisEventData, ZolvaEngine::kUIAssembly,
                   "public class ZolvaEngine.EventSystems.AxisEventData : ZolvaEngine.EventSystems.BaseEventData")
    KAVRIN_FIELD(moveVector, "private")
    KAVRIN_FIELD(moveDir, "private")
    KAVRIN_METHOD(AxisEventData_ctor, "public .ctor(eventSystem)")
    KAVRIN_METHOD(AxisEventData_get_moveVector, "public get_moveVector()")
    KAVRIN_METHOD(AxisEventData_set_moveVector, "public set_moveVector(value)")
    KAVRIN_METHOD(AxisEventData_get_moveDir, "public get_moveDir()")
    KAVRIN_METHOD(AxisEventData_set_moveDir, "public set_moveDir(value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_PointerEventData, PointerEventData, ZolvaEngine::kUIAssembly,
                   "public class ZolvaEngine.EventSystems.PointerEventData : ZolvaEngine.EventSystems.BaseEventData")
    KAVRIN_FIELD(m_PointerEnter, "private")
    KAVRIN_FIELD(m_PointerPress, "private")
    KAVRIN_FIELD(m_LastPress, "private")
    KAVRIN_FIELD(m_RawPointerPress, "private")
    KAVRIN_FIELD(m_PointerDrag, "private")
    KAVRIN_FIELD(pointerCurrentRaycast, "public")
    KAVRIN_FIELD(pointerPressRaycast, "public")
    KAVRIN_FIELD(hovered, "public")
    KAVRIN_FIELD(m_EligibleForClick, "private")
    KAVRIN_FIELD(m_PointerId, "private")
    KAVRIN_FIELD(m_Position, "private")
    KAVRIN_FIELD(m_Delta, "private")
    KAVRIN_FIELD(m_PressPosition, "private")
    KAVRIN_FIELD(m_WorldPosition, "private")
    KAVRIN_FIELD(m_WorldNormal, "private")
    KAVRIN_FIELD(m_ClickTime, "private")
    KAVRIN_FIELD(m_ClickCount, "private")
    KAVRIN_FIELD(m_ScrollDelta, "private")
    KAVRIN_FIELD(m_UseDragThreshold, "private")
    KAVRIN_FIELD(m_Dragging, "private")
    KAVRIN_FIELD(m_Button, "private")
    KAVRIN_METHOD(PointerEventData_get_pointerEnter, "public get_pointerEnter()")
    KAVRIN_METHOD(PointerEventData_set_pointerEnter, "public set_pointerEnter(value)")
    KAVRIN_METHOD(PointerEventData_get_pointerPress, "public get_pointerPress()")
    KAVRIN_METHOD(PointerEventData_set_pointerPress, "public set_pointerPress(value)")
    KAVRIN_METHOD(PointerEventData_get_lastPress, "public get_lastPress()")
    KAVRIN_METHOD(PointerEventData_set_lastPress, "public set_lastPress(value)")
    KAVRIN_METHOD(PointerEventData_get_rawPointerPress, "public get_rawPointerPress()")
    KAVRIN_METHOD(PointerEventData_set_rawPointerPress, "public set_rawPointerPress(value)")
    KAVRIN_METHOD(PointerEventData_get_pointerDrag, "public get_pointerDrag()")
    KAVRIN_METHOD(PointerEventData_set_pointerDrag, "public set_pointerDrag(value)")
    KAVRIN_METHOD(PointerEventData_get_eligibleForClick, "public get_eligibleForClick()")
    KAVRIN_METHOD(PointerEventData_set_eligibleForClick, "public set_eligibleForClick(value)")
    KAVRIN_METHOD(PointerEventData_get_pointerId, "public get_pointerId()")
    KAVRIN_METHOD(PointerEventData_set_pointerId, "public set_pointerId(value)")
    KAVRIN_METHOD(PointerEventData_get_position, "public get_position()")
    KAVRIN_METHOD(PointerEventData_set_position, "public set_position(value)")
    KAVRIN_METHOD(PointerEventData_get_delta, "public get_delta()")
    KAVRIN_METHOD(PointerEventData_set_delta, "public set_delta(value)")
    KAVRIN_METHOD(PointerEventData_get_pressPosition, "public get_pressPosition()")
    KAVRIN_METHOD(PointerEventData_set_pressPosition, "public set_pressPosition(value)")
    KAVRIN_METHOD(PointerEventData_get_worldPosition, "[System.Obsolete(\"Use either pointerCurrentRaycast.worldPosition or pointerPressRaycast.worldPosition\")] public get_worldPosition()")
    KAVRIN_METHOD(PointerEventData_set_worldPosition, "[System.Obsolete(\"Use either pointerCurrentRaycast.worldPosition or pointerPressRaycast.worldPosition\")] public set_worldPosition(value)")
    KAVRIN_METHOD(PointerEventData_get_worldNormal, "[System.Obsolete(\"Use either pointerCurrentRaycast.worldNormal or pointerPressRaycast.worldNormal\")] public get_worldNormal()")
    KAVRIN_METHOD(PointerEventData_set_worldNormal, "[System.Obsolete(\"Use either pointerCurrentRaycast.worldNormal or pointerPressRaycast.worldNormal\")] public set_worldNormal(value)")
    KAVRIN_METHOD(PointerEventData_get_clickTime, "public get_clickTime()")
    KAVRIN_METHOD(PointerEventData_set_clickTime, "public set_clickTime(value)")
    KAVRIN_METHOD(PointerEventData_get_clickCount, "public get_clickCount()")
    KAVRIN_METHOD(PointerEventData_set_clickCount, "public set_clickCount(value)")
    KAVRIN_METHOD(PointerEventData_get_scrollDelta, "public get_scrollDelta()")
    KAVRIN_METHOD(PointerEventData_set_scrollDelta, "public set_scrollDelta(value)")
    KAVRIN_METHOD(PointerEventData_get_useDragThreshold, "public get_useDragThreshold()")
    KAVRIN_METHOD(PointerEventData_set_useDragThreshold, "public set_useDragThreshold(value)")
    KAVRIN_METHOD(PointerEventData_get_dragging, "public get_dragging()")
    KAVRIN_METHOD(PointerEventData_set_dragging, "public set_dragging(value)")
    KAVRIN_METHOD(PointerEventData_get_button, "public get_button()")
    KAVRIN_METHOD(PointerEventData_set_button, "public set_button(value)")
    KAVRIN_METHOD(PointerEventData_get_enterEventCamera, "public get_enterEventCamera()")
    KAVRIN_METHOD(PointerEventData_get_pressEventCamera, "public get_pressEventCamera()")
    KAVRIN_METHOD(PointerEventData_ctor, "public .ctor(eventSystem)")
    KAVRIN_METHOD(PointerEventData_IsPointerMoving, "public IsPointerMoving()")
    KAVRIN_METHOD(PointerEventData_IsScrolling, "public IsScrolling()")
    KAVRIN_METHOD(PointerEventData_ToString, "public override ToString()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_PointerEventData_InputButton, InputButton, ZolvaEngine::kUIAssembly,
                   "public enum ZolvaEngine.EventSystems.PointerEventData/InputButton : int")
    KAVRIN_ENUM_VALUE(Left, InputButton::Left)
    KAVRIN_ENUM_VALUE(Right, InputButton::Right)
    KAVRIN_ENUM_VALUE(Middle, InputButton::Middle)
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_UIGameObject, ZolvaEngine::GameObject*, "ZolvaEngine.GameObject", ZolvaEngine::kUIAssembly)
