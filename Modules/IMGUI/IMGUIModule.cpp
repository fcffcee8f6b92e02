/*
 * Connects the immediate-mode GUI to the engine and to its script layer. A static object hands
 * over the module's registration, and the callbacks registered there create and destroy the single
 * instance. Creation publishes the interface, initializes the manager and hooks event sending and
 * display repaint into the player loop; destruction takes all of this down again. Script members
 * are looked up by name into one shared table, and a call whose member is missing is skipped.
 * CallOnGUI is the central path: it pushes a display, opens clip and GUI state, runs the script's
 * begin, target and end methods, then closes everything it opened.
 */
#include "Modules/IMGUI/IMGUIModule.h"

#include "Modules/IMGUI/GUIManager.h"
#include "Modules/IMGUI/GUIState.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/Scripting/ScriptingClassLookup.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

namespace
{
constexpr const char kIMGUIAssembly[] = "ZolvaEngine.IMGUIModule.dll";
constexpr const char kIMGUINamespace[] = "ZolvaEngine";

// Null means not created; Create and Destroy both test it, so a repeated call does nothing.
IMGUIModule* s_IMGUIModule = nullptr;

// The module registers no engine classes.
const ModuleTable kIMGUIModuleTable = {"IMGUI", nullptr, 0};
void IMGUIModuleCreate(void*) { IMGUIModule::Create(); }
void IMGUIModuleCallback(void*) {}
void IMGUIModuleDestroy(void*) { IMGUIModule::Destroy(); }

// Its address also serves as identity: Destroy compares the installed hook with it before
// clearing.
void IMGUIRepaintDisplayHook(int display) { GUIManager::RepaintDisplay(display); }

// The constructor of the one static instance runs during static initialization, so registration
// needs no call from start-up code.
struct IMGUIModuleRegistration
{
    IMGUIModuleRegistration() { AddStaticModuleRegistration(&RegisterIMGUIModule); }
} s_IMGUIModuleRegistration;

// The script members the module calls, resolved together on first use.
struct IMGUIScriptMethods
{
    // Becomes true even when a lookup returned null, so a missing member is not searched for again
    // until the table is reset.
    bool resolved = false;
    ScriptingMethodPtr makeMasterEventCurrent = nullptr;
    ScriptingMethodPtr beginGUI = nullptr;
    ScriptingMethodPtr endGUI = nullptr;
    ScriptingMethodPtr endGUIFromException = nullptr;
    ScriptingMethodPtr takeCapture = nullptr;
    ScriptingMethodPtr removeCapture = nullptr;
    ScriptingMethodPtr getGUITargetAttrValue = nullptr;
    ScriptingClassPtr guiStyle = nullptr;
};
IMGUIScriptMethods s_IMGUIScriptMethods;

ScriptingMethodPtr IMGUIScriptMethod(const char* className, const char* methodName)
{
    return GetMethodByPath(kIMGUIAssembly, kIMGUINamespace, className, methodName);
}

// Read the table through this function: before the first call its fields are null. The returned
// reference stays valid, but IMGUIScriptReleaseMethods clears what it refers to.
IMGUIScriptMethods& IMGUIScripts()
{
    IMGUIScriptMethods& m = s_IMGUIScriptMethods;
    if (!m.resolved)
    {
        m.resolved = true;
        m.makeMasterEventCurrent = IMGUIScriptMethod("Event", "Internal_MakeMasterEventCurrent");
        m.beginGUI = IMGUIScriptMethod("GUIUtility", "BeginGUI");
        m.endGUI = IMGUIScriptMethod("GUIUtility", "EndGUI");
        m.endGUIFromException = IMGUIScriptMethod("GUIUtility", "EndGUIFromException");
        m.takeCapture = IMGUIScriptMethod("GUIUtility", "TakeCapture");
        m.removeCapture = IMGUIScriptMethod("GUIUtility", "RemoveCapture");
        m.getGUITargetAttrValue = IMGUIScriptMethod("GUITargetAttribute", "GetGUITargetAttrValue");
        m.guiStyle = GetScriptingClassByPath(kIMGUIAssembly, kIMGUINamespace, "GUIStyle");
    }
    return m;
}

// The exception lands in a local and is dropped, so the caller goes on and cannot tell that the
// call failed.
void IMGUIInvokeQuietly(ScriptingInvocation& invocation)
{
    invocation.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    invocation.Invoke(&exception);
}
}

void IMGUIScriptMakeMasterEventCurrent(int32_t displayIndex)
{
    if (ScriptingMethodPtr method = IMGUIScripts().makeMasterEventCurrent)
    {
        ScriptingInvocation invocation(method);
        invocation.AddInt(displayIndex);
        IMGUIInvokeQuietly(invocation);
    }
}

void IMGUIScriptCapture(bool capture)
{
    if (ScriptingMethodPtr method = capture ? IMGUIScripts().takeCapture : IMGUIScripts().removeCapture)
    {
        ScriptingInvocation invocation(method);
        IMGUIInvokeQuietly(invocation);
    }
}

// Assigning a fresh object clears the pointers and the resolved flag together. Clearing the
// pointers alone would leave every later call skipped, since nothing would be looked up again.
void IMGUIScriptReleaseMethods() { s_IMGUIScriptMethods = IMGUIScriptMethods(); }

ScriptingClassPtr IMGUIModule::GetGUIStyleClass() const { return IMGUIScripts().guiStyle; }

void IMGUIModule::AddGUIBehaviour(GUIBehaviourNode& node)
{
    // Without a manager the node is not added, and the caller is not told.
    if (GUIManager* manager = GUIManager::Get())
        manager->AddGUIBehaviour(node);
}

// False means either that the target method never ran or that the event was not reported as used.
// After the display is pushed, both the exception path and the normal path must close the clip
// stack and the GUI state and reach PopGUIDisplay; a new early return would have to do the same.
bool IMGUIModule::CallOnGUI(int32_t displayIndex, ComponentGUIState& componentState, int32_t layoutType, int32_t skinMode,
                            ScriptingObjectPtr target, ScriptingMethodPtr method, int32_t instanceID)
{
    GUISharedState& shared = GetGUISharedState();
    if (shared.m_ScriptingUnavailable || target == nullptr || method == nullptr)
        return false;
    if (!PushGUIDisplay(displayIndex))
        return false;
    GUIState& state = GetGUIState();
    // A reference, so the kGUIUsed test after the call sees the type the event has by then.
    InputEvent& event = state.GetCurrentEvent();
    ClipStackState& clip = state.m_CanvasGUIState.m_ClipState;
    clip.SetPixelsPerPoint(state.m_PixelsPerPoint);
    clip.Begin(event);
    state.BeginOnGUI(componentState);

    IMGUIScriptMethods& scripts = IMGUIScripts();
    if (scripts.beginGUI != nullptr)
    {
        ScriptingInvocation begin(scripts.beginGUI);
        begin.AddInt(skinMode);
        begin.AddInt(instanceID);
        begin.AddInt(layoutType);
        IMGUIInvokeQuietly(begin);
    }
    // Not run through IMGUIInvokeQuietly, because the exception decides which way the call is
    // ended below.
    ScriptingInvocation onGUI(target, method);
    onGUI.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    onGUI.Invoke(&exception);
    bool result = false;
    if (exception != nullptr)
    {
        // Stays false when the script handler is missing, so the original exception is then
        // logged.
        bool handled = false;
        if (scripts.endGUIFromException != nullptr)
        {
            ScriptingInvocation end(scripts.endGUIFromException);
            end.AddObject(exception);
            end.logException = false;
            ScriptingExceptionPtr endException = nullptr;
            handled = end.InvokeBool(&endException);
        }
        // The interrupted method may have left clips pushed, so the normal path's balance check
        // does not apply here.
        clip.EndWithoutCheck(event);
        state.EndOnGUI();
        // An unhandled exception gives false even if the event was already used.
        if (!handled)
            LogScriptingException(exception, instanceID, nullptr, true);
        else
            result = event.type == kGUIUsed;
    }
    else
    {
        if (scripts.endGUI != nullptr)
        {
            ScriptingInvocation end(scripts.endGUI);
            end.AddInt(layoutType);
            IMGUIInvokeQuietly(end);
        }
        state.EndOnGUI();
        clip.End(event);
        result = event.type == kGUIUsed;
    }
    PopGUIDisplay();
    return result;
}

ComponentGUIState* IMGUIModule::GetComponentGUIState(int32_t instanceID)
{
    // The leading :: selects the free function; without it the name would mean this member.
    return GUIStatesExist() ? &::GetComponentGUIState(instanceID) : nullptr;
}

int32_t IMGUIModule::GetGUITargetMask(ScriptingClassPtr klass) const
{
    ScriptingMethodPtr method = klass != nullptr ? IMGUIScripts().getGUITargetAttrValue : nullptr;
    if (method == nullptr)
        return 1;
    ScriptingInvocation invocation(method);
    invocation.AddObject(ScriptingClassGetSystemTypeObject(klass));
    invocation.AddString("OnGUI");
    invocation.logException = false;
    ScriptingExceptionPtr exception = nullptr;
    const int32_t mask = invocation.InvokeInt(&exception);
    // The mask falls back to 1 when the call threw or returned -1. Other values pass unchanged: 6
    // stays 6 and 0 stays 0.
    return exception != nullptr || mask == -1 ? 1 : mask;
}

void IMGUIModule::Create()
{
    if (s_IMGUIModule != nullptr)
        return;
    s_IMGUIModule = new IMGUIModule();
    SetIMGUIInterface(s_IMGUIModule);
    GUIManager::Initialize();
    PlayerLoopStepTable::Get().RegisterNativeStep("PreUpdate", "IMGUISendQueuedEvents", &GUIManager::SendQueuedEvents);
    GetPlayerLoopModuleHooks().renderDisplayGUI = &IMGUIRepaintDisplayHook;
}

void IMGUIModule::Destroy()
{
    if (s_IMGUIModule == nullptr)
        return;
    // A hook installed by someone else in the meantime is left in place.
    if (GetPlayerLoopModuleHooks().renderDisplayGUI == &IMGUIRepaintDisplayHook)
        GetPlayerLoopModuleHooks().renderDisplayGUI = nullptr;
    // The names must match those used in Create. The step is withdrawn before Cleanup, so the loop
    // no longer points at the manager's function when the manager goes.
    PlayerLoopStepTable::Get().RegisterNativeStep("PreUpdate", "IMGUISendQueuedEvents", nullptr);
    GUIManager::Cleanup();
    IMGUIScriptReleaseMethods();
    // Cleared before the delete, so the published pointer does not outlive the object.
    SetIMGUIInterface(nullptr);
    delete s_IMGUIModule;
    s_IMGUIModule = nullptr;
}

void RegisterIMGUIModule(ModuleManager& manager)
{
    manager.RegisterModule(&kIMGUIModuleTable, &IMGUIModuleCreate, &IMGUIModuleCallback, &IMGUIModuleDestroy);
}
