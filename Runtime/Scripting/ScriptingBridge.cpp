#include "Runtime/Scripting/ScriptingBridge.h"

#include "Platform/Kavrin/Kavrin.h"
#include "Runtime/Containers/ScriptingStringAccess.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Scripting/ScriptingTypes.h"

namespace
{
    bool g_Initialized = false;

    ScriptingStringChars RuntimeStringChars(ScriptingStringPtr string)
    {
        kavrin::String* runtimeString = ToRuntimeString(string);
        return ScriptingStringChars{reinterpret_cast<const uint16_t*>(kavrin_string_chars(runtimeString)),
                                    kavrin_string_length(runtimeString)};
    }

    // The runtime reports what it notices by itself (invalid UTF-8, metadata errors, handle misuse,
    // collector warnings); it may do so from any thread it runs code on, and with its own locks
    // held, so these entries never ask script code for a stack trace.
    void RuntimeLogMessage(int level, const char* message, void*)
    {
        int mode = kLogModeLog;
        if (level >= kavrin::kLogError)
            mode = kLogModeError;
        else if (level == kavrin::kLogWarning)
            mode = kLogModeScriptWarning;
        LogString(message != nullptr ? message : "", 0, __FILE__, __LINE__, mode | kLogModeNoStackTrace);
    }
}

void InitializeScriptingBridge()
{
    if (g_Initialized)
        return;
    kavrin_set_log_callback(&RuntimeLogMessage, nullptr);
    SetScriptingStringGetChars(&RuntimeStringChars);
    InstallScriptingObjectServices();
    g_Initialized = true;
}

void CleanupScriptingBridge()
{
    if (!g_Initialized)
        return;
    RemoveScriptingObjectServices();
    if (GetScriptingStringGetChars() == &RuntimeStringChars)
        SetScriptingStringGetChars(nullptr);
    kavrin_set_log_callback(nullptr, nullptr);
    g_Initialized = false;
}

bool IsScriptingBridgeInitialized()
{
    return g_Initialized;
}
