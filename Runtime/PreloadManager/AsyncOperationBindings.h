#pragma once

// The script side sees an operation as a managed object whose first field (byte 16, after the
// object header) holds the native AsyncOperation pointer.

#include <cstddef>

inline constexpr size_t kAsyncOperationScriptPtrOffset = 16;

// Registers "ZolvaEngine.AsyncOperation::get_isDone" and "::InternalDestroy". Called by the
// scripting start-up before the runtime starts (a later registration replaces an earlier one).
void RegisterAsyncOperationBindings();
