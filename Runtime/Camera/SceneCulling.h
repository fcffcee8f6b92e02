#pragma once

// Completing a camera's cull once its parameters are set: the scene culling jobs over the five
// renderer lists, the split of the in-view renderers into those that want "OnWillRenderObject"
// and the per-type visibility lists, the light culling (the light code's steps, driven from
// here), the after-culling callbacks and finally "OnWillRenderObject". Main thread; the jobs
// write only into the results.

#include "Runtime/Camera/CullResults.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Utilities/CallbackArray.h"

#include <cstdint>

class Camera;
class SharedLightData;

enum { kVisibilitySplitBatchSize = 500, kMaxVisibilitySplitJobsPerList = 16 };

void CullScene(SceneCullingParameters& parameters, CullResults& results);

// ---- index buffers (temporary job memory, 16-byte aligned, 32-bit indices) ----
// Five in-view lists, each of capacity = its renderer list's size (the results free them).
void AllocateSceneIndexLists(const RendererCullingList* lists, CullingIndexList* out);
void AllocateShadowIndexLists(const RendererCullingList* lists, CullingIndexList* out);
// The occlusion query output for cellCount cells; null for none. Freed with FreeCullingIndexBuffer.
int* AllocateOcclusionOutput(int cellCount);
void FreeCullingIndexLists(CullingIndexList* lists);
void FreeCullingIndexBuffer(void* buffer);

// ---- the per-type split ----
// The jobs a list of n in-view renderers is split into: ceil(n / 500).
int ComputeVisibilitySplitJobCount(int inViewCount);
// The renderer type the per-type lists use (the low six bits of the renderer's flags).
int GetVisibilityRendererType(const BaseRenderer& renderer);

// ---- callbacks ----
typedef CallbackArrayN<const RendererCullingList*, const SceneCullingOutput&> AfterCullingCallbacks;
// Invoked once per cull with the scene lists and the culling output, after the scene culling.
AfterCullingCallbacks& GetAfterCullingCallbacks();
typedef CallbackArrayN<BaseRenderer* const*, int, const VisibilityCallbackCamera&> RendererVisibilityCallbacks;
// One array per renderer type (below kVisibilityRendererTypeCount).
RendererVisibilityCallbacks& GetRendererVisibilityCallbacks(int rendererType);

// For each type with renderers in view, its array with (renderers, count, camera).
void InvokePerTypeVisibilityCallbacks(const dynamic_array<BaseRenderer*>* inViewByType, const VisibilityCallbackCamera& camera);
void BuildVisibilityCallbackCamera(const Camera& camera, const Matrix4x4f& viewMatrix, VisibilityCallbackCamera& out);
// The form of a shadow pass: the light's view from its shadow culling data.
void BuildVisibilityCallbackCamera(const ShadowCullData& shadowData, VisibilityCallbackCamera& out);

// ---- light culling ----
// What one cull hands the light code: a header and arrays sized by the number of listed lights
// (lightCount). The light code fills the arrays and its own data; the driver owns the memory.
struct LightCullingBlock
{
    const SceneCullingParameters* parameters = nullptr;
    CullResults* results = nullptr;
    bool shadowsEnabled = false;
    bool stereo = false;
    int lightCount = 0;
    // Directional lights found while gathering (one counted reference each).
    dynamic_array<SharedLightData*> directionalCandidates{kMemTempJobAlloc};
    // Local lights found while gathering: data (one counted reference each), bounding sphere,
    // screen rectangles (one per eye), rectangle bits and whether the light's shadows are full.
    int localCount = 0;
    SharedLightData** lights = nullptr;
    Vector4f* boundingSpheres = nullptr;
    Vector4f* screenRects = nullptr;
    uint32_t* rectBits = nullptr;
    uint8_t* fullShadows = nullptr;
    // Sized after gathering: the local lights in view and those fading out (indices into lights).
    int* inViewIndices = nullptr;
    int inViewCount = 0;
    int* fadingIndices = nullptr;
    int fadingCount = 0;
    // The light code's own per-cull data (its camera data); it frees it in AddLocalActiveLights.
    void* cameraData = nullptr;
    // The active-lights count after the directional ones were added.
    int directionalActiveCount = 0;
};

// The light code's steps, called in this order by the driver. GatherLightsForCulling fills the
// block from the listed lights; AddDirectionalActiveLights appends the directional records;
// SetupLightCullingCameraData prepares the camera data; ScheduleLightCullingJob culls the local
// lights (fence: the job's, empty when run at once); AddLocalActiveLights, run once the job is
// done, appends the local records.
struct LightCullingSteps
{
    int (*CountLights)();
    void (*GatherLightsForCulling)(LightCullingBlock& block);
    void (*AddDirectionalActiveLights)(LightCullingBlock& block, ActiveLights& out);
    void (*SetupLightCullingCameraData)(LightCullingBlock& block);
    void (*ScheduleLightCullingJob)(LightCullingBlock& block, JobFence& fence);
    void (*AddLocalActiveLights)(LightCullingBlock& block, ActiveLights& out);
};
// Installed by the light code; without steps no light is culled (the results hold no lights).
void SetLightCullingSteps(const LightCullingSteps* steps);
const LightCullingSteps* GetLightCullingSteps();

// Gives each active light from index first on a shadow record when it is on screen, casts
// shadows in view and its data has shadows, else -1.
void AssignShadowRecords(CullResults& results, int first);

// ---- reflection-probe culling ----
// The reflection-probe code's side: its probe count, each probe's culling mask, and the culling
// job over the candidates (the probes whose mask shares a bit with the camera's), which writes
// the in-view probes into results.m_ReflectionProbes; fence: the job's, completion: its own.
struct ReflectionProbeCullingSteps
{
    int (*GetProbeCount)();
    uint32_t (*GetProbeCullingMask)(int probe);
    void (*ScheduleProbeCulling)(const int* candidates, int count, CullResults& results, JobFence& fence, JobFence& completion);
};
// Without steps (no reflection-probe manager) no probe is ever in view.
void SetReflectionProbeCullingSteps(const ReflectionProbeCullingSteps* steps);
