// The app's boot loaders on a fake build (scene count and paths) with a recording load, over real
// components in their own process: which build scene each loads, that a load is asked once, that
// a build without scene 1 loads nothing in any frame, the host-page notice of the web boot loader
// and its host message; and the start screen's picture and side-panel fitting.

#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Boot/BootLoader.h"
#include "Scripts/App/Boot/SceneBootCore.h"
#include "Scripts/App/Boot/SceneBootLoader.h"
#include "Scripts/App/Boot/StartScreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Runs the loaders against a build made of three variables: the fake services read the scene count
// and paths and append each load asked for. A test describes a build, adds a loader component,
// calls its Start, Update or message function directly in place of engine frames, then compares
// the recorded loads, host calls and log lines. The tests with a table call SetUp and TearDown by
// hand for each row, so that no row sees the loads or objects of the one before. The fitting tests
// are pure arithmetic and use no fixture.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace BootLoaderTests
{
// The fake build: its scene count and paths, and the loads asked of it.
int32_t s_SceneCount = 0;
std::vector<std::string> s_Paths;
std::vector<int32_t> s_Loads;

int32_t FakeSceneCount() { return s_SceneCount; }
// An index outside the list gives an empty path instead of reading past the vector.
std::string FakeScenePath(int32_t index) { return index >= 0 && index < (int32_t)s_Paths.size() ? s_Paths[(size_t)index] : std::string(); }
void FakeLoad(int32_t index) { s_Loads.push_back(index); }
// The order follows the fields of SceneBootServices: count, path, load.
const App::SceneBootServices kFakeBuild = {&FakeSceneCount, &FakeScenePath, &FakeLoad};

const char kStartScenePath[] = "Assets/Scenes/StartScreen.zolva";
// The marker is matched as part of the path, here inside "AlternateStart".
const char kAlternatePath[] = "Assets/Scenes/AlternateStart.zolva";

class AppBootLoader : public testing::Test
{
protected:
    // Scripting is started once for the suite, not for each test.
    static void SetUpTestSuite() { StartScriptingWithObjectLayerForTests(App::kAppScriptAssembly); }

    // Also called by hand inside a test that the fixture has already set up, so it must work twice
    // in a row.
    void SetUp() override
    {
        s_SceneCount = 0;
        s_Paths.clear();
        s_Loads.clear();
        // The fake has static storage, so the pointer handed over stays valid for the whole run.
        App::SceneBoot_SetServicesForTests(&kFakeBuild);
        App::HostPage_ResetForTests();
    }

    void TearDown() override
    {
        // Objects are held by PPtr and not by raw pointer: one that no longer resolves converts to
        // null and is skipped, so nothing is destroyed twice.
        for (PPtr<GameObject> gameObject : m_Created)
            if (GameObject* alive = gameObject)
                DestroyObjectHighLevel(alive);
        m_Created.clear();
        // The engine's services go back in, so that later tests in the process do not use the fake
        // by accident.
        App::SceneBoot_SetServicesForTests(nullptr);
        App::HostPage_ResetForTests();
    }

    // Sets the paths and the count together so that they agree. It may be called again in the
    // middle of a test to change the build under a living loader.
    void Build(std::vector<std::string> paths)
    {
        s_Paths = paths;
        s_SceneCount = (int32_t)paths.size();
    }

    // Makes a game object with one script component and returns the script's instance. T and klass
    // must name the same type, as in Add<App::BootLoader>(App_BootLoader): the cast does not check
    // it.
    template <class T>
    T* Add(kavrin::Class* klass)
    {
        GameObject* gameObject = CreateGameObject("Boot", "Transform", nullptr);
        // Recorded before the component is added, so TearDown finds the object even if a later
        // step fails.
        m_Created.push_back(PPtr<GameObject>(gameObject));
        MonoBehaviour* behaviour = CreateObjectFromCode<MonoBehaviour>();
        behaviour->SetScriptFromClass(klass);
        gameObject->AddComponentInternal(behaviour);
        return reinterpret_cast<T*>(behaviour->GetInstance());
    }

    std::vector<PPtr<GameObject>> m_Created;
};

// Turns the recorded calls into text that is easy to compare: SetHostFlag with the arguments
// appReady and true becomes "SetHostFlag(appReady, true)".
std::vector<std::string> HostCalls()
{
    std::vector<std::string> out;
    for (const App::HostPageCall& call : App::HostPage_GetCalls())
    {
        std::string text = call.function + "(";
        for (size_t i = 0; i < call.arguments.size(); ++i)
            text += (i == 0 ? "" : ", ") + call.arguments[i];
        out.push_back(text + ")");
    }
    return out;
}

// Whether Start ran decides the path: with it a loadable scene 1 is loaded, without it the host
// page is told that the app is ready.
TEST_F(AppBootLoader, TheWebBootLoaderLoadsOnceWhenAskedAndTellsTheHostPageOnceWhenNot)
{
    const std::vector<std::string> threeScenes = {"Assets/Scenes/Boot.zolva", kStartScenePath, "Assets/Scenes/Main.zolva"};
    const std::vector<std::string> alternate = {"Assets/Scenes/Boot.zolva", kAlternatePath, "Assets/Scenes/Main.zolva"};
    struct Case
    {
        const char* name;
        std::vector<std::string> build;
        bool started;    // Start ran (it asks for the load and counts the host as told)
        std::vector<int32_t> loads;
        std::vector<std::string> hostCalls;
        std::vector<std::string> logs;
    };
    // The rows sit on the edge of the loadable check 0 <= 1 < count: one scene fails it, as 1 < 1
    // is false, and two scenes pass. With the alternate marker scene 2 is loaded, yet the log line
    // still names the path of scene 1.
    const Case cases[] = {
        {"no scene in the build", {}, true, {}, {}, {}},
        {"only the boot scene", {"Assets/Scenes/Boot.zolva"}, true, {}, {}, {}},
        {"scene 1 is loadable", threeScenes, true, {1}, {}, {std::string("Boot: loading scene ") + kStartScenePath}},
        {"scene 1's path holds the alternate marker", alternate, true, {2}, {}, {std::string("Boot: loading scene ") + kAlternatePath}},
        {"exactly two scenes", {"Assets/Scenes/Boot.zolva", kStartScenePath}, true, {1}, {}, {std::string("Boot: loading scene ") + kStartScenePath}},
        {"no Start and scene 1 is loadable", threeScenes, false, {}, {"SetModelState(Default)", "SetHostFlag(appReady, true)"},
         {"Host page call: SetModelState(Default)", "Host page call: SetHostFlag(appReady, true)"}},
        {"no Start and only the boot scene", {"Assets/Scenes/Boot.zolva"}, false, {}, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        Build(c.build);
        App::BootLoader* loader = Add<App::BootLoader>(App_BootLoader);
        ASSERT_NE(nullptr, loader);
        if (c.started)
            App::BootLoader_Start(loader);
        // The capture begins after Start, so the expected logs are those of Update alone.
        LogCapture log;
        // The load replaces the boot scene only a frame or two later: Update runs again meanwhile.
        for (int frame = 0; frame < 4; ++frame)
            App::BootLoader_Update(loader);
        // Four updates ran, so a single entry in the list also shows that the load was not
        // repeated.
        EXPECT_EQ(c.loads, s_Loads);
        EXPECT_EQ(c.hostCalls, HostCalls());
        std::vector<std::string> messages;
        for (const CapturedLogEntry& entry : log.Entries())
            messages.push_back(entry.message);
        EXPECT_EQ(c.logs, messages);
        // Says something only for rows that load; in the other rows the second half is false and
        // the check passes.
        EXPECT_FALSE(loader->loadRequested && !c.loads.empty()) << "a load asked clears the request";
        // The fixture runs TearDown once more at the end of the test, which then finds the list of
        // objects empty.
        TearDown();
    }
}

TEST_F(AppBootLoader, OnlyTheLoadRequestTextAsksForTheLoad)
{
    Build({"Assets/Scenes/Boot.zolva", kStartScenePath});
    App::BootLoader* loader = Add<App::BootLoader>(App_BootLoader);
    ASSERT_NE(nullptr, loader);
    // Marks the host as told already, so that Update does not call the host page and the log count
    // below covers the load line alone.
    loader->hostNotified = true;
    // Near misses of "load": another case, a trailing space, nothing at all, a prefix and a
    // repetition. The comparison has to be exact.
    for (const char* other : {"Load", "load ", "", "loa", "loadload"})
    {
        App::BootLoader_OnHostMessage(loader, kavrin_string_new(other));
        EXPECT_FALSE(loader->loadRequested) << "'" << other << "'";
        EXPECT_TRUE(loader->hostNotified);
    }
    // A null message must be taken without an error and must not ask for the load.
    App::BootLoader_OnHostMessage(loader, nullptr);
    EXPECT_FALSE(loader->loadRequested);
    LogCapture log;
    App::BootLoader_Update(loader);
    EXPECT_TRUE(s_Loads.empty()) << "nothing is asked before the message";

    App::BootLoader_OnHostMessage(loader, kavrin_string_new(App::LoadRequestText));
    EXPECT_TRUE(loader->loadRequested);
    // The second update finds the request cleared and asks for nothing.
    App::BootLoader_Update(loader);
    App::BootLoader_Update(loader);
    EXPECT_EQ(std::vector<int32_t>({1}), s_Loads);
    EXPECT_FALSE(loader->loadRequested);
    EXPECT_EQ(1u, log.Count());
}

// Covers both flags of the loader: one stops a second load, the other a second warning.
TEST_F(AppBootLoader, TheSceneBootLoaderLoadsSceneOneOnceAndWithoutItNothingInAnyFrame)
{
    struct Case
    {
        const char* name;
        std::vector<std::string> build;
        std::vector<int32_t> loads;
    };
    const Case cases[] = {
        {"only the boot scene", {"Assets/Scenes/Boot.zolva"}, {}},
        {"no scene", {}, {}},
        {"a complete build", {"Assets/Scenes/Boot.zolva", kStartScenePath, "Assets/Scenes/Main.zolva"}, {1}},
        // The alternate scene is the web boot loader's only.
        {"the alternate marker", {"Assets/Scenes/Boot.zolva", kAlternatePath, "Assets/Scenes/Main.zolva"}, {1}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetUp();
        Build(c.build);
        App::SceneBootLoader* loader = Add<App::SceneBootLoader>(App_SceneBootLoader);
        ASSERT_NE(nullptr, loader);
        LogCapture log;
        for (int frame = 0; frame < 5; ++frame)
            App::SceneBootLoader_Update(loader);
        EXPECT_EQ(c.loads, s_Loads);
        // Without scene 1 one warning says so, not one a frame.
        EXPECT_EQ(c.loads.empty() ? 1u : 0u, log.Count(LogExpectation().Type(kLogTypeWarning).Message(App::kSceneBootNoStartSceneText)));
        // One line in each row, whichever it is: the warning without scene 1, or the boot line
        // before the load.
        EXPECT_EQ(1u, log.Count());
        TearDown();
    }
    // A build that gains scene 1 later is loaded from then on.
    SetUp();
    Build({"Assets/Scenes/Boot.zolva"});
    App::SceneBootLoader* waiting = Add<App::SceneBootLoader>(App_SceneBootLoader);
    LogCapture log;
    App::SceneBootLoader_Update(waiting);
    EXPECT_TRUE(s_Loads.empty());
    // The build grows while the loader is waiting. The earlier warning must not stop it from
    // checking again.
    Build({"Assets/Scenes/Boot.zolva", kStartScenePath});
    App::SceneBootLoader_Update(waiting);
    // The load was asked in the update before, so this one returns at once.
    App::SceneBootLoader_Update(waiting);
    EXPECT_EQ(std::vector<int32_t>({1}), s_Loads);
}

TEST(AppStartScreenFit, ThePictureKeepsItsSizeUntilItIsWiderThanTheScreen)
{
    struct Case
    {
        float scale;
        ZolvaEngine::Vector2 authored;
        int32_t textureWidth, textureHeight, screenWidth;
        ZolvaEngine::Vector2 expected;
    };
    // In the third row 2 x 80.5 = 161 is past 160, so the width is 160 / 2 = 80 and the height 192
    // / 256 x 80 = 60. In the fifth, 750 / 2 = 375 wide with a 200 x 400 texture gives 400 / 200 x
    // 375 = 750.
    const Case cases[] = {
        {1, {100, 50}, 256, 192, 160, {100, 50}},          // narrower: kept
        {2, {80, 50}, 256, 192, 160, {80, 50}},            // 2 x 80 is the screen's width exactly: kept
        {2, {80.5f, 50}, 256, 192, 160, {80, 60}},         // one past: the screen's width at the texture's aspect
        {1, {1024, 768}, 256, 192, 160, {160, 120}},
        {2, {1024, 768}, 200, 400, 750, {375, 750}},
        {1, {1024, 768}, 0, 192, 160, {1024, 768}},        // an empty texture keeps the authored size
    };
    for (const Case& c : cases)
    {
        const ZolvaEngine::Vector2 size = App::StartScreen_FitPicture(c.scale, c.authored, c.textureWidth, c.textureHeight, c.screenWidth);
        EXPECT_FLOAT_EQ(c.expected.x, size.x) << c.scale << " x " << c.authored.x << " on " << c.screenWidth;
        EXPECT_FLOAT_EQ(c.expected.y, size.y) << c.scale << " x " << c.authored.x << " on " << c.screenWidth;
    }
}

TEST(AppStartScreenFit, ASidePanelPastTheRightEdgeIsNarrowedToEndAtIt)
{
    struct Case
    {
        float scale, anchoredX;
        ZolvaEngine::Vector2 authored;
        int32_t screenWidth;
        ZolvaEngine::Vector2 expected;
    };
    // In the second row 2 x (20 + 80) = 200 meets the edge and is kept. In the third 2 x (20 + 81)
    // = 202 is past it, so the width is 200 / 2 - 20 = 80.
    const Case cases[] = {
        {1, 20, {100, 300}, 200, {100, 300}},   // fits
        {2, 20, {80, 300}, 200, {80, 300}},     // ends at the edge exactly: kept
        {2, 20, {81, 300}, 200, {80, 300}},     // one unit past: ends at the edge
        {1, 50, {400, 300}, 200, {150, 300}},
    };
    for (const Case& c : cases)
    {
        const ZolvaEngine::Vector2 size = App::StartScreen_FitSidePanel(c.scale, c.anchoredX, c.authored, c.screenWidth);
        EXPECT_FLOAT_EQ(c.expected.x, size.x) << c.anchoredX << " + " << c.authored.x;
        EXPECT_FLOAT_EQ(c.expected.y, size.y);
    }
}
}
