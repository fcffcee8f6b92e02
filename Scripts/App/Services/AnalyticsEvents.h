#pragma once

// App.AnalyticsEvents: the app-wide entry of usage analytics (static LogEvent, LogScreen and the
// rest), the visit bookkeeping (a visit's start, a visit counter for the first 60 days, the report
// of a visit that ended abnormally) and milestones: counters with thresholds, a chapter's share of
// opened topics and the saved share of the catalogue. Hits go through the tracker that the
// Analytics component initialised; without it nothing is sent.

#include "Scripts/App/Base/SingletonBehaviour.h"

#include "Platform/Kavrin/KavrinObject.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace App
{
struct AnalyticsEvents
{
    SingletonBehaviour<AnalyticsEvents> base;
};

// The preference keys and the per-chapter key prefixes.
inline constexpr const char kAnalyticsInstallTicksKey[] = "analytics.installTicks";
inline constexpr const char kAnalyticsVisitRunningKey[] = "analytics.visitRunning";
inline constexpr const char kAnalyticsVisitCounterKey[] = "analytics.visitCount";
inline constexpr const char kAnalyticsProgressPrefix[] = "analytics.progress.";
inline constexpr const char kAnalyticsOpenedPrefix[] = "analytics.opened.";
// Literals of the events.
inline constexpr const char kAnalyticsFixedCategory[] = "App";
inline constexpr const char kAnalyticsFixedCategory2[] = "Navigation";
inline constexpr const char kAnalyticsToggleCategory[] = "Settings";
inline constexpr const char kAnalyticsToggleOn[] = "SwitchedOn";
inline constexpr const char kAnalyticsToggleOff[] = "SwitchedOff";
inline constexpr const char kAnalyticsVisitScreen[] = "Visit";
inline constexpr const char kAnalyticsVisitCategory[] = "Visits";
inline constexpr const char kAnalyticsVisitCounterCategory[] = "VisitCount";
inline constexpr const char kAnalyticsVisitCounterPrefix[] = "Visit_";
inline constexpr int32_t kAnalyticsVisitThresholds[4] = {1, 5, 10, 25};
inline constexpr double kAnalyticsFirstDays = 60.0;
inline constexpr const char kAnalyticsAbnormalEnd[] = "The previous visit did not end normally";
inline constexpr const char kAnalyticsChapterCategory[] = "Chapters";
inline constexpr const char kAnalyticsChapterSuffixTopics[] = "_Topics";
inline constexpr const char kAnalyticsChapterSuffixPercent[] = "_Percent";
inline constexpr const char kAnalyticsLabel10[] = "10 topics";
inline constexpr const char kAnalyticsLabel30[] = "30 topics";
inline constexpr const char kAnalyticsLabelAll[] = "All topics";
inline constexpr const char kAnalyticsPercentPrefix[] = "";
inline constexpr const char kAnalyticsPercentSuffix[] = " %";
inline constexpr const char kAnalyticsSeenMarker[] = "1";
inline constexpr float kAnalyticsChapterThresholds[5] = {0.1f, 0.25f, 0.5f, 0.75f, 0.9f};
inline constexpr const char kAnalyticsSavedCategory[] = "Collection";
inline constexpr const char kAnalyticsSavedAction[] = "SavedShare";
inline constexpr float kAnalyticsSavedThresholds[4] = {0.1f, 0.25f, 0.5f, 1.0f};

// The closure records of the milestone counters: label = prefix + threshold text, scaled =
// scale x threshold.
struct MilestoneLabels
{
    std::string prefix;
    int32_t scale;
    std::string Label(int32_t threshold) const { return prefix + std::to_string(threshold); }
    int32_t Scale(int32_t threshold) const { return scale * threshold; }
};
struct MilestoneLabelsFloat
{
    std::string prefix;
    int32_t scale;
    std::string Label(float threshold) const;
    float Scale(float threshold) const { return static_cast<float>(scale) * threshold; }
};

void AnalyticsEvents_Awake(AnalyticsEvents* self);
void AnalyticsEvents_OnApplicationPause(AnalyticsEvents* self, bool paused);
void AnalyticsEvents_OnApplicationQuit(AnalyticsEvents* self);
// The first visit of the run (as a resume), unless a pause or resume message came before Start:
// those messages then end and start the visits, one visit per start.
void AnalyticsEvents_Start(AnalyticsEvents* self);
void AnalyticsEvents_EndVisit();

void AnalyticsEvents_LogEvent(kavrin::String* category, kavrin::String* action, kavrin::String* label, int32_t value);
void AnalyticsEvents_LogScreen(kavrin::String* screenName);
void AnalyticsEvents_LogEventFixedCategory(kavrin::String* action);
void AnalyticsEvents_LogEventFixedCategory2(kavrin::String* action, kavrin::String* label);
void AnalyticsEvents_LogToggleEvent(bool flag);
void AnalyticsEvents_LogException(kavrin::String* description, bool fatal);
kavrin::String* AnalyticsEvents_GetAppVersion();
bool AnalyticsEvents_IsInFirstDays();
void AnalyticsEvents_CountAndLogMilestones(kavrin::String* category, kavrin::String* labelPrefix, kavrin::String* key, int32_t increment, int32_t scale,
                                           kavrin::ArrayOf<int32_t>* thresholds);
void AnalyticsEvents_CountAndLogMilestonesFloat(kavrin::String* category, kavrin::String* labelPrefix, kavrin::String* key, int32_t scale,
                                                kavrin::ArrayOf<float>* thresholds, float increment);
kavrin::String* AnalyticsEvents_FormatPercent(kavrin::String* prefix, float fraction);

// LogThresholdsCrossed over int and float values: one event per threshold t (array order) with
// old <= scaled(t) < new.
void AnalyticsEvents_LogThresholdsCrossed(const std::string& category, const std::function<std::string(int32_t)>& label,
                                          const std::function<int32_t(int32_t)>& scaled, int32_t oldValue, int32_t newValue,
                                          const std::vector<int32_t>& thresholds, kavrin::String* labelText, bool swap);
void AnalyticsEvents_LogThresholdsCrossed(const std::string& category, const std::function<std::string(float)>& label,
                                          const std::function<float(float)>& scaled, float oldValue, float newValue,
                                          const std::vector<float>& thresholds, kavrin::String* labelText, bool swap);

// A topic opened: its chapter's id and its place among the chapter's topics (what the topic
// table gives for an entry).
void AnalyticsEvents_LogTopicProgress(kavrin::String* chapterId, int32_t position);
// The saved count grew from oldCount to newCount of total.
void AnalyticsEvents_LogSavedFraction(int32_t oldCount, int32_t newCount, int32_t total);

// Tests: a fixed "now" in UTC ticks (0: the clock) and no install time read.
void AnalyticsEvents_SetNowForTests(int64_t ticks);
int64_t AnalyticsEvents_GetInstallTicks();
void AnalyticsEvents_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_AnalyticsEvents);
