#pragma once

// The analytics module's script classes ("ZolvaEngine.ZolvaAnalyticsModule.dll"): the entry points
// through which the native analytics and remote-configuration client reports session changes and
// fetched settings. No script code of this system subscribes; the entry points exist because the
// native client binds them by name.

#include "Platform/Kavrin/KavrinCorlib.h"

#include <cstdint>

namespace ZolvaEngine
{
inline constexpr const char kZolvaAnalyticsModuleAssembly[] = "ZolvaEngine.ZolvaAnalyticsModule.dll";

namespace Analytics
{
// The native client's session states.
enum class AnalyticsSessionState : int32_t
{
    kSessionStopped = 0,
    kSessionStarted = 1,
    kSessionPaused = 2,
    kSessionResumed = 3,
};

struct SessionStateChanged { kavrin::corlib::Delegate base; };

struct AnalyticsSessionInfoStatics
{
    SessionStateChanged* sessionStateChanged;
};
}

struct RemoteSettingsUpdatedEventHandler { kavrin::corlib::Delegate base; };
struct RemoteSettingsBeforeFetchHandler { kavrin::corlib::Delegate base; };
struct RemoteSettingsCompletedHandler { kavrin::corlib::Delegate base; };

struct RemoteSettingsStatics
{
    RemoteSettingsUpdatedEventHandler* Updated;
    RemoteSettingsBeforeFetchHandler* BeforeFetchFromServer;
    RemoteSettingsCompletedHandler* Completed;
};

struct RemoteConfigUpdatedHandler { kavrin::corlib::Delegate base; };

struct RemoteConfigSettings
{
    kavrin::Object header;
    intptr_t m_Ptr;
    RemoteConfigUpdatedHandler* Updated;
};
static_assert(offsetof(RemoteConfigSettings, m_Ptr) == 16, "the native settings pointer is the first field");
}

KAVRIN_DECLARE_CLASS(ZolvaEngine_Analytics_AnalyticsSessionInfo);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Analytics_AnalyticsSessionInfo_SessionStateChanged);
KAVRIN_DECLARE_CLASS(ZolvaEngine_Analytics_AnalyticsSessionState);
KAVRIN_DECLARE_CLASS(ZolvaEngine_RemoteSettings);
KAVRIN_DECLARE_CLASS(ZolvaEngine_RemoteSettings_UpdatedEventHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_RemoteSettings_BeforeFetchFromServerHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_RemoteSettings_CompletedHandler);
KAVRIN_DECLARE_CLASS(ZolvaEngine_RemoteConfigSettings);
KAVRIN_DECLARE_CLASS(ZolvaEngine_RemoteConfigSettings_UpdatedHandler);
