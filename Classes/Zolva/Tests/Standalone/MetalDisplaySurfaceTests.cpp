// The Metal display surface. The configured Metal device and the engine's current command buffer
// are process-wide, hence this executable of its own.

#include "Classes/ShellAssert.h"
#include "Classes/Zolva/MetalHelper.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace
{
// Fixture for the surface functions, run against a fake Metal device. The fake's configuration,
// the engine's current command buffer and the present hooks are process-wide, so TearDown puts
// them all back; a test that needs another device calls Configure again before making its
// surfaces.
class MetalDisplaySurface : public ::testing::Test
{
protected:
    void SetUp() override { Configure(mtl::FakeDeviceConfig::F4F7()); }
    void TearDown() override
    {
        // A command buffer left current here would make a later test's EndFrameRenderingMTL stop
        // the process if a non-main present was pending.
        ZolvaSetCurrentMTLCommandBuffer(nullptr);
        // The blit hook captures this fixture by pointer, so it has to go before the fixture is
        // destroyed.
        SetMetalPresentHooks(MetalPresentHooks());
        device.reset();
        mtl::SetFakeDeviceConfig(nullptr);
    }
    void Configure(const mtl::FakeDeviceConfig& config)
    {
        mtl::SetFakeDeviceConfig(&config);
        device = mtl::CreateSystemDefaultDevice();
        ASSERT_NE(device, nullptr);
        InstallMetalCompatibilityShims(*device);
        MetalPresentHooks hooks;
        // Counting stands in for the GPU copy. The tests learn whether PreparePresentMTL asked for
        // a blit, and no pixels move.
        hooks.blitToScreen = [this](ZolvaDisplaySurfaceMTL&) { ++blits; };
        SetMetalPresentHooks(hooks);
    }
    // Makes a surface with its sizes and sample count set but nothing built, so a test can still
    // change wideColor, srgb, proxyIndex or disableDepthAndStencil before the build reads them.
    std::unique_ptr<ZolvaDisplaySurfaceMTL> MakeSurface(int systemW, int systemH, int targetW, int targetH, int msaa)
    {
        auto s = std::make_unique<ZolvaDisplaySurfaceMTL>();
        s->device = device;
        s->layer = std::make_shared<mtl::MetalLayer>(device.get());
        s->commandQueue = device->newCommandQueue();
        s->drawableCommandQueue = device->newCommandQueue();
        s->systemW = systemW;
        s->systemH = systemH;
        s->targetW = targetW;
        s->targetH = targetH;
        s->msaaSampleCount = msaa;
        return s;
    }
    // The rebuild of a new surface: system surface, target, depth, engine buffers.
    void BuildAll(ZolvaDisplaySurfaceMTL& s)
    {
        // The engine buffers come last because their records point at the textures the earlier
        // steps make. A failed ASSERT returns from this helper only, and the calling test carries
        // on.
        BuildSystemSurfaceMTL(s);
        ASSERT_TRUE(BuildTargetSurfaceMTL(s));
        ASSERT_TRUE(BuildDepthBufferMTL(s));
        BuildEngineBuffersMTL(s);
    }
    std::shared_ptr<mtl::Device> device;
    int blits = 0;
};
}

TEST_F(MetalDisplaySurface, ColorFormatFollowsWideColorAndSrgb)
{
    struct Case { bool wide, srgb; uint32_t format; };
    // The four combinations of the two flags. Wide colour moves the format from 80 to 554 and srgb
    // adds one to either, so wide with srgb gives 555.
    for (const Case& c : {Case{false, false, 80}, Case{false, true, 81}, Case{true, false, 554}, Case{true, true, 555}})
    {
        auto s = MakeSurface(8, 4, 8, 4, 1);
        s->wideColor = c.wide;
        s->srgb = c.srgb;
        s->framebufferOnly = 1;
        BuildSystemSurfaceMTL(*s);
        EXPECT_EQ(s->colorFormat, c.format);
        EXPECT_EQ(s->layer->pixelFormat, c.format);
        EXPECT_TRUE(s->layer->framebufferOnly);
        EXPECT_TRUE(s->layer->drawsAsynchronously);
        EXPECT_FALSE(s->layer->presentsWithTransaction);
        EXPECT_EQ(s->proxyState.load(), 0);
        for (int i = 0; i < 3; ++i)
        {
            ASSERT_NE(s->drawableProxyRT[i], nullptr);
            EXPECT_EQ(s->drawableProxyRT[i]->width(), 8u);
            EXPECT_EQ(s->drawableProxyRT[i]->height(), 4u);
            EXPECT_EQ(s->drawableProxyRT[i]->pixelFormat(), c.format);
            EXPECT_EQ(s->drawableProxyRT[i]->usage(), 5u);
            // The slot states are 0 in a new surface, so -1 can only come from the build.
            EXPECT_EQ(s->proxySlotState[i].load(), -1);
        }
    }
}

TEST_F(MetalDisplaySurface, ScreenSizedTargetRendersStraightToTheScreen)
{
    auto s = MakeSurface(8, 4, 8, 4, 1);
    // Starting beyond the three proxies exercises the wrap: 4 mod 3 is 1, so the frame below has
    // to use proxy 1.
    s->proxyIndex = 4;
    BuildAll(*s);
    // With equal sizes and one sample no separate target is made. The engine's colour record is
    // then the screen itself, which is why the blit count stays at zero further down.
    EXPECT_EQ(s->targetColorRT, nullptr);
    EXPECT_EQ(s->targetAAColorRT, nullptr);
    StartFrameRenderingMTL(*s);
    EXPECT_EQ(s->systemColorTexture, s->drawableProxyRT[1]) << "the proxy at proxyIndex mod 3";
    EXPECT_EQ(s->engineColorBuffer.texture, s->drawableProxyRT[1]);
    EXPECT_TRUE(s->engineColorBuffer.surfaceAttached);
    EXPECT_EQ(s->systemColorBuffer.texture, s->drawableProxyRT[1]);
    EXPECT_FALSE(s->systemDepthBuffer.hasStorage);
    PreparePresentMTL(*s);
    EXPECT_EQ(blits, 0);
}

TEST_F(MetalDisplaySurface, MultisampledTargetResolvesIntoAPlainTextureThatIsBlitted)
{
    // The sizes match, so the four samples alone force separate textures: a multisampled one to
    // draw into and a plain one to resolve into.
    auto s = MakeSurface(8, 4, 8, 4, 4);
    BuildAll(*s);
    ASSERT_NE(s->targetAAColorRT, nullptr);
    ASSERT_NE(s->targetColorRT, nullptr);
    EXPECT_EQ(s->targetAAColorRT->sampleCount(), 4u);
    EXPECT_EQ(s->targetAAColorRT->label(), "targetAAColorRT");
    EXPECT_EQ(s->targetColorRT->sampleCount(), 1u);
    EXPECT_EQ(s->targetColorRT->textureType(), (uint32_t)mtl::TextureType2D);
    EXPECT_EQ(s->engineColorBuffer.texture, s->targetAAColorRT);
    EXPECT_EQ(s->engineColorBuffer.resolveTexture, s->targetColorRT);
    StartFrameRenderingMTL(*s);
    EXPECT_EQ(s->engineColorBuffer.texture, s->targetAAColorRT) << "a target texture keeps the engine off the screen";
    PreparePresentMTL(*s);
    // The resolved image is still in targetColorRT and not on the screen, so preparing the present
    // has to blit exactly once.
    EXPECT_EQ(blits, 1);
}

TEST_F(MetalDisplaySurface, SmallerTargetGetsItsOwnLabelledTexture)
{
    // Here the size alone, 4x2 against a screen of 8x4, calls for a target texture, even with one
    // sample.
    auto s = MakeSurface(8, 4, 4, 2, 1);
    BuildAll(*s);
    ASSERT_NE(s->targetColorRT, nullptr);
    EXPECT_EQ(s->targetColorRT->label(), "targetColorRT");
    EXPECT_EQ(s->targetColorRT->width(), 4u);
    EXPECT_EQ(s->engineColorBuffer.texture, s->targetColorRT);
    // An attached record makes the engine ask for the drawable on first use. This one is off
    // screen, so drawing into it must not take one.
    EXPECT_FALSE(s->engineColorBuffer.surfaceAttached);
}

TEST_F(MetalDisplaySurface, UnsupportedSampleCountsBecomeFourAndDepthIsAlwaysMade)
{
    // The device takes 1, 2, 4 and 8 samples; 3 is not among them.
    auto s = MakeSurface(8, 4, 8, 4, 3);
    // Set to show that it has no effect: depth and stencil are still expected below.
    s->disableDepthAndStencil = true;
    BuildAll(*s);
    ASSERT_NE(s->targetAAColorRT, nullptr);
    EXPECT_EQ(s->targetAAColorRT->sampleCount(), 4u);
    ASSERT_NE(s->depthTexture, nullptr);
    ASSERT_NE(s->stencilTexture, nullptr);
    EXPECT_EQ(s->depthTexture->pixelFormat(), 252u);
    EXPECT_EQ(s->stencilTexture->pixelFormat(), 253u);
    // Depth and stencil must follow the corrected count of 4, not the requested 3, because Metal
    // wants the same sample count on all attachments of a render pass.
    EXPECT_EQ(s->depthTexture->sampleCount(), 4u);
    EXPECT_EQ(s->stencilTexture->sampleCount(), 4u);
    EXPECT_EQ(s->engineDepthBuffer.texture, s->depthTexture);
    EXPECT_EQ(s->engineDepthBuffer.stencilTexture, s->stencilTexture);

    // A supported count is kept, so the depth texture has one sample here and not the fallback of
    // 4.
    auto plain = MakeSurface(8, 4, 8, 4, 1);
    plain->disableDepthAndStencil = true;
    BuildAll(*plain);
    ASSERT_NE(plain->depthTexture, nullptr);
    EXPECT_EQ(plain->depthTexture->sampleCount(), 1u);
}

TEST_F(MetalDisplaySurface, ShimAnswersOneAndFourForDevicesWithoutTheQuery)
{
    mtl::FakeDeviceConfig config = mtl::FakeDeviceConfig::F1();
    // The list has to be filled before Configure, which creates the device from it and then
    // installs the shims. It replaces the device made in SetUp.
    config.missing = {"MTLDevice supportsTextureSampleCount:", "MTLTextureDescriptor usage"};
    Configure(config);
    EXPECT_TRUE(mtl::RespondsToSelector("MTLDevice", "supportsTextureSampleCount:"));
    EXPECT_TRUE(mtl::RespondsToSelector("MTLTextureDescriptor", "usage"));
    EXPECT_TRUE(mtl::RespondsToSelector("MTLTextureDescriptor", "setUsage:"));
    EXPECT_TRUE(device->supportsTextureSampleCount(1));
    EXPECT_FALSE(device->supportsTextureSampleCount(2));
    EXPECT_TRUE(device->supportsTextureSampleCount(4));
    EXPECT_FALSE(device->supportsTextureSampleCount(8));
    // Eight samples are refused by the shim's answer, so the build falls back to 4.
    auto s = MakeSurface(4, 4, 4, 4, 8);
    BuildAll(*s);
    EXPECT_EQ(s->targetAAColorRT->sampleCount(), 4u);
}

TEST_F(MetalDisplaySurface, DrawableIsTakenLateAndOncePerFrame)
{
    auto s = MakeSurface(8, 4, 8, 4, 1);
    BuildAll(*s);
    StartFrameRenderingMTL(*s);
    EXPECT_EQ(s->layer->NextDrawableCount(), 0) << "frame start does not take a drawable";
    EXPECT_EQ(s->drawable, nullptr);
    auto texture = AcquireDrawableMTL(s.get());
    ASSERT_NE(texture, nullptr);
    // Taking the drawable swaps the screen's texture from the placeholder to the drawable's own.
    EXPECT_EQ(s->systemColorTexture, texture);
    EXPECT_EQ(AcquireDrawableMTL(s.get()), texture);
    EXPECT_EQ(s->layer->NextDrawableCount(), 1);
    EXPECT_EQ(AcquireDrawableMTL(nullptr), nullptr);

    EndFrameRenderingMTL(*s);
    EXPECT_EQ(s->drawable, nullptr);
    EXPECT_EQ(s->systemColorTexture, nullptr);
    StartFrameRenderingMTL(*s);
    // The local pointer keeps the first texture alive, so a new one cannot reuse its address and
    // the comparison is reliable.
    EXPECT_NE(AcquireDrawableMTL(s.get()), texture) << "each frame takes a new drawable";
    EXPECT_EQ(s->layer->NextDrawableCount(), 2);
}

TEST_F(MetalDisplaySurface, NoDrawableMeansNothingIsPresented)
{
    mtl::FakeDeviceConfig config = mtl::FakeDeviceConfig::F4F7();
    config.drawablesAvailable = false;
    Configure(config);
    auto s = MakeSurface(8, 4, 8, 4, 1);
    BuildAll(*s);
    StartFrameRenderingMTL(*s);
    EXPECT_EQ(AcquireDrawableMTL(s.get()), nullptr);
    auto engine = s->commandQueue->commandBuffer();
    // With an engine buffer current, the missing drawable is the only reason left for nothing
    // being presented.
    ZolvaSetCurrentMTLCommandBuffer(engine);
    PresentMTL(*s);
    PresentNonMainDisplayMTL(*s);
    EXPECT_EQ(s->presentCommandBuffer, nullptr);
    EXPECT_TRUE(device->Log().Matching("presentDrawable").empty());
}

TEST_F(MetalDisplaySurface, MainPresentsOnTheEngineBufferOthersOnTheirOwnAfterIt)
{
    auto main = MakeSurface(8, 4, 8, 4, 1);
    auto other = MakeSurface(4, 4, 4, 4, 1);
    BuildAll(*main);
    BuildAll(*other);
    StartFrameRenderingMTL(*main);
    StartFrameRenderingMTL(*other);
    auto mainTexture = AcquireDrawableMTL(main.get());
    auto otherTexture = AcquireDrawableMTL(other.get());
    ASSERT_NE(mainTexture, nullptr);
    ASSERT_NE(otherTexture, nullptr);

    auto engine = main->commandQueue->commandBuffer();
    ZolvaSetCurrentMTLCommandBuffer(engine);
    PreparePresentMTL(*main);
    PresentMTL(*main);
    PresentNonMainDisplayMTL(*other);
    ASSERT_NE(other->presentCommandBuffer, nullptr);
    // Kept because ending the frame clears the surface's pointer, while the test still needs the
    // buffer's name and has to wait on it.
    auto otherBuffer = other->presentCommandBuffer;
    EXPECT_EQ(device->Log().Matching(engine->Name() + " presentDrawable").size(), 1u);
    EXPECT_EQ(device->Log().Matching(otherBuffer->Name() + " presentDrawable").size(), 1u);

    // The device finishes its frame: commit, and no current command buffer.
    engine->commit();
    // This must come before the frames end: the other display has a present pending, and
    // EndFrameRenderingMTL stops the process if an engine buffer is still current.
    ZolvaSetCurrentMTLCommandBuffer(nullptr);
    EndFrameRenderingMTL(*main);
    EndFrameRenderingMTL(*other);
    EXPECT_EQ(other->presentCommandBuffer, nullptr);
    // The test never commits this buffer itself; EndFrameRenderingMTL did. Both buffers are waited
    // for before the presented textures are read.
    otherBuffer->waitUntilCompleted();
    engine->waitUntilCompleted();
    ASSERT_EQ(main->layer->PresentedTextures().size(), 1u);
    EXPECT_EQ(main->layer->PresentedTextures()[0], mainTexture);
    ASSERT_EQ(other->layer->PresentedTextures().size(), 1u);
    EXPECT_EQ(other->layer->PresentedTextures()[0], otherTexture);
    // The non-main present is committed after the engine's buffer.
    const auto lines = device->Log().Lines();
    const auto engineCommit = std::find(lines.begin(), lines.end(), engine->Name() + " commit");
    const auto otherCommit = std::find(lines.begin(), lines.end(), otherBuffer->Name() + " commit");
    ASSERT_NE(engineCommit, lines.end());
    ASSERT_NE(otherCommit, lines.end());
    EXPECT_LT(engineCommit - lines.begin(), otherCommit - lines.begin());
    EXPECT_EQ(device->Log().MisuseCount(), 0);
}

TEST_F(MetalDisplaySurface, PendingNonMainPresentWithAnEngineBufferStopsTheProcess)
{
    // The threadsafe style runs the test again in a fresh child process, which avoids carrying on
    // from a fork while other threads exist.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The present is made while no engine buffer is current, and one is set only afterwards, so
    // the check at the end of the frame is what stops the process. It all happens in the child, so
    // the parent's current buffer is untouched.
    EXPECT_DEATH(
        {
            auto other = MakeSurface(4, 4, 4, 4, 1);
            BuildAll(*other);
            StartFrameRenderingMTL(*other);
            AcquireDrawableMTL(other.get());
            PresentNonMainDisplayMTL(*other);
            ZolvaSetCurrentMTLCommandBuffer(other->commandQueue->commandBuffer());
            EndFrameRenderingMTL(*other);
        },
        "ZolvaCurrentMTLCommandBuffer\\(\\) == nil");
}

TEST_F(MetalDisplaySurface, EngineTakesTheShellsDeviceWithItsShims)
{
    InstallMetalShellHooks();
    SetShellMTLDevice(nullptr);
    EXPECT_EQ(CreateGfxDeviceMetal(), nullptr) << "no device chosen at start-up";

    mtl::FakeDeviceConfig config = mtl::FakeDeviceConfig::F1();
    config.missing = {"MTLDevice supportsTextureSampleCount:"};
    // Sets the configuration directly, without Configure, so that no shims are on the device yet.
    // The later check then shows that the engine's device creation added them through the shell
    // hooks.
    mtl::SetFakeDeviceConfig(&config);
    auto shellDevice = mtl::CreateSystemDefaultDevice();
    SetShellMTLDevice(shellDevice);
    EXPECT_FALSE(mtl::RespondsToSelector("MTLDevice", "supportsTextureSampleCount:"));
    // This local hides the fixture's member of the same name, so the reset below destroys the
    // engine's device and leaves the fixture's Metal device alone.
    std::unique_ptr<GfxDevice> device(CreateGfxDeviceMetal());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(GetMetalDeviceObject(), shellDevice.get());
    EXPECT_TRUE(mtl::RespondsToSelector("MTLDevice", "supportsTextureSampleCount:"));
    device.reset();
    SetShellMTLDevice(nullptr);
    // The hooks are process-wide, so empty ones are put back for whatever runs next.
    SetMetalShellHooks(MetalShellHooks());
}
