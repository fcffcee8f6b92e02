#pragma once

// The "connect" member of the remote configuration: the connect client's switches, endpoints,
// app-running timer, session grouping and event limits, with the reading rules of the downloaded
// document. The worker thread reads a new document into a copy and publishes it whole; main-thread
// readers take the current record by a shared pointer, so they never see half a configuration.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Serialization/TransferForward.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

class JSONRead;

struct LimitEventConfig
{
    DECLARE_SERIALIZE_NO_PPTR(LimitEventConfig)

    bool enabled = true;
    uint32_t limits = 100;
    uint32_t maxEventPerHour = 100;
    uint32_t maxNumOfItems = 10;
    uint32_t maxTotalItemsSize = 500;
};

typedef std::map<core::string, LimitEventConfig> NamedLimitEventConfig;

struct GroupingConfig
{
    uint32_t maxNumInQueue = 300;
    uint32_t maxNumInGroup = 30;
    uint32_t minWaitNumInGroup = 1;
    uint32_t maxTimeoutInSec = 300;
    uint32_t archivedSessionExpiryTimeInSec = 2592000;
    uint32_t maxContinuousRequest = 20;
    uint32_t maxContinuousRequestTimeoutInSec = 60;
};

struct SessionConfig
{
    SessionConfig();

    int32_t resumeTimeoutInSec = 1800;
    dynamic_array<int32_t> dispatchRetryInSec;
    GroupingConfig grouping;
};

struct EventsConfig
{
    NamedLimitEventConfig limits;
};

struct ConnectConfig
{
    ConnectConfig();

    bool enabled = true;
    bool limitUserTracking = false;
    // Empty endpoints send nothing: the defaults come from the project, empty unless it sets them.
    core::string configEndPoint;
    core::string eventsEndPoint;
    core::string eventsNewEndPoint;
    int32_t protocolVersion = -1;
    dynamic_array<int32_t> appRunningTimeoutInSec;
    SessionConfig session;
    EventsConfig events;
};

// The "analytics" member: only "enabled" is acted on; the event limits are kept.
struct AnalyticsConfig
{
    bool enabled = true;
    LimitEventConfig customEvent;
    NamedLimitEventConfig customLimits;
    NamedLimitEventConfig limits;
};

// Reads the "analytics" member at the reader's root; false (config untouched) when it is missing
// or not an object.
bool ReadAnalyticsConfig(JSONRead& reader, AnalyticsConfig& config);

// How a downloaded document may set the endpoints.
struct ConnectEndpointPolicy
{
    // Plain http to a loopback host is taken only when the connect settings are in test mode.
    bool allowLoopbackHttp = false;
};

// True for an https URL with a host, or (when allowed) an http URL whose host is loopback. An
// empty URL is taken too: it turns the endpoint off.
bool IsAcceptableConnectEndpoint(const core::string& url, const ConnectEndpointPolicy& policy);

// The integer-list rule: the non-zero entries among the first 20 replace the target, which stays
// as it was when there is none.
void ApplyConfigIntegerList(const dynamic_array<int32_t>& read, dynamic_array<int32_t>& target);

// Reads a limits member at the reader's current node: null clears, an object or a {first,
// second} array refills, anything else logs "Unexpected node type." and keeps the map.
void ReadNamedLimitEventConfig(JSONRead& reader, NamedLimitEventConfig& limits);

// Reads the "connect" member of the document at the reader's root into config; false (config
// untouched) when the member is missing or not an object. Refused endpoints keep their previous
// values and are logged once per refused value through refusedLog.
struct ConnectEndpointRefusals
{
    core::string lastRefused[3];
};
bool ReadConnectConfig(JSONRead& reader, ConnectConfig& config, const ConnectEndpointPolicy& policy,
                       ConnectEndpointRefusals& refusals);

// The published configuration: written on the worker thread, read on the main thread.
class ConnectConfigStore
{
public:
    ConnectConfigStore() : m_Current(std::make_shared<const ConnectConfig>()) {}

    // A plain lock around the pointer: readers copy it, the publisher swaps it; the old record is
    // released outside the lock.
    std::shared_ptr<const ConnectConfig> Current() const
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        return m_Current;
    }
    void Publish(std::shared_ptr<const ConnectConfig> config)
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Current.swap(config);
        }
    }
    // Reads the document's "connect" member over a copy of the current record and publishes the
    // result; false (nothing published) when the document has no "connect" object.
    bool ApplyDocument(JSONRead& reader, const ConnectEndpointPolicy& policy);

private:
    mutable std::mutex m_Lock;
    std::shared_ptr<const ConnectConfig> m_Current;
    ConnectEndpointRefusals m_Refusals;
};
