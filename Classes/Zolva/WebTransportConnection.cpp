// Joins the engine's remote web transport and the shell's web connections at start-up: the
// transport reaches the connection functions through the table it is given, and the connections
// call the transport back through the exported transport functions.

#include "Classes/Zolva/WWWConnection.h"
#include "PlatformDependent/iPhonePlayer/WebTransportGlue.h"

namespace
{
    // Requests of this engine never set a time-out (0): the connection then uses an idle limit of
    // its own rather than none, so a server that stops answering cannot hold a request forever.
    constexpr uint64_t kDefaultWebIdleTimeoutSeconds = 60;

    void StartWebConnectionWithDefaultTimeout(void* connection, const void* data, unsigned length, uint64_t timeoutSeconds,
                                              int wantCertificateCallback)
    {
        StartWebConnection(connection, data, length, timeoutSeconds == 0 ? kDefaultWebIdleTimeoutSeconds : timeoutSeconds,
                           wantCertificateCallback);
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

const ZolvaWebConnectionFunctions* GetShellWebConnectionFunctions()
{
    return &kShellWebConnectionFunctions;
}

const WebRequestTransportCallbacks* GetEngineWebTransportCallbacks()
{
    return &kEngineTransportCallbacks;
}
