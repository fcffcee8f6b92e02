// ZolvaEngine.Component: an engine object attached to a game object. Its lookups forward to its
// game object; the typed lookups cast their results to the searched class.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace ZolvaEngine
{
namespace
{
using kavrin::String;

// Most lookups first fetch the owning game object through OwnerOf and then call the GameObject
// function of the same purpose. The exceptions are the list-filling GetComponents, the fast path
// and SendMessage, which hand the component itself to a native binding. Typed lookups, whose names
// contain Of, take a runtime class; where the callee wants a type object they convert it with
// TypeOf, and single results found through the game object are cast back to the class.
KAVRIN_EXTERN(Component_get_transform_Native, "ZolvaEngine.Component::get_transform()", Transform*(Component*));
KAVRIN_EXTERN(Component_get_gameObject_Native, "ZolvaEngine.Component::get_gameObject()", GameObject*(Component*));
// Returns nothing; the result is written to memory near the address passed as the last argument.
// Component_GetComponentOf shows the layout it expects.
KAVRIN_EXTERN(Component_GetComponentFastPath, "ZolvaEngine.Component::GetComponentFastPath(System.Type,System.IntPtr)",
              void(Component*, TypeObject*, intptr_t));
KAVRIN_EXTERN(Component_GetComponentsForListInternal, "ZolvaEngine.Component::GetComponentsForListInternal(System.Type,System.Object)",
              void(Component*, TypeObject*, kavrin::Object*));
// Registered to scripts directly as the three-argument SendMessage; the two-argument form below
// supplies the option itself.
KAVRIN_EXTERN(Component_SendMessageNative,
              "ZolvaEngine.Component::SendMessage(System.String,System.Object,ZolvaEngine.SendMessageOptions)",
              void(Component*, String*, kavrin::Object*, SendMessageOptions));

void Component_ctor(Component*) {}

// A component whose game object is gone cannot forward: null-reference error.
GameObject* OwnerOf(Component* self)
{
    GameObject* owner = Component_get_gameObject(self);
    // Raising here means the GameObject functions below are not called with a null owner.
    if (owner == nullptr)
        kavrin_raise_null_reference();
    return owner;
}

// OwnerOf runs while the arguments are evaluated, so a missing owner raises before the lookup
// starts.
Component* Component_GetComponent(Component* self, TypeObject* type) { return GameObject_GetComponent(OwnerOf(self), type); }
Component* Component_GetComponentInChildren(Component* self, TypeObject* t, bool includeInactive)
{
    return GameObject_GetComponentInChildren(OwnerOf(self), t, includeInactive);
}
Component* Component_GetComponentInParent(Component* self, TypeObject* t) { return GameObject_GetComponentInParent(OwnerOf(self), t); }
String* Component_get_tag(Component* self) { return GameObject_get_tag(OwnerOf(self)); }
void Component_set_tag(Component* self, String* value) { GameObject_set_tag(OwnerOf(self), value); }
void Component_GetComponents(Component* self, TypeObject* type, kavrin::Object* results)
{
    // Passes the component itself and skips OwnerOf, so a missing game object is left for the
    // native to handle. The results go into the caller's list, which crosses as a plain object.
    Component_GetComponentsForListInternal(self, type, results);
}
void Component_SendMessage(Component* self, String* methodName, kavrin::Object* value)
{
    // Callers of the short form get RequireReceiver; those who want another option use the
    // three-argument overload.
    Component_SendMessageNative(self, methodName, value, SendMessageOptions::RequireReceiver);
}

Component* Cast(kavrin::Object* found, kavrin::Class* t)
{
    // Null skips the cast, so a lookup that found nothing still returns null to its caller.
    return reinterpret_cast<Component*>(found ? kavrin_object_castclass(found, t) : nullptr);
}

}

// These two have external linkage and serve C++ callers, while scripts are registered straight to
// the bindings behind them.
Transform* Component_get_transform(Component* self) { return Component_get_transform_Native(self); }
GameObject* Component_get_gameObject(Component* self) { return Component_get_gameObject_Native(self); }

// ---- typed lookups through the game object ----

kavrin::Array* Component_GetComponentsOf(Component* self, kavrin::Class* t) { return GameObject_GetComponentsOf(OwnerOf(self), t); }
void Component_GetComponentsOfIntoList(Component* self, kavrin::Class* t, kavrin::Object* results)
{
    // Same binding as the untyped Component_GetComponents, with the class first turned into the
    // type object it expects.
    Component_GetComponentsForListInternal(self, TypeOf(t), results);
}
kavrin::Array* Component_GetComponentsInChildrenOfInactive(Component* self, kavrin::Class* t, bool includeInactive)
{
    return GameObject_GetComponentsInChildrenOf(OwnerOf(self), t, includeInactive);
}
void Component_GetComponentsInChildrenOfIntoList(Component* self, kavrin::Class* t, bool includeInactive, kavrin::Object* results)
{
    // The list belongs to the caller and is passed through untouched; only the owner is looked up
    // here.
    GameObject_GetComponentsInChildrenOfIntoList(OwnerOf(self), t, includeInactive, results);
}
void Component_GetComponentsInChildrenOfDefaultIntoList(Component* self, kavrin::Class* t, kavrin::Object* results)
{
    // The form without a flag leaves inactive objects out by passing false.
    Component_GetComponentsInChildrenOfIntoList(self, t, false, results);
}
void Component_GetComponentsInParentOfIntoList(Component* self, kavrin::Class* t, bool includeInactive, kavrin::Object* results)
{
    GameObject_GetComponentsInParentOfIntoList(OwnerOf(self), t, includeInactive, results);
}

// The fast path stores into the slot just before the address it is given; the slot comes back
// as is (the native only stores an object of the searched type).
Component* Component_GetComponentOf(Component* self, kavrin::Class* t)
{
    // slots[0] receives the result and slots[1] only supplies the address to pass. With 8-byte
    // pointers and slots at 0x1000, the native is given 0x1008 and stores at 0x1000. Both start
    // null, so a search that stores nothing returns null.
    kavrin::Object* slots[2] = {nullptr, nullptr};
    // The address goes as an integer because the signature declares System.IntPtr.
    Component_GetComponentFastPath(self, TypeOf(t), reinterpret_cast<intptr_t>(&slots[1]));
    return reinterpret_cast<Component*>(slots[0]);
}

Component* Component_GetComponentInChildrenOf(Component* self, kavrin::Class* t)
{
    // Reuses the untyped lookup with inactive children left out, then casts what it found; a miss
    // comes through Cast as null.
    return Cast(reinterpret_cast<kavrin::Object*>(Component_GetComponentInChildren(self, TypeOf(t), false)), t);
}

Component* Component_GetComponentInParentOf(Component* self, kavrin::Class* t)
{
    // The parent lookup takes no inactive flag, unlike the one for children.
    return Cast(reinterpret_cast<kavrin::Object*>(Component_GetComponentInParent(self, TypeOf(t))), t);
}

kavrin::Array* Component_GetComponentsInChildrenOf(Component* self, kavrin::Class* t)
{
    // Goes through the form with a flag, so both array versions share one route to the game
    // object.
    return Component_GetComponentsInChildrenOfInactive(self, t, false);
}
}

using namespace ZolvaEngine;

// Generic members are registered by signature text alone, with no function attached. The C++
// functions with Of in their names do the same lookups for a class passed as an argument.
KAVRIN_BEGIN_CLASS(ZolvaEngine_Component, Component, kCoreModuleAssembly, "public class ZolvaEngine.Component : ZolvaEngine.Object")
    KAVRIN_METHOD(Component_ctor, "public .ctor()")
    KAVRIN_METHOD(Component_get_transform_Native, "public get_transform()")
    KAVRIN_METHOD(Component_get_gameObject_Native, "public get_gameObject()")
    KAVRIN_METHOD(Component_GetComponent, "public GetComponent(type)")
    KAVRIN_METHOD(Component_GetComponentFastPath, "internal GetComponentFastPath(type, oneFurtherThanResultValue)")
    KAVRIN_ABSTRACT("public T GetComponent<T>()")
    KAVRIN_METHOD(Component_GetComponentInChildren, "public GetComponentInChildren(t, includeInactive)")
    KAVRIN_ABSTRACT("public T GetComponentInChildren<T>()")
    KAVRIN_ABSTRACT("public T[] GetComponentsInChildren<T>(bool includeInactive)")
    KAVRIN_ABSTRACT("public void GetComponentsInChildren<T>(bool includeInactive, System.Collections.Generic.List<T> result)")
    KAVRIN_ABSTRACT("public T[] GetComponentsInChildren<T>()")
    KAVRIN_ABSTRACT("public void GetComponentsInChildren<T>(System.Collections.Generic.List<T> results)")
    KAVRIN_METHOD(Component_GetComponentInParent, "public GetComponentInParent(t)")
    KAVRIN_ABSTRACT("public T GetComponentInParent<T>()")
    KAVRIN_ABSTRACT("public void GetComponentsInParent<T>(bool includeInactive, System.Collections.Generic.List<T> results)")
    KAVRIN_METHOD(Component_GetComponentsForListInternal, "private GetComponentsForListInternal(searchType, resultList)")
    KAVRIN_METHOD(Component_GetComponents, "public GetComponents(type, results)")
    KAVRIN_ABSTRACT("public void GetComponents<T>(System.Collections.Generic.List<T> results)")
    KAVRIN_METHOD(Component_get_tag, "public get_tag()")
    KAVRIN_METHOD(Component_set_tag, "public set_tag(value)")
    KAVRIN_ABSTRACT("public T[] GetComponents<T>()")
    KAVRIN_METHOD(Component_SendMessageNative, "public SendMessage(methodName, value, options)")
    KAVRIN_METHOD(Component_SendMessage, "public SendMessage(methodName, value)")
KAVRIN_END_CLASS()
