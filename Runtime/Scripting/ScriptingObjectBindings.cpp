// The natives behind the script bindings of object lifetime, messages and delayed invokes. Each
// checks its self object (a destroyed one raises NullReferenceException), converts its arguments
// and calls the engine operation.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Scripting/ScriptingObjectOperations.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
Object* NativeOf(ScriptingObjectPtr wrapper)
{
    return wrapper ? GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(wrapper)) : nullptr;
}

template <class T>
T& SelfOf(ScriptingObjectPtr self)
{
    Object* object = NativeOf(self);
    if (!object || !object->Is<T>())
        RaiseNullReferenceException();
    return *static_cast<T*>(object);
}

core::string Utf8(kavrin::String* text)
{
    return ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(text));
}

void Object_Destroy(ScriptingObjectPtr object, float delay)
{
    DestroyObjectFromScript(object ? GetInstanceIDFromScriptingWrapper(object) : 0, delay);
}

void Object_DestroyImmediate(ScriptingObjectPtr object, bool)
{
    DestroyObjectImmediateFromScript(NativeOf(object));
}

kavrin::Array* Object_FindObjectsOfType(ScriptingObjectPtr type)
{
    if (!type)
        RaiseArgumentNullException("type");
    return FindObjectsOfTypeForScript(type, 1);
}

void Resources_UnloadAsset(ScriptingObjectPtr asset)
{
    UnloadAssetFromScript(NativeOf(asset));
}

void SendTo(GameObject& gameObject, kavrin::String* methodName, ScriptingObjectPtr value)
{
    if (!methodName)
        RaiseArgumentNullException("methodName");
    // The options argument has no effect: a message without receiver is not reported.
    SendMessageToGameObject(gameObject, Utf8(methodName).c_str(), value);
}

void GameObject_SendMessage(ScriptingObjectPtr self, kavrin::String* methodName, ScriptingObjectPtr value, int32_t)
{
    SendTo(SelfOf<GameObject>(self), methodName, value);
}

void Component_SendMessage(ScriptingObjectPtr self, kavrin::String* methodName, ScriptingObjectPtr value, int32_t)
{
    GameObject* gameObject = SelfOf<Zolva::Component>(self).GetGameObject();
    if (!gameObject)
        RaiseNullReferenceException();
    SendTo(*gameObject, methodName, value);
}

void MonoBehaviour_InvokeDelayed(ScriptingObjectPtr self, kavrin::String* methodName, float time, float repeatRate)
{
    MonoBehaviour& behaviour = SelfOf<MonoBehaviour>(self);
    if (!methodName)
        RaiseArgumentNullException("methodName");
    InvokeDelayed(behaviour, Utf8(methodName).c_str(), time, repeatRate);
}

void MonoBehaviour_CancelInvoke(ScriptingObjectPtr self, kavrin::String* methodName)
{
    CancelInvoke(SelfOf<MonoBehaviour>(self), methodName ? Utf8(methodName).c_str() : "");
}

void MonoBehaviour_CancelInvokeAll(ScriptingObjectPtr self)
{
    CancelInvokeAll(SelfOf<MonoBehaviour>(self));
}

bool MonoBehaviour_IsInvokingAll(ScriptingObjectPtr self)
{
    return IsInvokingAll(SelfOf<MonoBehaviour>(self));
}

bool MonoBehaviour_IsInvoking(ScriptingObjectPtr self, kavrin::String* methodName)
{
    return IsInvoking(SelfOf<MonoBehaviour>(self), methodName ? Utf8(methodName).c_str() : "");
}

ScriptingBindingNative s_Destroy("ZolvaEngine.Object::Destroy", &Object_Destroy);
ScriptingBindingNative s_DestroyImmediate("ZolvaEngine.Object::DestroyImmediate", &Object_DestroyImmediate);
ScriptingBindingNative s_FindObjectsOfType("ZolvaEngine.Object::FindObjectsOfType", &Object_FindObjectsOfType);
ScriptingBindingNative s_UnloadAsset("ZolvaEngine.Resources::UnloadAsset", &Resources_UnloadAsset);
ScriptingBindingNative s_GameObjectSendMessage("ZolvaEngine.GameObject::SendMessage", &GameObject_SendMessage);
ScriptingBindingNative s_ComponentSendMessage("ZolvaEngine.Component::SendMessage", &Component_SendMessage);
ScriptingBindingNative s_InvokeDelayed("ZolvaEngine.MonoBehaviour::InvokeDelayed", &MonoBehaviour_InvokeDelayed);
ScriptingBindingNative s_CancelInvoke("ZolvaEngine.MonoBehaviour::CancelInvoke", &MonoBehaviour_CancelInvoke);
ScriptingBindingNative s_CancelInvokeAll("ZolvaEngine.MonoBehaviour::Internal_CancelInvokeAll",
                                         &MonoBehaviour_CancelInvokeAll);
ScriptingBindingNative s_IsInvokingAll("ZolvaEngine.MonoBehaviour::Internal_IsInvokingAll", &MonoBehaviour_IsInvokingAll);
ScriptingBindingNative s_IsInvoking("ZolvaEngine.MonoBehaviour::IsInvoking", &MonoBehaviour_IsInvoking);
}
