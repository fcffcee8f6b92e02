#pragma once

// The visibility tests the scene and shadow-caster culling jobs run over renderer nodes. Every
// filter keeps the survivors at the front of the index list in their order and sets the count;
// none allocates. A node whose bounds hold a NaN is culled by every plane, distance and sphere
// test and never affects another node.

#include "Runtime/Camera/CullingLists.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

struct CullResults;

enum { kMaxCullingPlanes = 12, kMaxCullingPlaneGroups = 3, kMaxShadowVolumePlanes = 8, kLayerCount = 32 };

enum LayerCullMode
{
    kLayerCullNone = 0,
    kLayerCullPlanar = 1,
    kLayerCullSpherical = 2,
};

// Per-layer cull distances (0: no limit). In planar mode each value is the distance of a plane
// with the normal CullingParameters::layerCullPlane (the camera stores the far distance plus the
// plane's offset for layers without a limit).
struct LayerCullData
{
    float layerCullDistances[kLayerCount];
    int layerCullMode;
    Vector3f eyePosition;
};

// Called after the built-in tests of a batch; may shorten the list.
typedef void (*CustomCullingCallback)(const SceneNode* nodes, const AABB* bounds, CullingIndexList& list, void* userData);

// What level-of-detail selection reads of a camera.
struct LODParameters
{
    bool isOrthographic = false;
    Vector3f cameraPosition = Vector3f(0.0f, 0.0f, 0.0f);
    float fieldOfView = 60.0f;
    float orthoSize = 5.0f;
    int cameraPixelHeight = 0;
};

struct CullingParameters
{
    LODParameters lodParameters;
    PlaneGroup cullingPlanes[kMaxCullingPlaneGroups];
    int planeCount = 0;
    uint32_t cullingMask = 0xFFFFFFFFu;
    uint64_t sceneMask = ~0ull;
    Vector3f layerCullPlane = Vector3f(0.0f, 0.0f, 0.0f);
    const LayerCullData* layerCull = nullptr;
    int distanceMode = kLayerCullNone;
    // Per LOD-data array, the active LOD mask byte of each LOD group.
    const uint8_t* const* lodData = nullptr;
    int lodDataCount = 0;
    // Optional: the length of each LOD-data array; a group index beyond it fails the mask test.
    const uint32_t* lodDataSizes = nullptr;
    CustomCullingCallback customCull = nullptr;
    void* customCullUserData = nullptr;

    // Groups the planes (at most kMaxCullingPlanes) and sets planeCount; false (and no planes)
    // when there are too many.
    bool SetCullingPlanes(const Plane* planes, int count);
    // The LOD parameters, the mask and the planes; the scene mask becomes the default scene's bit
    // only (no per-scene filtering). False (no planes) for more than kMaxCullingPlanes planes.
    bool Init(const LODParameters& lod, uint32_t mask, const Plane* planes, int count);
};

struct ShadowCasterCullParams
{
    const CullingParameters* cullingParameters = nullptr;
    float shadowCullDistances[kLayerCount] = {};
    uint32_t cullingMask = 0xFFFFFFFFu;
    bool excludeLightmapped = false;
    // Sphere test (point lights).
    Vector3f lightCenter = Vector3f(0.0f, 0.0f, 0.0f);
    float lightRadius = 0.0f;
    // Volume test (spot lights).
    Plane volumePlanes[kMaxShadowVolumePlanes];
    int volumePlaneCount = 0;
};

bool PassesNodeMasks(const SceneNode& node, const CullingParameters& params);
bool PassesLayerCullDistance(const SceneNode& node, const AABB& bounds, const CullingParameters& params);
bool IsBeyondSphericalLayerDistance(int layer, const Vector3f& center, const CullingParameters& params);

void CullNodesByMasks(const CullingParameters& params, const SceneNode* nodes, int begin, int end, CullingIndexList& out);
void FilterByLayerDistance(const CullingParameters& params, const SceneNode* nodes, const AABB* bounds, CullingIndexList& list);
void FilterByMasksAndDistance(const CullingParameters& params, const SceneNode* nodes, const AABB* bounds, CullingIndexList& list);
void FilterCameraDrawn(const CullingParameters& params, const SceneNode* nodes, const AABB* bounds, CullingIndexList& list);
// Nodes with a non-zero partition key stay; the others are appended to second (up to its capacity).
void PartitionByKey(const SceneNode* nodes, CullingIndexList& list, CullingIndexList& second);
// Appends the indices of nodes in [begin, end) passing the masks, the distance test and the
// planes. With no planes (or an invalid count) nothing is in view and out's count becomes 0.
void CullNodesByPlanes(CullingIndexList& out, const CullingParameters& params, const SceneNode* nodes, const AABB* bounds, int begin, int end);
void FilterByPlanes(const PlaneGroup* planes, int planeCount, const AABB* bounds, CullingIndexList& list);
void CullSpheresIntoStates(const PlaneGroup* planes, int planeCount, const Vector4f* spheres, int first, int end, uint8_t* states, uint8_t bit, bool clearOutside);

// The occlusion module's entry points. The engine ships no module (the interface answers null
// and culling runs without occlusion data); one is installed with SetOcclusionCullingInterface.
// Contexts are independent: queries on distinct contexts may run concurrently.
struct OcclusionCullingInterface
{
    void* userData;
    void* (*openQueryContext)(void* userData);
    void (*closeQueryContext)(void* userData, void* context);
    // Keeps the listed nodes that are not occluded, in order.
    void (*filterNodes)(void* userData, void* context, const SceneNode* nodes, CullingIndexList& list);
    // Visibility over the occlusion scene: job jobIndex of jobCount; false on failure.
    void* (*createVisibilityContext)(void* userData);
    void (*releaseVisibilityContext)(void* userData, void* context);
    bool (*computeVisibility)(void* userData, void* context, int jobIndex, int jobCount);
    void (*mergeVisibility)(void* userData, void* const* contexts, int count, CullResults& results);
};
const OcclusionCullingInterface* GetOcclusionCullingInterface();
void SetOcclusionCullingInterface(const OcclusionCullingInterface* occlusion);
void QueryOcclusion(const SceneNode* nodes, CullingIndexList& list, void* context);

bool PassesCasterFilters(const ShadowCasterCullParams& params, const SceneNode& node, const AABB& bounds);
void FilterCasters(CullingIndexList& list, const SceneNode* nodes, const AABB* bounds, const ShadowCasterCullParams& params);
void FilterCastersBySphere(CullingIndexList& list, const SceneNode* nodes, const AABB* bounds, const ShadowCasterCullParams& params);
void FilterCastersByVolume(CullingIndexList& list, const SceneNode* nodes, const AABB* bounds, const ShadowCasterCullParams& params);

MinMaxBox ComputeListBounds(const AABB* bounds, const CullingIndexList& list);
// Widens accumulator by each box; nothing when accumulator is null.
void AccumulateMinMaxBounds(const MinMaxBox* boxes, int count, MinMaxBox* accumulator);

// Area lights, baked lights and mixed lights in mode 1 have no realtime contribution. Types are
// LightType values, bake types LightmapBakeType values; the light forms read the light's
// effective bake mode.
bool IsLightFullyBaked(int lightType, int lightmapBakeType, int mixedLightingMode);
bool IsLightFullyBaked(const SharedLightData& light);
// Whether the light gives lightmapped casters no realtime shadow (stored as excludeLightmapped).
bool ExcludesLightmappedCasters(int lightType, int lightmapBakeType, int mixedLightingMode, int occlusionMaskChannel, int lightShadowCasterMode, bool defaultValue);
bool ExcludesLightmappedCasters(const SharedLightData& light, bool defaultValue);
