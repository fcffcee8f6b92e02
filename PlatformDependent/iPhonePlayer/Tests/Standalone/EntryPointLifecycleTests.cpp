// A test shell drives the engine's entry points from start-up through frames to shut-down, on a
// fake clock, the way the application shell does. Start-up and shut-down run once per process.

#include "PlatformDependent/iPhonePlayer/EntryPoints.h"

#include "Platform/UserDefaults/UserDefaults.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"
#include "PlatformDependent/iPhonePlayer/SensorValues.h"
#include "PlatformDependent/iPhonePlayer/ShellServices.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Platform/DataAssets/DataAssets.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestBoot.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>
#include <string>
#include <vector>

// The test below calls ZolvaInitRuntime itself, so the boot code has to leave the runtime start to
// it.
TestBootOptions GetTestBootOptions() { return RuntimeStartedByCodeUnderTest(); }

namespace
{
    // Engine time in seconds. Only repaint() moves it, by 1/60 a call, so the real waiting in the
    // test does not change frame times.
    double gNow = 50.0;
    double FakeClock() { return gNow; }

    // What the immediate-mode GUI would see each frame (the queue is cleared at the end of it).
    std::vector<std::vector<InputEvent> > gGUIFrames;
    // Copies the events out, because the queue does not survive the frame. A frame without events
    // still adds an empty entry, so an index in gGUIFrames is the number of frames since the last
    // clear.
    void RecordGUIEvents()
    {
        std::vector<InputEvent> frame;
        GUIEventManager& queue = GetGUIEventManager();
        for (int i = 0; i < queue.GetCount(); ++i)
            frame.push_back(queue.GetEvent(i));
        gGUIFrames.push_back(frame);
    }

    std::string gPreloadThreadName;
    class NamedThreadOperation : public PreloadManagerOperation
    {
    public:
        NamedThreadOperation() : PreloadManagerOperation(kMemTempAlloc) {}
        void RunOnPreloadThread() override
        {
            char name[32] = {};
            pthread_getname_np(pthread_self(), name, sizeof(name));
            gPreloadThreadName = name;
        }
    };

    // One repaint of the shell.
    void repaint()
    {
        // Shell requests are processed even while paused; input and the frame are not. The clock
        // moves on in both cases.
        ZolvaProcessDeferredShellRequests();
        if (!ZolvaIsPaused())
        {
            ZolvaUpdateInput();
            ZolvaRunFrame();
        }
        gNow += 1.0 / 60.0;
    }

    // Counts over everything sent since the last ClearStandInSentMessages(), so the numbers
    // expected in the pause and focus sections are running totals and not counts per step.
    int CountMessages(const char* message, bool value)
    {
        int count = 0;
        for (int i = 0; i < GetStandInSentMessageCount(); ++i)
        {
            SentMessage sent = GetStandInSentMessage(i);
            count += std::string(sent.message) == message && sent.value == value ? 1 : 0;
        }
        return count;
    }
}

TEST(EntryPointLifecycle, StartUpFramesPauseFocusAndShutDown)
{
    TemporaryFolder sandbox;
    sandbox.MakeFolder("App");
    sandbox.MakeFolder("App/Data");
    sandbox.MakeFolder("Library");
    sandbox.MakeFolder("Documents");
    sandbox.MakeFolder("Caches");
    // Paths and clock are set before the first entry point is called, so that start-up already
    // works inside the sandbox and on fake time.
    SetSandboxPaths(SandboxPaths{sandbox / "App", sandbox / "Documents", sandbox / "Library", sandbox / "Caches"});
    SetTimeSinceStartupClockForTests(&FakeClock);
    zplatform::DataAssetsAddInMemory("greeting", "hello");

    // ---- start-up ----
    ZolvaInitStartupTime();
    {
        LogCapture log;
        const char* argv[] = {"player", "-batchmode"};
        ZolvaInitRuntime(2, argv);
        // App/Data was created empty, so start-up finds no boot config, warns and goes on with
        // defaults.
        log.Expect(kLogTypeWarning, "no boot config - using default values");
        log.Expect(kLogTypeLog, "Built from '2018.2/release' branch, Version '2018.2.8f1 (ae1180820377)', Build type 'Release', Scripting Backend 'Kavrin'");
    }
    ASSERT_TRUE(IsRuntimeInitialized());
    ZolvaInitApplicationNoGraphics((sandbox / "App").c_str());
    // These pixels are twice the 375 x 667 points of the view created further down. The touch
    // positions checked there depend on that factor of 2.
    ZolvaUpdateScreenSize(750, 1334, 1);
    ZolvaInitApplicationGraphics();
    ZolvaLoadApplication();
    ZolvaSetPlayerFocus(true);
    PlayerLoopStepTable::Get().RegisterNativeStep("PreUpdate", "IMGUISendQueuedEvents", &RecordGUIEvents);
    EXPECT_EQ(30, ZolvaGetTargetFrameRate());

    // "res:" reads the catalog's assets.
    {
        FileAccessor file;
        ASSERT_TRUE(file.Open("res:greeting", 0));
        char text[8] = {};
        std::uint64_t count = 0;
        // Asks for 8 bytes of a 5-byte asset: the read still succeeds and count tells how much
        // arrived. The string is built from count and not from a terminator.
        ASSERT_TRUE(file.Read(sizeof(text), text, &count));
        EXPECT_EQ(std::string("hello"), std::string(text, (size_t)count));
    }

    // ---- frames: time, preloading on its thread, axes ----
    NamedThreadOperation* operation = new (kMemTempAlloc, alignof(NamedThreadOperation), __FILE__, __LINE__) NamedThreadOperation();
    // The test keeps the creator's reference, so it can go on asking IsDone() after the manager is
    // finished with the operation. It gives it up after the loop.
    GetPreloadManager().QueueOperation(operation);
    // Stays down through the loading frames and the 20 after them, so that the axis has reached
    // its full value when it is checked.
    ZolvaSetKeyState(StringToKey("right"), 1);
    // The background part runs in real time on its thread: frames go on until it is integrated
    // (bounded to a few seconds).
    for (int frame = 0; frame < 2000 && !operation->IsDone(); ++frame)
    {
        repaint();
        usleep(2000);
    }
    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ("ZolvaPreload", gPreloadThreadName);
    operation->Release();
    for (int frame = 0; frame < 20; ++frame)
        repaint();
    EXPECT_EQ(1.0f, GetInputManager().GetAxis("Horizontal")) << "held for well over 20 frames at 60 per second";
    ZolvaSetKeyState(StringToKey("right"), 0);
    TimeManager& time = GetTimeManager();
    const int framesSoFar = time.GetFrameCount();
    const double timeBefore = time.GetCurTime();
    // The key is up now, so the axis falls by 3/60 = 0.05 a frame. Six frames take 0.3 off 1.0 and
    // leave 0.7.
    for (int frame = 0; frame < 6; ++frame)
        repaint();
    EXPECT_EQ(framesSoFar + 6, time.GetFrameCount());
    EXPECT_NEAR(timeBefore + 6.0 / 60.0, time.GetCurTime(), 1e-9);
    EXPECT_NEAR(1.0f / 60.0f, time.GetDeltaTime(), 1e-5);
    EXPECT_NEAR(0.7f, GetInputManager().GetAxis("Horizontal"), 1e-5) << "gravity 3 per second";
    // Together with the six above these make 20 frames: 20 x 0.05 = 1.0. The comparison is exact,
    // so the axis must stop at zero with no rounding remainder.
    for (int frame = 0; frame < 14; ++frame)
        repaint();
    EXPECT_EQ(0.0f, GetInputManager().GetAxis("Horizontal")) << "gravity brought it back";

    // ---- touches -> simulated mouse -> GUI events, in order ----
    zplatform::PlatformView view(375, 667);
    ZolvaSetMainRenderingView(&view);
    zplatform::PlatformTouchEvent event;
    zplatform::PlatformTouch* finger = zplatform::PlatformTouch::Create(&view, {100, 100}, 1.0);
    event.allTouches.push_back(finger);
    // Drops the frames recorded so far, so that entries 0, 1 and 2 are the begin, move and end
    // frames.
    gGUIFrames.clear();
    ZolvaSendTouchesBegin({finger}, event);
    repaint();
    finger->Update(zplatform::PlatformTouch::kMoved, {120, 100}, 1.1);
    ZolvaSendTouchesMoved({finger}, event);
    repaint();
    finger->Update(zplatform::PlatformTouch::kEnded, {120, 100}, 1.2);
    // A lifted finger is no longer among the current touches, but it is still passed as the touch
    // that changed.
    event.allTouches.clear();
    ZolvaSendTouchesEnded({finger}, event);
    repaint();
    finger->Release();
    ASSERT_EQ(3u, gGUIFrames.size());
    ASSERT_EQ(1u, gGUIFrames[0].size());
    EXPECT_EQ(InputEvent::kMouseDown, gGUIFrames[0][0].type);
    EXPECT_FLOAT_EQ(200.0f, gGUIFrames[0][0].mousePosition[0]);
    EXPECT_FLOAT_EQ(200.0f, gGUIFrames[0][0].mousePosition[1]) << "GUI y from the top: 100 points down";
    ASSERT_EQ(1u, gGUIFrames[1].size());
    EXPECT_EQ(InputEvent::kMouseDrag, gGUIFrames[1][0].type);
    // The finger moved from x = 100 to 120: 20 points, or 40 pixels.
    EXPECT_FLOAT_EQ(40.0f, gGUIFrames[1][0].delta[0]);
    ASSERT_EQ(2u, gGUIFrames[2].size());
    EXPECT_EQ(InputEvent::kMouseUp, gGUIFrames[2][0].type);
    EXPECT_EQ(InputEvent::kMouseUp, gGUIFrames[2][1].type);
    repaint();
    EXPECT_EQ(0, GetGUIEventManager().GetCount()) << "cleared at the end of every frame";

    // ---- pause protocol ----
    ClearStandInSentMessages();
    // Only queues the message. It needs one more frame to go out, because frames stop once the
    // player is paused.
    ZolvaWillPause();
    repaint();
    EXPECT_EQ(1, CountMessages("OnApplicationPause", true)) << "delivered by the frame between will-pause and pause";
    PlayerPrefs::SetInt("level", 7);
    ZolvaPause(1);
    EXPECT_TRUE(ZolvaIsPaused());
    EXPECT_EQ(1, CountMessages("OnApplicationPause", true)) << "no second notification";
    EXPECT_FALSE(zplatform::StandardUserDefaults().IsDirty()) << "pausing writes the preferences";
    const int frameAtPause = time.GetFrameCount();
    repaint();
    repaint();
    EXPECT_EQ(frameAtPause, time.GetFrameCount()) << "no frames while paused";
    ZolvaWillPause();
    repaint();
    EXPECT_EQ(1, CountMessages("OnApplicationPause", true)) << "will-pause while paused does nothing";
    ZolvaWillResume();
    // After a will-resume, the resume leaves its message to the first frame that runs again.
    ZolvaPause(0);
    EXPECT_FALSE(ZolvaIsPaused());
    EXPECT_EQ(0, CountMessages("OnApplicationPause", false)) << "queued, not sent directly";
    repaint();
    EXPECT_EQ(1, CountMessages("OnApplicationPause", false));
    ZolvaWillResume();
    repaint();
    EXPECT_EQ(1, CountMessages("OnApplicationPause", false)) << "will-resume while running does nothing";
    ZolvaPause(1);
    // Exactly one more than before. A message left over from the will-pause during the pause would
    // make this three.
    EXPECT_EQ(2, CountMessages("OnApplicationPause", true)) << "a bare pause sends at once";
    ZolvaPause(0);
    EXPECT_EQ(2, CountMessages("OnApplicationPause", false)) << "a bare resume sends at once";
    // The argument is used twice: anything tested here but 0 pauses the player, while the message
    // says true for 1 alone. So 2 pauses and yet adds a third false.
    ZolvaPause(2);
    EXPECT_EQ(3, CountMessages("OnApplicationPause", false)) << "only 1 counts as true";
    EXPECT_TRUE(ZolvaIsPaused());
    ZolvaPause(0);

    // ---- focus: losing it forgets touches in progress ----
    zplatform::PlatformTouch* held = zplatform::PlatformTouch::Create(&view, {10, 10}, 2.0);
    event.allTouches.push_back(held);
    ZolvaSendTouchesBegin({held}, event);
    repaint();
    EXPECT_EQ(1u, ZolvaGetTouchCount());
    // Focus goes while the finger is still down, and the focus message is sent directly, without
    // waiting for a frame.
    ZolvaSetPlayerFocus(false);
    EXPECT_EQ(1, CountMessages("OnApplicationFocus", false));
    ZolvaSetPlayerFocus(true);
    repaint();
    EXPECT_EQ(0u, ZolvaGetTouchCount()) << "not reported after focus returns, not even as ended";
    held->Release();

    // ---- low memory ----
    static int lowMemoryCalls;
    // The variable is static because a lambda without captures cannot reach an ordinary local.
    lowMemoryCalls = 0;
    GlobalCallbacks::Get().lowMemory.Register([] { ++lowMemoryCalls; });
    ZolvaLowMemory();
    EXPECT_EQ(1, lowMemoryCalls);

    // ---- shut-down: a quit request from scripts ends the engine after the frame and stops the
    // display link; the application stays.
    GetInputManager().quitRequested = true;
    repaint();
    EXPECT_EQ(1, GetDefaultShellRequestCounts().destroyDisplayLink);
    EXPECT_EQ(0, GetDefaultShellRequestCounts().quit);
    EXPECT_EQ(1, GetDefaultShellRequestCounts().releaseDisplays);
    EXPECT_FALSE(IsRuntimeInitialized());
    EXPECT_EQ(nullptr, GetTimeManagerPtr());
    // The test has released both of its touches, so a count above zero would mean that the engine
    // kept one.
    EXPECT_EQ(0, zplatform::GetLivePlatformTouchCount());
    // A fresh object reads the file from disk, so finding the 7 shows that it was written out and
    // not merely held in memory.
    zplatform::UserDefaults reopened;
    EXPECT_FALSE(reopened.Open(sandbox / "Library/Preferences/zolva.userdefaults.json").damaged);
    zplatform::UserDefaultsValue level;
    ASSERT_TRUE(reopened.Get("level", level));
    EXPECT_EQ(7, level.integer);
    SetTimeSinceStartupClockForTests(nullptr);
}
