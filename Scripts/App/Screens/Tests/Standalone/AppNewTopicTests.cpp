// The new-topic badge and marker over real game objects, in their own process, with a stand-in
// engine clock and main menu: hiding at zero, the pop-in and the bump sized frame by frame, no
// second animation while one runs, no bump for an unchanged count, and the marker following its
// topic.

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/CollectScriptObjectsAtExit.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Transform/Transform.h"
#include "Scripts/App/Screens/NewTopicBadge.h"
#include "Scripts/App/Testing/AppTestObjects.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Checks the badge and the marker without a running player loop. The suite starts scripting once
// and replaces the engine's time call; each test then installs hooks that serve the topic count
// and the new topics from globals and collect listeners and coroutines. A test changes the
// globals, raises the change event and steps the collected routines itself, reading the size and
// text after each step.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace NewTopicTests
{
const char kAssembly[] = "NewTopicTests.dll";
using scripttest::Utf8;

// Moves only when a test or Frame writes it, so animation times are exact.
float g_Now = 0.0f;
float StandInTime() { return g_Now; }

int32_t g_Count = 0;
std::vector<std::string> g_NewTopics;
std::vector<ZolvaEngine::Events::EventCallback*> g_Listeners;
std::vector<kavrin::IEnumerator*> g_Routines;
void HookAdd(ZolvaEngine::Events::EventCallback* listener) { g_Listeners.push_back(listener); }
int32_t HookCount() { return g_Count; }
bool HookIsNew(kavrin::String* key)
{
    // Compares the text, so a key matches whichever string object carries it.
    for (const std::string& topic : g_NewTopics)
        if (topic == Utf8(key))
            return true;
    return false;
}
// Records the routine without running it. The list's length is therefore the number of animations
// asked for, and nothing moves until Frame steps one.
void HookStart(kavrin::IEnumerator* routine) { g_Routines.push_back(routine); }

// The main menu's event.
void RaiseChanged()
{
    // Does nothing until a badge or marker has run Start and registered. Set the globals first,
    // because the listeners fetch the new values during this call.
    for (ZolvaEngine::Events::EventCallback* listener : g_Listeners)
        kavrin::InvokeDelegate<void>(&listener->base);
}

class AppNewTopic : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        StartScriptingWithObjectLayerForTests(kAssembly, 0, {.tagManager = true, .jobSystem = true});
        ASSERT_EQ(0, kavrin_startup_error_count());
        // Stays in place for the whole suite, unlike the hooks, which SetUp installs for each
        // test.
        kavrin::AddInternalCall("ZolvaEngine.Time::get_time", &StandInTime);
    }

    void SetUp() override
    {
        App::NewTopic_ResetForTests();
        App::NewTopicHooks hooks;
        hooks.addListener = HookAdd;
        hooks.countNewTopics = HookCount;
        hooks.isTopicNew = HookIsNew;
        hooks.startCoroutine = HookStart;
        App::NewTopic_SetHooks(hooks);
        // The globals are shared by all tests in the process; a leftover listener would be called
        // for an object TearDown has destroyed.
        g_Now = 0.0f;
        g_Count = 0;
        g_NewTopics.clear();
        g_Listeners.clear();
        g_Routines.clear();
    }

    void TearDown() override
    {
        m_Objects.DestroyAll();
        App::NewTopic_ResetForTests();
    }

    Transform& Make(const char* name, Transform* parent = nullptr) { return m_Objects.Make<Transform>(name, parent); }

    // The script class is set before the component is attached, and the script instance is
    // returned. The cast is unchecked, so T must be the struct that belongs to klass.
    template <class T>
    static T* Add(Transform& transform, kavrin::Class* klass)
    {
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(klass);
        transform.GetGameObject()->AddComponentInternal(behaviour);
        return reinterpret_cast<T*>(behaviour->GetInstance());
    }

    App::NewTopicBadge* MakeBadge()
    {
        Transform& node = Make("badge");
        m_BadgeNode = &node;
        auto* badge = Add<App::NewTopicBadge>(node, App_NewTopicBadge);
        // The label must be in place before Start, which already writes the count into it.
        badge->label = Add<ZolvaEngine::UI::Text>(Make("count", &node), ZolvaEngine_UI_Text);
        return badge;
    }

    bool Active() const { return m_BadgeNode->GetGameObject()->IsSelfActive(); }
    float Size() const
    {
        ZolvaEngine::Vector2 size =
            ZolvaEngine::RectTransform_get_sizeDelta(reinterpret_cast<ZolvaEngine::RectTransform*>(ScriptingWrapperFor(m_BadgeNode)));
        // Covers the height as well, so callers can compare a single number.
        EXPECT_EQ(size.x, size.y);
        return size.x;
    }
    static std::string Text(App::NewTopicBadge* badge) { return Utf8(ZolvaEngine::UI::Text_Virtual_get_text(badge->label)); }
    // One frame of a routine at time `now`; false once it has ended.
    static bool Frame(kavrin::IEnumerator* routine, float now)
    {
        // The clock has to be set before MoveNext, since the routine reads the time while it runs.
        g_Now = now;
        return scripttest::Invoke<bool>(kavrin_class_get_method_from_name(kavrin_object_get_class(&routine->header), "MoveNext", 0), routine);
    }

    Transform* m_BadgeNode = nullptr;
    AppTesting::TestObjects m_Objects;
};

TEST_F(AppNewTopic, TheBadgeHidesAtZeroAndPopsInWhenTopicsBecomeNew)
{
    App::NewTopicBadge* badge = MakeBadge();
    // MakeBadge sets neither size, so these are the class's own defaults; the expected sizes below
    // are built on them.
    EXPECT_FLOAT_EQ(32.0f, badge->largeSize);
    EXPECT_FLOAT_EQ(23.0f, badge->normalSize);
    App::NewTopicBadge_Start(badge);
    ASSERT_EQ(1u, g_Listeners.size());
    EXPECT_FALSE(Active());
    EXPECT_EQ("0", Text(badge));
    EXPECT_TRUE(g_Routines.empty());

    g_Count = 2;
    RaiseChanged();
    EXPECT_TRUE(Active());
    EXPECT_EQ("2", Text(badge));
    ASSERT_EQ(1u, g_Routines.size());
    kavrin::IEnumerator* appear = g_Routines[0];
    // Grows from 0 to 32 in 0.25 s, then settles to 23 in 0.1 s.
    const struct
    {
        // The first frame fixes the start time at 10.0. Halfway through the growth, 0.125 of 0.25
        // s, gives 16; halfway through settling, 0.05 of 0.1 s, gives 32 - 4.5 = 27.5.
        float at, size;
    } frames[] = {{10.0f, 0.0f}, {10.125f, 16.0f}, {10.25f, 32.0f}, {10.3f, 27.5f}};
    for (const auto& frame : frames)
    {
        ASSERT_TRUE(Frame(appear, frame.at)) << frame.at;
        EXPECT_NEAR(frame.size, Size(), 1e-3f) << frame.at;
    }
    EXPECT_TRUE(badge->animating);
    EXPECT_FALSE(Frame(appear, 10.35f)) << "over once both phases are";
    EXPECT_FLOAT_EQ(23.0f, Size());
    EXPECT_FALSE(badge->animating);

    // Hiding needs no animation, so the routine count stays at one.
    g_Count = 0;
    RaiseChanged();
    EXPECT_FALSE(Active());
    EXPECT_EQ(1u, g_Routines.size());
}

TEST_F(AppNewTopic, AChangedCountBumpsOnceAndAnUnchangedOneNotAtAll)
{
    App::NewTopicBadge* badge = MakeBadge();
    g_Count = 2;
    App::NewTopicBadge_Start(badge);
    ASSERT_EQ(1u, g_Routines.size());
    // Half a second exceeds either phase, so the pop-in ends within a few frames. It has to end
    // here, or the later bump would be refused as a second animation.
    while (Frame(g_Routines[0], g_Now + 0.5f))
    {
    }
    RaiseChanged();
    EXPECT_EQ(1u, g_Routines.size()) << "the same count: no bump";

    g_Count = 3;
    RaiseChanged();
    EXPECT_EQ("3", Text(badge));
    ASSERT_EQ(2u, g_Routines.size());
    kavrin::IEnumerator* bump = g_Routines[1];
    // A bump starts from the normal size, not from 0: 23 up to 32 in 0.1 s, then back in another
    // 0.1 s, so 20.15 falls halfway down at 27.5.
    ASSERT_TRUE(Frame(bump, 20.0f));
    EXPECT_FLOAT_EQ(23.0f, Size());
    ASSERT_TRUE(Frame(bump, 20.1f));
    EXPECT_NEAR(32.0f, Size(), 1e-3f);
    ASSERT_TRUE(Frame(bump, 20.15f));
    EXPECT_NEAR(27.5f, Size(), 1e-3f);

    // A change during the bump changes the text; the animation it asks for ends at once.
    g_Count = 4;
    RaiseChanged();
    EXPECT_EQ("4", Text(badge));
    ASSERT_EQ(3u, g_Routines.size());
    // The badge still asks for a routine, which is why three are recorded. The refusal shows in
    // the routine itself: its first step ends it and leaves size and flag alone.
    EXPECT_FALSE(Frame(g_Routines[2], 20.16f));
    EXPECT_NEAR(27.5f, Size(), 1e-3f) << "the second animation changed nothing";
    EXPECT_TRUE(badge->animating);
    // The first bump keeps its own schedule, ending 0.2 s after its start at 20.0.
    EXPECT_FALSE(Frame(bump, 20.2f));
    EXPECT_FLOAT_EQ(23.0f, Size());
}

TEST_F(AppNewTopic, TheMarkerFollowsItsTopic)
{
    Transform& node = Make("marker");
    auto* marker = Add<App::NewTopicMarker>(node, App_NewTopicMarker);
    App::NewTopicMarker_set_TopicKey(marker, kavrin_string_new("heart"));
    // The marker's topic is second in the list, so being new does not depend on coming first.
    g_NewTopics = {"lung", "heart"};
    App::NewTopicMarker_Start(marker);
    EXPECT_TRUE(node.GetGameObject()->IsSelfActive());
    // Changing the list alone does not touch the marker; it hides when the event makes it look its
    // key up again.
    g_NewTopics = {"lung"};
    RaiseChanged();
    EXPECT_FALSE(node.GetGameObject()->IsSelfActive());
}
}
