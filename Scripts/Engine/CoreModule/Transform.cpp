// ZolvaEngine.Transform: a scene object's place in the hierarchy. The native transform holds all
// state; this side adds the overload defaults, degrees to radians for Rotate, the warning when a
// rectangle transform is reparented through the parent property, the null check of Find and the
// child enumerator of a for-each loop.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/CoreModule.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <bit>

KAVRIN_DECLARE_CLASS(ZolvaEngine_Transform_Enumerator);

namespace ZolvaEngine
{
// The child enumerator: reads the child count and the child anew at every step.
struct TransformEnumerator
{
    kavrin::Object header;
    Transform* outer;
    int32_t currentIndex;
};

namespace
{
using kavrin::String;

KAVRIN_EXTERN(get_position_Injected, "ZolvaEngine.Transform::get_position_Injected(ZolvaEngine.Vector3&)", void(Transform*, Vector3&));
KAVRIN_EXTERN(set_position_Injected, "ZolvaEngine.Transform::set_position_Injected(ZolvaEngine.Vector3&)", void(Transform*, Vector3&));
KAVRIN_EXTERN(get_localPosition_Injected, "ZolvaEngine.Transform::get_localPosition_Injected(ZolvaEngine.Vector3&)",
              void(Transform*, Vector3&));
KAVRIN_EXTERN(set_localPosition_Injected, "ZolvaEngine.Transform::set_localPosition_Injected(ZolvaEngine.Vector3&)",
              void(Transform*, Vector3&));
KAVRIN_EXTERN(get_rotation_Injected, "ZolvaEngine.Transform::get_rotation_Injected(ZolvaEngine.Quaternion&)", void(Transform*, Quaternion&));
KAVRIN_EXTERN(set_rotation_Injected, "ZolvaEngine.Transform::set_rotation_Injected(ZolvaEngine.Quaternion&)", void(Transform*, Quaternion&));
KAVRIN_EXTERN(get_localRotation_Injected, "ZolvaEngine.Transform::get_localRotation_Injected(ZolvaEngine.Quaternion&)",
              void(Transform*, Quaternion&));
KAVRIN_EXTERN(set_localRotation_Injected, "ZolvaEngine.Transform::set_localRotation_Injected(ZolvaEngine.Quaternion&)",
              void(Transform*, Quaternion&));
KAVRIN_EXTERN(get_localScale_Injected, "ZolvaEngine.Transform::get_localScale_Injected(ZolvaEngine.Vector3&)", void(Transform*, Vector3&));
KAVRIN_EXTERN(set_localScale_Injected, "ZolvaEngine.Transform::set_localScale_Injected(ZolvaEngine.Vector3&)", void(Transform*, Vector3&));
KAVRIN_EXTERN(Transform_GetParent, "ZolvaEngine.Transform::GetParent()", Transform*(Transform*));
KAVRIN_EXTERN(Transform_GetHierarchyDepthNative, "ZolvaEngine.Transform::GetHierarchyDepth()", int32_t(Transform*));
KAVRIN_EXTERN(Transform_SetParentNative, "ZolvaEngine.Transform::SetParent(ZolvaEngine.Transform,System.Boolean)",
              bool(Transform*, Transform*, bool));
KAVRIN_EXTERN(get_worldToLocalMatrix_Injected, "ZolvaEngine.Transform::get_worldToLocalMatrix_Injected(ZolvaEngine.Matrix4x4&)",
              void(Transform*, Matrix4x4&));
KAVRIN_EXTERN(get_localToWorldMatrix_Injected, "ZolvaEngine.Transform::get_localToWorldMatrix_Injected(ZolvaEngine.Matrix4x4&)",
              void(Transform*, Matrix4x4&));
KAVRIN_EXTERN(RotateAroundInternal_Injected, "ZolvaEngine.Transform::RotateAroundInternal_Injected(ZolvaEngine.Vector3&,System.Single)",
              void(Transform*, Vector3&, float));
KAVRIN_EXTERN(TransformDirection_Injected,
              "ZolvaEngine.Transform::TransformDirection_Injected(ZolvaEngine.Vector3&,ZolvaEngine.Vector3&)",
              void(Transform*, Vector3&, Vector3&));
KAVRIN_EXTERN(TransformPoint_Injected, "ZolvaEngine.Transform::TransformPoint_Injected(ZolvaEngine.Vector3&,ZolvaEngine.Vector3&)",
              void(Transform*, Vector3&, Vector3&));
KAVRIN_EXTERN(InverseTransformPoint_Injected,
              "ZolvaEngine.Transform::InverseTransformPoint_Injected(ZolvaEngine.Vector3&,ZolvaEngine.Vector3&)",
              void(Transform*, Vector3&, Vector3&));
KAVRIN_EXTERN(Transform_GetRoot, "ZolvaEngine.Transform::GetRoot()", Transform*(Transform*));
KAVRIN_EXTERN(Transform_get_childCount_Native, "ZolvaEngine.Transform::get_childCount()", int32_t(Transform*));
KAVRIN_EXTERN(Transform_SetAsFirstSibling, "ZolvaEngine.Transform::SetAsFirstSibling()", void(Transform*));
KAVRIN_EXTERN(Transform_SetAsLastSibling, "ZolvaEngine.Transform::SetAsLastSibling()", void(Transform*));
KAVRIN_EXTERN(Transform_SetSiblingIndex, "ZolvaEngine.Transform::SetSiblingIndex(System.Int32)", void(Transform*, int32_t));
KAVRIN_EXTERN(Transform_GetSiblingIndex, "ZolvaEngine.Transform::GetSiblingIndex()", int32_t(Transform*));
KAVRIN_EXTERN(FindRelativeTransformWithPath,
              "ZolvaEngine.Transform::FindRelativeTransformWithPath(ZolvaEngine.Transform,System.String,System.Boolean)",
              Transform*(Transform*, String*, bool));
KAVRIN_EXTERN(Transform_IsChildOf, "ZolvaEngine.Transform::IsChildOf(ZolvaEngine.Transform)", bool(Transform*, Transform*));
KAVRIN_EXTERN(Transform_GetChild_Native, "ZolvaEngine.Transform::GetChild(System.Int32)", Transform*(Transform*, int32_t));

// Degrees to radians for Rotate: the float with bits 0x3C8EFA35.
constexpr float kRotateDegToRad = std::bit_cast<float>(0x3C8EFA35u);

constexpr const char kRectTransformParentWarning[] =
    "Parent of RectTransform is being set with parent property. Consider using the SetParent method instead, with the "
    "worldPositionStays argument set to false. This will retain local orientation and scale rather than world "
    "orientation and scale, which can prevent common UI scaling issues.";

void Transform_ctor(Transform*) {}

Transform* Transform_get_parentDirect(Transform* self) { return Transform_GetParent(self); }
void Transform_set_parentDirect(Transform* self, Transform* value) { Transform_SetParentNative(self, value, true); }
void Transform_SetParentKeepWorld(Transform* self, Transform* parent) { Transform_SetParentNative(self, parent, true); }

Matrix4x4 Transform_get_worldToLocalMatrix(Transform* self)
{
    Matrix4x4 value{};
    get_worldToLocalMatrix_Injected(self, value);
    return value;
}

Matrix4x4 Transform_get_localToWorldMatrix(Transform* self)
{
    Matrix4x4 value{};
    get_localToWorldMatrix_Injected(self, value);
    return value;
}

void Transform_RotateAroundInternal(Transform* self, Vector3 axis, float angle) { RotateAroundInternal_Injected(self, axis, angle); }
void Transform_RotateSelf(Transform* self, Vector3 axis, float angle) { Transform_Rotate(self, axis, angle, Space::Self); }
Transform* Transform_get_root(Transform* self) { return Transform_GetRoot(self); }

kavrin::IEnumerator* Transform_GetEnumerator(Transform* self)
{
    auto* enumerator = reinterpret_cast<TransformEnumerator*>(kavrin_object_new(ZolvaEngine_Transform_Enumerator));
    enumerator->outer = self;
    enumerator->currentIndex = -1;
    return reinterpret_cast<kavrin::IEnumerator*>(enumerator);
}

void Enumerator_ctor(TransformEnumerator* self, Transform* outer)
{
    self->outer = outer;
    self->currentIndex = -1;
}

bool Enumerator_MoveNext(TransformEnumerator* self)
{
    const int32_t count = Transform_get_childCount(self->outer);
    return ++self->currentIndex < count;
}

kavrin::Object* Enumerator_get_Current(TransformEnumerator* self)
{
    return reinterpret_cast<kavrin::Object*>(Transform_GetChild(self->outer, self->currentIndex));
}

void Enumerator_Reset(TransformEnumerator* self) { self->currentIndex = -1; }
}

Vector3 Transform_get_position(Transform* self)
{
    Vector3 value{};
    get_position_Injected(self, value);
    return value;
}

void Transform_set_position(Transform* self, Vector3 value) { set_position_Injected(self, value); }

Vector3 Transform_get_localPosition(Transform* self)
{
    Vector3 value{};
    get_localPosition_Injected(self, value);
    return value;
}
void Transform_set_localPosition(Transform* self, Vector3 value) { set_localPosition_Injected(self, value); }

Quaternion Transform_get_rotation(Transform* self)
{
    Quaternion value{};
    get_rotation_Injected(self, value);
    return value;
}

void Transform_set_rotation(Transform* self, Quaternion value) { set_rotation_Injected(self, value); }

Quaternion Transform_get_localRotation(Transform* self)
{
    Quaternion value{};
    get_localRotation_Injected(self, value);
    return value;
}

void Transform_set_localRotation(Transform* self, Quaternion value) { set_localRotation_Injected(self, value); }

Vector3 Transform_get_localScale(Transform* self)
{
    Vector3 value{};
    get_localScale_Injected(self, value);
    return value;
}

void Transform_set_localScale(Transform* self, Vector3 value) { set_localScale_Injected(self, value); }

Vector3 Transform_get_eulerAngles(Transform* self)
{
    Quaternion rotation = Transform_get_rotation(self);
    return Quaternion_get_eulerAngles(&rotation);
}

Vector3 Transform_get_forward(Transform* self) { return Quaternion_op_Multiply(Transform_get_rotation(self), Vector3{0.0f, 0.0f, 1.0f}); }
Transform* Transform_get_parent(Transform* self) { return Transform_GetParent(self); }
int32_t Transform_GetHierarchyDepth(Transform* self) { return Transform_GetHierarchyDepthNative(self); }

void Transform_set_parent(Transform* self, Transform* value)
{
    // Only the exact rectangle class warns; the reparenting happens in every case.
    if (kavrin_object_get_class(&self->base.base.header) == ZolvaEngine_RectTransform)
        Debug_LogText(LogType::Warning, kRectTransformParentWarning, &self->base.base);
    Transform_SetParentNative(self, value, true);
}

void Transform_SetParent(Transform* self, Transform* parent, bool worldPositionStays)
{
    Transform_SetParentNative(self, parent, worldPositionStays);
}

void Transform_Rotate(Transform* self, Vector3 axis, float angle, Space relativeTo)
{
    if (relativeTo == Space::Self)
        axis = Transform_TransformDirection(Component_get_transform(&self->base), axis);
    Transform_RotateAroundInternal(self, axis, angle * kRotateDegToRad);
}

Vector3 Transform_TransformDirection(Transform* self, Vector3 direction)
{
    Vector3 result{};
    TransformDirection_Injected(self, direction, result);
    return result;
}

Vector3 Transform_TransformPoint(Transform* self, Vector3 position)
{
    Vector3 result{};
    TransformPoint_Injected(self, position, result);
    return result;
}

Vector3 Transform_InverseTransformPoint(Transform* self, Vector3 position)
{
    Vector3 result{};
    InverseTransformPoint_Injected(self, position, result);
    return result;
}

Transform* Transform_Find(Transform* self, String* name)
{
    if (name == nullptr)
        kavrin_raise_argument_null("name");
    return FindRelativeTransformWithPath(self, name, false);
}

int32_t Transform_get_childCount(Transform* self) { return Transform_get_childCount_Native(self); }
Transform* Transform_GetChild(Transform* self, int32_t index) { return Transform_GetChild_Native(self, index); }
}

using namespace ZolvaEngine;

KAVRIN_BEGIN_CLASS(ZolvaEngine_Space, Space, kCoreModuleAssembly, "public enum ZolvaEngine.Space : int")
    KAVRIN_ENUM_VALUE(World, 0)
    KAVRIN_ENUM_VALUE(Self, 1)
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Transform, Transform, kCoreModuleAssembly,
                   "public class ZolvaEngine.Transform : ZolvaEngine.Component, System.Collections.IEnumerable")
    KAVRIN_METHOD(Transform_ctor, "protected .ctor()")
    KAVRIN_METHOD(Transform_get_position, "public get_position()")
    KAVRIN_METHOD(Transform_set_position, "public set_position(value)")
    KAVRIN_METHOD(Transform_get_localPosition, "public get_localPosition()")
    KAVRIN_METHOD(Transform_set_localPosition, "public set_localPosition(value)")
    KAVRIN_METHOD(Transform_get_eulerAngles, "public get_eulerAngles()")
    KAVRIN_METHOD(Transform_get_forward, "public get_forward()")
    KAVRIN_METHOD(Transform_get_rotation, "public get_rotation()")
    KAVRIN_METHOD(Transform_set_rotation, "public set_rotation(value)")
    KAVRIN_METHOD(Transform_get_localRotation, "public get_localRotation()")
    KAVRIN_METHOD(Transform_set_localRotation, "public set_localRotation(value)")
    KAVRIN_METHOD(Transform_get_localScale, "public get_localScale()")
    KAVRIN_METHOD(Transform_set_localScale, "public set_localScale(value)")
    KAVRIN_METHOD(Transform_get_parent, "public get_parent()")
    KAVRIN_METHOD(Transform_set_parent, "public set_parent(value)")
    KAVRIN_METHOD(Transform_get_parentDirect, "internal get_parentDirect()")
    KAVRIN_METHOD(Transform_set_parentDirect, "internal set_parentDirect(value)")
    KAVRIN_METHOD(Transform_GetParent, "internal GetParent()")
    KAVRIN_METHOD(Transform_GetHierarchyDepth, "internal GetHierarchyDepth()")
    KAVRIN_METHOD(Transform_SetParentKeepWorld, "public SetParent(p)")
    KAVRIN_METHOD(Transform_SetParentNative, "public SetParent(parent, worldPositionStays)")
    KAVRIN_METHOD(Transform_get_worldToLocalMatrix, "public get_worldToLocalMatrix()")
    KAVRIN_METHOD(Transform_get_localToWorldMatrix, "public get_localToWorldMatrix()")
    KAVRIN_METHOD(Transform_Rotate, "public Rotate(axis, angle, relativeTo)")
    KAVRIN_METHOD(Transform_RotateSelf, "public Rotate(axis, angle)")
    KAVRIN_METHOD(Transform_RotateAroundInternal, "internal RotateAroundInternal(axis, angle)")
    KAVRIN_METHOD(Transform_TransformDirection, "public TransformDirection(direction)")
    KAVRIN_METHOD(Transform_TransformPoint, "public TransformPoint(position)")
    KAVRIN_METHOD(Transform_InverseTransformPoint, "public InverseTransformPoint(position)")
    KAVRIN_METHOD(Transform_get_root, "public get_root()")
    KAVRIN_METHOD(Transform_GetRoot, "private GetRoot()")
    KAVRIN_METHOD(Transform_get_childCount, "public get_childCount()")
    KAVRIN_METHOD(Transform_SetAsFirstSibling, "public SetAsFirstSibling()")
    KAVRIN_METHOD(Transform_SetAsLastSibling, "public SetAsLastSibling()")
    KAVRIN_METHOD(Transform_SetSiblingIndex, "public SetSiblingIndex(index)")
    KAVRIN_METHOD(Transform_GetSiblingIndex, "public GetSiblingIndex()")
    KAVRIN_METHOD(FindRelativeTransformWithPath, "private static FindRelativeTransformWithPath(transform, path, isActiveOnly)")
    KAVRIN_METHOD(Transform_Find, "public Find(n)")
    KAVRIN_METHOD(Transform_IsChildOf, "public IsChildOf(parent)")
    KAVRIN_METHOD(Transform_GetEnumerator, "public GetEnumerator()")
    KAVRIN_METHOD(Transform_GetChild, "public GetChild(index)")
    KAVRIN_METHOD(get_position_Injected, "private get_position_Injected(out ret)")
    KAVRIN_METHOD(set_position_Injected, "private set_position_Injected(ref value)")
    KAVRIN_METHOD(get_localPosition_Injected, "private get_localPosition_Injected(out ret)")
    KAVRIN_METHOD(set_localPosition_Injected, "private set_localPosition_Injected(ref value)")
    KAVRIN_METHOD(get_rotation_Injected, "private get_rotation_Injected(out ret)")
    KAVRIN_METHOD(set_rotation_Injected, "private set_rotation_Injected(ref value)")
    KAVRIN_METHOD(get_localRotation_Injected, "private get_localRotation_Injected(out ret)")
    KAVRIN_METHOD(set_localRotation_Injected, "private set_localRotation_Injected(ref value)")
    KAVRIN_METHOD(get_localScale_Injected, "private get_localScale_Injected(out ret)")
    KAVRIN_METHOD(set_localScale_Injected, "private set_localScale_Injected(ref value)")
    KAVRIN_METHOD(get_worldToLocalMatrix_Injected, "private get_worldToLocalMatrix_Injected(out ret)")
    KAVRIN_METHOD(get_localToWorldMatrix_Injected, "private get_localToWorldMatrix_Injected(out ret)")
    KAVRIN_METHOD(RotateAroundInternal_Injected, "private RotateAroundInternal_Injected(ref axis, angle)")
    KAVRIN_METHOD(TransformDirection_Injected, "private TransformDirection_Injected(ref direction, out ret)")
    KAVRIN_METHOD(TransformPoint_Injected, "private TransformPoint_Injected(ref position, out ret)")
    KAVRIN_METHOD(InverseTransformPoint_Injected, "private InverseTransformPoint_Injected(ref position, out ret)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_Transform_Enumerator, TransformEnumerator, kCoreModuleAssembly,
                   "private class ZolvaEngine.Transform/Enumerator : System.Collections.IEnumerator")
    KAVRIN_FIELD(outer, "private")
    KAVRIN_FIELD(currentIndex, "private")
    KAVRIN_METHOD(Enumerator_ctor, "internal .ctor(outer)")
    KAVRIN_METHOD(Enumerator_get_Current, "public get_Current()")
    KAVRIN_METHOD(Enumerator_MoveNext, "public MoveNext()")
    KAVRIN_METHOD(Enumerator_Reset, "public Reset()")
KAVRIN_END_CLASS()
