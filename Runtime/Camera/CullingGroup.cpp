/*
 * Tests spheres supplied by script code against the culling camera and reports the changes in
 * their state bytes. CullGroupsForCamera copies the planes and a snapshot of the groups into job
 * data and splits the spheres into batches, and CullingGroupJob writes the results into states.
 * When the batches are done, the main thread compares states with previousStates, which hold what
 * was last reported, and sends the differences in two passes. SetBoundingSpheres has to come
 * before SetBoundingSphereCount, since it sizes both byte arrays and sets the limit for the count.
 */
#include "Runtime/Camera/CullingGroup.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingFilters.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Refers to groups without owning them; a registered group stores its own position here as
    // registryIndex, which SetRegistered keeps in step.
    dynamic_array<CullingGroup*>* s_CullingGroupRegistry = nullptr;

    void CreateCullingGroupRegistry(void*) { s_CullingGroupRegistry = ZOLVA_NEW(dynamic_array<CullingGroup*>, kMemCulling)(kMemCulling); }
    void DestroyCullingGroupRegistry(void*)
    {
        ZOLVA_DELETE(s_CullingGroupRegistry, kMemCulling);
        s_CullingGroupRegistry = nullptr;
    }
    StaticInitRegistration gCullingGroupRegistryInit(&CreateCullingGroupRegistry, &DestroyCullingGroupRegistry, 0);

    dynamic_array<CullingGroup*>& CullingGroupRegistryRef()
    {
        // Groups may outlive a test's static-init pass; the registry then comes back on first use.
        if (s_CullingGroupRegistry == nullptr)
            CreateCullingGroupRegistry(nullptr);
        return *s_CullingGroupRegistry;
    }

    // The script table's entry of CullingGroup.SendEvents.
    enum { kCullingGroupSendEventsEntry = 50 };

    // The default receiver of events. It does nothing when there is no script runtime, no method
    // entry or no live script object. The records lie in the caller's scratch memory, which the
    // second pass fills again, so script code has to read them during the call.
    void CullingGroupScriptSendEvents(CullingGroup& group, const CullingGroupEvent* events, int count)
    {
        if (GetMonoManagerPtr() == nullptr)
            return;
        CoreScriptingClasses* classes = GetCoreScriptingClasses();
        ScriptingMethodPtr method = classes != nullptr ? classes->Method(kCullingGroupSendEventsEntry) : nullptr;
        ScriptingObjectPtr object = group.scriptHandle.Resolve();
        if (method == nullptr || object == nullptr)
            return;
        ScriptingInvocation invocation(method);
        invocation.AddObject(object);
        invocation.AddIntPtr(const_cast<CullingGroupEvent*>(events));
        invocation.AddInt(count);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }

    CullingGroupSendEventsFunction s_CullingGroupSendEvents = &CullingGroupScriptSendEvents;

    // The first index from i on whose state differs from the reported one (end when none); most
    // spheres keep their state, so eight at a time are compared while they match.
    int CullingGroupSkipUnchanged(const uint8_t* states, const uint8_t* previous, int i, int end)
    {
        // Whole words are compared only while eight bytes remain, so nothing past end is read.
        // With end 20 and a change at 13, the first word matches, the second differs, and the byte
        // loop below walks from 8 to 13.
        while (i + 8 <= end)
        {
            uint64_t a, b;
            std::memcpy(&a, states + i, 8);
            std::memcpy(&b, previous + i, 8);
            if (a != b)
                break;
            i += 8;
        }
        while (i < end && states[i] == previous[i])
            ++i;
        return i;
    }

    // One group as the job sees it.
    struct CullingGroupJobGroup
    {
        // The memory given to SetBoundingSpheres, not a copy, so it has to stay valid until the
        // jobs are done.
        const Vector4f* spheres;
        uint8_t* states;
        int mode;
        // Resolved on the main thread beforehand, so the jobs never look up a Transform.
        Vector3f reference;
        const CullingGroupBandThreshold* thresholds;
        int bandCount;
        bool keepVisibilityBeyondLastBand;
    };

    struct CullingGroupJobData
    {
        dynamic_array<CullingGroupJobGroup> groups{kMemTempJobAlloc};
        dynamic_array<BatchedRange> ranges{kMemTempJobAlloc};
        // Parallel to ranges: owners[r] is the index in groups of the group whose spheres range r
        // covers.
        dynamic_array<int> owners{kMemTempJobAlloc};
        BatchedRangePacker packer;
        PlaneGroup planes[kMaxCullingPlaneGroups];
        int planeCount;

        explicit CullingGroupJobData(int capacity) : packer(capacity, kMemTempJobAlloc), planeCount(0) {}
    };

    // The band is the number of thresholds exceeded, so N thresholds give bands 0 to N. Distances
    // 10 and 20 are stored as 100 and 400; a sphere 15 away with radius 5 gives 225 - 25 = 200 and
    // lands in band 1. A sphere that contains the reference point gives a negative value and band
    // 0, and so does a NaN, which fails each comparison.
    void CullingGroupDistanceBands(const CullingGroupJobGroup& g, int first, int end)
    {
        for (int i = first; i < end; ++i)
        {
            const Vector4f& s = g.spheres[i];
            const float dx = s.x - g.reference.x, dy = s.y - g.reference.y, dz = s.z - g.reference.z;
            const float value = dx * dx + dy * dy + dz * dz - s.w * s.w;
            int band = 0;
            for (int t = 0; t < g.bandCount; ++t)
                band += value > g.thresholds[t].lanes[0] ? 1 : 0;
            g.states[i] = (uint8_t)band;
        }
    }

    // Works through one batch, whose ranges may belong to several groups. The last step hides
    // spheres beyond the final threshold when the group asks for it: with two thresholds, band 2
    // means farther than both, so 2 >= 2 clears the visible bit and leaves the band readable.
    void CullingGroupJob(void* userData, unsigned jobIndex)
    {
        CullingGroupJobData& data = *static_cast<CullingGroupJobData*>(userData);
        if (jobIndex >= data.packer.batches.size())
            return;
        const BatchedRangeBatch& batch = data.packer.batches[jobIndex];
        for (uint32_t r = batch.firstRange; r < batch.firstRange + batch.rangeCount; ++r)
        {
            const CullingGroupJobGroup& g = data.groups[data.owners[r]];
            const int first = (int)data.ranges[r].offset;
            const int end = first + (int)data.ranges[r].count;
            switch (g.mode)
            {
                case kCullingGroupModeNone:
                    // Clears the visible bit alone; the band bits and previousStates stay as they
                    // are.
                    for (int i = first; i < end; ++i)
                        g.states[i] &= (uint8_t)~kCullingGroupVisibleBit;
                    break;
                case kCullingGroupModeVisibility:
                    CullSpheresIntoStates(data.planes, data.planeCount, g.spheres, first, end, g.states, kCullingGroupVisibleBit, true);
                    break;
                case kCullingGroupModeDistance:
                    CullingGroupDistanceBands(g, first, end);
                    break;
                default:
                    // Bands go first because they overwrite the whole byte, visible bit included.
                    // The sphere test then changes that one bit; in the opposite order its result
                    // would be lost.
                    CullingGroupDistanceBands(g, first, end);
                    CullSpheresIntoStates(data.planes, data.planeCount, g.spheres, first, end, g.states, kCullingGroupVisibleBit, true);
                    break;
            }
            // Without bands there is no last band to be beyond.
            if (!g.keepVisibilityBeyondLastBand && g.bandCount > 0)
                for (int i = first; i < end; ++i)
                    if ((g.states[i] & kCullingGroupBandMask) >= g.bandCount)
                        g.states[i] &= (uint8_t)~kCullingGroupVisibleBit;
        }
    }
}

CullingGroup::CullingGroup()
    : registryIndex(-1),
      spheres(nullptr),
      sphereCount(0),
      sphereArrayLength(0),
      states(kMemCulling),
      previousStates(kMemCulling),
      referencePoint{0, 0, 0, 0},
      bandThresholds(kMemCulling),
      keepVisibilityBeyondLastBand(true)
{
}

CullingGroup::~CullingGroup()
{
    // Leaves the registry first, so that it no longer points at this group when the memory is
    // freed.
    SetRegistered(false);
    eventHandle.ReleaseAndClear();
    scriptHandle.ReleaseAndClear();
}

void CullingGroup::SetRegistered(bool registered)
{
    const bool isRegistered = registryIndex != -1;
    if (registered == isRegistered)
        return;
    dynamic_array<CullingGroup*>& registry = CullingGroupRegistryRef();
    if (registered)
    {
        registryIndex = (int)registry.size();
        registry.push_back(this);
        return;
    }
    // In a registry of A, B, C, removing A gives C, B, and C takes index 0. The move comes before
    // registryIndex becomes -1: when this group is itself the last one, both writes hit the same
    // member and -1 has to win.
    CullingGroup* last = registry.back();
    registry[registryIndex] = last;
    last->registryIndex = registryIndex;
    registry.pop_back();
    registryIndex = -1;
}

void CullingGroup::SetBoundingSpheres(const float* array, int arrayLength)
{
    spheres = array;
    // A null array or a length of 0 or less counts as no spheres.
    sphereArrayLength = array != nullptr && arrayLength > 0 ? arrayLength : 0;
    sphereCount = sphereArrayLength;
    // Cleared before resizing so that no byte of the former spheres survives. As both arrays start
    // equal, a sphere first found hidden in band 0 causes no event.
    states.clear();
    previousStates.clear();
    states.resize_initialized(sphereCount, 0);
    previousStates.resize_initialized(sphereCount, 0);
}

bool CullingGroup::SetBoundingSphereCount(int count)
{
    if (count < 0 || count > sphereArrayLength)
    {
        ErrorStringFormat("Culling group sphere count %d is outside the bounding sphere array (length %d).", count, sphereArrayLength);
        return false;
    }
    // The byte arrays keep the length of the full array. Lowering the count and raising it again
    // needs no resize and brings back the last bytes of the spheres in between.
    sphereCount = count;
    return true;
}

void CullingGroup::SetBandThresholds(const float* thresholds, int count)
{
    bandThresholds.clear();
    // The band is kept in 7 bits.
    const int used = std::min(count, (int)kCullingGroupBandMask);
    // A null array or a count of 0 or less leaves the group without bands. Of 200 distances the
    // first 127 are used, and the highest band they can give, 127, still fits the mask.
    for (int i = 0; thresholds != nullptr && i < used; ++i)
    {
        // Compared with squared distances less squared radii.
        const float t = thresholds[i] * thresholds[i];
        bandThresholds.push_back(CullingGroupBandThreshold{{t, t, t, t}});
    }
}

void CullingGroup::SetTargetCamera(Camera* camera)
{
    // Kept as an instance ID rather than a pointer. Null becomes kInstanceIDNone, which
    // CullGroupsForCamera refuses to match with a camera.
    targetCamera = PPtr<Camera>(camera != nullptr ? camera->GetInstanceID() : kInstanceIDNone);
}

void CullingGroup::SetReferencePoint(const Vector3f& point)
{
    referencePoint[0] = point.x;
    referencePoint[1] = point.y;
    referencePoint[2] = point.z;
    referencePoint[3] = 0.0f;
}

void CullingGroup::SetReferenceTransform(Transform* transform)
{
    referenceTransform = PPtr<Transform>(transform != nullptr ? transform->GetInstanceID() : kInstanceIDNone);
}

Vector3f CullingGroup::GetReferencePosition() const
{
    // Looked up again on each call, so a transform that is gone makes the fixed reference point
    // apply.
    if (Transform* transform = dynamic_cast<Transform*>(Object::IDToPointer(referenceTransform.GetInstanceID())))
        return transform->GetPosition();
    return Vector3f(referencePoint[0], referencePoint[1], referencePoint[2]);
}

int CullingGroup::QueryIndices(bool visible, int distance, int* result, int resultCapacity) const
{
    int written = 0;
    // Indices come out in increasing order, so when result is too short the highest matches are
    // the ones left out. A null result gives 0.
    for (int i = 0; i < sphereCount && written < resultCapacity && result != nullptr; ++i)
    {
        const uint8_t state = states[i];
        if (((state & kCullingGroupVisibleBit) != 0) != visible)
            continue;
        if (distance != -1 && (state & kCullingGroupBandMask) != distance)
            continue;
        result[written++] = i;
    }
    return written;
}

// First pass: a byte going from 0x01 to 0x82 (now visible, band 2) is sent here, while one going
// from 0x80 to 0x00 is passed over and keeps its old previousStates entry for SendAllChanges to
// find.
void CullingGroup::SendChangesOfShownSpheres(CullingGroupEvent* scratch)
{
    int count = 0;
    for (int i = 0; i < sphereCount; ++i)
    {
        i = CullingGroupSkipUnchanged(states.data(), previousStates.data(), i, sphereCount);
        if (i == sphereCount)
            break;
        const uint8_t state = states[i];
        if ((state & kCullingGroupVisibleBit) == 0 || state == previousStates[i])
            continue;
        scratch[count++] = CullingGroupEvent{i, previousStates[i], state, {0, 0}};
        // Marks the change as reported, which keeps the second pass from sending it again.
        previousStates[i] = state;
    }
    s_CullingGroupSendEvents(*this, scratch, count);
}

// Second pass: whatever still differs from previousStates is a change of a sphere that is not
// visible, provided SendChangesOfShownSpheres ran just before and the handler altered nothing.
void CullingGroup::SendAllChanges(CullingGroupEvent* scratch)
{
    int count = 0;
    for (int i = 0; i < sphereCount; ++i)
    {
        i = CullingGroupSkipUnchanged(states.data(), previousStates.data(), i, sphereCount);
        if (i == sphereCount)
            break;
        const uint8_t state = states[i];
        if (state == previousStates[i])
            continue;
        scratch[count++] = CullingGroupEvent{i, previousStates[i], state, {0, 0}};
        previousStates[i] = state;
    }
    s_CullingGroupSendEvents(*this, scratch, count);
}

const dynamic_array<CullingGroup*>& GetCullingGroupRegistry()
{
    return CullingGroupRegistryRef();
}

CullingGroup* CreateCullingGroup()
{
    return ZOLVA_NEW(CullingGroup, kMemCulling)();
}

void DestroyCullingGroup(CullingGroup* group)
{
    if (group != nullptr)
        ZOLVA_DELETE(group, kMemCulling);
}

void SetCullingGroupSendEventsFunction(CullingGroupSendEventsFunction function)
{
    s_CullingGroupSendEvents = function != nullptr ? function : &CullingGroupScriptSendEvents;
}

void CullGroupsForCamera(const dynamic_array<CullingGroup*>& registry, const Camera& camera, const CullingParameters& parameters, CullResults& results)
{
    if (registry.empty())
        return;
    const InstanceID cameraID = camera.GetInstanceID();
    int64_t total = 0;
    for (const CullingGroup* group : registry)
        total += group->sphereCount;

    // Without spheres the evaluation is skipped, but the groups of this camera still get their two
    // calls, with a count of 0.
    if (total > 0)
    {
        // The sum is rounded up over the jobs: 1000 spheres in 4 jobs make batches of 250, and
        // 1001 make batches of up to 251.
        const int jobCount = std::max(1, ComputeJobCount((int)std::min<int64_t>(total, INT32_MAX), kCullingGroupMinimumSpheresPerJob));
        const int perJob = (int)((total + jobCount - 1) / jobCount);
        CullingGroupJobData* data = ZOLVA_NEW(CullingGroupJobData, kMemTempJobAlloc)(perJob);
        data->planeCount = std::clamp(parameters.planeCount, 0, (int)kMaxCullingPlanes);
        for (int g = 0; g < kMaxCullingPlaneGroups; ++g)
            data->planes[g] = parameters.cullingPlanes[g];
        data->groups.reserve(registry.size());
        for (CullingGroup* group : registry)
        {
            // A group without a target also holds kInstanceIDNone, so the second test keeps it
            // from matching a camera that has no ID.
            const bool own = group->targetCamera.GetInstanceID() == cameraID && cameraID != kInstanceIDNone;
            const bool bands = !group->bandThresholds.empty();
            CullingGroupJobGroup g;
            g.spheres = reinterpret_cast<const Vector4f*>(group->spheres);
            g.states = group->states.data();
            // Groups of other cameras are evaluated as well: they get fresh bands if they have
            // thresholds, and lose the visible bit in either case.
            g.mode = own ? (bands ? kCullingGroupModeVisibilityAndDistance : kCullingGroupModeVisibility) : (bands ? kCullingGroupModeDistance : kCullingGroupModeNone);
            g.reference = group->GetReferencePosition();
            g.thresholds = group->bandThresholds.data();
            g.bandCount = (int)group->bandThresholds.size();
            g.keepVisibilityBeyondLastBand = group->keepVisibilityBeyondLastBand;
            // One entry and one append per group, in the same order, so that the owner indices
            // lead back to the right entry.
            data->groups.push_back(g);
            // Every range lies inside one group; a group continues in the next job when full.
            AppendBatchedRanges(data->packer, (uint32_t)group->sphereCount, data->ranges, data->owners);
        }
        const int batches = (int)data->packer.batches.size();
        if (IsJobSystemCreated() && batches > 1)
        {
            JobFence fence;
            // The batches start after the scene culling fence. The wait that follows has to finish
            // before the job data is deleted and before the states are compared.
            ScheduleJobForEachDepends(fence, &CullingGroupJob, data, batches, results.m_SceneCullingFence);
            SyncFence(fence);
        }
        else
        {
            for (int j = 0; j < batches; ++j)
                CullingGroupJob(data, (unsigned)j);
        }
        ZOLVA_DELETE(data, kMemTempJobAlloc);
    }

    // Events of the groups this camera drives, on the main thread after the job.
    dynamic_array<CullingGroupEvent> scratch(kMemTempAlloc);
    // The size is read anew on each round because a handler can register or remove groups while
    // the loop runs.
    for (size_t i = 0; i < registry.size(); ++i)
    {
        CullingGroup* group = registry[i];
        if (group->targetCamera.GetInstanceID() != cameraID || cameraID == kInstanceIDNone)
            continue;
        // At least one record, so that a group without spheres still passes on a pointer to real
        // memory.
        scratch.resize_uninitialized(std::max(1, group->sphereCount));
        group->SendChangesOfShownSpheres(scratch.data());
        // A script may have disposed the group from its handler.
        if (i >= registry.size() || registry[i] != group)
            continue;
        group->SendAllChanges(scratch.data());
    }
}
