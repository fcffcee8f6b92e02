// Joins the engine's remote web transport and the shell's web connections at start-up: the
// transport reaches the connection functions through the table it is given, and the connections
// call the transport back through the exported transport functions.

#include "Classes/Zolva/WWWConnection.h"
#include "PlatformDependent/iPhonePlayer/WebTransportGlue.h"

#include <atomic>

namespace
{
    std::atomic<double> gDefaultWebTotalTimeoutSeconds{kDefaultWebTotalTimeoutSeconds};

    // Requests of this engine never set a time-out (0): the connection then has limits of its own
    // rather than none, so a server that stops answering, or answers a byte at a time, cannot
    // hold a request forever.
    void StartWebConnectionWithDefaultTimeout(void* connection, const void* data, unsigned length, uint64_t timeoutSeconds,
                                              int wantCertificateCallback)
    {
        if (timeoutSeconds == 0 && connection != nullptr)
        {
            static_cast<ZolvaWWWConnectionDelegate*>(connection)->SetTotalTimeout(GetDefaultWebTotalTimeoutSeconds());
            timeoutSeconds = kDefaultWebIdleTimeoutSeconds;
        }
        StartWebConnection(connection, data, length, timeoutSeconds, wantCertificateCallback);
    }

    const ZolvaWebConnectionFunctions kShellWebConnectionFunctions = {
        &CreateWebConnection,
        &StartWebConnectionWithDefaultTimeout,
        &CancelWebConnection,
        &DestroyWebConnection,
    };

    const WebRequestTransportCallbacks kEngineTransportCallbacks = {
        &WebRequestSetResponseCode, &WebRequestAddResponseHeader, &WebRequestHeadersDone, &WebRequestReceiveData,
        &WebRequestSetNetworkError, &WebRequestFinished,          &WebRequestSentBytes,   &WebRequestValidateCertificate,
        &WebRequestGetUploadChunk,  &WebRequestConsumeUpload,
    };

    struct WebTransportConnectionInstallation
    {
        WebTransportConnectionInstallation()
        {
            ZolvaSetWebConnectionFunctions(&kShellWebConnectionFunctions);
            SetWebRequestTransportCallbacks(&kEngineTransportCallbacks);
        }
    } gWebTransportConnectionInstallation;
}

void SetDefaultWebTotalTimeoutSeconds(double seconds)
{
    gDefaultWebTotalTimeoutSeconds.store(seconds > 0 ? seconds : kDefaultWebTotalTimeoutSeconds);
}

double GetDefaultWebTotalTimeoutSeconds()
{
    return gDefaultWebTotalTimeoutSeconds.load();
}

const ZolvaWebConnectionFunctions* GetShellWebConnectionFunctions()
{
    return &kShellWebConnectionFunctions;
}

const WebRequestTransportCallbacks* GetEngineWebTransportCallbacks()
{
    return &kEngineTransportCallbacks;
}
