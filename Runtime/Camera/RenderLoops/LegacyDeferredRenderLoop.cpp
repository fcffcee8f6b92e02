/*
 * Draws a camera's opaque objects in two geometry passes with the lighting in between. The base
 * pass writes normals to a buffer and marks the target's stencil, the lighting pass reads normals
 * and depth and gathers the lights in a light buffer, and the final pass draws the same objects
 * again with that buffer bound. RenderLegacyDeferred drives the sequence, and its order matters
 * because the stages share the target's depth and stencil, the layer-to-stencil-bit map and the
 * receivers' box. Objects without a usable subshader for this path are returned in a leftovers
 * list. The lighting material is kept between calls in a file-level cache.
 */
#include "Runtime/Camera/RenderLoops/LegacyDeferredRenderLoop.h"

#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderLoops/DeferredLighting.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/ActiveLights.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraEvents.h"
#include "Runtime/Camera/CameraStackRenderingState.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/LightProbes/LightProbeInterpolation.h"
#include "Runtime/Camera/LightSetup.h"
#include "Runtime/Camera/NodeBatcher.h"
#include "Runtime/Camera/PerDrawState.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/Shadows/ShadowReceivers.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Mesh/Instancing.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    enum
    {
        kPrePassRenderPath = 3, // the per-path subshader slot of the light pre-pass
        // Serves both as the 15-bit mask for a subshader index and as the value that means none. A
        // stored -1 masked with it gives 0x7FFF, so it reads as none too.
        kPrePassNoSubShader = 0x7FFF,
        kPrePassStencilAlways = 8,
        kPrePassStencilEqual = 3,
        kPrePassStencilKeep = 0,
        kPrePassStencilReplace = 2,
        kPrePassClearFlagsNothing = 4,
        kPrePassColorFormatDefault = 0,
        // A bit tested in a node's m_TransformType, not a value to compare with.
        kPrePassOddNegativeScale = 4,
    };

    struct PrePassNames
    {
        int cameraDepth, cameraNormals, lastCameraDepth, lastCameraNormals, lightTextureB0, lightPos, lightDir, lightColor, lightBuffer, lightAsQuad,
            clipToWorld;
    };
    // The ids are looked up once, on the first call. The initialisers are matched to the struct's
    // members by position, so a name added to one list has to go in the same place in the other.
    const PrePassNames& PrePassPropertyNames()
    {
        static const PrePassNames names = {
            PropertyNameToID("_CameraDepthTexture"), PropertyNameToID("_CameraNormalsTexture"), PropertyNameToID("_LastCameraDepthTexture"),
            PropertyNameToID("_LastCameraNormalsTexture"), PropertyNameToID("_LightTextureB0"), PropertyNameToID("_LightPos"),
            PropertyNameToID("_LightDir"), PropertyNameToID("_LightColor"), PropertyNameToID("_LightBuffer"),
            PropertyNameToID("_LightAsQuad"), PropertyNameToID("_CameraClipToWorld")};
        return names;
    }

    // Gives -1 when the lookup leaves the index untouched. The callers keep the result in a
    // function-local static, so the lookup runs once per place, and they test for >= 0 before
    // writing the value.
    int PrePassBuiltinVector(const char* name)
    {
        int index = -1;
        LookupBuiltinVector(name, &index);
        return index;
    }

    // Reached only while its id still names it: a material destroyed elsewhere is made again.
    CachedEngineMaterial s_LegacyDeferredMaterial;

    // Copying the bytes avoids reading a float through an integer pointer, which the language's
    // aliasing rules forbid.
    uint32_t PrePassFloatBits(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        return bits;
    }

    CameraStackRenderingState* PrePassStack()
    {
        RenderManager* manager = GetRenderManagerPtr();
        return manager != nullptr ? manager->GetCurrentCameraStack() : nullptr;
    }

    // The normals and light buffers are bound together with this surface, so the lights test
    // against the depth and stencil that the base pass wrote. A camera without a target texture
    // uses the back buffer's depth.
    RenderSurfaceBase* PrePassTargetDepth(const Camera& camera)
    {
        RenderTexture* target = camera.GetCurrentTargetTexture();
        return target != nullptr ? target->GetDepthSurface() : GetGfxDevice().GetBackBufferDepthSurface();
    }

    void PrePassActivate(RenderTexture& texture, RenderSurfaceBase* depth, uint32_t flags = 0)
    {
        RenderSurfaceBase* color = texture.GetColorSurface();
        RenderTexture::SetActiveMRT(1, &color, depth, &texture, 0, -1, 0, flags);
    }

    // Both faces get the same state. The fail and depth-fail operations keep the old value, so a
    // surface hidden behind a nearer one leaves the nearer one's mark alone. A disabled state made
    // here serves to switch the test off between stages.
    const DeviceStencilState* PrePassStencil(GfxDevice& device, bool enable, uint32_t readMask, uint32_t writeMask, int compare, int passOp)
    {
        GfxStencilState s;
        std::memset(&s, 0, sizeof(s));
        s.stencilEnable = enable ? 1 : 0;
        s.readMask = uint8_t(readMask);
        s.writeMask = uint8_t(writeMask);
        s.stencilFuncFront = s.stencilFuncBack = uint8_t(compare);
        s.stencilPassOpFront = s.stencilPassOpBack = uint8_t(passOp);
        s.stencilFailOpFront = s.stencilFailOpBack = kPrePassStencilKeep;
        s.stencilZFailOpFront = s.stencilZFailOpBack = kPrePassStencilKeep;
        return device.CreateStencilState(s);
    }

    void PrePassSetGlobalTexture(ShaderPassContext& state, int name, RenderTexture* texture)
    {
        TextureBindingInfo info;
        FillTextureBindingInfo(info, texture, false);
        FastTexturePropertyName record(name);
        state.sheet.SetTextureFromBindingInfo(record, info);
    }

    void PrePassRunCommandBuffers(Camera& camera, int event, ShaderPassContext& passContext)
    {
        const RenderLoopCameraSteps& steps = GetRenderLoopCameraSteps();
        if (steps.runCommandBuffers != nullptr)
            steps.runCommandBuffers(camera, event, passContext);
    }

    // The pass of the light pre-pass type in a subshader, one at a time from first.
    Glimra::SubShader* PrePassSubShader(Shader* shader, int subShaderIndex)
    {
        // Null covers a missing shader, a shader without a runtime shader, and an index out of
        // range. The -1 from LegacyDeferredSubShaderIndex lands here as well, so callers need to
        // test just the pointer.
        Glimra::RuntimeShader* runtime = shader != nullptr ? shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr || subShaderIndex < 0 || subShaderIndex >= runtime->GetSubShaderCount())
            return nullptr;
        return &runtime->GetSubShader(subShaderIndex);
    }

    int PrePassLightingMode(const RenderNode& node)
    {
        ForwardLightingSettings settings;
        // Lightmap indices 0xFFFE and 0xFFFF do not count as a lightmap; 0 to 0xFFFD do.
        // LegacyDeferredBaseStencilRef draws the same line with its > 0xFFFD test, and the two
        // have to stay in step.
        settings.flags = node.m_LightmapIndex < 0xFFFE ? ForwardLightingSettings::kFlagLightmapped : 0;
        return GetObjectLightingMode(settings, node, false);
    }

    void PrePassGrowReceivers(MinMaxBox& box, const AABB& bounds)
    {
        // Two opposite corners are enough, since both boxes are aligned to the axes.
        box.Encapsulate(bounds.GetCenter() - bounds.GetExtent());
        box.Encapsulate(bounds.GetCenter() + bounds.GetExtent());
    }

    void PrePassSetVector(Material& material, int name, const Vector4f& v)
    {
        const float values[4] = {v.x, v.y, v.z, v.w};
        material.SetVector(name, values);
    }

    uint32_t PrePassSubMesh(const RenderNode& node, const RenderObjectData& object)
    {
        (void)node;
        return object.subMeshIndex;
    }

    // The flags word of a batch key: subshader index, odd negative scale at bit 15, a fading LOD
    // at bit 16.
    uint32_t PrePassFlagsWord(int subShaderIndex, const RenderNode& node)
    {
        // The mask keeps the index out of bit 15. Subshader 2 on a node with odd negative scale
        // and a LOD fade of 0.5 gives 2 | 0x8000 | 0x10000 = 0x18002. Both geometry passes read
        // the winding and cross-fade bits back from this word when they start a batch.
        return (uint32_t(subShaderIndex) & 0x7FFFu) | ((node.m_TransformType & kPrePassOddNegativeScale) != 0 ? (1u << 15) : 0u) |
               (node.m_LODFade > 0.0f ? (1u << 16) : 0u);
    }

    BatchKey PrePassBatchKey(const SharedMaterialData* material, const Shader* shader, const Glimra::Pass* pass, uint32_t flags, const RenderNode& node)
    {
        BatchKey key;
        // Zeroing first gives fields that are not set below the same value in every key, so they
        // cannot split a batch.
        std::memset(&key, 0, sizeof(key));
        key.material = material;
        key.shader = shader;
        key.pass = pass;
        key.flags = flags;
        // The static index fills the low 16 bits and the dynamic one the high 16. Static 3 with
        // dynamic 0xFFFF gives 0xFFFF0003, so a change in either one starts a new batch.
        key.lightmapIndex = uint32_t(node.m_LightmapIndex) | (uint32_t(node.m_LightmapIndexDynamic) << 16);
        return key;
    }

}

uint32_t GetLightStencilReadMask(uint32_t lightCullingMask, const LightLayerStencilMap& layers)
{
    return layers.GetExcludedLayerBits(lightCullingMask);
}

// Builds the value that a drawn pixel carries into the lighting pass: the drawn mark, the object's
// layer bit and, where it applies, the not-lightmapped mark. Layer bit 2 with mode 0 and index
// 0xFFFF gives 4 plus both marks; the same object in mode 2 gives 4 plus the drawn mark. A
// negative layerBit adds no layer bit, and any other value must be below 32 for the shift.
uint32_t LegacyDeferredBaseStencilRef(int layerBit, int lightingMode, uint16_t lightmapIndex)
{
    const uint32_t layer = layerBit >= 0 ? (1u << layerBit) : 0u;
    const bool notLightmapped = lightingMode < 2 && lightmapIndex > 0xFFFD;
    return layer | (notLightmapped ? (kLegacyDeferredStencilDrawn | kLegacyDeferredStencilNotLightmapped) : kLegacyDeferredStencilDrawn);
}

// A strict ordering for std::sort: sorting key, queue, optional distance bucket, static-batched
// nodes ahead of the rest, then a tail that differs for the two kinds of node. Any new criterion
// has to give the same answer whichever way round the pair is passed, or the sort's behaviour is
// undefined.
bool LegacyDeferredOpaqueLess(const RenderObjectData& a, const RenderObjectData& b, const RenderNodeQueue& nodes, bool distanceBuckets)
{
    if (a.sortingKey != b.sortingKey)
        return a.sortingKey < b.sortingKey;
    if (a.queue != b.queue)
        return a.queue < b.queue;
    if (distanceBuckets)
    {
        // The top eight bits of a float are its sign and seven exponent bits, so a bucket spans a
        // factor of four: 0.5 up to 2 shares 0x3F, and 2 up to 8 shares 0x40. Negative values have
        // the sign bit set and go by growing magnitude: -1 is in 0xBF and comes before -4 in 0xC0.
        // The coarse step leaves room for the material criteria below to group objects inside a
        // bucket.
        const uint32_t ba = PrePassFloatBits(a.sortDistance) >> 24, bb = PrePassFloatBits(b.sortDistance) >> 24;
        if (ba != bb)
            return ba < bb;
    }
    const RenderNode& na = nodes.GetNode(a.nodeIndex);
    const RenderNode& nb = nodes.GetNode(b.nodeIndex);
    const bool batchedA = na.m_StaticBatchSubMeshCount != 0, batchedB = nb.m_StaticBatchSubMeshCount != 0;
    if (batchedA != batchedB)
        return batchedA;
    if (!batchedA)
    {
        // For nodes outside static batches the lightmap pair outranks the batch key, packed just
        // as in PrePassBatchKey. Objects that would break a batch by their lightmap are thus kept
        // apart first. Static-batched nodes skip this comparison.
        const uint32_t la = uint32_t(na.m_LightmapIndex) | (uint32_t(na.m_LightmapIndexDynamic) << 16);
        const uint32_t lb = uint32_t(nb.m_LightmapIndex) | (uint32_t(nb.m_LightmapIndexDynamic) << 16);
        if (la != lb)
            return la < lb;
        if (a.batchKey == b.batchKey)
        {
            // Larger instancing keys go first; what matters for batching is that equal keys end up
            // side by side. Within one key the larger sortDistance leads, and the node's tie break
            // settles what is left.
            if (a.instancingKey != b.instancingKey)
                return a.instancingKey > b.instancingKey;
            if (a.sortDistance != b.sortDistance)
                return a.sortDistance > b.sortDistance;
            return na.m_SortTieBreak > nb.m_SortTieBreak;
        }
    }
    else if (a.batchKey == b.batchKey)
    {
        // Static-batched nodes with the same batch key are grouped by mesh and then by rising
        // first submesh, so neighbouring parts of a combined mesh are submitted one after the
        // other.
        if (na.m_MeshID != nb.m_MeshID)
            return na.m_MeshID < nb.m_MeshID;
        return na.m_StaticBatchFirstSubMesh < nb.m_StaticBatchFirstSubMesh;
    }
    // Both branches get here with differing batch keys, since equal keys have already returned
    // above.
    return a.batchKey < b.batchKey;
}

// Picks the subshader for this path, or -1 for none. With a replacement shader the object's own
// index counts; otherwise the shader's slot for this render path does. The base and final passes
// both call this with the same inputs, so an object sent to the leftovers in the first is skipped
// in the second. A change that lets the two disagree would draw an object twice or leave it
// without its final pass.
int LegacyDeferredSubShaderIndex(const RenderObjectData& object, bool hasReplacement)
{
    Glimra::RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
    if (runtime == nullptr)
        return -1;
    int index = hasReplacement ? object.subShaderIndex : runtime->m_SubShaderByRenderPath[kPrePassRenderPath];
    index &= kPrePassNoSubShader;
    if (index == kPrePassNoSubShader || index >= runtime->GetSubShaderCount())
        return -1;
    return index;
}

Material* GetLegacyDeferredMaterial()
{
    return s_LegacyDeferredMaterial.Get();
}

void CleanupLegacyDeferredMaterial()
{
    // The material is fetched and destroyed before the cache forgets it, because afterwards there
    // is no way to reach it. Forget also runs when Get finds nothing, so a stale id is not left
    // behind.
    if (Material* material = s_LegacyDeferredMaterial.Get())
        DestroySingleObject(material);
    s_LegacyDeferredMaterial.Forget();
}

// Fills the normals buffer and the stencil marks, and sorts out what this path cannot draw. It
// returns the normals buffer, or null when there is none; the leftovers then hold a copy of the
// whole list and no command buffers have run. It also grows the receivers' box, which later bounds
// the shadow maps, and sets leftoverReceivesShadows when a leftover lies within shadow range.
RenderTexture* LegacyDeferredBasePass(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects,
                                      dynamic_array<RenderObjectData>& leftovers, const LightLayerStencilMap& layers, MinMaxBox& receivers,
                                      bool& leftoverReceivesShadows, ShaderPassContext& passContext)
{
    Camera& camera = *context.m_Camera;
    GfxDevice& device = GetGfxDevice();
    device.SetInvertWindingOrder(false);
    // The stencil test passes for all pixels and replaces, so a pixel ends up with the mark of the
    // last surface that passed the depth test. The write mask confines this to the bits that
    // belong to the base pass.
    const DeviceStencilState* stencil = PrePassStencil(device, true, 0xFF, kLegacyDeferredBaseWriteMask, kPrePassStencilAlways, kPrePassStencilReplace);

    CameraStackRenderingState* stack = PrePassStack();
    const Rectf rect = camera.GetPixelRect();
    RenderTexture* normals = stack != nullptr ? stack->GetBuiltinTexture(kLegacyDeferredNormalsTexture, (int)rect.width, (int)rect.height, 0,
                                                                        kPrePassColorFormatDefault, 1, 0, 1, 0)
                                              : nullptr;
    if (normals == nullptr)
    {
        // Nothing to draw into: every object goes forward.
        leftovers.assign(objects.begin(), objects.end());
        return nullptr;
    }
    normals->SetName("Deferred NormalsSpec");
    normals->SetFilterMode(0);
    PrePassActivate(*normals, PrePassTargetDepth(camera));
    // A camera that clears nothing keeps the depth and stencil already in its target, since that
    // surface is shared; the normals colour is cleared in either case.
    const uint32_t clearFlags = camera.GetClearFlags() == kPrePassClearFlagsNothing ? kGfxClearColor : kGfxClearAll;
    device.Clear(clearFlags, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);

    device.SetViewMatrix(context.m_ViewMatrix);
    PrePassRunCommandBuffers(camera, kCameraEventBeforeGBuffer, passContext);

    leftovers.reserve(objects.size() / 16);
    const RenderNodeQueue& nodes = *context.m_Nodes;
    NodeBatcher batcher(passContext, nodes, false, true, false, device);
    LODFadeDrawState lodFade;
    lodFade.Init(batcher);
    BuiltinShaderParamValues& builtins = batcher.GetBuiltins();
    const QualitySettings* quality = GetQualitySettingsPtr();
    const float shadowDistance = quality != nullptr ? quality->GetCurrent().shadowDistance : 0.0f;
    // The third row of the view matrix is the view axis in world space, used below to measure
    // boxes along the depth direction.
    const Vector3f viewAxis(context.m_ViewMatrix.Get(2, 0), context.m_ViewMatrix.Get(2, 1), context.m_ViewMatrix.Get(2, 2));

    BatchKey last;
    std::memset(&last, 0, sizeof(last));
    uint32_t lastStencilRef = 0;
    bool haveLast = false;
    for (const RenderObjectData& object : objects)
    {
        const RenderNode& node = nodes.GetNode(object.nodeIndex);
        const Vector3f extents = node.m_WorldAABB.GetExtent();
        // Half the box's size along the view axis: the extents weighted by the axis's absolute
        // components. With axis (0, 0, -1) and extents (1, 2, 3) it is 3. An object at depth 42
        // with a shadow distance of 40 still receives shadows, as its near side is at 39.
        const float projected = std::fabs(viewAxis.x) * extents.x + std::fabs(viewAxis.y) * extents.y + std::fabs(viewAxis.z) * extents.z;
        const bool receiving = (node.m_Flags & (1u << 8)) != 0 && (object.viewDepth <= shadowDistance || object.viewDepth - projected <= shadowDistance);
        const int subShaderIndex = LegacyDeferredSubShaderIndex(object, context.m_HasReplacementShader);
        Glimra::SubShader* subShader = PrePassSubShader(object.shader, subShaderIndex);
        if (subShader == nullptr)
        {
            if (receiving)
            {
                // A leftover is not drawn here, but it still widens the box that the shadow maps
                // must cover, and the flag passes this on to the shadow setup of the lights.
                PrePassGrowReceivers(receivers, node.m_WorldAABB);
                leftoverReceivesShadows = true;
            }
            leftovers.push_back(object);
            continue;
        }
        const int slot = object.materialSlot >> 1;
        SharedMaterialData* material = node.m_Materials != nullptr && slot < node.m_MaterialCount ? node.m_Materials[slot].sharedData : nullptr;
        // Without shared material data there is no pass to apply, so the object is neither drawn
        // nor added to the leftovers. The final pass makes the same test and skips it too.
        if (material == nullptr)
            continue;
        const uint32_t flags = PrePassFlagsWord(subShaderIndex, node);
        lodFade.Set(node.m_LODFade);
        const int lightingMode = PrePassLightingMode(node);
        // A layer outside 0 to 31 gives all ones, which the cast to int8_t below turns into -1,
        // meaning no layer bit. A -1 stored in the map comes through the same way.
        const uint32_t layerBit = node.m_Layer >= 0 && node.m_Layer < 32 ? uint32_t(layers.stencilBit[node.m_Layer]) : uint32_t(-1);
        const uint32_t stencilRef = LegacyDeferredBaseStencilRef(int8_t(layerBit), lightingMode, node.m_LightmapIndex);
        bool drew = false;
        for (int p = 0; p < (int)subShader->m_Passes.size(); ++p)
        {
            Glimra::Pass* pass = subShader->m_Passes[p];
            if (pass == nullptr || pass->m_PassType != kShaderLightModePrepassBase)
                continue;
            const BatchKey key = PrePassBatchKey(material, object.shader, pass, flags, node);
            // The stencil reference is not part of the batch key, so it is compared separately.
            // Two objects with equal materials but different layer bits must not share a batch, or
            // one would be marked with the other's layer.
            if (!haveLast || BatchKeyDiffers(key, last) || stencilRef != lastStencilRef)
            {
                // Nodes already queued belong to the previous pass and stencil reference, so they
                // have to be drawn before any state changes.
                batcher.Flush();
                last = key;
                lastStencilRef = stencilRef;
                haveLast = true;
                SetLODCrossFadeKeyword(passContext, (flags & (1u << 16)) != 0);
                NodeBatcher::SetFlipWinding(builtins, (flags & (1u << 15)) != 0);
                batcher.ApplyPass(passContext, *material, object.shader, *pass, p, node.m_DrawFlags, false, false);
                // The reference's low byte comes from this object and the bits above it from the
                // device's present value: 0x105 on the device and a new mark of 0x44 give 0x144.
                device.SetStencilState(stencil, int(stencilRef | uint32_t(device.GetStencilRef() & ~0xFF)));
            }
            batcher.Add(object.nodeIndex, PrePassSubMesh(node, object));
            drew = true;
        }
        // Objects whose subshader has no base pass wrote nothing and do not widen the box.
        if (drew && receiving)
            PrePassGrowReceivers(receivers, node.m_WorldAABB);
    }
    // The last batch is still queued after the loop. It must be drawn before the command buffers
    // run, or they would see a normals buffer without it. The instancing keywords are then reset
    // so they do not carry over into later draws.
    batcher.Flush();
    Instancing::SetBatchMode(passContext.keywords.bits[0], 0);
    PrePassRunCommandBuffers(camera, kCameraEventAfterGBuffer, passContext);
    return normals;
}

// Adds one light to the light buffer. The buffer is created by the first light that needs it and
// handed back through the reference; if that fails it stays null and the next light tries again.
// cameraView and cameraProjection are the matrices from before the first light, passed on for the
// shadow setup. On leaving after a draw, the device has the world, view and projection it had
// before the volume was drawn.
void RenderLegacyDeferredLight(RenderLoopContext& context, Material& material, const DeferredLightRecord& record, RenderTexture*& lightBuffer,
                               const Vector4f& fade, const LightLayerStencilMap& layers, bool leftoverReceivesShadows, const Matrix4x4f& cameraView,
                               const Matrix4x4f& cameraProjection, ShaderPassContext& passContext)
{
    Camera& camera = *context.m_Camera;
    GfxDevice& device = GetGfxDevice();
    const ActiveLight& light = *record.light;
    SharedLightData* data = light.lightData;
    if (data == nullptr)
        return;
    const bool hdr = camera.GetTargetIsHDR();
    if (lightBuffer == nullptr)
    {
        CameraStackRenderingState* stack = PrePassStack();
        const Rectf rect = camera.GetPixelRect();
        const int format = hdr ? device.GetDefaultHDRRTFormat() : kPrePassColorFormatDefault;
        lightBuffer = stack != nullptr ? stack->GetBuiltinTexture(kLegacyDeferredLightBufferTexture, (int)rect.width, (int)rect.height, 0, format, 1, 0, 1, 0)
                                       : nullptr;
        if (lightBuffer == nullptr)
            return;
        lightBuffer->SetName("Light Buffer");
        lightBuffer->SetFilterMode(0);
        PrePassActivate(*lightBuffer, PrePassTargetDepth(camera), 4);
        // The value for no light is 0 in an HDR buffer and 1 otherwise. The same rule picks the
        // clear of the fake buffer, the black or white fallback in the final pass, and pass 1 or 0
        // of the lighting material, so these places have to change together.
        const float clear = hdr ? 0.0f : 1.0f;
        device.Clear(kGfxClearColor, ColorRGBAf(clear, clear, clear, clear), 1.0f, 0);
    }

    SetLightKeywords(*data, passContext.keywords);
    CalculateWorldToLightMatrix(*data, device);
    const PrePassNames& names = PrePassPropertyNames();
    // Point and spot lights are drawn as their volume where the mesh is there (a screen quad
    // otherwise, and for directional lights and volumes crossing both clip planes).
    const DeferredLightShape shape = ComputeDeferredLightShape(light, layers, GetLightVolumeMeshFor(light) != nullptr);
    material.SetFloat(names.lightAsQuad, shape.asQuad ? 1.0f : 0.0f);
    const float range = data->GetRange();
    const Vector3f position = data->lightToWorld.GetPosition();
    const Vector3f forward = data->lightToWorld.GetAxisZ();
    // The fourth component is one over the squared range: a range of 4 gives 0.0625. A range of
    // zero gives 0 instead of a division by zero.
    PrePassSetVector(material, names.lightPos, Vector4f(position.x, position.y, position.z, range > 0.0f ? 1.0f / (range * range) : 0.0f));
    PrePassSetVector(material, names.lightDir, Vector4f(forward.x, forward.y, forward.z, 0.0f));
    const Vector4f color = data->shaderInput.color * light.fade;
    PrePassSetVector(material, names.lightColor, color);
    material.SetTexture(names.lightTextureB0, GetAttenuationTexture());
    const QualitySettings* quality = GetQualitySettingsPtr();
    bool shadowed = false;
    // Returns a temporary texture or null. The shadowed flag is reported separately, and it is the
    // flag that decides whether the light buffer has to be bound again.
    RenderTexture* shadowTexture = SetupDeferredLightShadows(context, record, quality != nullptr ? quality->GetCurrent().shadows : 0, leftoverReceivesShadows,
                                                             material, cameraView, cameraProjection, passContext, &shadowed);
    if (shadowed)
    {
        // The map and the mask drew into their own targets.
        PrePassActivate(*lightBuffer, PrePassTargetDepth(camera));
        device.SetInvertWindingOrder(false);
    }

    // Read after the shadow setup and before the quad's matrices are loaded, so the values put
    // back at the end are the ones the volume draw would otherwise replace.
    const Matrix4x4f world = device.GetWorldMatrix(), view = device.GetViewMatrix(), projection = device.GetProjectionMatrix();
    if (shape.asQuad)
        LoadFullScreenOrthoMatrix(0.0f, camera.GetFar(), device);
    device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));
    const Matrix4x4f volume = ComputeDeferredLightVolumeMatrix(*data);
    if (shape.prePass)
    {
        // Mark the pixels whose surface lies inside the volume, so the light touches only those.
        const int marking = SetupStencilMarkingPass(device, passContext, shape.excludedLayerBits,
                                                    kLegacyDeferredStencilDrawn | kLegacyDeferredStencilNotLightmapped);
        DrawLightVolume(device, camera, light, volume, shape.asQuad, marking);
        // The marking draw is there for the stencil alone; colour writes must be back on before
        // the light itself is drawn, or it would add nothing to the buffer.
        RestoreColorWrites(device);
    }

    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    static const int lightmapFadeIndex = PrePassBuiltinVector("zolva_LightmapFade");
    static const int shadowDataIndex = PrePassBuiltinVector("_LightShadowData");
    const bool baked = light.lightmapBakeState != 0;
    // The last two fade values go to just one of the two vectors. A light with a bake state puts
    // them in the lightmap fade and zeros in the shadow data; any other light does the reverse.
    // The x of the shadow data is what remains in full shadow, so a strength of 0.8 gives 0.2.
    if (lightmapFadeIndex >= 0)
        builtins.SetVectorParam(lightmapFadeIndex, Vector4f(fade.x, fade.y, baked ? fade.z : 0.0f, baked ? fade.w : 0.0f));
    if (shadowDataIndex >= 0)
        builtins.SetVectorParam(shadowDataIndex, Vector4f(1.0f - data->m_Shadows.m_Strength, fade.y, baked ? 0.0f : fade.z, baked ? 0.0f : fade.w));

    Glimra::RuntimeShader* runtime = material.GetShader() != nullptr ? material.GetShader()->GetRuntimeShader() : nullptr;
    const int subShader = runtime != nullptr ? runtime->m_ActiveSubShader : 0;
    const int channels = material.SetPass(hdr ? 1 : 0, passContext, subShader);
    // Comes after SetPass, so the state chosen for the light's shape has the last word over what
    // the pass sets.
    ApplyLightDrawState(device, shape);
    DrawLightVolume(device, camera, light, volume, shape.asQuad, channels);

    // The view-projection is rebuilt when the view is set, which also resets the world.
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    // The draw above samples this texture, so it can go back to the pool no earlier than here.
    if (shadowTexture != nullptr)
        if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
            pool->ReleaseTempBuffer(shadowTexture);
}

// Draws all lights and returns the light buffer, or null when no light drew, the lighting shader
// is disabled, or its material cannot be had. The early exits come before any device state is
// changed and before the lighting command buffers, so there is nothing to undo. The final pass
// takes null as a request for its fallback texture.
RenderTexture* LegacyDeferredLightingPass(RenderLoopContext& context, const DeferredLightRecords& lights, uint32_t depthTextureID, RenderTexture* normals,
                                          const Vector4f& fade, const LightLayerStencilMap& layers, bool leftoverReceivesShadows,
                                          ShaderPassContext& passContext)
{
    Camera& camera = *context.m_Camera;
    GfxDevice& device = GetGfxDevice();
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    const BuiltinShaderSettings& setting = settings->GetBuiltinShaderSettings(GraphicsSettings::kLegacyDeferredLighting);
    if (setting.m_Mode == BuiltinShaderSettings::kModeDisabled)
        return nullptr;
    Material* kept = s_LegacyDeferredMaterial.Get();
    // The cached material goes in as the current one and may come back replaced, so the result is
    // stored in the cache before it is tested.
    const Shader* shader = GetBuiltinShaderMaterial(setting, kept, 2);
    s_LegacyDeferredMaterial.Set(kept);
    if (shader == nullptr || kept == nullptr)
        return nullptr;
    Material& material = *kept;
    const PrePassNames& names = PrePassPropertyNames();
    LoadLightVolumeMeshes();

    if (GetGraphicsCaps().hasDepthTexture && normals != nullptr)
    {
        FastTexturePropertyName depthName(names.cameraDepth), lastDepthName(names.lastCameraDepth);
        const int width = normals->GetDescriptor().width, height = normals->GetDescriptor().height;
        RenderTexture* target = camera.GetCurrentTargetTexture();
        // The normals buffer is requested at the size of the camera's rectangle, while the texel
        // size follows the whole target. A camera covering half of a 1920-wide target reports a
        // width of 960 and a texel of 1/1920. Without a target the buffer's own size is used, held
        // to at least 1 to avoid dividing by zero.
        const float texelX = target != nullptr ? 1.0f / float(target->GetDescriptor().width) : 1.0f / float(std::max(1, width));
        const float texelY = target != nullptr ? 1.0f / float(target->GetDescriptor().height) : 1.0f / float(std::max(1, height));
        if (depthTextureID != 0)
        {
            passContext.sheet.SetTextureFromId(depthName, depthTextureID, width, height, texelX, texelY);
            passContext.sheet.SetTextureFromId(lastDepthName, depthTextureID, width, height, texelX, texelY);
        }
        else
        {
            // Binding id 0 with a size of 1 by 1 replaces whatever depth texture an earlier render
            // left under these names.
            passContext.sheet.SetTextureFromId(depthName, 0, 1, 1, 1.0f, 1.0f);
            passContext.sheet.SetTextureFromId(lastDepthName, 0, 1, 1, 1.0f, 1.0f);
        }
        PrePassSetGlobalTexture(passContext, names.cameraNormals, normals);
        PrePassSetGlobalTexture(passContext, names.lastCameraNormals, normals);
    }
    // The world point of a pixel comes from its depth through the inverse of the camera's
    // view-projection.
    Matrix4x4f viewProjection, clipToWorld;
    MultiplyMatrices4x4(camera.GetProjectionMatrix(), context.m_ViewMatrix, viewProjection);
    InvertMatrix4x4Full(viewProjection, clipToWorld);
    material.SetMatrix(names.clipToWorld, clipToWorld);

    // The lights write their values without sRGB conversion. The old setting is put back at the
    // end, so a new exit from here on has to restore it, together with the three matrices saved
    // below.
    const bool srgb = device.GetSRGBWrite();
    device.SetSRGBWrite(false);
    device.SetInvertWindingOrder(false);
    const Matrix4x4f world = device.GetWorldMatrix(), view = device.GetViewMatrix(), projection = device.GetProjectionMatrix();
    device.SetWorldMatrix(Matrix4x4f(Matrix4x4f::kIdentity));

    PrePassRunCommandBuffers(camera, kCameraEventBeforeLighting, passContext);
    RenderTexture* lightBuffer = nullptr;
    for (const DeferredLightRecord& record : lights.lights)
        RenderLegacyDeferredLight(context, material, record, lightBuffer, fade, layers, leftoverReceivesShadows, view, projection, passContext);
    // The main light is held apart from the list and drawn last, into the same buffer; it may also
    // be the light that creates it.
    if (lights.hasMainLight)
        RenderLegacyDeferredLight(context, material, lights.mainLight, lightBuffer, fade, layers, leftoverReceivesShadows, view, projection, passContext);

    // The last light's shadow keywords are still on at this point and would select shadowed shader
    // variants in later passes.
    passContext.keywords.Disable(kShaderKeywordShadowsDepth);
    passContext.keywords.Disable(kShaderKeywordShadowsScreen);
    passContext.keywords.Disable(kShaderKeywordShadowsCube);
    passContext.keywords.Disable(kShaderKeywordShadowsSoft);
    static const int lightmapFadeIndex = PrePassBuiltinVector("zolva_LightmapFade");
    if (lightmapFadeIndex >= 0)
        device.GetBuiltinParamValues().SetVectorParam(lightmapFadeIndex, Vector4f(fade.x, fade.y, 1.0f, 1.0f));
    device.SetStencilState(PrePassStencil(device, false, 0xFF, 0xFF, kPrePassStencilAlways, kPrePassStencilKeep), 0);

    if (lightBuffer == nullptr)
    {
        // Without lights the final pass reads the fallback texture; the fake buffer keeps the
        // target state of a lit frame.
        if (CameraStackRenderingState* stack = PrePassStack())
            if (RenderTexture* fake = stack->GetBuiltinTexture(kLegacyDeferredLightBufferTexture, 16, 16, 0, kPrePassColorFormatDefault, 1, 0, 1, 0))
            {
                // The fake buffer is cleared to the no-light value but not returned. The function
                // still gives null, so the final pass binds its own fallback.
                fake->SetName("Fake Light Buffer");
                RenderTexture::SetActive(fake);
                const float clear = camera.GetTargetIsHDR() ? 0.0f : 1.0f;
                device.Clear(kGfxClearColor, ColorRGBAf(clear, clear, clear, clear), 1.0f, 0);
            }
    }
    PrePassRunCommandBuffers(camera, kCameraEventAfterLighting, passContext);
    // The view-projection is rebuilt when the view is set, which also resets the world.
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    device.SetSRGBWrite(srgb);
    return lightBuffer;
}

// Draws the objects a second time, now into the camera's target, with the lit result read from the
// light buffer. It needs the list in the order and with the shaders the base pass saw. Ambient
// light, light probes and lightmaps come in here, per object, since the lighting pass handles just
// the lights.
void LegacyDeferredFinalPass(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, RenderTexture* lightBuffer, bool hdr,
                             ShaderPassContext& passContext)
{
    Camera& camera = *context.m_Camera;
    GfxDevice& device = GetGfxDevice();
    device.SetInvertWindingOrder(false);
    RenderTexture::SetActive(camera.GetCurrentTargetTexture());
    const RenderLoopCameraSteps& steps = GetRenderLoopCameraSteps();
    // The optional hook runs once the target is bound and before any object is drawn into it; run
    // later, a clear would wipe them.
    if (steps.clearTarget != nullptr)
        steps.clearTarget(camera, passContext);

    const PrePassNames& names = PrePassPropertyNames();
    if (lightBuffer != nullptr)
    {
        PrePassSetGlobalTexture(passContext, names.lightBuffer, lightBuffer);
    }
    else
    {
        Texture2D* fallback = hdr ? GetBlackTexture() : GetWhiteTexture();
        TextureBindingInfo info;
        FillTextureBindingInfo(info, fallback, false);
        FastTexturePropertyName record(names.lightBuffer);
        const float scale[2] = {1.0f, 1.0f}, offset[2] = {0.0f, 0.0f};
        // If the built-in texture is missing too, null is passed on purpose instead of the record
        // filled from it.
        passContext.sheet.SetTextureWithScaleOffset(record, fallback != nullptr ? &info : nullptr, scale, offset);
    }
    PrePassRunCommandBuffers(camera, kCameraEventBeforeFinalPass, passContext);
    // Set after the command buffers, so a view matrix they leave behind does not reach the
    // objects.
    device.SetViewMatrix(context.m_ViewMatrix);

    const RenderNodeQueue& nodes = *context.m_Nodes;
    NodeBatcher batcher(passContext, nodes, false, true, false, device);
    BuiltinShaderParamValues& builtins = batcher.GetBuiltins();
    SHDrawState sh;
    sh.Init(batcher, builtins, passContext);
    NodeLightmapState lightmaps(batcher, builtins, passContext);
    // Starts from scale 1 and offset 0 for both lightmaps; SetNodeLightmapST then supplies the
    // values of each drawn node.
    SetLightmapST(lightmaps, Vector4f(1, 1, 0, 0), Vector4f(1, 1, 0, 0));
    LODFadeDrawState lodFade;
    lodFade.Init(batcher);
    AmbientRenderRecord ambient;
    // Without render settings the record is still passed to the probe and SH setup below, so it
    // has to hold zeros and not stack contents.
    std::memset(&ambient, 0, sizeof(ambient));
    AmbientLightProbeSource probes;
    if (RenderSettings* settings = GetRenderSettingsPtr())
        SetupAmbientForRendering(ambient, *settings, probes);
    SetupLightProbeContext(ambient, GetSceneLightProbeSource());

    BatchKey last;
    std::memset(&last, 0, sizeof(last));
    bool haveLast = false;
    for (const RenderObjectData& object : objects)
    {
        const int subShaderIndex = LegacyDeferredSubShaderIndex(object, context.m_HasReplacementShader);
        Glimra::SubShader* subShader = PrePassSubShader(object.shader, subShaderIndex);
        if (subShader == nullptr)
            continue;
        const RenderNode& node = nodes.GetNode(object.nodeIndex);
        const int slot = object.materialSlot >> 1;
        SharedMaterialData* material = node.m_Materials != nullptr && slot < node.m_MaterialCount ? node.m_Materials[slot].sharedData : nullptr;
        if (material == nullptr)
            continue;
        SetNodeLightmapST(lightmaps, node);
        lodFade.Set(node.m_LODFade);
        const int lightingMode = PrePassLightingMode(node);
        Vector4f shVectors[kSHShaderVectorCount];
        SetupDeferredObjectSH(ambient, lightingMode, node, node.GetCustomProperties(slot), shVectors);
        sh.Set(batcher, passContext, shVectors, lightingMode != kLightingModeLightmapped);
        const uint32_t flags = PrePassFlagsWord(subShaderIndex, node);
        for (int p = 0; p < (int)subShader->m_Passes.size(); ++p)
        {
            Glimra::Pass* pass = subShader->m_Passes[p];
            if (pass == nullptr || pass->m_PassType != kShaderLightModePrepassFinal)
                continue;
            const BatchKey key = PrePassBatchKey(material, object.shader, pass, flags, node);
            // Unlike the base pass, this one compares the key alone: the objects' stencil marks
            // are not written again, so a change of layer does not split a batch.
            if (!haveLast || BatchKeyDiffers(key, last))
            {
                batcher.Flush();
                last = key;
                haveLast = true;
                SetLODCrossFadeKeyword(passContext, (flags & (1u << 16)) != 0);
                NodeBatcher::SetFlipWinding(builtins, (flags & (1u << 15)) != 0);
                batcher.ApplyPass(passContext, *material, object.shader, *pass, p, node.m_DrawFlags, false, false);
            }
            batcher.Add(object.nodeIndex, PrePassSubMesh(node, object));
        }
    }
    batcher.Flush();
    Instancing::SetBatchMode(passContext.keywords.bits[0], 0);
    PrePassRunCommandBuffers(camera, kCameraEventAfterFinalPass, passContext);
}

// Runs the whole path for one camera. The object list is sorted in place and the leftovers are
// rebuilt from empty. With no camera, node queue or device, or no normals buffer, the leftovers
// receive the full list and the three depth outputs keep their reset values, so the caller can
// draw everything another way.
void RenderLegacyDeferred(RenderLoopContext& context, dynamic_array<RenderObjectData>& objects, dynamic_array<RenderObjectData>& leftovers,
                          const CullResults& results, RenderTexture*& depthTexture, RenderTexture*& depthNormalsTexture, bool& depthIsOwnTarget,
                          ShaderPassContext& passContext)
{
    depthTexture = nullptr;
    depthNormalsTexture = nullptr;
    depthIsOwnTarget = false;
    leftovers.clear();
    if (context.m_Camera == nullptr || context.m_Nodes == nullptr || GetGfxDevicePtr() == nullptr)
    {
        leftovers.assign(objects.begin(), objects.end());
        return;
    }
    Camera& camera = *context.m_Camera;
    GfxDevice& device = GetGfxDevice();
    const RenderNodeQueue& nodes = *context.m_Nodes;

    // Distance buckets first unless the camera sorts materials first.
    const bool buckets = context.m_OpaqueSortMode != 2;
    // Sorting happens once, up front, so the base and final passes walk the objects in the same
    // order and gather similar batches.
    std::sort(objects.begin(), objects.end(),
              [&](const RenderObjectData& a, const RenderObjectData& b) { return LegacyDeferredOpaqueLess(a, b, nodes, buckets); });

    // The shadow fade: its centre and type for the shaders, and the fade vector the lights read.
    Vector4f fade(0.0f, 0.0f, 0.0f, 0.0f);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    if (results.m_ShadowCullData != nullptr)
    {
        Vector4f centreAndType;
        float shadowDistance = 0.0f, fadeDistance = 0.0f;
        // Without shadow culling data this block is skipped and the fade vector stays zero for the
        // lights.
        CalculateShadowFade(*results.m_ShadowCullData, centreAndType, shadowDistance, fadeDistance);
        CalculateShadowData(camera.GetFar(), fade, 1.0f, shadowDistance, fadeDistance);
        static const int fadeCentreIndex = PrePassBuiltinVector("zolva_ShadowFadeCenterAndType");
        static const int fadeIndex = PrePassBuiltinVector("zolva_LightmapFade");
        if (fadeCentreIndex >= 0)
            builtins.SetVectorParam(fadeCentreIndex, centreAndType);
        if (fadeIndex >= 0)
            builtins.SetVectorParam(fadeIndex, fade);
    }
    static const int ambientIndex = PrePassBuiltinVector("zolva_Ambient");
    if (RenderSettings* settings = GetRenderSettingsPtr(); settings != nullptr && ambientIndex >= 0)
    {
        ColorRGBAf ambient = settings->m_AmbientSkyColor;
        const PlayerSettings* player = GetPlayerSettingsPtr();
        // In colour space 1 the sky colour is converted to linear for red, green and blue; alpha
        // is passed on unchanged.
        if (player != nullptr && player->GetActiveColorSpace() == 1)
        {
            ambient.r = GammaToLinearSpace(ambient.r);
            ambient.g = GammaToLinearSpace(ambient.g);
            ambient.b = GammaToLinearSpace(ambient.b);
        }
        builtins.SetVectorParam(ambientIndex, Vector4f(ambient.r, ambient.g, ambient.b, ambient.a));
    }

    if (RenderTexture* target = camera.GetCurrentTargetTexture())
        target->Create();
    LightLayerStencilMap layers;
    // The bits are assigned once from the active lights and used at both ends: the base pass
    // writes them for an object's layer, and the lights test them for the layers they exclude.
    // Assigning them anew in between would make the marks already in the stencil meaningless.
    layers.AssignLayerStencilBits(ComputeLightLayerMask(results.m_ActiveLights));
    // The passes below set the stencil state themselves.
    const uint32_t stencilFlag = passContext.setStencilState;
    // The flag stays 0 through the base and lighting passes and is put back before the final pass.
    // An exit in between has to restore it, as the one for missing normals does.
    passContext.setStencilState = 0;

    MinMaxBox receivers = MinMaxBox::Empty();
    bool leftoverReceivesShadows = false;
    RenderTexture* normals = LegacyDeferredBasePass(context, objects, leftovers, layers, receivers, leftoverReceivesShadows, passContext);
    if (normals == nullptr)
    {
        // No buffers (no camera stack, or the pool refused): every object went to the leftovers.
        passContext.setStencilState = stencilFlag;
        return;
    }
    if (!receivers.IsEmpty())
    {
        // A flat receiver, such as a plane at y = 0, would give a box without height; the margin
        // makes it run from -0.01 to 0.01. An empty box is left alone so it remains recognisable
        // as empty.
        receivers.m_Min = receivers.m_Min - Vector3f(0.01f, 0.01f, 0.01f);
        receivers.m_Max = receivers.m_Max + Vector3f(0.01f, 0.01f, 0.01f);
    }

    // Leftovers that receive shadows (every leftover when the camera wants a depth texture) put
    // their depth in too, so screen-space shadows and the depth texture see them.
    const ActiveLights& active = results.m_ActiveLights;
    // Looks at the first active light alone, and the check for an empty list has to come first
    // because the others index into it.
    const bool firstLightShadowed = !active.lights.empty() && active.lights[0].lightType == kLightDirectional && active.lights[0].castsShadowsInView;
    const bool cameraDepth = (camera.GetDepthTextureMode() & 1) != 0;
    if (GetGraphicsCaps().hasDepthTexture && (cameraDepth || firstLightShadowed))
    {
        // The base pass's stencil marks belong to its own objects only.
        device.SetStencilState(PrePassStencil(device, false, 0xFF, 0xFF, kPrePassStencilAlways, kPrePassStencilKeep), 0);
        RenderForwardObjectsDepth(context, camera.GetCurrentTargetTexture(), leftovers, normals->GetColorSurface(), PrePassTargetDepth(camera), cameraDepth,
                                  passContext);
    }

    // The depth the lights read: the target's own depth texture, or on the OpenGL kinds of device a
    // copy of the target's depth ("Deferred Depth", shared with the deferred path).
    RenderTexture* target = camera.GetCurrentTargetTexture();
    uint32_t depthID = target != nullptr ? target->GetSecondaryTextureID() : 0;
    {
        // The leftovers' depth draw may have left other surfaces bound, so the normals and the
        // target's depth are bound again before the depth is copied.
        PrePassActivate(*normals, PrePassTargetDepth(camera));
        const Rectf rect = camera.GetPixelRect();
        TextureID copyID = 0;
        RenderDeferredDepthCopy(device, target != nullptr ? target->GetDepthFormat() : 2, (int)rect.width, (int)rect.height, &depthTexture, &copyID,
                                &depthIsOwnTarget);
        // A copy, when one was made, takes precedence over the target's own texture. If neither
        // exists the id stays 0, and the lighting pass binds its empty entry.
        if (copyID != 0)
            depthID = copyID;
    }

    // The lights, each looking for its map in the camera's cache or starting its shadow-map job
    // for the receivers' box.
    DeferredLightRecords records;
    // Minimum corner first, then maximum. With no receivers the box is still the empty one when it
    // is handed over.
    const float receiverBounds[6] = {receivers.m_Min.x, receivers.m_Min.y, receivers.m_Min.z, receivers.m_Max.x, receivers.m_Max.y, receivers.m_Max.z};
    CollectDeferredLights(records, active, &results, context.m_ShadowMapCache, receiverBounds, &context);
    RenderTexture* lightBuffer = LegacyDeferredLightingPass(context, records, depthID, normals, fade, layers, leftoverReceivesShadows, passContext);
    // The records hold what the lights' shadows need, so they are released after the lighting pass
    // has drawn them all.
    ReleaseDeferredLights(records);
    passContext.setStencilState = stencilFlag;
    // The lights have finished testing the marks by now. Clearing any earlier would take away the
    // layer and drawn bits they depend on.
    if (camera.GetClearStencilAfterLighting())
        device.Clear(kGfxClearStencil, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    LegacyDeferredFinalPass(context, objects, lightBuffer, camera.GetTargetIsHDR(), passContext);
    // The final pass ends with command buffers, so the camera's view and the normal winding are
    // set again for whoever draws next.
    device.SetViewMatrix(context.m_ViewMatrix);
    device.SetInvertWindingOrder(false);
}
