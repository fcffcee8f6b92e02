// App.ComponentUtil: hierarchy walks of models and parts.

#include "Scripts/App/Viewer/ComponentUtil.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Viewer/ModelPart.h"
#include "Scripts/Engine/CoreModule/Object.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Filled by ComponentUtil_FindModelRoot and looked up again whenever it compares equal to null, so
// a failed search is repeated on the next call.
ZolvaEngine::GameObject* s_ModelRoot = nullptr;
// Points into storage owned by whoever published it. The publisher must withdraw it with null
// before that storage goes away.
bool* s_CameraSwitches = nullptr;

void ComponentUtilSetCameraSwitches(bool value)
{
    // The check comes before both writes, so a missing publisher changes nothing.
    if (s_CameraSwitches == nullptr)
        kavrin_raise_null_reference();
    s_CameraSwitches[0] = value;
    s_CameraSwitches[1] = value;
}

ZolvaEngine::Object* ComponentUtilAsObject(ZolvaEngine::Transform* t) { return reinterpret_cast<ZolvaEngine::Object*>(t); }

bool ComponentUtilSame(ZolvaEngine::Transform* a, ZolvaEngine::Transform* b)
{
    // Compares with the engine's equality operator, not by raw pointer, as the null tests in this
    // code do.
    return ZolvaEngine::Object_op_Equality(ComponentUtilAsObject(a), ComponentUtilAsObject(b));
}

bool ComponentUtilCarries(ZolvaEngine::GameObject* object, kavrin::Class* type)
{
    ZolvaEngine::Component* found = ZolvaEngine::GameObject_GetComponentOf(object, type);
    return ZolvaEngine::Object_op_Inequality(reinterpret_cast<ZolvaEngine::Object*>(found), nullptr);
}
}

// Tests t itself, then each parent in turn. The ancestor is compared before rigTop, so rigTop
// itself still counts as an ancestor. In a chain leaf, arm, rigTop, scene, the leaf is under
// rigTop, but not under scene, because the climb ends at rigTop.
bool ComponentUtil_IsUnder(ZolvaEngine::Transform* t, ZolvaEngine::Transform* ancestor, ZolvaEngine::Transform* rigTop)
{
    if (ComponentUtilSame(t, ancestor))
        return true;
    for (;;)
    {
        ZolvaEngine::Transform* parent = ZolvaEngine::Transform_get_parent(t);
        if (ZolvaEngine::Object_op_Equality(ComponentUtilAsObject(parent), nullptr))
            return false;
        if (ComponentUtilSame(parent, ancestor))
            return true;
        if (ComponentUtilSame(parent, rigTop))
            return false;
        t = parent;
    }
}

// The start object is tested for partType only, while each child is tested for both types. A start
// object that carries only childPartType is therefore passed over and the search moves to its
// first child.
ZolvaEngine::GameObject* ComponentUtil_FindPartObject(ZolvaEngine::GameObject* object, kavrin::Class* partType, kavrin::Class* childPartType)
{
    if (ComponentUtilCarries(object, partType))
        return object;
    // Only the first child of each level is looked at; the loop stands for the recursion.
    for (;;)
    {
        ZolvaEngine::Transform* transform = ZolvaEngine::GameObject_get_transform(object);
        // The count is tested before the first child is fetched, and a leaf ends the search with
        // null.
        if (ZolvaEngine::Transform_get_childCount(transform) == 0)
            return nullptr;
        ZolvaEngine::GameObject* child = ZolvaEngine::Component_get_gameObject(&ZolvaEngine::Transform_GetChild(transform, 0)->base);
        if (ComponentUtilCarries(child, childPartType))
            return child;
        if (ComponentUtilCarries(child, partType))
            return child;
        object = child;
    }
}

// Climbs until the parent is the model root and returns the object reached, not the root. For
// root, car, door, handle, a call with the handle climbs to the car and returns it. The model root
// itself gives rigTop, since it is not among its own parents.
ZolvaEngine::GameObject* ComponentUtil_FindModelRoot(ZolvaEngine::GameObject* object, ZolvaEngine::GameObject* rigTop)
{
    if (ZolvaEngine::Object_op_Equality(reinterpret_cast<ZolvaEngine::Object*>(s_ModelRoot), nullptr))
        s_ModelRoot = ZolvaEngine::GameObject_Find(kavrin_string_new(kModelRootName));
    // Stays null when no model root was found; the climb then matches nothing and ends at the top
    // with rigTop.
    ZolvaEngine::Transform* rootTransform =
        s_ModelRoot ? ZolvaEngine::GameObject_get_transform(s_ModelRoot) : nullptr;
    for (;;)
    {
        ZolvaEngine::Transform* parent = ZolvaEngine::Transform_get_parent(ZolvaEngine::GameObject_get_transform(object));
        if (ZolvaEngine::Object_op_Equality(ComponentUtilAsObject(parent), nullptr))
            return rigTop;
        if (rootTransform && ComponentUtilSame(parent, rootTransform))
            return object;
        object = ZolvaEngine::Component_get_gameObject(&parent->base);
    }
}

ZolvaEngine::GameObject* ComponentUtil_FindPartObjectOf(ZolvaEngine::GameObject* object)
{
    return ComponentUtil_FindPartObject(object, App_ModelPart, App_ModelSubPart);
}

void ComponentUtil_SetCameraSwitches(bool* firstOfTwo) { s_CameraSwitches = firstOfTwo; }
void ComponentUtil_ClearCameraFlags() { ComponentUtilSetCameraSwitches(false); }
void ComponentUtil_SetCameraFlags() { ComponentUtilSetCameraSwitches(true); }

// Forgets both the cached root and the published switches, so the next search looks the root up
// afresh and the flag calls raise until switches are published again.
void ComponentUtil_ResetForTests()
{
    s_ModelRoot = nullptr;
    s_CameraSwitches = nullptr;
}
}

using namespace App;

// The managed name FindPartObject stands for the one-argument form with the two fixed marker
// classes; the form that takes the classes is not registered.
KAVRIN_BEGIN_CLASS(App_ComponentUtil, kavrin::Object, kAppScriptAssembly, "public static class App.ComponentUtil")
    KAVRIN_METHOD(ComponentUtil_IsUnder, "public static IsUnder(t, ancestor, rigTop)")
    KAVRIN_METHOD(ComponentUtil_FindPartObjectOf, "public static FindPartObject(obj)")
    KAVRIN_METHOD(ComponentUtil_FindModelRoot, "public static FindModelRoot(obj, rigTop)")
    KAVRIN_METHOD(ComponentUtil_ClearCameraFlags, "public static ClearCameraFlags()")
    KAVRIN_METHOD(ComponentUtil_SetCameraFlags, "public static SetCameraFlags()")
KAVRIN_END_CLASS()
