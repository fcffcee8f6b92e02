#include "Modules/CloudWebServices/CloudServiceEvent.h"

#include <gtest/gtest.h>

#include <string>

using namespace ZolvaEngine::CloudWebService;

namespace
{
std::string CloudEventJson(CloudServiceEvent& event, uint32_t version, const char* prefix)
{
    core::string out;
    ToJson(event, out, version, prefix);
    return std::string(out.c_str(), out.size());
}

void FillAB(CloudServiceEventWithParam& event)
{
    JSONWrite& params = event.GetParameters();
    int32_t a = 1;
    core::string b("two");
    params.Transfer(a, "a");
    params.Transfer(b, "b");
}

TEST(CloudServiceEvent, TypeTextAndPlacementOfTheBody)
{
    CloudServiceEvent plain("x", 0);
    EXPECT_EQ(0u, plain.GetTimestamp());
    EXPECT_TRUE(plain.GetParameterKey().empty());

    struct Case
    {
        uint32_t version;
        const char* prefix;
        std::string expected;
    };
    const Case cases[] = {
        {2, "p", R"({"type":"p.x.v2","msg":{"ts":0}})"},
        {2, nullptr, R"({"type":"x.v2","msg":{"ts":0}})"},
        {2, "", R"({"type":"x.v2","msg":{"ts":0}})"},
        {0, "p", R"({"type":"x","ts":0})"},
        {4294967295u, nullptr, R"({"type":"x.v4294967295","msg":{"ts":0}})"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, CloudEventJson(plain, c.version, c.prefix)) << c.version;

    // The full unsigned 64-bit range survives, and names are escaped.
    CloudServiceEvent quoted("q\"\n", 1);
    quoted.SetTimestamp(18446744073709551615ull);
    EXPECT_EQ(R"({"type":"q\"\n","ts":18446744073709551615})", CloudEventJson(quoted, 0, nullptr));
}

TEST(CloudServiceEvent, ParametersUnderTheKeyOrBesideTheOtherMembers)
{
    {
        CloudServiceEventWithParam keyed("x", 0);
        keyed.SetParameterKey("k");
        keyed.SetTimestamp(5);
        FillAB(keyed);
        EXPECT_EQ(R"({"type":"x.v1","msg":{"k":{"a":1,"b":"two"},"ts":5}})", CloudEventJson(keyed, 1, nullptr));
        // The parameters were moved out: a second write carries only "ts".
        EXPECT_EQ(R"({"type":"x.v1","msg":{"ts":5}})", CloudEventJson(keyed, 1, nullptr));
    }
    {
        CloudServiceEventWithParam flat("x", 0);
        FillAB(flat);
        EXPECT_EQ(R"({"type":"x","a":1,"b":"two","ts":0})", CloudEventJson(flat, 0, nullptr));
    }
    {
        CloudServiceEventWithParam flat("x", 0);
        FillAB(flat);
        EXPECT_EQ(R"({"type":"x.v1","msg":{"a":1,"b":"two","ts":0}})", CloudEventJson(flat, 1, nullptr));
    }
    {
        CloudServiceEventWithParam empty("x", 0);
        empty.SetParameterKey("k");
        EXPECT_EQ(R"({"type":"x.v1","msg":{"ts":0}})", CloudEventJson(empty, 1, nullptr));
    }
}

TEST(CloudServiceEvent, DeleteFailedReport)
{
    DataErrorEvent event;
    EXPECT_EQ("error", std::string(event.GetName().c_str()));
    EXPECT_EQ(1u, event.GetFlags());
    EXPECT_EQ(2u, event.GetErrorParams().files.size());

    struct Case
    {
        DeleteFailureDiagnostics diagnostics;
        std::string expected;
    };
    const Case cases[] = {
        {{"/data/ArchivedEvents", "7.0000abcd", true, false, true, false},
         R"({"type":"error","ts":0,"name":"delete_failed","custom_params":{"path":"/data/ArchivedEvents","folder":"7.0000abcd",)"
         R"("files":[{"name":"e","result":1,"locked":0},{"name":"s","result":1,"locked":0}]}})"},
        {{"/r", "f", false, true, true, false},
         R"({"type":"error","ts":0,"name":"delete_failed","custom_params":{"path":"/r","folder":"f",)"
         R"("files":[{"name":"e","result":0,"locked":1},{"name":"s","result":1,"locked":0}]}})"},
        {{"", "", false, false, false, true},
         R"({"type":"error","ts":0,"name":"delete_failed","custom_params":{"path":"","folder":"",)"
         R"("files":[{"name":"e","result":0,"locked":0},{"name":"s","result":0,"locked":1}]}})"},
    };
    for (const Case& c : cases)
    {
        core::string out;
        BuildDeleteFailedReport(c.diagnostics, out);
        EXPECT_EQ(c.expected, std::string(out.c_str(), out.size()));
    }
}
}
