#include "Modules/KORV/KORVModule.h"

#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/Utilities/StaticInitialize.h"

namespace
{
    NetTransportManager* gNetTransportManager = nullptr;
    ScriptingGCHandle gKORVScriptHandles[2];

    void KORVStartup(void*)
    {
        for (ScriptingGCHandle& handle : gKORVScriptHandles)
            handle = ScriptingGCHandle();
    }

    void KORVTeardown(void*) { TeardownKORVModule(); }

    StaticInitRegistration gKORVModuleNode(&KORVStartup, &KORVTeardown, 0);
}

NetTransportManager* GetNetTransportManager()
{
    return gNetTransportManager;
}

const char* GetKORVModuleName()
{
    return "ZolvaEngine.KORVModule";
}

bool TeardownKORVModule()
{
    // The layer is never started here: without a manager there is no step callback, no module
    // interface and no suspend callback to take back.
    if (gNetTransportManager == nullptr)
        return false;
    for (ScriptingGCHandle& handle : gKORVScriptHandles)
        handle.ReleaseAndClear();
    gNetTransportManager = nullptr;
    return true;
}

bool KORVScriptHandlesAreEmpty()
{
    for (const ScriptingGCHandle& handle : gKORVScriptHandles)
        if (handle.HasHandle())
            return false;
    return true;
}
