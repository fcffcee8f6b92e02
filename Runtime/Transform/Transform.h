#pragma once

// Transform: the component every game object carries. It holds the links to its parent and
// children, its slot in its tree's store (TransformHierarchy.h), its place in its scene's list of
// root transforms, and the serialized copies of its local position, rotation and scale. The live
// values are the store's; the copies are refreshed from it before every write and pushed into it
// after every read.

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/SceneManager/SceneRootList.h"
#include "Runtime/Serialization/TransferForward.h"
#include "Runtime/Transform/TransformAccess.h"

#include <atomic>
#include <cstdint>
#include <cstring>
#include <emmintrin.h>

class ZolvaScene;
struct TransformHierarchy;
struct MessageData;

class Transform : public Zolva::Component
{
    ZOLVA_DECLARE_CLASS(Transform, Zolva::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    typedef dynamic_array<Transform*> TransformComList;

    Transform(MemLabelId label, ObjectCreationMode mode);
    ~Transform() override;

    // Registers the has-changed system and the component add/remove handlers; undone at shut-down.
    static void InitializeClass();
    static void CleanupClass();

    // ---- life cycle ----
    // Leaves the scene's root list (when a root) and the store (a root destroys it).
    void MainThreadCleanup() override;
    // Builds the tree's store when there is none; mode 0 pushes the serialized copies in and marks
    // the transform changed; a parentless transform joins a scene's root list.
    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    // Repairs after loading: non-finite values, rotation length, parent and child links, cycles.
    void CheckConsistency() override;
    // Identity rotation, zero position, unit scale in the serialized copies.
    void Reset() override;
    // Called when this component has just replaced another transform component of its game object.
    virtual void ResetAfterTransformReplacement() {}

    // ---- store access ----
    // Waits for the store's fence and returns {store, slot}. A transform whose tree has no store
    // yet (made in code, never awakened) gets one first.
    TransformAccess GetTransformAccess();
    // Without waiting: for callers inside jobs or that synchronized already.
    TransformAccess GetTransformAccessUnsynced() const { return TransformAccess{ m_Hierarchy, m_HierarchyIndex }; }
    TransformHierarchy* GetHierarchyInternal() const { return m_Hierarchy; }
    uint32_t GetHierarchyIndexInternal() const { return m_HierarchyIndex; }
    void SetHierarchyInternal(TransformHierarchy* hierarchy, uint32_t index)
    {
        m_Hierarchy = hierarchy;
        m_ParentSlots = hierarchy != nullptr ? hierarchy->parentIndices : nullptr;
        m_HierarchyIndex = index;
    }

    // Writes the serialized copies into the slot / reads the slot back into them.
    void PushMirrorsToHierarchy();
    void PullMirrorsFromHierarchy();

    // ---- links ----
    Transform* GetParent() const { return m_Father; }
    size_t GetChildrenCount() const { return m_Children.size(); }
    // m_Children[index], or null with error "Transform child out of bounds" for a bad index.
    Transform* GetChild(int index, const char** error = nullptr) const;
    const TransformComList& GetChildrenInternal() const { return m_Children; }
    TransformComList& GetChildrenInternal() { return m_Children; }
    void SetFatherInternal(Transform* father) { SetFatherLink(father); }

    // Scene root list.
    SceneRootListNode& GetSceneRootNode() { return m_SceneRootNode; }
    const SceneRootListNode& GetSceneRootNode() const { return m_SceneRootNode; }
    ZolvaScene* GetSceneInternal() const { return m_Scene; }
    void SetSceneInternal(ZolvaScene* scene) { m_Scene = scene; }

    // ---- hierarchy changes ----
    // True when p is the parent afterwards (also when it already was); false when refused.
    bool SetParent(Transform* newParent, bool worldPositionStays = true);
    // Moves the transform within its parent's children; nothing for a root.
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling() { SetSiblingIndex(2147483647); }
    int GetSiblingIndex() const;
    Transform& GetRoot();
    // Main thread only: the answer is kept on the transform until any parent link changes.
    int GetHierarchyDepth() const;
    // The scene of the tree: this transform's own when it is listed, else its root's.
    ZolvaScene* GetScene() const;
    // Position of child in m_Children, or the count when absent.
    size_t FindChildEntry(const Transform* child) const;
    // Slot of the last transform of this subtree in pre-order.
    uint32_t GetLastDescendantIndex() const;
    Transform* FindRelativeTransformWithPath(const char* path, bool activeOnly);

    // ---- queries ----
    Vector3f GetLocalPosition();
    Quaternionf GetLocalRotation();
    Vector3f GetLocalScale();
    // A root's world position is its local one. A store's root is always its slot 0, so that
    // case is read here, without a call, when no job is pending on the store (the engine's most
    // frequent query); everything else takes the full path.
    Vector3f GetPosition()
    {
        const TransformHierarchy* h = m_Hierarchy;
        if (m_HierarchyIndex == 0 && h != nullptr && h->fence.group == nullptr)
            return h->localTRS[0].position.xyz();
        return GetPositionFullPath();
    }
    Quaternionf GetRotation();
    Vector3f GetWorldScaleLossy();
    Matrix4x4f GetLocalToWorldMatrix();
    // A root's matrix, from its slot 0 as the position above, is built here without a call (the
    // audio update asks for hundreds a frame); everything else takes the full path.
    void GetLocalToWorldMatrix(Matrix4x4f& out)
    {
        const TransformHierarchy* h = m_Hierarchy;
        if (m_HierarchyIndex == 0 && h != nullptr && h->fence.group == nullptr)
        {
            const TransformTRS& slot = h->localTRS[0];
            out.SetTRS(slot.position.xyz(), slot.rotation.AsQuaternion(), slot.scale.xyz());
            return;
        }
        GetLocalToWorldMatrixFullPath(out);
    }
    // The root slot values a kept matrix was built from, for a caller asking every frame.
    struct KeptMatrixSource
    {
        TransformTRS values;
        bool known = false;
    };
    // Bit for bit, sixteen bytes at a time (both are 16-byte aligned): one test, no early outs.
    static bool SameSlotValues(const TransformTRS& a, const TransformTRS& b)
    {
        const __m128i* x = reinterpret_cast<const __m128i*>(&a);
        const __m128i* y = reinterpret_cast<const __m128i*>(&b);
        const __m128i same = _mm_and_si128(_mm_and_si128(_mm_cmpeq_epi32(_mm_load_si128(x), _mm_load_si128(y)),
                                                         _mm_cmpeq_epi32(_mm_load_si128(x + 1), _mm_load_si128(y + 1))),
                                           _mm_cmpeq_epi32(_mm_load_si128(x + 2), _mm_load_si128(y + 2)));
        return _mm_movemask_epi8(same) == 0xFFFF;
    }
    // As above into a matrix the caller keeps from its last call with the same `kept`: a root
    // whose slot still holds those values (bit for bit) leaves it as it is, as it would be built
    // the same; anything else is built (a transform that is not a root forgets the values).
    void GetLocalToWorldMatrix(Matrix4x4f& out, KeptMatrixSource& kept)
    {
        const TransformHierarchy* h = m_Hierarchy;
        if (m_HierarchyIndex == 0 && h != nullptr && h->fence.group == nullptr)
        {
            const TransformTRS& slot = h->localTRS[0];
            if (kept.known && SameSlotValues(slot, kept.values))
                return;
            out.SetTRS(slot.position.xyz(), slot.rotation.AsQuaternion(), slot.scale.xyz());
            kept.values = slot;
            kept.known = true;
            return;
        }
        kept.known = false;
        GetLocalToWorldMatrixFullPath(out);
    }
    // The world position, and the matrix as the call above makes it: a root's slot is read once
    // for both, for a caller that asks for the two every frame.
    Vector3f GetPositionAndLocalToWorldMatrix(Matrix4x4f& out, KeptMatrixSource& kept)
    {
        const TransformHierarchy* h = m_Hierarchy;
        if (m_HierarchyIndex == 0 && h != nullptr && h->fence.group == nullptr)
        {
            const TransformTRS& slot = h->localTRS[0];
            if (!kept.known || !SameSlotValues(slot, kept.values))
            {
                out.SetTRS(slot.position.xyz(), slot.rotation.AsQuaternion(), slot.scale.xyz());
                kept.values = slot;
                kept.known = true;
            }
            return slot.position.xyz();
        }
        kept.known = false;
        const Vector3f position = GetPositionFullPath();
        GetLocalToWorldMatrixFullPath(out);
        return position;
    }
    Matrix4x4f GetWorldToLocalMatrix();
    Matrix4x4f GetLocalToWorldMatrixNoScale();
    Matrix4x4f GetWorldToLocalMatrixNoScale();
    Vector3f TransformPoint(const Vector3f& point);
    Vector3f TransformDirection(const Vector3f& direction);
    Vector3f InverseTransformPoint(const Vector3f& point);
    Vector3f InverseTransformDirection(const Vector3f& direction);

    // ---- setters (each marks the kinds of change on this transform and its descendants) ----
    void SetLocalPosition(const Vector3f& position);
    void SetLocalRotation(const Quaternionf& rotation);
    void SetLocalScale(const Vector3f& scale);
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void SetPositionAndRotation(const Vector3f& position, const Quaternionf& rotation);
    // Rotation by angle radians about a world axis.
    void RotateAroundInternal(const Vector3f& worldAxis, float angle);
    // As SetPosition / SetRotation without listing the store (the caller queues).
    void SetPositionWithoutQueue(const Vector3f& position);
    void SetRotationWithoutQueue(const Quaternionf& rotation);
    // Local writes that add or remove change systems; none of them lists the store.
    void SetLocalPositionAddingSystems(const Vector3f& position, uint64_t systems);
    void SetLocalRotationAddingSystems(const Quaternionf& rotation, uint64_t systems);
    void SetLocalScaleAddingSystems(const Vector3f& scale, uint64_t systems);
    void SetLocalPositionExcludingSystems(const Vector3f& position, uint64_t systems);
    // World position, rotation and a rotation-scale matrix W expressed in the frame of rotation
    // (W = Rm(conjugate rotation) * world matrix). Returns whether anything changed; no queueing.
    bool SetPositionRotationAndScaleMatrix(const Vector3f& position, const Quaternionf& rotation, const Matrix3x3f& worldRotationScale);

    // ---- messages ----
    void OnAddComponent(MessageData& data);
    void OnRemoveComponent(MessageData& data);

    // Serialized copies (valid while no store exists, or after PullMirrorsFromHierarchy).
    const Vector3f& GetSerializedLocalPosition() const { return m_LocalPosition; }
    const Quaternionf& GetSerializedLocalRotation() const { return m_LocalRotation; }
    const Vector3f& GetSerializedLocalScale() const { return m_LocalScale; }
    void SetSerializedLocalValues(const Vector3f& position, const Quaternionf& rotation, const Vector3f& scale)
    {
        m_LocalPosition = position;
        m_LocalRotation = rotation;
        m_LocalScale = scale;
    }

private:
    Vector3f GetPositionFullPath();
    void GetLocalToWorldMatrixFullPath(Matrix4x4f& out);
    // Position and rotation brought into the parent's space, for the world setters.
    void SetPositionInternal(const Vector3f& position, bool queue);
    void SetRotationInternal(const Quaternionf& rotation, bool queue);

    // Every write of a parent link goes through here, so that kept depths know to recount.
    void SetFatherLink(Transform* father)
    {
        m_Father = father;
        s_ParentLinkWrites.fetch_add(1, std::memory_order_relaxed);
    }

    // Counts parent link writes in the whole process (from 1): a depth counted at the current value
    // still holds.
    static std::atomic<uint64_t> s_ParentLinkWrites;

    TransformHierarchy* m_Hierarchy;
    // The store's parent slot array (m_Hierarchy->parentIndices, set with it): a world query
    // addresses its first parent from this component's line without waiting for the store's.
    const int32_t* m_ParentSlots;
    uint32_t m_HierarchyIndex;
    // The depth last counted, beside the fields every query reads anyway, and the link write
    // count it was counted at (0: never).
    mutable int32_t m_CachedDepth;
    mutable uint64_t m_CachedDepthLinkWrites;
    Quaternionf m_LocalRotation;
    Vector3f m_LocalPosition;
    Vector3f m_LocalScale;
    TransformComList m_Children;
    Transform* m_Father;
    SceneRootListNode m_SceneRootNode;
    ZolvaScene* m_Scene;
};

// The first transform in the scene that the path names (active game objects only), or null.
Transform* FindTransformWithPath(const char* path);
// True when parent is the transform itself or one of its ancestors.
bool Internal_IsChildOrSameTransform(const Transform& transform, const Transform& parent);
// Removes the transform and its subtree from its parent while its game object is destroyed.
void DetachTransformForDestroy(Transform& transform);
// Sends the message to the game object of the transform and then, depth-first in child order, to
// those of all its descendants.
void SendMessageToSubtree(Transform& transform, const MessageIdentifier& message, MessageData& data);

// Text the script binding raises for a bad child index.
extern const char* const kTransformChildOutOfBounds;
