#pragma once

// The connect client on the cloud service handler: it reads the cached configuration on the
// handler's worker, asks the configuration endpoint for a fresh one, applies it, opens the data
// session, turns lifecycle moments into analytics events and hands them to delivery. The worker's
// callbacks reach the main thread only through main-thread jobs, each holding a reference to the
// client. Nothing is requested without an endpoint or without an enabled service; the user and
// device ids are never logged.

#include "Modules/CloudWebServices/CloudServiceHandler.h"
#include "Modules/ZolvaAnalytics/AnalyticsEvents.h"
#include "Modules/ZolvaAnalytics/AnalyticsValues.h"
#include "Modules/ZolvaAnalytics/ConnectClientCore.h"
#include "Modules/ZolvaAnalytics/RemoteConfigHandler.h"
#include "Modules/ZolvaAnalytics/RemoteConfigSettings.h"
#include "Runtime/Containers/HashMap.h"

#include <atomic>
#include <functional>
#include <unordered_set>

class ZolvaConnectService;
class ZolvaConnectSettings;


class BaseZolvaConnectClient : public ConnectClientCore, public ZolvaEngine::CloudWebService::ICloudServiceHandlerListener
{
public:
    typedef ZolvaEngine::CloudWebService::CloudServiceHandler CloudServiceHandler;
    typedef ZolvaEngine::CloudWebService::CloudServiceEvent CloudServiceEvent;

    explicit BaseZolvaConnectClient(ZolvaConnectService& service);
    ~BaseZolvaConnectClient() override;

    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    // The last release shuts the client down and deletes it (made with new).
    void Release();

    // Worker thread (or the handler's main-thread update, for downloads).
    void OnDownloadDone(const core::string& fileName, const core::string& entityTag, bool changed, uint32_t responseCode) override;
    void OnFileRead(const core::string& fileName, const core::string& contents, bool success) override;

    // False when there is nothing to stop: no state, no handler, or a change is running.
    virtual bool Shutdown();
    // Builds a record of the event (only with an enabled service and the configuration's
    // "enabled") and queues it.
    virtual void QueueEvent(CloudServiceEvent& event, bool immediate);
    void QueueEventImmediate(CloudServiceEvent& event) { QueueEvent(event, true); }
    virtual CloudServiceHandler* CreateServiceHandler() = 0;
    virtual bool IsAnyServiceEnabled() = 0;
    virtual void SendAppRunningAndSave();

    // The first step of the configuration request (main thread).
    void SendConfigRequest();
    void SavePersistentValues();
    void RestorePersistentValues();

    ZolvaEngine::Analytics::SessionHeader& GetSessionHeader() { return m_Header; }
    RemoteConfigHandler* GetRemoteConfigHandler() const { return m_RemoteConfig; }
    CloudServiceHandler* GetServiceHandler() const { return m_Handler; }
    const core::string& GetConfigRequestContent() const { return m_ConfigRequestContent; }
    int32_t GetLastConfigResponseCode() const { return m_ResponseCode.load(); }
    bool CameFromServer() const { return m_CameFromServer.load(); }
    ZolvaEngine::Analytics::BasePersistentValues* GetPersistentValues() const { return m_PersistentValues; }

    // Where the device information comes from (the platform unless a test replaces it).
    void SetDeviceInfoSource(std::function<ZolvaEngine::Analytics::DeviceInfoSources()> source) { m_DeviceInfoSource = std::move(source); }
    // The wall clock in milliseconds since 1970, read once and then advanced by the real-time clock.
    static uint64_t GetCurrentTimeMs();
    // How long the stop waits for its last events to be delivered.
    enum : uint32_t { kDefaultQuitDeliveryLimitMs = 2000 };
    void SetQuitDeliveryLimit(uint32_t milliseconds) { m_QuitDeliveryLimitMs = milliseconds; }
    uint32_t GetQuitDeliveryLimit() const { return m_QuitDeliveryLimitMs; }

    void OnSessionStateChanged(SessionState state, uint64_t sessionId, uint64_t elapsed) override;

protected:
    void OnEnterInitialized() override;
    bool OnEnterConfiguring() override;
    void OnEnterRunning() override;
    void OnEnterPaused() override;
    void OnEnterStopped() override;
    void SendAppRunningEvent() override;
    // The advertising id request of a session start (nothing in this base).
    virtual void RequestAdsId() {}

    ZolvaConnectService& m_Service;
    ZolvaEngine::Analytics::BasePersistentValues* m_PersistentValues = nullptr;

private:
    class HandlerSink : public ConnectRecordSink
    {
    public:
        explicit HandlerSink(BaseZolvaConnectClient& client) : m_Client(client) {}
        bool QueueEvent(CloudEventRecord* record) override;

    private:
        BaseZolvaConnectClient& m_Client;
    };

    static void ConnectKeyThunk(const void* self, const core::string& key, JSONRead& reader, bool cameFromServer);
    static void SendConfigRequestJob(void* self);
    static void OnConfigAppliedJob(void* self);
    void ScheduleMainThread(void (*job)(void*));
    void StartDataSession();
    void ConfigureDispatch();
    ZolvaEngine::Analytics::DeviceInfoSources ReadDeviceInfoSources();

    std::atomic<int32_t> m_RefCount{1};
    std::atomic<int32_t> m_ResponseCode{-1};
    std::atomic<bool> m_CameFromServer{false};
    bool m_PersistentValuesRestored = false;
    std::atomic<bool> m_ConfigurationReread{false};
    std::atomic<bool> m_RequestSentOnWorker{false};
    bool m_PersistentDataPathAvailable = false;
    uint32_t m_QuitDeliveryLimitMs = kDefaultQuitDeliveryLimitMs;
    bool m_ConnectKeyRegistered = false;
    core::string m_ConfigRequestContent;
    ZolvaEngine::CloudWebService::DispatchConfig m_DispatchConfig;
    CloudServiceHandler* m_Handler = nullptr;
    HandlerSink m_HandlerSink;
    RemoteConfigHandler* m_RemoteConfig;
    ZolvaEngine::Analytics::DeviceInfoCache m_DeviceInfoCache;
    ZolvaEngine::Analytics::SessionHeader m_Header;
    std::function<ZolvaEngine::Analytics::DeviceInfoSources()> m_DeviceInfoSource;
};

class ZolvaConnectClient : public BaseZolvaConnectClient, public IAdsIdListener
{
public:
    explicit ZolvaConnectClient(ZolvaConnectService& service);
    ~ZolvaConnectClient() override;

    // Once: the session callback, the "prefs" binding and the per-frame steps.
    virtual void RegisterCallbacks();
    virtual void UnregisterCallbacks();
    void OnAdsIdReceived(const core::string& id, bool trackingEnabled, const core::string& error) override;

    bool IsAnyServiceEnabled() override { return m_EnabledServiceCount != 0; }
    void SetServiceEnabled(const core::string& name, bool enabled);
    uint32_t GetEnabledServiceCount() const { return m_EnabledServiceCount; }
    bool IsServiceEnabled(const core::string& name) const { return m_EnabledServices.count(name) != 0; }
    void UpdateDeviceStatsService();

    RemoteConfigSettings* GetPrefs() const { return m_Prefs; }
    bool AreCallbacksRegistered() const { return m_CallbacksRegistered; }

    // The per-frame step of the registered client.
    static void ConnectClientUpdateStep();
    static void CloudWebServicesUpdateStep();

protected:
    void OnEnterInitialized() override;
    void RequestAdsId() override;

    ZolvaEngine::Analytics::PersistentValues m_Values;

private:
    RemoteConfigSettings* m_Prefs;
    bool m_CallbacksRegistered = false;
    bool m_DeviceStatsAllowed = true;
    std::unordered_set<core::string, StringXXH32Hash> m_EnabledServices;
    uint32_t m_EnabledServiceCount = 0;
};

class ZolvaAnalytics : public ZolvaConnectClient
{
public:
    explicit ZolvaAnalytics(ZolvaConnectService& service);
    ~ZolvaAnalytics() override;

    void RegisterCallbacks() override;
    void UnregisterCallbacks() override;
    // 1: the project's analytics settings are off; 0: enabled here and by the configuration; 2: not.
    int GetAnalyticsState() const;
    void UpdateAnalyticsService();
    CloudServiceHandler* CreateServiceHandler() override;

    bool IsAnalyticsConfigEnabled() const { return m_AnalyticsEnabledByRemote.load(); }

protected:
    void OnEnterInitialized() override;

private:
    static void AnalyticsKeyThunk(const void* self, const core::string& key, JSONRead& reader, bool cameFromServer);

    bool m_AnalyticsCallbacksRegistered = false;
    bool m_AnalyticsLocallyEnabled = false;
    RemoteConfigHandler* m_AnalyticsRemoteConfig = nullptr;
    AnalyticsConfig m_AnalyticsConfig;
    std::atomic<bool> m_AnalyticsEnabledByRemote{true};
};

// The module's hooks: the session service and the analytics client, made at engine start-up and
// destroyed at clean-up.
void CreateConnectServices(void* = nullptr);
void DestroyConnectServices(void* = nullptr);
ZolvaConnectService* GetZolvaConnectService();
ZolvaAnalytics* GetZolvaAnalytics();
