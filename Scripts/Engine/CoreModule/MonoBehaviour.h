#pragma once

// The script classes every script component stands on: ZolvaEngine.Component, Behaviour,
// MonoBehaviour, ScriptableObject, GameObject and Transform (layouts: the ZolvaEngine.Object
// layout, nothing added), and the coroutine classes (Coroutine, YieldInstruction and the yield
// instructions, SetupCoroutine). Application script components derive from MonoBehaviour.

#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
struct Component { Object base; };
struct Behaviour { Component base; };
struct MonoBehaviour { Behaviour base; };
struct ScriptableObject { Object base; };
struct Transform { Component base; };
struct GameObject { Object base; };
struct Camera { Behaviour base; };
struct RectTransform { Transform base; };
struct Material { Object base; };
struct Shader { Object base; };
struct Texture { Object base; };
struct Renderer { Component base; };

struct YieldInstruction { kavrin::Object header; };
// The native coroutine record's address.
struct Coroutine { YieldInstruction base; intptr_t m_Ptr; };
struct WaitForSeconds { YieldInstruction base; float seconds; };
struct WaitForEndOfFrame { YieldInstruction base; };
struct WaitForFixedUpdate { YieldInstruction base; };
struct CustomYieldInstruction { kavrin::Object header; };

static_assert(offsetof(Coroutine, m_Ptr) == 16, "the native side reads the record at byte 16");
static_assert(offsetof(WaitForSeconds, seconds) == 16, "the native side reads the seconds at byte 16");


// Script members other script classes call directly.
Transform* Component_get_transform(Component* self);
GameObject* Component_get_gameObject(Component* self);
bool Behaviour_get_enabled(Behaviour* self);
void Behaviour_set_enabled(Behaviour* self, bool value);
bool Behaviour_get_isActiveAndEnabled(Behaviour* self);
Coroutine* MonoBehaviour_StartCoroutine(MonoBehaviour* self, kavrin::IEnumerator* routine);
Coroutine* MonoBehaviour_StartCoroutineByName(MonoBehaviour* self, kavrin::String* methodName);
void MonoBehaviour_StopCoroutine(MonoBehaviour* self, Coroutine* routine);
void MonoBehaviour_StopAllCoroutines(MonoBehaviour* self);
void MonoBehaviour_Invoke(MonoBehaviour* self, kavrin::String* methodName, float time);
void MonoBehaviour_InvokeRepeating(MonoBehaviour* self, kavrin::String* methodName, float time, float repeatRate);
void MonoBehaviour_CancelInvoke(MonoBehaviour* self, kavrin::String* methodName);
bool MonoBehaviour_IsInvoking(MonoBehaviour* self, kavrin::String* methodName);
Vector3 Transform_get_position(Transform* self);
void Transform_set_position(Transform* self, Vector3 value);
Vector3 Transform_get_localPosition(Transform* self);
void Transform_set_localPosition(Transform* self, Vector3 value);
WaitForSeconds* NewWaitForSeconds(float seconds);

// ---- game objects and component lookups ----

// 0 requires a receiver, 1 does not.
enum class SendMessageOptions : int32_t
{
    RequireReceiver = 0,
    DontRequireReceiver = 1,
};

using TypeObject = kavrin::corlib::TypeObject;
// The System.Type of a class (the type argument of a typed lookup).
TypeObject* TypeOf(kavrin::Class* klass);

// The first attribute of class `t` on the type (inherited ones included), built from its recorded
// arguments; null when there is none.
kavrin::Object* AttributeHelperEngine_FirstAttributeOfType(TypeObject* type, kavrin::Class* t);

GameObject* GameObject_New(kavrin::String* name);
Transform* GameObject_get_transform(GameObject* self);
Component* GameObject_GetComponent(GameObject* self, TypeObject* type);
Component* GameObject_GetComponentInChildren(GameObject* self, TypeObject* type, bool includeInactive);
Component* GameObject_GetComponentInParent(GameObject* self, TypeObject* type);
kavrin::String* GameObject_get_tag(GameObject* self);
void GameObject_set_tag(GameObject* self, kavrin::String* value);
GameObject* GameObject_Find(kavrin::String* name);
void GameObject_SetActive(GameObject* self, bool value);
bool GameObject_get_activeSelf(GameObject* self);
bool GameObject_get_activeInHierarchy(GameObject* self);
Component* GameObject_AddComponent(GameObject* self, TypeObject* componentType);
// Typed lookups: `t` is the class of T; results are cast to it (InvalidCastException otherwise).
Component* GameObject_GetComponentOf(GameObject* self, kavrin::Class* t);
Component* GameObject_GetComponentInChildrenOf(GameObject* self, kavrin::Class* t, bool includeInactive);
Component* GameObject_GetComponentInParentOf(GameObject* self, kavrin::Class* t);
kavrin::Array* GameObject_GetComponentsOf(GameObject* self, kavrin::Class* t);
void GameObject_GetComponentsOfIntoList(GameObject* self, kavrin::Class* t, kavrin::Object* results);
kavrin::Array* GameObject_GetComponentsInChildrenOf(GameObject* self, kavrin::Class* t, bool includeInactive);
void GameObject_GetComponentsInChildrenOfIntoList(GameObject* self, kavrin::Class* t, bool includeInactive, kavrin::Object* results);
void GameObject_GetComponentsInParentOfIntoList(GameObject* self, kavrin::Class* t, bool includeInactive, kavrin::Object* results);
Component* GameObject_AddComponentOf(GameObject* self, kavrin::Class* t);

// The scriptable-object constructor, which derived script classes run first: makes the native object.
void ScriptableObject_ctor(ScriptableObject* self);
// ScriptableObject.CreateInstance<T>: null stays null, another class raises InvalidCastException.
ScriptableObject* ScriptableObject_CreateInstanceOf(kavrin::Class* t);

// Resources' typed forms.
kavrin::Array* Resources_CastArrayOf(kavrin::ArrayOf<Object*>* objects, kavrin::Class* t);
Object* Resources_LoadOf(kavrin::String* path, kavrin::Class* t);
kavrin::Array* Resources_LoadAllOf(kavrin::String* path, kavrin::Class* t);

Component* Component_GetComponentOf(Component* self, kavrin::Class* t);
Component* Component_GetComponentInChildrenOf(Component* self, kavrin::Class* t);
Component* Component_GetComponentInParentOf(Component* self, kavrin::Class* t);
kavrin::Array* Component_GetComponentsInChildrenOf(Component* self, kavrin::Class* t);

// ---- transforms ----

Quaternion Transform_get_rotation(Transform* self);
void Transform_set_rotation(Transform* self, Quaternion value);
Quaternion Transform_get_localRotation(Transform* self);
void Transform_set_localRotation(Transform* self, Quaternion value);
Vector3 Transform_get_localScale(Transform* self);
void Transform_set_localScale(Transform* self, Vector3 value);
Vector3 Transform_get_eulerAngles(Transform* self);
Vector3 Transform_get_forward(Transform* self);
Transform* Transform_get_parent(Transform* self);
// The number of parents above the transform, in one native call; -1 when it is null or destroyed.
int32_t Transform_GetHierarchyDepth(Transform* self);
void Transform_set_parent(Transform* self, Transform* value);
void Transform_SetParent(Transform* self, Transform* parent, bool worldPositionStays);
// Space: 0 world, 1 the transform's own axes.
enum class Space : int32_t
{
    World = 0,
    Self = 1,
};
void Transform_Rotate(Transform* self, Vector3 axis, float angle, Space relativeTo);
Transform* Transform_Find(Transform* self, kavrin::String* name);
int32_t Transform_get_childCount(Transform* self);
Transform* Transform_GetChild(Transform* self, int32_t index);
Vector3 Transform_TransformDirection(Transform* self, Vector3 direction);
Vector3 Transform_TransformPoint(Transform* self, Vector3 position);
Vector3 Transform_InverseTransformPoint(Transform* self, Vector3 position);
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Component);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Behaviour);
KAVRIN_DECLARE_CLASS(ZolvaEngine_MonoBehaviour);
KAVRIN_DECLARE_CLASS(ZolvaEngine_ScriptableObject);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Transform);
KAVRIN_DECLARE_CLASS(ZolvaEngine_GameObject);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Coroutine);
KAVRIN_DECLARE_CLASS(ZolvaEngine_WaitForSeconds);
KAVRIN_DECLARE_CLASS(ZolvaEngine_WaitForEndOfFrame);
KAVRIN_DECLARE_CLASS(ZolvaEngine_WaitForFixedUpdate);
KAVRIN_DECLARE_CLASS(ZolvaEngine_YieldInstruction);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SendMessageOptions);
KAVRIN_DECLARE_CLASS(ZolvaEngine_RectTransform);

// The layouts the member-less core classes derive theirs from.
using ZolvaEngine_Component_Layout = ZolvaEngine::Component;
using ZolvaEngine_Behaviour_Layout = ZolvaEngine::Behaviour;
using ZolvaEngine_Transform_Layout = ZolvaEngine::Transform;
