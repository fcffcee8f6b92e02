#pragma once

// The project-wide settings of the connect services: the connect switches and test endpoints and
// the embedded records of five services. Purchasing needs analytics: enabling purchasing turns
// analytics on, disabling analytics turns purchasing off. Entry 19 of the manager context; read on
// the main thread by the connect client.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Serialization/TransferForward.h"

#include <cstdint>

class ZolvaConnectSettings;

class BaseConnectSettings
{
public:
    virtual ~BaseConnectSettings() = default;
    virtual void SetOwner(ZolvaConnectSettings* owner) { m_Owner = owner; }
    virtual void Reset() {}
    virtual void Teardown() {}
    virtual void SetEnabled(bool enabled) { StoreEnabled(enabled); }
    virtual void SetEnabledDirect(bool enabled) { StoreEnabled(enabled); }
    virtual void StoreEnabled(bool enabled) { m_Enabled = enabled; }

    bool IsEnabled() const { return m_Enabled; }

    ZolvaConnectSettings* m_Owner = nullptr;
    bool m_Enabled = false;
};

class CrashReportingSettings : public BaseConnectSettings
{
    DECLARE_SERIALIZE_NO_PPTR(CrashReportingSettings)
public:
    void Reset() override { m_Enabled = false; }

    core::string m_EventUrl;
    core::string m_NativeEventUrl;
};

class ZolvaPurchasingSettings : public BaseConnectSettings
{
    DECLARE_SERIALIZE_NO_PPTR(ZolvaPurchasingSettings)
public:
    void Reset() override;
    void SetEnabled(bool enabled) override;

    bool m_TestMode = false;
};

class ZolvaAnalyticsSettings : public BaseConnectSettings
{
    DECLARE_SERIALIZE_NO_PPTR(ZolvaAnalyticsSettings)
public:
    void Reset() override;
    void SetEnabled(bool enabled) override;

    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    core::string m_TestEventUrl;
    core::string m_TestConfigUrl;
};

class ZolvaAdsSettings : public BaseConnectSettings
{
    DECLARE_SERIALIZE_NO_PPTR(ZolvaAdsSettings)
public:
    void Reset() override;

    bool m_InitializeOnStartup = true;
    bool m_TestMode = false;
    core::string m_GameId;
};

class PerformanceReportingSettings : public BaseConnectSettings
{
    DECLARE_SERIALIZE_NO_PPTR(PerformanceReportingSettings)
public:
    void Reset() override { m_Enabled = false; }
};

class ZolvaConnectSettings : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(ZolvaConnectSettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    ZolvaConnectSettings(MemLabelId label, ObjectCreationMode mode);
    ~ZolvaConnectSettings() override;

    void Reset() override;

    enum { kChildCount = 5 };
    BaseConnectSettings* GetChild(int index) const { return m_Children[index]; }

    CrashReportingSettings m_CrashReportingSettings;
    ZolvaPurchasingSettings m_ZolvaPurchasingSettings;
    ZolvaAnalyticsSettings m_ZolvaAnalyticsSettings;
    ZolvaAdsSettings m_ZolvaAdsSettings;
    PerformanceReportingSettings m_PerformanceReportingSettings;

    bool m_Enabled = false;
    bool m_TestMode = false;
    core::string m_TestEventUrl;
    core::string m_TestConfigUrl;
    int32_t m_TestInitMode = 0;

private:
    BaseConnectSettings* m_Children[kChildCount];
};

// The settings of the manager context (null when the entry holds none).
ZolvaConnectSettings* GetZolvaConnectSettings();
// False when there are no settings.
bool IsConnectEnabled();
// The embedded records of the context's settings (null when there are none).
ZolvaAnalyticsSettings* GetAnalyticsSettings();
ZolvaPurchasingSettings* GetPurchasingSettings();
ZolvaAdsSettings* GetAdsSettings();

// The cloud user id an earlier analytics run stored in its "values" file under
// "<persistent>/Zolva/<cloud project id>/Analytics" (or ".../Cloud/Analytics"); empty when there
// is none. Reports nothing.
core::string ReadStoredCloudUserId();
core::string ReadStoredCloudUserIdFrom(const core::string& persistentFolder, const core::string& cloudProjectId);
