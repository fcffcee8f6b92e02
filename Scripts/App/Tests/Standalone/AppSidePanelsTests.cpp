// The topic screen's panels over real game objects and rect transforms, in their own process: the
// bottom panel's height rule, its slide on a fake clock and the strip it sizes.

#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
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
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/App/PanelGroup.h"
#include "Scripts/App/SafeArea.h"
#include "Scripts/App/ScreenMetrics.h"
#include "Scripts/App/ScreenScale.h"
#include "Scripts/App/SlidePanel.h"
#include "Scripts/App/TopicScreen.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/UI/Layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Checks the bottom panel's sizing and sliding with real rect transforms, while picture sizes and
// step time come from hooks. A test builds a screen with known insets, then the topic screen whose
// pictures and page count the panel reads, then the panel itself, and runs Layout before it asks
// for a height. Time passes only through Frame, which moves the clock and lets waiting coroutines
// continue, so a slide can be checked step by step. Static initialisation is off in the boot
// options because SetUpTestSuite runs it itself, ahead of class registration.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace SidePanelsTests
{
const char kAssembly[] = "SidePanelsTests.dll";

// The step time the panel sees, separate from the TimeManager clock that Frame moves. At 0 a slide
// can begin but makes no progress.
float s_Delta = 0;
float SidePanelsDelta() { return s_Delta; }

// The pictures' sprite sizes, by image.
ZolvaEngine::Component* s_TargetImage = nullptr;
ZolvaEngine::Vector2 s_TargetSize{0, 0};
bool s_TargetHasSprite = true;
ZolvaEngine::Vector2 s_ContentSize{0, 0};
// Tells the pictures apart by pointer: the target image gets its own size, and any other component
// gets the content size. False stands for an image without a sprite, even though the size is
// filled in.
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
// How often the panel asked for its restore listener to be removed, counted since SetUp.
int s_RestoreRemoved = 0;
void SidePanelsRemoveRestore(App::SlidePanel*) { ++s_RestoreRemoved; }

// Builds the screen, topic screen and panel on request. The Make functions leave the rects a test
// measures in the m_ fields.
class AppSidePanels : public testing::Test
{
protected:
    // The order matters: static initialisation, class registration and the object layer come
    // before the script runtime, and the managers are created after it. Messages from the
    // runtime's post-load step stay in a local capture that ends with its block.
    static void SetUpTestSuite()
    {
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ObjectLayerInitializeGraphics();
        MonoManager* manager = StartManagedRuntimeForTests(kAssembly);
        // One entry goes into the name list and one into the type list, both before
        // PostLoadStartup runs.
        manager->GetAssemblyNames().push_back("ZolvaEngine.UIModule.dll");
        manager->GetAssemblyTypes().push_back(4);
        ASSERT_EQ(0, kavrin_startup_error_count());
        SetManagerInContext(ManagerContext::kMonoManager, manager);
        {
            LogCapture quiet;
            manager->PostLoadStartup();
        }
        // Created only when startup has not already provided one; the job system below gets the
        // same check.
        if (!GetTagManager())
            SetManagerInContext(ManagerContext::kTagManager, CreateObjectFromCode<TagManager>());
        SetManagerInContext(ManagerContext::kDelayedCallManager, CreateObjectFromCode<DelayedCallManager>());
        if (!IsJobSystemCreated())
            CreateJobSystem();
        // Kept in a static as well as in the context, because SetUp and Frame set its time and
        // frame count directly.
        s_Time = CreateObjectFromCode<TimeManager>();
        s_Time->Reset();
        SetManagerInContext(ManagerContext::kTimeManager, s_Time);
    }

    // The time manager and the hook values outlive a single test, so what an earlier one changed
    // is put back here.
    void SetUp() override
    {
        s_Delta = 0;
        s_RestoreRemoved = 0;
        s_TargetHasSprite = true;
        s_Time->SetFrameTime(0.0);
        m_Frame = TakeFrameBase();
    }

    // The singletons and cached values are dropped while their objects still exist, so that none
    // of them is left pointing at a destroyed object.
    void TearDown() override
    {
        App::SlidePanel_ResetForTests();
        App::TopicScreen_ResetForTests();
        App::SafeArea_ResetForTests();
        App::ScreenScale_ResetForTests();
        App::ScreenMetrics_ResetForTests();
        for (GameObject* gameObject : m_Created)
            DestroyObjectHighLevel(gameObject);
        m_Created.clear();
    }

    ::UI::RectTransform& Make(const char* name, Transform* parent = nullptr, float width = 100, float height = 100)
    {
        GameObject* gameObject = CreateGameObject(name, "RectTransform", nullptr);
        auto& rect = *gameObject->QueryComponent<::UI::RectTransform>();
        // Only objects without a parent are listed for TearDown. Children are destroyed with their
        // root, so listing them too would destroy them twice. Passing false keeps the local
        // placement instead of the world position.
        if (parent)
            rect.SetParent(parent, false);
        else
            m_Created.push_back(gameObject);
        rect.SetSizeDelta(Vector2f(width, height));
        return rect;
    }

    // The script class is set before the behaviour joins the game object.
    static MonoBehaviour* AddScript(Transform& transform, kavrin::Class* type)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(type);
        LogCapture quiet;
        transform.GetGameObject()->AddComponentInternal(behaviour);
        return behaviour;
    }
    // Returns the script-side wrapper through an unchecked cast, so T has to match the class given
    // as type.
    template <class T>
    static T* Add(Transform& transform, kavrin::Class* type)
    {
        return reinterpret_cast<T*>(ScriptingWrapperFor(AddScript(transform, type)));
    }
    static ZolvaEngine::RectTransform* S(::UI::RectTransform& t) { return reinterpret_cast<ZolvaEngine::RectTransform*>(ScriptingWrapperFor(&t)); }
    static ZolvaEngine::GameObject* G(Transform& t) { return reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(t.GetGameObject())); }
    static ZolvaEngine::Vector2 SizeOf(::UI::RectTransform& t) { return ZolvaEngine::RectTransform_get_sizeDelta(S(t)); }

    // One engine frame: the clock moves on and the coroutines waiting for the next frame continue.
    void Frame()
    {
        // The count and the time are set before the update, so that the coroutines it resumes
        // already see the new frame. Sixty frames make one second.
        ++m_Frame;
        s_Time->SetFrameCount(m_Frame);
        s_Time->SetFrameTime(m_Frame / 60.0);
        GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate);
    }
    // Gives each test its own range of frame numbers: the first starts from 1,000,000, the next
    // from 2,000,000. The managers are shared, so a number used twice could make new work look as
    // if it had already run in that frame.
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
        // The safe rectangle is given as position and size: 20, 30, then 940 by 760. The height of
        // 800 pixels becomes 400 units at scale 2. Metrics and scale are in place before the safe
        // area wakes.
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
        // Registered by hand, so that the panel finds this screen as the singleton.
        App::SingletonBehaviour_set_Instance<App::TopicScreen>(screen);
        ::UI::RectTransform& target = Make("Target", &root);
        // A layout element takes the place of an image. Any component would do, because the size
        // hook compares nothing but the pointer. The chain of base members reaches its Component
        // part.
        screen->slideImage = &Add<ZolvaEngine::UI::LayoutElement>(target, ZolvaEngine_UI_LayoutElement)->base.base.base.base;
        s_TargetImage = screen->slideImage;
        m_Content = &Make("Content", &root);
        screen->incomingSlideImage = &Add<ZolvaEngine::UI::LayoutElement>(*m_Content, ZolvaEngine_UI_LayoutElement)->base.base.base.base;
        SetPages(screen, pages);
        return screen;
    }
    // The entries are null because the tests depend on the number of toggles alone. Calling it
    // again swaps in a new list, which the next accepted Refresh picks up.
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
        // Switched off before the component is added, so that the panel does not wake until its
        // references below are filled in.
        ZolvaEngine::GameObject_SetActive(G(root), false);
        auto* slide = Add<App::SlidePanel>(root, App_SlidePanel);
        m_Panel = &Make("Panel", &root, 300, 10);
        slide->panel = S(*m_Panel);
        slide->leftColumn = S(Make("Left", &root, 100, 10));
        slide->rightColumn = S(Make("Right", &root, 60, 10));
        m_Container = &Make("Container", &root, 500, 10);
        slide->container = S(*m_Container);
        m_ShiftedA = &Make("ShiftedA", &root, 40, 10);
        slide->shiftedA = S(*m_ShiftedA);
        m_ShiftedB = &Make("ShiftedB", &root, 40, 10);
        slide->shiftedB = S(*m_ShiftedB);
        ::UI::RectTransform& group = Make("Group", &root);
        // The object carries a vertical group, held here through the base type that has the
        // spacing.
        m_Group = Add<ZolvaEngine::UI::HorizontalOrVerticalLayoutGroup>(group, ZolvaEngine_UI_VerticalLayoutGroup);
        slide->spacingGroup = G(group);
        slide->listStrip = G(*(m_Strip = &Make("Strip", &root, 1, 1)));
        // Frees the singleton so that the activation below registers this panel, even when the
        // test has already made another one.
        App::SingletonBehaviour_ResetForTests<App::SlidePanel>();
        ZolvaEngine::GameObject_SetActive(G(root), true);    // wakes it, and it turns itself off
        EXPECT_EQ(slide, App::SlidePanel_get_Instance());
        App::SlidePanelHooks hooks;
        hooks.pictureSize = &SidePanelsPictureSize;
        hooks.deltaTime = &SidePanelsDelta;
        hooks.removeRestoreListener = &SidePanelsRemoveRestore;
        App::SlidePanel_SetHooks(hooks);
        // The second activation lasts, since the panel turns itself off just when it wakes. It has
        // to be active for its slide to run.
        ZolvaEngine::GameObject_SetActive(G(root), true);
        return slide;
    }

    std::vector<GameObject*> m_Created;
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
    // The limit is the inset plus 37.75, here 52.75. Below it the result is the larger of space
    // and inset, plus 37.75; from it on, the space alone. The height therefore drops at the limit:
    // 52.74 gives 90.49, but 52.75 gives 52.75.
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
    // At or below the width of 310 the height comes back unchanged, which also keeps a zero width
    // away from the division.
    EXPECT_FLOAT_EQ(380, App::SlidePanel_PictureHeight(300, 380, 310));
    EXPECT_FLOAT_EQ(380, App::SlidePanel_PictureHeight(310, 380, 310));
    EXPECT_FLOAT_EQ(380, App::SlidePanel_PictureHeight(0, 380, 310));
}

TEST_F(AppSidePanels, TheBottomPanelStartsInactiveAndTheLayoutRunsOnce)
{
    MakeScreen();
    ::UI::RectTransform& root = Make("SlidePanel");
    ZolvaEngine::GameObject_SetActive(G(root), false);
    auto* slide = Add<App::SlidePanel>(root, App_SlidePanel);
    ::UI::RectTransform& group = Make("Group", &root);
    m_Group = Add<ZolvaEngine::UI::HorizontalOrVerticalLayoutGroup>(group, ZolvaEngine_UI_VerticalLayoutGroup);
    slide->spacingGroup = G(group);
    App::SingletonBehaviour_ResetForTests<App::SlidePanel>();
    // Woken by its first activation.
    ZolvaEngine::GameObject_SetActive(G(root), true);
    EXPECT_EQ(slide, App::SlidePanel_get_Instance());
    EXPECT_FALSE(root.GetGameObject()->IsSelfActive());
    // Waking also sets the group's spacing, before any call to Layout.
    EXPECT_FLOAT_EQ(32, m_Group->m_Spacing);

    slide = MakeSlidePanel();
    App::SlidePanel_Layout(slide);
    EXPECT_FLOAT_EQ(400, slide->screenHeight);
    EXPECT_FLOAT_EQ(500, slide->containerWidth);
    // Each side is its column plus the inset there: 100 + 10 on the left and 60 + 20 on the right.
    // Narrow mode keeps both sides free, 500 - 110 - 80 = 310; wide mode gives up the right side
    // alone, 500 - 80 = 420.
    EXPECT_FLOAT_EQ(110, slide->leftWidth);
    EXPECT_FLOAT_EQ(80, slide->rightWidth);
    EXPECT_FLOAT_EQ(310, slide->narrowWidth);
    EXPECT_FLOAT_EQ(420, slide->wideWidth);
    // With a container of 900 a second run would give a narrow width of 710; the old numbers show
    // that it returned early.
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
    // With the content picture off, the target picture decides the height.
    ZolvaEngine::GameObject_SetActive(G(*m_Content), false);
    struct Case
    {
        const char* what;
        ZolvaEngine::Vector2 sprite;
        bool shown;
        float expected;
    };
    // The space is half the screen height minus half the picture height, as for a picture in the
    // middle of the screen: 200 - 100 = 100 in the first case.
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
        // The field is written directly, since set_IsShown would start a slide. Refresh is then
        // expected to leave the final height at once, with no frame run.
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
    // The target still has its 300 by 380 sprite, which would give 52.75. The expected 100 shows
    // that the content picture is used in its place.
    s_ContentSize = {620, 400};
    slide->IsShown = false;
    slide->Offset = 3;
    App::SlidePanel_Refresh(slide);
    EXPECT_NEAR(100, SizeOf(*m_Panel).y, 1e-3f);
    // The offset replaces the scale of 2 as a factor: 3 x 5 x 20 = 300.
    EXPECT_FLOAT_EQ(300, SizeOf(*m_Strip).x);

    // No sprite on the target picture: nothing happens.
    s_TargetHasSprite = false;
    // A refresh that went through would narrow the strip to 3 x 1 x 20 = 60, so the unchanged 300
    // shows that it stopped early.
    SetPages(screen, 1);
    App::SlidePanel_Refresh(slide);
    EXPECT_FLOAT_EQ(300, SizeOf(*m_Strip).x);
}

TEST_F(AppSidePanels, TheBottomPanelSlidesOnAndIgnoresEveryCallUntilItArrives)
{
    MakeScreen();
    App::TopicScreen* screen = MakeTopicScreen(5);
    App::SlidePanel* slide = MakeSlidePanel();
    App::SlidePanel_Layout(slide);
    ZolvaEngine::GameObject_SetActive(G(*m_Content), false);
    s_TargetSize = {620, 400};
    // A step of 0.05 seconds covers a quarter of the way, so the full slide takes 0.2 seconds.
    s_Delta = 0.05f;
    // From 10 to 100 in steps of a quarter.
    App::SlidePanel_set_IsShown(slide, false);
    EXPECT_TRUE(slide->busy);
    // The first quarter happens inside the call, before any frame: 10 + 22.5 = 32.5.
    EXPECT_FLOAT_EQ(10 + 90 * 0.25f, SizeOf(*m_Panel).y);
    EXPECT_FLOAT_EQ(200, SizeOf(*m_Strip).x) << "the strip is sized at once";

    // Two pages would make the strip 2 x 2 x 20 = 80. That width must not appear during the slide;
    // the same call after the slide does produce it.
    SetPages(screen, 2);
    App::SlidePanel_Refresh(slide);
    EXPECT_FLOAT_EQ(10 + 90 * 0.25f, SizeOf(*m_Panel).y);
    EXPECT_FLOAT_EQ(200, SizeOf(*m_Strip).x) << "calls during the slide change nothing";

    // The heights run 55, 77.5 and 100. The panel is still busy in the frame that reaches 100, and
    // one more frame is needed before it accepts calls again.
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
    ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(&slide->base.base.base.base), false);
    App::SlidePanel_Refresh(slide);
    // An active panel would have gone to 100 here, as in the slide above.
    EXPECT_FLOAT_EQ(10, SizeOf(*m_Panel).y);
}

TEST_F(AppSidePanels, ResettingMovesTheLeftEdgesInAndRestoringMovesThemBackOnce)
{
    MakeScreen();
    MakeTopicScreen(1);
    App::SlidePanel* slide = MakeSlidePanel();
    App::SlidePanel_Layout(slide);
    s_TargetSize = {620, 400};
    // Starts from wide mode by writing the field, so that no slide is running when the reset is
    // called.
    slide->IsShown = true;
    App::SlidePanel_ResetLayout(slide);
    EXPECT_FALSE(slide->IsShown);
    for (::UI::RectTransform* rect : {m_ShiftedA, m_ShiftedB, m_Panel})
    {
        // 110 is the left width from Layout: the column of 100 plus the inset of 10.
        EXPECT_FLOAT_EQ(110, ZolvaEngine::RectTransform_OffsetMin(S(*rect)).x);
        EXPECT_FLOAT_EQ(0, ZolvaEngine::RectTransform_OffsetMin(S(*rect)).y);
    }
    // The step time is still 0 in this test, so the slide stays unfinished while the edges are
    // checked.
    EXPECT_TRUE(slide->busy) << "the reset slides to the narrow mode's height";
    App::SlidePanel_RestoreFullWidth(slide);
    for (::UI::RectTransform* rect : {m_ShiftedA, m_ShiftedB, m_Panel})
        EXPECT_FLOAT_EQ(0, ZolvaEngine::RectTransform_OffsetMin(S(*rect)).x);
    // The restore drops its listener through the hook exactly once, so a later event does not move
    // the edges again.
    EXPECT_EQ(1, s_RestoreRemoved);
}
}
