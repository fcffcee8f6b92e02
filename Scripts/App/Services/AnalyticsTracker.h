#pragma once

// App.AnalyticsTracker: builds the app's usage hits (name=value texts joined by "&") and sends
// each as one HTTP POST through the shell's HTTP client, or keeps it in an offline cache file
// that a loop on the host sends later, oldest first, once a probe request was answered.
//
// Nothing leaves the machine unless an endpoint is configured (`SetCollectionAddresses`; empty
// by default) and the user has not opted out; the client identifier never goes to the log.
// Clock, reachability and the device values are injectable for tests.

#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include "Platform/Kavrin/KavrinCoroutine.h"

#include <cstdint>
#include <string>

namespace App
{
struct AnalyticsTrackerState;

struct AnalyticsTracker
{
    kavrin::Object header;
    intptr_t state;   // the AnalyticsTrackerState, made by the constructor and kept for the process
};

// Hit types: indices of the hit-type texts.
enum AnalyticsHitType : int32_t
{
    kAnalyticsHitType0 = 0,
    kAnalyticsHitScreenView = 1,
    kAnalyticsHitEvent = 2,
    kAnalyticsHitType3 = 3,
    kAnalyticsHitType4 = 4,
    kAnalyticsHitType5 = 5,
    kAnalyticsHitException = 6,
    kAnalyticsHitType7 = 7,
    kAnalyticsHitNone = 8,
};

// App.AnalyticsCacheState.
enum AnalyticsCacheState : int32_t
{
    kAnalyticsCacheNoConnection = 0,
    kAnalyticsCacheUnverified = 1,
    kAnalyticsCacheError = 2,
    kAnalyticsCacheUnexpectedAnswer = 3,
    kAnalyticsCacheVerified = 4,
};

// Fixed texts of the hit protocol.
inline constexpr const char kAnalyticsFirstBaseParameter[] = "p=1";
inline constexpr const char kAnalyticsPropertyName[] = "&prop=";
inline constexpr const char kAnalyticsClientName[] = "&client=";
inline constexpr const char kAnalyticsHitTypeName[] = "&kind=";
inline constexpr const char kAnalyticsScreenName[] = "&screen=";
inline constexpr const char kAnalyticsEventCategoryName[] = "&cat=";
inline constexpr const char kAnalyticsEventActionName[] = "&act=";
inline constexpr const char kAnalyticsEventLabelName[] = "&lbl=";
inline constexpr const char kAnalyticsEventValueName[] = "&val=";
inline constexpr const char kAnalyticsExceptionDescriptionName[] = "&desc=";
inline constexpr const char kAnalyticsExceptionFatalName[] = "&fatal=";
inline constexpr const char kAnalyticsFixedParameter[] = "&ni=1";
inline constexpr const char kAnalyticsQueueTimeName[] = "&queued=";
inline constexpr const char kAnalyticsCacheBusterName[] = "&nocache=";
inline constexpr const char kAnalyticsAgentHeader[] = "User-Agent";
// The cache buster's mask (top bit clear, so the value stays 0..2147483647).
inline constexpr int32_t kAnalyticsCacheBusterMask = 0x2A5C3E71;

// The offline cache's preference keys, record tag and the cache file's bounds.
inline constexpr const char kAnalyticsStoredCountKey[] = "analytics.cache.stored";
inline constexpr const char kAnalyticsSentCountKey[] = "analytics.cache.sent";
inline constexpr const char kAnalyticsRecordTag[] = "hit";
inline constexpr size_t kAnalyticsHitMaxCharacters = 8192;
inline constexpr int64_t kAnalyticsCacheMaxBytes = 1024 * 1024;
inline constexpr int32_t kAnalyticsCacheMaxLines = 1000;
// A full file keeps its newest lines up to these (the new line included), so that it is not
// rewritten for every hit that follows.
inline constexpr int64_t kAnalyticsCacheKeepBytes = kAnalyticsCacheMaxBytes / 10 * 9;
inline constexpr int32_t kAnalyticsCacheKeepLines = kAnalyticsCacheMaxLines / 10 * 9;
// Hits older than this, or this much in the future, are dropped.
inline constexpr int64_t kAnalyticsMaxAgeMillis = 129600000;
// A reply is read up to this many bytes; a longer one counts as an error.
inline constexpr size_t kAnalyticsMaxReplyBytes = 65536;

// What the tracker reads of its surroundings; a null member keeps the engine's value.
struct AnalyticsEnvironment
{
    int32_t (*internetReachability)();   // Application.internetReachability
    int64_t (*nowMillis)();              // UTC milliseconds since 1970
    double (*loopSeconds)();             // the loop's clock (Time.realtimeSinceStartup)
    std::string (*deviceModel)();
    std::string (*operatingSystem)();
    int32_t (*systemLanguage)();
    int32_t (*randomRange)(int32_t min, int32_t max);
};
void AnalyticsTracker_SetEnvironment(const AnalyticsEnvironment& environment);
const AnalyticsEnvironment& AnalyticsTracker_GetEnvironment();

// A request in flight: the shell's HTTP client behind it. Done, then the error text (empty on
// success) and the reply's bytes.
struct AnalyticsRequest;
bool AnalyticsRequest_IsDone(AnalyticsRequest* request);
std::string AnalyticsRequest_Error(AnalyticsRequest* request);
std::string AnalyticsRequest_Reply(AnalyticsRequest* request);
void AnalyticsRequest_Release(AnalyticsRequest* request);

AnalyticsTracker* AnalyticsTracker_get_Instance();
void AnalyticsTracker_ctor(AnalyticsTracker* self);
void AnalyticsTracker_Finalize(AnalyticsTracker* self);
void AnalyticsTracker_Initialize(AnalyticsTracker* self, ZolvaEngine::MonoBehaviour* host, kavrin::String* propertyIdentifier,
                                 kavrin::String* clientIdentifier, kavrin::String* applicationName, kavrin::String* applicationVersion,
                                 bool useHttps, kavrin::String* cacheFilePath);
// The plain-HTTP and HTTPS collection addresses (empty: offline only).
void AnalyticsTracker_SetCollectionAddresses(kavrin::String* plainAddress, kavrin::String* httpsAddress);
bool AnalyticsTracker_get_IsDisabled(AnalyticsTracker* self);
void AnalyticsTracker_SetDisabled(AnalyticsTracker* self, bool disabled);
void AnalyticsTracker_SetEscaping(AnalyticsTracker* self, bool urlEscaping);
bool AnalyticsTracker_CanSendNow(AnalyticsTracker* self);
bool AnalyticsTracker_IsHitPending(AnalyticsTracker* self);
bool AnalyticsTracker_CheckSettings(AnalyticsTracker* self);
void AnalyticsTracker_SetAppName(AnalyticsTracker* self, kavrin::String* text);
void AnalyticsTracker_SetAppVersion(AnalyticsTracker* self, kavrin::String* text);
void AnalyticsTracker_SetUserLanguage(AnalyticsTracker* self, kavrin::String* text);
void AnalyticsTracker_SetCommonText2(AnalyticsTracker* self, kavrin::String* text);
void AnalyticsTracker_SetCommonText4(AnalyticsTracker* self, kavrin::String* text);
void AnalyticsTracker_SetCommonText6(AnalyticsTracker* self, kavrin::String* text);
void AnalyticsTracker_SetCommonText8(AnalyticsTracker* self, kavrin::String* text);
void AnalyticsTracker_SetCommonText9(AnalyticsTracker* self, kavrin::String* text, bool useEscapingFunction);
void AnalyticsTracker_SetCommonText10(AnalyticsTracker* self, kavrin::String* text);
void AnalyticsTracker_SetCommonFlag(AnalyticsTracker* self, bool flag);

bool AnalyticsTracker_BeginHit(AnalyticsTracker* self, int32_t hitType);
kavrin::String* AnalyticsTracker_ClearHit(AnalyticsTracker* self);
bool AnalyticsTracker_SendHit(AnalyticsTracker* self);
void AnalyticsTracker_AppendCommonParameters(AnalyticsTracker* self);
AnalyticsRequest* AnalyticsTracker_SendNow(AnalyticsTracker* self, bool force);
AnalyticsRequest* AnalyticsTracker_SendRequest(AnalyticsTracker* self, const std::string& hitText);
kavrin::IEnumerator* AnalyticsTracker_SendChecked(AnalyticsTracker* self, AnalyticsRequest* request);

void AnalyticsTracker_SendScreenViewHit(AnalyticsTracker* self, kavrin::String* screenName);
void AnalyticsTracker_SendEventHit(AnalyticsTracker* self, kavrin::String* category, kavrin::String* action, kavrin::String* label, int32_t value);
void AnalyticsTracker_SendExceptionHit(AnalyticsTracker* self, kavrin::String* description, bool fatal);
void AnalyticsTracker_SendHitType0(AnalyticsTracker* self, kavrin::String* t1, kavrin::String* t2, kavrin::String* t3);
void AnalyticsTracker_SendHitType3(AnalyticsTracker* self, kavrin::String* t1, kavrin::String* t2, kavrin::String* t3, float a1, float a2, float a3);
void AnalyticsTracker_SendHitType4(AnalyticsTracker* self, kavrin::String* t1, kavrin::String* t2, int32_t n, kavrin::String* t3, kavrin::String* t4,
                                   kavrin::String* t5, float a);
void AnalyticsTracker_SendHitType5(AnalyticsTracker* self, kavrin::String* t1, kavrin::String* t2, kavrin::String* t3);
void AnalyticsTracker_SendHitType7(AnalyticsTracker* self, kavrin::String* t1, kavrin::String* t2, int32_t n, kavrin::String* t3);
void AnalyticsTracker_SendHitType7Metrics(AnalyticsTracker* self, int32_t m1, int32_t m2, int32_t m3, int32_t m4, int32_t m5);

void AnalyticsTracker_AddEventCategory(AnalyticsTracker* self, kavrin::String* text);
void AnalyticsTracker_AddEventAction(AnalyticsTracker* self, kavrin::String* text);
void AnalyticsTracker_AddEventLabel(AnalyticsTracker* self, kavrin::String* text);
void AnalyticsTracker_AddEventValue(AnalyticsTracker* self, int32_t value);
void AnalyticsTracker_AddExceptionDescription(AnalyticsTracker* self, kavrin::String* text);
void AnalyticsTracker_AddExceptionFatal(AnalyticsTracker* self, bool fatal);
void AnalyticsTracker_AppendFixedParameter(AnalyticsTracker* self);
void AnalyticsTracker_AppendListedValue(AnalyticsTracker* self, int32_t k);
void AnalyticsTracker_AppendQueueTime(AnalyticsTracker* self, int64_t millis);
void AnalyticsTracker_AppendCustomText(AnalyticsTracker* self, int32_t index, kavrin::String* text);
void AnalyticsTracker_AppendCustomNumber(AnalyticsTracker* self, int32_t index, int64_t number);
// Indexed names: one index, and the two-index form (list and item index), each clamped.
void AnalyticsTracker_AppendIndexedText(AnalyticsTracker* self, int32_t index, kavrin::String* text);
void AnalyticsTracker_AppendIndexedPairText(AnalyticsTracker* self, int32_t listIndex, int32_t itemIndex, kavrin::String* text);
int32_t AnalyticsTracker_ClampIndex(int32_t index);
int64_t AnalyticsTracker_NowMillis(AnalyticsTracker* self);

// The offline cache.
bool AnalyticsTracker_StoreHit(AnalyticsTracker* self, const std::string& hitText);
bool AnalyticsTracker_HasCachedHits(AnalyticsTracker* self);
bool AnalyticsTracker_SendNextCachedHit(AnalyticsTracker* self);
int32_t AnalyticsTracker_GetCachedHitCount(AnalyticsTracker* self);
void AnalyticsTracker_ResetCache(AnalyticsTracker* self);
void AnalyticsTracker_SaveState(AnalyticsTracker* self);
void AnalyticsTracker_CloseCacheReader(AnalyticsTracker* self);
void AnalyticsTracker_CloseCacheWriter(AnalyticsTracker* self);
void AnalyticsTracker_CountStoredHit(AnalyticsTracker* self);
void AnalyticsTracker_CountSentHit(AnalyticsTracker* self);
void AnalyticsTracker_SetRetryIntervals(AnalyticsTracker* self, float idle, float busy, float afterError, float afterUnexpectedAnswer, float betweenHits);
kavrin::IEnumerator* AnalyticsTracker_CacheLoop(AnalyticsTracker* self);
int32_t AnalyticsTracker_GetCacheState(AnalyticsTracker* self);

// The text a hit would be sent with, for readers of the open hit (tests, the benchmark).
std::string AnalyticsTracker_HitText(AnalyticsTracker* self);
// The UTF-8 text of a script string (null: empty), shared by the analytics classes.
std::string AnalyticsTracker_Utf8(kavrin::String* text);
// One log line per hit (kind and screen or event names, never the client): on by default.
void AnalyticsTracker_SetHitLog(bool on);

// Tests: coroutines started without a host wait here; each step resumes every one of them once.
// Returns how many are still running.
int AnalyticsTracker_StepRoutinesForTests();
// Tests: requests sent and not yet answered.
int AnalyticsTracker_RequestsInFlightForTests();
// A fresh instance, the engine's environment and the class-wide data of the class initialiser.
void AnalyticsTracker_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_AnalyticsTracker);
