// The request's step chain over the file transport and over a scripted transport: local fetches,
// refusals, aborts, redirect rules, the pause and resume of the chain, main-thread completion.

#include "Modules/ZolvaWebRequest/Public/Tests/WebRequestTestSupport.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>

using namespace webtests;

namespace
{
    class WebRequestCoreTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite() { EnsureWebRequestSystem(); }

        std::string FileUrl(const std::string& name, const std::string& bytes)
        {
            return "file://" + m_Folder.WriteFile(name, bytes);
        }

        TemporaryFolder m_Folder;
    };

    // Takes at most half of what it is offered.
    class GreedyLimitHandler : public DownloadHandlerBuffer
    {
    public:
        uint32_t OnReceiveData(const void* data, uint32_t length) override
        {
            return DownloadHandlerBuffer::OnReceiveData(data, length / 2);
        }
        // Reached from Abort (the caller's thread) and from the chain's end (a job thread).
        void OnAbort() override { aborts.fetch_add(1); }
        std::atomic<int> aborts{0};
    };

    // Completes its content only on the main thread.
    class MainThreadHandler : public DownloadHandlerBuffer
    {
    public:
        bool NeedsMainThreadCompletion() override { return true; }
        void OnCompleteContent() override
        {
            completedOnMainThread = IsWebRequestMainThread();
            DownloadHandlerBuffer::OnCompleteContent();
        }
        bool completedOnMainThread = false;
    };

    std::string Pattern(size_t n)
    {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i)
            s[i] = char('a' + (i * 7) % 26);
        return s;
    }
}

TEST_F(WebRequestCoreTest, LocalUrlsAndTheirPaths)
{
    struct Case { const char* url; bool local; const char* path; };
    const Case cases[] = {
        {"file:///data/a.bundle", true, "/data/a.bundle"},
        {"FILE:///data/a.bundle", true, "/data/a.bundle"},
        {"file://localhost/data/a", true, "/data/a"},
        {"file://LOCALHOST/data/a", true, "/data/a"},
        {"file://127.0.0.1/data/a", true, "/data/a"},
        {"file:////data/a", false, "//data/a"},
        {"file://otherhost/data/a", false, "otherhost/data/a"},
        {"http://localhost/data/a", false, "http://localhost/data/a"},
        {"file:/data", false, "file:/data"},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(c.local, IsLocalUrl(c.url)) << c.url;
        EXPECT_STREQ(c.path, LocalPathFromUrl(c.url).c_str()) << c.url;
    }
}

TEST_F(WebRequestCoreTest, AFileIsFetchedIntoABufferInChunks)
{
    const std::string bytes = Pattern(100000);
    Held<ZolvaWebRequest> request(ZolvaWebRequest::Create());
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create(nullptr);
    ASSERT_EQ(0, request->SetUrl(FileUrl("data.bin", bytes).c_str()));
    ASSERT_EQ(0, request->SetDownloadHandler(buffer));
    EXPECT_EQ(2, buffer->GetRefCount());
    buffer->Release();
    EXPECT_TRUE(request->IsModifiable());
    ASSERT_EQ(0, request->Begin());
    EXPECT_FALSE(request->IsModifiable());
    ASSERT_TRUE(WaitUntilDone(*request));
    EXPECT_EQ(ZolvaWebRequest::kStateDone, request->GetState());
    EXPECT_EQ(0, request->GetError());
    EXPECT_EQ(200u, request->GetResponseCode());
    EXPECT_EQ(bytes, BufferText(request->GetDownloadHandler()));
    // One reservation of the file's size: the data landed in one allocation.
    EXPECT_EQ(bytes.size(), request->GetDownloadHandler()->GetDataCapacity());
    EXPECT_TRUE(request->GetDownloadHandler()->IsDone());
    EXPECT_FLOAT_EQ(1.0f, request->GetDownloadProgress());
    EXPECT_EQ(bytes.size(), request->GetDownloadedBytes());
    EXPECT_NE(nullptr, request->GetRequestHeaders().GetValue("X-Zolva-Version"));
    EXPECT_EQ(nullptr, request->GetRequestHeaders().GetValue("Content-Type"));
    EXPECT_EQ(1, request->GetRefCount());  // the chain let go exactly once
}

TEST_F(WebRequestCoreTest, LocalFailuresEndWithTheirCodesAndStates)
{
    struct Case { const char* what; int method; bool exists; const char* content; int64_t code; int state; uint64_t response; };
    const Case cases[] = {
        {"missing file", kWebRequestMethodGet, false, "", kWebErrorGenericHttpError, ZolvaWebRequest::kStateHttpError, 404},
        {"POST", kWebRequestMethodPost, true, "x", kWebErrorInvalidMethod, ZolvaWebRequest::kStateNetworkError, 0},
        {"HEAD", kWebRequestMethodHead, true, "x", kWebErrorInvalidMethod, ZolvaWebRequest::kStateNetworkError, 0},
        {"empty file", kWebRequestMethodGet, true, "", kWebErrorOK, ZolvaWebRequest::kStateDone, 200},
    };
    for (const Case& c : cases)
    {
        Held<ZolvaWebRequest> request(ZolvaWebRequest::Create());
        const std::string url = c.exists ? FileUrl("f.txt", c.content) : "file://" + (m_Folder / "absent.txt");
        request->SetUrl(url.c_str());
        request->SetMethod(c.method);
        DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create(nullptr);
        request->SetDownloadHandler(buffer);
        buffer->Release();
        ASSERT_EQ(0, request->Begin()) << c.what;
        ASSERT_TRUE(WaitUntilDone(*request)) << c.what;
        EXPECT_EQ(c.code, request->GetError()) << c.what;
        EXPECT_EQ(c.state, request->GetState()) << c.what;
        EXPECT_EQ(c.response, request->GetResponseCode()) << c.what;
        EXPECT_EQ(0u, request->GetDownloadHandler()->GetDataSize()) << c.what;
    }
}

TEST_F(WebRequestCoreTest, AHandlerTakingLessStopsTheTransferWithAbort)
{
    Held<ZolvaWebRequest> request(ZolvaWebRequest::Create());
    GreedyLimitHandler* handler = ZOLVA_NEW(GreedyLimitHandler, kMemWebRequest)();
    request->SetUrl(FileUrl("big.bin", Pattern(3 * 32768)).c_str());
    request->SetDownloadHandler(handler);
    handler->Release();
    ASSERT_EQ(0, request->Begin());
    ASSERT_TRUE(WaitUntilDone(*request));
    EXPECT_EQ(kWebErrorAborted, request->GetError());
    EXPECT_EQ(ZolvaWebRequest::kStateNetworkError, request->GetState());
    EXPECT_EQ(16384u, handler->GetDataSize());
    EXPECT_EQ(1, handler->aborts.load());
}

TEST_F(WebRequestCoreTest, ARequestIsSentOnceAndFrozenAfterwards)
{
    Held<ZolvaWebRequest> request(ZolvaWebRequest::Create());
    const std::string url = FileUrl("a.txt", "abc");
    request->SetUrl(url.c_str());
    ASSERT_EQ(0, request->Begin());
    EXPECT_EQ(kWebErrorAlreadySent, request->Begin());
    ASSERT_TRUE(WaitUntilDone(*request));
    EXPECT_EQ(kWebErrorCannotModifyRequest, request->SetUrl("file:///elsewhere"));
    EXPECT_STREQ(url.c_str(), request->GetUrl().c_str());
    EXPECT_EQ(kWebErrorCannotModifyRequest, request->SetMethod(kWebRequestMethodPost));
    EXPECT_EQ(kWebErrorCannotModifyRequest, request->SetCustomMethod("PATCH"));
    EXPECT_EQ(kWebErrorCannotModifyRequest, request->SetChunked(true));
    EXPECT_EQ(kWebErrorCannotModifyRequest, request->SetRequestHeader("X-A", "b"));
    EXPECT_EQ(kWebErrorCannotModifyRequest, request->SetDownloadHandler(nullptr));
    EXPECT_EQ(kWebErrorCannotModifyRequest, request->SetUploadHandler(nullptr));
    EXPECT_EQ(kWebRequestMethodGet, request->GetMethod());
    EXPECT_EQ(nullptr, request->GetRequestHeaders().GetValue("X-A"));
    EXPECT_EQ(kWebErrorAlreadySent, request->Begin());
}

TEST_F(WebRequestCoreTest, AbortBeforeAndAfterSending)
{
    {
        Held<ZolvaWebRequest> request(ZolvaWebRequest::Create());
        GreedyLimitHandler* handler = ZOLVA_NEW(GreedyLimitHandler, kMemWebRequest)();
        request->SetDownloadHandler(handler);
        handler->Release();
        request->SetUrl(FileUrl("a.txt", "abc").c_str());
        request->Abort();
        EXPECT_EQ(1, handler->aborts.load());
        request->Abort();  // the second abort finds 17 already: no second notification
        EXPECT_EQ(1, handler->aborts.load());
        EXPECT_EQ(kWebErrorAborted, request->Begin());
        EXPECT_EQ(ZolvaWebRequest::kStateNetworkError, request->GetState());
    }
    {
        Held<ZolvaWebRequest> request(ZolvaWebRequest::Create());
        request->SetUrl(FileUrl("b.txt", "abc").c_str());
        ASSERT_EQ(0, request->Begin());
        ASSERT_TRUE(WaitUntilDone(*request));
        request->Abort();
        EXPECT_EQ(kWebErrorAborted, request->GetError());
        EXPECT_EQ(ZolvaWebRequest::kStateDone, request->GetState());
    }
    {
        Held<ZolvaWebRequest> request(ZolvaWebRequest::Create());
        request->SetUrl("file:///nonexistent/for/sure");
        ASSERT_EQ(0, request->Begin());
        ASSERT_TRUE(WaitUntilDone(*request));
        request->Abort();
        EXPECT_EQ(kWebErrorGenericHttpError, request->GetError());
    }
}

TEST_F(WebRequestCoreTest, UploadsGetAContentTypeAndEveryRequestTheVersion)
{
    struct Case { const char* handlerType; const char* ownHeader; const char* sent; };
    const Case cases[] = {
        {"", nullptr, "application/octet-stream"},
        {"application/json", nullptr, "application/json"},
        {"application/json", "text/plain", "text/plain"},
        {"application/json", "", ""},
    };
    for (const Case& c : cases)
    {
        TransportScript::Get().Reset({ScriptedReply()});
        Held<ScriptedRequest> request(ScriptedRequest::Create());
        request->SetUrl("http://example.invalid/post");
        request->SetMethod(kWebRequestMethodPost);
        UploadHandlerRaw* upload = ZOLVA_NEW(UploadHandlerRaw, kMemWebRequest)("body", 4);
        upload->SetContentType(c.handlerType);
        request->SetUploadHandler(upload);
        upload->Release();
        if (c.ownHeader != nullptr)
        {
            ASSERT_EQ(0, request->SetRequestHeader("Content-Type", c.ownHeader));
        }
        ASSERT_EQ(0, request->Begin());
        ASSERT_TRUE(WaitUntilDone(*request));
        const std::vector<SeenExchange> seen = TransportScript::Get().Seen();
        ASSERT_EQ(1u, seen.size());
        EXPECT_EQ(c.sent, seen[0].contentType);
        EXPECT_TRUE(seen[0].hadVersion);
        EXPECT_EQ("body", seen[0].body);
    }
}

TEST_F(WebRequestCoreTest, RedirectsChangeMethodAndBodyByStatus)
{
    struct Case { uint64_t status; int secondMethod; bool secondBody; };
    const Case cases[] = {
        {302, kWebRequestMethodGet, false},
        {303, kWebRequestMethodGet, false},
        {307, kWebRequestMethodPost, true},
        {301, kWebRequestMethodPost, false},
        {308, kWebRequestMethodPost, false},
    };
    for (const Case& c : cases)
    {
        ScriptedReply redirect;
        redirect.status = c.status;
        redirect.location = "/next?x=1";
        ScriptedReply final;
        final.body = "done";
        TransportScript::Get().Reset({redirect, final});
        Held<ScriptedRequest> request(ScriptedRequest::Create());
        request->SetUrl("http://example.invalid/start");
        request->SetMethod(kWebRequestMethodPost);
        UploadHandlerRaw* upload = ZOLVA_NEW(UploadHandlerRaw, kMemWebRequest)("payload", 7);
        request->SetUploadHandler(upload);
        upload->Release();
        DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create(nullptr);
        request->SetDownloadHandler(buffer);
        buffer->Release();
        ASSERT_EQ(0, request->Begin());
        ASSERT_TRUE(WaitUntilDone(*request)) << c.status;
        const std::vector<SeenExchange> seen = TransportScript::Get().Seen();
        ASSERT_EQ(2u, seen.size()) << c.status;
        EXPECT_EQ("payload", seen[0].body);
        EXPECT_EQ("http://example.invalid/next?x=1", seen[1].url) << c.status;
        EXPECT_EQ(c.secondMethod, seen[1].method) << c.status;
        EXPECT_EQ(c.secondBody, seen[1].hadUpload) << c.status;
        EXPECT_EQ(c.secondBody ? "payload" : "", seen[1].body) << c.status;
        EXPECT_EQ(0, request->GetError());
        EXPECT_EQ(200u, request->GetResponseCode());
        EXPECT_EQ(2u, request->GetResponseCount());
        EXPECT_EQ(c.status, request->GetResponseStatus(0));
        EXPECT_EQ("done", BufferText(request->GetDownloadHandler()));
        EXPECT_STREQ("http://example.invalid/next?x=1", request->GetUrl().c_str());
    }
}

TEST_F(WebRequestCoreTest, RedirectFailures)
{
    {
        ScriptedReply noLocation;
        noLocation.status = 302;
        TransportScript::Get().Reset({noLocation});
        Held<ScriptedRequest> request(ScriptedRequest::Create());
        request->SetUrl("http://example.invalid/");
        ASSERT_EQ(0, request->Begin());
        ASSERT_TRUE(WaitUntilDone(*request));
        EXPECT_EQ(kWebErrorInvalidRedirect, request->GetError());
        EXPECT_EQ(ZolvaWebRequest::kStateNetworkError, request->GetState());
        EXPECT_EQ(302u, request->GetResponseCode());
    }
    {
        // A redirect loop: 32 redirects are followed, the 33rd fails.
        ScriptedReply loop;
        loop.status = 302;
        loop.location = "http://example.invalid/again";
        TransportScript::Get().Reset({loop});
        Held<ScriptedRequest> request(ScriptedRequest::Create());
        request->SetUrl("http://example.invalid/");
        DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create(nullptr);
        request->SetDownloadHandler(buffer);
        buffer->Release();
        ASSERT_EQ(0, request->Begin());
        ASSERT_TRUE(WaitUntilDone(*request));
        EXPECT_EQ(kWebErrorTooManyRedirects, request->GetError());
        EXPECT_EQ(ZolvaWebRequest::kStateNetworkError, request->GetState());
        EXPECT_EQ(33u, TransportScript::Get().SeenCount());
        EXPECT_EQ(33, request->GetRedirectHelper().m_RedirectCount);
        EXPECT_EQ(302u, request->GetResponseCode());
        EXPECT_EQ(1, request->GetRefCount());
    }
}

TEST_F(WebRequestCoreTest, ARedirectToGetWithoutDownloadHandlerIsReported)
{
    ScriptedReply redirect;
    redirect.status = 303;
    redirect.location = "http://example.invalid/b";
    TransportScript::Get().Reset({redirect, ScriptedReply()});
    LogCapture log;
    Held<ScriptedRequest> request(ScriptedRequest::Create());
    request->SetUrl("http://example.invalid/a");
    ASSERT_EQ(0, request->Begin());
    ASSERT_TRUE(WaitUntilDone(*request));
    EXPECT_EQ(0, request->GetError());
    log.Expect(kLogTypeAssert, "Redirect to http://example.invalid/b expects a GET, but DownloadHandler is not set");
}

TEST_F(WebRequestCoreTest, AnHttpErrorStatusEndsInTheHttpErrorState)
{
    ScriptedReply notFound;
    notFound.status = 404;
    notFound.body = "not here";
    TransportScript::Get().Reset({notFound});
    Held<ScriptedRequest> request(ScriptedRequest::Create());
    request->SetUrl("http://example.invalid/missing");
    DownloadHandlerBuffer* buffer = DownloadHandlerBuffer::Create(nullptr);
    request->SetDownloadHandler(buffer);
    buffer->Release();
    ASSERT_EQ(0, request->Begin());
    ASSERT_TRUE(WaitUntilDone(*request));
    EXPECT_EQ(kWebErrorGenericHttpError, request->GetError());
    EXPECT_EQ(ZolvaWebRequest::kStateHttpError, request->GetState());
    EXPECT_EQ("not here", BufferText(request->GetDownloadHandler()));  // the body still arrives
}

TEST_F(WebRequestCoreTest, AnEndReportedBeforeTheChainPausesIsNeitherLostNorDoubled)
{
    // Reported inside Send, on the step runner's own thread: the runner must go on exactly once.
    ScriptedReply redirect;
    redirect.status = 307;
    redirect.location = "http://example.invalid/b";
    TransportScript::Get().Reset({redirect, ScriptedReply()}, true);
    Held<ScriptedRequest> request(ScriptedRequest::Create());
    request->SetUrl("http://example.invalid/a");
    ASSERT_EQ(0, request->Begin());
    ASSERT_TRUE(WaitUntilDone(*request));
    EXPECT_EQ(0, request->GetError());
    EXPECT_EQ(2u, TransportScript::Get().SeenCount());
    EXPECT_EQ(1, request->GetRefCount());
}

TEST_F(WebRequestCoreTest, AbortDuringAnExchangeEndsItOnce)
{
    ScriptedReply never;
    never.never = true;
    TransportScript::Get().Reset({never});
    Held<ScriptedRequest> request(ScriptedRequest::Create());
    request->SetUrl("http://example.invalid/slow");
    GreedyLimitHandler* handler = ZOLVA_NEW(GreedyLimitHandler, kMemWebRequest)();
    request->SetDownloadHandler(handler);
    handler->Release();
    ASSERT_EQ(0, request->Begin());
    while (TransportScript::Get().SeenCount() == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(request->IsDone());
    request->Abort();
    ASSERT_TRUE(WaitUntilDone(*request));
    EXPECT_EQ(kWebErrorAborted, request->GetError());
    EXPECT_EQ(ZolvaWebRequest::kStateNetworkError, request->GetState());
    EXPECT_EQ(1, TransportScript::Get().Aborts());
    request->Abort();  // a finished request is left alone
    EXPECT_EQ(1, TransportScript::Get().Aborts());
    // Notified by Abort, and again when the chain ends with the error.
    EXPECT_EQ(2, handler->aborts.load());
    EXPECT_EQ(1, request->GetRefCount());
}

TEST_F(WebRequestCoreTest, MainThreadCompletionRunsWhenTheWaiterServesTheMainThread)
{
    Held<ZolvaWebRequest> request(ZolvaWebRequest::Create());
    MainThreadHandler* handler = ZOLVA_NEW(MainThreadHandler, kMemWebRequest)();
    request->SetUrl(FileUrl("m.txt", "main").c_str());
    request->SetDownloadHandler(handler);
    handler->Release();
    ASSERT_EQ(0, request->Begin());
    // Without the main thread the request cannot finish: its completion waits there.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!request->HasPendingMainThreadWork() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(request->HasPendingMainThreadWork());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(request->IsDone());
    // A waiter that only serves this request's own work (no global main-thread jobs) gets it done.
    ASSERT_TRUE(IsWebRequestMainThread());
    while (!request->IsDone() && std::chrono::steady_clock::now() < end)
        request->RunPendingMainThreadWork();
    ASSERT_TRUE(request->IsDone());
    EXPECT_TRUE(handler->completedOnMainThread);
    EXPECT_EQ("main", BufferText(handler));
    EXPECT_FALSE(request->RunPendingMainThreadWork());
    ASSERT_TRUE(WaitUntilDone(*request));  // the queued job finds nothing left and lets go
    EXPECT_EQ(1, request->GetRefCount());
}

namespace
{
    // What the step chains were when a quit handler ran: a quit handler may still be sending.
    int gQuitHandlerStepChains = -1;
    void RecordStepChainsAtQuitHandler() { gQuitHandlerStepChains = g_WebRequestStepChains.load(); }
}

// The player's quit ends every step chain before the tear-down, but only after the quit handlers
// (their last sends) had their turn: an exchange that would never end is aborted, and a completion
// that waits for the main thread is run there.
TEST_F(WebRequestCoreTest, ThePlayerQuitEndsEveryStepChainFirst)
{
    ScriptedReply never;
    never.never = true;
    TransportScript::Get().Reset({never});
    Held<ScriptedRequest> stuck(ScriptedRequest::Create());
    ZolvaWebRequestManager::Get().Register(stuck.p);
    stuck->SetUrl("http://example.invalid/slow");
    ASSERT_EQ(0, stuck->Begin());

    Held<ZolvaWebRequest> waiting(ZolvaWebRequest::Create());
    MainThreadHandler* handler = ZOLVA_NEW(MainThreadHandler, kMemWebRequest)();
    waiting->SetUrl(FileUrl("q.txt", "quit").c_str());
    waiting->SetDownloadHandler(handler);
    handler->Release();
    ZolvaWebRequestAsyncOperation* operation = ZOLVA_NEW(ZolvaWebRequestAsyncOperation, kMemWebRequest)(waiting.p);
    waiting->SetAsyncOperation(operation);
    ASSERT_EQ(0, waiting->Begin());

    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while ((TransportScript::Get().SeenCount() == 0 || !waiting->HasPendingMainThreadWork()) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(2, g_WebRequestStepChains.load());

    // The manager registered its abort first; a quit handler registered now still sees both
    // exchanges running, and so does everything after the quit list.
    GlobalCallbacks::Get().playerQuit.Register(&RecordStepChainsAtQuitHandler);
    GlobalCallbacks::Get().playerQuit.Invoke();
    GlobalCallbacks::Get().playerQuit.Unregister(&RecordStepChainsAtQuitHandler);
    EXPECT_EQ(2, gQuitHandlerStepChains);
    EXPECT_EQ(2, g_WebRequestStepChains.load());
    EXPECT_FALSE(stuck->IsDone());

    GlobalCallbacks::Get().afterPlayerQuit.Invoke();
    EXPECT_EQ(0, g_WebRequestStepChains.load());
    EXPECT_EQ(kWebErrorAborted, stuck->GetError());
    EXPECT_TRUE(stuck->IsDone());
    EXPECT_TRUE(waiting->IsDone());
    EXPECT_TRUE(handler->completedOnMainThread);
    EXPECT_EQ("quit", BufferText(handler));
    // The operation's completion, handed to the main thread by the chain's last step, ran too: it
    // let go of the request.
    EXPECT_EQ(nullptr, operation->GetRequest());
    operation->Release();
    ZolvaWebRequestManager::Get().Unregister(stuck.p);
}

TEST_F(WebRequestCoreTest, NativeRedirectResolution)
{
    struct Case { const char* current; const char* location; const char* next; };
    const Case cases[] = {
        {"http://a.test/x/y?q=1", "https://b.test/z", "https://b.test/z"},
        {"http://a.test/x/y?q=1", "/root", "http://a.test/root"},
        {"http://a.test/x/y?q=1", "sibling", "http://a.test/x/sibling"},
        {"https://a.test", "path", "https://a.test/path"},
        {"https://a.test/x", "//c.test/p", "https://c.test/p"},
        {"http://a.test/x", "", ""},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(c.next, ResolveWebRequestRedirectNatively(c.current, c.location).c_str()) << c.location;
}

TEST_F(WebRequestCoreTest, TheManagerKnowsLiveRequestsOnlyWhenInitialized)
{
    ZolvaWebRequestManager& manager = ZolvaWebRequestManager::Get();
    const size_t before = manager.GetRegisteredCount();
    {
        Held<ZolvaWebRequest> request(ZolvaWebRequest::Create());
        EXPECT_EQ(before + 1, manager.GetRegisteredCount());
    }
    EXPECT_EQ(before, manager.GetRegisteredCount());

    // After shutdown a new request still works but is not registered.
    manager.Shutdown();
    {
        LogCapture log;
        Held<ZolvaWebRequest> unregistered(ZolvaWebRequest::Create());
        EXPECT_EQ(before, manager.GetRegisteredCount());
        log.Expect(kLogTypeError, "Cannot create web request without initializing the system");
    }
    manager.Initialize();
}
