#include "Modules/ZolvaAnalytics/ConnectClientState.h"

ConnectTransition ResolveConnectTransition(ConnectClientState current, ConnectClientState requested, bool analyticsEnabled,
                                           bool configurationApplied, bool sessionChanged)
{
    if (current == requested)
        return {false, requested};
    switch (current)
    {
        case kConnectClientNone:
        case kConnectClientStopped:
            return {requested == kConnectClientInitialized, requested};
        case kConnectClientInitialized:
            if (requested == kConnectClientPaused)
                return {false, requested};
            return {true, requested == kConnectClientRunning ? kConnectClientConfiguring : requested};
        case kConnectClientConfiguring:
            if (requested == kConnectClientRunning && !analyticsEnabled)
                return {true, kConnectClientPaused};
            return {true, requested};
        case kConnectClientPaused:
            if (requested == kConnectClientRunning)
                return {true, configurationApplied && !sessionChanged ? kConnectClientRunning : kConnectClientConfiguring};
            return {true, requested};
        case kConnectClientRunning:
        default:
            return {true, requested};
    }
}

bool ConnectClientStateMachine::ChangeState(ConnectClientState requested)
{
    if (m_ChangingState)
        return false;
    const ConnectTransition transition =
        ResolveConnectTransition(GetState(), requested, m_AnalyticsEnabledByConfig, m_ConfigurationApplied, m_SessionChanged);
    if (!transition.allowed)
        return false;
    m_ChangingState = true;
    switch (transition.target)
    {
        case kConnectClientInitialized: OnEnterInitialized(); break;
        case kConnectClientConfiguring: OnEnterConfiguring(); break;
        case kConnectClientRunning: OnEnterRunning(); break;
        case kConnectClientPaused: OnEnterPaused(); break;
        case kConnectClientStopped: OnEnterStopped(); break;
        default: break;
    }
    m_ChangingState = false;
    return true;
}

bool ConnectClientStateMachine::OnEnterConfiguring()
{
    const ConnectClientState old = ExchangeState(kConnectClientConfiguring);
    if (old == kConnectClientPaused && !m_ConfigurationApplied)
        return false;
    m_ConfigurationApplied = false;
    m_ConfigurationRequestSent = false;
    return true;
}

void AppRunningTimer::Configure(const dynamic_array<int32_t>& intervals)
{
    m_Index = 0;
    m_Interval = intervals.empty() ? (uint32_t)kDefaultIntervalSeconds : (uint32_t)intervals[0];
}

bool AppRunningTimer::UpdateAppRunningTimer(uint32_t nowSeconds, const dynamic_array<int32_t>& intervals)
{
    if (m_LastTick == 0)
    {
        m_LastTick = nowSeconds;
        return false;
    }
    if ((int64_t)nowSeconds - (int64_t)m_LastTick < (int64_t)m_Interval)
        return false;
    if (m_Index + 1 < intervals.size())
        ++m_Index;
    m_Interval = intervals.empty() ? (uint32_t)kDefaultIntervalSeconds : (uint32_t)intervals[m_Index];
    m_LastTick = nowSeconds;
    return true;
}
