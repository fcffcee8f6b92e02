// The natives behind the script bindings of script components, coroutines, ScriptableObjects,
// behaviours and components. Each checks its self object first (a null or destroyed one raises
// NullReferenceException), converts its arguments and calls one engine operation.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjectOperations.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>

namespace
{
// The self object's native is the script object's own native pointer as it stands (cleared when
// the object is destroyed, its id cleared before that), as the object's id would find it in the
// registry, without a hash lookup per call. A native whose id is cleared is being destroyed: null.
template<class T>
T& BindingSelf(ScriptingObjectPtr self)
{
    Object* object = nullptr;
    if (self != nullptr)
    {
        void* cached;
        // The pointer is copied out of the object's raw memory at a fixed offset, so that offset
        // has to agree with the layout of the script class.
        std::memcpy(&cached, reinterpret_cast<const char*>(self) + kScriptingCachedPtrOffset, sizeof(cached));
        object = static_cast<Object*>(cached);
        if (object != nullptr && object->GetInstanceID() == kInstanceIDNone)
            object = nullptr;
    }
    // A live native of another type ends in the same exception as a null one. The cast and
    // dereference below rely on the raise not returning.
    if (!object || !object->Is<T>())
        RaiseNullReferenceException();
    return *static_cast<T*>(object);
}

core::string BindingText(kavrin::String* text)
{
    return ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(text));
}

// Reads the record pointer from the first field of the script's coroutine object, directly behind
// the object header, so that field has to stay first in the script class. A null object or a zero
// field gives a null record, which callers must test for.
CoroutineRecord* RecordOfCoroutine(ScriptingObjectPtr coroutine)
{
    if (!coroutine)
        return nullptr;
    intptr_t pointer;
    std::memcpy(&pointer, reinterpret_cast<const char*>(coroutine) + kScriptingObjectHeaderSize, sizeof(pointer));
    return reinterpret_cast<CoroutineRecord*>(pointer);
}

// ---- MonoBehaviour ----

ScriptingObjectPtr MonoBehaviour_StartCoroutineManaged(ScriptingObjectPtr self, kavrin::String* methodName,
                                                       ScriptingObjectPtr value)
{
    MonoBehaviour& behaviour = BindingSelf<MonoBehaviour>(self);
    core::string name = BindingText(methodName);
    // The start result goes to WrapCoroutine untested, so the case where no coroutine was started
    // is left for WrapCoroutine to handle.
    return WrapCoroutine(StartCoroutineByName(behaviour, name.c_str(), value));
}

ScriptingObjectPtr MonoBehaviour_StartCoroutineManaged2(ScriptingObjectPtr self, ScriptingObjectPtr enumerator)
{
    // The self check is an argument of the start call, so a dead component raises before anything
    // is started.
    return WrapCoroutine(StartCoroutineWithEnumerator(BindingSelf<MonoBehaviour>(self), enumerator));
}

void MonoBehaviour_StopCoroutine(ScriptingObjectPtr self, kavrin::String* methodName)
{
    // Self is resolved before the name is tested: a destroyed component raises even for a null
    // name, while a null name on a live component does nothing.
    MonoBehaviour& behaviour = BindingSelf<MonoBehaviour>(self);
    if (!methodName)
        return;
    StopCoroutineByName(behaviour, BindingText(methodName).c_str());
}

void MonoBehaviour_StopCoroutineManaged(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    MonoBehaviour& behaviour = BindingSelf<MonoBehaviour>(self);
    CoroutineRecord* record = RecordOfCoroutine(routine);
    // A finished record belongs to no component any more; only a running one of this one stops.
    if (record && record->behaviour == &behaviour)
        StopCoroutineRecord(behaviour, record);
}

void MonoBehaviour_StopCoroutineFromEnumeratorManaged(ScriptingObjectPtr self, ScriptingObjectPtr routine)
{
    // Here the routine is the enumerator itself and not a Coroutine object, so RecordOfCoroutine
    // must not be used on it; the matching record is searched for by enumerator instead.
    StopCoroutineByEnumerator(BindingSelf<MonoBehaviour>(self), routine);
}

void MonoBehaviour_StopAllCoroutines(ScriptingObjectPtr self)
{
    StopAllCoroutines(BindingSelf<MonoBehaviour>(self));
}

bool MonoBehaviour_get_useGUILayout(ScriptingObjectPtr self)
{
    return BindingSelf<MonoBehaviour>(self).GetUseGUILayout();
}

void MonoBehaviour_set_useGUILayout(ScriptingObjectPtr self, bool value)
{
    BindingSelf<MonoBehaviour>(self).SetUseGUILayout(value);
}

kavrin::String* MonoBehaviour_GetScriptClassName(ScriptingObjectPtr self)
{
    core::string name = BindingSelf<MonoBehaviour>(self).GetScriptClassName();
    // The local string has to live until this call is done, because only its character buffer is
    // passed.
    return reinterpret_cast<kavrin::String*>(ScriptingStringNew(name.c_str()));
}

bool MonoBehaviour_IsObjectMonoBehaviour(ScriptingObjectPtr object)
{
    // Since the argument goes through BindingSelf, a null or destroyed object raises instead of
    // answering false.
    return IsObjectMonoBehaviour(&BindingSelf<Object>(object));
}

void Coroutine_ReleaseCoroutine(intptr_t pointer)
{
    // The script side hands over the record pointer itself as an integer, not a script object, so
    // this native has no self to check.
    ReleaseCoroutineFromScript(reinterpret_cast<CoroutineRecord*>(pointer));
}

// ---- ScriptableObject ----

}

void CreateScriptableObjectForScriptInstance(ScriptingObjectPtr self)
{
    // An object that already has its native pointer is left alone, so a second call for the same
    // instance neither logs again nor makes another engine object.
    if (!self || GetCachedPtrFromScriptingWrapper(self))
        return;
    ScriptingClassPtr klass = ScriptingObjectGetClass(self);
    const char* nameSpace = ScriptingClassGetNamespace(klass);
    // The prefix and its dot appear only with a namespace: class Foo in Game is reported as
    // "Game.Foo must be instantiated ... instead of new Foo.", and without a namespace the text
    // starts with "Foo".
    const bool hasNamespace = nameSpace && *nameSpace;
    WarningString(FormatString("%s%s%s must be instantiated using the ScriptableObject.CreateInstance method instead of new %s.",
                               hasNamespace ? nameSpace : "", hasNamespace ? "." : "", ScriptingClassGetName(klass),
                               ScriptingClassGetName(klass)));
    MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
    // The script object exists already, so it is passed along as the instance to adopt. Class and
    // instance have to be in place before ResetAndAwake, which runs the script's awake step.
    behaviour->SetScriptFromClass(klass, self);
    behaviour->ResetAndAwake(true);
}

namespace
{
void ScriptableObject_CreateScriptableObject(ScriptingObjectPtr self)
{
    CreateScriptableObjectForScriptInstance(self);
}

ScriptingObjectPtr ScriptableObject_CreateScriptableObjectInstanceFromType(ScriptingObjectPtr type)
{
    // A null type, or one without a script class, gives the script a null result and no exception;
    // no engine object has been made by then.
    ScriptingClassPtr klass = type ? ScriptingClassFromSystemType(type) : nullptr;
    if (!klass)
        return nullptr;
    MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
    // No instance is passed, in contrast to CreateScriptableObjectForScriptInstance, so the script
    // object has to come out of this call.
    behaviour->SetScriptFromClass(klass);
    behaviour->ResetAndAwake(true);
    // Null when the component ended up without a script object.
    return behaviour->GetInstance();
}

// ---- Behaviour and Component ----

bool Behaviour_get_enabled(ScriptingObjectPtr self)
{
    return BindingSelf<Behaviour>(self).GetEnabled();
}

void Behaviour_set_enabled(ScriptingObjectPtr self, bool value)
{
    BindingSelf<Behaviour>(self).SetEnabled(value);
}

bool Behaviour_get_isActiveAndEnabled(ScriptingObjectPtr self)
{
    Behaviour& behaviour = BindingSelf<Behaviour>(self);
    GameObject* gameObject = behaviour.GetGameObject();
    // Both conditions are needed: a component can be enabled on an inactive game object. A
    // behaviour without a game object, such as the one behind a ScriptableObject, answers false
    // even while it is enabled.
    return behaviour.GetEnabled() && gameObject && gameObject->IsActive();
}

ScriptingObjectPtr Component_get_gameObject(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(BindingSelf<Zolva::Component>(self).GetGameObject());
}

ScriptingObjectPtr Component_get_transform(ScriptingObjectPtr self)
{
    // The transform is reached through the game object, which works for a component of whatever
    // type. Without a game object this raises, whereas get_gameObject just wraps the null.
    GameObject* gameObject = BindingSelf<Zolva::Component>(self).GetGameObject();
    if (!gameObject)
        RaiseZolvaException("The component is not attached to any game object!");
    return ScriptingWrapperFor(gameObject->QueryComponent<Transform>());
}

// ---- Transform (position and rotation, the values scripts move most) ----

void Transform_get_position(ScriptingObjectPtr self, Vector3f& result)
{
    result = BindingSelf<Transform>(self).GetPosition();
}

void Transform_set_position(ScriptingObjectPtr self, Vector3f& value)
{
    BindingSelf<Transform>(self).SetPosition(value);
}

void Transform_get_localPosition(ScriptingObjectPtr self, Vector3f& result)
{
    result = BindingSelf<Transform>(self).GetLocalPosition();
}

void Transform_set_localPosition(ScriptingObjectPtr self, Vector3f& value)
{
    BindingSelf<Transform>(self).SetLocalPosition(value);
}

// These file-level objects are built during static initialisation, and each pairs the full name of
// a script method with its native. Name and function have to change together with the script
// declaration: a binding text that disagrees with the C++ signature counts as a start-up error,
// and InitializeKavrin then returns false.
ScriptingBindingNative s_StartCoroutineManaged("ZolvaEngine.MonoBehaviour::StartCoroutineManaged", &MonoBehaviour_StartCoroutineManaged);
ScriptingBindingNative s_StartCoroutineManaged2("ZolvaEngine.MonoBehaviour::StartCoroutineManaged2", &MonoBehaviour_StartCoroutineManaged2);
ScriptingBindingNative s_StopCoroutine("ZolvaEngine.MonoBehaviour::StopCoroutine", &MonoBehaviour_StopCoroutine);
ScriptingBindingNative s_StopCoroutineManaged("ZolvaEngine.MonoBehaviour::StopCoroutineManaged", &MonoBehaviour_StopCoroutineManaged);
ScriptingBindingNative s_StopCoroutineFromEnumeratorManaged("ZolvaEngine.MonoBehaviour::StopCoroutineFromEnumeratorManaged",
                                                            &MonoBehaviour_StopCoroutineFromEnumeratorManaged);
ScriptingBindingNative s_StopAllCoroutines("ZolvaEngine.MonoBehaviour::StopAllCoroutines", &MonoBehaviour_StopAllCoroutines);
ScriptingBindingNative s_GetUseGUILayout("ZolvaEngine.MonoBehaviour::get_useGUILayout", &MonoBehaviour_get_useGUILayout);
ScriptingBindingNative s_SetUseGUILayout("ZolvaEngine.MonoBehaviour::set_useGUILayout", &MonoBehaviour_set_useGUILayout);
ScriptingBindingNative s_GetScriptClassName("ZolvaEngine.MonoBehaviour::GetScriptClassName", &MonoBehaviour_GetScriptClassName);
ScriptingBindingNative s_IsObjectMonoBehaviour("ZolvaEngine.MonoBehaviour::IsObjectMonoBehaviour", &MonoBehaviour_IsObjectMonoBehaviour);
ScriptingBindingNative s_ReleaseCoroutine("ZolvaEngine.Coroutine::ReleaseCoroutine", &Coroutine_ReleaseCoroutine);
ScriptingBindingNative s_CreateScriptableObject("ZolvaEngine.ScriptableObject::CreateScriptableObject",
                                                &ScriptableObject_CreateScriptableObject);
ScriptingBindingNative s_CreateScriptableObjectInstanceFromType("ZolvaEngine.ScriptableObject::CreateScriptableObjectInstanceFromType",
                                                                &ScriptableObject_CreateScriptableObjectInstanceFromType);
ScriptingBindingNative s_BehaviourGetEnabled("ZolvaEngine.Behaviour::get_enabled", &Behaviour_get_enabled);
ScriptingBindingNative s_BehaviourSetEnabled("ZolvaEngine.Behaviour::set_enabled", &Behaviour_set_enabled);
ScriptingBindingNative s_BehaviourIsActiveAndEnabled("ZolvaEngine.Behaviour::get_isActiveAndEnabled", &Behaviour_get_isActiveAndEnabled);
ScriptingBindingNative s_ComponentGetGameObject("ZolvaEngine.Component::get_gameObject", &Component_get_gameObject);
// ---- Transform hierarchy ----

// A null or destroyed transform argument, for the bindings that accept none.
Transform* OptionalTransform(ScriptingObjectPtr object)
{
    // Takes the way through the instance id and the object registry, unlike BindingSelf, so an
    // argument whose object is no longer registered comes out as null and raises nothing. An
    // object of another type becomes null too, by the cast.
    Object* native = object ? GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(object)) : nullptr;
    return native ? dynamic_zolva_cast<Transform>(native) : nullptr;
}

ScriptingObjectPtr Transform_GetParent(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(BindingSelf<Transform>(self).GetParent());
}

bool Transform_SetParent(ScriptingObjectPtr self, ScriptingObjectPtr parent, bool worldPositionStays)
{
    Transform& transform = BindingSelf<Transform>(self);
    // A null, destroyed or wrongly typed parent all reach SetParent as a null parent. The result
    // tells the script whether the change was accepted.
    return transform.SetParent(OptionalTransform(parent), worldPositionStays);
}

ScriptingObjectPtr Transform_GetRoot(ScriptingObjectPtr self)
{
    // GetRoot returns a reference, so there is always a transform to wrap, whereas GetParent above
    // may give null.
    return ScriptingWrapperFor(&BindingSelf<Transform>(self).GetRoot());
}

int32_t Transform_get_childCount(ScriptingObjectPtr self)
{
    return (int32_t)BindingSelf<Transform>(self).GetChildrenCount();
}

bool Transform_IsChildOf(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    Transform& transform = BindingSelf<Transform>(self);
    Transform* candidate = OptionalTransform(parent);
    // A missing parent raises here, although SetParent accepts one: the question has no meaning
    // without a candidate. Self is resolved earlier, so a dead self raises its own exception
    // first.
    if (!candidate)
        RaiseArgumentNullException("parent");
    return Internal_IsChildOrSameTransform(transform, *candidate);
}

ScriptingObjectPtr Transform_GetChild(ScriptingObjectPtr self, int32_t index)
{
    const char* error = nullptr;
    Transform* child = BindingSelf<Transform>(self).GetChild(index, &error);
    // GetChild reports failure by returning null and may leave a reason in error; the general text
    // stands in when it gives none. The reason is passed through "%s" so that a percent sign
    // inside it is not read as a format.
    if (!child)
        RaiseZolvaException("%s", error ? error : "Transform child out of bounds");
    return ScriptingWrapperFor(child);
}

int32_t Transform_GetSiblingIndex(ScriptingObjectPtr self)
{
    return BindingSelf<Transform>(self).GetSiblingIndex();
}

void Transform_SetSiblingIndex(ScriptingObjectPtr self, int32_t index)
{
    // The index is passed on as the script gave it; negative or too large values are left to
    // SetSiblingIndex.
    BindingSelf<Transform>(self).SetSiblingIndex(index);
}

void Transform_SetAsFirstSibling(ScriptingObjectPtr self)
{
    BindingSelf<Transform>(self).SetAsFirstSibling();
}

void Transform_SetAsLastSibling(ScriptingObjectPtr self)
{
    BindingSelf<Transform>(self).SetAsLastSibling();
}

// The parents above a transform, counted natively in one call (a script walk pays an object lookup
// per parent); -1 for a null or destroyed transform rather than an exception, so that callers
// ordering many transforms by depth need no handler per call.
// The script object's own native pointer is used as it stands (cleared when the object is
// destroyed, its id cleared before that): the id's round trip through the object registry would
// find the same object, at a hash lookup per transform.
int32_t Transform_GetHierarchyDepth(ScriptingObjectPtr self)
{
    Object* native = self ? static_cast<Object*>(GetCachedPtrFromScriptingWrapper(self)) : nullptr;
    if (native == nullptr || native->GetInstanceID() == kInstanceIDNone)
        return -1;
    // An object that is not a Transform joins the null and destroyed cases at -1. A root has no
    // parents above it and counts 0, so a valid depth never collides with the -1.
    const Transform* transform = dynamic_zolva_cast<Transform>(native);
    return transform ? transform->GetHierarchyDepth() : -1;
}

// The Transform natives are paired in the same way as the group above. GetHierarchyDepth is left
// out on purpose; RegisterTransformHierarchyScriptBindings adds it.
ScriptingBindingNative s_TransformGetParent("ZolvaEngine.Transform::GetParent", &Transform_GetParent);
ScriptingBindingNative s_TransformSetParent("ZolvaEngine.Transform::SetParent", &Transform_SetParent);
ScriptingBindingNative s_TransformGetRoot("ZolvaEngine.Transform::GetRoot", &Transform_GetRoot);
ScriptingBindingNative s_TransformChildCount("ZolvaEngine.Transform::get_childCount", &Transform_get_childCount);
ScriptingBindingNative s_TransformIsChildOf("ZolvaEngine.Transform::IsChildOf", &Transform_IsChildOf);
ScriptingBindingNative s_TransformGetSiblingIndex("ZolvaEngine.Transform::GetSiblingIndex", &Transform_GetSiblingIndex);
ScriptingBindingNative s_TransformSetSiblingIndex("ZolvaEngine.Transform::SetSiblingIndex", &Transform_SetSiblingIndex);
ScriptingBindingNative s_TransformSetAsFirstSibling("ZolvaEngine.Transform::SetAsFirstSibling", &Transform_SetAsFirstSibling);
ScriptingBindingNative s_TransformSetAsLastSibling("ZolvaEngine.Transform::SetAsLastSibling", &Transform_SetAsLastSibling);
ScriptingBindingNative s_TransformGetChild("ZolvaEngine.Transform::GetChild", &Transform_GetChild);
ScriptingBindingNative s_ComponentGetTransform("ZolvaEngine.Component::get_transform", &Component_get_transform);
ScriptingBindingNative s_TransformGetPosition("ZolvaEngine.Transform::get_position_Injected", &Transform_get_position);
ScriptingBindingNative s_TransformSetPosition("ZolvaEngine.Transform::set_position_Injected", &Transform_set_position);
ScriptingBindingNative s_TransformGetLocalPosition("ZolvaEngine.Transform::get_localPosition_Injected", &Transform_get_localPosition);
ScriptingBindingNative s_TransformSetLocalPosition("ZolvaEngine.Transform::set_localPosition_Injected", &Transform_set_localPosition);
}

// Unlike the static binding objects, this registration happens only when it is called;
// InitializeKavrin does so before it starts the runtime.
void RegisterTransformHierarchyScriptBindings()
{
    // Not on the build's binding list, whose names and totals are fixed.
    RegisterInternalCall("ZolvaEngine.Transform::GetHierarchyDepth", &Transform_GetHierarchyDepth);
}
