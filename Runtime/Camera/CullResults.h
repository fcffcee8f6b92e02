#pragma once

// What a camera cull leaves for the render: per renderer list, the scene nodes that were culled
// and the indices of those found in view; the renderers that want "OnWillRenderObject" and the
// in-view renderers per type; the active lights; the parameters the cull ran with; and, once the
// render asks for it, the shared renderer scene built from all of this. Node preparation and the
// render loops read only this record. The caller constructs it empty, a camera cull fills it, and
// its destruction waits for every job that still writes into it.

#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/CullingFilters.h"
#include "Runtime/Camera/CullingLists.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"

#include <cstdint>

class BaseRenderer;
class Camera;
class Shader;
class SharedRendererScene;
struct ShadowCullData;

// The bits of CameraCullingParameters::cullingFlags.
enum CullingFlag
{
    kCullFlagForceEvenIfCameraIsNotActive = 1 << 0, // stand-alone renders of disabled cameras
    kCullFlagOcclusionCull = 1 << 1,
    kCullFlagNeedsShadowCasters = 1 << 2,
    kCullFlagNeedsReflectionProbes = 1 << 3,
    kCullFlagStereoShadowCulling = 1 << 4, // one shadow cull for both eyes
};

enum { kVisibilityRendererTypeCount = 13 };

// Built on the stack for one cull.
struct CameraCullingParameters
{
    Camera* camera = nullptr;
    Shader* replacementShader = nullptr;
    int replacementTag = 0;
    int cullingFlags = 0;
    void* customCullCallbackData = nullptr;
    int customCullMode = 0;
};

// Everything the scene culling reads, filled from the camera. The base part is what the culling
// jobs test against; layerCull points at layerCullData of the same record, so the record is
// never copied.
struct SceneCullingParameters : CullingParameters
{
    SceneCullingParameters() = default;
    SceneCullingParameters(const SceneCullingParameters&) = delete;
    SceneCullingParameters& operator=(const SceneCullingParameters&) = delete;

    Matrix4x4f cullingMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
    Vector3f position = Vector3f(0.0f, 0.0f, 0.0f);
    // Left, right, bottom, top, near, far (n . x + d >= 0 inside).
    Plane frustumPlanes[6];
    LayerCullData layerCullData = {};
    // The renderer scene's occlusion data when occlusion culling is used, else null.
    void* occlusionData = nullptr;
    RendererCullingList renderers[kRendererListCount];
    bool cullShadowCasters = false;
    bool cullReflectionProbes = false;
    bool stereoShadowCulling = false;
    bool useShadowMask = false;
    int renderPath = 1;
    // No per-scene filtering here: always 0.
    uint64_t sceneCullingMaskOverride = 0;
};

// One shadow-casting light's record for the shadow pass: zeroed, bounds empty, state 256.
struct ShadowedLightRecord
{
    MinMaxBox casterBounds;
    uint16_t state;
    uint16_t reserved;
    int activeLightIndex;
};
// The camera description handed to the per-type visibility callbacks.
struct VisibilityCallbackCamera
{
    int cameraType;
    Matrix4x4f viewMatrix;
    Matrix4x4f worldToCamera;
    Matrix4x4f cullingMatrix;
    Vector3f velocity;
    float frustumWidthAtFar;
    float farDistance;
    bool orthographic;
};

// Called by a cube-map render with its own data.
typedef void (*CullResultsCustomCallback)(CullResults& results, void* userData);

struct CullResults
{
    CullResults();
    ~CullResults();
    CullResults(const CullResults&) = delete;
    CullResults& operator=(const CullResults&) = delete;

    // Waits for every job that writes into the record (the per-type split excepted: the cull has
    // already waited for it).
    void SyncFences();
    // The render's snapshot, built on the first call (main thread). Borrowed: the results hold
    // the first reference.
    SharedRendererScene* GetOrCreateScene();
    // Drops the results' reference on the snapshot; nothing without one.
    void ReleaseSharedRendererScene();

    int GetInViewCount() const
    {
        int n = 0;
        for (int i = 0; i < kRendererListCount; ++i)
            n += m_SceneOutput.lists[i].count;
        return n;
    }

    // ---- job fences ----
    // Scene culling; node preparation waits for it.
    JobFence m_SceneCullingFence;
    JobFence m_OcclusionFence;
    JobFence m_ShadowCasterCullingFence;
    JobFence m_LightCullingCompletionFence;
    JobFence m_LightCullingFence;
    JobFence m_ReflectionProbeCullingFence;
    JobFence m_ReflectionProbeCompletionFence;
    // The per-type split; waited for by the cull itself.
    JobFence m_SplitFence;

    SceneCullingOutput m_SceneOutput;
    dynamic_array<BaseRenderer*> m_WillRenderObjects;
    dynamic_array<BaseRenderer*> m_InViewByType[kVisibilityRendererTypeCount];
    ActiveLights m_ActiveLights;
    // Set when the light culling ran; with no listed lights it stays false.
    bool m_HasLightCulling;
    dynamic_array<int> m_LightIndexMap;
    // Per shadow-casting light in view, the record its shadow pass fills.
    dynamic_array<ShadowedLightRecord> m_ShadowedLights;
    // The in-view reflection probes (their indices into the probe manager's list).
    dynamic_array<int> m_ReflectionProbes;
    SceneCullingParameters m_SceneCullingParameters;
    RendererCullingList m_SceneLists[kRendererListCount];
    const void* m_LODData;
    int m_CustomCullMode;
    CullResultsCustomCallback m_CustomCallback;
    void* m_CustomCallbackData;
    // This camera's LOD data, copied from the LOD group manager: per group record its active
    // level mask, its fade and its fade mode (0: the group does not fade). Empty while no manager
    // exists; m_LODDataArrays and m_LODDataSizes are what culling's lodData points at.
    dynamic_array<uint8_t> m_LODGroupMasks;
    dynamic_array<float> m_LODGroupFades;
    dynamic_array<uint8_t> m_LODGroupFadeModes;
    const uint8_t* m_LODDataArrays[1];
    uint32_t m_LODDataSizes[1];
    ShadowCullData* m_ShadowCullData;
    Shader* m_ReplacementShader;
    int m_ReplacementTag;
    dynamic_array<int> m_LightIndices;
    dynamic_array<int> m_ReflectionProbeIndices;
    bool m_IsValid;
    SharedRendererScene* m_Scene;
    bool m_PerObjectListsWanted;
    // The in-view index arrays came from AllocateSceneIndexLists (and go with the record).
    bool m_OwnsSceneIndexLists;
};
