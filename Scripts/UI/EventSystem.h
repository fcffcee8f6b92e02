#pragma once

// The widget library's event system layer ("ZolvaEngine.UI.dll", namespace ZolvaEngine.EventSystems):
// the seventeen handler interfaces and their handler functions on the dispatcher, EventTrigger, the
// raycasters and their registry, the event system and the input module base.
//
// Naming of virtual members (each registered as a virtual method of its class):
//   Class_Member(self, ...)          the class's own body: what an override calls as its base;
//   Class_Member_Virtual(self, ...)  the call through the object's slot (finds the override); the
//                                    library's own callers use these.
// Subclasses in other files register overrides with "public override Member(...)" (or protected).
//
// BaseInput's struct is declared here because the input module base holds two of them;
// Scripts/UI/BaseInput.cpp registers the class and its input members.

#include "Scripts/UI/UI.h"

#include "Platform/Kavrin/KavrinCollections.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/Engine/CoreModule/Camera.h"
#include "Scripts/Engine/CoreModule/Material.h"
#include "Scripts/Engine/Physics2DModule/Physics2DModule.h"
#include "Scripts/Engine/PhysicsModule/PhysicsModule.h"

namespace ZolvaEngine
{
namespace EventSystems
{
// ---- handler interfaces ------------------------------------------------------------------------

// The handler kinds in the dispatcher's order; the numbers are also EventTriggerType's (saved
// entries store them, so they never change).
enum class HandlerKind : int32_t
{
    PointerEnter = 0,
    PointerExit = 1,
    PointerDown = 2,
    PointerUp = 3,
    PointerClick = 4,
    InitializePotentialDrag = 5,
    BeginDrag = 6,
    Drag = 7,
    EndDrag = 8,
    Drop = 9,
    Scroll = 10,
    UpdateSelected = 11,
    Select = 12,
    Deselect = 13,
    Move = 14,
    Submit = 15,
    Cancel = 16,
};
inline constexpr int32_t kHandlerKindCount = 17;

// The interface class of a kind (IPointerEnterHandler ...), its one method, and the dispatcher's
// stored handler function for it. A kind outside 0..16 gives null.
kavrin::Class* EventHandlerDispatch_InterfaceOf(HandlerKind kind);
kavrin::Method* EventHandlerDispatch_InterfaceMethodOf(HandlerKind kind);
HandlerFunction* EventHandlerDispatch_FunctionOf(HandlerKind kind);

// The dispatcher's operations for one kind (the function and interface of that kind).
bool EventHandlerDispatch_Execute(GameObject* target, BaseEventData* eventData, HandlerKind kind);
GameObject* EventHandlerDispatch_ExecuteUpward(GameObject* root, BaseEventData* eventData, HandlerKind kind);
GameObject* EventHandlerDispatch_FindHandlerUpward(GameObject* root, HandlerKind kind);
bool EventHandlerDispatch_CanHandle(GameObject* gameObject, HandlerKind kind);

// The seventeen read-only accessors of the stored functions.
HandlerFunction* EventHandlerDispatch_get_pointerEnterHandler();
HandlerFunction* EventHandlerDispatch_get_pointerExitHandler();
HandlerFunction* EventHandlerDispatch_get_pointerDownHandler();
HandlerFunction* EventHandlerDispatch_get_pointerUpHandler();
HandlerFunction* EventHandlerDispatch_get_pointerClickHandler();
HandlerFunction* EventHandlerDispatch_get_initializePotentialDrag();
HandlerFunction* EventHandlerDispatch_get_beginDragHandler();
HandlerFunction* EventHandlerDispatch_get_dragHandler();
HandlerFunction* EventHandlerDispatch_get_endDragHandler();
HandlerFunction* EventHandlerDispatch_get_dropHandler();
HandlerFunction* EventHandlerDispatch_get_scrollHandler();
HandlerFunction* EventHandlerDispatch_get_updateSelectedHandler();
HandlerFunction* EventHandlerDispatch_get_selectHandler();
HandlerFunction* EventHandlerDispatch_get_deselectHandler();
HandlerFunction* EventHandlerDispatch_get_moveHandler();
HandlerFunction* EventHandlerDispatch_get_submitHandler();
HandlerFunction* EventHandlerDispatch_get_cancelHandler();

// ---- EventTrigger --------------------------------------------------------------------------------

using EventTriggerType = HandlerKind;

// ZolvaEvent<BaseEventData>: the shared reference event naming its argument type.
struct BaseEventDataEvent
{
    Events::ZolvaEvent1<kavrin::Object*> base;
};

struct EventTriggerTriggerEvent
{
    BaseEventDataEvent base;
};

struct EventTriggerEntry
{
    kavrin::Object header;
    EventTriggerType eventID;
    EventTriggerTriggerEvent* callback;
};
using EventTriggerEntryList = kavrin::List<EventTriggerEntry*>;

struct EventTrigger
{
    MonoBehaviour base;
    EventTriggerEntryList* m_Delegates;
};

EventTriggerEntry* EventTriggerEntry_New();
EventTriggerEntryList* EventTrigger_get_triggers(EventTrigger* self);
void EventTrigger_set_triggers(EventTrigger* self, EventTriggerEntryList* value);
void EventTrigger_Execute(EventTrigger* self, EventTriggerType id, BaseEventData* eventData);

// ---- raycasters ------------------------------------------------------------------------------------

struct BaseRaycaster
{
    UIBehaviour base;
};

using RaycastResultList = kavrin::List<RaycastResult>;
using BaseRaycasterList = kavrin::List<BaseRaycaster*>;

// Appends one hit to a raycaster's result list, its index the list's count before it. Every field
// is stored straight into the list's slot: a record built aside and then copied in goes through
// stack copies whose loads wait on the partial stores before them, which was most of the time of
// a cast that appends 1,000 hits.
inline void RaycastResultList_AddHit(RaycastResultList* list, GameObject* gameObject, BaseRaycaster* module, float distance, int32_t depth,
                                     int32_t sortingLayer, int32_t sortingOrder, const Vector3& worldPosition, const Vector3& worldNormal,
                                     const Vector2& screenPosition)
{
    const int32_t count = list->_size;
    if (count == kavrin::list_detail::Capacity(list))
        kavrin::list_detail::Grow(list, count + 1);
    RaycastResult* slot = kavrin::list_detail::Items(list) + count;
    slot->m_GameObject = gameObject;
    slot->module = module;
    slot->distance = distance;
    slot->index = static_cast<float>(count);
    slot->depth = depth;
    slot->sortingLayer = sortingLayer;
    slot->sortingOrder = sortingOrder;
    slot->worldPosition = worldPosition;
    slot->worldNormal = worldNormal;
    slot->screenPosition = screenPosition;
    list->_size = count + 1;
    ++list->_version;
}

// Abstract slots: Raycast (append hits), eventCamera.
void BaseRaycaster_Raycast_Virtual(BaseRaycaster* self, PointerEventData* eventData, RaycastResultList* resultAppendList);
Camera* BaseRaycaster_get_eventCamera_Virtual(BaseRaycaster* self);
int32_t BaseRaycaster_get_priority(BaseRaycaster* self);             // 0
int32_t BaseRaycaster_get_sortOrderPriority(BaseRaycaster* self);    // the smallest int
int32_t BaseRaycaster_get_renderOrderPriority(BaseRaycaster* self);  // the smallest int
int32_t BaseRaycaster_get_priority_Virtual(BaseRaycaster* self);
int32_t BaseRaycaster_get_sortOrderPriority_Virtual(BaseRaycaster* self);
int32_t BaseRaycaster_get_renderOrderPriority_Virtual(BaseRaycaster* self);
void BaseRaycaster_OnEnable(BaseRaycaster* self);   // registers
void BaseRaycaster_OnDisable(BaseRaycaster* self);  // unregisters
kavrin::String* BaseRaycaster_ToString(BaseRaycaster* self);

// UIBehaviour's IsActive through the object's slot (raycasters, modules and widgets override it).
bool UIBehaviour_IsActive_Virtual(UIBehaviour* self);

void RaycasterManager_AddRaycaster(BaseRaycaster* baseRaycaster);
void RaycasterManager_RemoveRaycasters(BaseRaycaster* baseRaycaster);
BaseRaycasterList* RaycasterManager_GetRaycasters();
void RaycasterManager_ResetForTests();  // empties the registry

struct PhysicsRaycaster
{
    BaseRaycaster base;
    Camera* m_EventCamera;
    LayerMask m_EventMask;
    int32_t m_MaxRayIntersections;
    int32_t m_LastMaxRayIntersections;
    kavrin::ArrayOf<RaycastHit>* m_Hits;
};

struct Physics2DRaycaster
{
    PhysicsRaycaster base;
    kavrin::ArrayOf<RaycastHit2D>* m_Hits2D;
};

inline constexpr int32_t kNoEventMaskSet = -1;

Camera* PhysicsRaycaster_get_eventCamera(PhysicsRaycaster* self);
int32_t PhysicsRaycaster_get_depth(PhysicsRaycaster* self);
// finalEventMask: the camera's culling mask and the event mask, or every layer without a camera.
int32_t PhysicsRaycaster_get_finalEventMask(PhysicsRaycaster* self);
LayerMask PhysicsRaycaster_get_eventMask(PhysicsRaycaster* self);
void PhysicsRaycaster_set_eventMask(PhysicsRaycaster* self, LayerMask value);
int32_t PhysicsRaycaster_get_maxRayIntersections(PhysicsRaycaster* self);
void PhysicsRaycaster_set_maxRayIntersections(PhysicsRaycaster* self, int32_t value);
// False (ray and distance zero) when there is no camera to cast through.
bool PhysicsRaycaster_ComputeRayAndDistance(PhysicsRaycaster* self, PointerEventData* eventData, Ray& ray, float& distanceToClipPlane);
void PhysicsRaycaster_Raycast(PhysicsRaycaster* self, PointerEventData* eventData, RaycastResultList* resultAppendList);
void Physics2DRaycaster_Raycast(Physics2DRaycaster* self, PointerEventData* eventData, RaycastResultList* resultAppendList);

// ---- the event system ------------------------------------------------------------------------------

struct BaseInputModule;
using BaseInputModuleList = kavrin::List<BaseInputModule*>;

struct EventSystem
{
    UIBehaviour base;
    BaseInputModuleList* m_SystemInputModules;
    BaseInputModule* m_CurrentInputModule;
    GameObject* m_FirstSelected;
    bool m_sendNavigationEvents;
    int32_t m_DragThreshold;
    GameObject* m_CurrentSelected;
    bool m_HasFocus;
    bool m_SelectionGuard;
    BaseEventData* m_DummyData;
};
using EventSystemList = kavrin::List<EventSystem*>;

EventSystem* EventSystem_get_current();
void EventSystem_set_current(EventSystem* value);
EventSystemList* EventSystem_List();   // m_EventSystems, the enabled systems
void EventSystem_ResetForTests();      // empties the list of enabled systems

bool EventSystem_get_sendNavigationEvents(EventSystem* self);
void EventSystem_set_sendNavigationEvents(EventSystem* self, bool value);
int32_t EventSystem_get_pixelDragThreshold(EventSystem* self);
void EventSystem_set_pixelDragThreshold(EventSystem* self, int32_t value);
BaseInputModule* EventSystem_get_currentInputModule(EventSystem* self);
GameObject* EventSystem_get_firstSelectedGameObject(EventSystem* self);
void EventSystem_set_firstSelectedGameObject(EventSystem* self, GameObject* value);
GameObject* EventSystem_get_currentSelectedGameObject(EventSystem* self);
GameObject* EventSystem_get_lastSelectedGameObject(EventSystem* self);   // obsolete: null
bool EventSystem_get_isFocused(EventSystem* self);
bool EventSystem_get_alreadySelecting(EventSystem* self);
// baseEventDataCache: the record of selection changes made without one, bound to this system.
BaseEventData* EventSystem_get_baseEventDataCache(EventSystem* self);

void EventSystem_UpdateModules(EventSystem* self);
void EventSystem_SetSelectedGameObject(EventSystem* self, GameObject* selected, BaseEventData* pointer);
void EventSystem_SetSelectedGameObject(EventSystem* self, GameObject* selected);
void EventSystem_RaycastAll(EventSystem* self, PointerEventData* eventData, RaycastResultList* raycastResults);
// The hit order: negative when lhs comes first.
int32_t EventSystem_RaycastComparer(RaycastResult lhs, RaycastResult rhs);
bool EventSystem_IsPointerOverGameObject(EventSystem* self, int32_t pointerId);
bool EventSystem_IsPointerOverGameObject(EventSystem* self);
void EventSystem_ChangeEventModule(EventSystem* self, BaseInputModule* module);
void EventSystem_TickModules(EventSystem* self);
void EventSystem_Update(EventSystem* self);
void EventSystem_OnEnable(EventSystem* self);
void EventSystem_OnDisable(EventSystem* self);
void EventSystem_OnApplicationFocus(EventSystem* self, bool hasFocus);
kavrin::String* EventSystem_ToString(EventSystem* self);

// BaseEventData's currentInputModule and selectedObject, read through its event system (null when
// it has none); setting selectedObject changes the selection with that record.
BaseInputModule* BaseEventData_get_currentInputModule(BaseEventData* self);
GameObject* BaseEventData_get_selectedObject(BaseEventData* self);
void BaseEventData_set_selectedObject(BaseEventData* self, GameObject* value);

// PointerEventData's cameras: the raycaster's eventCamera of its current / press hit.
Camera* PointerEventData_get_enterEventCamera(PointerEventData* self);
Camera* PointerEventData_get_pressEventCamera(PointerEventData* self);

// ---- input modules -----------------------------------------------------------------------------------

// The input source modules read (members in Scripts/UI/BaseInput.cpp).
struct BaseInput
{
    UIBehaviour base;
};

struct BaseInputModule
{
    UIBehaviour base;
    RaycastResultList* m_RaycastResultCache;
    AxisEventData* m_AxisEventData;
    EventSystem* m_EventSystem;
    BaseEventData* m_BaseEventData;
    BaseInput* m_InputOverride;
    BaseInput* m_DefaultInput;
};

// The constructor a subclass's own constructor runs first (the result cache).
void BaseInputModule_ctor(BaseInputModule* self);
BaseInput* BaseInputModule_get_input(BaseInputModule* self);
BaseInput* BaseInputModule_get_inputOverride(BaseInputModule* self);
void BaseInputModule_set_inputOverride(BaseInputModule* self, BaseInput* value);
EventSystem* BaseInputModule_get_eventSystem(BaseInputModule* self);
void BaseInputModule_OnEnable(BaseInputModule* self);
void BaseInputModule_OnDisable(BaseInputModule* self);
RaycastResult BaseInputModule_FindFirstRaycast(RaycastResultList* candidates);
MoveDirection BaseInputModule_DetermineMoveDirection(float x, float y);
MoveDirection BaseInputModule_DetermineMoveDirection(float x, float y, float deadZone);
GameObject* BaseInputModule_FindCommonRoot(GameObject* g1, GameObject* g2);
void BaseInputModule_HandlePointerExitAndEnter(BaseInputModule* self, PointerEventData* currentPointerData, GameObject* newEnterTarget);

// Slot bodies (what an override calls as base) ...
AxisEventData* BaseInputModule_GetAxisEventData(BaseInputModule* self, float x, float y, float moveDeadZone);
BaseEventData* BaseInputModule_GetBaseEventData(BaseInputModule* self);
bool BaseInputModule_IsPointerOverGameObject(BaseInputModule* self, int32_t pointerId);  // false
bool BaseInputModule_ShouldActivateModule(BaseInputModule* self);  // enabled and active in the hierarchy
void BaseInputModule_DeactivateModule(BaseInputModule* self);
void BaseInputModule_ActivateModule(BaseInputModule* self);
void BaseInputModule_UpdateModule(BaseInputModule* self);
bool BaseInputModule_IsModuleSupported(BaseInputModule* self);  // true
// ... and the calls through the slots (Process is abstract).
void BaseInputModule_Process_Virtual(BaseInputModule* self);
AxisEventData* BaseInputModule_GetAxisEventData_Virtual(BaseInputModule* self, float x, float y, float moveDeadZone);
BaseEventData* BaseInputModule_GetBaseEventData_Virtual(BaseInputModule* self);
bool BaseInputModule_IsPointerOverGameObject_Virtual(BaseInputModule* self, int32_t pointerId);
bool BaseInputModule_ShouldActivateModule_Virtual(BaseInputModule* self);
void BaseInputModule_DeactivateModule_Virtual(BaseInputModule* self);
void BaseInputModule_ActivateModule_Virtual(BaseInputModule* self);
void BaseInputModule_UpdateModule_Virtual(BaseInputModule* self);
bool BaseInputModule_IsModuleSupported_Virtual(BaseInputModule* self);
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_IPointerEnterHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_IPointerExitHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_IPointerDownHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_IPointerUpHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_IPointerClickHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_IInitializePotentialDragHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_IBeginDragHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_IDragHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_IEndDragHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_IDropHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_IScrollHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_IUpdateSelectedHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_ISelectHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_IDeselectHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_IMoveHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_ISubmitHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_ICancelHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_EventTrigger);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_EventTriggerType);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_EventTrigger_Entry);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_EventTrigger_TriggerEvent);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_ZolvaEvent_BaseEventData);
KAVRIN_DECLARE_CLASS(List_EventTriggerEntry);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_BaseRaycaster);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_RaycasterManager);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_PhysicsRaycaster);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_Physics2DRaycaster);
KAVRIN_DECLARE_CLASS(List_BaseRaycaster);
KAVRIN_DECLARE_CLASS(List_RaycastResult);
KAVRIN_DECLARE_CLASS(List_RaycastResult_Comparison);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_EventSystem);
KAVRIN_DECLARE_CLASS(List_EventSystem);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_BaseInput);
KAVRIN_DECLARE_CLASS(ZolvaEngine_EventSystems_BaseInputModule);
KAVRIN_DECLARE_CLASS(List_BaseInputModule);
