#pragma once

// Two optional pauses during engine start that give a developer the chance to attach a debugger:
// one before the native engine start proper, one before the graphics start (the managed runtime
// is up by then). Each shows the "Debug" alert at most once per process; the native pause waits
// until the alert is dismissed (ShowDebugWaitAlert), the managed one goes on at once.

namespace BootConfig { class Data; }

// Boot-configuration switches and the environment variable that turn the pauses on.
extern const char* const kWaitForNativeDebuggerKey;     // "wait-for-native-debugger"
extern const char* const kWaitForManagedDebuggerKey;    // "wait-for-managed-debugger"
extern const char* const kGiveChanceToAttachDebuggerVariable;  // "ZOLVA_GIVE_CHANCE_TO_ATTACH_DEBUGGER"

// Called by the engine start without graphics, with the global boot configuration.
void WaitForNativeDebugger();
// Called by the graphics start of the engine.
void WaitForManagedDebugger();

// The same against a given boot configuration; true when the alert was shown by this call.
bool WaitForNativeDebugger(const BootConfig::Data& config);
bool WaitForManagedDebugger(const BootConfig::Data& config);

// Whether each alert has been shown; tests clear the flags to run the pauses again.
bool HasWaitedForNativeDebugger();
bool HasWaitedForManagedDebugger();
void ResetDebuggerWaitsForTests();
