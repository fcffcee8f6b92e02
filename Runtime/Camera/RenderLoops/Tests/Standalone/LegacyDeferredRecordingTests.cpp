// The light pre-pass on the recording device with shaders made from source and a fake pass
// function: which objects the base pass draws and which it hands back, the base pass's stencil
// references and clears, the lights' stencil tests, the light buffer made on the first light and
// the fake buffer without lights, and the final pass drawing the same objects again. Runs in its
// own process: it starts the object layer and installs the main device.

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStackRenderingState.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/NodeBatcher.h"
#include "Runtime/Camera/RenderLoops/LegacyDeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/Tests/Standalone/RenderLoopTestNodes.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Camera/Tests/CameraTestObjects.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/RuntimeShader.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Shaders/SharedMaterialData.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Drives RenderLegacyDeferred over small node queues and checks it through two logs: g_PrePassLog
// takes the pass and draw callbacks in one sequence, and device.log takes device calls such as
// clears and stencil states. SetUp installs the device, managers, pass function and shaders as
// process-wide state, and TearDown takes them out again. A test adds its nodes before it calls
// Context, which builds the object lists from the queue as it then stands, and Run hands those
// lists to the path. The path draws only while a StandaloneCameraStackScope is alive; one test
// runs without it. The function here forwards the object layer hook to the mesh tests' version.
void EnsureObjectLayerForTests() { EnsureObjectLayerForMeshTests(); }

namespace
{
// Shared by both callbacks below, so the order of applies against draws can be compared as one
// list. It is global because the callbacks are plain functions without access to the fixture.
std::vector<std::string> g_PrePassLog;

// Stands in for the node batcher's pass function: it logs the pass name and binds nothing, so a
// test sees which pass was chosen for the draws that follow.
int PrePassRecordPass(SharedMaterialData&, ShaderPassContext&, Shader*, Glimra::Pass& pass, int, const RenderStateOverride*, Glimra::SubProgram**)
{
    g_PrePassLog.push_back("apply " + std::string(pass.m_Name.c_str()));
    return 0;
}

// Logs the node's index in the queue, which is the order of the AddNode calls, so "draw 2" means
// the third node added.
void PrePassRecordDraw(const RenderNodeQueue&, uint32_t node, uint32_t, int)
{
    g_PrePassLog.push_back("draw " + std::to_string(node));
}

// Builds one pass with a vertex stage only. The LightMode tag decides which part of the path picks
// the pass; the name is what turns up in the log as "apply NAME".
std::string PrePassPassSource(const char* name, const char* lightMode)
{
    return std::string("Pass\nName ") + name + "\nTag LightMode " + lightMode +
           "\nGLSL\n#version 300 es\n#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\nENDGLSL\nEndPass\n";
}

// Takes the current device out while the shader is created and puts the same one back afterwards.
// A failed creation is reported with the loader's error and returns null, but the device is still
// restored because EXPECT does not leave the function.
Shader* PrePassMakeShader(const std::string& source)
{
    // Programs load as for a device without a graphics API; the recording device draws.
    GfxDevice* drawing = GetGfxDevicePtr();
    SetGfxDevice(nullptr);
    std::string error;
    Shader* shader = CreateShaderFromSource(source.c_str(), &error);
    EXPECT_NE(nullptr, shader) << error;
    SetGfxDevice(drawing);
    return shader;
}

// Joins the camera test objects with the node queue helpers, and owns the recording device that
// the global device pointers refer to during a test.
class LegacyDeferredRecording : public CameraObjectsTest, public RenderLoopTestNodes
{
protected:
    LegacyDeferredRecording() : RenderLoopTestNodes(&PrePassRecordDraw), state(kMemDefault) {}

    void SetUp() override
    {
        CameraObjectsTest::SetUp();
        // The shader runtime and the global render state belong to the process and are not taken
        // down by TearDown, so the first test makes them and later ones find them ready.
        if (GetShaderKeywordCount() == 0)
            InitializeShaderRuntime();
        if (GetGlobalShaderRenderStatePtr() == nullptr)
            InitializeGlobalShaderRenderState();
        // Must come before the shaders are made, since PrePassMakeShader puts back whichever
        // device is current at its start.
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        InitBuiltinShaderParamValues(device.GetBuiltinParamValues());
        // Turns on the low 16 usage bits of every word in the table, so a format query on those
        // bits succeeds whatever the caps held before.
        for (uint32_t& word : GetGraphicsCaps().formatUsage)
            word |= 0xFFFFu;
        GetGraphicsCaps().npotRenderTextureSupport = 2;
        InitRenderBufferManager();
        SetNodeBatcherPassFunction(&PrePassRecordPass);
        g_PrePassLog.clear();
        graphics = CreateObjectFromCode<GraphicsSettings>();
        graphics->Reset();
        SetManagerInContext(ManagerContext::kGraphicsSettings, graphics);
        quality = CreateObjectFromCode<QualitySettings>();
        quality->Reset();
        SetManagerInContext(ManagerContext::kQualitySettings, quality);

        // One shader with both LightModes of the path. The forward shader below has neither, which
        // is why its objects come back as leftovers.
        prePass = PrePassMakeShader("Shader \"Test/PrePass\"\nSubShader\n" + PrePassPassSource("BASE", "PrePassBase") +
                                    PrePassPassSource("FINAL", "PrePassFinal") + "EndSubShader\n");
        forwardOnly = PrePassMakeShader("Shader \"Test/ForwardOnly\"\nSubShader\n" + PrePassPassSource("FWD", "ForwardBase") + "EndSubShader\n");
        // The lights are drawn with this shader, yet no expected log holds "apply LDR" or "apply
        // HDR": light draws do not go through the node batcher's pass function, so they are
        // checked through device.log instead.
        lighting = PrePassMakeShader("Shader \"Hidden/Test-PrePassLighting\"\nSubShader\n" + PrePassPassSource("LDR", "Always") +
                                     PrePassPassSource("HDR", "Always") + "EndSubShader\n");
        // Points the built-in lighting slot at the test's own shader, so the path makes its
        // lighting material from it without loading the real one.
        BuiltinShaderSettings& setting = graphics->GetBuiltinShaderSettings(GraphicsSettings::kLegacyDeferredLighting);
        setting.m_Mode = BuiltinShaderSettings::kModeBuiltin;
        setting.m_Shader = PPtr<Shader>(lighting);
        loop = CreateRenderLoop();
    }
    void TearDown() override
    {
        // The lighting material outlives a run of the path, so it is dropped here before its
        // shader is destroyed. The test without a camera stack also relies on this: it expects no
        // material, even when an earlier test in the process made one.
        CleanupLegacyDeferredMaterial();
        DeleteRenderLoop(loop);
        ReleaseMaterials();
        // The active lights were set up from the shared light data, so the list is emptied before
        // the references to that data are released.
        results.m_ActiveLights.Clear();
        for (SharedLightData* data : lightData)
            data->Release();
        for (Shader* shader : {prePass, forwardOnly, lighting})
            if (shader != nullptr)
                DestroySingleObject(shader);
        // The context slot is emptied before the object is destroyed, so the context never holds a
        // pointer to a dead manager.
        SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
        DestroySingleObject(quality);
        SetManagerInContext(ManagerContext::kGraphicsSettings, nullptr);
        DestroySingleObject(graphics);
        SetNodeBatcherPassFunction(nullptr);
        // The base class tears down while the render buffer manager and the device are still in
        // place; those two go last.
        CameraObjectsTest::TearDown();
        CleanupRenderBufferManager();
        // The device is a member of the fixture and dies with it, so neither global pointer may
        // keep its address.
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }

    // Nodes have to be in the queue before this call; one added later would be missing from
    // m_OpaqueObjects. The scene data points at the fixture's own queue and light list, which
    // therefore have to outlive the context. The rectangle's 64 by 64 matches the texture from
    // TargetCamera.
    RenderLoopContext& Context(Camera& camera)
    {
        RenderLoopSceneData scene;
        scene.renderNodeQueue = &queue;
        scene.lights = &results.m_ActiveLights;
        RenderLoopContext& context = *CreateRenderLoopContext(&camera, nullptr, scene, *loop);
        context.m_ViewMatrix = Matrix4x4f(Matrix4x4f::kIdentity);
        context.m_RenderRect[2] = context.m_RenderRect[3] = 64.0f;
        BuildRenderObjectLists(context, ReplacementShaderRecord());
        return context;
    }

    // A camera drawing into a 64x64 texture with depth and stencil.
    Camera& TargetCamera(int clearFlags)
    {
        RenderTexture& target = NewTexture(64, 64);
        target.SetDepthFormat(2);
        EXPECT_TRUE(target.Create());
        Camera& camera = CameraOnObject("Eye");
        camera.SetTargetTexture(&target);
        camera.SetClearFlags(clearFlags);
        return camera;
    }

    // Runs the path over the context's opaque list into the given outputs.
    void Run(RenderLoopContext& context, dynamic_array<RenderObjectData>& leftovers, RenderTexture*& depthTexture, bool& ownTarget)
    {
        // The depth-normals output is received but not passed on, because no test here looks at
        // it.
        RenderTexture* depthNormals = nullptr;
        RenderLegacyDeferred(context, context.m_OpaqueObjects, leftovers, results, depthTexture, depthNormals, ownTarget, state);
    }

    // The mask names the layers the light reaches: ~(1u << 8) lights all but layer 8, and ~0u
    // lights every layer. The mask is written to the active light after Setup, not to the shared
    // data. The pointer is kept in lightData so TearDown can release the reference.
    void AddDirectionalLight(uint32_t cullingMask)
    {
        SharedLightData* data = NewSharedObject<SharedLightData>(kMemDefault);
        data->ResetToDefaults();
        data->m_Type = kLightDirectional;
        data->Precalc();
        lightData.push_back(data);
        results.m_ActiveLights.lights.push_back(ActiveLight());
        results.m_ActiveLights.lights.back().Setup(*data);
        results.m_ActiveLights.lights.back().cullingMask = cullingMask;
    }

    // Picks the device calls that begin with the prefix, in call order. rfind with position 0 can
    // match only at the start of the line, so a prefix found further in does not count.
    std::vector<std::string> Lines(const char* prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : device.log)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }

    RecordingGfxDevice device;
    ShaderRenderState state;
    RenderLoop* loop = nullptr;
    CullResults results;
    std::vector<SharedLightData*> lightData;
    GraphicsSettings* graphics = nullptr;
    QualitySettings* quality = nullptr;
    Shader* prePass = nullptr;
    Shader* forwardOnly = nullptr;
    Shader* lighting = nullptr;
};
}

TEST_F(LegacyDeferredRecording, BaseAndFinalPassesDrawThePrePassObjectsAndHandBackTheRest)
{
    Camera& camera = TargetCamera(Camera::kDontClear);
    StandaloneCameraStackScope stack(camera);

    // Material() is an inherited helper that returns shared material data. Inside the fixture it
    // hides the class of the same name, which is why the class is written ::Material further down.
    SharedMaterialData* prePassMaterial = Material(prePass);
    SharedMaterialData* forwardMaterial = Material(forwardOnly);
    AddNode(Vector3f(0, 0, 3), {{prePassMaterial, -1}});  // 0: drawn by the path
    AddNode(Vector3f(0, 0, 4), {{forwardMaterial, -1}});  // 1: forward only
    AddNode(Vector3f(0, 0, 5), {{prePassMaterial, -1}});  // 2: drawn, layer 8
    queue.GetNode(2).m_Layer = 8;
    AddDirectionalLight(~(1u << 8));
    RenderLoopContext& context = Context(camera);
    ASSERT_EQ(3u, context.m_OpaqueObjects.size());

    dynamic_array<RenderObjectData> leftovers(kMemTempJobAlloc);
    RenderTexture* depthTexture = nullptr;
    bool ownTarget = false;
    // Making the target and the context may already have logged device calls; clearing here leaves
    // only those of the path, so clears[0] is its first clear.
    device.log.clear();
    Run(context, leftovers, depthTexture, ownTarget);

    ASSERT_EQ(1u, leftovers.size());
    EXPECT_EQ(1u, leftovers[0].nodeIndex) << "the forward-only object is handed back";
    // Base passes for objects 0 and 2 (with a stencil reference each), then the final passes.
    const std::vector<std::string> expected = {"apply BASE", "draw 0", "apply BASE", "draw 2", "apply FINAL", "draw 0", "draw 2"};
    // BASE is applied again for object 2, which carries its own stencil reference, while one FINAL
    // covers both draws. Node 1 leaves no line at all.
    EXPECT_EQ(expected, g_PrePassLog);

    // Clear flags 4: the normals texture clears colour only; the light buffer is cleared white.
    const std::vector<std::string> clears = Lines("Clear(");
    // An assertion that stops the test, because the next lines index the first two entries.
    // Further clears are allowed.
    ASSERT_GE(clears.size(), 2u);
    EXPECT_EQ(0u, clears[0].rfind("Clear(1, 0, 0, 0, 0", 0)) << clears[0];
    EXPECT_EQ(0u, clears[1].rfind("Clear(1, 1, 1, 1, 1", 0)) << clears[1];

    // Stencil references: object 0 (no layer bit) 0xC0, object 2 (layer 8 has bit 3) 0xC8; the light
    // tests equal to 0x80 with read mask 0x88 (it leaves out layer 8); then the stencil is off.
    std::vector<int> references;
    // The reference is the last argument of the logged call, so the text after the last ", " is
    // parsed; stoi stops at the first character that is not a digit. The numbers are read as
    // decimal: 192 in the log is 0xC0.
    for (const std::string& line : Lines("SetStencilState("))
        references.push_back(std::stoi(line.substr(line.rfind(", ") + 2)));
    // With read mask 0x88, object 0 gives 0xC0 & 0x88 = 0x80 and passes the light's equal test,
    // while object 2 gives 0xC8 & 0x88 = 0x88 and fails it. That is how the light is kept off
    // layer 8.
    const std::vector<int> wantReferences = {0xC0, 0xC8, 0x80, 0};
    EXPECT_EQ(wantReferences, references);
    ::Material* lightingMaterial = GetLegacyDeferredMaterial();
    ASSERT_NE(nullptr, lightingMaterial);
    // Shows that the material was made from the shader set in the graphics settings.
    EXPECT_EQ(lighting, lightingMaterial->GetShader());
}

TEST_F(LegacyDeferredRecording, WithoutLightsASixteenSquareFakeBufferIsClearedWhite)
{
    Camera& camera = TargetCamera(Camera::kSolidColor);
    StandaloneCameraStackScope stack(camera);
    AddNode(Vector3f(0, 0, 3), {{Material(prePass), -1}});
    RenderLoopContext& context = Context(camera);

    dynamic_array<RenderObjectData> leftovers(kMemTempJobAlloc);
    RenderTexture* depthTexture = nullptr;
    bool ownTarget = false;
    device.log.clear();
    Run(context, leftovers, depthTexture, ownTarget);
    EXPECT_TRUE(leftovers.empty());

    // Clear flags 2: the normals texture clears colour, depth and stencil; the fake buffer white.
    const std::vector<std::string> clears = Lines("Clear(");
    ASSERT_GE(clears.size(), 2u);
    EXPECT_EQ(0u, clears[0].rfind("Clear(7, 0, 0, 0, 0", 0)) << clears[0];
    EXPECT_EQ(0u, clears[1].rfind("Clear(1, 1, 1, 1, 1", 0)) << clears[1];
    // The fake buffer is looked up on the current camera stack, so this has to happen while the
    // scope above is still alive.
    RenderManager* manager = GetRenderManagerPtr();
    CameraStackRenderingState* current = manager != nullptr ? manager->GetCurrentCameraStack() : nullptr;
    ASSERT_NE(nullptr, current);
    RenderTexture* fake = current->GetExistingBuiltinTexture(kLegacyDeferredLightBufferTexture);
    ASSERT_NE(nullptr, fake);
    EXPECT_STREQ("Fake Light Buffer", fake->GetName());
    EXPECT_EQ(16, fake->GetDescriptor().width);
    EXPECT_EQ(16, fake->GetDescriptor().height);

    // The final pass still draws the object.
    EXPECT_EQ((std::vector<std::string>{"apply BASE", "draw 0", "apply FINAL", "draw 0"}), g_PrePassLog);
}

TEST_F(LegacyDeferredRecording, WithoutACameraStackEveryObjectIsHandedBackUndrawn)
{
    Camera& camera = TargetCamera(Camera::kSolidColor);
    AddNode(Vector3f(0, 0, 3), {{Material(prePass), -1}});
    AddNode(Vector3f(0, 0, 4), {{Material(forwardOnly), -1}});
    AddDirectionalLight(~0u);
    RenderLoopContext& context = Context(camera);
    ASSERT_EQ(nullptr, GetRenderManager().GetCurrentCameraStack());

    dynamic_array<RenderObjectData> leftovers(kMemTempJobAlloc);
    RenderTexture* depthTexture = nullptr;
    // Starts as true so that the check for false below proves the path wrote the output, rather
    // than left it as it was.
    bool ownTarget = true;
    // Read before the run, so the comparison holds whatever value the state starts with.
    const uint32_t stencilFlag = state.setStencilState;
    Run(context, leftovers, depthTexture, ownTarget);
    EXPECT_EQ(2u, leftovers.size());
    EXPECT_TRUE(g_PrePassLog.empty()) << "nothing drawn without the path's buffers";
    EXPECT_EQ(nullptr, depthTexture);
    EXPECT_FALSE(ownTarget);
    EXPECT_EQ(stencilFlag, state.setStencilState) << "the render state's stencil switch is put back";
    // A light is present, so the missing material shows that the path gave up before it reached
    // the lighting step.
    EXPECT_EQ(nullptr, GetLegacyDeferredMaterial());
}

// Leftovers put their depth in after the base pass (with their shadow casters) when the camera
// wants a depth texture, and only then: a leftover that receives no shadows is not drawn for a
// camera without one.
TEST_F(LegacyDeferredRecording, LeftoversDrawTheirDepthAfterTheBasePassWhenTheCameraWantsDepth)
{
    // The ShadowCaster pass is what lets a leftover write depth. The fixture's forwardOnly shader
    // has none, so this test needs a shader of its own.
    Shader* forwardWithCaster = PrePassMakeShader("Shader \"Test/ForwardCaster\"\nSubShader\n" + PrePassPassSource("FWD", "ForwardBase") +
                                                  PrePassPassSource("CASTER", "ShadowCaster") + "EndSubShader\n");
    ASSERT_NE(nullptr, forwardWithCaster);
    // The caps are global to the process, so the old value is kept and put back at the end for the
    // tests that follow.
    const bool depthTextures = GetGraphicsCaps().hasDepthTexture;
    GetGraphicsCaps().hasDepthTexture = true;
    AddNode(Vector3f(0, 0, 3), {{Material(prePass), -1}});            // 0: drawn by the path
    AddNode(Vector3f(0, 0, 4), {{Material(forwardWithCaster), -1}});  // 1: a leftover
    // Both rounds use the same two nodes, but each makes its own camera, stack scope and context.
    for (const bool wantsDepth : {true, false})
    {
        SCOPED_TRACE(wantsDepth ? "camera wants depth" : "camera wants no depth");
        Camera& camera = TargetCamera(Camera::kSolidColor);
        camera.SetDepthTextureMode(wantsDepth ? 1 : 0);
        StandaloneCameraStackScope stack(camera);
        RenderLoopContext& context = Context(camera);
        dynamic_array<RenderObjectData> leftovers(kMemTempJobAlloc);
        RenderTexture* depthTexture = nullptr;
        bool ownTarget = false;
        // SetUp clears this log only once per test, so without this line the second round would
        // also see the first round's entries.
        g_PrePassLog.clear();
        Run(context, leftovers, depthTexture, ownTarget);
        ASSERT_EQ(1u, leftovers.size());
        // With depth wanted, the full order is BASE, draw 0, CASTER, draw 1, FINAL, draw 0: the
        // leftover's depth goes in between the two passes. Without it the CASTER pair is missing
        // and nothing else changes.
        std::vector<std::string> expected = {"apply BASE", "draw 0"};
        if (wantsDepth)
            expected.insert(expected.end(), {"apply CASTER", "draw 1"});
        expected.insert(expected.end(), {"apply FINAL", "draw 0"});
        EXPECT_EQ(expected, g_PrePassLog);
    }
    GetGraphicsCaps().hasDepthTexture = depthTextures;
    DestroySingleObject(forwardWithCaster);
}
