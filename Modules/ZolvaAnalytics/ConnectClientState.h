#pragma once

// The connect client's state machine and its app-running timer. The state is read by the cloud
// worker, so it is kept in an atomic; transitions run on the main thread, one at a time: a
// ChangeState asked for from inside an entry operation is refused.

#include "Runtime/Containers/dynamic_array.h"

#include <atomic>
#include <cstdint>

enum ConnectClientState : int32_t
{
    kConnectClientNone = 0,
    kConnectClientInitialized = 1,
    kConnectClientConfiguring = 2,
    kConnectClientRunning = 3,
    kConnectClientPaused = 4,
    kConnectClientStopped = 5
};

struct ConnectTransition
{
    bool allowed;
    ConnectClientState target;
};

// The transition rule. analyticsEnabled: the configuration's "enabled" as last applied;
// configurationApplied and sessionChanged decide whether a resume needs a new configuring pass.
ConnectTransition ResolveConnectTransition(ConnectClientState current, ConnectClientState requested, bool analyticsEnabled,
                                           bool configurationApplied, bool sessionChanged);

class ConnectClientStateMachine
{
public:
    virtual ~ConnectClientStateMachine() = default;

    ConnectClientState GetState() const { return m_State.load(std::memory_order_acquire); }
    // False when refused: a transition is already running, or the rule does not allow it.
    bool ChangeState(ConnectClientState requested);
    bool IsChangingState() const { return m_ChangingState; }

    bool m_AnalyticsEnabledByConfig = true;
    bool m_ConfigurationApplied = false;
    bool m_ConfigurationRequestSent = false;
    bool m_SessionChanged = false;

protected:
    void SetState(ConnectClientState state) { m_State.store(state, std::memory_order_release); }
    // Returns the previous state.
    ConnectClientState ExchangeState(ConnectClientState state) { return m_State.exchange(state, std::memory_order_acq_rel); }

    virtual void OnEnterInitialized() { SetState(kConnectClientInitialized); }
    // Enters Configuring; true when a new configuration read (and request) must start: a pass
    // resumed from Paused before any configuration was applied is still waiting for its fetch.
    virtual bool OnEnterConfiguring();
    virtual void OnEnterRunning() { SetState(kConnectClientRunning); }
    virtual void OnEnterPaused() { SetState(kConnectClientPaused); }
    virtual void OnEnterStopped() { SetState(kConnectClientStopped); }

private:
    std::atomic<ConnectClientState> m_State{kConnectClientNone};
    bool m_ChangingState = false;
};

// The timer of the appRunning events: the first tick of a run only starts it; then an event each
// time the interval passed, the interval walking the configured list and staying on its last entry.
class AppRunningTimer
{
public:
    enum : uint32_t { kDefaultIntervalSeconds = 3600 };

    // Restarts the walk of the list (a configuration was applied).
    void Configure(const dynamic_array<int32_t>& intervals);
    // True when an event is due now (seconds since start-up).
    bool UpdateAppRunningTimer(uint32_t nowSeconds, const dynamic_array<int32_t>& intervals);

    uint32_t GetInterval() const { return m_Interval; }

private:
    uint32_t m_LastTick = 0;
    uint32_t m_Index = 0;
    uint32_t m_Interval = kDefaultIntervalSeconds;
};
