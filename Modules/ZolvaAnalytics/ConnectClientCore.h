#pragma once

// The part of the connect client between the configuration and the delivery: the protocol
// version, the records waiting for the Running state, what an applied configuration changes and
// where the configuration request goes. Nothing leaves the machine without an endpoint: an empty
// configuration URL means no request at all.

#include "Modules/CloudWebServices/SessionEventManager.h"
#include "Modules/ZolvaAnalytics/ConnectClientState.h"
#include "Modules/ZolvaAnalytics/ConnectConfig.h"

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

private:
    void DropPendingRecords();

    ConnectConfigStore m_Config;
    ConnectRecordSink* m_Sink = nullptr;
    core::string m_ConfigUrlOverride;
    uint32_t m_ProtocolVersion = 1;
    AppRunningTimer m_AppRunningTimer;
    mutable std::recursive_mutex m_PendingLock;
    std::vector<CloudEventRecord*> m_Pending;
};
