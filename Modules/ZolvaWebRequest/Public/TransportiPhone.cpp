/*
 * Carries http and https requests over a table of platform functions. Send creates and starts a
 * connection, then returns; the platform reports back through the extern "C" functions at the end,
 * which hand each event to the transport given as udata. Status, headers and body go to the
 * response and the download handler, and the end goes to the request through CompleteOnce. Abort,
 * a timeout, a redirect and the normal finish can each end an exchange, and an atomic flag makes
 * sure that it is reported once.
 */
#include "Modules/ZolvaWebRequest/Public/TransportiPhone.h"

#include "Modules/ZolvaWebRequest/Public/CertificateHandler.h"
#include "Modules/ZolvaWebRequest/Public/DownloadHandler/DownloadHandler.h"
#include "Modules/ZolvaWebRequest/Public/UploadHandler/UploadHandler.h"
#include "Platform/Notifications/PlatformNotification.h"

#include <chrono>
#include <vector>

namespace
{
    // Not owned: the table must stay valid as long as transports use it. While it is null, Send
    // fails with kWebErrorSDKError.
    std::atomic<const WebConnectionFunctions*> gWebConnectionFunctions{nullptr};

    // Both bounds are inclusive, and low is the more negative number in a negative range.
    struct PlatformErrorRow
    {
        int low, high, code;
    };
    const PlatformErrorRow kPlatformErrors[] = {
        {-999, -999, 17},    {-1001, -1001, 14}, {-1002, -1002, 5},  {-1003, -1003, 7},  {-1004, -1004, 8},
        {-1007, -1007, 18},  {-1009, -1009, 38}, {-1010, -1010, 30}, {-1016, -1015, 26}, {-1102, -1102, 12},
        {-1200, -1200, 16},  {-1206, -1201, 23}, {-3003, -3003, 11}, {-72007, -72007, 14}, {122, 122, 27},
        {300, 300, 20},      {303, 303, 32},     {305, 305, 5},      {306, 306, 6},
    };

    // Valid only for the pointer that Send gave to createWebConnection.
    TransportiPhone* TransportOf(void* udata) { return static_cast<TransportiPhone*>(udata); }

    // A request's deadline runs on real time: the engine's clock may be virtual (headless runs
    // advance it a frame interval per frame), and a deadline on it would end a request the server
    // has already answered.
    double TransportDeadlineSeconds()
    {
        return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
    }
}

void SetWebConnectionFunctions(const WebConnectionFunctions* functions)
{
    gWebConnectionFunctions.store(functions, std::memory_order_release);
}

const WebConnectionFunctions* GetWebConnectionFunctions()
{
    return gWebConnectionFunctions.load(std::memory_order_acquire);
}

// -1205 lies in the row from -1206 to -1201 and gives 23, while -1005 is in no row and gives
// kWebErrorUnknown.
int TransportiPhone::MapPlatformError(int platformErrorCode)
{
    for (const PlatformErrorRow& row : kPlatformErrors)
        if (platformErrorCode >= row.low && platformErrorCode <= row.high)
            return row.code;
    return kWebErrorUnknown;
}

TransportiPhone::~TransportiPhone()
{
    Cleanup();
}

// Clearing the pointer lets this run again, as the destructor does, without destroying a
// connection twice.
void TransportiPhone::Cleanup()
{
    if (m_Connection != nullptr)
    {
        if (const WebConnectionFunctions* f = GetWebConnectionFunctions())
            f->destroyWebConnection(m_Connection);
        m_Connection = nullptr;
    }
}

// Cancels but keeps the pointer, so Cleanup can still destroy the connection.
void TransportiPhone::Finish()
{
    if (m_Connection != nullptr)
        if (const WebConnectionFunctions* f = GetWebConnectionFunctions())
            f->cancelWebConnection(m_Connection);
}

int TransportiPhone::Send(const Exchange& exchange)
{
    if (m_Aborted.load(std::memory_order_acquire))
        return kWebErrorAborted;
    // Only remote URLs come here; a redirect to any other scheme (file:// above all) must not reach
    // the platform's loader.
    const size_t urlLength = exchange.url.size();
    if (!WebRequestStartsWithNoCase(exchange.url.c_str(), urlLength, "http://") &&
        !WebRequestStartsWithNoCase(exchange.url.c_str(), urlLength, "https://"))
        return kWebErrorUnsupportedProtocol;
    const WebConnectionFunctions* f = GetWebConnectionFunctions();
    if (f == nullptr)
        return kWebErrorSDKError;

    m_Request = exchange.request;
    m_UploadHandler = exchange.uploadHandler;
    // Atomic because OnWebConnectionFinished clears it while other callbacks may be reading it.
    m_DownloadHandler.store(exchange.downloadHandler, std::memory_order_release);
    m_Response = exchange.response;
    m_CertificateHandler = exchange.certificateHandler;
    // A transport used for a second exchange still holds the first one's connection, which has to
    // go before its pointer is overwritten.
    if (m_Connection != nullptr)
    {
        f->destroyWebConnection(m_Connection);
        m_Connection = nullptr;
    }

    const char* method = "unknown";
    switch (exchange.method)
    {
        case kWebRequestMethodGet: method = "GET"; break;
        case kWebRequestMethodPost: method = "POST"; break;
        case kWebRequestMethodPut: method = "PUT"; break;
        case kWebRequestMethodHead: method = "HEAD"; break;
        case kWebRequestMethodCustom: method = exchange.customMethod.c_str(); break;
        default: break;
    }

    m_StartTime = TransportDeadlineSeconds();
    // Milliseconds to seconds, with the fraction kept: 2500 becomes 2.5 here, while
    // startWebConnection below gets the whole number 2.
    m_Timeout = double(exchange.timeout) / 1000.0;

    zplatform::PlatformDictionary* headers = zplatform::PlatformDictionary::Create(exchange.headers != nullptr ? exchange.headers->Count() : 0);
    if (exchange.headers != nullptr && headers != nullptr)
        for (size_t i = 0; i < exchange.headers->Count(); ++i)
            headers->SetString(exchange.headers->At(i).first.c_str(), exchange.headers->At(i).second.c_str());

    // Armed before the connection exists, because CompleteOnce would drop an end that the platform
    // reported before the flag was set.
    m_CompletionPending.store(true, std::memory_order_release);
    m_Connection = f->createWebConnection(this, method, headers, exchange.url.c_str());
    if (headers != nullptr)
        headers->Release();

    std::vector<uint8_t> body;
    uint64_t bodyLength = 0;
    if (m_UploadHandler != nullptr)
    {
        bodyLength = m_UploadHandler->GetRemaining();
        // An unchunked body is read in full here. A chunked one leaves the vector empty, and the
        // platform pulls it through GetWebUploadChunk and AdvanceWebUpload.
        if (!exchange.chunked && bodyLength > 0)
        {
            // Read and startWebConnection take 32-bit lengths, so a larger body would be cut by
            // the casts.
            if (bodyLength > 0xFFFFFFFFull)
            {
                // This failure is told by the return value; with the flag cleared, a late callback
                // can't report the exchange as well.
                m_CompletionPending.store(false, std::memory_order_release);
                return kWebErrorOutOfMemory;
            }
            body.resize(size_t(bodyLength));
            uint64_t filled = 0;
            while (filled < bodyLength)
            {
                const uint32_t n = m_UploadHandler->Read(body.data() + filled, 1, uint32_t(bodyLength - filled));
                // Must be tested before n is added, since the marker is not a byte count.
                if (n == UploadHandler::kNoUploadData)
                {
                    m_CompletionPending.store(false, std::memory_order_release);
                    return kWebErrorAborted;
                }
                if (n == 0)
                    break;
                filled += n;
            }
            // If the handler runs dry early, the length sent is what was really read: 600 bytes
            // out of an expected 1000 go out as 600.
            body.resize(size_t(filled));
            bodyLength = filled;
        }
    }
    // The body pointer is good only until Send returns, because the vector is local.
    f->startWebConnection(m_Connection, body.empty() ? nullptr : body.data(), unsigned(bodyLength), uint64_t(exchange.timeout / 1000),
                          m_CertificateHandler != nullptr ? 1 : 0);
    // Means only that the exchange has started; its result comes later through OnTransportDone.
    return kWebErrorOK;
}

int TransportiPhone::GetFinalError()
{
    // An HTTP status of 400 or more takes precedence over the stored error code.
    if (m_Response != nullptr && m_Response->GetStatusCode() >= 400)
        return kWebErrorGenericHttpError;
    return GetError();
}

uint64_t TransportiPhone::GetResponseCode()
{
    return m_Response != nullptr ? m_Response->GetStatusCode() : 0;
}

// Abort and the platform's callbacks may meet here on different threads. Only the one that turns
// the flag from true to false calls the request.
void TransportiPhone::CompleteOnce(int code)
{
    bool expected = true;
    if (m_CompletionPending.compare_exchange_strong(expected, false, std::memory_order_acq_rel) && m_Request != nullptr)
        m_Request->OnTransportDone(code);
}

void TransportiPhone::Abort(int code)
{
    const bool wasAborted = m_Aborted.load(std::memory_order_acquire);
    // The code is stored before the flag, so a thread that sees m_Aborted set also sees a code
    // that belongs to an abort.
    m_ErrorCode.store(code, std::memory_order_release);
    m_Aborted.store(true, std::memory_order_release);
    if (wasAborted)
        return;
    if (m_Connection != nullptr)
    {
        if (const WebConnectionFunctions* f = GetWebConnectionFunctions())
            f->cancelWebConnection(m_Connection);
        // Reports at once instead of waiting for the platform; a finish that arrives later finds
        // the flag cleared. Without a connection nothing is reported here, and Send returns
        // kWebErrorAborted when it is called.
        CompleteOnce(code);
    }
}

// A timeout of 0 means no limit. No timer runs here: the deadline is compared when data arrives or
// body bytes are sent. With a start of 100.0 and a timeout of 2.5, a call at 102.5 aborts.
void TransportiPhone::CheckTimeout()
{
    if (m_Timeout > 0 && TransportDeadlineSeconds() - m_StartTime >= m_Timeout)
        Abort(kWebErrorTimeout);
}

void TransportiPhone::OnWebResponseStatus(int status)
{
    // A negative status is stored as 0, since the cast to unsigned would make it a huge number.
    if (m_Response != nullptr)
        m_Response->SetStatusCode(uint64_t(status < 0 ? 0 : status));
    if (status >= 400)
        m_ErrorCode.store(kWebErrorGenericHttpError, std::memory_order_release);
}

// A header without a name is dropped; one without a value is kept with an empty value.
void TransportiPhone::OnWebResponseHeader(const char* name, const char* value)
{
    if (m_Response != nullptr && name != nullptr)
        m_Response->GetHeaders().Set(name, value != nullptr ? value : "", false);
}

void TransportiPhone::OnWebResponseHeadersDone(uint64_t expectedLength)
{
    DownloadHandler* handler = m_DownloadHandler.load(std::memory_order_acquire);
    if (handler != nullptr && m_Response != nullptr)
    {
        handler->SetHeadersReceived(true);
        handler->OnHeadersReceived(m_Response->GetHeaders());
    }
    const uint64_t status = GetResponseCode();
    // Every status from 300 to 399, 304 included, ends the exchange at its headers. The flag is
    // then clear, so OnWebResponseData ignores the body that follows.
    if (status >= 300 && status <= 399)
    {
        CompleteOnce(GetError());
        return;
    }
    // 0 stands for an unknown length, which is also what WebRequestHeadersDone makes of a negative
    // one.
    if (expectedLength != 0 && handler != nullptr)
        handler->OnReceiveContentLength(expectedLength);
}

void TransportiPhone::OnWebResponseData(const void* bytes, uint32_t length, uint64_t expectedLength)
{
    // Also data of an exchange already reported (a redirect ends at its headers) are stale.
    if (m_Aborted.load(std::memory_order_acquire) || !m_CompletionPending.load(std::memory_order_acquire))
        return;
    CheckTimeout();
    DownloadHandler* handler = m_DownloadHandler.load(std::memory_order_acquire);
    if (!StatusHelper::IsRedirectStatusCode(GetResponseCode()) && handler != nullptr)
    {
        handler->OnReceiveContentLength(expectedLength);
        // A handler that takes less (a buffer at its limit) ends the exchange: the rest of the
        // body would only be thrown away, for as long as the server cares to send it.
        if (handler->OnReceiveData(bytes, length) < length)
            Abort(handler->GetRefusalError());
    }
}

void TransportiPhone::OnWebBodyBytesSent(uint64_t totalBytesWritten)
{
    CheckTimeout();
    if (m_UploadHandler != nullptr)
        m_UploadHandler->OnBytesSent(totalBytesWritten);
}

// Only stores the code. The request hears of the failure when OnWebConnectionFinished passes
// GetError on.
void TransportiPhone::OnWebConnectionFailed(int platformErrorCode)
{
    m_ErrorCode.store(MapPlatformError(platformErrorCode), std::memory_order_release);
}

void TransportiPhone::OnWebConnectionFinished()
{
    // Cleared before the request is told, because the request may then let go of the handler; a
    // late callback finds null instead.
    m_DownloadHandler.store(nullptr, std::memory_order_release);
    CompleteOnce(GetError());
}

// Length goes in and out: the handler gets the caller's value and may change it, and no handler
// gives 0 and null. AdvanceWebUpload then moves past the bytes used.
const void* TransportiPhone::GetWebUploadChunk(uint32_t& length)
{
    if (m_UploadHandler == nullptr)
    {
        length = 0;
        return nullptr;
    }
    return m_UploadHandler->GetCurrentData(length);
}

void TransportiPhone::AdvanceWebUpload(uint32_t bytes)
{
    if (m_UploadHandler != nullptr)
        m_UploadHandler->Advance(bytes);
}

// Without a handler or certificate bytes the answer is false, so a missing check never counts as
// approval.
bool TransportiPhone::ValidateWebCertificate(const uint8_t* der, uint32_t length)
{
    if (m_CertificateHandler == nullptr || der == nullptr || length == 0)
        return false;
    return m_CertificateHandler->ValidateCertificate(der, length);
}

extern "C" {
void WebRequestSetResponseCode(void* udata, int status) { TransportOf(udata)->OnWebResponseStatus(status); }
void WebRequestAddResponseHeader(void* udata, const char* name, const char* value) { TransportOf(udata)->OnWebResponseHeader(name, value); }
void WebRequestHeadersDone(void* udata, int64_t expectedLength) { TransportOf(udata)->OnWebResponseHeadersDone(expectedLength < 0 ? 0 : uint64_t(expectedLength)); }
void WebRequestReceiveData(void* udata, const void* bytes, int length, int64_t expectedLength)
{
    // Tested while still signed: a length of -1 cast to uint32_t would be 4294967295 bytes.
    if (length > 0)
        TransportOf(udata)->OnWebResponseData(bytes, uint32_t(length), expectedLength < 0 ? 0 : uint64_t(expectedLength));
}
// Hands the mapped code back to the platform side as well, so both sides use the same number.
int WebRequestSetNetworkError(void* udata, int platformErrorCode)
{
    TransportOf(udata)->OnWebConnectionFailed(platformErrorCode);
    return TransportiPhone::MapPlatformError(platformErrorCode);
}
void WebRequestFinished(void* udata) { TransportOf(udata)->OnWebConnectionFinished(); }
void WebRequestSentBytes(void* udata, unsigned totalBytesWritten) { TransportOf(udata)->OnWebBodyBytesSent(totalBytesWritten); }
int WebRequestValidateCertificate(void* udata, const void* der, unsigned length)
{
    return TransportOf(udata)->ValidateWebCertificate(static_cast<const uint8_t*>(der), length) ? 1 : 0;
}
const void* WebRequestGetUploadChunk(void* udata, unsigned* size)
{
    // A null size is passed on as a length of 0, and the resulting length is then not reported.
    uint32_t length = size != nullptr ? *size : 0;
    const void* data = TransportOf(udata)->GetWebUploadChunk(length);
    if (size != nullptr)
        *size = length;
    return data;
}
void WebRequestConsumeUpload(void* udata, unsigned count) { TransportOf(udata)->AdvanceWebUpload(count); }
}
