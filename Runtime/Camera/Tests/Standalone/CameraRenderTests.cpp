// Camera renders on the recording device: clears by clear flags as recorded calls, cameras with
// their own viewports, the render loop reached once per camera with its culling results, the
// script messages around a render, the camera globals (degenerate clip distances included), the
// device state put back after a stand-alone render, camera stacks and their target types, and
// target textures released under a camera. Runs in its own process: it installs the main device,
// the global render state, the temporary pool and the render hooks.

#include "Runtime/Camera/Camera.h"

#include "Runtime/BaseClasses/LaterSubsystemClasses.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/CameraStackRenderingState.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/StereoRenderDevice.h"
#include "Runtime/Camera/Tests/CameraTestObjects.h"
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/RenderBufferManager.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/RenderingCommandBuffer.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"
#include "Runtime/Shaders/ShaderPropertySheet.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Transform/Transform.h"

#include "Runtime/Graphics/Mesh/Tests/MeshTestEnvironment.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

// The camera fixtures' start of the object layer, in this program of its own.
void EnsureObjectLayerForTests() { EnsureObjectLayerForMeshTests(); }

namespace
{
// The colour-space hook is a plain function pointer and cannot carry state, so its answer is kept
// in this global, which SetUp puts back to 0.
int gCameraRenderColorSpace = 0;
int CameraRenderColorSpaceQuery() { return gCameraRenderColorSpace; }

// What the installed render loop saw.
struct LoopCall
{
    std::string camera;
    // Kept as an address to compare with null, not to be followed: the culling results may be gone
    // once the render is over. Whatever is needed from them, such as the valid flag, is copied
    // while the loop runs.
    const CullResults* results;
    bool resultsValid;
    RectInt viewport;
};
std::vector<LoopCall> gLoopCalls;
// Entries have the form "camera:message". A test may let the loop add an entry of its own, which
// puts script messages and loop calls into one sequence whose order can be compared.
std::vector<std::string> gMessages;
// Run by the loop before it clears.
void (*gDuringLoop)(Camera&) = nullptr;

// Replaces the scene drawing of a render: it records the call, gives the test a chance to act,
// then clears. A render therefore still leaves a clear in the device log without any scene
// content.
void RecordingLoop(Camera& camera, ShaderPassContext&, const CullResults& results)
{
    // The viewport is read before Clear, which sets a viewport of its own for the duration of the
    // clear. Read here, it is the rectangle the render set up for the camera.
    gLoopCalls.push_back({camera.GetName(), &results, results.m_IsValid, GetGfxDevice().GetViewport()});
    if (gDuringLoop != nullptr)
        gDuringLoop(camera);
    camera.Clear(false);
}

// Runs only for the OnPreRender message and after the message has been recorded, so the message
// shows in the list even when the callback makes the camera unusable.
void (*gOnPreRender)(Camera&) = nullptr;
void RecordingMessages(Camera& camera, const char* message)
{
    gMessages.push_back(std::string(camera.GetName()) + ":" + message);
    if (gOnPreRender != nullptr && std::strcmp(message, "OnPreRender") == 0)
        gOnPreRender(camera);
}

// sRGB to linear as the colour-space conversion defines it.
double CameraRenderSrgbToLinear(double x)
{
    if (x <= 0.04045)
        return x / 12.92;
    // The curve is linear near zero, a 2.4 power up to one and a plain 2.2 power beyond. For 0.5
    // the middle branch gives ((0.5 + 0.055) / 1.055)^2.4, about 0.214.
    if (x < 1.0)
        return std::pow((x + 0.055) / 1.055, 2.4);
    return x == 1.0 ? 1.0 : std::pow(x, 2.2);
}

// Tests reach a render through the camera itself, the render manager or a stack scope, and read
// the outcome from three records: gLoopCalls, gMessages and the log of the device. SetUp empties
// the first two; a test that counts device calls empties the log itself just before the step it
// examines.
class CameraRenderTest : public CameraObjectsTest
{
protected:
    void SetUp() override
    {
        CameraObjectsTest::SetUp();
        // Both parts stay alive for the whole process, so only the first test to run initialises
        // them.
        if (GetShaderKeywordCount() == 0)
            InitializeShaderRuntime();
        if (GetGlobalShaderRenderStatePtr() == nullptr)
            InitializeGlobalShaderRenderState();
        // Whatever device was installed is remembered and returned in TearDown. During the test,
        // both the main and the real device pointer lead to the recording device.
        m_SavedDevice = GetGfxDevicePtr();
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        // Grants the low sixteen usage bits to every format, so that target textures and
        // intermediates are not refused for their format.
        for (uint32_t& word : GetGraphicsCaps().formatUsage)
            word |= 0xFFFFu;
        GetGraphicsCaps().npotRenderTextureSupport = 2;
        InitRenderBufferManager();
        SetActiveColorSpaceQuery(&CameraRenderColorSpaceQuery);
        gCameraRenderColorSpace = 0;
        SetCameraRenderLoopFunction(&RecordingLoop);
        SetCameraMessageSender(&RecordingMessages);
        gLoopCalls.clear();
        gMessages.clear();
        // Both callbacks are globals that tests fill with lambdas. Resetting them here keeps the
        // actions of one test out of the next, even when that test stopped early at a failed
        // assertion.
        gDuringLoop = nullptr;
        gOnPreRender = nullptr;
        // Settings are created only when none are installed, and the m_Own pointers note which
        // ones this fixture made. TearDown uses them to destroy its own objects and to leave
        // foreign ones alone.
        if (GetGraphicsSettingsPtr() == nullptr)
        {
            m_OwnGraphicsSettings = CreateObjectFromCode<GraphicsSettings>();
            m_OwnGraphicsSettings->Reset();
            SetManagerInContext(ManagerContext::kGraphicsSettings, m_OwnGraphicsSettings);
        }
        if (GetQualitySettingsPtr() == nullptr)
        {
            m_OwnQualitySettings = CreateObjectFromCode<QualitySettings>();
            m_OwnQualitySettings->Reset();
            SetManagerInContext(ManagerContext::kQualitySettings, m_OwnQualitySettings);
        }
    }
    void TearDown() override
    {
        // The base fixture cleans up first, while settings, hooks, pool and device are still there
        // for the objects it destroys.
        CameraObjectsTest::TearDown();
        for (Material* m : m_Materials)
            DestroySingleObject(m);
        m_Materials.clear();
        if (m_Settings != nullptr)
        {
            // The scene settings leave the context before they are destroyed, so no lookup can
            // find them afterwards. The same order is kept for the two managers below.
            SetManagerInContext(ManagerContext::kRenderSettings, nullptr);
            DestroySingleObject(m_Settings);
            m_Settings = nullptr;
        }
        // Pairs each context slot with the object this fixture may own there. A null object means
        // the slot was filled by someone else or not at all, and it is then left untouched.
        for (std::pair<int, Object*> own : {std::pair<int, Object*>(ManagerContext::kGraphicsSettings, m_OwnGraphicsSettings),
                                            std::pair<int, Object*>(ManagerContext::kQualitySettings, m_OwnQualitySettings)})
        {
            if (own.second == nullptr)
                continue;
            SetManagerInContext(own.first, nullptr);
            DestroySingleObject(own.second);
        }
        m_OwnGraphicsSettings = nullptr;
        m_OwnQualitySettings = nullptr;
        SetCameraRenderLoopFunction(nullptr);
        SetCameraMessageSender(nullptr);
        SetStereoRenderDevice(nullptr);
        SetActiveColorSpaceQuery(nullptr);
        // The pool goes before the device pointers change back, since its textures were made on
        // the recording device.
        CleanupRenderBufferManager();
        SetGfxDevice(m_SavedDevice);
        SetRealGfxDevice(m_SavedDevice);
    }

    // Scene settings whose sky is a material (or none).
    void UseSkybox(bool withMaterial)
    {
        // The settings object is made on the first call and reused, so a test may switch the sky
        // many times while only one manager is installed.
        if (m_Settings == nullptr)
        {
            m_Settings = CreateObjectFromCode<RenderSettings>();
            m_Settings->Reset();
            SetManagerInContext(ManagerContext::kRenderSettings, m_Settings);
        }
        Material* material = nullptr;
        if (withMaterial)
        {
            // Each call that wants a sky makes a new material. The one used before is not
            // destroyed at that point; all of them stay in m_Materials until TearDown.
            material = Material::CreateMaterial(nullptr, 0);
            m_Materials.push_back(material);
        }
        m_Settings->m_SkyboxMaterial = material;
    }
    // A camera drawing into a 64x64 texture.
    Camera& TextureCamera(const char* name, RenderTexture& texture)
    {
        Camera& camera = CameraOnObject(name);
        camera.SetTargetTexture(&texture);
        return camera;
    }
    RenderTexture& Texture64()
    {
        RenderTexture& texture = NewTexture(64, 64);
        texture.Create();
        return texture;
    }
    std::vector<std::string> Lines(const char* prefix) const
    {
        std::vector<std::string> out;
        for (const std::string& line : device.log)
            if (line.rfind(prefix, 0) == 0)
                out.push_back(line);
        return out;
    }
    // Builds the line the device records for a clear with depth 1 and stencil 0. Nine significant
    // digits identify a float exactly, so an alpha of 0.6f reads 0.600000024 in the text, and the
    // format must stay the same as the recorder's for the comparison to hold.
    static std::string ClearLine(uint32_t bits, const ColorRGBAf& c)
    {
        char buf[160];
        snprintf(buf, sizeof(buf), "Clear(%u, %.9g, %.9g, %.9g, %.9g, 1, 0)", bits, c.r, c.g, c.b, c.a);
        return buf;
    }
    static std::string ViewportLine(int x, int y, int w, int h)
    {
        return "SetViewport(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " + std::to_string(h) + ")";
    }
    // Reads a shader built-in back from the device by name. An unknown name is recorded as a
    // failure and gives NaN components, which then fail near and float comparisons as well instead
    // of passing by chance.
    Vector4f BuiltinVector(const char* name)
    {
        int index = -1;
        EXPECT_TRUE(LookupBuiltinVector(name, &index)) << name;
        return index >= 0 ? device.GetBuiltinParamValues().GetVectorParam(index) : Vector4f(NAN, NAN, NAN, NAN);
    }

    // As a member, the device outlives TearDown, which still empties the pool on it before putting
    // the saved device back.
    RecordingGfxDevice device;
    GfxDevice* m_SavedDevice = nullptr;
    // Null until UseSkybox is called; owned by the fixture from then on.
    RenderSettings* m_Settings = nullptr;
    GraphicsSettings* m_OwnGraphicsSettings = nullptr;
    QualitySettings* m_OwnQualitySettings = nullptr;
    std::vector<Material*> m_Materials;
};
}

// The flags choose buffer bits: 1 colour, 2 depth, 4 stencil. A drawn sky covers the colour, so
// only 6 remains unless the device insists on a colour clear, and a skybox camera without a
// material behaves like solid colour. A colour-only request drops depth and stencil.
TEST_F(CameraRenderTest, ClearFlagsGiveTheRecordedClears)
{
    struct Case
    {
        int clearFlags;
        bool skyboxMaterial;
        bool forceDrawnClears; // the device needs a colour clear before the sky
        bool colorOnly;
        bool expectClear;
        uint32_t bits;
        bool backgroundColor; // else transparent black
    };
    // Two rows show the colour-only mask at work: solid colour goes from 7 to 1, while depth only
    // goes from 6 to 0, and with no bits left there is no clear call at all.
    const Case cases[] = {
        {Camera::kSkybox, true, false, false, true, 6, false},
        {Camera::kSkybox, true, true, false, true, 7, false},
        {Camera::kSkybox, false, false, false, true, 7, true},
        {Camera::kSolidColor, true, false, false, true, 7, true},
        {Camera::kSolidColor, false, false, true, true, 1, true},
        {Camera::kDepthOnly, false, false, false, true, 6, true},
        {Camera::kDepthOnly, false, false, true, false, 0, true},
        {Camera::kDontClear, true, false, false, false, 0, true},
    };
    RenderTexture& texture = Texture64();
    Camera& camera = TextureCamera("clearing", texture);
    camera.SetBackgroundColor(ColorRGBAf(0.25f, 0.5f, 0.75f, 0.6f));
    // On the 64x64 target this is the pixel rectangle x = 0.25 x 64 = 16, y = 0, width and height
    // 0.5 x 64 = 32.
    camera.SetNormalizedViewportRect(Rectf(0.25f, 0.0f, 0.5f, 0.5f));
    for (const Case& c : cases)
    {
        UseSkybox(c.skyboxMaterial);
        GetGraphicsCaps().forceDrawnClears = c.forceDrawnClears;
        camera.SetClearFlags(c.clearFlags);
        // A rectangle that no camera here would produce, so that seeing it again after the clear
        // proves it was saved and put back.
        device.SetViewport(RectInt{1, 2, 3, 4});
        device.log.clear();
        camera.Clear(c.colorOnly);
        const std::vector<std::string> clears = Lines("Clear(");
        if (!c.expectClear)
        {
            EXPECT_TRUE(clears.empty()) << "flags " << c.clearFlags;
            continue;
        }
        // An assertion and not an expectation, because the next lines index the first element.
        ASSERT_EQ(1u, clears.size()) << "flags " << c.clearFlags;
        const ColorRGBAf expected = c.backgroundColor ? camera.GetBackgroundColor() : ColorRGBAf(0, 0, 0, 0);
        EXPECT_EQ(ClearLine(c.bits, expected), clears[0]) << "flags " << c.clearFlags << " sky " << c.skyboxMaterial;
        // The camera's pixel rectangle, then the viewport as it was.
        EXPECT_EQ(std::vector<std::string>({ViewportLine(16, 0, 32, 32), ViewportLine(1, 2, 3, 4)}), Lines("SetViewport("));
    }
    // The capabilities are global and TearDown does not restore them, so the flag is switched off
    // for later tests.
    GetGraphicsCaps().forceDrawnClears = false;
}

TEST_F(CameraRenderTest, ALinearTargetClearsWithTheLinearBackgroundColour)
{
    RenderTexture& texture = Texture64();
    Camera& camera = TextureCamera("linear", texture);
    camera.SetClearFlags(Camera::kSolidColor);
    const ColorRGBAf gamma(0.2f, 0.5f, 0.9f, 0.3f);
    camera.SetBackgroundColor(gamma);
    // Writing in sRGB on the device is what makes the clear convert the colour; the target texture
    // is the same as in the other tests.
    device.SetSRGBWrite(true);
    device.log.clear();
    camera.Clear(false);
    const std::vector<std::string> clears = Lines("Clear(");
    ASSERT_EQ(1u, clears.size());
    float r, g, b, a;
    unsigned bits;
    // The numbers are parsed back from the log instead of comparing text, since the conversion may
    // differ from the reference formula in the last digits. A result of 5 means the bits and all
    // four components were read.
    ASSERT_EQ(5, sscanf(clears[0].c_str(), "Clear(%u, %g, %g, %g, %g", &bits, &r, &g, &b, &a));
    EXPECT_NEAR(CameraRenderSrgbToLinear(0.2), r, 1e-5);
    EXPECT_NEAR(CameraRenderSrgbToLinear(0.5), g, 1e-5);
    EXPECT_NEAR(CameraRenderSrgbToLinear(0.9), b, 1e-5);
    EXPECT_FLOAT_EQ(0.3f, a) << "alpha is not converted";
    device.SetSRGBWrite(false);
}

TEST_F(CameraRenderTest, TwoViewportsRenderOnceEachWithTheirOwnRectangle)
{
    RenderTexture& texture = Texture64();
    Camera& left = TextureCamera("left", texture);
    Camera& right = TextureCamera("right", texture);
    left.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.5f, 1.0f));
    right.SetNormalizedViewportRect(Rectf(0.5f, 0.0f, 0.5f, 1.0f));
    // The higher depth places this camera after the left one, whose depth stays at its default,
    // and the order of the loop calls below relies on that.
    right.SetDepth(1.0f);
    right.AwakeFromLoad(kAwakeFromLoadDefault);
    left.SetClearFlags(Camera::kSolidColor);
    right.SetClearFlags(Camera::kSolidColor);
    device.log.clear();
    GetRenderManager().RenderOffScreenCameras();

    // The checks after this one index both calls, so the count has to be asserted.
    ASSERT_EQ(2u, gLoopCalls.size()) << "the loop runs once per camera";
    EXPECT_EQ("left", gLoopCalls[0].camera);
    EXPECT_EQ("right", gLoopCalls[1].camera);
    for (const LoopCall& call : gLoopCalls)
        EXPECT_TRUE(call.resultsValid) << call.camera << " is given its culling results";
    EXPECT_NE(gLoopCalls[0].results, nullptr);
    // Each render sets the camera's own rectangle of the 64x64 target.
    const RectInt expected[2] = {{0, 0, 32, 64}, {32, 0, 32, 64}};
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_EQ(expected[i].x, gLoopCalls[i].viewport.x) << i;
        EXPECT_EQ(expected[i].width, gLoopCalls[i].viewport.width) << i;
        EXPECT_EQ(expected[i].height, gLoopCalls[i].viewport.height) << i;
    }
    // One colour-and-depth clear per camera, each inside that camera's rectangle: the viewport,
    // and the scissor box that holds the device's whole-target clear to it, then the box off.
    std::vector<std::string> clearViewports;
    // The bounds keep i - 2, i - 1 and i + 1 inside the log, as each clear is examined together
    // with the two calls before it and the one after it.
    for (size_t i = 2; i + 1 < device.log.size(); ++i)
        if (device.log[i].rfind("Clear(", 0) == 0)
        {
            clearViewports.push_back(device.log[i - 2]);
            clearViewports.push_back(device.log[i - 1]);
            clearViewports.push_back(device.log[i + 1]);
        }
    auto scissorLine = [](int x, int y, int w, int h) { return "SetScissorRect(" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(w) + ", " + std::to_string(h) + ")"; };
    EXPECT_EQ(std::vector<std::string>({ViewportLine(0, 0, 32, 64), scissorLine(0, 0, 32, 64), "DisableScissor()", ViewportLine(32, 0, 32, 64),
                                        scissorLine(32, 0, 32, 64), "DisableScissor()"}),
              clearViewports);
    EXPECT_FALSE(left.IsRendering());
    // The manager opened a stack around these renders. A stack left open would give later renders
    // outside it the wrong current target.
    EXPECT_EQ(nullptr, GetRenderManager().GetCurrentCameraStack()) << "the stack ends with its cameras";
}

TEST_F(CameraRenderTest, ScriptMessagesSurroundTheLoopExceptUnderAReplacementShader)
{
    RenderTexture& texture = Texture64();
    Camera& camera = TextureCamera("messages", texture);
    // The loop writes into the message list itself, so one comparison covers both which messages
    // were sent and that they lie on either side of the drawing.
    gDuringLoop = [](Camera& c) { gMessages.push_back(std::string(c.GetName()) + ":loop"); };
    camera.RenderFromScript();
    EXPECT_EQ(std::vector<std::string>({"messages:OnPreRender", "messages:loop", "messages:OnPostRender"}), gMessages);

    gMessages.clear();
    // The shader has no source and is used only for its identity. Keep hands it to the fixture, so
    // the test does not destroy it.
    Shader& shader = Keep(CreateObjectFromCode<Shader>());
    camera.RenderWithShader(0, &shader, core::string("RenderType"));
    EXPECT_EQ(std::vector<std::string>({"messages:loop"}), gMessages) << "a replacement render sends no pre/post-render messages";
    gMessages.clear();
    camera.RenderFromScript();
    EXPECT_EQ(std::vector<std::string>({"messages:OnPreRender", "messages:loop", "messages:OnPostRender"}), gMessages)
        << "the stand-alone replacement lasts for its render only";
}

TEST_F(CameraRenderTest, ACameraMadeInvalidByItsPreRenderScriptIsSkippedWithAWarning)
{
    RenderTexture& texture = Texture64();
    Camera& camera = TextureCamera("shrinking", texture);
    // Zero width makes the camera invalid after the render has already begun, so the check made
    // before the message cannot catch it. A second check after the message has to.
    gOnPreRender = [](Camera& c) { c.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.0f, 1.0f)); };
    LogCapture log;
    GetRenderManager().RenderOffScreenCameras();
    EXPECT_TRUE(gLoopCalls.empty()) << "nothing is drawn";
    EXPECT_EQ(1u, log.Count(LogExpectation()
                                .Type(kLogTypeWarning)
                                .Message("After executing OnPreRender callback, Camera 'shrinking' is no longer valid to use for rendering.")));
    EXPECT_FALSE(camera.IsRendering());

    // The viewport set by the callback stays on the camera, so removing the callback is not
    // enough: the rectangle must be restored too before the next frame can draw.
    gOnPreRender = nullptr;
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
    GetRenderManager().RenderOffScreenCameras();
    EXPECT_EQ(1u, gLoopCalls.size()) << "the next frame renders normally";
}

namespace
{
// A before-render callback that either renders the camera again from inside its render (the
// way it started) or leaves it with an empty viewport.
CullResults* gNestedResults = nullptr;
// Selects which entry point the callback calls again, matching the one that started the outer
// render. gShrinkBeforeRender takes precedence over it.
bool gNestedScriptable = false;
bool gShrinkBeforeRender = false;
// Runs inside the outer render, before its drawing. It does not recurse without end, because the
// camera is already marked as rendering and the inner call is turned away; the test confirms that
// with a count of one warning.
void CameraRenderBeforeRenderAgain(Camera* camera)
{
    if (gShrinkBeforeRender)
        camera->SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.0f, 1.0f));
    else if (gNestedScriptable)
        camera->RenderScriptable(*GetGlobalShaderRenderStatePtr(), 0, nullptr, nullptr);
    else
        camera->Render(*gNestedResults, *GetGlobalShaderRenderStatePtr(), 0);
}
}

TEST_F(CameraRenderTest, BothRendersRefuseARenderFromInsideAndACameraMadeInvalidBeforeIt)
{
    RenderTexture& texture = Texture64();
    Camera& camera = TextureCamera("nested", texture);
    CullResults results;
    camera.Cull(results, 0);
    // The callback keeps only an address, so the culling results must stay alive for as long as it
    // is registered. They are declared before the loop for that reason.
    gNestedResults = &results;
    ShaderRenderState& context = *GetGlobalShaderRenderStatePtr();
    // The two entry points word their warnings differently, down to the capital letter in
    // "Camera", and the messages are matched in full. Changing a text in one of them means
    // changing its row here.
    const struct
    {
        bool scriptable;
        const char* busy;
        const char* invalid;
    } cases[] = {
        {false,
         "Attempting to render from camera 'nested' that is currently being used to render. Create a copy of the camera (Camera.CopyFrom) if you wish to do this.",
         "After executing OnPreRender callback, Camera 'nested' is no longer valid to use for rendering."},
        {true,
         "Attempting to render from camera 'nested' that is current being used for rendering. Create a copy of the camera (Camera.CopyFrom) if you wish to do this.",
         "After executing OnPreRender callback, camera 'nested' is no longer valid to use for rendering."},
    };
    // The callback list is global, so the entry is removed by hand after the loop.
    ASSERT_TRUE(GetBeforeCameraRenderCallbacks().Register(&CameraRenderBeforeRenderAgain));
    for (const auto& c : cases)
    {
        gNestedScriptable = c.scriptable;
        auto render = [&] {
            if (c.scriptable)
                camera.RenderScriptable(context, 0, nullptr, nullptr);
            else
                camera.Render(results, context, 0);
        };
        {
            gShrinkBeforeRender = false;
            gLoopCalls.clear();
            LogCapture log;
            render();
            // The first count ties the warning to the refused inner call. The second, over
            // warnings of whatever text, rules out a further complaint about the outer one.
            EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeWarning).Message(c.busy))) << c.scriptable;
            EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeWarning))) << c.scriptable << ": only the inner render is refused";
            // RenderScriptable is given no callbacks here and does not go through the installed
            // loop, hence 0 calls for it against 1 for the plain render.
            EXPECT_EQ(c.scriptable ? 0u : 1u, gLoopCalls.size()) << c.scriptable << ": the outer render goes on";
            EXPECT_FALSE(camera.IsRendering()) << c.scriptable;
        }
        {
            gShrinkBeforeRender = true;
            gLoopCalls.clear();
            LogCapture log;
            render();
            EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeWarning).Message(c.invalid))) << c.scriptable;
            EXPECT_TRUE(gLoopCalls.empty()) << c.scriptable;
            EXPECT_FALSE(camera.IsRendering()) << c.scriptable << ": unmarked, so the next render runs";
            // The callback emptied the viewport. It is put back so that the next case starts with
            // a valid camera and its warnings have only the expected cause.
            camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
        }
    }
    GetBeforeCameraRenderCallbacks().Unregister(&CameraRenderBeforeRenderAgain);
    gShrinkBeforeRender = false;
    gLoopCalls.clear();
    camera.Render(results, context, 0);
    EXPECT_EQ(1u, gLoopCalls.size()) << "a later render runs";
}

TEST_F(CameraRenderTest, CameraGlobalsFollowTheirFormulasAndStayFiniteForDegenerateClipDistances)
{
    RenderTexture& texture = Texture64();
    Camera& camera = TextureCamera("globals", texture);
    struct Case
    {
        bool ortho;
        float zNear, zFar;
    };
    // After one ordinary perspective case come the orthographic ones that could divide by zero or
    // give a negative range: near at 0, near below 0, far equal to near, and far below near.
    const Case cases[] = {{false, 0.3f, 1000.0f}, {true, 0.0f, 10.0f}, {true, -1.0f, 5.0f}, {true, 5.0f, 5.0f}, {true, 4.0f, 2.0f}};
    ShaderRenderState& context = *GetGlobalShaderRenderStatePtr();
    for (const Case& c : cases)
    {
        camera.SetOrthographic(c.ortho);
        camera.SetNear(c.zNear);
        camera.SetFar(c.zFar);
        camera.SetCameraShaderProps(context, camera.GetRenderMatrices());
        const Vector4f z = BuiltinVector("_ZBufferParams");
        // Finite values are checked first and on their own, because an infinity or NaN here would
        // spread into each shader that reads depth.
        for (float v : {z.x, z.y, z.z, z.w})
            EXPECT_TRUE(std::isfinite(v)) << c.zNear << " " << c.zFar;
        // The formula with the degenerate distances replaced by the nearest usable ones.
        double n = c.zNear >= Camera::kMinNearClip ? c.zNear : Camera::kMinNearClip;
        // A far distance that is not beyond the near one becomes near + 0.01, so the case with 5
        // and 5 is computed with n = 5 and f = 5.01.
        double f = c.zFar > n ? c.zFar : n + 0.01;
        // An orthographic camera builds these values from the near and far of its projection,
        // which may differ from the distances set on the camera, so the expectation takes them
        // from the same place.
        if (c.ortho)
        {
            n = camera.GetProjectionNear() >= Camera::kMinNearClip ? camera.GetProjectionNear() : Camera::kMinNearClip;
            f = camera.GetProjectionFar() > n ? camera.GetProjectionFar() : n + 0.01;
        }
        // The recording device has a reversed depth buffer.
        const double x = -(1.0 - f / n);
        // Single precision cancels in 1 - far/near: the error scales with the ratio.
        const double tolerance = 1e-6 * (f / n);
        // For near 0.3 and far 1000, x is 1000 / 0.3 - 1, about 3332.33. The z component is that
        // divided by 1000, about 3.332, and w is 0.001.
        EXPECT_NEAR(x, z.x, tolerance);
        EXPECT_FLOAT_EQ(1.0f, z.y);
        EXPECT_NEAR(x / f, z.z, tolerance / f);
        EXPECT_NEAR(1.0 / f, z.w, 1e-5 / f);
    }
    camera.SetOrthographic(false);
    camera.SetNear(0.5f);
    camera.SetFar(50.0f);
    camera.SetCameraShaderProps(context, camera.GetRenderMatrices());
    const Vector4f p = BuiltinVector("_ProjectionParams");
    // After the degenerate cases a plain one: near 0.5, far 50 and the reciprocal of far, 0.02.
    EXPECT_FLOAT_EQ(0.5f, p.y);
    EXPECT_FLOAT_EQ(50.0f, p.z);
    EXPECT_FLOAT_EQ(1.0f / 50.0f, p.w);
    const Vector4f s = BuiltinVector("_ScreenParams");
    EXPECT_FLOAT_EQ(64.0f, s.x);
    EXPECT_FLOAT_EQ(64.0f, s.y);
    // The third component is one plus the reciprocal of the width, 1 + 1/64 = 1.015625 for this
    // target.
    EXPECT_FLOAT_EQ(1.0f + 1.0f / 64.0f, s.z);
}

TEST_F(CameraRenderTest, SettingUpARenderPublishesTheBillboardVectorsOfItsView)
{
    RenderTexture& texture = Texture64();
    Camera& camera = TextureCamera("billboards", texture);
    QualitySettings& quality = *GetQualitySettingsPtr();
    ShaderRenderState& context = *GetGlobalShaderRenderStatePtr();
    const ShaderKeyword faceCamera = GetShaderKeywordIndex("BILLBOARD_FACE_CAMERA_POS");
    const float pi = 3.14159265f;
    struct Case
    {
        float yawDegrees;
        bool faceCameraPosition;
    };
    // The turns cover no rotation, a quarter turn that swaps the axes, and an angle beyond half a
    // turn. The keyword changes from row to row, so it has to be switched off as well as on.
    const Case cases[] = {{0.0f, true}, {90.0f, false}, {200.0f, true}};
    for (const Case& c : cases)
    {
        quality.m_QualitySettings[quality.GetCurrentIndex()].billboardsFaceCameraPosition = c.faceCameraPosition;
        Transform& transform = *camera.GetGameObject()->QueryComponent<Transform>();
        const float yaw = c.yawDegrees * pi / 180.0f;
        transform.SetPosition(Vector3f(1, 2, 3));
        transform.SetRotation(AxisAngleToQuaternion(Vector3f(0, 1, 0), yaw));
        // SetupRender alone publishes the vectors, so no culling and no loop are needed. The
        // matrices are fetched after the transform changed, or they would describe the previous
        // row.
        camera.SetupRender(context, camera.GetRenderMatrices(), 0);
        // The camera's right axis after the turn, and its angle about the up axis.
        const Vector4f t = BuiltinVector("zolva_BillboardTangent");
        // For a turn of 90 degrees the right axis becomes (0, 0, -1) and the normal (-1, 0, 0),
        // the reverse of the direction the camera looks in.
        EXPECT_NEAR(std::cos(yaw), t.x, 1e-5f) << c.yawDegrees;
        EXPECT_NEAR(0.0f, t.y, 1e-5f) << c.yawDegrees;
        EXPECT_NEAR(-std::sin(yaw), t.z, 1e-5f) << c.yawDegrees;
        const Vector4f n = BuiltinVector("zolva_BillboardNormal");
        EXPECT_NEAR(-std::sin(yaw), n.x, 1e-5f) << "back towards the camera";
        EXPECT_NEAR(-std::cos(yaw), n.z, 1e-5f);
        const Vector4f p = BuiltinVector("zolva_BillboardCameraParams");
        EXPECT_NEAR(1.0f, p.x, 1e-5f);
        EXPECT_NEAR(2.0f, p.y, 1e-5f);
        EXPECT_NEAR(3.0f, p.z, 1e-5f);
        // The expected angle is 270 degrees minus the turn, brought into the range from 0 to 360.
        // Adding two full turns first keeps the argument of fmod positive. A turn of 200 degrees
        // gives 70 degrees, about 1.222.
        EXPECT_NEAR(std::fmod(1.5f * pi - yaw + 4.0f * pi, 2.0f * pi), p.w, 1e-4f) << c.yawDegrees;
        EXPECT_EQ(c.faceCameraPosition, context.keywords.IsEnabled(faceCamera)) << c.yawDegrees;
    }
}

TEST_F(CameraRenderTest, AStandaloneRenderPutsTheDeviceStateBack)
{
    RenderTexture& texture = Texture64();
    Camera& camera = TextureCamera("standalone", texture);
    camera.SetClearFlags(Camera::kSolidColor);
    ShaderRenderState& context = *GetGlobalShaderRenderStatePtr();
    // Each matrix gets contents of its own, so the checks at the end would also notice if two of
    // them were restored into each other's place.
    Matrix4x4f world, view, projection;
    world.SetTranslate(Vector3f(1, 2, 3));
    view.SetTranslate(Vector3f(-4, 5, -6));
    projection.SetOrtho(-1, 1, -2, 2, 0.5f, 9.0f);
    // No render texture is active before the render. The camera has a target of its own, so the
    // null found afterwards must have been put back.
    RenderTexture::SetActive(nullptr);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    device.SetViewport(RectInt{3, 4, 20, 10});
    device.SetScissorRect(RectInt{5, 6, 7, 8});
    device.SetSRGBWrite(true);
    TextureProperty depthRecord = {};
    // An id no texture in this test is expected to use. The loop overwrites the property with 77,
    // so finding 4242 at the end shows that the record was saved before and restored after the
    // render.
    depthRecord.textureID = 4242;
    depthRecord.dimension = 2;
    context.sheet.SetTextureProperty(PropertyNameToID("_CameraDepthTexture"), depthRecord);
    gDuringLoop = [](Camera&) {
        TextureProperty other = {};
        other.textureID = 77;
        GetGlobalShaderRenderStatePtr()->sheet.SetTextureProperty(PropertyNameToID("_CameraDepthTexture"), other);
    };

    camera.RenderFromScript();

    ASSERT_EQ(1u, gLoopCalls.size());
    EXPECT_EQ(64, gLoopCalls[0].viewport.width) << "the render itself used the camera's viewport";
    const RectInt v = device.GetViewport();
    EXPECT_EQ(3, v.x);
    EXPECT_EQ(4, v.y);
    EXPECT_EQ(20, v.width);
    EXPECT_EQ(10, v.height);
    EXPECT_TRUE(device.IsScissorEnabled());
    // The width alone identifies the rectangle, because the camera's own rectangles on this target
    // are 64 wide.
    EXPECT_EQ(7, device.GetScissorRect().width);
    EXPECT_TRUE(device.GetSRGBWrite());
    EXPECT_EQ(world, device.GetWorldMatrix());
    EXPECT_EQ(view, device.GetViewMatrix());
    EXPECT_EQ(projection, device.GetProjectionMatrix());
    EXPECT_EQ(nullptr, RenderTexture::GetActive());
    const int offset = context.sheet.GetTextureValueOffset(PropertyNameToID("_CameraDepthTexture"));
    ASSERT_GE(offset, 0);
    TextureProperty after;
    std::memcpy(&after, context.sheet.GetValueAt(offset), sizeof(after));
    EXPECT_EQ(4242u, after.textureID) << "the global depth texture is the one from before";
    EXPECT_FALSE(camera.IsStandaloneRendering());
    EXPECT_EQ(nullptr, GetRenderManager().GetCurrentCameraStack());
    // Scissor and sRGB state were set by the test on the device and survived the render as
    // intended, so the test has to undo them itself.
    device.DisableScissor();
    device.SetSRGBWrite(false);
}

TEST_F(CameraRenderTest, CameraStacksJoinOnlyNeighboursWithEqualKeys)
{
    RenderTexture& texture = Texture64();
    struct Spec
    {
        const char* name;
        Rectf viewport;
    };
    // Cameras a, b and d have equal keys and c differs by its viewport. The expected stacks {a,
    // b}, {c}, {d} show that d is not taken back into the first one, which would change the
    // drawing order.
    const Spec specs[] = {{"a", Rectf(0, 0, 1, 1)}, {"b", Rectf(0, 0, 1, 1)}, {"c", Rectf(0, 0, 0.5f, 1)}, {"d", Rectf(0, 0, 1, 1)}};
    RenderManager::CameraContainer list;
    for (const Spec& s : specs)
    {
        Camera& camera = TextureCamera(s.name, texture);
        camera.SetNormalizedViewportRect(s.viewport);
        list.push_back(PPtr<Camera>(camera.GetInstanceID()));
    }
    // A disabled camera between stacks changes nothing.
    Camera& off = TextureCamera("off", texture);
    off.SetEnabled(false);
    // Placed directly between a and b, where a camera that broke the run would split the first
    // stack in two.
    list.insert(std::next(list.begin()), PPtr<Camera>(off.GetInstanceID()));

    dynamic_array<CameraStack> stacks(kMemTempAlloc);
    BuildCameraStacks(list, stacks);
    std::vector<std::vector<std::string>> names;
    for (const CameraStack& stack : stacks)
    {
        // Names are compared instead of ids, so a failure prints which cameras were grouped
        // together.
        names.emplace_back();
        for (InstanceID id : stack.m_Cameras)
            names.back().push_back(PPtr<Camera>(id)->GetName());
    }
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"a", "b"}, {"c"}, {"d"}}), names);

    // Keys differ by each of their fields.
    Camera& base = NewCamera();
    const CameraStackKey baseKey = CameraStackKey::FromCamera(base);
    Camera& other = NewCamera();
    EXPECT_TRUE(CameraStackKey::FromCamera(other) == baseKey);
    other.SetTargetTexture(&texture);
    EXPECT_FALSE(CameraStackKey::FromCamera(other) == baseKey) << "target texture";
    // The target is set back before the viewport changes, so that the second difference is due to
    // the viewport alone.
    other.SetTargetTexture(nullptr);
    other.SetNormalizedViewportRect(Rectf(0, 0.5f, 1, 0.5f));
    EXPECT_FALSE(CameraStackKey::FromCamera(other) == baseKey) << "viewport";
}

TEST_F(CameraRenderTest, StackFlagsMergeAndHDRNeedsTheTier)
{
    RenderTexture& texture = Texture64();
    Camera& a = TextureCamera("hdr", texture);
    Camera& b = TextureCamera("ldr", texture);
    b.SetDepth(1.0f);
    RenderManager::CameraContainer list = {PPtr<Camera>(a.GetInstanceID()), PPtr<Camera>(b.GetInstanceID())};
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    ASSERT_NE(nullptr, settings);
    TierGraphicsSettings& tier = const_cast<TierGraphicsSettings&>(settings->GetActiveTierSettings());
    // The flag belongs to settings that may have been installed before this fixture, so it is put
    // back at the end.
    const bool savedUseHDR = tier.useHDR;
    // The same two cameras are grouped twice with only the tier flag changed, which leaves that
    // flag as the sole cause of a different result.
    for (bool useHDR : {false, true})
    {
        tier.useHDR = useHDR;
        dynamic_array<CameraStack> stacks(kMemTempAlloc);
        BuildCameraStacks(list, stacks);
        ASSERT_EQ(1u, stacks.size());
        EXPECT_EQ(useHDR, stacks[0].m_HDR) << "one HDR camera makes the stack HDR only under the tier's HDR";
        EXPECT_FALSE(stacks[0].m_MSAA) << "no multisampling on this device";
    }
    tier.useHDR = savedUseHDR;
}

TEST_F(CameraRenderTest, TargetTypeRule)
{
    RenderTexture& ldr = Texture64();
    RenderTexture& hdr = NewTexture(64, 64);
    // Format 2 is a half-float format and 1 the depth format. These two textures are not created
    // on the device, since the rule only reads their format.
    hdr.SetColorFormat(2);
    RenderTexture& depth = NewTexture(64, 64);
    depth.SetColorFormat(1);
    struct Case
    {
        const char* what;
        RenderTexture* target;
        int nonBackBuffer;
        bool needsIntermediate, hdrFlag, deferred, dynamic;
        int expected;
    };
    // The expected numbers are 2 for drawing straight to the screen, 1 for drawing straight to the
    // given texture or buffers, and 0 for an intermediate. HDR needs an intermediate only where
    // the target cannot hold it, so the 8-bit texture gives 0 while the float and depth textures
    // give 1.
    const Case cases[] = {
        {"forward to the screen", nullptr, 0, false, false, false, false, 2},
        {"an image effect", nullptr, 0, true, false, false, false, 0},
        {"HDR to the screen", nullptr, 0, false, true, false, false, 0},
        {"deferred to the screen", nullptr, 0, false, false, true, false, 0},
        {"dynamic resolution", nullptr, 0, false, false, false, true, 0},
        {"explicit buffers", nullptr, 1, false, false, false, false, 1},
        {"a texture", &ldr, 1, false, false, false, false, 1},
        {"HDR into an 8-bit texture", &ldr, 1, false, true, false, false, 0},
        {"HDR into a float texture", &hdr, 1, false, true, false, false, 1},
        {"HDR into a depth texture", &depth, 1, false, true, false, false, 1},
    };
    for (const Case& c : cases)
    {
        // The state is filled by hand from a default key, so the rule is tested without cameras, a
        // pool or an open stack.
        CameraStackRenderingState state;
        state.m_Key = CameraStackKey();
        state.m_Key.targetTexture = c.target;
        state.m_Key.nonBackBufferColorCount = c.nonBackBuffer;
        state.m_NeedsIntermediate = c.needsIntermediate;
        state.m_HDR = c.hdrFlag;
        state.m_Deferred = c.deferred;
        state.m_DynamicResolution = c.dynamic;
        EXPECT_EQ(c.expected, state.ComputeTargetType()) << c.what;
    }
}

TEST_F(CameraRenderTest, AnImageEffectGivesAnIntermediateTextureOfTheCameraSize)
{
    // A camera drawing to a 64x64 back buffer.
    RenderSurfaceBase backBuffer = {};
    backBuffer.width = 64;
    backBuffer.height = 64;
    backBuffer.colorSurface = 1;
    backBuffer.backBuffer = 1;
    Camera& camera = NewCamera();
    RenderSurfaceBase* colors[1] = {&backBuffer};
    RenderTexture* textures[1] = {nullptr};
    camera.SetTargetBuffersImpl(nullptr, 1, colors, nullptr, textures);
    // Half of 64 and a quarter of 64 give the 32x16 expected of the intermediate texture further
    // down.
    camera.SetNormalizedViewportRect(Rectf(0, 0, 0.5f, 0.25f));
    {
        // The scope opens a stack holding just this camera and closes it at the end of the block.
        // The target type is decided while it opens, so the filter added later needs a second
        // scope to have an effect.
        StandaloneCameraStackScope scope(camera);
        EXPECT_EQ(CameraStackRenderingState::kTargetScreen, GetRenderManager().GetCurrentCameraStack()->m_TargetType)
            << "forward, no effects, no HDR: straight to the screen";
        EXPECT_EQ(nullptr, camera.GetCurrentTargetTexture());
    }
    ImageFilter filter;
    filter.m_Component = &camera;
    // The callback does nothing: the mere presence of a filter is what forces an intermediate
    // texture.
    filter.m_Callback = [](Behaviour*, RenderTexture*, RenderTexture*) {};
    camera.AddImageFilter(filter);
    {
        StandaloneCameraStackScope scope(camera);
        CameraStackRenderingState* stack = GetRenderManager().GetCurrentCameraStack();
        ASSERT_NE(nullptr, stack);
        EXPECT_EQ(CameraStackRenderingState::kTargetIntermediate, stack->m_TargetType);
        RenderTexture* intermediate = camera.GetCurrentTargetTexture();
        ASSERT_NE(nullptr, intermediate);
        EXPECT_EQ(32, intermediate->GetDescriptor().width) << "the camera's pixel size";
        EXPECT_EQ(16, intermediate->GetDescriptor().height);
        EXPECT_EQ(intermediate, stack->GetTargetTexture(false)) << "the source of the filters";
        EXPECT_EQ(nullptr, stack->GetTargetTexture(true)) << "the last camera's filtered result goes to the screen";
        EXPECT_EQ(nullptr, stack->GetDisplayTargetTexture());
        // Exactly one texture is taken while the stack is open. The check after the block needs
        // the scope's destructor to have run, so it cannot move inside.
        EXPECT_EQ(1, GetRenderBufferManager().GetTextures().CountTakenTextures());
    }
    EXPECT_EQ(0, GetRenderBufferManager().GetTextures().CountTakenTextures()) << "the intermediate goes back to the pool";
    camera.RemoveImageFilter(filter);
    EXPECT_FALSE(camera.HasImageFilters());
    textures[0] = nullptr;
    // The camera was given the address of backBuffer, which is a local variable. Setting zero
    // buffers removes that reference before the function returns.
    camera.SetTargetBuffersImpl(nullptr, 0, nullptr, nullptr, nullptr);
}

TEST_F(CameraRenderTest, AStereoTargetOfAnUnknownTypeIsRefused)
{
    CameraStackRenderingState state;
    // No target type has this value, so the lookup must fall through to its error and return null
    // instead of some eye texture.
    state.m_TargetType = 7;
    LogCapture log;
    EXPECT_EQ(nullptr, state.GetStereoTargetTexture(true));
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("Unknown camera stack stereo target type: 7.")));
}

TEST_F(CameraRenderTest, AReleasedTargetTextureSendsItsCamerasToTheScreen)
{
    RenderTexture& texture = Texture64();
    Camera& enabled = TextureCamera("enabled", texture);
    Camera& disabled = TextureCamera("disabled", texture);
    // Both cameras must lose the texture, but only the one still enabled is expected to log the
    // error, so the pair tells the two effects apart.
    disabled.SetEnabled(false);
    ASSERT_EQ(&texture, enabled.GetTargetTexture());
    LogCapture log;
    DestroyObjectHighLevel(&texture);
    EXPECT_EQ(nullptr, enabled.GetTargetTexture());
    EXPECT_EQ(nullptr, disabled.GetTargetTexture());
    EXPECT_EQ(nullptr, enabled.GetCurrentTargetTexture());
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("Releasing render texture that is set as Camera.targetTexture!")))
        << "only the enabled camera reports it";
    // The camera is now an on-screen camera and still renders.
    bool onScreen = false;
    // Looks for the camera by id in the manager's on-screen list. It had a target texture when it
    // was registered, so being found here means that it changed lists when the texture went away.
    for (const PPtr<Camera>& p : GetRenderManager().GetOnscreenCameras())
        onScreen |= p.GetInstanceID() == enabled.GetInstanceID();
    EXPECT_TRUE(onScreen);
    enabled.RenderFromScript();
    EXPECT_EQ(1u, gLoopCalls.size());
}

TEST_F(CameraRenderTest, ReleasedExplicitBuffersAreForgottenWithAWarning)
{
    RenderTexture& texture = Texture64();
    Camera& camera = CameraOnObject("buffers");
    // Colour and depth surface both come from the same texture. One release therefore clears two
    // references, which is the case where the warning could wrongly appear twice.
    RenderSurfaceBase* color = texture.GetColorSurface();
    RenderTexture* textures[1] = {&texture};
    camera.SetTargetBuffersImpl(nullptr, 1, &color, texture.GetDepthSurface(), textures);
    ASSERT_EQ(color, camera.GetTargetBuffers().color[0]);
    LogCapture log;
    texture.Release();
    EXPECT_EQ(nullptr, camera.GetTargetBuffers().color[0]);
    EXPECT_EQ(nullptr, camera.GetTargetBuffers().depth);
    // The slot stays counted although its surface is now null, so code that walks the colour
    // buffers has to check each entry.
    EXPECT_EQ(1, camera.GetTargetBuffers().colorCount);
    EXPECT_EQ(1u, log.Count(LogExpectation()
                                .Type(kLogTypeWarning)
                                .Message("Releasing a render texture which is being used as a camera target (via Camera.SetTargetBuffers) for camera "
                                         "with name 'buffers'.")))
        << "once, though both its surfaces were released";
}

TEST_F(CameraRenderTest, FieldOfViewIsClampedAndLockedByAnActiveStereoDevice)
{
    Camera& camera = NewCamera();
    // Input and expected angle. Values are held between 0.00001 and 179 degrees, and NaN, which
    // fails every ordered comparison, has to end at the lower limit as well.
    const float cases[][2] = {{0.0f, 0.00001f}, {200.0f, 179.0f}, {45.0f, 45.0f}, {-3.0f, 0.00001f}, {NAN, 0.00001f}};
    for (const auto& c : cases)
    {
        camera.SetFieldOfView(c[0]);
        EXPECT_FLOAT_EQ(c[1], camera.GetFieldOfView()) << c[0];
    }
    EXPECT_FALSE(camera.IsFieldOfViewLockedByStereo()) << "no stereo device";
}

TEST_F(CameraRenderTest, QualityAntiAliasingAndTargetColourFormats)
{
    QualitySettings* quality = GetQualitySettingsPtr();
    ASSERT_NE(nullptr, quality);
    QualitySetting& current = const_cast<QualitySetting&>(quality->GetCurrent());
    const int savedAA = current.antiAliasing;
    // The columns are multisample support, the quality setting and the expected sample count.
    // Without support the answer is 1 whatever is asked; with it, 16 is cut to 8 and both 0 and -2
    // become 1.
    const int cases[][3] = {{0, 0, 1}, {0, 8, 1}, {1, 0, 1}, {1, 4, 4}, {1, 16, 8}, {1, -2, 1}};
    for (const auto& c : cases)
    {
        GetGraphicsCaps().hasMultisample = c[0] != 0;
        current.antiAliasing = c[1];
        EXPECT_EQ(c[2], GetQualityAntiAliasing()) << c[0] << " " << c[1];
    }
    GetGraphicsCaps().hasMultisample = false;
    current.antiAliasing = savedAA;

    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    ASSERT_NE(nullptr, settings);
    TierGraphicsSettings& tier = const_cast<TierGraphicsSettings&>(settings->GetActiveTierSettings());
    // The whole tier is copied because two of its fields change below.
    const TierGraphicsSettings saved = tier;
    tier.useHDR = true;
    tier.hdrMode = 1;
    // The first argument asks for HDR, and the mode of the tier then picks between format 2 and
    // format 22. When the tier switches HDR off, the last check shows the same request falling
    // back to the ordinary format 7.
    EXPECT_EQ(2, GetCameraTargetColorFormat(true, false, true)) << "half-float HDR";
    tier.hdrMode = 2;
    EXPECT_EQ(22, GetCameraTargetColorFormat(true, false, true)) << "packed float HDR";
    EXPECT_EQ(8, GetCameraTargetColorFormat(false, false, false)) << "10-bit when allowed";
    EXPECT_EQ(7, GetCameraTargetColorFormat(false, false, true)) << "the default otherwise";
    tier.useHDR = false;
    EXPECT_EQ(7, GetCameraTargetColorFormat(true, false, true)) << "HDR needs the tier";
    tier = saved;
}

TEST_F(CameraRenderTest, RenderToCubemapRefusesBadTargetsAndLeavesTheCameraAlone)
{
    Camera& camera = CameraOnObject("cube");
    camera.SetFieldOfView(50.0f);
    Cubemap& unreadable = Keep(CreateObjectFromCode<Cubemap>());
    unreadable.SetIsReadable(false);
    RenderTexture& flat = Texture64();
    Texture2D& plain = Keep(CreateObjectFromCode<Texture2D>());
    struct Case
    {
        Texture* target;
        const char* message;
    };
    // One row for each way a target can be unsuitable: a cube map that is not readable, a render
    // texture that is not a cube, a texture of another class, and none at all. The last two share
    // a message.
    const Case cases[] = {
        {&unreadable, "Unable to render to cubemap for camera with name 'cube'. Make sure it's marked as 'Readable'."},
        {&flat, "Render texture must be a cubemap for camera with name 'cube'"},
        {&plain, "A valid cubemap texture or render texture must be provided for camera with name 'cube'."},
        {nullptr, "A valid cubemap texture or render texture must be provided for camera with name 'cube'."},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        // The mask 63 asks for all six faces, so an empty loop record afterwards means the refusal
        // came before the first of them.
        EXPECT_FALSE(camera.RenderToCubemap(c.target, 63, nullptr, nullptr, 1, Camera::kMonoEye));
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message(c.message)));
    }
    EXPECT_FLOAT_EQ(50.0f, camera.GetFieldOfView());
    EXPECT_TRUE(gLoopCalls.empty());
}

TEST_F(CameraRenderTest, RenderToCubemapRendersEachFaceOfTheMaskLookingAlongItsAxis)
{
    Camera& camera = CameraOnObject("cube", Vector3f(1, 2, 3));
    RenderTexture& cube = NewTexture(16, 16);
    // Dimension 4 makes the render texture a cube map. It is set before Create, because the
    // texture is created with the dimension it has at that time.
    cube.SetDimension(4);
    cube.Create();
    std::vector<Matrix4x4f> views;
    // A lambda that captures something cannot become the plain function pointer gDuringLoop needs.
    // A static pointer can be used without capture, and it leads to the local vector for the
    // length of this test.
    static std::vector<Matrix4x4f>* s_Views = nullptr;
    s_Views = &views;
    gDuringLoop = [](Camera& c) { s_Views->push_back(c.GetWorldToCameraMatrix()); };
    // Bits 0, 3 and 4 select the faces +X, -Y and +Z, a mask of 25. The gap between them shows
    // that unselected faces are skipped.
    EXPECT_TRUE(camera.RenderToCubemap(&cube, (1 << 0) | (1 << 3) | (1 << 4), nullptr, nullptr, 1, Camera::kMonoEye));
    ASSERT_EQ(3u, views.size()) << "faces +X, -Y and +Z";
    // A point one unit along each face's axis from the camera lands on its view axis in front.
    const Vector3f axes[3] = {Vector3f(1, 0, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1)};
    // The camera looks down the negative z axis of its view space, so a point one unit ahead must
    // come out as (0, 0, -1).
    for (int i = 0; i < 3; ++i)
    {
        const Vector3f p = views[i].MultiplyPoint3(Vector3f(1, 2, 3) + axes[i]);
        EXPECT_NEAR(0.0f, p.x, 1e-5f) << i;
        EXPECT_NEAR(0.0f, p.y, 1e-5f) << i;
        EXPECT_NEAR(-1.0f, p.z, 1e-5f) << i;
    }
    EXPECT_TRUE(camera.IsImplicitWorldToCameraMatrix()) << "the view is the transform's again";
    // 60 degrees is the angle the camera had before; the angle used for the faces must not remain
    // on it.
    EXPECT_FLOAT_EQ(60.0f, camera.GetFieldOfView());
    EXPECT_EQ(0, GetRenderBufferManager().GetTextures().CountTakenTextures());
    // Cleared so that the static does not keep the address of a vector that ends with this
    // function.
    s_Views = nullptr;
}

namespace
{
class FakeStereoScreen : public ScreenManager
{
public:
    int GetWidth() override { return 64; }
    int GetHeight() override { return 64; }
    bool IsStereoDisplay() override { return true; }
};

// A device whose activity and eye textures the test can change while it is installed. It also
// notes which eyes were begun and in what order.
class FakeStereoDevice : public StereoRenderDevice
{
public:
    bool IsActive() const override { return active; }
    float GetFieldOfView() const override { return 100.0f; }
    RenderTexture* GetEyeTexture(int eye) const override { return eyes[eye & 1]; }
    // Answers false until a left eye texture is set, so tests that need only an active device can
    // leave both pointers null.
    bool GetEyeTextureDesc(RenderTextureDescriptor& desc) const override
    {
        if (eyes[0] == nullptr)
            return false;
        desc = eyes[0]->GetDescriptor();
        return true;
    }
    float BeginCamera(Camera&, int, int, const Rectf&) override { return 0.0f; }
    bool WantsCombinedCull() const override { return false; }
    Matrix4x4f GetCullingView() const override { return Matrix4x4f(Matrix4x4f::kIdentity); }
    Matrix4x4f GetCullingProjection() const override { return Matrix4x4f(Matrix4x4f::kIdentity); }
    void BeginEye(int eye, int) override { begun.push_back(eye); }
    void EndEye(int) override {}

    bool active = true;
    RenderTexture* eyes[2] = {nullptr, nullptr};
    std::vector<int> begun;
};

// Names of the filter owners in the order their filters ran. Tests empty it before the step they
// examine.
std::vector<std::string> gFilterCalls;
// Where a filter run is also written, so its place among the device calls shows.
std::vector<std::string>* gFilterDeviceLog = nullptr;
void RecordFilter(Behaviour* component, RenderTexture*, RenderTexture*)
{
    // The cast holds because the filters that use this callback have a camera as their component;
    // AddFilterOfEachKind sees to that.
    const std::string name = static_cast<Camera*>(component)->GetName();
    gFilterCalls.push_back(name);
    if (gFilterDeviceLog != nullptr)
        gFilterDeviceLog->push_back("filter " + name);
}
}

TEST_F(CameraRenderTest, AnActiveStereoDeviceLocksTheFieldOfViewOfItsCameras)
{
    // The screen and the stereo device are locals behind global pointers, so both are taken out
    // again at the end of the test.
    FakeStereoScreen screen;
    ScreenManager* savedScreen = GetScreenManagerPtr();
    SetScreenManager(&screen);
    FakeStereoDevice stereo;
    SetStereoRenderDevice(&stereo);
    Camera& camera = NewCamera();
    camera.SetFieldOfView(40.0f);
    // An active device alone does not lock the angle: the camera also has to be rendering in
    // stereo, which a game camera outside play does not.
    EXPECT_FALSE(camera.IsFieldOfViewLockedByStereo()) << "a game camera outside play keeps its angle";
    EXPECT_FLOAT_EQ(40.0f, camera.GetFieldOfView());

    camera.SetCameraType(Camera::kCameraTypeVR);
    ASSERT_TRUE(camera.GetStereoEnabled());
    EXPECT_TRUE(camera.IsFieldOfViewLockedByStereo());
    LogCapture log;
    camera.SetFieldOfView(30.0f);
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeWarning).MessageContains("Cannot set field of view on camera with name")));
    // Neither the refused 30 nor the earlier 40 is returned. While the lock holds, the getter
    // gives the 100 degrees of the device.
    EXPECT_FLOAT_EQ(100.0f, camera.GetFieldOfView()) << "the device's angle";

    // The lock is asked for anew at each call, so it ends as soon as the device reports itself
    // inactive, without uninstalling it.
    stereo.active = false;
    EXPECT_FALSE(camera.IsFieldOfViewLockedByStereo());
    camera.SetFieldOfView(30.0f);
    EXPECT_FLOAT_EQ(30.0f, camera.GetFieldOfView());
    SetStereoRenderDevice(nullptr);
    SetScreenManager(savedScreen);
}

TEST_F(CameraRenderTest, StereoTargetsComeFromTheDeviceOrTheStack)
{
    FakeStereoDevice stereo;
    RenderTexture& left = Texture64();
    RenderTexture& right = Texture64();
    stereo.eyes[0] = &left;
    stereo.eyes[1] = &right;
    SetStereoRenderDevice(&stereo);

    struct Case
    {
        const char* what;
        bool firstStack, msaa, hdr, autoResolve;
        int expected;
    };
    // The results are 4 for drawing straight into the device's eye textures, 3 for textures of the
    // stack's own and 5 for the multisampled case. Only the first stack may use the device's
    // textures directly, and only without HDR and without samples the device cannot resolve.
    const Case cases[] = {
        {"plain first stack", true, false, false, false, 4},
        {"a later stack", false, false, false, false, 3},
        {"HDR", true, false, true, false, 3},
        {"MSAA that the device resolves", true, true, false, true, 4},
        {"MSAA the device cannot resolve", true, true, false, false, 5},
    };
    for (const Case& c : cases)
    {
        CameraStackRenderingState state;
        state.m_Key = CameraStackKey();
        state.m_Key.stereo = 1;
        // The viewport covers the whole eye, with width and height both 1, so that its size plays
        // no part in these cases.
        state.m_Key.viewport[2] = state.m_Key.viewport[3] = 1.0f;
        state.m_IsFirstStack = c.firstStack;
        state.m_MSAA = c.msaa;
        state.m_HDR = c.hdr;
        GetGraphicsCaps().hasMultisampleAutoResolve = c.autoResolve;
        EXPECT_EQ(c.expected, state.ComputeTargetType()) << c.what;
    }
    GetGraphicsCaps().hasMultisampleAutoResolve = false;

    Camera& a = NewCamera();
    Camera& b = NewCamera();
    CameraStackRenderingState state;
    state.m_Key = CameraStackKey();
    state.m_Key.viewport[2] = state.m_Key.viewport[3] = 1.0f;
    state.m_TargetType = CameraStackRenderingState::kTargetStereoDevice;
    // Index 1 selects the right eye. An implementation that ignored the index would return the
    // left texture and fail.
    state.m_EyeIndex = 1;
    EXPECT_EQ(&right, state.GetStereoTargetTexture(false)) << "the device's texture of the current eye";
    EXPECT_EQ(&right, state.GetDisplayTargetTexture());
    // Type 3: the stack's own eye textures, the device's as the last camera's destination.
    state.m_TargetType = CameraStackRenderingState::kTargetStereoStack;
    // The first and last camera of the stack are named by id. They decide whether a filtered
    // result stays in the stack's texture or moves on to the device.
    state.m_FirstCamera = a.GetInstanceID();
    state.m_LastCamera = b.GetInstanceID();
    state.SetCurrentCamera(&a);
    // Takes a texture from the pool and keeps it in the state. FinishStereoTarget gives it back,
    // and the count of taken textures at the end confirms it.
    RenderTexture* own = state.GetOrCreateTargetTexture();
    ASSERT_NE(nullptr, own);
    EXPECT_NE(&left, own);
    EXPECT_EQ(64, own->GetDescriptor().width) << "the eye size times the full viewport";
    EXPECT_EQ(own, state.GetStereoTargetTexture(false));
    EXPECT_EQ(own, state.GetStereoTargetTexture(true)) << "a camera before the last draws on into the stack";
    state.SetCurrentCamera(&b);
    EXPECT_EQ(&right, state.GetStereoTargetTexture(true)) << "the last camera's result goes to the device";
    EXPECT_EQ(own, state.GetTargetTexture(false));
    state.FinishStereoTarget();
    EXPECT_EQ(0, GetRenderBufferManager().GetTextures().CountTakenTextures());
    SetStereoRenderDevice(nullptr);
}

namespace
{
// A camera carrying one image filter of each kind, each filter's component a camera named after
// its kind.
void AddFilterOfEachKind(Camera& camera, const std::function<Camera&(const char*)>& makeOwner)
{
    // Each filter gets a camera of its own as component, because RecordFilter knows a filter only
    // by the name of that camera. The kind and the name are chosen together, so a recorded name
    // tells which chain ran.
    for (int kind : {kImageFilterAfterOpaque, kImageFilterDefault, kImageFilterAfterScale})
    {
        Camera& owner = makeOwner(kind == kImageFilterAfterOpaque ? "opaque" : kind == kImageFilterDefault ? "default" : "afterScale");
        ImageFilter filter;
        filter.m_Component = &owner;
        filter.m_Callback = &RecordFilter;
        filter.m_Kind = kind;
        camera.AddImageFilter(filter);
    }
}
}

TEST_F(CameraRenderTest, RenderEventsRunTheirCommandBuffersAndNoImageFilter)
{
    Camera& camera = CameraOnObject("events");
    AddFilterOfEachKind(camera, [this](const char* name) -> Camera& { return CameraOnObject(name); });
    RenderingCommandBuffer* buffer = ZOLVA_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer);
    // A depth clear to 0.5 is the visible trace of the buffer. The clear counts below expect it at
    // the one event it was attached to and nowhere else.
    buffer->ClearRenderTarget(true, false, ColorRGBAf(0, 0, 0, 0), 0.5f);
    camera.GetRenderEventBuffers(kCameraEventBeforeForwardAlpha).push_back(buffer);
    ShaderRenderState& context = *GetGlobalShaderRenderStatePtr();
    // The first row has a buffer, the second and third are events without one. The last two are
    // places where a filter chain could be expected to run, so they test that firing an event does
    // not start it.
    const struct { int event; bool clears; } cases[] = {
        {kCameraEventBeforeForwardAlpha, true},
        {kCameraEventBeforeForwardOpaque, false},
        {kCameraEventAfterForwardAlpha, false},
        {kCameraEventBeforeImageEffectsOpaque, false},
        {kCameraEventAfterEverything, false},
    };
    LogCapture log;
    for (const auto& c : cases)
    {
        gFilterCalls.clear();
        device.log.clear();
        camera.InvokeRenderEvent(c.event, context, nullptr);
        EXPECT_TRUE(gFilterCalls.empty()) << c.event << ": the chains run in the loop's image-filter steps only";
        EXPECT_EQ(c.clears ? 1u : 0u, Lines("Clear(").size()) << c.event;
    }
    // An event outside the 25 lists does nothing.
    device.log.clear();
    // The two indices just outside the valid range, one past the end and one before the start.
    // Neither may read a list that does not exist.
    camera.InvokeRenderEvent(Camera::kRenderEventCount, context, nullptr);
    camera.InvokeRenderEvent(-1, context, nullptr);
    EXPECT_TRUE(device.log.empty());
    EXPECT_EQ(0u, log.Count()) << "the buffer runs on its own queue without complaint";
}

TEST_F(CameraRenderTest, EachImageFilterRunsOnceInARenderBetweenItsEvents)
{
    // With no function installed, the camera falls back to its built-in loop. RecordingLoop would
    // not run the filter chains, so this test cannot use it.
    SetCameraRenderLoopFunction(nullptr); // the camera's own render loop
    RenderTexture& texture = Texture64();
    Camera& camera = TextureCamera("filtered", texture);
    AddFilterOfEachKind(camera, [this](const char* name) -> Camera& { return CameraOnObject(name); });
    // A depth clear of its own depth at each image-filter event marks where the event fired.
    const struct { int event; const char* depth; } events[] = {
        {kCameraEventBeforeImageEffectsOpaque, "0.125"},
        {kCameraEventAfterImageEffectsOpaque, "0.25"},
        {kCameraEventBeforeImageEffects, "0.375"},
        {kCameraEventAfterImageEffects, "0.5"},
    };
    // The depth is kept as text and converted for the buffer, so the same string can later be
    // looked for in the log without worrying about how a float is printed.
    for (const auto& e : events)
    {
        RenderingCommandBuffer* buffer = ZOLVA_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer);
        buffer->ClearRenderTarget(true, false, ColorRGBAf(0, 0, 0, 0), std::stof(e.depth));
        camera.GetRenderEventBuffers(e.event).push_back(buffer);
    }
    gFilterCalls.clear();
    device.log.clear();
    // From this point filter runs are written into the device log too, which gives events and
    // filters one common order. The pointer is cleared right after the render, because the log
    // belongs to this fixture.
    gFilterDeviceLog = &device.log;
    camera.RenderFromScript();
    gFilterDeviceLog = nullptr;

    EXPECT_EQ(std::vector<std::string>({"opaque", "default", "afterScale"}), gFilterCalls) << "each filter runs once per render";
    std::vector<std::string> order;
    // Reduces the log to the lines of interest. The filter's name starts after the seven
    // characters of "filter ", and a clear is matched with the comma after its depth, so that a
    // longer number starting the same way is not taken for it.
    for (const std::string& line : device.log)
    {
        if (line.rfind("filter ", 0) == 0)
            order.push_back(line.substr(7));
        for (const auto& e : events)
            if (line.rfind(std::string("Clear(2, 0, 0, 0, 0, ") + e.depth + ",", 0) == 0)
                order.push_back("event " + std::to_string(e.event));
    }
    // The opaque chain lies between events 12 and 13, and the default and after-scale filters both
    // lie between 18 and 19.
    EXPECT_EQ(std::vector<std::string>({"event 12", "opaque", "event 13", "event 18", "default", "afterScale", "event 19"}), order);
    EXPECT_EQ(0, GetRenderBufferManager().GetTextures().CountTakenTextures()) << "the chains' temporaries go back to the pool";
}

namespace
{
struct EyeCall
{
    std::string camera;
    CullResults* results;
    int flags;
};
class RecordingEyeRender : public Camera::PerformEyeRenderFunction
{
public:
    void operator()(Camera* camera, CullResults* renderContext, int renderFlags) override
    {
        // A null camera is recorded as an empty name, since a std::string must not be built from a
        // null pointer.
        calls.push_back({camera != nullptr ? camera->GetName() : "", renderContext, renderFlags});
    }
    std::vector<EyeCall> calls;
};
}

TEST_F(CameraRenderTest, AStereoCameraRendersEachEyeOfItsTargetWithThatEyesCull)
{
    Camera& camera = CameraOnObject("eyes");
    RecordingEyeRender eyeRender;
    // Called before a stereo device is installed, which must be a quiet return and not a render of
    // a single eye.
    camera.RenderStereo(0, 0, &eyeRender);
    EXPECT_TRUE(eyeRender.calls.empty()) << "no stereo device, nothing rendered";

    FakeStereoDevice stereo;
    SetStereoRenderDevice(&stereo);
    const Rectf viewport(0.1f, 0.2f, 0.5f, 0.6f);
    camera.SetNormalizedViewportRect(viewport);
    // The flag value 4 has no other role in this test than to be recognised again in the recorded
    // call.
    camera.RenderStereo(4, 0, &eyeRender);
    ASSERT_EQ(2u, eyeRender.calls.size()) << "target eye 3: both eyes";
    EXPECT_EQ(std::vector<int>({0, 1}), stereo.begun);
    // With shared results, the second eye would be drawn with what was visible from the first.
    // Only the addresses are compared.
    EXPECT_NE(eyeRender.calls[0].results, eyeRender.calls[1].results) << "each eye with its own culling results";
    EXPECT_EQ(4, eyeRender.calls[0].flags);
    EXPECT_FALSE(camera.IsRenderingStereoPath());
    // The eye renders work with a viewport and matrices of their own, so these checks make sure
    // that neither remains on the camera.
    EXPECT_EQ(viewport, camera.GetNormalizedViewportRect());
    EXPECT_TRUE(camera.IsImplicitWorldToCameraMatrix()) << "the camera's matrices are put back";

    // The default eye render renders the camera (through the installed loop) with the eye's cull.
    eyeRender.calls.clear();
    stereo.begun.clear();
    camera.RenderStereo(Camera::kRenderFlagSetViewport, 0, &Camera::DefaultPerformEyeRenderFunction::Instance());
    EXPECT_EQ(2u, gLoopCalls.size());
    // The count stays at 2 from the render before, so a null camera is ignored without reaching
    // the loop.
    Camera::DefaultPerformEyeRenderFunction::Instance()(nullptr, nullptr, 0);
    EXPECT_EQ(2u, gLoopCalls.size()) << "nothing without a camera";
    SetStereoRenderDevice(nullptr);
}

TEST_F(CameraRenderTest, ACameraDisabledInItsPreRenderScriptStillDrawsButSkipsItsExtras)
{
    RenderTexture& texture = Texture64();
    Camera& camera = TextureCamera("disabling", texture);
    // The camera is disabled after its render has begun. What was already under way, the loop and
    // the post-render message, still happens, while later steps that look at the enabled state are
    // left out.
    gOnPreRender = [](Camera& c) { c.SetEnabled(false); };
    RenderingCommandBuffer* buffer = ZOLVA_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer);
    buffer->ClearRenderTarget(true, false, ColorRGBAf(0, 0, 0, 0), 0.25f);
    // This event comes after the loop, so whether its buffer runs shows if the late steps were
    // skipped.
    camera.GetRenderEventBuffers(kCameraEventAfterEverything).push_back(buffer);
    CullResults results;
    camera.Cull(results, 0);
    ShaderRenderState& context = *GetGlobalShaderRenderStatePtr();
    device.log.clear();
    camera.Render(results, context, 0);
    EXPECT_EQ(1u, gLoopCalls.size()) << "the loop still runs";
    EXPECT_EQ(std::vector<std::string>({"disabling:OnPreRender", "disabling:OnPostRender"}), gMessages);
    EXPECT_TRUE(Lines("Clear(2, 0, 0, 0, 0, 0.25").empty()) << "event 20 is skipped";

    // The same render marked stand-alone draws its extras.
    gOnPreRender = nullptr;
    device.log.clear();
    // The camera is still disabled from the first render. The stand-alone flag is the only
    // difference that lets the buffer run now, as removing the callback does not enable the camera
    // again.
    camera.Render(results, context, Camera::kRenderFlagStandalone);
    EXPECT_EQ(1u, Lines("Clear(2, 0, 0, 0, 0, 0.25").size()) << "event 20's buffer ran";
}

TEST_F(CameraRenderTest, TheSkyIsDrawnBetweenItsTwoEventsOnlyForSkyboxClears)
{
    RenderTexture& texture = Texture64();
    Camera& camera = TextureCamera("sky", texture);
    // Two different depths make the events distinguishable, so the log shows their order and not
    // just their number.
    const float depths[2] = {0.125f, 0.375f};
    const int events[2] = {kCameraEventBeforeSkybox, kCameraEventAfterSkybox};
    for (int i = 0; i < 2; ++i)
    {
        RenderingCommandBuffer* buffer = ZOLVA_NEW(RenderingCommandBuffer, kMemRenderer)(kMemRenderer);
        buffer->ClearRenderTarget(true, false, ColorRGBAf(0, 0, 0, 0), depths[i]);
        camera.GetRenderEventBuffers(events[i]).push_back(buffer);
    }
    struct Case
    {
        int clearFlags;
        bool material;
        bool drawn;
    };
    // The sky needs both the skybox flag and a material. Where one of the two is missing the
    // events do not fire either, which is why the buffers' clears are enough to tell.
    const Case cases[] = {{Camera::kSkybox, true, true}, {Camera::kSkybox, false, false}, {Camera::kSolidColor, true, false}, {Camera::kDepthOnly, true, false}};
    for (const Case& c : cases)
    {
        UseSkybox(c.material);
        camera.SetClearFlags(c.clearFlags);
        device.log.clear();
        // Called on its own, so the clears in the log can only come from the two events and not
        // from a loop.
        camera.RenderSkybox();
        const std::vector<std::string> clears = Lines("Clear(");
        if (!c.drawn)
        {
            EXPECT_TRUE(clears.empty()) << c.clearFlags << " " << c.material;
            continue;
        }
        ASSERT_EQ(2u, clears.size());
        EXPECT_EQ("Clear(2, 0, 0, 0, 0, 0.125, 0)", clears[0]) << "event 14 first";
        EXPECT_EQ("Clear(2, 0, 0, 0, 0, 0.375, 0)", clears[1]) << "then event 15";
    }
}

namespace
{
struct RaycastCall
{
    Ray ray;
    float distance;
    uint32_t mask;
};
std::vector<RaycastCall> gRaycasts;
// Set by the test to the object that the physics function should report, so the return value can
// be followed through the ray cast calls.
GameObject* gRaycastHit = nullptr;
// Takes the place of both the 3D and the 2D physics query. An empty record afterwards means the
// request was refused before physics was reached.
GameObject* RecordingRaycast(const Ray& ray, float distance, uint32_t mask)
{
    gRaycasts.push_back({ray, distance, mask});
    return gRaycastHit;
}
}

TEST_F(CameraRenderTest, CameraRaycastsUseTheCameraMasksAndRefuseEmptyRays)
{
    Camera& camera = CameraOnObject("picker");
    // The two masks overlap only in part: 0xF0F and 0xFF6 share 0xF06, and without the bit of
    // layer 2, which is 4, the mask handed to physics is 0xF02.
    camera.SetCullingMask(0xF0Fu);
    camera.SetEventMask(0xFF6);
    gRaycastHit = camera.GetGameObject();
    gRaycasts.clear();
    // The direction has length 2 on purpose, so that the z of 1 seen by physics proves the
    // normalisation.
    const Ray ray(Vector3f(1, 2, 3), Vector3f(0, 0, 2));
    // Without an installed function the call returns null. This has to be checked before the hooks
    // are set just below.
    EXPECT_EQ(nullptr, CameraScripting::RaycastTry(camera, ray, 10.0f, -1)) << "no physics";
    for (bool twoD : {false, true})
        CameraScripting::SetPhysicsRaycast(twoD, &RecordingRaycast);
    // The script masks are -1 here and 0 in the 2D call, the two extremes. Equal masks in both
    // records show that the argument has no influence.
    EXPECT_EQ(camera.GetGameObject(), CameraScripting::RaycastTry(camera, ray, 10.0f, -1));
    EXPECT_EQ(camera.GetGameObject(), CameraScripting::RaycastTry2D(camera, ray, 5.0f, 0));
    ASSERT_EQ(2u, gRaycasts.size());
    for (const RaycastCall& call : gRaycasts)
    {
        EXPECT_EQ(0xF0Fu & 0xFF6u & ~4u, call.mask) << "culling AND event mask, never layer 2, whatever the script asked";
        EXPECT_FLOAT_EQ(1.0f, call.ray.GetDirection().z) << "the direction is normalized";
        EXPECT_FLOAT_EQ(3.0f, call.ray.GetOrigin().z);
    }
    EXPECT_FLOAT_EQ(5.0f, gRaycasts[1].distance);

    // Refused before physics is asked.
    gRaycasts.clear();
    EXPECT_EQ(nullptr, CameraScripting::RaycastTry(camera, Ray(Vector3f(0, 0, 0), Vector3f(0, 0, 0)), 10.0f, -1));
    // A direction shorter than the smallest usable length counts as empty even though it is not
    // exactly zero. The lines below do the same for the distance, with a tiny value and with NaN.
    EXPECT_EQ(nullptr, CameraScripting::RaycastTry(camera, Ray(Vector3f(0, 0, 0), Vector3f(0, 0.000005f, 0)), 10.0f, -1));
    EXPECT_EQ(nullptr, CameraScripting::RaycastTry(camera, ray, 1e-8f, -1));
    EXPECT_EQ(nullptr, CameraScripting::RaycastTry2D(camera, ray, NAN, -1));
    EXPECT_TRUE(gRaycasts.empty());
    for (bool twoD : {false, true})
        CameraScripting::SetPhysicsRaycast(twoD, nullptr);
}

namespace
{
int gRenderObjectCalls = 0;
// Only counts, so it works with a behaviour that must not be dereferenced.
void CountRenderObject(MonoBehaviour&) { ++gRenderObjectCalls; }
}

TEST_F(CameraRenderTest, AReplacementShaderOnTheCameraSkipsTheRenderObjectCalls)
{
    RenderTexture& texture = Texture64();
    Camera& camera = TextureCamera("replaced", texture);
    // The invoker is a setting of the manager class shared by the whole process, so the earlier
    // one is kept and put back.
    const RenderManager::RenderObjectInvoker savedInvoker = RenderManager::GetRenderObjectInvoker();
    RenderManager::SetRenderObjectInvoker(&CountRenderObject);
    // The invoker never looks at the behaviour: any non-null owner stands for one.
    int owner = 0;
    RenderObjectCallbackNode node(reinterpret_cast<MonoBehaviour*>(&owner));
    // The list links to the node itself, which is a local variable here. It has to be removed with
    // RemoveFromList before this function returns.
    GetRenderManager().AddOnRenderObjectCallback(node);
    gRenderObjectCalls = 0;
    camera.RenderFromScript();
    EXPECT_EQ(1, gRenderObjectCalls);

    Shader& shader = Keep(CreateObjectFromCode<Shader>());
    camera.SetReplacementShader(&shader, core::string("RenderType"));
    EXPECT_EQ(&shader, camera.GetReplacementShader());
    EXPECT_EQ("RenderType", std::string(camera.GetReplacementTag().c_str()));
    // The count stays at 1 after this second render and reaches 2 only with the third, once the
    // replacement is gone. The loop record grows all the same.
    camera.RenderFromScript();
    EXPECT_EQ(1, gRenderObjectCalls) << "no OnRenderObject under the camera's replacement shader";
    EXPECT_EQ(2u, gLoopCalls.size()) << "the scene itself is still drawn";

    camera.ResetReplacementShader();
    EXPECT_EQ(nullptr, camera.GetReplacementShader());
    EXPECT_TRUE(camera.GetReplacementTag().empty());
    camera.RenderFromScript();
    EXPECT_EQ(2, gRenderObjectCalls);
    node.RemoveFromList();
    RenderManager::SetRenderObjectInvoker(savedInvoker);
}

TEST_F(CameraRenderTest, ASinglePassStereoClearSetsBothEyeViewports)
{
    RenderTexture& texture = Texture64();
    Camera& camera = TextureCamera("both eyes", texture);
    camera.SetClearFlags(Camera::kSolidColor);
    // Three quarters of 64 is 48 pixels. Double-wide drawing splits that into 24 for each eye,
    // side by side, while instancing gives both eyes the full 48.
    camera.SetNormalizedViewportRect(Rectf(0.0f, 0.0f, 0.75f, 1.0f));
    const struct { int mode; RectInt left, right; } cases[] = {
        {1, {0, 0, 24, 64}, {24, 0, 24, 64}},  // double-wide: halves, rounded to nearest
        {2, {0, 0, 48, 64}, {0, 0, 48, 64}},   // instancing: the whole rectangle per eye
    };
    for (const auto& c : cases)
    {
        device.SetSinglePassStereo(c.mode);
        device.log.clear();
        camera.Clear(false);
        const std::vector<std::string> eyes = Lines("SetStereoEyeViewport(");
        // The first two lines are the eyes' rectangles for the clear and the last two put the
        // previous ones back, so only the first two are compared with the case.
        ASSERT_EQ(4u, eyes.size()) << "both eyes set, then both put back";
        const auto line = [](int eye, const RectInt& r) {
            return "SetStereoEyeViewport(" + std::to_string(eye) + ", " + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " +
                   std::to_string(r.width) + ", " + std::to_string(r.height) + ")";
        };
        EXPECT_EQ(line(0, c.left), eyes[0]) << c.mode;
        EXPECT_EQ(line(1, c.right), eyes[1]) << c.mode;
        EXPECT_TRUE(Lines("SetViewport(").empty()) << "the mono viewport is left alone";
        EXPECT_EQ(1u, Lines("Clear(").size());
    }
    // The mode belongs to the device, so it is switched off once the cases are done.
    device.SetSinglePassStereo(0);
}

TEST_F(CameraRenderTest, TheFirstCameraOfAnIntermediateStackKeepingItsTargetCopiesItIn)
{
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    TierGraphicsSettings& tier = const_cast<TierGraphicsSettings&>(settings->GetActiveTierSettings());
    // The tier may belong to settings that this fixture did not create, so the whole of it is
    // copied and written back at the end.
    const TierGraphicsSettings saved = tier;
    // An HDR stack drawing into an 8-bit texture renders into an intermediate.
    tier.useHDR = true;
    tier.hdrMode = 1;
    RenderTexture& texture = Texture64();
    Camera& camera = TextureCamera("keeping", texture);
    camera.SetNormalizedViewportRect(Rectf(0.25f, 0.5f, 0.5f, 0.5f));
    // Depth-only and no clear at all both keep the colour already in the target, so it has to be
    // copied into the fresh intermediate. Solid colour and skybox overwrite it, and a copy would
    // be wasted.
    const struct { int clearFlags; bool copies; } cases[] = {
        {Camera::kDepthOnly, true}, {Camera::kDontClear, true}, {Camera::kSolidColor, false}, {Camera::kSkybox, false}};
    for (const auto& c : cases)
    {
        camera.SetClearFlags(c.clearFlags);
        gLoopCalls.clear();
        device.log.clear();
        // Rendered through the manager, because it is the stack opened there that decides on the
        // intermediate and performs the copy.
        GetRenderManager().RenderOffScreenCameras();
        ASSERT_EQ(1u, gLoopCalls.size());
        const std::vector<std::string> grabs = Lines("GrabIntoRenderTexture(");
        if (!c.copies)
        {
            EXPECT_TRUE(grabs.empty()) << c.clearFlags;
            continue;
        }
        // One copy per render is expected. The count is asserted because the recorded line is read
        // next.
        ASSERT_EQ(1u, grabs.size()) << c.clearFlags;
        // The camera's rectangle (16, 32, 32, 32) of its 64x64 target, read from the texture with
        // its rows counted from the other edge on this device: y = 64 - 32 - 32.
        EXPECT_NE(std::string::npos, grabs[0].find(", 16, 0, 32, 32)")) << grabs[0];
        // Depth only: the loop's own clear of depth and stencil. Nothing: the loop clears nothing,
        // and the copy clears the intermediate's depth and stencil itself.
        EXPECT_EQ(1u, Lines("Clear(6").size()) << c.clearFlags;
    }
    // Gives the tier its HDR settings back, so later tests start with the target format they
    // expect.
    tier = saved;
}
