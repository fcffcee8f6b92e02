#pragma once

// The application's analytics session: started, paused, resumed and stopped by the engine's
// notifications, with a 64-bit session id (a new one after a pause of more than 30 minutes, or on
// every Started) and the persistent cloud user id. Main thread. The clock, the UUID source and the
// preferences come from an environment, so that tests run the rules on injected values. Neither
// the user id nor the session id is ever logged.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Utilities/CallbackArray.h"
#include "Runtime/Utilities/GUID.h"

#include <cstdint>

enum SessionState : int32_t
{
    kSessionStopped = 0,
    kSessionStarted = 1,
    kSessionPaused = 2,
    kSessionResumed = 3
};

class ConnectSessionEnvironment
{
public:
    virtual ~ConnectSessionEnvironment() = default;
    // Milliseconds of the real-time clock since start-up.
    virtual uint64_t NowMilliseconds() = 0;
    virtual GUID NewUUID() = 0;
    virtual core::string GetPreference(const char* key, const core::string& defaultValue) = 0;
    virtual void SetPreference(const char* key, const core::string& value) = 0;
    virtual void SyncPreferences() = 0;
    // The user id an earlier analytics run left in its values file.
    virtual core::string ReadLegacyCloudUserId() = 0;
};

// The engine's clock, UUIDs, preferences and persistent folder.
ConnectSessionEnvironment& GetDefaultConnectSessionEnvironment();

class ZolvaConnectService
{
public:
    // (state, session id, elapsed milliseconds)
    typedef CallbackArrayN<SessionState, uint64_t, uint64_t> SessionStateCallbacks;
    // The script notification (state, session id, elapsed, new session); null when no script
    // module is loaded.
    typedef void (*ScriptSessionStateChanged)(SessionState, uint64_t, uint64_t, bool);

    explicit ZolvaConnectService(ConnectSessionEnvironment& environment = GetDefaultConnectSessionEnvironment());
    virtual ~ZolvaConnectService();

    // Once: the application pause (Paused, Resumed), the player's quit (Stopped) and a finished
    // single-scene load (Started). Unregister removes all of them.
    void RegisterGlobalCallbacks();
    void UnregisterGlobalCallbacks();
    bool AreGlobalCallbacksRegistered() const { return m_CallbacksRegistered; }

    void OnSessionStateChange(SessionState state);
    uint64_t GetSessionElapsedTime();
    core::string GetCloudUserId();
    // Around a wipe of every preference: before (false) keeps the two ids, after (true) writes
    // them back.
    void PreservePreferenceIds(bool after);

    SessionState GetSessionState() const { return m_State; }
    uint64_t GetSessionId() const { return m_SessionId; }
    SessionStateCallbacks& GetSessionStateCallbacks() { return m_Callbacks; }
    static ScriptSessionStateChanged& ScriptNotification();

    enum : uint64_t { kSessionResumeTimeoutMs = 1800000 };

private:
    // The session-state callbacks, then the script notification.
    void NotifySessionStateChanged(bool newSession);

    static void OnPlayerPauseChanged(const void* service, bool paused);
    static void OnPlayerQuit(const void* service);
    static void OnSceneLoaded(const void* service);

    ConnectSessionEnvironment& m_Environment;
    bool m_CallbacksRegistered = false;
    SessionState m_State = kSessionStopped;
    uint64_t m_SessionId = 0;
    uint64_t m_Elapsed = 0;
    uint64_t m_StartTime = 0;
    uint64_t m_PauseTime = 0;
    core::string m_CachedUserId;
    SessionStateCallbacks m_Callbacks;
    core::string m_PreservedUserId;
    uint64_t m_PreservedSessionId = 0;
};
