/*
 * Pins down how a remote configuration document turns into live settings, in three layers.
 * Documents are first parsed straight into a config record, where a member that is absent or of an
 * unusable type leaves the earlier value alone. The store tests then apply documents one after
 * another and check that each result is published as a complete record built on the last one. The
 * handler tests pass whole documents to listeners registered per top-level key, with a content
 * check that skips repeats, and watch prefs records bound to the same handler. Some notifications
 * arrive through main-thread jobs, so those tests drain the background job queue before checking
 * them.
 */
#include "Modules/JsonSerialization/JSONRead.h"
#include "Modules/ZolvaAnalytics/ConnectConfig.h"
#include "Modules/ZolvaAnalytics/RemoteConfigHandler.h"
#include "Modules/ZolvaAnalytics/RemoteConfigSettings.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Copies the engine array into a standard vector so that whole lists can be compared in one
// expectation.
std::vector<int32_t> RemoteConfigTestList(const dynamic_array<int32_t>& list)
{
    return std::vector<int32_t>(list.begin(), list.end());
}

// Reads one document's "connect" member into config, as the client's listener does.
bool ReadConnectDocument(const std::string& text, ConnectConfig& config, bool testMode = false)
{
    // The reader gets an explicit length, so a text with an embedded NUL reaches it whole.
    JSONRead reader(text.data(), text.size(), 0);
    ConnectEndpointPolicy policy;
    // The policy starts from its defaults and only the loopback permission follows testMode, so
    // ordinary callers exercise the strict rules.
    policy.allowLoopbackHttp = testMode;
    // A new refusals record for each call means that no refusal is remembered from one document to
    // the next. The store tests below cover the remembering.
    ConnectEndpointRefusals refusals;
    return ReadConnectConfig(reader, config, policy, refusals);
}

// Later tests lean on these values: an entry or list that is expected to be "unchanged" is
// compared with the numbers pinned here.
TEST(ConnectConfig, TheDefaultsAreTheDocumentedOnesAndTheEndpointsAreEmpty)
{
    ConnectConfig c;
    EXPECT_TRUE(c.enabled);
    EXPECT_FALSE(c.limitUserTracking);
    EXPECT_TRUE(c.configEndPoint.empty());
    EXPECT_TRUE(c.eventsEndPoint.empty());
    EXPECT_TRUE(c.eventsNewEndPoint.empty());
    // The default of -1 cannot be mistaken for a version read from a document such as 0, which is
    // accepted as a real value further down.
    EXPECT_EQ(-1, c.protocolVersion);
    EXPECT_EQ((std::vector<int32_t>{60, 120, 120, 300, 600, 900}), RemoteConfigTestList(c.appRunningTimeoutInSec));
    EXPECT_EQ(1800, c.session.resumeTimeoutInSec);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 30, 60, 120, 300}), RemoteConfigTestList(c.session.dispatchRetryInSec));
    const GroupingConfig& g = c.session.grouping;
    EXPECT_EQ(300u, g.maxNumInQueue);
    EXPECT_EQ(30u, g.maxNumInGroup);
    EXPECT_EQ(1u, g.minWaitNumInGroup);
    EXPECT_EQ(300u, g.maxTimeoutInSec);
    EXPECT_EQ(2592000u, g.archivedSessionExpiryTimeInSec);
    EXPECT_EQ(20u, g.maxContinuousRequest);
    EXPECT_EQ(60u, g.maxContinuousRequestTimeoutInSec);
    EXPECT_TRUE(c.events.limits.empty());
}

// Two rules combine here: the cap of twenty counts positions in the document, zeros included, and
// zeros are dropped afterwards. A list that ends up with nothing usable leaves the old one in
// place instead of emptying it.
TEST(ConnectConfig, IntegerListsKeepTheNonZeroEntriesAmongTheFirstTwenty)
{
    struct Case
    {
        const char* list;
        std::vector<int32_t> expected;
    };
    // The same numbers as the default running timers, so one expected value serves both lists for
    // input that must change nothing.
    const std::vector<int32_t> before{60, 120, 120, 300, 600, 900};
    const Case cases[] = {
        {"[0,0]", before},
        {"[]", before},
        {"[30,0,45]", {30, 45}},
        {"[7]", {7}},
        // 20 entries: the last one still counts.
        {"[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,9]", {9}},
        // 21 entries: the 21st does not.
        {"[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,9]", before},
        // 25 values: the non-zero ones of the first 20.
        {"[1,2,0,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25]",
         {1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {"[-5,0]", {-5}},
        {"\"x\"", before},
        {"{\"a\":1}", before},
        {"null", before},
    };
    for (const Case& c : cases)
    {
        // The first pass puts the list under the running timers and the second under the session's
        // dispatch retries, to show that both members follow the same rules.
        for (int retry = 0; retry < 2; ++retry)
        {
            ConnectConfig config;
            // The retry list has other defaults (1, 2, 30, ...), so it is seeded with the timer
            // values. Without this, the rows expecting the old list would fail on the retry pass.
            config.session.dispatchRetryInSec.assign(before.begin(), before.end());
            const std::string doc = retry ? std::string("{\"connect\":{\"session\":{\"dispatch_retry_in_sec\":") + c.list + "}}}"
                                          : std::string("{\"connect\":{\"app_running_timeout_in_sec\":") + c.list + "}}";
            // Reading succeeds even when the list itself is unusable: the result tells whether a
            // "connect" object was read, not whether every member was taken.
            EXPECT_TRUE(ReadConnectDocument(doc, config));
            EXPECT_EQ(c.expected, RemoteConfigTestList(retry ? config.session.dispatchRetryInSec : config.appRunningTimeoutInSec))
                << c.list << (retry ? " (retries)" : " (timers)");
        }
    }
}

// One record is carried through all the documents, so each step also checks what the earlier ones
// left behind. Using a new record for a step would turn "keeps its value" into "has its default".
TEST(ConnectConfig, MembersAreReadInPlaceAndMissingOrWrongTypedOnesKeepTheirValues)
{
    ConnectConfig c;
    // Scalars are converted where possible: the string "true" gives true and the number 2 gives
    // true. A protocol version of 0 is stored, while a resume timeout of 0 is ignored and stays at
    // 1800.
    EXPECT_TRUE(ReadConnectDocument(
        "{\"connect\":{\"enabled\":\"true\",\"limit_user_tracking\":2,\"protocol_version\":0,"
        "\"config_end_point\":\"https://config.example.test\",\"events_end_point\":\"https://e.example.test/v1/events\","
        "\"session\":{\"resume_timeout_in_sec\":0,\"grouping\":{\"max_num_in_queue\":5,\"max_continuous_request\":21}}}}",
        c));
    EXPECT_TRUE(c.enabled);
    EXPECT_TRUE(c.limitUserTracking);
    EXPECT_EQ(0, c.protocolVersion);
    EXPECT_EQ("https://config.example.test", std::string(c.configEndPoint.c_str()));
    EXPECT_EQ("https://e.example.test/v1/events", std::string(c.eventsEndPoint.c_str()));
    EXPECT_TRUE(c.eventsNewEndPoint.empty());
    EXPECT_EQ(1800, c.session.resumeTimeoutInSec) << "zero keeps the resume timeout";
    EXPECT_EQ(5u, c.session.grouping.maxNumInQueue);
    EXPECT_EQ(21u, c.session.grouping.maxContinuousRequest);
    // A member missing from a grouping object that is present keeps its value, so nested objects
    // are merged and not replaced.
    EXPECT_EQ(30u, c.session.grouping.maxNumInGroup);

    EXPECT_TRUE(ReadConnectDocument("{\"connect\":{\"session\":{\"resume_timeout_in_sec\":5}}}", c));
    EXPECT_EQ(5, c.session.resumeTimeoutInSec);

    // Objects and arrays where scalars belong, and a session that is not an object.
    EXPECT_TRUE(ReadConnectDocument("{\"connect\":{\"enabled\":{},\"limit_user_tracking\":[1],\"protocol_version\":{\"a\":3},"
                                    "\"config_end_point\":5,\"session\":7,\"events\":[]}}",
                                    c));
    EXPECT_TRUE(c.enabled);
    EXPECT_TRUE(c.limitUserTracking);
    EXPECT_EQ(0, c.protocolVersion);
    EXPECT_EQ("https://config.example.test", std::string(c.configEndPoint.c_str()));
    EXPECT_EQ(5, c.session.resumeTimeoutInSec);

    // Setting enabled to false, the opposite of its default, lets the loop below notice a failed
    // read that resets the record.
    EXPECT_TRUE(ReadConnectDocument("{\"connect\":{\"enabled\":false}}", c));
    EXPECT_FALSE(c.enabled);

    // No "connect" object: nothing is read.
    const char* const notRead[] = {"{}", "{\"connect\":5}", "{\"connect\":[]}", "[1,2]", "not json", "", "{\"connect\":{"};
    for (const char* doc : notRead)
    {
        LogCapture log;
        EXPECT_FALSE(ReadConnectDocument(doc, c)) << doc;
        EXPECT_FALSE(c.enabled);
    }
}

// The limits map is replaced as a whole by an object or an array, emptied by null, and left alone
// by other types. The checks depend on order, since the three entries from the array form are what
// the later scalar cases must preserve.
TEST(ConnectConfig, EventLimitsAsObjectArrayNullOrAnythingElse)
{
    ConnectConfig c;
    EXPECT_TRUE(ReadConnectDocument("{\"connect\":{\"events\":{\"limits\":{\"a\":{\"max_event_per_hour\":5},\"b\":{\"enabled\":false,"
                                    "\"limits\":1,\"max_num_of_items\":2,\"max_total_items_size\":3},\"a2\":7}}}}",
                                    c));
    // The size is checked before the lookups because indexing a map adds a missing name, which
    // would hide an entry that was never read.
    ASSERT_EQ(3u, c.events.limits.size());
    // Only one field of this entry was given, so the other four show the defaults that a new entry
    // starts from: enabled, 100, 10 and 500.
    const LimitEventConfig& a = c.events.limits["a"];
    EXPECT_TRUE(a.enabled);
    EXPECT_EQ(100u, a.limits);
    EXPECT_EQ(5u, a.maxEventPerHour);
    EXPECT_EQ(10u, a.maxNumOfItems);
    EXPECT_EQ(500u, a.maxTotalItemsSize);
    const LimitEventConfig& b = c.events.limits["b"];
    EXPECT_FALSE(b.enabled);
    EXPECT_EQ(1u, b.limits);
    EXPECT_EQ(100u, b.maxEventPerHour);
    EXPECT_EQ(2u, b.maxNumOfItems);
    EXPECT_EQ(3u, b.maxTotalItemsSize);
    EXPECT_EQ(100u, c.events.limits["a2"].limits) << "a value that is not an object keeps the defaults";

    // The array form: the first of a name wins.
    EXPECT_TRUE(ReadConnectDocument(
        "{\"connect\":{\"events\":{\"limits\":[{\"first\":\"a\",\"second\":{}},{\"first\":\"a\",\"second\":{\"limits\":7}},"
        "{\"first\":\"c\",\"second\":{\"limits\":8}},{\"second\":{\"limits\":9}}]}}}",
        c));
    // Four elements give three entries: the second "a" is dropped, and the element without a
    // "first" is still kept. The names "b" and "a2" from the object form are gone, which shows
    // that the map was replaced and not merged.
    ASSERT_EQ(3u, c.events.limits.size());
    // The first "a" has an empty object and so holds the default of 100; a result of 7 would mean
    // that the later duplicate had won.
    EXPECT_EQ(100u, c.events.limits["a"].limits);
    EXPECT_EQ(8u, c.events.limits["c"].limits);
    EXPECT_EQ(9u, c.events.limits[""].limits);

    // A scalar is reported as an error, yet the read as a whole still succeeds and the three
    // entries survive.
    const char* const unexpected[] = {"5", "\"a\"", "true"};
    for (const char* value : unexpected)
    {
        LogCapture log;
        log.Expect(kLogTypeError, "Unexpected node type.");
        EXPECT_TRUE(ReadConnectDocument(std::string("{\"connect\":{\"events\":{\"limits\":") + value + "}}}", c));
        EXPECT_EQ(3u, c.events.limits.size()) << value;
    }
    // Null is the one non-container value that is taken as a request to clear the map.
    EXPECT_TRUE(ReadConnectDocument("{\"connect\":{\"events\":{\"limits\":null}}}", c));
    EXPECT_TRUE(c.events.limits.empty());
}

// Covers conversion of single fields and then ordering of names. Duplicates resolve differently at
// the two levels: a repeated field inside an entry keeps its first value, while a repeated entry
// name in the object form keeps its last.
TEST(ConnectConfig, LimitEntriesReadTheirFieldsInEveryFormAndKeepByteOrder)
{
    // Plain forms and those that need the reader's conversions give the same fields.
    struct Case
    {
        const char* entry;
        bool enabled;
        uint32_t limits, perHour;
    } cases[] = {
        {"{}", true, 100, 100},
        {"{\"enabled\":false,\"limits\":7,\"max_event_per_hour\":3}", false, 7, 3},
        {"{\"enabled\":0,\"limits\":\"7\",\"max_event_per_hour\":3.9}", false, 7, 3},
        {"{\"enabled\":\"true\",\"limits\":7.0}", true, 7, 100},
        {"{\"limits\":7,\"limits\":8}", true, 7, 100},
        {"{\"limits\":[1],\"max_event_per_hour\":{}}", true, 100, 100},
        {"{\"other\":1,\"max_event_per_hour\":4294967295}", true, 100, 4294967295u},
    };
    // Worked rows: 0 reads as false, "7" as 7, 3.9 is cut to 3, and the repeated "limits" keeps 7,
    // not 8. An array or object in place of a number leaves 100, and 4294967295 checks that the
    // largest unsigned 32-bit value is not clipped.
    for (const Case& k : cases)
    {
        ConnectConfig c;
        ASSERT_TRUE(ReadConnectDocument(std::string("{\"connect\":{\"events\":{\"limits\":{\"e\":") + k.entry + "}}}}", c)) << k.entry;
        ASSERT_EQ(1u, c.events.limits.size()) << k.entry;
        const LimitEventConfig& e = c.events.limits.begin()->second;
        EXPECT_EQ(k.enabled, e.enabled) << k.entry;
        EXPECT_EQ(k.limits, e.limits) << k.entry;
        EXPECT_EQ(k.perHour, e.maxEventPerHour) << k.entry;
        EXPECT_EQ(10u, e.maxNumOfItems) << k.entry;
    }
    // Names sharing their first eight bytes, one with a NUL, and a later duplicate replacing an
    // earlier one: the map holds them in byte order.
    ConnectConfig c;
    // "event2" appears twice, with 4 and then 7. Six entries must remain from seven members, with
    // 7 stored for that name.
    ASSERT_TRUE(ReadConnectDocument("{\"connect\":{\"events\":{\"limits\":{\"eventname_b\":{\"limits\":1},\"eventname_a\":{\"limits\":2},"
                                    "\"event10\":{\"limits\":3},\"event2\":{\"limits\":4},\"ab\\u0000c\":{\"limits\":5},\"ab\":{\"limits\":6},"
                                    "\"event2\":{\"limits\":7}}}}}",
                                    c));
    std::vector<std::pair<std::string, uint32_t>> read;
    // Names are rebuilt from pointer and size; going by the terminator alone would cut the name
    // with the NUL down to "ab" and make two entries look alike.
    for (const auto& entry : c.events.limits)
        read.push_back({std::string(entry.first.c_str(), entry.first.size()), entry.second.limits});
    // In byte order "event10" comes before "event2" because '1' is less than '2', and "ab" comes
    // before its longer form with the NUL. The explicit length of 4 keeps that NUL in the expected
    // name.
    const std::vector<std::pair<std::string, uint32_t>> expected = {{"ab", 6},          {std::string("ab\0c", 4), 5}, {"event10", 3},
                                                                    {"event2", 7},      {"eventname_a", 2},          {"eventname_b", 1}};
    EXPECT_EQ(expected, read);
}

// Each address is judged under both policies, so a row shows what test mode adds: plain http to a
// loopback host and nothing else.
TEST(ConnectConfig, EndpointsTakeOnlyHttpsOrLoopbackHttpInTestMode)
{
    struct Case
    {
        const char* url;
        bool normal, testMode;
    };
    const Case cases[] = {
        {"", true, true},
        {"https://config.example.test", true, true},
        {"HTTPS://config.example.test/v1/events", true, true},
        {"https://", false, false},
        {"https:///path", false, false},
        {"http://config.example.test", false, false},
        {"http://127.0.0.1:8080/config", false, true},
        {"http://127.1.2.3/x", false, true},
        {"http://localhost:99", false, true},
        {"http://LOCALHOST", false, true},
        {"http://[::1]:80/", false, true},
        {"http://127.0.0.1@elsewhere.test/", false, false},
        {"http://127.0.0.1.elsewhere.test/", false, false},
        {"http://127.0.0/", false, false},
        {"http://127.0.0.1234/", false, false},
        {"http://localhost.elsewhere.test/", false, false},
        {"ftp://127.0.0.1/", false, false},
        {"file:///etc/passwd", false, false},
        {"config.example.test", false, false},
    };
    for (const Case& c : cases)
    {
        ConnectEndpointPolicy normal, test;
        test.allowLoopbackHttp = true;
        EXPECT_EQ(c.normal, IsAcceptableConnectEndpoint(c.url, normal)) << c.url;
        EXPECT_EQ(c.testMode, IsAcceptableConnectEndpoint(c.url, test)) << c.url << " (test mode)";
    }
}

// The store remembers refusals between documents, so a server that keeps sending the same bad
// endpoint does not fill the log.
TEST(ConnectConfig, ARefusedEndpointIsLoggedOnceAndThePreviousOneKept)
{
    ConnectConfigStore store;
    ConnectEndpointPolicy policy;
    const std::string good = "{\"connect\":{\"config_end_point\":\"https://good.example.test\"}}";
    const std::string bad = "{\"connect\":{\"config_end_point\":\"http://elsewhere.example.test\",\"protocol_version\":3}}";
    JSONRead first(good.data(), good.size(), 0);
    EXPECT_TRUE(store.ApplyDocument(first, policy));
    {
        LogCapture log;
        log.Expect(kLogTypeError,
                   "The remote configuration's \"config_end_point\" was refused: only https endpoints are taken; the previous one is kept.")
            .Times(1);
        // Three applications of one document must give a single error. Each needs its own reader,
        // but all share the store, which is where the memory of the refusal lives.
        for (int i = 0; i < 3; ++i)
        {
            JSONRead again(bad.data(), bad.size(), 0);
            EXPECT_TRUE(store.ApplyDocument(again, policy));
        }
        for (const CapturedLogEntry& entry : log.Entries())
            EXPECT_EQ(std::string::npos, entry.message.find("elsewhere")) << "the refused URL is not logged";
    }
    EXPECT_EQ("https://good.example.test", std::string(store.Current()->configEndPoint.c_str()));
    EXPECT_EQ(3, store.Current()->protocolVersion) << "the rest of the document is still taken";
    // Loopback http only in test mode.
    const std::string loopback = "{\"connect\":{\"config_end_point\":\"http://127.0.0.1:5000\"}}";
    {
        LogCapture log;
        JSONRead reader(loopback.data(), loopback.size(), 0);
        store.ApplyDocument(reader, policy);
        // This URL differs from the one refused above, so it is logged although the same member
        // has already been refused once.
        EXPECT_EQ(1u, log.Count(kLogTypeError));
    }
    // The policy is passed with each application and not held by the store. The document refused a
    // moment ago is therefore accepted once the flag is set.
    policy.allowLoopbackHttp = true;
    JSONRead reader(loopback.data(), loopback.size(), 0);
    store.ApplyDocument(reader, policy);
    EXPECT_EQ("http://127.0.0.1:5000", std::string(store.Current()->configEndPoint.c_str()));
}

// Guards the publishing scheme: a reader must get either the old record or the new one, never a
// mixture of fields from both. Version and list are tied together in each document so that a
// mixture can be detected.
TEST(ConnectConfig, ReadersSeeOnlyWholeRecordsWhileTheWorkerPublishes)
{
    ConnectConfigStore store;
    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::thread readerThread([&] {
        while (!stop.load())
        {
            // Holding the shared pointer for the whole check keeps this record alive and unchanged
            // while newer ones are published.
            std::shared_ptr<const ConnectConfig> c = store.Current();
            // Each published record has the protocol version equal to its timer count and first timer.
            const int32_t version = c->protocolVersion;
            // Records with a version below 1 are skipped, since the default record has -1 and a
            // list that does not match it. The size comparison comes first, so the first element
            // is read only when the list is known to hold at least one.
            if (version >= 1 && ((int32_t)c->appRunningTimeoutInSec.size() != version || c->appRunningTimeoutInSec[0] != version))
                ++torn;
        }
    });
    for (int i = 0; i < 2000; ++i)
    {
        // Stays between 1 and 19, within the twenty entries that are read, so the list is never
        // shortened and its size can equal the version. For i = 20, n is 2 and the list is [2,2].
        const int n = 1 + i % 19;
        std::string list = "[";
        for (int k = 0; k < n; ++k)
            list += (k ? "," : "") + std::to_string(n);
        const std::string doc = "{\"connect\":{\"protocol_version\":" + std::to_string(n) + ",\"app_running_timeout_in_sec\":" + list + "]}}";
        JSONRead reader(doc.data(), doc.size(), 0);
        ASSERT_TRUE(store.ApplyDocument(reader, ConnectEndpointPolicy()));
    }
    stop = true;
    readerThread.join();
    EXPECT_EQ(0, torn.load());
    // The last pass has i = 1999, and 1999 % 19 is 4, so the final version is 5.
    EXPECT_EQ(1 + 1999 % 19, store.Current()->protocolVersion);
}

// The inputs are brackets nested 200000 deep, 100000 objects that are never closed, a valid list
// of over ten megabytes, and a document followed by a NUL and more text.
TEST(ConnectConfig, HugeDeepAndMalformedDocumentsReadWithoutHarm)
{
    std::vector<std::string> docs;
    docs.push_back(std::string(200000, '[') + std::string(200000, ']'));
    docs.push_back("{\"connect\":" + std::string(100000, '{'));
    std::string big = "{\"connect\":{\"app_running_timeout_in_sec\":[";
    while (big.size() < 10 * 1024 * 1024)
        big += "1,";
    big += "2]}}";
    docs.push_back(big);
    // The explicit length of 37 covers the 29 bytes of the document, the NUL and the 7 bytes after
    // it; without it the string would end at the NUL and be a valid document.
    docs.push_back(std::string("{\"connect\":{\"enabled\":false}}\0garbage", 37));
    for (const std::string& doc : docs)
    {
        LogCapture log;
        ConnectConfig c;
        ReadConnectDocument(doc, c);
        // Only the long list exceeds this size, as the nested arrays take 400000 bytes. It must be
        // read and cut to twenty entries, while the others must leave enabled at its default,
        // including the last one, whose text says false.
        if (doc.size() > 1000000)
            EXPECT_EQ(20u, c.appRunningTimeoutInSec.size());
        else
            EXPECT_TRUE(c.enabled);
    }
}

// A key listener that counts its calls and what it read.
struct KeyListenerRecord
{
    int calls = 0;
    std::vector<std::string> keys;
    // Holds the value from the latest call only, unlike keys, which grows with every call.
    bool cameFromServer = false;
};

// The user pointer arrives as const, so the cast restores write access to a record that the tests
// declare non-const.
void RecordKeyCall(const void* user, const core::string& key, JSONRead&, bool cameFromServer)
{
    KeyListenerRecord* record = static_cast<KeyListenerRecord*>(const_cast<void*>(user));
    ++record->calls;
    record->keys.push_back(key.c_str());
    record->cameFromServer = cameFromServer;
}

struct CompletionRecord
{
    std::vector<std::string> calls;
};

// Packs one completion into a short string: the server flag, the changed flag, then the code.
// "01:0" means not from the server, changed, code 0.
void RecordCompletion(const void* user, bool cameFromServer, bool changed, int32_t code)
{
    static_cast<CompletionRecord*>(const_cast<void*>(user))
        ->calls.push_back(std::to_string(cameFromServer) + std::to_string(changed) + ":" + std::to_string(code));
}

// Gives each test a new handler and a working job system. Jobs are drained before the test, so
// leftovers cannot affect its counts, and again after it.
class RemoteConfigHandlerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Remembers whether this fixture created the job system, so that TearDown does not destroy
        // one that was already running.
        m_CreatedJobs = !IsJobSystemCreated();
        if (m_CreatedJobs)
            CreateJobSystem();
        GetBackgroundJobQueue().ExecuteMainThreadJobs();
    }
    void TearDown() override
    {
        // Queued main-thread jobs run before the fixture gives up its reference to the handler and
        // before the job system may go away.
        GetBackgroundJobQueue().ExecuteMainThreadJobs();
        m_Handler->Release();
        if (m_CreatedJobs)
            DestroyJobSystem();
    }
    bool m_CreatedJobs = false;
    // The fixture owns the first reference, which TearDown releases. Reference counts in the tests
    // start from this 1.
    RemoteConfigHandler* m_Handler = new RemoteConfigHandler();
};

// Follows one handler through a new document, a repeat, a changed document, a failed read and a
// cleared hash. Key listeners run only when content is applied, while the completion callback runs
// on all five calls.
TEST_F(RemoteConfigHandlerTest, TheSameContentAppliesOnceAndCompletionIsAlwaysReported)
{
    KeyListenerRecord connect, analytics, absent;
    CompletionRecord completed;
    m_Handler->GetKeyCallbacks("connect").Register(&RecordKeyCall, &connect);
    m_Handler->GetKeyCallbacks("analytics").Register(&RecordKeyCall, &analytics);
    m_Handler->GetKeyCallbacks("prefs").Register(&RecordKeyCall, &absent);
    m_Handler->GetUpdateCompletedCallbacks().Register(&RecordCompletion, &completed);
    // One record listens to both keys, so its list shows the order between them. The document
    // names "connect" first, yet "analytics" must be called first.
    KeyListenerRecord order;
    m_Handler->GetKeyCallbacks("connect").Register(&RecordKeyCall, &order);
    m_Handler->GetKeyCallbacks("analytics").Register(&RecordKeyCall, &order);

    const core::string doc = "{\"connect\":{},\"analytics\":{}}";
    m_Handler->ApplyConfig(doc, true, true, 200);
    m_Handler->ApplyConfig(doc, false, true, 304);
    EXPECT_EQ(1, connect.calls);
    EXPECT_TRUE(connect.cameFromServer);
    EXPECT_EQ(1, analytics.calls);
    EXPECT_EQ(0, absent.calls);
    EXPECT_EQ((std::vector<std::string>{"analytics", "connect"}), order.keys) << "keys in byte order";

    m_Handler->ApplyConfig("{\"connect\":{\"enabled\":false}}", false, true, 0);
    EXPECT_EQ(2, connect.calls);
    EXPECT_EQ(1, analytics.calls);
    // This content differs from the last one applied, so it is the failure flag, not the repeat
    // check, that keeps the listeners from running.
    m_Handler->ApplyConfig(doc, false, false, 500);
    EXPECT_EQ(2, connect.calls) << "a failed read runs no listener";
    m_Handler->ClearLastConfigHash();
    m_Handler->ApplyConfig(doc, false, true, 0);
    EXPECT_EQ(3, connect.calls) << "a new configuring pass applies the same content again";
    // The second digit is the outcome of the content check: 1 for the three calls that applied
    // something, 0 for the repeat and for the failed read.
    EXPECT_EQ((std::vector<std::string>{"11:200", "00:304", "01:0", "00:500", "01:0"}), completed.calls);
}

TEST_F(RemoteConfigHandlerTest, AKeyHoldsAtMost128Listeners)
{
    RemoteConfigHandler::KeyCallbacks& callbacks = m_Handler->GetKeyCallbacks("k");
    // Only the addresses are used, to give each registration its own user pointer. Being static,
    // they outlast the handler, which is released after the test body ends.
    static char users[129];
    for (int i = 0; i < 128; ++i)
        EXPECT_TRUE(callbacks.Register(&RecordKeyCall, &users[i])) << i;
    LogCapture log;
    log.Expect(kLogTypeError, "Callback registration failed. Increase kMaxCallback.");
    // The registration past the limit must return false, log an error and leave the count at 128.
    EXPECT_FALSE(callbacks.Register(&RecordKeyCall, &users[128]));
    EXPECT_EQ(128, callbacks.GetNumRegistered());
}

// Turns a stored value into text so that one table can check all types. Integers are printed as
// signed or unsigned according to their type, since the payload alone does not tell which is
// meant.
std::string RemoteConfigValueText(const RemoteConfigSettings::Value& v)
{
    switch (v.type)
    {
        case RemoteConfigSettings::kInt:
        case RemoteConfigSettings::kLong:
            return std::to_string((int64_t)v.payload);
        case RemoteConfigSettings::kUnsignedLong:
            return std::to_string(v.payload);
        case RemoteConfigSettings::kDouble:
        {
            double d;
            // A double is kept as its bit pattern in the payload, so the bytes are copied out; a
            // numeric cast would give a different number.
            std::memcpy(&d, &v.payload, sizeof(d));
            return std::to_string(d);
        }
        case RemoteConfigSettings::kBool:
            return v.payload ? "true" : "false";
        default:
            return v.text.c_str();
    }
}

// The update callback receives only the settings object, so the count has to live in a global,
// which the test resets before use.
int g_PrefsUpdates = 0;
void CountPrefsUpdate(RemoteConfigSettings&) { ++g_PrefsUpdates; }

TEST_F(RemoteConfigHandlerTest, PrefsValuesAreStoredByTheirJsonTypeAndNotifyOncePerContent)
{
    RemoteConfigSettings* prefs = RemoteConfigSettings::Create("prefs", &CountPrefsUpdate, false);
    prefs->Bind(m_Handler);
    EXPECT_EQ(2, m_Handler->GetRefCount());
    prefs->Bind(m_Handler);
    EXPECT_EQ(2, m_Handler->GetRefCount()) << "a second bind does nothing";
    // Reset before the queue is drained, so the later total of 1 also shows that binding by itself
    // announces no update.
    g_PrefsUpdates = 0;
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    // Integers take the narrowest type that fits: 2147483647 is an int, -2147483649 a long, and
    // 9223372036854775808 an unsigned long. Null, objects and arrays are not stored, and the
    // repeated "i" keeps its first value, 1.
    const core::string doc =
        "{\"prefs\":{\"i\":1,\"l\":3000000000,\"u\":18446744073709551615,\"d\":1.5,\"b\":true,\"s\":\"x\","
        "\"imax\":2147483647,\"lmin\":-2147483649,\"imin\":-2147483648,\"lmax\":9223372036854775807,"
        "\"u1\":9223372036854775808,\"n\":null,\"o\":{},\"a\":[1],\"i\":2}}";
    m_Handler->ApplyConfig(doc, true, true, 200);
    m_Handler->ApplyConfig(doc, true, true, 200);
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    EXPECT_EQ(1, g_PrefsUpdates);
    EXPECT_TRUE(prefs->WasUpdatedFromServer());
    // The second, identical application counts as unchanged and is the one reported last. The
    // record therefore shows false here although its values did come from the first.
    EXPECT_FALSE(prefs->LastChanged());
    EXPECT_EQ(200, prefs->LastResponseCode());
    struct Expected
    {
        const char* key;
        // Compared with plain numbers instead of the enum names, so renumbering the types makes
        // this test fail.
        int32_t type;
        const char* value;
    };
    const Expected expected[] = {
        {"i", 0, "1"},
        {"l", 1, "3000000000"},
        {"u", 2, "18446744073709551615"},
        {"d", 3, "1.500000"},
        {"b", 4, "true"},
        {"s", 5, "x"},
        {"imax", 0, "2147483647"},
        {"imin", 0, "-2147483648"},
        {"lmin", 1, "-2147483649"},
        {"lmax", 1, "9223372036854775807"},
        {"u1", 2, "9223372036854775808"},
    };
    std::map<core::string, RemoteConfigSettings::Value> values = prefs->GetValues();
    // The count must match as well, which proves that "n", "o" and "a" left no entries behind.
    EXPECT_EQ(sizeof(expected) / sizeof(expected[0]), values.size());
    for (const Expected& e : expected)
    {
        auto it = values.find(e.key);
        ASSERT_NE(values.end(), it) << e.key;
        EXPECT_EQ(e.type, it->second.type) << e.key;
        EXPECT_EQ(std::string(e.value), RemoteConfigValueText(it->second)) << e.key;
    }

    // A "prefs" member that is not an object keeps the values.
    m_Handler->ApplyConfig("{\"prefs\":[1,2]}", false, true, 200);
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    EXPECT_EQ(1, g_PrefsUpdates);
    EXPECT_EQ(values.size(), prefs->GetValues().size());

    // This entry point takes the settings object as an integer handle, hence the cast. The object
    // must not be used after this call.
    RemoteConfigSettings_Internal_Destroy(reinterpret_cast<intptr_t>(prefs));
    EXPECT_EQ(1, m_Handler->GetRefCount()) << "destroying unbinds and releases the handler";
    m_Handler->ClearLastConfigHash();
    m_Handler->ApplyConfig(doc, true, true, 200);
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    EXPECT_EQ(1, g_PrefsUpdates) << "an unbound record hears nothing";
}

int g_BeforeFetchCalls = 0;
std::vector<std::string> g_CompletedCalls;
void CountBeforeFetch() { ++g_BeforeFetchCalls; }
void RecordScriptCompleted(bool fromServer, bool changed, int32_t code)
{
    g_CompletedCalls.push_back(std::to_string(fromServer) + std::to_string(changed) + ":" + std::to_string(code));
}

// The last argument to Create separates the two records: the one created with true still binds to
// the handler but registers neither the fetch nor the completion callback.
TEST_F(RemoteConfigHandlerTest, OnlyTheGlobalRecordForwardsFetchAndCompletionToScripts)
{
    // The script calls are shared by all settings objects, so they are copied here and put back at
    // the end to keep this test from affecting others.
    RemoteConfigSettings::ScriptCalls saved = RemoteConfigSettings::GetScriptCalls();
    RemoteConfigSettings::GetScriptCalls().beforeFetchFromServer = &CountBeforeFetch;
    RemoteConfigSettings::GetScriptCalls().updateCompleted = &RecordScriptCompleted;
    g_BeforeFetchCalls = 0;
    g_CompletedCalls.clear();
    RemoteConfigSettings* global = RemoteConfigSettings::Create("prefs", nullptr, false);
    RemoteConfigSettings* named = RemoteConfigSettings::Create("other", nullptr, true);
    global->Bind(m_Handler);
    named->Bind(m_Handler);
    EXPECT_EQ(1, m_Handler->GetBeforeFetchCallbacks().GetNumRegistered());
    EXPECT_EQ(1, m_Handler->GetUpdateCompletedCallbacks().GetNumRegistered());
    // The fetch callback runs at once, within the call, whereas completion below waits for the
    // main-thread queue.
    m_Handler->GetBeforeFetchCallbacks().Invoke();
    EXPECT_EQ(1, g_BeforeFetchCalls);
    m_Handler->ApplyConfig("{}", true, true, 200);
    EXPECT_TRUE(g_CompletedCalls.empty()) << "completion reaches scripts on the main thread";
    GetBackgroundJobQueue().ExecuteMainThreadJobs();
    EXPECT_EQ((std::vector<std::string>{"11:200"}), g_CompletedCalls);
    RemoteConfigSettings::Destroy(global);
    RemoteConfigSettings::Destroy(named);
    EXPECT_EQ(0, m_Handler->GetBeforeFetchCallbacks().GetNumRegistered());
    EXPECT_EQ(0, m_Handler->GetUpdateCompletedCallbacks().GetNumRegistered());
    // Both records took a reference when bound, and destroying them returns the count to the
    // fixture's own.
    EXPECT_EQ(1, m_Handler->GetRefCount());
    RemoteConfigSettings::GetScriptCalls() = saved;
}
}  // namespace

namespace
{
// Each document builds on the record published before it, so one that only carries limits must not
// return the other members to their defaults.
TEST(ConnectConfig, ADocumentRefillingTheLimitsKeepsEveryOtherPublishedValue)
{
    ConnectConfigStore store;
    // Every value here differs from its default, so a member that is lost during a refill shows up
    // in the checks.
    const std::string first = "{\"connect\":{\"enabled\":false,\"limit_user_tracking\":true,\"protocol_version\":4,"
                              "\"config_end_point\":\"https://c.example.test\",\"events_end_point\":\"https://e.example.test\","
                              "\"events_new_end_point\":\"https://n.example.test\",\"app_running_timeout_in_sec\":[9],"
                              "\"session\":{\"resume_timeout_in_sec\":7,\"dispatch_retry_in_sec\":[3],\"grouping\":{\"max_num_in_group\":2}},"
                              "\"events\":{\"limits\":{\"old\":{}}}}}";
    JSONRead a(first.data(), first.size(), 0);
    ASSERT_TRUE(store.ApplyDocument(a, ConnectEndpointPolicy()));
    const char* const refills[] = {"{\"connect\":{\"events\":{\"limits\":{\"new\":{\"limits\":3}}}}}",
                                   "{\"connect\":{\"events\":{\"limits\":[{\"first\":\"new\",\"second\":{\"limits\":3}}]}}}"};
    // The second refill is applied on top of the first one's result, and both forms must leave the
    // same single entry. "old" disappears on the first pass because the map is replaced.
    for (const char* refill : refills)
    {
        JSONRead b(refill, std::strlen(refill), 0);
        ASSERT_TRUE(store.ApplyDocument(b, ConnectEndpointPolicy()));
        std::shared_ptr<const ConnectConfig> c = store.Current();
        EXPECT_FALSE(c->enabled);
        EXPECT_TRUE(c->limitUserTracking);
        EXPECT_EQ(4, c->protocolVersion);
        EXPECT_EQ("https://c.example.test", std::string(c->configEndPoint.c_str()));
        EXPECT_EQ("https://e.example.test", std::string(c->eventsEndPoint.c_str()));
        EXPECT_EQ("https://n.example.test", std::string(c->eventsNewEndPoint.c_str()));
        EXPECT_EQ((std::vector<int32_t>{9}), RemoteConfigTestList(c->appRunningTimeoutInSec));
        EXPECT_EQ(7, c->session.resumeTimeoutInSec);
        EXPECT_EQ((std::vector<int32_t>{3}), RemoteConfigTestList(c->session.dispatchRetryInSec));
        EXPECT_EQ(2u, c->session.grouping.maxNumInGroup);
        ASSERT_EQ(1u, c->events.limits.size()) << refill;
        EXPECT_EQ(3u, c->events.limits.begin()->second.limits);
    }
    // A limits member of another type keeps the map it had.
    LogCapture log;
    // A number is not a usable limits value: the document is still accepted, one error is logged,
    // and the entry from the last refill stays.
    const std::string bad = "{\"connect\":{\"events\":{\"limits\":4}}}";
    JSONRead c(bad.data(), bad.size(), 0);
    ASSERT_TRUE(store.ApplyDocument(c, ConnectEndpointPolicy()));
    EXPECT_EQ(1u, store.Current()->events.limits.size());
    EXPECT_EQ(1u, log.Count(kLogTypeError));
}
}  // namespace
