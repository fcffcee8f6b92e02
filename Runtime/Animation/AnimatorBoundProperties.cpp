/*
 * Connects the handles that animation jobs hold to the values and objects behind them. Stream
 * handles become indices by searching the skeleton or the binding lists, and a generated clip
 * gives them placeholder curves; scene entries point straight at objects and go through a
 * transform access or a bound curve. Destruction events blank scene entries in place, so positions
 * in the arrays stay stable. Handles are added first, the clip is then fetched so that its curves
 * join the bindings, and Rebind resolves everything against the resulting layout. Release has to
 * run before destruction if a clip was built, because the destructor only removes callbacks.
 */
#include "Runtime/Animation/AnimatorBoundProperties.h"

#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AvatarBinding.h"
#include "Runtime/Animation/GenericBindings.h"
#include "Runtime/Animation/Movara/Skeleton.h"
#include "Runtime/BaseClasses/ClassRegistry.h"
#include "Runtime/BaseClasses/EventManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
    // The clip exists only at run time: never saved, shown or unloaded with a scene.
    const int kDefaultValuesClipHideFlags = 61;

    // Linear search in which the first match wins; a null list or no match gives -1. Both hashes
    // must agree: with (path 7, attribute 3) at 0 and (path 7, attribute 5) at 1, a search for 7
    // and 5 returns 1.
    std::int32_t StreamListIndex(const GenericBinding* list, std::uint64_t count, std::uint32_t path, std::uint32_t attribute)
    {
        if (list == nullptr)
            return -1;
        // Value indices are 32-bit; a longer list cannot be addressed past that.
        const std::uint64_t bounded = count < 0x7fffffffu ? count : 0x7fffffffu;
        for (std::uint64_t i = 0; i < bounded; ++i)
            if (list[i].path == path && list[i].attribute == attribute)
                return std::int32_t(i);
        return -1;
    }

    // The key values are placeholders running from 0 at time 0 to 1 at time 1. What counts is that
    // a curve exists, since that is what creates the binding.
    AnimationCurveVec3 BoundPropertyVectorCurve()
    {
        AnimationCurveVec3 curve(kMemAnimation);
        curve.AddKey(KeyframeTpl<Vector3f>(0.0f, Vector3f(0.0f, 0.0f, 0.0f)));
        curve.AddKey(KeyframeTpl<Vector3f>(1.0f, Vector3f(1.0f, 1.0f, 1.0f)));
        return curve;
    }
} // namespace

// The class ID picks the route: Transform handles go through the skeleton, all others through a
// binding list. Some paths return without touching the indices, which is why they must already be
// -1 on entry.
void ResolveStreamHandle(AnimatorStreamHandle& handle, const AnimatorStreamBindings& bindings)
{
    if (handle.m_ClassID == TypeOf<Transform>()->classID)
    {
        const movara::animation::Skeleton* skeleton = bindings.m_Skeleton;
        if (skeleton == nullptr)
        {
            WarningString(("Could not resolve '" + handle.m_Path +
                "' because the avatar is invalid. Please assign a valid Avatar or create one with AvatarBuilder.").c_str());
            return;
        }
        const std::int32_t node = movara::animation::SkeletonFindNode(*skeleton, handle.m_PathHash);
        // Cleared before the node is tested, so a handle whose node is not found cannot keep a
        // value index from an earlier layout.
        handle.m_ValueIndex = -1;
        handle.m_SkeletonNodeIndex = node;
        if (node == -1)
        {
            WarningString(("Could not resolve '" + handle.m_Path + "' because it is not a child Transform in the Animator hierarchy.").c_str());
            return;
        }
        // A node past the value table has no values bound.
        const SkeletonNodeValueIndex* nodeValues =
            bindings.m_NodeIndices != nullptr && std::uint32_t(node) < bindings.m_NodeIndexCount ? &bindings.m_NodeIndices[node] : nullptr;
        // A node without values still counts as found: with m_NodeIndexCount 3, node 4 keeps its
        // skeleton index, gets value index -1 and logs nothing. Node -1 has already returned
        // above, so the unsigned comparison only sees real nodes.
        switch (handle.m_AttributeOrKind)
        {
            case kStreamTransformPosition: handle.m_ValueIndex = nodeValues != nullptr ? nodeValues->position : -1; break;
            case kStreamTransformScale: handle.m_ValueIndex = nodeValues != nullptr ? nodeValues->scale : -1; break;
            // Both kinds address the same rotation value, so they share one index.
            case kStreamTransformRotation:
            case kStreamTransformEuler: handle.m_ValueIndex = nodeValues != nullptr ? nodeValues->rotation : -1; break;
            default:
                WarningString(("Could not resolve '" + handle.m_Path + "' for property " + handle.m_Property).c_str());
                break;
        }
        return;
    }
    // A property that is not found ends with -1 and no warning. Each list counts from 0, so an
    // index means something only together with the value type: index 2 of a float handle and index
    // 2 of an integer handle are different values.
    switch (handle.m_ValueType)
    {
        // Bools and the active state are looked up in the float list, not in lists of their own.
        case kStreamValueFloat:
        case kStreamValueBool:
        case kStreamValueGameObjectActive:
            handle.m_ValueIndex = StreamListIndex(bindings.m_FloatBindings, bindings.m_FloatBindingCount, handle.m_PathHash, handle.m_AttributeOrKind);
            break;
        // Integer curves have a list of their own in our clip sets.
        case kStreamValueInt:
        case kStreamValueEnum:
            handle.m_ValueIndex = StreamListIndex(bindings.m_IntBindings, bindings.m_IntBindingCount, handle.m_PathHash, handle.m_AttributeOrKind);
            break;
        case kStreamValueObjectReference:
            handle.m_ValueIndex = StreamListIndex(bindings.m_ObjectReferenceBindings, bindings.m_ObjectReferenceBindingCount, handle.m_PathHash,
                handle.m_AttributeOrKind);
            break;
        default:
            break;
    }
}

AnimatorBoundPropertyCache::AnimatorBoundPropertyCache()
    : m_StreamHandles(kMemAnimation), m_SceneTransforms(kMemAnimation), m_SceneProperties(kMemAnimation)
{
}

// Registered callbacks carry this cache's address as user data, so they have to go before the
// memory does. The default-values clip is not destroyed here.
AnimatorBoundPropertyCache::~AnimatorBoundPropertyCache()
{
    UnregisterNotifications();
}

// Forgets the entries and the clip pointer without removing callbacks or destroying the clip, so
// it belongs on a new cache or after Release.
void AnimatorBoundPropertyCache::Init()
{
    m_StreamHandles.clear();
    m_SceneTransforms.clear();
    m_SceneProperties.clear();
    m_DefaultValuesClip = nullptr;
    m_RebuildDefaultValuesClip = 0;
}

void AnimatorBoundPropertyCache::Release()
{
    // The pointer is nulled afterwards, so a second Release does not destroy the clip twice.
    if (m_DefaultValuesClip != nullptr)
        DestroySingleObject(m_DefaultValuesClip);
    m_DefaultValuesClip = nullptr;
    UnregisterNotifications();
}

// Without its callback an entry would not hear of its object's destruction, so the entry lets go
// of the object too: nothing is written to it or unregistered from it later.
void AnimatorBoundPropertyCache::UnregisterNotifications()
{
    for (AnimatorSceneTransform& entry : m_SceneTransforms)
        if (entry.m_Transform != nullptr)
        {
            // The callback comes off first, because blanking the entry loses the pointer needed to
            // remove it.
            EventManager::RemoveCallback(*entry.m_Transform, &OnObjectEvent, this);
            entry = AnimatorSceneTransform();
        }
    for (AnimatorSceneProperty& entry : m_SceneProperties)
    {
        if (entry.m_Target != nullptr)
            EventManager::RemoveCallback(*entry.m_Target, &OnObjectEvent, this);
        entry.m_Target = nullptr;
        if (entry.m_BoundObject != nullptr)
        {
            // The bound object can differ from the target and has a registration of its own.
            // Clearing the bound curve and m_BoundObject together makes later reads and writes
            // skip the entry.
            EventManager::RemoveCallback(*entry.m_BoundObject, &OnObjectEvent, this);
            entry.m_Bound = BoundCurve{ nullptr, kBindUnbound, nullptr, nullptr, 0 };
        }
        entry.m_BoundObject = nullptr;
    }
}

// Keeps one registration per object, however many entries name it. Two properties on one game
// object give one callback, and OnObjectDestroyed then clears both entries.
void AnimatorBoundPropertyCache::Listen(Object& object)
{
    if (!EventManager::HasCallback(object, &OnObjectEvent, this))
        EventManager::AddCallback(object, &OnObjectEvent, this);
}

// Static so that it can serve as a plain callback; userData carries the cache back in. Adding,
// testing and removing all have to use this same function and user data pair.
void AnimatorBoundPropertyCache::OnObjectEvent(void* userData, Object* sender, int eventCode)
{
    if (eventCode == kObjectEventWillDestroy && userData != nullptr && sender != nullptr)
        static_cast<AnimatorBoundPropertyCache*>(userData)->OnObjectDestroyed(*sender);
}

// Walks every entry, since one object may appear in several. Slots are emptied rather than erased
// because SetScenePropertyValue addresses them by position.
void AnimatorBoundPropertyCache::OnObjectDestroyed(Object& object)
{
    for (AnimatorSceneTransform& entry : m_SceneTransforms)
        if (entry.m_Transform == &object)
            entry = AnimatorSceneTransform();
    for (AnimatorSceneProperty& entry : m_SceneProperties)
    {
        // The two tests are independent: the game object and the bound object may go separately,
        // and one object could fill both roles.
        if (entry.m_Target == &object)
            entry.m_Target = nullptr;
        if (entry.m_BoundObject == &object)
        {
            entry.m_Bound = BoundCurve{ nullptr, kBindUnbound, nullptr, nullptr, 0 };
            entry.m_BoundObject = nullptr;
        }
    }
}

// The copy keeps the caller's indices until the next Rebind resolves it against a layout.
void AnimatorBoundPropertyCache::AddStreamHandle(const AnimatorStreamHandle& handle)
{
    m_StreamHandles.push_back(handle);
    m_RebuildDefaultValuesClip = 1;
}

// Adding the same transform twice makes two entries that share one callback.
void AnimatorBoundPropertyCache::AddSceneTransform(Transform& transform)
{
    AnimatorSceneTransform entry;
    entry.m_Transform = &transform;
    entry.m_Access = transform.GetTransformAccess();
    m_SceneTransforms.push_back(entry);
    Listen(transform);
}

bool AnimatorBoundPropertyCache::AddSceneProperty(const GenericBinding& binding, GameObject& target)
{
    GenericBindingContext* context = GetGenericBindingContext();
    if (context == nullptr)
        return false;
    AnimatorSceneProperty entry;
    entry.m_Binding = binding;
    // Binding is tried on a local entry before anything is stored, so a failure leaves neither a
    // slot nor a callback behind.
    if (BindCurve(*context, binding, target, entry.m_Bound) == nullptr)
        return false;
    entry.m_BoundObject = entry.m_Bound.targetObject;
    entry.m_Target = &target;
    m_SceneProperties.push_back(entry);
    Listen(target);
    if (entry.m_BoundObject != nullptr)
        Listen(*entry.m_BoundObject);
    return true;
}

// The cache keeps ownership of the clip. Later rebuilds refill the same object, so the pointer
// holds until Release.
AnimationClip* AnimatorBoundPropertyCache::GetDefaultValuesClip()
{
    RebuildDefaultValuesClip();
    return m_DefaultValuesClip;
}

void AnimatorBoundPropertyCache::RebuildDefaultValuesClip()
{
    // With no handles the clip is not created. With handles but no request pending, the existing
    // clip is left as it is.
    if (m_StreamHandles.empty() || m_RebuildDefaultValuesClip == 0)
        return;
    if (m_DefaultValuesClip == nullptr)
    {
        m_DefaultValuesClip = CreateObjectFromCode<AnimationClip>(kMemAnimation);
        m_DefaultValuesClip->SetHideFlags(kDefaultValuesClipHideFlags);
    }
    FillDefaultValuesClip(*m_DefaultValuesClip);
    m_RebuildDefaultValuesClip = 0;
}

void AnimatorBoundPropertyCache::FillDefaultValuesClip(AnimationClip& clip)
{
    // The clip object is reused, so old curves must go first or they would pile up beside the new
    // ones.
    clip.ClearCurves();
    const std::int32_t transformClass = TypeOf<Transform>()->classID;
    for (const AnimatorStreamHandle& handle : m_StreamHandles)
    {
        if (handle.m_ClassID == transformClass)
        {
            switch (handle.m_AttributeOrKind)
            {
                case kStreamTransformPosition: clip.AddPositionCurve(BoundPropertyVectorCurve(), handle.m_Path); break;
                case kStreamTransformScale: clip.AddScaleCurve(BoundPropertyVectorCurve(), handle.m_Path); break;
                case kStreamTransformRotation:
                {
                    // Like the vector curves, these keys exist to bind the rotation and are not
                    // meant as a pose.
                    AnimationCurveQuat curve(kMemAnimation);
                    curve.AddKey(KeyframeTpl<Quaternionf>(0.0f, Quaternionf(0.0f, 0.0f, 0.0f, 1.0f)));
                    curve.AddKey(KeyframeTpl<Quaternionf>(1.0f, Quaternionf(1.0f, 1.0f, 1.0f, 1.0f)));
                    clip.AddRotationCurve(curve, handle.m_Path);
                    break;
                }
                default: break;
            }
            continue;
        }
        switch (handle.m_ValueType)
        {
            case kStreamValueFloat:
            case kStreamValueBool:
            case kStreamValueGameObjectActive:
            case kStreamValueInt:
            case kStreamValueEnum:
            {
                // Class ID 0 or an unregistered class yields no type. The handle is then skipped
                // without a curve, and the loop goes on with the next one.
                const RTTI* type = handle.m_ClassID != 0 ? GetClassRegistry().FindRTTIByClassID(handle.m_ClassID) : nullptr;
                if (type == nullptr)
                    break;
                AnimationCurve curve(kMemAnimation);
                curve.AddKey(Keyframe(0.0f, 0.0f));
                curve.AddKey(Keyframe(1.0f, 1.0f));
                clip.AddFloatCurve(curve, handle.m_Path, type, handle.m_Property, PPtr<MonoScript>(handle.m_Script));
                break;
            }
            default: break;
        }
    }
    // Finished: the bindings and constant are built from the new curves.
    clip.ClipWasModified(true);
    clip.GenerateClipConstant();
}

// Must run whenever the value layout changes, since indices from the old layout would address
// other values in the new one.
void AnimatorBoundPropertyCache::Rebind(const AnimatorStreamBindings& bindings)
{
    for (AnimatorStreamHandle& handle : m_StreamHandles)
    {
        // Resetting here meets ResolveStreamHandle's precondition, so a handle that no longer
        // resolves ends at -1 instead of keeping its old index.
        handle.m_ValueIndex = -1;
        handle.m_SkeletonNodeIndex = -1;
        ResolveStreamHandle(handle, bindings);
    }
    RefreshTransformAccess();
    GenericBindingContext* context = GetGenericBindingContext();
    for (AnimatorSceneProperty& entry : m_SceneProperties)
    {
        // Entries whose game object is gone stay in place unbound. Without a binding context,
        // scene properties keep their present curves.
        if (context == nullptr || entry.m_Target == nullptr)
            continue;
        BindCurve(*context, entry.m_Binding, *entry.m_Target, entry.m_Bound);
        // Binding again can land on another object, for example a replaced component. That object
        // needs its own destruction callback, or the entry could outlive it with a dangling
        // pointer.
        if (entry.m_Bound.targetObject != nullptr && entry.m_Bound.targetObject != entry.m_BoundObject)
        {
            entry.m_BoundObject = entry.m_Bound.targetObject;
            Listen(*entry.m_BoundObject);
        }
    }
}

// m_Access is a stored copy, so it is fetched again from each transform that is still alive.
void AnimatorBoundPropertyCache::RefreshTransformAccess()
{
    for (AnimatorSceneTransform& entry : m_SceneTransforms)
        if (entry.m_Transform != nullptr)
            entry.m_Access = entry.m_Transform->GetTransformAccess();
}

// Overwrites m_Value but leaves m_Changed alone, so it belongs before the jobs' writes. If 0.5 is
// set and this runs before WriteSceneProperties, the 0.5 is lost and the object's own value is
// written back.
void AnimatorBoundPropertyCache::ReadSceneProperties()
{
    for (AnimatorSceneProperty& entry : m_SceneProperties)
        if (entry.m_Bound.bindType >= kBindFloat && entry.m_BoundObject != nullptr)
            entry.m_Value = GetBoundCurveFloatValue(entry.m_Bound);
}

// Only stores the value and marks it; the object changes at the next WriteSceneProperties. An
// index past the end is ignored.
void AnimatorBoundPropertyCache::SetScenePropertyValue(size_t index, float value)
{
    if (index >= m_SceneProperties.size())
        return;
    m_SceneProperties[index].m_Value = value;
    m_SceneProperties[index].m_Changed = 1;
}

void AnimatorBoundPropertyCache::WriteSceneProperties()
{
    for (AnimatorSceneProperty& entry : m_SceneProperties)
    {
        // An entry whose object went away keeps its place but writes nothing.
        if (entry.m_Bound.bindType < kBindFloat || entry.m_Changed == 0 || entry.m_BoundObject == nullptr || entry.m_Target == nullptr)
            continue;
        SetBoundCurveFloatValue(entry.m_Bound, entry.m_Value);
        // Clearing the mark makes each set value go out once, so a later call does not overwrite
        // what other code has since given the property.
        entry.m_Changed = 0;
    }
    // Jobs wrote the scene transforms' stores directly: hand them to the change dispatch.
    for (const AnimatorSceneTransform& entry : m_SceneTransforms)
        if (entry.m_Transform != nullptr)
            QueueTransformChanges(*entry.m_Transform);
}
