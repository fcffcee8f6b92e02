#pragma once

// Render-surface textures of the Metal device and the pixel-format tables: which pixel format a
// texture or render-texture format becomes, the bytes and block widths of pixel formats, the
// textures behind colour and depth surfaces (multisample, resolve, separate stencil, resolved
// depth) and the surfaces of the display.

#include "Platform/Metal/Metal.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstdint>
#include <memory>

// A render surface with its Metal textures. Colour: main texture and, when multisampled, the
// single-sample resolve texture (second texture). Depth: depth texture, stencil texture (second
// texture) and the resolved depth and stencil textures.
struct RenderSurfaceMetal : RenderSurfaceBase
{
    RenderSurfaceMetal() : RenderSurfaceBase() { samples = 1; }
    std::shared_ptr<mtl::Texture> mainTexture;
    uint32_t storeFlags = 0; // bit 2: store the multisampled contents
    std::shared_ptr<mtl::Texture> secondTexture;
    int32_t depthFormat = 0;
    std::shared_ptr<mtl::Texture> resolvedDepthTexture;
    std::shared_ptr<mtl::Texture> resolvedStencilTexture;
    // The display surface whose drawable this surface still waits for (null: none).
    void* displaySurface = nullptr;
};
enum { kMetalStoreFlagStoreMultisampled = 1 << 2 };

// Texture format -> pixel format (sRGB result when asked) and the format the data is converted
// to before upload (the same format when no conversion is needed).
uint32_t PixelFormatForTextureFormat(int textureFormat, bool sRGB, int* uploadFormat = nullptr);
uint32_t PixelFormatForRenderTextureFormat(int renderTextureFormat, bool sRGB);
// The pixel format of a colour surface of a graphics format (what the device interface takes):
// the texture format's row when the graphics format has one, else the render-texture format's.
uint32_t PixelFormatForGraphicsFormat(int graphicsFormat, bool sRGB);
// Texture format a pixel format is read back in: 4, 17, 20, else 14.
int ReadbackFormatForPixelFormat(uint32_t pixelFormat);
uint32_t PixelFormatBytesPerPixel(uint32_t pixelFormat);
uint32_t PixelFormatBlockWidth(uint32_t pixelFormat);
// Formats a draw-based copy may write.
bool IsDrawCopyPixelFormat(uint32_t pixelFormat);

// The surface operations (platform parts of surface creation and destruction).
void CreateColorSurfaceTextures(RenderSurfaceMetal& surface, int graphicsFormat);
void CreateDepthSurfaceTextures(RenderSurfaceMetal& surface, int depthFormat);
void CreateResolvedDepthTextures(RenderSurfaceMetal& surface, int depthFormat);
void ReleaseSurfaceTextures(RenderSurfaceMetal& surface);
void DestroySurfaceTextures(RenderSurfaceMetal& surface);
// On devices without multisample resolves: active multisampled surfaces that the new setup does
// not keep in place (all of them with force) lose their store flags.
void ClearStoreFlagsOnTargetChange(const RenderTargetSetup& active, const RenderTargetSetup& next, bool force);
uint32_t GetSurfaceDepthPixelFormat(const RenderSurfaceBase* surface);
uint32_t GetSurfaceStencilPixelFormat(const RenderSurfaceBase* surface);
uint32_t GetSurfaceColorPixelFormat(const RenderSurfaceBase* surface);

// The display's surfaces, as the platform's rendering glue describes them.
struct MetalDisplaySurfaceDesc
{
    int width = 0, height = 0, depth = 1, samples = 1;
    bool backBuffer = true;
};
TextureID RegisterDisplayTexture(RenderSurfaceMetal* surface, const std::shared_ptr<mtl::Texture>& texture);
RenderSurfaceMetal* UpdateDisplaySurface(RenderSurfaceMetal* surface, bool color, int dimension, TextureID texture, uint32_t flags,
                                         const MetalDisplaySurfaceDesc& desc);
RenderSurfaceMetal* CreateProxyDisplaySurface(bool color, const MetalDisplaySurfaceDesc& desc);
