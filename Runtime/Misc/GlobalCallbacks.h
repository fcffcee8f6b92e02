#pragma once

// The engine-wide record of callback arrays. It exists for the whole run: it is constant-
// initialised, so static initialisers may register with it before main.

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CallbackArray.h"

struct GlobalCallbacks
{
    // Every log record whose send-to-callbacks flag is set: (record, message class, whether
    // the calling thread is the main thread).
    CallbackArrayN<const LogMessageInfo&, LogType, bool> logMessage;
    // Before the scripting domain is unloaded.
    CallbackArray beforeDomainUnload;

    constexpr GlobalCallbacks() {}

    static GlobalCallbacks& Get();
};

// The list of log callbacks, by the name other parts of the engine use.
typedef CallbackArrayN<const LogMessageInfo&, LogType, bool> LogCallbackList;
