/*
 * Turns pause, focus, quit and low-memory events into game object messages and script calls.
 * SendApplicationMessage maps a name to its identifier and fans it out to the active game objects,
 * while calls of the script layer's Application class look their method up through
 * ApplicationMethod, where null means there is nothing to call. PlayerQuit uses both paths: it
 * sets the input manager's quit flags, lets scripts take them back, decides by those flags and
 * then tears down.
 */
#include "Runtime/Misc/ApplicationMessages.h"

#include "Runtime/Misc/GlobalCallbacks.h"

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/AudioModuleInterface.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneLoading.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Scripting/CoreScriptingClasses.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingManagerQueries.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <cstring>

namespace
{
    // The table's method when the scripting manager is up and the script layer has it.
    ScriptingMethodPtr ApplicationMethod(int entry)
    {
        // The manager is tested before the table is fetched. Callers test the result for null and
        // skip the call.
        if (GetScriptingManagerQueries() == nullptr)
            return nullptr;
        CoreScriptingClasses* table = GetCoreScriptingClasses();
        return table != nullptr ? table->Method(entry) : nullptr;
    }
}

void SendMessageToEveryActiveGameObject(const MessageIdentifier& message, MessageData& data)
{
    dynamic_array<InstanceID> ids(kMemTempAlloc);
    FindInstanceIDsOfType(TypeOf<GameObject>(), ids, true);
    for (InstanceID id : ids)
    {
        // Ids were collected instead of pointers because earlier receivers run arbitrary code:
        // each id is looked up again just before its send, so a stale pointer is never followed.
        // All receivers share the one data object.
        GameObject* gameObject = dynamic_zolva_cast<GameObject>(Object::IDToPointer(id));
        if (gameObject != nullptr && gameObject->IsActive())
            gameObject->SendMessageAny(message, data);
    }
}

void SendApplicationMessage(const char* messageName, bool value)
{
    if (messageName == nullptr)
        return;
    MessageData data;
    // Text is compared, not the pointer, so a name from any buffer matches. Case matters.
    if (std::strcmp(messageName, kOnApplicationPause.messageName) == 0)
    {
        data.SetBool(value, kOnApplicationPause.parameterType);
        SendMessageToEveryActiveGameObject(kOnApplicationPause, data);
    }
    else if (std::strcmp(messageName, kOnApplicationFocus.messageName) == 0)
    {
        data.SetBool(value, kOnApplicationFocus.parameterType);
        SendMessageToEveryActiveGameObject(kOnApplicationFocus, data);
    }
    else if (std::strcmp(messageName, kOnApplicationQuit.messageName) == 0)
        SendMessageToEveryActiveGameObject(kOnApplicationQuit, data);
}

void CallScriptLowMemory()
{
    ScriptingMethodPtr method = ApplicationMethod(kCoreApplicationCallLowMemory);
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    // Takes up whatever the script raises. It is not looked at afterwards, so a failing handler
    // does not stop the caller.
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}

bool PlayerQuit(bool force)
{
    // Without player settings the request is granted at once, and none of the messages or teardown
    // steps below run.
    if (GetManagerPtrFromContext(ManagerContext::kPlayerSettings) == nullptr)
        return true;
    InputManager* input = GetInputManagerPtr();
    // Both flags start as granted. The decision below reads them rather than the script's answer,
    // so clearing both before that point cancels an unforced quit.
    if (input != nullptr)
        input->quitRequested = input->quitConfirmed = true;
    SendApplicationMessage(kOnApplicationQuit.messageName, false);

    // A script layer without the method (or one that raised) does not refuse.
    if (ScriptingMethodPtr wantsToQuit = ApplicationMethod(kCoreApplicationInternalApplicationWantsToQuit))
    {
        ScriptingInvocation invocation(wantsToQuit);
        ScriptingExceptionPtr exception = nullptr;
        ScriptingObjectPtr answer = invocation.Invoke(&exception);
        // The answer is a boxed bool, so it may be unboxed only when nothing was raised and an
        // object came back. An answer of false without force clears the flags and PlayerQuit
        // returns false; with force the flags stay set and the quit goes on.
        const bool refused = exception == nullptr && answer != nullptr && !*static_cast<bool*>(ScriptingObjectUnbox(answer));
        if (refused && !force && input != nullptr)
            input->quitRequested = input->quitConfirmed = false;
    }
    if (!force && input != nullptr && !input->quitRequested && !input->quitConfirmed)
        return false;
    if (ScriptingMethodPtr quit = ApplicationMethod(kCoreApplicationInternalApplicationQuit))
    {
        ScriptingInvocation invocation(quit);
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
    }
    // Audio is told while the scenes still exist, since its sources have to stop before
    // ReleaseAllScenes below.
    if (IAudio* audio = GetAudioInterface())
        audio->OnPlayerQuit();
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        screen->SetMouseInside(false);
        screen->SetCursorLockState(0);
        screen->SetCursorLockSuppressed(false, ScreenManager::kSuppressedPaused);
    }
    StopPreloading();
    GetSceneManager().ReleaseAllScenes();
    return true;
}
