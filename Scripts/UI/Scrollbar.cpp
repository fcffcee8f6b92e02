// ZolvaEngine.UI.Scrollbar: a selectable whose value in [0, 1] places a handle inside the handle's
// parent rectangle and whose size says what fraction of the content is in view. Dragging the
// handle, pressing beside it (paging once a frame while held) and moves along its axis change it.

#include "Scripts/UI/Selectable.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <cmath>

namespace ZolvaEngine
{
namespace UI
{
namespace
{
using EventSystems::AxisEventData;
using EventSystems::InputButton;
using EventSystems::MoveDirection;
using EventSystems::PointerEventData;

// Clears the event's own argument array before the shared event base is initialised.
void ScrollEvent_ctor(ScrollEvent* self)
{
    self->base.m_ArgumentArray = nullptr;
    Events::ZolvaEventBase_Init(&self->base.base);
}

// Sets the defaults of a bar that reads left to right, sits at 0 and shows a fifth of its content.
// The container stays null until Scrollbar_UpdateCachedReferences runs, from OnEnable or when a
// handle is assigned.
void Scrollbar_ctor(Scrollbar* self)
{
    self->m_HandleRect = nullptr;
    self->m_Direction = ScrollbarDirection::LeftToRight;
    self->m_Value = 0.0f;
    self->m_Size = 0.2f;
    self->m_NumberOfSteps = 0;
    // Allocation and construction are separate steps here, so the new event has to go through
    // ScrollEvent_ctor before anything uses it.
    self->m_OnValueChanged = reinterpret_cast<ScrollEvent*>(kavrin_object_new(ZolvaEngine_UI_Scrollbar_ScrollEvent));
    ScrollEvent_ctor(self->m_OnValueChanged);
    self->m_ContainerRect = nullptr;
    self->m_Offset = Vector2{0.0f, 0.0f};
    self->m_PointerDownRepeat = nullptr;
    self->isPointerDownAndNotDragging = false;
    Selectable_ctor(&self->base);
}

bool ScrollbarIsActive(Scrollbar* self) { return EventSystems::UIBehaviour_IsActive_Virtual(&self->base.base); }

// The two left/right directions give the horizontal axis, and every other direction value falls
// through to vertical.
ScrollbarAxis Scrollbar_get_axis(Scrollbar* self)
{
    return self->m_Direction == ScrollbarDirection::LeftToRight || self->m_Direction == ScrollbarDirection::RightToLeft ? ScrollbarAxis::Horizontal
                                                                                                                       : ScrollbarAxis::Vertical;
}

// True for the directions where value 0 rests at the high-coordinate end: the right edge for
// RightToLeft, the top for TopToBottom. Dragging, paging, moves and handle placement all depend on
// this answer.
bool Scrollbar_get_reverseValue(Scrollbar* self)
{
    return self->m_Direction == ScrollbarDirection::RightToLeft || self->m_Direction == ScrollbarDirection::TopToBottom;
}

RectTransform* Scrollbar_get_handleRect(Scrollbar* self) { return self->m_HandleRect; }
ScrollbarDirection Scrollbar_get_direction(Scrollbar* self) { return self->m_Direction; }
int32_t Scrollbar_get_numberOfSteps(Scrollbar* self) { return self->m_NumberOfSteps; }
ScrollEvent* Scrollbar_get_onValueChanged(Scrollbar* self) { return self->m_OnValueChanged; }
// Swaps the whole event object, so listeners held by the previous one are not carried over and
// later changes are raised on the new one.
void Scrollbar_set_onValueChanged(Scrollbar* self, ScrollEvent* value) { self->m_OnValueChanged = value; }

void Scrollbar_SetOne(Scrollbar* self, float input) { Scrollbar_Set(self, input, true); }

// The canvas callbacks are empty because the handle is placed directly by Scrollbar_UpdateVisuals
// whenever state changes, with no work left for a rebuild pass.
void Scrollbar_Rebuild(Scrollbar*, CanvasUpdate) {}
void Scrollbar_LayoutComplete(Scrollbar*) {}
void Scrollbar_GraphicUpdateComplete(Scrollbar*) {}
Transform* Scrollbar_get_transform(Scrollbar* self) { return Component_get_transform(&self->base.base.base.base.base); }

// The container has to be found first, since UpdateVisuals places nothing without it. Set then
// clamps the stored value without raising the event. The last call is still needed because Set
// returns early when the value has not changed.
void Scrollbar_OnEnable(Scrollbar* self)
{
    Selectable_OnEnable(&self->base);
    Scrollbar_UpdateCachedReferences(self);
    Scrollbar_Set(self, self->m_Value, false);
    Scrollbar_UpdateVisuals(self);
}

// Lets go of the driven handle properties before the base class handles the disable.
void Scrollbar_OnDisable(Scrollbar* self)
{
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    Selectable_OnDisable(&self->base);
}

// Places the handle again after a resize, but only while the bar is active.
void Scrollbar_OnRectTransformDimensionsChange(Scrollbar* self)
{
    if (ScrollbarIsActive(self))
        Scrollbar_UpdateVisuals(self);
}

// Reads eventData only after the active and interactable checks pass. It does no null check
// itself, so the handlers make theirs before calling it.
bool Scrollbar_MayDrag(Scrollbar* self, PointerEventData* eventData)
{
    return ScrollbarIsActive(self) && Selectable_IsInteractable_Virtual(&self->base) && eventData->m_Button == InputButton::Left;
}

// Turns the pointer position into a value. Take a container 200 wide with xMin -100, size 0.2, a
// handle 40 wide with zero sizeDelta, and the cursor at local x 20 with no offset. The centre is
// 120 and the corner 120 - 20 = 100, with 200 * 0.8 = 160 of travel. LeftToRight gives 100 / 160 =
// 0.625 and RightToLeft gives 0.375.
void Scrollbar_UpdateDrag(Scrollbar* self, PointerEventData* eventData)
{
    if (eventData->m_Button != InputButton::Left)
        return;
    if (UISelectableIsNone(self->m_ContainerRect))
        return;
    Vector2 localCursor{};
    // If the pointer cannot be mapped into the container's plane, the value stays as it was.
    if (!UISelectableScreenPointToLocal(self->m_ContainerRect, eventData->m_Position, EventSystems::PointerEventData_get_pressEventCamera(eventData),
                                        localCursor))
        return;
    const Rect container = UISelectableRect(self->m_ContainerRect);
    const Rect handle = UISelectableRect(self->m_HandleRect);
    const Vector2 handleSizeDelta = RectTransform_get_sizeDelta(self->m_HandleRect);
    // Taking away m_Offset keeps the grabbed point of the handle under the cursor. Taking away the
    // container's minimum makes the result count from its low corner, whatever its pivot.
    const Vector2 centre{localCursor.x - self->m_Offset.x - container.m_XMin, localCursor.y - self->m_Offset.y - container.m_YMin};
    // Steps back from the handle's centre to its low edge. Removing sizeDelta leaves the part of
    // the size that comes from the anchors, which is the part the value positions.
    const Vector2 corner{centre.x - (handle.m_Width - handleSizeDelta.x) * 0.5f, centre.y - (handle.m_Height - handleSizeDelta.y) * 0.5f};
    const float parentSize = Scrollbar_get_axis(self) == ScrollbarAxis::Horizontal ? container.m_Width : container.m_Height;
    // The handle fills m_Size of the track, so its low edge can travel only over the rest. This
    // length is what maps to values 0 to 1.
    const float remainingSize = parentSize * (1.0f - self->m_Size);
    // No room left along the axis (or a NaN size): the drag changes nothing.
    if (!(remainingSize > 0.0f))
        return;
    float result = 0.0f;
    switch (self->m_Direction)
    {
    case ScrollbarDirection::LeftToRight:
        result = corner.x / remainingSize;
        break;
    case ScrollbarDirection::RightToLeft:
        result = 1.0f - corner.x / remainingSize;
        break;
    case ScrollbarDirection::BottomToTop:
        result = corner.y / remainingSize;
        break;
    case ScrollbarDirection::TopToBottom:
        result = 1.0f - corner.y / remainingSize;
        break;
    }
    // The result can fall outside 0 to 1 when the cursor passes an end of the track. Set clamps
    // it, which holds the handle at that end.
    Scrollbar_Set(self, result, true);
}

// Switches off the drag threshold for this pointer, so the handle follows small movements instead
// of waiting for a minimum distance.
void Scrollbar_OnInitializePotentialDrag(Scrollbar*, PointerEventData* eventData)
{
    if (eventData == nullptr)
        kavrin_raise_null_reference();
    eventData->m_UseDragThreshold = false;
}

void Scrollbar_OnBeginDrag(Scrollbar* self, PointerEventData* eventData)
{
    if (eventData == nullptr)
        kavrin_raise_null_reference();
    // Cleared before the checks below, so held-press paging ends even when this drag is then
    // turned down.
    self->isPointerDownAndNotDragging = false;
    if (!Scrollbar_MayDrag(self, eventData) || UISelectableIsNone(self->m_ContainerRect))
        return;
    // A drag that starts beside the handle keeps this zero offset, and UpdateDrag then centres the
    // handle on the cursor.
    self->m_Offset = Vector2{0.0f, 0.0f};
    if (UISelectableContainsScreenPoint(self->m_HandleRect, eventData->m_Position, EventSystems::PointerEventData_get_enterEventCamera(eventData)))
    {
        Vector2 localMousePos{};
        if (UISelectableScreenPointToLocal(self->m_HandleRect, eventData->m_Position, EventSystems::PointerEventData_get_pressEventCamera(eventData),
                                           localMousePos))
        {
            const Rect handle = UISelectableRect(self->m_HandleRect);
            // Measures the grab point from the handle's centre, not its pivot, because UpdateDrag
            // works from the centre. With xMin -20, width 40 and a grab at local x 5, the centre
            // is 0 and the offset 5.
            self->m_Offset = Vector2{localMousePos.x - (handle.m_XMin + handle.m_Width * 0.5f), localMousePos.y - (handle.m_YMin + handle.m_Height * 0.5f)};
        }
    }
}

void Scrollbar_OnDrag(Scrollbar* self, PointerEventData* eventData)
{
    if (eventData == nullptr)
        kavrin_raise_null_reference();
    if (!Scrollbar_MayDrag(self, eventData))
        return;
    if (!UISelectableIsNone(self->m_ContainerRect))
        Scrollbar_UpdateDrag(self, eventData);
}

// Coroutine started by OnPointerDown that makes at most one page step per pass. It keeps using
// self and eventData across frames, so both must outlive it. The loop ends once OnBeginDrag or
// OnPointerUp has cleared the flag.
kavrin::IEnumerator* Scrollbar_ClickRepeat(Scrollbar* self, PointerEventData* eventData)
{
    while (self->isPointerDownAndNotDragging)
    {
        // Once the handle lies under the pointer, paging pauses but the loop keeps running. It
        // resumes if the two separate while the press is still held.
        if (!UISelectableContainsScreenPoint(self->m_HandleRect, eventData->m_Position, EventSystems::PointerEventData_get_enterEventCamera(eventData)))
        {
            Vector2 localMousePos{};
            if (UISelectableScreenPointToLocal(self->m_HandleRect, eventData->m_Position,
                                               EventSystems::PointerEventData_get_pressEventCamera(eventData), localMousePos))
            {
                // One page towards the pointer: the sign follows the side of the handle it lies on.
                const float axisCoordinate = Scrollbar_get_axis(self) == ScrollbarAxis::Horizontal ? localMousePos.x : localMousePos.y;
                // The point is in the handle's own space, where zero is its pivot, so a negative
                // coordinate means left of or below the pivot.
                const bool lowSide = axisCoordinate < 0.0f;
                // In a reversed bar the low side holds the higher values. With RightToLeft and a
                // press left of the handle, both sides of the comparison are true, so the value
                // increases and the handle moves left.
                const bool decrease = lowSide != Scrollbar_get_reverseValue(self);
                // A page equals the visible fraction: from 0.5 with size 0.2 the request is 0.3 or
                // 0.7. Requests beyond the ends are clamped by Set.
                Scrollbar_set_value(self, decrease ? Scrollbar_get_value(self) - self->m_Size : Scrollbar_get_value(self) + self->m_Size);
            }
        }
        co_yield reinterpret_cast<WaitForEndOfFrame*>(kavrin_object_new(ZolvaEngine_WaitForEndOfFrame));
    }
    if (self->m_PointerDownRepeat != nullptr)
        MonoBehaviour_StopCoroutine(&self->base.base.base, self->m_PointerDownRepeat);
}

// A press that MayDrag rejects does not reach the base class either, so it causes no pressed state
// and no paging.
void Scrollbar_OnPointerDown(Scrollbar* self, PointerEventData* eventData)
{
    if (eventData == nullptr)
        kavrin_raise_null_reference();
    if (!Scrollbar_MayDrag(self, eventData))
        return;
    Selectable_OnPointerDown(&self->base, eventData);
    // Must be set before the coroutine starts, because ClickRepeat tests the flag on entry and
    // would finish without paging.
    self->isPointerDownAndNotDragging = true;
    self->m_PointerDownRepeat = MonoBehaviour_StartCoroutine(&self->base.base.base, Scrollbar_ClickRepeat(self, eventData));
}

// Runs with no button or state check, so the base class sees each release and the paging loop
// stops at its next test of the flag.
void Scrollbar_OnPointerUp(Scrollbar* self, PointerEventData* eventData)
{
    Selectable_OnPointerUp(&self->base, eventData);
    self->isPointerDownAndNotDragging = false;
}

// A move either changes the value or is passed to the base class for navigation. An inactive or
// non-interactable bar goes straight to the base class.
void Scrollbar_OnMove(Scrollbar* self, AxisEventData* eventData)
{
    if (!ScrollbarIsActive(self) || !Selectable_IsInteractable_Virtual(&self->base))
    {
        Selectable_OnMove(&self->base, eventData);
        return;
    }
    if (eventData == nullptr)
        kavrin_raise_null_reference();
    const bool horizontal = Scrollbar_get_axis(self) == ScrollbarAxis::Horizontal;
    const bool reverse = Scrollbar_get_reverseValue(self);
    const float step = Scrollbar_get_stepSize(self);
    bool navigate = false;
    // The sign of steps gives the direction of change and navigate reports that the move is not
    // for the value. With five steps and a value of 0.5, one positive step asks for 0.75. Zero
    // steps without navigate does nothing.
    const int32_t steps = Selectable_AxisMoveStep(&self->base, eventData->moveDir, horizontal, reverse, navigate);
    if (navigate)
        Selectable_OnMove(&self->base, eventData);
    else if (steps != 0)
        Scrollbar_Set(self, Scrollbar_get_value(self) + static_cast<float>(steps) * step, true);
}

// With automatic navigation, moves along the bar's axis change the value instead of navigating.
Selectable* Scrollbar_FindSelectableOnLeft(Scrollbar* self)
{
    return Selectable_AxisNeighbour(&self->base, MoveDirection::Left, Scrollbar_get_axis(self) == ScrollbarAxis::Horizontal);
}
Selectable* Scrollbar_FindSelectableOnRight(Scrollbar* self)
{
    return Selectable_AxisNeighbour(&self->base, MoveDirection::Right, Scrollbar_get_axis(self) == ScrollbarAxis::Horizontal);
}
Selectable* Scrollbar_FindSelectableOnUp(Scrollbar* self)
{
    // The flag is the same one passed for left and right: it describes the bar's axis, not whether
    // that axis matches the direction asked for.
    return Selectable_AxisNeighbour(&self->base, MoveDirection::Up, Scrollbar_get_axis(self) == ScrollbarAxis::Horizontal);
}
Selectable* Scrollbar_FindSelectableOnDown(Scrollbar* self)
{
    return Selectable_AxisNeighbour(&self->base, MoveDirection::Down, Scrollbar_get_axis(self) == ScrollbarAxis::Horizontal);
}

// Changes the direction and, on request, flips the layout to match. LeftToRight to BottomToTop
// changes only the axis, while LeftToRight to RightToLeft changes only the reversal.
void Scrollbar_SetDirection(Scrollbar* self, ScrollbarDirection direction, bool includeRectLayouts)
{
    // The old axis and reversal are read first, because both are derived from m_Direction, which
    // the setter overwrites.
    const ScrollbarAxis oldAxis = Scrollbar_get_axis(self);
    const bool oldReverse = Scrollbar_get_reverseValue(self);
    Scrollbar_set_direction(self, direction);
    if (includeRectLayouts)
        Selectable_FlipLayoutForDirection(Scrollbar_get_transform(self), Scrollbar_get_axis(self) != oldAxis, Scrollbar_get_reverseValue(self) != oldReverse,
                                          static_cast<int32_t>(Scrollbar_get_axis(self)));
}
}

// Snapping happens on reading, while m_Value keeps the unsnapped number. With five steps there are
// four intervals, so a stored 0.4 becomes 1.6, rounds to 2 and reads as 0.5. A step count of 0 or
// 1 leaves the value continuous.
float Scrollbar_get_value(Scrollbar* self)
{
    float val = self->m_Value;
    if (self->m_NumberOfSteps > 1)
    {
        const float intervals = static_cast<float>(self->m_NumberOfSteps - 1);
        // rint rounds halves to the even whole number.
        val = std::rint(val * intervals) / intervals;
    }
    return val;
}

void Scrollbar_set_value(Scrollbar* self, float value) { Scrollbar_Set(self, value, true); }

// Common path for value changes from code, dragging, paging and moves. The clamped input is stored
// even when the early return skips the redraw and the event. With five steps, going from a stored
// 0.4 to 0.45 still notifies, since 0.4 is compared with the stepped 0.5.
void Scrollbar_Set(Scrollbar* self, float input, bool sendCallback)
{
    const float currentValue = self->m_Value;
    self->m_Value = Mathf_Clamp01(input);
    // Kept as designed: the previous value is compared unstepped with the new stepped one, so with
    // steps a change that steps back to the same value can still notify.
    if (currentValue == Scrollbar_get_value(self))
        return;
    // The handle is moved before the event goes out, so listeners find it already in its new
    // place.
    Scrollbar_UpdateVisuals(self);
    if (sendCallback)
    {
        UISelectableAddMarker("Scrollbar.value", reinterpret_cast<Object*>(self));
        // Listeners receive the stepped value, which can differ from the stored m_Value.
        Events::ZolvaEvent1_Invoke<float>(&self->m_OnValueChanged->base, Scrollbar_get_value(self));
    }
}

float Scrollbar_get_size(Scrollbar* self) { return self->m_Size; }
void Scrollbar_set_size(Scrollbar* self, float value)
{
    // Clamping comes before the comparison, so asking for 1.5 when the size is already 1 does
    // nothing. A size change moves the handle but does not raise the value event.
    if (SetStructIfChanged(self->m_Size, Mathf_Clamp01(value)))
        Scrollbar_UpdateVisuals(self);
}

// The new count is stored before Set runs, because reading the value depends on it. Going from no
// steps to three with 0.3 stored makes the value read 0.5, so listeners are told 0.5.
void Scrollbar_set_numberOfSteps(Scrollbar* self, int32_t value)
{
    if (!SetStructIfChanged(self->m_NumberOfSteps, value))
        return;
    Scrollbar_Set(self, self->m_Value, true);
    // Needed as well as Set, which returns before drawing when its comparison finds no change.
    Scrollbar_UpdateVisuals(self);
}

// Distance covered by one move: 0.25 with five steps, or a fixed 0.1 when the value is continuous.
float Scrollbar_get_stepSize(Scrollbar* self) { return self->m_NumberOfSteps > 1 ? 1.0f / static_cast<float>(self->m_NumberOfSteps - 1) : 0.1f; }

// The container belongs to the handle, so it is looked up again before drawing. UpdateVisuals
// clears the tracker before its own checks, so the old handle is released even when the new one is
// none.
void Scrollbar_set_handleRect(Scrollbar* self, RectTransform* value)
{
    if (!SetPropertyUtility_SetEngineClass(self->m_HandleRect, value))
        return;
    Scrollbar_UpdateCachedReferences(self);
    Scrollbar_UpdateVisuals(self);
}

// Only the handle is placed again here; flipping the surrounding layout is left to
// Scrollbar_SetDirection.
void Scrollbar_set_direction(Scrollbar* self, ScrollbarDirection value)
{
    if (SetStructIfChanged(self->m_Direction, value))
        Scrollbar_UpdateVisuals(self);
}

void Scrollbar_UpdateCachedReferences(Scrollbar* self)
{
    // Reset first, so a missing handle or a handle without a parent leaves no stale container.
    // Dragging and drawing both do nothing while it is null.
    self->m_ContainerRect = nullptr;
    if (UISelectableIsNone(self->m_HandleRect))
        return;
    Transform* parent = Transform_get_parent(&self->m_HandleRect->base);
    if (parent != nullptr)
        self->m_ContainerRect = reinterpret_cast<RectTransform*>(Component_GetComponentOf(&parent->base, ZolvaEngine_RectTransform));
}

// Places the handle through its anchors, as fractions of the parent. With value 0.25 and size 0.2,
// movement is 0.25 * 0.8 = 0.2, so the anchors run from 0.2 to 0.4, or from 0.6 to 0.8 when
// reversed.
void Scrollbar_UpdateVisuals(Scrollbar* self)
{
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    if (UISelectableIsNone(self->m_ContainerRect) || UISelectableIsNone(self->m_HandleRect))
        return;
    // Registers the handle as driven by this bar. The clear above drops the previous registration,
    // so repeated calls do not pile up entries.
    DrivenRectTransformTracker_Add(&self->m_Tracker, reinterpret_cast<Object*>(self), &self->m_HandleRect->base, 3840);
    // The axis that is not scrolled keeps anchors 0 and 1, which spans the handle across the full
    // width or height of the bar.
    Vector2 anchorMin{0.0f, 0.0f};
    Vector2 anchorMax{1.0f, 1.0f};
    const float size = self->m_Size;
    const float movement = Scrollbar_get_value(self) * (1.0f - size);
    // These references point into anchorMin and anchorMax, so the branches below write the chosen
    // component directly.
    float& minOnAxis = Scrollbar_get_axis(self) == ScrollbarAxis::Horizontal ? anchorMin.x : anchorMin.y;
    float& maxOnAxis = Scrollbar_get_axis(self) == ScrollbarAxis::Horizontal ? anchorMax.x : anchorMax.y;
    if (Scrollbar_get_reverseValue(self))
    {
        minOnAxis = 1.0f - movement - size;
        maxOnAxis = 1.0f - movement;
    }
    else
    {
        minOnAxis = movement;
        maxOnAxis = movement + size;
    }
    RectTransform_set_anchorMin(self->m_HandleRect, anchorMin);
    RectTransform_set_anchorMax(self->m_HandleRect, anchorMax);
}
}
}

using namespace ZolvaEngine::UI;

// The registrations from here on pair the C++ types, fields and functions with their declarations.
// Serialized fields hold the bar's settings, and the NonSerialized ones hold working state such as
// the container and drag offset. Scrollbar_SetOne and Scrollbar_Set are both registered as
// overloads of Set. The Axis values matter too, because SetDirection passes the axis on as an
// integer.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Scrollbar_Direction, ScrollbarDirection, ZolvaEngine::kUIAssembly, "public enum ZolvaEngine.UI.Scrollbar/Direction : int")
    KAVRIN_ENUM_VALUE(LeftToRight, 0)
    KAVRIN_ENUM_VALUE(RightToLeft, 1)
    KAVRIN_ENUM_VALUE(BottomToTop, 2)
    KAVRIN_ENUM_VALUE(TopToBottom, 3)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Scrollbar_Axis, ScrollbarAxis, ZolvaEngine::kUIAssembly, "private enum ZolvaEngine.UI.Scrollbar/Axis : int")
    KAVRIN_ENUM_VALUE(Horizontal, 0)
    KAVRIN_ENUM_VALUE(Vertical, 1)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Scrollbar_ScrollEvent, ScrollEvent, ZolvaEngine::kUIAssembly,
                   "[System.Serializable] public class ZolvaEngine.UI.Scrollbar/ScrollEvent : ZolvaEngine.Events.ZolvaEvent`1<float>")
    KAVRIN_METHOD(ScrollEvent_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Scrollbar, Scrollbar, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"UI/Scrollbar\", 34)] public class ZolvaEngine.UI.Scrollbar : ZolvaEngine.UI.Selectable, "
                   "ZolvaEngine.EventSystems.IBeginDragHandler, ZolvaEngine.EventSystems.IDragHandler, "
                   "ZolvaEngine.EventSystems.IInitializePotentialDragHandler, ZolvaEngine.UI.ICanvasElement")
    KAVRIN_FIELD(m_HandleRect, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Direction, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Value, "[ZolvaEngine.Range(0, 1)] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Size, "[ZolvaEngine.Range(0, 1)] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_NumberOfSteps, "[ZolvaEngine.Range(0, 11)] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_OnValueChanged, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_ContainerRect, "[NonSerialized] private")
    KAVRIN_FIELD(m_Offset, "[NonSerialized] private")
    KAVRIN_FIELD(m_Tracker, "[NonSerialized] private")
    KAVRIN_FIELD(m_PointerDownRepeat, "[NonSerialized] private")
    KAVRIN_FIELD(isPointerDownAndNotDragging, "[NonSerialized] private")
    KAVRIN_METHOD(Scrollbar_ctor, "protected .ctor()")
    KAVRIN_METHOD(Scrollbar_get_handleRect, "public get_handleRect()")
    KAVRIN_METHOD(Scrollbar_set_handleRect, "public set_handleRect(value)")
    KAVRIN_METHOD(Scrollbar_get_direction, "public get_direction()")
    KAVRIN_METHOD(Scrollbar_set_direction, "public set_direction(value)")
    KAVRIN_METHOD(Scrollbar_get_value, "public get_value()")
    KAVRIN_METHOD(Scrollbar_set_value, "public set_value(value)")
    KAVRIN_METHOD(Scrollbar_get_size, "public get_size()")
    KAVRIN_METHOD(Scrollbar_set_size, "public set_size(value)")
    KAVRIN_METHOD(Scrollbar_get_numberOfSteps, "public get_numberOfSteps()")
    KAVRIN_METHOD(Scrollbar_set_numberOfSteps, "public set_numberOfSteps(value)")
    KAVRIN_METHOD(Scrollbar_get_onValueChanged, "public get_onValueChanged()")
    KAVRIN_METHOD(Scrollbar_set_onValueChanged, "public set_onValueChanged(value)")
    KAVRIN_METHOD(Scrollbar_get_stepSize, "private get_stepSize()")
    KAVRIN_METHOD(Scrollbar_Rebuild, "public virtual Rebuild(executing)")
    KAVRIN_METHOD(Scrollbar_LayoutComplete, "public virtual LayoutComplete()")
    KAVRIN_METHOD(Scrollbar_GraphicUpdateComplete, "public virtual GraphicUpdateComplete()")
    KAVRIN_METHOD(Scrollbar_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(Scrollbar_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(Scrollbar_UpdateCachedReferences, "private UpdateCachedReferences()")
    KAVRIN_METHOD(Scrollbar_SetOne, "private Set(input)")
    KAVRIN_METHOD(Scrollbar_Set, "private Set(input, sendCallback)")
    KAVRIN_METHOD(Scrollbar_OnRectTransformDimensionsChange, "protected override OnRectTransformDimensionsChange()")
    KAVRIN_METHOD(Scrollbar_get_axis, "private get_axis()")
    KAVRIN_METHOD(Scrollbar_get_reverseValue, "private get_reverseValue()")
    KAVRIN_METHOD(Scrollbar_UpdateVisuals, "private UpdateVisuals()")
    KAVRIN_METHOD(Scrollbar_UpdateDrag, "private UpdateDrag(eventData)")
    KAVRIN_METHOD(Scrollbar_MayDrag, "private MayDrag(eventData)")
    KAVRIN_METHOD(Scrollbar_OnBeginDrag, "public virtual OnBeginDrag(eventData)")
    KAVRIN_METHOD(Scrollbar_OnDrag, "public virtual OnDrag(eventData)")
    KAVRIN_METHOD(Scrollbar_OnPointerDown, "public override OnPointerDown(eventData)")
    KAVRIN_METHOD(Scrollbar_ClickRepeat, "protected ClickRepeat(eventData)")
    KAVRIN_METHOD(Scrollbar_OnPointerUp, "public override OnPointerUp(eventData)")
    KAVRIN_METHOD(Scrollbar_OnMove, "public override OnMove(eventData)")
    KAVRIN_METHOD(Scrollbar_FindSelectableOnLeft, "public override FindSelectableOnLeft()")
    KAVRIN_METHOD(Scrollbar_FindSelectableOnRight, "public override FindSelectableOnRight()")
    KAVRIN_METHOD(Scrollbar_FindSelectableOnUp, "public override FindSelectableOnUp()")
    KAVRIN_METHOD(Scrollbar_FindSelectableOnDown, "public override FindSelectableOnDown()")
    KAVRIN_METHOD(Scrollbar_OnInitializePotentialDrag, "public virtual OnInitializePotentialDrag(eventData)")
    KAVRIN_METHOD(Scrollbar_SetDirection, "public SetDirection(direction, includeRectLayouts)")
    KAVRIN_METHOD(Scrollbar_get_transform, "public get_transform()")
KAVRIN_END_CLASS()
