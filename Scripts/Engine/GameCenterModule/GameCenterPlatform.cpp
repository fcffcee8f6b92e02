// GameCenterPlatform: the social platform over Game Center. Requests go to native code through
// bindings; native code reports every result by calling the static methods below by name, which
// convert the records, keep the caches and call the application's callbacks.
//
// An answered leaderboard request leaves pendingLeaderboards and releases its native request:
// the callback handed to native code is bound to a GcLeaderboardAnswer that does both before it
// calls the application's callback, so the list no longer grows with every request.

#include "Scripts/Engine/GameCenterModule/GameCenterModule.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"

#include <string>

namespace ZolvaEngine
{
namespace SocialPlatforms
{
namespace GameCenter
{
namespace
{
using StringArray = kavrin::ArrayOf<String*>;
using ProfileArray = kavrin::ArrayOf<SocialUserProfile*>;
using DescriptionArray = kavrin::ArrayOf<SocialAchievementDescription*>;

// Builds the full name a binding is looked up by. For example, LoadFriends with "System.Object"
// gives "ZolvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::LoadFriends(System.Object)".
// The member name and the parameter types are both part of the text, so a changed signature needs
// its string changed too.
#define GC_BINDING(Member, Params) "ZolvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform::" #Member "(" Params ")"
KAVRIN_EXTERN(GameCenterPlatform_Authenticate, GC_BINDING(Authenticate, ""), void());
KAVRIN_EXTERN(GameCenterPlatform_GetAuthenticated, GC_BINDING(GetAuthenticated, ""), bool());
KAVRIN_EXTERN(GameCenterPlatform_Internal_UserName, GC_BINDING(Internal_UserName, ""), String*());
KAVRIN_EXTERN(GameCenterPlatform_Internal_UserID, GC_BINDING(Internal_UserID, ""), String*());
KAVRIN_EXTERN(GameCenterPlatform_GetIsUnderage, GC_BINDING(GetIsUnderage, ""), bool());
KAVRIN_EXTERN(GameCenterPlatform_GetUserImage, GC_BINDING(GetUserImage, ""), Texture*());
// The callback travels to native code as a plain object and loses its static type. The methods
// that receive such objects back restore the type through CallbackAs.
KAVRIN_EXTERN(GameCenterPlatform_LoadFriends, GC_BINDING(LoadFriends, "System.Object"), void(kavrin::Object*));
KAVRIN_EXTERN(GameCenterPlatform_InternalLoadAchievementDescriptions, GC_BINDING(InternalLoadAchievementDescriptions, "System.Object"),
              void(kavrin::Object*));
KAVRIN_EXTERN(GameCenterPlatform_InternalLoadAchievements, GC_BINDING(InternalLoadAchievements, "System.Object"), void(kavrin::Object*));
KAVRIN_EXTERN(GameCenterPlatform_InternalReportProgress, GC_BINDING(InternalReportProgress, "System.String,System.Double,System.Object"),
              void(String*, double, kavrin::Object*));
KAVRIN_EXTERN(GameCenterPlatform_InternalReportScore, GC_BINDING(InternalReportScore, "System.Int64,System.String,System.Object"),
              void(kavrin::Int64, String*, kavrin::Object*));
KAVRIN_EXTERN(GameCenterPlatform_InternalLoadScores, GC_BINDING(InternalLoadScores, "System.String,System.Object"), void(String*, kavrin::Object*));
KAVRIN_EXTERN(GameCenterPlatform_Internal_ShowAchievementsUI, GC_BINDING(Internal_ShowAchievementsUI, ""), void());
KAVRIN_EXTERN(GameCenterPlatform_Internal_ShowLeaderboardUI, GC_BINDING(Internal_ShowLeaderboardUI, ""), void());
KAVRIN_EXTERN(GameCenterPlatform_Internal_LoadUsers, GC_BINDING(Internal_LoadUsers, "System.String[],System.Object"),
              void(StringArray*, kavrin::Object*));
KAVRIN_EXTERN(GameCenterPlatform_ResetAllAchievements, GC_BINDING(ResetAllAchievements, ""), void());
KAVRIN_EXTERN(GameCenterPlatform_ShowDefaultAchievementBanner, GC_BINDING(ShowDefaultAchievementBanner, "System.Boolean"), void(bool));
KAVRIN_EXTERN(GameCenterPlatform_ShowSpecificLeaderboardUI, GC_BINDING(ShowSpecificLeaderboardUI, "System.String,System.Int32"),
              void(String*, int32_t));
#undef GC_BINDING

// Single access point for the shared state. Callers fetch it at each use instead of keeping copies
// of its fields, which other methods replace.
GameCenterPlatformStatics* Statics()
{
    return kavrin::ClassStatics<GameCenterPlatformStatics>(ZolvaEngine_SocialPlatforms_GameCenter_GameCenterPlatform);
}

void GcPlatformLog(const std::string& text) { Debug_Log(reinterpret_cast<kavrin::Object*>(kavrin_string_new(text.c_str()))); }

template <class T>
T* NewArrayOf(kavrin::Class* elementClass, int32_t size)
{
    // The size must not be negative: the cast to an unsigned type would turn -1 into a huge
    // length. ClearCache refuses negative sizes before it gets here, and other callers pass 0 or
    // an array's length.
    return reinterpret_cast<T*>(kavrin_array_new(elementClass, static_cast<uintptr_t>(size)));
}

// A callback object native code hands back, as the delegate type it must be; another object is
// reported and not called (it would be called with arguments of another shape).
template <class T>
T* CallbackAs(kavrin::Object* callback, kavrin::Class* delegateClass, const char* member)
{
    // A null callback is legal and is not logged: the application asked for no answer.
    if (callback == nullptr)
        return nullptr;
    // Checks the runtime class, since the cast at the end is unchecked and would accept any
    // object.
    if (kavrin_object_isinst(callback, delegateClass) == nullptr)
    {
        GcPlatformLog(std::string("GameCenterPlatform.") + member + ": the callback is a " + kavrin_class_get_full_name(kavrin_object_get_class(callback)) +
                      ", not a " + kavrin_class_get_full_name(delegateClass));
        // A wrong type gives the same result as no callback, so callers need one null test for
        // both cases.
        return nullptr;
    }
    return reinterpret_cast<T*>(callback);
}

kavrin::Class* BoolCallbackClass() { return ZolvaEngine_SocialPlatforms_BoolCallback; }

// Accepts null, so callers can pass the result of CallbackAs, or an optional application callback,
// without a test of their own.
void CallBool(BoolCallback* callback, bool value)
{
    if (callback != nullptr)
        kavrin::InvokeDelegate<void>(&callback->base, value);
}

// ---- the class initialiser ----

void GameCenterPlatform_cctor()
{
    // The caches start as empty arrays rather than null, so a users or descriptions callback that
    // fires before any data was stored receives an array of length 0.
    GameCenterPlatformStatics* statics = Statics();
    statics->achievementDescriptionCache = NewArrayOf<DescriptionArray>(ZolvaEngine_SocialPlatforms_SocialAchievementDescription, 0);
    statics->friendsCache = NewArrayOf<ProfileArray>(ZolvaEngine_SocialPlatforms_SocialUserProfile, 0);
    statics->usersCache = NewArrayOf<ProfileArray>(ZolvaEngine_SocialPlatforms_SocialUserProfile, 0);
    statics->pendingLeaderboards =
        reinterpret_cast<kavrin::List<GcLeaderboard*>*>(kavrin_object_new(ZolvaEngine_SocialPlatforms_GameCenter_List_GcLeaderboard));
}

// ---- methods native code calls by name ----

void GameCenterPlatform_PopulateLocalUser()
{
    // The local user object is created once and then updated in place, so a reference the
    // application already holds sees the new values.
    GameCenterPlatformStatics* statics = Statics();
    if (statics->localUser == nullptr)
        statics->localUser = SocialLocalUser_New();
    SocialLocalUser* user = statics->localUser;
    // Each value comes from its own native call. The friends list is not touched here;
    // GameCenterPlatform_TriggerFriendsCallbackWrapper sets it.
    user->authenticated = GameCenterPlatform_GetAuthenticated();
    user->base.userName = GameCenterPlatform_Internal_UserName();
    user->base.id = GameCenterPlatform_Internal_UserID();
    user->underage = GameCenterPlatform_GetIsUnderage();
    user->base.image = GameCenterPlatform_GetUserImage();
}

// Ends a sign-in. The local user is refreshed first, and even when no callback is stored, so the
// application's callback already sees the new name, id and signed-in state.
void GameCenterPlatform_AuthenticateCallbackWrapper(int32_t result, String* error)
{
    GameCenterPlatform_PopulateLocalUser();
    GameCenterPlatformStatics* statics = Statics();
    BoolStringCallback* callback = statics->authenticateCallback;
    if (callback == nullptr)
        return;
    // Cleared before the call, so a sign-in started by the callback keeps its own callback.
    statics->authenticateCallback = nullptr;
    // Native code reports the result as an integer, and only 1 counts as success; 0, 2 or -1 reach
    // the callback as false. The error text is passed on unchanged.
    kavrin::InvokeDelegate<void>(&callback->base, result == 1, error);
}

// Replaces a cache by a new array of that size unless it has that size already.
template <class T>
void ClearCache(T*& cache, kavrin::Class* elementClass, int32_t size, const char* member)
{
    // Must come before the comparison below, where the cast to unsigned would make -1 look like
    // 4294967295.
    if (size < 0)
    {
        GcPlatformLog(std::string("GameCenterPlatform.") + member + ": refused the size " + std::to_string(size));
        return;
    }
    // With a cache of length 5, size 5 keeps the same array and size 8 makes a new one. A new
    // array leaves the old one intact for whoever still holds it, such as the local user's friends
    // field.
    if (cache == nullptr || cache->length != static_cast<uint32_t>(size))
        cache = NewArrayOf<T>(elementClass, size);
}

// First step of delivering descriptions: this call sizes the cache, SetAchievementDescription and
// SetAchievementDescriptionImage fill it by index, and TriggerAchievementDescriptionCallback hands
// it out.
void GameCenterPlatform_ClearAchievementDescriptions(int32_t size)
{
    ClearCache(Statics()->achievementDescriptionCache, ZolvaEngine_SocialPlatforms_SocialAchievementDescription, size, "ClearAchievementDescriptions");
}

// The record arrives by value and is converted to a new object, so the cache keeps no pointer to
// the parameter. A slot that is already filled is overwritten.
void GameCenterPlatform_SetAchievementDescription(GcAchievementDescriptionData data, int32_t number)
{
    DescriptionArray* cache = Statics()->achievementDescriptionCache;
    // The negative test precedes the cast to unsigned, and the null test precedes the read of the
    // length. With a cache of length 3, numbers 0 to 2 are accepted.
    if (cache == nullptr || number < 0 || static_cast<uint32_t>(number) >= cache->length)
        kavrin_raise_index_out_of_range();
    (*cache)[number] = GcAchievementDescriptionData_ToSocialAchievementDescription(&data);
}

// Needs the description to be stored first, because the image is a field of that object. Unlike
// SetAchievementDescription, a bad index is logged and ignored: a lost image does not stop the
// rest of the delivery.
void GameCenterPlatform_SetAchievementDescriptionImage(Texture* texture, int32_t number)
{
    DescriptionArray* cache = Statics()->achievementDescriptionCache;
    const uint32_t length = cache ? cache->length : 0;
    // The length is 0 for a missing cache, so any index fails the second test and the array is not
    // read.
    if (number < 0 || static_cast<uint32_t>(number) >= length || (*cache)[number] == nullptr)
    {
        GcPlatformLog("Game Center: no achievement description " + std::to_string(number) + " for its image (" + std::to_string(length) +
                      " descriptions)");
        return;
    }
    (*cache)[number]->image = texture;
}

// Last step of the delivery. An empty cache is logged, but the callback still runs, so the
// application gets an answer either way.
void GameCenterPlatform_TriggerAchievementDescriptionCallback(kavrin::Object* callbackObject)
{
    auto* callback = CallbackAs<AchievementDescriptionsCallback>(callbackObject, ZolvaEngine_SocialPlatforms_AchievementDescriptionsCallback,
                                                                 "TriggerAchievementDescriptionCallback");
    if (callback == nullptr)
        return;
    DescriptionArray* cache = Statics()->achievementDescriptionCache;
    if (cache == nullptr || cache->length == 0)
        GcPlatformLog("Game Center: no achievement descriptions were returned");
    // The application receives the cache array itself, not a copy. A later delivery of the same
    // size writes into that same array.
    kavrin::InvokeDelegate<void>(&callback->base, cache);
}

// Achievements are not cached: each answer is converted into a new array that goes straight to the
// callback.
void GameCenterPlatform_AchievementCallbackWrapper(kavrin::Object* callbackObject, kavrin::ArrayOf<GcAchievementData>* result)
{
    auto* callback = CallbackAs<AchievementsCallback>(callbackObject, ZolvaEngine_SocialPlatforms_AchievementsCallback, "AchievementCallbackWrapper");
    // Left before converting anything, since without a callback nobody would receive the objects.
    if (callback == nullptr)
        return;
    // A null result is treated as an empty one, so the callback receives an array of length 0 and
    // not null.
    const uint32_t count = result ? result->length : 0;
    if (count == 0)
        GcPlatformLog("Game Center: no achievements were returned");
    auto* achievements = NewArrayOf<kavrin::ArrayOf<SocialAchievement*>>(ZolvaEngine_SocialPlatforms_SocialAchievement, static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i)
        (*achievements)[i] = GcAchievementData_ToSocialAchievement(&(*result)[i]);
    kavrin::InvokeDelegate<void>(&callback->base, achievements);
}

// Final step of a progress report; callback is the object that was given to
// GameCenterPlatform_InternalReportProgress. The member name passed along is used only in the log
// line for a wrong type.
void GameCenterPlatform_ProgressCallbackWrapper(kavrin::Object* callback, bool success)
{
    CallBool(CallbackAs<BoolCallback>(callback, BoolCallbackClass(), "ProgressCallbackWrapper"), success);
}

void GameCenterPlatform_ScoreCallbackWrapper(kavrin::Object* callback, bool success)
{
    CallBool(CallbackAs<BoolCallback>(callback, BoolCallbackClass(), "ScoreCallbackWrapper"), success);
}

// The delegate built in GameCenterPlatform_RequestLeaderboardScores is a BoolCallback too, so it
// passes the class check. Invoking it runs GcLeaderboardAnswer_Answer, which in turn calls the
// application.
void GameCenterPlatform_LeaderboardCallbackWrapper(kavrin::Object* callback, bool success)
{
    CallBool(CallbackAs<BoolCallback>(callback, BoolCallbackClass(), "LeaderboardCallbackWrapper"), success);
}

// Works like the achievements wrapper: a null result becomes an empty array, and each record
// becomes a new SocialScore at the same index, so the order of the native answer is kept.
void GameCenterPlatform_ScoreLoaderCallbackWrapper(kavrin::Object* callbackObject, kavrin::ArrayOf<GcScoreData>* result)
{
    auto* callback = CallbackAs<ScoresCallback>(callbackObject, ZolvaEngine_SocialPlatforms_ScoresCallback, "ScoreLoaderCallbackWrapper");
    if (callback == nullptr)
        return;
    const uint32_t count = result ? result->length : 0;
    auto* scores = NewArrayOf<kavrin::ArrayOf<SocialScore*>>(ZolvaEngine_SocialPlatforms_SocialScore, static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i)
        (*scores)[i] = GcScoreData_ToSocialScore(&(*result)[i]);
    kavrin::InvokeDelegate<void>(&callback->base, scores);
}

// Native code passes only the result here; the callback is the one
// GameCenterPlatform_ResetAchievements stored.
void GameCenterPlatform_TriggerResetAchievementCallback(bool result)
{
    CallBool(Statics()->resetCallback, result);
}

// Sizes the friends cache before SetFriends and SetFriendImage fill it by index.
// TriggerFriendsCallbackWrapper then publishes it.
void GameCenterPlatform_ClearFriends(int32_t size)
{
    ClearCache(Statics()->friendsCache, ZolvaEngine_SocialPlatforms_SocialUserProfile, size, "ClearFriends");
}

// The same sequence for users: ClearUsers, SetUser, SetUserImage, then
// TriggerUsersCallbackWrapper. The two caches are separate, so loading users leaves the friends
// list alone.
void GameCenterPlatform_ClearUsers(int32_t size)
{
    ClearCache(Statics()->usersCache, ZolvaEngine_SocialPlatforms_SocialUserProfile, size, "ClearUsers");
}

void GameCenterPlatform_SetFriends(GcUserProfileData data, int32_t number) { GcUserProfileData_StoreInto(&data, Statics()->friendsCache, number); }
void GameCenterPlatform_SetUser(GcUserProfileData data, int32_t number) { GcUserProfileData_StoreInto(&data, Statics()->usersCache, number); }

// Shared by the friend and user image setters. An image that cannot be placed is logged and
// dropped, so one bad index does not end the delivery.
void GameCenterPlatform_SafeSetUserImage(ProfileArray*& array, Texture* texture, int32_t number)
{
    const uint32_t length = array ? array->length : 0;
    // For a list of 4 users, 0 to 3 pass and 4 is refused. A missing array counts as length 0 and
    // refuses every index.
    if (number < 0 || static_cast<uint32_t>(number) >= length)
    {
        GcPlatformLog("Game Center: could not store the image of user " + std::to_string(number));
        GcPlatformLog("Game Center: the user list holds " + std::to_string(length) + " users");
        return;
    }
    // An index within range can still be an empty slot, because ClearCache makes the array before
    // the profiles arrive.
    if ((*array)[number] == nullptr)
    {
        GcPlatformLog("Game Center: user " + std::to_string(number) + " has no profile for its image");
        return;
    }
    (*array)[number]->image = texture;
}

void GameCenterPlatform_SetFriendImage(Texture* texture, int32_t number) { GameCenterPlatform_SafeSetUserImage(Statics()->friendsCache, texture, number); }
void GameCenterPlatform_SetUserImage(Texture* texture, int32_t number) { GameCenterPlatform_SafeSetUserImage(Statics()->usersCache, texture, number); }

// Makes the loaded friends visible before telling the application, so a callback that reads the
// local user's friends finds the new list.
void GameCenterPlatform_TriggerFriendsCallbackWrapper(kavrin::Object* callback, int32_t result)
{
    GameCenterPlatformStatics* statics = Statics();
    if (statics->friendsCache != nullptr)
    {
        // Friends may arrive before anything else has asked for the local user, so it is created
        // on demand here as well.
        if (statics->localUser == nullptr)
            statics->localUser = SocialLocalUser_New();
        // Shares the array. If ClearFriends later makes a new one, the local user keeps the old
        // list until this line runs again.
        statics->localUser->friends = statics->friendsCache;
    }
    // As with sign-in, only the value 1 means success. The friends were attached above whatever
    // the result is.
    CallBool(CallbackAs<BoolCallback>(callback, BoolCallbackClass(), "TriggerFriendsCallbackWrapper"), result == 1);
}

// Hands out the users cache as it is; unlike the friends list, it is not attached to the local
// user.
void GameCenterPlatform_TriggerUsersCallbackWrapper(kavrin::Object* callbackObject)
{
    auto* callback = CallbackAs<UserProfilesCallback>(callbackObject, ZolvaEngine_SocialPlatforms_UserProfilesCallback, "TriggerUsersCallbackWrapper");
    if (callback != nullptr)
        kavrin::InvokeDelegate<void>(&callback->base, Statics()->usersCache);
}

// ---- the social platform ----

SocialLocalUser* GameCenterPlatform_LocalUserOf(GameCenterPlatform*)
{
    // Returns a usable object even before sign-in: a newly made local user stands in until real
    // values can be fetched.
    GameCenterPlatformStatics* statics = Statics();
    if (statics->localUser == nullptr)
        statics->localUser = SocialLocalUser_New();
    // Refreshes only when native code reports a signed-in player and the stored id is still the
    // default "0". Once a real id is stored, later calls skip the five native queries that
    // PopulateLocalUser makes.
    if (GameCenterPlatform_GetAuthenticated() && kavrin_string_equal(statics->localUser->base.id, kavrin_string_new(kDefaultUserID)))
        GameCenterPlatform_PopulateLocalUser();
    return statics->localUser;
}

// The local user through the local-user interface.
kavrin::Object* GameCenterPlatform_GetLocalUser(GameCenterPlatform* self) { return &GameCenterPlatform_LocalUserOf(self)->base.header; }

// Guard used at the start of most requests. It fetches the local user first, which may refresh it,
// and then reads the signed-in state, so the state read is the refreshed one.
bool GameCenterPlatform_RequireSignedIn(GameCenterPlatform* self)
{
    // The lookup by name runs once and is kept in a static. The call goes through the interface
    // method, so the user object's own implementation gives the answer.
    static kavrin::Method* authenticated = kavrin_class_get_method_from_name(ZolvaEngine_SocialPlatforms_ILocalUser, "get_authenticated", 0);
    if (kavrin::CallVirtual<bool>(authenticated, GameCenterPlatform_GetLocalUser(self)))
        return true;
    GcPlatformLog("Game Center: the local user is not signed in");
    return false;
}

void GameCenterPlatform_AuthenticateUser(GameCenterPlatform*, kavrin::Object*, BoolStringCallback* callback)
{
    // Stored before the native call, so an answer that comes back while that call is still running
    // finds it. The user argument is not used: sign-in concerns the device's player.
    Statics()->authenticateCallback = callback;
    GameCenterPlatform_Authenticate();
}

void GameCenterPlatform_LoadFriendsOf(GameCenterPlatform* self, kavrin::Object*, BoolCallback* callback)
{
    // When signed out, the callback is called with false before this method returns, so callers
    // must be ready for an answer during the call itself.
    if (!GameCenterPlatform_RequireSignedIn(self))
    {
        CallBool(callback, false);
        return;
    }
    // From here the callback is in native hands. It comes back as a plain object, for which
    // TriggerFriendsCallbackWrapper is the receiver.
    GameCenterPlatform_LoadFriends(reinterpret_cast<kavrin::Object*>(callback));
}

// When signed out, the callback receives an empty array and not null, so the application can loop
// over the result without a test. The cache is not used for this, so earlier descriptions stay
// where they are.
void GameCenterPlatform_RequestAchievementDescriptions(GameCenterPlatform* self, AchievementDescriptionsCallback* callback)
{
    if (!GameCenterPlatform_RequireSignedIn(self))
    {
        if (callback != nullptr)
            kavrin::InvokeDelegate<void>(&callback->base, NewArrayOf<DescriptionArray>(ZolvaEngine_SocialPlatforms_SocialAchievementDescription, 0));
        return;
    }
    GameCenterPlatform_InternalLoadAchievementDescriptions(reinterpret_cast<kavrin::Object*>(callback));
}

void GameCenterPlatform_RequestAchievements(GameCenterPlatform* self, AchievementsCallback* callback)
{
    // Same rule as for descriptions: a signed-out player gives an immediate answer with an empty
    // array, and native code is not called.
    if (!GameCenterPlatform_RequireSignedIn(self))
    {
        if (callback != nullptr)
            kavrin::InvokeDelegate<void>(&callback->base,
                                         NewArrayOf<kavrin::ArrayOf<SocialAchievement*>>(ZolvaEngine_SocialPlatforms_SocialAchievement, 0));
        return;
    }
    GameCenterPlatform_InternalLoadAchievements(reinterpret_cast<kavrin::Object*>(callback));
}

// The id and progress go to native code unchecked and unscaled. The callback receives false at
// once when signed out, and otherwise the result native code reports.
void GameCenterPlatform_ReportAchievementProgress(GameCenterPlatform* self, String* id, double progress, BoolCallback* callback)
{
    if (!GameCenterPlatform_RequireSignedIn(self))
    {
        CallBool(callback, false);
        return;
    }
    GameCenterPlatform_InternalReportProgress(id, progress, reinterpret_cast<kavrin::Object*>(callback));
}

// Note the order of arguments: score first, then board, matching the binding's Int64 and String
// parameters.
void GameCenterPlatform_ReportLeaderboardScore(GameCenterPlatform* self, kavrin::Int64 score, String* board, BoolCallback* callback)
{
    if (!GameCenterPlatform_RequireSignedIn(self))
    {
        CallBool(callback, false);
        return;
    }
    GameCenterPlatform_InternalReportScore(score, board, reinterpret_cast<kavrin::Object*>(callback));
}

// Loads scores by leaderboard id alone. For a range, a time scope or chosen users,
// GameCenterPlatform_RequestLeaderboardScores is the method that passes them on.
void GameCenterPlatform_RequestScores(GameCenterPlatform* self, String* leaderboardID, ScoresCallback* callback)
{
    if (!GameCenterPlatform_RequireSignedIn(self))
    {
        if (callback != nullptr)
            kavrin::InvokeDelegate<void>(&callback->base, NewArrayOf<kavrin::ArrayOf<SocialScore*>>(ZolvaEngine_SocialPlatforms_SocialScore, 0));
        return;
    }
    GameCenterPlatform_InternalLoadScores(leaderboardID, reinterpret_cast<kavrin::Object*>(callback));
}

// ---- leaderboard requests ----

void GcLeaderboardAnswer_Answer(GcLeaderboardAnswer* self, bool success)
{
    // The request is answered: it leaves the pending list and lets its native request go.
    if (GcLeaderboard* request = self->request)
    {
        // The request leaves the list before it is disposed, so
        // GameCenterPlatform_IsLeaderboardLoading cannot come across a request whose native side
        // is gone.
        kavrin::List<GcLeaderboard*>* pending = Statics()->pendingLeaderboards;
        for (int32_t i = 0; pending != nullptr && i < pending->_size; ++i)
            if (kavrin::list_detail::Items(pending)[i] == request)
            {
                // Each request is added once, so the search can stop at the first match. Stopping
                // also avoids going on with an index that the removal has shifted.
                kavrin::list_detail::RemoveAt(pending, i);
                break;
            }
        // Cleared before the dispose, so a second answer skips this whole block and cannot release
        // the request twice.
        self->request = nullptr;
        GcLeaderboard_Dispose(request);
    }
    // Comes last, so the application's callback already sees the pending count without this
    // request and can start a new one for the same board.
    CallBool(self->callback, success);
}

// Keeps the two objects together for the time native code is working. The callback may be null,
// which CallBool accepts.
void GcLeaderboardAnswer_ctor(GcLeaderboardAnswer* self, GcLeaderboard* request, BoolCallback* callback)
{
    self->request = request;
    self->callback = callback;
}

// Starts a load for a board. The request is made and listed, an answer object is bound to it, and
// only then is native code started with a delegate to that answer object.
void GameCenterPlatform_RequestLeaderboardScores(GameCenterPlatform* self, kavrin::Object* board, BoolCallback* callback)
{
    if (!GameCenterPlatform_RequireSignedIn(self))
    {
        CallBool(callback, false);
        return;
    }
    // The parameter is any leaderboard object, but the fields read below exist only in
    // SocialLeaderboard, hence the checked cast. A null board gets its own error afterwards.
    auto* leaderboard = reinterpret_cast<SocialLeaderboard*>(kavrin_object_castclass(board, ZolvaEngine_SocialPlatforms_SocialLeaderboard));
    if (leaderboard == nullptr)
        kavrin_raise_argument_null("board");
    GcLeaderboard* request = GcLeaderboard_New(leaderboard);
    // Listed before the load starts. If the answer came during the start call and the request were
    // added afterwards, it would stay in the list for good.
    kavrin::list_detail::Add(Statics()->pendingLeaderboards, request);

    auto* answer = reinterpret_cast<GcLeaderboardAnswer*>(kavrin_object_new(ZolvaEngine_SocialPlatforms_GameCenter_GcLeaderboardAnswer));
    GcLeaderboardAnswer_ctor(answer, request, callback);
    // Found by name and argument count, so the registered name "Answer" and its single parameter
    // must stay as they are. The static keeps the result for later requests.
    static kavrin::Method* answerMethod = kavrin_class_get_method_from_name(ZolvaEngine_SocialPlatforms_GameCenter_GcLeaderboardAnswer, "Answer", 1);
    // The delegate targets the answer object, so holding the delegate is enough to reach both the
    // request and the application's callback.
    kavrin::Object* answered = kavrin_delegate_new(ZolvaEngine_SocialPlatforms_BoolCallback, &answer->header, answerMethod);

    // An empty filter is turned into null, so native code sees one form for "no particular users".
    // An array of two ids is passed on unchanged.
    StringArray* userIDs = leaderboard->userIDs != nullptr && leaderboard->userIDs->length > 0 ? leaderboard->userIDs : nullptr;
    // The settings are read from the board now; changing its range or scopes after this call does
    // not alter the arguments already passed.
    GcLeaderboard_StartLoad(request, leaderboard->id, leaderboard->range.from, leaderboard->range.count, userIDs, leaderboard->userScope,
                            leaderboard->timeScope, answered);
}

// Searches the pending requests for the one made for this board. Since answered requests are
// removed from the list, a board whose load is finished gives false.
bool GameCenterPlatform_IsLeaderboardLoading(GameCenterPlatform* self, kavrin::Object* board)
{
    if (!GameCenterPlatform_RequireSignedIn(self))
        return false;
    auto* leaderboard = reinterpret_cast<SocialLeaderboard*>(kavrin_object_castclass(board, ZolvaEngine_SocialPlatforms_SocialLeaderboard));
    kavrin::List<GcLeaderboard*>* pending = Statics()->pendingLeaderboards;
    for (int32_t i = 0; i < pending->_size; ++i)
    {
        GcLeaderboard* request = kavrin::list_detail::Items(pending)[i];
        // The first matching request decides. With two requests pending for one board, the older
        // one is asked, because new requests are added at the end.
        if (GcLeaderboard_Contains(request, leaderboard))
            return GcLeaderboard_Loading(request);
    }
    return false;
}

// Counts requests still waiting for an answer: two started and one answered gives 1.
int32_t GameCenterPlatform_GetPendingLeaderboardCount() { return Statics()->pendingLeaderboards->_size; }

// ---- screens, banner, reset, users ----

void GameCenterPlatform_OpenAchievementsView(GameCenterPlatform* self)
{
    // When signed out, the only effect is the log line from RequireSignedIn; there is no callback
    // through which to tell the caller.
    if (GameCenterPlatform_RequireSignedIn(self))
        GameCenterPlatform_Internal_ShowAchievementsUI();
}

void GameCenterPlatform_OpenLeaderboardView(GameCenterPlatform* self)
{
    if (GameCenterPlatform_RequireSignedIn(self))
        GameCenterPlatform_Internal_ShowLeaderboardUI();
}

void GameCenterPlatform_OpenLeaderboardViewOf(GameCenterPlatform*, String* leaderboardID, int32_t timeScope)
{
    GameCenterPlatform_ShowSpecificLeaderboardUI(leaderboardID, timeScope);
}

void GameCenterPlatform_SetAchievementBannerEnabled(GameCenterPlatform*, bool value) { GameCenterPlatform_ShowDefaultAchievementBanner(value); }

void GameCenterPlatform_ResetAchievements(GameCenterPlatform*, BoolCallback* callback)
{
    // Stored first, so a result reported during the native call already finds it. A later reset
    // request replaces the callback.
    Statics()->resetCallback = callback;
    GameCenterPlatform_ResetAllAchievements();
}

void GameCenterPlatform_RequestUsers(GameCenterPlatform* self, StringArray* userIDs, UserProfilesCallback* callback)
{
    // When signed out, the answer is a new empty array and not the users cache, which may hold
    // profiles from an earlier request.
    if (!GameCenterPlatform_RequireSignedIn(self))
    {
        if (callback != nullptr)
            kavrin::InvokeDelegate<void>(&callback->base, NewArrayOf<ProfileArray>(ZolvaEngine_SocialPlatforms_SocialUserProfile, 0));
        return;
    }
    GameCenterPlatform_Internal_LoadUsers(userIDs, reinterpret_cast<kavrin::Object*>(callback));
}

SocialLeaderboard* GameCenterPlatform_NewSocialLeaderboard(GameCenterPlatform*) { return SocialLeaderboard_New(); }
// Builds an achievement with the placeholder identifier "unknown", 0 percent, both flags false and
// a zero date; the application is expected to fill in its own identifier.
SocialAchievement* GameCenterPlatform_NewSocialAchievement(GameCenterPlatform*)
{
    return SocialAchievement_New(kavrin_string_new(kDefaultAchievementIdentifier), 0.0, false, false, DateTime{});
}

// Nothing to set up for an instance: the shared state is prepared by GameCenterPlatform_cctor.
void GameCenterPlatform_ctor(GameCenterPlatform*) {}

// The one-argument sign-in: the application's bool callback behind a (bool, string) callback
// that drops the text, handed to the first form through the social-platform interface.
struct GcAuthenticateAdapter
{
    // First member, because its address is passed as the delegate's target in
    // GameCenterPlatform_AuthenticateUserBool.
    kavrin::Object header;
    BoolCallback* callback;
};

// Takes two arguments after self, as a BoolStringCallback does. The error text is dropped, since
// the wrapped callback has no place for it.
void GcAuthenticateAdapter_Invoke(GcAuthenticateAdapter* self, bool success, String*) { CallBool(self->callback, success); }
}

// Declared outside the unnamed namespace because the body follows later, in a reopened namespace,
// once the adapter's class has been declared at file scope.
void GameCenterPlatform_AuthenticateUserBool(GameCenterPlatform* self, kavrin::Object* user, BoolCallback* callback);
}
}
}

// Must stay outside the namespaces and ahead of the function below, which uses this class handle
// to create the adapter.
KAVRIN_DECLARE_CLASS(ZolvaEngine_SocialPlatforms_GameCenter_GcAuthenticateAdapter);

namespace ZolvaEngine
{
namespace SocialPlatforms
{
namespace GameCenter
{
void GameCenterPlatform_AuthenticateUserBool(GameCenterPlatform* self, kavrin::Object* user, BoolCallback* callback)
{
    // One adapter is made for each call, so sign-ins with different callbacks do not share state.
    // A null callback is still wrapped, and CallBool ignores it when the answer comes.
    auto* adapter = reinterpret_cast<GcAuthenticateAdapter*>(kavrin_object_new(ZolvaEngine_SocialPlatforms_GameCenter_GcAuthenticateAdapter));
    adapter->callback = callback;
    // The argument count 2 must match the registered Invoke(success, error).
    static kavrin::Method* invoke = kavrin_class_get_method_from_name(ZolvaEngine_SocialPlatforms_GameCenter_GcAuthenticateAdapter, "Invoke", 2);
    kavrin::Object* wrapped = kavrin_delegate_new(ZolvaEngine_SocialPlatforms_BoolStringCallback, &adapter->header, invoke);
    // Looked up on the interface, where AuthenticateUser has one form. The platform class has two
    // overloads with two parameters each, which name and count alone could not tell apart.
    static kavrin::Method* authenticateUser = kavrin_class_get_method_from_name(ZolvaEngine_SocialPlatforms_ISocialPlatform, "AuthenticateUser", 2);
    // Dispatched through the interface, so a class that overrides AuthenticateUser also receives
    // sign-ins made with the one-argument callback. The default implementation stores the wrapped
    // delegate and starts the native sign-in.
    kavrin::CallVirtual<void>(authenticateUser, &self->header, user, wrapped);
}
}
}
}

using namespace ZolvaEngine;
using namespace ZolvaEngine::SocialPlatforms;
using namespace ZolvaEngine::SocialPlatforms::GameCenter;

// Gives the runtime a list class whose elements are references to GcLeaderboard;
// GameCenterPlatform_cctor creates pendingLeaderboards from it.
KAVRIN_LIST_INSTANCE(ZolvaEngine_SocialPlatforms_GameCenter_List_GcLeaderboard, GcLeaderboard*, "ZolvaEngine.SocialPlatforms.GameCenter.GcLeaderboard",
                     kGameCenterModuleAssembly)

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_SocialPlatforms_ISocialPlatform, kGameCenterModuleAssembly, "public interface ZolvaEngine.SocialPlatforms.ISocialPlatform")
    KAVRIN_ABSTRACT("public abstract void AuthenticateUser(ZolvaEngine.SocialPlatforms.ILocalUser user, ZolvaEngine.SocialPlatforms.BoolStringCallback callback)")
    KAVRIN_ABSTRACT("public abstract ZolvaEngine.SocialPlatforms.ILocalUser GetLocalUser()")
    KAVRIN_ABSTRACT("public abstract void ReportAchievementProgress(string id, double progress, ZolvaEngine.SocialPlatforms.BoolCallback callback)")
    KAVRIN_ABSTRACT("public abstract void ReportLeaderboardScore(long score, string board, ZolvaEngine.SocialPlatforms.BoolCallback callback)")
    KAVRIN_ABSTRACT("public abstract void OpenAchievementsView()")
    KAVRIN_ABSTRACT("public abstract void OpenLeaderboardView()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_SocialPlatforms_GameCenter_GcLeaderboardAnswer, GcLeaderboardAnswer, kGameCenterModuleAssembly,
                   "internal sealed class ZolvaEngine.SocialPlatforms.GameCenter.GcLeaderboardAnswer")
    KAVRIN_FIELD(request, "private")
    KAVRIN_FIELD(callback, "private")
    KAVRIN_METHOD(GcLeaderboardAnswer_ctor, "public .ctor(request, callback)")
    KAVRIN_METHOD(GcLeaderboardAnswer_Answer, "public Answer(success)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_SocialPlatforms_GameCenter_GcAuthenticateAdapter, GcAuthenticateAdapter, kGameCenterModuleAssembly,
                   "internal sealed class ZolvaEngine.SocialPlatforms.GameCenter.GcAuthenticateAdapter")
    KAVRIN_FIELD(callback, "private")
    KAVRIN_METHOD(GcAuthenticateAdapter_Invoke, "public Invoke(success, error)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_SocialPlatforms_GameCenter_GameCenterPlatform, GameCenterPlatform, kGameCenterModuleAssembly,
                   "public class ZolvaEngine.SocialPlatforms.GameCenter.GameCenterPlatform : ZolvaEngine.SocialPlatforms.ISocialPlatform")
    KAVRIN_STATICS(GameCenterPlatformStatics)
    KAVRIN_STATIC_FIELD(authenticateCallback, "private static")
    KAVRIN_STATIC_FIELD(achievementDescriptionCache, "private static")
    KAVRIN_STATIC_FIELD(friendsCache, "private static")
    KAVRIN_STATIC_FIELD(usersCache, "private static")
    KAVRIN_STATIC_FIELD(resetCallback, "private static")
    KAVRIN_STATIC_FIELD(localUser, "private static")
    KAVRIN_STATIC_FIELD(pendingLeaderboards, "private static")
    KAVRIN_METHOD(GameCenterPlatform_cctor, "private static .cctor()")
    KAVRIN_METHOD(GameCenterPlatform_ctor, "public .ctor()")
    // bindings
    KAVRIN_METHOD(GameCenterPlatform_Authenticate, "internal static Authenticate()")
    KAVRIN_METHOD(GameCenterPlatform_GetAuthenticated, "internal static GetAuthenticated()")
    KAVRIN_METHOD(GameCenterPlatform_Internal_UserName, "internal static Internal_UserName()")
    KAVRIN_METHOD(GameCenterPlatform_Internal_UserID, "internal static Internal_UserID()")
    KAVRIN_METHOD(GameCenterPlatform_GetIsUnderage, "internal static GetIsUnderage()")
    KAVRIN_METHOD(GameCenterPlatform_GetUserImage, "internal static ZolvaEngine.Texture2D GetUserImage()")
    KAVRIN_METHOD(GameCenterPlatform_LoadFriends, "internal static LoadFriends(callback)")
    KAVRIN_METHOD(GameCenterPlatform_InternalLoadAchievementDescriptions, "internal static InternalLoadAchievementDescriptions(callback)")
    KAVRIN_METHOD(GameCenterPlatform_InternalLoadAchievements, "internal static InternalLoadAchievements(callback)")
    KAVRIN_METHOD(GameCenterPlatform_InternalReportProgress, "internal static InternalReportProgress(id, progress, callback)")
    KAVRIN_METHOD(GameCenterPlatform_InternalReportScore, "internal static InternalReportScore(score, category, callback)")
    KAVRIN_METHOD(GameCenterPlatform_InternalLoadScores, "internal static InternalLoadScores(category, callback)")
    KAVRIN_METHOD(GameCenterPlatform_Internal_ShowAchievementsUI, "internal static Internal_ShowAchievementsUI()")
    KAVRIN_METHOD(GameCenterPlatform_Internal_ShowLeaderboardUI, "internal static Internal_ShowLeaderboardUI()")
    KAVRIN_METHOD(GameCenterPlatform_Internal_LoadUsers, "internal static Internal_LoadUsers(userIds, callback)")
    KAVRIN_METHOD(GameCenterPlatform_ResetAllAchievements, "internal static ResetAllAchievements()")
    KAVRIN_METHOD(GameCenterPlatform_ShowDefaultAchievementBanner, "internal static ShowDefaultAchievementBanner(value)")
    KAVRIN_METHOD(GameCenterPlatform_ShowSpecificLeaderboardUI, "internal static ShowSpecificLeaderboardUI(leaderboardID, timeScope)")
    // methods native code calls by name
    KAVRIN_METHOD(GameCenterPlatform_AuthenticateCallbackWrapper, "private static AuthenticateCallbackWrapper(result, error)")
    KAVRIN_METHOD(GameCenterPlatform_PopulateLocalUser, "private static PopulateLocalUser()")
    KAVRIN_METHOD(GameCenterPlatform_ClearAchievementDescriptions, "private static ClearAchievementDescriptions(size)")
    KAVRIN_METHOD(GameCenterPlatform_SetAchievementDescription, "private static SetAchievementDescription(data, number)")
    KAVRIN_METHOD(GameCenterPlatform_SetAchievementDescriptionImage,
                  "private static SetAchievementDescriptionImage(ZolvaEngine.Texture2D texture, number)")
    KAVRIN_METHOD(GameCenterPlatform_TriggerAchievementDescriptionCallback, "private static TriggerAchievementDescriptionCallback(callback)")
    KAVRIN_METHOD(GameCenterPlatform_AchievementCallbackWrapper, "private static AchievementCallbackWrapper(callback, result)")
    KAVRIN_METHOD(GameCenterPlatform_ProgressCallbackWrapper, "private static ProgressCallbackWrapper(callback, success)")
    KAVRIN_METHOD(GameCenterPlatform_ScoreCallbackWrapper, "private static ScoreCallbackWrapper(callback, success)")
    KAVRIN_METHOD(GameCenterPlatform_LeaderboardCallbackWrapper, "private static LeaderboardCallbackWrapper(callback, success)")
    KAVRIN_METHOD(GameCenterPlatform_ScoreLoaderCallbackWrapper, "private static ScoreLoaderCallbackWrapper(callback, result)")
    KAVRIN_METHOD(GameCenterPlatform_TriggerResetAchievementCallback, "private static TriggerResetAchievementCallback(result)")
    KAVRIN_METHOD(GameCenterPlatform_ClearFriends, "private static ClearFriends(size)")
    KAVRIN_METHOD(GameCenterPlatform_ClearUsers, "private static ClearUsers(size)")
    KAVRIN_METHOD(GameCenterPlatform_SetFriends, "private static SetFriends(data, number)")
    KAVRIN_METHOD(GameCenterPlatform_SetUser, "private static SetUser(data, number)")
    KAVRIN_METHOD(GameCenterPlatform_SetFriendImage, "private static SetFriendImage(ZolvaEngine.Texture2D texture, number)")
    KAVRIN_METHOD(GameCenterPlatform_SetUserImage, "private static SetUserImage(ZolvaEngine.Texture2D texture, number)")
    KAVRIN_METHOD(GameCenterPlatform_SafeSetUserImage, "private static SafeSetUserImage(ref array, ZolvaEngine.Texture2D texture, number)")
    KAVRIN_METHOD(GameCenterPlatform_TriggerFriendsCallbackWrapper, "private static TriggerFriendsCallbackWrapper(callback, result)")
    KAVRIN_METHOD(GameCenterPlatform_TriggerUsersCallbackWrapper, "private static TriggerUsersCallbackWrapper(callback)")
    // the social platform
    KAVRIN_METHOD(GameCenterPlatform_AuthenticateUser, "public virtual AuthenticateUser(ZolvaEngine.SocialPlatforms.ILocalUser user, callback)")
    KAVRIN_METHOD(GameCenterPlatform_AuthenticateUserBool, "public AuthenticateUser(ZolvaEngine.SocialPlatforms.ILocalUser user, boolCallback)")
    KAVRIN_METHOD(GameCenterPlatform_GetLocalUser, "public virtual ZolvaEngine.SocialPlatforms.ILocalUser GetLocalUser()")
    KAVRIN_METHOD(GameCenterPlatform_RequireSignedIn, "private RequireSignedIn()")
    KAVRIN_METHOD(GameCenterPlatform_LoadFriendsOf, "public LoadFriendsOf(ZolvaEngine.SocialPlatforms.ILocalUser user, callback)")
    KAVRIN_METHOD(GameCenterPlatform_RequestAchievementDescriptions, "public RequestAchievementDescriptions(callback)")
    KAVRIN_METHOD(GameCenterPlatform_RequestAchievements, "public RequestAchievements(callback)")
    KAVRIN_METHOD(GameCenterPlatform_ReportAchievementProgress, "public virtual ReportAchievementProgress(id, progress, callback)")
    KAVRIN_METHOD(GameCenterPlatform_ReportLeaderboardScore, "public virtual ReportLeaderboardScore(score, board, callback)")
    KAVRIN_METHOD(GameCenterPlatform_RequestScores, "public RequestScores(leaderboardID, callback)")
    KAVRIN_METHOD(GameCenterPlatform_RequestLeaderboardScores, "public RequestLeaderboardScores(ZolvaEngine.SocialPlatforms.ILeaderboard board, callback)")
    KAVRIN_METHOD(GameCenterPlatform_IsLeaderboardLoading, "public IsLeaderboardLoading(ZolvaEngine.SocialPlatforms.ILeaderboard board)")
    KAVRIN_METHOD(GameCenterPlatform_OpenAchievementsView, "public virtual OpenAchievementsView()")
    KAVRIN_METHOD(GameCenterPlatform_OpenLeaderboardView, "public virtual OpenLeaderboardView()")
    KAVRIN_METHOD(GameCenterPlatform_OpenLeaderboardViewOf, "public OpenLeaderboardView(leaderboardID, timeScope)")
    KAVRIN_METHOD(GameCenterPlatform_SetAchievementBannerEnabled, "public SetAchievementBannerEnabled(value)")
    KAVRIN_METHOD(GameCenterPlatform_ResetAchievements, "public ResetAchievements(callback)")
    KAVRIN_METHOD(GameCenterPlatform_RequestUsers, "public RequestUsers(userIDs, callback)")
    KAVRIN_METHOD(GameCenterPlatform_NewSocialLeaderboard, "public NewSocialLeaderboard()")
    KAVRIN_METHOD(GameCenterPlatform_NewSocialAchievement, "public NewSocialAchievement()")
    KAVRIN_METHOD(GameCenterPlatform_GetPendingLeaderboardCount, "internal static get_pendingLeaderboardCount()")
KAVRIN_END_CLASS()
