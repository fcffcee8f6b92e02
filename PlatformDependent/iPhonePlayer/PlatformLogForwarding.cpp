// The platform stand-ins below the engine report their errors through a function each; the
// engine puts them in its own log, from the program's start, so they reach the log (and its
// captures) exactly where the stand-ins raised them.

#include "Platform/HTTP/HttpClient.h"
#include "Platform/Metal/Metal.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    void ForwardPlatformErrorToLog(const char* file, int line, const char* message)
    {
        LogString(message, 0, file, line, kLogModeError, 0, 0);
    }

    struct PlatformLogForwardingInstallation
    {
        PlatformLogForwardingInstallation()
        {
            mtl::SetErrorLogFunction(&ForwardPlatformErrorToLog);
            http::SetErrorLogFunction(&ForwardPlatformErrorToLog);
        }
    } gPlatformLogForwardingInstallation;
}
