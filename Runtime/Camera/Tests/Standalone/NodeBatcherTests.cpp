// The node batcher on the recording device: which nodes share a batch and which are drawn alone,
// the per-draw setters that send a value (flushing the pending batch) only when it changed, the
// lightmap scale-offset rules and colour-flagged vectors in both colour spaces, and the built-in
// indices these setters write. Runs in its own process: it starts the object layer and sets the
// project's colour space.

#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/NodeBatcher.h"
#include "Runtime/Camera/NodeLightmapSetup.h"
#include "Runtime/Camera/PerDrawState.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    // What the nodes' callbacks were asked to draw, one line per call.
    std::vector<std::string> g_Draws;
    // FakePass returns this value, so a test picks the pass outcome before calling ApplyPass. In
    // the cases below 1 lets nodes batch, 0 makes them draw alone, 3 together with the multi-pass
    // argument batches without dynamic batching, and -1 draws nothing. The fixture resets it to 1.
    int g_PassResult = 1;
    int g_PassCalls = 0;

    // Logs the mask as well as the node, because the mask follows the pass result in these tests:
    // a single draw gets mask 0 after result 0 and mask 1 after result 1. The sub-mesh is not
    // logged, so no expectation here covers it.
    void DrawA(const RenderNodeQueue&, uint32_t node, uint32_t mask, int subMesh) { g_Draws.push_back("A " + std::to_string(node) + " mask " + std::to_string(mask)); }
    void DrawAlt(const RenderNodeQueue&, uint32_t node, uint32_t, int) { g_Draws.push_back("alt " + std::to_string(node)); }
    void DrawB(const RenderNodeQueue&, uint32_t node, uint32_t, int) { g_Draws.push_back("B " + std::to_string(node)); }
    // Turns the batch into text while the callback is still running, so nothing refers to the
    // batch's items afterwards. Nodes 0, 1 and 2 with dynamic batching give "batchA [0,1,2] dyn
    // 1"; the order inside the brackets is the order of the items.
    std::string DescribeBatch(const char* name, const RenderNodeBatch& batch)
    {
        std::string text = std::string(name) + " [";
        for (int i = 0; i < batch.count; ++i)
            text += (i ? "," : "") + std::to_string(batch.items[i].nodeIndex);
        return text + "] dyn " + std::to_string(batch.settings.dynamicBatching ? 1 : 0);
    }
    void BatchA(const RenderNodeQueue&, const RenderNodeBatch& batch, uint32_t) { g_Draws.push_back(DescribeBatch("batchA", batch)); }
    void BatchB(const RenderNodeQueue&, const RenderNodeBatch& batch, uint32_t) { g_Draws.push_back(DescribeBatch("batchB", batch)); }

    // Replaces the real pass setup and ignores its arguments, so no render state or sub-program
    // comes from here. The call count lets a test see how often a pass was applied.
    int FakePass(SharedMaterialData&, ShaderPassContext&, Shader*, Glimra::Pass&, int, const RenderStateOverride*, Glimra::SubProgram**)
    {
        ++g_PassCalls;
        return g_PassResult;
    }

    // A queue of n nodes, all batchable with callbacks A.
    void FillNodes(RenderNodeQueue& queue, int n)
    {
        for (int i = 0; i < n; ++i)
        {
            RenderNode& node = queue.GetNode(queue.AddNode());
            node.m_WorldMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
            node.m_DrawCallback = &DrawA;
            node.m_AlternativeDrawCallback = &DrawAlt;
            node.m_BatchCallback = &BatchA;
            // Bit 0 marks the node as dynamically batchable. With 0 here the node is drawn alone,
            // and the instancing test uses 2 to ask for instancing instead.
            node.m_DrawFlags = 1;
            // 0xFFFF in both words means no static and no realtime lightmap, so the nodes start
            // out alike and a test changes only what it is about.
            node.m_LightmapIndex = node.m_LightmapIndexDynamic = 0xFFFF;
        }
    }

    // The members outlive the batchers, which are locals of the test bodies and work on this
    // state, queue and device. Six identical nodes are ready, so a difference in the draw log
    // comes from what the test itself altered.
    struct BatcherFixture : testing::Test
    {
        BatcherFixture() : state(kMemDefault), material(kMemDefault), pass(Glimra::Pass::kKindNormal), queue(kMemDefault)
        {
            // The pass function is process-wide and has to be in place before the first ApplyPass.
            // The destructor sets it back to null so that later tests without this fixture do not
            // run FakePass.
            SetNodeBatcherPassFunction(&FakePass);
            InitBuiltinShaderParamValues(device.GetBuiltinParamValues());
            g_Draws.clear();
            g_PassCalls = 0;
            g_PassResult = 1;
            FillNodes(queue, 6);
        }
        ~BatcherFixture() override { SetNodeBatcherPassFunction(nullptr); }

        RecordingGfxDevice device;
        ShaderRenderState state;
        SharedMaterialData material;
        Glimra::Pass pass;
        RenderNodeQueue queue;
    };

    Shader* LodFadingShader()
    {
        // Built on first use and then shared by later calls. If creation fails the pointer stays
        // null, the next call tries again, and the error text is dropped, so the caller has to
        // check for null.
        static Shader* shader = nullptr;
        if (shader == nullptr)
        {
            std::string error;
            shader = CreateShaderFromSource(PropertiesOnlyShaderSource("Test/LodFading", "", "Tag DisableBatching LodFading\n").c_str(), &error);
        }
        return shader;
    }
}

TEST_F(BatcherFixture, BatchSingleOrNothingByPassResultFlagsAndCallbacks)
{
    struct Case
    {
        const char* name;
        int passResult;
        bool multiPass;
        bool forceSingle;
        std::vector<std::string> expected;
    };
    // Each row feeds nodes 0 to 2 through one batcher. The third flag, forceSingle, wins over a
    // batchable pass: result 1 would give one batch of three, but the row expects three single
    // draws, with mask 1 taken from that result.
    const Case cases[] = {
        {"batchable pass", 1, false, false, {"batchA [0,1,2] dyn 1"}},
        {"pass without dynamic batching draws alone", 0, false, false, {"A 0 mask 0", "A 1 mask 0", "A 2 mask 0"}},
        {"failed pass draws nothing", -1, false, false, {}},
        {"two passes: batch without dynamic batching", 3, true, false, {"batchA [0,1,2] dyn 0"}},
        {"forced single draws", 1, false, true, {"A 0 mask 1", "A 1 mask 1", "A 2 mask 1"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        g_Draws.clear();
        g_PassResult = c.passResult;
        // A new batcher for each row keeps pending nodes and pass state of one row out of the
        // next. The log and the pass result are reset just before, since both are globals.
        NodeBatcher batcher(state, queue, true, false, c.forceSingle, device);
        batcher.ApplyPass(state, material, nullptr, pass, 0, 0, c.multiPass, false);
        EXPECT_EQ(c.passResult, batcher.GetPassResult());
        for (uint32_t i = 0; i < 3; ++i)
            batcher.Add(i, 0);
        // Batchable nodes only wait in Add and are drawn when something breaks the batch or on
        // Flush, so the log is complete only after this call. The pending count must be 0
        // afterwards, even when the pass failed and nothing was drawn.
        batcher.Flush();
        EXPECT_EQ(c.expected, g_Draws);
        EXPECT_EQ(0u, batcher.GetPendingCount());
    }
}

TEST_F(BatcherFixture, DifferentCallbacksOrFlagsNeverShareABatch)
{
    // Both callbacks of node 2 change. It ends up as a batch of one, which goes through the single
    // callback, so "B 2" is logged; "batchB" would appear only if it had been joined with a
    // neighbour.
    queue.GetNode(2).m_BatchCallback = &BatchB;
    queue.GetNode(2).m_DrawCallback = &DrawB;
    queue.GetNode(4).m_DrawFlags2 = 7;   // another second flag word
    queue.GetNode(5).m_DrawFlags = 0;    // not dynamically batchable
    NodeBatcher batcher(state, queue, true, false, false, device);
    batcher.ApplyPass(state, material, nullptr, pass, 0, 0, false, false);
    // Nodes are taken strictly in order. Node 3 matches 0 and 1 again, but their batch was already
    // closed by node 2, so it starts a new one, which node 4 then breaks. Every change therefore
    // costs a draw, even when an earlier batch would have matched.
    for (uint32_t i = 0; i < 6; ++i)
        batcher.Add(i, 0);
    batcher.Flush();
    // A lone pending node is drawn through its single callback.
    const std::vector<std::string> expected = {"batchA [0,1] dyn 1", "B 2", "A 3 mask 1", "A 4 mask 1", "A 5 mask 1"};
    EXPECT_EQ(expected, g_Draws);
}

TEST_F(BatcherFixture, ForcedSinglesUseTheAlternativeCallbackWhenTheNodeAsks)
{
    // Bit 9 of the node's flags selects the alternative callback for a forced single draw. Node 0
    // leaves it clear and goes through the normal one.
    queue.GetNode(1).m_Flags |= 1u << 9;
    NodeBatcher batcher(state, queue, true, false, true, device);
    batcher.ApplyPass(state, material, nullptr, pass, 0, 0, false, false);
    batcher.Add(0, 0);
    batcher.Add(1, 0);
    // There is no Flush before this check: in forced-single mode Add draws at once and leaves
    // nothing waiting.
    EXPECT_EQ((std::vector<std::string>{"A 0 mask 1", "alt 1"}), g_Draws);
}

TEST_F(BatcherFixture, LodFadingShaderBatchesUnfadedNodesAndDrawsFadingOnesAlone)
{
    Shader* shader = LodFadingShader();
    ASSERT_NE(nullptr, shader);
    // The batching tag has to arrive as 2 in the runtime shader, because ApplyPass packs it into
    // two bits of the pass flags and Add judges each node by it. Without this check a parsing
    // problem would look like a batching problem.
    ASSERT_EQ(2, shader->GetRuntimeShader()->m_DisableBatching);
    // Only node 2 is fading. It closes the batch of 0 and 1 and is drawn alone, and node 3 then
    // waits by itself, so it also comes out as a single draw.
    queue.GetNode(2).m_LODFade = 0.5f;
    NodeBatcher batcher(state, queue, true, false, false, device);
    batcher.ApplyPass(state, material, shader, pass, 0, 0, false, false);
    EXPECT_EQ(2, (batcher.GetPassFlags() >> NodeBatcher::kPassDisableBatchingShift) & 3);
    for (uint32_t i = 0; i < 4; ++i)
        batcher.Add(i, 0);
    batcher.Flush();
    EXPECT_EQ((std::vector<std::string>{"batchA [0,1] dyn 1", "A 2 mask 1", "A 3 mask 1"}), g_Draws);
}

TEST_F(BatcherFixture, SheetValuesReachTheDeviceBeforeTheNextDrawAndAreDroppedForAFailedPass)
{
    NodeBatcher batcher(state, queue, true, false, false, device);
    batcher.ApplyPass(state, material, nullptr, pass, 0, 0, false, false);
    // The vector goes into the batcher's sheet first and reaches the device with the next Add. The
    // log is cleared afterwards so that the single entry counted below can only come from that
    // Add.
    batcher.SendVector(kPerDrawLODFade, Vector4f(0.25f, 0.25f, 0, 0));
    device.log.clear();
    batcher.Add(0, 0);
    ASSERT_EQ(1u, device.log.size());
    // One vector is four floats of four bytes, hence 16 value bytes. A find result of 0 means the
    // log line starts with this text; whatever follows is not compared.
    EXPECT_EQ(0u, device.log[0].find("SetShaderPropertiesCopied(1 properties, 16 value bytes"));
    batcher.Add(1, 0); // nothing new to send
    EXPECT_EQ(1u, device.log.size());

    g_PassResult = -1;
    // Empties the batch of nodes 0 and 1 under the old pass, so that the log checked below holds
    // only what happens after the failed ApplyPass.
    batcher.Flush();
    batcher.ApplyPass(state, material, nullptr, pass, 0, 0, false, false);
    batcher.SendVector(kPerDrawLODFade, Vector4f(0.5f, 0.5f, 0, 0));
    device.log.clear();
    batcher.Add(2, 0);
    EXPECT_TRUE(device.log.empty());
    // After a failed pass, Add discards the waiting values instead of sending them. If they stayed
    // in the sheet, the next successful pass would receive a fade meant for nodes that were not
    // drawn.
    EXPECT_TRUE(batcher.GetSheet().IsEmpty());
    EXPECT_FALSE(batcher.GetSheet().HasPendingProperties());
}

TEST(BatchKey, MaterialPassFlagsAndLightmapWordMatterTheShaderDoesNot)
{
    // Only the addresses of these two integers are used, to get two distinct pointer values for
    // each key field. They are never read, so they need no initial value.
    int a, b;
    const BatchKey base = {reinterpret_cast<SharedMaterialData*>(&a), reinterpret_cast<Shader*>(&a), reinterpret_cast<Glimra::Pass*>(&a), 5, 0xFFFF};
    BatchKey other = base;
    EXPECT_FALSE(BatchKeyDiffers(base, other));
    other.shader = reinterpret_cast<Shader*>(&b);
    // A different shader pointer alone does not separate two keys. Each later block starts again
    // from the base key, so exactly one field differs and a failure names the field responsible.
    EXPECT_FALSE(BatchKeyDiffers(base, other));
    other = base;
    other.material = reinterpret_cast<SharedMaterialData*>(&b);
    EXPECT_TRUE(BatchKeyDiffers(base, other));
    other = base;
    other.pass = reinterpret_cast<Glimra::Pass*>(&b);
    EXPECT_TRUE(BatchKeyDiffers(base, other));
    other = base;
    other.flags |= 1u << 16;
    EXPECT_TRUE(BatchKeyDiffers(base, other));
    other = base;
    other.lightmapIndex = 3;
    EXPECT_TRUE(BatchKeyDiffers(base, other));
}

// ---- Per-draw state ----

TEST_F(BatcherFixture, LodFadeBreaksTheBatchOnlyAcrossSixteenthsAndSigns)
{
    struct Case
    {
        float last, next;
        bool breaks;
    };
    // The bucket is floor(16 * |fade|): 0.30 gives 4.8 and 0.31 gives 4.96, both bucket 4, while
    // 0.32 gives 5.12 and bucket 5. Zero counts as its own sign, so 0.0 to 0.01 breaks the batch
    // although both lie in bucket 0.
    const Case cases[] = {
        {0.30f, 0.31f, false}, // both in bucket 4
        {0.30f, 0.32f, true},  // bucket 4 to 5
        {0.30f, 0.0f, true},   {0.30f, -0.30f, true}, {0.0f, 0.0f, false},
        {-0.5f, -0.5000005f, false}, {-0.5f, -0.6f, true}, {0.0f, 0.01f, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.last) + " -> " + std::to_string(c.next));
        g_Draws.clear();
        NodeBatcher batcher(state, queue, true, false, false, device);
        LODFadeDrawState fade;
        fade.Init(batcher);
        // Sets the starting fade before any node is pending, so the flush looked for later can
        // only come from the second Set.
        fade.Set(c.last);
        batcher.ApplyPass(state, material, nullptr, pass, 0, 0, false, false);
        batcher.Add(0, 0);
        batcher.Add(1, 0);
        fade.Set(c.next);
        EXPECT_EQ(c.breaks ? 0u : 2u, batcher.GetPendingCount());
        const Vector4f sent = device.GetBuiltinParamValues().GetVectorParam(64);
        // When the batch survives, the new fade is not sent, so the device still holds the old
        // one: after 0.30 to 0.31 it reads 0.30. The sign is lost in x, which carries the absolute
        // value.
        const float expectedX = std::fabs(c.breaks ? c.next : c.last);
        // The second component is the bucket scaled back to 0..1 and capped at 15/16, so a full
        // fade of 1.0 would not reach a seventeenth step. For 0.32 it is 5/16, for -0.6 it is
        // 9/16.
        const float bucket = std::min(std::floor(16.0f * expectedX), 15.0f) / 16.0f;
        EXPECT_FLOAT_EQ(expectedX, sent.x);
        EXPECT_FLOAT_EQ(bucket, sent.y);
        EXPECT_EQ(0.0f, sent.z);
    }
    // Directly: the cross-fade keyword follows the sign.
    SetLODFadeDirect(device.GetBuiltinParamValues(), state, 0.7f);
    EXPECT_TRUE(state.keywords.IsEnabled(kShaderKeywordLODFadeCrossfade));
    EXPECT_FLOAT_EQ(11.0f / 16.0f, device.GetBuiltinParamValues().GetVectorParam(64).y);
    // The same amount with the opposite sign leaves x at 0.7 and only switches the keyword off, so
    // the keyword is what tells the two fade directions apart.
    SetLODFadeDirect(device.GetBuiltinParamValues(), state, -0.7f);
    EXPECT_FALSE(state.keywords.IsEnabled(kShaderKeywordLODFadeCrossfade));
    EXPECT_FLOAT_EQ(0.7f, device.GetBuiltinParamValues().GetVectorParam(64).x);
}

TEST_F(BatcherFixture, ProbeSettersSendOnlyOnChange)
{
    NodeBatcher batcher(state, queue, true, false, false, device);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    batcher.ApplyPass(state, material, nullptr, pass, 0, 0, false, false);
    // Queues two nodes, runs the setter and reads the pending count before flushing. A result of 2
    // means the setter found nothing new; 0 means it sent a value and flushed first. The final
    // Flush gives the next use an empty batch.
    auto pendingAfter = [&](auto&& set) {
        batcher.Add(0, 0);
        batcher.Add(1, 0);
        set();
        const size_t pending = batcher.GetPendingCount();
        batcher.Flush();
        return pending;
    };

    ProbeOcclusionDrawState occlusion;
    occlusion.Init(batcher, builtins);
    // Init leaves a zero vector as the last value, so setting zero counts as unchanged even on the
    // first call.
    EXPECT_EQ(2u, pendingAfter([&] { occlusion.Set(Vector4f(0, 0, 0, 0)); }));
    EXPECT_EQ(0u, pendingAfter([&] { occlusion.Set(Vector4f(1, 0.5f, 0, 0)); }));
    EXPECT_EQ(Vector4f(1, 0.5f, 0, 0), builtins.GetVectorParam(47));
    EXPECT_EQ(2u, pendingAfter([&] { occlusion.Set(Vector4f(1, 0.5f, 0, 0)); }));

    SHDrawState sh;
    sh.Init(batcher, builtins, state);
    Vector4f coefficients[7];
    for (int i = 0; i < 7; ++i)
        coefficients[i] = Vector4f(float(i), 0.5f, 0.25f, 1.0f);
    EXPECT_EQ(0u, pendingAfter([&] { sh.Set(batcher, state, coefficients, true); }));
    EXPECT_TRUE(state.keywords.IsEnabled(kShaderKeywordLightprobeSH));
    // The seven coefficient vectors land in consecutive built-in slots, 67 to 73, in array order.
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(coefficients[i], builtins.GetVectorParam(67 + i));
    EXPECT_EQ(2u, pendingAfter([&] { sh.Set(batcher, state, coefficients, true); }));

    // No light: black whatever the fade.
    MainLightColorDrawState light;
    light.Init(batcher, builtins);
    EXPECT_EQ(0u, pendingAfter([&] { light.Set(nullptr, 0.5f); }));
    EXPECT_EQ(Vector4f(0, 0, 0, 0), builtins.GetVectorParam(35));
    const Vector4f colour(1.0f, 0.8f, 0.6f, 1.0f);
    // Change is judged by the fade with a small tolerance, not by the colour pointer: going from
    // 0.5 to 0.5000005 sends nothing although a colour is now given, and the slot stays black
    // until the fade really moves.
    EXPECT_EQ(2u, pendingAfter([&] { light.Set(&colour, 0.5f + 5e-7f); }));
    EXPECT_EQ(0u, pendingAfter([&] { light.Set(&colour, 0.25f); }));
    // The colour is multiplied by the fade in all four components: (1, 0.8, 0.6, 1) * 0.25 gives
    // (0.25, 0.2, 0.15, 0.25).
    EXPECT_EQ(Vector4f(0.25f, 0.2f, 0.15f, 0.25f), builtins.GetVectorParam(35));

    ReflectionProbeDrawState probes;
    probes.Init(batcher, builtins);
    NodeReflectionProbeData data;
    // All-zero data equals what Init recorded, so the first Set below sends nothing. Clearing the
    // bytes also gives every member a defined value before the comparison.
    std::memset(&data, 0, sizeof(data));
    EXPECT_EQ(2u, pendingAfter([&] { probes.Set(data); }));
    data.slots[0] = {{1, 2, 3}, {0.5f, 1, 2}, 42, {2, 1, 0, 0}, {7, 8, 9}, 1.0f};
    data.slots[1] = {{0, 0, 0}, {1, 1, 1}, 43, {1, 1, 0, 0}, {0, 1, 0}, 0.0f};
    data.blendFactor = 0.75f;
    EXPECT_EQ(0u, pendingAfter([&] { probes.Set(data); }));
    EXPECT_EQ(Vector4f(2, 1, 0, 0), builtins.GetVectorParam(99));
    // The box is sent as corners: centre (1, 2, 3) plus extents (0.5, 1, 2) gives the maximum
    // (1.5, 3, 5), and minus gives the minimum (0.5, 1, 1). The blend factor 0.75 travels in the
    // fourth component of the first probe's minimum.
    EXPECT_EQ(Vector4f(1.5f, 3, 5, 1), builtins.GetVectorParam(100));
    EXPECT_EQ(Vector4f(0.5f, 1, 1, 0.75f), builtins.GetVectorParam(101));
    EXPECT_EQ(Vector4f(7, 8, 9, 1), builtins.GetVectorParam(102));
    EXPECT_EQ(Vector4f(-1, -1, -1, 1), builtins.GetVectorParam(105));
    EXPECT_EQ(42u, builtins.textures[20].textureID);
    EXPECT_EQ(4, builtins.textures[20].dimension);
    EXPECT_EQ(43u, builtins.textures[21].textureID);
    EXPECT_EQ(2u, pendingAfter([&] { probes.Set(data); }));
}

TEST_F(BatcherFixture, ProbeVolumeDefaultRecordAndSecondTextureInModeThree)
{
    NodeBatcher batcher(state, queue, true, false, false, device);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    ProbeVolumeDrawState volume;
    // The last argument is the texture bound while no volume is in use; Init writes the complete
    // switched-off state, so a shader reads defined values before any Set.
    volume.Init(batcher, builtins, 900);
    // Switched off: no volume, unit inverse size.
    EXPECT_EQ(Vector4f(0, 1, 1, 0), builtins.GetVectorParam(112));
    EXPECT_EQ(Vector4f(1, 1, 1, 0), builtins.GetVectorParam(111));
    EXPECT_EQ(900u, builtins.textures[22].textureID);
    EXPECT_EQ(3, builtins.textures[22].dimension);

    ProbeVolumeRecords records;
    ResetProbeVolumeRecords(records, true, true, false);
    // Support for volumes does not switch them on: the records start disabled. The Set calls below
    // still apply record 0, since they go by index and mode and do not consult this flag.
    EXPECT_FALSE(records.enabled);
    ProbeVolumeDrawData record = GetDefaultProbeVolumeDrawData(0);
    record.shTexture = 11;
    record.shTexture2 = 12;
    record.centre[0] = 1;
    record.extents[0] = 2;
    record.extents[1] = 4;
    record.extents[2] = 0.5f;
    record.texelSize = 0.125f;
    record.localSpace = 0;
    records.records.push_back(record);
    volume.Set(records, 0, 3);
    EXPECT_EQ(12u, builtins.textures[22].textureID);
    // Minimum is centre minus extents: (1 - 2, 0 - 4, 0 - 0.5). The y and z of the centre come
    // from the default record, which has them at 0.
    EXPECT_EQ(Vector4f(-1, -4, -0.5f, 0), builtins.GetVectorParam(110));
    // The inverse of the full size, so the extents count twice: 1 / (2 * 2) = 0.25, 1 / (2 * 4) =
    // 0.125 and 1 / (2 * 0.5) = 1.
    EXPECT_EQ(Vector4f(0.25f, 0.125f, 1.0f, 0), builtins.GetVectorParam(111));
    EXPECT_EQ(Vector4f(1, 0, 0.125f, 0), builtins.GetVectorParam(112));
    // Same record, other mode: the change of mode alone is enough to apply it again, and outside
    // mode 3 the first texture is used.
    volume.Set(records, 0, 1);
    EXPECT_EQ(11u, builtins.textures[22].textureID);
    // Unchanged index and mode: nothing applied (the block keeps a value written meanwhile).
    builtins.textures[22].textureID = 5;
    volume.Set(records, 0, 1);
    EXPECT_EQ(5u, builtins.textures[22].textureID);
    // Index -1: the default record.
    EXPECT_TRUE(std::isinf(GetProbeVolumeDrawData(records, -1).extents[0]));
    IntermediateRenderer renderer;
    // Clears the three-bit field at bit 15 and stores 2 in it, leaving the other flags alone. With
    // no volume on the renderer the lookup still gives -1, the index that maps to the default
    // record.
    renderer.GetRendererData().m_Flags = (renderer.GetRendererData().m_Flags & ~(7u << 15)) | (2u << 15); // proxy volume usage
    records.enabled = true;
    EXPECT_EQ(-1, GetRendererProbeVolumeIndex(records, renderer));
}

TEST_F(BatcherFixture, LightmapScaleOffsetOnlyForLightmappedNodesAndNotRewrittenForUnlitRuns)
{
    NodeBatcher batcher(state, queue, true, false, false, device);
    BuiltinShaderParamValues& builtins = device.GetBuiltinParamValues();
    batcher.ApplyPass(state, material, nullptr, pass, 0, 0, false, false);
    NodeLightmapState lightmaps(batcher, builtins, state);
    EXPECT_TRUE(lightmaps.identity);
    RenderNode& lit = queue.GetNode(0);
    lit.m_LightmapIndex = 2;
    lit.m_LightmapST = Vector4f(0.5f, 0.25f, 0.1f, 0.2f);
    lit.m_LightmapSTDynamic = Vector4f(2, 2, 0, 0);
    RenderNode& batched = queue.GetNode(1);
    batched.m_LightmapIndex = 3;
    // This node has a lightmap index but is part of a static batch, so it gets the identity
    // scale-offset (1, 1, 0, 0) instead of one of its own.
    batched.m_StaticBatchSubMeshCount = 2;
    RenderNode& unlit = queue.GetNode(2);
    unlit.m_LightmapIndex = 0xFFFE;

    SetNodeLightmapST(lightmaps, lit);
    EXPECT_FALSE(lightmaps.identity);
    EXPECT_EQ(lit.m_LightmapST, builtins.GetVectorParam(65));
    EXPECT_EQ(lit.m_LightmapSTDynamic, builtins.GetVectorParam(66));
    batcher.Add(0, 0);

    SetNodeLightmapST(lightmaps, batched);
    EXPECT_TRUE(lightmaps.identity);
    EXPECT_EQ(Vector4f(1, 1, 0, 0), builtins.GetVectorParam(65));
    batcher.Add(1, 0);
    // Nodes 1 and 3 have different lightmap indices, 3 and 0xFFFF, and still wait together. The
    // break between differently lit nodes comes from the scale-offset setter, which must therefore
    // run before a node is added; it had already pushed out node 0.
    batcher.Add(3, 0);
    // Another unlit node: nothing is rewritten, so the pending batch stays.
    builtins.SetVectorParam(65, Vector4f(9, 9, 9, 9));
    // The identity flag is what makes this call a no-op. The marker value written just above would
    // be overwritten if the setter sent the identity again, and the two pending nodes would be
    // flushed.
    SetNodeLightmapST(lightmaps, unlit);
    EXPECT_EQ(2u, batcher.GetPendingCount());
    EXPECT_EQ(Vector4f(9, 9, 9, 9), builtins.GetVectorParam(65));

    // Unlike the scale-offset vectors, the matrix goes into the batcher's property sheet, so it is
    // looked up there by name and type.
    SetNodeLightmapMatrix(lightmaps, lit);
    const int matrixIndex = batcher.GetSheet().FindPropertyIndex(PropertyNameToID("zolva_LightmapMatrix"), ShaderPropertySheet::kMatrix);
    ASSERT_GE(matrixIndex, 0);
    Matrix4x4f matrix;
    // Copies the raw bytes out of the sheet, so no matrix object is assumed to live at that
    // address. The scale (0.5, 0.25) is on the diagonal and the offset (0.1, 0.2) in the last
    // column.
    std::memcpy(&matrix, batcher.GetSheet().GetValueAt(ShaderPropertySheet::DescriptorOffset(batcher.GetSheet().GetDescriptor(matrixIndex))), sizeof(matrix));
    EXPECT_EQ(0.5f, matrix.Get(0, 0));
    EXPECT_EQ(0.25f, matrix.Get(1, 1));
    EXPECT_EQ(0.1f, matrix.Get(0, 3));
    EXPECT_EQ(0.2f, matrix.Get(1, 3));
    EXPECT_EQ(1.0f, matrix.Get(2, 2));

    BuiltinShaderParamValues& b = builtins;
    NodeBatcher::SetFlipWinding(b, true);
    EXPECT_EQ(-1.0f, b.GetVectorParam(37).w);
    NodeBatcher::SetFlipWinding(b, false);
    EXPECT_EQ(1.0f, b.GetVectorParam(37).w);
}

namespace
{
    int g_ColorSpace = 0;
    int ColorSpaceQuery() { return g_ColorSpace; }
    // The standard sRGB curve, written out here so that the expected values do not depend on the
    // engine's own conversion. 0.02 takes the linear part and gives about 0.00155; 0.5 takes the
    // power part and gives about 0.214.
    float SrgbToLinear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }
}

TEST(DynamicPropertySheet, ColourVectorsAreLinearizedOnlyInLinearProjects)
{
    SetActiveColorSpaceQuery(&ColorSpaceQuery);
    // The first three components cover the linear part, the power part and the fixed point 1.0.
    // The fourth is alpha, which has to stay 0.5 in both colour spaces.
    const float value[4] = {0.5f, 0.02f, 1.0f, 0.5f};
    for (int space : {0, 1})
    {
        g_ColorSpace = space;
        DynamicPropertySheet sheet(kMemDefault);
        sheet.SetVectorWithFlags(100, value, ShaderPropertySheet::kFlagColor);
        sheet.SetVectorWithFlags(101, value, 0);
        // A property once marked colour stays colour.
        const int offset = sheet.FindOrAddProperty(102, ShaderPropertySheet::kVector, 16, ShaderPropertySheet::kFlagColor);
        // Asking again without the colour flag returns the same offset, so no second entry is
        // made, and the later write with flags 0 is still converted.
        EXPECT_EQ(offset, sheet.FindOrAddProperty(102, ShaderPropertySheet::kVector, 16, 0));
        sheet.SetVectorWithFlags(102, value, 0);
        // The writes are pending until this call, so the values are read back only after it.
        sheet.CommitPendingProperties();
        for (int name : {100, 102})
        {
            const float* stored = reinterpret_cast<const float*>(sheet.GetValueAt(sheet.GetVectorValueOffset(name)));
            for (int c = 0; c < 3; ++c)
                EXPECT_NEAR(space == 1 ? SrgbToLinear(value[c]) : value[c], stored[c], 1e-5f) << name << " " << c;
            EXPECT_EQ(0.5f, stored[3]);
        }
        const float* plain = reinterpret_cast<const float*>(sheet.GetValueAt(sheet.GetVectorValueOffset(101)));
        EXPECT_EQ(0.5f, plain[0]);
        EXPECT_EQ(0.02f, plain[1]);
    }
    SetActiveColorSpaceQuery(nullptr);
}

TEST(PerDrawState, ProbeVolumeSupportByRendererTypeAndFormats)
{
    // Runs past the highest listed type, 23, so that unlisted types are checked for refusal too.
    // The first capability is required and either one of the last two is enough.
    for (int type = 0; type < 30; ++type)
    {
        const bool listed = type == 2 || type == 13 || type == 14 || type == 16 || type == 17 || type == 18 || type == 21 || type == 22 || type == 23;
        EXPECT_EQ(listed, DeviceSupportsProbeVolumes(type, true, true, false)) << type;
        EXPECT_EQ(listed, DeviceSupportsProbeVolumes(type, true, false, true)) << type;
        EXPECT_FALSE(DeviceSupportsProbeVolumes(type, true, false, false)) << type;
        EXPECT_FALSE(DeviceSupportsProbeVolumes(type, false, true, true)) << type;
    }
}

// The indices the setters write are the device table's entries of those names.
TEST(PerDrawState, BuiltinIndicesMatchTheDeviceTable)
{
    struct Entry
    {
        int index;
        const char* name;
    };
    // The setters address the device's table by number, so an entry inserted or moved there would
    // make them write into another variable without any error. Comparing by name turns that into a
    // test failure.
    const Entry vectors[] = {
        {kPerDrawLightColor0, "_LightColor0"}, {kPerDrawProbesOcclusion, "zolva_ProbesOcclusion"}, {kPerDrawLODFade, "zolva_LODFade"},
        {kPerDrawLightmapST, "zolva_LightmapST"}, {kPerDrawDynamicLightmapST, "zolva_DynamicLightmapST"},
        {67, "zolva_SHAr"}, {68, "zolva_SHAg"}, {69, "zolva_SHAb"}, {70, "zolva_SHBr"}, {71, "zolva_SHBg"}, {72, "zolva_SHBb"}, {kPerDrawSHC, "zolva_SHC"},
        {kPerDrawSpecCube0HDR, "zolva_SpecCube0_HDR"}, {100, "zolva_SpecCube0_BoxMax"}, {101, "zolva_SpecCube0_BoxMin"},
        {102, "zolva_SpecCube0_ProbePosition"}, {kPerDrawSpecCube1HDR, "zolva_SpecCube1_HDR"}, {104, "zolva_SpecCube1_BoxMax"},
        {105, "zolva_SpecCube1_BoxMin"}, {106, "zolva_SpecCube1_ProbePosition"}, {kPerDrawProbeVolumeMin, "zolva_ProbeVolumeMin"},
        {kPerDrawProbeVolumeSizeInv, "zolva_ProbeVolumeSizeInv"}, {kPerDrawProbeVolumeParams, "zolva_ProbeVolumeParams"},
        {37, "zolva_WorldTransformParams"},
    };
    for (const Entry& e : vectors)
        EXPECT_STREQ(e.name, GetBuiltinVectorName(e.index)) << e.index;
    EXPECT_STREQ("zolva_ProbeVolumeWorldToObject", GetBuiltinMatrixName(kPerDrawProbeVolumeWorldToObjectMatrix));
    EXPECT_STREQ("zolva_SpecCube0", GetBuiltinTextureName(kPerDrawSpecCube0Texture));
    EXPECT_STREQ("zolva_SpecCube1", GetBuiltinTextureName(kPerDrawSpecCube1Texture));
    EXPECT_STREQ("zolva_ProbeVolumeSH", GetBuiltinTextureName(kPerDrawProbeVolumeSHTexture));
}

namespace
{
    // GPU instancing switched on for one test.
    struct InstancingOn
    {
        // Keeps the whole flag word before setting the one bit, and the destructor puts it back,
        // also when the test leaves early through a failed assertion. The word is global, so a
        // leftover bit would change how later tests batch.
        InstancingOn() : saved(Instancing::CapabilityFlags) { Instancing::CapabilityFlags |= Instancing::kCapEnabled; }
        ~InstancingOn() { Instancing::CapabilityFlags = saved; }
        uint32_t saved;
    };
    const void* g_LastInstancingData = nullptr;
    void BatchInstanced(const RenderNodeQueue&, const RenderNodeBatch& batch, uint32_t)
    {
        g_LastInstancingData = batch.settings.instancingData;
        g_Draws.push_back(DescribeBatch("instanced", batch));
    }
}

// An instanced pass batches nodes that dynamic batching would draw alone, and hands the batch its
// instance layout; without the material's instancing variants the same nodes are drawn alone.
TEST_F(BatcherFixture, InstancedPassBatchesNodesDynamicBatchingWouldDrawAlone)
{
    InstancingOn instancing;
    // Instancing here needs several things at once: the global capability, a pass with an
    // instancing variant, nodes that request it, and the material flag. Only the material flag
    // changes between the two rounds.
    pass.m_HasInstancingVariant = true;
    for (uint32_t i = 0; i < 3; ++i)
    {
        queue.GetNode(i).m_DrawFlags = 2; // instancing requested, not dynamically batchable
        queue.GetNode(i).m_BatchCallback = &BatchInstanced;
    }
    g_PassResult = 0; // no dynamic batching
    for (bool variants : {true, false})
    {
        SCOPED_TRACE(variants ? "instancing variants" : "no variants");
        g_Draws.clear();
        g_LastInstancingData = nullptr;
        material.SetFlag(SharedMaterialData::kInstancingVariants, variants);
        NodeBatcher batcher(state, queue, true, true, false, device);
        // Passes the node's draw flags so that the pass is set up for instancing; the other tests
        // pass 0 here. The keyword must also go off again in the second round, because both rounds
        // share the fixture's render state.
        batcher.ApplyPass(state, material, nullptr, pass, 0, queue.GetNode(0).m_DrawFlags, false, false);
        EXPECT_EQ(variants, state.keywords.IsEnabled(kShaderKeywordInstancingOn));
        EXPECT_EQ(variants, (batcher.GetState() & NodeBatcher::kStateInstancing) != 0);
        for (uint32_t i = 0; i < 3; ++i)
            batcher.Add(i, 0);
        batcher.Flush();
        if (variants)
        {
            // The batch reports dyn 1 although the pass result is 0, so a batch callback cannot
            // take that setting as proof that the pass allowed dynamic batching.
            EXPECT_EQ((std::vector<std::string>{"instanced [0,1,2] dyn 1"}), g_Draws);
            EXPECT_NE(nullptr, g_LastInstancingData);
        }
        else
        {
            EXPECT_EQ((std::vector<std::string>{"A 0 mask 0", "A 1 mask 0", "A 2 mask 0"}), g_Draws);
        }
    }
}

TEST_F(BatcherFixture, RenderSingleDrawsAtOnceLeavingThePendingBatch)
{
    NodeBatcher batcher(state, queue, true, false, false, device);
    batcher.ApplyPass(state, material, nullptr, pass, 0, 0, false, false);
    batcher.Add(0, 0);
    batcher.Add(1, 0);
    // Applies its own pass, which makes the second counted pass call, and draws node 4 at once.
    // Nodes 0 and 1 stay pending, so their draw comes after that of node 4 even though they were
    // added first.
    batcher.RenderSingle(state, material, nullptr, pass, 0, 4, 2, false);
    EXPECT_EQ((std::vector<std::string>{"A 4 mask 1"}), g_Draws);
    EXPECT_EQ(2u, batcher.GetPendingCount());
    EXPECT_EQ(2, g_PassCalls);
    // A failed pass draws nothing here either: node 5 is missing and the log still holds the one
    // earlier entry.
    g_PassResult = -1;
    batcher.RenderSingle(state, material, nullptr, pass, 0, 5, 0, false);
    EXPECT_EQ(1u, g_Draws.size());
}

// ---- Lightmap and shadow-mask state ----

TEST(NodeLightmapSetup, KeywordsAndTexturesFollowTheTwoIndices)
{
    // The settings keep pointers to these arrays, so the arrays have to live as long as the
    // settings are used. Each texture number is distinct, which shows exactly which entry and
    // which member ended up in a slot.
    const LightmapEntryTextures statics[2] = {{101, 102, 103}, {111, 112, 113}};
    const LightmapEntryTextures realtime[1] = {{201, 202, 0}};
    LightmapSettingsData settings;
    settings.lightmaps = statics;
    settings.lightmapCount = 2;
    settings.realtimeLightmaps = realtime;
    settings.realtimeLightmapCount = 1;
    settings.directional = true;
    settings.realtimeDirectional = true;

    struct Case
    {
        uint16_t index, dynamicIndex;
        int mode;
        bool keywordsOnly;
        bool dirCombined, lightmapOn, dynamicOn;
        TextureID lightmap, lightmapInd, dynamic, directionality;
    };
    // An index is valid only below its list's count: with two static entries and one realtime
    // entry, (1, 0) is the last valid pair and (2, 1) is just outside both. The last row shows
    // that a realtime lightmap alone is enough for the combined-directional keyword.
    const Case cases[] = {
        {0xFFFF, 0xFFFF, 0, false, false, false, false, 0, 0, 0, 0},
        {0xFFFE, 0xFFFF, 0, false, false, false, false, 0, 0, 0, 0}, // 0xFFFE is no lightmap too
        {1, 0xFFFF, 0, false, true, true, false, 111, 112, 0, 0},
        {1, 0xFFFF, 2, false, false, true, false, 111, 112, 0, 0},  // mode 2: not combined
        {7, 0xFFFF, 0, false, false, false, false, 0, 0, 0, 0},     // past the list: no lightmap
        {2, 1, 0, false, false, false, false, 0, 0, 0, 0},          // both one past their lists
        {1, 0, 0, false, true, true, true, 111, 112, 201, 202},     // both at the last listed entry
        {0, 0, 0, true, true, true, true, 0, 0, 0, 0},              // keywords only: nothing bound
        {0xFFFF, 0, 0, false, true, false, true, 0, 0, 201, 202},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.dynamicIndex) + " mode " + std::to_string(c.mode));
        ShaderRenderState state(kMemDefault);
        BuiltinShaderParamValues builtins;
        InitBuiltinShaderParamValues(builtins);
        // Clears the four slots first, so that an expected 0 means the call bound nothing there,
        // whatever default the initialisation had put in.
        for (int t : {10, 11, 13, 14})
            builtins.textures[t].textureID = 0;
        settings.lightmapsMode = c.mode;
        SetupLightmaps(settings, c.index, c.dynamicIndex, state, builtins, c.keywordsOnly);
        EXPECT_EQ(c.dirCombined, state.keywords.IsEnabled(kShaderKeywordDirLightmapCombined));
        EXPECT_EQ(c.lightmapOn, state.keywords.IsEnabled(kShaderKeywordLightmapOn));
        EXPECT_EQ(c.dynamicOn, state.keywords.IsEnabled(kShaderKeywordDynamicLightmapOn));
        EXPECT_EQ(c.lightmap, builtins.textures[10].textureID);
        EXPECT_EQ(c.lightmapInd, builtins.textures[11].textureID);
        EXPECT_EQ(c.dynamic, builtins.textures[13].textureID);
        EXPECT_EQ(c.directionality, builtins.textures[14].textureID);
    }

    ShaderRenderState state(kMemDefault);
    settings.hdrDecode = Vector4f(2, 2.2f, 0, 0);
    SetLightmapDecodeValues(settings, state);
    float read[4];
    state.sheet.GetVector(state.sheet.FindVectorIndex(PropertyNameToID("zolva_Lightmap_HDR")), read);
    EXPECT_EQ(2.2f, read[1]);
    EXPECT_GE(state.sheet.FindVectorIndex(PropertyNameToID("zolva_DynamicLightmap_HDR")), 0);
}

TEST(NodeLightmapSetup, ShadowMaskSelectorKeywordsAndTexture)
{
    const LightmapEntryTextures statics[2] = {{101, 102, 103}, {111, 112, 0}};
    LightmapSettingsData settings;
    settings.lightmaps = statics;
    settings.lightmapCount = 2;
    struct Case
    {
        int channel;
        bool shadowMaskMode, subtractive, mixing;
        uint16_t index;
        Vector4f selector;
        bool shadowMaskOn, mixingOn;
        TextureID texture;
    };
    const TextureID white = 77;
    // Channel 2 selects (0, 0, 1, 0), and -1 falls back to the first component. The shadow-mask
    // keyword needs shadow-mask mode and a listed lightmap, but not a mask in that entry: index 1
    // has none, so the keyword is on with the white texture. The mixing keyword needs the mixing
    // argument plus shadow-mask or subtractive mode.
    const Case cases[] = {
        {2, true, false, true, 0, Vector4f(0, 0, 1, 0), true, true, 103},
        {-1, true, false, false, 0, Vector4f(1, 0, 0, 0), true, false, 103},
        {0, true, false, false, 1, Vector4f(1, 0, 0, 0), true, false, white},       // entry without a mask
        {3, true, false, false, 0xFFFF, Vector4f(0, 0, 0, 1), false, false, white},  // no static lightmap
        {2, true, false, false, 2, Vector4f(0, 0, 1, 0), false, false, white},       // index past the list
        {1, false, true, true, 0, Vector4f(0, 1, 0, 0), false, true, white},         // subtractive light
        {1, false, false, true, 0, Vector4f(0, 1, 0, 0), false, false, white},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.channel);
        ShaderRenderState state(kMemDefault);
        BuiltinShaderParamValues builtins;
        InitBuiltinShaderParamValues(builtins);
        LightShadowMaskInfo light;
        light.occlusionMaskChannel = c.channel;
        light.shadowMaskMode = c.shadowMaskMode;
        light.subtractiveMixing = c.subtractive;
        SetupLightShadowMask(c.mixing, light, settings, c.index, state, builtins, white);
        EXPECT_EQ(c.selector, builtins.GetVectorParam(46));
        EXPECT_EQ(c.shadowMaskOn, state.keywords.IsEnabled(kShaderKeywordShadowsShadowmask));
        EXPECT_EQ(c.mixingOn, state.keywords.IsEnabled(kShaderKeywordLightmapShadowMixing));
        EXPECT_EQ(c.texture, builtins.textures[12].textureID);
    }
}

TEST(AmbientRenderRecord, TakesTheProbeItsVectorsAndOnlyValidLightProbes)
{
    SphericalHarmonicsL2 probe;
    probe.SetZero();
    probe.AddAmbient(ColorRGBAf(0.5f, 0.25f, 0.125f, 1.0f));
    int probes = 0, a = 0, b = 0, c = 0;
    AmbientLightProbeSource source;
    source.lightProbes = &probes;
    source.arrays[0] = &a;
    source.arrays[1] = &b;
    source.arrays[2] = &c;
    source.hasTetrahedra = true;
    source.indirectOutputScale = 0.75f;
    for (bool valid : {false, true})
    {
        source.dataValid = valid;
        AmbientRenderRecord record;
        // Fills the record with a non-zero pattern, so a field that the setup forgets to write
        // fails its check instead of passing by luck as zero or null.
        std::memset(&record, 0xCD, sizeof(record));
        SetupAmbientForRendering(record, probe, source);
        EXPECT_TRUE(record.ambientProbe == probe);
        // An ambient-only probe has constant terms alone, in the ratio of its colour.
        for (int channel = 0; channel < 3; ++channel)
        {
            EXPECT_EQ(0.0f, record.shVectors[channel].x);
            EXPECT_EQ(0.0f, record.shVectors[channel].y);
            EXPECT_EQ(0.0f, record.shVectors[channel].z);
        }
        EXPECT_GT(record.shVectors[0].w, 0.0f);
        // The colour (0.5, 0.25, 0.125) halves from channel to channel, so the constant terms must
        // do so too. Testing the ratio leaves the scale factor of the projection out of the
        // expectation.
        EXPECT_FLOAT_EQ(2.0f, record.shVectors[0].w / record.shVectors[1].w);
        EXPECT_FLOAT_EQ(2.0f, record.shVectors[1].w / record.shVectors[2].w);
        EXPECT_EQ(0.75f, record.indirectOutputScale);
        EXPECT_EQ(valid ? &probes : nullptr, record.lightProbes);
        EXPECT_EQ(valid ? &c : nullptr, record.lightProbeArrays[2]);
        // The flags are the same for valid and invalid data; only the pointers are withheld. Code
        // that reads the record has to test the pointers and not rely on the flags alone.
        EXPECT_EQ(AmbientRenderRecord::kHasLightProbes | AmbientRenderRecord::kHasTetrahedra, record.flags);
    }
    source.lightProbes = nullptr;
    AmbientRenderRecord record;
    SetupAmbientForRendering(record, probe, source);
    // Without light probes the tetrahedra flag is dropped too, although the source still sets it,
    // and the arrays are null although the source data is marked valid from the last round of the
    // loop.
    EXPECT_EQ(0, record.flags);
    EXPECT_EQ(nullptr, record.lightProbeArrays[0]);
}
