#pragma once

// The engine's Game Center module: the native side of the script class GameCenterPlatform and
// its leaderboard object GcLeaderboard. Requests go to the platform kit (Platform/GameKit);
// results travel back to script by calling static methods of GameCenterPlatform (and methods of
// a GcLeaderboard object) by name, either at once from the kit's completion handlers (the
// calling thread attached to the script runtime for the call) or through a queue that
// ExecuteGameCenterCallbacks drains on the main thread, one entry per call.

#include "Platform/GameKit/GameKit.h"
#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The records handed to script, byte for byte as the script module's value types lay them out
// (references are 8-byte script references).
struct GcUserProfileData
{
    ScriptingStringPtr userName;   // the player's alias
    ScriptingStringPtr userID;     // the player id
    int32_t isFriend;              // 1 or 0
    ScriptingObjectPtr image;      // the script object of a Texture2D
};
static_assert(sizeof(GcUserProfileData) == 32, "GcUserProfileData is 32 bytes");

struct GcAchievementData
{
    ScriptingStringPtr identifier;
    double percentCompleted;
    int32_t completed;
    int32_t hidden;
    int32_t lastReportedDate;      // whole seconds since 1970
};
static_assert(sizeof(GcAchievementData) == 32, "GcAchievementData is 32 bytes");

struct GcAchievementDescriptionData
{
    ScriptingStringPtr identifier;
    ScriptingStringPtr title;
    ScriptingObjectPtr image;      // left null
    ScriptingStringPtr achievedDescription;
    ScriptingStringPtr unachievedDescription;
    int32_t hidden;
    int32_t points;
};
static_assert(sizeof(GcAchievementDescriptionData) == 48, "GcAchievementDescriptionData is 48 bytes");

struct GcScoreData
{
    ScriptingStringPtr leaderboardIdentifier;
    int32_t valueLow;              // the int64 value, low half first
    int32_t valueHigh;
    int32_t date;                  // whole seconds since 1970
    ScriptingStringPtr formattedValue;
    ScriptingStringPtr playerID;
    int32_t rank;
};
static_assert(sizeof(GcScoreData) == 48, "GcScoreData is 48 bytes");

// Module state: created by the first binding call, alive until the process ends.
struct GameCenter
{
    std::atomic<bool> available{false};   // the local-player class could be loaded
    ScriptingGCHandle userImage;      // the local player's photo or the placeholder
    std::mutex userImageMutex;        // the photo is stored from the kit's threads
    ScriptingDomainPtr rootDomain = nullptr;
};
GameCenter& GetGameCenter();

// The native part of a script GcLeaderboard: the kit's leaderboard (null until created) and the
// script object, held by a strong handle until the record is disposed.
struct GcLeaderboardRecord
{
    GameKit::GKLeaderboardPtr leaderboard;
    ScriptingGCHandle scriptObject;
};

// A script callback object held by a strong handle from the request until its delivery.
using GameCenterCallback = std::shared_ptr<ScriptingGCHandle>;
GameCenterCallback HoldGameCenterCallback(ScriptingObjectPtr callback);

// One argument of a queued call, kept in engine form until the pump builds the call.
struct GameCenterQueuedArgument
{
    enum Kind { kInt, kBoolean, kString, kNullString, kCallback } kind;
    int32_t value = 0;
    std::string text;
};

// Calls a static method of GameCenterPlatform now, on this thread (attached for the call). Lives
// on the stack: the script objects of its arguments are only reachable from here.
class GameCenterPlatformCall
{
public:
    explicit GameCenterPlatformCall(const char* method);
    GameCenterPlatformCall(const GameCenterPlatformCall&) = delete;
    GameCenterPlatformCall& operator=(const GameCenterPlatformCall&) = delete;
    void AddInt(int32_t value);
    void AddBoolean(bool value);
    void AddString(const char* utf8OrNull);
    void AddObject(ScriptingObjectPtr object);
    void AddCallback(const GameCenterCallback& callback);
    void AddStruct(void* data);
    void AddArray(ScriptingArrayPtr array);
    void Invoke();

private:
    ScriptingThreadAttachScope m_Attach;
    const char* m_Method;
    ScriptingInvocation m_Invocation;
    std::vector<GameCenterCallback> m_Held;
};

// Appends a call of a GameCenterPlatform method to the queue (any thread).
void QueueGameCenterCallback(const char* method, const GameCenterCallback& callback, std::vector<GameCenterQueuedArgument> arguments);
// The queue pump: delivers one waiting entry; false when none was waiting.
bool ExecuteGameCenterCallbacks();
size_t GetGameCenterQueueSize();

// The script class and a record value class of the module (null before the script layer runs).
ScriptingClassPtr GetGameCenterPlatformClass();
enum GameCenterRecordClass { kGcAchievementDataClass, kGcAchievementDescriptionDataClass, kGcScoreDataClass, kGcUserProfileDataClass };
ScriptingClassPtr GetGameCenterRecordClass(GameCenterRecordClass record);
// A new script array of records (count elements, zeroed).
ScriptingArrayPtr NewGameCenterRecordArray(GameCenterRecordClass record, size_t count, size_t elementSize);

// Textures: a 76 x 76 ARGB32 placeholder, and a photo decoded into a texture (see the .cpp).
ScriptingObjectPtr CreateGameCenterPlaceholderImage();
ScriptingObjectPtr CreateTextureFromGameKitImage(const GameKit::UIImagePtr& image);

// Focus changes around the kit's screens; tests replace the player's focus function.
typedef void (*GameCenterFocusFunction)(bool focused);
void SetGameCenterFocusFunction(GameCenterFocusFunction function);
void SetGameCenterFocus(bool focused);

// The module's registration: the queue pump as the step "PostLateUpdate/ExecuteGameCenterCallbacks".
bool InstallGameCenterHook();

// Process-wide wrapper state (the banner flag, the achievement cache, the screen owners).
struct GameCenterWrapperState;
GameCenterWrapperState& GetGameCenterWrapperState();

// The three platform classes, with the kit's method names.
class PlayerWrapper
{
public:
    typedef std::function<void()> Block;
    typedef std::function<int32_t(const GameKit::GKPlayer&)> IsFriendTest;
    static void loadFriends(Block block);
    static void loadUserIds(const GameKit::NSMutableArray* ids, int32_t withCondition, Block userCallback);
    static void processUsers(const std::vector<GameKit::GKPlayer>& players, int32_t withCondition, Block userCallback, IsFriendTest isFriendCallback);
    static void processNonFriendUsersUsingNewAPI(const std::vector<GameKit::GKPlayer>& players, Block userCallback,
                                                 const std::vector<GameKit::GKPlayer>& withFriends);
    struct PhotoBatch;
    static void loadUserPhotoAsyncAndTriggerCallbackWhenNeeded(const GameKit::GKPlayer& player, int32_t withCondition, int32_t index,
                                                               const std::shared_ptr<PhotoBatch>& totalSize, Block userCallback);
};

class AchievementWrapper : public GameKit::GKGameCenterControllerDelegate
{
public:
    static void loadAchievementDescriptions(const GameCenterCallback& callback);
    static void loadAchievements(const GameCenterCallback& callback);
    static void reportProgress(double progress, const std::string& withIdentifier, std::function<void(bool)> userCallback);
    static void reportProgressWithCache(double progress, const std::string& withIdentifier, std::function<void(bool)> userCallback);
    static void reportSingleAchievement(const GameKit::GKAchievement& achievement, GameKit::ErrorHandler completion);
    void showAchievementsUI();
    void gameCenterViewControllerDidFinish(const GameKit::GKGameCenterViewControllerPtr& controller) override;

    GameKit::GKGameCenterViewControllerPtr m_AchievementsView;
};

class LeaderboardWrapper : public GameKit::GKGameCenterControllerDelegate
{
public:
    static void performCreateLeaderboard(const GameKit::NSMutableArray* userIds, std::function<void(GameKit::GKLeaderboardPtr)> withCallback);
    void showLeaderboardUI(const std::string* identifier, int32_t withTimeScope);
    void gameCenterViewControllerDidFinish(const GameKit::GKGameCenterViewControllerPtr& controller) override;

    GameKit::GKGameCenterViewControllerPtr m_LeaderboardController;
};

// Score loading on a prepared leaderboard, with the script leaderboard object (null for a plain
// score request) and the callback.
void LoadGameCenterScores(const GameKit::GKLeaderboardPtr& leaderboard, ScriptingObjectPtr leaderboardObject, const GameCenterCallback& callback);

struct GameCenterWrapperState
{
    std::unique_ptr<GameKit::NSMutableDictionary> achievementCache;   // absent until first loaded or reported
    std::atomic<bool> showsCompletionBanner{false};
    std::atomic<bool> signInShown{false};
    std::unique_ptr<AchievementWrapper> achievementsOwner;
    std::unique_ptr<LeaderboardWrapper> leaderboardOwner;
};

// The kit's log lines (NSLog): kept for tests, also written to the engine log.
void GameCenterNSLog(const std::string& line);
std::vector<std::string> TakeGameCenterNSLogLines();
