// The natives behind the script bindings of object lifetime, names, copies and lookups by id, game
// object activity and layers, messages and delayed invokes. Each
// checks its self object (a destroyed one raises NullReferenceException), converts its arguments
// and calls the engine operation.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/GameCode/CloneObject.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingMessages.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectOperations.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
// Resolves a script object to its engine object through the instance ID, not through a pointer
// kept in the wrapper. A wrapper can outlive its engine object, and the ID lookup then gives null.
// Callers must handle null: SelfOf turns it into an exception, while Object_ToString and the
// destroy and unload natives carry on with it.
Object* NativeOf(ScriptingObjectPtr wrapper)
{
    return wrapper ? GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(wrapper)) : nullptr;
}

// The self check shared by the natives that need a live object. A null wrapper, a destroyed object
// and an object of another class all end in the same NullReferenceException, so a caller can use
// the returned reference without a test of its own.
template <class T>
T& SelfOf(ScriptingObjectPtr self)
{
    Object* object = NativeOf(self);
    // The null test has to come first, since Is<T>() is called on the object. The code below
    // relies on the raise not returning: it dereferences the pointer without another check.
    if (!object || !object->Is<T>())
        RaiseNullReferenceException();
    // The static_cast is valid only because Is<T>() has just confirmed the class.
    return *static_cast<T*>(object);
}

// Returns the converted text by value. Callers that take c_str() straight from the result use it
// within the same full expression, because the temporary string, and the pointer with it, ends
// there.
core::string Utf8(kavrin::String* text)
{
    return ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(text));
}

void Object_Destroy(ScriptingObjectPtr object, float delay)
{
    // Only the ID is passed on and the engine object is not looked up here, so a null or already
    // destroyed argument raises nothing at this point. Null becomes ID 0.
    Scripting::DestroyObjectFromScript(object ? GetInstanceIDFromScriptingWrapper(object) : 0, delay);
}

void Object_DestroyImmediate(ScriptingObjectPtr object, bool)
{
    // Uses NativeOf rather than SelfOf, so null or an already destroyed object reaches the
    // operation as a null pointer instead of raising here.
    Scripting::DestroyObjectImmediateFromScript(NativeOf(object));
}

kavrin::Array* Object_FindObjectsOfType(ScriptingObjectPtr type)
{
    if (!type)
        RaiseArgumentNullException("type");
    return FindObjectsOfTypeForScript(type, 1);
}

void Resources_UnloadAsset(ScriptingObjectPtr asset)
{
    Scripting::UnloadAssetFromScripting(NativeOf(asset));
}

// Common end of both SendMessage natives. The callers resolve their self object before this body
// runs, so with a destroyed self and a null name the script sees NullReferenceException, not
// ArgumentNullException.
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
    // Two checks are needed: SelfOf proves that the component is alive, but GetGameObject() can
    // still give null. Both cases raise the same exception, and only then is the pointer
    // dereferenced for SendTo.
    GameObject* gameObject = SelfOf<Zolva::Component>(self).GetGameObject();
    if (!gameObject)
        RaiseNullReferenceException();
    SendTo(*gameObject, methodName, value);
}

void MonoBehaviour_InvokeDelayed(ScriptingObjectPtr self, kavrin::String* methodName, float time, float repeatRate)
{
    // Self is checked before the name, the same order of exceptions as in the SendMessage natives.
    MonoBehaviour& behaviour = SelfOf<MonoBehaviour>(self);
    if (!methodName)
        RaiseArgumentNullException("methodName");
    InvokeDelayed(behaviour, Utf8(methodName).c_str(), time, repeatRate);
}

void MonoBehaviour_CancelInvoke(ScriptingObjectPtr self, kavrin::String* methodName)
{
    // Unlike MonoBehaviour_InvokeDelayed, a null name is not refused but passed on as empty text.
    // The temporary made by Utf8 inside the conditional lives until the whole call has returned,
    // so its c_str() stays valid; storing that pointer in a variable first would leave it
    // dangling.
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
    // Treats a null name as MonoBehaviour_CancelInvoke does, so the two natives agree on which
    // name a null stands for.
    return IsInvoking(SelfOf<MonoBehaviour>(self), methodName ? Utf8(methodName).c_str() : "");
}

// ---- names, copies, lookups by id ----

kavrin::String* ScriptStringOf(const char* text)
{
    return reinterpret_cast<kavrin::String*>(ScriptingStringNew(text));
}

kavrin::String* Object_GetName(ScriptingObjectPtr object)
{
    return ScriptStringOf(SelfOf<Object>(object).GetName());
}

void Object_SetName(ScriptingObjectPtr object, kavrin::String* name)
{
    Object& self = SelfOf<Object>(object);
    self.SetName(name ? Utf8(name).c_str() : "");
}

// "name (type)": the engine class as "ZolvaEngine.<class>", a script component by its script class.
kavrin::String* Object_ToString(ScriptingObjectPtr object)
{
    // NativeOf is used instead of SelfOf so that printing a destroyed object gives the text "null"
    // rather than an exception.
    Object* self = NativeOf(object);
    if (!self)
        return ScriptStringOf("null");
    core::string type(kMemTempAlloc);
    MonoBehaviour* behaviour = dynamic_zolva_cast<MonoBehaviour>(self);
    // A MonoBehaviour without a script class has no script name to show, so it takes the engine
    // branch below.
    if (behaviour && behaviour->GetClass())
    {
        // The namespace may be null or empty, and the type is then the bare class name without a
        // leading dot. A class Enemy in namespace Game on an object named Orc gives "Orc
        // (Game.Enemy)"; without a namespace it gives "Orc (Enemy)".
        const char* nameSpace = ScriptingClassGetNamespace(behaviour->GetClass());
        if (nameSpace && *nameSpace)
            type = core::string(nameSpace, kMemTempAlloc) + ".";
        type += ScriptingClassGetName(behaviour->GetClass());
    }
    else
    {
        type = core::string("ZolvaEngine.", kMemTempAlloc) + self->GetClassName();
    }
    core::string text(self->GetName(), kMemTempAlloc);
    text += " (";
    text += type;
    text += ")";
    // The script string is created while the temporary text still exists; only the script string
    // leaves this function.
    return ScriptStringOf(text.c_str());
}

int32_t Object_GetOffsetOfInstanceIDInCPlusPlusObject()
{
    return 8;
}

ScriptingObjectPtr Object_FindObjectFromInstanceID(int32_t instanceID)
{
    return ScriptingWrapperForInstanceID(instanceID);
}

void Object_set_hideFlags(ScriptingObjectPtr self, int32_t flags)
{
    SelfOf<Object>(self).SetHideFlags(flags);
}

ScriptingObjectPtr Object_Internal_CloneSingle(ScriptingObjectPtr data)
{
    // A null or destroyed source raises through SelfOf, whereas a copy that could not be made is
    // returned to the script as null.
    Object* copy = CloneObject(SelfOf<Object>(data));
    return copy ? ScriptingWrapperFor(copy) : nullptr;
}

// ---- game object activity, layer, transform ----

int32_t GameObject_get_layer(ScriptingObjectPtr self)
{
    return (int32_t)SelfOf<GameObject>(self).GetLayer();
}

// The cast turns layer -1 into 4294967295, so a single upper bound is enough to refuse it.
void GameObject_set_layer(ScriptingObjectPtr self, int32_t layer)
{
    // Negative layers become large unsigned ones, which the range check refuses with the rest.
    SelfOf<GameObject>(self).SetLayer((uint32_t)layer);
}

void GameObject_SetActive(ScriptingObjectPtr self, bool value)
{
    SelfOf<GameObject>(self).SetActive(value);
}

bool GameObject_get_activeSelf(ScriptingObjectPtr self)
{
    return SelfOf<GameObject>(self).IsSelfActive();
}

bool GameObject_get_activeInHierarchy(ScriptingObjectPtr self)
{
    return SelfOf<GameObject>(self).IsActive();
}

bool GameObject_get_isStaticBatchable(ScriptingObjectPtr self)
{
    // Called only for its check: the result is discarded, but without this line a destroyed game
    // object would answer false instead of raising.
    SelfOf<GameObject>(self);
    return false;
}

ScriptingObjectPtr GameObject_get_transform(ScriptingObjectPtr self)
{
    return ScriptingWrapperFor(SelfOf<GameObject>(self).QueryComponent<Transform>());
}

// ---- tags, creation, added components ----

kavrin::String* GameObject_get_tag(ScriptingObjectPtr self)
{
    GameObject& gameObject = SelfOf<GameObject>(self);
    TagManager* tags = GetTagManager();
    // Without a tag manager the name stays empty and ends in the same exception as a tag that has
    // no name. The string is held in a local because its c_str() is read again below.
    const core::string name = tags ? tags->TagToString(gameObject.GetTag()) : core::string();
    if (name.empty())
        RaiseZolvaException("GameObject has undefined tag!");
    return ScriptStringOf(name.c_str());
}

void GameObject_set_tag(ScriptingObjectPtr self, kavrin::String* tag)
{
    GameObject& gameObject = SelfOf<GameObject>(self);
    // An ID of -1 leaves the current tag as it is. The test must precede the narrowing cast, which
    // would turn -1 into 65535 and store it as a tag.
    const int id = ExtractTag(tag ? Utf8(tag).c_str() : "", &gameObject);
    if (id != -1)
        gameObject.SetTag((uint16_t)id);
}

// Self is not passed through SelfOf, because this call is what gives the script object its engine
// object. If creation yields null, the wrapper is left unconnected.
void GameObject_Internal_CreateGameObject(ScriptingObjectPtr self, kavrin::String* name)
{
    // A null name stays null so that the helper picks its default, "New Game Object"; an empty
    // script string is not null and is passed on as empty.
    GameObject* gameObject = CreateGameObjectForScript(name ? Utf8(name).c_str() : nullptr);
    if (gameObject)
        ConnectScriptingWrapper(self, gameObject);
}

ScriptingObjectPtr GameObject_Internal_AddComponentWithType(ScriptingObjectPtr self, ScriptingObjectPtr componentType)
{
    // Only self is checked here. The component type goes on unchecked, and
    // MonoAddComponentWithType logs misuse and returns null.
    return MonoAddComponentWithType(SelfOf<GameObject>(self), componentType);
}

// These namespace-scope objects are constructed during static initialisation, and each pairs a
// script method's full name with its native. The name is plain text, so the compiler cannot notice
// a mismatch with the script side: when a script method is renamed, its string here must change
// too.
ScriptingBindingNative s_IsStaticBatchable("ZolvaEngine.GameObject::get_isStaticBatchable", &GameObject_get_isStaticBatchable);
ScriptingBindingNative s_GameObjectTransform("ZolvaEngine.GameObject::get_transform", &GameObject_get_transform);
ScriptingBindingNative s_GetTag("ZolvaEngine.GameObject::get_tag", &GameObject_get_tag);
ScriptingBindingNative s_SetTag("ZolvaEngine.GameObject::set_tag", &GameObject_set_tag);
ScriptingBindingNative s_CreateGameObject("ZolvaEngine.GameObject::Internal_CreateGameObject",
                                          &GameObject_Internal_CreateGameObject);
ScriptingBindingNative s_AddComponentWithType("ZolvaEngine.GameObject::Internal_AddComponentWithType",
                                              &GameObject_Internal_AddComponentWithType);
ScriptingBindingNative s_GetName("ZolvaEngine.Object::GetName", &Object_GetName);
ScriptingBindingNative s_SetName("ZolvaEngine.Object::SetName", &Object_SetName);
ScriptingBindingNative s_ToString("ZolvaEngine.Object::ToString", &Object_ToString);
ScriptingBindingNative s_GetOffsetOfInstanceID("ZolvaEngine.Object::GetOffsetOfInstanceIDInCPlusPlusObject",
                                               &Object_GetOffsetOfInstanceIDInCPlusPlusObject);
ScriptingBindingNative s_FindObjectFromInstanceID("ZolvaEngine.Object::FindObjectFromInstanceID",
                                                  &Object_FindObjectFromInstanceID);
ScriptingBindingNative s_SetHideFlags("ZolvaEngine.Object::set_hideFlags", &Object_set_hideFlags);
ScriptingBindingNative s_CloneSingle("ZolvaEngine.Object::Internal_CloneSingle", &Object_Internal_CloneSingle);
ScriptingBindingNative s_GetLayer("ZolvaEngine.GameObject::get_layer", &GameObject_get_layer);
ScriptingBindingNative s_SetLayer("ZolvaEngine.GameObject::set_layer", &GameObject_set_layer);
ScriptingBindingNative s_SetActive("ZolvaEngine.GameObject::SetActive", &GameObject_SetActive);
ScriptingBindingNative s_GetActiveSelf("ZolvaEngine.GameObject::get_activeSelf", &GameObject_get_activeSelf);
ScriptingBindingNative s_GetActiveInHierarchy("ZolvaEngine.GameObject::get_activeInHierarchy",
                                              &GameObject_get_activeInHierarchy);

ScriptingBindingNative s_Destroy("ZolvaEngine.Object::Destroy", &Object_Destroy);
ScriptingBindingNative s_DestroyImmediate("ZolvaEngine.Object::DestroyImmediate", &Object_DestroyImmediate);
ScriptingBindingNative s_FindObjectsOfType("ZolvaEngine.Object::FindObjectsOfType", &Object_FindObjectsOfType);
ScriptingBindingNative s_UnloadAsset("ZolvaEngine.Resources::UnloadAsset", &Resources_UnloadAsset);
ScriptingBindingNative s_GameObjectSendMessage("ZolvaEngine.GameObject::SendMessage", &GameObject_SendMessage);
ScriptingBindingNative s_ComponentSendMessage("ZolvaEngine.Component::SendMessage", &Component_SendMessage);
ScriptingBindingNative s_InvokeDelayed("ZolvaEngine.MonoBehaviour::InvokeDelayed", &MonoBehaviour_InvokeDelayed);
ScriptingBindingNative s_CancelInvoke("ZolvaEngine.MonoBehaviour::CancelInvoke", &MonoBehaviour_CancelInvoke);
// The bound script name can differ from the function's name: here and for s_IsInvokingAll the
// script method carries an "Internal_" prefix that the C++ function lacks.
ScriptingBindingNative s_CancelInvokeAll("ZolvaEngine.MonoBehaviour::Internal_CancelInvokeAll",
                                         &MonoBehaviour_CancelInvokeAll);
ScriptingBindingNative s_IsInvokingAll("ZolvaEngine.MonoBehaviour::Internal_IsInvokingAll", &MonoBehaviour_IsInvokingAll);
ScriptingBindingNative s_IsInvoking("ZolvaEngine.MonoBehaviour::IsInvoking", &MonoBehaviour_IsInvoking);
}
