/*
 * Turns the shadow casters of a split into sorted, batched draws. CollectShadowCasterEntries
 * builds casters and material slots from a render queue. RenderShadowCasters expands the visible
 * ones into one keyed record per slot, sorts the records so that equal state becomes adjacent, and
 * walks them, feeding a NodeBatcher and flushing it where key state, fade sign, renderer type
 * group or instancing data changes. The key layout is shared by CalculateShadowCasterKey and the
 * break tests, so they must change together. The matrices, forced cull mode and per-draw vector
 * are put back at the end.
 */
#include "Runtime/Camera/Shadows/ShadowCasterDrawing.h"

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Shadows/ShadowMapJob.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/Graphics/Mesh/Instancing.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace
{
    // Device cull modes a caster draw forces: off for two-sided casters, else none forced.
    constexpr int kCasterCullOff = 0;
    constexpr int kCasterCullDefault = -1;
    constexpr int kCasterInsertionSortMax = 31;
    constexpr ptrdiff_t kCasterNinetherMin = 66;
    // Records that fit the stack scratch: 1999 bytes of 16-byte records.
    constexpr size_t kCasterStackScratchBytes = 1999;
    // 1999 / 16 rounds down to 124 records, or 1984 bytes. RenderShadowCasters compares its byte
    // count with the same 1999, so 124 slots stay on the stack and 125 (2000 bytes) go to the
    // allocator.
    constexpr size_t kCasterStackRecords = kCasterStackScratchBytes / sizeof(CasterDrawRecord);

    // The per-draw vector saved around caster drawing (its z is cleared for renderer types 5-8).
    int CasterPerDrawVectorIndex()
    {
        // Looked up once and kept. An unknown name gives -1, and RenderShadowCasters then leaves
        // the vector alone.
        static const int index = [] {
            int i = 0;
            return LookupBuiltinVector("zolva_MotionVectorsParams", &i) ? i : -1;
        }();
        return index;
    }

    void CasterInsertionSort(CasterDrawRecord* first, CasterDrawRecord* last)
    {
        for (CasterDrawRecord* i = first + 1; i < last; ++i)
        {
            const CasterDrawRecord value = *i;
            CasterDrawRecord* j = i;
            while (j > first && value.key < (j - 1)->key)
            {
                *j = *(j - 1);
                --j;
            }
            *j = value;
        }
    }

    // Restores the max-heap below root, whose subtrees must already be heaps: larger children move
    // up into the hole and the saved record is written once at the end. Keys 2, 9, 5 become 9, 2,
    // 5.
    void CasterSiftDown(CasterDrawRecord* base, ptrdiff_t root, ptrdiff_t count)
    {
        const CasterDrawRecord value = base[root];
        for (;;)
        {
            ptrdiff_t child = 2 * root + 1;
            if (child >= count)
                break;
            if (child + 1 < count && base[child].key < base[child + 1].key)
                ++child;
            if (!(value.key < base[child].key))
                break;
            base[root] = base[child];
            root = child;
        }
        base[root] = value;
    }

    // Builds a max-heap, then repeatedly swaps the largest key to the end and shrinks the heap.
    // Its n log n bound holds for any input, which makes it the fallback when partitioning goes
    // badly.
    void CasterHeapSort(CasterDrawRecord* first, CasterDrawRecord* last)
    {
        const ptrdiff_t count = last - first;
        for (ptrdiff_t i = count / 2 - 1; i >= 0; --i)
            CasterSiftDown(first, i, count);
        for (ptrdiff_t end = count - 1; end > 0; --end)
        {
            std::swap(first[0], first[end]);
            CasterSiftDown(first, 0, end);
        }
    }

    CasterDrawRecord* CasterMedianOfThree(CasterDrawRecord* a, CasterDrawRecord* b, CasterDrawRecord* c)
    {
        if (a->key < b->key)
        {
            if (b->key < c->key)
                return b;
            return a->key < c->key ? c : a;
        }
        if (a->key < c->key)
            return a;
        return b->key < c->key ? c : b;
    }

    // Quicksort with a limit on bad pivots. Each partition cuts the budget by a quarter, and below
    // 1 the rest is heap-sorted: a budget of 64 lasts for 15 partitions along one path. Records
    // with equal keys may change order.
    void CasterIntroSort(CasterDrawRecord* first, CasterDrawRecord* last, float budget)
    {
        while (last - first > kCasterInsertionSortMax)
        {
            if (budget < 1.0f)
            {
                CasterHeapSort(first, last);
                return;
            }
            budget *= 0.75f;
            const ptrdiff_t count = last - first;
            CasterDrawRecord* mid = first + count / 2;
            CasterDrawRecord* pivot;
            // Large ranges take the median of three medians. For 66 records the samples sit at 0,
            // 8, 16, then 25, 33, 41, then 49, 57, 65.
            if (count >= kCasterNinetherMin)
            {
                const ptrdiff_t step = count / 8;
                CasterDrawRecord* m1 = CasterMedianOfThree(first, first + step, first + 2 * step);
                CasterDrawRecord* m2 = CasterMedianOfThree(mid - step, mid, mid + step);
                CasterDrawRecord* m3 = CasterMedianOfThree(last - 1 - 2 * step, last - 1 - step, last - 1);
                pivot = CasterMedianOfThree(m1, m2, m3);
            }
            else
                pivot = CasterMedianOfThree(first, mid, last - 1);
            // The pivot waits in the first slot, where it also stops the downward scan: p < p is
            // false, so j cannot pass first. The upward scan has no such stop and needs its i <
            // last test.
            std::swap(*first, *pivot);
            const uint64_t p = first->key;
            CasterDrawRecord* i = first;
            CasterDrawRecord* j = last;
            for (;;)
            {
                // Both scans also halt on keys equal to the pivot, so a range of equal keys splits
                // near the middle instead of at one end.
                do
                    ++i;
                while (i < last && i->key < p);
                do
                    --j;
                while (p < j->key);
                if (i >= j)
                    break;
                std::swap(*i, *j);
            }
            std::swap(*first, *j);
            // The smaller side recursively, the larger one in this loop: the stack stays shallow.
            if (j - first < last - (j + 1))
            {
                CasterIntroSort(first, j, budget);
                first = j + 1;
            }
            else
            {
                CasterIntroSort(j + 1, last, budget);
                last = j;
            }
        }
        if (last - first > 1)
            CasterInsertionSort(first, last);
    }

    bool CasterSlotRangeValid(const ShadowCasterEntry& caster, size_t slotCount)
    {
        return caster.firstMaterialSlot <= caster.endMaterialSlot && caster.endMaterialSlot <= slotCount;
    }
}

uint64_t CalculateShadowCasterKey(const RenderNode& node, const ShadowCasterMaterialSlot& slot, const Vector3f& centre, const Matrix4x4f& viewProjection,
                                  bool instancing)
{
    // Packs the draw order into one integer. Higher bits are compared first, so state groups the
    // casters, and the depth in the lowest bits only orders those that agree in everything above.
    uint64_t key = 0;
    // Static batch members carry their first sub-mesh in place of depth and sub-mesh, so they sort
    // by their place in the batch.
    if (node.m_StaticBatchSubMeshCount != 0)
        key |= uint64_t(node.m_StaticBatchFirstSubMesh) & kCasterKeyStaticBatchMask;
    else
    {
        const Vector4f clip = viewProjection.MultiplyVector4(Vector4f(centre.x, centre.y, centre.z, 1.0f));
        // Clamping keeps the later conversion to an integer in range; the negated comparison is
        // there because NaN fails every ordinary one. A depth of 0.25 becomes a quarter of
        // kCasterKeyDepthMax, so smaller depths sort first.
        float depth = clip.z / clip.w;
        // A NaN bound or a zero w gives no order: such casters sort as nearest.
        if (!(depth >= 0.0f))
            depth = 0.0f;
        else if (depth > 1.0f)
            depth = 1.0f;
        key |= uint64_t(depth * float(kCasterKeyDepthMax)) & kCasterKeyDepthMax;
        key |= (uint64_t(uint32_t(slot.subMeshIndex)) & 0xFF) << kCasterKeySubMeshShift;
    }
    key |= (uint64_t(node.m_SortingKey) & kCasterKeySortingMask) << kCasterKeySortingShift;
    key |= (uint64_t(uint32_t(node.m_TransformType) >> 2) & 1) << kCasterKeyTransformShift;
    const uint32_t materialKey = slot.material != nullptr ? slot.material->m_StateKey : 0;
    key |= (uint64_t(materialKey) & kCasterKeyMaterialMask) << kCasterKeyMaterialShift;
    if (instancing)
    {
        // Bits 1 and 2 of the draw flags are the instancing mode that the break test compares
        // later; zero means the caster is not marked as instanced.
        const bool instanced = (node.m_DrawFlags & 6) != 0 && slot.material != nullptr && slot.material->HasFlag(SharedMaterialData::kInstancingVariants);
        key |= uint64_t(instanced ? 1 : 0) << kCasterKeyInstancingShift;
    }
    const uint32_t castMode = (node.m_Flags >> 6) & 3;
    // Must stay the topmost field: ShadowCasterKeyBreakReason and RenderShadowCasters shift the
    // key down to this bit and take any non-zero rest as two-sided.
    key |= uint64_t(castMode == 2 ? 1 : 0) << kCasterKeyTwoSidedShift;
    return key;
}

// Appends one record per material slot, starting at recordCount and advancing it. Nothing is
// checked here: the caller has to validate the renderer index and slot range and provide room in
// records.
void BuildCasterDrawRecords(const ShadowCasterEntry& caster, int casterIndex, const RenderNodeQueue& renderers, const ShadowCasterMaterialSlot* slots,
                            const Matrix4x4f& viewProjection, int& recordCount, CasterDrawRecord* records, bool instancing)
{
    const RenderNode& node = renderers.GetNode(uint32_t(caster.rendererIndex));
    const Vector3f centre = caster.boundsCentre != nullptr ? *caster.boundsCentre : node.m_WorldAABB.GetCenter();
    for (uint64_t s = caster.firstMaterialSlot; s < caster.endMaterialSlot; ++s)
    {
        CasterDrawRecord& record = records[recordCount++];
        record.key = CalculateShadowCasterKey(node, slots[s], centre, viewProjection, instancing);
        record.casterIndex = casterIndex;
        record.materialSlotIndex = int32_t(s);
    }
}

void SortCasterDrawRecords(CasterDrawRecord* first, CasterDrawRecord* last)
{
    SortCasterDrawRecordsWithBudget(first, last, float(last - first));
}

// A smaller budget only brings the heap sort on sooner; the range ends up sorted either way.
void SortCasterDrawRecordsWithBudget(CasterDrawRecord* first, CasterDrawRecord* last, float budget)
{
    if (first == nullptr || last - first < 2)
        return;
    CasterIntroSort(first, last, budget);
}

// Decides whether a record whose state bits equal the previous ones may join the open batch. Once
// the instancing mode agrees, the batch's own material may; another material needs an instancing
// buffer and a property block that fits the layout.
int CheckInstancingBreak(ShadowCasterBatchState& batch, const ShadowCasterMaterialSlot& slot, const ShadowCasterInstancingData& data)
{
    if (batch.instanced && batch.instancingMode != data.instancingMode)
        return kCasterBreakInstancingMode;
    const int32_t materialID = slot.material != nullptr ? slot.material->m_OwnerMaterialID : 0;
    if (materialID == batch.materialID)
        return kCasterBreakNone;
    if (!batch.hasInstancingBuffer)
        return kCasterBreakNoInstancingBuffer;
    if (data.propertyBlock == nullptr)
        return batch.lastBlockAnswered && batch.lastBlockCompatible ? kCasterBreakNone : kCasterBreakPropertyBlock;
    // The answer is kept for the block's address, so a run of casters with one block is tested
    // once. An empty block fits even without a layout.
    if (!batch.lastBlockAnswered || batch.lastBlock != data.propertyBlock)
    {
        batch.lastBlock = data.propertyBlock;
        batch.lastBlockCompatible = data.propertyBlock->GetPropertyCount() == 0 || (data.layout != nullptr && data.layout->IsSheetCompatible(*data.propertyBlock));
        batch.lastBlockAnswered = true;
    }
    return batch.lastBlockCompatible ? kCasterBreakNone : kCasterBreakPropertyBlock;
}

// Names the most significant difference first: two-sided, then material, then transform kind, with
// any other state bit last. Differences outside kCasterKeyStateMask count as no break.
int ShadowCasterKeyBreakReason(uint64_t previousKey, uint64_t key)
{
    const uint64_t changed = (previousKey ^ key) & kCasterKeyStateMask;
    if (changed == 0)
        return kCasterBreakNone;
    if ((changed >> kCasterKeyTwoSidedShift) != 0)
        return kCasterBreakTwoSided;
    if ((changed & kCasterKeyMaterialHighMask) != 0)
        return kCasterBreakMaterial;
    if (((changed >> kCasterKeyTransformShift) & 1) != 0)
        return kCasterBreakTransformKind;
    return kCasterBreakStateChanged;
}

void CopyMatrixFlipZ(bool flipZ, const Matrix4x4f& source, Matrix4x4f& destination)
{
    destination = source;
    if (!flipZ)
        return;
    // Negates the third row only, so 0, 0, 1, -5 becomes 0, 0, -1, 5.
    for (int column = 0; column < 4; ++column)
        destination.Get(2, column) = -source.Get(2, column);
}

void CopyShadowJobMatrices(const ShadowMapJobHeader& source, ShadowMapJobHeader& destination)
{
    destination.cascadeCount = source.cascadeCount;
    destination.layout = source.layout;
    destination.splits = source.splits;
    // The memcpy calls require source and destination to be two different headers.
    std::memcpy(destination.worldToShadow, source.worldToShadow, sizeof(source.worldToShadow));
    std::memcpy(destination.cascadeSpheres, source.cascadeSpheres, sizeof(source.cascadeSpheres));
    for (int i = 0; i < kMaxShadowCascades; ++i)
        destination.cascades[i] = source.cascades[i];
    for (int i = 0; i < 6; ++i)
        destination.cubeFaces[i] = source.cubeFaces[i];
    destination.spot = source.spot;
}

void ShadowJobContext::SetLODFadePositive(bool positive)
{
    lodFadePositive = positive;
    if (passContext != nullptr)
        passContext->keywords.Set(kShaderKeywordLODFadeCrossfade, positive);
}

// Draws the casters visible in one split and returns the number of material slots handed to the
// batcher, not the number of casters. splitMasks, if given, holds a byte per caster and replaces
// both split and visibleSplitMask.
int RenderShadowCasters(int split, GfxDevice& device, ShadowJobContext& context, const dynamic_array<ShadowCasterEntry>& casters,
                        const dynamic_array<ShadowCasterMaterialSlot>& slots, const RenderNodeQueue& renderers, const Matrix4x4f& viewProjection,
                        bool instancing, const uint8_t* splitMasks)
{
    if (context.passContext == nullptr)
    {
        ErrorString("Shadow casters need a pass context to draw with");
        return 0;
    }
    ShaderPassContext& passContext = *context.passContext;
    const Matrix4x4f savedWorld = device.GetWorldMatrix();
    const Matrix4x4f savedView = device.GetViewMatrix();
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    const int perDrawIndex = CasterPerDrawVectorIndex();
    const Vector4f savedPerDraw = perDrawIndex >= 0 ? builtins.GetVectorParam(perDrawIndex) : Vector4f(0, 0, 0, 0);

    // Scratch: one record per material slot of the visible casters.
    size_t slotTotal = 0;
    const uint32_t nodeCount = renderers.GetNodeCount();
    int refused = 0;
    // Casters with a valid range are counted whether visible or not, so the total is an upper
    // bound for the records written below.
    for (const ShadowCasterEntry& caster : casters)
        if (CasterSlotRangeValid(caster, slots.size()))
            slotTotal += size_t(caster.endMaterialSlot - caster.firstMaterialSlot);
    CasterDrawRecord stackRecords[kCasterStackRecords];
    CasterDrawRecord* records = stackRecords;
    const size_t bytes = slotTotal * sizeof(CasterDrawRecord);
    if (bytes > kCasterStackScratchBytes)
        records = static_cast<CasterDrawRecord*>(ZOLVA_MALLOC(kMemTempAlloc, bytes));

    int recordCount = 0;
    // A split outside 0 to 31 gives no bit and so shows nothing unless splitMasks is passed. Split
    // 2 gives 4, which a caster with mask 5 (splits 0 and 2) matches.
    const uint32_t splitBit = split >= 0 && split < 32 ? (1u << split) : 0u;
    for (size_t c = 0; c < casters.size(); ++c)
    {
        const ShadowCasterEntry& caster = casters[c];
        const bool visible = splitMasks != nullptr ? splitMasks[c] != 0 : (uint32_t(caster.visibleSplitMask) & splitBit) != 0;
        if (!visible)
            continue;
        if (caster.rendererIndex < 0 || uint32_t(caster.rendererIndex) >= nodeCount || !CasterSlotRangeValid(caster, slots.size()))
        {
            ++refused;
            continue;
        }
        BuildCasterDrawRecords(caster, int(c), renderers, slots.data(), viewProjection, recordCount, records, instancing);
    }
    if (refused > 0)
        ErrorStringFormat("%d shadow casters refer to renderers or material slots that do not exist; skipped", refused);
    device.GetFrameStats().shadowCasters += uint32_t(recordCount);

    SortCasterDrawRecords(records, records + recordCount);

    NodeBatcher batcher(passContext, renderers, context.dynamicBatching, instancing, false, device);
    ShadowCasterBatchState batchState;
    uint64_t previousKey = 0;
    bool previousSpecial = false;
    bool previousPositive = false;
    bool havePrevious = false;
    bool passApplied = false;
    int drawn = 0;
    for (int r = 0; r < recordCount; ++r)
    {
        const CasterDrawRecord& record = records[r];
        const ShadowCasterEntry& caster = casters[size_t(record.casterIndex)];
        const ShadowCasterMaterialSlot& slot = slots[size_t(record.materialSlotIndex)];
        const uint32_t nodeIndex = uint32_t(caster.rendererIndex);
        const RenderNode& node = renderers.GetNode(nodeIndex);
        const float parameter = node.m_LODFade;
        const bool positive = parameter > 0.0f;
        const bool special = IsShadowCasterSpecialTypeGroup(node.GetRendererType());
        const uint32_t subMesh = uint32_t(slot.subMeshIndex);
        // Undoes the offset CollectShadowCasterEntries added for static batches: with first
        // sub-mesh 10, sub-mesh 12 means material 2.
        const int materialIndex = slot.subMeshIndex - (node.m_StaticBatchSubMeshCount != 0 ? int(node.m_StaticBatchFirstSubMesh) : 0);

        // This stays the reason when the key state is equal but the renderer type group or the
        // fade sign differs.
        int reason = kCasterBreakStateChanged;
        const bool stateEqual = havePrevious && ((previousKey ^ record.key) & kCasterKeyStateMask) == 0;
        if (stateEqual && special == previousSpecial && positive == previousPositive)
        {
            ShadowCasterInstancingData data;
            data.instancingMode = (node.m_DrawFlags >> 1) & 3;
            data.propertyBlock = node.GetCustomProperties(materialIndex);
            data.layout = batcher.GetInstanceLayout();
            reason = CheckInstancingBreak(batchState, slot, data);
            if (reason == kCasterBreakNone)
            {
                // If the pass could not be applied, followers that may join its batch are skipped
                // too, without another attempt.
                if (passApplied)
                {
                    batcher.Add(nodeIndex, subMesh);
                    ++drawn;
                }
                continue;
            }
        }
        else if (havePrevious && !stateEqual)
            reason = ShadowCasterKeyBreakReason(previousKey, record.key);
        // Nodes gathered so far belong to the old state, so they must go out before the vector,
        // cull mode or pass below change.
        batcher.Flush();
        context.lastBreakReason = havePrevious ? reason : kCasterBreakNone;
        if (havePrevious)
            ++context.breakCounts[reason & 15];

        // The first record is compared with the saved, non-special state. Leaving the special
        // group writes the saved vector back, z included.
        const bool groupChanged = havePrevious ? special != previousSpecial : special;
        if (groupChanged && perDrawIndex >= 0)
        {
            Vector4f value = savedPerDraw;
            if (special)
                value.z = 0.0f;
            builtins.SetVectorParam(perDrawIndex, value);
        }
        context.SetLODFadePositive(positive);
        NodeBatcher::SetFlipWinding(builtins, ((record.key >> kCasterKeyTransformShift) & 1) != 0);
        const bool twoSided = (record.key >> kCasterKeyTwoSidedShift) != 0;
        if (!havePrevious || twoSided != ((previousKey >> kCasterKeyTwoSidedShift) != 0))
            device.SetForceCullMode(twoSided ? kCasterCullOff : kCasterCullDefault);

        // A break caused only by a property block keeps the applied pass: the flush alone
        // separates the batches.
        if (!havePrevious || !stateEqual || groupChanged || !passApplied)
        {
            passApplied = false;
            Shader* shader = slot.shader;
            int passIndex = slot.passIndex;
            Glimra::Pass* pass = nullptr;
            if (shader != nullptr && slot.material != nullptr)
                pass = shader->GetShadowCasterPassToUse(shader->GetActiveSubShaderIndex(), passIndex);
            if (pass != nullptr)
            {
                batcher.ApplyPass(passContext, *slot.material, shader, *pass, passIndex, node.m_DrawFlags, false, false);
                passApplied = batcher.GetPassResult() != -1;
            }
            const uint8_t state = batcher.GetState();
            batchState.instanced = (state & NodeBatcher::kStateInstancing) != 0;
            batchState.instancingMode = (node.m_DrawFlags >> 1) & 3;
            batchState.hasInstancingBuffer = batchState.instanced && batcher.GetInstanceLayout() != nullptr;
            // A new pass may bring another instance layout, so the cached property block answer no
            // longer counts.
            batchState.lastBlockAnswered = false;
        }
        // Set only when a batch opens, so later records are compared with the batch's first
        // material, not with their direct predecessor's.
        batchState.materialID = slot.material != nullptr ? slot.material->m_OwnerMaterialID : 0;
        if (passApplied)
        {
            batcher.Add(nodeIndex, subMesh);
            ++drawn;
        }
        previousKey = record.key;
        previousSpecial = special;
        previousPositive = positive;
        havePrevious = true;
    }
    batcher.Flush();
    Instancing::SetBatchMode(passContext.keywords.bits[0], 0);
    // Only what the last record left set needs undoing, here and for the per-draw vector: a last
    // caster of the ordinary kind has already put the default back.
    if (havePrevious && (previousKey >> kCasterKeyTwoSidedShift) != 0)
        device.SetForceCullMode(kCasterCullDefault);
    if (havePrevious && previousSpecial && perDrawIndex >= 0)
        builtins.SetVectorParam(perDrawIndex, savedPerDraw);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);

    if (records != stackRecords)
        ZOLVA_FREE(kMemTempAlloc, records);
    return drawn;
}

// Builds one entry per node with a non-zero split mask and at least one usable material. Entries
// keep pointers into centres, so that array must outlive them and must not be reallocated while
// they are in use.
void CollectShadowCasterEntries(const RenderNodeQueue& renderers, int32_t splitMask, dynamic_array<Vector3f>& centres,
                                dynamic_array<ShadowCasterEntry>& casters, dynamic_array<ShadowCasterMaterialSlot>& slots, const uint8_t* nodeSplitMasks)
{
    const uint32_t count = renderers.GetNodeCount();
    // Room for one centre per node is reserved up front, because a push_back that reallocated
    // would leave earlier entries pointing at freed memory.
    centres.reserve(centres.size() + count);
    for (uint32_t n = 0; n < count; ++n)
    {
        const int32_t mask = nodeSplitMasks != nullptr ? int32_t(nodeSplitMasks[n]) : splitMask;
        if (mask == 0)
            continue;
        const RenderNode& node = renderers.GetNode(n);
        const uint64_t first = slots.size();
        for (int m = 0; m < node.m_MaterialCount; ++m)
        {
            SharedMaterialData* material = node.m_Materials != nullptr ? node.m_Materials[m].sharedData : nullptr;
            Shader* shader = material != nullptr ? material->m_Shader : nullptr;
            int passIndex = -1;
            if (shader == nullptr || shader->GetShadowCasterPassToUse(shader->GetActiveSubShaderIndex(), passIndex) == nullptr)
                continue;
            // Skipped materials leave gaps in the numbering: with materials 0 and 2 usable and a
            // static batch starting at 10, two slots are stored, for sub-meshes 10 and 12.
            const int subMesh = node.m_StaticBatchSubMeshCount != 0 ? int(node.m_StaticBatchFirstSubMesh) + m : m;
            slots.push_back(ShadowCasterMaterialSlot{subMesh, passIndex, shader, material});
        }
        if (slots.size() == first)
            continue;
        const Vector3f centre = node.m_WorldAABB.GetCenter();
        if (!std::isfinite(centre.x) || !std::isfinite(centre.y) || !std::isfinite(centre.z))
        {
            WarningStringFormat("Shadow caster %d has non-finite bounds; not drawn", int(n));
            // Takes back the slots just added for this node, as no entry will refer to them.
            slots.resize_uninitialized(first);
            continue;
        }
        centres.push_back(centre);
        ShadowCasterEntry entry{};
        entry.boundsCentre = &centres.back();
        entry.rendererIndex = int32_t(n);
        entry.visibleSplitMask = mask;
        entry.firstMaterialSlot = first;
        entry.endMaterialSlot = slots.size();
        casters.push_back(entry);
    }
}

// Starts with one reference, held by the creator. The label must be the one the object was
// allocated with, since Release deletes with it.
ShadowMapJobHeaderScratch::ShadowMapJobHeaderScratch(MemLabelId label)
    : memLabel(label), refCount(1), renderers(nullptr), materialSlots(nullptr), keywords(), properties(label), flag(1), casters(label), dynamicBatching(1),
      splitIndex(0), instancing(0), commandBufferFlag(0)
{
}

ShadowMapJobHeaderScratch::~ShadowMapJobHeaderScratch()
{
}

void ShadowMapJobHeaderScratch::Release()
{
    // Only the caller that drops the last reference goes on. Acquire-release ordering makes the
    // other holders' writes visible before the object is destroyed.
    if (__atomic_sub_fetch(&refCount, 1, __ATOMIC_ACQ_REL) != 0)
        return;
    ShadowMapJobHeaderScratch* self = this;
    // Copied out first, because memLabel is a member of the object being destroyed.
    const MemLabelId label = memLabel;
    ZOLVA_DELETE(self, label);
}
