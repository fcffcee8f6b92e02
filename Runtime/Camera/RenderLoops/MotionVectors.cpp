/*
 * Fills a camera's motion-vector texture after checking that the camera asks for it and the device
 * can render it. RenderMotionVectors draws the camera's own motion as a full-screen quad, then
 * collects the moved objects into a MotionVectorRenderLoop, a reference-counted bundle that a sort
 * job orders and the draw callbacks read. Each callback gets a scratch with its own copy of the
 * shader state and one range of the sorted list, so the ranges can be drawn independently. The
 * sort fence ties the two together: drawing depends on it, and it is synced before the loop is
 * released. At the end the camera's target is bound again, the texture is published and the
 * unjittered view-projection is stored on the camera as the next frame's previous one.
 */
#include "Runtime/Camera/RenderLoops/MotionVectors.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStackRenderingState.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/NodeBatcher.h"
#include "Runtime/Camera/PerDrawState.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
    // The last three values decode node data. Flags of 0xA00, for example, have bit 9 set
    // (last-position data) and (0xA00 >> 10) & 3 = 2 (motion mode 2), while
    // kMotionOddNegativeScale is tested against the transform type, not the flags.
    enum
    {
        kMotionTextureType = 15,
        kMotionColorFormat = 13, // two half floats
        kMotionDepthFormat = 2,
        kMotionMinObjectsPerJob = 128,
        kMotionFlagLastPosition = 1u << 9,
        kMotionModeShift = 10,
        kMotionOddNegativeScale = 4,
    };

    struct MotionVectorNames
    {
        int hasLastPositionData, forceNoMotion, previousM, previousVP, nonJitteredVP, stereoPreviousVP, stereoNonJitteredVP, depthBias, texture;
    };
    // The ids are looked up once, on the first call. Initialisation of a local static is
    // thread-safe in C++, so draw callbacks may call this from several threads.
    const MotionVectorNames& MotionNames()
    {
        static const MotionVectorNames names = {
            PropertyNameToID("_HasLastPositionData"), PropertyNameToID("_ForceNoMotion"),     PropertyNameToID("_PreviousM"),
            PropertyNameToID("_PreviousVP"),          PropertyNameToID("_NonJitteredVP"),     PropertyNameToID("_StereoPreviousVP"),
            PropertyNameToID("_StereoNonJitteredVP"), PropertyNameToID("_MotionVectorDepthBias"), PropertyNameToID("_CameraMotionVectorsTexture")};
        return names;
    }

    // Filled through the reference handed to GetBuiltinShaderMaterial and kept between renders
    // until CleanupMotionVectorMaterial destroys it.
    Material* s_MotionVectorMaterial = nullptr;

    // Null when there are no graphics settings, when the setting is disabled or when no shader is
    // assigned. Callers treat the three cases alike.
    Shader* MotionSettingShader()
    {
        const GraphicsSettings* settings = GetGraphicsSettingsPtr();
        if (settings == nullptr)
            return nullptr;
        const BuiltinShaderSettings& setting = settings->GetBuiltinShaderSettings(GraphicsSettings::kMotionVectors);
        if (setting.m_Mode == BuiltinShaderSettings::kModeDisabled)
            return nullptr;
        return setting.m_Shader.Get();
    }

    // The first pass of the motion-vector type in the shader's active subshader.
    Glimra::Pass* MotionFindPass(Shader* shader, int& passIndex)
    {
        // A null shader is allowed, so callers can pass an entry's shader unchecked. passIndex is
        // written only on a hit and otherwise keeps the caller's value.
        Glimra::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
            return nullptr;
        Glimra::SubShader& sub = runtime->GetActiveSubShader();
        for (int i = 0; i < (int)sub.m_Passes.size(); ++i)
            if (sub.m_Passes[i] != nullptr && sub.m_Passes[i]->m_PassType == kShaderLightModeMotionVectors)
            {
                passIndex = i;
                return sub.m_Passes[i];
            }
        return nullptr;
    }

    // Reorders m_MotionObjects alone. The opaque copy stays as it is, so each objectIndex remains
    // valid while its object moves, and the sort keys are fetched through it. Neither array may be
    // resized until m_SortFence has completed.
    void MotionSortJob(void* data)
    {
        MotionVectorRenderLoop& loop = *static_cast<MotionVectorRenderLoop*>(data);
        const RenderNodeQueue* nodes = loop.m_Context->m_Nodes;
        const dynamic_array<RenderObjectData>& entries = loop.m_OpaqueObjects;
        std::sort(loop.m_MotionObjects.begin(), loop.m_MotionObjects.end(), [&](const MotionVectorObject& a, const MotionVectorObject& b) {
            const RenderObjectData& ea = entries[(size_t)a.objectIndex];
            const RenderObjectData& eb = entries[(size_t)b.objectIndex];
            return MotionVectorObjectLess(ea, eb, nodes->GetNode(ea.nodeIndex).m_SortTieBreak, nodes->GetNode(eb.nodeIndex).m_SortTieBreak, a.objectIndex,
                                          b.objectIndex);
        });
    }

    // Copies the bytes because reading a float through an integer pointer would break the aliasing
    // rules.
    uint32_t MotionFloatBits(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }

    void MotionSetMatrixPair(ShaderPropertySheet& sheet, int name, const Matrix4x4f* pair) { sheet.SetArray(name, ShaderPropertySheet::kMatrix, pair, 2); }

    // Runs for one scratch and draws its range of the sorted list. It must not start before the
    // sort fence completes, since it reads objects by their sorted position. The loop is shared
    // and only read here; what changes lives in the scratch's state and the local batcher.
    void MotionDrawScratch(GfxDeviceAsyncCommand::ArgScratch* base, const GfxDeviceAsyncCommand::Arg* arg)
    {
        MotionVectorRenderLoopScratch& scratch = *static_cast<MotionVectorRenderLoopScratch*>(base);
        const MotionVectorRenderLoop& loop = *static_cast<const MotionVectorRenderLoop*>(arg);
        GfxDevice& device = scratch.device != nullptr ? *scratch.device : GetGfxDevice();
        ShaderPassContext& state = scratch.m_State;
        const RenderNodeQueue& nodes = *loop.m_Context->m_Nodes;
        const MotionVectorNames& names = MotionNames();
        NodeBatcher batcher(state, nodes, false, false, true, device);
        BuiltinShaderParamValues& builtins = batcher.GetBuiltins();
        // Per-draw values go with the draw, over the material's own (the camera pass set some of
        // the same names on the built-in material).
        ShaderPropertySheet& perDraw = batcher.GetSheet();
        // The second bound keeps a range that reaches past the list from reading outside it; an
        // empty range [0, 0) draws nothing.
        for (uint32_t i = scratch.m_First; i < scratch.m_End && i < loop.m_MotionObjects.size(); ++i)
        {
            const MotionVectorObject& object = loop.m_MotionObjects[i];
            const RenderObjectData& entry = loop.m_OpaqueObjects[(size_t)object.objectIndex];
            const RenderNode& node = nodes.GetNode(entry.nodeIndex);
            // Comes before any value is changed, so that nothing still pending from the previous
            // object is drawn with this object's fade, winding or matrices.
            batcher.Flush();
            SetLODFadeDirect(builtins, state, node.m_LODFade);
            SetLODCrossFadeKeyword(state, node.m_LODFade > 0.0f);
            // A transform that mirrors the mesh reverses the order of its triangles on screen, so
            // the winding has to be flipped or culling would remove the wrong faces.
            NodeBatcher::SetFlipWinding(builtins, (node.m_TransformType & kMotionOddNegativeScale) != 0);
            const int mode = (int)((node.m_Flags >> kMotionModeShift) & 3u);
            perDraw.SetFloat(names.hasLastPositionData, 0, (node.m_Flags & kMotionFlagLastPosition) != 0 ? 1.0f : 0.0f);
            // Mode 2 objects are in the list even when they stand still, because
            // MotionVectorObjectIsDrawn accepts them without comparing matrices. They are drawn
            // over the camera's motion with this value at 1.
            perDraw.SetFloat(names.forceNoMotion, 0, mode == 2 ? 1.0f : 0.0f);
            perDraw.SetFloat(names.depthBias, 0, loop.m_DepthBias);
            // The two branches set different property names: stereo arrays of two matrices for
            // single-pass rendering, single matrices otherwise. The choice has to match the one
            // made for the camera quad, and both come from the same singlePass value.
            if (loop.m_SinglePassStereo)
            {
                MotionSetMatrixPair(perDraw, names.stereoNonJitteredVP, object.stereoNonJitteredViewProjection);
                MotionSetMatrixPair(perDraw, names.stereoPreviousVP, object.stereoPreviousViewProjection);
            }
            else
            {
                perDraw.SetMatrix(names.nonJitteredVP, object.nonJitteredViewProjection, 0);
                perDraw.SetMatrix(names.previousVP, object.previousViewProjection, 0);
            }
            perDraw.SetMatrix(names.previousM, object.previousModel, 0);
            if (object.material != nullptr && object.pass != nullptr)
                batcher.RenderSingle(state, *object.material, object.shader, *object.pass, object.passIndex, entry.nodeIndex, entry.subMeshIndex, false);
        }
        // Issues what the last object left pending, since the flush at the top of the loop only
        // covers the objects before it.
        batcher.Flush();
    }

    // The view-projections of the camera for this render.
    struct MotionMatrices
    {
        Matrix4x4f previous, nonJittered;
        Matrix4x4f stereoPrevious[2], stereoNonJittered[2];
    };

    // Computes the matrices once per render, so the quad, the objects and the values stored for
    // the next frame agree. The stereo pairs are filled for mono cameras too, but are used only
    // when stereo is on.
    MotionMatrices MotionComputeMatrices(const Camera& camera, bool singlePassStereo, int currentEye)
    {
        MotionMatrices m;
        // This back end's device projection keeps the engine's clip-space convention.
        MultiplyMatrices4x4(camera.GetPassProjectionMatrix(), camera.GetWorldToCameraMatrix(), m.nonJittered);
        m.previous = camera.GetPreviousViewProjection();
        for (int eye = 0; eye < 2; ++eye)
        {
            m.stereoPrevious[eye] = camera.GetStereoPreviousViewProjection(eye);
            MultiplyMatrices4x4(camera.GetStereoPassProjectionMatrix(eye), camera.GetStereoViewMatrix(eye), m.stereoNonJittered[eye]);
        }
        // Single-pass stereo is left out because its shaders take both eyes from the arrays. Drawn
        // eye by eye, the plain matrices must be those of the current eye, or the motion would be
        // measured from the wrong viewpoint.
        if (!singlePassStereo && camera.GetStereoEnabled())
        {
            // A stereo camera drawn eye by eye uses the device's current eye.
            m.previous = m.stereoPrevious[currentEye];
            m.nonJittered = m.stereoNonJittered[currentEye];
        }
        return m;
    }

    // The depth surface the motion texture is drawn with.
    RenderSurfaceBase* MotionDepthSurface(const Camera& camera, RenderTexture& texture, bool ownDepth)
    {
        // Explicit target buffers win over the other two choices, even when the motion texture has
        // a depth buffer of its own. After them comes the texture's own depth, then the target's,
        // then the back buffer's.
        if (camera.HasExplicitTargetBuffers())
            return camera.GetTargetBuffers().depth;
        if (ownDepth)
            return texture.GetDepthSurface();
        RenderTexture* target = camera.GetCurrentTargetTexture();
        return target != nullptr ? target->GetDepthSurface() : GetGfxDevice().GetBackBufferDepthSurface();
    }

    void MotionRestoreTarget(Camera& camera, RenderSurfaceBase* depth)
    {
        RenderTexture* target = camera.GetCurrentTargetTexture();
        // With explicit buffers, the depth passed in is the one MotionDepthSurface took from them.
        // It is bound again by hand, because activating the target texture alone would not bring
        // it back.
        if (camera.HasExplicitTargetBuffers())
        {
            RenderSurfaceBase* color = target != nullptr ? target->GetColorSurface() : GetGfxDevice().GetBackBufferColorSurface();
            RenderTexture::SetActiveMRT(1, &color, depth, target, 0, -1, 0, 0);
            return;
        }
        RenderTexture::SetActive(target);
    }

    // Gives 0 without a job system; MotionVectorObjectsPerJob raises that to 1, so all objects
    // then go into a single range.
    int MotionJobWorkers()
    {
        return IsJobSystemCreated() ? GetJobQueue().GetWorkerCount() : 0;
    }
}

// A strict ordering that ends in the entry index, so two different entries never compare equal and
// the result is the same each time even though std::sort is not stable.
bool MotionVectorObjectLess(const RenderObjectData& a, const RenderObjectData& b, uint16_t tieBreakA, uint16_t tieBreakB, int indexA, int indexB)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.queue != b.queue)
        return a.queue < b.queue;
    // The top 8 bits of a float are its sign and the upper 7 exponent bits, so a bucket spans a
    // factor of four. 2.0 (0x40000000) up to just below 8.0 (0x41000000) share bucket 0x40, while
    // 1.0 (0x3F800000) falls into 0x3F. Negative values have the sign bit set and so come after
    // the positive ones. Coarse buckets let the instancing key group objects at similar distances
    // before the exact distance decides.
    const uint32_t bucketA = MotionFloatBits(a.sortDistance) >> 24, bucketB = MotionFloatBits(b.sortDistance) >> 24;
    if (bucketA != bucketB)
        return bucketA < bucketB;
    if (a.instancingKey != b.instancingKey)
        return a.instancingKey > b.instancingKey;
    if (a.sortDistance != b.sortDistance)
        return a.sortDistance > b.sortDistance;
    if (tieBreakA != tieBreakB)
        return tieBreakA > tieBreakB;
    return indexA < indexB;
}

uint32_t MotionVectorObjectsPerJob(uint32_t count, int workers)
{
    const uint32_t w = (uint32_t)std::max(1, workers);
    // Adding 1 after the division keeps the number of ranges from exceeding the workers. 1000
    // objects and 4 workers give 251, so ranges of 251, 251, 251 and 247; 1000 / 4 = 250 happens
    // to fit, but 1003 / 4 = 250 would need a fifth range. For 300 objects the minimum of 128 wins
    // and three ranges are enough.
    return std::max<uint32_t>(kMotionMinObjectsPerJob, count / w + 1);
}

// The cheap tests come first, and the matrices are compared only for an object that nothing else
// has settled. Mode 0 overrules everything, including a motion-vector pass of the object's own.
bool MotionVectorObjectIsDrawn(uint32_t nodeFlags, bool hasOwnPass, const Matrix4x4f& world, const Matrix4x4f& previousWorld)
{
    const int mode = (int)((nodeFlags >> kMotionModeShift) & 3u);
    if (mode == 0)
        return false;
    if ((nodeFlags & kMotionFlagLastPosition) != 0 || hasOwnPass || mode == 2)
        return true;
    for (int i = 0; i < 16; ++i)
        if (!(std::fabs(world.m_Data[i] - previousWorld.m_Data[i]) <= 1e-5f))
            return true;
    return false;
}

// Takes its own reference on the material data, so the caller may release its one right after
// construction. The count of the loop itself starts at 1, which belongs to the creator.
MotionVectorRenderLoop::MotionVectorRenderLoop(RenderLoopContext& context, SharedMaterialData* builtinMaterial)
    : m_Context(&context), m_OpaqueObjects(kMemTempJobAlloc), m_MotionObjects(kMemTempJobAlloc), m_MaterialData(builtinMaterial)
{
    if (m_MaterialData != nullptr)
        m_MaterialData->Retain();
}

MotionVectorRenderLoop::~MotionVectorRenderLoop()
{
    if (m_MaterialData != nullptr)
        m_MaterialData->Release();
    m_MaterialData = nullptr;
}

// The acquire-release decrement makes writes by other holders visible to the thread that drops the
// last reference and deletes the loop. The loop must not be touched after a call that may have
// been the last.
void MotionVectorRenderLoop::Release()
{
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) == 0)
        ZOLVA_DELETE(this, kMemTempJobAlloc);
}

// Each scratch copies the state because drawing changes keywords and values in it, which would
// otherwise leak between ranges and into the caller's state.
MotionVectorRenderLoopScratch::MotionVectorRenderLoopScratch(const ShaderPassContext& state, RenderLoopContext& context)
    : m_State(kMemTempJobAlloc), m_Context(&context)
{
    m_State = state;
    m_Context->Retain();
}

MotionVectorRenderLoopScratch::~MotionVectorRenderLoopScratch()
{
    Release();
}

// Clears the pointer after dropping the reference, so the destructor's call does nothing if the
// clean-up already ran. Without that the context would lose two references for one taken.
void MotionVectorRenderLoopScratch::Release()
{
    if (m_Context != nullptr)
        m_Context->Release();
    m_Context = nullptr;
}

// A true result also implies that the graphics settings exist and the shader is not null.
// RenderMotionVectors relies on this and uses both without checking again.
bool MotionVectorsSupported()
{
    Shader* shader = MotionSettingShader();
    if (shader == nullptr || !shader->IsSupported())
        return false;
    const GraphicsFormat format = GetGraphicsFormatForRenderTextureFormat((RenderTextureFormat)kMotionColorFormat, false);
    return GetGraphicsCaps().IsFormatSupported(format, 3, 0);
}

Material* GetMotionVectorMaterial()
{
    return s_MotionVectorMaterial;
}

// Resetting the pointer matters as much as the destruction: GetMotionVectorMaterial would
// otherwise return a dead object.
void CleanupMotionVectorMaterial()
{
    if (s_MotionVectorMaterial != nullptr)
        DestroySingleObject(s_MotionVectorMaterial);
    s_MotionVectorMaterial = nullptr;
}

void RenderMotionVectors(RenderLoopContext& context, ShaderPassContext& passContext)
{
    Camera* cameraPtr = context.m_Camera;
    if (cameraPtr == nullptr || GetGfxDevicePtr() == nullptr || context.m_Nodes == nullptr)
        return;
    Camera& camera = *cameraPtr;
    // Both bits are required together; a camera that asks for motion vectors but not for the depth
    // texture gets none.
    const int needed = Camera::kDepthTexDepthBit | Camera::kDepthTexMotionVectorsBit;
    if ((camera.GetDepthTextureMode() & needed) != needed || !MotionVectorsSupported())
        return;
    Shader* shader = MotionSettingShader();
    Glimra::RuntimeShader* runtime = shader->GetRuntimeShader();
    // The camera pass and the object fallback need the shader's first three passes.
    if (runtime == nullptr || runtime->GetSubShaderCount() == 0 || runtime->GetActiveSubShader().m_PassCount < 3)
        return;
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (GetBuiltinShaderMaterial(settings->GetBuiltinShaderSettings(GraphicsSettings::kMotionVectors), s_MotionVectorMaterial, 3) == nullptr ||
        s_MotionVectorMaterial == nullptr)
        return;
    Material& material = *s_MotionVectorMaterial;
    SharedMaterialData* materialData = material.GetSharedMaterialData();
    if (materialData == nullptr)
        return;
    // Keeps the material data alive until the loop holds a reference of its own. Any early return
    // added between here and the loop's creation must release it, as the ones below do.
    materialData->Retain();

    GfxDevice& device = GetGfxDevice();
    const bool singlePass = device.GetSinglePassStereo() != 0 && camera.GetStereoEnabled();
    // Maps the device's active eye to an array index: 2 becomes 1, anything else 0.
    const int currentEye = device.GetStereoActiveEye() == 2 ? 1 : 0;
    const MotionMatrices matrices = MotionComputeMatrices(camera, singlePass, currentEye);

    int motionPassIndex = 0;
    Glimra::Pass* motionPass = MotionFindPass(shader, motionPassIndex);
    RenderManager* manager = GetRenderManagerPtr();
    CameraStackRenderingState* stack = manager != nullptr ? manager->GetCurrentCameraStack() : nullptr;
    if (motionPass == nullptr || stack == nullptr)
    {
        materialData->Release();
        return;
    }

    RenderTexture* target = camera.GetCurrentTargetTexture();
    // Without a target texture, or with a multisampled one, the motion texture is requested with a
    // depth buffer. Otherwise its depth format is 0 and the target's depth surface is borrowed, so
    // objects are tested against the depth of the scene already drawn.
    const bool ownDepth = target == nullptr || target->GetDescriptor().antiAliasing >= 2;
    const Rectf rect = camera.GetPixelRect();
    RenderTexture* texture = stack->GetBuiltinTexture(kMotionTextureType, (int)rect.width, (int)rect.height, ownDepth ? kMotionDepthFormat : 0,
                                                      kMotionColorFormat, 1, 0, 1, 0);
    if (texture == nullptr)
    {
        materialData->Release();
        return;
    }
    RenderSurfaceBase* depth = MotionDepthSurface(camera, *texture, ownDepth);
    RenderSurfaceBase* color = texture->GetColorSurface();
    RenderTexture::SetActiveMRT(1, &color, depth, texture, 0, -1, 0, 0);

    // The camera's motion: one quad over the whole image at the near plane.
    const MotionVectorNames& names = MotionNames();
    {
        // Saved because the quad needs an orthographic projection and an identity world, while the
        // objects drawn afterwards need the camera's matrices back.
        const Matrix4x4f world = device.GetWorldMatrix(), view = device.GetViewMatrix(), projection = device.GetProjectionMatrix();
        LoadFullScreenOrthoMatrix(0.0f, camera.GetFar(), device);
        device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
        if (singlePass)
        {
            material.SetMatrixArray(names.stereoPreviousVP, matrices.stereoPrevious, 2);
            material.SetMatrixArray(names.stereoNonJitteredVP, matrices.stereoNonJittered, 2);
        }
        else
        {
            material.SetMatrix(names.previousVP, matrices.previous);
            material.SetMatrix(names.nonJitteredVP, matrices.nonJittered);
        }
        // The pass depends on where the depth comes from: 2 when the motion texture has its own, 1
        // when it is borrowed. This is why the shader was required to have at least three passes.
        const int channels = material.SetPass(ownDepth ? 2 : 1, passContext, runtime->m_ActiveSubShader);
        for (int eye = 0; eye < (singlePass ? 2 : 1); ++eye)
            DrawNearPlaneQuad(device, channels, camera.GetNear());
        // The view-projection is rebuilt when the view is set, which also resets the world.
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
        device.SetWorldMatrix(world);
    }

    // The objects that moved or draw their own motion.
    MotionVectorRenderLoop* loop = ZOLVA_NEW(MotionVectorRenderLoop, kMemTempJobAlloc)(context, materialData);
    materialData->Release(); // the loop holds its own reference now
    if (loop != nullptr)
    {
        const RenderNodeQueue& nodes = *context.m_Nodes;
        // Works on a copy of the list, so objectIndex refers to entries that belong to the loop
        // and live as long as it does.
        loop->m_OpaqueObjects.assign(context.m_OpaqueObjects.begin(), context.m_OpaqueObjects.end());
        loop->m_MotionObjects.reserve(loop->m_OpaqueObjects.size());
        loop->m_SinglePassStereo = singlePass;
        const BuildSettings* build = GetBuildSettingsPtr();
        loop->m_DepthBias = build != nullptr && build->enableDynamicBatching ? -0.001f : 0.0f;
        for (size_t i = 0; i < loop->m_OpaqueObjects.size(); ++i)
        {
            const RenderObjectData& entry = loop->m_OpaqueObjects[i];
            if (entry.nodeIndex >= nodes.GetNodeCount())
                continue;
            const RenderNode& node = nodes.GetNode(entry.nodeIndex);
            int ownIndex = 0;
            // Looked up before the movement test, since having such a pass is itself a reason to
            // draw an object that did not move.
            Glimra::Pass* ownPass = MotionFindPass(entry.shader, ownIndex);
            if (!MotionVectorObjectIsDrawn(node.m_Flags, ownPass != nullptr, node.m_WorldMatrix, node.m_PreviousWorldMatrix))
                continue;
            MotionVectorObject object;
            std::memset(&object, 0, sizeof(object));
            // The material index is stored above the lowest bit, so a materialSlot of 5 means
            // material 2.
            const int slot = entry.materialSlot >> 1;
            SharedMaterialData* ownMaterial = ownPass != nullptr && node.m_Materials != nullptr && slot < node.m_MaterialCount
                                                  ? node.m_Materials[slot].sharedData
                                                  : nullptr;
            // A pass of its own is used only together with the object's own material data. If the
            // node has no materials, the slot is out of range or the data is null, material,
            // shader, pass and index all fall back to the built-in set, since a pass from one
            // shader must not be paired with another's material.
            if (ownMaterial != nullptr)
            {
                object.material = ownMaterial;
                object.shader = entry.shader;
                object.pass = ownPass;
                object.passIndex = ownIndex;
            }
            else
            {
                object.material = loop->m_MaterialData;
                object.shader = shader;
                object.pass = motionPass;
                object.passIndex = motionPassIndex;
            }
            object.objectIndex = (int32_t)i;
            object.previousViewProjection = matrices.previous;
            object.previousModel = node.m_PreviousWorldMatrix;
            object.nonJitteredViewProjection = matrices.nonJittered;
            for (int eye = 0; eye < 2; ++eye)
            {
                object.stereoPreviousViewProjection[eye] = matrices.stereoPrevious[eye];
                object.stereoNonJitteredViewProjection[eye] = matrices.stereoNonJittered[eye];
            }
            loop->m_MotionObjects.push_back(object);
        }

        // From here until the fence is synced the motion list belongs to the sort job, so entries
        // must not be added or removed. Reading its size below is fine, because sorting does not
        // change it.
        ScheduleRenderLoopJob(loop->m_SortFence, &MotionSortJob, loop, JobFence());
        const uint32_t count = (uint32_t)loop->m_MotionObjects.size();
        const uint32_t chunk = MotionVectorObjectsPerJob(count, MotionJobWorkers());
        dynamic_array<MotionVectorRenderLoopScratch*> scratches(kMemTempJobAlloc);
        uint32_t first = 0;
        // The body runs at least once, so an empty list still yields one scratch with the range
        // [0, 0). With 300 objects and a chunk of 128 the ranges are [0, 128), [128, 256) and
        // [256, 300), the last one cut to the count.
        do
        {
            MotionVectorRenderLoopScratch* scratch = ZOLVA_NEW(MotionVectorRenderLoopScratch, kMemTempJobAlloc)(passContext, context);
            scratch->device = &device;
            scratch->m_First = first;
            scratch->m_End = std::min(count, first + chunk);
            scratches.push_back(scratch);
            first += chunk;
        } while (first < count);
        device.ExecuteAsync((int)scratches.size(), &MotionDrawScratch, reinterpret_cast<GfxDeviceAsyncCommand::ArgScratch**>(scratches.data()), loop,
                            loop->m_SortFence);
        // The sort job works on the loop's arrays, so it must have finished before the loop's
        // reference is dropped below.
        SyncFence(loop->m_SortFence);
        for (MotionVectorRenderLoopScratch* scratch : scratches)
            ZOLVA_DELETE(scratch, kMemTempJobAlloc);
        loop->Release();
    }

    // Runs before the texture is published, so it is no longer the bound render target when later
    // draws sample it.
    MotionRestoreTarget(camera, depth);

    ShaderPassContext* global = GetGlobalShaderRenderStatePtr();
    ShaderPassContext& published = global != nullptr ? *global : passContext;
    TextureBindingInfo info;
    FillTextureBindingInfo(info, texture, false);
    FastTexturePropertyName record(names.texture);
    published.sheet.SetTextureFromBindingInfo(record, info);
    // When a separate global state exists, the caller's context gets the texture too, so draws
    // that continue with either one find it.
    if (&published != &passContext)
        passContext.sheet.SetTextureFromBindingInfo(record, info);

    // Next frame's previous view-projection.
    if (singlePass)
    {
        camera.SetStereoCurrentViewProjection(matrices.stereoNonJittered[0], 0);
        camera.SetStereoCurrentViewProjection(matrices.stereoNonJittered[1], 1);
    }
    else if (camera.GetStereoEnabled())
    {
        camera.SetStereoCurrentViewProjection(matrices.nonJittered, currentEye);
    }
    else
    {
        camera.SetCurrentViewProjection(matrices.nonJittered);
    }
}
