/*
 * Keeps a reference-counted table of anchor positions and answers probe lookups from it. Renderers
 * reach the table through a function pointer installed at initialization; the first reference
 * starts tracking and the last one ends it. An update first moves anchors whose transforms have
 * become available from the pending set to tracking, then re-reads the positions the change
 * dispatch reports. A hierarchy change sends transforms back through the pending set, so they are
 * registered again at their new place. Initialization and cleanup decide when the callbacks can
 * find the manager at all.
 */
#include "Runtime/Camera/ReflectionProbes/ReflectionProbeAnchorManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformAccess.h"
#include "Runtime/Transform/TransformChangeDispatch.h"

namespace
{
    ReflectionProbeAnchorManager* gProbeAnchorManager = nullptr;

    // Renderers take and drop references on their anchors through this.
    void ProbeAnchorReference(InstanceID anchor, int delta)
    {
        if (gProbeAnchorManager == nullptr)
            return;
        if (delta > 0)
            gProbeAnchorManager->AddReference(anchor);
        else if (delta < 0)
            gProbeAnchorManager->RemoveReference(anchor);
    }

    void ProbeAnchorHierarchyChanged(const TransformAccess* records, uint32_t count)
    {
        if (gProbeAnchorManager == nullptr)
            return;
        for (uint32_t i = 0; i < count; ++i)
        {
            Transform* transform = records[i].hierarchy != nullptr ? records[i].hierarchy->transforms[records[i].index] : nullptr;
            if (transform != nullptr)
                gProbeAnchorManager->OnHierarchyChanged(&transform, 1);
        }
    }
}

// Both dispatchers must exist before this runs: a handle that stays invalid makes SetInterest skip
// that system, and without the change system Update stops before it refreshes tracked positions.
ReflectionProbeAnchorManager::ReflectionProbeAnchorManager()
    : m_Anchors(kMemRenderer), m_Pending(kMemRenderer), m_ChangeSystem(TransformChangeDispatch::kInvalidSystem),
      m_HierarchySystem(TransformHierarchyChangeDispatch::kInvalidSystem)
{
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        m_ChangeSystem = dispatch->RegisterSystem("ReflectionProbeAnchorManager::kChangeSystem",
                                                  kTransformChangeTranslationMask | kTransformChangeRotationMask | kTransformChangeScaleMask |
                                                      kTransformChangeParentMask);
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
        m_HierarchySystem = hierarchy->RegisterSystem("ReflectionProbeAnchorManager::kHierarchyChangeSystem", kHierarchyChangeParent,
                                                      &ProbeAnchorHierarchyChanged);
}

ReflectionProbeAnchorManager::~ReflectionProbeAnchorManager()
{
    // Interest is withdrawn while both handles are still registered, since SetInterest uses them.
    for (auto& entry : m_Anchors)
        if (Transform* transform = PPtr<Transform>(entry.key).Get())
            SetInterest(*transform, false);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        dispatch->UnregisterSystem(m_ChangeSystem);
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
        hierarchy->UnregisterSystem(m_HierarchySystem);
}

// Interest is set for a hierarchy and an index, not for the Transform object, so it has to be set
// again after the transform moves to another hierarchy.
void ReflectionProbeAnchorManager::SetInterest(Transform& transform, bool interested)
{
    const TransformAccess access = transform.GetTransformAccessUnsynced();
    if (access.hierarchy == nullptr)
        return;
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
        if (m_ChangeSystem != TransformChangeDispatch::kInvalidSystem)
            dispatch->SetSystemInterested(access, m_ChangeSystem, interested);
    if (TransformHierarchyChangeDispatch* hierarchy = GetTransformHierarchyChangeDispatchPtr())
        if (m_HierarchySystem != TransformHierarchyChangeDispatch::kInvalidSystem)
            hierarchy->SetSystemInterested(access, m_HierarchySystem, interested);
}

void ReflectionProbeAnchorManager::Track(Transform& transform, Anchor& anchor)
{
    SetInterest(transform, true);
    anchor.position = transform.GetPosition();
}

// Two renderers sharing an anchor take its count to 2, and just the step from 0 does the lookup.
// An anchor that cannot be resolved yet stays in the table with the origin as its position until
// Update finds its transform.
void ReflectionProbeAnchorManager::AddReference(InstanceID id)
{
    if (id == kInstanceIDNone)
        return;
    Anchor& anchor = m_Anchors.insert(id, Anchor{0, Vector3f(0.0f, 0.0f, 0.0f)}).first->value;
    if (anchor.refCount == 0)
    {
        if (Transform* transform = PPtr<Transform>(id).Get())
            Track(*transform, anchor);
        else
            m_Pending.insert(id);
    }
    ++anchor.refCount;
}

void ReflectionProbeAnchorManager::RemoveReference(InstanceID id)
{
    if (id == kInstanceIDNone)
        return;
    auto it = m_Anchors.find(id);
    if (it == m_Anchors.end())
        return;
    if (--it->value.refCount > 0)
        return;
    // The last reference ends tracking in three places. Dropping the pending entry as well keeps a
    // later Update from resolving an id nobody uses.
    m_Anchors.erase(it);
    if (Transform* transform = PPtr<Transform>(id).Get())
        SetInterest(*transform, false);
    m_Pending.erase(id);
}

void ReflectionProbeAnchorManager::Update()
{
    if (!m_Pending.empty())
    {
        // Ids are gathered first because erasing from m_Pending while iterating over it would
        // disturb the loop.
        dynamic_array<InstanceID> ready(kMemTempAlloc);
        for (const auto& entry : m_Pending)
            if (PPtr<Transform>(entry.key).Get() != nullptr)
                ready.push_back(entry.key);
        for (InstanceID id : ready)
        {
            m_Pending.erase(id);
            // A pending id can lack an anchor, since OnHierarchyChanged adds ids without checking
            // the table; such an id is simply dropped.
            auto it = m_Anchors.find(id);
            if (it != m_Anchors.end())
                Track(*PPtr<Transform>(id).Get(), it->value);
        }
    }
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr || m_ChangeSystem == TransformChangeDispatch::kInvalidSystem)
        return;
    if (!IsJobSystemCreated())
    {
        // The change collection runs as jobs; without a job system every anchor is recomputed.
        for (auto& entry : m_Anchors)
            if (Transform* transform = PPtr<Transform>(entry.key).Get())
                entry.value.position = transform->GetPosition();
        return;
    }
    dynamic_array<TransformAccess> changed(kMemTempAlloc);
    dispatch->GetChangedTransforms(m_ChangeSystem, changed);
    for (const TransformAccess& access : changed)
    {
        Transform* transform = access.hierarchy != nullptr ? access.hierarchy->transforms[access.index] : nullptr;
        if (transform == nullptr)
            continue;
        auto it = m_Anchors.find(transform->GetInstanceID());
        if (it != m_Anchors.end())
            it->value.position = transform->GetPosition();
    }
}

void ReflectionProbeAnchorManager::OnHierarchyChanged(Transform* const* transforms, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        // Withdraws interest and lets the next Update call Track, which takes fresh access data
        // and re-reads the position. Until then GetAnchorPosition returns the old value.
        SetInterest(*transforms[i], false);
        m_Pending.insert(transforms[i]->GetInstanceID());
    }
}

int ReflectionProbeAnchorManager::GetReferenceCount(InstanceID anchor) const
{
    auto it = m_Anchors.find(anchor);
    return it != m_Anchors.end() ? it->value.refCount : 0;
}

Vector3f ReflectionProbeAnchorManager::GetAnchorPosition(InstanceID anchor) const
{
    auto it = m_Anchors.find(anchor);
    return it != m_Anchors.end() ? it->value.position : Vector3f(0.0f, 0.0f, 0.0f);
}

// Chooses between a forced probe and a moved box. If the anchor object itself carries a cube probe
// that has a slot in the manager, that slot and the probe's importance are returned and the box
// stays the renderer's bounds.
void ReflectionProbeAnchorManager::GetProbeLookup(InstanceID anchor, const AABB& rendererBounds, AABB& lookup, int& forcedIndex,
                                                  int& forcedImportance) const
{
    lookup = rendererBounds;
    forcedIndex = 0xFFFF;
    forcedImportance = 0xFFFF;
    if (anchor == kInstanceIDNone)
        return;
    // Node preparation asks from worker threads: nothing is loaded here.
    Transform* transform = dynamic_zolva_cast<Transform>(Object::IDToPointerThreadSafe(anchor));
    GameObject* go = transform != nullptr ? transform->GetGameObject() : nullptr;
    if (ReflectionProbe* probe = go != nullptr ? go->QueryComponent<ReflectionProbe>() : nullptr)
        if (probe->m_Type == ReflectionProbe::kProbeTypeCube && probe->m_ManagerIndex != -1)
        {
            forcedIndex = probe->m_ManagerIndex & 0xFFFF;
            forcedImportance = probe->m_Importance;
            return;
        }
    // Keeps the renderer's extent but centers it on the anchor: bounds centered at (10, 0, 0) with
    // extent (1, 1, 1) and an anchor at (2, 0, 0) search x from 1 to 3.
    lookup = AABB(GetAnchorPosition(anchor), rendererBounds.m_Extent);
}

// The pointer is set before the renderer hook, so the first reference that arrives already finds a
// manager. A second call changes nothing.
void InitializeReflectionProbeAnchorManager()
{
    if (gProbeAnchorManager != nullptr)
        return;
    gProbeAnchorManager = ZOLVA_NEW(ReflectionProbeAnchorManager, kMemRenderer)();
    Renderer::SetProbeAnchorReferenceFunction(&ProbeAnchorReference);
}

// Global and hook are cleared before the delete, so references dropped or hierarchy callbacks
// raised during destruction return early instead of reaching a half-destroyed object.
void CleanupReflectionProbeAnchorManager()
{
    ReflectionProbeAnchorManager* manager = gProbeAnchorManager;
    gProbeAnchorManager = nullptr;
    Renderer::SetProbeAnchorReferenceFunction(nullptr);
    if (manager != nullptr)
        ZOLVA_DELETE(manager, kMemRenderer);
}

ReflectionProbeAnchorManager* GetReflectionProbeAnchorManagerPtr()
{
    return gProbeAnchorManager;
}
