/*
 * Tests render target binding, emulated render passes, surface lifetime and the rectangle and
 * format helpers on a device that writes platform calls to a log. A pass goes through
 * BeginRenderPass, NextSubPass and EndRenderPass, and the emulation turns it into ordinary target
 * bindings, clears and resolves whose order the log shows. Refused calls are recognised by their
 * error message together with an unchanged log or subpass index.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
    // Owns the device and the surfaces made on it. The destructor body runs before the members go
    // away, so the surfaces are destroyed while the device still exists.
    struct Surfaces
    {
        RecordingGfxDevice device;
        std::vector<RenderSurfaceBase*> owned;
        ~Surfaces()
        {
            for (RenderSurfaceBase* s : owned)
                device.DestroyRenderSurface(s);
        }
        // Creating the fixture's surfaces is setup: it leaves the log as it was.
        RenderSurfaceBase* Color(TextureID id, int w, int h, int samples = 1)
        {
            // Remembering the length and cutting back to it removes just the lines added by this
            // creation, so earlier entries survive.
            const size_t before = device.log.size();
            owned.push_back(device.CreateRenderColorSurface(id, w, h, samples, 1, 2, 0, 0));
            device.log.resize(before);
            return owned.back();
        }
        RenderSurfaceBase* Depth(TextureID id, int w, int h, int samples = 1)
        {
            const size_t before = device.log.size();
            owned.push_back(device.CreateRenderDepthSurface(id, w, h, samples, 1, 2, 2, 0));
            device.log.resize(before);
            return owned.back();
        }
    };

    // Builds an attachment for mip 0 with no particular face or slice. The value r is the red
    // clear component, and for a depth attachment it is the depth to clear to.
    RenderPassAttachment AttachTarget(RenderSurfaceBase* s, int load, int store, float r = 0.0f)
    {
        RenderPassAttachment a;
        // Zeroes the fields not set below, so the other clear components are 0.
        memset(&a, 0, sizeof(a));
        a.surface = s;
        a.loadAction = load;
        a.storeAction = store;
        a.clearColor[0] = r;
        a.packedTarget = PackRenderPassTarget(-1, 0, -1);
        return a;
    }
}

TEST(GfxRenderTargets, SetRenderTargetsRefusesSwappedKinds)
{
    Surfaces s;
    RenderTargetSetup setup;
    memset(&setup, 0, sizeof(setup));
    setup.colorCount = 1;
    setup.color[0] = s.Depth(1, 4, 4);
    // Stored by the device only when the binding is accepted, which makes it a probe for a partly
    // applied call.
    setup.cubemapFace = 3;
    {
        LogCapture log;
        s.device.SetRenderTargets(setup);
        log.Expect(kLogTypeError, "SetRenderTargets: Cannot set a depth surface as a color render target");
    }
    // The colour slot is now valid, so the second refusal can come only from the depth slot.
    setup.color[0] = s.Color(2, 4, 4);
    setup.depth = s.Color(3, 4, 4);
    {
        LogCapture log;
        s.device.SetRenderTargets(setup);
        log.Expect(kLogTypeError, "SetRenderTargets: Cannot set a color surface as a depth render target");
    }
    // Works because the surface helpers remove their own lines from the log.
    EXPECT_TRUE(s.device.log.empty());
    EXPECT_EQ(s.device.GetActiveCubeFace(), -1) << "nothing recorded for a refused binding";
    setup.depth = s.Depth(4, 4, 4);
    s.device.SetRenderTargets(setup);
    EXPECT_EQ(s.device.GetActiveCubeFace(), 3);
    ASSERT_EQ(s.device.log.size(), 1u);
}

TEST(GfxRenderTargets, BeginRenderPassValidation)
{
    Surfaces s;
    RenderSurfaceBase* c512 = s.Color(1, 512, 512);
    RenderSurfaceBase* c512x4 = s.Color(2, 512, 512, 4);
    // A surface of size 0x0 appears in the last case, where it must not count as a resolution
    // mismatch against 512x512.
    RenderSurfaceBase* c0 = s.Color(3, 0, 0);
    RenderSurfaceBase* c256 = s.Color(4, 256, 256);
    RenderSurfaceBase* d512 = s.Depth(5, 512, 512);
    struct Case
    {
        std::vector<RenderSurfaceBase*> attachments;
        std::vector<std::vector<int>> colors;
        int depth;
        const char* error;
    };
    // Each row gives the attachments, one list of colour indices per subpass, the depth index (-1
    // for none) and the expected error. A null error means that the pass must begin.
    const Case cases[] = {
        {{}, {{0}}, -1, "BeginRenderPass: No attachments specified"},
        {{c512}, {}, -1, "BeginRenderPass: No subpasses specified"},
        {{c512, nullptr}, {{0}}, -1, "BeginRenderPass: Attachment surface == NULL"},
        {{c512, c256}, {{0, 1}}, -1, "BeginRenderPass: Attachment resolutions must match: (512x512) vs (256x256) in attachment 1"},
        {{c512, c512x4}, {{0, 1}}, -1, "BeginRenderPass: Attachment AA sample counts must match"},
        {{c512, c512}, {{0}}, 1, "BeginRenderPass: Cannot use color surface as depth attachment"},
        {{c512, d512}, {{0, 1}}, -1, "BeginRenderPass: Cannot use depth surface as color attachment"},
        {{c512}, {{3}}, -1, "BeginRenderPass: Color attachment index 3 outside the 1 attachments"},
        {{c0, c512, d512}, {{0, 1}}, 2, nullptr},
    };
    for (const Case& c : cases)
    {
        RenderPassSetup setup;
        for (RenderSurfaceBase* a : c.attachments)
            setup.attachments.push_back(AttachTarget(a, kLoadActionLoad, kStoreActionStore));
        for (const auto& colors : c.colors)
        {
            SubPassDesc sub;
            sub.colorAttachments = colors;
            setup.subPasses.push_back(sub);
        }
        setup.depthAttachment = c.depth;
        // A fresh capture for each case keeps an earlier error from satisfying a later
        // expectation.
        LogCapture log;
        s.device.BeginRenderPass(setup);
        if (c.error)
        {
            log.Expect(kLogTypeError, c.error);
            // -1 means that no pass is open, so a refused setup leaves no half-begun state.
            EXPECT_EQ(s.device.GetCurrentSubPass(), -1);
        }
        else
        {
            log.Forbid(kLogTypeError);
            EXPECT_EQ(s.device.GetCurrentSubPass(), 0);
            s.device.EndRenderPass();
        }
    }
}

// Three subpasses share four attachments. An attachment is cleared where it is first used and
// loaded afterwards: output is cleared in the second subpass and only loaded in the third. Its
// resolve is issued once, after the last subpass.
TEST(GfxRenderTargets, EmulatedPassClearsOnFirstUseKeepsLaterAndResolvesAtEnd)
{
    Surfaces s;
    RenderSurfaceBase* gbuffer = s.Color(1, 64, 64, 4);
    RenderSurfaceBase* output = s.Color(2, 64, 64, 4);
    // The resolve goes from 4 samples to a single-sample surface of the same size.
    output->resolveSurface = s.Color(3, 64, 64);
    RenderSurfaceBase* scratch = s.Color(4, 64, 64, 4);
    RenderSurfaceBase* depth = s.Depth(5, 64, 64, 4);

    RenderPassSetup pass;
    pass.attachments = {AttachTarget(gbuffer, kLoadActionClear, kStoreActionDontCare, 0.25f),
                        AttachTarget(output, kLoadActionClear, kStoreActionStoreAndResolve, 0.5f),
                        AttachTarget(scratch, kLoadActionDontCare, kStoreActionDontCare),
                        AttachTarget(depth, kLoadActionClear, kStoreActionDontCare, 1.0f)};
    pass.depthAttachment = 3;
    SubPassDesc first, second, third;
    first.colorAttachments = {0, 2};
    second.colorAttachments = {1};
    // Reading gbuffer here overrides its DontCare store action in the first subpass.
    second.inputAttachments = {0};
    third.colorAttachments = {1};
    third.readOnlyDepth = true;
    pass.subPasses = {first, second, third};

    LogCapture log;
    s.device.BeginRenderPass(pass);
    s.device.NextSubPass();
    s.device.NextSubPass();
    // Beginning enters subpass 0 and two steps reach subpass 2, the last one. This third step must
    // fail without adding a binding to the log.
    s.device.NextSubPass();
    log.Expect(kLogTypeError, "NextSubPass: Already at the last subpass");
    s.device.EndRenderPass();
    // The pass is already closed, so this call reports an error and resolves nothing a second
    // time.
    s.device.EndRenderPass();
    log.Expect(kLogTypeError, "EndRenderPass: Not inside a renderpass");

    // Compares the whole log, so an extra call fails as well as a missing one. The first clear has
    // mask 7 because colour and depth are both cleared, the second has 1 for colour alone. Flags
    // rise from 32 to 96 in the third binding because read-only depth adds 64.
    const std::vector<std::string> expected = {
        // gbuffer is an input later, so it is stored; scratch is never read, so it is not.
        "SetRenderTargetsImpl(c1 L1 S0, c4 L2 S3, d5 L1 S3, mip 0 face -1 slice -1, flags 32)",
        "Clear(7, 0.25, 0, 0, 0, 1, 0)",
        "SetRenderTargetsImpl(c2 L1 S0, d5 L0 S0, mip 0 face -1 slice -1, flags 32)",
        "Clear(1, 0.5, 0, 0, 0, 1, 0)",
        "SetInputAttachmentTexture(0, 1)",
        "SetRenderTargetsImpl(c2 L0 S0, d5 L0 S0, mip 0 face -1 slice -1, flags 96)",
        "ResolveColorSurface(2, 3)",
    };
    EXPECT_EQ(s.device.log, expected);
}

// Each surface breaks one rule: the first has a resolve target but a single sample, the second has
// 4 samples but no target.
TEST(GfxRenderTargets, ResolveErrorsAtEndOfPass)
{
    Surfaces s;
    RenderSurfaceBase* single = s.Color(1, 8, 8);
    single->resolveSurface = s.Color(2, 8, 8);
    RenderSurfaceBase* noTarget = s.Color(3, 8, 8, 4);
    LogCapture log;
    for (RenderPassAttachment a : {AttachTarget(single, kLoadActionLoad, kStoreActionStoreAndResolve), AttachTarget(noTarget, kLoadActionLoad, kStoreActionResolve)})
    {
        RenderPassSetup pass;
        pass.attachments = {a};
        SubPassDesc sub;
        sub.colorAttachments = {0};
        pass.subPasses = {sub};
        s.device.BeginRenderPass(pass);
        s.device.EndRenderPass();
    }
    log.Expect(kLogTypeError, "Error: Attempting to resolve a render surface that isn't antialiased.");
    log.Expect(kLogTypeError, "Error: Attempting to resolve render surface with no resolve target specified.");
}

TEST(GfxRenderTargets, SurfaceLifecycleAndBackBuffer)
{
    RecordingGfxDevice device;
    // A failed platform creation still returns a record; it is marked by the NoTextures flag added
    // to the requested ones.
    device.failPlatformCreation = true;
    RenderSurfaceBase* failed = device.CreateRenderColorSurface(7, 16, 16, 1, 1, 2, 0, kSurfaceCreateDynamicScale);
    EXPECT_EQ(failed->flags, (uint32_t)(kSurfaceCreateDynamicScale | kSurfaceCreateNoTextures));
    EXPECT_EQ(failed->loadAction, kLoadActionDontCare);
    EXPECT_EQ(failed->samples, 1);
    device.SetBackBufferColorDepthSurface(failed, nullptr);
    RenderSurfaceBase* back = device.GetBackBufferColorSurface();
    ASSERT_NE(back, nullptr);
    // The back buffer has its own record, which takes over the texture ID of the surface it was
    // set from.
    EXPECT_EQ(back->backBuffer, 1);
    EXPECT_EQ(back->textureID, 7u);
    // Destroying takes the pointer by reference and may null it, so a copy is passed and then
    // compared with the original.
    RenderSurfaceBase* handle = back;
    device.DestroyRenderSurface(handle);
    EXPECT_EQ(handle, back) << "back-buffer records are left alone";
    device.DestroyRenderSurface(failed);
    EXPECT_EQ(failed, nullptr);
}

TEST(GfxRenderTargets, RectangleServices)
{
    RenderSurfaceBase back;
    memset(&back, 0, sizeof(back));
    back.backBuffer = 1;
    back.height = 100;
    // Flipping gives y = height - (y + h), here 100 - (10 + 20) = 70.
    RectInt r = {0, 10, 50, 20};
    FlipRectForSurface(&back, r);
    EXPECT_TRUE((r == RectInt{0, 70, 50, 20}));
    // A negative y is allowed: 100 - (-10 + 30) = 80, and the height is kept although the result
    // reaches past 100.
    RectInt above = {0, -10, 50, 30};
    FlipRectForSurface(&back, above);
    EXPECT_TRUE((above == RectInt{0, 80, 50, 30})) << above.y << " " << above.height;
    // 100 - (90 + 40) = -30, so y becomes 0 and the height shrinks from 40 to 10.
    RectInt tall = {0, 90, 50, 40}; // reaches above the top edge: clipped at 0
    FlipRectForSurface(&back, tall);
    EXPECT_TRUE((tall == RectInt{0, 0, 50, 10})) << tall.y << " " << tall.height;
    // Surfaces other than the back buffer are not flipped.
    back.backBuffer = 0;
    RectInt untouched = {1, 2, 3, 4};
    FlipRectForSurface(&back, untouched);
    EXPECT_TRUE((untouched == RectInt{1, 2, 3, 4}));

    // The width limits the fit: 1080 * 1000 / 1920 = 562.5 is cut to 562, and (1000 - 562) / 2 =
    // 219 centres it. A source without width gives an empty rectangle instead of a division by
    // zero.
    EXPECT_TRUE((FitRectKeepAspect(1920, 1080, 1000, 1000) == RectInt{0, 219, 1000, 562}));
    EXPECT_TRUE((FitRectKeepAspect(0, 1080, 1000, 1000) == RectInt{0, 0, 0, 0}));
    // The result is 94 even when the callback refuses every format, so callers always get a value
    // here. With 90 refused, the next request falls back to 92, and a request for 0 gives 0
    // whatever is supported.
    EXPECT_EQ(GetSupportedDepthStencilFormat(2, [](int) { return false; }), 94);
    EXPECT_EQ(GetSupportedDepthStencilFormat(1, [](int f) { return f != 90; }), 92);
    EXPECT_EQ(GetSupportedDepthStencilFormat(0, [](int) { return true; }), 0);

    int face, mip, slice;
    // The packed form has to keep -1 distinct from real indices, for face and slice alike.
    UnpackRenderPassTarget(PackRenderPassTarget(-1, 3, -1), &face, &mip, &slice);
    EXPECT_EQ(face, -1);
    EXPECT_EQ(mip, 3);
    EXPECT_EQ(slice, -1);
}
