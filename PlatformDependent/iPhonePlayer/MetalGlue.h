#pragma once

// The engine's Metal device as the shell reaches it: what the shell hands to the device's
// creation, and the engine's frame on the main display's buffers (the back buffer bound to the
// surface's textures, the frame opened with a clear, then presented and ended).

#include "Platform/Metal/Metal.h"

#include <memory>

// What the shell provides at the device's creation (null members: not provided).
struct ZolvaMetalShellHooks
{
    void (*initRendering)() = nullptr;
    std::shared_ptr<mtl::Device> (*getDevice)() = nullptr;
    void (*installShims)(mtl::Device& device) = nullptr;
    std::shared_ptr<mtl::CommandQueue> (*getCommandQueue)() = nullptr;
    // The drawable of a display surface that waits for one (the surface given with the buffers).
    std::shared_ptr<mtl::Texture> (*acquireDrawable)(void* displaySurface) = nullptr;
    void (*setCurrentCommandBuffer)(std::shared_ptr<mtl::CommandBuffer> buffer) = nullptr;
    void (*endFrameRendering)() = nullptr;
    void (*startFrameRendering)() = nullptr;
    void* (*getMetalBundle)() = nullptr;
};
// Null removes them (the device then takes the system's default device).
void ZolvaSetMetalShellHooks(const ZolvaMetalShellHooks* hooks);

// The main display's buffers as the engine's back buffer: the colour texture (multisampled, with
// its resolve texture) or, when it is the screen itself, the surface's drawable taken when a
// pass first needs it; the depth texture with its stencil texture.
struct ZolvaMetalBackBuffer
{
    std::shared_ptr<mtl::Texture> colorTexture;
    std::shared_ptr<mtl::Texture> colorResolveTexture;
    int colorWidth = 0, colorHeight = 0, colorSamples = 1;
    void* drawableSurface = nullptr; // the display surface whose drawable is the colour (null: none)
    std::shared_ptr<mtl::Texture> depthTexture;
    std::shared_ptr<mtl::Texture> stencilTexture;
    int depthWidth = 0, depthHeight = 0, depthSamples = 1;
};

// When the engine's Metal device runs on this thread (directly, or through a client without a
// worker): binds the buffers as its back buffer, opens its frame if none is open, makes the back
// buffer the target and clears it with rgba (0..1), and answers true. Otherwise does nothing and
// answers false (the shell then clears on its own).
bool ZolvaMetalBeginEngineFrame(const ZolvaMetalBackBuffer& buffers, const float rgba[4]);
// Presents and ends the engine's frame when its device runs on this thread; false otherwise.
bool ZolvaMetalEndEngineFrame();
