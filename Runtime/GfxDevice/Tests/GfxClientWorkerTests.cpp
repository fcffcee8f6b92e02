#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/Tests/GfxTestWatchdog.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>

namespace
{
    struct States
    {
        const DeviceBlendState* blend;
        const DeviceStencilState* stencil;
        const DeviceDepthState* depth;
    };

    States CreateStates(GfxDevice& d)
    {
        GfxBlendState blend = {};
        blend.renderTargets[0].writeMask = 15;
        GfxStencilState stencil = {};
        stencil.stencilEnable = 1;
        GfxDepthState depth = {1, 4};
        return {d.CreateBlendState(blend), d.CreateStencilState(stencil), d.CreateDepthState(depth)};
    }

    std::atomic<int> g_PluginEvents{0};
    void CountPluginEvent(int eventId) { g_PluginEvents += eventId; }

    // One script of device calls; the state objects were created beforehand on the same device.
    void RunScript(GfxDevice& d, const States& s)
    {
        Matrix4x4f view, proj;
        view.SetTranslate(Vector3f(1, 2, 3));
        proj.SetPerspective(60.0f, 1.0f, 0.5f, 100.0f);
        d.BeginFrame();
        d.SetViewMatrix(view);
        d.SetProjectionMatrix(proj);
        d.SetBlendState(s.blend);
        d.SetStencilState(s.stencil, 3);
        d.SetDepthState(s.depth);
        d.SetViewport(RectInt{0, 0, 640, 480});
        d.SetScissorRect(RectInt{10, 10, 20, 20});
        d.Clear(kGfxClearAll, ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f), 1.0f, 0);
        static const uint8_t texels[4 * 4 * 4] = {1, 2, 3, 4, 5, 6, 7, 8};
        d.UploadTexture2D(9, texels, sizeof(texels), 4, 4, kGfxFormatRGBA32, 1);
        d.UploadTextureSubData2D(9, texels, 16, 0, 2, 2, 2, 2, kGfxFormatRGBA32);
        d.SetInvertProjectionMatrix(true);
        d.SetGlobalDepthBias(1.5f, -2.0f);
        d.DrawProcedural(0, 3, 1);
        // Compute, indirect and indexed draws, plug-in events.
        static GfxBuffer indexBuffer = {{64, kGfxBufferTargetIndex, 0, 0, 2, 0}};
        const ComputeProgramHandle program = (ComputeProgramHandle)(uintptr_t)0x40;
        d.SetComputeProgram(program);
        d.SetRandomWriteTargetBuffer(1, 12);
        d.DispatchComputeProgram(program, 8, 4, 1);
        d.DispatchComputeProgramIndirect(program, 3, 16);
        d.SetComputeBufferCounterValue(&indexBuffer, 7);
        d.CopyComputeBufferCount(&indexBuffer, &indexBuffer, 4);
        d.DrawProceduralIndirect(0, 3, 0);
        d.DrawProceduralIndexed(0, &indexBuffer, 6, 2, 1);
        d.DrawProceduralIndexedIndirect(0, &indexBuffer, 3, 20);
        d.SetStereoTarget(1);
        d.InvokePluginEvent(CountPluginEvent, 5);
        d.DisableScissor();
        d.SetBlendState(nullptr);
        d.EndFrame();
    }
}

// The key differential test: the same calls reach the real device identically whether made
// directly, forwarded by an unthreaded client, recorded by a threaded client or replayed from a
// display list (in both client modes).
TEST(GfxDeviceClient, DirectForwardedThreadedAndDisplayListLogsAreEqual)
{
    GfxTestWatchdog watchdog("GfxDeviceClient.Differential");
    RecordingGfxDevice direct;
    g_PluginEvents = 0;
    RunScript(direct, CreateStates(direct));
    direct.FinishRendering();
    ASSERT_GT(direct.log.size(), 15u);
    // The plug-in callback runs once, between two state invalidations.
    EXPECT_EQ(g_PluginEvents.exchange(0), 5);
    const auto plugin = std::find(direct.log.begin(), direct.log.end(), "InvokePluginEvent(callback, 5)");
    ASSERT_TRUE(plugin != direct.log.end() && plugin - direct.log.begin() >= 2);
    EXPECT_EQ(*(plugin - 1), "InvalidateState()");
    EXPECT_EQ(*(plugin - 2), "InvalidateState()");

    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "forwarded");
        RecordingGfxDevice real;
        {
            GfxDeviceClient client(&real, threaded, 64 * 1024);
            RunScript(client, CreateStates(client));
            client.FinishRendering();
            // The mirror answers on the calling thread exactly like the direct device.
            EXPECT_EQ(client.GetViewMatrix(), direct.GetViewMatrix());
            EXPECT_EQ(client.GetDeviceProjectionMatrix(), direct.GetDeviceProjectionMatrix());
            EXPECT_TRUE(client.GetViewport() == direct.GetViewport());
            EXPECT_FALSE(client.IsScissorEnabled());
        }
        EXPECT_EQ(real.log, direct.log);
    }
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "display list, threaded" : "display list, forwarded");
        RecordingGfxDevice real;
        {
            GfxDeviceClient client(&real, threaded, 64 * 1024);
            States states = CreateStates(client);
            client.BeginRecording();
            RunScript(client, states);
            GfxDisplayList* list = client.EndRecording();
            client.CallDisplayList(list);
            list->Release();
            client.FinishRendering();
        }
        EXPECT_EQ(real.log, direct.log);
    }
}

TEST(GfxDeviceClient, RandomisedSequencesGiveEqualLogs)
{
    GfxTestWatchdog watchdog("GfxDeviceClient.Randomised");
    for (uint32_t seed = 1; seed <= 5; ++seed)
    {
        SCOPED_TRACE(seed);
        auto run = [seed](GfxDevice& d) {
            std::mt19937 rng(seed);
            States s = CreateStates(d);
            for (int i = 0; i < 2000; ++i)
            {
                const int v = (int)(rng() % 1000);
                switch (rng() % 9)
                {
                case 0: { Matrix4x4f m; m.SetTranslate(Vector3f((float)v, 1, 2)); d.SetWorldMatrix(m); break; }
                case 1: d.SetViewport(RectInt{v, v + 1, v + 2, v + 3}); break;
                case 2: d.DrawProcedural(v % 4, v, 1); break;
                case 3: d.SetStencilState(v % 2 ? s.stencil : nullptr, v); break;
                case 4: d.SetWireframe(v % 2 == 0); break;
                case 5: d.Clear(v % 8, ColorRGBAf((float)v, 0, 0, 1), 0.5f, v); break;
                case 6: d.SetInvertWindingOrder(v % 3 == 0); break;
                case 7: d.CopyTexture(v, v + 1); break;
                case 8: d.SetGlobalDepthBias((float)v * 0.25f, 1.0f); break;
                }
            }
        };
        RecordingGfxDevice direct;
        run(direct);
        RecordingGfxDevice real;
        {
            GfxDeviceClient client(&real, true, 1024);
            run(client);
        }
        EXPECT_EQ(real.log, direct.log);
    }
}

namespace
{
    // A real device whose presents wait for a gate the test opens.
    class GatedDevice : public RecordingGfxDevice
    {
    public:
        std::atomic<int> presentsStarted{0};
        std::atomic<int> presentsDone{0};
        std::atomic<bool> open{false};
        void PresentFrame() override
        {
            presentsStarted.fetch_add(1);
            while (!open.load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            presentsDone.fetch_add(1);
        }
    };
}

TEST(GfxDeviceClient, MainThreadRunsAtMostOneFrameAheadOfPresents)
{
    GfxTestWatchdog watchdog("GfxDeviceClient.Presents");
    GatedDevice real;
    GfxDeviceClient client(&real, true, 64 * 1024);
    client.BeginFrame();
    client.EndFrame();
    client.PresentFrame(); // present 1 blocks on the gate
    client.BeginFrame();   // one frame ahead: allowed
    client.EndFrame();
    client.PresentFrame(); // present 2 queued
    std::atomic<bool> began{false};
    std::thread opener([&]() {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_FALSE(began.load()) << "BeginFrame of frame 3 must wait for present 1";
        real.open.store(true);
    });
    client.BeginFrame();
    began.store(true);
    EXPECT_GE(real.presentsDone.load(), 1);
    opener.join();
    client.FinishRendering();
    EXPECT_EQ(real.presentsDone.load(), 2);
}

TEST(GfxDeviceClient, CPUFencesWrapAndSkipZero)
{
    GfxTestWatchdog watchdog("GfxDeviceClient.Fences");
    EXPECT_EQ(GfxNextCPUFence(0xFFFFFFFFu), 1u);
    EXPECT_TRUE(GfxCPUFencePassed(1, 0xFFFFFFFFu));
    EXPECT_FALSE(GfxCPUFencePassed(0xFFFFFFFFu, 1));
    RecordingGfxDevice real;
    GfxDeviceClient client(&real, true, 4096);
    client.SetNextCPUFenceForTests(0xFFFFFFFEu);
    std::vector<uint32_t> fences;
    for (int i = 0; i < 4; ++i)
        fences.push_back(client.InsertCPUFence());
    EXPECT_EQ(fences, (std::vector<uint32_t>{0xFFFFFFFEu, 0xFFFFFFFFu, 1u, 2u}));
    client.WaitOnCPUFence(2);
    EXPECT_TRUE(GfxCPUFencePassed(client.GetWorker()->GetCompletedCPUFence(), 0xFFFFFFFFu));
    EXPECT_EQ(client.GetWorker()->GetCompletedCPUFence(), 2u);
}

TEST(GfxDeviceClient, NestedOwnershipHandsTheDeviceOverOnce)
{
    GfxTestWatchdog watchdog("GfxDeviceClient.Ownership");
    RecordingGfxDevice real;
    {
        GfxDeviceClient client(&real, true, 4096);
        client.DrawProcedural(0, 1, 1);
        client.AcquireThreadOwnership();
        EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
        client.AcquireThreadOwnership();
        client.ReleaseThreadOwnership();
        EXPECT_TRUE(IsRealGfxDeviceThreadOwner()) << "still inside the outer acquire";
        client.ReleaseThreadOwnership();
        EXPECT_FALSE(IsRealGfxDeviceThreadOwner());
        LogCapture log;
        client.ReleaseThreadOwnership();
        log.Expect(kLogTypeError, "GfxDeviceClient: ReleaseThreadOwnership without AcquireThreadOwnership");
    }
    // The worker gave the device up once, the main thread took and released it, the worker took it back.
    EXPECT_EQ(real.log, (std::vector<std::string>{"DrawProcedural(0, 1, 1)", "ReleaseThreadOwnership()", "AcquireThreadOwnership()",
                                                  "ReleaseThreadOwnership()", "AcquireThreadOwnership()"}));
}

TEST(GfxDeviceClient, QuitRunsAfterEverythingWrittenBeforeIt)
{
    GfxTestWatchdog watchdog("GfxDeviceClient.Quit");
    RecordingGfxDevice real;
    {
        GfxDeviceClient client(&real, true, 1024);
        for (int i = 0; i < 500; ++i)
            client.SetViewport(RectInt{i, 0, 1, 1}); // never published on their own
    }
    ASSERT_EQ(real.log.size(), 500u);
    EXPECT_EQ(real.log.back(), "SetViewport(499, 0, 1, 1)");
}

TEST(GfxDeviceClient, UnknownCommandStopsTheWorkerWithAFatalMessage)
{
    GfxTestWatchdog watchdog("GfxDeviceClient.UnknownCommand");
    RecordingGfxDevice real;
    LogCapture log;
    {
        GfxDeviceClient client(&real, true, 1024);
        client.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
        client.GetCommandStream()->WriteValue<uint32_t>(12345);
        client.SubmitCommands();
        while (!client.GetWorker()->HasFailed())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The client keeps working without hanging: waits return, writes are drained.
        for (int i = 0; i < 2000; ++i)
            client.SetWorldMatrix(Matrix4x4f::identity);
        client.FinishRendering();
        client.WaitOnCPUFence(client.InsertCPUFence());
    }
    log.Expect(kLogTypeError, "Gfx command not handled: 12345 (Last command: 10003)");
    EXPECT_EQ(real.log.size(), 1u) << "nothing after the unknown command is executed";
}

TEST(GfxDeviceClient, OutOfBoundsSubUploadsAreRefused)
{
    GfxTestWatchdog watchdog("GfxDeviceClient.SubUpload");
    RecordingGfxDevice real;
    std::vector<uint8_t> data(64 * 64 * 4, 7);
    {
        GfxDeviceClient client(&real, true, 64 * 1024);
        client.UploadTexture2D(3, data.data(), 8 * 8 * 4, 8, 8, kGfxFormatRGBA32, 2);
        struct Case
        {
            int mip, x, y, w, h;
            size_t size;
            const char* error; // null: accepted
        };
        const Case cases[] = {
            {0, 0, 0, 8, 8, 256, nullptr},
            {1, 2, 2, 2, 2, 16, nullptr},
            {0, 4, 4, 5, 4, 256, "UploadTextureSubData2D: rectangle (4, 4, 5, 4) outside mip 0 of texture 3 (8x8)"},
            {1, 0, 0, 5, 1, 256, "UploadTextureSubData2D: rectangle (0, 0, 5, 1) outside mip 1 of texture 3 (4x4)"},
            {0, -1, 0, 2, 2, 256, "UploadTextureSubData2D: rectangle (-1, 0, 2, 2) outside mip 0 of texture 3 (8x8)"},
            {2, 0, 0, 1, 1, 4, "UploadTextureSubData2D: mip 2 outside the 2 mips of texture 3"},
            {0, 0, 0, 4, 4, 63, "UploadTextureSubData2D: 63 bytes of format 0 do not cover a 4x4 rectangle"},
        };
        for (const Case& c : cases)
        {
            LogCapture log;
            client.UploadTextureSubData2D(3, data.data(), c.size, c.mip, c.x, c.y, c.w, c.h, kGfxFormatRGBA32);
            if (c.error != nullptr)
                log.Expect(kLogTypeError, c.error);
            else
                log.Forbid(kLogTypeError);
        }
        LogCapture log;
        client.UploadTextureSubData2D(77, data.data(), 4, 0, 0, 0, 1, 1, kGfxFormatRGBA32);
        log.Expect(kLogTypeError, "UploadTextureSubData2D: texture 77 has no storage");
        client.FinishRendering();
    }
    // Only the upload and the two valid sub-uploads reached the device.
    ASSERT_EQ(real.log.size(), 4u);
    EXPECT_EQ(real.log[1].rfind("UploadTextureSubData2D(3, 256 bytes", 0), 0u);
    EXPECT_EQ(real.log[2].rfind("UploadTextureSubData2D(3, 16 bytes", 0), 0u);
}
