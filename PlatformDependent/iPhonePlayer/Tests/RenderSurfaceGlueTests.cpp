/*
 * Tests the layer between the platform's surfaces and the graphics device. Most tests install a
 * RecordingDevice that turns each call into a short text, then compare the whole list, so a
 * missing, extra or reordered call fails. Surfaces in those tests are FakeSurface records cast to
 * the engine's pointer type, and the fixture swaps in its own screen and device and puts the
 * global state back. The last test uses a real GfxDevice subclass instead, to show that surfaces
 * made through the glue reach its back buffer and are given back.
 */
#include "PlatformDependent/iPhonePlayer/RenderSurfaceGlue.h"

#include "PlatformDependent/iPhonePlayer/EntryPoints.h"
#include "PlatformDependent/iPhonePlayer/GfxDeviceSurfaces.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"
#include "Runtime/Application/LowerResBlitTexture.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{
    // Stands for the device layer's render-surface record, which the glue only passes on.
    struct FakeSurface
    {
        int width;
        int height;
        bool color;
    };
    // F and S undo each other. F is valid only for pointers that came from S or from
    // RecordingDevice::CreateRenderSurface, since a real surface record has another layout.
    FakeSurface* F(RenderSurfaceBase* s) { return reinterpret_cast<FakeSurface*>(s); }
    RenderSurfaceBase* S(FakeSurface& s) { return reinterpret_cast<RenderSurfaceBase*>(&s); }

    // Records every call the glue makes of the device, in order.
    class RecordingDevice : public PlatformSurfaceDevice
    {
    public:
        // Tests clear this between steps to look at one step alone.
        std::vector<std::string> calls;
        // Owns the surfaces made by CreateRenderSurface. They live until the device is destroyed,
        // because DestroyRenderSurface only records the call, so a pointer held by a test stays
        // readable after it.
        std::vector<FakeSurface*> created;
        bool threaded = false;
        // Handed out without being advanced, so repeated requests get the same ID. A test sets it
        // to try an ID that is out of range.
        uint32_t nextTextureID = 7;
        int gamut = 0;
        bool wideColor = false;
        std::map<uint32_t, std::pair<RenderSurfaceBase*, int>> textureRecords;

        ~RecordingDevice() override
        {
            for (FakeSurface* surface : created)
                delete surface;
        }
        // A surface is known in the log by its size alone, so two surfaces of equal size look the
        // same. Tests that must tell them apart give them different sizes, such as 640x360 and
        // 1280x720.
        static std::string Name(RenderSurfaceBase* s) { return s == nullptr ? "null" : std::to_string(F(s)->width) + "x" + std::to_string(F(s)->height); }

        void MarkFrameTimingStart(double realTime) override { calls.push_back("mark frame timing"); }
        void FinishRendering() override { calls.push_back("finish"); }
        bool IsThreaded() override { return threaded; }
        void BeginSurfaceChange() override { calls.push_back("begin change"); }
        void EndSurfaceChange() override { calls.push_back("end change"); }
        void BindGLESFramebuffer(int target, uint32_t framebuffer) override { calls.push_back("bind " + std::to_string(target) + " " + std::to_string(framebuffer)); }
        void UnbindGLESTexture(uint32_t texture) override { calls.push_back("unbind " + std::to_string(texture)); }
        bool HasGLESExtension(const char* name) override { return std::string(name) == "GL_EXT_debug_marker"; }
        // Only the colour surface goes into the text. The depth surface passed here, and in
        // SetBackBufferColorDepthSurface, is not checked through the log.
        void SetGLESDefaultFramebuffer(RenderSurfaceBase* c, RenderSurfaceBase* d) override { calls.push_back("default framebuffer " + Name(c)); }
        void ResetGLESFramebufferBinding() override { calls.push_back("reset binding"); }
        void SetBackBufferColorDepthSurface(RenderSurfaceBase* c, RenderSurfaceBase* d) override { calls.push_back("back buffer " + Name(c)); }
        void SetMetalBackBuffer(RenderSurfaceBase* c) override { calls.push_back("metal back buffer " + Name(c)); }
        RenderSurfaceBase* CreateRenderSurface(const PlatformSurfaceDesc& desc, bool metal) override
        {
            calls.push_back(std::string(metal ? "create metal " : "create gles ") + (desc.color ? "color" : "depth"));
            created.push_back(new FakeSurface{desc.width, desc.height, desc.color});
            return reinterpret_cast<RenderSurfaceBase*>(created.back());
        }
        // The new size is stored before Name is called, so the log shows the size after the
        // change: resizing 640x360 to 320x180 gives "update 320x180".
        void UpdateRenderSurface(RenderSurfaceBase* s, int width, int height, bool color) override
        {
            F(s)->width = width;
            F(s)->height = height;
            F(s)->color = color;
            calls.push_back("update " + Name(s));
        }
        void DestroyRenderSurface(RenderSurfaceBase* s) override { calls.push_back("destroy " + Name(s)); }
        bool GetRenderSurfaceSize(RenderSurfaceBase* s, int* width, int* height) override
        {
            *width = F(s)->width;
            *height = F(s)->height;
            return true;
        }
        void SetActiveRenderTarget(RenderSurfaceBase* c, RenderSurfaceBase* d) override { calls.push_back("target " + Name(c) + " " + Name(d)); }
        uint32_t CreateTextureID() override { return nextTextureID; }
        void SetTextureFromSurface(uint32_t id, RenderSurfaceBase* c, int width, int height) override
        {
            textureRecords[id] = {c, width};
            calls.push_back("texture " + std::to_string(id) + " from " + Name(c));
        }
        void BlitTexture(uint32_t id, bool metal) override { calls.push_back(std::string(metal ? "metal blit " : "gles blit ") + std::to_string(id)); }
        bool SupportsWideColor() override { return wideColor; }
        int GetSelectedColorGamut() override { return gamut; }
    };

    // A screen of fixed size whose DPI a test can change, so the scale calculation does not depend
    // on the machine running it.
    class TestScreen : public ScreenManager
    {
    public:
        int GetWidth() override { return 750; }
        int GetHeight() override { return 1334; }
        float GetDPI() override { return dpi; }
        float dpi = 326.0f;
    };

    class RenderSurfaceGlueTest : public ::testing::Test
    {
    protected:
        // The previous screen, rendering API and player settings are saved here because they are
        // global and the tests overwrite them. The reset clears surfaces the glue may still
        // remember from an earlier test.
        void SetUp() override
        {
            m_PreviousScreen = GetScreenManagerPtr();
            SetScreenManager(&m_Screen);
            SetPlatformSurfaceDevice(&m_Device);
            ResetRenderSurfaceGlueForTests();
            m_PreviousAPI = ZolvaGetRenderingAPI();
            m_Settings = GetPlayerSettingsView();
        }
        void TearDown() override
        {
            // Tests that blit leave a texture object on the test screen. It has to be destroyed
            // while that screen is still the current one, before the previous screen is put back.
            if (LowerResBlitTexture* texture = m_Screen.GetLowerResBlitTexture())
                DestroySingleObject(texture);
            // The device and the screen are members of the fixture and die with it, so the globals
            // must stop pointing at them first.
            SetPlatformSurfaceDevice(nullptr);
            SetScreenManager(m_PreviousScreen);
            ResetRenderSurfaceGlueForTests();
            ZolvaSetRenderingAPI(m_PreviousAPI);
            GetPlayerSettingsView() = m_Settings;
        }

        // Builds a description with only size and kind set; the other fields keep their defaults.
        PlatformSurfaceDesc Desc(int width, int height, bool color = true)
        {
            PlatformSurfaceDesc desc;
            desc.width = width;
            desc.height = height;
            desc.color = color;
            return desc;
        }

        RecordingDevice m_Device;
        TestScreen m_Screen;
        ScreenManager* m_PreviousScreen = nullptr;
        int m_PreviousAPI = 3;
        PlayerSettingsView m_Settings;
    };
}

TEST_F(RenderSurfaceGlueTest, UpdatingWithoutASurfaceCreatesOneOfTheSelectedAPI)
{
    ZolvaSetRenderingAPI(3);
    // With no surface to update, one is created for the API selected at that moment: 3 gives a
    // "gles" surface and 4 a "metal" one.
    RenderSurfaceBase* gles = ZolvaUpdateRenderSurface(nullptr, Desc(640, 360));
    ZolvaSetRenderingAPI(4);
    RenderSurfaceBase* metal = ZolvaUpdateRenderSurface(nullptr, Desc(640, 360, false));
    // An existing surface is resized in place; the device re-creates its resource.
    EXPECT_EQ(gles, ZolvaUpdateRenderSurface(gles, Desc(320, 180)));
    ZolvaDestroyRenderSurface(metal);
    // Destroying null must not reach the device: the expected list holds a single "destroy" entry,
    // the one for the 640x360 Metal surface.
    ZolvaDestroyRenderSurface(nullptr);
    EXPECT_EQ((std::vector<std::string>{"create gles color", "create metal depth", "update 320x180", "destroy 640x360"}), m_Device.calls);
}

TEST_F(RenderSurfaceGlueTest, MainSurfaceRecreationPerAPI)
{
    struct Case
    {
        int api;
        bool threaded;
        std::vector<std::string> calls;
    };
    // Both APIs set their back buffer first and then make the pair the active target. Metal also
    // gets its own back buffer call after that. The change hooks must enclose all of it when they
    // are used.
    const Case cases[] = {
        {3, false, {"begin change", "default framebuffer 1125x2436", "target 1125x2436 1125x2436", "end change"}},
        {4, false, {"begin change", "back buffer 1125x2436", "target 1125x2436 1125x2436", "metal back buffer 1125x2436", "end change"}},
        // A device on a worker thread gets no surface-change hooks.
        {3, true, {"default framebuffer 1125x2436", "target 1125x2436 1125x2436"}},
    };
    for (const Case& c : cases)
    {
        ZolvaSetRenderingAPI(c.api);
        m_Device.threaded = c.threaded;
        FakeSurface color{1125, 2436, true}, depth{1125, 2436, false};
        m_Device.calls.clear();
        ZolvaMainSurfaceRecreated(S(color), S(depth));
        EXPECT_EQ(c.calls, m_Device.calls) << c.api << " " << c.threaded;
        // The system rendering resolution is taken from the recreated surfaces, 1125x2436, and not
        // from the test screen's 750x1334.
        int width = 0, height = 0;
        GetSystemRenderingResolution(&width, &height);
        EXPECT_EQ(1125, width);
        EXPECT_EQ(2436, height);

        m_Device.calls.clear();
        // Takes no surfaces: the glue remembers the pair from ZolvaMainSurfaceRecreated and only
        // binds it again, without repeating the back buffer setup.
        ZolvaSetMainDisplaySurfaceActive();
        EXPECT_EQ((std::vector<std::string>{"target 1125x2436 1125x2436"}), m_Device.calls);
        // The remembered pair points at locals of this loop pass, so it is dropped before they go
        // out of scope.
        ResetRenderSurfaceGlueForTests();
    }
}

TEST_F(RenderSurfaceGlueTest, TheBlitDrawsTheLowResolutionFrameOntoTheSystemBuffers)
{
    FakeSurface engine{640, 360, true}, systemColor{1280, 720, true}, systemDepth{1280, 720, false};

    ZolvaSetRenderingAPI(3);
    ZolvaBlitToSystemSurface(S(engine), S(systemColor), S(systemDepth));
    // The engine's image is attached to the texture before the target moves to the system buffers.
    // On OpenGL ES the framebuffer binding is reset between setting the target and drawing.
    EXPECT_EQ((std::vector<std::string>{"texture 7 from 640x360", "target 1280x720 1280x720", "reset binding", "gles blit 7"}), m_Device.calls);
    LowerResBlitTexture* texture = m_Screen.GetLowerResBlitTexture();
    EXPECT_EQ(7u, texture->GetTextureID());
    EXPECT_EQ(640, texture->GetDataWidth());
    // The texel height is one over the source height, 1/360, and not over the 720 rows of the
    // system surface.
    EXPECT_FLOAT_EQ(1.0f / 360, texture->GetTexelSizeY());

    // Metal flips the image: a negative texel height, its own blitter, no GL binding.
    ZolvaSetRenderingAPI(4);
    m_Device.calls.clear();
    ZolvaBlitToSystemSurface(S(engine), S(systemColor), S(systemDepth));
    EXPECT_EQ((std::vector<std::string>{"texture 7 from 640x360", "target 1280x720 1280x720", "metal blit 7"}), m_Device.calls);
    EXPECT_FLOAT_EQ(-1.0f / 360, texture->GetTexelSizeY());
}

TEST_F(RenderSurfaceGlueTest, ABlitTextureIdOutsideTheResourceTableIsReportedAndSkipped)
{
    // 0x100000 is 1048576, one more than the highest ID allowed. The ID is checked before the
    // texture is filled or a target is set, so the call list stays empty. CreateTextureID itself
    // leaves no entry in it.
    m_Device.nextTextureID = 0x100000;
    ZolvaSetRenderingAPI(3);
    FakeSurface engine{640, 360, true}, systemColor{1280, 720, true};
    LogCapture log;
    ZolvaBlitToSystemSurface(S(engine), S(systemColor), nullptr);
    EXPECT_TRUE(m_Device.calls.empty());
    EXPECT_TRUE(log.Contains(kLogTypeError, "Resource ID out of range in GetResource: 1048576 (max is 1048575)"));
}

TEST_F(RenderSurfaceGlueTest, AntiAliasingDpiScaleAndColourQueries)
{
    // Anti-aliasing: the quality level's, else the default, clamped to 0..4.
    EXPECT_EQ(2, ZolvaGetAntiAliasingSamples(2));
    // The argument is the default used while no quality level answers: 2 passes through and 8 is
    // cut to 4.
    EXPECT_EQ(4, ZolvaGetAntiAliasingSamples(8));
    // From here on the query answers. Its 8, again cut to 4, wins over the argument 0, and its
    // factor of 0.5 goes into the DPI target below.
    SetQualityLevelQuery([](QualityLevelView& out) {
        out.antiAliasing = 8;
        out.resolutionScalingFixedDPIFactor = 0.5f;
        return true;
    });
    EXPECT_EQ(4, ZolvaGetAntiAliasingSamples(0));

    // DPI scaling: 400 x 0.5 = 200 target on a 326-DPI screen of native scale 2.
    GetPlayerSettingsView().resolutionScalingMode = 1;
    GetPlayerSettingsView().targetPixelDensity = 400;
    // The native scale is reduced by target over actual density: 200 / 326 * 2 is about 1.23.
    EXPECT_FLOAT_EQ(200.0f / 326.0f * 2.0f, ZolvaGetTargetDPIContentScale(2.0f));
    // At or below the target: no override.
    m_Screen.dpi = 200.0f;
    // At exactly 200 DPI the target equals the screen's density. -1 is the answer for "no
    // override", so callers must not use it as a scale.
    EXPECT_FLOAT_EQ(-1.0f, ZolvaGetTargetDPIContentScale(2.0f));
    // The DPI goes back to 326, where scaling would apply, so the -1 below can come only from mode
    // 0.
    m_Screen.dpi = 326.0f;
    GetPlayerSettingsView().resolutionScalingMode = 0;
    EXPECT_FLOAT_EQ(-1.0f, ZolvaGetTargetDPIContentScale(2.0f));

    // Colour.
    SetActiveColorSpaceQuery([] { return 1; });
    EXPECT_TRUE(ZolvaIsLinearColorSpace());
    SetActiveColorSpaceQuery([] { return 0; });
    EXPECT_FALSE(ZolvaIsLinearColorSpace());
    SetActiveColorSpaceQuery(nullptr);
    m_Device.gamut = 3;
    EXPECT_TRUE(ZolvaIsWideColorGamut());
    // Gamut 0 is supported without wide colour from the device or the caller. Gamut 3 needs both:
    // it fails with either one missing. Gamut 1 is refused even when both are present.
    EXPECT_TRUE(ZolvaIsColorGamutSupported(0, false));
    EXPECT_FALSE(ZolvaIsColorGamutSupported(3, true)) << "the device does not allow wide colour";
    m_Device.wideColor = true;
    EXPECT_TRUE(ZolvaIsColorGamutSupported(3, true));
    EXPECT_FALSE(ZolvaIsColorGamutSupported(3, false));
    EXPECT_FALSE(ZolvaIsColorGamutSupported(1, true));
}

TEST_F(RenderSurfaceGlueTest, GLESCacheCallsExtensionsDisconnectionAndFrameTiming)
{
    ZolvaSetRenderingAPI(3);
    ZolvaBindGLESFramebuffer(1, 5);
    ZolvaUnbindGLESTexture(9);
    EXPECT_TRUE(ZolvaHasGLESExtension("GL_EXT_debug_marker"));
    EXPECT_FALSE(ZolvaHasGLESExtension("GL_OES_missing"));

    // Static, because the handler is a lambda without captures and can reach only variables with
    // static storage. It is cleared for the case that the test runs more than once in a process.
    static std::vector<void*> disconnected;
    disconnected.clear();
    SetDisplayDisconnectedHandler([](void* display, RenderSurfaceBase*) { disconnected.push_back(display); });
    int display = 0;
    ZolvaDisplayDisconnected(&display, nullptr);
    // OpenGL ES finishes its work before the cameras let go.
    EXPECT_EQ((std::vector<std::string>{"bind 1 5", "unbind 9", "finish"}), m_Device.calls);
    EXPECT_EQ(std::vector<void*>{&display}, disconnected);
    ZolvaSetRenderingAPI(4);
    m_Device.calls.clear();
    ZolvaDisplayDisconnected(&display, nullptr);
    // Only the OpenGL ES path waits for the device on a disconnection; with Metal selected the
    // device gets no call at all.
    EXPECT_TRUE(m_Device.calls.empty());

    EXPECT_FALSE(ZolvaFrameCaptureWanted());

    // Loading the application marks the start of frame timing on the device.
    static PlayerServices services = GetPlayerServices();
    // Returning null starts no scene load, so ZolvaLoadApplication can run here without any scene.
    services.loadFirstScene = [](bool) -> AsyncOperation* { return nullptr; };
    const PlayerServices* previous = &GetPlayerServices();
    SetPlayerServices(&services);
    GetPlayerSettingsView().splashScreenEnabled = false;
    m_Device.calls.clear();
    ZolvaLoadApplication();
    SetPlayerServices(previous);
    EXPECT_EQ(std::vector<std::string>{"mark frame timing"}, m_Device.calls);
}

namespace
{
    // Counts the surface records made through the device and given back to it.
    struct SurfaceCountingDevice : GfxDevice
    {
        int made = 0;
        int freed = 0;
        RenderSurfaceBase* AllocRenderSurface(bool color) override
        {
            ++made;
            return GfxDevice::AllocRenderSurface(color);
        }
        void DeallocRenderSurface(RenderSurfaceBase* surface) override
        {
            ++freed;
            GfxDevice::DeallocRenderSurface(surface);
        }
    };
}

TEST(GfxDeviceSurfaces, TheMainSurfaceReachesTheGraphicsDevice)
{
    SurfaceCountingDevice device;
    GfxDevice* previous = GetGfxDevicePtr();
    SetGfxDevice(&device);
    // Connects the glue to this device through the real adapter, in place of the RecordingDevice
    // used above.
    InstallGfxDeviceSurfaces(&device);
    const int previousAPI = ZolvaGetRenderingAPI();
    ZolvaSetRenderingAPI(4);

    PlatformSurfaceDesc color;
    color.width = 1170;
    color.height = 2532;
    // Copied after the size is set, so both surfaces are 1170x2532 and differ only in kind.
    PlatformSurfaceDesc depth = color;
    depth.color = false;
    RenderSurfaceBase* colorSurface = ZolvaUpdateRenderSurface(nullptr, color);
    RenderSurfaceBase* depthSurface = ZolvaUpdateRenderSurface(nullptr, depth);
    ASSERT_NE(nullptr, colorSurface);
    ASSERT_NE(nullptr, depthSurface);
    EXPECT_EQ(1170, colorSurface->width);
    EXPECT_NE(0u, colorSurface->textureID);

    ZolvaMainSurfaceRecreated(colorSurface, depthSurface);
    // The device keeps its own copies of the pair as its back buffer.
    ASSERT_NE(nullptr, device.GetBackBufferColorSurface());
    ASSERT_NE(nullptr, device.GetBackBufferDepthSurface());
    // The copies are separate records, so they are matched by texture ID and size and not by
    // address.
    EXPECT_EQ(colorSurface->textureID, device.GetBackBufferColorSurface()->textureID);
    EXPECT_EQ(2532, device.GetBackBufferColorSurface()->height);
    EXPECT_EQ(depthSurface->textureID, device.GetBackBufferDepthSurface()->textureID);
    int width = 0, height = 0;
    GetSystemRenderingResolution(&width, &height);
    EXPECT_EQ(1170, width);
    EXPECT_EQ(2532, height);

    // A rotation resizes the surfaces in place.
    color.width = 2532;
    color.height = 1170;
    // The same pointer must come back, because the shell goes on using it after a rotation. Width
    // and height are swapped, which gives 2532x1170.
    EXPECT_EQ(colorSurface, ZolvaUpdateRenderSurface(colorSurface, color));
    EXPECT_EQ(2532, colorSurface->width);

    // The platform's surfaces are given back, though marked as back buffers for the device.
    EXPECT_EQ(2, device.made);
    EXPECT_EQ(0, device.freed);
    ZolvaDestroyRenderSurface(colorSurface);
    ZolvaDestroyRenderSurface(depthSurface);
    EXPECT_EQ(2, device.freed);
    // The adapter is removed before the previous device is put back, since the device is a local
    // of this test and must not stay reachable after it returns.
    InstallGfxDeviceSurfaces(nullptr);
    EXPECT_FALSE(HasPlatformSurfaceDevice());
    ResetRenderSurfaceGlueForTests();
    ZolvaSetRenderingAPI(previousAPI);
    SetGfxDevice(previous);
}
