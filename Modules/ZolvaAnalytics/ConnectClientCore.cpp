#include "Modules/ZolvaAnalytics/ConnectClientCore.h"

#include "Modules/ZolvaAnalytics/ZolvaConnectSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Word.h"

ConnectClientSetup ResolveConnectClientSetup(const ZolvaConnectSettings* settings, bool interactive,
                                             const core::string& cloudProjectId, const core::string& productGuidText)
{
    ConnectClientSetup setup;
    if (settings == nullptr)
        return setup;
    if (settings->m_TestMode)
    {
        setup.testMode = true;
        setup.configUrlOverride = settings->m_TestConfigUrl;
        setup.eventUrlOverride = settings->m_TestEventUrl;
        setup.newEventUrlOverride = settings->m_TestEventUrl;
        setup.initMode = settings->m_TestInitMode;
    }
    else
    {
        if (!interactive)
            return setup;
        setup.initMode = -1;
    }
    if (setup.initMode < 0 || setup.initMode > 2)
        setup.initMode = 0;
    setup.cloudProjectId = cloudProjectId;
    setup.localProjectId = productGuidText;
    setup.applicationId = cloudProjectId.empty() ? FormatString("local.%s", productGuidText.c_str()) : cloudProjectId;
    setup.ok = true;
    return setup;
}

ConnectClientCore::~ConnectClientCore()
{
    DropPendingRecords();
}

bool ConnectClientCore::QueueEventText(const char* text, uint32_t flags, bool immediate, bool anyServiceEnabled)
{
    if (!anyServiceEnabled || !m_Config.Current()->enabled)
        return false;
    CloudEventRecord* record = CloudEventRecord::Create(text, flags, GetRecordMode());
    QueueRecord(record, immediate);
    return true;
}

bool ConnectClientCore::QueueRecord(CloudEventRecord* record, bool immediate)
{
    if (m_Sink != nullptr && (immediate || GetState() == kConnectClientRunning))
    {
        const bool queued = m_Sink->QueueEvent(record);
        record->Release();
        return queued;
    }
    std::lock_guard<std::recursive_mutex> lock(m_PendingLock);
    m_Pending.push_back(record);
    return true;
}

void ConnectClientCore::FlushPendingRecords()
{
    std::lock_guard<std::recursive_mutex> lock(m_PendingLock);
    for (CloudEventRecord* record : m_Pending)
    {
        if (m_Sink != nullptr)
            m_Sink->QueueEvent(record);
        record->Release();
    }
    m_Pending.clear();
}

size_t ConnectClientCore::GetPendingCount() const
{
    std::lock_guard<std::recursive_mutex> lock(m_PendingLock);
    return m_Pending.size();
}

void ConnectClientCore::DropPendingRecords()
{
    std::lock_guard<std::recursive_mutex> lock(m_PendingLock);
    for (CloudEventRecord* record : m_Pending)
        record->Release();
    m_Pending.clear();
}

void ConnectClientCore::OnConfigApplied()
{
    std::shared_ptr<const ConnectConfig> config = m_Config.Current();
    m_AnalyticsEnabledByConfig = config->enabled;
    if (!m_AnalyticsEnabledByConfig)
        DropPendingRecords();
    if (config->protocolVersion >= 0)
        m_ProtocolVersion = (uint32_t)config->protocolVersion;
    m_AppRunningTimer.Configure(config->appRunningTimeoutInSec);
    m_ConfigurationApplied = true;
    if (GetState() == kConnectClientConfiguring)
        ChangeState(kConnectClientRunning);
}

core::string ConnectClientCore::GetConfigRequestUrl() const
{
    if (!m_ConfigUrlOverride.empty())
        return m_ConfigUrlOverride;
    return m_Config.Current()->configEndPoint;
}

bool ConnectClientCore::InitializeFromSettings(const ZolvaConnectSettings* settings, bool interactive,
                                               const core::string& cloudProjectId, const core::string& productGuidText)
{
    ConnectClientSetup setup = ResolveConnectClientSetup(settings, interactive, cloudProjectId, productGuidText);
    if (!setup.ok)
        return false;
    m_Setup = setup;
    m_ConfigUrlOverride = setup.configUrlOverride;
    ConnectEndpointPolicy policy;
    policy.allowLoopbackHttp = setup.testMode;
    m_EndpointPolicy = policy;
    ChangeState(kConnectClientInitialized);
    return true;
}

bool ConnectClientCore::InitializeFromCurrentSettings()
{
    PlayerSettings* player = GetPlayerSettingsPtr();
    const core::string cloudProjectId = player != nullptr ? player->cloudProjectId : core::string();
    core::string guid;
    if (player != nullptr)
        guid = GUIDToString(GUID(player->productGUID.data[0], player->productGUID.data[1], player->productGUID.data[2],
                                 player->productGUID.data[3]));
    return InitializeFromSettings(GetConnectSettings(), IsInteractiveSession(), cloudProjectId, guid);
}

const ZolvaConnectSettings* ConnectClientCore::GetConnectSettings() const
{
    return GetZolvaConnectSettings();
}

void ConnectClientCore::OnSessionStateChangedCallback(const void* client, SessionState state, uint64_t sessionId, uint64_t elapsed)
{
    static_cast<ConnectClientCore*>(const_cast<void*>(client))->OnSessionStateChanged(state, sessionId, elapsed);
}

void ConnectClientCore::OnSessionStateChanged(SessionState state, uint64_t sessionId, uint64_t)
{
    m_SessionChanged = sessionId != m_SessionId;
    m_SessionId = sessionId;
    if (state == kSessionPaused)
    {
        ChangeState(kConnectClientPaused);
        return;
    }
    if (state == kSessionStopped)
    {
        ChangeState(kConnectClientStopped);
        return;
    }
    const ConnectClientState current = GetState();
    if ((current == kConnectClientNone || current == kConnectClientStopped) && !InitializeFromCurrentSettings())
        return;
    ChangeState(kConnectClientRunning);
}

void ConnectClientCore::ConnectClientUpdate(uint32_t nowSeconds)
{
    if (!m_AppRunningTimerEnabled || GetState() != kConnectClientRunning)
        return;
    if (m_AppRunningTimer.UpdateAppRunningTimer(nowSeconds, m_Config.Current()->appRunningTimeoutInSec))
        SendAppRunningEvent();
}
