#pragma once

// Connects the engine's scripting-facing seams with the managed runtime: the object layer's GC
// handle and m_CachedPtr services, the engine strings' access to managed string characters, and
// the runtime's own diagnostics, which go into the engine log. The scripting runtime's start-up
// calls InitializeScriptingBridge before it initializes the runtime (so metadata errors reach the
// log) and CleanupScriptingBridge after it has shut the runtime down. Main thread.

void InitializeScriptingBridge();
void CleanupScriptingBridge();
bool IsScriptingBridgeInitialized();
