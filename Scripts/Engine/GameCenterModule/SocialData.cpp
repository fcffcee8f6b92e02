// The social data classes application code receives (achievements, their descriptions, scores,
// user profiles, the local user, leaderboards), their defaults and text forms, the interfaces the
// platform and its objects implement, and the callback types.

#include "Scripts/Engine/GameCenterModule/GameCenterModule.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

namespace ZolvaEngine
{
namespace SocialPlatforms
{
namespace
{
// Date values: 100-nanosecond ticks from 0001-01-01, the kind in the top two bits.
constexpr uint64_t kSocialTicksPerSecond = 10000000ull;
// Ticks at 1970-01-01: 719162 days of 864000000000 ticks each. Adding it moves Unix time onto the
// date scale, and subtracting it moves a date back.
constexpr uint64_t kSocialUnixEpochTicks = 621355968000000000ull;
// Keeps the low 62 bits, which hold the tick count. Without this mask, a date of local kind would
// be read as a huge number of ticks.
constexpr uint64_t kSocialTicksMask = 0x3FFFFFFFFFFFFFFFull;
// Kind 2 in the top two bits, which marks a local time. It is combined with the ticks by OR, so
// the ticks themselves must stay below the 62-bit limit.
constexpr uint64_t kSocialKindLocal = 0x8000000000000000ull;

// Copies a managed string into a UTF-8 std::string for the text forms below. The length comes from
// the conversion call rather than from a search for a terminator.
std::string SocialText(String* text)
{
    // A null reference becomes an empty string, so the ToString methods can print objects whose
    // string fields were set to null.
    if (text == nullptr)
        return "";
    size_t length = 0;
    char* utf8 = kavrin_string_to_utf8(text, &length);
    std::string result(utf8, length);
    // The converted buffer belongs to this function. It can be released here because result
    // already holds its own copy of the bytes.
    kavrin_free(utf8);
    return result;
}

// The capitalised words match what .NET prints for a bool, so the text forms read the same as
// managed ones.
std::string SocialBool(bool value) { return value ? "True" : "False"; }

// Finds the number's text by trying 1 to 17 significant digits and keeping the first that parses
// back to exactly the same double. The 17-digit text made first is the fallback.
std::string SocialNumber(double value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.17g", value);
    // The shortest form that reads back the same value.
    for (int precision = 1; precision <= 17; ++precision)
    {
        char shorter[64];
        std::snprintf(shorter, sizeof(shorter), "%.*g", precision, value);
        // For 12.5, one digit gives 1e+01, which reads back as 10, and two digits give a whole
        // number, so both are rejected. Three digits give 12.5, which matches and is returned. The
        // return copies the local buffer into a std::string, so nothing points into the stack
        // afterwards.
        if (std::strtod(shorter, nullptr) == value)
            return shorter;
    }
    // Reached for NaN, which compares unequal even to itself. Seventeen digits are enough to
    // restore any finite double, and an infinity already matches on the first try.
    return text;
}

// The last step of each ToString here: the text is put together as a std::string and turned into a
// managed string once, at the end.
String* SocialString(const std::string& text) { return kavrin_string_new(text.c_str()); }

// A new 32 x 32 texture through the texture's two-argument constructor.
Texture* SocialNewDefaultImage()
{
    // Looked up on the first call and kept for later ones. The match is by name and parameter
    // count, not by parameter types, so a second two-argument constructor on the texture class
    // would make this lookup ambiguous.
    static kavrin::Method* constructor = kavrin_class_get_method_from_name(ZolvaEngine_Texture2D, ".ctor", 2);
    // This only allocates the object. The constructor has to be invoked separately below before
    // the texture is usable.
    kavrin::Object* texture = kavrin_object_new(ZolvaEngine_Texture2D);
    int32_t width = 32, height = 32;
    // The runtime call takes the address of each value argument, so width and height must stay
    // alive until the invocation returns.
    void* params[] = {&width, &height};
    kavrin::Object* exception = nullptr;
    kavrin_runtime_invoke(constructor, texture, params, &exception);
    // The invocation hands a managed exception back through the pointer instead of throwing it.
    // Raising it again here lets the caller see the failure rather than receive a half-built
    // texture.
    if (exception != nullptr)
        kavrin_raise_exception(exception);
    return reinterpret_cast<Texture*>(texture);
}

// The current local wall-clock time in whole seconds, marked with the local kind. It is used as
// the date of a score that was created without one.
DateTime SocialNow()
{
    const time_t now = time(nullptr);
    struct tm local = {};
    localtime_r(&now, &local);
    // Seconds east of UTC for this moment, so daylight saving is included. It is positive east of
    // Greenwich and negative to the west.
    const int64_t offset = local.tm_gmtoff;
    DateTime date;
    // The offset is added before scaling, so the ticks describe the local clock rather than UTC.
    // With now at 0 and an offset of 3600, the ticks are 621355968000000000 + 36000000000, which
    // is 1970-01-01 01:00:00. The kind bit is set last, after the arithmetic, so the sum cannot
    // disturb it.
    date._dateData = (kSocialUnixEpochTicks + static_cast<uint64_t>(now + offset) * kSocialTicksPerSecond) | kSocialKindLocal;
    return date;
}
}

// Turns Unix seconds into a date without applying a zone offset and with the kind bits left at
// zero, unlike SocialNow. The value therefore reads as UTC clock time but carries no mark saying
// so.
DateTime DateFromUnixSeconds(int64_t seconds)
{
    DateTime date;
    // The sum is done in signed arithmetic so that times before 1970 work: -1 gives the epoch less
    // 10000000 ticks. Input must not go below -62135596800, which is 0001-01-01, because a
    // negative total would spill into the kind bits.
    date._dateData = static_cast<uint64_t>(static_cast<int64_t>(kSocialUnixEpochTicks) + seconds * static_cast<int64_t>(kSocialTicksPerSecond));
    return date;
}

// Formats a date as year-month-day and time, to the second. The kind is ignored, and the clock
// fields are printed as stored, with no zone conversion.
std::string DateText(DateTime date)
{
    // The kind bits must go before any arithmetic, since a date from SocialNow has the top bit
    // set.
    const uint64_t ticks = date._dateData & kSocialTicksMask;
    // Both operands are made signed because dates before 1970 give a negative result. A date with
    // zero ticks gives -62135596800 seconds and prints as 0001-01-01 00:00:00.
    const int64_t unixSeconds = (static_cast<int64_t>(ticks) - static_cast<int64_t>(kSocialUnixEpochTicks)) / static_cast<int64_t>(kSocialTicksPerSecond);
    const time_t seconds = static_cast<time_t>(unixSeconds);
    struct tm parts = {};
    // The UTC breakdown is used on purpose even for local dates: their ticks already contain the
    // offset, and localtime_r would add it a second time.
    gmtime_r(&seconds, &parts);
    char text[64];
    // tm_year counts from 1900 and tm_mon from 0, hence the two additions. For year 1, tm_year is
    // -1899, and the zero padding prints it as 0001.
    std::snprintf(text, sizeof(text), "%04d-%02d-%02d %02d:%02d:%02d", parts.tm_year + 1900, parts.tm_mon + 1, parts.tm_mday, parts.tm_hour,
                  parts.tm_min, parts.tm_sec);
    return text;
}

// ---- SocialAchievement ----

namespace
{
// The one place where an achievement's fields are filled; the shorter constructors and
// SocialAchievement_New all end here. The string reference is stored as given, null included, and
// the percentage is not limited to a range.
void SocialAchievement_ctor_Full(SocialAchievement* self, String* identifier, double percentCompleted, bool completed, bool hidden,
                                 DateTime lastReportedDate)
{
    self->identifier = identifier;
    self->percentCompleted = percentCompleted;
    self->completed = completed;
    self->hidden = hidden;
    self->lastReportedDate = lastReportedDate;
}
// An achievement known only by id and progress starts as not completed and not hidden. The
// completed flag is not worked out from the percentage, so passing 100 still leaves it false.
void SocialAchievement_ctor(SocialAchievement* self, String* identifier, double percentCompleted)
{
    SocialAchievement_ctor_Full(self, identifier, percentCompleted, false, false, DateTime{});
}
// Chains to the two-argument constructor, which chains to the full one, so a change to the
// defaults there also reaches this constructor.
void SocialAchievement_ctor_Default(SocialAchievement* self) { SocialAchievement_ctor(self, kavrin_string_new(kDefaultAchievementIdentifier), 0.0); }

// Prints id, percentage, completed, hidden and date, in that order. An achievement "a" at 12.5,
// completed, not hidden and with a zero date gives: a - 12.5 - True - False - 0001-01-01 00:00:00.
String* SocialAchievement_ToString(SocialAchievement* self)
{
    return SocialString(SocialText(self->identifier) + " - " + SocialNumber(self->percentCompleted) + " - " + SocialBool(self->completed) + " - " +
                        SocialBool(self->hidden) + " - " + DateText(self->lastReportedDate));
}
String* SocialAchievement_get_id(SocialAchievement* self) { return self->identifier; }
void SocialAchievement_set_id(SocialAchievement* self, String* value) { self->identifier = value; }
double SocialAchievement_get_percentCompleted(SocialAchievement* self) { return self->percentCompleted; }
// Changes the progress alone. The completed flag and the last reported date keep their values
// until their own setters are called.
void SocialAchievement_set_percentCompleted(SocialAchievement* self, double value) { self->percentCompleted = value; }
bool SocialAchievement_get_completed(SocialAchievement* self) { return self->completed; }
bool SocialAchievement_get_hidden(SocialAchievement* self) { return self->hidden; }
DateTime SocialAchievement_get_lastReportedDate(SocialAchievement* self) { return self->lastReportedDate; }
void SocialAchievement_SetCompleted(SocialAchievement* self, bool value) { self->completed = value; }
void SocialAchievement_SetHidden(SocialAchievement* self, bool value) { self->hidden = value; }
void SocialAchievement_SetLastReportedDate(SocialAchievement* self, DateTime value) { self->lastReportedDate = value; }
}

// Creates an achievement from native code. Allocation and construction are two steps, and the
// constructor is called directly as a C++ function, so all five fields are set before the object
// is handed out.
SocialAchievement* SocialAchievement_New(String* identifier, double percentCompleted, bool completed, bool hidden, DateTime lastReportedDate)
{
    auto* achievement = reinterpret_cast<SocialAchievement*>(kavrin_object_new(ZolvaEngine_SocialPlatforms_SocialAchievement));
    SocialAchievement_ctor_Full(achievement, identifier, percentCompleted, completed, hidden, lastReportedDate);
    return achievement;
}

// ---- SocialAchievementDescription ----

namespace
{
// The only constructor for descriptions, so there are no default texts: the caller supplies each
// field. Three of the parameters after the title are easy to confuse, as the image sits between
// the title and the two description strings.
void SocialAchievementDescription_ctor(SocialAchievementDescription* self, String* identifier, String* title, Texture* image,
                                       String* achievedDescription, String* unachievedDescription, bool hidden, int32_t points)
{
    self->identifier = identifier;
    self->title = title;
    self->image = image;
    self->achievedDescription = achievedDescription;
    self->unachievedDescription = unachievedDescription;
    self->hidden = hidden;
    self->points = points;
}
// Points are printed before hidden, although the constructor takes them the other way round. The
// image is left out of the text.
String* SocialAchievementDescription_ToString(SocialAchievementDescription* self)
{
    return SocialString(SocialText(self->identifier) + " - " + SocialText(self->title) + " - " + SocialText(self->achievedDescription) + " - " +
                        SocialText(self->unachievedDescription) + " - " + std::to_string(self->points) + " - " + SocialBool(self->hidden));
}
String* SocialAchievementDescription_get_id(SocialAchievementDescription* self) { return self->identifier; }
void SocialAchievementDescription_set_id(SocialAchievementDescription* self, String* value) { self->identifier = value; }
String* SocialAchievementDescription_get_title(SocialAchievementDescription* self) { return self->title; }
Texture* SocialAchievementDescription_get_image(SocialAchievementDescription* self) { return self->image; }
// The field is a Texture* in C++, but the registration gives managed code a ZolvaEngine.Texture2D.
// A native caller must therefore store a Texture2D or null here, as the C++ type alone does not
// enforce it.
void SocialAchievementDescription_SetImage(SocialAchievementDescription* self, Texture* value) { self->image = value; }
String* SocialAchievementDescription_get_achievedDescription(SocialAchievementDescription* self) { return self->achievedDescription; }
String* SocialAchievementDescription_get_unachievedDescription(SocialAchievementDescription* self) { return self->unachievedDescription; }
bool SocialAchievementDescription_get_hidden(SocialAchievementDescription* self) { return self->hidden; }
int32_t SocialAchievementDescription_get_points(SocialAchievementDescription* self) { return self->points; }
void SocialAchievementDescription_SetTitle(SocialAchievementDescription* self, String* value) { self->title = value; }
void SocialAchievementDescription_SetAchievedDescription(SocialAchievementDescription* self, String* value) { self->achievedDescription = value; }
void SocialAchievementDescription_SetUnachievedDescription(SocialAchievementDescription* self, String* value) { self->unachievedDescription = value; }
void SocialAchievementDescription_SetHidden(SocialAchievementDescription* self, bool value) { self->hidden = value; }
void SocialAchievementDescription_SetPoints(SocialAchievementDescription* self, int32_t value) { self->points = value; }
}

// Lets native code build a description in one call. The image may be filled in later through
// SetImage, because the constructor stores a null image without using it.
SocialAchievementDescription* SocialAchievementDescription_New(String* identifier, String* title, Texture* image, String* achievedDescription,
                                                               String* unachievedDescription, bool hidden, int32_t points)
{
    auto* description =
        reinterpret_cast<SocialAchievementDescription*>(kavrin_object_new(ZolvaEngine_SocialPlatforms_SocialAchievementDescription));
    SocialAchievementDescription_ctor(description, identifier, title, image, achievedDescription, unachievedDescription, hidden, points);
    return description;
}

// ---- SocialScore ----

namespace
{
// Fills all the score's fields for both shorter constructors and for SocialScore_New. The
// formatted value is stored beside the number and is not checked against it.
void SocialScore_ctor_Full(SocialScore* self, String* leaderboardID, kavrin::Int64 value, String* userID, DateTime date, String* formattedValue,
                           int32_t rank)
{
    self->leaderboardID = leaderboardID;
    self->value = value;
    self->userID = userID;
    self->date = date;
    self->formattedValue = formattedValue;
    self->rank = rank;
}
// Builds a score for a board and a value, with placeholder user and text, the present local time
// as the date, and rank -1 so that an unranked score cannot be taken for a real position.
void SocialScore_ctor(SocialScore* self, String* leaderboardID, kavrin::Int64 value)
{
    SocialScore_ctor_Full(self, leaderboardID, value, kavrin_string_new(kDefaultUserID), SocialNow(), kavrin_string_new(kDefaultFormattedValue), -1);
}
// Supplies the default board id and a value of 0, and leaves the remaining defaults to the
// two-argument constructor.
void SocialScore_ctor_Default(SocialScore* self) { SocialScore_ctor(self, kavrin_string_new(kDefaultLeaderboardID), 0); }
// The label Category carries the leaderboard id and PlayerID the user id. The formatted value is
// not shown, only the raw number. A default score therefore begins with: Rank: '-1' Value: '0'.
String* SocialScore_ToString(SocialScore* self)
{
    return SocialString("Rank: '" + std::to_string(self->rank) + "' Value: '" + std::to_string(self->value) + "' Category: '" +
                        SocialText(self->leaderboardID) + "' PlayerID: '" + SocialText(self->userID) + "' Date: '" + DateText(self->date) + "'");
}
String* SocialScore_get_leaderboardID(SocialScore* self) { return self->leaderboardID; }
void SocialScore_set_leaderboardID(SocialScore* self, String* value) { self->leaderboardID = value; }
kavrin::Int64 SocialScore_get_value(SocialScore* self) { return self->value; }
// Replaces the number only. The formatted text keeps describing the earlier value until
// SetFormattedValue is called as well.
void SocialScore_set_value(SocialScore* self, kavrin::Int64 value) { self->value = value; }
DateTime SocialScore_get_date(SocialScore* self) { return self->date; }
String* SocialScore_get_formattedValue(SocialScore* self) { return self->formattedValue; }
String* SocialScore_get_userID(SocialScore* self) { return self->userID; }
int32_t SocialScore_get_rank(SocialScore* self) { return self->rank; }
void SocialScore_SetDate(SocialScore* self, DateTime value) { self->date = value; }
void SocialScore_SetFormattedValue(SocialScore* self, String* value) { self->formattedValue = value; }
void SocialScore_SetUserID(SocialScore* self, String* value) { self->userID = value; }
void SocialScore_SetRank(SocialScore* self, int32_t value) { self->rank = value; }
}

// For scores whose data is all known: the date and rank are taken from the arguments, so neither
// the clock nor the -1 default plays a part.
SocialScore* SocialScore_New(String* leaderboardID, kavrin::Int64 value, String* userID, DateTime date, String* formattedValue, int32_t rank)
{
    auto* score = reinterpret_cast<SocialScore*>(kavrin_object_new(ZolvaEngine_SocialPlatforms_SocialScore));
    SocialScore_ctor_Full(score, leaderboardID, value, userID, date, formattedValue, rank);
    return score;
}

// The counterpart of the two-argument managed constructor. The leaderboard constructor uses it for
// its initial local user score.
SocialScore* SocialScore_NewDefault(String* leaderboardID, kavrin::Int64 value)
{
    auto* score = reinterpret_cast<SocialScore*>(kavrin_object_new(ZolvaEngine_SocialPlatforms_SocialScore));
    SocialScore_ctor(score, leaderboardID, value);
    return score;
}

// ---- SocialUserProfile and SocialLocalUser ----

namespace
{
// Takes the name first and the id second, while the text form prints the id first. Both are
// String*, so the compiler will not notice if a caller swaps them.
void SocialUserProfile_ctor_Full(SocialUserProfile* self, String* userName, String* id, bool isFriend, int32_t state, Texture* image)
{
    self->userName = userName;
    self->id = id;
    self->isFriend = isFriend;
    self->state = state;
    self->image = image;
}
// Each default profile gets its own new 32 x 32 texture. The arguments are evaluated before the
// full constructor runs, so an exception raised while the texture is being made leaves the
// profile's fields unassigned.
void SocialUserProfile_ctor(SocialUserProfile* self)
{
    SocialUserProfile_ctor_Full(self, kavrin_string_new(kDefaultUserName), kavrin_string_new(kDefaultUserID), false, kUserStateOffline,
                                SocialNewDefaultImage());
}
// Prints id, name, friend flag and state, with the state as its number rather than a name.
// SocialLocalUser registers no ToString of its own, so it inherits this one and its authenticated
// and underage flags do not appear.
String* SocialUserProfile_ToString(SocialUserProfile* self)
{
    return SocialString(SocialText(self->id) + " - " + SocialText(self->userName) + " - " + SocialBool(self->isFriend) + " - " +
                        std::to_string(self->state));
}
String* SocialUserProfile_get_userName(SocialUserProfile* self) { return self->userName; }
String* SocialUserProfile_get_id(SocialUserProfile* self) { return self->id; }
bool SocialUserProfile_get_isFriend(SocialUserProfile* self) { return self->isFriend; }
int32_t SocialUserProfile_get_state(SocialUserProfile* self) { return self->state; }
Texture* SocialUserProfile_get_image(SocialUserProfile* self) { return self->image; }
void SocialUserProfile_SetUserName(SocialUserProfile* self, String* value) { self->userName = value; }
// Writes the field that get_id reads, despite the different naming of the pair.
void SocialUserProfile_SetUserID(SocialUserProfile* self, String* value) { self->id = value; }
void SocialUserProfile_SetIsFriend(SocialUserProfile* self, bool value) { self->isFriend = value; }
void SocialUserProfile_SetState(SocialUserProfile* self, int32_t value) { self->state = value; }
void SocialUserProfile_SetImage(SocialUserProfile* self, Texture* value) { self->image = value; }

// Runs the profile constructor on the embedded base part first, then sets the local user's own
// fields. That includes creating the default image, so building a local user can raise the same
// exception.
void SocialLocalUser_ctor(SocialLocalUser* self)
{
    SocialUserProfile_ctor(&self->base);
    // An empty array instead of null lets callers read the length or loop over the friends before
    // any list has been loaded.
    self->friends = reinterpret_cast<kavrin::ArrayOf<SocialUserProfile*>*>(kavrin_array_new(ZolvaEngine_SocialPlatforms_SocialUserProfile, 0));
    self->authenticated = false;
    self->underage = false;
}
// Hands out the stored array itself, so a change made to its elements by the caller is visible to
// everyone else who holds this user.
kavrin::ArrayOf<SocialUserProfile*>* SocialLocalUser_get_friends(SocialLocalUser* self) { return self->friends; }
bool SocialLocalUser_get_authenticated(SocialLocalUser* self) { return self->authenticated; }
bool SocialLocalUser_get_underage(SocialLocalUser* self) { return self->underage; }
void SocialLocalUser_SetFriends(SocialLocalUser* self, kavrin::ArrayOf<SocialUserProfile*>* value) { self->friends = value; }
// Only records the flag; it starts no sign-in and leaves the name, id and friends alone. Whoever
// sets it has to update those separately.
void SocialLocalUser_SetAuthenticated(SocialLocalUser* self, bool value) { self->authenticated = value; }
void SocialLocalUser_SetUnderage(SocialLocalUser* self, bool value) { self->underage = value; }
}

// Builds a profile from known data. No default texture is created on this path: the image is
// whatever the caller passes, null included.
SocialUserProfile* SocialUserProfile_New(String* userName, String* id, bool isFriend, int32_t state, Texture* image)
{
    auto* profile = reinterpret_cast<SocialUserProfile*>(kavrin_object_new(ZolvaEngine_SocialPlatforms_SocialUserProfile));
    SocialUserProfile_ctor_Full(profile, userName, id, isFriend, state, image);
    return profile;
}

// Creates a local user in its signed-out state with default profile values; the setters then fill
// in the real data on this same object.
SocialLocalUser* SocialLocalUser_New()
{
    auto* user = reinterpret_cast<SocialLocalUser*>(kavrin_object_new(ZolvaEngine_SocialPlatforms_SocialLocalUser));
    SocialLocalUser_ctor(user);
    return user;
}

// ---- SocialLeaderboard ----

namespace
{
// Gives a new board usable values throughout: none of its arrays, strings or its score is null.
// The id, the title and the score's board id start from the same default text but are separate
// fields, so changing the id later leaves the other two as they were.
void SocialLeaderboard_ctor(SocialLeaderboard* self)
{
    self->id = kavrin_string_new(kDefaultLeaderboardID);
    // The pair is a start and a count, not a start and an end: {1, 10} covers positions 1 to 10,
    // and the next ten would be {11, 10}.
    self->range = Range{1, 10};
    self->userScope = 0;
    self->timeScope = 2;
    self->loading = false;
    // A placeholder with value 0 and rank -1, dated at the moment the board is created, so the
    // getter returns an object even before scores are loaded.
    self->localUserScore = SocialScore_NewDefault(kavrin_string_new(kDefaultLeaderboardID), 0);
    self->maxRange = 0;
    self->scores = reinterpret_cast<kavrin::ArrayOf<SocialScore*>*>(kavrin_array_new(ZolvaEngine_SocialPlatforms_SocialScore, 0));
    self->title = kavrin_string_new(kDefaultLeaderboardID);
    self->userIDs = reinterpret_cast<kavrin::ArrayOf<String*>*>(kavrin_array_new(System_String, 0));
}
// Summarises the board, giving the score list and the user filter as lengths only. A null array
// counts as 0. The second number in the range is the count, so {11, 10} prints as [11,10]. A fresh
// board shows Range: [1,10] MaxRange: '0' Scores: '0' TimeScope: '2'. The local user's score is
// not included.
String* SocialLeaderboard_ToString(SocialLeaderboard* self)
{
    return SocialString("ID: '" + SocialText(self->id) + "' Title: '" + SocialText(self->title) + "' Loading: '" + SocialBool(self->loading) +
                        "' Range: [" + std::to_string(self->range.from) + "," + std::to_string(self->range.count) + "] MaxRange: '" +
                        std::to_string(self->maxRange) + "' Scores: '" + std::to_string(self->scores ? self->scores->length : 0) +
                        "' UserScope: '" + std::to_string(self->userScope) + "' TimeScope: '" + std::to_string(self->timeScope) +
                        "' UserFilter: '" + std::to_string(self->userIDs ? self->userIDs->length : 0) + "'");
}
bool SocialLeaderboard_get_loading(SocialLeaderboard* self) { return self->loading; }
// A plain flag with no locking or notification. Code that loads a board has to set it before
// starting and clear it when finished, on failure too, if get_loading is to be meaningful.
void SocialLeaderboard_SetLoading(SocialLeaderboard* self, bool value) { self->loading = value; }
String* SocialLeaderboard_get_id(SocialLeaderboard* self) { return self->id; }
void SocialLeaderboard_set_id(SocialLeaderboard* self, String* value) { self->id = value; }
int32_t SocialLeaderboard_get_userScope(SocialLeaderboard* self) { return self->userScope; }
void SocialLeaderboard_set_userScope(SocialLeaderboard* self, int32_t value) { self->userScope = value; }
// Returns the range by value. Changing the returned copy has no effect on the board; the new range
// has to be stored with set_range.
Range SocialLeaderboard_get_range(SocialLeaderboard* self) { return self->range; }
void SocialLeaderboard_set_range(SocialLeaderboard* self, Range value) { self->range = value; }
int32_t SocialLeaderboard_get_timeScope(SocialLeaderboard* self) { return self->timeScope; }
void SocialLeaderboard_set_timeScope(SocialLeaderboard* self, int32_t value) { self->timeScope = value; }
SocialScore* SocialLeaderboard_get_localUserScore(SocialLeaderboard* self) { return self->localUserScore; }
void SocialLeaderboard_SetLocalUserScore(SocialLeaderboard* self, SocialScore* value) { self->localUserScore = value; }
uint32_t SocialLeaderboard_get_maxRange(SocialLeaderboard* self) { return self->maxRange; }
void SocialLeaderboard_SetMaxRange(SocialLeaderboard* self, uint32_t value) { self->maxRange = value; }
kavrin::ArrayOf<SocialScore*>* SocialLeaderboard_get_scores(SocialLeaderboard* self) { return self->scores; }
// Replaces the whole array reference. The local user's score and the maximum range are separate
// fields and are not recalculated from the new list.
void SocialLeaderboard_SetScores(SocialLeaderboard* self, kavrin::ArrayOf<SocialScore*>* value) { self->scores = value; }
String* SocialLeaderboard_get_title(SocialLeaderboard* self) { return self->title; }
void SocialLeaderboard_SetTitle(SocialLeaderboard* self, String* value) { self->title = value; }
kavrin::ArrayOf<String*>* SocialLeaderboard_GetUserFilter(SocialLeaderboard* self) { return self->userIDs; }
// Stores the array without copying it, so later changes to its elements by the caller also change
// the filter. An empty array is the starting state.
void SocialLeaderboard_SetUserFilter(SocialLeaderboard* self, kavrin::ArrayOf<String*>* value) { self->userIDs = value; }
}

// Takes no id, so the caller must set one before using the board for anything other than the
// default id.
SocialLeaderboard* SocialLeaderboard_New()
{
    auto* board = reinterpret_cast<SocialLeaderboard*>(kavrin_object_new(ZolvaEngine_SocialPlatforms_SocialLeaderboard));
    SocialLeaderboard_ctor(board);
    return board;
}
}
}

using namespace ZolvaEngine;
using namespace ZolvaEngine::SocialPlatforms;

// From here on, the functions above are tied to the managed types. They sit in unnamed namespaces,
// so these registrations must stay in the same source file. Each text gives the managed signature,
// and it names the type where that differs from C++, as with ZolvaEngine.Texture2D for Texture*.
// Members marked virtual, such as get_authenticated and get_loading, implement the abstract ones
// of ILocalUser and ILeaderboard, so a name or signature must be changed on both sides together.
KAVRIN_BEGIN_CLASS(ZolvaEngine_SocialPlatforms_Range, Range, kGameCenterModuleAssembly, "public struct ZolvaEngine.SocialPlatforms.Range")
    KAVRIN_FIELD(from, "public")
    KAVRIN_FIELD(count, "public")
KAVRIN_END_CLASS()

KAVRIN_DELEGATE(ZolvaEngine_SocialPlatforms_BoolCallback, BoolCallback, kGameCenterModuleAssembly,
                "public sealed class ZolvaEngine.SocialPlatforms.BoolCallback", void(bool))
KAVRIN_DELEGATE(ZolvaEngine_SocialPlatforms_BoolStringCallback, BoolStringCallback, kGameCenterModuleAssembly,
                "public sealed class ZolvaEngine.SocialPlatforms.BoolStringCallback", void(bool, String*))
KAVRIN_DELEGATE(ZolvaEngine_SocialPlatforms_AchievementsCallback, AchievementsCallback, kGameCenterModuleAssembly,
                "public sealed class ZolvaEngine.SocialPlatforms.AchievementsCallback", void(kavrin::ArrayOf<SocialAchievement*>*))
KAVRIN_DELEGATE(ZolvaEngine_SocialPlatforms_AchievementDescriptionsCallback, AchievementDescriptionsCallback, kGameCenterModuleAssembly,
                "public sealed class ZolvaEngine.SocialPlatforms.AchievementDescriptionsCallback",
                void(kavrin::ArrayOf<SocialAchievementDescription*>*))
KAVRIN_DELEGATE(ZolvaEngine_SocialPlatforms_ScoresCallback, ScoresCallback, kGameCenterModuleAssembly,
                "public sealed class ZolvaEngine.SocialPlatforms.ScoresCallback", void(kavrin::ArrayOf<SocialScore*>*))
KAVRIN_DELEGATE(ZolvaEngine_SocialPlatforms_UserProfilesCallback, UserProfilesCallback, kGameCenterModuleAssembly,
                "public sealed class ZolvaEngine.SocialPlatforms.UserProfilesCallback", void(kavrin::ArrayOf<SocialUserProfile*>*))

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_SocialPlatforms_ILocalUser, kGameCenterModuleAssembly, "public interface ZolvaEngine.SocialPlatforms.ILocalUser")
    KAVRIN_ABSTRACT("public abstract bool get_authenticated()")
    KAVRIN_ABSTRACT("public abstract bool get_underage()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_DEFINITION(ZolvaEngine_SocialPlatforms_ILeaderboard, kGameCenterModuleAssembly, "public interface ZolvaEngine.SocialPlatforms.ILeaderboard")
    KAVRIN_ABSTRACT("public abstract bool get_loading()")
    KAVRIN_ABSTRACT("public abstract string get_id()")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_SocialPlatforms_SocialAchievement, SocialAchievement, kGameCenterModuleAssembly,
                   "public class ZolvaEngine.SocialPlatforms.SocialAchievement")
    KAVRIN_FIELD(completed, "private")
    KAVRIN_FIELD(hidden, "private")
    KAVRIN_FIELD(lastReportedDate, "private")
    KAVRIN_FIELD(identifier, "private")
    KAVRIN_FIELD(percentCompleted, "private")
    KAVRIN_METHOD(SocialAchievement_ctor_Full, "public .ctor(id, percentCompleted, completed, hidden, lastReportedDate)")
    KAVRIN_METHOD(SocialAchievement_ctor, "public .ctor(id, percent)")
    KAVRIN_METHOD(SocialAchievement_ctor_Default, "public .ctor()")
    KAVRIN_METHOD(SocialAchievement_ToString, "public override ToString()")
    KAVRIN_METHOD(SocialAchievement_get_id, "public get_id()")
    KAVRIN_METHOD(SocialAchievement_set_id, "public set_id(value)")
    KAVRIN_METHOD(SocialAchievement_get_percentCompleted, "public get_percentCompleted()")
    KAVRIN_METHOD(SocialAchievement_set_percentCompleted, "public set_percentCompleted(value)")
    KAVRIN_METHOD(SocialAchievement_get_completed, "public get_completed()")
    KAVRIN_METHOD(SocialAchievement_get_hidden, "public get_hidden()")
    KAVRIN_METHOD(SocialAchievement_get_lastReportedDate, "public get_lastReportedDate()")
    KAVRIN_METHOD(SocialAchievement_SetCompleted, "public SetCompleted(value)")
    KAVRIN_METHOD(SocialAchievement_SetHidden, "public SetHidden(value)")
    KAVRIN_METHOD(SocialAchievement_SetLastReportedDate, "public SetLastReportedDate(date)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_SocialPlatforms_SocialAchievementDescription, SocialAchievementDescription, kGameCenterModuleAssembly,
                   "public class ZolvaEngine.SocialPlatforms.SocialAchievementDescription")
    KAVRIN_FIELD(title, "private")
    KAVRIN_FIELD(image, "private ZolvaEngine.Texture2D")
    KAVRIN_FIELD(achievedDescription, "private")
    KAVRIN_FIELD(unachievedDescription, "private")
    KAVRIN_FIELD(hidden, "private")
    KAVRIN_FIELD(points, "private")
    KAVRIN_FIELD(identifier, "private")
    KAVRIN_METHOD(SocialAchievementDescription_ctor,
                  "public .ctor(id, title, ZolvaEngine.Texture2D image, achievedDescription, unachievedDescription, hidden, points)")
    KAVRIN_METHOD(SocialAchievementDescription_ToString, "public override ToString()")
    KAVRIN_METHOD(SocialAchievementDescription_get_id, "public get_id()")
    KAVRIN_METHOD(SocialAchievementDescription_set_id, "public set_id(value)")
    KAVRIN_METHOD(SocialAchievementDescription_get_title, "public get_title()")
    KAVRIN_METHOD(SocialAchievementDescription_get_image, "public ZolvaEngine.Texture2D get_image()")
    KAVRIN_METHOD(SocialAchievementDescription_SetImage, "public SetImage(ZolvaEngine.Texture2D image)")
    KAVRIN_METHOD(SocialAchievementDescription_get_achievedDescription, "public get_achievedDescription()")
    KAVRIN_METHOD(SocialAchievementDescription_get_unachievedDescription, "public get_unachievedDescription()")
    KAVRIN_METHOD(SocialAchievementDescription_get_hidden, "public get_hidden()")
    KAVRIN_METHOD(SocialAchievementDescription_get_points, "public get_points()")
    KAVRIN_METHOD(SocialAchievementDescription_SetTitle, "public SetTitle(title)")
    KAVRIN_METHOD(SocialAchievementDescription_SetAchievedDescription, "public SetAchievedDescription(text)")
    KAVRIN_METHOD(SocialAchievementDescription_SetUnachievedDescription, "public SetUnachievedDescription(text)")
    KAVRIN_METHOD(SocialAchievementDescription_SetHidden, "public SetHidden(value)")
    KAVRIN_METHOD(SocialAchievementDescription_SetPoints, "public SetPoints(points)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_SocialPlatforms_SocialScore, SocialScore, kGameCenterModuleAssembly, "public class ZolvaEngine.SocialPlatforms.SocialScore")
    KAVRIN_FIELD(date, "private")
    KAVRIN_FIELD(formattedValue, "private")
    KAVRIN_FIELD(userID, "private")
    KAVRIN_FIELD(rank, "private")
    KAVRIN_FIELD(leaderboardID, "private")
    KAVRIN_FIELD(value, "private")
    KAVRIN_METHOD(SocialScore_ctor_Full, "public .ctor(leaderboardID, value, userID, date, formattedValue, rank)")
    KAVRIN_METHOD(SocialScore_ctor, "public .ctor(leaderboardID, value)")
    KAVRIN_METHOD(SocialScore_ctor_Default, "public .ctor()")
    KAVRIN_METHOD(SocialScore_ToString, "public override ToString()")
    KAVRIN_METHOD(SocialScore_get_leaderboardID, "public get_leaderboardID()")
    KAVRIN_METHOD(SocialScore_set_leaderboardID, "public set_leaderboardID(value)")
    KAVRIN_METHOD(SocialScore_get_value, "public get_value()")
    KAVRIN_METHOD(SocialScore_set_value, "public set_value(value)")
    KAVRIN_METHOD(SocialScore_get_date, "public get_date()")
    KAVRIN_METHOD(SocialScore_get_formattedValue, "public get_formattedValue()")
    KAVRIN_METHOD(SocialScore_get_userID, "public get_userID()")
    KAVRIN_METHOD(SocialScore_get_rank, "public get_rank()")
    KAVRIN_METHOD(SocialScore_SetDate, "public SetDate(date)")
    KAVRIN_METHOD(SocialScore_SetFormattedValue, "public SetFormattedValue(value)")
    KAVRIN_METHOD(SocialScore_SetUserID, "public SetUserID(userID)")
    KAVRIN_METHOD(SocialScore_SetRank, "public SetRank(rank)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_SocialPlatforms_SocialUserProfile, SocialUserProfile, kGameCenterModuleAssembly,
                   "public class ZolvaEngine.SocialPlatforms.SocialUserProfile")
    KAVRIN_FIELD(userName, "private")
    KAVRIN_FIELD(id, "private")
    KAVRIN_FIELD(isFriend, "private")
    KAVRIN_FIELD(state, "private")
    KAVRIN_FIELD(image, "private ZolvaEngine.Texture2D")
    KAVRIN_METHOD(SocialUserProfile_ctor, "public .ctor()")
    KAVRIN_METHOD(SocialUserProfile_ctor_Full, "public .ctor(name, id, friend, state, ZolvaEngine.Texture2D image)")
    KAVRIN_METHOD(SocialUserProfile_ToString, "public override ToString()")
    KAVRIN_METHOD(SocialUserProfile_get_userName, "public get_userName()")
    KAVRIN_METHOD(SocialUserProfile_get_id, "public get_id()")
    KAVRIN_METHOD(SocialUserProfile_get_isFriend, "public get_isFriend()")
    KAVRIN_METHOD(SocialUserProfile_get_state, "public get_state()")
    KAVRIN_METHOD(SocialUserProfile_get_image, "public ZolvaEngine.Texture2D get_image()")
    KAVRIN_METHOD(SocialUserProfile_SetUserName, "public SetUserName(name)")
    KAVRIN_METHOD(SocialUserProfile_SetUserID, "public SetUserID(id)")
    KAVRIN_METHOD(SocialUserProfile_SetIsFriend, "public SetIsFriend(value)")
    KAVRIN_METHOD(SocialUserProfile_SetState, "public SetState(state)")
    KAVRIN_METHOD(SocialUserProfile_SetImage, "public SetImage(ZolvaEngine.Texture2D image)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_SocialPlatforms_SocialLocalUser, SocialLocalUser, kGameCenterModuleAssembly,
                   "public class ZolvaEngine.SocialPlatforms.SocialLocalUser : ZolvaEngine.SocialPlatforms.SocialUserProfile, "
                   "ZolvaEngine.SocialPlatforms.ILocalUser")
    KAVRIN_FIELD(friends, "private")
    KAVRIN_FIELD(authenticated, "private")
    KAVRIN_FIELD(underage, "private")
    KAVRIN_METHOD(SocialLocalUser_ctor, "public .ctor()")
    KAVRIN_METHOD(SocialLocalUser_get_friends, "public get_friends()")
    KAVRIN_METHOD(SocialLocalUser_get_authenticated, "public virtual get_authenticated()")
    KAVRIN_METHOD(SocialLocalUser_get_underage, "public virtual get_underage()")
    KAVRIN_METHOD(SocialLocalUser_SetFriends, "public SetFriends(friends)")
    KAVRIN_METHOD(SocialLocalUser_SetAuthenticated, "public SetAuthenticated(value)")
    KAVRIN_METHOD(SocialLocalUser_SetUnderage, "public SetUnderage(value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(ZolvaEngine_SocialPlatforms_SocialLeaderboard, SocialLeaderboard, kGameCenterModuleAssembly,
                   "public class ZolvaEngine.SocialPlatforms.SocialLeaderboard : ZolvaEngine.SocialPlatforms.ILeaderboard")
    KAVRIN_FIELD(loading, "private")
    KAVRIN_FIELD(localUserScore, "private")
    KAVRIN_FIELD(maxRange, "private")
    KAVRIN_FIELD(scores, "private")
    KAVRIN_FIELD(title, "private")
    KAVRIN_FIELD(userIDs, "private")
    KAVRIN_FIELD(id, "private")
    KAVRIN_FIELD(userScope, "private")
    KAVRIN_FIELD(range, "private")
    KAVRIN_FIELD(timeScope, "private")
    KAVRIN_METHOD(SocialLeaderboard_ctor, "public .ctor()")
    KAVRIN_METHOD(SocialLeaderboard_ToString, "public override ToString()")
    KAVRIN_METHOD(SocialLeaderboard_get_loading, "public virtual get_loading()")
    KAVRIN_METHOD(SocialLeaderboard_SetLoading, "public SetLoading(value)")
    KAVRIN_METHOD(SocialLeaderboard_get_id, "public virtual get_id()")
    KAVRIN_METHOD(SocialLeaderboard_set_id, "public set_id(value)")
    KAVRIN_METHOD(SocialLeaderboard_get_userScope, "public get_userScope()")
    KAVRIN_METHOD(SocialLeaderboard_set_userScope, "public set_userScope(value)")
    KAVRIN_METHOD(SocialLeaderboard_get_range, "public get_range()")
    KAVRIN_METHOD(SocialLeaderboard_set_range, "public set_range(value)")
    KAVRIN_METHOD(SocialLeaderboard_get_timeScope, "public get_timeScope()")
    KAVRIN_METHOD(SocialLeaderboard_set_timeScope, "public set_timeScope(value)")
    KAVRIN_METHOD(SocialLeaderboard_get_localUserScore, "public get_localUserScore()")
    KAVRIN_METHOD(SocialLeaderboard_SetLocalUserScore, "public SetLocalUserScore(score)")
    KAVRIN_METHOD(SocialLeaderboard_get_maxRange, "public get_maxRange()")
    KAVRIN_METHOD(SocialLeaderboard_SetMaxRange, "public SetMaxRange(maxRange)")
    KAVRIN_METHOD(SocialLeaderboard_get_scores, "public get_scores()")
    KAVRIN_METHOD(SocialLeaderboard_SetScores, "public SetScores(scores)")
    KAVRIN_METHOD(SocialLeaderboard_get_title, "public get_title()")
    KAVRIN_METHOD(SocialLeaderboard_SetTitle, "public SetTitle(title)")
    KAVRIN_METHOD(SocialLeaderboard_GetUserFilter, "public GetUserFilter()")
    KAVRIN_METHOD(SocialLeaderboard_SetUserFilter, "public SetUserFilter(userIDs)")
KAVRIN_END_CLASS()
