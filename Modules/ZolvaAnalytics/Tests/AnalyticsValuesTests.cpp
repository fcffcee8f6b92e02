/*
 * Checks how the persistent analytics values are written to text and read back, and how the
 * advertising id handler answers its listeners. The value tests go through the text in both
 * directions and then feed it damaged input. The handler test uses recording listeners that share
 * one list, so it sees both what was answered and in which order.
 */
#include "Modules/JsonSerialization/JSONRead.h"
#include "Modules/ZolvaAnalytics/AnalyticsValues.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace ZolvaEngine::Analytics;

// Compares the literal text of an empty record, then sends a filled one through text and back. The
// second save must equal the first, which would reveal a member lost on reading.
TEST(AnalyticsPersistentValues, SavedAsSevenMembersInOrderAndRestoredUnchanged)
{
    PersistentValues empty;
    EXPECT_EQ("{\"config_etag\":\"\",\"app_info_hash\":0,\"app_installed\":false,\"engine_ver\":\"\",\"app_ver\":\"\","
              "\"custom_event_time\":0,\"custom_event_count\":0}",
              std::string(PersistentValuesToText(empty).c_str()));

    PersistentValues values;
    // The tag contains quotation marks itself, so it survives only if they are escaped on writing
    // and unescaped on reading.
    values.configEtag = "\"e1\"";
    // Larger than 2147483647, so reading it through a signed 32-bit integer would spoil it. The
    // event time below likewise needs more than 32 bits.
    values.appInfoHash = 4000000000u;
    values.appInstalled = true;
    values.engineVersion = "2018.2.8f1";
    values.appVersion = "1.0";
    values.customEventTime = 1700000000123ull;
    values.customEventCount = 3;
    const core::string text = PersistentValuesToText(values);
    PersistentValues restored;
    ASSERT_TRUE(PersistentValuesFromText(text, restored));
    EXPECT_EQ(values.configEtag, restored.configEtag);
    EXPECT_EQ(4000000000u, restored.appInfoHash);
    EXPECT_TRUE(restored.appInstalled);
    EXPECT_EQ(values.engineVersion, restored.engineVersion);
    EXPECT_EQ(values.appVersion, restored.appVersion);
    EXPECT_EQ(1700000000123ull, restored.customEventTime);
    EXPECT_EQ(3u, restored.customEventCount);
    EXPECT_EQ(text, PersistentValuesToText(restored));

    // Reset keeps the two versions.
    restored.Reset();
    EXPECT_EQ("", std::string(restored.configEtag.c_str()));
    EXPECT_EQ(0u, restored.appInfoHash);
    EXPECT_FALSE(restored.appInstalled);
    EXPECT_EQ(0u, restored.customEventTime);
    EXPECT_EQ(0u, restored.customEventCount);
    EXPECT_EQ("2018.2.8f1", std::string(restored.engineVersion.c_str()));
    EXPECT_EQ("1.0", std::string(restored.appVersion.c_str()));
}

// Each case starts from values that differ from the defaults, so a reader that cleared the record
// before parsing would be noticed.
TEST(AnalyticsPersistentValues, BadTextLeavesTheValuesAsTheyWere)
{
    EnsureObjectLayerForTests();
    // The length is passed because the first byte is zero; built from a plain C string, the text
    // would be empty and repeat the case before it.
    const std::string binary("\x00\x01\xff\xfe{\"app_installed\":true}", 24);
    struct Case
    {
        std::string text;
        bool parsed;
    } cases[] = {
        {"", false},
        {binary, false},
        {"[1,2]", false},
        {"{\"app_installed\":", false},
        // Wrong member types keep their fields; the rest is read.
        {"{\"config_etag\":5,\"app_info_hash\":\"x\",\"app_ver\":[1],\"engine_ver\":\"e2\"}", true},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        PersistentValues values;
        values.configEtag = "tag";
        values.appInfoHash = 9;
        values.appVersion = "1.0";
        values.engineVersion = "e1";
        EXPECT_EQ(c.parsed, PersistentValuesFromText(core::string(c.text.data(), c.text.size()), values)) << c.text;
        EXPECT_EQ("tag", std::string(values.configEtag.c_str())) << c.text;
        EXPECT_EQ(9u, values.appInfoHash) << c.text;
        EXPECT_EQ("1.0", std::string(values.appVersion.c_str())) << c.text;
        EXPECT_FALSE(values.appInstalled) << c.text;
        // The engine version stands last in the document, after three members of the wrong type,
        // so "e2" proves that reading went on past them.
        EXPECT_EQ(c.parsed ? "e2" : "e1", std::string(values.engineVersion.c_str())) << c.text;
    }
}

namespace
{
// Writes each answer as "name:id:tracking:error". The list is held by reference, so two listeners
// can share it and it must outlive them both.
struct AdsRecordingListener : IAdsIdListener
{
    void OnAdsIdReceived(const core::string& id, bool tracking, const core::string& error) override
    {
        calls.push_back(name + ":" + id.c_str() + ":" + (tracking ? "1" : "0") + ":" + error.c_str());
    }
    std::string name;
    std::vector<std::string>& calls;
    AdsRecordingListener(const char* n, std::vector<std::string>& c) : name(n), calls(c) {}
};

// Stands in for the platform's reader, giving an id and tracking on.
void AdsTestPlatformRead(core::string& id, bool& tracking)
{
    id = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
    tracking = true;
}
}

TEST(AdsIdHandler, ListenersAreAnsweredAtOnceInOrderWithThePlatformValues)
{
    std::vector<std::string> calls;
    AdsRecordingListener a("a", calls), b("b", calls);
    EXPECT_TRUE(AdsIdHandler::Get().Request(&a));
    EXPECT_TRUE(AdsIdHandler::Get().Request(&b));
    // Both answers are already there when the requests return; nothing has to be pumped or waited
    // for.
    ASSERT_EQ(2u, calls.size());
    EXPECT_EQ("a::0:", calls[0]) << "no advertising framework: empty id, tracking off";
    EXPECT_EQ("b::0:", calls[1]);
    AdsIdHandler::SetPlatformReadForTests(&AdsTestPlatformRead);
    EXPECT_TRUE(AdsIdHandler::Get().Request(&a));
    // The hook is static and would stay set for later tests. It is cleared before the ASSERT
    // below, which leaves the test when it fails.
    AdsIdHandler::SetPlatformReadForTests(nullptr);
    ASSERT_EQ(3u, calls.size());
    EXPECT_EQ("a:6D92078A-8246-4BA4-AE5B-76104861E7DC:1:", calls[2]) << "answered once; b is not asked again";
}
