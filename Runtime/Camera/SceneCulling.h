#pragma once

// Completing a camera's cull once its parameters are set: the scene culling jobs over the five
// renderer lists, the split of the in-view renderers into those that want "OnWillRenderObject"
// and the per-type visibility lists, the light culling (the light code's, scheduled from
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
// With shadow-caster culling on, the cull runs the light code on the light manager's lights:
// gather, directional records (main light first), the local-light culling job and, once it is
// done (the results' light-culling completion fence), the spot and point records.

// Gives each active light from index first up to end (-1: the last) a shadow record when it is on
// screen, casts shadows in view and its data has shadows, else shadow index -1.
void AssignShadowRecords(CullResults& results, int first, int end = -1);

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
