// The sample bundle's first scene run by the shell on the Metal display surface twice: once with
// the engine's device behind the render-thread client ("-force-gfx-mt"), once called directly
// ("-force-gfx-direct"). The OpenGL ES device is always called directly, so Metal is the device
// whose threading the shell can switch. Both runs must present and capture the same frames byte
// for byte, and each frame must hold the clear colour the run asked for.

#include "Classes/Tests/CaptureRunSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
    // One shell run on the Metal surface in a child process, with the device threading asked for.
    ShellChildRun RunThreadedCaptureChild(const std::string& bundle, const std::string& captures, int frames, const char* threading)
    {
        return RunShellInChildProcess({"ThreadedCaptureRunTests", bundle, "--temporary-sandbox", "--headless", "--frames", std::to_string(frames),
                                       "--capture", captures, "--screen", "40x30@2", "--renderer", "metal", "--clear-color", "250,7,128", threading},
                                      captures);
    }
}

TEST(ThreadedCaptureRun, ThreadedAndDirectDevicesCaptureTheSameFrames)
{
    std::error_code pathError;
    const std::string bundle = (std::filesystem::read_symlink("/proc/self/exe", pathError).parent_path().parent_path() / "SampleBundle").string();
    if (!std::filesystem::exists(bundle + "/Data/globalgamemanagers"))
        GTEST_SKIP() << "the sample bundle is not built at " << bundle << " (ninja SampleBundle)";
    TemporaryFolder folder;
    const int frames = 4;
    const ShellChildRun threaded = RunThreadedCaptureChild(bundle, folder / "threaded", frames, "-force-gfx-mt");
    const ShellChildRun direct = RunThreadedCaptureChild(bundle, folder / "direct", frames, "-force-gfx-direct");
    ASSERT_EQ(threaded.status, 0);
    ASSERT_EQ(direct.status, 0);
    // The switch took: a render-thread client in the first run, the device itself in the second.
    EXPECT_EQ(threaded.threadingMode, kGfxThreadingModeThreaded);
    EXPECT_EQ(direct.threadingMode, kGfxThreadingModeDirect);
    EXPECT_EQ(threaded.renderer, 16);
    EXPECT_EQ(direct.renderer, 16);
    // The same frames reached the display both ways. (The engine's own clear and camera passes
    // go into the drawable only while its device runs on the shell's thread; with the render
    // thread the shell clears the drawable itself, so the pass counts differ by design, and the
    // bundle's shaders carry no Metal programs, so neither run draws the scene's pixels.)
    EXPECT_EQ(threaded.frames, frames);
    EXPECT_EQ(threaded.presented, frames + 1);
    EXPECT_EQ(direct.frames, threaded.frames);
    EXPECT_EQ(direct.presented, threaded.presented);
    EXPECT_EQ(direct.drawables, threaded.drawables);
    EXPECT_EQ(direct.drawableDraws, threaded.drawableDraws);
    EXPECT_EQ(direct.deviceClears, direct.presented) << "the direct device clears every presented frame";
    ASSERT_EQ(threaded.captured, threaded.presented);
    ASSERT_EQ(direct.captured, threaded.captured);
    ASSERT_EQ((long)threaded.images.size(), threaded.captured);
    ASSERT_EQ((long)direct.images.size(), direct.captured);
    const uint8_t clear[4] = {250, 7, 128, 255};
    for (size_t i = 0; i < threaded.images.size(); ++i)
    {
        const CapturedFrame& a = threaded.images[i];
        const CapturedFrame& b = direct.images[i];
        ASSERT_TRUE(a.read && b.read) << "frame " << i << ": " << a.error << b.error;
        // 40 x 30 points at scale 2.
        ASSERT_EQ(a.width, 80) << "frame " << i;
        ASSERT_EQ(a.height, 60) << "frame " << i;
        ASSERT_EQ(b.width, a.width) << "frame " << i;
        ASSERT_EQ(b.height, a.height) << "frame " << i;
        EXPECT_TRUE(a.rgba == b.rgba) << "frame " << i << ": the threaded and direct bytes differ";
        int wrong = 0;
        for (size_t p = 0; p + 3 < a.rgba.size(); p += 4)
            for (int c = 0; c < 4; ++c)
                if (a.rgba[p + c] != clear[c])
                {
                    ++wrong;
                    break;
                }
        EXPECT_EQ(wrong, 0) << "frame " << i << ": threaded pixels other than the clear colour";
    }
}
