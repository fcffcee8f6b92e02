// The flat records native Game Center code fills, and their conversions into the social data
// classes; and GcLeaderboard, which pairs a social leaderboard with a native score request.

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
// Turns plain records into social objects and forwards leaderboard loads to native code through a
// stored handle. Each record conversion builds a new object from the record's fields, turning
// integer flags into booleans and second counts into dates. A leaderboard wrapper keeps two
// things: the social board that its setters write into, and the native handle that StartLoad
// obtains, Loading queries and Dispose releases. The setters do nothing when the wrapper has no
// board. StartLoad has to come before Loading or Dispose for those calls to refer to a real
// request.
KAVRIN_EXTERN(GcLeaderboard_GcLeaderboard_LoadScores_Native,
              "ZolvaEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_LoadScores(System.Object,System.String,System.Int32,System.Int32,System.String[],System.Int32,System.Int32,System.Object)",
              intptr_t(kavrin::Object*, String*, int32_t, int32_t, kavrin::ArrayOf<String*>*, int32_t, int32_t, kavrin::Object*));
// The managed signature text and the C++ type describe the same call, here System.IntPtr against
// intptr_t, so a parameter changed in one has to change in the other.
KAVRIN_EXTERN(GcLeaderboard_GcLeaderboard_Loading_Native, "ZolvaEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Loading(System.IntPtr)",
              bool(intptr_t));
KAVRIN_EXTERN(GcLeaderboard_GcLeaderboard_Dispose_Native, "ZolvaEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Dispose(System.IntPtr)",
              void(intptr_t));

// Debug_Log takes an object, hence the cast of the new managed string. The text goes through
// c_str(), so it would end at an embedded zero character.
void GcRecordLog(const std::string& text) { Debug_Log(reinterpret_cast<kavrin::Object*>(kavrin_string_new(text.c_str()))); }
}

SocialAchievement* GcAchievementData_ToSocialAchievement(GcAchievementData* self)
{
    // Any nonzero flag counts as true: completed = 2 gives a completed achievement, and only 0
    // gives false. The stored seconds become a date here, so the social object never sees the raw
    // number.
    return SocialAchievement_New(self->identifier, self->percentCompleted, self->completed != 0, self->hidden != 0,
                                 DateFromUnixSeconds(self->lastReportedSeconds));
}

SocialAchievementDescription* GcAchievementDescriptionData_ToSocialAchievementDescription(GcAchievementDescriptionData* self)
{
    // Both description texts are passed on whatever the hidden flag says; choosing which one to
    // show is left to the user of the result.
    return SocialAchievementDescription_New(self->identifier, self->title, self->m_Image, self->achievedDescription, self->unachievedDescription,
                                            self->hidden != 0, self->points);
}

SocialScore* GcScoreData_ToSocialScore(GcScoreData* self)
{
    // The value and the formatted text travel separately: the text is taken from the record as it
    // is and not rebuilt from the number.
    return SocialScore_New(self->leaderboardIdentifier, self->value, self->playerID, DateFromUnixSeconds(self->dateSeconds), self->formattedValue,
                           self->rank);
}

// The user state is always offline, since nothing in the record is consulted for it. The friend
// test is stricter than the flag tests above: isFriend = 2 gives false.
SocialUserProfile* GcUserProfileData_ToSocialUserProfile(GcUserProfileData* self)
{
    // Only 1 means a friend.
    return SocialUserProfile_New(self->alias, self->playerID, self->isFriend == 1, kUserStateOffline, self->image);
}

// Converts the record and puts the result in one slot of the caller's array. The array is taken by
// reference but never replaced or grown, so it must already be long enough.
void GcUserProfileData_StoreInto(GcUserProfileData* self, kavrin::ArrayOf<SocialUserProfile*>*& array, int32_t number)
{
    // The null test comes first because the length is read last, and negatives are rejected before
    // the cast to unsigned. With a length of 3, slots 0 to 2 pass while 3 and -1 are refused.
    if (array == nullptr || number < 0 || static_cast<uint32_t>(number) >= array->length)
    {
        // A null array is reported as holding 0, which reads the same as an empty one in the log.
        GcRecordLog("Game Center: no user profile slot " + std::to_string(number) + " (the list holds " +
                    std::to_string(array ? array->length : 0) + ")");
        // A bad slot is logged and skipped without an exception, so the caller gets no sign of it
        // and the array stays unchanged.
        return;
    }
    (*array)[number] = GcUserProfileData_ToSocialUserProfile(self);
}

// ---- GcLeaderboard ----

namespace
{
// Only the board is set here; the native handle gets its value later, in StartLoad.
void GcLeaderboard_ctor(GcLeaderboard* self, SocialLeaderboard* board) { self->m_GenericLeaderboard = board; }

// Replaces the board's whole score list; nothing is merged with earlier scores.
void GcLeaderboard_SetScores(GcLeaderboard* self, kavrin::ArrayOf<GcScoreData>* scoreDatas)
{
    // Leaving early avoids allocating and converting scores that would have nowhere to go.
    if (self->m_GenericLeaderboard == nullptr)
        return;
    // A null list is treated as an empty one, so the board ends up with a zero-length array and
    // not a null one.
    const uint32_t count = scoreDatas ? scoreDatas->length : 0;
    auto* scores = reinterpret_cast<kavrin::ArrayOf<SocialScore*>*>(kavrin_array_new(ZolvaEngine_SocialPlatforms_SocialScore, count));
    // Scores keep the order of the records, and the element's address is passed so the record
    // isn't copied first.
    for (uint32_t i = 0; i < count; ++i)
        (*scores)[i] = GcScoreData_ToSocialScore(&(*scoreDatas)[i]);
    // The array is attached only once it is filled, so the board never shows a half-converted
    // list.
    self->m_GenericLeaderboard->scores = scores;
}

// The record arrives by value, and the address of this local copy is needed only during the
// conversion, which passes on its fields and not the pointer.
void GcLeaderboard_SetLocalScore(GcLeaderboard* self, GcScoreData scoreData)
{
    if (self->m_GenericLeaderboard != nullptr)
        self->m_GenericLeaderboard->localUserScore = GcScoreData_ToSocialScore(&scoreData);
}

void GcLeaderboard_SetMaxRange(GcLeaderboard* self, uint32_t maxRange)
{
    if (self->m_GenericLeaderboard != nullptr)
        self->m_GenericLeaderboard->maxRange = maxRange;
}

void GcLeaderboard_SetTitle(GcLeaderboard* self, String* title)
{
    // A null title is stored too, overwriting the earlier one.
    if (self->m_GenericLeaderboard != nullptr)
        self->m_GenericLeaderboard->title = title;
}

// Covers a wrapper that was never disposed explicitly. After an explicit Dispose the handle is 0,
// and that is what the native release then receives.
void GcLeaderboard_Finalize(GcLeaderboard* self)
{
    // The base finaliser has nothing to release; Dispose's own exception still leaves.
    GcLeaderboard_Dispose(self);
}
}

GcLeaderboard* GcLeaderboard_New(SocialLeaderboard* board)
{
    auto* leaderboard = reinterpret_cast<GcLeaderboard*>(kavrin_object_new(ZolvaEngine_SocialPlatforms_GameCenter_GcLeaderboard));
    GcLeaderboard_ctor(leaderboard, board);
    return leaderboard;
}

// Compares references, so a different board object with equal contents doesn't match.
bool GcLeaderboard_Contains(GcLeaderboard* self, SocialLeaderboard* board) { return self->m_GenericLeaderboard == board; }

void GcLeaderboard_StartLoad(GcLeaderboard* self, String* id, int32_t from, int32_t count, kavrin::ArrayOf<String*>* userIDs, int32_t userScope,
                             int32_t timeScope, kavrin::Object* callback)
{
    // The wrapper itself is passed along with the callback, and the returned handle is the only
    // link to the request that Loading and Dispose have.
    self->nativeLeaderboard = GcLeaderboard_GcLeaderboard_LoadScores_Native(&self->header, id, from, count, userIDs, userScope, timeScope, callback);
}

// Asks native code on every call; no loading state is cached in the wrapper.
bool GcLeaderboard_Loading(GcLeaderboard* self) { return GcLeaderboard_GcLeaderboard_Loading_Native(self->nativeLeaderboard); }

void GcLeaderboard_Dispose(GcLeaderboard* self)
{
    GcLeaderboard_GcLeaderboard_Dispose_Native(self->nativeLeaderboard);
    // Cleared after the release, so the old handle can't be passed on again. If the native call
    // throws, this line is skipped and the handle keeps its value.
    self->nativeLeaderboard = 0;
}
}
}
}

using namespace ZolvaEngine;
using namespace ZolvaEngine::SocialPlatforms;
using namespace ZolvaEngine::SocialPlatforms::GameCenter;

// These registration blocks name the fields and functions defined for each type, so a rename or a
// changed parameter list has to be carried over to the matching entry.
KAVRIN_BEGIN_CLASS(ZolvaEngine_SocialPlatforms_GameCenter_GcAchievementData, GcAchievementData, kGameCenterModuleAssembly,
                   "public struct ZolvaEngine.SocialPlatforms.GameCenter.GcAchievementData")
    KAVRIN_FIELD(identifier, "internal")
    KAVRIN_FIELD(percentCompleted, "internal")
    KAVRIN_FIELD(completed, "internal")
    KAVRIN_FIELD(hidden, "internal")
    KAVRIN_FIELD(lastReportedSeconds, "internal")
    KAVRIN_METHOD(GcAchievementData_ToSocialAchievement, "public ToSocialAchievement()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_SocialPlatforms_GameCenter_GcAchievementDescriptionData, GcAchievementDescriptionData, kGameCenterModuleAssembly,
                   "public struct ZolvaEngine.SocialPlatforms.GameCenter.GcAchievementDescriptionData")
    KAVRIN_FIELD(identifier, "internal")
    KAVRIN_FIELD(title, "internal")
    KAVRIN_FIELD(m_Image, "internal ZolvaEngine.Texture2D")
    KAVRIN_FIELD(achievedDescription, "internal")
    KAVRIN_FIELD(unachievedDescription, "internal")
    KAVRIN_FIELD(hidden, "internal")
    KAVRIN_FIELD(points, "internal")
    KAVRIN_METHOD(GcAchievementDescriptionData_ToSocialAchievementDescription, "public ToSocialAchievementDescription()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_SocialPlatforms_GameCenter_GcScoreData, GcScoreData, kGameCenterModuleAssembly,
                   "public struct ZolvaEngine.SocialPlatforms.GameCenter.GcScoreData")
    KAVRIN_FIELD(leaderboardIdentifier, "internal")
    KAVRIN_FIELD(value, "internal")
    KAVRIN_FIELD(dateSeconds, "internal")
    KAVRIN_FIELD(formattedValue, "internal")
    KAVRIN_FIELD(playerID, "internal")
    KAVRIN_FIELD(rank, "internal")
    KAVRIN_METHOD(GcScoreData_ToSocialScore, "public ToSocialScore()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_SocialPlatforms_GameCenter_GcUserProfileData, GcUserProfileData, kGameCenterModuleAssembly,
                   "public struct ZolvaEngine.SocialPlatforms.GameCenter.GcUserProfileData")
    KAVRIN_FIELD(alias, "internal")
    KAVRIN_FIELD(playerID, "internal")
    KAVRIN_FIELD(isFriend, "internal")
    KAVRIN_FIELD(image, "internal ZolvaEngine.Texture2D")
    KAVRIN_METHOD(GcUserProfileData_ToSocialUserProfile, "public ToSocialUserProfile()")
    KAVRIN_METHOD(GcUserProfileData_StoreInto, "public StoreInto(ref array, number)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_SocialPlatforms_GameCenter_GcLeaderboard, GcLeaderboard, kGameCenterModuleAssembly,
                   "public class ZolvaEngine.SocialPlatforms.GameCenter.GcLeaderboard")
    KAVRIN_FIELD(nativeLeaderboard, "private")
    KAVRIN_FIELD(m_GenericLeaderboard, "private")
    KAVRIN_METHOD(GcLeaderboard_ctor, "internal .ctor(board)")
    KAVRIN_METHOD(GcLeaderboard_Finalize, "protected override Finalize()")
    KAVRIN_METHOD(GcLeaderboard_Contains, "internal Contains(board)")
    KAVRIN_METHOD(GcLeaderboard_SetScores, "internal SetScores(scoreDatas)")
    KAVRIN_METHOD(GcLeaderboard_SetLocalScore, "internal SetLocalScore(scoreData)")
    KAVRIN_METHOD(GcLeaderboard_SetMaxRange, "internal SetMaxRange(maxRange)")
    KAVRIN_METHOD(GcLeaderboard_SetTitle, "internal SetTitle(title)")
    KAVRIN_METHOD(GcLeaderboard_StartLoad, "internal StartLoad(id, from, count, userIDs, userScope, timeScope, callback)")
    KAVRIN_METHOD(GcLeaderboard_Loading, "public Loading()")
    KAVRIN_METHOD(GcLeaderboard_Dispose, "public Dispose()")
    KAVRIN_METHOD(GcLeaderboard_GcLeaderboard_LoadScores_Native,
                  "private static GcLeaderboard_LoadScores(leaderboard, leaderboardID, from, count, userIDs, playerScope, timeScope, callback)")
    KAVRIN_METHOD(GcLeaderboard_GcLeaderboard_Loading_Native, "private static GcLeaderboard_Loading(leaderboard)")
    KAVRIN_METHOD(GcLeaderboard_GcLeaderboard_Dispose_Native, "private static GcLeaderboard_Dispose(leaderboard)")
KAVRIN_END_CLASS()
