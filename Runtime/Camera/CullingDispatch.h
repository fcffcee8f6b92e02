#pragma once

// Camera culling split into jobs: the scene's renderer lists against the camera, the per-camera
// shadow-culling data, the culling planes of a shadow-casting light and the per-light caster
// lists and caster bounds. Without a job system every job runs at once on the calling thread;
// the lists come out the same either way.

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingFilters.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"

class JobBatchDispatcher;

enum { kSceneCullingBatchSize = 256, kShadowCasterBatchSize = 4096, kMaxShadowCullingPlanes = 10, kShadowCasterBatchAccumulators = 16 };

// What the camera hands to the shadow-culling set-up.
struct ShadowCullCameraInput
{
    Vector3f position;
    Vector3f forward;
    Matrix4x4f worldToCamera;
    Matrix4x4f cameraToWorld;
    Matrix4x4f projection;
    Matrix4x4f viewProjection;
    Plane frustumPlanes[6];  // left, right, bottom, top, near, far
    Plane extraPlanes[6];
    float farPlaneDistance;
    float fieldOfView;
    float nearClip;
    float farClip;
    bool orthographic;
    float layerShadowCullDistances[kLayerCount];
    bool useOcclusionCulling;
};

struct ShadowCullData
{
    ShadowCullCameraInput camera;
    float shadowDistance;
    bool useShadows;
    // The sphere casters and receivers must touch.
    Vector3f shadowCullCenter;
    float shadowCullRadius;
    float shadowCullSquareRadius;
    bool useSphereCulling;
    // The plane at the shadow distance along the view (normal towards the camera).
    Plane shadowCullPlane;
    const RendererCullingList* lists;
    CullResults* results;
    // The camera's layer mask, and per-eye view-projections of a stereo camera (lights get one
    // screen rectangle per eye).
    uint32_t cullingMask = 0xFFFFFFFFu;
    bool stereo = false;
    Matrix4x4f stereoViewProjection[2];
};

void SetupShadowCullData(const ShadowCullCameraInput& camera, const RendererCullingList* lists, CullResults* results, bool useShadows, ShadowCullData& out, float shadowDistance);
bool WithinShadowDistance(const ShadowCullData& data, const AABB& box);

// Writes at most kMaxShadowCullingPlanes planes (n . x + d >= 0 inside) and returns their count.
// lightVector is the light's direction for directional lights, else its position.
// disabledPlanes: six flags (or null) in the frustum plane order.
int CalculateShadowCullingPlanes(bool orthographic, const Plane cameraPlanes[6], const Matrix4x4f& cameraInverseViewProjection,
    const Vector3f& cameraPosition, int lightType, const Vector3f& lightVector, Plane outPlanes[kMaxShadowCullingPlanes],
    const bool* disabledPlanes, float nearFraction, float farFraction);

int CountNonEmptyLists(const RendererCullingList* lists);

// Culls each non-empty list of results.m_SceneLists into results.m_SceneOutput (whose index
// arrays must hold each list's count) and leaves the joint fence in results.m_SceneCullingFence.
void ScheduleSceneCulling(JobBatchDispatcher* dispatcher, const JobFence& dependency, const CullingParameters& params, CullResults& results);

struct OcclusionSceneData
{
    void* context = nullptr;  // the scene's own visibility context (job 0)
    bool singleThreaded = false;
};
// 1 job with fewer than 3 workers or a single-threaded request, else 6.
int GetOcclusionVisibilityJobCount(int workerCount, bool singleThreaded);
// Computes the occlusion scene's visibility in jobs; on any job's failure (or without an
// occlusion module) the results fall back to frustum culling.
void ScheduleOcclusionVisibility(JobFence& fence, const OcclusionSceneData* scene, CullResults& results);

// One shadow-casting light: its description in, its caster lists and bounds out.
struct ShadowCasterCullingLight
{
    // In.
    int lightType;
    Vector3f position;
    Vector3f direction;
    float range;
    float spotAngle;
    Matrix4x4f worldToLight;
    uint32_t cullingMask;
    bool excludeLightmapped;
    float layerShadowCullDistances[kLayerCount];
    bool needsCasterBounds;
    CullingIndexList casterLists[kRendererListCount];  // index arrays sized by the caller
    // Out.
    ShadowCasterCullParams casterParams;
    CullingParameters cullingParameters;
    Plane cullingPlanes[kMaxShadowCullingPlanes];
    int cullingPlaneCount;
    MinMaxBox listBounds[kRendererListCount];
    MinMaxBox casterBounds;
    JobFence fence;
};

void ScheduleShadowCasterCulling(JobBatchDispatcher* dispatcher, const JobFence& dependency, const ShadowCullData& cullData,
    const CullingParameters& cameraParams, ShadowCasterCullingLight* lights, int firstLight, int lightCount);
// The occlusion variant: casters go through FilterCasters with the smaller of the light's and the
// camera's non-zero layer distances.
void ScheduleShadowCasterCullingWithOcclusion(JobBatchDispatcher* dispatcher, const JobFence& dependency, const ShadowCullData& cullData,
    const CullingParameters& cameraParams, ShadowCasterCullingLight* lights, int firstLight, int lightCount);
