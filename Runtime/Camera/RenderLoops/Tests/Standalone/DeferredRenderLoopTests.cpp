// The deferred shading loop on the recording device with shaders made from source and a fake pass
// function: the layer-to-stencil map, the light layer mask, which objects the split hands back to
// the forward loop, the G-buffer order and its stencil values per object, the shape, stencil and
// raster choices of each light, the light matrices, the probe order, and the fallback of a device
// with too few render targets. Runs in its own process: it starts the object layer and installs
// the main device.

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/NodeBatcher.h"
#include "Runtime/Camera/RenderLoops/DeferredLighting.h"
#include "Runtime/Camera/RenderLoops/DeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/Tests/Standalone/RenderLoopTestNodes.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <cmath>
#include <string>
#include <vector>

namespace
{
    // The two callbacks below append to this one list, so a pass applied and an object drawn
    // appear in the order they happened. It is global because both are handed over as plain
    // function pointers with nowhere to carry a fixture. The fixture's constructor empties it, and
    // tests compare the whole list.
    std::vector<std::string> g_DeferredLog;

    // Takes the place of the batcher's real pass function and notes just the pass name; no shader
    // state reaches the device. Two draws with no "apply" entry between them therefore ran under
    // the same applied pass.
    int DeferredRecordPass(SharedMaterialData&, ShaderPassContext&, Shader*, Glimra::Pass& pass, int, const RenderStateOverride*, Glimra::SubProgram**)
    {
        g_DeferredLog.push_back("apply " + std::string(pass.m_Name.c_str()));
        return 0;
    }

    // Each draw with the stencil reference the device holds for it.
    void DeferredRecordDraw(const RenderNodeQueue&, uint32_t node, uint32_t, int)
    {
        // The reference is read from the installed device while the draw is recorded, not from the
        // object, so the entry proves that the stencil value had been set before this draw. A
        // device must be installed whenever this runs.
        g_DeferredLog.push_back("draw " + std::to_string(node) + " stencil " + std::to_string(GetGfxDevice().GetStencilRef()));
    }

    // The name is what later appears in the log, while the light mode is what the loops select by:
    // ("GB", "Deferred") gives a pass logged as "apply GB". The single variant has no keywords and
    // its vertex program does nothing, since these tests check which pass is chosen and not its
    // output.
    std::string DeferredPassSource(const char* name, const char* lightMode)
    {
        return std::string("Pass\nName ") + name + "\nTag LightMode " + lightMode +
               "\nVariant\nGLSL\n#version 300 es\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\nENDGLSL\nEndPass\n";
    }

    Shader* DeferredMakeShader(const std::string& source)
    {
        std::string error;
        // A function that returns a value cannot use ASSERT, so a shader that fails to build is
        // reported with its error text and null still goes back to the caller.
        Shader* shader = CreateShaderFromSource(source.c_str(), &error);
        EXPECT_NE(nullptr, shader) << error;
        return shader;
    }

    // Shaders shared by the tests of this process. They differ in their light modes, because that
    // is what decides whether an object goes into the G-buffer, to the forward loop or into the
    // base pass depth.
    struct DeferredShaders
    {
        Shader* gbuffer;     // FB (ForwardBase) and GB (Deferred) in one subshader
        Shader* forwardOnly; // FB only
        Shader* prePass;     // PB (PrePassBase) and PF (PrePassFinal)
        Shader* shading;     // LIGHT and FINAL (Always): the deferred shading passes
    };
    // Builds the shaders on the first call and hands out the same set afterwards, whichever test
    // asks first. Nothing destroys them, so tests may keep pointers to them but must not release
    // them.
    const DeferredShaders& DeferredTestShaders()
    {
        static DeferredShaders shaders = {};
        if (shaders.gbuffer == nullptr)
        {
            // The calling test's device lives no longer than that test, but the shaders stay for
            // the whole process. They are therefore built with no device installed, and the
            // caller's device is put back once the last one is made; a test can call this after
            // installing its own.
            GfxDevice* drawing = GetGfxDevicePtr();
            SetGfxDevice(nullptr);
            // Deferred passes load only on a device with four render targets.
            GetGraphicsCaps().maxMRTs = 4;
            // The forward pass stands before the deferred one on purpose: a loop that simply took
            // the first pass would log "apply FB" and fail the G-buffer test.
            shaders.gbuffer = DeferredMakeShader("Shader \"Test/GBuffer\"\nSubShader\nTag RenderType Opaque\n" + DeferredPassSource("FB", "ForwardBase") +
                                                 DeferredPassSource("GB", "Deferred") + "EndSubShader\n");
            shaders.forwardOnly =
                DeferredMakeShader("Shader \"Test/ForwardOnly\"\nSubShader\nTag RenderType Opaque\n" + DeferredPassSource("FB", "ForwardBase") + "EndSubShader\n");
            shaders.prePass = DeferredMakeShader("Shader \"Test/PrePass\"\nSubShader\nTag RenderType Opaque\n" + DeferredPassSource("PB", "PrePassBase") +
                                                 DeferredPassSource("PF", "PrePassFinal") + "EndSubShader\n");
            // Pass order matters here: LIGHT comes first and FINAL second, and both share the
            // light mode Always, so the mode cannot tell them apart.
            shaders.shading = DeferredMakeShader("Shader \"Test/Shading\"\nSubShader\n" + DeferredPassSource("LIGHT", "Always") +
                                                 DeferredPassSource("FINAL", "Always") + "EndSubShader\n");
            SetGfxDevice(drawing);
        }
        return shaders;
    }

    // Sets up a recording device, a node queue from the base class and a render loop to hang
    // contexts on. A test adds nodes first, then calls SortAndSplit or Context, then reads the
    // loop's fields, the leftovers or the log. The queue is read when the object lists are built,
    // so nodes added later are not in them.
    struct DeferredLoopFixture : testing::Test, RenderLoopTestNodes
    {
        DeferredLoopFixture() : RenderLoopTestNodes(&DeferredRecordDraw), state(kMemDefault), leftovers(kMemDefault)
        {
            // The device has to be installed before its built-in parameters are filled and before
            // the render loop is created. The base class is constructed before this body runs, and
            // so before this fixture's device is the main one.
            SetGfxDevice(&device);
            InitBuiltinShaderParamValues(device.GetBuiltinParamValues());
            SetNodeBatcherPassFunction(&DeferredRecordPass);
            g_DeferredLog.clear();
            holder = CreateRenderLoop();
        }
        ~DeferredLoopFixture() override
        {
            // Tests that use only Context never create a loop, so it may be null here. It goes
            // before the holder because it was built over a context that was created on that
            // holder.
            if (loop != nullptr)
                loop->Release();
            DeleteRenderLoop(holder);
            ReleaseMaterials();
            SetNodeBatcherPassFunction(nullptr);
            // The device is a member of this fixture, so the global pointer must be dropped before
            // the members are destroyed, and only after the releases above.
            SetGfxDevice(nullptr);
        }

        // A context for a camera at the origin looking down -z, no distance buckets.
        RenderLoopContext& Context()
        {
            RenderLoopSceneData scene;
            scene.renderNodeQueue = &queue;
            RenderLoopContext& context = *CreateRenderLoopContext(nullptr, nullptr, scene, *holder);
            // With an identity view, world and view space are the same and an object's depth is
            // just minus its z: a node at z = -3 is 3 away. The tests read their expected orders
            // and bounds straight from node positions.
            context.m_ViewMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
            context.m_CameraPosition = Vector3f(0, 0, 0);
            context.m_OpaqueSortMode = 2;
            return context;
        }

        // Builds the loop over the context's opaque objects, sorts and splits them.
        DeferredRenderLoop& SortAndSplit(uint32_t layerMask, int shadowmaskMode, int bakeFlag, float shadowDistance = 100.0f)
        {
            // Runs the loop's preparation up to, but not including, the G-buffer draws. Any
            // earlier loop pointer is overwritten, so a test that calls this more than once must
            // release the previous loop itself.
            RenderLoopContext& context = Context();
            BuildRenderObjectLists(context, ReplacementShaderRecord());
            loop = ZOLVA_NEW(DeferredRenderLoop, kMemTempJobAlloc)(context);
            // The loop works on its own copy of the opaque objects. The split changes entries of
            // that copy, so tests look for its marks in m_Objects and not in the context's list.
            loop->m_Objects.assign(context.m_OpaqueObjects.begin(), context.m_OpaqueObjects.end());
            // The new entries hold no defined values until the loop below fills them with 0, 1, 2
            // and so on. The draw order is a permutation of indices into m_Objects; sorting it
            // leaves the objects where they are.
            loop->m_DrawOrder.resize_uninitialized(loop->m_Objects.size());
            for (size_t i = 0; i < loop->m_Objects.size(); ++i)
                loop->m_DrawOrder[i] = (int)i;
            scratch = std::make_unique<DeferredRenderLoopScratch>(state, context);
            // These two settings, like the mask, distance and leftovers pointer below, must be in
            // place before the sort and split run, because the results depend on them. With mode 0
            // and flag 0 a lightmapped object stays deferred; with mode 2 or flag 1 it goes
            // forward.
            scratch->m_ShadowmaskMode = shadowmaskMode;
            scratch->m_MainLightBakeFlag = bakeFlag;
            loop->m_MainScratch = scratch.get();
            loop->m_Leftovers = &leftovers;
            loop->m_LayerMask = layerMask;
            loop->m_ShadowDistance = shadowDistance;
            // After these two calls the loop holds the forward marks, the receiver bounds and the
            // layer-to-stencil map made from m_LayerMask, and the fixture's leftovers hold the
            // objects for the forward loop.
            SortDeferredObjects(loop);
            SplitDeferredObjects(loop);
            return *loop;
        }

        std::vector<uint32_t> LeftoverNodes() const
        {
            std::vector<uint32_t> nodes;
            for (const RenderObjectData& o : leftovers)
                nodes.push_back(o.nodeIndex);
            // Sorted by node index so that a comparison checks which objects were handed back and
            // not in what order. Expected lists must therefore name nodes in the order they were
            // added.
            std::sort(nodes.begin(), nodes.end());
            return nodes;
        }

        RecordingGfxDevice device;
        // Declared before the scratch that is built over it, so that it is destroyed after the
        // scratch.
        ShaderRenderState state;
        RenderLoop* holder = nullptr;
        // Null until SortAndSplit has run. The fixture owns one reference and gives it up in its
        // destructor, or earlier when a test replaces the loop.
        DeferredRenderLoop* loop = nullptr;
        std::unique_ptr<DeferredRenderLoopScratch> scratch;
        dynamic_array<RenderObjectData> leftovers;
    };

    // A light described only by the fields that the shape choice reads. Its pointers are null, so
    // it cannot be used where the light's shared data, such as its matrices or range, is needed.
    ActiveLight DeferredTestLight(int type, bool crossesNear, bool crossesFar, int bakeState, uint32_t cullingMask, float rectHeight)
    {
        ActiveLight light;
        // Gives the fields not set below a known value, so a result cannot depend on what was in
        // memory. The cast to void* keeps compilers from warning about clearing a class type.
        std::memset(static_cast<void*>(&light), 0, sizeof(light));
        light.lightType = type;
        light.crossesNearPlane = crossesNear;
        light.crossesFarPlane = crossesFar;
        light.lightmapBakeState = bakeState;
        light.cullingMask = cullingMask;
        // Only the fourth component, the rectangle's height, varies between cases: for a point
        // light between the planes 0.5 leads to the fine sphere and 0.2 to the coarse one.
        light.screenRects[0] = Vector4f(0.1f, 0.1f, 0.5f, rectHeight);
        return light;
    }
}

// Layers are taken from the lowest up and bits from 3 down, so layers 2, 9 and 30 get bits 3, 2
// and 1. A layer outside the mask, or one that comes after the bits have run out, reads -1.
TEST(DeferredLayerStencil, TheFirstFourLayersOfTheMaskGetBitsThreeDownToZero)
{
    struct Case
    {
        uint32_t mask;
        std::vector<std::pair<int, int>> bits; // layer, stencil bit (-1 none)
        int count;
    };
    const Case cases[] = {
        {0u, {{0, -1}, {5, -1}, {31, -1}}, 0},
        {1u << 7, {{7, 3}, {0, -1}}, 1},
        {(1u << 2) | (1u << 9) | (1u << 30), {{2, 3}, {9, 2}, {30, 1}, {3, -1}}, 3},
        // Six layers: only the four lowest get bits.
        {(1u << 1) | (1u << 4) | (1u << 6) | (1u << 8) | (1u << 20) | (1u << 31), {{1, 3}, {4, 2}, {6, 1}, {8, 0}, {20, -1}, {31, -1}}, 6},
    };
    for (const Case& c : cases)
    {
        LightLayerStencilMap map;
        map.AssignLayerStencilBits(c.mask);
        EXPECT_EQ(c.mask, map.mask);
        // The count is that of the layers in the mask, not of the bits handed out: the six-layer
        // case gives 6 although four bits exist. Code that loops over bits must not use it as its
        // limit.
        EXPECT_EQ(c.count, map.count) << "mask " << c.mask;
        for (const auto& [layer, bit] : c.bits)
        {
            EXPECT_EQ(bit, map.stencilBit[layer]) << "mask " << c.mask << " layer " << layer;
            // The stencil value is the bit as a mask, and 0 for a layer without one, so it can be
            // combined into an object's reference unconditionally. Layer 9 of the three-layer case
            // has bit 2 and so value 4.
            EXPECT_EQ(bit < 0 ? 0u : (1u << bit), map.GetLayerStencilValue(layer));
        }
    }
    // A light that excludes layers 4 and 20 fails on the stencil bit of layer 4 only (20 has none).
    LightLayerStencilMap map;
    map.AssignLayerStencilBits((1u << 1) | (1u << 4) | (1u << 6) | (1u << 8) | (1u << 20));
    // The five layers 1, 4, 6, 8 and 20 get bits 3, 2, 1, 0 and none. Leaving out 4 and 20 gives 1
    // << 2 = 4, so layer 20 adds nothing and the stencil cannot keep this light off it. A full
    // culling mask leaves nothing out and gives 0.
    EXPECT_EQ(1u << 2, map.GetExcludedLayerBits(~((1u << 4) | (1u << 20))));
    EXPECT_EQ(0u, map.GetExcludedLayerBits(~0u));
}

// The result joins the complements of the culling masks: leaving out layer 3 in one light and
// layer 5 in another gives 8 | 32 = 40. Stencil bits are scarce, so just the layers that some
// light leaves out need one.
TEST(DeferredLayerStencil, TheLayerMaskIsTheLayersSomeLightExcludes)
{
    struct Case
    {
        std::vector<uint32_t> masks;
        uint32_t expected;
    };
    // The last case matters because the complement of a zero mask has all 32 bits set. Were that
    // light counted, every layer would ask for a stencil bit and the lowest four would take them
    // all.
    const Case cases[] = {
        {{}, 0u},
        {{~0u}, 0u},
        {{~(1u << 3)}, 1u << 3},
        {{~(1u << 3), ~(1u << 5)}, (1u << 3) | (1u << 5)},
        // A light whose mask is 0 lights nothing and is left out.
        {{0u, ~(1u << 9)}, 1u << 9},
    };
    for (const Case& c : cases)
    {
        ActiveLights lights;
        for (uint32_t mask : c.masks)
        {
            ActiveLight light;
            std::memset(static_cast<void*>(&light), 0, sizeof(light));
            light.cullingMask = mask;
            lights.lights.push_back(light);
        }
        EXPECT_EQ(c.expected, ComputeLightLayerMask(lights)) << c.masks.size() << " lights";
    }
}

// Four objects go through the split under each pair of shadow mask mode and bake flag. One has no
// deferred pass and goes forward in each case; the others depend on their lightmap index and the
// pair.
TEST_F(DeferredLoopFixture, SplitHandsBackObjectsTheGBufferCannotTake)
{
    const DeferredShaders& s = DeferredTestShaders();
    SharedMaterialData* gbuffer = Material(s.gbuffer);
    SharedMaterialData* forwardOnly = Material(s.forwardOnly);
    const uint32_t realtime = AddNode(Vector3f(0, 0, -3), {{gbuffer, -1}});
    const uint32_t noDeferredPass = AddNode(Vector3f(0, 0, -4), {{forwardOnly, -1}});
    const uint32_t lightmapped = AddNode(Vector3f(0, 0, -5), {{gbuffer, -1}});
    queue.GetNode(lightmapped).m_LightmapIndex = 2;
    const uint32_t realtimeOnly = AddNode(Vector3f(0, 0, -6), {{gbuffer, -1}});
    // This index counts as lightmapped for shadow mask mode 2 but not for bake flag 1, which is
    // why this node is listed in the third case and missing from the second.
    queue.GetNode(realtimeOnly).m_LightmapIndex = 0xFFFE;

    struct Case
    {
        int shadowmaskMode;
        int bakeFlag;
        std::vector<uint32_t> forward;
    };
    const Case cases[] = {
        {0, 0, {noDeferredPass}},
        // A main light of bake state 1 sends lightmapped objects forward.
        {0, 1, {noDeferredPass, lightmapped}},
        // Shadow masks drawn forward: every object with a lightmap index other than 0xFFFF.
        {2, 0, {noDeferredPass, lightmapped, realtimeOnly}},
        {1, 0, {noDeferredPass}},
    };
    for (const Case& c : cases)
    {
        // The split adds to this array, so what an earlier case left in it would show up in this
        // one's result.
        leftovers.clear_dealloc();
        // SortAndSplit replaces the pointer without releasing the old loop, so the previous case's
        // loop is released here.
        if (loop != nullptr)
            loop->Release();
        loop = nullptr;
        DeferredRenderLoop& l = SortAndSplit(0, c.shadowmaskMode, c.bakeFlag);
        EXPECT_EQ(c.forward, LeftoverNodes()) << "shadowmask mode " << c.shadowmaskMode << ", bake flag " << c.bakeFlag;
        size_t marked = 0;
        for (size_t i = 0; i < l.m_Objects.size(); ++i)
        {
            const bool forward = std::find(c.forward.begin(), c.forward.end(), l.m_Objects[i].nodeIndex) != c.forward.end();
            // The marks run parallel to m_Objects, not to the draw order. An object handed back
            // carries the mark and also a negative subshader index in the loop's copy; the two
            // must agree.
            EXPECT_EQ(forward, (l.m_ForwardMarks[i] & DeferredRenderLoop::kForwardMarkForward) != 0) << "node " << l.m_Objects[i].nodeIndex;
            EXPECT_EQ(forward, l.m_Objects[i].subShaderIndex < 0);
            marked += forward ? 1 : 0;
        }
        // The loop above visits only objects that are in the list. This count also catches an
        // expected node that never got into it.
        EXPECT_EQ(c.forward.size(), marked);
        (void)realtime;
    }
}

// Four objects tell the conditions apart: near and receiving, too far, near but not receiving, and
// near, receiving but drawn forward. The first and the last may grow the bounds.
TEST_F(DeferredLoopFixture, SplitGrowsTheReceiverBoundsByNearReceiversOnly)
{
    const DeferredShaders& s = DeferredTestShaders();
    SharedMaterialData* gbuffer = Material(s.gbuffer);
    SharedMaterialData* forwardOnly = Material(s.forwardOnly);
    const uint32_t nearReceiver = AddNode(Vector3f(1, 0, -3), {{gbuffer, -1}});
    const uint32_t farReceiver = AddNode(Vector3f(0, 0, -30), {{gbuffer, -1}});
    const uint32_t nearCaster = AddNode(Vector3f(-2, 0, -4), {{gbuffer, -1}});
    const uint32_t forwardReceiver = AddNode(Vector3f(0, 3, -5), {{forwardOnly, -1}});
    for (uint32_t n : {nearReceiver, farReceiver, forwardReceiver})
        queue.GetNode(n).m_Flags |= 0x100u; // receives shadows
    (void)nearCaster;

    // Shadow distance 10: the far receiver (depth 30, extent 0.5) is beyond it.
    DeferredRenderLoop& l = SortAndSplit(0, 0, 0, 10.0f);
    // Three minima, then three maxima, with boxes reaching 0.5 each way. The receiver at (1, 0,
    // -3) spans x 0.5 to 1.5 and z -3.5 to -2.5; the forward one at (0, 3, -5) spans y 2.5 to 3.5
    // and z -5.5 to -4.5. Their union is the row below. The far receiver would have pulled the
    // least z to -30.5, and the caster the least x to -2.5.
    const float expected[6] = {-0.5f, -0.5f, -5.5f, 1.5f, 3.5f, -2.5f};
    for (int i = 0; i < 6; ++i)
        EXPECT_FLOAT_EQ(expected[i], l.m_ReceiverBounds[i]) << "bound " << i;
    // An object drawn forward still needs its shadows, so it counts both here and in the bounds
    // above.
    EXPECT_EQ(1, l.m_ForwardReceivers) << "the forward object receives shadows within the distance";
}

TEST_F(DeferredLoopFixture, GBufferDrawsOnlyDeferredPassesWithEachObjectsStencilBits)
{
    const DeferredShaders& s = DeferredTestShaders();
    SharedMaterialData* gbuffer = Material(s.gbuffer);
    // Nodes are added out of distance order, at depths 6, 2, 4 and 8, so the expected sequence can
    // come only from the sort.
    const uint32_t far = AddNode(Vector3f(0, 0, -6), {{gbuffer, -1}});
    const uint32_t nearOnLayer5 = AddNode(Vector3f(0, 0, -2), {{gbuffer, -1}});
    queue.GetNode(nearOnLayer5).m_Layer = 5;
    const uint32_t lightmapped = AddNode(Vector3f(0, 0, -4), {{gbuffer, -1}});
    queue.GetNode(lightmapped).m_LightmapIndex = 3;
    const uint32_t onLayer9 = AddNode(Vector3f(0, 0, -8), {{gbuffer, -1}});
    queue.GetNode(onLayer9).m_Layer = 9;

    // Lights exclude layer 5 only: layer 9's objects carry no layer bit.
    DeferredRenderLoop& l = SortAndSplit(1u << 5, 0, 0);
    // Layer 5 is the only layer in the mask and takes the top layer bit, 3, so its objects add 8
    // to their stencil value. Layer 9 has none and draws like layer 0.
    EXPECT_EQ(3, l.m_LayerStencil.stencilBit[5]);
    EXPECT_EQ(-1, l.m_LayerStencil.stencilBit[9]);
    EXPECT_TRUE(leftovers.empty());

    // The scratch needs the device, the stencil state and its range before the pass can run. The
    // range is the whole draw order, so this one call draws each object.
    scratch->device = &device;
    scratch->m_StencilState = CreateGBufferStencilState(device);
    scratch->m_Begin = 0;
    scratch->m_End = (uint32_t)l.m_DrawOrder.size();
    DeferredRenderLoop::RenderGBufferScratch(scratch.get(), &l);

    // The lightmapped object first (smaller lightmap word), then the others nearest first; the
    // stencil value differs between neighbours, so every object applies its pass again.
    const std::vector<std::string> expected = {
        "apply GB", "draw " + std::to_string(lightmapped) + " stencil 128",
        "apply GB", "draw " + std::to_string(nearOnLayer5) + " stencil " + std::to_string(192 | 8),
        "apply GB", "draw " + std::to_string(far) + " stencil 192",
        "draw " + std::to_string(onLayer9) + " stencil 192",
    };
    // The value is 128 for the lightmapped object and 128 + 64 = 192 for those lit in real time,
    // plus 8 for layer 5, giving 200. The last two objects both carry 192, so one applied pass
    // serves them and no "apply" stands between their draws.
    EXPECT_EQ(expected, g_DeferredLog);

    const GfxStencilState& stencil = scratch->m_StencilState->sourceState;
    EXPECT_EQ(1, stencil.stencilEnable);
    EXPECT_EQ(0xFF, stencil.readMask);
    // 0xCF is 1100 1111: the two top bits and the four layer bits can be written. If the G-buffer
    // pass wrote bit 4 too, it would overwrite the marker that the light pre-pass relies on.
    EXPECT_EQ(0xCF, stencil.writeMask) << "bits 4 and 5 are left to the light passes";
    for (uint8_t func : {stencil.stencilFuncFront, stencil.stencilFuncBack})
        EXPECT_EQ(8, func) << "always";
    for (uint8_t op : {stencil.stencilPassOpFront, stencil.stencilPassOpBack})
        EXPECT_EQ(2, op) << "replace";
    for (uint8_t op : {stencil.stencilFailOpFront, stencil.stencilFailOpBack, stencil.stencilZFailOpFront, stencil.stencilZFailOpBack})
        EXPECT_EQ(0, op) << "keep";
}

// Compares two objects that are equal except for what a case changes. The keys are tried in the
// order of the table, and the first that differs decides.
TEST(DeferredOrder, FirstDifferenceDecides)
{
    RenderNode nodes[2];
    std::memset(static_cast<void*>(nodes), 0, sizeof(nodes));
    // Both nodes start without lightmaps, so the lightmap word is equal until a case changes it.
    nodes[0].m_LightmapIndex = nodes[1].m_LightmapIndex = 0xFFFF;
    nodes[0].m_LightmapIndexDynamic = nodes[1].m_LightmapIndexDynamic = 0xFFFF;
    RenderObjectData base;
    std::memset(&base, 0, sizeof(base));
    base.queue = 2000;
    // Sort distances are negative and grow towards the camera: -1 is nearer than -2 and is drawn
    // first.
    base.sortDistance = -4.0f;

    struct Case
    {
        const char* name;
        void (*change)(RenderObjectData& a, RenderObjectData& b, RenderNode* nodes);
        bool aFirst;
    };
    // In the queue, lightmap word and batch key cases, a later key is also set to favour the other
    // object. Such a case passes only if the earlier key really wins: queue 1000 goes before 2000
    // although its batch key is 9 against 0.
    const Case cases[] = {
        {"sorting key", [](RenderObjectData& a, RenderObjectData& b, RenderNode*) { a.sortingKey = 1; b.queue = 1000; }, false},
        {"queue", [](RenderObjectData& a, RenderObjectData& b, RenderNode*) { a.queue = 1000; b.batchKey = 0; a.batchKey = 9; }, true},
        {"lightmap word", [](RenderObjectData& a, RenderObjectData& b, RenderNode* n) { n[1].m_LightmapIndex = 1; a.batchKey = 0; b.batchKey = 9; }, false},
        {"batch key", [](RenderObjectData& a, RenderObjectData& b, RenderNode*) { a.batchKey = 5; b.batchKey = 6; a.sortDistance = -9.0f; }, true},
        {"instancing key larger first", [](RenderObjectData& a, RenderObjectData& b, RenderNode*) { a.instancingKey = 1; b.instancingKey = 2; }, false},
        {"nearer first", [](RenderObjectData& a, RenderObjectData& b, RenderNode*) { a.sortDistance = -1.0f; b.sortDistance = -2.0f; }, true},
        {"static batch first", [](RenderObjectData& a, RenderObjectData& b, RenderNode* n) { n[1].m_StaticBatchSubMeshCount = 1; a.batchKey = 0; }, false},
    };
    for (const Case& c : cases)
    {
        // Fresh copies for each case, since the change functions write to the nodes as well as to
        // the objects.
        RenderNode n[2] = {nodes[0], nodes[1]};
        RenderObjectData a = base, b = base;
        // The indices tie each object to its node. The lightmap and static batch values live in
        // the nodes, so the comparison has to look them up through these.
        a.nodeIndex = 0;
        b.nodeIndex = 1;
        c.change(a, b, n);
        const DeferredSortContext context{n, false};
        EXPECT_EQ(c.aFirst, DeferredOpaqueLess(context, a, b)) << c.name;
        // Asking both ways round checks that exactly one object comes first; std::sort is
        // undefined for a comparison that answers true in both directions.
        EXPECT_EQ(!c.aFirst, DeferredOpaqueLess(context, b, a)) << c.name;
    }
}

// Layers 2 and 6 get stencil bits 3 and 2, worth 8 and 4. Each case then fixes the geometry,
// whether a marking pre-pass runs, and the masks and reference that decide which pixels the light
// may touch.
TEST(DeferredLightShapes, ShapeStencilAndRasterPerLight)
{
    LightLayerStencilMap layers;
    layers.AssignLayerStencilBits((1u << 2) | (1u << 6));
    struct Case
    {
        const char* name;
        ActiveLight light;
        DeferredLightShape::Kind kind;
        bool prePass, inside;
        int readMask, writeMask, ref;
    };
    // A pixel is lit when its stencil, masked by the read mask, equals the reference. With layer 6
    // excluded the mask is 128 + 16 + 4 = 148 and the reference 144: a marked pixel of layer 6
    // reads 148 and fails, one of another layer reads 144 and passes. A light without a pre-pass
    // leaves bit 16 out, because nothing has marked it.
    const Case cases[] = {
        {"directional", DeferredTestLight(kLightDirectional, true, true, 0, ~0u, 1.0f), DeferredLightShape::kQuad, false, false, 128, 0xFF, 128},
        {"point inside both planes, large", DeferredTestLight(kLightPoint, false, false, 0, ~0u, 0.5f), DeferredLightShape::kSphere, true, false, 128 | 16, 16, 144},
        {"point inside both planes, small", DeferredTestLight(kLightPoint, false, false, 0, ~0u, 0.2f), DeferredLightShape::kCoarseSphere, true, false, 144, 16, 144},
        {"point around the camera", DeferredTestLight(kLightPoint, true, false, 0, ~0u, 1.0f), DeferredLightShape::kSphere, false, true, 128, 0xFF, 128},
        {"point across both planes", DeferredTestLight(kLightPoint, true, true, 0, ~0u, 1.0f), DeferredLightShape::kQuad, false, false, 128, 0xFF, 128},
        {"spot beyond the far plane", DeferredTestLight(kLightSpot, false, true, 0, ~0u, 0.4f), DeferredLightShape::kPyramid, false, false, 128, 0xFF, 128},
        // Bake state 1: only realtime-lit pixels (bit 6), no pre-pass.
        {"mixed point", DeferredTestLight(kLightPoint, false, false, 1, ~0u, 0.5f), DeferredLightShape::kSphere, false, false, 192, 0xFF, 192},
        // Excluding layer 6 (bit 2) puts that bit in the read mask: those pixels fail.
        {"point excluding layer 6", DeferredTestLight(kLightPoint, false, false, 0, ~(1u << 6), 0.5f), DeferredLightShape::kSphere, true, false,
         128 | 16 | 4, 16, 144},
    };
    for (const Case& c : cases)
    {
        const DeferredLightShape shape = ComputeDeferredLightShape(c.light, layers);
        EXPECT_EQ(c.kind, shape.kind) << c.name;
        EXPECT_EQ(c.kind == DeferredLightShape::kQuad, shape.asQuad) << c.name;
        EXPECT_EQ(c.prePass, shape.prePass) << c.name;
        // The marker has to be cleared exactly when a pre-pass has set it; a marker left behind
        // would let the next light draw on this light's pixels.
        EXPECT_EQ(c.prePass, shape.clearMarker != 0) << c.name;
        EXPECT_EQ(c.inside, shape.insideVolume) << c.name;
        EXPECT_EQ(c.readMask, shape.stencilReadMask) << c.name;
        EXPECT_EQ(c.writeMask, shape.stencilWriteMask) << c.name;
        EXPECT_EQ(c.ref, shape.stencilRef) << c.name;
    }
    // Without its volume mesh a point light inside both planes draws as a quad over its screen
    // rectangle, without the pre-pass (a quad at the near plane would mark nothing).
    const DeferredLightShape fallback = ComputeDeferredLightShape(DeferredTestLight(kLightPoint, false, false, 0, ~(1u << 6), 0.5f), layers, false);
    EXPECT_EQ(DeferredLightShape::kQuad, fallback.kind);
    EXPECT_TRUE(fallback.asQuad);
    EXPECT_FALSE(fallback.prePass);
    EXPECT_FALSE(fallback.insideVolume);
    // The quad still honours the excluded layer: the read mask is 128 + 4 = 132 against a
    // reference of 128, so pixels of layer 6 fail. The marker bit is gone from both, as no
    // pre-pass sets it.
    EXPECT_EQ(128 | 4, fallback.stencilReadMask);
    EXPECT_EQ(0xFF, fallback.stencilWriteMask);
    EXPECT_EQ(128, fallback.stencilRef);
}

// Checks the matrix that takes world positions into the light's space and the one that scales the
// volume mesh, for a light that is moved but not turned, so its axis is world +z.
TEST(DeferredLightMatrices, SpotMatrixMapsTheConeOntoTheCookieSquare)
{
    SharedLightData* data = NewSharedObject<SharedLightData>(kMemDefault);
    data->ResetToDefaults();
    data->m_Type = kLightSpot;
    data->m_Range = 8.0f;
    data->m_SpotAngle = 60.0f;
    const Vector3f position(1, 2, 3);
    // The two matrices are set by hand and must stay inverses of each other; this test does not
    // call Precalc to derive anything.
    data->lightToWorld.SetTranslate(position);
    data->worldToLight.SetTranslate(-position);
    Matrix4x4f m;
    ASSERT_TRUE(ComputeDeferredWorldToLight(*data, m));
    // A point at depth d along the light's axis and sideways by s maps to u = 0.5 + 0.5 s / (d tan 30).
    const double t = std::tan(30.0 * M_PI / 180.0);
    for (const auto& [side, depth] : {std::pair<float, float>{0.0f, 2.0f}, {1.0f, 4.0f}, {-0.7f, 1.5f}, {2.3f, 4.0f}})
    {
        // The angle is the full cone, so its half is 30 degrees with a tangent of 0.577. For side
        // 1 at depth 4 the result is 0.5 + 0.5 / 2.309 = 0.717, and for side 2.3 it is 0.998, just
        // inside the edge. Both x and w are negative here, so the division still gives a positive
        // coordinate.
        const Vector4f p = m.MultiplyVector4(Vector4f(position.x + side, position.y, position.z + depth, 1.0f));
        EXPECT_LT(p.w, 0.0f) << "points in front of the light have w below 0";
        EXPECT_NEAR(0.5 + 0.5 * side / (depth * t), p.x / p.w, 1e-4) << side << ", " << depth;
        EXPECT_NEAR(0.5, p.y / p.w, 1e-4);
    }
    // The volume: the unit pyramid scaled to the cone's base half-size and the range.
    const Matrix4x4f volume = ComputeDeferredLightVolumeMatrix(*data);
    // The base half-size is 8 x 0.577 = 4.62, so the unit corner (1, 1, 1) lands at about (5.62,
    // 6.62, 11).
    const Vector3f corner = volume.MultiplyPoint3(Vector3f(1, 1, 1));
    EXPECT_NEAR(position.x + 8.0 * t, corner.x, 1e-4);
    EXPECT_NEAR(position.y + 8.0 * t, corner.y, 1e-4);
    EXPECT_NEAR(position.z + 8.0, corner.z, 1e-4);

    // A point light: its world-to-local matrix, its sphere scaled to the range.
    data->m_Type = kLightPoint;
    ASSERT_TRUE(ComputeDeferredWorldToLight(*data, m));
    // For a point light the matrix only moves into the light's space and does not divide by the
    // range: world (2, 2, 3) less the position (1, 2, 3) has x = 1, not 1/8.
    const Vector3f local = m.MultiplyPoint3(Vector3f(2, 2, 3));
    EXPECT_NEAR(1.0f, local.x, 1e-5);
    const Vector3f rim = ComputeDeferredLightVolumeMatrix(*data).MultiplyPoint3(Vector3f(0, 1, 0));
    EXPECT_NEAR(2.0f + 8.0f, rim.y, 1e-4);
    data->m_Type = kLightArea;
    EXPECT_FALSE(ComputeDeferredWorldToLight(*data, m)) << "area lights write no matrix";
    data->Release();
}

TEST(DeferredReflections, ProbesOfEqualImportanceDrawLargerBoxesFirst)
{
    // The box is half as high as it is wide, and the checks below use the x half-size alone to
    // recognise a probe.
    auto probe = [](uint16_t importance, float halfSize) {
        DeferredReflectionProbe p;
        std::memset(static_cast<void*>(&p), 0, sizeof(p));
        p.importance = importance;
        p.boxHalfSize = Vector3f(halfSize, halfSize * 0.5f, halfSize);
        return p;
    };
    // Importance and size are mixed in the input. Lower importance comes first and size decides
    // within it, so the box of 3 precedes the box of 5 despite being smaller.
    std::vector<DeferredReflectionProbe> probes = {probe(1, 2.0f), probe(0, 1.0f), probe(1, 5.0f), probe(0, 3.0f)};
    std::sort(probes.begin(), probes.end(), ReflectionProbeLess);
    const std::vector<std::pair<int, float>> expected = {{0, 3.0f}, {0, 1.0f}, {1, 5.0f}, {1, 2.0f}};
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ(expected[i].first, probes[i].importance) << i;
        EXPECT_EQ(expected[i].second, probes[i].boxHalfSize.x) << i;
    }
}

TEST_F(DeferredLoopFixture, TooFewRenderTargetsFallBackToForwardWithOneWarning)
{
    // Fetched before the limit is lowered, because the deferred pass loads only while the device
    // reports enough render targets.
    const DeferredShaders& s = DeferredTestShaders();
    SharedMaterialData* gbuffer = Material(s.gbuffer);
    AddNode(Vector3f(0, 0, -3), {{gbuffer, -1}});
    GameObject* go = CreateGameObject("Eye", "Transform", "Camera", nullptr);
    ASSERT_NE(nullptr, go);
    RenderLoopContext& context = Context();
    // Context() creates the context without a camera, but the deferred loop is run for one here,
    // so it is filled in by hand.
    context.m_Camera = go->QueryComponent<Camera>();
    BuildRenderObjectLists(context, ReplacementShaderRecord());
    ASSERT_EQ(1u, context.m_OpaqueObjects.size());

    GraphicsCaps& caps = GetGraphicsCaps();
    // The capabilities are global to the process, so the old value is put back right after the
    // calls. No ASSERT stands in between that could leave the lowered limit to later tests.
    const int savedMRTs = caps.maxMRTs;
    caps.maxMRTs = 2;
    LogCapture log;
    CullResults results;
    RenderTexture* depth = nullptr;
    RenderTexture* depthNormals = nullptr;
    // Starts as true so that the false expected below can only have been written by the call, even
    // though it declines to render.
    bool ownDepth = true;
    // Two frames, since a camera would try again each frame: both must decline, while the log
    // holds a single warning.
    for (int frame = 0; frame < 2; ++frame)
    {
        EXPECT_FALSE(RunDeferredRenderLoop(context, context.m_OpaqueObjects, leftovers, results, &depth, &depthNormals, &ownDepth, state));
        EXPECT_EQ(nullptr, depth);
        EXPECT_EQ(nullptr, depthNormals);
        EXPECT_FALSE(ownDepth);
    }
    caps.maxMRTs = savedMRTs;
    EXPECT_TRUE(leftovers.empty()) << "the caller draws the whole list forward";
    EXPECT_EQ(1u, log.Count(LogExpectation().MessageContains("at least 4 simultaneous render targets")));
    EXPECT_TRUE(device.log.empty()) << "nothing reaches the device";
    DestroyObjectHighLevel(go);
}

TEST_F(DeferredLoopFixture, BasePassDepthDrawsThePrePassBasePassesOfObjectsThatHaveThem)
{
    const DeferredShaders& s = DeferredTestShaders();
    SharedMaterialData* prePass = Material(s.prePass);
    SharedMaterialData* forwardOnly = Material(s.forwardOnly);
    const uint32_t first = AddNode(Vector3f(0, 0, -3), {{prePass, -1}});
    AddNode(Vector3f(0, 0, -4), {{forwardOnly, -1}});
    const uint32_t second = AddNode(Vector3f(0, 0, -5), {{prePass, -1}});
    RenderLoopContext& context = Context();
    // The texture takes its size from the render rectangle, which is why its width is checked
    // against 32 below.
    context.m_RenderRect[2] = context.m_RenderRect[3] = 32.0f;
    BuildRenderObjectLists(context, ReplacementShaderRecord());
    ASSERT_EQ(3u, context.m_OpaqueObjects.size());
    // The order given: the list backwards.
    dynamic_array<int> order(kMemTempAlloc);
    for (int i = (int)context.m_OpaqueObjects.size() - 1; i >= 0; --i)
        order.push_back(i);
    // The expected nodes are read from the list through the order array, so the test does not
    // depend on how the list itself is sorted. The object with the forward-only shader has no
    // PrePassBase pass and must be skipped.
    std::vector<uint32_t> expectedNodes;
    for (int i : order)
        if (context.m_OpaqueObjects[(size_t)i].shader == s.prePass)
            expectedNodes.push_back(context.m_OpaqueObjects[(size_t)i].nodeIndex);
    ASSERT_EQ(2u, expectedNodes.size());

    // The depth texture comes from the temporary buffers of this manager, so it must exist before
    // the call, and the texture is handed back before the manager is cleaned up.
    InitRenderBufferManager();
    RenderTexture* texture = RenderBasePassDepth(context, context.m_OpaqueObjects, order, state);
    ASSERT_NE(nullptr, texture);
    EXPECT_STREQ("Deferred BasePassDepth", texture->GetName());
    EXPECT_EQ(1, texture->GetColorFormat()) << "a depth texture";
    EXPECT_EQ(32, texture->GetDataWidth());
    std::vector<std::string> expected;
    for (uint32_t node : expectedNodes)
    {
        // The pass is applied again for each object, although both share one material.
        expected.push_back("apply PB");
        expected.push_back("draw " + std::to_string(node) + " stencil 0");
    }
    EXPECT_EQ(expected, g_DeferredLog) << "only PREPASSBASE passes, in the order given";
    EXPECT_NE(std::find(device.log.begin(), device.log.end(), "Clear(7, 0, 0, 0, 0, 1, 0)"), device.log.end()) << "colour, depth and stencil cleared";
    GetRenderBufferManager().ReleaseTempBuffer(texture);
    CleanupRenderBufferManager();
    (void)first;
    (void)second;
}

// A volume must contain all that its light reaches and have no holes. The pre-pass inverts a
// marker for each face that lies behind the scene's surface: a surface inside the volume flips
// once and stays marked, one in front of it flips twice and is unmarked. A missing face would
// break that pairing.
TEST(DeferredLightVolumes, ClosedOutwardFacingMeshesThatHoldTheirVolume)
{
    struct Case
    {
        DeferredLightShape::Kind kind;
        size_t vertices, faces;
    };
    // The counts fit closed triangle meshes, where vertices - edges + faces = 2: 42 - 120 + 80, 12
    // - 30 + 20 and 5 - 9 + 6. The fine sphere is what one subdivision of the 20-face one gives,
    // and the pyramid has four sides and two triangles for its base.
    const Case cases[] = {{DeferredLightShape::kSphere, 42, 80}, {DeferredLightShape::kCoarseSphere, 12, 20}, {DeferredLightShape::kPyramid, 5, 6}};
    for (const Case& c : cases)
    {
        std::vector<Vector3f> positions;
        std::vector<uint32_t> indices;
        BuildLightVolumeGeometry(c.kind, positions, indices);
        EXPECT_EQ(c.vertices, positions.size()) << c.kind;
        // An ASSERT, because the loop below reads the indices in threes.
        ASSERT_EQ(c.faces * 3, indices.size()) << c.kind;
        // A point well inside: the sphere's centre, or a point on the pyramid's axis.
        const Vector3f inside = c.kind == DeferredLightShape::kPyramid ? Vector3f(0, 0, 0.6f) : Vector3f(0, 0, 0);
        std::map<std::pair<uint32_t, uint32_t>, int> edges;
        for (size_t f = 0; f < indices.size(); f += 3)
        {
            const Vector3f& a = positions[indices[f]];
            const Vector3f n = Normalize(Cross(positions[indices[f + 1]] - a, positions[indices[f + 2]] - a));
            // Counter-clockwise seen from outside: the normal points away from the inside point.
            EXPECT_GT(Dot(n, a - inside), 0.0f) << c.kind << " face " << f / 3;
            if (c.kind != DeferredLightShape::kPyramid)
            {
                // The dot product is the distance of the face's plane from the centre. If the
                // vertices lay on the unit sphere, the flat faces would cut inside it and pixels
                // near the edge of the range would stay unlit; they must lie further out.
                EXPECT_GE(Dot(n, a), 1.0f - 1e-5f) << "every face outside the unit sphere, face " << f / 3;
            }
            for (int e = 0; e < 3; ++e)
                ++edges[{indices[f + e], indices[f + (e + 1) % 3]}];
        }
        // Closed: every directed edge once, and its reverse once.
        for (const auto& [edge, count] : edges)
        {
            // A directed edge seen twice means two faces wound against each other or a repeated
            // face; one without its reverse means a hole.
            EXPECT_EQ(1, count) << c.kind;
            EXPECT_EQ(1u, edges.count({edge.second, edge.first})) << c.kind << " edge " << edge.first << "-" << edge.second;
        }
    }
    // The pyramid's side planes hold the widest cone its matrix is scaled to: at z = 1 the circle
    // of radius 1 touches the square base from inside.
    std::vector<Vector3f> positions;
    std::vector<uint32_t> indices;
    BuildLightVolumeGeometry(DeferredLightShape::kPyramid, positions, indices);
    for (const Vector3f& v : positions)
        EXPECT_TRUE((v.x == 0 && v.y == 0 && v.z == 0) || (std::fabs(v.x) == 1 && std::fabs(v.y) == 1 && v.z == 1));
}

namespace
{
    // The recording device, also keeping the descriptions of the states set, in order.
    struct DeferredStateRecordingDevice : RecordingGfxDevice
    {
        // Each override first lets the base class record the call, so its own log and state stay
        // right, and then keeps the description that the state was made from.
        void SetStencilState(const DeviceStencilState* state, int ref) override
        {
            RecordingGfxDevice::SetStencilState(state, ref);
            if (state != nullptr) // a pass's own states may come from no device
                stencils.push_back({state->sourceState, ref});
        }
        void SetRasterState(const DeviceRasterState* state) override
        {
            RecordingGfxDevice::SetRasterState(state);
            if (state != nullptr)
            {
                rasters.push_back(state->sourceState.cullMode);
                // The forced mode is sampled as the raster state is set, because it may be lifted
                // again before the test can look.
                forcedCulls.push_back(GetForceCullMode());
            }
        }
        void SetDepthState(const DeviceDepthState* state) override
        {
            RecordingGfxDevice::SetDepthState(state);
            if (state != nullptr)
                depths.push_back(state->sourceState.depthFunc);
        }
        void SetBlendState(const DeviceBlendState* state) override
        {
            RecordingGfxDevice::SetBlendState(state);
            // Records the write mask of the first target only, which is enough to see colour
            // writes switched off and on.
            if (state != nullptr)
                colorWrites.push_back(state->sourceState.renderTargets[0].writeMask);
        }
        // These lists grow until a test clears them, so the cases empty them before each light and
        // can then rely on positions from the front and the back.
        std::vector<std::pair<GfxStencilState, int>> stencils;
        std::vector<int> rasters, depths, colorWrites, forcedCulls;
    };
}

TEST(DeferredLightDrawing, StencilDepthAndCullingOfEachLightShape)
{
    DeferredStateRecordingDevice device;
    // Installed before anything is created and removed as the last step, since the device is a
    // local of this test.
    SetGfxDevice(&device);
    InitBuiltinShaderParamValues(device.GetBuiltinParamValues());
    const DeferredShaders& s = DeferredTestShaders();
    Material* shading = Material::CreateMaterial(s.shading, 0);
    ASSERT_NE(nullptr, shading);
    GameObject* go = CreateGameObject("Eye", "Transform", "Camera", nullptr);
    ASSERT_NE(nullptr, go);
    RenderLoop* holder = CreateRenderLoop();
    RenderNodeQueue queue(kMemDefault);
    RenderLoopSceneData scene;
    scene.renderNodeQueue = &queue;
    RenderLoopContext& context = *CreateRenderLoopContext(go->QueryComponent<Camera>(), nullptr, scene, *holder);
    DeferredRenderLoop* loop = ZOLVA_NEW(DeferredRenderLoop, kMemTempJobAlloc)(context);
    loop->m_ShadingMaterial = shading;
    // Volume meshes of the lights (geometry only: the recording device draws nothing).
    Mesh* meshes[3];
    const DeferredLightShape::Kind kinds[3] = {DeferredLightShape::kSphere, DeferredLightShape::kCoarseSphere, DeferredLightShape::kPyramid};
    for (int i = 0; i < 3; ++i)
    {
        std::vector<Vector3f> positions;
        std::vector<uint32_t> indices;
        BuildLightVolumeGeometry(kinds[i], positions, indices);
        meshes[i] = CreateObjectFromCode<Mesh>();
        meshes[i]->SetVertices(positions.data(), uint32_t(positions.size()));
        meshes[i]->SetSubMeshIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, 0);
    }
    // The light code finds its volumes through these registered meshes; without them a point light
    // would fall back to a quad and the pre-pass cases would fail. They are unregistered before
    // being destroyed at the end.
    SetLightVolumeMeshes(meshes[0], meshes[1], meshes[2]);
    SharedLightData* data = NewSharedObject<SharedLightData>(kMemDefault);
    data->ResetToDefaults();
    data->m_Type = kLightPoint;
    data->m_Range = 3.0f;
    data->lightToWorld.SetTranslate(Vector3f(0, 0, -6));
    data->worldToLight.SetTranslate(Vector3f(0, 0, 6));
    // Must follow the type, range and matrices it derives values from, and is called again below
    // after the type changes.
    data->Precalc();
    LightLayerStencilMap layers;
    // Layer 4 is alone in the mask and so gets bit 3, the 8 in the table.
    layers.AssignLayerStencilBits(1u << 4);

    struct Case
    {
        const char* name;
        bool crossesNear, crossesFar;
        uint32_t cullingMask;
        bool prePass;
        int lightCull, lightDepth;
        int ref, readMask, writeMask, op;
    };
    // Cull 0 off, 1 front, 2 back; depth 4 less-equal, 5 greater; ops 0 keep, 1 zero.
    const Case cases[] = {
        {"between the planes", false, false, ~0u, true, 2, 4, 144, 144, 16, 1},
        {"between the planes, excluding layer 4", false, false, ~(1u << 4), true, 2, 4, 144, 144 | 8, 16, 1},
        {"around the camera", true, false, ~0u, false, 1, 5, 128, 128, 0xFF, 0},
        {"across both planes", true, true, ~0u, false, 2, 4, 128, 128, 0xFF, 0},
    };
    for (const Case& c : cases)
    {
        ActiveLight light;
        light.Setup(*data);
        // Set after Setup, so the case's values stand whatever Setup wrote to these fields.
        light.crossesNearPlane = c.crossesNear;
        light.crossesFarPlane = c.crossesFar;
        light.cullingMask = c.cullingMask;
        light.lightmapBakeState = 0;
        light.screenRects[0] = Vector4f(0.2f, 0.2f, 0.5f, 0.5f);
        device.stencils.clear();
        device.rasters.clear();
        device.depths.clear();
        device.colorWrites.clear();
        const DeferredLightRecord record = {&light, nullptr, nullptr};
        ShaderRenderState state(kMemTempAlloc);
        state.setStencilState = 0;
        RenderDeferredLight(*loop, record, 0, nullptr, nullptr, Vector4f(0, 0, 1, 1), layers, false, state);
        // Pairs with Setup above, which tied the light to the shared data; the data itself is
        // released at the end of the test.
        light.ReleaseData();

        // An ASSERT, since back() on an empty vector is undefined.
        ASSERT_FALSE(device.stencils.empty()) << c.name;
        if (c.prePass)
        {
            // The marking pass: colour writes off, culling off, depth-fail inverts bit 4 where the
            // excluded layers' bits are not set.
            ASSERT_EQ(2u, device.stencils.size()) << c.name;
            const GfxStencilState& mark = device.stencils[0].first;
            EXPECT_EQ(0x10, mark.writeMask) << c.name;
            EXPECT_EQ(5, mark.stencilZFailOpFront) << c.name;
            EXPECT_EQ(5, mark.stencilZFailOpBack) << c.name;
            EXPECT_EQ(c.cullingMask == ~0u ? 8 : 6, mark.stencilFuncFront) << c.name;
            // The reference starts from 128 + 64 = 192; excluding layer 4 adds its 8 and gives
            // 200, and the comparison changes from 8 to 6 with it.
            EXPECT_EQ(int((c.cullingMask == ~0u ? 0u : 8u) | 192u), device.stencils[0].second) << c.name;
            ASSERT_GE(device.rasters.size(), 2u);
            EXPECT_EQ(0, device.rasters[0]) << c.name;
            ASSERT_GE(device.colorWrites.size(), 2u);
            EXPECT_EQ(0, device.colorWrites[0]) << "colour writes off while marking";
            EXPECT_EQ(0xF, device.colorWrites[1]) << "and back on";
        }
        else
            ASSERT_EQ(1u, device.stencils.size()) << c.name;
        // The light's own draw always sets its state last, so the last entry is the one to check
        // with or without a pre-pass.
        const GfxStencilState& lit = device.stencils.back().first;
        EXPECT_EQ(c.ref, device.stencils.back().second) << c.name;
        EXPECT_EQ(c.readMask, lit.readMask) << c.name;
        EXPECT_EQ(c.writeMask, lit.writeMask) << c.name;
        EXPECT_EQ(3, lit.stencilFuncFront) << c.name << ": equal";
        EXPECT_EQ(3, lit.stencilFuncBack) << c.name;
        // Zeroing on pass, stencil fail and depth fail alike clears the marker wherever the volume
        // is drawn, not just on lit pixels, so the next light starts without leftovers.
        for (uint8_t op : {lit.stencilPassOpFront, lit.stencilFailOpFront, lit.stencilZFailOpFront, lit.stencilPassOpBack})
            EXPECT_EQ(c.op, op) << c.name;
        EXPECT_EQ(c.lightCull, device.rasters.back()) << c.name;
        EXPECT_EQ(c.lightDepth, device.depths.back()) << c.name;
    }
    // A directional light draws as a full-screen quad: with the user's culling inverted, culling is
    // forced off for it, and the override ends with the light.
    data->m_Type = kLightDirectional;
    data->Precalc();
    // This time the whole lighting pass runs and not a single light, because it is the wider call
    // whose handling of the culling override is checked.
    for (bool userInverted : {false, true})
    {
        ActiveLight light;
        light.Setup(*data);
        light.lightmapBakeState = 0;
        device.SetUserBackfaceMode(userInverted);
        device.forcedCulls.clear();
        DeferredLightRecords records;
        records.lights.push_back({&light, nullptr, nullptr});
        ShaderPassContext passContext(kMemTempAlloc);
        RenderTexture* targets[kDeferredMaxGBufferTargets] = {};
        RenderDeferredLighting(*loop, records, nullptr, targets, 0, Vector4f(0, 0, 1, 1), layers, false, nullptr, passContext);
        light.ReleaseData();
        ASSERT_FALSE(device.forcedCulls.empty()) << userInverted;
        // The quad has one fixed winding, so inverted culling would drop it and the light would be
        // lost. Forcing mode 0 turns culling off; -1 means no override.
        EXPECT_EQ(userInverted ? 0 : -1, device.forcedCulls.back()) << userInverted;
        // The override is device-wide state; if it outlived the light, later draws would lose
        // their culling.
        EXPECT_EQ(-1, device.GetForceCullMode());
    }
    // Torn down by hand, as this test has no fixture: registered meshes are cleared before they
    // are destroyed, the loop goes before its holder, and the device goes last.
    device.SetUserBackfaceMode(false);
    SetLightVolumeMeshes(nullptr, nullptr, nullptr);
    for (Mesh* mesh : meshes)
        DestroySingleObject(mesh);
    data->Release();
    loop->Release();
    DeleteRenderLoop(holder);
    DestroyObjectHighLevel(go);
    DestroySingleObject(shading);
    SetGfxDevice(nullptr);
}
