/*
 * Finds the casters of a shadowed light, starts the job that prepares its shadow map, draws the
 * casters into that map and sets the values that receiving shaders read. StartShadowMapJob takes
 * casters from the light's own culling when the cull results carry shadow data, and otherwise from
 * the camera's node queue. The header it returns goes to RenderShadowMapOfJob, which waits for the
 * matrices, gives each node a mask of the cascades or faces it is drawn in, and renders.
 * SetLightShadowValues is the receiving side and needs the map's binding and matrix. The state
 * kept between calls is a table of shader name lookups.
 */
#include "Runtime/Camera/RenderLoops/RenderLoopShadows.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingDispatch.h"
#include "Runtime/Camera/CullingFilters.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/Shadows/ShadowMapRendering.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>

namespace
{
    // The built-ins a receiving pass sets, looked up once: passes set them per draw state change.
    struct ShadowReceiverBuiltins
    {
        // The index -1 means that no built-in was found; the setters below test for it before
        // writing.
        int worldToShadow0 = -1, lightPositionRange = -1, lightProjectionParams = -1, lightShadowData = -1, lightmapFade = -1;
        int offsets[4] = {-1, -1, -1, -1};
        int shadowMapTexture = -1;

        ShadowReceiverBuiltins()
        {
            LookupBuiltinMatrix("zolva_WorldToShadow0", &worldToShadow0);
            LookupBuiltinVector("_LightPositionRange", &lightPositionRange);
            LookupBuiltinVector("_LightProjectionParams", &lightProjectionParams);
            LookupBuiltinVector("_LightShadowData", &lightShadowData);
            LookupBuiltinVector("zolva_LightmapFade", &lightmapFade);
            static const char* const kOffsets[4] = {"_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3"};
            for (int i = 0; i < 4; ++i)
                LookupBuiltinVector(kOffsets[i], &offsets[i]);
            // Unlike the fields above, this is a property name ID for the sheet, not an index into
            // the built-in values.
            shadowMapTexture = PropertyNameToID("_ShadowMapTexture");
        }
    };
    const ShadowReceiverBuiltins& GetShadowReceiverBuiltins()
    {
        // The first call runs the lookups and later calls reuse them. C++ guarantees that a local
        // static is constructed once, even when threads race to the first call.
        static const ShadowReceiverBuiltins builtins;
        return builtins;
    }
    void ShadowReceiverSetVector(BuiltinShaderParamValues& values, int index, const Vector4f& value)
    {
        // A name without an index is skipped, so callers can set every vector without testing each
        // one.
        if (index >= 0)
            values.SetVectorParam(index, value);
    }
}

// The texture goes to the sheet in passContext while the matrix and vectors go to values, so both
// must belong to the draws that will receive the shadow.
void SetLightShadowValues(const SharedLightData& data, const TextureBindingInfo& shadowMap, const Matrix4x4f& worldToShadow0, const Vector4f& shadowData,
                          ShaderPassContext& passContext, BuiltinShaderParamValues& values)
{
    const ShadowReceiverBuiltins& names = GetShadowReceiverBuiltins();
    if (names.worldToShadow0 >= 0)
        values.SetMatrixParam(names.worldToShadow0, worldToShadow0);
    FastTexturePropertyName name(names.shadowMapTexture);
    passContext.sheet.SetTextureFromBindingInfo(name, shadowMap);
    if (data.m_Type == kLightPoint)
    {
        const float range = data.GetRange();
        const Vector3f p = data.lightToWorld.GetPosition();
        // The fourth component is the reciprocal of the range, so a shader can scale distances to
        // 0..1 with a multiply. A zero range gives 0 instead of a division by zero.
        ShadowReceiverSetVector(values, names.lightPositionRange, Vector4f(p.x, p.y, p.z, range > 0.0f ? 1.0f / range : 0.0f));
        // The far plane lies 1% beyond the range. With range 10 and a light near plane of 0.2, n
        // is 10.1 and nearPlane is max(0.2, min(0.1, 0.1)) = 0.2.
        const float n = range * 1.01f;
        const float nearPlane = std::max(data.m_Shadows.m_NearPlane, std::min(range * 0.01f, 0.1f));
        // The first two terms, x and y, turn a distance d into depth as -x + y / d, which is 0 at
        // nearPlane and 1 at n. For 0.2 and 10.1 they are about -1.020 and -0.204.
        ShadowReceiverSetVector(values, names.lightProjectionParams, Vector4f(n / (nearPlane - n), n * nearPlane / (nearPlane - n), data.m_Shadows.m_Bias, 0.97f));
    }
    ShadowReceiverSetVector(values, names.lightShadowData, shadowData);
    ShadowReceiverSetVector(values, names.lightmapFade, shadowData);
    // The offsets are in texture coordinates: a texel size of 1/1024 gives h = 1/2048. Bit 0 of
    // the offset index selects the sign in x and bit 1 the sign in y, so the four samples surround
    // the centre.
    const float h = 0.5f * shadowMap.texelSize[0], v = 0.5f * shadowMap.texelSize[1];
    ShadowReceiverSetVector(values, names.offsets[0], Vector4f(-h, -v, 0.0f, 0.0f));
    ShadowReceiverSetVector(values, names.offsets[1], Vector4f(h, -v, 0.0f, 0.0f));
    ShadowReceiverSetVector(values, names.offsets[2], Vector4f(-h, v, 0.0f, 0.0f));
    ShadowReceiverSetVector(values, names.offsets[3], Vector4f(h, v, 0.0f, 0.0f));
}

bool LightCastsShadowsInView(const ActiveLight* light)
{
    // The null tests come first because the later terms read through both pointers; a missing
    // light or missing light data counts as casting nothing.
    return light != nullptr && light->castsShadowsInView && light->lightData != nullptr && light->lightData->m_Shadows.m_Type != kShadowTypeNone;
}

namespace
{
    // The nodes of the camera's queue that cast shadows (cast mode, bits 6-7, not off).
    bool NodeCastsShadows(const RenderNode& node) { return ((node.m_Flags >> 6) & 3u) != 0; }
}

// An empty queue, or one without casters, returns an empty box and count 0, so callers must look
// at count before they use the bounds.
ShadowCasterBounds MeasureShadowCasters(const RenderNodeQueue& queue)
{
    ShadowCasterBounds out;
    for (uint32_t n = 0; n < queue.GetNodeCount(); ++n)
    {
        const RenderNode& node = queue.GetNode(n);
        if (!NodeCastsShadows(node) || node.m_MaterialCount == 0)
            continue;
        const AABB& box = node.m_WorldAABB;
        // Two opposite corners are enough to enclose an axis-aligned box. Centre (0, 1, 0) with
        // extent (1, 2, 1) adds (-1, -1, -1) and (1, 3, 1).
        out.bounds.Encapsulate(box.GetCenter() - box.GetExtent());
        out.bounds.Encapsulate(box.GetCenter() + box.GetExtent());
        ++out.count;
    }
    return out;
}

namespace
{
    // The light's caster culling over the cull's renderer lists: the lists and bounds go into
    // light (index arrays from storage). False when the cull has no shadow data to cull with.
    bool CullLightShadowCasters(const CullResults& results, const ActiveLight& active, ShadowCasterCullingLight& light, dynamic_array<int>& storage)
    {
        const ShadowCullData* cullData = results.m_ShadowCullData;
        // Returning false here makes StartShadowMapJob fall back to the camera's queue; light and
        // storage are still untouched at this point.
        if (cullData == nullptr || !cullData->useShadows || cullData->lists == nullptr || active.lightData == nullptr)
            return false;
        const SharedLightData& data = *active.lightData;
        light.lightType = data.m_Type;
        light.position = data.lightToWorld.GetPosition();
        light.direction = NormalizeSafe(data.lightToWorld.GetAxisZ());
        light.range = data.GetRange();
        light.spotAngle = data.m_SpotAngle;
        light.worldToLight = data.worldToLight;
        light.cullingMask = data.m_CullingMask;
        light.excludeLightmapped = ExcludesLightmappedCasters(data, false);
        std::copy(cullData->camera.layerShadowCullDistances, cullData->camera.layerShadowCullDistances + kLayerCount, light.layerShadowCullDistances);
        // Asks the culling for the box around the kept casters, which StartShadowMapJob passes on
        // as the job's caster bounds.
        light.needsCasterBounds = true;
        // All renderer lists share one index array, sized for the case where the light keeps every
        // renderer. Counts of 3, 0 and 5 need 8 entries, with slices starting at 0, 3 and 3.
        // Negative counts are taken as zero in both loops, which must agree.
        size_t total = 0;
        for (int l = 0; l < kRendererListCount; ++l)
            total += size_t(std::max(0, cullData->lists[l].count));
        // The array gets its full size before any slice is made, because a later reallocation
        // would leave the slices pointing at freed memory.
        storage.resize_uninitialized(total);
        size_t at = 0;
        for (int l = 0; l < kRendererListCount; ++l)
        {
            const int count = std::max(0, cullData->lists[l].count);
            light.casterLists[l] = CullingIndexList{storage.data() + at, 0, count};
            at += size_t(count);
        }
        light.casterBounds = MinMaxBox::Empty();
        ScheduleShadowCasterCulling(nullptr, JobFence(), *cullData, results.m_SceneCullingParameters, &light, 0, 1);
        // The caller reads the lists and bounds right after this function returns, and the culling
        // writes into the caller's light and storage, so it has to finish here.
        SyncFence(light.fence);
        return true;
    }
}

ShadowMapJobHeader* StartShadowMapJob(const RenderLoopContext& context, const ActiveLight& light, const CullResults* results)
{
    const QualitySettings* quality = GetQualitySettingsPtr();
    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const BuildSettings* build = GetBuildSettingsPtr();
    // These are dereferenced below without further tests. Null means that the light gets no map,
    // so callers must handle it.
    if (quality == nullptr || graphics == nullptr || build == nullptr || light.lightData == nullptr || context.m_Camera == nullptr)
        return nullptr;
    const Camera& camera = *context.m_Camera;
    ShadowMapPrepareInput input = {};
    input.light = light.lightData;

    // The input points into these locals, so they are declared outside the branch and live until
    // the PrepareShadowMap call.
    ShadowCasterCullingLight culled;
    dynamic_array<int> casterIndices(kMemTempJobAlloc);
    ShadowCasterRenderers casterRenderers;
    for (dynamic_array<RenderNodeFillItem>& items : casterRenderers.perType)
        items.set_memory_label(kMemTempJobAlloc);
    if (results != nullptr && CullLightShadowCasters(*results, light, culled, casterIndices))
    {
        input.casterBounds = culled.casterBounds;
        input.casterLists = culled.casterLists;
        input.rendererLists = results->m_ShadowCullData->lists;
        input.casters = &casterRenderers;
    }
    else
    {
        // The camera's queue is needed only on this fallback path; with the light's own culling
        // the context may have no nodes.
        if (context.m_Nodes == nullptr)
            return nullptr;
        const ShadowCasterBounds casters = MeasureShadowCasters(*context.m_Nodes);
        // Stopping here also keeps the empty box from reaching the preparation as caster bounds.
        if (casters.count == 0)
            return nullptr;
        input.casterBounds = casters.bounds;
        input.casterNodeCount = casters.count;
    }
    input.camera.worldToCamera = camera.GetWorldToCameraMatrix();
    input.camera.projection = camera.GetProjectionMatrix();
    input.camera.position = context.m_CameraPosition;
    input.camera.nearPlane = camera.GetNear();
    input.camera.farPlane = camera.GetFar();
    input.camera.fieldOfView = camera.GetFov();
    input.camera.orthographic = camera.GetOrthographic();
    const Rectf pixels = camera.GetPixelRect();
    input.camera.viewportPixels = Vector2f(pixels.width, pixels.height);
    input.lightExtent = Vector2f(light.screenRects[0].z, light.screenRects[0].w);
    input.quality = &quality->GetCurrent();
    input.tier = &graphics->GetActiveTierSettings();
    input.caps = &GetGraphicsCaps();
    input.reversedDepth = GetGfxDevice().UsesReversedDepth();
    input.buildHasShadows = build->hasShadows;
    input.buildHasSoftShadows = build->hasSoftShadows;
    // The preparation may leave work to a job, which is why RenderShadowMapOfJob syncs the
    // header's fence before it uses the matrices.
    input.scheduleJob = true;
    return PrepareShadowMap(input);
}

// Draws the light's casters (the camera's casting nodes, each in the cascades it reaches)
// into its map.
RenderTexture* RenderShadowMapOfJob(const RenderLoopContext& context, ShadowMapJobHeader& header, const Plane* cameraPlanes,
                                           ShaderPassContext& passContext, GfxDevice& device)
{
    // Must come before the cascade masks and the rendering, which depend on the matrices the job
    // writes into the header.
    SyncFence(header.matricesFence);
    // The header's own caster nodes win when the light's culling produced them. Without them
    // context.m_Nodes must not be null.
    const RenderNodeQueue& queue = header.casterNodes != nullptr ? *header.casterNodes : *context.m_Nodes;
    const uint32_t count = queue.GetNodeCount();
    // One byte per node, indexed like the queue. Each set bit is one cascade or face to draw the
    // node in, and 0 leaves it out.
    dynamic_array<uint8_t> masks(kMemTempJobAlloc);
    masks.resize_initialized(count, 0);
    // Only directional lights test each node's box against cascades. Other lights give all nodes
    // the same mask: the six low bits (0x3F) for a point light, bit 0 for the rest.
    if (header.lightType == kLightDirectional)
    {
        dynamic_array<AABB> boxes(kMemTempJobAlloc);
        boxes.resize_uninitialized(count);
        for (uint32_t n = 0; n < count; ++n)
            boxes[n] = queue.GetNode(n).m_WorldAABB;
        // The camera's frustum: the culling results' planes, else the job's camera matrices.
        Plane planes[6];
        // The array passed in must hold at least six planes.
        if (cameraPlanes != nullptr)
            std::copy(cameraPlanes, cameraPlanes + 6, planes);
        else
        {
            Matrix4x4f viewProjection;
            // Projection times world-to-camera gives planes in world space, the same space as the
            // node boxes.
            MultiplyMatrices4x4(header.camera.projection, header.camera.worldToCamera, viewProjection);
            ExtractProjectionPlanes(viewProjection, planes);
        }
        CalculateCasterCascadeMasks(header, boxes.data(), (int)count, planes, masks.data());
    }
    else
        std::fill(masks.begin(), masks.end(), uint8_t(header.lightType == kLightPoint ? 0x3F : 1));
    // Runs after the masks are filled, since both branches above write masks without looking at
    // the cast mode and would overwrite these zeros.
    for (uint32_t n = 0; n < count; ++n)
        if (!NodeCastsShadows(queue.GetNode(n)))
            masks[n] = 0;
    dynamic_array<Vector3f> centres(kMemTempJobAlloc);
    dynamic_array<ShadowCasterEntry> casters(kMemTempJobAlloc);
    dynamic_array<ShadowCasterMaterialSlot> slots(kMemTempJobAlloc);
    CollectShadowCasterEntries(queue, 0, centres, casters, slots, masks.data());
    // The input borrows the queue and the local arrays by pointer, so they must stay unchanged
    // until RenderShadowMap returns.
    ShadowMapRenderInput input;
    input.device = &device;
    input.casterNodes = &queue;
    input.casters = &casters;
    input.slots = &slots;
    const BuildSettings* build = GetBuildSettingsPtr();
    // Without build settings dynamic batching is off.
    input.enableDynamicBatching = build != nullptr && build->enableDynamicBatching;
    input.softShadowCapability = GetGraphicsCaps().hasNativeShadowCompare;
    return RenderShadowMap(header, passContext, input);
}
