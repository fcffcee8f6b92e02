/*
 * Ties an animation set and an avatar to a live transform hierarchy. Creation hashes the
 * hierarchy's paths, resolves them to transforms, skeleton nodes and component properties, and
 * reads a default for what it bound; the writers then push evaluated values and poses back through
 * those bindings. Transform values are found by rank, a running number per value group, so
 * creators and writers walk the bindings in the same order and count unbound ones too. Transform
 * writes go straight into the packed hierarchy storage, with change marks gathered per store and
 * published at the end. Finished bindings sit in two global lists, through which a destruction
 * callback nulls their pointers; Destroy takes them out again and needs the allocator that created
 * them.
 */
#include "Runtime/Animation/AvatarBinding.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/GenericBindings.h"
#include "Runtime/Animation/Movara/Skeleton.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/RotationOrder.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Transform/TransformMath.h"
#include "Runtime/Utilities/CRC32.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

using movara::animation::AvatarConstant;
using movara::animation::Skeleton;
using movara::animation::SkeletonPose;
using movara::animation::ValueArray;
using movara::animation::ValueArrayConstant;
using movara::memory::RuntimeBaseAllocator;

namespace
{
    // ---- destroyed transforms ----

    // The live bindings; a destroyed transform is cleared from each of them.
    std::vector<SkeletonBinding*>* g_LiveSkeletonBindings = nullptr;
    std::vector<CurveBindings*>* g_LiveCurveBindings = nullptr;
    TransformHierarchyChangeDispatch::SystemIndex g_AvatarBindingDestroySystem = TransformHierarchyChangeDispatch::kInvalidSystem;

    // Transform records hold the transform in both pointer fields, so both are compared and both
    // are cleared. The writers take a null targetPtr as nothing to write.
    void ClearBoundTransform(BoundCurve& record, const Transform* transform)
    {
        // The kind stays: the records after it keep their ranks.
        if (record.targetObject == transform || record.targetPtr == transform)
        {
            record.targetPtr = nullptr;
            record.targetObject = nullptr;
        }
    }

    // Runs when watched transforms are destroyed. It scans the live bindings once per destroyed
    // transform, so the cost grows with the number of destroyed transforms times the bound
    // entries.
    void OnAvatarBoundTransformsDestroyed(const TransformAccess* records, uint32_t count)
    {
        for (uint32_t r = 0; r < count; ++r)
        {
            // A record without a store, or whose slot no longer names a transform, gives nothing
            // to compare with.
            if (records[r].hierarchy == nullptr)
                continue;
            const Transform* transform = records[r].hierarchy->transforms[records[r].index];
            if (transform == nullptr)
                continue;
            if (g_LiveSkeletonBindings != nullptr)
                for (SkeletonBinding* binding : *g_LiveSkeletonBindings)
                {
                    // Entries are nulled rather than removed: the array index is the skeleton
                    // node, and WriteSkeletonPose skips null nodes.
                    for (std::uint64_t i = 0; i < binding->m_NodeCount; ++i)
                        if (binding->m_NodeTransforms[i] == transform)
                            binding->m_NodeTransforms[i] = nullptr;
                    for (std::uint64_t i = 0; i < binding->m_ExposedCount; ++i)
                        if (binding->m_ExposedTransforms[i].transform == transform)
                            binding->m_ExposedTransforms[i].transform = nullptr;
                }
            // One transform can sit in several records, for instance one each for position,
            // rotation and scale, so the scan goes on after a match.
            if (g_LiveCurveBindings != nullptr)
                for (CurveBindings* binding : *g_LiveCurveBindings)
                    for (std::uint64_t i = 0; i < binding->m_TransformBindingCount; ++i)
                        ClearBoundTransform(binding->m_TransformBindings[i], transform);
        }
    }

    // The lists are created before the callback is registered, so the callback has them from its
    // first run.
    void RegisterAvatarBindingSystem(void*)
    {
        g_LiveSkeletonBindings = new std::vector<SkeletonBinding*>();
        g_LiveCurveBindings = new std::vector<CurveBindings*>();
        g_AvatarBindingDestroySystem = GetTransformHierarchyChangeDispatch().RegisterSystem("kAvatarBindingDestroyHandle", kHierarchyChangeDestroyed,
            &OnAvatarBoundTransformsDestroyed);
    }

    // The dispatch is fetched by pointer because it may already be gone at shutdown. The callback
    // is withdrawn before the lists it reads are deleted, and the null lists make a later Create
    // or Destroy skip the bookkeeping.
    void UnregisterAvatarBindingSystem(void*)
    {
        if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr())
            dispatch->UnregisterSystem(g_AvatarBindingDestroySystem);
        delete g_LiveSkeletonBindings;
        delete g_LiveCurveBindings;
        g_LiveSkeletonBindings = nullptr;
        g_LiveCurveBindings = nullptr;
    }

    StaticInitRegistration s_AvatarBindingSystemInit(&RegisterAvatarBindingSystem, &UnregisterAvatarBindingSystem, 0);

    // Asks for the destruction callback for one transform. Null is accepted, so callers can pass
    // unbound slots unchecked. The system index is range-checked before use because registration
    // may not have happened or may have failed.
    void WatchBoundTransform(Transform* transform)
    {
        TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatchPtr();
        if (transform == nullptr || dispatch == nullptr || g_AvatarBindingDestroySystem >= TransformHierarchyChangeDispatch::kMaxSystems)
            return;
        // The interest is not withdrawn when a binding is destroyed; the callback then finds no
        // entry that matches.
        dispatch->SetSystemInterested(transform->GetTransformAccess(), g_AvatarBindingDestroySystem, true);
    }

    // Takes a binding out of a live list. A binding that was never added, such as one whose
    // creation failed halfway, leaves the list as it was.
    template<class T>
    void ForgetLive(std::vector<T*>* live, T* binding)
    {
        if (live == nullptr)
            return;
        live->erase(std::remove(live->begin(), live->end(), binding), live->end());
    }

    // ---- hierarchy ----

    const char* BindingTransformName(const Transform& transform)
    {
        // A transform without a game object counts as an empty name, so it adds only its separator
        // to the paths below it.
        const GameObject* gameObject = transform.GetGameObject();
        return gameObject != nullptr ? gameObject->GetName() : "";
    }

    // Looks a path CRC up in the avatar skeleton; -1 when the avatar has no skeleton.
    std::int32_t BindingSkeletonNode(const AvatarConstant& constant, std::uint32_t path)
    {
        const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
        return skeleton != nullptr ? movara::animation::SkeletonFindNode(*skeleton, path) : -1;
    }

    // Searches the avatar's name ids for a CRC; the first match wins and -1 means none. The
    // exposed binding uses the result as a skeleton node index, so the id array has to follow the
    // skeleton's node order.
    std::int32_t BindingNameIndex(const AvatarConstant& constant, std::uint32_t path)
    {
        const std::uint32_t* ids = constant.m_SkeletonNameIDArray.Get();
        if (ids == nullptr)
            return -1;
        for (std::uint32_t i = 0; i < constant.m_SkeletonNameIDCount; ++i)
            if (ids[i] == path)
                return std::int32_t(i);
        return -1;
    }

    // An avatar without a skeleton counts as zero nodes, which lets callers size tables and run
    // loops without a separate null test.
    std::uint32_t BindingSkeletonCount(const AvatarConstant& constant)
    {
        return constant.m_AvatarSkeleton.IsNull() ? 0 : constant.m_AvatarSkeleton->m_Count;
    }

    // Same condition as a humanoid avatar: a human whose skeleton has at least one node.
    bool BindingIsHuman(const AvatarConstant& constant)
    {
        return !constant.m_Human.IsNull() && !constant.m_Human->m_Skeleton.IsNull() && constant.m_Human->m_Skeleton->m_Count > 0;
    }

    // The reverse array is indexed by avatar skeleton node and holds -1 for nodes that are no
    // human bone. The sign test comes first because a negative node cast to unsigned would become
    // a huge index.
    bool BindingIsHumanBone(const AvatarConstant& constant, std::int32_t node)
    {
        return node >= 0 && std::uint32_t(node) < constant.m_HumanSkeletonReverseIndexCount && !constant.m_HumanSkeletonReverseIndexArray.IsNull()
            && constant.m_HumanSkeletonReverseIndexArray[node] != -1;
    }

    // The entries are in depth-first order, so when two transforms share a path the earlier one in
    // the hierarchy is bound.
    const HierarchyTransformEntry* FindEntryByPath(const dynamic_array<HierarchyTransformEntry>& entries, std::uint32_t path)
    {
        for (const HierarchyTransformEntry& entry : entries)
            if (entry.path == path)
                return &entry;
        return nullptr;
    }

    // Negative indices are refused before the search: unmatched transforms carry -1 themselves, so
    // looking for -1 would return the first transform the avatar does not know.
    const HierarchyTransformEntry* FindEntryByAvatarIndex(const dynamic_array<HierarchyTransformEntry>& entries, std::int32_t index)
    {
        if (index < 0)
            return nullptr;
        for (const HierarchyTransformEntry& entry : entries)
            if (entry.avatarIndex == index)
                return &entry;
        return nullptr;
    }

    // Width of a set transform binding's packed default.
    int BindingPackedWidth(std::uint32_t kind)
    {
        // Euler defaults take three floats like positions and scales; only quaternions take four.
        return kind == kAnimationSetQuaternion ? 4 : 3;
    }

    // Rank sequences: positions, rotations (quaternion and Euler), scales.
    int BindingRankGroup(std::uint32_t kind)
    {
        // Quaternion and Euler bindings share one sequence because both end up in the quaternion
        // values. Position, Euler, position, quaternion therefore get position 0, rotation 0,
        // position 1, rotation 1. A kind outside the groups gives -1 and takes no rank.
        switch (kind)
        {
            case kAnimationSetPosition: return 0;
            case kAnimationSetQuaternion:
            case kAnimationSetEuler: return 1;
            case kAnimationSetScale: return 2;
            default: return -1;
        }
    }

    // The current value of a transform binding as packed: 3 or 4 floats; false when it cannot be read.
    bool CurrentTransformValue(std::uint32_t kind, Transform* transform, const AvatarConstant& constant, std::uint32_t path, float out[4])
    {
        // A live transform answers from its current local values; a null one falls through to the
        // avatar's default pose, looked up by path.
        if (transform != nullptr)
        {
            switch (kind)
            {
                case kAnimationSetPosition: { const Vector3f v = transform->GetLocalPosition(); out[0] = v.x; out[1] = v.y; out[2] = v.z; return true; }
                case kAnimationSetScale: { const Vector3f v = transform->GetLocalScale(); out[0] = v.x; out[1] = v.y; out[2] = v.z; return true; }
                case kAnimationSetQuaternion: { const Quaternionf q = transform->GetLocalRotation(); out[0] = q.x; out[1] = q.y; out[2] = q.z; out[3] = q.w; return true; }
                // QuaternionToEuler gives radians and 57.29578 is 180 divided by pi, so a quarter
                // turn of 1.5708 becomes 90.
                case kAnimationSetEuler:
                {
                    // Degrees, as the curves hold them, in the hierarchy's own order.
                    const Vector3f e = QuaternionToEuler(transform->GetLocalRotation(), OrderZXY) * 57.29578f;
                    out[0] = e.x; out[1] = e.y; out[2] = e.z;
                    return true;
                }
                default: return false;
            }
        }
        // The pose has its own count, so the node is checked against it as well as for -1 before
        // it is used as an index.
        const std::int32_t node = BindingSkeletonNode(constant, path);
        const SkeletonPose* pose = constant.m_AvatarSkeletonPose.Get();
        if (node < 0 || pose == nullptr || std::uint32_t(node) >= pose->m_Count)
            return false;
        const movara::math::xform& x = pose->m_X[node];
        switch (kind)
        {
            case kAnimationSetPosition: out[0] = x.t.x; out[1] = x.t.y; out[2] = x.t.z; return true;
            case kAnimationSetScale: out[0] = x.s.x; out[1] = x.s.y; out[2] = x.s.z; return true;
            case kAnimationSetQuaternion: out[0] = x.q.x; out[1] = x.q.y; out[2] = x.q.z; out[3] = x.q.w; return true;
            case kAnimationSetEuler:
            {
                // The same rule as the hierarchy form: the packed defaults are degrees.
                const Vector3f e = QuaternionToEuler(Quaternionf(x.q.x, x.q.y, x.q.z, x.q.w), OrderZXY) * 57.29578f;
                out[0] = e.x; out[1] = e.y; out[2] = e.z;
                return true;
            }
            default: return false;
        }
    }

    // ---- writing into the packed storage ----

    const uint32_t kBindLocal = kTransformChangeLocalMask;
    const uint32_t kBindT = kTransformChangeTranslationMask;
    const uint32_t kBindR = kTransformChangeRotationMask;
    const uint32_t kBindS = kTransformChangeScaleMask;

    // The change systems of one store for the three kinds of write, taken once per store.
    struct BindingMarkSystems
    {
        // The store being written; null before Begin and after End, which is how the writers tell
        // that no store is open.
        TransformHierarchy* h = nullptr;
        // Self and descendant systems for a position, rotation and scale change.
        uint64_t self[3] = { 0, 0, 0 };
        uint64_t descendants[3] = { 0, 0, 0 };
        // Union of the self bits set since Begin, kept here so that the store's combined mask is
        // touched once instead of once per write.
        uint64_t changedBits = 0;
        bool anyChange = false;

        // Opens a store and resets the gathered marks, so End has to run first for a store that is
        // still open or its marks are lost. The extra systems are added to each of the six masks.
        void Begin(TransformHierarchy& store, uint64_t extra)
        {
            h = &store;
            // The written slot has its local value changed as well, so its masks include the local
            // kind.
            self[0] = StoreSystemsForKinds(store, kBindLocal | kBindT) | extra;
            self[1] = StoreSystemsForKinds(store, kBindLocal | kBindR) | extra;
            self[2] = StoreSystemsForKinds(store, kBindLocal | kBindS) | extra;
            // Descendants keep their local values and only their world values move. A parent's
            // position shifts them, its rotation shifts and turns them, and its scale can affect
            // all three parts; the masks widen in that order.
            descendants[0] = StoreSystemsForKinds(store, kBindT) | extra;
            descendants[1] = StoreSystemsForKinds(store, kBindT | kBindR) | extra;
            descendants[2] = StoreSystemsForKinds(store, kBindT | kBindR | kBindS) | extra;
            changedBits = 0;
            anyChange = false;
        }
        // Publishes the slot bits' union and queues the store when anything changed.
        void End()
        {
            // Without an open store this does nothing, so a writer can call End unconditionally,
            // even if no transform was reachable.
            if (h == nullptr)
                return;
            h->combinedSystemChanged |= changedBits;
            // The hierarchy is queued on any changed value, even if no system was interested in
            // the written slot itself, since descendants may have been marked.
            if (anyChange)
                GetTransformChangeDispatch().QueueHierarchy(*h);
            h = nullptr;
        }
        // Records one changed slot; kind is 0 for position, 1 for rotation and 2 for scale. Only
        // systems that are interested in the slot receive a bit, while anyChange is set
        // regardless.
        void Mark(uint32_t slot, int kind)
        {
            anyChange = true;
            const uint64_t bits = h->systemInterested[slot] & self[kind];
            h->systemChanged[slot] |= bits;
            changedBits |= bits;
            // The descendants are walked only for a slot with a deepChildCount above 1, which
            // spares leaves the call.
            if (h->deepChildCount[slot] > 1)
                MarkTransformDescendantsChanged(*h, slot, descendants[kind]);
        }
    };

    // Stores a vector and tells whether it differs from the old one. Comparison is exact, with no
    // tolerance: a NaN counts as changed each time, and 0 against -0 counts as unchanged. The
    // fourth component is set to 0.
    bool BindingStoreVector(TransformVector4& stored, float x, float y, float z)
    {
        const bool changed = !(stored.x == x) || !(stored.y == y) || !(stored.z == z);
        stored = TransformVector4{ x, y, z, 0.0f };
        return changed;
    }

    // The value is normalised before the comparison, because the store holds normalised rotations;
    // comparing the raw input would report a change for a mere difference in length. A quaternion
    // and its negation are the same rotation but count as a change here.
    bool BindingStoreRotation(TransformVector4& stored, const movara::math::float4& value)
    {
        const Quaternionf q = transform_math::NormalizeForStore(Quaternionf(value.x, value.y, value.z, value.w));
        const bool changed = !(stored.x == q.x) || !(stored.y == q.y) || !(stored.z == q.z) || !(stored.w == q.w);
        stored = TransformVector4::FromQuaternion(q);
        return changed;
    }

    // Requires an open store. An unchanged value leaves no mark, so a character holding a still
    // pose wakes no change system.
    void WritePositionSlot(BindingMarkSystems& marks, uint32_t slot, const movara::math::float3& v)
    {
        if (BindingStoreVector(marks.h->localTRS[slot].position, v.x, v.y, v.z))
            marks.Mark(slot, 0);
    }

    void WriteRotationSlot(BindingMarkSystems& marks, uint32_t slot, const movara::math::float4& q)
    {
        if (BindingStoreRotation(marks.h->localTRS[slot].rotation, q))
            marks.Mark(slot, 1);
    }

    // A scale change also refreshes the slot's transform type, which position and rotation writes
    // leave alone. An unchanged scale returns before both the refresh and the mark.
    void WriteScaleSlot(BindingMarkSystems& marks, uint32_t slot, const movara::math::float3& v)
    {
        if (!BindingStoreVector(marks.h->localTRS[slot].scale, v.x, v.y, v.z))
            return;
        UpdateTransformType(*marks.h, slot);
        marks.Mark(slot, 2);
    }

    // The store of a bound transform; a transform moved to another store since binding gets
    // that store synchronised too.
    bool BindingAccess(Transform& transform, BindingMarkSystems& marks, uint64_t extra, TransformAccess& access)
    {
        // The unsynchronised access is enough while the transform stays in the open store, because
        // that store was synchronised when it was opened.
        access = transform.GetTransformAccessUnsynced();
        if (access.hierarchy != marks.h)
        {
            // The old store is ended first, since Begin would overwrite its gathered marks. If the
            // new access has no store, marks stay closed and the next transform opens one again.
            marks.End();
            access = transform.GetTransformAccess();
            if (access.hierarchy == nullptr)
                return false;
            marks.Begin(*access.hierarchy, extra);
        }
        // Also covers a transform without a store met while no store is open: both pointers are
        // null and compare equal above.
        return access.hierarchy != nullptr;
    }

    // ---- generic records ----

    void EmptyRecord(BoundCurve& record)
    {
        // Resets a record to the unbound state; the null targetObject is what RecordAlive and
        // ReadGenericDefaults test.
        record = BoundCurve{ nullptr, kBindUnbound, nullptr, nullptr, 0 };
    }

    // Whether the record still has a live target (emptied when its target is gone).
    bool RecordAlive(BoundCurve& record, InstanceID id)
    {
        // The stored pointer may belong to a destroyed object, so it is compared but not
        // dereferenced until the lookup by ID returns the same pointer.
        if (record.targetObject == nullptr)
            return false;
        if (Object::IDToPointer(id) != record.targetObject)
        {
            // Emptying the record makes later calls stop at the first test. It stays unbound for
            // the rest of this binding's life, even if a similar component is added.
            EmptyRecord(record);
            return false;
        }
        return true;
    }

    // One AwakeFromLoad per run of changed records of one target.
    struct ChangedTargetRun
    {
        // The target whose notification is still owed. Records for targets A, A, B, A, all
        // changed, notify A, then B, then A again: three calls for four writes.
        Object* remembered = nullptr;
        void Changed(Object* target)
        {
            if (remembered != nullptr && remembered != target)
                NotifyAnimatedObjectChanged(*remembered);
            remembered = target;
        }
        // The last run has no following target to trigger it, so it is notified when the writer
        // returns, after its values are in place.
        ~ChangedTargetRun()
        {
            if (remembered != nullptr)
                NotifyAnimatedObjectChanged(*remembered);
        }
    };

    // Resolves generic curves to component properties. records and ids are parallel to bindings,
    // and a binding that cannot be resolved keeps its place as an empty record, so value i still
    // belongs to binding i. With exposed set, the path is first turned into a skeleton node and
    // the transform is found by that node; otherwise it is found directly by path.
    void BindGenericRecords(const GenericBinding* bindings, std::uint64_t count, bool objectReference, BoundCurve* records, InstanceID* ids,
        const dynamic_array<HierarchyTransformEntry>& entries, const AvatarConstant& constant, bool exposed)
    {
        GenericBindingContext* context = GetGenericBindingContext();
        for (std::uint64_t i = 0; i < count; ++i)
        {
            // Emptied before the lookups, so each early continue below leaves a well-defined
            // unbound record with ID 0.
            EmptyRecord(records[i]);
            ids[i] = InstanceID(0);
            const HierarchyTransformEntry* entry = exposed ? FindEntryByAvatarIndex(entries, BindingSkeletonNode(constant, bindings[i].path))
                                                           : FindEntryByPath(entries, bindings[i].path);
            if (entry == nullptr || context == nullptr || entry->transform->GetGameObject() == nullptr)
                continue;
            // The bind call fills a local record, so whatever a failed attempt left in it is not
            // copied into the binding.
            BoundCurve bound = BoundCurve{ nullptr, kBindUnbound, nullptr, nullptr, 0 };
            const RTTI* type = objectReference ? BindPPtrCurve(*context, bindings[i], *entry->transform->GetGameObject(), bound)
                                               : BindCurve(*context, bindings[i], *entry->transform->GetGameObject(), bound);
            if (type == nullptr || bound.targetObject == nullptr)
                continue;
            records[i] = bound;
            // RecordAlive compares against this ID later to notice that the target was destroyed.
            ids[i] = bound.targetObject->GetInstanceID();
        }
    }

    // Replaces the defaults of bound generic values with what the targets hold now; slots of
    // unbound records keep the value the array was created with. Each loop also stops at the value
    // count, which can be below the binding count when the layout was cut short.
    void ReadGenericDefaults(const CurveBindings& bindings, ValueArray& values)
    {
        for (std::uint64_t i = 0; i < bindings.m_FloatBindingCount && i < values.m_FloatCount; ++i)
            if (bindings.m_FloatBindings[i].targetObject != nullptr)
                values.m_FloatValues[i] = GetBoundCurveFloatValue(bindings.m_FloatBindings[i]);
        // Integer properties are read through the float getter and truncated towards zero: 2.9
        // gives 2 and -2.9 gives -2.
        for (std::uint64_t i = 0; i < bindings.m_IntBindingCount && i < values.m_IntCount; ++i)
            if (bindings.m_IntBindings[i].targetObject != nullptr)
                values.m_IntValues[i] = std::int32_t(std::trunc(GetBoundCurveFloatValue(bindings.m_IntBindings[i])));
        for (std::uint64_t i = 0; i < bindings.m_ObjectReferenceBindingCount; ++i)
        {
            // Object references share the integer values and follow the plain integers: with 3
            // integer bindings, reference 1 sits in slot 4. WriteObjectReferenceValues uses the
            // same formula.
            const std::uint64_t slot = bindings.m_IntBindingCount + i;
            if (slot < values.m_IntCount && bindings.m_ObjectReferenceBindings[i].targetObject != nullptr)
                values.m_IntValues[slot] = std::int32_t(GetBoundCurveIntValue(bindings.m_ObjectReferenceBindings[i]));
        }
    }

    // The header and every array of a CurveBindings in one block.
    struct CurveBindingsLayout
    {
        // Byte offsets from the start of the block. Order is header, transform, float, int and
        // reference records, target IDs, then one flag byte per exposed transform.
        std::uint64_t transformOffset, floatOffset, intOffset, referenceOffset, idOffset, flagOffset, total;
        CurveBindingsLayout(std::uint64_t transforms, std::uint64_t floats, std::uint64_t ints, std::uint64_t references, std::uint64_t flags)
        {
            // Rounds v up to a multiple of a: 70 with 8 gives 77 / 8 * 8 = 72, and 72 stays 72.
            auto align = [](std::uint64_t v, std::uint64_t a) { return (v + a - 1) / a * a; };
            transformOffset = align(sizeof(CurveBindings), alignof(BoundCurve));
            // The four record arrays hold the same type, so each one starts aligned where the last
            // ended; only the change to IDs needs rounding again.
            floatOffset = transformOffset + transforms * sizeof(BoundCurve);
            intOffset = floatOffset + floats * sizeof(BoundCurve);
            referenceOffset = intOffset + ints * sizeof(BoundCurve);
            idOffset = align(referenceOffset + references * sizeof(BoundCurve), alignof(InstanceID));
            flagOffset = idOffset + (floats + ints + references) * sizeof(InstanceID);
            total = flagOffset + flags;
        }
    };

    // Builds the header and points its arrays into a single block, so one Deallocate of the header
    // releases them together. m_Defaults is a separate allocation. Returns null when memory runs
    // out and leaves the message to the caller.
    CurveBindings* AllocateCurveBindings(const AnimationSetBindings& set, std::uint64_t transforms, std::uint64_t flags, RuntimeBaseAllocator& allocator)
    {
        const CurveBindingsLayout layout(transforms, set.m_FloatBindingCount, set.m_IntBindingCount, set.m_ObjectReferenceBindingCount, flags);
        std::uint8_t* block = static_cast<std::uint8_t*>(allocator.Allocate(layout.total, 64));
        if (block == nullptr)
            return nullptr;
        // Zeroing gives the fields not set below, such as m_Defaults, and the ID and flag arrays a
        // defined start.
        std::memset(block, 0, size_t(layout.total));
        CurveBindings* bindings = reinterpret_cast<CurveBindings*>(block);
        bindings->m_TransformBindingCount = transforms;
        bindings->m_TransformBindings = reinterpret_cast<BoundCurve*>(block + layout.transformOffset);
        bindings->m_FloatBindingCount = set.m_FloatBindingCount;
        bindings->m_FloatBindings = reinterpret_cast<BoundCurve*>(block + layout.floatOffset);
        bindings->m_IntBindingCount = set.m_IntBindingCount;
        bindings->m_IntBindings = reinterpret_cast<BoundCurve*>(block + layout.intOffset);
        bindings->m_ObjectReferenceBindingCount = set.m_ObjectReferenceBindingCount;
        bindings->m_ObjectReferenceBindings = reinterpret_cast<BoundCurve*>(block + layout.referenceOffset);
        // One ID array serves the three generic kinds in the order float, int, reference. With 2
        // floats and 3 ints, the int IDs start at 2 and the reference IDs at 5.
        bindings->m_TargetIDs = reinterpret_cast<InstanceID*>(block + layout.idOffset);
        bindings->m_ExposedCount = flags;
        // Null without exposed transforms, which WriteExposedTransforms takes as no scale to
        // write.
        bindings->m_ExposedScaleFlags = flags != 0 ? block + layout.flagOffset : nullptr;
        // -1 means that no binding of that kind targets the root.
        bindings->m_RootPositionIndex = bindings->m_RootRotationIndex = bindings->m_RootScaleIndex = -1;
        return bindings;
    }

    // Also used on half-built defaults, which works because the struct is zeroed before anything
    // is allocated into it. m_SetConstant is borrowed from the animation set and is not released
    // here.
    void DestroyBindingDefaults(BindingDefaults* defaults, RuntimeBaseAllocator& allocator)
    {
        if (defaults == nullptr)
            return;
        movara::animation::DestroyValueArray(defaults->m_Values, allocator);
        movara::animation::DestroyValueArrayConstant(defaults->m_Constant, allocator);
        allocator.Deallocate(defaults->m_NodeIndices);
        allocator.Deallocate(defaults);
    }

    // The first c written transform values after the generic ones, and the node table.
    BindingDefaults* CreateBindingDefaults(const AnimationSetBindings& set, std::uint64_t transforms, const AvatarConstant& constant,
        RuntimeBaseAllocator& allocator)
    {
        // Builds the value layout, a value array made from it, and a node table with no node
        // assigned yet; the callers fill in ranks and values.
        BindingDefaults* defaults = static_cast<BindingDefaults*>(allocator.Allocate(sizeof(BindingDefaults), alignof(BindingDefaults)));
        if (defaults == nullptr)
            return nullptr;
        std::memset(static_cast<void*>(defaults), 0, sizeof(BindingDefaults));
        // Without an animation set there is no layout, and the count below becomes 0.
        const ValueArrayConstant* layout = set.m_AnimationSet != nullptr ? set.m_AnimationSet->m_DynamicFullValuesConstant : nullptr;
        defaults->m_SetConstant = layout;
        const std::uint64_t generic = set.m_FloatBindingCount + set.m_IntBindingCount + set.m_ObjectReferenceBindingCount;
        // Generic values come first in the layout, so trimming constant transforms only drops
        // entries from its end. With 2 floats, 1 int, 1 reference and 5 kept transforms the first
        // 9 entries are copied; a layout of only 7 entries limits that to 7.
        std::uint64_t count = generic + transforms;
        if (layout == nullptr || count > layout->m_Count)
            count = layout != nullptr ? layout->m_Count : 0;
        defaults->m_Constant = movara::animation::CreateValueArrayConstant(movara::animation::kFloatType, std::uint32_t(count), allocator);
        // A creation that returns a different count is treated as a failure, since the copy below
        // writes count entries.
        bool ok = defaults->m_Constant != nullptr && defaults->m_Constant->m_Count == count;
        // The count test also covers a missing layout, which must not be dereferenced.
        if (ok && count != 0)
            std::memcpy(defaults->m_Constant->m_ValueArray.Get(), layout->m_ValueArray.Get(), size_t(count) * sizeof(movara::animation::ValueConstant));
        if (ok)
        {
            defaults->m_Values = movara::animation::CreateValueArray(defaults->m_Constant, allocator);
            ok = defaults->m_Values != nullptr;
        }
        // An avatar without a skeleton leaves the node table null; FillSkeletonNodeValueIndices
        // and the exposed defaults both check for that.
        const std::uint32_t nodes = BindingSkeletonCount(constant);
        if (ok && nodes != 0)
        {
            defaults->m_NodeIndices = static_cast<SkeletonNodeValueIndex*>(allocator.Allocate(std::uint64_t(nodes) * sizeof(SkeletonNodeValueIndex), 4));
            ok = defaults->m_NodeIndices != nullptr;
            if (ok)
            {
                defaults->m_NodeCount = nodes;
                // -1 marks a node that has no animated value of that kind.
                for (std::uint32_t i = 0; i < nodes; ++i)
                    defaults->m_NodeIndices[i] = SkeletonNodeValueIndex{ -1, -1, -1 };
            }
        }
        if (!ok)
        {
            // One failure path for each step above: it releases what exists so far, and the caller
            // only sees null.
            DestroyBindingDefaults(defaults, allocator);
            return nullptr;
        }
        return defaults;
    }

    void NoMemoryForBindings()
    {
        ErrorString("No memory for the animator's bindings");
    }
} // namespace

// Lists the root and its descendants with path CRC and avatar index. matchBySkeleton compares the
// CRC with the skeleton's node paths, otherwise with the avatar's name ids. Unmatched transforms
// are listed with -1, because curves can still reach them by path.
void CollectHierarchyTransforms(Transform& root, const AvatarConstant& constant, bool matchBySkeleton, dynamic_array<HierarchyTransformEntry>& out)
{
    struct Pending
    {
        Transform* transform;
        // The unfinished CRC register of the path so far. It has to stay unfinished so that
        // children can continue it instead of hashing the full path again.
        std::uint32_t state;
        bool isRoot;
    };
    std::vector<Pending> stack;
    stack.push_back(Pending{ &root, CRC32Begin(), true });
    while (!stack.empty())
    {
        const Pending current = stack.back();
        stack.pop_back();
        // The root has path 0 and its own name is not hashed, so paths are relative to it and a
        // clip works whatever the root is called.
        const std::uint32_t path = current.isRoot ? 0u : CRC32Finish(current.state);
        const std::int32_t index = matchBySkeleton ? BindingSkeletonNode(constant, path) : BindingNameIndex(constant, path);
        out.push_back(HierarchyTransformEntry{ path, current.transform, index });
        const Transform::TransformComList& children = current.transform->GetChildrenInternal();
        // Children are pushed last to first, so they are popped in sibling order: for children A
        // and B the output is A, A's descendants, then B. The lookups that take the first match
        // depend on this order.
        for (size_t c = children.size(); c-- > 0;)
        {
            Transform* child = children[c];
            if (child == nullptr)
                continue;
            // The path register continues from the parent's: "parent/child".
            std::uint32_t state = current.state;
            // No separator before a child of the root: the paths are "Hips" and "Hips/Spine", not
            // "/Hips".
            if (!current.isRoot)
                state = CRC32Update(state, "/", 1);
            const char* name = BindingTransformName(*child);
            state = CRC32Update(state, name, std::strlen(name));
            stack.push_back(Pending{ child, state, false });
        }
    }
}

// Creates the binding through which the human pose drives the hierarchy. It holds one slot per
// skeleton node, null where the pose drives nothing. Returns null after reporting an error when
// memory runs out.
SkeletonBinding* SkeletonBinding::CreateForHierarchy(Transform& root, const AvatarConstant& constant, RuntimeBaseAllocator& allocator)
{
    dynamic_array<HierarchyTransformEntry> entries(kMemTempAlloc);
    CollectHierarchyTransforms(root, constant, true, entries);
    SkeletonBinding* binding = static_cast<SkeletonBinding*>(allocator.Allocate(sizeof(SkeletonBinding), alignof(SkeletonBinding)));
    if (binding == nullptr)
    {
        NoMemoryForBindings();
        return nullptr;
    }
    // With pointers and counts at zero, Destroy can be called on a binding that is only partly
    // filled in.
    std::memset(static_cast<void*>(binding), 0, sizeof(SkeletonBinding));
    const std::uint32_t nodes = BindingSkeletonCount(constant);
    binding->m_RootObjectID = root.GetGameObject() != nullptr ? root.GetGameObject()->GetInstanceID() : InstanceID(0);
    if (nodes != 0)
    {
        binding->m_NodeTransforms = static_cast<Transform**>(allocator.Allocate(std::uint64_t(nodes) * sizeof(Transform*), alignof(Transform*)));
        binding->m_DefaultPose = movara::animation::CreateSkeletonPose(nodes, allocator);
        if (binding->m_NodeTransforms == nullptr || binding->m_DefaultPose == nullptr)
        {
            Destroy(binding, allocator);
            NoMemoryForBindings();
            return nullptr;
        }
        // Set only once both arrays exist, so a non-zero count implies a valid transform array.
        binding->m_NodeCount = nodes;
        std::memset(binding->m_NodeTransforms, 0, size_t(nodes) * sizeof(Transform*));
        // Nodes without a transform keep the identity; bound nodes get translation and rotation
        // below, and their scale stays at identity.
        for (std::uint32_t i = 0; i < binding->m_DefaultPose->m_Count; ++i)
            binding->m_DefaultPose->m_X[i] = movara::math::IdentityXform();

        // Only the human's bones and the ancestors of its root bone are driven by the pose.
        std::vector<std::uint8_t> marked(nodes, 0);
        // The first entry is the human's root bone. The walk below starts there and climbs to the
        // skeleton root, marking the ancestors.
        const std::int32_t* human = constant.m_HumanSkeletonIndexArray.Get();
        if (human != nullptr && constant.m_HumanSkeletonIndexCount != 0)
        {
            const Skeleton& skeleton = *constant.m_AvatarSkeleton.Get();
            // Parents index lower nodes (checked on load), so the walk ends.
            for (std::int32_t node = human[0]; node >= 0 && std::uint32_t(node) < nodes; node = skeleton.m_Node[node].m_ParentId)
            {
                if (marked[size_t(node)])
                    break;
                marked[size_t(node)] = 1;
            }
            // The remaining bones are marked one by one; entries that are negative or outside the
            // skeleton mean no node and are passed over.
            for (std::uint32_t i = 0; i < constant.m_HumanSkeletonIndexCount; ++i)
                if (human[i] >= 0 && std::uint32_t(human[i]) < nodes)
                    marked[size_t(human[i])] = 1;
        }
        // If several transforms matched one node, the first in hierarchy order keeps it. The index
        // needs no upper check because it came from a search of this same skeleton.
        for (const HierarchyTransformEntry& entry : entries)
        {
            if (entry.avatarIndex < 0 || !marked[size_t(entry.avatarIndex)] || binding->m_NodeTransforms[entry.avatarIndex] != nullptr)
                continue;
            binding->m_NodeTransforms[entry.avatarIndex] = entry.transform;
            // The default is the transform's local value at binding time, not the avatar's stored
            // pose.
            const Vector3f t = entry.transform->GetLocalPosition();
            const Quaternionf q = entry.transform->GetLocalRotation();
            movara::math::xform& x = binding->m_DefaultPose->m_X[entry.avatarIndex];
            x.t = movara::math::float3{ t.x, t.y, t.z, 0.0f };
            x.q = movara::math::float4{ q.x, q.y, q.z, q.w };
        }
        for (std::uint32_t i = 0; i < nodes; ++i)
            WatchBoundTransform(binding->m_NodeTransforms[i]);
    }
    // Added last, so the destruction callback only meets complete bindings.
    if (g_LiveSkeletonBindings != nullptr)
        g_LiveSkeletonBindings->push_back(binding);
    return binding;
}

// Creates the binding for a hierarchy that exposes chosen nodes directly under the root. The path
// of a direct child is just its name, so its CRC can match a name id; deeper transforms hash
// "parent/child" and are left out by the parent test.
SkeletonBinding* SkeletonBinding::CreateForExposedTransforms(Transform& root, const AvatarConstant& constant, RuntimeBaseAllocator& allocator)
{
    dynamic_array<HierarchyTransformEntry> entries(kMemTempAlloc);
    CollectHierarchyTransforms(root, constant, false, entries);
    SkeletonBinding* binding = static_cast<SkeletonBinding*>(allocator.Allocate(sizeof(SkeletonBinding), alignof(SkeletonBinding)));
    if (binding == nullptr)
    {
        NoMemoryForBindings();
        return nullptr;
    }
    std::memset(static_cast<void*>(binding), 0, sizeof(SkeletonBinding));
    // First pass counts, second pass fills. Both use the same condition, and they must stay alike
    // or the fill would run past the allocation.
    std::uint64_t count = 0;
    for (const HierarchyTransformEntry& entry : entries)
        count += entry.transform->GetParent() == &root && entry.avatarIndex >= 0;
    // Without a match the array stays null, and WriteExposedTransforms returns at once.
    if (count != 0)
    {
        binding->m_ExposedTransforms = static_cast<ExposedTransformEntry*>(allocator.Allocate(count * sizeof(ExposedTransformEntry), alignof(ExposedTransformEntry)));
        if (binding->m_ExposedTransforms == nullptr)
        {
            Destroy(binding, allocator);
            NoMemoryForBindings();
            return nullptr;
        }
        for (const HierarchyTransformEntry& entry : entries)
            if (entry.transform->GetParent() == &root && entry.avatarIndex >= 0)
            {
                // The count grows with each entry, so it serves as the write position and ends
                // equal to the allocated count.
                binding->m_ExposedTransforms[binding->m_ExposedCount++] = ExposedTransformEntry{ entry.transform, entry.avatarIndex, entry.avatarIndex };
                WatchBoundTransform(entry.transform);
            }
    }
    if (g_LiveSkeletonBindings != nullptr)
        g_LiveSkeletonBindings->push_back(binding);
    return binding;
}

// Accepts null. The binding leaves the live list before its memory goes, because the destruction
// callback walks that list and would otherwise write into freed arrays.
void SkeletonBinding::Destroy(SkeletonBinding* binding, RuntimeBaseAllocator& allocator)
{
    if (binding == nullptr)
        return;
    ForgetLive(g_LiveSkeletonBindings, binding);
    allocator.Deallocate(binding->m_NodeTransforms);
    allocator.Deallocate(binding->m_ExposedTransforms);
    movara::animation::DestroySkeletonPose(binding->m_DefaultPose, allocator);
    allocator.Deallocate(binding);
}

// Tells how many leading transform bindings must be kept. The animated ones come first and stay;
// the constant ones after them are compared with the current values, and the result ends just past
// the last one that differs. A null transforms array means comparing with the avatar's pose
// instead of a hierarchy.
std::uint64_t CountNonDefaultTransformBindings(const AnimationSetBindings& set, Transform* const* transforms, const AvatarConstant& constant)
{
    // A negative count means no animated transforms; casting it directly would give a huge number.
    const std::uint64_t animated = set.m_AnimatedTransformCount < 0 ? 0 : std::uint64_t(set.m_AnimatedTransformCount);
    std::uint64_t result = std::min<std::uint64_t>(animated, set.m_TransformBindingCount);
    std::uint64_t packed = 0;
    for (std::uint64_t i = result; i < set.m_TransformBindingCount; ++i)
    {
        const AnimationSetTransformBinding& binding = set.m_TransformBindings[i];
        const int width = BindingPackedWidth(binding.m_Kind);
        // The offset moves on before any continue, so a skipped binding does not shift the later
        // ones. A constant position, quaternion and scale start at 0, 3 and 7.
        const std::uint64_t at = packed;
        packed += std::uint64_t(width);
        // Stops when the packed values run out, before reading past their end.
        if (packed > set.m_ConstantValueCount)
            break;
        float current[4];
        Transform* transform = transforms != nullptr ? transforms[i] : nullptr;
        // With a hierarchy, a binding without a target has nothing to compare or write, so it does
        // not extend the kept range by itself. It must not fall back to the avatar's pose, hence
        // the test here.
        if (transforms != nullptr && transform == nullptr)
            continue;
        if (!CurrentTransformValue(binding.m_Kind, transform, constant, binding.m_Path, current))
            continue;
        // The comparison is negated so that a NaN counts as different and the binding is kept.
        for (int c = 0; c < width; ++c)
            if (!(std::fabs(current[c] - set.m_ConstantValues[at + std::uint64_t(c)]) <= kConstantBindingTolerance))
            {
                // Only the tail can be dropped, because ranks and layout depend on position. With
                // 2 animated bindings and constants at 2, 3 and 4 of which only 3 differs, the
                // result is 4: binding 2 stays although it matches, and 4 goes.
                result = i + 1;
                break;
            }
    }
    return result;
}

// Notes for each skeleton node which ranks hold its position, rotation and scale. nodes must have
// at least count entries, with -1 for bindings without a node.
void FillSkeletonNodeValueIndices(const AnimationSetBindings& set, std::uint64_t count, const std::int32_t* nodes, SkeletonNodeValueIndex* table,
    std::uint32_t nodeCount)
{
    std::int32_t ranks[3] = { 0, 0, 0 };
    for (std::uint64_t i = 0; i < count && i < set.m_TransformBindingCount; ++i)
    {
        const int group = BindingRankGroup(set.m_TransformBindings[i].m_Kind);
        if (group < 0)
            continue;
        // The rank is used up before the node is checked. Position bindings for nodes 4, none and
        // 2 give node 4 rank 0 and node 2 rank 2, as in the value array.
        const std::int32_t rank = ranks[group]++;
        const std::int32_t node = nodes[i];
        if (table == nullptr || node < 0 || std::uint32_t(node) >= nodeCount)
            continue;
        // Picks the field by group. If two bindings of one group name the same node, the later
        // rank replaces the earlier.
        std::int32_t* slots[3] = { &table[node].position, &table[node].rotation, &table[node].scale };
        *slots[group] = rank;
    }
}

// Binds a set to the transforms of the hierarchy. The order matters: targets are resolved first,
// trimming compares against them, and only then is the size of the block known. A failure returns
// null after an error message.
CurveBindings* CurveBindings::CreateForHierarchy(const AnimationSetBindings& set, Transform& root, const AvatarConstant& constant, bool trimming,
    RuntimeBaseAllocator& allocator)
{
    dynamic_array<HierarchyTransformEntry> entries(kMemTempAlloc);
    CollectHierarchyTransforms(root, constant, true, entries);
    const bool human = BindingIsHuman(constant);
    // Both arrays run parallel to the set's bindings; null and -1 stay for paths that are not
    // found and for human bones. Such bindings keep their record and rank and are just not
    // written.
    std::vector<Transform*> targets(size_t(set.m_TransformBindingCount), nullptr);
    std::vector<std::int32_t> nodes(size_t(set.m_TransformBindingCount), -1);
    for (std::uint64_t i = 0; i < set.m_TransformBindingCount; ++i)
    {
        const HierarchyTransformEntry* entry = FindEntryByPath(entries, set.m_TransformBindings[i].m_Path);
        if (entry == nullptr)
            continue;
        // The human pose drives the human's bones.
        if (human && BindingIsHumanBone(constant, entry->avatarIndex))
            continue;
        targets[size_t(i)] = entry->transform;
        nodes[size_t(i)] = entry->avatarIndex;
    }
    // Without trimming the constant bindings are kept as well, whether or not they equal the
    // current values.
    const std::uint64_t count = trimming ? CountNonDefaultTransformBindings(set, targets.data(), constant) : set.m_TransformBindingCount;

    CurveBindings* bindings = AllocateCurveBindings(set, count, 0, allocator);
    if (bindings == nullptr)
    {
        NoMemoryForBindings();
        return nullptr;
    }
    std::int32_t ranks[3] = { 0, 0, 0 };
    std::int32_t* rootIndices[3] = { &bindings->m_RootPositionIndex, &bindings->m_RootRotationIndex, &bindings->m_RootScaleIndex };
    for (std::uint64_t i = 0; i < count; ++i)
    {
        const std::uint32_t kind = set.m_TransformBindings[i].m_Kind;
        Transform* transform = targets[size_t(i)];
        // The set's kind is stored as the bind type, and WriteTransformValues compares it with the
        // kBindTransform values, so the two sets of constants have to agree.
        bindings->m_TransformBindings[i] = BoundCurve{ transform, std::int32_t(kind), nullptr, transform, 0 };
        const int group = BindingRankGroup(kind);
        if (group < 0)
            continue;
        const std::int32_t rank = ranks[group]++;
        // Remembers the root's rank in each group, because WriteTransformValues skips the root and
        // the root functions fetch its values by these indices.
        if (transform == &root)
            *rootIndices[group] = rank;
    }
    BindGenericRecords(set.m_FloatBindings, set.m_FloatBindingCount, false, bindings->m_FloatBindings, bindings->m_TargetIDs, entries, constant, false);
    BindGenericRecords(set.m_IntBindings, set.m_IntBindingCount, false, bindings->m_IntBindings, bindings->m_TargetIDs + set.m_FloatBindingCount,
        entries, constant, false);
    BindGenericRecords(set.m_ObjectReferenceBindings, set.m_ObjectReferenceBindingCount, true, bindings->m_ObjectReferenceBindings,
        bindings->m_TargetIDs + set.m_FloatBindingCount + set.m_IntBindingCount, entries, constant, false);

    bindings->m_Defaults = CreateBindingDefaults(set, count, constant, allocator);
    if (bindings->m_Defaults == nullptr)
    {
        // The defaults released their own parts, and the binding is not in the live list yet, so
        // freeing the block is enough.
        allocator.Deallocate(bindings);
        NoMemoryForBindings();
        return nullptr;
    }
    FillSkeletonNodeValueIndices(set, count, nodes.data(), bindings->m_Defaults->m_NodeIndices, bindings->m_Defaults->m_NodeCount);
    for (std::uint64_t i = 0; i < count; ++i)
        WatchBoundTransform(targets[size_t(i)]);

    // Defaults: the bound transforms' local values at their ranks, then the generic values.
    ValueArray& values = *bindings->m_Defaults->m_Values;
    // A second count over the same bindings, which has to reproduce the ranks assigned above.
    std::uint32_t position = 0, rotation = 0, scale = 0;
    for (std::uint64_t i = 0; i < count; ++i)
    {
        const std::uint32_t kind = set.m_TransformBindings[i].m_Kind;
        Transform* transform = targets[size_t(i)];
        const int group = BindingRankGroup(kind);
        // The rank advances before the null test, so an unbound binding still reserves its slot,
        // and the slot keeps its initial value.
        const std::uint32_t rank = group == 0 ? position++ : group == 1 ? rotation++ : group == 2 ? scale++ : 0;
        if (transform == nullptr || group < 0)
            continue;
        if (group == 0 && rank < values.m_PositionCount)
        {
            const Vector3f v = transform->GetLocalPosition();
            values.m_PositionValues[rank] = movara::math::float3{ v.x, v.y, v.z, 0.0f };
        }
        else if (group == 1 && rank < values.m_QuaternionCount)
        {
            // Euler bindings land here too: the value array holds quaternions for the whole
            // rotation group.
            const Quaternionf q = transform->GetLocalRotation();
            values.m_QuaternionValues[rank] = movara::math::float4{ q.x, q.y, q.z, q.w };
        }
        else if (group == 2 && rank < values.m_ScaleCount)
        {
            const Vector3f v = transform->GetLocalScale();
            values.m_ScaleValues[rank] = movara::math::float3{ v.x, v.y, v.z, 0.0f };
        }
    }
    ReadGenericDefaults(*bindings, values);
    // True only if trimming left exactly the animated bindings. With 4 animated ones, a count of 4
    // gives true and 5 gives false, because some constant differed from the current value.
    bindings->m_ConstantsMatch = trimming && count == std::uint64_t(std::max<std::int64_t>(0, set.m_AnimatedTransformCount));
    if (g_LiveCurveBindings != nullptr)
        g_LiveCurveBindings->push_back(bindings);
    return bindings;
}

// Variant for a hierarchy with exposed transforms: it has no transform records, since those
// transforms are written from the evaluated skeleton. It needs the skeleton binding first, whose
// exposed entries fix the number and order of the scale flags.
CurveBindings* CurveBindings::CreateForExposedTransforms(const AnimationSetBindings& set, Transform& root, const AvatarConstant& constant,
    const SkeletonBinding& skeleton, bool trimming, RuntimeBaseAllocator& allocator)
{
    dynamic_array<HierarchyTransformEntry> entries(kMemTempAlloc);
    CollectHierarchyTransforms(root, constant, false, entries);
    // No transforms are passed, so constants are compared with the avatar's default pose.
    const std::uint64_t count = trimming ? CountNonDefaultTransformBindings(set, nullptr, constant) : set.m_TransformBindingCount;
    CurveBindings* bindings = AllocateCurveBindings(set, 0, skeleton.m_ExposedCount, allocator);
    if (bindings == nullptr)
    {
        NoMemoryForBindings();
        return nullptr;
    }

    // Scale flags: nodes a scale binding targets, and their descendants down to the human bones.
    const std::uint32_t nodeCount = BindingSkeletonCount(constant);
    // One mark per skeleton node; nodes that are not exposed need one as well, because a scale can
    // reach an exposed node through them.
    std::vector<std::uint8_t> marks(nodeCount, 0);
    for (std::uint64_t i = 0; i < set.m_TransformBindingCount; ++i)
        if (set.m_TransformBindings[i].m_Kind == kAnimationSetScale)
        {
            const std::int32_t node = BindingSkeletonNode(constant, set.m_TransformBindings[i].m_Path);
            if (node >= 0)
                marks[size_t(node)] = 1;
        }
    const bool human = BindingIsHuman(constant);
    // One ascending pass is enough because parents have lower indices. If node 1 is scaled, 2 is
    // its child, 3 a human bone under 2 and 4 a child of 3, the marks end as 1, 1, 0, 0: the bone
    // clears its own mark and so stops the spread.
    for (std::uint32_t node = 1; node < nodeCount; ++node)
    {
        if (human && BindingIsHumanBone(constant, std::int32_t(node)))
            marks[node] = 0;
        else
        {
            const std::int32_t parent = constant.m_AvatarSkeleton->m_Node[node].m_ParentId;
            if (parent >= 0 && std::uint32_t(parent) < nodeCount && marks[size_t(parent)])
                marks[node] = 1;
        }
    }
    // The flags follow the order of the exposed entries, not the nodes, so WriteExposedTransforms
    // can use one index for both.
    for (std::uint64_t i = 0; i < skeleton.m_ExposedCount; ++i)
    {
        const std::int32_t node = skeleton.m_ExposedTransforms[i].skeletonIndex;
        bindings->m_ExposedScaleFlags[i] = node >= 0 && std::uint32_t(node) < nodeCount ? marks[size_t(node)] : 0;
    }

    BindGenericRecords(set.m_FloatBindings, set.m_FloatBindingCount, false, bindings->m_FloatBindings, bindings->m_TargetIDs, entries, constant, true);
    BindGenericRecords(set.m_IntBindings, set.m_IntBindingCount, false, bindings->m_IntBindings, bindings->m_TargetIDs + set.m_FloatBindingCount,
        entries, constant, true);
    BindGenericRecords(set.m_ObjectReferenceBindings, set.m_ObjectReferenceBindingCount, true, bindings->m_ObjectReferenceBindings,
        bindings->m_TargetIDs + set.m_FloatBindingCount + set.m_IntBindingCount, entries, constant, true);

    bindings->m_Defaults = CreateBindingDefaults(set, count, constant, allocator);
    if (bindings->m_Defaults == nullptr)
    {
        allocator.Deallocate(bindings);
        NoMemoryForBindings();
        return nullptr;
    }
    // Nodes come straight from the skeleton by path, so nodes without a transform in the hierarchy
    // are animated as well.
    std::vector<std::int32_t> nodes(size_t(count), -1);
    for (std::uint64_t i = 0; i < count; ++i)
        nodes[size_t(i)] = BindingSkeletonNode(constant, set.m_TransformBindings[i].m_Path);
    FillSkeletonNodeValueIndices(set, count, nodes.data(), bindings->m_Defaults->m_NodeIndices, bindings->m_Defaults->m_NodeCount);

    // Defaults: the avatar's skeleton pose through the node table.
    ValueArray& values = *bindings->m_Defaults->m_Values;
    const SkeletonPose* pose = constant.m_AvatarSkeletonPose.Get();
    // The default of each animated node is its pose value, scale included. Ranks are checked
    // against the value counts because the layout may hold fewer values than there are bindings.
    if (pose != nullptr && bindings->m_Defaults->m_NodeIndices != nullptr)
        for (std::uint32_t node = 0; node < bindings->m_Defaults->m_NodeCount && node < pose->m_Count; ++node)
        {
            const SkeletonNodeValueIndex& index = bindings->m_Defaults->m_NodeIndices[node];
            const movara::math::xform& x = pose->m_X[node];
            if (index.position >= 0 && std::uint32_t(index.position) < values.m_PositionCount)
                values.m_PositionValues[index.position] = x.t;
            if (index.rotation >= 0 && std::uint32_t(index.rotation) < values.m_QuaternionCount)
                values.m_QuaternionValues[index.rotation] = x.q;
            if (index.scale >= 0 && std::uint32_t(index.scale) < values.m_ScaleCount)
                values.m_ScaleValues[index.scale] = x.s;
        }
    ReadGenericDefaults(*bindings, values);
    bindings->m_ConstantsMatch = trimming && count == std::uint64_t(std::max<std::int64_t>(0, set.m_AnimatedTransformCount));
    if (g_LiveCurveBindings != nullptr)
        g_LiveCurveBindings->push_back(bindings);
    return bindings;
}

// Accepts null. The defaults are their own allocations and go before the block, since the pointer
// to them lives in its header.
void CurveBindings::Destroy(CurveBindings* bindings, RuntimeBaseAllocator& allocator)
{
    if (bindings == nullptr)
        return;
    ForgetLive(g_LiveCurveBindings, bindings);
    DestroyBindingDefaults(bindings->m_Defaults, allocator);
    allocator.Deallocate(bindings);
}

// Writes the evaluated floats to their targets. The bindings are const, yet records of destroyed
// targets are emptied through the array pointer.
void WriteFloatValues(const CurveBindings& bindings, const ValueArray& values)
{
    ChangedTargetRun run;
    for (std::uint64_t i = 0; i < bindings.m_FloatBindingCount && i < values.m_FloatCount; ++i)
    {
        BoundCurve& record = bindings.m_FloatBindings[i];
        if (!RecordAlive(record, bindings.m_TargetIDs[i]))
            continue;
        // The setter's result decides whether the target is notified, so writing the same value
        // again costs no notification.
        if (SetBoundCurveFloatValue(record, values.m_FloatValues[i]))
            run.Changed(record.targetObject);
    }
}

// Integers go out through the float setter, the counterpart of the float getter that read their
// defaults.
void WriteIntegerValues(const CurveBindings& bindings, const ValueArray& values)
{
    ChangedTargetRun run;
    // The integer IDs begin after the float IDs; records and IDs must be offset alike or live
    // targets would be emptied.
    InstanceID* ids = bindings.m_TargetIDs + bindings.m_FloatBindingCount;
    for (std::uint64_t i = 0; i < bindings.m_IntBindingCount && i < values.m_IntCount; ++i)
    {
        BoundCurve& record = bindings.m_IntBindings[i];
        if (!RecordAlive(record, ids[i]))
            continue;
        if (SetBoundCurveFloatValue(record, float(values.m_IntValues[i])))
            run.Changed(record.targetObject);
    }
}

// The values are instance IDs stored in the integer array, behind the plain integers.
void WriteObjectReferenceValues(const CurveBindings& bindings, const ValueArray& values)
{
    ChangedTargetRun run;
    InstanceID* ids = bindings.m_TargetIDs + bindings.m_FloatBindingCount + bindings.m_IntBindingCount;
    for (std::uint64_t i = 0; i < bindings.m_ObjectReferenceBindingCount; ++i)
    {
        const std::uint64_t slot = bindings.m_IntBindingCount + i;
        BoundCurve& record = bindings.m_ObjectReferenceBindings[i];
        if (slot >= values.m_IntCount || !RecordAlive(record, ids[i]))
            continue;
        if (SetBoundCurveIntValue(record, InstanceID(values.m_IntValues[slot])))
            run.Changed(record.targetObject);
    }
}

// Writes the bound transforms of a hierarchy, except the root. The rank counters must advance in
// the order used at creation.
void WriteTransformValues(const CurveBindings& bindings, const ValueArray& values, Transform& root, std::uint64_t extraChangeMask)
{
    // Any bound transform will do, the root included: it only serves to synchronise the store and
    // open it for marking.
    Transform* first = nullptr;
    for (std::uint64_t i = 0; i < bindings.m_TransformBindingCount && first == nullptr; ++i)
        first = static_cast<Transform*>(bindings.m_TransformBindings[i].targetPtr);
    if (first == nullptr)
        return;
    // One sync: every bound transform lies in the root's hierarchy.
    const TransformAccess firstAccess = first->GetTransformAccess();
    if (firstAccess.hierarchy == nullptr)
        return;
    BindingMarkSystems marks;
    marks.Begin(*firstAccess.hierarchy, extraChangeMask);
    std::uint32_t position = 0, rotation = 0, scale = 0;
    for (std::uint64_t i = 0; i < bindings.m_TransformBindingCount; ++i)
    {
        const BoundCurve& record = bindings.m_TransformBindings[i];
        const std::int32_t kind = record.bindType;
        // Counted before the skips below, so a destroyed or unbound transform does not shift the
        // values of those after it.
        const std::uint32_t rank = kind == kBindTransformPosition ? position++ : kind == kBindTransformScale ? scale++ : rotation++;
        Transform* transform = static_cast<Transform*>(record.targetPtr);
        TransformAccess access;
        // The root is left to ApplyRootTransformValues or WriteRootMotionToHierarchy, since root
        // motion decides which of its values apply.
        if (transform == nullptr || transform == &root || !BindingAccess(*transform, marks, extraChangeMask, access))
            continue;
        if (kind == kBindTransformPosition)
        {
            if (rank < values.m_PositionCount)
                WritePositionSlot(marks, access.index, values.m_PositionValues[rank]);
        }
        else if (kind == kBindTransformScale)
        {
            if (rank < values.m_ScaleCount)
                WriteScaleSlot(marks, access.index, values.m_ScaleValues[rank]);
        }
        else if (rank < values.m_QuaternionCount)
            WriteRotationSlot(marks, access.index, values.m_QuaternionValues[rank]);
    }
    // Marks reach the change dispatch only here, or when BindingAccess switches stores, so an
    // early return inside the loop would lose them.
    marks.End();
}

// Writes the human pose from firstNode on, so a caller can leave the lowest nodes alone. Only
// position and rotation are written; scales keep what they have.
void WriteSkeletonPose(const SkeletonBinding& binding, const SkeletonPose& pose, std::uint32_t firstNode, std::uint64_t extraChangeMask)
{
    const std::uint64_t count = std::min<std::uint64_t>(binding.m_NodeCount, pose.m_Count);
    std::uint64_t start = firstNode;
    // Skips to the first bound node, whose transform is then used to synchronise and open the
    // store.
    while (start < count && binding.m_NodeTransforms[start] == nullptr)
        ++start;
    if (start >= count)
        return;
    const TransformAccess firstAccess = binding.m_NodeTransforms[start]->GetTransformAccess();
    if (firstAccess.hierarchy == nullptr)
        return;
    BindingMarkSystems marks;
    marks.Begin(*firstAccess.hierarchy, extraChangeMask);
    for (std::uint64_t node = start; node < count; ++node)
    {
        Transform* transform = binding.m_NodeTransforms[node];
        TransformAccess access;
        if (transform == nullptr || !BindingAccess(*transform, marks, extraChangeMask, access))
            continue;
        const movara::math::xform& x = pose.m_X[node];
        WritePositionSlot(marks, access.index, x.t);
        WriteRotationSlot(marks, access.index, x.q);
    }
    marks.End();
}

// With root motion on, position and rotation curves of the root are ignored, so only a scale curve
// counts. The test matches what ApplyRootTransformValues writes.
bool HasRootTransformValues(const CurveBindings& bindings, bool applyRootMotion)
{
    if (applyRootMotion)
        return bindings.m_RootScaleIndex != -1;
    return bindings.m_RootPositionIndex != -1 || bindings.m_RootRotationIndex != -1 || bindings.m_RootScaleIndex != -1;
}

// Uses the transform's own setters, so it needs no open store. The extra systems are passed to
// each setter.
void ApplyRootTransformValues(const CurveBindings& bindings, const ValueArray& values, Transform& root, bool applyRootMotion, std::uint64_t extraChangeMask)
{
    // With root motion the animator moves the root itself; only the scale comes from the curves.
    if (!applyRootMotion)
    {
        // A root index can be -1, and the count may be below the rank, so both ends are checked
        // before the value is read.
        if (bindings.m_RootPositionIndex >= 0 && std::uint32_t(bindings.m_RootPositionIndex) < values.m_PositionCount)
        {
            const movara::math::float3& v = values.m_PositionValues[bindings.m_RootPositionIndex];
            root.SetLocalPositionAddingSystems(Vector3f(v.x, v.y, v.z), extraChangeMask);
        }
        if (bindings.m_RootRotationIndex >= 0 && std::uint32_t(bindings.m_RootRotationIndex) < values.m_QuaternionCount)
        {
            const movara::math::float4& q = values.m_QuaternionValues[bindings.m_RootRotationIndex];
            root.SetLocalRotationAddingSystems(transform_math::NormalizeForStore(Quaternionf(q.x, q.y, q.z, q.w)), extraChangeMask);
        }
    }
    if (bindings.m_RootScaleIndex >= 0 && std::uint32_t(bindings.m_RootScaleIndex) < values.m_ScaleCount)
    {
        const movara::math::float3& v = values.m_ScaleValues[bindings.m_RootScaleIndex];
        root.SetLocalScaleAddingSystems(Vector3f(v.x, v.y, v.z), extraChangeMask);
    }
    // The setters are followed by a single queue call, once for up to three changes.
    QueueTransformChanges(root);
}

// Root motion counterpart that writes into the packed storage: position and rotation come from the
// motion, and scale from the curves if the root has one. The access is used as given, so the
// caller must have synchronised it.
void WriteRootMotionToHierarchy(const CurveBindings& bindings, const ValueArray& values, const movara::math::float3& motionPosition,
    const movara::math::float4& motionRotation, TransformAccess access, std::uint64_t extraChangeMask)
{
    if (access.hierarchy == nullptr)
        return;
    BindingMarkSystems marks;
    marks.Begin(*access.hierarchy, extraChangeMask);
    if (bindings.m_RootScaleIndex >= 0 && std::uint32_t(bindings.m_RootScaleIndex) < values.m_ScaleCount)
        WriteScaleSlot(marks, access.index, values.m_ScaleValues[bindings.m_RootScaleIndex]);
    WritePositionSlot(marks, access.index, motionPosition);
    WriteRotationSlot(marks, access.index, motionRotation);
    marks.End();
}

// Writes evaluated skeleton nodes to the exposed transforms. These are direct children of the root
// whatever their depth in the skeleton, so each global value is first brought into the space of
// skeleton node 0.
void WriteExposedTransforms(const AvatarConstant& constant, const CurveBindings* bindings, const SkeletonPose& localPose,
    const movara::animation::SkeletonMatrixPose& globalMatrices, const SkeletonBinding& transforms, std::uint64_t changeInterest)
{
    const Skeleton* skeleton = constant.m_AvatarSkeleton.Get();
    if (skeleton == nullptr || localPose.m_Count == 0 || transforms.m_ExposedTransforms == nullptr)
        return;
    const movara::math::xform& root = localPose.m_X[0];
    // The conjugate equals the inverse only for a unit quaternion, so the pose's root rotation has
    // to be normalised.
    const movara::math::float4 inverseRootRotation = movara::math::QuatConj(root.q);
    // A zero root scale component has no inverse: that axis stays 0.
    const auto inverseScale = [](float s) { return s != 0.0f && std::isfinite(s) ? 1.0f / s : 0.0f; };
    const movara::math::float3 inverseRootScale = movara::math::MakeFloat3(inverseScale(root.s.x), inverseScale(root.s.y), inverseScale(root.s.z));
    // Undoes the root's rotation, then its scale; for points the caller subtracts the root
    // translation first. With the root at x = 1, scale 2 and no rotation, a node at x = 5 gives (5
    // - 1) / 2 = 2.
    const auto toRoot = [&](const movara::math::float3& v) { return movara::math::QuatMulVec(inverseRootRotation, v) * inverseRootScale; };
    BindingMarkSystems marks;
    for (std::uint64_t i = 0; i < transforms.m_ExposedCount; ++i)
    {
        const ExposedTransformEntry& entry = transforms.m_ExposedTransforms[i];
        const std::int32_t node = entry.skeletonIndex;
        // The node indexes three arrays with counts of their own, so it is checked against each.
        if (entry.transform == nullptr || node < 0 || std::uint32_t(node) >= globalMatrices.m_Count || std::uint32_t(node) >= localPose.m_Count ||
            std::uint32_t(node) >= skeleton->m_Count)
            continue;
        TransformAccess access;
        // The first usable transform opens the store with a synchronising access; later ones take
        // the cheaper path through BindingAccess.
        if (marks.h == nullptr)
        {
            access = entry.transform->GetTransformAccess();
            if (access.hierarchy == nullptr)
                continue;
            marks.Begin(*access.hierarchy, changeInterest);
        }
        else if (!BindingAccess(*entry.transform, marks, changeInterest, access))
            continue;
        const movara::math::float4x4& global = globalMatrices.m_X[node];
        const movara::math::float3 translation = movara::math::MakeFloat3(global.m3.x, global.m3.y, global.m3.z);
        WritePositionSlot(marks, access.index, toRoot(translation - root.t));
        // Composed from the local rotations rather than taken from the global matrix, whose
        // columns also carry scale. The root's inverse goes on the left because the root is the
        // outermost rotation.
        const movara::math::float4 rotation =
            movara::math::QuatNormalize(movara::math::QuatMul(inverseRootRotation, SkeletonGetGlobalRotation(*skeleton, localPose, node)));
        WriteRotationSlot(marks, access.index, rotation);
        const bool writeScale = bindings != nullptr && bindings->m_ExposedScaleFlags != nullptr && i < bindings->m_ExposedCount &&
            bindings->m_ExposedScaleFlags[i] != 0;
        // Without a scale binding on the node or above it the transform keeps its own scale.
        if (!writeScale)
            continue;
        const auto columnLength = [&](const movara::math::float4& c) {
            const movara::math::float3 v = toRoot(movara::math::MakeFloat3(c.x, c.y, c.z));
            return std::sqrt(movara::math::Dot(v, v));
        };
        // The scale on each axis is the length of the matrix column in root space: a column (0, 6,
        // 0) under a root scale of 2 and no rotation becomes (0, 3, 0), so 3. Lengths have no
        // sign, so mirroring is not carried over.
        WriteScaleSlot(marks, access.index, movara::math::MakeFloat3(columnLength(global.m0), columnLength(global.m1), columnLength(global.m2)));
    }
    marks.End();
}
