// Shadow-caster drawing on the recording device: the 64-bit caster key field by field, the sort
// against std::sort, the flush reasons between records, the instanced-batch check, the split
// filter, culling toggles for two-sided casters and the stack/heap scratch switch. Expected keys
// and orders are computed here from the key layout and the test's own depth projection. Runs in
// its own process: it starts the object layer for the shaders.

#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Shadows/ShadowCasterDrawing.h"
#include "Runtime/Camera/Shadows/ShadowMapJob.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"
#include "Runtime/Camera/Shadows/Tests/Standalone/ShadowCasterTestScene.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

// Each row gives a few inputs and spells out the whole 64-bit key, so a field that spills into its
// neighbour fails as well. From the low end the key holds depth in 14 bits or a static batch index
// in 16, the sub-mesh from bit 16, the sorting value from bit 24, the transform kind at bit 39,
// the material state from bit 40, instancing at bit 62 and two-sided at bit 63.
TEST(ShadowCasterKey, FieldsFollowTheLayout)
{
    SharedMaterialData material(kMemDefault);
    material.m_StateKey = 0xFFC00005u; // only the low 22 bits reach the key
    // The flag is set for all rows, so in this table the instancing bit depends only on the node's
    // draw flag 2 and on the caller's request.
    material.SetFlag(SharedMaterialData::kInstancingVariants, true);
    struct Case
    {
        const char* name;
        float z;
        uint16_t staticFirst, staticCount;
        int subMesh;
        uint32_t sortingKey;
        int transformType;
        // Mode 1 is a plain caster, 2 is two-sided and 3 is shadows only. Of these only 2 sets bit
        // 63.
        uint32_t castMode;
        uint32_t drawFlags;
        bool instancing;
        uint64_t expected;
    };
    // The ten high bits of 0xFFC00005 fall away and leave 5. Shifted up by 40 uncut, they would
    // run over bits 62 and 63, the instancing and two-sided bits.
    const uint64_t materialBits = uint64_t(0x000005) << 40;
    // Worked values: z 25 is depth 0.25, and 0.25 * 16383 = 4095.75 is cut to 4095. Sub-mesh 0x1FF
    // keeps 0xFF, and sorting value 0x12345678 keeps 0x5678. With a static batch count of 2, index
    // 0xBEEF takes the low 16 bits, and both z 25 and sub-mesh 7 drop out of the key.
    const Case cases[] = {
        {"depth and sub-mesh", 25.0f, 0, 0, 3, 0, 0, 1, 1, false, ExpectedDepthBits(25.0f) | (3ull << 16) | materialBits},
        {"sub-mesh keeps its low 8 bits", 50.0f, 0, 0, 0x1FF, 0, 0, 1, 1, false, ExpectedDepthBits(50.0f) | (0xFFull << 16) | materialBits},
        {"depth clamps below 0", -40.0f, 0, 0, 0, 0, 0, 1, 1, false, materialBits},
        {"depth clamps above 1", 400.0f, 0, 0, 0, 0, 0, 1, 1, false, 16383ull | materialBits},
        {"static batch index replaces depth, no sub-mesh", 25.0f, 0xBEEF, 2, 7, 0, 0, 1, 1, false, 0xBEEFull | materialBits},
        {"sorting value low 15 bits", 0.0f, 0, 0, 0, 0x12345678u, 0, 1, 1, false, (uint64_t(0x5678) << 24) | materialBits},
        {"transform bit 2 only", 0.0f, 0, 0, 0, 0, 4 | 1, 1, 1, false, (1ull << 39) | materialBits},
        {"transform bits 0 and 1 ignored", 0.0f, 0, 0, 0, 0, 3, 1, 1, false, materialBits},
        {"two-sided", 0.0f, 0, 0, 0, 0, 0, 2, 1, false, (1ull << 63) | materialBits},
        {"shadows only is not two-sided", 0.0f, 0, 0, 0, 0, 0, 3, 1, false, materialBits},
        {"instancing requested and possible", 0.0f, 0, 0, 0, 0, 0, 1, 1 | 2, true, (1ull << 62) | materialBits},
        {"instancing possible but not requested by the loop", 0.0f, 0, 0, 0, 0, 0, 1, 1 | 2, false, materialBits},
        {"instancing requested, node asks for none", 0.0f, 0, 0, 0, 0, 0, 1, 1, true, materialBits},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Zeroed again for each row, so that node fields the table does not name add no bits.
        RenderNode node{};
        node.m_StaticBatchFirstSubMesh = c.staticFirst;
        node.m_StaticBatchSubMeshCount = c.staticCount;
        node.m_SortingKey = c.sortingKey;
        node.m_TransformType = c.transformType;
        // The cast mode starts at bit 6 of the node flags. The bits below it include the renderer
        // type.
        node.m_Flags = c.castMode << 6;
        node.m_DrawFlags = c.drawFlags;
        const ShadowCasterMaterialSlot slot{c.subMesh, 0, nullptr, &material};
        const uint64_t key = CalculateShadowCasterKey(node, slot, Vector3f(1.0f, 2.0f, c.z), CasterDepthProjection(), c.instancing);
        // On a failure the XOR prints, in hex, just the bits that differ, which points straight at
        // the wrong field.
        EXPECT_EQ(c.expected, key) << std::hex << (c.expected ^ key);
    }
}

// Converting a NaN to an integer is undefined in C++, so the key has to settle on a depth before
// it converts. The node is zeroed and the slot has no material, which leaves depth as the only
// field that can be set: the whole key can be compared with 0 or 16383.
TEST(ShadowCasterKey, NonFiniteDepthSortsNearest)
{
    RenderNode node{};
    const ShadowCasterMaterialSlot slot{0, 0, nullptr, nullptr};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(0u, CalculateShadowCasterKey(node, slot, Vector3f(0.0f, 0.0f, nan), CasterDepthProjection(), false));
    // w = 0: the divide gives infinity, clamped to the far end.
    Matrix4x4f zeroW = CasterDepthProjection();
    // In this projection w comes from element (3, 3) alone, so clearing it makes w zero for any
    // point. Here z 10 becomes 0.1 / 0.
    zeroW.Get(3, 3) = 0.0f;
    EXPECT_EQ(16383u, CalculateShadowCasterKey(node, slot, Vector3f(0.0f, 0.0f, 10.0f), zeroW, false));
}

// Order among equal keys is left open, so the check has two passes: first the keys position by
// position, then the complete records once both sides are sorted with the same tie-break.
TEST(ShadowCasterSort, MatchesStdSortOnTheSameKeys)
{
    std::mt19937_64 random(38);
    // An organ pipe rises and falls again: for n = 4 the keys are 0, 1, 2, 1. The high-bits
    // pattern differs in bits 62 and 63 only, which a signed or a 32-bit comparison would put in
    // the wrong order.
    enum Pattern { kRandom, kFewDistinct, kSorted, kReversed, kAllEqual, kOrganPipe, kHighBitsOnly };
    // Sizes 0 and 1 check that an empty range and a lone record are accepted.
    const int sizes[] = {0, 1, 2, 3, 30, 31, 32, 33, 65, 66, 67, 124, 125, 1000, 10000};
    for (int pattern = kRandom; pattern <= kHighBitsOnly; ++pattern)
        for (int n : sizes)
        {
            SCOPED_TRACE("pattern " + std::to_string(pattern) + " size " + std::to_string(n));
            std::vector<CasterDrawRecord> records((size_t)n);
            for (int i = 0; i < n; ++i)
            {
                uint64_t key = random();
                switch (pattern)
                {
                    case kFewDistinct: key %= 5; break;
                    case kSorted: key = uint64_t(i) * 3; break;
                    case kReversed: key = uint64_t(n - i) << 20; break;
                    case kAllEqual: key = 42; break;
                    case kOrganPipe: key = uint64_t(i < n / 2 ? i : n - i); break;
                    case kHighBitsOnly: key = (key & 3) << 62; break;
                    default: break;
                }
                // The two indices of a record always add up to n: for n = 3 they are (0, 3), (1,
                // 2) and (2, 1). A sort that moved a key without its indices, or mixed two
                // records, breaks that sum or the order checked below.
                records[(size_t)i] = CasterDrawRecord{key, i, n - i};
            }
            std::vector<CasterDrawRecord> expected = records;
            // std::sort is not stable, so the caster index decides between equal keys and makes
            // the expected order unique.
            std::sort(expected.begin(), expected.end(), [](const CasterDrawRecord& a, const CasterDrawRecord& b) {
                return a.key < b.key || (a.key == b.key && a.casterIndex < b.casterIndex);
            });
            SortCasterDrawRecords(records.data(), records.data() + n);
            for (int i = 0; i < n; ++i)
                ASSERT_EQ(expected[(size_t)i].key, records[(size_t)i].key) << "at " << i;
            // The same records, each still carrying its own indices.
            std::sort(records.begin(), records.end(), [](const CasterDrawRecord& a, const CasterDrawRecord& b) {
                return a.key < b.key || (a.key == b.key && a.casterIndex < b.casterIndex);
            });
            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ(expected[(size_t)i].casterIndex, records[(size_t)i].casterIndex);
                ASSERT_EQ(n - records[(size_t)i].casterIndex, records[(size_t)i].materialSlotIndex);
            }
        }
}

// The budget may change how the records get sorted but not the result, so each size runs with
// every budget and is held against std::sort.
TEST(ShadowCasterSort, SpentDepthBudgetFallsBackToHeapSort)
{
    // Budgets below 1 heap-sort at once; 1 and 1.5 partition once or twice first.
    std::mt19937_64 random(7);
    for (float budget : {0.0f, 0.5f, 1.0f, 1.5f})
        for (int n : {32, 33, 100, 1000})
        {
            SCOPED_TRACE("budget " + std::to_string(budget) + " size " + std::to_string(n));
            std::vector<CasterDrawRecord> records((size_t)n);
            for (int i = 0; i < n; ++i)
                records[(size_t)i] = CasterDrawRecord{random() % 97, i, 0};
            std::vector<uint64_t> expected;
            for (const CasterDrawRecord& r : records)
                expected.push_back(r.key);
            std::sort(expected.begin(), expected.end());
            SortCasterDrawRecordsWithBudget(records.data(), records.data() + n, budget);
            // Comparing keys alone would miss a record overwritten by another with the same key,
            // so each caster index is counted and has to turn up exactly once.
            std::vector<int> seen((size_t)n, 0);
            for (int i = 0; i < n; ++i)
            {
                ASSERT_EQ(expected[(size_t)i], records[(size_t)i].key) << "at " << i;
                ++seen[(size_t)records[(size_t)i].casterIndex];
            }
            EXPECT_EQ(std::vector<int>((size_t)n, 1), seen) << "every record once";
        }
}

// Two neighbouring records can share a batch if their keys differ only in depth, sub-mesh or
// sorting value. Otherwise the reason goes by rank: two-sided first, then material bits 42 to 61,
// then the transform kind, and the general state change for what is left, which is bits 40, 41 and
// 62.
TEST(ShadowCasterBreaks, KeyDifferencesGiveTheirReasons)
{
    struct Case
    {
        const char* name;
        uint64_t a, b;
        int reason;
    };
    // The material, sorting and depth fields are all non-zero, so the XORs below clear some bits
    // and set others.
    const uint64_t base = (uint64_t(0x1234) << 40) | (uint64_t(77) << 24) | 500;
    // Rows that flip two fields at once fix the ranking: bits 63 and 50 together report two-sided,
    // bits 45 and 39 together report the material.
    const Case cases[] = {
        {"equal keys", base, base, kCasterBreakNone},
        {"depth only", base, base ^ 0x3FFF, kCasterBreakNone},
        {"sub-mesh and sorting value only", base, base ^ (0xFFull << 16) ^ (0x7FFFull << 24), kCasterBreakNone},
        {"two-sided", base, base | (1ull << 63), kCasterBreakTwoSided},
        {"two-sided wins over material", base, base ^ (1ull << 63) ^ (1ull << 50), kCasterBreakTwoSided},
        {"material bit 42", base, base ^ (1ull << 42), kCasterBreakMaterial},
        {"material bit 61", base, base ^ (1ull << 61), kCasterBreakMaterial},
        {"material wins over transform", base, base ^ (1ull << 45) ^ (1ull << 39), kCasterBreakMaterial},
        {"transform kind", base, base ^ (1ull << 39), kCasterBreakTransformKind},
        {"material bits 40-41 only", base, base ^ (3ull << 40), kCasterBreakStateChanged},
        {"instancing bit only", base, base ^ (1ull << 62), kCasterBreakStateChanged},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.reason, ShadowCasterKeyBreakReason(c.a, c.b));
        // With the keys swapped the reason must stay the same, since it depends on which bits
        // differ and not on which key comes first.
        EXPECT_EQ(c.reason, ShadowCasterKeyBreakReason(c.b, c.a));
    }
}

// The rows follow the order of the checks: the instancing mode, but only for an instanced batch;
// then the same material, which ends the check with no break; then the instancing buffer; and last
// the property block. Moving a check changes the reason reported when several conditions fail at
// once.
TEST(ShadowCasterBreaks, InstancingCheckInItsOrder)
{
    SharedMaterialData same(kMemDefault), other(kMemDefault);
    // The material is compared by owner ID. 10 equals the batch's materialID set below, 11 does
    // not.
    same.m_OwnerMaterialID = 10;
    other.m_OwnerMaterialID = 11;
    ShaderPropertySheet empty(kMemDefault), withValue(kMemDefault);
    withValue.SetFloat(PropertyNameToID("_CasterTint"), 0, 2.0f);
    struct Case
    {
        const char* name;
        bool instanced;
        uint32_t batchMode, slotMode;
        bool buffer;
        SharedMaterialData* material;
        const ShaderPropertySheet* block;
        bool previousAnswerPositive;
        int reason;
    };
    // The second row has neither a buffer nor a fitting block and still continues, because the
    // same material is settled before either is looked at. The first row breaks in spite of the
    // same material, because the mode is looked at earlier still.
    const Case cases[] = {
        {"instanced batch meets another mode", true, 1, 2, true, &same, nullptr, false, kCasterBreakInstancingMode},
        {"same material continues", true, 1, 1, false, &same, &withValue, false, kCasterBreakNone},
        {"non-instanced batch ignores modes", false, 1, 2, false, &same, nullptr, false, kCasterBreakNone},
        {"other material without a buffer", true, 1, 1, false, &other, nullptr, false, kCasterBreakNoInstancingBuffer},
        {"other material, empty block fits", true, 1, 1, true, &other, &empty, false, kCasterBreakNone},
        {"other material, block without a layout", true, 1, 1, true, &other, &withValue, false, kCasterBreakPropertyBlock},
        {"no block after a positive answer", true, 1, 1, true, &other, nullptr, true, kCasterBreakNone},
        {"no block without an answer", true, 1, 1, true, &other, nullptr, false, kCasterBreakPropertyBlock},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ShadowCasterBatchState batch;
        batch.instanced = c.instanced;
        batch.instancingMode = c.batchMode;
        batch.materialID = 10;
        batch.hasInstancingBuffer = c.buffer;
        // Both fields are set together: one says that a block has been judged, the other that the
        // verdict was good. A slot without a block continues the batch only on such an answer.
        batch.lastBlockAnswered = c.previousAnswerPositive;
        batch.lastBlockCompatible = c.previousAnswerPositive;
        const ShadowCasterMaterialSlot slot{0, 0, nullptr, c.material};
        const ShadowCasterInstancingData data{c.slotMode, c.block, nullptr};
        EXPECT_EQ(c.reason, CheckInstancingBreak(batch, slot, data));
    }
}

// The check writes its verdict into the batch, so the order of the two calls matters. Without the
// first, the second would break on the property block, as the last row of the test above shows.
TEST(ShadowCasterBreaks, PropertyBlockAnswerIsRemembered)
{
    SharedMaterialData other(kMemDefault);
    other.m_OwnerMaterialID = 2;
    ShaderPropertySheet empty(kMemDefault);
    ShadowCasterBatchState batch;
    batch.instanced = true;
    batch.hasInstancingBuffer = true;
    batch.materialID = 1;
    const ShadowCasterMaterialSlot slot{0, 0, nullptr, &other};
    EXPECT_EQ(kCasterBreakNone, CheckInstancingBreak(batch, slot, ShadowCasterInstancingData{0, &empty, nullptr}));
    EXPECT_EQ(&empty, batch.lastBlock);
    // A later slot without a block rides on that positive answer.
    EXPECT_EQ(kCasterBreakNone, CheckInstancingBreak(batch, slot, ShadowCasterInstancingData{0, nullptr, nullptr}));
}

// The negation belongs to row 2 of the matrix, so that it applies to the z of the result. Negating
// column 2 instead would flip the z of the input.
TEST(ShadowCasterMatrices, FlipZNegatesTheThirdRowOnly)
{
    Matrix4x4f m;
    // Sixteen different non-zero values, so that a swapped element or a sign on the wrong one
    // cannot go unseen. They are small whole numbers, which floats hold exactly, so the
    // comparisons need no tolerance.
    for (int i = 0; i < 16; ++i)
        m.m_Data[i] = float(i + 1);
    for (bool flip : {false, true})
    {
        Matrix4x4f out;
        CopyMatrixFlipZ(flip, m, out);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 4; ++column)
                EXPECT_EQ((flip && row == 2 ? -1.0f : 1.0f) * m.Get(row, column), out.Get(row, column)) << row << "," << column;
        // Applied to a point, only z changes sign.
        const Vector4f p = m.MultiplyVector4(Vector4f(1, 2, 3, 1));
        const Vector4f q = out.MultiplyVector4(Vector4f(1, 2, 3, 1));
        EXPECT_EQ(flip ? -p.z : p.z, q.z);
        EXPECT_EQ(p.x, q.x);
        EXPECT_EQ(p.w, q.w);
    }
}

// A caster is drawn in split s when bit s of its mask is set. Caster 0 has split 0, caster 1 has
// split 2 and caster 2 has both.
TEST(ShadowCasterDrawing, SplitMaskSelectsCasters)
{
    CasterScene scene;
    SharedMaterialData* m = scene.Material(1, 0x100);
    scene.AddCaster(10.0f, m, 1 << 0);
    scene.AddCaster(20.0f, m, 1 << 2);
    scene.AddCaster(30.0f, m, (1 << 0) | (1 << 2));
    struct Case
    {
        int split;
        std::vector<std::string> expected;
    };
    // Split 1 has no caster and must leave the log empty, without even a cull mode call. Two
    // casters of one material go out as a batch, and a single one goes through the draw callback.
    const Case cases[] = {
        {0, {"SetForceCullMode(-1)", "pass material 1", "batch 0 2"}},
        {1, {}},
        {2, {"SetForceCullMode(-1)", "pass material 1", "batch 1 2"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("split " + std::to_string(c.split));
        // The device's count carries on from one draw to the next, so each case looks at the
        // difference.
        const uint32_t before = scene.device.GetFrameStats().shadowCasters;
        EXPECT_EQ(c.expected, scene.Draw(c.split));
        EXPECT_EQ(c.expected.empty() ? 0u : 2u, scene.device.GetFrameStats().shadowCasters - before);
    }
    // Per-caster filters (the cube-face path) replace the entries' own bits.
    const uint8_t masks[3] = {0, 1, 0};
    // In its own bits caster 1 belongs to split 2 only. Drawing it alone in split 0 shows that the
    // masks, indexed by caster, take over completely.
    EXPECT_EQ((std::vector<std::string>{"SetForceCullMode(-1)", "pass material 1", "draw 1/0"}), scene.Draw(0, masks));
}

// State keys 0x100 and 0x200 sort material 1 ahead of material 2, depth orders the casters inside
// each, and bit 63 moves the two-sided caster to the end although it shares material 1.
TEST(ShadowCasterDrawing, DepthOrderWithinAMaterialAndBreaksBetweenStates)
{
    CasterScene scene;
    SharedMaterialData* a = scene.Material(1, 0x100);
    SharedMaterialData* b = scene.Material(2, 0x200);
    scene.AddCaster(60.0f, a);      // 0
    scene.AddCaster(5.0f, a);       // 1: nearer, drawn first in a's batch
    scene.AddCaster(40.0f, b);      // 2
    scene.AddCaster(70.0f, a, 1, 2); // 3: two-sided, sorts after every one-sided caster
    scene.AddCaster(50.0f, b);      // 4
    // Cull mode 0 turns culling off for the two-sided caster, and the closing -1 takes the
    // override back so that it does not leak into later drawing. Material 1 needs its pass again
    // because material 2 was set in between.
    const std::vector<std::string> expected = {
        "SetForceCullMode(-1)", "pass material 1", "batch 1 0", "pass material 2", "batch 2 4", "SetForceCullMode(0)", "pass material 1", "draw 3/0",
        "SetForceCullMode(-1)",
    };
    EXPECT_EQ(expected, scene.Draw(0));
    EXPECT_EQ(5, scene.drawn);
    // The change from caster 4 to caster 3 alters the material as well, but counts as two-sided
    // only, by the ranking of the reasons.
    EXPECT_EQ(1, scene.context.breakCounts[kCasterBreakMaterial]);
    EXPECT_EQ(1, scene.context.breakCounts[kCasterBreakTwoSided]);
    EXPECT_EQ(kCasterBreakTwoSided, scene.context.lastBreakReason);
}

// The three keys differ in depth only, which is no reason to break. The breaks come from node data
// that the key does not hold, and the pass is applied again after each although the material stays
// the same.
TEST(ShadowCasterDrawing, RendererGroupAndLODFadeSignBreakEqualKeys)
{
    CasterScene scene;
    SharedMaterialData* a = scene.Material(1, 0x100);
    scene.AddCaster(10.0f, a);
    scene.AddCaster(20.0f, a);
    scene.AddCaster(30.0f, a);
    scene.queue.GetNode(1).m_Flags |= 6; // renderer type 6: the special group
    scene.queue.GetNode(2).m_LODFade = 0.5f;
    BuiltinShaderParamValues& builtins = scene.device.GetBuiltinParamValues();
    int perDraw = -1;
    ASSERT_TRUE(LookupBuiltinVector("zolva_MotionVectorsParams", &perDraw));
    // Four different values serve as a marker: drawing may overwrite the vector for each caster,
    // and z has to read 3 again afterwards.
    builtins.SetVectorParam(perDraw, Vector4f(1, 2, 3, 4));
    const std::vector<std::string> expected = {"SetForceCullMode(-1)", "pass material 1", "draw 0/0", "pass material 1", "draw 1/0", "pass material 1",
                                               "draw 2/0"};
    EXPECT_EQ(expected, scene.Draw(0));
    // Two changes among three casters: into the special group at caster 1, then out of it and to a
    // positive fade at caster 2.
    EXPECT_EQ(2, scene.context.breakCounts[kCasterBreakStateChanged]);
    EXPECT_TRUE(scene.state.keywords.IsEnabled(kShaderKeywordLODFadeCrossfade)) << "the last caster's fade is positive";
    // The saved per-draw vector is back after drawing.
    const Vector4f after = builtins.GetVectorParam(perDraw);
    EXPECT_EQ(3.0f, after.z);
}

// The two counts lie on either side of the switch from stack to heap scratch memory. Both must
// give one batch in depth order.
TEST(ShadowCasterDrawing, StackAndHeapScratchDrawTheSameOrder)
{
    for (int count : {124, 125})
    {
        SCOPED_TRACE(count);
        CasterScene scene;
        SharedMaterialData* a = scene.Material(1, 0x100);
        std::vector<std::pair<float, int>> byDepth;
        for (int i = 0; i < count; ++i)
        {
            // 37 shares no factor with 124 or 125, so i * 37 modulo the count visits each value
            // once and all depths differ. Neighbouring depths are about 0.8 apart, some 130 steps
            // of the key, so no two casters get equal keys; z stays below 99 and is never clamped.
            const float z = float((i * 37) % count) * (99.0f / float(count));
            scene.AddCaster(z, a);
            byDepth.push_back({z, i});
        }
        std::stable_sort(byDepth.begin(), byDepth.end());
        const std::vector<std::string> lines = scene.Draw(0);
        // The cull mode, the pass and one batch: no break may split the casters.
        ASSERT_EQ(3u, lines.size());
        std::string expected = "batch";
        for (const auto& entry : byDepth)
            expected += " " + std::to_string(entry.second);
        EXPECT_EQ(expected, lines[2]);
    }
}

// Broken entries must be left out without stopping the valid ones, and both kinds are counted in a
// single message.
TEST(ShadowCasterDrawing, BadInputIsSkippedWithAMessage)
{
    CasterScene scene;
    SharedMaterialData* a = scene.Material(1, 0x100);
    scene.AddCaster(10.0f, a);
    scene.AddCaster(20.0f, a);
    scene.AddCaster(30.0f, a);
    // The scene has three nodes and three slots, so index 99 and end 50 both lie outside.
    scene.casters[1].rendererIndex = 99;     // no such renderer
    scene.casters[2].endMaterialSlot = 50;   // slots beyond the array
    {
        LogCapture log;
        EXPECT_EQ((std::vector<std::string>{"SetForceCullMode(-1)", "pass material 1", "draw 0/0"}), scene.Draw(0));
        EXPECT_TRUE(CasterLogged(log, "2 shadow casters refer to renderers or material slots that do not exist"));
    }
    // A material whose shader has no shadow-caster pass draws nothing.
    scene.slots[0].shader = ShaderWithoutCasterPass();
    // Only caster 0, with its valid slot range, is kept, so the missing pass is the one thing left
    // that can stop the drawing. The cull mode call still happens, as there is a caster to look
    // at.
    scene.casters.resize_uninitialized(1);
    EXPECT_EQ(std::vector<std::string>{"SetForceCullMode(-1)"}, scene.Draw(0));
    EXPECT_EQ(0, scene.drawn);
    // No casters: no device state touched.
    scene.casters.clear();
    EXPECT_TRUE(scene.Draw(0).empty());
}

// A node becomes an entry only if at least one of its materials has a caster pass and its bounds
// are finite. Materials without the pass get no slot, even beside one that has it.
TEST(ShadowCasterDrawing, CollectSkipsCastersWithoutAPassOrFiniteBounds)
{
    CasterScene scene;
    SharedMaterialData* caster = scene.Material(1, 0x100);
    SharedMaterialData* plain = scene.Material(2, 0x200);
    plain->m_Shader = ShaderWithoutCasterPass();
    RenderNodeMaterial both[2] = {{caster, 0}, {plain, 0}};
    RenderNodeMaterial onlyPlain[1] = {{plain, 0}};
    auto add = [&](RenderNodeMaterial* materials, int count, float z) {
        RenderNode& node = scene.queue.GetNode(scene.queue.AddNode());
        node.m_Materials = materials;
        node.m_MaterialCount = count;
        // A node holds one reference per material slot, as the node fills take them.
        for (int m = 0; m < count; ++m)
            materials[m].sharedData->Retain();
        node.m_WorldAABB = AABB(Vector3f(0, 0, z), Vector3f(1, 1, 1));
    };
    // Node 0 should give one entry with one slot out of its two materials, and node 1 nothing.
    // Node 2 has a usable material, so only its NaN centre can rule it out.
    add(both, 2, 5.0f);
    add(onlyPlain, 1, 6.0f);
    add(both, 1, std::numeric_limits<float>::quiet_NaN());
    dynamic_array<Vector3f> centres(kMemDefault);
    dynamic_array<ShadowCasterEntry> casters(kMemDefault);
    dynamic_array<ShadowCasterMaterialSlot> slots(kMemDefault);
    LogCapture log;
    CollectShadowCasterEntries(scene.queue, 0xF, centres, casters, slots);
    ASSERT_EQ(1u, casters.size());
    EXPECT_EQ(0, casters[0].rendererIndex);
    EXPECT_EQ(0xF, casters[0].visibleSplitMask);
    EXPECT_EQ(5.0f, casters[0].boundsCentre->z);
    ASSERT_EQ(1u, slots.size());
    EXPECT_EQ(caster, slots[0].material);
    EXPECT_EQ(0, slots[0].subMeshIndex);
    EXPECT_TRUE(CasterLogged(log, "Shadow caster 2 has non-finite bounds"));

    // Per-node cascade masks: a node in no cascade adds nothing, the others keep their own bits.
    add(both, 1, 7.0f);
    // Of the four nodes only the last survives: node 0 is in no cascade, and nodes 1 and 2 still
    // fail on their pass and their bounds although their masks are full. 0x6 stands for cascades 1
    // and 2.
    const uint8_t nodeMasks[4] = {0, 0xF, 0xF, 0x6};
    casters.clear();
    slots.clear();
    CollectShadowCasterEntries(scene.queue, 0xF, centres, casters, slots, nodeMasks);
    ASSERT_EQ(1u, casters.size());
    // The entry keeps the node's index in the queue, 3, although it is the first in the list.
    // Drawing finds the node by it.
    EXPECT_EQ(3, casters[0].rendererIndex);
    EXPECT_EQ(0x6, casters[0].visibleSplitMask);
}

// Pins the state that a fresh scratch header starts from, and when a property sheet reports
// dynamic values.
TEST(ShadowCasterScratch, ConstructedStateAndDynamicSheets)
{
    ShadowMapJobHeaderScratch scratch(kMemTempJobAlloc);
    EXPECT_EQ(1, scratch.refCount);
    EXPECT_EQ(nullptr, scratch.renderers);
    EXPECT_EQ(nullptr, scratch.materialSlots);
    EXPECT_TRUE(scratch.keywords.IsEmpty());
    EXPECT_EQ(0, scratch.properties.GetPropertyCount());
    EXPECT_EQ(1, scratch.flag);
    EXPECT_TRUE(scratch.casters.empty());
    EXPECT_EQ(1, scratch.dynamicBatching);
    EXPECT_EQ(0, scratch.splitIndex);

    DynamicPropertySheet dynamicSheet(kMemDefault);
    // The question is put through the base type, which is how code that holds only a
    // ShaderPropertySheet would ask. An empty dynamic sheet still answers no.
    const ShaderPropertySheet& asBase = dynamicSheet;
    EXPECT_FALSE(asBase.HasDynamicValues());
    dynamicSheet.GetOrAddProperty(PropertyNameToID("_CasterDynamic"), 0, 1, 0);
    EXPECT_TRUE(asBase.HasDynamicValues());
    ShaderPropertySheet plain(kMemDefault);
    plain.SetFloat(PropertyNameToID("_CasterDynamic"), 0, 1.0f);
    // The same property in a plain sheet does not count as dynamic, so the answer does not come
    // from the property's name.
    EXPECT_FALSE(plain.HasDynamicValues());
}
