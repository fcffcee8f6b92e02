/*
 * Adapts an HTTP connection to a C-style callback table, handing the connection out as an opaque
 * pointer. The order of calls is create, start, optionally cancel, then destroy, and SetRequest
 * must fill the request before Start passes it on. Events then come back through the lambdas built
 * by MakeCallbacks, tagged with the creator's udata. Upload data flows the other way: the
 * connection asks for chunks, which are pulled from the transport.
 */
#include "Classes/Zolva/WWWConnection.h"

#include "Platform/Notifications/PlatformNotification.h"
#include "PlatformDependent/iPhonePlayer/ShellConsole.h"

#include <algorithm>
#include <atomic>
#include <cstring>

namespace
{
    // Atomic because worker threads read it while another thread may install a table. Only the
    // pointer is stored, so the table must outlive its use by connections.
    std::atomic<const WebRequestTransportCallbacks*> gWebTransport{nullptr};

    // Callers keep the result in a local, so the null check and the call that follows see the same
    // table.
    const WebRequestTransportCallbacks* WebTransport() { return gWebTransport.load(); }

    // The platform's lengths are signed 64-bit; ours never come near the top.
    int64_t ExpectedLength(uint64_t v) { return v > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(v); }
}

void SetWebRequestTransportCallbacks(const WebRequestTransportCallbacks* callbacks)
{
    gWebTransport = callbacks;
}

// A URL that does not parse is not refused here: both URL members keep the given text, the user
// and password stay empty, and the connection gets it unchanged.
ZolvaWWWConnectionDelegate::ZolvaWWWConnectionDelegate(const std::string& url, void* udata) : m_Udata(udata), m_Url(url), m_FullUrl(url)
{
    http::Url parsed;
    std::string error;
    if (http::ParseUrl(url, parsed, error))
    {
        m_User = parsed.user;
        m_Password = parsed.password;
        if (!parsed.user.empty() || !parsed.password.empty())
            m_Url = parsed.WithoutUserInfo();
        if (parsed.scheme == "http")
            ShellInfo("You are using download over http. Currently Zolva adds NSAllowsArbitraryLoads to Info.plist to simplify transition, but it will be removed soon. Please consider updating to https.");
    }
}

// After DestroyWebConnection this is the second cleanup, which finds no connection and does
// nothing more.
ZolvaWWWConnectionDelegate::~ZolvaWWWConnectionDelegate()
{
    cleanup();
}

// Headers are replaced, not added to, so a second call leaves none of the first behind. An empty
// method becomes GET.
void ZolvaWWWConnectionDelegate::SetRequest(const std::string& method, const zplatform::PlatformDictionary* headers)
{
    m_Request.method = method.empty() ? "GET" : method;
    m_Request.url = m_FullUrl;
    m_Request.headers.clear();
    if (headers != nullptr)
        for (const auto& entry : headers->GetValues())
            m_Request.headers.emplace_back(entry.first, entry.second);
}

// The response, data and upload lambdas use members of this object, so it must outlive the
// connection; cleanup sees to that. The others need only the copied udata.
http::Callbacks ZolvaWWWConnectionDelegate::MakeCallbacks()
{
    http::Callbacks c;
    void* udata = m_Udata;
    c.response = [this, udata](int status, const http::Headers& headers, uint64_t expected) {
        const WebRequestTransportCallbacks* t = WebTransport();
        if (t == nullptr)
            return;
        t->WebRequestSetResponseCode(udata, status);
        for (const auto& h : headers)
            t->WebRequestAddResponseHeader(udata, h.first.c_str(), h.second.c_str());
        // A redirect's body is not the content asked for, so its length is announced as 0: a 302
        // with 154 bytes gives 0, a 200 with 5000 gives 5000. The value is kept because each data
        // call repeats it.
        m_EstimatedLength = (status >= 300 && status <= 399) ? 0 : expected;
        t->WebRequestHeadersDone(udata, ExpectedLength(m_EstimatedLength));
    };
    c.data = [this, udata](const uint8_t* bytes, size_t count, uint64_t) {
        if (const WebRequestTransportCallbacks* t = WebTransport())
            t->WebRequestReceiveData(udata, bytes, int(count), ExpectedLength(m_EstimatedLength));
    };
    c.sentBytes = [udata](uint64_t total) {
        // The callback's counter is 32 bits wide. A total of 5000000000 is held at 4294967295
        // instead of wrapping to 705032704.
        if (const WebRequestTransportCallbacks* t = WebTransport())
            t->WebRequestSentBytes(udata, unsigned(std::min<uint64_t>(total, 0xffffffffu)));
    };
    c.validateCertificate = [udata](const uint8_t* der, size_t count) {
        const WebRequestTransportCallbacks* t = WebTransport();
        // Without a transport to ask, the certificate is refused.
        return t != nullptr && t->WebRequestValidateCertificate(udata, der, unsigned(count)) != 0;
    };
    // The chunk pulled by Start goes out first, in pieces if need be: 100 pending bytes and a max
    // of 40 give 40, 40 and 20. Only then is the transport asked for more.
    c.uploadChunk = [this, udata](uint8_t* buffer, size_t max) -> size_t {
        if (!m_PendingChunk.empty())
        {
            const size_t n = std::min(max, m_PendingChunk.size());
            std::memcpy(buffer, m_PendingChunk.data(), n);
            m_PendingChunk.erase(m_PendingChunk.begin(), m_PendingChunk.begin() + long(n));
            return n;
        }
        const WebRequestTransportCallbacks* t = WebTransport();
        if (t == nullptr)
            return 0;
        unsigned size = unsigned(max);
        const void* chunk = t->WebRequestGetUploadChunk(udata, &size);
        if (chunk == nullptr || size == 0)
            return 0;
        // The size comes back from the transport, so it is cut to the buffer before copying. Only
        // the copied count is consumed, and only after the copy, because the transport may then
        // reuse the memory.
        size = std::min<unsigned>(size, unsigned(max));
        std::memcpy(buffer, chunk, size);
        t->WebRequestConsumeUpload(udata, size);
        return size;
    };
    // Only the code is passed on; the callback has no place for the message.
    c.error = [udata](int code, const std::string& message) {
        if (const WebRequestTransportCallbacks* t = WebTransport())
            t->WebRequestSetNetworkError(udata, code);
    };
    c.finished = [udata] {
        if (const WebRequestTransportCallbacks* t = WebTransport())
            t->WebRequestFinished(udata);
    };
    return c;
}

// Runs at most once, and not at all after a cancel. A zero length means no body, a length with
// data is copied into the request, and a length with null data means a payload streamed from the
// transport.
void ZolvaWWWConnectionDelegate::Start(const void* data, unsigned length, uint64_t timeoutSeconds, bool wantCertificateCallback)
{
    if (m_ConnectionCancelled || m_ConnectionStarted)
        return;
    if (length != 0)
    {
        if (data != nullptr)
            m_Request.body.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
        else if (const WebRequestTransportCallbacks* t = WebTransport())
        {
            // A streamed payload: the first chunk decides whether there is one at all.
            unsigned size = unsigned(http::kUploadChunkBytes);
            const void* chunk = t->WebRequestGetUploadChunk(m_Udata, &size);
            if (chunk != nullptr && size > 0)
            {
                size = std::min<unsigned>(size, unsigned(http::kUploadChunkBytes));
                // Copied before it is consumed; the upload callback drains this copy first, so the
                // pulled bytes are not lost.
                m_PendingChunk.assign(static_cast<const uint8_t*>(chunk), static_cast<const uint8_t*>(chunk) + size);
                t->WebRequestConsumeUpload(m_Udata, size);
                m_Request.streamedBody = true;
            }
        }
    }
    // All ones: no time-out.
    m_Request.timeoutSeconds = timeoutSeconds == ~uint64_t(0) ? 0 : double(timeoutSeconds);
    m_Request.wantCertificateCallback = wantCertificateCallback;
    // The body, stream flag and time-outs must be settled by now, since the connection is built
    // from the request here.
    m_Connection = std::make_unique<http::Connection>(m_Request, MakeCallbacks());
    m_Connection->Start();
    m_ConnectionStarted = true;
}

// The flag is set even without a connection, so a later Start does nothing. The connection object
// stays, and WaitUntilDone can still wait on it.
void ZolvaWWWConnectionDelegate::cancelConnection()
{
    if (m_Connection)
        m_Connection->Cancel();
    m_ConnectionCancelled = true;
}

// The explicit reset matters: m_PendingChunk is declared after m_Connection, so member destruction
// alone would destroy the chunk while the connection, whose callbacks use it, still existed.
void ZolvaWWWConnectionDelegate::cleanup()
{
    cancelConnection();
    m_Connection.reset();
}

// Without a connection, before Start or after cleanup, there is nothing to wait for and the answer
// is true.
bool ZolvaWWWConnectionDelegate::WaitUntilDone(double seconds)
{
    return !m_Connection || m_Connection->WaitUntilDone(seconds);
}

// Null strings become empty ones, as std::string cannot be built from null. The caller owns the
// result and gives it back through DestroyWebConnection.
void* CreateWebConnection(void* udata, const char* method, const zplatform::PlatformDictionary* headers, const char* url)
{
    auto* delegate = new ZolvaWWWConnectionDelegate(url != nullptr ? url : "", udata);
    delegate->SetRequest(method != nullptr ? method : "", headers);
    return delegate;
}

// The cast is unchecked, so the pointer must come from CreateWebConnection. Null is ignored, as in
// the two functions below.
void StartWebConnection(void* connection, const void* data, unsigned length, uint64_t timeoutSeconds, int wantCertificateCallback)
{
    if (connection != nullptr)
        static_cast<ZolvaWWWConnectionDelegate*>(connection)->Start(data, length, timeoutSeconds, wantCertificateCallback != 0);
}

void CancelWebConnection(void* connection)
{
    if (connection != nullptr)
        static_cast<ZolvaWWWConnectionDelegate*>(connection)->cancelConnection();
}

void DestroyWebConnection(void* connection)
{
    if (connection == nullptr)
        return;
    auto* delegate = static_cast<ZolvaWWWConnectionDelegate*>(connection);
    delegate->cleanup();
    delete delegate;
}
