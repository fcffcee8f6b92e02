#pragma once

// App.Analytics: the scene component that starts the app's usage analytics. It reads the
// version text and the endpoint from the analytics config, makes or reads the anonymous client
// id, initialises the tracker, applies the user's opt-out, sends the device statistics once on
// the first launch and reports logged errors and exceptions as exception hits.

#include "Scripts/App/Services/AnalyticsTracker.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

#include "Platform/BaseClassLibrary/BaseClassLibrary.h"

#include <string>

namespace App
{
struct Analytics
{
    ZolvaEngine::MonoBehaviour base;
    kavrin::String* appVersion;
    bool secureTransport;
    bool useOfflineCache;
    bool sendSystemInfo;
    bool sendExceptions;
    bool sendExceptionsInEditor;
    kavrin::String* cacheFolderName;
    kavrin::String* lastLogCondition;
    kavrin::String* lastLogStackTrace;
};

// The preference keys.
inline constexpr const char kAnalyticsClientIdKey[] = "analytics.clientId";
inline constexpr const char kAnalyticsOptOutKey[] = "analytics.optOut";
inline constexpr const char kAnalyticsFirstLaunchKey[] = "analytics.firstLaunch";
// The config resource: <analytics version="..." endpoint="..." secure="true|false"/>.
inline constexpr const char kAnalyticsConfigResource[] = "AnalyticsConfig";
inline constexpr const char kAnalyticsConfigElement[] = "analytics";
inline constexpr const char kAnalyticsConfigVersion[] = "version";
inline constexpr const char kAnalyticsConfigEndpoint[] = "endpoint";
inline constexpr const char kAnalyticsConfigSecure[] = "secure";
inline constexpr const char kAnalyticsDefaultCacheFile[] = "analytics-cache.txt";
inline constexpr const char kAnalyticsPropertyIdentifier[] = "ZA-2026-1";
inline constexpr const char kAnalyticsApplicationName[] = "HumanBiology";
inline constexpr const char kAnalyticsStatisticsCategory[] = "SystemInfo";
inline constexpr const char* kAnalyticsStatisticsActions[5] = {"OperatingSystem", "DeviceType", "DeviceModel", "AppLanguage", "SystemLanguage"};
// An error whose text starts with this is not reported.
inline constexpr const char kAnalyticsErrorFilter[] = "[not reported] ";
inline constexpr const char kAnalyticsDescription1[] = "Log ";
inline constexpr const char kAnalyticsDescription2[] = ": ";
inline constexpr const char kAnalyticsDescription3[] = "\n";
inline constexpr size_t kAnalyticsClientIdMinLength = 8;

// What the component reads of the device; a null member keeps the engine's value.
struct AnalyticsDevice
{
    std::string (*graphicsDeviceName)();
    std::string (*graphicsDeviceVersion)();
    std::string (*processorType)();
    std::string (*deviceTypeName)();
    std::string (*systemLanguageName)();
    std::string (*persistentDataPath)();
    std::string (*currentLanguage)();
    int64_t (*unixTime)();
};
void Analytics_SetDevice(const AnalyticsDevice& device);

void Analytics_ctor(Analytics* self);
void Analytics_Awake(Analytics* self);
void Analytics_OnDestroy(Analytics* self);
void Analytics_Callback_HandleLog(Analytics* self, kavrin::String* condition, kavrin::String* stackTrace, ZolvaEngine::LogType logType);
Analytics* Analytics_get_Instance();
kavrin::String* Analytics_get_AppVersion(Analytics* self);
int32_t Analytics_GetUnixTime();
void Analytics_SetOptOut(bool optOut);
void Analytics_SendNonInteractiveEvent(kavrin::String* category, kavrin::String* action, kavrin::String* label, int32_t value);
void Analytics_SendScreenView(kavrin::String* screenName);
void Analytics_OnConfigElement(Analytics* self, bcl::XmlReader* reader);
// The component's two empty methods.
void Analytics_Start(Analytics* self);
void Analytics_Update(Analytics* self);

// The tracker the component initialised (null before its Awake).
AnalyticsTracker* Analytics_get_Tracker();
// Tests: the config read from this text instead of the resource.
void Analytics_SetConfigTextForTests(const std::string& text);
// Tests: no instance, no tracker, the engine's device values.
void Analytics_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_Analytics);
