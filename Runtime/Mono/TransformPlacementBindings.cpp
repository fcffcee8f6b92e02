// The natives of ZolvaEngine.Transform's placement (rotations, scale, matrices, point and direction
// conversions), the path searches behind Transform.FindRelativeTransformWithPath and
// GameObject.Find. Value types travel by reference: the script side's structs share the engine's
// byte layout.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Transform/Transform.h"

namespace
{
// Lets scripts read and change a transform's placement and search for objects by path. Each
// Transform native first turns the script wrapper into a live engine transform here, raising a
// null reference exception if it can't, then forwards to the matching engine method. Results go
// back through a trailing reference or, for the searches, as a script wrapper. GameObject.Find has
// no object to resolve and searches directly. The static objects at the end bind the functions to
// their script names.
Transform& PlacementSelf(ScriptingObjectPtr self)
{
    // The wrapper holds an instance id rather than being the object, so the lookup can come back
    // empty even for a wrapper that isn't null.
    Object* object = self ? GetObjectFromInstanceID(GetInstanceIDFromScriptingWrapper(self)) : nullptr;
    Transform* transform = object ? dynamic_zolva_cast<Transform>(object) : nullptr;
    // Covers three cases at once: a null wrapper, an id with no object behind it, and an object
    // that is not a Transform. The dereference below relies on the raise not returning.
    if (!transform)
        RaiseNullReferenceException();
    return *transform;
}

// A null script string becomes an empty path, so the searches always get a valid C string.
core::string PlacementPath(kavrin::String* text)
{
    return text ? ScriptingStringToCoreString(reinterpret_cast<ScriptingStringPtr>(text)) : core::string();
}

// Here and in the other getters the transform is resolved before the assignment, so result stays
// untouched when the lookup raises.
void Transform_get_rotation(ScriptingObjectPtr self, Quaternionf& result) { result = PlacementSelf(self).GetRotation(); }
// The setters take their value by reference too, to match the script side's calling form, but only
// read it.
void Transform_set_rotation(ScriptingObjectPtr self, Quaternionf& value) { PlacementSelf(self).SetRotation(value); }
void Transform_get_localRotation(ScriptingObjectPtr self, Quaternionf& result) { result = PlacementSelf(self).GetLocalRotation(); }
void Transform_set_localRotation(ScriptingObjectPtr self, Quaternionf& value) { PlacementSelf(self).SetLocalRotation(value); }
void Transform_get_localScale(ScriptingObjectPtr self, Vector3f& result) { result = PlacementSelf(self).GetLocalScale(); }
void Transform_set_localScale(ScriptingObjectPtr self, Vector3f& value) { PlacementSelf(self).SetLocalScale(value); }

void Transform_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f& result)
{
    result = PlacementSelf(self).GetWorldToLocalMatrix();
}

void Transform_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f& result)
{
    result = PlacementSelf(self).GetLocalToWorldMatrix();
}

void Transform_RotateAroundInternal(ScriptingObjectPtr self, Vector3f& axis, float angle)
{
    // Axis and angle go through unchanged; any normalising or unit conversion has to happen on
    // either side of this call.
    PlacementSelf(self).RotateAroundInternal(axis, angle);
}

void Transform_TransformDirection(ScriptingObjectPtr self, Vector3f& direction, Vector3f& result)
{
    result = PlacementSelf(self).TransformDirection(direction);
}

void Transform_TransformPoint(ScriptingObjectPtr self, Vector3f& point, Vector3f& result)
{
    result = PlacementSelf(self).TransformPoint(point);
}

void Transform_InverseTransformPoint(ScriptingObjectPtr self, Vector3f& point, Vector3f& result)
{
    result = PlacementSelf(self).InverseTransformPoint(point);
}

ScriptingObjectPtr Transform_FindRelativeTransformWithPath(ScriptingObjectPtr transform, kavrin::String* path, bool activeOnly)
{
    // Resolved first, so a bad transform raises before the path is converted.
    Transform& from = PlacementSelf(transform);
    // Kept in a named local because the search reads its characters through c_str().
    const core::string text = PlacementPath(path);
    return ScriptingWrapperFor(from.FindRelativeTransformWithPath(text.c_str(), activeOnly));
}

ScriptingObjectPtr GameObject_Find(kavrin::String* name)
{
    const core::string path = PlacementPath(name);
    Transform* found = FindTransformWithPath(path.c_str());
    // The search yields a transform while scripts expect its game object, so the result must be
    // tested before it is followed; no match gives null.
    return found ? ScriptingWrapperFor(found->GetGameObject()) : nullptr;
}

// The key is the script type's full name, two colons and the method name. Natives that take value
// types by reference carry the _Injected suffix; the two searches at the end pass only pointers
// and a bool and go without it. Renaming a method on one side means changing the text here as
// well.
ScriptingBindingNative s_PlacementGetRotation("ZolvaEngine.Transform::get_rotation_Injected", &Transform_get_rotation);
ScriptingBindingNative s_PlacementSetRotation("ZolvaEngine.Transform::set_rotation_Injected", &Transform_set_rotation);
ScriptingBindingNative s_PlacementGetLocalRotation("ZolvaEngine.Transform::get_localRotation_Injected", &Transform_get_localRotation);
ScriptingBindingNative s_PlacementSetLocalRotation("ZolvaEngine.Transform::set_localRotation_Injected", &Transform_set_localRotation);
ScriptingBindingNative s_PlacementGetLocalScale("ZolvaEngine.Transform::get_localScale_Injected", &Transform_get_localScale);
ScriptingBindingNative s_PlacementSetLocalScale("ZolvaEngine.Transform::set_localScale_Injected", &Transform_set_localScale);
ScriptingBindingNative s_PlacementWorldToLocal("ZolvaEngine.Transform::get_worldToLocalMatrix_Injected", &Transform_get_worldToLocalMatrix);
ScriptingBindingNative s_PlacementLocalToWorld("ZolvaEngine.Transform::get_localToWorldMatrix_Injected", &Transform_get_localToWorldMatrix);
ScriptingBindingNative s_PlacementRotateAround("ZolvaEngine.Transform::RotateAroundInternal_Injected", &Transform_RotateAroundInternal);
ScriptingBindingNative s_PlacementTransformDirection("ZolvaEngine.Transform::TransformDirection_Injected", &Transform_TransformDirection);
ScriptingBindingNative s_PlacementTransformPoint("ZolvaEngine.Transform::TransformPoint_Injected", &Transform_TransformPoint);
ScriptingBindingNative s_PlacementInverseTransformPoint("ZolvaEngine.Transform::InverseTransformPoint_Injected",
                                                        &Transform_InverseTransformPoint);
ScriptingBindingNative s_PlacementFindRelative("ZolvaEngine.Transform::FindRelativeTransformWithPath",
                                               &Transform_FindRelativeTransformWithPath);
ScriptingBindingNative s_PlacementGameObjectFind("ZolvaEngine.GameObject::Find", &GameObject_Find);
}
