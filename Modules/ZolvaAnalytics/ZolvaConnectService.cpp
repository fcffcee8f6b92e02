#include "Modules/ZolvaAnalytics/ZolvaConnectService.h"

#include "Modules/ZolvaAnalytics/ZolvaConnectSettings.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Utilities/CityHash.h"

#include <cstdio>
#include <cstdlib>

namespace
{
const char kConnectCloudUserIdKey[] = "zolva.cloud_userid";
const char kConnectSessionIdKey[] = "zolva.player_sessionid";
const char kConnectZeroUserId[] = "00000000000000000000000000000000";

class EngineConnectSessionEnvironment : public ConnectSessionEnvironment
{
public:
    uint64_t NowMilliseconds() override { return (uint64_t)(GetTimeSinceStartup() * 1000.0); }
    GUID NewUUID() override { return GenerateGUID(); }
    core::string GetPreference(const char* key, const core::string& defaultValue) override { return PlayerPrefs::GetString(key, defaultValue); }
    void SetPreference(const char* key, const core::string& value) override { PlayerPrefs::SetString(key, value); }
    void SyncPreferences() override { PlayerPrefs::Sync(); }
    core::string ReadLegacyCloudUserId() override { return ReadStoredCloudUserId(); }
};

core::string ConnectSessionIdText(uint64_t id)
{
    char text[24];
    std::snprintf(text, sizeof(text), "%llu", (unsigned long long)id);
    return core::string(text);
}
}

ConnectSessionEnvironment& GetDefaultConnectSessionEnvironment()
{
    static EngineConnectSessionEnvironment s_Environment;
    return s_Environment;
}

ZolvaConnectService::ScriptSessionStateChanged& ZolvaConnectService::ScriptNotification()
{
    static ScriptSessionStateChanged s_Notification = nullptr;
    return s_Notification;
}

ZolvaConnectService::ZolvaConnectService(ConnectSessionEnvironment& environment) : m_Environment(environment)
{
}

ZolvaConnectService::~ZolvaConnectService()
{
    UnregisterGlobalCallbacks();
}

void ZolvaConnectService::OnPlayerPauseChanged(const void* service, bool paused)
{
    static_cast<ZolvaConnectService*>(const_cast<void*>(service))->OnSessionStateChange(paused ? kSessionPaused : kSessionResumed);
}

void ZolvaConnectService::OnPlayerQuit(const void* service)
{
    static_cast<ZolvaConnectService*>(const_cast<void*>(service))->OnSessionStateChange(kSessionStopped);
}

void ZolvaConnectService::OnSceneLoaded(const void* service)
{
    static_cast<ZolvaConnectService*>(const_cast<void*>(service))->OnSessionStateChange(kSessionStarted);
}

void ZolvaConnectService::RegisterGlobalCallbacks()
{
    if (m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = true;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.playerPauseChanged.Register(&ZolvaConnectService::OnPlayerPauseChanged, this);
    callbacks.playerQuit.Register(&ZolvaConnectService::OnPlayerQuit, this);
    callbacks.singleSceneLoaded.Register(&ZolvaConnectService::OnSceneLoaded, this);
}

void ZolvaConnectService::UnregisterGlobalCallbacks()
{
    if (!m_CallbacksRegistered)
        return;
    m_CallbacksRegistered = false;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.playerPauseChanged.Unregister(&ZolvaConnectService::OnPlayerPauseChanged, this);
    callbacks.playerQuit.Unregister(&ZolvaConnectService::OnPlayerQuit, this);
    callbacks.singleSceneLoaded.Unregister(&ZolvaConnectService::OnSceneLoaded, this);
}

void ZolvaConnectService::OnSessionStateChange(SessionState state)
{
    if (state == m_State || (m_State == kSessionStopped && state != kSessionStarted))
        return;
    const uint64_t now = m_Environment.NowMilliseconds();
    m_State = state;
    bool newSession = false;
    if (state == kSessionStarted || state == kSessionResumed)
    {
        m_StartTime = now;
        // A clock that went backwards counts as no time away.
        const uint64_t away = now >= m_PauseTime ? now - m_PauseTime : 0;
        if (away > kSessionResumeTimeoutMs || state == kSessionStarted || m_SessionId == 0)
        {
            newSession = true;
            m_Elapsed = 0;
            const GUID uuid = m_Environment.NewUUID();
            m_SessionId = CityHash64(uuid.data, sizeof(uuid.data)) & 0x7FFFFFFFFFFFFFFFull;
            m_Environment.SetPreference(kConnectSessionIdKey, ConnectSessionIdText(m_SessionId));
        }
    }
    else
    {
        if (m_StartTime != 0 && now >= m_StartTime)
            m_Elapsed += now - m_StartTime;
        m_PauseTime = now;
    }
    NotifySessionStateChanged(newSession);
}

void ZolvaConnectService::NotifySessionStateChanged(bool newSession)
{
    m_Callbacks.Invoke(m_State, m_SessionId, m_Elapsed);
    if (ScriptNotification() != nullptr)
        ScriptNotification()(m_State, m_SessionId, m_Elapsed, newSession);
}

uint64_t ZolvaConnectService::GetSessionElapsedTime()
{
    uint64_t elapsed = m_Elapsed;
    if ((m_State == kSessionStarted || m_State == kSessionResumed) && m_StartTime != 0)
    {
        const uint64_t now = m_Environment.NowMilliseconds();
        if (now >= m_StartTime)
            elapsed += now - m_StartTime;
    }
    return elapsed;
}

core::string ZolvaConnectService::GetCloudUserId()
{
    if (!m_CachedUserId.empty())
        return m_CachedUserId;
    m_CachedUserId = m_Environment.GetPreference(kConnectCloudUserIdKey, core::string());
    if (!m_CachedUserId.empty() && m_CachedUserId != kConnectZeroUserId)
        return m_CachedUserId;
    m_CachedUserId = m_Environment.ReadLegacyCloudUserId();
    if (!m_CachedUserId.empty() && m_CachedUserId != kConnectZeroUserId)
    {
        m_Environment.SetPreference(kConnectCloudUserIdKey, m_CachedUserId);
        return m_CachedUserId;
    }
    m_CachedUserId = GUIDToString(m_Environment.NewUUID());
    m_Environment.SetPreference(kConnectCloudUserIdKey, m_CachedUserId);
    m_Environment.SyncPreferences();
    return m_CachedUserId;
}

void ZolvaConnectService::PreservePreferenceIds(bool after)
{
    if (!after)
    {
        m_PreservedUserId = m_Environment.GetPreference(kConnectCloudUserIdKey, core::string());
        const core::string id = m_Environment.GetPreference(kConnectSessionIdKey, "0");
        m_PreservedSessionId = std::strtoull(id.c_str(), nullptr, 10);
        return;
    }
    if (!m_PreservedUserId.empty())
        m_Environment.SetPreference(kConnectCloudUserIdKey, m_PreservedUserId);
    if (m_PreservedSessionId != 0)
        m_Environment.SetPreference(kConnectSessionIdKey, ConnectSessionIdText(m_PreservedSessionId));
}
