/*
 * Decides which scene nodes a camera or shadow-casting light keeps, as lists of indices into
 * parallel node and bounds arrays. The CullNodes functions append the survivors of a begin-to-end
 * range to a list, and the filters then shrink such a list in place, keeping its order.
 * CullingParameters carries the masks, LOD data, layer distances and packed planes that camera
 * tests read, while ShadowCasterCullParams carries the caster rules and may point back at the
 * camera's parameters. Apart from the occlusion interface pointer, which is atomic, the functions
 * work only on what they are passed.
 */
#include "Runtime/Camera/CullingFilters.h"

#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

// Packs the planes into groups of four for the box and sphere tests. A rejected count leaves
// planeCount at 0, which CullNodesByPlanes and FilterByPlanes treat as nothing in view, so
// ignoring the return value gives empty lists rather than a cull against old planes.
bool CullingParameters::SetCullingPlanes(const Plane* planes, int count)
{
    if (count < 0 || count > kMaxCullingPlanes)
    {
        ErrorStringFormat("Culling takes at most %d planes, %d given", (int)kMaxCullingPlanes, count);
        planeCount = 0;
        return false;
    }
    PrepareOptimizedPlanes(planes, count, cullingPlanes, kMaxCullingPlaneGroups);
    planeCount = count;
    return true;
}

// Sets only the LOD parameters, masks and planes. The layer distances, distance mode and LOD
// tables are not touched here, so a caller that needs them sets them separately.
bool CullingParameters::Init(const LODParameters& lod, uint32_t mask, const Plane* planes, int count)
{
    lodParameters = lod;
    cullingMask = mask;
    sceneMask = SceneNode::kDefaultSceneCullingMask;
    return SetCullingPlanes(planes, count);
}

bool PassesNodeMasks(const SceneNode& node, const CullingParameters& params)
{
    // The range check has to come before the shift below, because shifting by a negative or too
    // large layer is undefined.
    if (node.m_Layer < 0 || node.m_Layer >= kLayerCount)
        return false;
    if (((1u << node.m_Layer) & params.cullingMask) == 0 || (node.m_SceneCullingMask & params.sceneMask) == 0)
        return false;
    if (node.m_Renderer == nullptr || (node.m_Flags & SceneNode::kFlagRemovalPending) != 0)
        return false;
    // Group 0 means the node belongs to no LOD group, so LOD selection cannot hide it.
    const uint32_t group = node.GetLODGroupIndex();
    if (group == 0 || params.lodData == nullptr)
        return true;
    // A missing LOD array lets the node through, while a group index past the end of a known array
    // rejects it. Without lodDataSizes the index is not checked, so the array must then cover
    // every group that nodes refer to.
    const uint32_t array = node.GetLODArrayIndex();
    if ((int)array >= params.lodDataCount || params.lodData[array] == nullptr)
        return true;
    if (params.lodDataSizes != nullptr && group >= params.lodDataSizes[array])
        return false;
    // The table holds a mask of active levels per group. A node with mask 2 is kept when its
    // group's entry is 3 (levels 1 and 2 both active) and dropped when the entry is 1.
    return (params.lodData[array][group] & node.m_LODIndexMask) != 0;
}

// Measures to the box centre and ignores its extent, so a large box goes as soon as its centre
// passes the limit. A distance of 0 means no limit. With a distance of 50 the squared limit is
// 2500, and a centre exactly 50 away still stays.
bool IsBeyondSphericalLayerDistance(int layer, const Vector3f& center, const CullingParameters& params)
{
    if (params.layerCull == nullptr || layer < 0 || layer >= kLayerCount)
        return false;
    const float d = params.layerCull->layerCullDistances[layer];
    // Written so that a NaN centre counts as beyond.
    return d != 0.0f && !(SqrMagnitude(center - params.layerCull->eyePosition) <= d * d);
}

namespace
{
    inline bool PassesPlanarLayerDistance(const SceneNode& node, const AABB& bounds, const CullingParameters& params)
    {
        const Plane plane(params.layerCullPlane, params.layerCull->layerCullDistances[node.m_Layer & 31]);
        return IntersectAABBPlane(bounds, &plane, 1);
    }

    // Mode is a template argument, so the comparisons are settled at compile time and each
    // instance keeps a single path.
    template<int Mode>
    inline bool PassesDistanceMode(const SceneNode& node, const AABB& bounds, const CullingParameters& params)
    {
        if (Mode == kLayerCullSpherical)
            return !IsBeyondSphericalLayerDistance(node.m_Layer, bounds.m_Center, params);
        if (Mode == kLayerCullPlanar)
            return PassesPlanarLayerDistance(node, bounds, params);
        return true;
    }

    // One specialisation per plane-group count and distance mode: no per-node branching on either.
    template<int Groups, int Mode>
    void CullNodesByPlanesImpl(CullingIndexList& out, const CullingParameters& params, const SceneNode* nodes, const AABB* bounds, int begin, int end)
    {
        // Starts at the existing count, so results are appended. The index array needs room for
        // that count plus the whole range, since nothing here checks capacity.
        int count = out.count;
        for (int i = begin; i < end; ++i)
        {
            // Shadow-only renderers pass: the caster jobs cull through here too.
            if (!PassesNodeMasks(nodes[i], params))
                continue;
            if (!PassesDistanceMode<Mode>(nodes[i], bounds[i], params))
                continue;
            // Tests whole groups, so the unused slots of the last group take part too and must
            // hold planes that reject nothing. PrepareOptimizedPlanes has to fill them
            // accordingly.
            if (!IntersectAABBPlaneBounds(bounds[i], params.cullingPlanes, Groups * 4))
                continue;
            out.indices[count++] = i;
        }
        out.count = count;
    }

    typedef void (*CullNodesByPlanesFunc)(CullingIndexList&, const CullingParameters&, const SceneNode*, const AABB*, int, int);
    // Rows are the number of plane groups minus one and columns are the distance mode's value, so
    // a change to the mode constants or the plane limit must be matched here.
    const CullNodesByPlanesFunc kCullNodesByPlanes[3][3] = {
        {CullNodesByPlanesImpl<1, 0>, CullNodesByPlanesImpl<1, 1>, CullNodesByPlanesImpl<1, 2>},
        {CullNodesByPlanesImpl<2, 0>, CullNodesByPlanesImpl<2, 1>, CullNodesByPlanesImpl<2, 2>},
        {CullNodesByPlanesImpl<3, 0>, CullNodesByPlanesImpl<3, 1>, CullNodesByPlanesImpl<3, 2>},
    };

    // Stable removal in place. The write position never passes the read position, so no entry is
    // overwritten before it is read: 4, 7, 9 with 7 rejected becomes 4, 9 with a count of 2.
    template<typename Pred>
    void Compact(CullingIndexList& list, Pred keep)
    {
        int kept = 0;
        for (int i = 0; i < list.count; ++i)
        {
            const int index = list.indices[i];
            if (keep(index))
                list.indices[kept++] = index;
        }
        list.count = kept;
    }
}

// Takes the mode from layerCull at run time, whereas CullNodesByPlanes takes it from distanceMode
// in the parameters. The two must agree for both routes to give the same answer.
bool PassesLayerCullDistance(const SceneNode& node, const AABB& bounds, const CullingParameters& params)
{
    if (params.layerCull == nullptr)
        return true;
    switch (params.layerCull->layerCullMode)
    {
        case kLayerCullSpherical: return PassesDistanceMode<kLayerCullSpherical>(node, bounds, params);
        case kLayerCullPlanar: return PassesDistanceMode<kLayerCullPlanar>(node, bounds, params);
        default: return true;
    }
}

// Appends without any bounds test, leaving distance and planes to later filters. Shadow casting
// mode 3, the shadow-only renderers, is left out because the camera does not draw them.
void CullNodesByMasks(const CullingParameters& params, const SceneNode* nodes, int begin, int end, CullingIndexList& out)
{
    int count = out.count;
    for (int i = begin; i < end; ++i)
    {
        if (nodes[i].GetShadowCastingMode() != 3 && PassesNodeMasks(nodes[i], params))
            out.indices[count++] = i;
    }
    out.count = count;
}

void FilterByLayerDistance(const CullingParameters& params, const SceneNode* nodes, const AABB* bounds, CullingIndexList& list)
{
    if (params.layerCull == nullptr)
        return;
    Compact(list, [&](int i) { return PassesLayerCullDistance(nodes[i], bounds[i], params); });
}

// Unlike FilterCameraDrawn, this keeps shadow-only renderers, so the list can still serve casters.
void FilterByMasksAndDistance(const CullingParameters& params, const SceneNode* nodes, const AABB* bounds, CullingIndexList& list)
{
    Compact(list, [&](int i) { return PassesNodeMasks(nodes[i], params) && PassesLayerCullDistance(nodes[i], bounds[i], params); });
}

void FilterCameraDrawn(const CullingParameters& params, const SceneNode* nodes, const AABB* bounds, CullingIndexList& list)
{
    Compact(list, [&](int i) {
        return nodes[i].GetShadowCastingMode() != 3 && PassesNodeMasks(nodes[i], params) && PassesLayerCullDistance(nodes[i], bounds[i], params);
    });
}

// Nodes with a non-zero key stay and the rest are appended to the second list, both in their
// original order. The second list needs room for every zero-key entry, because one that does not
// fit ends up in neither list.
void PartitionByKey(const SceneNode* nodes, CullingIndexList& list, CullingIndexList& second)
{
    int kept = 0;
    for (int i = 0; i < list.count; ++i)
    {
        const int index = list.indices[i];
        if (nodes[index].GetPartitionKey() != 0)
            list.indices[kept++] = index;
        else if (second.count < second.capacity)
            second.indices[second.count++] = index;
    }
    list.count = kept;
}

void CullNodesByPlanes(CullingIndexList& out, const CullingParameters& params, const SceneNode* nodes, const AABB* bounds, int begin, int end)
{
    if (params.planeCount <= 0 || params.planeCount > kMaxCullingPlanes)
    {
        // Without planes there is no frustum to be inside of.
        out.count = 0;
        return;
    }
    // Rounds up to whole groups, less one: 4 planes give 0, 6 give 1 and 10 give 2, which selects
    // the three-group row.
    const int groupClass = (params.planeCount - 1) / 4;
    int mode = params.distanceMode;
    if (mode != kLayerCullPlanar && mode != kLayerCullSpherical)
        mode = kLayerCullNone;
    // The distance tests read through layerCull without checking it, so a null pointer must select
    // the mode that skips them.
    if (params.layerCull == nullptr)
        mode = kLayerCullNone;
    kCullNodesByPlanes[groupClass][mode](out, params, nodes, bounds, begin, end);
}

void FilterByPlanes(const PlaneGroup* planes, int planeCount, const AABB* bounds, CullingIndexList& list)
{
    if (planeCount <= 0 || planeCount > kMaxCullingPlanes)
    {
        // As in CullNodesByPlanes: no frustum, nothing in view.
        list.count = 0;
        return;
    }
    Compact(list, [&](int i) { return IntersectAABBPlaneBounds(bounds[i], planes, planeCount); });
}

namespace
{
    // Four-lane vector types of the compiler, so one operation tests a sphere against four planes.
    typedef float CullingSphereLanes __attribute__((vector_size(16)));
    typedef int32_t CullingSphereMask __attribute__((vector_size(16)));

    CullingSphereLanes CullingSphereLoad(const float* four)
    {
        // Copying through memcpy puts no alignment demand on the plane arrays.
        CullingSphereLanes v;
        std::memcpy(&v, four, sizeof(v));
        return v;
    }
}

// Records the result as one bit per sphere, so several views can share a state byte. With
// clearOutside false, a sphere outside keeps whatever the bit held, which lets successive calls
// add up. A plane count of 0 sets the bit for every sphere, the reverse of FilterByPlanes.
void CullSpheresIntoStates(const PlaneGroup* planes, int planeCount, const Vector4f* spheres, int first, int end, uint8_t* states, uint8_t bit, bool clearOutside)
{
    const int groups = planeCount > 0 ? std::min((planeCount + 3) / 4, (int)kMaxCullingPlaneGroups) : 0;
    CullingSphereLanes nx[kMaxCullingPlaneGroups], ny[kMaxCullingPlaneGroups], nz[kMaxCullingPlaneGroups], d[kMaxCullingPlaneGroups];
    for (int g = 0; g < groups; ++g)
    {
        nx[g] = CullingSphereLoad(planes[g].nx);
        ny[g] = CullingSphereLoad(planes[g].ny);
        nz[g] = CullingSphereLoad(planes[g].nz);
        d[g] = CullingSphereLoad(planes[g].d);
    }
    for (int i = first; i < end; ++i)
    {
        const Vector4f& s = spheres[i];
        // A sphere is outside a plane when its centre is further behind it than its radius;
        // written as "not at or past -radius" so that a NaN rejects the sphere.
        CullingSphereMask inside = {-1, -1, -1, -1};
        for (int g = 0; g < groups; ++g)
        {
            // Signed distance plus radius, per plane. For a plane with normal (1,0,0) and d 0, a
            // centre at x = -2 gives 1 with radius 3 and counts as inside, but -1 with radius 1
            // and is outside.
            const CullingSphereLanes value = nx[g] * s.x + ny[g] * s.y + nz[g] * s.z + d[g] + s.w;
            inside &= (CullingSphereMask)(value >= 0.0f);
        }
        if ((inside[0] & inside[1] & inside[2] & inside[3]) != 0)
            states[i] |= bit;
        else if (clearOutside)
            states[i] &= (uint8_t)~bit;
    }
}

namespace
{
    std::atomic<const OcclusionCullingInterface*> s_OcclusionCulling{nullptr};
}

const OcclusionCullingInterface* GetOcclusionCullingInterface()
{
    // Pairs with the release store in SetOcclusionCullingInterface: a thread that sees the pointer
    // also sees what was written to the interface before it was published. Only the pointer is
    // stored, so the object must outlive its use by running jobs.
    return s_OcclusionCulling.load(std::memory_order_acquire);
}

void SetOcclusionCullingInterface(const OcclusionCullingInterface* occlusion)
{
    s_OcclusionCulling.store(occlusion, std::memory_order_release);
}

void QueryOcclusion(const SceneNode* nodes, CullingIndexList& list, void* context)
{
    // Without a module every node stays.
    const OcclusionCullingInterface* occlusion = GetOcclusionCullingInterface();
    if (occlusion != nullptr && occlusion->filterNodes != nullptr)
        occlusion->filterNodes(occlusion->userData, context, nodes, list);
}

// The caster rules shared by the three FilterCasters functions. Shadow casting mode 0 casts
// nothing, and when lightmapped casters are excluded only a lightmap index of -1 passes.
bool PassesCasterFilters(const ShadowCasterCullParams& params, const SceneNode& node, const AABB& bounds)
{
    if (node.GetShadowCastingMode() == 0 || node.m_Layer < 0 || node.m_Layer >= kLayerCount)
        return false;
    if (params.excludeLightmapped && (node.m_Renderer == nullptr || node.m_Renderer->GetLightmapIndexInt(0) != -1))
        return false;
    if (((1u << node.m_Layer) & params.cullingMask) == 0)
        return false;
    // Zero means no limit for the layer. A non-zero distance is applied only when the camera's
    // layer data is there to supply the eye position and mode.
    const float d = params.shadowCullDistances[node.m_Layer];
    if (d == 0.0f)
        return true;
    const CullingParameters* camera = params.cullingParameters;
    if (camera == nullptr || camera->layerCull == nullptr)
        return true;
    if (camera->layerCull->layerCullMode == kLayerCullSpherical)
        return SqrMagnitude(bounds.m_Center - camera->layerCull->eyePosition) <= d * d;
    if (camera->layerCull->layerCullMode == kLayerCullPlanar)
    {
        // The camera's forward plane (normal facing the camera) moved d along the view.
        const Plane plane(camera->layerCullPlane, d - Dot(camera->layerCullPlane, camera->layerCull->eyePosition));
        return IntersectAABBPlane(bounds, &plane, 1);
    }
    return true;
}

void FilterCasters(CullingIndexList& list, const SceneNode* nodes, const AABB* bounds, const ShadowCasterCullParams& params)
{
    Compact(list, [&](int i) { return PassesCasterFilters(params, nodes[i], bounds[i]); });
}

// Keeps casters whose box comes closer to the light's centre than its radius. The cheaper caster
// rules run first.
void FilterCastersBySphere(CullingIndexList& list, const SceneNode* nodes, const AABB* bounds, const ShadowCasterCullParams& params)
{
    const float r2 = params.lightRadius * params.lightRadius;
    Compact(list, [&](int i) {
        if (!PassesCasterFilters(params, nodes[i], bounds[i]))
            return false;
        // Gap per axis between the sphere's centre and the box, negative where the centre lies
        // within the box's span. For radius 5, a box centred 7 away on x with extent 3 leaves a
        // gap of 4, and 16 < 25 keeps it. With extent 2 the gap is 5 and the strict comparison
        // drops it.
        const Vector3f d = Abs(params.lightCenter - bounds[i].m_Center) - bounds[i].m_Extent;
        float g2 = 0.0f;
        for (int axis = 0; axis < 3; ++axis)
        {
            // A NaN gap stays NaN (and fails the comparison) instead of clamping to 0.
            const float g = d[axis] < 0.0f ? 0.0f : d[axis];
            g2 += g * g;
        }
        return g2 < r2;
    });
}

// Tests the world box first, then the renderer's local box turned into world space, which fits a
// rotated object more tightly. The renderer is read directly, so the list must hold only nodes
// that have one, as those that passed PassesNodeMasks do.
void FilterCastersByVolume(CullingIndexList& list, const SceneNode* nodes, const AABB* bounds, const ShadowCasterCullParams& params)
{
    const int planeCount = params.volumePlaneCount < kMaxShadowVolumePlanes ? params.volumePlaneCount : (int)kMaxShadowVolumePlanes;
    Compact(list, [&](int i) {
        if (!PassesCasterFilters(params, nodes[i], bounds[i]) || !IntersectAABBPlane(bounds[i], params.volumePlanes, planeCount))
            return false;
        const RendererData& data = nodes[i].m_Renderer->GetRendererData();
        const Matrix4x4f& m = data.m_WorldMatrix;
        const Vector3f center = m.MultiplyPoint3(data.m_LocalAABB.m_Center);
        // Scaling the matrix axes by the local extents gives the half-edges of the oriented box,
        // including any object scale.
        const Vector3f axisX = m.GetAxisX() * data.m_LocalAABB.m_Extent.x;
        const Vector3f axisY = m.GetAxisY() * data.m_LocalAABB.m_Extent.y;
        const Vector3f axisZ = m.GetAxisZ() * data.m_LocalAABB.m_Extent.z;
        for (int p = 0; p < planeCount; ++p)
        {
            const Vector3f& n = params.volumePlanes[p].normal;
            // The box's reach along the plane normal. If the centre is 2 behind the plane, a reach
            // of 3 keeps the caster and a reach of 1 rejects it. The negated comparison also
            // rejects NaN.
            const float radius = std::fabs(Dot(n, axisX)) + std::fabs(Dot(n, axisY)) + std::fabs(Dot(n, axisZ));
            if (!(-Dot(n, center) - params.volumePlanes[p].distance <= radius))
                return false;
        }
        return true;
    });
}

// An empty list returns MinMaxBox::Empty() unchanged, so callers must be ready for a box that
// encloses nothing.
MinMaxBox ComputeListBounds(const AABB* bounds, const CullingIndexList& list)
{
    MinMaxBox box = MinMaxBox::Empty();
    for (int i = 0; i < list.count; ++i)
    {
        const AABB& b = bounds[list.indices[i]];
        box.Encapsulate(b.GetMin());
        box.Encapsulate(b.GetMax());
    }
    return box;
}

// Merges into what the accumulator already holds, so it must be initialised before the first call.
// Partial boxes can be merged in any order.
void AccumulateMinMaxBounds(const MinMaxBox* boxes, int count, MinMaxBox* accumulator)
{
    if (accumulator == nullptr)
        return;
    for (int i = 0; i < count; ++i)
    {
        accumulator->m_Min = Min(accumulator->m_Min, boxes[i].m_Min);
        accumulator->m_Max = Max(accumulator->m_Max, boxes[i].m_Max);
    }
}

// Area lights count as baked whatever their settings. A mixed light counts only with mixed
// lighting mode 1.
bool IsLightFullyBaked(int lightType, int lightmapBakeType, int mixedLightingMode)
{
    if (lightType == kLightArea)
        return true;
    return lightmapBakeType == kLightmapBakeBaked || (lightmapBakeType == kLightmapBakeMixed && mixedLightingMode == 1);
}

bool IsLightFullyBaked(const SharedLightData& light)
{
    const LightmapBakeMode mode = light.GetEffectiveBakeMode();
    return IsLightFullyBaked(light.m_Type, mode.lightmapBakeType, mode.mixedLightingMode);
}

bool ExcludesLightmappedCasters(const SharedLightData& light, bool defaultValue)
{
    const LightmapBakeMode mode = light.GetEffectiveBakeMode();
    return ExcludesLightmappedCasters(light.m_Type, mode.lightmapBakeType, mode.mixedLightingMode, light.m_BakingOutput.occlusionMaskChannel,
                                      light.m_LightShadowCasterMode, defaultValue);
}

// The order of the checks sets the priority: a fully baked light excludes lightmapped casters
// whatever the other settings say, then a mask channel of -1 includes them. Only after that does
// the light's own mode count, where 0 takes the caller's default, 1 excludes and other values
// include.
bool ExcludesLightmappedCasters(int lightType, int lightmapBakeType, int mixedLightingMode, int occlusionMaskChannel, int lightShadowCasterMode, bool defaultValue)
{
    if (IsLightFullyBaked(lightType, lightmapBakeType, mixedLightingMode))
        return true;
    if (occlusionMaskChannel == -1)
        return false;
    if (lightShadowCasterMode == 0)
        return defaultValue;
    return lightShadowCasterMode == 1;
}
