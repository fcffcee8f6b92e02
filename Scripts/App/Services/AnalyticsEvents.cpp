// App.AnalyticsEvents: the static event API, visits and milestones.

#include "Scripts/App/Services/AnalyticsEvents.h"

#include "Scripts/App/Services/Analytics.h"
#include "Scripts/App/Services/AnalyticsTracker.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/MathUtil.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"
#include "Platform/Kavrin/KavrinRegister.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/PlayerPrefs.h"

#include <climits>
#include <iterator>

namespace App
{
namespace
{
// Turns app activity into tracker hits and keeps the counters behind them in the preferences.
// Awake settles the install time; a resume message, or Start when no such message came, opens a
// visit, and a pause or quit closes it. The counting functions read an old value, add to it, log
// each threshold passed on the way and store the new value. Hits go out through the tracker held
// by Analytics, so what is logged before that component's Awake is dropped, while the counters
// still advance.
struct AnalyticsEventsStatics
{
    // UTC ticks of 100 nanoseconds. It is 0 until Awake has run, which
    // AnalyticsEvents_IsInFirstDays would take for an install long past.
    int64_t installTicks = 0;
    // A test's fixed time; 0 stands for the real clock.
    int64_t nowTicks = 0;
    // The engine has sent a pause or resume message: from then on those messages end and start
    // the visits, and Start starts none of its own.
    bool pauseMessageSeen = false;
};

AnalyticsEventsStatics& EventsState()
{
    static AnalyticsEventsStatics state;
    return state;
}

std::string EventsUtf8(kavrin::String* text) { return AnalyticsTracker_Utf8(text); }

kavrin::String* EventsText(const std::string& text) { return kavrin_string_new_len(text.data(), text.size()); }
kavrin::String* EventsKey(const std::string& key) { return EventsText(key); }

int64_t EventsNowTicks()
{
    if (EventsState().nowTicks != 0)
        return EventsState().nowTicks;
    bcl::DateTime now = bcl::DateTime_get_UtcNow();
    return bcl::DateTime_get_Ticks(&now);
}

// Read from the preferences, not from the tracker, so it is empty until Analytics_Awake has stored
// an id.
kavrin::String* EventsClientId()
{
    return ZolvaEngine::PlayerPrefs_GetStringDefault(EventsKey(kAnalyticsClientIdKey), kavrin_string_empty());
}

// Accepts bare digits only: "-5", "+5" and " 5" are refused. On failure ticks keeps the caller's
// value, because it is assigned only after the whole text has passed.
bool EventsParseTicks(const std::string& text, int64_t& ticks)
{
    if (text.empty() || text.size() > 19)
        return false;
    int64_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    ticks = value;
    return true;
}

// Declared ahead because AnalyticsEvents_OnApplicationPause calls it before its definition. Both
// stand in the unnamed namespace, which makes them one function private to this source file.
void EventsCountMilestones(kavrin::String* category, kavrin::String* labelPrefix, kavrin::String* key, int32_t increment, int32_t scale,
                           const std::vector<int32_t>& list);

// A threshold counts as crossed when the old value is at or below it and the new value is above
// it. With a threshold of 5, going from 4 to 5 logs nothing and going from 5 to 6 logs it. Since
// the next step starts at 6, a growing counter logs it once; a jump over several thresholds logs
// each in list order.
template <class T>
void EventsCrossed(const std::string& category, const std::function<std::string(T)>& label, const std::function<T(T)>& scaled, T oldValue,
                   T newValue, const std::vector<T>& thresholds, kavrin::String* labelText, bool swap)
{
    for (T threshold : thresholds)
    {
        // The comparison uses the scaled threshold, while the label below is made from the
        // unscaled one.
        const T at = scaled(threshold);
        // The second test is a negated comparison, so that a new value of NaN counts as not
        // crossed.
        if (oldValue > at || !(newValue > at))
            continue;
        const std::string text = label(threshold);
        // With swap the fixed text is the action and the threshold text the label; otherwise it is
        // the other way round. A null labelText cannot serve as the action, so that case takes the
        // second branch even with swap set.
        if (swap && labelText != nullptr)
            AnalyticsEvents_LogEvent(EventsText(category), labelText, EventsText(text), -1);
        else
            AnalyticsEvents_LogEvent(EventsText(category), EventsText(text), labelText, -1);
    }
}
}

// The "G" format writes 2 as "2", where std::to_string would give "2.000000" and change the names
// the events are grouped under.
std::string MilestoneLabelsFloat::Label(float threshold) const
{
    return prefix + EventsUtf8(bcl::Single_ToString(threshold, kavrin_string_new("G")));
}

void AnalyticsEvents_Awake(AnalyticsEvents* self)
{
    // When the singleton check answers false, this object neither survives scene changes nor
    // touches the install time.
    if (!SingletonBehaviour_Awake(self))
        return;
    ZolvaEngine::Object_DontDestroyOnLoad(&ZolvaEngine::Component_get_gameObject(&self->base.base.base.base)->base);
    kavrin::String* key = EventsKey(kAnalyticsInstallTicksKey);
    int64_t ticks = 0;
    // Parsing runs only if the key exists, and ticks is used only if the whole text was a number.
    // A missing key goes on quietly to a new install time; an unreadable one does so with a
    // warning.
    if (ZolvaEngine::PlayerPrefs_HasKey(key) && EventsParseTicks(EventsUtf8(ZolvaEngine::PlayerPrefs_GetStringDefault(key, kavrin_string_empty())), ticks))
    {
        EventsState().installTicks = ticks;
        return;
    }
    if (ZolvaEngine::PlayerPrefs_HasKey(key))
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning, "The stored install time is not a number; the install time starts now.", nullptr);
    // Stored as text because present-day tick counts have 18 digits and would not fit a 32-bit
    // integer preference.
    EventsState().installTicks = EventsNowTicks();
    ZolvaEngine::PlayerPrefs_SetString(key, EventsText(std::to_string(EventsState().installTicks)));
}

// The division is done in double, so part days count: 36 hours give 1.5. If the device clock is
// set back before the install time, the result is negative and the answer is true.
bool AnalyticsEvents_IsInFirstDays()
{
    const double days = static_cast<double>(EventsNowTicks() - EventsState().installTicks) / static_cast<double>(bcl::kTicksPerDay);
    return days < kAnalyticsFirstDays;
}

void AnalyticsEvents_EndVisit() { ZolvaEngine::PlayerPrefs_SetInt(EventsKey(kAnalyticsVisitRunningKey), 0); }

// A resume opens a visit: screen view, visit event with the client id as its label, then the visit
// counter while the install is recent. It relies on Awake having set the install time, and on the
// tracker for anything to be sent. A pause only clears the running flag.
void AnalyticsEvents_OnApplicationPause(AnalyticsEvents*, bool paused)
{
    EventsState().pauseMessageSeen = true;
    if (paused)
    {
        AnalyticsEvents_EndVisit();
        return;
    }
    AnalyticsEvents_LogScreen(EventsText(kAnalyticsVisitScreen));
    AnalyticsEvents_LogEvent(EventsText(kAnalyticsVisitCategory), EventsText(kAnalyticsVisitScreen), EventsClientId(), -1);
    if (AnalyticsEvents_IsInFirstDays())
    {
        EventsCountMilestones(EventsText(kAnalyticsVisitCounterCategory), EventsText(kAnalyticsVisitCounterPrefix), EventsKey(kAnalyticsVisitCounterKey),
                              1, 1, std::vector<int32_t>(std::begin(kAnalyticsVisitThresholds), std::end(kAnalyticsVisitThresholds)));
    }
    // Reads the flag left by the previous visit. A 1 means that visit was opened but neither a
    // pause nor a quit closed it, as after a crash. The test has to stay ahead of the write below,
    // or each visit would report an abnormal end.
    if (ZolvaEngine::PlayerPrefs_GetIntDefault(EventsKey(kAnalyticsVisitRunningKey), 0) == 1)
        AnalyticsEvents_LogException(EventsText(kAnalyticsAbnormalEnd), true);
    ZolvaEngine::PlayerPrefs_SetInt(EventsKey(kAnalyticsVisitRunningKey), 1);
}

void AnalyticsEvents_OnApplicationQuit(AnalyticsEvents*) { AnalyticsEvents_EndVisit(); }

// The launch's own become-active comes before any script exists: the first visit starts here,
// unless an interruption during the launch (a pause and resume before Start) already started it.
void AnalyticsEvents_Start(AnalyticsEvents* self)
{
    if (!EventsState().pauseMessageSeen)
        AnalyticsEvents_OnApplicationPause(self, false);
}

// Passes its arguments on unchanged; callers in this code use -1 for an event without a value.
void AnalyticsEvents_LogEvent(kavrin::String* category, kavrin::String* action, kavrin::String* label, int32_t value)
{
    if (AnalyticsTracker* tracker = Analytics_get_Tracker())
        AnalyticsTracker_SendEventHit(tracker, category, action, label, value);
}

void AnalyticsEvents_LogScreen(kavrin::String* screenName)
{
    if (AnalyticsTracker* tracker = Analytics_get_Tracker())
        AnalyticsTracker_SendScreenViewHit(tracker, screenName);
}

void AnalyticsEvents_LogEventFixedCategory(kavrin::String* action) { AnalyticsEvents_LogEvent(EventsText(kAnalyticsFixedCategory), action, nullptr, -1); }

void AnalyticsEvents_LogEventFixedCategory2(kavrin::String* action, kavrin::String* label)
{
    AnalyticsEvents_LogEvent(EventsText(kAnalyticsFixedCategory2), action, label, -1);
}

void AnalyticsEvents_LogToggleEvent(bool flag)
{
    AnalyticsEvents_LogEvent(EventsText(kAnalyticsToggleCategory), EventsText(flag ? kAnalyticsToggleOn : kAnalyticsToggleOff), nullptr, -1);
}

// Builds the hit in the shared tracker itself, so the disabled test comes before BeginHit and
// nothing returns between there and SendHit. A null or empty description is left out, but the
// fatal flag is added either way.
void AnalyticsEvents_LogException(kavrin::String* description, bool fatal)
{
    AnalyticsTracker* tracker = Analytics_get_Tracker();
    if (tracker == nullptr || AnalyticsTracker_get_IsDisabled(tracker))
        return;
    AnalyticsTracker_BeginHit(tracker, kAnalyticsHitException);
    if (description != nullptr && kavrin_string_length(description) > 0)
        AnalyticsTracker_AddExceptionDescription(tracker, description);
    AnalyticsTracker_AddExceptionFatal(tracker, fatal);
    // The version the hit carries is the Analytics component's (SetAppVersion).
    AnalyticsTracker_SetAppVersion(tracker, AnalyticsEvents_GetAppVersion());
    AnalyticsTracker_SendHit(tracker);
}

// With no Analytics component yet, the instance is null and the result is empty text.
kavrin::String* AnalyticsEvents_GetAppVersion() { return Analytics_get_AppVersion(Analytics_get_Instance()); }

// A null threshold array becomes an empty list, so the counter under key still grows and only the
// events are missing.
void AnalyticsEvents_CountAndLogMilestones(kavrin::String* category, kavrin::String* labelPrefix, kavrin::String* key, int32_t increment, int32_t scale,
                                           kavrin::ArrayOf<int32_t>* thresholds)
{
    std::vector<int32_t> list;
    if (thresholds != nullptr)
        list.assign(thresholds->data(), thresholds->data() + kavrin_array_length(thresholds));
    EventsCountMilestones(category, labelPrefix, key, increment, scale, list);
}

namespace
{
void EventsCountMilestones(kavrin::String* category, kavrin::String* labelPrefix, kavrin::String* key, int32_t increment, int32_t scale,
                           const std::vector<int32_t>& list)
{
    const int32_t oldValue = ZolvaEngine::PlayerPrefs_GetIntDefault(key, 0);
    // Added in 64 bits and then limited to the 32-bit range: a counter at 2147483647 plus 1 stays
    // there, where a 32-bit sum would overflow.
    const int64_t sum = static_cast<int64_t>(oldValue) + increment;
    const int32_t newValue = sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<int32_t>(sum);
    const MilestoneLabels labels{EventsUtf8(labelPrefix), scale};
    // The lambdas hold labels by reference, which works because the crossings are logged before
    // this call returns. With swap false, the milestone text is the action and the client id the
    // label.
    AnalyticsEvents_LogThresholdsCrossed(EventsUtf8(category), [&](int32_t t) { return labels.Label(t); }, [&](int32_t t) { return labels.Scale(t); },
                                         oldValue, newValue, list, EventsClientId(), false);
    // Stored whether or not a tracker took the events, so a threshold passed while there was none
    // is not logged later.
    ZolvaEngine::PlayerPrefs_SetInt(key, newValue);
}
}

// Follows the same steps as the integer version, but the sum is stored as it comes, with no limits
// applied.
void AnalyticsEvents_CountAndLogMilestonesFloat(kavrin::String* category, kavrin::String* labelPrefix, kavrin::String* key, int32_t scale,
                                                kavrin::ArrayOf<float>* thresholds, float increment)
{
    const float oldValue = ZolvaEngine::PlayerPrefs_GetFloatDefault(key, 0.0f);
    const float newValue = oldValue + increment;
    const MilestoneLabelsFloat labels{EventsUtf8(labelPrefix), scale};
    std::vector<float> list;
    if (thresholds != nullptr)
        list.assign(thresholds->data(), thresholds->data() + kavrin_array_length(thresholds));
    AnalyticsEvents_LogThresholdsCrossed(EventsUtf8(category), [&](float t) { return labels.Label(t); }, [&](float t) { return labels.Scale(t); },
                                         oldValue, newValue, list, EventsClientId(), false);
    ZolvaEngine::PlayerPrefs_SetFloat(key, newValue);
}

kavrin::String* AnalyticsEvents_FormatPercent(kavrin::String* prefix, float fraction)
{
    return EventsText(EventsUtf8(prefix) + std::to_string(MathUtil_Percent(fraction)) + kAnalyticsPercentSuffix);
}

void AnalyticsEvents_LogThresholdsCrossed(const std::string& category, const std::function<std::string(int32_t)>& label,
                                          const std::function<int32_t(int32_t)>& scaled, int32_t oldValue, int32_t newValue,
                                          const std::vector<int32_t>& thresholds, kavrin::String* labelText, bool swap)
{
    // These two overloads are the callable fronts of the template, which is private to this source
    // file; another number type would need an overload of its own.
    EventsCrossed<int32_t>(category, label, scaled, oldValue, newValue, thresholds, labelText, swap);
}

void AnalyticsEvents_LogThresholdsCrossed(const std::string& category, const std::function<std::string(float)>& label,
                                          const std::function<float(float)>& scaled, float oldValue, float newValue,
                                          const std::vector<float>& thresholds, kavrin::String* labelText, bool swap)
{
    EventsCrossed<float>(category, label, scaled, oldValue, newValue, thresholds, labelText, swap);
}

// The progress text holds one character per topic, with '0' for a topic not yet opened, and a
// second key holds how many were opened. Opening a topic marks its character, raises the count by
// one and logs the marks passed.
void AnalyticsEvents_LogTopicProgress(kavrin::String* chapterId, int32_t position)
{
    const std::string id = EventsUtf8(chapterId);
    kavrin::String* progressKey = EventsKey(kAnalyticsProgressPrefix + id);
    std::string progress = EventsUtf8(ZolvaEngine::PlayerPrefs_GetStringDefault(progressKey, kavrin_string_empty()));
    // Empty text means that no progress was ever stored or that the chapter was finished, since
    // the last topic clears it; either way nothing more is counted.
    if (progress.empty())
        return;
    // A position outside the text (a catalogue that changed since it was written) is logged.
    if (position < 0 || static_cast<size_t>(position) >= progress.size())
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning,
                                   ("Topic " + std::to_string(position) + " lies outside the progress of chapter \"" + id + "\".").c_str(), nullptr);
        return;
    }
    // A topic already marked is not counted twice, so opening it again changes neither the count
    // nor the events.
    if (progress[static_cast<size_t>(position)] != '0')
        return;
    kavrin::String* countKey = EventsKey(kAnalyticsOpenedPrefix + id);
    const int32_t count = ZolvaEngine::PlayerPrefs_GetIntDefault(countKey, 0);
    const int32_t length = static_cast<int32_t>(progress.size());
    kavrin::String* category = EventsText(kAnalyticsChapterCategory);
    kavrin::String* topicsAction = EventsText(id + kAnalyticsChapterSuffixTopics);
    // Count is the number before this topic, so 9 means the tenth is being opened. In a chapter of
    // exactly 10 topics this is skipped, because that topic is also the last and gets the "all"
    // event below; the mark at 30 works alike.
    if (count == 9 && length > 10)
        AnalyticsEvents_LogEvent(category, topicsAction, EventsText(kAnalyticsLabel10), -1);
    if (count == 29 && length > 30)
        AnalyticsEvents_LogEvent(category, topicsAction, EventsText(kAnalyticsLabel30), -1);
    const std::vector<float> thresholds(std::begin(kAnalyticsChapterThresholds), std::end(kAnalyticsChapterThresholds));
    // Compares the fraction opened before and after this topic. In a chapter of 10, a threshold of
    // 0.5 is logged by the sixth topic, which moves from 0.5 to 0.6, not by the fifth. With swap
    // true, the chapter's text is the action and the percentage the label.
    AnalyticsEvents_LogThresholdsCrossed(
        kAnalyticsChapterCategory, [](float t) { return EventsUtf8(AnalyticsEvents_FormatPercent(EventsText(kAnalyticsPercentPrefix), t)); },
        [](float t) { return t; }, static_cast<float>(count) / static_cast<float>(length), static_cast<float>(count + 1) / static_cast<float>(length),
        thresholds, EventsText(id + kAnalyticsChapterSuffixPercent), true);
    // The last topic empties the text instead of marking it, which makes later calls for this
    // chapter return early.
    if (count + 1 == length)
    {
        AnalyticsEvents_LogEvent(category, topicsAction, EventsText(kAnalyticsLabelAll), -1);
        progress.clear();
    }
    else
        progress.replace(static_cast<size_t>(position), 1, kAnalyticsSeenMarker);
    // Both keys are written together, since the count is meant to match the marked characters;
    // updating only one would shift the thresholds of the next topic.
    ZolvaEngine::PlayerPrefs_SetString(progressKey, EventsText(progress));
    ZolvaEngine::PlayerPrefs_SetInt(countKey, count + 1);
}

// Logs the thresholds passed when the saved share rises: from 4 to 6 of 10, a threshold of 0.5 is
// logged. A falling count logs nothing, but as nothing is remembered here, rising past the same
// threshold again logs it again.
void AnalyticsEvents_LogSavedFraction(int32_t oldCount, int32_t newCount, int32_t total)
{
    // Guards the two divisions below; with no items there is no share to compare.
    if (total <= 0)
        return;
    const std::vector<float> thresholds(std::begin(kAnalyticsSavedThresholds), std::end(kAnalyticsSavedThresholds));
    AnalyticsEvents_LogThresholdsCrossed(
        kAnalyticsSavedCategory, [](float t) { return EventsUtf8(AnalyticsEvents_FormatPercent(EventsText(kAnalyticsPercentPrefix), t)); },
        [](float t) { return t; }, static_cast<float>(oldCount) / static_cast<float>(total), static_cast<float>(newCount) / static_cast<float>(total),
        thresholds, EventsText(kAnalyticsSavedAction), true);
}

// Passing 0 returns to the real clock.
void AnalyticsEvents_SetNowForTests(int64_t ticks) { EventsState().nowTicks = ticks; }
int64_t AnalyticsEvents_GetInstallTicks() { return EventsState().installTicks; }
// Clears the install time, the fixed test time and the pause flag along with the singleton. The
// stored preferences remain, so a following Awake reads the same install time again.
void AnalyticsEvents_ResetForTests()
{
    EventsState() = AnalyticsEventsStatics();
    SingletonBehaviour_ResetForTests<AnalyticsEvents>();
}
}

// No fields are listed because the component holds no data of its own here; its running state is
// in AnalyticsEventsStatics and its lasting state in the preferences.
KAVRIN_BEGIN_CLASS(App_AnalyticsEvents, App::AnalyticsEvents, App::kAppScriptAssembly, "public class App.AnalyticsEvents : ZolvaEngine.MonoBehaviour")
    KAVRIN_METHOD(App::AnalyticsEvents_Awake, "private Awake()")
    KAVRIN_METHOD(App::AnalyticsEvents_OnApplicationPause, "private OnApplicationPause(paused)")
    KAVRIN_METHOD(App::AnalyticsEvents_OnApplicationQuit, "private OnApplicationQuit()")
    KAVRIN_METHOD(App::AnalyticsEvents_Start, "private Start()")
    KAVRIN_METHOD(App::AnalyticsEvents_EndVisit, "public static EndVisit()")
    KAVRIN_METHOD(App::AnalyticsEvents_LogEvent, "public static LogEvent(category, action, label, value)")
    KAVRIN_METHOD(App::AnalyticsEvents_LogScreen, "public static LogScreen(screenName)")
    KAVRIN_METHOD(App::AnalyticsEvents_LogEventFixedCategory, "public static LogEventFixedCategory(action)")
    KAVRIN_METHOD(App::AnalyticsEvents_LogEventFixedCategory2, "public static LogEventFixedCategory2(action, label)")
    KAVRIN_METHOD(App::AnalyticsEvents_LogToggleEvent, "public static LogToggleEvent(flag)")
    KAVRIN_METHOD(App::AnalyticsEvents_LogException, "public static LogException(description, fatal)")
    KAVRIN_METHOD(App::AnalyticsEvents_GetAppVersion, "public static GetAppVersion()")
    KAVRIN_METHOD(App::AnalyticsEvents_IsInFirstDays, "public static IsInFirstDays()")
    KAVRIN_METHOD(App::AnalyticsEvents_CountAndLogMilestones, "public static CountAndLogMilestones(category, labelPrefix, key, increment, scale, thresholds)")
    KAVRIN_METHOD(App::AnalyticsEvents_CountAndLogMilestonesFloat,
                  "public static CountAndLogMilestonesFloat(category, labelPrefix, key, scale, thresholds, increment)")
    KAVRIN_METHOD(App::AnalyticsEvents_FormatPercent, "public static FormatPercent(prefix, fraction)")
    KAVRIN_METHOD(App::AnalyticsEvents_LogTopicProgress, "public static LogTopicProgress(chapterId, position)")
    KAVRIN_METHOD(App::AnalyticsEvents_LogSavedFraction, "public static LogSavedFraction(oldCount, newCount, total)")
KAVRIN_END_CLASS()
