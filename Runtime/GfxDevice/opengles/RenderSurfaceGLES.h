#pragma once

// Render-surface storage of the GLES back end: a surface's GL texture, or its renderbuffer with an
// optional separate stencil renderbuffer, released with the last surface sharing it; and the
// copies that read the current render target (multisample resolves, grabs into a texture,
// readback into a CPU image, depth blits).

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <atomic>
#include <cstdint>

class GfxDeviceGLES;
struct ImageRef;
struct TextureRecordGLES;

// A render surface with its GL objects.
struct RenderSurfaceGLES : RenderSurfaceBase
{
    std::atomic<int32_t>* sharedCount; // shared by every surface using the same storage
    uint32_t renderbuffer;             // 0 when the surface is a texture or has no storage yet
    int32_t format;                    // graphics format
    uint32_t stencilRenderbuffer;      // a separate 8-bit stencil buffer, 0 when none
};
static_assert(sizeof(RenderSurfaceGLES) == 72, "the GLES render-surface record is 72 bytes");

// "S8 UInt": the stencil-only format of separate stencil renderbuffers.
enum { kGraphicsFormatS8UIntGLES = 95 };

// The description of a surface made for the platform's display glue.
struct NativeSurfaceDescGLES
{
    int width = 0, height = 0, slices = 1, samples = 1;
    bool backBuffer = false;
};

// Storage.
void CreateColourSurfaceStorage(GfxDeviceGLES& device, RenderSurfaceGLES& surface, int format);
void CreateDepthSurfaceStorage(GfxDeviceGLES& device, RenderSurfaceGLES& surface, int format);
void PrepareSurface(GfxDeviceGLES& device, RenderSurfaceGLES& surface);
TextureRecordGLES* EnsureSurfaceTextureRecord(GfxDeviceGLES& device, RenderSurfaceGLES& surface);
void CreateSurfaceObjects(GfxDeviceGLES& device, RenderSurfaceGLES& surface, bool setSampler);
void ReleaseSurface(GfxDeviceGLES& device, RenderSurfaceGLES& surface);
void AliasSurface(GfxDeviceGLES& device, RenderSurfaceGLES& surface, TextureID sourceTextureId);

// Surfaces for the display glue.
void InitPlaceholderSurface(RenderSurfaceGLES& surface, const NativeSurfaceDescGLES& description);
RenderSurfaceGLES* CreatePlaceholderSurface(GfxDeviceGLES& device, bool isColour, const NativeSurfaceDescGLES& description);
TextureID RegisterNativeTextureForSurface(GfxDeviceGLES& device, RenderSurfaceGLES* surface, uint32_t glName);
RenderSurfaceGLES* CreateNativeSurface(GfxDeviceGLES& device, RenderSurfaceGLES* surface, bool isColour, int dimension, TextureID textureId,
                                       uint32_t renderbuffer, uint32_t glInternalFormat, uint32_t flags, const NativeSurfaceDescGLES& description);

// Copies from the current target.
bool NeedsResolve(GfxDeviceGLES& device, const RenderSurfaceGLES* source, const RenderSurfaceGLES* destination);
void ResolveSurface(GfxDeviceGLES& device, RenderSurfaceGLES& destination, RenderSurfaceGLES& source);
RenderSurfaceGLES* CreateResolvedCopy(GfxDeviceGLES& device, RenderSurfaceGLES* source, RenderSurfaceGLES* destination);
void FinishCopy(GfxDeviceGLES& device, uint32_t drawBinding, RenderSurfaceGLES* temporary);
void GrabIntoTexture(GfxDeviceGLES& device, RenderSurfaceGLES& destination, int x, int y, int width, int height);
bool ReadbackIntoImage(GfxDeviceGLES& device, const ImageRef& image, int x, int y, int width, int height, int destX, int destY);
void BlitDepthIntoTexture(GfxDeviceGLES& device, RenderSurfaceGLES& destination);

// The graphics format of a surface; back-buffer surfaces without one take the caps' default.
int SurfaceFormatGLES(const GfxDeviceGLES& device, const RenderSurfaceGLES* surface);
