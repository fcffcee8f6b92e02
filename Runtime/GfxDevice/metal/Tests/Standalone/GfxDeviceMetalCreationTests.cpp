// The Metal device's creation, capabilities and state reset. The device, its caps record and the
// configured Metal device are process-wide, hence this executable of its own.

#include "Classes/Zolva/MetalHelper.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Memory/MemoryPool.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Creates the device for a configuration, with the shell's shims installed as at start-up.
std::unique_ptr<GfxDevice> CreateFor(const mtl::FakeDeviceConfig& config)
{
    // The configuration, the hooks and the cleared caps must all be in place before the last
    // statement, because creation reads the fake device and fills in the process-wide caps.
    mtl::SetFakeDeviceConfig(&config);
    MetalShellHooks hooks;
    hooks.installShims = InstallMetalCompatibilityShims;
    SetMetalShellHooks(hooks);
    // Starting from a default record keeps one case from passing on a flag or format bit that an
    // earlier device left set.
    GetGraphicsCaps() = GraphicsCaps();
    return std::unique_ptr<GfxDevice>(CreateGfxDeviceMetal());
}

// Goes from the texture format number to its linear graphics format (false picks linear over
// sRGB), which then indexes the per-format usage words. RenderFormatWord does the same for render
// texture formats, whose numbers are a separate series.
uint32_t TextureFormatWord(int textureFormat)
{
    return GetGraphicsCaps().formatUsage[ToInt(GetGraphicsFormatForTextureFormat(static_cast<TextureFormat>(textureFormat), false))];
}
uint32_t RenderFormatWord(int rtFormat)
{
    return GetGraphicsCaps().formatUsage[ToInt(GetGraphicsFormatForRenderTextureFormat(static_cast<RenderTextureFormat>(rtFormat), false))];
}
}

TEST(GfxDeviceMetalCreation, NoMetalDeviceGivesNullAndCreatesNothing)
{
    mtl::SetFakeDeviceConfig(nullptr);
    SetMetalShellHooks(MetalShellHooks());
    GetGraphicsCaps() = GraphicsCaps();
    EXPECT_EQ(CreateGfxDeviceMetal(), nullptr);
    EXPECT_EQ(GetMetalDevice(), nullptr);
    // 4 is the value a default-constructed record holds, whereas a successful creation writes 16,
    // so this shows that the failed call returned before filling in any caps.
    EXPECT_EQ(GetGraphicsCaps().rendererId, 4) << "caps are not touched without a device";
}

TEST(GfxDeviceMetalCreation, CapsFollowTheFeatureSets)
{
    struct Case
    {
        const char* preset;
        mtl::FakeDeviceConfig config;
        int textureSize, mrts;
        uint32_t shaderCaps;
        bool astc, rt2627, storeAndResolve, oldGPU, indirect, tessellation, family2;
    };
    // The values are positional and follow the field order of Case. Against the "none" row, F1
    // adds 0x10 to the shader caps and F4+F7 adds 0x30000, while F5 leaves them alone and differs
    // only in its texture size.
    const Case cases[] = {
        {"none", mtl::FakeDeviceConfig::None(), 16384, 4, 0x0010CEEB, false, false, false, true, false, false, false},
        {"F1", mtl::FakeDeviceConfig::F1(), 4096, 8, 0x0010CEFB, true, false, false, true, false, false, true},
        {"F4+F7", mtl::FakeDeviceConfig::F4F7(), 16384, 4, 0x0013CEEB, false, true, true, false, true, true, false},
        {"F5", mtl::FakeDeviceConfig::F5(), 8192, 4, 0x0010CEEB, false, false, false, true, false, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.preset);
        LogCapture log;
        // The expectation has to be registered before CreateFor, since the message is logged while
        // the device is being created.
        log.Expect(LogExpectation().MessageContains("Initializing Metal device caps: " + c.config.name));
        auto device = CreateFor(c.config);
        ASSERT_NE(device, nullptr);
        // This refers to the process-wide record itself, so it is valid only as a view of the
        // current case; the next CreateFor overwrites the same object.
        const GraphicsCaps& caps = GetGraphicsCaps();
        EXPECT_EQ(caps.rendererId, 16);
        EXPECT_EQ(std::string(caps.rendererString.c_str()), c.config.name);
        // Wrapping the text in std::string compares characters; two plain char pointers would be
        // compared by address.
        EXPECT_EQ(std::string(caps.vendorString.c_str()), "Apple");
        EXPECT_EQ(std::string(caps.versionString.c_str()), "Metal");
        EXPECT_EQ(caps.maxTextureSize, c.textureSize);
        EXPECT_EQ(caps.maxCubemapSize, c.textureSize);
        EXPECT_EQ(caps.maxRenderbufferSize, c.textureSize);
        EXPECT_EQ(caps.maxMRTs, c.mrts);
        EXPECT_EQ(caps.shaderCaps, c.shaderCaps);
        EXPECT_EQ(caps.maxTextureUnits, 31);
        EXPECT_EQ(caps.maxConstantBufferSize, 65536);
        EXPECT_EQ(caps.maxTextureArraySlices, 2048);
        EXPECT_EQ(caps.maxRandomWriteTargets, 8);
        EXPECT_EQ(caps.copyTextureSupport, 31);
        EXPECT_EQ(caps.defaultHDRFormat, 48);
        EXPECT_EQ(caps.metal.storeAndResolve, c.storeAndResolve);
        EXPECT_EQ(caps.metal.deferredStoreActions, c.storeAndResolve);
        EXPECT_EQ(caps.metal.oldGPU, c.oldGPU);
        EXPECT_EQ(caps.hasIndirectDraw, c.indirect);
        EXPECT_EQ(caps.metal.tessellation, c.tessellation);
        EXPECT_EQ(caps.metal.gpuFamily2, c.family2);
        // ASTC (texture formats 48 to 59) only with feature set 1; render formats 26, 27 only with 7.
        for (int tf = 48; tf <= 59; ++tf)
            EXPECT_EQ((TextureFormatWord(tf) & kFormatUsageSample) != 0, c.astc) << tf;
        // Texture format 4 here and render format 0 below must be usable with every preset. They
        // act as controls: without them, a table left entirely empty would still satisfy the rows
        // that expect false.
        EXPECT_NE(TextureFormatWord(4) & kFormatUsageSample, 0u);
        EXPECT_EQ((RenderFormatWord(26) & kFormatUsageRender) != 0, c.rt2627);
        EXPECT_EQ((RenderFormatWord(27) & kFormatUsageRender) != 0, c.rt2627);
        EXPECT_NE(RenderFormatWord(0) & kFormatUsageRender, 0u);
        // Destroying the device by hand allows the check that its destruction also clears the
        // global pointer, and it leaves no device behind when the next case creates its own.
        device.reset();
        EXPECT_EQ(GetMetalDevice(), nullptr);
    }
}

TEST(GfxDeviceMetalCreation, SampleCountsAndProbesComeFromTheDevice)
{
    // The shim answers only 1 and 4 for a device that lacks the query.
    mtl::FakeDeviceConfig config = mtl::FakeDeviceConfig::F4F7();
    config.missing = {"MTLDevice supportsTextureSampleCount:", "MTLRenderCommandEncoder setVertexBufferOffset:atIndex:"};
    auto device = CreateFor(config);
    ASSERT_NE(device, nullptr);
    // A supported sample count n contributes n << 8, so 4 gives 0x400 here, while 2 and 8 give
    // 0x200 and 0x800 further down. Combined with the fixed bits the word is 0x519.
    EXPECT_EQ(GetGraphicsCaps().formatUsage[0], 0x110u | 0x400u | 0x119u);
    EXPECT_FALSE(GetGraphicsCaps().metal.bufferOffsetSetters);
    EXPECT_TRUE(GetGraphicsCaps().metal.textureViewsWithSlicesAndLevels);
    // Release the first device before making the second. Assignment alone would run CreateFor
    // while the old device still existed and delete the old one afterwards, so two devices would
    // overlap on the same global state.
    device.reset();

    // With the query available again the device answers for itself, so the list set next decides
    // the bits: 1, 2 and 8 give 0xB19, with the bit for 4 gone.
    config.missing.clear();
    config.sampleCounts = {1, 2, 8};
    device = CreateFor(config);
    EXPECT_EQ(GetGraphicsCaps().formatUsage[0], 0x110u | 0x200u | 0x800u | 0x119u);
    for (int f = 142; f <= 145; ++f)
        EXPECT_EQ(GetGraphicsCaps().formatUsage[f], 0x110u | 0x200u | 0x800u | 0x119u);
    EXPECT_TRUE(GetGraphicsCaps().metal.bufferOffsetSetters);
}

TEST(GfxDeviceMetalCreation, VendorAndOsRules)
{
    struct Case { const char* name; int os; bool apple, intel, amd, index32, stageIn, faceSwap; };
    // The two Intel rows use adjacent OS values, which pins the switch to 32-bit indices exactly
    // at 101304; their different spelling shows that the vendor match ignores case. The AMD rows
    // differ only in OS value, and between them stage input descriptors turn on as the stencil
    // face swap turns off.
    const Case cases[] = {
        {"Apple A11 GPU", 110000, true, false, false, true, true, false},
        {"Intel(R) Iris", 101303, false, true, false, false, true, false},
        {"INTEL HD", 101304, false, true, false, true, true, false},
        {"AMD Radeon", 80000, false, false, true, true, false, true},
        {"AMD Radeon", 90000, false, false, true, true, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        mtl::FakeDeviceConfig config = mtl::FakeDeviceConfig::F5();
        config.name = c.name;
        config.osVersion = c.os;
        // The device is declared after config and inside the loop body, so it is destroyed first
        // and is gone before the next row creates another.
        auto device = CreateFor(config);
        const GraphicsCaps& caps = GetGraphicsCaps();
        EXPECT_EQ(caps.metal.vendorApple, c.apple);
        EXPECT_EQ(caps.metal.vendorIntel, c.intel);
        EXPECT_EQ(caps.metal.vendorAMD, c.amd);
        EXPECT_EQ(caps.has32BitIndexBuffer, c.index32);
        EXPECT_EQ(caps.metal.stageInputDescriptors, c.stageIn);
        EXPECT_EQ(caps.metal.stencilFaceSwap, c.faceSwap);
    }
}

TEST(GfxDeviceMetalCreation, EstimatedMemoryIsAQuarterOfThePowerOfTwoAbove)
{
    // An exact power of two counts as its own upper bound: 2048 / 4 is 512, while 2049 and 3000
    // both round up to 4096 and give 1024. The input 1 shows that the division is done in floating
    // point.
    EXPECT_EQ(EstimateGraphicsMemoryMB(2048), 512.0f);
    EXPECT_EQ(EstimateGraphicsMemoryMB(2049), 1024.0f);
    EXPECT_EQ(EstimateGraphicsMemoryMB(3000), 1024.0f);
    EXPECT_EQ(EstimateGraphicsMemoryMB(1), 0.25f);
}

TEST(GfxDeviceMetalCreation, ConstructionSetsUpTheDevice)
{
    // The unique_ptr owns the device and GetMetalDevice only hands out a plain pointer to it, so
    // owned must stay in scope for as long as device is used.
    auto owned = CreateFor(mtl::FakeDeviceConfig::F4F7());
    GfxDeviceMetal* device = GetMetalDevice();
    ASSERT_EQ(device, owned.get());
    EXPECT_EQ(device->GetRenderer(), 16);
    EXPECT_EQ(device->GetMaxBufferedFrames(), 4);
    EXPECT_EQ(device->GetDefaultDepthFormat(), 2);
    EXPECT_EQ(device->AttachmentRemap(), 0x0123456701234567ull);
    EXPECT_TRUE(device->RasterStateDirty());
    EXPECT_TRUE(device->DepthStencilStateDirty());
    EXPECT_EQ(device->Context().stencilRef, -1);
    // Four frames may be in flight.
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(device->FrameSemaphore().TryWaitForSignal());
    // The loop took four permits and returned none, matching GetMaxBufferedFrames. The try form
    // reports failure at once, where a blocking wait would hang the test.
    EXPECT_FALSE(device->FrameSemaphore().TryWaitForSignal());
    // Comparing addresses proves that the surface handed out is the device's own record and not a
    // copy.
    EXPECT_EQ(device->GetBackBufferColorSurface(), &device->BackBufferColorRecord());
    EXPECT_EQ(device->BackBufferColorRecord().colorSurface, 1);
    EXPECT_EQ(device->BackBufferColorRecord().backBuffer, 1);
    EXPECT_EQ(device->BackBufferDepthRecord().colorSurface, 0);
    EXPECT_EQ(device->BackBufferDepthRecord().backBuffer, 1);
    EXPECT_EQ(device->BackBufferDepthRecord().samples, 1);
    EXPECT_GE(device->RenderTargetLayoutCapacity(), 16);
    ASSERT_NE(device->AsyncDataPool(), nullptr);
    EXPECT_EQ(device->AsyncDataPool()->GetBlockSize(), 16);
    EXPECT_EQ(device->AsyncDataPool()->GetBubbleSize(), 4096);
}

TEST(GfxDeviceMetalCreation, InvalidateStateForgetsBindingsAndPipelines)
{
    auto owned = CreateFor(mtl::FakeDeviceConfig::F4F7());
    GfxDeviceMetal* device = GetMetalDevice();
    auto buffer = GetMetalDeviceObject()->newBufferWithLength(64, 0);
    // Vertex slots 3 and 7 should widen one dirty range to run from 3 to 7. The compute and
    // fragment bindings are there so that the reset has something to clear in those stages too.
    device->SetBoundBuffer(kMetalStageVertex, 3, buffer, 16);
    device->SetBoundBuffer(kMetalStageVertex, 7, buffer, 0);
    device->SetBoundBuffer(kMetalStageCompute, 0, buffer, 8);
    device->SetBoundBuffer(kMetalStageFragment, 1, buffer, 0);
    EXPECT_EQ(device->BufferDirtyRange(kMetalStageVertex).lowSinceEncoder, 3);
    EXPECT_EQ(device->BufferDirtyRange(kMetalStageVertex).highSinceApply, 7);
    EXPECT_EQ(device->OffsetDirtyRange(kMetalStageVertex).lowSinceApply, 3);
    // The two slots start in different states because the reset treats them differently: a bound
    // slot must become NeedsRebind, while a written one keeps its state.
    device->Context().uniforms.slots[kMetalUniformSlotGeneral].state = kMetalUniformSlotBound;
    device->Context().uniforms.slots[kMetalUniformSlotPerDraw].state = kMetalUniformSlotWritten;
    device->Context().stencilRef = 3;
    mtl::RenderPipelineDescriptor rp;
    // The pipeline built on a null first argument and the address of a local int serve only as
    // non-null pointers, so that the checks for null after the reset mean something.
    device->SetLastPipelines(std::make_shared<mtl::RenderPipelineState>(nullptr, rp), nullptr);
    int program = 0;
    device->SetCurrentComputeProgram(&program);

    device->InvalidateState();
    for (int stage = 0; stage < kMetalStageCount; ++stage)
    {
        for (int i = 0; i < kMetalBufferSlots; ++i)
        {
            EXPECT_EQ(device->BoundBuffer(stage, i), nullptr);
            EXPECT_EQ(device->BoundOffset(stage, i), 0u);
        }
        EXPECT_TRUE(device->BufferDirtyRange(stage).IsEmpty());
        EXPECT_TRUE(device->OffsetDirtyRange(stage).IsEmpty());
    }
    EXPECT_EQ(device->Context().uniforms.slots[kMetalUniformSlotGeneral].state, kMetalUniformSlotNeedsRebind);
    EXPECT_EQ(device->Context().uniforms.slots[kMetalUniformSlotPerDraw].state, kMetalUniformSlotWritten);
    EXPECT_EQ(device->Context().stencilRef, -1);
    EXPECT_EQ(device->LastRenderPipeline(), nullptr);
    EXPECT_EQ(device->CurrentComputeProgram(), nullptr);

    // A slot past the last is refused.
    LogCapture log;
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("out of range"));
    device->SetBoundBuffer(kMetalStageVertex, 31, buffer, 0);
}

TEST(GfxDeviceMetalCreation, PlatformRendererFourStartsTheMetalDevice)
{
    mtl::FakeDeviceConfig config = mtl::FakeDeviceConfig::F4F7();
    mtl::SetFakeDeviceConfig(&config);
    // The factory path is tested without CreateFor, so the hooks are put back to their defaults
    // here and do not carry over from an earlier test.
    SetMetalShellHooks(MetalShellHooks());
    InstallGfxDeviceMetalFactory();
    // The number asked for and the number reported differ: platform renderer 4 is requested, and
    // the resulting device calls itself 16.
    GfxDevice* main = InitializeGfxDevice(4);
    ASSERT_NE(main, nullptr);
    ASSERT_NE(GetMetalDevice(), nullptr);
    EXPECT_EQ(&GetRealGfxDevice(), static_cast<GfxDevice*>(GetMetalDevice()));
    EXPECT_EQ(main->GetRenderer(), 16);
    // The test never owned main; this call ends the device's life, so main must not be used below.
    DestroyGfxDevice();
    EXPECT_EQ(GetMetalDevice(), nullptr);
    // Other renderers get nothing from this factory, and neither does Metal without a device.
    EXPECT_EQ(CreateRealGfxDevice(11), nullptr);
    mtl::SetFakeDeviceConfig(nullptr);
    EXPECT_EQ(InitializeGfxDevice(4), nullptr);
    // The factory is process-wide as well, so it is removed to keep later tests from creating
    // devices through it.
    SetRealGfxDeviceFactory(nullptr);
}

TEST(GfxDeviceMetalCreation, FramePermitsComeBackOnlyWhenTheGpuFinishes)
{
    auto owned = CreateFor(mtl::FakeDeviceConfig::F4F7());
    GfxDeviceMetal* device = GetMetalDevice();
    mtl::Device& gpu = *GetMetalDeviceObject();
    auto queue = gpu.newCommandQueue();
    // Holding the fake GPU keeps committed buffers unfinished. Without it a completion handler
    // could return a permit early, and the fifth attempt might succeed.
    gpu.Gpu().Hold();
    std::vector<std::shared_ptr<mtl::CommandBuffer>> frames;
    for (int i = 0; i < 4; ++i)
    {
        ASSERT_TRUE(device->FrameSemaphore().TryWaitForSignal());
        auto cb = queue->commandBuffer();
        // Metal requires completion handlers to be added before commit. The lambda keeps a plain
        // device pointer, so the device has to outlive every handler.
        cb->addCompletedHandler([device](mtl::CommandBuffer&) { device->FrameSemaphore().Signal(); });
        cb->commit();
        frames.push_back(cb);
    }
    EXPECT_FALSE(device->FrameSemaphore().TryWaitForSignal()) << "a fifth frame waits for the GPU";
    gpu.Gpu().Release();
    for (auto& cb : frames)
        cb->waitUntilCompleted();
    // The handlers ran after the statuses were set; give them their permits back in full.
    gpu.Gpu().Drain();
    // Taking permits until one is refused gives an exact count: a lost signal would leave 3 and a
    // doubled one 5.
    int permits = 0;
    while (device->FrameSemaphore().TryWaitForSignal())
        ++permits;
    EXPECT_EQ(permits, 4);
}

TEST(GfxDeviceMetalCreation, FormatTablesReachLinearAndSrgbWords)
{
    GraphicsCaps caps;
    // A zero entry means no support, so just the three entries set below may add bits to the usage
    // words. The caps record is a local one, and no device is needed.
    uint8_t textures[66] = {};
    uint8_t renders[28] = {};
    textures[4] = 0x1;  // RGBA32
    renders[20] = 1;    // BGRA8, which also renders in sRGB
    renders[2] = 1;     // RGBAHalf
    InitFormatCaps(caps, 0x400, textures, renders);
    const auto word = [&](GraphicsFormat f) { return caps.formatUsage[ToInt(f)]; };
    const GraphicsFormat rgbaLinear = GetGraphicsFormatForTextureFormat(static_cast<TextureFormat>(4), false);
    const GraphicsFormat rgbaSrgb = GetGraphicsFormatForTextureFormat(static_cast<TextureFormat>(4), true);
    EXPECT_EQ(word(rgbaLinear) & 0x1u, 0x1u);
    // The single table entry for texture format 4 must reach both words, because its linear and
    // sRGB variants are separate graphics formats.
    EXPECT_EQ(word(rgbaSrgb) & 0x1u, 0x1u);
    const GraphicsFormat bgraSrgb = GetGraphicsFormatForRenderTextureFormat(RenderTextureFormat::BGRA8, true);
    EXPECT_EQ(word(bgraSrgb) & kFormatUsageRender, kFormatUsageRender);
    EXPECT_EQ(word(GetGraphicsFormatForRenderTextureFormat(RenderTextureFormat::RGBAHalf, false)) & kFormatUsageRender, kFormatUsageRender);
    // An untouched word holds the mask and the default bits only.
    const GraphicsFormat untouched = GetGraphicsFormatForRenderTextureFormat(RenderTextureFormat::RGFloat, false);
    // None of the entries set above maps to this format, so its word is exactly 0x512, made of the
    // 0x400 passed in and the default 0x112.
    EXPECT_EQ(word(untouched), 0x400u | 0x112u);
}
