#pragma once

// The reflection probe manager: the enabled probes, the per-probe data culling and the render
// loops read, the default reflection, per-camera probe culling, the per-node choice and blend of
// two probes, and the real-time renders of probes: queued steps (a full render at once, or
// time-sliced faces and filtering one step a frame for all probes together), a pool of render
// targets keyed by render configuration and one hidden probe camera.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/PerDrawState.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>
#include <deque>
#include <mutex>

class Camera;
class ReflectionProbe;
class RenderTexture;
class Texture;
struct RenderNode;
struct ReflectionProbesRenderData;
struct CullResults;

enum ReflectionProbeUpdateStep
{
    kReflectionProbeRenderFaces = 0,
    kReflectionProbeFirstFilterStep = 1,
    kReflectionProbeFinalStep = 2,
    kReflectionProbeFullRender = 3,
};

struct ReflectionProbeScheduledUpdate
{
    ReflectionProbe* probe;
    int faceMask;
    int step;
};

// The pooled pair of targets one render configuration uses while a probe renders.
struct ReflectionProbeRenderContext
{
    uint64_t key[2];
    bool free;
    RenderTexture* colorTexture;
    RenderTexture* filterTexture;
    int ownsTextures;
};

// What culling and the render loops read of one cube probe.
struct ReflectionProbeData
{
    uint32_t texture;
    Vector4f hdrDecode;
    Vector3f boxOffset;
    float blendDistance;
    Matrix4x4f localToWorld;
    int32_t importance;
    int32_t textureInstanceID;
    bool boxProjection;
    bool isAnchor;
    uint8_t padding[2];
    int32_t probeInstanceID;
    uint32_t padding2;
    uint64_t sceneCullingMask;
    uint32_t cullingMask;
    uint32_t padding3;
};
static_assert(sizeof(ReflectionProbeData) == 136, "probe data is copied as a 136-byte record");

struct ReflectionProbesCullingData
{
    dynamic_array<AABB> boxes{kMemRenderer};
    dynamic_array<ReflectionProbeData> probes{kMemRenderer};
    NodeReflectionProbeData defaultReflection;
};

// One probe as a camera sees it: its data, box, manager index and whether it is in view.
struct CameraReflectionProbeRecord
{
    ReflectionProbeData data;
    AABB box;
    uint64_t managerIndex;
    bool inView;
};

class ReflectionProbes
{
public:
    ReflectionProbes();
    ~ReflectionProbes();

    // ---- registration and default reflection ----
    void AddProbe(InstanceID probe);
    void RemoveProbe(InstanceID probe);
    // The same for a probe at hand (its own hooks: during destruction its id may no longer resolve).
    void AddProbe(ReflectionProbe& probe);
    void RemoveProbe(ReflectionProbe& probe);
    void SetDefaultReflection(InstanceID texture, float intensity);
    // The default texture, or the black cube (usedFallback set).
    Texture* GetDefaultReflectionTexture(bool& usedFallback) const;
    Vector4f GetDefaultReflectionHDRDecodeValues(const Texture* texture) const;
    const dynamic_array<ReflectionProbe*>& GetRegisteredProbes() const { return m_Probes; }

    // ---- culling data ----
    void RebuildCullingData();
    void UpdateProbeData(ReflectionProbe& probe, int index);
    void UpdateProbeTexture(ReflectionProbe& probe, Texture* texture);
    // Copy of the culling data under the mutex (render snapshots take one).
    void CopyCullingData(ReflectionProbesCullingData& out);
    const ReflectionProbesCullingData& GetCullingData() const { return m_CullingData; }
    std::mutex& GetMutex() { return m_Mutex; }
    // The records of the candidates (manager indices) for a camera's planes: one per candidate,
    // in view when its oriented box meets every plane.
    void CullProbes(const Plane* planes, int planeCount, const int* candidates, int candidateCount,
                    dynamic_array<CameraReflectionProbeRecord>& records);

    // ---- real-time renders ----
    void ScheduleUpdate(int step, ReflectionProbe& probe, int faceMask);
    bool RunScheduledUpdates();
    bool Update();
    Camera* GetProbeCamera();
    ReflectionProbeRenderContext* AcquireRenderContext(ReflectionProbe& probe);
    void ReleaseRenderContext(ReflectionProbe& probe);
    void ReleaseFreeRenderContexts(bool destroyTextures);
    const dynamic_array<ReflectionProbeRenderContext*>& GetRenderContexts() const { return m_RenderContexts; }
    size_t GetFullUpdateCount() const { return m_FullUpdates.size(); }
    size_t GetTimeSlicedCount() const { return m_TimeSliced.size(); }

private:
    void ExecuteUpdate(const ReflectionProbeScheduledUpdate& update);
    void RebuildDefaultReflectionData();

    InstanceID m_DefaultReflection;
    float m_DefaultReflectionIntensity;
    InstanceID m_ProbeCamera;
    dynamic_array<ReflectionProbe*> m_Probes;
    int m_LastRealtimeProbesSetting;
    bool m_SchedulingAllowed;
    dynamic_array<ReflectionProbeScheduledUpdate> m_FullUpdates;
    std::deque<ReflectionProbeScheduledUpdate> m_TimeSliced;
    dynamic_array<ReflectionProbeRenderContext*> m_RenderContexts;
    ReflectionProbesCullingData m_CullingData;
    std::mutex m_Mutex;
};

// The scene culling's probe step: the candidates' boxes tested against the results' frustum
// planes by jobs of at least 16 probes (fence), their in-view indices joined into
// results.m_ReflectionProbes by a follow-up job (completion); inline without a job system.
void ScheduleReflectionProbeCulling(const int* candidates, int count, CullResults& results, JobFence& fence, JobFence& completion);

// The render snapshot's copy: the probe boxes, each probe's device texture and the default
// reflection (cleared when there is no manager).
void CopyReflectionProbesForScene(ReflectionProbesRenderData& out);

// A render loop's probe records: first the in-view probes (manager indices) in their order, so
// that the per-node lists index them directly, then every other probe out of view (forced probes
// are found by manager index); defaultData gets the default reflection record. False (both left
// empty) without a manager.
bool BuildCameraReflectionProbeRecords(const int* inView, int inViewCount, dynamic_array<CameraReflectionProbeRecord>& records,
                                       NodeReflectionProbeData& defaultData);

void InitializeReflectionProbes();
void CleanupReflectionProbes();
ReflectionProbes* GetReflectionProbesPtr();

// Whether the realtime global-illumination system has its data; a missing system counts as
// ready. Tests install a query of their own (null: none).
void SetReflectionProbeGIReadyQuery(bool (*query)());
// The black cube's device texture (0 before the built-in textures exist): what shaders get where a
// probe has no texture.
uint32_t ReflectionProbeBlackCubeID();
// Probe face renders in progress (other code asks whether the current render is a probe's).
int GetReflectionProbeFaceRenderCount();

// ---- rendering steps ----
RenderTexture* CreateReflectionProbeTexture(ReflectionProbe& probe, bool mipMaps);
bool ReflectionProbeMipmapsSupported();
bool UseHDRForProbe(const ReflectionProbe& probe);
bool IsHDRRenderTextureFormat(int format);
void RenderProbeFaces(ReflectionProbeRenderContext& context, ReflectionProbe& probe, int faceMask, bool useOcclusionCulling);
void FilterProbeMips(ReflectionProbeRenderContext& context, int mode, int faceMask, int firstMip, int lastMip, bool finalStep);
void FinishProbeRender(ReflectionProbe& probe, ReflectionProbeRenderContext& context);

// ---- per-node choice ----
// Node preparation's step for a renderer with an anchor (none: nothing changes): the lookup box
// and the forced probe of ReflectionProbeAnchorManager::GetProbeLookup, from the node's bounds.
void SetNodeReflectionProbeLookup(RenderNode& node, InstanceID anchor);
// -1 when the boxes do not overlap, else the intersection volume (at least 1e-5).
float IntersectionVolume(const AABB& nodeBox, const AABB& probeBox);
float CalculateProbeBlendFactor(int importanceA, const AABB& boxA, int importanceB, const AABB& boxB, const AABB& nodeBox, int usage,
                                float volumeA, float volumeB);
// The record of one node: probeIndices (indices into records, count of them) are the node's
// candidates; forcedIndex/forcedImportance from its anchor (0xFFFF: none).
NodeReflectionProbeData CalculateNodeReflectionProbes(const NodeReflectionProbeData& defaultData, const CameraReflectionProbeRecord* records,
                                                      int recordCount, const int* probeIndices, int probeCount, int usage,
                                                      const AABB& lookupBox, int forcedIndex, int forcedImportance);
