// App.RatePrompt: the review and feedback prompts' counters, dates and handlers.

#include "Scripts/App/Services/RatePrompt.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/Localizer.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Platform/Kavrin/KavrinText.h"
#include "Platform/NativeViews/NativeViews.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/PlayerPrefs.h"

#include <cstdint>
#include <limits>

namespace App
{
namespace
{
// Decides when to ask the user for a store review or for feedback, and carries out the button the
// user picks. Starts, uses, a first date and the last handled app version are kept per prompt in
// PlayerPrefs; the host callbacks and a test clock live in one static state. The lifecycle methods
// count starts, while RatePrompt_CountUse counts a use and then evaluates both prompts. A ripe
// prompt is queued through the host, and its button handler later postpones it or marks it handled
// for the running version.
KAVRIN_EXTERN(RatePromptApplicationVersion, "ZolvaEngine.Application::get_version()", kavrin::String*());
KAVRIN_EXTERN(RatePromptOpenURL, "ZolvaEngine.Application::OpenURL(System.String)", void(kavrin::String*));

// One prompt's preference keys.
struct RatePromptKeys
{
    // The app version for which the prompt was last settled; the prompt is due while this differs
    // from the running version.
    const char* handledVersion;
    const char* firstDate;
    const char* starts;
    const char* uses;
    const char* name;   // for log lines
};

// The two prompts share their logic but no keys, so handling or postponing one leaves the other's
// progress alone.
constexpr RatePromptKeys kRateReviewKeys = {kRateReviewVersionKey, kRateReviewFirstDateKey, kRateReviewStartsKey, kRateReviewUsesKey, "review"};
constexpr RatePromptKeys kRateFeedbackKeys = {kRateFeedbackVersionKey, kRateFeedbackFirstDateKey, kRateFeedbackStartsKey, kRateFeedbackUsesKey,
                                              "feedback"};

// Counting goes on until both counters pass this and this many whole days have passed.
constexpr int32_t kRatePromptCountThreshold = 24;
// Compared with a fractional day count, so it means 72 hours and not three calendar dates: a first
// date of Monday 18:00 is still too recent on Thursday at 17:59.
constexpr double kRatePromptMinimumDays = 3.0;
// After both prompts were due at once, the feedback prompt asks again 13 uses later.
constexpr int32_t kRatePromptFeedbackUsesAfterReview = 12;

// The store address's language parts: the first language's part is empty.
struct RateStorePart
{
    const char* language;
    const char* part;
};
// Codes must match exactly. "ja" gives "jp/", "en" gives the empty part, and a code not listed
// here, such as "pt", gives the default "us/".
constexpr RateStorePart kRateStoreParts[] = {{"en", ""}, {"de", "de/"}, {"fr", "fr/"}, {"es", "es/"}, {"it", "it/"}, {"ja", "jp/"}};
constexpr const char kRateStoreDefaultPart[] = "us/";

// The feedback form: an address check on the entered text, and the fields posted with it.
constexpr const char kRateFeedbackMarkerAt[] = "@";
constexpr const char kRateFeedbackMarkerDot[] = ".";

struct RatePromptState
{
    // A callback left empty is replaced by its default at the point of call, so a host may set
    // just some of them.
    RatePromptHost host = {};
    // Zero means the real clock; another value fixes the current time for tests.
    kavrin::Int64 nowTicks = 0;
};

RatePromptState& RatePromptNow()
{
    // Built on the first call, so it is ready whichever caller comes first.
    static RatePromptState state;
    return state;
}

std::string RatePromptUtf8(kavrin::String* text)
{
    // Null becomes an empty string, so callers can compare or join the result without a test of
    // their own.
    if (text == nullptr)
        return std::string();
    return kavrin::text::EncodeUtf16(kavrin::text::kCodePageUtf8, kavrin_string_chars(text), kavrin_string_length(text));
}

kavrin::String* RatePromptText(const std::string& text) { return kavrin_string_new_len(text.data(), text.size()); }

void RatePromptLog(const std::string& line) { ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, line.c_str(), nullptr); }

// ---- the host's defaults ----

void RatePromptDefaultQueue(const RatePromptRequest& request)
{
    std::string buttons;
    for (const std::string& key : request.buttonKeys)
        buttons += (buttons.empty() ? "" : ", ") + key;
    RatePromptLog("Prompt requested: " + request.titleKey + " (" + buttons + ")");
}

void RatePromptDefaultEvent(const char* category, const std::string& action) { RatePromptLog(std::string("Analytics event: ") + category + " " + action); }

std::string RatePromptDefaultVersion() { return RatePromptUtf8(RatePromptApplicationVersion()); }

std::string RatePromptDefaultLanguage() { return RatePromptUtf8(Localizer_GetCurrentLanguage()); }

void RatePromptDefaultStatus(const char* key) { RatePromptLog(std::string("Prompt status: ") + key); }

void RatePromptDefaultPost(const char* address, const std::vector<RatePromptField>& fields)
{
    RatePromptLog(std::string("The feedback form for ") + address + " is not sent: this player has no network (" + std::to_string(fields.size()) +
                  " fields).");
}

std::string RatePromptVersion()
{
    const RatePromptHost& host = RatePromptNow().host;
    return host.appVersion ? host.appVersion() : RatePromptDefaultVersion();
}

std::string RatePromptLanguage()
{
    const RatePromptHost& host = RatePromptNow().host;
    return host.currentLanguage ? host.currentLanguage() : RatePromptDefaultLanguage();
}

void RatePromptQueue(const RatePromptRequest& request)
{
    const RatePromptHost& host = RatePromptNow().host;
    (host.queuePrompt ? host.queuePrompt : &RatePromptDefaultQueue)(request);
}

void RatePromptEvent(const std::string& action)
{
    const RatePromptHost& host = RatePromptNow().host;
    (host.logEvent ? host.logEvent : &RatePromptDefaultEvent)(kRateAnalyticsCategory, action);
}

// ---- preferences ----

int32_t RatePromptGetInt(const char* key, int32_t defaultValue) { return ZolvaEngine::PlayerPrefs_GetIntDefault(kavrin_string_new(key), defaultValue); }
void RatePromptSetInt(const char* key, int32_t value) { ZolvaEngine::PlayerPrefs_SetInt(kavrin_string_new(key), value); }
void RatePromptDelete(const char* key) { ZolvaEngine::PlayerPrefs_DeleteKey(kavrin_string_new(key)); }

// Counters stop at the int range instead of wrapping (a damaged file may hold anything).
void RatePromptAddOne(const char* key)
{
    const int32_t value = RatePromptGetInt(key, 0);
    RatePromptSetInt(key, value == std::numeric_limits<int32_t>::max() ? value : value + 1);
}

bcl::DateTime RatePromptNowDate()
{
    const kavrin::Int64 fixed = RatePromptNow().nowTicks;
    return fixed != 0 ? bcl::DateTime_FromTicks(fixed, 2) : bcl::DateTime_get_Now();
}

void RatePromptStoreNow(const char* key)
{
    // The "o" format is the round-trip form of .NET dates: it does not depend on the device's
    // culture, so the text can still be parsed after the user changes the language.
    bcl::DateTime now = RatePromptNowDate();
    ZolvaEngine::PlayerPrefs_SetString(kavrin_string_new(key), bcl::DateTime_ToStringFormat(&now, kavrin_string_new("o")));
}

bool RatePromptIsDue(const RatePromptKeys& keys)
{
    // A missing key reads as empty and differs from a real version, so a new installation is due.
    // With "2.1" stored, version 2.1 is not due, and an update to 2.2 makes the prompt due again.
    kavrin::String* handled = ZolvaEngine::PlayerPrefs_GetStringDefault(kavrin_string_new(keys.handledVersion), kavrin_string_empty());
    return RatePromptUtf8(handled) != RatePromptVersion();
}

// At least the minimum of whole days since the prompt's first date. A missing first date starts
// now; an unreadable one (a damaged file) is reported and starts again now.
bool RatePromptDaysPassed(const RatePromptKeys& keys)
{
    kavrin::String* key = kavrin_string_new(keys.firstDate);
    if (!ZolvaEngine::PlayerPrefs_HasKey(key))
    {
        // Counting begins at this moment, so the answer is false whatever the counters hold.
        RatePromptStoreNow(keys.firstDate);
        return false;
    }
    kavrin::String* text = ZolvaEngine::PlayerPrefs_GetStringDefault(key, kavrin_string_empty());
    bcl::DateTime first = {};
    if (!bcl::DateTime_TryParse(text, first))
    {
        RatePromptLog(std::string("The first date of the ") + keys.name + " prompt \"" + RatePromptUtf8(text) +
                      "\" is not a date; counting starts again from now.");
        RatePromptStoreNow(keys.firstDate);
        return false;
    }
    // A device clock set back behind the first date gives a negative span, which simply counts as
    // not enough days.
    bcl::TimeSpan passed = bcl::DateTime_op_Subtraction(RatePromptNowDate(), first);
    return bcl::TimeSpan_get_TotalDays(&passed) >= kRatePromptMinimumDays;
}

bool RatePromptIsRipe(const RatePromptKeys& keys)
{
    if (!RatePromptIsDue(keys))
        return false;
    // The date is checked first: it also starts a missing date.
    const bool daysPassed = RatePromptDaysPassed(keys);
    // Both comparisons are strict: 24 starts or 24 uses are not enough, 25 of each are. All three
    // conditions must hold together, so 100 uses on the first day do not make the prompt ripe.
    return daysPassed && RatePromptGetInt(keys.starts, 0) > kRatePromptCountThreshold && RatePromptGetInt(keys.uses, 0) > kRatePromptCountThreshold;
}

// A prompt already handled for this version gains no starts; its count resumes when an update
// makes it due.
void RatePromptCountStart()
{
    for (const RatePromptKeys* keys : {&kRateReviewKeys, &kRateFeedbackKeys})
        if (RatePromptIsDue(*keys))
            RatePromptAddOne(keys->starts);
}

// The handled version is left untouched, so the prompt stays due and asks again after 25 new
// starts, 25 new uses and three more days.
void RatePromptPostpone(const RatePromptKeys& keys)
{
    RatePromptSetInt(keys.uses, 0);
    RatePromptSetInt(keys.starts, 0);
    RatePromptStoreNow(keys.firstDate);
}

// Storing the version is what silences the prompt until the app version changes. The progress keys
// are deleted so that the next version does not inherit the old starts and date.
void RatePromptHandle(const RatePromptKeys& keys)
{
    ZolvaEngine::PlayerPrefs_SetString(kavrin_string_new(keys.handledVersion), RatePromptText(RatePromptVersion()));
    RatePromptDelete(keys.uses);
    RatePromptDelete(keys.starts);
    RatePromptDelete(keys.firstDate);
}

void RatePromptLogReviewResult(int result)
{
    // Only the sign of the result counts: positive is Rated, negative is Never and zero is Later.
    const char* word = result > 0 ? "Rated" : (result < 0 ? "Never" : "Later");
    RatePromptEvent(std::string(kRateReviewActionPrefix) + word);
}

// Buttons are recognised by their text key, not by position. A null button matches nothing and so
// falls through to the callers' last branch, if they have one.
bool RatePromptIs(kavrin::String* button, const char* key) { return button != nullptr && RatePromptUtf8(button) == key; }
}

// Replaces the whole set of callbacks, so those missing from the new host fall back to their
// defaults. The test clock is not touched.
void RatePrompt_SetHost(const RatePromptHost& host) { RatePromptNow().host = host; }
const RatePromptHost& RatePrompt_GetHost() { return RatePromptNow().host; }

void RatePrompt_Awake(RatePrompt*)
{
    for (const RatePromptKeys* keys : {&kRateReviewKeys, &kRateFeedbackKeys})
    {
        // A handled prompt gets no first date here, so its waiting time starts with the first
        // launch of a newer version.
        if (!RatePromptIsDue(*keys))
            continue;
        // An existing date must be kept: rewriting it at each launch would restart the three days
        // every time.
        if (!ZolvaEngine::PlayerPrefs_HasKey(kavrin_string_new(keys->firstDate)))
            RatePromptStoreNow(keys->firstDate);
        RatePromptAddOne(keys->starts);
    }
}

void RatePrompt_Start(RatePrompt* self)
{
    // If the pause message came first, the start is left to the resume, which counts it in
    // RatePrompt_OnApplicationPause.
    if (!self->paused)
        RatePromptCountStart();
}

void RatePrompt_OnApplicationPause(RatePrompt* self, bool paused)
{
    self->paused = paused;
    // Each return to the foreground counts as a start, so the starts counter can pass its
    // threshold without 25 launches.
    if (!paused)
        RatePromptCountStart();
}

void RatePrompt_CountUse()
{
    // Uses grow for both prompts even when one is already handled. After an update, a prompt may
    // therefore have enough uses at once and wait only for its starts and its days.
    RatePromptAddOne(kRateReviewUsesKey);
    RatePromptAddOne(kRateFeedbackUsesKey);
    RatePrompt_Evaluate();
}

void RatePrompt_Evaluate()
{
    // Remembers that the review was queued in this call, because the review takes precedence over
    // the feedback prompt. Queuing changes none of the review's counters; that is left to its
    // button handler.
    bool reviewQueued = false;
    if (RatePromptIsRipe(kRateReviewKeys))
    {
        RatePromptQueue(RatePromptRequest{RatePromptKind::Review, kRateReviewTitle, kRateReviewMessage,
                                          {kRateReviewRateButton, kRateReviewLaterButton, kRateReviewNeverButton}});
        reviewQueued = true;
    }
    // When the review came first, uses are set back to 12. The next 12 uses bring them to 24,
    // which is not above the threshold, and the 13th makes 25.
    if (RatePromptIsRipe(kRateFeedbackKeys))
    {
        // One prompt at a time: the feedback prompt waits for more uses.
        if (reviewQueued)
            RatePromptSetInt(kRateFeedbackUsesKey, kRatePromptFeedbackUsesAfterReview);
        else
            RatePrompt_ShowFeedbackPrompt();
    }
}

void RatePrompt_ShowFeedbackPrompt()
{
    // A missing counter reads as 1, which queues the prompt even for a handled version. If the
    // version is handled and the stored value is 0, this call only raises it to 1, and the next
    // call queues the prompt.
    const int32_t starts = RatePromptGetInt(kRateFeedbackStartsKey, 1);
    if (starts == 1 || RatePromptIsDue(kRateFeedbackKeys))
        RatePromptQueue(RatePromptRequest{RatePromptKind::Feedback, kRateFeedbackTitle, kRateFeedbackMessage,
                                          {kRateFeedbackStoreButton, kRateFeedbackDoneButton, kRateFeedbackLaterButton, kRateFeedbackSendButton}});
    else if (starts <= 0)
        RatePromptSetInt(kRateFeedbackStartsKey, starts + 1);
    // The onboarding moves on whether or not a prompt was queued above.
    const RatePromptHost& host = RatePromptNow().host;
    if (host.showNextOnboardingSlide)
        host.showNextOnboardingSlide();
}

void RatePrompt_PostponeReview() { RatePromptPostpone(kRateReviewKeys); }
void RatePrompt_PostponeFeedback() { RatePromptPostpone(kRateFeedbackKeys); }
void RatePrompt_MarkFeedbackHandled() { RatePromptHandle(kRateFeedbackKeys); }

// The instance is not used, which is why RatePrompt_OnReviewButton can pass null.
void RatePrompt_OpenReviewPage(RatePrompt*) { NativeViews::RequestStoreReview(kRateApplicationId); }

void RatePrompt_OpenStorePage()
{
    const std::string language = RatePromptLanguage();
    // Stays in place when no entry of the table matches the language.
    const char* part = kRateStoreDefaultPart;
    for (const RateStorePart& entry : kRateStoreParts)
        if (language == entry.language)
            part = entry.part;
    RatePromptOpenURL(RatePromptText(std::string(kRateStoreAddressStart) + part + kRateStoreAddressEnd));
}

void RatePrompt_OnReviewButton(kavrin::String* button)
{
    if (RatePromptIs(button, kRateReviewRateButton))
    {
        RatePromptLogReviewResult(1);
        RatePrompt_OpenReviewPage(nullptr);
    }
    else if (RatePromptIs(button, kRateReviewNeverButton))
        RatePromptLogReviewResult(-1);
    else
    {
        // Later, an unknown key and a null button all end here. The early return matters: going on
        // to RatePromptHandle would silence the prompt for this version instead of postponing it.
        RatePromptLogReviewResult(0);
        RatePrompt_PostponeReview();
        return;
    }
    // Reached after Rate and after Never: both settle the review until the app version changes.
    RatePromptHandle(kRateReviewKeys);
}

void RatePrompt_OnFeedbackButton(kavrin::String* button, kavrin::String* enteredText)
{
    const RatePromptHost& host = RatePromptNow().host;
    if (RatePromptIs(button, kRateFeedbackStoreButton))
        RatePrompt_OpenStorePage();
    else if (RatePromptIs(button, kRateFeedbackDoneButton))
    {
        RatePromptEvent(kRateFeedbackDoneAction);
        RatePrompt_MarkFeedbackHandled();
    }
    else if (RatePromptIs(button, kRateFeedbackLaterButton))
    {
        RatePromptEvent(kRateFeedbackLaterAction);
        RatePromptSetInt(kRateFeedbackStartsKey, 2);
        RatePrompt_PostponeFeedback();
    }
    else if (RatePromptIs(button, kRateFeedbackSendButton))
    {
        const std::string text = RatePromptUtf8(enteredText);
        // Checks only that both characters occur somewhere in the text: "name@host" is refused for
        // its missing dot, while "a.b@c" passes.
        if (text.find(kRateFeedbackMarkerAt) == std::string::npos || text.find(kRateFeedbackMarkerDot) == std::string::npos)
        {
            (host.setStatusText ? host.setStatusText : &RatePromptDefaultStatus)(kRateFeedbackAddressError);
            // Leaves the prompt unhandled, so the user can correct the address and send again.
            return;
        }
        // The language and version go through the host's callbacks, so the form carries the same
        // values that the store page and the due check use.
        const std::vector<RatePromptField> fields = {
            {"entry.address", text}, {"entry.language", RatePromptLanguage()}, {"entry.version", RatePromptVersion()}, {"entry.source", "app"}};
        (host.postForm ? host.postForm : &RatePromptDefaultPost)(kRateFeedbackFormAddress, fields);
        // Follows the call directly; no result of the post is examined, so the prompt counts as
        // handled once the fields are handed over.
        RatePrompt_MarkFeedbackHandled();
        RatePromptEvent(kRateFeedbackSentAction);
    }
}

bool RatePrompt_IsReviewDue() { return RatePromptIsDue(kRateReviewKeys); }
bool RatePrompt_IsFeedbackDue() { return RatePromptIsDue(kRateFeedbackKeys); }

void RatePrompt_SetNowForTests(kavrin::Int64 ticks) { RatePromptNow().nowTicks = ticks; }
// Clears the host and the test clock only. The counters, dates and handled versions in PlayerPrefs
// stay, so a test that needs a fresh start must delete those keys itself.
void RatePrompt_ResetForTests() { RatePromptNow() = RatePromptState{}; }
}

using namespace App;

// The host setters, the two due queries and the test functions are not registered here, so they
// are reachable from C++ only.
KAVRIN_BEGIN_CLASS(App_RatePrompt, App::RatePrompt, kAppScriptAssembly, "public class App.RatePrompt : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(paused, "private")
    KAVRIN_METHOD(RatePrompt_Awake, "private Awake()")
    KAVRIN_METHOD(RatePrompt_Start, "private Start()")
    KAVRIN_METHOD(RatePrompt_OnApplicationPause, "private OnApplicationPause(paused)")
    KAVRIN_METHOD(RatePrompt_CountUse, "public static CountUse()")
    KAVRIN_METHOD(RatePrompt_Evaluate, "public static Evaluate()")
    KAVRIN_METHOD(RatePrompt_ShowFeedbackPrompt, "public static ShowFeedbackPrompt()")
    KAVRIN_METHOD(RatePrompt_PostponeReview, "public static PostponeReview()")
    KAVRIN_METHOD(RatePrompt_PostponeFeedback, "public static PostponeFeedback()")
    KAVRIN_METHOD(RatePrompt_MarkFeedbackHandled, "public static MarkFeedbackHandled()")
    KAVRIN_METHOD(RatePrompt_OpenReviewPage, "public OpenReviewPage()")
    KAVRIN_METHOD(RatePrompt_OpenStorePage, "public static OpenStorePage()")
    KAVRIN_METHOD(RatePrompt_OnReviewButton, "private static OnReviewButton(button)")
    KAVRIN_METHOD(RatePrompt_OnFeedbackButton, "private static OnFeedbackButton(button, enteredText)")
KAVRIN_END_CLASS()
