#pragma once

// What an Animator keeps for the animation jobs that address its hierarchy: stream handles
// (transforms and properties of the animated hierarchy, resolved against the Animator's value
// layout after every rebinding), scene transforms and scene properties (objects outside the
// stream that jobs read and write directly). For the stream handles it builds a default-values
// clip whose curves make every handle's property part of the Animator's bindings even when no
// real clip animates it. Scene entries of destroyed objects are emptied, never left dangling.

#include "Runtime/Animation/AnimationBinding.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Transform/TransformAccess.h"

#include <cstdint>

class AnimationClip;
class GameObject;
class Object;
class Transform;
struct SkeletonNodeValueIndex;
namespace movara { namespace animation { struct Skeleton; } }

// Value types of property handles: the bind types of the generic bindings.
enum AnimatorStreamValueType : std::int32_t
{
    kStreamValueFloat = 5,
    kStreamValueBool = 6,
    kStreamValueGameObjectActive = 7,
    kStreamValueNone = 8,
    kStreamValueObjectReference = 9,
    kStreamValueInt = 10,
    kStreamValueEnum = 11,
};

// Transform property kinds of transform handles.
enum AnimatorStreamTransformKind : std::uint32_t
{
    kStreamTransformPosition = 1,
    kStreamTransformRotation = 2,
    kStreamTransformScale = 3,
    kStreamTransformEuler = 4,
};

struct AnimatorStreamHandle
{
    std::uint32_t m_PathHash = 0;
    // The attribute hash of a property handle; the transform property kind of a transform handle.
    std::uint32_t m_AttributeOrKind = 0;
    std::int32_t m_ClassID = 0;
    core::string m_Path;
    core::string m_Property;
    std::int32_t m_ValueType = 0;
    std::int32_t m_ValueIndex = -1;
    std::int32_t m_SkeletonNodeIndex = -1;
    // The script asset of a script-field property, else 0.
    InstanceID m_Script = 0;
};

struct AnimatorSceneTransform
{
    Transform* m_Transform = nullptr;
    TransformAccess m_Access = {};
};

struct AnimatorSceneProperty
{
    GenericBinding m_Binding = {};
    BoundCurve m_Bound = {};
    // The component the property lives on (the bound curve's object).
    Object* m_BoundObject = nullptr;
    // The game object the binding is resolved on.
    GameObject* m_Target = nullptr;
    float m_Value = 0.0f;
    std::uint8_t m_Changed = 0;
};

// What stream handles are resolved against: the avatar skeleton (null when the avatar is
// invalid), each node's transform value indices, and the clip set's float, integer and
// object-reference binding lists (a value's index is its position in its list).
struct AnimatorStreamBindings
{
    const movara::animation::Skeleton* m_Skeleton = nullptr;
    const SkeletonNodeValueIndex* m_NodeIndices = nullptr;
    std::uint32_t m_NodeIndexCount = 0;
    const GenericBinding* m_FloatBindings = nullptr;
    std::uint64_t m_FloatBindingCount = 0;
    const GenericBinding* m_IntBindings = nullptr;
    std::uint64_t m_IntBindingCount = 0;
    const GenericBinding* m_ObjectReferenceBindings = nullptr;
    std::uint64_t m_ObjectReferenceBindingCount = 0;
};

// Resolves one handle (its indices must be -1 on entry); unresolved transform handles log
// the reason as a warning.
void ResolveStreamHandle(AnimatorStreamHandle& handle, const AnimatorStreamBindings& bindings);

class AnimatorBoundPropertyCache
{
public:
    AnimatorBoundPropertyCache();
    ~AnimatorBoundPropertyCache();
    AnimatorBoundPropertyCache(const AnimatorBoundPropertyCache&) = delete;
    AnimatorBoundPropertyCache& operator=(const AnimatorBoundPropertyCache&) = delete;

    void Init();
    // Destroys the default-values clip, then drops every notification.
    void Release();
    void UnregisterNotifications();

    // Adding a stream handle asks for the default-values clip to be built again.
    void AddStreamHandle(const AnimatorStreamHandle& handle);
    void AddSceneTransform(Transform& transform);
    // Binds the property on target and listens for the destruction of both; false (nothing
    // added) when it does not bind.
    bool AddSceneProperty(const GenericBinding& binding, GameObject& target);

    // Rebuilt first when asked; null when there are no stream handles.
    AnimationClip* GetDefaultValuesClip();
    void RebuildDefaultValuesClip();
    bool NeedsDefaultValuesRebuild() const { return m_RebuildDefaultValuesClip != 0; }

    // After every rebinding: handles resolved again, transform accesses refreshed, scene
    // properties bound again on their targets.
    void Rebind(const AnimatorStreamBindings& bindings);
    void RefreshTransformAccess();
    void ReadSceneProperties();
    void WriteSceneProperties();

    // A job's write of a scene property value.
    void SetScenePropertyValue(size_t index, float value);

    dynamic_array<AnimatorStreamHandle>& GetStreamHandles() { return m_StreamHandles; }
    const dynamic_array<AnimatorSceneTransform>& GetSceneTransforms() const { return m_SceneTransforms; }
    const dynamic_array<AnimatorSceneProperty>& GetSceneProperties() const { return m_SceneProperties; }

private:
    static void OnObjectEvent(void* userData, Object* sender, int eventCode);
    void OnObjectDestroyed(Object& object);
    void Listen(Object& object);
    void FillDefaultValuesClip(AnimationClip& clip);

    dynamic_array<AnimatorStreamHandle> m_StreamHandles;
    dynamic_array<AnimatorSceneTransform> m_SceneTransforms;
    dynamic_array<AnimatorSceneProperty> m_SceneProperties;
    AnimationClip* m_DefaultValuesClip = nullptr;
    std::uint8_t m_RebuildDefaultValuesClip = 0;
};
