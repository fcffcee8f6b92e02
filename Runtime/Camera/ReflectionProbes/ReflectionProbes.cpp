/*
 * Keeps the list of registered reflection probes and a flat snapshot of the cube ones, and works
 * out from it which probes light each render node. RebuildCullingData copies probe state into
 * parallel arrays of data and boxes; culling jobs, camera records, the scene copy and the deferred
 * pass then read those arrays under the manager's mutex instead of touching probe objects. A
 * camera's records go to CalculateNodeReflectionProbes, which ranks the probes overlapping a node
 * and fills two slots and a blend factor. InitializeReflectionProbes creates the manager and then
 * installs hooks into scene culling, render settings, deferred lighting and scene changes;
 * CleanupReflectionProbes takes them out before deleting it.
 */
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbeAnchorManager.h"
#include "Runtime/Camera/RenderLoops/DeferredLighting.h"
#include "Runtime/Camera/RenderNode.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // Null before InitializeReflectionProbes and again once CleanupReflectionProbes has cleared
    // it, so the free functions that use the manager test it first.
    ReflectionProbes* gReflectionProbes = nullptr;

    // The static script method of the probe class at entry, with the object and (for events) the
    // event number; nothing without a scripting runtime.
    void CallReflectionProbeScript(int entry, Object* object, int eventNumber, bool withEvent)
    {
        if (GetMonoManagerPtr() == nullptr)
            return;
        CoreScriptingClasses* classes = GetCoreScriptingClasses();
        ScriptingMethodPtr method = classes != nullptr ? classes->Method(entry) : nullptr;
        if (method == nullptr)
            return;
        ScriptingInvocation invocation(method);
        invocation.AddObject(ScriptingWrapperFor(object));
        if (withEvent)
            invocation.AddEnum(eventNumber);
        // A script exception lands in this local and is not passed on, so registration and default
        // changes carry on after a failing script.
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    // Flattens one probe into a node slot. The box centre and the probe position are separate
    // values, since the box may be shifted from the probe by its box offset.
    void ReflectionProbeSlotFrom(NodeReflectionProbeSlot& slot, const AABB& box, const ReflectionProbeData& data)
    {
        for (int i = 0; i < 3; ++i)
        {
            slot.centre[i] = box.m_Center[i];
            slot.extents[i] = box.m_Extent[i];
            // Column 3 of the matrix holds the translation, which is the probe's world position.
            slot.probePosition[i] = data.localToWorld.Get(i, 3);
        }
        slot.cubeTexture = data.texture;
        for (int i = 0; i < 4; ++i)
            slot.hdrDecode[i] = data.hdrDecode[i];
        slot.boxProjection = data.boxProjection ? 1.0f : 0.0f;
    }

    // Grows the slot's box to contain the node box.
    void ReflectionProbeGrowSlot(NodeReflectionProbeSlot& slot, const AABB& nodeBox)
    {
        const Vector3f nodeMin = nodeBox.GetMin(), nodeMax = nodeBox.GetMax();
        for (int i = 0; i < 3; ++i)
        {
            // The union is taken on min and max, then turned back into centre and half size. A
            // slot spanning -1 to 1 joined with a node spanning 0.5 to 3 gives lo -1 and hi 3, so
            // centre 1 and extent 2.
            const float lo = std::min(slot.centre[i] - slot.extents[i], nodeMin[i]);
            const float hi = std::max(slot.centre[i] + slot.extents[i], nodeMax[i]);
            slot.centre[i] = 0.5f * (lo + hi);
            slot.extents[i] = 0.5f * (hi - lo);
        }
    }

    // Shared faces count as inside, so two equal boxes are inside each other;
    // CalculateProbeBlendFactor then takes its first test, which favours box A.
    bool ReflectionProbeBoxInside(const AABB& inner, const AABB& outer)
    {
        const Vector3f iMin = inner.GetMin(), iMax = inner.GetMax(), oMin = outer.GetMin(), oMax = outer.GetMax();
        for (int i = 0; i < 3; ++i)
            if (iMin[i] < oMin[i] || iMax[i] > oMax[i])
                return false;
        return true;
    }

    float ReflectionProbeBoxVolume(const AABB& box)
    {
        // Extents are half sizes, so the three doublings give the factor 8.
        return 8.0f * box.m_Extent.x * box.m_Extent.y * box.m_Extent.z;
    }

    // The probe's box turned with its transform (about the probe position) against the planes:
    // each plane is brought into the probe's frame instead.
    bool ReflectionProbeBoxInView(const ReflectionProbeData& data, const AABB& box, const Plane* planes, int planeCount)
    {
        Plane local[16];
        // The clamp keeps the count within the local array; planes past the sixteenth are not
        // tested.
        planeCount = std::min(std::max(planeCount, 0), 16);
        const Matrix4x4f& m = data.localToWorld;
        const Vector3f t(m.Get(0, 3), m.Get(1, 3), m.Get(2, 3));
        for (int p = 0; p < planeCount; ++p)
        {
            const Vector3f& n = planes[p].normal;
            // Dots the plane normal with each matrix column, that is, multiplies by the transpose
            // of the upper 3x3. This carries the normal into the probe's frame with rotation and
            // scale included.
            const Vector3f r(m.Get(0, 0) * n.x + m.Get(1, 0) * n.y + m.Get(2, 0) * n.z, m.Get(0, 1) * n.x + m.Get(1, 1) * n.y + m.Get(2, 1) * n.z,
                             m.Get(0, 2) * n.x + m.Get(1, 2) * n.y + m.Get(2, 2) * n.z);
            const float length = Magnitude(r);
            // A degenerate (zero-scale) transform has no box to see.
            if (!(length > 0.0f))
                return false;
            const float inv = 1.0f / length;
            // A box point p stands for the world point t + M(p - t), and putting that into the
            // plane equation gives this distance. With t = (10,0,0), a scale of 2, normal (1,0,0)
            // and distance -5, r is (2,0,0) and the result is (-5 + 10 - 20) / 2 = -7.5. Local x =
            // 7.5 maps to 10 + 2 * (7.5 - 10) = 5, which is on the world plane. Dividing by the
            // length makes the normal unit length again.
            local[p] = Plane(r * inv, (planes[p].distance + Dot(n, t) - Dot(r, t)) * inv);
        }
        return IntersectAABBPlane(box, local, planeCount);
    }

    // The culling of one camera's candidates as jobs of at least 16 probes: each range keeps its
    // accepted manager indices, a combine step joins them, and a follow-up job hands them to the
    // culling results.
    struct ReflectionProbeCullJob
    {
        Plane planes[6];
        dynamic_array<int> candidates{kMemTempJobAlloc};
        JobRange ranges[kMaxJobRanges];
        int rangeCount = 0;
        // One list for each range, so ranges never append to the same array.
        dynamic_array<int> accepted[kMaxJobRanges];
        dynamic_array<int> combined{kMemTempJobAlloc};
        // Held by pointer and written in ReflectionProbeCullFinish, so the results object must
        // outlive the job.
        CullResults* results = nullptr;
    };

    void ReflectionProbeCullRange(void* userData, unsigned index)
    {
        ReflectionProbeCullJob& job = *static_cast<ReflectionProbeCullJob*>(userData);
        if (gReflectionProbes == nullptr)
            return;
        // Held for the whole range, because RebuildCullingData clears and refills both arrays
        // under the same mutex.
        std::lock_guard<std::mutex> lock(gReflectionProbes->GetMutex());
        const ReflectionProbesCullingData& data = gReflectionProbes->GetCullingData();
        const JobRange& range = job.ranges[index];
        for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        {
            const int probe = job.candidates[i];
            // The indices were gathered before this job ran and the snapshot may have been rebuilt
            // shorter since, so each one is checked again before use.
            if (probe >= 0 && (size_t)probe < data.probes.size() && ReflectionProbeBoxInView(data.probes[probe], data.boxes[probe], job.planes, 6))
                job.accepted[index].push_back(probe);
        }
    }

    void ReflectionProbeCullCombine(void* userData)
    {
        ReflectionProbeCullJob& job = *static_cast<ReflectionProbeCullJob*>(userData);
        // Joins the lists in range order, so the combined list keeps the order of the candidates
        // whichever range finished first.
        for (int r = 0; r < job.rangeCount; ++r)
            job.combined.insert(job.combined.end(), job.accepted[r].begin(), job.accepted[r].end());
    }

    // Last step of the job and the owner of its memory: the job is deleted here even when the
    // manager is gone, in which case the results are left as they were.
    void ReflectionProbeCullFinish(void* userData)
    {
        ReflectionProbeCullJob* job = static_cast<ReflectionProbeCullJob*>(userData);
        if (gReflectionProbes != nullptr)
        {
            std::lock_guard<std::mutex> lock(gReflectionProbes->GetMutex());
            job->results->m_ReflectionProbes.assign(job->combined.begin(), job->combined.end());
        }
        ZOLVA_DELETE(job, kMemTempJobAlloc);
    }

    // ---- the scene culling's steps ----
    int ReflectionProbeCullingCount()
    {
        if (gReflectionProbes == nullptr)
            return 0;
        std::lock_guard<std::mutex> lock(gReflectionProbes->GetMutex());
        return (int)gReflectionProbes->GetCullingData().probes.size();
    }

    uint32_t ReflectionProbeCullingMaskOf(int probe)
    {
        if (gReflectionProbes == nullptr)
            return 0;
        std::lock_guard<std::mutex> lock(gReflectionProbes->GetMutex());
        const dynamic_array<ReflectionProbeData>& probes = gReflectionProbes->GetCullingData().probes;
        // The snapshot can change between the count call and this one, as each takes the lock
        // separately. An index past the end gives 0, which has no bit in common with any mask.
        return probe >= 0 && (size_t)probe < probes.size() ? probes[probe].cullingMask : 0u;
    }

    const ReflectionProbeCullingSteps kReflectionProbeCullingSteps = {&ReflectionProbeCullingCount, &ReflectionProbeCullingMaskOf,
                                                                      &ScheduleReflectionProbeCulling};

    // A new active scene renders with other settings: pooled targets no probe holds go.
    void ReflectionProbeActiveSceneChanged()
    {
        if (gReflectionProbes != nullptr)
            gReflectionProbes->ReleaseFreeRenderContexts(true);
    }

    void ReflectionProbeSetDefaultFromSettings(InstanceID cubemap, float intensity)
    {
        if (gReflectionProbes != nullptr)
            gReflectionProbes->SetDefaultReflection(cubemap, intensity);
    }
}

ReflectionProbes::ReflectionProbes()
    : m_DefaultReflection(kInstanceIDNone),
      m_DefaultReflectionIntensity(1.0f),
      m_ProbeCamera(kInstanceIDNone),
      m_Probes(kMemRenderer),
      m_LastRealtimeProbesSetting(-1),
      m_SchedulingAllowed(true),
      m_FullUpdates(kMemRenderer),
      m_RenderContexts(kMemRenderer)
{
    // Fills the default slots at once, so a node can be given the default reflection before the
    // first RebuildCullingData.
    RebuildDefaultReflectionData();
}

ReflectionProbes::~ReflectionProbes()
{
    ReleaseFreeRenderContexts(false);
    // Contexts still lent to probes go with the manager; their probes forget them.
    for (ReflectionProbe* probe : m_Probes)
        probe->m_RenderContext = nullptr;
    for (ReflectionProbeRenderContext* context : m_RenderContexts)
        ZOLVA_DELETE(context, kMemRenderer);
    m_RenderContexts.clear();
}

// ---- registration ----

void ReflectionProbes::AddProbe(InstanceID id)
{
    // An ID that resolves to no object is ignored, and the same goes for RemoveProbe.
    if (ReflectionProbe* probe = PPtr<ReflectionProbe>(id).Get())
        AddProbe(*probe);
}

void ReflectionProbes::RemoveProbe(InstanceID id)
{
    if (ReflectionProbe* probe = PPtr<ReflectionProbe>(id).Get())
        RemoveProbe(*probe);
}

void ReflectionProbes::AddProbe(ReflectionProbe& probe)
{
    if (probe.IsRegistered())
        return;
    // The index is the probe's place in m_Probes, which lets RemoveProbe find it without a search.
    // The snapshot is not touched here; the probe enters it when its data is next built.
    probe.m_RegisteredIndex = (int)m_Probes.size();
    m_Probes.push_back(&probe);
    CallReflectionProbeScript(kCoreReflectionProbeCallReflectionProbeEvent, &probe, 0, true);
}

void ReflectionProbes::RemoveProbe(ReflectionProbe& probeRef)
{
    ReflectionProbe* probe = &probeRef;
    if (!probe->IsRegistered())
        return;
    // Sent while the probe is still in the list, whereas AddProbe sends its event 0 after
    // inserting, so the probe is registered during both calls.
    CallReflectionProbeScript(kCoreReflectionProbeCallReflectionProbeEvent, probe, 1, true);
    probe->m_ManagerIndex = -1;
    const int slot = probe->m_RegisteredIndex;
    // Moves the last probe into the gap, so removal costs the same at any position but does not
    // keep the order. With A, B, C at 0, 1, 2, removing A leaves C at 0 and B at 1.
    m_Probes[slot] = m_Probes.back();
    m_Probes[slot]->m_RegisteredIndex = slot;
    m_Probes.pop_back();
    // Must come after the swap: when the probe removed is itself the last one, the swap has just
    // written its old slot back into this field.
    probe->m_RegisteredIndex = -1;

    // Scheduled updates hold raw probe pointers, so both queues must drop this probe before it can
    // go away.
    m_FullUpdates.erase(std::remove_if(m_FullUpdates.begin(), m_FullUpdates.end(),
                                       [probe](const ReflectionProbeScheduledUpdate& u) { return u.probe == probe; }),
                        m_FullUpdates.end());
    m_TimeSliced.erase(std::remove_if(m_TimeSliced.begin(), m_TimeSliced.end(),
                                      [probe](const ReflectionProbeScheduledUpdate& u) { return u.probe == probe; }),
                       m_TimeSliced.end());
    ReleaseRenderContext(*probe);
    // Its steps are gone: a render left marked in progress would refuse every later request.
    probe->m_RenderInProgress = false;
}

void ReflectionProbes::SetDefaultReflection(InstanceID texture, float intensity)
{
    m_DefaultReflection = texture;
    m_DefaultReflectionIntensity = intensity;
    // Takes m_Mutex itself, so callers must not hold it. The lock is free again by the time the
    // script is called.
    RebuildCullingData();
    CallReflectionProbeScript(kCoreReflectionProbeCallSetDefaultReflection, PPtr<Texture>(texture).Get(), 0, false);
}

Texture* ReflectionProbes::GetDefaultReflectionTexture(bool& usedFallback) const
{
    Texture* texture = PPtr<Texture>(m_DefaultReflection).Get();
    // Tells the caller that the set texture did not resolve and that the black cube stands in for
    // it.
    usedFallback = texture == nullptr;
    return texture != nullptr ? texture : static_cast<Texture*>(GetBlackCubeTexture());
}

Vector4f ReflectionProbes::GetDefaultReflectionHDRDecodeValues(const Texture* texture) const
{
    return GetHDRDecodeValuesForTexture(texture, m_DefaultReflectionIntensity);
}

// ---- culling data ----

void ReflectionProbes::RebuildDefaultReflectionData()
{
    // Both slots get the same contents, so the blend factor between them makes no difference. The
    // zero fill leaves box projection off and the centre at the origin.
    NodeReflectionProbeData& data = m_CullingData.defaultReflection;
    std::memset(static_cast<void*>(&data), 0, sizeof(data));
    bool fallback = false;
    Texture* texture = GetDefaultReflectionTexture(fallback);
    const Vector4f decode = GetDefaultReflectionHDRDecodeValues(texture);
    const float inf = std::numeric_limits<float>::infinity();
    for (NodeReflectionProbeSlot& slot : data.slots)
    {
        for (int i = 0; i < 3; ++i)
            slot.extents[i] = inf;
        slot.cubeTexture = texture != nullptr ? texture->GetTextureID() : ReflectionProbeBlackCubeID();
        for (int i = 0; i < 4; ++i)
            slot.hdrDecode[i] = decode[i];
    }
    data.blendFactor = 0.0f;
}

void ReflectionProbes::RebuildCullingData()
{
    // Covers clearing, the default slots and every probe, so readers never see a half-built
    // snapshot. RebuildDefaultReflectionData and UpdateProbeData take no lock of their own,
    // because a std::mutex cannot be locked twice by one thread.
    std::lock_guard<std::mutex> lock(m_Mutex);
    m_CullingData.boxes.clear();
    m_CullingData.probes.clear();
    m_CullingData.boxes.reserve(m_Probes.size());
    m_CullingData.probes.reserve(m_Probes.size());
    RebuildDefaultReflectionData();
    for (ReflectionProbe* probe : m_Probes)
    {
        if (probe->m_Type != ReflectionProbe::kProbeTypeCube)
        {
            // Other probe types have no snapshot entry, so m_ManagerIndex differs from
            // m_RegisteredIndex. If the second of three probes is not a cube, the registered
            // indices are 0, 1, 2 and the manager indices 0, -1, 1.
            probe->m_ManagerIndex = -1;
            continue;
        }
        UpdateProbeData(*probe, (int)m_CullingData.probes.size());
    }
}

// Writes one snapshot entry, growing both arrays together when the index is past the end so that
// they stay parallel. RebuildCullingData passes the current size, which appends. It does not lock,
// and that caller already holds m_Mutex.
void ReflectionProbes::UpdateProbeData(ReflectionProbe& probe, int index)
{
    if (probe.m_Type != ReflectionProbe::kProbeTypeCube || index < 0)
        return;
    if ((size_t)index >= m_CullingData.probes.size())
    {
        m_CullingData.probes.resize_initialized((size_t)index + 1, ReflectionProbeData());
        m_CullingData.boxes.resize_initialized((size_t)index + 1, AABB::zero);
    }
    ReflectionProbeData data;
    std::memset(static_cast<void*>(&data), 0, sizeof(data));
    Texture* texture = probe.GetTexture();
    // A probe without a texture shows the black cube, while textureInstanceID below stays 0, so
    // the two cases can still be told apart.
    const Texture* shown = texture != nullptr ? texture : static_cast<Texture*>(GetBlackCubeTexture());
    data.texture = shown != nullptr ? shown->GetTextureID() : ReflectionProbeBlackCubeID();
    data.hdrDecode = GetHDRDecodeValuesForTexture(shown, probe.m_IntensityMultiplier);
    data.boxOffset = probe.m_BoxOffset;
    data.blendDistance = probe.m_BlendDistance;
    // Identity stands in when the probe has no game object or transform, which puts its box around
    // the origin plus the offset.
    data.localToWorld = Matrix4x4f(Matrix4x4f::kIdentity);
    GameObject* go = probe.GetGameObject();
    if (Transform* transform = go != nullptr ? go->QueryComponent<Transform>() : nullptr)
        data.localToWorld = transform->GetLocalToWorldMatrix();
    data.importance = probe.m_Importance;
    data.textureInstanceID = texture != nullptr ? texture->GetInstanceID() : 0;
    data.boxProjection = probe.m_BoxProjection;
    const ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManagerPtr();
    const Transform* probeTransform = go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    data.isAnchor = anchors != nullptr && probeTransform != nullptr && anchors->IsTracked(probeTransform->GetInstanceID());
    data.probeInstanceID = probe.GetInstanceID();
    data.sceneCullingMask = go != nullptr ? go->GetSceneCullingMask() : 0;
    data.cullingMask = probe.m_CullingMask.m_Bits;
    m_CullingData.probes[index] = data;
    // The offset is added in world axes, without the probe's rotation: position (1,2,3) with
    // offset (0,1,0) gives centre (1,3,3). ReflectionProbeBoxInView applies the rotation later,
    // about the probe position.
    m_CullingData.boxes[index] = AABB(Vector3f(data.localToWorld.Get(0, 3), data.localToWorld.Get(1, 3), data.localToWorld.Get(2, 3)) + probe.m_BoxOffset,
                                      probe.GetBoxExtents());
    probe.m_ManagerIndex = index;
}

// Changes just the texture fields of an existing entry, without a full rebuild. It does nothing
// for a probe that has no snapshot entry, and it takes the lock itself, unlike UpdateProbeData.
void ReflectionProbes::UpdateProbeTexture(ReflectionProbe& probe, Texture* texture)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    const int index = probe.m_ManagerIndex;
    if (index < 0 || (size_t)index >= m_CullingData.probes.size())
        return;
    ReflectionProbeData& data = m_CullingData.probes[index];
    const Texture* shown = texture != nullptr ? texture : static_cast<Texture*>(GetBlackCubeTexture());
    data.texture = shown != nullptr ? shown->GetTextureID() : ReflectionProbeBlackCubeID();
    // The decode values depend on the texture as well as on the intensity, so they have to change
    // together with it.
    data.hdrDecode = GetHDRDecodeValuesForTexture(shown, probe.m_IntensityMultiplier);
    data.textureInstanceID = texture != nullptr ? texture->GetInstanceID() : 0;
}

void ReflectionProbes::CopyCullingData(ReflectionProbesCullingData& out)
{
    // One lock covers all three copies, so the boxes, probes and default in out belong to the same
    // snapshot.
    std::lock_guard<std::mutex> lock(m_Mutex);
    out.boxes.assign(m_CullingData.boxes.begin(), m_CullingData.boxes.end());
    out.probes.assign(m_CullingData.probes.begin(), m_CullingData.probes.end());
    out.defaultReflection = m_CullingData.defaultReflection;
}

void ReflectionProbes::CullProbes(const Plane* planes, int planeCount, const int* candidates, int candidateCount,
                                  dynamic_array<CameraReflectionProbeRecord>& records)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    records.clear();
    records.reserve((size_t)std::max(candidateCount, 0));
    for (int c = 0; c < candidateCount; ++c)
    {
        const int index = candidates[c];
        // Skipped candidates leave no gap, so a record's position may differ from its candidate's;
        // managerIndex is the link back to the snapshot.
        if (index < 0 || (size_t)index >= m_CullingData.probes.size())
            continue;
        CameraReflectionProbeRecord record;
        std::memset(static_cast<void*>(&record), 0, sizeof(record));
        record.data = m_CullingData.probes[index];
        record.box = m_CullingData.boxes[index];
        record.managerIndex = (uint64_t)index;
        // Probes outside the planes are still recorded, with inView false.
        record.inView = ReflectionProbeBoxInView(record.data, record.box, planes, planeCount);
        records.push_back(record);
    }
}

// ---- per-node choice ----

float IntersectionVolume(const AABB& nodeBox, const AABB& probeBox)
{
    const Vector3f aMin = nodeBox.GetMin(), aMax = nodeBox.GetMax(), bMin = probeBox.GetMin(), bMax = probeBox.GetMax();
    float volume = 1.0f;
    for (int i = 0; i < 3; ++i)
    {
        const float lo = std::max(aMin[i], bMin[i]);
        const float hi = std::min(aMax[i], bMax[i]);
        // Written as a negated comparison so that a NaN bound also counts as no overlap.
        if (!(hi >= lo))
            return -1.0f;
        volume *= hi - lo;
    }
    // Boxes that only touch, or a flat node box, have zero overlap volume. The floor keeps them
    // above 0, so CalculateNodeReflectionProbes still accepts the probe.
    return std::max(volume, 1e-5f);
}

// Returns the weight of probe A, the first slot; the rest goes to the second slot. A volumeB of 0
// means there is no second probe.
float CalculateProbeBlendFactor(int importanceA, const AABB& boxA, int importanceB, const AABB& boxB, const AABB& nodeBox, int usage,
                                float volumeA, float volumeB)
{
    // Same floor as in IntersectionVolume: it avoids a division by zero, and a flat node touching
    // a probe gets 1e-5 / 1e-5 = 1.
    const float r = std::max(ReflectionProbeBoxVolume(nodeBox), 1e-5f);
    if (volumeB > 0.0f)
    {
        // The more important probe gets the share of the node it covers and the other one the
        // remainder: a node of volume 8 with 6 of it inside A gives 0.75.
        if (importanceA > importanceB)
            return volumeA / r;
        if (importanceB > importanceA)
            return 1.0f - volumeB / r;
        // At equal importance a box nested in the other is treated as the more important one.
        if (ReflectionProbeBoxInside(boxA, boxB))
            return volumeA / r;
        if (ReflectionProbeBoxInside(boxB, boxA))
            return 1.0f - volumeB / r;
        // Neither box contains the other, so the overlaps are weighed against each other: 3 and 1
        // give 0.75.
        return volumeA / (volumeA + volumeB);
    }
    // With a single probe this usage fades to the default reflection in the second slot by
    // coverage: 2 of a node volume of 8 gives 0.25. Other usages give the probe full weight.
    if (usage == 2)
        return std::min(std::max(volumeA / r, 0.0f), 1.0f);
    return 1.0f;
}

// probeIndices are positions in records, not manager indices; only forcedIndex is a manager index.
// The default data comes back unchanged when usage is 0 or no probe qualifies.
NodeReflectionProbeData CalculateNodeReflectionProbes(const NodeReflectionProbeData& defaultData, const CameraReflectionProbeRecord* records,
                                                      int recordCount, const int* probeIndices, int probeCount, int usage,
                                                      const AABB& lookupBox, int forcedIndex, int forcedImportance)
{
    if (usage == 0)
        return defaultData;

    struct Candidate
    {
        int record;
        float volume;
        int importance;
    };
    Candidate candidates[16];
    int count = 0;
    bool forced = false;
    // 0xFFFF means that no probe is forced. A forced index with no matching record falls through
    // to the normal choice below.
    if (forcedIndex != 0xFFFF)
    {
        for (int i = 0; i < recordCount; ++i)
            if (records[i].managerIndex == (uint64_t)forcedIndex)
            {
                candidates[count++] = {i, 1.0f, forcedImportance};
                forced = true;
                break;
            }
    }
    if (!forced)
    {
        // Entries past the sixteenth overlapping one are not looked at, which bounds the stack
        // array.
        for (int i = 0; i < probeCount && count < 16; ++i)
        {
            const int r = probeIndices[i];
            if (r < 0 || r >= recordCount)
                continue;
            const float v = IntersectionVolume(lookupBox, records[r].box);
            if (v > 0.0f)
                candidates[count++] = {r, v, records[r].data.importance};
        }
    }
    if (count == 0)
        return defaultData;
    if (count > 1)
    {
        const Vector3f centre = lookupBox.m_Center;
        std::sort(candidates, candidates + count, [&](const Candidate& a, const Candidate& b) {
            if (a.importance != b.importance)
                return a.importance > b.importance;
            const float d = a.volume - b.volume;
            if (d * d > 1e-5f)
                return a.volume > b.volume;
            const float da = SqrMagnitude(records[a.record].box.m_Center - centre);
            const float db = SqrMagnitude(records[b.record].box.m_Center - centre);
            if (da != db)
                return da < db;
            // Records that tie on everything else still get a fixed order, so the choice does not
            // depend on how the sort visits them.
            return a.record < b.record;
        });
    }

    NodeReflectionProbeData out;
    std::memset(static_cast<void*>(&out), 0, sizeof(out));
    ReflectionProbeSlotFrom(out.slots[0], records[candidates[0].record].box, records[candidates[0].record].data);
    if (count > 1)
        ReflectionProbeSlotFrom(out.slots[1], records[candidates[1].record].box, records[candidates[1].record].data);
    else
        out.slots[1] = defaultData.slots[0];

    // Full weight on the first slot. A forced probe has a made-up volume of 1, so no coverage
    // could be worked out from it.
    if (forced || usage == 3)
        out.blendFactor = 1.0f;
    else if (count > 1)
        out.blendFactor = CalculateProbeBlendFactor(candidates[0].importance, records[candidates[0].record].box, candidates[1].importance,
                                                    records[candidates[1].record].box, lookupBox, usage, candidates[0].volume, candidates[1].volume);
    else
        out.blendFactor = CalculateProbeBlendFactor(candidates[0].importance, records[candidates[0].record].box, -1, AABB::zero, lookupBox,
                                                    usage, candidates[0].volume, 0.0f);

    for (NodeReflectionProbeSlot& slot : out.slots)
        if (slot.boxProjection != 0.0f)
            ReflectionProbeGrowSlot(slot, lookupBox);
    return out;
}

void CopyReflectionProbesForScene(ReflectionProbesRenderData& out)
{
    // The output's mutex is taken before the manager's; code that needs both must keep this order
    // or two threads could deadlock.
    std::lock_guard<std::mutex> outLock(out.mutex);
    out.bounds.clear();
    out.probes.clear();
    out.defaultReflection = 0;
    out.defaultReflectionHDR = Vector4f(1.0f, 1.0f, 0.0f, 0.0f);
    if (gReflectionProbes == nullptr)
        return;
    std::lock_guard<std::mutex> lock(gReflectionProbes->GetMutex());
    const ReflectionProbesCullingData& data = gReflectionProbes->GetCullingData();
    out.bounds.assign(data.boxes.begin(), data.boxes.end());
    out.probes.reserve(data.probes.size());
    // Pushed in snapshot order, so probes[i] belongs to bounds[i].
    for (const ReflectionProbeData& probe : data.probes)
        out.probes.push_back((int)probe.texture);
    const NodeReflectionProbeSlot& slot = data.defaultReflection.slots[0];
    out.defaultReflection = slot.cubeTexture;
    out.defaultReflectionHDR = Vector4f(slot.hdrDecode[0], slot.hdrDecode[1], slot.hdrDecode[2], slot.hdrDecode[3]);
}

// Puts the in-view probes first, in the order of inView, so that per-node indices into that list
// also index the records; all other probes follow. With three probes, inView {2, 0} gives the
// records 2, 0, 1. Returns false, with no records and a zeroed default, when there is no manager.
bool BuildCameraReflectionProbeRecords(const int* inView, int inViewCount, dynamic_array<CameraReflectionProbeRecord>& records,
                                       NodeReflectionProbeData& defaultData)
{
    records.clear();
    std::memset(static_cast<void*>(&defaultData), 0, sizeof(defaultData));
    if (gReflectionProbes == nullptr)
        return false;
    std::lock_guard<std::mutex> lock(gReflectionProbes->GetMutex());
    const ReflectionProbesCullingData& data = gReflectionProbes->GetCullingData();
    defaultData = data.defaultReflection;
    const size_t probeCount = data.probes.size();
    records.reserve(probeCount);
    dynamic_array<uint8_t> placed(probeCount, (uint8_t)0, kMemTempAlloc);
    auto append = [&](size_t index, bool visible) {
        CameraReflectionProbeRecord record;
        std::memset(static_cast<void*>(&record), 0, sizeof(record));
        record.data = data.probes[index];
        record.box = data.boxes[index];
        record.managerIndex = (uint64_t)index;
        record.inView = visible;
        records.push_back(record);
    };
    for (int i = 0; i < inViewCount; ++i)
    {
        const int index = inView[i];
        // A list from an older snapshot may name a probe that is gone: its slot keeps the order
        // of the per-node indices but can never be chosen (an empty box meets nothing).
        if (index < 0 || (size_t)index >= probeCount)
        {
            CameraReflectionProbeRecord gone;
            std::memset(static_cast<void*>(&gone), 0, sizeof(gone));
            // All 64 bits set, a value no 16-bit forced index can match.
            gone.managerIndex = ~(uint64_t)0;
            // The negative extent puts min at 1 and max at -1, so IntersectionVolume finds no
            // overlap. A zero extent would not do: a node box around the origin would get the
            // floor volume and could pick this record.
            gone.box = AABB(Vector3f(0, 0, 0), Vector3f(-1, -1, -1));
            records.push_back(gone);
            continue;
        }
        append((size_t)index, true);
        placed[(size_t)index] = 1;
    }
    // Probes out of view are added because a forced probe is searched for across all records,
    // whether or not the camera sees it.
    for (size_t index = 0; index < probeCount; ++index)
        if (placed[index] == 0)
            append(index, false);
    return true;
}

// Planes and candidates are copied into the job, so the caller's arrays may go once this returns.
// With no manager or no candidates, the results and both fences are left untouched.
void ScheduleReflectionProbeCulling(const int* candidates, int count, CullResults& results, JobFence& fence, JobFence& completion)
{
    if (gReflectionProbes == nullptr || count <= 0)
        return;
    ReflectionProbeCullJob* job = ZOLVA_NEW(ReflectionProbeCullJob, kMemTempJobAlloc)();
    std::memcpy(job->planes, results.m_SceneCullingParameters.frustumPlanes, sizeof(job->planes));
    job->candidates.assign(candidates, candidates + count);
    job->rangeCount = SplitJobRangesWithMinItems(job->ranges, count, 16);
    // The lists in the array are default-constructed, so their memory label is set here, before
    // any range pushes into them.
    for (dynamic_array<int>& list : job->accepted)
        list.set_memory_label(kMemTempJobAlloc);
    job->results = &results;
    if (!IsJobSystemCreated())
    {
        // Without a job system the same three steps run here in the same order, and the results
        // are ready on return.
        for (int r = 0; r < job->rangeCount; ++r)
            ReflectionProbeCullRange(job, (unsigned)r);
        ReflectionProbeCullCombine(job);
        ReflectionProbeCullFinish(job);
        return;
    }
    ScheduleJobForEach(fence, &ReflectionProbeCullRange, job, job->rangeCount, &ReflectionProbeCullCombine);
    // Runs after the ranges and the combine step behind fence. The indices are in the results only
    // once completion is done, and the job must not be touched after this call, since the finish
    // step deletes it.
    ScheduleJobDepends(completion, &ReflectionProbeCullFinish, job, fence);
}

uint32_t ReflectionProbeBlackCubeID()
{
    const Cubemap* black = GetBlackCubeTexture();
    return black != nullptr ? black->GetTextureID() : 0;
}

void SetNodeReflectionProbeLookup(RenderNode& node, InstanceID anchor)
{
    const ReflectionProbeAnchorManager* anchors = GetReflectionProbeAnchorManagerPtr();
    // Without an anchor the node keeps its own lookup box and forced-probe fields.
    if (anchor == kInstanceIDNone || anchors == nullptr)
        return;
    // The node's box is an input of the call below, so the answer goes into a local first.
    AABB lookup;
    // Starting from 0xFFFF means that no probe is forced unless the anchor manager names one.
    int forced = 0xFFFF, importance = 0xFFFF;
    anchors->GetProbeLookup(anchor, node.m_ReflectionProbeLookupBox, lookup, forced, importance);
    node.m_ReflectionProbeLookupBox = lookup;
    node.m_ForcedReflectionProbe = (uint16_t)forced;
    node.m_ForcedReflectionProbeImportance = (uint16_t)importance;
}

// The deferred reflections pass draws every cube probe of the culling data.
static void CollectDeferredReflectionProbes(dynamic_array<DeferredReflectionProbe>& probes)
{
    probes.clear();
    if (gReflectionProbes == nullptr)
        return;
    std::lock_guard<std::mutex> lock(gReflectionProbes->GetMutex());
    const ReflectionProbesCullingData& data = gReflectionProbes->GetCullingData();
    probes.reserve(data.probes.size());
    for (size_t i = 0; i < data.probes.size(); ++i)
    {
        const ReflectionProbeData& probe = data.probes[i];
        DeferredReflectionProbe out;
        // The target field has 16 bits, so the value is clamped before the cast: -5 becomes 0 and
        // 70000 becomes 65535 instead of wrapping.
        out.importance = (uint16_t)std::clamp(probe.importance, 0, 0xFFFF);
        out.boxCenter = data.boxes[i].GetCenter();
        out.boxHalfSize = data.boxes[i].GetExtent();
        out.blendDistance = probe.blendDistance;
        out.position = probe.localToWorld.GetPosition();
        out.boxProjection = probe.boxProjection;
        out.texture = (TextureID)probe.texture;
        out.decodeValues = probe.hdrDecode;
        probes.push_back(out);
    }
}

// ---- the manager's life ----

void InitializeReflectionProbes()
{
    if (gReflectionProbes != nullptr)
        return;
    // The manager exists before any hook is installed, so a hook that is called straight away
    // finds it. A second call returns above and changes nothing.
    gReflectionProbes = ZOLVA_NEW(ReflectionProbes, kMemRenderer)();
    InitializeReflectionProbeAnchorManager();
    GetRenderSettingsServices().setDefaultReflection = &ReflectionProbeSetDefaultFromSettings;
    SetReflectionProbeCullingSteps(&kReflectionProbeCullingSteps);
    SetDeferredReflectionProbeSource(&CollectDeferredReflectionProbes);
    GlobalCallbacks::Get().activeSceneChanged.Register(&ReflectionProbeActiveSceneChanged);
}

void CleanupReflectionProbes()
{
    if (gReflectionProbes == nullptr)
        return;
    SetReflectionProbeCullingSteps(nullptr);
    SetDeferredReflectionProbeSource(nullptr);
    GlobalCallbacks::Get().activeSceneChanged.Unregister(&ReflectionProbeActiveSceneChanged);
    // Cleared only while it still points at this function, so a handler installed by someone else
    // stays.
    if (GetRenderSettingsServices().setDefaultReflection == &ReflectionProbeSetDefaultFromSettings)
        GetRenderSettingsServices().setDefaultReflection = nullptr;
    for (ReflectionProbe* probe : gReflectionProbes->GetRegisteredProbes())
    {
        // Probes outlive the manager, so they are marked as unregistered and idle by hand.
        // RemoveProbe is not used, so no removal event reaches the scripts.
        probe->m_RegisteredIndex = -1;
        probe->m_ManagerIndex = -1;
        probe->m_RenderInProgress = false;
    }
    ReflectionProbes* manager = gReflectionProbes;
    // Cleared before the delete, so code reached during destruction sees no manager rather than
    // one half torn down. The destructor still walks the probe list to clear the render contexts.
    gReflectionProbes = nullptr;
    ZOLVA_DELETE(manager, kMemRenderer);
    CleanupReflectionProbeAnchorManager();
}

ReflectionProbes* GetReflectionProbesPtr()
{
    return gReflectionProbes;
}
