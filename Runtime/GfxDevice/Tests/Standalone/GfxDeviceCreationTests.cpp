// Device creation at graphics start-up, in a process of its own (the main and real device,
// the threading mode and the owner thread are process-wide).

#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceCallbacks.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GfxDeviceWorker.h"
#include "Runtime/GfxDevice/GfxEndOfFrame.h"
#include "Runtime/Misc/PlayerFrame.h"
#include "Runtime/GfxDevice/Tests/GfxTestWatchdog.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

namespace
{
    std::vector<std::string>* g_LastLog = nullptr;

    class CreatedDevice : public RecordingGfxDevice
    {
    public:
        ~CreatedDevice() override { *g_LastLog = log; }
        void SetRenderingThread(bool worker) override { log.push_back(std::string("SetRenderingThread(") + (worker ? "true" : "false") + ")"); }
    };

    GfxDevice* MetalOnly(int renderer) { return renderer == 16 ? new CreatedDevice() : nullptr; }

    int ModeWith(std::initializer_list<const char*> keys, bool interactive, int processors)
    {
        BootConfig::Data data;
        for (const char* key : keys)
            BootConfig::AddValue(data, key, "1");
        return DetermineThreadingMode(data, interactive, processors);
    }
}

TEST(GfxDeviceCreation, ThreadingModeChoice)
{
    struct Case
    {
        std::initializer_list<const char*> options;
        bool interactive;
        int processors;
        int mode;
    };
    const Case cases[] = {
        {{"force-gfx-direct", "force-gfx-mt"}, true, 8, 0},
        {{"force-gfx-st", "force-gfx-mt"}, true, 8, 1},
        {{"force-gfx-mt"}, false, 1, 2},
        {{}, true, 1, 0},
        {{}, true, 2, 2},
        {{"gfx-disable-mt-rendering"}, true, 8, 0},
        {{}, false, 8, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ModeWith(c.options, c.interactive, c.processors), c.mode);

    for (int mode : {0, 1, 2})
        EXPECT_EQ(AdjustThreadingMode(mode, 16), mode);
    EXPECT_EQ(AdjustThreadingMode(3, 16), 3);
    EXPECT_EQ(AdjustThreadingMode(4, 16), 3);
    EXPECT_EQ(AdjustThreadingMode(4, 23), 4);
    for (int gles : {8, 11, 17})
        EXPECT_EQ(AdjustThreadingMode(2, gles), 0);
    EXPECT_EQ(AdjustThreadingMode(4, 22), 2);
    EXPECT_EQ(AdjustThreadingMode(2, 30), 0);
}

TEST(GfxDeviceCreation, ModesBuildTheirDevicesAndTearDown)
{
    GfxTestWatchdog watchdog("GfxDeviceCreation.Modes");
    std::vector<std::string> lastLog;
    g_LastLog = &lastLog;
    SetRealGfxDeviceFactory(&MetalOnly);

    // Direct: the real device itself, no console line.
    {
        LogCapture log;
        SetGfxThreadingMode(0);
        GfxDevice* device = CreateGfxDevice(16, 0);
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device);
        EXPECT_EQ(device, GetRealGfxDeviceUnchecked());
        EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
        EXPECT_EQ(log.ConsoleText(), "");
        DestroyGfxDevice();
        EXPECT_FALSE(IsGfxDevice());
        EXPECT_EQ(GetRealGfxDeviceUnchecked(), nullptr);
    }
    // Mode 1: a client without a worker thread forwards at once.
    {
        LogCapture log;
        SetGfxThreadingMode(1);
        GfxDevice* device = CreateGfxDevice(16, 0);
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device);
        GfxDeviceClient* client = dynamic_cast<GfxDeviceClient*>(device);
        ASSERT_NE(client, nullptr);
        EXPECT_FALSE(client->IsThreaded());
        EXPECT_EQ(client->GetWorker(), nullptr);
        client->DrawProcedural(0, 3, 1);
        EXPECT_EQ(static_cast<RecordingGfxDevice*>(GetRealGfxDeviceUnchecked())->log.back(), "DrawProcedural(0, 3, 1)");
        EXPECT_EQ(log.ConsoleText(), "GfxDevice: creating device client; threaded=0\n");
        DestroyGfxDevice();
        EXPECT_EQ(lastLog, (std::vector<std::string>{"AcquireThreadOwnership()", "SetRenderingThread(false)", "ReleaseThreadOwnership()", "DrawProcedural(0, 3, 1)"}));
    }
    // Mode 2: the worker takes the device, hands it over once for SetRenderingThread(false).
    {
        LogCapture log;
        SetGfxThreadingMode(2);
        GfxDevice* device = CreateGfxDevice(16, 0);
        ASSERT_NE(device, nullptr);
        SetGfxDevice(device);
        EXPECT_FALSE(IsRealGfxDeviceThreadOwner()) << "the worker owns the real device";
        device->DrawProcedural(0, 6, 1);
        EXPECT_EQ(log.ConsoleText(), "GfxDevice: creating device client; threaded=1\n");
        DestroyGfxDevice();
        EXPECT_TRUE(IsRealGfxDeviceThreadOwner());
        EXPECT_EQ(lastLog, (std::vector<std::string>{"ReleaseThreadOwnership()", "AcquireThreadOwnership()", "SetRenderingThread(true)",
                                                     "ReleaseThreadOwnership()", "AcquireThreadOwnership()", "SetRenderingThread(false)",
                                                     "ReleaseThreadOwnership()", "AcquireThreadOwnership()", "DrawProcedural(0, 6, 1)"}));
    }
    // A renderer the factory does not make: the mode is what it was before.
    LogCapture quiet;
    SetGfxThreadingMode(2);
    EXPECT_EQ(CreateGfxDevice(13, 0), nullptr);
    EXPECT_EQ(GetGfxThreadingMode(), 2);
    EXPECT_EQ(InitializeGfxDevice(7), nullptr) << "index 7 is no renderer";
}

namespace
{
    int g_Recreated = 0, g_Invalidated = 0;
    void CountRecreated() { ++g_Recreated; }
    void CountInvalidated() { ++g_Invalidated; }
}

// Owners of device-dependent state hear when a device goes away and when a later one replaces it.
TEST(GfxDeviceCreation, DeviceCallbackListsRunWhenADeviceGoesAndAnotherComes)
{
    GfxTestWatchdog watchdog("GfxDeviceCreation.Callbacks");
    std::vector<std::string> lastLog;
    g_LastLog = &lastLog;
    SetRealGfxDeviceFactory(&MetalOnly);
    LogCapture quiet;
    GfxDeviceCallbacks& callbacks = GetGfxDeviceCallbacks();
    callbacks.afterDeviceRecreated.Register(&CountRecreated);
    callbacks.deviceResourcesInvalidated.Register(&CountInvalidated);
    ASSERT_NE(InitializeGfxDevice(4), nullptr);
    const int recreatedBefore = g_Recreated;
    EXPECT_EQ(0, g_Invalidated);
    DestroyGfxDevice();
    EXPECT_EQ(1, g_Invalidated);
    EXPECT_EQ(recreatedBefore, g_Recreated);
    ASSERT_NE(InitializeGfxDevice(4), nullptr);
    EXPECT_EQ(recreatedBefore + 1, g_Recreated);
    EXPECT_EQ(1, g_Invalidated);
    DestroyGfxDevice();
    EXPECT_EQ(2, g_Invalidated);
    DestroyGfxDevice();  // no device: nothing to hear of
    EXPECT_EQ(2, g_Invalidated);
    callbacks.afterDeviceRecreated.Unregister(&CountRecreated);
    callbacks.deviceResourcesInvalidated.Unregister(&CountInvalidated);
}

// Every rendered frame of the player ends the frame's deferred work: a callback for the next
// frame runs at the end of the frame after this one.
TEST(GfxDeviceCreation, PlayerFramesRunTheEndOfFrameCallbacks)
{
    int ran = 0;
    RegisterEndOfFrameCallback([&ran] { ++ran; }, true);
    RenderFrame(false);
    EXPECT_EQ(ran, 0);
    RenderFrame(false);
    EXPECT_EQ(ran, 1);
    RenderFrame(false);
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(GetPendingEndOfFrameCallbackCount(), 0);
}

// Every rendered player frame ends with the frame-end completion on the main device: the dynamic
// vertex buffer starts a new frame each time (without it every chunk of every frame would take
// a buffer of its own), numbered by the main thread's advancing frame stamp.
TEST(GfxDeviceCreation, PlayerFramesStartTheDynamicVertexBuffersNextFrame)
{
    class FrameEndDevice : public RecordingGfxDevice
    {
    public:
        void DynamicVBONewFrame(int frameIndex) override { log.push_back("DynamicVBONewFrame(" + std::to_string(frameIndex) + ")"); }
    };
    FrameEndDevice device;
    SetGfxDevice(&device);
    const uint32_t stamp = DynamicVBO::GetFrameStamp(false);
    RenderFrame(false);
    RenderFrame(false);
    std::vector<std::string> frames;
    for (const std::string& entry : device.log)
        if (entry.rfind("DynamicVBONewFrame(", 0) == 0)
            frames.push_back(entry);
    EXPECT_EQ(frames, (std::vector<std::string>{"DynamicVBONewFrame(" + std::to_string(stamp) + ")", "DynamicVBONewFrame(" + std::to_string(stamp + 1) + ")"}));
    EXPECT_EQ(DynamicVBO::GetFrameStamp(false), (stamp + 2) & kDynamicVBOFrameStampMask);
    SetGfxDevice(nullptr);
}
