// ZolvaEngine.UI.Slider: a selectable holding a value between a minimum and a maximum, optionally
// whole numbers only. A fill rectangle (stretched, or a filled image's amount) and a handle show
// it; pressing and dragging along the track and moves along its axis change it.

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

void SliderEvent_ctor(SliderEvent* self)
{
    self->base.m_ArgumentArray = nullptr;
    Events::ZolvaEventBase_Init(&self->base.base);
}

void Slider_ctor(Slider* self)
{
    self->m_FillRect = nullptr;
    self->m_HandleRect = nullptr;
    self->m_Direction = SliderDirection::LeftToRight;
    self->m_MinValue = 0.0f;
    self->m_MaxValue = 1.0f;
    self->m_WholeNumbers = false;
    self->m_Value = 0.0f;
    self->m_OnValueChanged = reinterpret_cast<SliderEvent*>(kavrin_object_new(ZolvaEngine_UI_Slider_SliderEvent));
    SliderEvent_ctor(self->m_OnValueChanged);
    self->m_Offset = Vector2{0.0f, 0.0f};
    Selectable_ctor(&self->base);
}

bool SliderIsActive(Slider* self) { return EventSystems::UIBehaviour_IsActive_Virtual(&self->base.base); }

Transform* Slider_get_transform(Slider* self) { return Component_get_transform(&self->base.base.base.base.base); }

SliderAxis Slider_get_axis(Slider* self)
{
    return self->m_Direction == SliderDirection::LeftToRight || self->m_Direction == SliderDirection::RightToLeft ? SliderAxis::Horizontal
                                                                                                                 : SliderAxis::Vertical;
}

bool Slider_get_reverseValue(Slider* self)
{
    return self->m_Direction == SliderDirection::RightToLeft || self->m_Direction == SliderDirection::TopToBottom;
}

float& SliderOnAxis(Vector2& v, SliderAxis axis) { return axis == SliderAxis::Horizontal ? v.x : v.y; }

bool SliderFillIsFilledImage(Slider* self) { return !UISelectableIsNone(self->m_FillImage) && Image_get_type(self->m_FillImage) == ImageType::Filled; }

RectTransform* Slider_get_fillRect(Slider* self) { return self->m_FillRect; }
RectTransform* Slider_get_handleRect(Slider* self) { return self->m_HandleRect; }
SliderDirection Slider_get_direction(Slider* self) { return self->m_Direction; }
float Slider_get_minValue(Slider* self) { return self->m_MinValue; }
float Slider_get_maxValue(Slider* self) { return self->m_MaxValue; }
bool Slider_get_wholeNumbers(Slider* self) { return self->m_WholeNumbers; }
SliderEvent* Slider_get_onValueChanged(Slider* self) { return self->m_OnValueChanged; }
void Slider_set_onValueChanged(Slider* self, SliderEvent* value) { self->m_OnValueChanged = value; }

float Slider_get_value(Slider* self) { return self->m_WholeNumbers ? std::rint(self->m_Value) : self->m_Value; }
void Slider_set_value(Slider* self, float value) { Slider_Set_Virtual(self, value, true); }
void Slider_SetOne(Slider* self, float input) { Slider_Set_Virtual(self, input, true); }

void Slider_Set(Slider* self, float input, bool sendCallback)
{
    const float newValue = Slider_ClampValue(self, input);
    if (self->m_Value == newValue)
        return;
    self->m_Value = newValue;
    Slider_UpdateVisuals(self);
    if (sendCallback)
    {
        UISelectableAddMarker("Slider.value", reinterpret_cast<Object*>(self));
        Events::ZolvaEvent1_Invoke<float>(&self->m_OnValueChanged->base, newValue);
    }
}

void Slider_Rebuild(Slider*, CanvasUpdate) {}
void Slider_LayoutComplete(Slider*) {}
void Slider_GraphicUpdateComplete(Slider*) {}

void Slider_UpdateCachedReferences(Slider* self)
{
    RectTransform* own = reinterpret_cast<RectTransform*>(kavrin_object_castclass(reinterpret_cast<kavrin::Object*>(Slider_get_transform(self)),
                                                                                  ZolvaEngine_RectTransform));
    if (!UISelectableIsNone(self->m_FillRect) && self->m_FillRect != own)
    {
        self->m_FillTransform = &self->m_FillRect->base;
        self->m_FillImage = reinterpret_cast<Image*>(Component_GetComponentOf(&self->m_FillRect->base.base, ZolvaEngine_UI_Image));
        if (Transform* parent = Transform_get_parent(self->m_FillTransform))
            self->m_FillContainerRect = reinterpret_cast<RectTransform*>(Component_GetComponentOf(&parent->base, ZolvaEngine_RectTransform));
    }
    else
    {
        self->m_FillRect = nullptr;
        self->m_FillContainerRect = nullptr;
        self->m_FillImage = nullptr;
    }
    if (!UISelectableIsNone(self->m_HandleRect) && self->m_HandleRect != own)
    {
        self->m_HandleTransform = &self->m_HandleRect->base;
        if (Transform* parent = Transform_get_parent(self->m_HandleTransform))
            self->m_HandleContainerRect = reinterpret_cast<RectTransform*>(Component_GetComponentOf(&parent->base, ZolvaEngine_RectTransform));
    }
    else
    {
        self->m_HandleRect = nullptr;
        self->m_HandleContainerRect = nullptr;
    }
}

void Slider_OnEnable(Slider* self)
{
    Selectable_OnEnable(&self->base);
    Slider_UpdateCachedReferences(self);
    Slider_Set_Virtual(self, self->m_Value, false);
    Slider_UpdateVisuals(self);
}

void Slider_OnDisable(Slider* self)
{
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    Selectable_OnDisable(&self->base);
}

void Slider_OnDidApplyAnimationProperties(Slider* self)
{
    // The last drawn visuals are the record of the value before the animation wrote it.
    self->m_Value = Slider_ClampValue(self, self->m_Value);
    float oldNormalizedValue = Slider_get_normalizedValue(self);
    const SliderAxis axis = Slider_get_axis(self);
    if (!UISelectableIsNone(self->m_FillContainerRect))
    {
        if (SliderFillIsFilledImage(self))
        {
            oldNormalizedValue = Image_get_fillAmount(self->m_FillImage);
        }
        else
        {
            Vector2 anchorMin = RectTransform_get_anchorMin(self->m_FillRect);
            Vector2 anchorMax = RectTransform_get_anchorMax(self->m_FillRect);
            oldNormalizedValue = Slider_get_reverseValue(self) ? 1.0f - SliderOnAxis(anchorMin, axis) : SliderOnAxis(anchorMax, axis);
        }
    }
    else if (!UISelectableIsNone(self->m_HandleContainerRect))
    {
        Vector2 anchorMin = RectTransform_get_anchorMin(self->m_HandleRect);
        oldNormalizedValue = Slider_get_reverseValue(self) ? 1.0f - SliderOnAxis(anchorMin, axis) : SliderOnAxis(anchorMin, axis);
    }
    Slider_UpdateVisuals(self);
    if (oldNormalizedValue != Slider_get_normalizedValue(self))
    {
        UISelectableAddMarker("Slider.value", reinterpret_cast<Object*>(self));
        Events::ZolvaEvent1_Invoke<float>(&self->m_OnValueChanged->base, self->m_Value);
    }
}

void Slider_OnRectTransformDimensionsChange(Slider* self)
{
    if (SliderIsActive(self))
        Slider_UpdateVisuals(self);
}

void Slider_UpdateDrag(Slider* self, PointerEventData* eventData, Camera* cam)
{
    RectTransform* clickRect = !UISelectableIsNone(self->m_HandleContainerRect) ? self->m_HandleContainerRect : self->m_FillContainerRect;
    if (UISelectableIsNone(clickRect))
        return;
    const Rect track = UISelectableRect(clickRect);
    Vector2 trackSize{track.m_Width, track.m_Height};
    const SliderAxis axis = Slider_get_axis(self);
    // A track without length along the axis (or a NaN one) cannot be dragged along.
    if (!(SliderOnAxis(trackSize, axis) > 0.0f))
        return;
    Vector2 localCursor{};
    if (!UISelectableScreenPointToLocal(clickRect, eventData->m_Position, cam, localCursor))
        return;
    Vector2 p{localCursor.x - track.m_XMin - self->m_Offset.x, localCursor.y - track.m_YMin - self->m_Offset.y};
    const float val = Mathf_Clamp01(SliderOnAxis(p, axis) / SliderOnAxis(trackSize, axis));
    Slider_set_normalizedValue(self, Slider_get_reverseValue(self) ? 1.0f - val : val);
}

bool Slider_MayDrag(Slider* self, PointerEventData* eventData)
{
    return SliderIsActive(self) && Selectable_IsInteractable_Virtual(&self->base) && eventData->m_Button == InputButton::Left;
}

void Slider_OnPointerDown(Slider* self, PointerEventData* eventData)
{
    if (eventData == nullptr)
        kavrin_raise_null_reference();
    if (!Slider_MayDrag(self, eventData))
        return;
    Selectable_OnPointerDown(&self->base, eventData);
    self->m_Offset = Vector2{0.0f, 0.0f};
    if (!UISelectableIsNone(self->m_HandleContainerRect) &&
        UISelectableContainsScreenPoint(self->m_HandleRect, eventData->m_Position, EventSystems::PointerEventData_get_enterEventCamera(eventData)))
    {
        // Pressed on the handle: the value stays and the grab point is kept for the drag.
        Vector2 localMousePos{};
        if (UISelectableScreenPointToLocal(self->m_HandleRect, eventData->m_Position, EventSystems::PointerEventData_get_pressEventCamera(eventData),
                                           localMousePos))
            self->m_Offset = localMousePos;
    }
    else
    {
        Slider_UpdateDrag(self, eventData, EventSystems::PointerEventData_get_pressEventCamera(eventData));
    }
}

void Slider_OnDrag(Slider* self, PointerEventData* eventData)
{
    if (eventData == nullptr)
        kavrin_raise_null_reference();
    if (!Slider_MayDrag(self, eventData))
        return;
    Slider_UpdateDrag(self, eventData, EventSystems::PointerEventData_get_pressEventCamera(eventData));
}

void Slider_OnInitializePotentialDrag(Slider*, PointerEventData* eventData)
{
    if (eventData == nullptr)
        kavrin_raise_null_reference();
    eventData->m_UseDragThreshold = false;
}

void Slider_OnMove(Slider* self, AxisEventData* eventData)
{
    if (!SliderIsActive(self) || !Selectable_IsInteractable_Virtual(&self->base))
    {
        Selectable_OnMove(&self->base, eventData);
        return;
    }
    if (eventData == nullptr)
        kavrin_raise_null_reference();
    const bool horizontal = Slider_get_axis(self) == SliderAxis::Horizontal;
    const bool reverse = Slider_get_reverseValue(self);
    const float step = Slider_get_stepSize(self);
    bool navigate = false;
    const int32_t steps = Selectable_AxisMoveStep(&self->base, eventData->moveDir, horizontal, reverse, navigate);
    if (navigate)
        Selectable_OnMove(&self->base, eventData);
    else if (steps != 0)
        Slider_Set_Virtual(self, Slider_get_value_Virtual(self) + static_cast<float>(steps) * step, true);
}

Selectable* Slider_FindSelectableOnLeft(Slider* self)
{
    return Selectable_AxisNeighbour(&self->base, MoveDirection::Left, Slider_get_axis(self) == SliderAxis::Horizontal);
}
Selectable* Slider_FindSelectableOnRight(Slider* self)
{
    return Selectable_AxisNeighbour(&self->base, MoveDirection::Right, Slider_get_axis(self) == SliderAxis::Horizontal);
}
Selectable* Slider_FindSelectableOnUp(Slider* self)
{
    return Selectable_AxisNeighbour(&self->base, MoveDirection::Up, Slider_get_axis(self) == SliderAxis::Horizontal);
}
Selectable* Slider_FindSelectableOnDown(Slider* self)
{
    return Selectable_AxisNeighbour(&self->base, MoveDirection::Down, Slider_get_axis(self) == SliderAxis::Horizontal);
}

void Slider_SetDirection(Slider* self, SliderDirection direction, bool includeRectLayouts)
{
    const SliderAxis oldAxis = Slider_get_axis(self);
    const bool oldReverse = Slider_get_reverseValue(self);
    Slider_set_direction(self, direction);
    if (includeRectLayouts)
        Selectable_FlipLayoutForDirection(Slider_get_transform(self), Slider_get_axis(self) != oldAxis, Slider_get_reverseValue(self) != oldReverse,
                                          static_cast<int32_t>(Slider_get_axis(self)));
}
}

// ---- calls through the virtual slots ----

float Slider_get_value_Virtual(Slider* self)
{
    static kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_UI_Slider, "get_value", 0);
    return kavrin::CallVirtual<float>(method, self);
}
void Slider_set_value_Virtual(Slider* self, float value)
{
    static kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_UI_Slider, "set_value", 1);
    kavrin::CallVirtual<void>(method, self, value);
}
void Slider_Set_Virtual(Slider* self, float input, bool sendCallback)
{
    static kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_UI_Slider, "Set", 2);
    kavrin::CallVirtual<void>(method, self, input, sendCallback);
}

float Slider_ClampValue(Slider* self, float input)
{
    // A minimum above the maximum is not guarded: values below the minimum give the minimum and
    // values above the maximum give the maximum.
    float newValue = input < self->m_MinValue ? self->m_MinValue : (input > self->m_MaxValue ? self->m_MaxValue : input);
    if (self->m_WholeNumbers)
        newValue = std::rint(newValue);
    return newValue;
}

float Slider_get_normalizedValue(Slider* self)
{
    if (Mathf_Approximately(self->m_MinValue, self->m_MaxValue))
        return 0.0f;
    const float value = Slider_get_value_Virtual(self);
    return Mathf_Clamp01((value - self->m_MinValue) / (self->m_MaxValue - self->m_MinValue));
}

void Slider_set_normalizedValue(Slider* self, float value)
{
    const float t = Mathf_Clamp01(value);
    Slider_set_value_Virtual(self, self->m_MinValue + (self->m_MaxValue - self->m_MinValue) * t);
}

void Slider_set_minValue(Slider* self, float value)
{
    if (!SetStructIfChanged(self->m_MinValue, value))
        return;
    Slider_Set_Virtual(self, self->m_Value, true);
    Slider_UpdateVisuals(self);
}

void Slider_set_maxValue(Slider* self, float value)
{
    if (!SetStructIfChanged(self->m_MaxValue, value))
        return;
    Slider_Set_Virtual(self, self->m_Value, true);
    Slider_UpdateVisuals(self);
}

void Slider_set_wholeNumbers(Slider* self, bool value)
{
    if (!SetStructIfChanged(self->m_WholeNumbers, value))
        return;
    Slider_Set_Virtual(self, self->m_Value, true);
    Slider_UpdateVisuals(self);
}

void Slider_set_fillRect(Slider* self, RectTransform* value)
{
    if (!SetPropertyUtility_SetEngineClass(self->m_FillRect, value))
        return;
    Slider_UpdateCachedReferences(self);
    Slider_UpdateVisuals(self);
}

void Slider_set_handleRect(Slider* self, RectTransform* value)
{
    if (!SetPropertyUtility_SetEngineClass(self->m_HandleRect, value))
        return;
    Slider_UpdateCachedReferences(self);
    Slider_UpdateVisuals(self);
}

void Slider_set_direction(Slider* self, SliderDirection value)
{
    if (SetStructIfChanged(self->m_Direction, value))
        Slider_UpdateVisuals(self);
}

float Slider_get_stepSize(Slider* self) { return self->m_WholeNumbers ? 1.0f : (self->m_MaxValue - self->m_MinValue) * 0.1f; }

void Slider_UpdateVisuals(Slider* self)
{
    const float normalized = Slider_get_normalizedValue(self);
    const SliderAxis axis = Slider_get_axis(self);
    DrivenRectTransformTracker_Clear(&self->m_Tracker);
    if (!UISelectableIsNone(self->m_FillContainerRect) && !UISelectableIsNone(self->m_FillRect))
    {
        DrivenRectTransformTracker_Add(&self->m_Tracker, reinterpret_cast<Object*>(self), &self->m_FillRect->base, 3840);
        Vector2 anchorMin{0.0f, 0.0f};
        Vector2 anchorMax{1.0f, 1.0f};
        if (SliderFillIsFilledImage(self))
        {
            Image_set_fillAmount(self->m_FillImage, normalized);
        }
        else if (Slider_get_reverseValue(self))
            SliderOnAxis(anchorMin, axis) = 1.0f - normalized;
        else
            SliderOnAxis(anchorMax, axis) = normalized;
        RectTransform_set_anchorMin(self->m_FillRect, anchorMin);
        RectTransform_set_anchorMax(self->m_FillRect, anchorMax);
    }
    if (!UISelectableIsNone(self->m_HandleContainerRect) && !UISelectableIsNone(self->m_HandleRect))
    {
        DrivenRectTransformTracker_Add(&self->m_Tracker, reinterpret_cast<Object*>(self), &self->m_HandleRect->base, 3840);
        Vector2 anchorMin{0.0f, 0.0f};
        Vector2 anchorMax{1.0f, 1.0f};
        SliderOnAxis(anchorMin, axis) = SliderOnAxis(anchorMax, axis) = Slider_get_reverseValue(self) ? 1.0f - normalized : normalized;
        RectTransform_set_anchorMin(self->m_HandleRect, anchorMin);
        RectTransform_set_anchorMax(self->m_HandleRect, anchorMax);
    }
}
}
}

using namespace ZolvaEngine::UI;

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Slider_Direction, SliderDirection, ZolvaEngine::kUIAssembly, "public enum ZolvaEngine.UI.Slider/Direction : int")
    KAVRIN_ENUM_VALUE(LeftToRight, 0)
    KAVRIN_ENUM_VALUE(RightToLeft, 1)
    KAVRIN_ENUM_VALUE(BottomToTop, 2)
    KAVRIN_ENUM_VALUE(TopToBottom, 3)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Slider_Axis, SliderAxis, ZolvaEngine::kUIAssembly, "private enum ZolvaEngine.UI.Slider/Axis : int")
    KAVRIN_ENUM_VALUE(Horizontal, 0)
    KAVRIN_ENUM_VALUE(Vertical, 1)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Slider_SliderEvent, SliderEvent, ZolvaEngine::kUIAssembly,
                   "[System.Serializable] public class ZolvaEngine.UI.Slider/SliderEvent : ZolvaEngine.Events.ZolvaEvent`1<float>")
    KAVRIN_METHOD(SliderEvent_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Slider, Slider, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"UI/Slider\", 33)] public class ZolvaEngine.UI.Slider : ZolvaEngine.UI.Selectable, "
                   "ZolvaEngine.EventSystems.IDragHandler, ZolvaEngine.EventSystems.IInitializePotentialDragHandler, ZolvaEngine.UI.ICanvasElement")
    KAVRIN_FIELD(m_FillRect, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_HandleRect, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Direction, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_MinValue, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_MaxValue, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_WholeNumbers, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Value, "[ZolvaEngine.SerializeField] protected")
    KAVRIN_FIELD(m_OnValueChanged, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_FillImage, "[NonSerialized] private")
    KAVRIN_FIELD(m_FillTransform, "[NonSerialized] private")
    KAVRIN_FIELD(m_FillContainerRect, "[NonSerialized] private")
    KAVRIN_FIELD(m_HandleTransform, "[NonSerialized] private")
    KAVRIN_FIELD(m_HandleContainerRect, "[NonSerialized] private")
    KAVRIN_FIELD(m_Offset, "[NonSerialized] private")
    KAVRIN_FIELD(m_Tracker, "[NonSerialized] private")
    KAVRIN_METHOD(Slider_ctor, "protected .ctor()")
    KAVRIN_METHOD(Slider_get_fillRect, "public get_fillRect()")
    KAVRIN_METHOD(Slider_set_fillRect, "public set_fillRect(value)")
    KAVRIN_METHOD(Slider_get_handleRect, "public get_handleRect()")
    KAVRIN_METHOD(Slider_set_handleRect, "public set_handleRect(value)")
    KAVRIN_METHOD(Slider_get_direction, "public get_direction()")
    KAVRIN_METHOD(Slider_set_direction, "public set_direction(value)")
    KAVRIN_METHOD(Slider_get_minValue, "public get_minValue()")
    KAVRIN_METHOD(Slider_set_minValue, "public set_minValue(value)")
    KAVRIN_METHOD(Slider_get_maxValue, "public get_maxValue()")
    KAVRIN_METHOD(Slider_set_maxValue, "public set_maxValue(value)")
    KAVRIN_METHOD(Slider_get_wholeNumbers, "public get_wholeNumbers()")
    KAVRIN_METHOD(Slider_set_wholeNumbers, "public set_wholeNumbers(value)")
    KAVRIN_METHOD(Slider_get_value, "public virtual get_value()")
    KAVRIN_METHOD(Slider_set_value, "public virtual set_value(value)")
    KAVRIN_METHOD(Slider_get_normalizedValue, "public get_normalizedValue()")
    KAVRIN_METHOD(Slider_set_normalizedValue, "public set_normalizedValue(value)")
    KAVRIN_METHOD(Slider_get_onValueChanged, "public get_onValueChanged()")
    KAVRIN_METHOD(Slider_set_onValueChanged, "public set_onValueChanged(value)")
    KAVRIN_METHOD(Slider_get_stepSize, "private get_stepSize()")
    KAVRIN_METHOD(Slider_Rebuild, "public virtual Rebuild(executing)")
    KAVRIN_METHOD(Slider_LayoutComplete, "public virtual LayoutComplete()")
    KAVRIN_METHOD(Slider_GraphicUpdateComplete, "public virtual GraphicUpdateComplete()")
    KAVRIN_METHOD(Slider_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(Slider_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(Slider_OnDidApplyAnimationProperties, "protected override OnDidApplyAnimationProperties()")
    KAVRIN_METHOD(Slider_UpdateCachedReferences, "private UpdateCachedReferences()")
    KAVRIN_METHOD(Slider_ClampValue, "private ClampValue(input)")
    KAVRIN_METHOD(Slider_SetOne, "private Set(input)")
    KAVRIN_METHOD(Slider_Set, "protected virtual Set(input, sendCallback)")
    KAVRIN_METHOD(Slider_OnRectTransformDimensionsChange, "protected override OnRectTransformDimensionsChange()")
    KAVRIN_METHOD(Slider_get_axis, "private get_axis()")
    KAVRIN_METHOD(Slider_get_reverseValue, "private get_reverseValue()")
    KAVRIN_METHOD(Slider_UpdateVisuals, "private UpdateVisuals()")
    KAVRIN_METHOD(Slider_UpdateDrag, "private UpdateDrag(eventData, cam)")
    KAVRIN_METHOD(Slider_MayDrag, "private MayDrag(eventData)")
    KAVRIN_METHOD(Slider_OnPointerDown, "public override OnPointerDown(eventData)")
    KAVRIN_METHOD(Slider_OnDrag, "public virtual OnDrag(eventData)")
    KAVRIN_METHOD(Slider_OnMove, "public override OnMove(eventData)")
    KAVRIN_METHOD(Slider_FindSelectableOnLeft, "public override FindSelectableOnLeft()")
    KAVRIN_METHOD(Slider_FindSelectableOnRight, "public override FindSelectableOnRight()")
    KAVRIN_METHOD(Slider_FindSelectableOnUp, "public override FindSelectableOnUp()")
    KAVRIN_METHOD(Slider_FindSelectableOnDown, "public override FindSelectableOnDown()")
    KAVRIN_METHOD(Slider_OnInitializePotentialDrag, "public virtual OnInitializePotentialDrag(eventData)")
    KAVRIN_METHOD(Slider_SetDirection, "public SetDirection(direction, includeRectLayouts)")
    KAVRIN_METHOD(Slider_get_transform, "public get_transform()")
KAVRIN_END_CLASS()
