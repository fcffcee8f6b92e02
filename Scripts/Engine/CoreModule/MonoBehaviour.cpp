#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/ZolvaException.h"

namespace ZolvaEngine
{
namespace
{
using kavrin::String;
using TypeObject = kavrin::corlib::TypeObject;

KAVRIN_EXTERN(Component_get_transform_Native, "ZolvaEngine.Component::get_transform()", Transform*(Component*));
KAVRIN_EXTERN(Component_get_gameObject_Native, "ZolvaEngine.Component::get_gameObject()", GameObject*(Component*));
KAVRIN_EXTERN(Component_GetComponentFastPath, "ZolvaEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)",
              void(Component*, TypeObject*, intptr_t));
KAVRIN_EXTERN(Internal_CreateGameObject, "ZolvaEngine.GameObject::Internal_CreateGameObject(ZolvaEngine.GameObject,System.String)",
              void(GameObject*, String*));
KAVRIN_EXTERN(Internal_AddComponentWithType, "ZolvaEngine.GameObject::Internal_AddComponentWithType(System.Type)",
              Component*(GameObject*, TypeObject*));
KAVRIN_EXTERN(GameObject_get_transform, "ZolvaEngine.GameObject::get_transform()", Transform*(GameObject*));
KAVRIN_EXTERN(GameObject_get_isStaticBatchable, "ZolvaEngine.GameObject::get_isStaticBatchable()", bool(GameObject*));
KAVRIN_EXTERN(GameObject_get_tag, "ZolvaEngine.GameObject::get_tag()", String*(GameObject*));
KAVRIN_EXTERN(GameObject_set_tag, "ZolvaEngine.GameObject::set_tag(System.String)", void(GameObject*, String*));
KAVRIN_EXTERN(Transform_GetParent, "ZolvaEngine.Transform::GetParent()", Transform*(Transform*));
KAVRIN_EXTERN(Transform_SetParent, "ZolvaEngine.Transform::SetParent(ZolvaEngine.Transform,System.Boolean)",
              bool(Transform*, Transform*, bool));
KAVRIN_EXTERN(Transform_GetRoot, "ZolvaEngine.Transform::GetRoot()", Transform*(Transform*));
KAVRIN_EXTERN(Transform_get_childCount, "ZolvaEngine.Transform::get_childCount()", int32_t(Transform*));
KAVRIN_EXTERN(Transform_IsChildOf, "ZolvaEngine.Transform::IsChildOf(ZolvaEngine.Transform)", bool(Transform*, Transform*));
KAVRIN_EXTERN(Transform_GetChild, "ZolvaEngine.Transform::GetChild(System.Int32)", Transform*(Transform*, int32_t));
KAVRIN_EXTERN(Transform_GetSiblingIndex, "ZolvaEngine.Transform::GetSiblingIndex()", int32_t(Transform*));
KAVRIN_EXTERN(Transform_SetSiblingIndex, "ZolvaEngine.Transform::SetSiblingIndex(System.Int32)", void(Transform*, int32_t));
KAVRIN_EXTERN(Transform_SetAsFirstSibling, "ZolvaEngine.Transform::SetAsFirstSibling()", void(Transform*));
KAVRIN_EXTERN(Transform_SetAsLastSibling, "ZolvaEngine.Transform::SetAsLastSibling()", void(Transform*));
KAVRIN_EXTERN(GameObject_get_layer, "ZolvaEngine.GameObject::get_layer()", int32_t(GameObject*));
KAVRIN_EXTERN(GameObject_set_layer, "ZolvaEngine.GameObject::set_layer(System.Int32)", void(GameObject*, int32_t));
KAVRIN_EXTERN(GameObject_SetActive, "ZolvaEngine.GameObject::SetActive(System.Boolean)", void(GameObject*, bool));
KAVRIN_EXTERN(GameObject_get_activeSelf, "ZolvaEngine.GameObject::get_activeSelf()", bool(GameObject*));
KAVRIN_EXTERN(GameObject_get_activeInHierarchy, "ZolvaEngine.GameObject::get_activeInHierarchy()", bool(GameObject*));
KAVRIN_EXTERN(Behaviour_get_enabled_Native, "ZolvaEngine.Behaviour::get_enabled()", bool(Behaviour*));
KAVRIN_EXTERN(Behaviour_set_enabled_Native, "ZolvaEngine.Behaviour::set_enabled(System.Boolean)", void(Behaviour*, bool));
KAVRIN_EXTERN(Behaviour_get_isActiveAndEnabled, "ZolvaEngine.Behaviour::get_isActiveAndEnabled()", bool(Behaviour*));

KAVRIN_EXTERN(Internal_IsInvokingAll, "ZolvaEngine.MonoBehaviour::Internal_IsInvokingAll(ZolvaEngine.MonoBehaviour)",
              bool(MonoBehaviour*));
KAVRIN_EXTERN(Internal_CancelInvokeAll, "ZolvaEngine.MonoBehaviour::Internal_CancelInvokeAll(ZolvaEngine.MonoBehaviour)",
              void(MonoBehaviour*));
KAVRIN_EXTERN(InvokeDelayed,
              "ZolvaEngine.MonoBehaviour::InvokeDelayed(ZolvaEngine.MonoBehaviour,System.String,System.Single,System.Single)",
              void(MonoBehaviour*, String*, float, float));
KAVRIN_EXTERN(CancelInvokeNative, "ZolvaEngine.MonoBehaviour::CancelInvoke(ZolvaEngine.MonoBehaviour,System.String)",
              void(MonoBehaviour*, String*));
KAVRIN_EXTERN(IsInvokingNative, "ZolvaEngine.MonoBehaviour::IsInvoking(ZolvaEngine.MonoBehaviour,System.String)",
              bool(MonoBehaviour*, String*));
KAVRIN_EXTERN(IsObjectMonoBehaviour, "ZolvaEngine.MonoBehaviour::IsObjectMonoBehaviour(ZolvaEngine.Object)", bool(Object*));
KAVRIN_EXTERN(StartCoroutineManaged, "ZolvaEngine.MonoBehaviour::StartCoroutineManaged(System.String,System.Object)",
              Coroutine*(MonoBehaviour*, String*, kavrin::Object*));
KAVRIN_EXTERN(StartCoroutineManaged2, "ZolvaEngine.MonoBehaviour::StartCoroutineManaged2(System.Collections.IEnumerator)",
              Coroutine*(MonoBehaviour*, kavrin::IEnumerator*));
KAVRIN_EXTERN(StopCoroutineManaged, "ZolvaEngine.MonoBehaviour::StopCoroutineManaged(ZolvaEngine.Coroutine)",
              void(MonoBehaviour*, Coroutine*));
KAVRIN_EXTERN(StopCoroutineFromEnumeratorManaged,
              "ZolvaEngine.MonoBehaviour::StopCoroutineFromEnumeratorManaged(System.Collections.IEnumerator)",
              void(MonoBehaviour*, kavrin::IEnumerator*));
KAVRIN_EXTERN(StopCoroutineByNameNative, "ZolvaEngine.MonoBehaviour::StopCoroutine(System.String)", void(MonoBehaviour*, String*));
KAVRIN_EXTERN(StopAllCoroutinesNative, "ZolvaEngine.MonoBehaviour::StopAllCoroutines()", void(MonoBehaviour*));
KAVRIN_EXTERN(get_useGUILayout, "ZolvaEngine.MonoBehaviour::get_useGUILayout()", bool(MonoBehaviour*));
KAVRIN_EXTERN(set_useGUILayout, "ZolvaEngine.MonoBehaviour::set_useGUILayout(System.Boolean)", void(MonoBehaviour*, bool));
KAVRIN_EXTERN(GetScriptClassName, "ZolvaEngine.MonoBehaviour::GetScriptClassName()", String*(MonoBehaviour*));

KAVRIN_EXTERN(CreateScriptableObject, "ZolvaEngine.ScriptableObject::CreateScriptableObject(ZolvaEngine.ScriptableObject)",
              void(ScriptableObject*));
KAVRIN_EXTERN(CreateScriptableObjectInstanceFromType,
              "ZolvaEngine.ScriptableObject::CreateScriptableObjectInstanceFromType(System.Type)",
              ScriptableObject*(TypeObject*));

KAVRIN_EXTERN(get_position_Injected, "ZolvaEngine.Transform::get_position_Injected(ZolvaEngine.Vector3&)",
              void(Transform*, Vector3&));
KAVRIN_EXTERN(set_position_Injected, "ZolvaEngine.Transform::set_position_Injected(ZolvaEngine.Vector3&)",
              void(Transform*, Vector3&));
KAVRIN_EXTERN(get_localPosition_Injected, "ZolvaEngine.Transform::get_localPosition_Injected(ZolvaEngine.Vector3&)",
              void(Transform*, Vector3&));
KAVRIN_EXTERN(set_localPosition_Injected, "ZolvaEngine.Transform::set_localPosition_Injected(ZolvaEngine.Vector3&)",
              void(Transform*, Vector3&));

constexpr const char kCoroutineOnlyOnMonoBehaviour[] = "Coroutines can only be started or stopped on a MonoBehaviour";

void RaiseZolvaException(const char* message)
{
    kavrin_raise_exception(kavrin_exception_from_class_msg(ZolvaEngine_ZolvaException, message));
}

void RequireMonoBehaviour(MonoBehaviour* self)
{
    if (!IsObjectMonoBehaviour(&self->base.base.base))
        kavrin_raise_argument(kCoroutineOnlyOnMonoBehaviour, nullptr);
}

void Component_ctor(Component*) {}
void Behaviour_ctor(Behaviour*) {}
void MonoBehaviour_ctor(MonoBehaviour*) {}

bool MonoBehaviour_IsInvokingAny(MonoBehaviour* self) { return Internal_IsInvokingAll(self); }
void MonoBehaviour_CancelInvokeAll(MonoBehaviour* self) { Internal_CancelInvokeAll(self); }

Coroutine* MonoBehaviour_StartCoroutineNameValue(MonoBehaviour* self, String* methodName, kavrin::Object* value)
{
    if (!methodName || kavrin_string_length(methodName) == 0)
        kavrin_raise_exception(kavrin_exception_from_name_msg(kavrin_get_corlib(), "System", "NullReferenceException",
                                                              "methodName is null or empty"));
    RequireMonoBehaviour(self);
    return StartCoroutineManaged(self, methodName, value);
}

Coroutine* MonoBehaviour_StartCoroutine_Auto(MonoBehaviour* self, kavrin::IEnumerator* routine)
{
    return MonoBehaviour_StartCoroutine(self, routine);
}

void RequireRoutine(kavrin::Object* routine)
{
    if (!routine)
        kavrin_raise_exception(kavrin_exception_from_name_msg(kavrin_get_corlib(), "System", "NullReferenceException",
                                                              "routine is null"));
}

void MonoBehaviour_StopCoroutineEnumerator(MonoBehaviour* self, kavrin::IEnumerator* routine)
{
    RequireRoutine(&routine->header);
    RequireMonoBehaviour(self);
    StopCoroutineFromEnumeratorManaged(self, routine);
}

void MonoBehaviour_StopCoroutineName(MonoBehaviour* self, String* methodName)
{
    StopCoroutineByNameNative(self, methodName);
}

// ---- ScriptableObject ----

void ScriptableObject_ctor(ScriptableObject* self)
{
    CreateScriptableObject(self);
}

ScriptableObject* ScriptableObject_CreateInstance(TypeObject* type)
{
    return CreateScriptableObjectInstanceFromType(type);
}

// A script-made game object gets its native game object (with a Transform) at construction.
void GameObject_ctor(GameObject* self) { Internal_CreateGameObject(self, nullptr); }
void GameObject_ctor_name(GameObject* self, String* name) { Internal_CreateGameObject(self, name); }
Component* GameObject_AddComponent(GameObject* self, TypeObject* componentType)
{
    return Internal_AddComponentWithType(self, componentType);
}
void Transform_ctor(Transform*) {}

// ---- yield instructions ----

void YieldInstruction_ctor(YieldInstruction*) {}
void WaitForSeconds_ctor(WaitForSeconds* self, float seconds) { self->m_Seconds = seconds; }
void WaitForEndOfFrame_ctor(WaitForEndOfFrame*) {}
void WaitForFixedUpdate_ctor(WaitForFixedUpdate*) {}
}

Transform* Component_get_transform(Component* self) { return Component_get_transform_Native(self); }
GameObject* Component_get_gameObject(Component* self) { return Component_get_gameObject_Native(self); }
bool Behaviour_get_enabled(Behaviour* self) { return Behaviour_get_enabled_Native(self); }
void Behaviour_set_enabled(Behaviour* self, bool value) { Behaviour_set_enabled_Native(self, value); }

Coroutine* MonoBehaviour_StartCoroutine(MonoBehaviour* self, kavrin::IEnumerator* routine)
{
    RequireRoutine(reinterpret_cast<kavrin::Object*>(routine));
    RequireMonoBehaviour(self);
    return StartCoroutineManaged2(self, routine);
}

Coroutine* MonoBehaviour_StartCoroutineByName(MonoBehaviour* self, String* methodName)
{
    return MonoBehaviour_StartCoroutineNameValue(self, methodName, nullptr);
}

void MonoBehaviour_StopCoroutine(MonoBehaviour* self, Coroutine* routine)
{
    RequireRoutine(reinterpret_cast<kavrin::Object*>(routine));
    RequireMonoBehaviour(self);
    StopCoroutineManaged(self, routine);
}

void MonoBehaviour_StopAllCoroutines(MonoBehaviour* self) { StopAllCoroutinesNative(self); }

void MonoBehaviour_Invoke(MonoBehaviour* self, String* methodName, float time)
{
    InvokeDelayed(self, methodName, time, 0.0f);
}

void MonoBehaviour_InvokeRepeating(MonoBehaviour* self, String* methodName, float time, float repeatRate)
{
    // A rate in (0, 0.00001] or below zero is refused; 0 means once. NaN passes on.
    if (repeatRate <= 1e-05f && repeatRate != 0.0f)
        RaiseZolvaException("Invoke repeat rate has to be larger than 0.00001F)");
    InvokeDelayed(self, methodName, time, repeatRate);
}

void MonoBehaviour_CancelInvoke(MonoBehaviour* self, String* methodName) { CancelInvokeNative(self, methodName); }
bool MonoBehaviour_IsInvoking(MonoBehaviour* self, String* methodName) { return IsInvokingNative(self, methodName); }

Vector3 Transform_get_position(Transform* self)
{
    Vector3 value{};
    get_position_Injected(self, value);
    return value;
}

void Transform_set_position(Transform* self, Vector3 value) { set_position_Injected(self, value); }

Transform* Transform_get_parent(Transform* self) { return Transform_GetParent(self); }
void Transform_set_parent(Transform* self, Transform* parent) { Transform_SetParent(self, parent, true); }
Transform* Transform_get_root(Transform* self) { return Transform_GetRoot(self); }

Vector3 Transform_get_localPosition(Transform* self)
{
    Vector3 value{};
    get_localPosition_Injected(self, value);
    return value;
}

void Transform_set_localPosition(Transform* self, Vector3 value) { set_localPosition_Injected(self, value); }

WaitForSeconds* NewWaitForSeconds(float seconds)
{
    WaitForSeconds* wait = reinterpret_cast<WaitForSeconds*>(kavrin_object_new(ZolvaEngine_WaitForSeconds));
    wait->m_Seconds = seconds;
    return wait;
}
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Component, Component, kCoreModuleAssembly, "public class ZolvaEngine.Component : ZolvaEngine.Object")
    KAVRIN_METHOD(Component_ctor, "public .ctor()")
    KAVRIN_METHOD(Component_get_transform_Native, "public get_transform()")
    KAVRIN_METHOD(Component_get_gameObject_Native, "public get_gameObject()")
    KAVRIN_METHOD(Component_GetComponentFastPath, "internal GetComponentFastPath(type, oneFurtherThanResultValue)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Behaviour, Behaviour, kCoreModuleAssembly, "public class ZolvaEngine.Behaviour : ZolvaEngine.Component")
    KAVRIN_METHOD(Behaviour_ctor, "public .ctor()")
    KAVRIN_METHOD(Behaviour_get_enabled_Native, "public get_enabled()")
    KAVRIN_METHOD(Behaviour_set_enabled_Native, "public set_enabled(value)")
    KAVRIN_METHOD(Behaviour_get_isActiveAndEnabled, "public get_isActiveAndEnabled()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_MonoBehaviour, MonoBehaviour, kCoreModuleAssembly,
                   "public class ZolvaEngine.MonoBehaviour : ZolvaEngine.Behaviour")
    KAVRIN_METHOD(MonoBehaviour_ctor, "public .ctor()")
    KAVRIN_METHOD(MonoBehaviour_IsInvokingAny, "public IsInvoking()")
    KAVRIN_METHOD(MonoBehaviour_CancelInvokeAll, "public CancelInvoke()")
    KAVRIN_METHOD(MonoBehaviour_Invoke, "public Invoke(methodName, time)")
    KAVRIN_METHOD(MonoBehaviour_InvokeRepeating, "public InvokeRepeating(methodName, time, repeatRate)")
    KAVRIN_METHOD(MonoBehaviour_CancelInvoke, "public CancelInvoke(methodName)")
    KAVRIN_METHOD(MonoBehaviour_IsInvoking, "public IsInvoking(methodName)")
    KAVRIN_METHOD(MonoBehaviour_StartCoroutineByName, "public StartCoroutine(methodName)")
    KAVRIN_METHOD(MonoBehaviour_StartCoroutineNameValue, "public StartCoroutine(methodName, value)")
    KAVRIN_METHOD(MonoBehaviour_StartCoroutine, "public StartCoroutine(routine)")
    KAVRIN_METHOD(MonoBehaviour_StartCoroutine_Auto, "public StartCoroutine_Auto(routine)")
    KAVRIN_METHOD(MonoBehaviour_StopCoroutineEnumerator, "public StopCoroutine(routine)")
    KAVRIN_METHOD(MonoBehaviour_StopCoroutine, "public StopCoroutine(routine)")
    KAVRIN_METHOD(MonoBehaviour_StopCoroutineName, "public StopCoroutine(methodName)")
    KAVRIN_METHOD(MonoBehaviour_StopAllCoroutines, "public StopAllCoroutines()")
    KAVRIN_METHOD(get_useGUILayout, "public get_useGUILayout()")
    KAVRIN_METHOD(set_useGUILayout, "public set_useGUILayout(value)")
    KAVRIN_METHOD(Internal_IsInvokingAll, "private static Internal_IsInvokingAll(self)")
    KAVRIN_METHOD(Internal_CancelInvokeAll, "private static Internal_CancelInvokeAll(self)")
    KAVRIN_METHOD(InvokeDelayed, "private static InvokeDelayed(self, methodName, time, repeatRate)")
    KAVRIN_METHOD(CancelInvokeNative, "private static CancelInvoke(self, methodName)")
    KAVRIN_METHOD(IsInvokingNative, "private static IsInvoking(self, methodName)")
    KAVRIN_METHOD(IsObjectMonoBehaviour, "private static IsObjectMonoBehaviour(obj)")
    KAVRIN_METHOD(StartCoroutineManaged, "private StartCoroutineManaged(methodName, value)")
    KAVRIN_METHOD(StartCoroutineManaged2, "private StartCoroutineManaged2(enumerator)")
    KAVRIN_METHOD(StopCoroutineManaged, "private StopCoroutineManaged(routine)")
    KAVRIN_METHOD(StopCoroutineFromEnumeratorManaged, "private StopCoroutineFromEnumeratorManaged(routine)")
    KAVRIN_METHOD(GetScriptClassName, "internal GetScriptClassName()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_ScriptableObject, ScriptableObject, kCoreModuleAssembly,
                   "public class ZolvaEngine.ScriptableObject : ZolvaEngine.Object")
    KAVRIN_METHOD(ScriptableObject_ctor, "public .ctor()")
    KAVRIN_METHOD(ScriptableObject_CreateInstance, "public static CreateInstance(type)")
    KAVRIN_METHOD(CreateScriptableObject, "private static CreateScriptableObject(self)")
    KAVRIN_METHOD(CreateScriptableObjectInstanceFromType, "private static CreateScriptableObjectInstanceFromType(type)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_GameObject, GameObject, kCoreModuleAssembly, "public sealed class ZolvaEngine.GameObject : ZolvaEngine.Object")
    KAVRIN_METHOD(GameObject_ctor, "public .ctor()")
    KAVRIN_METHOD(GameObject_ctor_name, "public .ctor(name)")
    KAVRIN_METHOD(Internal_CreateGameObject, "private static Internal_CreateGameObject(self, name)")
    KAVRIN_METHOD(GameObject_AddComponent, "public AddComponent(componentType)")
    KAVRIN_METHOD(Internal_AddComponentWithType, "private Internal_AddComponentWithType(componentType)")
    KAVRIN_METHOD(GameObject_get_transform, "public get_transform()")
    KAVRIN_METHOD(GameObject_get_isStaticBatchable, "internal get_isStaticBatchable()")
    KAVRIN_METHOD(GameObject_get_tag, "public get_tag()")
    KAVRIN_METHOD(GameObject_set_tag, "public set_tag(value)")
    KAVRIN_METHOD(GameObject_get_layer, "public get_layer()")
    KAVRIN_METHOD(GameObject_set_layer, "public set_layer(value)")
    KAVRIN_METHOD(GameObject_SetActive, "public SetActive(value)")
    KAVRIN_METHOD(GameObject_get_activeSelf, "public get_activeSelf()")
    KAVRIN_METHOD(GameObject_get_activeInHierarchy, "public get_activeInHierarchy()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Transform, Transform, kCoreModuleAssembly, "public class ZolvaEngine.Transform : ZolvaEngine.Component")
    KAVRIN_METHOD(Transform_ctor, "protected .ctor()")
    KAVRIN_METHOD(Transform_get_position, "public get_position()")
    KAVRIN_METHOD(Transform_set_position, "public set_position(value)")
    KAVRIN_METHOD(Transform_get_localPosition, "public get_localPosition()")
    KAVRIN_METHOD(Transform_get_parent, "public get_parent()")
    KAVRIN_METHOD(Transform_set_parent, "public set_parent(value)")
    KAVRIN_METHOD(Transform_get_root, "public get_root()")
    KAVRIN_METHOD(Transform_GetParent, "internal GetParent()")
    KAVRIN_METHOD(Transform_SetParent, "public SetParent(parent, worldPositionStays)")
    KAVRIN_METHOD(Transform_GetRoot, "private GetRoot()")
    KAVRIN_METHOD(Transform_get_childCount, "public get_childCount()")
    KAVRIN_METHOD(Transform_IsChildOf, "public IsChildOf(parent)")
    KAVRIN_METHOD(Transform_GetChild, "public GetChild(index)")
    KAVRIN_METHOD(Transform_GetSiblingIndex, "public GetSiblingIndex()")
    KAVRIN_METHOD(Transform_SetSiblingIndex, "public SetSiblingIndex(index)")
    KAVRIN_METHOD(Transform_SetAsFirstSibling, "public SetAsFirstSibling()")
    KAVRIN_METHOD(Transform_SetAsLastSibling, "public SetAsLastSibling()")
    KAVRIN_METHOD(Transform_set_localPosition, "public set_localPosition(value)")
    KAVRIN_METHOD(get_position_Injected, "private get_position_Injected(out ret)")
    KAVRIN_METHOD(set_position_Injected, "private set_position_Injected(ref value)")
    KAVRIN_METHOD(get_localPosition_Injected, "private get_localPosition_Injected(out ret)")
    KAVRIN_METHOD(set_localPosition_Injected, "private set_localPosition_Injected(ref value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_YieldInstruction, YieldInstruction, kCoreModuleAssembly, "public class ZolvaEngine.YieldInstruction")
    KAVRIN_METHOD(YieldInstruction_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_WaitForSeconds, WaitForSeconds, kCoreModuleAssembly,
                   "public sealed class ZolvaEngine.WaitForSeconds : ZolvaEngine.YieldInstruction")
    KAVRIN_FIELD(m_Seconds, "internal")
    KAVRIN_METHOD(WaitForSeconds_ctor, "public .ctor(seconds)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_WaitForEndOfFrame, WaitForEndOfFrame, kCoreModuleAssembly,
                   "public sealed class ZolvaEngine.WaitForEndOfFrame : ZolvaEngine.YieldInstruction")
    KAVRIN_METHOD(WaitForEndOfFrame_ctor, "public .ctor()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_WaitForFixedUpdate, WaitForFixedUpdate, kCoreModuleAssembly,
                   "public sealed class ZolvaEngine.WaitForFixedUpdate : ZolvaEngine.YieldInstruction")
    KAVRIN_METHOD(WaitForFixedUpdate_ctor, "public .ctor()")
KAVRIN_END_CLASS()
