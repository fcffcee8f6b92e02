// App.PartRef, App.ComponentPartRef, App.IndexedRef and App.PartTransform: the part handles and
// two small part records.

#include "Scripts/App/Viewer/PartRef.h"

#include "Scripts/App/AppAssembly.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Builds the part handles and the two small records as runtime objects and answers questions about
// the handles. Each New function allocates an object of its registered class and then runs the
// matching constructor on it. Whether a handle is selectable is settled by its runtime class: the
// flag goes through a virtual call, and AsSelectable tests the class before casting. The class
// tables at the end supply the method names and overrides this depends on.
void PartRef_ctor(PartRef* self, ZolvaEngine::GameObject* target) { self->target = target; }
// Sets only the target, through the base constructor; the three materials are not assigned here,
// so whoever makes the handle has to fill them in.
void ComponentPartRef_ctor(ComponentPartRef* self, ZolvaEngine::GameObject* target) { PartRef_ctor(&self->base, target); }
bool PartRef_IsSelectableImpl(PartRef*) { return false; }
bool ComponentPartRef_IsSelectableImpl(ComponentPartRef*) { return true; }
void IndexedRef_ctor(IndexedRef* self, int32_t index)
{
    self->index = index;
    self->reference = nullptr;
}
void PartTransform_ctor(PartTransform* self, kavrin::String* name, ZolvaEngine::Vector3 position, ZolvaEngine::Quaternion rotation,
                        ZolvaEngine::Vector3 scale, ZolvaEngine::Color tint)
{
    self->name = name;
    self->position = position;
    self->rotation = rotation;
    self->scale = scale;
    self->tint = tint;
}
}

PartRef* PartRef_New(ZolvaEngine::GameObject* target)
{
    auto* made = reinterpret_cast<PartRef*>(kavrin_object_new(App_PartRef));
    PartRef_ctor(made, target);
    return made;
}

ComponentPartRef* ComponentPartRef_New(ZolvaEngine::GameObject* target)
{
    auto* made = reinterpret_cast<ComponentPartRef*>(kavrin_object_new(App_ComponentPartRef));
    ComponentPartRef_ctor(made, target);
    return made;
}

// Calling through the method table lets a ComponentPartRef held as a PartRef pointer answer true;
// calling PartRef_IsSelectableImpl directly would give false for it.
bool PartRef_get_IsSelectable(PartRef* self)
{
    if (self == nullptr)
        kavrin_raise_null_reference();
    // Looked up once, on the first call that gets past the null test, and kept for later calls.
    // The method found is the base class's, and CallVirtual picks the override from the object
    // itself.
    static kavrin::Method* method = kavrin_class_get_method_from_name(App_PartRef, "get_IsSelectable", 0);
    return kavrin::CallVirtual<bool>(method, self);
}

ZolvaEngine::GameObject* PartRef_GetTarget(PartRef* entry)
{
    if (entry == nullptr)
        kavrin_raise_null_reference();
    return entry->target;
}

// For callers that accept a missing handle; GetTarget raises instead. A null result can also come
// from a handle whose target is null.
ZolvaEngine::GameObject* PartRef_GetTargetOrNull(PartRef* entry) { return entry == nullptr ? nullptr : entry->target; }

ComponentPartRef* PartRef_AsSelectable(PartRef* entry)
{
    if (entry == nullptr || !kavrin_class_is_subclass_of(kavrin_object_get_class(&entry->header), App_ComponentPartRef, false))
        return nullptr;
    // The cast holds because PartRef is the first member of ComponentPartRef, so both pointers
    // have the same address. The same object is returned, not a copy.
    return reinterpret_cast<ComponentPartRef*>(entry);
}

IndexedRef* IndexedRef_New(int32_t index)
{
    auto* made = reinterpret_cast<IndexedRef*>(kavrin_object_new(App_IndexedRef));
    IndexedRef_ctor(made, index);
    return made;
}

PartTransform* PartTransform_New(kavrin::String* name, ZolvaEngine::Vector3 position, ZolvaEngine::Quaternion rotation,
                                 ZolvaEngine::Vector3 scale, ZolvaEngine::Color tint)
{
    auto* made = reinterpret_cast<PartTransform*>(kavrin_object_new(App_PartTransform));
    PartTransform_ctor(made, name, position, rotation, scale, tint);
    return made;
}
}

using namespace App;

// The name get_IsSelectable must stay the same here, in the lookup and in the ComponentPartRef
// table: the lookup finds it by that text, and the override replaces the base method under that
// name.
KAVRIN_BEGIN_CLASS(App_PartRef, PartRef, kAppScriptAssembly, "public class App.PartRef")
    KAVRIN_FIELD(target, "public")
    KAVRIN_METHOD(PartRef_ctor, "public .ctor(target)")
    KAVRIN_METHOD(PartRef_IsSelectableImpl, "public virtual get_IsSelectable()")
    KAVRIN_METHOD(PartRef_GetTarget, "public static GetTarget(entry)")
    KAVRIN_METHOD(PartRef_GetTargetOrNull, "public static GetTargetOrNull(entry)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_ComponentPartRef, ComponentPartRef, kAppScriptAssembly, "public class App.ComponentPartRef : App.PartRef")
    KAVRIN_FIELD(originalMaterial, "public")
    KAVRIN_FIELD(fadedMaterial, "public")
    KAVRIN_FIELD(pickMaterial, "public")
    KAVRIN_METHOD(ComponentPartRef_ctor, "public .ctor(target)")
    KAVRIN_METHOD(ComponentPartRef_IsSelectableImpl, "public override get_IsSelectable()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_IndexedRef, IndexedRef, kAppScriptAssembly, "public class App.IndexedRef")
    KAVRIN_FIELD(index, "public")
    KAVRIN_FIELD(reference, "public object")
    KAVRIN_METHOD(IndexedRef_ctor, "public .ctor(index)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_PartTransform, PartTransform, kAppScriptAssembly, "public class App.PartTransform")
    KAVRIN_FIELD(position, "public")
    KAVRIN_FIELD(rotation, "public")
    KAVRIN_FIELD(scale, "public")
    KAVRIN_FIELD(tint, "public")
    KAVRIN_FIELD(name, "public")
    KAVRIN_METHOD(PartTransform_ctor, "public .ctor(name, position, rotation, scale, tint)")
KAVRIN_END_CLASS()
