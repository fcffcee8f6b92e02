#pragma once

// The engine-wide sequences that bring the engine up in two halves and take it down in a fixed
// order, and the old scenes' removal that a single scene load runs.
//   InitializeEngineNoGraphics: what needs no device (classes, tables, managers, modules);
//   InitializeEngineGraphics: once the device exists (logs the engine version once per start);
//   CleanupEngine: at shut-down; every engine object goes in CleanupAllObjects' order first;
//   UnloadGameScene: a single scene load's removal of the previous scenes ("UnloadTime").
// Main thread only.

// The graphics services of these sequences that belong to subsystems not built yet (device sync,
// pooled render buffers, error shader, vertex formats, global shader properties, frame timing).
// Each entry is optional: a null entry is a step with nothing to do.
struct EngineGraphicsLifecycleServices
{
    void (*syncPendingJobs)();
    void (*acquireDeviceForCurrentThread)();
    void (*initializeGraphicsGlobals)();
    void (*releasePooledRenderBuffers)();
    void (*resetShaderGlobalCache)();
    void (*releaseGraphicsGlobals)();
};
EngineGraphicsLifecycleServices& GetEngineGraphicsLifecycleServices();

// In order: the calling thread becomes the main thread; the job system (unless one runs); every
// class registered and given its type index (unless done already); the script execution-order
// table and the serialized-file reader's class-id substitution table; the message handlers' root
// and the manager context's classes; the modules' initialization; every class's initialize hook;
// the player loop's native steps. Always true.
bool InitializeEngineNoGraphics();

// The graphics layer's record of the factors (both 1 at first) by which dynamically scaled render
// surfaces are drawn smaller; made once.
void EnsureDynamicResolutionScaleRecord();
// The global shader property sheet, from graphics start-up to graphics clean-up.
void CreateGlobalShaderProperties();
void DestroyGlobalShaderProperties();

// True at once when graphics are initialized already. Otherwise prints "Initialize engine
// version: %s", makes the scale record, the frame-timing manager and the global shader
// properties, runs the classes' post-initialize hooks, resolves the message handlers, registers
// the built-in resources and marks graphics initialized. Always true.
bool InitializeEngineGraphics();
bool IsEngineGraphicsInitialized();

// Every engine object in order, then the object layer's and the modules' clean-up, then the
// graphics half (when initialized), then the deletion worker's outstanding batches.
void CleanupEngine();
// The object clean-up order alone (CleanupEngine runs it first).
void CleanupAllObjects();

// Destroys every game object that is neither loaded from a file nor marked with hide flag 4
// (hierarchies from their roots), forgets the loaded scenes, invokes "afterGameSceneUnload" and
// prints "UnloadTime: %f ms".
void UnloadGameScene();

// A graphics back end's device event (0 initialized, 1 destroyed): an initialize event records
// the renderer for native plug-ins; every event goes to the "graphicsDeviceEvent" list.
void SendGraphicsDeviceEvent(int rendererType, int eventType);
int GetPluginRenderer();

// The hide flag that keeps an object through a scene switch and the first clean-up pass.
enum { kHideFlagDontSaveOrUnload = 4 };
