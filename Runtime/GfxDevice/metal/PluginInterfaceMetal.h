#pragma once

// The Metal objects of the engine as native rendering plug-ins reach them: a table of plain
// functions published in the plug-in interface registry under two identifiers. Objects handed
// out are autoreleased (they live at least until the caller's autorelease pool is popped); the
// functions read the real Metal device's state at the moment of the call, so they are meant for
// render-event callbacks on the device's thread.

#include "Platform/Metal/Metal.h"
#include "Runtime/Scripting/PluginInterfaceRegistry.h"

struct RenderSurfaceBase;

struct IZolvaGraphicsMetal
{
    // The Metal framework bundle of the shell (null when the shell loaded none).
    void* (*GetMetalBundle)();
    mtl::Device* (*GetMTLDevice)();
    // The frame's command buffer; null before one was started.
    mtl::CommandBuffer* (*GetFrameCommandBuffer)();
    // The open render encoder; null outside a render pass.
    mtl::RenderCommandEncoder* (*GetRenderEncoder)();
    // Ends the open pass (the targets stay: the engine's next draw begins a pass that loads them).
    void (*EndCurrentRenderPass)();
    // A copy of the open pass's descriptor; null outside a render pass.
    mtl::RenderPassDescriptor* (*CopyRenderPassDescriptor)();
    // The surface behind a render-buffer handle (a proxy's resolve surface).
    RenderSurfaceBase* (*GetSurfaceFromHandle)(RenderSurfaceBase* handle);
    // Colour: the main texture, after a display surface took its drawable; depth: the depth texture.
    mtl::Texture* (*GetSurfaceTexture)(RenderSurfaceBase* surface);
    // Colour: the single-sample resolve texture (after the same drawable step); depth: null.
    mtl::Texture* (*GetSurfaceResolveTexture)(RenderSurfaceBase* surface);
    // Depth: the stencil texture; colour: null.
    mtl::Texture* (*GetSurfaceStencilTexture)(RenderSurfaceBase* surface);
};

inline constexpr PluginInterfaceGUID kZolvaGraphicsMetalInterfaceGUID = {0x992C8EAEA95811E5ULL, 0x9A62C4B5B9876117ULL};
inline constexpr PluginInterfaceGUID kZolvaGraphicsMetalInterfaceV2GUID = {0x29F8F3D03833465EULL, 0x92138551C15D823DULL};

// Fills the two process-wide tables and registers them, first under the first identifier. Runs
// once from the static-init pass, after the registry exists; nothing happens without a registry.
void RegisterMetalPluginInterfaces();
