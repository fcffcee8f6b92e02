#pragma once

// The plain functions through which the application shell starts the engine, runs one frame per
// display refresh, reports focus, pause, memory warnings and termination, and stops it. Main
// thread; a fatal start-up failure prints its message and ends the process with status 1.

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
