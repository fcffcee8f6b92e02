/*
 * Builds the list of lights that one camera has to consider. ScheduleLightCulling gathers lights
 * from the manager, writes the directional records at once, then starts jobs that test the
 * bounding spheres of spot and point lights against the culling planes. Each job range fills its
 * own slice of shared arrays, a combine step packs the slices, and a completion step turns them
 * into records and drops the gathered references. The records end up as directional, spots in
 * view, points in view, fading spots, fading points, with a count per group. Shadow data and
 * output list must outlive the completion; CullLights waits for it.
 */
#include "Runtime/Camera/LightCulling.h"

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightSetup.h"
#include "Runtime/Geometry/BoundingUtils.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
    // The job block of one culling: freed by the combine step.
    struct LightCullingJobData
    {
        Plane planes[kMaxCullingPlanes];
        int planeCount;
        // A copy, so the ranges don't read the caller's record. The local data below is just
        // pointed at and has to stay alive until the combine step has run.
        ShadowCullData shadowData;
        LocalLightCullingData* local;
        JobRange ranges[kMaxJobRanges];
        int rangeCount;
        // Each range writes its own element of the two arrays, so the ranges need no lock. The
        // combine step reads them after the ranges have finished.
        int inViewFound[kMaxJobRanges];
        int fadingFound[kMaxJobRanges];
    };

    // The weights add up to 1, so a white light of intensity 2 has luminance 2.
    float LightCullingLuminance(const SharedLightData& data)
    {
        return data.m_Intensity * (0.3f * data.m_Color.r + 0.59f * data.m_Color.g + 0.11f * data.m_Color.b);
    }

    // Mixed lighting with mixed mode 2 (the render loops treat such lights specially).
    bool LightCullingIsMixedMode2(const LightBakingOutput& output)
    {
        return output.lightmapBakeMode.lightmapBakeType == kLightmapBakeMixed && output.lightmapBakeMode.mixedLightingMode == 2;
    }

    // Turns groups of four planes, stored with one array per component, into single planes. Plane
    // 5, for example, comes from group 1, lane 1.
    void LightCullingUnpackPlanes(const CullingParameters& params, Plane* out, int& count)
    {
        // A negative count becomes 0 and a large one is cut to the size of the job's plane array,
        // so the loop can't write past it.
        count = std::clamp(params.planeCount, 0, (int)kMaxCullingPlanes);
        for (int i = 0; i < count; ++i)
        {
            const PlaneGroup& group = params.cullingPlanes[i / 4];
            const int lane = i % 4;
            out[i] = Plane(group.nx[lane], group.ny[lane], group.nz[lane], group.d[lane]);
        }
    }

    // Tests one range of lights. Both lists are filled from the range's own start index and a
    // light enters at most one of them, so the writes stay inside the slice even when every light
    // passes.
    void LightCullingJob(void* userData, unsigned rangeIndex)
    {
        LightCullingJobData& job = *static_cast<LightCullingJobData*>(userData);
        LocalLightCullingData& local = *job.local;
        const int start = (int)job.ranges[rangeIndex].startIndex;
        const int end = start + (int)job.ranges[rangeIndex].rangeSize;
        int inView = start;
        int fading = start;
        for (int i = start; i < end; ++i)
        {
            // Cleared up front because the array arrives uninitialised. A light that leaves the
            // loop early, or that is neither spot nor point, keeps 0, which means no visible
            // rectangle.
            local.screenRectBits[i] = 0;
            const Vector4f& sphere = local.spheres[i];
            // A NaN or infinite light position is in no view (and never fades in).
            if (!std::isfinite(sphere.x) || !std::isfinite(sphere.y) || !std::isfinite(sphere.z) || !std::isfinite(sphere.w))
                continue;
            // Without culling planes nothing is in view.
            if (job.planeCount == 0)
                continue;
            const float d = DistanceOutsidePlanes(Vector3f(sphere.x, sphere.y, sphere.z), job.planes, job.planeCount);
            const float r = sphere.w;
            // In view while the radius is larger than the distance outside the planes. A sphere
            // that just touches (r equal to d) falls to the fading branch with a fade of 1.
            if (r > d)
            {
                local.inViewList[inView++] = i;
                const SharedLightData* data = local.lights[i];
                if (data != nullptr && (data->m_Type == kLightSpot || data->m_Type == kLightPoint))
                    CalculateLightScreenRects(job.shadowData, *data, &local.screenRects[2 * i], local.screenRectBits[i]);
            }
            else if (d < 2.0f * r)
            {
                local.fadingList[fading] = i;
                // Falls from 1 where the sphere touches the view to 0 one radius further out: with
                // r = 10 and d = 15 the fade is 1 - 5/10 = 0.5. The branch needs r <= d < 2r,
                // which holds only for a positive r, so the division is never by zero.
                local.fadeValues[fading] = 1.0f - (d - r) / r;
                ++fading;
            }
        }
        job.inViewFound[rangeIndex] = inView - start;
        job.fadingFound[rangeIndex] = fading - start;
    }

    // Packs the slices into one run at the front of each array and stores the totals. With ranges
    // starting at 0 and 8 that found 3 and 2 lights in view, entries 8 and 9 move to 3 and 4.
    // Light order is kept.
    void LightCullingJobCombine(void* userData)
    {
        LightCullingJobData* job = static_cast<LightCullingJobData*>(userData);
        LocalLightCullingData& local = *job->local;
        int inView = 0;
        int fading = 0;
        // Ranges are in order and each wrote from its own start, so moving down never
        // overwrites entries not yet moved.
        for (int r = 0; r < job->rangeCount; ++r)
        {
            const int start = (int)job->ranges[r].startIndex;
            for (int k = 0; k < job->inViewFound[r]; ++k)
                local.inViewList[inView++] = local.inViewList[start + k];
            for (int k = 0; k < job->fadingFound[r]; ++k)
            {
                local.fadingList[fading] = local.fadingList[start + k];
                local.fadeValues[fading] = local.fadeValues[start + k];
                ++fading;
            }
        }
        local.inViewCount = inView;
        local.fadingCount = fading;
        // The last use of the job block. The lists themselves belong to the caller's storage and
        // stay valid.
        ZOLVA_DELETE(job, kMemTempJobAlloc);
    }

    // Fills the fields that directional and local records share. Callers reset the record first
    // and set bounds, screen and fade values themselves; the shadow index starts at -1.
    void LightCullingSetCommon(const SharedLightData& data, ActiveLight& out)
    {
        out.shadowIndex = -1;
        out.lightmapBakeState = GetLightLightmapBakeState(data);
        out.bakingOutput = data.m_BakingOutput;
        out.cullingMask = data.m_CullingMask;
        out.hasCookie = data.hasCookie;
        out.cookieBinding = data.cookieBinding;
        out.renderMode = data.m_RenderMode;
        out.lightType = data.m_Type;
        out.luminance = LightCullingLuminance(data);
    }

    // Signed distance in front of the camera along its forward axis. The plane distance is
    // -Dot(forward, position), so a point at the camera gives 0 and one behind it a negative
    // depth.
    float LightCullingDepth(const LightCullingCameraData& camera, const Vector3f& p)
    {
        return Dot(camera.forward, p) + camera.planeDistance;
    }
}

// Rejects a light at the first test that fails: bake state 2, no layer shared between the two
// masks, too little intensity, then the general validity check.
bool IsLightActiveForCulling(const SharedLightData& data, uint32_t cullingMask)
{
    if (GetLightLightmapBakeState(data) == 2)
        return false;
    if ((cullingMask & data.m_CullingMask) == 0)
        return false;
    // Also false for a NaN intensity.
    if (!(data.m_Intensity >= 0.001f))
        return false;
    return IsLightValidToRender(data);
}

// Picks the brightest directional light and returns its index, or -1 if the list is empty or no
// light qualifies. On a tie the earlier light wins, because the comparison is strict.
int FindMainLightIndex(Light* const* lights, int count)
{
    // Below zero, so a light with luminance 0 can still become the main light.
    float best = -1.0f;
    int index = -1;
    for (int i = 0; i < count; ++i)
    {
        const SharedLightData& data = lights[i]->GetLightData();
        float value = LightCullingLuminance(data);
        // Shadow casters are strongly preferred: a white light of intensity 1 with shadows scores
        // 16 and beats a white one of intensity 10 without.
        if (data.m_Shadows.m_Type != 0)
            value *= 16.0f;
        if (data.m_RenderMode != kLightRenderModeNotImportant && value > best)
        {
            best = value;
            index = i;
        }
    }
    return index;
}

void SetupDirectionalActiveLight(Light& light, ActiveLight& out)
{
    // Must come before the data is fetched. Writes to light data go through copy-on-write, so a
    // refresh can move the light to another record, and a reference taken earlier would point to
    // the old one.
    light.EnsureTransformUpToDate();
    SharedLightData& data = light.GetLightData();
    out = ActiveLight();
    // The record keeps a raw pointer, so it takes a reference of its own; later edits to the light
    // then leave this copy unchanged.
    data.Retain();
    out.lightData = &data;
    LightCullingSetCommon(data, out);
    out.castsShadowsInView = true;
    out.onScreen = true;
    const float inf = std::numeric_limits<float>::infinity();
    out.boundsCenter = Vector3f(0.0f, 0.0f, 0.0f);
    // A directional light reaches everywhere, so its bounds are infinite and its rectangle covers
    // the whole view for both eyes.
    out.boundsExtents = Vector3f(inf, inf, inf);
    out.screenRects[0] = out.screenRects[1] = Vector4f(0.0f, 0.0f, 1.0f, 1.0f);
    out.offScreen = false;
    out.fade = 1.0f;
}

// Puts the main light first, if there is one, and the others after it in list order. The record
// list must be empty on entry, since its final size is taken as the number of directional lights.
void AddDirectionalActiveLights(Light* const* lights, int count, ActiveLights& out)
{
    out.hasDirectionalShadows = false;
    out.hasDirectionalMixedMode2 = false;
    const int main = FindMainLightIndex(lights, count);
    if (main != -1)
    {
        out.lights.push_back(ActiveLight());
        SetupDirectionalActiveLight(*lights[main], out.lights.back());
        out.hasDirectionalMixedMode2 = LightCullingIsMixedMode2(out.lights.back().bakingOutput);
        out.hasMainLight = true;
    }
    else
        out.hasMainLight = false;
    for (int i = 0; i < count; ++i)
    {
        const SharedLightData& data = lights[i]->GetLightData();
        // Checked before the main light is skipped, so that its shadows count too.
        if (data.m_Shadows.m_Type != 0)
            out.hasDirectionalShadows = true;
        if (i == main)
            continue;
        out.lights.push_back(ActiveLight());
        SetupDirectionalActiveLight(*lights[i], out.lights.back());
        out.hasDirectionalMixedMode2 = out.hasDirectionalMixedMode2 || LightCullingIsMixedMode2(out.lights.back().bakingOutput);
    }
    out.numDirLights = out.lights.size();
}

// Derives the camera values that the local records need. Shadows are possible only when the shadow
// distance lies beyond the near plane.
void SetupLightCullingCameraData(const ShadowCullData& shadowData, LightCullingCameraData& out)
{
    out.forward = shadowData.camera.forward;
    out.planeDistance = -Dot(shadowData.camera.forward, shadowData.camera.position);
    out.farDistance = shadowData.camera.farClip;
    out.shadowsPossible = shadowData.shadowDistance > shadowData.camera.nearClip;
    out.cullingMask = shadowData.cullingMask;
}

// Starts the sphere tests. The planes are unpacked and the shadow data copied before this returns,
// but the local data and its arrays must live until the fence completes. With no lights it returns
// with both counts 0 and the fence untouched, which ScheduleLightCulling relies on.
void ScheduleLightCullingJob(JobFence& fence, const JobFence& dependency, const CullingParameters& params,
                             const ShadowCullData& shadowData, LocalLightCullingData& local)
{
    local.inViewCount = 0;
    local.fadingCount = 0;
    if (local.count <= 0)
        return;
    LightCullingJobData* job = ZOLVA_NEW(LightCullingJobData, kMemTempJobAlloc)();
    LightCullingUnpackPlanes(params, job->planes, job->planeCount);
    job->shadowData = shadowData;
    job->local = &local;
    job->rangeCount = SplitJobRangesWithMinItems(job->ranges, local.count, kLightCullingMinLightsPerJob);
    if (!IsJobSystemCreated())
    {
        // Without a job system the ranges run here in order, followed by the combine step, so the
        // results are ready on return.
        SyncFence(fence);
        for (int r = 0; r < job->rangeCount; ++r)
            LightCullingJob(job, (unsigned)r);
        LightCullingJobCombine(job);
        return;
    }
    ScheduleJobForEachDepends(fence, &LightCullingJob, job, job->rangeCount, dependency, &LightCullingJobCombine);
}

// Projects the faces of a shape around the light and stores one rectangle per eye as x, y, width,
// height in 0..1 view units. Bit 0 of the result marks the first eye and bit 1 the second; a mono
// view uses just bit 0. Any type other than point is handled as a spot, so callers filter the type
// first.
void CalculateLightScreenRects(const ShadowCullData& shadowData, const SharedLightData& data, Vector4f rects[2], int& validBits)
{
    // The light's bounding polyhedron as polygons (point counts per polygon).
    Vector3f points[24];
    // The cube needs the most room, 6 faces of 4 points, or 24. The spot pyramid uses 4 + 4 * 3 =
    // 16 points in 5 polygons.
    uint8_t counts[6];
    int polygonCount = 0;
    const Vector3f position = data.lightToWorld.GetPosition();
    const float range = data.m_Range;
    if (data.m_Type == kLightPoint)
    {
        Vector3f c[8];
        for (int i = 0; i < 8; ++i)
            c[i] = position + Vector3f((i & 1) ? range : -range, (i & 2) ? range : -range, (i & 4) ? range : -range);
        // Bits 0, 1 and 2 of a corner index choose the positive side in x, y and z. Each row walks
        // around its face: 0, 1, 3, 2 all have bit 2 clear and form the -z side.
        static const int kCubeFaces[6][4] = {
            {0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3},
        };
        for (int f = 0; f < 6; ++f)
        {
            for (int k = 0; k < 4; ++k)
                points[f * 4 + k] = c[kCubeFaces[f][k]];
            counts[f] = 4;
        }
        polygonCount = 6;
    }
    else
    {
        Vector3f c[5];
        GetPyramidCorners(data.lightToWorld, range, data.spotCotangent, c);
        int n = 0;
        for (int k = 1; k <= 4; ++k)
            points[n++] = c[k];
        counts[0] = 4;
        // Side triangles between corner 0 and the edges of the quad. For k = 4 the last index
        // wraps: 4 % 4 + 1 = 1.
        for (int k = 1; k <= 4; ++k)
        {
            points[n++] = c[0];
            points[n++] = c[k];
            points[n++] = c[k % 4 + 1];
            counts[k] = 3;
        }
        polygonCount = 5;
    }

    validBits = 0;
    const int eyes = shadowData.stereo ? 2 : 1;
    for (int eye = 0; eye < 2; ++eye)
        rects[eye] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    for (int eye = 0; eye < eyes; ++eye)
    {
        const Matrix4x4f& viewProjection = shadowData.stereo ? shadowData.stereoViewProjection[eye] : shadowData.camera.viewProjection;
        MinMaxBox box;
        ClippedPolygonsNDCBox(points, counts, polygonCount, viewProjection, box);
        // Nothing of the light is left after clipping for this eye, so its rectangle stays zero
        // and its bit clear.
        if (box.IsEmpty())
            continue;
        // Maps -1..1 to 0..1. A box from -0.5 to 0.5 in x gives a start of 0.25 and a width of
        // 0.5.
        rects[eye] = Vector4f((box.m_Min.x + 1.0f) * 0.5f, (box.m_Min.y + 1.0f) * 0.5f, (box.m_Max.x - box.m_Min.x) * 0.5f,
                              (box.m_Max.y - box.m_Min.y) * 0.5f);
        validBits |= 1 << eye;
    }
}

// Writes the record of one spot or point light, either in view (with rectangles) or fading (null
// rectangles, onScreen false). The record takes its own reference, so the caller may release the
// gathered one afterwards.
void SetupLocalActiveLight(SharedLightData& data, const LightCullingCameraData& camera, const ShadowCullData& shadowData,
                           const Vector4f& sphere, const Vector4f* rects, bool stereo, bool onScreen, float fade, ActiveLight& out)
{
    out = ActiveLight();
    data.Retain();
    out.lightData = &data;
    LightCullingSetCommon(data, out);
    out.onScreen = onScreen;
    out.stereo = stereo;
    out.screenRects[0] = rects != nullptr ? rects[0] : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    out.screenRects[1] = rects != nullptr && stereo ? rects[1] : Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
    out.fade = fade;
    const Vector3f centre(sphere.x, sphere.y, sphere.z);
    const float rho = sphere.w;
    out.boundingSphere = sphere;
    out.position = data.lightToWorld.GetPosition();
    out.range = data.m_Range;
    out.offScreen = !onScreen;

    const float depth = LightCullingDepth(camera, centre);
    // Both planes are moved slightly inwards, so a light that barely touches one counts as
    // crossing it: a near clip of 0.3 is tested as 0.3003.
    const float nearPlane = shadowData.camera.nearClip * 1.001f;
    const float farPlane = shadowData.camera.farClip * 0.999f;
    float nearest;
    if (data.m_Type == kLightPoint)
    {
        nearest = depth - rho;
        out.boundsCenter = centre;
        out.boundsExtents = Vector3f(rho, rho, rho);
        out.crossesNearPlane = nearPlane >= depth - 1.27f * rho;
        out.crossesFarPlane = farPlane <= depth + 1.27f * rho;
    }
    else
    {
        Vector3f c[5];
        GetPyramidCorners(data.lightToWorld, data.m_Range, data.spotCotangent, c);
        float minDepth = LightCullingDepth(camera, c[0]);
        float maxDepth = minDepth;
        MinMaxBox box(c[0], c[0]);
        for (int k = 1; k < 5; ++k)
        {
            const float d = LightCullingDepth(camera, c[k]);
            minDepth = std::min(minDepth, d);
            maxDepth = std::max(maxDepth, d);
            box.Encapsulate(c[k]);
        }
        out.crossesNearPlane = nearPlane >= minDepth;
        out.crossesFarPlane = farPlane <= maxDepth;
        // Both values are lower limits for the depth of the light, so the larger is the tighter
        // one. With a nearest corner at 4, a sphere centre at 12 and a radius of 6, the result is
        // max(4, 6) = 6.
        nearest = std::max(minDepth, depth - rho);
        // The spot starts beyond the far distance. Clearing onScreen here also turns its shadows
        // off, because the shadow test below reads the flag.
        if (nearest > camera.farDistance)
        {
            out.onScreen = false;
            out.screenRects[0] = out.screenRects[1] = Vector4f(0.0f, 0.0f, 0.0f, 0.0f);
        }
        out.boundsCenter = box.GetCenter();
        out.boundsExtents = box.GetExtent();
    }

    bool casts = false;
    if (nearest < shadowData.shadowDistance && camera.shadowsPossible)
    {
        casts = out.onScreen;
        if (casts && shadowData.useSphereCulling)
        {
            // Two spheres overlap when their centres are no further apart than the sum of the
            // radii; squares avoid a root. With radii 5 and 20 and centres 30 apart, 900 > 625, so
            // no shadow is cast.
            const float reach = rho + shadowData.shadowCullRadius;
            casts = SqrMagnitude(centre - shadowData.shadowCullCenter) <= reach * reach &&
                    WithinShadowDistance(shadowData, AABB(out.boundsCenter, out.boundsExtents));
        }
    }
    out.castsShadowsInView = casts;
}

// Turns the packed lists into records, spots before points in each part, so that every group is
// contiguous and its count is enough to find it. Must run after the combine step, and before the
// gathered references are released.
void AddLocalActiveLights(const ShadowCullData& shadowData, const LightCullingCameraData& camera, LocalLightCullingData& local,
                          ActiveLights& out)
{
    out.hasLocalMixedMode2 = false;
    const int types[2] = {kLightSpot, kLightPoint};
    uint64_t inViewOfType[2] = {0, 0};
    for (int t = 0; t < 2; ++t)
    {
        // Appending to the fading list while walking the in-view list is safe: each light is in
        // at most one list, so both fit in count.
        for (int k = 0; k < local.inViewCount; ++k)
        {
            const int i = local.inViewList[k];
            SharedLightData* data = local.lights[i];
            if (data == nullptr || data->m_Type != types[t])
                continue;
            // The sphere passed the plane test but no eye sees the light's shape. It is handled as
            // an off-screen light at full fade, and the second pass below picks it up.
            if (local.screenRectBits[i] == 0)
            {
                local.fadingList[local.fadingCount] = i;
                local.fadeValues[local.fadingCount] = 1.0f;
                ++local.fadingCount;
                continue;
            }
            out.lights.push_back(ActiveLight());
            SetupLocalActiveLight(*data, camera, shadowData, local.spheres[i], &local.screenRects[2 * i], shadowData.stereo, true, 1.0f,
                                  out.lights.back());
            out.hasLocalMixedMode2 = out.hasLocalMixedMode2 || LightCullingIsMixedMode2(data->m_BakingOutput);
            ++inViewOfType[t];
        }
    }
    out.numSpotLights = inViewOfType[0];
    out.numPointLights = inViewOfType[1];

    uint64_t fadingOfType[2] = {0, 0};
    for (int t = 0; t < 2; ++t)
    {
        for (int k = 0; k < local.fadingCount; ++k)
        {
            const int i = local.fadingList[k];
            SharedLightData* data = local.lights[i];
            if (data == nullptr || data->m_Type != types[t])
                continue;
            out.lights.push_back(ActiveLight());
            SetupLocalActiveLight(*data, camera, shadowData, local.spheres[i], nullptr, false, false, local.fadeValues[k], out.lights.back());
            ++fadingOfType[t];
        }
    }
    out.numOffScreenSpotLights = fadingOfType[0];
    out.numOffScreenPointLights = fadingOfType[1];
}

namespace
{
    // One culling's storage: the local-light record and the arrays it points into, alive until
    // the completion frees it.
    struct LightCullingBlock
    {
        // Borrowed from the caller, like the output list below; both are used again when the
        // completion runs.
        const ShadowCullData* shadowData = nullptr;
        ActiveLights* out = nullptr;
        LightCullingCameraData camera;
        LocalLightCullingData local;
        dynamic_array<SharedLightData*> lights{kMemTempJobAlloc};
        dynamic_array<Vector4f> spheres{kMemTempJobAlloc};
        dynamic_array<int> inView{kMemTempJobAlloc};
        dynamic_array<int> fading{kMemTempJobAlloc};
        dynamic_array<float> fades{kMemTempJobAlloc};
        dynamic_array<Vector4f> rects{kMemTempJobAlloc};
        dynamic_array<int> rectBits{kMemTempJobAlloc};
    };

    void CompleteLightCulling(void* userData)
    {
        LightCullingBlock* block = static_cast<LightCullingBlock*>(userData);
        // The records must be built before the release loop, or light data whose last reference is
        // the gathered one could be destroyed while still being read.
        AddLocalActiveLights(*block->shadowData, block->camera, block->local, *block->out);
        // The records took references of their own.
        for (int i = 0; i < block->local.count; ++i)
            block->lights[i]->Release();
        ZOLVA_DELETE(block, kMemTempJobAlloc);
    }
}

// Gathers and writes the directional lights on the calling thread, then leaves the local ones to
// jobs. The output is complete once the completion fence is done. Without a light manager it stays
// cleared and neither fence is set.
void ScheduleLightCulling(const CullingParameters& params, const ShadowCullData& shadowData, ActiveLights& out, JobFence& fence,
                          JobFence& completion, dynamic_array<uint8_t>* fullShadowBytes)
{
    out.Clear();
    LightManager* manager = GetLightManagerPtr();
    if (manager == nullptr)
        return;
    // The number of listed lights is the upper limit for what the gathering can return, so both
    // arrays are sized by it; count then tells how many entries are filled.
    const int listed = (int)manager->GetAllLights().Count();
    LightCullingBlock* block = ZOLVA_NEW(LightCullingBlock, kMemTempJobAlloc)();
    block->shadowData = &shadowData;
    block->out = &out;
    block->lights.resize_uninitialized((size_t)listed);
    block->spheres.resize_uninitialized((size_t)listed);
    // Used up before this function returns, so it needs no job-lifetime memory, unlike the arrays
    // in the block.
    dynamic_array<Light*> directional(kMemTempAlloc);
    int count = 0;
    manager->GatherLightsForCulling(directional, block->lights.data(), block->spheres.data(), fullShadowBytes, shadowData, params.sceneMask,
                                    count);

    // A local light yields at most one record, in view or fading, so this is enough room for all
    // of them and the completion job doesn't have to grow the list.
    out.lights.reserve(directional.size() + (size_t)count);
    AddDirectionalActiveLights(directional.data(), (int)directional.size(), out);

    const size_t slots = (size_t)std::max(count, 1);
    block->inView.resize_uninitialized(slots);
    block->fading.resize_uninitialized(slots);
    block->fades.resize_uninitialized(slots);
    block->rectBits.resize_uninitialized(slots);
    // Two rectangles per light, one for each eye: light i uses entries 2i and 2i + 1.
    block->rects.resize_uninitialized(2 * slots);
    LocalLightCullingData& local = block->local;
    local.count = count;
    local.lights = block->lights.data();
    local.spheres = block->spheres.data();
    local.inViewList = block->inView.data();
    local.fadingList = block->fading.data();
    local.fadeValues = block->fades.data();
    local.screenRects = block->rects.data();
    local.screenRectBits = block->rectBits.data();
    SetupLightCullingCameraData(shadowData, block->camera);
    ScheduleLightCullingJob(fence, JobFence(), params, shadowData, local);
    // An empty fence means no job was started, as with no local lights. The completion still has
    // to run to set the counts and free the block, so it is called directly.
    if (!IsJobSystemCreated() || fence.IsEmpty())
    {
        SyncFence(fence);
        CompleteLightCulling(block);
        return;
    }
    ScheduleJobDepends(completion, &CompleteLightCulling, block, fence);
}

// The blocking form: on return the list is complete, and the shadow data and parameters are no
// longer needed.
void CullLights(const CullingParameters& params, const ShadowCullData& shadowData, ActiveLights& out, dynamic_array<uint8_t>* fullShadowBytes)
{
    JobFence fence, completion;
    ScheduleLightCulling(params, shadowData, out, fence, completion, fullShadowBytes);
    SyncFence(completion);
    SyncFence(fence);
}
