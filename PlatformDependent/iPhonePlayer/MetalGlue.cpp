/*
 * Connects the shell's Metal callbacks and display buffers to the engine's graphics device. The
 * hooks are copied into the engine's own structure and handed over in one call. A frame then runs
 * as a pair: the begin call fills the back buffer records, opens a frame if needed and clears it,
 * and the end call presents and closes it. Both work only on the thread that owns the real Metal
 * device; elsewhere they return false and change nothing.
 */
#include "PlatformDependent/iPhonePlayer/MetalGlue.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include <algorithm>

namespace
{
    GfxDeviceMetal* MetalDeviceOnThisThread()
    {
        GfxDeviceMetal* device = GetRealGfxDeviceMetal();
        return device != nullptr && IsRealGfxDeviceThreadOwner() ? device : nullptr;
    }
}

void ZolvaSetMetalShellHooks(const ZolvaMetalShellHooks* hooks)
{
    // A null argument leaves this structure at its defaults, and it is still passed on below, so
    // earlier hooks are replaced rather than kept.
    MetalShellHooks engine;
    if (hooks != nullptr)
    {
        engine.initRendering = hooks->initRendering;
        engine.getDevice = hooks->getDevice;
        engine.installShims = hooks->installShims;
        engine.getCommandQueue = hooks->getCommandQueue;
        engine.acquireDrawable = hooks->acquireDrawable;
        engine.setCurrentCommandBuffer = hooks->setCurrentCommandBuffer;
        engine.endFrameRendering = hooks->endFrameRendering;
        engine.startFrameRendering = hooks->startFrameRendering;
        engine.getMetalBundle = hooks->getMetalBundle;
    }
    SetMetalShellHooks(engine);
}

bool ZolvaMetalBeginEngineFrame(const ZolvaMetalBackBuffer& buffers, const float rgba[4])
{
    GfxDeviceMetal* device = MetalDeviceOnThisThread();
    if (device == nullptr)
        return false;
    RenderSurfaceMetal& color = device->BackBufferColorRecord();
    color.width = buffers.colorWidth;
    color.height = buffers.colorHeight;
    // A sample count of 0 or less is stored as 1; 4 stays 4.
    color.samples = std::max(1, buffers.colorSamples);
    color.mainTexture = buffers.colorTexture;
    color.secondTexture = buffers.colorResolveTexture;
    // A colour record that is the screen itself takes the layer's drawable when a pass first
    // needs it.
    color.displaySurface = buffers.drawableSurface;
    RenderSurfaceMetal& depth = device->BackBufferDepthRecord();
    depth.width = buffers.depthWidth;
    depth.height = buffers.depthHeight;
    depth.samples = std::max(1, buffers.depthSamples);
    depth.mainTexture = buffers.depthTexture;
    depth.secondTexture = buffers.stencilTexture;
    // A frame that is already open is kept, so a second begin before the end call only rebinds and
    // clears.
    if (!device->IsInsideFrame())
        device->BeginFrame();
    RenderTargetSetup setup = {};
    setup.color[0] = device->GetBackBufferColorSurface();
    setup.depth = device->GetBackBufferDepthSurface();
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    device->SetRenderTargets(setup);
    device->DisableScissor();
    device->Clear(kGfxClearAll, ColorRGBAf(rgba[0], rgba[1], rgba[2], rgba[3]), 1.0f, 0);
    return true;
}

bool ZolvaMetalEndEngineFrame()
{
    GfxDeviceMetal* device = MetalDeviceOnThisThread();
    if (device == nullptr)
        return false;
    // Its command buffer is committed before the shell's present (the GPU runs them in that
    // order), the frame counters and pacing move on, and the next frame starts on the back buffer.
    device->PresentFrame();
    // The state is asked again after presenting, so EndFrame runs only if a frame is still open at
    // this point.
    if (device->IsInsideFrame())
        device->EndFrame();
    return true;
}
