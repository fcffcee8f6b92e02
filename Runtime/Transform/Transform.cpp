/*
 * Carries a transform through creation, loading, saving and clean-up, and moves its local values
 * between the members and its slot in the tree's shared store. Transfer and CheckConsistency work
 * on the members, and AwakeFromLoad pushes them into the slot, so repairs have to be made before
 * that push to reach the store. Jobs may be writing to a store, so its fence is waited for before
 * slots are read or written; the push and pull methods leave that wait to their callers.
 */
#include "Runtime/Transform/Transform.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformHierarchyRepair.h"

#include <cmath>

ZOLVA_IMPLEMENT_CLASS(Transform, 4, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(Transform)

const char* const kTransformChildOutOfBounds = "Transform child out of bounds";

namespace
{
    TransformChangeDispatch::SystemIndex g_HasChangedSystem = TransformChangeDispatch::kInvalidSystem;

    // The serialized forms of the three local values: plain structs under the math type names.
    struct SerializedQuaternion
    {
        DECLARE_SERIALIZE_NO_PPTR(Quaternionf)
        float x, y, z, w;
    };

    struct SerializedVector3
    {
        DECLARE_SERIALIZE_NO_PPTR(Vector3f)
        float x, y, z;
    };

    // The order of the fields is part of the stored layout, so changing it changes the data
    // format.
    template<class TransferFunction>
    void SerializedQuaternion::Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
        TRANSFER(z);
        TRANSFER(w);
    }

    template<class TransferFunction>
    void SerializedVector3::Transfer(TransferFunction& transfer)
    {
        TRANSFER(x);
        TRANSFER(y);
        TRANSFER(z);
    }

    // A reference to a transform that keeps the resolved pointer, like ImmediatePtr<Transform>,
    // and tells when a stored reference named something that could not be resolved to a transform.
    struct TransformReference
    {
        static const char* GetTypeString() { return pptr_detail::TypeString<Transform>(); }
        static constexpr bool MightContainPPtr() { return true; }
        static constexpr bool AllowTypeNameConversion() { return true; }

        Transform* target = nullptr;
        // Set only by a reading transfer; it stays false after writing or write-back.
        bool unresolved = false;

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // On writing this is the id that goes out; on reading it is only a starting value for
            // the stored one to replace.
            InstanceID id = target != nullptr ? target->GetInstanceID() : kInstanceIDNone;
            transfer.TransferPPtrFields(id, 1);
            // Chosen at compile time: a transfer type that has IsWriteBack changes the pointer
            // only in its write-back pass, any other type only while reading.
            if constexpr (requires { transfer.IsWriteBack(); })
            {
                if (transfer.IsWriteBack())
                {
                    Object* pointer = target;
                    pptr_detail::RemapImmediate(id, *TypeOf<Transform>(), pointer);
                    target = static_cast<Transform*>(pointer);
                }
            }
            else
            {
                if (transfer.IsReading())
                {
                    Object* pointer = target;
                    pptr_detail::ResolveImmediate(id, transfer.NeedsInstanceIDRemapping(), transfer.IsLoadingThread(),
                                                  *TypeOf<Transform>(), pointer);
                    // The cast does no check of its own; it relies on the Transform type handed to
                    // the resolver.
                    target = static_cast<Transform*>(pointer);
                    // A stored id of none is a proper null, as a root's parent is. Only a real id
                    // that led to no transform counts as unresolved.
                    unresolved = id != kInstanceIDNone && target == nullptr;
                }
            }
        }
    };
}

// Starts as a parentless transform with identity values in the members and no store;
// GetTransformAccess or AwakeFromLoad has one built later. The link write count of 0 marks the
// kept depth as never counted.
Transform::Transform(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode),
      m_Hierarchy(nullptr),
      m_ParentSlots(nullptr),
      m_HierarchyIndex(0),
      m_CachedDepth(0),
      m_CachedDepthLinkWrites(0),
      m_LocalRotation(0.0f, 0.0f, 0.0f, 1.0f),
      m_LocalPosition(0.0f, 0.0f, 0.0f),
      m_LocalScale(1.0f, 1.0f, 1.0f),
      m_Children(label),
      m_Father(nullptr),
      m_Scene(nullptr)
{
    m_SceneRootNode.previous = nullptr;
    m_SceneRootNode.next = nullptr;
    // The list links nodes and not transforms, so each node needs the way back to its transform.
    m_SceneRootNode.owner = this;
}

// Releases nothing itself: leaving the scene's list and the store is the work of
// MainThreadCleanup, which has to run first.
Transform::~Transform()
{
}

// ---- class set-up ----

void Transform::InitializeClass()
{
    REGISTER_MESSAGE(Transform, kOnDidAddComponent, OnAddComponent, Zolva::Component);
    REGISTER_MESSAGE(Transform, kOnDidRemoveComponent, OnRemoveComponent, Zolva::Component);
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    // The index is kept so that CleanupClass can unregister this same system. The mask holds
    // translation, rotation and scale changes but not the separate local kind.
    g_HasChangedSystem = dispatch.RegisterSystemForType(
        "gHasChangedDeprecatedSystem", TypeOf<Transform>(),
        kTransformChangeTranslationMask | kTransformChangeRotationMask | kTransformChangeScaleMask);
    dispatch.SetHasChangedSystem(g_HasChangedSystem);
}

void Transform::CleanupClass()
{
    // The dispatch may already be gone at shut-down, so it is fetched as a pointer and tested.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->UnregisterSystem(g_HasChangedSystem);
    g_HasChangedSystem = TransformChangeDispatch::kInvalidSystem;
}

void Transform::OnAddComponent(MessageData& data)
{
    Zolva::Component* component = data.GetPointer<Zolva::Component>();
    // A message that carries no component is ignored.
    if (component != nullptr)
        GetTransformChangeDispatch().OnComponentAdded(*this, *component);
}

void Transform::OnRemoveComponent(MessageData& data)
{
    Zolva::Component* component = data.GetPointer<Zolva::Component>();
    if (component != nullptr)
        GetTransformChangeDispatch().OnComponentRemoved(*this, *component);
}

// ---- store access ----

TransformAccess Transform::GetTransformAccess()
{
    // The build comes first because it supplies both the fence to wait for and the slot index
    // returned below.
    if (m_Hierarchy == nullptr)
        BuildHierarchyForTree(*this);
    SyncTransformHierarchyFence(m_Hierarchy);
    return TransformAccess{ m_Hierarchy, m_HierarchyIndex };
}

// Does not wait for the fence, so a caller must do so first or a running job could be using the
// same slot. Without a store there is nothing to do, as the members are then the only copy.
void Transform::PushMirrorsToHierarchy()
{
    if (m_Hierarchy == nullptr)
        return;
    SetLocalTRS(*m_Hierarchy, m_HierarchyIndex, m_LocalPosition, m_LocalRotation, m_LocalScale);
}

// Like the push, this expects the caller to have waited for the fence. Without a store the members
// keep their values.
void Transform::PullMirrorsFromHierarchy()
{
    if (m_Hierarchy == nullptr)
        return;
    const TransformTRS& trs = m_Hierarchy->localTRS[m_HierarchyIndex];
    m_LocalPosition = trs.position.xyz();
    m_LocalRotation = trs.rotation.AsQuaternion();
    m_LocalScale = trs.scale.xyz();
}

Transform* Transform::GetChild(int index, const char** error) const
{
    // With three children, 0 to 2 pass, while -1 and 3 return null. On success the caller's error
    // pointer is left untouched, so it should be set to null beforehand.
    if (index < 0 || (size_t)index >= m_Children.size())
    {
        if (error != nullptr)
            *error = kTransformChildOutOfBounds;
        return nullptr;
    }
    return m_Children[index];
}

// ---- life cycle ----

void Transform::MainThreadCleanup()
{
    if (m_Father == nullptr)
        ZolvaScene::RemoveRootTransform(this);
    if (m_HierarchyIndex == 0 && m_Hierarchy != nullptr)
    {
        // The root takes its store along. Transforms still using it keep their values and get a
        // store of their own when next used.
        TransformHierarchy* h = m_Hierarchy;
        // A job may still be writing the slots that are about to be copied out and destroyed.
        SyncTransformHierarchyFence(h);
        // The count includes the root itself, so the walk starts at 1: with a count of 3 it visits
        // two further slots. It also bounds the walk should the links not end in -1.
        const uint32_t used = h->deepChildCount[0];
        int32_t i = h->nextIndices[0];
        for (uint32_t k = 1; k < used && i != -1; ++k, i = h->nextIndices[i])
        {
            Transform* owner = h->transforms[i];
            // A slot is null once its transform has been cleaned up, and an owner that has since
            // moved to another store must keep that one.
            if (owner != nullptr && owner != this && owner->m_Hierarchy == h)
            {
                // The pull has to come before the store pointer is cleared, because without a
                // store it returns at once and the live values would be lost.
                owner->PullMirrorsFromHierarchy();
                owner->SetHierarchyInternal(nullptr, 0);
            }
        }
        // Done last, when the transforms found in the walk no longer point at the store.
        DestroyTransformHierarchy(h);
    }
    else if (m_Hierarchy != nullptr)
    {
        // A non-root leaves its slot: its memory may be freed (by the deletion worker) before the
        // root's clean-up walks the store, which must then not meet this transform. The slot may
        // already have been freed and given to another transform; leave that one alone.
        TransformHierarchy* h = m_Hierarchy;
        SyncTransformHierarchyFence(h);
        // The index may be stale, so it is checked against the capacity before it is used to read
        // the array.
        if (m_HierarchyIndex < h->capacity && h->transforms[m_HierarchyIndex] == this)
            h->transforms[m_HierarchyIndex] = nullptr;
    }
    // Both pointers are cleared together, since the parent slots are an array of the store.
    m_Hierarchy = nullptr;
    m_ParentSlots = nullptr;
    Super::MainThreadCleanup();
}

void Transform::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    if (m_Hierarchy == nullptr)
        BuildHierarchyForTree(*this);
    SyncTransformHierarchyFence(m_Hierarchy);

    // Only the default mode takes the members as the current values; in other modes the slot keeps
    // what it holds.
    if (mode == kAwakeFromLoadDefault && m_Hierarchy != nullptr)
    {
        PushMirrorsToHierarchy();
        TransformHierarchy& h = *m_Hierarchy;
        // The transform itself reports local and world changes. Its descendants keep their local
        // values and only move in the world, so their mask leaves the local kind out.
        const uint64_t self = StoreSystemsForKinds(h, kTransformChangeLocalMask | kTransformChangeTranslationMask |
                                                          kTransformChangeRotationMask | kTransformChangeScaleMask);
        const uint64_t descendants = StoreSystemsForKinds(h, kTransformChangeTranslationMask | kTransformChangeRotationMask |
                                                                 kTransformChangeScaleMask);
        MarkTransformSlotChanged(h, m_HierarchyIndex, self);
        MarkTransformDescendantsChanged(h, m_HierarchyIndex, descendants);
        // Queued after the marking, so the store is listed with its changes already in place.
        GetTransformChangeDispatch().QueueHierarchy(h);
    }

    if (!m_SceneRootNode.IsInList() && m_Father == nullptr && !IsPersistent())
    {
        // There may be no scene to take a new root, in which case the transform stays unlisted.
        if (ZolvaScene* scene = GetSceneManager().GetSceneForNewRoot())
            ZolvaScene::AddRootTransform(scene, this);
    }
}

void Transform::CheckConsistency()
{
    Super::CheckConsistency();

    // Each bad component is zeroed by itself, so (NaN, 2, 3) becomes (0, 2, 3). This has to
    // precede the length test: a NaN length fails both comparisons below and would leave the
    // rotation unrepaired.
    float* values[3] = { m_LocalRotation.GetPtr(), m_LocalPosition.GetPtr(), m_LocalScale.GetPtr() };
    const int counts[3] = { 4, 3, 3 };
    for (int v = 0; v < 3; ++v)
        for (int c = 0; c < counts[v]; ++c)
            if (!IsFiniteBits(values[v][c]))
                values[v][c] = 0.0f;

    const Quaternionf& q = m_LocalRotation;
    // A length below 1e-5 gives identity, and one within 1e-5 of 1 is left bit for bit. Anything
    // else is divided by its length, so (0, 3, 0, 4) becomes (0, 0.6, 0, 0.8).
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    if (length < 1e-5f)
        m_LocalRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    else if (std::fabs(length - 1.0f) >= 1e-5f)
        m_LocalRotation = Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length);

    // A parent cycle would make every walk up the hierarchy endless.
    RepairParentCycle(*this);

    // FindChildEntry returns the child count when nothing is found, so equality means that the
    // parent does not list this transform yet. It runs after the cycle repair so as to use the
    // parent link that remains.
    if (m_Father != nullptr && m_Father->FindChildEntry(this) == m_Father->GetChildrenCount())
        m_Father->m_Children.push_back(this);

    RepairChildList(*this);
}

void Transform::Reset()
{
    Super::Reset();
    // Only the members are reset; a store that already exists keeps its values until the next
    // push.
    m_LocalRotation = Quaternionf(0.0f, 0.0f, 0.0f, 1.0f);
    m_LocalPosition = Vector3f(0.0f, 0.0f, 0.0f);
    m_LocalScale = Vector3f(1.0f, 1.0f, 1.0f);
}

// ---- serialization ----

template<class TransferFunction>
void Transform::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);

    if (transfer.IsWriting() && m_Hierarchy != nullptr)
    {
        // Without this wait, values from a job still running could be saved half written.
        SyncTransformHierarchyFence(m_Hierarchy);
        PullMirrorsFromHierarchy();
    }

    SerializedQuaternion rotation = { m_LocalRotation.x, m_LocalRotation.y, m_LocalRotation.z, m_LocalRotation.w };
    SerializedVector3 position = { m_LocalPosition.x, m_LocalPosition.y, m_LocalPosition.z };
    SerializedVector3 scale = { m_LocalScale.x, m_LocalScale.y, m_LocalScale.z };
    transfer.Transfer(rotation, "m_LocalRotation", 0x200000);
    transfer.Transfer(position, "m_LocalPosition", 0x200000);
    transfer.Transfer(scale, "m_LocalScale", 0x200000);
    if (transfer.IsReading())
    {
        // Taken over as stored, even when not of unit length or not finite; CheckConsistency deals
        // with that.
        m_LocalRotation = Quaternionf(rotation.x, rotation.y, rotation.z, rotation.w);
        m_LocalPosition = Vector3f(position.x, position.y, position.z);
        m_LocalScale = Vector3f(scale.x, scale.y, scale.z);
    }

    // Cloning rebuilds the links itself.
    if ((transfer.GetFlags() & kTransferFlagCloneWrite) == 0)
    {
        // The members are bare pointers, so the links travel through temporary references that
        // know how to turn a pointer into an id and back.
        dynamic_array<TransformReference> children(kMemTempAlloc);
        // Passes that do not read, write-back included, need the present links as their input.
        if (!transfer.IsReading())
        {
            children.resize_initialized(m_Children.size());
            for (size_t i = 0; i < m_Children.size(); ++i)
                children[i].target = m_Children[i];
        }
        transfer.Transfer(children, "m_Children", kTransferMetaStrongReference | 1);
        // A stored layout without the field leaves the list as it is.
        const bool childrenPresent = !transfer.IsConvertingTypeTree() || transfer.DidReadLastProperty();

        TransformReference father;
        // Starting from the present parent means that a layout without this field leaves the link
        // as it is.
        father.target = m_Father;
        transfer.Transfer(father, "m_Father", 1);

        // Where the transfer type has IsWriteBack, that alone decides whether the links are
        // stored; otherwise reading does.
        bool storeBack = transfer.IsReading();
        if constexpr (requires { transfer.IsWriteBack(); })
            storeBack = transfer.IsWriteBack();
        if (storeBack)
        {
            if (childrenPresent)
            {
                // Every entry is assigned just below, so the new ones need no initial value. A
                // child that could not be resolved comes in as null.
                m_Children.resize_uninitialized(children.size());
                for (size_t i = 0; i < children.size(); ++i)
                    m_Children[i] = children[i].target;
            }
            // Goes through SetFatherLink so that the link write count rises and depths kept on
            // transforms are counted again.
            SetFatherLink(father.target);
        }
        // The target is null in this case, so the link set above has already made the transform a
        // root; this only reports it.
        if (father.unresolved)
            ErrorStringInstance("Transform parent can't be loaded; the transform is made a root", GetInstanceID());
    }

    if (transfer.IsReading() && m_Hierarchy != nullptr)
    {
        // The slot may be in use by a job, and the push itself does not wait.
        SyncTransformHierarchyFence(m_Hierarchy);
        PushMirrorsToHierarchy();
    }
}
// Transfer is a template defined in this source file, so its instantiations have to be made here
// for other code to link against them.
INSTANTIATE_TEMPLATE_TRANSFER(Transform)
