// The topic screen's panels over real game objects and rect transforms, in their own process: the
// bottom panel's height rule, its slide on a fake clock and the strip it sizes; the side panel's
// width by device and screen, the widths it applies and reports, its snap open and its part in
// transitions; the overlay controller's cross-fades through the screen switcher on a fake clock;
// the scrolling text's sizing and indicator; the panel coordinator's phone and tablet paths.

#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/CollectScriptObjectsAtExit.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/DeviceModel.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Panels/ModelController.h"
#include "Scripts/App/TopicScreen/OverlayController.h"
#include "Scripts/App/Panels/PanelCoordinator.h"
#include "Scripts/App/Panels/PanelSlider.h"
#include "Scripts/App/Layout/ScrollTextIndicator.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/App/Panels/PanelGroup.h"
#include "Scripts/App/Screens/ScreenSwitcher.h"
#include "Scripts/App/Panels/SidePanel.h"
#include "Scripts/App/Layout/SafeArea.h"
#include "Scripts/App/Base/ScreenMetrics.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/App/Panels/SlidePanel.h"
#include "Scripts/App/TopicScreen/TopicScreen.h"
#include "Scripts/App/Testing/AppSceneStartup.h"
#include "Scripts/App/Testing/AppTestObjects.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/Layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Boots the test process without the runtime's static start, then drives the topic screen's panels
// through hand-built scenes and compares sizes, positions, flags and log lines with worked
// numbers. The base fixture starts the app scene once per process, and each test builds its
// objects with the Make functions, installs hooks for picture sizes, time steps and notifications,
// and calls the panel functions directly. Time has two sources: s_Delta is the step that the slide
// and the fades take, and Frame() moves the engine's clock and resumes waiting coroutines. Hooks
// report back through file-level counters and vectors, most of them cleared in SetUp and the
// others by the helper that builds the scene. TearDown resets the panels' static state before it
// destroys the objects. Derived fixtures add the side panel, overlay, scrolling text and
// coordinator scenes on the same base.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // SetUpTestSuite starts the scene through StartAppSceneForTests instead, with the test
    // assembly and the app's script assembly named there.
    options.runStaticInit = false;
    return options;
}

namespace SidePanelsTests
{
const char kAssembly[] = "SidePanelsTests.dll";

// Seconds that one step of a slide or a fade takes. SetUp puts it back to 0, so a test that wants
// movement sets it first: 0.05 moves the bottom panel a quarter of its way, 0.125 moves a fade a
// third of its way.
float s_Delta = 0;
float SidePanelsDelta() { return s_Delta; }

// The pictures' sprite sizes, by image.
ZolvaEngine::Component* s_TargetImage = nullptr;
// SetUp does not reset the two sizes, so a test that checks a height computed from a picture sets
// the size it relies on itself.
ZolvaEngine::Vector2 s_TargetSize{0, 0};
bool s_TargetHasSprite = true;
ZolvaEngine::Vector2 s_ContentSize{0, 0};
// Answers for the panel's pictures by comparing pointers, so the component needs no real sprite.
// Any image other than the target gets s_ContentSize and counts as having a sprite;
// s_TargetHasSprite = false can take the sprite from the target picture alone.
bool SidePanelsPictureSize(ZolvaEngine::Component* image, ZolvaEngine::Vector2& size)
{
    if (image == s_TargetImage)
    {
        size = s_TargetSize;
        return s_TargetHasSprite;
    }
    size = s_ContentSize;
    return true;
}
// Counts calls of the slide panel's removeRestoreListener hook, which shows how often a restore
// has detached its listener.
int s_RestoreRemoved = 0;
int s_CompactRefreshes = 0;
// One entry for each setListExpanded call, in order: 1 for expanded, 0 for collapsed. An empty
// vector therefore proves that the list was never told anything, which a single flag could not.
std::vector<int> s_Expansions;
void SidePanelsCompactRefresh() { ++s_CompactRefreshes; }
void SidePanelsSetExpanded(bool expanded) { s_Expansions.push_back(expanded ? 1 : 0); }
// The switcher's clock passes a bool that is ignored here, so both kinds of request get the same
// step.
float SidePanelsSwitcherDelta(bool) { return s_Delta; }
void SidePanelsRemoveRestore(App::SlidePanel*) { ++s_RestoreRemoved; }

// Base fixture for all scene tests in this file. It owns the made objects, keeps the frame counter
// and builds the screen, topic screen and bottom panel that several derived fixtures share.
class AppSidePanels : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Once per process: the fixtures below derive from this one.
        static bool started = false;
        // GoogleTest calls this for each suite, and each derived fixture forms a suite of its own,
        // so without the guard the scene would be started again for every one of them.
        if (started)
            return;
        // Set before the start itself, so a failed start is reported by the first suite and not
        // attempted again by the later ones.
        started = true;
        // The app's own classes, so that their script assets resolve.
        s_Time = AppTesting::StartAppSceneForTests(kAssembly, {.moreModules = {App::kAppScriptAssembly}});
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    void SetUp() override
    {
        s_Delta = 0;
        s_RestoreRemoved = 0;
        s_CompactRefreshes = 0;
        s_Expansions.clear();
        // RunFades waits until input is allowed again, so each test has to begin with it allowed;
        // otherwise the wait would count a lock that no fade of this test has set.
        App::InputLock_set_InputAllowed(true);
        s_TargetHasSprite = true;
        s_Time->SetFrameTime(0.0);
        // Taken anew for each test, so that frame numbers go on rising through the whole process
        // while each test's scene starts from nothing.
        m_Frame = TakeFrameBase();
    }

    void TearDown() override
    {
        // The resets come before DestroyAll, so whatever objects they touch still exist at that
        // point. SelectionManager is not among them: the one test that makes it resets that
        // singleton itself, before and after. A new panel with static state needs its reset added
        // here.
        App::SlidePanel_ResetForTests();
        App::ScrollTextIndicator_ResetForTests();
        App::PanelCoordinator_ResetForTests();
        App::ModelController_ResetForTests();
        App::SidePanel_ResetForTests();
        App::OverlayController_ResetForTests();
        App::ScreenSwitcher_ResetForTests();
        App::InputLock_ResetForTests();
        App::DeviceModel_ResetForTests();
        App::TopicScreen_ResetForTests();
        App::SafeArea_ResetForTests();
        App::ScreenScale_ResetForTests();
        App::ScreenMetrics_ResetForTests();
        m_Objects.DestroyAll();
    }

    ::UI::RectTransform& Make(const char* name, Transform* parent = nullptr, float width = 100, float height = 100)
    {
        // With both anchors at one point the size delta is the size itself, so a rect made 50 wide
        // reads back as 50 from GetRect(). Tests that check GetRect() rely on this.
        auto& rect = m_Objects.Make<::UI::RectTransform>(name, parent);
        rect.SetSizeDelta(Vector2f(width, height));
        return rect;
    }

    static MonoBehaviour* AddScript(Transform& transform, kavrin::Class* klass) { return AppTesting::AddScript(transform, klass); }
    template <class T>
    static T* Add(Transform& transform, kavrin::Class* klass) { return AppTesting::AddScriptAs<T>(transform, klass); }
    // Gives the script-side object of an engine rect transform, the type that the panels' fields
    // hold. S is for the transform and G, below, for its game object; SizeOf reads back through
    // the script property that the panel code works with.
    static ZolvaEngine::RectTransform* S(::UI::RectTransform& t) { return reinterpret_cast<ZolvaEngine::RectTransform*>(ScriptingWrapperFor(&t)); }
    static ZolvaEngine::GameObject* G(Transform& t) { return reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(t.GetGameObject())); }
    static ZolvaEngine::Vector2 SizeOf(::UI::RectTransform& t) { return ZolvaEngine::RectTransform_get_sizeDelta(S(t)); }

    // One engine frame: the clock moves on and the coroutines waiting for the next frame continue.
    void Frame()
    {
        ++m_Frame;
        // Count and time are both set before the delayed calls run, because the coroutines resumed
        // by Update read the clock of the frame they run in. The time is the frame number over 60,
        // for example 1000060 / 60 = 16667.67 seconds.
        s_Time->SetFrameCount(m_Frame);
        s_Time->SetFrameTime(m_Frame / 60.0);
        GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate);
    }
    // Hands out 1000000, 2000000 and so on, one base for each test. As long as a test runs fewer
    // than a million frames, no frame number occurs twice in the process, so nothing that
    // remembers a frame number can mistake a new frame for an old one.
    static int TakeFrameBase()
    {
        static int s_Base = 0;
        s_Base += 1000000;
        return s_Base;
    }

    // A 1000 x 800 pixel screen at scale 2 with insets of 20 (left), 30 (bottom), 40 (right) and
    // 10 (top) pixels: 10, 15 and 20 canvas units at the sides that count.
    void MakeScreen()
    {
        // The rect is left, bottom, width, height: 940 x 760 starting at (20, 30). At scale 2 the
        // screen is 500 x 400 canvas units; that 400 is the screenHeight the layout test expects,
        // and the bottom inset of 30 / 2 = 15 is the one the height rule is tested with.
        App::ScreenMetrics_SetForTests({1000, 800, ZolvaEngine::Rect{20, 30, 1000 - 20 - 40, 800 - 30 - 10}});
        App::ScreenScale_set_Factor(2);
        ::UI::RectTransform& canvas = Make("Canvas");
        App::SafeArea_Awake(Add<App::SafeArea>(canvas, App_SafeArea));
    }

    // The topic screen with its two pictures and `pages` page toggles.
    App::TopicScreen* MakeTopicScreen(int pages)
    {
        ::UI::RectTransform& root = Make("TopicScreen");
        auto* screen = Add<App::TopicScreen>(root, App_TopicScreen);
        // Registers the screen by hand as the instance, so that the panels find this one whatever
        // its waking did.
        App::SingletonBehaviour_set_Instance<App::TopicScreen>(screen);
        ::UI::RectTransform& target = Make("Target", &root);
        // Any component can serve as the picture, since SidePanelsPictureSize tells pictures apart
        // by pointer and supplies the size. A layout element gives the slide panel a component
        // whose object can be switched on and off.
        screen->slideImage = &Add<ZolvaEngine::UI::LayoutElement>(target, ZolvaEngine_UI_LayoutElement)->base.base.base.base;
        s_TargetImage = screen->slideImage;
        m_Content = &Make("Content", &root);
        screen->incomingSlideImage = &Add<ZolvaEngine::UI::LayoutElement>(*m_Content, ZolvaEngine_UI_LayoutElement)->base.base.base.base;
        SetPages(screen, pages);
        return screen;
    }
    // Replaces the page list with a new one of the given length. Its entries are null, so only
    // code that looks at the count can work with it; the strip's width does just that, 2 x 5 x 20
    // = 200 for five pages at scale 2.
    static void SetPages(App::TopicScreen* screen, int pages)
    {
        auto* list = reinterpret_cast<kavrin::List<App::UiPanel*>*>(kavrin_object_new(List_AppPanel));
        for (int i = 0; i < pages; ++i)
            kavrin::list_detail::Add(list, static_cast<App::UiPanel*>(nullptr));
        screen->pageToggles = reinterpret_cast<App::ToggleBaseList*>(&list->header);
    }

    // The bottom panel in a container 500 wide with columns of 100 (left) and 60 (right).
    App::SlidePanel* MakeSlidePanel()
    {
        ::UI::RectTransform& root = Make("SlidePanel");
        // Switched off before the script is added, so that the panel does not wake until its
        // fields are filled in. Waking needs them: it already writes to the spacing group.
        ZolvaEngine::GameObject_SetActive(G(root), false);
        auto* slide = Add<App::SlidePanel>(root, App_SlidePanel);
        m_Panel = &Make("Panel", &root, 300, 10);
        slide->panel = S(*m_Panel);
        // The column widths feed the layout's sums: 100 + 10 of left inset = 110, and 60 + 20 of
        // right inset = 80. Changing either one changes the widths 310 and 420 that the tests
        // expect.
        slide->leftColumn = S(Make("Left", &root, 100, 10));
        slide->rightColumn = S(Make("Right", &root, 60, 10));
        m_Container = &Make("Container", &root, 500, 10);
        slide->container = S(*m_Container);
        m_ShiftedA = &Make("ShiftedA", &root, 40, 10);
        slide->shiftedA = S(*m_ShiftedA);
        m_ShiftedB = &Make("ShiftedB", &root, 40, 10);
        slide->shiftedB = S(*m_ShiftedB);
        ::UI::RectTransform& group = Make("Group", &root);
        m_Group = Add<ZolvaEngine::UI::HorizontalOrVerticalLayoutGroup>(group, ZolvaEngine_UI_VerticalLayoutGroup);
        slide->spacingGroup = G(group);
        slide->listStrip = G(*(m_Strip = &Make("Strip", &root, 1, 1)));
        // A test may have woken another slide panel before this one. Clearing the instance lets
        // the new panel take the place, which the check after the activation confirms.
        App::SingletonBehaviour_ResetForTests<App::SlidePanel>();
        ZolvaEngine::GameObject_SetActive(G(root), true);    // wakes it, and it turns itself off
        EXPECT_EQ(slide, App::SlidePanel_get_Instance());
        App::SlidePanelHooks hooks;
        hooks.pictureSize = &SidePanelsPictureSize;
        hooks.deltaTime = &SidePanelsDelta;
        hooks.removeRestoreListener = &SidePanelsRemoveRestore;
        App::SlidePanel_SetHooks(hooks);
        // The first activation ended with the panel off, so it is switched on a second time. A
        // panel whose own object is off does not resize on a refresh, so without this line the
        // size tests would see no movement.
        ZolvaEngine::GameObject_SetActive(G(root), true);
        return slide;
    }

    // Owns what Make creates. Objects made another way, such as the animation clip in the
    // transition test, have to be destroyed by the test that makes them.
    AppTesting::TestObjects m_Objects;
    // Set once by SetUpTestSuite and shared by the derived fixtures, whose suites skip the start
    // and rely on the pointer being there.
    static inline TimeManager* s_Time = nullptr;
    int m_Frame = 0;
    ::UI::RectTransform* m_Content = nullptr;
    ::UI::RectTransform* m_Panel = nullptr;
    ::UI::RectTransform* m_Container = nullptr;
    ::UI::RectTransform* m_ShiftedA = nullptr;
    ::UI::RectTransform* m_ShiftedB = nullptr;
    ::UI::RectTransform* m_Strip = nullptr;
    ZolvaEngine::UI::HorizontalOrVerticalLayoutGroup* m_Group = nullptr;
};

// ---- the bottom panel ----

TEST(AppSlidePanelRules, ThePanelHeightTakesTheMarginOnlyWhenTheSpaceIsShort)
{
    struct Case
    {
        float space, inset, expected;
    };
    // With an inset of 15 and a margin of 37.75 the two limits are 15 and 52.75. Below 15 the
    // height stays at 52.75; from 15 up to 52.75 the margin is added to the space; from 52.75 on
    // the space is used as it is. The height therefore drops at the second limit: 52.74 gives
    // 90.49, while 52.75 gives 52.75.
    const Case cases[] = {
        {14.99f, 15, 15 + 37.75f},       // just below the inset: the inset and the margin
        {15, 15, 15 + 37.75f},           // at the inset: the space and the margin
        {25, 15, 25 + 37.75f},           // the inset + 10
        {52.74f, 15, 52.74f + 37.75f},   // just below the inset and the margin
        {52.75f, 15, 52.75f},            // at it: the space itself
        {300, 15, 300},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, App::SlidePanel_PanelHeight(c.space, c.inset)) << c.space;
    // A picture is scaled down to the width, never up; a zero width keeps its height.
    EXPECT_FLOAT_EQ(200, App::SlidePanel_PictureHeight(620, 400, 310));
    // The arguments are the picture's width, its height and the width at hand. 620 x 400 in 310 is
    // halved to a height of 200, while 300 in 310 would need enlarging and so keeps its 380. A
    // width equal to the one at hand keeps its height too.
    EXPECT_FLOAT_EQ(380, App::SlidePanel_PictureHeight(300, 380, 310));
    EXPECT_FLOAT_EQ(380, App::SlidePanel_PictureHeight(310, 380, 310));
    EXPECT_FLOAT_EQ(380, App::SlidePanel_PictureHeight(0, 380, 310));
}

// Wakes one panel step by step to see what waking does, then takes a fully built one from
// MakeSlidePanel for the layout sums.
TEST_F(AppSidePanels, TheBottomPanelStartsInactiveAndTheLayoutRunsOnce)
{
    MakeScreen();
    ::UI::RectTransform& root = Make("SlidePanel");
    ZolvaEngine::GameObject_SetActive(G(root), false);
    auto* slide = Add<App::SlidePanel>(root, App_SlidePanel);
    ::UI::RectTransform& group = Make("Group", &root);
    m_Group = Add<ZolvaEngine::UI::HorizontalOrVerticalLayoutGroup>(group, ZolvaEngine_UI_VerticalLayoutGroup);
    slide->spacingGroup = G(group);
    // With the instance cleared first, finding this panel there after the activation shows that
    // waking is what registers it.
    App::SingletonBehaviour_ResetForTests<App::SlidePanel>();
    // Woken by its first activation.
    ZolvaEngine::GameObject_SetActive(G(root), true);
    EXPECT_EQ(slide, App::SlidePanel_get_Instance());
    EXPECT_FALSE(root.GetGameObject()->IsSelfActive());
    // Waking sets this spacing on the layout group of the object given as spacingGroup, which is
    // why that group has to be assigned before the activation.
    EXPECT_FLOAT_EQ(32, m_Group->m_Spacing);

    slide = MakeSlidePanel();
    App::SlidePanel_Layout(slide);
    // The screen is 800 / 2 = 400 units high. Each column takes in the inset beside it: 100 + 10 =
    // 110 and 60 + 20 = 80. Narrow mode leaves both columns out, 500 - 110 - 80 = 310; wide mode
    // leaves out the right one alone, 500 - 80 = 420.
    EXPECT_FLOAT_EQ(400, slide->screenHeight);
    EXPECT_FLOAT_EQ(500, slide->containerWidth);
    EXPECT_FLOAT_EQ(110, slide->leftWidth);
    EXPECT_FLOAT_EQ(80, slide->rightWidth);
    EXPECT_FLOAT_EQ(310, slide->narrowWidth);
    EXPECT_FLOAT_EQ(420, slide->wideWidth);
    // A container of 900 would give a narrow width of 710 if the sums were done again. The old 500
    // and 310 show that the second call keeps the first result.
    m_Container->SetSizeDelta(Vector2f(900, 10));
    App::SlidePanel_Layout(slide);
    EXPECT_FLOAT_EQ(500, slide->containerWidth);
    EXPECT_FLOAT_EQ(310, slide->narrowWidth);
}

TEST_F(AppSidePanels, TheBottomPanelFillsTheSpaceBelowThePictureAndSizesTheStrip)
{
    MakeScreen();
    App::TopicScreen* screen = MakeTopicScreen(5);
    App::SlidePanel* slide = MakeSlidePanel();
    App::SlidePanel_Layout(slide);
    // With the content picture off, the target picture alone decides the height, which the cases
    // below rely on.
    ZolvaEngine::GameObject_SetActive(G(*m_Content), false);
    struct Case
    {
        const char* what;
        ZolvaEngine::Vector2 sprite;
        bool shown;
        float expected;
    };
    // The picture stands in the middle of the 400 high screen, so the space below it is half of
    // what it leaves: (400 - 200) / 2 = 100 and (400 - 270.97) / 2 = 64.52. The last case leaves
    // (400 - 380) / 2 = 10, less than the inset of 15, so the height rule gives 15 + 37.75 =
    // 52.75.
    const Case cases[] = {
        // 620 wide in 310: 200 high, 100 left below it.
        {"a wide picture, narrow mode", {620, 400}, false, 100},
        // 620 wide in 420: 270.97 high, 64.52 left.
        {"a wide picture, wide mode", {620, 400}, true, 200 - 400 * (420.0f / 620.0f) * 0.5f},
        // Narrower than 310: its own 380, 10 left, under the inset of 15.
        {"a narrow picture", {300, 380}, false, 15 + 37.75f},
    };
    for (const Case& c : cases)
    {
        s_TargetSize = c.sprite;
        // The field is written directly because set_IsShown would start a slide. Refresh puts the
        // new height in place at once and leaves busy false, so each case can be checked without
        // running a frame.
        slide->IsShown = c.shown;
        App::SlidePanel_Refresh(slide);
        EXPECT_NEAR(c.expected, SizeOf(*m_Panel).y, 1e-3f) << c.what;
        EXPECT_FLOAT_EQ(300, SizeOf(*m_Panel).x) << c.what;
        // Scale 2, five pages: 2 x 5 x 20.
        EXPECT_FLOAT_EQ(200, SizeOf(*m_Strip).x) << c.what;
        EXPECT_NEAR(c.expected, SizeOf(*m_Strip).y, 1e-3f) << c.what;
        EXPECT_FALSE(slide->busy);
    }

    // The content picture counts while it is shown; the strip unit is the offset when set.
    ZolvaEngine::GameObject_SetActive(G(*m_Content), true);
    // The target picture still has the last case's 300 x 380, which would give a height of 52.75.
    // The 100 expected below can therefore only come from the content picture.
    s_ContentSize = {620, 400};
    slide->IsShown = false;
    // The strip is then 3 x 5 x 20 = 300 wide, with the offset taking the place of the screen
    // scale of 2.
    slide->Offset = 3;
    App::SlidePanel_Refresh(slide);
    EXPECT_NEAR(100, SizeOf(*m_Panel).y, 1e-3f);
    EXPECT_FLOAT_EQ(300, SizeOf(*m_Strip).x);

    // No sprite on the target picture: nothing happens.
    s_TargetHasSprite = false;
    // One page would make the strip 3 x 1 x 20 = 60 wide, so a width that stays at 300 shows that
    // the refresh stopped before it reached the strip.
    SetPages(screen, 1);
    App::SlidePanel_Refresh(slide);
    EXPECT_FLOAT_EQ(300, SizeOf(*m_Strip).x);
}

// Follows one slide frame by frame: set_IsShown takes the first step itself, and each Frame takes
// one more.
TEST_F(AppSidePanels, TheBottomPanelSlidesOnAndIgnoresEveryCallUntilItArrives)
{
    MakeScreen();
    App::TopicScreen* screen = MakeTopicScreen(5);
    App::SlidePanel* slide = MakeSlidePanel();
    App::SlidePanel_Layout(slide);
    ZolvaEngine::GameObject_SetActive(G(*m_Content), false);
    s_TargetSize = {620, 400};
    // A quarter of the way per step means that the whole slide takes 0.2 seconds of this clock.
    s_Delta = 0.05f;
    // From 10 to 100 in steps of a quarter.
    App::SlidePanel_set_IsShown(slide, false);
    EXPECT_TRUE(slide->busy);
    // The height goes from the 10 the panel was made with to 100 in narrow mode, so the first step
    // ends at 10 + 90 x 0.25 = 32.5. No frame has run yet at this point.
    EXPECT_FLOAT_EQ(10 + 90 * 0.25f, SizeOf(*m_Panel).y);
    EXPECT_FLOAT_EQ(200, SizeOf(*m_Strip).x) << "the strip is sized at once";

    // Two pages would give a strip of 2 x 2 x 20 = 80. The width stays at 200 while the slide is
    // busy and becomes 80 with the first refresh after it.
    SetPages(screen, 2);
    App::SlidePanel_Refresh(slide);
    EXPECT_FLOAT_EQ(10 + 90 * 0.25f, SizeOf(*m_Panel).y);
    EXPECT_FLOAT_EQ(200, SizeOf(*m_Strip).x) << "calls during the slide change nothing";

    // The last step reaches the full height with busy still set. One more frame is needed before
    // the panel takes calls again, so code that waits for the slide has to watch busy and not the
    // height.
    for (float step : {0.5f, 0.75f, 1.0f})
    {
        Frame();
        EXPECT_FLOAT_EQ(10 + 90 * step, SizeOf(*m_Panel).y);
        EXPECT_TRUE(slide->busy);
    }
    Frame();
    EXPECT_FALSE(slide->busy);
    App::SlidePanel_Refresh(slide);
    EXPECT_FLOAT_EQ(80, SizeOf(*m_Strip).x);

    // A panel whose own object is off does not move.
    m_Panel->SetSizeDelta(Vector2f(300, 10));
    // The height was put back to 10 just before, and a refresh of an active panel would make it
    // 100. That it stays at 10 shows that the panel checks its own object first.
    ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(&slide->base.base.base.base), false);
    App::SlidePanel_Refresh(slide);
    EXPECT_FLOAT_EQ(10, SizeOf(*m_Panel).y);
}

TEST_F(AppSidePanels, ResettingMovesTheLeftEdgesInAndRestoringMovesThemBackOnce)
{
    MakeScreen();
    MakeTopicScreen(1);
    App::SlidePanel* slide = MakeSlidePanel();
    App::SlidePanel_Layout(slide);
    s_TargetSize = {620, 400};
    // Starts in wide mode, so that the reset has a flag to clear; with the flag already false the
    // check below would prove nothing.
    slide->IsShown = true;
    App::SlidePanel_ResetLayout(slide);
    EXPECT_FALSE(slide->IsShown);
    for (::UI::RectTransform* rect : {m_ShiftedA, m_ShiftedB, m_Panel})
    {
        // 110 is the layout's leftWidth, the left column with its inset. Layout has to run before
        // the reset for that number to exist.
        EXPECT_FLOAT_EQ(110, ZolvaEngine::RectTransform_OffsetMin(S(*rect)).x);
        EXPECT_FLOAT_EQ(0, ZolvaEngine::RectTransform_OffsetMin(S(*rect)).y);
    }
    EXPECT_TRUE(slide->busy) << "the reset slides to the narrow mode's height";
    // Called while the slide is still busy: restoring the left edges does not wait for it, unlike
    // a refresh.
    App::SlidePanel_RestoreFullWidth(slide);
    for (::UI::RectTransform* rect : {m_ShiftedA, m_ShiftedB, m_Panel})
        EXPECT_FLOAT_EQ(0, ZolvaEngine::RectTransform_OffsetMin(S(*rect)).x);
    // One restore has called the hook exactly once, so the listener that leads to the restore is
    // detached along with it.
    EXPECT_EQ(1, s_RestoreRemoved);
}
}

// ---- the side panel ----

namespace SidePanelsTests
{
// Adds a side panel with a 120 wide content. On a tablet the panel's own 293 and this content make
// the total of 413 that the tests below expect.
class AppSidePanel : public AppSidePanels
{
protected:
    // A side panel whose content is 120 wide, closed, with its frame, strip, marker and slides.
    App::SidePanel* MakeSidePanel()
    {
        ::UI::RectTransform& root = Make("SidePanel", nullptr, 50, 300);
        m_Own = &root;
        auto* side = Add<App::SidePanel>(root, App_SidePanel);
        side->NarrowWidth = 200;
        side->VeryNarrowWidth = 150;
        m_SideContent = &Make("Content", &root, 120, 300);
        side->Content = S(*m_SideContent);
        m_Frame = &Make("Frame", &root, 10, 300);
        side->Frame = S(*m_Frame);
        // This animator sits on the frame itself and gets its shown value from UpdateLayout. The
        // panel's FrameSlide is another one, on an object of its own, and SnapOpen takes the
        // frame's width from that.
        m_FrameSlideOnFrame = Add<App::SlideAnimator>(*m_Frame, App_SlideAnimator);
        m_PanelStrip = &Make("Strip", &root, 10, 10);
        side->PanelStrip = S(*m_PanelStrip);
        side->HideSlide = Add<App::SlideAnimator>(Make("Hide", &root), App_SlideAnimator);
        m_Marker = &Make("Marker", &root);
        side->Marker = S(*m_Marker);
        auto* rotate = Add<App::RotateAnimator>(*m_Marker, App_RotateAnimator);
        rotate->shownAngles = {0, 0, 90};
        side->FrameSlide = Add<App::SlideAnimator>(Make("FrameSlide", &root), App_SlideAnimator);
        // 333 and, further down, -44 match no width that the panel works out in these tests. When
        // they turn up on the frame and the content, they must have been read from these two
        // animators.
        App::SlideAnimator_set_Shown(side->FrameSlide, 333);
        side->ContentSlide = Add<App::SlideAnimator>(Make("ContentSlide", &root), App_SlideAnimator);
        App::SlideAnimator_set_Shown(side->ContentSlide, -44);
        m_Toggle = Add<App::SwitchToggle>(Make("Toggle", &root), App_SwitchToggle);
        side->OwnerToggle = &m_Toggle->base;
        // The owner toggle is what makes the panel count as open or closed, so the tests open and
        // close it by writing this flag.
        m_Toggle->base.isOn = false;
        return side;
    }

    // Sets the screen in pixels, with a safe area that covers all of it, together with the scale
    // and the device class. All of these enter the width rule, so a case that left one out would
    // depend on the case before.
    static void Screen(int32_t width, int32_t height, float scale, bool tablet)
    {
        App::ScreenMetrics_SetForTests({width, height, ZolvaEngine::Rect{0, 0, float(width), float(height)}});
        App::ScreenScale_set_Factor(scale);
        App::DeviceModel_set_IsTablet(tablet);
    }

    ::UI::RectTransform* m_Own = nullptr;
    ::UI::RectTransform* m_SideContent = nullptr;
    ::UI::RectTransform* m_Frame = nullptr;
    ::UI::RectTransform* m_PanelStrip = nullptr;
    ::UI::RectTransform* m_Marker = nullptr;
    App::SlideAnimator* m_FrameSlideOnFrame = nullptr;
    App::SwitchToggle* m_Toggle = nullptr;
};

TEST_F(AppSidePanel, ThePanelWidthFollowsTheDeviceClassAndTheScreen)
{
    App::SidePanel* side = MakeSidePanel();
    EXPECT_EQ(side, App::SidePanel_get_Instance()) << "the last one to wake";
    struct Case
    {
        int32_t width, height;
        float scale;
        bool tablet;
        float expected;
    };
    // Off the tablet, widths count in canvas units: 1534 / 2 = 767 is under the limit of 768, and
    // 1536 / 2 = 768 is not. For height, 1024 pixels at scale 1 is enough and 1023 is not, yet
    // 1536 pixels at scale 2, just 768 units, is enough as well, so the height limit is not one
    // fixed number of units.
    const Case cases[] = {
        {768, 1024, 1, true, 293},      // a tablet, either way round
        {1024, 768, 1, true, 293},
        {450, 300, 1, false, 150},      // very narrow up to 450
        {451, 300, 1, false, 200},      // then narrow
        {650, 300, 1, false, 200},      // narrow up to 650
        {651, 300, 1, false, 293},
        {700, 1024, 1, false, 200},     // a tall portrait screen
        {700, 1023, 1, false, 293},
        {1400, 1536, 2, false, 200},    // 768 high at scale 2, 700 wide
        {1600, 1536, 2, false, 293},    // 800 wide
        {1534, 1536, 2, false, 200},    // just under 768 wide
        {1536, 1536, 2, false, 293},    // at it
    };
    for (const Case& c : cases)
    {
        Screen(c.width, c.height, c.scale, c.tablet);
        EXPECT_FLOAT_EQ(c.expected, App::SidePanel_get_PanelWidth(side)) << c.width << " x " << c.height << " at " << c.scale;
    }
    Screen(768, 1024, 1, true);
    // 293 + 7 = 300 for the panel, and with the content's 120 a total of 420.
    App::SidePanel_AddToTabletWidth(side, 7);
    EXPECT_FLOAT_EQ(300, App::SidePanel_get_PanelWidth(side));
    EXPECT_FLOAT_EQ(420, App::SidePanel_get_TotalWidth(side));
}

TEST_F(AppSidePanel, ItTakesWidthOnlyWhileOpenAndReportsItsCachedWidthToTheLayout)
{
    App::SidePanel* side = MakeSidePanel();
    Screen(1024, 768, 1, true);
    // A value that no rule gives, so that it shows whether a call has written the cached width.
    side->LayoutWidth = 77;
    EXPECT_FLOAT_EQ(0, App::SidePanel_get_CurrentWidth(side)) << "closed, whatever the cached width";
    App::SidePanel_UpdateLayout(side);
    EXPECT_FLOAT_EQ(77, side->LayoutWidth);
    EXPECT_FLOAT_EQ(10, m_Frame->GetRect().width);
    // Even when closed, the layout prepares the strip at 293 + 0.5 and both animators at 413
    // either way, so that a later opening runs between the right places. The frame and the cached
    // width are left alone, at 10 and 77.
    EXPECT_FLOAT_EQ(293.5f, m_PanelStrip->GetRect().width);
    EXPECT_FLOAT_EQ(-413, App::SlideAnimator_get_Hidden(side->HideSlide));
    EXPECT_FLOAT_EQ(413, App::SlideAnimator_get_Shown(m_FrameSlideOnFrame));

    // The width changes with the toggle at once, but the cached LayoutWidth follows only when
    // UpdateLayout runs. The layout system reads the cached one, so a change of the toggle has to
    // be followed by that call.
    m_Toggle->base.isOn = true;
    EXPECT_FLOAT_EQ(413, App::SidePanel_get_CurrentWidth(side));
    App::SidePanel_UpdateLayout(side);
    EXPECT_FLOAT_EQ(413, side->LayoutWidth);
    EXPECT_FLOAT_EQ(413, m_Frame->GetRect().width);
    // The layout reads the cached width as the minimum, with priority 1.
    EXPECT_FLOAT_EQ(413, ZolvaEngine::UI::LayoutUtility_GetMinWidth(S(*m_Own)));
    // Layout sizes below zero count as not set, so -1 leaves those sizes to other layout
    // components on the object.
    EXPECT_FLOAT_EQ(-1, App::SidePanel_get_UnsetSize(side));
    EXPECT_EQ(1, App::SidePanel_get_layoutPriority(side));
}

TEST_F(AppSidePanel, SnappingOpenPlacesEverythingAtOnceAndOnlyOnce)
{
    App::SidePanel* side = MakeSidePanel();
    Screen(1024, 768, 1, true);
    // Places the panel without a frame running: its own width at the total of 413, content and
    // frame at the shown values of their animators, and the marker turned to its shown angle.
    App::SidePanel_SnapOpen(side);
    EXPECT_TRUE(m_Toggle->base.isOn);
    EXPECT_FLOAT_EQ(413, m_Own->GetRect().width);
    EXPECT_FLOAT_EQ(-44, ZolvaEngine::RectTransform_get_anchoredPosition(S(*m_SideContent)).x);
    EXPECT_FLOAT_EQ(333, m_Frame->GetSizeDelta().x);
    const Quaternionf rotation = m_Marker->GetLocalRotation();
    // A turn of 90 degrees about z has z and w both at about 0.7071, so these two components are
    // enough to tell it from the unturned marker.
    const ZolvaEngine::Quaternion expected = ZolvaEngine::Quaternion_FromEulerDegrees({0, 0, 90});
    EXPECT_NEAR(expected.z, rotation.z, 1e-5f);
    EXPECT_NEAR(expected.w, rotation.w, 1e-5f);

    // Puts the width somewhere else on purpose. The toggle is on by now, so the second snap
    // returns early and the 50 stays; moving it to 413 again would show that the early return is
    // gone.
    m_Own->SetSizeDelta(Vector2f(50, 300));
    App::SidePanel_SnapOpen(side);
    EXPECT_FLOAT_EQ(50, m_Own->GetRect().width) << "already open: nothing moves";
}

TEST_F(AppSidePanel, AClosedPanelTakesPartInATransitionOnlyWhenForcedAndOnlyOnce)
{
    App::SidePanel* side = MakeSidePanel();
    Screen(1024, 768, 1, true);
    EXPECT_FALSE(App::TransitionAnimator_CallShouldAnimate(&side->base));
    // Lets the closed panel take part once. Adding its curves uses the flag up, which is why the
    // check right after AddCurves finds it false.
    App::SidePanel_set_ForceAnimate(side, true);
    EXPECT_TRUE(App::TransitionAnimator_CallShouldAnimate(&side->base));
    // A clip binds a script's field through the class's script asset.
    if (FindRuntimeMonoScript(App_SidePanel) == nullptr)
        CreateRuntimeMonoScript(App_SidePanel);
    AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
    // At run time curves can be set only on a legacy clip, so this has to come before the panel
    // adds its own.
    clip->SetLegacy(true);
    auto* scriptClip = reinterpret_cast<ZolvaEngine::AnimationClip*>(ScriptingWrapperFor(clip));
    App::SidePanel_AddCurves(side, scriptClip, kavrin_string_new("Side"), false, false);
    EXPECT_FALSE(App::SidePanel_get_ForceAnimate(side));
    // Leaving runs the reported width from the total down to 0; arriving runs it back up.
    App::SidePanel_AddCurves(side, scriptClip, kavrin_string_new("Back"), true, false);
    // One curve for each of the two AddCurves calls. They are told apart by the path given in the
    // call, Side or Back, because both animate the same property.
    ASSERT_EQ(2u, clip->GetFloatCurves().size());
    for (const FloatCurve& c : clip->GetFloatCurves())
    {
        EXPECT_STREQ(App::kSidePanelWidthProperty, c.attribute.c_str());
        ASSERT_EQ(2, c.curve.GetKeyCount());
        const bool leaving = std::string(c.path.c_str()) == "Side";
        // Both ends are the total of 413 and 0, although the toggle is off: the curves use the
        // full width, not the current width, which is 0 for a closed panel.
        EXPECT_FLOAT_EQ(leaving ? 413 : 0, c.curve.GetKey(0).value) << c.path.c_str();
        EXPECT_FLOAT_EQ(leaving ? 0 : 413, c.curve.GetKey(1).value) << c.path.c_str();
    }
    // The clip was not made through m_Objects, so TearDown would not destroy it.
    DestroySingleObject(clip);
    EXPECT_FALSE(App::TransitionAnimator_CallShouldAnimate(&side->base));
    // An open panel takes part without being forced. Its object must be active as well, as the
    // last check shows by switching it off with the toggle still on.
    m_Toggle->base.isOn = true;
    EXPECT_TRUE(App::TransitionAnimator_CallShouldAnimate(&side->base));
    ZolvaEngine::GameObject_SetActive(G(*m_Own), false);
    EXPECT_FALSE(App::TransitionAnimator_CallShouldAnimate(&side->base)) << "an inactive panel never animates";
}

// ---- the overlay controller ----

std::vector<float> s_AlphaInRoutine;
::UI::CanvasGroup* s_ContentGroupSeen = nullptr;
// Notes the content's alpha when its body first runs, not when it is made. In the first half of
// the screen change test the content is fully visible at the call, yet 0 is recorded, so the
// switcher starts the routine after the fade out.
kavrin::IEnumerator* SidePanelsScreenChange()
{
    s_AlphaInRoutine.push_back(s_ContentGroupSeen->GetAlpha());
    co_yield nullptr;
}

// Puts the overlay on the same object as a screen switcher, which runs the fades, and gives both
// the canvas groups and hooks they need.
class AppOverlayController : public AppSidePanels
{
protected:
    App::OverlayController* MakeOverlay()
    {
        ::UI::RectTransform& root = Make("Main");
        Add<App::ScreenSwitcher>(root, App_ScreenSwitcher);
        App::ScreenSwitcher_SetClock(App::ScreenSwitcherClock{&SidePanelsSwitcherDelta});
        // One step moves a fade by a third, which fits the 2/3 expected after the first step, so
        // one phase takes 0.375 seconds of this clock.
        s_Delta = 0.125f;
        ::UI::RectTransform& content = Make("Content", &root);
        ::UI::RectTransform& panel = Make("Panel", &root);
        m_ContentGroup = static_cast<::UI::CanvasGroup*>(AddComponent(*content.GetGameObject(), TypeOf<::UI::CanvasGroup>()));
        m_PanelGroup = static_cast<::UI::CanvasGroup*>(AddComponent(*panel.GetGameObject(), TypeOf<::UI::CanvasGroup>()));
        // SidePanelsScreenChange has no parameters, so it finds the group through this pointer.
        // Both it and the recorded values are set anew with each overlay.
        s_ContentGroupSeen = m_ContentGroup;
        s_AlphaInRoutine.clear();
        auto* overlay = Add<App::OverlayController>(root, App_OverlayController);
        overlay->ContentGroup = reinterpret_cast<ZolvaEngine::Component*>(ScriptingWrapperFor(m_ContentGroup));
        overlay->PanelGroup = reinterpret_cast<ZolvaEngine::Component*>(ScriptingWrapperFor(m_PanelGroup));
        App::OverlayControllerHooks hooks;
        hooks.refreshCompactLayout = &SidePanelsCompactRefresh;
        hooks.setListExpanded = &SidePanelsSetExpanded;
        App::OverlayController_SetHooks(hooks);
        return overlay;
    }
    // Frames until the fades have ended (input comes back on), at most `limit`.
    int RunFades(int limit = 40)
    {
        // Returns 0 without running a frame when input is already allowed. A result equal to the
        // limit means that the fades never ended, which the showing test checks for.
        int frames = 0;
        while (!App::InputLock_get_InputAllowed() && frames < limit)
        {
            Frame();
            ++frames;
        }
        return frames;
    }

    ::UI::CanvasGroup* m_ContentGroup = nullptr;
    ::UI::CanvasGroup* m_PanelGroup = nullptr;
};

TEST_F(AppOverlayController, ShowingFadesTheContentOutThenThePanelInAndMakesItLive)
{
    App::OverlayController* overlay = MakeOverlay();
    // Sets the panel's state at once, without a fade: hidden means alpha 0 and no interaction. The
    // tests use it to choose where a fade starts from.
    App::OverlayController_SetPanelState(overlay, false);
    EXPECT_FLOAT_EQ(0, m_PanelGroup->GetAlpha());
    EXPECT_FALSE(m_PanelGroup->GetInteractable());

    // Locks input and takes the first step of the fade before it returns. The content goes first,
    // and the panel's turn comes in the second phase.
    App::OverlayController_SetShown(overlay, true);
    EXPECT_EQ(1, s_CompactRefreshes);
    EXPECT_FALSE(App::InputLock_get_InputAllowed());
    // The first backward step: the content at 1 - 1/3, the panel untouched.
    EXPECT_NEAR(2.0f / 3.0f, m_ContentGroup->GetAlpha(), 1e-5f);
    EXPECT_FLOAT_EQ(0, m_PanelGroup->GetAlpha());
    EXPECT_LT(RunFades(), 40);
    EXPECT_TRUE(overlay->IsShown);
    EXPECT_EQ(std::vector<int>{1}, s_Expansions);
    EXPECT_FLOAT_EQ(0, m_ContentGroup->GetAlpha());
    EXPECT_FLOAT_EQ(1, m_PanelGroup->GetAlpha());
    EXPECT_TRUE(m_PanelGroup->GetInteractable());
    EXPECT_TRUE(m_PanelGroup->GetBlocksRaycasts());

    // Shown already: nothing starts.
    App::OverlayController_SetShown(overlay, true);
    EXPECT_TRUE(App::InputLock_get_InputAllowed());
    EXPECT_EQ(1, s_CompactRefreshes);
}

TEST_F(AppOverlayController, HidingFadesOnlyThePanelAndLeavesTheContentWhereItIs)
{
    App::OverlayController* overlay = MakeOverlay();
    App::OverlayController_SetPanelState(overlay, true);
    // Neither end of a fade, so that any write to the content's alpha while the panel hides would
    // show.
    m_ContentGroup->SetAlpha(0.25f);
    App::OverlayController_SetShown(overlay, false);
    EXPECT_EQ(0, s_CompactRefreshes) << "only showing refreshes the compact layout";
    // On hiding, the panel is what fades in the first, backward phase, starting at the call
    // itself: 1 - 1/3.
    EXPECT_NEAR(2.0f / 3.0f, m_PanelGroup->GetAlpha(), 1e-5f);
    RunFades();
    EXPECT_FALSE(overlay->IsShown);
    EXPECT_EQ(std::vector<int>{0}, s_Expansions);
    EXPECT_FLOAT_EQ(0, m_PanelGroup->GetAlpha());
    EXPECT_FALSE(m_PanelGroup->GetInteractable());
    EXPECT_FLOAT_EQ(0.25f, m_ContentGroup->GetAlpha());
}

TEST_F(AppOverlayController, RevealingWorksOnlyWhileShownAndThePanelStateMayKeepItsAlpha)
{
    App::OverlayController* overlay = MakeOverlay();
    App::OverlayController_SetPanelState(overlay, false);
    App::OverlayController_SetContentShown(overlay, false);
    // With the panel hidden the content stays at 0 and input is not locked, so a caller must not
    // count on this function to bring hidden content back in that state.
    App::OverlayController_RevealContent(overlay);
    EXPECT_TRUE(App::InputLock_get_InputAllowed()) << "hidden: no fade";
    EXPECT_FLOAT_EQ(0, m_ContentGroup->GetAlpha());

    App::OverlayController_SetPanelState(overlay, true);
    App::OverlayController_RevealContent(overlay);
    // The switcher's cycle still runs backward first, and nothing moves in that phase; the content
    // rises from 0 to 1 in the forward phase.
    EXPECT_FLOAT_EQ(0, m_ContentGroup->GetAlpha()) << "the backward phase leaves it";
    RunFades();
    EXPECT_FLOAT_EQ(1, m_ContentGroup->GetAlpha());

    // The second flag says whether the alpha follows the state. Without it the panel stops taking
    // input and counts as hidden while it stays fully visible, ready for a fade to take over from
    // there.
    App::OverlayController_SetPanelStateWithAlpha(overlay, false, false);
    EXPECT_FLOAT_EQ(1, m_PanelGroup->GetAlpha());
    EXPECT_FALSE(m_PanelGroup->GetInteractable());
    EXPECT_FALSE(m_PanelGroup->GetBlocksRaycasts());
    EXPECT_FALSE(overlay->IsShown);
    EXPECT_FALSE(App::OverlayController_get_IsBlocking(overlay));
    // Holding alone makes the overlay block, with the panel hidden, so code that asks about
    // blocking must not read IsShown in its place.
    App::OverlayController_SetHeld(overlay, true);
    EXPECT_TRUE(App::OverlayController_get_IsHeld(overlay));
    EXPECT_TRUE(App::OverlayController_get_IsBlocking(overlay));
    EXPECT_FALSE(overlay->IsShown) << "the two flags are apart";
}

TEST_F(AppOverlayController, AScreenChangeFadesTheContentAroundItOrAfterHidingThePanel)
{
    App::OverlayController* overlay = MakeOverlay();
    // Without the panel: out, the change at 0, back in.
    App::OverlayController_SetPanelState(overlay, false);
    App::OverlayController_SetContentShown(overlay, true);
    App::OverlayController_FadeAround(overlay, SidePanelsScreenChange());
    RunFades();
    // A single entry of 0: the routine ran once, with the content fully faded out.
    EXPECT_EQ(std::vector<float>{0.0f}, s_AlphaInRoutine);
    EXPECT_FLOAT_EQ(1, m_ContentGroup->GetAlpha());
    EXPECT_TRUE(s_Expansions.empty());

    // With the panel shown: it is made inert and collapsed first, the content stays hidden until
    // the forward phase brings it up.
    s_AlphaInRoutine.clear();
    // This half starts with the panel up and the content at 0, so there is no content to fade out
    // before the change; it is the panel that has to go.
    App::OverlayController_SetPanelState(overlay, true);
    App::OverlayController_SetContentShown(overlay, false);
    App::OverlayController_FadeAround(overlay, SidePanelsScreenChange());
    RunFades();
    EXPECT_EQ(std::vector<float>{0.0f}, s_AlphaInRoutine);
    // The list is told to collapse once. In the first half, with no panel shown, it was told
    // nothing.
    EXPECT_EQ(std::vector<int>{0}, s_Expansions);
    EXPECT_FALSE(overlay->IsShown);
    EXPECT_FALSE(m_PanelGroup->GetInteractable());
    EXPECT_FLOAT_EQ(1, m_ContentGroup->GetAlpha());
}
}

// ---- the scrolling text ----

namespace SidePanelsTests
{
// What the text measuring hook answers, in text pixels. The tests pick it to get the text height
// they need, so no font is involved.
float s_PreferredHeight = 0;
ZolvaEngine::Vector2 s_MeasuredAt{0, 0};
float SidePanelsPreferredHeight(ZolvaEngine::UI::Text*, ZolvaEngine::Vector2 extents)
{
    // Keeps the size the label was measured for, so that a test can check what the indicator
    // passes in.
    s_MeasuredAt = extents;
    return s_PreferredHeight;
}

class AppScrollText : public AppSidePanels
{
protected:
    // A view 100 x 200 over content 800 high, a track 200 high, the canvas scale 2.
    App::ScrollTextIndicator* MakeText()
    {
        ::UI::RectTransform& root = Make("Text", nullptr, 100, 200);
        m_Scroll = Add<ZolvaEngine::UI::ScrollRect>(root, ZolvaEngine_UI_ScrollRect);
        m_ScrollContent = &Make("Content", &root, 100, 800);
        m_Scroll->m_Content = S(*m_ScrollContent);
        // The root is both the scroll view and its viewport, 200 high. With content of 800 a
        // quarter of it is visible at a time, which the handle's size is worked out from.
        m_Scroll->m_Viewport = S(root);
        m_Label = &Make("Label", m_ScrollContent, 90, 30);
        auto* label = Add<ZolvaEngine::UI::Text>(*m_Label, ZolvaEngine_UI_Text);
        m_Track = &Make("Track", &root, 10, 200);
        m_Handle = &Make("Handle", m_Track, 10, 10);
        auto* scaler = Add<ZolvaEngine::UI::CanvasScaler>(Make("Canvas"), ZolvaEngine_UI_CanvasScaler);
        // The measured height is divided by this factor: 300 text pixels become 150 units, before
        // the 10 units of padding.
        scaler->m_ScaleFactor = 2;
        ::UI::RectTransform& host = Make("Indicator");
        m_Host = &host;
        ZolvaEngine::GameObject_SetActive(G(host), false);    // no Start until the test runs it
        auto* text = Add<App::ScrollTextIndicator>(host, App_ScrollTextIndicator);
        text->Label = label;
        text->Scroller = m_Scroll;
        text->Handle = S(*m_Handle);
        text->Track = G(*m_Track);
        text->Scaler = scaler;
        App::ScrollTextIndicatorHooks hooks;
        hooks.preferredHeight = &SidePanelsPreferredHeight;
        App::ScrollTextIndicator_SetHooks(hooks);
        return text;
    }
    // Writes the field directly, so the indicator learns of a new text only when it next looks at
    // the label itself.
    static void SetText(App::ScrollTextIndicator* text, const char* value) { text->Label->m_Text = kavrin_string_new(value); }
    void ScrollToNormalized(float position)
    {
        // Called by name as a virtual method of the scroll rect, where 1 is the top of the content
        // and 0 the bottom.
        kavrin::Method* method = kavrin_class_get_method_from_name(ZolvaEngine_UI_ScrollRect, "set_verticalNormalizedPosition", 1);
        // The scroll view brings the canvases up to date; the label, on no canvas, complains.
        LogCapture quiet;
        kavrin::CallVirtual<void>(method, m_Scroll, position);
    }
    // IsActive takes the parents into account. The handle lies under the track, so it reads as
    // hidden whenever the track is off.
    bool Shown(::UI::RectTransform* rect) { return rect->GetGameObject()->IsActive(); }

    ZolvaEngine::UI::ScrollRect* m_Scroll = nullptr;
    ::UI::RectTransform* m_Host = nullptr;
    ::UI::RectTransform* m_ScrollContent = nullptr;
    ::UI::RectTransform* m_Label = nullptr;
    ::UI::RectTransform* m_Track = nullptr;
    ::UI::RectTransform* m_Handle = nullptr;
};

TEST_F(AppScrollText, TheIndicatorShowsOnlyWhenTheTextIsTallerThanTheTrack)
{
    App::ScrollTextIndicator* text = MakeText();
    struct Case
    {
        float preferred;    // text pixels, at scale 2
        float height;       // ceil(preferred / 2 + 10)
        bool fits;
    };
    // The track is 200 high and the text must stay under that to fit. 378 / 2 + 10 = 199 fits; 379
    // / 2 + 10 = 199.5 is rounded up to 200 and no longer does, the same as 380.
    const Case cases[] = {
        {300, 160, true},
        {378, 199, true},     // one unit under the track
        {379, 200, false},    // 199.5 rounds up to the track's height: no longer under it
        {380, 200, false},
    };
    for (const Case& c : cases)
    {
        s_PreferredHeight = c.preferred;
        EXPECT_FLOAT_EQ(c.height, App::ScrollTextIndicator_TextHeight(text)) << c.preferred;
        App::ScrollTextIndicator_UpdateIndicator(text);
        EXPECT_EQ(!c.fits, Shown(m_Handle)) << c.preferred;
        EXPECT_EQ(!c.fits, Shown(m_Track)) << c.preferred;
        // Scrolling is switched together with the indicator, so a text that fits cannot be dragged
        // either.
        EXPECT_EQ(!c.fits, m_Scroll->m_Vertical) << c.preferred;
    }
    // Measured for the label's width and its own height.
    EXPECT_FLOAT_EQ(90, s_MeasuredAt.x);
    EXPECT_FLOAT_EQ(30, s_MeasuredAt.y);
}

TEST_F(AppScrollText, TheHandleIsTheShownShareOfTheContentAndFollowsTheScroll)
{
    App::ScrollTextIndicator* text = MakeText();
    // Gives a text height of 2000 / 2 + 10 = 1010, well over the track, so that the indicator is
    // on. The handle's size comes from the content's 800 and not from this number.
    s_PreferredHeight = 2000;
    ScrollToNormalized(1);
    App::ScrollTextIndicator_UpdateIndicator(text);
    // The view shows 200 of 800, a quarter, and a quarter of the 200 high track is 50. At the top
    // the handle's y is the track left over, 200 - 50 = 150; at the bottom it is 0.
    EXPECT_FLOAT_EQ(50, m_Handle->GetSizeDelta().y);
    EXPECT_FLOAT_EQ(10, m_Handle->GetSizeDelta().x);
    EXPECT_NEAR(150, m_Handle->GetAnchoredPosition().y, 1e-3f);
    ScrollToNormalized(0);
    App::ScrollTextIndicator_OnScrolled(text, {0, 0});
    EXPECT_NEAR(0, m_Handle->GetAnchoredPosition().y, 1e-3f);
    // Content shorter than the track: the handle is never taller than the track.
    m_ScrollContent->SetSizeDelta(Vector2f(100, 100));
    App::ScrollTextIndicator_UpdateIndicator(text);
    // 200 / 100 would make the handle twice the track's height, so the share is held at 1.
    EXPECT_FLOAT_EQ(200, m_Handle->GetSizeDelta().y);
}

TEST_F(AppScrollText, NothingIsSizedWhileThePlaceholderShows)
{
    App::ScrollTextIndicator* text = MakeText();
    // Sizing would make the label 1000 / 2 + 10 = 510 high whatever its text says, so a height
    // still at 30 means that sizing has not happened yet.
    s_PreferredHeight = 1000;
    SetText(text, App::kScrollTextPlaceholder);
    LogCapture log;
    ZolvaEngine::GameObject_SetActive(G(*m_Host), true);    // Start runs the sizing
    for (int i = 0; i < 3; ++i)
        Frame();
    EXPECT_FLOAT_EQ(30, m_Label->GetSizeDelta().y);
    // Going from one placeholder to the other must not count as the text having arrived, so the
    // wait goes on.
    SetText(text, App::kScrollTextLoadingPlaceholder);
    Frame();
    EXPECT_FLOAT_EQ(30, m_Label->GetSizeDelta().y);
    SetText(text, "The heart pumps blood.");
    Frame();
    EXPECT_FLOAT_EQ(510, m_Label->GetSizeDelta().y);
    EXPECT_TRUE(Shown(m_Handle));
    EXPECT_TRUE(m_Scroll->m_Vertical);
    // One line, at the first step, with the text it saw then.
    ASSERT_EQ(1u, log.Count());
    EXPECT_EQ(std::string(App::kScrollTextLogPrefix) + App::kScrollTextPlaceholder, log.Entries()[0].message);
}

// ---- the panel coordinator ----

// A bottom panel that is also a screen of the switcher: records each SetShown (in s_Shown, by
// name, "+" or "-", and in its own count), answers its heights from where it is.
struct FakeSlider
{
    // The base has to stay the first member: SliderOf and the coordinator's fields treat the same
    // address as a FakeSlider and as a UiScreen.
    App::AnimatedScreen base;
    int32_t shownCalls;
    bool lastShown;
};
// The order of calls across all fake panels, with entries such as "Main+" and "Main-".
// MakeCoordinator clears it after making its own panel.
std::vector<std::string> s_Shown;
void FakeSlider_SetShown(FakeSlider* self, bool shown)
{
    ++self->shownCalls;
    self->lastShown = shown;
    s_Shown.push_back(ZolvaEngine::ScriptText(ZolvaEngine::Object_get_name(&self->base.base.base.base.base.base.base)) + (shown ? "+" : "-"));
    // Goes on to the base function after recording, so that the object is really switched on or
    // off and the tests can check its active state too.
    App::UiScreen_SetShown(&self->base.base, shown);
}
// Depends on the y passed in, unlike the hidden height, so a panel hidden at -50 comes back at 50
// wherever it was at first.
float FakeSlider_GetShownHeight(FakeSlider*, float y) { return y + 100; }
float FakeSlider_GetHiddenHeight(FakeSlider*, float) { return -50; }
}

// Makes the fake known to the script runtime, at global scope and therefore between two namespace
// blocks. SetShown is registered as an override, so a call through a UiScreen lands in the
// recording function.
KAVRIN_BEGIN_CLASS(SidePanelsTests_FakeSlider, SidePanelsTests::FakeSlider, SidePanelsTests::kAssembly,
                   "public class SidePanelsTests.FakeSlider : App.AnimatedScreen")
    KAVRIN_FIELD(shownCalls, "public")
    KAVRIN_FIELD(lastShown, "public")
    KAVRIN_METHOD(SidePanelsTests::FakeSlider_SetShown, "public override SetShown(show)")
    KAVRIN_METHOD(SidePanelsTests::FakeSlider_GetShownHeight, "public GetShownHeight(y)")
    KAVRIN_METHOD(SidePanelsTests::FakeSlider_GetHiddenHeight, "public GetHiddenHeight(y)")
KAVRIN_END_CLASS()

namespace SidePanelsTests
{
// Builds a coordinator with fake panels and, where a test needs one, a switcher with named
// screens. The screens have to be made before MakeSwitcher, because the switcher takes in what is
// below it when it is added.
class AppPanelCoordinator : public AppSidePanels
{
protected:
    App::PanelCoordinator* MakeCoordinator()
    {
        ::UI::RectTransform& root = Make("Coordinator");
        auto* coordinator = Add<App::PanelCoordinator>(root, App_PanelCoordinator);
        m_PanelB = &Make("PanelB", &root);
        coordinator->panelB = &Add<FakeSlider>(*m_PanelB, SidePanelsTests_FakeSlider)->base.base;
        s_Shown.clear();
        return coordinator;
    }
    // A screen of the switcher made later by MakeSwitcher (which registers what is below it then).
    FakeSlider* Screen(const char* name, const char* key = nullptr, ::UI::RectTransform** made = nullptr)
    {
        ::UI::RectTransform& rect = Make(name, &SwitcherRoot());
        if (made != nullptr)
            *made = &rect;
        auto* screen = Add<FakeSlider>(rect, SidePanelsTests_FakeSlider);
        // The coordinator finds some screens by key and not by a field, so a test can give a
        // screen one of those keys while s_Shown still records its object name.
        screen->base.base.key = kavrin_string_new(key != nullptr ? key : name);
        return screen;
    }
    ::UI::RectTransform& SwitcherRoot()
    {
        // Made on first use, so the screens and the switcher share one root whichever asks first.
        if (m_SwitcherRoot == nullptr)
            m_SwitcherRoot = &Make("Switcher");
        return *m_SwitcherRoot;
    }
    // Without a transition clip the switcher finishes each transition at once.
    void MakeSwitcher()
    {
        Add<App::ScreenSwitcher>(SwitcherRoot(), App_ScreenSwitcher);
        ASSERT_TRUE(App::ScreenSwitcher_IsAlive(App::ScreenSwitcher_get_Instance()));
    }
    static ZolvaEngine::GameObject* ObjectOf(FakeSlider* screen) { return ZolvaEngine::Component_get_gameObject(&screen->base.base.base.base.base.base); }
    // Valid only for a panel made as a FakeSlider; the tests that put a PanelSlider in panelB must
    // not use it.
    FakeSlider* SliderOf(App::UiScreen* panel) { return reinterpret_cast<FakeSlider*>(panel); }
    ::UI::RectTransform* m_PanelB = nullptr;
    ::UI::RectTransform* m_SwitcherRoot = nullptr;
};

TEST_F(AppPanelCoordinator, HidingThePanelsMovesTheSliderPanelToItsOwnHeights)
{
    App::PanelCoordinator* coordinator = MakeCoordinator();
    // The x of 7 must survive, since hiding and showing change the height alone. The y goes from
    // 20 to -50, then to -50 + 100 = 50, as the fake answers from where the panel is now.
    m_PanelB->SetAnchoredPosition(Vector2f(7, 20));
    App::PanelCoordinator_SetPanelsHidden(coordinator, true);
    FakeSlider* b = SliderOf(coordinator->panelB);
    EXPECT_EQ(1, b->shownCalls);
    EXPECT_FALSE(b->lastShown);
    EXPECT_FLOAT_EQ(-50, m_PanelB->GetAnchoredPosition().y);
    EXPECT_FLOAT_EQ(7, m_PanelB->GetAnchoredPosition().x);
    App::PanelCoordinator_SetPanelsHidden(coordinator, false);
    EXPECT_TRUE(b->lastShown);
    EXPECT_FLOAT_EQ(50, m_PanelB->GetAnchoredPosition().y);
}

TEST_F(AppPanelCoordinator, OnlyATabletHidesTheSecondPanelForItsLayout)
{
    App::PanelCoordinator* coordinator = MakeCoordinator();
    // On a phone the layout call leaves the second panel untouched, not even repeating its state,
    // hence the count of 0.
    App::DeviceModel_set_IsTablet(false);
    App::PanelCoordinator_OnTabletLayout(coordinator);
    EXPECT_EQ(0, SliderOf(coordinator->panelB)->shownCalls);
    App::DeviceModel_set_IsTablet(true);
    App::PanelCoordinator_OnTabletLayout(coordinator);
    EXPECT_EQ(1, SliderOf(coordinator->panelB)->shownCalls);
    EXPECT_FALSE(SliderOf(coordinator->panelB)->lastShown);
}

TEST_F(AppPanelCoordinator, OnAPhoneTheMainToggleFlipsTheBottomPanelAndOpensAndClosesTheMainScreen)
{
    MakeScreen();
    MakeTopicScreen(1);
    App::SlidePanel* slide = MakeSlidePanel();
    App::PanelCoordinator* coordinator = MakeCoordinator();
    App::DeviceModel_set_IsTablet(false);
    {
        // No switcher in this scene: the select says so.
        LogCapture log;
        // Without a switcher the select logs its line, and the bottom panel's flag is handled all
        // the same.
        App::PanelCoordinator_OnMainToggle(coordinator, true);
        EXPECT_FALSE(slide->IsShown);
        EXPECT_TRUE(log.Find(App::kPanelCoordinatorNoSwitcherLine).has_value());
    }
    FakeSlider* main = Screen("Main");
    MakeSwitcher();
    coordinator->mainScreen = &main->base.base;
    // Starts the main screen switched off, so that its being active after the toggle is the
    // toggle's doing.
    ZolvaEngine::GameObject_SetActive(ObjectOf(main), false);
    s_Shown.clear();
    App::PanelCoordinator_OnMainToggle(coordinator, true);
    EXPECT_TRUE(ZolvaEngine::GameObject_get_activeSelf(ObjectOf(main)));
    EXPECT_EQ(std::vector<std::string>{"Main+"}, s_Shown);
    // The record is not cleared after the opening, so the first Main+ below belongs to that.
    // Closing itself adds the Main+ and Main- that follow.
    App::PanelCoordinator_OnMainToggle(coordinator, false);
    EXPECT_TRUE(slide->IsShown);
    EXPECT_FALSE(ZolvaEngine::GameObject_get_activeSelf(ObjectOf(main)));
    EXPECT_EQ((std::vector<std::string>{"Main+", "Main+", "Main-"}), s_Shown) << "closing runs the switcher's hide";
}

TEST_F(AppPanelCoordinator, WithoutASlidePanelTheMainToggleStillOpensTheMainScreenAndLogsItsEvent)
{
    App::PanelCoordinator* coordinator = MakeCoordinator();
    App::DeviceModel_set_IsTablet(false);
    FakeSlider* main = Screen("Main");
    MakeSwitcher();
    coordinator->mainScreen = &main->base.base;
    ASSERT_EQ(nullptr, App::SlidePanel_get_Instance());
    LogCapture log;
    App::PanelCoordinator_OnMainToggle(coordinator, true);
    EXPECT_TRUE(ZolvaEngine::GameObject_get_activeSelf(ObjectOf(main)));
    // An empty log means that the missing slide panel is passed over without a message and that
    // the switcher was found.
    EXPECT_EQ(0u, log.Count()) << (log.Count() != 0 ? log.Entries()[0].message : std::string());
}

TEST_F(AppPanelCoordinator, TheSideToggleDoesNothingOnAPhoneSizedScreenOrUnderTheStatusIcon)
{
    App::PanelCoordinator* coordinator = MakeCoordinator();
    App::DeviceModel_set_IsTablet(false);
    App::ScreenScale_set_Factor(1);
    {
        // 650 units is still phone-sized and 651 is not. With no switcher in this scene any
        // selection would log a line, so an empty log proves that the toggle returned before it.
        App::ScreenMetrics_SetForTests({650, 400, ZolvaEngine::Rect{0, 0, 650, 400}});
        LogCapture log;
        App::PanelCoordinator_OnSideToggle(coordinator, true);
        EXPECT_EQ(0u, log.Count()) << "a phone-sized screen";
    }
    App::ScreenMetrics_SetForTests({651, 400, ZolvaEngine::Rect{0, 0, 651, 400}});
    App::PanelCoordinatorHooks hooks;
    // The screen is wide enough by now, so the status icon is the one thing left that can stop the
    // toggle.
    hooks.statusIconActive = [] { return true; };
    App::PanelCoordinator_SetHooks(hooks);
    {
        LogCapture log;
        App::PanelCoordinator_OnSideToggle(coordinator, true);
        EXPECT_EQ(0u, log.Count()) << "the status icon shows";
    }
    // Empty hooks take the status icon away again. The missing switcher's line then serves as
    // proof that the toggle got as far as selecting a screen.
    App::PanelCoordinator_SetHooks({});
    {
        LogCapture log;
        App::PanelCoordinator_OnSideToggle(coordinator, true);
        EXPECT_TRUE(log.Find(App::kPanelCoordinatorNoSwitcherLine).has_value()) << "a wider screen selects the first panel";
    }
}

TEST_F(AppPanelCoordinator, ATransitionNeedsAtLeastOneScreen)
{
    LogCapture log;
    // With both screens null there is nothing to leave and nothing to enter, so the call logs a
    // line and returns.
    App::PanelCoordinator_Transition(nullptr, nullptr, true);
    EXPECT_TRUE(log.Find(App::kPanelCoordinatorNoScreenLine).has_value());
}
}

namespace SidePanelsTests
{
TEST_F(AppPanelCoordinator, OnATabletTheMainToggleMovesBetweenTheMainScreenAndItsPartner)
{
    MakeScreen();
    MakeTopicScreen(1);
    MakeSlidePanel();
    App::DeviceModel_set_IsTablet(true);
    App::PanelCoordinator* coordinator = MakeCoordinator();
    FakeSlider* main = Screen("Main");
    FakeSlider* partner = Screen("Partner");
    FakeSlider* keyScreen = Screen("KeyScreen", App::kPanelCoordinatorScreenB);
    MakeSwitcher();
    coordinator->mainScreen = &main->base.base;
    coordinator->panelB = &partner->base.base;
    // Found by its key among the switcher's screens. No screen has the other key in this scene, so
    // that lookup gives null.
    ASSERT_EQ(ObjectOf(keyScreen), App::PanelCoordinator_get_ScreenObjectB());
    EXPECT_EQ(nullptr, App::PanelCoordinator_get_ScreenObjectA());

    struct Case
    {
        bool keyScreenUp;
        bool on;
        std::vector<std::string> shown;
        bool mainUp;
        bool partnerUp;
    };
    // Each case starts from the state the one before it left, so their order matters. A move shows
    // the screen it leaves, shows the new one and then hides the old one. The last case starts
    // with the partner up and the main screen down, and opening the main screen alone leaves both
    // up.
    const Case cases[] = {
        {true, true, {"Partner+", "Main+", "Partner-"}, true, false},   // from the partner to the main screen
        {true, false, {"Main+", "Partner+", "Main-"}, false, true},     // and back
        {false, true, {"Main+"}, true, true},                          // no partner: the main screen alone
    };
    for (const Case& c : cases)
    {
        ZolvaEngine::GameObject_SetActive(ObjectOf(keyScreen), c.keyScreenUp);
        s_Shown.clear();
        App::PanelCoordinator_OnMainToggle(coordinator, c.on);
        EXPECT_EQ(c.shown, s_Shown) << c.keyScreenUp << c.on;
        EXPECT_EQ(c.mainUp, ZolvaEngine::GameObject_get_activeSelf(ObjectOf(main))) << c.keyScreenUp << c.on;
        EXPECT_EQ(c.partnerUp, ZolvaEngine::GameObject_get_activeSelf(ObjectOf(partner))) << c.keyScreenUp << c.on;
    }
}
}

namespace SidePanelsTests
{
TEST_F(AppPanelCoordinator, WithThePartScreenUpAndAPartSelectedAllThreePanelsMove)
{
    App::PanelCoordinator* coordinator = MakeCoordinator();
    FakeSlider* partScreen = Screen("PartScreen", App::kPanelCoordinatorScreenA);
    ::UI::RectTransform* rectA = nullptr;
    // The rect comes back through the last argument because Screen returns the script, and the
    // test has to place and read the panel itself.
    FakeSlider* panelA = Screen("PanelA", nullptr, &rectA);
    MakeSwitcher();
    ZolvaEngine::GameObject_SetActive(ObjectOf(partScreen), true);
    ZolvaEngine::GameObject_SetActive(ObjectOf(panelA), true);
    coordinator->panelA = &panelA->base.base;
    ::UI::RectTransform& a = *rectA;
    ::UI::RectTransform& c = Make("PanelC");
    // The third panel is also a fake, so it answers the same heights, and its shownCalls would
    // reveal a SetShown call that the coordinator is not meant to make.
    coordinator->panelC = &Add<FakeSlider>(c, SidePanelsTests_FakeSlider)->base.base.base.base;
    a.SetAnchoredPosition(Vector2f(0, 5));
    c.SetAnchoredPosition(Vector2f(0, 6));
    s_Shown.clear();

    // No part selected: only the second panel moves.
    App::PanelCoordinator_SetPanelsHidden(coordinator, true);
    EXPECT_EQ(std::vector<std::string>{"PanelB-"}, s_Shown);
    EXPECT_TRUE(c.GetGameObject()->IsActive());

    // The singleton is not part of TearDown's resets, so it is cleared here to let the new manager
    // register, and again at the end so that no later test finds a destroyed one.
    App::SingletonBehaviour_ResetForTests<App::SelectionManager>();
    auto* selection = Add<App::SelectionManager>(Make("Selection"), App_SelectionManager);
    ASSERT_EQ(selection, App::SelectionManager_get_Instance());
    // Any object will do as the selection, since what counts here is that there is one.
    selection->current = ObjectOf(partScreen);
    App::PanelCoordinator_SetPanelsHidden(coordinator, true);
    EXPECT_FALSE(SliderOf(coordinator->panelA)->lastShown);
    // All three go to the fake's -50 and come back at -50 + 100 = 50. The starting heights of 5
    // and 6 play no part in that.
    EXPECT_FLOAT_EQ(-50, a.GetAnchoredPosition().y);
    EXPECT_FALSE(c.GetGameObject()->IsActive());
    EXPECT_FLOAT_EQ(-50, c.GetAnchoredPosition().y);
    App::PanelCoordinator_SetPanelsHidden(coordinator, false);
    EXPECT_TRUE(SliderOf(coordinator->panelA)->lastShown);
    EXPECT_FLOAT_EQ(50, a.GetAnchoredPosition().y);
    EXPECT_TRUE(c.GetGameObject()->IsActive());
    EXPECT_FLOAT_EQ(50, c.GetAnchoredPosition().y);
    EXPECT_EQ(0, reinterpret_cast<FakeSlider*>(coordinator->panelC)->shownCalls) << "the third panel is switched, not shown";
    // The part screen closed: the first panel stays where it is.
    ZolvaEngine::GameObject_SetActive(ObjectOf(partScreen), false);
    // The part is still selected here, so it is the closed part screen alone that keeps the first
    // panel out.
    s_Shown.clear();
    App::PanelCoordinator_SetPanelsHidden(coordinator, true);
    EXPECT_EQ(std::vector<std::string>{"PanelB-"}, s_Shown);
    EXPECT_FLOAT_EQ(50, a.GetAnchoredPosition().y);
    App::SingletonBehaviour_ResetForTests<App::SelectionManager>();
}
}

namespace SidePanelsTests
{
TEST_F(AppPanelCoordinator, OnATabletWithTheSidePanelOpenTheSideToggleSelectsTheSideScreen)
{
    App::DeviceModel_set_IsTablet(true);
    App::PanelCoordinator* coordinator = MakeCoordinator();
    FakeSlider* sideScreen = Screen("Side");
    FakeSlider* panelA = Screen("PanelA");
    FakeSlider* keyScreen = Screen("KeyScreen", App::kPanelCoordinatorScreenB);
    MakeSwitcher();
    coordinator->sideScreen = &sideScreen->base.base;
    coordinator->panelA = &panelA->base.base;
    ::UI::RectTransform& sideRoot = Make("SidePanel");
    auto* side = Add<App::SidePanel>(sideRoot, App_SidePanel);
    auto* toggle = Add<App::SwitchToggle>(Make("Toggle", &sideRoot), App_SwitchToggle);
    side->OwnerToggle = &toggle->base;
    // The coordinator asks for the side panel through its instance, so this panel has to be the
    // registered one for the toggle below to matter.
    ASSERT_EQ(side, App::SidePanel_get_Instance());

    struct Case
    {
        bool sideOpen;
        bool keyScreenUp;
        std::vector<std::string> shown;
    };
    // The side panel decides which screen is selected, the side screen when it is open and the
    // first panel when it is closed. The key screen comes before both: while it is up nothing is
    // selected.
    const Case cases[] = {
        {true, false, {"Side+"}},
        {true, true, {}},          // the key screen keeps its place
        {false, false, {"PanelA+"}},
        {false, true, {}},
    };
    for (const Case& c : cases)
    {
        toggle->base.isOn = c.sideOpen;
        ZolvaEngine::GameObject_SetActive(ObjectOf(keyScreen), c.keyScreenUp);
        s_Shown.clear();
        LogCapture quiet;
        App::PanelCoordinator_OnSideToggle(coordinator, true);
        EXPECT_EQ(c.shown, s_Shown) << c.sideOpen << c.keyScreenUp;
    }
}
}

namespace SidePanelsTests
{
// The app's own bottom panel: its places come from its rectangle (hidden: its top edge on its
// anchor line) and its authored height (shown), whatever the height it is at now.
TEST_F(AppPanelCoordinator, TheBottomPanelIsHiddenBelowItsAnchorLineAndShownAtItsOwnHeight)
{
    struct Case
    {
        float height, pivotY, shownHeight, now, hidden;
    };
    // Hidden means lowered by the part of the panel above its pivot, height x (1 - pivot): 100 x
    // 0.75 = 75 and 64 x 0.5 = 32. The height it is at now differs from the shown height in three
    // cases and changes neither answer.
    const Case cases[] = {
        {100, 0, 8, 8, -100},
        {100, 0.25f, 8, -30, -75},
        {40, 1, 0, 12, 0},    // pivot at the top: its top edge is at its y already
        {64, 0.5f, 20, 500, -32},
    };
    for (const Case& c : cases)
    {
        ::UI::RectTransform& rect = Make("Slider", nullptr, 120, c.height);
        rect.SetPivot(Vector2f(0.5f, c.pivotY));
        auto* slider = Add<App::PanelSlider>(rect, App_PanelSlider);
        slider->shownHeight = c.shownHeight;
        EXPECT_FLOAT_EQ(c.hidden, App::PanelSlider_GetHiddenHeight(slider, c.now)) << c.height << " " << c.pivotY;
        EXPECT_FLOAT_EQ(c.shownHeight, App::PanelSlider_GetShownHeight(slider, c.now));
    }
}

// Showing and hiding: the flag, one log line per change, and the object with it; a panel whose
// parent is off is only marked.
TEST_F(AppPanelCoordinator, TheBottomPanelLogsEachChangeAndLeavesAPanelOutOfSightOn)
{
    ::UI::RectTransform& parent = Make("Holder");
    ::UI::RectTransform& rect = Make("BottomBar", &parent, 200, 50);
    auto* slider = Add<App::PanelSlider>(rect, App_PanelSlider);
    EXPECT_TRUE(App::PanelSlider_get_IsShown(slider));
    {
        LogCapture log;
        App::PanelSlider_SetShown(slider, true);
        EXPECT_EQ(0u, log.Entries().size()) << "no change, no line";
        // The second call finds the flag already off and logs nothing, so the two calls leave one
        // line.
        App::PanelSlider_SetShown(slider, false);
        App::PanelSlider_SetShown(slider, false);
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("PanelSlider: BottomBar hidden", log.Entries()[0].message);
    }
    EXPECT_FALSE(App::PanelSlider_get_IsShown(slider));
    EXPECT_FALSE(rect.GetGameObject()->IsActive());
    {
        LogCapture log;
        App::PanelSlider_SetShown(slider, true);
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("PanelSlider: BottomBar shown", log.Entries()[0].message);
    }
    EXPECT_TRUE(rect.GetGameObject()->IsActive());
    ZolvaEngine::GameObject_SetActive(G(parent), false);
    {
        // The hide below changes the flag and so logs its line, which is not checked here. What
        // matters is the object: with the parent off it keeps its own active flag.
        LogCapture log;
        App::PanelSlider_SetShown(slider, false);
    }
    EXPECT_FALSE(App::PanelSlider_get_IsShown(slider));
    EXPECT_TRUE(rect.GetGameObject()->IsSelfActive()) << "it still wakes with its parent";
}

// The coordinator with the app's panels: hiding puts each below its line and off; showing brings
// it back at its own height, on; the tablet's layout only marks the second panel while its parent
// is off.
TEST_F(AppPanelCoordinator, HidingAndShowingTheAppsBottomPanelsPutsThemAtTheirOwnPlaces)
{
    App::PanelCoordinator* coordinator = MakeCoordinator();
    ::UI::RectTransform& bar = Make("Bar", nullptr, 300, 60);
    bar.SetPivot(Vector2f(0.5f, 0));
    bar.SetAnchoredPosition(Vector2f(3, 8));
    auto* slider = Add<App::PanelSlider>(bar, App_PanelSlider);
    slider->shownHeight = 12;
    // Takes the place of the fake that MakeCoordinator put there, so the heights now come from the
    // app's own slider.
    coordinator->panelB = &slider->base.base;
    {
        LogCapture log;
        App::PanelCoordinator_SetPanelsHidden(coordinator, true);
    }
    EXPECT_FALSE(bar.GetGameObject()->IsActive());
    // The pivot is at the bottom, so the whole height of 60 lies above it and the panel goes to
    // -60. Showing brings it to its shownHeight of 12, not back to the 8 it started at.
    EXPECT_FLOAT_EQ(-60, bar.GetAnchoredPosition().y);
    EXPECT_FLOAT_EQ(3, bar.GetAnchoredPosition().x);
    {
        LogCapture log;
        App::PanelCoordinator_SetPanelsHidden(coordinator, false);
    }
    EXPECT_TRUE(bar.GetGameObject()->IsActive());
    EXPECT_FLOAT_EQ(12, bar.GetAnchoredPosition().y);

    ::UI::RectTransform& holder = Make("TopicHolder");
    ::UI::RectTransform& topicBar = Make("TopicBar", &holder, 300, 60);
    auto* topicSlider = Add<App::PanelSlider>(topicBar, App_PanelSlider);
    coordinator->panelB = &topicSlider->base.base;
    // Switched off before the tablet layout runs, so that the second panel is out of sight when it
    // is told to hide: it logs the change and updates its flag but leaves its own object on.
    ZolvaEngine::GameObject_SetActive(G(holder), false);
    App::DeviceModel_set_IsTablet(true);
    {
        LogCapture log;
        App::PanelCoordinator_OnTabletLayout(coordinator);
        ASSERT_EQ(1u, log.Entries().size());
        EXPECT_EQ("PanelSlider: TopicBar hidden", log.Entries()[0].message);
    }
    EXPECT_TRUE(topicBar.GetGameObject()->IsSelfActive());
}
}
