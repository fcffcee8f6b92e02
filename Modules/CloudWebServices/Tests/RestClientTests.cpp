/*
 * Checks the REST client together with its upload handler, download handler and file downloader.
 * The handlers are first driven by hand with no request behind them, then whole requests run
 * against scripted replies, and the last test uses a loopback server. A request test configures a
 * client, starts it, waits for it through WaitForRestClient and only then reads the result, the
 * recorded exchange or the file. The request factory and the transport script are static state
 * shared by the tests, so ScriptedRestNetwork has to exist before a client starts its request.
 */
#include "Modules/CloudWebServices/RestClient.h"

#include "Modules/CloudWebServices/Tests/CloudLoopbackSupport.h"
#include "Modules/ZolvaWebRequest/Public/Tests/WebRequestTestSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

using namespace ZolvaEngine::CloudWebService;
using namespace webtests;

namespace
{
ZolvaWebRequestProtoBase* CreateScriptedRestRequest() { return ScriptedRequest::Create(); }

// Makes the REST clients of one test talk to the scripted transport.
struct ScriptedRestNetwork
{
    // The replies are in place before the factory is installed, so a request made through the
    // factory finds this test's script.
    explicit ScriptedRestNetwork(std::vector<ScriptedReply> replies)
    {
        EnsureWebRequestSystem();
        TransportScript::Get().Reset(std::move(replies));
        WebRequestRestClient::SetRequestFactory(&CreateScriptedRestRequest);
    }
    // The factory is a static setting and would outlive the test. Left installed, it would hand
    // scripted requests to EntityTagsAgainstTheLoopbackServer, which has to reach a real server.
    ~ScriptedRestNetwork() { WebRequestRestClient::SetRequestFactory(nullptr); }
};

// Counts notifications, because IsDone alone cannot tell one from two. The counter is atomic, so
// the notification may come from a different thread than the one reading it.
struct CountingRestListener : IRestDownloaderListener
{
    std::atomic<int> calls{0};
    void OnRestDownloaderDone(RestDownloader*) override { ++calls; }
};

// Returns false at once when the client holds no request, as before a start or after Abort. The
// wait is bounded, so a stuck request fails the test instead of hanging it; callers assert the
// result because their later checks need a finished request.
bool WaitForRestClient(WebRequestRestClient& client)
{
    return client.GetWebRequest() != nullptr && WaitUntilDone(*client.GetWebRequest(), 10.0);
}

TEST(RestUploadHandler, ReadsInPiecesUntilTheEnd)
{
    WebRequestUploadHandler handler("0123456789", 10);
    // Holds the largest read below, 2 * 4 = 8 bytes.
    char buffer[8];
    // Ten bytes read four at a time give 4, 4 and 2. The two zeros show that reading past the end
    // is harmless and repeatable.
    const uint32_t expected[] = {4, 4, 2, 0, 0};
    std::string got;
    for (uint32_t n : expected)
    {
        const uint32_t read = handler.Read(buffer, 4, 1);
        EXPECT_EQ(n, read);
        got.append(buffer, read);
    }
    EXPECT_EQ("0123456789", got);
    EXPECT_FLOAT_EQ(1.0f, handler.GetProgress());
    EXPECT_EQ(0u, handler.GetRemaining());
    // The length goes in as the wanted size and comes back as the available one; at the end that
    // is 0, with a null pointer.
    uint32_t length = 4;
    EXPECT_EQ(nullptr, handler.GetCurrentData(length));
    EXPECT_EQ(0u, length);

    handler.Rewind();
    EXPECT_FLOAT_EQ(0.0f, handler.GetProgress());
    // The result counts bytes, not items: counted in items of 2, the same reads would give 4 and
    // 1.
    EXPECT_EQ(10u, handler.Read(buffer, 2, 4) + handler.Read(buffer, 2, 4));   // 8 then 2
    handler.Rewind();
    handler.Advance(7);
    // Seven of ten bytes are skipped, so a wish for 100 is cut to the 3 that remain, starting at
    // the digit with index 7.
    length = 100;
    const uint8_t* rest = handler.GetCurrentData(length);
    ASSERT_NE(nullptr, rest);
    EXPECT_EQ(3u, length);
    EXPECT_EQ('7', char(rest[0]));
    // Advancing by 10 with 3 bytes left stops at the end; the remaining count must not wrap below
    // zero.
    handler.Advance(10);
    EXPECT_EQ(0u, handler.GetRemaining());

    WebRequestUploadHandler empty(nullptr, 0);
    // An upload without data answers with the largest uint32_t, unlike a used-up one, which
    // answers 0. A null pointer and a zero length behind a valid pointer are treated alike, and
    // progress counts as complete although there is nothing to divide by.
    EXPECT_EQ(4294967295u, empty.Read(buffer, 4, 1));
    EXPECT_FLOAT_EQ(1.0f, empty.GetProgress());
    WebRequestUploadHandler zero("x", 0);
    EXPECT_EQ(4294967295u, zero.Read(buffer, 4, 1));
}

TEST(RestDownloadHandler, ProgressForwardingAndDetaching)
{
    CountingRestListener listener;
    RestDownloader downloader;
    downloader.SetListener(&listener);

    // The handler is created with ZOLVA_NEW and given up with Release. Each stage below makes a
    // new one, since a handler that has ended reports nothing further.
    WebRequestDownloadHandler* handler = ZOLVA_NEW(WebRequestDownloadHandler, kMemWebRequest)(&downloader);
    // One half stands for "unknown" as long as no total length has been announced.
    EXPECT_FLOAT_EQ(0.5f, handler->GetProgress());
    EXPECT_EQ(3u, handler->OnReceiveData("abc", 3));
    EXPECT_FLOAT_EQ(0.5f, handler->GetProgress());      // no length announced
    handler->OnReceiveContentLength(12);
    EXPECT_EQ(12u, handler->GetExpectedLength());
    // 3 of 12 bytes received.
    EXPECT_FLOAT_EQ(0.25f, handler->GetProgress());
    EXPECT_EQ(3u, handler->GetDataSize());
    // The handler counts what it passes on but offers no buffer of its own.
    EXPECT_EQ(nullptr, handler->GetData());
    EXPECT_FALSE(downloader.IsDone());
    // Completion decides the end, not the byte count: with 3 of 12 bytes received, progress still
    // jumps to 1 and no error is set.
    handler->OnCompleteContent();
    EXPECT_FLOAT_EQ(1.0f, handler->GetProgress());
    EXPECT_TRUE(downloader.IsDone());
    EXPECT_FALSE(downloader.HasError());
    EXPECT_EQ(1, listener.calls.load());

    // A request ends once: the quit's abort reaching a request whose content has completed, or a
    // second completion, reports nothing more (the post was taken, it is not a failure).
    handler->OnAbort();
    handler->OnCompleteContent();
    EXPECT_FALSE(downloader.HasError());
    EXPECT_EQ(1, listener.calls.load());
    handler->Release();

    // A request that is aborted reports one failure, however often the abort reaches it.
    downloader.Reset();
    EXPECT_FALSE(downloader.IsDone());
    handler = ZOLVA_NEW(WebRequestDownloadHandler, kMemWebRequest)(&downloader);
    handler->OnAbort();
    EXPECT_TRUE(downloader.IsDone());
    EXPECT_TRUE(downloader.HasError());
    // Reset cleared the done state but kept the listener, so the count goes on from 1 to 2.
    EXPECT_EQ(2, listener.calls.load());
    handler->OnAbort();
    // A completion after the abort must not turn the failure into a success.
    handler->OnCompleteContent();
    EXPECT_TRUE(downloader.HasError());
    EXPECT_EQ(2, listener.calls.load());
    handler->Release();

    // Detached: nothing reaches the downloader any more.
    downloader.Reset();
    handler = ZOLVA_NEW(WebRequestDownloadHandler, kMemWebRequest)(&downloader);
    handler->Detach();
    // A result of 0 for 3 offered bytes means that none were taken.
    EXPECT_EQ(0u, handler->OnReceiveData("abc", 3));
    handler->OnCompleteContent();
    handler->OnAbort();
    EXPECT_FALSE(downloader.IsDone());
    EXPECT_EQ(2, listener.calls.load());
    handler->Release();
}

TEST(RestClient, HeaderLookupAndEntityTags)
{
    WebRequestRestHeaderMap headers;
    headers.Set("ETAG", "\"v1\"", true);
    // The lookup ignores case, and the quotes belong to the stored value.
    const core::string* found = FindRestHeader(headers, "ETag");
    ASSERT_NE(nullptr, found);
    EXPECT_EQ("\"v1\"", std::string(found->c_str()));
    EXPECT_EQ(nullptr, FindRestHeader(headers, "Age"));

    // The strings a and aa hold equal text in separate objects, so comparing pointers instead of
    // text would fail the second case.
    const core::string a("\"a\""), b("\"b\""), aa("\"a\"");
    struct Case
    {
        const core::string* tag;
        const core::string* ifNoneMatch;
        bool changed;
    };
    // Only two present and equal tags mean "unchanged". If either is missing, the entity counts as
    // changed, so new content is not overlooked.
    const Case cases[] = {
        {&a, nullptr, true}, {&a, &aa, false}, {&a, &b, true}, {nullptr, &a, true}, {nullptr, nullptr, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.changed, IsRestEntityChanged(c.tag, c.ifNoneMatch));

    WebRequestRestClient client;
    // Unlike FindRestHeader, the content type is picked up only under the exact spelling
    // "Content-Type".
    client.SetRequestHeader("content-type", "text/plain");
    EXPECT_EQ("", std::string(client.GetContentType().c_str()));
    client.SetRequestHeader("Content-Type", "application/json");
    EXPECT_EQ("application/json", std::string(client.GetContentType().c_str()));
    client.SetRequestHeader("X-A", "1");
    client.SetRequestHeader("X-A", "2");
    ASSERT_NE(nullptr, client.GetRequestHeader("X-A"));
    EXPECT_EQ("2", std::string(client.GetRequestHeader("X-A")->c_str()));
    // Setting a name again replaces its value, so the four calls leave two headers.
    EXPECT_EQ(2u, client.GetRequestHeaders().Count());
}

TEST(RestClient, PostsTheBodyWithTheHeadersAndReadsTheResponse)
{
    ScriptedReply reply;
    reply.status = 201;
    reply.body = "ok";
    reply.headers = {{"ETAG", "\"x\""}, {"Content-Type", "text/plain"}};
    ScriptedRestNetwork network({reply});

    CountingRestListener listener;
    RestDownloader downloader;
    downloader.SetListener(&listener);
    // Declared after the listener and the downloader, so it is destroyed before the objects it was
    // given pointers to.
    WebRequestRestClient client;
    client.SetUrl("http://example.invalid/events");
    client.SetDownloader(&downloader);
    client.SetRequestHeader("Content-Type", "application/json");
    client.SetRequestHeader("X-Custom", "7");
    client.SetRequestHeader("Content-Length", "99");        // refused by the web request, left out
    std::string body = "{\"a\":1}";
    client.SetPostData(body.data(), body.size());
    client.Post();
    body = "changed after the request was made";             // the upload holds its own copy
    ASSERT_TRUE(WaitForRestClient(client));
    EXPECT_TRUE(client.IsDone());
    EXPECT_TRUE(downloader.IsDone());
    EXPECT_FALSE(downloader.HasError());
    EXPECT_EQ(1, listener.calls.load());
    EXPECT_EQ(201u, client.GetResponseCode());
    ASSERT_NE(nullptr, client.GetResponseHeader("ETag"));
    EXPECT_EQ("\"x\"", std::string(client.GetResponseHeader("ETag")->c_str()));

    const std::vector<SeenExchange> seen = TransportScript::Get().Seen();
    ASSERT_EQ(1u, seen.size());
    EXPECT_EQ("http://example.invalid/events", seen[0].url);
    EXPECT_EQ(int32_t(kWebRequestMethodPost), seen[0].method);
    EXPECT_EQ("{\"a\":1}", seen[0].body);
    EXPECT_EQ("application/json", seen[0].contentType);
    // Looks for the value 99 in particular, so a Content-Length that the transport adds by itself
    // would not fail the test.
    bool custom = false, length = false;
    for (const auto& h : seen[0].requestHeaders)
    {
        custom |= h.first == "X-Custom" && h.second == "7";
        length |= h.first == "Content-Length" && h.second == "99";
    }
    EXPECT_TRUE(custom);
    EXPECT_FALSE(length);

    // The next request releases the previous one and starts from a fresh response code.
    client.SetPostData(nullptr, 0);
    // With the post data cleared, the request carries no upload. The script's record spans both
    // requests, which makes this one the second entry.
    client.Get();
    ASSERT_TRUE(WaitForRestClient(client));
    const std::vector<SeenExchange> again = TransportScript::Get().Seen();
    ASSERT_EQ(2u, again.size());
    EXPECT_EQ(int32_t(kWebRequestMethodGet), again[1].method);
    EXPECT_FALSE(again[1].hadUpload);
    // Abort also lets go of a request that has already finished. Without a request the client is
    // no longer done, even though the last one completed.
    client.Abort();
    EXPECT_EQ(nullptr, client.GetWebRequest());
    EXPECT_FALSE(client.IsDone());
}

TEST(RestClient, ErrorsReachTheDownloaderAsFailures)
{
    ScriptedReply reply;
    reply.status = 503;
    ScriptedRestNetwork network({reply});
    RestDownloader downloader;
    WebRequestRestClient client;
    client.SetUrl("http://example.invalid/x");
    client.SetDownloader(&downloader);
    // A 503 arrives as a complete response, yet the downloader must report it as an error, while
    // the status stays readable on the client.
    client.Get();
    ASSERT_TRUE(WaitForRestClient(client));
    EXPECT_TRUE(downloader.IsDone());
    EXPECT_TRUE(downloader.HasError());
    EXPECT_EQ(503u, client.GetResponseCode());
}

TEST(RestFileDownloader, EntityTagsAndTheFileOnDisk)
{
    TemporaryFolder folder;
    struct Case
    {
        const char* ifNoneMatch;     // null: not sent
        const char* etag;            // null: no "ETag" in the response
        const char* body;
        bool changed;
        std::string entityTag;
    };
    // The rows cover no tag sent, a matching tag, an outdated tag, and a response without a tag,
    // which leaves the entity tag empty and counts as changed.
    const Case cases[] = {
        {nullptr, "\"t1\"", "first", true, "\"t1\""},
        {"\"t1\"", "\"t1\"", "", false, "\"t1\""},
        {"\"t0\"", "\"t1\"", "second", true, "\"t1\""},
        {"\"t0\"", nullptr, "third", true, ""},
    };
    int index = 0;
    for (const Case& c : cases)
    {
        ScriptedReply reply;
        // An empty body marks the "not modified" row.
        reply.status = c.body[0] != 0 ? 200 : 304;
        reply.body = c.body;
        if (c.etag != nullptr)
            reply.headers = {{"ETag", c.etag}};
        ScriptedRestNetwork network({reply});

        // Each row gets its own file. The index is raised here, so failure messages count rows
        // from 1: the row that writes config0 prints 1.
        const std::string path = folder / ("a/b/c/config" + std::to_string(index++));
        WebFileDownloader<WebRequestRestClient, WebRequestRestHeaderMap> downloader;
        // Open also makes the missing parent folders a/b/c.
        ASSERT_TRUE(downloader.Open(path.c_str()));
        EXPECT_EQ(path, std::string(downloader.GetFileName().c_str()));
        EXPECT_EQ("", TemporaryFolder::ReadFile(path));   // created empty
        downloader.GetClient().SetUrl("http://example.invalid/config");
        if (c.ifNoneMatch != nullptr)
            downloader.GetClient().SetRequestHeader("If-None-Match", c.ifNoneMatch);
        downloader.Start();
        ASSERT_TRUE(WaitForRestClient(downloader.GetClient()));
        ASSERT_TRUE(downloader.IsDone());
        // Compares the If-None-Match that was sent with the ETag that came back, so it has to run
        // after the response and before IsChanged and GetEntityTag are read.
        downloader.CheckEntityTag();
        EXPECT_EQ(c.changed, downloader.IsChanged()) << index;
        EXPECT_EQ(c.entityTag, std::string(downloader.GetEntityTag().c_str())) << index;
        EXPECT_EQ(c.body, TemporaryFolder::ReadFile(path));
    }
}

TEST(RestFileDownloader, ShorterBodiesReplaceTheFileAndEmptyOnesKeepIt)
{
    TemporaryFolder folder;
    const std::string path = folder.WriteFile("f", "a long previous content");
    {
        RestFileDownloader downloader;
        ASSERT_TRUE(downloader.Open(path.c_str()));
        // The handler calls are made directly, without a request. Opening must not empty an
        // existing file, since a response without a body has to leave the old content in place.
        downloader.OnComplete();    // a response without body data
        EXPECT_EQ("a long previous content", TemporaryFolder::ReadFile(path));
    }
    {
        RestFileDownloader downloader;
        ASSERT_TRUE(downloader.Open(path.c_str()));
        // The first piece replaces the old content and the second is appended. The old text has 23
        // characters and the new one 5, so a file that was overwritten but not cut would show a
        // leftover tail.
        EXPECT_EQ(3u, downloader.ReceiveData("new", 3));
        EXPECT_EQ(2u, downloader.ReceiveData("er", 2));
        downloader.OnComplete();
        EXPECT_EQ("newer", TemporaryFolder::ReadFile(path));
    }
    {
        // A folder where the file should be: the body is refused, the download still completes.
        const std::string blocked = folder.MakeFolder("blocked");
        RestFileDownloader downloader;
        downloader.Open(blocked.c_str());
        EXPECT_EQ(0u, downloader.ReceiveData("x", 1));
        downloader.OnComplete();
        EXPECT_TRUE(downloader.IsDone());
    }
    {
        // A parent that is a file: the folder cannot be made.
        RestFileDownloader downloader;
        // Here Open itself reports the failure, and data offered afterwards is refused with 0.
        EXPECT_FALSE(downloader.Open((path + "/child").c_str()));
        EXPECT_EQ(0u, downloader.ReceiveData("x", 1));
    }
}

TEST(RestFileDownloader, EntityTagsAgainstTheLoopbackServer)
{
    EnsureWebRequestSystem();
    cloudtests::LoopbackTrust trust;
    loopback::ScriptedServer server(cloudtests::LoopbackTrust::ServerIdentity(), 10);
    loopback::Reply reply = loopback::Status(200, "first body");
    reply.etag = "\"t1\"";
    // The 10-byte body travels in chunks of 3, 3, 3 and 1 bytes. A chunked response announces no
    // total length, so the downloader has to cope without one.
    reply.chunked = true;
    reply.chunkBytes = 3;
    server.Route("/config", {reply});
    TemporaryFolder folder;
    const std::string path = folder / "config";
    struct Case
    {
        const char* ifNoneMatch;   // null: not sent
        uint32_t status;
        bool changed;
    };
    // The route holds a single 200 reply; the server itself answers 304 when the sent tag matches
    // "t1".
    const Case cases[] = {{nullptr, 200, true}, {"\"t1\"", 304, false}, {"\"t0\"", 200, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ifNoneMatch != nullptr ? c.ifNoneMatch : "none");
        WebFileDownloader<WebRequestRestClient, WebRequestRestHeaderMap> downloader;
        // The rows share one path, unlike in the scripted test. The second row therefore opens the
        // file written by the first and must find it intact after the 304.
        ASSERT_TRUE(downloader.Open(path.c_str()));
        downloader.GetClient().SetUrl(server.Url("/config").c_str());
        if (c.ifNoneMatch != nullptr)
            downloader.GetClient().SetRequestHeader("If-None-Match", c.ifNoneMatch);
        downloader.Start();
        ASSERT_TRUE(WaitForRestClient(downloader.GetClient()));
        ASSERT_TRUE(downloader.IsDone());
        // A 304 is not a failure, although it brings no body.
        EXPECT_FALSE(downloader.HasError());
        EXPECT_EQ(c.status, downloader.GetClient().GetResponseCode());
        downloader.CheckEntityTag();
        EXPECT_EQ(c.changed, downloader.IsChanged());
        EXPECT_EQ("\"t1\"", std::string(downloader.GetEntityTag().c_str()));
        EXPECT_EQ("first body", TemporaryFolder::ReadFile(path));     // a 304 leaves the file as it was
    }
    const std::vector<loopback::LoggedRequest> log = server.Log();
    ASSERT_EQ(3u, log.size());
    EXPECT_EQ("GET", log[0].method);
    EXPECT_EQ("<none>", log[0].Header("If-None-Match"));
    EXPECT_EQ("\"t1\"", log[1].Header("If-None-Match"));
    EXPECT_EQ("\"t0\"", log[2].Header("If-None-Match"));
}
}
