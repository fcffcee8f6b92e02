/*
 * Declares the class tables of eleven engine modules and the typed functions that call script
 * methods through them. For each module one macro declares four functions and a second defines
 * them around a single function-local table object, so the table is constructed when first asked
 * for. A caller uses the Get function that returns the slots; it hands the table the module's Fill
 * and Release functions, and both of these find the same table object again. The slots are
 * untyped, and a slot's meaning comes from its row in the entry list.
 */
#pragma once

// The scripting class tables of the engine modules: each resolves, on first use by its module,
// the script classes and static script methods of the module's own assembly, in the form of the
// core table (CoreScriptingClasses.h). A table that was never requested is never filled.

#include "Runtime/Scripting/CoreScriptingClasses.h"

// Declares Get<Name>ScriptingClasses (the table, filled on first use), Fill... and Release...
#define ZOLVA_DECLARE_MODULE_SCRIPTING_CLASS_TABLE(Name)                                                             \
    void** Get##Name##ScriptingClasses();                                                                            \
    void Fill##Name##ScriptingClasses();                                                                             \
    void Release##Name##ScriptingClasses();                                                                          \
    ScriptingClassTable& Get##Name##ScriptingClassTable();

// Defines them over an entry list (in the .cpp holding the entries).
#define ZOLVA_MODULE_SCRIPTING_CLASS_TABLE(Name, Assembly, Entries)                                                  \
    ScriptingClassTable& Get##Name##ScriptingClassTable()                                                            \
    {                                                                                                                 \
        static ScriptingClassTable s_Table(Assembly, Entries, sizeof(Entries) / sizeof(Entries[0]));                 \
        return s_Table;                                                                                               \
    }                                                                                                                 \
    void Fill##Name##ScriptingClasses() { Get##Name##ScriptingClassTable().Fill(); }                                 \
    void Release##Name##ScriptingClasses() { Get##Name##ScriptingClassTable().Release(); }                           \
    void** Get##Name##ScriptingClasses()                                                                             \
    {                                                                                                                 \
        return Get##Name##ScriptingClassTable().Get(&Fill##Name##ScriptingClasses, &Release##Name##ScriptingClasses); \
    }

// Each name here needs a definition line with the same name in ModuleScriptingClassEntries.cpp; a
// name declared without one fails only at link time, and only once something uses it.
ZOLVA_DECLARE_MODULE_SCRIPTING_CLASS_TABLE(Animation)
ZOLVA_DECLARE_MODULE_SCRIPTING_CLASS_TABLE(UI)
ZOLVA_DECLARE_MODULE_SCRIPTING_CLASS_TABLE(AssetBundle)
ZOLVA_DECLARE_MODULE_SCRIPTING_CLASS_TABLE(Audio)
ZOLVA_DECLARE_MODULE_SCRIPTING_CLASS_TABLE(GameCenter)
ZOLVA_DECLARE_MODULE_SCRIPTING_CLASS_TABLE(IMGUI)
ZOLVA_DECLARE_MODULE_SCRIPTING_CLASS_TABLE(Physics2D)
ZOLVA_DECLARE_MODULE_SCRIPTING_CLASS_TABLE(TextRendering)
ZOLVA_DECLARE_MODULE_SCRIPTING_CLASS_TABLE(ZolvaAnalytics)
ZOLVA_DECLARE_MODULE_SCRIPTING_CLASS_TABLE(ZolvaWebRequest)
ZOLVA_DECLARE_MODULE_SCRIPTING_CLASS_TABLE(XR)

// Invokers of module table methods (exception may be null: then a script exception is logged).
namespace Scripting
{
namespace ZolvaEngine
{
namespace AudioSettingsProxy
{
// Each invoker's namespace is the script class name with Proxy added, inside namespaces that
// follow the script ones.
void InvokeOnAudioManagerUpdate(ScriptingExceptionPtr* exception);
// audioSource is handed to the script method as its only argument.
void InvokeOnAudioSourcePlay(ScriptingObjectPtr audioSource, ScriptingExceptionPtr* exception);
}
namespace EventProxy
{
// displayIndex is passed on as given, with no range check.
void Internal_MakeMasterEventCurrent(int displayIndex, ScriptingExceptionPtr* exception);
}
namespace GUIProxy
{
// forceRect is an int that travels to the script side unchanged, so it is not reduced to 0 or 1.
void CallWindowDelegate(ScriptingObjectPtr function, int id, int instanceID, ScriptingObjectPtr skin, int forceRect,
                        float width, float height, ScriptingObjectPtr style, ScriptingExceptionPtr* exception);
}
namespace GUIUtilityProxy
{
// exceptionObject is an argument for the script method, the exception it is told about; exception
// receives one raised by this call itself. The two must not be confused.
bool EndGUIFromException(ScriptingObjectPtr exceptionObject, ScriptingExceptionPtr* exception);
// useGUILayout is likewise an int passed through unchanged.
void BeginGUI(int skinMode, int instanceID, int useGUILayout, ScriptingExceptionPtr* exception);
void EndGUI(int layoutType, ScriptingExceptionPtr* exception);
void RemoveCapture(ScriptingExceptionPtr* exception);
void TakeCapture(ScriptingExceptionPtr* exception);
}
namespace Analytics
{
namespace AnalyticsSessionInfoProxy
{
// sessionState is sent as an enum value, so it must be a number the script enum gives a meaning
// to. The id and the elapsed time keep their full 64 bits.
void CallSessionStateChanged(int sessionState, int64_t sessionId, int64_t sessionElapsedTime, bool sessionChanged,
                             ScriptingExceptionPtr* exception);
}
}
namespace RemoteSettingsProxy
{
// The three functions of this namespace share the analytics module's table, so the first call to
// any of them fills that table.
void RemoteSettingsBeforeFetchFromServer(ScriptingExceptionPtr* exception);
void RemoteSettingsUpdateCompleted(bool wasUpdatedFromServer, bool settingsChanged, int serverResponse,
                                   ScriptingExceptionPtr* exception);
void RemoteSettingsUpdated(bool wasLastUpdatedFromServer, ScriptingExceptionPtr* exception);
}
namespace Experimental
{
namespace Internal_SubsystemDescriptorsProxy
{
// This and the call below go through the XR table, so even a clearing call fills that table if
// nothing has requested it before.
void Internal_ClearManagedDescriptors(ScriptingExceptionPtr* exception);
}
namespace Internal_SubsystemInstancesProxy
{
void Internal_ClearManagedInstances(ScriptingExceptionPtr* exception);
}
}
}
}
