/*
 * Exercises the client core without network traffic: configuration documents are applied from
 * strings, and a recording sink takes the event records the client would hand on. The tests follow
 * a record from queueing, through waiting until the client runs, to delivery or disposal, with its
 * reference count checked on the way. Others cover the protocol version, the request URL, the
 * start decision taken from the settings and the policy for loopback endpoints.
 */
#include "Modules/JsonSerialization/JSONRead.h"
#include "Modules/ZolvaAnalytics/ConnectClientCore.h"
#include "Modules/ZolvaAnalytics/ZolvaConnectSettings.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using ZolvaEngine::CloudWebService::CloudEventRecord;

// Keeps a reference to each record it is given and drops them when destroyed, so tests can look at
// records after the client has let go. The sink must therefore live until those checks are done.
class RecordingSink : public ConnectRecordSink
{
public:
    ~RecordingSink() override
    {
        for (CloudEventRecord* r : records)
            r->Release();
    }
    bool QueueEvent(CloudEventRecord* record) override
    {
        // Without this reference the pointer stored below could dangle as soon as the client
        // releases the record.
        record->Retain();
        records.push_back(record);
        texts.push_back(record->text.c_str());
        return accept;
    }
    // The answer returned to the client; a refused record would still be noted in both lists.
    bool accept = true;
    std::vector<CloudEventRecord*> records;
    std::vector<std::string> texts;
};

// A client core walked to a state, with a configuration document applied.
class TestClientCore : public ConnectClientCore
{
public:
    // Loads the document into the store with a default endpoint policy and then reports it as
    // applied. The order matters, because the second step acts on the stored values: it restarts
    // the timer, drops records when disabled and may change the state.
    void Apply(const std::string& doc)
    {
        JSONRead reader(doc.data(), doc.size(), 0);
        ConnectEndpointPolicy policy;
        GetConfigStore().ApplyDocument(reader, policy);
        OnConfigApplied();
    }
    // Asking an Initialized client for Running leads to Configuring; it gets to Running once a
    // configuration is applied.
    void ToConfiguring()
    {
        ChangeState(kConnectClientInitialized);
        ChangeState(kConnectClientRunning);
    }
};

// A missing or negative version leaves the default of 1, while 0 is a valid choice. Records follow
// it: version 0 gives mode 0, and versions 1 and 3 both give mode 2.
TEST(ConnectClientCore, TheProtocolVersionFollowsTheConfigurationOnlyWhenNotNegative)
{
    struct Case
    {
        const char* doc;
        uint32_t version, mode;
    };
    const Case cases[] = {
        {"{\"connect\":{\"protocol_version\":-1}}", 1, 2},
        {"{\"connect\":{}}", 1, 2},
        {"{\"connect\":{\"protocol_version\":0}}", 0, 0},
        {"{\"connect\":{\"protocol_version\":3}}", 3, 2},
    };
    for (const Case& c : cases)
    {
        TestClientCore client;
        RecordingSink sink;
        client.SetRecordSink(&sink);
        client.Apply(c.doc);
        EXPECT_EQ(c.version, client.GetProtocolVersion()) << c.doc;
        // Sent as immediate, so the record reaches the sink although this client was never
        // started.
        EXPECT_TRUE(client.QueueEventText("{}", 0, true, true));
        ASSERT_EQ(1u, sink.records.size());
        EXPECT_EQ(c.mode, sink.records[0]->mode) << c.doc;
    }
}

// Follows four accepted records. "no sink" and "configuring" wait, "immediate" passes them, and
// after the flush the two are delivered in the order they were queued, ahead of "running".
TEST(ConnectClientCore, RecordsWaitForRunningUnlessImmediate)
{
    TestClientCore client;
    RecordingSink sink;
    EXPECT_TRUE(client.QueueEventText("no sink", 0, true, true));
    EXPECT_EQ(1u, client.GetPendingCount()) << "without a sink even immediate records wait";
    client.SetRecordSink(&sink);
    client.ToConfiguring();
    EXPECT_TRUE(client.QueueEventText("configuring", 0, false, true));
    EXPECT_TRUE(client.QueueEventText("immediate", 0, true, true));
    EXPECT_EQ(2u, client.GetPendingCount());
    EXPECT_EQ((std::vector<std::string>{"immediate"}), sink.texts);
    // With the last argument false the text is refused outright, even as immediate: it appears
    // neither in the sink nor later among the flushed records.
    EXPECT_FALSE(client.QueueEventText("no service", 0, true, false));
    client.Apply("{\"connect\":{\"enabled\":true}}");
    EXPECT_EQ(kConnectClientRunning, client.GetState()) << "an applied configuration moves Configuring on";
    // Reaching Running alone is not relied on to empty the queue; the flush hands over what
    // waited.
    client.FlushPendingRecords();
    EXPECT_EQ(0u, client.GetPendingCount());
    EXPECT_TRUE(client.QueueEventText("running", 0, false, true));
    EXPECT_EQ((std::vector<std::string>{"immediate", "no sink", "configuring", "running"}), sink.texts);
    // The single reference left is the one the sink took.
    for (CloudEventRecord* r : sink.records)
        EXPECT_EQ(1u, r->GetRefCount()) << "the client keeps no reference after handing over";
}

TEST(ConnectClientCore, ADisablingConfigurationDropsPendingRecordsAndBuildsNoMore)
{
    TestClientCore client;
    RecordingSink sink;
    client.SetRecordSink(&sink);
    client.ToConfiguring();
    CloudEventRecord* kept = new CloudEventRecord("pending", 0);
    // The test's own hold on the record. Without it the object could be gone once the client drops
    // it, and the count could not be read.
    kept->Retain();
    client.QueueRecord(kept, false);
    EXPECT_EQ(2u, kept->GetRefCount());
    // Goes from two references to one: the queue's is released, the test's remains.
    client.Apply("{\"connect\":{\"enabled\":false}}");
    EXPECT_EQ(0u, client.GetPendingCount());
    EXPECT_EQ(1u, kept->GetRefCount()) << "the dropped record was released";
    kept->Release();
    EXPECT_EQ(kConnectClientPaused, client.GetState()) << "disabled analytics leaves Configuring for Paused";
    // Being immediate does not help once analytics is disabled; the text is refused and the sink
    // stays empty.
    EXPECT_FALSE(client.QueueEventText("after", 0, true, true));
    EXPECT_TRUE(sink.texts.empty());
}

// An override, once set, wins over the endpoint from the configuration document.
TEST(ConnectClientCore, AnEmptyEndpointMeansNoConfigurationRequest)
{
    TestClientCore client;
    EXPECT_TRUE(client.GetConfigRequestUrl().empty()) << "the default endpoint is empty";
    client.Apply("{\"connect\":{\"config_end_point\":\"https://config.example.test\"}}");
    EXPECT_EQ("https://config.example.test", std::string(client.GetConfigRequestUrl().c_str()));
    client.SetConfigUrlOverride("http://127.0.0.1:9/config");
    EXPECT_EQ("http://127.0.0.1:9/config", std::string(client.GetConfigRequestUrl().c_str()));
}

// The first tick, at 10, only starts the timer. At 39 just 29 seconds have passed, at 40 the 30
// are complete, and the next event is due at 70 because a single entry keeps repeating.
TEST(ConnectClientCore, AnAppliedConfigurationRestartsTheAppRunningTimer)
{
    TestClientCore client;
    client.Apply("{\"connect\":{\"app_running_timeout_in_sec\":[30]}}");
    EXPECT_EQ(30u, client.GetAppRunningTimer().GetInterval());
    const dynamic_array<int32_t>& list = client.GetConfigStore().Current()->appRunningTimeoutInSec;
    EXPECT_FALSE(client.GetAppRunningTimer().UpdateAppRunningTimer(10, list));
    EXPECT_FALSE(client.GetAppRunningTimer().UpdateAppRunningTimer(39, list));
    EXPECT_TRUE(client.GetAppRunningTimer().UpdateAppRunningTimer(40, list));
    EXPECT_TRUE(client.GetAppRunningTimer().UpdateAppRunningTimer(70, list));
}
}  // namespace

namespace
{
// Checks the start decision as a plain function of the settings, whether a user is present, the
// project id and the build GUID.
TEST(ConnectClientSetup, SettingsTestModeAndInteractivityDecideTheStart)
{
    EnsureObjectLayerForTests();
    ZolvaConnectSettings* settings = static_cast<ZolvaConnectSettings*>(Object::CreateObjectOfType(
        TypeOf<ZolvaConnectSettings>(), TypeOf<ZolvaConnectSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
    EXPECT_FALSE(ResolveConnectClientSetup(nullptr, true, "p", "g").ok) << "no settings, no client";
    EXPECT_FALSE(ResolveConnectClientSetup(settings, false, "p", "g").ok) << "a batch run outside test mode sends nothing";
    // Without a project id the application id is built from the GUID as "local.abc"; a project id,
    // when given, is used as it is.
    ConnectClientSetup normal = ResolveConnectClientSetup(settings, true, "", "abc");
    ASSERT_TRUE(normal.ok);
    EXPECT_FALSE(normal.testMode);
    EXPECT_EQ(0, normal.initMode);
    EXPECT_EQ("local.abc", std::string(normal.applicationId.c_str()));
    EXPECT_TRUE(normal.configUrlOverride.empty());
    EXPECT_EQ("proj", std::string(ResolveConnectClientSetup(settings, true, "proj", "abc").applicationId.c_str()));

    settings->m_TestMode = true;
    settings->m_TestConfigUrl = "http://127.0.0.1:1/config";
    settings->m_TestEventUrl = "http://127.0.0.1:1/events";
    struct Case
    {
        int32_t stored, used;
    };
    // Only 0, 1 and 2 are accepted as stored; -1 and 3 lie outside and fall back to 0.
    const Case modes[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 0}};
    for (const Case& m : modes)
    {
        settings->m_TestInitMode = m.stored;
        ConnectClientSetup test = ResolveConnectClientSetup(settings, false, "p", "g");
        ASSERT_TRUE(test.ok) << "test mode runs without a user";
        EXPECT_TRUE(test.testMode);
        EXPECT_EQ(m.used, test.initMode) << m.stored;
        EXPECT_EQ("http://127.0.0.1:1/config", std::string(test.configUrlOverride.c_str()));
        EXPECT_EQ("http://127.0.0.1:1/events", std::string(test.eventUrlOverride.c_str()));
        // The settings hold a single test event address, which serves both event overrides.
        EXPECT_EQ("http://127.0.0.1:1/events", std::string(test.newEventUrlOverride.c_str()));
    }
    DestroySingleObject(settings);
}

// Applies the same document twice. The default policy rejects plain HTTP even to loopback, logs
// one error and leaves the endpoint empty; with the policy relaxed the address is taken over.
TEST(ConnectClientCore, TheEndpointPolicyOfTheClientDecidesLoopbackHttp)
{
    const std::string doc = "{\"connect\":{\"events_end_point\":\"http://127.0.0.1:7/v1/events\"}}";
    ConnectClientCore client;
    {
        // The inner scope limits the capture to the first attempt, so its error count cannot
        // include the second.
        LogCapture log;
        JSONRead reader(doc.data(), doc.size(), 0);
        client.ApplyConfigDocument(reader);
        EXPECT_EQ(1u, log.Count(kLogTypeError));
    }
    EXPECT_TRUE(client.GetConfigStore().Current()->eventsEndPoint.empty());
    ConnectEndpointPolicy test;
    test.allowLoopbackHttp = true;
    client.SetEndpointPolicy(test);
    // A new reader over the same text starts again from the beginning of the document.
    JSONRead reader(doc.data(), doc.size(), 0);
    client.ApplyConfigDocument(reader);
    EXPECT_EQ("http://127.0.0.1:7/v1/events", std::string(client.GetConfigStore().Current()->eventsEndPoint.c_str()));
}
}  // namespace
