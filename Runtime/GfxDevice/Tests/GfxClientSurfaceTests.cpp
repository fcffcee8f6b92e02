/*
 * Runs surface and render pass calls on a recording device, once directly and once through a
 * GfxDeviceClient, and checks that the text log of calls comes out the same. SurfaceScript holds
 * the calls, so both sides get one fixed order. The other tests stop the worker inside a surface
 * allocation, or read the bound targets back from the client. In threaded mode the worker thread
 * writes the device's log, so each test calls FinishRendering or ends the client before it reads
 * that log.
 */
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Tests/GfxTestWatchdog.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace
{
    RenderPassAttachment Attach(RenderSurfaceBase* s, int load, int store, float r)
    {
        RenderPassAttachment a;
        // Zeroing first leaves the other three clear colour components at 0, so r alone decides
        // the clear value.
        memset(&a, 0, sizeof(a));
        a.surface = s;
        a.loadAction = load;
        a.storeAction = store;
        a.clearColor[0] = r;
        a.packedTarget = PackRenderPassTarget(-1, 0, -1);
        return a;
    }

    // Surfaces made, bound, used in an emulated two-step pass with a resolve, and destroyed.
    void SurfaceScript(GfxDevice& d)
    {
        // The resolve surface is made first, which is why the differential test expects surface 2,
        // not 1, in the first log entry.
        RenderSurfaceBase* resolve = d.CreateRenderColorSurface(2, 64, 64, 1, 1, 2, 0, 0);
        RenderSurfaceBase* color = d.CreateRenderColorSurface(1, 64, 64, 4, 1, 2, 0, 0);
        color->resolveSurface = resolve;
        RenderSurfaceBase* depth = d.CreateRenderDepthSurface(3, 64, 64, 4, 1, 2, 2, 0);
        RenderTargetSetup setup;
        memset(&setup, 0, sizeof(setup));
        setup.colorCount = 1;
        setup.color[0] = color;
        setup.depth = depth;
        d.SetRenderTargets(setup);
        d.Clear(kGfxClearAll, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
        d.DrawProcedural(0, 3, 1);

        RenderPassSetup pass;
        pass.attachments = {Attach(color, kLoadActionClear, kStoreActionStoreAndResolve, 0.5f), Attach(depth, kLoadActionClear, kStoreActionDontCare, 1.0f)};
        // Indexes pass.attachments, where 0 is the colour surface and 1 the depth surface; both
        // steps below name attachment 0 as their colour target.
        pass.depthAttachment = 1;
        SubPassDesc first, second;
        first.colorAttachments = {0};
        second.colorAttachments = {0};
        pass.subPasses = {first, second};
        d.BeginRenderPass(pass);
        d.DrawProcedural(0, 6, 1);
        d.NextSubPass();
        d.DrawProcedural(0, 9, 1);
        d.EndRenderPass();

        // The resolve surface goes last, so color never points at a destroyed surface.
        d.DestroyRenderSurface(depth);
        d.DestroyRenderSurface(color);
        d.DestroyRenderSurface(resolve);
    }
}

TEST(GfxClientSurfaces, SurfacesAndPassesReachTheRealDeviceAlikeInEveryMode)
{
    GfxTestWatchdog watchdog("GfxClientSurfaces.Differential");
    RecordingGfxDevice direct;
    SurfaceScript(direct);
    ASSERT_GT(direct.log.size(), 10u);
    EXPECT_EQ(direct.log[0], "CreateColorRenderSurfacePlatform(2, 64x64x1, 0)");
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "forwarded");
        RecordingGfxDevice real;
        {
            GfxDeviceClient client(&real, threaded, 8192);
            SurfaceScript(client);
            client.FinishRendering();
        }
        // SurfaceScript ran on the direct device without FinishRendering, so that one trailing
        // entry has to go before the logs can match.
        real.log.pop_back(); // FinishRendering
        EXPECT_EQ(real.log, direct.log);
    }
}

namespace
{
    // Holds the worker in its first surface allocation until the test lets it go.
    class HeldAllocationDevice : public RecordingGfxDevice
    {
    public:
        RenderSurfaceBase* AllocRenderSurface(bool color) override
        {
            std::unique_lock<std::mutex> lock(m_Mutex);
            // The predicate lets the wait return at once if Release came first, and since
            // m_Release is never reset, later allocations pass straight through.
            m_Released.wait(lock, [this] { return m_Release; });
            return RecordingGfxDevice::AllocRenderSurface(color);
        }
        void Release()
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Release = true;
            m_Released.notify_all();
        }

    private:
        std::mutex m_Mutex;
        std::condition_variable m_Released;
        bool m_Release = false;
    };
}

TEST(GfxClientSurfaces, TheWorkerMakesASurfaceFromItsFieldsAsTheyWereWhenCreated)
{
    GfxTestWatchdog watchdog("GfxClientSurfaces.CreationFields");
    HeldAllocationDevice real;
    {
        GfxDeviceClient client(&real, true, 8192);
        RenderSurfaceBase* color = client.CreateRenderColorSurface(1, 64, 32, 1, 1, 2, 0, 0);
        // The caller's record changes before the worker has made the device surface.
        color->width = 999;
        // Creation has to return without waiting for the worker: the gate opens only here, and a
        // FinishRendering before it would wait on a worker that is still held.
        real.Release();
        client.FinishRendering();
        client.DestroyRenderSurface(color);
        client.FinishRendering();
    }
    ASSERT_FALSE(real.log.empty());
    EXPECT_EQ(real.log[0], "CreateColorRenderSurfacePlatform(1, 64x32x1, 0)");
}

TEST(GfxClientSurfaces, BoundTargetQueriesAndDimensionCheck)
{
    GfxTestWatchdog watchdog("GfxClientSurfaces.Queries");
    RecordingGfxDevice real;
    GfxDeviceClient client(&real, true, 8192);
    EXPECT_EQ(client.GetActiveRenderTargetWidth(), 0);
    RenderSurfaceBase* color = client.CreateRenderColorSurface(1, 512, 512, 1, 1, 2, 0, 0);
    RenderSurfaceBase* depth = client.CreateRenderDepthSurface(2, 256, 256, 1, 1, 2, 2, 0);
    EXPECT_EQ(color->proxy, 1) << "client records stand for device surfaces";
    RenderTargetSetup setup;
    memset(&setup, 0, sizeof(setup));
    setup.colorCount = 1;
    setup.color[0] = color;
    setup.depth = depth;
    {
        LogCapture log;
        client.SetRenderTargets(setup);
        log.Expect(kLogTypeError, "Dimensions of color surface does not match dimensions of depth surface");
    }
    // The client answers with the very records it handed out, not with the device's surfaces.
    EXPECT_EQ(client.GetActiveRenderColorSurface(0), color);
    EXPECT_EQ(client.GetActiveRenderDepthSurface(), depth);
    EXPECT_EQ(client.GetActiveRenderTargetCount(), 1);
    EXPECT_EQ(client.GetActiveRenderTargetWidth(), 512);
    EXPECT_FALSE(client.IsActiveTargetBackBuffer());
    client.FinishRendering();
    ASSERT_GE(real.log.size(), 2u);
    // FinishRendering logs the last entry, so the bind is the one before it; the size check above
    // keeps the index from wrapping below zero.
    EXPECT_EQ(real.log[real.log.size() - 2], "SetRenderTargetsImpl(c1 L0 S0, d2 L0 S0, mip 0 face 0 slice 0, flags 0)") << "bound anyway";
    client.DestroyRenderSurface(color);
    client.DestroyRenderSurface(depth);
}
