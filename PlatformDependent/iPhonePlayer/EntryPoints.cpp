/*
 * Carries the application from process start to shut-down. The runtime and boot settings come
 * first, then scripting and the engine without graphics, then the graphics device, then the first
 * scene, and after that one pass per frame; later steps use the settings view, device and services
 * that earlier ones set up, so the order matters. Engine work goes through the installed player
 * services and platform work through the shell services. The steps share the mounted asset
 * catalog, the first scene waiting behind the splash screen and the pause message flag, and
 * ZolvaCleanup takes the run down again.
 */
#include "PlatformDependent/iPhonePlayer/EntryPoints.h"

#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystem.h"
#include "PlatformDependent/iPhonePlayer/GfxDeviceSurfaces.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"
#include "PlatformDependent/iPhonePlayer/ShellServices.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/PlatformSurfaceDevice.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/StartupOnlyCode.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/CommandLine.h"

#include <cstdlib>
#include <string>

namespace
{
    AssetCatalogFileSystemHandler* gAssetCatalog = nullptr;
    // True from a load behind the splash screen until the splash has finished; while it holds,
    // frames draw the splash instead of running the player loop.
    bool gFirstSceneBehindSplash = false;
    bool gLoadOnlyCodeReleased = false;
    // Holds one reference to the asynchronous first-scene load. ZolvaPlayerLoop gives it back once
    // the load is done, ZolvaCleanup when the run ends earlier.
    AsyncOperation* gPendingFirstScene = nullptr;
    // Set when a pause or resume message has been queued, so that the next ZolvaPause does not
    // send OnApplicationPause a second time.
    bool gPauseMessageQueued = false;
    bool gInputStarted = false;
    bool gRenderingEnabled = true;
    ProcessExitFunction gExit = nullptr;

    enum { kMaxDeferredRequests = 4 };
    DeferredShellRequest gDeferred[kMaxDeferredRequests];

    void ExitProcess(int status)
    {
        if (gExit != nullptr)
            gExit(status);
        else
            std::exit(status);
    }

    // Comes back when an installed exit function returns, which is why the start-up steps return
    // right after calling it.
    void Fatal(const char* message)
    {
        PrintfConsole("   %s\n", message);
        ExitProcess(1);
    }

    void WarnIfNotMainThread()
    {
        if (!Thread::CurrentThreadIsMainThread())
            PrintfConsole("Warning: Calling ZolvaPause functions should be done on the main thread!");
    }

    const char* const kBranch = "2018.2/release";
    const char* const kVersion = "2018.2.8f1 (ae1180820377)";
    const char* const kBuildType = "Release";
    const char* const kScriptingBackend = "Kavrin";
}

void SetZolvaExitFunction(ProcessExitFunction function) { gExit = function; }

// A request found before the first free slot is not added again; with four others waiting, a fifth
// is dropped.
void AddDeferredShellRequest(DeferredShellRequest request)
{
    for (DeferredShellRequest& slot : gDeferred)
    {
        if (slot == request)
            return;
        if (slot == nullptr)
        {
            slot = request;
            return;
        }
    }
}

void ZolvaInitStartupTime()
{
    GetTimeSinceStartup();
}

void ZolvaInitRuntime(int argc, const char* const* argv)
{
    LogStringFormat(__FILE__, __LINE__, kLogModeLog, 0, "Built from '%s' branch, Version '%s', Build type '%s', Scripting Backend '%s'",
                    kBranch, kVersion, kBuildType, kScriptingBackend);
    static std::string bundlePath = GetBundlePath();
    // The program name in argv[0] is left out: for argc 3 the two arguments from argv[1] on are
    // passed, for argc 1 a null list with count 0.
    const char* const* args = argc > 1 ? argv + 1 : nullptr;
    const size_t argCount = argc > 1 ? (size_t)(argc - 1) : 0;
    if (!BootConfig::LoadFromFileAndArgs(args, argCount, "%s/%s/%s", bundlePath.c_str(), "Data", "boot.config"))
    {
        WarningString("no boot config - using default values");
        BootConfig::LoadFromArgs(args, argCount);
    }
    SetupCommandLine(argc, argv);
    RuntimeInitialize();
}

void ZolvaInitApplicationNoGraphics(const char* bundlePath)
{
    const std::string dataFolder = std::string(bundlePath) + "/Data";
    const std::string managedFolder = dataFolder + "/Managed";
    const PlayerServices& player = GetPlayerServices();
    if (!InitializeScriptingRuntime(managedFolder.c_str()))
    {
        Fatal("KAVRIN intialization failed");
        return;
    }
    // Owned here until ZolvaCleanup unmounts and deletes it.
    gAssetCatalog = new AssetCatalogFileSystemHandler("res:");
    GetFileSystem().Mount(gAssetCatalog);
    if (!player.initEngineNoGraphics(dataFolder.c_str(), bundlePath))
    {
        Fatal("engine intialization failed");
        return;
    }
    // Read only now, because the engine player's initEngineNoGraphics copies the loaded player
    // settings into this view.
    const PlayerSettingsView& settings = GetPlayerSettingsView();
    if (ScreenManager* screen = GetScreenManagerPtr())
    {
        screen->ApplyAutorotationSettings(settings.allowedAutorotateToPortrait, settings.allowedAutorotateToPortraitUpsideDown,
                                          settings.allowedAutorotateToLandscapeRight, settings.allowedAutorotateToLandscapeLeft);
        if (settings.defaultScreenOrientation == 4)
            screen->RequestOrientation(5);
        else
            screen->ApplyDefaultOrientation(settings.defaultScreenOrientation);
    }
}

void ZolvaInitApplicationGraphics()
{
    const PlayerServices& player = GetPlayerServices();
    if (!player.initializeGfxDevice())
    {
        Fatal("gfx device intialization failed");
        return;
    }
    // The platform surfaces go to the new device unless something else serves them already.
    if (IsGfxDevice() && !HasPlatformSurfaceDevice())
        InstallGfxDeviceSurfaces(GetGfxDevicePtr());
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->GetLowerResBlitTexture();
    if (!player.initEngineGraphics())
    {
        Fatal("gfx intialization failed");
        return;
    }
    const PlayerSettingsView& settings = GetPlayerSettingsView();
    if (!settings.disableOldInputManagerSupport && GetShellServices().startMotionSensors != nullptr)
        GetShellServices().startMotionSensors();
    ZolvaInitializeInput(settings.disableOldInputManagerSupport);
    if (IsSplashScreenEnabled())
        BeginSplashScreen();
}

void ZolvaLoadApplication()
{
    ZolvaSendDisplayListToScripts();
    const PlayerServices& player = GetPlayerServices();
    if (!IsSplashScreenEnabled())
    {
        if (AsyncOperation* operation = player.loadFirstScene(false))
            operation->Release();
    }
    else
    {
        gFirstSceneBehindSplash = true;
        gPendingFirstScene = player.loadFirstScene(true);
        // The scene may load while the splash shows but not become active; ZolvaPlayerLoop allows
        // that once the logos are past.
        if (gPendingFirstScene != nullptr)
            gPendingFirstScene->SetAllowSceneActivation(false);
    }
    GetPlatformSurfaceDevice().MarkFrameTimingStart(GetTimeSinceStartup());
}

void ZolvaPlayerLoop(bool headless)
{
    SetBatchMode(headless);
    gRenderingEnabled = !headless;
    const PlayerServices& player = GetPlayerServices();

    // The hand-over normally spans several passes. The first one past the logos allows activation,
    // starts the fade and pauses the splash clock, so the fade waits for the scene. A later pass
    // that finds the load done releases the operation and lets the clock run again.
    if (IsSplashScreenEnabled() && gPendingFirstScene != nullptr && IsSplashScreenPastLogos())
    {
        if (gPendingFirstScene->IsDone() || gPendingFirstScene->GetAllowSceneActivation())
        {
            if (gPendingFirstScene->IsDone())
            {
                gPendingFirstScene->Release();
                gPendingFirstScene = nullptr;
                SplashScreenPauseClock(false);
            }
        }
        else
        {
            gPendingFirstScene->SetAllowSceneActivation(true);
            SplashScreenFadeOut();
            SplashScreenPauseClock(true);
        }
        // The player loop does not run while the splash is up, so preloading is moved on from
        // here.
        GetPreloadManager().UpdatePreloading();
    }

    if (!gFirstSceneBehindSplash)
        player.playerLoop();
    else if (IsSplashScreenFinished())
    {
        gFirstSceneBehindSplash = false;
        player.playerLoop();
    }
    else
    {
        DrawSplashScreen(true);
        player.renderFrame(true);
    }

    // The first scene's first frame has run: the code only the start-up ran is not needed again.
    if (!gLoadOnlyCodeReleased && !gFirstSceneBehindSplash && gPendingFirstScene == nullptr)
    {
        gLoadOnlyCodeReleased = true;
        ReleaseLoadOnlyCode();
    }

    // Looked at after the frame, so a quit asked for during it is acted on in the same pass. A
    // confirmed quit ends the application, a mere request stops the display link; both clean up
    // first.
    InputManager* input = GetInputManagerPtr();
    if (input != nullptr && input->quitConfirmed)
    {
        ZolvaCleanup();
        GetShellServices().quitApplication();
    }
    else if (input != nullptr && input->quitRequested)
    {
        ZolvaCleanup();
        GetShellServices().destroyDisplayLink();
    }
}

void ZolvaRunFrame()
{
    ZolvaPlayerLoop(false);
}

void ZolvaUpdateInput()
{
    if (GetPlayerPause() != 0)
        return;
    if (!IsSplashScreenFinished())
        return;
    // The first update after the splash resets the touches, so that those made while it was up do
    // not reach the first scene.
    if (!gInputStarted)
    {
        ResetAllTouches();
        gInputStarted = true;
    }
    if (GetShellServices().readMotionSensors != nullptr)
        GetShellServices().readMotionSensors();
    ZolvaUpdateTouchesForFrame();
}

void ZolvaProcessDeferredShellRequests()
{
    for (DeferredShellRequest& request : gDeferred)
    {
        if (request == nullptr)
            continue;
        // The slot is emptied before the call so that a request can add itself again while it
        // runs. What a running request adds lands in its own slot or an earlier free one, which
        // this loop has passed, and so waits for the next call.
        DeferredShellRequest run = request;
        request = nullptr;
        run();
    }
}

void ZolvaSetPlayerFocus(bool focused)
{
    SetApplicationFocus(focused);
}

void ZolvaWillPause()
{
    WarnIfNotMainThread();
    if (GetPlayerPause() == 2)
        return;
    if (!IsResumePending())
    {
        gPauseMessageQueued = true;
        ZolvaQueuePauseMessage();
    }
}

void ZolvaWillResume()
{
    WarnIfNotMainThread();
    if (GetPlayerPause() != 2)
        return;
    if (!IsPausePending())
    {
        gPauseMessageQueued = true;
        ZolvaQueueResumeMessage();
    }
}

void ZolvaPause(int paused)
{
    WarnIfNotMainThread();
    if (!gPauseMessageQueued)
        GetPlayerServices().sendMessageToAllGameObjects("OnApplicationPause", paused == 1);
    gPauseMessageQueued = false;
    SetPlayerPause(paused != 0 ? 2 : 0, true);
    // Written out here because iOS may end a suspended application without further notice.
    PlayerPrefs::Sync();
}

bool ZolvaIsPaused()
{
    return GetPlayerPause() == 2;
}

void ZolvaLowMemory()
{
    PlayerLowMemory();
}

// The order matters: the shell's display resources are released while the surface adapter and the
// device still exist, the adapter goes before the device it points to, and the runtime goes last.
// The catalog and scene pointers are cleared once released, so a second call does not free them
// twice.
void ZolvaCleanup()
{
    if (gAssetCatalog != nullptr)
    {
        GetFileSystem().Unmount(gAssetCatalog);
        delete gAssetCatalog;
        gAssetCatalog = nullptr;
    }
    if (gPendingFirstScene != nullptr)
    {
        gPendingFirstScene->Release();
        gPendingFirstScene = nullptr;
    }
    const PlayerServices& player = GetPlayerServices();
    player.cleanup(true);
    if (GetShellServices().releaseDisplayResources != nullptr)
        GetShellServices().releaseDisplayResources();
    InstallGfxDeviceSurfaces(nullptr);
    player.destroyGfxDevice();
    RuntimeCleanup();
}

// A rate below 1 counts as not set: with -1 and an XR rate of 72 the answer is 72, with -1 and an
// XR rate of 0 it is 30.
int ZolvaGetTargetFrameRate()
{
    if (GetTargetFrameRate() >= 1)
        return GetTargetFrameRate();
    const int xr = GetPlayerServices().xrTargetFrameRate();
    return xr > 0 ? xr : 30;
}
