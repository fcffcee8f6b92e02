#include "Modules/ZolvaAnalytics/ZolvaConnectSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/File/ApplicationFolders.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Utilities/FileUtilities.h"
#include "Runtime/Utilities/Word.h"

#include <cstring>

ZOLVA_IMPLEMENT_CLASS(ZolvaConnectSettings, 310, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(ZolvaConnectSettings)
INSTANTIATE_TEMPLATE_TRANSFER(ZolvaConnectSettings)

template<class TransferFunction>
void CrashReportingSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_EventUrl);
    TRANSFER(m_NativeEventUrl);
    TRANSFER(m_Enabled);
    transfer.Align();
}

void ZolvaPurchasingSettings::Reset()
{
    m_Enabled = false;
    m_TestMode = false;
}

void ZolvaPurchasingSettings::SetEnabled(bool enabled)
{
    StoreEnabled(enabled);
    if (enabled && m_Owner != nullptr && !m_Owner->m_ZolvaAnalyticsSettings.IsEnabled())
        m_Owner->m_ZolvaAnalyticsSettings.SetEnabled(true);
}

template<class TransferFunction>
void ZolvaPurchasingSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Enabled);
    TRANSFER(m_TestMode);
    transfer.Align();
}

void ZolvaAnalyticsSettings::Reset()
{
    m_Enabled = false;
    m_InitializeOnStartup = true;
    m_TestMode = false;
}

void ZolvaAnalyticsSettings::SetEnabled(bool enabled)
{
    StoreEnabled(enabled);
    if (!m_Enabled && m_Owner != nullptr && m_Owner->m_ZolvaPurchasingSettings.IsEnabled())
        m_Owner->m_ZolvaPurchasingSettings.SetEnabled(false);
}

template<class TransferFunction>
void ZolvaAnalyticsSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Enabled);
    TRANSFER(m_InitializeOnStartup);
    TRANSFER(m_TestMode);
    transfer.Align();
    TRANSFER(m_TestEventUrl);
    TRANSFER(m_TestConfigUrl);
    transfer.Align();
}

void ZolvaAdsSettings::Reset()
{
    m_Enabled = false;
    m_InitializeOnStartup = true;
    m_TestMode = false;
    m_GameId.clear();
}

template<class TransferFunction>
void ZolvaAdsSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Enabled);
    TRANSFER(m_InitializeOnStartup);
    TRANSFER(m_TestMode);
    transfer.Align();
    TRANSFER(m_GameId);
}

template<class TransferFunction>
void PerformanceReportingSettings::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Enabled);
    transfer.Align();
}

ZolvaConnectSettings::ZolvaConnectSettings(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode)
{
    m_Children[0] = &m_CrashReportingSettings;
    m_Children[1] = &m_ZolvaPurchasingSettings;
    m_Children[2] = &m_ZolvaAnalyticsSettings;
    m_Children[3] = &m_ZolvaAdsSettings;
    m_Children[4] = &m_PerformanceReportingSettings;
    for (BaseConnectSettings* child : m_Children)
        child->SetOwner(this);
}

ZolvaConnectSettings::~ZolvaConnectSettings()
{
    for (BaseConnectSettings* child : m_Children)
        child->Teardown();
}

void ZolvaConnectSettings::Reset()
{
    Super::Reset();
    m_Enabled = false;
    m_TestMode = false;
    m_TestInitMode = 0;
    for (BaseConnectSettings* child : m_Children)
        child->Reset();
}

template<class TransferFunction>
void ZolvaConnectSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Enabled);
    TRANSFER(m_TestMode);
    transfer.Align();
    TRANSFER(m_TestEventUrl);
    TRANSFER(m_TestConfigUrl);
    TRANSFER(m_TestInitMode);
    transfer.Align();
    transfer.Transfer(m_CrashReportingSettings, "CrashReportingSettings");
    transfer.Transfer(m_ZolvaPurchasingSettings, "ZolvaPurchasingSettings");
    transfer.Transfer(m_ZolvaAnalyticsSettings, "ZolvaAnalyticsSettings");
    transfer.Transfer(m_ZolvaAdsSettings, "ZolvaAdsSettings");
    transfer.Transfer(m_PerformanceReportingSettings, "PerformanceReportingSettings");
}

ZolvaConnectSettings* GetZolvaConnectSettings()
{
    return dynamic_zolva_cast<ZolvaConnectSettings>(GetManagerFromContext(ManagerContext::kZolvaConnectSettings));
}

bool IsConnectEnabled()
{
    ZolvaConnectSettings* settings = GetZolvaConnectSettings();
    return settings != nullptr && settings->m_Enabled;
}

ZolvaAnalyticsSettings* GetAnalyticsSettings()
{
    ZolvaConnectSettings* settings = GetZolvaConnectSettings();
    return settings != nullptr ? &settings->m_ZolvaAnalyticsSettings : nullptr;
}

ZolvaPurchasingSettings* GetPurchasingSettings()
{
    ZolvaConnectSettings* settings = GetZolvaConnectSettings();
    return settings != nullptr ? &settings->m_ZolvaPurchasingSettings : nullptr;
}

ZolvaAdsSettings* GetAdsSettings()
{
    ZolvaConnectSettings* settings = GetZolvaConnectSettings();
    return settings != nullptr ? &settings->m_ZolvaAdsSettings : nullptr;
}

core::string ReadStoredCloudUserIdFrom(const core::string& persistentFolder, const core::string& cloudProjectId)
{
    const char* const folders[] = {"%s/Zolva/%s/Analytics", "%s/Zolva/%s/Cloud/Analytics"};
    core::string contents;
    bool found = false;
    for (const char* folder : folders)
    {
        const core::string path = FormatString(folder, persistentFolder.c_str(), cloudProjectId.c_str()) + "/values";
        if (ReadStringFromFile(&contents, path))
        {
            found = true;
            break;
        }
    }
    if (!found)
        return core::string();
    static const char kKey[] = "\"userid\":\"";
    const size_t start = contents.find(kKey);
    if (start == core::string::npos)
        return core::string();
    const size_t valueStart = start + std::strlen(kKey);
    const size_t end = contents.find('"', valueStart);
    if (end == core::string::npos)
        return core::string();
    return core::string(contents, valueStart, end - valueStart);
}

core::string ReadStoredCloudUserId()
{
    PlayerSettings* player = GetPlayerSettingsPtr();
    return ReadStoredCloudUserIdFrom(GetPersistentDataFolder(), player != nullptr ? player->cloudProjectId : core::string());
}
