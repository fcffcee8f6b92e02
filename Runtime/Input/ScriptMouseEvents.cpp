// The per-frame mouse-event dispatch of the player loop reaches script code here: the static
// SendMouseEvents.DoSendMouseEvents of the core module (found by name at start-up through the core
// scripting class table), and SetMouseMoved for input that wants the next dispatch to send as if
// nothing were hit. Nothing is called while the scripting manager is absent.

#include "Runtime/Input/ScriptMouseEvents.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Utilities/StaticInitialize.h"

namespace
{
    // The script table's entries of SendMouseEvents.
    enum
    {
        kScriptMouseDoSendMouseEventsEntry = 287,
        kScriptMouseSetMouseMovedEntry = 288,
    };

    ScriptingMethodPtr ScriptMouseMethod(int entry)
    {
        if (GetMonoManagerPtr() == nullptr)
            return nullptr;
        CoreScriptingClasses* classes = GetCoreScriptingClasses();
        return classes != nullptr ? classes->Method(entry) : nullptr;
    }

    void ScriptMouseEventsStep(int mode) { SendMouseEventsToScripts(mode); }

    void InstallScriptMouseEvents(void*) { GetPlayerScriptServices().sendMouseEvents = &ScriptMouseEventsStep; }
    void RemoveScriptMouseEvents(void*)
    {
        if (GetPlayerScriptServices().sendMouseEvents == &ScriptMouseEventsStep)
            GetPlayerScriptServices().sendMouseEvents = nullptr;
    }

    StaticInitRegistration gScriptMouseEventsInit(&InstallScriptMouseEvents, &RemoveScriptMouseEvents, 0);
}

bool SendMouseEventsToScripts(int skipRenderTextureCameras)
{
    ScriptingMethodPtr method = ScriptMouseMethod(kScriptMouseDoSendMouseEventsEntry);
    if (method == nullptr)
        return false;
    ScriptingInvocation invocation(method);
    invocation.AddInt(skipRenderTextureCameras);
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
    return exception == nullptr;
}

void SetMouseMovedForScripts()
{
    if (ScriptingMethodPtr method = ScriptMouseMethod(kScriptMouseSetMouseMovedEntry))
    {
        ScriptingInvocation invocation(method);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }
}
