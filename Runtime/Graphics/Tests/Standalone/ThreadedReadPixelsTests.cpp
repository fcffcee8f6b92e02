// Reading pixels into a texture while the device runs on its own thread: the read goes through the
// main-thread device, so it waits for the commands written before it (the frame it reads) and runs
// on the device's thread, never beside it. Own process: it installs the main and real devices.

#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/Tests/GfxTestWatchdog.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Shaders/GraphicsCaps.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <thread>

TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace
{
// Notes the thread each read-back runs on.
class ThreadNotingDevice : public RecordingGfxDevice
{
public:
    bool ReadbackImage(const ImageRef& image, int left, int bottom, int width, int height, int destX, int destY) override
    {
        readThreads.push_back(std::this_thread::get_id());
        return RecordingGfxDevice::ReadbackImage(image, left, bottom, width, height, destX, destY);
    }
    std::vector<std::thread::id> readThreads;
};

class ThreadedReadPixels : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
    }
};

TEST_F(ThreadedReadPixels, TheReadWaitsForTheQueuedFrameAndRunsOnTheDeviceThread)
{
    GfxTestWatchdog watchdog("ThreadedReadPixels");
    for (bool threaded : {false, true})
    {
        SCOPED_TRACE(threaded ? "threaded" : "forwarded");
        ThreadNotingDevice real;
        {
            GfxDeviceClient client(&real, threaded, 64 * 1024);
            SetGfxDevice(&client);
            SetRealGfxDevice(&real);
            client.BeginFrame();
            // The frame being drawn: written into the ring, not yet published on its own.
            for (int i = 0; i < 3; ++i)
                client.SetViewport(RectInt{i, 0, 1, 1});

            Texture2D* texture = CreateObjectFromCode<Texture2D>();
            ASSERT_TRUE(texture->InitTexture(1, 1, TextureFormat::RGBA32, 0, 1, 1));
            texture->ReadPixels(0, 7, 9, 1, 1, 0, 0, 0);
            ImageRef pixel;
            ASSERT_TRUE(texture->GetWriteImageReference(&pixel, 0, 0));
            const uint8_t* p = pixel.GetRowPtr(0);
            EXPECT_EQ(7, p[0]) << "the pixel of the frame (the recording target's x)";
            EXPECT_EQ(9, p[1]);

            ASSERT_EQ(1u, real.readThreads.size());
            if (threaded)
            {
                EXPECT_NE(std::this_thread::get_id(), real.readThreads[0]) << "the device's own thread reads";
            }
            std::vector<std::string> order;
            for (const std::string& line : real.log)
                if (line.rfind("SetViewport", 0) == 0 || line.rfind("ReadbackImage", 0) == 0)
                    order.push_back(line.substr(0, line.find('(')));
            EXPECT_EQ((std::vector<std::string>{"SetViewport", "SetViewport", "SetViewport", "ReadbackImage"}), order)
                << "the read comes after the commands written before it";
            DestroySingleObject(texture);
            client.EndFrame();
            SetGfxDevice(nullptr);
            SetRealGfxDevice(nullptr);
        }
    }
}
}
