/*
 * Draws a list of visible objects with forward lighting, as an opaque or a transparent run.
 * RunForwardRenderLoop builds a lights block per object, turns each usable shader pass into a
 * ForwardPassEntry, gathers shadow receivers per light, then starts the shadow maps and the sort.
 * DrawObjects renders the shadows, clears, runs command buffers and splits the sorted entries into
 * scratches, each of which walks its range in RenderScratch and applies state when the batch key
 * or lights change. Objects, blocks, entries and shadow records live in one reference-counted loop
 * object, which Cleanup releases last.
 */
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoopShadows.h"
#include "Runtime/Camera/LightProbes/LightProbeInterpolation.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/CullingDispatch.h"
#include "Runtime/Camera/NodeLightmapSetup.h"
#include "Runtime/Camera/PerDrawState.h"
#include "Runtime/Camera/PerObjectLights.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/Shadows/ShadowMapRendering.h"
#include "Runtime/Camera/Shadows/ShadowReceivers.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Mesh/Instancing.h"
#include "Runtime/Graphics/TextureSettings.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
    // The shader's subshader per render path.
    enum { kForwardPathVertex = 0, kForwardPathVertexLM = 1, kForwardPathForward = 2 };
    const int kForwardDefaultStartKey = 0;

    // Every device back end runs the scratches of an asynchronous command one after another, and
    // a scratch is worth starting from 128 items.
    int ForwardAsyncCommandParallelism(const GfxDevice&, uint32_t) { return 1; }
    uint32_t ForwardMinAsyncCommandItems(const GfxDevice&) { return 128; }

    uint32_t ForwardFloatBits(float f)
    {
        // Copying the bytes is the defined way to read a float's bit pattern; a pointer cast would
        // break the aliasing rules.
        uint32_t bits;
        std::memcpy(&bits, &f, sizeof(bits));
        return bits;
    }

    bool ForwardIsStaticBatched(const RenderNode& node) { return node.m_StaticBatchSubMeshCount != 0; }

    uint32_t ForwardLightmapWord(const RenderNode& node)
    {
        // Both indices are packed so one comparison covers them, with the dynamic one in the upper
        // half. Static 3 with dynamic 0xFFFF gives 0xFFFF0003, so nodes sort by dynamic index
        // first.
        return (uint32_t)node.m_LightmapIndex | ((uint32_t)node.m_LightmapIndexDynamic << 16);
    }

    int ForwardShaderID(const Shader* shader) { return shader != nullptr ? shader->GetInstanceID() : 0; }

    // Steps 5 to 9 of the opaque order, shared by the transparent order: 1 a first, -1 b first, 0 same.
    int ForwardCompareBatchFields(const ForwardSortContext& c, const ForwardPassEntry& a, const ForwardPassEntry& b)
    {
        const RenderObjectData& oa = c.objects[a.objectIndex];
        const RenderObjectData& ob = c.objects[b.objectIndex];
        const RenderNode& na = c.nodes[oa.nodeIndex];
        const RenderNode& nb = c.nodes[ob.nodeIndex];
        const bool sa = ForwardIsStaticBatched(na), sb = ForwardIsStaticBatched(nb);
        if (sa && sb)
        {
            // Two static-batched nodes are ordered by material, mesh and first submesh so
            // neighbours in the same combined mesh can be drawn together. Lightmap, shader and
            // pass index are not compared for them, and a full match is reported as 0, which the
            // callers treat as a tie.
            if (oa.batchKey != ob.batchKey)
                return oa.batchKey < ob.batchKey ? 1 : -1;
            if (na.m_MeshID != nb.m_MeshID)
                return na.m_MeshID < nb.m_MeshID ? 1 : -1;
            if (na.m_StaticBatchFirstSubMesh != nb.m_StaticBatchFirstSubMesh)
                return na.m_StaticBatchFirstSubMesh < nb.m_StaticBatchFirstSubMesh ? 1 : -1;
            return 0;
        }
        // Static-batched entries go before all others within the same earlier keys.
        // GatherForwardOpaqueRecord mirrors this with the lowest bit of its first key.
        if (sa != sb)
            return sa ? 1 : -1;
        const uint32_t la = ForwardLightmapWord(na), lb = ForwardLightmapWord(nb);
        if (la != lb)
            return la < lb ? 1 : -1;
        if (oa.shader != ob.shader)
        {
            // Shaders are ordered by instance ID and not by address, so the order does not depend
            // on where they were allocated. Equal IDs fall through to the material.
            const int ia = ForwardShaderID(oa.shader), ib = ForwardShaderID(ob.shader);
            if (ia != ib)
                return ia < ib ? 1 : -1;
        }
        if (oa.batchKey != ob.batchKey)
            return oa.batchKey < ob.batchKey ? 1 : -1;
        const int pa = a.GetPassIndex(), pb = b.GetPassIndex();
        if (pa != pb)
            return pa < pb ? 1 : -1;
        // The value 2 differs from 0 on purpose: after 0 the callers stop with a tie, after 2 they
        // go on to their own last keys.
        return 2; // undecided: the caller goes on
    }

    const uint32_t* ForwardNodeLightStarts(const RenderLoopContext& context) { return context.m_SceneData.nodeLightStarts; }

    constexpr size_t kForwardInlineSortPasses = 4096;

    void ForwardSortPassesJob(void* data)
    {
        ForwardShaderRenderLoop& loop = *static_cast<ForwardShaderRenderLoop*>(data);
        ForwardSortContext context;
        context.objects = loop.m_Objects.data();
        // The context holds raw pointers into the loop's arrays, so neither m_Objects nor m_Passes
        // may grow while this job runs.
        context.nodes = loop.m_Context->m_Nodes != nullptr ? loop.m_Context->m_Nodes->GetNodes() : nullptr;
        context.distanceBuckets = loop.m_DistanceBuckets;
        if (loop.m_SortOpaque)
            SortForwardOpaquePasses(context, loop.m_Passes.data(), loop.m_Passes.size());
        else
            std::sort(loop.m_Passes.begin(), loop.m_Passes.end(),
                      [&context](const ForwardPassEntry& a, const ForwardPassEntry& b) { return ForwardTransparentLess(context, a, b); });
    }

    // Runs the source nodes from the cursor whose key is not above `queue`; returns the new cursor.
    uint32_t ForwardRunSourceNodes(const RenderNodeQueue& queue, uint32_t cursor, int upTo, bool inclusive, ShaderPassContext& state)
    {
        // Source nodes lie directly behind the job nodes in the queue. With 10 job nodes and 3
        // source nodes the cursor moves from 10 to 13.
        const uint32_t end = (uint32_t)(queue.GetJobNodeCount() + queue.GetSourceNodeCount());
        while (cursor < end && cursor < queue.GetNodeCount())
        {
            const RenderNode& node = queue.GetNode(cursor);
            // Stopping at the first node above the limit relies on the source nodes being in
            // ascending m_Layer order. With limit 2500, the inclusive form still runs a node at
            // 2500 and the exclusive form leaves it for later.
            if (inclusive ? node.m_Layer > upTo : node.m_Layer >= upTo)
                break;
            if (node.m_NodeKind == RenderNode::kNodeKindSource && node.m_DrawCallback != nullptr)
            {
                // The callback draws by itself, so the instancing mode left by the last batch is
                // switched off before it runs.
                Instancing::SetBatchMode(state.keywords.bits[0], 0);
                node.m_DrawCallback(queue, cursor, 0, 0);
            }
            ++cursor;
        }
        return cursor;
    }

    uint32_t ForwardSkipSourceNodes(const RenderNodeQueue& queue, uint32_t cursor, int upTo)
    {
        const uint32_t end = (uint32_t)(queue.GetJobNodeCount() + queue.GetSourceNodeCount());
        // Walks as the inclusive form of ForwardRunSourceNodes does but draws nothing. The two
        // must step alike, or a scratch would repeat or lose callbacks.
        while (cursor < end && cursor < queue.GetNodeCount() && queue.GetNode(cursor).m_Layer <= upTo)
            ++cursor;
        return cursor;
    }

    // The key the scratch compares to decide whether a pass is applied again.
    struct ForwardAppliedKey
    {
        BatchKey key;
        // Points into the loop's block storage, which does not grow during drawing. It is null
        // until valid is set, so valid has to be tested before it is followed.
        const ForwardLightsBlock* block;
        bool valid;
    };

    // ---- Shadows ----

    void ForwardSetBuiltinVector(BuiltinShaderParamValues& values, const char* name, const Vector4f& value)
    {
        int index = -1;
        // A name the builtin table does not know is skipped without an error, and the value is
        // then not sent.
        if (LookupBuiltinVector(name, &index))
            values.SetVectorParam(index, value);
    }

    bool ForwardNodeReceivesShadows(const RenderNode& node) { return (node.m_Flags & (1u << 8)) != 0; }

    // The node lies where shadows are received (the cull's shadow volume); everywhere without one.
    bool ForwardNodeInShadowRange(const ForwardShaderRenderLoop& loop, const RenderNode& node)
    {
        const CullResults* results = loop.m_CullResults;
        return results == nullptr || results->m_ShadowCullData == nullptr || WithinShadowDistance(*results->m_ShadowCullData, node.m_WorldAABB);
    }

}

// ---- Records ----

void ForwardShadowedLightRecord::Reset(const ActiveLight* light_)
{
    // Zeroing the record clears its texture binding, cache entry, job and ownership flag together.
    // The matrix and the bounds need other start values and are set after it.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    light = light_;
    worldToShadow = Matrix4x4f(Matrix4x4f::kIdentity);
    const float inf = std::numeric_limits<float>::infinity();
    // The box starts inside out, with minimum +infinity and maximum -infinity, so the first
    // GrowReceivers takes over its bounds exactly: min(+inf, 2) is 2. Zeros would pull the world
    // origin into every box.
    receiverBounds[0] = receiverBounds[1] = receiverBounds[2] = inf;
    receiverBounds[3] = receiverBounds[4] = receiverBounds[5] = -inf;
}

void ForwardShadowedLightRecord::GrowReceivers(const AABB& bounds)
{
    const Vector3f lo = bounds.GetCenter() - bounds.GetExtent();
    const Vector3f hi = bounds.GetCenter() + bounds.GetExtent();
    // The first three floats are the minimum corner and the last three the maximum. A box of 0 to
    // 2 grown by one of 1 to 5 becomes 0 to 5 on that axis.
    receiverBounds[0] = std::min(receiverBounds[0], lo.x);
    receiverBounds[1] = std::min(receiverBounds[1], lo.y);
    receiverBounds[2] = std::min(receiverBounds[2], lo.z);
    receiverBounds[3] = std::max(receiverBounds[3], hi.x);
    receiverBounds[4] = std::max(receiverBounds[4], hi.y);
    receiverBounds[5] = std::max(receiverBounds[5], hi.z);
}

// ---- Pass filter, equality, sort orders ----

bool IsForwardPassUsable(uint32_t optionFlags, uint32_t passFlags, int type, bool lightmapped, bool vertexLit, bool hasAdditionalLights,
                         const SharedMaterialData* material)
{
    // Bit 0 of optionFlags is the quality level's soft vegetation switch, set in
    // RunForwardRenderLoop. Without it, passes that require soft vegetation are dropped.
    if ((passFlags & Glimra::Pass::kRequireSoftVegetation) != 0 && (optionFlags & 1) == 0)
        return false;
    if (vertexLit)
    {
        // The comparison depends on the numeric order of the light modes: everything above the
        // lightmapped vertex mode is refused. The next two tests then leave one vertex mode, by
        // whether the object is lightmapped.
        if (type > kShaderLightModeVertexLM)
            return false;
        if (type == kShaderLightModeVertex && lightmapped)
            return false;
        if (type == kShaderLightModeVertexLM && !lightmapped)
            return false;
    }
    else
    {
        if (type != kShaderLightModeAlways && type != kShaderLightModeForwardBase && type != kShaderLightModeForwardAdd)
            return false;
        // An additive pass draws once per pixel light, so without pixel lights its entry would
        // produce no draw at all.
        if (type == kShaderLightModeForwardAdd && !hasAdditionalLights)
            return false;
    }
    // The range test protects the table lookup, as pass types without a tag have no place in it. A
    // material disables passes by tag, so every pass of that light mode goes.
    if (material != nullptr && type >= 0 && type < kShaderLightModeCount)
    {
        const ShaderTagID tag = kShaderLightModeTagIds[type];
        for (int32_t disabled : material->m_DisabledPasses)
            if (disabled == tag)
                return false;
    }
    return true;
}

bool ForwardLightsBlocksEqual(const ForwardLightsBlock& a, const ForwardLightsBlock& b)
{
    if (a.mainLight != b.mainLight || a.pixelLightCount != b.pixelLightCount || a.vertexLightCount != b.vertexLightCount)
        return false;
    // Only whether the mode is zero counts here, so two different nonzero modes do not break a
    // batch.
    if ((a.lightingMode == 0) != (b.lightingMode == 0))
        return false;
    // The pixel and vertex counts are known to match by now, so one count serves both arrays.
    // Lights are compared in order, and the same two lights swapped count as different. The
    // ambient block.sh is left out because RenderScratch sends it for every forward-base entry.
    const int count = a.GetLightCount();
    const ActiveLight* const* la = a.GetLights();
    const ActiveLight* const* lb = b.GetLights();
    const float* oa = a.GetLightOcclusions();
    const float* ob = b.GetLightOcclusions();
    for (int i = 0; i < count; ++i)
    {
        if (la[i] != lb[i])
            return false;
        // The tolerance lets objects share a batch when their occlusion differs by rounding alone;
        // 0.5 and 0.5000001 are equal here.
        if (std::fabs(oa[i] - ob[i]) > 1e-6f)
            return false;
    }
    return std::fabs(a.lastPixelLightBlend - b.lastPixelLightBlend) <= 1e-6f && std::fabs(a.lastVertexLightBlend - b.lastVertexLightBlend) <= 1e-6f;
}

// SortForwardOpaquePasses packs this same order into integer keys, so a change here has to be
// repeated in GatherForwardOpaqueRecord.
bool ForwardOpaqueLess(const ForwardSortContext& c, const ForwardPassEntry& a, const ForwardPassEntry& b)
{
    const RenderObjectData& oa = c.objects[a.objectIndex];
    const RenderObjectData& ob = c.objects[b.objectIndex];
    if (oa.sortingKey != ob.sortingKey)
        return oa.sortingKey < ob.sortingKey;
    if (oa.queue != ob.queue)
        return oa.queue < ob.queue;
    const bool fa = (a.passInfo & ForwardPassEntry::kFirstPassOfObject) != 0;
    const bool fb = (b.passInfo & ForwardPassEntry::kFirstPassOfObject) != 0;
    // All first passes of a queue come before later ones, across objects. Additive and other extra
    // passes therefore draw after the base passes of the whole queue.
    if (fa != fb)
        return fa;
    if (c.distanceBuckets)
    {
        // The top 8 bits are the sign and most of the exponent, so a bucket spans a factor of
        // four. Distance -1 gives 0xBF and -100 gives 0xC2, which puts nearer objects first while
        // objects within a bucket can still be ordered by state.
        const uint32_t ba = ForwardFloatBits(oa.sortDistance) >> 24, bb = ForwardFloatBits(ob.sortDistance) >> 24;
        if (ba != bb)
            return ba < bb;
    }
    const int batch = ForwardCompareBatchFields(c, a, b);
    if (batch == 1 || batch == -1)
        return batch == 1;
    if (batch == 0)
        return false;
    if (oa.instancingKey != ob.instancingKey)
        return oa.instancingKey > ob.instancingKey;
    // Distances are negative in front of the camera, so larger first means nearer first: -5 draws
    // before -9. This decides only among entries that agree on all the batch fields.
    if (oa.sortDistance != ob.sortDistance)
        return oa.sortDistance > ob.sortDistance;
    const uint16_t ta = c.nodes[oa.nodeIndex].m_SortTieBreak, tb = c.nodes[ob.nodeIndex].m_SortTieBreak;
    if (ta != tb)
        return ta > tb;
    return (int32_t)a.objectIndex < (int32_t)b.objectIndex;
}

namespace
{
    // One entry's place in ForwardOpaqueLess's order as five numbers compared in turn: sorting
    // key, queue, first pass, distance bucket and static batching; then either the static
    // batch's material, mesh and first submesh (the rest zero: such entries tie) or lightmaps,
    // shader, material and pass, then instancing key, distance and tie break (larger first), and
    // the object index.
    struct ForwardOpaqueSortRecord
    {
        // Compared from index 0 upward, so the most significant criterion has to sit in the
        // highest bits of the first key.
        uint64_t keys[5];
        ForwardPassEntry entry;
    };

    // Flipping the top bit makes unsigned order match signed order: -1 becomes 0x7FFFFFFF, 0
    // becomes 0x80000000 and 1 becomes 0x80000001.
    uint32_t ForwardSignedKey(int32_t v) { return uint32_t(v) ^ 0x80000000u; }

    // Floats in ascending order as unsigned numbers; both zeros give one key.
    uint32_t ForwardFloatKey(float f)
    {
        const uint32_t bits = ForwardFloatBits(f == 0.0f ? 0.0f : f);
        // Negative floats grow in bit value as they shrink, so all their bits are inverted;
        // positive ones just get the top bit. -100 becomes 0x3D37FFFF, -1 becomes 0x407FFFFF and 1
        // becomes 0xBF800000, in ascending order.
        return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
    }

    void GatherForwardOpaqueRecord(const ForwardSortContext& c, const ForwardPassEntry& e, ForwardOpaqueSortRecord& r)
    {
        const RenderObjectData& o = c.objects[e.objectIndex];
        const RenderNode& n = c.nodes[o.nodeIndex];
        const bool isStatic = ForwardIsStaticBatched(n);
        const uint64_t queue = uint16_t(o.queue) ^ 0x8000u;
        const uint64_t later = (e.passInfo & ForwardPassEntry::kFirstPassOfObject) != 0 ? 0 : 1;
        const uint64_t bucket = c.distanceBuckets ? ForwardFloatBits(o.sortDistance) >> 24 : 0;
        // From the top: sorting key, queue in bits 16 to 31, later pass in bit 9, bucket in bits 1
        // to 8 and non-static in bit 0. Sorting key 0, queue 2000, a first pass, bucket 0xBF and a
        // static node give 0x87D0017E; a later pass of a non-static node gives 0x87D0037F.
        r.keys[0] = (uint64_t(o.sortingKey) << 32) | (queue << 16) | (later << 9) | (bucket << 1) | (isStatic ? 0 : 1);
        if (isStatic)
        {
            r.keys[1] = (uint64_t(o.batchKey) << 32) | ForwardSignedKey(n.m_MeshID);
            r.keys[2] = n.m_StaticBatchFirstSubMesh;
            // The unused keys must be zero and not left as they are, because the records come from
            // uninitialized memory and the comparison reads all five.
            r.keys[3] = r.keys[4] = 0;
        }
        else
        {
            r.keys[1] = (uint64_t(ForwardLightmapWord(n)) << 32) | ForwardSignedKey(ForwardShaderID(o.shader));
            r.keys[2] = (uint64_t(o.batchKey) << 32) | uint32_t(e.GetPassIndex());
            // Inverting the bits turns ascending order into descending, for the instancing key,
            // the distance and the tie break below. The bits are inverted after ForwardFloatKey,
            // when the float is already an ordered integer.
            r.keys[3] = (uint64_t(~o.instancingKey) << 32) | ~ForwardFloatKey(o.sortDistance);
            r.keys[4] = (uint64_t(uint16_t(~n.m_SortTieBreak)) << 32) | ForwardSignedKey(int32_t(e.objectIndex));
        }
        r.entry = e;
    }

    bool ForwardOpaqueRecordLess(const ForwardOpaqueSortRecord& a, const ForwardOpaqueSortRecord& b)
    {
        for (int k = 0; k < 5; ++k)
            if (a.keys[k] != b.keys[k])
                return a.keys[k] < b.keys[k];
        return false;
    }
}

void SortForwardOpaquePasses(const ForwardSortContext& c, ForwardPassEntry* entries, size_t count)
{
    if (count < 2)
        return;
    dynamic_array<ForwardOpaqueSortRecord> records(kMemTempJobAlloc);
    records.resize_uninitialized(count);
    // Each record is filled once, and the sort then compares plain integers without going back to
    // objects and nodes for every comparison.
    for (size_t i = 0; i < count; ++i)
        GatherForwardOpaqueRecord(c, entries[i], records[i]);
    std::sort(records.begin(), records.end(), ForwardOpaqueRecordLess);
    for (size_t i = 0; i < count; ++i)
        entries[i] = records[i].entry;
}

// Distance comes right after the queue here, ahead of all state, because blending needs a fixed
// back-to-front order.
bool ForwardTransparentLess(const ForwardSortContext& c, const ForwardPassEntry& a, const ForwardPassEntry& b)
{
    const RenderObjectData& oa = c.objects[a.objectIndex];
    const RenderObjectData& ob = c.objects[b.objectIndex];
    if (oa.sortingKey != ob.sortingKey)
        return oa.sortingKey < ob.sortingKey;
    if (oa.queue != ob.queue)
        return oa.queue < ob.queue;
    // Smaller first means farther first with negative distances: -9 draws before -5, the reverse
    // of the opaque order.
    if (oa.sortDistance != ob.sortDistance)
        return oa.sortDistance < ob.sortDistance;
    // A group whose upper 20 bits are all set means no group. Two such entries skip the comparison
    // even when their lower 12 bits differ, but a grouped entry is still ordered against an
    // ungrouped one.
    const bool noGroupA = (oa.sortingGroup & 0xFFFFF000u) == 0xFFFFF000u;
    const bool noGroupB = (ob.sortingGroup & 0xFFFFF000u) == 0xFFFFF000u;
    if (!(noGroupA && noGroupB) && oa.sortingGroup != ob.sortingGroup)
        return oa.sortingGroup < ob.sortingGroup;
    const uint16_t ta = c.nodes[oa.nodeIndex].m_SortTieBreak, tb = c.nodes[ob.nodeIndex].m_SortTieBreak;
    if (ta != tb)
        return ta < tb;
    // Different materials of one node keep their slot order, so layered transparent materials on a
    // mesh blend in the order they are listed.
    if (oa.nodeIndex == ob.nodeIndex && oa.batchKey != ob.batchKey)
    {
        const uint32_t sa = oa.materialSlot >> 1, sb = ob.materialSlot >> 1;
        if (sa != sb)
            return sa < sb;
    }
    const bool fa = (a.passInfo & ForwardPassEntry::kFirstPassOfObject) != 0;
    const bool fb = (b.passInfo & ForwardPassEntry::kFirstPassOfObject) != 0;
    if (fa != fb)
        return fa;
    const int batch = ForwardCompareBatchFields(c, a, b);
    if (batch == 1 || batch == -1)
        return batch == 1;
    if (batch == 0)
        return false;
    return (int32_t)a.objectIndex < (int32_t)b.objectIndex;
}

// ---- The loop object ----

ForwardShaderRenderLoop::ForwardShaderRenderLoop(RenderLoopContext& context)
    : m_Context(&context), m_CullResults(nullptr), m_LightmapSettings(context.m_SceneData.lightmapSettings), m_ReflectionProbeRecords(kMemTempJobAlloc),
      m_MainShadowLight(nullptr), m_Objects(kMemTempJobAlloc), m_LightsBlockOffsets(kMemTempJobAlloc), m_LightsBlocks(kMemTempJobAlloc), m_Passes(kMemTempJobAlloc),
      m_ExtraShadows(kMemTempJobAlloc),
      m_ShadowFadeDistance(0.0f), m_ShadowFadeScale(0.0f), m_ShadowProjection(1), m_Flags(0), m_SortOpaque(true), m_DistanceBuckets(false),
      m_RefCount(1)
{
    std::memset(&m_DefaultSpotCookie, 0, sizeof(m_DefaultSpotCookie));
    std::memset(&m_AttenuationTexture, 0, sizeof(m_AttenuationTexture));
    std::memset(static_cast<void*>(&m_PassContext), 0, sizeof(m_PassContext));
    // Leaves the main record with no light. RunForwardRenderLoop uses that null to tell whether a
    // main shadow light has been chosen.
    m_MainShadow.Reset(nullptr);
    const RenderLoopSceneData& scene = context.m_SceneData;
    // When this returns false, SetForwardNodeReflectionProbes leaves before touching any probe
    // state, and probes cause no extra pass changes.
    m_HasReflectionProbes =
        BuildCameraReflectionProbeRecords(scene.reflectionProbes, scene.reflectionProbeCount, m_ReflectionProbeRecords, m_DefaultReflectionProbes);
    // The loop keeps the context alive through its own reference, given back in the destructor.
    context.Retain();
}

// The node's two reflection probes and their blend into the per-draw state. Usage off takes the
// default record (a no-op while it is the last one sent). True when a cube texture changed: the
// pass binds its textures when applied, so it has to be applied again.
static bool SetForwardNodeReflectionProbes(const ForwardShaderRenderLoop& loop, const RenderNode& node, uint32_t nodeIndex,
                                           ReflectionProbeDrawState& probes)
{
    if (!loop.m_HasReflectionProbes)
        return false;
    // The texture IDs are copied before Set replaces the last record; read afterwards, they would
    // compare equal to themselves.
    const uint32_t before[2] = {probes.GetLast().slots[0].cubeTexture, probes.GetLast().slots[1].cubeTexture};
    auto texturesChanged = [&] { return probes.GetLast().slots[0].cubeTexture != before[0] || probes.GetLast().slots[1].cubeTexture != before[1]; };
    const int usage = (int)((node.m_Flags & kObjectReflectionProbeUsageBits) >> 13);
    if (usage == 0)
    {
        probes.Set(loop.m_DefaultReflectionProbes);
        return texturesChanged();
    }
    const RenderLoopSceneData& scene = loop.m_Context->m_SceneData;
    const int* indices = nullptr;
    int count = 0;
    if (scene.nodeProbeOffsets != nullptr)
    {
        // A node's probes run from its own offset to the next node's, so the table needs one entry
        // more than there are nodes. Offsets 0, 2, 2, 5 give node 0 two probes, node 1 none and
        // node 2 three.
        const int32_t begin = scene.nodeProbeOffsets[nodeIndex];
        indices = scene.nodeProbeIndices + begin;
        count = std::max(0, scene.nodeProbeOffsets[nodeIndex + 1] - begin);
    }
    const int recordCount = (int)loop.m_ReflectionProbeRecords.size();
    // Without an offset table the node goes in with a null list and count 0, and the calculation
    // has the default probes and the forced one to work with.
    probes.Set(CalculateNodeReflectionProbes(loop.m_DefaultReflectionProbes, loop.m_ReflectionProbeRecords.data(), recordCount, indices, count, usage,
                                             node.m_ReflectionProbeLookupBox, node.m_ForcedReflectionProbe, node.m_ForcedReflectionProbeImportance));
    return texturesChanged();
}

ForwardShaderRenderLoop::~ForwardShaderRenderLoop()
{
    m_Context->Release();
}

void ForwardShaderRenderLoop::Release()
{
    if (__atomic_sub_fetch(&m_RefCount, 1, __ATOMIC_ACQ_REL) == 0)
        ZOLVA_DELETE(this, kMemTempJobAlloc);
}

void ForwardShaderRenderLoop::AddShadowReceiver(const AABB& bounds, const ActiveLight& light, float shadowDistance)
{
    // Lights are matched by address, so each light gets one record however many objects it
    // reaches, and later receivers only widen its box.
    for (ForwardShadowedLightRecord& record : m_ExtraShadows)
        if (record.light == &light)
        {
            record.GrowReceivers(bounds);
            return;
        }
    if (light.lightType != kLightDirectional)
    {
        const float* m = m_Context->m_ViewMatrix.GetPtr();
        const Vector3f& p = light.position;
        const float z = m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14];
        // -z is how far the light lies ahead of the camera, so this is its nearest reach. At 60
        // ahead with range 10 that is 50, and a shadow distance of 40 drops it. Directional lights
        // have no position and skip the test.
        if (-z - light.range > shadowDistance)
            return;
    }
    ForwardShadowedLightRecord record;
    record.Reset(&light);
    record.GrowReceivers(bounds);
    m_ExtraShadows.push_back(record);
}

// Needs the complete receiver boxes, so it runs after all objects were visited. The return value
// is the main light if it has a cached map or a running job, else null, and DrawObjects treats
// null as a main light without shadows.
const ActiveLight* ForwardShaderRenderLoop::StartShadowMaps(ForwardShaderRenderLoop* loop, const ActiveLight* mainLight, const CullResults& results)
{
    loop->m_CullResults = &results;
    RenderLoopContext& context = *loop->m_Context;
    const ShadowMapCache* cache = context.m_ShadowMapCache;
    auto start = [&](ForwardShadowedLightRecord& record, bool extra) {
        if (record.light == nullptr || record.light->lightData == nullptr)
            return;
        // The cache is keyed by the light's instance ID. A hit is used as it is and no job is
        // started for that light.
        const ShadowMapCache::Entry* entry = cache != nullptr ? cache->Find(record.light->lightData->lightInstanceID) : nullptr;
        if (entry != nullptr)
        {
            record.cachedEntry = entry;
            if (entry->shadowMap != nullptr)
                FillTextureBindingInfo(record.shadowMap, entry->shadowMap, false);
            if (extra)
                record.worldToShadow = entry->worldToShadow[0];
            return;
        }
        // Empty receiver bounds start no job: nothing would read the map.
        if (!record.HasReceivers() || context.m_Camera == nullptr || context.m_Nodes == nullptr)
            return;
        for (int i = 0; i < 3; ++i)
        {
            // The box is padded on all sides, which gives a flat receiver some thickness: a plane
            // at y = 0 becomes -0.01 to 0.01.
            record.receiverBounds[i] -= 0.01f;
            record.receiverBounds[i + 3] += 0.01f;
        }
        record.shadowMapJob = StartShadowMapJob(context, *record.light, &results);
    };
    if (mainLight != nullptr)
        start(loop->m_MainShadow, false);
    for (ForwardShadowedLightRecord& record : loop->m_ExtraShadows)
        start(record, true);
    if (mainLight != nullptr && (loop->m_MainShadow.cachedEntry != nullptr || loop->m_MainShadow.shadowMapJob != nullptr))
        return mainLight;
    return nullptr;
}

void ForwardShaderRenderLoop::RenderShadows(ForwardShaderRenderLoop* loop, ShaderPassContext& passContext)
{
    ClearShadowKeywords(passContext.keywords);
    // Both flags are worked out again below, so values of an earlier call must not remain. The
    // other bits stay, among them the single-scratch flag that a grab pass set.
    loop->m_Flags &= uint8_t(~(kFlagSoftShadows | kFlagShadowedLights));
    const BuildSettings* build = GetBuildSettingsPtr();
    QualitySettings* quality = GetQualitySettingsPtr();
    if (build != nullptr && quality != nullptr &&
        SoftShadowsAllowed(build->hasShadows, build->hasSoftShadows, quality->GetCurrent().shadows, quality->GetCurrent().shadowDistance))
        loop->m_Flags |= kFlagSoftShadows;
    const bool anyShadowed = loop->m_MainShadowLight != nullptr || !loop->m_ExtraShadows.empty();
    if (anyShadowed)
        loop->m_Flags |= kFlagShadowedLights;

    // The fade: its centre and type for the shaders, its distances for the shadow data vectors.
    loop->m_ShadowFadeDistance = quality != nullptr ? quality->GetCurrent().shadowDistance : 0.0f;
    loop->m_ShadowFadeScale = 0.0f;
    if (loop->m_CullResults != nullptr && loop->m_CullResults->m_ShadowCullData != nullptr)
    {
        Vector4f centreAndType;
        GetShadowFadeCenterAndType(*loop->m_CullResults->m_ShadowCullData, centreAndType, loop->m_ShadowFadeDistance, loop->m_ShadowFadeScale);
        if (GfxDevice* device = GetGfxDevicePtr())
            ForwardSetBuiltinVector(device->GetBuiltinParamValues(), "zolva_ShadowFadeCenterAndType", centreAndType);
    }

    ForwardShadowedLightRecord& main = loop->m_MainShadow;
    // A record with neither a cache entry nor a job was given up in StartShadowMaps, so there is
    // nothing to render or bind for it.
    if (loop->m_MainShadowLight != nullptr && (main.cachedEntry != nullptr || main.shadowMapJob != nullptr))
        RenderLightShadows(loop, main, passContext);
    for (ForwardShadowedLightRecord& record : loop->m_ExtraShadows)
        if (record.cachedEntry != nullptr || record.shadowMapJob != nullptr)
            RenderLightShadows(loop, record, passContext);

    if (anyShadowed && loop->m_Context->m_Camera != nullptr)
    {
        // The maps and masks drew into their own targets with the lights' matrices.
        if (GetRenderLoopCameraSteps().setupTarget != nullptr)
            GetRenderLoopCameraSteps().setupTarget(*loop->m_Context->m_Camera, 4);
        // The camera matrices have to be put back after the target, or the objects would be drawn
        // with the last light's matrices.
        SetupCameraMatricesForPass(*loop->m_Context->m_Camera, true);
        ClearShadowKeywords(passContext.keywords);
    }
}

void ForwardShaderRenderLoop::RenderLightShadows(ForwardShaderRenderLoop* loop, ForwardShadowedLightRecord& record, ShaderPassContext& passContext)
{
    if (record.light == nullptr || record.light->lightData == nullptr)
        return;
    RenderLoopContext& context = *loop->m_Context;
    GfxDevice& device = GetGfxDevice();
    SharedLightData& data = *record.light->lightData;
    const bool soft = (loop->m_Flags & kFlagSoftShadows) != 0;
    // The keywords must describe the light before its map is drawn. The last argument but one is
    // false because this stage does not use the screen-space mask.
    SetShadowKeywords(passContext.keywords, data.m_Type, data.m_Shadows.m_Type, loop->m_ShadowProjection, false, soft);
    device.SetViewMatrix(context.m_ViewMatrix);

    const bool cached = record.cachedEntry != nullptr;
    ShadowMapJobHeader* header = static_cast<ShadowMapJobHeader*>(record.shadowMapJob);
    if (!cached)
    {
        record.shadowMapTexture = header != nullptr ? RenderShadowMapOfJob(context, *header, loop->m_CullResults != nullptr ? loop->m_CullResults->m_SceneCullingParameters.frustumPlanes : nullptr, passContext, device) : nullptr;
        // Without a map the record's binding keeps texture 0, SetupLightShadows refuses it, and
        // the light draws unshadowed.
        if (record.shadowMapTexture == nullptr)
            return;
        FillTextureBindingInfo(record.shadowMap, record.shadowMapTexture, false);
        record.worldToShadow = header->worldToShadow[0];
    }

    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const bool cascaded = graphics != nullptr && graphics->GetActiveTierSettings().useCascadedShadowMaps;
    const bool stereo = context.m_Camera != nullptr && context.m_Camera->GetStereoEnabled();
    // The mask is built for directional lights when the graphics tier uses cascades. A mono camera
    // skips it for a cached entry, because the texture cached for it below is already the finished
    // mask; a stereo camera caches the raw map and has to collect each time.
    const bool hasMap = cached ? record.cachedEntry->shadowMap != nullptr : record.shadowMapTexture != nullptr;
    RenderTexture* stored = record.shadowMapTexture;
    if (cascaded && hasMap && data.m_Type == kLightDirectional && (stereo || !cached) && context.m_Camera != nullptr)
    {
        SetShadowKeywords(passContext.keywords, kLightDirectional, data.m_Shadows.m_Type, loop->m_ShadowProjection, true, soft);
        CollectScreenSpaceShadows(loop, record, passContext);
        // A mono camera's mask replaced the map, which went back to the pool.
        stored = stereo ? record.shadowMapTexture : record.screenSpaceShadows;
        // The binding follows the texture that will be sampled. If collecting failed it is zeroed,
        // so the raw map is not read as if it were a mask.
        if (record.screenSpaceShadows != nullptr)
            FillTextureBindingInfo(record.shadowMap, record.screenSpaceShadows, false);
        else
            std::memset(&record.shadowMap, 0, sizeof(record.shadowMap));
        // For a mono camera, stored now carries the mask, and the record lets go of it so that
        // Cleanup does not return a texture the cache may hold. A stereo camera's mask stays with
        // the record.
        if (!stereo)
            record.screenSpaceShadows = nullptr;
        else
            record.ownsScreenSpaceShadows = record.screenSpaceShadows != nullptr ? 1 : 0;
    }
    else
        ClearShadowKeywords(passContext.keywords);

    // A cached texture already belongs to the cache, and a missing one leaves nothing to hand
    // over.
    if (cached || stored == nullptr)
        return;
    if (context.m_ShadowMapCache != nullptr)
    {
        ShadowMapCache::Entry entry;
        std::memset(static_cast<void*>(&entry), 0, sizeof(entry));
        entry.shadowMap = stored;
        for (int i = 0; i < 4; ++i)
        {
            entry.worldToShadow[i] = header->worldToShadow[i];
            entry.splitSpheres[i] = header->cascadeSpheres[i];
        }
        // Four cascades have five boundary distances, which is why this loop runs once more than
        // the one above.
        for (int i = 0; i < 5; ++i)
            entry.splitData[i] = header->splits.distances[i];
        entry.shadowSettings = header->cascadeCount;
        context.m_ShadowMapCache->Insert(data.lightInstanceID, entry);
        // The record must point at the cache's own entry, since the one filled here is a local
        // that ends with this block.
        record.cachedEntry = context.m_ShadowMapCache->Find(data.lightInstanceID);
    }
    else if (stored != record.screenSpaceShadows)
    {
        // Without a cache the run gives the texture back itself.
        record.screenSpaceShadows = stored;
        record.ownsScreenSpaceShadows = 1;
    }
    record.shadowMapTexture = nullptr;
}

bool ForwardShaderRenderLoop::SetupLightShadows(const ForwardShaderRenderLoop& loop, const ActiveLight& light, const TextureBindingInfo& shadowMap,
                                                const Matrix4x4f& matrix, ShaderPassContext& passContext, GfxDevice& device)
{
    // False tells ForwardSetupPassShadows to clear the shadow keywords, and nothing has been
    // written to the state at this point.
    if (shadowMap.textureID == 0 || light.lightData == nullptr)
        return false;
    const SharedLightData& data = *light.lightData;
    const Camera* camera = loop.m_Context->m_Camera;
    Vector4f shadowData;
    CalculateLightShadowData(camera != nullptr ? camera->GetFar() : 0.0f, shadowData, data.m_Shadows.m_Strength, loop.m_ShadowFadeDistance,
                             loop.m_ShadowFadeScale);
    SetLightShadowValues(data, shadowMap, matrix, shadowData, passContext, device.GetBuiltinParamValues());
    return true;
}

void ForwardShaderRenderLoop::CollectScreenSpaceShadows(ForwardShaderRenderLoop* loop, ForwardShadowedLightRecord& record, ShaderPassContext& passContext)
{
    record.screenSpaceShadows = nullptr;
    record.ownsScreenSpaceShadows = 0;
    RenderLoopContext& context = *loop->m_Context;
    if (context.m_Camera == nullptr || record.light == nullptr || record.light->lightData == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const int stereoMode = device.GetSinglePassStereo();
    const ShaderKeyword stereoKeyword = stereoMode == 1 ? kShaderKeywordSinglePassStereo
                                        : stereoMode == 2 ? kShaderKeywordStereoInstancingOn
                                                          : kShaderKeywordStereoMultiviewOn;
    // The shadow values and cascade parameters are set with single-pass stereo off, and the mode
    // and its keyword come back before the mask is drawn. Both have to be switched together, or
    // shaders and device would disagree.
    if (stereoMode != 0)
    {
        device.SetSinglePassStereo(0);
        passContext.keywords.Disable(stereoKeyword);
    }
    SetupLightShadows(*loop, *record.light, record.shadowMap, record.worldToShadow, passContext, device);
    const ShadowMapJobHeader* header = static_cast<const ShadowMapJobHeader*>(record.shadowMapJob);
    int cascadeCount = 1;
    // Cascade data comes from the job that drew the map or, for a cached map, from the entry,
    // which stores the same matrices, distances and spheres. With neither, a single cascade is
    // assumed.
    if (header != nullptr)
    {
        cascadeCount = header->cascadeCount;
        SetupCascadeShadowParams(header->worldToShadow, header->cascadeCount, header->splits.distances, header->cascadeSpheres, passContext.keywords,
                                 device.GetBuiltinParamValues());
    }
    else if (record.cachedEntry != nullptr)
    {
        cascadeCount = record.cachedEntry->shadowSettings;
        SetupCascadeShadowParams(record.cachedEntry->worldToShadow, record.cachedEntry->shadowSettings, record.cachedEntry->splitData,
                                 record.cachedEntry->splitSpheres, passContext.keywords, device.GetBuiltinParamValues());
    }
    // The collector tells the cascades' atlas cells apart.
    const ShadowCascadeLayout layout = CalculateShadowCascadeLayout(cascadeCount, 1, 1);
    static const int kCascadeCellsName = PropertyNameToID("_ShadowCascadeCells");
    const float cells[4] = {float(layout.columns), float(layout.rows), 0.0f, 0.0f};
    passContext.sheet.SetVector(kCascadeCellsName, cells, 0);
    if (stereoMode != 0)
    {
        device.SetSinglePassStereo(stereoMode);
        passContext.keywords.Enable(stereoKeyword);
    }
    // A freshly drawn map is preferred. Otherwise the cached one is used, and the mask function
    // gets null when there is neither.
    RenderTexture* map = record.shadowMapTexture != nullptr ? record.shadowMapTexture : record.cachedEntry != nullptr ? record.cachedEntry->shadowMap : nullptr;
    record.screenSpaceShadows = RenderScreenSpaceShadowMask(*context.m_Camera, record.light->lightData, map, record.light->lightData->m_Shadows.m_Type,
                                                            loop->m_ShadowProjection, passContext, 0);
}

void ForwardShaderRenderLoop::Cleanup(ForwardShaderRenderLoop* loop)
{
    auto release = [](ForwardShadowedLightRecord& record) {
        // Only textures marked as owned go back to the pool; a mask or map handed to the cache is
        // not marked and stays there.
        if (record.ownsScreenSpaceShadows && record.screenSpaceShadows != nullptr)
            if (RenderBufferManager* pool = GetRenderBufferManagerPtr())
                pool->ReleaseTempBuffer(record.screenSpaceShadows);
        record.screenSpaceShadows = nullptr;
        record.ownsScreenSpaceShadows = 0;
        if (record.shadowMapJob != nullptr)
            static_cast<ShadowMapJobHeader*>(record.shadowMapJob)->Release();
        record.shadowMapJob = nullptr;
    };
    release(loop->m_MainShadow);
    for (ForwardShadowedLightRecord& record : loop->m_ExtraShadows)
        release(record);
    // This must stay the last step: it drops the creator's reference, which may delete the loop
    // and the records released above.
    loop->Release();
}

namespace
{
    // A pass's shadows: the record of its light when the node receives shadows and the light's
    // map exists, else none (the keywords cleared).
    void ForwardSetupPassShadows(const ForwardShaderRenderLoop& loop, ShaderPassContext& state, const ActiveLight* light, bool receives, GfxDevice& device)
    {
        const ForwardShadowedLightRecord* record = nullptr;
        if (receives && LightCastsShadowsInView(light))
        {
            // The main light is tested by address first, and the extra records are searched only
            // for the others. A light without a record leaves the pointer null and ends at the
            // cleared keywords.
            if (light == loop.m_MainShadowLight)
                record = &loop.m_MainShadow;
            else
                for (const ForwardShadowedLightRecord& extra : loop.m_ExtraShadows)
                    if (extra.light == light)
                    {
                        record = &extra;
                        break;
                    }
        }
        if (record != nullptr && ForwardShaderRenderLoop::SetupLightShadows(loop, *light, record->shadowMap, record->worldToShadow, state, device))
        {
            // Directional maps with cascades were collected into the screen-space texture.
            const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
            const bool screenSpace = light->lightType == kLightDirectional && graphics != nullptr && graphics->GetActiveTierSettings().useCascadedShadowMaps;
            SetShadowKeywords(state.keywords, light->lightData->m_Type, light->lightData->m_Shadows.m_Type, loop.m_ShadowProjection, screenSpace,
                              (loop.m_Flags & ForwardShaderRenderLoop::kFlagSoftShadows) != 0);
            return;
        }
        // Without this, the keywords of the previous light or object would stay on and the pass
        // would sample a map that is not its own.
        ClearShadowKeywords(state.keywords);
    }
}

// ---- Scratches ----

ForwardShaderRenderLoopScratch::ForwardShaderRenderLoopScratch(const ShaderPassContext& cameraState, RenderLoopContext& context)
    : m_State(kMemTempJobAlloc), m_Context(&context), m_Begin(0), m_End(0), m_SourceNodeCursor(0), m_QueueKey(0), m_EndKey(0), m_TargetWidth(0),
      m_TargetHeight(0), m_Last(0), m_ShadowmaskModeIsZero(0)
{
    // Each scratch works on its own copy, so keyword and property changes made while drawing do
    // not reach the caller's context or another scratch.
    m_State = cameraState;
    context.Retain();
}

ForwardShaderRenderLoopScratch::~ForwardShaderRenderLoopScratch()
{
    if (m_Context != nullptr)
        m_Context->Release();
}

void ForwardShaderRenderLoopScratch::Release()
{
    if (m_Context != nullptr)
    {
        m_Context->Release();
        // Nulling the pointer stops the destructor from releasing the context a second time.
        m_Context = nullptr;
    }
}

void ForwardShaderRenderLoop::PrepareScratchCallbacks(void* jobData)
{
    ScratchCallbacksJob& job = *static_cast<ScratchCallbacksJob*>(jobData);
    ForwardShaderRenderLoop& loop = *job.loop;
    const RenderNodeQueue& queue = *loop.m_Context->m_Nodes;
    // Replays the queue steps of RenderScratch without drawing, to find where each scratch has to
    // begin in the source nodes. Both must advance in the same way, or a callback would run twice
    // or not at all.
    uint32_t cursor = (uint32_t)queue.GetJobNodeCount();
    int key = job.startKey;
    const uint32_t count = (uint32_t)loop.m_Passes.size();
    for (uint32_t i = 0; i < count; ++i)
    {
        // With 128 entries per scratch, entry 256 opens scratch 2. The cursor is stored before the
        // entry's own queue is handled, so that scratch runs the callbacks leading up to its first
        // entry.
        if (job.perScratch != 0 && i % job.perScratch == 0)
        {
            const int s = int(i / job.perScratch);
            if (s < job.scratchCount)
            {
                job.scratches[s]->m_SourceNodeCursor = cursor;
                job.scratches[s]->m_QueueKey = key;
            }
        }
        const int objectQueue = loop.m_Objects[loop.m_Passes[i].objectIndex].queue;
        if (objectQueue > key && !loop.m_Context->m_CallerFlag)
        {
            cursor = ForwardSkipSourceNodes(queue, cursor, objectQueue);
            key = objectQueue;
        }
    }
}

void ForwardShaderRenderLoop::RenderScratch(GfxDeviceAsyncCommand::ArgScratch* base, const GfxDeviceAsyncCommand::Arg* arg)
{
    ForwardShaderRenderLoopScratch& scratch = *static_cast<ForwardShaderRenderLoopScratch*>(base);
    const ForwardShaderRenderLoop& loop = *static_cast<const ForwardShaderRenderLoop*>(arg);
    const RenderLoopContext& context = *loop.m_Context;
    GfxDevice& device = scratch.device != nullptr ? *scratch.device : GetGfxDevice();
    const RenderNodeQueue& queue = *context.m_Nodes;
    ShaderPassContext& state = scratch.m_State;

    // Local lights change the scissor while drawing, so the device's state is saved here and
    // restored after each such light and again at the end.
    const bool scissorWasEnabled = device.IsScissorEnabled();
    const RectInt savedScissor = device.GetScissorRect();

    NodeBatcher batcher(state, queue, (loop.m_Flags & kFlagDynamicBatching) != 0, (loop.m_Flags & kFlagInstancing) != 0, false, device);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    LODFadeDrawState lodFade;
    lodFade.Init(batcher);
    SHDrawState shState;
    shState.Init(batcher, builtins, state);
    ProbeOcclusionDrawState probeOcclusion;
    probeOcclusion.Init(batcher, builtins);
    MainLightColorDrawState mainLightColor;
    mainLightColor.Init(batcher, builtins);
    ReflectionProbeDrawState reflectionProbes;
    reflectionProbes.Init(batcher, builtins);
    ProbeVolumeDrawState probeVolumes;
    probeVolumes.Init(batcher, builtins);
    NodeLightmapState lightmapState(batcher, builtins, state);

    int key = scratch.m_QueueKey;
    const bool runSources = !context.m_CallerFlag;
    // The cursor may start at the first source node or where PrepareScratchCallbacks put it;
    // skipping up to the key leaves the same position in both cases.
    uint32_t cursor = scratch.m_SourceNodeCursor;
    // Source nodes below the key reached so far were run by an earlier scratch.
    cursor = ForwardSkipSourceNodes(queue, cursor, key - 1);

    ForwardAppliedKey applied;
    // Clears valid, so the first entry applies its pass.
    std::memset(&applied, 0, sizeof(applied));
    bool previousWasAdd = false;
    const RectInt renderRect = {(int)context.m_RenderRect[0], (int)context.m_RenderRect[1], (int)context.m_RenderRect[2], (int)context.m_RenderRect[3]};

    for (uint32_t e = scratch.m_Begin; e < scratch.m_End; ++e)
    {
        const ForwardPassEntry& entry = loop.m_Passes[e];
        const RenderObjectData& object = loop.m_Objects[entry.objectIndex];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        const ForwardLightsBlock& block = loop.GetLightsBlock(entry.objectIndex);
        const int type = entry.GetPassType();
        const int slot = object.materialSlot >> 1;
        SharedMaterialData* material = node.m_Materials[slot].sharedData;
        Glimra::Pass& pass = *entry.pass;

        // Source nodes up to the new queue draw before this object does. The pending batch goes
        // out first, because it belongs to the lower queue.
        if (object.queue > key)
        {
            batcher.Flush();
            if (runSources)
            {
                cursor = ForwardRunSourceNodes(queue, cursor, object.queue, true, state);
                // A callback may have changed any device state, so the pass is applied again even
                // if the next key matches.
                applied.valid = false;
            }
            key = object.queue;
        }

        BatchKey batchKey;
        batchKey.material = material;
        batchKey.shader = object.shader;
        batchKey.pass = &pass;
        // The loop must have shadowed lights, the node must receive them, and it must lie within
        // the shadow volume. The result is part of the batch key, as it selects different
        // keywords.
        const bool receivesShadows = (loop.m_Flags & kFlagShadowedLights) != 0 && ForwardNodeReceivesShadows(node) && ForwardNodeInShadowRange(loop, node);
        // The layout is the one DepthPass uses plus bit 17 for received shadows: subshader 1 with
        // shadows gives 0x20001.
        batchKey.flags = (uint32_t)(object.subShaderIndex & 0x7FFF) | ((node.m_TransformType & 4) != 0 ? (1u << 15) : 0) |
                         (node.m_LODFade > 0.0f ? (1u << 16) : 0) | (receivesShadows ? (1u << 17) : 0);
        batchKey.lightmapIndex = ForwardLightmapWord(node);

        const bool probeTexturesChanged = SetForwardNodeReflectionProbes(loop, node, object.nodeIndex, reflectionProbes);
        // An additive entry changes light state for each draw, so it and whatever follows it are
        // applied anew. The test of valid must come before the lights comparison, because the
        // applied block is null until then.
        const bool reapply = type == kShaderLightModeForwardAdd || previousWasAdd || !applied.valid || BatchKeyDiffers(batchKey, applied.key) ||
                             !ForwardLightsBlocksEqual(block, *applied.block) || probeTexturesChanged;
        if (reapply)
        {
            // Queued nodes still rely on the old pass and lights, so they are drawn before
            // anything changes. The additive branch below depends on this flush too.
            batcher.Flush();
            applied.key = batchKey;
            applied.block = &block;
            applied.valid = true;
            SetLODCrossFadeKeyword(state, (batchKey.flags & (1u << 16)) != 0);
            NodeBatcher::SetFlipWinding(builtins, (batchKey.flags & (1u << 15)) != 0);
        }
        previousWasAdd = type == kShaderLightModeForwardAdd;

        SetNodeLightmapST(lightmapState, node);
        if (type == kShaderLightModeVertexLM)
            SetNodeLightmapMatrix(lightmapState, node);
        lodFade.Set(node.m_LODFade);
        // Forward-base entries send their own block's probe values. All other types get the
        // scene's ambient values and false for the last argument.
        if (type == kShaderLightModeForwardBase)
            shState.Set(batcher, state, block.sh, block.lightingMode != kLightingModeLightmapped);
        else
            shState.Set(batcher, state, loop.m_PassContext.ambient.shVectors, false);

        const int subShader = object.subShaderIndex;
        const int passIndex = entry.GetPassIndex();
        if (type == kShaderLightModeForwardAdd)
        {
            const ActiveLight* const* lights = block.GetLights();
            const float* occlusions = block.GetLightOcclusions();
            // One draw per pixel light: with three lights, the entry draws the object three times,
            // each adding to the last. Vertex lights are not visited here.
            for (int j = 0; j < block.pixelLightCount; ++j)
            {
                const ActiveLight& light = *lights[j];
                float fade = occlusions[j];
                // Only the last pixel light is faded by the block's blend. With occlusion 0.8 and
                // blend 0.5 it draws at 0.4, which softens its change into a vertex light as the
                // object or light moves.
                if (j == block.pixelLightCount - 1)
                    fade *= block.lastPixelLightBlend;
                SetupForwardAddLight(light, state, light.cookieBinding, &loop.m_DefaultSpotCookie, &loop.m_AttenuationTexture, fade, device);
                const bool local = light.lightType != kLightDirectional;
                // A local light reaches only part of the screen, and the scissor keeps its draw to
                // that rectangle. A directional light has no such bounds.
                if (local)
                    SetLightScissorRect(light.screenRects, false, renderRect, context.m_TargetSetupMode != 3, scratch.m_TargetWidth, scratch.m_TargetHeight,
                                        device);
                ForwardSetupPassShadows(loop, state, &light, receivesShadows, device);
                // Drawn at once and not batched, since the light state is replaced on the next
                // turn of the loop.
                batcher.RenderSingle(state, *material, object.shader, pass, passIndex, object.nodeIndex, object.subMeshIndex, false);
                if (local)
                    RestoreScissorRect(scissorWasEnabled, savedScissor, device);
            }
            continue;
        }

        if (reapply)
        {
            if (type == kShaderLightModeVertex || type == kShaderLightModeVertexLM)
            {
                // The identity matrix keeps an earlier object's transform from being applied to
                // the vertex light positions set next.
                device.SetWorldMatrixAndType(Matrix4x4f(Matrix4x4f::kIdentity), 0);
                SetupVertexLightsFromBlock(block, state, device);
            }
            else if (type == kShaderLightModeForwardBase)
            {
                SetupForwardBaseLights(block, state, &loop.m_DefaultSpotCookie, &loop.m_AttenuationTexture, device);
                ForwardSetupPassShadows(loop, state, block.mainLight, receivesShadows, device);
                if (block.mainLight == nullptr)
                    state.keywords.Disable(kShaderKeywordShadowsShadowmask);
            }
            else if (type == kShaderLightModeAlways)
                SetupVertexLights(0, nullptr, state, device);
            // The lightmap textures have to be in place before ApplyPass, as a pass binds its
            // textures when it is applied. The lightmap word in the batch key makes a change of
            // lightmap lead here.
            if (loop.m_LightmapSettings != nullptr)
                SetupLightmaps(*loop.m_LightmapSettings, node.m_LightmapIndex, node.m_LightmapIndexDynamic, state, builtins, false);
            batcher.ApplyPass(state, *material, object.shader, pass, passIndex, node.m_DrawFlags,
                              (entry.passInfo & ForwardPassEntry::kMultiPass) != 0, false);
            if (type == kShaderLightModeForwardBase)
            {
                if (block.mainLight != nullptr && block.mainLight->lightData != nullptr)
                    mainLightColor.Set(&block.mainLight->lightData->shaderInput.color, block.mainLightOcclusion);
                else
                    mainLightColor.Set(nullptr, 1.0f);
            }
        }
        (void)subShader;
        // Without a reapply the node simply joins the current batch; the pass, lights and keywords
        // from an earlier entry still hold.
        batcher.Add(object.nodeIndex, object.subMeshIndex);
    }

    // The last batch is still pending when the loop ends, and it must be drawn before the state it
    // uses is reset.
    batcher.Flush();
    Instancing::SetBatchMode(state.keywords.bits[0], 0);
    device.SetInvertWindingOrder(false);
    ClearShadowKeywords(state.keywords);
    if (scissorWasEnabled)
        device.SetScissorRect(savedScissor);
    else if (device.IsScissorEnabled())
        device.DisableScissor();

    // Only the last scratch finishes the source nodes. The end key is excluded, so an opaque run
    // leaves nodes at the first transparent queue to the transparent run, which starts at that
    // key.
    if (scratch.m_Last && runSources)
        ForwardRunSourceNodes(queue, cursor, scratch.m_EndKey, false, state);
}

void ForwardShaderRenderLoop::DispatchScratches(ForwardShaderRenderLoop* loop, const JobFence& fence, bool opaque, bool shadowmaskModeIsZero,
                                                ShaderPassContext& passContext)
{
    GfxDevice& device = GetGfxDevice();
    const uint32_t n = (uint32_t)loop->m_Passes.size();
    const int parallelism = (loop->m_Flags & kFlagSingleScratch) != 0 ? 1 : std::max(1, ForwardAsyncCommandParallelism(device, n));
    // Adding 1 after the division rounds up, so no more than the wanted number of scratches
    // results. With parallelism 1 and 300 entries this is max(128, 301) = 301, and one scratch
    // takes them all.
    uint32_t perScratch = std::max<uint32_t>(ForwardMinAsyncCommandItems(device), n / (uint32_t)parallelism + 1);
    // A grab pass sets this flag: it reads what was drawn before it, so all entries stay in one
    // ordered range.
    if ((loop->m_Flags & kFlagSingleScratch) != 0)
        perScratch = std::max<uint32_t>(perScratch, n);

    int width = 0, height = 0;
    // The size is used to clip the lights' scissor rectangles. With no colour surface, as in a
    // depth-only target, the viewport stands in.
    if (RenderSurfaceBase* surface = device.GetActiveRenderColorSurface(0))
    {
        width = surface->width;
        height = surface->height;
    }
    else
    {
        const RectInt viewport = device.GetViewport();
        width = viewport.width;
        height = viewport.height;
    }

    dynamic_array<ForwardShaderRenderLoopScratch*> scratches(kMemTempJobAlloc);
    const RenderNodeQueue& queue = *loop->m_Context->m_Nodes;
    uint32_t begin = 0;
    // The body runs once even for an empty list, so there is a last scratch to run the source
    // nodes of a scene without objects.
    do
    {
        ForwardShaderRenderLoopScratch* scratch = ZOLVA_NEW(ForwardShaderRenderLoopScratch, kMemTempJobAlloc)(passContext, *loop->m_Context);
        scratch->device = &device;
        scratch->m_Begin = begin;
        scratch->m_End = std::min(n, begin + perScratch);
        // These start values are right for the first scratch. Later ones get theirs from
        // PrepareScratchCallbacks when there are source nodes to divide.
        scratch->m_SourceNodeCursor = (uint32_t)queue.GetJobNodeCount();
        scratch->m_QueueKey = opaque ? kForwardDefaultStartKey : kRenderQueueTransparentFirst;
        scratch->m_EndKey = opaque ? kRenderQueueTransparentFirst : kRenderQueueTransparentEnd;
        scratch->m_ShadowmaskModeIsZero = shadowmaskModeIsZero ? 1 : 0;
        scratch->m_TargetWidth = width;
        scratch->m_TargetHeight = height;
        scratches.push_back(scratch);
        begin = scratch->m_End;
    } while (begin < n);
    scratches.back()->m_Last = 1;

    JobFence drawFence = fence;
    ForwardShaderRenderLoop::ScratchCallbacksJob prepare = {loop, scratches.data(), (int)scratches.size(), perScratch, opaque ? kForwardDefaultStartKey : kRenderQueueTransparentFirst};
    if (scratches.size() > 1 && n > 0 && queue.GetSourceNodeCount() > 0)
    {
        JobFence prepareFence;
        // The job reads the passes in sorted order, so it waits for the sort fence, and drawing
        // waits for the job in turn.
        ScheduleRenderLoopJob(prepareFence, &ForwardShaderRenderLoop::PrepareScratchCallbacks, &prepare, fence);
        drawFence = prepareFence;
    }
    device.ExecuteAsync((int)scratches.size(), &ForwardShaderRenderLoop::RenderScratch,
                        reinterpret_cast<GfxDeviceAsyncCommand::ArgScratch**>(scratches.data()), loop, drawFence);
    // The wait keeps the job data and the scratch array, both locals of this function, alive until
    // every job that reads them is done.
    SyncFence(drawFence);
    for (ForwardShaderRenderLoopScratch* scratch : scratches)
    {
        scratch->Release();
        ZOLVA_DELETE(scratch, kMemTempJobAlloc);
    }
}

void ForwardShaderRenderLoop::DrawObjects(ForwardShaderRenderLoop* loop, const JobFence& sortFence, const ActiveLight* mainShadowLight,
                                          ShaderPassContext& passContext, bool afterDeferred, bool clear, bool opaque, uint8_t targetFlags)
{
    (void)targetFlags;
    RenderLoopContext& context = *loop->m_Context;
    GfxDevice& device = GetGfxDevice();
    // Must be set before RenderShadows, which reads it to decide whether the main light's map is
    // drawn.
    loop->m_MainShadowLight = mainShadowLight;
    RenderShadows(loop, passContext);
    if (loop->m_LightmapSettings != nullptr)
        SetLightmapDecodeValues(*loop->m_LightmapSettings, passContext);

    // The shadow maps used the lights' views, so the camera's view is set again before clearing
    // and drawing. The clear comes after the shadows because they draw into other targets first.
    device.SetViewMatrix(context.m_ViewMatrix);
    const RenderLoopCameraSteps& steps = GetRenderLoopCameraSteps();
    if (clear && context.m_Camera != nullptr && steps.clearTarget != nullptr)
        steps.clearTarget(*context.m_Camera, passContext);
    // The scene's ambient values for this run (fog values stay in the global state).
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetupAmbient(device);
    if (context.m_Camera != nullptr && steps.runCommandBuffers != nullptr)
        steps.runCommandBuffers(*context.m_Camera, opaque ? kCameraEventBeforeForwardOpaque : kCameraEventBeforeForwardAlpha, passContext);

    loop->m_Flags = uint8_t(loop->m_Flags & ~(kFlagDynamicBatching | kFlagInstancing));
    const BuildSettings* build = GetBuildSettingsPtr();
    // Dynamic batching needs build settings that allow it and is off after a deferred pass.
    // Missing build settings mean off here, whereas DepthPass takes them as on.
    if (build != nullptr && build->enableDynamicBatching && !afterDeferred)
        loop->m_Flags |= kFlagDynamicBatching;
    if (context.m_CameraType != Camera::kCameraTypePreview)
        loop->m_Flags |= kFlagInstancing;
    QualitySettings* quality = GetQualitySettingsPtr();
    // With no quality settings, the mode counts as zero.
    const bool shadowmaskZero = quality == nullptr || quality->GetCurrent().shadowmaskMode == 0;
    DispatchScratches(loop, sortFence, opaque, shadowmaskZero, passContext);

    // Callbacks of source nodes may have set another view, and the command buffers that follow
    // expect the camera's.
    device.SetViewMatrix(context.m_ViewMatrix);
    if (context.m_Camera != nullptr && steps.runCommandBuffers != nullptr)
        steps.runCommandBuffers(*context.m_Camera, opaque ? kCameraEventAfterForwardOpaque : kCameraEventAfterForwardAlpha, passContext);
    // Gives up the creator's reference, so neither this function nor its caller may touch the loop
    // afterwards.
    Cleanup(loop);
}

void RunForwardRenderLoop(RenderLoopContext& context, const dynamic_array<RenderObjectData>& objects, const CullResults& results, bool opaque,
                          bool afterDeferred, bool clear, uint8_t targetFlags, ShaderPassContext& passContext)
{
    if (context.m_Nodes == nullptr)
        return;
    QualitySettings* quality = GetQualitySettingsPtr();
    const QualitySetting* level = quality != nullptr ? &quality->GetCurrent() : nullptr;
    float shadowDistance = level != nullptr ? level->shadowDistance : 0.0f;
    int pixelLightCount = level != nullptr ? level->pixelLightCount : 0;

    ForwardShaderRenderLoop* loop = ZOLVA_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc)(context);
    if (loop == nullptr)
        return;
    // The list is copied because the subshader chosen below is written into the objects, and the
    // caller's list must not change.
    loop->m_Objects.assign(objects.begin(), objects.end());
    loop->m_LightsBlockOffsets.resize_initialized(objects.size(), 0);
    loop->m_LightsBlocks.Reserve(objects.size() * 176);
    loop->m_ShadowProjection = level != nullptr ? level->shadowProjection : 1;
    const AmbientLightProbeSource probes = GetSceneLightProbeSource();
    if (RenderSettings* settings = GetRenderSettingsPtr())
        SetupAmbientForRendering(loop->m_PassContext.ambient, *settings, probes);
    loop->m_Flags &= uint8_t(~ForwardShaderRenderLoop::kFlagSingleScratch);
    if (Texture2D* attenuation = GetAttenuationTexture())
        FillTextureBindingInfo(loop->m_AttenuationTexture, attenuation, false);
    if (RenderSettings* settings = GetRenderSettingsPtr())
        if (Texture2D* cookie = settings->GetDefaultSpotCookie())
            FillTextureBindingInfo(loop->m_DefaultSpotCookie, cookie, false);

    const uint32_t optionFlags = (level != nullptr && level->softVegetation) ? 1u : 0u;
    const bool vertexLitPath = context.m_RenderingPath == Camera::kRenderPathVertex;
    if (vertexLitPath)
    {
        // The vertex path has no additive passes, so zero pixel lights leave every light to the
        // vertex lights. Zero shadow distance goes with castShadows being false for this path.
        pixelLightCount = 0;
        shadowDistance = 0.0f;
    }
    // Opaque runs of cameras whose cull found shadowed lights collect receivers; local lights
    // only with the build's local-light shadows.
    const bool castShadows = opaque && !vertexLitPath && context.m_Camera != nullptr && results.m_ShadowCullData != nullptr &&
                             !results.m_ShadowedLights.empty() && AreShadowsEnabled(true);
    const BuildSettings* buildSettings = GetBuildSettingsPtr();
    const bool localLightShadows = castShadows && buildSettings != nullptr && buildSettings->hasLocalLightShadows;
    // The per-node light lists are filled by jobs, which have to finish before the loop below
    // reads them.
    for (const JobFence& fence : context.m_SceneData.lightListFences)
        SyncFence(const_cast<JobFence&>(fence));

    const RenderNodeQueue& queue = *context.m_Nodes;
    const ActiveLights* lights = context.m_SceneData.lights;
    static const ActiveLights kNoLights;
    const ActiveLights& activeLights = lights != nullptr ? *lights : kNoLights;
    const uint32_t* starts = ForwardNodeLightStarts(context);

    ForwardLightingSettings settings;
    settings.pixelLightCountLimit = pixelLightCount;
    settings.ambientSH = loop->m_PassContext.ambient.ambientProbe;
    // Probe usages 1 and 2 need cells to walk; usage 3 names one probe.
    const uint8_t ambientFlags = loop->m_PassContext.ambient.flags;
    settings.options = uint8_t(((ambientFlags & AmbientRenderRecord::kHasTetrahedra) != 0 ? ForwardLightingSettings::kOptionProbesForUsage1And2 : 0) |
                               (loop->m_PassContext.ambient.lightProbes != nullptr ? ForwardLightingSettings::kOptionProbesForUsage3 : 0));

    for (size_t k = 0; k < loop->m_Objects.size(); ++k)
    {
        RenderObjectData& object = loop->m_Objects[k];
        const RenderNode& node = queue.GetNode(object.nodeIndex);
        // Indices 0xFFFE and 0xFFFF do not name a lightmap, so every value below them counts as
        // lightmapped.
        uint8_t flags = node.m_LightmapIndex < 0xFFFE ? ForwardLightingSettings::kFlagLightmapped : 0;
        settings.flags = flags;
        settings.SetLightingMode(GetObjectLightingMode(settings, node, false));
        // Choosing the lighting mode writes into settings.flags, so the local copy is read back.
        // Otherwise the assignment further down would erase the mode.
        flags = settings.flags;
        // Provisional offset of the block about to be appended; it stands when an early exit below
        // appends an empty one. Every object must append a block, since GetLightsBlock is indexed
        // by object.
        loop->m_LightsBlockOffsets[k] = (int)loop->m_LightsBlocks.GetSize();

        Glimra::RuntimeShader* runtime = object.shader != nullptr ? object.shader->GetRuntimeShader() : nullptr;
        if (runtime == nullptr || runtime->GetSubShaderCount() == 0)
        {
            // Nothing to draw with: an empty block keeps the offsets valid.
            BuildForwardLightsBlock(loop->m_LightsBlocks, nullptr, 0, activeLights, node, nullptr, false, settings, 0.0f, nullptr);
            continue;
        }
        // A subshader of -1 means none was chosen yet. The forward one is tried first, then the
        // vertex one that fits the lightmap state. A forward shader with none of these gets an
        // empty block and no entries.
        if (object.subShaderIndex == -1)
        {
            int index = vertexLitPath ? -1 : runtime->m_SubShaderByRenderPath[kForwardPathForward];
            if (index == -1)
            {
                index = runtime->m_SubShaderByRenderPath[(flags & ForwardLightingSettings::kFlagLightmapped) != 0 ? kForwardPathVertexLM : kForwardPathVertex];
                flags |= ForwardLightingSettings::kFlagVertexLit;
            }
            if (index == -1)
            {
                BuildForwardLightsBlock(loop->m_LightsBlocks, nullptr, 0, activeLights, node, nullptr, false, settings, 0.0f, nullptr);
                continue;
            }
            object.subShaderIndex = int16_t(index);
        }
        if (object.subShaderIndex >= runtime->GetSubShaderCount())
        {
            BuildForwardLightsBlock(loop->m_LightsBlocks, nullptr, 0, activeLights, node, nullptr, false, settings, 0.0f, nullptr);
            continue;
        }
        Glimra::SubShader& subShader = runtime->GetSubShader(object.subShaderIndex);
        if ((flags & ForwardLightingSettings::kFlagVertexLit) == 0)
        {
            // These flags steer how the block divides lights: without an additive pass there is
            // nothing to draw extra pixel lights with.
            if (!subShader.m_HasForwardAddPass)
                flags |= ForwardLightingSettings::kFlagNoAdditivePass;
            if (subShader.m_ForwardBaseOnlyDirectional)
                flags |= ForwardLightingSettings::kFlagMainLightOnly;
        }
        settings.flags = flags;

        const LightListEntry* list = nullptr;
        int listCount = 0;
        bool dropMarked = false;
        if (starts != nullptr && context.m_SceneData.nodeLightEntries != nullptr)
        {
            // The top bit of a start is a mark, and the other 31 bits are the index. Starts
            // 0x80000000, 3, 3 give node 0 the entries 0 to 2 with the mark set and node 1 an
            // empty list.
            const uint32_t first = starts[object.nodeIndex] & 0x7FFFFFFFu;
            const uint32_t last = starts[object.nodeIndex + 1] & 0x7FFFFFFFu;
            dropMarked = (starts[object.nodeIndex] & 0x80000000u) != 0;
            if (last > first)
            {
                list = context.m_SceneData.nodeLightEntries + first;
                listCount = int(last - first);
            }
        }
        const float fade = node.m_LightProbeProxyIndex != 0xFFFF ? 1.0f : 0.0f;
        const size_t offset = BuildForwardLightsBlock(loop->m_LightsBlocks, list, listCount, activeLights, node, node.GetCustomProperties(object.materialSlot >> 1),
                                                      dropMarked, settings, fade, context.m_SceneData.probeContext);
        loop->m_LightsBlockOffsets[k] = (int)offset;
        // The reference is used within this iteration only, as appending the next block may move
        // the storage.
        const ForwardLightsBlock& block = GetForwardLightsBlock(loop->m_LightsBlocks, offset);

        if (castShadows && ForwardNodeReceivesShadows(node) && WithinShadowDistance(*results.m_ShadowCullData, node.m_WorldAABB))
        {
            const ActiveLight* main = block.mainLight;
            if (LightCastsShadowsInView(main))
            {
                // The first shadow-casting main light found becomes the loop's main one. Objects
                // lit mainly by another light add themselves to that light's extra record.
                if (loop->m_MainShadow.light == nullptr)
                    loop->m_MainShadow.light = main;
                if (loop->m_MainShadow.light == main)
                    loop->m_MainShadow.GrowReceivers(node.m_WorldAABB);
                else
                    loop->AddShadowReceiver(node.m_WorldAABB, *main, shadowDistance);
            }
            // Extra pixel lights need shadows only if the subshader's additive pass can sample
            // them; otherwise their maps would go unread.
            if (localLightShadows && subShader.m_ForwardAddShadows)
            {
                const ActiveLight* const* lights = block.GetLights();
                for (int j = 0; j < block.pixelLightCount; ++j)
                    if (lights[j] != loop->m_MainShadow.light && LightCastsShadowsInView(lights[j]))
                        loop->AddShadowReceiver(node.m_WorldAABB, *lights[j], shadowDistance);
            }
        }

        const bool lightmapped = (flags & ForwardLightingSettings::kFlagLightmapped) != 0;
        const bool vertexLit = (flags & ForwardLightingSettings::kFlagVertexLit) != 0;
        const bool additional = block.pixelLightCount > 0;
        SharedMaterialData* material = node.m_Materials[object.materialSlot >> 1].sharedData;
        int usable = 0;
        // Counting stops at two, because all that matters is whether the object has more than one
        // usable pass.
        for (size_t j = 0; j < subShader.m_Passes.size() && usable < 2; ++j)
        {
            const Glimra::Pass& pass = *subShader.m_Passes[j];
            if (IsForwardPassUsable(optionFlags, (uint32_t)pass.m_RequirementFlags, pass.m_PassType, lightmapped, vertexLit, additional, material))
                ++usable;
        }
        bool first = true;
        for (size_t j = 0; j < subShader.m_Passes.size(); ++j)
        {
            Glimra::Pass& pass = *subShader.m_Passes[j];
            if (!IsForwardPassUsable(optionFlags, (uint32_t)pass.m_RequirementFlags, pass.m_PassType, lightmapped, vertexLit, additional, material))
                continue;
            ForwardPassEntry entry;
            entry.pass = &pass;
            entry.objectIndex = (uint32_t)k;
            // The low 8 bits take the pass index and the 8 bits at the shift take the type. Pass 2
            // stores 2 in the low byte, and indices from 0 to 255 fit.
            entry.passInfo = (uint32_t)(j & 0xFF) | ((uint32_t)(pass.m_PassType & 0xFF) << ForwardPassEntry::kPassTypeShift);
            if (first)
                entry.passInfo |= ForwardPassEntry::kFirstPassOfObject;
            if (usable >= 2)
                entry.passInfo |= ForwardPassEntry::kMultiPass;
            if (pass.m_Kind == Glimra::Pass::kKindGrab)
            {
                entry.passInfo |= ForwardPassEntry::kGrabPass;
                loop->m_Flags |= ForwardShaderRenderLoop::kFlagSingleScratch;
            }
            // Cleared after the first usable pass, not the first pass of the subshader, so a
            // filtered pass 0 hands the mark to the next one.
            first = false;
            loop->m_Passes.push_back(entry);
        }
    }

    // Every object has to be visited first, because the receiver boxes are still growing inside
    // the loop.
    const ActiveLight* mainShadowLight = ForwardShaderRenderLoop::StartShadowMaps(loop, loop->m_MainShadow.light, results);

    // No graphics capability turns distance sorting of opaque objects off on these devices.
    loop->m_DistanceBuckets = context.m_OpaqueSortMode != 2;
    // The sort job reads this and the bucket setting, so both must be set before it starts.
    loop->m_SortOpaque = opaque;
    JobFence sortFence;
    // A small list sorts faster here than a worker can be woken and waited for.
    if (loop->m_Passes.size() <= kForwardInlineSortPasses)
        ForwardSortPassesJob(loop);
    else
        ScheduleRenderLoopJob(sortFence, &ForwardSortPassesJob, loop, JobFence());
    // The sort may still be running here. Shadows and clearing do not need the order, and the
    // scratches wait for the fence before they read the entries.
    ForwardShaderRenderLoop::DrawObjects(loop, sortFence, mainShadowLight, passContext, afterDeferred, clear, opaque, targetFlags);
}
