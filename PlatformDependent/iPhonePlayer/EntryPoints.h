#pragma once

// The plain functions through which the application shell starts the engine, runs one frame per
// display refresh, reports focus, pause, memory warnings and termination, and stops it. Main
// thread; a fatal start-up failure prints its message and ends the process with status 1.

#include <string>

void ZolvaInitStartupTime();
void ZolvaInitRuntime(int argc, const char* const* argv);
void ZolvaInitApplicationNoGraphics(const char* bundlePath);
void ZolvaInitApplicationGraphics();
void ZolvaLoadApplication();
void ZolvaRunFrame();
void ZolvaPlayerLoop(bool headless);
void ZolvaUpdateInput();
void ZolvaProcessDeferredShellRequests();
void ZolvaSetPlayerFocus(bool focused);
void ZolvaPause(int paused);
bool ZolvaIsPaused();
void ZolvaWillPause();
void ZolvaWillResume();
void ZolvaLowMemory();
void ZolvaCleanup();
int ZolvaGetTargetFrameRate();

// How the process ends on a fatal start-up failure (tests install their own; null: exit).
typedef void (*ProcessExitFunction)(int status);
void SetZolvaExitFunction(ProcessExitFunction function);
// The deferred requests engine code leaves for the shell (run by ZolvaProcessDeferredShellRequests).
typedef void (*DeferredShellRequest)();
void AddDeferredShellRequest(DeferredShellRequest request);

// What the shell sets up around the engine's start-up and reads back from a run.
// The application's folders: the bundle and the sandbox's Documents, Library and Caches.
void ZolvaSetSandboxPaths(const char* bundle, const char* documents, const char* library, const char* caches);
// The bundle folder the engine's local file system starts from.
void ZolvaSetApplicationBundlePath(const char* path);
// The clock behind the engine's time since start-up, in seconds (null: the monotonic clock).
typedef double (*ZolvaStartupClockFunction)();
void ZolvaSetStartupClock(ZolvaStartupClockFunction clock);
// The player logs its loaded scene and shut-down steps.
void ZolvaSetPlayerVerbose(bool verbose);
// Headless runs: each frame waits for the results it shows (the realtime GI solve, queued
// loading operations) instead of taking what a worker has finished by then. Set before the
// engine starts.
void ZolvaSetFramesWaitForResults(bool wait);
// Whether the last synchronous load of the first scene brought it in.
bool ZolvaFirstSceneLoaded();
// Finishes every queued asynchronous load now, on the calling (main) thread.
void ZolvaCompleteLoadsNow();
// Logs one line for a pass of the player loop: the time manager's time, delta and fixed time
// and the number of loaded scenes.
void ZolvaLogPlayerLoopPass(long pass);
// A run's scene requests (the shell's --load-scene-additive and --unload-scene): an additive load
// of the build scene of that name, finished before the call returns (false, the reason logged,
// when refused or failed); the unload of the loaded scene of that name (false, logged, when none
// is loaded or it cannot go).
bool ZolvaLoadSceneAdditive(const char* name);
bool ZolvaUnloadSceneNamed(const char* name);
// Logs the active lightmap settings: the lightmap count and each scene's range, every scene
// renderer's baked and realtime lightmap index, and the realtime-GI mapping's systems.
void ZolvaLogSceneLighting();
// The renderer code of the engine's graphics device (0 while there is none).
int ZolvaGetDeviceRenderer();
// The processors the system reports now (not cached: tests change the count).
int ZolvaGetSystemProcessorCount();
// Why the run's audio output file (-audio-out) could not be written whole, as a sentence; empty
// when it was (or none was asked for). Read after the engine has shut down its sound.
std::string ZolvaGetAudioOutputProblem();
