// The native-plugin Metal interface: both identifiers in the registry, the device, command
// buffer, encoder and pass descriptor of the real device, the textures behind surfaces (the
// display's late drawable included), and a plug-in that ends the engine's pass to blit into its
// target, after which the engine's next pass loads the target. The registry, the real device and
// the configured GPU are process-wide, hence an executable of its own.

#include "Runtime/GfxDevice/metal/PluginInterfaceMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestDevice.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Graphics/Format/FormatEnums.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

namespace
{
std::shared_ptr<mtl::Texture> gPluginTestDrawable;
int gPluginTestDrawableRequests = 0;
std::shared_ptr<mtl::Texture> PluginTestAcquireDrawable(void*)
{
    ++gPluginTestDrawableRequests;
    return gPluginTestDrawable;
}
int gPluginTestBundle = 0;
void* PluginTestBundle() { return &gPluginTestBundle; }

MetalShellHooks PluginTestHooks()
{
    MetalShellHooks hooks;
    hooks.acquireDrawable = PluginTestAcquireDrawable;
    hooks.getMetalBundle = PluginTestBundle;
    return hooks;
}

struct MetalPluginFixture : MetalTestDevice
{
    IZolvaGraphicsMetal* metal = nullptr;
    MetalPluginFixture() : MetalTestDevice(mtl::FakeDeviceConfig::F4F7(), PluginTestHooks())
    {
        SetRealGfxDevice(device);
        PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
        metal = registry != nullptr ? static_cast<IZolvaGraphicsMetal*>(registry->GetInterface(&kZolvaGraphicsMetalInterfaceGUID)) : nullptr;
    }
    ~MetalPluginFixture()
    {
        SetRealGfxDevice(nullptr);
        gPluginTestDrawable.reset();
    }
    // Colour single-sample and 4x multisampled, and depth with stencil (depth format 2), 8 x 8.
    RenderSurfaceMetal* Color(int samples) { return static_cast<RenderSurfaceMetal*>(device->CreateRenderColorSurface(0, 8, 8, samples, 1, 2, ToInt(GraphicsFormat::BGRA8_UNorm), 0)); }
    RenderSurfaceMetal* DepthStencil() { return static_cast<RenderSurfaceMetal*>(device->CreateRenderDepthSurface(0, 8, 8, 1, 1, 2, 2, 0)); }
    void Destroy(std::initializer_list<RenderSurfaceMetal*> surfaces)
    {
        for (RenderSurfaceMetal* s : surfaces)
        {
            RenderSurfaceBase* b = s;
            device->DestroyRenderSurface(b);
        }
    }
    void Target(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint8_t load)
    {
        RenderTargetSetup setup = {};
        setup.color[0] = color;
        setup.depth = depth;
        setup.colorCount = 1;
        setup.cubemapFace = -1;
        setup.colorLoadAction[0] = load;
        setup.depthLoadAction = load;
        device->SetRenderTargetsInternal(setup, nullptr, nullptr);
    }
};

// What the test plug-in saw and what it blits.
struct PluginBlitRecord
{
    IZolvaGraphicsMetal* metal = nullptr;
    RenderSurfaceBase* handle = nullptr;
    std::shared_ptr<mtl::Texture> source;
    mtl::Size size;
    uint32_t loadActionBefore = 99;
    bool encoderBefore = false, encoderAfter = true, descriptorAfter = true;
    mtl::Texture* target = nullptr;
    mtl::CommandBuffer* commandBuffer = nullptr;
};
PluginBlitRecord gPluginBlit;

// A render-event callback: ends the engine's pass and copies its source into the top rows of
// the target on the frame's command buffer.
void PluginBlitEvent(int)
{
    PluginBlitRecord& r = gPluginBlit;
    mtl::AutoreleasePool pool;
    r.encoderBefore = r.metal->GetRenderEncoder() != nullptr;
    if (mtl::RenderPassDescriptor* pass = r.metal->CopyRenderPassDescriptor())
        r.loadActionBefore = pass->colorAttachments[0].loadAction;
    r.metal->EndCurrentRenderPass();
    r.encoderAfter = r.metal->GetRenderEncoder() != nullptr;
    r.descriptorAfter = r.metal->CopyRenderPassDescriptor() != nullptr;
    r.commandBuffer = r.metal->GetFrameCommandBuffer();
    r.target = r.metal->GetSurfaceTexture(r.metal->GetSurfaceFromHandle(r.handle));
    if (r.commandBuffer == nullptr || r.target == nullptr)
        return;
    std::shared_ptr<mtl::BlitCommandEncoder> blit = r.commandBuffer->blitCommandEncoder();
    if (!blit)
        return;
    blit->copyFromTexture(r.source, 0, 0, mtl::Origin{}, r.size, r.target->shared_from_this(), 0, 0, mtl::Origin{});
    blit->endEncoding();
}
} // namespace

TEST(MetalPluginInterface, BothIdentifiersGiveTheSameFunctionsOverTheRealDevice)
{
    MetalPluginFixture f;
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    ASSERT_NE(registry, nullptr);
    auto* first = static_cast<IZolvaGraphicsMetal*>(registry->GetInterfaceSplit(0x992C8EAEA95811E5ULL, 0x9A62C4B5B9876117ULL));
    auto* second = static_cast<IZolvaGraphicsMetal*>(registry->GetInterfaceSplit(0x29F8F3D03833465EULL, 0x92138551C15D823DULL));
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second) << "one table per identifier";
    EXPECT_EQ(std::memcmp(first, second, sizeof(IZolvaGraphicsMetal)), 0) << "with identical contents";
    mtl::AutoreleasePool pool;
    for (IZolvaGraphicsMetal* table : {first, second})
    {
        EXPECT_EQ(table->GetMTLDevice(), f.gpu);
        EXPECT_EQ(table->GetMetalBundle(), &gPluginTestBundle);
    }

    // The frame's command buffer and the open encoder, as the device holds them.
    f.device->Context().AcquireCommandBuffer();
    EXPECT_EQ(first->GetFrameCommandBuffer(), f.device->Context().frameCommandBuffer.get());
    EXPECT_EQ(first->GetRenderEncoder(), nullptr) << "outside a render pass";
    EXPECT_EQ(first->CopyRenderPassDescriptor(), nullptr) << "outside a render pass";
    first->EndCurrentRenderPass();
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0) << "ending no pass does nothing";

    // Without a real Metal device the functions answer null.
    SetRealGfxDevice(nullptr);
    EXPECT_EQ(first->GetFrameCommandBuffer(), nullptr);
    EXPECT_EQ(first->GetRenderEncoder(), nullptr);
}

TEST(MetalPluginInterface, SurfacesGiveTheirTexturesByKind)
{
    MetalPluginFixture f;
    ASSERT_NE(f.metal, nullptr);
    RenderSurfaceMetal* color = f.Color(1);
    RenderSurfaceMetal* msaa = f.Color(4);
    RenderSurfaceMetal* depth = f.DepthStencil();
    ASSERT_NE(color, nullptr);
    ASSERT_NE(msaa, nullptr);
    ASSERT_NE(depth, nullptr);
    ASSERT_NE(msaa->secondTexture, nullptr);
    ASSERT_NE(depth->secondTexture, nullptr);
    mtl::AutoreleasePool pool;

    struct Case
    {
        const char* what;
        RenderSurfaceMetal* surface;
        mtl::Texture* texture;
        mtl::Texture* resolve;
        mtl::Texture* stencil;
    };
    const Case cases[] = {
        {"single-sample colour", color, color->mainTexture.get(), nullptr, nullptr},
        {"multisampled colour", msaa, msaa->mainTexture.get(), msaa->secondTexture.get(), nullptr},
        {"depth with stencil", depth, depth->mainTexture.get(), nullptr, depth->secondTexture.get()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.texture, nullptr);
        EXPECT_EQ(f.metal->GetSurfaceTexture(c.surface), c.texture);
        EXPECT_EQ(f.metal->GetSurfaceResolveTexture(c.surface), c.resolve);
        EXPECT_EQ(f.metal->GetSurfaceStencilTexture(c.surface), c.stencil);
        EXPECT_EQ(f.metal->GetSurfaceFromHandle(c.surface), c.surface);
    }
    EXPECT_EQ(depth->secondTexture->pixelFormat(), (uint32_t)mtl::PixelFormatStencil8);
    EXPECT_EQ(f.metal->GetSurfaceTexture(nullptr), nullptr);

    // A proxy handle stands for its resolve surface.
    RenderSurfaceMetal proxy;
    proxy.proxy = 1;
    proxy.colorSurface = 1;
    proxy.resolveSurface = color;
    EXPECT_EQ(f.metal->GetSurfaceFromHandle(&proxy), color);
    f.Destroy({color, msaa, depth});
}

TEST(MetalPluginInterface, DisplaySurfaceTakesItsDrawableWhenAPluginAsks)
{
    MetalPluginFixture f;
    ASSERT_NE(f.metal, nullptr);
    gPluginTestDrawable = f.gpu->newTextureWithDescriptor(mtl::TextureDescriptor::Texture2D(mtl::PixelFormatBGRA8Unorm, 8, 8, false));
    int displaySurface = 0;
    mtl::AutoreleasePool pool;

    // Single-sample display: the drawable becomes the main texture, fetched once.
    RenderSurfaceMetal* single = f.Color(1);
    single->displaySurface = &displaySurface;
    const int before = gPluginTestDrawableRequests;
    EXPECT_EQ(f.metal->GetSurfaceTexture(single), gPluginTestDrawable.get());
    EXPECT_EQ(single->displaySurface, nullptr);
    EXPECT_EQ(f.metal->GetSurfaceTexture(single), gPluginTestDrawable.get());
    EXPECT_EQ(gPluginTestDrawableRequests, before + 1);

    // Multisampled display: the drawable is the resolve texture; the main one stays multisampled.
    RenderSurfaceMetal* msaa = f.Color(4);
    mtl::Texture* multisampled = msaa->mainTexture.get();
    msaa->displaySurface = &displaySurface;
    EXPECT_EQ(f.metal->GetSurfaceResolveTexture(msaa), gPluginTestDrawable.get());
    EXPECT_EQ(f.metal->GetSurfaceTexture(msaa), multisampled);
    EXPECT_EQ(gPluginTestDrawableRequests, before + 2);

    // A depth surface never asks for a drawable.
    RenderSurfaceMetal* depth = f.DepthStencil();
    depth->displaySurface = &displaySurface;
    f.metal->GetSurfaceStencilTexture(depth);
    f.metal->GetSurfaceTexture(depth);
    EXPECT_EQ(gPluginTestDrawableRequests, before + 2);
    depth->displaySurface = nullptr;
    f.Destroy({single, msaa, depth});
}

TEST(MetalPluginInterface, PluginEndsThePassAndBlitsThenTheEngineReloadsItsTarget)
{
    MetalPluginFixture f;
    ASSERT_NE(f.metal, nullptr);
    const uint32_t W = 8, H = 6, rows = 2;
    RenderSurfaceBase* target = f.device->CreateRenderColorSurface(0, W, H, 1, 1, 2, ToInt(GraphicsFormat::BGRA8_UNorm), 0);
    ASSERT_NE(target, nullptr);
    const std::shared_ptr<mtl::Texture> targetTexture = static_cast<RenderSurfaceMetal*>(target)->mainTexture;
    ASSERT_NE(targetTexture, nullptr);
    const uint32_t format = targetTexture->pixelFormat();
    ASSERT_TRUE(format == mtl::PixelFormatRGBA8Unorm || format == mtl::PixelFormatBGRA8Unorm) << format;
    const uint32_t bpp = 4;

    // The plug-in's source: a pattern that tells every byte's position.
    gPluginBlit = PluginBlitRecord();
    gPluginBlit.metal = f.metal;
    gPluginBlit.handle = target;
    gPluginBlit.size = mtl::Size{W, rows, 1};
    mtl::TextureDescriptor d = mtl::TextureDescriptor::Texture2D(format, W, rows, false);
    gPluginBlit.source = f.gpu->newTextureWithDescriptor(d);
    std::vector<uint8_t> pattern(W * rows * bpp);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = (uint8_t)(i * 13 + 7);
    ASSERT_TRUE(gPluginBlit.source->replaceRegion(mtl::MakeRegion2D(0, 0, W, rows), 0, pattern.data(), W * bpp));

    // The engine clears its target to red and draws; the plug-in's event comes in the middle.
    f.Target(target, nullptr, kMetalEngineLoad);
    f.device->BeginRenderPass(kGfxClearColor, ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f}, 0, 1.0f);
    ASSERT_TRUE(f.device->Context().renderPassOpen);
    const std::string firstEncoder = f.device->Context().renderEncoder->Name();
    f.device->InvokePluginEvent(&PluginBlitEvent, 1);
    EXPECT_TRUE(gPluginBlit.encoderBefore);
    EXPECT_EQ(gPluginBlit.loadActionBefore, (uint32_t)mtl::LoadActionClear) << "the copied descriptor is the open pass's";
    EXPECT_FALSE(gPluginBlit.encoderAfter) << "the pass ended";
    EXPECT_FALSE(gPluginBlit.descriptorAfter);
    EXPECT_EQ(gPluginBlit.target, targetTexture.get());
    EXPECT_EQ(gPluginBlit.commandBuffer, f.device->Context().frameCommandBuffer.get());

    // The engine goes on drawing into the same target: its new pass loads what is there.
    f.device->EnsureRenderPass();
    ASSERT_TRUE(f.device->Context().renderPassOpen);
    ASSERT_NE(f.device->Context().openRenderPass, nullptr);
    const mtl::RenderPassColorAttachmentDescriptor& a = f.device->Context().openRenderPass->colorAttachments[0];
    EXPECT_EQ(a.texture, targetTexture);
    EXPECT_EQ(a.loadAction, (uint32_t)mtl::LoadActionLoad);
    const std::string secondEncoder = f.device->Context().renderEncoder->Name();

    // In the log: the first pass ends, the plug-in's blit, then the engine's second pass.
    const std::vector<std::string> lines = f.gpu->Log().Lines();
    auto at = [&lines](const std::string& text) {
        for (size_t i = 0; i < lines.size(); ++i)
            if (lines[i].find(text) != std::string::npos)
                return (int)i;
        return -1;
    };
    const int firstEnd = at(firstEncoder + " endEncoding");
    const int copy = at("copyFromTexture");
    const int secondBegin = at("renderCommandEncoder -> " + secondEncoder);
    ASSERT_GE(firstEnd, 0);
    EXPECT_GT(copy, firstEnd);
    EXPECT_GT(secondBegin, copy);

    // On the GPU: the clear, the copied rows over it, the load keeping both.
    f.device->FinishRendering();
    std::vector<uint8_t> pixels(W * H * bpp);
    ASSERT_TRUE(targetTexture->getBytes(pixels.data(), W * bpp, mtl::MakeRegion2D(0, 0, W, H), 0));
    const uint8_t red[4] = {format == mtl::PixelFormatBGRA8Unorm ? (uint8_t)0 : (uint8_t)255, 0, format == mtl::PixelFormatBGRA8Unorm ? (uint8_t)255 : (uint8_t)0, 255};
    for (uint32_t y = 0; y < H; ++y)
        for (uint32_t x = 0; x < W; ++x)
        {
            const uint8_t* p = &pixels[(y * W + x) * bpp];
            const uint8_t* expected = y < rows ? &pattern[(y * W + x) * bpp] : red;
            ASSERT_EQ(std::memcmp(p, expected, bpp), 0) << "pixel " << x << "," << y;
        }
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
    f.device->DestroyRenderSurface(target);
    gPluginBlit = PluginBlitRecord();
}
