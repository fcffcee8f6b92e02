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

struct YieldInstruction { kavrin::Object header; };
// The native coroutine record's address.
struct Coroutine { YieldInstruction base; intptr_t m_Ptr; };
struct WaitForSeconds { YieldInstruction base; float m_Seconds; };
struct WaitForEndOfFrame { YieldInstruction base; };
struct WaitForFixedUpdate { YieldInstruction base; };
struct CustomYieldInstruction { kavrin::Object header; };

static_assert(offsetof(Coroutine, m_Ptr) == 16, "the native side reads the record at byte 16");
static_assert(offsetof(WaitForSeconds, m_Seconds) == 16, "the native side reads the seconds at byte 16");


// Script members other script classes call directly.
Transform* Component_get_transform(Component* self);
GameObject* Component_get_gameObject(Component* self);
bool Behaviour_get_enabled(Behaviour* self);
void Behaviour_set_enabled(Behaviour* self, bool value);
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

// The layouts the member-less core classes derive theirs from.
using ZolvaEngine_Component_Layout = ZolvaEngine::Component;
using ZolvaEngine_Behaviour_Layout = ZolvaEngine::Behaviour;
using ZolvaEngine_Transform_Layout = ZolvaEngine::Transform;
