/*
 * Draws one frame and presents it through a table of graphics hooks, treating a null hook as
 * absent. RenderFrame first checks that the device is usable, then draws the off-screen cameras
 * and the active displays with their overlays, and completes the frame before the end-of-frame
 * callbacks. A shared flag links drawing and presenting: RenderFrame sets it and PresentFrame
 * clears it, so with presentNow false it is still set when RenderFrame reaches the callbacks.
 */
#include "Runtime/Misc/PlayerFrame.h"

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxEndOfFrame.h"
#include "Runtime/Graphics/SplashScreen.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoopSteps.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace
{
    // Read by the graphics back ends; nothing here writes it.
    const PlayerFrameStats kFrameStats = {};

    void SetSRGBWrite(bool on)
    {
        if (PlayerGraphicsServices& gfx = GetPlayerGraphicsServices(); gfx.setSRGBWrite != nullptr)
            gfx.setSRGBWrite(on);
    }

    bool LinearColorSpace()
    {
        // Without settings the answer is false, so RenderFrame asks for sRGB writing to be off.
        const PlayerSettings* settings = GetPlayerSettingsPtr();
        return settings != nullptr && settings->GetActiveColorSpace() == 1;
    }
}

bool IsDisplayActive(int displayIndex) { return displayIndex == 0; }

namespace
{
    // The end of a rendered frame on the main device: its geometry jobs end; a device that leaves
    // the completion to the frame loop then has its asynchronous jobs finished, its dynamic vertex
    // buffer moved to the next frame (which reuses the buffers this frame's chunks filled) and
    // the GPU fences polled.
    void CompleteRenderedFrame()
    {
        if (!IsGfxDevice())
            return;
        GfxDevice& device = GetGfxDevice();
        device.EndGeometryJobFrame();
        if (!device.NeedsFrameEndCompletion())
            return;
        // Jobs are finished before the buffers pass to the next frame, which fills them again.
        device.FinishAsyncJobs();
        device.DynamicVBONewFrame(static_cast<int>(DynamicVBO::AdvanceMainThreadFrame()));
        PollGpuFenceQueue();
    }
}

void RenderFrame(bool presentNow)
{
    PlayerGraphicsServices& gfx = GetPlayerGraphicsServices();
    // A handler that reports success leads back to the check, not straight to drawing. Without a
    // handler, or when it fails, the frame ends here with no callbacks run and the rendered flag
    // untouched.
    while (gfx.isValidState != nullptr && !gfx.isValidState())
    {
        if (gfx.handleInvalidState != nullptr && gfx.handleInvalidState())
            continue;
        LogMessageInfo record;
        record.message = "Skipped rendering frame because GfxDevice is in invalid state (device lost)";
        record.mode = kLogModeLog;
        ReportLogMessage(record);
        return;
    }
    SetSRGBWrite(LinearColorSpace());
    RenderManager* renderManager = GetRenderManagerPtr();
    if (renderManager != nullptr)
        renderManager->RenderOffScreenCameras();
    // A frame that is already open is not begun twice; without isInsideFrame none counts as open.
    if (gfx.beginFrame != nullptr && (gfx.isInsideFrame == nullptr || !gfx.isInsideFrame()))
        gfx.beginFrame();
    const int displays = gfx.displayCount != nullptr ? gfx.displayCount() : 1;
    PlayerLoopModuleHooks& hooks = GetPlayerLoopModuleHooks();
    for (int index = 0; index < displays; ++index)
    {
        if (!IsDisplayActive(index))
            continue;
        if (renderManager != nullptr)
            renderManager->RenderCameras(index);
        if (hooks.renderDisplayOverlay != nullptr)
            hooks.renderDisplayOverlay(index);
        DrawDisplayOverlays(index);
    }
    if (gfx.endOfFrameWork != nullptr)
        gfx.endOfFrameWork();
    CompleteRenderedFrame();
    // Set before the present step, because PresentFrame clears the flag.
    SetFrameRendered(true);
    if (presentNow)
    {
        if (gfx.endFrame != nullptr)
            gfx.endFrame();
        PresentFrame();
    }
    RunEndOfFrameCallbacks();
}

void DrawDisplayOverlays(int displayIndex)
{
    PlayerGraphicsServices& gfx = GetPlayerGraphicsServices();
    // The overlays draw with sRGB writing off, and the earlier state is put back for whatever is
    // drawn next; without a getter that state counts as off.
    const bool srgb = gfx.getSRGBWrite != nullptr && gfx.getSRGBWrite();
    SetSRGBWrite(false);
    if (PlayerLoopDisplayHook gui = GetPlayerLoopModuleHooks().renderDisplayGUI)
        gui(displayIndex);
    DrawEngineSplashOverlay();
    SetSRGBWrite(srgb);
}

void PresentFrame()
{
    if (PlayerGraphicsServices& gfx = GetPlayerGraphicsServices(); gfx.presentFrame != nullptr)
        gfx.presentFrame();
    // Cleared even when there is no present hook.
    SetFrameRendered(false);
}

const PlayerFrameStats& GetPlayerFrameStats() { return kFrameStats; }
