#pragma once

// What the platform's rendering-surface glue asks of the graphics device: render surfaces that
// wrap the system colour and depth buffers (OpenGL ES renderbuffers or Metal textures), the
// OpenGL ES state cache, the active render target, the back buffer, the lower-resolution blit
// and the frame-timing mark. The graphics device layer installs an implementation over its
// device; until then a device that does nothing serves (no surfaces are created).
// Header-only: the device layer owns this folder's sources.

#include <cstdint>

struct RenderSurfaceBase;

// A system buffer to wrap in an engine render surface.
struct PlatformSurfaceDesc
{
    bool color = true;
    int width = 0;
    int height = 0;
    int samples = 1;
    int format = 0;                 // engine colour or depth format (OpenGL ES)
    uint32_t glRenderbuffer = 0;    // OpenGL ES: the system renderbuffer
    void* metalTexture = nullptr;   // Metal: the texture (its pixel format gives the format)
    void* metalDrawable = nullptr;  // Metal colour surfaces: the drawable
};

class PlatformSurfaceDevice
{
public:
    virtual ~PlatformSurfaceDevice() {}

    // The device records the current real time as the start of frame timing.
    virtual void MarkFrameTimingStart(double realTime) {}
    // Waits for queued rendering to finish.
    virtual void FinishRendering() {}
    // A device run on a worker thread takes surface changes through its own queue.
    virtual bool IsThreaded() { return false; }
    // Around a change of the main surface (OpenGL ES: make the context current, then release).
    virtual void BeginSurfaceChange() {}
    virtual void EndSurfaceChange() {}

    // OpenGL ES state cache.
    virtual void BindGLESFramebuffer(int target, uint32_t framebuffer) {}
    virtual void SetCurrentGLESContext(void* context) {}
    virtual void UnbindGLESTexture(uint32_t texture) {}
    virtual bool HasGLESExtension(const char* name) { return false; }
    // Records that the pair is drawn through that framebuffer of the current context.
    virtual void RegisterGLESFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer) {}
    // Looks the pair up in the framebuffer cache (creating one when needed) and makes it the
    // default framebuffer.
    virtual void SetGLESDefaultFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth) {}
    // Back to the default framebuffer binding before a blit.
    virtual void ResetGLESFramebufferBinding() {}

    // Metal back buffer: the device's new back-buffer pair, and the back end's note of it.
    virtual void SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth) {}
    virtual void SetMetalBackBuffer(RenderSurfaceBase* color) {}

    // Render surfaces.
    virtual RenderSurfaceBase* CreateRenderSurface(const PlatformSurfaceDesc& desc, bool metal) { return nullptr; }
    // New size and colour flag; the device resource is released so it is re-created.
    virtual void UpdateRenderSurface(RenderSurfaceBase* surface, int width, int height, bool color) {}
    // Releases the device resource and destroys the surface.
    virtual void DestroyRenderSurface(RenderSurfaceBase* surface) {}
    virtual bool GetRenderSurfaceSize(RenderSurfaceBase* surface, int* width, int* height) { return false; }
    virtual void SetActiveRenderTarget(RenderSurfaceBase* color, RenderSurfaceBase* depth) {}

    // Texture ids of the device's resource table.
    virtual uint32_t CreateTextureID() { return 0; }
    // Points the texture record of id at the colour surface's image (Metal: its texture;
    // OpenGL ES: its GL texture name, creating the record when there is none) with the size.
    virtual void SetTextureFromSurface(uint32_t textureID, RenderSurfaceBase* color, int width, int height) {}
    // Draws the texture over the whole active target with the back end's blitter.
    virtual void BlitTexture(uint32_t textureID, bool metal) {}

    // Wide colour (Display P3) allowed by the graphics capabilities; the selected gamut.
    virtual bool SupportsWideColor() { return false; }
    virtual int GetSelectedColorGamut() { return 0; }
};

namespace platform_surface_detail
{
    inline PlatformSurfaceDevice& NullDevice()
    {
        static PlatformSurfaceDevice device;
        return device;
    }
    inline PlatformSurfaceDevice*& Slot()
    {
        static PlatformSurfaceDevice* device = nullptr;
        return device;
    }
}

// The installed device, or the one that does nothing.
inline PlatformSurfaceDevice& GetPlatformSurfaceDevice()
{
    PlatformSurfaceDevice* device = platform_surface_detail::Slot();
    return device != nullptr ? *device : platform_surface_detail::NullDevice();
}
inline bool HasPlatformSurfaceDevice() { return platform_surface_detail::Slot() != nullptr; }
// Installs the device (null: back to the one that does nothing).
inline void SetPlatformSurfaceDevice(PlatformSurfaceDevice* device) { platform_surface_detail::Slot() = device; }
