// The Game Center script classes over stand-in natives registered under their binding texts:
// record conversions, defaults, the caches native code fills, sign-in state, and the leaderboard
// requests (an answered one leaves the pending list and releases its native request).

#include "Scripts/Engine/GameCenterModule/GameCenterModule.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Tests/ScriptCallSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace GcPlatformTests
{
using namespace ZolvaEngine::SocialPlatforms;
using namespace ZolvaEngine::SocialPlatforms::GameCenter;
using scripttest::Invoke;
using scripttest::Utf8;

// Drives the script classes mostly as scripts would: members are looked up by name and parameter
// names, then called through Invoke, while the natives beneath them are plain functions that
// record their arguments in globals. Native answers are simulated by calling the static callback
// wrappers directly, so a test decides when and how a request completes. The fixture clears the
// recording lists and the local user before each test. The handle counter, the last board callback
// and the module's other statics carry over, so tests compare those against values read
// beforehand.
const char kGcNs[] = "ZolvaEngine.SocialPlatforms.GameCenter";

// ---- stand-in natives ----

bool g_Authenticated = false;
// One text per recorded native call, in call order. SetUp clears it, so an empty list means that
// no recording native ran in the current test.
std::vector<std::string> g_NativeCalls;
// Source of native request handles. It is raised before use, so the first handle is 0x71, and it
// is not reset between tests, which keeps handles distinct and nonzero.
intptr_t g_NextBoard = 0x70;
// The callback object of the latest score request. A test hands it back to
// LeaderboardCallbackWrapper to play the native answer.
kavrin::Object* g_BoardCallback = nullptr;
kavrin::ArrayOf<kavrin::String*>* g_BoardUserIDs = nullptr;
// Handles passed to the native dispose, in order. A zero is recorded as well, which lets a test
// see a repeated Dispose.
std::vector<intptr_t> g_Disposed;

// Reads the flag at call time, so a test can sign in halfway through by setting g_Authenticated.
bool StandInAuthenticated() { return g_Authenticated; }
kavrin::String* StandInUserName() { return kavrin_string_new("Ada"); }
kavrin::String* StandInUserID() { return kavrin_string_new("G:1"); }
bool StandInUnderage() { return false; }
kavrin::Object* StandInUserImage() { return nullptr; }
// Only notes the request. No answer follows until a test calls AuthenticateCallbackWrapper itself.
void StandInAuthenticate() { g_NativeCalls.push_back("Authenticate"); }
void StandInLoadAchievements(kavrin::Object*) { g_NativeCalls.push_back("InternalLoadAchievements"); }
// The plain values go into the recorded text, for example "LoadScores weekly 5 20 0 1" for id,
// from, count, user scope and time scope. The callback and the user filter are kept as pointers
// instead, because tests check or reuse the objects themselves.
intptr_t StandInLoadScores(kavrin::Object*, kavrin::String* id, int32_t from, int32_t count, kavrin::ArrayOf<kavrin::String*>* userIDs, int32_t userScope,
                           int32_t timeScope, kavrin::Object* callback)
{
    g_NativeCalls.push_back("LoadScores " + Utf8(id) + " " + std::to_string(from) + " " + std::to_string(count) + " " + std::to_string(userScope) + " " +
                            std::to_string(timeScope));
    g_BoardCallback = callback;
    g_BoardUserIDs = userIDs;
    return ++g_NextBoard;
}
// Reports every nonzero handle as loading, even a disposed one. When IsLeaderboardLoading returns
// false after an answer, that result therefore comes from the script side having dropped the
// request or its handle.
bool StandInLoading(intptr_t board) { return board != 0; }
void StandInDispose(intptr_t board) { g_Disposed.push_back(board); }
// Texture creation for the profiles' default images.
int32_t StandInGraphicsFormat(int32_t format, bool) { return format; }
// Claims success without creating anything, which is enough for the default profile images to be
// non-null script objects.
bool StandInCreateTexture(kavrin::Object*, int32_t, int32_t, int32_t, int32_t, intptr_t) { return true; }

// Must run before any script member that reaches these natives; SetUp calls it first for that
// reason.
void RegisterGcStandIns()
{
    // The initializer of a function-local static runs once per process, so the internal calls and
    // the log sink are installed a single time however many tests call this.
    static const bool registered = [] {
        const std::string platform = "ZolvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::";
        kavrin::AddInternalCall((platform + "GetAuthenticated").c_str(), &StandInAuthenticated);
        kavrin::AddInternalCall((platform + "Internal_UserName").c_str(), &StandInUserName);
        kavrin::AddInternalCall((platform + "Internal_UserID").c_str(), &StandInUserID);
        kavrin::AddInternalCall((platform + "GetIsUnderage").c_str(), &StandInUnderage);
        kavrin::AddInternalCall((platform + "GetUserImage").c_str(), &StandInUserImage);
        kavrin::AddInternalCall((platform + "Authenticate").c_str(), &StandInAuthenticate);
        kavrin::AddInternalCall((platform + "InternalLoadAchievements").c_str(), &StandInLoadAchievements);
        const std::string board = "ZolvaEngine.SocialPlatforms.GameCenter.GcLeaderboard::";
        kavrin::AddInternalCall((board + "GcLeaderboard_LoadScores").c_str(), &StandInLoadScores);
        kavrin::AddInternalCall((board + "GcLeaderboard_Loading").c_str(), &StandInLoading);
        kavrin::AddInternalCall((board + "GcLeaderboard_Dispose").c_str(), &StandInDispose);
        scripttest::InstallLogSink();
        return true;
    }();
    (void)registered;
    // Shared with other tests of the process: this file's answers while its tests run.
    scripttest::InstallTexture2DCreationStandIns();
    // These two answers sit outside the one-time block and are assigned again before every test,
    // since another test may have replaced them in the meantime.
    scripttest::GraphicsFormatAnswer() = &StandInGraphicsFormat;
    scripttest::Texture2DCreateAnswer() = &StandInCreateTexture;
}

kavrin::Class* GcClass(const char* ns, const char* name)
{
    // EXPECT_NE does not stop the test, so a missing class is reported by name here and the null
    // still goes back to the caller.
    kavrin::Class* klass = kavrin_class_from_name(kavrin_image_loaded(ZolvaEngine::kGameCenterModuleAssembly), ns, name);
    EXPECT_NE(nullptr, klass) << name;
    return klass;
}
// Matching on parameter names as well as the method name makes a renamed script parameter fail the
// lookup, not just a renamed method.
kavrin::Method* GcMember(const char* name, std::initializer_list<const char*> params)
{
    return scripttest::FindMember(GcClass(kGcNs, "GameCenterPlatform"), name, params);
}

// A script callback target recording what it heard.
std::vector<std::string> g_Heard;
// Carries no state beyond the object header. Its methods write to the global g_Heard, so answers
// to different listener instances end up in one ordered log.
struct GcListener
{
    kavrin::Object header;
};
void GcListener_OnBool(GcListener*, bool value) { g_Heard.push_back(value ? "true" : "false"); }
// A null array and an empty one both read "array 0", so that text alone does not tell them apart.
void GcListener_OnArray(GcListener*, kavrin::Array* array) { g_Heard.push_back("array " + std::to_string(array ? array->length : 0)); }
}

// Registers the listener as a script class, which is what lets a delegate be bound to OnBool or
// OnArray by name.
KAVRIN_BEGIN_CLASS(GcPlatformTests_GcListener, GcPlatformTests::GcListener, "ScriptLayerTests.dll", "public class GcPlatformTests.GcListener")
    KAVRIN_METHOD(GcPlatformTests::GcListener_OnBool, "public OnBool(value)")
    KAVRIN_METHOD(GcPlatformTests::GcListener_OnArray, "public OnArray(System.Array array)")
KAVRIN_END_CLASS()

namespace GcPlatformTests
{
// Builds a new delegate on a new listener at each call. The final 1 is the parameter count used to
// find OnBool.
kavrin::Object* BoolCb()
{
    return kavrin_delegate_new(GcClass("ZolvaEngine.SocialPlatforms", "BoolCallback"), kavrin_object_new(GcPlatformTests_GcListener),
                               kavrin_class_get_method_from_name(GcPlatformTests_GcListener, "OnBool", 1));
}

// Gives direct access to the platform's static fields, for checking caches and the pending list
// and for setting a callback without making a request.
GameCenterPlatformStatics* PlatformStatics()
{
    return kavrin::ClassStatics<GameCenterPlatformStatics>(GcClass(kGcNs, "GameCenterPlatform"));
}

// Supplies a platform instance for the instance members; static members are invoked with a null
// target instead.
class GcScriptClasses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        RegisterGcStandIns();
        g_Authenticated = false;
        g_NativeCalls.clear();
        g_Disposed.clear();
        g_Heard.clear();
        scripttest::LogRecords().clear();
        m_Platform = kavrin_object_new(GcClass(kGcNs, "GameCenterPlatform"));
        // With the shared user dropped, the next GetLocalUser builds a fresh one, and a user
        // populated by an earlier test cannot leak into this one.
        PlatformStatics()->localUser = nullptr;
    }
    kavrin::Object* m_Platform = nullptr;
};

TEST_F(GcScriptClasses, RecordsConvertWithTheirFlagRulesDatesAndRanks)
{
    struct AchievementCase { int32_t completed, hidden, seconds; bool isCompleted, isHidden; const char* date; };
    // The flag values 1 and 2 both appear as true, so the conversion cannot be a comparison with
    // 1. The last date shows every time part: 90061 seconds are 86400 + 3600 + 60 + 1, one day,
    // one hour, one minute and one second after the epoch.
    for (const AchievementCase c : {AchievementCase{1, 0, 0, true, false, "1970-01-01 00:00:00"}, AchievementCase{0, 2, 86400, false, true, "1970-01-02 00:00:00"},
                                    AchievementCase{2, 1, 90061, true, true, "1970-01-02 01:01:01"}})
    {
        GcAchievementData data{kavrin_string_new("ach"), 42.5, c.completed, c.hidden, c.seconds};
        // The method belongs to a value type, so the target passed to Invoke is the address of the
        // struct, not an object.
        SocialAchievement* achievement = Invoke<SocialAchievement*>(scripttest::FindMember(GcClass(kGcNs, "GcAchievementData"), "ToSocialAchievement", {}), &data);
        EXPECT_EQ(c.isCompleted, achievement->completed) << c.completed;
        EXPECT_EQ(c.isHidden, achievement->hidden) << c.hidden;
        EXPECT_EQ(c.date, DateText(achievement->lastReportedDate));
        EXPECT_EQ(42.5, achievement->percentCompleted);
        EXPECT_EQ("ach", Utf8(achievement->identifier));
    }
    struct ProfileCase { int32_t isFriend; bool expected; };
    // The friend flag follows a stricter rule than the achievement flags: 1 is a friend, while 2,
    // 0 and -1 are not.
    for (const ProfileCase c : {ProfileCase{1, true}, ProfileCase{2, false}, ProfileCase{0, false}, ProfileCase{-1, false}})
    {
        GcUserProfileData data{kavrin_string_new("Bo"), kavrin_string_new("G:2"), c.isFriend, nullptr};
        SocialUserProfile* profile = GcUserProfileData_ToSocialUserProfile(&data);
        EXPECT_EQ(c.expected, profile->isFriend) << c.isFriend;
        EXPECT_EQ(3, profile->state);
        EXPECT_EQ("Bo", Utf8(profile->userName));
        EXPECT_EQ("G:2", Utf8(profile->id));
    }
    // The score is 3 * 2^40 + 9 = 3298534883337, too large for 32 bits. A conversion that narrowed
    // it would leave just 9 and fail the check below.
    GcScoreData scoreData{kavrin_string_new("lb"), (kavrin::Int64(3) << 40) + 9, 86400, kavrin_string_new("3T"), kavrin_string_new("G:5"), 4};
    SocialScore* score = GcScoreData_ToSocialScore(&scoreData);
    EXPECT_EQ(4, score->rank) << "the native rank is kept";
    EXPECT_EQ((kavrin::Int64(3) << 40) + 9, score->value);
    EXPECT_EQ("lb", Utf8(score->leaderboardID));
    EXPECT_EQ("G:5", Utf8(score->userID));
    EXPECT_EQ("1970-01-02 00:00:00", DateText(score->date));
    EXPECT_EQ(-1, SocialScore_NewDefault(kavrin_string_new("lb"), 1)->rank) << "a score built by the two-argument constructor";
    EXPECT_EQ(kDefaultUserID, Utf8(SocialScore_NewDefault(kavrin_string_new("lb"), 1)->userID));

    // The hidden value 2 must convert to true, the same nonzero rule as for achievements, and the
    // image is left null.
    GcAchievementDescriptionData description{kavrin_string_new("d"), kavrin_string_new("T"), nullptr, kavrin_string_new("yes"), kavrin_string_new("no"), 2, 15};
    SocialAchievementDescription* converted = GcAchievementDescriptionData_ToSocialAchievementDescription(&description);
    EXPECT_TRUE(converted->hidden);
    EXPECT_EQ(15, converted->points);
    EXPECT_EQ("no", Utf8(converted->unachievedDescription));
    // Null strings from native code convert to null fields, and the text forms still work.
    GcAchievementData empty{};
    SocialAchievement* blank = GcAchievementData_ToSocialAchievement(&empty);
    EXPECT_EQ(" - 0 - False - False - 1970-01-01 00:00:00", Utf8(Invoke<kavrin::String*>(
                                                              scripttest::FindMember(GcClass("ZolvaEngine.SocialPlatforms", "SocialAchievement"), "ToString", {}), blank)));
}

TEST_F(GcScriptClasses, DefaultsOfTheSocialClasses)
{
    SocialLeaderboard* board = SocialLeaderboard_New();
    EXPECT_EQ(kDefaultLeaderboardID, Utf8(board->id));
    EXPECT_EQ(1, board->range.from);
    EXPECT_EQ(10, board->range.count);
    EXPECT_EQ(2, board->timeScope);
    EXPECT_EQ(0, board->userScope);
    EXPECT_EQ(-1, board->localUserScore->rank);
    EXPECT_EQ(0u, board->scores->length);
    EXPECT_EQ(0u, board->userIDs->length);
    // The text form writes both scopes as numbers and the range as first rank and count, so [1,10]
    // means ten scores starting at rank 1.
    EXPECT_EQ("ID: 'Invalid' Title: 'Invalid' Loading: 'False' Range: [1,10] MaxRange: '0' Scores: '0' UserScope: '0' TimeScope: '2' UserFilter: '0'",
              Utf8(Invoke<kavrin::String*>(scripttest::FindMember(GcClass("ZolvaEngine.SocialPlatforms", "SocialLeaderboard"), "ToString", {}), board)));

    // Before sign-in the local user keeps its defaults; after it the first request populates it.
    SocialLocalUser* user = Invoke<SocialLocalUser*>(GcMember("GetLocalUser", {}), m_Platform);
    EXPECT_FALSE(user->authenticated);
    EXPECT_EQ(kDefaultUserID, Utf8(user->base.id));
    EXPECT_EQ(0u, user->friends->length);
    EXPECT_NE(nullptr, user->base.image) << "a new 32 x 32 texture";
    g_Authenticated = true;
    // The same object must come back, filled in place, so code that took the user before sign-in
    // sees the new values too.
    EXPECT_EQ(user, Invoke<SocialLocalUser*>(GcMember("GetLocalUser", {}), m_Platform));
    EXPECT_TRUE(user->authenticated);
    EXPECT_EQ("G:1", Utf8(user->base.id));
    EXPECT_EQ("Ada", Utf8(user->base.userName));
}

TEST_F(GcScriptClasses, CachesKeepTheirObjectsForTheSameSizeAndFriendsReachTheLocalUser)
{
    auto clear = GcMember("ClearAchievementDescriptions", {"size"});
    // Sizes the cache to three slots, numbered 0 to 2. The method is static, hence the null
    // target.
    Invoke<void>(clear, nullptr, int32_t{3});
    GcAchievementDescriptionData data{kavrin_string_new("d1"), kavrin_string_new("T")};
    Invoke<void>(GcMember("SetAchievementDescription", {"data", "number"}), nullptr, data, int32_t{1});
    auto* cache = PlatformStatics()->achievementDescriptionCache;
    SocialAchievementDescription* stored = (*cache)[1];
    // Clearing with the current size leaves both the array and its entries alone: slot 1 still
    // holds the object stored above, as the two checks below show.
    Invoke<void>(clear, nullptr, int32_t{3});
    EXPECT_EQ(cache, PlatformStatics()->achievementDescriptionCache);
    EXPECT_EQ(stored, (*PlatformStatics()->achievementDescriptionCache)[1]);
    // Slot 3 is one past the end of a three-slot cache. Achievement descriptions raise here,
    // whereas the friend setters further down log and return.
    EXPECT_EQ("System.IndexOutOfRangeException",
              scripttest::RaisedBy([&] { Invoke<void>(GcMember("SetAchievementDescription", {"data", "number"}), nullptr, data, int32_t{3}); }).type);
    // A different size does replace the array.
    Invoke<void>(clear, nullptr, int32_t{2});
    EXPECT_NE(cache, PlatformStatics()->achievementDescriptionCache);

    Invoke<void>(GcMember("ClearFriends", {"size"}), nullptr, int32_t{1});
    GcUserProfileData friendData{kavrin_string_new("Bo"), kavrin_string_new("G:2"), 1, nullptr};
    Invoke<void>(GcMember("SetFriends", {"data", "number"}), nullptr, friendData, int32_t{0});
    // Besides calling the callback, this hands the friend list to the local user. It works even
    // though this test has not yet asked for that user, and a result of 0 does not hold the list
    // back.
    Invoke<void>(GcMember("TriggerFriendsCallbackWrapper", {"callback", "result"}), nullptr, BoolCb(), int32_t{0});
    EXPECT_EQ(std::vector<std::string>{"false"}, g_Heard) << "result 0 still passes false";
    SocialLocalUser* user = Invoke<SocialLocalUser*>(GcMember("GetLocalUser", {}), m_Platform);
    ASSERT_EQ(1u, user->friends->length);
    EXPECT_EQ("Bo", Utf8((*user->friends)[0]->userName));

    // Stores outside the cache log and change nothing.
    Invoke<void>(GcMember("SetFriends", {"data", "number"}), nullptr, friendData, int32_t{5});
    // The null texture is not what is tested here; slot 5 of a one-slot list is what produces the
    // log.
    Invoke<void>(GcMember("SetFriendImage", {"texture", "number"}), nullptr, (kavrin::Object*)nullptr, int32_t{5});
    std::vector<std::string> logged;
    for (const scripttest::LogRecord& record : scripttest::LogRecords())
        logged.push_back(record.text);
    // Comparing the whole list also proves that nothing earlier in the test logged, since SetUp
    // emptied the records.
    EXPECT_EQ((std::vector<std::string>{"Game Center: no user profile slot 5 (the list holds 1)", "Game Center: could not store the image of user 5",
                                        "Game Center: the user list holds 1 users"}),
              logged);
}

TEST_F(GcScriptClasses, SignInCallbacksAndRequestsWhileSignedOut)
{
    auto authenticate = GcMember("AuthenticateUser", {"user", "callback"});
    // A null user is accepted; the callback is stored until the native answer arrives.
    scripttest::Invoke<void>(authenticate, m_Platform, (kavrin::Object*)nullptr, BoolCb());
    EXPECT_EQ(std::vector<std::string>{"Authenticate"}, g_NativeCalls);
    Invoke<void>(GcMember("AuthenticateCallbackWrapper", {"result", "error"}), nullptr, int32_t{1}, (kavrin::String*)nullptr);
    // The second answer finds no callback left, so g_Heard keeps a single entry.
    Invoke<void>(GcMember("AuthenticateCallbackWrapper", {"result", "error"}), nullptr, int32_t{1}, (kavrin::String*)nullptr);
    EXPECT_EQ(std::vector<std::string>{"true"}, g_Heard) << "called once, then cleared";

    // Both logs are emptied so that the checks below cover just the requests made while signed
    // out.
    g_Heard.clear();
    g_NativeCalls.clear();
    auto achievementsCb = kavrin_delegate_new(GcClass("ZolvaEngine.SocialPlatforms", "AchievementsCallback"), kavrin_object_new(GcPlatformTests_GcListener),
                                              kavrin_class_get_method_from_name(GcPlatformTests_GcListener, "OnArray", 1));
    // While signed out, a request is answered at once through its own callback, with an array of
    // no entries or with false, so callers are not left waiting.
    Invoke<void>(GcMember("RequestAchievements", {"callback"}), m_Platform, achievementsCb);
    Invoke<void>(GcMember("RequestLeaderboardScores", {"board", "callback"}), m_Platform, &SocialLeaderboard_New()->header, BoolCb());
    EXPECT_EQ((std::vector<std::string>{"array 0", "false"}), g_Heard);
    EXPECT_TRUE(g_NativeCalls.empty()) << "nothing reaches native code while signed out";
    EXPECT_FALSE(Invoke<bool>(GcMember("IsLeaderboardLoading", {"board"}), m_Platform, &SocialLeaderboard_New()->header));

    // Reset keeps its callback for later answers.
    Invoke<void>(GcMember("TriggerResetAchievementCallback", {"result"}), nullptr, true);
    // Written straight into the static field, without a reset request. Two answers follow and both
    // are heard, unlike sign-in, where the callback is cleared after its first answer.
    PlatformStatics()->resetCallback = reinterpret_cast<BoolCallback*>(BoolCb());
    Invoke<void>(GcMember("TriggerResetAchievementCallback", {"result"}), nullptr, true);
    Invoke<void>(GcMember("TriggerResetAchievementCallback", {"result"}), nullptr, false);
    EXPECT_EQ((std::vector<std::string>{"array 0", "false", "true", "false"}), g_Heard);
}

TEST_F(GcScriptClasses, AnsweredLeaderboardRequestsLeaveThePendingListAndReleaseTheirNativeRequest)
{
    g_Authenticated = true;
    SocialLeaderboard* board = SocialLeaderboard_New();
    // The id, range and time scope differ from the defaults and from one another, so an argument
    // passed in the wrong position would show in the recorded text.
    board->id = kavrin_string_new("weekly");
    board->range = Range{5, 20};
    board->timeScope = 1;
    auto pending = [] { return PlatformStatics()->pendingLeaderboards->_size; };
    // The pending list is static and outlives a test, so its size is compared with this starting
    // value, not with zero.
    const int32_t before = pending();
    auto request = GcMember("RequestLeaderboardScores", {"board", "callback"});
    Invoke<void>(request, m_Platform, &board->header, BoolCb());
    EXPECT_EQ(before + 1, pending());
    EXPECT_EQ("LoadScores weekly 5 20 0 1", g_NativeCalls.back());
    EXPECT_EQ(nullptr, g_BoardUserIDs) << "an empty user filter is passed as null";
    // Saved now because the next LoadScores raises the counter.
    const intptr_t native = g_NextBoard;
    EXPECT_TRUE(Invoke<bool>(GcMember("IsLeaderboardLoading", {"board"}), m_Platform, &board->header));

    // Native code answers through the callback object it was given.
    Invoke<void>(GcMember("LeaderboardCallbackWrapper", {"callback", "success"}), nullptr, g_BoardCallback, true);
    EXPECT_EQ(std::vector<std::string>{"true"}, g_Heard);
    EXPECT_EQ(before, pending());
    // Exactly one dispose, for exactly the handle that this request received.
    EXPECT_EQ(std::vector<intptr_t>{native}, g_Disposed);
    EXPECT_FALSE(Invoke<bool>(GcMember("IsLeaderboardLoading", {"board"}), m_Platform, &board->header));

    // A failed answer leaves the list too; a second board with a user filter passes it on.
    board->userIDs = reinterpret_cast<kavrin::ArrayOf<kavrin::String*>*>(kavrin_array_new(System_String, 1));
    Invoke<void>(request, m_Platform, &board->header, BoolCb());
    EXPECT_EQ(board->userIDs, g_BoardUserIDs);
    Invoke<void>(GcMember("LeaderboardCallbackWrapper", {"callback", "success"}), nullptr, g_BoardCallback, false);
    EXPECT_EQ((std::vector<std::string>{"true", "false"}), g_Heard);
    EXPECT_EQ(before, pending());

    // Dispose twice hands zero to native code the second time.
    GcLeaderboard* leaderboard = GcLeaderboard_New(board);
    GcLeaderboard_StartLoad(leaderboard, board->id, 1, 1, nullptr, 0, 2, nullptr);
    // Drops the handles released by the two answered requests, leaving only the Dispose calls
    // under test.
    g_Disposed.clear();
    auto dispose = scripttest::FindMember(GcClass(kGcNs, "GcLeaderboard"), "Dispose", {});
    Invoke<void>(dispose, leaderboard);
    // The first Dispose also clears the stored handle, so this one passes 0 and does not release
    // the same request again.
    Invoke<void>(dispose, leaderboard);
    EXPECT_EQ((std::vector<intptr_t>{g_NextBoard, 0}), g_Disposed);
    // Setters without a board do nothing.
    GcLeaderboard* unbound = GcLeaderboard_New(nullptr);
    Invoke<void>(scripttest::FindMember(GcClass(kGcNs, "GcLeaderboard"), "SetTitle", {"title"}), unbound, kavrin_string_new("t"));
    EXPECT_FALSE(GcLeaderboard_Contains(unbound, board));
}
}
