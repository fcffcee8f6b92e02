// The switchable screens over real game objects, in their own process: the transition timeline's
// two-key curves, the edge offsets and the slide, zoom and switchable animators, animation paths,
// the events hub, the switcher's registration, its instant and animated transitions on a real
// legacy Animation (event order, input lock, the snap of an interrupted transition), the tween on
// a fake clock, and the colour-key information screen.

#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Transform/RectTransformAnimationBinding.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingNativeHelpers.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/CollectScriptObjectsAtExit.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/UI/CanvasGroup.h"
#include "Platform/ShellUI/ShellUI.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/App/Onboarding/InputLock.h"
#include "Scripts/App/Panels/PanelCoordinator.h"
#include "Scripts/App/Panels/PanelSlider.h"
#include "Scripts/App/Input/InputSources.h"
#include "Scripts/App/TopicScreen/KeyInfoScreen.h"
#include "Scripts/App/Screens/NavBar.h"
#include "Scripts/App/Viewer/PickRegistry.h"
#include "Scripts/App/Screens/ScreenEvents.h"
#include "Scripts/App/Screens/AnnouncementPopup.h"
#include "Scripts/App/Screens/ScreenSwitcher.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/App/TopicScreen/TopicScreen.h"
#include "Scripts/App/Screens/TransitionAnimator.h"
#include "Scripts/App/Screens/UiScreen.h"
#include "Scripts/App/Testing/AppSceneStartup.h"
#include "Scripts/App/Testing/AppTestObjects.h"
#include "Scripts/Engine/AnimationModule/AnimationModule.h"
#include "Scripts/Engine/CoreModule/AnimationCurve.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/UI/Selectable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace ScreensTests
{
const char kAssembly[] = "ScreensTests.dll";

// What the listeners heard, in order.
std::vector<std::string> s_Heard;

struct Recorder
{
    kavrin::Object header;
    kavrin::String* tag;
};
void Recorder_Heard(Recorder* self) { s_Heard.push_back(ZolvaEngine::ScriptText(self->tag)); }
void Recorder_Tween(Recorder* self, bool reverse, float value)
{
    s_Heard.push_back(ZolvaEngine::ScriptText(self->tag) + (reverse ? " reverse " : " forward ") + std::to_string(value));
}

struct KeyEntry
{
    kavrin::Object header;
    kavrin::String* title;
    ZolvaEngine::Color colour;
};
kavrin::String* KeyEntry_GetTitle(KeyEntry* self) { return self->title; }
void KeyEntry_SetLabel(KeyEntry*, kavrin::Object*) {}
ZolvaEngine::Color KeyEntry_GetColor(KeyEntry* self) { return self->colour; }

float s_Delta = 0.0f;
float ScreensTestDelta(bool) { return s_Delta; }
bool s_SideMenuOpen = false;
bool ScreensTestSideMenu() { return s_SideMenuOpen; }
bool s_PanelOpen = false;
bool ScreensTestPanel() { return s_PanelOpen; }

// A page: its screen's key; its loading coroutine records its argument and the input state, waits
// a frame and records its end.
struct Page
{
    kavrin::Object header;
    kavrin::String* key;
};
kavrin::String* Page_get_ScreenKey(Page* self) { return self->key; }
kavrin::IEnumerator* Page_Load(Page*, int32_t index)
{
    s_Heard.push_back("load " + std::to_string(index) + (App::InputLock_get_InputAllowed() ? ", input on" : ", input off"));
    co_yield nullptr;
    s_Heard.push_back("loaded");
}
void ScreensTestShowTopic(bool reset) { s_Heard.push_back(std::string("show topic, reset ") + (reset ? "on" : "off")); }

struct FadeSink
{
    kavrin::Object header;
};
void FadeSink_Set(FadeSink*, float value) { s_Heard.push_back("alpha " + std::to_string(value)); }
void FadeSink_Done(FadeSink*) { s_Heard.push_back(std::string("done, input ") + (App::InputLock_get_InputAllowed() ? "on" : "off")); }
}

KAVRIN_BEGIN_CLASS(ScreensTests_Recorder, ScreensTests::Recorder, ScreensTests::kAssembly, "public class ScreensTests.Recorder")
    KAVRIN_FIELD(tag, "public string")
    KAVRIN_METHOD(ScreensTests::Recorder_Heard, "public Heard()")
    KAVRIN_METHOD(ScreensTests::Recorder_Tween, "public Tween(reverse, value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScreensTests_Page, ScreensTests::Page, ScreensTests::kAssembly, "public class ScreensTests.Page : App.PageSource")
    KAVRIN_FIELD(key, "public string")
    KAVRIN_METHOD(ScreensTests::Page_get_ScreenKey, "public override get_ScreenKey()")
    KAVRIN_METHOD(ScreensTests::Page_Load, "public override Load(index)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScreensTests_FadeSink, ScreensTests::FadeSink, ScreensTests::kAssembly, "public class ScreensTests.FadeSink")
    KAVRIN_METHOD(ScreensTests::FadeSink_Set, "public Set(value)")
    KAVRIN_METHOD(ScreensTests::FadeSink_Done, "public Done()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ScreensTests_KeyEntry, ScreensTests::KeyEntry, ScreensTests::kAssembly, "public class ScreensTests.KeyEntry : App.IColorKeyEntry")
    KAVRIN_FIELD(title, "public string")
    KAVRIN_FIELD(colour, "public ZolvaEngine.Color")
    KAVRIN_METHOD(ScreensTests::KeyEntry_GetTitle, "public GetTitle()")
    KAVRIN_METHOD(ScreensTests::KeyEntry_SetLabel, "public SetLabel(label)")
    KAVRIN_METHOD(ScreensTests::KeyEntry_GetColor, "public GetColor()")
KAVRIN_END_CLASS()

KAVRIN_DECLARE_CLASS(ZolvaEngine_Events_EventCallback);
KAVRIN_DECLARE_CLASS(ZolvaEngine_UI_Selectable);

namespace ScreensTests
{
using scripttest::Utf8;

// The value of a two-key curve with zero tangents at a time between its keys: the cubic that eases
// in and out.
float EasedBetween(float t0, float v0, float t1, float v1, float t)
{
    const float s = (t - t0) / (t1 - t0);
    return v0 + (v1 - v0) * (3 * s * s - 2 * s * s * s);
}

class AppScreens : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Transition clips on rect transforms need the animation module and its binding.
        s_Time = AppTesting::StartAppSceneForTests(kAssembly, {.animation = true});
        ASSERT_EQ(0, kavrin_startup_error_count());
    }

    void SetUp() override
    {
        s_Heard.clear();
        s_Delta = 0.0f;
        s_SideMenuOpen = s_PanelOpen = false;
        App::InputLock_set_InputAllowed(true);
        s_Time->SetFrameTime(0.0);
    }

    void TearDown() override
    {
        App::ScreenSwitcher_ResetForTests();
        App::PickRegistry_ResetForTests();
        App::KeyInfoScreen_ResetForTests();
        App::PartInfoScreen_ResetForTests();
        App::InputLock_ResetForTests();
        App::NavBar_ResetForTests();
        App::TopicScreen_ResetForTests();
        App::ScreenScale_ResetForTests();
        m_Objects.DestroyAll();
        for (AnimationClip* clip : m_Clips)
            DestroySingleObject(clip);
        m_Clips.clear();
    }

    Transform& Make(const char* name, Transform* parent = nullptr) { return m_Objects.Make<Transform>(name, parent); }

    static MonoBehaviour* AddScript(Transform& transform, kavrin::Class* klass) { return AppTesting::AddScript(transform, klass); }
    template <class T>
    static T* Add(Transform& transform, kavrin::Class* klass) { return AppTesting::AddScriptAs<T>(transform, klass); }
    static ZolvaEngine::Transform* S(Transform& t) { return reinterpret_cast<ZolvaEngine::Transform*>(ScriptingWrapperFor(&t)); }
    static void SetActive(Transform& t, bool value)
    {
        ZolvaEngine::GameObject_SetActive(reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(t.GetGameObject())), value);
    }
    static bool Active(Transform& t) { return t.GetGameObject()->IsActive(); }
    static float AnchoredX(Transform& t) { return static_cast<::UI::RectTransform&>(t).GetAnchoredPosition().x; }
    static void SetAnchoredX(Transform& t, float x)
    {
        ::UI::RectTransform& rect = static_cast<::UI::RectTransform&>(t);
        rect.SetAnchoredPosition(Vector2f(x, rect.GetAnchoredPosition().y));
    }

    // A listener that records `tag` when called.
    static ZolvaEngine::Events::EventCallback* Listener(const std::string& tag)
    {
        auto* recorder = reinterpret_cast<Recorder*>(kavrin_object_new(ScreensTests_Recorder));
        recorder->tag = kavrin_string_new(tag.c_str());
        return reinterpret_cast<ZolvaEngine::Events::EventCallback*>(kavrin_delegate_new(
            ZolvaEngine_Events_EventCallback, &recorder->header, kavrin_class_get_method_from_name(ScreensTests_Recorder, "Heard", 0)));
    }
    static App::TweenCallback* TweenListener(const std::string& tag)
    {
        auto* recorder = reinterpret_cast<Recorder*>(kavrin_object_new(ScreensTests_Recorder));
        recorder->tag = kavrin_string_new(tag.c_str());
        return reinterpret_cast<App::TweenCallback*>(
            kavrin_delegate_new(App_TweenCallback, &recorder->header, kavrin_class_get_method_from_name(ScreensTests_Recorder, "Tween", 2)));
    }

    // A hub on the object whose every kind of moment records "<name> <kind>".
    static App::ScreenEvents* AddHub(Transform& at, const std::string& name)
    {
        auto* hub = Add<App::ScreenEvents>(at, App_ScreenEvents);
        const char* kinds[] = {"transition start", "hide start", "hide end", "show start", "show end", "transition end"};
        for (int type = 0; type < 6; ++type)
        {
            App::ScreenEventEntry* entry = App::ScreenEvents_AddEntry(hub, App::ScreenEventType(type));
            static kavrin::Method* add = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1);
            void* args[] = {Listener(name + " " + kinds[type])};
            kavrin_runtime_invoke(add, entry->event, args, nullptr);
        }
        return hub;
    }

    // The switcher on a root with an Animation whose default clip is the transition clip.
    App::ScreenSwitcher* AddSwitcher(Transform& root, AnimationClip** clipOut = nullptr)
    {
        AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
        clip->SetName("Transition");
        clip->SetLegacy(true);
        m_Clips.push_back(clip);
        Animation& animation = *static_cast<Animation*>(AddComponent(*root.GetGameObject(), TypeOf<Animation>()));
        animation.SetClips(Animation::Clips{PPtr<AnimationClip>(clip)});
        animation.SetClip(PPtr<AnimationClip>(clip));
        if (clipOut)
            *clipOut = clip;
        return Add<App::ScreenSwitcher>(root, App_ScreenSwitcher);
    }
    // Registration again, now that the screens exist below the switcher.
    static void Wake(App::ScreenSwitcher* switcher)
    {
        App::ScreenSwitcher_ResetForTests();
        App::ScreenSwitcher_Awake(switcher);
    }

    static App::EdgeOffset* Offset(float value, int mode = 0) { return App::EdgeOffset_New(value, mode); }

    // A slide of the element's anchored x between shown and hidden.
    template <class T = App::SlideAnimator>
    static T* AddSlide(Transform& at, kavrin::Class* type, float shown, float hidden)
    {
        auto* slide = Add<T>(at, type);
        auto* base = reinterpret_cast<App::SlideAnimator*>(slide);
        base->componentType = kavrin_string_new("RectTransform");
        base->property = kavrin_string_new("m_AnchoredPosition.x");
        base->shown = Offset(shown);
        base->hidden = Offset(hidden);
        return slide;
    }

    static App::AnimatedScreen* AddScreen(Transform& at, const char* key, kavrin::Class* type = nullptr)
    {
        auto* screen = Add<App::AnimatedScreen>(at, type != nullptr ? type : App_AnimatedScreen);
        screen->base.key = kavrin_string_new(key);
        return screen;
    }
    static void AddAnimator(App::AnimatedScreen* screen, void* animator)
    {
        if (screen->animators == nullptr)
            screen->animators = reinterpret_cast<kavrin::List<App::TransitionAnimator*>*>(kavrin_object_new(List_AppTransitionAnimator));
        kavrin::list_detail::Add(screen->animators, static_cast<App::TransitionAnimator*>(animator));
    }

    static ZolvaEngine::AnimationClip* ScriptClip(AnimationClip* clip) { return reinterpret_cast<ZolvaEngine::AnimationClip*>(ScriptingWrapperFor(clip)); }

    struct CurveSeen
    {
        std::string path, attribute;
        int keys;
        float t0, v0, t1, v1;
        float tangents;
    };
    static std::vector<CurveSeen> Curves(AnimationClip* clip)
    {
        std::vector<CurveSeen> seen;
        for (const FloatCurve& c : clip->GetFloatCurves())
        {
            const AnimationCurve& curve = c.curve;
            CurveSeen s{c.path.c_str(), c.attribute.c_str(), curve.GetKeyCount(), 0, 0, 0, 0, 0};
            if (curve.GetKeyCount() == 2)
            {
                s.t0 = curve.GetKey(0).time;
                s.v0 = curve.GetKey(0).value;
                s.t1 = curve.GetKey(1).time;
                s.v1 = curve.GetKey(1).value;
                s.tangents = std::fabs(curve.GetKey(0).inSlope) + std::fabs(curve.GetKey(0).outSlope) + std::fabs(curve.GetKey(1).inSlope) +
                             std::fabs(curve.GetKey(1).outSlope);
            }
            seen.push_back(s);
        }
        return seen;
    }

    // One step of a coroutine: its MoveNext.
    static bool Step(kavrin::IEnumerator* routine)
    {
        return scripttest::Invoke<bool>(kavrin_class_get_method_from_name(kavrin_object_get_class(&routine->header), "MoveNext", 0), routine);
    }

    // One engine frame: the clock moves on, the animation samples, the coroutines waiting for the
    // next frame continue.
    static void Frame(int frame, double seconds, Animation* animation)
    {
        s_Time->SetFrameCount(frame);
        s_Time->SetFrameTime(seconds);
        if (animation != nullptr)
            animation->UpdateAnimation(seconds);
        GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate);
    }

    // A frame number past every one an earlier test reached, in any order: a coroutine waits for
    // a later frame than the last one it saw.
    static int TakeFrameBase()
    {
        static int s_Base = 0;
        s_Base += 1000000;
        return s_Base;
    }

    static inline TimeManager* s_Time = nullptr;
    AppTesting::TestObjects m_Objects;
    std::vector<AnimationClip*> m_Clips;
};

// The four forms of the timeline's curve; both tangents zero, so the value eases between the keys.
TEST_F(AppScreens, MakeCurveLaysTwoEasedKeysOnTheTimeline)
{
    struct Case
    {
        bool sequential, reverse;
        float t0, v0, t1, v1;
    };
    const float a = 2, b = 10;
    const Case cases[] = {
        {false, false, 0, a, 0.75f, b},
        {false, true, 0, b, 0.75f, a},
        {true, false, 0, a, 0.375f, b},
        {true, true, 0.375f, b, 0.75f, a},
    };
    for (const Case& c : cases)
    {
        ZolvaEngine::AnimationCurve* curve = App::TransitionAnimator_MakeCurve(c.reverse, c.sequential, a, b);
        auto* native = reinterpret_cast<::AnimationCurve*>(curve->m_Ptr);
        ASSERT_EQ(2, native->GetKeyCount());
        EXPECT_FLOAT_EQ(c.t0, native->GetKey(0).time) << c.sequential << c.reverse;
        EXPECT_FLOAT_EQ(c.v0, native->GetKey(0).value);
        EXPECT_FLOAT_EQ(c.t1, native->GetKey(1).time);
        EXPECT_FLOAT_EQ(c.v1, native->GetKey(1).value);
        for (int k = 0; k < 2; ++k)
        {
            EXPECT_EQ(0.0f, native->GetKey(k).inSlope);
            EXPECT_EQ(0.0f, native->GetKey(k).outSlope);
        }
        // A quarter of the way the ease has covered 5/32 of the change, not a quarter of it.
        const float quarter = c.t0 + 0.25f * (c.t1 - c.t0);
        EXPECT_NEAR(EasedBetween(c.t0, c.v0, c.t1, c.v1, quarter), native->Evaluate(quarter), 1e-4f);
        // Before the first key the first value holds (the reversed sequential curve holds b).
        EXPECT_NEAR(c.v0, native->Evaluate(c.t0 * 0.5f), 1e-5f);
        EXPECT_NEAR(c.v1, native->Evaluate(0.75f), 1e-5f);
        delete native;
        curve->m_Ptr = 0;
    }
}

// Each mode of an edge offset, the values outside 1 to 8 (9 and -1) taking the bare number.
TEST_F(AppScreens, EdgeOffsetsResolveAgainstTheElementAndTheCanvas)
{
    const float value = 30, width = 200, height = 120, canvasW = 1024, canvasH = 768;
    struct Case
    {
        int mode;
        float expected;
    };
    const Case cases[] = {
        {0, value},          {1, canvasW - value}, {2, canvasH - value}, {3, value - width},  {4, value - height}, {5, value - canvasW},
        {6, value - canvasH}, {7, width - value},   {8, height - value},  {9, value},          {-1, value},
    };
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(c.expected, App::EdgeOffset_EvaluateOn(Offset(value, c.mode), width, height, canvasW, canvasH)) << c.mode;
    // Modes of the element's own size need no canvas.
    EXPECT_FLOAT_EQ(width - value, App::EdgeOffset_Evaluate(Offset(value, 7), width, height));
}

TEST_F(AppScreens, AnimationPathsNameTheObjectsBelowTheSwitcher)
{
    Transform& root = Make("Screens");
    AddSwitcher(root);
    Transform& child = Make("Menu", &root);
    Transform& grandchild = Make("Button", &child);
    EXPECT_EQ("Menu", Utf8(App::UiScreen_GetAnimationPath(S(child))));
    EXPECT_EQ("Menu/Button", Utf8(App::UiScreen_GetAnimationPath(S(grandchild))));
}

// A slide writes one curve on its component's property; incoming runs hidden to shown.
TEST_F(AppScreens, SlideCurvesFollowTheDirectionAndTheHalf)
{
    Transform& root = Make("Screens");
    AnimationClip* clip = nullptr;
    AddSwitcher(root, &clip);
    Transform& panel = Make("Panel", &root);
    auto* slide = AddSlide(panel, App_SlideAnimator, 0, 100);
    auto* swappable = AddSlide<App::SwappableSlideAnimator>(Make("Swap", &root), App_SwappableSlideAnimator, 0, 100);
    swappable->swapped = true;
    struct Case
    {
        App::TransitionAnimator* animator;
        bool incoming, sequential;
        float t0, v0, t1, v1;
        const char* path;
    };
    const Case cases[] = {
        {&slide->base, false, false, 0, 0, 0.75f, 100, "Panel"},
        {&slide->base, true, true, 0.375f, 100, 0.75f, 0, "Panel"},
        {&slide->base, true, false, 0, 100, 0.75f, 0, "Panel"},
        // Exchanging: leaving runs from the hidden value to the shown one.
        {&swappable->base.base, false, false, 0, 100, 0.75f, 0, "Swap"},
    };
    for (const Case& c : cases)
    {
        clip->ClearCurves();
        App::TransitionAnimator_CallAddCurves(c.animator, ScriptClip(clip), kavrin_string_new(c.path), c.incoming, c.sequential);
        const std::vector<CurveSeen> curves = Curves(clip);
        ASSERT_EQ(1u, curves.size()) << c.path << c.incoming << c.sequential;
        EXPECT_EQ(c.path, curves[0].path);
        EXPECT_EQ("m_AnchoredPosition.x", curves[0].attribute);
        EXPECT_FLOAT_EQ(c.t0, curves[0].t0);
        EXPECT_FLOAT_EQ(c.v0, curves[0].v0);
        EXPECT_FLOAT_EQ(c.t1, curves[0].t1);
        EXPECT_FLOAT_EQ(c.v1, curves[0].v1);
        EXPECT_EQ(0.0f, curves[0].tangents);
    }
    // The dragged case: anchored y starts from where the element is now.
    slide->property = kavrin_string_new("m_AnchoredPosition.y");
    ::UI::RectTransform& rect = static_cast<::UI::RectTransform&>(panel);
    rect.SetAnchoredPosition(Vector2f(0, 42));
    clip->ClearCurves();
    App::TransitionAnimator_CallAddCurves(&slide->base, ScriptClip(clip), kavrin_string_new("Panel"), false, false);
    std::vector<CurveSeen> curves = Curves(clip);
    ASSERT_EQ(1u, curves.size());
    EXPECT_FLOAT_EQ(42, curves[0].v0) << "from the present value";
    EXPECT_FLOAT_EQ(100, curves[0].v1) << "to the hidden value";
    clip->ClearCurves();
    App::TransitionAnimator_CallAddCurves(&slide->base, ScriptClip(clip), kavrin_string_new("Panel"), true, true);
    curves = Curves(clip);
    ASSERT_EQ(1u, curves.size());
    EXPECT_FLOAT_EQ(0.375f, curves[0].t0);
    EXPECT_FLOAT_EQ(42, curves[0].v0);
    EXPECT_FLOAT_EQ(0, curves[0].v1) << "to the shown value";
}

// The zoom grows from the rectangle cached on arrival to the canvas, or to zero in a stretched parent.
TEST_F(AppScreens, ZoomCurvesRunBetweenTheCachedRectangleAndTheShownOne)
{
    Transform& root = Make("Screens");
    AnimationClip* clip = nullptr;
    AddSwitcher(root, &clip);
    Transform& card = Make("Card", &root);
    ::UI::RectTransform& rect = static_cast<::UI::RectTransform&>(card);
    rect.SetAnchoredPosition(Vector2f(12, -30));
    rect.SetSizeDelta(Vector2f(300, 200));
    auto* zoom = Add<App::ZoomAnimator>(card, App_ZoomAnimator);
    zoom->fillParent = true;
    App::ZoomAnimator_AddCurves(zoom, ScriptClip(clip), kavrin_string_new("Card"), true, false);
    std::vector<CurveSeen> curves = Curves(clip);
    ASSERT_EQ(4u, curves.size());
    const float cached[4] = {12, -30, 300, 200};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(cached[i], curves[size_t(i)].v0) << curves[size_t(i)].attribute << ": incoming starts at the cached value";
        EXPECT_FLOAT_EQ(0, curves[size_t(i)].v1) << curves[size_t(i)].attribute;
    }
    // Leaving after the element moved: back to the rectangle cached when it arrived.
    rect.SetAnchoredPosition(Vector2f(500, 500));
    clip->ClearCurves();
    App::ZoomAnimator_AddCurves(zoom, ScriptClip(clip), kavrin_string_new("Card"), false, false);
    curves = Curves(clip);
    ASSERT_EQ(4u, curves.size());
    for (int i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(cached[i], curves[size_t(i)].v1) << curves[size_t(i)].attribute;
}

// A rotation on a 0.75 s clip at 60 frames per second: 45 steps, samples made once from the hidden
// to the shown rotation; incoming and sequential it fits the second half on every second sample.
TEST_F(AppScreens, RotationCurvesSampleTheTurnOncePerFrame)
{
    Transform& root = Make("Screens");
    AnimationClip* clip = nullptr;
    AddSwitcher(root, &clip);
    clip->SetSampleRate(60);
    ::AnimationCurve span(kMemAnimation);
    span.AddKey(KeyframeTpl<float>(0.0f, 0.0f));
    span.AddKey(KeyframeTpl<float>(0.75f, 0.0f));
    clip->AddFloatCurve(span, core::string("Other"), TypeOf<Transform>(), core::string("m_LocalPosition.x"));
    clip->InvalidateRange();
    Transform& dial = Make("Dial", &root);
    auto* rotate = Add<App::RotateAnimator>(dial, App_RotateAnimator);
    rotate->shownAngles = {0, 0, 0};
    rotate->hiddenAngles = {0, 90, 0};
    EXPECT_EQ(45, App::RotateAnimator_SampleCount(0.75f, 60));
    EXPECT_EQ(1, App::RotateAnimator_SampleCount(0.0f, 1)) << "an empty clip still has two samples";
    App::RotateAnimator_AddCurves(rotate, ScriptClip(clip), kavrin_string_new("Dial"), true, true);
    ASSERT_NE(nullptr, rotate->samples);
    EXPECT_EQ(46, kavrin::list_detail::GetCount(rotate->samples)) << "0 to 45 inclusive";
    // The test's own turn: half of 90 degrees about y for the hidden end, identity for the shown.
    const float h = std::sin(45.0f * 3.14159265f / 180.0f);
    const ZolvaEngine::Quaternion hidden{0, h, 0, std::cos(45.0f * 3.14159265f / 180.0f)};
    const ZolvaEngine::Quaternion shown{0, 0, 0, 1};
    // The four component curves meet in the clip's one rotation curve of the path.
    const AnimationCurveQuat* rotation = nullptr;
    for (const QuaternionCurve& c : clip->GetRotationCurves())
        if (c.path == "Dial")
            rotation = &c.curve;
    ASSERT_NE(nullptr, rotation);
    ASSERT_EQ(23, rotation->GetKeyCount());
    for (int k = 0; k < 23; ++k)
    {
        // Sample 2k of 45 along the straight blend from hidden to shown, normalised.
        const float t = float(2 * k) / 45.0f;
        float q[4] = {hidden.x + (shown.x - hidden.x) * t, hidden.y + (shown.y - hidden.y) * t, hidden.z + (shown.z - hidden.z) * t,
                      hidden.w + (shown.w - hidden.w) * t};
        const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
        const Quaternionf& value = rotation->GetKey(k).value;
        EXPECT_NEAR(0.375f + float(k) / 60.0f, rotation->GetKey(k).time, 1e-5f) << k;
        EXPECT_NEAR(q[0] / length, value.x, 1e-5f) << k;
        EXPECT_NEAR(q[1] / length, value.y, 1e-5f) << k;
        EXPECT_NEAR(q[2] / length, value.z, 1e-5f) << k;
        EXPECT_NEAR(q[3] / length, value.w, 1e-5f) << k;
    }
    // Leaving, not sequential: every sample, from the shown end back to the hidden one.
    clip->ClearCurves();
    clip->AddFloatCurve(span, core::string("Other"), TypeOf<Transform>(), core::string("m_LocalPosition.x"));
    clip->InvalidateRange();
    App::RotateAnimator_AddCurves(rotate, ScriptClip(clip), kavrin_string_new("Dial"), false, false);
    rotation = nullptr;
    for (const QuaternionCurve& c : clip->GetRotationCurves())
        if (c.path == "Dial")
            rotation = &c.curve;
    ASSERT_NE(nullptr, rotation);
    ASSERT_EQ(46, rotation->GetKeyCount());
    EXPECT_NEAR(0, rotation->GetKey(0).value.y, 1e-5f) << "starts shown";
    EXPECT_NEAR(h, rotation->GetKey(45).value.y, 1e-5f) << "ends hidden";
    EXPECT_NEAR(0.75f, rotation->GetKey(45).time, 1e-5f);
}

// Instant is "no animator should animate": an inactive element and a switched-off slide count as idle.
TEST_F(AppScreens, AScreenIsInstantWhenNoAnimatorShouldAnimate)
{
    Transform& root = Make("Screens");
    AddSwitcher(root);
    Transform& screenAt = Make("Screen", &root);
    App::AnimatedScreen* screen = AddScreen(screenAt, "S");
    EXPECT_TRUE(App::UiScreen_CallIsInstant(&screen->base)) << "no animators";
    Transform& switchedAt = Make("Switched", &screenAt);
    auto* switchable = AddSlide<App::SwitchableSlideAnimator>(switchedAt, App_SwitchableSlideAnimator, 0, 50);
    AddAnimator(screen, switchable);
    EXPECT_FALSE(App::TransitionAnimator_CallShouldAnimate(&switchable->base.base));
    EXPECT_TRUE(App::UiScreen_CallIsInstant(&screen->base)) << "its only animator is switched off";
    App::SwitchableSlideAnimator_set_Enabled(switchable, true);
    EXPECT_FALSE(App::UiScreen_CallIsInstant(&screen->base));
    SetActive(switchedAt, false);
    EXPECT_TRUE(App::UiScreen_CallIsInstant(&screen->base)) << "enabled, but its object is inactive";
    EXPECT_TRUE(App::ScreenSwitcher_IsInstant(nullptr));
}

// A bottom panel's slide follows the panel: marked hidden it takes no part; arriving switches it on
// before its curves are written, leaving off after them, so a panel that has left does not slide
// out a second time.
TEST_F(AppScreens, ABottomPanelsSlideFollowsItsShownFlagAndItsTransitions)
{
    Transform& root = Make("Screens");
    AnimationClip* clip = nullptr;
    AddSwitcher(root, &clip);
    Transform& at = Make("Bottom", &root);
    auto* panel = Add<App::PanelSlider>(at, App_PanelSlider);
    auto* slide = AddSlide<App::SwitchableSlideAnimator>(at, App_SwitchableSlideAnimator, 0, 40);
    slide->enabled = true;
    panel->slider = slide;
    AddAnimator(&panel->base, slide);
    App::PanelSlider_SetShown(panel, false);
    EXPECT_FALSE(App::SwitchableSlideAnimator_get_Enabled(slide)) << "the shown flag is copied";
    SetActive(at, true);
    EXPECT_TRUE(App::UiScreen_CallIsInstant(&panel->base.base));
    App::UiScreen_CallAddTransitionCurves(&panel->base.base, ScriptClip(clip), false, false);
    EXPECT_TRUE(Curves(clip).empty()) << "marked hidden, it does not slide out";
    App::UiScreen_CallAddTransitionCurves(&panel->base.base, ScriptClip(clip), true, false);
    std::vector<CurveSeen> curves = Curves(clip);
    ASSERT_EQ(1u, curves.size()) << "arriving, the slide is on before its curves";
    EXPECT_EQ("Bottom", curves[0].path);
    EXPECT_FLOAT_EQ(40, curves[0].v0);
    EXPECT_FLOAT_EQ(0, curves[0].v1);
    EXPECT_TRUE(App::SwitchableSlideAnimator_get_Enabled(slide));
    clip->ClearCurves();
    App::UiScreen_CallAddTransitionCurves(&panel->base.base, ScriptClip(clip), false, false);
    curves = Curves(clip);
    ASSERT_EQ(1u, curves.size()) << "leaving, its curves are written while it is on";
    EXPECT_FLOAT_EQ(0, curves[0].v0);
    EXPECT_FLOAT_EQ(40, curves[0].v1);
    EXPECT_FALSE(App::SwitchableSlideAnimator_get_Enabled(slide)) << "and it is off after";
    clip->ClearCurves();
    App::UiScreen_CallAddTransitionCurves(&panel->base.base, ScriptClip(clip), false, false);
    EXPECT_TRUE(Curves(clip).empty()) << "left once, it does not leave again";
    App::PanelSlider_SetShown(panel, true);
    EXPECT_TRUE(App::SwitchableSlideAnimator_get_Enabled(slide));
    // A panel without a slide still shows and hides.
    panel->slider = nullptr;
    App::PanelSlider_SetShown(panel, false);
    EXPECT_FALSE(App::PanelSlider_get_IsShown(panel));
}

TEST_F(AppScreens, TheHubRaisesEveryEntryOfAKindInListOrder)
{
    Transform& at = Make("Hub");
    auto* hub = Add<App::ScreenEvents>(at, App_ScreenEvents);
    static kavrin::Method* add = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1);
    const struct
    {
        App::ScreenEventType type;
        const char* tag;
    } entries[] = {{App::ScreenEventType::ShowStart, "first show"}, {App::ScreenEventType::HideEnd, "hide"}, {App::ScreenEventType::ShowStart, "second show"}};
    for (const auto& e : entries)
    {
        void* args[] = {Listener(e.tag)};
        kavrin_runtime_invoke(add, App::ScreenEvents_AddEntry(hub, e.type)->event, args, nullptr);
    }
    App::ScreenEvents_Notify(hub, App::ScreenEventType::ShowStart);
    EXPECT_EQ((std::vector<std::string>{"first show", "second show"}), s_Heard);
    s_Heard.clear();
    App::ScreenEvents_AddListener(hub, int32_t(App::ScreenEventType::HideEnd), Listener("added"));
    App::ScreenEvents_Notify(hub, App::ScreenEventType::HideEnd);
    EXPECT_EQ((std::vector<std::string>{"hide", "added"}), s_Heard);
    s_Heard.clear();
    App::ScreenEvents_Notify(hub, App::ScreenEventType::TransitionEnd);
    EXPECT_TRUE(s_Heard.empty()) << "no entry of that kind";
}

// Registration: keyed screens are found, screens not shown at start are deactivated (also without
// a key), a screen of another class is not given as the asked class.
TEST_F(AppScreens, AwakeRegistersKeyedScreensAndHidesThoseNotShownAtStart)
{
    Transform& root = Make("Screens");
    App::ScreenSwitcher* switcher = AddSwitcher(root);
    Transform& menuAt = Make("Menu", &root);
    App::AnimatedScreen* menu = AddScreen(menuAt, "Menu");
    Transform& infoAt = Make("Info", &root);
    App::AnimatedScreen* info = AddScreen(infoAt, "KeyInfo", App_KeyInfoScreen);
    info->base.showAtStart = false;
    Transform& looseAt = Make("Loose", &root);
    App::AnimatedScreen* loose = AddScreen(looseAt, "");
    loose->base.showAtStart = false;
    Wake(switcher);
    EXPECT_EQ(&menu->base, App::ScreenSwitcher_Find(switcher, kavrin_string_new("Menu")));
    EXPECT_EQ(&info->base, App::ScreenSwitcher_Find(switcher, kavrin_string_new("KeyInfo")));
    EXPECT_EQ(nullptr, App::ScreenSwitcher_Find(switcher, kavrin_string_new("menu"))) << "keys compare exactly";
    EXPECT_EQ(nullptr, App::ScreenSwitcher_Find(switcher, kavrin_string_new(""))) << "an empty key is never registered";
    EXPECT_TRUE(Active(menuAt));
    EXPECT_FALSE(Active(infoAt));
    EXPECT_FALSE(Active(looseAt)) << "follows its flag without a key";
    EXPECT_EQ(&info->base, App::ScreenSwitcher_GetScreenOf(switcher, kavrin_string_new("KeyInfo"), App_KeyInfoScreen));
    EXPECT_EQ(nullptr, App::ScreenSwitcher_GetScreenOf(switcher, kavrin_string_new("Menu"), App_KeyInfoScreen)) << "another class";
    kavrin::Method* getScreen = kavrin_class_get_method_from_name(App_ScreenSwitcher, "Find", 1);
    EXPECT_EQ(nullptr, scripttest::Invoke<App::UiScreen*>(getScreen, switcher, kavrin_string_new("Nothing")));
    // The loose screen is shown only with the object itself.
    App::ScreenSwitcher_SetScreenShown(switcher, &loose->base, true);
    EXPECT_TRUE(Active(looseAt));
}

TEST_F(AppScreens, ADuplicateKeyEndsTheRegistrationWithAnError)
{
    Transform& root = Make("Screens");
    App::ScreenSwitcher* switcher = AddSwitcher(root);
    AddScreen(Make("First", &root), "Same");
    AddScreen(Make("Second", &root), "Same");
    Transform& laterAt = Make("Later", &root);
    App::AnimatedScreen* later = AddScreen(laterAt, "Later");
    later->base.showAtStart = false;
    App::ScreenSwitcher_ResetForTests();
    const scripttest::Raised raised =
        scripttest::RaisedBy([&] { scripttest::Invoke<void>(kavrin_class_get_method_from_name(App_ScreenSwitcher, "Awake", 0), switcher); });
    EXPECT_EQ("System.ArgumentException", raised.type);
    EXPECT_EQ(nullptr, App::ScreenSwitcher_Find(switcher, kavrin_string_new("Later"))) << "left unregistered";
    EXPECT_TRUE(Active(laterAt)) << "and not deactivated";
}

// Two instant screens: completion inside the call, in the event order, input untouched, finished
// raised before the call returns; the leaving screen is deactivated.
TEST_F(AppScreens, ATransitionBetweenInstantScreensCompletesInsideTheCall)
{
    Transform& root = Make("Screens");
    App::ScreenSwitcher* switcher = AddSwitcher(root);
    Transform& fromAt = Make("From", &root);
    AddHub(fromAt, "from");
    App::AnimatedScreen* from = AddScreen(fromAt, "From");
    Transform& toAt = Make("To", &root);
    AddHub(toAt, "to");
    App::AnimatedScreen* to = AddScreen(toAt, "To");
    SetActive(toAt, false);
    Wake(switcher);
    static kavrin::Method* add = kavrin_class_get_method_from_name(ZolvaEngine_Events_ZolvaEvent, "AddListener", 1);
    void* args[] = {Listener("finished")};
    kavrin_runtime_invoke(add, App::ScreenSwitcher_get_TransitionFinished(switcher), args, nullptr);
    App::InputLock_set_InputAllowed(false);
    App::ScreenSwitcher_Transition(switcher, &from->base, &to->base);
    EXPECT_EQ((std::vector<std::string>{"from transition start", "from hide start", "to transition start", "to show start", "from hide end",
                                        "from transition end", "to show end", "to transition end", "finished"}),
              s_Heard);
    EXPECT_FALSE(App::InputLock_get_InputAllowed()) << "input is not touched";
    EXPECT_FALSE(App::ScreenSwitcher_IsPlaying(switcher));
    EXPECT_FALSE(Active(fromAt));
    EXPECT_TRUE(Active(toAt)) << "activated by the transition";
    // Kept shown: the leaving screen stays active.
    EXPECT_EQ(nullptr, App::ScreenSwitcher_Find(switcher, kavrin_string_new("To"))) << "inactive at start: not registered";
    s_Heard.clear();
    from->keepShownWhenHidden = true;
    App::ScreenSwitcher_TransitionByKeys(switcher, kavrin_string_new("From"), kavrin_string_new("Nowhere"));
    EXPECT_TRUE(Active(fromAt)) << "activated, and kept shown when it leaves";
    EXPECT_EQ((std::vector<std::string>{"from transition start", "from hide start", "from hide end", "from transition end", "finished"}), s_Heard)
        << "a key without a screen leaves the other side alone";
}

TEST_F(AppScreens, MissingScreensAreLoggedAndChangeNothing)
{
    Transform& root = Make("Screens");
    App::ScreenSwitcher* switcher = AddSwitcher(root);
    Transform& menuAt = Make("Menu", &root);
    AddHub(menuAt, "menu");
    App::AnimatedScreen* menu = AddScreen(menuAt, "Menu");
    Wake(switcher);
    LogCapture log;
    App::ScreenSwitcher_ShowScreen(switcher, kavrin_string_new("Unknown"), true);
    App::ScreenSwitcher_Transition(switcher, nullptr, nullptr);
    App::ScreenSwitcher_TransitionByKeys(switcher, kavrin_string_new("A"), kavrin_string_new("B"));
    log.Expect(kLogTypeError, App::kScreenSwitcherMissingLine).Times(3);
    EXPECT_TRUE(s_Heard.empty());
    EXPECT_TRUE(Active(menuAt));
    // Hiding by key runs the core transition with the screen leaving.
    App::ScreenSwitcher_ShowScreen(switcher, kavrin_string_new("Menu"), false);
    EXPECT_FALSE(Active(menuAt));
    EXPECT_NE(nullptr, menu);
}

// An animated transition on the real clip: the clip is rebuilt from both screens' animators (the
// leaving one in the first half, the arriving one in the second), plays with input off, and the
// waiter finishes once the clip has stopped. A second transition in the middle snaps the first to
// its end pose before its curves are replaced.
TEST_F(AppScreens, AnAnimatedTransitionPlaysTheRebuiltClipWithInputOff)
{
    Transform& root = Make("Screens");
    AnimationClip* clip = nullptr;
    App::ScreenSwitcher* switcher = AddSwitcher(root, &clip);
    Transform& fromAt = Make("From", &root);
    AddHub(fromAt, "from");
    App::AnimatedScreen* from = AddScreen(fromAt, "From");
    Transform& fromPanel = Make("Panel", &fromAt);
    AddAnimator(from, AddSlide(fromPanel, App_SlideAnimator, 0, -400));
    Transform& toAt = Make("To", &root);
    AddHub(toAt, "to");
    App::AnimatedScreen* to = AddScreen(toAt, "To");
    Transform& toPanel = Make("Panel", &toAt);
    AddAnimator(to, AddSlide(toPanel, App_SlideAnimator, 0, 400));
    SetActive(toAt, false);
    Wake(switcher);
    ASSERT_NE(nullptr, switcher->animation);
    ASSERT_NE(nullptr, scripttest::Invoke<kavrin::Object*>(kavrin_class_get_method_from_name(ZolvaEngine_Animation, "get_clip", 0), switcher->animation));

    EXPECT_EQ("", scripttest::RaisedBy([&] {
                      scripttest::Invoke<void>(kavrin_class_get_method_from_name(App_ScreenSwitcher, "Transition", 2), switcher, &from->base, &to->base);
                  }).text);
    EXPECT_TRUE(App::ScreenSwitcher_IsPlaying(switcher));
    EXPECT_FALSE(App::InputLock_get_InputAllowed());
    EXPECT_EQ((std::vector<std::string>{"from transition start", "from hide start", "to transition start", "to show start"}), s_Heard);
    std::vector<CurveSeen> curves = Curves(clip);
    ASSERT_EQ(2u, curves.size());
    EXPECT_EQ("From/Panel", curves[0].path);
    EXPECT_FLOAT_EQ(0, curves[0].t0);
    EXPECT_FLOAT_EQ(0.375f, curves[0].t1);
    EXPECT_FLOAT_EQ(-400, curves[0].v1);
    EXPECT_EQ("To/Panel", curves[1].path);
    EXPECT_FLOAT_EQ(0.375f, curves[1].t0);
    EXPECT_FLOAT_EQ(400, curves[1].v0);
    EXPECT_FLOAT_EQ(0, curves[1].v1);

    // A quarter of the way through the first half, the leaving panel is on the eased curve.
    Animation& animation = *root.GetGameObject()->QueryComponent<Animation>();
    s_Time->SetFrameTime(0.09375);
    animation.UpdateAnimation(0.09375);
    EXPECT_NEAR(EasedBetween(0, 0, 0.375f, -400, 0.09375f), AnchoredX(fromPanel), 1e-2f);

    // Back again before the end: the first clip jumps to its end, then the new curves start from it.
    s_Heard.clear();
    App::ScreenSwitcher_Transition(switcher, &to->base, &from->base);
    EXPECT_FLOAT_EQ(-400, AnchoredX(fromPanel)) << "the leaving panel's end pose";
    EXPECT_FLOAT_EQ(0, AnchoredX(toPanel)) << "the arriving panel's end pose";
    curves = Curves(clip);
    ASSERT_EQ(2u, curves.size()) << "replaced, not added to";
    EXPECT_EQ("To/Panel", curves[0].path);
    EXPECT_EQ("From/Panel", curves[1].path);
    EXPECT_TRUE(App::ScreenSwitcher_IsPlaying(switcher));

    // The waiter of a transition polls the same component: it ends once the clip has stopped.
    kavrin::IEnumerator* waiter = App::ScreenSwitcher_WaitForTransition(switcher, &to->base, &from->base);
    EXPECT_TRUE(Step(waiter)) << "still playing";
    EXPECT_FALSE(App::InputLock_get_InputAllowed());
    s_Time->SetFrameTime(2.0);
    animation.UpdateAnimation(2.0);
    EXPECT_FALSE(App::ScreenSwitcher_IsPlaying(switcher));
    EXPECT_FLOAT_EQ(0, AnchoredX(fromPanel)) << "the second clip's end: back in place";
    s_Heard.clear();
    EXPECT_FALSE(Step(waiter));
    EXPECT_TRUE(App::InputLock_get_InputAllowed());
    EXPECT_EQ((std::vector<std::string>{"to hide end", "to transition end", "from show end", "from transition end"}), s_Heard);
    EXPECT_FALSE(Active(toAt));
    EXPECT_TRUE(Active(fromAt));
}

// A switcher whose Animation has no clip cannot play: the transition finishes inside the call.
TEST_F(AppScreens, WithoutATransitionClipTheTransitionFinishesAtOnce)
{
    Transform& root = Make("Screens");
    AnimationClip* clip = nullptr;
    App::ScreenSwitcher* switcher = AddSwitcher(root, &clip);
    root.GetGameObject()->QueryComponent<Animation>()->SetClip(PPtr<AnimationClip>());
    Transform& fromAt = Make("From", &root);
    AddHub(fromAt, "from");
    App::AnimatedScreen* from = AddScreen(fromAt, "From");
    AddAnimator(from, AddSlide(Make("Panel", &fromAt), App_SlideAnimator, 0, 300));
    Wake(switcher);
    App::ScreenSwitcher_SetScreenShown(switcher, &from->base, false);
    EXPECT_EQ((std::vector<std::string>{"from transition start", "from hide start", "from hide end", "from transition end"}), s_Heard);
    EXPECT_FALSE(Active(fromAt));
    EXPECT_TRUE(App::InputLock_get_InputAllowed());
    EXPECT_TRUE(Curves(clip).empty());
}

// The colour-key screen's transitions leave input on (a tap on another region must get through).
TEST_F(AppScreens, TheKeyScreenMovesWithoutTakingInput)
{
    Transform& root = Make("Screens");
    AnimationClip* clip = nullptr;
    App::ScreenSwitcher* switcher = AddSwitcher(root, &clip);
    Transform& infoAt = Make("Info", &root);
    App::AnimatedScreen* info = AddScreen(infoAt, "KeyInfo", App_KeyInfoScreen);
    AddAnimator(info, AddSlide(Make("Card", &infoAt), App_SlideAnimator, 0, 300));
    Transform& menuAt = Make("Menu", &root);
    App::AnimatedScreen* menu = AddScreen(menuAt, "Menu");
    AddAnimator(menu, AddSlide(Make("Card", &menuAt), App_SlideAnimator, 0, 300));
    Wake(switcher);
    App::ScreenSwitcher_SetScreenShown(switcher, &info->base, false);
    EXPECT_TRUE(App::ScreenSwitcher_IsPlaying(switcher));
    EXPECT_TRUE(App::InputLock_get_InputAllowed()) << "the key screen alone";
    // Alone (the other side instant), a sequential screen takes the whole timeline.
    const std::vector<CurveSeen> curves = Curves(clip);
    ASSERT_EQ(1u, curves.size());
    EXPECT_FLOAT_EQ(0, curves[0].t0);
    EXPECT_FLOAT_EQ(0.75f, curves[0].t1);
    App::ScreenSwitcher_SetScreenShown(switcher, &menu->base, false);
    EXPECT_FALSE(App::InputLock_get_InputAllowed()) << "any other screen";
}

// The tween on a fake clock: one step per frame, clamped, then the exact end once more.
TEST_F(AppScreens, TheTweenReportsEachFrameAndTheExactEndTwice)
{
    App::ScreenSwitcher_SetClock(App::ScreenSwitcherClock{&ScreensTestDelta});
    struct Case
    {
        float delta;
        bool reverse;
    };
    const Case cases[] = {{0.5f, false}, {0.5f, true}, {0.1f, false}, {0.125f, true}, {0.375f, false}};
    for (const Case& c : cases)
    {
        s_Heard.clear();
        s_Delta = c.delta;
        kavrin::IEnumerator* tween = App::ScreenSwitcher_Tween(nullptr, TweenListener("t"), c.reverse, false);
        int steps = 0;
        while (Step(tween))
            ++steps;
        std::vector<std::string> expected;
        float elapsed = 0;
        do
        {
            elapsed += c.delta;
            const float t = std::min(1.0f, elapsed / 0.375f);
            expected.push_back(std::string("t") + (c.reverse ? " reverse " : " forward ") + std::to_string(c.reverse ? 1 - t : t));
        } while (elapsed < 0.375f);
        expected.push_back(std::string("t") + (c.reverse ? " reverse " : " forward ") + std::to_string(c.reverse ? 0.0f : 1.0f));
        EXPECT_EQ(expected, s_Heard) << c.delta << c.reverse;
        EXPECT_EQ(int(expected.size()) - 1, steps) << "one frame per clamped step";
    }
    // A first frame longer than the tween: the end value from the step, then exactly once more.
    s_Heard.clear();
    s_Delta = 0.9f;
    kavrin::IEnumerator* tween = App::ScreenSwitcher_Tween(nullptr, TweenListener("long"), false, false);
    while (Step(tween))
    {
    }
    EXPECT_EQ((std::vector<std::string>{"long forward 1.000000", "long forward 1.000000"}), s_Heard);
}

// The panel coordinator's key screen is the key information screen the switcher registers, and is
// up only while that screen's object is active.
TEST_F(AppScreens, ThePanelCoordinatorsKeyScreenIsTheKeyInformationScreen)
{
    Transform& root = Make("Screens");
    App::ScreenSwitcher* switcher = AddSwitcher(root);
    Transform& infoAt = Make("Info", &root);
    App::AnimatedScreen* info = AddScreen(infoAt, App::kKeyInfoScreenKey, App_KeyInfoScreen);
    info->base.showAtStart = false;
    Wake(switcher);
    auto* object = reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(infoAt.GetGameObject()));
    EXPECT_EQ(object, App::PanelCoordinator_get_ScreenObjectB());
    EXPECT_FALSE(ZolvaEngine::GameObject_get_activeInHierarchy(App::PanelCoordinator_get_ScreenObjectB())) << "not shown at start";
}

// The key screen: a part or a key entry; closing empties the registry unless something keeps the mode.
TEST_F(AppScreens, TheKeyScreenShowsPartsAndEntriesAndEmptiesTheRegistryOnClose)
{
    Transform& root = Make("Screens");
    App::ScreenSwitcher* switcher = AddSwitcher(root);
    Transform& infoAt = Make("Info", &root);
    auto* screen = reinterpret_cast<App::KeyInfoScreen*>(AddScreen(infoAt, App::kKeyInfoScreenKey, App_KeyInfoScreen));
    screen->base.base.base.showAtStart = false;
    Wake(switcher);
    EXPECT_FALSE(App::KeyInfoScreen_IsShown());

    App::PickRegistry* registry = App::PickRegistry_New();
    App::PickRegistry_set_Instance(registry);
    auto* entry = reinterpret_cast<KeyEntry*>(kavrin_object_new(ScreensTests_KeyEntry));
    entry->title = kavrin_string_new("Left atrium");
    App::PickRegistry_AddEntry(registry, kavrin_string_new("Left_atrium"), &entry->header);

    {
        LogCapture quiet;
        App::PartInfoScreen_CallShowKey(&screen->base, kavrin_string_new("Left_atrium"));
    }
    EXPECT_TRUE(App::KeyInfoScreen_IsShown());
    EXPECT_TRUE(Active(infoAt)) << "brought in through the switcher";
    EXPECT_EQ(std::string(App::kKeyInfoLinkPrefix) + "Left" + App::kKeyInfoLinkTo + "atrium", Utf8(screen->base.linkQuery));

    // ShowPart while an entry shows: the part, not the entry.
    {
        LogCapture log;
        EXPECT_EQ("", scripttest::RaisedBy([&] {
                          scripttest::Invoke<void>(kavrin_class_get_method_from_name(App_KeyInfoScreen, "ShowPart", 1), screen,
                                                   kavrin_string_new("Heart_Section"));
                      }).text);
        log.Expect(kLogTypeWarning, "ModelRegistry: no description for 'Heart_Section' and no default 'Default'");
        log.Expect(kLogTypeLog, "PartInfoScreen: Heart Section");
    }
    EXPECT_EQ("", Utf8(screen->base.linkQuery)) << "a part has no key link";
    EXPECT_EQ("Heart_Section", Utf8(screen->PartName));

    struct Case
    {
        bool sideMenu, panel, keeps;
    };
    const Case cases[] = {{true, false, true}, {false, true, true}, {false, false, false}};
    for (const Case& c : cases)
    {
        s_SideMenuOpen = c.sideMenu;
        s_PanelOpen = c.panel;
        App::KeyInfoScreen_SetHooks(App::KeyInfoHooks{&ScreensTestPanel, &ScreensTestSideMenu});
        App::PartInfoScreen_Close(&screen->base);
        EXPECT_FALSE(App::KeyInfoScreen_IsShown());
        EXPECT_EQ(c.keeps ? 1 : 0, kavrin::dictionary_detail::GetCount(registry->Keys)) << c.sideMenu << c.panel;
    }
    // A key the registry no longer holds raises, as the registry's look-up does.
    LogCapture quiet;
    const scripttest::Raised raised = scripttest::RaisedBy(
        [&] { scripttest::Invoke<void>(kavrin_class_get_method_from_name(App_KeyInfoScreen, "ShowKey", 1), screen, kavrin_string_new("Left_atrium")); });
    EXPECT_EQ("System.Collections.Generic.KeyNotFoundException", raised.type);
}

// The panels other than the current one take part; from -2 on down only the animators decide.
TEST_F(AppScreens, ATabbedScreenAnimatesThePanelsOtherThanTheCurrentOne)
{
    Transform& root = Make("Screens");
    AnimationClip* clip = nullptr;
    AddSwitcher(root, &clip);
    Transform& tabsAt = Make("Tabs", &root);
    auto* tabs = reinterpret_cast<App::TabbedScreen*>(AddScreen(tabsAt, "Tabs", App_TabbedScreen));
    tabs->panels = reinterpret_cast<kavrin::List<App::TransitionAnimator*>*>(kavrin_object_new(List_AppTransitionAnimator));
    for (const char* name : {"First", "Second"})
        kavrin::list_detail::Add(tabs->panels, &AddSlide(Make(name, &tabsAt), App_SlideAnimator, 0, 200)->base);
    struct Case
    {
        int current;
        bool instant;
        std::vector<std::string> paths;
    };
    const Case cases[] = {
        {0, false, {"Tabs/Second"}},
        {1, false, {"Tabs/First"}},
        {-1, false, {"Tabs/First", "Tabs/Second"}},
        {-2, true, {}},
    };
    for (const Case& c : cases)
    {
        App::TabbedScreen_set_Current(tabs, c.current);
        EXPECT_EQ(c.instant, App::UiScreen_CallIsInstant(&tabs->base.base)) << c.current;
        clip->ClearCurves();
        App::UiScreen_CallAddTransitionCurves(&tabs->base.base, ScriptClip(clip), true, false);
        std::vector<std::string> paths;
        for (const CurveSeen& curve : Curves(clip))
            paths.push_back(curve.path);
        EXPECT_EQ(c.paths, paths) << c.current;
    }
    // The screen's own animators still count at -2.
    AddAnimator(&tabs->base, AddSlide(Make("Own", &tabsAt), App_SlideAnimator, 0, 50));
    EXPECT_FALSE(App::UiScreen_CallIsInstant(&tabs->base.base));
}

// A navigation screen animates its bar; with its own hub it sets the header and buttons on show
// start (header off again on hide end), without one it shares the bar's hub and adds nothing.
TEST_F(AppScreens, NavigationScreensDriveTheSharedBar)
{
    Transform& root = Make("Screens");
    AnimationClip* clip = nullptr;
    App::ScreenSwitcher* switcher = AddSwitcher(root, &clip);
    Transform& barAt = Make("Bar", &root);
    AddHub(barAt, "bar");
    auto* bar = reinterpret_cast<App::NavBar*>(AddScreen(barAt, "ignored", App_NavBar));
    AddAnimator(&bar->base, AddSlide(Make("Strip", &barAt), App_SlideAnimator, 0, -60));
    Transform& headerAt = Make("Header", &barAt);
    bar->header = reinterpret_cast<ZolvaEngine::Component*>(ScriptingWrapperFor(headerAt.GetGameObject()->QueryComponent<Transform>()));
    bar->firstButton = Add<ZolvaEngine::UI::Selectable>(Make("Back", &barAt), ZolvaEngine_UI_Selectable);
    bar->secondButton = Add<ZolvaEngine::UI::Selectable>(Make("Menu", &barAt), ZolvaEngine_UI_Selectable);
    SetActive(headerAt, false);

    Transform& pageAt = Make("Page", &root);
    SetActive(pageAt, false);
    AddHub(pageAt, "page");
    auto* page = Add<App::NavScreen>(pageAt, App_NavScreen);
    page->bar = bar;
    page->showsHeader = true;
    page->firstButtonEnabled = false;
    page->secondButtonEnabled = true;
    page->base.key = kavrin_string_new("Page");
    Transform& plainAt = Make("Plain", &root);
    SetActive(plainAt, false);
    auto* plain = Add<App::NavScreen>(plainAt, App_NavScreen);
    plain->bar = bar;
    plain->base.key = kavrin_string_new("Plain");
    plain->firstButtonEnabled = true;
    SetActive(pageAt, true);
    SetActive(plainAt, true);
    Wake(switcher);
    EXPECT_EQ(nullptr, App::ScreenSwitcher_Find(switcher, kavrin_string_new("ignored"))) << "the bar is never registered";
    ASSERT_NE(nullptr, plain->base.events);
    EXPECT_EQ(reinterpret_cast<App::ScreenEvents*>(ScriptingWrapperFor(barAt.GetGameObject()->QueryComponent<MonoBehaviour>())),
              plain->base.events)
        << "the bar's hub, shared";

    // The page arrives alone: the bar's strip moves, the header shows, the buttons follow the page.
    s_Heard.clear();
    App::ScreenSwitcher_SetScreenShown(switcher, &page->base, true);
    const std::vector<CurveSeen> curves = Curves(clip);
    ASSERT_EQ(1u, curves.size());
    EXPECT_EQ("Bar/Strip", curves[0].path) << "the bar's elements, not the page's";
    EXPECT_EQ(page, bar->host);
    EXPECT_TRUE(Active(headerAt));
    EXPECT_FALSE(ZolvaEngine::UI::Selectable_get_interactable(bar->firstButton));
    EXPECT_TRUE(ZolvaEngine::UI::Selectable_get_interactable(bar->secondButton));
    // Leaving, the host is let go; the header goes at the hide end.
    kavrin::IEnumerator* waiter = App::ScreenSwitcher_WaitForTransition(switcher, nullptr, &page->base);
    root.GetGameObject()->QueryComponent<Animation>()->Stop();
    Step(waiter);
    App::ScreenSwitcher_SetScreenShown(switcher, &page->base, false);
    EXPECT_EQ(nullptr, bar->host);
    root.GetGameObject()->QueryComponent<Animation>()->Stop();
    Step(App::ScreenSwitcher_WaitForTransition(switcher, &page->base, nullptr));
    EXPECT_FALSE(Active(headerAt));
    EXPECT_FALSE(Active(barAt)) << "hidden with the page";

    // The plain screen registered nothing on the shared hub; its own show still sets the buttons.
    App::NavScreen_SetShown(plain, true);
    EXPECT_TRUE(Active(barAt));
    EXPECT_TRUE(ZolvaEngine::UI::Selectable_get_interactable(bar->firstButton));
    EXPECT_FALSE(ZolvaEngine::UI::Selectable_get_interactable(bar->secondButton));
    EXPECT_FALSE(Active(headerAt)) << "no header listener was added to the bar's hub";
    s_Heard.clear();
    App::ScreenEvents_Notify(plain->base.events, App::ScreenEventType::ShowStart);
    EXPECT_EQ(std::vector<std::string>{"bar show start"}, s_Heard);
    EXPECT_FALSE(Active(headerAt));
}

// On the engine's frames: the waiter the transition starts finishes it on the first frame after
// the clip has stopped, and a fade drives its setter 0 to 1 in 0.375 s with input off until done.
TEST_F(AppScreens, TransitionsAndFadesRunOnTheEnginesFrames)
{
    Transform& root = Make("Screens");
    App::ScreenSwitcher* switcher = AddSwitcher(root);
    Animation* animation = root.GetGameObject()->QueryComponent<Animation>();
    Transform& menuAt = Make("Menu", &root);
    AddHub(menuAt, "menu");
    App::AnimatedScreen* menu = AddScreen(menuAt, "Menu");
    AddAnimator(menu, AddSlide(Make("Card", &menuAt), App_SlideAnimator, 0, 300));
    Wake(switcher);
    int frame = 1;
    Frame(frame, 0.0, animation);
    App::ScreenSwitcher_ShowScreen(switcher, kavrin_string_new("Menu"), false);
    ASSERT_TRUE(App::ScreenSwitcher_IsPlaying(switcher));
    s_Heard.clear();
    // 0.75 s at 60 frames a second: the clip stops in its 45th frame, the waiter ends one frame on.
    int finishedAt = 0;
    for (++frame; frame < 60 && finishedAt == 0; ++frame)
    {
        Frame(frame, (frame - 1) / 60.0, animation);
        if (!s_Heard.empty())
            finishedAt = frame;
    }
    EXPECT_EQ((std::vector<std::string>{"menu hide end", "menu transition end"}), s_Heard);
    EXPECT_GE(finishedAt, 46);
    EXPECT_LE(finishedAt, 48);
    EXPECT_TRUE(App::InputLock_get_InputAllowed());
    EXPECT_FALSE(Active(menuAt));

    // The fade, started on the switcher as screens do, on a clock of 0.125 s a frame.
    App::ScreenSwitcher_SetClock(App::ScreenSwitcherClock{&ScreensTestDelta});
    s_Delta = 0.125f;
    s_Heard.clear();
    auto* sink = reinterpret_cast<FadeSink*>(kavrin_object_new(ScreensTests_FadeSink));
    auto* setter = reinterpret_cast<App::FadeSetter*>(
        kavrin_delegate_new(App_FadeSetter, &sink->header, kavrin_class_get_method_from_name(ScreensTests_FadeSink, "Set", 1)));
    auto* done = reinterpret_cast<ZolvaEngine::Events::EventCallback*>(
        kavrin_delegate_new(ZolvaEngine_Events_EventCallback, &sink->header, kavrin_class_get_method_from_name(ScreensTests_FadeSink, "Done", 0)));
    ZolvaEngine::MonoBehaviour_StartCoroutine(&switcher->base.base, App::ScreenSwitcher_Fade(switcher, setter, true, done));
    EXPECT_FALSE(App::InputLock_get_InputAllowed());
    for (int i = 0; i < 8; ++i)
    {
        ++frame;
        Frame(frame, frame / 60.0, nullptr);
    }
    std::vector<std::string> expected;
    for (int step = 1; step <= 3; ++step)
        expected.push_back("alpha " + std::to_string(std::min(1.0f, step * 0.125f / 0.375f)));
    expected.push_back("alpha " + std::to_string(1.0f));
    expected.push_back("done, input on");
    EXPECT_EQ(expected, s_Heard);
}

// A page switch fades the bar and the leaving page out, shows the topic and loads the page with
// input off, switches the hubs, buttons and host, and fades the bar and the arriving page in; the
// header fades in with the first tween when only the arriving page has one, out with the second
// when only the leaving page had one, and stays fully opaque between two pages that both show it.
TEST_F(AppScreens, APageSwitchCrossFadesTheBarAndThePagesAroundTheLoad)
{
    Transform& root = Make("Screens");
    App::ScreenSwitcher* switcher = AddSwitcher(root);
    App::ScreenSwitcher_SetClock(App::ScreenSwitcherClock{&ScreensTestDelta});
    s_Delta = 0.125f;
    App::NavBarHooks hooks;
    hooks.showTopic = &ScreensTestShowTopic;
    hooks.landscape = [] { return true; };
    hooks.wideLayout = [] { return false; };
    App::NavBar_SetHooks(hooks);
    auto group = [](Transform& at) {
        return static_cast<::UI::CanvasGroup*>(AddComponent(*at.GetGameObject(), TypeOf<::UI::CanvasGroup>()));
    };
    Transform& barAt = Make("Bar", &root);
    AddHub(barAt, "bar");
    auto* bar = reinterpret_cast<App::NavBar*>(AddScreen(barAt, "ignored", App_NavBar));
    ::UI::CanvasGroup* barGroup = group(barAt);
    bar->barGroup = reinterpret_cast<ZolvaEngine::Component*>(ScriptingWrapperFor(barGroup));
    Transform& headerAt = Make("Header", &barAt);
    ::UI::CanvasGroup* headerGroup = group(headerAt);
    bar->header = reinterpret_cast<ZolvaEngine::Component*>(ScriptingWrapperFor(headerGroup));
    bar->firstButton = Add<ZolvaEngine::UI::Selectable>(Make("Back", &barAt), ZolvaEngine_UI_Selectable);
    bar->secondButton = Add<ZolvaEngine::UI::Selectable>(Make("Menu", &barAt), ZolvaEngine_UI_Selectable);
    auto* extras = static_cast<kavrin::ArrayOf<ZolvaEngine::UI::Selectable*>*>(kavrin_array_new(ZolvaEngine_UI_Selectable, 1));
    extras->data()[0] = Add<ZolvaEngine::UI::Selectable>(Make("Extra", &barAt), ZolvaEngine_UI_Selectable);
    bar->extraButtons = extras;
    struct PageAt
    {
        Transform* at;
        App::NavScreen* screen;
        ::UI::CanvasGroup* group;
    };
    auto page = [&](const char* name, const char* key, bool header, bool first, bool second, bool extra) {
        Transform& at = Make(name, &root);
        AddHub(at, name);
        auto* screen = Add<App::NavScreen>(at, App_NavScreen);
        screen->bar = bar;
        screen->showsHeader = header;
        screen->firstButtonEnabled = first;
        screen->secondButtonEnabled = second;
        screen->extraButtonsEnabled = extra;
        screen->base.key = kavrin_string_new(key);
        return PageAt{&at, screen, group(at)};
    };
    const PageAt plain = page("Plain", "Plain", false, true, false, false);
    const PageAt topic = page(App::kNavTopicPageName, "Topic", true, false, true, true);
    const PageAt other = page("Other", "Other", true, true, true, false);
    Wake(switcher);
    bar->host = plain.screen;
    SetActive(headerAt, false);
    SetActive(*topic.at, false);
    SetActive(*other.at, false);

    struct Seen
    {
        float bar, header, from, to;
        bool headerShown, input;
    };
    // Runs one switch to the page of `key`, a frame at a time, noting the alphas after each (frame
    // numbers past those of the other tests: a coroutine waits for a later frame than the last).
    const int base = TakeFrameBase();
    int frame = base;
    auto run = [&](const char* key, const PageAt& from, const PageAt& to, std::vector<Seen>& seen) {
        auto* source = reinterpret_cast<ScreensTests::Page*>(kavrin_object_new(ScreensTests_Page));
        source->key = kavrin_string_new(key);
        ZolvaEngine::MonoBehaviour_StartCoroutine(&bar->base.base.base.base,
                                                  App::NavBar_SwitchPage(bar, reinterpret_cast<App::PageSource*>(source), key[0] == 'T'));
        for (int i = 0; i < 60; ++i)
        {
            ++frame;
            Frame(frame, (frame - base) / 60.0, nullptr);
            seen.push_back({barGroup->GetAlpha(), headerGroup->GetAlpha(), from.group->GetAlpha(), to.group->GetAlpha(), Active(headerAt),
                            App::InputLock_get_InputAllowed()});
        }
    };

    // No header to one: the header shows at once, transparent, and fades in while the bar and
    // the leaving page fade out; the topic and the load come between the tweens, input off.
    LogCapture log;
    std::vector<Seen> seen;
    s_Heard.clear();
    run("Topic", plain, topic, seen);
    EXPECT_EQ((std::vector<std::string>{"show topic, reset on", "load 0, input off", "loaded", std::string(App::kNavTopicPageName) + " show end"}),
              s_Heard);
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeLog).Message(App::kNavSwitchLine)));
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeLog).Message(App::kNavSwitchInnerLine)));
    size_t firstLow = seen.size();
    for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i].bar < 1e-6f && firstLow == seen.size())
            firstLow = i;
    ASSERT_LT(firstLow, seen.size()) << "the bar faded out";
    for (size_t i = 0; i <= firstLow; ++i)
    {
        EXPECT_TRUE(seen[i].headerShown) << i;
        EXPECT_NEAR(1.0f - seen[i].bar, seen[i].header, 1e-6f) << "the header fades in, frame " << i;
        EXPECT_NEAR(seen[i].bar, seen[i].from, 1e-6f) << "the leaving page fades out, frame " << i;
        EXPECT_FALSE(seen[i].input) << i;
    }
    EXPECT_LT(seen[0].bar, 1.0f);
    EXPECT_GT(seen[0].bar, 0.0f) << "a tween, not a jump";
    bool rose = false;
    for (size_t i = firstLow + 1; i < seen.size(); ++i)
    {
        if (seen[i].bar > 0.0f && seen[i].bar < 1.0f)
        {
            rose = true;
            EXPECT_NEAR(seen[i].bar, seen[i].to, 1e-6f) << "the arriving page fades in, frame " << i;
            EXPECT_NEAR(1.0f, seen[i].header, 1e-6f) << "the header stays in, frame " << i;
        }
    }
    EXPECT_TRUE(rose);
    const Seen& end = seen.back();
    EXPECT_FLOAT_EQ(1.0f, end.bar);
    EXPECT_FLOAT_EQ(1.0f, end.header);
    EXPECT_FLOAT_EQ(1.0f, end.from);
    EXPECT_FLOAT_EQ(1.0f, end.to);
    EXPECT_TRUE(end.headerShown);
    EXPECT_TRUE(end.input) << "input on again";
    EXPECT_EQ(topic.screen, bar->host);
    EXPECT_TRUE(Active(*topic.at));
    EXPECT_FALSE(Active(*plain.at)) << "the leaving page's hub object goes";
    EXPECT_FALSE(ZolvaEngine::UI::Selectable_get_interactable(bar->firstButton));
    EXPECT_TRUE(ZolvaEngine::UI::Selectable_get_interactable(bar->secondButton));
    EXPECT_TRUE(ZolvaEngine::UI::Selectable_get_interactable(extras->data()[0])) << "landscape: the page's extra buttons";

    // Header to header: it stays fully opaque throughout; no topic-page show end this time.
    seen.clear();
    s_Heard.clear();
    run("Other", topic, other, seen);
    for (size_t i = 0; i < seen.size(); ++i)
    {
        EXPECT_FLOAT_EQ(1.0f, seen[i].header) << "frame " << i;
        EXPECT_TRUE(seen[i].headerShown) << "frame " << i;
    }
    EXPECT_EQ((std::vector<std::string>{"show topic, reset off", "load 0, input off", "loaded"}), s_Heard);
    EXPECT_EQ(other.screen, bar->host);
    EXPECT_TRUE(ZolvaEngine::UI::Selectable_get_interactable(bar->firstButton));
    EXPECT_FALSE(ZolvaEngine::UI::Selectable_get_interactable(extras->data()[0]));

    // Header to none: the header fades out with the second tween, then goes, at full alpha again.
    seen.clear();
    SetActive(*plain.at, false);
    run("Plain", other, plain, seen);
    size_t low = seen.size();
    for (size_t i = 0; i < seen.size(); ++i)
        if (seen[i].bar < 1e-6f && low == seen.size())
            low = i;
    ASSERT_LT(low, seen.size());
    for (size_t i = 0; i < low; ++i)
        EXPECT_FLOAT_EQ(1.0f, seen[i].header) << "the header holds while the bar fades out, frame " << i;
    bool faded = false;
    for (size_t i = low + 1; i + 1 < seen.size(); ++i)
        if (seen[i].bar > 0.0f && seen[i].bar < 1.0f)
        {
            faded = true;
            EXPECT_NEAR(1.0f - seen[i].bar, seen[i].header, 1e-6f) << "the header fades out, frame " << i;
        }
    EXPECT_TRUE(faded);
    EXPECT_FALSE(seen.back().headerShown) << "the header goes at the end";
    EXPECT_FLOAT_EQ(1.0f, seen.back().header);
    EXPECT_EQ(plain.screen, bar->host);
    EXPECT_TRUE(Active(*plain.at));
    EXPECT_FALSE(Active(*other.at));
}

// A page whose key names a screen that is no navigation screen is refused with a logged error;
// nothing fades and the host stays.
TEST_F(AppScreens, APageSwitchToAScreenOfAnotherKindIsRefused)
{
    Transform& root = Make("Screens");
    App::ScreenSwitcher* switcher = AddSwitcher(root);
    Transform& barAt = Make("Bar", &root);
    auto* bar = reinterpret_cast<App::NavBar*>(AddScreen(barAt, "ignored", App_NavBar));
    Transform& menuAt = Make("Menu", &root);
    AddScreen(menuAt, "Menu");
    Wake(switcher);
    auto* source = reinterpret_cast<ScreensTests::Page*>(kavrin_object_new(ScreensTests_Page));
    source->key = kavrin_string_new("Menu");
    LogCapture log;
    s_Heard.clear();
    kavrin::IEnumerator* routine = App::NavBar_SwitchPage(bar, reinterpret_cast<App::PageSource*>(source), false);
    EXPECT_FALSE(Step(routine));
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message(App::kNavNoPageScreenLine)));
    EXPECT_TRUE(s_Heard.empty());
    EXPECT_EQ(nullptr, bar->host);
    EXPECT_TRUE(App::InputLock_get_InputAllowed());
}

// Without a hook the page switch's inner step finds the app's topic screen by name and shows the
// topic through it: the screen's object comes in, its end page goes, and the reset flag leaves the
// zoom mode (the slide image back at scale 1); without the flag the zoom stays.
TEST_F(AppScreens, APageSwitchShowsTheTopicThroughTheTopicScreen)
{
    Transform& root = Make("Screens");
    App::ScreenSwitcher* switcher = AddSwitcher(root);
    Transform& barAt = Make("Bar", &root);
    auto* bar = reinterpret_cast<App::NavBar*>(AddScreen(barAt, "ignored", App_NavBar));
    Wake(switcher);
    Transform& topicAt = Make("TopicScreen", &root);
    auto* topic = Add<App::TopicScreen>(topicAt, App_TopicScreen);    // awake at once: its object is active
    ASSERT_EQ(topic, App::TopicScreen_get_Instance());
    Transform& slideAt = Make("Slide", &topicAt);
    topic->slideImage = reinterpret_cast<ZolvaEngine::Component*>(S(slideAt));
    Transform& endAt = Make("EndPage", &topicAt);
    topic->endPage = reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(endAt.GetGameObject()));
    SetActive(topicAt, false);

    auto run = [&](bool reset) {
        topic->zoomEnabled = true;
        slideAt.SetLocalScale(Vector3f(2, 2, 0));
        auto* source = reinterpret_cast<ScreensTests::Page*>(kavrin_object_new(ScreensTests_Page));
        source->key = kavrin_string_new("Topic");
        LogCapture log;
        s_Heard.clear();
        kavrin::IEnumerator* inner = App::NavBar_SwitchInner(bar, reinterpret_cast<App::PageSource*>(source), reset);
        Step(inner);
        EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeLog).Message(App::kTopicScreenShowLine))) << reset;
        EXPECT_TRUE(Active(topicAt)) << reset;
        EXPECT_FALSE(Active(endAt)) << reset;
        EXPECT_EQ(!reset, topic->zoomEnabled) << reset;
        EXPECT_FLOAT_EQ(reset ? 1.0f : 2.0f, slideAt.GetLocalScale().x) << reset;
        EXPECT_EQ(std::vector<std::string>{"load 0, input on"}, s_Heard) << "the load follows the topic, " << reset;
        SetActive(topicAt, false);
        SetActive(endAt, true);
    };
    run(true);
    run(false);
}

// The header reset brings the header back and clears its swappable slide's exchange, so that the
// header slides its authored way again; a header already up is left as it is.
TEST_F(AppScreens, TheTopicHeaderResetClearsTheHeadersSwappedSlide)
{
    Transform& at = Make("TopicScreen");
    auto* topic = Add<App::TopicScreen>(at, App_TopicScreen);
    Transform& headerAt = Make("Header", &at);
    Transform& partAt = Make("HeaderPart", &headerAt);
    auto* group = static_cast<::UI::CanvasGroup*>(AddComponent(*partAt.GetGameObject(), TypeOf<::UI::CanvasGroup>()));
    group->SetAlpha(0.25f);
    auto* slide = AddSlide<App::SwappableSlideAnimator>(headerAt, App_SwappableSlideAnimator, 0, 64);
    slide->swapped = true;
    auto* groups = reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(kavrin_array_new(System_Object, 1));
    (*groups)[0] = reinterpret_cast<kavrin::Object*>(ScriptingWrapperFor(group));
    auto* labels = reinterpret_cast<kavrin::ArrayOf<kavrin::Object*>*>(kavrin_array_new(System_Object, 1));
    (*labels)[0] = reinterpret_cast<kavrin::Object*>(slide);
    topic->headerGroups = reinterpret_cast<kavrin::Array*>(groups);
    topic->headerLabels = reinterpret_cast<kavrin::Array*>(labels);
    App::TopicScreen_RefreshHeader(topic);
    EXPECT_TRUE(slide->swapped) << "the header is up: nothing is reset";
    SetActive(headerAt, false);
    App::TopicScreen_RefreshHeader(topic);
    EXPECT_TRUE(headerAt.GetGameObject()->IsActive());
    EXPECT_FLOAT_EQ(1.0f, group->GetAlpha());
    EXPECT_FALSE(slide->swapped);
    EXPECT_FLOAT_EQ(0, App::SlideAnimator_CallShown(&slide->base));
    EXPECT_FLOAT_EQ(64, App::SlideAnimator_CallHidden(&slide->base));
}

// The slide image's zoom: no change for delta 0; zooming out past 1 stops at exactly 1 (or, begun
// on the unzoomed image, leaves zoom mode); zooming in past maxZoom stops there and shifts the
// image only by the applied part of the step; the zoomed image always covers the unzoomed one's
// rectangle (its lower left corner within [w - W, 0] x [h - H, 0]).
TEST_F(AppScreens, TheSlideImageZoomStopsAtItsLimitsAndStaysInView)
{
    Transform& at = Make("TopicScreen");
    auto* topic = Add<App::TopicScreen>(at, App_TopicScreen);
    ASSERT_EQ(topic, App::TopicScreen_get_Instance());
    Transform& slideAt = Make("Slide", &at);
    static_cast<::UI::RectTransform&>(slideAt).SetSizeDelta(Vector2f(100, 50));
    topic->slideImage = reinterpret_cast<ZolvaEngine::Component*>(S(slideAt));
    App::ScreenScale_set_Factor(2);    // on screen: 200 x 100 unzoomed
    App::TopicScreen_SetHooks(App::TopicScreenHooks{[] { return 400; }, [] { return 300; }});
    topic->maxZoom = 3;
    const float w = 200, h = 100;
    auto place = [&](float scale, float x, float y) {
        slideAt.SetLocalScale(Vector3f(scale, scale, 0));
        slideAt.SetPosition(Vector3f(x, y, 0));
    };
    // The position ClampToView must give: the corner clamped into its range.
    auto clamped = [&](float scale, float x, float y) {
        const float W = w * scale, H = h * scale;
        const float kx = std::min(0.0f, std::max(w - W, x - W / 2)), ky = std::min(0.0f, std::max(h - H, y - H / 2));
        return Vector3f(kx + W / 2, ky + H / 2, 0);
    };
    const ZolvaEngine::Vector2 centre{200, 150};

    place(2, 100, 50);
    App::TopicScreen_ZoomBy(topic, false, 0, ZolvaEngine::Vector2{0, 0});
    EXPECT_FLOAT_EQ(2.0f, slideAt.GetLocalScale().x) << "delta 0";
    EXPECT_FLOAT_EQ(100.0f, slideAt.GetPosition().x);

    // In past the limit: 2.5 + 1 stops at 3, the step applied is 0.5: the focus 10 px right of the
    // centre moves the image 5 px left (a full step would move it 10).
    place(2.5f, 50, 50);
    App::TopicScreen_ZoomBy(topic, false, 1, ZolvaEngine::Vector2{centre.x + 10, centre.y});
    EXPECT_FLOAT_EQ(3.0f, slideAt.GetLocalScale().x);
    EXPECT_FLOAT_EQ(3.0f, slideAt.GetLocalScale().y);
    EXPECT_FLOAT_EQ(clamped(3, 45, 50).x, slideAt.GetPosition().x);
    EXPECT_FLOAT_EQ(45.0f, slideAt.GetPosition().x);

    // Out past 1: exactly 1, zoom mode kept; begun unzoomed, zoom mode left.
    topic->zoomEnabled = true;
    topic->pressedUnzoomed = false;
    place(1.2f, 100, 50);
    App::TopicScreen_ZoomBy(topic, false, -0.5f, centre);
    EXPECT_FLOAT_EQ(1.0f, slideAt.GetLocalScale().x);
    EXPECT_TRUE(topic->zoomEnabled);
    topic->pressedUnzoomed = true;
    place(1.2f, 100, 50);
    App::TopicScreen_ZoomBy(topic, false, -0.5f, centre);
    EXPECT_FLOAT_EQ(1.0f, slideAt.GetLocalScale().x);
    EXPECT_FALSE(topic->zoomEnabled) << "the reset leaves zoom mode";
    EXPECT_FALSE(topic->pressedUnzoomed);

    struct Case
    {
        float scale, x, y;
    };
    const Case cases[] = {{2, 200, 25}, {2, -100, 100}, {2, 100, 50}, {3, 300, -200}, {1, 100, 50}, {1, 130, 20}, {2.5f, 0.5f, 75}};
    for (const Case& c : cases)
    {
        place(c.scale, c.x, c.y);
        App::TopicScreen_ClampToView(topic);
        const Vector3f want = clamped(c.scale, c.x, c.y);
        EXPECT_FLOAT_EQ(want.x, slideAt.GetPosition().x) << c.scale << " " << c.x << "," << c.y;
        EXPECT_FLOAT_EQ(want.y, slideAt.GetPosition().y) << c.scale << " " << c.x << "," << c.y;
    }
    // MoveBy moves, then clamps.
    place(2, 100, 50);
    App::TopicScreen_MoveBy(topic, ZolvaEngine::Vector3{30, -20, 0});
    EXPECT_FLOAT_EQ(clamped(2, 130, 30).x, slideAt.GetPosition().x);
    EXPECT_FLOAT_EQ(130.0f, slideAt.GetPosition().x);
    EXPECT_FLOAT_EQ(30.0f, slideAt.GetPosition().y);
}

// The input lock's change shows the blocker while input is off; the page-turn callbacks run in
// the order added and a removed one no more; the panel flag greys out previous and next.
TEST_F(AppScreens, TheTopicScreenFollowsTheInputLockAndRunsItsPageTurnCallbacks)
{
    Transform& at = Make("TopicScreen");
    auto* topic = Add<App::TopicScreen>(at, App_TopicScreen);
    EXPECT_FLOAT_EQ(-1.0f, topic->pressStart.x);
    EXPECT_FLOAT_EQ(-1.0f, topic->pressStart.y);
    EXPECT_FLOAT_EQ(0.35f, topic->doubleTapInterval);
    ASSERT_EQ(topic, App::TopicScreen_get_Instance());
    Transform& blockerAt = Make("Blocker", &at);
    topic->inputBlocker = reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(blockerAt.GetGameObject()));
    App::InputLock_set_InputAllowed(false);
    EXPECT_TRUE(Active(blockerAt));
    App::InputLock_set_InputAllowed(true);
    EXPECT_FALSE(Active(blockerAt));

    // A second screen, waking, destroys its own object; the first stays the instance.
    Transform& twinParent = Make("TwinParent");
    SetActive(twinParent, false);
    Transform& twinAt = Make("Twin", &twinParent);
    auto* twin = Add<App::TopicScreen>(twinAt, App_TopicScreen);
    App::TopicScreen_Awake(twin);
    EXPECT_EQ(0u, twinParent.GetChildrenCount());
    EXPECT_EQ(topic, App::TopicScreen_get_Instance());

    auto handler = [](const char* tag) {
        auto* recorder = reinterpret_cast<Recorder*>(kavrin_object_new(ScreensTests_Recorder));
        recorder->tag = kavrin_string_new(tag);
        return reinterpret_cast<App::SwipeHandler*>(
            kavrin_delegate_new(App_SwipeHandler, &recorder->header, kavrin_class_get_method_from_name(ScreensTests_Recorder, "Heard", 0)));
    };
    s_Heard.clear();
    App::TopicScreen_RaisePageTurned(topic);
    EXPECT_TRUE(s_Heard.empty());
    App::SwipeHandler* first = handler("first");
    App::TopicScreen_add_PageTurned(topic, first);
    App::TopicScreen_add_PageTurned(topic, handler("second"));
    App::TopicScreen_RaisePageTurned(topic);
    App::TopicScreen_remove_PageTurned(topic, first);
    App::TopicScreen_RaisePageTurned(topic);
    EXPECT_EQ((std::vector<std::string>{"first", "second", "second"}), s_Heard);

    Transform& nextAt = Make("Next", &at);
    topic->nextButton = Add<ZolvaEngine::UI::Selectable>(nextAt, ZolvaEngine_UI_Selectable);
    App::TopicScreen_SetPanelOpen(topic, true);
    EXPECT_TRUE(App::TopicScreen_get_PanelOpen(topic));
    EXPECT_FALSE(ZolvaEngine::UI::Selectable_get_interactable(topic->nextButton));
    App::TopicScreen_SetPanelOpen(topic, false);
    EXPECT_TRUE(ZolvaEngine::UI::Selectable_get_interactable(topic->nextButton));
}

// Without hooks the key screen asks the topic screen whether its panel is open: open, closing the
// key screen keeps the colour-key entries; closed (or no topic screen), it empties them.
TEST_F(AppScreens, ClosingTheKeyScreenKeepsTheKeysWhileTheTopicScreensPanelIsOpen)
{
    Transform& root = Make("Screens");
    App::ScreenSwitcher* switcher = AddSwitcher(root);
    Transform& infoAt = Make("Info", &root);
    auto* screen = reinterpret_cast<App::KeyInfoScreen*>(AddScreen(infoAt, App::kKeyInfoScreenKey, App_KeyInfoScreen));
    Wake(switcher);
    App::PickRegistry* registry = App::PickRegistry_New();
    App::PickRegistry_set_Instance(registry);
    auto refill = [&] {
        App::PickRegistry_Clear(registry);
        auto* entry = reinterpret_cast<KeyEntry*>(kavrin_object_new(ScreensTests_KeyEntry));
        entry->title = kavrin_string_new("Aorta");
        App::PickRegistry_AddEntry(registry, kavrin_string_new("Aorta"), &entry->header);
    };
    refill();
    App::PartInfoScreen_Close(&screen->base);
    EXPECT_EQ(0, kavrin::dictionary_detail::GetCount(registry->Keys)) << "no topic screen: closed";

    Transform& topicAt = Make("TopicScreen", &root);
    auto* topic = Add<App::TopicScreen>(topicAt, App_TopicScreen);
    ASSERT_EQ(topic, App::TopicScreen_get_Instance());
    for (const bool open : {true, false})
    {
        refill();
        App::TopicScreen_SetPanelOpen(topic, open);
        App::PartInfoScreen_Close(&screen->base);
        EXPECT_EQ(open ? 1 : 0, kavrin::dictionary_detail::GetCount(registry->Keys)) << open;
    }
}

// The slide image's toggle enters zoom mode: the blocker, then the zoom overlay (shown) come to
// the front, the toggle stops taking taps; switched off, zoom mode ends and the overlay stays as it
// is; ResetZoom hides the overlay and frees the toggle.
TEST_F(AppScreens, TheSlideImagesToggleEntersAndLeavesZoomMode)
{
    Transform& at = Make("TopicScreen");
    auto* topic = Add<App::TopicScreen>(at, App_TopicScreen);
    Transform& blockerAt = Make("Blocker", &at);
    Transform& overlayAt = Make("Overlay", &at);
    Transform& slideAt = Make("Slide", &at);
    topic->inputBlocker = reinterpret_cast<ZolvaEngine::GameObject*>(ScriptingWrapperFor(blockerAt.GetGameObject()));
    topic->zoomOverlay = reinterpret_cast<ZolvaEngine::Component*>(S(overlayAt));
    auto* toggle = Add<ZolvaEngine::UI::Toggle>(slideAt, ZolvaEngine_UI_Toggle);
    topic->slideImage = reinterpret_cast<ZolvaEngine::Component*>(S(slideAt));
    SetActive(overlayAt, false);
    {
        LogCapture quiet;    // the analytics event, with no analytics here
        App::TopicScreen_OnContentToggled(topic, true);
    }
    EXPECT_TRUE(topic->zoomEnabled);
    EXPECT_TRUE(topic->contentExpanded);
    EXPECT_TRUE(Active(overlayAt));
    EXPECT_EQ(&slideAt, at.GetChild(0));
    EXPECT_EQ(&blockerAt, at.GetChild(1));
    EXPECT_EQ(&overlayAt, at.GetChild(2));
    EXPECT_FALSE(ZolvaEngine::UI::Selectable_get_interactable(&toggle->base));

    SetActive(overlayAt, false);
    App::TopicScreen_OnContentToggled(topic, false);
    EXPECT_FALSE(topic->zoomEnabled);
    EXPECT_FALSE(topic->contentExpanded);
    EXPECT_FALSE(Active(overlayAt)) << "switched off, the overlay is not shown";
    ASSERT_EQ(3u, at.GetChildrenCount());
    EXPECT_EQ(&blockerAt, at.GetChild(2)) << at.GetChild(0)->GetName() << " " << at.GetChild(1)->GetName();

    topic->zoomEnabled = true;
    SetActive(overlayAt, true);
    App::TopicScreen_ResetZoom(topic);
    EXPECT_FALSE(topic->zoomEnabled);
    EXPECT_FALSE(Active(overlayAt));
    EXPECT_TRUE(ZolvaEngine::UI::Selectable_get_interactable(&toggle->base));
    EXPECT_FLOAT_EQ(1.0f, slideAt.GetLocalScale().x);
}

// The topic screen's presses, read through a scripted device.
class TopicTestDevice : public App::GestureInputDevice
{
public:
    float now = 0;
    bool mouseDown = false;
    std::vector<App::GestureTouch> touches;
    ZolvaEngine::Vector3 mouse{0, 0, 0};
    bool GetKey(int32_t) override { return false; }
    bool GetKeyDown(int32_t) override { return false; }
    bool GetKeyUp(int32_t) override { return false; }
    bool HasMouseButton(int32_t) override { return true; }
    bool GetMouseButton(int32_t) override { return mouseDown; }
    bool GetMouseButtonDown(int32_t) override { return mouseDown; }
    bool GetMouseButtonUp(int32_t) override { return false; }
    ZolvaEngine::Vector3 MousePosition() override { return mouse; }
    bool HasAxis(const std::string&) override { return false; }
    float GetAxis(const std::string&) override { return 0; }
    int32_t TouchCount() override { return static_cast<int32_t>(touches.size()); }
    App::GestureTouch GetTouch(int32_t index) override { return touches[static_cast<size_t>(index)]; }
    float SmoothDeltaTime() override { return 0.05f; }
    float Time() override { return now; }
    int32_t FrameCount() override { return 0; }
};

// Two presses 0.35 s apart on the same (no) selected object are a double tap, 0.36 s apart two
// single presses. A double tap on the unzoomed image animates to maxZoom in steps of the first
// frame's delta / 0.2, ending exactly there; on a zoomed one back to exactly 1 with the image at
// the home anchor; a press that begins meanwhile stops the animation where it is.
TEST_F(AppScreens, ADoubleTapAnimatesTheZoomToItsLimitAndAPressStopsIt)
{
    TopicTestDevice device;
    App::GestureInput_SetDevice(&device);
    Transform& at = Make("TopicScreen");
    auto* topic = Add<App::TopicScreen>(at, App_TopicScreen);
    Transform& slideAt = Make("Slide", &at);
    static_cast<::UI::RectTransform&>(slideAt).SetSizeDelta(Vector2f(100, 50));
    topic->slideImage = reinterpret_cast<ZolvaEngine::Component*>(S(slideAt));
    Transform& homeAt = Make("Home", &at);
    homeAt.SetPosition(Vector3f(50, 25, 0));
    topic->homeAnchor = S(homeAt);
    topic->maxZoom = 2;
    App::ScreenScale_set_Factor(1);
    App::TopicScreen_SetHooks(App::TopicScreenHooks{[] { return 100; }, [] { return 50; }, [] { return 0.05f; }});
    slideAt.SetLocalScale(Vector3f(1, 1, 0));
    slideAt.SetPosition(Vector3f(50, 25, 0));

    // 0.36 s apart: two single presses, the second on the unzoomed image.
    device.now = 1.0f;
    App::TopicScreen_OnPress(topic);
    device.now = 1.36f;
    App::TopicScreen_OnPress(topic);
    EXPECT_FLOAT_EQ(1.36f, topic->lastPressTime);
    EXPECT_TRUE(topic->isPressed);
    EXPECT_TRUE(topic->pressedUnzoomed);

    // 0.35 s after it: a double tap at the image's middle; each frame adds 0.25 until 2.
    const int base = TakeFrameBase();
    int frame = base;
    auto frames = [&](int count) {
        for (int i = 0; i < count; ++i)
        {
            ++frame;
            Frame(frame, (frame - base) / 20.0, nullptr);
        }
    };
    device.mouse = ZolvaEngine::Vector3{50, 25, 0};
    device.now = 1.71f;
    App::TopicScreen_OnPress(topic);
    EXPECT_FLOAT_EQ(-1.0f, topic->lastPressTime);
    EXPECT_FALSE(topic->isPressed);
    EXPECT_FALSE(topic->pressedUnzoomed);
    EXPECT_FLOAT_EQ(1.25f, slideAt.GetLocalScale().x) << "the first step comes at once";
    std::vector<float> scales;
    for (int i = 0; i < 6; ++i)
    {
        frames(1);
        scales.push_back(slideAt.GetLocalScale().x);
    }
    EXPECT_EQ((std::vector<float>{1.5f, 1.75f, 2.0f, 2.0f, 2.0f, 2.0f}), scales);

    // Zoomed: a double tap walks back to 1 and onto the home anchor.
    slideAt.SetPosition(Vector3f(70, 35, 0));
    device.now = 5.0f;
    App::TopicScreen_OnPress(topic);
    device.now = 5.2f;
    App::TopicScreen_OnPress(topic);
    frames(8);
    EXPECT_FLOAT_EQ(1.0f, slideAt.GetLocalScale().x);
    EXPECT_NEAR(50.0f, slideAt.GetPosition().x, 1e-4f);
    EXPECT_NEAR(25.0f, slideAt.GetPosition().y, 1e-4f);
    EXPECT_FALSE(topic->zoomOutStarted);

    // A touch that begins during the animation stops it where it is.
    device.now = 9.0f;
    App::TopicScreen_OnPress(topic);
    device.now = 9.1f;
    App::TopicScreen_OnPress(topic);
    EXPECT_FLOAT_EQ(1.25f, slideAt.GetLocalScale().x);
    App::GestureTouch touch;
    touch.phase = App::kTouchBegan;
    device.touches.push_back(touch);
    frames(4);
    EXPECT_FLOAT_EQ(1.25f, slideAt.GetLocalScale().x) << "the press, seen after the first frame, stops it there";
    EXPECT_FALSE(topic->zoomOutStarted);
    App::GestureInput_SetDevice(nullptr);
}

// The per-frame step: parallel fingers pan but do not zoom (the spread is unchanged); spreading
// fingers zoom by sign x 4 x the length of their relative step over the screen; a single press on
// the unzoomed image that no second one follows leaves zoom mode; out of zoom mode a horizontal
// drag above a fiftieth of the screen width (8 px of 400; 8 itself is none) keeps the press from
// toggling the image, and the release frees the toggle again.
TEST_F(AppScreens, TheTopicScreensFrameStepPansPinchesTimesOutAndGuardsDrags)
{
    TopicTestDevice device;
    App::GestureInput_SetDevice(&device);
    Transform& at = Make("TopicScreen");
    auto* topic = Add<App::TopicScreen>(at, App_TopicScreen);
    Transform& slideAt = Make("Slide", &at);
    static_cast<::UI::RectTransform&>(slideAt).SetSizeDelta(Vector2f(512, 384));
    auto* toggle = Add<ZolvaEngine::UI::Toggle>(slideAt, ZolvaEngine_UI_Toggle);
    topic->slideImage = reinterpret_cast<ZolvaEngine::Component*>(S(slideAt));
    App::ScreenScale_set_Factor(1);
    App::TopicScreen_SetHooks(App::TopicScreenHooks{[] { return 400; }, [] { return 300; }, [] { return 0.05f; }});
    auto finger = [](float x, float y, float dx, float dy, int32_t phase) {
        App::GestureTouch t;
        t.position = ZolvaEngine::Vector2{x, y};
        t.deltaPosition = ZolvaEngine::Vector2{dx, dy};
        t.phase = phase;
        return t;
    };

    topic->zoomEnabled = true;
    slideAt.SetLocalScale(Vector3f(2, 2, 0));
    slideAt.SetPosition(Vector3f(256, 192, 0));
    device.touches = {finger(100, 100, 6, 4, App::kTouchMoved), finger(300, 100, 6, 4, App::kTouchMoved)};
    App::TopicScreen_Update(topic);
    EXPECT_FLOAT_EQ(4.0f, topic->maxZoom) << "2048 / 512";
    EXPECT_FLOAT_EQ(2.0f, slideAt.GetLocalScale().x) << "parallel fingers do not zoom";
    EXPECT_FLOAT_EQ(262.0f, slideAt.GetPosition().x) << "they pan by their mean step";
    EXPECT_FLOAT_EQ(196.0f, slideAt.GetPosition().y);

    topic->pressedUnzoomed = true;
    device.touches = {finger(100, 100, -10, 0, App::kTouchMoved), finger(300, 100, 10, 0, App::kTouchMoved)};
    App::TopicScreen_Update(topic);
    EXPECT_NEAR(2.2f, slideAt.GetLocalScale().x, 1e-5f) << "4 x |(-20, 0) / (400, 300)| = 0.2";
    EXPECT_FALSE(topic->pressedUnzoomed) << "a spread cancels the single-tap timeout";

    // A single press on the unzoomed image, no second one: 0.36 s later zoom mode ends.
    device.touches.clear();
    slideAt.SetLocalScale(Vector3f(1, 1, 0));
    device.now = 3.0f;
    device.mouseDown = true;
    App::TopicScreen_Update(topic);
    EXPECT_TRUE(topic->pressedUnzoomed);
    device.mouseDown = false;
    device.now = 3.35f;
    App::TopicScreen_Update(topic);
    EXPECT_TRUE(topic->zoomEnabled) << "not yet";
    device.now = 3.36f;
    App::TopicScreen_Update(topic);
    EXPECT_FALSE(topic->zoomEnabled);

    // The drag guard, out of zoom mode.
    ZolvaEngine::UI::Selectable_set_interactable(&toggle->base, true);
    for (const float step : {8.0f, 9.0f})
    {
        device.touches = {finger(50, 50, 0, 0, App::kTouchBegan)};
        App::TopicScreen_Update(topic);
        EXPECT_TRUE(topic->isPressed);
        device.touches = {finger(50 + step, 50, step, 0, App::kTouchMoved)};
        App::TopicScreen_Update(topic);
        EXPECT_EQ(step <= 8.0f, ZolvaEngine::UI::Selectable_get_interactable(&toggle->base)) << step;
        EXPECT_EQ(step <= 8.0f, topic->isPressed) << step;
        device.touches = {finger(50 + step, 50, 0, 0, App::kTouchEnded)};
        App::TopicScreen_Update(topic);
        EXPECT_TRUE(ZolvaEngine::UI::Selectable_get_interactable(&toggle->base)) << "the release frees it, " << step;
    }
    App::GestureInput_SetDevice(nullptr);
}
}

namespace ScreensTests
{
// The notice fades in on the switcher from 0 (also when it was half faded), fades out, records that
// it was seen and leaves no object behind; its link and the separate link component open the same
// address.
TEST_F(AppScreens, TheAnnouncementFadesInFromZeroAndDismissedIsRecordedAndGone)
{
    Transform& root = Make("Screens");
    App::ScreenSwitcher* switcher = AddSwitcher(root);
    Wake(switcher);
    App::ScreenSwitcher_SetClock(App::ScreenSwitcherClock{&ScreensTestDelta});
    s_Delta = 0.125f;
    PlayerPrefs::DeleteKey(App::kAnnouncementSeenKey);
    ShellUI::Reset();
    GameObject* popupObject = CreateGameObject("Announcement", "RectTransform", nullptr);
    const InstanceID popupId = popupObject->GetInstanceID();
    Transform& popupAt = *popupObject->QueryComponent<Transform>();
    auto* group = static_cast<::UI::CanvasGroup*>(AddComponent(*popupObject, TypeOf<::UI::CanvasGroup>()));
    auto* popup = Add<App::AnnouncementPopup>(popupAt, App_AnnouncementPopup);
    popup->fader = reinterpret_cast<ZolvaEngine::Component*>(ScriptingWrapperFor(group));
    SetActive(popupAt, false);
    int frame = TakeFrameBase();
    auto run = [&](int frames) {
        for (int i = 0; i < frames; ++i)
        {
            ++frame;
            Frame(frame, frame / 60.0, nullptr);
        }
    };

    // The tween takes its first step as it starts: with no time passed it shows the start value.
    s_Delta = 0.0f;
    group->SetAlpha(0.5f);
    App::AnnouncementPopup_Show(popup);
    EXPECT_TRUE(Active(popupAt));
    EXPECT_EQ(0.0f, group->GetAlpha()) << "a half faded popup starts again from 0";
    s_Delta = 0.125f;
    run(1);
    EXPECT_NEAR(0.125f / 0.375f, group->GetAlpha(), 1e-5f);
    run(6);
    EXPECT_EQ(1.0f, group->GetAlpha());
    EXPECT_TRUE(App::InputLock_get_InputAllowed());
    EXPECT_FALSE(PlayerPrefs::HasKey(App::kAnnouncementSeenKey)) << "showing records nothing";

    App::AnnouncementPopup_OpenLink(popup);
    App::AnnouncementLink_OpenLink(nullptr);
    EXPECT_EQ((std::vector<std::string>{App::kAnnouncementAddress, App::kAnnouncementAddress}), ShellUI::GetOpenedURLs());

    App::AnnouncementPopup_Hide(popup);
    EXPECT_NEAR(1.0f - 0.125f / 0.375f, group->GetAlpha(), 1e-5f);
    EXPECT_TRUE(Object::IDToPointer(popupId) != nullptr) << "still there while it fades";
    run(6);
    EXPECT_EQ(1, PlayerPrefs::GetInt(App::kAnnouncementSeenKey, 0));
    EXPECT_EQ(nullptr, Object::IDToPointer(popupId)) << "destroyed once the fade has finished";
    ShellUI::Reset();
}
}
