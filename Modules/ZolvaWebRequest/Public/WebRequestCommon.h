#pragma once

// What every piece of the web request shares: the error codes and their texts, the request
// methods, the atomic reference count of requests and handlers, the ordered header list, and the
// response record of one exchange.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Utilities/NonCopyable.h"

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

enum ZolvaWebRequestError : int64_t
{
    kWebErrorOK = 0,
    kWebErrorOKCached = 1,
    kWebErrorUnknown = 2,
    kWebErrorSDKError = 3,
    kWebErrorUnsupportedProtocol = 4,
    kWebErrorMalformattedUrl = 5,
    kWebErrorCannotResolveProxy = 6,
    kWebErrorCannotResolveHost = 7,
    kWebErrorCannotConnectToHost = 8,
    kWebErrorAccessDenied = 9,
    kWebErrorGenericHttpError = 10,
    kWebErrorWriteError = 11,
    kWebErrorReadError = 12,
    kWebErrorOutOfMemory = 13,
    kWebErrorTimeout = 14,
    kWebErrorHTTPPostError = 15,
    kWebErrorSSLCannotConnect = 16,
    kWebErrorAborted = 17,
    kWebErrorTooManyRedirects = 18,
    kWebErrorReceivedNoData = 19,
    kWebErrorSSLNotSupported = 20,
    kWebErrorFailedToSendData = 21,
    kWebErrorFailedToReceiveData = 22,
    kWebErrorSSLCertificateError = 23,
    kWebErrorSSLCipherNotAvailable = 24,
    kWebErrorSSLCACertError = 25,
    kWebErrorUnrecognizedContentEncoding = 26,
    kWebErrorLoginFailed = 27,
    kWebErrorSSLShutdownFailed = 28,
    kWebErrorRedirectLimitInvalid = 29,
    kWebErrorInvalidRedirect = 30,
    kWebErrorCannotModifyRequest = 31,
    kWebErrorHeaderNameContainsInvalidCharacters = 32,
    kWebErrorHeaderValueContainsInvalidCharacters = 33,
    kWebErrorCannotOverrideSystemHeaders = 34,
    kWebErrorAlreadySent = 35,
    kWebErrorInvalidMethod = 36,
    kWebErrorNotImplemented = 37,
    kWebErrorNoInternetConnection = 38
};

enum ZolvaWebRequestMethod : int32_t
{
    kWebRequestMethodGet = 0,
    kWebRequestMethodPost = 1,
    kWebRequestMethodPut = 2,
    kWebRequestMethodHead = 3,
    kWebRequestMethodCustom = 4
};

// The text of a code of 2 to 38; null for every other code.
const char* GetWebErrorString(int64_t code);

// The offset of the first control byte (below 0x20, or 0x7F) of a URL, or SIZE_MAX when it has
// none. Such a byte would reach the request line as it stands (a CR LF there ends the line and
// starts a header of the URL's choosing), so a request never sends a URL that holds one.
size_t FindWebUrlControlByte(const char* url, size_t length);

// ASCII case-insensitive comparisons of header names and URL prefixes.
bool WebRequestEqualsNoCase(const char* a, size_t aLength, const char* b, size_t bLength);
bool WebRequestStartsWithNoCase(const char* text, size_t length, const char* prefix);

// The intrusive count of requests, handlers and certificate handlers: 1 at construction; the
// owner frees the object when Release reports the last reference gone.
class AtomicRefCounter
{
public:
    void Retain() { m_Count.fetch_add(1, std::memory_order_relaxed); }
    // True when this call dropped the last reference.
    bool Release() { return m_Count.fetch_sub(1, std::memory_order_acq_rel) == 1; }
    int32_t Count() const { return m_Count.load(std::memory_order_acquire); }

private:
    std::atomic<int32_t> m_Count{1};
};

// Ordered (name, value) pairs; names compare without regard to ASCII case, the first match wins.
class HeaderHelper
{
public:
    typedef std::pair<core::string, core::string> Entry;

    const Entry* Find(const char* name) const;
    Entry* Find(const char* name);
    // The value of the first entry with the name, null when there is none.
    const core::string* GetValue(const char* name) const;
    // Absent: appended. Present: replaced, or with replace false the new value appended after a
    // comma ("a,b").
    void Set(const char* name, const char* value, bool replace);
    // The checked set of request headers: 0, 32 (name), 33 (value) or 34 (system header).
    int SetHeader(const char* name, const char* value, bool replace);

    size_t Count() const { return m_Entries.size(); }
    const Entry& At(size_t index) const { return m_Entries[index]; }
    void Clear() { m_Entries.clear(); }

private:
    std::vector<Entry> m_Entries;
};

// The name and value checks of SetHeader, on their own: 0 or the code.
int ValidateWebRequestHeaderName(const char* name);
int ValidateWebRequestHeaderValue(const char* name, const char* value);

// The status is written by the connection's thread as the response arrives and by the request's
// step job when the exchange ends, while the connection's data callbacks read it: an atomic.
class StatusHelper
{
public:
    virtual ~StatusHelper() = default;
    virtual uint64_t GetStatusCode() const { return m_StatusCode.load(std::memory_order_acquire); }
    virtual void SetStatusCode(uint64_t status) { m_StatusCode.store(status, std::memory_order_release); }
    virtual bool IsErrorStatus() const { return GetStatusCode() >= 400; }
    virtual bool IsFinalStatus() const
    {
        const uint64_t status = GetStatusCode();
        return !IsRedirectStatus() && status != 100 && status != 101;
    }
    virtual bool IsRedirectStatus() const { return IsRedirectStatusCode(GetStatusCode()); }

    static bool IsRedirectStatusCode(uint64_t status) { return status >= 300 && status <= 308 && status != 304 && status != 306; }

private:
    std::atomic<uint64_t> m_StatusCode{0};
};

// The response of one transport exchange.
class ResponseHelper : public StatusHelper
{
public:
    HeaderHelper& GetHeaders() { return m_Headers; }
    const HeaderHelper& GetHeaders() const { return m_Headers; }

private:
    HeaderHelper m_Headers;
};

struct RedirectHelper
{
    enum { kDefaultRedirectLimit = 32 };
    int32_t m_RedirectLimit = kDefaultRedirectLimit;
    int32_t m_RedirectCount = 0;
};

// Reads an unsigned decimal number the way "Content-Length" values are read: leading blanks
// skipped, "-" gives 0, an optional "+", digits up to the first non-digit (saturating).
uint64_t ParseWebContentLength(const char* text);
