// ZolvaEngine.GameObject: a scene object and the component lookups on it. The typed lookups pass
// the class of T as a System.Type and cast what comes back; list searches hand the caller's list
// to the native, which fills it in place.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace ZolvaEngine
{
namespace
{
using kavrin::String;

KAVRIN_EXTERN(Internal_CreateGameObject, "ZolvaEngine.GameObject::Internal_CreateGameObject(ZolvaEngine.GameObject,System.String)",
              void(GameObject*, String*));
KAVRIN_EXTERN(GameObject_GetComponentNative, "ZolvaEngine.GameObject::GetComponent(System.Type)", Component*(GameObject*, TypeObject*));
// Returns nothing: the result arrives through the address passed as an integer, in the slot just
// before it. GameObject_GetComponentOf shows the buffer a caller has to supply.
KAVRIN_EXTERN(GameObject_GetComponentFastPath, "ZolvaEngine.GameObject::GetComponentFastPath(System.Type,System.IntPtr)",
              void(GameObject*, TypeObject*, intptr_t));
KAVRIN_EXTERN(GameObject_GetComponentByName, "ZolvaEngine.GameObject::GetComponentByName(System.String)", Component*(GameObject*, String*));
KAVRIN_EXTERN(GameObject_GetComponentInChildrenNative, "ZolvaEngine.GameObject::GetComponentInChildren(System.Type,System.Boolean)",
              Component*(GameObject*, TypeObject*, bool));
KAVRIN_EXTERN(GameObject_GetComponentInParentNative, "ZolvaEngine.GameObject::GetComponentInParent(System.Type)",
              Component*(GameObject*, TypeObject*));
// The four booleans are, in order, useSearchTypeAsArrayReturnType, recursive, includeInactive and
// reverse, as the registration names them. The compiler cannot notice two of them swapped, so
// calls here go through SearchComponents.
KAVRIN_EXTERN(GameObject_GetComponentsInternal,
              "ZolvaEngine.GameObject::GetComponentsInternal(System.Type,System.Boolean,System.Boolean,System.Boolean,System.Boolean,System.Object)",
              kavrin::Array*(GameObject*, TypeObject*, bool, bool, bool, bool, kavrin::Object*));
KAVRIN_EXTERN(Internal_AddComponentWithType, "ZolvaEngine.GameObject::Internal_AddComponentWithType(System.Type)",
              Component*(GameObject*, TypeObject*));
// The _Native suffix keeps this name apart from the wrapper GameObject_get_transform further down;
// the same holds for the other externs with that ending.
KAVRIN_EXTERN(GameObject_get_transform_Native, "ZolvaEngine.GameObject::get_transform()", Transform*(GameObject*));
// Has no C++ wrapper; scripts reach it, like set_layer and get_isStaticBatchable, through the
// registration table.
KAVRIN_EXTERN(GameObject_get_layer, "ZolvaEngine.GameObject::get_layer()", int32_t(GameObject*));
KAVRIN_EXTERN(GameObject_set_layer, "ZolvaEngine.GameObject::set_layer(System.Int32)", void(GameObject*, int32_t));
KAVRIN_EXTERN(GameObject_SetActive_Native, "ZolvaEngine.GameObject::SetActive(System.Boolean)", void(GameObject*, bool));
KAVRIN_EXTERN(GameObject_get_activeSelf_Native, "ZolvaEngine.GameObject::get_activeSelf()", bool(GameObject*));
KAVRIN_EXTERN(GameObject_get_activeInHierarchy_Native, "ZolvaEngine.GameObject::get_activeInHierarchy()", bool(GameObject*));
KAVRIN_EXTERN(GameObject_get_isStaticBatchable, "ZolvaEngine.GameObject::get_isStaticBatchable()", bool(GameObject*));
KAVRIN_EXTERN(GameObject_get_tag_Native, "ZolvaEngine.GameObject::get_tag()", String*(GameObject*));
KAVRIN_EXTERN(GameObject_set_tag_Native, "ZolvaEngine.GameObject::set_tag(System.String)", void(GameObject*, String*));
KAVRIN_EXTERN(GameObject_SendMessageNative,
              "ZolvaEngine.GameObject::SendMessage(System.String,System.Object,ZolvaEngine.SendMessageOptions)",
              void(GameObject*, String*, kavrin::Object*, SendMessageOptions));
// Takes no game object, since the lookup is static and goes by name alone.
KAVRIN_EXTERN(GameObject_FindNative, "ZolvaEngine.GameObject::Find(System.String)", GameObject*(String*));

// A script-made game object gets its native game object (with a Transform) at construction.
void GameObject_ctor(GameObject* self) { Internal_CreateGameObject(self, nullptr); }
// Runs the same native as the constructor without arguments, which passes null as the name.
void GameObject_ctor_name(GameObject* self, String* name) { Internal_CreateGameObject(self, name); }

// The components are added in the order given; a failure keeps the object and those added before.
void GameObject_ctor_components(GameObject* self, String* name, kavrin::ArrayOf<TypeObject*>* components)
{
    // Has to come first: the AddComponent calls below work on the native object made here.
    Internal_CreateGameObject(self, name);
    // A null array means no components, and the object stays as just created. An empty array ends
    // the same way, as the loop does not run.
    if (components == nullptr)
        return;
    // The result of each add is not looked at, so a null return does not stop the components after
    // it.
    for (uint32_t i = 0; i < components->length; ++i)
        GameObject_AddComponent(self, components->data()[i]);
}

// The public overload that takes a type name; it returns what the native finds without a cast.
Component* GameObject_GetComponentWithName(GameObject* self, String* type) { return GameObject_GetComponentByName(self, type); }

// The short form is the strict one: it fixes the option to RequireReceiver. A caller that accepts
// having no receiver has to use the overload with an options argument and pass
// DontRequireReceiver.
void GameObject_SendMessage(GameObject* self, String* methodName, kavrin::Object* value)
{
    GameObject_SendMessageNative(self, methodName, value, SendMessageOptions::RequireReceiver);
}

GameObject* GameObject_get_gameObject(GameObject* self) { return self; }

// Null is returned before the cast, so a lookup that found nothing gives null and never reaches
// kavrin_object_castclass.
Component* CastTo(void* found, kavrin::Class* t)
{
    return reinterpret_cast<Component*>(found ? kavrin_object_castclass(static_cast<kavrin::Object*>(found), t) : nullptr);
}

// An array result is cast as a whole to T[] (the native builds it with element type T when
// typedArray is set).
kavrin::Array* CastArrayTo(kavrin::Array* found, kavrin::Class* t)
{
    if (found == nullptr)
        return nullptr;
    // The 1 is the array rank, so the target class is T[] and not T; casting the array to t itself
    // would test against the wrong class.
    return reinterpret_cast<kavrin::Array*>(kavrin_object_castclass(reinterpret_cast<kavrin::Object*>(found), kavrin_array_class_get(t, 1)));
}

// Converts the class to its type object and passes the flags on in the order the native expects.
// With results null the caller uses the returned array; with a list the answer is in the list and
// the callers here drop the return value.
kavrin::Array* SearchComponents(GameObject* self, kavrin::Class* t, bool typedArray, bool recursive, bool includeInactive,
                                bool towardParents, kavrin::Object* results)
{
    return GameObject_GetComponentsInternal(self, TypeOf(t), typedArray, recursive, includeInactive, towardParents, results);
}
}

// Goes from class to type to the reflection object that the natives take as System.Type. A null
// class gives null, which the lookups then pass on to the native as it is.
TypeObject* TypeOf(kavrin::Class* klass)
{
    return klass ? reinterpret_cast<TypeObject*>(kavrin_type_get_object(kavrin_class_get_type(klass))) : nullptr;
}

GameObject* GameObject_New(String* name)
{
    // Allocation and construction are separate steps here. Until the constructor on the next line
    // has run, no native game object has been created for this one, so nothing may use it in
    // between.
    auto* created = reinterpret_cast<GameObject*>(kavrin_object_new(ZolvaEngine_GameObject));
    GameObject_ctor_name(created, name);
    return created;
}

// The externs sit in an unnamed namespace, so other translation units can link only to wrappers
// like this one. For these wrappers, apart from GameObject_AddComponent, the registration table
// binds scripts straight to the native: logic added to a wrapper would act on C++ callers and not
// on scripts.
Transform* GameObject_get_transform(GameObject* self) { return GameObject_get_transform_Native(self); }
Component* GameObject_GetComponent(GameObject* self, TypeObject* type) { return GameObject_GetComponentNative(self, type); }
Component* GameObject_GetComponentInChildren(GameObject* self, TypeObject* type, bool includeInactive)
{
    return GameObject_GetComponentInChildrenNative(self, type, includeInactive);
}
Component* GameObject_GetComponentInParent(GameObject* self, TypeObject* type) { return GameObject_GetComponentInParentNative(self, type); }
String* GameObject_get_tag(GameObject* self) { return GameObject_get_tag_Native(self); }
void GameObject_set_tag(GameObject* self, String* value) { GameObject_set_tag_Native(self, value); }
GameObject* GameObject_Find(String* name) { return GameObject_FindNative(name); }
void GameObject_SetActive(GameObject* self, bool value) { GameObject_SetActive_Native(self, value); }
bool GameObject_get_activeSelf(GameObject* self) { return GameObject_get_activeSelf_Native(self); }
bool GameObject_get_activeInHierarchy(GameObject* self) { return GameObject_get_activeInHierarchy_Native(self); }
// Shared by three routes: the script method AddComponent(componentType), the constructor with a
// component array and GameObject_AddComponentOf. A change here therefore affects all of them.
Component* GameObject_AddComponent(GameObject* self, TypeObject* componentType) { return Internal_AddComponentWithType(self, componentType); }

Component* GameObject_GetComponentOf(GameObject* self, kavrin::Class* t)
{
    // Two slots: the native stores the result just before the address it is given.
    kavrin::Object* slots[2] = {nullptr, nullptr};
    // Passing the address of slots[1] makes the native's store land in slots[0]. With 8-byte
    // pointers and the array at 0x100, the call gets 0x108 and the result is written at 0x100.
    // Passing slots[0] instead would put the write in front of the array.
    GameObject_GetComponentFastPath(self, TypeOf(t), reinterpret_cast<intptr_t>(&slots[1]));
    // slots[0] starts as null, so it stays null when the native stores nothing. The result is only
    // reinterpreted, not run through CastTo as in the child and parent lookups.
    return reinterpret_cast<Component*>(slots[0]);
}

Component* GameObject_GetComponentInChildrenOf(GameObject* self, kavrin::Class* t, bool includeInactive)
{
    // The search and the cast use the same class, so the type asked for and the type returned
    // cannot drift apart.
    return CastTo(GameObject_GetComponentInChildren(self, TypeOf(t), includeInactive), t);
}

// Has no includeInactive choice, because the native behind it takes only the type.
Component* GameObject_GetComponentInParentOf(GameObject* self, kavrin::Class* t)
{
    return CastTo(GameObject_GetComponentInParent(self, TypeOf(t)), t);
}

kavrin::Array* GameObject_GetComponentsOf(GameObject* self, kavrin::Class* t)
{
    // In order: a typed array, not recursive, inactive included, not toward parents, no list. The
    // typed array is what lets CastArrayTo treat the result as T[].
    return CastArrayTo(SearchComponents(self, t, true, false, true, false, nullptr), t);
}

void GameObject_GetComponentsOfIntoList(GameObject* self, kavrin::Class* t, kavrin::Object* results)
{
    // Here typedArray is false, while the child and parent list forms pass true. All three ignore
    // the returned array, so callers see only what the native put in the list.
    SearchComponents(self, t, false, false, true, false, results);
}

kavrin::Array* GameObject_GetComponentsInChildrenOf(GameObject* self, kavrin::Class* t, bool includeInactive)
{
    // Differs from GameObject_GetComponentsOf in two flags: recursive is true, and includeInactive
    // is the caller's choice where the other always passes true.
    return CastArrayTo(SearchComponents(self, t, true, true, includeInactive, false, nullptr), t);
}

// Same search flags as the array form above, with the list in place of null and no cast of the
// result.
void GameObject_GetComponentsInChildrenOfIntoList(GameObject* self, kavrin::Class* t, bool includeInactive, kavrin::Object* results)
{
    SearchComponents(self, t, true, true, includeInactive, false, results);
}

void GameObject_GetComponentsInParentOfIntoList(GameObject* self, kavrin::Class* t, bool includeInactive, kavrin::Object* results)
{
    // The true before results is towardParents, the one argument that differs from the child list
    // form.
    SearchComponents(self, t, true, true, includeInactive, true, results);
}

// A null from the native stays null, so a caller can test the result for a failed add.
Component* GameObject_AddComponentOf(GameObject* self, kavrin::Class* t) { return CastTo(GameObject_AddComponent(self, TypeOf(t)), t); }
}

using namespace ZolvaEngine;

// These numbers pass to the native unchanged as the options argument of SendMessage, so they have
// to stay as they are.
KAVRIN_BEGIN_CLASS(ZolvaEngine_SendMessageOptions, SendMessageOptions, kCoreModuleAssembly, "public enum ZolvaEngine.SendMessageOptions : int")
    KAVRIN_ENUM_VALUE(RequireReceiver, 0)
    KAVRIN_ENUM_VALUE(DontRequireReceiver, 1)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_GameObject, GameObject, kCoreModuleAssembly, "public sealed class ZolvaEngine.GameObject : ZolvaEngine.Object")
    KAVRIN_METHOD(GameObject_ctor_name, "public .ctor(name)")
    KAVRIN_METHOD(GameObject_ctor, "public .ctor()")
    KAVRIN_METHOD(GameObject_ctor_components, "public .ctor(name, components)")
    KAVRIN_METHOD(GameObject_GetComponentNative, "public GetComponent(type)")
    KAVRIN_METHOD(GameObject_GetComponentFastPath, "internal GetComponentFastPath(type, oneFurtherThanResultValue)")
    KAVRIN_ABSTRACT("public T GetComponent<T>()")
    KAVRIN_METHOD(GameObject_GetComponentByName, "internal GetComponentByName(type)")
    KAVRIN_METHOD(GameObject_GetComponentWithName, "public GetComponent(type)")
    KAVRIN_METHOD(GameObject_GetComponentInChildrenNative, "public GetComponentInChildren(type, includeInactive)")
    KAVRIN_ABSTRACT("public T GetComponentInChildren<T>()")
    KAVRIN_ABSTRACT("public T GetComponentInChildren<T>(bool includeInactive)")
    KAVRIN_METHOD(GameObject_GetComponentInParentNative, "public GetComponentInParent(type)")
    KAVRIN_ABSTRACT("public T GetComponentInParent<T>()")
    KAVRIN_METHOD(GameObject_GetComponentsInternal,
                  "private GetComponentsInternal(type, useSearchTypeAsArrayReturnType, recursive, includeInactive, reverse, resultList)")
    KAVRIN_ABSTRACT("public T[] GetComponents<T>()")
    KAVRIN_ABSTRACT("public void GetComponents<T>(System.Collections.Generic.List<T> results)")
    KAVRIN_ABSTRACT("public T[] GetComponentsInChildren<T>()")
    KAVRIN_ABSTRACT("public T[] GetComponentsInChildren<T>(bool includeInactive)")
    KAVRIN_ABSTRACT("public void GetComponentsInChildren<T>(bool includeInactive, System.Collections.Generic.List<T> results)")
    KAVRIN_ABSTRACT("public void GetComponentsInParent<T>(bool includeInactive, System.Collections.Generic.List<T> results)")
    KAVRIN_METHOD(Internal_AddComponentWithType, "internal Internal_AddComponentWithType(componentType)")
    KAVRIN_METHOD(GameObject_AddComponent, "public AddComponent(componentType)")
    KAVRIN_ABSTRACT("public T AddComponent<T>()")
    KAVRIN_METHOD(GameObject_get_transform_Native, "public get_transform()")
    KAVRIN_METHOD(GameObject_get_layer, "public get_layer()")
    KAVRIN_METHOD(GameObject_set_layer, "public set_layer(value)")
    KAVRIN_METHOD(GameObject_SetActive_Native, "public SetActive(value)")
    KAVRIN_METHOD(GameObject_get_activeSelf_Native, "public get_activeSelf()")
    KAVRIN_METHOD(GameObject_get_activeInHierarchy_Native, "public get_activeInHierarchy()")
    KAVRIN_METHOD(GameObject_get_isStaticBatchable, "internal get_isStaticBatchable()")
    KAVRIN_METHOD(GameObject_get_tag_Native, "public get_tag()")
    KAVRIN_METHOD(GameObject_set_tag_Native, "public set_tag(value)")
    KAVRIN_METHOD(GameObject_SendMessageNative, "public SendMessage(methodName, value, options)")
    KAVRIN_METHOD(GameObject_SendMessage, "public SendMessage(methodName, value)")
    KAVRIN_METHOD(Internal_CreateGameObject, "private static Internal_CreateGameObject(self, name)")
    KAVRIN_METHOD(GameObject_FindNative, "public static Find(name)")
    KAVRIN_METHOD(GameObject_get_gameObject, "public get_gameObject()")
KAVRIN_END_CLASS()
