#include "Modules/ZolvaAnalytics/ConnectClientCore.h"

#include "Modules/ZolvaAnalytics/ZolvaConnectSettings.h"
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
    CloudEventRecord* record = new CloudEventRecord(text, flags, GetRecordMode());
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
