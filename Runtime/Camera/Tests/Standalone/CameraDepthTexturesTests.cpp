// A camera's depth textures on the recording device: which textures a render makes for its depth
// texture mode, rendering path, soft particles and screen-space shadows; how each is made (pool
// description, name, point filtering, clear) and published as global textures between its
// command-buffer events; their return to the pool after the render; two cameras in one frame;
// command buffers finding them as built-in textures; a device without depth textures; the
// world-position texture of a stereo cube-map render; and a stereo camera's share of the eye
// texture. Runs in its own process: it installs the main device, the global render state, the
// pool and the hooks.

#include "Runtime/Camera/Camera.h"

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/CameraPropertyNames.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/StereoRenderDevice.h"
#include "Runtime/Camera/Tests/CameraTestObjects.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderingCommandBuffer.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderNameRegistry.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"
#include "Runtime/Shaders/Tests/Standalone/ShaderFromSource.h"

#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <string>
#include <vector>

// The camera fixtures need this function from the program they are linked into, and here it
// forwards to the mesh tests' start of the object layer. CameraRenderTests.cpp defines a function
// with the same signature, so the two files have to stay in separate programs, or the linker meets
// two definitions.
void EnsureObjectLayerForTests() { EnsureObjectLayerForMeshTests(); }

namespace
{
// What the render loop saw of the camera's depth textures.
struct DepthLoopView
{
    // Both pointers go on being read after the render has returned the textures. That works
    // because the pool keeps a returned texture as a free entry, so its descriptor, name and entry
    // state can be examined until CleanupRenderBufferManager runs in TearDown.
    RenderTexture* depth;
    RenderTexture* depthNormals;
    bool softParticles;
    uint32_t globalDepth; // "_CameraDepthTexture"'s texture id, 0 when unset
};
// Filled by DepthRecordingLoop, which is a plain function pointer and so has no fixture to write
// into. RenderOnce empties it before its render, which makes element 0 the view of that render.
std::vector<DepthLoopView> gDepthLoopViews;

// Looks a texture property up in the sheet of the global render state. A negative offset means the
// sheet has no value under that name, and that case is reported as id 0.
uint32_t DepthGlobalTextureID(int name)
{
    const ShaderRenderState& state = *GetGlobalShaderRenderStatePtr();
    const int offset = state.sheet.GetTextureValueOffset(name);
    if (offset < 0)
        return 0;
    // The sheet hands out the address of stored bytes, so the record is copied into a local
    // instead of being read through a cast pointer. This asks nothing of the alignment of the
    // stored value.
    TextureProperty value;
    std::memcpy(&value, state.sheet.GetValueAt(offset), sizeof(value));
    return value.textureID;
}

// Installed as the render loop, so it runs in the middle of Camera::Render. The snapshot has to be
// taken at that moment: by the time Render returns, the camera's depth texture pointers are null
// again.
void DepthRecordingLoop(Camera& camera, ShaderPassContext&, const CullResults&)
{
    gDepthLoopViews.push_back({camera.GetDepthTexture(), camera.GetDepthNormalsTexture(),
                               GetGlobalShaderRenderStatePtr()->keywords.IsEnabled(kShaderKeywordSoftParticlesOn),
                               DepthGlobalTextureID(CameraPropertyNames::CameraDepthTexture.index)});
}

// The recording device under the renderer value a test picks (it starts as Metal).
struct DepthRecordingDevice : RecordingGfxDevice
{
    // Lets one device act as OpenGL ES and as Metal within a single test. The value stays until
    // the next call, so a test that loops over renderers sets it for each case.
    void SetRenderer(int renderer) { m_Renderer = renderer; }
};

// The smallest source that gives a usable shader: one opaque subshader whose vertex stage writes a
// constant position. The tests look at recorded device calls and texture descriptions, so what it
// would draw has no influence on them.
const char* kDepthNormalsShaderSource = "Shader \"Test/DepthNormals\"\nSubShader\nTag RenderType Opaque\nPass\nVariant\nGLSL\n#version 300 es\n"
                                        "#ifdef VERTEX\nvoid main() { gl_Position = vec4(0.0); }\n#endif\nENDGLSL\nEndPass\nEndSubShader\n";

// The usual path of a test is TextureCamera for a camera with a target, then RenderOnce, which
// culls, renders and returns what DepthRecordingLoop saw, and then Lines for the device calls in
// between. Tests that call UpdateDepthTextures directly skip the end of a render, so they must
// call ReleaseDepthTextures themselves.
class CameraDepthTexturesTest : public CameraObjectsTest
{
protected:
    void SetUp() override
    {
        CameraObjectsTest::SetUp();
        // The keyword table and the global render state are made once per process and TearDown
        // leaves them in place. The two checks let later tests reuse them instead of initialising
        // them a second time.
        if (GetShaderKeywordCount() == 0)
            InitializeShaderRuntime();
        if (GetGlobalShaderRenderStatePtr() == nullptr)
            InitializeGlobalShaderRenderState();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        // The whole capability structure is copied before its first change. TearDown writes the
        // copy back, so a test may alter single fields, as the packed depth-stencil and format
        // usage tests do, without undoing them on a failed assertion.
        savedCaps = GetGraphicsCaps();
        // Sets the low sixteen usage bits of every format, so that a depth texture is not refused
        // for lack of format support. The test about unsupported devices then takes one bit of one
        // format away again.
        for (uint32_t& word : GetGraphicsCaps().formatUsage)
            word |= 0xFFFFu;
        GetGraphicsCaps().npotRenderTextureSupport = 2;
        GetGraphicsCaps().supportsRenderingPath3 = true;
        GetGraphicsCaps().hasDepthTexture = true;
        GetGraphicsCaps().hasPackedDepthTexture = true;
        // The pool is started after the device pointers and capabilities are set, since the
        // textures it hands out are made under both.
        InitRenderBufferManager();
        SetCameraRenderLoopFunction(&DepthRecordingLoop);
        gDepthLoopViews.clear();
        graphics = CreateObjectFromCode<GraphicsSettings>();
        graphics->Reset();
        SetManagerInContext(ManagerContext::kGraphicsSettings, graphics);
        quality = CreateObjectFromCode<QualitySettings>();
        quality->Reset();
        SetManagerInContext(ManagerContext::kQualitySettings, quality);
        // Keywords belong to the global state that outlives a test. Soft particles start switched
        // off, so that the flag recorded by the loop comes from the render under test and not from
        // an earlier one.
        GetGlobalShaderRenderStatePtr()->keywords.Disable(kShaderKeywordSoftParticlesOn);
    }
    void TearDown() override
    {
        // The manager lets go of its current camera before the base fixture destroys the cameras.
        // Otherwise it would keep a pointer to a destroyed object.
        GetRenderManager().SetCurrentCamera(nullptr);
        // The base fixture cleans up while settings, pool and device are still installed, so
        // whatever it destroys can still reach them. The steps after it take those away one by
        // one.
        CameraObjectsTest::TearDown();
        // A settings object is taken out of the manager context before it is destroyed, here and
        // for the quality settings below, so that no lookup in between can return a dead object.
        SetManagerInContext(ManagerContext::kGraphicsSettings, nullptr);
        DestroySingleObject(graphics);
        SetManagerInContext(ManagerContext::kQualitySettings, nullptr);
        DestroySingleObject(quality);
        if (depthNormalsShader != nullptr)
            DestroySingleObject(depthNormalsShader);
        SetCameraRenderLoopFunction(nullptr);
        // The pool is emptied while the recording device is still the current one, because its
        // textures were made on that device. Clearing the device pointers first would leave the
        // pool to release them without it.
        CleanupRenderBufferManager();
        GetGraphicsCaps() = savedCaps;
        SetGfxDevice(nullptr);
        SetRealGfxDevice(nullptr);
    }

    // Gives write access to the quality level in force. Changes need no undoing, because SetUp
    // makes a new QualitySettings object for each test.
    QualitySetting& Level() { return quality->m_QualitySettings[quality->m_CurrentQuality]; }
    // The getter returns a const reference, but the settings object itself was created here as a
    // mutable one, so writing through the cast is well defined. As this object is also the
    // installed manager, the camera sees the change at its next render.
    TierGraphicsSettings& Tier() { return const_cast<TierGraphicsSettings&>(graphics->GetActiveTierSettings()); }
    void UseDepthNormalsShader()
    {
        // The shader is made on the first call in a test and reused afterwards. The assertion
        // below leaves only this helper when creation fails, not the calling test, which then goes
        // on with the failure recorded.
        if (depthNormalsShader == nullptr)
        {
            std::string error;
            // The main device pointer is null while the shader is created, so creation does not go
            // through the recording device that way. It is put back before the result is asserted,
            // so a shader that fails to compile does not leave the test without a device.
            GfxDevice* drawing = GetGfxDevicePtr();
            SetGfxDevice(nullptr);
            depthNormalsShader = CreateShaderFromSource(kDepthNormalsShaderSource, &error);
            SetGfxDevice(drawing);
            ASSERT_NE(nullptr, depthNormalsShader) << error;
        }
        BuiltinShaderSettings& setting = graphics->GetBuiltinShaderSettings(GraphicsSettings::kDepthNormals);
        setting.m_Shader = depthNormalsShader;
        setting.m_Mode = BuiltinShaderSettings::kModeBuiltin;
    }
    // Everything screen-space shadows need except the directional light with shadows.
    void PrepareScreenSpaceShadows()
    {
        // These are the conditions that settings can express. The remaining one comes from the
        // culling results, where RenderOnce writes it when its directionalShadows argument is
        // true; with the settings alone, the case table expects no depth texture.
        Tier().useCascadedShadowMaps = true;
        graphics->GetBuiltinShaderSettings(GraphicsSettings::kScreenSpaceShadows).m_Mode = BuiltinShaderSettings::kModeBuiltin;
        Level().shadows = 2;
        Level().shadowDistance = 40.0f;
    }
    // The render manager's current camera, as while the manager renders it: pool textures of
    // size -1 take its pixel size.
    Camera& TextureCamera(const char* name, RenderTexture& target)
    {
        Camera& camera = CameraOnObject(name, Vector3f(0, 0, 0));
        camera.SetTargetTexture(&target);
        camera.CalculateImplicitAspect();
        return camera;
    }
    RenderTexture& Texture64()
    {
        // Creating the texture at once, not at its first use, puts the calls of its creation ahead
        // of the point where a test empties the device log.
        RenderTexture& texture = NewTexture(64, 64);
        texture.Create();
        return texture;
    }
    // One culled render of the camera; the loop's view is returned.
    DepthLoopView RenderOnce(Camera& camera, bool directionalShadows = false)
    {
        // Pool textures asked for with size -1 take the size of the manager's current camera, so
        // the camera has to be current before it renders. For a 64x64 target with a full viewport
        // this gives 64x64 depth textures.
        GetRenderManager().SetCurrentCamera(&camera);
        CullResults results;
        camera.Cull(results, 0);
        // Written between Cull and Render: culling fills the results, so an earlier value could be
        // overwritten, and a later one would miss the decision. It also spares the tests a real
        // shadow-casting light in the scene.
        results.m_ActiveLights.hasDirectionalShadows = directionalShadows;
        gDepthLoopViews.clear();
        camera.Render(results, *GetGlobalShaderRenderStatePtr(), 0);
        // An ASSERT cannot be used in a function that returns a value, so a loop that was not
        // reached is recorded as a failure and an empty view is returned. Its null pointers and
        // zero id then fail the caller's own checks without a crash.
        EXPECT_EQ(1u, gDepthLoopViews.size());
        return gDepthLoopViews.empty() ? DepthLoopView{} : gDepthLoopViews[0];
    }
    // Searching backwards from position 0 can only match at the very start of the line, which
    // makes this a prefix test. The result keeps the order of the log, and callers rely on that to
    // compare the places of calls.
    std::vector<std::string> Lines(const char* prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : device.log)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    // Returns the pool state of a texture, or 0 when the pointer is null or the texture has no
    // pool entry. The extra checks keep an expectation on a missing texture from dereferencing
    // null.
    static int EntryState(RenderTexture* texture)
    {
        RenderBufferTextureEntry* entry = texture != nullptr ? texture->GetTempBufferEntry() : nullptr;
        return entry != nullptr ? entry->m_State : 0;
    }

    // Being a member, the device is destroyed only after TearDown has cleared the global pointers
    // to it. The settings and shader pointers below are owned by the fixture and destroyed in
    // TearDown.
    DepthRecordingDevice device;
    GraphicsCaps savedCaps;
    GraphicsSettings* graphics = nullptr;
    QualitySettings* quality = nullptr;
    Shader* depthNormalsShader = nullptr;
};
}

// In path 1, bit 1 of the mode asks for the depth texture and bit 2 for depth-normals, so mode 3
// gives both. Soft particles are on there only with a depth texture and a perspective camera. In
// path 3 the mode does not matter in these cases: a depth texture appears just where depth-stencil
// cannot be read, and a depth-normals texture does not appear.
TEST_F(CameraDepthTexturesTest, TheModePathSoftParticlesAndScreenSpaceShadowsDecideTheTextures)
{
    struct Case
    {
        const char* what;
        int mode;
        int path;
        bool orthographic;
        bool softParticles;
        bool readableDepthStencil; // OpenGL ES packed depth-stencil textures
        int renderer;
        bool screenSpaceShadows; // every setting they need is on
        bool directionalShadows;
        bool expectDepth, expectDepthNormals, expectSoftParticles;
    };
    const int kGles = kGfxRendererOpenGLES3x;
    // Neighbouring rows differ in few inputs, so a failure points at one rule. The three shadow
    // rows all have mode 0: settings without the light give nothing, the light without the
    // settings gives nothing, and both together give the depth texture.
    const Case cases[] = {
        {"forward, mode 0", 0, 1, false, true, true, kGles, false, false, false, false, false},
        {"forward, depth", 1, 1, false, false, true, kGles, false, false, true, false, false},
        {"forward, depth, soft particles", 1, 1, false, true, true, kGles, false, false, true, false, true},
        {"forward orthographic: no soft particles", 1, 1, true, true, true, kGles, false, false, true, false, false},
        {"forward, depth-normals only", 2, 1, false, true, true, kGles, false, false, false, true, false},
        {"forward, both", 3, 1, false, false, true, kGles, false, false, true, true, false},
        {"forward, shadow settings without a shadowed light", 0, 1, false, false, true, kGles, true, false, false, false, false},
        {"forward, screen-space shadows", 0, 1, false, false, true, kGles, true, true, true, false, false},
        {"forward, a shadowed light alone", 0, 1, false, false, true, kGles, false, true, false, false, false},
        {"deferred, readable depth-stencil", 3, 3, false, false, true, kGles, false, false, false, false, false},
        {"deferred, no readable depth-stencil", 2, 3, false, false, false, kGles, false, false, true, false, false},
        {"deferred on Metal: always readable", 1, 3, false, false, false, kGfxRendererMetal, false, false, false, false, false},
        {"deferred, soft particles without a texture", 0, 3, false, true, true, kGles, false, false, false, false, true},
    };
    UseDepthNormalsShader();
    RenderTexture& target = Texture64();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new camera per row keeps the outcome of one render from carrying over to the next
        // through the camera. The settings, capabilities and device are shared, so the lines below
        // write each value a row depends on, including those equal to the default.
        Camera& camera = TextureCamera(c.what, target);
        camera.SetDepthTextureMode(c.mode);
        camera.SetRenderingPath(c.path);
        camera.SetOrthographic(c.orthographic);
        Level().softParticles = c.softParticles;
        GetGraphicsCaps().hasPackedDepthTexture = c.readableDepthStencil;
        device.SetRenderer(c.renderer);
        // PrepareScreenSpaceShadows leaves its switches on in the shared settings. Turning
        // cascades and shadows off first keeps a row after a shadow row from inheriting them.
        Tier().useCascadedShadowMaps = false;
        Level().shadows = 0;
        if (c.screenSpaceShadows)
            PrepareScreenSpaceShadows();
        const DepthLoopView view = RenderOnce(camera, c.directionalShadows);
        EXPECT_EQ(c.expectDepth, view.depth != nullptr);
        EXPECT_EQ(c.expectDepthNormals, view.depthNormals != nullptr);
        EXPECT_EQ(c.expectSoftParticles, view.softParticles);
        // The render hands them back.
        EXPECT_EQ(nullptr, camera.GetDepthTexture());
        // DepthLoopView still holds the addresses seen during the render, so these two checks have
        // to ask the camera itself whether it let go of its textures.
        EXPECT_EQ(nullptr, camera.GetDepthNormalsTexture());
    }
}

TEST_F(CameraDepthTexturesTest, EachTextureIsMadeClearedAndPublishedBetweenItsEventsThenReturned)
{
    UseDepthNormalsShader();
    RenderTexture& target = Texture64();
    Camera& camera = TextureCamera("both", target);
    camera.SetDepthTextureMode(3);
    // Each event's buffer clears depth to its own value, so the log shows where it ran.
    const float eventDepths[4] = {0.125f, 0.25f, 0.375f, 0.5f};
    for (int event = 0; event < 4; ++event)
    {
        // The buffer is handed to the camera's list for the event and the test does not delete it.
        // Clearing depth without colour is recorded with bits 2 and a zero colour, so event 0
        // shows up as a line starting "Clear(2, 0, 0, 0, 0, 0.125".
        RenderingCommandBuffer* buffer = ZOLVA_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer);
        buffer->ClearRenderTarget(true, false, ColorRGBAf(0, 0, 0, 0), eventDepths[event]);
        camera.GetRenderEventBuffers(event).push_back(buffer);
    }
    // Emptied after all set-up, so the clears examined below come from the render alone.
    device.log.clear();
    const DepthLoopView view = RenderOnce(camera);
    ASSERT_NE(nullptr, view.depth);
    ASSERT_NE(nullptr, view.depthNormals);

    const RenderTextureDescriptor& depth = view.depth->GetDescriptor();
    // Format 1 is the depth format, the same value the test of devices without depth textures
    // looks up. The depth-normals texture has colour format 0 instead and carries its own depth
    // buffer.
    EXPECT_EQ(1, depth.colorFormat);
    EXPECT_EQ(2, depth.depthBufferFormat);
    EXPECT_EQ(64, depth.width) << "the camera's pixel size";
    EXPECT_EQ(64, depth.height);
    EXPECT_STREQ("Camera DepthTexture", view.depth->GetName());
    EXPECT_EQ(0, view.depth->GetFilterMode());
    const RenderTextureDescriptor& normals = view.depthNormals->GetDescriptor();
    EXPECT_EQ(0, normals.colorFormat);
    EXPECT_EQ(2, normals.depthBufferFormat);
    EXPECT_STREQ("Camera DepthNormalsTexture", view.depthNormals->GetName());
    EXPECT_EQ(0, view.depthNormals->GetFilterMode());
    // Each texture is published under two names, the current camera's and the last camera's, and
    // both must hold the same id. The first is checked from inside the loop, the others from the
    // state left behind by the render.
    EXPECT_EQ(view.depth->GetUnscaledTextureID(), view.globalDepth);
    EXPECT_EQ(view.depth->GetUnscaledTextureID(), DepthGlobalTextureID(CameraPropertyNames::LastCameraDepthTexture.index));
    EXPECT_EQ(view.depthNormals->GetUnscaledTextureID(), DepthGlobalTextureID(CameraPropertyNames::CameraDepthNormalsTexture.index));
    EXPECT_EQ(view.depthNormals->GetUnscaledTextureID(), DepthGlobalTextureID(CameraPropertyNames::LastCameraDepthNormalsTexture.index));

    // Depth: white clear, events 0 and 1; depth-normals: (0.5, 0.5, 1, 1), events 2 and 3.
    std::vector<std::string> clears = Lines("Clear(");
    // Gives the place of the first clear with this prefix, or -1 when there is none. None of the
    // four event depths is a prefix of another when printed, so a lookup cannot hit the wrong
    // event.
    auto at = [&](const std::string& prefix) {
        for (size_t i = 0; i < clears.size(); ++i)
            if (clears[i].rfind(prefix, 0) == 0)
                return (int)i;
        return -1;
    };
    // The recorded fields are the buffer bits, four colour components, depth and stencil. Bits 7
    // are colour (1), depth (2) and stencil (4) together, so this is a full clear to white with
    // depth 1.
    const int white = at("Clear(7, 1, 1, 1, 1, 1, 0)");
    const int e0 = at("Clear(2, 0, 0, 0, 0, 0.125"), e1 = at("Clear(2, 0, 0, 0, 0, 0.25"), e2 = at("Clear(2, 0, 0, 0, 0, 0.375"),
              e3 = at("Clear(2, 0, 0, 0, 0, 0.5");
    const int normalsClear = at("Clear(7, 0.5, 0.5, 1, 1, 1, 0)");
    // A clear that is missing has index -1. White must be at least 0 and every later index greater
    // than the one before, so one missing entry is enough to fail the whole chain.
    EXPECT_TRUE(white >= 0 && white < e0 && e0 < e1 && e1 < normalsClear && normalsClear < e2 && e2 < e3) << ::testing::PrintToString(clears);

    // After the render both went back to the pool.
    EXPECT_EQ(kRenderBufferEntryFree, EntryState(view.depth));
    EXPECT_EQ(kRenderBufferEntryFree, EntryState(view.depthNormals));
}

TEST_F(CameraDepthTexturesTest, TheSecondCameraOfAFramePublishesItsOwnTexture)
{
    // The two sizes differ on purpose. The first texture is back in the pool when the second
    // camera renders, and with equal sizes the pool could hand out the same one, which would leave
    // nothing to tell the two published ids apart.
    RenderTexture& small = NewTexture(32, 16);
    small.Create();
    RenderTexture& large = Texture64();
    Camera& first = TextureCamera("first", small);
    Camera& second = TextureCamera("second", large);
    first.SetDepthTextureMode(1);
    second.SetDepthTextureMode(1);
    const DepthLoopView a = RenderOnce(first);
    ASSERT_NE(nullptr, a.depth);
    EXPECT_EQ(32, a.depth->GetDescriptor().width);
    EXPECT_EQ(kRenderBufferEntryFree, EntryState(a.depth));
    const DepthLoopView b = RenderOnce(second);
    ASSERT_NE(nullptr, b.depth);
    EXPECT_NE(a.depth, b.depth) << "sizes differ";
    EXPECT_EQ(64, b.depth->GetDescriptor().width);
    EXPECT_EQ(b.depth->GetUnscaledTextureID(), DepthGlobalTextureID(CameraPropertyNames::CameraDepthTexture.index));
}

TEST_F(CameraDepthTexturesTest, InvalidCamerasAndDevicesWithoutDepthTexturesMakeNone)
{
    RenderTexture& target = Texture64();
    Camera& camera = TextureCamera("asks", target);
    // UpdateDepthTextures is called directly in this test, so nothing else makes the camera
    // current and nothing releases the textures afterwards. This line does the first, and
    // ReleaseDepthTextures at the end does the second.
    GetRenderManager().SetCurrentCamera(&camera);
    camera.SetDepthTextureMode(1);
    CullResults results;
    camera.Cull(results, 0);
    ShaderRenderState& state = *GetGlobalShaderRenderStatePtr();
    SharedRendererScene* scene = results.GetOrCreateScene();

    // Not valid to render: a viewport of zero width, a far plane not beyond the near one.
    camera.SetNormalizedViewportRect(Rectf(0, 0, 0, 1));
    camera.UpdateDepthTextures(results, scene, state, 0);
    EXPECT_EQ(nullptr, camera.GetDepthTexture());
    camera.SetNormalizedViewportRect(Rectf(0, 0, 1, 1));
    // Near and far are both 5, the border case: the far plane has to lie strictly beyond the near
    // one. Sensible distances are put back before the format check, so that the format is the only
    // reason left for a refusal.
    camera.SetNear(5.0f);
    camera.SetFar(5.0f);
    camera.UpdateDepthTextures(results, scene, state, 0);
    EXPECT_EQ(nullptr, camera.GetDepthTexture());
    camera.SetNear(0.3f);
    camera.SetFar(100.0f);

    // A device that cannot render the depth format: one warning per camera, no texture.
    const uint32_t depthFormat = ToInt(GetGraphicsFormatForRenderTextureFormat(RenderTextureFormat(1), false));
    // Only the render bit of this one format is removed, leaving its other uses and all other
    // formats as they were.
    GetGraphicsCaps().formatUsage[depthFormat] &= ~kFormatUsageRender;
    {
        LogCapture log;
        // Updating twice is what shows that the warning is given once: the second call finds the
        // same obstacle but must leave the count at 1.
        camera.UpdateDepthTextures(results, scene, state, 0);
        camera.UpdateDepthTextures(results, scene, state, 0);
        EXPECT_EQ(nullptr, camera.GetDepthTexture());
        EXPECT_EQ(1u, log.Count());
        ASSERT_TRUE(log.Last().has_value());
        EXPECT_NE(std::string::npos, log.Last()->message.find("Camera 'asks' needs a depth texture")) << log.Last()->message;
    }
    GetGraphicsCaps().formatUsage[depthFormat] |= kFormatUsageRender;
    // The same camera gets its texture as soon as the format can be rendered, so the earlier
    // refusal silences the warning without blocking later attempts.
    camera.UpdateDepthTextures(results, scene, state, 0);
    EXPECT_NE(nullptr, camera.GetDepthTexture());
    camera.ReleaseDepthTextures();
    EXPECT_EQ(nullptr, camera.GetDepthTexture());
}

TEST_F(CameraDepthTexturesTest, CommandBuffersFindTheRenderingCamerasDepthTextures)
{
    UseDepthNormalsShader();
    RenderTexture& target = Texture64();
    Camera& camera = TextureCamera("built-ins", target);
    GetRenderManager().SetCurrentCamera(&camera);
    camera.SetDepthTextureMode(3);
    CullResults results;
    camera.Cull(results, 0);
    ShaderRenderState& state = *GetGlobalShaderRenderStatePtr();
    // No camera stack is open in this test, so the current target is set by hand. Built-in type 2
    // is expected to return exactly this texture further down.
    camera.SetCurrentTargetTexture(&target);
    // Metal keeps the last depth texture active; OpenGL ES gets the camera's target back.
    // The surfaces of the last target set-up (load and store actions left out).
    auto lastTargets = [this] { return std::regex_replace(Lines("SetRenderTargetsImpl(").back(), std::regex(" L[0-9]+ S[0-9]+"), ""); };
    // Gives the reference line for the comparisons below. It also makes sure that at least one
    // target set-up is in the log, because lastTargets takes the last element of a list that must
    // not be empty.
    RenderTexture::SetActive(&target);
    const std::string targetActive = lastTargets();
    camera.UpdateDepthTextures(results, results.GetOrCreateScene(), state, 0);
    EXPECT_NE(targetActive, lastTargets());
    device.SetRenderer(kGfxRendererOpenGLES3x);
    // This second update begins with the textures of the first still held by the camera, and it
    // must end with the camera's target active again.
    camera.UpdateDepthTextures(results, results.GetOrCreateScene(), state, 0);
    EXPECT_EQ(targetActive, lastTargets());
    ASSERT_NE(nullptr, camera.GetDepthTexture());
    ASSERT_NE(nullptr, camera.GetDepthNormalsTexture());
    EXPECT_EQ(camera.GetDepthTexture(), camera.GetBuiltinRenderTexture(3));
    EXPECT_EQ(camera.GetDepthNormalsTexture(), camera.GetBuiltinRenderTexture(4));
    EXPECT_EQ(&target, camera.GetBuiltinRenderTexture(2));
    EXPECT_EQ(nullptr, camera.GetBuiltinRenderTexture(5)) << "outside a stack";

    // A buffer run while the camera is current resolves type 3 to its depth texture.
    RenderManager& manager = GetRenderManager();
    // The stack-local command buffer is resolved against whichever camera the manager holds, so
    // the camera is made current around Prepare and the earlier one is put back afterwards.
    Camera* previous = manager.GetCurrentCamera();
    manager.SetCurrentCamera(&camera);
    RenderingCommandBuffer buffer(kMemRenderer);
    CommandBufferState resolved;
    resolved.Prepare(buffer, nullptr, nullptr, nullptr);
    EXPECT_EQ(camera.GetDepthTexture(), resolved.builtinTargets[3]);
    EXPECT_EQ(camera.GetDepthNormalsTexture(), resolved.builtinTargets[4]);
    // The resolved state is destroyed before the camera releases its textures, so it does not
    // outlast the targets it refers to.
    resolved.Destroy();
    manager.SetCurrentCamera(previous);
    camera.ReleaseDepthTextures();
}

TEST_F(CameraDepthTexturesTest, TheStereoCubeMapWorldTextureFallsBackToDiffuseOnceWithAnError)
{
    // The mapper is how a shader is found by name. This test installs its own with a single entry,
    // which makes the proper shader impossible to find and "Diffuse" the only name that succeeds.
    ScriptMapper* mapper = CreateObjectFromCode<ScriptMapper>();
    SetManagerInContext(ManagerContext::kScriptMapper, mapper);
    UseDepthNormalsShader(); // any shader serves as "Diffuse"
    mapper->GetShaders().m_ObjectToName[PPtr<Shader>(depthNormalsShader)] = "Diffuse";
    // The entry above was written straight into the object-to-name map, so the index used for
    // lookups by name has to be rebuilt, or "Diffuse" would not be found.
    mapper->GetShaders().RebuildNameIndex();

    RenderTexture& target = Texture64();
    Camera& camera = TextureCamera("ods", target);
    GetRenderManager().SetCurrentCamera(&camera);
    ShaderRenderState& state = *GetGlobalShaderRenderStatePtr();
    CullResults results;
    camera.Cull(results, 0);
    {
        LogCapture log;
        // The log is emptied just before the call, so the single clear to (0, 0, 0, 1) counted
        // below belongs to this first texture.
        device.log.clear();
        camera.RenderODSWorldTexture(results, results.GetOrCreateScene(), state, 0);
        EXPECT_EQ(1u, log.Count());
        EXPECT_TRUE(log.Contains(kLogTypeError, "Unable to find ODSWorldTexture shader"));
        RenderTexture* world = camera.GetODSWorldTexture();
        ASSERT_NE(nullptr, world);
        EXPECT_EQ(11, world->GetDescriptor().colorFormat);
        EXPECT_STREQ("Camera ODSWorldTexture", world->GetName());
        EXPECT_EQ(world->GetUnscaledTextureID(), DepthGlobalTextureID(CameraPropertyNames::CameraODSWorldTexture.index));
        EXPECT_EQ(1u, Lines("Clear(7, 0, 0, 0, 1, 1, 0)").size());
        // The shader found is kept: no second error, and the texture is replaced in place.
        camera.RenderODSWorldTexture(results, results.GetOrCreateScene(), state, 0);
        EXPECT_EQ(1u, log.Count());
        // A taken entry shows that after the second call the camera holds a live pool texture and
        // not one that was already given back.
        EXPECT_EQ(kRenderBufferEntryTaken, EntryState(camera.GetODSWorldTexture()));
    }
    // A render with the stereo cube-map keyword makes one and hands it back with the others.
    state.keywords.Enable(kShaderKeywordStereoCubemapRenderOn);
    device.log.clear();
    gDepthLoopViews.clear();
    // Render is called directly because the culling results already exist. The texture from the
    // calls above is still on the camera at this point, and exactly one new clear and a null
    // pointer afterwards are expected.
    camera.Render(results, state, 0);
    state.keywords.Disable(kShaderKeywordStereoCubemapRenderOn);
    EXPECT_EQ(1u, Lines("Clear(7, 0, 0, 0, 1, 1, 0)").size());
    EXPECT_EQ(nullptr, camera.GetODSWorldTexture());

    SetManagerInContext(ManagerContext::kScriptMapper, nullptr);
    DestroySingleObject(mapper);
}

namespace
{
// A 64x64 display that reports itself as stereo. It is installed together with the stereo device
// so that the camera passes its GetStereoEnabled check.
class DepthStereoScreen : public ScreenManager
{
public:
    int GetWidth() override { return 64; }
    int GetHeight() override { return 64; }
    bool IsStereoDisplay() override { return true; }
};

// Describes an eye texture of the test's choosing.
class DepthStereoDevice : public StereoRenderDevice
{
public:
    bool IsActive() const override { return true; }
    float GetFieldOfView() const override { return 90.0f; }
    // There is no actual eye texture: the depth textures take their size and layout from the
    // description below, so a null here does not stop them from being made.
    RenderTexture* GetEyeTexture(int) const override { return nullptr; }
    bool GetEyeTextureDesc(RenderTextureDescriptor& desc) const override
    {
        desc = eye;
        return true;
    }
    float BeginCamera(Camera&, int, int, const Rectf&) override { return 1.0f; }
    bool WantsCombinedCull() const override { return false; }
    Matrix4x4f GetCullingView() const override { return Matrix4x4f(Matrix4x4f::kIdentity); }
    Matrix4x4f GetCullingProjection() const override { return Matrix4x4f(Matrix4x4f::kIdentity); }
    void BeginEye(int, int) override {}
    void EndEye(int) override {}

    // Written by the test between updates, and handed out as it stands by GetEyeTextureDesc.
    RenderTextureDescriptor eye;
};
}

TEST_F(CameraDepthTexturesTest, AStereoCameraTakesItsShareOfTheEyeTexture)
{
    // Screen and stereo device live on the stack of this test while global pointers refer to them,
    // so both pointers have to be reset before the function ends.
    DepthStereoScreen screen;
    ScreenManager* savedScreen = GetScreenManagerPtr();
    SetScreenManager(&screen);
    DepthStereoDevice stereo;
    // Odd sizes make the rounding visible: plain truncation would give 50 and 45 where 51 and 46
    // are expected.
    stereo.eye.width = 101;
    stereo.eye.height = 61;
    // Chosen to differ from the 2 of the depth texture, so the checks can tell that the
    // depth-normals texture copies the eye's depth format while the depth texture does not.
    stereo.eye.depthBufferFormat = 1;
    GetGraphicsCaps().shaderCaps |= kShaderCapTextureArrays;
    UseDepthNormalsShader();

    RenderTexture& target = Texture64();
    Camera& camera = TextureCamera("stereo", target);
    // A game camera outside play does not count as stereo even with an active device, so the
    // camera is given the VR type.
    camera.SetCameraType(Camera::kCameraTypeVR);
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 0.75f));
    camera.SetDepthTextureMode(3);
    GetRenderManager().SetCurrentCamera(&camera);
    CullResults results;
    camera.Cull(results, 0);
    ShaderRenderState& state = *GetGlobalShaderRenderStatePtr();

    struct Case
    {
        int eyeDimension;
        int expectDimension, expectVolumeDepth;
    };
    // Dimension 2 is a plain texture with one slice, dimension 5 an array with two, one for each
    // eye. The depth textures must follow the eye texture in this.
    for (const Case& c : {Case{2, 2, 1}, Case{5, 5, 2}})
    {
        SCOPED_TRACE(c.eyeDimension);
        stereo.eye.dimension = c.eyeDimension;
        SetStereoRenderDevice(&stereo);
        ASSERT_TRUE(camera.GetStereoEnabled());
        camera.UpdateDepthTextures(results, results.GetOrCreateScene(), state, 0);
        // The device is uninstalled before the assertions, because a failed ASSERT returns at once
        // and would leave the global pointer aimed at a local object.
        SetStereoRenderDevice(nullptr);
        ASSERT_NE(nullptr, camera.GetDepthTexture());
        ASSERT_NE(nullptr, camera.GetDepthNormalsTexture());
        const RenderTextureDescriptor& depth = camera.GetDepthTexture()->GetDescriptor();
        const RenderTextureDescriptor& normals = camera.GetDepthNormalsTexture()->GetDescriptor();
        // 101 x 0.5 = 50.5 and 61 x 0.75 = 45.75, both rounded half up.
        EXPECT_EQ(51, depth.width);
        EXPECT_EQ(46, depth.height);
        EXPECT_EQ(c.expectDimension, depth.dimension);
        EXPECT_EQ(c.expectVolumeDepth, depth.volumeDepth);
        EXPECT_EQ(2, depth.depthBufferFormat) << "the depth texture keeps its own depth format";
        EXPECT_EQ(51, normals.width);
        EXPECT_EQ(c.expectDimension, normals.dimension);
        EXPECT_EQ(1, normals.depthBufferFormat) << "the eye texture's depth format";
        // Without a render nothing returns these textures, and the next case should begin with a
        // camera that holds none.
        camera.ReleaseDepthTextures();
    }
    SetScreenManager(savedScreen);
}
