#include "PlatformDependent/iPhonePlayer/EnginePlayer.h"

#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "Runtime/Graphics/SplashScreen.h"
#include "Runtime/Memory/StartupOnlyCode.h"
#include "Runtime/Misc/ApplicationMessages.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Misc/PlayerFrame.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
    PlayerServices gPlatform;
    PlayerServices gEngine;
    bool gFinalizeScriptObjectsAtCleanup = false;

    // The saved quality level ("ZolvaGraphicsQuality") comes from the preferences store.
    int ReadQualityPreference(const char* key, int defaultValue) { return PlayerPrefs::GetInt(core::string(key), defaultValue); }

    // The platform's natives first, then the runtime; the MonoManager starts itself when
    // globalgamemanagers is read.
    bool InitScripting(const char* managedFolder)
    {
        if (!gPlatform.initializeScriptingRuntime(managedFolder))
            return false;
        if (!InitializeKavrin(managedFolder, managedFolder, 0, nullptr))
            return false;
        // The script classes are built: the code that built them, and the rest of what only the
        // start-up runs, is not needed again.
        ReleaseStartupOnlyCode();
        return true;
    }

    bool InitNoGraphics(const char* dataFolder, const char* bundlePath)
    {
        if (!gPlatform.initEngineNoGraphics(dataFolder, bundlePath))
            return false;
        SetQualityPreferenceReader(&ReadQualityPreference);
        if (!PlayerInitEngineNoGraphics(core::string(dataFolder), core::string(bundlePath)))
            return false;
        PlayerLoopStepTable::Get().RegisterNativeStep("EarlyUpdate", "DeliverIosPlatformEvents", &DeliverIosPlatformEvents);
        if (const PlayerSettings* settings = GetPlayerSettingsPtr())
        {
            PlayerSettingsView& view = GetPlayerSettingsView();
            view.splashScreenEnabled = IsEngineSplashEnabled();
            view.disableOldInputManagerSupport = settings->disableOldInputManagerSupport;
            view.defaultScreenOrientation = settings->defaultScreenOrientation;
            view.allowedAutorotateToPortrait = settings->allowedAutorotateToPortrait;
            view.allowedAutorotateToPortraitUpsideDown = settings->allowedAutorotateToPortraitUpsideDown;
            view.allowedAutorotateToLandscapeRight = settings->allowedAutorotateToLandscapeRight;
            view.allowedAutorotateToLandscapeLeft = settings->allowedAutorotateToLandscapeLeft;
            view.useOSAutorotation = settings->useOSAutorotation;
            view.accelerometerFrequency = settings->accelerometerFrequency;
            view.iosAppInBackgroundBehavior = settings->iosAppInBackgroundBehavior;
            view.disableDepthAndStencilBuffers = settings->disableDepthAndStencilBuffers;
            view.metalFramebufferOnly = settings->metalFramebufferOnly;
            view.hideHomeButton = settings->hideHomeButton;
            view.deferSystemGesturesMode = settings->deferSystemGesturesMode;
        }
        return true;
    }

    bool InitGraphics() { return gPlatform.initEngineGraphics() && PlayerInitEngineGraphics(); }
    AsyncOperation* LoadFirstScene(bool async) { return PlayerLoadFirstScene(async); }
    void Loop()
    {
        SetFrameRenderingEnabled(!IsBatchMode());
        PlayerLoop();
    }
    void Render(bool present) { RenderFrame(present); }
    // The player is paused while it quits; a quit that scripts refuse resumes it.
    bool Cleanup(bool forced)
    {
        SetPlayerPause(2, true);
        if (!PlayerCleanup(forced))
        {
            SetPlayerPause(0, true);
            return false;
        }
        // The engine's objects are gone; the platform's services (input, preferences) are still
        // up for the finalizers, and the preferences are written after them.
        if (gFinalizeScriptObjectsAtCleanup)
            ScriptingFinalizeAllObjects();
        const bool cleaned = gPlatform.cleanup(forced);
        CleanupKavrin();
        return cleaned;
    }
}

void SetEnginePlayerFinalizesScriptObjects(bool finalize)
{
    gFinalizeScriptObjectsAtCleanup = finalize;
}

void InstallEnginePlayer()
{
    SetPlayerServices(nullptr);
    gPlatform = GetPlayerServices();
    gEngine = gPlatform;
    gEngine.initializeScriptingRuntime = &InitScripting;
    gEngine.initEngineNoGraphics = &InitNoGraphics;
    gEngine.initEngineGraphics = &InitGraphics;
    gEngine.loadFirstScene = &LoadFirstScene;
    gEngine.playerLoop = &Loop;
    gEngine.renderFrame = &Render;
    gEngine.cleanup = &Cleanup;
    gEngine.sendMessageToAllGameObjects = &SendApplicationMessage;
    gEngine.callScriptLowMemory = &CallScriptLowMemory;
    // The engine splash: past its logos once it fades out; the shell's frame draws it with a clear.
    gEngine.beginSplashScreen = &BeginEngineSplash;
    gEngine.isSplashScreenPastLogos = &IsEngineSplashFading;
    gEngine.isSplashScreenFinished = &IsEngineSplashFinished;
    gEngine.splashScreenFadeOut = &BeginEngineSplashFadeOut;
    gEngine.splashScreenPauseClock = &PauseEngineSplash;
    gEngine.drawSplashScreen = &DrawEngineSplash;
    SetPlayerServices(&gEngine);
}
