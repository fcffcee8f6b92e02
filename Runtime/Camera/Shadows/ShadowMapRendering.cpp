/*
 * Draws one light's shadow map from a prepared job record and hands the texture back.
 * RenderShadowMap takes a texture from the pool, waits for the matrix job before it reads the
 * matrices, and cuts the caster list into scratches for each split: a cascade, a cube face or the
 * spot frustum. For each split it sets the light's matrices and bias, runs the light's command
 * buffers around the pass and dispatches the scratches, which RenderShadowMapSplit draws, possibly
 * on other threads. The scratches borrow the caller's caster nodes and material slots, so both
 * must stay alive until the device has finished its async jobs.
 */
#include "Runtime/Camera/Shadows/ShadowMapRendering.h"

#include "Runtime/Camera/BillboardRenderer.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderingCommandBuffer.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/QualitySettings.h"

#include <algorithm>
#include <cmath>

namespace
{
    enum { kShadowMapFormatShadowmap = 3, kShadowFilterPoint = 0, kShadowFilterBilinear = 1 };
    const float kShadowSoftNormalBiasFactor = 3.65f;
    // Caster filters of a cube face up to this many casters live on the stack.
    constexpr int kShadowFaceMaskStackCount = 1024;

    int ShadowRenderVectorIndex(const char* name)
    {
        int index = -1;
        return LookupBuiltinVector(name, &index) ? index : -1;
    }
    // A name the built-in table does not know is skipped without an error, so a misspelt name
    // shows up only as a stale shader value.
    void ShadowRenderSetVector(GfxDevice& device, const char* name, const Vector4f& value)
    {
        const int index = ShadowRenderVectorIndex(name);
        if (index >= 0)
            device.GetBuiltinParamValues().SetVectorParam(index, value);
    }

    // Lights without command buffers cost only this test. The mask selects the passes a buffer is
    // meant for: -1 has every bit set, while a face, cascade or spot pass hands in its own bit.
    void ShadowRenderRunEvent(const ShadowMapJobHeader& header, int event, int mask, ShaderPassContext& state)
    {
        if (header.lightData == nullptr || header.lightData->commandBuffers == nullptr)
            return;
        header.lightData->GetCommandBuffers().Execute(event, mask, state, nullptr);
    }

    void ShadowRenderClear(GfxDevice& device)
    {
        // Depth 1 and white mean nothing was hit, so texels no caster covers hold the farthest
        // value in depth and colour formats alike.
        device.Clear(kGfxClearAll, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f), 1.0f, 0);
    }

    // Projection first: the view matrix recomputes the view-projection from it.
    void ShadowRenderSetMatrices(GfxDevice& device, const Matrix4x4f& view, const Matrix4x4f& projection)
    {
        device.SetProjectionMatrix(projection);
        device.SetViewMatrix(view);
    }

    // A caster view's billboard values: billboards turn to the light's view while its casters draw.
    void ShadowRenderSetBillboards(BillboardParamsScope& billboards, bool faceCameraPosition, const Matrix4x4f& view)
    {
        Matrix4x4f viewToWorld;
        // A view matrix that cannot be inverted leaves the eye at the origin; the view itself is
        // still handed on.
        const Vector3f eye = InvertMatrix4x4Full(view, viewToWorld) ? viewToWorld.GetPosition() : Vector3f(0.0f, 0.0f, 0.0f);
        billboards.Set(faceCameraPosition, view, eye);
    }

    // Near and far of a perspective projection (-(f+n)/(f-n), -2fn/(f-n) in the z row).
    void ShadowRenderNearFar(const Matrix4x4f& projection, float& nearPlane, float& farPlane)
    {
        // Solves the two z-row terms for the planes. With near 1 and far 3, a is -2 and b is -3,
        // so near is -3 / -3 = 1 and far is -3 / -1 = 3. An orthographic matrix does not fit these
        // formulas.
        const float a = projection.Get(2, 2), b = projection.Get(2, 3);
        nearPlane = b / (a - 1.0f);
        farPlane = b / (a + 1.0f);
    }

    // The scratches of one split, each with its slice of the casters.
    struct ShadowSplitScratches
    {
        // The size matches the upper clamp in CalculateShadowScratchCount; raising that clamp
        // alone would let RenderShadowMap write past this array.
        ShadowMapJobHeaderScratch* items[64];
        int count = 0;
    };

    void ShadowRenderDispatch(GfxDevice& device, ShadowMapJobHeader& header, ShadowSplitScratches& split, ShaderPassContext& state)
    {
        if (split.count == 0)
            return;
        // The state is copied at dispatch, after the before-pass event has run, so keyword or
        // property changes that event made to the state reach the casters of this split.
        CopyShaderStateToScratches(split.items, split.count, state);
        for (int i = 0; i < split.count; ++i)
            split.items[i]->Retain();
        device.ExecuteAsync(split.count, &RenderShadowMapSplit, reinterpret_cast<GfxDeviceAsyncCommand::ArgScratch**>(split.items), &header, JobFence());
    }

    // The matrix that takes world space to the split's clip space. The split picks a cube face or
    // a cascade and is clamped to the array; spot lights, and any type that is neither point nor
    // directional, ignore it.
    Matrix4x4f ShadowSplitViewProjection(const ShadowMapJobHeader& header, int split)
    {
        const ShadowViewProjection* vp = &header.spot;
        // Declared out here because vp may point at it until the multiply below.
        ShadowViewProjection cascade;
        if (header.lightType == kLightPoint)
            vp = &header.cubeFaces[std::clamp(split, 0, 5)];
        else if (header.lightType == kLightDirectional)
        {
            const ShadowCascadeInfo& info = header.cascades[std::clamp(split, 0, (int)kMaxShadowCascades - 1)];
            cascade.viewMatrix = info.viewMatrix;
            cascade.projMatrix = info.projMatrix;
            vp = &cascade;
        }
        Matrix4x4f out;
        MultiplyMatrices4x4(vp->projMatrix, vp->viewMatrix, out);
        return out;
    }
}

// Cascades fill the atlas row by row. With 2 columns and cells of 1024 texels, cascade 3 lands at
// column 1, row 1, so x and y are both 1024.
RectInt CalculateShadowCascadeViewport(const ShadowCascadeLayout& layout, int cascade)
{
    // Keeps the modulo and the division from dividing by zero when the layout was never filled in.
    const int columns = std::max(layout.columns, 1);
    RectInt rect;
    rect.x = (cascade % columns) * layout.cellWidth;
    rect.y = (cascade / columns) * layout.cellHeight;
    rect.width = layout.cellWidth;
    rect.height = layout.cellHeight;
    return rect;
}

int CalculateShadowScratchCount(int casterCount, int parallelJobCount)
{
    // Rounds up, so one caster more than a full scratch asks for a second one. No casters gives 0
    // here, which the clamp below lifts to 1: a split still gets one, empty, scratch.
    const int bySize = (std::max(casterCount, 0) + kShadowCastersPerScratch - 1) / kShadowCastersPerScratch;
    return std::clamp(std::min(std::max(parallelJobCount, 1), bySize), 1, 64);
}

void CopyShaderStateToScratches(ShadowMapJobHeaderScratch* const* scratches, int count, const ShaderPassContext& shaderState)
{
    for (int i = 0; i < count; ++i)
    {
        // Each scratch gets its own keywords and properties, so the caller may change its state
        // for the next split while earlier ones are still drawing. The stereo variants go off
        // because a shadow map is drawn from the light's single view.
        ShadowMapJobHeaderScratch& scratch = *scratches[i];
        scratch.keywords = shaderState.keywords;
        scratch.keywords.Disable(kShaderKeywordStereoInstancingOn);
        scratch.keywords.Disable(kShaderKeywordStereoMultiviewOn);
        scratch.properties = shaderState.sheet;
        scratch.commandBufferFlag = 0;
    }
}

void RenderShadowMapSplit(GfxDeviceAsyncCommand::ArgScratch* argScratch, const GfxDeviceAsyncCommand::Arg* arg)
{
    ShadowMapJobHeaderScratch* scratch = static_cast<ShadowMapJobHeaderScratch*>(argScratch);
    const ShadowMapJobHeader* header = static_cast<const ShadowMapJobHeader*>(arg);
    if (scratch == nullptr || header == nullptr || scratch->renderers == nullptr || scratch->materialSlots == nullptr)
        return;
    GfxDevice& device = scratch->device != nullptr ? *scratch->device : GetGfxDevice();
    // Casters must fill their triangles even when the camera draws in wireframe, so the mode is
    // switched off here and put back at the end.
    const bool savedWireframe = device.GetWireframe();
    device.SetWireframe(false);

    // A private state for this job; changes made while drawing do not leak into the scratch or
    // into other slices.
    ShaderPassContext state(kMemTempJobAlloc);
    state.keywords = scratch->keywords;
    state.sheet = scratch->properties;
    ShadowJobContext context;
    context.passContext = &state;
    context.dynamicBatching = scratch->dynamicBatching != 0;
    const bool instancing = scratch->instancing != 0;
    // Computed from the record here, so the matrix job must have finished before a scratch is
    // dispatched.
    const Matrix4x4f viewProjection = ShadowSplitViewProjection(*header, scratch->splitIndex);

    if (header->lightType == kLightDirectional)
        RenderShadowCasters(scratch->splitIndex, device, context, scratch->casters, *scratch->materialSlots, *scratch->renderers, viewProjection,
                            instancing);
    else if (header->lightType == kLightPoint)
    {
        // Only the face's four side planes: near and far are not tested.
        Plane planes[6];
        ExtractProjectionPlanes(viewProjection, planes);
        const int count = (int)scratch->casters.size();
        uint8_t stackMasks[kShadowFaceMaskStackCount];
        // The heap is used only above 1024 casters, and the pointer comparison after drawing
        // decides whether there is anything to free.
        uint8_t* masks = count <= kShadowFaceMaskStackCount ? stackMasks : static_cast<uint8_t*>(ZOLVA_MALLOC(kMemTempAlloc, (size_t)count));
        const uint32_t nodeCount = scratch->renderers->GetNodeCount();
        for (int i = 0; i < count; ++i)
        {
            const ShadowCasterEntry& caster = scratch->casters[(size_t)i];
            // The mask starts at 0, so a caster whose node index is negative or past the queue's
            // end is left out of the face instead of reading a bad node.
            masks[i] = 0;
            if (caster.rendererIndex < 0 || (uint32_t)caster.rendererIndex >= nodeCount)
                continue;
            const AABB& box = scratch->renderers->GetNode((uint32_t)caster.rendererIndex).m_WorldAABB;
            masks[i] = BoxInsidePlanes(box, planes, 4) ? 1 : 0;
        }
        // The masks do the choosing for the face, which is why the split passed here is 0 and not
        // the face number.
        RenderShadowCasters(0, device, context, scratch->casters, *scratch->materialSlots, *scratch->renderers, viewProjection, instancing, masks);
        if (masks != stackMasks)
            ZOLVA_FREE(kMemTempAlloc, masks);
    }
    else
        RenderShadowCasters(0, device, context, scratch->casters, *scratch->materialSlots, *scratch->renderers, viewProjection, instancing);
    device.SetWireframe(savedWireframe);
}

// Returns the filled map, which is not given back to the pool here, or null after logging an
// error. The null returns all come before the stereo, back-face and matrix state is touched, so a
// failed call leaves those as they were.
RenderTexture* RenderShadowMap(ShadowMapJobHeader& header, ShaderPassContext& shaderState, const ShadowMapRenderInput& input)
{
    if (input.device == nullptr || input.casterNodes == nullptr || input.casters == nullptr || input.slots == nullptr)
    {
        ErrorString("Shadow map rendering needs a device and the caster lists");
        return nullptr;
    }
    GfxDevice& device = *input.device;
    RenderBufferManager* pool = input.pool != nullptr ? input.pool : GetRenderBufferManagerPtr();
    if (pool == nullptr)
    {
        ErrorString("Shadow map rendering needs the temporary render-texture pool");
        return nullptr;
    }
    if (header.shadowMapWidth <= 0 || header.shadowMapHeight <= 0)
    {
        ErrorStringFormat("Shadow map size %dx%d cannot be rendered", header.shadowMapWidth, header.shadowMapHeight);
        return nullptr;
    }

    // 1. The texture.
    const int stereoMode = device.GetSinglePassStereo();
    // Stereo rendering or a depth-only request overrides the record's depth code with 1.
    const int depthCode = stereoMode != 0 || input.singlePassDepthOnly ? 1 : header.depthBufferCode;
    RenderTexture* texture = pool->GetTempBuffer(header.shadowMapWidth, header.shadowMapHeight, depthCode, header.renderTextureFormat, 1,
                                                 header.cubeMap ? TempBufferFlags::kCube : 0u, 1, 0);
    if (texture == nullptr)
    {
        ErrorString("The shadow map texture could not be created; the light renders without shadows");
        return nullptr;
    }
    texture->SetName("Shadowmap");
    const bool bilinear = header.renderTextureFormat == kShadowMapFormatShadowmap &&
                          (input.softShadowCapability || header.useCascadedShadowMaps || header.shadowType == 2);
    texture->SetFilterMode(bilinear ? kShadowFilterBilinear : kShadowFilterPoint);
    texture->ApplySettings();
    // The pool's texture may not exist on the device yet. If creating it fails it goes back to the
    // pool, since the caller gets null and could not release it.
    if (!texture->IsCreated() && !texture->Create())
    {
        ErrorString("The shadow map texture could not be created; the light renders without shadows");
        pool->ReleaseTempBuffer(texture);
        return nullptr;
    }

    // 2. The matrices.
    SyncFence(header.matricesFence);

    // 3. Built-in values of the light.
    const float biasScale = input.deviceDoublesBias ? 2.0f : 1.0f;
    if (header.lightType == kLightPoint)
    {
        float nearPlane = 0.0f, farPlane = 0.0f;
        ShadowRenderNearFar(header.cubeFaces[0].projMatrix, nearPlane, farPlane);
        const Vector3f& p = header.lightPosition;
        ShadowRenderSetVector(device, "_LightPositionRange", Vector4f(p.x, p.y, p.z, 1.0f / header.lightRange));
        // The first two terms rebuild depth from a distance along a face's axis. With near 1 and
        // far 3 both are -1.5: at distance 1 the result -1.5 + 1.5 / 1 is 0, at 3 it is -1.5 + 1.5
        // / 3 = -1, so the sign is the shader's concern.
        ShadowRenderSetVector(device, "_LightProjectionParams",
                              Vector4f(farPlane / (nearPlane - farPlane), nearPlane * farPlane / (nearPlane - farPlane), header.shadowBias, 0.97f));
        ShadowRenderSetVector(device, "_WorldSpaceLightPos0", Vector4f(p.x, p.y, p.z, 1.0f));
        ShadowRenderSetVector(device, "zolva_LightShadowBias", Vector4f(header.shadowBias * biasScale, 0.0f, 0.0f, 0.0f));
    }
    else if (header.lightType == kLightDirectional)
    {
        const Vector3f& d = header.lightDirection;
        // A w of 0 marks a direction, where point and spot lights pass a position with w 1. The
        // bias follows per cascade, as it depends on each cascade's projection and texel size.
        ShadowRenderSetVector(device, "_WorldSpaceLightPos0", Vector4f(d.x, d.y, d.z, 0.0f));
    }
    else
    {
        const Vector3f& p = header.lightPosition;
        ShadowRenderSetVector(device, "_WorldSpaceLightPos0", Vector4f(p.x, p.y, p.z, 1.0f));
    }

    // 4. Scratches: per split, slices of the casters.
    const int splitCount = header.lightType == kLightPoint ? 6 : header.lightType == kLightDirectional ? std::clamp(header.cascadeCount, 1, (int)kMaxShadowCascades) : 1;
    const int casterCount = (int)input.casters->size();
    const int perSplit = CalculateShadowScratchCount(casterCount, input.parallelJobCount);
    // Rounds down, and the last slice takes the rest. Ten casters in 3 scratches give slices of 3,
    // 3 and 4. Each split repeats the whole list, because a caster can fall into several cascades
    // or faces.
    const int sliceSize = casterCount / perSplit;
    ShadowSplitScratches splits[6];
    for (int s = 0; s < splitCount; ++s)
        for (int k = 0; k < perSplit; ++k)
        {
            ShadowMapJobHeaderScratch* scratch = ZOLVA_NEW(ShadowMapJobHeaderScratch, kMemTempJobAlloc)(kMemTempJobAlloc);
            scratch->device = &device;
            scratch->renderers = input.casterNodes;
            scratch->materialSlots = input.slots;
            scratch->splitIndex = s;
            scratch->dynamicBatching = input.enableDynamicBatching ? 1 : 0;
            scratch->instancing = input.instancing ? 1 : 0;
            const int begin = k * sliceSize;
            const int end = k == perSplit - 1 ? casterCount : begin + sliceSize;
            scratch->casters.reserve((size_t)(end - begin));
            for (int c = begin; c < end; ++c)
                scratch->casters.push_back((*input.casters)[(size_t)c]);
            splits[s].items[splits[s].count++] = scratch;
        }

    // 5. Stereo off and the back-face flag for cube faces.
    ShaderKeyword stereoKeyword = kShaderKeywordOverflow;
    if (stereoMode != 0)
    {
        // The keyword is remembered so that exactly the one switched off here is switched on again
        // at the end.
        stereoKeyword = stereoMode == 1 ? kShaderKeywordSinglePassStereo : stereoMode == 2 ? kShaderKeywordStereoInstancingOn : kShaderKeywordStereoMultiviewOn;
        device.SetSinglePassStereo(0);
        shaderState.keywords.Disable(stereoKeyword);
    }
    const bool savedBackface = device.GetUserBackfaceMode();
    // The camera's billboard values come back when the map is done.
    BillboardParamsScope billboards(shaderState.keywords, device.GetBuiltinParamValues());
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool billboardsFaceCamera = quality != nullptr && quality->GetCurrent().billboardsFaceCameraPosition;
    device.SetUserBackfaceMode(header.lightType == kLightPoint);

    if (header.lightType == kLightPoint)
    {
        // 6. Faces: each cleared, event 0 once before the first.
        for (int face = 0; face < 6; ++face)
        {
            RenderTexture::SetActive(texture, 0, face);
            ShadowRenderClear(device);
            // Runs once per map, when face 0 is already bound and cleared, so what its command
            // buffers draw is not wiped by that clear.
            if (face == 0)
                ShadowRenderRunEvent(header, kShadowLightEventBeforeShadowMap, -1, shaderState);
            // Matrices and billboards are set before the event, so the light's command buffers
            // already see the face's view.
            ShadowRenderSetMatrices(device, header.cubeFaces[face].viewMatrix, header.cubeFaces[face].projMatrix);
            ShadowRenderSetBillboards(billboards, billboardsFaceCamera, header.cubeFaces[face].viewMatrix);
            ShadowRenderRunEvent(header, kShadowLightEventBeforeShadowPass, 1 << face, shaderState);
            ShadowRenderDispatch(device, header, splits[face], shaderState);
            ShadowRenderRunEvent(header, kShadowLightEventAfterShadowPass, 1 << face, shaderState);
        }
    }
    else if (header.lightType == kLightDirectional)
    {
        // 7. Cascades into their atlas cells.
        RenderTexture::SetActive(texture);
        // Clears the whole atlas once, before a viewport narrows drawing to a cell. Cells of
        // cascades that are skipped below therefore stay empty.
        ShadowRenderClear(device);
        ShadowRenderRunEvent(header, kShadowLightEventBeforeShadowMap, -1, shaderState);
        // The larger normal bias applies only when soft cascaded shadows are really in use: one
        // missing condition keeps the plain value.
        const bool softNormalBias = header.shadowType == 2 && input.softShadowCapability && header.useCascadedShadowMaps && header.hasShadows &&
                                    header.hasSoftShadows && !input.deviceDisablesSoftShadows && header.qualityShadows > 1 && header.shadowDistance > 0.0f;
        const float normalBias = header.shadowNormalBias * (softNormalBias ? kShadowSoftNormalBiasFactor : 1.0f);
        for (int cascade = 0; cascade < splitCount; ++cascade)
        {
            const ShadowCascadeInfo& info = header.cascades[cascade];
            // A skipped cascade runs no events and dispatches nothing; its scratches are still
            // released at the end.
            if (!info.rendered)
                continue;
            ShadowRenderSetMatrices(device, info.viewMatrix, info.projMatrix);
            ShadowRenderSetBillboards(billboards, billboardsFaceCamera, info.viewMatrix);
            // Scaling by the projection's depth term turns the bias into clip depth: 0.05 with a
            // term of -0.02 gives 0.001. The normal bias grows with the smaller texel side, so
            // coarse cascades push casters further.
            ShadowRenderSetVector(device, "zolva_LightShadowBias",
                                  Vector4f(-header.shadowBias * info.projMatrix.Get(2, 2), 1.0f, normalBias * std::min(info.texelSize.x, info.texelSize.y), 0.0f));
            const RectInt cell = CalculateShadowCascadeViewport(header.layout, cascade);
            device.SetViewport(cell);
            // A lone cascade is drawn one texel short of each edge, so a 1024 cell has 1022
            // drawable texels a side and its rim keeps the cleared value.
            const bool single = splitCount == 1;
            // Cascade bits start above the six face bits, which end at 0x20: cascades 0 to 3 use
            // 0x40, 0x80, 0x100 and 0x200.
            const int mask = 0x40 << cascade;
            ShadowRenderRunEvent(header, kShadowLightEventBeforeShadowPass, mask, shaderState);
            // After the event: a clear in its command buffers turns scissoring off again.
            if (single)
                device.SetScissorRect(RectInt{cell.x + 1, cell.y + 1, cell.width - 2, cell.height - 2});
            ShadowRenderDispatch(device, header, splits[cascade], shaderState);
            ShadowRenderRunEvent(header, kShadowLightEventAfterShadowPass, mask, shaderState);
            if (single)
                device.DisableScissor();
        }
    }
    else
    {
        // 8. One spot frustum.
        RenderTexture::SetActive(texture);
        ShadowRenderClear(device);
        ShadowRenderRunEvent(header, kShadowLightEventBeforeShadowMap, -1, shaderState);
        ShadowRenderSetMatrices(device, header.spot.viewMatrix, header.spot.projMatrix);
        ShadowRenderSetBillboards(billboards, billboardsFaceCamera, header.spot.viewMatrix);
        // The sign follows the depth direction. A bias of 0.05 on a device that doubles it becomes
        // 0.1, or -0.1 with reversed depth.
        ShadowRenderSetVector(device, "zolva_LightShadowBias",
                              Vector4f(header.shadowBias * biasScale * (header.reversedDepth ? -1.0f : 1.0f), 0.0f, 0.0f, 0.0f));
        ShadowRenderRunEvent(header, kShadowLightEventBeforeShadowPass, kShadowPassMaskSpot, shaderState);
        ShadowRenderDispatch(device, header, splits[0], shaderState);
        ShadowRenderRunEvent(header, kShadowLightEventAfterShadowPass, kShadowPassMaskSpot, shaderState);
    }

    // 9. Event 1, then everything back as it was.
    ShadowRenderRunEvent(header, kShadowLightEventAfterShadowMap, -1, shaderState);
    // Must come before the releases below: the jobs read the scratches, and through them the
    // caller's nodes and slots, until this returns.
    device.FinishAsyncJobs();
    for (int s = 0; s < splitCount; ++s)
        for (int k = 0; k < splits[s].count; ++k)
        {
            splits[s].items[k]->Release();
        }
    // The back-face mode, stereo mode and stereo keyword return to the values saved above, so the
    // camera's own passes continue unchanged.
    device.SetUserBackfaceMode(savedBackface);
    if (stereoMode != 0)
    {
        device.SetSinglePassStereo(stereoMode);
        shaderState.keywords.Enable(stereoKeyword);
    }
    return texture;
}
