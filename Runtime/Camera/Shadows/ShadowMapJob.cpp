/*
 * Turns one light and its culled casters into the reference-counted job header that a shadow-map
 * render works from. Preparation rejects lights that would draw nothing, waits for caster culling,
 * groups the surviving renderers by type and writes them into a node queue owned by the header.
 * Cascade splits come next, then the map size, which reads the resolution fields stored just
 * before it. The matrices are computed last because their job reads the filled header; destroying
 * the header waits for that job. An atomic bit mask shared by the whole process decides which
 * renderer types are collected.
 */
#include "Runtime/Camera/Shadows/ShadowMapJob.h"

#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/SceneNode.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>

namespace
{
// Doubles from 1 until x is reached, so 1500 gives 2048, 2048 stays 2048, and zero or less gives
// 1. The bound at twice the maximum size ends the loop for huge requests and keeps the result
// within an int.
int ShadowSizeNextPowerOfTwo(int64_t x)
{
    int64_t p = 1;
    while (p < x && p < (int64_t)kShadowMapMaxSize * 2)
        p <<= 1;
    return (int)p;
}

// A pixel count as the size rules truncate it; non-finite or negative counts are none.
int64_t ShadowSizeTrunc(float x)
{
    if (!std::isfinite(x) || x <= 0.0f)
        return 0;
    // Clamping while still in floating point keeps the conversion defined, since casting a float
    // too large for int64_t is undefined behaviour.
    return (int64_t)std::min(x, (float)kShadowMapMaxSize * 16.0f);
}

// Checks the inner split points against their left neighbour: strictly increasing, finite and
// below 1. The caller must have set fractions[0]. With a count of 1 there are no inner points and
// the answer is true.
bool ShadowSizeFractionsValid(const float* fractions, int count)
{
    for (int k = 1; k < count; ++k)
    {
        const float f = fractions[k];
        if (!std::isfinite(f) || f <= fractions[k - 1] || f >= 1.0f)
            return false;
    }
    return true;
}

// One bit per renderer type, set while that type casts shadows. It starts with the lowest
// kShadowCasterRendererTypeCount types enabled.
std::atomic<uint32_t> gShadowCasterRendererTypes{(1u << kShadowCasterRendererTypeCount) - 1u};

void ShadowMapMatricesJobFunc(void* userData)
{
    // The header passed as user data stays alive for the whole job because its destructor waits on
    // the fence this job signals.
    ComputeShadowMatricesJob(static_cast<ShadowMapJobHeader*>(userData));
}
} // namespace

ShadowMapJobHeader::ShadowMapJobHeader(SharedLightData& light)
    : memLabel(MemLabelId(kMemTempJobAlloc).identifier), refCount(1), lightData(&light), shadowProjection(0), shadowMapWidth(0), shadowMapHeight(0), cubeMap(false),
      resolutionShift(0), customResolution(0), shadowNearPlaneOffset(0.0f), renderTextureFormat(0), depthBufferCode(1), camera(),
      casterBounds(MinMaxBox::Empty()), lightType(light.m_Type), lightRange(0.0f), shadowType(0), shadowBias(0.0f), shadowNormalBias(0.0f),
      shadowNearPlane(0.0f), spotAngle(0.0f), lightPosition(0.0f, 0.0f, 0.0f), lightDirection(0.0f, 0.0f, 1.0f), lightToWorld(Matrix4x4f::kIdentity),
      cascadeCount(1), layout(), currentCascade(0), splits(), cascades(), cubeFaces(), spot(), useCascadedShadowMaps(false), hasShadows(false),
      hasSoftShadows(false), reversedDepth(false), qualityShadows(0), shadowDistance(0.0f), matricesFence(), casterNodes(nullptr)
{
    // The header keeps its own reference, so the light data outlives the caller's use of it until
    // the destructor releases it.
    light.Retain();
    for (int i = 0; i < kMaxShadowCascades; ++i)
    {
        worldToShadow[i].SetIdentity();
        // A w of minus infinity marks a sphere that is not set: no distance compares below it.
        cascadeSpheres[i] = Vector4f(0.0f, 0.0f, 0.0f, -std::numeric_limits<float>::infinity());
    }
}

ShadowMapJobHeader::~ShadowMapJobHeader()
{
    // The wait has to come first. The matrices job works on this object, and freeing the queue,
    // the light or the header earlier would leave it with dangling pointers.
    SyncFence(matricesFence);
    if (casterNodes != nullptr)
        ZOLVA_DELETE(casterNodes, kMemTempJobAlloc);
    lightData->Release();
}

void ShadowMapJobHeader::Release()
{
    // Acquire-release ordering makes the writes of threads that dropped their references earlier
    // visible to the one that deletes the header.
    if (__atomic_sub_fetch(&refCount, 1, __ATOMIC_ACQ_REL) == 0)
    {
        ShadowMapJobHeader* self = this;
        ZOLVA_DELETE(self, kMemTempJobAlloc);
    }
}

// Gives the upper bound for a map's side. A custom resolution skips the video-memory tiers and is
// held back by the device and the global maximum alone.
int GetMaxShadowMapSize(int lightType, int customResolution, int resolutionShift, const GraphicsCaps& caps)
{
    const int limit = std::min(lightType == kLightPoint ? caps.maxCubemapSize : caps.maxTextureSize, (int)kShadowMapMaxSize);
    if (customResolution > 0)
        return limit;
    const bool enoughMemory = caps.videoMemoryMB >= (float)kShadowMapVideoMemoryThresholdMB;
    switch (lightType)
    {
        case kLightSpot: return std::min(enoughMemory ? 2048 : 1024, limit);
        case kLightPoint: return std::min(enoughMemory ? 1024 : 512, limit);
        case kLightDirectional:
            // The directional cap drops once below full resolution: with enough memory, shift 0
            // allows 4096 and shifts 1 to 3 allow 2048, before the device limit applies.
            if (enoughMemory)
                return std::min(resolutionShift == 0 ? 4096 : 2048, limit);
            return std::min(resolutionShift == 0 ? 2048 : 1024, limit);
        default: return kShadowMapMaxSize;
    }
}

// Estimates the pixels the light covers, rounds up to a power of two, then halves once per shift
// step. A point light covering 1500 pixels at shift 1 goes to 2048, then 1024. Shifting after the
// rounding keeps the result a power of two. A custom resolution is rounded too but not shifted.
int CalculateShadowMapSize(const Vector2f& viewportPixels, int lightType, const Vector2f& lightExtent, int resolutionShift, int customResolution,
    const GraphicsCaps& caps)
{
    if (lightType != kLightDirectional && lightType != kLightSpot && lightType != kLightPoint)
        return kShadowMapOtherTypeSize;
    const int shift = std::clamp(resolutionShift, 0, 3);
    const int maxSize = GetMaxShadowMapSize(lightType, customResolution, shift, caps);
    if (customResolution > maxSize)
        WarningStringFormat("Shadow map custom resolution %d is above the device maximum %d; using the maximum", customResolution, maxSize);

    int size;
    if (customResolution > 0)
        size = ShadowSizeNextPowerOfTwo(customResolution);
    else if (lightType == kLightDirectional)
    {
        const int64_t pixels = ShadowSizeTrunc(std::max(viewportPixels.x, viewportPixels.y));
        size = ShadowSizeNextPowerOfTwo(ShadowSizeTrunc((float)pixels * kShadowMapDirectionalSizeFactor)) >> shift;
    }
    else
    {
        const float covered = std::max(lightExtent.x * viewportPixels.x, lightExtent.y * viewportPixels.y);
        const float factor = lightType == kLightSpot ? kShadowMapSpotSizeFactor : 1.0f;
        size = ShadowSizeNextPowerOfTwo(ShadowSizeTrunc(covered * factor)) >> shift;
    }
    const int minSize = lightType == kLightDirectional ? kShadowMapMinSizeDirectional : kShadowMapMinSizeLocal;
    // The floor is tested before the ceiling, so a tiny or zero coverage, which rounds to 1, still
    // yields a usable map.
    if (size < minSize)
        return minSize;
    return std::min(size, maxSize);
}

// Fills split distances from fractions of the range between the near plane and the shadow
// distance. With near 1, distance 101 and a two-way split at 0.25 the distances are 1, 26 and 101.
// Lights that are not directional, orthographic cameras and tiers without cascades get a single
// split.
void CalculateShadowCascadeSplits(int lightType, bool orthographic, bool useCascadedShadowMaps, const QualitySetting& quality, float cameraNear,
    ShadowCascadeSplits& out)
{
    const float distance = quality.shadowDistance;
    int count = 1;
    if (lightType == kLightDirectional && !orthographic && useCascadedShadowMaps)
    {
        count = quality.shadowCascades;
        if (count < 1 || count > kMaxShadowCascades)
        {
            WarningStringFormat("Shadow cascade count %d is outside 1..4; clamped", count);
            count = std::clamp(count, 1, (int)kMaxShadowCascades);
        }
    }
    out.count = count;
    out.distances[0] = cameraNear;
    out.fractions[0] = 0.0f;
    // Fixing the last fraction at 1 makes the final cascade end exactly at the shadow distance,
    // whatever the inner points are.
    out.fractions[count] = 1.0f;
    if (count == 2)
        out.fractions[1] = quality.shadowCascade2Split;
    else if (count == 4)
    {
        out.fractions[1] = quality.shadowCascade4Split.x;
        out.fractions[2] = quality.shadowCascade4Split.y;
        out.fractions[3] = quality.shadowCascade4Split.z;
    }
    else if (count == 3)
    {
        // The quality levels offer no three-way split: the two-way split point, then halfway on.
        out.fractions[1] = quality.shadowCascade2Split;
        // A two-way split point of 0.3 puts this one at 0.65.
        out.fractions[2] = (quality.shadowCascade2Split + 1.0f) * 0.5f;
    }
    // One bad inner point replaces the whole set, since mixing even and configured points could
    // break the increasing order. Four cascades then use 0.25, 0.5 and 0.75.
    if (!ShadowSizeFractionsValid(out.fractions, count))
    {
        WarningString("Shadow cascade splits must increase between 0 and 1; using even splits");
        for (int k = 1; k < count; ++k)
            out.fractions[k] = (float)k / (float)count;
    }
    for (int k = 1; k <= count; ++k)
        out.distances[k] = cameraNear + (distance - cameraNear) * out.fractions[k];
    // Entries past the last cascade are extended from their predecessor, so the arrays hold
    // defined values up to index kMaxShadowCascades whatever the count.
    for (int k = count + 1; k <= kMaxShadowCascades; ++k)
    {
        out.distances[k] = out.distances[k - 1] * kShadowSplitExtensionFactor;
        out.fractions[k] = out.fractions[k - 1] * kShadowSplitExtensionFactor;
    }
}

// Divides the map into a grid of cells. Two cascades sit side by side and four form a 2 by 2 grid,
// so a 2048 by 1024 map with two cascades has 1024 by 1024 cells.
ShadowCascadeLayout CalculateShadowCascadeLayout(int cascadeCount, int width, int height)
{
    static const int kColumns[kMaxShadowCascades] = {1, 2, 1, 2};
    static const int kRows[kMaxShadowCascades] = {1, 1, 1, 2};
    const int index = std::clamp(cascadeCount, 1, (int)kMaxShadowCascades) - 1;
    ShadowCascadeLayout layout;
    layout.columns = kColumns[index];
    layout.rows = kRows[index];
    layout.cellWidth = width / layout.columns;
    layout.cellHeight = height / layout.rows;
    return layout;
}

// Returns null when the light has nothing to draw or the input cannot be used. Otherwise the
// caller receives the header's single reference and must give it up with Release.
ShadowMapJobHeader* PrepareShadowMap(const ShadowMapPrepareInput& input)
{
    const float inf = std::numeric_limits<float>::infinity();
    const MinMaxBox& bounds = input.casterBounds;
    // A corner still at its starting infinity means no caster was ever added to the bounds.
    if ((bounds.m_Min.x == inf && bounds.m_Min.y == inf && bounds.m_Min.z == inf) || (bounds.m_Max.x == -inf && bounds.m_Max.y == -inf && bounds.m_Max.z == -inf) ||
        bounds.IsEmpty())
        return nullptr;
    if (input.light == nullptr || input.quality == nullptr || input.tier == nullptr || input.caps == nullptr)
    {
        ErrorString("Shadow map preparation needs a light, quality level, tier settings and device caps");
        return nullptr;
    }
    const SharedLightData& light = *input.light;
    const QualitySetting& quality = *input.quality;
    const GraphicsCaps& caps = *input.caps;
    // Written as a negated comparison so that a NaN distance is rejected along with zero and
    // negative ones. The range test below works the same way.
    if (!(quality.shadowDistance > 0.0f))
    {
        WarningStringFormat("Shadow distance %g is not positive; the light renders without shadows", quality.shadowDistance);
        return nullptr;
    }
    if (light.m_Type != kLightDirectional && !(light.GetRange() > 0.0f && std::isfinite(light.GetRange())))
    {
        WarningStringFormat("Light range %g cannot cast shadows", light.GetRange());
        return nullptr;
    }
    // Must finish before the caster lists are read, as they are not complete until culling has
    // ended.
    if (input.casterCullingFence != nullptr)
        SyncFence(*input.casterCullingFence);
    int casterNodes = input.casterNodeCount;
    // With lists present, the count collected here replaces the one passed in by the caller.
    if (input.casterLists != nullptr && input.rendererLists != nullptr && input.casters != nullptr)
        casterNodes = CollectShadowCasterRenderers(input.casterLists, input.rendererLists, *input.casters);
    if (casterNodes <= 0)
        return nullptr;

    // From here on an early return has to release the header, which also frees the caster queue
    // and drops the light reference.
    ShadowMapJobHeader* header = ZOLVA_NEW(ShadowMapJobHeader, kMemTempJobAlloc)(*input.light);
    if (input.casterLists != nullptr && input.rendererLists != nullptr && input.casters != nullptr)
    {
        // The casters drawn are the light's own, which may lie outside the camera's view.
        header->casterNodes = ZOLVA_NEW(RenderNodeQueue, kMemTempJobAlloc)(kMemTempJobAlloc);
        if (PrepareShadowCasterNodes(*input.casters, *header->casterNodes) <= 0)
        {
            header->Release();
            return nullptr;
        }
    }
    header->casterBounds = bounds;
    header->camera = input.camera;

    header->customResolution = light.m_Shadows.m_CustomResolution;
    // A light resolution of -1 defers to the quality level. Level 3 becomes shift 0, the full
    // size, and level 0 becomes shift 3, an eighth of it.
    int level = light.m_Shadows.m_Resolution == -1 ? quality.shadowResolution : light.m_Shadows.m_Resolution;
    level = std::clamp(level, 0, 3);
    header->resolutionShift = 3 - level;

    CalculateShadowCascadeSplits(light.m_Type, input.camera.orthographic, input.tier->useCascadedShadowMaps, quality, input.camera.nearPlane, header->splits);
    header->cascadeCount = header->splits.count;

    header->shadowProjection = quality.shadowProjection;
    // Cascades beyond the count get a zero matrix in place of the constructor's identity, so they
    // map every position to zero. The count must therefore be known before this loop.
    for (int i = 0; i < kMaxShadowCascades; ++i)
    {
        header->cascadeSpheres[i] = Vector4f(0.0f, 0.0f, 0.0f, -inf);
        if (i >= header->cascadeCount)
            header->worldToShadow[i].SetZero();
    }

    header->useCascadedShadowMaps = input.tier->useCascadedShadowMaps;
    header->hasShadows = input.buildHasShadows;
    header->hasSoftShadows = input.buildHasSoftShadows;
    header->qualityShadows = quality.shadows;
    header->shadowDistance = quality.shadowDistance;
    header->shadowNearPlaneOffset = quality.shadowNearPlaneOffset;
    header->depthBufferCode = input.tier->prefer32BitShadowMaps ? 2 : 1;

    // Reads the shift and custom resolution from the header, so both must be stored before this
    // call.
    const int size = CalculateShadowMapSize(input.camera.viewportPixels, light.m_Type, input.lightExtent, header->resolutionShift, header->customResolution, caps);
    header->shadowMapWidth = header->shadowMapHeight = size;

    if (light.m_Type == kLightPoint)
    {
        if (!caps.hasRenderToCubemap)
        {
            WarningString("This device cannot render point-light shadows");
            header->Release();
            return nullptr;
        }
        if (caps.hasRenderToCubemapDepth)
            header->renderTextureFormat = 3;
        else
        {
            // Distance into a single-channel colour cube: the first renderable of three.
            static const int kFormats[3][2] = {{14, 49}, {12, 50}, {15, 45}};
            // Minus one means nothing found. In each pair the second value is the format tested
            // for rendering and the first is the code stored; the earliest supported pair wins.
            header->renderTextureFormat = -1;
            for (const auto& f : kFormats)
                if (caps.IsFormatSupported(f[1], kFormatUsageRender))
                {
                    header->renderTextureFormat = f[0];
                    break;
                }
            if (header->renderTextureFormat < 0)
            {
                WarningString("No renderable format for point-light shadows");
                header->Release();
                return nullptr;
            }
        }
        header->cubeMap = true;
    }
    else
    {
        header->renderTextureFormat = caps.hasNativeShadowCompare ? 3 : 1;
        // Two cascades lie side by side, so halving the height keeps their cells square: 2048 by
        // 2048 becomes 2048 by 1024.
        if (header->cascadeCount == 2)
            header->shadowMapHeight /= 2;
    }

    header->reversedDepth = input.reversedDepth;
    // Comes after the other fields are stored because the job may start at once. Callers must sync
    // matricesFence before using its results; without scheduleJob, no matrices are computed here.
    if (input.scheduleJob)
    {
        // Without workers the matrices are computed here.
        if (IsJobSystemCreated())
            ScheduleJob(header->matricesFence, ShadowMapMatricesJobFunc, header);
        else
            ComputeShadowMatricesJob(header);
    }
    return header;
}

void SetRendererTypeCastsShadows(uint32_t rendererType, bool casts)
{
    if (rendererType >= kRendererTypeCount)
        return;
    // Atomic read-modify-write operations keep simultaneous changes to different types from
    // overwriting one another.
    if (casts)
        gShadowCasterRendererTypes.fetch_or(1u << rendererType);
    else
        gShadowCasterRendererTypes.fetch_and(~(1u << rendererType));
}

bool RendererTypeCastsShadows(uint32_t rendererType)
{
    // The range test runs first so that an oversized type never reaches the shift.
    return rendererType < kRendererTypeCount && (gShadowCasterRendererTypes.load() & (1u << rendererType)) != 0;
}

// Sorts the culled renderers into one array per type. It appends without clearing, and returns
// what this call added while out.total keeps the running sum. The stored items point at the scene
// nodes, so those lists must stay in place until the render nodes are filled.
int CollectShadowCasterRenderers(const CullingIndexList casterLists[kRendererListCount], const RendererCullingList rendererLists[kRendererListCount],
    ShadowCasterRenderers& out)
{
    int added = 0;
    int outOfRange = 0;
    for (int list = 0; list < kRendererListCount; ++list)
    {
        const CullingIndexList& casters = casterLists[list];
        const RendererCullingList& scene = rendererLists[list];
        for (int i = 0; i < casters.count; ++i)
        {
            const int index = casters.indices[i];
            // Bad indices are counted and skipped, giving one error for the call instead of one
            // per index.
            if (index < 0 || index >= scene.count || scene.nodes == nullptr)
            {
                ++outOfRange;
                continue;
            }
            const SceneNode& node = scene.nodes[index];
            if (node.m_Renderer == nullptr)
                continue;
            // The mask leaves just the type number, which then serves as both bit position and
            // array index.
            const uint32_t type = node.m_Renderer->GetRendererType() & RendererData::kRendererTypeMask;
            if (!RendererTypeCastsShadows(type))
                continue;
            // Casters draw unfaded: a cross-faded caster pass would dither its shadow.
            out.perType[type].push_back(RenderNodeFillItem{node.m_Renderer, &node, 0.0f});
            ++added;
        }
    }
    if (outOfRange > 0)
        ErrorStringFormat("%d shadow caster indices are outside their renderer lists; skipped", outOfRange);
    out.total += added;
    return added;
}

// Appends render nodes for the collected casters behind those already in the queue and returns how
// many were written. That can be fewer than collected, since a renderer may fail to fill its node.
int PrepareShadowCasterNodes(const ShadowCasterRenderers& casters, RenderNodeQueue& queue)
{
    const uint32_t base = queue.GetNodeCount();
    if (casters.total <= 0)
        return 0;
    // Reserves the worst case up front, so the array need not grow while nodes are filled. The new
    // entries are uninitialized until a fill writes them.
    queue.m_Nodes.resize_uninitialized(base + (uint32_t)casters.total);
    RenderNodeLinearWriter writer(queue.GetAllocator());
    uint32_t next = base;
    for (int type = 0; type < int(kRendererTypeCount); ++type)
    {
        const dynamic_array<RenderNodeFillItem>& items = casters.perType[type];
        if (items.empty())
            continue;
        const RendererTypeEntry& entry = GetRendererTypeEntry(type);
        void* typeContext = entry.setup != nullptr ? entry.setup(0) : nullptr;
        RenderNodeFillArgs args = {&queue, &writer, typeContext, 0, next};
        // A type with just a job fill takes its whole array in one call. Otherwise items go one by
        // one, through the main-thread fill if there is one, else through the renderer itself.
        if (entry.mainThreadFill == nullptr && entry.jobFill != nullptr)
        {
            const int written = entry.jobFill(args, items.data(), (int)items.size());
            next += written > 0 ? (uint32_t)written : 0u;
        }
        else
            for (const RenderNodeFillItem& item : items)
            {
                if (entry.mainThreadFill != nullptr)
                {
                    // The arguments are shared by the whole type, so the write position has to be
                    // refreshed for each item.
                    args.nextNode = next;
                    const int written = entry.mainThreadFill(args, &item, 1);
                    // A zero or negative result leaves next unchanged, so the following item
                    // reuses the slot and the nodes stay contiguous.
                    next += written > 0 ? (uint32_t)written : 0u;
                }
                else if (item.renderer->FillRenderNode(queue, next, writer, item.lodFade, 0) >= 0)
                    ++next;
            }
        // Runs after the type's last fill, because the context from setup is handed to those
        // fills.
        if (entry.cleanup != nullptr)
            entry.cleanup(typeContext);
    }
    // Cuts off the reserved entries that were not written. With base 4, ten casters and three
    // failures, the queue shrinks from 14 to 11 nodes and the result is 7.
    queue.m_Nodes.resize_uninitialized(next);
    queue.m_JobNodeCount = int(next);
    return int(next - base);
}
