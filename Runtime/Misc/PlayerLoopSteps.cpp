/*
 * Supplies the native functions for the steps that the player itself performs and writes them into
 * the step table by phase and name. A step reads its conditions when it runs, then calls a
 * manager, a graphics or script service, or a module hook; missing services are skipped. The steps
 * of one frame are linked by two flags kept here: whether a frame was rendered, which decides on
 * presenting, and whether a text field was active before the scripts ran, which decides on an
 * input reset. Present mode decides where in the frame presenting and the statistics reset happen.
 * InstallPlayerLoopStepFunctions must run before the table can run any of these steps.
 */
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Misc/EndOfFrameCallbacks.h"

#include "Platform/Kavrin/Kavrin.h"

#include "Runtime/Application/ScreenManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GameCode/BehaviourManager.h"
#include "Runtime/GameCode/CallDelayed.h"
#include "Runtime/Graphics/RendererUpdateManager.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerFrame.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
    // No real screen has size -1, so the first step with a screen manager always counts as a size
    // change and brings the cameras' aspects up to date.
    int gResolutionStepScreenWidth = -1;
    int gResolutionStepScreenHeight = -1;
}

void UpdateScreenResolution()
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (screen == nullptr)
        return;
    // The request is applied before the size is read, so the comparison below sees the new size.
    const bool applied = screen->ApplyPendingResolution();
    // The platform may change the screen's shape itself (the device turns): cameras that follow
    // the screen take their aspect again whichever way its size changed.
    const int width = screen->GetWidth(), height = screen->GetHeight();
    // Both tests are needed. When a device turns from 1080x1920 to 1920x1080 nothing was pending,
    // so applied is false and only the size comparison notices it.
    if (!applied && width == gResolutionStepScreenWidth && height == gResolutionStepScreenHeight)
        return;
    gResolutionStepScreenWidth = width;
    gResolutionStepScreenHeight = height;
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->UpdateImplicitAspects();
}

namespace
{
    // The three tables start with all entries null, and the steps read them at call time, so a
    // layer may fill its entries after the steps were installed.
    PlayerLoopModuleHooks gHooks = {};
    PlayerGraphicsServices gGraphics = {};
    PlayerScriptServices gScripts = {};
    // Written by CheckTexFieldInput in PreUpdate and read by ResetInputAxis in PostLateUpdate of
    // the same pass.
    bool gTextFieldSnapshot = false;
    // Both present steps test this flag; neither writes it directly, they rely on SetFrameRendered
    // being called from outside.
    bool gFrameRendered = false;

    void Call(PlayerLoopHook hook)
    {
        if (hook != nullptr)
            hook();
    }

    // Mode 1 presents at the end of the frame that drew the picture, mode 0 early in the following
    // one. With any other value neither present step presents and the frame statistics are not
    // reset by these steps.
    int PresentMode() { return gGraphics.getPresentMode != nullptr ? gGraphics.getPresentMode() : 1; }
    // A missing callback counts as a valid device, whereas for other services a missing entry
    // means the work is skipped.
    bool DeviceValid() { return gGraphics.isValidState == nullptr || gGraphics.isValidState(); }
    void ResetFrameStats() { Call(gGraphics.resetFrameStats); }

    // The mask selects which kind of delayed call is due, so the same manager serves the startup,
    // fixed, dynamic and end-of-frame steps.
    void DelayedCalls(int mask)
    {
        if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
            manager->Update(mask);
    }

    // Initialization
    void PlayerUpdateTime()
    {
        // Motion vectors compare with the previous frame: renderers and cameras roll their
        // matrices over only in frames in which some camera draws them.
        RenderManager* renderManager = GetRenderManagerPtr();
        if (renderManager != nullptr && renderManager->AnyCameraNeedsMotionVectors())
        {
            if (RendererUpdateManager* updates = GetRendererUpdateManagerPtr())
                updates->AdvanceFrameCounter();
            renderManager->UpdatePreviousViewProjection();
        }
        // Stands outside the motion vector test because time has to advance in every frame, drawn
        // or not.
        if (TimeManager* time = GetTimeManagerPtr())
            time->BeginFrame();
    }
    void AsyncUploadTimeSlicedUpdate()
    {
        if (gGraphics.asyncUploadTimeSlicedUpdate == nullptr)
            return;
        const QualitySettings* quality = GetQualitySettingsPtr();
        // With no quality settings loaded, the upload still runs, using the values of a
        // default-constructed QualitySetting.
        const QualitySetting level = quality != nullptr ? quality->GetCurrent() : QualitySetting();
        gGraphics.asyncUploadTimeSlicedUpdate(level.asyncUploadTimeSlice, level.asyncUploadBufferSize);
    }

    // EarlyUpdate
    void EmptyStep() {}
    // The job system is tested first so that the queue is not asked for before the system exists.
    void ExecuteMainThreadJobs()
    {
        if (IsJobSystemCreated())
            GetBackgroundJobQueue().ExecuteMainThreadJobs();
    }
    void ProcessMouseInWindow()
    {
        if (IsBatchMode())
            return;
        if (ScreenManager* screen = GetScreenManagerPtr())
            screen->UpdateMouseInside();
    }
    // Runs before this pass has drawn anything, so in mode 0 the picture it presents is the one
    // left by an earlier pass.
    void PresentBeforeUpdate()
    {
        if (IsBatchMode())
            return;
        if (PresentMode() == 0 && gFrameRendered)
            PresentFrame();
    }
    // Follows PresentBeforeUpdate in the default order, so in mode 0 the counters still include
    // the present. ProfilerEndFrame does the same job for mode 1, which keeps it to one reset per
    // pass.
    void ResetFrameStatsAfterPresent()
    {
        if (PresentMode() == 0)
            ResetFrameStats();
    }
    void UpdateTextureStreamingManager() { Call(gGraphics.updateTextureStreaming); }
    void UpdatePreloading() { GetPreloadManager().UpdatePreloading(); }
    void RendererNotifyInvisible()
    {
        if (IsFrameRenderingEnabled())
            Call(gGraphics.notifyRenderersHidden);
    }
    // Axes stand still while the world is not playing, but InputEndFrame still closes the input
    // frame.
    void UpdateInputManager()
    {
        if (!IsWorldPlayingThisFrame())
            return;
        if (InputManager* input = GetInputManagerPtr())
            input->UpdateAxes();
    }
    void ScriptRunDelayedStartupFrame() { DelayedCalls(DelayedCallManager::kRunStartupFrame); }

    // FixedUpdate
    void ScriptRunBehaviourFixedUpdate()
    {
        if (IsWorldPlayingThisFrame())
            GetFixedBehaviourManager().Update();
    }
    void ScriptRunDelayedFixedFrameRate()
    {
        if (IsWorldPlayingThisFrame())
            DelayedCalls(DelayedCallManager::kRunFixedFrameRate);
    }

    // PreUpdate
    void CheckTexFieldInput() { gTextFieldSnapshot = GetTextFieldInput(); }
    // Three things must hold: the world plays, the build settings say that mouse events are used,
    // and scripting has supplied the call.
    void SendMouseEvents()
    {
        if (!IsWorldPlayingThisFrame())
            return;
        const BuildSettings* build = GetBuildSettingsPtr();
        if (build == nullptr || !build->usesOnMouseEvents || gScripts.sendMouseEvents == nullptr)
            return;
        gScripts.sendMouseEvents(1);
    }

    // Update
    void ScriptRunBehaviourUpdate() { GetBehaviourManager().Update(); }
    void ScriptRunDelayedDynamicFrameRate() { DelayedCalls(DelayedCallManager::kRunDynamicFrameRate); }
    // Queued script tasks run before the finalizers. The initialised test comes first in the
    // condition, so the script runtime is not queried before it is up.
    void ScriptRunDelayedTasks()
    {
        Call(gScripts.executeSynchronizationContextTasks);
        // Script finalizers run here, on the main thread between script callbacks, never inside an
        // allocation that happened to trigger the collection.
        if (kavrin_is_initialized() && kavrin_gc_finalizers_pending())
            kavrin_gc_run_finalizers();
    }

    // PreLateUpdate
    void ScriptRunBehaviourLateUpdate() { GetLateBehaviourManager().Update(); }

    // PostLateUpdate
    void PlayerUpdateCanvases() { UpdateCanvasesForCamera(); }
    // Needs a valid device as well as enabled rendering, since the work draws into textures.
    void UpdateCustomRenderTextures()
    {
        if (IsFrameRenderingEnabled() && DeviceValid())
            Call(gGraphics.updateCustomRenderTextures);
    }
    void UpdateAllRenderers() { Call(gGraphics.updateAllRenderers); }
    void UpdateAllSkinnedMeshes() { Call(gGraphics.updateAllSkinnedMeshes); }
    void ProcessWebSendMessages() { Call(gHooks.deliverSendMessageQueue); }
    void PlayerEmitCanvasGeometry()
    {
        Call(gHooks.emitCanvasGeometryHook1);
        Call(gHooks.emitCanvasGeometryHook2);
    }
    // This step and BatchModeUpdate test opposite batch mode values, so at most one of them acts
    // in a pass.
    void FinishFrameRendering()
    {
        if (IsFrameRenderingEnabled() && !IsBatchMode())
            RenderFrame(false);
    }
    // Batch mode skips RenderFrame, so the intermediate renderers are cleared here instead.
    void BatchModeUpdate()
    {
        if (IsFrameRenderingEnabled() && IsBatchMode())
            Call(gGraphics.clearIntermediateRenderers);
    }
    void PlayerSendFrameComplete()
    {
        if (IsFrameRenderingEnabled())
            PlayerSendFrameCompleteHooks(true);
        else
            // A frame that renders nothing still ends: script waits for the end of the frame
            // resume, only the rendering hooks are left out.
            PlayerSendFrameCompleteHooks(false);
    }
    // Closes a device frame that is still open whatever the present mode is. In mode 0 the step
    // ends there, and PresentBeforeUpdate shows the finished picture in the next pass.
    void PresentAfterDraw()
    {
        if (!IsFrameRenderingEnabled() || IsBatchMode())
            return;
        const int mode = PresentMode();
        if (gGraphics.isInsideFrame != nullptr && gGraphics.isInsideFrame())
            Call(gGraphics.endFrame);
        // A frame the render skipped (lost device) is not presented.
        if (mode == 1 && gFrameRendered)
            PresentFrame();
    }
    void ClearImmediateRenderers() { Call(gGraphics.clearImmediateRenderers); }
    // The argument is the display index, so the hook is told about display 0 only.
    void PlayerSendFramePostPresent()
    {
        if (IsFrameRenderingEnabled() && gHooks.framePostPresentXR != nullptr)
            gHooks.framePostPresentXR(0);
    }
    void UpdateResolution() { UpdateScreenResolution(); }
    void InputEndFrame()
    {
        if (InputManager* input = GetInputManagerPtr())
            input->EndFrame();
    }
    void TriggerEndOfFrameCallbacks() { Call(gHooks.triggerEndOfFrameCallbacks); }
    void GUIClearEvents() { GetGUIEventManager().Clear(); }
    void ShaderHandleErrors() { Call(gGraphics.handleShaderErrors); }
    // Acts only when a text field became active during this pass. If a script focuses one in
    // Update, the snapshot is false and the flag now true, so input is reset; in the next pass the
    // snapshot is already true and input is left alone.
    void ResetInputAxis()
    {
        if (!GetTextFieldInput() || gTextFieldSnapshot)
            return;
        if (InputManager* input = GetInputManagerPtr())
            input->ResetInputState();
    }
    void MemoryFrameMaintenance() { GetMemoryManager().FrameMaintenance(false); }
    void ProfilerEndFrame()
    {
        if (PresentMode() == 1)
            ResetFrameStats();
    }

    // Reads the script service on each call, so scripting can install or replace it after the hook
    // has been set.
    void BeforeRenderScriptEvent() { Call(gScripts.invokeOnBeforeRender); }

    // One row ties a function to a phase and step; the same function may stand in several rows, as
    // the dynamic delayed calls do.
    struct StepEntry
    {
        const char* phase;
        const char* step;
        PlayerLoopStepFunction function;
    };

    // The order of the rows has no effect, because the step table decides the order of execution.
    // The names must match that table exactly: a pair it does not know is not registered, and no
    // message is given. EmptyStep rows fill a slot so that the step counts as present while doing
    // nothing.
    const StepEntry kSteps[] = {
        {"Initialization", "PlayerUpdateTime", &PlayerUpdateTime},
        {"Initialization", "AsyncUploadTimeSlicedUpdate", &AsyncUploadTimeSlicedUpdate},
        {"EarlyUpdate", "GpuTimestamp", &EmptyStep},
        {"EarlyUpdate", "ExecuteMainThreadJobs", &ExecuteMainThreadJobs},
        {"EarlyUpdate", "ProcessMouseInWindow", &ProcessMouseInWindow},
        {"EarlyUpdate", "ClearLines", &EmptyStep},
        {"EarlyUpdate", "PresentBeforeUpdate", &PresentBeforeUpdate},
        {"EarlyUpdate", "ResetFrameStatsAfterPresent", &ResetFrameStatsAfterPresent},
        {"EarlyUpdate", "UpdateTextureStreamingManager", &UpdateTextureStreamingManager},
        {"EarlyUpdate", "UpdatePreloading", &UpdatePreloading},
        {"EarlyUpdate", "RendererNotifyInvisible", &RendererNotifyInvisible},
        {"EarlyUpdate", "PlayerCleanupCachedData", &PlayerCleanupCachedDataStep},
        {"EarlyUpdate", "UpdateInputManager", &UpdateInputManager},
        {"EarlyUpdate", "ScriptRunDelayedStartupFrame", &ScriptRunDelayedStartupFrame},
        {"FixedUpdate", "ClearLines", &EmptyStep},
        {"FixedUpdate", "ScriptRunBehaviourFixedUpdate", &ScriptRunBehaviourFixedUpdate},
        {"FixedUpdate", "ScriptRunDelayedFixedFrameRate", &ScriptRunDelayedFixedFrameRate},
        {"PreUpdate", "CheckTexFieldInput", &CheckTexFieldInput},
        {"PreUpdate", "SendMouseEvents", &SendMouseEvents},
        {"Update", "ScriptRunBehaviourUpdate", &ScriptRunBehaviourUpdate},
        {"Update", "ScriptRunDelayedDynamicFrameRate", &ScriptRunDelayedDynamicFrameRate},
        {"Update", "ScriptRunDelayedTasks", &ScriptRunDelayedTasks},
        {"PreLateUpdate", "ScriptRunBehaviourLateUpdate", &ScriptRunBehaviourLateUpdate},
        {"PostLateUpdate", "PlayerSendFrameStarted", &PlayerSendFrameStartedHooks},
        {"PostLateUpdate", "ScriptRunDelayedDynamicFrameRate", &ScriptRunDelayedDynamicFrameRate},
        {"PostLateUpdate", "PlayerUpdateCanvases", &PlayerUpdateCanvases},
        {"PostLateUpdate", "UpdateCustomRenderTextures", &UpdateCustomRenderTextures},
        {"PostLateUpdate", "UpdateAllRenderers", &UpdateAllRenderers},
        {"PostLateUpdate", "UpdateAllSkinnedMeshes", &UpdateAllSkinnedMeshes},
        {"PostLateUpdate", "ProcessWebSendMessages", &ProcessWebSendMessages},
        {"PostLateUpdate", "PlayerEmitCanvasGeometry", &PlayerEmitCanvasGeometry},
        {"PostLateUpdate", "FinishFrameRendering", &FinishFrameRendering},
        {"PostLateUpdate", "BatchModeUpdate", &BatchModeUpdate},
        {"PostLateUpdate", "PlayerSendFrameComplete", &PlayerSendFrameComplete},
        {"PostLateUpdate", "PresentAfterDraw", &PresentAfterDraw},
        {"PostLateUpdate", "ClearImmediateRenderers", &ClearImmediateRenderers},
        {"PostLateUpdate", "PlayerSendFramePostPresent", &PlayerSendFramePostPresent},
        {"PostLateUpdate", "UpdateResolution", &UpdateResolution},
        {"PostLateUpdate", "InputEndFrame", &InputEndFrame},
        {"PostLateUpdate", "TriggerEndOfFrameCallbacks", &TriggerEndOfFrameCallbacks},
        {"PostLateUpdate", "GUIClearEvents", &GUIClearEvents},
        {"PostLateUpdate", "ShaderHandleErrors", &ShaderHandleErrors},
        {"PostLateUpdate", "ResetInputAxis", &ResetInputAxis},
        {"PostLateUpdate", "MemoryFrameMaintenance", &MemoryFrameMaintenance},
        {"PostLateUpdate", "ProfilerEndFrame", &ProfilerEndFrame},
    };
}

// Hands out the live table, so a changed entry is used by the next step that reads it.
PlayerLoopModuleHooks& GetPlayerLoopModuleHooks() { return gHooks; }
PlayerGraphicsServices& GetPlayerGraphicsServices() { return gGraphics; }
// Clears the graphics entries only; module hooks and script services keep their values.
void ResetPlayerGraphicsServices() { gGraphics = PlayerGraphicsServices(); }
PlayerScriptServices& GetPlayerScriptServices() { return gScripts; }

// Running it again writes the same functions again, but it also overwrites anything another module
// has put into these slots or the two hooks below.
void InstallPlayerLoopStepFunctions()
{
    PlayerLoopStepTable& table = PlayerLoopStepTable::Get();
    for (const StepEntry& entry : kSteps)
        table.RegisterNativeStep(entry.phase, entry.step, entry.function);
    gHooks.beforeRenderScriptEvent = &BeforeRenderScriptEvent;
    gHooks.triggerEndOfFrameCallbacks = GetEndOfFrameCallbacksStep();
}

// The two hooks run in a fixed order. PlayerUpdateCanvases calls this, and it is public so that
// code outside the step can bring canvases up to date too.
void UpdateCanvasesForCamera()
{
    Call(gHooks.updateCanvasesHook1);
    Call(gHooks.updateCanvasesHook2);
}

// The XR hook runs before the script event, so script code called before rendering comes after the
// XR side has started its frame.
void PlayerSendFrameStartedHooks()
{
    Call(gHooks.frameStartedXR);
    Call(gHooks.beforeRenderScriptEvent);
}

// Delayed end-of-frame calls run in both cases and come before the XR hook; callXR is false when
// the frame rendered nothing.
void PlayerSendFrameCompleteHooks(bool callXR)
{
    DelayedCalls(DelayedCallManager::kEndOfFrame);
    if (callXR)
        Call(gHooks.frameCompleteXR);
}

// The module hook runs even when no graphics service is installed.
void PlayerCleanupCachedDataStep()
{
    if (gGraphics.garbageCollectRenderBuffers != nullptr)
        gGraphics.garbageCollectRenderBuffers(15);
    Call(gHooks.cleanupCachedData);
}

void SetTextFieldInput(bool active)
{
    if (InputManager* input = GetInputManagerPtr())
        input->SetTextFieldInput(active);
}
bool GetTextFieldInput()
{
    const InputManager* input = GetInputManagerPtr();
    return input != nullptr && input->GetTextFieldInput();
}
bool IsFrameRendered() { return gFrameRendered; }
// Only stores the value: the caller must clear it after a present, or the same picture would be
// presented again.
void SetFrameRendered(bool rendered) { gFrameRendered = rendered; }
