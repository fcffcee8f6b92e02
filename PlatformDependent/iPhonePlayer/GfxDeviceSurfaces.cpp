/*
 * Lets platform code work on render surfaces without knowing the graphics device: one shared
 * adapter object passes surface calls on to the device it was installed over. Surface creation,
 * targets and finishing work with whichever device that is. The framebuffer, context and extension
 * calls look for an OpenGL ES device behind it at the time of the call, and do nothing or answer
 * false when there is none. For a display, a framebuffer is registered for its color and depth
 * pair first, and the pair is then made the default.
 */
#include "PlatformDependent/iPhonePlayer/GfxDeviceSurfaces.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/PlatformSurfaceDevice.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

namespace
{
    // Surfaces over system buffers are two-dimensional, one slice.
    enum { kTextureDimension2D = 2 };

    class GfxDeviceSurfaces : public PlatformSurfaceDevice
    {
    public:
        // Borrowed, not owned. The surface calls use it without a check, so they are valid only
        // between installing the adapter and removing it.
        GfxDevice* device = nullptr;

        void FinishRendering() override { device->FinishRendering(); }

        void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) override
        {
            device->SetBackBufferColorDepthSurface(color, depth);
        }

        // Color and depth surfaces differ only in the device call used; both get a fresh texture
        // id. The back buffer mark keeps the device from freeing the surface by itself, and
        // DestroyRenderSurface has to take it off again. A null from the device is handed on to
        // the caller.
        RenderSurfaceBase* CreateRenderSurface(const PlatformSurfaceDesc& desc, bool metal) override
        {
            const TextureID texture = ::CreateTextureID();
            RenderSurfaceBase* surface = desc.color
                ? device->CreateRenderColorSurface(texture, desc.width, desc.height, desc.samples, 1, kTextureDimension2D, desc.format, 0)
                : device->CreateRenderDepthSurface(texture, desc.width, desc.height, desc.samples, 1, kTextureDimension2D, desc.format, 0);
            if (surface != nullptr)
                surface->backBuffer = 1;
            return surface;
        }

        // The surface record is changed in place, so pointers to it held elsewhere stay good
        // across a resize; only the resource behind it is dropped.
        void UpdateRenderSurface(RenderSurfaceBase* surface, int width, int height, bool color) override
        {
            surface->width = width;
            surface->height = height;
            surface->colorSurface = color ? 1 : 0;
            // The device makes the resource again at the new size when it next uses the surface.
            device->DestroyRenderSurfacePlatform(surface);
        }

        void DestroyRenderSurface(RenderSurfaceBase* surface) override
        {
            // The device never frees a surface marked as a back buffer (it may be one of its own);
            // the surfaces made here are the platform's, and it gives them back.
            if (surface != nullptr)
                surface->backBuffer = 0;
            device->DestroyRenderSurface(surface);
        }

        bool GetRenderSurfaceSize(RenderSurfaceBase* surface, int* width, int* height) override
        {
            // On false the width and height are left as the caller had them.
            if (surface == nullptr)
                return false;
            *width = surface->width;
            *height = surface->height;
            return true;
        }

        void SetActiveRenderTarget(RenderSurfaceBase* color, RenderSurfaceBase* depth) override
        {
            // Without a color surface the count is 0, which leaves a depth-only target.
            RenderTargetSetup setup = {};
            setup.color[0] = color;
            setup.colorCount = color != nullptr ? 1 : 0;
            setup.depth = depth;
            device->SetRenderTargets(setup);
        }

        // The leading :: is needed: the member hides the global function of the same name, and
        // without it this would call itself without end.
        uint32_t CreateTextureID() override { return (uint32_t)::CreateTextureID(); }

        // OpenGL ES: the system buffers' framebuffers live in the framebuffer records of the
        // context current now (the device's GetContextFramebuffers).
        GfxDeviceGLES* Gles() const { return dynamic_cast<GfxDeviceGLES*>(device); }

        void BindGLESFramebuffer(int target, uint32_t framebuffer) override
        {
            if (GfxDeviceGLES* gles = Gles())
                gles->GetApi().BindFramebuffer(target, framebuffer, gles->GetApi().GetCurrentContext());
        }

        void SetCurrentGLESContext(void* context) override
        {
            if (GfxDeviceGLES* gles = Gles())
                gles->SetActiveContext(context);
        }

        void UnbindGLESTexture(uint32_t texture) override
        {
            if (GfxDeviceGLES* gles = Gles())
                gles->GetApi().UnbindTextureEverywhere(texture);
        }

        bool HasGLESExtension(const char* name) override
        {
            GfxDeviceGLES* gles = Gles();
            return gles != nullptr && name != nullptr && gles->GetApi().HasExtension(name);
        }

        void RegisterGLESFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer) override
        {
            GfxDeviceGLES* gles = Gles();
            ContextFramebuffersGLES* framebuffers = gles != nullptr ? gles->GetContextFramebuffers() : nullptr;
            if (framebuffers == nullptr)
                return;
            // The name is stored with the context current now as its owner, since framebuffer
            // objects are not shared between OpenGL ES contexts. The right context must therefore
            // be current before the call.
            framebuffers->RegisterFramebuffer(PairSetup(color, depth), {framebuffer, gles->GetApi().GetCurrentContext()});
        }

        void SetGLESDefaultFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth) override
        {
            GfxDeviceGLES* gles = Gles();
            ContextFramebuffersGLES* framebuffers = gles != nullptr ? gles->GetContextFramebuffers() : nullptr;
            // Both surfaces are needed here, because they are passed on by reference.
            if (framebuffers == nullptr || color == nullptr || depth == nullptr)
                return;
            // The pair's framebuffer (the one registered for it, or one made now) becomes the
            // default framebuffer, the pair the back buffer.
            const GLNameWithOwner reference = framebuffers->GetOrCreateFramebuffer(PairSetup(color, depth));
            framebuffers->SetBackBuffer(*color, *depth, reference);
        }

        void ResetGLESFramebufferBinding() override
        {
            GfxDeviceGLES* gles = Gles();
            ContextFramebuffersGLES* framebuffers = gles != nullptr ? gles->GetContextFramebuffers() : nullptr;
            if (framebuffers != nullptr)
                framebuffers->ApplyTarget(0);
        }

        // Describes a pair in one fixed way for both registering and looking up. The two must
        // build the same setup, or the lookup would miss the registered framebuffer and make
        // another.
        static RenderTargetSetup PairSetup(RenderSurfaceBase* color, RenderSurfaceBase* depth)
        {
            RenderTargetSetup setup = {};
            setup.color[0] = color;
            setup.colorCount = color != nullptr ? 1 : 0;
            setup.depth = depth;
            setup.cubemapFace = -1;
            return setup;
        }
    };

    GfxDeviceSurfaces gSurfaces;
}

void InstallGfxDeviceSurfaces(GfxDevice* device)
{
    if (device == nullptr)
    {
        // Another surface device may have been installed in the meantime; it is left in place, and
        // only this adapter's own installation is undone.
        if (HasPlatformSurfaceDevice() && &GetPlatformSurfaceDevice() == &gSurfaces)
            SetPlatformSurfaceDevice(nullptr);
        gSurfaces.device = nullptr;
        return;
    }
    // The device is set before the adapter is made reachable, so that no call through it meets a
    // null device.
    gSurfaces.device = device;
    SetPlatformSurfaceDevice(&gSurfaces);
}
