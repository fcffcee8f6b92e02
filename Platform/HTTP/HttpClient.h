#pragma once

// An HTTP/1.1 client over sockets, with TLS from mbed TLS for https (the system's CA bundle;
// the chain and the host name are verified unless the request's certificate callback accepts the
// leaf certificate). Each connection runs on a shared worker pool and reports to its callbacks
// from that pool's threads. Redirects are not followed: a 3xx response is reported with an
// absolute "Location" and the connection ends there. Time-outs cover connecting, sending and each
// wait for the server, and a total limit the whole request. Errors carry the platform's URL error
// codes (below).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace http
{
    // Where the client's error messages go: the engine installs a function that enters them in
    // its log; with none they are printed to standard error. file and line name where the
    // message was raised. Called on the request's thread.
    typedef void (*ErrorLogFunction)(const char* file, int line, const char* message);
    // Answers the function it replaces.
    ErrorLogFunction SetErrorLogFunction(ErrorLogFunction function);

    // The platform's URL-loading error codes, which the engine's transport maps.
    enum ErrorCode
    {
        kErrorTimedOut = -1001,
        kErrorUnsupportedURL = -1002,
        kErrorCannotFindHost = -1003,
        kErrorCannotConnectToHost = -1004,
        kErrorNetworkConnectionLost = -1005,
        kErrorBadServerResponse = -1011,
        kErrorUserCancelledAuthentication = -1012,
        kErrorSecureConnectionFailed = -1200,
        kErrorServerCertificateUntrusted = -1202,
    };

    // The most bytes of a response's status line and headers together.
    constexpr size_t kMaxResponseHeaderBytes = 64 * 1024;
    // Streamed payloads are pulled in chunks of at most this many bytes.
    constexpr size_t kUploadChunkBytes = 1024;

    using Headers = std::vector<std::pair<std::string, std::string>>;

    struct Url
    {
        std::string scheme, user, password, host, path, query, fragment;
        int port = 0;
        bool hasPort = false;
        // "scheme://host[:port]path[?query][#fragment]", without user information.
        std::string WithoutUserInfo() const;
        int EffectivePort() const { return hasPort ? port : (scheme == "https" ? 443 : 80); }
    };
    // Refuses a text holding a control byte (below 0x20, or 0x7F) anywhere: such a byte would
    // reach the request line. A space or a byte above 0x7F in the path or the query is sent
    // percent-encoded (RequestTarget).
    bool ParseUrl(const std::string& text, Url& url, std::string& error);
    // The path and query as the request line carries them.
    std::string RequestTarget(const Url& url);
    // `location` made absolute against `base`.
    std::string ResolveLocation(const Url& base, const std::string& location);

    struct Callbacks
    {
        std::function<void(int status, const Headers& headers, uint64_t expectedLength)> response;
        std::function<void(const uint8_t* bytes, size_t count, uint64_t expectedLength)> data;
        std::function<void(uint64_t totalBytesWritten)> sentBytes;
        // The leaf certificate (DER) of a server whose chain or name did not verify; true accepts.
        std::function<bool(const uint8_t* der, size_t count)> validateCertificate;
        // Streamed payload: fills at most `max` bytes, returns the count (0: no more).
        std::function<size_t(uint8_t* buffer, size_t max)> uploadChunk;
        std::function<void(int code, const std::string& message)> error;
        std::function<void()> finished;
    };

    struct Request
    {
        std::string method = "GET";
        std::string url;
        Headers headers;
        std::vector<uint8_t> body;
        bool streamedBody = false;      // the payload comes from Callbacks::uploadChunk, chunked
        double timeoutSeconds = 0;      // each wait for the server (idle); 0 or less: none
        double totalTimeoutSeconds = 0; // the whole request from its start; 0 or less: none
        bool wantCertificateCallback = false;
        std::string caBundle = "/etc/ssl/certs/ca-certificates.crt";
    };

    class Connection
    {
    public:
        Connection(Request request, Callbacks callbacks);
        ~Connection();   // cancels; after a reported finish, waits for the worker to let go
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;

        // Queues the connection on the worker pool. A cancel before the start makes it do nothing.
        void Start();
        // After Cancel returns no callback runs (from any thread; also from inside a callback).
        void Cancel();
        // Blocks until the worker has finished with this connection, at most `seconds`.
        bool WaitUntilDone(double seconds);

        struct State;

    private:
        std::shared_ptr<State> m_State;
    };

    // The worker pool's width: 5 x the processor count.
    size_t WorkerPoolWidth();

    // Tests: a function a worker calls after a connection's last callback, before it lets go of
    // the connection (null: none). Lets a test hold a worker there.
    void SetWorkerTailHook(void (*hook)());
}
