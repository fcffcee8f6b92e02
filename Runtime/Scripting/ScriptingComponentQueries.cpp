/*
 * Answers component queries from script code. A binding resolves the script object to a GameObject
 * and packs the settings into GetComponentsArgs; RunFind then rejects types that cannot be
 * components and calls FindComponents. That function turns the type into a Search, walks the
 * object alone, its children or its parents, and gathers native component pointers before it
 * converts them to script objects. The result is one wrapper, a new array, or a script list filled
 * in place. FindComponents stores its null-type exception for the caller, and RunFind and
 * FindFirstComponentForScript raise it.
 */
#include "Runtime/Scripting/ScriptingComponentQueries.h"

#include "Platform/Kavrin/KavrinList.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/ScriptComponentServices.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Transform/Transform.h"

#include <vector>

namespace
{
// What to look for, worked out once per query so that the type is not analysed again for every
// component. native is set for kind 0 and null for the other two, which compare against klass.
struct Search
{
    int kind;             // 0 native type, 1 script class, 2 interface
    const RTTI* native;
    ScriptingClassPtr klass;
};

bool Matches(const Search& search, Zolva::Component& component)
{
    switch (search.kind)
    {
        case 0:
            return component.IsDerivedFrom(*search.native);
        case 1:
        {
            // Script classes are carried by components whose native type is exactly MonoBehaviour,
            // so other components are dismissed before their script class is fetched.
            if (component.GetType() != TypeOf<MonoBehaviour>())
                return false;
            ScriptingClassPtr scriptClass = GetScriptClassOfComponent(component);
            // The class can be null for a component without a usable script; such a component
            // simply does not match.
            return scriptClass && ScriptingClassHasParent(scriptClass, search.klass);
        }
        default:
        {
            // An interface search does not filter by native type, so any component whose scripting
            // class implements the interface can match.
            ScriptingClassPtr scriptClass = GetScriptingClassOfComponent(component);
            return scriptClass && ScriptingClassIsSubclassOf(scriptClass, search.klass);
        }
    }
}

// Appends the matches of one game object; false once a single-result search has its match.
bool SearchObject(const Search& search, GameObject& gameObject, bool demandActive, bool single,
                  std::vector<Zolva::Component*>& out)
{
    // Skipping an inactive object returns true, because the result means "keep searching" and not
    // "something was found". A walk up the parents therefore continues past it.
    if (demandActive && !gameObject.IsActive())
        return true;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Zolva::Component* component = gameObject.GetComponentAtIndex(i);
        if (component && Matches(search, *component))
        {
            out.push_back(component);
            if (single)
                return false;
        }
    }
    return true;
}

// Depth first, each object before its children, with matches in that order. A false result travels
// up through all levels and ends a single-result search at the first match.
bool SearchChildren(const Search& search, GameObject& gameObject, bool includeInactive, bool single,
                    std::vector<Zolva::Component*>& out)
{
    // The activity test is off here, so the object the search starts from is searched even when it
    // is inactive. Children are tested below, before the descent.
    if (!SearchObject(search, gameObject, false, single, out))
        return false;
    Transform* transform = gameObject.QueryComponent<Transform>();
    for (size_t i = 0; transform && i < transform->GetChildrenCount(); ++i)
    {
        Transform* child = transform->GetChild(static_cast<int>(i));
        GameObject* childObject = child ? child->GetGameObject() : nullptr;
        // An inactive child is left out together with its whole subtree unless includeInactive is
        // set, so an active grandchild under an inactive child is not found.
        if (childObject && (childObject->IsSelfActive() || includeInactive) &&
            !SearchChildren(search, *childObject, includeInactive, single, out))
            return false;
    }
    return true;
}

// ZolvaEngine.Component's class, looked up by name once per manager instead of once per search
// (a layout pass makes several searches per rect). Only a found class is kept.
ScriptingClassPtr ComponentScriptingClass(MonoManager* manager)
{
    // The cache is shared by all callers and has no lock, which relies on queries staying on the
    // main thread. A different manager pointer or an earlier failed lookup triggers a new one.
    static MonoManager* s_CachedFor = nullptr;
    static ScriptingClassPtr s_Cached = nullptr;
    if (manager == nullptr)
        return nullptr;
    if (manager != s_CachedFor || s_Cached == nullptr)
    {
        s_Cached = manager->GetScriptingClass("ZolvaEngine.dll", "ZolvaEngine", "Component");
        s_CachedFor = manager;
    }
    return s_Cached;
}
}

ScriptingObjectPtr FindComponents(const GetComponentsArgs& args, ScriptingExceptionPtr* exception)
{
    // args.gameObject must not be null: two of the three search paths dereference it without a
    // test.
    ScriptingClassPtr klass = args.type ? ScriptingClassFromSystemType(args.type) : nullptr;
    if (!klass)
    {
        *exception = CreateArgumentException("Type cannot be null.");
        return nullptr;
    }
    MonoManager* manager = static_cast<MonoManager*>(GetMonoManagerPtr());
    // A class with a native type is matched by native type. One without, such as a user's script
    // class, falls back to kind 1, or to kind 2 if it is an interface.
    Search search{0, manager ? manager->GetNativeTypeForClass(klass) : nullptr, klass};
    if (!search.native)
        search.kind = ScriptingClassIsInterface(klass) ? 2 : 1;

    std::vector<Zolva::Component*> found;
    if (!args.recursive)
        SearchObject(search, *args.gameObject, false, args.singleResult, found);
    else if (args.direction == 1)
    {
        // The starting object is the first one searched. Unlike the search of the children, this
        // walk applies the activity test to the starting object too.
        for (GameObject* current = args.gameObject; current;)
        {
            if (!SearchObject(search, *current, !args.includeInactive, args.singleResult, found))
                break;
            Transform* transform = current->QueryComponent<Transform>();
            Transform* parent = transform ? transform->GetParent() : nullptr;
            current = parent ? parent->GetGameObject() : nullptr;
        }
    }
    else
        SearchChildren(search, *args.gameObject, args.includeInactive, args.singleResult, found);

    // A single-result query returns before the list code, so resultList has no effect on it.
    if (args.singleResult)
        return found.empty() ? nullptr : ScriptingWrapperFor(found.front());

    // Used when an array has to be created, either as the result or as the list's new storage. An
    // array the list already has keeps its own element type.
    ScriptingClassPtr elementClass = args.elementTypeFromSearchType
                                         ? klass
                                         : ComponentScriptingClass(manager);
    std::vector<ScriptingObjectPtr> wrappers;
    wrappers.reserve(found.size());
    for (Zolva::Component* component : found)
        wrappers.push_back(ScriptingWrapperFor(component));
    if (!args.resultList)
        return reinterpret_cast<ScriptingObjectPtr>(ScriptingArrayFromObjects(wrappers.data(), wrappers.size(), elementClass));

    // The script list's fields are written directly, without running its managed methods, so
    // resultList must really be a list with this layout.
    auto* list = reinterpret_cast<kavrin::List<kavrin::Object*>*>(args.resultList);
    // Existing storage is reused when it is large enough. With a length of 8 and 3 matches,
    // entries 0 to 2 are written, 3 to 7 are cleared and _size becomes 3; with 10 matches a new
    // array of exactly 10 replaces it.
    if (!list->_items || list->_items->length < wrappers.size())
        list->_items = reinterpret_cast<kavrin::Array*>(ScriptingArrayNew(elementClass, sizeof(void*), wrappers.size()));
    if (!list->_items)
        return nullptr;
    for (size_t i = 0; i < wrappers.size(); ++i)
        *static_cast<ScriptingObjectPtr*>(ScriptingArrayElementPtr(reinterpret_cast<ScriptingArrayPtr>(list->_items), i, sizeof(void*))) = wrappers[i];
    // Stale entries past the found ones are cleared, so the list keeps nothing alive.
    for (size_t i = wrappers.size(); i < list->_items->length; ++i)
        *static_cast<ScriptingObjectPtr*>(ScriptingArrayElementPtr(reinterpret_cast<ScriptingArrayPtr>(list->_items), i, sizeof(void*))) = nullptr;
    list->_size = static_cast<int32_t>(wrappers.size());
    // Managed list enumerators compare this number, so raising it lets a running foreach notice
    // that the contents changed.
    ++list->_version;
    return nullptr;
}

// A component lookup given a class no component can be (a value type, a plain class, an asset
// class) is the caller's mistake: it raises instead of answering "not found". (Resources' search
// of a game object and its components takes any engine class and does not come here.)
static void RequireComponentSearchType(ScriptingObjectPtr type)
{
    ScriptingClassPtr klass = type ? ScriptingClassFromSystemType(type) : nullptr;
    // A null type passes, since FindComponents reports it with its own message. Interfaces pass
    // because a component may implement any of them.
    if (!klass || ScriptingClassIsInterface(klass))
        return;
    MonoManager* manager = static_cast<MonoManager*>(GetMonoManagerPtr());
    if (!manager)
        return;
    const RTTI* native = manager->GetNativeTypeForClass(klass);
    ScriptingClassPtr componentClass = ComponentScriptingClass(manager);
    // Classes with a native type are judged by native inheritance, the others by script
    // inheritance from Component. If the Component class itself cannot be found, the type is
    // accepted and not refused.
    const bool componentKind = native ? native->IsDerivedFrom(*Zolva::Component::GetTypeStatic())
                                      : !componentClass || ScriptingClassIsSubclassOf(klass, componentClass);
    if (!componentKind)
        ScriptingRaiseException(CreateArgumentException(
            "GetComponent requires that the requested component '%s' derives from MonoBehaviour or Component or is an interface.",
            ScriptingClassGetName(klass)));
}

ScriptingObjectPtr FindFirstComponentForScript(GameObject& gameObject, ScriptingObjectPtr type)
{
    RequireComponentSearchType(type);
    ScriptingClassPtr klass = type ? ScriptingClassFromSystemType(type) : nullptr;
    MonoManager* manager = static_cast<MonoManager*>(GetMonoManagerPtr());
    const RTTI* native = klass && manager ? manager->GetNativeTypeForClass(klass) : nullptr;
    // A type with a native counterpart is answered by the game object directly, without building a
    // search or a result vector.
    if (native)
    {
        Zolva::Component* component = gameObject.QueryComponentByType(native);
        return component ? ScriptingWrapperFor(component) : nullptr;
    }
    // In field order: this object, the type, no list, not recursive, single result, inactive
    // included, direction 0, element class from the type. The initialiser is positional, so
    // reordering the struct's fields changes its meaning.
    GetComponentsArgs args{&gameObject, type, nullptr, false, true, true, 0, true};
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = FindComponents(args, &exception);
    if (exception)
        ScriptingRaiseException(exception);
    return result;
}

// ---- bindings ----

namespace
{
// Resolves the wrapper through its instance ID, so a wrapper whose native object is gone raises a
// null reference exception just like a null self. The raise has to leave this function, because
// object is dereferenced right after it.
GameObject& GameObjectSelf(ScriptingObjectPtr self)
{
    Object* object = self ? GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(self)) : nullptr;
    if (!object || !object->Is<GameObject>())
        RaiseNullReferenceException();
    return *static_cast<GameObject*>(object);
}

// The type check comes before the search. By then self has been resolved while the arguments were
// built, so a bad self is reported ahead of a bad type.
ScriptingObjectPtr RunFind(const GetComponentsArgs& args)
{
    RequireComponentSearchType(args.type);
    ScriptingExceptionPtr exception = nullptr;
    ScriptingObjectPtr result = FindComponents(args, &exception);
    if (exception)
        ScriptingRaiseException(exception);
    return result;
}

ScriptingObjectPtr GameObject_GetComponent(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    return RunFind({&GameObjectSelf(self), type, nullptr, false, true, true, 0, true});
}

ScriptingObjectPtr GameObject_GetComponentInChildren(ScriptingObjectPtr self, ScriptingObjectPtr type, bool includeInactive)
{
    return RunFind({&GameObjectSelf(self), type, nullptr, true, true, includeInactive, 0, true});
}

ScriptingObjectPtr GameObject_GetComponentInParent(ScriptingObjectPtr self, ScriptingObjectPtr type)
{
    // Direction 1 with includeInactive false: inactive objects on the way up are skipped, the
    // starting one included.
    return RunFind({&GameObjectSelf(self), type, nullptr, true, true, false, 1, true});
}

ScriptingObjectPtr GameObject_GetComponentsInternal(ScriptingObjectPtr self, ScriptingObjectPtr type, bool useSearchTypeAsArrayReturnType,
                                                    bool recursive, bool includeInactive, bool reverse, ScriptingObjectPtr resultList)
{
    // reverse selects the parents, which matters only together with recursive. With a result list
    // the matches go into the list and the return value is null.
    return RunFind({&GameObjectSelf(self), type, resultList, recursive, false, includeInactive, reverse ? 1 : 0,
                    useSearchTypeAsArrayReturnType});
}

void Component_GetComponentsForListInternal(ScriptingObjectPtr self, ScriptingObjectPtr type, ScriptingObjectPtr resultList)
{
    Object* object = self ? GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(self)) : nullptr;
    // A component without a game object is treated like a missing one, since there would be
    // nothing to search.
    if (!object || !object->Is<Zolva::Component>() || !static_cast<Zolva::Component*>(object)->GetGameObject())
        RaiseNullReferenceException();
    RunFind({static_cast<Zolva::Component*>(object)->GetGameObject(), type, resultList, false, false, true, 0, false});
}

// Objects at namespace scope, constructed during static initialization. Each pairs a script method
// name with the native function for it, so a renamed method or a changed parameter list has to be
// carried through on both sides.
ScriptingBindingNative s_GetComponent("ZolvaEngine.GameObject::GetComponent", &GameObject_GetComponent);
ScriptingBindingNative s_GetComponentInChildren("ZolvaEngine.GameObject::GetComponentInChildren",
                                                &GameObject_GetComponentInChildren);
ScriptingBindingNative s_GetComponentInParent("ZolvaEngine.GameObject::GetComponentInParent", &GameObject_GetComponentInParent);
ScriptingBindingNative s_GetComponentsInternal("ZolvaEngine.GameObject::GetComponentsInternal", &GameObject_GetComponentsInternal);
ScriptingBindingNative s_GetComponentsForList("ZolvaEngine.Component::GetComponentsForListInternal",
                                              &Component_GetComponentsForListInternal);
}
