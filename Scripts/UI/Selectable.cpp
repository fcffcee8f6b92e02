// ZolvaEngine.UI.Selectable: the base of every interactive control. It condenses the pointer and
// the event system's selection into one selection state, shows it through a colour tint, a sprite
// swap or an animation trigger, finds neighbours for keyboard and controller moves, and keeps the
// list of enabled selectables that search walks.

#include "Scripts/UI/Selectable.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cmath>
#include <limits>
#include <type_traits>

// Pointer and selection handlers record three flags (inside, down, selected), derive a stored
// state from them and pass it to DoStateTransition, which drives the tint, sprite or trigger.
// Property setters and canvas group changes end in the same transition step, so a changed setting
// is shown without a new event. OnEnable and OnDisable keep a shared static list, and
// FindSelectable scores its entries to turn a move event into a new selected object. Steps that a
// derived control may replace are called through method lookups by name, which rely on the
// registration tables at the end. The UISelectable functions are thin forwards to engine script
// methods and native entry points.
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectTransformUtility);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Canvas);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Mathf);

namespace ZolvaEngine
{
namespace UI
{
namespace
{
// Native entry points are bound by their full signature text, so the C++ parameter list beside
// each string has to agree with it in order and type.
KAVRIN_EXTERN(SelectableIsPlaying, "ZolvaEngine.Application::get_isPlaying()", bool());
KAVRIN_EXTERN(SelectableUnscaledDeltaTime, "ZolvaEngine.Time::get_unscaledDeltaTime()", float());
// The matrix comes back through the reference parameter instead of as a return value;
// UISelectableWorldToLocal wraps that into an ordinary result.
KAVRIN_EXTERN(SelectableWorldToLocalInjected, "ZolvaEngine.Transform::get_worldToLocalMatrix_Injected(ZolvaEngine.Matrix4x4&)",
              void(Transform*, Matrix4x4&));
KAVRIN_EXTERN(SelectableAddMarkerNative, "ZolvaEngine.UISystemProfilerApi::AddMarker(System.String,ZolvaEngine.Object)", void(kavrin::String*, Object*));

// Finds a script method by name and parameter count and raises when there is none, so callers
// never hold a null method. They keep the result in a function-local static, which means the
// lookup succeeds once and is then reused.
kavrin::Method* SelectableScriptMember(kavrin::Class* klass, const char* name, int params)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(klass, name, params);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

// A static script member called through its typed entry: references travel as themselves, values
// and by-reference variables by address.
template <class R>
R SelectableCallStatic(kavrin::Method* method, void** slots)
{
    // The typed entry is fetched separately from the method itself, because a method can be found
    // and still have no entry to call; that case raises under the method's own name.
    kavrin::CallFn call = kavrin_method_get_call(method);
    if (call == nullptr)
        kavrin_raise_missing_method(kavrin_method_get_name(method));
    // A void method gets no result address. For other types the result is value-initialised first
    // and the callee writes into it, so R has to match the script method's return type exactly.
    if constexpr (std::is_void_v<R>)
        call(nullptr, slots, nullptr);
    else
    {
        R result{};
        call(nullptr, slots, &result);
        return result;
    }
}
}

// A null rect raises a null reference here, before the native getter is reached.
// GetPointOnRectEdge tests for null earlier because it wants a zero point instead of an error.
Rect UISelectableRect(RectTransform* rect)
{
    if (rect == nullptr)
        kavrin_raise_null_reference();
    return RectTransform_get_rect(rect);
}

// Shows the slot convention: rect and cam are references and go in as they are, while screenPoint
// is a value and goes in by address. The list ends with one extra null slot after the arguments.
bool UISelectableContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* cam)
{
    static kavrin::Method* method = SelectableScriptMember(ZolvaEngine_RectTransformUtility, "RectangleContainsScreenPoint", 3);
    void* slots[] = {rect, &screenPoint, cam, nullptr};
    return SelectableCallStatic<bool>(method, slots);
}

// localPoint is passed by address like a value, and that is also how the script method writes its
// answer back to the caller's variable. The returned bool is the script method's own result.
bool UISelectableScreenPointToLocal(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector2& localPoint)
{
    static kavrin::Method* method = SelectableScriptMember(ZolvaEngine_RectTransformUtility, "ScreenPointToLocalPointInRectangle", 4);
    void* slots[] = {rect, &screenPoint, cam, &localPoint, nullptr};
    return SelectableCallStatic<bool>(method, slots);
}

// The bools are parameters of this function, so their addresses stay valid for the whole call.
// Passing the address of a temporary expression in a slot would not compile.
void UISelectableFlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive)
{
    static kavrin::Method* method = SelectableScriptMember(ZolvaEngine_RectTransformUtility, "FlipLayoutAxes", 3);
    void* slots[] = {rect, &keepPositioning, &recursive, nullptr};
    SelectableCallStatic<void>(method, slots);
}

void UISelectableFlipLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive)
{
    static kavrin::Method* method = SelectableScriptMember(ZolvaEngine_RectTransformUtility, "FlipLayoutOnAxis", 4);
    void* slots[] = {rect, &axis, &keepPositioning, &recursive, nullptr};
    SelectableCallStatic<void>(method, slots);
}

// The method has no arguments, yet the slot array still holds its closing null, since C++ does not
// allow an array with no elements.
void UISelectableForceUpdateCanvases()
{
    static kavrin::Method* method = SelectableScriptMember(ZolvaEngine_Canvas, "ForceUpdateCanvases", 0);
    void* slots[] = {nullptr};
    SelectableCallStatic<void>(method, slots);
}

bool UISelectableIsPlaying() { return SelectableIsPlaying(); }

// currentVelocity is a by-reference variable: the script method reads and updates it in the
// caller's storage. The caller has to keep the same variable from frame to frame, or the damping
// loses its speed between steps.
float UISelectableSmoothDamp(float current, float target, float& currentVelocity, float smoothTime, float maxSpeed, float deltaTime)
{
    static kavrin::Method* method = SelectableScriptMember(ZolvaEngine_Mathf, "SmoothDamp", 6);
    void* slots[] = {&current, &target, &currentVelocity, &smoothTime, &maxSpeed, &deltaTime, nullptr};
    return SelectableCallStatic<float>(method, slots);
}
float UISelectableUnscaledDeltaTime() { return SelectableUnscaledDeltaTime(); }

Matrix4x4 UISelectableWorldToLocal(Transform* transform)
{
    Matrix4x4 value{};
    SelectableWorldToLocalInjected(transform, value);
    return value;
}

// GetWorldCorners is an instance method, so the rect is the receiver of a CallVirtual rather than
// an entry in a slot list. The corners are written into the array the caller supplies, which the
// caller therefore has to allocate.
void UISelectableGetWorldCorners(RectTransform* rect, kavrin::ArrayOf<Vector3>* corners)
{
    static kavrin::Method* method = SelectableScriptMember(ZolvaEngine_RectTransform, "GetWorldCorners", 1);
    kavrin::CallVirtual<void>(method, rect, corners);
}

void UISelectableAddMarker(const char* name, Object* owner) { SelectableAddMarkerNative(kavrin_string_new(name), owner); }

// A checked cast: the result is null when the transform is not a RectTransform, and callers such
// as FlipLayoutForDirection test for that before using it.
RectTransform* UISelectableAsRect(Transform* transform)
{
    return reinterpret_cast<RectTransform*>(kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(transform), ZolvaEngine_RectTransform));
}

// Asks the engine's own equality operator rather than comparing pointers, so the engine decides
// what counts as none. Use this for engine objects; a plain nullptr test answers a narrower
// question.
bool UISelectableIsNone(const void* engineObject)
{
    return Object_op_Equality(reinterpret_cast<Object*>(const_cast<void*>(engineObject)), nullptr);
}

namespace
{
using EventSystems::AxisEventData;
using EventSystems::BaseEventData;
using EventSystems::EventSystem;
using EventSystems::InputButton;
using EventSystems::MoveDirection;
using EventSystems::PointerEventData;

// Layout of the class's static storage, reached through ClassStatics and registered by
// KAVRIN_STATICS in the class table.
struct SelectableStatics
{
    // Enabled controls in the order they were enabled. OnEnable appends and OnDisable removes, and
    // FindSelectable depends on the order when two candidates score the same.
    SelectableList* s_Selectables;
};

// Creates the shared list once for the class. It has to run before the first OnEnable, which adds
// to the list without testing it for null.
void Selectable_cctor()
{
    kavrin::ClassStatics<SelectableStatics>(ZolvaEngine_UI_Selectable)->s_Selectables =
        reinterpret_cast<SelectableList*>(kavrin_object_new(List_UISelectable));
}

// Looks the method up on Selectable itself; CallVirtual then dispatches on the actual object, so
// an override in a derived control is what runs. A name or parameter count that is not in the
// class table raises.
kavrin::Method* SelectableVirtual(const char* name, int params)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_UI_Selectable, name, params);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

// The chain of base members steps up through the inherited layouts to the Component part, which is
// the type the engine getters take.
GameObject* SelectableGameObject(Selectable* self) { return Component_get_gameObject(&self->base.base.base.base); }
Transform* SelectableTransform(Selectable* self) { return Component_get_transform(&self->base.base.base.base); }

bool SelectableSameObject(GameObject* x, GameObject* y)
{
    return Object_op_Equality(reinterpret_cast<Object*>(x), reinterpret_cast<Object*>(y));
}

bool SelectableIsNone(const void* engineObject)
{
    return Object_op_Equality(reinterpret_cast<Object*>(const_cast<void*>(engineObject)), nullptr);
}

RectTransform* SelectableAsRect(Transform* transform)
{
    return reinterpret_cast<RectTransform*>(kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(transform), ZolvaEngine_RectTransform));
}

// Disabled is laid over the stored state at this point and is never written to
// m_CurrentSelectionState. A highlighted control whose canvas group turns interaction off is shown
// as Disabled while Highlighted stays stored, and Highlighted is what is shown again when the
// group allows interaction.
void SelectableInternalEvaluateAndTransitionToSelectionState(Selectable* self, bool instant)
{
    SelectionState toShow = self->m_CurrentSelectionState;
    if (EventSystems::UIBehaviour_IsActive_Virtual(&self->base) && !Selectable_IsInteractable_Virtual(self))
        toShow = SelectionState::Disabled;
    Selectable_DoStateTransition_Virtual(self, toShow, instant);
}

// The path for input events. An inactive or non-interactable control stops here, so its stored
// state and its look stay as they are, although the handlers have already updated their flags.
void SelectableEvaluateAndTransitionToSelectionState(Selectable* self, BaseEventData* eventData)
{
    if (!EventSystems::UIBehaviour_IsActive_Virtual(&self->base) || !Selectable_IsInteractable_Virtual(self))
        return;
    // The state has to be computed before the transition, because the next call reads
    // m_CurrentSelectionState. Input-driven changes are never instant, so a tint fades over its
    // configured duration.
    Selectable_UpdateSelectionState(self, eventData);
    SelectableInternalEvaluateAndTransitionToSelectionState(self, false);
}

// Moves the selection by setting the event's selected object. A missing or inactive target is
// ignored, so the selection stays where it is; this matters for explicit neighbours, which the
// find methods return without checking.
void SelectableNavigate(AxisEventData* eventData, Selectable* sel)
{
    if (!SelectableIsNone(sel) && EventSystems::UIBehaviour_IsActive_Virtual(&sel->base))
        EventSystems::BaseEventData_set_selectedObject(&eventData->base, SelectableGameObject(sel));
}

Animator* SelectableAnimator(Selectable* self)
{
    return reinterpret_cast<Animator*>(GameObject_GetComponentOf(SelectableGameObject(self), ZolvaEngine_Animator));
}

kavrin::Method* SelectableAnimatorMethod(const char* name, int params)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_Animator, name, params);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

// Fires one trigger on the Animator of the same object. Each precondition ends the call quietly:
// another transition mode, no animator, a disabled animator, no bound playables, or an empty
// trigger name.
void SelectableTriggerAnimation(Selectable* self, kavrin::String* triggername)
{
    if (self->m_Transition != SelectableTransition::Animation)
        return;
    Animator* animator = SelectableAnimator(self);
    // The none test has to come first, because the second operand reads through the animator
    // pointer.
    if (SelectableIsNone(animator) || !Behaviour_get_isActiveAndEnabled(&animator->base))
        return;
    static kavrin::Method* hasBoundPlayables = SelectableAnimatorMethod("get_hasBoundPlayables", 0);
    if (!kavrin::CallVirtual<bool>(hasBoundPlayables, animator))
        return;
    if (triggername == nullptr || triggername->length == 0)
        return;
    // These lookups sit after the early returns, so the trigger methods are resolved the first
    // time a trigger is really about to be fired.
    static kavrin::Method* resetTrigger = SelectableAnimatorMethod("ResetTrigger", 1);
    static kavrin::Method* setTrigger = SelectableAnimatorMethod("SetTrigger", 1);
    AnimationTriggers* triggers = self->m_AnimationTriggers;
    // All four state triggers are cleared before the new one is set. Otherwise a trigger still
    // waiting from a quick earlier change, say Highlighted followed at once by Pressed, could fire
    // later and move the animator to an outdated state.
    kavrin::CallVirtual<void>(resetTrigger, animator, triggers->m_NormalTrigger);
    kavrin::CallVirtual<void>(resetTrigger, animator, triggers->m_PressedTrigger);
    kavrin::CallVirtual<void>(resetTrigger, animator, triggers->m_HighlightedTrigger);
    kavrin::CallVirtual<void>(resetTrigger, animator, triggers->m_DisabledTrigger);
    kavrin::CallVirtual<void>(setTrigger, animator, triggername);
}

// Sets the override sprite and leaves the image's own sprite alone, so a null newSprite takes the
// override away. Nothing happens when the target graphic is missing or is not an Image.
void SelectableDoSpriteSwap(Selectable* self, Sprite* newSprite)
{
    Image* image = Selectable_get_image(self);
    if (SelectableIsNone(image))
        return;
    Image_set_overrideSprite(image, newSprite);
}

void SelectableStartColorTween(Selectable* self, Color targetColor, bool instant)
{
    if (SelectableIsNone(self->m_TargetGraphic))
        return;
    // An instant change uses a duration of zero; otherwise the fade time comes from the colour
    // block. The call is virtual, so a derived graphic can apply the colour in its own way.
    Graphic_Virtual_CrossFadeColor(self->m_TargetGraphic, targetColor, instant ? 0.0f : self->m_Colors.m_FadeDuration, true, true);
}

// ---- properties ----

SelectableTransition Selectable_get_transition(Selectable* self) { return self->m_Transition; }
SpriteState Selectable_get_spriteState(Selectable* self) { return self->m_SpriteState; }
// An equal value returns early, so assigning the same sprites again does not start another
// transition.
void Selectable_set_spriteState(Selectable* self, SpriteState value)
{
    if (SpriteState_Equals(&self->m_SpriteState, value))
        return;
    self->m_SpriteState = value;
    Selectable_OnSetProperty(self);
}
AnimationTriggers* Selectable_get_animationTriggers(Selectable* self) { return self->m_AnimationTriggers; }
void Selectable_set_animationTriggers(Selectable* self, AnimationTriggers* value)
{
    // The transitions read the trigger names unconditionally, so none becomes a record with the
    // default names instead of being stored.
    if (value == nullptr)
        value = AnimationTriggers_New();
    if (self->m_AnimationTriggers == value)
        return;
    self->m_AnimationTriggers = value;
    Selectable_OnSetProperty(self);
}
Graphic* Selectable_get_targetGraphic(Selectable* self) { return self->m_TargetGraphic; }
// Stores the image as the target graphic without running a transition, unlike set_targetGraphic.
// The new image takes on the state's look at the next transition.
void Selectable_set_image(Selectable* self, Image* value) { self->m_TargetGraphic = reinterpret_cast<Graphic*>(value); }
// The animator is looked up on the game object at each call and not cached, so one added or
// removed later is noticed.
Animator* Selectable_get_animator(Selectable* self) { return SelectableAnimator(self); }
bool Selectable_get_isPointerInside(Selectable* self) { return self->isPointerInside; }
void Selectable_set_isPointerInside(Selectable* self, bool value) { self->isPointerInside = value; }
bool Selectable_get_isPointerDown(Selectable* self) { return self->isPointerDown; }
void Selectable_set_isPointerDown(Selectable* self, bool value) { self->isPointerDown = value; }
bool Selectable_get_hasSelection(Selectable* self) { return self->hasSelection; }
void Selectable_set_hasSelection(Selectable* self, bool value) { self->hasSelection = value; }

// Overload kept for callers that still pass an event. The event is ignored, and the class table
// tells the two IsPressed entries apart by their parameter count.
bool Selectable_IsPressedObsolete(Selectable* self, BaseEventData*) { return Selectable_IsPressed(self); }

// This and the next few functions give the file-local helpers the names that the class table
// registers. Code in this file calls the helpers directly.
void Selectable_InternalEvaluateAndTransitionToSelectionState(Selectable* self, bool instant)
{
    SelectableInternalEvaluateAndTransitionToSelectionState(self, instant);
}
void Selectable_EvaluateAndTransitionToSelectionState(Selectable* self, BaseEventData* eventData)
{
    SelectableEvaluateAndTransitionToSelectionState(self, eventData);
}
void Selectable_StartColorTween(Selectable* self, Color targetColor, bool instant) { SelectableStartColorTween(self, targetColor, instant); }
void Selectable_DoSpriteSwap(Selectable* self, Sprite* newSprite) { SelectableDoSpriteSwap(self, newSprite); }
void Selectable_TriggerAnimation(Selectable* self, kavrin::String* triggername) { SelectableTriggerAnimation(self, triggername); }
void Selectable_Navigate(AxisEventData* eventData, Selectable* sel) { SelectableNavigate(eventData, sel); }
}

// ---- calls through the virtual slots ----

bool Selectable_IsInteractable_Virtual(Selectable* self)
{
    static kavrin::Method* method = SelectableVirtual("IsInteractable", 0);
    return kavrin::CallVirtual<bool>(method, self);
}
void Selectable_DoStateTransition_Virtual(Selectable* self, SelectionState state, bool instant)
{
    static kavrin::Method* method = SelectableVirtual("DoStateTransition", 2);
    kavrin::CallVirtual<void>(method, self, state, instant);
}
void Selectable_InstantClearState_Virtual(Selectable* self)
{
    static kavrin::Method* method = SelectableVirtual("InstantClearState", 0);
    kavrin::CallVirtual<void>(method, self);
}
Selectable* Selectable_FindSelectableOnLeft_Virtual(Selectable* self)
{
    static kavrin::Method* method = SelectableVirtual("FindSelectableOnLeft", 0);
    return kavrin::CallVirtual<Selectable*>(method, self);
}
Selectable* Selectable_FindSelectableOnRight_Virtual(Selectable* self)
{
    static kavrin::Method* method = SelectableVirtual("FindSelectableOnRight", 0);
    return kavrin::CallVirtual<Selectable*>(method, self);
}
Selectable* Selectable_FindSelectableOnUp_Virtual(Selectable* self)
{
    static kavrin::Method* method = SelectableVirtual("FindSelectableOnUp", 0);
    return kavrin::CallVirtual<Selectable*>(method, self);
}
Selectable* Selectable_FindSelectableOnDown_Virtual(Selectable* self)
{
    static kavrin::Method* method = SelectableVirtual("FindSelectableOnDown", 0);
    return kavrin::CallVirtual<Selectable*>(method, self);
}

// Decides what a move event means for a control that has a value along one axis. A result of -1 or
// 1 is a step for the value; 0 with navigate true means the move should go to a neighbour; 0 with
// navigate false means do nothing, as for a direction outside the four.
int32_t Selectable_AxisMoveStep(Selectable* self, EventSystems::MoveDirection direction, bool horizontal, bool reverse, bool& navigate)
{
    navigate = false;
    bool alongAxis = false;
    int32_t increase = 0;
    // The neighbour search is kept as a function pointer and called only for moves along the axis,
    // so a move across the axis does not pay for a scan of the list here.
    Selectable* (*neighbour)(Selectable*) = nullptr;
    switch (direction)
    {
    case EventSystems::MoveDirection::Left:
        alongAxis = horizontal;
        increase = -1;
        neighbour = Selectable_FindSelectableOnLeft_Virtual;
        break;
    case EventSystems::MoveDirection::Right:
        alongAxis = horizontal;
        increase = 1;
        neighbour = Selectable_FindSelectableOnRight_Virtual;
        break;
    case EventSystems::MoveDirection::Up:
        alongAxis = !horizontal;
        increase = 1;
        neighbour = Selectable_FindSelectableOnUp_Virtual;
        break;
    case EventSystems::MoveDirection::Down:
        alongAxis = !horizontal;
        increase = -1;
        neighbour = Selectable_FindSelectableOnDown_Virtual;
        break;
    default:
        return 0;
    }
    // The control keeps the move only when nothing lies that way. Left on a horizontal control
    // without a left neighbour gives -1, or 1 when reverse is set; with a left neighbour it gives
    // 0 and navigate becomes true.
    if (alongAxis && UISelectableIsNone(neighbour(self)))
        return reverse ? -increase : increase;
    navigate = true;
    return 0;
}

// The neighbour lookup for controls with an axis. Under Automatic navigation it reports none along
// that axis, which is the answer that lets AxisMoveStep return a step. Explicit and other modes
// still give their neighbour.
Selectable* Selectable_AxisNeighbour(Selectable* self, EventSystems::MoveDirection direction, bool horizontal)
{
    // The comparison covers both orientations: Left with horizontal true is true == true, and Up
    // with horizontal false is false == false, so both count as along the axis.
    const bool alongAxis = (direction == EventSystems::MoveDirection::Left || direction == EventSystems::MoveDirection::Right) == horizontal;
    if (self->m_Navigation.m_Mode == NavigationMode::Automatic && alongAxis)
        return nullptr;
    switch (direction)
    {
    case EventSystems::MoveDirection::Left:
        // The plain functions are called here, not the virtual slots, so an override of
        // FindSelectableOnLeft can use this helper without calling itself again.
        return Selectable_FindSelectableOnLeft(self);
    case EventSystems::MoveDirection::Right:
        return Selectable_FindSelectableOnRight(self);
    case EventSystems::MoveDirection::Up:
        return Selectable_FindSelectableOnUp(self);
    default:
        return Selectable_FindSelectableOnDown(self);
    }
}

// Adjusts a control's layout after its direction changes. A transform that is not a RectTransform
// has no such layout and is left alone.
void Selectable_FlipLayoutForDirection(Transform* transform, bool axisChanged, bool reverseChanged, int32_t axis)
{
    RectTransform* rect = UISelectableAsRect(transform);
    if (rect == nullptr)
        return;
    // The axes are swapped before the mirroring, so when both changed, axis refers to the layout
    // after the swap. Both flips keep positioning and include the children.
    if (axisChanged)
        UISelectableFlipLayoutAxes(rect, true, true);
    if (reverseChanged)
        UISelectableFlipLayoutOnAxis(rect, axis, true, true);
}

// ---- construction and the list of enabled selectables ----

void Selectable_ctor(Selectable* self)
{
    self->m_Navigation = Navigation_get_defaultNavigation();
    self->m_Transition = SelectableTransition::ColorTint;
    self->m_Colors = ColorBlock_get_defaultColorBlock();
    self->m_SpriteState = SpriteState{};
    self->m_AnimationTriggers = AnimationTriggers_New();
    self->m_Interactable = true;
    self->m_TargetGraphic = nullptr;
    // Interaction is assumed to be allowed until OnCanvasGroupChanged finds a group that forbids
    // it.
    self->m_GroupsAllowInteraction = true;
    self->m_CurrentSelectionState = SelectionState::Normal;
    self->isPointerInside = false;
    self->isPointerDown = false;
    self->hasSelection = false;
    // This list is kept for the life of the control and refilled at each level of the canvas group
    // walk, which avoids a new list for every change.
    self->m_CanvasGroupCache = reinterpret_cast<EventSystems::ComponentList*>(kavrin_object_new(List_UIComponent));
}

// Returns the live list itself, not a copy, so a caller that adds or removes entries changes what
// navigation can find.
SelectableList* Selectable_get_allSelectables() { return kavrin::ClassStatics<SelectableStatics>(ZolvaEngine_UI_Selectable)->s_Selectables; }

// Empties the list in place without disabling anything. Controls that are still enabled stay out
// of navigation search until their OnEnable runs again.
void Selectable_ResetAllSelectablesForTests() { kavrin::list_detail::Clear(Selectable_get_allSelectables()); }

// ---- properties ----

Navigation Selectable_get_navigation(Selectable* self) { return self->m_Navigation; }
void Selectable_set_navigation(Selectable* self, Navigation value)
{
    if (Navigation_Equals(&self->m_Navigation, value))
        return;
    self->m_Navigation = value;
    Selectable_OnSetProperty(self);
}

void Selectable_set_transition(Selectable* self, SelectableTransition value)
{
    if (self->m_Transition == value)
        return;
    self->m_Transition = value;
    Selectable_OnSetProperty(self);
}

ColorBlock Selectable_get_colors(Selectable* self) { return self->m_Colors; }
void Selectable_set_colors(Selectable* self, ColorBlock value)
{
    if (ColorBlock_Equals(&self->m_Colors, value))
        return;
    self->m_Colors = value;
    Selectable_OnSetProperty(self);
}

// SetEngineClass takes the field by reference, compares and stores in one step, and reports
// whether the value changed. The transition therefore runs on the new graphic, and the previous
// one keeps the tint or sprite it last had.
void Selectable_set_targetGraphic(Selectable* self, Graphic* value)
{
    if (!SetPropertyUtility_SetEngineClass(self->m_TargetGraphic, value))
        return;
    Selectable_OnSetProperty(self);
}

bool Selectable_get_interactable(Selectable* self) { return self->m_Interactable; }
// Besides storing the flag, this drops the event system's selection when the control is switched
// off, and rebuilds the stored state when it is switched on.
void Selectable_set_interactable(Selectable* self, bool value)
{
    if (self->m_Interactable == value)
        return;
    // The flag is stored before the deselection below, so an evaluation that happens during it
    // already finds the control non-interactable and leaves the visuals to the final
    // OnSetProperty.
    self->m_Interactable = value;
    EventSystem* current = EventSystems::EventSystem_get_current();
    // Only a selection held by this very object is cleared; another control's selection is not
    // touched.
    if (!value && !SelectableIsNone(current) &&
        SelectableSameObject(EventSystems::EventSystem_get_currentSelectedGameObject(current), SelectableGameObject(self)))
        EventSystems::EventSystem_SetSelectedGameObject(current, nullptr);
    // Events that arrived while the control was off changed the flags but not the stored state, so
    // it is worked out again here. There is no event to pass, so being inside is enough for a
    // highlight.
    if (self->m_Interactable)
        Selectable_UpdateSelectionState(self, nullptr);
    Selectable_OnSetProperty(self);
}

SelectionState Selectable_get_currentSelectionState(Selectable* self) { return self->m_CurrentSelectionState; }

// Returns null both for a missing graphic and for one that is not an Image, so sprite swapping has
// no effect on other kinds of graphic.
Image* Selectable_get_image(Selectable* self)
{
    if (UISelectableIsNone(self->m_TargetGraphic))
        return nullptr;
    return reinterpret_cast<Image*>(kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(self->m_TargetGraphic), ZolvaEngine_UI_Image));
}

// ---- state ----

bool Selectable_IsInteractable(Selectable* self) { return self->m_GroupsAllowInteraction && self->m_Interactable; }

// The shared last step of the setters. It shows the stored state again with the new settings and
// does not recompute it from the flags.
void Selectable_OnSetProperty(Selectable* self) { SelectableInternalEvaluateAndTransitionToSelectionState(self, false); }

// Needs the pointer to be inside as well as down, so dragging off the control ends the pressed
// look and dragging back brings it back while the button is held.
bool Selectable_IsPressed(Selectable* self) { return EventSystems::UIBehaviour_IsActive_Virtual(&self->base) && self->isPointerInside && self->isPointerDown; }

// True when the control is selected or the pointer counts as hovering it, but never while inactive
// or pressed. What counts as hovering depends on whether a pointer event is supplied.
bool Selectable_IsHighlighted(Selectable* self, BaseEventData* eventData)
{
    if (!EventSystems::UIBehaviour_IsActive_Virtual(&self->base))
        return false;
    if (Selectable_IsPressed(self))
        return false;
    bool selected = self->hasSelection;
    auto* pointer = eventData == nullptr
                        ? nullptr
                        : reinterpret_cast<PointerEventData*>(kavrin_object_isinst(&eventData->base.header, ZolvaEngine_EventSystems_PointerEventData));
    // With a pointer event, what the pointer pressed matters. The cases are: pressed here and
    // dragged outside, released here with the press still recorded, and hovering with nothing
    // pressed. Dragging over this control after pressing another one matches none of them, so it
    // is not highlighted unless it is selected.
    if (pointer != nullptr)
    {
        GameObject* press = pointer->m_PointerPress;
        GameObject* own = SelectableGameObject(self);
        selected |= (self->isPointerDown && !self->isPointerInside && SelectableSameObject(press, own)) ||
                    (!self->isPointerDown && self->isPointerInside && SelectableSameObject(press, own)) ||
                    (!self->isPointerDown && self->isPointerInside && SelectableIsNone(press));
    }
    else
    {
        // Without a pointer event the press target is unknown, so the inside flag decides alone.
        selected |= self->isPointerInside;
    }
    return selected;
}

// Pressed wins over Highlighted, and Normal is what remains. Disabled is not produced here because
// it is added when the state is shown.
void Selectable_UpdateSelectionState(Selectable* self, BaseEventData* eventData)
{
    if (Selectable_IsPressed(self))
        self->m_CurrentSelectionState = SelectionState::Pressed;
    else if (Selectable_IsHighlighted(self, eventData))
        self->m_CurrentSelectionState = SelectionState::Highlighted;
    else
        self->m_CurrentSelectionState = SelectionState::Normal;
}

// Gives the plain colour of a state without the colour multiplier, which DoStateTransition applies
// itself. A value outside the four states gives opaque black.
Color ColorBlock_ColorOfState(const ColorBlock& colors, SelectionState state)
{
    switch (state)
    {
    case SelectionState::Normal:
        return colors.m_NormalColor;
    case SelectionState::Highlighted:
        return colors.m_HighlightedColor;
    case SelectionState::Pressed:
        return colors.m_PressedColor;
    case SelectionState::Disabled:
        return colors.m_DisabledColor;
    }
    return Color{0.0f, 0.0f, 0.0f, 1.0f};
}

// Picks colour, sprite and trigger for the state first, then applies the one that the transition
// mode uses. The trigger record is read in every known state, even under ColorTint, so it must
// never be null.
void Selectable_DoStateTransition(Selectable* self, SelectionState state, bool instant)
{
    Color tintColor{0.0f, 0.0f, 0.0f, 1.0f};
    Sprite* transitionSprite = nullptr;
    // No trigger for an unknown state: none, which the trigger call treats as the empty name.
    kavrin::String* triggerName = nullptr;
    switch (state)
    {
    // Normal sets no sprite, so under SpriteSwap the null removes the override and the image's own
    // sprite shows again.
    case SelectionState::Normal:
        tintColor = self->m_Colors.m_NormalColor;
        triggerName = self->m_AnimationTriggers->m_NormalTrigger;
        break;
    case SelectionState::Highlighted:
        tintColor = self->m_Colors.m_HighlightedColor;
        transitionSprite = self->m_SpriteState.m_HighlightedSprite;
        triggerName = self->m_AnimationTriggers->m_HighlightedTrigger;
        break;
    case SelectionState::Pressed:
        tintColor = self->m_Colors.m_PressedColor;
        transitionSprite = self->m_SpriteState.m_PressedSprite;
        triggerName = self->m_AnimationTriggers->m_PressedTrigger;
        break;
    case SelectionState::Disabled:
        tintColor = self->m_Colors.m_DisabledColor;
        transitionSprite = self->m_SpriteState.m_DisabledSprite;
        triggerName = self->m_AnimationTriggers->m_DisabledTrigger;
        break;
    }
    // An object that is inactive in the hierarchy shows nothing, so the visual work is skipped.
    // The stored state is kept, and OnEnable applies a state again when the object comes back.
    if (!GameObject_get_activeInHierarchy(SelectableGameObject(self)))
        return;
    const float multiplier = self->m_Colors.m_ColorMultiplier;
    switch (self->m_Transition)
    {
    // The multiplier scales alpha as well as the colour channels and nothing is clamped here:
    // (0.4, 0.4, 0.4, 0.5) with a multiplier of 2 becomes (0.8, 0.8, 0.8, 1.0).
    case SelectableTransition::ColorTint:
        SelectableStartColorTween(
            self, Color{tintColor.r * multiplier, tintColor.g * multiplier, tintColor.b * multiplier, tintColor.a * multiplier}, instant);
        break;
    case SelectableTransition::SpriteSwap:
        SelectableDoSpriteSwap(self, transitionSprite);
        break;
    case SelectableTransition::Animation:
        SelectableTriggerAnimation(self, triggerName);
        break;
    case SelectableTransition::None:
        break;
    }
}

// Clears the input flags and takes the visual effect away at once. Without this, a control
// disabled under the pointer would come back with old inside, down or selected flags. The stored
// state is left for OnEnable to set.
void Selectable_InstantClearState(Selectable* self)
{
    kavrin::String* triggerName = self->m_AnimationTriggers->m_NormalTrigger;
    self->isPointerInside = false;
    self->isPointerDown = false;
    self->hasSelection = false;
    switch (self->m_Transition)
    {
    // The tint goes back to plain white, not to the normal colour, so the graphic is left without
    // any state tint.
    case SelectableTransition::ColorTint:
        SelectableStartColorTween(self, Color{1.0f, 1.0f, 1.0f, 1.0f}, true);
        break;
    case SelectableTransition::SpriteSwap:
        SelectableDoSpriteSwap(self, nullptr);
        break;
    case SelectableTransition::Animation:
        SelectableTriggerAnimation(self, triggerName);
        break;
    case SelectableTransition::None:
        break;
    }
}

// ---- canvas groups ----

void Selectable_OnCanvasGroupChanged(Selectable* self)
{
    static kavrin::Method* groupInteractable = kavrin_class_get_method_from_name(ZolvaEngine_CanvasGroup, "get_interactable", 0);
    static kavrin::Method* groupIgnoresParents = kavrin_class_get_method_from_name(ZolvaEngine_CanvasGroup, "get_ignoreParentGroups", 0);
    bool groupAllowInteraction = true;
    Transform* t = SelectableTransform(self);
    while (t != nullptr)
    {
        // The lookup covers the current level only and uses the shared cache list, so the entries
        // have to be read before the walk moves to the parent.
        GameObject_GetComponentsOfIntoList(Component_get_gameObject(&t->base), ZolvaEngine_CanvasGroup, &self->m_CanvasGroupCache->header);
        bool shouldBreak = false;
        // Every group of a level is looked at before the walk stops there.
        for (int32_t i = 0; i < self->m_CanvasGroupCache->_size; ++i)
        {
            Component* group = kavrin::list_detail::GetItem(self->m_CanvasGroupCache, i);
            if (!kavrin::CallVirtual<bool>(groupInteractable, group))
            {
                groupAllowInteraction = false;
                shouldBreak = true;
            }
            if (kavrin::CallVirtual<bool>(groupIgnoresParents, group))
                shouldBreak = true;
        }
        if (shouldBreak)
            break;
        t = Transform_get_parent(t);
    }
    // The transition runs only when the answer changes, so a group change that makes no difference
    // here does not restart a fade.
    if (groupAllowInteraction != self->m_GroupsAllowInteraction)
    {
        self->m_GroupsAllowInteraction = groupAllowInteraction;
        Selectable_OnSetProperty(self);
    }
}

// ---- navigation ----

Vector3 Selectable_GetPointOnRectEdge(RectTransform* rect, Vector2 dir)
{
    if (rect == nullptr)
        return Vector3{0.0f, 0.0f, 0.0f};
    // Dividing by the larger component makes it exactly 1 or -1, which puts the point on an edge.
    // A near-zero direction skips the division, which could divide by zero, and gives a point at
    // about the centre.
    if (dir.x * dir.x + dir.y * dir.y >= kVectorEpsilonSquared)
    {
        const float larger = std::fmax(std::fabs(dir.x), std::fabs(dir.y));
        dir = Vector2{dir.x / larger, dir.y / larger};
    }
    Rect r = UISelectableRect(rect);
    // The centre is worked out from the rect's minimum corner, because the local origin need not
    // lie in the middle of the rect.
    const Vector2 center{r.m_XMin + r.m_Width * 0.5f, r.m_YMin + r.m_Height * 0.5f};
    return Vector3{center.x + r.m_Width * (dir.x * 0.5f), center.y + r.m_Height * (dir.y * 0.5f), 0.0f};
}

// Finds the best enabled control in a world-space direction, or null when none qualifies.
// Distances are measured from this control's edge to the centre of each candidate, so a wide
// control does not count its own width as distance.
Selectable* Selectable_FindSelectable(Selectable* self, Vector3 dir)
{
    dir = Vector3_Normalize(dir);
    Transform* transform = SelectableTransform(self);
    const Quaternion rotation = Transform_get_rotation(transform);
    // The rotation of a transform is a unit quaternion: its inverse is its conjugate.
    const Vector3 localDir = Quaternion_op_Multiply(Quaternion{-rotation.x, -rotation.y, -rotation.z, rotation.w}, dir);
    const Vector3 pos = Transform_TransformPoint(transform, Selectable_GetPointOnRectEdge(SelectableAsRect(transform), Vector2{localDir.x, localDir.y}));
    // Starting at negative infinity lets the first qualifying candidate win whatever its score.
    float maxScore = -std::numeric_limits<float>::infinity();
    Selectable* bestPick = nullptr;
    SelectableList* all = Selectable_get_allSelectables();
    for (int32_t i = 0; i < all->_size; ++i)
    {
        Selectable* sel = kavrin::list_detail::GetItem(all, i);
        // Skips this control and any entry that the engine counts as none. The none test has to
        // come before the calls below, which read through sel.
        if (sel == self || SelectableIsNone(sel))
            continue;
        // A control whose navigation mode is None is never found by search, though another control
        // can still name it as an explicit neighbour.
        if (!Selectable_IsInteractable_Virtual(sel) || sel->m_Navigation.m_Mode == NavigationMode::None)
            continue;
        Transform* selTransform = SelectableTransform(sel);
        // A candidate without a RectTransform is measured from its own origin.
        Vector3 selCenter{0.0f, 0.0f, 0.0f};
        if (RectTransform* selRect = SelectableAsRect(selTransform))
        {
            const Rect r = UISelectableRect(selRect);
            selCenter = Vector3{r.m_XMin + r.m_Width * 0.5f, r.m_YMin + r.m_Height * 0.5f, 0.0f};
        }
        const Vector3 myVector = Vector3_op_Subtraction(Transform_TransformPoint(selTransform, selCenter), pos);
        const float dot = Vector3_Dot(dir, myVector);
        // Candidates behind the edge point, or exactly beside it, never qualify.
        if (dot <= 0.0f)
            continue;
        // Dot over squared distance favours candidates that are near and well aligned. One 100
        // straight ahead scores 100 / 10000 = 0.01, while one 40 ahead and 40 to the side scores
        // 40 / 3200 = 0.0125 and wins. The positive dot checked above also means the divisor is
        // not zero.
        const float score = dot / (myVector.x * myVector.x + myVector.y * myVector.y + myVector.z * myVector.z);
        // The strict comparison keeps the earlier entry on a tie, which is the control that was
        // enabled first.
        if (score > maxScore)
        {
            maxScore = score;
            bestPick = sel;
        }
    }
    return bestPick;
}

// Explicit mode returns the stored neighbour as it is, possibly null, without checking that it can
// be used. Otherwise bit 1 of the mode turns on the horizontal search; when it is not set there is
// no neighbour.
Selectable* Selectable_FindSelectableOnLeft(Selectable* self)
{
    if (self->m_Navigation.m_Mode == NavigationMode::Explicit)
        return self->m_Navigation.m_SelectOnLeft;
    // Left is rotated by the control's own rotation, so a rotated control searches along its own
    // left side and not the world's.
    if ((static_cast<int32_t>(self->m_Navigation.m_Mode) & 1) != 0)
        return Selectable_FindSelectable(self, Quaternion_op_Multiply(Transform_get_rotation(SelectableTransform(self)), Vector3{-1.0f, 0.0f, 0.0f}));
    return nullptr;
}

Selectable* Selectable_FindSelectableOnRight(Selectable* self)
{
    if (self->m_Navigation.m_Mode == NavigationMode::Explicit)
        return self->m_Navigation.m_SelectOnRight;
    if ((static_cast<int32_t>(self->m_Navigation.m_Mode) & 1) != 0)
        return Selectable_FindSelectable(self, Quaternion_op_Multiply(Transform_get_rotation(SelectableTransform(self)), Vector3{1.0f, 0.0f, 0.0f}));
    return nullptr;
}

// Works like the horizontal pair, but the vertical search is turned on by bit 2 of the mode, so a
// mode can allow one axis without the other.
Selectable* Selectable_FindSelectableOnUp(Selectable* self)
{
    if (self->m_Navigation.m_Mode == NavigationMode::Explicit)
        return self->m_Navigation.m_SelectOnUp;
    if ((static_cast<int32_t>(self->m_Navigation.m_Mode) & 2) != 0)
        return Selectable_FindSelectable(self, Quaternion_op_Multiply(Transform_get_rotation(SelectableTransform(self)), Vector3{0.0f, 1.0f, 0.0f}));
    return nullptr;
}

Selectable* Selectable_FindSelectableOnDown(Selectable* self)
{
    if (self->m_Navigation.m_Mode == NavigationMode::Explicit)
        return self->m_Navigation.m_SelectOnDown;
    if ((static_cast<int32_t>(self->m_Navigation.m_Mode) & 2) != 0)
        return Selectable_FindSelectable(self, Quaternion_op_Multiply(Transform_get_rotation(SelectableTransform(self)), Vector3{0.0f, -1.0f, 0.0f}));
    return nullptr;
}

// ---- handlers ----

void Selectable_OnMove(Selectable* self, AxisEventData* eventData)
{
    if (eventData == nullptr)
        kavrin_raise_null_reference();
    switch (eventData->moveDir)
    {
    case MoveDirection::Right:
        SelectableNavigate(eventData, Selectable_FindSelectableOnRight_Virtual(self));
        break;
    case MoveDirection::Up:
        SelectableNavigate(eventData, Selectable_FindSelectableOnUp_Virtual(self));
        break;
    case MoveDirection::Left:
        SelectableNavigate(eventData, Selectable_FindSelectableOnLeft_Virtual(self));
        break;
    case MoveDirection::Down:
        SelectableNavigate(eventData, Selectable_FindSelectableOnDown_Virtual(self));
        break;
    default:
        break;
    }
}

// Reacts to the left button only. The press is recorded even when the control cannot be interacted
// with; in that case it neither takes the selection nor changes its look.
void Selectable_OnPointerDown(Selectable* self, PointerEventData* eventData)
{
    if (eventData == nullptr)
        kavrin_raise_null_reference();
    if (eventData->m_Button != InputButton::Left)
        return;
    EventSystem* current = EventSystems::EventSystem_get_current();
    // The selection is set before isPointerDown, so anything that runs in response to it still
    // sees the control as not pressed. The evaluation at the end then moves it to Pressed when the
    // pointer is inside.
    if (Selectable_IsInteractable_Virtual(self) && self->m_Navigation.m_Mode != NavigationMode::None && !SelectableIsNone(current))
        EventSystems::EventSystem_SetSelectedGameObject(current, SelectableGameObject(self), &eventData->base);
    self->isPointerDown = true;
    SelectableEvaluateAndTransitionToSelectionState(self, &eventData->base);
}

void Selectable_OnPointerUp(Selectable* self, PointerEventData* eventData)
{
    if (eventData == nullptr)
        kavrin_raise_null_reference();
    if (eventData->m_Button != InputButton::Left)
        return;
    // The flag is cleared without asking whether the control is interactable, so one that was
    // switched off during a press does not stay down.
    self->isPointerDown = false;
    SelectableEvaluateAndTransitionToSelectionState(self, &eventData->base);
}

// A null event is accepted here, unlike in the pointer down and up handlers, and is passed on as
// null; the highlight test then uses the inside flag alone.
void Selectable_OnPointerEnter(Selectable* self, PointerEventData* eventData)
{
    self->isPointerInside = true;
    SelectableEvaluateAndTransitionToSelectionState(self, eventData == nullptr ? nullptr : &eventData->base);
}

// isPointerDown is left set, so the control shows Pressed again if the pointer returns before the
// button is released.
void Selectable_OnPointerExit(Selectable* self, PointerEventData* eventData)
{
    self->isPointerInside = false;
    SelectableEvaluateAndTransitionToSelectionState(self, eventData == nullptr ? nullptr : &eventData->base);
}

// hasSelection mirrors the event system's choice. It keeps the control highlighted after the
// pointer has left, until OnDeselect clears it.
void Selectable_OnSelect(Selectable* self, BaseEventData* eventData)
{
    self->hasSelection = true;
    SelectableEvaluateAndTransitionToSelectionState(self, eventData);
}

void Selectable_OnDeselect(Selectable* self, BaseEventData* eventData)
{
    self->hasSelection = false;
    SelectableEvaluateAndTransitionToSelectionState(self, eventData);
}

// Does nothing without an event system, or while one is already in the middle of a selection
// change, which keeps a selection handler from starting a nested change.
void Selectable_Select(Selectable* self)
{
    EventSystem* current = EventSystems::EventSystem_get_current();
    if (SelectableIsNone(current) || EventSystems::EventSystem_get_alreadySelecting(current))
        return;
    EventSystems::EventSystem_SetSelectedGameObject(current, SelectableGameObject(self));
}

// ---- behaviour messages ----

void Selectable_Awake(Selectable* self)
{
    if (SelectableIsNone(self->m_TargetGraphic))
        self->m_TargetGraphic = reinterpret_cast<Graphic*>(GameObject_GetComponentOf(SelectableGameObject(self), ZolvaEngine_UI_Graphic));
}

void Selectable_OnEnable(Selectable* self)
{
    // UIBehaviour's OnEnable does nothing: there is no base work to run first.
    kavrin::list_detail::Add(Selectable_get_allSelectables(), self);
    // The starting state depends on the selection flag alone, and it is applied instantly so that
    // a control does not fade in from an earlier look.
    self->m_CurrentSelectionState = self->hasSelection ? SelectionState::Highlighted : SelectionState::Normal;
    SelectableInternalEvaluateAndTransitionToSelectionState(self, true);
}

// Leaves the shared list first, so search no longer finds the control, and then clears its flags
// and look through the virtual slot so that a derived control's own clearing runs too.
void Selectable_OnDisable(Selectable* self)
{
    kavrin::list_detail::Remove(Selectable_get_allSelectables(), self);
    Selectable_InstantClearState_Virtual(self);
}

// Animation writes the fields directly and bypasses the setters, so the current state has to be
// shown again with the new values.
void Selectable_OnDidApplyAnimationProperties(Selectable* self) { Selectable_OnSetProperty(self); }
}
}

using namespace ZolvaEngine::UI;

// The tables below tie the C++ functions and fields to their script names. SelectableVirtual finds
// methods by these names and parameter counts, so changing an entry here without changing the
// lookup makes that call raise. SerializeField entries are saved with the object, and
// FormerlySerializedAs lets data saved under an older field name still load, so those names have
// to stay. NonSerialized fields hold runtime state that the constructor, events and canvas groups
// set up again. The enum numbers are what saved data contains, so they should not be renumbered.
KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Selectable_Transition, SelectableTransition, ZolvaEngine::kUIAssembly,
                   "public enum ZolvaEngine.UI.Selectable/Transition : int")
    KAVRIN_ENUM_VALUE(None, 0)
    KAVRIN_ENUM_VALUE(ColorTint, 1)
    KAVRIN_ENUM_VALUE(SpriteSwap, 2)
    KAVRIN_ENUM_VALUE(Animation, 3)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Selectable_SelectionState, SelectionState, ZolvaEngine::kUIAssembly,
                   "protected enum ZolvaEngine.UI.Selectable/SelectionState : int")
    KAVRIN_ENUM_VALUE(Normal, 0)
    KAVRIN_ENUM_VALUE(Highlighted, 1)
    KAVRIN_ENUM_VALUE(Pressed, 2)
    KAVRIN_ENUM_VALUE(Disabled, 3)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_UI_Selectable, Selectable, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"UI/Selectable\", 70)] public class ZolvaEngine.UI.Selectable : ZolvaEngine.EventSystems.UIBehaviour, "
                   "ZolvaEngine.EventSystems.IMoveHandler, ZolvaEngine.EventSystems.IPointerDownHandler, ZolvaEngine.EventSystems.IPointerUpHandler, "
                   "ZolvaEngine.EventSystems.IPointerEnterHandler, ZolvaEngine.EventSystems.IPointerExitHandler, "
                   "ZolvaEngine.EventSystems.ISelectHandler, ZolvaEngine.EventSystems.IDeselectHandler")
    KAVRIN_FIELD(m_Navigation, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"navigation\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Transition, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"transition\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Colors, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"colors\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_SpriteState, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"spriteState\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_AnimationTriggers, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"animationTriggers\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_Interactable, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_TargetGraphic, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"highlightGraphic\")] [ZolvaEngine.Serialization.FormerlySerializedAs(\"m_HighlightGraphic\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_GroupsAllowInteraction, "[NonSerialized] private")
    KAVRIN_FIELD(m_CurrentSelectionState, "[NonSerialized] private")
    KAVRIN_FIELD(isPointerInside, "[NonSerialized] private")
    KAVRIN_FIELD(isPointerDown, "[NonSerialized] private")
    KAVRIN_FIELD(hasSelection, "[NonSerialized] private")
    KAVRIN_FIELD(m_CanvasGroupCache, "[NonSerialized] private")
    KAVRIN_STATICS(SelectableStatics)
    KAVRIN_STATIC_FIELD(s_Selectables, "protected static")
    KAVRIN_METHOD(Selectable_cctor, "private static .cctor()")
    KAVRIN_METHOD(Selectable_ctor, "protected .ctor()")
    KAVRIN_METHOD(Selectable_get_allSelectables, "public static get_allSelectables()")
    KAVRIN_METHOD(Selectable_get_navigation, "public get_navigation()")
    KAVRIN_METHOD(Selectable_set_navigation, "public set_navigation(value)")
    KAVRIN_METHOD(Selectable_get_transition, "public get_transition()")
    KAVRIN_METHOD(Selectable_set_transition, "public set_transition(value)")
    KAVRIN_METHOD(Selectable_get_colors, "public get_colors()")
    KAVRIN_METHOD(Selectable_set_colors, "public set_colors(value)")
    KAVRIN_METHOD(Selectable_get_spriteState, "public get_spriteState()")
    KAVRIN_METHOD(Selectable_set_spriteState, "public set_spriteState(value)")
    KAVRIN_METHOD(Selectable_get_animationTriggers, "public get_animationTriggers()")
    KAVRIN_METHOD(Selectable_set_animationTriggers, "public set_animationTriggers(value)")
    KAVRIN_METHOD(Selectable_get_targetGraphic, "public get_targetGraphic()")
    KAVRIN_METHOD(Selectable_set_targetGraphic, "public set_targetGraphic(value)")
    KAVRIN_METHOD(Selectable_get_interactable, "public get_interactable()")
    KAVRIN_METHOD(Selectable_set_interactable, "public set_interactable(value)")
    KAVRIN_METHOD(Selectable_get_isPointerInside, "private get_isPointerInside()")
    KAVRIN_METHOD(Selectable_set_isPointerInside, "private set_isPointerInside(value)")
    KAVRIN_METHOD(Selectable_get_isPointerDown, "private get_isPointerDown()")
    KAVRIN_METHOD(Selectable_set_isPointerDown, "private set_isPointerDown(value)")
    KAVRIN_METHOD(Selectable_get_hasSelection, "private get_hasSelection()")
    KAVRIN_METHOD(Selectable_set_hasSelection, "private set_hasSelection(value)")
    KAVRIN_METHOD(Selectable_get_image, "public get_image()")
    KAVRIN_METHOD(Selectable_set_image, "public set_image(value)")
    KAVRIN_METHOD(Selectable_get_animator, "public get_animator()")
    KAVRIN_METHOD(Selectable_get_currentSelectionState, "protected get_currentSelectionState()")
    KAVRIN_METHOD(Selectable_Awake, "protected override Awake()")
    KAVRIN_METHOD(Selectable_OnCanvasGroupChanged, "protected override OnCanvasGroupChanged()")
    KAVRIN_METHOD(Selectable_IsInteractable, "public virtual IsInteractable()")
    KAVRIN_METHOD(Selectable_OnDidApplyAnimationProperties, "protected override OnDidApplyAnimationProperties()")
    KAVRIN_METHOD(Selectable_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(Selectable_OnSetProperty, "private OnSetProperty()")
    KAVRIN_METHOD(Selectable_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(Selectable_InstantClearState, "protected virtual InstantClearState()")
    KAVRIN_METHOD(Selectable_DoStateTransition, "protected virtual DoStateTransition(state, instant)")
    KAVRIN_METHOD(Selectable_FindSelectable, "public FindSelectable(dir)")
    KAVRIN_METHOD(Selectable_GetPointOnRectEdge, "private static GetPointOnRectEdge(rect, dir)")
    KAVRIN_METHOD(Selectable_Navigate, "private static Navigate(eventData, sel)")
    KAVRIN_METHOD(Selectable_FindSelectableOnLeft, "public virtual FindSelectableOnLeft()")
    KAVRIN_METHOD(Selectable_FindSelectableOnRight, "public virtual FindSelectableOnRight()")
    KAVRIN_METHOD(Selectable_FindSelectableOnUp, "public virtual FindSelectableOnUp()")
    KAVRIN_METHOD(Selectable_FindSelectableOnDown, "public virtual FindSelectableOnDown()")
    KAVRIN_METHOD(Selectable_OnMove, "public virtual OnMove(eventData)")
    KAVRIN_METHOD(Selectable_StartColorTween, "private StartColorTween(targetColor, instant)")
    KAVRIN_METHOD(Selectable_DoSpriteSwap, "private DoSpriteSwap(newSprite)")
    KAVRIN_METHOD(Selectable_TriggerAnimation, "private TriggerAnimation(triggername)")
    KAVRIN_METHOD(Selectable_IsHighlighted, "protected IsHighlighted(eventData)")
    KAVRIN_METHOD(Selectable_IsPressedObsolete, "[System.Obsolete(\"Is Pressed no longer requires eventData\", false)] protected IsPressed(eventData)")
    KAVRIN_METHOD(Selectable_IsPressed, "protected IsPressed()")
    KAVRIN_METHOD(Selectable_UpdateSelectionState, "protected UpdateSelectionState(eventData)")
    KAVRIN_METHOD(Selectable_EvaluateAndTransitionToSelectionState, "private EvaluateAndTransitionToSelectionState(eventData)")
    KAVRIN_METHOD(Selectable_InternalEvaluateAndTransitionToSelectionState, "private InternalEvaluateAndTransitionToSelectionState(instant)")
    KAVRIN_METHOD(Selectable_OnPointerDown, "public virtual OnPointerDown(eventData)")
    KAVRIN_METHOD(Selectable_OnPointerUp, "public virtual OnPointerUp(eventData)")
    KAVRIN_METHOD(Selectable_OnPointerEnter, "public virtual OnPointerEnter(eventData)")
    KAVRIN_METHOD(Selectable_OnPointerExit, "public virtual OnPointerExit(eventData)")
    KAVRIN_METHOD(Selectable_OnSelect, "public virtual OnSelect(eventData)")
    KAVRIN_METHOD(Selectable_OnDeselect, "public virtual OnDeselect(eventData)")
    KAVRIN_METHOD(Selectable_Select, "public virtual Select()")
KAVRIN_END_CLASS()
