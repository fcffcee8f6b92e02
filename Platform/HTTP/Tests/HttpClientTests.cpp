#include "Platform/HTTP/HttpClient.h"
#include "Platform/HTTP/Tests/LoopbackServer.h"
#include "Platform/Security/Security.h"
#include "Platform/Security/Tests/TestPki.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>
#include <thread>

using loopback::Server;
using loopback::ServerConnection;

namespace
{
    // What a connection reported, collected from the worker threads.
    struct HttpOutcome
    {
        std::mutex mutex;
        int status = 0;
        http::Headers headers;
        uint64_t expected = ~0ull;
        std::string body;
        std::vector<int> errors;
        std::string errorMessage;
        int finished = 0;
        int responses = 0;
        uint64_t sent = 0;
        int certificateCalls = 0;
        std::vector<unsigned char> leaf;

        std::string Header(const std::string& name)
        {
            for (auto& h : headers)
                if (h.first == name)
                    return h.second;
            return "<none>";
        }
    };

    http::Callbacks CollectInto(HttpOutcome& o, bool acceptCertificate = false)
    {
        http::Callbacks c;
        c.response = [&o](int status, const http::Headers& headers, uint64_t expected) {
            std::lock_guard<std::mutex> lock(o.mutex);
            o.status = status;
            o.headers = headers;
            o.expected = expected;
            ++o.responses;
        };
        c.data = [&o](const uint8_t* p, size_t n, uint64_t) {
            std::lock_guard<std::mutex> lock(o.mutex);
            o.body.append(reinterpret_cast<const char*>(p), n);
        };
        c.sentBytes = [&o](uint64_t total) { o.sent = total; };
        c.error = [&o](int code, const std::string& message) {
            std::lock_guard<std::mutex> lock(o.mutex);
            o.errors.push_back(code);
            o.errorMessage = message;
        };
        c.finished = [&o] { ++o.finished; };
        c.validateCertificate = [&o, acceptCertificate](const uint8_t* der, size_t n) {
            ++o.certificateCalls;
            o.leaf.assign(der, der + n);
            return acceptCertificate;
        };
        return c;
    }

    void RunRequest(http::Request request, HttpOutcome& o, bool acceptCertificate = false)
    {
        http::Connection connection(std::move(request), CollectInto(o, acceptCertificate));
        connection.Start();
        ASSERT_TRUE(connection.WaitUntilDone(30));
    }

    std::string Url(const Server& s, const std::string& path, const char* host = "127.0.0.1", const char* scheme = "http")
    {
        return std::string(scheme) + "://" + host + ":" + std::to_string(s.Port()) + path;
    }

    // Serves one fixed response and records the request head.
    struct Canned
    {
        std::string response;
        std::string lastHead;
        std::mutex mutex;
        loopback::Handler Handler()
        {
            return [this](ServerConnection& c) {
                std::string head = c.ReadHead();
                {
                    std::lock_guard<std::mutex> lock(mutex);
                    lastHead = head;
                }
                c.Write(response);
            };
        }
    };
}

TEST(HttpUrl, ParsesAndStripsUserInformation)
{
    http::Url u;
    std::string error;
    ASSERT_TRUE(http::ParseUrl("https://bob:s%40cret@example.org:8443/a/b?x=1&y=2#frag", u, error)) << error;
    EXPECT_EQ("bob", u.user);
    EXPECT_EQ("s@cret", u.password);
    EXPECT_EQ("example.org", u.host);
    EXPECT_EQ(8443, u.EffectivePort());
    EXPECT_EQ("https://example.org:8443/a/b?x=1&y=2#frag", u.WithoutUserInfo());   // the query stays
    ASSERT_TRUE(http::ParseUrl("http://h", u, error));
    EXPECT_EQ("/", u.path);
    EXPECT_EQ(80, u.EffectivePort());
    for (const char* bad : {"ftp://x/", "no-scheme", "http://:80/", "http://h:99999/", "http://h:8x/", "http://[::1/"})
        EXPECT_FALSE(http::ParseUrl(bad, u, error)) << bad;
    ASSERT_TRUE(http::ParseUrl("http://h:81/dir/page?q", u, error));
    EXPECT_EQ("http://h:81/dir/next", http::ResolveLocation(u, "next"));
    EXPECT_EQ("http://h:81/top?z=1", http::ResolveLocation(u, "/top?z=1"));
    EXPECT_EQ("https://o/x", http::ResolveLocation(u, "https://o/x"));
}

// A control byte would reach the request line as it stands: refused wherever it sits, before any
// connection; a space and bytes above 0x7F are sent percent-encoded, as a browser sends them.
TEST(HttpUrl, ControlBytesAreRefusedAndSpacesAreEncoded)
{
    http::Url u;
    std::string error;
    const std::string base = "http://user:pw@example.org:81/dir/page?q=1#frag";
    for (const size_t at : {size_t(7), base.find("@") + 3, base.find("/dir") + 2, base.find("?q") + 2, base.find("#f") + 2, base.size()})
    {
        for (const char control : {'\r', '\n', '\0', '\t', '\x01', '\x1f', '\x7f'})
        {
            std::string bad = base;
            bad.insert(at, 1, control);
            EXPECT_FALSE(http::ParseUrl(bad, u, error)) << "byte " << int(control) << " at " << at;
            EXPECT_NE(std::string::npos, error.find("control byte")) << error;
            EXPECT_EQ(std::string::npos, error.find(control)) << "the message holds the byte itself";
        }
        if (at < base.find("/dir"))
            continue;
        std::string spaced = base;   // 0x20, 0x7E and 0x80 are no control bytes
        spaced.insert(at, " ~\x80");
        EXPECT_TRUE(http::ParseUrl(spaced, u, error)) << at << ": " << error;
    }
    EXPECT_FALSE(http::ParseUrl("http://exa mple.org/", u, error));   // a host never holds a space
    ASSERT_TRUE(http::ParseUrl("http://h/a b/\xC3\xA9~%41?x=a b&y=%20#no part", u, error)) << error;
    EXPECT_EQ("/a%20b/%C3%A9~%41?x=a%20b&y=%20", http::RequestTarget(u));
    ASSERT_TRUE(http::ParseUrl("http://h", u, error));
    EXPECT_EQ("/", http::RequestTarget(u));
}

TEST(HttpClient, AUrlWithAControlByteIsRefusedBeforeConnecting)
{
    Canned c;
    c.response = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
    Server s(c.Handler());
    for (const std::string& tail : {std::string("/landed\r\nX-Injected: 1"), std::string("/a\nb"), std::string("/a\0b", 4), std::string("/?q=\r")})
    {
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("holds the control byte"));
        HttpOutcome o;
        http::Request r;
        r.url = Url(s, tail);
        RunRequest(r, o);
        EXPECT_EQ(std::vector<int>{http::kErrorUnsupportedURL}, o.errors);
        EXPECT_NE(std::string::npos, o.errorMessage.find("control byte")) << o.errorMessage;
        EXPECT_EQ(1, o.finished);
        EXPECT_EQ(0, o.responses);
    }
    // The method starts the line too: a token only.
    for (const char* method : {"", "GE T", "GET /x HTTP/1.1\r\nX-Injected: 1\r\n", "GET/", "G\tT"})
    {
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("The request method is not a token"));
        HttpOutcome o;
        http::Request r;
        r.method = method;
        r.url = Url(s, "/");
        RunRequest(r, o);
        EXPECT_EQ(std::vector<int>{http::kErrorUnsupportedURL}, o.errors) << method;
    }
    EXPECT_EQ(0, s.Accepted());

    HttpOutcome spaced;
    http::Request r;
    r.url = Url(s, "/a b?x=c d");
    RunRequest(r, spaced);
    EXPECT_TRUE(spaced.errors.empty()) << spaced.errorMessage;
    EXPECT_EQ("ok", spaced.body);
    EXPECT_EQ(0u, c.lastHead.find("GET /a%20b?x=c%20d HTTP/1.1\r\n")) << c.lastHead;
}

namespace
{
    // The literal's bytes, NULs included.
    template<size_t N>
    std::string LiteralBytes(const char (&text)[N])
    {
        return std::string(text, N - 1);
    }
}

// A line of the head ends with CR LF only: a lone LF (or CR) is a malformed head, so a server
// cannot hide a second header line in a value; a tab in a value is no such byte.
TEST(HttpClient, ALoneLineFeedOrControlByteMakesTheHeadMalformed)
{
    struct Case
    {
        std::string response;
        const char* message;   // null: the response is good
    } cases[] = {
        {"HTTP/1.1 302 Found\r\nLocation: /landed\nX-Injected: by-server\r\nContent-Length: 0\r\n\r\n", "line feed without a carriage return at byte 37"},
        {"HTTP/1.1 302 Found\r\nLocation: /landed\rX-Injected: by-server\r\n\r\n", "carriage return without a line feed at byte 37"},
        {LiteralBytes("HTTP/1.1 302 Found\r\nLocation: /landed\0/x\r\n\r\n"), "control byte 0x00 at byte 37"},
        {"HTTP/1.1 200 OK\r\nX-A: 1\x7f\r\n\r\n", "control byte 0x7F at byte 23"},
        {"HTTP/1.1 200 OK\r\nX-A: \x1b[31m\r\n\r\n", "control byte 0x1B"},
        {"HTTP/1.1 200 OK\n\n", "line feed without a carriage return at byte 15"},   // fails at once, not at the close
        {"HTTP/1.1 200 OK\r\nX-A: 1\r\n\nbody", "line feed without a carriage return at byte 25"},
        {"HTTP/1.1 302 Found\r\nLocation: /a\tb\r\nContent-Length: 0\r\n\r\n", nullptr},
        {LiteralBytes("HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n\n\r\0x"), nullptr},   // the body may hold anything
    };
    for (const Case& k : cases)
    {
        std::atomic<bool> release{false};
        Server s([&](ServerConnection& c) {
            c.ReadHead();
            c.Write(k.response);
            for (int i = 0; i < 1000 && !release; ++i)   // the connection stays open
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        });
        LogCapture log;
        if (k.message != nullptr)
            log.Expect(LogExpectation().Type(kLogTypeError).MessageContains(k.message));
        HttpOutcome o;
        http::Request r;
        r.url = Url(s, "/");
        r.timeoutSeconds = 3;
        const auto begin = std::chrono::steady_clock::now();
        RunRequest(r, o);
        const auto took = std::chrono::steady_clock::now() - begin;
        release = true;
        if (k.message == nullptr)
        {
            EXPECT_TRUE(o.errors.empty()) << o.errorMessage;
            EXPECT_EQ(1, o.responses);
            continue;
        }
        EXPECT_EQ(std::vector<int>{http::kErrorBadServerResponse}, o.errors) << k.message;
        EXPECT_NE(std::string::npos, o.errorMessage.find(k.message)) << o.errorMessage;
        EXPECT_EQ(0, o.responses) << "nothing of the head reaches the caller";
        EXPECT_LT(took, std::chrono::seconds(2)) << k.message;
        EXPECT_EQ(1, s.Accepted());
    }
}

// The head may take 65536 bytes, the blank line included; one more fails.
TEST(HttpClient, TheResponseHeadStopsAt64KiB)
{
    for (const size_t size : {http::kMaxResponseHeaderBytes, http::kMaxResponseHeaderBytes + 1})
    {
        const std::string start = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Pad: ";
        const std::string end = "\r\n\r\n";
        Canned c;
        c.response = start + std::string(size - start.size() - end.size(), 'p') + end + "ok";
        ASSERT_EQ(size + 2, c.response.size());
        Server s(c.Handler());
        HttpOutcome o;
        http::Request r;
        r.url = Url(s, "/");
        RunRequest(r, o);
        if (size == http::kMaxResponseHeaderBytes)
        {
            EXPECT_TRUE(o.errors.empty()) << o.errorMessage;
            EXPECT_EQ("ok", o.body);
        }
        else
        {
            EXPECT_EQ(std::vector<int>{http::kErrorBadServerResponse}, o.errors);
            EXPECT_NE(std::string::npos, o.errorMessage.find("larger than 65536 bytes")) << o.errorMessage;
        }
    }
}

// The idle limit restarts at every byte; the total limit runs from the start: a trickle passes the
// first and ends at the second.
TEST(HttpClient, ATrickleEndsAtTheTotalLimit)
{
    struct Case
    {
        double total;
        int error;
    } cases[] = {{0, 0}, {0.8, http::kErrorTimedOut}};
    for (const Case& k : cases)
    {
        std::atomic<bool> release{false};
        Server s([&](ServerConnection& c) {
            c.ReadHead();
            c.Write("HTTP/1.1 200 OK\r\nContent-Length: 30\r\n\r\n");
            for (int i = 0; i < 30 && !release; ++i)   // 1.5 s in all
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                if (!c.Write("t"))
                    break;
            }
        });
        HttpOutcome o;
        http::Request r;
        r.url = Url(s, "/trickle");
        r.timeoutSeconds = 0.4;
        r.totalTimeoutSeconds = k.total;
        const auto begin = std::chrono::steady_clock::now();
        RunRequest(r, o);
        const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
        release = true;
        if (k.error == 0)
        {
            EXPECT_TRUE(o.errors.empty()) << o.errorMessage;
            EXPECT_EQ(std::string(30, 't'), o.body);
            EXPECT_EQ(1, o.finished);
            continue;
        }
        EXPECT_EQ(std::vector<int>{k.error}, o.errors);
        EXPECT_EQ("The request timed out.", o.errorMessage);
        EXPECT_EQ(1, o.finished);
        EXPECT_GE(took, k.total);
        EXPECT_LT(took, k.total + 1.0);
        EXPECT_LT(o.body.size(), 30u);
        EXPECT_GT(o.body.size(), 5u);
    }
}

// A server that stops answering ends at the total limit when that comes before the idle one.
TEST(HttpClient, AStallEndsAtTheTotalLimitBeforeTheIdleOne)
{
    std::atomic<bool> release{false};
    Server s([&](ServerConnection& c) {
        c.ReadHead();
        c.Write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nab");
        for (int i = 0; i < 400 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    HttpOutcome o;
    http::Request r;
    r.url = Url(s, "/stall");
    r.timeoutSeconds = 3;
    r.totalTimeoutSeconds = 0.5;
    const auto begin = std::chrono::steady_clock::now();
    RunRequest(r, o);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    release = true;
    EXPECT_EQ(std::vector<int>{http::kErrorTimedOut}, o.errors);
    EXPECT_EQ("ab", o.body);
    EXPECT_GE(took, 0.5);
    EXPECT_LT(took, 1.5);
}

// A body always waiting in the socket (a slow reader here) never lets the client wait: the total
// limit still ends it.
TEST(HttpClient, ABodyThatNeverLetsTheClientWaitEndsAtTheTotalLimit)
{
    Canned c;
    c.response = "HTTP/1.1 200 OK\r\nContent-Length: 16777216\r\n\r\n" + std::string(16u << 20, 'f');
    Server s(c.Handler());
    HttpOutcome o;
    http::Callbacks callbacks = CollectInto(o);
    auto data = callbacks.data;
    callbacks.data = [data](const uint8_t* p, size_t n, uint64_t e) {
        data(p, n, e);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    };
    http::Request r;
    r.url = Url(s, "/fast");
    r.timeoutSeconds = 5;
    r.totalTimeoutSeconds = 0.5;
    const auto begin = std::chrono::steady_clock::now();
    http::Connection connection(r, callbacks);
    connection.Start();
    ASSERT_TRUE(connection.WaitUntilDone(60));
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    EXPECT_EQ(std::vector<int>{http::kErrorTimedOut}, o.errors);
    EXPECT_LT(took, 1.5);
    EXPECT_LT(o.body.size(), size_t(16u << 20));
}

TEST(HttpClient, ContentLengthAndChunkedBodiesArrive)
{
    Canned plain;
    plain.response = "HTTP/1.1 200 OK\r\nContent-Length: 11\r\nX-Test: yes\r\n\r\nhello world";
    Server s1(plain.Handler());
    HttpOutcome a;
    http::Request r;
    r.url = Url(s1, "/file?x=1");
    r.headers = {{"Accept", "text/plain"}};
    RunRequest(r, a);
    EXPECT_EQ(200, a.status);
    EXPECT_EQ(11u, a.expected);
    EXPECT_EQ("hello world", a.body);
    EXPECT_EQ("yes", a.Header("X-Test"));
    EXPECT_EQ(1, a.finished);
    EXPECT_TRUE(a.errors.empty());
    EXPECT_EQ(0u, plain.lastHead.find("GET /file?x=1 HTTP/1.1\r\n"));
    EXPECT_NE(std::string::npos, plain.lastHead.find("\r\nAccept: text/plain"));

    Canned chunked;
    chunked.response = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\nTrailer: x\r\n\r\n";
    Server s2(chunked.Handler());
    HttpOutcome b;
    r.url = Url(s2, "/");
    RunRequest(r, b);
    EXPECT_EQ(200, b.status);
    EXPECT_EQ(0u, b.expected);   // no length given
    EXPECT_EQ("hello world", b.body);
    EXPECT_EQ(1, b.finished);
}

TEST(HttpClient, RedirectsAreReportedWithAnAbsoluteLocationAndNotFollowed)
{
    for (int code : {301, 302})
    {
        Canned c;
        c.response = "HTTP/1.1 " + std::to_string(code) + " Moved\r\nLocation: /elsewhere?k=v\r\nContent-Length: 5\r\n\r\nmoved";
        Server s(c.Handler());
        HttpOutcome o;
        http::Request r;
        r.url = Url(s, "/old");
        RunRequest(r, o);
        EXPECT_EQ(code, o.status);
        EXPECT_EQ(Url(s, "/elsewhere?k=v"), o.Header("Location"));
        EXPECT_EQ(0u, o.expected);    // the server's length is not handed on
        EXPECT_EQ("", o.body);
        EXPECT_EQ(0, o.finished);     // the connection ends with the redirect
        EXPECT_TRUE(o.errors.empty());
        EXPECT_EQ(1, s.Accepted());
    }
    // A server that redirects to itself: reported once, never looped over here.
    Canned self;
    Server s(self.Handler());
    self.response = "HTTP/1.1 302 Found\r\nLocation: " + Url(s, "/loop") + "\r\n\r\n";
    HttpOutcome o;
    http::Request r;
    r.url = Url(s, "/loop");
    RunRequest(r, o);
    EXPECT_EQ(1, o.responses);
    EXPECT_EQ(1, s.Accepted());
}

TEST(HttpClient, AuthenticationUsesTheUrlsCredentialsOnce)
{
    int attempts = 0;
    std::string authorization;
    Server s([&](ServerConnection& c) {
        const std::string head = c.ReadHead();
        ++attempts;
        const size_t at = head.find("Authorization: ");
        if (at != std::string::npos && head.find("Authorization: Basic Ym9iOnB3", at) == at)   // "bob:pw"
        {
            authorization = head.substr(at, head.find("\r\n", at) - at);
            c.Write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nin");
        }
        else
            c.Write("HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"r\"\r\nContent-Length: 0\r\n\r\n");
    });
    HttpOutcome ok;
    http::Request r;
    r.url = "http://bob:pw@127.0.0.1:" + std::to_string(s.Port()) + "/private";
    RunRequest(r, ok);
    EXPECT_EQ(200, ok.status);
    EXPECT_EQ("in", ok.body);
    EXPECT_EQ(2, attempts);
    EXPECT_EQ("Authorization: Basic Ym9iOnB3", authorization);

    for (const char* userInfo : {"", "bob:wrong@"})
    {
        attempts = 0;
        HttpOutcome denied;
        r.url = std::string("http://") + userInfo + "127.0.0.1:" + std::to_string(s.Port()) + "/private";
        RunRequest(r, denied);
        EXPECT_EQ(std::vector<int>{http::kErrorUserCancelledAuthentication}, denied.errors) << userInfo;
        EXPECT_EQ(1, denied.finished);
        EXPECT_EQ(*userInfo ? 2 : 1, attempts) << userInfo;
    }
}

TEST(HttpClient, ASlowServerHitsTheTimeOut)
{
    std::atomic<bool> release{false};
    Server s([&](ServerConnection& c) {
        c.ReadHead();
        c.Write("HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc");
        for (int i = 0; i < 400 && !release; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    });
    HttpOutcome o;
    http::Request r;
    r.url = Url(s, "/slow");
    r.timeoutSeconds = 0.3;
    const auto begin = std::chrono::steady_clock::now();
    RunRequest(r, o);
    release = true;
    EXPECT_EQ(std::vector<int>{http::kErrorTimedOut}, o.errors);
    EXPECT_EQ("abc", o.body);
    EXPECT_EQ(1, o.finished);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(3));
}

TEST(HttpClient, AStreamedUploadArrivesWhole)
{
    std::string received, head;
    Server s([&](ServerConnection& c) {
        head = c.ReadHead();
        received = c.ReadChunkedBody();
        c.Write("HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n");
    });
    std::string payload;
    for (int i = 0; i < 2600; ++i)
        payload += char('a' + i % 26);
    size_t offset = 0;
    std::vector<size_t> pulls;
    HttpOutcome o;
    http::Callbacks callbacks = CollectInto(o);
    callbacks.uploadChunk = [&](uint8_t* buffer, size_t max) {
        const size_t n = std::min(max, payload.size() - offset);
        std::memcpy(buffer, payload.data() + offset, n);
        offset += n;
        pulls.push_back(max);
        return n;
    };
    http::Request r;
    r.method = "POST";
    r.url = Url(s, "/upload");
    r.streamedBody = true;
    http::Connection connection(r, callbacks);
    connection.Start();
    ASSERT_TRUE(connection.WaitUntilDone(30));
    EXPECT_EQ(201, o.status);
    EXPECT_EQ(payload, received);
    EXPECT_NE(std::string::npos, head.find("Transfer-Encoding: chunked"));
    EXPECT_EQ(2600u, o.sent);
    ASSERT_EQ(4u, pulls.size());   // 1024 + 1024 + 552 + the empty end
    for (size_t max : pulls)
        EXPECT_EQ(http::kUploadChunkBytes, max);
}

TEST(HttpClient, DamagedResponsesFailClearly)
{
    struct Case { std::string response; int code; const char* message; } cases[] = {
        {"HTP/1.1 200 OK\r\n\r\n", http::kErrorBadServerResponse, "status line is malformed"},
        {"HTTP/1.1 2x0 OK\r\n\r\n", http::kErrorBadServerResponse, "status line is malformed"},
        {"garbage\r\n\r\n", http::kErrorBadServerResponse, "status line is malformed"},
        {"HTTP/1.1 200 OK\r\nX-Big: " + std::string(70000, 'b') + "\r\n\r\n", http::kErrorBadServerResponse, "larger than 65536 bytes"},
        {"HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly this", http::kErrorNetworkConnectionLost, "after 9 of the 100 bytes"},
        {"HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n", http::kErrorBadServerResponse, "is not a number"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", http::kErrorBadServerResponse, "malformed chunk size"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5zz\r\nhello\r\n0\r\n\r\n", http::kErrorBadServerResponse,
         "malformed chunk size '5zz'"},
        {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5 \r\nhello\r\n0\r\n\r\n", http::kErrorBadServerResponse,
         "malformed chunk size '5 '"},
        {"HTTP/1.1 200 OK\r\nno colon here\r\n\r\n", http::kErrorBadServerResponse, "malformed header line"},
        {"HTTP/1.1 200 OK\r\nContent-Len", http::kErrorBadServerResponse, "inside the response's headers"},
    };
    for (const Case& k : cases)
    {
        Canned c;
        c.response = k.response;
        Server s(c.Handler());
        HttpOutcome o;
        http::Request r;
        r.url = Url(s, "/");
        RunRequest(r, o);
        EXPECT_EQ(std::vector<int>{k.code}, o.errors) << k.message;
        EXPECT_NE(std::string::npos, o.errorMessage.find(k.message)) << o.errorMessage;
        EXPECT_EQ(1, o.finished);
    }
}

// Once WaitUntilDone has returned, the worker holds nothing of the connection: what the callbacks
// own is freed by the owner, on the owner's thread, before its destructor returns. A worker that
// let go later could free into a memory manager the process had already shut down.
TEST(HttpClient, AfterWaitUntilDoneTheOwnerAloneFreesTheConnection)
{
    for (int i = 0; i < 200; ++i)
    {
        auto token = std::make_shared<int>(i);
        std::weak_ptr<int> watch = token;
        std::atomic<int> finished{0};
        http::Callbacks callbacks;
        callbacks.finished = [token, &finished] { ++finished; };
        token.reset();
        http::Request r;
        r.url = "gopher://127.0.0.1/";   // fails at once on the worker, no network needed
        {
            http::Connection connection(r, std::move(callbacks));
            connection.Start();
            ASSERT_TRUE(connection.WaitUntilDone(30));
        }
        ASSERT_EQ(1, finished.load());
        ASSERT_TRUE(watch.expired()) << "the worker still held the connection after run " << i;
    }
}

// An owner that goes as soon as the finish is reported, without waiting, also frees the connection
// alone: its destructor waits for the worker's last step, which the test holds back.
TEST(HttpClient, AnOwnerGoingRightAfterTheFinishAloneFreesTheConnection)
{
    http::SetWorkerTailHook([] { std::this_thread::sleep_for(std::chrono::milliseconds(20)); });
    for (int i = 0; i < 5; ++i)
    {
        auto token = std::make_shared<int>(i);
        std::weak_ptr<int> watch = token;
        std::atomic<bool> finished{false};
        http::Callbacks callbacks;
        callbacks.finished = [token, &finished] { finished = true; };
        token.reset();
        http::Request r;
        r.url = "gopher://127.0.0.1/";   // fails at once on the worker, no network needed
        {
            http::Connection connection(r, std::move(callbacks));
            connection.Start();
            for (int wait = 0; wait < 30000 && !finished; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_TRUE(finished.load());
        }
        EXPECT_TRUE(watch.expired()) << "the worker still held the connection after run " << i;
    }
    http::SetWorkerTailHook(nullptr);
}

TEST(HttpClient, NoCallbackRunsAfterCancel)
{
    std::atomic<bool> release{false};
    Server s([&](ServerConnection& c) {
        c.ReadHead();
        c.Write("HTTP/1.1 200 OK\r\nContent-Length: 1000000\r\n\r\n");
        for (int i = 0; i < 500 && !release; ++i)
        {
            if (!c.Write(std::string(1000, 'x')))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    HttpOutcome o;
    std::atomic<int> callsAfterCancel{0};
    std::atomic<bool> cancelled{false};
    http::Callbacks callbacks = CollectInto(o);
    auto data = callbacks.data;
    callbacks.data = [&, data](const uint8_t* p, size_t n, uint64_t e) {
        if (cancelled)
            ++callsAfterCancel;
        data(p, n, e);
    };
    http::Request r;
    r.url = Url(s, "/");
    http::Connection connection(r, callbacks);
    connection.Start();
    for (int i = 0; i < 2000; ++i)
    {
        {
            std::lock_guard<std::mutex> lock(o.mutex);
            if (!o.body.empty())
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    connection.Cancel();
    cancelled = true;
    EXPECT_TRUE(connection.WaitUntilDone(10));
    release = true;
    EXPECT_EQ(0, callsAfterCancel.load());
    EXPECT_EQ(0, o.finished);
    EXPECT_TRUE(o.errors.empty());
}

TEST(HttpsClient, UntrustedCertificatesAndWrongNamesAreRefusedUnlessTheCallbackAccepts)
{
    Canned c;
    c.response = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret";
    Server s(c.Handler(), true);
    const std::string trustFile = ::testing::TempDir() + "/http_test_ca.pem";
    {
        std::ofstream f(trustFile);
        f << s.CertificatePem();
    }
    struct Case
    {
        const char* name;
        const char* host;
        bool trustOurCertificate, wantCallback, accept;
        int error;   // 0: the body arrives
    } cases[] = {
        {"untrusted", "localhost", false, false, false, http::kErrorServerCertificateUntrusted},
        {"untrusted, callback refuses", "localhost", false, true, false, http::kErrorUserCancelledAuthentication},
        {"untrusted, callback accepts", "localhost", false, true, true, 0},
        {"trusted", "localhost", true, false, false, 0},
        {"wrong name", "127.0.0.1", true, false, false, http::kErrorServerCertificateUntrusted},
        {"wrong name, callback accepts", "127.0.0.1", true, true, true, 0},
    };
    for (const Case& k : cases)
    {
        HttpOutcome o;
        http::Request r;
        r.url = Url(s, "/tls", k.host, "https");
        r.wantCertificateCallback = k.wantCallback;
        if (k.trustOurCertificate)
            r.caBundle = trustFile;
        RunRequest(r, o, k.accept);
        if (k.error == 0)
        {
            EXPECT_TRUE(o.errors.empty()) << k.name << ": " << o.errorMessage;
            EXPECT_EQ("secret", o.body) << k.name;
        }
        else
        {
            EXPECT_EQ(std::vector<int>{k.error}, o.errors) << k.name;
            EXPECT_EQ("", o.body) << k.name;
        }
        EXPECT_EQ(1, o.finished) << k.name;
        EXPECT_EQ(k.wantCallback ? 1 : 0, o.certificateCalls) << k.name;
        if (k.wantCallback)
        {
            EXPECT_EQ(s.CertificateDer(), o.leaf) << k.name;   // the leaf, in DER
        }
    }
    std::remove(trustFile.c_str());
}

namespace
{
    struct HttpReportedError
    {
        std::string file;
        std::string message;
    };
    std::mutex gHttpReportedErrorsMutex;
    std::vector<HttpReportedError> gHttpReportedErrors;
    void RecordHttpError(const char* file, int, const char* message)
    {
        std::lock_guard<std::mutex> lock(gHttpReportedErrorsMutex);
        gHttpReportedErrors.push_back({file, message});
    }
}

// The client sits below the engine: a CA bundle it cannot read is reported through the function
// the engine installs (the engine's log, with the client's file), or through a replacement.
TEST(HttpsClient, AnUnreadableCABundleIsReportedThroughTheInstalledLogFunction)
{
    Canned c;
    c.response = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret";
    Server s(c.Handler(), true);
    const std::string missing = ::testing::TempDir() + "/http_test_no_such_ca.pem";
    std::remove(missing.c_str());
    const std::string text = "The CA bundle '" + missing + "' cannot be read: no server certificate can be trusted";
    http::Request r;
    r.url = Url(s, "/tls", "localhost", "https");
    r.caBundle = missing;
    {
        LogCapture log;
        log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("cannot be read"));
        HttpOutcome o;
        RunRequest(r, o, false);
        EXPECT_EQ(std::vector<int>{http::kErrorServerCertificateUntrusted}, o.errors);
        const std::optional<CapturedLogEntry> entry = log.Find(text);
        ASSERT_TRUE(entry.has_value()) << "the engine's forwarding is installed from the start";
        EXPECT_NE(entry->file.find("Platform/HTTP/HttpClient.cpp"), std::string::npos) << entry->file;
    }
    gHttpReportedErrors.clear();
    const http::ErrorLogFunction engine = http::SetErrorLogFunction(&RecordHttpError);
    ASSERT_NE(engine, nullptr);
    {
        LogCapture log;
        HttpOutcome o;
        RunRequest(r, o, false);
        EXPECT_EQ(log.Count(), 0u) << "a replaced function takes the message instead of the log";
    }
    EXPECT_EQ(http::SetErrorLogFunction(engine), &RecordHttpError);
    std::lock_guard<std::mutex> lock(gHttpReportedErrorsMutex);
    ASSERT_EQ(gHttpReportedErrors.size(), 1u);
    EXPECT_EQ(gHttpReportedErrors[0].message, text);
    EXPECT_NE(gHttpReportedErrors[0].file.find("Platform/HTTP/HttpClient.cpp"), std::string::npos) << gHttpReportedErrors[0].file;
}

// The chain and the name are judged by the platform trust store, with the request's bundle as
// its anchors: a chain to the test root passes; every other peer is refused.
TEST(HttpsClient, ThePlatformTrustStoreJudgesTheServersChainAndName)
{
    const testpki::Pki& pki = testpki::Pki::Get();
    const std::string rootFile = ::testing::TempDir() + "/http_test_root.pem";
    const std::string garbageFile = ::testing::TempDir() + "/http_test_garbage.pem";
    const std::string missingFile = ::testing::TempDir() + "/http_test_missing.pem";
    {
        std::ofstream(rootFile) << pki.root.certificatePem;
        std::ofstream(garbageFile) << "-----BEGIN CERTIFICATE-----\nnot base64 at all\n-----END CERTIFICATE-----\n";
        std::remove(missingFile.c_str());
    }
    const std::string chain = testpki::Pki::Pems({&pki.leaf, &pki.intermediate});
    struct Case
    {
        const char* name;
        std::string serverChain;
        std::string serverKey;
        int maxMinor;
        std::string bundle;   // empty: the system's
        int error;
        bool logged;
    } cases[] = {
        {"valid chain", chain, pki.leaf.keyPem, 3, rootFile, 0, false},
        {"valid chain, system anchors", chain, pki.leaf.keyPem, 3, "", http::kErrorServerCertificateUntrusted, false},
        {"self-signed", pki.selfSigned.certificatePem, pki.selfSigned.keyPem, 3, rootFile, http::kErrorServerCertificateUntrusted, false},
        {"wrong host", testpki::Pki::Pems({&pki.wrongName, &pki.intermediate}), pki.wrongName.keyPem, 3, rootFile,
         http::kErrorServerCertificateUntrusted, false},
        {"expired", testpki::Pki::Pems({&pki.expired, &pki.intermediate}), pki.expired.keyPem, 3, rootFile, http::kErrorServerCertificateUntrusted,
         false},
        {"signed by no CA", testpki::Pki::Pems({&pki.notCaSigned, &pki.leaf, &pki.intermediate}), pki.notCaSigned.keyPem, 3, rootFile,
         http::kErrorServerCertificateUntrusted, false},
        {"TLS 1.1 only", chain, pki.leaf.keyPem, 2, rootFile, http::kErrorSecureConnectionFailed, false},
        {"missing CA file", chain, pki.leaf.keyPem, 3, missingFile, http::kErrorServerCertificateUntrusted, true},
        {"garbage CA file", chain, pki.leaf.keyPem, 3, garbageFile, http::kErrorServerCertificateUntrusted, true},
    };
    for (const Case& k : cases)
    {
        Canned c;
        c.response = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret";
        loopback::Server::Identity id;
        id.chainPem = k.serverChain;
        id.keyPem = k.serverKey;
        id.maxMinorVersion = k.maxMinor;
        Server s(c.Handler(), id);
        http::Request r;
        r.url = Url(s, "/tls", "localhost", "https");
        if (!k.bundle.empty())
            r.caBundle = k.bundle;
        LogCapture log;
        if (k.logged)
            log.Expect(LogExpectation().Type(kLogTypeError).MessageContains("cannot be read"));
        HttpOutcome o;
        RunRequest(r, o, false);
        if (k.error == 0)
        {
            EXPECT_TRUE(o.errors.empty()) << k.name << ": " << o.errorMessage;
            EXPECT_EQ("secret", o.body) << k.name;
        }
        else
        {
            EXPECT_EQ(std::vector<int>{k.error}, o.errors) << k.name << ": " << o.errorMessage;
            EXPECT_EQ("", o.body) << k.name;
        }
        const std::string text = "The CA bundle '" + k.bundle + "' cannot be read: no server certificate can be trusted";
        EXPECT_EQ(k.logged, log.Find(text).has_value()) << k.name;
    }
    {
        // One trust store: the process-wide anchors the TLS module's tests set serve the client too.
        SecCertificateRef root = SecCertificateCreateWithData(pki.root.certificateDer.data(), pki.root.certificateDer.size());
        SecTrustSetDefaultAnchorCertificates(&root, 1);
        CFRelease(root);
        Canned c;
        c.response = "HTTP/1.1 200 OK\r\nContent-Length: 6\r\n\r\nsecret";
        loopback::Server::Identity id;
        id.chainPem = chain;
        id.keyPem = pki.leaf.keyPem;
        Server s(c.Handler(), id);
        http::Request r;
        r.url = Url(s, "/tls", "localhost", "https");
        HttpOutcome o;
        RunRequest(r, o, false);
        SecTrustSetDefaultAnchorCertificates(nullptr, 0);
        EXPECT_TRUE(o.errors.empty()) << o.errorMessage;
        EXPECT_EQ("secret", o.body);
    }
    std::remove(rootFile.c_str());
    std::remove(garbageFile.c_str());
}
