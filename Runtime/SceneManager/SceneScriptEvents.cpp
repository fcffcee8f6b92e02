/*
 * Tells the script layer that a scene was loaded or unloaded or that the active scene changed.
 * Each function looks up its method, leaves quietly when there is none, then packs scene handles
 * into an invocation and runs it.
 */
#include "Runtime/SceneManager/SceneScriptEvents.h"

#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/SceneManager/SceneManagerBindings.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
    // Asking for the handle can be what first assigns one, so an event may use up an id. A null
    // scene gives 0.
    ScriptingSceneValue SceneEventValueOf(const ZolvaScene* scene) { return ScriptingSceneValue{scene != nullptr ? scene->GetHandle() : 0}; }

    // The method of the core table's entry, or null while scripting is down. Peeking never fills
    // the table: a scene event is no reason to start looking up script classes.
    ScriptingMethodPtr SceneEventMethod(int index)
    {
        const CoreScriptingClasses* table = PeekCoreScriptingClasses();
        return table != nullptr ? table->Method(index) : nullptr;
    }
}

void InvokeScriptSceneLoaded(const ZolvaScene* scene, int mode)
{
    ScriptingMethodPtr method = SceneEventMethod(kCoreSceneManagerInternalSceneLoaded);
    if (method == nullptr || scene == nullptr)
        return;
    ScriptingSceneValue value = SceneEventValueOf(scene);
    ScriptingInvocation invocation(method);
    // Arguments go in the order of the script method's parameters: scene, then mode. The struct is
    // passed by address from a local that outlives the invocation.
    invocation.AddStruct(&value);
    invocation.AddInt(mode);
    InvokeTableMethod(invocation, nullptr);
}

// The handle is read from the scene here, so the scene must not have been freed yet.
void InvokeScriptSceneUnloaded(const ZolvaScene* scene)
{
    ScriptingMethodPtr method = SceneEventMethod(kCoreSceneManagerInternalSceneUnloaded);
    if (method == nullptr || scene == nullptr)
        return;
    ScriptingSceneValue value = SceneEventValueOf(scene);
    ScriptingInvocation invocation(method);
    invocation.AddStruct(&value);
    InvokeTableMethod(invocation, nullptr);
}

void InvokeScriptActiveSceneChanged(const ZolvaScene* previous, const ZolvaScene* next)
{
    ScriptingMethodPtr method = SceneEventMethod(kCoreSceneManagerInternalActiveSceneChanged);
    // Unlike the other two events, null scenes do not stop this one: with no previous scene and a
    // next scene of handle 5, the script gets 0 and 5.
    if (method == nullptr)
        return;
    ScriptingSceneValue before = SceneEventValueOf(previous);
    ScriptingSceneValue after = SceneEventValueOf(next);
    ScriptingInvocation invocation(method);
    invocation.AddStruct(&before);
    invocation.AddStruct(&after);
    InvokeTableMethod(invocation, nullptr);
}
