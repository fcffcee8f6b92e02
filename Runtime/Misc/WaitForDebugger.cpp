/*
 * Shows each debugger prompt at most once, guarded by one atomic flag per kind. The overloads
 * taking a configuration decide and report whether they showed the alert; those without arguments
 * pass the global configuration and drop the result. A call that finds its switch off leaves the
 * flag clear, so a later call can still show the alert.
 */
#include "Runtime/Misc/WaitForDebugger.h"

#include "Runtime/Logging/SystemConsole.h"
#include "Runtime/Utilities/BootConfig.h"

#include <atomic>
#include <cstdlib>

const char* const kWaitForNativeDebuggerKey = "wait-for-native-debugger";
const char* const kWaitForManagedDebuggerKey = "wait-for-managed-debugger";
const char* const kGiveChanceToAttachDebuggerVariable = "ZOLVA_GIVE_CHANCE_TO_ATTACH_DEBUGGER";

namespace
{
    std::atomic<bool> gWaitedForNativeDebugger { false };
    std::atomic<bool> gWaitedForManagedDebugger { false };

    bool ReadSwitch(const BootConfig::Data& config, const char* key)
    {
        // A const store: Parameter only reads it.
        BootConfig::Parameter<bool> parameter(const_cast<BootConfig::Data&>(config), key, false);
        return parameter();
    }
}

bool WaitForNativeDebugger(const BootConfig::Data& config)
{
    if (gWaitedForNativeDebugger.load())
        return false;
    if (!ReadSwitch(config, kWaitForNativeDebuggerKey))
        return false;
    ShowDebugWaitAlert("You can attach a native debugger now if you want");
    // Set after the alert call returns, so a true flag means that the prompt has already been
    // shown.
    gWaitedForNativeDebugger.store(true);
    return true;
}

bool WaitForManagedDebugger(const BootConfig::Data& config)
{
    if (gWaitedForManagedDebugger.load())
        return false;
    // The variable only has to exist; its value is not looked at. When it is present the
    // configuration switch is not read.
    if (std::getenv(kGiveChanceToAttachDebuggerVariable) == nullptr && !ReadSwitch(config, kWaitForManagedDebuggerKey))
        return false;
    ShowDebugAlert("You can attach a managed debugger now if you want");
    gWaitedForManagedDebugger.store(true);
    return true;
}

void WaitForNativeDebugger()
{
    WaitForNativeDebugger(BootConfig::GetGlobalConfig());
}

void WaitForManagedDebugger()
{
    WaitForManagedDebugger(BootConfig::GetGlobalConfig());
}

bool HasWaitedForNativeDebugger()
{
    return gWaitedForNativeDebugger.load();
}

bool HasWaitedForManagedDebugger()
{
    return gWaitedForManagedDebugger.load();
}

void ResetDebuggerWaitsForTests()
{
    gWaitedForNativeDebugger.store(false);
    gWaitedForManagedDebugger.store(false);
}
