#pragma once

// The widget library's interactive controls ("ZolvaEngine.UI.dll"): the selectable base with its
// navigation and transition records, and the controls built on it (button, toggle and toggle
// group, slider, scrollbar) plus the scroll view.
//
// Virtual members are called through the class's virtual slots (`kavrin::CallVirtual`), so a
// derived control's override receives the internal calls as well as the event system's.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"
#include "Scripts/Engine/CoreModule/Camera.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/PropertySetters.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/UI/CanvasUpdateRegistry.h"
#include "Scripts/UI/EventSystem.h"
#include "Scripts/UI/Graphic.h"
#include "Scripts/UI/Image.h"
#include "Scripts/UI/UI.h"

namespace ZolvaEngine
{
namespace UI
{
struct Selectable;

// The animator trigger names of the four visual states.
struct AnimationTriggers
{
    kavrin::Object header;
    kavrin::String* m_NormalTrigger;
    kavrin::String* m_HighlightedTrigger;
    kavrin::String* m_PressedTrigger;
    kavrin::String* m_DisabledTrigger;
};

AnimationTriggers* AnimationTriggers_New();

// How a selectable finds its neighbours. Bit 0: horizontal moves search, bit 1: vertical moves do.
enum class NavigationMode : int32_t
{
    None = 0,
    Horizontal = 1,
    Vertical = 2,
    Automatic = 3,
    Explicit = 4,
};

struct Navigation
{
    NavigationMode m_Mode;
    Selectable* m_SelectOnUp;
    Selectable* m_SelectOnDown;
    Selectable* m_SelectOnLeft;
    Selectable* m_SelectOnRight;
};

Navigation Navigation_get_defaultNavigation();
bool Navigation_Equals(Navigation* self, Navigation other);

// The sprites a sprite-swap transition shows.
struct SpriteState
{
    Sprite* m_HighlightedSprite;
    Sprite* m_PressedSprite;
    Sprite* m_DisabledSprite;
};

bool SpriteState_Equals(SpriteState* self, SpriteState other);

enum class SelectableTransition : int32_t
{
    None = 0,
    ColorTint = 1,
    SpriteSwap = 2,
    Animation = 3,
};

enum class SelectionState : int32_t
{
    Normal = 0,
    Highlighted = 1,
    Pressed = 2,
    Disabled = 3,
};

// The block's colour for a state, before the multiplier (opaque black for an unknown state).
Color ColorBlock_ColorOfState(const ColorBlock& colors, SelectionState state);

struct Selectable
{
    EventSystems::UIBehaviour base;
    Navigation m_Navigation;
    SelectableTransition m_Transition;
    ColorBlock m_Colors;
    SpriteState m_SpriteState;
    AnimationTriggers* m_AnimationTriggers;
    bool m_Interactable;
    Graphic* m_TargetGraphic;
    bool m_GroupsAllowInteraction;
    SelectionState m_CurrentSelectionState;
    bool isPointerInside;
    bool isPointerDown;
    bool hasSelection;
    EventSystems::ComponentList* m_CanvasGroupCache;
};

using SelectableList = kavrin::List<Selectable*>;

// The run-time construction every derived control's constructor ends with.
void Selectable_ctor(Selectable* self);
SelectableList* Selectable_get_allSelectables();
// Empties the list of enabled selectables (tests start from none).
void Selectable_ResetAllSelectablesForTests();

// Virtual members: calls through the virtual slots.
bool Selectable_IsInteractable_Virtual(Selectable* self);
void Selectable_DoStateTransition_Virtual(Selectable* self, SelectionState state, bool instant);
void Selectable_InstantClearState_Virtual(Selectable* self);
Selectable* Selectable_FindSelectableOnLeft_Virtual(Selectable* self);
Selectable* Selectable_FindSelectableOnRight_Virtual(Selectable* self);
Selectable* Selectable_FindSelectableOnUp_Virtual(Selectable* self);
Selectable* Selectable_FindSelectableOnDown_Virtual(Selectable* self);

// What a control with a value along one axis (scrollbar, slider) does with a move: +1 or -1 steps its
// value that way (a move along its axis with nothing selectable there); 0 with `navigate` set hands the
// move to navigation; 0 alone ignores it. The neighbour is looked up only for moves along the axis.
int32_t Selectable_AxisMoveStep(Selectable* self, EventSystems::MoveDirection direction, bool horizontal, bool reverse, bool& navigate);

// The neighbour such a control's navigation finds: none along its own axis under automatic navigation,
// as moves there step its value; otherwise Selectable's own search.
Selectable* Selectable_AxisNeighbour(Selectable* self, EventSystems::MoveDirection direction, bool horizontal);
// Such a control's rectangle after a change of direction: flipped across the axes when the axis
// changed, along the new axis when the reversal changed.
void Selectable_FlipLayoutForDirection(Transform* transform, bool axisChanged, bool reverseChanged, int32_t axis);

// Selectable's own versions (what a derived control's override calls as its base).
bool Selectable_IsInteractable(Selectable* self);
void Selectable_OnMove(Selectable* self, EventSystems::AxisEventData* eventData);
void Selectable_OnPointerDown(Selectable* self, EventSystems::PointerEventData* eventData);
void Selectable_OnPointerUp(Selectable* self, EventSystems::PointerEventData* eventData);
void Selectable_OnPointerEnter(Selectable* self, EventSystems::PointerEventData* eventData);
void Selectable_OnPointerExit(Selectable* self, EventSystems::PointerEventData* eventData);
void Selectable_OnSelect(Selectable* self, EventSystems::BaseEventData* eventData);
void Selectable_OnDeselect(Selectable* self, EventSystems::BaseEventData* eventData);
void Selectable_Select(Selectable* self);
void Selectable_Awake(Selectable* self);
void Selectable_OnEnable(Selectable* self);
void Selectable_OnDisable(Selectable* self);
void Selectable_OnSetProperty(Selectable* self);
void Selectable_OnDidApplyAnimationProperties(Selectable* self);
void Selectable_OnCanvasGroupChanged(Selectable* self);
bool Selectable_IsPressed(Selectable* self);
bool Selectable_IsHighlighted(Selectable* self, EventSystems::BaseEventData* eventData);
void Selectable_UpdateSelectionState(Selectable* self, EventSystems::BaseEventData* eventData);
void Selectable_DoStateTransition(Selectable* self, SelectionState state, bool instant);
void Selectable_InstantClearState(Selectable* self);
Selectable* Selectable_FindSelectable(Selectable* self, Vector3 dir);
Selectable* Selectable_FindSelectableOnLeft(Selectable* self);
Selectable* Selectable_FindSelectableOnRight(Selectable* self);
Selectable* Selectable_FindSelectableOnUp(Selectable* self);
Selectable* Selectable_FindSelectableOnDown(Selectable* self);
Vector3 Selectable_GetPointOnRectEdge(RectTransform* rect, Vector2 dir);
Navigation Selectable_get_navigation(Selectable* self);
void Selectable_set_navigation(Selectable* self, Navigation value);
bool Selectable_get_interactable(Selectable* self);
void Selectable_set_interactable(Selectable* self, bool value);
ColorBlock Selectable_get_colors(Selectable* self);
void Selectable_set_colors(Selectable* self, ColorBlock value);
void Selectable_set_transition(Selectable* self, SelectableTransition value);
void Selectable_set_targetGraphic(Selectable* self, Graphic* value);
SelectionState Selectable_get_currentSelectionState(Selectable* self);
Image* Selectable_get_image(Selectable* self);

// The set-if-changed rule of the widgets' setters; colours compare channel by channel, exactly.
bool SetPropertyUtility_SetColor(Color& currentValue, Color newValue);
// References to engine objects: none equals only none, otherwise the stored object's equality decides
// (a destroyed object equals none).
template <class T>
bool SetPropertyUtility_SetEngineClass(T*& currentValue, T* newValue)
{
    if (currentValue == nullptr && newValue == nullptr)
        return false;
    if (currentValue != nullptr && Object_Equals(reinterpret_cast<Object*>(currentValue), reinterpret_cast<kavrin::Object*>(newValue)))
        return false;
    currentValue = newValue;
    return true;
}

// Engine calls the controls share (each through its binding or script member).
Rect UISelectableRect(RectTransform* rect);
bool UISelectableContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* cam);
bool UISelectableScreenPointToLocal(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector2& localPoint);
void UISelectableFlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive);
void UISelectableFlipLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive);
void UISelectableForceUpdateCanvases();
bool UISelectableIsPlaying();
// The engine's smoothing towards a target (Mathf.SmoothDamp).
float UISelectableSmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed, float deltaTime);
float UISelectableUnscaledDeltaTime();
Matrix4x4 UISelectableWorldToLocal(Transform* transform);
void UISelectableGetWorldCorners(RectTransform* rect, kavrin::ArrayOf<Vector3>* corners);
void UISelectableAddMarker(const char* name, Object* owner);
RectTransform* UISelectableAsRect(Transform* transform);
bool UISelectableIsNone(const void* engineObject);

// ---- button ----

struct ButtonClickedEvent
{
    Events::ZolvaEvent base;
};

struct Button
{
    Selectable base;
    ButtonClickedEvent* m_OnClick;
};

void Button_Press(Button* self);

// ---- toggle ----

enum class ToggleTransition : int32_t
{
    None = 0,
    Fade = 1,
};

struct ToggleEvent
{
    Events::ZolvaEvent1<bool> base;
};

struct Toggle;
using ToggleList = kavrin::List<Toggle*>;

struct ToggleGroup
{
    EventSystems::UIBehaviour base;
    bool m_AllowSwitchOff;
    ToggleList* m_Toggles;
};

struct Toggle
{
    Selectable base;
    ToggleTransition toggleTransition;
    Graphic* graphic;
    ToggleGroup* m_Group;
    ToggleEvent* onValueChanged;
    bool m_IsOn;
};

void Toggle_Set(Toggle* self, bool value, bool sendCallback);
void Toggle_set_isOn(Toggle* self, bool value);
bool Toggle_get_isOn(Toggle* self);
void Toggle_SetToggleGroup(Toggle* self, ToggleGroup* newGroup, bool setMemberValue);
void Toggle_set_group(Toggle* self, ToggleGroup* value);
void ToggleGroup_RegisterToggle(ToggleGroup* self, Toggle* toggle);
void ToggleGroup_UnregisterToggle(ToggleGroup* self, Toggle* toggle);
void ToggleGroup_NotifyToggleOn(ToggleGroup* self, Toggle* toggle);
bool ToggleGroup_AnyTogglesOn(ToggleGroup* self);
void ToggleGroup_SetAllTogglesOff(ToggleGroup* self);

// ---- scrollbar and slider ----

// The four fill directions of the scrollbar and the slider (each class registers its own nested
// copy, so each has a C++ type of its own).
enum class ScrollbarDirection : int32_t
{
    LeftToRight = 0,
    RightToLeft = 1,
    BottomToTop = 2,
    TopToBottom = 3,
};
enum class ScrollbarAxis : int32_t
{
    Horizontal = 0,
    Vertical = 1,
};
enum class SliderDirection : int32_t
{
    LeftToRight = 0,
    RightToLeft = 1,
    BottomToTop = 2,
    TopToBottom = 3,
};
enum class SliderAxis : int32_t
{
    Horizontal = 0,
    Vertical = 1,
};

struct ScrollEvent
{
    Events::ZolvaEvent1<float> base;
};

struct Scrollbar
{
    Selectable base;
    RectTransform* m_HandleRect;
    ScrollbarDirection m_Direction;
    float m_Value;
    float m_Size;
    int32_t m_NumberOfSteps;
    ScrollEvent* m_OnValueChanged;
    RectTransform* m_ContainerRect;
    Vector2 m_Offset;
    DrivenRectTransformTracker m_Tracker;
    Coroutine* m_PointerDownRepeat;
    bool isPointerDownAndNotDragging;
};

float Scrollbar_get_value(Scrollbar* self);
void Scrollbar_set_value(Scrollbar* self, float value);
void Scrollbar_Set(Scrollbar* self, float input, bool sendCallback);
float Scrollbar_get_size(Scrollbar* self);
void Scrollbar_set_size(Scrollbar* self, float value);
void Scrollbar_set_numberOfSteps(Scrollbar* self, int32_t value);
float Scrollbar_get_stepSize(Scrollbar* self);
void Scrollbar_set_handleRect(Scrollbar* self, RectTransform* value);
void Scrollbar_set_direction(Scrollbar* self, ScrollbarDirection value);
void Scrollbar_UpdateVisuals(Scrollbar* self);
void Scrollbar_UpdateCachedReferences(Scrollbar* self);

struct SliderEvent
{
    Events::ZolvaEvent1<float> base;
};

struct Slider
{
    Selectable base;
    RectTransform* m_FillRect;
    RectTransform* m_HandleRect;
    SliderDirection m_Direction;
    float m_MinValue;
    float m_MaxValue;
    bool m_WholeNumbers;
    float m_Value;
    SliderEvent* m_OnValueChanged;
    Image* m_FillImage;
    Transform* m_FillTransform;
    RectTransform* m_FillContainerRect;
    Transform* m_HandleTransform;
    RectTransform* m_HandleContainerRect;
    Vector2 m_Offset;
    DrivenRectTransformTracker m_Tracker;
};

float Slider_get_value_Virtual(Slider* self);
void Slider_set_value_Virtual(Slider* self, float value);
void Slider_Set_Virtual(Slider* self, float input, bool sendCallback);
float Slider_get_normalizedValue(Slider* self);
void Slider_set_normalizedValue(Slider* self, float value);
float Slider_ClampValue(Slider* self, float input);
void Slider_set_minValue(Slider* self, float value);
void Slider_set_maxValue(Slider* self, float value);
void Slider_set_wholeNumbers(Slider* self, bool value);
void Slider_set_fillRect(Slider* self, RectTransform* value);
void Slider_set_handleRect(Slider* self, RectTransform* value);
void Slider_set_direction(Slider* self, SliderDirection value);
float Slider_get_stepSize(Slider* self);
void Slider_UpdateVisuals(Slider* self);

// ---- scroll view ----


enum class ScrollRectMovementType : int32_t
{
    Unrestricted = 0,
    Elastic = 1,
    Clamped = 2,
};

enum class ScrollbarVisibility : int32_t
{
    Permanent = 0,
    AutoHide = 1,
    AutoHideAndExpandViewport = 2,
};

struct ScrollRectEvent
{
    Events::ZolvaEvent1<Vector2> base;
};

struct ScrollRect
{
    EventSystems::UIBehaviour base;
    RectTransform* m_Content;
    bool m_Horizontal;
    bool m_Vertical;
    ScrollRectMovementType m_MovementType;
    float m_Elasticity;
    bool m_Inertia;
    float m_DecelerationRate;
    float m_ScrollSensitivity;
    RectTransform* m_Viewport;
    Scrollbar* m_HorizontalScrollbar;
    Scrollbar* m_VerticalScrollbar;
    ScrollbarVisibility m_HorizontalScrollbarVisibility;
    ScrollbarVisibility m_VerticalScrollbarVisibility;
    float m_HorizontalScrollbarSpacing;
    float m_VerticalScrollbarSpacing;
    ScrollRectEvent* m_OnValueChanged;
    Vector2 m_PointerStartLocalCursor;
    Vector2 m_ContentStartPosition;
    RectTransform* m_ViewRect;
    Bounds m_ContentBounds;
    Bounds m_ViewBounds;
    Vector2 m_Velocity;
    bool m_Dragging;
    Vector2 m_PrevPosition;
    Bounds m_PrevContentBounds;
    Bounds m_PrevViewBounds;
    bool m_HasRebuiltLayout;
    bool m_HSliderExpand;
    bool m_VSliderExpand;
    float m_HSliderHeight;
    float m_VSliderWidth;
    RectTransform* m_Rect;
    RectTransform* m_HorizontalScrollbarRect;
    RectTransform* m_VerticalScrollbarRect;
    DrivenRectTransformTracker m_Tracker;
    kavrin::ArrayOf<Vector3>* m_Corners;
};

float ScrollRect_RubberDelta(float overStretching, float viewSize);
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_CanvasGroup);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_AnimationTriggers);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Navigation);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Navigation_Mode);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_SpriteState);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Selectable);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Selectable_Transition);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Selectable_SelectionState);
KAVRIN_DECLARE_CLASS(List_UISelectable);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_SetPropertyUtility);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Button);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Button_ButtonClickedEvent);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Toggle);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Toggle_ToggleTransition);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Toggle_ToggleEvent);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ToggleGroup);
KAVRIN_DECLARE_CLASS(List_UIToggle);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Scrollbar);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Scrollbar_Direction);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Scrollbar_Axis);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Scrollbar_ScrollEvent);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Slider);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Slider_Direction);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Slider_Axis);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Slider_SliderEvent);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ScrollRect);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ScrollRect_MovementType);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ScrollRect_ScrollbarVisibility);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ScrollRect_ScrollRectEvent);
