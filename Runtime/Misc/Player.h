#pragma once

// The player's top level below the platform layer: engine start without and with graphics, the
// first scene, and the clean-up. The platform layer's entry points call these in order; every
// failure prints its message and answers false (the platform layer then ends the process).

#include "Runtime/Utilities/Word.h"

class AsyncOperation;
struct GraphicsCaps;

// The process's engine runtime: main thread, memory bookkeeping, the engine statics' create
// steps and the file system. A second call while initialised does nothing.
void InitializeRuntime();
// After the graphics device is gone: the statics' destroy steps in reverse order and the file
// system. Does nothing unless the runtime is initialised.
void CleanupRuntime();

bool PlayerInitEngineNoGraphics(const core::string& dataFolder, const core::string& applicationFolder);
bool PlayerInitEngineGraphics();
// Why the device cannot run this player with its settings ("" when it can).
core::string CheckGPUSupport(const GraphicsCaps& caps);
// Loads build scene 0 ("level0" with "sharedassets0.assets") as the first scene: to completion
// (null), or, when async, through the preload manager, returning the running operation with one
// reference for the caller.
AsyncOperation* PlayerLoadFirstScene(bool async);
// Called by the first scene's load when it has finished: the failure text, or the verbose log
// line and the script methods marked to run after the first scene.
struct SceneLoadResult;
void PlayerFirstSceneFinished(const SceneLoadResult& result);
bool PlayerLoadFirstSceneSucceeded();
bool PlayerCleanup(bool forceQuit);
// The data folder the player started on (empty before).
const core::string& GetPlayerDataFolder();

// Verbose: each loaded scene and each shut-down step is logged.
void SetPlayerVerbose(bool verbose);
bool IsPlayerVerbose();

// Frames that wait for their results: set by a headless run (frames back to back on virtual
// time) before the engine starts. Work a frame asked for on a worker (the realtime GI solve,
// loading operations, streamed uploads) is finished before the frame that shows it, so what a
// frame shows depends on the session alone, not on the machine's speed. Windowed runs leave it
// off.
void SetPlayerFramesWaitForResults(bool wait);
bool PlayerFramesWaitForResults();

// Steps of the shut-down, in order, for the verbose log and the tests.
int GetPlayerShutdownStepCount();
const char* GetPlayerShutdownStep(int index);
