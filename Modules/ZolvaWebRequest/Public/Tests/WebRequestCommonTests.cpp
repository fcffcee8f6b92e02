// Error texts, header checks and the header list.

#include "Modules/ZolvaWebRequest/Public/WebRequestCommon.h"

#include <gtest/gtest.h>

#include <string>

TEST(WebRequestErrorText, CodesTwoToThirtyEightHaveTextsOthersNone)
{
    struct Case { int64_t code; const char* text; };
    const Case cases[] = {
        {0, nullptr}, {1, nullptr}, {39, nullptr}, {-1, nullptr},
        {2, "Unknown Error"}, {10, "Generic/unknown HTTP error"}, {17, "Request aborted"}, {18, "Redirect limit exceeded"},
        {19, "Received no data in response"}, {30, "Encountered invalid redirect (missing Location header?)"},
        {31, "Cannot modify request at this time"}, {35, "Request already transmitted"}, {36, "Invalid HTTP Method"},
        {38, "No Internet Connection"},
    };
    for (const Case& c : cases)
    {
        const char* text = GetWebErrorString(c.code);
        if (c.text == nullptr)
            EXPECT_EQ(text, nullptr) << c.code;
        else
            EXPECT_STREQ(text, c.text) << c.code;
    }
}

TEST(WebRequestHeaders, ChecksRunInOrderNameValueSystem)
{
    struct Case { const char* name; const char* value; int code; };
    const Case cases[] = {
        {"X-Ok", "plain value", 0},
        {"X-Ok", "", 0},
        {"", "v", 32},
        {"X Space", "v", 32},
        {"X/Slash", "v", 32},
        {"X\"Quote", "v", 32},
        {"X-Ümlaut", "v", 32},
        {"X-Tab", "a\tb", 33},
        {"X-Lone-CR", "a\rb", 33},
        {"X-Lone-LF", "a\nb", 33},
        {"X-CRLF-No-Fold", "a\r\nEvil: 1", 33},
        {"X-Fold", "a\r\n b", 0},
        {"X-Fold-Tab", "a\r\n\tb", 0},
        {"X-Utf8", "caf\xC3\xA9", 33},
        {"X-Del", "a\x7F", 33},
        {"X-Comment", "a (comment) b", 0},
        {"Accept-Encoding", "gzip (comment)", 33},
        {"accept-language", "en (x)", 33},
        {"From", "a(b)", 33},
        {"X-Unbalanced", "a)", 33},
        {"X-Open-Comment", "a (b", 33},
        {"X-Quoted-Paren", "\"a)\"", 0},
        {"X-Open-Quote", "\"abc", 33},
        {"X-Escape", "\"a\\\"b\"", 0},
        {"X-Escape-Outside", "a\\b", 33},
        {"X-Escaped-CR", "\"a\\\rb\"", 33},
        {"Sec-Fetch", "v", 34},
        {"sec-anything", "v", 34},
        {"PROXY-Auth", "v", 34},
        {"Content-Length", "5", 34},
        {"content-length", "5", 34},
        {"Transfer-Encoding", "chunked", 34},
        {"x-zolva-version", "1", 34},
        {"Host", "h", 34},
        {"Content-Type", "text/plain", 0},
        // A bad name is reported before a bad value and before the system-header check.
        {"Bad Name", "\r", 32},
        {"Content-Length", "\r", 33},
    };
    for (const Case& c : cases)
    {
        HeaderHelper headers;
        EXPECT_EQ(c.code, headers.SetHeader(c.name, c.value, true)) << c.name;
        EXPECT_EQ(c.code == 0 ? 1u : 0u, headers.Count()) << c.name;
    }
}

TEST(WebRequestHeaders, SetReplacesOrJoinsAndLooksUpWithoutCase)
{
    HeaderHelper headers;
    EXPECT_EQ(0, headers.SetHeader("X-Name", "one", true));
    EXPECT_EQ(0, headers.SetHeader("x-name", "two", true));
    ASSERT_EQ(1u, headers.Count());
    EXPECT_STREQ("X-Name", headers.At(0).first.c_str());
    EXPECT_STREQ("two", headers.GetValue("X-NAME")->c_str());

    headers.Set("x-NAME", "three", false);
    EXPECT_STREQ("two,three", headers.GetValue("X-Name")->c_str());
    headers.Set("Other", "o", false);
    EXPECT_EQ(2u, headers.Count());
    EXPECT_EQ(nullptr, headers.GetValue("Missing"));
}

TEST(WebRequestHeaders, ContentLengthIsReadAsAnUnsignedDecimal)
{
    struct Case { const char* text; uint64_t value; };
    const Case cases[] = {
        {"1000", 1000}, {"  42", 42}, {"+7", 7}, {"-5", 0}, {"12abc", 12}, {"", 0}, {"abc", 0},
        {"99999999999999999999999", UINT64_MAX},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.value, ParseWebContentLength(c.text)) << c.text;
}

TEST(WebRequestStatus, RedirectAndFinalStatusRules)
{
    struct Case { uint64_t status; bool redirect; bool final; bool error; };
    const Case cases[] = {
        {100, false, false, false}, {101, false, false, false}, {200, false, true, false}, {299, false, true, false},
        {300, true, false, false},  {302, true, false, false},  {304, false, true, false}, {306, false, true, false},
        {307, true, false, false},  {308, true, false, false},  {309, false, true, false}, {399, false, true, false},
        {400, false, true, true},   {404, false, true, true},   {500, false, true, true},
    };
    for (const Case& c : cases)
    {
        ResponseHelper response;
        response.SetStatusCode(c.status);
        EXPECT_EQ(c.redirect, response.IsRedirectStatus()) << c.status;
        EXPECT_EQ(c.final, response.IsFinalStatus()) << c.status;
        EXPECT_EQ(c.error, response.IsErrorStatus()) << c.status;
    }
}
