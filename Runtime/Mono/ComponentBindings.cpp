// The natives of component lookups that script components rely on: the fast path of
// GetComponent<T>() on game objects and components, and GetComponent(string).

#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingComponentQueries.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <cstring>

namespace
{
Object* BindingObjectOf(ScriptingObjectPtr self)
{
    return self ? GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(self)) : nullptr;
}

// The caller passes the address one pointer past its result slot. A zero or misaligned address
// cannot name a slot: it is refused instead of written through.
ScriptingObjectPtr* ResultSlot(intptr_t onepast)
{
    if (onepast == 0 || (onepast % (intptr_t)alignof(ScriptingObjectPtr)) != 0 || onepast < (intptr_t)sizeof(void*))
        RaiseArgumentException("The result slot of GetComponentFastPath is not a valid address.");
    return reinterpret_cast<ScriptingObjectPtr*>(onepast - (intptr_t)sizeof(ScriptingObjectPtr));
}

void GameObject_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, intptr_t onepast)
{
    Object* object = BindingObjectOf(self);
    if (!object || !object->Is<GameObject>())
        RaiseNullReferenceException();
    ScriptingObjectPtr* slot = ResultSlot(onepast);
    *slot = nullptr;
    *slot = FindFirstComponentForScript(*static_cast<GameObject*>(object), type);
}

void Component_GetComponentFastPath(ScriptingObjectPtr self, ScriptingObjectPtr type, intptr_t onepast)
{
    Object* object = BindingObjectOf(self);
    if (!object || !object->Is<Zolva::Component>())
        RaiseNullReferenceException();
    ScriptingObjectPtr* slot = ResultSlot(onepast);
    GameObject* gameObject = static_cast<Zolva::Component*>(object)->GetGameObject();
    if (!gameObject)
    {
        *slot = nullptr;
        RaiseNullReferenceException();
    }
    *slot = nullptr;
    *slot = FindFirstComponentForScript(*gameObject, type);
}

// The script class of a script listed by the scripting manager whose class name is the name
// ("Namespace.Name" or "Name").
ScriptingClassPtr FindScriptByClassName(const char* name)
{
    if (MonoScript* runtime = FindRuntimeMonoScriptByName(name))
        return runtime->GetClass();
    MonoManager* manager = static_cast<MonoManager*>(GetMonoManagerPtr());
    if (!manager)
        return nullptr;
    const char* dot = std::strrchr(name, '.');
    for (const PPtr<MonoScript>& listed : manager->GetScripts())
    {
        MonoScript* script = dynamic_zolva_cast<MonoScript>(Object::IDToPointer(listed.GetInstanceID()));
        if (!script)
            continue;
        if (dot ? script->GetScriptFullClassName() == name : script->GetScriptClassName() == name)
            return script->GetClass();
    }
    return nullptr;
}

}

// The component of the game object named by an engine class name or a script class name: an
// engine component's script object, or a script component's live script object; null when none.
ScriptingObjectPtr Scripting::GetScriptingWrapperOfComponentOfGameObject(GameObject& gameObject, const core::string& name)
{
    const RTTI* native = GetClassRegistry().FindRTTIByName(name.c_str());
    if (native && native->IsDerivedFrom(*TypeOf<Zolva::Component>()))
        return ScriptingWrapperFor(gameObject.QueryComponentByType(native));

    ScriptingClassPtr klass = name.empty() ? nullptr : FindScriptByClassName(name.c_str());
    if (!klass && !name.empty())
    {
        for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            MonoBehaviour* behaviour = dynamic_zolva_cast<MonoBehaviour>(gameObject.GetComponentAtIndex(i));
            if (behaviour && behaviour->GetClass() && name == ScriptingClassGetName(behaviour->GetClass()))
                klass = behaviour->GetClass();
        }
    }
    if (!klass)
        return nullptr;
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
    {
        MonoBehaviour* behaviour = dynamic_zolva_cast<MonoBehaviour>(gameObject.GetComponentAtIndex(i));
        if (behaviour && behaviour->IsInstanceLive() && ScriptingClassIsSubclassOf(behaviour->GetClass(), klass))
            return behaviour->GetInstance();
    }
    return nullptr;
}

namespace
{
ScriptingObjectPtr GameObject_GetComponentByName(ScriptingObjectPtr self, kavrin::String* typeName)
{
    Object* object = BindingObjectOf(self);
    if (!object || !object->Is<GameObject>())
        RaiseNullReferenceException();
    return Scripting::GetScriptingWrapperOfComponentOfGameObject(
        *static_cast<GameObject*>(object), ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(typeName)));
}

ScriptingBindingNative s_GameObjectGetComponentFastPath("ZolvaEngine.GameObject::GetComponentFastPath", &GameObject_GetComponentFastPath);
ScriptingBindingNative s_ComponentGetComponentFastPath("ZolvaEngine.Component::GetComponentFastPath", &Component_GetComponentFastPath);
ScriptingBindingNative s_GetComponentByName("ZolvaEngine.GameObject::GetComponentByName", &GameObject_GetComponentByName);
}
