#pragma once

// Every non-local URL: the exchange goes to the shell's web connection (the platform's URL
// loading) and comes back through the callbacks below, on the connection pool's threads.
// Exactly one of the callbacks and Abort reports the end of an exchange (OnTransportDone).

#include "Modules/ZolvaWebRequest/Public/ZolvaWebRequestTransport.h"

#include <atomic>

namespace zplatform { class PlatformDictionary; }

// The shell's connection functions; the shell installs them at start-up, tests install fakes.
struct WebConnectionFunctions
{
    void* (*createWebConnection)(void* udata, const char* method, const zplatform::PlatformDictionary* headers, const char* url);
    void (*startWebConnection)(void* connection, const void* data, unsigned length, uint64_t timeoutSeconds, int wantCertificateCallback);
    void (*cancelWebConnection)(void* connection);
    void (*destroyWebConnection)(void* connection);
};
// Null removes them: every remote Send then fails with 3 ("Backend Initialization Error").
void SetWebConnectionFunctions(const WebConnectionFunctions* functions);
const WebConnectionFunctions* GetWebConnectionFunctions();

class TransportiPhone : public ZolvaWebRequestTransport
{
public:
    TransportiPhone() = default;
    ~TransportiPhone() override;

    void Abort() override { Abort(kWebErrorAborted); }
    void Abort(int code);
    void Cleanup() override;
    void Finish() override;
    int GetError() override { return m_ErrorCode.load(std::memory_order_acquire); }
    int Send(const Exchange& exchange) override;
    int GetFinalError() override;
    uint64_t GetResponseCode() override;
    bool IsSynchronous() override { return false; }

    // Callbacks of the shell's connection (the transport is its user data).
    void OnWebResponseStatus(int status);
    void OnWebResponseHeader(const char* name, const char* value);
    void OnWebResponseHeadersDone(uint64_t expectedLength);
    void OnWebResponseData(const void* bytes, uint32_t length, uint64_t expectedLength);
    void OnWebBodyBytesSent(uint64_t totalBytesWritten);
    void OnWebConnectionFailed(int platformErrorCode);
    void OnWebConnectionFinished();
    const void* GetWebUploadChunk(uint32_t& length);
    void AdvanceWebUpload(uint32_t bytes);
    bool ValidateWebCertificate(const uint8_t* der, uint32_t length);

    // The platform's URL-loading error → web request error code.
    static int MapPlatformError(int platformErrorCode);

private:
    void CheckTimeout();
    // Reports the end of the exchange when no one has yet.
    void CompleteOnce(int code);

    ZolvaWebRequestCallbacks* m_Request = nullptr;
    UploadHandler* m_UploadHandler = nullptr;
    std::atomic<DownloadHandler*> m_DownloadHandler{nullptr};
    ResponseHelper* m_Response = nullptr;
    CertificateHandler* m_CertificateHandler = nullptr;
    void* m_Connection = nullptr;
    std::atomic<bool> m_Aborted{false};
    std::atomic<bool> m_CompletionPending{false};
    std::atomic<int> m_ErrorCode{0};
    double m_StartTime = 0;
    double m_Timeout = 0;
};

// The shell's transport callbacks as exported functions over the transport in udata.
extern "C" {
void WebRequestSetResponseCode(void* udata, int status);
void WebRequestAddResponseHeader(void* udata, const char* name, const char* value);
void WebRequestHeadersDone(void* udata, int64_t expectedLength);
void WebRequestReceiveData(void* udata, const void* bytes, int length, int64_t expectedLength);
int WebRequestSetNetworkError(void* udata, int platformErrorCode);
void WebRequestFinished(void* udata);
void WebRequestSentBytes(void* udata, unsigned totalBytesWritten);
int WebRequestValidateCertificate(void* udata, const void* der, unsigned length);
const void* WebRequestGetUploadChunk(void* udata, unsigned* size);
void WebRequestConsumeUpload(void* udata, unsigned count);
}
