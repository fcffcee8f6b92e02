// ZolvaEngine.EventSystems.BaseInputModule: the abstract input module. It joins its event system's
// module list while enabled, keeps one navigation and one plain record for reuse, quantises
// navigation input into directions and keeps the pointer enter/exit bookkeeping over the hierarchy.

#include "Scripts/UI/EventSystem.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <cmath>

namespace ZolvaEngine
{
namespace EventSystems
{
namespace
{
// Resolves where a module reads its input, tells the event system when the module comes or goes,
// and turns pointer movement into enter and exit events. OnEnable stores the event system found on
// the module's own object; OnDisable and the two record getters rely on that stored pointer. The
// record getters fill one reusable object each, so a caller holds valid data only until its next
// request. Pointer handling works on the event data passed in, whose hovered list and entered
// object must stay in step between calls. The _Virtual functions dispatch to the override of the
// module's actual class, while the plain ones are the base bodies registered at the end.
template <class T>
bool BaseInputModuleAlive(T* object)
{
    return Object_op_Inequality(reinterpret_cast<Object*>(object), nullptr);
}

// Matches by name and parameter count alone, so the strings passed in must agree with the
// registration at the end; a renamed method has to change in both places.
kavrin::Method* BaseInputModuleMethod(const char* name, int32_t params)
{
    return kavrin_class_get_method_from_name(ZolvaEngine_EventSystems_BaseInputModule, name, params);
}

// Four base steps lead from the module to its Component part. ShouldActivateModule below stops one
// step earlier, at the Behaviour part.
GameObject* BaseInputModuleGameObject(BaseInputModule* self) { return Component_get_gameObject(&self->base.base.base.base); }

// Reset is dispatched virtually, so a record type that overrides it runs its own version even
// though only the abstract type is named here.
void BaseInputModuleResetRecord(AbstractEventData* record)
{
    static kavrin::Method* reset = kavrin_class_get_method_from_name(ZolvaEngine_EventSystems_AbstractEventData, "Reset", 0);
    kavrin::CallVirtual<void>(reset, record);
}

// Gives null for a null or destroyed object instead of asking it for a transform, which lets the
// hierarchy walks start from the result without a test of their own.
Transform* BaseInputModuleTransformOf(GameObject* gameObject)
{
    return BaseInputModuleAlive(gameObject) ? GameObject_get_transform(gameObject) : nullptr;
}

// These two give each overload of DetermineMoveDirection a name of its own, because the
// registration below refers to a function by its bare name, which would be ambiguous for an
// overloaded one.
MoveDirection BaseInputModule_DetermineMoveDirectionDefault(float x, float y) { return BaseInputModule_DetermineMoveDirection(x, y); }
MoveDirection BaseInputModule_DetermineMoveDirectionWith(float x, float y, float deadZone)
{
    return BaseInputModule_DetermineMoveDirection(x, y, deadZone);
}
}

void BaseInputModule_ctor(BaseInputModule* self)
{
    // Only the raycast list is made up front; both event records are created on first request.
    self->m_RaycastResultCache = reinterpret_cast<RaycastResultList*>(kavrin_object_new(List_RaycastResult));
}

// Tries the override, then the cached source, then a search of the module's object, and as a last
// resort adds a component. Reading the input can therefore change the object. Both stored pointers
// are tested for life on each call, so a destroyed override falls back to the default and a
// destroyed default is searched for again.
BaseInput* BaseInputModule_get_input(BaseInputModule* self)
{
    if (BaseInputModuleAlive(self->m_InputOverride))
        return self->m_InputOverride;
    if (BaseInputModuleAlive(self->m_DefaultInput))
        return self->m_DefaultInput;
    GameObject* gameObject = BaseInputModuleGameObject(self);
    // The list is borrowed from a pool and has to be released below; only the component pointer
    // outlives it, never the list.
    ComponentList* components = UI::ListPool_Get();
    GameObject_GetComponentsOfIntoList(gameObject, ZolvaEngine_EventSystems_BaseInput, reinterpret_cast<kavrin::Object*>(components));
    BaseInput* found = nullptr;
    // Only the plain source: a subclass on the same object is some other module's input.
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(components) && found == nullptr; ++i)
    {
        Component* component = kavrin::list_detail::GetItem(components, i);
        // The class must be exactly BaseInput. If the object carries nothing but a subclass of it,
        // the loop finds nothing and a plain BaseInput is added next to it.
        if (component != nullptr && kavrin_object_get_class(&component->base.header) == ZolvaEngine_EventSystems_BaseInput.get())
            found = reinterpret_cast<BaseInput*>(component);
    }
    UI::ListPool_Release(components);
    if (found == nullptr)
        found = reinterpret_cast<BaseInput*>(GameObject_AddComponentOf(gameObject, ZolvaEngine_EventSystems_BaseInput));
    // The override is never copied into this cache, so clearing the override brings the default
    // source back.
    self->m_DefaultInput = found;
    return found;
}

BaseInput* BaseInputModule_get_inputOverride(BaseInputModule* self) { return self->m_InputOverride; }
void BaseInputModule_set_inputOverride(BaseInputModule* self, BaseInput* value) { self->m_InputOverride = value; }
EventSystem* BaseInputModule_get_eventSystem(BaseInputModule* self) { return self->m_EventSystem; }

// The base hooks do nothing; a module without an event system on its object joins no list.
void BaseInputModule_OnEnable(BaseInputModule* self)
{
    // Looks only at the module's own object, not at its parents. The pointer is kept after
    // disabling, since OnDisable needs it to reach the same event system.
    self->m_EventSystem = reinterpret_cast<EventSystem*>(GameObject_GetComponentOf(BaseInputModuleGameObject(self), ZolvaEngine_EventSystems_EventSystem));
    if (BaseInputModuleAlive(self->m_EventSystem))
        EventSystem_UpdateModules(self->m_EventSystem);
}

void BaseInputModule_OnDisable(BaseInputModule* self)
{
    if (BaseInputModuleAlive(self->m_EventSystem))
        EventSystem_UpdateModules(self->m_EventSystem);
}

// Returns the first candidate whose object is still alive, in list order. Nothing is compared
// here, so if the nearest hit is wanted the list must already be sorted that way.
RaycastResult BaseInputModule_FindFirstRaycast(RaycastResultList* candidates)
{
    // A null list is treated as an empty one.
    const int32_t count = candidates ? kavrin::list_detail::GetCount(candidates) : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        RaycastResult candidate = kavrin::list_detail::GetItem(candidates, i);
        if (BaseInputModuleAlive(candidate.m_GameObject))
            return candidate;
    }
    // With no live candidate the result is value-initialised, so callers have to check its object
    // before using it.
    return RaycastResult{};
}

MoveDirection BaseInputModule_DetermineMoveDirection(float x, float y) { return BaseInputModule_DetermineMoveDirection(x, y, 0.6f); }

MoveDirection BaseInputModule_DetermineMoveDirection(float x, float y, float deadZone)
{
    // Squared in float, as the dead zone is: 0.6 on both sides gives exactly the same square.
    if (x * x + y * y < deadZone * deadZone)
        return MoveDirection::None;
    // The comparison is strict, so a perfect diagonal counts as vertical: (0.5, 0.5) gives Up.
    if (std::fabs(x) > std::fabs(y))
        return x > 0.0f ? MoveDirection::Right : MoveDirection::Left;
    return y > 0.0f ? MoveDirection::Up : MoveDirection::Down;
}

// Finds the closest object that is an ancestor of both, counting each object as its own ancestor.
// For g1 = A/B/C and g2 = A/D the result is A; for g1 = A and g2 = A/B it is also A.
GameObject* BaseInputModule_FindCommonRoot(GameObject* g1, GameObject* g2)
{
    if (!BaseInputModuleAlive(g1) || !BaseInputModuleAlive(g2))
        return nullptr;
    // The outer walk climbs from g1 and the whole chain of g2 is checked at each step, so the
    // first match is the deepest shared one. Cost grows with the product of the two depths.
    for (Transform* t1 = GameObject_get_transform(g1); BaseInputModuleAlive(t1); t1 = Transform_get_parent(t1))
        for (Transform* t2 = GameObject_get_transform(g2); BaseInputModuleAlive(t2); t2 = Transform_get_parent(t2))
            if (t1 == t2)
                return Component_get_gameObject(&t1->base);
    // Reached when the two objects sit in separate hierarchies.
    return nullptr;
}

// Moves the pointer from the entered object to a new target, sending exits from the old object
// upwards and then enters from the new one upwards, both stopping below the common root. Going
// from A/B/C to A/D exits C and B, then enters D; A stays hovered and hears nothing. hovered goes
// from C, B, A to A, D.
void BaseInputModule_HandlePointerExitAndEnter(BaseInputModule*, PointerEventData* currentPointerData, GameObject* newEnterTarget)
{
    // Created on first use and then kept by the pointer record, so later calls find what earlier
    // ones entered.
    if (currentPointerData->hovered == nullptr)
        currentPointerData->hovered = reinterpret_cast<GameObjectList*>(kavrin_object_new(List_UIGameObject));
    GameObjectList* hovered = currentPointerData->hovered;
    // A destroyed target or entered object counts as none: everything hovered gets its exit.
    if (!BaseInputModuleAlive(newEnterTarget) || !BaseInputModuleAlive(currentPointerData->m_PointerEnter))
    {
        // The count is read again on each pass because a handler runs in between.
        for (int32_t i = 0; i < kavrin::list_detail::GetCount(hovered); ++i)
            EventHandlerDispatch_Execute(kavrin::list_detail::GetItem(hovered, i), &currentPointerData->base, HandlerKind::PointerExit);
        kavrin::list_detail::Clear(hovered);
        if (!BaseInputModuleAlive(newEnterTarget))
        {
            // With no new target the record ends with nothing entered and an empty list. If only
            // the old object was missing, control goes on, and the whole chain of the target is
            // entered.
            currentPointerData->m_PointerEnter = nullptr;
            return;
        }
    }

    // A pointer that stays on the same object causes no events, which makes it fine to call this
    // repeatedly.
    if (currentPointerData->m_PointerEnter == newEnterTarget)
        return;

    // Null on a first entry or between separate hierarchies; both walks then run up to the top of
    // their hierarchy.
    GameObject* commonRoot = BaseInputModule_FindCommonRoot(currentPointerData->m_PointerEnter, newEnterTarget);
    // Taken before any handler runs, so the stopping point of the exit walk is fixed from here on.
    Transform* rootTransform = BaseInputModuleTransformOf(commonRoot);

    if (BaseInputModuleAlive(currentPointerData->m_PointerEnter))
    {
        Transform* t = GameObject_get_transform(currentPointerData->m_PointerEnter);
        // If the new target is an ancestor of the old object it is itself the common root: the
        // walk stops beneath it, and it gets no second enter, having been hovered all along.
        while (BaseInputModuleAlive(t) && !(commonRoot != nullptr && t == rootTransform))
        {
            GameObject* exited = Component_get_gameObject(&t->base);
            // The parent first: the exit handler may destroy the object it runs on.
            Transform* parent = Transform_get_parent(t);
            EventHandlerDispatch_Execute(exited, &currentPointerData->base, HandlerKind::PointerExit);
            kavrin::list_detail::Remove(hovered, exited);
            t = parent;
        }
    }

    // Set before the enter handlers run, so a handler that reads the record already sees the new
    // target.
    currentPointerData->m_PointerEnter = newEnterTarget;
    // The target is tested for life again here, since the exit handlers above may have destroyed
    // it; the enter walk is then skipped.
    for (Transform* t = BaseInputModuleTransformOf(newEnterTarget); BaseInputModuleAlive(t);)
    {
        GameObject* entered = Component_get_gameObject(&t->base);
        if (entered == commonRoot)
            break;
        // Read before the handler runs, for the same reason as in the exit walk.
        Transform* parent = Transform_get_parent(t);
        EventHandlerDispatch_Execute(entered, &currentPointerData->base, HandlerKind::PointerEnter);
        kavrin::list_detail::Add(hovered, entered);
        t = parent;
    }
}

// Fills and returns the module's single axis record. A second call overwrites the first result, so
// callers must not keep it.
AxisEventData* BaseInputModule_GetAxisEventData(BaseInputModule* self, float x, float y, float moveDeadZone)
{
    if (self->m_AxisEventData == nullptr)
        self->m_AxisEventData = AxisEventData_New(reinterpret_cast<kavrin::Object*>(self->m_EventSystem));
    // Resetting comes before the move is written, so it cannot wipe the new values.
    BaseInputModuleResetRecord(&self->m_AxisEventData->base.base);
    self->m_AxisEventData->moveVector = Vector2{x, y};
    // moveVector keeps the raw input even when moveDir is None; the dead zone affects the
    // direction only.
    self->m_AxisEventData->moveDir = BaseInputModule_DetermineMoveDirection(x, y, moveDeadZone);
    return self->m_AxisEventData;
}

// The event system is written only when the record is created, so the first request should come
// after OnEnable has set it. Later calls just reset the same object.
BaseEventData* BaseInputModule_GetBaseEventData(BaseInputModule* self)
{
    if (self->m_BaseEventData == nullptr)
    {
        self->m_BaseEventData = BaseEventData_New();
        self->m_BaseEventData->m_EventSystem = reinterpret_cast<kavrin::Object*>(self->m_EventSystem);
    }
    BaseInputModuleResetRecord(&self->m_BaseEventData->base);
    return self->m_BaseEventData;
}

// Base answers for modules that don't override them: no pointer is over anything, whatever its id,
// and a module may activate when it is active and enabled. The activation and update hooks are
// empty, so an override loses nothing by not calling them.
bool BaseInputModule_IsPointerOverGameObject(BaseInputModule*, int32_t) { return false; }
bool BaseInputModule_ShouldActivateModule(BaseInputModule* self) { return Behaviour_get_isActiveAndEnabled(&self->base.base.base); }
void BaseInputModule_DeactivateModule(BaseInputModule*) {}
void BaseInputModule_ActivateModule(BaseInputModule*) {}
void BaseInputModule_UpdateModule(BaseInputModule*) {}
bool BaseInputModule_IsModuleSupported(BaseInputModule*) { return true; }

// Process is abstract and has no base body here, so this dispatcher is the way to run it. As in
// the dispatchers below, the method is looked up on the first call and kept in a static; the body
// that runs is still chosen from self each time.
void BaseInputModule_Process_Virtual(BaseInputModule* self)
{
    static kavrin::Method* method = BaseInputModuleMethod("Process", 0);
    kavrin::CallVirtual<void>(method, self);
}

// Use this rather than the plain getter when a derived module may supply its own record; the plain
// one always runs the base body.
AxisEventData* BaseInputModule_GetAxisEventData_Virtual(BaseInputModule* self, float x, float y, float moveDeadZone)
{
    static kavrin::Method* method = BaseInputModuleMethod("GetAxisEventData", 3);
    return kavrin::CallVirtual<AxisEventData*>(method, self, x, y, moveDeadZone);
}

BaseEventData* BaseInputModule_GetBaseEventData_Virtual(BaseInputModule* self)
{
    static kavrin::Method* method = BaseInputModuleMethod("GetBaseEventData", 0);
    return kavrin::CallVirtual<BaseEventData*>(method, self);
}

bool BaseInputModule_IsPointerOverGameObject_Virtual(BaseInputModule* self, int32_t pointerId)
{
    static kavrin::Method* method = BaseInputModuleMethod("IsPointerOverGameObject", 1);
    return kavrin::CallVirtual<bool>(method, self, pointerId);
}

bool BaseInputModule_ShouldActivateModule_Virtual(BaseInputModule* self)
{
    static kavrin::Method* method = BaseInputModuleMethod("ShouldActivateModule", 0);
    return kavrin::CallVirtual<bool>(method, self);
}

void BaseInputModule_DeactivateModule_Virtual(BaseInputModule* self)
{
    static kavrin::Method* method = BaseInputModuleMethod("DeactivateModule", 0);
    kavrin::CallVirtual<void>(method, self);
}

void BaseInputModule_ActivateModule_Virtual(BaseInputModule* self)
{
    static kavrin::Method* method = BaseInputModuleMethod("ActivateModule", 0);
    kavrin::CallVirtual<void>(method, self);
}

void BaseInputModule_UpdateModule_Virtual(BaseInputModule* self)
{
    static kavrin::Method* method = BaseInputModuleMethod("UpdateModule", 0);
    kavrin::CallVirtual<void>(method, self);
}

bool BaseInputModule_IsModuleSupported_Virtual(BaseInputModule* self)
{
    static kavrin::Method* method = BaseInputModuleMethod("IsModuleSupported", 0);
    return kavrin::CallVirtual<bool>(method, self);
}
}
}

using namespace ZolvaEngine::EventSystems;

// The lookups by name above depend on these entries: names and parameter counts must match the
// strings given to BaseInputModuleMethod.
KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_BaseInputModule, BaseInputModule, ZolvaEngine::kUIAssembly,
                   "public abstract class ZolvaEngine.EventSystems.BaseInputModule : ZolvaEngine.EventSystems.UIBehaviour")
    KAVRIN_FIELD(m_RaycastResultCache, "[System.NonSerialized] protected")
    KAVRIN_FIELD(m_AxisEventData, "private")
    KAVRIN_FIELD(m_EventSystem, "private")
    KAVRIN_FIELD(m_BaseEventData, "private")
    KAVRIN_FIELD(m_InputOverride, "protected")
    KAVRIN_FIELD(m_DefaultInput, "private")
    KAVRIN_METHOD(BaseInputModule_ctor, "protected .ctor()")
    KAVRIN_METHOD(BaseInputModule_get_input, "public get_input()")
    KAVRIN_METHOD(BaseInputModule_get_inputOverride, "public get_inputOverride()")
    KAVRIN_METHOD(BaseInputModule_set_inputOverride, "public set_inputOverride(value)")
    KAVRIN_METHOD(BaseInputModule_get_eventSystem, "protected get_eventSystem()")
    KAVRIN_METHOD(BaseInputModule_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(BaseInputModule_OnDisable, "protected override OnDisable()")
    KAVRIN_ABSTRACT("public abstract void Process()")
    KAVRIN_METHOD(BaseInputModule_FindFirstRaycast, "protected static FindFirstRaycast(candidates)")
    KAVRIN_METHOD(BaseInputModule_DetermineMoveDirectionDefault, "protected static DetermineMoveDirection(x, y)")
    KAVRIN_METHOD(BaseInputModule_DetermineMoveDirectionWith, "protected static DetermineMoveDirection(x, y, deadZone)")
    KAVRIN_METHOD(BaseInputModule_FindCommonRoot, "protected static FindCommonRoot(g1, g2)")
    KAVRIN_METHOD(BaseInputModule_HandlePointerExitAndEnter, "protected HandlePointerExitAndEnter(currentPointerData, newEnterTarget)")
    KAVRIN_METHOD(BaseInputModule_GetAxisEventData, "protected virtual GetAxisEventData(x, y, moveDeadZone)")
    KAVRIN_METHOD(BaseInputModule_GetBaseEventData, "protected virtual GetBaseEventData()")
    KAVRIN_METHOD(BaseInputModule_IsPointerOverGameObject, "public virtual IsPointerOverGameObject(pointerId)")
    KAVRIN_METHOD(BaseInputModule_ShouldActivateModule, "public virtual ShouldActivateModule()")
    KAVRIN_METHOD(BaseInputModule_DeactivateModule, "public virtual DeactivateModule()")
    KAVRIN_METHOD(BaseInputModule_ActivateModule, "public virtual ActivateModule()")
    KAVRIN_METHOD(BaseInputModule_UpdateModule, "public virtual UpdateModule()")
    KAVRIN_METHOD(BaseInputModule_IsModuleSupported, "public virtual IsModuleSupported()")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_BaseInputModule, ZolvaEngine::EventSystems::BaseInputModule*, "ZolvaEngine.EventSystems.BaseInputModule", ZolvaEngine::kUIAssembly)
