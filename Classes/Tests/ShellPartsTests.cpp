/*
 * Google Test cases for the iOS shell's helpers, from safe areas, orientations and launch images
 * to notifications, device data and GPU programs made through a worker thread. Most tests feed
 * fixed input to a function and compare the answer with literal values. Others work on state
 * shared by the whole process, such as the default notification center, the device profile and the
 * installed handlers, so those tests install something, act, check, and then restore or
 * unregister. Handlers passed as plain function pointers record what happened in global vectors.
 * The last test needs a real OpenGL ES device and skips itself without one.
 */
#include "Classes/PluginBase/LifeCycleListener.h"
#include "Classes/PluginBase/RenderPluginDelegate.h"
#include "Classes/ShellAssert.h"
#include "Classes/ShellMain.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/UI/SplashScreen.h"
#include "Classes/UI/ZolvaView.h"
#include "PlatformDependent/iPhonePlayer/ShellRequests.h"
#include "PlatformDependent/iPhonePlayer/SystemInfoIPhone.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
    // Global because the handler is a plain function pointer and has no context argument to carry
    // a test's own vector.
    std::vector<std::string> gAssertions;
    void RecordAssertion(const char* source, const char* text) { gAssertions.push_back(std::string(source) + ": " + text); }

    // Keeps the sign of the angle: -90 becomes -pi/2, which lets the tables test both turning
    // directions.
    uikit::AffineTransform RotationDegrees(double degrees) { return uikit::AffineTransform::Rotation(degrees * M_PI / 180.0); }
}

TEST(ShellSafeArea, PhonesWithASensorHousingKeepTheirInsetsUprightAndOnTheirSideOthersNone)
{
    struct Case
    {
        const char* model;
        double w, h;
        double top, left, bottom, right;
    };
    // Each row holds the model, the screen size, then the expected top, left, bottom and right
    // insets. The size only tells upright from sideways: a housing model gives 44 above and 34
    // below when upright, and 44 on both sides with 21 below when wide. The model must match
    // exactly: "iPhone10,33" has the size and the prefix of "iPhone10,3" and still gets zeros.
    const Case cases[] = {
        {"iPhone10,3", 375, 812, 44, 0, 34, 0},
        {"iPhone10,6", 812, 375, 0, 44, 21, 44},
        {"iPhone11,8", 414, 896, 44, 0, 34, 0},
        {"iPhone12,5", 896, 414, 0, 44, 21, 44},
        {"iPhone10,1", 375, 667, 0, 0, 0, 0},     // the default phone, without a housing
        {"iPhone10,4", 375, 667, 0, 0, 0, 0},     // a neighbour of the first housing models
        {"iPhone10,33", 375, 812, 0, 0, 0, 0},
        {"iPad8,1", 1024, 768, 0, 0, 0, 0},
        {"", 375, 812, 0, 0, 0, 0},
    };
    for (const Case& c : cases)
    {
        const uikit::EdgeInsets insets = ShellSafeAreaInsetsFor(c.model, c.w, c.h);
        EXPECT_EQ(c.top, insets.top) << c.model << " " << c.w << "x" << c.h;
        EXPECT_EQ(c.left, insets.left) << c.model;
        EXPECT_EQ(c.bottom, insets.bottom) << c.model;
        EXPECT_EQ(c.right, insets.right) << c.model;
    }
    // A square screen counts as upright.
    EXPECT_EQ(44, ShellSafeAreaInsetsFor("iPhone10,3", 500, 500).top);
}

TEST(ShellOrientation, TransformsTurnOrientationsAsTheTablesSay)
{
    struct Case
    {
        int from;
        double degrees;
        int to;
    };
    // Each row is a start orientation, a turn and the result. Steps of +90 run through 1, 3, 2, 4
    // and back to 1, and steps of -90 run the other way. A half turn pairs 1 with 2 and 3 with 4,
    // and must work with either sign, because the angle of a half turn can be read back from a
    // matrix as 180 or -180.
    const Case cases[] = {{1, 90, 3}, {2, 90, 4}, {3, 90, 2}, {4, 90, 1}, {1, -90, 4}, {2, -90, 3}, {3, -90, 1}, {4, -90, 2},
                          {1, 180, 2}, {1, -180, 2}, {3, 180, 4}, {4, 0, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(OrientationAfterTransform(c.from, RotationDegrees(c.degrees)), c.to) << c.from << " by " << c.degrees;
    // Orientation 0 is outside the table, so it comes back unchanged with a line on standard
    // output. The capture has to start before the call, and the angle must print as a whole 90
    // although it went through radians.
    testing::internal::CaptureStdout();
    EXPECT_EQ(OrientationAfterTransform(0, RotationDegrees(90)), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "rotation unhandled: 90\n");

    gAssertions.clear();
    // An angle of 45 is no quarter turn and must trip the assertion. The handler only records and
    // returns, so the call runs on to its end.
    SetShellAssertionHandler(&RecordAssertion);
    OrientationAfterTransform(1, RotationDegrees(45));
    SetShellAssertionHandler(nullptr);
    // A fatal check, because the next one indexes element 0. The handler is already removed by
    // then, so a failure that leaves the test here does not leave it installed.
    ASSERT_EQ(gAssertions.size(), 1u);
    // The text is the source label and the condition joined by RecordAssertion, so rewording the
    // condition in OrientationSupport also changes this expectation.
    EXPECT_EQ(gAssertions[0], "Classes/UI/OrientationSupport: rotDeg == 0 || rotDeg == 90 || rotDeg == -90 || rotDeg == 180 || rotDeg == -180");

    // Between orientations: the inverse of the first followed by the second.
    EXPECT_EQ(OrientationAfterTransform(1, TransformBetweenOrientations(1, 3)), 3);
    // 3 to 4 is a half turn, which covers the 180 degree case as well as the quarter turn above.
    EXPECT_EQ(OrientationAfterTransform(3, TransformBetweenOrientations(3, 4)), 4);
    // 5 lies just past the valid range and falls back to 1, while 4 is its upper end and is kept.
    EXPECT_EQ(ClampOrientation(5), 1);
    EXPECT_EQ(ClampOrientation(4), 4);
}

TEST(ShellOrientation, TurningAViewToLandscapeSwapsItsBounds)
{
    uikit::Window window(uikit::MakeRect(0, 0, 375, 667));
    uikit::ViewController controller;
    uikit::View view(uikit::MakeRect(0, 0, 375, 667));
    controller.SetView(&view);
    window.SetRootViewController(&controller);
    OrientView(&controller, &view, 3);
    // Compared with a tolerance because a rotation by a floating-point pi/2 is not exact.
    EXPECT_NEAR(view.GetBounds().size.width, 667, 1e-9);
    EXPECT_NEAR(view.GetBounds().size.height, 375, 1e-9);
    // Portrait to 3 is a positive quarter turn, the same direction as the row {1, 90, 3} in the
    // transform table.
    EXPECT_NEAR(view.GetTransform().Angle(), M_PI_2, 1e-9);
    // Back to portrait: the bounds are turned back.
    OrientView(&controller, &view, 1);
    EXPECT_NEAR(view.GetBounds().size.width, 375, 1e-9);
    EXPECT_NEAR(view.GetBounds().size.height, 667, 1e-9);
    // The window was declared first and so is destroyed last. Detaching the controller keeps the
    // window from pointing at a controller that no longer exists.
    window.SetRootViewController(nullptr);
}

TEST(ShellOrientation, TheSafeAreaIsReportedInPixelsFromTheBottom)
{
    float area[4];
    // The result is x, y, width, height at scale 3. x is 44 * 3 = 132, and y is the bottom inset,
    // 21 * 3 = 63, not the top one, which is 0. The width loses both sides, (812 - 88) * 3 = 2172,
    // and the height is (375 - 21) * 3 = 1062.
    SafeAreaInPixels(uikit::MakeRect(0, 0, 812, 375), uikit::EdgeInsets{0, 44, 21, 44}, 3, area);
    EXPECT_FLOAT_EQ(area[0], 132);
    EXPECT_FLOAT_EQ(area[1], 63);
    EXPECT_FLOAT_EQ(area[2], (812 - 88) * 3);
    EXPECT_FLOAT_EQ(area[3], (375 - 21) * 3);
}

TEST(ShellSplash, LaunchImageNamesFollowTheScreen)
{
    SplashSettings portrait;
    portrait.portraitAllowed = true;
    // The vectors are compared element by element, so the order is part of the expectation: the
    // most specific name comes first and plain "LaunchImage" last.
    EXPECT_EQ(LaunchImageNames(0, 375, 667, 2, 1, portrait),
              (std::vector<std::string>{"LaunchImage-800-667h@2x", "LaunchImage~667h", "LaunchImage@2x", "LaunchImage"}));
    // With 1 as the first argument the name carries ~ipad and stays at @2x even though the scale
    // passed is 3. No name with a screen height is offered.
    EXPECT_EQ(LaunchImageNames(1, 1024, 768, 3, 1, portrait), (std::vector<std::string>{"LaunchImage-700-Portrait@2x~ipad", "LaunchImage"}));
    SplashSettings landscape;
    landscape.landscapeLeftAllowed = true;
    // The orientation enters the name here because landscape is allowed and the orientation is 3.
    // The size part still uses the long side, 736.
    EXPECT_EQ(LaunchImageNames(0, 414, 736, 3, 3, landscape),
              (std::vector<std::string>{"LaunchImage-800-Landscape-736h@3x", "LaunchImage~736h", "LaunchImage@2x", "LaunchImage"}));
    // The same landscape settings add no orientation part at this size, and the prefix is 700
    // instead of 800.
    EXPECT_EQ(LaunchImageNames(0, 320, 568, 2, 1, landscape),
              (std::vector<std::string>{"LaunchImage-700-568h@2x", "LaunchImage~568h", "LaunchImage@2x", "LaunchImage"}));
    // The size alone selects these names: @3x appears although the scale passed is 2, and there is
    // no ~812h entry as the other phone sizes have.
    EXPECT_EQ(LaunchImageNames(0, 375, 812, 2, 1, portrait),
              (std::vector<std::string>{"LaunchImage-1100-Portrait-2436h", "LaunchImage-1100-Portrait-2436h@3x", "LaunchImage@2x", "LaunchImage"}));
    // Neither the size nor scale 1 adds a name, so only the last fallback remains.
    EXPECT_EQ(LaunchImageNames(0, 320, 480, 1, 1, portrait), (std::vector<std::string>{"LaunchImage"}));
}

TEST(ShellSplash, WithoutAutorotationOnlyTheAllowedLandscapeSideRemains)
{
    // No Info list: nothing allowed; the screen's size and the system decide autorotation.
    SplashSettings s = ComputeSplashSettings(0, 375, 667, false);
    EXPECT_FALSE(s.autorotate);
    // With no orientation allowed, the default is still a valid one, portrait.
    EXPECT_EQ(s.defaultOrientation, 1);
    // Three ways to get autorotation with nothing allowed: a larger phone screen, 1 as the first
    // argument with a tablet-sized screen, or true as the last argument on the size that was
    // refused above.
    EXPECT_TRUE(ComputeSplashSettings(0, 414, 736, false).autorotate);
    EXPECT_TRUE(ComputeSplashSettings(1, 768, 1024, false).autorotate);
    EXPECT_TRUE(ComputeSplashSettings(0, 375, 667, true).autorotate);
}

namespace
{
    // Overrides all four callbacks whatever the test puts in handles. A caller that skips
    // RespondsTo therefore leaves an extra entry in calls and is noticed.
    struct PartialDelegate : RenderPluginDelegateProtocol
    {
        std::vector<std::string> calls;
        std::vector<Event> handles;
        bool RespondsTo(Event e) const override { return std::find(handles.begin(), handles.end(), e) != handles.end(); }
        void MainDisplayInited(ZolvaDisplaySurfaceBase*) override { calls.push_back("inited"); }
        void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams*) override { calls.push_back("before"); }
        void onAfterMainDisplaySurfaceRecreate() override { calls.push_back("after"); }
        void OnFrameResolved() override { calls.push_back("resolved"); }
    };

    // Handles no render event, only the life-cycle (it never subscribes by itself).
    struct ListeningDelegate : RenderPluginDelegateProtocol, LifeCycleListener
    {
        int active = 0;
        // The lambda captures this, so a copied object would go on counting in the original. The
        // tests use it in place and never copy it.
        ListeningDelegate() { didBecomeActive = [this](const uikit::Notification&) { ++active; }; }
        // Refuses every render event, so active can change only through the life-cycle
        // notification.
        bool RespondsTo(Event) const override { return false; }
    };
}

TEST(ShellPluginDelegates, AnArrayDelegateCallsEachElementOnlyWithWhatItHandles)
{
    PartialDelegate first, second;
    first.handles = {RenderPluginDelegateProtocol::kMainDisplayInited, RenderPluginDelegateProtocol::kFrameResolved};
    second.handles = {RenderPluginDelegateProtocol::kBeforeSurfaceRecreate, RenderPluginDelegateProtocol::kAfterSurfaceRecreate};
    ListeningDelegate third;
    {
        // The array lives in its own block so that it is destroyed before the second post. The
        // delegates are declared outside, because the array holds only pointers to them.
        RenderPluginArrayDelegate array;
        array.delegateArray = {&first, &second, &third};
        // Must come before the notification below, since this call makes the array start
        // listening. A null surface is enough here because the elements ignore the argument.
        array.MainDisplayInited(nullptr);
        array.onBeforeMainDisplaySurfaceRecreate(nullptr);
        array.onAfterMainDisplaySurfaceRecreate();
        array.OnFrameResolved();
        EXPECT_EQ(first.calls, (std::vector<std::string>{"inited", "resolved"}));
        EXPECT_EQ(second.calls, (std::vector<std::string>{"before", "after"}));
        // The array listens to the life-cycle once the main display is up and forwards it.
        uikit::NotificationCenter::Default().Post(uikit::kApplicationDidBecomeActiveNotification, nullptr);
        EXPECT_EQ(third.active, 1);
    }
    // Gone: it no longer listens.
    uikit::NotificationCenter::Default().Post(uikit::kApplicationDidBecomeActiveNotification, nullptr);
    // An observation left behind by the array would raise this to 2.
    EXPECT_EQ(third.active, 1);
}

TEST(ShellPluginDelegates, ListenersSubscribeOnlyToWhatTheyHandle)
{
    ZolvaViewControllerListener listener;
    int appeared = 0;
    // Set before registering. The expected observation counts, 1 here and 2 for the second
    // listener, equal the number of handlers set by then.
    listener.viewDidAppear = [&](const uikit::Notification&) { ++appeared; };
    ZolvaRegisterViewControllerListener(&listener);
    EXPECT_EQ(uikit::NotificationCenter::Default().ObservationCount(&listener), 1);
    PostViewControllerNotification(kZolvaViewDidAppear);
    // No handler is set for this one, so appeared must stay at 1.
    PostViewControllerNotification(kZolvaViewWillAppear);
    EXPECT_EQ(appeared, 1);
    // The listener and the counter its lambda refers to are locals, so the observation has to end
    // before they do.
    ZolvaUnregisterViewControllerListener(&listener);
    EXPECT_EQ(uikit::NotificationCenter::Default().ObservationCount(&listener), 0);

    AppDelegateListener app;
    int urls = 0, memory = 0;
    // Adds 1 when the URL arrives and 100 when the user info or its key is missing. A total of 1
    // thus proves one correct delivery, while 2 would mean a double one.
    app.onOpenURL = [&](const uikit::Notification& n) { urls += n.userInfo != nullptr && n.userInfo->Has("url") ? 1 : 100; };
    app.applicationDidReceiveMemoryWarning = [&](const uikit::Notification&) { ++memory; };
    ZolvaRegisterAppDelegateListener(&app);
    EXPECT_EQ(uikit::NotificationCenter::Default().ObservationCount(&app), 2);
    uikit::UserInfo info;
    info.strings["url"] = "zolva://lesson/1";
    PostAppControllerNotification(kZolvaOnOpenURL, &info);
    // Posted straight to the default center, unlike the URL notification, so one listener is
    // tested with both sources.
    uikit::NotificationCenter::Default().Post(uikit::kApplicationDidReceiveMemoryWarningNotification, nullptr);
    EXPECT_EQ(urls, 1);
    EXPECT_EQ(memory, 1);
    ZolvaUnregisterLifeCycleListener(&app);
}

namespace
{
    std::vector<std::string> gRequests;
    void ShowKeyboard() { gRequests.push_back("keyboard"); }
    void HomeIndicator() { gRequests.push_back("home"); }
    void Gestures() { gRequests.push_back("gestures"); }
}

TEST(ShellRequests, PendingRequestsRunOnceInTheirOrder)
{
    // A local table passed by pointer, which is why the handlers are reset to null before the test
    // returns.
    const ShellRequestHandlers handlers = {&ShowKeyboard, &HomeIndicator, &Gestures};
    SetShellRequestHandlers(&handlers);
    gRequests.clear();
    // Requested in the reverse of the expected order, with the keyboard asked for twice. The
    // result shows that processing fixes the order and that repeated requests merge into one.
    ZolvaRequestGestureDeferralRefresh();
    ZolvaRequestHomeIndicatorRefresh();
    ZolvaRequestKeyboardShow();
    ZolvaRequestKeyboardShow();
    ProcessShellRequests();
    // Finds nothing pending, because the first pass used up the requests. Otherwise each name
    // would be recorded twice.
    ProcessShellRequests();
    SetShellRequestHandlers(nullptr);
    EXPECT_EQ(gRequests, (std::vector<std::string>{"keyboard", "home", "gestures"}));
}

TEST(ShellSystemInfo, MemoryAndVersionNumbersFollowTheirRules)
{
    using namespace iphonesysteminfo;
    // The answer moves in steps and is not a fixed share: 2048 gives exactly a quarter, 512, but
    // 3000 gives 1024 and not 750.
    EXPECT_EQ(GraphicsMemoryFromSystem(1000), 256);
    EXPECT_EQ(GraphicsMemoryFromSystem(2048), 512);
    EXPECT_EQ(GraphicsMemoryFromSystem(3000), 1024);
    // Computed as major * 10000 + minor * 100 + patch: 10 * 10000 + 3 * 100 + 3 = 100303. Missing
    // parts count as 0, so "11.2" is 110200.
    EXPECT_EQ(VersionNumberFromText("10.3.3"), 100303);
    EXPECT_EQ(VersionNumberFromText("11.2"), 110200);
    EXPECT_EQ(VersionNumberFromText("12"), 120000);
    EXPECT_EQ(VersionNumberFromText(""), 0);
    // Above 4 GiB the size is not cut to 32 bits.
    EXPECT_EQ(MemoryMBFromBytes(6ull << 30), 6144);
    // The real value depends on the machine running the test, so only its sign can be checked.
    EXPECT_GT(GetSystemMemoryMB(), 0);
    EXPECT_FALSE(IsARFrameworkLoaded());
    AdvertisingRecord record;
    // Filled with values that must be overwritten, so a call that returned true without touching
    // the record would fail.
    record.identifier = "stale";
    record.trackingEnabled = true;
    EXPECT_TRUE(FillAdvertisingRecord(record));
    EXPECT_EQ(record.identifier, "");
    EXPECT_FALSE(record.trackingEnabled);
    EXPECT_NE(GetProcessorTypeText(), "");
}

#include "Platform/BundleInfo/BundleInfo.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfoIPhone.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "Runtime/Testing/TemporaryFolder.h"

TEST(ShellDeviceInfo, ModelsMapToGenerationsAndDensities)
{
    struct Case
    {
        const char* model;
        int generation;
        float dpi;
    };
    // Each row is a model, its generation and its density. The number after the comma matters:
    // "iPhone5,1" and "iPhone5,3" are different generations. Rows that expect 10001, 10002 and
    // 10003 show one value for each device family, and "x86_64" gives 0 for both.
    const Case cases[] = {{"iPad6,11", 34, 264}, {"iPad6,7", 27, 264}, {"iPhone5,3", 17, 326}, {"iPhone5,1", 13, 326}, {"iPhone11,2", 10001, 326},
                          {"x86_64", 0, 0},      {"iPhone2,1", 3, 163},  {"iPhone10,3", 39, 458}, {"iPhone9,2", 32, 401},   {"iPad4,5", 20, 326},
                          {"iPad4,7", 23, 326},  {"iPod4,1", 9, 326},    {"iPad2,5", 15, 163},    {"iPad9,1", 10002, 264}, {"iPod9,1", 10003, 326}};
    for (const Case& c : cases)
    {
        EXPECT_EQ(DeviceGenerationOfModel(c.model), c.generation) << c.model;
        // The density is looked up from the generation just computed, so this checks the two
        // lookups as a chain. Exact comparison works because whole numbers this small are exact in
        // a float.
        EXPECT_EQ(ScreenDPIOfGeneration(DeviceGenerationOfModel(c.model)), c.dpi) << c.model;
    }
    // A copy, because GetDeviceProfile gives access to the shared profile that the lines below
    // change.
    zplatform::DeviceProfile saved = zplatform::GetDeviceProfile();
    zplatform::GetDeviceProfile().model = "iPad7,3";
    zplatform::GetDeviceProfile().preferredLanguages = {"ko-KR", "en"};
    ResetDeviceInfoForTests();
    EXPECT_TRUE(ZolvaIsStylusCapableGeneration());
    EXPECT_STREQ(ZolvaSystemLanguage(), "ko-KR");
    // The list follows the profile's first preferred language, here Korean, without being told the
    // language.
    EXPECT_EQ(ZolvaFontFallbackList().front(), "Apple SD Gothic Neo");
    EXPECT_EQ(FontFallbackListForLanguage("zh-Hans").front(), "Heiti TC");
    EXPECT_EQ(FontFallbackListForLanguage(nullptr).front(), "Hiragino Kaku Gothic ProN");
    zplatform::GetDeviceProfile().preferredLanguages.clear();
    ResetDeviceInfoForTests();
    // With no preferred language the answer is a null pointer, so callers must check it before
    // using it as a string.
    EXPECT_EQ(ZolvaSystemLanguage(), nullptr);
    // The vendor identifier is the profile's, kept once read; no advertising identifier exists.
    zplatform::GetDeviceProfile().vendorIdentifier = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    EXPECT_STREQ(ZolvaVendorIdentifier(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    zplatform::GetDeviceProfile().vendorIdentifier = "00000000-0000-0000-0000-000000000001";
    EXPECT_STREQ(ZolvaVendorIdentifier(), "6F9619FF-8B86-D011-B42D-00C04FC964FF");
    EXPECT_EQ(ZolvaAdvertisingIdentifier(), nullptr);
    EXPECT_FALSE(ZolvaAdvertisingTrackingEnabled());
    zplatform::GetDeviceProfile() = saved;
    // Reset after the profile is restored, not before. Values such as the vendor identifier are
    // kept once read and would otherwise carry over from this test's profile.
    ResetDeviceInfoForTests();
}

TEST(ShellDeviceInfo, ClearingABackupExclusionThatWasNeverSetFails)
{
    TemporaryFolder folder;
    const std::string file = folder.WriteFile("f", "x");
    // Returns 1 for success and 0 for failure, and the order of calls matters: clearing fails on a
    // fresh file but succeeds once the exclusion has been set. A null path is reported as a
    // failure too.
    EXPECT_EQ(ZolvaSetExcludeFromBackup(file.c_str(), 0), 0);
    EXPECT_EQ(ZolvaSetExcludeFromBackup(file.c_str(), 1), 1);
    EXPECT_EQ(ZolvaSetExcludeFromBackup(file.c_str(), 0), 1);
    EXPECT_EQ(ZolvaSetExcludeFromBackup(nullptr, 1), 0);
}

TEST(ShellScreenManager, SizesFollowRequestsAndTheIdleTimerFollowsTheSleepSetting)
{
    ScreenManagerIPhone screen;
    ZolvaUpdateScreenSize(750, 1334, 1);
    // -1, -1 means that no resolution is requested, so the width is that of the screen size just
    // set, 750.
    SetRequestedRenderingResolution(-1, -1);
    EXPECT_EQ(screen.GetWidth(), 750);
    // Requested wide, 1136 by 640, while the screen is upright at 750 by 1334. The sides are
    // swapped to match the screen, so the width reads 640.
    screen.RequestResolution(1136, 640, 1, 60);
    EXPECT_EQ(screen.GetWidth(), 640);
    EXPECT_EQ(screen.GetHeight(), 1136);
    EXPECT_EQ(screen.GetCurrentResolution().refreshRate, 60);
    // The requested resolution is shared state, so it is cleared again.
    SetRequestedRenderingResolution(-1, -1);
    screen.SetIdleTimeout(-1);
    EXPECT_EQ(screen.GetIdleTimeout(), -1);
    screen.SetIdleTimeout(0);
    // 0 is not kept as given: it reads back as 15, while -1 reads back unchanged.
    EXPECT_EQ(screen.GetIdleTimeout(), 15);
    EXPECT_TRUE(screen.IsFullscreen());
    screen.RequestOrientation(4);
    // The request stays pending until it is reported as handled, which the last line does so that
    // none is left for later code.
    EXPECT_TRUE(ZolvaIsOrientationRequestPending());
    EXPECT_EQ(ZolvaGetRequestedOrientation(), 4);
    ZolvaOrientationRequestHandled();
}

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/Tests/GfxTestWatchdog.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace
{
    // The one-text GLSL ES 3.00 program type the device builds at its ES 3.0 level.
    constexpr int kGlslES3ProgramType = 4;

    // Builds both stages in one text, separated by #ifdef. The fragment stage writes the uniform
    // to its output because a GLSL compiler may drop an unused uniform, and its name would then be
    // missing from the program's parameters.
    std::string ProgramWithUniform(const char* name)
    {
        return std::string("#version 300 es\n#ifdef VERTEX\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = in_POSITION0; }\n#endif\n"
                           "#ifdef FRAGMENT\nuniform mediump vec4 ") +
               name + ";\nlayout(location = 0) out mediump vec4 SV_Target0;\nvoid main() { SV_Target0 = " + name + "; }\n#endif\n";
    }
}

// With threaded rendering, a program made on the main thread is made by the worker that owns the
// OpenGL ES device (its context moved there); two creations in a row each get their own program.
TEST(ShellGpuProgramRequests, ThreadedOpenGLESProgramsComeFromTheWorkerEachToItsOwnCaller)
{
    GfxDeviceGLESDesc desc;
    desc.width = desc.height = 8;
    std::string error;
    // A null result means that the machine has no usable OpenGL ES, which skips the test instead
    // of failing it.
    GfxDeviceGLES* real = GfxDeviceGLES::Create(desc, &error);
    if (real == nullptr)
        GTEST_SKIP() << "no OpenGL ES here: " << error;
    // Declared outside the client's block, so it also covers the creation and the destruction of
    // the client.
    GfxTestWatchdog watchdog("ShellGpuProgramRequests.ThreadedOpenGLES");
    // Different uniform names make the two programs distinguishable by their contents and not just
    // by their addresses.
    const std::string first = ProgramWithUniform("_Color"), second = ProgramWithUniform("_Tint");
    {
        GfxDeviceClient client(real, true, 1 << 20, true);
        GpuProgramCreationRecord infoA, infoB;
        GpuProgram* a = client.CreateGpuProgram(kGlslES3ProgramType, GfxBytes(first.data(), first.size()), infoA);
        GpuProgram* b = client.CreateGpuProgram(kGlslES3ProgramType, GfxBytes(second.data(), second.size()), infoB);
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        EXPECT_NE(a, b);
        auto uniformNames = [](GpuProgram* p) {
            // An unchecked cast, valid because the real device behind the client is the OpenGL ES
            // one.
            return static_cast<GlslGpuProgramGLES*>(p)->GetValueParameterNames();
        };
        // If the two answers were swapped, the pointers would still differ, but this program would
        // report _Tint.
        EXPECT_EQ(uniformNames(a), std::vector<std::string>{"_Color"});
        EXPECT_EQ(uniformNames(b), std::vector<std::string>{"_Tint"});
        // A program that fails to compile comes back as none, and the next one still succeeds.
        const std::string broken = "#version 300 es\n#ifdef VERTEX\nvoid main() { nonsense; }\n#endif\n#ifdef FRAGMENT\nvoid main() {}\n#endif\n";
        GpuProgramCreationRecord infoC, infoD;
        EXPECT_EQ(client.CreateGpuProgram(kGlslES3ProgramType, GfxBytes(broken.data(), broken.size()), infoC), nullptr);
        // Uses the same source as the first program, which still exists, so the only new condition
        // is the failure just before.
        GpuProgram* d = client.CreateGpuProgram(kGlslES3ProgramType, GfxBytes(first.data(), first.size()), infoD);
        EXPECT_NE(d, nullptr);
        client.DestroyGpuProgram(a);
        client.DestroyGpuProgram(b);
        client.DestroyGpuProgram(d);
        client.FinishRendering();
    }
    // The client leaves the real device to its creator.
    real->AcquireThreadOwnership();
    // Comes last, after the client is gone and this thread has taken the context back, because
    // OpenGL ES objects can be released only where their context is current.
    delete real;
}
