/*
 * Picks, per camera and group, which detail levels are shown and how far a fade has gone. Groups
 * register for a record holding switch distances and fade codes, which is refreshed when their
 * transforms change; CalculateLODs compares those distances with the camera's scaled distance and
 * writes one mask and one fade per group. These arrays are kept between calls because animated
 * fades continue from the last mask. Record indices are shared by groups, camera arrays and scene
 * nodes, so removing a group must update all three. GetRendererLODFade finally turns a group's
 * result into one renderer's fade.
 */
#include "Runtime/Camera/LODGroupManager.h"

#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/HandleAllocator.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

namespace
{
    LODGroupManager* s_LODGroupManager = nullptr;
    HandleAllocator* s_LODGroupManagerHandles = nullptr;
    // Counts the managers alive, so that the handle allocator is freed only after the last of
    // them.
    uint32_t s_LODGroupManagerHandleCount = 0;

    // Made on first use, because a manager takes its handle inside its constructor.
    HandleAllocator& LODManagerHandles()
    {
        if (s_LODGroupManagerHandles == nullptr)
            s_LODGroupManagerHandles = ZOLVA_NEW(HandleAllocator, kMemRenderer)(kMemRenderer);
        return *s_LODGroupManagerHandles;
    }

    void LODManagerApplyQuality(float bias, int maximumLevel)
    {
        if (s_LODGroupManager != nullptr)
        {
            s_LODGroupManager->SetLODBias(bias);
            s_LODGroupManager->SetMaximumLODLevel(maximumLevel);
        }
    }

    void LODManagerCreate(void*) { CreateLODGroupManager(); }
    void LODManagerDestroy(void*) { DestroyLODGroupManager(); }
    // After the transform change dispatch (-2), which the manager registers its systems with.
    StaticInitRegistration s_LODGroupManagerLifetime(&LODManagerCreate, &LODManagerDestroy, -1);

    // A record's fade slot holds either a width as float bits or a marker; copying the bytes reads
    // it without breaking the aliasing rules.
    float LODFadeAsFloat(uint32_t bits)
    {
        float value;
        std::memcpy(&value, &bits, sizeof(value));
        return value;
    }

    uint32_t LODFloatBits(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }

    bool IsAnimatedLODFade(uint32_t fade) { return fade == kLODFadeAnimated || fade == kLODFadeAnimatedFromPrevious; }

    // The animated cross-fade of a level: whether it applied (mask and fade then written).
    bool AnimatedLODStep(uint32_t marker, uint32_t bit, float step, uint8_t& mask, float& fade)
    {
        // No time has passed, so there is nothing to animate; the caller then shows the plain
        // level.
        if (step <= 0.0f)
            return false;
        const uint32_t stored = mask;
        if (marker == kLODFadeAnimatedFromPrevious)
        {
            // Coming in from the previous (finer) level: that level fades out over the duration.
            if (stored == (bit >> 1))
            {
                // In a two-level mask the fade is the finer level's share, so it starts at 1 here
                // and falls. For level 1 with a step of 0.25, mask 1 becomes 3 with fade 1, then
                // 0.75, 0.5, 0.25, and at 0 the mask is 2.
                mask = (uint8_t)(bit | (bit >> 1));
                fade = 1.0f;
                return true;
            }
            if (stored == (bit | (bit >> 1)))
            {
                fade -= step;
                if (fade <= 0.0f)
                {
                    mask = (uint8_t)bit;
                    fade = 0.0f;
                }
                return true;
            }
        }
        // Level 7 uses the top bit of the 8-bit mask, so there is no bit for a coarser neighbour.
        if (bit == 0x80u)
            return false;
        // Coming back from the next (coarser) level.
        if (stored == (bit << 1))
        {
            // The same share seen from the other side: the finer level comes in, so the fade
            // starts at 0 and rises. For level 0, mask 2 becomes 3 and ends as 1.
            mask = (uint8_t)(bit | (bit << 1));
            fade = 0.0f;
            return true;
        }
        if (stored == (bit | (bit << 1)))
        {
            fade += step;
            if (fade >= 1.0f)
            {
                mask = (uint8_t)bit;
                fade = 0.0f;
            }
            return true;
        }
        // Any other stored mask, such as a jump over two levels or a first sight of the group, is
        // not animated.
        return false;
    }

    // Orders by hierarchy, then by index within it, which gives the sorting and the binary search
    // in UpdateAllLODGroups the same order.
    bool LODAccessLess(const TransformAccess& a, const TransformAccess& b)
    {
        return a.hierarchy != b.hierarchy ? a.hierarchy < b.hierarchy : a.index < b.index;
    }
}

// ---- lifetime ----

void CreateLODGroupManager()
{
    if (s_LODGroupManager != nullptr)
        return;
    s_LODGroupManager = new (kMemRenderer, 16, __FILE__, __LINE__) LODGroupManager();
    GetQualityApplyServices().setLODSettings = &LODManagerApplyQuality;
}

void DestroyLODGroupManager()
{
    if (s_LODGroupManager == nullptr)
        return;
    // The hook is cleared only while it is still this function, so one installed by other code
    // stays.
    if (GetQualityApplyServices().setLODSettings == &LODManagerApplyQuality)
        GetQualityApplyServices().setLODSettings = nullptr;
    ZOLVA_DELETE(s_LODGroupManager, kMemRenderer);
    s_LODGroupManager = nullptr;
    // The manager's destructor gives back its handle and lowers the count, so this test has to
    // follow the deletion.
    if (s_LODGroupManagerHandles != nullptr && s_LODGroupManagerHandleCount == 0)
    {
        ZOLVA_DELETE(s_LODGroupManagerHandles, kMemRenderer);
        s_LODGroupManagerHandles = nullptr;
    }
}

LODGroupManager* GetLODGroupManagerPtr()
{
    return s_LODGroupManager;
}

// Creates the manager when there is none; GetLODGroupManagerPtr does not, and so suits teardown
// code.
LODGroupManager& GetLODGroupManager()
{
    if (s_LODGroupManager == nullptr)
        CreateLODGroupManager();
    return *s_LODGroupManager;
}

// The stored index is the handle less one, and the destructor adds the one back before freeing it.
// Without a transform dispatch both system ids stay invalid and groups are not tracked for
// movement.
LODGroupManager::LODGroupManager()
    : m_ManagerIndex((int32_t)LODManagerHandles().Allocate() - 1),
      m_Groups(kMemRenderer),
      m_LODBias(1.0f),
      m_MaximumLODLevel(0),
      m_FadeDuration(0.5f),
      m_CameraData(kMemRenderer),
      m_TransformSystemPositionRotation(TransformChangeDispatch::kInvalidSystem),
      m_TransformSystemScale(TransformChangeDispatch::kInvalidSystem)
{
    ++s_LODGroupManagerHandleCount;
    // Record 0 is reserved: index 0 means "no group".
    LODGroupRecord reserved;
    std::memset(&reserved, 0, sizeof(reserved));
    m_Groups.push_back(reserved);
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        m_TransformSystemPositionRotation = dispatch->RegisterSystem("kSystemLODGroupPositionRotation", kTransformChangeTranslationMask | kTransformChangeRotationMask);
        m_TransformSystemScale = dispatch->RegisterSystem("kSystemLODGroupScale", kTransformChangeScaleMask);
    }
}

LODGroupManager::~LODGroupManager()
{
    // Freeing from the back leaves no other entry to move.
    while (!m_CameraData.empty())
        FreeCameraData(m_CameraData.size() - 1);
    // Groups outliving the manager forget their index.
    for (size_t i = 1; i < m_Groups.size(); ++i)
        if (m_Groups[i].lodGroup != nullptr)
            m_Groups[i].lodGroup->m_LODGroupIndex = 0;
    // The dispatch is asked for again, since it may be gone by the time the manager is destroyed.
    if (TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr())
    {
        dispatch->UnregisterSystem(m_TransformSystemPositionRotation);
        dispatch->UnregisterSystem(m_TransformSystemScale);
    }
    if (s_LODGroupManagerHandles != nullptr)
        s_LODGroupManagerHandles->Free((uint32_t)(m_ManagerIndex + 1));
    --s_LODGroupManagerHandleCount;
}

void LODGroupManager::GetLODGroupManagers(const CullingParameters*, dynamic_array<LODGroupManager*>& out, bool)
{
    // Every manager took a handle; without a culling module no other manager fills its entry.
    const size_t count = std::max<size_t>(1, s_LODGroupManagerHandleCount);
    // The result has at least one entry, and entry 0 may be null when no manager exists.
    out.resize_initialized(count, nullptr);
    for (size_t i = 0; i < count; ++i)
        out[i] = nullptr;
    out[0] = s_LODGroupManager;
}

// ---- settings ----

void LODGroupManager::SetLODBias(float bias)
{
    // NaN, infinity and anything at or below the minimum become the minimum, because CalculateLODs
    // divides by the bias.
    m_LODBias = std::isfinite(bias) && bias > kMinimumLODBias ? bias : kMinimumLODBias;
}

void LODGroupManager::SetMaximumLODLevel(int level)
{
    m_MaximumLODLevel = std::clamp(level, 0, kMaximumLODLevels - 1);
}

// ---- group records ----

void LODGroupManager::AddLODGroup(LODGroup& group)
{
    // A nonzero index means the group already has a record, so adding it twice changes nothing.
    if (group.m_LODGroupIndex != 0)
        return;
    LODGroupRecord record;
    std::memset(&record, 0, sizeof(record));
    // The index is the size before the append. Record 0 is taken, so the first group gets 1.
    group.m_LODGroupIndex = (uint32_t)m_Groups.size();
    m_Groups.push_back(record);
    if (group.m_Transform != nullptr)
    {
        TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
        const TransformAccess access = group.m_Transform->GetTransformAccess();
        if (dispatch != nullptr && access.hierarchy != nullptr)
        {
            // Movement and scale are followed by separate systems, because UpdateAllLODGroups does
            // less work for a group that only moved.
            if (m_TransformSystemPositionRotation != TransformChangeDispatch::kInvalidSystem)
                dispatch->SetSystemInterested(access, m_TransformSystemPositionRotation, true);
            if (m_TransformSystemScale != TransformChangeDispatch::kInvalidSystem)
                dispatch->SetSystemInterested(access, m_TransformSystemScale, true);
        }
    }
    UpdateLODGroupData(group.m_LODGroupIndex, group, group.GetWorldReferencePoint(), group.GetWorldSize());
}

void LODGroupManager::RemoveLODGroup(LODGroup& group)
{
    const uint32_t index = group.m_LODGroupIndex;
    // The record must name this very group, so a stale index cannot remove somebody else's record.
    if (index == 0 || index >= m_Groups.size() || m_Groups[index].lodGroup != &group)
        return;
    const uint32_t last = (uint32_t)m_Groups.size() - 1;
    if (index != last)
    {
        // The last record fills the gap, which keeps the records dense. With records 0 to 4,
        // removing 2 moves record 4 to index 2 and leaves four records.
        m_Groups[index] = m_Groups[last];
        LODGroup* moved = m_Groups[index].lodGroup;
        if (moved != nullptr)
        {
            moved->m_LODGroupIndex = index;
            // The moved group's renderers still carry the old index in their scene nodes; this
            // rewrites them.
            moved->SyncRenderers();
        }
    }
    m_Groups.pop_back();
    // The cameras' entries follow their groups.
    for (CameraLODData* camera : m_CameraData)
    {
        // A camera's arrays may be shorter than the record list if groups were added since its
        // last calculation, so the last entry is copied only where it exists.
        if (camera->masks.size() > last)
        {
            camera->masks[index] = camera->masks[last];
            camera->fades[index] = camera->fades[last];
        }
        camera->masks.resize_initialized(std::min<size_t>(camera->masks.size(), last), 0);
        camera->fades.resize_initialized(std::min<size_t>(camera->fades.size(), last), 0.0f);
    }
    group.m_LODGroupIndex = 0;
}

void LODGroupManager::SetForceLODMask(uint32_t index, uint8_t mask)
{
    // A mask of 0 ends the forcing. Index 0 is the reserved record and is refused.
    if (index != 0 && index < m_Groups.size())
        m_Groups[index].forceLODMask = mask;
}

void LODGroupManager::UpdateLODGroupData(uint32_t index, LODGroup& group, const Vector3f& point, float worldSize)
{
    if (index == 0 || index >= m_Groups.size())
        return;
    // Everything but the force mask is rewritten, so a forced level survives a move or a change of
    // the levels.
    LODGroupRecord& record = m_Groups[index];
    record.worldReferencePoint = point;
    record.worldSize = worldSize;
    record.lodGroup = &group;
    record.maxDistance = 0.0f;
    // The record has room for eight levels; keeping a group within them is the group's task.
    const uint32_t n = std::min<uint32_t>((uint32_t)group.m_LODs.size(), kMaximumLODLevels);
    record.lodCount = n;
    // No renderer class here is the special last level, so no level is set aside for it.
    const uint32_t percentageCount = group.m_FadeMode == kLODFadeModePercentage && n > 0 ? n - 1 : 0;
    for (uint32_t i = 0; i < kMaximumLODLevels; ++i)
    {
        record.lodDistances[i] = 0.0f;
        record.lodFades[i] = 0;
    }
    for (uint32_t i = 0; i < n; ++i)
    {
        // The distance is where the group's size fills that part of the view height: size 2 with
        // height 0.25 gives 8. It is measured in the scaled units that CalculateLODs compares
        // with.
        const float height = group.m_LODs[i].screenRelativeHeight;
        // A level without a positive height is never passed.
        const float distance = height > 0.0f && std::isfinite(height) ? worldSize / height : FLT_MAX;
        record.lodDistances[i] = distance;
        record.maxDistance = std::max(record.maxDistance, distance);
        // A group of almost no size, or of NaN size, gets distances but no fades. The negated form
        // is what also catches NaN.
        if (!(std::fabs(worldSize) > 1e-6f))
            continue;
        if (i < percentageCount)
        {
            record.lodFades[i] = kLODFadePercentage;
            continue;
        }
        if (group.m_FadeMode == kLODFadeModeNone)
            continue;
        bool stop = false;
        if (group.m_AnimateCrossFading)
        {
            // Level 0 has no finer neighbour: its bit shifted right is 0, the same as a group
            // shown at no level. The marker without "from previous" keeps that case from being
            // taken for a fade-in.
            record.lodFades[i] = i > percentageCount ? kLODFadeAnimatedFromPrevious : kLODFadeAnimated;
            // Fading out past level 7 would need a ninth mask bit, hence the stop and the warning.
            stop = i >= 7;
        }
        else if (i >= 7)
            stop = true;
        else
        {
            const float width = group.m_LODs[i].fadeTransitionWidth;
            if (width > 1e-5f)
            {
                // Level 0 fades within the band below full view height, since no level precedes
                // it.
                const float previousHeight = i == 0 ? 1.0f : group.m_LODs[i - 1].screenRelativeHeight;
                // The width is a share of the gap between two heights. Size 2, height 0.25,
                // previous height 0.5 and width 0.5 give a fade height of 0.375, so the fade
                // starts at about 5.33 and ends at 8, a band of about 2.67.
                const float fadeHeight = height + width * (previousHeight - height);
                const float band = fadeHeight > 0.0f ? distance - worldSize / fadeHeight : 0.0f;
                // Keeping the band at 0 or above leaves the sign bit clear, which is how
                // CalculateLODMaskAndFade tells a width from a marker.
                record.lodFades[i] = LODFloatBits(std::isfinite(band) ? std::max(0.0f, band) : 0.0f);
            }
        }
        if (stop)
        {
            if (!group.m_LODs[i].renderers.empty())
                LogStringFormat(__FILE__, __LINE__, kLogModeScriptWarning, group.m_InstanceID, "Cross-fading from LOD%d to Culled is disabled.", (int)i);
            break;
        }
    }
}

void LODGroupManager::UpdateAllLODGroups()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchPtr();
    if (dispatch == nullptr)
        return;
    dynamic_array<TransformAccess> moved(kMemTempAlloc);
    dynamic_array<TransformAccess> scaled(kMemTempAlloc);
    if (m_TransformSystemPositionRotation != TransformChangeDispatch::kInvalidSystem)
        dispatch->GetChangedTransforms(m_TransformSystemPositionRotation, moved);
    if (m_TransformSystemScale != TransformChangeDispatch::kInvalidSystem)
        dispatch->GetChangedTransforms(m_TransformSystemScale, scaled);
    if (moved.empty() && scaled.empty())
        return;
    // Sorted once here, so that each group below needs only a binary search.
    std::sort(moved.begin(), moved.end(), &LODAccessLess);
    std::sort(scaled.begin(), scaled.end(), &LODAccessLess);
    for (uint32_t i = 1; i < m_Groups.size(); ++i)
    {
        LODGroup* group = m_Groups[i].lodGroup;
        if (group == nullptr || group->m_Transform == nullptr)
            continue;
        const TransformAccess access = group->m_Transform->GetTransformAccess();
        // A scale change alters the size and with it every switch distance, so the whole record is
        // rebuilt, reference point included. For a group that only moved, the point is enough.
        if (std::binary_search(scaled.begin(), scaled.end(), access, &LODAccessLess))
            UpdateLODGroupData(i, *group, group->GetWorldReferencePoint(), group->GetWorldSize());
        else if (std::binary_search(moved.begin(), moved.end(), access, &LODAccessLess))
            m_Groups[i].worldReferencePoint = group->GetWorldReferencePoint();
    }
}

// ---- per camera ----

LODGroupManager::CameraLODData* LODGroupManager::FindOrCreateCameraData(InstanceID camera)
{
    for (CameraLODData* data : m_CameraData)
        if (data->cameraID == camera)
            return data;
    CameraLODData* data = ZOLVA_NEW(CameraLODData, kMemRenderer)();
    data->cameraID = camera;
    // A time of 0 marks a camera not yet calculated, so its first request is not taken for a
    // recent one.
    data->lastTime = 0.0;
    data->masks.set_memory_label(kMemRenderer);
    data->fades.set_memory_label(kMemRenderer);
    m_CameraData.push_back(data);
    return data;
}

// The last entry takes the freed one's place, so callers that loop must allow for the changed
// order.
void LODGroupManager::FreeCameraData(size_t i)
{
    ZOLVA_DELETE(m_CameraData[i], kMemRenderer);
    m_CameraData[i] = m_CameraData.back();
    m_CameraData.pop_back();
}

LODDataArray LODGroupManager::CalculateLODs(InstanceID camera, const LODCameraParameters& parameters, float deltaTime)
{
    return CalculateLODs(camera, parameters, deltaTime, GetTimeSinceStartup());
}

LODDataArray LODGroupManager::CalculateLODs(InstanceID camera, const LODCameraParameters& parameters, float deltaTime, double now)
{
    CameraLODData& data = *FindOrCreateCameraData(camera);
    // Groups added after the camera's record was made get entries too (starting shown at no
    // level, without a fade), so every group index visited below has one.
    const size_t count = m_Groups.size();
    if (data.masks.size() < count)
    {
        data.masks.resize_initialized(count, 0);
        data.fades.resize_initialized(count, 0.0f);
    }
    // A repeated request for the same camera within a millisecond returns the stored result;
    // otherwise an animated fade would advance more than once in a frame.
    const bool recent = data.lastTime != 0.0 && now - data.lastTime <= 0.001;
    if (!recent)
    {
        data.lastTime = now;
        // For perspective this is the tangent of half the field of view in degrees. At 60 degrees
        // and bias 1 the scale is about 1.155, so a group 10 units away compares as 11.55; bias 2
        // halves that and keeps finer levels longer.
        const float h = parameters.orthographic != 0 ? parameters.orthoSize : std::tan(parameters.fieldOfView / 360.0f * 2.0f * 3.14159265f * 0.5f);
        const float bias = std::isfinite(m_LODBias) && m_LODBias > kMinimumLODBias ? m_LODBias : kMinimumLODBias;
        const float scale = 2.0f * h / bias;
        const int startLevel = m_MaximumLODLevel;
        // The share of a fade covered by this call: 0.1 seconds of a 0.5 second duration is 0.2. A
        // duration of 0 finishes a fade in one step.
        const float step = m_FadeDuration > 0.0f ? deltaTime / m_FadeDuration : 1.0f;
        data.masks[0] = 0;
        data.fades[0] = 0.0f;
        for (size_t g = 1; g < count; ++g)
        {
            const LODGroupRecord& record = m_Groups[g];
            // An orthographic view shows sizes independent of distance, so the same value serves
            // for all groups.
            const float d = parameters.orthographic != 0 ? scale : scale * Magnitude(record.worldReferencePoint - parameters.cameraPosition);
            CalculateLODMaskAndFade(record, d, startLevel, step, data.masks[g], data.fades[g]);
        }
    }
    // The result points into the camera's own arrays and holds only until they are resized or
    // freed, as by a later calculation, RemoveLODGroup or the expiry.
    LODDataArray out = { data.masks.data(), data.fades.data(), (uint32_t)count };
    return out;
}

void LODGroupManager::CalculateLODMaskAndFade(const LODGroupRecord& record, float d, int startLevel, float step, uint8_t& mask, float& fade)
{
    // Forcing comes before the distance and the maximum level, so a forced group is shown even
    // beyond its last level.
    if (record.forceLODMask != 0)
    {
        mask = record.forceLODMask;
        fade = 0.0f;
        return;
    }
    const uint32_t n = std::min<uint32_t>(record.lodCount, kMaximumLODLevels);
    const int start = std::clamp(startLevel, 0, kMaximumLODLevels - 1);
    // The largest distance rejects far groups without a walk over the levels.
    if ((int)n > start && record.maxDistance > d)
    {
        uint32_t bit = 1u << start;
        // Levels finer than the start are skipped, so the first level whose distance is still
        // ahead is chosen from the allowed ones.
        uint32_t i = (uint32_t)start;
        for (; i < n; ++i, bit <<= 1)
            if (record.lodDistances[i] > d)
                break;
        // The largest distance may belong to a skipped level. With distances 8 and 4, start 1 and
        // d = 5, the test above passes but no allowed level is left, so the group is culled.
        if (i == n)
        {
            mask = 0;
            fade = 0.0f;
            return;
        }
        const uint32_t f = record.lodFades[i];
        if (f != 0 && (f & 0x80000000u) == 0)
        {
            const float width = LODFadeAsFloat(f);
            // What remains before the level ends. With distance 8 and width 2, d = 7.5 leaves 0.5,
            // so both levels are shown and the finer one's share is 0.25. For the last level the
            // second bit stands for culled.
            const float r = record.lodDistances[i] - d;
            if (r >= width)
            {
                mask = (uint8_t)bit;
                fade = 0.0f;
            }
            else
            {
                mask = (uint8_t)(bit | (bit << 1));
                fade = r / width;
            }
        }
        else if (f == kLODFadePercentage)
        {
            mask = (uint8_t)bit;
            // Level 0 starts where the group fills the view height, which is at a distance equal
            // to its size. A level from 4 to 8 with d = 5 gives 0.25.
            const float previous = i == 0 ? record.worldSize : record.lodDistances[i - 1];
            const float span = record.lodDistances[i] - previous;
            fade = span != 0.0f && std::isfinite(span) ? (d - previous) / span : 0.0f;
        }
        else if (!(IsAnimatedLODFade(f) && AnimatedLODStep(f, bit, step, mask, fade)))
        {
            mask = (uint8_t)bit;
            fade = 0.0f;
        }
        return;
    }
    // Beyond every level: culled, unless the last level fades out over time.
    if (n == 0 || n > 7 || !IsAnimatedLODFade(record.lodFades[n - 1]))
    {
        mask = 0;
        fade = 0.0f;
        return;
    }
    // Culled is kept as the bit after the last level instead of 0, so that AnimatedLODStep sees it
    // as the next level when the camera comes back. With three levels, mask 4 becomes 12 with fade
    // 1, and ends as 8.
    const uint32_t culled = 1u << n;
    const uint32_t lastLevel = culled >> 1;
    if (step <= 0.0f)
    {
        mask = (uint8_t)culled;
        fade = 0.0f;
    }
    else if (mask == lastLevel)
    {
        mask = (uint8_t)(lastLevel | culled);
        fade = 1.0f;
    }
    else if (mask == (lastLevel | culled))
    {
        // The fade goes on from its present value, so a fade-in cut short turns round without a
        // jump.
        fade -= step;
        if (fade <= 0.0f)
        {
            mask = (uint8_t)culled;
            fade = 0.0f;
        }
    }
    else
    {
        mask = (uint8_t)culled;
        fade = 0.0f;
    }
}

void LODGroupManager::ExpireCameraData()
{
    ExpireCameraData(GetTimeSinceStartup());
}

void LODGroupManager::ExpireCameraData(double now)
{
    // Going backwards is needed because FreeCameraData moves the last entry into the gap, and that
    // entry has already been checked. Past the fade duration, no fade of that camera would still
    // be running.
    for (size_t i = m_CameraData.size(); i-- > 0;)
        if (now - m_CameraData[i]->lastTime > (double)m_FadeDuration)
            FreeCameraData(i);
}

void LODGroupManager::RemoveCameraData(InstanceID camera)
{
    for (size_t i = 0; i < m_CameraData.size(); ++i)
        if (m_CameraData[i]->cameraID == camera)
        {
            FreeCameraData(i);
            return;
        }
}

float GetRendererLODFade(uint32_t rendererMask, uint32_t groupMask, float groupFade)
{
    const int bits = __builtin_popcount(groupMask);
    // One level shown: a percentage position is passed on negated, which tells it from a
    // cross-fade share. A negative position, nearer than the start of level 0, becomes 0.
    if (bits == 1)
        return std::min(-groupFade, 0.0f);
    // A renderer in both levels of a pair stays fully drawn, as it has nothing to fade to. An
    // empty group mask also ends here.
    if ((groupMask & rendererMask) == groupMask || bits > 2)
        return 0.0f;
    // A cross-fade pair the renderer is only partly in; never exactly 0, 0.5 or 1, whose signs
    // and halves the shaders read.
    const float f = groupFade <= 0.5f ? std::clamp(groupFade, 0.001f, 0.499f) : std::clamp(groupFade, 0.501f, 0.999f);
    // The share belongs to the finer level, so a renderer in the coarser one gets the rest. With
    // group mask 3 and fade 0.25, renderer mask 1 gives 0.25 and mask 2 gives 0.75.
    return ((rendererMask >> 1) & groupMask) != 0 ? 1.0f - f : f;
}

// ---- the group's side ----

LODGroup::LODGroup()
    : m_InstanceID(kInstanceIDNone),
      m_Transform(nullptr),
      m_LocalReferencePoint(0.0f, 0.0f, 0.0f),
      m_Size(1.0f),
      m_FadeMode(kLODFadeModeNone),
      m_AnimateCrossFading(false),
      m_LODs(kMemRenderer),
      m_LODGroupIndex(0),
      m_CachedRenderers(kMemRenderer)
{
}

LODGroup::~LODGroup()
{
    // Each renderer is unlinked before its node is refreshed, so that the refresh no longer finds
    // this group.
    while (!m_CachedRenderers.empty())
    {
        Renderer* renderer = m_CachedRenderers.back();
        m_CachedRenderers.pop_back();
        renderer->SetLODGroup(nullptr);
        renderer->RefreshNodeLODData();
    }
    // A manager that was destroyed first has set the index to 0, and the pointer getter does not
    // create a new one.
    if (m_LODGroupIndex != 0)
        if (LODGroupManager* manager = GetLODGroupManagerPtr())
            manager->RemoveLODGroup(*this);
}

void LODGroup::GetLODIndexAndMask(const LODGroup* group, const Renderer& renderer, uint32_t& index, uint32_t& mask)
{
    index = 0;
    mask = 0;
    if (group == nullptr)
        return;
    index = group->m_LODGroupIndex;
    const InstanceID id = renderer.GetInstanceID();
    // The mask has 32 bits, hence the limit. The break ends only the search of one level, so a
    // renderer listed in levels 0 and 2 gets mask 5.
    for (size_t i = 0; i < group->m_LODs.size() && i < 32; ++i)
        for (const PPtr<Renderer>& listed : group->m_LODs[i].renderers)
            if (listed.GetInstanceID() == id)
            {
                mask |= 1u << i;
                break;
            }
}

// Only the group's pointer list changes here; the renderer's link back to the group is left to the
// caller.
void LODGroup::RemoveRenderer(LODGroup& group, Renderer& renderer)
{
    for (size_t i = 0; i < group.m_CachedRenderers.size(); ++i)
        if (group.m_CachedRenderers[i] == &renderer)
        {
            group.m_CachedRenderers[i] = group.m_CachedRenderers.back();
            group.m_CachedRenderers.pop_back();
            return;
        }
}

void LODGroup::SyncRenderers()
{
    // Renderers no longer listed leave the group.
    for (size_t i = m_CachedRenderers.size(); i-- > 0;)
    {
        Renderer* renderer = m_CachedRenderers[i];
        uint32_t index = 0, mask = 0;
        GetLODIndexAndMask(this, *renderer, index, mask);
        if (mask == 0)
        {
            m_CachedRenderers[i] = m_CachedRenderers.back();
            m_CachedRenderers.pop_back();
            renderer->SetLODGroup(nullptr);
            renderer->RefreshNodeLODData();
        }
    }
    for (const LODLevel& level : m_LODs)
        for (const PPtr<Renderer>& listed : level.renderers)
        {
            Renderer* renderer = listed;
            if (renderer == nullptr)
                continue;
            if (renderer->GetLODGroup() != this)
            {
                // The former group must drop its pointer, or its destructor would later clear the
                // link this group is about to set. After the link is set, a renderer listed in
                // several levels is not cached twice.
                if (LODGroup* previous = renderer->GetLODGroup())
                    RemoveRenderer(*previous, *renderer);
                renderer->SetLODGroup(this);
                m_CachedRenderers.push_back(renderer);
            }
            // Renderers already linked are refreshed too, since their level mask may have changed,
            // or the group's index when RemoveLODGroup moved its record.
            renderer->RefreshNodeLODData();
        }
}

void LODGroup::UpdateManagerRecord()
{
    if (m_LODGroupIndex != 0)
        if (LODGroupManager* manager = GetLODGroupManagerPtr())
            manager->UpdateLODGroupData(m_LODGroupIndex, *this, GetWorldReferencePoint(), GetWorldSize());
}

void LODGroup::ForceLOD(int level)
{
    if (m_LODGroupIndex == 0)
        return;
    // Level 2 becomes mask 4. Any level outside 0 to 7 gives mask 0, which returns the group to
    // choosing by distance.
    const uint8_t mask = level >= 0 && level < kMaximumLODLevels ? (uint8_t)(1u << level) : 0;
    GetLODGroupManager().SetForceLODMask(m_LODGroupIndex, mask);
}

Vector3f LODGroup::GetWorldReferencePoint() const
{
    return m_Transform != nullptr ? m_Transform->TransformPoint(m_LocalReferencePoint) : m_LocalReferencePoint;
}

float LODGroup::GetWorldSize() const
{
    if (m_Transform == nullptr)
        return m_Size;
    const Vector3f scale = m_Transform->GetWorldScaleLossy();
    // Absolute values keep a mirrored group's size positive: size 2 with scale (1, -3, 2) gives 6.
    return m_Size * std::max(std::fabs(scale.x), std::max(std::fabs(scale.y), std::fabs(scale.z)));
}
