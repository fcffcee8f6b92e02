#pragma once

// The render loop of a camera. Each camera owns one RenderLoop (its image filters and the slot of
// the current render's context). Each camera render creates a RenderLoopContext, a counted record
// of everything the loops and their jobs need about that render, turns the culled render nodes
// into an opaque and a transparent list of RenderObjectData (one per node and material slot),
// draws them with the loop of the camera's rendering path, and runs the passes that follow the
// opaque geometry in a fixed order. The context is released when the camera render cleans up.

#include "Runtime/Camera/CameraEvents.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/LightSetup.h"
#include "Runtime/Camera/RenderNodeQueuePrepare.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/SharedObject.h"

#include <cstdint>
#include <type_traits>

class Camera;
class GfxDevice;
class RenderNodeQueue;
class Shader;
class ShadowMapCache;
class SharedRendererScene;
struct ActiveLights;
struct LightmapSettingsData;
struct CullResults;
struct RenderLoopContext;
struct ShaderRenderState;
using ShaderPassContext = ShaderRenderState;

// Render queues up to this one are opaque; above it transparent.
enum { kRenderQueueOpaqueLast = 2500, kRenderQueueTransparentFirst = 2501, kRenderQueueTransparentEnd = 5000 };

// One material slot of one culled-in render node, as the loops draw it.
struct RenderObjectData
{
    Shader* shader;          // the replacement shader when there is one, else the material's
    uint32_t batchKey;       // material id bits 20-31; custom property hash bits 0-19 (no instancing)
    uint32_t nodeIndex;
    int16_t queue;
    uint16_t subMeshIndex;
    int16_t subShaderIndex;  // chosen replacement subshader; -1 chooses at draw time
    uint16_t materialSlot;   // slot index in bits 1-15
    float sortDistance;      // larger is nearer
    float viewDepth;         // negated view-space depth
    uint32_t instancingKey;  // mesh id bits 16-31, submesh bits 0-15 (instancing materials)
    uint32_t sortingKey;
    uint32_t sortingGroup;   // group index in bits 12-31, all ones there: none
    uint32_t padding;
};
static_assert(sizeof(RenderObjectData) == 48, "render objects are sorted and copied as padding-free records");
static_assert(std::is_trivially_copyable_v<RenderObjectData>, "render objects are copied as bytes");

// What a camera render's loops read of the culled scene. The shared renderer scene hands it over;
// the light lists come from per-object light culling (start word per node, count + 1 words, the
// top bit of node i's word marks its list as drop-marked).
struct RenderLoopSceneData
{
    RenderNodeQueue* renderNodeQueue = nullptr;
    RenderNodeQueue* commandBufferNodeQueue = nullptr;
    const SortingGroupRenderData* sortingGroups = nullptr;
    int sortingGroupCount = 0;
    const ActiveLights* lights = nullptr;
    const uint32_t* nodeLightStarts = nullptr; // null: no per-node light lists
    const LightListEntry* nodeLightEntries = nullptr;
    // The jobs that complete the per-node light lists; waited for (not cleared) before reading.
    JobFence lightListFences[2];
    const ForwardLightProbeContext* probeContext = nullptr;
    const LightmapSettingsData* lightmapSettings = nullptr;
    // The in-view reflection probes (manager indices) and, per node, its probes as indices into
    // them: node i's are nodeProbeIndices[nodeProbeOffsets[i] .. [i + 1]). Null offsets: no lists.
    const int* reflectionProbes = nullptr;
    int reflectionProbeCount = 0;
    const int32_t* nodeProbeOffsets = nullptr;
    const int32_t* nodeProbeIndices = nullptr;
    // Counted reference on the scene: taken by the context, dropped when it is destroyed.
    void (*retainScene)(SharedRendererScene* scene) = nullptr;
    void (*releaseScene)(SharedRendererScene* scene) = nullptr;
};

// What the loops read of a shared renderer scene: its node queues, lights, sorting groups, the
// fences of its per-object lists, its lightmap settings and its reference count. Waits for the
// per-object light job, then hands over its lists (none when the job did not run).
RenderLoopSceneData GetRenderLoopSceneData(SharedRendererScene& scene);

class RenderLoop
{
public:
    ImageFilters& GetImageFilters() { return m_ImageFilters; }

    RenderLoopContext* m_Context = nullptr;
    ImageFilters m_ImageFilters;
    // The shadow maps of the current render, emptied when the render cleans up.
    ShadowMapCache m_ShadowMapCache;
};

RenderLoop* CreateRenderLoop();
// Frees both filter lists and the holder; null is accepted.
void DeleteRenderLoop(RenderLoop* loop);

struct RenderLoopContext : ThreadSharedObject<RenderLoopContext>
{
    explicit RenderLoopContext(MemLabelId label);
    ~RenderLoopContext();

    // The view, position, rectangle and type of the camera; the transparency sort mode and axis
    // (the graphics settings' when the camera keeps the default); both flags.
    void SetupSortParameters(bool callerFlag, bool hasReplacementShader);

    Camera* m_Camera = nullptr;
    ShadowMapCache* m_ShadowMapCache = nullptr;
    Matrix4x4f m_ViewMatrix;
    float m_RenderRect[4] = {0, 0, 0, 0};
    Vector3f m_CameraPosition;
    Vector3f m_TransparencySortAxis;
    int m_CameraType = 0;
    // The effective rendering path of this render (Camera::RenderingPath values).
    int m_RenderingPath = 1;
    // The camera's opaque sort mode: 0 follows the graphics capabilities (distance buckets here),
    // 1 always sorts opaque objects by distance buckets first, 2 never does.
    int m_OpaqueSortMode = 0;
    int m_TransparencySortMode = 1;
    bool m_CallerFlag = false;
    bool m_HasReplacementShader = false;
    int m_TargetSetupMode = 2;
    SharedRendererScene* m_Scene = nullptr;
    RenderLoopSceneData m_SceneData;
    RenderNodeQueue* m_Nodes = nullptr;
    RenderNodeQueue* m_CommandBufferNodes = nullptr;
    dynamic_array<RenderObjectData> m_OpaqueObjects;
    dynamic_array<RenderObjectData> m_TransparentObjects;
    ReplacementShaderRecord m_NoReplacement;
    ReplacementShaderRecord m_Replacement;
    RenderLoop* m_Owner = nullptr;
};

// Allocates the context (count 1, owned by the holder's slot), takes a reference on the scene and
// stores the camera, the scene's node queues and the owner.
RenderLoopContext* CreateRenderLoopContext(Camera* camera, SharedRendererScene* scene, const RenderLoopSceneData& sceneData, RenderLoop& holder);
// Returns the render textures set as global shader textures during the render to the pool, then
// drops the slot's reference (the last one destroys the context). The slot is null afterwards.
void ReleaseRenderLoopContext(RenderLoop& holder);

// The sort distance (larger is nearer) and view-space depth of a world position.
struct ObjectSortDistance
{
    float sortDistance;
    float viewDepth;
};
ObjectSortDistance CalculateObjectSortDistance(const RenderLoopContext& context, const Vector3f& position, float distanceOffset);

// Fills the context's two lists from the scene's nodes (shadows-only nodes skipped, replacement
// subshaders chosen per slot, queue 2500 and below opaque).
void BuildRenderObjectLists(RenderLoopContext& context, const ReplacementShaderRecord& replacement);

// The effective rendering path of a camera (values of Camera::RenderingPath): 2 and 3 are the
// deferred paths, every other value draws forward.
void DoRenderLoop(RenderLoop& holder, int renderingPath, const CullResults& results, ShadowMapCache* shadowMapCache, bool callerFlag,
                  ShaderPassContext& passContext);

// The camera render's steps the loops call at fixed points (the camera render installs them;
// unset steps are skipped): clearing the camera target, setting it up again with target flags,
// running the camera's command buffers of a camera event, and drawing the camera's skybox.
struct RenderLoopCameraSteps
{
    void (*clearTarget)(Camera& camera, ShaderPassContext& passContext) = nullptr;
    void (*setupTarget)(Camera& camera, int targetFlags) = nullptr;
    void (*runCommandBuffers)(Camera& camera, int cameraEvent, ShaderPassContext& passContext) = nullptr;
    void (*renderSkybox)(Camera& camera, ShaderPassContext& passContext) = nullptr;
};
void SetRenderLoopCameraSteps(const RenderLoopCameraSteps& steps);
const RenderLoopCameraSteps& GetRenderLoopCameraSteps();

// Schedules a render-loop job after depends, or runs it here when there is no job system.
void ScheduleRenderLoopJob(JobFence& fence, void (*function)(void*), void* data, const JobFence& depends);

// The objects a deferred path (2 or 3) left to forward drawing: drawn as opaque geometry after
// the deferred lighting, without clearing and without dynamic batching; path 3 draws them
// without fog. Nothing for an empty list.
void RenderForwardObjectsAfterDeferred(int renderingPath, RenderLoopContext& context, const CullResults& results,
                                       const dynamic_array<RenderObjectData>& leftovers, ShaderPassContext& passContext);

// The scene's halos with the camera's view (none for a replacement-shader render).
void RenderCameraHalos(RenderLoopContext& context, const CullResults& results, ShaderPassContext& passContext);
// The after-opaque (opaque only) or final image filters around their command-buffer events, for
// the camera of the holder's current render. The only place a camera's filter chains run: the loop
// runs the after-opaque ones, the camera render's end step the final ones.
void RenderImageFilters(RenderLoop& holder, ShaderPassContext& passContext, bool opaqueOnly);
// The same for a camera whose render has no loop context (a render loop of its own installed).
void RenderCameraImageFilters(Camera& camera, ShaderPassContext& passContext, bool opaqueOnly);
// A quad over the whole target at the camera's near plane, in the full-screen orthographic
// projection, with the pass the caller applied (channels -1: nothing drawn).
void DrawNearPlaneQuad(GfxDevice& device, int channels, float nearClip);
// Loads the camera's projection (or its pass projection) and view into the device.
void SetupCameraMatricesForPass(Camera& camera, bool useCameraProjection);
// The transparent-projection switch of the cameras: true (nothing here changes it).
inline bool GetCameraTransparentProjectionSwitch(const Camera&) { return true; }
