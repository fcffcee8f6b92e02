/*
 * Exercises the application shell around the engine: orientation and screen size, keyboard, view
 * controllers, graphics API selection, display surfaces, external screens and notifications. The
 * surface tests share one path: a view's size and scale give the layer size, recreateSurface
 * builds the buffers, BeginFrame clears them, and Present resolves or scales them into a layer
 * that is read back byte by byte. Much of the state is process-wide, such as the rendering back
 * end, the selected API, the main screen, the assertion handlers and the DisplayManager, so tests
 * put back what they change. Pointers to local back ends and devices are uninstalled before those
 * locals die, and controllers leave scope before DisplayManager::Destroy. The two tests that need
 * a real OpenGL ES context skip themselves when none can be created.
 */
#include "Classes/PluginBase/LifeCycleListener.h"
#include "Classes/ShellMain.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/SplashScreen.h"
#include "Classes/UI/ZolvaView.h"
#include "Classes/UI/ZolvaViewControllerBase+iOS.h"
#include "Classes/ZolvaAppController.h"
#include "Classes/Zolva/DisplayManager.h"
#include "Platform/Notifications/PlatformNotification.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/RunLoop.h"
#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"
#include "Runtime/GfxDevice/ColorGamut.h"
#include "Runtime/GfxDevice/PlatformSurfaceDevice.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
    int gBackendsDestroyed = 0;
    struct CountedBackend : CpuRenderingBackend
    {
        ~CountedBackend() override { ++gBackendsDestroyed; }
    };
}

// The flag passed to ReleaseRenderingBackendAtRunEnd decides whether the object is destroyed:
// false raises the count to 1, true leaves it there. The pointer comes back empty either way, so
// the count is what tells the two outcomes apart.
TEST(ShellRunEnd, OnlyARunThatEndsTheProcessLeavesItsBackEndToTheProcess)
{
    gBackendsDestroyed = 0;
    std::unique_ptr<RenderingBackend> backend = std::make_unique<CountedBackend>();
    ReleaseRenderingBackendAtRunEnd(backend, false);
    EXPECT_EQ(backend, nullptr);
    EXPECT_EQ(gBackendsDestroyed, 1);

    // Every back end of a run that ends the process is kept, the second as well as the first.
    for (int i = 0; i < 2; ++i)
    {
        // If the previous release had left the pointer filled, this assignment would destroy the
        // old back end and raise the count, so the final check of 1 also covers the hand-over
        // between the two rounds.
        backend = std::make_unique<CountedBackend>();
        ReleaseRenderingBackendAtRunEnd(backend, true);
        EXPECT_EQ(backend, nullptr);
    }
    EXPECT_EQ(gBackendsDestroyed, 1);
}

TEST(ShellScreenState, ReportedSizesCorrectTheOrientationAndOrientTheRequestedSize)
{
    // A size of 2436 by 1125 is wider than tall and contradicts the portrait orientation 1 passed
    // with it. The size wins: the call returns landscape orientation 3 and stores it for
    // GetSystemOrientation.
    EXPECT_EQ(ZolvaUpdateScreenSize(2436, 1125, 1), 3);
    EXPECT_EQ(GetSystemOrientation(), 3);
    // The request is written for portrait, 640 by 1136, while the screen is now landscape, so it
    // reads back with its sides swapped as 1136 by 640.
    SetRequestedRenderingResolution(640, 1136);
    int w = 0, h = 0;
    ZolvaGetRenderingResolution(&w, &h);
    EXPECT_EQ(w, 1136);
    EXPECT_EQ(h, 640);
    // A request of -1 by -1 drops the explicit resolution, and the rendering size falls back to
    // the reported screen size.
    SetRequestedRenderingResolution(-1, -1);
    ZolvaGetRenderingResolution(&w, &h);
    EXPECT_EQ(w, 2436);
    EXPECT_EQ(h, 1125);
    // Orientation 0 is kept as it is, whatever the aspect.
    EXPECT_EQ(ZolvaUpdateScreenSize(2436, 1125, 0), 0);
    // Autorotation stays requested once the request is handled.
    RequestInterfaceOrientation(5);
    ZolvaOrientationRequestHandled();
    EXPECT_TRUE(ZolvaIsAutoRotationRequested());
    // A fixed orientation replaces the autorotation request. This also leaves the shared request
    // state without autorotation at the end of the test.
    RequestInterfaceOrientation(1);
    ZolvaOrientationRequestHandled();
    EXPECT_FALSE(ZolvaIsAutoRotationRequested());
}

TEST(ShellController, AnOrientationRequestTurnsTheWindowAndTheViewReportsTheNewSizeAndSafeArea)
{
    // The screen is given in points with a scale: 375 by 667 at scale 2 is the 750 by 1334 pixels
    // expected below.
    uikit::Screen::Main().Configure(375, 667, 2);
    // The request is made before the controller exists so that the first root controller is
    // already portrait. Marking it handled after CreateWindowAndViews leaves the later request for
    // orientation 3 as the one that checkOrientationRequest has to act on.
    RequestInterfaceOrientation(1);
    {
        ZolvaAppController controller;
        controller.CreateWindowAndViews();
        ZolvaOrientationRequestHandled();
        ASSERT_NE(controller.rootViewController(), nullptr);
        EXPECT_NE(SplashScreen::Instance(), nullptr);
        EXPECT_EQ(GetSystemScreenWidth(), 750);
        EXPECT_EQ(GetSystemScreenHeight(), 1334);
        EXPECT_EQ(controller.interfaceOrientation(), 1);

        RequestInterfaceOrientation(3);
        // One call has to do the whole turn synchronously: consume the request, swap the root
        // controller, turn the window and report the new size. The checks that follow run no event
        // loop in between.
        controller.checkOrientationRequest();
        EXPECT_FALSE(ZolvaIsOrientationRequestPending());
        EXPECT_EQ(controller.interfaceOrientation(), 3);
        // Supported orientations are bit masks in which orientation n is the bit 1 << n, so a root
        // fixed to orientation 3 answers 8.
        EXPECT_EQ(controller.rootViewController()->supportedInterfaceOrientations(), 8u);
        EXPECT_EQ(GetSystemScreenWidth(), 1334);
        EXPECT_EQ(GetSystemScreenHeight(), 750);
        EXPECT_EQ(GetSystemOrientation(), 3);
        EXPECT_EQ(controller.zolvaView()->contentOrientation(), 3);
        EXPECT_EQ(controller.SupportedInterfaceOrientationsForWindow(controller.window()), 8u | (1u << 3));

        // The insets are in points, in the order top, left, bottom, right. The safe area comes out
        // in pixels as x, y, width, height, measured from the bottom left: x is 44 * 2 = 88, y is
        // the bottom inset 21 * 2 = 42, the width is (667 - 88) * 2 = 1158 and the height (375 -
        // 21) * 2 = 708.
        controller.zolvaView()->SetSafeAreaInsets(uikit::EdgeInsets{0, 44, 21, 44});
        int area[4];
        ZolvaGetSafeArea(area);
        EXPECT_EQ(area[0], 88);
        EXPECT_EQ(area[1], 42);
        EXPECT_EQ(area[2], (667 - 88) * 2);
        EXPECT_EQ(area[3], (375 - 21) * 2);

        // The same orientation again while a fixed controller is root: nothing changes.
        uikit::ViewController* root = controller.rootViewController();
        controller.orientInterface(3);
        // Object identity is compared because a newly made controller for the same orientation
        // would report the same mask and could not be told apart by its answers.
        EXPECT_EQ(controller.rootViewController(), root);
        // The splash screen is reached through a global instance, which the check above found set,
        // so it is taken down here while the controller and its window still exist.
        HideActivityIndicator();
        HideSplashScreen();
    }
    DisplayManager::Destroy();
}

namespace
{
    // Records whether the keyboard counted as rotating while the root controller was swapped.
    class RotationWatchingController : public ZolvaAppController
    {
    public:
        // Gets one entry for each root controller swap, in order, so its length shows how often
        // the hook ran and its values show the keyboard's state at those moments.
        std::vector<bool> rotatingDuringTransition;
        // Runs in the middle of the turn, which is the one point where the Rotating flag can be
        // observed as set; by the time checkOrientationRequest returns it has been cleared again.
        // The hook can also run before a keyboard exists, hence the null check, which records
        // false.
        void willTransitionToViewController(uikit::ViewController*, uikit::ViewController*) override
        {
            KeyboardDelegate* keyboard = KeyboardDelegate::ExistingInstance();
            rotatingDuringTransition.push_back(keyboard != nullptr && keyboard->Rotating());
            // The system keyboard drops below the view mid-turn; that must not count as the user's hide.
            uikit::SystemKeyboard::Get().MoveTo(uikit::MakeRect(0, 2000, 375, 216));
        }
    };
}

TEST(ShellController, AnOrientationChangeKeepsTheShownKeyboardThroughTheTurn)
{
    uikit::Screen::Main().Configure(375, 667, 2);
    uikit::SystemKeyboard::Get().Reset();
    RequestInterfaceOrientation(1);
    {
        RotationWatchingController controller;
        controller.CreateWindowAndViews();
        ZolvaOrientationRequestHandled();
        ZolvaKeyboardCreate(0, 1, 0, 0, 0, "abc", "name", 0);
        ZolvaKeyboardShow();
        // The keyboard's top of 367 plus its height of 300 reaches exactly the bottom edge at 667,
        // which is the frame of a fully shown keyboard.
        uikit::SystemKeyboard::Get().MoveTo(uikit::MakeRect(0, 367, 375, 300));
        KeyboardDelegate& keyboard = KeyboardDelegate::Instance();
        ASSERT_TRUE(keyboard.Active());
        // Drops entries made while the window was first set up, so that the comparison below sees
        // the swaps of this turn alone.
        controller.rotatingDuringTransition.clear();

        RequestInterfaceOrientation(3);
        controller.checkOrientationRequest();
        // Exactly one swap is expected, and the keyboard must already count as rotating when it
        // happens. If the flag were set after the swap, the drop simulated in the hook would be
        // taken for a hide.
        EXPECT_EQ(controller.rotatingDuringTransition, (std::vector<bool>{true}));
        EXPECT_FALSE(keyboard.Rotating());
        EXPECT_TRUE(keyboard.Active());
        EXPECT_FALSE(keyboard.editView()->IsHidden());

        // Outside a turn the same drop hides the input.
        uikit::SystemKeyboard::Get().MoveTo(uikit::MakeRect(0, 2000, 375, 216));
        EXPECT_TRUE(keyboard.editView()->IsHidden());
        // The keyboard delegate and the system keyboard outlive the controller, so both are
        // cleared here; otherwise a later test would start with this one's text input and keyboard
        // frame.
        KeyboardDelegate::DestroyInstance();
        uikit::SystemKeyboard::Get().Reset();
        HideActivityIndicator();
        HideSplashScreen();
    }
    DisplayManager::Destroy();
}

// Two secondary controllers are handed out in turn, so consecutive calls give different objects
// and the third call returns the first again. The raw pointers are reused by the controller and
// therefore must not be deleted by the caller, unlike those from
// createZolvaViewControllerForOrientation.
TEST(ShellController, SecondaryAutorotatingControllersAlternate)
{
    ZolvaAppController controller;
    uikit::ViewController* first = controller.createSecondaryAutorotatingViewController();
    uikit::ViewController* second = controller.createSecondaryAutorotatingViewController();
    uikit::ViewController* third = controller.createSecondaryAutorotatingViewController();
    EXPECT_NE(first, second);
    EXPECT_EQ(first, third);
    // With no window to ask for a root controller, the answer is every orientation: 2 + 4 + 8 + 16
    // = 30.
    EXPECT_EQ(controller.SupportedInterfaceOrientationsForWindow(nullptr), 30u);
}

TEST(ShellController, EachFixedOrientationHasItsOwnControllerClassAndMask)
{
    ZolvaAppController controller;
    struct Case
    {
        int orientation;
        unsigned mask;
    };
    // Portrait, upside down, landscape right, landscape left.
    const Case cases[] = {{1, 2u}, {2, 4u}, {3, 8u}, {4, 16u}};
    for (const Case& c : cases)
    {
        // The factory returns a new controller that belongs to the caller, so it goes into a
        // unique_ptr at once.
        std::unique_ptr<uikit::ViewController> made(controller.createZolvaViewControllerForOrientation(c.orientation));
        ASSERT_NE(made, nullptr) << c.orientation;
        EXPECT_EQ(made->supportedInterfaceOrientations(), c.mask) << c.orientation;
        // The return type is the plain view controller, so the cast is what proves that the object
        // is a fixed-orientation one and gives access to FixedOrientation.
        auto* fixed = dynamic_cast<ZolvaFixedOrientationViewController*>(made.get());
        ASSERT_NE(fixed, nullptr);
        EXPECT_EQ(fixed->FixedOrientation(), c.orientation);
    }
    // The loop would also pass if one class served all four orientations with a stored number.
    // These casts pin down that each orientation has its own class.
    std::unique_ptr<uikit::ViewController> portrait(controller.createZolvaViewControllerForOrientation(1));
    std::unique_ptr<uikit::ViewController> right(controller.createZolvaViewControllerForOrientation(3));
    std::unique_ptr<uikit::ViewController> left(controller.createZolvaViewControllerForOrientation(4));
    std::unique_ptr<uikit::ViewController> down(controller.createZolvaViewControllerForOrientation(2));
    EXPECT_NE(dynamic_cast<ZolvaPortraitOnlyViewController*>(portrait.get()), nullptr);
    EXPECT_NE(dynamic_cast<ZolvaPortraitUpsideDownOnlyViewController*>(down.get()), nullptr);
    EXPECT_NE(dynamic_cast<ZolvaLandscapeRightOnlyViewController*>(right.get()), nullptr);
    EXPECT_NE(dynamic_cast<ZolvaLandscapeLeftOnlyViewController*>(left.get()), nullptr);
    // The fifth, the autorotating one, answers the screen manager's enabled orientations.
    std::unique_ptr<uikit::ViewController> autorotating(controller.createZolvaViewControllerDefault());
    EXPECT_NE(dynamic_cast<ZolvaDefaultViewController*>(autorotating.get()), nullptr);
}

// An attempt compares the window's current orientation with the mask of its root controller and
// turns the window if that bit is missing. The portrait root accepts orientation 1 and nothing
// moves; the landscape left root accepts only 4, so the window goes to 4 and its 320 by 480 bounds
// become 480 by 320.
TEST(ShellController, ARotationAttemptTurnsTheWindowOnlyWhenItsRootRefusesTheCurrentOrientation)
{
    uikit::Window window(uikit::MakeRect(0, 0, 320, 480));
    window.MakeKeyAndVisible();
    window.SetInterfaceOrientation(1);
    ZolvaAppController controller;
    std::unique_ptr<uikit::ViewController> landscapeLeft(controller.createZolvaViewControllerForOrientation(4));
    std::unique_ptr<uikit::ViewController> portrait(controller.createZolvaViewControllerForOrientation(1));

    window.SetRootViewController(portrait.get());
    // The attempt counter is shared by the whole process, so it is compared with its value just
    // before the call and not with a fixed number.
    const int attempts = uikit::ViewController::GetRotationAttemptCount();
    uikit::ViewController::attemptRotationToDeviceOrientation();
    EXPECT_EQ(uikit::ViewController::GetRotationAttemptCount(), attempts + 1);
    EXPECT_EQ(window.GetInterfaceOrientation(), 1);

    window.SetRootViewController(landscapeLeft.get());
    uikit::ViewController::attemptRotationToDeviceOrientation();
    EXPECT_EQ(window.GetInterfaceOrientation(), 4);
    EXPECT_EQ(window.GetBounds().size.width, 480);
    EXPECT_EQ(window.GetBounds().size.height, 320);
    // The window was declared before the controllers and so is destroyed after them. Clearing the
    // root keeps it from holding a pointer to a controller that is already gone.
    window.SetRootViewController(nullptr);
}

TEST(ShellRenderingView, SubviewsThatListenHearEachLayoutAndTheViewAllowsDirectTouches)
{
    // Being a view and a layout listener at once lets the object be added as an ordinary subview.
    // The rendering view then has to find out by itself which of its subviews listen; the plain
    // view beside it shows that others are passed over.
    struct Listener : uikit::View, ZolvaViewLayoutListener
    {
        using uikit::View::View;
        int layouts = 0;
        void onZolvaUpdateViewLayout() override { ++layouts; }
    };
    ZolvaView view(uikit::MakeRect(0, 0, 100, 50), 1);
    Listener listener(uikit::MakeRect(0, 0, 10, 10));
    uikit::View plain(uikit::MakeRect(0, 0, 10, 10));
    view.AddSubview(&plain);
    view.AddSubview(&listener);
    view.layoutSubviews();
    view.layoutSubviews();
    EXPECT_EQ(listener.layouts, 2);
    EXPECT_TRUE(view.IsExclusiveTouch());
    EXPECT_TRUE(view.IsAccessibilityElement());
    // The result is masked with the one trait because the view may carry further traits in the
    // same bit set.
    EXPECT_EQ(view.GetAccessibilityTraits() & uikit::UIAccessibilityTraitAllowsDirectInteraction, uikit::UIAccessibilityTraitAllowsDirectInteraction);
    // The subviews are locals declared after the view and so die before it. They are taken out of
    // the hierarchy first so that the view keeps no pointers to them.
    listener.RemoveFromSuperview();
    plain.RemoveFromSuperview();
}

TEST(ShellDisplaySurface, AMultisampledHalfResolutionFrameIsResolvedAndScaledIntoTheLayer)
{
    uikit::Screen screen;
    // Four by two points at scale 2 give a layer of 8 by 4 pixels, provided the view's own scale
    // factor is set to 2 as well.
    screen.Configure(4, 2, 2);
    uikit::View view(uikit::MakeRect(0, 0, 4, 2));
    view.SetContentScaleFactor(2);
    DisplayConnection display(&screen);
    display.CreateWithWindow(nullptr, &view);
    std::string error;
    // The first three values are samples, width and height: four samples at 4 by 2, half the
    // layer's size in both directions. Present therefore has to do two steps, averaging the
    // samples and then enlarging the result.
    const RenderingSurfaceParams params = {4, 4, 2, 0, 0, 0, 0, 0};
    ASSERT_TRUE(display.recreateSurface(params, error)) << error;
    ZolvaDisplaySurfaceBase& s = display.Surface();
    EXPECT_EQ(s.systemW, 8);
    EXPECT_EQ(s.systemH, 4);
    EXPECT_EQ(s.targetW, 4);
    EXPECT_EQ(s.targetH, 2);
    EXPECT_EQ(s.msaaSamples, 4);
    ASSERT_NE(s.layer, nullptr);
    EXPECT_EQ(s.layer->GetWidth(), 8);

    // A cleared frame reads back as the clear colour everywhere.
    s.clearColor[0] = 51;
    s.clearColor[1] = 102;
    s.clearColor[2] = 153;
    int presents = 0;
    display.SetPresentObserver([&](uikit::LayerStorage&) { ++presents; });
    display.BeginFrame();
    display.Present();
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(s.layer->ReadPixels(pixels));
    // The readback is tightly packed, 8 * 4 pixels of four bytes, which is what makes the index
    // arithmetic of the following checks valid.
    ASSERT_EQ(pixels.size(), 8u * 4 * 4);
    for (size_t i = 0; i < pixels.size(); i += 4)
        ASSERT_EQ(std::vector<uint8_t>(pixels.begin() + i, pixels.begin() + i + 4), (std::vector<uint8_t>{51, 102, 153, 255})) << i / 4;

    // The left two columns: half the samples white, half black; the right two: red.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            for (int k = 0; k < 4; ++k)
            {
                // Sample gives the RGBA bytes of one sample of one pixel, so the frame can be
                // written below pixel level. With two of four samples at 255 and two at 0 the
                // average is 127.5, which is expected to round to 128.
                uint8_t* p = s.engineColorBuffer.Sample(x, y, k);
                const uint8_t v = x < 2 ? (k < 2 ? 255 : 0) : 0;
                p[0] = x < 2 ? v : 255;
                p[1] = p[2] = v;
                p[3] = 255;
            }
    // No BeginFrame before this Present: it would clear the buffer and wipe out the samples just
    // written.
    display.Present();
    ASSERT_TRUE(s.layer->ReadPixels(pixels));
    // Indexes the readback in layer pixels, 8 to a row. Layer pixel (2, 3) comes from rendering
    // pixel (1, 1) and (7, 1) from (3, 0). The checked points keep away from layer columns 3 and
    // 4, where grey and red meet and filtering could mix them.
    auto at = [&](int x, int y) { return std::vector<uint8_t>(pixels.begin() + (y * 8 + x) * 4, pixels.begin() + (y * 8 + x) * 4 + 4); };
    EXPECT_EQ(at(0, 0), (std::vector<uint8_t>{128, 128, 128, 255}));
    EXPECT_EQ(at(2, 3), (std::vector<uint8_t>{128, 128, 128, 255}));
    EXPECT_EQ(at(7, 1), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(presents, 2);
    EXPECT_EQ(s.layer->GetPresentCount(), 2u);

    // A width of 100000 must be refused by a false return with a message naming the size, not by a
    // crash or a silently smaller surface.
    const RenderingSurfaceParams huge = {1, 100000, 2, 0, 0, 0, 0, 0};
    EXPECT_FALSE(display.recreateSurface(huge, error));
    EXPECT_NE(error.find("100000 x 2 pixels"), std::string::npos) << error;
}

namespace
{
    // Counts the pieces each rebuild makes (CPU storage underneath).
    class CountingBackend : public CpuRenderingBackend
    {
    public:
        // Counts calls to Allocate and not constructions, so storage that is kept but given new
        // memory is counted as a rebuilt layer too. The counter lives in the back end and is
        // reached by pointer, which means the back end must outlive every layer it made.
        struct Counting : uikit::CpuLayerStorage
        {
            int* allocations;
            explicit Counting(int* a) : allocations(a) {}
            bool Allocate(int width, int height, std::string& error) override
            {
                ++*allocations;
                return uikit::CpuLayerStorage::Allocate(width, height, error);
            }
        };
        // The lambda captures this while the base is still being constructed, when the counters
        // are not yet initialised. It only takes the address of layers when it is called to make a
        // storage object.
        CountingBackend() : CpuRenderingBackend([this] { return std::make_unique<Counting>(&layers); }) {}
        bool BuildTargetSurface(ZolvaDisplaySurfaceBase& s, std::string& e) override { ++targets; return CpuRenderingBackend::BuildTargetSurface(s, e); }
        bool BuildDepthBuffer(ZolvaDisplaySurfaceBase& s, std::string& e) override { ++depths; return CpuRenderingBackend::BuildDepthBuffer(s, e); }
        // Unlike the target and depth overrides, this one does not pass the call on, so the
        // engine's buffers are counted here but the base class's work for them is not done.
        void BuildEngineBuffers(ZolvaDisplaySurfaceBase&) override { ++engines; }
        // Packs the four counts into a string such as "0111" and sets them back to zero, so each
        // call reports what happened since the previous one. The format has one digit per piece
        // and stays readable only while each count is below ten.
        std::string Take()
        {
            const std::string made = std::to_string(layers) + std::to_string(targets) + std::to_string(depths) + std::to_string(engines);
            layers = targets = depths = engines = 0;
            return made;
        }
        int layers = 0, targets = 0, depths = 0, engines = 0;
    };
}

// Each piece of a surface is made again only when what it depends on changed: the layer with
// the screen, the target with the screen, rendering size, samples or texture cache, the depth
// buffer with the screen, rendering size, samples or depth setting, the engine's buffers with
// the layer or the target.
TEST(ShellDisplaySurface, ARebuildMakesOnlyThePiecesWhoseInputsChanged)
{
    // Declared outside the inner scope so that it outlives the display: layers made through this
    // back end write to its counters, and the display releases its surface through it.
    CountingBackend backend;
    SetRenderingBackend(&backend);
    {
        uikit::Screen screen;
        screen.Configure(4, 2, 2);
        uikit::View view(uikit::MakeRect(0, 0, 4, 2));
        view.SetContentScaleFactor(2);
        DisplayConnection display(&screen);
        display.CreateWithWindow(nullptr, &view);
        std::string error;
        struct Case
        {
            RenderingSurfaceParams params;
            double viewWidth;
            const char* made;    // layer, target, depth and engine rebuilds, in that order
        };
        // The rows build on each other: each expected string describes the change from the row
        // above, so a row cannot be moved or removed without working out the next one again. For
        // example, the third row rebuilds nothing because 4 by 2 points at scale 2 already gave 8
        // by 4 pixels, the size it now asks for explicitly.
        const Case cases[] = {
            {{1, -1, -1, 0, 0, 0, 0, 0}, 4, "1111"},   // first build: everything
            {{1, -1, -1, 0, 0, 0, 0, 0}, 4, "0000"},   // unchanged
            {{1, 8, 4, 0, 0, 0, 0, 0}, 4, "0000"},     // the screen's size given explicitly
            {{1, 4, 2, 0, 0, 0, 0, 0}, 4, "0111"},     // another rendering size
            {{4, 4, 2, 0, 0, 0, 0, 0}, 4, "0111"},     // samples
            {{4, 4, 2, 0, 0, 0, 1, 0}, 4, "0010"},     // depth setting only
            {{4, 4, 2, 0, 0, 0, 1, 1}, 4, "0101"},     // texture cache only
            {{4, 4, 2, 1, 1, 0, 1, 1}, 4, "0000"},     // colour settings need no new buffers
            {{4, 4, 2, 1, 1, 0, 1, 1}, 6, "1111"},     // the screen
            {{4, -1, -1, 1, 1, 0, 1, 1}, 6, "0111"},   // back to the screen's size
        };
        for (const Case& c : cases)
        {
            // Only the width varies. Going from 4 to 6 points widens the layer from 8 to 12
            // pixels, which is the one change in the table that rebuilds the layer after the first
            // build.
            view.SetBounds(uikit::MakeRect(0, 0, c.viewWidth, 2));
            ASSERT_TRUE(display.recreateSurface(c.params, error)) << error;
            EXPECT_EQ(c.made, backend.Take()) << c.params.msaaSampleCount << " " << c.params.renderW << "x" << c.params.renderH << " depth "
                                              << c.params.disableDepthAndStencil << " cache " << c.params.useCVTextureCache << " view " << c.viewWidth;
        }
        // The final state shows that settings are stored even when no buffer is remade: srgb was
        // turned on by a row that rebuilt nothing. The width of 12 is 6 points at scale 2, taken
        // over by the target because the last row asks for -1.
        const ZolvaDisplaySurfaceBase& s = display.Surface();
        EXPECT_EQ(s.systemW, 12);
        EXPECT_EQ(s.targetW, 12);
        EXPECT_EQ(s.msaaSampleCount, 4);
        EXPECT_TRUE(s.srgb);
        EXPECT_EQ(s.engineDepthBuffer, 0) << "no depth buffer";
        // The surface is released while the counting back end is still the installed one, before
        // the line below removes it.
        display.ReleaseResources();
    }
    SetRenderingBackend(nullptr);
}

namespace
{
    // A back end whose contexts exist only for the listed APIs.
    class ListedBackend : public CpuRenderingBackend
    {
    public:
        explicit ListedBackend(std::vector<int> apis) : m_Apis(std::move(apis)) {}
        bool CreateContext(int api, std::string& error) override
        {
            // Recorded before the outcome is known, so refused APIs appear in the list as well and
            // the tests can check the order of attempts.
            tried.push_back(api);
            if (std::find(m_Apis.begin(), m_Apis.end(), api) != m_Apis.end())
                return true;
            // This text reaches the user-visible failure message: the test for a build with no
            // usable API looks for it at the end of that message.
            error = "no context for API " + std::to_string(api);
            return false;
        }
        std::vector<int> tried;

    private:
        std::vector<int> m_Apis;
    };

    // Starts at -1 so that a handler that was never called can be told from a run that ended with
    // status 0 or 1.
    int gExitStatus = -1;
    void RecordExit(int status) { gExitStatus = status; }

    // Runs one selection in isolation: installs the build's renderer list and the back end, clears
    // the current API, lets a fresh controller choose, and returns the choice, or 0 when none
    // could be started. The back end is the caller's local object, so it is uninstalled before
    // returning.
    int SelectWith(const std::vector<int>& buildRenderers, ListedBackend& backend)
    {
        SetBuildGraphicsAPIs(buildRenderers);
        SetRenderingBackend(&backend);
        GetShellState().renderingAPI = 0;
        ZolvaAppController controller;
        controller.SelectRenderingAPI();
        SetRenderingBackend(nullptr);
        ResetBuildGraphicsAPIs();
        // The choice is read after the build list and back end have been taken away, so it has to
        // be a stored result and not something worked out again from them.
        const int selected = ZolvaSelectedRenderingAPI();
        GetShellState().renderingAPI = 0;
        return selected;
    }
}

// Renderer ids of the build are translated to API numbers before the back end is asked: 16 becomes
// 4, 11 becomes 3 and 8 becomes 2. With the list {16, 11} and a back end that takes 2 and 3, API 4
// is tried and refused, then 3 succeeds, giving the attempts {4, 3}.
TEST(ShellApiSelection, TheBuildsListIsWalkedInOrderAndMetalNeedsABackEndThatTakesIt)
{
    // A back end without Metal declines it and the next API of the list is taken.
    ListedBackend both({2, 3});
    EXPECT_EQ(SelectWith({16, 11}, both), 3);
    EXPECT_EQ(both.tried, (std::vector<int>{4, 3}));
    // One with a Metal device keeps it when the build lists it first.
    ListedBackend metal({4, 3});
    EXPECT_EQ(SelectWith({16, 11}, metal), 4);
    EXPECT_EQ(metal.tried, (std::vector<int>{4}));
    // Same back end abilities as before with the list reversed: 3 is chosen although 4 would also
    // work, so the build's order decides and not a built-in preference.
    ListedBackend metalSecond({4, 3});
    EXPECT_EQ(SelectWith({11, 16}, metalSecond), 3);
    ListedBackend onlyTwo({2});
    EXPECT_EQ(SelectWith({11, 8}, onlyTwo), 2);
    EXPECT_EQ(onlyTwo.tried, (std::vector<int>{3, 2}));
    // Only unknown renderer ids: OpenGL ES 2.
    ListedBackend unknown({2, 3});
    EXPECT_EQ(SelectWith({21, 4}, unknown), 2);
}

TEST(ShellApiSelection, NoUsableApiEndsTheRunWithAMessageAndStatusOne)
{
    uikit::Application& app = uikit::Application::Shared();
    app.Reset();
    // The handler replaces the real end of the process. Without it, a failed selection would take
    // the test program down with it.
    app.SetExitHandler(&RecordExit);
    gExitStatus = -1;
    // An empty list makes every CreateContext fail, so the single entry 11 is tried as API 3 and
    // no fallback is left.
    ListedBackend none({});
    testing::internal::CaptureStderr();
    EXPECT_EQ(SelectWith({11}, none), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(gExitStatus, 1);
    EXPECT_NE(err.find("No graphics API of the build can be started (cpu renderer): no context for API 3"), std::string::npos) << err;
    // The application and the main run loop are shared objects that the ended run may have
    // changed, so both are reset; this also gets rid of the recording exit handler.
    app.Reset();
    uikit::RunLoop::Main().Reset();
}

#include "Classes/Zolva/CVTextureCache.h"

TEST(ShellVideoSampling, FramesBecomeTexturesAndThePreviousOneIsFlushed)
{
    // Video sampling is run with API 3 recorded as the shell's current one; the value is put back
    // to 0 on the last line of the test.
    GetShellState().renderingAPI = 3;
    CMVideoSampling sampling;
    InitVideoSampling(&sampling);
    ASSERT_NE(sampling.cvTextureCache, nullptr);
    CVPixelBufferRef frame = CreatePixelBufferForCVTextureCache(2, 1);
    ASSERT_NE(frame, nullptr);
    // Two pixels in the order blue, green, red, alpha. The texture holds them as red, green, blue,
    // alpha, so {1, 2, 3, 4} must arrive as {3, 2, 1, 4}, with alpha staying in place.
    frame->bgra = {1, 2, 3, 4, 5, 6, 7, 8};
    int w = 0, h = 0;
    const uintptr_t first = SampleVideoFrame(&sampling, frame, &w, &h);
    EXPECT_NE(first, 0u);
    EXPECT_EQ(w, 2);
    EXPECT_EQ(h, 1);
    EXPECT_EQ(sampling.cvTextureCacheTexture->rgba, (std::vector<uint8_t>{3, 2, 1, 4, 7, 6, 5, 8}));
    EXPECT_TRUE(sampling.cvTextureCacheTexture->linearFilter);
    // Sampling the same frame again still makes a new texture, with a different id. The cache size
    // of 1 afterwards shows that the first texture was let go, so playing a video does not pile up
    // one texture per frame.
    const uintptr_t second = SampleVideoFrame(&sampling, frame, &w, &h);
    EXPECT_NE(second, first);
    EXPECT_EQ(LastSampledTexture(&sampling), second);
    EXPECT_EQ(sampling.cvTextureCache->textures.size(), 1u);

    // A frame whose rows are shorter than its width is refused with the platform's message.
    auto broken = std::make_shared<CVPixelBuffer>(*frame);
    broken->bytesPerRow = 4;
    testing::internal::CaptureStdout();
    EXPECT_EQ(SampleVideoFrame(&sampling, broken, &w, &h), 0u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error at CVOpenGLESTextureCacheCreateTextureFromImage: -6661\n");
    ReleaseVideoSampling(&sampling);

    // Without a cache: no texture, but the image buffer is kept.
    SetCVTextureCacheFailureForTests(-1, 0);
    testing::internal::CaptureStdout();
    InitVideoSampling(&sampling);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Error at CVOpenGLESTextureCacheCreate: -1\n");
    // After the failed creation the sampling object can still be used: a frame gives texture 0,
    // which stands for no texture, and the object holds on to the frame until
    // ReleaseVideoSampling.
    EXPECT_EQ(SampleVideoFrame(&sampling, frame, &w, &h), 0u);
    EXPECT_EQ(sampling.cvImageBuffer, frame);
    ReleaseVideoSampling(&sampling);
    GetShellState().renderingAPI = 0;
}

#include "Classes/Zolva/GlesHelper.h"
#include "Platform/EGL/EGLContextGLES.h"

#include <GLES3/gl3.h>

TEST(ShellGlesSurface, AMultisampledHalfResolutionFrameIsResolvedAndScaledIntoTheRenderbufferLayer)
{
    GlesRenderingBackend backend;
    std::string error;
    // The context is tried before the back end is installed, so skipping here leaves no global
    // pointer to this local object.
    if (!backend.CreateContext(3, error))
        GTEST_SKIP() << "no OpenGL ES here: " << error;
    SetRenderingBackend(&backend);
    {
        uikit::Screen screen;
        screen.Configure(8, 4, 2);
        uikit::View view(uikit::MakeRect(0, 0, 8, 4));
        view.SetContentScaleFactor(2);
        DisplayConnection display(&screen);
        display.CreateWithWindow(nullptr, &view);
        // The layer is 8 by 4 points at scale 2, that is 16 by 8 pixels, and the rendering size is
        // half of that in each direction with four samples requested.
        const RenderingSurfaceParams params = {4, 8, 4, 0, 0, 0, 0, 0};
        ASSERT_TRUE(display.recreateSurface(params, error)) << error;
        ZolvaDisplaySurfaceBase& s = display.Surface();
        EXPECT_STREQ(s.layer->Kind(), "gles");
        EXPECT_EQ(s.layer->GetWidth(), 16);
        EXPECT_EQ(s.targetW, 8);
        // OpenGL ES implementations may pick another sample count than the one requested, so the
        // test asks only for more than one.
        EXPECT_GT(s.msaaSamples, 1);

        // A cleared frame reads back as the clear colour everywhere.
        s.clearColor[0] = 51;
        s.clearColor[1] = 102;
        s.clearColor[2] = 153;
        display.BeginFrame();
        display.Present();
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(s.layer->ReadPixels(pixels));
        ASSERT_EQ(pixels.size(), 16u * 8 * 4);
        for (size_t i = 0; i < pixels.size(); i += 4)
            ASSERT_EQ(std::vector<uint8_t>(pixels.begin() + i, pixels.begin() + i + 4), (std::vector<uint8_t>{51, 102, 153, 255})) << i / 4;

        // Red, with the left half of the rendering size white (a scissored clear).
        s.clearColor[0] = 255;
        s.clearColor[1] = s.clearColor[2] = 0;
        display.BeginFrame();
        // The entry points are looked up at run time through the platform's context class, so this
        // test calls OpenGL ES without linking to the functions directly.
        auto enable = reinterpret_cast<void (*)(GLenum)>(zplatform::EGLContextGLES::GetProcAddress("glEnable"));
        auto scissor = reinterpret_cast<void (*)(GLint, GLint, GLsizei, GLsizei)>(zplatform::EGLContextGLES::GetProcAddress("glScissor"));
        auto clearColor = reinterpret_cast<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)>(zplatform::EGLContextGLES::GetProcAddress("glClearColor"));
        auto clear = reinterpret_cast<void (*)(GLbitfield)>(zplatform::EGLContextGLES::GetProcAddress("glClear"));
        // The scissor test stays enabled when Present is called. The right half must nevertheless
        // show this frame's red and not the previous frame's colour, so presenting must cover the
        // whole layer whatever scissor the frame left behind.
        enable(GL_SCISSOR_TEST);
        // Four of the eight rendering columns are cleared to white, which become columns 0 to 7 of
        // the 16 pixel wide layer.
        scissor(0, 0, 4, 4);
        clearColor(1, 1, 1, 1);
        clear(GL_COLOR_BUFFER_BIT);
        display.Present();
        ASSERT_TRUE(s.layer->ReadPixels(pixels));
        auto at = [&](int x, int y) { return std::vector<uint8_t>(pixels.begin() + (y * 16 + x) * 4, pixels.begin() + (y * 16 + x) * 4 + 4); };
        EXPECT_EQ(at(0, 0), (std::vector<uint8_t>{255, 255, 255, 255}));
        EXPECT_EQ(at(5, 7), (std::vector<uint8_t>{255, 255, 255, 255}));
        EXPECT_EQ(at(15, 3), (std::vector<uint8_t>{255, 0, 0, 255}));
        EXPECT_EQ(at(10, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
        // The boundary is filtered: between white and red.
        const std::vector<uint8_t> edge = at(8, 4);
        // The centre of layer column 8 falls at 8.5 / 2 = 4.25 in rendering columns, so linear
        // filtering takes about a quarter from white column 3 and the rest from red column 4. Only
        // the open range is checked because rounding differs between implementations.
        EXPECT_GT(edge[1], 0);
        EXPECT_LT(edge[1], 255);
        EXPECT_EQ(s.layer->GetPresentCount(), 2u);
        display.ReleaseResources();
    }
    SetRenderingBackend(nullptr);
}

#include "PlatformDependent/iPhonePlayer/GraphicsGlue.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/Math/Color.h"

namespace
{
    // The context callback is a plain function pointer without a user argument, so the back end
    // has to be reached through this global. It must be set before the callback can be called,
    // since DeviceTestContext does not check for null.
    GlesRenderingBackend* gDeviceTestBackend = nullptr;
    void* DeviceTestContext() { return gDeviceTestBackend->NativeContext(); }

    // What is attached to the bound draw framebuffer at an attachment point (GL_NONE: nothing).
    GLint AttachmentType(GLuint framebuffer, GLenum attachment)
    {
        auto bind = reinterpret_cast<void (*)(GLenum, GLuint)>(zplatform::EGLContextGLES::GetProcAddress("glBindFramebuffer"));
        auto query = reinterpret_cast<void (*)(GLenum, GLenum, GLenum, GLint*)>(zplatform::EGLContextGLES::GetProcAddress("glGetFramebufferAttachmentParameteriv"));
        // The start value of -1 keeps a query that wrote no result apart from GL_NONE, which is 0
        // and a valid answer.
        GLint type = -1;
        bind(GL_DRAW_FRAMEBUFFER, framebuffer);
        query(GL_DRAW_FRAMEBUFFER, attachment, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
        return type;
    }
}

// The engine's OpenGL ES device is made on the shell's context and renders into the main
// display's surface: what it draws is what the layer presents, resolved and scaled.
TEST(ShellGlesDevice, TheEnginesDeviceRunsOnTheShellContextAndItsFramesAreWhatThePresentShows)
{
    GlesRenderingBackend backend;
    std::string error;
    if (!backend.CreateContext(3, error))
        GTEST_SKIP() << "no OpenGL ES here: " << error;
    SetRenderingBackend(&backend);
    ZolvaSetRenderingAPI(3);
    GetShellState().renderingAPI = 3;
    // The selection keeps the OpenGL ES context; there are no Metal objects.
    EXPECT_EQ(ZolvaGetEAGLContext(), backend.GetContext());
    EXPECT_EQ(ZolvaGetMetalDevice(), nullptr);
    EXPECT_EQ(ZolvaMainDisplayCommandQueue(), nullptr);
    // The order matters from here: the global back end first, then the callback that reads it,
    // then the graphics glue, and only then initializeGfxDevice, which has to find the shell's
    // context through them.
    gDeviceTestBackend = &backend;
    ShellGraphicsCallbacks callbacks = {};
    callbacks.mainDisplayContext = &DeviceTestContext;
    SetShellGraphicsCallbacks(&callbacks);
    InstallGraphicsGlue(true);
    ASSERT_TRUE(GetPlayerServices().initializeGfxDevice());
    GfxDeviceGLES* device = GetShellGlesDevice();
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->GetContext(), backend.GetContext());
    EXPECT_TRUE(GlesDeviceRanOnShellContext());
    // The blit program is the platform layer's present blitter; it encodes sRGB only for a linear
    // colour space. Releasing it deletes its GL program.
    GlesBlitProgram* blit = GlesGetBlitProgram();
    ASSERT_NE(blit, nullptr);
    EXPECT_EQ(blit->blitter, GetPresentBlitter());
    EXPECT_EQ(blit->built, 1);
    EXPECT_EQ(blit->srgbConvert, 0);
    const uint32_t firstProgram = blit->blitter->program;
    EXPECT_EQ(device->GetApi().gl.glIsProgram(firstProgram), GL_TRUE);
    SetActiveColorSpaceQuery([] { return 1; });
    EXPECT_EQ(GlesGetBlitProgram()->srgbConvert, 0) << "built once until released";
    // In OpenGL ES a program that is still current is only marked for deletion and continues to
    // count as a program. The check that glIsProgram turns false therefore also shows that it was
    // no longer in use.
    GlesReleaseBlitProgram();
    EXPECT_EQ(device->GetApi().gl.glIsProgram(firstProgram), GL_FALSE);
    EXPECT_EQ(GlesGetBlitProgram()->srgbConvert, 1);
    SetActiveColorSpaceQuery(nullptr);
    // Drops the program built with sRGB conversion; otherwise the frames presented below would be
    // encoded and the exact colour checks would fail.
    GlesReleaseBlitProgram();
    // The engine's device renders into the main display, so the shared main screen has to be
    // resized for this test. Its bounds and scale are kept here and put back before the device is
    // destroyed.
    const uikit::Rect mainBounds = uikit::Screen::Main().GetBounds();
    const double mainScale = uikit::Screen::Main().GetScale();
    {
        uikit::Screen::Main().Configure(8, 4, 2);
        uikit::View view(uikit::MakeRect(0, 0, 8, 4));
        view.SetContentScaleFactor(2);
        DisplayConnection display(&uikit::Screen::Main());
        display.CreateWithWindow(nullptr, &view);
        ASSERT_TRUE(display.recreateSurface({4, 8, 4, 0, 0, 0, 0, 0}, error)) << error;
        ZolvaDisplaySurfaceBase& s = display.Surface();
        // The device's back buffer is the surface's rendering-size, multisampled colour buffer.
        EXPECT_EQ(device->GetBackBufferColor()->width, 8);
        EXPECT_EQ(device->GetBackBufferColor()->height, 4);
        EXPECT_EQ(device->GetBackBufferColor()->samples, s.msaaSamples);
        EXPECT_GT(s.msaaSamples, 1);
        const GLuint framebuffer = device->GetDefaultFramebuffer();
        ASSERT_NE(framebuffer, 0u);
        // Depth and stencil share one packed renderbuffer on that framebuffer.
        EXPECT_EQ(s.depthFormat, (uint32_t)GL_DEPTH24_STENCIL8);
        EXPECT_EQ(AttachmentType(framebuffer, GL_DEPTH_ATTACHMENT), GL_RENDERBUFFER);
        EXPECT_EQ(AttachmentType(framebuffer, GL_STENCIL_ATTACHMENT), GL_RENDERBUFFER);
        // The attachment queries above changed the framebuffer binding without the device knowing,
        // so its cached state is thrown away before it renders.
        device->InvalidateState();

        // The frame starts with the device's clear; the device then clears the left half white.
        s.clearColor[0] = 51;
        s.clearColor[1] = 102;
        s.clearColor[2] = 153;
        const uint64_t clears = GetGlesDeviceClearCount();
        display.BeginFrame();
        EXPECT_EQ(GetGlesDeviceClearCount(), clears + 1);
        EXPECT_TRUE(device->IsInsideFrame());
        // The rectangle is in rendering pixels: 4 of 8 columns, which cover columns 0 to 7 of the
        // layer. The points checked afterwards stay clear of columns 7 and 8, where filtering
        // mixes the two colours.
        device->SetScissorRect({0, 0, 4, 4});
        device->Clear(kGfxClearColor, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
        // The engine's present closes the device's frame and reaches the display.
        GlesPresentFrame();
        EXPECT_FALSE(device->IsInsideFrame());
        display.Present();
        std::vector<uint8_t> pixels;
        ASSERT_TRUE(s.layer->ReadPixels(pixels));
        ASSERT_EQ(pixels.size(), 16u * 8 * 4);
        auto at = [&](int x, int y) { return std::vector<uint8_t>(pixels.begin() + (y * 16 + x) * 4, pixels.begin() + (y * 16 + x) * 4 + 4); };
        EXPECT_EQ(at(0, 0), (std::vector<uint8_t>{255, 255, 255, 255}));
        EXPECT_EQ(at(6, 7), (std::vector<uint8_t>{255, 255, 255, 255}));
        EXPECT_EQ(at(15, 0), (std::vector<uint8_t>{51, 102, 153, 255}));
        EXPECT_EQ(at(10, 7), (std::vector<uint8_t>{51, 102, 153, 255}));
        // The 8x4 frame reached the 16x8 layer through the device's blit program.
        EXPECT_EQ(backend.ProgramBlits(), 1u);

        // A second frame after the shell's own GL work (resolve and readback): the device's state
        // cache was dropped, so its clear still reaches the whole buffer.
        s.clearColor[0] = 10;
        display.BeginFrame();
        display.Present();
        ASSERT_TRUE(s.layer->ReadPixels(pixels));
        EXPECT_EQ(at(0, 0), (std::vector<uint8_t>{10, 102, 153, 255}));
        EXPECT_EQ(at(15, 7), (std::vector<uint8_t>{10, 102, 153, 255}));
        EXPECT_EQ(backend.ProgramBlits(), 2u);

        // In the linear colour space the blit program encodes the frame to sRGB on the way.
        SetActiveColorSpaceQuery([] { return 1; });
        // The conversion flag is fixed when the program is built, so the old program has to go
        // before the new colour space has any effect on a present.
        GlesReleaseBlitProgram();
        display.BeginFrame();
        display.Present();
        ASSERT_TRUE(s.layer->ReadPixels(pixels));
        const std::vector<uint8_t> encoded = at(3, 2);
        // The sRGB curve applied to the clear colour 10, 102, 153: for instance 102 / 255 = 0.4
        // encodes to about 0.665, which is 170. Alpha is not encoded. The tolerance of 2 allows
        // for rounding in the shader and in the buffer.
        const int expected[4] = {56, 170, 203, 255};
        for (int c = 0; c < 4; ++c)
            EXPECT_NEAR(encoded[c], expected[c], 2) << "channel " << c;
        SetActiveColorSpaceQuery(nullptr);
        GlesReleaseBlitProgram();

        // The rendering size of the screen without MSAA: the device renders straight into the
        // layer's framebuffer (depth and stencil on it) and nothing is copied at present.
        ASSERT_TRUE(display.recreateSurface({1, -1, -1, 0, 0, 0, 0, 0}, error)) << error;
        EXPECT_EQ(device->GetBackBufferColor()->width, 16);
        EXPECT_EQ(device->GetBackBufferColor()->samples, 1);
        EXPECT_EQ(AttachmentType(device->GetDefaultFramebuffer(), GL_COLOR_ATTACHMENT0), GL_RENDERBUFFER);
        EXPECT_EQ(AttachmentType(device->GetDefaultFramebuffer(), GL_DEPTH_ATTACHMENT), GL_RENDERBUFFER);
        device->InvalidateState();
        // Both blit counters run on for the life of the back end, so the following checks compare
        // against these starting values.
        const uint64_t programBlits = backend.ProgramBlits(), framebufferBlits = backend.FramebufferBlits();
        s.clearColor[0] = 51;
        display.BeginFrame();
        // The bottom-left quarter (GL rows count from the bottom; the readback is top row first).
        device->SetScissorRect({0, 0, 8, 4});
        device->Clear(kGfxClearColor, ColorRGBAf(1, 1, 1, 1), 1.0f, 0);
        GlesPresentFrame();
        display.Present();
        EXPECT_EQ(backend.ProgramBlits(), programBlits);
        EXPECT_EQ(backend.FramebufferBlits(), framebufferBlits);
        ASSERT_TRUE(s.layer->ReadPixels(pixels));
        EXPECT_EQ(at(0, 0), (std::vector<uint8_t>{51, 102, 153, 255})) << "top left: outside the scissor";
        EXPECT_EQ(at(7, 3), (std::vector<uint8_t>{51, 102, 153, 255}));
        EXPECT_EQ(at(0, 7), (std::vector<uint8_t>{255, 255, 255, 255})) << "bottom left quarter: the device's white";
        EXPECT_EQ(at(7, 4), (std::vector<uint8_t>{255, 255, 255, 255}));
        EXPECT_EQ(at(8, 7), (std::vector<uint8_t>{51, 102, 153, 255}));
        // MSAA at the screen's size: resolved straight into the layer, one blit, no program.
        ASSERT_TRUE(display.recreateSurface({4, -1, -1, 0, 0, 0, 0, 0}, error)) << error;
        EXPECT_NE(device->GetBackBufferColor()->samples, 1);
        device->InvalidateState();
        display.BeginFrame();
        GlesPresentFrame();
        display.Present();
        EXPECT_EQ(backend.ProgramBlits(), programBlits);
        EXPECT_EQ(backend.FramebufferBlits(), framebufferBlits + 1);
        ASSERT_TRUE(s.layer->ReadPixels(pixels));
        EXPECT_EQ(at(15, 7), (std::vector<uint8_t>{51, 102, 153, 255}));

        // Without depth and stencil the rebuilt buffer has neither, and the device follows it.
        ASSERT_TRUE(display.recreateSurface({0, 4, 2, 0, 0, 0, 1, 0}, error)) << error;
        EXPECT_EQ(s.depthFormat, 0u);
        EXPECT_EQ(device->GetBackBufferColor()->width, 4);
        EXPECT_EQ(device->GetBackBufferColor()->samples, 1);
        EXPECT_EQ(AttachmentType(device->GetDefaultFramebuffer(), GL_DEPTH_ATTACHMENT), GL_NONE);
        EXPECT_EQ(AttachmentType(device->GetDefaultFramebuffer(), GL_STENCIL_ATTACHMENT), GL_NONE);
        device->InvalidateState();
        display.ReleaseResources();
    }
    // Teardown undoes the setup in reverse: the device goes while the context and callbacks are
    // still in place, and it takes the blit program with it. The global back end pointer is
    // cleared last because the context callback reads it without a check.
    uikit::Screen::Main().Configure(mainBounds.size.width, mainBounds.size.height, mainScale);
    GetPlayerServices().destroyGfxDevice();
    EXPECT_EQ(GetShellGlesDevice(), nullptr);
    EXPECT_EQ(GlesGetBlitProgram(), nullptr);
    InstallGraphicsGlue(false);
    SetShellGraphicsCallbacks(nullptr);
    ZolvaSetRenderingAPI(0);
    GetShellState().renderingAPI = 0;
    SetRenderingBackend(nullptr);
    gDeviceTestBackend = nullptr;
}

#include "Classes/ShellAssert.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceGlue.h"

namespace
{
    std::vector<std::string> gDisplayAssertions;
    void RecordDisplayAssertion(const char*, const char* text) { gDisplayAssertions.push_back(text); }
    std::vector<void*> gDisconnectedDisplays;
    void RecordDisconnectedDisplay(void* display, RenderSurfaceBase*) { gDisconnectedDisplays.push_back(display); }
}

// External screens come and go through the platform's screen notifications: listed to the engine
// at once, given a window, view and surface only when the engine asks for their size, presented
// with the main display, released when they go.
TEST(ShellDisplayManager, AnExternalScreenIsListedAtOnceAndRendersOnlyOnceTheEngineAsksItsSize)
{
    // The manager and the engine's display list may hold entries from earlier tests, and the
    // counts below are absolute, so both start from scratch.
    DisplayManager::Destroy();
    ResetDisplayListForTests();
    gDisplayAssertions.clear();
    gDisconnectedDisplays.clear();
    SetShellAssertionHandler(&RecordDisplayAssertion);
    SetDisplayDisconnectedHandler(&RecordDisconnectedDisplay);
    ZolvaSetRenderingAPI(2);
    DisplayManager::Initialize();
    DisplayManager& manager = DisplayManager::Instance();
    manager.UpdateDisplayListCacheInZolva();
    int visited = 0;
    // The counter is never reset, so the later expected values are running totals.
    auto count = [&visited](DisplayConnection&) { ++visited; };
    EXPECT_EQ(ZolvaDisplayCount(), 1u);
    EXPECT_EQ(ZolvaGetDisplayCount(), 1);
    manager.EnumerateNonMainDisplays(count);
    EXPECT_EQ(visited, 0);

    uikit::Screen* external = uikit::Screen::Connect(320, 180, 2);
    DisplayConnection* display = manager.Display(external);
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(ZolvaDisplayCount(), 2u);
    EXPECT_EQ(ZolvaGetDisplayCount(), 2);
    EXPECT_EQ(display->GetView(), nullptr);
    EXPECT_FALSE(display->HasSurface());
    // Both calls run while no display has a surface and must get through without one. The
    // enumeration that follows visits nothing even though two displays are listed, so being listed
    // is not enough to be enumerated.
    manager.StartFrameRendering();
    manager.Present();
    manager.EnumerateDisplays(count);
    EXPECT_EQ(visited, 0);

    // The engine asks for the display's size: window, view (at the screen's scale) and surface appear.
    const DisplayInfo* info = ZolvaGetDisplayInfo(1);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->handle, display);
    EXPECT_EQ(info->width, 640);
    EXPECT_EQ(info->height, 360);
    ASSERT_NE(display->GetView(), nullptr);
    EXPECT_EQ(display->GetView()->GetContentScaleFactor(), 2);
    EXPECT_FALSE(display->GetWindow()->IsHidden());
    ASSERT_TRUE(display->HasSurface());
    manager.EnumerateNonMainDisplays(count);
    EXPECT_EQ(visited, 1);

    // Its frames start cleared and are presented with the main display's.
    display->Surface().clearColor[1] = 200;
    manager.StartFrameRendering();
    manager.Present();
    EXPECT_EQ(display->Surface().layer->GetPresentCount(), 1u);
    std::vector<uint8_t> pixels;
    ASSERT_TRUE(display->Surface().layer->ReadPixels(pixels));
    ASSERT_EQ(pixels.size(), 640u * 360 * 4);
    // The last pixel of the buffer is checked, so the clear must have reached the far corner of
    // the 640 by 360 layer.
    EXPECT_EQ(std::vector<uint8_t>(pixels.end() - 4, pixels.end()), (std::vector<uint8_t>{0, 200, 0, 255}));

    // A rendering resolution takes effect after the next present, not before.
    display->RequestRenderingResolution(160, 90);
    int w = 0, h = 0;
    ZolvaDisplayRenderingSize(external, &w, &h);
    EXPECT_EQ(w, 640);
    manager.Present();
    ZolvaDisplayRenderingSize(external, &w, &h);
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 90);
    // Only the rendering size changed. The system size stays at the screen's own pixels, so the
    // smaller image is scaled up when presented.
    ZolvaDisplaySystemSize(external, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);
    // The engine reaches the same sizes through the display's listed handle.
    EXPECT_TRUE(ZolvaDisplayRenderingResolution(display, &w, &h));
    EXPECT_EQ(w, 160);
    EXPECT_EQ(h, 90);
    EXPECT_TRUE(ZolvaDisplaySystemResolution(display, &w, &h));
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 360);

    // Programming errors are reported and change nothing.
    display->CreateView(true);
    manager.MainDisplay()->CreateView(true);
    DisplayManager::Initialize();
    EXPECT_EQ(&DisplayManager::Instance(), &manager);
    EXPECT_EQ(gDisplayAssertions, (std::vector<std::string>{"DisplayConnection for mainScreen should be created with createWithWindow:andView:",
                                                            "[DisplayManager Initialize] called after creating handler"}));

    // The engine's list holds the main screen and seven others at most.
    std::vector<uikit::Screen*> more;
    // Eight more screens on top of the main and the first external one make 10 connections. The
    // manager tracks them all, while the list passed to the engine stops at 8.
    for (int i = 0; i < 8; ++i)
        more.push_back(uikit::Screen::Connect(10, 10, 1));
    EXPECT_EQ(ZolvaDisplayCount(), 10u);
    EXPECT_EQ(ZolvaGetDisplayCount(), 8);
    for (uikit::Screen* screen : more)
        uikit::Screen::Disconnect(screen);
    EXPECT_EQ(ZolvaDisplayCount(), 2u);
    // Screens without a surface go without the engine hearing of buffers.
    EXPECT_TRUE(gDisconnectedDisplays.empty());

    // Disconnecting while rendering: the engine drops the display's buffers, the list shrinks.
    uikit::Screen::Disconnect(external);
    // After the disconnect, display and external are used only as addresses to compare or look up.
    // The objects behind them must not be touched any more.
    EXPECT_EQ(gDisconnectedDisplays, (std::vector<void*>{display}));
    EXPECT_EQ(ZolvaDisplayCount(), 1u);
    EXPECT_EQ(ZolvaGetDisplayInfo(1), nullptr);
    EXPECT_EQ(manager.Display(external), nullptr);

    // The handlers are removed before the manager is destroyed, so the teardown adds nothing to
    // the recorded lists.
    SetShellAssertionHandler(nullptr);
    SetDisplayDisconnectedHandler(nullptr);
    DisplayManager::Destroy();
    ResetDisplayListForTests();
    ZolvaSetRenderingAPI(0);
}

#include "Runtime/Math/Color.h"

namespace
{
    // The installed query reads this variable, so the test can switch the colour space in the
    // middle of a run without installing another function; 1 means linear.
    int gTestColorSpace = 0;
    int TestColorSpace() { return gTestColorSpace; }
}

// The main surface is rebuilt when the player's colour space changes: sRGB for linear. The
// colour buffer itself keeps its format on this API; the flag is kept for the device's present.
TEST(ShellDisplaySurface, TheMainSurfaceFollowsTheLinearColourSpaceAndIsNotRebuiltWithoutAChange)
{
    uikit::Screen::Main().Configure(40, 30, 1);
    ZolvaSetRenderingAPI(2);
    SetActiveColorSpaceQuery(&TestColorSpace);
    gTestColorSpace = 1;
    {
        ZolvaAppController controller;
        controller.CreateWindowAndViews();
        // The engine's gamut choice sees the main screen's P3 setting.
        uikit::Screen::Main().SetShowsP3(true);
        EXPECT_TRUE(IsDisplayP3Screen());
        uikit::Screen::Main().SetShowsP3(false);
        EXPECT_FALSE(IsDisplayP3Screen());
        // No engine is started here, so the flag that says graphics are initialised is set by hand
        // for the surface calls and cleared again before the resources are released.
        GetShellState().gfxInited = true;
        DisplayConnection* main = DisplayManager::Instance().MainDisplay();
        main->InitRendering();
        controller.zolvaView()->recreateRenderingSurfaceIfNeeded();
        ZolvaDisplaySurfaceBase& s = main->Surface();
        EXPECT_TRUE(s.srgb);
        EXPECT_FALSE(s.wideColor);
        EXPECT_EQ(s.targetW, 40);
        // The address of the pixel storage serves as the sign of a rebuild: if the second call
        // made the buffer again, it would be expected to move.
        const uint8_t* buffer = s.engineColorBuffer.rgba.data();
        ASSERT_NE(buffer, nullptr);
        controller.zolvaView()->recreateRenderingSurfaceIfNeeded();
        EXPECT_EQ(s.engineColorBuffer.rgba.data(), buffer);
        gTestColorSpace = 0;
        // The changed colour space alone must be noticed by this call, as neither the size nor the
        // scale is different from before.
        controller.zolvaView()->recreateRenderingSurfaceIfNeeded();
        EXPECT_FALSE(s.srgb);
        GetShellState().gfxInited = false;
        main->ReleaseResources();
        HideActivityIndicator();
        HideSplashScreen();
    }
    DisplayManager::Destroy();
    SetActiveColorSpaceQuery(nullptr);
    SetDisplayP3ScreenQuery(nullptr);
    ZolvaSetRenderingAPI(0);
    // Puts the main screen back to the 375 by 667 points at scale 2 that other tests here use,
    // since the 40 by 30 size would otherwise stay.
    uikit::Screen::Main().Configure(375, 667, 2);
}

namespace
{
    // Stands in for the platform's surface device and counts FinishRendering calls, the point
    // where a turn flushes drawing that is still pending.
    class FlushCountingSurfaceDevice : public PlatformSurfaceDevice
    {
    public:
        void FinishRendering() override { ++flushes; }
        int flushes = 0;
    };
}

TEST(ShellController, ATurnFlushesPendingRenderingOnlyOnceTheEngineRuns)
{
    uikit::Screen::Main().Configure(375, 667, 2);
    FlushCountingSurfaceDevice device;
    SetPlatformSurfaceDevice(&device);
    // The ready flag belongs to the shell as a whole, so its value is kept and put back after the
    // controller is gone.
    const bool wasReady = GetShellState().zolvaAppReady;
    {
        RequestInterfaceOrientation(1);
        ZolvaAppController controller;
        controller.CreateWindowAndViews();
        ZolvaOrientationRequestHandled();
        GetShellState().zolvaAppReady = false;
        controller.orientInterface(3);
        EXPECT_EQ(0, device.flushes) << "nothing is drawn before the engine is ready";
        GetShellState().zolvaAppReady = true;
        // Orientation 4 is used and not 3 again, because asking for the orientation already shown
        // changes nothing and would give no turn to count.
        controller.orientInterface(4);
        EXPECT_EQ(1, device.flushes);
        EXPECT_EQ(4, controller.interfaceOrientation());
        HideActivityIndicator();
        HideSplashScreen();
    }
    GetShellState().zolvaAppReady = wasReady;
    // The device is a local object, so the global pointer to it is cleared before the function
    // ends.
    SetPlatformSurfaceDevice(nullptr);
    DisplayManager::Destroy();
}

TEST(ShellController, AReceivedLocalNotificationIsPostedAndKeptInTheEnginesList)
{
    ZolvaClearReceivedLocalNotificationsForTests();
    std::vector<const void*> posted;
    // The address of the vector identifies the observer and is used again to remove it. The lambda
    // writes to that vector by reference, so the removal must happen before the vector goes out of
    // scope.
    uikit::NotificationCenter::Default().AddObserver(&posted, kZolvaDidReceiveLocalNotification, nullptr,
                                                     [&posted](const uikit::Notification& n) { posted.push_back(n.userInfo != nullptr ? n.userInfo->object : nullptr); });
    {
        ZolvaAppController controller;
        zplatform::PlatformNotification* first = zplatform::PlatformNotification::Create("Lesson ready", 0);
        zplatform::PlatformNotification* second = zplatform::PlatformNotification::Create("Quiz tomorrow", 60);
        controller.application_didReceiveLocalNotification(uikit::Application::Shared(), first);
        controller.application_didReceiveLocalNotification(uikit::Application::Shared(), second);
        // The posted user info carries the notification object itself, so pointers are compared,
        // in the order of arrival.
        EXPECT_EQ((std::vector<const void*>{first, second}), posted);
        // The list keeps its own references, in arrival order.
        first->Release();
        second->Release();
        ASSERT_EQ(2, ZolvaGetReceivedLocalNotificationCount());
        EXPECT_EQ("Lesson ready", ZolvaGetReceivedLocalNotification(0)->GetAlertBody());
        EXPECT_EQ("Quiz tomorrow", ZolvaGetReceivedLocalNotification(1)->GetAlertBody());
    }
    uikit::NotificationCenter::Default().RemoveObserver(&posted);
    ZolvaClearReceivedLocalNotificationsForTests();
}

namespace
{
    std::vector<std::string> gControllerAssertions;
    // Joins source and text with a colon so that one comparison covers where a message was
    // reported from as well as its wording.
    void RecordControllerAssertion(const char* source, const char* text) { gControllerAssertions.push_back(std::string(source) + ": " + text); }

    // A subclass written for the controller's former override points.
    class ControllerWithRemovedOverrides : public ZolvaAppController
    {
    public:
        ZolvaView* createZolvaViewImpl() { return nullptr; }
        void createViewHierarchyImpl() {}
        void createViewHierarchy() {}
    };
    // Implements a single one of the three names, to show that each name is checked separately and
    // that only the matching message appears.
    class ControllerWithOneRemovedOverride : public ZolvaAppController
    {
    public:
        void createViewHierarchy() {}
    };
}

TEST(ShellController, ASubclassStillImplementingRemovedOverridePointsIsReportedWhenMade)
{
    gControllerAssertions.clear();
    SetShellAssertionHandler(&RecordControllerAssertion);
    {
        std::unique_ptr<ZolvaAppController> plain = ZolvaAppController::Create<ZolvaAppController>();
        EXPECT_EQ(GetAppController(), plain.get()) << "the made controller is the global one";
        EXPECT_TRUE(gControllerAssertions.empty());
    }
    {
        std::unique_ptr<ControllerWithRemovedOverrides> old = ZolvaAppController::Create<ControllerWithRemovedOverrides>();
        EXPECT_EQ(GetAppController(), old.get());
    }
    EXPECT_EQ(gControllerAssertions,
              (std::vector<std::string>{
                  "Classes/ZolvaAppController: createZolvaViewImpl is deprecated and will not be called. Override createZolvaView",
                  "Classes/ZolvaAppController: createViewHierarchyImpl is deprecated and will not be called. Override willStartWithViewController",
                  "Classes/ZolvaAppController: createViewHierarchy is deprecated and will not be implemented. Use createUI"}));
    gControllerAssertions.clear();
    // The returned controller is dropped at once. The reports are made while it is being created,
    // so it does not need to be kept.
    ZolvaAppController::Create<ControllerWithOneRemovedOverride>();
    EXPECT_EQ(gControllerAssertions,
              (std::vector<std::string>{"Classes/ZolvaAppController: createViewHierarchy is deprecated and will not be implemented. Use createUI"}));
    SetShellAssertionHandler(nullptr);
    gControllerAssertions.clear();
}

TEST(ShellLaunch, ALocalNotificationInTheLaunchOptionsReachesTheEnginesListOnly)
{
    zplatform::PlatformNotification* notification = zplatform::PlatformNotification::Create("launched for this", 0.0);
    // The count is taken as a starting point, so the checks hold whatever the list already
    // contains.
    const int before = ZolvaGetReceivedLocalNotificationCount();
    // Other keys and an empty set hand nothing over.
    uikit::LaunchOptions none;
    ZolvaAppController::ReceiveLaunchNotification(none);
    uikit::LaunchOptions otherKey;
    // The same notification is offered under a different key, so a changed count could come only
    // from ignoring the key.
    otherKey.notifications["UIApplicationLaunchOptionsRemoteNotificationKey"] = notification;
    ZolvaAppController::ReceiveLaunchNotification(otherKey);
    EXPECT_EQ(before, ZolvaGetReceivedLocalNotificationCount());

    uikit::LaunchOptions options;
    options.notifications["UIApplicationLaunchOptionsLocalNotificationKey"] = notification;
    ZolvaAppController::ReceiveLaunchNotification(options);
    ASSERT_EQ(before + 1, ZolvaGetReceivedLocalNotificationCount());
    // New entries go to the end of the list, so the old count is the index of the one just added.
    // It must be the very object from the options, not a copy.
    EXPECT_EQ(notification, ZolvaGetReceivedLocalNotification(before));
    EXPECT_EQ("launched for this", ZolvaGetReceivedLocalNotification(before)->GetAlertBody());
    ZolvaClearReceivedLocalNotificationsForTests();
    // Gives back the test's own reference from Create; the one held by the list went with the
    // clearing above.
    notification->Release();
}
