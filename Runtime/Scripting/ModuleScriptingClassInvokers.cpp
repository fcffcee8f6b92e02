/*
 * Calls script methods held in the module tables, giving native code ordinary typed functions for
 * them. Every invoker follows the same steps: get the module's table, which fills it on first use,
 * pick the method by its fixed slot, add the arguments in the order of the script method's
 * parameters, and run the invocation. The exception pointer is passed through untouched. Nothing
 * checks slots or argument types at compile time, so the constants and the Add calls must be kept
 * in step with the entry lists and the script code by hand.
 */
#include "Runtime/Scripting/ModuleScriptingClasses.h"

#include "Runtime/Scripting/ScriptingInvocation.h"

namespace
{
// Entries of the invokers' methods, by table.
enum
{
    // Each value is a row position in the matching list in ModuleScriptingClassEntries.cpp, here
    // kAudioEntries. Values repeat between modules, so a constant is meaningful only with its own
    // table: 6 is InvokeOnAudioManagerUpdate in the audio table but EndGUIFromException in the
    // IMGUI one.
    kAudioSettingsInvokeOnAudioManagerUpdate = 6,
    kAudioSettingsInvokeOnAudioSourcePlay = 7,
    kIMGUIEventInternalMakeMasterEventCurrent = 0,
    kIMGUIGUICallWindowDelegate = 1,
    kIMGUIGUIUtilityEndGUIFromException = 6,
    kIMGUIGUIUtilityBeginGUI = 8,
    kIMGUIGUIUtilityEndGUI = 9,
    kIMGUIGUIUtilityRemoveCapture = 10,
    kIMGUIGUIUtilityTakeCapture = 11,
    // Positions in kZolvaAnalyticsEntries. Slot 0 is the AnalyticsSessionInfo class, so its method
    // starts at 1.
    kAnalyticsCallSessionStateChanged = 1,
    kAnalyticsRemoteSettingsBeforeFetchFromServer = 4,
    kAnalyticsRemoteSettingsUpdateCompleted = 5,
    kAnalyticsRemoteSettingsUpdated = 6,
    // Positions in kXREntries; slot 1 between them is another method, which takes part in no
    // invoker here.
    kXRClearManagedDescriptors = 0,
    kXRClearManagedInstances = 2,
};

// Reads a slot without a range check. Slots are untyped and also hold classes, so the index must
// name a method row; the cast would accept a class pointer just as readily.
ScriptingMethodPtr Method(void** table, int index)
{
    return static_cast<ScriptingMethodPtr>(table[index]);
}
}

namespace Scripting
{
namespace ZolvaEngine
{
namespace AudioSettingsProxy
{
void InvokeOnAudioManagerUpdate(ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(Method(GetAudioScriptingClasses(), kAudioSettingsInvokeOnAudioManagerUpdate));
    InvokeTableMethod(invocation, exception);
}
void InvokeOnAudioSourcePlay(ScriptingObjectPtr audioSource, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(Method(GetAudioScriptingClasses(), kAudioSettingsInvokeOnAudioSourcePlay));
    invocation.AddObject(audioSource);
    InvokeTableMethod(invocation, exception);
}
}

namespace EventProxy
{
void Internal_MakeMasterEventCurrent(int displayIndex, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(Method(GetIMGUIScriptingClasses(), kIMGUIEventInternalMakeMasterEventCurrent));
    invocation.AddInt(displayIndex);
    InvokeTableMethod(invocation, exception);
}
}

namespace GUIProxy
{
void CallWindowDelegate(ScriptingObjectPtr function, int id, int instanceID, ScriptingObjectPtr skin, int forceRect,
                        float width, float height, ScriptingObjectPtr style, ScriptingExceptionPtr* exception)
{
    // The eight arguments are positional and mix objects, integers and floats, so swapping two of
    // the same kind, such as id and instanceID, would go unnoticed by the compiler.
    ScriptingInvocation invocation(Method(GetIMGUIScriptingClasses(), kIMGUIGUICallWindowDelegate));
    invocation.AddObject(function);
    invocation.AddInt(id);
    invocation.AddInt(instanceID);
    invocation.AddObject(skin);
    // Passed as an integer and not as a boolean, like useGUILayout in BeginGUI.
    invocation.AddInt(forceRect);
    invocation.AddFloat(width);
    invocation.AddFloat(height);
    invocation.AddObject(style);
    InvokeTableMethod(invocation, exception);
}
}

namespace GUIUtilityProxy
{
bool EndGUIFromException(ScriptingObjectPtr exceptionObject, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(Method(GetIMGUIScriptingClasses(), kIMGUIGUIUtilityEndGUIFromException));
    invocation.AddObject(exceptionObject);
    // The one invoker here that hands back the script method's result, hence the Bool variant.
    return InvokeTableMethodBool(invocation, exception);
}
void BeginGUI(int skinMode, int instanceID, int useGUILayout, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(Method(GetIMGUIScriptingClasses(), kIMGUIGUIUtilityBeginGUI));
    invocation.AddInt(skinMode);
    invocation.AddInt(instanceID);
    invocation.AddInt(useGUILayout);
    InvokeTableMethod(invocation, exception);
}
void EndGUI(int layoutType, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(Method(GetIMGUIScriptingClasses(), kIMGUIGUIUtilityEndGUI));
    invocation.AddInt(layoutType);
    InvokeTableMethod(invocation, exception);
}
void RemoveCapture(ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(Method(GetIMGUIScriptingClasses(), kIMGUIGUIUtilityRemoveCapture));
    InvokeTableMethod(invocation, exception);
}
void TakeCapture(ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(Method(GetIMGUIScriptingClasses(), kIMGUIGUIUtilityTakeCapture));
    InvokeTableMethod(invocation, exception);
}
}

namespace Analytics
{
namespace AnalyticsSessionInfoProxy
{
void CallSessionStateChanged(int sessionState, int64_t sessionId, int64_t sessionElapsedTime, bool sessionChanged,
                             ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(Method(GetZolvaAnalyticsScriptingClasses(), kAnalyticsCallSessionStateChanged));
    // The state goes in as an enum, unlike the plain integers elsewhere, and the next two values
    // as 64-bit integers; each Add call has to suit the script parameter's type.
    invocation.AddEnum(sessionState);
    invocation.AddInt64(sessionId);
    invocation.AddInt64(sessionElapsedTime);
    invocation.AddBoolean(sessionChanged);
    InvokeTableMethod(invocation, exception);
}
}
}

namespace RemoteSettingsProxy
{
void RemoteSettingsBeforeFetchFromServer(ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(
        Method(GetZolvaAnalyticsScriptingClasses(), kAnalyticsRemoteSettingsBeforeFetchFromServer));
    InvokeTableMethod(invocation, exception);
}
void RemoteSettingsUpdateCompleted(bool wasUpdatedFromServer, bool settingsChanged, int serverResponse,
                                   ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(Method(GetZolvaAnalyticsScriptingClasses(), kAnalyticsRemoteSettingsUpdateCompleted));
    // Two booleans in a row: their order alone tells the script side which is which.
    invocation.AddBoolean(wasUpdatedFromServer);
    invocation.AddBoolean(settingsChanged);
    invocation.AddInt(serverResponse);
    InvokeTableMethod(invocation, exception);
}
void RemoteSettingsUpdated(bool wasLastUpdatedFromServer, ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(Method(GetZolvaAnalyticsScriptingClasses(), kAnalyticsRemoteSettingsUpdated));
    invocation.AddBoolean(wasLastUpdatedFromServer);
    InvokeTableMethod(invocation, exception);
}
}

namespace Experimental
{
namespace Internal_SubsystemDescriptorsProxy
{
void Internal_ClearManagedDescriptors(ScriptingExceptionPtr* exception)
{
    // No arguments are added, since the script method is called without parameters.
    ScriptingInvocation invocation(Method(GetXRScriptingClasses(), kXRClearManagedDescriptors));
    InvokeTableMethod(invocation, exception);
}
}
namespace Internal_SubsystemInstancesProxy
{
void Internal_ClearManagedInstances(ScriptingExceptionPtr* exception)
{
    ScriptingInvocation invocation(Method(GetXRScriptingClasses(), kXRClearManagedInstances));
    InvokeTableMethod(invocation, exception);
}
}
}
}
}
