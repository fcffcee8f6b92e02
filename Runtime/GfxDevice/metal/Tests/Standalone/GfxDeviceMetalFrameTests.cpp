// The Metal device's frames: command buffers, lazy passes with their load and store actions,
// the clear a pass's load action leaves in the drawable, frame pacing against a held GPU, the
// layout ids, and the call log of a whole frame. The device and the configured GPU are
// process-wide, hence an executable of its own.

#include "Classes/Zolva/MetalHelper.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/GpuProgramsMetal.h"
#include "Runtime/GfxDevice/metal/Tests/MetalTestDevice.h"
#include "Runtime/GfxDevice/GpuProgramParameters.h"
#include "Runtime/GfxDevice/Tests/GfxTestSheet.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

#include "Runtime/Graphics/Format/FormatEnums.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace
{
// The display the tests render to: its layer hands out drawables the tests can read.
std::shared_ptr<mtl::MetalLayer> gFrameTestLayer;
// Holding the drawables here keeps their textures alive after the device has presented them, so
// their pixels can still be read. A drawable's position is its order of acquisition since the last
// clear(): entry 0 is the first one handed out.
std::vector<std::shared_ptr<mtl::Drawable>> gFrameTestDrawables;

// Installed as the shell's acquireDrawable hook, so it is the device that calls it, when a pass
// needs the back buffer's texture. The surface argument is ignored; the layer comes from the
// global, which therefore has to be set before the first back-buffer pass.
std::shared_ptr<mtl::Texture> FrameTestAcquireDrawable(void*)
{
    // The hook is installed before the fixture creates its layer, so a null layer is a possible
    // state, as is a layer with no drawable to give. Both answer null and record nothing, which
    // keeps the vector's size equal to the number of drawables handed out.
    std::shared_ptr<mtl::Drawable> d = gFrameTestLayer ? gFrameTestLayer->nextDrawable() : nullptr;
    if (!d)
        return nullptr;
    gFrameTestDrawables.push_back(d);
    return d->texture();
}

// Builds a Metal device on a configured fake GPU, with a readable display layer as its back
// buffer, and takes everything down again. It works through process-wide state (configuration,
// hooks, caps, layer), so two fixtures must not be alive together; tests that loop over cases
// create one per iteration. Objects that use the device are declared after the fixture, so that
// they are destroyed before it.
struct MetalFrameFixture
{
    // The sole owner of the device. The two raw pointers below are borrowed and must not be used
    // once this one is reset.
    std::unique_ptr<GfxDevice> owned;
    GfxDeviceMetal* device = nullptr;
    mtl::Device* gpu = nullptr;

    // The order matters. The GPU configuration and the hooks go in before the device is created,
    // and the caps are reset first so that nothing from an earlier configuration carries over. The
    // layer needs the GPU object, so it follows the device, and the back buffer's records, which
    // live in the device, are filled in last.
    explicit MetalFrameFixture(const mtl::FakeDeviceConfig& config = mtl::FakeDeviceConfig::F4F7(), int width = 8, int height = 4)
    {
        mtl::SetFakeDeviceConfig(&config);
        MetalShellHooks hooks;
        hooks.installShims = InstallMetalCompatibilityShims;
        hooks.acquireDrawable = FrameTestAcquireDrawable;
        SetMetalShellHooks(hooks);
        GetGraphicsCaps() = GraphicsCaps();
        owned.reset(CreateGfxDeviceMetal());
        device = GetMetalDevice();
        gpu = GetMetalDeviceObject();
        gFrameTestLayer = std::make_shared<mtl::MetalLayer>(gpu);
        // Metal lets a framebuffer-only drawable be used as a render target but not be read back,
        // and the tests call getBytes on these textures.
        gFrameTestLayer->framebufferOnly = false;
        gFrameTestLayer->drawableWidth = width;
        gFrameTestLayer->drawableHeight = height;
        // An earlier test may have left entries behind; starting empty makes index 0 this
        // fixture's first drawable.
        gFrameTestDrawables.clear();
        // The back buffer waits for the display's drawable; its depth has storage of its own.
        RenderSurfaceMetal& color = device->BackBufferColorRecord();
        // Kept equal to the layer's size. The height takes part in flipping viewports (a 1-high
        // viewport at y 0 in a target 4 high lands at y 3), and both sizes decide whether a
        // viewport covers the whole target when clearing.
        color.width = width;
        color.height = height;
        // A non-null surface marks the colour buffer as waiting for a drawable; the texture itself
        // is fetched later through the hook. It covers one presented frame, and NextDrawable()
        // sets it again for the next.
        color.displaySurface = gFrameTestLayer.get();
        RenderSurfaceMetal& depth = device->BackBufferDepthRecord();
        depth.width = width;
        depth.height = height;
        // The back buffer's passes get a Depth32Float texture and a separate Stencil8 texture from
        // this, as the key in the layout-id test spells out.
        CreateDepthSurfaceTextures(depth, 2);
    }
    // The device goes first, while the layer its back-buffer record points to and the hooks it was
    // created with still exist. The drawables and the layer follow, and the hooks are emptied last
    // so that no later device calls into this fixture's display.
    ~MetalFrameFixture()
    {
        owned.reset();
        gFrameTestDrawables.clear();
        gFrameTestLayer.reset();
        SetMetalShellHooks(MetalShellHooks());
    }
    // Call it before each further frame that renders to the back buffer, after the PresentFrame of
    // the one before.
    void NextDrawable() { device->BackBufferColorRecord().displaySurface = gFrameTestLayer.get(); }
    // The pair bound as the frame's vertex and fragment stages (binding opens the pass).
    void BindPrograms(GpuProgramMetal& vs, GpuProgramMetal& fs)
    {
        // The stage arrays are indexed by stage constant minus one. Other tables in this device,
        // such as bindIndex and constantBuffer, are indexed by the constant itself, so the two
        // must not be mixed up. Stages not filled in stay null.
        GfxShaderStages stages = {};
        stages.programs[kGpuProgramStageVertex - 1] = &vs;
        stages.programs[kGpuProgramStageFragment - 1] = &fs;
        device->SetShadersThreadable(stages, GfxShaderValueBuffers{});
    }
};

// Whether the events contain each of wanted, in this order (others may come between).
bool InOrder(const std::vector<std::string>& events, const std::vector<std::string>& wanted, std::string* missing)
{
    // A cursor that only moves forward. Taking the earliest match for each wanted string leaves
    // the most events for the rest, so one pass decides the question without going back. An empty
    // wanted list is trivially in order.
    size_t at = 0;
    for (const std::string& w : wanted)
    {
        // Matching is by substring, so "setCullMode 2" is found whatever text surrounds it. Events
        // skipped here are not reported, which is why the tests check for unwanted events
        // separately.
        while (at < events.size() && events[at].find(w) == std::string::npos)
            ++at;
        // The reported string may well occur earlier in the log; what failed is finding it after
        // its predecessors. On success the caller's string is left untouched.
        if (at == events.size())
        {
            *missing = w;
            return false;
        }
        // Stepping past the match means one event cannot satisfy two wanted entries: asking for
        // "drawPatches" twice needs two draws.
        ++at;
    }
    return true;
}

// A vertex program "vs" reading the position channel as attribute 0 and a fragment program "fs".
const char kFrameTestPositionVS[] = "struct VIn { float3 pos [[attribute(0)]]; };\nvertex float4 vs(VIn in [[stage_in]]) { return 0; }\n";
const char kFrameTestFS[] = "fragment half4 fs() { return 0; }\n";
// A minimal program pair that is ready to bind. Declare it after the fixture, so that the programs
// are destroyed while the device still exists, and assert ok before using them.
struct FrameTestPrograms
{
    GpuProgramMetal vs, fs;
    bool ok = false;
    explicit FrameTestPrograms(const char* vertexSource)
    {
        // The fragment program is not compiled when the vertex program fails, so ok is true only
        // when both were created.
        ok = vs.CreateFromSource(kGpuProgramStageVertex, vertexSource, strlen(vertexSource), "vs") &&
             fs.CreateFromSource(kGpuProgramStageFragment, kFrameTestFS, strlen(kFrameTestFS), "fs");
        // Bit 0 stands for the position channel, and the map sends channel 0 to attribute 0,
        // matching the attribute in the shader source. The draw tests describe the same channel in
        // their vertex declarations.
        vs.vertexInputMask = 1;
        vs.channelMap[0] = 0;
    }
};

// An 8-bit channel of a clear colour: the engine's float colour travels to the pass as a double.
uint8_t Unorm(float v) { return (uint8_t)std::lround(std::min(1.0, std::max(0.0, (double)v)) * 255.0); }
}

// Exercises the mapping as a plain function, with no device involved. The result depends on the
// engine's action, the flags, whether there is a resolve texture, and whether the GPU can store
// and resolve in one action.
TEST(GfxDeviceMetalFrame, StoreActionMappingTable)
{
    // The field resolve says that the attachment has a resolve texture; storeAndResolve says that
    // the combined action is available.
    struct Case { int engine; uint32_t flags; bool resolve, storeAndResolve; uint32_t expected; };
    // The conflicts are the rows to watch. A plain store with a resolve texture but no combined
    // action gives up the multisampled contents and resolves. With the store-multisampled flag the
    // choice turns round: don't care without the combined action becomes a store, and the resolve
    // is what is given up.
    const Case cases[] = {
        // Without a resolve texture "resolve" stores and don't care does not store.
        {kMetalEngineStore, 0, false, true, mtl::StoreActionStore},
        {kMetalEngineResolve, 0, false, true, mtl::StoreActionStore},
        {kMetalEngineStoreAndResolve, 0, false, false, mtl::StoreActionStore},
        {kMetalEngineDontCareStore, 0, false, true, mtl::StoreActionDontCare},
        // With one, don't care still resolves and store also resolves.
        {kMetalEngineDontCareStore, 0, true, true, mtl::StoreActionMultisampleResolve},
        {kMetalEngineStore, 0, true, true, mtl::StoreActionStoreAndMultisampleResolve},
        {kMetalEngineStore, 0, true, false, mtl::StoreActionMultisampleResolve},
        {kMetalEngineResolve, 0, true, true, mtl::StoreActionMultisampleResolve},
        // Keeping the multisampled contents without store-and-resolve stores.
        {kMetalEngineDontCareStore, kMetalStoreFlagStoreMultisampled, true, false, mtl::StoreActionStore},
        {kMetalEngineStore, kMetalStoreFlagStoreMultisampled, true, true, mtl::StoreActionStoreAndMultisampleResolve},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MetalStoreActionFor(c.engine, c.flags, c.resolve, c.storeAndResolve), c.expected)
            << "engine " << c.engine << " flags " << c.flags << " resolve " << c.resolve << " storeAndResolve " << c.storeAndResolve;
}

// Goes through the engine's own start-up path (factory, boot setting, InitializeGfxDevice) where
// the other tests create the device directly, hence no fixture. It then renders three frames that
// consist of nothing but a clear and reads the colours back from the drawables.
TEST(GfxDeviceMetalFrame, DirectModeDeviceRunsFramesAndClearsTheDrawable)
{
    const mtl::FakeDeviceConfig config = mtl::FakeDeviceConfig::F5();
    mtl::SetFakeDeviceConfig(&config);
    MetalShellHooks hooks;
    hooks.installShims = InstallMetalCompatibilityShims;
    hooks.acquireDrawable = FrameTestAcquireDrawable;
    SetMetalShellHooks(hooks);
    InstallGfxDeviceMetalFactory();
    // The factory and this setting both have to be in place before InitializeGfxDevice, which
    // creates the device according to them.
    BootConfig::SetValue(BootConfig::GetGlobalConfig(), "force-gfx-direct", "1");
    GfxDevice* main = InitializeGfxDevice(4);
    ASSERT_NE(main, nullptr);
    GfxDeviceMetal* device = GetMetalDevice();
    ASSERT_EQ(static_cast<GfxDevice*>(device), main) << "direct mode: the main device is the Metal device";
    ASSERT_EQ(GetRealGfxDeviceMetal(), device);
    {
        // Shader data of the Metal program types becomes Metal programs (headerless blob).
        std::vector<uint8_t> blob = {8, 0, 0, 0, 'f', 0, 0, 0};
        const std::string source = "fragment half4 f() { return 0; }";
        // Appending from begin() to end() leaves out a terminating zero, so the program has to
        // take the source's length from the size passed with the blob.
        blob.insert(blob.end(), source.begin(), source.end());
        GpuProgramCreationRecord record;
        std::unique_ptr<GpuProgram> program(CreateGpuProgramByType(kMetalProgramTypeFragment, GfxBytes(blob.data(), blob.size()), record));
        ASSERT_NE(program, nullptr);
        EXPECT_EQ(program->backendTag, 2);
        EXPECT_TRUE(program->IsSupported());
        EXPECT_EQ(static_cast<GpuProgramMetal&>(*program).entryName, "f");
    }
    gFrameTestLayer = std::make_shared<mtl::MetalLayer>(GetMetalDeviceObject());
    gFrameTestLayer->framebufferOnly = false;
    gFrameTestLayer->drawableWidth = 6;
    gFrameTestLayer->drawableHeight = 3;
    device->BackBufferColorRecord().width = 6;
    device->BackBufferColorRecord().height = 3;

    // Three different colours, so that a frame showing its neighbour's clear is noticed. The 0.9f
    // also tests precision: as a double it is 0.89999998, times 255 is 229.49999 and rounds to
    // 229, while the same product in float arithmetic would round up to 229.5 and give 230.
    const float colors[3][4] = {{0.25f, 0.5f, 0.75f, 1.0f}, {1.0f, 0.0f, 0.2f, 0.6f}, {0.1f, 0.9f, 0.4f, 0.0f}};
    device->BeginFrame(nullptr, nullptr);
    for (const auto& c : colors)
    {
        // Set again on each turn because a present uses up the back buffer's drawable. The check
        // below expects three separate drawables from the three turns.
        device->BackBufferColorRecord().displaySurface = gFrameTestLayer.get();
        // Nothing is drawn: opening the pass with a clear load action is enough to fill the
        // target.
        device->BeginRenderPass(kGfxClearColor, ColorRGBAf{c[0], c[1], c[2], c[3]}, 0, 1.0f);
        // The pass is still open here, so PresentFrame has to end its encoder before it commits
        // the command buffer. The misuse count at the end of the test covers that.
        device->PresentFrame();
    }
    // The clears take effect when the GPU runs the command buffers, so the pixels are meaningful
    // only after this wait.
    GetMetalDeviceObject()->Gpu().Drain();
    // Asserted rather than expected, since the loop below indexes the vector with 0 to 2.
    ASSERT_EQ(gFrameTestDrawables.size(), 3u);
    for (int f = 0; f < 3; ++f)
    {
        SCOPED_TRACE(f);
        const std::shared_ptr<mtl::Texture>& t = gFrameTestDrawables[f]->texture();
        ASSERT_EQ(t->pixelFormat(), (uint32_t)mtl::PixelFormatBGRA8Unorm);
        std::vector<uint8_t> px(6 * 3 * 4);
        // The row pitch is 6 pixels of 4 bytes, 24 bytes, with no padding between rows.
        ASSERT_TRUE(t->getBytes(px.data(), 6 * 4, mtl::MakeRegion2D(0, 0, 6, 3), 0));
        // The texture is BGRA, so blue comes first. The second colour {1, 0, 0.2, 0.6} must read
        // back as the bytes 51, 0, 255, 153.
        const uint8_t expected[4] = {Unorm(colors[f][2]), Unorm(colors[f][1]), Unorm(colors[f][0]), Unorm(colors[f][3])};
        for (size_t p = 0; p < px.size(); p += 4)
            ASSERT_TRUE(std::equal(expected, expected + 4, &px[p])) << "pixel " << p / 4 << ": " << int(px[p]) << " " << int(px[p + 1]) << " " << int(px[p + 2]) << " " << int(px[p + 3]);
    }
    EXPECT_EQ(GetMetalDeviceObject()->Log().MisuseCount(), 0);
    // The device is destroyed while the layer its colour record points to still exists. The
    // factory is removed afterwards so that later tests do not create devices through it.
    DestroyGfxDevice();
    SetRealGfxDeviceFactory(nullptr);
    gFrameTestDrawables.clear();
    gFrameTestLayer.reset();
}

// Follows one off-screen target through two passes: the first keeps the setup's load action, the
// second replaces it with a clear. In both cases the encoder appears when a pass is needed, not
// when targets are set.
TEST(GfxDeviceMetalFrame, PassesBeginLazilyWithTheSetupsLoadActions)
{
    MetalFrameFixture f;
    f.device->BeginFrame(nullptr, nullptr);
    EXPECT_FALSE(f.device->Context().renderPassOpen) << "setting targets records them only";
    EXPECT_TRUE(f.gpu->Log().Matching("renderCommandEncoder").empty());

    // A single-sampled 4x4 target, so no resolve texture takes part and a store stays a plain
    // store.
    RenderSurfaceMetal* target = static_cast<RenderSurfaceMetal*>(f.device->CreateRenderColorSurface(0, 4, 4, 1, 1, 2, ToInt(GraphicsFormat::RGBA8_UNorm), 0));
    ASSERT_NE(target, nullptr);
    ASSERT_TRUE(target->mainTexture);
    RenderTargetSetup setup = {};
    setup.color[0] = target;
    setup.colorCount = 1;
    setup.colorLoadAction[0] = kMetalEngineLoad;
    setup.colorStoreAction[0] = kMetalEngineStore;
    f.device->SetRenderTargets(setup);
    f.device->EnsureRenderPass();
    ASSERT_TRUE(f.device->Context().renderPassOpen);
    // A reference into the current encoder, so it is read while this pass is open and fetched
    // afresh for the next one.
    const mtl::RenderPassDescriptor& pass = f.device->Context().renderEncoder->PassDescriptor();
    EXPECT_EQ(pass.colorAttachments[0].texture, target->mainTexture);
    EXPECT_EQ(pass.colorAttachments[0].loadAction, (uint32_t)mtl::LoadActionLoad);
    // The device decides store actions at the pass end (deferred store actions).
    EXPECT_EQ(pass.colorAttachments[0].storeAction, (uint32_t)mtl::StoreActionUnknown);
    // Ending the pass is the point where the deferred store action is settled and sent to the
    // encoder, just before encoding ends.
    f.device->EndRenderPass(true);
    const auto stores = f.gpu->Log().Matching("setColorStoreAction");
    ASSERT_EQ(stores.size(), 1u);
    // Action 1 is Metal's store. With one sample there is nothing to resolve, so the setup's store
    // goes through unchanged.
    EXPECT_NE(stores[0].find("setColorStoreAction 1 index 0"), std::string::npos) << stores[0];

    // A clear first makes the pass's load action a clear with the clear's colour.
    f.device->BeginRenderPass(kGfxClearColor, ColorRGBAf{0.5f, 0.25f, 1.0f, 1.0f}, 0, 1.0f);
    const mtl::RenderPassDescriptor& cleared = f.device->Context().renderEncoder->PassDescriptor();
    EXPECT_EQ(cleared.colorAttachments[0].loadAction, (uint32_t)mtl::LoadActionClear);
    EXPECT_DOUBLE_EQ(cleared.colorAttachments[0].clearColor.green, 0.25);
    // Called with the pass still open: it ends the pass, commits and waits, so the texture can be
    // read on the next lines without a separate drain.
    f.device->FinishRendering();
    // This target is RGBA, unlike the back buffer, so red comes first: 0.5 gives 128, 0.25 gives
    // 64 and 1.0 gives 255.
    std::vector<uint8_t> px(4 * 4 * 4);
    ASSERT_TRUE(target->mainTexture->getBytes(px.data(), 16, mtl::MakeRegion2D(0, 0, 4, 4), 0));
    EXPECT_EQ(px[0], Unorm(0.5f));
    EXPECT_EQ(px[1], Unorm(0.25f));
    EXPECT_EQ(px[2], 255);
    f.device->DestroyRenderSurface(reinterpret_cast<RenderSurfaceBase*&>(target));
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
}

// Covers two rules of the depth buffer. Clear values are turned round for reversed depth, and the
// end of a multisampled pass drops depth and stencil even when the setup asks for a store.
TEST(GfxDeviceMetalFrame, DepthIsClearedReversedAndMultisampledDepthIsNeverStored)
{
    MetalFrameFixture f;
    f.device->BeginFrame(nullptr, nullptr);
    f.device->BeginRenderPass(kGfxClearDepth | kGfxClearStencil, ColorRGBAf{0, 0, 0, 0}, 7, 0.25f);
    const mtl::RenderPassDescriptor& pass = f.device->Context().renderEncoder->PassDescriptor();
    // One minus the requested value: 1 - 0.25 = 0.75. The stencil clear value below is passed on
    // as it is.
    EXPECT_DOUBLE_EQ(pass.depthAttachment.clearDepth, 0.75);
    EXPECT_EQ(pass.depthAttachment.loadAction, (uint32_t)mtl::LoadActionClear);
    EXPECT_EQ(pass.stencilAttachment.clearStencil, 7u);
    EXPECT_EQ(pass.stencilAttachment.loadAction, (uint32_t)mtl::LoadActionClear);
    f.device->EndRenderPass(false);

    RenderSurfaceMetal* color = static_cast<RenderSurfaceMetal*>(f.device->CreateRenderColorSurface(0, 4, 4, 4, 1, 2, ToInt(GraphicsFormat::RGBA8_UNorm), 0));
    RenderSurfaceMetal* depth = static_cast<RenderSurfaceMetal*>(f.device->CreateRenderDepthSurface(0, 4, 4, 4, 1, 2, 2, 0));
    ASSERT_TRUE(color->secondTexture) << "a multisampled colour surface has a resolve texture";
    RenderTargetSetup setup = {};
    setup.color[0] = color;
    setup.depth = depth;
    setup.colorCount = 1;
    // The two requests are chosen against the expected results: colour asks for nothing and is
    // still resolved, depth asks for a store and is not stored.
    setup.colorStoreAction[0] = kMetalEngineDontCareStore;
    setup.depthStoreAction = kMetalEngineStore;
    f.device->SetRenderTargets(setup);
    f.device->EnsureRenderPass();
    EXPECT_EQ(f.device->Context().renderEncoder->PassDescriptor().colorAttachments[0].resolveTexture, color->secondTexture);
    // Emptied while the pass is open, so the list below starts with what ending the pass does.
    f.gpu->Log().Clear();
    f.device->EndRenderPass(true);
    // In Metal's numbering 2 is multisample resolve and 0 is don't care. An encoder whose store
    // actions were left unknown needs them set before endEncoding, so the order is part of the
    // check.
    const auto events = MetalLogEvents(f.gpu->Log().Lines());
    std::string missing;
    // Don't care on a colour target with a resolve texture still resolves; depth is not stored.
    EXPECT_TRUE(InOrder(events, {"setColorStoreAction 2 index 0", "setDepthStoreAction 0", "setStencilStoreAction 0", "endEncoding"}, &missing))
        << missing;
    // Waits for the GPU, so the surfaces are destroyed after the commands that use them have
    // finished.
    f.device->FinishRendering();
    f.device->DestroyRenderSurface(reinterpret_cast<RenderSurfaceBase*&>(color));
    f.device->DestroyRenderSurface(reinterpret_cast<RenderSurfaceBase*&>(depth));
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
}

// With the GPU held no frame can complete, so the number of presents that return shows how far the
// CPU may run ahead.
TEST(GfxDeviceMetalFrame, EndFrameBlocksAtFourFramesInFlight)
{
    MetalFrameFixture f;
    // Has to come before the first commit; a frame that completed early would let a fifth one
    // through.
    f.gpu->Gpu().Hold();
    std::atomic<int> presented{0};
    // The frames run on a thread of their own because one of the presents is meant to block, and
    // only the main thread can release the GPU. On a single thread the test would hang.
    std::thread frames([&] {
        f.device->BeginFrame(nullptr, nullptr);
        // Six frames are two more than may be in flight, so the loop cannot finish before the
        // release. The counter goes up after PresentFrame has returned, so a blocked frame is not
        // counted.
        for (int i = 0; i < 6; ++i)
        {
            f.NextDrawable();
            f.device->EnsureRenderPass();
            f.device->PresentFrame();
            presented.fetch_add(1);
        }
    });
    // Four frames go through; the fifth waits for the GPU.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Polling with a deadline turns a device that blocks too early into a failed check instead of
    // an endless wait.
    while (presented.load() < 4 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(presented.load(), 4);
    // Gives a fifth present time to slip through. Without the limit, the remaining frames would be
    // counted well within this pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(presented.load(), 4) << "the fifth frame must wait while four are in flight";
    // With no work outstanding, the completed number is the counter minus 1, as checked after the
    // drain. Four unfinished frames widen the gap to at least 5, which is what being strictly
    // below the counter minus 4 says.
    EXPECT_EQ(GetMetalFrameNumbers().completedFrame.load() < GetMetalFrameNumbers().frameCounter.load() - 4, true);
    // Must precede the join, since the thread is waiting for a frame to complete.
    f.gpu->Gpu().Release();
    frames.join();
    EXPECT_EQ(presented.load(), 6);
    // The join shows that the frames were committed, not that they have run; the final frame
    // numbers are settled only after this.
    f.gpu->Gpu().Drain();
    // The completed frame is the last committed one's number.
    EXPECT_EQ(GetMetalFrameNumbers().completedFrame.load(), GetMetalFrameNumbers().frameCounter.load() - 1);
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
}

TEST(GfxDeviceMetalFrame, FinishRenderingWaitsForTheGpu)
{
    MetalFrameFixture f;
    f.device->BeginFrame(nullptr, nullptr);
    f.device->BeginRenderPass(kGfxClearColor, ColorRGBAf{1, 0, 0, 1}, 0, 1.0f);
    // The context replaces its command buffer during FinishRendering, so the test keeps its own
    // reference in order to read the status afterwards.
    std::shared_ptr<mtl::CommandBuffer> frame = f.device->Context().frameCommandBuffer;
    f.gpu->Gpu().Hold();
    std::atomic<bool> finished{false};
    // FinishRendering must block while the GPU is held, so it runs on a second thread and leaves
    // this one free to release it.
    std::thread t([&] {
        f.device->FinishRendering();
        finished = true;
    });
    // A slow machine cannot make this check fail by mistake: if the thread has not even started,
    // the flag is still false.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(finished.load()) << "FinishRendering returned while the GPU still held the frame";
    f.gpu->Gpu().Release();
    t.join();
    EXPECT_EQ(frame->status(), (uint32_t)mtl::CommandBufferStatusCompleted);
    // A new command buffer is open at once; a second finish commits it, empty.
    ASSERT_TRUE(f.device->Context().frameCommandBuffer);
    // Kept for the same reason as the first one: the second finish replaces the context's command
    // buffer again.
    std::shared_ptr<mtl::CommandBuffer> next = f.device->Context().frameCommandBuffer;
    EXPECT_NE(next, frame);
    f.device->FinishRendering();
    EXPECT_EQ(next->status(), (uint32_t)mtl::CommandBufferStatusCompleted);
    EXPECT_TRUE(f.device->Context().frameCommandBuffer);
}

// Metal allows one open encoder per command buffer. Asking for a compute encoder during a render
// pass therefore leaves the pass open and uses a separate pre-pass command buffer, which has to
// reach the queue ahead of the frame's.
TEST(GfxDeviceMetalFrame, ComputeInsideAPassRunsBeforeTheFramesRendering)
{
    MetalFrameFixture f;
    f.device->BeginFrame(nullptr, nullptr);
    f.device->EnsureRenderPass();
    mtl::ComputeCommandEncoder* compute = f.device->Context().GetComputeEncoder();
    ASSERT_NE(compute, nullptr);
    ASSERT_TRUE(f.device->Context().prePassCommandBuffer);
    // Both names are taken now, because the context has moved on to new command buffers once the
    // frame is finished.
    const std::string prePass = f.device->Context().prePassCommandBuffer->Name();
    const std::string frame = f.device->Context().frameCommandBuffer->Name();
    f.device->EndRenderPass(true);
    f.device->FinishRendering();
    // The raw lines are searched, since the check has to tell two command buffers apart by their
    // names.
    const auto lines = f.gpu->Log().Lines();
    std::string missing;
    // A Metal queue runs command buffers in the order they were enqueued, so this order is what
    // puts the compute work before the rendering.
    EXPECT_TRUE(InOrder(lines, {prePass + " enqueue", prePass + " commit", frame + " enqueue", frame + " commit"}, &missing)) << missing;
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
}

// A layout id stands for a combination of attachment formats and ends up in pipeline keys, so it
// must not change once it has been given out. Ids are handed out one after the other, and an equal
// key gets its earlier id back.
TEST(GfxDeviceMetalFrame, LayoutIdsAreDenseAndStable)
{
    MetalFrameFixture f;
    // Entries 0 to 7 are the colour formats, entry 8 is the depth format and entry 9 the stencil
    // format, as the key built from named formats further down shows.
    const uint16_t a[11] = {70, 0, 0, 0, 0, 0, 0, 0, 252, 253, 0x0101};
    const uint16_t b[11] = {70, 115, 0, 0, 0, 0, 0, 0, 252, 0, 0x0201};
    // The expected ids are relative to this count because the device may already have registered
    // layouts of its own.
    const int before = f.device->RenderTargetLayoutCount();
    const uint16_t ida = f.device->GetRenderTargetLayoutId(a);
    const uint16_t idb = f.device->GetRenderTargetLayoutId(b);
    EXPECT_EQ(ida, before);
    EXPECT_EQ(idb, before + 1);
    EXPECT_EQ(f.device->GetRenderTargetLayoutId(a), ida);
    EXPECT_EQ(f.device->GetRenderTargetLayoutId(b), idb);
    // Twenty more keys grow the table past its first 16 entries without changing earlier ids.
    for (uint16_t i = 0; i < 20; ++i)
    {
        // The first entry makes the twenty keys differ from each other, and the second, 1, keeps
        // them apart from the two keys above (0 and 115). The last, i = 19, must get id before +
        // 21.
        uint16_t k[11] = {i, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0x0201};
        EXPECT_EQ(f.device->GetRenderTargetLayoutId(k), before + 2 + i);
    }
    EXPECT_EQ(f.device->GetRenderTargetLayoutId(a), ida);
    // A pass records its layout's id in the context.
    f.device->BeginFrame(nullptr, nullptr);
    f.device->EnsureRenderPass();
    const uint16_t passId = f.device->Context().renderTargetLayoutId;
    // Rebuilds the key of the fixture's back buffer by hand. Looking it up must return the id the
    // pass recorded; any difference in the key would register a new layout with a new id.
    const uint16_t key[11] = {mtl::PixelFormatBGRA8Unorm, 0, 0, 0, 0, 0, 0, 0, mtl::PixelFormatDepth32Float, mtl::PixelFormatStencil8, 0x0101};
    EXPECT_EQ(f.device->GetRenderTargetLayoutId(key), passId);
    f.device->FinishRendering();
}

// Checks the order of a complete frame, from the encoder's creation to the command buffer opened
// for the next frame.
TEST(GfxDeviceMetalFrame, AFrameIsLoggedAsItsEvents)
{
    MetalFrameFixture f;
    f.device->BeginFrame(nullptr, nullptr);
    f.gpu->Log().Clear();
    // A viewport set outside a pass has no encoder to go to, so it is remembered and sent once the
    // pass opens.
    f.device->SetViewport(RectInt{1, 0, 4, 1});
    EXPECT_TRUE(f.gpu->Log().Matching("setViewport").empty()) << "no pass is open: the viewport waits";
    f.device->BeginRenderPass(kGfxClearColor | kGfxClearDepth, ColorRGBAf{0, 1, 0, 1}, 0, 1.0f);
    f.device->EndRenderPass(false);
    f.device->PresentFrame();
    f.gpu->Gpu().Drain();
    // The completion handler comes before the commit because Metal accepts no handlers on a
    // committed buffer. The last wanted event is the next frame's command buffer, created as part
    // of presenting this one.
    const auto events = MetalLogEvents(f.gpu->Log().Lines());
    std::string missing;
    // The viewport set before the pass is flipped for the back buffer (8x4 target: y = 4 - 0 - 1).
    EXPECT_TRUE(InOrder(events,
                        {"renderCommandEncoder -> RenderCommandEncoder", "setViewport 1.000000 3.000000 4.000000 1.000000", "setColorStoreAction",
                         "setDepthStoreAction", "setStencilStoreAction", "RenderCommandEncoder endEncoding", "addCompletedHandler",
                         "CommandBuffer enqueue", "CommandBuffer commit", "commandBuffer -> CommandBuffer"},
                        &missing))
        << missing;
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
}

// State setters only record what is wanted; PrepareDraw compares it with what the encoder has and
// sends the difference. The test prepares the same draw after a full change, after no change and
// after a single change, then with a program missing.
TEST(GfxDeviceMetalFrame, ADrawIsPreparedWithLateState)
{
    MetalFrameFixture f;
    FrameTestPrograms programs(kFrameTestPositionVS);
    ASSERT_TRUE(programs.ok);
    GpuProgramMetal& vs = programs.vs;
    GpuProgramMetal& fs = programs.fs;

    f.device->BeginFrame(nullptr, nullptr);
    GfxShaderStages stages = {};
    stages.programs[kGpuProgramStageVertex - 1] = &vs;
    stages.programs[kGpuProgramStageFragment - 1] = &fs;
    f.device->SetShadersThreadable(stages, GfxShaderValueBuffers{});
    EXPECT_TRUE(f.device->Context().renderPassOpen) << "binding programs opens the pass";
    // The first field enables depth writes, the second is the engine's comparison. Those are
    // numbered one above Metal's, and depth also swaps less and greater: 2 (less) would be Metal's
    // 1 and becomes 4 (greater), while 8 (always) becomes 7 in either direction.
    const DeviceDepthState* less = f.device->CreateDepthState(GfxDepthState{1, 2});
    const DeviceDepthState* always = f.device->CreateDepthState(GfxDepthState{0, 8});
    f.device->SetDepthState(less);
    f.device->SetStencilState(nullptr, 3);
    // Back-face culling with a depth bias of 1 and a slope bias of 0.5. Both biases reach the
    // encoder negated, because with reversed depth "further away" means a smaller value.
    f.device->SetRasterState(f.device->CreateRasterState(GfxRasterState{2, 1, 0.5f, 1, 0, {0, 0}}));
    f.gpu->Log().Clear();

    VertexChannelsInfo channels = {};
    // Three float components from stream 0, which makes the 12-byte stride used below.
    channels.channels[0] = {0, 0, 0, 3};
    VertexDeclaration* decl = f.device->GetVertexDeclaration(channels);
    const uint8_t strides[1] = {12};
    metal::PipeKey key;
    // One stream is in use. The fourth argument asks for the per-draw bindings as well, and the
    // key is filled in with what the pipeline was looked up by.
    ASSERT_TRUE(f.device->PrepareDraw(decl, strides, 1, true, key));
    EXPECT_EQ(key.vertexProgram, &vs);
    EXPECT_EQ(key.fragmentProgram, &fs);
    EXPECT_EQ(key.renderTargetLayout, f.device->Context().renderTargetLayoutId);
    EXPECT_EQ(key.streamStrides[0], 12);
    EXPECT_EQ(key.streamStrides[1], 255) << "streams the draw does not use";
    std::string missing;
    // Reversed depth: "less" is tested as Metal "greater" (4); back faces are culled (2).
    EXPECT_TRUE(InOrder(MetalLogEvents(f.gpu->Log().Lines()),
                        {"newRenderPipelineState vs/fs", "setRenderPipelineState", "newDepthStencilState compare 4 write 1", "setDepthStencilState",
                         "setStencilReferenceValue 3", "setCullMode 2", "setFrontFacingWinding 0", "setDepthBias -1.000000 -0.500000 0.000000"},
                        &missing))
        << missing;

    // Nothing changed: nothing is set again.
    f.gpu->Log().Clear();
    ASSERT_TRUE(f.device->PrepareDraw(decl, strides, 1, true, key));
    // The streamed message is evaluated only when the check fails, so front() is not reached on
    // the passing path, where the list is empty.
    EXPECT_TRUE(f.gpu->Log().Lines().empty()) << MetalLogEvents(f.gpu->Log().Lines()).front();

    // A new depth state alone: one new depth-stencil state, same pipeline, raster untouched.
    f.device->SetDepthState(always);
    ASSERT_TRUE(f.device->PrepareDraw(decl, strides, 1, true, key));
    const auto events = MetalLogEvents(f.gpu->Log().Lines());
    // The stencil reference is still 3 but is sent again together with the new depth-stencil
    // state.
    EXPECT_TRUE(InOrder(events, {"newDepthStencilState compare 7 write 0", "setDepthStencilState", "setStencilReferenceValue 3"}, &missing)) << missing;
    // InOrder tolerates extra events, so the calls that must not happen need this loop of their
    // own.
    for (const std::string& e : events)
    {
        EXPECT_EQ(e.find("setRenderPipelineState"), std::string::npos) << e;
        EXPECT_EQ(e.find("setCullMode"), std::string::npos) << e;
    }

    // A program destroyed while current is forgotten: without a fragment program no pipeline
    // can be made and the draw is refused.
    auto* doomed = new GpuProgramMetal();
    ASSERT_TRUE(doomed->CreateFromSource(kGpuProgramStageFragment, kFrameTestFS, strlen(kFrameTestFS), "fs"));
    // The vertex program stays the same, so only the fragment stage is affected by what follows.
    stages.programs[kGpuProgramStageFragment - 1] = doomed;
    f.device->SetShadersThreadable(stages, GfxShaderValueBuffers{});
    EXPECT_TRUE(f.device->IsShaderActive(kGpuProgramStageFragment));
    // The program is handed over to the device while it is still bound. The device has to drop it
    // from its current programs, and the test does not touch the pointer again.
    f.device->DestroyGpuProgram(doomed);
    EXPECT_FALSE(f.device->IsShaderActive(kGpuProgramStageFragment));
    EXPECT_TRUE(f.device->IsShaderActive(kGpuProgramStageVertex));
    // A refused draw returns false, and a caller must not draw or rely on the key then.
    EXPECT_FALSE(f.device->PrepareDraw(decl, strides, 1, true, key));
    f.device->EndRenderPass(false);
    f.device->PresentFrame();
    f.gpu->Gpu().Drain();
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
}

// Tests the translation from key to descriptor as a plain function. Comparisons are renumbered,
// depth is reversed, and the two faces can change places.
TEST(GfxDeviceMetalFrame, DepthStencilDescriptorsFollowTheKey)
{
    GfxStencilState stencil = {};
    stencil.readMask = 0xF0;
    stencil.writeMask = 0x0F;
    stencil.stencilFuncFront = 3; // equal
    stencil.stencilPassOpFront = 2;
    stencil.stencilFuncBack = 0; // back test off
    DeviceStencilState ds{stencil};
    DeviceDepthState depth{GfxDepthState{1, 4}};
    // The key holds pointers to the two local states, which have to outlive it.
    DepthStencilKey key;
    key.depthState = &depth;
    key.stencilState = &ds;
    key.hasDepth = 1;
    key.hasStencil = 1;
    // The second argument says whether this system exchanges the faces under an inverted
    // projection; it matters only when the key's invertProjection is set.
    mtl::DepthStencilDescriptor d = MetalDepthStencilDescriptorFor(key, false);
    EXPECT_EQ(d.depthCompareFunction, 6u) << "less-equal becomes greater-equal";
    EXPECT_TRUE(d.depthWriteEnabled);
    // Stencil comparisons are shifted by one like the depth ones but are not reversed: the
    // engine's 3 (equal) becomes Metal's 2. The pass operation keeps its number.
    EXPECT_EQ(d.frontFaceStencil.stencilCompareFunction, 2u);
    EXPECT_EQ(d.frontFaceStencil.depthStencilPassOperation, 2u);
    EXPECT_EQ(d.frontFaceStencil.readMask, 0xF0u);
    EXPECT_EQ(d.backFaceStencil.stencilCompareFunction, 7u) << "an unused face keeps the default";
    key.swapFaces = 1;
    // With the faces exchanged, the equal test set up for the front has to appear on the back.
    d = MetalDepthStencilDescriptorFor(key, false);
    EXPECT_EQ(d.backFaceStencil.stencilCompareFunction, 2u);
    // Both flips undo each other on systems that swap under an inverted projection.
    key.invertProjection = 1;
    // The faces are exchanged when exactly one of the two conditions holds: the key's swapFaces,
    // or an inverted projection on a system that reacts to it. Here both hold, so the front has
    // its own settings again.
    d = MetalDepthStencilDescriptorFor(key, true);
    EXPECT_EQ(d.frontFaceStencil.stencilCompareFunction, 2u);
    // No stencil format: no stencil descriptors; no depth: no depth writes.
    key = DepthStencilKey();
    // The fresh key has hasDepth and hasStencil at 0. The states are attached all the same, to
    // show that the flags win: the stencil test stays at 7 (always) and the depth write is dropped
    // although the depth state asks for it.
    key.depthState = &depth;
    key.stencilState = &ds;
    d = MetalDepthStencilDescriptorFor(key, false);
    EXPECT_EQ(d.frontFaceStencil.stencilCompareFunction, 7u);
    EXPECT_FALSE(d.depthWriteEnabled);
}

// A range gives its first index in bytes and its base vertex in vertices. The device passes the
// first on as an index buffer offset and turns the second into an offset of the vertex streams, so
// streams are bound again when the base vertex changes.
TEST(GfxDeviceMetalFrame, DrawRangesBindStreamsPerBaseVertexAndCountPrimitives)
{
    MetalFrameFixture f;
    FrameTestPrograms programs(kFrameTestPositionVS);
    ASSERT_TRUE(programs.ok);
    GpuProgramMetal& vs = programs.vs;
    GpuProgramMetal& fs = programs.fs;
    f.device->BeginFrame(nullptr, nullptr);
    f.BindPrograms(vs, fs);

    GfxBufferDesc vd = {};
    // Sixteen vertices of 12 bytes, enough for the highest base vertex used, 8.
    vd.size = 16 * 12;
    vd.target = kGfxBufferTargetVertex;
    GfxBufferDesc id = {};
    id.size = 64;
    id.target = kGfxBufferTargetIndex;
    id.stride = 2;
    GfxBuffer* vb = f.device->CreateBuffer(vd);
    GfxBuffer* ib = f.device->CreateBuffer(id);
    f.device->InitializeBuffer(vb, nullptr, 0);
    f.device->InitializeBuffer(ib, nullptr, 0);
    VertexChannelsInfo channels = {};
    channels.channels[0] = {0, 0, 0, 3};
    VertexDeclaration* decl = f.device->GetVertexDeclaration(channels);
    const VertexStreamSource streams[1] = {{vb, 0, 12}};
    // Quads with no instance count, triangles sharing the base vertex, then a new base vertex.
    const DrawBuffersRange ranges[3] = {
        {2, 0, 8, 4, 0, 8, 0, 0},
        {0, 16, 6, 4, 0, 6, 3, 0},
        {0, 4, 3, 8, 0, 3, 1, 0},
    };
    // The counters and the log are reset right before the draw, so the checks below count this one
    // call.
    f.device->GetFrameStats() = GfxDeviceStats();
    f.gpu->Log().Clear();
    f.device->DrawBuffers(ib, 2, streams, ranges, decl);

    const auto* vbm = static_cast<BufferMetal*>(vb);
    const auto* ibm = static_cast<BufferMetal*>(ib);
    ASSERT_NE(f.device->Context().renderEncoder, nullptr);
    // This refers to the encoder's own list, which grows with later draws. The procedural checks
    // further down read the same reference, which works because the pass stays open.
    const std::vector<mtl::RecordedDraw>& draws = f.device->Context().renderEncoder->Draws();
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].kind, "drawIndexedPrimitives");
    EXPECT_EQ(draws[0].primitiveType, (uint32_t)mtl::PrimitiveTriangle) << "quads arrive as triangles";
    EXPECT_EQ(draws[0].instanceCount, 1u) << "no instance count draws one";
    EXPECT_EQ(draws[0].count, 8u);
    EXPECT_EQ(draws[0].indexOffset, (uint64_t)ibm->slice.offset);
    // The second range starts at byte 16 of the index data, which is added to the buffer's place
    // inside its slice.
    EXPECT_EQ(draws[1].instanceCount, 3u);
    EXPECT_EQ(draws[1].indexOffset, (uint64_t)ibm->slice.offset + 16);
    EXPECT_EQ(draws[2].baseVertex, 0u) << "base vertex is an offset of the streams, never a draw argument";

    // The stream is bound for the first range and again only when the base vertex changes.
    std::vector<std::string> binds = f.gpu->Log().Matching("setVertexBuffer");
    ASSERT_EQ(binds.size(), 2u);
    // Base vertex 4 gives 4 x 12 = 48 bytes and base vertex 8 gives 96. The spaces around the
    // number stop it from matching as part of a longer one.
    EXPECT_NE(binds[0].find(" " + std::to_string(vbm->slice.offset + 4 * 12) + " "), std::string::npos) << binds[0];
    EXPECT_NE(binds[1].find(" " + std::to_string(vbm->slice.offset + 8 * 12) + " "), std::string::npos) << binds[1];

    const GfxDeviceStats& stats = f.device->GetFrameStats();
    EXPECT_EQ(stats.drawCalls, 3u);
    // The three ranges went in with one call, so they are three draw calls but one batch.
    EXPECT_EQ(stats.batches, 1u);
    // (8 / 4) x 2 quads' triangles, 3 instances x 2 triangles, 1 triangle.
    EXPECT_EQ(stats.primitives, 4u + 6u + 1u);

    // A procedural draw has no streams: one draw of the given vertices.
    f.device->DrawProcedural(5, 7, 2);
    ASSERT_EQ(draws.size(), 4u);
    EXPECT_EQ(draws[3].kind, "drawPrimitives");
    EXPECT_EQ(draws[3].primitiveType, (uint32_t)mtl::PrimitivePoint);
    EXPECT_EQ(draws[3].count, 7u);
    EXPECT_EQ(draws[3].instanceCount, 2u);
    // 32-bit indices: four bytes per start index.
    id.stride = 4;
    GfxBuffer* ib32 = f.device->CreateBuffer(id);
    f.device->InitializeBuffer(ib32, nullptr, 0);
    // Unlike a range, this call takes its start as an index number: start 3 with 4-byte indices
    // lies 12 bytes in. The instance count of 0 again draws one instance.
    f.device->DrawProceduralIndexed(0, ib32, 6, 0, 3);
    ASSERT_EQ(draws.size(), 5u);
    EXPECT_EQ(draws[4].indexOffset, (uint64_t)static_cast<BufferMetal*>(ib32)->slice.offset + 12);
    EXPECT_EQ(draws[4].instanceCount, 1u);

    f.device->EndRenderPass(false);
    f.device->PresentFrame();
    f.gpu->Gpu().Drain();
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
    // The buffers are deleted after the drain, when no command buffer still reads them.
    f.device->DeleteBuffer(vb);
    f.device->DeleteBuffer(ib);
    f.device->DeleteBuffer(ib32);
}

// On a GPU with indirect draws the argument buffer is passed on to the encoder. Without them the
// device reads the arguments on the CPU and issues an ordinary draw. Both forms must reject a bad
// offset or an unknown buffer.
TEST(GfxDeviceMetalFrame, IndirectDrawsRunOnTheGpuOrReadTheirArgumentsNow)
{
    struct Case { const char* what; mtl::FakeDeviceConfig config; const char* kind; };
    const Case cases[] = {
        {"indirect draws", mtl::FakeDeviceConfig::F4F7(), "drawPrimitivesIndirect"},
        {"no indirect draws", mtl::FakeDeviceConfig::F1(), "drawPrimitives"},
    };
    for (const Case& c : cases)
    {
        MetalFrameFixture f(c.config);
        FrameTestPrograms programs("vertex float4 vs() { return 0; }\n");
        ASSERT_TRUE(programs.ok);
        GpuProgramMetal& vs = programs.vs;
        GpuProgramMetal& fs = programs.fs;
        f.device->BeginFrame(nullptr, nullptr);
        GfxShaderStages stages = {};
        stages.programs[kGpuProgramStageVertex - 1] = &vs;
        stages.programs[kGpuProgramStageFragment - 1] = &fs;
        f.device->SetShadersThreadable(stages, GfxShaderValueBuffers{});

        GfxBufferDesc ad = {};
        ad.size = 32;
        ad.target = 0x10;
        // Compute buffers are addressed by this number; the upload and the draw below use 91
        // rather than the buffer's pointer.
        ad.computeBufferID = 91;
        GfxBuffer* args = f.device->CreateBuffer(ad);
        // Vertex count 6, instances 2, first vertex 3, at byte 4 of the data.
        const uint32_t words[8] = {0, 6, 2, 3, 0, 0, 0, 0};
        f.device->InitializeBuffer(args, nullptr, 0);
        f.device->SetComputeBufferData(91, GfxBytes(words, sizeof(words)), 0);
        // The 4 is a byte offset that skips the first word, so the four argument words are 6, 2, 3
        // and 0. The zeros around them would show up as wrong counts if the offset were ignored.
        f.device->DrawProceduralIndirect(0, 91, 4);
        const std::vector<mtl::RecordedDraw>& draws = f.device->Context().renderEncoder->Draws();
        ASSERT_EQ(draws.size(), 1u) << c.what;
        EXPECT_EQ(draws[0].kind, c.kind) << c.what;
        // The values can be checked only where the CPU read them; in the indirect form they stay
        // in the buffer and the recorded draw does not carry them.
        if (std::string(c.kind) == "drawPrimitives")
        {
            EXPECT_EQ(draws[0].count, 6u);
            EXPECT_EQ(draws[0].instanceCount, 2u);
            EXPECT_EQ(draws[0].start, 3u);
        }
        {
            // Arguments past the buffer's end draw nothing.
            LogCapture log;
            // The arguments take four words, 16 bytes. Starting at byte 24 they would end at byte
            // 40 of a 32-byte buffer.
            log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("lie outside their buffer"));
            f.device->DrawProceduralIndirect(0, 91, 24);
        }
        f.device->DrawProceduralIndirect(0, 4242, 0); // no such buffer
        // Still the one draw from above: neither the offset past the end nor the unknown buffer
        // added another.
        EXPECT_EQ(draws.size(), 1u) << c.what;
        f.device->EndRenderPass(false);
        f.device->PresentFrame();
        f.gpu->Gpu().Drain();
        EXPECT_EQ(f.gpu->Log().MisuseCount(), 0) << c.what;
        f.device->DeleteBuffer(args);
    }
}

// ---- Constant buffers, buffer bindings, tessellated draws and clears drawn inside a pass ------

namespace
{
// Programs with parameters: the vertex stage reads "CBA" (96 bytes, index 2) and "CBB" (16
// bytes, index 5), the fragment stage "CBA" at index 1 and a per-instance "CBI" (32 bytes,
// index 3); "ZolvaDrawCallInfo" is read by the vertex stage at index 4.
struct UniformTestPrograms : FrameTestPrograms
{
    // Stages() hands out pointers to these and to the programs, so the object has to live for as
    // long as its stages are bound.
    GpuProgramParameters vertexParameters, fragmentParameters;
    int32_t a = PropertyNameToID("UniformTestCBA"), b = PropertyNameToID("UniformTestCBB"), i = PropertyNameToID("UniformTestCBI");
    UniformTestPrograms() : FrameTestPrograms(kFrameTestPositionVS)
    {
        // The arguments are the name, the size, the buffer index in this stage, and whether the
        // buffer is per instance. The 96 bytes end exactly where the matrix does: it starts at 32
        // and takes 64.
        vertexParameters.AddConstantBuffer(a, 96, 2, 0);
        vertexParameters.AddConstantBuffer(b, 16, 5, 0);
        // Registered like an ordinary buffer, but the manager recognises the name and puts it into
        // the per-draw slot.
        vertexParameters.AddConstantBuffer(MetalUniformBufferManager::DrawCallInfoNameId(), 16, 4, 0);
        // The object-to-world matrix at byte 32 of "CBA".
        vertexParameters.AddMatrixParam("zolva_ObjectToWorld", PropertyNameToID("zolva_ObjectToWorld"), 32, 0, kGpuValueFloat, 4, 4, 0);
        // Comes after the last buffer and parameter has been added, since it works out the size
        // from them.
        vertexParameters.ComputeBufferSize();
        fragmentParameters.AddConstantBuffer(a, 96, 1, 0);
        fragmentParameters.AddConstantBuffer(i, 32, 3, 1);
        fragmentParameters.ComputeBufferSize();
    }
    GfxShaderStages Stages()
    {
        GfxShaderStages stages = {};
        stages.programs[kGpuProgramStageVertex - 1] = &vs;
        stages.programs[kGpuProgramStageFragment - 1] = &fs;
        stages.parameters[kGpuProgramStageVertex - 1] = &vertexParameters;
        stages.parameters[kGpuProgramStageFragment - 1] = &fragmentParameters;
        return stages;
    }
};

uint64_t UniformKey(int32_t nameId, uint32_t size) { return MetalUniformBufferManager::MakeKey(nameId, size); }
} // namespace

// A slot is a block of memory shared by the constant buffers of one kind, and it moves through
// three states: layout pending, written and bound. Draws already encoded point into a bound block,
// so new data must go into a fresh copy behind it. The test walks through these states and checks
// the offsets at each step.
TEST(GfxDeviceMetalUniforms, SlotsAreLaidOutPaddedBoundPerStageAndMovedWhenWrittenAfterBinding)
{
    MetalFrameFixture f;
    UniformTestPrograms programs;
    ASSERT_TRUE(programs.ok);
    f.device->BeginFrame(nullptr, nullptr);
    f.device->SetShadersThreadable(programs.Stages(), GfxShaderValueBuffers{});
    MetalUniformBufferManager& u = f.device->Uniforms();

    // One entry per buffer: "CBA" is shared by both stages with an index per stage.
    ASSERT_EQ(u.entries.size(), 4u);
    // An entry is found by name and size together; the index stays usable until the registrations
    // change.
    const int a = u.Find(UniformKey(programs.a, 96));
    const int b = u.Find(UniformKey(programs.b, 16));
    const int inst = u.Find(UniformKey(programs.i, 32));
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(inst, 0);
    // These arrays are indexed by the stage constant itself, without the minus one of the stage
    // tables.
    EXPECT_EQ(u.entries[a].bindIndex[kGpuProgramStageVertex], 2);
    EXPECT_EQ(u.entries[a].bindIndex[kGpuProgramStageFragment], 1);
    EXPECT_EQ(u.entries[inst].slotKind, kMetalUniformSlotPerInstance);
    EXPECT_EQ(u.entries[u.drawCallInfoIndex].slotKind, kMetalUniformSlotPerDraw);
    EXPECT_EQ(u.slots[kMetalUniformSlotGeneral].state, kMetalUniformSlotLayoutPending);
    EXPECT_EQ(u.Find(UniformKey(programs.a, 64)), -1) << "the size is part of the key";

    // The first write lays the slot out: offsets are running sums of 64-byte padded sizes.
    uint8_t pattern[96];
    // The values run from 1 to 96 without a zero, so untouched memory cannot pass for the pattern.
    for (int k = 0; k < 96; ++k)
        pattern[k] = (uint8_t)(k + 1);
    EXPECT_TRUE(u.Write(a, 0, pattern, 96));
    MetalUniformSlot& general = u.slots[kMetalUniformSlotGeneral];
    EXPECT_EQ(general.state, kMetalUniformSlotWritten);
    // The buffer of 96 bytes is padded to 128, which is where the second one starts; its 16 bytes
    // are padded to 64, for a total of 192. The per-instance and per-draw buffers live in other
    // slots and do not count here.
    EXPECT_EQ(u.entries[a].offset, 0u);
    EXPECT_EQ(u.entries[b].offset, 128u);
    EXPECT_EQ(general.layoutSize, 128u + 64u);
    // Memory is taken in whole granules, far enough ahead that the block can move within the
    // slice.
    EXPECT_EQ(general.slice.size, MetalUniformBufferManager::kSliceGranularity);
    uint8_t* first = u.BlockAddress(kMetalUniformSlotGeneral);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(std::memcmp(first, pattern, 96), 0);

    // Binding: each stage at its own index, at the entry's place in the block.
    u.BindAll();
    // The block's place is the slice's offset plus the write position, which is still 0. The
    // vertex stage at index 2 and the fragment stage at index 1 share this address because they
    // read the same entry.
    const uint64_t base = (uint64_t)general.slice.offset + general.writePosition;
    EXPECT_EQ(f.device->BoundBuffer(kMetalStageVertex, 2), general.slice.buffer);
    EXPECT_EQ(f.device->BoundOffset(kMetalStageVertex, 2), base);
    EXPECT_EQ(f.device->BoundOffset(kMetalStageVertex, 5), base + 128);
    EXPECT_EQ(f.device->BoundOffset(kMetalStageFragment, 1), base);
    EXPECT_EQ(f.device->BoundBuffer(kMetalStageFragment, 3), u.slots[kMetalUniformSlotPerInstance].slice.buffer)
        << "a slot nothing was written into is laid out before it is bound";
    for (int k : {kMetalUniformSlotGeneral, kMetalUniformSlotPerInstance, kMetalUniformSlotPerDraw})
        EXPECT_EQ(u.slots[k].state, kMetalUniformSlotBound) << k;

    // Bound: equal small data costs nothing; new data moves the whole block first.
    const uint8_t sixteen[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    EXPECT_TRUE(u.Write(b, 0, sixteen, 16)) << "the slot was written, then bound: the first write of new bytes moves it";
    // The block moved by its own layout size: from 0 to 192.
    const uint32_t moved = general.writePosition;
    EXPECT_EQ(moved, 192u);
    uint8_t* second = u.BlockAddress(kMetalUniformSlotGeneral);
    EXPECT_EQ(std::memcmp(second, pattern, 96), 0) << "the new block starts as a copy";
    EXPECT_EQ(std::memcmp(second + 128, sixteen, 16), 0);
    // This is the point of moving: the old block still holds what it held when it was bound.
    EXPECT_NE(std::memcmp(first + 128, sixteen, 16), 0) << "draws encoded before keep their values";
    const uint8_t other[16] = {7};
    // The slot is in the written state again and no draw refers to the new block yet, so the bytes
    // can be changed in place.
    EXPECT_TRUE(u.Write(b, 0, other, 16));
    EXPECT_EQ(general.writePosition, moved) << "a second write before the next bind copies nothing";
    u.BindAll();
    // The return value tells whether anything was written. Because the bytes are the same, the
    // slot stays bound and no block is copied.
    EXPECT_TRUE(u.Write(b, 0, other, 16) == false) << "equal bytes in a bound slot";
    EXPECT_EQ(general.writePosition, moved);
    EXPECT_EQ(f.device->BoundOffset(kMetalStageVertex, 5), (uint64_t)general.slice.offset + moved + 128);

    // A new size for a key: the entry takes the new key and the slot is laid out again.
    const uint64_t keys[1] = {UniformKey(programs.b, 16)};
    // The new size, 80, arrives here while the key still names the old size of 16. The entry keeps
    // its index and changes its key, so the old key is not found any more.
    const uint64_t infos[1] = {80};
    f.device->BindConstantBuffers(keys, infos, 0);
    EXPECT_EQ(u.Find(UniformKey(programs.b, 16)), -1);
    EXPECT_EQ(u.Find(UniformKey(programs.b, 80)), b);
    EXPECT_EQ(general.state, kMetalUniformSlotLayoutPending);
    f.device->UpdateConstantBuffer(UniformKey(programs.b, 80), pattern, 80);
    EXPECT_EQ(general.state, kMetalUniformSlotWritten);
    // The grown buffer now pads to 128, so the layout becomes 128 + 128 = 256 bytes.
    EXPECT_EQ(general.layoutSize, 128u + 128u);
    // The old layout's 192 bytes are skipped: 192 + 192 = 384. Earlier draws may still read the
    // block that lies there.
    EXPECT_EQ(general.writePosition, moved + 192u) << "the old layout is folded into the write position";
    EXPECT_EQ(std::memcmp(u.BlockAddress(kMetalUniformSlotGeneral) + 128, pattern, 80), 0);

    // Outside the buffer, unknown keys and unused slots: nothing is written.
    {
        LogCapture log;
        // Bytes 72 to 88 would run past the end of the 80-byte buffer, so the write is refused
        // with one error.
        EXPECT_FALSE(u.Write(b, 72, pattern, 16));
        EXPECT_EQ(log.Count(kLogTypeError), 1u);
    }
    // The old key is unknown by now. This is not an error; the data is dropped and the block stays
    // as it was.
    f.device->UpdateConstantBuffer(UniformKey(programs.b, 16), pattern, 16);
    EXPECT_EQ(std::memcmp(u.BlockAddress(kMetalUniformSlotGeneral) + 128, pattern, 80), 0);
    f.device->EndRenderPass(false);
    f.device->PresentFrame();
    f.gpu->Gpu().Drain();
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
}

// Follows the values the device itself writes for a draw: the base instance and instance count,
// and the object-to-world matrix. Both go wherever the bound programs have registered them.
TEST(GfxDeviceMetalUniforms, DrawCallInfoAndBuiltinMatricesAreWrittenPerDraw)
{
    MetalFrameFixture f;
    UniformTestPrograms programs;
    ASSERT_TRUE(programs.ok);
    f.device->BeginFrame(nullptr, nullptr);
    f.device->SetShadersThreadable(programs.Stages(), GfxShaderValueBuffers{});
    MetalUniformBufferManager& u = f.device->Uniforms();
    ASSERT_GE(u.drawCallInfoIndex, 0);
    const int info = u.drawCallInfoIndex;

    struct Case { uint32_t base, count, written; };
    for (const Case& c : {Case{0, 0, 1}, Case{5, 3, 3}, Case{7, 1, 1}})
    {
        SCOPED_TRACE(c.count);
        // Writes the info and binds it at once, so the slot is already in the bound state on the
        // next line.
        f.device->SetDrawCallInfo(c.base, c.count);
        const MetalUniformSlot& s = u.slots[kMetalUniformSlotPerDraw];
        EXPECT_EQ(s.state, kMetalUniformSlotBound);
        uint32_t words[4];
        // The address is asked for again on each turn, because writing into a bound slot moves the
        // block.
        std::memcpy(words, u.BlockAddress(kMetalUniformSlotPerDraw) + u.entries[info].offset, 16);
        EXPECT_EQ(words[0], c.base);
        EXPECT_EQ(words[1], c.written) << "an instance count of 0 is written as 1";
        EXPECT_EQ(words[2], 0u);
        EXPECT_EQ(words[3], 0u);
        EXPECT_EQ(f.device->BoundOffset(kMetalStageVertex, 4), (uint64_t)s.slice.offset + s.writePosition + u.entries[info].offset);
    }

    // The object-to-world matrix goes where the program reads it, at the next draw.
    const GfxDeviceMetalBase::BuiltinMatrixBinding& world = f.device->BuiltinMatrixBindingAt(0);
    // The mask counts the vertex stage as bit 0, while the array on the next line is indexed by
    // the stage constant.
    EXPECT_EQ(world.stageMask, 1u) << "only the vertex stage reads it";
    EXPECT_EQ(world.constantBuffer[kGpuProgramStageVertex], u.Find(UniformKey(programs.a, 96)));
    Matrix4x4f m;
    for (int k = 0; k < 16; ++k)
        m.GetPtr()[k] = (float)(k * 3 + 1);
    // Records the matrix only; the bytes reach the constant buffer when PrepareDraw runs its
    // per-draw step.
    f.device->SetWorldMatrixAndType(m, 0);
    VertexChannelsInfo channels = {};
    channels.channels[0] = {0, 0, 0, 3};
    VertexDeclaration* decl = f.device->GetVertexDeclaration(channels);
    const uint8_t strides[1] = {12};
    metal::PipeKey key;
    ASSERT_TRUE(f.device->PrepareDraw(decl, strides, 1, true, key));
    const int a = u.Find(UniformKey(programs.a, 96));
    // The matrix was declared at byte 32 of its buffer, so its 64 bytes are expected there within
    // the entry's place in the block.
    EXPECT_EQ(std::memcmp(u.BlockAddress(kMetalUniformSlotGeneral) + u.entries[a].offset + 32, m.GetPtr(), 64), 0);
    EXPECT_EQ(f.device->BoundOffset(kMetalStageVertex, 2),
              (uint64_t)u.slots[kMetalUniformSlotGeneral].slice.offset + u.slots[kMetalUniformSlotGeneral].writePosition);
    EXPECT_FALSE(f.gpu->Log().Matching("setVertexBuffer").empty()) << "the draw's bindings reach the encoder";

    // Draw ranges fill the info per range: each range sees its own block.
    GfxBufferDesc vd = {};
    vd.size = 16 * 12;
    vd.target = kGfxBufferTargetVertex;
    GfxBuffer* vb = f.device->CreateBuffer(vd);
    f.device->InitializeBuffer(vb, nullptr, 0);
    const VertexStreamSource streams[1] = {{vb, 0, 12}};
    // Three vertices in each range without an index buffer. The last two numbers are the instance
    // count and the base instance: 2 and 1, then 4 and 9.
    const DrawBuffersRange ranges[2] = {{0, 0, 0, 0, 0, 3, 2, 1}, {0, 0, 0, 0, 0, 3, 4, 9}};
    f.device->DrawBuffers(nullptr, 2, streams, ranges, decl);
    const MetalUniformSlot& s = u.slots[kMetalUniformSlotPerDraw];
    uint32_t words[2];
    // The current block belongs to the last range. The words are the base instance first, then the
    // count, the reverse of their order in the range.
    std::memcpy(words, u.BlockAddress(kMetalUniformSlotPerDraw) + u.entries[info].offset, 8);
    EXPECT_EQ(words[0], 9u);
    EXPECT_EQ(words[1], 4u);
    // Blocks follow one another at the distance of the slot's layout size, so one step back lies
    // the block of the first range.
    std::memcpy(words, u.BlockAddress(kMetalUniformSlotPerDraw) - s.layoutSize + u.entries[info].offset, 8);
    EXPECT_EQ(words[0], 1u) << "the first range's block is kept";
    EXPECT_EQ(words[1], 2u);

    // A new frame drops the registrations and gives the general slot fresh memory.
    f.device->EndRenderPass(false);
    f.device->PresentFrame();
    f.gpu->Gpu().Drain();
    f.NextDrawable();
    // The new frame starts without programs, so there are no entries until some are bound again.
    // The per-draw slot gets memory when it is next needed.
    f.device->BeginFrame(nullptr, nullptr);
    EXPECT_TRUE(u.entries.empty());
    EXPECT_EQ(u.drawCallInfoIndex, -1);
    EXPECT_EQ(u.slots[kMetalUniformSlotGeneral].writePosition, 0u);
    EXPECT_EQ(u.slots[kMetalUniformSlotGeneral].slice.size, MetalUniformBufferManager::kSliceGranularity);
    EXPECT_EQ(u.slots[kMetalUniformSlotPerDraw].slice.size, 0u) << "memory of the committed frame is not written again";
    f.device->EndRenderPass(false);
    f.device->PresentFrame();
    f.gpu->Gpu().Drain();
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
    f.device->DeleteBuffer(vb);
}

// SetBuffer takes a stage, an index, a buffer, an offset, and a flag to apply pending changes at
// once. Changes are collected per slot, so several of them before a draw cost one encoder call,
// while an offset on its own can skip the wait.
TEST(GfxDeviceMetalUniforms, SetBufferDefersBufferChangesAndAppliesLoneOffsetsAtOnce)
{
    MetalFrameFixture f;
    FrameTestPrograms programs(kFrameTestPositionVS);
    ASSERT_TRUE(programs.ok);
    f.device->BeginFrame(nullptr, nullptr);
    // No programs are needed: bindings go to the encoder, so an open pass is enough.
    f.device->EnsureRenderPass();
    ASSERT_NE(f.device->Context().renderEncoder, nullptr);
    // The immediate offset path depends on this capability; without it the later expectations
    // would not apply.
    ASSERT_TRUE(GetGraphicsCaps().metal.bufferOffsetSetters);
    auto buffer = f.gpu->newBufferWithLength(256, 0);
    auto other = f.gpu->newBufferWithLength(256, 0);
    f.gpu->Log().Clear();

    EXPECT_TRUE(f.device->SetBuffer(kMetalStageVertex, 3, buffer, 16, false));
    EXPECT_TRUE(f.gpu->Log().Matching("setVertex").empty()) << "a new buffer waits for the draw";
    EXPECT_TRUE(f.device->SetBuffer(kMetalStageVertex, 3, buffer, 32, false));
    EXPECT_TRUE(f.gpu->Log().Matching("setVertex").empty()) << "with a buffer change pending the offset goes with it";
    f.device->ApplyBuffers(false, kMetalStageVertex, kMetalStageVertex);
    // One call with the final offset 32; the 16 set first was overwritten while still pending and
    // did not reach the encoder.
    std::vector<std::string> sets = f.gpu->Log().Matching("setVertexBuffer");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_NE(sets[0].find(" 32 "), std::string::npos) << sets[0];

    // Alone, an offset change is applied at once with the cheap setter.
    f.gpu->Log().Clear();
    // The same buffer is already bound at this index and nothing is pending, so the offset is the
    // only difference.
    EXPECT_TRUE(f.device->SetBuffer(kMetalStageVertex, 3, buffer, 64, false));
    sets = f.gpu->Log().Matching("setVertexBufferOffset");
    ASSERT_EQ(sets.size(), 1u);
    EXPECT_NE(sets[0].find("64 index 3"), std::string::npos) << sets[0];
    // Contiguous changes: one ranged call.
    f.gpu->Log().Clear();
    f.device->SetBuffer(kMetalStageFragment, 4, buffer, 0, false);
    f.device->SetBuffer(kMetalStageFragment, 5, other, 0, false);
    // The true on the third call flushes the two collected before it too, so indices 4, 5 and 6 go
    // out together.
    f.device->SetBuffer(kMetalStageFragment, 6, buffer, 8, true);
    EXPECT_EQ(f.gpu->Log().Matching("setFragmentBuffers").size(), 1u);
    // The trailing space tells the single setter from the ranged one, whose name merely continues
    // with an "s".
    EXPECT_TRUE(f.gpu->Log().Matching("setFragmentBuffer ").empty());

    // Bad slots and stages are refused with an error and bind nothing.
    struct Bad { int stage, index; };
    // Metal has 31 buffer slots per stage, 0 to 30, so 31 is the first index out of range. The
    // last two cases have a valid index but no such stage.
    for (const Bad& bad : {Bad{kMetalStageVertex, 31}, Bad{kMetalStageFragment, -1}, Bad{3, 0}, Bad{-1, 2}})
    {
        SCOPED_TRACE(bad.index);
        LogCapture log;
        EXPECT_FALSE(f.device->SetBuffer(bad.stage, bad.index, buffer, 0, true));
        EXPECT_EQ(log.Count(kLogTypeError), 1u);
    }
    f.device->EndRenderPass(false);
    f.device->PresentFrame();
    f.gpu->Gpu().Drain();
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
}

namespace
{
// A triangle-patch vertex program with per-control-point and per-patch data and a factor kernel.
const char kFrameTestPatchVS[] = "struct CP { float3 p [[attribute(0)]]; half2 uv [[attribute(1)]]; };\n"
                                 "struct PIn { patch_control_point<CP> cps; float4 extra [[attribute(2)]]; };\n"
                                 "[[patch(triangle, 3)]] vertex float4 tmain(PIn in [[stage_in]]) { return 0; }\n"
                                 "kernel void patchKernel() { }\n";

// A vertex buffer of positions (12-byte stride), a 16-bit index buffer and their declaration.
struct FrameTestGeometry
{
    // The destructor deletes the buffers through this reference, so the geometry must be destroyed
    // before the device. Declaring it after the fixture takes care of that.
    GfxDevice& device;
    GfxBuffer* vb = nullptr;
    GfxBuffer* ib = nullptr;
    VertexDeclaration* decl = nullptr;
    VertexStreamSource streams[1] = {};
    FrameTestGeometry(GfxDevice& d, uint32_t vertices) : device(d)
    {
        GfxBufferDesc vd = {};
        vd.size = vertices * 12;
        vd.target = kGfxBufferTargetVertex;
        GfxBufferDesc id = {};
        id.size = 64;
        id.target = kGfxBufferTargetIndex;
        id.stride = 2;
        vb = d.CreateBuffer(vd);
        ib = d.CreateBuffer(id);
        d.InitializeBuffer(vb, nullptr, 0);
        d.InitializeBuffer(ib, nullptr, 0);
        VertexChannelsInfo channels = {};
        channels.channels[0] = {0, 0, 0, 3};
        decl = d.GetVertexDeclaration(channels);
        // Starts at byte 0 with a 12-byte stride, the same layout as the declaration's three
        // floats.
        streams[0] = {vb, 0, 12};
    }
    ~FrameTestGeometry()
    {
        device.DeleteBuffer(vb);
        device.DeleteBuffer(ib);
    }
};
} // namespace

// A patch draw takes two steps: a compute kernel writes the tessellation factors and control
// points, then the render encoder draws patches from that output. The kernel is encoded outside
// the render pass, in the pre-pass command buffer, so it runs first although the pass is already
// open.
TEST(GfxDeviceMetalDraws, PatchesRunTheFactorKernelFirstThenDrawFromItsOutputs)
{
    MetalFrameFixture f;
    ASSERT_TRUE(GetGraphicsCaps().metal.tessellation);
    GpuProgramMetal vs, fs;
    ASSERT_TRUE(vs.CreateFromSource(kGpuProgramStageVertex, kFrameTestPatchVS, strlen(kFrameTestPatchVS), "tmain"));
    ASSERT_TRUE(fs.CreateFromSource(kGpuProgramStageFragment, kFrameTestFS, strlen(kFrameTestFS), "fs"));
    // The kernel is found in the same source as the vertex program; without it there would be
    // nothing to produce the factors.
    ASSERT_NE(vs.patchKernel, nullptr);
    f.device->BeginFrame(nullptr, nullptr);
    f.BindPrograms(vs, fs);

    FrameTestGeometry geometry(*f.device, 32);
    // Six indices and two instances, then nine indices with no instance count (one instance).
    const DrawBuffersRange ranges[2] = {{0, 0, 6, 0, 0, 4, 2, 0}, {0, 12, 9, 2, 0, 6, 0, 3}};
    f.gpu->Log().Clear();
    f.device->DrawBuffers(geometry.ib, 2, geometry.streams, ranges, geometry.decl);

    ASSERT_NE(f.device->Context().renderEncoder, nullptr);
    const std::vector<mtl::RecordedDraw>& draws = f.device->Context().renderEncoder->Draws();
    ASSERT_EQ(draws.size(), 2u);
    struct Expected { uint64_t patches; };
    // Three indices make a patch. The first range has 6 / 3 = 2 patches for 2 instances, so 4; the
    // second has 9 / 3 = 3 patches, and its instance count of 0 counts as 1.
    const Expected expected[2] = {{2 * 2}, {3 * 1}};
    for (int r = 0; r < 2; ++r)
    {
        SCOPED_TRACE(r);
        EXPECT_EQ(draws[r].kind, "drawPatches");
        EXPECT_EQ(draws[r].primitiveType, 3u) << "control points per patch";
        // The start is 0 in both draws because the kernel's outputs already begin with the range's
        // first patch.
        EXPECT_EQ(draws[r].start, 0u);
        EXPECT_EQ(draws[r].count, expected[r].patches) << "patches x instances, one instance each";
        EXPECT_EQ(draws[r].instanceCount, 1u);
    }
    // Patches per group: 32 / 3 = 10, so one group per instance row; threads = 10 x 3.
    const std::vector<std::string> events = MetalLogEvents(f.gpu->Log().Lines());
    std::string missing;
    // The stage-in region spans indices across and instances down, 6x2 and then 9x1. The second
    // one's origin has y = 3, the range's base instance.
    EXPECT_TRUE(InOrder(events,
                        {"setComputePipelineState", "setTessellationFactorBuffer", "setTessellationFactorScale 1.000000", "setStageInRegion 0,0,0 6x2x1",
                         "dispatchThreadgroups", "drawPatches", "setStageInRegion 0,3,0 9x1x1", "drawPatches"},
                        &missing))
        << missing;
    // Returns the encoder that the patch draws have been using, so its recorded dispatches can be
    // read here.
    const mtl::ComputeCommandEncoder* compute = f.device->Context().GetComputeEncoder();
    ASSERT_NE(compute, nullptr);
    ASSERT_EQ(compute->Dispatches().size(), 2u);
    EXPECT_EQ(compute->Dispatches()[0].start, 1u) << "ceil(2 patches / 10)";
    EXPECT_EQ(compute->Dispatches()[0].count, 2u) << "one row per instance";
    // The factor kernel's pipeline comes from the device's compute pipeline cache, with a stage
    // input that reads the position channel from the stream.
    ASSERT_EQ(f.device->ComputePipelines().size(), 1u);
    // Both ranges use the same program, index size and strides, so they share a single cached
    // pipeline.
    const auto& tessellation = *f.device->ComputePipelines().begin();
    EXPECT_EQ(tessellation.first.function, vs.patchKernel.get());
    EXPECT_EQ(tessellation.first.vertexProgram, &vs);
    EXPECT_EQ(tessellation.first.indexSize, 2u);
    EXPECT_EQ(tessellation.first.streamStrides[0], 12u);
    ASSERT_NE(tessellation.second.state, nullptr);
    ASSERT_NE(tessellation.second.state->descriptor.stageInputDescriptor, nullptr);
    // The index buffer takes the slot just below the first vertex stream.
    EXPECT_EQ(tessellation.second.state->descriptor.stageInputDescriptor->indexBufferIndex, tessellation.first.stageInputBase - 1u);
    // Outputs are bound on the vertex stage from the key's first stream index.
    EXPECT_NE(f.device->BoundBuffer(kMetalStageVertex, 0), nullptr);
    EXPECT_NE(f.device->BoundBuffer(kMetalStageVertex, 1), nullptr);

    const GfxDeviceStats& stats = f.device->GetFrameStats();
    EXPECT_GE(stats.drawCalls, 2u);
    f.device->EndRenderPass(false);
    f.device->PresentFrame();
    f.gpu->Gpu().Drain();
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
}

TEST(GfxDeviceMetalDraws, StereoPatchDrawsDoubleTheInstancesOrDrawOncePerEye)
{
    // One range of six indices: two triangle patches of one instance. Instanced stereo (2) draws
    // both eyes as twice the instances, per-eye stereo (1) draws once per eye, and an eye mask
    // that hides an eye leaves one draw.
    struct Case { int mode, eyes; uint64_t draws, patchesPerDraw; };
    // Six indices and one instance make 2 patches. Mode 2 with both eyes (mask 3) doubles the
    // instances: one draw of 4. Mode 1 with both eyes keeps 2 patches and draws twice. With one
    // bit in the mask, both modes fall back to one draw of 2.
    const Case cases[] = {{0, 3, 1, 2}, {2, 3, 1, 4}, {2, 1, 1, 2}, {1, 3, 2, 2}, {1, 2, 1, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "stereo mode " << c.mode << " eyes " << c.eyes);
        MetalFrameFixture f;
        ASSERT_TRUE(GetGraphicsCaps().metal.tessellation);
        GpuProgramMetal vs, fs;
        ASSERT_TRUE(vs.CreateFromSource(kGpuProgramStageVertex, kFrameTestPatchVS, strlen(kFrameTestPatchVS), "tmain"));
        ASSERT_TRUE(fs.CreateFromSource(kGpuProgramStageFragment, kFrameTestFS, strlen(kFrameTestFS), "fs"));
        f.device->BeginFrame(nullptr, nullptr);
        // The stereo mode and eye mask are set before the programs are bound and the draw is made,
        // so they apply to the whole of it.
        f.device->SetSinglePassStereo(c.mode);
        f.device->SetStereoActiveEye(c.eyes);
        f.BindPrograms(vs, fs);
        FrameTestGeometry geometry(*f.device, 32);
        const DrawBuffersRange ranges[1] = {{0, 0, 6, 0, 0, 4, 1, 0}};
        f.gpu->Log().Clear();
        f.device->DrawBuffers(geometry.ib, 2, geometry.streams, ranges, geometry.decl);

        // The logged events: a factor-kernel dispatch before each patch draw.
        std::vector<std::string> patchDraws, dispatches;
        for (const std::string& e : MetalLogEvents(f.gpu->Log().Lines()))
        {
            // The spaces on both sides match the call's name as a word of its own.
            if (e.find(" drawPatches ") != std::string::npos)
                patchDraws.push_back(e);
            if (e.find(" dispatchThreadgroups ") != std::string::npos)
                dispatches.push_back(e);
        }
        ASSERT_EQ(patchDraws.size(), c.draws);
        // One dispatch per patch draw also holds for the second eye, which runs the kernel again.
        EXPECT_EQ(dispatches.size(), c.draws);
        for (const std::string& d : patchDraws)
            EXPECT_NE(d.find(" count " + std::to_string(c.patchesPerDraw) + " "), std::string::npos) << d;
        f.device->SetSinglePassStereo(0);
        f.device->EndRenderPass(false);
        f.device->PresentFrame();
        f.gpu->Gpu().Drain();
        EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
    }
}

// A load action clears a whole attachment, so clearing a part inside an open pass needs a quad
// drawn with a built-in shader. That draw uses its own programs and states, and the caller's have
// to be back in place afterwards.
TEST(GfxDeviceMetalClear, ClearingPartOfATargetInsideAPassDrawsTheClearShaderAndRestoresState)
{
    MetalFrameFixture f(mtl::FakeDeviceConfig::F4F7(), 8, 4);
    FrameTestPrograms programs(kFrameTestPositionVS);
    ASSERT_TRUE(programs.ok);
    f.device->BeginFrame(nullptr, nullptr);
    f.BindPrograms(programs.vs, programs.fs);
    const DeviceDepthState* userDepth = f.device->CreateDepthState(GfxDepthState{1, 2});
    f.device->SetDepthState(userDepth);
    f.device->SetStencilState(nullptr, 5);
    ASSERT_TRUE(f.device->Context().renderPassOpen);

    struct Case
    {
        const char* what;
        uint32_t flags;
        const char* depthState;
        uint32_t colorWriteMask;
    };
    // An empty depthState means that no new state is expected: depth only needs the same state as
    // the first case (compare 7, write 1), which already exists by then. The masks are 15 for all
    // four colour channels and 0 for none.
    const Case cases[] = {
        {"colour and depth", kGfxClearColor | kGfxClearDepth, "newDepthStencilState compare 7 write 1", 15},
        {"colour only leaves depth alone", kGfxClearColor, "newDepthStencilState compare 7 write 0", 15},
        {"depth only writes no colour", kGfxClearDepth, "", 0},
    };
    // Covers 4x2 of the 8x4 target, which is what forces the drawn clear.
    f.device->SetViewport(RectInt{1, 1, 4, 2});
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        f.gpu->Log().Clear();
        // The encoder is the same for the three cases and its list keeps growing, so the cases
        // count from here.
        const size_t drawsBefore = f.device->Context().renderEncoder->Draws().size();
        f.device->Clear(c.flags, ColorRGBAf{1.0f, 0.0f, 0.0f, 1.0f}, 0.25f, 0);
        ASSERT_TRUE(f.device->ClearShader().vertexProgram != nullptr);
        EXPECT_EQ(f.device->ClearShader().vertexProgram->label, "Hidden/InternalClearMetal");
        const std::vector<mtl::RecordedDraw>& draws = f.device->Context().renderEncoder->Draws();
        ASSERT_EQ(draws.size(), drawsBefore + 1) << "one quad";
        const std::vector<std::string> events = MetalLogEvents(f.gpu->Log().Lines());
        if (*c.depthState)
        {
            std::string missing;
            EXPECT_TRUE(InOrder(events, {c.depthState}, &missing)) << missing;
        }
        // The pipeline drawn with is the clear shader's, with the colour mask the flags ask for.
        bool clearPipeline = false;
        for (const std::string& e : f.gpu->Log().Matching("newRenderPipelineState"))
            clearPipeline = clearPipeline || e.find("mtlClearVertexShader/mtlClearFragmentShader") != std::string::npos;
        // Checked for the first case, the one that has to create the clear pipeline; later cases
        // may find theirs already made.
        if (c.flags == (kGfxClearColor | kGfxClearDepth))
        {
            EXPECT_TRUE(clearPipeline);
        }
        ASSERT_NE(f.device->LastRenderPipeline(), nullptr);
        EXPECT_EQ(f.device->LastRenderPipeline()->descriptor.colorAttachments[0].writeMask, c.colorWriteMask);
        // The caller's programs and states are back.
        EXPECT_EQ(f.device->CurrentProgram(kGpuProgramStageVertex), &programs.vs);
        EXPECT_EQ(f.device->CurrentProgram(kGpuProgramStageFragment), &programs.fs);
        EXPECT_EQ(f.device->Context().depthState, userDepth);
        EXPECT_EQ(f.device->Context().stencilRef, 5);
    }
    EXPECT_EQ(f.gpu->Log().Matching("renderCommandEncoder ->").size(), 0u) << "the pass was not restarted";

    // The whole target: the pass restarts with load actions, nothing is drawn.
    f.device->SetViewport(RectInt{0, 0, 8, 4});
    f.gpu->Log().Clear();
    f.device->Clear(kGfxClearColor, ColorRGBAf{0.0f, 1.0f, 0.0f, 1.0f}, 1.0f, 0);
    // Clearing the whole target ends the old pass and opens a new one with a clear load action.
    // The draw list read below belongs to the new encoder, hence zero draws.
    EXPECT_EQ(f.gpu->Log().Matching("renderCommandEncoder ->").size(), 1u);
    EXPECT_EQ(f.device->Context().renderEncoder->Draws().size(), 0u);
    f.device->EndRenderPass(false);
    f.device->PresentFrame();
    f.gpu->Gpu().Drain();
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
}

// Raster state and depth-stencil state have separate dirty marks. Settings that can exchange front
// and back touch both, because the stencil has a face of its own on either side; culling, fill and
// bias touch the raster state alone.
TEST(GfxDeviceMetalFrame, StateFlagsMarkOnlyTheStateObjectsTheyFeed)
{
    MetalFrameFixture f;
    FrameTestPrograms programs(kFrameTestPositionVS);
    ASSERT_TRUE(programs.ok);
    f.device->BeginFrame(nullptr, nullptr);
    f.BindPrograms(programs.vs, programs.fs);
    f.device->SetRasterState(f.device->CreateRasterState(GfxRasterState{2, 0, 0.0f, 1, 0, {0, 0}}));
    VertexChannelsInfo channels = {};
    channels.channels[0] = {0, 0, 0, 3};
    VertexDeclaration* decl = f.device->GetVertexDeclaration(channels);
    const uint8_t strides[1] = {12};
    metal::PipeKey key;

    struct Case
    {
        const char* what;
        std::function<void(GfxDevice&)> set;
        bool raster, depthStencil;
    };
    // The settings are not undone between cases, so they add up. The checks after the loop rely on
    // those left in force.
    const Case cases[] = {
        {"user back-face mode", [](GfxDevice& d) { d.SetUserBackfaceMode(true); }, true, true},
        {"forced cull mode", [](GfxDevice& d) { d.SetForceCullMode(1); }, true, false},
        {"wireframe", [](GfxDevice& d) { d.SetWireframe(true); }, true, false},
        {"invert winding", [](GfxDevice& d) { d.SetInvertWindingOrder(true); }, true, true},
        {"global depth bias", [](GfxDevice& d) { d.SetGlobalDepthBias(1.0f, 2.0f); }, true, false},
        {"invert projection", [](GfxDevice& d) { d.SetInvertProjectionMatrix(true); }, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Preparing a draw flushes both marks, which gives the case a clean start.
        ASSERT_TRUE(f.device->PrepareDraw(decl, strides, 1, true, key));
        ASSERT_FALSE(f.device->RasterStateDirty());
        ASSERT_FALSE(f.device->DepthStencilStateDirty());
        c.set(*f.device);
        EXPECT_EQ(f.device->RasterStateDirty(), c.raster);
        EXPECT_EQ(f.device->DepthStencilStateDirty(), c.depthStencil);
        // Flushes the change just made, so that a mark seen after the repeated call could only
        // come from the repetition.
        ASSERT_TRUE(f.device->PrepareDraw(decl, strides, 1, true, key));
        // The same value again changes nothing.
        if (std::string(c.what) != "global depth bias")
        {
            c.set(*f.device);
            EXPECT_FALSE(f.device->RasterStateDirty());
            EXPECT_FALSE(f.device->DepthStencilStateDirty());
        }
    }
    // What the draw then sets follows the flags: wireframe fills lines, the forced mode culls
    // front faces, which user back-face mode and inverted winding together leave as they are.
    std::string missing;
    f.gpu->Log().Clear();
    f.device->SetWireframe(false);
    ASSERT_TRUE(f.device->PrepareDraw(decl, strides, 1, true, key));
    // Turning wireframe off marks the raster state, and a marked raster state is sent as a whole.
    // Cull mode 1 is the forced one, replacing the raster state's 2; the bias is the global 1 and
    // 2, negated for reversed depth.
    EXPECT_TRUE(InOrder(MetalLogEvents(f.gpu->Log().Lines()), {"setCullMode 1", "setFrontFacingWinding 1", "setDepthBias -1.000000 -2.000000", "setTriangleFillMode 0"},
                        &missing))
        << missing;
    f.device->EndRenderPass(false);
    f.device->PresentFrame();
    f.gpu->Gpu().Drain();
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
}

// A batch is a list of items that take their draw ranges from one shared array in sequence. An
// item may move on to the next draw record, carry its own constants and flip the winding for its
// draws.
TEST(GfxDeviceMetalDraws, BatchItemsBindTheirConstantsByOffsetAndDrawTheirRecordsRanges)
{
    MetalFrameFixture f;
    FrameTestPrograms programs(kFrameTestPositionVS);
    ASSERT_TRUE(programs.ok);
    f.device->BeginFrame(nullptr, nullptr);
    GfxShaderStages stages = {};
    stages.programs[kGpuProgramStageVertex - 1] = &programs.vs;
    stages.programs[kGpuProgramStageFragment - 1] = &programs.fs;
    f.device->SetRasterState(f.device->CreateRasterState(GfxRasterState{2, 0, 0.0f, 1, 0, {0, 0}}));
    f.device->SetShadersThreadable(stages, GfxShaderValueBuffers{});

    GfxBufferDesc vd = {};
    vd.size = 16 * 12;
    vd.target = kGfxBufferTargetVertex;
    GfxBufferDesc id = {};
    id.size = 64;
    id.target = kGfxBufferTargetIndex;
    id.stride = 2;
    GfxBufferDesc cd = {};
    cd.size = 48;
    cd.target = 0;
    GfxBuffer* vb = f.device->CreateBuffer(vd);
    GfxBuffer* ib = f.device->CreateBuffer(id);
    // The description is reused with 4-byte indices for the second record's index buffer.
    id.stride = 4;
    GfxBuffer* ib32 = f.device->CreateBuffer(id);
    GfxBuffer* cb = f.device->CreateBuffer(cd);
    for (GfxBuffer* b : {vb, ib, ib32, cb})
        f.device->InitializeBuffer(b, nullptr, 0);
    VertexChannelsInfo channels = {};
    channels.channels[0] = {0, 0, 0, 3};
    VertexDeclaration* decl = f.device->GetVertexDeclaration(channels);
    const GfxBatchDrawRecord draws[2] = {{ib, 1, 0, {{vb, 0, 12}}, decl}, {ib32, 1, 0, {{vb, 0, 12}}, decl}};
    // The items consume these in order: the first takes range 0, the second ranges 1 and 2, the
    // third range 3. The second field is the index offset in bytes: 0, 6, 12 and 8.
    const DrawBuffersRange ranges[4] = {{0, 0, 3, 0, 0, 3, 1, 0}, {0, 6, 3, 0, 0, 3, 1, 0}, {0, 12, 6, 0, 0, 6, 1, 0}, {0, 8, 3, 0, 0, 3, 2, 0}};
    // Item constants: 20 bytes each, laid out 64 bytes apart.
    uint8_t itemConstants[3][20];
    // Each item gets a byte value of its own, 0x30 to 0x32, so constants bound from the wrong
    // place are noticed.
    for (int i = 0; i < 3; ++i)
        std::memset(itemConstants[i], 0x30 + i, 20);

    GfxBufferBatch batch = {};
    batch.itemCount = 3;
    auto* items = static_cast<MetalBatchItem*>(ZOLVA_MALLOC(kMemTempJobAlloc, 3 * sizeof(MetalBatchItem)));
    std::memset(items, 0, 3 * sizeof(MetalBatchItem));
    // The third field is the number of ranges the item draws. Record flags decide where the
    // buffers come from: the first item starts the first record, the second has no such flag and
    // stays there, the third moves to the second record and also binds the constant buffer it
    // names.
    items[0] = {nullptr, kMetalBatchItemNewRecord, 1, 0, 0, 0, {}};
    items[1] = {nullptr, kMetalBatchItemInvertWinding, 2, 0, 0, 0, {}};
    items[2] = {cb, kMetalBatchItemNewRecord | kMetalBatchItemBindsRecord, 1, 0, 0, 0, {}};
    batch.items = items;
    batch.ranges = ranges;
    batch.draws = draws;
    batch.itemConstants = itemConstants;
    batch.itemConstantSize = 20;
    // The buffer index sits at a different position for each stage: shifted by 4 for the vertex
    // stage and by 8 for the fragment stage.
    batch.itemConstantMask = (1u << 25) | (7u << 4);  // vertex stage, index 7
    batch.recordConstantMask = (1u << 26) | (6u << 8); // fragment stage, index 6
    f.gpu->Log().Clear();
    f.device->DrawBufferBatch(batch);

    ASSERT_NE(f.device->Context().renderEncoder, nullptr);
    const std::vector<mtl::RecordedDraw>& recorded = f.device->Context().renderEncoder->Draws();
    ASSERT_EQ(recorded.size(), 4u) << "one draw per range of every item";
    const auto* ibm = static_cast<BufferMetal*>(ib);
    const auto* ib32m = static_cast<BufferMetal*>(ib32);
    EXPECT_EQ(recorded[0].indexOffset, (uint64_t)ibm->slice.offset);
    EXPECT_EQ(recorded[2].indexOffset, (uint64_t)ibm->slice.offset + 12) << "the second item keeps the first record";
    EXPECT_EQ(recorded[3].indexOffset, (uint64_t)ib32m->slice.offset + 8) << "the third item starts the second record";
    EXPECT_EQ(recorded[3].instanceCount, 2u);

    // Each item's constants were bound at its own 64-byte place of one slice: the vertex binding
    // now points at the third item's bytes.
    const std::shared_ptr<mtl::Buffer>& itemBuffer = f.device->BoundBuffer(kMetalStageVertex, 7);
    ASSERT_NE(itemBuffer, nullptr);
    const uint64_t third = f.device->BoundOffset(kMetalStageVertex, 7);
    // Counts back from the third item: the first lies 128 bytes before it and the second 64. The
    // 20 bytes are padded to 64 because they are bound by offset.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::memcmp(itemBuffer->contents() + third - (2 - i) * 64, itemConstants[i], 20), 0) << i;
    // The record's constants on the fragment stage, at the buffer's data.
    const auto* cbm = static_cast<BufferMetal*>(cb);
    EXPECT_EQ(f.device->BoundBuffer(kMetalStageFragment, 6), cbm->slice.buffer);
    EXPECT_EQ(f.device->BoundOffset(kMetalStageFragment, 6), (uint64_t)cbm->slice.offset);
    // Winding follows the items: on for the second, off again for the third.
    EXPECT_FALSE(f.device->GetInvertWindingOrder());
    std::string missing;
    // The cull mode is sent again around the second item's two draws, because a change of winding
    // makes the raster state dirty.
    EXPECT_TRUE(InOrder(MetalLogEvents(f.gpu->Log().Lines()), {"drawIndexedPrimitives", "setCullMode", "drawIndexedPrimitives", "drawIndexedPrimitives", "setCullMode",
                                                       "drawIndexedPrimitives"},
                        &missing))
        << missing;

    f.device->EndRenderPass(false);
    f.device->PresentFrame();
    f.gpu->Gpu().Drain();
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
    for (GfxBuffer* b : {vb, ib, ib32, cb})
        f.device->DeleteBuffer(b);
}

// Depth clipping is an optional encoder call. Where it exists, a raster state with clipping off
// asks for clamping (mode 1) and one with clipping on for Metal's default (mode 0); where it is
// missing, nothing may be sent.
TEST(GfxDeviceMetalFrame, DepthClampIsSetOnlyWhereTheEncoderHasIt)
{
    struct Case
    {
        bool hasDepthClip;
        uint8_t depthClip;
        const char* expected; // null: not sent
    };
    for (const Case& c : {Case{true, 0, "setDepthClipMode 1"}, Case{true, 1, "setDepthClipMode 0"}, Case{false, 0, nullptr}})
    {
        SCOPED_TRACE(c.hasDepthClip);
        mtl::FakeDeviceConfig config = mtl::FakeDeviceConfig::F4F7();
        // Makes the fake encoder report that it lacks this method. It has to be in the
        // configuration before the fixture creates the device.
        if (!c.hasDepthClip)
            config.missing.insert("MTLRenderCommandEncoder setDepthClipMode:");
        MetalFrameFixture f(config);
        FrameTestPrograms programs(kFrameTestPositionVS);
        ASSERT_TRUE(programs.ok);
        f.device->BeginFrame(nullptr, nullptr);
        f.BindPrograms(programs.vs, programs.fs);
        f.device->SetRasterState(f.device->CreateRasterState(GfxRasterState{0, 0, 0.0f, c.depthClip, 0, {0, 0}}));
        VertexChannelsInfo channels = {};
        channels.channels[0] = {0, 0, 0, 3};
        VertexDeclaration* decl = f.device->GetVertexDeclaration(channels);
        const uint8_t strides[1] = {12};
        metal::PipeKey key;
        // Cleared before the first PrepareDraw, which is where the raster state is sent for the
        // first time.
        f.gpu->Log().Clear();
        ASSERT_TRUE(f.device->PrepareDraw(decl, strides, 1, true, key));
        const std::vector<std::string> sent = f.gpu->Log().Matching("setDepthClipMode");
        if (c.expected == nullptr)
        {
            EXPECT_TRUE(sent.empty());
        }
        else
        {
            ASSERT_EQ(sent.size(), 1u);
            EXPECT_NE(sent[0].find(c.expected), std::string::npos) << sent[0];
        }
        f.device->EndRenderPass(false);
        f.device->PresentFrame();
        f.gpu->Gpu().Drain();
        EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
    }
}

// Random-write targets are set by index and id, then resolved and bound in the per-draw step of
// PrepareDraw. Binding one also marks the buffer as written by this frame's GPU work.
TEST(GfxDeviceMetalDraws, RandomWriteTargetsAreBoundOnTheFragmentStageAtEachDraw)
{
    MetalFrameFixture f;
    FrameTestPrograms programs(kFrameTestPositionVS);
    ASSERT_TRUE(programs.ok);
    f.device->BeginFrame(nullptr, nullptr);
    f.BindPrograms(programs.vs, programs.fs);
    std::vector<uint8_t> texels(4 * 4 * 4, 0x11);
    f.device->UploadTexture2D(300, texels.data(), texels.size(), 4, 4, 0, 1);
    GfxBufferDesc cd = {};
    cd.size = 64;
    cd.target = 0x10; // a compute buffer with a counter
    cd.computeBufferID = 301;
    GfxBuffer* cb = f.device->CreateBuffer(cd);
    // Gives the buffer its memory; the checks below compare the binding with its slice.
    f.device->InitializeBuffer(cb, nullptr, 0);
    auto* cbm = static_cast<BufferMetal*>(cb);
    ASSERT_EQ(f.device->FindComputeBuffer(301), cbm);
    // The texture goes to index 0 and the buffer to index 2. Both are named by id, so they have to
    // exist when the draw is prepared.
    f.device->SetRandomWriteTargetTexture(0, 300);
    f.device->SetRandomWriteTargetBuffer(2, 301);

    VertexChannelsInfo channels = {};
    channels.channels[0] = {0, 0, 0, 3};
    VertexDeclaration* decl = f.device->GetVertexDeclaration(channels);
    const uint8_t strides[1] = {12};
    metal::PipeKey key;
    // Without running the per-draw step nothing is bound.
    ASSERT_TRUE(f.device->PrepareDraw(decl, strides, 1, false, key));
    EXPECT_EQ(f.device->BoundBuffer(kMetalStageFragment, 2), nullptr);
    ASSERT_TRUE(f.device->PrepareDraw(decl, strides, 1, true, key));
    EXPECT_EQ(f.device->BoundBuffer(kMetalStageFragment, 2), cbm->slice.buffer);
    EXPECT_EQ(f.device->BoundOffset(kMetalStageFragment, 2), (uint64_t)cbm->slice.offset + cbm->counterHeaderSize) << "the data, past the counter";
    // The frame's command buffer is recorded as the writer of the data and of the counter, and the
    // slice is stamped with the current frame.
    EXPECT_EQ(cbm->pendingGpuWriter, f.device->Context().frameCommandBuffer);
    EXPECT_EQ(cbm->pendingCounterWriter, f.device->Context().frameCommandBuffer);
    EXPECT_EQ(cbm->slice.frame, GetMetalFrameNumbers().frameCounter.load());
    MetalTextureEntry* entry = GetMetalTextureEntry(300);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(f.device->TextureBindings().BoundTexture(kMetalStageFragment, 0), entry->texture);
    EXPECT_EQ(f.device->TextureBindings().BoundSampler(kMetalStageFragment, 0), nullptr) << "no sampler for a random-write texture";

    // Unset before the buffer and the texture are deleted, so that the device keeps no ids of
    // things that are gone.
    f.device->ClearRandomWriteTargets();
    f.device->EndRenderPass(false);
    f.device->PresentFrame();
    f.gpu->Gpu().Drain();
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
    f.device->DeleteBuffer(cb);
    f.device->DeleteTexture(300);
}

// A drawn clear binds its own programs, which registers other constant buffers in the same slots.
// The caller's block therefore has to be saved, and its entries registered and filled again
// afterwards.
TEST(GfxDeviceMetalClear, ConstantsOfTheCallersProgramsSurviveADrawnClear)
{
    MetalFrameFixture f;
    UniformTestPrograms programs;
    ASSERT_TRUE(programs.ok);
    f.device->BeginFrame(nullptr, nullptr);
    f.device->SetShadersThreadable(programs.Stages(), GfxShaderValueBuffers{});
    MetalUniformBufferManager& u = f.device->Uniforms();
    uint8_t pattern[96];
    for (int k = 0; k < 96; ++k)
        pattern[k] = (uint8_t)(200 - k);
    const uint64_t key = UniformKey(programs.a, 96);
    f.device->UpdateConstantBuffer(key, pattern, 96);
    // Binding fixes the block: draws may refer to it from here on, so the restored data has to
    // land somewhere else.
    u.BindAll();
    const uint8_t* before = u.BlockAddress(kMetalUniformSlotGeneral) + u.entries[u.Find(key)].offset;

    // A quarter of the 8x4 target, which selects the drawn clear instead of a new pass.
    f.device->SetViewport(RectInt{0, 0, 4, 2});
    f.device->Clear(kGfxClearColor, ColorRGBAf{0.0f, 0.0f, 1.0f, 1.0f}, 1.0f, 0);
    ASSERT_NE(f.device->ClearShader().vertexProgram, nullptr);
    EXPECT_EQ(f.device->CurrentProgram(kGpuProgramStageVertex), &programs.vs);
    // Looked up again because the registrations were rebuilt, so an index from before the clear
    // may not hold.
    const int a = u.Find(key);
    ASSERT_GE(a, 0) << "the caller's buffers are registered again";
    const uint8_t* after = u.BlockAddress(kMetalUniformSlotGeneral) + u.entries[a].offset;
    EXPECT_NE(after, before) << "the clear's own constants went in between";
    EXPECT_EQ(std::memcmp(after, pattern, 96), 0) << "the saved block was copied back";
    f.device->EndRenderPass(false);
    f.device->PresentFrame();
    f.gpu->Gpu().Drain();
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
}

// Values travel in two steps. PrepareValues looks the parameters up in the sheet and packs them
// into bytes; binding the programs then unpacks those bytes, converts each value to its declared
// type and writes it into the constant buffer. The second step works without the sheet.
TEST(GfxDeviceMetalUniforms, ProgramValuesAreConvertedIntoTheirConstantBuffers)
{
    MetalFrameFixture f;
    FrameTestPrograms programs(kFrameTestPositionVS);
    ASSERT_TRUE(programs.ok);
    std::vector<uint8_t> texels(4 * 4 * 4, 0x22);
    f.device->UploadTexture2D(310, texels.data(), texels.size(), 4, 4, 0, 1);
    // The parameters list a name, a byte offset, a type and a component count. Their places do not
    // overlap: bytes 0-15, 16-17, from 20, and 24-31.
    GpuProgramParameters vp;
    const int cbName = PropertyNameToID("ValueTestCB");
    vp.AddConstantBuffer(cbName, 64, 3, 0);
    vp.AddVectorParam(701, 0, 0, kGpuValueFloat, 4, 0);
    vp.AddVectorParam(702, 16, 0, 3, 1, 0); // half
    vp.AddVectorParam(703, 20, 0, kGpuValueBool, 1, 0);
    vp.AddVectorParam(704, 24, 0, kGpuValueInt, 2, 0);
    vp.AddVectorParam(705, 32, 0, kGpuValueFloat, 4); // outside any buffer: Metal has no place for it
    vp.AddTextureParam(801, 2, 2, false, 2);
    vp.ComputeBufferSize();
    // Single values are looked up in the float group and values with more components in the vector
    // group, so the half and the bool are entered as floats.
    GfxTestValueSheet sheet;
    sheet.values[kGroupVector][701] = {1.5f, -2.0f, 3.0f, 4.0f};
    sheet.values[kGroupFloat][702] = {1.0f};
    sheet.values[kGroupFloat][703] = {0.5f};
    sheet.values[kGroupVector][704] = {7.9f, -3.2f, 0.0f, 0.0f};
    sheet.values[kGroupVector][705] = {9.0f, 9.0f, 9.0f, 9.0f};
    sheet.textures[801] = 310;
    std::vector<uint8_t> prepared;
    vp.PrepareValues(sheet, nullptr, prepared, 0, nullptr, nullptr);

    f.device->BeginFrame(nullptr, nullptr);
    GfxShaderStages stages = {};
    stages.programs[kGpuProgramStageVertex - 1] = &programs.vs;
    stages.parameters[kGpuProgramStageVertex - 1] = &vp;
    stages.programs[kGpuProgramStageFragment - 1] = &programs.fs;
    GfxShaderValueBuffers values = {};
    // Only the pointer and the size are passed, so the vector has to stay unchanged while the
    // programs are being bound.
    values.data[kGpuProgramStageVertex - 1] = prepared.data();
    values.size[kGpuProgramStageVertex - 1] = (uint32_t)prepared.size();
    f.device->SetShadersThreadable(stages, values);

    MetalUniformBufferManager& u = f.device->Uniforms();
    const int entry = u.Find(UniformKey(cbName, 64));
    ASSERT_GE(entry, 0);
    EXPECT_EQ(u.entries[entry].bindIndex[kGpuProgramStageVertex], 3);
    // The block's address plus the entry's offset is where the buffer starts; the offsets declared
    // above count from there.
    const uint8_t* block = u.BlockAddress(u.entries[entry].slotKind) + u.entries[entry].offset;
    float f4[4];
    std::memcpy(f4, block, 16);
    EXPECT_EQ(f4[0], 1.5f);
    EXPECT_EQ(f4[3], 4.0f);
    uint16_t half;
    std::memcpy(&half, block + 16, 2);
    EXPECT_EQ(half, 0x3C00) << "1.0 as a half";
    // Any value other than zero counts as true; truncating 0.5 like an integer would have given 0.
    EXPECT_EQ(block[20], 1) << "a bool of 0.5 writes 1";
    int32_t i2[2];
    std::memcpy(i2, block + 24, 8);
    EXPECT_EQ(i2[0], 7) << "integers are truncated";
    // Towards zero: -3.2 becomes -3, where rounding down would give -4.
    EXPECT_EQ(i2[1], -3);
    float past[4];
    std::memcpy(past, block + 32, 16);
    // The parameter's offset, 32, would fit into this buffer, but it was declared without one, so
    // its 9.0 must not turn up here.
    EXPECT_NE(past[0], 9.0f) << "values outside a buffer are not written";
    MetalTextureEntry* texture = GetMetalTextureEntry(310);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(f.device->TextureBindings().BoundTexture(kMetalStageVertex, 2), texture->texture);

    // A value buffer that ends early stops with an error instead of reading past it.
    {
        LogCapture log;
        auto* vs = static_cast<GpuProgramMetal*>(f.device->CurrentProgram(kGpuProgramStageVertex));
        // The first value alone takes 16 bytes, so 10 bytes end in the middle of it.
        vs->ApplyParameters(vp, prepared.data(), 10);
        EXPECT_EQ(log.Count(kLogTypeError), 1u);
    }
    f.device->EndRenderPass(false);
    f.device->PresentFrame();
    f.gpu->Gpu().Drain();
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
    f.device->DeleteTexture(310);
}

// Two buffers with reserved names follow the active eye. The eye index is small and goes into the
// per-draw slot; the stereo globals are a large block in the general slot.
TEST(GfxDeviceMetalUniforms, EyeIndexAndStereoGlobalsFollowTheActiveEye)
{
    MetalFrameFixture f;
    FrameTestPrograms programs(kFrameTestPositionVS);
    ASSERT_TRUE(programs.ok);
    GpuProgramParameters vp;
    vp.AddConstantBuffer(MetalUniformBufferManager::StereoEyeIndexNameId(), 16, 6, 0);
    vp.AddConstantBuffer(MetalUniformBufferManager::StereoGlobalsNameId(), 1088, 7, 0);
    vp.ComputeBufferSize();
    f.device->BeginFrame(nullptr, nullptr);
    GfxShaderStages stages = {};
    stages.programs[kGpuProgramStageVertex - 1] = &programs.vs;
    stages.parameters[kGpuProgramStageVertex - 1] = &vp;
    stages.programs[kGpuProgramStageFragment - 1] = &programs.fs;
    f.device->SetShadersThreadable(stages, GfxShaderValueBuffers{});
    MetalUniformBufferManager& u = f.device->Uniforms();
    ASSERT_GE(u.stereoEyeIndexIndex, 0);
    ASSERT_GE(u.stereoGlobalsIndex, 0);
    EXPECT_EQ(u.entries[u.stereoEyeIndexIndex].slotKind, kMetalUniformSlotPerDraw);
    EXPECT_EQ(u.entries[u.stereoGlobalsIndex].slotKind, kMetalUniformSlotGeneral);

    struct Case { int eye; uint32_t written; };
    for (const Case& c : {Case{1, 1}, Case{2, 0}, Case{0, 0}})
    {
        SCOPED_TRACE(c.eye);
        // Takes effect at once: the index is written and bound without a draw in between, as the
        // slot's state below shows.
        f.device->SetActiveEye(c.eye, true);
        uint32_t index;
        std::memcpy(&index, u.BlockAddress(kMetalUniformSlotPerDraw) + u.entries[u.stereoEyeIndexIndex].offset, 4);
        EXPECT_EQ(index, c.written) << "both eyes (2) count as eye 0";
        EXPECT_EQ(u.slots[kMetalUniformSlotPerDraw].state, kMetalUniformSlotBound);
    }

    // The whole per-eye block goes into the globals, and the buffer is bound.
    uint8_t* block = f.device->GetSinglePassStereoSupport().GetStereoBlock(1);
    // Fills the block with values that change from byte to byte, so data copied from a shifted
    // position does not compare equal.
    for (int k = 0; k < 1088; ++k)
        block[k] = (uint8_t)(k * 7 + 3);
    f.device->SetActiveEye(1, false);
    // Fetched after the switch of eye, since writing the globals may have moved the block.
    const uint8_t* globals = u.BlockAddress(kMetalUniformSlotGeneral) + u.entries[u.stereoGlobalsIndex].offset;
    EXPECT_EQ(std::memcmp(globals, block, 1024 + 48), 0);
    EXPECT_EQ(f.device->BoundBuffer(kMetalStageVertex, 7), u.slots[kMetalUniformSlotGeneral].slice.buffer);
    f.device->EndRenderPass(false);
    f.device->PresentFrame();
    f.gpu->Gpu().Drain();
    EXPECT_EQ(f.gpu->Log().MisuseCount(), 0);
}
