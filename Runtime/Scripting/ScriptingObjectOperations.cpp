/*
 * Carries out the script calls that destroy or unload engine objects, schedule methods by name and
 * search for loaded objects. A destroy call works from an instance id and looks the object up
 * again after script callbacks have run, because those may have ended its life. Delayed invokes
 * share one callback function, whose address together with the component's id is the key by which
 * cancelling and querying find them in the delayed-call manager. Searches gather native objects
 * first, filter them by mode, and turn the remaining ones into a typed script array.
 */
#include "Runtime/Scripting/ScriptingObjectOperations.h"

#include "Runtime/AssetBundles/AssetBundle.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GameCode/Behaviour.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/ScriptComponentServices.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Transform/Transform.h"

#include "Platform/Kavrin/Kavrin.h"

#include <cstdlib>
#include <cstring>
#include <vector>

// ---- destroy and unload ----

namespace
{
// A script component outside any game object is a ScriptableObject-kind script asset.
bool IsScriptableObjectKind(Object& object)
{
    // The type test must come first: the cast to Component is valid only once the object is known
    // to be a script component.
    return object.Is<MonoBehaviour>() && static_cast<Zolva::Component&>(object).GetGameObject() == nullptr;
}

void DisableBehavioursOf(GameObject& gameObject)
{
    // The count is read again on each pass and each slot is tested for null, because SetEnabled
    // can run script callbacks that change the component list.
    for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
        if (Zolva::Component* component = gameObject.GetComponentAtIndex(i))
            if (component->Is<Behaviour>())
                static_cast<Behaviour*>(component)->SetEnabled(false);
}
}

void Scripting::DestroyObjectFromScript(InstanceID id, float delay)
{
    // Outside a playing world the call ends with the error and leaves the object untouched, before
    // the id is even looked up.
    if (!IsWorldPlaying())
    {
        ErrorString("Destroy may not be called from edit mode! Use DestroyImmediate instead.\nAlso think twice if you "
                    "really want to destroy something in edit mode. Since this will destroy objects permanently.");
        return;
    }
    Object* object = Object::IDToPointer(id);
    if (!object)
        return;
    // Only a destroy that is due now disables first. With a delay of 2.0 the object stays enabled
    // and keeps running until its time comes.
    if (delay <= 0.0f)
    {
        if (object->Is<Behaviour>())
            static_cast<Behaviour*>(object)->SetEnabled(false);
        else if (object->Is<GameObject>())
        {
            GameObject& gameObject = *static_cast<GameObject*>(object);
            DisableBehavioursOf(gameObject);
            // Direct children only; their own children follow with the destruction.
            if (Transform* transform = gameObject.QueryComponent<Transform>())
                for (size_t i = 0; i < transform->GetChildrenCount(); ++i)
                    if (Transform* child = transform->GetChild(static_cast<int>(i)))
                        if (GameObject* childObject = child->GetGameObject())
                            DisableBehavioursOf(*childObject);
        }
    }
    // Disabling ran script callbacks, which may have destroyed the object already.
    object = Object::IDToPointer(id);
    // Both cases end here, and the delay is handed on unchanged, even when it is negative. An id
    // that no longer resolves is silently ignored.
    if (object && CanDestroyObject(object))
        DestroyObjectDelayed(object, delay);
}

void Scripting::DestroyObjectImmediateFromScript(Object* object)
{
    // Unlike the delayed form, this one makes no world-playing test of its own. Null and objects
    // that CanDestroyObject refuses are skipped without a message.
    if (object && CanDestroyObject(object))
        DestroyObjectHighLevel(object, false);
}

void UnloadAssetFromScript(Object* object)
{
    if (!object)
        return;
    // The order of the tests decides which message a script sees: a component that is not
    // persistent is reported here, before its type is looked at.
    if (!object->IsPersistent())
    {
        ErrorStringInstance("UnloadAsset can only be used on assets;", object->GetInstanceID());
        return;
    }
    // A script component without a game object passes as an individual asset, while a component of
    // another kind, or one on a game object, is refused.
    if (object->Is<GameObject>() || object->Is<AssetBundle>() ||
        (object->Is<Zolva::Component>() && !IsScriptableObjectKind(*object)))
    {
        ErrorStringInstance("UnloadAsset may only be used on individual assets and can not be used on GameObject's / "
                            "Components or AssetBundles",
                            object->GetInstanceID());
        return;
    }
    UnloadObjectInstance(object);
}

// ---- delayed invokes ----

namespace
{
// Calls a parameterless method on a component's script object (exceptions logged with its id).
void CallMethod(ScriptingObjectPtr instance, ScriptingMethodPtr method, InstanceID instanceID)
{
    ScriptingInvocation invocation(instance, method);
    invocation.contextInstanceID = instanceID;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

// Runs when a scheduled call comes due. The method is looked up by name only now, on the class of
// the live script instance, so a name without a matching parameterless method is dropped silently
// here and not reported when it is scheduled. The return value is true on every path, whether or
// not a method ran.
bool DelayedInvokeCallback(Object* object, void* userData)
{
    const ScriptComponentServices* services = GetScriptComponentServices();
    if (!object || !userData || !services || !services->getManagedInstance || !object->Is<MonoBehaviour>())
        return true;
    ScriptingObjectPtr instance = services->getManagedInstance(*static_cast<Zolva::Component*>(object));
    if (!instance)
        return true;
    ScriptingMethodPtr method =
        FindMethodWithFlags(ScriptingObjectGetClass(instance), static_cast<const char*>(userData), kMethodSearchNoArguments);
    if (!method)
        return true;
    CallMethod(instance, method, object->GetInstanceID());
    return true;
}

// Counterpart of the malloc in InvokeDelayed, so the two must keep using the same allocator.
void FreeMethodName(void* userData)
{
    std::free(userData);
}

// Compares text and not addresses, because each pending call holds its own copy: two schedules of
// "Fire" have different pointers but both match a cancel of "Fire". A null on either side matches
// nothing.
bool SameMethodName(void* callUserData, void* cancelUserData)
{
    return callUserData && cancelUserData &&
           std::strcmp(static_cast<const char*>(callUserData), static_cast<const char*>(cancelUserData)) == 0;
}
}

void InvokeDelayed(Zolva::Component& behaviour, const char* methodName, float time, float repeatRate)
{
    DelayedCallManager* manager = GetDelayedCallManagerPtr();
    if (!manager || !methodName)
        return;
    // The pending call outlives the caller's string, so it needs its own copy. The extra byte is
    // for the terminator: "Fire" takes 5 bytes.
    char* copy = static_cast<char*>(std::malloc(std::strlen(methodName) + 1));
    if (!copy)
        return;
    std::strcpy(copy, methodName);
    // The copy is handed over together with FreeMethodName and is not freed here. The component is
    // registered by instance id and not by pointer.
    manager->CallDelayed(&DelayedInvokeCallback, behaviour.GetInstanceID(), copy, &FreeMethodName,
                         DelayedCallManager::kRunFixedFrameRate | DelayedCallManager::kRunDynamicFrameRate, time,
                         repeatRate);
}

void CancelInvoke(Zolva::Component& behaviour, const char* methodName)
{
    // The callback's address is part of the search, which keeps other kinds of delayed call on the
    // same component out of it. The const_cast only fits the untyped parameter; SameMethodName
    // reads the text and does not write it.
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
        manager->CancelCallDelayed(behaviour.GetInstanceID(), &DelayedInvokeCallback, &SameMethodName,
                                   const_cast<char*>(methodName ? methodName : ""));
}

void CancelInvokeAll(Zolva::Component& behaviour)
{
    // With no compare function and no name, the component id and the callback are the whole
    // criterion.
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
        manager->CancelCallDelayed(behaviour.GetInstanceID(), &DelayedInvokeCallback, nullptr, nullptr);
}

bool IsInvoking(Zolva::Component& behaviour, const char* methodName)
{
    DelayedCallManager* manager = GetDelayedCallManagerPtr();
    // Uses the same id, callback and compare function as CancelInvoke, so both agree on which
    // calls count. A missing manager reads as false.
    return manager && manager->HasDelayedCall(behaviour.GetInstanceID(), &DelayedInvokeCallback, &SameMethodName,
                                              const_cast<char*>(methodName ? methodName : ""));
}

bool IsInvokingAll(Zolva::Component& behaviour)
{
    DelayedCallManager* manager = GetDelayedCallManagerPtr();
    return manager && manager->HasDelayedCall(behaviour.GetInstanceID(), &DelayedInvokeCallback, nullptr, nullptr);
}

// ---- finding ----

ScriptingArrayPtr FindObjectsOfTypeForScript(ScriptingObjectPtr systemType, int mode)
{
    ScriptingClassPtr klass = systemType ? ScriptingClassFromSystemType(systemType) : nullptr;
    if (!klass)
    {
        ErrorString("FindAllObjectsOfType: Invalid Type");
        return nullptr;
    }
    // The native search knows engine types only, so the script class is mapped to one first. That
    // type can be broader than the class asked for, which is why each script object is tested
    // against klass further down.
    const RTTI* native = FindNativeTypeForScriptClass(klass);
    if (!native)
    {
        ErrorStringFormat("FindAllObjectsOfType: The type has to be derived from ZolvaEngine.Object. Type is %s.",
                          ScriptingClassGetName(klass));
        return nullptr;
    }
    dynamic_array<Object*> found(kMemTempAlloc);
    FindObjectsOfType(native, found, true);
    std::vector<ScriptingObjectPtr> kept;
    for (Object* object : found)
    {
        // Objects with the bit of value 4 in their hide flags are left out unless the mode is 2:
        // flags 5 (4 + 1) are skipped, flags 3 (2 + 1) are kept.
        if (mode != 2 && (object->GetHideFlags() & 4) != 0)
            continue;
        if (mode == 1)
        {
            if (object->IsPersistent())
                continue;
            if (object->Is<GameObject>() && !static_cast<GameObject*>(object)->IsActive())
                continue;
            // A component follows the active state of its owner. Script components without a game
            // object are exempt, since the owner test would drop them all.
            if (object->Is<Zolva::Component>() && !IsScriptableObjectKind(*object))
            {
                GameObject* owner = static_cast<Zolva::Component*>(object)->GetGameObject();
                if (!owner || !owner->IsActive())
                    continue;
            }
        }
        // This can create script objects for natives that had none yet. A script component without
        // a live script object gives null and is left out.
        ScriptingObjectPtr wrapper = ScriptingWrapperFor(object);
        if (!wrapper || !ScriptingClassIsSubclassOf(ScriptingObjectGetClass(wrapper), klass))
            continue;
        kept.push_back(wrapper);
    }
    // When nothing matches, the result is an array of length 0 and not null, which keeps it apart
    // from the errors above.
    return ScriptingArrayFromObjects(kept.data(), kept.size(), klass);
}
