#pragma once

// The player's own step functions of the default loop and the module hooks some of them call.
// Each step tests a frame condition and calls one service. Services of subsystems that are not
// part of the core (the graphics device's frame and present, cameras and renderers, scripts)
// are reached through the seams below; a null entry means "nothing to do".

typedef void (*PlayerLoopHook)();
typedef void (*PlayerLoopDisplayHook)(int displayIndex);

struct PlayerLoopModuleHooks
{
    PlayerLoopHook updateCanvasesHook1;
    PlayerLoopHook updateCanvasesHook2;
    PlayerLoopHook emitCanvasGeometryHook1;
    PlayerLoopHook emitCanvasGeometryHook2;
    PlayerLoopDisplayHook renderDisplayOverlay;
    PlayerLoopDisplayHook renderDisplayGUI;
    PlayerLoopHook frameStartedXR;
    PlayerLoopHook frameCompleteXR;
    PlayerLoopDisplayHook framePostPresentXR;
    PlayerLoopHook beforeRenderScriptEvent;
    PlayerLoopHook cleanupCachedData;
    // The end-of-frame callback queues (run, then switched).
    PlayerLoopHook triggerEndOfFrameCallbacks;
    // Delivery of the messages native code queued for script objects.
    PlayerLoopHook deliverSendMessageQueue;
};

PlayerLoopModuleHooks& GetPlayerLoopModuleHooks();

// The frame's resolution step: applies a pending resolution request, and when the screen's size
// changed since the last step (by a request or by the platform), cameras that follow the screen
// take their aspect again.
void UpdateScreenResolution();

// The graphics device's frame operations and the rendering services the steps and the frame
// render call. Installed by the graphics layer; until then the frame is valid, presented after
// drawing (present mode 1) and nothing is drawn.
struct PlayerGraphicsServices
{
    bool (*isValidState)();
    bool (*handleInvalidState)();
    int (*getPresentMode)();
    bool (*isInsideFrame)();
    void (*beginFrame)();
    void (*endFrame)();
    void (*presentFrame)();
    void (*resetFrameStats)();
    void (*setSRGBWrite)(bool on);
    bool (*getSRGBWrite)();
    void (*endOfFrameWork)();
    int (*displayCount)();
    void (*asyncUploadTimeSlicedUpdate)(int timeSlice, int bufferSize);
    void (*updateTextureStreaming)();
    void (*notifyRenderersHidden)();
    void (*garbageCollectRenderBuffers)(int frames);
    void (*updateCustomRenderTextures)();
    void (*updateAllRenderers)();
    // Deforms the skinned meshes after the animation steps, before the frame is drawn.
    void (*updateAllSkinnedMeshes)();
    void (*clearIntermediateRenderers)();
    void (*clearImmediateRenderers)();
    void (*handleShaderErrors)();
};

PlayerGraphicsServices& GetPlayerGraphicsServices();
// Every entry back to null (the defaults above).
void ResetPlayerGraphicsServices();

// Script calls the steps make; filled by the scripting start-up.
struct PlayerScriptServices
{
    void (*sendMouseEvents)(int mode);
    void (*executeSynchronizationContextTasks)();
    void (*invokeOnBeforeRender)();
};

PlayerScriptServices& GetPlayerScriptServices();

// Writes the player's step functions into the step table and its before-render hook.
void InstallPlayerLoopStepFunctions();
void UpdateCanvasesForCamera();
void PlayerSendFrameStartedHooks();
void PlayerSendFrameCompleteHooks(bool callXR);
void PlayerCleanupCachedDataStep();

// The input manager's text-field flag (false, and not kept, while there is no input manager).
void SetTextFieldInput(bool active);
bool GetTextFieldInput();

// The frame-rendered flag: set by the frame render after the cameras were drawn, cleared by the
// present.
bool IsFrameRendered();
void SetFrameRendered(bool rendered);
