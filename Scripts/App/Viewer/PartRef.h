#pragma once

// App.PartRef and App.ComponentPartRef: the model registry's part handles. A PartRef stands for a
// grouping node (an object without a renderer); a ComponentPartRef for a drawn part, and it also
// keeps the three materials the viewer swaps: the authored one, the see-through copy used while
// other parts are in focus (none for transparent shaders) and the part's own pick-colour material.
// App.IndexedRef is a plain pair record and App.PartTransform a stored placement of a part.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
struct Material;
}

namespace App
{
struct PartRef
{
    kavrin::Object header;
    ZolvaEngine::GameObject* target;
};

struct ComponentPartRef
{
    PartRef base;
    ZolvaEngine::Material* originalMaterial;
    ZolvaEngine::Material* fadedMaterial;
    ZolvaEngine::Material* pickMaterial;
};
// The part visibility code's name for the handle of a drawn part (one type, two names).
using DrawablePartRef = ComponentPartRef;

PartRef* PartRef_New(ZolvaEngine::GameObject* target);
ComponentPartRef* ComponentPartRef_New(ZolvaEngine::GameObject* target);
// The virtual flag: false for a PartRef, true for a ComponentPartRef (a part that draws).
bool PartRef_get_IsSelectable(PartRef* self);
// The handle's object; a null handle is NullReferenceException.
ZolvaEngine::GameObject* PartRef_GetTarget(PartRef* entry);
// The handle's object, or null for a null handle.
ZolvaEngine::GameObject* PartRef_GetTargetOrNull(PartRef* entry);
// `entry` as a ComponentPartRef, or null when it is null or a grouping node's PartRef.
ComponentPartRef* PartRef_AsSelectable(PartRef* entry);

struct IndexedRef
{
    kavrin::Object header;
    int32_t index;
    kavrin::Object* reference;
};
IndexedRef* IndexedRef_New(int32_t index);

struct PartTransform
{
    kavrin::Object header;
    ZolvaEngine::Vector3 position;
    ZolvaEngine::Quaternion rotation;
    ZolvaEngine::Vector3 scale;
    ZolvaEngine::Color tint;
    kavrin::String* name;
};
PartTransform* PartTransform_New(kavrin::String* name, ZolvaEngine::Vector3 position, ZolvaEngine::Quaternion rotation,
                                 ZolvaEngine::Vector3 scale, ZolvaEngine::Color tint);
}

KAVRIN_DECLARE_CLASS(App_PartRef);
KAVRIN_DECLARE_CLASS(App_ComponentPartRef);
KAVRIN_DECLARE_CLASS(App_IndexedRef);
KAVRIN_DECLARE_CLASS(App_PartTransform);
