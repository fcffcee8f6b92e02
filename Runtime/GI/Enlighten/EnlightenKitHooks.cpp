// Routes the GI kit's error and progress texts into the engine log and console.
#include "Platform/Enlighten/GeoBase.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
    void GeoErrorToEngineLog(const char* text) { ErrorString(text); }
    void GeoPrintToEngineConsole(const char* text) { PrintfConsole("%s", text); }

    struct EnlightenKitHooksInit
    {
        EnlightenKitHooksInit()
        {
            Geo::SetErrorHandler(&GeoErrorToEngineLog);
            Geo::SetPrintHandler(&GeoPrintToEngineConsole);
        }
    } gEnlightenKitHooksInit;
}
