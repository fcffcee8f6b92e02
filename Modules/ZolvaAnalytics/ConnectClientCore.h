#pragma once

// The part of the connect client between the configuration and the delivery: the protocol
// version, the records waiting for the Running state, what an applied configuration changes and
// where the configuration request goes. Nothing leaves the machine without an endpoint: an empty
// configuration URL means no request at all.

#include "Modules/CloudWebServices/SessionEventManager.h"
#include "Modules/ZolvaAnalytics/ConnectClientState.h"
#include "Modules/ZolvaAnalytics/ConnectConfig.h"
#include "Modules/ZolvaAnalytics/ZolvaConnectService.h"

class JSONRead;
class ZolvaConnectSettings;

// What starting the client takes from the connect settings and the player settings.
struct ConnectClientSetup
{
    bool ok = false;
    bool testMode = false;
    int32_t initMode = 0;
    // The cloud project id, else "local." and the product GUID text.
    core::string applicationId;
    core::string cloudProjectId;
    core::string localProjectId;
    core::string configUrlOverride;
    core::string eventUrlOverride;
    core::string newEventUrlOverride;
};

// Not ok without settings, or outside test mode in a session that is not interactive (batch and
// test runs send nothing). Test mode takes the settings' test URLs and init mode; an init mode
// outside 0..2 becomes 0.
ConnectClientSetup ResolveConnectClientSetup(const ZolvaConnectSettings* settings, bool interactive,
                                             const core::string& cloudProjectId, const core::string& productGuidText);

#include <mutex>
#include <vector>

// Where queued records go: the cloud service handler's event queue in the client.
class ConnectRecordSink
{
public:
    virtual ~ConnectRecordSink() = default;
    // Takes its own reference when it keeps the record.
    virtual bool QueueEvent(ZolvaEngine::CloudWebService::CloudEventRecord* record) = 0;
};

class ConnectClientCore : public ConnectClientStateMachine
{
public:
    typedef ZolvaEngine::CloudWebService::CloudEventRecord CloudEventRecord;

    ConnectClientCore() = default;
    ~ConnectClientCore() override;

    void SetRecordSink(ConnectRecordSink* sink) { m_Sink = sink; }
    ConnectConfigStore& GetConfigStore() { return m_Config; }
    // Loopback http endpoints are taken only in test mode.
    void SetEndpointPolicy(const ConnectEndpointPolicy& policy) { m_EndpointPolicy = policy; }
    // The "connect" key listener (worker thread): the document read over the current record.
    bool ApplyConfigDocument(JSONRead& reader) { return m_Config.ApplyDocument(reader, m_EndpointPolicy); }
    // The test-mode override of the configuration URL (empty: the configuration's own endpoint).
    void SetConfigUrlOverride(const core::string& url) { m_ConfigUrlOverride = url; }

    uint32_t GetProtocolVersion() const { return m_ProtocolVersion; }
    // Record mode 2 with a protocol version, else the dispatcher's default 0.
    uint32_t GetRecordMode() const { return m_ProtocolVersion != 0 ? 2u : 0u; }

    // A new record of the event text (one reference, passed to QueueRecord); nothing when analytics
    // is disabled by the configuration or by the service set. False when nothing was built.
    bool QueueEventText(const char* text, uint32_t flags, bool immediate, bool anyServiceEnabled);
    // Hands the record over when there is a sink and it is immediate or the client runs;
    // otherwise keeps it pending. Takes over the caller's reference.
    bool QueueRecord(CloudEventRecord* record, bool immediate);
    // Hands every pending record to the sink (entering Running).
    void FlushPendingRecords();
    size_t GetPendingCount() const;

    // The configuration just applied (main thread).
    void OnConfigApplied();
    AppRunningTimer& GetAppRunningTimer() { return m_AppRunningTimer; }

    // The URL the configuration request goes to; empty: send nothing.
    core::string GetConfigRequestUrl() const;

    // Takes the setup (URL overrides, endpoint policy, ids) and enters Initialized; false when
    // the settings do not allow a start.
    bool InitializeFromSettings(const ZolvaConnectSettings* settings, bool interactive, const core::string& cloudProjectId,
                                const core::string& productGuidText);
    const ConnectClientSetup& GetSetup() const { return m_Setup; }
    // The session service's callback (main thread).
    virtual void OnSessionStateChanged(SessionState state, uint64_t sessionId, uint64_t elapsed);
    static void OnSessionStateChangedCallback(const void* client, SessionState state, uint64_t sessionId, uint64_t elapsed);
    uint64_t GetSessionId() const { return m_SessionId; }

    // The per-frame step: the app-running timer while Running.
    void ConnectClientUpdate(uint32_t nowSeconds);
    void SetAppRunningTimerEnabled(bool enabled) { m_AppRunningTimerEnabled = enabled; }

    // The connect settings the client starts from (the manager context's unless replaced).
    virtual const ZolvaConnectSettings* GetConnectSettings() const;

protected:
    // The start from the current connect and player settings.
    virtual bool InitializeFromCurrentSettings();
    virtual void SendAppRunningEvent() {}

private:
    void DropPendingRecords();

    ConnectConfigStore m_Config;
    ConnectEndpointPolicy m_EndpointPolicy;
    ConnectClientSetup m_Setup;
    uint64_t m_SessionId = 0;
    bool m_AppRunningTimerEnabled = false;
    ConnectRecordSink* m_Sink = nullptr;
    core::string m_ConfigUrlOverride;
    uint32_t m_ProtocolVersion = 1;
    AppRunningTimer m_AppRunningTimer;
    mutable std::recursive_mutex m_PendingLock;
    std::vector<CloudEventRecord*> m_Pending;
};
