#pragma once

// The carrier of one exchange of a web request: local files (TransportVFS) or the platform's URL
// loading through the shell's connections (TransportiPhone). A request creates its transport at
// its first exchange and keeps it for every redirect.

#include "Modules/ZolvaWebRequest/Public/WebRequestCommon.h"

class DownloadHandler;
class UploadHandler;
class CertificateHandler;
class ZolvaWebRequestCallbacks;

// What the request hands the transport for each exchange.
template<class THeader, class TDownload, class TUpload, class TCertificate, class TResponse>
struct TransportExchange
{
    core::string url;
    uint64_t timeout = 0;  // milliseconds, 0 = none
    int32_t method = kWebRequestMethodGet;
    core::string customMethod;
    bool chunked = false;
    const THeader* headers = nullptr;
    TUpload* uploadHandler = nullptr;
    TDownload* downloadHandler = nullptr;
    TResponse* response = nullptr;
    TCertificate* certificateHandler = nullptr;
    ZolvaWebRequestCallbacks* request = nullptr;
};

template<class THeader, class TDownload, class TUpload, class TCertificate, class TResponse>
class TransportProto : public NonCopyable
{
public:
    typedef TransportExchange<THeader, TDownload, TUpload, TCertificate, TResponse> Exchange;
    virtual ~TransportProto() = default;
};

class ZolvaWebRequestTransport : public TransportProto<HeaderHelper, DownloadHandler, UploadHandler, CertificateHandler, ResponseHelper>
{
public:
    ~ZolvaWebRequestTransport() override = default;
    virtual void Abort() = 0;
    virtual void Cleanup() = 0;
    virtual void Finish() = 0;
    virtual int GetError() = 0;
    virtual int Send(const Exchange& exchange) = 0;
    virtual int GetFinalError() = 0;
    virtual uint64_t GetResponseCode() = 0;
    virtual bool IsSynchronous() = 0;
};

typedef ZolvaWebRequestTransport::Exchange ZolvaWebRequestExchange;

// What a transport may call back on the request that owns it (transport threads).
class ZolvaWebRequestCallbacks
{
public:
    virtual ~ZolvaWebRequestCallbacks() = default;
    // An asynchronous exchange ended with the code.
    virtual void OnTransportDone(int code) = 0;
};

// "file://" followed by "/" (not "//"), "localhost" or "127.0.0.1" (any case).
bool IsLocalUrl(const char* url);
// The path of a local URL: "file://" and a following "localhost" or "127.0.0.1" removed; any
// other text unchanged.
core::string LocalPathFromUrl(const char* url);
