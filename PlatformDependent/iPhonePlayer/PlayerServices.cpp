#include "PlatformDependent/iPhonePlayer/PlayerServices.h"

#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Misc/AudioModuleInterface.h"

#include "PlatformDependent/iPhonePlayer/KeyboardBindings.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"

#include "PlatformDependent/iPhonePlayer/PlatformServices.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"
#include "PlatformDependent/iPhonePlayer/TouchInput.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/FileSystem/SandboxPaths.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/PreloadManager/AsyncOperationBindings.h"
#include "Runtime/PreloadManager/PreloadManager.h"

#include <vector>

namespace
{
    int gPauseState = 0;
    bool gPausePending = false;
    bool gResumePending = false;
    bool gFocus = false;
    int gTargetFrameRate = -1;
    bool gRuntimeInitialized = false;
    bool gRuntimeCleanedUp = false;
    std::vector<SentMessage> gSent;
    int gLoops = 0;
    int gRenders = 0;
    bool gStandInBuildSettingsLoaded = false;
    PlayerSettingsView gSettings;
    InstanceID gOwnTimeID = kInstanceIDNone;
    InstanceID gOwnInputID = kInstanceIDNone;

    ScreenManagerIPhone* gOwnScreen = nullptr;

    // No runtime is started here; the hub's natives are registered as the start-up would.
    bool StandInScripting(const char*)
    {
        RegisterAsyncOperationBindings();
        RegisterKeyboardBindings();
        return true;
    }
    bool StandInInitNoGraphics(const char*, const char*)
    {
        static bool objectLayerReady = false;
        if (!objectLayerReady)
        {
            objectLayerReady = true;
            RegisterAllClasses();
            ObjectLayerInitializeNoGraphics();
        }
        if (GetTimeManagerPtr() == nullptr)
        {
            TimeManager* time = CreateObjectFromCode<TimeManager>();
            time->Reset();
            time->RestartClock();
            SetManagerInContext(ManagerContext::kTimeManager, time);
            gOwnTimeID = time->GetInstanceID();
        }
        if (GetInputManagerPtr() == nullptr)
        {
            InputManager* input = CreateObjectFromCode<InputManager>();
            SetManagerInContext(ManagerContext::kInputManager, input);
            gOwnInputID = input->GetInstanceID();
        }
        if (GetScreenManagerPtr() == nullptr)
        {
            gOwnScreen = new ScreenManagerIPhone();
            SetScreenManager(gOwnScreen);
        }
        PlayerPrefs::OpenStore(core::string(GetLibraryDirectory().c_str()));
        RegisterHubPlayerLoopSteps();
        gStandInBuildSettingsLoaded = true;
        return true;
    }
    bool StandInGfxDevice() { return true; }
    bool StandInInitGraphics() { return true; }
    void StandInDestroyGfx() {}
    AsyncOperation* StandInLoadFirstScene(bool)
    {
        if (TimeManager* time = GetTimeManagerPtr())
            time->RestartClock();
        return nullptr;
    }
    void StandInPlayerLoop()
    {
        ++gLoops;
        RunPlayerLoopFromStepTable();
    }
    void StandInRender(bool) { ++gRenders; }
    void DestroyOwnManager(InstanceID& id)
    {
        if (Object* alive = Object::IDToPointer(id))
            DestroySingleObject(alive);
        id = kInstanceIDNone;
    }

    bool StandInCleanup(bool)
    {
        if (PreloadManager* preload = GetPreloadManagerPtr())
            preload->Stop();
        ReleasePreloadManager();
        ZolvaShutdownInput();
        PlayerPrefs::Sync();
        if (gOwnScreen != nullptr)
        {
            SetScreenManager(nullptr);
            delete gOwnScreen;
            gOwnScreen = nullptr;
        }
        // The engine's own clean-up may have destroyed the stand-in managers already (they live
        // in the manager context): destroy only what is still alive.
        DestroyOwnManager(gOwnInputID);
        DestroyOwnManager(gOwnTimeID);
        gStandInBuildSettingsLoaded = false;
        return true;
    }
    void StandInSend(const char* message, bool value) { gSent.push_back(SentMessage{message, value}); }
    bool StandInBuildSettingsLoaded() { return gStandInBuildSettingsLoaded; }
    void StandInNothing() {}
    bool StandInTrue() { return true; }
    void StandInBool(bool) {}
    int StandInNoRate() { return 0; }

    const PlayerServices kStandIn = {&StandInScripting, &StandInInitNoGraphics, &StandInGfxDevice, &StandInInitGraphics,
                                     &StandInDestroyGfx, &StandInLoadFirstScene, &StandInPlayerLoop, &StandInRender,
                                     &StandInCleanup, &StandInSend, &StandInBuildSettingsLoaded, &StandInNothing,
                                     &StandInTrue, &StandInTrue, &StandInNothing, &StandInBool, &StandInBool,
                                     &StandInNothing, &StandInNoRate};
    const PlayerServices* gServices = &kStandIn;

    void StepUpdateTime()
    {
        if (TimeManager* time = GetTimeManagerPtr())
            time->BeginFrame();
    }
    void StepProcessMouseInWindow()
    {
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->UpdateMouseInside();
    }
    void StepUpdatePreloading() { GetPreloadManager().UpdatePreloading(); }
    void StepUpdateInputManager()
    {
        if (InputManager* input = GetInputManagerPtr())
            input->UpdateAxes();
    }
    void StepUpdateResolution() { UpdateScreenResolution(); }
    void StepInputEndFrame()
    {
        if (InputManager* input = GetInputManagerPtr())
            input->EndFrame();
    }
    void StepGUIClearEvents() { GetGUIEventManager().Clear(); }
}

const PlayerServices& GetPlayerServices() { return *gServices; }
void SetPlayerServices(const PlayerServices* services) { gServices = services != nullptr ? services : &kStandIn; }
PlayerSettingsView& GetPlayerSettingsView() { return gSettings; }

void RegisterHubPlayerLoopSteps()
{
    PlayerLoopStepTable& table = PlayerLoopStepTable::Get();
    table.RegisterNativeStep("Initialization", "PlayerUpdateTime", &StepUpdateTime);
    table.RegisterNativeStep("EarlyUpdate", "ProcessMouseInWindow", &StepProcessMouseInWindow);
    table.RegisterNativeStep("EarlyUpdate", "UpdatePreloading", &StepUpdatePreloading);
    table.RegisterNativeStep("EarlyUpdate", "UpdateInputManager", &StepUpdateInputManager);
    table.RegisterNativeStep("EarlyUpdate", "DeliverIosPlatformEvents", &DeliverIosPlatformEvents);
    table.RegisterNativeStep("PostLateUpdate", "UpdateResolution", &StepUpdateResolution);
    table.RegisterNativeStep("PostLateUpdate", "InputEndFrame", &StepInputEndFrame);
    table.RegisterNativeStep("PostLateUpdate", "GUIClearEvents", &StepGUIClearEvents);
}

void RunPlayerLoopFromStepTable()
{
    PlayerLoopStepTable& table = PlayerLoopStepTable::Get();
    int first = 0;
    for (int phase = 0; phase < PlayerLoopStepTable::kPhaseCount; ++phase)
    {
        const int count = PlayerLoopStepTable::GetPhaseStepCount(phase);
        auto runPhase = [&] {
            for (int i = first; i < first + count; ++i)
                if (table.nativeSteps[i] != nullptr)
                    table.nativeSteps[i]();
        };
        if (phase == 2)
        {
            TimeManager* time = GetTimeManagerPtr();
            // A bound keeps a broken clock from spinning here.
            for (int steps = 0; time != nullptr && steps < 1000 && time->NextFixedStep(); ++steps)
                runPhase();
        }
        else
            runPhase();
        first += count;
    }
}

int GetPlayerPause() { return gPauseState; }

void OnPlayerResumed()
{
    // The first frame after a pause advances by one resume step, not by the time spent paused.
    if (TimeManager* time = GetTimeManagerPtr())
        time->MarkResumed();
}

void SetPlayerPause(int state, bool notify)
{
    if (state == gPauseState || (state == 1 && gPauseState == 2))
        return;
    if (!GetPlayerServices().buildSettingsLoaded())
        return;
    // A partial pause (1) holds the audio too; only a full pause (2) stops the clock. No director
    // module exists in this program.
    if (IAudio* audio = GetAudioInterface())
        audio->SetPause(state != 0);
    if (TimeManager* time = GetTimeManagerPtr())
        time->SetPause(state == 2);
    ScreenManager* screen = GetScreenManagerPtr();
    if (state == 2 && screen != nullptr)
    {
        screen->SetMouseInside(false);
        screen->SetCursorLockSuppressed(false, ScreenManager::kSuppressedPaused);
    }
    else if (state == 0)
    {
        OnPlayerResumed();
        if (screen != nullptr)
            screen->SetCursorLockSuppressed(true, ScreenManager::kSuppressedPaused);
    }
    gPauseState = state;
    if (notify && (state == 0 || state == 2))
        GlobalCallbacks::Get().playerPauseChanged.Invoke(state == 2);
}

bool IsPausePending() { return gPausePending; }
bool IsResumePending() { return gResumePending; }
void ZolvaQueuePauseMessage() { gPausePending = true; }
void ZolvaQueueResumeMessage() { gResumePending = true; }

void DeliverIosPlatformEvents()
{
    if (ConsumeDisplayListChanged())
        ZolvaDisplayListChanged();
    if (gPausePending)
    {
        gPausePending = false;
        GetPlayerServices().sendMessageToAllGameObjects("OnApplicationPause", true);
    }
    if (gResumePending)
    {
        gResumePending = false;
        GetPlayerServices().sendMessageToAllGameObjects("OnApplicationPause", false);
    }
}

void SetApplicationFocus(bool focused)
{
    if (ScreenManager* screen = GetScreenManagerPtr())
        screen->SetCursorLockSuppressed(focused, ScreenManager::kSuppressedNoFocus);
    if (!GetPlayerServices().buildSettingsLoaded() || focused == gFocus)
        return;
    gFocus = focused;
    if (!focused)
        ResetAllTouches();
    GetPlayerServices().sendMessageToAllGameObjects("OnApplicationFocus", focused);
}

bool PlayerHasFocus() { return gFocus; }

void PlayerLowMemory()
{
    GlobalCallbacks::Get().lowMemory.Invoke();
    if (GetPlayerServices().callScriptLowMemory != nullptr)
        GetPlayerServices().callScriptLowMemory();
}

void SetTargetFrameRate(int frameRate) { gTargetFrameRate = frameRate; }
int GetTargetFrameRate() { return gTargetFrameRate; }

void RuntimeInitialize()
{
    if (gRuntimeInitialized)
        return;
    gRuntimeInitialized = true;
    InitializeRuntime();
    ZolvaRegisterCrashContextCallbacks();
}

void RuntimeCleanup()
{
    if (!gRuntimeInitialized || gRuntimeCleanedUp)
        return;
    gRuntimeCleanedUp = true;
    ZolvaUnregisterCrashContextCallbacks();
    CleanupRuntime();
}

bool IsRuntimeInitialized() { return gRuntimeInitialized && !gRuntimeCleanedUp; }

int GetStandInSentMessageCount() { return (int)gSent.size(); }
SentMessage GetStandInSentMessage(int index) { return gSent[index]; }
void ClearStandInSentMessages() { gSent.clear(); }
int GetStandInPlayerLoopCount() { return gLoops; }
int GetStandInRenderCount() { return gRenders; }
