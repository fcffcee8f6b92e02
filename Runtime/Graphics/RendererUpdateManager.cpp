/*
 * Keeps each renderer's world matrix, world box and scene box in step with its transform. Every
 * renderer type registers a system with the transform change dispatch plus callbacks that prepare
 * data, process changed transforms and finish. UpdateAll runs these stages for all changed
 * transforms, while UpdateRendererNow runs them for one renderer that can't wait. JobForFound is a
 * ready-made job body that finds the renderers behind the transforms and passes them to
 * WriteRendererTransformData. The frame counter stamped on the data decides when a current matrix
 * becomes the previous one.
 */
#include "Runtime/Graphics/RendererUpdateManager.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererScene.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <cmath>
#include <new>

namespace
{
    RendererUpdateManager* g_RendererUpdateManager = nullptr;

    void CreateManager(void*) { RendererUpdateManager::Create(); }
    void DestroyManager(void*) { RendererUpdateManager::Destroy(); }

    // After the transform change dispatch (-2), which the manager registers its systems with.
    StaticInitRegistration s_RendererUpdateManagerLifetime(&CreateManager, &DestroyManager, -1);

    // The names of the renderer types, which are also the names of their transform systems.
    const char* const kRendererTypeNames[RendererUpdateManager::kTypeCount] = {
        "Unknown", "MeshRenderer", "SkinnedMeshRenderer", "SpriteRenderer", "TilemapRenderer",
        "ParticleRenderer", "TrailRenderer", "LineRenderer", "ParticleSystemRenderer", "BillboardRenderer",
        "SpriteMask", "SpriteShapeRenderer", "IntermediateRenderer",
    };

    struct UpdatePass
    {
        const RendererUpdateManager::TypeEntry* entry;
        RendererJobData* data;
    };

    // Adapts the dispatch's callback to a type's job: the single user pointer carries both the
    // type entry and its prepared data.
    void RunTypeJob(void* userData, uint32_t jobIndex, const TransformAccess* records, const uint64_t* masks, uint32_t count)
    {
        const UpdatePass& pass = *static_cast<const UpdatePass*>(userData);
        pass.entry->job(pass.data, jobIndex, records, masks, count);
    }

    bool IsFiniteMatrix(const Matrix4x4f& m)
    {
        for (int i = 0; i < 16; ++i)
            if (!std::isfinite(m.m_Data[i]))
                return false;
        return true;
    }
}

const char* GetRendererTypeName(uint32_t type)
{
    return type < RendererUpdateManager::kTypeCount ? kRendererTypeNames[type] : "Unknown";
}

RendererUpdateManager* GetRendererUpdateManagerPtr()
{
    return g_RendererUpdateManager;
}

RendererUpdateManager& GetRendererUpdateManager()
{
    if (g_RendererUpdateManager == nullptr)
        RendererUpdateManager::Create();
    return *g_RendererUpdateManager;
}

void RendererUpdateManager::Create()
{
    if (g_RendererUpdateManager == nullptr)
        g_RendererUpdateManager = new (kMemRenderer, 16, __FILE__, __LINE__) RendererUpdateManager();
}

void RendererUpdateManager::Destroy()
{
    if (g_RendererUpdateManager == nullptr)
        return;
    ZOLVA_DELETE(g_RendererUpdateManager, kMemRenderer);
    g_RendererUpdateManager = nullptr;
}

RendererUpdateManager::RendererUpdateManager() : m_RendererSystemsMask(0), m_LastProcessedFrame(0), m_FrameCounter(0)
{
    for (TypeEntry& entry : m_Types)
        entry = TypeEntry { false, nullptr, -1, 0, nullptr, nullptr, nullptr, nullptr };
}

RendererUpdateManager::~RendererUpdateManager()
{
    // The pointer getter is used with a null test, so tear-down doesn't depend on the dispatch
    // still existing.
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    for (TypeEntry& entry : m_Types)
    {
        if (entry.registered && dispatch != nullptr)
        {
            TransformChangeDispatch::SystemIndex system = (TransformChangeDispatch::SystemIndex)entry.systemIndex;
            dispatch->UnregisterSystem(system);
        }
        entry.registered = false;
        entry.systemIndex = -1;
    }
}

void RendererUpdateManager::RegisterRendererType(uint32_t type, uint64_t extraMask, TransformJob job, PrepareAllCallback prepareAll,
                                                 PrepareOneCallback prepareOne, FinishCallback finish)
{
    if (type >= kTypeCount)
    {
        ErrorStringFormat("Renderer type %u cannot be registered", type);
        return;
    }
    TypeEntry& entry = m_Types[type];
    // The first registration wins; a second one for the same type returns without replacing its
    // callbacks or taking another system.
    if (entry.registered)
        return;
    entry.job = job;
    entry.prepareAll = prepareAll;
    entry.prepareOne = prepareOne;
    entry.finish = finish;
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    const TransformChangeDispatch::SystemIndex system = dispatch.RegisterSystem(
        kRendererTypeNames[type], kTransformChangeTranslationMask | kTransformChangeRotationMask | kTransformChangeScaleMask
                                      | kTransformChangeRendererDefinedMask);
    entry.systemIndex = system == TransformChangeDispatch::kInvalidSystem ? -1 : (int32_t)system;
    // Besides its own system bit, a type may react to extra bits. UpdateAll, UpdateRendererNow and
    // the currency test all go by this combined mask, so they agree on what counts as a pending
    // change.
    entry.changeMask = extraMask | TransformChangeDispatch::SystemBit(system);
    entry.registered = true;
    // Fetched again after each new registration, so that SetRendererDirty also covers the system
    // just added.
    m_RendererSystemsMask = dispatch.GetSystemsMask(kTransformChangeRendererDefinedMask);
}

void RendererUpdateManager::AddRendererInterest(Renderer& renderer)
{
    const uint32_t type = renderer.GetRendererType();
    if (type >= kTypeCount || m_Types[type].systemIndex == -1)
        return;
    Transform* transform = renderer.GetGameObject() != nullptr ? renderer.GetGameObject()->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    GetTransformChangeDispatch().SetSystemInterested(access, (TransformChangeDispatch::SystemIndex)m_Types[type].systemIndex, true);
    // Marked as changed at once, so the renderer gets its first matrix and box even if its
    // transform never moves.
    SetRendererDirty(renderer);
}

void RendererUpdateManager::RemoveRendererInterest(Renderer& renderer)
{
    const uint32_t type = renderer.GetRendererType();
    if (type >= kTypeCount || m_Types[type].systemIndex == -1)
        return;
    Transform* transform = renderer.GetGameObject() != nullptr ? renderer.GetGameObject()->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr || transform->GetHierarchyInternal() == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    const TransformChangeDispatch::SystemIndex system = (TransformChangeDispatch::SystemIndex)m_Types[type].systemIndex;
    GetTransformChangeDispatch().SetSystemInterested(access, system, false);
    // A change already noted for this system is dropped too, or the slot would still look pending
    // after the interest ended. Bits of other systems stay.
    access.hierarchy->systemChanged[access.index] &= ~TransformChangeDispatch::SystemBit(system);
}

void RendererUpdateManager::SetRendererDirty(Renderer& renderer)
{
    Transform* transform = renderer.GetGameObject() != nullptr ? renderer.GetGameObject()->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return;
    const TransformAccess access = transform->GetTransformAccess();
    // Marks the slot for the systems in the shared renderer mask, not just for this renderer's
    // type. The hierarchy must then be queued as well, because UpdateAll skips its work when the
    // queue is empty.
    MarkTransformSlotChanged(*access.hierarchy, access.index, m_RendererSystemsMask);
    GetTransformChangeDispatch().QueueHierarchy(*access.hierarchy);
}

void RendererUpdateManager::RunFrameCallbacks(RendererScene& scene)
{
    for (const TypeEntry& entry : m_Types)
        if (entry.registered && entry.frameCallback != nullptr)
            entry.frameCallback(scene, m_FrameCounter);
}

void RendererUpdateManager::UpdateAll(RendererScene& scene)
{
    TransformChangeDispatch& dispatch = GetTransformChangeDispatch();
    uint64_t allTypes = 0;
    for (const TypeEntry& entry : m_Types)
        if (entry.registered)
            allTypes |= entry.changeMask;

    // Nothing pending for any type: the cost of an idle call is this test.
    if ((dispatch.GetChangedSystems() & allTypes) != 0 && !dispatch.GetQueuedHierarchies().empty())
    {
        // A null entry takes no part in the later stages: the type is unregistered, has no
        // prepareAll, or its prepareAll returned null. All types are prepared before the first job
        // runs, and finished only after the last job pass.
        RendererJobData* data[kTypeCount] = {};
        for (uint32_t t = 0; t < kTypeCount; ++t)
        {
            const TypeEntry& entry = m_Types[t];
            if (!entry.registered || entry.prepareAll == nullptr)
                continue;
            data[t] = entry.prepareAll(scene, kMemTempJobAlloc);
            if (data[t] != nullptr)
            {
                // The default prepare leaves both fields at 0, so the real values have to be set
                // before a job reads them.
                data[t]->frameCounter = m_FrameCounter;
                data[t]->systemBit = TransformChangeDispatch::SystemBit((TransformChangeDispatch::SystemIndex)entry.systemIndex);
            }
        }
        for (uint32_t t = 0; t < kTypeCount; ++t)
        {
            if (data[t] == nullptr || m_Types[t].job == nullptr)
                continue;
            // The pass lives on the stack and is handed over by address, so the walk has to be
            // over when ForEachChangedTransform returns.
            UpdatePass pass { &m_Types[t], data[t] };
            dispatch.ForEachChangedTransform(m_Types[t].changeMask, &RunTypeJob, &pass, nullptr);
        }
        for (uint32_t t = 0; t < kTypeCount; ++t)
            if (data[t] != nullptr && m_Types[t].finish != nullptr)
                m_Types[t].finish(data[t], kMemTempJobAlloc);
    }

    // Runs once per frame, even when nothing changed. Going from frame 7 to 8, renderers last
    // updated in 7 copy their matrix to the previous one, so they no longer appear to move. Those
    // updated again in 8 are skipped, as WriteRendererTransformData has already shifted their
    // matrices.
    if (m_LastProcessedFrame < m_FrameCounter)
    {
        scene.CopyTransformsToPrevious(m_LastProcessedFrame);
        m_LastProcessedFrame = m_FrameCounter;
    }
}

bool RendererUpdateManager::IsRendererTransformCurrent(Renderer& renderer) const
{
    const uint32_t type = renderer.GetRendererType();
    if (type >= kTypeCount || !m_Types[type].registered || m_Types[type].systemIndex == -1)
        return false;
    Transform* transform = renderer.GetGameObject() != nullptr ? renderer.GetGameObject()->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr || transform->GetHierarchyInternal() == nullptr)
        return false;
    const TransformAccess access = transform->GetTransformAccess();
    const TransformChangeDispatch::SystemIndex system = (TransformChangeDispatch::SystemIndex)m_Types[type].systemIndex;
    // Without interest no change need have been noted for this system, so clear bits prove nothing
    // and the answer is false.
    return GetTransformChangeDispatch().IsSystemInterested(access, system)
        && (access.hierarchy->systemChanged[access.index] & m_Types[type].changeMask) == 0;
}

void RendererUpdateManager::UpdateRendererNow(Renderer& renderer, RendererScene& scene)
{
    const uint32_t type = renderer.GetRendererType();
    if (type >= kTypeCount || !m_Types[type].registered)
        return;
    const TypeEntry& entry = m_Types[type];
    if (IsRendererTransformCurrent(renderer) || entry.prepareOne == nullptr || entry.job == nullptr)
        return;
    Transform* transform = renderer.GetGameObject() != nullptr ? renderer.GetGameObject()->QueryComponent<Transform>() : nullptr;
    if (transform == nullptr)
        return;
    RendererJobData* data = entry.prepareOne(scene, renderer, kMemTempJobAlloc);
    // Leaving here keeps the change bits set, so the update stays pending.
    if (data == nullptr)
        return;
    const uint64_t systemBit = TransformChangeDispatch::SystemBit((TransformChangeDispatch::SystemIndex)entry.systemIndex);
    data->frameCounter = m_FrameCounter;
    data->systemBit = systemBit;
    // A renderer outside the scene has no box slot to write; with null, only its own data is
    // updated.
    if (!renderer.IsInScene())
        data->sceneBounds = nullptr;

    const TransformAccess access = transform->GetTransformAccess();
    const uint64_t pending = access.hierarchy->systemChanged[access.index] & entry.changeMask;
    // Only this type's bits are taken, so other systems still see their changes, and UpdateAll
    // won't repeat this work for the type.
    access.hierarchy->systemChanged[access.index] &= ~pending;
    // The system bit is added so that the job gets its type's bit even when no change was pending,
    // as for a renderer without interest.
    const uint64_t mask = pending | systemBit;
    entry.job(data, 0, &access, &mask, 1);
    if (entry.finish != nullptr)
        entry.finish(data, kMemTempJobAlloc);
}

void RendererUpdateManager::WriteRendererTransformData(Renderer& renderer, const RendererJobData& data, const Matrix4x4f& world,
                                                       int transformType)
{
    RendererData& d = renderer.GetRendererData();
    // Only the first write in a frame shifts the matrices. If a renderer moves from A to B and
    // then to C within one frame, previous stays A and current ends as C. A last frame of -1 means
    // no update yet; previous then equals the new matrix, so the first frame shows no motion.
    if (renderer.GetLastTransformUpdateFrame() != data.frameCounter)
    {
        d.m_PreviousWorldMatrix = renderer.GetLastTransformUpdateFrame() == -1 ? world : d.m_WorldMatrix;
        renderer.SetLastTransformUpdateFrame(data.frameCounter);
    }
    d.m_WorldMatrix = world;
    d.m_TransformType = transformType;
    AABB box;
    TransformBoxAffine(d.m_LocalAABB, world, box);
    // A transform that is not finite: the box every plane test rejects, with a finite centre so
    // that distances and sort keys computed from it stay finite.
    if (!IsFiniteMatrix(world) || !IsValidRendererBounds(box))
        box = GetInvalidRendererBounds();
    d.m_WorldAABB = box;
    const int handle = renderer.GetSceneHandle();
    // Each renderer writes only the slot of its own handle. The pointer goes straight into the
    // scene's box array, so no node may be added or removed between the prepare and the end of the
    // job.
    if (handle >= 0 && data.sceneBounds != nullptr)
        data.sceneBounds[handle] = box;
}

// Goes from each changed slot to its transform, its game object and then the component of the
// given type, skipping the slot if a link is absent. The type must derive from Renderer, because
// the component is cast without a check.
void RendererUpdateManager::JobForFound(RendererJobData* data, const TransformAccess* access, uint32_t count, const RTTI* type)
{
    for (uint32_t i = 0; i < count; ++i)
    {
        const TransformHierarchy* h = access[i].hierarchy;
        if (h == nullptr)
            continue;
        Transform* transform = h->transforms[access[i].index];
        GameObject* go = transform != nullptr ? transform->GetGameObject() : nullptr;
        Zolva::Component* component = go != nullptr ? go->QueryComponentByType(type) : nullptr;
        if (component == nullptr)
            continue;
        Renderer& renderer = *static_cast<Renderer*>(component);
        // The matrix comes from the transform the renderer names, which need not be the one that
        // changed. Without one, or without a hierarchy, the identity matrix and type 0 are
        // written, so the world box equals the local box.
        Transform* space = renderer.GetRendererTransform();
        Matrix4x4f world(Matrix4x4f::kIdentity);
        int transformType = 0;
        if (space != nullptr && space->GetHierarchyInternal() != nullptr)
        {
            space->GetLocalToWorldMatrix(world);
            const TransformAccess a = space->GetTransformAccessUnsynced();
            transformType = (int)GetWorldTransformType(*a.hierarchy, a.index);
        }
        WriteRendererTransformData(renderer, *data, world, transformType);
    }
}

RendererJobData* RendererUpdateManager::PrepareAllDefault(RendererScene& scene, MemLabelId label)
{
    RendererJobData* data = new (label, 16, __FILE__, __LINE__) RendererJobData();
    // Taken afresh for every pass, because the array may move when nodes are added.
    data->sceneBounds = scene.GetBoundingBoxes();
    data->frameCounter = 0;
    data->systemBit = 0;
    return data;
}

RendererJobData* RendererUpdateManager::PrepareOneDefault(RendererScene& scene, Renderer&, MemLabelId label)
{
    // The renderer isn't needed, since its handle picks the slot at write time; UpdateRendererNow
    // clears the box pointer when it isn't in the scene.
    return PrepareAllDefault(scene, label);
}

void RendererUpdateManager::FinishDefault(RendererJobData* data, MemLabelId label)
{
    // The label has to be the one the data was allocated with; UpdateAll and UpdateRendererNow
    // pass the same one to both ends.
    ZOLVA_DELETE(data, label);
}
