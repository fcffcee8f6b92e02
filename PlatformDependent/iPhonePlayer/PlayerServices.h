#pragma once

// The player operations the shell entry points call (start-up halves, first scene, frame, render,
// pause and focus state, clean-up) and the splash screen and scripting steps around them. The
// player itself is built elsewhere; until it installs its own, a stand-in serves: it creates the
// time and input managers and a screen manager, runs the player loop from the step table, keeps
// the pause and focus state and delivers pause notifications through a recording message sink.

class AsyncOperation;

struct PlayerSettingsView
{
    bool splashScreenEnabled = false;
    bool disableOldInputManagerSupport = false;
    int defaultScreenOrientation = 0;
    bool allowedAutorotateToPortrait = true;
    bool allowedAutorotateToPortraitUpsideDown = true;
    bool allowedAutorotateToLandscapeRight = true;
    bool allowedAutorotateToLandscapeLeft = true;
    bool useOSAutorotation = true;
    int accelerometerFrequency = 60;
    int iosAppInBackgroundBehavior = 0;
    bool disableDepthAndStencilBuffers = false;
    bool metalFramebufferOnly = false;
    bool hideHomeButton = false;
    int deferSystemGesturesMode = 0;
    // 1: fixed DPI; the target density in dots per inch (0: none).
    int resolutionScalingMode = 0;
    int targetPixelDensity = 0;
    // Script overrides (-1: none).
    int hideHomeButtonOverride = -1;
    int deferSystemGesturesModeOverride = -1;
};

struct PlayerServices
{
    bool (*initializeScriptingRuntime)(const char* managedFolder);
    bool (*initEngineNoGraphics)(const char* dataFolder, const char* bundlePath);
    bool (*initializeGfxDevice)();
    bool (*initEngineGraphics)();
    void (*destroyGfxDevice)();
    // The first scene's load; an asynchronous load returns its operation with one reference for
    // the caller (or null).
    AsyncOperation* (*loadFirstScene)(bool asynchronous);
    void (*playerLoop)();
    void (*renderFrame)(bool present);
    bool (*cleanup)(bool forced);
    // Sends a message with a bool argument to every active game object.
    void (*sendMessageToAllGameObjects)(const char* message, bool value);
    bool (*buildSettingsLoaded)();
    // The splash screen.
    void (*beginSplashScreen)();
    bool (*isSplashScreenPastLogos)();
    bool (*isSplashScreenFinished)();
    void (*splashScreenFadeOut)();
    void (*splashScreenPauseClock)(bool paused);
    void (*drawSplashScreen)(bool background);
    // The scripting side of low memory ("CallLowMemory" of the Application script class).
    void (*callScriptLowMemory)();
    // The XR device's requested frame rate (0: none).
    int (*xrTargetFrameRate)();
};

const PlayerServices& GetPlayerServices();
// Null restores the stand-in.
void SetPlayerServices(const PlayerServices* services);
PlayerSettingsView& GetPlayerSettingsView();

// The operations by the names the entry points use, through the installed services.
inline bool InitializeScriptingRuntime(const char* managedFolder) { return GetPlayerServices().initializeScriptingRuntime(managedFolder); }
inline bool IsSplashScreenEnabled() { return GetPlayerSettingsView().splashScreenEnabled; }
inline void BeginSplashScreen() { GetPlayerServices().beginSplashScreen(); }
// States 2 (fading out) and 3 (finished).
inline bool IsSplashScreenPastLogos() { return GetPlayerServices().isSplashScreenPastLogos(); }
// Advances the splash by its clock; true once finished or when the splash is off.
inline bool IsSplashScreenFinished() { return GetPlayerServices().isSplashScreenFinished(); }
// Fades out over 0.5 s from now.
inline void SplashScreenFadeOut() { GetPlayerServices().splashScreenFadeOut(); }
// True freezes the splash clock, false resumes it (its start shifts by the frozen time).
inline void SplashScreenPauseClock(bool paused) { GetPlayerServices().splashScreenPauseClock(paused); }
inline void DrawSplashScreen(bool background) { GetPlayerServices().drawSplashScreen(background); }

// The player's pause state (0 running, 1 partly paused, 2 paused) and its notifications. Paused
// (2) stops the clock, takes the cursor out of the window and suppresses its lock; running (0)
// runs the resume bookkeeping and allows the lock again; 1 changes neither. Nothing changes
// before the build settings are loaded.
int GetPlayerPause();
void SetPlayerPause(int state, bool notify);
// The platform's bookkeeping when the player runs again after a pause.
void OnPlayerResumed();
bool IsPausePending();
bool IsResumePending();
// The "OnApplicationPause" message with true (false) waits for the next frame's delivery.
void ZolvaQueuePauseMessage();
void ZolvaQueueResumeMessage();
// The step "EarlyUpdate/DeliverIosPlatformEvents", in this order, each clearing its flag: a changed
// display list to scripts, the pending pause notification, the pending resume notification.
void DeliverIosPlatformEvents();
void SetApplicationFocus(bool focused);
bool PlayerHasFocus();
void PlayerLowMemory();
// The frame rate scripts set (below 1: the platform default).
void SetTargetFrameRate(int frameRate);
int GetTargetFrameRate();

// Once per process: main thread, memory bookkeeping, engine statics, file system.
void RuntimeInitialize();
// Only after RuntimeInitialize and only once.
void RuntimeCleanup();
bool IsRuntimeInitialized();

// The stand-in's message sink: every message sent to all game objects, in order.
struct SentMessage
{
    const char* message;
    bool value;
};
int GetStandInSentMessageCount();
SentMessage GetStandInSentMessage(int index);
void ClearStandInSentMessages();
// The stand-in's frame counters.
int GetStandInPlayerLoopCount();
int GetStandInRenderCount();
// Registers the hub's native player-loop steps (time, preloading, input, screen, GUI events).
void RegisterHubPlayerLoopSteps();
// Runs the player loop from the step table: every phase in order, FixedUpdate while the time
// manager asks for another fixed step.
void RunPlayerLoopFromStepTable();
