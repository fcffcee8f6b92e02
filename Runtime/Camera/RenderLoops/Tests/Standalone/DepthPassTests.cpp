// The depth pass on the recording device with shaders made from source and a fake pass function:
// which material slots are drawn (opaque queue by the slot's own queue, a shadow-caster pass in the
// drawn subshader, shadows-only nodes never), that the shadow-caster pass is what is applied, the
// shadow keywords and bias it draws with, its order and pass re-use, the static-batch submesh, the
// list form, and the deferred paths' forward objects added to their depth textures. Runs in its
// own process: it starts the object layer and installs the main device.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/NodeBatcher.h"
#include "Runtime/Camera/PerDrawState.h"
#include "Runtime/Camera/RenderLoops/DepthPass.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/Tests/Standalone/RenderLoopTestNodes.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace
{
    // One applied pass: its name and the keywords it was applied with.
    struct DepthApply
    {
        // The name is copied out of the pass, so a record doesn't depend on the shader staying
        // alive.
        std::string pass;
        // Records are filled by position in DepthRecordPass, so the order of these flags has to
        // match the order of its IsEnabled calls; swapping two would still compile.
        bool shadowsDepth, shadowsScreen, shadowsCube, shadowsSoft, splitSpheres, lodCrossFade;
        Vector4f shadowBias;
    };
    // Both hooks are plain functions with no fixture pointer, so what they record goes to globals.
    // These outlive a test and are cleared by the fixture constructor and again inside the loops
    // that run several scenes.
    std::vector<DepthApply> g_DepthApplies;
    std::vector<std::string> g_DepthLog;
    // Stays at -1 until the first fixture looks the parameter up; later fixtures reuse the index.
    int g_DepthBiasIndex = -1;

    // Stands in for the real pass function: it sets no shader state and only records what it was
    // called with. The bias is read from the main device at this moment, so the record shows the
    // value in force when the pass was applied, not the one left after the scene.
    int DepthRecordPass(SharedMaterialData&, ShaderPassContext& values, Shader*, Glimra::Pass& pass, int, const RenderStateOverride*, Glimra::SubProgram**)
    {
        const ShaderKeywordSet& k = values.keywords;
        g_DepthApplies.push_back({pass.m_Name.c_str(), k.IsEnabled(kShaderKeywordShadowsDepth), k.IsEnabled(kShaderKeywordShadowsScreen),
                                  k.IsEnabled(kShaderKeywordShadowsCube), k.IsEnabled(kShaderKeywordShadowsSoft),
                                  k.IsEnabled(kShaderKeywordShadowsSplitSpheres), k.IsEnabled(kShaderKeywordLODFadeCrossfade),
                                  GetGfxDevice().GetBuiltinParamValues().GetVectorParam(g_DepthBiasIndex)});
        // Applies and draws share this log, so an empty log proves that neither happened.
        g_DepthLog.push_back("apply " + std::string(pass.m_Name.c_str()));
        return 0; // not dynamically batched: every node draws alone
    }

    // Handed to RenderLoopTestNodes as the draw callback. A draw becomes text such as "draw 0 sub
    // 4", which lets the tests compare node index and submesh as one string.
    void DepthRecordDraw(const RenderNodeQueue&, uint32_t node, uint32_t, int subMesh)
    {
        g_DepthLog.push_back("draw " + std::to_string(node) + " sub " + std::to_string(subMesh));
    }

    // Builds one pass whose Name is what the tests later compare and whose LightMode tag is what
    // marks it as a caster or not. The vertex program is the bare minimum, since nothing here
    // looks at pixels.
    std::string DepthPassText(const char* name, const char* lightMode)
    {
        return std::string("Pass\nName ") + name + "\nTag LightMode " + lightMode +
               "\nVariant\nGLSL\n#version 300 es\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\nENDGLSL\nEndPass\n";
    }

    // Uses EXPECT because a fatal assertion can't be used in a function that returns a value. On
    // failure the null pointer is passed on, with the error text in the test output.
    Shader* DepthMakeShader(const std::string& source)
    {
        std::string error;
        Shader* shader = CreateShaderFromSource(source.c_str(), &error);
        EXPECT_NE(nullptr, shader) << error;
        return shader;
    }

    struct DepthShaders
    {
        Shader* opaque;      // BASE (ForwardBase), CASTER (ShadowCaster); RenderType Opaque
        Shader* transparent; // TBASE, TCASTER; queue Transparent
        Shader* noCaster;    // PLAIN (ForwardBase) only
        Shader* replacement; // R_OPAQUE with R_CASTER for RenderType Opaque
    };
    // Builds the four shaders on first use and shares them among the tests of the process. The
    // opaque shader serves as the marker for "already built", so if its creation fails, the next
    // call tries again.
    const DepthShaders& Shaders()
    {
        static DepthShaders shaders = {};
        if (shaders.opaque == nullptr)
        {
            // The shaders are created with no main device installed. The previous one is put back
            // at the end, because the calling test goes on to draw with it.
            GfxDevice* drawing = GetGfxDevicePtr();
            SetGfxDevice(nullptr);
            shaders.opaque = DepthMakeShader("Shader \"Test/DepthOpaque\"\nSubShader\nTag RenderType Opaque\n" + DepthPassText("BASE", "ForwardBase") +
                                             DepthPassText("CASTER", "ShadowCaster") + "EndSubShader\n");
            shaders.transparent = DepthMakeShader("Shader \"Test/DepthTransparent\"\nSubShader\nTag Queue Transparent\nTag RenderType Transparent\n" +
                                                  DepthPassText("TBASE", "ForwardBase") + DepthPassText("TCASTER", "ShadowCaster") + "EndSubShader\n");
            shaders.noCaster = DepthMakeShader("Shader \"Test/DepthNoCaster\"\nSubShader\nTag RenderType Opaque\n" + DepthPassText("PLAIN", "ForwardBase") +
                                               "EndSubShader\n");
            shaders.replacement = DepthMakeShader("Shader \"Test/DepthReplacement\"\nSubShader\nTag RenderType Opaque\n" +
                                                  DepthPassText("R_OPAQUE", "Always") + DepthPassText("R_CASTER", "ShadowCaster") + "EndSubShader\n");
            SetGfxDevice(drawing);
        }
        return shaders;
    }

    // Installs the recording device and the fake pass function for one test and removes them
    // afterwards. Nodes and materials come from RenderLoopTestNodes, which is given the draw hook.
    struct DepthPassFixture : testing::Test, RenderLoopTestNodes
    {
        DepthPassFixture() : RenderLoopTestNodes(&DepthRecordDraw), state(kMemDefault)
        {
            // The device goes in before anything that draws; its built-in parameters are then
            // initialised, since DepthRecordPass reads the bias vector from them on every apply.
            SetGfxDevice(&device);
            InitBuiltinShaderParamValues(device.GetBuiltinParamValues());
            SetNodeBatcherPassFunction(&DepthRecordPass);
            if (g_DepthBiasIndex < 0)
                LookupBuiltinVector("zolva_LightShadowBias", &g_DepthBiasIndex);
            g_DepthApplies.clear();
            g_DepthLog.clear();
        }
        ~DepthPassFixture() override
        {
            // Materials are released first, while the device is still installed.
            ReleaseMaterials();
            if (quality != nullptr)
            {
                // Unregistered before it is destroyed, so the manager context never points at a
                // dead object.
                SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
                DestroySingleObject(quality);
            }
            SetNodeBatcherPassFunction(nullptr);
            // The device is a member and dies after this body, so the global pointer has to be
            // cleared here.
            SetGfxDevice(nullptr);
        }

        // The nodes point at the test's materials: they are detached before the queue lets go.
        void EmptyQueue()
        {
            DetachMaterials();
            queue.Clear(false);
        }

        // Creates and registers the quality settings on the first call only; later calls just
        // change the value. Tests that never call it leave the manager slot alone, and the
        // destructor cleans up only when quality was set.
        void UseShadowProjection(int projection)
        {
            if (quality == nullptr)
            {
                quality = CreateObjectFromCode<QualitySettings>();
                quality->Reset();
                SetManagerInContext(ManagerContext::kQualitySettings, quality);
            }
            // Only the current quality level is changed.
            quality->m_QualitySettings[quality->m_CurrentQuality].shadowProjection = projection;
        }

        std::vector<std::string> Draws() const
        {
            std::vector<std::string> out;
            // rfind with position 0 can match only at the start of the line, so "draw 1 sub 0" is
            // kept and "apply CASTER" is dropped.
            for (const std::string& line : g_DepthLog)
                if (line.rfind("draw", 0) == 0)
                    out.push_back(line);
            return out;
        }

        // A default record means no replacement shader. The scene reads the fixture's queue and
        // doesn't empty it, so the same nodes can be drawn again by another call.
        void RunScene(const ReplacementShaderRecord& replacement = ReplacementShaderRecord())
        {
            RenderDepthPassForScene(queue, Matrix4x4f(Matrix4x4f::kIdentity), replacement, false, state);
        }

        RecordingGfxDevice device;
        ShaderRenderState state;
        QualitySettings* quality = nullptr;
    };
}

// Each case is a scene of one node with one slot. Two things must hold for a draw: the slot's
// queue is at most 2500, and the subshader that would be drawn has a shadow-caster pass.
TEST_F(DepthPassFixture, SlotsAreDrawnByTheirOwnOpaqueQueueAndTheDrawnSubshadersCaster)
{
    const DepthShaders& s = Shaders();
    ReplacementShaderRecord opaqueReplacement;
    opaqueReplacement.shader = s.replacement;
    // Replacement subshaders are matched by the RenderType tag. The replacement shader has a
    // subshader for Opaque only, so a material tagged Transparent finds no match.
    opaqueReplacement.tagNameID = GetShaderTagId("RenderType");
    struct Case
    {
        const char* what;
        Shader* shader;
        // With -1 the slot has no queue of its own and the shader's queue counts, for example 3000
        // for the transparent shader.
        int slotQueue;
        bool withReplacement;
        const char* expectedPass; // null: the slot is not drawn
    };
    // The pair 2500 and 2501 pins the last opaque queue. An own queue of 2000 lets the transparent
    // shader through without a replacement, so in the last case, with the same queue, it is the
    // missing tag match that stops the draw.
    const Case cases[] = {
        {"opaque shader, no own queue", s.opaque, -1, false, "CASTER"},
        {"opaque shader, own queue 2500", s.opaque, 2500, false, "CASTER"},
        {"opaque shader, own queue 2501", s.opaque, 2501, false, nullptr},
        {"transparent shader (3000) with a caster", s.transparent, -1, false, nullptr},
        {"transparent shader, own queue 2000", s.transparent, 2000, false, "TCASTER"},
        {"no shadow-caster pass", s.noCaster, -1, false, nullptr},
        {"replacement: its caster is drawn", s.opaque, -1, true, "R_CASTER"},
        {"replacement: the material shader's queue 3000 still rules", s.transparent, -1, true, nullptr},
        {"replacement: own queue 2000 with no matching tag value", s.transparent, 2000, true, nullptr},
    };
    int id = 2;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Node indices start at 0 again after this, which the expected "draw 0 sub 0" relies on in
        // each case.
        EmptyQueue();
        g_DepthApplies.clear();
        g_DepthLog.clear();
        // The id is raised first, so the cases use 4, 6 and so on up to 20, and no two share a
        // material id.
        AddNode(Vector3f(0, 0, -3), {{Material(c.shader, id += 2), c.slotQueue}});
        RunScene(c.withReplacement ? opaqueReplacement : ReplacementShaderRecord());
        if (c.expectedPass == nullptr)
        {
            EXPECT_TRUE(g_DepthLog.empty());
            continue;
        }
        // Fatal, because the next line reads element 0.
        ASSERT_EQ(1u, g_DepthApplies.size());
        EXPECT_EQ(c.expectedPass, g_DepthApplies[0].pass);
        EXPECT_EQ((std::vector<std::string>{"draw 0 sub 0"}), Draws());
    }
}

TEST_F(DepthPassFixture, ShadowsOnlyNodesAndEmptyScenesDrawNothing)
{
    const DepthShaders& s = Shaders();
    // One material serves several nodes, so only the node flags and the missing slots can make a
    // difference below.
    SharedMaterialData* opaque = Material(s.opaque, 2);
    // An empty queue makes no pass and touches nothing on the device.
    const size_t before = device.log.size();
    RunScene();
    EXPECT_TRUE(g_DepthLog.empty());
    EXPECT_EQ(before, device.log.size());

    const uint32_t shadowsOnly = AddNode(Vector3f(0, 0, -3), {{opaque, -1}});
    // 0xC0 sets bits 6 and 7, and 0x40 below sets bit 6 alone. Only both bits together keep a node
    // out of the pass, so of nodes 0, 1 and 2 just node 1 is drawn.
    queue.GetNode(shadowsOnly).m_Flags |= 0xC0u;
    const uint32_t castsOnly = AddNode(Vector3f(0, 0, -4), {{opaque, -1}});
    queue.GetNode(castsOnly).m_Flags |= 0x40u; // casting on, not shadows only
    AddNode(Vector3f(0, 0, -5), {});           // no materials
    RunScene();
    EXPECT_EQ((std::vector<std::string>{"draw 1 sub 0"}), Draws());
}

TEST_F(DepthPassFixture, DrawsWithTheKeywordsOfAHardDirectionalShadowAndZeroBias)
{
    const DepthShaders& s = Shaders();
    AddNode(Vector3f(0, 0, -3), {{Material(s.opaque, 2), -1}});
    // Both projections run on the same node; only the split-spheres keyword should differ between
    // them.
    for (int projection : {0, 1})
    {
        SCOPED_TRACE(projection);
        UseShadowProjection(projection);
        g_DepthApplies.clear();
        // The caller's state asks for the opposite of every shadow keyword the pass sets.
        state.keywords.Disable(kShaderKeywordShadowsDepth);
        state.keywords.Enable(kShaderKeywordShadowsScreen);
        state.keywords.Enable(kShaderKeywordShadowsCube);
        state.keywords.Enable(kShaderKeywordShadowsSoft);
        // Also the opposite of what is expected: projection 0 starts with the keyword on and must
        // end with it off, projection 1 starts off and must end on. A pass that left the keyword
        // alone would fail both rounds.
        state.keywords.Set(kShaderKeywordShadowsSplitSpheres, projection != 1);
        // A non-zero bias, so the zeros found at apply time must have been written by the pass. It
        // is set again each round because the previous scene changed it.
        device.GetBuiltinParamValues().SetVectorParam(g_DepthBiasIndex, Vector4f(1, 2, 3, 4));
        RunScene();
        ASSERT_EQ(1u, g_DepthApplies.size());
        const DepthApply& a = g_DepthApplies[0];
        EXPECT_TRUE(a.shadowsDepth);
        EXPECT_FALSE(a.shadowsScreen);
        EXPECT_FALSE(a.shadowsCube);
        EXPECT_FALSE(a.shadowsSoft);
        EXPECT_EQ(projection == 1, a.splitSpheres);
        EXPECT_EQ(Vector4f(0, 0, 0, 0), a.shadowBias);
        // The pass draws with a copy: the caller's keywords are its own.
        EXPECT_FALSE(state.keywords.IsEnabled(kShaderKeywordShadowsDepth));
    }
}

TEST_F(DepthPassFixture, OneMaterialsRunSharesOneApplyAndLODFadeSplitsIt)
{
    const DepthShaders& s = Shaders();
    // Material ids sort by bits 1-8 of the id (the key's bits 24-31); 4 before 6.
    SharedMaterialData* a = Material(s.opaque, 4);
    // The nodes are added as b, a, b, a, so grouping by material can only come from sorting.
    SharedMaterialData* b = Material(s.opaque, 6);
    AddNode(Vector3f(0, 0, -3), {{b, -1}});  // 0
    AddNode(Vector3f(0, 0, -3), {{a, -1}});  // 1
    AddNode(Vector3f(0, 0, -3), {{b, -1}});  // 2
    AddNode(Vector3f(0, 0, -3), {{a, -1}});  // 3
    const uint32_t fading = AddNode(Vector3f(0, 0, -3), {{a, -1}}); // 4
    // A fade value of 0.5 makes this node need the cross-fade keyword, so it can't share the apply
    // of a's other nodes although the material is the same.
    queue.GetNode(fading).m_LODFade = 0.5f;
    queue.GetNode(fading).m_MeshID = 1; // after a's other nodes, before b's
    RunScene();
    // a's nodes, b's nodes; the fading node has its own pass state (LOD_FADE_CROSSFADE).
    std::vector<std::string> applies;
    // Turns each apply into one word or two, so pass order and fade state are compared together.
    // Five draws need three applies here: one for nodes 1 and 3, one for node 4, one for nodes 0
    // and 2.
    for (const DepthApply& apply : g_DepthApplies)
        applies.push_back(apply.pass + (apply.lodCrossFade ? " fade" : ""));
    EXPECT_EQ((std::vector<std::string>{"CASTER", "CASTER fade", "CASTER"}), applies) << ::testing::PrintToString(g_DepthLog);
    const std::vector<std::string> draws = Draws();
    // Fatal, since the iterator ranges below need all five draws.
    ASSERT_EQ(5u, draws.size());
    const std::vector<std::string> firstTwo(draws.begin(), draws.begin() + 2);
    const std::vector<std::string> lastTwo(draws.begin() + 3, draws.end());
    // Nodes 1 and 3 have equal keys and equal slots, so their order between themselves is not
    // fixed; the test accepts either. The same goes for nodes 0 and 2 at the end.
    EXPECT_EQ(2, std::count(firstTwo.begin(), firstTwo.end(), "draw 1 sub 0") + std::count(firstTwo.begin(), firstTwo.end(), "draw 3 sub 0"));
    EXPECT_EQ("draw 4 sub 0", draws[2]);
    EXPECT_EQ(2, std::count(lastTwo.begin(), lastTwo.end(), "draw 0 sub 0") + std::count(lastTwo.begin(), lastTwo.end(), "draw 2 sub 0"));
}

TEST_F(DepthPassFixture, StaticBatchSubmeshAndSlotOrder)
{
    const DepthShaders& s = Shaders();
    SharedMaterialData* m = Material(s.opaque, 2);
    // Three slots with the same material on one node give three equal sort keys, which leaves the
    // slot number to decide the order.
    const uint32_t index = AddNode(Vector3f(0, 0, -3), {{m, -1}, {m, -1}, {m, -1}});
    RenderNode& node = queue.GetNode(index);
    // Slot i draws submesh 4 + min(i, 1): slot 0 gives 4, slot 1 gives 5, and slot 2 would be 6
    // but is held at 5.
    node.m_StaticBatchFirstSubMesh = 4;
    node.m_StaticBatchSubMeshCount = 2;
    RunScene();
    // Equal keys: slot order; slot 2 is clamped to the last of the two batched submeshes.
    EXPECT_EQ((std::vector<std::string>{"draw 0 sub 4", "draw 0 sub 5", "draw 0 sub 5"}), Draws());
}

// Covers the form that takes a list of objects instead of scanning the queue. The caller picks the
// slots, but a slot without a shadow-caster pass is still left out.
TEST_F(DepthPassFixture, ObjectListsDrawTheirSlotsAndTheFlagsReachThePass)
{
    const DepthShaders& s = Shaders();
    SharedMaterialData* opaque = Material(s.opaque, 2);
    SharedMaterialData* none = Material(s.noCaster, 4);
    AddNode(Vector3f(0, 0, -3), {{none, -1}, {opaque, -1}});
    AddNode(Vector3f(0, 0, -4), {{opaque, -1}});

    dynamic_array<RenderObjectData> objects(kMemTempAlloc);
    RenderDepthPassForObjects(objects, queue, Matrix4x4f(Matrix4x4f::kIdentity), ReplacementShaderRecord(), false, state);
    EXPECT_TRUE(g_DepthLog.empty()) << "an empty list draws nothing";

    RenderObjectData o;
    // Clears the fields the test doesn't set, so they hold zeros rather than stack contents.
    std::memset(&o, 0, sizeof(o));
    o.nodeIndex = 0;
    // The slot number is stored one bit up in materialSlot, so slot 1 is written as 2.
    o.materialSlot = 0 << 1; // no caster: skipped
    objects.push_back(o);
    o.materialSlot = 1 << 1;
    objects.push_back(o);
    o.nodeIndex = 1;
    o.materialSlot = 0;
    objects.push_back(o);
    RenderDepthPassForObjects(objects, queue, Matrix4x4f(Matrix4x4f::kIdentity), ReplacementShaderRecord(), true, state);
    const std::vector<std::string> draws = Draws();
    // Three objects go in and two come out, since slot 0 of node 0 has no caster. The draws are
    // looked up by content, which leaves their order open.
    EXPECT_EQ(2u, draws.size());
    EXPECT_NE(draws.end(), std::find(draws.begin(), draws.end(), "draw 0 sub 1"));
    EXPECT_NE(draws.end(), std::find(draws.begin(), draws.end(), "draw 1 sub 0"));

    // The last constructor argument turns dynamic batching off when true, and instancing stays
    // allowed all the same.
    DepthPass batching(queue, Matrix4x4f(Matrix4x4f::kIdentity), false);
    DepthPass noBatching(queue, Matrix4x4f(Matrix4x4f::kIdentity), true);
    EXPECT_TRUE(batching.m_DynamicBatching);
    EXPECT_FALSE(noBatching.m_DynamicBatching);
    EXPECT_TRUE(noBatching.m_AllowInstancing);
    // Must come before the next pass is built, because its projection is checked straight after
    // construction.
    UseShadowProjection(0);
    EXPECT_EQ(0u, DepthPass(queue, Matrix4x4f(Matrix4x4f::kIdentity), false).m_ShadowProjection);
}

// The comparison needs no device or queue, so this is a plain test without the fixture.
TEST(DepthPassOrder, KeyThenSlotAsUnsignedIntegers)
{
    DepthPassObject high = {}, low = {}, lowSlot1 = {};
    // Compared as signed numbers this key would sort before 1; the order must treat it as the
    // larger one.
    high.sortKey = 0x8000000000000000ull; // negative as a signed integer
    low.sortKey = 1;
    lowSlot1.sortKey = 1;
    lowSlot1.materialSlot = 1;
    EXPECT_TRUE(DepthPassObjectLess(low, high));
    EXPECT_FALSE(DepthPassObjectLess(high, low));
    // With equal keys the lower material slot goes first.
    EXPECT_TRUE(DepthPassObjectLess(low, lowSlot1));
    EXPECT_FALSE(DepthPassObjectLess(lowSlot1, low));
    // An object is never less than itself, which a sort's strict ordering requires.
    EXPECT_FALSE(DepthPassObjectLess(low, low));
}

namespace
{
    std::vector<int> g_DepthTargetSetups;
    // Replaces the camera's target setup step and keeps only the flags, so no real target is
    // bound. One entry is added per setup, which also lets the test count them.
    void DepthRecordSetupTarget(Camera&, int flags) { g_DepthTargetSetups.push_back(flags); }
}

TEST_F(DepthPassFixture, ForwardObjectsReachTheDeferredPathsDepthTexturesAsAsked)
{
    const DepthShaders& s = Shaders();
    AddNode(Vector3f(0, 0, -3), {{Material(s.opaque, 2), -1}});
    dynamic_array<RenderObjectData> objects(kMemTempAlloc);
    RenderObjectData o;
    // All zeros means node 0, slot 0, which is the opaque node added above.
    std::memset(&o, 0, sizeof(o));
    objects.push_back(o);

    Camera* camera = CreateObjectFromCode<Camera>();
    RenderTexture* depth = CreateObjectFromCode<RenderTexture>();
    RenderTexture* normals = CreateObjectFromCode<RenderTexture>();
    GraphicsSettings* graphics = CreateObjectFromCode<GraphicsSettings>();
    graphics->Reset();
    SetManagerInContext(ManagerContext::kGraphicsSettings, graphics);
    BuiltinShaderSettings& depthNormals = graphics->GetBuiltinShaderSettings(GraphicsSettings::kDepthNormals);
    // The depth-normals step draws with this shader, so R_OPAQUE and R_CASTER in a case's list
    // come from that step, and CASTER comes from the depth step.
    depthNormals.m_Shader = s.replacement;
    depthNormals.m_Mode = BuiltinShaderSettings::kModeBuiltin;
    // The caps are global to the process, so the old value is kept and put back at the end.
    const bool hadDepthTextures = GetGraphicsCaps().hasDepthTexture;
    GetGraphicsCaps().hasDepthTexture = true;
    const RenderLoopCameraSteps savedSteps = GetRenderLoopCameraSteps();
    // Starts from the steps in use and changes one of them, so the others stay as they were.
    RenderLoopCameraSteps steps = savedSteps;
    steps.setupTarget = &DepthRecordSetupTarget;
    SetRenderLoopCameraSteps(steps);
    RenderLoop* loop = CreateRenderLoop();
    RenderLoopSceneData sceneData;
    sceneData.renderNodeQueue = &queue;
    RenderLoopContext& context = *CreateRenderLoopContext(camera, nullptr, sceneData, *loop);

    struct Case
    {
        const char* what;
        // Mode 1 asks for depth alone and mode 3 for depth and depth-normals; mode 0 asks for
        // neither.
        int path, mode;
        bool depthTexture, normalsTexture, skipDepth, keepTarget;
        std::vector<std::string> applies;
        // Flags expected from each target setup, in order. Keeping the target removes 32 from the
        // value, so 36 becomes 4.
        std::vector<int> setups;
    };
    // With both textures wanted, the depth step sets its target and applies CASTER, then the
    // normals step sets its own target and applies the replacement's two passes, giving {36, 36}.
    // Skipping depth drops only the first half. A missing depth texture stops both steps, even
    // when the normals texture is given and mode 3 asks for it.
    const Case cases[] = {
        {"forward does nothing", 1, 3, true, true, false, false, {}, {}},
        {"deferred depth", 3, 1, true, false, false, false, {"CASTER"}, {36}},
        {"deferred depth, target kept", 3, 1, true, false, false, true, {"CASTER"}, {4}},
        {"depth skipped", 3, 1, true, false, true, false, {}, {}},
        {"legacy deferred, both", 2, 3, true, true, false, false, {"CASTER", "R_OPAQUE", "R_CASTER"}, {36, 36}},
        {"depth-normals only after skipping depth", 3, 3, true, true, true, true, {"R_OPAQUE", "R_CASTER"}, {4}},
        {"mode 0", 3, 0, true, true, false, false, {}, {}},
        {"no depth texture", 3, 3, false, true, false, false, {}, {}},
    };
    // The cases share one context and one camera; path and mode are set anew each time, so no case
    // depends on the one before.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        g_DepthApplies.clear();
        g_DepthTargetSetups.clear();
        context.m_RenderingPath = c.path;
        camera->SetDepthTextureMode(c.mode);
        AddForwardObjectsToDepthTextures(context, c.depthTexture ? depth : nullptr, c.normalsTexture ? normals : nullptr, objects, false, c.skipDepth,
                                         c.keepTarget, state);
        std::vector<std::string> applies;
        for (const DepthApply& a : g_DepthApplies)
            applies.push_back(a.pass);
        // The checks in this test are non-fatal on purpose of the clean-up below: a fatal one
        // would return early and leave the global caps, steps and manager changed for later tests.
        EXPECT_EQ(c.applies, applies);
        EXPECT_EQ(c.setups, g_DepthTargetSetups);
    }
    // An empty list does nothing either.
    g_DepthApplies.clear();
    // Path 3 with mode 3 and both textures would draw if the list held an object, so only the
    // empty list can explain the silence.
    context.m_RenderingPath = 3;
    camera->SetDepthTextureMode(3);
    AddForwardObjectsToDepthTextures(context, depth, normals, dynamic_array<RenderObjectData>(kMemTempAlloc), false, false, false, state);
    EXPECT_TRUE(g_DepthApplies.empty());

    // The loop goes first, while the camera, textures and settings it was used with still exist.
    DeleteRenderLoop(loop);
    SetRenderLoopCameraSteps(savedSteps);
    GetGraphicsCaps().hasDepthTexture = hadDepthTextures;
    // The context lets go of the settings before they are destroyed.
    SetManagerInContext(ManagerContext::kGraphicsSettings, nullptr);
    DestroySingleObject(graphics);
    DestroySingleObject(normals);
    DestroySingleObject(depth);
    DestroySingleObject(camera);
}
