/*
 * Defines the data that passes between native Game Center code and script code, in two layers.
 * Native code fills the flat Gc records, whose layouts are pinned by static assertions, and the
 * conversion functions turn each record into a new Social object for the application. Leaderboards
 * take another path: a GcLeaderboard ties a native request to the application's SocialLeaderboard,
 * and a GcLeaderboardAnswer ties that request to the callback waiting for it. The platform keeps
 * its caches, local user, stored callbacks and pending requests in class statics, so they are
 * shared by all platform instances.
 */
#pragma once

// The Game Center module's script classes ("ZolvaEngine.GameCenterModule.dll"): the social data
// classes application code receives, the flat records native code fills, the leaderboard request
// object and the platform class itself.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Platform/Kavrin/KavrinList.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include <cstdint>

namespace ZolvaEngine
{
inline constexpr const char kGameCenterModuleAssembly[] = "ZolvaEngine.GameCenterModule.dll";

namespace SocialPlatforms
{
using kavrin::String;
using kavrin::corlib::DateTime;

// The texts the layer uses where nothing is known yet; the user-id text is shared by profiles,
// scores and the local-user check.
inline constexpr const char kDefaultAchievementIdentifier[] = "unknown";
inline constexpr const char kDefaultUserName[] = "Uninitialized";
// Also a marker: while the local user's id equals this text, GameCenterPlatform_LocalUserOf
// fetches the real values once the player is signed in.
inline constexpr const char kDefaultUserID[] = "0";
inline constexpr const char kDefaultFormattedValue[] = "0";
inline constexpr const char kDefaultLeaderboardID[] = "Invalid";

// UserState: 3 is offline.
inline constexpr int32_t kUserStateOffline = 3;

// The part of a leaderboard to load; a request passes both numbers to GcLeaderboard_StartLoad as
// they stand.
struct Range
{
    int32_t from;
    int32_t count;
};

struct SocialAchievement
{
    kavrin::Object header;
    bool completed;
    bool hidden;
    DateTime lastReportedDate;
    String* identifier;
    double percentCompleted;
};

struct SocialAchievementDescription
{
    kavrin::Object header;
    String* title;
    Texture* image;
    String* achievedDescription;
    String* unachievedDescription;
    bool hidden;
    int32_t points;
    String* identifier;
};

struct SocialScore
{
    kavrin::Object header;
    DateTime date;
    String* formattedValue;
    String* userID;
    int32_t rank;
    String* leaderboardID;
    kavrin::Int64 value;
};

struct SocialUserProfile
{
    kavrin::Object header;
    String* userName;
    String* id;
    bool isFriend;
    int32_t state;
    Texture* image;
};

struct SocialLocalUser
{
    // The profile comes first, and its own first member is the object header, so a local user can
    // be handled as a profile or as a plain object.
    SocialUserProfile base;
    // Refers to the same array as the platform's friendsCache once a friends load has been
    // answered; it is not a copy.
    kavrin::ArrayOf<SocialUserProfile*>* friends;
    bool authenticated;
    bool underage;
};

struct SocialLeaderboard
{
    kavrin::Object header;
    bool loading;
    SocialScore* localUserScore;
    uint32_t maxRange;
    kavrin::ArrayOf<SocialScore*>* scores;
    String* title;
    // Null and an empty array mean the same to a request: both are passed on as null.
    kavrin::ArrayOf<String*>* userIDs;
    String* id;
    int32_t userScope;
    Range range;
    int32_t timeScope;
};

// Callbacks of the social platform.
struct BoolCallback { kavrin::corlib::Delegate base; };
// The callback structs share one layout, so C++ cannot tell them apart after a cast. Their runtime
// classes differ, and the platform checks those before a call.
struct BoolStringCallback { kavrin::corlib::Delegate base; };
struct AchievementsCallback { kavrin::corlib::Delegate base; };
struct AchievementDescriptionsCallback { kavrin::corlib::Delegate base; };
struct ScoresCallback { kavrin::corlib::Delegate base; };
struct UserProfilesCallback { kavrin::corlib::Delegate base; };

namespace GameCenter
{
// The records native code fills (a contract with the engine's Game Center module).
struct GcAchievementData
{
    String* identifier;
    double percentCompleted;
    // The flags in the native records are 32-bit integers, not bool; narrowing them would shift
    // the fields that follow.
    int32_t completed;
    int32_t hidden;
    int32_t lastReportedSeconds;
};
// With 8-byte pointers: identifier at 0, percentCompleted at 8, the two flags at 16 and 20, the
// seconds at 24, then 4 bytes of padding, 32 in all. Array elements are read at this stride, so
// the size matters as much as the offsets.
static_assert(sizeof(GcAchievementData) == 32);
static_assert(offsetof(GcAchievementData, percentCompleted) == 8 && offsetof(GcAchievementData, lastReportedSeconds) == 24);

struct GcAchievementDescriptionData
{
    String* identifier;
    String* title;
    Texture* m_Image;
    String* achievedDescription;
    String* unachievedDescription;
    int32_t hidden;
    int32_t points;
};
// Five 8-byte pointers take 40 bytes, and the two integers at 40 and 44 bring the record to 48
// without padding.
static_assert(sizeof(GcAchievementDescriptionData) == 48);
static_assert(offsetof(GcAchievementDescriptionData, hidden) == 40 && offsetof(GcAchievementDescriptionData, points) == 44);

struct GcScoreData
{
    String* leaderboardIdentifier;
    kavrin::Int64 value;
    int32_t dateSeconds;
    String* formattedValue;
    String* playerID;
    int32_t rank;
};
// Two gaps are part of this layout: 4 bytes after dateSeconds, so that formattedValue starts at
// 24, and 4 after rank, which ends at 44.
static_assert(sizeof(GcScoreData) == 48);
static_assert(offsetof(GcScoreData, value) == 8 && offsetof(GcScoreData, dateSeconds) == 16 && offsetof(GcScoreData, formattedValue) == 24 &&
              offsetof(GcScoreData, playerID) == 32 && offsetof(GcScoreData, rank) == 40);

struct GcUserProfileData
{
    String* alias;
    String* playerID;
    int32_t isFriend;
    Texture* image;
};
// isFriend ends at 20, and the next pointer is aligned to 24, which gives 32 bytes.
static_assert(sizeof(GcUserProfileData) == 32);
static_assert(offsetof(GcUserProfileData, isFriend) == 16 && offsetof(GcUserProfileData, image) == 24);

struct GcLeaderboard
{
    kavrin::Object header;
    intptr_t nativeLeaderboard;
    SocialLeaderboard* m_GenericLeaderboard;
};

// Pairs an answered leaderboard request with the application's callback (see GameCenterPlatform.cpp).
struct GcLeaderboardAnswer
{
    kavrin::Object header;
    // Set to null once the request has been answered, so that it is released a single time.
    GcLeaderboard* request;
    BoolCallback* callback;
};

// Has no state of its own; see GameCenterPlatformStatics.
struct GameCenterPlatform
{
    kavrin::Object header;
};

struct GameCenterPlatformStatics
{
    // Held here because the native sign-in call takes no callback argument. Cleared when the
    // answer arrives.
    BoolStringCallback* authenticateCallback;
    kavrin::ArrayOf<SocialAchievementDescription*>* achievementDescriptionCache;
    kavrin::ArrayOf<SocialUserProfile*>* friendsCache;
    kavrin::ArrayOf<SocialUserProfile*>* usersCache;
    // Held here for the same reason: the native reset call takes no arguments.
    BoolCallback* resetCallback;
    SocialLocalUser* localUser;
    // Requests started and not yet answered. The list also keeps each request reachable while
    // native code works on it.
    kavrin::List<GcLeaderboard*>* pendingLeaderboards;
};

// Conversions (each makes a new object).
SocialAchievement* GcAchievementData_ToSocialAchievement(GcAchievementData* self);
SocialAchievementDescription* GcAchievementDescriptionData_ToSocialAchievementDescription(GcAchievementDescriptionData* self);
SocialScore* GcScoreData_ToSocialScore(GcScoreData* self);
SocialUserProfile* GcUserProfileData_ToSocialUserProfile(GcUserProfileData* self);
// Takes the array pointer by reference, so callers pass the cache variable itself.
void GcUserProfileData_StoreInto(GcUserProfileData* self, kavrin::ArrayOf<SocialUserProfile*>*& array, int32_t number);

GcLeaderboard* GcLeaderboard_New(SocialLeaderboard* board);
void GcLeaderboard_StartLoad(GcLeaderboard* self, String* id, int32_t from, int32_t count, kavrin::ArrayOf<String*>* userIDs, int32_t userScope,
                             int32_t timeScope, kavrin::Object* callback);
bool GcLeaderboard_Loading(GcLeaderboard* self);
bool GcLeaderboard_Contains(GcLeaderboard* self, SocialLeaderboard* board);
void GcLeaderboard_Dispose(GcLeaderboard* self);
}

// Construction of the social data classes from C++ (what their script constructors do).
SocialAchievement* SocialAchievement_New(String* identifier, double percentCompleted, bool completed, bool hidden, DateTime lastReportedDate);
SocialAchievementDescription* SocialAchievementDescription_New(String* identifier, String* title, Texture* image, String* achievedDescription,
                                                               String* unachievedDescription, bool hidden, int32_t points);
SocialScore* SocialScore_New(String* leaderboardID, kavrin::Int64 value, String* userID, DateTime date, String* formattedValue, int32_t rank);
SocialScore* SocialScore_NewDefault(String* leaderboardID, kavrin::Int64 value);
SocialUserProfile* SocialUserProfile_New(String* userName, String* id, bool isFriend, int32_t state, Texture* image);
SocialLocalUser* SocialLocalUser_New();
SocialLeaderboard* SocialLeaderboard_New();

// 1970-01-01 00:00:00 plus whole seconds, as a date value.
DateTime DateFromUnixSeconds(int64_t seconds);
// The text form of a date ("yyyy-MM-dd HH:mm:ss").
std::string DateText(DateTime date);
}
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_SocialPlatforms_SocialAchievement);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SocialPlatforms_SocialAchievementDescription);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SocialPlatforms_SocialScore);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SocialPlatforms_SocialUserProfile);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SocialPlatforms_SocialLocalUser);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SocialPlatforms_SocialLeaderboard);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SocialPlatforms_ILocalUser);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SocialPlatforms_ISocialPlatform);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SocialPlatforms_BoolCallback);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SocialPlatforms_BoolStringCallback);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SocialPlatforms_AchievementsCallback);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SocialPlatforms_AchievementDescriptionsCallback);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SocialPlatforms_ScoresCallback);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SocialPlatforms_UserProfilesCallback);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SocialPlatforms_GameCenter_GcLeaderboard);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SocialPlatforms_GameCenter_GcLeaderboardAnswer);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SocialPlatforms_GameCenter_GameCenterPlatform);
KAVRIN_DECLARE_CLASS(ZolvaEngine_SocialPlatforms_GameCenter_List_GcLeaderboard);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Texture2D);
