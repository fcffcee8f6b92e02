/*
 * Checks the connect settings object and the lookup of a stored cloud user id. The fixture builds
 * a fresh ZolvaConnectSettings for each of its tests, which look at the defaults, the tie between
 * analytics and purchasing, what Reset keeps, the stored layout and the global lookups. The layout
 * test writes one object and reads it back directly and through a TypeTree, so field order and
 * padding are pinned for both paths. The user id tests need no settings object: they lay out
 * folders in a TemporaryFolder and compare the text that comes back.
 */
#include "Modules/ZolvaAnalytics/ZolvaConnectSettings.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tests/ObjectTestEnvironment.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The object comes from the engine's factory, so it is freed with DestroySingleObject, as TearDown
// and the round-trip loop do, and not with delete.
ZolvaConnectSettings* MakeConnectSettingsObject()
{
    return static_cast<ZolvaConnectSettings*>(Object::CreateObjectOfType(
        TypeOf<ZolvaConnectSettings>(), TypeOf<ZolvaConnectSettings>(), 0, kMemBaseObject, kCreateObjectDefault));
}

class ZolvaConnectSettingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        EnsureObjectLayerForTests();
        m_Settings = MakeConnectSettingsObject();
    }
    void TearDown() override
    {
        // Goes first because a test may have put m_Settings in the manager context; destroying the
        // object before that would leave the context pointing at freed memory.
        ClearManagerContext();
        DestroySingleObject(m_Settings);
    }
    ZolvaConnectSettings* m_Settings = nullptr;
};

TEST_F(ZolvaConnectSettingsTest, ANewAssetInitialisesOnStartupAndHasEveryServiceDisabled)
{
    ZolvaConnectSettings& s = *m_Settings;
    EXPECT_TRUE(s.m_ZolvaAnalyticsSettings.m_InitializeOnStartup);
    EXPECT_TRUE(s.m_ZolvaAdsSettings.m_InitializeOnStartup);
    for (int i = 0; i < ZolvaConnectSettings::kChildCount; ++i)
    {
        EXPECT_FALSE(s.GetChild(i)->IsEnabled()) << i;
        // m_Owner must lead back to this very object, not to another settings instance.
        EXPECT_EQ(&s, s.GetChild(i)->m_Owner) << i;
    }
    // Fixes the child numbering, from 0 for crash reporting to 4 for performance reporting. The
    // nested records of the stored form follow the same order.
    EXPECT_EQ(&s.m_CrashReportingSettings, s.GetChild(0));
    EXPECT_EQ(&s.m_ZolvaPurchasingSettings, s.GetChild(1));
    EXPECT_EQ(&s.m_ZolvaAnalyticsSettings, s.GetChild(2));
    EXPECT_EQ(&s.m_ZolvaAdsSettings, s.GetChild(3));
    EXPECT_EQ(&s.m_PerformanceReportingSettings, s.GetChild(4));
    EXPECT_FALSE(s.m_Enabled);
    EXPECT_FALSE(s.m_TestMode);
    EXPECT_EQ(0, s.m_TestInitMode);
    EXPECT_FALSE(s.m_ZolvaAnalyticsSettings.m_TestMode);
    EXPECT_FALSE(s.m_ZolvaPurchasingSettings.m_TestMode);
    EXPECT_TRUE(s.m_ZolvaAnalyticsSettings.m_TestEventUrl.empty());
}

TEST_F(ZolvaConnectSettingsTest, PurchasingNeedsAnalyticsInBothDirections)
{
    struct Step
    {
        const char* what;
        bool startAnalytics, startPurchasing;
        bool purchasing;  // true: set purchasing; false: set analytics
        bool value;
        bool endAnalytics, endPurchasing;
    };
    // A row holds the starting pair, the one SetEnabled call to make and the pair expected after
    // it. Row four starts with both on, sets analytics to false and expects both off, because
    // purchasing may not stay on without analytics.
    const Step steps[] = {
        {"enabling purchasing turns analytics on", false, false, true, true, true, true},
        {"enabling purchasing with analytics on", true, false, true, true, true, true},
        {"disabling purchasing leaves analytics on", true, true, true, false, true, false},
        {"disabling analytics turns purchasing off", true, true, false, false, false, false},
        {"enabling analytics leaves purchasing off", false, false, false, true, true, false},
        {"disabling analytics with purchasing off", true, false, false, false, false, false},
    };
    for (const Step& step : steps)
    {
        // Both flags are written again for each row, so no row depends on what the one before it
        // left behind.
        m_Settings->m_ZolvaAnalyticsSettings.StoreEnabled(step.startAnalytics);
        m_Settings->m_ZolvaPurchasingSettings.StoreEnabled(step.startPurchasing);
        if (step.purchasing)
            m_Settings->m_ZolvaPurchasingSettings.SetEnabled(step.value);
        else
            m_Settings->m_ZolvaAnalyticsSettings.SetEnabled(step.value);
        EXPECT_EQ(step.endAnalytics, m_Settings->m_ZolvaAnalyticsSettings.IsEnabled()) << step.what;
        EXPECT_EQ(step.endPurchasing, m_Settings->m_ZolvaPurchasingSettings.IsEnabled()) << step.what;
    }
    // The direct form and the other services never cascade.
    m_Settings->m_ZolvaAnalyticsSettings.StoreEnabled(false);
    // The same request as in the first row, purchasing on while analytics is off, but here
    // analytics has to stay off.
    m_Settings->m_ZolvaPurchasingSettings.SetEnabledDirect(true);
    EXPECT_FALSE(m_Settings->m_ZolvaAnalyticsSettings.IsEnabled());
    m_Settings->m_ZolvaAdsSettings.SetEnabled(true);
    EXPECT_TRUE(m_Settings->m_ZolvaAdsSettings.IsEnabled());
}

TEST_F(ZolvaConnectSettingsTest, ResetRestoresTheDefaultsButKeepsTheTestUrls)
{
    ZolvaConnectSettings& s = *m_Settings;
    // Each field checked below for its default is first moved off it; otherwise the check would
    // pass even if Reset skipped the field.
    s.m_Enabled = true;
    s.m_TestMode = true;
    s.m_TestInitMode = 3;
    s.m_TestEventUrl = "http://127.0.0.1:1/events";
    s.m_TestConfigUrl = "http://127.0.0.1:1/config";
    for (int i = 0; i < ZolvaConnectSettings::kChildCount; ++i)
        s.GetChild(i)->StoreEnabled(true);
    s.m_ZolvaAnalyticsSettings.m_InitializeOnStartup = false;
    s.m_ZolvaAnalyticsSettings.m_TestMode = true;
    s.m_ZolvaAnalyticsSettings.m_TestEventUrl = "a";
    s.m_ZolvaAdsSettings.m_InitializeOnStartup = false;
    s.m_ZolvaAdsSettings.m_TestMode = true;
    s.m_ZolvaAdsSettings.m_GameId = "g";
    s.m_ZolvaPurchasingSettings.m_TestMode = true;
    s.m_CrashReportingSettings.m_EventUrl = "e";

    s.Reset();
    EXPECT_FALSE(s.m_Enabled);
    EXPECT_FALSE(s.m_TestMode);
    EXPECT_EQ(0, s.m_TestInitMode);
    // URLs survive Reset on the owner and in the children, as "a" and "e" show further down. The
    // game id is not a URL and is emptied.
    EXPECT_EQ("http://127.0.0.1:1/events", std::string(s.m_TestEventUrl.c_str()));
    EXPECT_EQ("http://127.0.0.1:1/config", std::string(s.m_TestConfigUrl.c_str()));
    for (int i = 0; i < ZolvaConnectSettings::kChildCount; ++i)
        EXPECT_FALSE(s.GetChild(i)->IsEnabled()) << i;
    EXPECT_TRUE(s.m_ZolvaAnalyticsSettings.m_InitializeOnStartup);
    EXPECT_FALSE(s.m_ZolvaAnalyticsSettings.m_TestMode);
    EXPECT_EQ("a", std::string(s.m_ZolvaAnalyticsSettings.m_TestEventUrl.c_str()));
    EXPECT_TRUE(s.m_ZolvaAdsSettings.m_InitializeOnStartup);
    EXPECT_FALSE(s.m_ZolvaAdsSettings.m_TestMode);
    EXPECT_TRUE(s.m_ZolvaAdsSettings.m_GameId.empty());
    EXPECT_FALSE(s.m_ZolvaPurchasingSettings.m_TestMode);
    EXPECT_EQ("e", std::string(s.m_CrashReportingSettings.m_EventUrl.c_str()));
}

TEST_F(ZolvaConnectSettingsTest, TheStoredFormKeepsItsOrderAndRoundTripsThroughBothReaders)
{
    ZolvaConnectSettings& s = *m_Settings;
    s.m_Enabled = true;
    s.m_TestMode = true;
    s.m_TestEventUrl = "ev";  // 4 + 2, padded to 8
    s.m_TestConfigUrl = "cfg1";  // 4 + 4
    s.m_TestInitMode = -7;
    s.m_CrashReportingSettings.m_NativeEventUrl = "n";
    s.m_ZolvaAnalyticsSettings.StoreEnabled(true);
    s.m_ZolvaAnalyticsSettings.m_TestConfigUrl = "x";
    s.m_ZolvaAdsSettings.m_GameId = "12345";
    // Set against its default of true, so a reader that skipped the field would fail the check
    // after the read.
    s.m_ZolvaAdsSettings.m_InitializeOnStartup = false;
    s.m_PerformanceReportingSettings.StoreEnabled(true);
    WrittenData data;
    // A string is stored as a 4-byte length and its bytes, filled up to a multiple of 4, and
    // neighbouring bools share one 4-byte slot. "12345" needs 4 + 5 = 9 bytes and so takes 12; the
    // whole record comes to 80.
    WriteObject(s, data);
    // Flags 4, two urls 8 + 8, init mode 4; crash: two strings 4 + 8 and a flag 4; purchasing 4;
    // analytics: flags 4, strings 4 + 8; ads: flags 4, string 12; performance 4.
    EXPECT_EQ(4u + 16u + 4u + 16u + 4u + 16u + 16u + 4u, data.Size());

    TypeTree tree(kMemTypeTree);
    BuildObjectTree(s, tree);
    // The list is walked in step with the top-level fields, so a renamed or moved field fails, and
    // the null check after the loop catches one added at the end.
    const char* const order[] = {"m_Enabled", "m_TestMode", "m_TestEventUrl", "m_TestConfigUrl", "m_TestInitMode",
                                 "CrashReportingSettings", "ZolvaPurchasingSettings", "ZolvaAnalyticsSettings",
                                 "ZolvaAdsSettings", "PerformanceReportingSettings"};
    TypeTreeIterator child = tree.Root().Children();
    for (const char* name : order)
    {
        ASSERT_FALSE(child.IsNull()) << name;
        EXPECT_STREQ(name, child.Name());
        child = child.Next();
    }
    EXPECT_TRUE(child.IsNull());
    struct Record
    {
        const char* path;
        std::vector<const char*> fields;
    };
    // Crash reporting stores m_Enabled after its strings, while the other four records lead with
    // it.
    const Record records[] = {
        {"CrashReportingSettings", {"m_EventUrl", "m_NativeEventUrl", "m_Enabled"}},
        {"ZolvaPurchasingSettings", {"m_Enabled", "m_TestMode"}},
        {"ZolvaAnalyticsSettings", {"m_Enabled", "m_InitializeOnStartup", "m_TestMode", "m_TestEventUrl", "m_TestConfigUrl"}},
        {"ZolvaAdsSettings", {"m_Enabled", "m_InitializeOnStartup", "m_TestMode", "m_GameId"}},
        {"PerformanceReportingSettings", {"m_Enabled"}},
    };
    for (const Record& record : records)
    {
        const TypeTreeIterator node = tree.Root().FindByPath(record.path);
        ASSERT_FALSE(node.IsNull()) << record.path;
        EXPECT_STREQ(record.path, node.Type());
        TypeTreeIterator field = node.Children();
        for (const char* name : record.fields)
        {
            ASSERT_FALSE(field.IsNull()) << record.path << "." << name;
            EXPECT_STREQ(name, field.Name());
            field = field.Next();
        }
        EXPECT_TRUE(field.IsNull()) << record.path;
    }

    // Pass 0 reads directly and pass 1 by way of the tree. Each starts from a new object, so
    // values left by the first read cannot hide a field that the second one misses.
    for (int viaTree = 0; viaTree < 2; ++viaTree)
    {
        ZolvaConnectSettings* read = MakeConnectSettingsObject();
        // The last bool fills one byte of its 4-byte slot, so the direct reader uses all 80 bytes
        // and the tree reader 77.
        const size_t consumed = viaTree ? ReadObjectWithTree(*read, tree, data) : ReadObject(*read, data);
        // The tree reader stops after the last field, before the record's closing padding.
        EXPECT_EQ(viaTree ? data.Size() - 3 : data.Size(), consumed);
        EXPECT_TRUE(read->m_Enabled);
        EXPECT_TRUE(read->m_TestMode);
        EXPECT_EQ("ev", std::string(read->m_TestEventUrl.c_str()));
        EXPECT_EQ("cfg1", std::string(read->m_TestConfigUrl.c_str()));
        EXPECT_EQ(-7, read->m_TestInitMode);
        EXPECT_EQ("n", std::string(read->m_CrashReportingSettings.m_NativeEventUrl.c_str()));
        EXPECT_TRUE(read->m_ZolvaAnalyticsSettings.IsEnabled());
        EXPECT_EQ("x", std::string(read->m_ZolvaAnalyticsSettings.m_TestConfigUrl.c_str()));
        EXPECT_EQ("12345", std::string(read->m_ZolvaAdsSettings.m_GameId.c_str()));
        EXPECT_FALSE(read->m_ZolvaAdsSettings.m_InitializeOnStartup);
        EXPECT_TRUE(read->m_PerformanceReportingSettings.IsEnabled());
        EXPECT_FALSE(read->m_ZolvaPurchasingSettings.IsEnabled());
        DestroySingleObject(read);
    }
}

TEST_F(ZolvaConnectSettingsTest, TheLookupsReadTheContextEntry)
{
    EXPECT_EQ(nullptr, GetZolvaConnectSettings());
    EXPECT_FALSE(IsConnectEnabled());
    EXPECT_EQ(nullptr, GetAnalyticsSettings());
    SetManagerInContext(ManagerContext::kZolvaConnectSettings, m_Settings);
    EXPECT_EQ(m_Settings, GetZolvaConnectSettings());
    // Still false with an entry present, since m_Enabled starts out off.
    EXPECT_FALSE(IsConnectEnabled());
    m_Settings->m_Enabled = true;
    EXPECT_TRUE(IsConnectEnabled());
    EXPECT_EQ(&m_Settings->m_ZolvaAnalyticsSettings, GetAnalyticsSettings());
    EXPECT_EQ(&m_Settings->m_ZolvaPurchasingSettings, GetPurchasingSettings());
    EXPECT_EQ(&m_Settings->m_ZolvaAdsSettings, GetAdsSettings());
}

TEST(StoredCloudUserId, TheLegacyValuesFileGivesTheQuotedUserId)
{
    struct Case
    {
        const char* folder;  // where "values" is written, nullptr for no file
        // A std::string because the contents can hold zero bytes: the last row begins with one,
        // and its explicit length of 16 keeps the text from ending there.
        std::string contents;
        const char* expected;
    };
    // The key is matched as exact text, so a space after the colon, a missing closing quote or an
    // empty value gives an empty id. In the row that expects "second", the first "userid" is
    // itself a value followed by a comma and is passed over. The row with Q shows that the project
    // name picks the folder.
    const Case cases[] = {
        {"Zolva/P/Analytics", "{\"userid\":\"abc\",\"sessionid\":\"1\",\"other\":2}", "abc"},
        {"Zolva/P/Cloud/Analytics", "{\"userid\":\"abc\",\"x\":1}", "abc"},
        {nullptr, "", ""},
        {"Zolva/P/Analytics", "", ""},
        {"Zolva/P/Analytics", "{\"userid\": \"abc\"}", ""},
        {"Zolva/P/Analytics", "{\"userid\":\"abc", ""},
        {"Zolva/P/Analytics", "{\"userid\":\"\"}", ""},
        {"Zolva/P/Analytics", "{\"a\":\"userid\",\"userid\":\"second\"}", "second"},
        {"Zolva/Q/Analytics", "{\"userid\":\"abc\"}", ""},
        {"Zolva/P/Analytics", std::string("\x00\xff\"userid\":\"b1\"\x01", 16), "b1"},
    };
    for (const Case& c : cases)
    {
        TemporaryFolder folder;
        if (c.folder != nullptr)
        {
            std::string path;
            // Parents have to exist before their children, so a folder is made at each slash and
            // once more for the full path: "Zolva", "Zolva/P", then "Zolva/P/Analytics".
            for (const char* p = c.folder; *p != '\0'; ++p)
            {
                if (*p == '/')
                    folder.MakeFolder(path);
                path += *p;
            }
            folder.MakeFolder(path);
            folder.WriteFile(path + "/values", c.contents);
        }
        EXPECT_EQ(std::string(c.expected),
                  std::string(ReadStoredCloudUserIdFrom(folder.Path().c_str(), "P").c_str()))
            << (c.folder ? c.folder : "(none)") << " " << c.contents.size();
    }
}

// Both files are present and well formed, so either could supply the id; getting "first" shows
// that the Cloud folder is the fallback.
TEST(StoredCloudUserId, TheFirstFolderWinsOverTheCloudFolder)
{
    TemporaryFolder folder;
    folder.MakeFolder("Zolva");
    folder.MakeFolder("Zolva/P");
    folder.MakeFolder("Zolva/P/Analytics");
    folder.MakeFolder("Zolva/P/Cloud");
    folder.MakeFolder("Zolva/P/Cloud/Analytics");
    folder.WriteFile("Zolva/P/Analytics/values", "{\"userid\":\"first\"}");
    folder.WriteFile("Zolva/P/Cloud/Analytics/values", "{\"userid\":\"second\"}");
    EXPECT_EQ("first", std::string(ReadStoredCloudUserIdFrom(folder.Path().c_str(), "P").c_str()));
}
}  // namespace
