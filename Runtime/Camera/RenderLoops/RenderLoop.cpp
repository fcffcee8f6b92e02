/*
 * Turns a camera's culled scene nodes into opaque and transparent object lists and draws them in a
 * fixed order: opaque objects, skybox, motion vectors, halos, after-opaque filters, transparent
 * objects. The scene is first flattened into a RenderLoopSceneData of borrowed pointers, which
 * CreateRenderLoopContext stores in a counted context held by the RenderLoop. DoRenderLoop then
 * fills in the sort parameters before building the lists, since distances depend on the view
 * matrix and sort mode. Skybox drawing, target setup and command buffers go through one shared
 * table of function pointers.
 */
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/LightProbes/LightProbeInterpolation.h"

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStackRenderingState.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Halos.h"
#include "Runtime/Camera/RenderLoops/DeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LegacyDeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/MotionVectors.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/SinglePassStereo.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <cmath>
#include <cstring>

namespace
{
    // The camera render's own steps until something installs others.
    RenderLoopCameraSteps g_RenderLoopCameraSteps = GetCameraRenderLoopSteps();

    // Falls back in steps: the subshader's own queue, then the shader's m_RenderQueue, then 2000
    // when there is no shader or runtime shader. Passing -1 as the index skips the subshader step.
    int RenderLoopShaderQueue(Shader* shader, int subShaderIndex)
    {
        Glimra::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr)
            return 2000;
        if (subShaderIndex >= 0 && subShaderIndex < runtime->GetSubShaderCount())
        {
            // A negative subshader queue means it sets none, so the shader-wide value below
            // applies.
            const int queue = runtime->GetSubShader(subShaderIndex).m_Queue;
            if (queue >= 0)
                return queue;
        }
        return runtime->m_RenderQueue;
    }

    // Saturates instead of letting the 16-bit cast wrap: 40000 becomes 32767, where a plain cast
    // would give -25536 and sort a late object first.
    int16_t RenderLoopClampQueue(int queue)
    {
        return int16_t(queue < -32768 ? -32768 : (queue > 32767 ? 32767 : queue));
    }
}

// The data pointer must stay valid until the function has run, which can be after this call
// returns when a job system exists.
void ScheduleRenderLoopJob(JobFence& fence, void (*function)(void*), void* data, const JobFence& depends)
{
    if (IsJobSystemCreated())
    {
        ScheduleJobDepends(fence, function, data, depends);
        return;
    }
    // The inline path keeps the same ordering as the job path: the dependency finishes first, and
    // its fence stays usable for other waiters. The output fence is not written here.
    SyncFenceNoClear(depends);
    function(data);
}

void SetRenderLoopCameraSteps(const RenderLoopCameraSteps& steps)
{
    // The whole table is replaced, so a null member removes the earlier step rather than keeping
    // it. No lock is taken, and DoRenderLoop reads the table by reference, so it must not change
    // during a render.
    g_RenderLoopCameraSteps = steps;
}

const RenderLoopCameraSteps& GetRenderLoopCameraSteps()
{
    return g_RenderLoopCameraSteps;
}

namespace
{
    // Plain functions that fit the retainScene and releaseScene pointers, so a context can count
    // its scene through the scene data alone.
    void RenderLoopRetainScene(SharedRendererScene* scene) { scene->Retain(); }
    void RenderLoopReleaseScene(SharedRendererScene* scene) { scene->Release(); }
}

// Apart from the fences and counts, the result holds pointers into the scene. It is valid while
// the scene lives and its arrays are not resized or refilled.
RenderLoopSceneData GetRenderLoopSceneData(SharedRendererScene& scene)
{
    RenderLoopSceneData data;
    data.renderNodeQueue = &scene.m_RenderNodeQueue;
    data.commandBufferNodeQueue = &scene.m_CommandBufferNodeQueue;
    data.sortingGroups = scene.m_SortingGroupData.data();
    data.sortingGroupCount = (int)scene.m_SortingGroupData.size();
    data.lights = &scene.m_ActiveLights;
    // The fences are copied before the waits below and stay uncleared, so code given this data can
    // still depend on the same jobs.
    data.lightListFences[0] = scene.m_PerObjectLightsFence;
    data.lightListFences[1] = scene.m_PerObjectProbesFence;
    // The per-object light job fills (and so places) the scene's arrays when it joins its batches:
    // their addresses are known only once it has finished. A table that does not cover every
    // node (no job ran) leaves the lists empty.
    SyncFenceNoClear(scene.m_PerObjectLightsFence);
    const size_t nodeCount = scene.m_RenderNodeQueue.GetNodeCount();
    if (nodeCount > 0 && scene.m_PerObjectLightOffsets.size() == nodeCount + 1)
    {
        // Same layout: a start word per node plus the end, bit 31 the node's fading flag.
        data.nodeLightStarts = reinterpret_cast<const uint32_t*>(scene.m_PerObjectLightOffsets.data());
        // Masking off bit 31, start words 0, 2, 2, 5 give node 0 entries 0 and 1, node 1 none, and
        // node 2 entries 2 to 4. Readers must strip the flag before using a word as an index.
        data.nodeLightEntries = scene.m_PerObjectLightEntries.data();
    }
    data.reflectionProbes = scene.m_InViewReflectionProbes.data();
    data.reflectionProbeCount = (int)scene.m_InViewReflectionProbes.size();
    SyncFenceNoClear(scene.m_PerObjectProbesFence);
    // The extra element is the end of the last node's range, so three nodes need four offsets. Any
    // other size leaves both pointers null, which readers take as no lists.
    if (nodeCount > 0 && scene.m_PerObjectProbeOffsets.size() == nodeCount + 1)
    {
        data.nodeProbeOffsets = scene.m_PerObjectProbeOffsets.data();
        data.nodeProbeIndices = scene.m_PerObjectProbeIndices.data();
    }
    data.lightmapSettings = scene.m_LightmapSettingsData != nullptr ? &scene.m_LightmapSettingsData->m_Data : nullptr;
    data.probeContext = &GetSceneForwardLightProbeContext();
    data.retainScene = &RenderLoopRetainScene;
    data.releaseScene = &RenderLoopReleaseScene;
    return data;
}

RenderLoop* CreateRenderLoop()
{
    return ZOLVA_NEW(RenderLoop, kMemRenderer)();
}

void DeleteRenderLoop(RenderLoop* loop)
{
    if (loop == nullptr)
        return;
    // The slot's context reference has to go before the holder does, or nothing would be left to
    // drop it and the context would keep its scene reference.
    ReleaseRenderLoopContext(*loop);
    ZOLVA_DELETE(loop, kMemRenderer);
}

RenderLoopContext::RenderLoopContext(MemLabelId label)
    : ThreadSharedObject<RenderLoopContext>(label), m_ViewMatrix(Matrix4x4f::kIdentity), m_CameraPosition(0, 0, 0), m_TransparencySortAxis(0, 0, 1),
      m_OpaqueObjects(kMemTempJobAlloc), m_TransparentObjects(kMemTempJobAlloc)
{
}

// Gives back the reference taken in CreateRenderLoopContext. The two sides test different function
// pointers, so retainScene and releaseScene must be supplied as a pair for the count to balance.
RenderLoopContext::~RenderLoopContext()
{
    if (m_Scene != nullptr && m_SceneData.releaseScene != nullptr)
        m_SceneData.releaseScene(m_Scene);
}

// Copies the camera state the sort needs, so BuildRenderObjectLists works from one fixed snapshot.
// m_Camera must be set, as it is dereferenced without a check.
void RenderLoopContext::SetupSortParameters(bool callerFlag, bool hasReplacementShader)
{
    Camera& camera = *m_Camera;
    m_ViewMatrix = camera.GetWorldToCameraMatrix();
    m_CameraPosition = camera.GetCameraToWorldMatrix().GetPosition();
    const Rectf rect = camera.GetPixelRect();
    m_RenderRect[0] = rect.x;
    m_RenderRect[1] = rect.y;
    m_RenderRect[2] = rect.width;
    m_RenderRect[3] = rect.height;
    m_CameraType = camera.GetCameraType();
    m_OpaqueSortMode = camera.GetOpaqueSortMode();

    // A camera that keeps the default follows the graphics settings.
    int mode = camera.GetTransparencySortMode();
    Vector3f axis = camera.GetTransparencySortAxis();
    if (mode == 0)
    {
        // The mode and axis are taken together, so a camera on the default mode uses the settings'
        // axis even if it has one of its own.
        if (const GraphicsSettings* settings = GetGraphicsSettingsPtr())
        {
            mode = settings->GetTransparencySortMode();
            axis = settings->GetTransparencySortAxis();
        }
    }
    // Reached with 0 when the settings also keep the default or do not exist. The projection then
    // decides: 2 sorts by view depth for orthographic cameras, 1 by distance from the camera for
    // perspective ones.
    if (mode < 1 || mode > 3)
        mode = camera.GetOrthographic() ? 2 : 1;
    m_TransparencySortMode = mode;
    m_TransparencySortAxis = axis;
    m_CallerFlag = callerFlag;
    m_HasReplacementShader = hasReplacementShader;
}

// The camera is kept as a plain pointer and must outlive the context, while the scene is kept
// alive by a counted reference.
RenderLoopContext* CreateRenderLoopContext(Camera* camera, SharedRendererScene* scene, const RenderLoopSceneData& sceneData, RenderLoop& holder)
{
    // A context the slot still holds belongs to a render that was not cleaned up: drop it first.
    if (holder.m_Context != nullptr)
        ReleaseRenderLoopContext(holder);
    RenderLoopContext* context = NewSharedObject<RenderLoopContext>(kMemTempJobAlloc);
    context->m_Camera = camera;
    context->m_Scene = scene;
    context->m_SceneData = sceneData;
    // Taken right after m_Scene is stored, because the destructor releases whatever scene it finds
    // there.
    if (scene != nullptr && sceneData.retainScene != nullptr)
        sceneData.retainScene(scene);
    context->m_Nodes = sceneData.renderNodeQueue;
    context->m_CommandBufferNodes = sceneData.commandBufferNodeQueue;
    context->m_Owner = &holder;
    context->m_TargetSetupMode = 0;
    holder.m_Context = context;
    return context;
}

void ReleaseRenderLoopContext(RenderLoop& holder)
{
    // The slot is emptied before the release, so code that runs during destruction no longer finds
    // the dying context through the holder. Other reference holders keep the context alive past
    // this point.
    RenderLoopContext* context = holder.m_Context;
    holder.m_Context = nullptr;
    if (context != nullptr)
        context->Release();
}

// All three modes return values where larger means nearer, and a positive offset pushes the object
// farther away. The results are comparable within one mode but not across modes.
ObjectSortDistance CalculateObjectSortDistance(const RenderLoopContext& context, const Vector3f& p, float offset)
{
    const float* m = context.m_ViewMatrix.GetPtr();
    // This is the third row of the column-major view matrix, giving view-space z. Objects in front
    // of the camera have negative z, so -5 is nearer than -10.
    const float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
    ObjectSortDistance result;
    result.viewDepth = z;
    switch (context.m_TransparencySortMode)
    {
        case 3:
        {
            const Vector3f& axis = context.m_TransparencySortAxis;
            // Distance is measured along the axis and negated, so with axis (0, 0, 1) an object at
            // z 2 gives -2 and sorts nearer than one at z 7 with -7.
            result.sortDistance = -((p.x * axis.x + p.y * axis.y + p.z * axis.z) + offset);
            break;
        }
        case 2:
            result.sortDistance = z - offset;
            break;
        default:
        {
            const Vector3f d = p - context.m_CameraPosition;
            const float squared = d.x * d.x + d.y * d.y + d.z * d.z;
            // Without an offset the squared distance gives the same order as the true one, which
            // saves the square root.
            if (offset == 0.0f)
                result.sortDistance = -squared;
            else
            {
                // The offset is in distance units, so it is added before squaring again to stay
                // comparable with the branch above. Distance 3 with offset 1 gives -16. With
                // offset -5, h is -2 and the sign factor makes the result +4, nearer than an
                // object at the camera itself; plain squaring would give -4.
                const float h = std::sqrt(squared) + offset;
                result.sortDistance = -(h * h * (h < 0.0f ? -1.0f : 1.0f));
            }
            break;
        }
    }
    return result;
}

void BuildRenderObjectLists(RenderLoopContext& context, const ReplacementShaderRecord& replacement)
{
    // Emptied before the null check, so a context without nodes ends up with empty lists and not
    // those of an earlier build.
    context.m_OpaqueObjects.resize_uninitialized(0);
    context.m_TransparentObjects.resize_uninitialized(0);
    if (context.m_Nodes == nullptr)
        return;
    const RenderNodeQueue& queue = *context.m_Nodes;
    const uint32_t nodeCount = queue.GetNodeCount();
    const bool hasReplacement = replacement.shader != nullptr;

    for (uint32_t i = 0; i < nodeCount; ++i)
    {
        const RenderNode& node = queue.GetNode(i);
        // Source nodes draw through their own callback between the objects.
        if (node.m_NodeKind != RenderNode::kNodeKindRenderer)
            continue;
        // Cast-shadows mode 3: the node only casts shadows.
        if ((node.m_Flags & 0xC0u) == 0xC0u)
            continue;

        AABB bounds = node.m_WorldAABB;
        uint32_t sortingKey = node.m_SortingKey;
        // The upper 20 bits are the group index, and 0xFFFFF stands for no group. A grouped node
        // takes the group's bounds and sorting key, so members share one centre and sort as a
        // unit, apart from their own distance offsets.
        const uint32_t group = node.m_SortingGroup >> 12;
        if (group != 0xFFFFFu && (int)group < context.m_SceneData.sortingGroupCount && context.m_SceneData.sortingGroups != nullptr)
        {
            bounds = AABB(context.m_SceneData.sortingGroups[group].center, context.m_SceneData.sortingGroups[group].extents);
            sortingKey = context.m_SceneData.sortingGroups[group].sortingKey;
        }
        const ObjectSortDistance distance = CalculateObjectSortDistance(context, bounds.GetCenter(), node.m_SortDistanceOffset);
        // A node whose bounds are not finite cannot be placed (and would break the sort orders).
        if (!std::isfinite(distance.sortDistance) || !std::isfinite(distance.viewDepth))
            continue;

        for (int slot = 0; slot < node.m_MaterialCount; ++slot)
        {
            const RenderNodeMaterial& material = node.m_Materials[slot];
            SharedMaterialData* data = material.sharedData;
            Shader* shader = data != nullptr ? data->m_Shader : nullptr;
            // A slot without material data or shader has nothing to draw with.
            if (shader == nullptr)
                continue;
            int subShader = -1;
            if (hasReplacement)
            {
                // A negative index means the replacement shader has no subshader for this
                // material, so the slot is dropped and not drawn with its own shader.
                subShader = GetReplacementSubShaderIndex(*shader, replacement, *data);
                if (subShader < 0)
                    continue;
            }
            // A material's queue of 0 or more wins, even under a replacement shader. Otherwise the
            // queue comes from the shader that will actually draw.
            int queueValue = material.customRenderQueue;
            if (queueValue < 0)
                queueValue = hasReplacement ? RenderLoopShaderQueue(replacement.shader, subShader) : RenderLoopShaderQueue(shader, -1);

            RenderObjectData object;
            // Clears the padding field as well, so the record has no undefined bytes when it is
            // copied as raw memory.
            std::memset(&object, 0, sizeof(object));
            object.shader = hasReplacement ? replacement.shader : shader;
            const bool instancing = data->HasFlag(SharedMaterialData::kInstancingVariants);
            // The low 12 bits of the material ID move to the top: ID 0x1234 gives 0x23400000. IDs
            // that differ by a multiple of 4096 collide, so equal keys do not prove equal
            // materials.
            object.batchKey = ((uint32_t)data->m_OwnerMaterialID & 0xFFFu) << 20;
            if (!instancing)
            {
                // Custom properties break a batch for ordinary materials, so their hash joins the
                // key. Instancing materials leave it out, which lets objects with different
                // properties share a key. With the array flag set, the hash is looked up per
                // material slot.
                uint32_t hash = node.m_CustomPropertiesHash;
                if ((node.m_CustomPropertiesHash & RenderNode::kCustomPropertiesArray) != 0 && node.m_CustomProperties != nullptr)
                    hash = static_cast<const RenderNodeCustomProperties*>(node.m_CustomProperties)[slot].hash;
                // Bit 0 is dropped and bits 1 to 20 are kept, which fills the 20 bits below the
                // material ID without touching it.
                object.batchKey |= (hash >> 1) & 0xFFFFFu;
            }
            object.nodeIndex = i;
            object.queue = RenderLoopClampQueue(queueValue);
            // Slots beyond a static batch's submesh count reuse its last submesh. With a count of
            // 2, slots 0, 1 and 2 map to 0, 1 and 1, so the extra material draws over the last
            // one. A count of 0 applies no limit.
            int subMesh = slot;
            if (node.m_StaticBatchSubMeshCount != 0 && subMesh > node.m_StaticBatchSubMeshCount - 1)
                subMesh = node.m_StaticBatchSubMeshCount - 1;
            object.subMeshIndex = uint16_t(node.m_StaticBatchFirstSubMesh + subMesh);
            object.subShaderIndex = int16_t(subShader);
            // Slot 3 is stored as 6; bit 0 stays clear, so readers must shift right by one to get
            // the slot back.
            object.materialSlot = uint16_t((slot & 0x7FFF) << 1);
            object.sortDistance = distance.sortDistance;
            // Negated so that depth grows away from the camera: view z -5 is stored as 5. This
            // runs opposite to sortDistance, where larger is nearer.
            object.viewDepth = -distance.viewDepth;
            // Built from the low 16 bits of the mesh ID and the final submesh index, so it must
            // come after subMeshIndex is set. Mesh 0x12 with submesh 3 gives 0x00120003; 0 marks a
            // material without instancing.
            object.instancingKey = instancing ? (((uint32_t)node.m_MeshID & 0xFFFFu) << 16) | object.subMeshIndex : 0;
            object.sortingKey = sortingKey;
            object.sortingGroup = node.m_SortingGroup;
            // The unclamped value decides the list: 2500 is opaque and 2501 transparent. Clamping
            // cannot move an object across that border.
            if (queueValue <= kRenderQueueOpaqueLast)
                context.m_OpaqueObjects.push_back(object);
            else
                context.m_TransparentObjects.push_back(object);
        }
    }
}

void RenderForwardObjectsAfterDeferred(int renderingPath, RenderLoopContext& context, const CullResults& results,
                                       const dynamic_array<RenderObjectData>& leftovers, ShaderPassContext& passContext)
{
    if (leftovers.empty())
        return;
    // Settings are fetched for the full deferred path alone, so on the light pre-pass path fog
    // stays as it is.
    RenderSettings* settings = renderingPath == Camera::kRenderPathDeferred ? GetRenderSettingsPtr() : nullptr;
    const bool fog = settings != nullptr && settings->GetUseFog();
    if (fog)
        settings->SetUseFog(false);
    RunForwardRenderLoop(context, leftovers, results, true, true, false, 128, passContext);
    // Fog lives in shared render settings, so it is switched back on for later passes, and left
    // alone if it was off to begin with.
    if (fog)
        settings->SetUseFog(true);
}

void RenderCameraHalos(RenderLoopContext& context, const CullResults& results, ShaderPassContext& passContext)
{
    HaloManager* halos = GetHaloManagerPtr();
    if (context.m_HasReplacementShader || halos == nullptr || !halos->ShouldRenderHalos(results))
        return;
    GfxDevice* device = GetGfxDevicePtr();
    if (device == nullptr || device->GetSinglePassStereo() == 0 || context.m_Camera == nullptr)
    {
        halos->RenderHalos(results, passContext, context.m_ViewMatrix);
        return;
    }
    // Single-pass stereo: each eye on its own, with its own view (its fade and culling differ).
    const int savedEye = device->GetStereoActiveEye();
    for (int eye = 0; eye < 2; ++eye)
    {
        // The active eye is a bit mask: 1 for eye 0 and 2 for eye 1.
        device->SetStereoActiveEye(1 << eye);
        halos->RenderHalos(results, passContext, context.m_Camera->GetStereoViewMatrix(eye));
    }
    // Later passes draw with the eye selection that was active on entry, not with the last eye of
    // the loop.
    device->SetStereoActiveEye(savedEye);
}

void RenderImageFilters(RenderLoop& holder, ShaderPassContext& passContext, bool opaqueOnly)
{
    RenderLoopContext* context = holder.m_Context;
    if (context == nullptr || context->m_Camera == nullptr)
        return;
    RenderCameraImageFilters(*context->m_Camera, passContext, opaqueOnly);
}

// Runs in a fixed order: the before event, the filter chain, target setup, then the after event.
// The stereo cubemap keyword is off throughout, command buffers included, and is enabled again at
// the end if it was on.
void RenderCameraImageFilters(Camera& camera, ShaderPassContext& passContext, bool opaqueOnly)
{
    const bool cubemapKeyword = passContext.keywords.IsEnabled(kShaderKeywordStereoCubemapRenderOn);
    passContext.keywords.Disable(kShaderKeywordStereoCubemapRenderOn);

    const RenderLoopCameraSteps& steps = g_RenderLoopCameraSteps;
    if (steps.runCommandBuffers != nullptr)
        steps.runCommandBuffers(camera, opaqueOnly ? kCameraEventBeforeImageEffectsOpaque : kCameraEventBeforeImageEffects, passContext);

    // Temporaries taken by the chains are made for the camera's stereo mode.
    RenderBufferManager* pool = GetRenderBufferManagerPtr();
    if (pool != nullptr)
        pool->m_StereoRenderMode = camera.GetTempBufferStereoMode();
    ImageFilters& filters = camera.GetImageFilters();
    ImageFilterCamera view;
    view.pixelRect = camera.GetScreenViewportRect();
    if (opaqueOnly)
    {
        // After the opaque geometry the camera's current target is both source and destination.
        if (!filters.m_AfterOpaqueFilters.empty())
            camera.SetCurrentTargetTexture(filters.RenderAfterOpaque(passContext, view, camera.GetCurrentTargetTexture()));
    }
    else
    {
        // At the end of the camera the stack's target state names source and destination: a camera
        // drawing into the stack's intermediate hands its result on (the last one of the stack into
        // the real target, which it must reach even without filters); any other camera filters its
        // current target into its own target.
        RenderManager* manager = GetRenderManagerPtr();
        CameraStackRenderingState* stack = manager != nullptr ? manager->GetCurrentCameraStack() : nullptr;
        // All three conditions are needed: a stack can be current while another camera renders,
        // and that camera must not use the stack's targets.
        const bool intermediate = stack != nullptr && stack->GetCurrentCamera() == &camera &&
                                  stack->m_TargetType == CameraStackRenderingState::kTargetIntermediate;
        RenderTexture* source = intermediate ? stack->GetTargetTexture(false) : camera.GetCurrentTargetTexture();
        RenderTexture* destination = intermediate ? stack->GetTargetTexture(true) : camera.GetTargetTexture();
        // Outside a stack's intermediate the camera is its own last camera.
        view.lastOfStack = !intermediate || stack->IsLastCamera();
        if (ScreenManager* screen = GetScreenManagerPtr())
        {
            view.screenWidth = screen->GetWidth();
            view.screenHeight = screen->GetHeight();
        }
        // A camera without filters is normally skipped, but the last one in an intermediate stack
        // still runs, because that is what carries the image to the real target. An earlier camera
        // of the stack without filters leaves its image where it is.
        const bool run = !filters.m_Filters.empty() || (intermediate && view.lastOfStack);
        // A null source is accepted outside the intermediate, whereas an intermediate stack
        // without a source texture has nothing to hand on.
        if (run && (source != nullptr || !intermediate))
            camera.SetCurrentTargetTexture(filters.RenderFinal(passContext, view, source, destination));
    }

    // The pool is shared, so its stereo mode goes back to 0 and later temporaries do not inherit
    // this camera's mode.
    if (pool != nullptr)
        pool->m_StereoRenderMode = 0;

    // The chain may have given the camera a different current target, so it is set up again before
    // the after-event command buffers draw into it.
    if (steps.setupTarget != nullptr)
        steps.setupTarget(camera, 4);
    if (steps.runCommandBuffers != nullptr)
        steps.runCommandBuffers(camera, opaqueOnly ? kCameraEventAfterImageEffectsOpaque : kCameraEventAfterImageEffects, passContext);

    if (cubemapKeyword)
        passContext.keywords.Enable(kShaderKeywordStereoCubemapRenderOn);
}

// Corners run from 0 to 1 in x and y, matching the full-screen projection, which the caller must
// have loaded along with the pass.
void DrawNearPlaneQuad(GfxDevice& device, int channels, float nearClip)
{
    if (channels == -1)
        return;
    // View space looks down negative z, so a near clip of 0.3 places the quad at z -0.3.
    const float z = -nearClip;
    device.ImmediateBegin(kPrimitiveQuads, channels);
    device.ImmediateVertex(0.0f, 0.0f, z);
    device.ImmediateVertex(0.0f, 1.0f, z);
    device.ImmediateVertex(1.0f, 1.0f, z);
    device.ImmediateVertex(1.0f, 0.0f, z);
    device.ImmediateEnd();
}

// In single-pass stereo the per-eye matrices are set and the function returns, leaving the
// device's mono projection and view untouched.
void SetupCameraMatricesForPass(Camera& camera, bool useCameraProjection)
{
    GfxDevice& device = GetGfxDevice();
    if (device.GetSinglePassStereo() != 0)
    {
        // Each eye gets its projection, then its view.
        for (int eye = 0; eye < 2; ++eye)
        {
            const Matrix4x4f eyeProjection = useCameraProjection ? camera.GetStereoProjectionMatrix(eye) : camera.GetStereoPassProjectionMatrix(eye);
            device.SetStereoMatrix(eye, kStereoMatrixProjection, eyeProjection);
            device.SetStereoMatrix(eye, kStereoMatrixView, camera.GetStereoViewMatrix(eye));
        }
        return;
    }
    const Matrix4x4f projection = useCameraProjection ? camera.GetProjectionMatrix() : camera.GetPassProjectionMatrix();
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
}

// The holder needs a context from CreateRenderLoopContext; without one, the call returns with
// nothing drawn. Both lists stay in the context afterwards, until the next build or its release.
void DoRenderLoop(RenderLoop& holder, int renderingPath, const CullResults& results, ShadowMapCache* shadowMapCache, bool callerFlag,
                  ShaderPassContext& passContext)
{
    RenderLoopContext* context = holder.m_Context;
    // Nothing to draw on without a device.
    if (context == nullptr || context->m_Camera == nullptr || GetGfxDevicePtr() == nullptr)
        return;
    Camera& camera = *context->m_Camera;
    GfxDevice& device = GetGfxDevice();
    context->m_ShadowMapCache = shadowMapCache;
    // Remembered here because the passes below may switch sRGB writing; it is compared and put
    // back at the end.
    const bool srgbWrite = device.GetSRGBWrite();

    // The replacement shader and tag are stored first because both the sort setup and the list
    // building depend on them.
    context->m_Replacement.shader = results.m_ReplacementShader;
    context->m_Replacement.tagNameID = results.m_ReplacementTag;
    context->SetupSortParameters(callerFlag, results.m_ReplacementShader != nullptr);
    BuildRenderObjectLists(*context, context->m_Replacement);

    context->m_RenderingPath = renderingPath;
    bool drawnDeferred = false;
    dynamic_array<RenderObjectData> leftovers(kMemTempJobAlloc);
    if (renderingPath == Camera::kRenderPathDeferred)
    {
        RenderTexture* depthTexture = nullptr;
        RenderTexture* depthNormalsTexture = nullptr;
        bool depthIsOwnTarget = false;
        // A false result means the device could not run this path. The full opaque list then goes
        // through the forward loop below, and the leftovers are not used.
        drawnDeferred = RunDeferredRenderLoop(*context, context->m_OpaqueObjects, leftovers, results, &depthTexture, &depthNormalsTexture,
                                              &depthIsOwnTarget, passContext);
        if (drawnDeferred)
        {
            // Leftovers are drawn in colour first and then added to the depth textures, so passes
            // that read those textures also see objects the deferred path could not draw.
            RenderForwardObjectsAfterDeferred(renderingPath, *context, results, leftovers, passContext);
            AddForwardObjectsToDepthTextures(*context, depthTexture, depthNormalsTexture, leftovers, depthIsOwnTarget, false, true, passContext);
        }
    }
    else if (renderingPath == Camera::kRenderPathPrePass && !context->m_HasReplacementShader)
    {
        // The light pre-pass draws what it can; the rest draws forward into its depth textures.
        RenderTexture* depthTexture = nullptr;
        RenderTexture* depthNormalsTexture = nullptr;
        bool depthIsOwnTarget = false;
        RenderLegacyDeferred(*context, context->m_OpaqueObjects, leftovers, results, depthTexture, depthNormalsTexture, depthIsOwnTarget, passContext);
        RenderForwardObjectsAfterDeferred(renderingPath, *context, results, leftovers, passContext);
        AddForwardObjectsToDepthTextures(*context, depthTexture, depthNormalsTexture, leftovers, depthIsOwnTarget, false, true, passContext);
        // Keeps the forward fallback from drawing the opaque list a second time. A
        // replacement-shader render never gets here on this path, so its opaque objects are drawn
        // forward.
        drawnDeferred = true;
    }
    // The other paths (and a deferred path this device cannot run) draw their opaque objects forward.
    if (!drawnDeferred)
        RunForwardRenderLoop(*context, context->m_OpaqueObjects, results, true, false, true, 0, passContext);

    // The sky is drawn between opaque and transparent objects, so transparent surfaces blend over
    // it. Its two command-buffer events fire only when a sky is really drawn.
    const RenderLoopCameraSteps& steps = g_RenderLoopCameraSteps;
    if (camera.GetClearFlags() == Camera::kSkybox && steps.renderSkybox != nullptr)
    {
        if (steps.runCommandBuffers != nullptr)
            steps.runCommandBuffers(camera, kCameraEventBeforeSkybox, passContext);
        steps.renderSkybox(camera, passContext);
        if (steps.runCommandBuffers != nullptr)
            steps.runCommandBuffers(camera, kCameraEventAfterSkybox, passContext);
    }

    RenderMotionVectors(*context, passContext);
    RenderCameraHalos(*context, results, passContext);
    // Runs before the transparent pass, so after-opaque filters work on an image that has no
    // transparent objects in it yet.
    RenderImageFilters(holder, passContext, true);
    // Filters and halos may have loaded their own matrices, so the camera's view and projection
    // are set again before more scene geometry is drawn.
    SetupCameraMatricesForPass(camera, GetCameraTransparentProjectionSwitch(camera));
    RunForwardRenderLoop(*context, context->m_TransparentObjects, results, false, false, false, 0, passContext);
    // The deferred paths hand their depth textures over; forward made none, so nothing is added.
    AddForwardObjectsToDepthTextures(*context, nullptr, nullptr, context->m_TransparentObjects, false, false, false, passContext);
    // Leaves the camera's regular projection on the device for whatever runs next, whichever
    // projection the transparent pass used.
    SetupCameraMatricesForPass(camera, true);
    if (device.GetSRGBWrite() != srgbWrite)
        device.SetSRGBWrite(srgbWrite);
}
