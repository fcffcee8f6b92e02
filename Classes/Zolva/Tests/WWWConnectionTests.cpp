/*
 * Runs web connections against a small loopback server and checks what they report to the engine's
 * transport. Each callback of the transport is recorded as a line of text, and a test compares the
 * whole list, so a missing, extra or misplaced callback fails it. A helper creates a connection,
 * starts it, waits for its end and destroys it before it returns the record. The record lives in
 * the fixture and grows from one request to the next, so a test that makes several must clear it
 * in between.
 */
#include "Classes/Zolva/WWWConnection.h"
#include "Platform/HTTP/Tests/LoopbackServer.h"
#include "Platform/Notifications/PlatformNotification.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <mutex>

namespace
{
    // The engine transport's side, recorded: one event line per callback.
    struct RecordingTransport
    {
        // Held while an event is added, while body bytes are appended and while Run() copies the
        // events. It is not recursive, so code that already holds it must not call Add().
        std::mutex mutex;
        std::vector<std::string> events;
        std::string body;
        std::string upload;
        // Moves on only when the transport is told how many bytes were consumed. Asking for a
        // chunk twice without consuming it gives the same bytes again.
        size_t uploadOffset = 0;
        unsigned lastChunk = 0;
        // The answer of the certificate callback: 0 turns the server down, 1 lets the request go
        // on.
        int acceptCertificate = 0;
        std::vector<unsigned char> certificate;
        // Stays at -1 until body data arrives, so a test can tell a missing data callback from a
        // reported length.
        int64_t dataExpected = -1;

        void Add(std::string e)
        {
            std::lock_guard<std::mutex> lock(mutex);
            events.push_back(std::move(e));
        }
    };

    // The user pointer is the address given to CreateWebConnection, which in these tests is the
    // fixture's transport.
    RecordingTransport& Rec(void* udata) { return *static_cast<RecordingTransport*>(udata); }

    // The lambdas are matched to the struct's members by position, so their order has to follow
    // its declaration.
    const WebRequestTransportCallbacks kRecordingCallbacks = {
        [](void* u, int status) { Rec(u).Add("status " + std::to_string(status)); },
        [](void* u, const char* n, const char* v) {
            // Other headers are left out, so the exact event lists do not depend on what else a
            // response carries, such as Content-Length.
            if (std::string(n) == "Location" || std::string(n) == "X-Test")
                Rec(u).Add(std::string("header ") + n + ": " + v);
        },
        [](void* u, int64_t expected) { Rec(u).Add("headers done " + std::to_string(expected)); },
        [](void* u, const void* p, int n, int64_t expected) {
            // Body data adds no event, since the number of pieces it arrives in is not fixed; only
            // the joined bytes are compared. The lock is taken here directly because Add() is not
            // used.
            std::lock_guard<std::mutex> lock(Rec(u).mutex);
            Rec(u).body.append(static_cast<const char*>(p), size_t(n));
            Rec(u).dataExpected = expected;
        },
        [](void* u, int code) { Rec(u).Add("error " + std::to_string(code)); return 0; },
        [](void* u) { Rec(u).Add("finished"); },
        [](void* u, unsigned total) { Rec(u).Add("sent " + std::to_string(total)); },
        [](void* u, const void* der, unsigned n) {
            Rec(u).certificate.assign(static_cast<const unsigned char*>(der), static_cast<const unsigned char*>(der) + n);
            Rec(u).Add("certificate");
            return Rec(u).acceptCertificate;
        },
        [](void* u, unsigned* size) -> const void* {
            RecordingTransport& r = Rec(u);
            // The size goes in as the room available and comes out as the bytes offered. With 1024
            // bytes to send, the first call offers 1024. Once they are consumed nothing is left,
            // so the next call gives size 0 and a null pointer, which ends the upload.
            const size_t left = r.upload.size() - r.uploadOffset;
            *size = unsigned(std::min<size_t>(*size, left));
            r.lastChunk = *size;
            r.Add("chunk " + std::to_string(*size));
            return *size > 0 ? r.upload.data() + r.uploadOffset : nullptr;
        },
        [](void* u, unsigned n) { Rec(u).uploadOffset += n; },
    };

    class WWWConnectionTest : public ::testing::Test
    {
    protected:
        void SetUp() override { SetWebRequestTransportCallbacks(&kRecordingCallbacks); }
        void TearDown() override { SetWebRequestTransportCallbacks(nullptr); }

        // Runs one request to the end and returns the recorded events.
        std::vector<std::string> Run(const std::string& url, const char* method = "GET", zplatform::PlatformDictionary* headers = nullptr,
                                     const void* data = nullptr, unsigned length = 0, uint64_t timeout = ~uint64_t(0), int wantCertificate = 0)
        {
            void* c = CreateWebConnection(&transport, method, headers, url.c_str());
            StartWebConnection(c, data, length, timeout, wantCertificate);
            // An EXPECT, because an ASSERT cannot be used in a function that returns a value, and
            // because the connection must be destroyed even after a timeout.
            EXPECT_TRUE(static_cast<ZolvaWWWConnectionDelegate*>(c)->WaitUntilDone(30));
            DestroyWebConnection(c);
            std::lock_guard<std::mutex> lock(transport.mutex);
            return transport.events;
        }
        RecordingTransport transport;
    };

    using Events = std::vector<std::string>;
    std::string Base(const loopback::Server& s, const char* scheme = "http", const char* host = "127.0.0.1")
    {
        return std::string(scheme) + "://" + host + ":" + std::to_string(s.Port());
    }
}

TEST_F(WWWConnectionTest, AResponseReachesTheTransportInOrder)
{
    std::string head;
    // The request head is kept, so the test can check that the client's own header really went
    // over the wire.
    loopback::Server s([&](loopback::ServerConnection& c) {
        head = c.ReadHead();
        c.Write("HTTP/1.1 200 OK\r\nX-Test: 1\r\nContent-Length: 5\r\n\r\nhello");
    });
    zplatform::PlatformDictionary* headers = zplatform::PlatformDictionary::Create(1);
    headers->SetString("X-Client", "zolva");
    LogCapture log;
    const Events events = Run(Base(s) + "/get", "GET", headers);
    // Released only after Run() has returned, so the dictionary is there for the whole request.
    headers->Release();
    EXPECT_EQ((Events{"status 200", "header X-Test: 1", "headers done 5", "finished"}), events);
    EXPECT_EQ("hello", transport.body);
    EXPECT_NE(std::string::npos, head.find("X-Client: zolva"));
    EXPECT_EQ(1u, log.Count(LogExpectation().MessageContains("You are using download over http.")));
}

TEST_F(WWWConnectionTest, ARedirectIsReportedWithAnAbsoluteLocationAndNoFinish)
{
    loopback::Server s([&](loopback::ServerConnection& c) {
        c.ReadHead();
        // "next" is relative to /dir/old and must be reported as /dir/next on the same host. The
        // four body bytes are dropped: the expected length is given as 0, no data arrives and no
        // finish follows.
        c.Write("HTTP/1.1 301 Moved Permanently\r\nLocation: next\r\nContent-Length: 4\r\n\r\nmove");
    });
    LogCapture log;
    const Events events = Run(Base(s) + "/dir/old");
    EXPECT_EQ((Events{"status 301", "header Location: " + Base(s) + "/dir/next", "headers done 0"}), events);
    EXPECT_EQ("", transport.body);
}

TEST_F(WWWConnectionTest, UserInformationLeavesTheUrlAndAnswersTheChallenge)
{
    int attempts = 0;
    loopback::Server s([&](loopback::ServerConnection& c) {
        const std::string head = c.ReadHead();
        ++attempts;
        if (head.find("Authorization: Basic dTpw") != std::string::npos)   // "u:p"
            c.Write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok");
        else
            c.Write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"x\"\r\nContent-Length: 0\r\n\r\n");
    });
    LogCapture log;
    const std::string withUser = "http://u:p@127.0.0.1:" + std::to_string(s.Port()) + "/a?q=1";
    // This connection is not started; it only shows how the URL is split into a clean address, a
    // user and a password.
    ZolvaWWWConnectionDelegate probe(withUser, nullptr);
    EXPECT_EQ(Base(s) + "/a?q=1", probe.url());
    EXPECT_EQ("u", probe.user());
    EXPECT_EQ("p", probe.password());
    EXPECT_EQ((Events{"status 200", "headers done 2", "finished"}), Run(withUser));
    // The first request goes out without credentials and gets the 401, the second one answers it.
    // The 401 stays out of the events, so the transport sees a single response.
    EXPECT_EQ(2, attempts);
}

TEST_F(WWWConnectionTest, AStreamedPayloadOfExactly1024BytesEndsWithAnEmptyChunk)
{
    std::string received;
    loopback::Server s([&](loopback::ServerConnection& c) {
        c.ReadHead();
        received = c.ReadChunkedBody();
        c.Write("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n");
    });
    transport.upload.assign(1024, 'u');
    LogCapture log;
    // A null data pointer with a length of 1024 makes the connection fetch the payload through the
    // chunk callbacks. A full chunk cannot show that it was the last, so one more is asked for and
    // comes back empty before the response is read.
    const Events events = Run(Base(s) + "/up", "POST", nullptr, nullptr, 1024);
    EXPECT_EQ(transport.upload, received);
    EXPECT_EQ((Events{"chunk 1024", "sent 1024", "chunk 0", "status 200", "headers done 0", "finished"}), events);
}

TEST_F(WWWConnectionTest, ErrorsAreFollowedByTheFinishAndCancelSilencesEverything)
{
    loopback::Server s([&](loopback::ServerConnection& c) {
        c.ReadHead();
        c.Write("nonsense\r\n\r\n");
    });
    LogCapture log;
    // A reply that is not HTTP gives an error and then a finish, with no status or header event
    // before them.
    EXPECT_EQ((Events{"error -1011", "finished"}), Run(Base(s) + "/"));
    transport.events.clear();
    EXPECT_EQ((Events{"error -1002", "finished"}), Run(""));   // a null or empty URL

    transport.events.clear();
    void* c = CreateWebConnection(&transport, "GET", nullptr, (Base(s) + "/").c_str());
    CancelWebConnection(c);
    StartWebConnection(c, nullptr, 0, 5, 0);   // a cancel before the start: nothing starts
    // The wait must succeed even though nothing was started, so a caller waiting on a cancelled
    // connection is not held up.
    EXPECT_TRUE(static_cast<ZolvaWWWConnectionDelegate*>(c)->WaitUntilDone(5));
    DestroyWebConnection(c);
    EXPECT_TRUE(transport.events.empty());
}

TEST_F(WWWConnectionTest, TheCertificateHandlerDecidesAboutAnUntrustedServer)
{
    loopback::Server s(
        [&](loopback::ServerConnection& c) {
            c.ReadHead();
            c.Write("HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nyes");
        },
        true);
    // The handler sees the certificate in both rounds, and its answer decides the rest: 0 ends in
    // error -1012 with no status, 1 lets the response through.
    for (int accept : {0, 1})
    {
        transport.events.clear();
        transport.body.clear();
        transport.acceptCertificate = accept;
        const Events events = Run(Base(s, "https", "localhost") + "/", "GET", nullptr, nullptr, 0, 10, 1);
        const Events expected = accept ? Events{"certificate", "status 200", "headers done 3", "finished"}
                                       : Events{"certificate", "error -1012", "finished"};
        EXPECT_EQ(expected, events);
        EXPECT_EQ(s.CertificateDer(), transport.certificate);
    }
    transport.events.clear();
    // With the last argument at 0 the handler is not asked. No "certificate" event appears, and
    // the error is -1202 in place of -1012.
    EXPECT_EQ((Events{"error -1202", "finished"}), Run(Base(s, "https", "localhost") + "/", "GET", nullptr, nullptr, 0, 10, 0));
}

// The expected length is 64-bit all the way: a length of 2^31 or more is not clamped.
TEST_F(WWWConnectionTest, ALengthOf2GiBOrMoreReachesTheTransportWhole)
{
    // The first length, 2147483647, is the largest signed 32-bit value and the second is one more.
    // The third, 5368709120, does not fit in 32 unsigned bits either.
    for (const int64_t length : {int64_t(0x7fffffff), int64_t(0x80000000), int64_t(5) << 30})
    {
        loopback::Server s([&](loopback::ServerConnection& c) {
            c.ReadHead();
            c.Write("HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) + "\r\n\r\nfive!");   // then the close
        });
        transport.events.clear();
        transport.body.clear();
        LogCapture log;
        const Events events = Run(Base(s) + "/big");
        // Five bytes arrive where billions were announced, so the close counts as error -1005. The
        // bytes received before it are still delivered, together with the full expected length.
        EXPECT_EQ((Events{"status 200", "headers done " + std::to_string(length), "error -1005", "finished"}), events);
        EXPECT_EQ("five!", transport.body);
        EXPECT_EQ(length, transport.dataExpected);
    }
}
