/*
 * Checks the exact JSON text that cloud events turn into, byte for byte, since a line is written
 * to be sent as it stands. Parameters reach an event by two routes, through the document returned
 * by GetParameters or as plain values given to AddParameter, and both must give the same bytes.
 * The tests fill one event by each route, or a subclass with its own WriteBody, and compare the
 * lines; a few lines are also spelt out in full so that a change common to both routes is noticed.
 * Writing a line takes the parameters out of the event, so the order of fill, write and check
 * matters.
 */
#include "Modules/CloudWebServices/CloudServiceEvent.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

using namespace ZolvaEngine::CloudWebService;

namespace
{
// Takes the event by non-const reference because ToJson moves its parameters out: a second call on
// the same event no longer shows them. The result is built with an explicit size, so a zero byte
// inside the text would not cut it short.
std::string CloudEventJson(CloudServiceEvent& event, uint32_t version, const char* prefix)
{
    core::string out;
    ToJson(event, out, version, prefix);
    return std::string(out.c_str(), out.size());
}

// Transfer binds to variables it could change, so even constants go through locals. The order of
// the calls is the order of the members in the expected text.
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
    // Version 0 gives a flat object, leaves the prefix out and has no "msg". Any other version
    // gives type "prefix.name.vN" with the body under "msg"; a null and an empty prefix both drop
    // the leading part and its dot. 4294967295 is the largest 32-bit value and would come out as
    // -1 if it were treated as signed.
    const Case cases[] = {
        {2, "p", R"({"type":"p.x.v2","msg":{"ts":0}})"},
        {2, nullptr, R"({"type":"x.v2","msg":{"ts":0}})"},
        {2, "", R"({"type":"x.v2","msg":{"ts":0}})"},
        {0, "p", R"({"type":"x","ts":0})"},
        {4294967295u, nullptr, R"({"type":"x.v4294967295","msg":{"ts":0}})"},
    };
    // One event can serve all five cases only because it has no parameters to lose when it is
    // written.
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
        // With no key set, the parameters become direct members that stand before "ts", both in
        // the flat form and under "msg".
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
        // A key without parameters leaves no trace: neither the key nor an empty object is
        // written.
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
    // Both file entries exist as soon as the event is built, before a report fills them in.
    EXPECT_EQ(2u, event.GetErrorParams().files.size());

    struct Case
    {
        DeleteFailureDiagnostics diagnostics;
        std::string expected;
    };
    // The four flags are, in order, the result and the lock of "e", then the result and the lock
    // of "s". In the second case false, true, true, false gives "e" result 0 and locked 1, and "s"
    // result 1 and locked 0.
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

// Writes its body through the document, as any event class of its own does.
class DocumentBodyCloudEvent : public CloudServiceEventWithParam
{
public:
    using CloudServiceEventWithParam::CloudServiceEventWithParam;
    // Forwards to the base and adds nothing, so any difference from a plain event's line comes
    // from how the line is built and not from its content.
    void WriteBody(JSONWrite& writer) override { CloudServiceEventWithParam::WriteBody(writer); }
};

void FillTricky(CloudServiceEventWithParam& event, int variant)
{
    // Fetched before the early return, so variant 0 covers an event whose parameters were asked
    // for but never filled.
    JSONWrite& params = event.GetParameters();
    if (variant == 0)
        return;
    core::string text("a \"quoted\"\\ line\nwith \x01 control and caf\xc3\xa9");
    // Written as a subtraction because the smallest 64-bit value has no literal of its own:
    // 9223372036854775808 does not fit the signed type before the minus is applied.
    int64_t negative = -9223372036854775807ll - 1;
    uint64_t big = 18446744073709551615ull;
    double fraction = 0.1;
    double negativeZero = -0.0;
    bool yes = true;
    std::vector<int32_t> list = {3, -1, 0};
    params.Transfer(text, "text");
    params.Transfer(negative, "neg");
    params.Transfer(big, "big");
    params.Transfer(fraction, "frac");
    params.Transfer(negativeZero, "zero");
    params.Transfer(yes, "yes");
    params.Transfer(list, "list");
    if (variant == 2)
    {
        int32_t again = 7;
        params.Transfer(again, "ts");     // a parameter named like a member of the event
        params.Transfer(again, "type");
    }
}

TEST(CloudServiceEvent, LinesAreTheBytesOfTheDocumentPath)
{
    struct Case
    {
        int variant;
        const char* key;
        uint32_t version;
        const char* prefix;
        const char* name;
    };
    // Between them the cases cover no parameters with and without a key, quotes and a tab in key
    // and name, an empty name, an empty and a null prefix, and parameters named "ts" and "type"
    // both beside the event's own members and under a key.
    const Case cases[] = {
        {0, "", 1, "p", "x"},          {1, "", 1, "p", "x"},        {1, "custom_params", 1, "p", "x"},
        {2, "", 0, nullptr, "x"},      {2, "k", 0, nullptr, "x"},   {1, "k\"ey", 3, "", "n\"a\tme"},
        {2, "", 4294967295u, "pre", "x"}, {0, "k", 0, nullptr, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.variant << " " << c.key << " " << c.version);
        CloudServiceEventWithParam direct(c.name, 0);
        DocumentBodyCloudEvent reference(c.name, 0);
        // The cast gives both pointers one type; a braced list of two different pointer types
        // cannot be looped over like this.
        for (CloudServiceEventWithParam* event : {&direct, static_cast<CloudServiceEventWithParam*>(&reference)})
        {
            event->SetParameterKey(c.key);
            event->SetTimestamp(1700000000123ull);
            FillTricky(*event, c.variant);
        }
        const std::string expected = CloudEventJson(reference, c.version, c.prefix);
        EXPECT_EQ(expected, CloudEventJson(direct, c.version, c.prefix));
        // Both took the parameters: a second line carries "ts" alone.
        EXPECT_EQ(CloudEventJson(reference, c.version, c.prefix), CloudEventJson(direct, c.version, c.prefix));
    }
    // One case spelt out, so that both paths cannot drift together.
    CloudServiceEventWithParam spelt("custom", 0);
    spelt.SetParameterKey("custom_params");
    spelt.SetTimestamp(12);
    FillTricky(spelt, 2);
    EXPECT_EQ(R"({"type":"p.custom.v1","msg":{"custom_params":{"text":"a \"quoted\"\\ line\nwith \u0001 control and caf)"
              "\xc3\xa9"
              R"(","neg":-9223372036854775808,"big":18446744073709551615,"frac":0.1,"zero":0.0,"yes":true,"list":[3,-1,0],"ts":7,"type":7},"ts":12}})",
              CloudEventJson(spelt, 1, "p"));
}

// The same values given as plain parameters (plain) or through the document (document).
void FillPlainOrDocument(CloudServiceEventWithParam& event, bool plain, int count)
{
    const core::string text("a \"quoted\"\\ line\nwith \x01 control and caf\xc3\xa9");
    for (int i = 0; i < count; ++i)
    {
        // The letter repeats every 7 parameters, so from 7 on the index is added to keep the keys
        // distinct: 1 gives "kb" and 8 gives "kb8". Every seventh key also gets the long tail.
        const std::string suffix = i < 7 ? "" : std::to_string(i);
        const std::string key = std::string("k") + char('a' + i % 7) + suffix + (i % 7 == 0 ? "_with_a_long_name_that_fills_the_text" : "");
        switch (i % 7)
        {
            case 0:
                if (plain)
                    event.AddParameter(key.c_str(), text);
                else
                {
                    // The shared text is const and Transfer wants something it may change, so the
                    // document route works on a copy.
                    core::string copy(text);
                    event.GetParameters().Transfer(copy, key.c_str());
                }
                break;
            case 1:
            {
                int64_t v = -9223372036854775807ll - 1;
                plain ? event.AddParameter(key.c_str(), v) : event.GetParameters().Transfer(v, key.c_str());
                break;
            }
            case 2:
            {
                uint64_t v = 18446744073709551615ull;
                plain ? event.AddParameter(key.c_str(), v) : event.GetParameters().Transfer(v, key.c_str());
                break;
            }
            case 3:
            {
                double v = 0.1;
                plain ? event.AddParameter(key.c_str(), v) : event.GetParameters().Transfer(v, key.c_str());
                break;
            }
            case 4:
            {
                double v = -0.0;
                plain ? event.AddParameter(key.c_str(), v) : event.GetParameters().Transfer(v, key.c_str());
                break;
            }
            case 5:
            {
                // Both values occur in longer runs: index 5 gives true and index 12 gives false.
                bool v = (i & 1) != 0;
                plain ? event.AddParameter(key.c_str(), v) : event.GetParameters().Transfer(v, key.c_str());
                break;
            }
            case 6:
            {
                int32_t v = -7 - i;
                plain ? event.AddParameter(key.c_str(), v) : event.GetParameters().Transfer(v, key.c_str());
                break;
            }
        }
    }
}

TEST(CloudServiceEvent, PlainParametersWriteTheBytesOfTheDocument)
{
    struct Case
    {
        int count;        // 8 fit in the event; 9 and more (and their long keys) do not
        const char* key;
        uint32_t version;
    };
    // The counts lie on both sides of 8, and 7 is one full round of the value types. 30 goes
    // through the types four times and adds two more.
    const Case cases[] = {{1, "", 1}, {7, "custom_params", 1}, {8, "", 0}, {9, "k", 1}, {30, "custom_params", 2}, {30, "", 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.count << " " << c.key << " " << c.version);
        CloudServiceEventWithParam reference("x", 0), plain("x", 0);
        DocumentBodyCloudEvent plainThroughDocument("x", 0);
        for (CloudServiceEventWithParam* event : {&reference, &plain, static_cast<CloudServiceEventWithParam*>(&plainThroughDocument)})
        {
            event->SetParameterKey(c.key);
            event->SetTimestamp(99);
        }
        FillPlainOrDocument(reference, false, c.count);
        FillPlainOrDocument(plain, true, c.count);
        FillPlainOrDocument(plainThroughDocument, true, c.count);
        // Asked before the first line is written. Without this check, plain values that quietly
        // went through a document would still pass the comparison of the bytes.
        EXPECT_FALSE(plain.HasParameterDocument()) << "plain values build no document";
        const std::string expected = CloudEventJson(reference, c.version, "p");
        EXPECT_EQ(expected, CloudEventJson(plain, c.version, "p"));
        // A class with its own WriteBody must deliver plain values as well, although it was never
        // given a document.
        EXPECT_EQ(expected, CloudEventJson(plainThroughDocument, c.version, "p"));
        EXPECT_EQ(0u, plain.GetPlainParameterCount()) << "taken by the line";
        EXPECT_EQ(CloudEventJson(reference, c.version, "p"), CloudEventJson(plain, c.version, "p")) << "a second line: \"ts\" alone";
    }

    // Spelt out: document members first, then the plain ones in the order added; NaN and the
    // infinities, which JSON has no number for, as null.
    CloudServiceEventWithParam mixed("custom", 0);
    mixed.SetParameterKey("custom_params");
    mixed.SetTimestamp(12);
    int32_t first = 1;
    mixed.GetParameters().Transfer(first, "doc");
    mixed.AddParameter("n", -5);
    mixed.AddParameter("u", 4294967295u);
    mixed.AddParameter("f", 1.5f);
    mixed.AddParameter("nan", std::numeric_limits<double>::quiet_NaN());
    mixed.AddParameter("inf", -std::numeric_limits<double>::infinity());
    mixed.AddParameter("s", "q\"\t");
    // The cast picks the overload for character pointers; a null text is written as an empty
    // string, not as null.
    mixed.AddParameter("empty", static_cast<const char*>(nullptr));
    mixed.AddParameter("b", false);
    EXPECT_EQ(R"({"type":"p.custom.v1","msg":{"custom_params":{"doc":1,"n":-5,"u":4294967295,"f":1.5,"nan":null,"inf":null,"s":"q\"\t",)"
              R"("empty":"","b":false},"ts":12}})",
              CloudEventJson(mixed, 1, "p"));
}
}
