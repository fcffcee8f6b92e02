// ZolvaEngine.EventSystems.BaseRaycaster and RaycasterManager: a raycaster answers which objects lie
// under a pointer; every enabled one is in the registry, in the order it was enabled, and the event
// system asks each active one in turn.

#include "Scripts/UI/EventSystem.h"

#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include <climits>
#include <string>

namespace ZolvaEngine
{
namespace EventSystems
{
namespace
{
// Keeps one shared list of enabled raycasters and supplies the base answers and virtual
// dispatchers that a concrete raycaster builds on. Enabling a raycaster appends it to the list and
// disabling takes it out, both by reference, so an entry appears at most once. The list lives in
// the manager's class statics and is created by its static constructor, which must have run before
// anything registers. Raycast and get_eventCamera have no base body, so they are reached only
// through their dispatchers.
struct RaycasterManagerStatics
{
    BaseRaycasterList* s_Raycasters;
};

RaycasterManagerStatics* RaycasterManagerStaticsBlock()
{
    return kavrin::ClassStatics<RaycasterManagerStatics>(ZolvaEngine_EventSystems_RaycasterManager);
}

// The functions below use the list without testing it for null, so this allocation has to come
// first. Later code changes the contents and never replaces the list.
void RaycasterManager_cctor()
{
    RaycasterManagerStaticsBlock()->s_Raycasters = reinterpret_cast<BaseRaycasterList*>(kavrin_object_new(List_BaseRaycaster));
}

// Finds a method by name and parameter count, so both must match the registration at the end of
// the code.
kavrin::Method* BaseRaycasterMethod(const char* name, int32_t params)
{
    return kavrin_class_get_method_from_name(ZolvaEngine_EventSystems_BaseRaycaster, name, params);
}

void BaseRaycaster_ctor(BaseRaycaster*) {}

// Returns the word null for a missing or destroyed object, so ToString can describe a raycaster
// that has no camera.
std::string BaseRaycasterObjectText(Object* object)
{
    if (Object_op_Equality(object, nullptr))
        return "null";
    return ScriptText(ObjectText(&object->header));
}
}

// Looks IsActive up on UIBehaviour, not on the raycaster class, so it serves any behaviour derived
// from it.
bool UIBehaviour_IsActive_Virtual(UIBehaviour* self)
{
    static kavrin::Method* isActive = kavrin_class_get_method_from_name(ZolvaEngine_EventSystems_UIBehaviour, "IsActive", 0);
    return kavrin::CallVirtual<bool>(isActive, self);
}

// The method is looked up once and kept, while the body that runs depends on the class of self.
// The same holds for the dispatchers below.
void BaseRaycaster_Raycast_Virtual(BaseRaycaster* self, PointerEventData* eventData, RaycastResultList* resultAppendList)
{
    static kavrin::Method* raycast = BaseRaycasterMethod("Raycast", 2);
    kavrin::CallVirtual<void>(raycast, self, eventData, resultAppendList);
}

Camera* BaseRaycaster_get_eventCamera_Virtual(BaseRaycaster* self)
{
    static kavrin::Method* eventCamera = BaseRaycasterMethod("get_eventCamera", 0);
    return kavrin::CallVirtual<Camera*>(eventCamera, self);
}

// The two order priorities default to the smallest 32-bit integer, so a raycaster that reports any
// other value compares higher than one that keeps the default. Negating this value would overflow;
// compare it directly instead.
int32_t BaseRaycaster_get_priority(BaseRaycaster*) { return 0; }
int32_t BaseRaycaster_get_sortOrderPriority(BaseRaycaster*) { return INT32_MIN; }
int32_t BaseRaycaster_get_renderOrderPriority(BaseRaycaster*) { return INT32_MIN; }

int32_t BaseRaycaster_get_priority_Virtual(BaseRaycaster* self)
{
    static kavrin::Method* priority = BaseRaycasterMethod("get_priority", 0);
    return kavrin::CallVirtual<int32_t>(priority, self);
}

int32_t BaseRaycaster_get_sortOrderPriority_Virtual(BaseRaycaster* self)
{
    static kavrin::Method* priority = BaseRaycasterMethod("get_sortOrderPriority", 0);
    return kavrin::CallVirtual<int32_t>(priority, self);
}

int32_t BaseRaycaster_get_renderOrderPriority_Virtual(BaseRaycaster* self)
{
    static kavrin::Method* priority = BaseRaycasterMethod("get_renderOrderPriority", 0);
    return kavrin::CallVirtual<int32_t>(priority, self);
}

// The base hooks do nothing, so registering is all there is.
void BaseRaycaster_OnEnable(BaseRaycaster* self) { RaycasterManager_AddRaycaster(self); }
// Must stay paired with OnEnable: without it a disabled raycaster would remain in the list
// returned by GetRaycasters.
void BaseRaycaster_OnDisable(BaseRaycaster* self) { RaycasterManager_RemoveRaycasters(self); }

// Builds four labelled lines with no newline after the last. A raycaster without a camera that
// keeps the default priorities reports its eventCamera as null and both priorities as -2147483648.
kavrin::String* BaseRaycaster_ToString(BaseRaycaster* self)
{
    std::string text;
    text += "Name: " + BaseRaycasterObjectText(reinterpret_cast<Object*>(Component_get_gameObject(&self->base.base.base.base))) + "\n";
    // The camera and the priorities are read through the dispatchers, so the text shows the values
    // of the derived class, not the base defaults.
    text += "eventCamera: " + BaseRaycasterObjectText(reinterpret_cast<Object*>(BaseRaycaster_get_eventCamera_Virtual(self))) + "\n";
    text += "sortOrderPriority: " + std::to_string(BaseRaycaster_get_sortOrderPriority_Virtual(self)) + "\n";
    text += "renderOrderPriority: " + std::to_string(BaseRaycaster_get_renderOrderPriority_Virtual(self));
    return kavrin_string_new(text.c_str());
}

// Adding a raycaster that is already listed does nothing and leaves its place unchanged.
void RaycasterManager_AddRaycaster(BaseRaycaster* baseRaycaster)
{
    BaseRaycasterList* raycasters = RaycasterManagerStaticsBlock()->s_Raycasters;
    // By reference: a destroyed raycaster that was never removed is still its own entry.
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(raycasters); ++i)
        if (kavrin::list_detail::GetItem(raycasters, i) == baseRaycaster)
            return;
    // New entries go to the end. If A and B are enabled, and A is then disabled and enabled again,
    // the order becomes B, A.
    kavrin::list_detail::Add(raycasters, baseRaycaster);
}

// Takes out the entry that is this very object; one that was never registered leaves the list as
// it was.
void RaycasterManager_RemoveRaycasters(BaseRaycaster* baseRaycaster)
{
    BaseRaycasterList* raycasters = RaycasterManagerStaticsBlock()->s_Raycasters;
    for (int32_t i = 0; i < kavrin::list_detail::GetCount(raycasters); ++i)
        if (kavrin::list_detail::GetItem(raycasters, i) == baseRaycaster)
        {
            kavrin::list_detail::RemoveAt(raycasters, i);
            // Stopping at the first match is enough because AddRaycaster admits no duplicates, and
            // it avoids going on with an index that the removal has shifted.
            return;
        }
}

// Hands out the live list, not a copy: a raycaster enabled or disabled while a caller loops over
// it changes the list under that loop.
BaseRaycasterList* RaycasterManager_GetRaycasters() { return RaycasterManagerStaticsBlock()->s_Raycasters; }

// Empties the list in place, so references obtained from GetRaycasters stay valid and see it
// empty. Raycasters still enabled are not added back until they are enabled again.
void RaycasterManager_ResetForTests() { kavrin::list_detail::Clear(RaycasterManagerStaticsBlock()->s_Raycasters); }
}
}

using namespace ZolvaEngine::EventSystems;

// The abstract entries take part in lookup too: the dispatchers find Raycast with two parameters
// and get_eventCamera with none through these declarations.
KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_BaseRaycaster, BaseRaycaster, ZolvaEngine::kUIAssembly,
                   "public abstract class ZolvaEngine.EventSystems.BaseRaycaster : ZolvaEngine.EventSystems.UIBehaviour")
    KAVRIN_METHOD(BaseRaycaster_ctor, "protected .ctor()")
    KAVRIN_ABSTRACT("public abstract void Raycast(ZolvaEngine.EventSystems.PointerEventData eventData, "
                    "System.Collections.Generic.List<ZolvaEngine.EventSystems.RaycastResult> resultAppendList)")
    KAVRIN_ABSTRACT("public abstract ZolvaEngine.Camera get_eventCamera()")
    KAVRIN_METHOD(BaseRaycaster_get_priority, "[System.Obsolete(\"Please use sortOrderPriority and renderOrderPriority\")] public virtual get_priority()")
    KAVRIN_METHOD(BaseRaycaster_get_sortOrderPriority, "public virtual get_sortOrderPriority()")
    KAVRIN_METHOD(BaseRaycaster_get_renderOrderPriority, "public virtual get_renderOrderPriority()")
    KAVRIN_METHOD(BaseRaycaster_ToString, "public override ToString()")
    KAVRIN_METHOD(BaseRaycaster_OnEnable, "protected override OnEnable()")
    KAVRIN_METHOD(BaseRaycaster_OnDisable, "protected override OnDisable()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_EventSystems_RaycasterManager, kavrin::Object, ZolvaEngine::kUIAssembly,
                   "internal static class ZolvaEngine.EventSystems.RaycasterManager")
    KAVRIN_STATICS(RaycasterManagerStatics)
    KAVRIN_STATIC_FIELD(s_Raycasters, "private static readonly")
    KAVRIN_METHOD(RaycasterManager_cctor, ".cctor()")
    KAVRIN_METHOD(RaycasterManager_AddRaycaster, "public static AddRaycaster(baseRaycaster)")
    KAVRIN_METHOD(RaycasterManager_RemoveRaycasters, "public static RemoveRaycasters(baseRaycaster)")
    KAVRIN_METHOD(RaycasterManager_GetRaycasters, "public static GetRaycasters()")
KAVRIN_END_CLASS()

KAVRIN_LIST_INSTANCE(List_BaseRaycaster, ZolvaEngine::EventSystems::BaseRaycaster*, "ZolvaEngine.EventSystems.BaseRaycaster", ZolvaEngine::kUIAssembly)
