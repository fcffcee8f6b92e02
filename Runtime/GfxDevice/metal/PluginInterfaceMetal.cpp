// The native-plugin Metal interface: two identical tables of functions over the real Metal
// device, registered at start-up.

#include "Runtime/GfxDevice/metal/PluginInterfaceMetal.h"

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Utilities/StaticInitialize.h"

namespace
{
// Hands the engine's live Metal objects to native plug-ins as plain function pointers. A
// static-init node calls RegisterMetalPluginInterfaces, which fills both tables with the same
// functions and passes their addresses to the registry. A plug-in's call then reads the device's
// context or a surface at that moment and sends the object through PluginAutoreleased, which gives
// a reference to the autorelease pool before returning the raw pointer. A missing device or object
// comes back as null.
template<class T>
T* PluginAutoreleased(const std::shared_ptr<T>& object)
{
    if (object)
        mtl::AutoreleasePool::Autorelease(object);
    return object.get();
}

RenderSurfaceMetal* PluginSurface(RenderSurfaceBase* surface)
{
    return static_cast<RenderSurfaceMetal*>(surface);
}

void* PluginGetMetalBundle()
{
    // The hook is optional: a shell that installs none yields null, so the pointer is tested
    // before the call.
    const MetalShellHooks& hooks = GetMetalShellHooks();
    return hooks.getMetalBundle ? hooks.getMetalBundle() : nullptr;
}

mtl::Device* PluginGetMTLDevice()
{
    return PluginAutoreleased(GetMetalDeviceObjectRef());
}

mtl::CommandBuffer* PluginGetFrameCommandBuffer()
{
    GfxDeviceMetal* device = GetRealGfxDeviceMetal();
    return device != nullptr ? PluginAutoreleased(device->Context().frameCommandBuffer) : nullptr;
}

mtl::RenderCommandEncoder* PluginGetRenderEncoder()
{
    GfxDeviceMetal* device = GetRealGfxDeviceMetal();
    return device != nullptr ? PluginAutoreleased(device->Context().renderEncoder) : nullptr;
}

void PluginEndCurrentRenderPass()
{
    if (GfxDeviceMetal* device = GetRealGfxDeviceMetal())
        device->EndRenderPass(true);
}

mtl::RenderPassDescriptor* PluginCopyRenderPassDescriptor()
{
    GfxDeviceMetal* device = GetRealGfxDeviceMetal();
    // The copy below dereferences the descriptor, so an open pass alone is not enough.
    if (device == nullptr || !device->Context().renderPassOpen || !device->Context().openRenderPass)
        return nullptr;
    // The copy also stays here until the next copy: a caller without an autorelease pool still
    // gets a pointer that lives past the call.
    thread_local std::shared_ptr<mtl::RenderPassDescriptor> lastCopy;
    // A new object each time: a plug-in can edit its copy's fields without touching the open pass,
    // and a copy handed out earlier is not overwritten.
    lastCopy = std::make_shared<mtl::RenderPassDescriptor>(*device->Context().openRenderPass);
    return PluginAutoreleased(lastCopy);
}

RenderSurfaceBase* PluginGetSurfaceFromHandle(RenderSurfaceBase* handle)
{
    return GetResolveSurface(handle);
}

mtl::Texture* PluginGetSurfaceTexture(RenderSurfaceBase* surface)
{
    RenderSurfaceMetal* s = PluginSurface(surface);
    if (s == nullptr)
        return nullptr;
    // A display surface gets its texture with its drawable, so this step must come before
    // mainTexture is read.
    if (s->colorSurface)
        AcquirePendingDrawable(*s);
    return PluginAutoreleased(s->mainTexture);
}

mtl::Texture* PluginGetSurfaceResolveTexture(RenderSurfaceBase* surface)
{
    RenderSurfaceMetal* s = PluginSurface(surface);
    // secondTexture is the resolve texture of a colour surface but the stencil texture of a depth
    // surface. This test, and the opposite one in PluginGetSurfaceStencilTexture, keep one from
    // being returned as the other.
    if (s == nullptr || !s->colorSurface)
        return nullptr;
    AcquirePendingDrawable(*s);
    return PluginAutoreleased(s->secondTexture);
}

mtl::Texture* PluginGetSurfaceStencilTexture(RenderSurfaceBase* surface)
{
    RenderSurfaceMetal* s = PluginSurface(surface);
    return s != nullptr && !s->colorSurface ? PluginAutoreleased(s->secondTexture) : nullptr;
}

// The registry is given the addresses of these tables, so they need static storage.
IZolvaGraphicsMetal g_MetalPluginInterface;
IZolvaGraphicsMetal g_MetalPluginInterfaceV2;

void FillMetalPluginInterface(IZolvaGraphicsMetal& table)
{
    table.GetMetalBundle = &PluginGetMetalBundle;
    table.GetMTLDevice = &PluginGetMTLDevice;
    table.GetFrameCommandBuffer = &PluginGetFrameCommandBuffer;
    table.GetRenderEncoder = &PluginGetRenderEncoder;
    table.EndCurrentRenderPass = &PluginEndCurrentRenderPass;
    table.CopyRenderPassDescriptor = &PluginCopyRenderPassDescriptor;
    table.GetSurfaceFromHandle = &PluginGetSurfaceFromHandle;
    table.GetSurfaceTexture = &PluginGetSurfaceTexture;
    table.GetSurfaceResolveTexture = &PluginGetSurfaceResolveTexture;
    table.GetSurfaceStencilTexture = &PluginGetSurfaceStencilTexture;
}

StaticInitRegistration g_MetalPluginInterfaceNode([](void*) { RegisterMetalPluginInterfaces(); }, nullptr, 0);
} // namespace

void RegisterMetalPluginInterfaces()
{
    PluginInterfaceRegistry* registry = GetPluginInterfaceRegistry();
    if (registry == nullptr)
        return;
    // Both tables are filled before either is registered, so a lookup cannot find one with null
    // functions.
    FillMetalPluginInterface(g_MetalPluginInterface);
    FillMetalPluginInterface(g_MetalPluginInterfaceV2);
    registry->RegisterInterfaceSplit(kZolvaGraphicsMetalInterfaceGUID.high, kZolvaGraphicsMetalInterfaceGUID.low, &g_MetalPluginInterface);
    registry->RegisterInterfaceSplit(kZolvaGraphicsMetalInterfaceV2GUID.high, kZolvaGraphicsMetalInterfaceV2GUID.low, &g_MetalPluginInterfaceV2);
}
