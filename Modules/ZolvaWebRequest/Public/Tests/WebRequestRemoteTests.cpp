// The remote transport: its callback logic over a fake connection layer, and whole downloads from
// a loopback server through the shell's real connections.

#include "Classes/Zolva/WWWConnection.h"
#include "Modules/ZolvaWebRequest/Public/Tests/WebRequestTestSupport.h"
#include "Platform/HTTP/Tests/LoopbackServer.h"
#include "Platform/Notifications/PlatformNotification.h"
#include "PlatformDependent/iPhonePlayer/WebTransportGlue.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace webtests;

namespace
{
    // A connection layer that records what the transport asks for; the test plays the platform.
    struct FakeConnections
    {
        // What the transport passed for one connection and what it did with it. The record
        // outlives the transport's Destroy, which just sets a flag, so a test can still read it
        // after the request is done.
        struct Connection
        {
            void* transport = nullptr;
            std::string method, url;
            std::map<std::string, std::string> headers;
            std::string body;
            unsigned bodyLength = 0;
            uint64_t timeout = 0;
            bool started = false;
            int cancels = 0;
            bool destroyed = false;
        };
        // Guards the list and the writes to its records, because the transport may call in from
        // another thread while a test is polling.
        std::mutex lock;
        std::vector<Connection*> all;
        int destroyedBeforeLastCreate = 0;

        static FakeConnections& Get()
        {
            // The connection functions are plain function pointers with no context argument, so
            // they reach their state through this one shared instance.
            static FakeConnections f;
            return f;
        }
        // Frees the records for good, so no Connection pointer from an earlier test may be used
        // after it.
        void Reset()
        {
            std::lock_guard<std::mutex> l(lock);
            for (Connection* c : all)
                delete c;
            all.clear();
            destroyedBeforeLastCreate = 0;
        }
        Connection* Last()
        {
            std::lock_guard<std::mutex> l(lock);
            return all.empty() ? nullptr : all.back();
        }
        size_t Count()
        {
            std::lock_guard<std::mutex> l(lock);
            return all.size();
        }

        // The returned record is the handle that Start, Cancel and Destroy get back. The udata
        // pointer is kept because the WebRequest callbacks need it to find their way to the
        // transport.
        static void* Create(void* udata, const char* method, const zplatform::PlatformDictionary* headers, const char* url)
        {
            FakeConnections& f = Get();
            std::lock_guard<std::mutex> l(f.lock);
            Connection* c = new Connection();
            c->transport = udata;
            c->method = method;
            c->url = url;
            if (headers != nullptr)
                for (const auto& entry : headers->GetValues())
                    c->headers[entry.first] = entry.second;
            // Counted afresh before the new record joins the list, so the number tells how many
            // earlier connections were already gone when this one opened.
            f.destroyedBeforeLastCreate = 0;
            for (Connection* other : f.all)
                f.destroyedBeforeLastCreate += other->destroyed ? 1 : 0;
            f.all.push_back(c);
            return c;
        }
        static void Start(void* connection, const void* data, unsigned length, uint64_t timeout, int)
        {
            std::lock_guard<std::mutex> l(Get().lock);
            Connection* c = static_cast<Connection*>(connection);
            c->started = true;
            // The length is recorded even when there is no data pointer: a streamed upload gives
            // its size here and leaves the body empty.
            c->bodyLength = length;
            c->timeout = timeout;
            if (data != nullptr)
                c->body.assign(static_cast<const char*>(data), length);
        }
        static void Cancel(void* connection)
        {
            std::lock_guard<std::mutex> l(Get().lock);
            ++static_cast<Connection*>(connection)->cancels;
        }
        static void Destroy(void* connection)
        {
            std::lock_guard<std::mutex> l(Get().lock);
            // Only marks the record. Freeing it here would leave the list and the tests with a
            // dangling pointer; Reset does that.
            static_cast<Connection*>(connection)->destroyed = true;
        }
    };

    // The entries are matched by position, so their order must follow the members of
    // WebConnectionFunctions. The table is at namespace scope because its address is installed and
    // has to stay valid.
    const WebConnectionFunctions kFakeConnectionFunctions = {&FakeConnections::Create, &FakeConnections::Start, &FakeConnections::Cancel,
                                                             &FakeConnections::Destroy};

    // Puts the fake connections in place of the installed ones for one test and restores them
    // afterwards, so the tests control when and how the platform answers.
    class RemoteTransportTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { EnsureWebRequestSystem(); }
        void SetUp() override
        {
            // The installed table must be read before it is replaced, or TearDown would have
            // nothing to restore.
            m_Saved = GetWebConnectionFunctions();
            FakeConnections::Get().Reset();
            SetWebConnectionFunctions(&kFakeConnectionFunctions);
        }
        void TearDown() override
        {
            // The saved functions go back first, so new connections no longer land in the fake,
            // and the records are freed after that.
            SetWebConnectionFunctions(m_Saved);
            FakeConnections::Get().Reset();
        }

        // Waits until the transport has started connection number n (1-based).
        FakeConnections::Connection* Started(size_t n)
        {
            // A transport that never gets there ends in a null result after 20 seconds instead of
            // a hung run, which is why callers assert on the pointer.
            const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (std::chrono::steady_clock::now() < end)
            {
                // Count and Last each take the lock themselves and the mutex is not recursive, so
                // the lock below is taken only after both have returned. Last is connection n as
                // long as no later one exists, so callers ask for the newest.
                if (FakeConnections::Get().Count() >= n)
                {
                    FakeConnections::Connection* c = FakeConnections::Get().Last();
                    std::lock_guard<std::mutex> l(FakeConnections::Get().lock);
                    if (c->started)
                        return c;
                }
                // Main-thread jobs keep running between polls, so a step queued for this thread is
                // not held up by the wait itself.
                GetBackgroundJobQueue().ExecuteMainThreadJobs();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            return nullptr;
        }

        // The platform's side of one answer, from another thread as the connection pool does.
        static void Answer(void* transport, int status, std::vector<std::pair<std::string, std::string> > headers, const std::string& body,
                           int failure = 0)
        {
            // The arguments are captured by value, and the join means that every callback has
            // returned before the caller looks at any result.
            std::thread([=] {
                // A failure replaces the whole answer: status, headers and body are not reported,
                // just the error and then the end.
                if (failure != 0)
                    WebRequestSetNetworkError(transport, failure);
                else
                {
                    WebRequestSetResponseCode(transport, status);
                    for (const auto& h : headers)
                        WebRequestAddResponseHeader(transport, h.first.c_str(), h.second.c_str());
                    const bool redirect = status >= 300 && status <= 399;
                    // Status and headers must already be in place here, as this call closes the
                    // head. A redirect announces 0 bytes whatever body the test passed.
                    WebRequestHeadersDone(transport, redirect ? 0 : int(body.size()));
                    if (!body.empty() && !redirect)
                        WebRequestReceiveData(transport, body.data(), int(body.size()), int(body.size()));
                    if (redirect)
                        return;  // the platform cancels the connection after a redirect answer
                }
                WebRequestFinished(transport);
            }).join();
        }

        const WebConnectionFunctions* m_Saved = nullptr;
    };
}

TEST_F(RemoteTransportTest, ACompleteExchangeThroughTheCallbacks)
{
    Held<ZolvaWebRequest> request(ZolvaWebRequest::Create());
    request->SetUrl("https://example.invalid/file");
    request->SetRequestHeader("X-Client", "zolva");
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create(nullptr);
    request->SetDownloadHandler(buffer);
    // The request holds its own reference after SetDownloadHandler, so the test drops the one from
    // Create and reads the body later through GetDownloadHandler.
    buffer->Release();
    ASSERT_EQ(0, request->Begin());
    FakeConnections::Connection* c = Started(1);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ("GET", c->method);
    EXPECT_EQ("https://example.invalid/file", c->url);
    EXPECT_EQ("zolva", c->headers["X-Client"]);
    // The test never set this header, so the transport adds it by itself. Just its presence is
    // checked, which keeps the test independent of the value.
    EXPECT_EQ(1u, c->headers.count("X-Zolva-Version"));
    EXPECT_EQ(0u, c->timeout);
    EXPECT_EQ(0u, c->bodyLength);
    Answer(c->transport, 200, {{"Content-Type", "text/plain"}, {"Set-Cookie", "a=1"}, {"set-cookie", "b=2"}}, "hello");
    ASSERT_TRUE(WaitUntilDone(*request));
    EXPECT_EQ(0, request->GetError());
    EXPECT_EQ(ZolvaWebRequest::kStateDone, request->GetState());
    EXPECT_EQ(200u, request->GetResponseCode());
    EXPECT_EQ("hello", BufferText(request->GetDownloadHandler()));
    EXPECT_STREQ("text/plain", request->GetDownloadHandler()->GetContentType().c_str());
    EXPECT_TRUE(request->GetDownloadHandler()->HaveHeadersBeenReceived());
    // Two answer headers whose names differ only in case are one header, and their values are
    // joined by a comma in the order they arrived.
    EXPECT_STREQ("a=1,b=2", request->GetResponseHeaders(0).GetValue("Set-Cookie")->c_str());
    EXPECT_TRUE(c->destroyed);
}

TEST_F(RemoteTransportTest, PlatformErrorsMapToRequestCodes)
{
    // Several platform codes may share one request code: -1001 and -72007 both become 14, and
    // -1201, -1202 and -1206 all become 23. The value 0, with no platform error in it, still maps
    // to an error, 2.
    struct Case { int platform; int code; };
    const Case cases[] = {
        {-999, 17}, {-1001, 14}, {-1002, 5}, {-1003, 7}, {-1004, 8}, {-1007, 18}, {-1009, 38}, {-1010, 30},
        {-1015, 26}, {-1016, 26}, {-1102, 12}, {-1200, 16}, {-1201, 23}, {-1202, 23}, {-1206, 23}, {-1207, 2},
        {-3003, 11}, {-72007, 14}, {122, 27}, {300, 20}, {303, 32}, {305, 5}, {306, 6}, {-1005, 2}, {0, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.code, TransportiPhone::MapPlatformError(c.platform)) << c.platform;

    Held<ZolvaWebRequest> request(ZolvaWebRequest::Create());
    request->SetUrl("http://example.invalid/");
    ASSERT_EQ(0, request->Begin());
    FakeConnections::Connection* conn = Started(1);
    ASSERT_NE(nullptr, conn);
    // The same mapping over a whole request: status, headers and body are ignored when a failure
    // is given, and the -1009 has to surface as the request's error and as a network error state.
    Answer(conn->transport, 0, {}, "", -1009);
    ASSERT_TRUE(WaitUntilDone(*request));
    EXPECT_EQ(kWebErrorNoInternetConnection, request->GetError());
    EXPECT_EQ(ZolvaWebRequest::kStateNetworkError, request->GetState());
}

TEST_F(RemoteTransportTest, ARedirectAnswerEndsTheExchangeAtItsHeaders)
{
    Held<ZolvaWebRequest> request(ZolvaWebRequest::Create());
    request->SetUrl("http://example.invalid/a");
    request->SetMethod(kWebRequestMethodPost);
    UploadHandlerRaw* upload = ZOLVA_NEW(UploadHandlerRaw, kMemWebRequest)("form=1", 6);
    request->SetUploadHandler(upload);
    upload->Release();
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create(nullptr);
    request->SetDownloadHandler(buffer);
    buffer->Release();
    ASSERT_EQ(0, request->Begin());
    FakeConnections::Connection* first = Started(1);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ("POST", first->method);
    EXPECT_EQ("form=1", first->body);
    // No content type was set on the upload handler or the request, so this is the default that
    // goes out with a body.
    EXPECT_EQ("application/octet-stream", first->headers["Content-Type"]);
    // For a 302, Answer neither delivers this body nor calls WebRequestFinished, so the transport
    // has to move on from the end of the headers alone.
    Answer(first->transport, 302, {{"Location", "http://example.invalid/b"}}, "redirect body is dropped");
    FakeConnections::Connection* second = Started(2);
    ASSERT_NE(nullptr, second);
    // The previous connection goes before the next one opens.
    EXPECT_EQ(1, FakeConnections::Get().destroyedBeforeLastCreate);
    // The 302 turns the POST into a GET, and the form data is not sent again.
    EXPECT_EQ("GET", second->method);
    EXPECT_EQ("http://example.invalid/b", second->url);
    EXPECT_EQ(0u, second->bodyLength);
    Answer(second->transport, 200, {}, "final");
    ASSERT_TRUE(WaitUntilDone(*request));
    EXPECT_EQ(0, request->GetError());
    EXPECT_EQ("final", BufferText(request->GetDownloadHandler()));
    // Both answers count, the 302 and the final 200, while the buffer holds the body of the last
    // one only.
    EXPECT_EQ(2u, request->GetResponseCount());
}

TEST_F(RemoteTransportTest, OtherSchemesNeverReachTheConnections)
{
    // The empty URL is treated like a foreign scheme.
    for (const char* url : {"ftp://example.invalid/x", "file:////etc/passwd", "javascript:alert(1)", ""})
    {
        Held<ZolvaWebRequest> request(ZolvaWebRequest::Create());
        request->SetUrl(url);
        // Begin still returns 0 for these URLs; the refusal arrives as the error of the finished
        // request, so callers have to wait for it.
        ASSERT_EQ(0, request->Begin());
        ASSERT_TRUE(WaitUntilDone(*request));
        EXPECT_EQ(kWebErrorUnsupportedProtocol, request->GetError()) << url;
        EXPECT_EQ(0u, FakeConnections::Get().Count()) << url;
    }
}

TEST_F(RemoteTransportTest, ChunkedUploadsAreStreamedFromTheHandler)
{
    Held<ZolvaWebRequest> request(ZolvaWebRequest::Create());
    request->SetUrl("http://example.invalid/up");
    request->SetMethod(kWebRequestMethodPut);
    request->SetChunked(true);
    UploadHandlerRaw* upload = ZOLVA_NEW(UploadHandlerRaw, kMemWebRequest)("0123456789", 10);
    request->SetUploadHandler(upload);
    upload->Release();
    ASSERT_EQ(0, request->Begin());
    FakeConnections::Connection* c = Started(1);
    ASSERT_NE(nullptr, c);
    EXPECT_EQ("PUT", c->method);
    // A chunked upload passes no data at the start, just the total of 10 bytes. The body is then
    // pulled piece by piece through the two calls below.
    EXPECT_TRUE(c->body.empty());
    EXPECT_EQ(10u, c->bodyLength);
    // The size goes in as the most the platform can take and comes back as what the chunk holds.
    unsigned size = 4;
    const void* chunk = WebRequestGetUploadChunk(c->transport, &size);
    ASSERT_NE(nullptr, chunk);
    EXPECT_EQ("0123", std::string(static_cast<const char*>(chunk), size));
    // Fetching a chunk does not use it up; consuming does. After 4 of 10 bytes the next fetch
    // begins at "4" and gives 6 bytes, although 100 were asked for.
    WebRequestConsumeUpload(c->transport, size);
    size = 100;
    chunk = WebRequestGetUploadChunk(c->transport, &size);
    EXPECT_EQ("456789", std::string(static_cast<const char*>(chunk), size));
    WebRequestConsumeUpload(c->transport, size);
    // The count follows what was consumed, 4 + 6, and is already right before the server has
    // answered.
    EXPECT_EQ(10u, request->GetUploadedBytes());
    Answer(c->transport, 201, {}, "");
    ASSERT_TRUE(WaitUntilDone(*request));
    EXPECT_EQ(201u, request->GetResponseCode());
}

// The platform's expected length reaches the handler as a 64-bit number: 5 GiB is announced as
// such (and is past a buffer's limit, so the transport ends the exchange at the first refusal).
TEST_F(RemoteTransportTest, TheExpectedLengthIs64BitAndARefusalEndsTheExchange)
{
    Held<ZolvaWebRequest> request(ZolvaWebRequest::Create());
    request->SetUrl("http://example.invalid/huge");
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create(nullptr);
    request->SetDownloadHandler(buffer);
    buffer->Release();
    ASSERT_EQ(0, request->Begin());
    FakeConnections::Connection* c = Started(1);
    ASSERT_NE(nullptr, c);
    LogCapture log;
    // The announced size is 5 * 2^30 = 5368709120. Cut to 32 bits it would read 1073741824, so the
    // message proves that the full number arrived. The limit named is the default of 256 MiB, as
    // the test sets none.
    log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("the response announces 5368709120 bytes, more than the buffer's limit of 268435456 bytes"));
    void* transport = c->transport;
    std::thread([transport] {
        const int64_t length = int64_t(5) << 30;
        WebRequestSetResponseCode(transport, 200);
        WebRequestHeadersDone(transport, length);
        // The platform goes on delivering after the refusal. These late pieces must neither be
        // stored nor change the error, hence the size and capacity of 0 below.
        WebRequestReceiveData(transport, "abc", 3, length);
        WebRequestReceiveData(transport, "def", 3, length);
        WebRequestFinished(transport);
    }).join();
    ASSERT_TRUE(WaitUntilDone(*request));
    EXPECT_EQ(kWebErrorOutOfMemory, request->GetError());
    EXPECT_EQ(ZolvaWebRequest::kStateNetworkError, request->GetState());
    EXPECT_EQ(0u, request->GetDownloadHandler()->GetDataSize());
    EXPECT_EQ(0u, request->GetDownloadHandler()->GetDataCapacity());
    EXPECT_GE(c->cancels, 1) << "the refusal cancels the connection";
}

TEST_F(RemoteTransportTest, ShutdownAbortsRequestsInFlight)
{
    Held<ZolvaWebRequest> request(ZolvaWebRequest::Create());
    request->SetUrl("http://example.invalid/slow");
    // This request gets no answer at all, so the shutdown is what ends it.
    ASSERT_EQ(0, request->Begin());
    FakeConnections::Connection* c = Started(1);
    ASSERT_NE(nullptr, c);
    ZolvaWebRequestManager::Get().Shutdown();
    // The suite prepares the request system just once, before its first test, so the manager has
    // to be started again here for the tests that follow.
    ZolvaWebRequestManager::Get().Initialize();
    ASSERT_TRUE(WaitUntilDone(*request));
    EXPECT_EQ(kWebErrorAborted, request->GetError());
    EXPECT_GE(c->cancels, 1);
    // A late answer from the platform finds the exchange over.
    WebRequestFinished(c->transport);
    // The single reference left is the test's own: the aborted exchange has let go of the request,
    // and the late callback did not upset the count.
    EXPECT_EQ(1, request->GetRefCount());
}

// ---- downloads from a loopback server through the shell's connections ----

namespace
{
    // Runs requests over real sockets to a server in the same process, so the shell's connections,
    // the HTTP client and the request are exercised together.
    class LoopbackDownloadTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { EnsureWebRequestSystem(); }
        void SetUp() override
        {
            // The two calls join both directions: the connection functions of the shell that the
            // engine calls, and the engine's callbacks through which answers come back. They are
            // set before every test, so nothing left by another fixture decides the route.
            ZolvaSetWebConnectionFunctions(GetShellWebConnectionFunctions());
            SetWebRequestTransportCallbacks(GetEngineWebTransportCallbacks());
        }
    };
}

TEST_F(LoopbackDownloadTest, StatusAndErrorOfDownloads)
{
    // The list and its lock are declared before the server because the server's handler refers to
    // them; locals are destroyed in reverse order, so the server goes first.
    std::vector<std::string> paths;
    std::mutex pathsLock;
    loopback::Server server([&](loopback::ServerConnection& c) {
        const std::string head = c.ReadHead();
        // Cuts the target out from between the first two spaces: in "GET /ok HTTP/1.1" the spaces
        // are at 3 and 7, so it starts at 4 and is 7 - 4 = 3 characters long.
        const size_t start = head.find(' ') + 1;
        const std::string path = head.substr(start, head.find(' ', start) - start);
        {
            std::lock_guard<std::mutex> l(pathsLock);
            paths.push_back(path);
        }
        if (path == "/ok")
            c.Write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello");
        else if (path == "/moved")
            c.Write("HTTP/1.1 302 Found\r\nLocation: /ok\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        else
            c.Write("HTTP/1.1 404 Not Found\r\nContent-Length: 7\r\nConnection: close\r\n\r\nmissing");
    });
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());

    // An HTTP error is not a failed transfer: the 404 row expects code 10 and the HTTP error
    // state, yet its body "missing" is still delivered. A followed redirect reports the status and
    // body of its target and counts two exchanges.
    struct Case { const char* path; uint64_t status; int64_t code; int state; const char* body; size_t exchanges; };
    const Case cases[] = {
        {"/ok", 200, 0, ZolvaWebRequest::kStateDone, "hello", 1},
        {"/moved", 200, 0, ZolvaWebRequest::kStateDone, "hello", 2},
        {"/nothing", 404, 10, ZolvaWebRequest::kStateHttpError, "missing", 1},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        Held<ZolvaWebRequest> request(ZolvaWebRequest::Create());
        request->SetUrl((base + c.path).c_str());
        DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create(nullptr);
        request->SetDownloadHandler(buffer);
        buffer->Release();
        ASSERT_EQ(0, request->Begin());
        ASSERT_TRUE(WaitUntilDone(*request, 30)) << c.path;
        EXPECT_EQ(c.status, request->GetResponseCode()) << c.path;
        EXPECT_EQ(c.code, request->GetError()) << c.path;
        EXPECT_EQ(c.state, request->GetState()) << c.path;
        EXPECT_EQ(c.body, BufferText(request->GetDownloadHandler())) << c.path;
        EXPECT_EQ(c.exchanges, request->GetResponseCount()) << c.path;
    }
    std::lock_guard<std::mutex> l(pathsLock);
    // The four entries match 1 + 2 + 1 exchanges. The "/ok" after "/moved" is the redirect's
    // relative Location resolved against the server's own address.
    EXPECT_EQ((std::vector<std::string>{"/ok", "/moved", "/ok", "/nothing"}), paths);
}

TEST_F(LoopbackDownloadTest, ARefusedPortIsACannotConnectError)
{
    int port;
    {
        // A server is opened only to learn a port number. It is destroyed with this scope, before
        // the request starts, so that the connection attempt finds no listener.
        loopback::Server closed([](loopback::ServerConnection&) {});
        port = closed.Port();
    }
    LogCapture log;
    Held<ZolvaWebRequest> request(ZolvaWebRequest::Create());
    request->SetUrl(("http://127.0.0.1:" + std::to_string(port) + "/").c_str());
    ASSERT_EQ(0, request->Begin());
    ASSERT_TRUE(WaitUntilDone(*request, 30));
    EXPECT_EQ(kWebErrorCannotConnectToHost, request->GetError());
    EXPECT_EQ(ZolvaWebRequest::kStateNetworkError, request->GetState());
}

namespace
{
    // A request to the end; the handler (when given) is attached and stays readable.
    struct FinishedRequest
    {
        int64_t code = -1;
        int state = 0;
        size_t exchanges = 0;
        double seconds = 0;
    };
    // The results are copied out because the request is gone when this returns. The caller keeps
    // its own reference to the handler, reads the body afterwards and then releases it.
    FinishedRequest RunToTheEnd(const core::string& url, DownloadHandler* handler = nullptr, uint64_t timeoutMs = 0)
    {
        FinishedRequest f;
        Held<ZolvaWebRequest> request(ZolvaWebRequest::Create());
        request->SetUrl(url);
        request->SetTimeout(timeoutMs);
        if (handler != nullptr)
            request->SetDownloadHandler(handler);
        // Taken before Begin from a clock that never runs backwards, so the measured time covers
        // the whole request and can be compared with a time-out.
        const auto begin = std::chrono::steady_clock::now();
        // The checks here are of the non-fatal kind, since gtest's fatal ones need a function that
        // returns void.
        EXPECT_EQ(0, request->Begin());
        EXPECT_TRUE(WaitUntilDone(*request, 30)) << url.c_str();
        f.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        f.code = request->GetError();
        f.state = request->GetState();
        f.exchanges = request->GetResponseCount();
        return f;
    }

    core::string WithByte(const std::string& before, char byte, const std::string& after)
    {
        // Text and length are passed on together so that a zero byte survives; built from a plain
        // C string, the URL would end at that byte.
        const std::string text = before + byte + after;
        return core::string(text.data(), text.size());
    }
}

// Whatever its source, a URL with a control byte is refused by the request before any transport
// sees it (a local one too); a space is no control byte and goes percent-encoded.
TEST_F(LoopbackDownloadTest, AUrlWithAControlByteIsRefusedBeforeConnecting)
{
    loopback::ScriptedServer server(false);
    server.Route("/a%20b", {loopback::Status(200, "spaced")});
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    TemporaryFolder folder;
    const std::string file = folder.WriteFile("f.txt", "local");
    struct Case
    {
        core::string url;
        const char* message;
    } cases[] = {
        {WithByte(base + "/landed", '\r', "\nX-Injected: 1"), "the control byte 0x0D at offset"},
        {WithByte(base + "/a", '\n', "b"), "the control byte 0x0A at offset"},
        {WithByte(base + "/a", '\0', "b"), "the control byte 0x00 at offset"},
        {WithByte(base + "/?q=", '\t', ""), "the control byte 0x09 at offset"},
        {WithByte(base + "/", '\x7f', ""), "the control byte 0x7F at offset"},
        {WithByte("http://127.0.0.1", '\r', ":" + std::to_string(server.Port()) + "/"), "the control byte 0x0D at offset 16"},
        {WithByte("file://" + file, '\n', ""), "the control byte 0x0A at offset"},
    };
    for (const Case& c : cases)
    {
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains(std::string("ZolvaWebRequest refused the URL: it holds ") + c.message));
        const FinishedRequest f = RunToTheEnd(c.url);
        EXPECT_EQ(kWebErrorMalformattedUrl, f.code) << c.message;
        EXPECT_EQ(ZolvaWebRequest::kStateNetworkError, f.state);
        EXPECT_EQ(0u, f.exchanges) << "no exchange began";
    }
    {
        // The custom method starts the request line as well: a token only.
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("ZolvaWebRequest refused the method: a custom method is a token"));
        Held<ZolvaWebRequest> request(ZolvaWebRequest::Create());
        request->SetUrl((base + "/").c_str());
        // An HTTP token has no spaces or line breaks. Written out as it stands, this text would
        // finish the request line early and add a header line of its own.
        request->SetCustomMethod("GET /x HTTP/1.1\r\nX-Injected: 1\r\nX-Tail:");
        ASSERT_EQ(0, request->Begin());
        ASSERT_TRUE(WaitUntilDone(*request, 30));
        EXPECT_EQ(kWebErrorInvalidMethod, request->GetError());
    }
    // Seven URLs and one method have been refused by now, and the server has not seen a single
    // request.
    EXPECT_EQ(0u, server.Count());

    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create(nullptr);
    LogCapture log;
    // The buffer is still held by the test after the run, so its text can be read before the
    // Release.
    const FinishedRequest spaced = RunToTheEnd((base + "/a b").c_str(), buffer);
    EXPECT_EQ(0, spaced.code);
    EXPECT_EQ("spaced", BufferText(buffer));
    buffer->Release();
    ASSERT_EQ(1u, server.Count());
    // The space is encoded exactly once on its way to the server.
    EXPECT_EQ("/a%20b", server.Log()[0].target);
}

namespace
{
    // The resolver is a plain function pointer without a context argument, so the URL it should
    // answer is handed over through this variable.
    core::string gRedirectResolvedTo;
    core::string ResolveToTheScriptedUrl(const char*, const char*) { return gRedirectResolvedTo; }
}

// A Location with a control byte is never followed: a lone LF, CR or a NUL makes the head
// malformed in the HTTP client (so the Location never reaches the request), a tab passes the head
// and the request refuses the redirect; so does a URL the resolver made with one. Either way one
// request reached the server and the second was never sent.
TEST_F(LoopbackDownloadTest, ARedirectWhoseLocationHoldsAControlByteIsRefused)
{
    // The row with the zero byte gives its length of 9 outright: seven characters of "/landed",
    // the zero and the X. Without it the text would end at the zero and the Location would be a
    // valid one.
    struct Case
    {
        std::string location;
        int64_t code;
        const char* message;
        const char* resolvedTo;   // a resolver of the test's: the URL it answers
    } cases[] = {
        {"/landed\nX-Injected: by-server", kWebErrorUnknown, "The response's head holds a line feed without a carriage return", nullptr},
        {"/landed\rX-Injected: by-server", kWebErrorUnknown, "The response's head holds a carriage return without a line feed", nullptr},
        {std::string("/landed\0X", 9), kWebErrorUnknown, "The response's head holds the control byte 0x00", nullptr},
        {"/landed\tX-Injected: by-server", kWebErrorInvalidRedirect,
         "ZolvaWebRequest redirect refused: the Location holds the control byte 0x09 at offset", nullptr},
        {"/landed", kWebErrorInvalidRedirect, "ZolvaWebRequest redirect refused: the redirected URL holds the control byte 0x0A", "http://127.0.0.1:1/x\ny"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> targets;
        std::mutex targetsLock;
        loopback::Server server([&](loopback::ServerConnection& connection) {
            const std::string head = connection.ReadHead();
            {
                std::lock_guard<std::mutex> l(targetsLock);
                // Only the request line is kept, which is enough to tell the first request from
                // one that followed the Location.
                targets.push_back(head.substr(0, head.find("\r\n")));
            }
            // The server answers every request with the same redirect, so a Location that was
            // followed back to it would show up as a second entry in the targets.
            connection.Write("HTTP/1.1 302 Found\r\nLocation: " + c.location + "\r\nContent-Length: 0\r\n\r\n");
        });
        if (c.resolvedTo != nullptr)
        {
            // The answer is stored before the resolver is installed, so a redirect cannot meet the
            // new resolver with an old URL.
            gRedirectResolvedTo = c.resolvedTo;
            SetWebRequestRedirectResolver(&ResolveToTheScriptedUrl);
        }
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains(c.message));
        const FinishedRequest f = RunToTheEnd(("http://127.0.0.1:" + std::to_string(server.Port()) + "/start").c_str());
        // The resolver applies beyond this one request, so it is removed right after the run;
        // otherwise the later cases and tests would be sent to the scripted URL.
        SetWebRequestRedirectResolver(nullptr);
        EXPECT_EQ(c.code, f.code) << c.message;
        EXPECT_EQ(ZolvaWebRequest::kStateNetworkError, f.state) << c.message;
        // The exchange that brought the bad Location counts, even when its head was malformed.
        EXPECT_EQ(1u, f.exchanges) << c.message;
        std::lock_guard<std::mutex> l(targetsLock);
        EXPECT_EQ((std::vector<std::string>{"GET /start HTTP/1.1"}), targets) << c.message;
    }
}

// A body past the buffer's limit fails with 13 and its message, the buffer never holding more than
// the limit, with a length or without, from a server or a file; exactly the limit passes. The
// transfer stops there: the server is not read to its end.
TEST_F(LoopbackDownloadTest, ABodyPastTheBufferLimitFails)
{
    // 256 * 1024 is 262144, so one byte more gives the 262145 that the messages below name.
    constexpr uint64_t kLimit = 256 * 1024;
    constexpr uint64_t kHuge = uint64_t(64) << 20;
    loopback::ScriptedServer server(false);
    // The sized routes state their length and are judged at the announcement. The chunked ones
    // state none, so it is the arriving bytes that run into the limit.
    auto route = [&](const std::string& path, uint64_t bytes, bool chunked) {
        loopback::Reply r;
        r.fillerBytes = bytes;
        r.chunked = chunked;
        server.Route(path, {r});
    };
    route("/sized/at", kLimit, false);
    route("/sized/past", kLimit + 1, false);
    route("/chunked/at", kLimit, true);
    route("/chunked/past", kLimit + 1, true);
    route("/chunked/huge", kHuge, true);
    TemporaryFolder folder;
    const std::string base = "http://127.0.0.1:" + std::to_string(server.Port());
    struct Case
    {
        std::string url;
        // The huge chunked row leaves out the byte count, since the size at which it passes the
        // limit depends on how the data is split on arrival. The file rows behave like the sized
        // ones, as a file's length is known before it is read.
        const char* message;   // null: passes
    } cases[] = {
        {base + "/sized/at", nullptr},
        {base + "/sized/past", "the response announces 262145 bytes, more than the buffer's limit of 262144 bytes"},
        {base + "/chunked/at", nullptr},
        {base + "/chunked/past", "the response body passes 262145 bytes, more than the buffer's limit of 262144 bytes"},
        {base + "/chunked/huge", "more than the buffer's limit of 262144 bytes"},
        {"file://" + folder.WriteFile("at.bin", std::string(kLimit, 'f')), nullptr},
        {"file://" + folder.WriteFile("past.bin", std::string(kLimit + 1, 'f')), "the response announces 262145 bytes"},
    };
    for (const Case& c : cases)
    {
        DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create(nullptr);
        // The limit has to be set before the run, because it is applied when the length is
        // announced and again as data arrives.
        buffer->SetMaxBytes(kLimit);
        LogCapture log;
        if (c.message != nullptr)
            log.Expect(LogExpectation().Type(kLogTypeError).MessageContains(c.message));
        const FinishedRequest f = RunToTheEnd(c.url.c_str(), buffer);
        if (c.message == nullptr)
        {
            EXPECT_EQ(0, f.code) << c.url;
            EXPECT_EQ(kLimit, buffer->GetDataSize()) << c.url;
        }
        else
        {
            EXPECT_EQ(kWebErrorOutOfMemory, f.code) << c.url;
            EXPECT_EQ(ZolvaWebRequest::kStateNetworkError, f.state) << c.url;
            // An upper bound, not an exact size: a refused announcement leaves the buffer empty,
            // while a chunked body may have stored a part before it was stopped.
            EXPECT_LE(buffer->GetDataSize(), kLimit) << c.url;
        }
        // The handler's one allocation is its capacity, which never shrinks: its peak.
        EXPECT_LE(buffer->GetDataCapacity(), kLimit + 64 * 1024) << c.url;
        buffer->Release();
    }
    // The server has to be idle before its counter is read, or bytes still being sent would be
    // missing from the comparison.
    EXPECT_TRUE(server.WaitUntilIdle(10));
    // The bound is 32 MiB. The four smaller replies add about 1 MiB together, and the rest leaves
    // room for what the sockets take in before the server notices that the client has gone.
    EXPECT_LT(server.FillerBytesSent(), kHuge / 2) << "the huge body was read to its end";
}

// Without a time-out of its own a request has the connection's total limit; with one, the
// transport's own check ends it (code 14) at the first callback past it. A trickle never lets the
// idle limit fire, and without either limit it completes.
TEST_F(LoopbackDownloadTest, ATrickleEndsAtTheTotalLimit)
{
    // Read by the server's handler and written by the test, hence atomic. It is declared before
    // the server so that it outlives the handler.
    std::atomic<bool> stop{false};
    loopback::Server server([&](loopback::ServerConnection& c) {
        c.ReadHead();
        // The announced 25 bytes match the 25 writes below, so the body is complete only if the
        // trickle runs to its end.
        c.Write("HTTP/1.1 200 OK\r\nContent-Length: 25\r\n\r\n");
        for (int i = 0; i < 25 && !stop; ++i)   // 2.5 s in all
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            // A failed write means that the client has left, as it does after a time-out, and the
            // rest of the trickle is not waited for.
            if (!c.Write("t"))
                break;
        }
    });
    const std::string url = "http://127.0.0.1:" + std::to_string(server.Port()) + "/trickle";
    // The trickle needs 2.5 seconds, so both limits of 1 second fall well inside it. With a byte
    // about every 100 ms, the transport's own check gets a callback soon after its limit has
    // passed.
    struct Case
    {
        double defaultTotal;   // 0: the default
        uint64_t timeoutMs;
        int64_t code;
        double limit;
    } cases[] = {
        {0, 0, 0, 0},
        {1.0, 0, kWebErrorTimeout, 1.0},
        {0, 1000, kWebErrorTimeout, 1.0},
    };
    // Makes sure that no other test has left a changed total limit behind, as the first row
    // depends on the default.
    EXPECT_EQ(kDefaultWebTotalTimeoutSeconds, GetDefaultWebTotalTimeoutSeconds());
    for (const Case& c : cases)
    {
        SetDefaultWebTotalTimeoutSeconds(c.defaultTotal);
        DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create(nullptr);
        LogCapture log;
        const FinishedRequest f = RunToTheEnd(url.c_str(), buffer, c.timeoutMs);
        // The total limit is a global default, so it is restored straight after the run; 0 selects
        // the built-in value again.
        SetDefaultWebTotalTimeoutSeconds(0);
        EXPECT_EQ(c.code, f.code) << c.defaultTotal << " " << c.timeoutMs;
        if (c.code == 0)
            EXPECT_EQ(std::string(25, 't'), BufferText(buffer));
        else
        {
            EXPECT_EQ(ZolvaWebRequest::kStateNetworkError, f.state);
            EXPECT_GE(f.seconds, c.limit);
            // The upper bound of 2.0 seconds also lies below the 2.5 of the full trickle, so an
            // ending in time cannot be the body running out.
            EXPECT_LT(f.seconds, c.limit + 1.0) << "within a second of the limit";
            EXPECT_LT(buffer->GetDataSize(), 25u);
        }
        buffer->Release();
    }
    EXPECT_EQ(kDefaultWebTotalTimeoutSeconds, GetDefaultWebTotalTimeoutSeconds());
    // Tells a handler that is still sending to leave its loop, so the server's destruction at the
    // end of the scope need not wait for the remaining bytes.
    stop = true;
}
