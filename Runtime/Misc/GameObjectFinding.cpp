// Finding game objects and components, and the description of an object.

#include "Runtime/Misc/GameObjectUtility.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Misc/GameObjectUtilityInternal.h"
#include "Runtime/Misc/ScriptComponentServices.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

using namespace game_object_utility;

// Returns the first match in list order, so with two enabled cameras tagged as main the one nearer
// the head wins. A tagged game object without an enabled camera is passed over and the search goes
// on.
Zolva::Component* FindMainCamera()
{
    GameObjectActiveLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return nullptr;
    GameObject::ActiveListNode& head = lists->lists[0];
    // The list is a ring whose head is a plain marker: the walk starts after it and ends on coming
    // back to it, so an empty ring ends at once.
    for (GameObject::ActiveListNode* node = head.next; node != nullptr && node != &head; node = node->next)
    {
        GameObject* gameObject = node->owner;
        if (gameObject == nullptr || gameObject->GetTag() != kMainCameraTag)
            continue;
        Zolva::Component* camera = gameObject->QueryComponentByType(TypeOf<Camera>());
        if (camera != nullptr && camera->GetEnabled())
            return camera;
    }
    return nullptr;
}

// Appends to out without clearing it, so results of several calls can be gathered in one array;
// without active lists it is left as it was.
void FindGameObjectsWithTag(uint32_t tag, dynamic_array<GameObject*>& out)
{
    GameObjectActiveLists* lists = GetActiveGameObjectLists();
    if (lists == nullptr)
        return;
    GameObject::ActiveListNode& head = lists->lists[0];
    for (GameObject::ActiveListNode* node = head.next; node != nullptr && node != &head; node = node->next)
        if (node->owner != nullptr && node->owner->GetTag() == tag)
            out.push_back(node->owner);
}

Zolva::Component* FindComponentOfType(GameObject& gameObject, const RTTI* type, ScriptingClassPtr scriptClass)
{
    if (type == nullptr)
        return nullptr;
    // All scripts share the MonoBehaviour type, so a query by that type could not tell them apart.
    // Other types are answered by the native query, which ignores scriptClass.
    if (type != TypeOf<MonoBehaviour>())
        return gameObject.QueryComponentByType(type);
    if (scriptClass == nullptr)
        return nullptr;
    const ScriptComponentServices* services = GetScriptComponentServices();
    if (services == nullptr || services->getManagedInstance == nullptr)
        return nullptr;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        Zolva::Component* component = gameObject.GetComponentAtIndex(i);
        if (component == nullptr || !component->Is<MonoBehaviour>())
            continue;
        ScriptingObjectPtr instance = services->getManagedInstance(*component);
        // A script component without a managed instance has no class to compare and is skipped, so
        // it is not found even if its script would match.
        if (instance != nullptr && IsClassOrDerived(ScriptingObjectGetClass(instance), scriptClass))
            return component;
    }
    return nullptr;
}

// Starts with the game object itself and climbs, so the nearest match wins. The climb ends at a
// root, or at a game object that has no transform.
Zolva::Component* GetComponentInParent(GameObject& gameObject, const RTTI* type)
{
    GameObject* current = &gameObject;
    while (current != nullptr)
    {
        if (Zolva::Component* found = current->QueryComponentByType(type))
            return found;
        Transform* transform = TransformOf(*current);
        current = transform != nullptr ? GameObjectOfTransform(transform->GetParent()) : nullptr;
    }
    return nullptr;
}

bool IsComponentOfScriptClass(Zolva::Component& component, ScriptingClassPtr scriptClass)
{
    // A null on either side gives false, so a component whose class cannot be determined matches
    // nothing.
    return IsClassOrDerived(GetScriptingClassOfComponent(component), scriptClass);
}

// Gives "null" for null, "Name (description)" for scripts and, for a native Light named Lamp,
// "Lamp (ZolvaEngine.Light)".
core::string GetObjectDescription(Object* object)
{
    if (object == nullptr)
        return core::string("null");
    if (object->Is<MonoBehaviour>())
    {
        const ScriptComponentServices* services = GetScriptComponentServices();
        Object* script = nullptr;
        if (services != nullptr && services->getScriptInstanceID != nullptr)
            script = Object::IDToPointer(services->getScriptInstanceID(*static_cast<Zolva::Component*>(object)));
        core::string description(kMemTempAlloc);
        // A non-null script implies that services was non-null above, so it is not tested again.
        // Without a description the parentheses stay empty.
        if (script != nullptr && services->getScriptDescription != nullptr)
            description = services->getScriptDescription(*script);
        return FormatString("%s (%s)", object->GetName(), description.c_str());
    }
    return FormatString("%s (ZolvaEngine.%s)", object->GetName(), object->GetType()->className);
}
