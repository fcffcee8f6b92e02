// The camera render loop on the recording device with shaders made from source and a fake pass
// function: which objects reach the opaque and transparent lists, the order the forward loop draws
// them in (opaque by queue then near to far, transparent far to near), a base pass then one
// additive pass per per-pixel light, the pass filter, sort distances, the replacement tag
// matching, and slots without a material or shader. Runs in its own process: it starts the object
// layer and installs the main device.

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/NodeBatcher.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/Tests/Standalone/RenderLoopTestNodes.h"
#include "Runtime/Camera/RenderLoops/ReplacementPass.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderTags.h"
#include "Runtime/Shaders/SharedMaterialData.h"

#include "Runtime/Shaders/Tests/Standalone/ObjectLayerNoGraphicsEnvironment.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace
{
    // What the loop did, one line per applied pass and per draw.
    std::vector<std::string> g_Log;
    // Holds -1 until the first fixture is constructed, which looks the index up; the found value
    // then stays for the rest of the process, as it is a global that nothing resets.
    int g_LightPosIndex = -1;

    // The loop calls this through SetNodeBatcherPassFunction whenever it applies a pass, so two
    // "draw" lines with no "apply" between them mean that the second draw reused the pass already
    // set. Only the pass name is logged, which is why the pass names in the test shaders have to
    // be told apart.
    int RecordPass(SharedMaterialData&, ShaderPassContext&, Shader*, Glimra::Pass& pass, int, const RenderStateOverride*, Glimra::SubProgram**)
    {
        g_Log.push_back("apply " + std::string(pass.m_Name.c_str()));
        return 0; // drawable, not dynamically batched: every node draws alone
    }

    // Submesh 0 is left out of the line: node 3 gives "draw 3" for submesh 0 and "draw 3 sub 1"
    // for submesh 1. Expected strings in the tests have to follow the same form, because the lines
    // are compared as text.
    void RecordDraw(const RenderNodeQueue&, uint32_t node, uint32_t, int subMesh)
    {
        std::string line = "draw " + std::to_string(node);
        if (subMesh != 0)
            line += " sub " + std::to_string(subMesh);
        g_Log.push_back(line);
    }

    // The light position the device holds at a draw (for additive passes).
    std::vector<Vector4f> g_DrawLightPositions;
    // Logs the draw first and then adds one position, for base draws as well as additive ones.
    // When every node of a test uses this callback, the nth position therefore belongs to the nth
    // "draw" line of the log.
    void RecordDrawWithLight(const RenderNodeQueue& queue, uint32_t node, uint32_t mask, int subMesh)
    {
        RecordDraw(queue, node, mask, subMesh);
        g_DrawLightPositions.push_back(GetGfxDevice().GetBuiltinParamValues().GetVectorParam(g_LightPosIndex));
    }

    // Builds the text of one pass with a single variant. The name ends up in the log through
    // RecordPass, while the light mode decides when the loop uses the pass. The text ends with a
    // newline so that several passes can be joined directly inside a SubShader block.
    std::string PassSource(const char* name, const char* lightMode)
    {
        return std::string("Pass\nName ") + name + "\nTag LightMode " + lightMode +
               "\nVariant\nGLSL\n#version 300 es\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\nENDGLSL\nEndPass\n";
    }

    // A source that does not parse fails the running test with the parser's message but does not
    // stop it, and null is returned to the caller.
    Shader* MakeShader(const std::string& source)
    {
        std::string error;
        Shader* shader = CreateShaderFromSource(source.c_str(), &error);
        EXPECT_NE(nullptr, shader) << error;
        return shader;
    }

    // Shaders shared by the tests, made once.
    struct LoopShaders
    {
        Shader* lit;         // BASE (ForwardBase), ADD (ForwardAdd); RenderType Opaque
        Shader* transparent; // TBASE; queue Transparent; RenderType Transparent
        Shader* untagged;    // PLAIN (Always); no RenderType
        Shader* replacement; // R_OPAQUE, R_TRANS, R_CUTOUT_SECOND (second subshader matching Opaque)
        Shader* vertexLit;   // VLIT (Vertex), VLM (VertexLM)
        Shader* twoPaths;    // FB (ForwardBase) in subshader 0, VX (Vertex) in subshader 1
    };
    // Fills the struct on the first call and hands out the same shaders afterwards. The lit
    // pointer alone marks the struct as filled. Tests call this after the fixture has installed
    // its recording device, so that device has to be taken out while the shaders are made and put
    // back before returning.
    const LoopShaders& Shaders()
    {
        static LoopShaders shaders = {};
        if (shaders.lit == nullptr)
        {
            // Programs load as for a device without a graphics API; the recording device draws.
            GfxDevice* drawing = GetGfxDevicePtr();
            SetGfxDevice(nullptr);
            shaders.lit = MakeShader("Shader \"Test/Lit\"\nSubShader\nTag RenderType Opaque\n" + PassSource("BASE", "ForwardBase") +
                                     PassSource("ADD", "ForwardAdd") + "EndSubShader\n");
            shaders.transparent = MakeShader("Shader \"Test/Transparent\"\nSubShader\nTag Queue Transparent\nTag RenderType Transparent\n" +
                                             PassSource("TBASE", "ForwardBase") + "EndSubShader\n");
            shaders.untagged = MakeShader("Shader \"Test/Untagged\"\nSubShader\n" + PassSource("PLAIN", "Always") + "EndSubShader\n");
            // The first and third subshaders both carry RenderType Opaque. The tests expect
            // R_OPAQUE for opaque objects, so the first matching subshader has to win and
            // R_OPAQUE_SECOND must not show up in a log. The queue tag Background+500 comes to
            // 1000 + 500 = 1500, which the camera replacement test checks.
            shaders.replacement = MakeShader("Shader \"Test/Replacement\"\nSubShader\nTag RenderType Opaque\nTag Queue Background+500\n" +
                                             PassSource("R_OPAQUE", "Always") + "EndSubShader\nSubShader\nTag RenderType Transparent\n" +
                                             PassSource("R_TRANS", "Always") + "EndSubShader\nSubShader\nTag RenderType Opaque\n" +
                                             PassSource("R_OPAQUE_SECOND", "Always") + "EndSubShader\n");
            shaders.vertexLit = MakeShader("Shader \"Test/VertexLit\"\nSubShader\n" + PassSource("VLIT", "Vertex") + PassSource("VLM", "VertexLM") +
                                           "EndSubShader\n");
            shaders.twoPaths = MakeShader("Shader \"Test/TwoPaths\"\nSubShader\n" + PassSource("FB", "ForwardBase") + "EndSubShader\nSubShader\n" +
                                          PassSource("VX", "Vertex") + "EndSubShader\n");
            SetGfxDevice(drawing);
        }
        return shaders;
    }

    // Each test gets a new fixture, and with it its own device, node queue, lights and render
    // loop. The usual order in a test is: add lights and nodes, fill the light lists, call
    // Context(), build the object lists, call Run() and compare g_Log. The logs and the shaders
    // are globals shared by the whole process.
    struct RenderLoopFixture : testing::Test, RenderLoopTestNodes
    {
        // Nodes made through the base class draw with RecordDraw unless a test swaps the callback.
        // The logs are cleared here because they outlive the previous test's fixture.
        RenderLoopFixture() : RenderLoopTestNodes(&RecordDraw), state(kMemDefault)
        {
            SetGfxDevice(&device);
            InitBuiltinShaderParamValues(device.GetBuiltinParamValues());
            SetNodeBatcherPassFunction(&RecordPass);
            if (g_LightPosIndex < 0)
                LookupBuiltinVector("_WorldSpaceLightPos0", &g_LightPosIndex);
            g_Log.clear();
            g_DrawLightPositions.clear();
            loop = CreateRenderLoop();
        }
        // The loop goes first, because its context still points at the queue, the lights and the
        // light lists of this fixture. The device pointer is taken out of the global slot in this
        // body, before the device member itself is destroyed.
        ~RenderLoopFixture() override
        {
            DeleteRenderLoop(loop);
            ReleaseMaterials();
            for (SharedLightData* data : lightData)
                data->Release();
            SetNodeBatcherPassFunction(nullptr);
            SetGfxDevice(nullptr);
        }

        // Hands the context raw pointers into lightStarts and lightEntries, so a test has to fill
        // both vectors before this call; growing them later could move their storage and leave the
        // pointers dangling. The loop keeps the context in its slot, so callers only borrow the
        // reference.
        RenderLoopContext& Context(int sortMode = 1)
        {
            RenderLoopSceneData scene;
            scene.renderNodeQueue = &queue;
            scene.lights = &lights;
            // An empty vector is passed as null, which is how a test without per-object lights
            // says so.
            scene.nodeLightStarts = lightStarts.empty() ? nullptr : lightStarts.data();
            scene.nodeLightEntries = lightEntries.empty() ? nullptr : lightEntries.data();
            RenderLoopContext& context = *CreateRenderLoopContext(nullptr, nullptr, scene, *loop);
            // A camera at the origin looking down -z (view space z = world z).
            context.m_ViewMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
            context.m_CameraPosition = Vector3f(0, 0, 0);
            // The default mode 1 sorts transparent objects by their distance from the camera
            // position; SortDistancesByTransparencyMode has worked values for modes 1 to 3.
            context.m_TransparencySortMode = sortMode;
            context.m_RenderRect[2] = context.m_RenderRect[3] = 64.0f;
            return context;
        }

        // Draws one of the two lists that BuildRenderObjectLists has already put into the context.
        // Lines are added to g_Log without clearing it, so a test that runs both lists clears the
        // log in between if it wants to judge them apart.
        void Run(RenderLoopContext& context, bool opaque)
        {
            CullResults results;
            RunForwardRenderLoop(context, opaque ? context.m_OpaqueObjects : context.m_TransparentObjects, results, opaque, false, false, 0, state);
        }

        // Keeps the draw lines in their order and drops the "apply" and "source" lines, for tests
        // that check the order of objects and not how often a pass is applied.
        std::vector<std::string> Draws() const
        {
            std::vector<std::string> draws;
            for (const std::string& line : g_Log)
                if (line.rfind("draw", 0) == 0)
                    draws.push_back(line);
            return draws;
        }

        // Lights are numbered in the order of these calls, and lightEntries refers to them by that
        // number. The type, range and matrices are set before Precalc, and Setup comes last, so
        // both work on the finished values; a change made through the returned reference comes
        // after both.
        SharedLightData& AddLight(int type, const Vector3f& position, int renderMode)
        {
            SharedLightData* data = NewSharedObject<SharedLightData>(kMemDefault);
            data->ResetToDefaults();
            data->m_Type = type;
            data->m_Range = 10.0f;
            data->m_RenderMode = renderMode;
            data->lightToWorld.SetTranslate(position);
            // The inverse of a pure translation is the opposite translation, so the two matrices
            // stay a matching pair.
            data->worldToLight.SetTranslate(-position);
            data->Precalc();
            lightData.push_back(data);
            lights.lights.push_back(ActiveLight());
            lights.lights.back().Setup(*data);
            return *data;
        }

        RecordingGfxDevice device;
        ShaderRenderState state;
        RenderLoop* loop = nullptr;
        ActiveLights lights;
        // The lights of node i are the entries from lightStarts[i] up to, but not including,
        // lightStarts[i + 1], so there has to be one more element than there are nodes. With {0,
        // 2, 2}, node 0 has entries 0 and 1 and node 1 has none.
        std::vector<uint32_t> lightStarts;
        // Each entry starts with a light's index in lights.lights. The tests list a node's entries
        // with the larger second value first, and the additive passes are expected in that same
        // order.
        std::vector<LightListEntry> lightEntries;
        // Holds the fixture's own reference to each light made by AddLight; the destructor gives
        // them back.
        std::vector<SharedLightData*> lightData;
    };
}

// A slot's own queue wins over the shader's, and -1 means the shader's queue: 2000 for the lit
// shader and 3000 for the transparent one. Up to and including 2500 an object is opaque, from 2501
// on transparent, whatever its shader says.
TEST_F(RenderLoopFixture, ObjectListsSplitAtQueue2500AndSkipShadowOnlyNodes)
{
    const LoopShaders& s = Shaders();
    SharedMaterialData* lit = Material(s.lit);
    SharedMaterialData* transparent = Material(s.transparent);
    AddNode(Vector3f(0, 0, -2), {{lit, 2500}});          // 0: last opaque queue
    AddNode(Vector3f(0, 0, -3), {{lit, 2501}});          // 1: first transparent queue
    AddNode(Vector3f(0, 0, -4), {{transparent, -1}});    // 2: the shader's queue (3000)
    AddNode(Vector3f(0, 0, -5), {{lit, -1}, {transparent, -1}}); // 3: one slot in each list
    const uint32_t shadowOnly = AddNode(Vector3f(0, 0, -6), {{lit, -1}});
    queue.GetNode(shadowOnly).m_Flags |= 0xC0u;         // casts shadows only

    RenderLoopContext& context = Context();
    BuildRenderObjectLists(context, ReplacementShaderRecord());
    // A node can give several objects to one list, one for each material slot, so the node index
    // is not a unique key. The map also makes the comparison independent of the order in which the
    // lists were built.
    std::multimap<uint32_t, int> opaque, transparentList;
    for (const RenderObjectData& o : context.m_OpaqueObjects)
        opaque.emplace(o.nodeIndex, o.queue);
    for (const RenderObjectData& o : context.m_TransparentObjects)
        transparentList.emplace(o.nodeIndex, o.queue);
    EXPECT_EQ((std::multimap<uint32_t, int>{{0, 2500}, {3, 2000}}), opaque);
    EXPECT_EQ((std::multimap<uint32_t, int>{{1, 2501}, {2, 3000}, {3, 3000}}), transparentList);
    for (const RenderObjectData& o : context.m_TransparentObjects)
    {
        if (o.nodeIndex == 3)
        {
            // Slot 1 is stored as 1 << 1 = 2. Bit 0 is not part of the slot number, so code that
            // wants the slot shifts right by one.
            EXPECT_EQ(1 << 1, o.materialSlot) << "the slot index sits in bits 1-15";
        }
    }
}

TEST_F(RenderLoopFixture, OpaqueDrawsByQueueThenNearToFarTransparentFarToNear)
{
    const LoopShaders& s = Shaders();
    SharedMaterialData* lit = Material(s.lit);
    SharedMaterialData* transparent = Material(s.transparent);
    // Distances in separate coarse buckets; one far opaque node in an earlier queue.
    const std::vector<float> opaqueDepths = {7.0f, 1.5f, 20.0f, 3.0f};
    std::vector<uint32_t> opaqueNodes;
    for (float d : opaqueDepths)
        opaqueNodes.push_back(AddNode(Vector3f(0, 0, -d), {{lit, -1}}));
    // This is the farthest opaque node, yet it has to be drawn first: queue 1000 comes before the
    // lit shader's 2000, and distance only decides within a queue.
    const uint32_t earlyQueue = AddNode(Vector3f(0, 0, -50), {{lit, 1000}});
    const std::vector<float> transparentDepths = {4.0f, 9.0f, 2.0f};
    std::vector<uint32_t> transparentNodes;
    for (float d : transparentDepths)
        transparentNodes.push_back(AddNode(Vector3f(0.5f, 0, -d), {{transparent, -1}}));

    RenderLoopContext& context = Context();
    BuildRenderObjectLists(context, ReplacementShaderRecord());

    // Expected: the queue-1000 node first, then the others nearest first.
    std::vector<uint32_t> byDistance = opaqueNodes;
    // The node numbers serve as indices into opaqueDepths here, which works only because these
    // four nodes were added first and are numbered 0 to 3. Depths 7, 1.5, 20 and 3 give the order
    // 1, 3, 0, 2 after the early node 4.
    std::sort(byDistance.begin(), byDistance.end(), [&](uint32_t a, uint32_t b) { return opaqueDepths[a] < opaqueDepths[b]; });
    std::vector<std::string> expected = {"draw " + std::to_string(earlyQueue)};
    for (uint32_t n : byDistance)
        expected.push_back("draw " + std::to_string(n));
    Run(context, true);
    EXPECT_EQ(expected, Draws());

    g_Log.clear();
    std::vector<size_t> order = {0, 1, 2};
    // These are positions in transparentDepths and not node numbers, since the transparent nodes
    // start at 5. The squared distance includes the sideways offset, 0.5 x 0.5 = 0.25, so depths
    // 4, 9 and 2 give 16.25, 81.25 and 4.25, and the nodes are drawn in the order 6, 5, 7.
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        const float da = transparentDepths[a] * transparentDepths[a] + 0.25f, db = transparentDepths[b] * transparentDepths[b] + 0.25f;
        return da > db;
    });
    expected.clear();
    for (size_t i : order)
        expected.push_back("draw " + std::to_string(transparentNodes[i]));
    Run(context, false);
    EXPECT_EQ(expected, Draws());
}

// A distance that is not a number compares false with every other value, which breaks the
// consistent ordering a sort relies on and could disturb valid objects too. The two nodes with bad
// bounds are therefore placed after and between the good ones, and each node has one slot in each
// list so that both sorts are covered.
TEST_F(RenderLoopFixture, NodesWithoutFiniteBoundsAreLeftOutAndTheOthersKeepTheirOrder)
{
    const LoopShaders& s = Shaders();
    SharedMaterialData* lit = Material(s.lit);
    SharedMaterialData* transparent = Material(s.transparent);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const uint32_t far = AddNode(Vector3f(0, 0, -9), {{lit, -1}, {transparent, -1}});
    AddNode(Vector3f(nan, 0, -2), {{lit, -1}, {transparent, -1}});
    const uint32_t near = AddNode(Vector3f(0, 0, -2), {{lit, -1}, {transparent, -1}});
    AddNode(Vector3f(0, inf, -3), {{lit, -1}, {transparent, -1}});
    RenderLoopContext& context = Context();
    BuildRenderObjectLists(context, ReplacementShaderRecord());
    Run(context, true);
    EXPECT_EQ((std::vector<std::string>{"draw " + std::to_string(near), "draw " + std::to_string(far)}), Draws());
    g_Log.clear();
    Run(context, false);
    // The transparent material is in slot 1, so these draws carry submesh 1, and the order is
    // reversed against the opaque run: 9 units away before 2.
    EXPECT_EQ((std::vector<std::string>{"draw " + std::to_string(far) + " sub 1", "draw " + std::to_string(near) + " sub 1"}), Draws());
}

TEST_F(RenderLoopFixture, OpaqueSortModeDecidesWhetherDistanceComesBeforeMaterial)
{
    const LoopShaders& s = Shaders();
    // The material id sits in the batch key: material 7 batches after material 3.
    SharedMaterialData* later = Material(s.lit, 7);
    SharedMaterialData* earlier = Material(s.lit, 3);
    const uint32_t nearLater = AddNode(Vector3f(0, 0, -1.5f), {{later, -1}});
    const uint32_t farEarlier = AddNode(Vector3f(0, 0, -30), {{earlier, -1}});
    const std::string n = "draw " + std::to_string(nearLater), f = "draw " + std::to_string(farEarlier);
    struct Case
    {
        int mode;
        std::vector<std::string> order;
    };
    // In modes 0 and 1 the object 1.5 units away comes first although its material key is higher.
    // In mode 2 the material decides before the distance, so material 3 at 30 units is drawn
    // before material 7 at 1.5.
    const Case cases[] = {{0, {n, f}}, {1, {n, f}}, {2, {f, n}}};
    for (const Case& c : cases)
    {
        // The sort mode is set on a new context and the lists are built again for each case, so no
        // case sees what an earlier one left behind.
        RenderLoopContext& context = Context();
        context.m_OpaqueSortMode = c.mode;
        BuildRenderObjectLists(context, ReplacementShaderRecord());
        g_Log.clear();
        Run(context, true);
        EXPECT_EQ(c.order, Draws()) << "opaque sort mode " << c.mode;
    }
}

TEST_F(RenderLoopFixture, OpaqueFirstPassesOfAllObjectsComeBeforeAnySecondPass)
{
    const LoopShaders& s = Shaders();
    SharedMaterialData* lit = Material(s.lit);
    AddLight(kLightPoint, Vector3f(0, 2, -3), kLightRenderModeImportant);
    const uint32_t near = AddNode(Vector3f(0, 0, -2), {{lit, -1}});
    const uint32_t far = AddNode(Vector3f(0, 0, -9), {{lit, -1}});
    // Both nodes lit by the point light (a pixel light: an additive pass each).
    lightStarts = {0, 1, 2};
    // Both nodes refer to light 0 with the same value, so their lights are equal and cannot be the
    // reason for applying the base pass twice.
    lightEntries = {{0, 1.0f}, {0, 1.0f}};
    RenderLoopContext& context = Context();
    BuildRenderObjectLists(context, ReplacementShaderRecord());
    Run(context, true);
    // BASE is applied once and serves both nodes, because their material and lights agree. The
    // additive passes only start when every object has had its first pass, and ADD is applied anew
    // for each draw.
    const std::vector<std::string> expected = {"apply BASE", "draw " + std::to_string(near), "draw " + std::to_string(far),
                                               "apply ADD",  "draw " + std::to_string(near), "apply ADD", "draw " + std::to_string(far)};
    EXPECT_EQ(expected, g_Log);
}

// Light 0 is the directional main light and appears in no node's entries, so it must not produce
// an additive pass; only the point lights 1 and 2 do. The callback is swapped after the nodes are
// added, so that each draw also stores the light position the device holds at that moment.
TEST_F(RenderLoopFixture, BasePassThenOneAdditivePassPerPixelLight)
{
    const LoopShaders& s = Shaders();
    SharedMaterialData* lit = Material(s.lit);
    AddLight(kLightDirectional, Vector3f(0, 0, 0), kLightRenderModeAuto);
    lights.hasMainLight = true;
    const Vector3f pointA(1, 2, -3), pointB(-2, 1, -4);
    AddLight(kLightPoint, pointA, kLightRenderModeImportant);
    AddLight(kLightPoint, pointB, kLightRenderModeImportant);
    const uint32_t lighted = AddNode(Vector3f(0, 0, -3), {{lit, -1}});
    const uint32_t unlit = AddNode(Vector3f(0, 0, -30), {{lit, -1}});
    lightStarts = {0, 2, 2}; // node 0: both point lights; node 1: none
    lightEntries = {{1, 2.0f}, {2, 1.0f}};
    // The mask has every bit set, so no node's layer can keep a light from reaching it.
    for (ActiveLight& light : lights.lights)
        light.cullingMask = ~0u;

    for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
        queue.GetNode(i).m_DrawCallback = &RecordDrawWithLight;
    RenderLoopContext& context = Context();
    BuildRenderObjectLists(context, ReplacementShaderRecord());
    Run(context, true);

    const std::string l = "draw " + std::to_string(lighted), u = "draw " + std::to_string(unlit);
    // The two objects' lights differ, so the base pass is applied again for the second.
    const std::vector<std::string> expected = {"apply BASE", l, "apply BASE", u, "apply ADD", l, "apply ADD", l};
    ASSERT_EQ(expected, g_Log) << "the unlit object has no additive pass";
    // Each additive draw sees its own light's position (w 1 for a point light).
    ASSERT_EQ(4u, g_DrawLightPositions.size());
    // Positions 0 and 1 belong to the two base draws, so the additive draws are 2 and 3. Light 1
    // has the entry with the higher value, 2.0 against 1.0, and comes first.
    const Vector4f& a = g_DrawLightPositions[2];
    const Vector4f& b = g_DrawLightPositions[3];
    EXPECT_EQ(Vector4f(pointA.x, pointA.y, pointA.z, 1.0f), a);
    EXPECT_EQ(Vector4f(pointB.x, pointB.y, pointB.z, 1.0f), b);
}

// Two objects share a material and their lights; a pass that draws always comes first, so each
// object's base pass follows an additive pass: it is applied again, though its key matches the
// base pass applied before the additive one.
TEST_F(RenderLoopFixture, ABasePassAfterAnAdditivePassIsAppliedAgainForObjectsSharingAMaterial)
{
    static Shader* alwaysFirst = nullptr;
    // The shader is made once and kept for the process, like those in Shaders(), and with the same
    // exchange of devices around its creation so that the recording device is back in place before
    // anything is drawn.
    if (alwaysFirst == nullptr)
    {
        GfxDevice* drawing = GetGfxDevicePtr();
        SetGfxDevice(nullptr);
        alwaysFirst = MakeShader("Shader \"Test/AlwaysThenLit\"\nSubShader\nTag RenderType Opaque\n" + PassSource("PRE", "Always") +
                                 PassSource("BASE", "ForwardBase") + PassSource("ADD", "ForwardAdd") + "EndSubShader\n");
        SetGfxDevice(drawing);
    }
    ASSERT_NE(nullptr, alwaysFirst);
    SharedMaterialData* shared = Material(alwaysFirst);
    AddLight(kLightPoint, Vector3f(0, 0, -10), kLightRenderModeImportant);
    lights.lights[0].cullingMask = ~0u;
    // Far apart, so that their distance buckets order the later passes object by object.
    const uint32_t nearNode = AddNode(Vector3f(0, 0, -3), {{shared, -1}});
    const uint32_t farNode = AddNode(Vector3f(0, 0, -30), {{shared, -1}});
    lightStarts = {0, 1, 2};
    lightEntries = {{0, 1.0f}, {0, 1.0f}};

    RenderLoopContext& context = Context();
    BuildRenderObjectLists(context, ReplacementShaderRecord());
    Run(context, true);

    const std::string n = "draw " + std::to_string(nearNode), f = "draw " + std::to_string(farNode);
    // The always pass batches both; then each object's base and additive passes.
    const std::vector<std::string> expected = {"apply PRE", n, f, "apply BASE", n, "apply ADD", n, "apply BASE", f, "apply ADD", f};
    // PRE takes the place of the first pass here, so it is the one that runs for both objects
    // before anything else. BASE is now a later pass and is ordered object by object, which puts
    // an additive pass between the two base passes.
    EXPECT_EQ(expected, g_Log);
}

TEST_F(RenderLoopFixture, SlotsWithoutMaterialOrShaderDrawNothingAndTheirNeighboursStillDraw)
{
    const LoopShaders& s = Shaders();
    SharedMaterialData* lit = Material(s.lit);
    SharedMaterialData* noShader = Material(nullptr);
    // Slots 0 and 1 cannot be drawn for two different reasons: no material at all, and a material
    // without a shader. Slot 2 has to survive both.
    const uint32_t node = AddNode(Vector3f(0, 0, -3), {{nullptr, -1}, {noShader, -1}, {lit, -1}});
    RenderLoopContext& context = Context();
    BuildRenderObjectLists(context, ReplacementShaderRecord());
    ASSERT_EQ(1u, context.m_OpaqueObjects.size());
    // The remaining object keeps the number of its slot, stored as 2 << 1 = 4, and submesh 2.
    // Skipped slots do not move the later ones up, or the material would be drawn on the wrong
    // part of the mesh.
    EXPECT_EQ(2 << 1, context.m_OpaqueObjects[0].materialSlot);
    EXPECT_EQ(2, context.m_OpaqueObjects[0].subMeshIndex);
    Run(context, true);
    EXPECT_EQ((std::vector<std::string>{"apply BASE", "draw " + std::to_string(node) + " sub 2"}), g_Log);

    // The replacement pass skips the same slots.
    g_Log.clear();
    // This call reads the node queue directly and takes no context or object lists, so it needs
    // its own check that it skips the same slots.
    RenderReplacementPassForScene(queue, Matrix4x4f(Matrix4x4f::kIdentity), s.replacement, "", state);
    EXPECT_EQ((std::vector<std::string>{"apply R_OPAQUE", "draw " + std::to_string(node) + " sub 2"}), g_Log);
}

// The shader has only Vertex and VertexLM passes and no forward pass, so the forward loop has to
// fall back to vertex-lit drawing and choose one of the two passes for each object.
TEST_F(RenderLoopFixture, VertexLitSubshaderByLightmapWhenTheShaderHasNoForwardPasses)
{
    const LoopShaders& s = Shaders();
    SharedMaterialData* material = Material(s.vertexLit);
    const uint32_t plain = AddNode(Vector3f(0, 0, -2), {{material, -1}});
    const uint32_t lightmapped = AddNode(Vector3f(0, 0, -5), {{material, -1}});
    // Index 0 is a real lightmap; a node without one carries 0xFFFF. A test for "not zero" would
    // miss this case.
    queue.GetNode(lightmapped).m_LightmapIndex = 0;
    RenderLoopContext& context = Context();
    BuildRenderObjectLists(context, ReplacementShaderRecord());
    Run(context, true);
    const std::vector<std::string> expected = {"apply VLIT", "draw " + std::to_string(plain), "apply VLM", "draw " + std::to_string(lightmapped)};
    EXPECT_EQ(expected, g_Log);
}

TEST_F(RenderLoopFixture, VertexLitPathTakesTheVertexSubshader)
{
    const LoopShaders& s = Shaders();
    SharedMaterialData* material = Material(s.twoPaths);
    const uint32_t node = AddNode(Vector3f(0, 0, -2), {{material, -1}});
    for (int path : {Camera::kRenderPathVertex, Camera::kRenderPathForward})
    {
        RenderLoopContext& context = Context();
        // The path has to be set before the lists are built, because each object's subshader index
        // is recorded at that point. For this shader the vertex path leads to subshader 1 and the
        // forward path to subshader 0.
        context.m_RenderingPath = path;
        BuildRenderObjectLists(context, ReplacementShaderRecord());
        g_Log.clear();
        Run(context, true);
        const char* pass = path == Camera::kRenderPathVertex ? "apply VX" : "apply FB";
        EXPECT_EQ((std::vector<std::string>{pass, "draw " + std::to_string(node)}), g_Log) << "path " << path;
    }
}

// IsForwardPassUsable is called directly with plain values, so this needs neither the fixture nor
// a device.
TEST(ForwardPassFilter, UsablePassesByPathLightmapAndMaterial)
{
    SharedMaterialData material(kMemDefault);
    SharedMaterialData disablesBase(kMemDefault);
    // A material switches passes off by the id of their light mode tag and not by the pass name.
    // The last two cases show that only the listed tag is affected.
    disablesBase.m_DisabledPasses.push_back(kShaderLightModeTagIds[kShaderLightModeForwardBase]);
    struct Case
    {
        const char* name;
        uint32_t options;
        uint32_t passFlags;
        int type;
        bool lightmapped, vertexLit, additional;
        const SharedMaterialData* material;
        bool usable;
    };
    // In forward drawing, ForwardBase and Always are usable, and ForwardAdd only if the object has
    // additional lights. In vertex-lit drawing, Vertex is for objects without a lightmap and
    // VertexLM for those with one. A pass that requires soft vegetation also needs option value 1,
    // and a disabled tag rules out a pass that would otherwise be usable.
    const Case cases[] = {
        {"forward base", 0, 0, kShaderLightModeForwardBase, false, false, false, &material, true},
        {"always", 0, 0, kShaderLightModeAlways, false, false, false, &material, true},
        {"add without extra lights", 0, 0, kShaderLightModeForwardAdd, false, false, false, &material, false},
        {"add with extra lights", 0, 0, kShaderLightModeForwardAdd, false, false, true, &material, true},
        {"vertex pass in forward", 0, 0, kShaderLightModeVertex, false, false, false, &material, false},
        {"shadow caster in forward", 0, 0, kShaderLightModeShadowCaster, false, false, false, &material, false},
        {"vertex, not lightmapped", 0, 0, kShaderLightModeVertex, false, true, false, &material, true},
        {"vertex, lightmapped", 0, 0, kShaderLightModeVertex, true, true, false, &material, false},
        {"vertexLM, lightmapped", 0, 0, kShaderLightModeVertexLM, true, true, false, &material, true},
        {"vertexLM, not lightmapped", 0, 0, kShaderLightModeVertexLM, false, true, false, &material, false},
        {"forward base in vertex-lit", 0, 0, kShaderLightModeForwardBase, false, true, false, &material, false},
        {"soft vegetation required, off", 0, Glimra::Pass::kRequireSoftVegetation, kShaderLightModeForwardBase, false, false, false, &material, false},
        {"soft vegetation required, on", 1, Glimra::Pass::kRequireSoftVegetation, kShaderLightModeForwardBase, false, false, false, &material, true},
        {"material disables the base tag", 0, 0, kShaderLightModeForwardBase, false, false, false, &disablesBase, false},
        {"material disables another tag", 0, 0, kShaderLightModeAlways, false, false, false, &disablesBase, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.usable, IsForwardPassUsable(c.options, c.passFlags, c.type, c.lightmapped, c.vertexLit, c.additional, c.material)) << c.name;
}

TEST_F(RenderLoopFixture, SortDistancesByTransparencyMode)
{
    RenderLoopContext& context = Context();
    // The view matrix moves the world 2 units along -z: a world point at z has view depth z - 2.
    context.m_ViewMatrix.SetTranslate(Vector3f(0, 0, -2));
    context.m_CameraPosition = Vector3f(0, 0, 2);
    context.m_TransparencySortAxis = Vector3f(0, 1, 0);
    struct Case
    {
        int mode;
        Vector3f p;
        float offset;
        float sortDistance;
    };
    // Less the camera position (0, 0, 2) this is (3, 4, 0), which has length 5, so mode 1 gives
    // -(5 x 5) = -25. The offset is added to the length before squaring: 5 + 1 = 6 gives -36. Mode
    // 3 takes the part along the axis, 4, and gives -4, or -5 with offset 1. A farther point thus
    // gets a smaller sort distance.
    const Vector3f p(3, 4, 2); // 3-4-5 from the camera position
    const Case cases[] = {
        {1, p, 0.0f, -25.0f},
        {1, p, 1.0f, -36.0f},          // (5 + 1)^2
        {1, p, -7.0f, 4.0f},           // h = -2: h^2 with the sign of h, negated
        {2, p, 0.0f, 0.0f},            // view depth 2 - 2
        {2, p, 1.5f, -1.5f},
        {3, p, 0.0f, -4.0f},           // along the axis
        {3, p, 1.0f, -5.0f},
    };
    for (const Case& c : cases)
    {
        context.m_TransparencySortMode = c.mode;
        const ObjectSortDistance d = CalculateObjectSortDistance(context, c.p, c.offset);
        EXPECT_FLOAT_EQ(c.sortDistance, d.sortDistance) << "mode " << c.mode << " offset " << c.offset;
        // The view depth depends neither on the sort mode nor on the offset; for these cases it is
        // 2 - 2 = 0 throughout.
        EXPECT_FLOAT_EQ(c.p.z - 2.0f, d.viewDepth);
    }
}

TEST_F(RenderLoopFixture, ReplacementTagMatching)
{
    const LoopShaders& s = Shaders();
    const int renderType = GetShaderTagId("RenderType");
    struct Case
    {
        const char* name;
        Shader* objectShader;
        const char* materialOverride; // null: none
        const char* tag;
        const char* drawnWith;        // null: not drawn
    };
    // The material's override is looked at before the shader's own tag, and it decides even when
    // it leads nowhere: Cutout on the lit shader means no draw, although the shader itself is
    // tagged Opaque. An object without the tag and without an override is not drawn either.
    const Case cases[] = {
        {"shader tag Opaque", s.lit, nullptr, "RenderType", "R_OPAQUE"},
        {"shader tag Transparent", s.transparent, nullptr, "RenderType", "R_TRANS"},
        {"shader without the tag", s.untagged, nullptr, "RenderType", nullptr},
        {"material override wins", s.lit, "Transparent", "RenderType", "R_TRANS"},
        {"override no subshader carries", s.lit, "Cutout", "RenderType", nullptr},
        {"override on an untagged shader", s.untagged, "Opaque", "RenderType", "R_OPAQUE"},
        {"empty tag: subshader 0 for all", s.untagged, nullptr, "", "R_OPAQUE"},
        {"empty tag ignores overrides", s.transparent, "Transparent", "", "R_OPAQUE"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SharedMaterialData* material = Material(c.objectShader);
        // Both the tag's name and its value are passed as tag ids, so the text of the override has
        // to be turned into an id first.
        if (c.materialOverride != nullptr)
            material->SetTagOverride(renderType, GetShaderTagId(c.materialOverride));
        const uint32_t node = AddNode(Vector3f(0, 0, -3), {{material, -1}});
        g_Log.clear();
        RenderReplacementPassForScene(queue, Matrix4x4f(Matrix4x4f::kIdentity), s.replacement, c.tag, state);
        std::vector<std::string> expected;
        // With a null drawnWith the expected log stays empty, which also rules out a pass being
        // applied without a draw.
        if (c.drawnWith != nullptr)
            expected = {std::string("apply ") + c.drawnWith, "draw " + std::to_string(node)};
        EXPECT_EQ(expected, g_Log);
        // Only the newest node stays drawable for the next case.
        queue.GetNode(node).m_MaterialCount = 0;
    }
}

TEST_F(RenderLoopFixture, CameraReplacementChoosesSubshaderAndQueuePerSlot)
{
    const LoopShaders& s = Shaders();
    SharedMaterialData* opaque = Material(s.lit);
    SharedMaterialData* untagged = Material(s.untagged);
    SharedMaterialData* transparent = Material(s.transparent);
    // The untagged slot matches no subshader and is dropped. Slot 1 asks for the default queue and
    // gets the replacement subshader's 1500 instead of its own shader's 2000. Slot 2 names queue
    // 2200 itself, and that value is kept.
    const uint32_t node = AddNode(Vector3f(0, 0, -3), {{untagged, -1}, {opaque, -1}, {transparent, 2200}});
    ReplacementShaderRecord replacement;
    replacement.shader = s.replacement;
    replacement.tagNameID = GetShaderTagId("RenderType");
    RenderLoopContext& context = Context();
    BuildRenderObjectLists(context, replacement);
    ASSERT_EQ(2u, context.m_OpaqueObjects.size()) << "the untagged slot is not drawn; the others are judged one by one";
    std::map<int, std::pair<int, int>> bySlot; // slot -> (subshader, queue)
    for (const RenderObjectData& o : context.m_OpaqueObjects)
    {
        EXPECT_EQ(node, o.nodeIndex);
        EXPECT_EQ(s.replacement, o.shader);
        bySlot[o.materialSlot >> 1] = {o.subShaderIndex, o.queue};
    }
    // Slot 1: the Opaque subshader (0) and its queue tag; slot 2: Transparent (1) keeps its own queue.
    EXPECT_EQ((std::map<int, std::pair<int, int>>{{1, {0, 1500}}, {2, {1, 2200}}}), bySlot);
    // Slot 2 is matched by its Transparent tag, yet it is in the opaque list: the queue decides
    // the list, and 2200 is not above 2500.
    EXPECT_TRUE(context.m_TransparentObjects.empty());

    Run(context, true);
    const std::vector<std::string> draws = Draws();
    EXPECT_EQ(2u, draws.size());
    // Only the presence of both passes and the number of draws are checked here, not their order.
    EXPECT_NE(g_Log.end(), std::find(g_Log.begin(), g_Log.end(), "apply R_OPAQUE"));
    EXPECT_NE(g_Log.end(), std::find(g_Log.begin(), g_Log.end(), "apply R_TRANS"));
}

TEST_F(RenderLoopFixture, ContextReferencesAreCountedAndTheSlotEmptiesOnRelease)
{
    // The two callbacks capture nothing and can only count in variables of static duration. These
    // keep their values if the test is repeated in the same process, so they are set back to zero
    // first.
    static int retains = 0, releases = 0;
    retains = releases = 0;
    RenderLoopSceneData scene;
    scene.renderNodeQueue = &queue;
    scene.retainScene = [](SharedRendererScene*) { ++retains; };
    scene.releaseScene = [](SharedRendererScene*) { ++releases; };
    // Only the pointer value matters: both callbacks ignore their argument, and the scene data is
    // passed separately. The address is never read as a SharedRendererScene by this test.
    SharedRendererScene* fakeScene = reinterpret_cast<SharedRendererScene*>(&scene);
    RenderLoopContext* context = CreateRenderLoopContext(nullptr, fakeScene, scene, *loop);
    EXPECT_EQ(context, loop->m_Context);
    EXPECT_EQ(loop, context->m_Owner);
    EXPECT_EQ(&queue, context->m_Nodes);
    EXPECT_EQ(1, retains);
    // There are now two references, the loop's and this one. Releasing the slot drops the first
    // and empties the slot at once, while the scene is held until the second goes as well. That
    // lets a job finish with a context the loop has already given up.
    context->Retain(); // a job's reference
    ReleaseRenderLoopContext(*loop);
    EXPECT_EQ(nullptr, loop->m_Context);
    EXPECT_EQ(0, releases) << "the job still holds the context";
    context->Release();
    EXPECT_EQ(1, releases);
    ReleaseRenderLoopContext(*loop); // an empty slot
    EXPECT_EQ(nullptr, loop->m_Context);
}

namespace
{
    // The tests put a source node's queue key into m_Layer, so the logged number shows which
    // source ran and at which key.
    void RecordSource(const RenderNodeQueue& queue, uint32_t node, uint32_t, int)
    {
        g_Log.push_back("source " + std::to_string(queue.GetNode(node).m_Layer));
    }
}

TEST_F(RenderLoopFixture, SourceNodesRunBetweenObjectsByQueueKey)
{
    const LoopShaders& s = Shaders();
    SharedMaterialData* lit = Material(s.lit);
    SharedMaterialData* transparent = Material(s.transparent);
    const uint32_t a = AddNode(Vector3f(0, 0, -2), {{lit, 1000}});
    const uint32_t b = AddNode(Vector3f(0, 0, -3), {{lit, 2000}});
    const uint32_t c = AddNode(Vector3f(0, 0, -4), {{transparent, -1}});
    // The count is taken before any source node is added, because source nodes have to follow all
    // ordinary nodes in the queue: the first source node's index equals this count. A node added
    // in the wrong order would be taken for the other kind.
    queue.m_JobNodeCount = (int)queue.GetNodeCount();
    for (int key : {1500, 2100, 2600})
    {
        RenderNode& node = queue.GetNode(queue.AddNode());
        node.m_NodeKind = RenderNode::kNodeKindSource;
        node.m_Layer = key;
        node.m_DrawCallback = &RecordSource;
    }
    queue.m_SourceNodeCount = 3;

    RenderLoopContext& context = Context();
    BuildRenderObjectLists(context, ReplacementShaderRecord());
    EXPECT_EQ(2u, context.m_OpaqueObjects.size()) << "source nodes make no objects";
    Run(context, true);
    // A source runs before the first object with a higher queue: 1500 goes between 1000 and 2000.
    // Source 2100 has no opaque object after it and still runs at the end of the opaque part,
    // while 2600 is left for the transparent run.
    const std::vector<std::string> opaque = {"draw " + std::to_string(a), "source 1500", "draw " + std::to_string(b), "source 2100"};
    // The "apply" lines are dropped because only the place of the sources among the draws matters
    // here, not whether a source makes the loop apply a pass again.
    std::vector<std::string> drawsAndSources;
    for (const std::string& line : g_Log)
        if (line.rfind("apply", 0) != 0)
            drawsAndSources.push_back(line);
    EXPECT_EQ(opaque, drawsAndSources);

    g_Log.clear();
    Run(context, false);
    // Only 2600 runs here, before the object at queue 3000; 1500 and 2100 belong to the opaque run
    // and must not run a second time.
    EXPECT_EQ((std::vector<std::string>{"source 2600", "apply TBASE", "draw " + std::to_string(c)}), g_Log);

    // A caller that runs the sources itself: the loop leaves them alone.
    g_Log.clear();
    context.m_CallerFlag = true;
    Run(context, true);
    EXPECT_EQ((std::vector<std::string>{"draw " + std::to_string(a), "draw " + std::to_string(b)}), Draws());
    for (const std::string& line : g_Log)
        EXPECT_NE(0u, line.rfind("source", 0)) << line;
}

namespace
{
    void StepClear(Camera&, ShaderPassContext&) { g_Log.push_back("clear"); }
    void StepSetupTarget(Camera&, int flags) { g_Log.push_back("target " + std::to_string(flags)); }
    // The suffix is added to the line just logged, so each event shows whether the stereo cubemap
    // keyword was on in the pass context at that moment.
    void StepCommandBuffers(Camera&, int cameraEvent, ShaderPassContext& passContext)
    {
        g_Log.push_back("event " + std::to_string(cameraEvent));
        if (passContext.keywords.IsEnabled(kShaderKeywordStereoCubemapRenderOn))
            g_Log.back() += " cubemap";
    }
    void StepSkybox(Camera&, ShaderPassContext&) { g_Log.push_back("skybox"); }
}

// Every step the camera would take is replaced by a function that logs a line, so the sequence of
// the whole frame can be compared as text. The object lists are not built here: DoRenderLoop has
// to do it itself for the draws to appear.
TEST_F(RenderLoopFixture, DoRenderLoopRunsOpaqueSkyFiltersThenTransparentWithTheirEvents)
{
    const LoopShaders& s = Shaders();
    SharedMaterialData* lit = Material(s.lit);
    SharedMaterialData* transparent = Material(s.transparent);
    const uint32_t opaqueNode = AddNode(Vector3f(0, 0, -3), {{lit, -1}});
    const uint32_t transparentNode = AddNode(Vector3f(0, 0, -4), {{transparent, -1}});

    Camera* camera = CreateObjectFromCode<Camera>();
    RenderLoopCameraSteps steps;
    steps.clearTarget = &StepClear;
    steps.setupTarget = &StepSetupTarget;
    steps.runCommandBuffers = &StepCommandBuffers;
    steps.renderSkybox = &StepSkybox;
    // The steps are installed globally, not for one loop or camera, so they are replaced by an
    // empty set at the end; otherwise later tests would log through them.
    SetRenderLoopCameraSteps(steps);

    struct Case
    {
        int clearFlags;
        bool sky;
    };
    for (const Case c : {Case{Camera::kSkybox, true}, Case{Camera::kSolidColor, false}})
    {
        SCOPED_TRACE(c.clearFlags);
        camera->SetClearFlags(c.clearFlags);
        RenderLoopSceneData scene;
        scene.renderNodeQueue = &queue;
        scene.lights = &lights;
        CreateRenderLoopContext(camera, nullptr, scene, *loop);
        g_Log.clear();
        // Starts from true so that a pass through the loop that turned the switch off without
        // restoring it would be noticed.
        device.SetSRGBWrite(true);
        // A stereo cubemap render keeps its keyword everywhere but around the image filters.
        state.keywords.Enable(kShaderKeywordStereoCubemapRenderOn);
        CullResults results;
        DoRenderLoop(*loop, Camera::kRenderPathForward, results, nullptr, false, state);
        std::vector<std::string> expected = {"clear", "event 10 cubemap", "apply BASE", "draw " + std::to_string(opaqueNode), "event 11 cubemap"};
        // Events 14 and 15 enclose the sky and appear only with it; a camera that clears to a
        // solid colour has neither the sky nor its two events.
        if (c.sky)
            expected.insert(expected.end(), {"event 14 cubemap", "skybox", "event 15 cubemap"});
        // Events 12 and 13 carry no suffix, as the keyword is off around the image filters, and
        // event 16 shows that it is back before the transparent objects are drawn.
        expected.insert(expected.end(), {"event 12", "target 4", "event 13", "event 16 cubemap", "apply TBASE",
                                         "draw " + std::to_string(transparentNode), "event 17 cubemap"});
        EXPECT_EQ(expected, g_Log);
        EXPECT_TRUE(state.keywords.IsEnabled(kShaderKeywordStereoCubemapRenderOn));
        state.keywords.Disable(kShaderKeywordStereoCubemapRenderOn);
        EXPECT_TRUE(device.GetSRGBWrite()) << "the sRGB write switch is as it was";
        EXPECT_EQ(camera, loop->m_Context->m_Camera);
        ReleaseRenderLoopContext(*loop);
    }
    SetRenderLoopCameraSteps(RenderLoopCameraSteps());
    DestroySingleObject(camera);
}

// The subshader comes before the distance: the transparent node is nearest, 1 unit away, but
// matches subshader 1 and is drawn after the opaque nodes at 2 and 40 units, which match subshader
// 0.
TEST_F(RenderLoopFixture, ReplacementPassOrdersBySubshaderThenNearToFarAndClampsStaticBatchSlots)
{
    const LoopShaders& s = Shaders();
    SharedMaterialData* opaque = Material(s.lit);
    SharedMaterialData* transparent = Material(s.transparent);
    const uint32_t nearTransparent = AddNode(Vector3f(0, 0, -1), {{transparent, -1}});
    const uint32_t farOpaque = AddNode(Vector3f(0, 0, -40), {{opaque, -1}});
    const uint32_t nearOpaque = AddNode(Vector3f(0, 0, -2), {{opaque, -1}});
    RenderReplacementPassForScene(queue, Matrix4x4f(Matrix4x4f::kIdentity), s.replacement, "RenderType", state);
    const std::vector<std::string> ordered = {"draw " + std::to_string(nearOpaque), "draw " + std::to_string(farOpaque),
                                              "draw " + std::to_string(nearTransparent)};
    EXPECT_EQ(ordered, Draws());

    // A static batch of two submeshes from submesh 4: a third slot draws the last one.
    for (uint32_t i = 0; i < queue.GetNodeCount(); ++i)
        queue.GetNode(i).m_MaterialCount = 0;
    // Slots count up from submesh 4 and stop at the last of the batch's two: slot 0 gives 4, slot
    // 1 gives 5, and slot 2 is held at 5 as well. Without the limit it would reach submesh 6,
    // which lies outside this batch.
    const uint32_t batched = AddNode(Vector3f(0, 0, -3), {{opaque, -1}, {opaque, -1}, {opaque, -1}});
    queue.GetNode(batched).m_StaticBatchFirstSubMesh = 4;
    queue.GetNode(batched).m_StaticBatchSubMeshCount = 2;
    g_Log.clear();
    RenderReplacementPassForScene(queue, Matrix4x4f(Matrix4x4f::kIdentity), s.replacement, "RenderType", state);
    std::vector<std::string> draws = Draws();
    // All three slots belong to one node and have the same distance, so the check does not depend
    // on the order among them.
    std::sort(draws.begin(), draws.end());
    const std::string b = "draw " + std::to_string(batched);
    EXPECT_EQ((std::vector<std::string>{b + " sub 4", b + " sub 5", b + " sub 5"}), draws);

    // A scene without nodes draws nothing.
    RenderNodeQueue empty(kMemDefault);
    g_Log.clear();
    RenderReplacementPassForScene(empty, Matrix4x4f(Matrix4x4f::kIdentity), s.replacement, "RenderType", state);
    EXPECT_TRUE(g_Log.empty());
}

TEST_F(RenderLoopFixture, LeftoversOfADeferredPathDrawAsOpaqueWithoutClearing)
{
    const LoopShaders& s = Shaders();
    SharedMaterialData* lit = Material(s.lit);
    const uint32_t node = AddNode(Vector3f(0, 0, -3), {{lit, -1}});
    Camera* camera = CreateObjectFromCode<Camera>();
    RenderLoopCameraSteps steps;
    // The clear step is installed so that a clear would be seen: it would add a "clear" line,
    // which the expected log does not have.
    steps.clearTarget = &StepClear;
    steps.runCommandBuffers = &StepCommandBuffers;
    SetRenderLoopCameraSteps(steps);
    RenderLoopContext& context = Context();
    // Context() makes a context without a camera, so it is put in by hand. The context keeps only
    // this pointer, which is why the context is released before the camera is destroyed below.
    context.m_Camera = camera;
    BuildRenderObjectLists(context, ReplacementShaderRecord());
    CullResults results;

    dynamic_array<RenderObjectData> none(kMemTempAlloc);
    RenderForwardObjectsAfterDeferred(Camera::kRenderPathDeferred, context, results, none, state);
    EXPECT_TRUE(g_Log.empty()) << "an empty list draws nothing and fires no event";

    RenderForwardObjectsAfterDeferred(Camera::kRenderPathDeferred, context, results, context.m_OpaqueObjects, state);
    EXPECT_EQ((std::vector<std::string>{"event 10", "apply BASE", "draw " + std::to_string(node), "event 11"}), g_Log);
    SetRenderLoopCameraSteps(RenderLoopCameraSteps());
    ReleaseRenderLoopContext(*loop);
    DestroySingleObject(camera);
}

// Sixty objects with 0 to 6 lights each give 174 entries in all: eight full rounds of 21, then 0,
// 1, 2 and 3. If growing the buffer lost or mixed up a block, some object would get another number
// of additive draws.
TEST_F(RenderLoopFixture, EveryObjectKeepsItsOwnLightsWhileTheBlockBufferGrows)
{
    const LoopShaders& s = Shaders();
    SharedMaterialData* lit = Material(s.lit);
    const int kLights = 7, kObjects = 60;
    for (int l = 0; l < kLights; ++l)
        AddLight(kLightPoint, Vector3f(float(l), 1, -5), kLightRenderModeImportant);
    // Object i is lit by its first i % 7 lights: blocks of different sizes, more bytes than the
    // buffer reserves up front.
    lightStarts.push_back(0);
    for (int i = 0; i < kObjects; ++i)
    {
        AddNode(Vector3f(0, 0, -2.0f - i), {{lit, -1}});
        for (int l = 0; l < i % kLights; ++l)
            lightEntries.push_back({l, float(kLights - l)});
        // Closes object i's range and opens the next one. With the leading 0 this makes 61 offsets
        // for 60 objects, as the layout needs.
        lightStarts.push_back((uint32_t)lightEntries.size());
    }
    RenderLoopContext& context = Context();
    BuildRenderObjectLists(context, ReplacementShaderRecord());
    Run(context, true);
    std::map<std::string, int> drawsPerNode;
    for (const std::string& line : Draws())
        ++drawsPerNode[line];
    // Object 13, for example, has 13 % 7 = 6 lights and so 7 draws. An object that was not drawn
    // at all reads as 0 from the map and fails too, because even an object without lights has its
    // base draw.
    for (int i = 0; i < kObjects; ++i)
        EXPECT_EQ(1 + i % kLights, drawsPerNode["draw " + std::to_string(i)]) << "object " << i << ": a base draw and one per light";
}

// The run and its scratches are put together by hand, without drawing, so that the starting values
// of each scratch can be read before any work has changed them.
TEST_F(RenderLoopFixture, ScratchesStartWithTheSourceCursorAndQueueKeyOfTheirFirstEntry)
{
    const LoopShaders& s = Shaders();
    SharedMaterialData* lit = Material(s.lit);
    const int queues[] = {1000, 1000, 2000, 2000, 2450, 2450};
    for (int q : queues)
        AddNode(Vector3f(0, 0, -3), {{lit, q}});
    queue.m_JobNodeCount = (int)queue.GetNodeCount();
    for (int key : {1500, 2100})
    {
        // These source nodes get no draw callback, since nothing is drawn; only their number and
        // keys matter here.
        RenderNode& node = queue.GetNode(queue.AddNode());
        node.m_NodeKind = RenderNode::kNodeKindSource;
        node.m_Layer = key;
    }
    queue.m_SourceNodeCount = 2;
    RenderLoopContext& context = Context();
    BuildRenderObjectLists(context, ReplacementShaderRecord());
    ASSERT_EQ(6u, context.m_OpaqueObjects.size());

    ForwardShaderRenderLoop* run = ZOLVA_NEW(ForwardShaderRenderLoop, kMemTempJobAlloc)(context);
    run->m_Objects.assign(context.m_OpaqueObjects.begin(), context.m_OpaqueObjects.end());
    // The lists come out of BuildRenderObjectLists with no promised order, so the objects are
    // sorted by queue to make pass entry k stand for the kth queue value above.
    std::sort(run->m_Objects.begin(), run->m_Objects.end(), [](const RenderObjectData& a, const RenderObjectData& b) { return a.queue < b.queue; });
    for (uint32_t k = 0; k < 6; ++k)
        run->m_Passes.push_back(ForwardPassEntry{nullptr, k, ForwardPassEntry::kFirstPassOfObject});
    ForwardShaderRenderLoopScratch* scratches[3];
    for (ForwardShaderRenderLoopScratch*& scratch : scratches)
        scratch = ZOLVA_NEW(ForwardShaderRenderLoopScratch, kMemTempJobAlloc)(state, context);
    // Three scratches share the six entries, two each, so they begin at entries 0, 2 and 4.
    // Scratch 2 begins after an entry of queue 2000: source 1500 is already behind it and 2100
    // still ahead, which gives cursor first + 1 and key 2000.
    ForwardShaderRenderLoop::ScratchCallbacksJob job = {run, scratches, 3, 2, 0};
    ForwardShaderRenderLoop::PrepareScratchCallbacks(&job);
    // The source nodes follow the job nodes, so the number of job nodes, 6 here, is also the index
    // of the first source node.
    const uint32_t first = (uint32_t)queue.GetJobNodeCount();
    // Scratch 1 starts at queue 2000 having reached 1000: source 1500 is still ahead of it.
    const std::vector<std::pair<uint32_t, int>> expected = {{first, 0}, {first, 1000}, {first + 1, 2000}};
    std::vector<std::pair<uint32_t, int>> actual;
    for (ForwardShaderRenderLoopScratch* scratch : scratches)
        actual.emplace_back(scratch->m_SourceNodeCursor, scratch->m_QueueKey);
    EXPECT_EQ(expected, actual);

    // A caller that runs the sources keeps every cursor at the first source node.
    context.m_CallerFlag = true;
    // The same job runs again on the same scratches, and scratch 2 had already moved on by one, so
    // the cursor must be written anew even when the sources are left to the caller.
    ForwardShaderRenderLoop::PrepareScratchCallbacks(&job);
    for (ForwardShaderRenderLoopScratch* scratch : scratches)
        EXPECT_EQ(first, scratch->m_SourceNodeCursor);
    // Each scratch first lets go of what it holds and is then deleted under the same memory label
    // it was allocated with. The run is released last, after the scratches that worked on its
    // entries.
    for (ForwardShaderRenderLoopScratch* scratch : scratches)
    {
        scratch->Release();
        ZOLVA_DELETE(scratch, kMemTempJobAlloc);
    }
    run->Release();
}

TEST_F(RenderLoopFixture, PassMatricesGoToTheDeviceOrToEachEyeInSinglePassStereo)
{
    Camera* camera = CreateObjectFromCode<Camera>();
    Matrix4x4f pass(Matrix4x4f::kIdentity);
    // This single element makes the pass projection recognisable, so reading it back from the
    // device shows which of the camera's two projections was used.
    pass.Get(0, 0) = 3.0f;
    camera->SetPassProjectionMatrix(pass);
    // The prefix includes the opening bracket, so a call whose name merely starts the same way is
    // not counted.
    auto count = [this](const std::string& prefix) {
        return std::count_if(device.log.begin(), device.log.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    };

    device.log.clear();
    // With false the device gets the pass projection, and with true the camera's own.
    SetupCameraMatricesForPass(*camera, false);
    EXPECT_EQ(1, count("SetProjectionMatrix("));
    EXPECT_EQ(1, count("SetViewMatrix("));
    EXPECT_EQ(3.0f, device.GetProjectionMatrix().Get(0, 0)) << "the pass projection";
    SetupCameraMatricesForPass(*camera, true);
    EXPECT_EQ(camera->GetProjectionMatrix().Get(0, 0), device.GetProjectionMatrix().Get(0, 0)) << "the camera's projection";

    device.SetSinglePassStereo(1);
    device.log.clear();
    SetupCameraMatricesForPass(*camera, true);
    // In single-pass stereo all matrices go through the stereo setter, and the ordinary projection
    // setter must not be called at all. The log was cleared just before, so the earlier calls are
    // not counted.
    EXPECT_EQ(4, count("SetStereoMatrix("));
    EXPECT_EQ(0, count("SetProjectionMatrix("));
    device.SetSinglePassStereo(0);
    DestroySingleObject(camera);
}

// The nodes are in the scene's own queue and not in the fixture's. The scene starts with this
// test's reference, creating the context adds a second, and releasing the context has to bring the
// count back to one.
TEST_F(RenderLoopFixture, ASharedRendererSceneFeedsTheContextAndIsHeldUntilTheContextGoes)
{
    const LoopShaders& s = Shaders();
    SharedMaterialData* transparent = Material(s.transparent);
    SharedRendererScene* scene = NewSharedObject<SharedRendererScene>(kMemTempJobAlloc);
    RenderNodeQueue& nodes = scene->m_RenderNodeQueue;
    // Both nodes point at this one local slot, which the scene does not own. The pointers are
    // therefore taken out of the nodes before the scene's last reference is released.
    RenderNodeMaterial slot = {transparent, -1};
    // Two transparent nodes; the nearer one belongs to a sorting group placed far away.
    for (float z : {-2.0f, -6.0f})
    {
        RenderNode& node = nodes.GetNode(nodes.AddNode());
        node.m_WorldAABB = AABB(Vector3f(0, 0, z), Vector3f(0.5f, 0.5f, 0.5f));
        node.m_LightmapIndex = node.m_LightmapIndexDynamic = 0xFFFF;
        node.m_LightProbeProxyIndex = 0xFFFF;
        node.m_SortingKey = RendererData::kSortingKeyDefault;
        node.m_SortingGroup = RendererData::kSortingGroupNone;
        node.m_DrawCallback = &RecordDraw;
        node.m_Materials = &slot;
        node.m_MaterialCount = 1;
    }
    // The group's index is stored from bit 12 upwards, and index 0 refers to the first entry of
    // m_SortingGroupData. On its own distance of 2 this node would be drawn last; with its group's
    // centre 20 units away it is drawn first.
    nodes.GetNode(0).m_SortingGroup = 0u << 12;
    scene->m_SortingGroupData.push_back(SortingGroupRenderData{Vector3f(0, 0, -20), Vector3f(1, 1, 1), RendererData::kSortingKeyDefault});

    RenderLoopContext* context = CreateRenderLoopContext(nullptr, scene, GetRenderLoopSceneData(*scene), *loop);
    EXPECT_EQ(2, scene->GetRefCount());
    EXPECT_EQ(&nodes, context->m_Nodes);
    EXPECT_EQ(&scene->m_CommandBufferNodeQueue, context->m_CommandBufferNodes);
    context->m_TransparencySortMode = 1;
    BuildRenderObjectLists(*context, ReplacementShaderRecord());
    ASSERT_EQ(2u, context->m_TransparentObjects.size());
    RunForwardRenderLoop(*context, context->m_TransparentObjects, CullResults(), false, false, false, 0, state);
    // The grouped node sorts at its group's distance (20), behind the other node (6).
    EXPECT_EQ((std::vector<std::string>{"draw 0", "draw 1"}), Draws());

    ReleaseRenderLoopContext(*loop);
    EXPECT_EQ(1, scene->GetRefCount());
    for (uint32_t i = 0; i < nodes.GetNodeCount(); ++i)
    {
        nodes.GetNode(i).m_Materials = nullptr;
        nodes.GetNode(i).m_MaterialCount = 0;
    }
    scene->Release();
}

// The opaque sort gathers each entry's fields into a record before sorting: the order must be the
// one ForwardOpaqueLess defines over the objects and nodes themselves. Fields come from small
// ranges so that every step of the order (and the static-batch branch) decides some pairs.
TEST_F(RenderLoopFixture, GatheredOpaqueSortGivesTheOrderOfTheEntryComparison)
{
    // A null shader is among the choices, so the comparison also has to order objects that have
    // none.
    const Shader* shaders[] = {nullptr, Shaders().lit, Shaders().untagged};
    std::vector<RenderObjectData> objects;
    // A fixed seed gives the same objects on every run, so a failure can be repeated.
    uint32_t seed = 12345u;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1664525u + 1013904223u;
        // The lowest bits of such a generator repeat after very few steps, so eight of them are
        // dropped before the remainder is taken. The range must not be zero. The multiplication
        // above may overflow, which for unsigned values simply wraps.
        return (seed >> 8) % range;
    };
    const int kObjects = 400;
    for (int i = 0; i < kObjects; ++i)
    {
        const uint32_t index = AddNode(Vector3f(0, 0, -1.0f - (float)next(4)), {});
        RenderNode& node = queue.GetNode(index);
        node.m_StaticBatchSubMeshCount = next(4) == 0 ? 1 : 0;
        node.m_StaticBatchFirstSubMesh = (uint16_t)next(2);
        node.m_MeshID = (int)next(3) - 1;
        node.m_LightmapIndex = next(3) == 0 ? 0 : 0xFFFF;
        node.m_SortTieBreak = (uint16_t)next(2);
        RenderObjectData object = {};
        object.shader = const_cast<Shader*>(shaders[next(3)]);
        object.batchKey = next(3) << 20;
        object.nodeIndex = index;
        object.queue = (int16_t)(next(2) == 0 ? -5 : 2000 + (int)next(2));
        // Negative zero and zero compare equal but differ in their bits, so a sort that builds its
        // keys from the bits has to treat the two as one value to agree with the comparison.
        const float distances[] = {-3.0f, -0.0f, 0.0f, 0.5f, 16.0f, 80.0f, 144.0f};
        object.sortDistance = distances[next(7)];
        object.instancingKey = next(2);
        object.sortingKey = next(2);
        objects.push_back(object);
    }
    std::vector<ForwardPassEntry> entries;
    // The inner limit is drawn again on every check. Pass 0 is added for every object, pass 1 for
    // those where the second draw gives 1, and pass 2 cannot be reached as the limit is at most 2,
    // so each object has one or two entries.
    for (uint32_t i = 0; i < (uint32_t)kObjects; ++i)
        for (uint32_t pass = 0; pass < 1 + next(2); ++pass)
            entries.push_back(ForwardPassEntry{nullptr, i, pass | (pass == 0 ? (uint32_t)ForwardPassEntry::kFirstPassOfObject : 0u)});

    for (bool buckets : {false, true})
    {
        // The context points into the object vector and the queue's node array, so neither may
        // grow while it is in use.
        const ForwardSortContext context = {objects.data(), queue.GetNodes(), buckets};
        std::vector<ForwardPassEntry> sorted = entries;
        SortForwardOpaquePasses(context, sorted.data(), sorted.size());
        const auto less = [&context](const ForwardPassEntry& a, const ForwardPassEntry& b) { return ForwardOpaqueLess(context, a, b); };
        // Only the order is checked, not the exact sequence, so entries that the comparison treats
        // as equal may come out either way round.
        EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end(), less)) << "distance buckets " << buckets;
        // The same entries, each once.
        auto key = [](const ForwardPassEntry& e) { return std::make_pair(e.objectIndex, e.passInfo); };
        // A sort that lost an entry and repeated another could still be in order, so both sets are
        // sorted by object and pass and compared as well.
        std::vector<std::pair<uint32_t, uint32_t>> before, after;
        for (const ForwardPassEntry& e : entries)
            before.push_back(key(e));
        for (const ForwardPassEntry& e : sorted)
            after.push_back(key(e));
        std::sort(before.begin(), before.end());
        std::sort(after.begin(), after.end());
        EXPECT_EQ(before, after);
    }
    DetachMaterials();
}
