#pragma once

// The shell's web connections: the engine's web transport creates one connection delegate per
// request through four exported functions and hears back through its ten transport callbacks,
// called from the HTTP worker pool's threads. Redirects are reported, not followed; the first
// credential challenge is answered with the URL's user and password; server-trust failures go to
// the request's certificate handler when it has one.

#include "Platform/HTTP/HttpClient.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace zplatform { class PlatformDictionary; }

// The engine transport's callbacks, installed by the transport (none installed: nothing is called).
struct WebRequestTransportCallbacks
{
    void (*WebRequestSetResponseCode)(void* udata, int status);
    void (*WebRequestAddResponseHeader)(void* udata, const char* name, const char* value);
    // The expected length is 64-bit: a body of 2 GiB or more is announced as it is.
    void (*WebRequestHeadersDone)(void* udata, int64_t expectedLength);
    void (*WebRequestReceiveData)(void* udata, const void* bytes, int length, int64_t expectedLength);
    int (*WebRequestSetNetworkError)(void* udata, int platformErrorCode);
    void (*WebRequestFinished)(void* udata);
    void (*WebRequestSentBytes)(void* udata, unsigned totalBytesWritten);
    int (*WebRequestValidateCertificate)(void* udata, const void* der, unsigned length);
    const void* (*WebRequestGetUploadChunk)(void* udata, unsigned* size);
    void (*WebRequestConsumeUpload)(void* udata, unsigned count);
};
void SetWebRequestTransportCallbacks(const WebRequestTransportCallbacks* callbacks);

class ZolvaWWWConnectionDelegate
{
public:
    ZolvaWWWConnectionDelegate(const std::string& url, void* udata);
    ~ZolvaWWWConnectionDelegate();

    // The request URL without user information; the user and password taken from it.
    const std::string& url() const { return m_Url; }
    const std::string& user() const { return m_User; }
    const std::string& password() const { return m_Password; }
    const http::Request& request() const { return m_Request; }

    void SetRequest(const std::string& method, const zplatform::PlatformDictionary* headers);
    // Before Start: a limit on the whole connection from its start, seconds (0: none).
    void SetTotalTimeout(double seconds) { m_Request.totalTimeoutSeconds = seconds; }
    void Start(const void* data, unsigned length, uint64_t timeoutSeconds, bool wantCertificateCallback);
    void cancelConnection();
    void cleanup();
    bool WaitUntilDone(double seconds);

private:
    http::Callbacks MakeCallbacks();

    void* m_Udata;
    std::string m_Url, m_User, m_Password;
    std::string m_FullUrl;   // with the user information, for the client's own challenge answer
    http::Request m_Request;
    std::unique_ptr<http::Connection> m_Connection;
    bool m_ConnectionStarted = false;
    bool m_ConnectionCancelled = false;
    uint64_t m_EstimatedLength = 0;
    // The first chunk of a streamed payload, pulled when the connection starts.
    std::vector<uint8_t> m_PendingChunk;
};

// The limits of a request without a time-out of its own (0, the value every request of this
// engine passes): the connection waits at most kDefaultWebIdleTimeoutSeconds for each answer of
// the server, and the whole request ends after the total limit, kDefaultWebTotalTimeoutSeconds
// unless set otherwise, with -1001 (the request's code 14): a server trickling a byte at a time
// cannot hold it longer. Requests with a time-out of their own keep it.
constexpr uint64_t kDefaultWebIdleTimeoutSeconds = 60;
constexpr double kDefaultWebTotalTimeoutSeconds = 600;
// 0 or less restores kDefaultWebTotalTimeoutSeconds.
void SetDefaultWebTotalTimeoutSeconds(double seconds);
double GetDefaultWebTotalTimeoutSeconds();

void* CreateWebConnection(void* udata, const char* method, const zplatform::PlatformDictionary* headers, const char* url);
void StartWebConnection(void* connection, const void* data, unsigned length, uint64_t timeoutSeconds, int wantCertificateCallback);
void CancelWebConnection(void* connection);
void DestroyWebConnection(void* connection);

// The installation of WebTransportConnection.cpp (tests that replaced either side put these back).
struct ZolvaWebConnectionFunctions;
const ZolvaWebConnectionFunctions* GetShellWebConnectionFunctions();
const WebRequestTransportCallbacks* GetEngineWebTransportCallbacks();
