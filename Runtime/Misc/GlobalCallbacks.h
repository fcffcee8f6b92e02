#pragma once

// The engine-wide hub of event lists: 66 callback arrays in a fixed order, each one event raised
// by the code that owns it. It exists for the whole run and is constant-initialised, so static
// initialisers may register with it before main.

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CallbackArray.h"

struct GlobalCallbacks
{
    enum { kListCount = 66 };

    CallbackArray singleSceneLoaded;                    // 0
    CallbackArray clockRestarted;                       // 1
    CallbackArray reserved2;                            // 2
    CallbackArray sceneUnloaded;                        // 3
    CallbackArray afterGameSceneUnload;                 // 4
    CallbackArray preloadThreadWake;                    // 5
    CallbackArray beforeSceneAwake;                     // 6
    CallbackArray afterSceneAwake;                      // 7
    CallbackArray rootObjectSceneChanged;               // 8
    // A scene load is about to destroy the loaded scenes' objects to replace them.
    CallbackArray beforeScenesReplaced;                 // 9
    CallbackArray collectUnusedAssetRoots;              // 10
    // A scene's light probes were read or their realtime coefficients changed.
    CallbackArray lightProbesUpdated;                   // 11
    CallbackArray afterSceneChange;                     // 12
    // Right after the scripting manager registered the core script-field backends: optional
    // modules add theirs.
    CallbackArray serializationBackendsRegistered;      // 13
    // Play mode ended (an editing host's event; a player never raises it).
    CallbackArray exitPlayMode;                         // 14
    CallbackArray reserved15;
    // The player's start without graphics succeeded.
    CallbackArray initializedEngine;                    // 16
    CallbackArray initializedEngineGraphics;            // 17
    // The player is quitting (after scripts let it), before anything is torn down.
    CallbackArray playerQuit;                           // 18
    // Before the scripting domain is unloaded.
    CallbackArray beforeDomainUnload;                   // 19
    CallbackArray lowMemory;                            // 20: the player's low-memory handling
    CallbackArray beforeCleanupAllObjects;              // 21
    CallbackArray midCleanupAllObjects;                 // 22
    CallbackArray afterCleanupAllObjects;               // 23
    // Right after playerQuit has run all its handlers: what must end only once every quit handler
    // has had its turn (the web requests, which quit handlers may still use to send last data).
    CallbackArray afterPlayerQuit;                      // 24
    CallbackArray reserved25, reserved26, reserved27, reserved28;
    // Every log record whose send-to-callbacks flag is set: (record, message class, whether the
    // calling thread is the main thread).
    CallbackArrayN<const LogMessageInfo&, LogType, bool> logMessage; // 29
    CallbackArray reserved30, reserved31, reserved32;
    // The player's pause state changed: true when it is now paused.
    CallbackArray1<bool> playerPauseChanged;            // 33
    CallbackArray reserved34, reserved35, reserved36, reserved37, reserved38, reserved39, reserved40, reserved41;
    CallbackArray beforeFirstSceneLoad;                 // 42
    // The engine splash's new state (0 not started, 1 logos, 2 fading out, 3 finished).
    CallbackArray1<int> splashScreenState;              // 43
    CallbackArray reserved44, reserved45, reserved46, reserved47, reserved48, reserved49,
        reserved50, reserved51, reserved52, reserved53, reserved54, reserved55, reserved56, reserved57,
        reserved58, reserved59;
    CallbackArray activeSceneChanged;                   // 60
    CallbackArray scenesMerged;                         // 61
    CallbackArray reserved62, reserved63;
    // Scene activation (true) and preloading.
    CallbackArray1<bool> loadingActivity;               // 64
    CallbackArray1<int> graphicsDeviceEvent;            // 65

    constexpr GlobalCallbacks() {}

    static GlobalCallbacks& Get();

    // The list at an index (0-65), whatever its argument types, for bookkeeping.
    CallbackArrayBase& At(int index) { return reinterpret_cast<CallbackArrayBase*>(this)[index]; }
};

static_assert(sizeof(CallbackArray) == sizeof(CallbackArrayBase) && sizeof(CallbackArray1<bool>) == sizeof(CallbackArrayBase));
static_assert(sizeof(GlobalCallbacks) == GlobalCallbacks::kListCount * sizeof(CallbackArrayBase), "66 lists in order");

// The list of log callbacks, by the name other parts of the engine use.
typedef CallbackArrayN<const LogMessageInfo&, LogType, bool> LogCallbackList;
