#pragma once

// The UI widget library's script classes ("ZolvaEngine.UI.dll") that the event dispatch stands on:
// the event records' base, the handler marker interface, the handler function delegate, the reuse
// pools and the dispatcher `EventHandlerDispatch`.
//
// Generic members are registered as texts and implemented by C++ functions that take the class of
// T (the handler interface), as the core module's typed lookups are. Other code knows the same
// names as ExecuteEvents (Execute, ExecuteHierarchy, GetEventHandler, CanHandleEvent, GetEventList,
// ShouldSendToComponent, ValidateEventData, EventFunction); the aliases at the end of this header
// keep those callers, and the pools' first names (ReusePool, ComponentListPool), compiling.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinDictionary.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Events.h"
#include "Scripts/UI/RaycastResult.h"

namespace ZolvaEngine
{
inline constexpr const char kUIAssembly[] = "ZolvaEngine.UI.dll";

namespace EventSystems
{
// The event records handed to handlers: a used flag, and the base every record derives from.
struct AbstractEventData
{
    kavrin::Object header;
    bool m_Used;
};

// Bound to the event system that made it (given to the constructor, never changed).
struct BaseEventData
{
    AbstractEventData base;
    kavrin::Object* m_EventSystem;
};

// HandlerFunction<T>: (handler, event data) -> nothing. One shared instance serves every reference T.
struct HandlerFunction
{
    kavrin::corlib::Delegate base;
};

// The base of every UI component: hooks the engine calls by message name (all do nothing here;
// an override calls the base first), and two state queries.
struct UIBehaviour
{
    MonoBehaviour base;
};

bool UIBehaviour_IsActive(UIBehaviour* self);
bool UIBehaviour_IsDestroyed(UIBehaviour* self);

enum class MoveDirection : int32_t
{
    Left = 0,
    Up = 1,
    Right = 2,
    Down = 3,
    None = 4,
};

// Keyboard or gamepad navigation: the raw move and its quantised direction.
struct AxisEventData
{
    BaseEventData base;
    Vector2 moveVector;
    MoveDirection moveDir;
};

AxisEventData* AxisEventData_New(kavrin::Object* eventSystem);

enum class InputButton : int32_t
{
    Left = 0,
    Right = 1,
    Middle = 2,
};

using GameObjectList = kavrin::List<GameObject*>;

// The state of one pointer (a mouse button or a touch finger), refilled by its input module every
// update; the press, drag and enter fields carry over between updates.
struct PointerEventData
{
    BaseEventData base;
    GameObject* m_PointerEnter;
    GameObject* m_PointerPress;
    GameObject* m_LastPress;
    GameObject* m_RawPointerPress;
    GameObject* m_PointerDrag;
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    GameObjectList* hovered;
    bool m_EligibleForClick;
    int32_t m_PointerId;
    Vector2 m_Position;
    Vector2 m_Delta;
    Vector2 m_PressPosition;
    Vector3 m_WorldPosition;
    Vector3 m_WorldNormal;
    float m_ClickTime;
    int32_t m_ClickCount;
    Vector2 m_ScrollDelta;
    bool m_UseDragThreshold;
    bool m_Dragging;
    InputButton m_Button;
};

PointerEventData* PointerEventData_New(kavrin::Object* eventSystem);
void PointerEventData_set_pointerPress(PointerEventData* self, GameObject* value);
bool PointerEventData_IsPointerMoving(PointerEventData* self);
bool PointerEventData_IsScrolling(PointerEventData* self);
kavrin::String* PointerEventData_ToString(PointerEventData* self);

using HandlerList = kavrin::List<kavrin::Object*>;
using ComponentList = kavrin::List<Component*>;
using TransformList = kavrin::List<Transform*>;

AbstractEventData* AbstractEventData_New();
BaseEventData* BaseEventData_New();
void AbstractEventData_Reset(AbstractEventData* self);
void AbstractEventData_Use(AbstractEventData* self);
bool AbstractEventData_get_used(AbstractEventData* self);

// The dispatcher. `handlerType` is the class of T (an interface or class handlers implement).
bool EventHandlerDispatch_Execute(GameObject* target, BaseEventData* eventData, HandlerFunction* function, kavrin::Class* handlerType);
GameObject* EventHandlerDispatch_ExecuteUpward(GameObject* root, BaseEventData* eventData, HandlerFunction* function,
                                               kavrin::Class* handlerType);
GameObject* EventHandlerDispatch_FindHandlerUpward(GameObject* root, kavrin::Class* handlerType);
bool EventHandlerDispatch_CanHandle(GameObject* gameObject, kavrin::Class* handlerType);
void EventHandlerDispatch_CollectHandlers(GameObject* gameObject, HandlerList* results, kavrin::Class* handlerType);
bool EventHandlerDispatch_IsActiveHandler(Component* component, kavrin::Class* handlerType);
kavrin::Object* EventHandlerDispatch_EventDataAs(BaseEventData* eventData, kavrin::Class* handlerType);
void EventHandlerDispatch_GetEventChain(GameObject* root, TransformList* chain);
}

namespace UI
{
// ObjectPool<T>: a stack of reusable objects with optional callbacks on take and give-back. The
// shared reference instance is registered once (over System.Object); each pool records the class
// of the elements it constructs.
struct ObjectPool
{
    kavrin::Object header;
    kavrin::ArrayOf<kavrin::Object*>* m_Stack;
    int32_t m_StackCount;
    Events::EventCallback1<kavrin::Object*>* m_ActionOnGet;
    Events::EventCallback1<kavrin::Object*>* m_ActionOnRelease;
    int32_t countAll;
    intptr_t m_ElementClass;
};

ObjectPool* ObjectPool_New(kavrin::Class* elementClass, Events::EventCallback1<kavrin::Object*>* actionOnGet,
                           Events::EventCallback1<kavrin::Object*>* actionOnRelease);
kavrin::Object* ObjectPool_Get(ObjectPool* self);
void ObjectPool_Release(ObjectPool* self, kavrin::Object* element);
int32_t ObjectPool_get_countAll(ObjectPool* self);
int32_t ObjectPool_get_countActive(ObjectPool* self);
int32_t ObjectPool_get_countInactive(ObjectPool* self);  // `countActive` = countAll - countInactive

// ListPool<Component>: the process-wide pool of component lists: always hands out an empty list,
// empties lists given back (keeping their capacity).
EventSystems::ComponentList* ListPool_Get();
void ListPool_Release(EventSystems::ComponentList* list);
ObjectPool* ListPool_Pool();

// IndexedSet<T>: an ordered set with constant-time membership, removal (the last item takes the
// freed position) and positional access. One instance over System.Object serves every reference T.
// The set's items as its list holds them: a struct of its own, since the runtime gives each
// collection class one C++ struct and List<Object*> is the handler lists' already.
struct IndexedSetItem
{
    kavrin::Object header;
};
using IndexedSetList = kavrin::List<IndexedSetItem*>;
using IndexedSetPositions = kavrin::Dictionary<kavrin::Object*, int32_t>;
struct IndexedSet
{
    kavrin::Object header;
    IndexedSetList* m_List;
    IndexedSetPositions* m_Dictionary;
};

IndexedSet* IndexedSet_New();
void IndexedSet_Add(IndexedSet* self, kavrin::Object* item);
bool IndexedSet_AddUnique(IndexedSet* self, kavrin::Object* item);
bool IndexedSet_Remove(IndexedSet* self, kavrin::Object* item);
void IndexedSet_RemoveAt(IndexedSet* self, int32_t index);
bool IndexedSet_Contains(IndexedSet* self, kavrin::Object* item);
int32_t IndexedSet_IndexOf(IndexedSet* self, kavrin::Object* item);
void IndexedSet_Clear(IndexedSet* self);
void IndexedSet_CopyTo(IndexedSet* self, kavrin::ArrayOf<kavrin::Object*>* array, int32_t arrayIndex);
int32_t IndexedSet_get_Count(IndexedSet* self);
bool IndexedSet_get_IsReadOnly(IndexedSet* self);
kavrin::Object* IndexedSet_get_Item(IndexedSet* self, int32_t index);
void IndexedSet_set_Item(IndexedSet* self, int32_t index, kavrin::Object* value);
void IndexedSet_RemoveAll(IndexedSet* self, kavrin::Predicate<IndexedSetItem*>* match);
void IndexedSet_Sort(IndexedSet* self, kavrin::Comparison<IndexedSetItem*>* sortLayoutFunction);
void IndexedSet_Insert(IndexedSet* self, int32_t index, kavrin::Object* item);
kavrin::Object* IndexedSet_GetEnumerator(IndexedSet* self);

// The state colours of a control and the cross-fade between them (a value type).
struct ColorBlock
{
    Color m_NormalColor;
    Color m_HighlightedColor;
    Color m_PressedColor;
    Color m_DisabledColor;
    float m_ColorMultiplier;
    float m_FadeDuration;
};

// `defaultColorBlock`: the block every new control starts from.
ColorBlock ColorBlock_get_defaultColorBlock();
bool ColorBlock_Equals(ColorBlock* self, ColorBlock other);

namespace CoroutineTween
{
// The events a tween feeds each new value: one-argument events with nothing added.
struct ColorTweenCallback
{
    Events::ZolvaEvent1<Color> base;
};
struct FloatTweenCallback
{
    Events::ZolvaEvent1<float> base;
};

enum class ColorTweenMode : int32_t
{
    All = 0,
    RGB = 1,
    Alpha = 2,
};

struct ColorTween
{
    ColorTweenCallback* m_Target;
    Color m_StartColor;
    Color m_TargetColor;
    ColorTweenMode m_TweenMode;
    float m_Duration;
    bool m_IgnoreTimeScale;
};

struct FloatTween
{
    FloatTweenCallback* m_Target;
    float m_StartValue;
    float m_TargetValue;
    float m_Duration;
    bool m_IgnoreTimeScale;
};

void ColorTween_TweenValue(ColorTween* self, float floatPercentage);
void ColorTween_AddOnChangedCallback(ColorTween* self, Events::EventCallback1<Color>* callback);
bool ColorTween_ValidTarget(ColorTween* self);
void FloatTween_TweenValue(FloatTween* self, float floatPercentage);
void FloatTween_AddOnChangedCallback(FloatTween* self, Events::EventCallback1<float>* callback);
bool FloatTween_ValidTarget(FloatTween* self);

// Runs one tween at a time on a coroutine of its container behaviour.
template <class T>
struct TweenRunner
{
    kavrin::Object header;
    MonoBehaviour* m_CoroutineContainer;
    kavrin::IEnumerator* m_Tween;
};
using ColorTweenRunner = TweenRunner<ColorTween>;
using FloatTweenRunner = TweenRunner<FloatTween>;

kavrin::IEnumerator* TweenRunner_CreateTweenCoroutine(ColorTween tweenInfo);
kavrin::IEnumerator* TweenRunner_CreateTweenCoroutine(FloatTween tweenInfo);
template <class T>
void TweenRunner_Init(TweenRunner<T>* self, MonoBehaviour* coroutineContainer);
template <class T>
void TweenRunner_StartTween(TweenRunner<T>* self, T info);
template <class T>
void TweenRunner_StopTween(TweenRunner<T>* self);
}

// The registry of enabled clippers (objects implementing IClipper), asked once per frame to clip.
struct ClipperRegistry
{
    kavrin::Object header;
    IndexedSet* m_Clippers;
};

ClipperRegistry* ClipperRegistry_get_instance();
void ClipperRegistry_Cull(ClipperRegistry* self);
void ClipperRegistry_Register(kavrin::Object* c);
void ClipperRegistry_Unregister(kavrin::Object* c);
// The intersection of two rectangles; rectangles that only touch give a zero width or height,
// disjoint ones the zero rectangle.
Rect Clipping_RectIntersect(Rect a, Rect b);

// The drop-down widget's get-or-add: the game object's component of `t`, added when it has none
// (or only a destroyed one).
inline Component* ComponentOrNew(GameObject* gameObject, kavrin::Class* t)
{
    Component* found = GameObject_GetComponentOf(gameObject, t);
    if (Object_op_Inequality(reinterpret_cast<Object*>(found), nullptr))
        return found;
    return GameObject_AddComponentOf(gameObject, t);
}
}

namespace EventSystems
{
// The dispatcher's shared pool of handler lists.
UI::ObjectPool* EventHandlerDispatch_HandlerListPool();

// Names other code uses for the same operations.
inline bool ExecuteEvents_Execute(GameObject* target, BaseEventData* eventData, HandlerFunction* function, kavrin::Class* t)
{
    return EventHandlerDispatch_Execute(target, eventData, function, t);
}
inline GameObject* ExecuteEvents_ExecuteHierarchy(GameObject* root, BaseEventData* eventData, HandlerFunction* function, kavrin::Class* t)
{
    return EventHandlerDispatch_ExecuteUpward(root, eventData, function, t);
}
inline GameObject* ExecuteEvents_GetEventHandler(GameObject* root, kavrin::Class* t) { return EventHandlerDispatch_FindHandlerUpward(root, t); }
inline bool ExecuteEvents_CanHandleEvent(GameObject* gameObject, kavrin::Class* t) { return EventHandlerDispatch_CanHandle(gameObject, t); }
inline void ExecuteEvents_GetEventList(GameObject* gameObject, HandlerList* results, kavrin::Class* t)
{
    EventHandlerDispatch_CollectHandlers(gameObject, results, t);
}
inline bool ExecuteEvents_ShouldSendToComponent(Component* component, kavrin::Class* t) { return EventHandlerDispatch_IsActiveHandler(component, t); }
inline kavrin::Object* ExecuteEvents_ValidateEventData(BaseEventData* eventData, kavrin::Class* t) { return EventHandlerDispatch_EventDataAs(eventData, t); }
using EventFunction = HandlerFunction;
}

namespace UI
{
// The names the dispatch and its tests first used for the same pools.
using ReusePool = ObjectPool;
inline ReusePool* ReusePool_New(kavrin::Class* elementClass, Events::EventCallback1<kavrin::Object*>* actionOnGet,
                                Events::EventCallback1<kavrin::Object*>* actionOnRelease)
{
    return ObjectPool_New(elementClass, actionOnGet, actionOnRelease);
}
inline kavrin::Object* ReusePool_Take(ReusePool* self) { return ObjectPool_Get(self); }
inline void ReusePool_GiveBack(ReusePool* self, kavrin::Object* element) { ObjectPool_Release(self, element); }
inline int32_t ReusePool_get_countAll(ReusePool* self) { return ObjectPool_get_countAll(self); }
inline int32_t ReusePool_get_countActive(ReusePool* self) { return ObjectPool_get_countActive(self); }
inline int32_t ReusePool_get_countInactive(ReusePool* self) { return ObjectPool_get_countInactive(self); }
inline EventSystems::ComponentList* ComponentListPool_Take() { return ListPool_Get(); }
inline void ComponentListPool_GiveBack(EventSystems::ComponentList* list) { ListPool_Release(list); }
inline ReusePool* ComponentListPool_Pool() { return ListPool_Pool(); }
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_AbstractEventData);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_BaseEventData);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_UIBehaviour);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_AxisEventData);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_PointerEventData);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_MoveDirection);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_PointerEventData_InputButton);
KAVRIN_DECLARE_CLASS(List_UIGameObject);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_IClipper);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ClipperRegistry);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Clipping);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ColorBlock);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_CoroutineTween_ColorTween);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_CoroutineTween_FloatTween);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_CoroutineTween_ColorTween_ColorTweenCallback);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_CoroutineTween_FloatTween_FloatTweenCallback);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_CoroutineTween_ColorTween_ColorTweenMode);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_CoroutineTween_TweenRunner_ColorTween);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_CoroutineTween_TweenRunner_FloatTween);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_IEventSystemHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_HandlerFunction_Object);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_EventHandlerDispatch);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ObjectPool_Object);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_ListPool_Component);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Collections_IndexedSet_Object);
KAVRIN_DECLARE_CLASS(List_UIObject);
KAVRIN_DECLARE_CLASS(Dictionary_UIObject_Int);
KAVRIN_DECLARE_CLASS(List_IEventSystemHandler);
KAVRIN_DECLARE_CLASS(List_UIComponent);
KAVRIN_DECLARE_CLASS(List_UITransform);
