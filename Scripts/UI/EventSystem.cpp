// ZolvaEngine.EventSystems.EventSystem: drives UI input for a scene. The first enabled system
// (`current`) ticks its input modules each frame, lets the one that should be active process, owns
// the selection and sends deselect/select when it changes, and casts rays through every registered
// raycaster with the one order that decides which hit lies on top.

#include "Scripts/UI/EventSystem.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <cmath>
#include <cstdint>
#include <string>

namespace ZolvaEngine
{
namespace EventSystems
{
namespace
{
KAVRIN_EXTERN(EventSystem_CameraDepth_Native, "ZolvaEngine.Camera::get_depth()", float(Camera*));
KAVRIN_EXTERN(EventSystem_LayerValueFromID_Native, "ZolvaEngine.SortingLayer::GetLayerValueFromID(System.Int32)", int32_t(int32_t));

struct EventSystemStatics
{
    EventSystemList* m_EventSystems;
    kavrin::Comparison<RaycastResult>* s_RaycastComparer;
};

EventSystemStatics* EventSystemStaticsBlock() { return kavrin::ClassStatics<EventSystemStatics>(ZolvaEngine_EventSystems_EventSystem); }

void EventSystem_cctor()
{
    EventSystemStatics* statics = EventSystemStaticsBlock();
    statics->m_EventSystems = reinterpret_cast<EventSystemList*>(kavrin_object_new(List_EventSystem));
    kavrin::Method* compare = kavrin_class_get_method_from_name(ZolvaEngine_EventSystems_EventSystem, "RaycastComparer", 2);
    statics->s_RaycastComparer = reinterpret_cast<kavrin::Comparison<RaycastResult>*>(kavrin_delegate_new(List_RaycastResult_Comparison, nullptr, compare));
}

void EventSystem_ctor(EventSystem* self)
{
    self->m_SystemInputModules = reinterpret_cast<BaseInputModuleList*>(kavrin_object_new(List_BaseInputModule));
    self->m_sendNavigationEvents = true;
    self->m_DragThreshold = 10;
    self->m_HasFocus = true;
}

template <class T>
bool EventSystemAlive(T* object)
{
    return Object_op_Inequality(reinterpret_cast<Object*>(object), nullptr);
}

std::string EventSystemObjectText(Object* object)
{
    if (!EventSystemAlive(object))
        return "null";
    return ScriptText(ObjectText(&object->header));
}

int32_t EventSystemCompareInts(int32_t a, int32_t b) { return a < b ? -1 : (a > b ? 1 : 0); }

// Single's CompareTo: not-a-number is below every number and equal to itself.
int32_t EventSystemCompareFloats(float a, float b)
{
    if (a < b)
        return -1;
    if (a > b)
        return 1;
    if (a == b)
        return 0;
    if (std::isnan(a))
        return std::isnan(b) ? 0 : -1;
    return 1;
}

// The base's defaults stand for a result without a live raycaster (one destroyed while the hits
// were gathered): its own members may no longer answer.
Camera* EventSystemModuleCamera(BaseRaycaster* module) { return EventSystemAlive(module) ? BaseRaycaster_get_eventCamera_Virtual(module) : nullptr; }
int32_t EventSystemSortOrder(BaseRaycaster* module)
{
    return EventSystemAlive(module) ? BaseRaycaster_get_sortOrderPriority_Virtual(module) : INT32_MIN;
}
int32_t EventSystemRenderOrder(BaseRaycaster* module)
{
    return EventSystemAlive(module) ? BaseRaycaster_get_renderOrderPriority_Virtual(module) : INT32_MIN;
}

EventSystem* EventSystemOfRecord(BaseEventData* self)
{
    // A destroyed system reads as none: its record then has no module and no selection.
    if (self == nullptr || self->m_EventSystem == nullptr ||
        kavrin_object_isinst(self->m_EventSystem, ZolvaEngine_EventSystems_EventSystem) == nullptr ||
        !EventSystemAlive(reinterpret_cast<EventSystem*>(self->m_EventSystem)))
        return nullptr;
    return reinterpret_cast<EventSystem*>(self->m_EventSystem);
}

// The selection guard is cleared on every way out, a raising handler included.
struct EventSystemSelectionGuard
{
    explicit EventSystemSelectionGuard(EventSystem* system) : self(system) { self->m_SelectionGuard = true; }
    ~EventSystemSelectionGuard() { self->m_SelectionGuard = false; }
    EventSystemSelectionGuard(const EventSystemSelectionGuard&) = delete;
    EventSystemSelectionGuard& operator=(const EventSystemSelectionGuard&) = delete;
    EventSystem* self;
};
}

EventSystem* EventSystem_get_current()
{
    EventSystemList* systems = EventSystemStaticsBlock()->m_EventSystems;
    return kavrin::list_detail::GetCount(systems) > 0 ? kavrin::list_detail::GetItem(systems, 0) : nullptr;
}

void EventSystem_set_current(EventSystem* value)
{
    EventSystemList* systems = EventSystemStaticsBlock()->m_EventSystems;
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(systems); ++i)
        if (kavrin::list_detail::GetItem(systems, i) == value)
        {
            kavrin::list_detail::RemoveAt(systems, i);
            kavrin::list_detail::Insert(systems, 0, value);
            return;
        }
}

EventSystemList* EventSystem_List() { return EventSystemStaticsBlock()->m_EventSystems; }
void EventSystem_ResetForTests() { kavrin::list_detail::Clear(EventSystemStaticsBlock()->m_EventSystems); }

bool EventSystem_get_sendNavigationEvents(EventSystem* self) { return self->m_sendNavigationEvents; }
void EventSystem_set_sendNavigationEvents(EventSystem* self, bool value) { self->m_sendNavigationEvents = value; }
int32_t EventSystem_get_pixelDragThreshold(EventSystem* self) { return self->m_DragThreshold; }
void EventSystem_set_pixelDragThreshold(EventSystem* self, int32_t value) { self->m_DragThreshold = value; }
BaseInputModule* EventSystem_get_currentInputModule(EventSystem* self) { return self->m_CurrentInputModule; }
GameObject* EventSystem_get_firstSelectedGameObject(EventSystem* self) { return self->m_FirstSelected; }
void EventSystem_set_firstSelectedGameObject(EventSystem* self, GameObject* value) { self->m_FirstSelected = value; }
GameObject* EventSystem_get_currentSelectedGameObject(EventSystem* self) { return self->m_CurrentSelected; }
GameObject* EventSystem_get_lastSelectedGameObject(EventSystem*) { return nullptr; }
bool EventSystem_get_isFocused(EventSystem* self) { return self->m_HasFocus; }
bool EventSystem_get_alreadySelecting(EventSystem* self) { return self->m_SelectionGuard; }

BaseEventData* EventSystem_get_baseEventDataCache(EventSystem* self)
{
    if (self->m_DummyData == nullptr)
    {
        BaseEventData* record = BaseEventData_New();
        record->m_EventSystem = &self->base.base.base.base.base.header;
        self->m_DummyData = record;
    }
    return self->m_DummyData;
}

void EventSystem_UpdateModules(EventSystem* self)
{
    BaseInputModuleList* modules = self->m_SystemInputModules;
    kavrin::list_detail::Clear(modules);
    GameObject_GetComponentsOfIntoList(Component_get_gameObject(&self->base.base.base.base), ZolvaEngine_EventSystems_BaseInputModule,
                                       reinterpret_cast<kavrin::Object*>(modules));
    for (int32_t i = kavrin::list_detail::GetCount(modules) - 1; i >= 0; --i)
    {
        BaseInputModule* module = kavrin::list_detail::GetItem(modules, i);
        if (!EventSystemAlive(module) || !UIBehaviour_IsActive_Virtual(&module->base))
            kavrin::list_detail::RemoveAt(modules, i);
    }
}

void EventSystem_SetSelectedGameObject(EventSystem* self, GameObject* selected, BaseEventData* pointer)
{
    if (self->m_SelectionGuard)
    {
        const std::string text = "Attempting to select " + EventSystemObjectText(reinterpret_cast<Object*>(selected)) +
                                 " while already selecting an object.";
        Debug_LogText(LogType::Error, text.c_str(), reinterpret_cast<Object*>(self));
        return;
    }
    EventSystemSelectionGuard guard(self);
    if (Object_op_Equality(reinterpret_cast<Object*>(selected), reinterpret_cast<Object*>(self->m_CurrentSelected)))
        return;
    EventHandlerDispatch_Execute(self->m_CurrentSelected, pointer, HandlerKind::Deselect);
    self->m_CurrentSelected = selected;
    EventHandlerDispatch_Execute(self->m_CurrentSelected, pointer, HandlerKind::Select);
}

void EventSystem_SetSelectedGameObject(EventSystem* self, GameObject* selected)
{
    EventSystem_SetSelectedGameObject(self, selected, EventSystem_get_baseEventDataCache(self));
}

int32_t EventSystem_RaycastComparer(RaycastResult lhs, RaycastResult rhs)
{
    if (Object_op_Inequality(reinterpret_cast<Object*>(lhs.module), reinterpret_cast<Object*>(rhs.module)))
    {
        Camera* lhsCamera = EventSystemModuleCamera(lhs.module);
        Camera* rhsCamera = EventSystemModuleCamera(rhs.module);
        if (EventSystemAlive(lhsCamera) && EventSystemAlive(rhsCamera))
        {
            const float lhsDepth = EventSystem_CameraDepth_Native(lhsCamera);
            const float rhsDepth = EventSystem_CameraDepth_Native(rhsCamera);
            if (lhsDepth != rhsDepth)
                return lhsDepth < rhsDepth ? 1 : -1;   // the deeper camera draws on top
        }
        const int32_t lhsSortOrder = EventSystemSortOrder(lhs.module);
        const int32_t rhsSortOrder = EventSystemSortOrder(rhs.module);
        if (lhsSortOrder != rhsSortOrder)
            return EventSystemCompareInts(rhsSortOrder, lhsSortOrder);
        const int32_t lhsRenderOrder = EventSystemRenderOrder(lhs.module);
        const int32_t rhsRenderOrder = EventSystemRenderOrder(rhs.module);
        if (lhsRenderOrder != rhsRenderOrder)
            return EventSystemCompareInts(rhsRenderOrder, lhsRenderOrder);
    }
    if (lhs.sortingLayer != rhs.sortingLayer)
    {
        const int32_t rid = EventSystem_LayerValueFromID_Native(rhs.sortingLayer);
        const int32_t lid = EventSystem_LayerValueFromID_Native(lhs.sortingLayer);
        return EventSystemCompareInts(rid, lid);
    }
    if (lhs.sortingOrder != rhs.sortingOrder)
        return EventSystemCompareInts(rhs.sortingOrder, lhs.sortingOrder);
    if (lhs.depth != rhs.depth)
        return EventSystemCompareInts(rhs.depth, lhs.depth);
    // Two NaN distances compare equal here, so the index still decides between them.
    if (const int32_t byDistance = EventSystemCompareFloats(lhs.distance, rhs.distance))
        return byDistance;
    return EventSystemCompareFloats(lhs.index, rhs.index);
}

void EventSystem_RaycastAll(EventSystem*, PointerEventData* eventData, RaycastResultList* raycastResults)
{
    if (raycastResults == nullptr)
        kavrin_raise_argument_null("raycastResults");
    kavrin::list_detail::Clear(raycastResults);
    BaseRaycasterList* raycasters = RaycasterManager_GetRaycasters();
    // By index: a raycaster may enable or disable raycasters while it casts.
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(raycasters); ++i)
    {
        BaseRaycaster* raycaster = kavrin::list_detail::GetItem(raycasters, i);
        if (!EventSystemAlive(raycaster) || !UIBehaviour_IsActive_Virtual(&raycaster->base))
            continue;
        try
        {
            BaseRaycaster_Raycast_Virtual(raycaster, eventData, raycastResults);
        }
        catch (const kavrin::ManagedException& failure)
        {
            Debug_LogException(reinterpret_cast<kavrin::corlib::Exception*>(failure.exception()));
        }
    }
    // The runtime's heap sort stays in bounds even when the order is inconsistent.
    kavrin::list_detail::Sort(raycastResults, EventSystemStaticsBlock()->s_RaycastComparer);
}

bool EventSystem_IsPointerOverGameObject(EventSystem* self, int32_t pointerId)
{
    if (!EventSystemAlive(self->m_CurrentInputModule))
        return false;
    return BaseInputModule_IsPointerOverGameObject_Virtual(self->m_CurrentInputModule, pointerId);
}

bool EventSystem_IsPointerOverGameObject(EventSystem* self) { return EventSystem_IsPointerOverGameObject(self, -1); }

void EventSystem_ChangeEventModule(EventSystem* self, BaseInputModule* module)
{
    if (self->m_CurrentInputModule == module)
        return;
    if (EventSystemAlive(self->m_CurrentInputModule))
        BaseInputModule_DeactivateModule_Virtual(self->m_CurrentInputModule);
    if (EventSystemAlive(module))
        BaseInputModule_ActivateModule_Virtual(module);
    self->m_CurrentInputModule = module;
}

void EventSystem_TickModules(EventSystem* self)
{
    BaseInputModuleList* modules = self->m_SystemInputModules;
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(modules); ++i)
    {
        BaseInputModule* module = kavrin::list_detail::GetItem(modules, i);
        if (EventSystemAlive(module))
            BaseInputModule_UpdateModule_Virtual(module);
    }
}

void EventSystem_Update(EventSystem* self)
{
    if (EventSystem_get_current() != self)
        return;
    EventSystem_TickModules(self);

    // A module destroyed since the last refresh is passed over (it left the list at its OnDisable
    // unless it went with its object); a destroyed current module counts as none.
    BaseInputModuleList* modules = self->m_SystemInputModules;
    if (self->m_CurrentInputModule != nullptr && !EventSystemAlive(self->m_CurrentInputModule))
        self->m_CurrentInputModule = nullptr;
    bool changedModule = false;
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(modules); ++i)
    {
        BaseInputModule* module = kavrin::list_detail::GetItem(modules, i);
        if (!EventSystemAlive(module))
            continue;
        if (BaseInputModule_IsModuleSupported_Virtual(module) && BaseInputModule_ShouldActivateModule_Virtual(module))
        {
            if (self->m_CurrentInputModule != module)
            {
                EventSystem_ChangeEventModule(self, module);
                changedModule = true;
            }
            break;
        }
    }

    if (self->m_CurrentInputModule == nullptr)
    {
        for (int32_t i = 0; i < kavrin::list_detail::GetCount(modules); ++i)
        {
            BaseInputModule* module = kavrin::list_detail::GetItem(modules, i);
            if (EventSystemAlive(module) && BaseInputModule_IsModuleSupported_Virtual(module))
            {
                EventSystem_ChangeEventModule(self, module);
                return;
            }
        }
    }

    if (!changedModule && EventSystemAlive(self->m_CurrentInputModule))
        BaseInputModule_Process_Virtual(self->m_CurrentInputModule);
}

// The base hooks do nothing, so only the list changes here.
void EventSystem_OnEnable(EventSystem* self) { kavrin::list_detail::Add(EventSystemStaticsBlock()->m_EventSystems, self); }

void EventSystem_OnDisable(EventSystem* self)
{
    if (self->m_CurrentInputModule != nullptr)
    {
        BaseInputModule* module = self->m_CurrentInputModule;
        self->m_CurrentInputModule = nullptr;
        if (EventSystemAlive(module))
            BaseInputModule_DeactivateModule_Virtual(module);
    }
    kavrin::list_detail::Remove(EventSystemStaticsBlock()->m_EventSystems, self);
}

void EventSystem_OnApplicationFocus(EventSystem* self, bool hasFocus) { self->m_HasFocus = hasFocus; }

kavrin::String* EventSystem_ToString(EventSystem* self)
{
    std::string text = "<b>Selected:</b>" + EventSystemObjectText(reinterpret_cast<Object*>(self->m_CurrentSelected)) + "\n\n\n";
    if (EventSystemAlive(self->m_CurrentInputModule))
        text += ScriptText(ObjectText(reinterpret_cast<kavrin::Object*>(self->m_CurrentInputModule)));
    else
        text += "No module";
    return kavrin_string_new(text.c_str());
}

BaseInputModule* BaseEventData_get_currentInputModule(BaseEventData* self)
{
    EventSystem* system = EventSystemOfRecord(self);
    return system ? system->m_CurrentInputModule : nullptr;
}

GameObject* BaseEventData_get_selectedObject(BaseEventData* self)
{
    EventSystem* system = EventSystemOfRecord(self);
    return system ? system->m_CurrentSelected : nullptr;
}

void BaseEventData_set_selectedObject(BaseEventData* self, GameObject* value)
{
    if (EventSystem* system = EventSystemOfRecord(self))
        EventSystem_SetSelectedGameObject(system, value, self);
}

Camera* PointerEventData_get_enterEventCamera(PointerEventData* self)
{
    BaseRaycaster* module = self->pointerCurrentRaycast.module;
    return EventSystemAlive(module) ? BaseRaycaster_get_eventCamera_Virtual(module) : nullptr;
}

Camera* PointerEventData_get_pressEventCamera(PointerEventData* self)
{
    BaseRaycaster* module = self->pointerPressRaycast.module;
    return EventSystemAlive(module) ? BaseRaycaster_get_eventCamera_Virtual(module) : nullptr;
}

namespace
{
void EventSystem_SetSelectedGameObjectWith(EventSystem* self, GameObject* selected, BaseEventData* pointer)
{
    EventSystem_SetSelectedGameObject(self, selected, pointer);
}
void EventSystem_SetSelectedGameObjectAlone(EventSystem* self, GameObject* selected) { EventSystem_SetSelectedGameObject(self, selected); }
bool EventSystem_IsPointerOverGameObjectOf(EventSystem* self, int32_t pointerId) { return EventSystem_IsPointerOverGameObject(self, pointerId); }
bool EventSystem_IsPointerOverLeftMouse(EventSystem* self) { return EventSystem_IsPointerOverGameObject(self); }
}
}
}

using namespace ZolvaEngine::EventSystems;

KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_EventSystem, EventSystem, ZolvaEngine::kUIAssembly,
                   "[ZolvaEngine.AddComponentMenu(\"Event/Event System\")] public class ZolvaEngine.EventSystems.EventSystem : "
                   "ZolvaEngine.EventSystems.UIBehaviour")
    KAVRIN_FIELD(m_SystemInputModules, "private")
    KAVRIN_FIELD(m_CurrentInputModule, "private")
    KAVRIN_FIELD(m_FirstSelected, "[ZolvaEngine.Serialization.FormerlySerializedAs(\"m_Selected\")] [ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_sendNavigationEvents, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_DragThreshold, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(m_CurrentSelected, "private")
    KAVRIN_FIELD(m_HasFocus, "private")
    KAVRIN_FIELD(m_SelectionGuard, "private")
    KAVRIN_FIELD(m_DummyData, "private")
    KAVRIN_STATICS(EventSystemStatics)
    KAVRIN_STATIC_FIELD(m_EventSystems, "private static")
    KAVRIN_STATIC_FIELD(s_RaycastComparer, "private static readonly")
    KAVRIN_METHOD(EventSystem_cctor, ".cctor()")
    KAVRIN_METHOD(EventSystem_ctor, "protected .ctor()")
    KAVRIN_METHOD(EventSystem_get_current, "public static get_current()")
    KAVRIN_METHOD(EventSystem_set_current, "public static set_current(value)")
    KAVRIN_METHOD(EventSystem_get_sendNavigationEvents, "public get_sendNavigationEvents()")
    KAVRIN_METHOD(EventSystem_set_sendNavigationEvents, "public set_sendNavigationEvents(value)")
    KAVRIN_METHOD(EventSystem_get_pixelDragThreshold, "public get_pixelDragThreshold()")
    KAVRIN_METHOD(EventSystem_set_pixelDragThreshold, "public set_pixelDragThreshold(value)")
    KAVRIN_METHOD(EventSystem_get_currentInputModule, "public get_currentInputModule()")
    KAVRIN_METHOD(EventSystem_get_firstSelectedGameObject, "public get_firstSelectedGameObject()")
    KAVRIN_METHOD(EventSystem_set_firstSelectedGameObject, "public set_firstSelectedGameObject(value)")
    KAVRIN_METHOD(EventSystem_get_currentSelectedGameObject, "public get_currentSelectedGameObject()")
    KAVRIN_METHOD(EventSystem_get_lastSelectedGameObject, "[System.Obsolete(\"lastSelectedGameObject is no longer supported\")] public get_lastSelectedGameObject()")
    KAVRIN_METHOD(EventSystem_get_isFocused, "public get_isFocused()")
    KAVRIN_METHOD(EventSystem_get_alreadySelecting, "public get_alreadySelecting()")
    KAVRIN_METHOD(EventSystem_get_baseEventDataCache, "private get_baseEventDataCache()")
    KAVRIN_METHOD(EventSystem_UpdateModules, "public UpdateModules()")
    KAVRIN_METHOD(EventSystem_SetSelectedGameObjectWith, "public SetSelectedGameObject(selected, pointer)")
    KAVRIN_METHOD(EventSystem_SetSelectedGameObjectAlone, "public SetSelectedGameObject(selected)")
    KAVRIN_METHOD(EventSystem_RaycastComparer, "private static RaycastComparer(lhs, rhs)")
    KAVRIN_METHOD(EventSystem_RaycastAll, "public RaycastAll(eventData, raycastResults)")
    KAVRIN_METHOD(EventSystem_IsPointerOverLeftMouse, "public IsPointerOverGameObject()")
    KAVRIN_METHOD(EventSystem_IsPointerOverGameObjectOf, "public IsPointerOverGameObject(pointerId)")
    KAVRIN_METHOD(EventSystem_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(EventSystem_OnDisable, "protected override OnDisable()")
    KAVRIN_METHOD(EventSystem_TickModules, "private TickModules()")
    KAVRIN_METHOD(EventSystem_Update, "protected virtual Update()")
    KAVRIN_METHOD(EventSystem_ChangeEventModule, "private ChangeEventModule(module)")
    KAVRIN_METHOD(EventSystem_OnApplicationFocus, "protected virtual OnApplicationFocus(hasFocus)")
    KAVRIN_METHOD(EventSystem_ToString, "public override ToString()")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_EventSystem, ZolvaEngine::EventSystems::EventSystem*, "ZolvaEngine.EventSystems.EventSystem", ZolvaEngine::kUIAssembly)
