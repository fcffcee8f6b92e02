// Game Center end to end: script code calls GameCenterPlatform, the engine's natives drive a fake
// kit that replays the kit's answers (at once, deferred, or from another thread), and the
// results come back through the queue and the by-name calls to script callbacks. Runs in its own
// process: the scripting runtime starts once.

#include "Modules/GameCenter/Public/GameCenter.h"

#include "Platform/GameKit/GameKit.h"
#include "Platform/Kavrin/Kavrin.h"
#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Format/FormatEnums.h"
#include "Runtime/Graphics/ImageConversion.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingBindingList.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/ScriptingTestStartup.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"
#include "Scripts/Engine/GameCenterModule/GameCenterModule.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

// Static initialization is left out of the test boot because SetUpTestSuite starts scripting and
// the object layer itself, once for the whole suite.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    options.runStaticInit = false;
    return options;
}

namespace GameCenterEndToEnd
{
// kAssembly is the assembly the Recorder class is registered under, while kModule is the image
// ModuleClass searches. Both must match the registered names exactly, as classes are found by
// text.
const char kAssembly[] = "GameCenterScriptingTests.dll";
const char kModule[] = "ZolvaEngine.GameCenterModule.dll";
const char kNs[] = "ZolvaEngine.SocialPlatforms.GameCenter";

using namespace ZolvaEngine::SocialPlatforms;
using ZolvaEngine::Texture;

// ---- what the script callbacks received ----

struct Recorder
{
    // The header must stay the first member: NewRecorder casts the result of kavrin_object_new
    // straight to Recorder, and Callback passes the header's address as the delegate's target.
    kavrin::Object header;
    // Set by NewRecorder and printed by OnBool, so a test that makes several requests can tell
    // which callback answered.
    int32_t tag;
};

// One line per callback in the order they ran. Tests compare the whole list, so an extra, missing
// or reordered answer fails as surely as a wrong value. SetUp clears it, and tests clear it again
// between phases.
std::vector<std::string> g_Heard;
// The array from the latest array callback, which the next one overwrites, a null array included.
// Tests cast it back to the element type of the request they made, so it has to be read before
// another request answers.
kavrin::Array* g_LastArray = nullptr;

std::string Text(kavrin::String* text) { return scripttest::Utf8(text); }

void Recorder_OnBool(Recorder* self, bool value) { g_Heard.push_back("bool " + std::to_string(self->tag) + " " + (value ? "true" : "false")); }
// The tag is not printed here. A successful sign-in has no error text, and Text turns the null
// string into "<null>", which gives "auth true <null>".
void Recorder_OnBoolString(Recorder*, bool value, kavrin::String* text) { g_Heard.push_back(std::string("auth ") + (value ? "true " : "false ") + Text(text)); }
// The typed array callbacks end here. A null array is written as "array null" and an empty one as
// "array 0", so a test notices if a request answers with nothing instead of an empty list.
void Recorder_OnArray(Recorder*, kavrin::Array* array)
{
    g_LastArray = array;
    g_Heard.push_back("array " + (array ? std::to_string(array->length) : std::string("null")));
}
// The array callbacks differ just in their parameter type, because each has to match the delegate
// it is bound to. The cast relies on ArrayOf starting with the plain Array it wraps.
void Recorder_OnAchievements(Recorder* self, kavrin::ArrayOf<SocialAchievement*>* array) { Recorder_OnArray(self, reinterpret_cast<kavrin::Array*>(array)); }
void Recorder_OnDescriptions(Recorder* self, kavrin::ArrayOf<SocialAchievementDescription*>* array)
{
    Recorder_OnArray(self, reinterpret_cast<kavrin::Array*>(array));
}
void Recorder_OnScores(Recorder* self, kavrin::ArrayOf<SocialScore*>* array) { Recorder_OnArray(self, reinterpret_cast<kavrin::Array*>(array)); }
void Recorder_OnUsers(Recorder* self, kavrin::ArrayOf<SocialUserProfile*>* array) { Recorder_OnArray(self, reinterpret_cast<kavrin::Array*>(array)); }
}

using namespace GameCenterEndToEnd;

// Registers Recorder as a script class so that real delegates can point at it. Callback looks the
// methods up by name and parameter count, so a renamed method or a changed parameter list must be
// changed there and in the tests too.
KAVRIN_BEGIN_CLASS(GCTests_Recorder, Recorder, kAssembly, "public class GCTests.Recorder")
    KAVRIN_FIELD(tag, "public")
    KAVRIN_METHOD(Recorder_OnBool, "public OnBool(value)")
    KAVRIN_METHOD(Recorder_OnBoolString, "public OnBoolString(value, text)")
    KAVRIN_METHOD(Recorder_OnAchievements, "public OnAchievements(ZolvaEngine.SocialPlatforms.SocialAchievement[] array)")
    KAVRIN_METHOD(Recorder_OnDescriptions, "public OnDescriptions(ZolvaEngine.SocialPlatforms.SocialAchievementDescription[] array)")
    KAVRIN_METHOD(Recorder_OnScores, "public OnScores(ZolvaEngine.SocialPlatforms.SocialScore[] array)")
    KAVRIN_METHOD(Recorder_OnUsers, "public OnUsers(ZolvaEngine.SocialPlatforms.SocialUserProfile[] array)")
KAVRIN_END_CLASS()

namespace GameCenterEndToEnd
{
// ---- a fake kit ----

GameKit::UIImagePtr PngImage(int width, int height)
{
    // The image is a real texture encoded to PNG, so the engine has genuine bytes to decode and
    // the tests can recognise a photo by its width after the round trip.
    Texture2D* texture = CreateTexture2DObject(kAwakeFromLoadDefault, kMemBaseObject);
    texture->InitTexture(width, height, TextureFormat::RGBA32, 0, 1);
    dynamic_array<uint8_t> png(kMemTempAlloc);
    ImageConversion::EncodeTextureToPNG(*texture, png);
    auto image = std::make_shared<GameKit::UIImage>();
    // A requested width of 5 becomes 5.75 here, and the sign-in test still expects a texture 5
    // wide. The height is passed on exactly.
    image->width = width + 0.75;   // sizes are truncated
    image->height = height;
    image->png.assign(png.begin(), png.end());
    return image;
}

GameKit::NSErrorPtr Error(const char* text) { return std::make_shared<GameKit::NSError>(GameKit::NSError{text}); }

struct PhotoAnswer
{
    // A default PhotoAnswer has neither image nor error. That differs from a failed photo:
    // PlayerPhotoTexture gives the placeholder just for an error without an image, and passes a
    // plain null image on to the texture creation.
    GameKit::UIImagePtr image;
    GameKit::NSErrorPtr error;
};

// Stands in for the kit behind the driver interface. Tests fill the data fields first, then make
// script calls. Each load copies the prepared data and answers through Complete, except
// description images and deferred scores, which wait until the test answers them. What the engine
// sends is kept in the recording fields for the test to check.
class FakeGameKit final : public GameKit::GameKitDriver
{
public:
    // Completions run at once, or on a thread of their own (joined before the call returns).
    bool threaded = false;
    bool authenticated = false;
    // Chooses which friend path the engine takes: player records in one load when true, or
    // identifiers that must be resolved, and isFriend flags on each player, when false.
    bool newFriendAPI = true;
    std::string localAlias = "Ada", localID = "G:1";
    GameKit::AuthenticateHandler authenticateHandler;
    std::vector<GameKit::GKPlayer> friends;
    // The players the kit knows, keyed by id. Ids that are not in here drop out of the answer of
    // loadPlayersForIdentifiers without an error.
    std::map<std::string, GameKit::GKPlayer> players;
    std::map<std::string, PhotoAnswer> photos;
    // When set, player lookups answer with a null list and this error, whatever the players map
    // holds. achievementsError and scoresError work the same way for their loads.
    GameKit::NSErrorPtr playersError;
    std::vector<GameKit::GKAchievementDescription> descriptions;
    // Each entry pairs the description's position in descriptions with its unanswered handler. The
    // position in this list is the order of the requests, and it is what the test uses to pick a
    // handler.
    std::vector<std::pair<int, GameKit::ImageHandler>> pendingImages;   // answered by the test
    std::vector<GameKit::GKAchievement> achievements;
    GameKit::NSErrorPtr achievementsError;
    std::vector<GameKit::GKAchievement> reported;
    std::vector<GameKit::GKScore> scores;
    GameKit::NSErrorPtr scoresError;
    std::vector<GameKit::GKScore> reportedScores;
    bool deferScores = false;
    std::function<void()> pendingScores;
    // The leaderboard object of the latest score load, kept so tests can see which range, time
    // scope and players the engine asked for.
    GameKit::GKLeaderboardPtr lastLeaderboard;
    std::vector<std::string> screens;
    GameKit::UIViewControllerPtr shown;

    // Joining the thread keeps tests deterministic: the handler has run off the calling thread,
    // yet all its effects are visible when the kit call returns. A handler that starts another
    // load, as the friend load does for photos, simply nests a further thread.
    void Complete(std::function<void()> completion)
    {
        if (threaded)
            std::thread(completion).join();
        else
            completion();
    }

    bool LoadBundle(const std::string& path) override { return path == GameKit::kGameKitFrameworkPath; }
    bool HasClass(const std::string&) override { return true; }
    bool isAuthenticated() override { return authenticated; }
    std::string alias() override { return localAlias; }
    std::string playerID() override { return localID; }
    // Underage is reported as true so that a test can see the flag travel to the local user. A
    // false value would look the same as a flag that was never copied.
    bool isUnderage() override { return true; }
    // The handler is stored and not called. The test plays the kit and calls it as often as
    // needed, first with a screen to present and then without one once the player has signed in.
    void setAuthenticateHandler(GameKit::AuthenticateHandler handler) override { authenticateHandler = std::move(handler); }
    bool respondsToLoadFriendPlayers() override { return newFriendAPI; }
    void loadFriendPlayersWithCompletionHandler(GameKit::PlayersHandler handler) override
    {
        // The list is copied into shared storage that the completion captures, so the handler gets
        // the state at the time of the call and the data lives as long as the completion does.
        auto list = std::make_shared<std::vector<GameKit::GKPlayer>>(friends);
        Complete([=] { handler(list, nullptr); });
    }
    void loadFriendsWithCompletionHandler(GameKit::IdentifiersHandler handler) override
    {
        // The old interface gives ids without names or photos. PlayerWrapper::loadUserIds has to
        // resolve them through loadPlayersForIdentifiers, so a test on this path needs its friends
        // in the players map as well.
        auto ids = std::make_shared<std::vector<std::string>>();
        for (const GameKit::GKPlayer& p : friends)
            ids->push_back(p.playerID);
        Complete([=] { handler(ids, nullptr); });
    }
    void loadPhotoForSize(const GameKit::GKPlayer& player, int32_t, GameKit::ImageHandler handler) override
    {
        // Indexing the map adds an empty answer for a player the test gave no photo, so the
        // handler still runs. It has to: a photo batch runs its block only when every photo has
        // been answered.
        PhotoAnswer answer = photos[player.playerID];
        Complete([=] { handler(answer.image, answer.error); });
    }
    void loadLocalPlayerPhotoForSize(int32_t size, GameKit::ImageHandler handler) override
    {
        // The local player's photo is looked up under localID, so a test sets it like any other
        // player's, for example under "G:1".
        GameKit::GKPlayer local{localAlias, localID};
        loadPhotoForSize(local, size, std::move(handler));
    }
    void loadPlayersForIdentifiers(const GameKit::NSMutableArray& identifiers, GameKit::PlayersHandler handler) override
    {
        // The answer keeps the order of the requested ids and leaves out unknown ones: a request
        // for G:7, G:2 and G:404 with two known players gives G:7, then G:2. Result positions
        // therefore need not match request positions.
        auto list = std::make_shared<std::vector<GameKit::GKPlayer>>();
        for (const std::string& id : identifiers)
            if (players.count(id))
                list->push_back(players[id]);
        GameKit::NSErrorPtr error = playersError;
        Complete([=] { handler(error ? nullptr : list, error); });
    }
    void loadAchievementDescriptionsWithCompletionHandler(GameKit::DescriptionsHandler handler) override
    {
        auto list = std::make_shared<std::vector<GameKit::GKAchievementDescription>>(descriptions);
        Complete([=] { handler(list, nullptr); });
    }
    void loadImageWithCompletionHandler(const GameKit::GKAchievementDescription& description, GameKit::ImageHandler handler) override
    {
        // The description is found again by its identifier, so the identifiers in descriptions
        // must be distinct and the description must come from that list.
        int index = 0;
        while (descriptions[index].identifier != description.identifier)
            ++index;
        pendingImages.push_back({index, std::move(handler)});
    }
    void loadAchievementsWithCompletionHandler(GameKit::AchievementsHandler handler) override
    {
        auto list = std::make_shared<std::vector<GameKit::GKAchievement>>(achievements);
        GameKit::NSErrorPtr error = achievementsError;
        Complete([=] { handler(error ? nullptr : list, error); });
    }
    void reportAchievements(const std::vector<GameKit::GKAchievement>& list, GameKit::ErrorHandler handler) override
    {
        // Reports are recorded before the completion runs, so they are already visible to whatever
        // the handler does. They do not change achievements, and a later load still returns the
        // prepared list.
        reported.insert(reported.end(), list.begin(), list.end());
        Complete([=] { handler(nullptr); });
    }
    void resetAchievementsWithCompletionHandler(GameKit::ErrorHandler handler) override
    {
        // A reset is answered with an error every time, which is how the tests reach the failing
        // side of a callback that carries a bool.
        Complete([=] { handler(Error("offline")); });
    }
    void reportScores(const std::vector<GameKit::GKScore>& list, GameKit::ErrorHandler handler) override
    {
        reportedScores.insert(reportedScores.end(), list.begin(), list.end());
        Complete([=] { handler(nullptr); });
    }
    void loadScoresWithCompletionHandler(const GameKit::GKLeaderboardPtr& leaderboard, GameKit::ScoresHandler handler) override
    {
        lastLeaderboard = leaderboard;
        // Set before any answer so that a deferred load can be seen as still loading from script.
        // The answer clears it.
        leaderboard->isLoading = true;
        auto list = std::make_shared<std::vector<GameKit::GKScore>>(scores);
        GameKit::NSErrorPtr error = scoresError;
        // The list and the error are fixed at the time of the call, but the local player's score
        // is read from scores when the answer runs. A test that defers the answer must therefore
        // leave scores alone until then.
        std::function<void()> answer = [=, this] {
            leaderboard->isLoading = false;
            leaderboard->title = "Weekly";
            leaderboard->maxRange = 99;
            // The last score stands for the local player's own. With values of 7 * 2^32 + 5 and 12
            // in the list, the board's local score is 12.
            if (!scores.empty())
                leaderboard->localPlayerScore = scores.back();
            handler(error ? nullptr : list, error);
        };
        // A deferred answer skips Complete, so the threaded flag has no effect on it. The test
        // decides when it runs and on which thread.
        if (deferScores)
            pendingScores = answer;
        else
            Complete(answer);
    }
    void presentViewController(const GameKit::UIViewControllerPtr& controller, bool animated) override
    {
        shown = controller;
        screens.push_back("present " + controller->kind + (animated ? " animated" : ""));
    }
    void dismissViewController(const GameKit::UIViewControllerPtr& controller, bool) override { screens.push_back("dismiss " + controller->kind); }
};

// The focus changes the engine announced, in order: false when a kit screen takes over and true
// when the game gets focus back.
std::vector<bool> g_Focus;
void RecordFocus(bool focused) { g_Focus.push_back(focused); }

// ---- script-side helpers ----

kavrin::Class* ModuleClass(const char* ns, const char* name)
{
    // A class that is not found fails the test with its full name, but the function still returns
    // null because EXPECT does not stop the caller.
    kavrin::Class* klass = kavrin_class_from_name(kavrin_image_loaded(kModule), ns, name);
    EXPECT_NE(nullptr, klass) << ns << "." << name;
    return klass;
}
kavrin::Class* PlatformClass() { return ModuleClass(kNs, "GameCenterPlatform"); }
// The parameter names are part of the lookup because methods share names: AuthenticateUser with
// "callback" and with "boolCallback" are two overloads taking different delegate types.
kavrin::Method* Member(const char* name, std::initializer_list<const char*> params) { return scripttest::FindMember(PlatformClass(), name, params); }

Recorder* NewRecorder(int32_t tag)
{
    auto* recorder = reinterpret_cast<Recorder*>(kavrin_object_new(GCTests_Recorder));
    recorder->tag = tag;
    return recorder;
}

kavrin::Object* Callback(const char* delegateType, const char* method, int32_t tag = 0)
{
    Recorder* recorder = NewRecorder(tag);
    // The method lookup needs the exact parameter count. OnBoolString takes two parameters and the
    // other Recorder methods take one, so a new callback with another count needs a case here.
    int params = std::string(method) == "OnBoolString" ? 2 : 1;
    return kavrin_delegate_new(ModuleClass("ZolvaEngine.SocialPlatforms", delegateType), &recorder->header,
                               kavrin_class_get_method_from_name(GCTests_Recorder, method, params));
}
kavrin::Object* BoolCb(int32_t tag = 0) { return Callback("BoolCallback", "OnBool", tag); }

// One platform object serves all tests. What the class keeps between calls is in its static data,
// which SetUp clears, so the object need not be made again.
kavrin::Object* g_Platform = nullptr;

// Asks script for the user on each call, so tests should call it again after a Pump and not hold
// on to an earlier result.
SocialLocalUser* LocalUser() { return scripttest::Invoke<SocialLocalUser*>(Member("GetLocalUser", {}), g_Platform); }

int DataWidth(Texture* texture)
{
    // Width is enough to tell images apart, since the tests give their photos different sizes. A
    // wrapper without a native texture gives -1, which no real width can equal.
    auto* native = static_cast<Texture2D*>(GetCachedPtrFromScriptingWrapper(reinterpret_cast<ScriptingObjectPtr>(texture)));
    return native ? native->GetDataWidth() : -1;
}

// Plays the main thread's part. Answers from the kit stay queued until this runs, and it goes on
// until a call reports that nothing was run, so answers queued by other answers are delivered too.
void Pump()
{
    while (ExecuteGameCenterCallbacks())
    {
    }
}

// Points at the kit owned by UseKit and is null until a test calls it, because SetUp clears it.
FakeGameKit* g_Kit = nullptr;

class GameCenterScripting : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Scripting has to start first: the platform class can be looked up and an object of it
        // created only once its module is loaded.
        StartScriptingWithObjectLayerForTests(kModule, 4);
        InitializeBuiltinTextures();
        SetGameCenterFocusFunction(&RecordFocus);
        g_Platform = kavrin_object_new(PlatformClass());
    }

    // Each test starts signed out, with empty caches and no kit, whatever ran before it.
    void SetUp() override
    {
        g_Heard.clear();
        g_Focus.clear();
        g_LastArray = nullptr;
        // The returned lines are dropped on purpose, so a test that checks the log sees just its
        // own.
        TakeGameCenterNSLogLines();
        // Runs what an earlier test left in the queue while that test's kit and static data are
        // still in place.
        while (ExecuteGameCenterCallbacks())
        {
        }
        GameKit::SetGameKitDriver(nullptr);
        g_Kit = nullptr;
        // The caches and callbacks live in the script class's static data and outlast every test,
        // so they are cleared there directly. Without this, a user list from one test would be
        // delivered as the answer to a request in the next.
        auto* statics = static_cast<ZolvaEngine::SocialPlatforms::GameCenter::GameCenterPlatformStatics*>(kavrin_class_get_static_data(PlatformClass()));
        statics->authenticateCallback = nullptr;
        statics->achievementDescriptionCache = nullptr;
        statics->friendsCache = nullptr;
        statics->usersCache = nullptr;
        statics->resetCallback = nullptr;
        statics->localUser = nullptr;
        GameCenterWrapperState& wrapper = GetGameCenterWrapperState();
        // Without a cache the next progress report loads the achievements again, which the
        // progress test depends on for its failing first load.
        wrapper.achievementCache.reset();
        wrapper.showsCompletionBanner = false;
        wrapper.signInShown = false;
        wrapper.achievementsOwner.reset();
        wrapper.leaderboardOwner.reset();
    }

    // A new kit for this test; signed in unless the test signs in itself.
    void UseKit(bool signedIn = true)
    {
        // The kit is static so that the driver pointer stays valid after the test body ends.
        // Assigning a new kit destroys the previous one, by which time SetUp has already taken the
        // old pointer away from the engine.
        static std::unique_ptr<FakeGameKit> kit;
        kit = std::make_unique<FakeGameKit>();
        kit->authenticated = signedIn;
        g_Kit = kit.get();
        GameKit::SetGameKitDriver(g_Kit);
    }
};

// ---- the tests ----

TEST_F(GameCenterScripting, EveryBindingHasANativeAndTheRecordsMatchTheEngineLayout)
{
    // Both the number of listed natives and the list of unimplemented ones are checked. The count,
    // 21 over the two classes, has to be updated when a native is added or removed, and a failed
    // comparison with the empty list prints the names that lack an implementation.
    const scripttest::BindingCoverage coverage = scripttest::CoverageOfBindings(
        {"ZolvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform", "ZolvaEngine.SocialPlatforms.GameCenter.GcLeaderboard"});
    EXPECT_EQ(18 + 3, coverage.listed);
    EXPECT_EQ(std::vector<std::string>(), coverage.unimplemented);
    EXPECT_EQ(0, kavrin_startup_error_count());
    struct Case { GameCenterRecordClass record; size_t size; };
    // Native code fills these records and passes them by address with AddStruct, so the script
    // side must have the same size. A field added on one side alone would shift the data, and this
    // check catches it when the size changes.
    for (const Case c : {Case{kGcAchievementDataClass, sizeof(GcAchievementData)}, Case{kGcAchievementDescriptionDataClass, sizeof(GcAchievementDescriptionData)},
                         Case{kGcScoreDataClass, sizeof(GcScoreData)}, Case{kGcUserProfileDataClass, sizeof(GcUserProfileData)}})
    {
        ASSERT_NE(nullptr, GetGameCenterRecordClass(c.record));
        EXPECT_EQ((int)c.size, ScriptingClassGetValueSize(GetGameCenterRecordClass(c.record)));
    }
    EXPECT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("PostLateUpdate", "ExecuteGameCenterCallbacks"));
}

TEST_F(GameCenterScripting, WithoutTheKitSignInAnswersNotSupportedAtOnceAndRequestsAnswerEmpty)
{
    GameKit::SetGameKitDriver(nullptr);
    LogCapture log;
    scripttest::Invoke<void>(Member("AuthenticateUser", {"user", "callback"}), g_Platform, (kavrin::Object*)nullptr,
                             Callback("BoolStringCallback", "OnBoolString"));
    // There is no Pump before this check: without a kit the callback must run before the script
    // call returns, and the queue must stay empty.
    EXPECT_EQ((std::vector<std::string>{"auth false GameCenter is not supported"}), g_Heard);
    EXPECT_EQ(0u, GetGameCenterQueueSize());
    SocialLocalUser* user = LocalUser();
    EXPECT_FALSE(user->authenticated);
    EXPECT_FALSE(user->underage);
    EXPECT_EQ("", Text(user->base.userName));
    EXPECT_EQ(76, DataWidth(user->base.image)) << "the placeholder photo";

    g_Heard.clear();
    scripttest::Invoke<void>(Member("RequestAchievements", {"callback"}), g_Platform, Callback("AchievementsCallback", "OnAchievements"));
    scripttest::Invoke<void>(Member("ReportAchievementProgress", {"id", "progress", "callback"}), g_Platform, kavrin_string_new("a"), 10.0, BoolCb(4));
    // A request without a signed-in user still answers each callback once, with an empty array or
    // false, so script code never waits for a reply that does not come.
    EXPECT_EQ((std::vector<std::string>{"array 0", "bool 4 false"}), g_Heard);
    EXPECT_EQ(2u, log.Count(LogExpectation().Message("Game Center: the local user is not signed in")));
    EXPECT_EQ(1, GameKit::GameKitLookupCount()) << "the kit is looked up once, also when it does not load";
}

TEST_F(GameCenterScripting, SignInPresentsTheKitsScreenThenPopulatesTheLocalUserThroughTheQueue)
{
    UseKit(false);
    g_Kit->photos["G:1"] = {PngImage(5, 4), nullptr};
    g_Kit->threaded = true;
    // Two sign-ins in a row: only the second callback answers.
    auto authenticate = Member("AuthenticateUser", {"user", "callback"});
    scripttest::Invoke<void>(authenticate, g_Platform, (kavrin::Object*)nullptr, Callback("BoolStringCallback", "OnBoolString"));
    // This overload takes a BoolCallback while the call before it passed a BoolStringCallback, so
    // the test also shows that a pending callback of one kind is replaced by one of another. The
    // answer must be "bool 9 true" with no "auth" line.
    scripttest::Invoke<void>(Member("AuthenticateUser", {"user", "boolCallback"}), g_Platform, (kavrin::Object*)nullptr,
                             Callback("BoolCallback", "OnBool", 9));
    ASSERT_TRUE(g_Kit->authenticateHandler);

    g_Kit->authenticateHandler(std::make_shared<GameKit::UIViewController>(GameKit::UIViewController{"GKSignIn"}), nullptr);
    EXPECT_EQ((std::vector<std::string>{"present GKSignIn animated"}), g_Kit->screens);
    EXPECT_EQ(std::vector<bool>{false}, g_Focus);

    // The kit's state has to change before the handler is called again, since that call passes
    // neither a screen nor an error and the sign-in can be seen only in the state.
    g_Kit->authenticated = true;
    // The handler runs off the main thread, where script callbacks must not be called. The join
    // makes the following checks on focus and queue free of races.
    std::thread([] { g_Kit->authenticateHandler(nullptr, nullptr); }).join();
    EXPECT_EQ((std::vector<bool>{false, true}), g_Focus);
    EXPECT_TRUE(g_Heard.empty()) << "the answer waits in the queue for the main thread";
    ASSERT_EQ(1u, GetGameCenterQueueSize());
    Pump();
    EXPECT_EQ((std::vector<std::string>{"bool 9 true"}), g_Heard);
    SocialLocalUser* user = LocalUser();
    EXPECT_TRUE(user->authenticated);
    EXPECT_TRUE(user->underage);
    EXPECT_EQ("Ada", Text(user->base.userName));
    EXPECT_EQ("G:1", Text(user->base.id));
    EXPECT_EQ(5, DataWidth(user->base.image)) << "the photo, its width truncated";

    // Signed in already: the answer comes at once and no handler is installed.
    g_Heard.clear();
    // Emptied so that the check at the end can tell whether a second sign-in installed a handler
    // again.
    g_Kit->authenticateHandler = nullptr;
    scripttest::Invoke<void>(authenticate, g_Platform, (kavrin::Object*)nullptr, Callback("BoolStringCallback", "OnBoolString"));
    EXPECT_EQ((std::vector<std::string>{"auth true <null>"}), g_Heard);
    EXPECT_FALSE(g_Kit->authenticateHandler);
}

TEST_F(GameCenterScripting, FriendsAndUsersArriveWithTheirPhotosAndTheirFriendFlags)
{
    UseKit();
    g_Kit->threaded = true;
    g_Kit->friends = {{"Bo", "G:2"}, {"Cy", "G:3"}};
    g_Kit->photos["G:2"] = {PngImage(3, 3), nullptr};
    g_Kit->photos["G:3"] = {nullptr, Error("no photo")};
    scripttest::Invoke<void>(Member("LoadFriendsOf", {"user", "callback"}), g_Platform, (kavrin::Object*)nullptr, BoolCb(1));
    // Two friends mean two photo answers but one queued callback. The batch total is 2: the first
    // answer raises the count to 1 and does nothing more, and the second raises it to 2 and runs
    // the block. The failed photo counts like the good one.
    ASSERT_EQ(1u, GetGameCenterQueueSize());
    Pump();
    EXPECT_EQ((std::vector<std::string>{"bool 1 true"}), g_Heard);
    auto* friends = LocalUser()->friends;
    ASSERT_EQ(2u, friends->length);
    EXPECT_EQ("Bo", Text((*friends)[0]->userName));
    EXPECT_EQ("G:3", Text((*friends)[1]->id));
    EXPECT_TRUE((*friends)[0]->isFriend && (*friends)[1]->isFriend);
    EXPECT_EQ(3, DataWidth((*friends)[0]->image));
    EXPECT_EQ(76, DataWidth((*friends)[1]->image)) << "a failed photo gives the placeholder";

    // Users by id: friends are recognised by the new friend list; an unknown id is left out.
    g_Heard.clear();
    // G:404 is missing here on purpose. The friends list from above still applies, so the friend
    // ids are G:2 and G:3, which makes Bo a friend and Di none.
    g_Kit->players = {{"G:2", {"Bo", "G:2"}}, {"G:7", {"Di", "G:7"}}};
    auto* ids = reinterpret_cast<kavrin::ArrayOf<kavrin::String*>*>(kavrin_array_new(System_String, 3));
    (*ids)[0] = kavrin_string_new("G:7");
    (*ids)[1] = kavrin_string_new("G:2");
    (*ids)[2] = kavrin_string_new("G:404");
    auto requestUsers = Member("RequestUsers", {"userIDs", "callback"});
    scripttest::Invoke<void>(requestUsers, g_Platform, ids, Callback("UserProfilesCallback", "OnUsers"));
    Pump();
    ASSERT_EQ((std::vector<std::string>{"array 2"}), g_Heard);
    auto* users = reinterpret_cast<kavrin::ArrayOf<SocialUserProfile*>*>(g_LastArray);
    EXPECT_EQ("Di", Text((*users)[0]->userName));
    EXPECT_FALSE((*users)[0]->isFriend);
    EXPECT_TRUE((*users)[1]->isFriend);

    // The old API asks each player; an empty id list answers at once with the users kept.
    g_Heard.clear();
    // With the old interface the friend flag comes from the player record itself. Di is not in the
    // friends list, so a true flag shows that the other path was taken.
    g_Kit->newFriendAPI = false;
    g_Kit->players["G:7"].isFriend = true;
    (*ids)[1] = nullptr;
    // The ids are now G:7, a null entry and G:404, and one user comes back: the null entry neither
    // fails the request nor takes up a slot.
    scripttest::Invoke<void>(requestUsers, g_Platform, ids, Callback("UserProfilesCallback", "OnUsers"));
    Pump();
    ASSERT_EQ((std::vector<std::string>{"array 1"}), g_Heard);
    EXPECT_TRUE((*reinterpret_cast<kavrin::ArrayOf<SocialUserProfile*>*>(g_LastArray))[0]->isFriend);
    g_Heard.clear();
    scripttest::Invoke<void>(requestUsers, g_Platform, kavrin_array_new(System_String, 0), Callback("UserProfilesCallback", "OnUsers"));
    Pump();
    EXPECT_EQ((std::vector<std::string>{"array 1"}), g_Heard) << "no ClearUsers for an empty request";
}

TEST_F(GameCenterScripting, DescriptionImagesInAnyOrderTriggerTheCallbackOnceAfterTheLast)
{
    UseKit();
    g_Kit->threaded = false;
    // The three descriptions differ in texts, hidden flag and points so that a mixed-up field or
    // slot shows in the checks below.
    g_Kit->descriptions = {{"d0", "First", "got it", "get it", false, 10}, {"d1", "Second", "", "", true, 20}, {"d2", "Third", "", "", false, 30}};
    scripttest::Invoke<void>(Member("RequestAchievementDescriptions", {"callback"}), g_Platform,
                             Callback("AchievementDescriptionsCallback", "OnDescriptions"));
    // All the image requests must be open before the first answer. The assertion stops the test
    // here because the handlers are used by index next.
    ASSERT_EQ(3u, g_Kit->pendingImages.size());
    auto answer = [](int i, GameKit::UIImagePtr image, GameKit::NSErrorPtr error) { g_Kit->pendingImages[i].second(image, error); };
    // The order 2, 0, 1 ends with the middle description, so the callback cannot depend on the
    // last index being answered. After two answers the queue is still empty, and the third, not
    // the failure in between, sets off the callback.
    answer(2, PngImage(2, 2), nullptr);
    answer(0, nullptr, Error("no image"));
    EXPECT_EQ(0u, GetGameCenterQueueSize());
    answer(1, PngImage(6, 6), nullptr);
    EXPECT_EQ(1u, GetGameCenterQueueSize());
    Pump();
    ASSERT_EQ((std::vector<std::string>{"array 3"}), g_Heard);
    auto* cache = reinterpret_cast<kavrin::ArrayOf<SocialAchievementDescription*>*>(g_LastArray);
    EXPECT_EQ("First", Text((*cache)[0]->title));
    EXPECT_EQ("got it", Text((*cache)[0]->achievedDescription));
    EXPECT_EQ(nullptr, (*cache)[0]->image) << "a failed image is skipped";
    EXPECT_TRUE((*cache)[1]->hidden);
    EXPECT_EQ(20, (*cache)[1]->points);
    EXPECT_EQ(6, DataWidth((*cache)[1]->image));
    EXPECT_EQ(2, DataWidth((*cache)[2]->image));
    // The kit lives on until the next UseKit, so the handlers and what they captured are released
    // here.
    g_Kit->pendingImages.clear();
}

TEST_F(GameCenterScripting, ProgressReportsGoThroughTheCacheAndAchievementsConvertTheirRecords)
{
    UseKit();
    g_Kit->threaded = true;
    auto report = Member("ReportAchievementProgress", {"id", "progress", "callback"});
    // No cache yet and the load fails: 0, and the cache stays absent.
    g_Kit->achievementsError = Error("offline");
    scripttest::Invoke<void>(report, g_Platform, kavrin_string_new("a1"), 50.0, BoolCb(1));
    EXPECT_FALSE(GetGameCenterWrapperState().achievementCache);
    g_Kit->achievementsError = nullptr;
    // a1 was last reported 86400 seconds after the start of 1970, exactly one day, which the
    // checks below expect as 1970-01-02. a2 is already complete.
    g_Kit->achievements = {{"a1", 60.0, false, 86400.0}, {"a2", 100.0, true, 0.0}};
    scripttest::Invoke<void>(Member("SetAchievementBannerEnabled", {"value"}), g_Platform, true);
    struct Case { const char* id; double progress; bool sent; };
    // The loaded progress of a1 is 60, so 50 and 60 bring nothing new and are answered with false,
    // as is 100 for the completed a2. 80 is higher than 60 and a3 is not known yet, so these two
    // are sent. Tag 2 marks the reports that must succeed and tag 3 those that must not.
    for (const Case c : {Case{"a1", 50.0, false}, Case{"a1", 60.0, false}, Case{"a2", 100.0, false}, Case{"a1", 80.0, true}, Case{"a3", 5.0, true}})
        scripttest::Invoke<void>(report, g_Platform, kavrin_string_new(c.id), c.progress, BoolCb(c.sent ? 2 : 3));
    Pump();
    EXPECT_EQ((std::vector<std::string>{"bool 1 false", "bool 3 false", "bool 3 false", "bool 3 false", "bool 2 true", "bool 2 true"}), g_Heard);
    ASSERT_EQ(2u, g_Kit->reported.size());
    EXPECT_EQ("a1", g_Kit->reported[0].identifier);
    EXPECT_EQ(80.0, g_Kit->reported[0].percentComplete);
    EXPECT_TRUE(g_Kit->reported[0].showsCompletionBanner && g_Kit->reported[1].showsCompletionBanner);

    g_Heard.clear();
    // The kit's own list still holds two achievements, as the reported a3 went into reported, so
    // the answer is two entries and shows what the kit returned.
    scripttest::Invoke<void>(Member("RequestAchievements", {"callback"}), g_Platform, Callback("AchievementsCallback", "OnAchievements"));
    ASSERT_EQ((std::vector<std::string>{"array 2"}), g_Heard) << "delivered at once";
    auto* achievements = reinterpret_cast<kavrin::ArrayOf<SocialAchievement*>*>(g_LastArray);
    EXPECT_EQ("a1", Text((*achievements)[0]->identifier));
    EXPECT_FALSE((*achievements)[0]->completed);
    EXPECT_EQ("1970-01-02 00:00:00", DateText((*achievements)[0]->lastReportedDate));
    EXPECT_TRUE((*achievements)[1]->completed);
    EXPECT_EQ((std::vector<std::string>{"Nr 0: a1 - 0 - 1970-01-02 00:00:00 +0000\n", "Nr 1: a2 - 1 - 1970-01-01 00:00:00 +0000\n"}),
              TakeGameCenterNSLogLines());
}

TEST_F(GameCenterScripting, AnAnsweredLeaderboardRequestFillsTheBoardAndLeavesThePendingList)
{
    UseKit();
    g_Kit->threaded = true;
    g_Kit->deferScores = true;
    g_Kit->playersError = Error("unknown players");
    // The value, 30064771077, does not fit in 32 bits. Losing the upper half would leave 5, and
    // losing the lower half would also show.
    const int64_t big = (int64_t(7) << 32) + 5;
    // The first score carries a player whose id, G:20, differs from the score's own G:2, so the
    // check shows which one is used. The second has no player record.
    g_Kit->scores = {{"lb", big, 86400.0, "7G", "G:2", GameKit::GKPlayer{"Bo", "G:20"}, 1}, {"lb", 12, 0.0, "12", "G:1", std::nullopt, 2}};
    SocialLeaderboard* board = SocialLeaderboard_New();
    board->id = kavrin_string_new("lb");
    board->userIDs = reinterpret_cast<kavrin::ArrayOf<kavrin::String*>*>(kavrin_array_new(System_String, 2));
    (*board->userIDs)[0] = kavrin_string_new("p1");
    (*board->userIDs)[1] = kavrin_string_new("bad");
    // Called without an instance because the count is static. It is shared by all boards, so the
    // test compares it with its value before the request and not with zero.
    auto pendingCount = [] { return scripttest::Invoke<int32_t>(Member("get_pendingLeaderboardCount", {}), nullptr); };
    const int32_t before = pendingCount();

    scripttest::Invoke<void>(Member("RequestLeaderboardScores", {"board", "callback"}), g_Platform, &board->header, BoolCb(5));
    EXPECT_EQ(before + 1, pendingCount());
    EXPECT_TRUE(scripttest::Invoke<bool>(Member("IsLeaderboardLoading", {"board"}), g_Platform, &board->header));
    // The failed lookup is logged with the ids and the request goes on, so the callback is still
    // owed an answer.
    EXPECT_EQ((std::vector<std::string>{"Failed to init leaderboard with player ids (p1, bad)\n"}), TakeGameCenterNSLogLines());
    ASSERT_TRUE(g_Kit->lastLeaderboard);
    EXPECT_FALSE(g_Kit->lastLeaderboard->initWithPlayers) << "unresolved players give a plain leaderboard";
    // The test sets neither a range nor a time scope, so 10 and 2 are what an untouched board asks
    // for.
    EXPECT_EQ(10, g_Kit->lastLeaderboard->range.length);
    EXPECT_EQ(2, g_Kit->lastLeaderboard->timeScope);

    // The held answer runs on another thread, so the board must be filled and the pending entry
    // removed by way of the queue and Pump.
    std::thread(g_Kit->pendingScores).join();
    Pump();
    EXPECT_EQ((std::vector<std::string>{"bool 5 true"}), g_Heard);
    EXPECT_EQ(before, pendingCount()) << "the answered request left the list";
    EXPECT_FALSE(scripttest::Invoke<bool>(Member("IsLeaderboardLoading", {"board"}), g_Platform, &board->header));
    ASSERT_EQ(2u, board->scores->length);
    EXPECT_EQ(big, (*board->scores)[0]->value) << "both halves of the value";
    EXPECT_EQ("G:20", Text((*board->scores)[0]->userID)) << "the player's id when the score knows its player";
    EXPECT_EQ(1, (*board->scores)[0]->rank);
    EXPECT_EQ("Weekly", Text(board->title));
    EXPECT_EQ(99u, board->maxRange);
    EXPECT_EQ(12, board->localUserScore->value);

    // A request for another class of board is refused.
    EXPECT_EQ("System.InvalidCastException", scripttest::RaisedBy([&] {
                  scripttest::Invoke<void>(Member("RequestLeaderboardScores", {"board", "callback"}), g_Platform, &NewRecorder(0)->header, BoolCb(5));
              }).type);
    g_Kit->deferScores = false;
    g_Kit->playersError = nullptr;
}

TEST_F(GameCenterScripting, PlainScoresResetScoreReportsAndScreens)
{
    UseKit();
    g_Kit->threaded = true;
    g_Kit->scores = {{"lb", 3, 0.0, "3", "G:1", std::nullopt, 1}};
    auto requestScores = Member("RequestScores", {"leaderboardID", "callback"});
    scripttest::Invoke<void>(requestScores, g_Platform, kavrin_string_new("lb"), Callback("ScoresCallback", "OnScores"));
    // Ranks start at 1, so location 1 with length 1 asks for the top entry alone.
    EXPECT_EQ(1, g_Kit->lastLeaderboard->range.location);
    EXPECT_EQ(1, g_Kit->lastLeaderboard->range.length) << "the single best score";
    // A failed load hands the engine a null list, and the script still gets an array, an empty
    // one. Both answers are checked without a Pump, since they are delivered within the call.
    g_Kit->scoresError = Error("offline");
    scripttest::Invoke<void>(requestScores, g_Platform, kavrin_string_new("lb"), Callback("ScoresCallback", "OnScores"));
    g_Kit->scoresError = nullptr;
    EXPECT_EQ((std::vector<std::string>{"array 1", "array 0"}), g_Heard);

    g_Heard.clear();
    // The cast makes the argument 64 bits wide, as the script method takes a 64-bit score and the
    // helper passes arguments by their C++ type.
    scripttest::Invoke<void>(Member("ReportLeaderboardScore", {"score", "board", "callback"}), g_Platform, (kavrin::Int64)41, kavrin_string_new("lb"),
                             BoolCb(6));
    scripttest::Invoke<void>(Member("ResetAchievements", {"callback"}), g_Platform, BoolCb(7));
    Pump();
    EXPECT_EQ((std::vector<std::string>{"bool 6 true", "bool 7 false"}), g_Heard);
    EXPECT_EQ(41, g_Kit->reportedScores.back().value);

    g_Kit->screens.clear();
    scripttest::Invoke<void>(Member("OpenAchievementsView", {}), g_Platform);
    // The kit records screens by their base class, so the cast is valid only because the call just
    // made presents a Game Center screen. Holding the pointer also keeps the screen alive while
    // its delegate lets go of it.
    auto achievementsScreen = std::static_pointer_cast<GameKit::GKGameCenterViewController>(g_Kit->shown);
    EXPECT_EQ(1, achievementsScreen->viewState);
    // Plays the player closing the screen. The delegate must dismiss it, give focus back and
    // release its own entry in the wrapper state, which is what keeps it alive while the screen is
    // open.
    achievementsScreen->gameCenterDelegate->gameCenterViewControllerDidFinish(achievementsScreen);
    EXPECT_FALSE(GetGameCenterWrapperState().achievementsOwner);
    scripttest::Invoke<void>(Member("OpenLeaderboardView", {"leaderboardID", "timeScope"}), g_Platform, kavrin_string_new("lb"), int32_t{1});
    auto boardScreen = std::static_pointer_cast<GameKit::GKGameCenterViewController>(g_Kit->shown);
    EXPECT_EQ(0, boardScreen->viewState);
    EXPECT_EQ("lb", boardScreen->leaderboardIdentifier);
    EXPECT_EQ(1, boardScreen->leaderboardTimeScope);
    EXPECT_EQ((std::vector<std::string>{"present GKGameCenterViewController animated", "dismiss GKGameCenterViewController",
                                        "present GKGameCenterViewController animated"}),
              g_Kit->screens);
    // The achievements screen takes focus and gives it back, then the leaderboard screen takes it
    // again. That one is never closed here, so both lists end with an open screen.
    EXPECT_EQ((std::vector<bool>{false, true, false}), g_Focus);
}

TEST_F(GameCenterScripting, BadRecordsAndAddressesAreReportedNotFollowed)
{
    UseKit();
    LogCapture log;
    // A stale or foreign native leaderboard address.
    auto loading = scripttest::FindMember(ModuleClass(kNs, "GcLeaderboard"), "GcLeaderboard_Loading", {"leaderboard"});
    // The address must be compared with the live leaderboards and not read, since nothing valid
    // lies behind 0x1234. The result is false plus one error in the log.
    EXPECT_FALSE(scripttest::Invoke<bool>(loading, nullptr, intptr_t{0x1234}));
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeError).Message("GcLeaderboard.Loading: 0x1234 is not a live native leaderboard")));
    auto dispose = scripttest::FindMember(ModuleClass(kNs, "GcLeaderboard"), "GcLeaderboard_Dispose", {"leaderboard"});
    scripttest::Invoke<void>(dispose, nullptr, intptr_t{0});
    EXPECT_EQ(1u, log.Count(kLogTypeError)) << "zero is accepted quietly";

    // Out-of-range stores and a negative size from native code are logged, not stored.
    {
        // From here on the test makes the by-name calls itself, the same ones
        // PlayerWrapper::processUsers uses, because the kit's lists cannot produce a negative size
        // or index.
        GameCenterPlatformCall clear("ClearUsers");
        clear.AddInt(-1);
        clear.Invoke();
    }
    {
        // The record is all zeros, so its strings and image are null and the slot number is the
        // one thing that can be refused.
        GcUserProfileData record = {};
        GameCenterPlatformCall set("SetUser");
        set.AddStruct(&record);
        set.AddInt(1000);
        set.Invoke();
    }
    {
        GameCenterPlatformCall image("SetFriendImage");
        image.AddObject(nullptr);
        image.AddInt(-3);
        image.Invoke();
    }
    // A callback of the wrong kind is reported and not called.
    {
        GameCenterPlatformCall progress("ProgressCallbackWrapper");
        // A ScoresCallback goes where a BoolCallback is expected. Calling it would hand a bool to
        // a method that takes an array, so the wrapper has to compare the delegate's class first.
        progress.AddObject(Callback("ScoresCallback", "OnScores"));
        progress.AddBoolean(true);
        progress.Invoke();
    }
    // Checks that none of the refused calls reached a script callback, the one with the wrong kind
    // included.
    EXPECT_TRUE(g_Heard.empty());
    EXPECT_TRUE(log.Find("GameCenterPlatform.ClearUsers: refused the size -1").has_value());
    EXPECT_TRUE(log.Find("Game Center: could not store the image of user -3").has_value());
    EXPECT_TRUE(log.Find("GameCenterPlatform.ProgressCallbackWrapper: the callback is a ZolvaEngine.SocialPlatforms.ScoresCallback, not a "
                         "ZolvaEngine.SocialPlatforms.BoolCallback")
                    .has_value());
    // The message is matched by its beginning, so the test fixes the slot number in it but not the
    // wording that follows.
    bool storeLogged = false;
    for (const CapturedLogEntry& entry : log.Entries())
        storeLogged = storeLogged || entry.message.rfind("Game Center: no user profile slot 1000", 0) == 0;
    EXPECT_TRUE(storeLogged);
}
}
