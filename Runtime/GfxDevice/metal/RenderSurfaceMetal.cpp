/*
 * Translates engine format numbers into Metal pixel formats and manages the textures and records
 * of colour, depth and display surfaces. Surface creation starts from a pixel format:
 * MakeSurfaceTexture turns the surface fields into a descriptor, fills the main texture if it is
 * empty, and returns the descriptor so that resolve and stencil textures can be derived from it.
 * Textures of a surface with a nonzero texture ID are also registered under that ID, so
 * destruction unregisters the ID before dropping the references. The multisample bit in storeFlags
 * changes the result: while it is set, new descriptors come out single-sample. Display surfaces
 * only have their description recorded here, and proxies carry kSurfaceCreateNoTextures, which
 * makes the creation functions skip texture work.
 */
#include "Runtime/GfxDevice/metal/RenderSurfaceMetal.h"

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/metal/TexturesMetal.h"
#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <new>

using namespace mtl;

// The sRGB request only matters for rows that go through pick; the other rows return the same
// pixel format either way. Format 17, for example, gives RGBA16Float with or without sRGB.
uint32_t PixelFormatForTextureFormat(int tf, bool sRGB, int* uploadFormat)
{
    // Written before the table lookup, so the caller gets a value even when the result is
    // PixelFormatInvalid. Format 2 becomes 13, and 3, 5 and 8 become 4. Source and target share a
    // row in the switch, so the converted data matches the returned pixel format: tf 3 uploads as
    // 4, and both are RGBA8Unorm.
    if (uploadFormat != nullptr)
        *uploadFormat = (tf == 2) ? 13 : (tf == 3 || tf == 5 || tf == 8) ? 4 : tf;
    auto pick = [sRGB](uint32_t linear, uint32_t srgb) { return sRGB ? srgb : linear; };
    switch (tf)
    {
        case 1: return PixelFormatA8Unorm;
        case 2: case 13: return PixelFormatABGR4Unorm;
        case 3: case 4: case 5: case 8: return pick(PixelFormatRGBA8Unorm, PixelFormatRGBA8Unorm_sRGB);
        case 6: case 20: return PixelFormatRGBA32Float;
        case 7: return PixelFormatB5G6R5Unorm;
        case 9: return PixelFormatR16Unorm;
        case 14: return pick(PixelFormatBGRA8Unorm, PixelFormatBGRA8Unorm_sRGB);
        case 15: return PixelFormatR16Float;
        case 16: return PixelFormatRG16Float;
        case 17: return PixelFormatRGBA16Float;
        case 18: return PixelFormatR32Float;
        case 19: return PixelFormatRG32Float;
        case 21: return PixelFormatGBGR422;
        case 22: return PixelFormatRGB9E5Float;
        case 30: return pick(PixelFormatPVRTC_RGB_2BPP, PixelFormatPVRTC_RGB_2BPP_sRGB);
        case 31: return pick(PixelFormatPVRTC_RGBA_2BPP, PixelFormatPVRTC_RGBA_2BPP_sRGB);
        case 32: return pick(PixelFormatPVRTC_RGB_4BPP, PixelFormatPVRTC_RGB_4BPP_sRGB);
        case 33: return pick(PixelFormatPVRTC_RGBA_4BPP, PixelFormatPVRTC_RGBA_4BPP_sRGB);
        case 34: case 45: return pick(PixelFormatETC2_RGB8, PixelFormatETC2_RGB8_sRGB);
        case 41: return PixelFormatEAC_R11Unorm;
        case 42: return PixelFormatEAC_R11Snorm;
        case 43: return PixelFormatEAC_RG11Unorm;
        case 44: return PixelFormatEAC_RG11Snorm;
        case 46: return pick(PixelFormatETC2_RGB8A1, PixelFormatETC2_RGB8A1_sRGB);
        case 47: return pick(PixelFormatEAC_RGBA8, PixelFormatEAC_RGBA8_sRGB);
        case 48: case 54: return pick(PixelFormatASTC_4x4_LDR, PixelFormatASTC_4x4_sRGB);
        case 49: case 55: return pick(PixelFormatASTC_5x5_LDR, PixelFormatASTC_5x5_sRGB);
        case 50: case 56: return pick(PixelFormatASTC_6x6_LDR, PixelFormatASTC_6x6_sRGB);
        case 51: case 57: return pick(PixelFormatASTC_8x8_LDR, PixelFormatASTC_8x8_sRGB);
        case 52: case 58: return pick(PixelFormatASTC_10x10_LDR, PixelFormatASTC_10x10_sRGB);
        case 53: case 59: return pick(PixelFormatASTC_12x12_LDR, PixelFormatASTC_12x12_sRGB);
        case 62: return pick(PixelFormatRG8Unorm, PixelFormatRG8Unorm_sRGB);
        case 63: return pick(PixelFormatR8Unorm, PixelFormatR8Unorm_sRGB);
        // PixelFormatForGraphicsFormat relies on this value to notice that a format has no row
        // here and to try the render-texture table instead.
        default: return PixelFormatInvalid;
    }
}

// These numbers are a separate numbering from the texture formats and must not be mixed with them:
// 7 is RGBA8Unorm here but B5G6R5Unorm in PixelFormatForTextureFormat.
uint32_t PixelFormatForRenderTextureFormat(int rt, bool sRGB)
{
    auto pick = [sRGB](uint32_t linear, uint32_t srgb) { return sRGB ? srgb : linear; };
    switch (rt)
    {
        case 0: case 20: return pick(PixelFormatBGRA8Unorm, PixelFormatBGRA8Unorm_sRGB);
        case 2: return PixelFormatRGBA16Float;
        case 4: return PixelFormatB5G6R5Unorm;
        case 5: return PixelFormatABGR4Unorm;
        case 6: return PixelFormatA1BGR5Unorm;
        case 7: return pick(PixelFormatRGBA8Unorm, PixelFormatRGBA8Unorm_sRGB);
        case 8: return PixelFormatRGB10A2Unorm;
        case 9: case 22: return PixelFormatRG11B10Float;
        case 10: return PixelFormatRGBA16Unorm;
        case 11: return PixelFormatRGBA32Float;
        case 12: return PixelFormatRG32Float;
        case 13: return PixelFormatRG16Float;
        case 14: return PixelFormatR32Float;
        case 15: return PixelFormatR16Float;
        case 16: return pick(PixelFormatR8Unorm, PixelFormatR8Unorm_sRGB);
        case 17: return PixelFormatRGBA32Uint;
        case 18: return PixelFormatRG32Uint;
        case 19: return PixelFormatR32Uint;
        case 23: return PixelFormatRG16Unorm;
        case 24: return PixelFormatRGBA16Uint;
        case 25: return pick(PixelFormatRG8Unorm, PixelFormatRG8Unorm_sRGB);
        case 26: return pick(PixelFormatBGRA10_XR, PixelFormatBGRA10_XR_sRGB);
        case 27: return pick(PixelFormatBGR10_XR, PixelFormatBGR10_XR_sRGB);
        default: return PixelFormatInvalid;
    }
}

// The results are texture format numbers that lead back through PixelFormatForTextureFormat: 4
// gives RGBA8Unorm, 17 RGBA16Float, 20 RGBA32Float and 14 BGRA8Unorm. The sRGB variant of RGBA8
// shares its linear partner's number, so the sRGB property is not part of the result.
int ReadbackFormatForPixelFormat(uint32_t pf)
{
    switch (pf)
    {
        case PixelFormatRGBA8Unorm: case PixelFormatRGBA8Unorm_sRGB: return 4;
        case PixelFormatRGBA16Float: return 17;
        case PixelFormatRGBA32Float: return 20;
        default: return 14;
    }
}

uint32_t PixelFormatBytesPerPixel(uint32_t pf) { return mtl::BytesPerPixel(pf); }

uint32_t PixelFormatBlockWidth(uint32_t pf)
{
    switch (pf)
    {
        case PixelFormatPVRTC_RGB_2BPP: case PixelFormatPVRTC_RGB_2BPP_sRGB: case PixelFormatPVRTC_RGBA_2BPP: case PixelFormatPVRTC_RGBA_2BPP_sRGB: return 16;
        case PixelFormatPVRTC_RGB_4BPP: case PixelFormatPVRTC_RGB_4BPP_sRGB: case PixelFormatPVRTC_RGBA_4BPP: case PixelFormatPVRTC_RGBA_4BPP_sRGB: return 8;
        case PixelFormatEAC_R11Unorm: case PixelFormatEAC_R11Snorm: case PixelFormatEAC_RG11Unorm: case PixelFormatEAC_RG11Snorm: case PixelFormatEAC_RGBA8:
        case PixelFormatEAC_RGBA8_sRGB: case PixelFormatETC2_RGB8: case PixelFormatETC2_RGB8_sRGB: case PixelFormatETC2_RGB8A1: case PixelFormatETC2_RGB8A1_sRGB:
        case PixelFormatASTC_4x4_LDR: case PixelFormatASTC_4x4_sRGB:
            return 4;
        case PixelFormatASTC_5x5_LDR: case PixelFormatASTC_5x5_sRGB: return 5;
        case PixelFormatASTC_6x6_LDR: case PixelFormatASTC_6x6_sRGB: return 6;
        case PixelFormatASTC_8x8_LDR: case PixelFormatASTC_8x8_sRGB: return 8;
        case PixelFormatASTC_10x10_LDR: case PixelFormatASTC_10x10_sRGB: return 10;
        case PixelFormatASTC_12x12_LDR: case PixelFormatASTC_12x12_sRGB: return 12;
        // Formats without a row count as one pixel per block, so callers can divide by the width
        // without a special case for uncompressed data.
        default: return 1;
    }
}

bool IsDrawCopyPixelFormat(uint32_t pf)
{
    switch (pf)
    {
        // Blendable colour formats, and the integer and float formats a draw may write.
        case PixelFormatA8Unorm: case PixelFormatR8Unorm: case PixelFormatR8Unorm_sRGB: case PixelFormatR16Float: case PixelFormatRG8Unorm:
        case PixelFormatRG8Unorm_sRGB: case PixelFormatB5G6R5Unorm: case PixelFormatA1BGR5Unorm: case PixelFormatABGR4Unorm: case PixelFormatR16Unorm:
        case PixelFormatRG16Unorm: case PixelFormatRG16Float: case PixelFormatRGBA8Unorm: case PixelFormatRGBA8Unorm_sRGB: case PixelFormatBGRA8Unorm:
        case PixelFormatBGRA8Unorm_sRGB: case PixelFormatRGB10A2Unorm: case PixelFormatRG11B10Float: case PixelFormatRGBA16Unorm: case PixelFormatRGBA16Float:
        case PixelFormatBGRA10_XR: case PixelFormatBGRA10_XR_sRGB: case PixelFormatBGR10_XR: case PixelFormatBGR10_XR_sRGB: case PixelFormatR32Float:
        case PixelFormatRG32Float:
        case PixelFormatR32Uint: case PixelFormatRG32Uint: case PixelFormatRGBA32Uint: case PixelFormatRGBA32Float:
            return true;
        // An unlisted format is refused by default, which covers the block-compressed, depth and
        // stencil formats. A new pixel format has to be added above before draw copies accept it.
        default: return false;
    }
}

namespace
{
bool SurfaceStoresMultisampled(const RenderSurfaceMetal& s) { return (s.storeFlags & kMetalStoreFlagStoreMultisampled) != 0; }

// As this returns false, kSurfaceCreateMemoryless has no effect on the storage mode in
// MakeSurfaceTexture or on the load and store actions in UpdateDisplaySurface.
bool SurfaceMemorylessSupported() { return false; }

// Besides returning a descriptor, this may change the surface: it can rewrite the dimension, and
// it creates and registers the main texture when there is none. Callers that only need the
// descriptor must make sure the main texture already exists.
TextureDescriptor MakeSurfaceTexture(RenderSurfaceMetal& surface, uint32_t pixelFormat)
{
    // Metal has no 3D depth textures, so a depth surface falls back to 2D. The change is stored in
    // the surface itself, so the dimension tests below see the new value too.
    if (!surface.colorSurface && surface.dimension == 3)
        surface.dimension = 2;
    TextureDescriptor d;
    d.depth = 1;
    d.arrayLength = 1;
    d.textureType = surface.dimension == 3 ? TextureType3D : surface.dimension == 4 ? TextureTypeCube : surface.dimension == 5 ? TextureType2DArray : TextureType2D;
    // With the store flag set, the surface is described as single-sample whatever its sample
    // count. This is how CreateResolvedDepthTextures gets a resolve-sized descriptor from a
    // multisampled surface: samples 4 with the flag gives an effective count of 1.
    const int effective = SurfaceStoresMultisampled(surface) ? 1 : surface.samples;
    // Only dimension 2 becomes a multisample texture. Cubes, arrays and volumes keep their type
    // and end with a sample count of 1 below.
    if (surface.dimension == 2 && effective > 1)
        d.textureType = TextureType2DMultisample;
    if (surface.dimension == 3)
        d.depth = (uint32_t)std::max(1, surface.depth);
    if (surface.dimension == 5 || surface.dimension == 6)
        d.arrayLength = (uint32_t)std::max(1, surface.depth);
    // Metal rejects textures with a zero extent, so an unset or negative size is raised to 1.
    d.width = (uint32_t)std::max(1, surface.width);
    d.height = (uint32_t)std::max(1, surface.height);
    d.pixelFormat = pixelFormat;
    d.mipmapLevelCount = 1;
    if (surface.flags & kSurfaceCreateMipmap)
    {
        uint32_t levels = 1;
        // Counts the halvings of the largest side down to 1, and depth takes part only for
        // volumes. A 256x64 surface halves 8 times and gets 9 levels; 300x200 also gets 9, because
        // the shift rounds down.
        for (uint32_t s = std::max(d.width, std::max(d.height, surface.dimension == 3 ? d.depth : 1u)); s > 1; s >>= 1)
            ++levels;
        d.mipmapLevelCount = levels;
    }
    // The count is held between 1 and 4, so a request for 8 samples becomes 4.
    uint32_t samples = (uint32_t)std::min(4, std::max(1, effective));
    mtl::Device* device = GetMetalDeviceObject();
    // 4 is the fallback because Metal devices support it in general, while 2 is optional: a
    // request for 2 on a device without it is raised to 4.
    if (device != nullptr && !device->supportsTextureSampleCount(samples))
        samples = 4;
    d.sampleCount = d.textureType == TextureType2DMultisample ? samples : 1;
    d.usage = TextureUsageShaderRead | TextureUsageRenderTarget | ((surface.flags & kSurfaceCreateRandomWrite) ? TextureUsageShaderWrite : 0u);
    if ((surface.flags & kSurfaceCreateMemoryless) && SurfaceMemorylessSupported())
        d.storageMode = StorageModeMemoryless;
    // An existing main texture is kept even if size or format have changed, so a surface must be
    // released first to be rebuilt with new settings. An invalid pixel format, as for a depth
    // surface with depth format 0, leaves the main texture empty.
    if (!surface.mainTexture && device != nullptr && d.pixelFormat != PixelFormatInvalid)
    {
        surface.mainTexture = device->newTextureWithDescriptor(d);
        if (surface.mainTexture && surface.textureID != 0)
            RegisterTexture(surface.textureID, surface.mainTexture);
    }
    return d;
}

// Makes the single-sample partner of a multisampled texture from the same descriptor, so size,
// format and mip count match. It runs after MakeSurfaceTexture because it also takes its label
// from the main texture.
std::shared_ptr<Texture> CreateResolveTexture(RenderSurfaceMetal& surface, const TextureDescriptor& desc)
{
    TextureDescriptor copy = desc;
    copy.sampleCount = 1;
    // A multisample texture type does not go with a sample count of 1, so the type has to change
    // together with the count.
    copy.textureType = TextureType2D;
    // Memoryless contents exist only during a render pass, while a resolved image is read
    // afterwards and needs real storage.
    if (copy.storageMode == StorageModeMemoryless)
        copy.storageMode = StorageModePrivate;
    mtl::Device* device = GetMetalDeviceObject();
    std::shared_ptr<Texture> t = device != nullptr ? device->newTextureWithDescriptor(copy) : nullptr;
    if (t && surface.mainTexture && !surface.mainTexture->label().empty())
        t->setLabel(surface.mainTexture->label() + " resolved");
    // The resolved texture becomes the second texture of the surface's ID, next to the main
    // texture registered by MakeSurfaceTexture.
    if (t && surface.textureID != 0)
        SetSecondTexture(surface.textureID, t);
    return t;
}

bool SurfaceResolvesDepth() { return GetGraphicsCaps().metal.multisampleDepthResolve; }
}

uint32_t PixelFormatForGraphicsFormat(int graphicsFormat, bool sRGB)
{
    const GraphicsFormat gf = static_cast<GraphicsFormat>(graphicsFormat);
    // Either source is enough: an sRGB graphics format gives an sRGB result even if the caller
    // passes false.
    const bool srgb = sRGB || IsSRGBFormat(gf);
    const int tf = static_cast<int>(GetTextureFormatFromGraphicsFormat(gf));
    // A value of 0 or below means there is no texture format to look up. A positive one without a
    // row in the texture table also goes on to the render-texture table.
    if (tf > 0)
        if (const uint32_t pf = PixelFormatForTextureFormat(tf, srgb); pf != PixelFormatInvalid)
            return pf;
    return PixelFormatForRenderTextureFormat(static_cast<int>(GetRenderTextureFormat(gf)), srgb);
}

void CreateColorSurfaceTextures(RenderSurfaceMetal& surface, int graphicsFormat)
{
    const uint32_t pf = PixelFormatForGraphicsFormat(graphicsFormat, (surface.flags & kSurfaceCreateSRGB) != 0);
    if (surface.flags & kSurfaceCreateNoTextures)
        return;
    const TextureDescriptor d = MakeSurfaceTexture(surface, pf);
    // The old resolve texture is dropped even when no new one follows, so a surface that went from
    // 4 samples to 1 does not keep a stale one. The main texture is not reset here.
    surface.secondTexture.reset();
    if (surface.samples > 1)
        surface.secondTexture = CreateResolveTexture(surface, d);
}

// Depth format 0 creates no depth texture, 2 adds a separate stencil texture, and other values
// give depth only. Multisampled surfaces get resolved copies here only if the device can resolve
// depth; otherwise CreateResolvedDepthTextures is responsible for them.
void CreateDepthSurfaceTextures(RenderSurfaceMetal& surface, int depthFormat)
{
    if (!(surface.flags & kSurfaceCreateNoTextures))
    {
        const TextureDescriptor d = MakeSurfaceTexture(surface, depthFormat == 0 ? PixelFormatInvalid : PixelFormatDepth32Float);
        surface.secondTexture.reset();
        surface.resolvedDepthTexture.reset();
        surface.resolvedStencilTexture.reset();
        const bool resolve = surface.samples > 1 && !(surface.flags & kSurfaceCreateNoResolve) && SurfaceResolvesDepth();
        if (resolve)
            surface.resolvedDepthTexture = CreateResolveTexture(surface, d);
        if (depthFormat == 2)
        {
            // Stencil copies the depth descriptor and changes only the pixel format, so size, type
            // and sample count agree and both can be attached to the same render pass.
            TextureDescriptor stencil = d;
            stencil.pixelFormat = PixelFormatStencil8;
            if (mtl::Device* device = GetMetalDeviceObject())
                surface.secondTexture = device->newTextureWithDescriptor(stencil);
            if (resolve)
            {
                TextureDescriptor copy = stencil;
                copy.sampleCount = 1;
                copy.textureType = TextureType2D;
                if (mtl::Device* device = GetMetalDeviceObject())
                    surface.resolvedStencilTexture = device->newTextureWithDescriptor(copy);
            }
        }
    }
    // Recorded even for surfaces without textures, so the requested format stays known.
    surface.depthFormat = depthFormat;
    // On devices without depth resolve this call does nothing until the surface has its
    // multisample store flag, since the callee tests that flag itself.
    if (!(surface.flags & kSurfaceCreateNoResolve) && !SurfaceResolvesDepth())
        CreateResolvedDepthTextures(surface, depthFormat);
}

// Adds single-sample depth and stencil textures to a surface whose multisampled contents are
// stored. The main texture must have been created before the store flag was set; otherwise
// MakeSurfaceTexture would fill it from the single-sample descriptor.
void CreateResolvedDepthTextures(RenderSurfaceMetal& surface, int depthFormat)
{
    surface.depthFormat = depthFormat;
    if ((surface.flags & kSurfaceCreateNoTextures) || !SurfaceStoresMultisampled(surface))
        return;
    // Single-sample now that the store flags ask for it; the main texture already exists.
    const TextureDescriptor d = MakeSurfaceTexture(surface, depthFormat == 0 ? PixelFormatInvalid : PixelFormatDepth32Float);
    mtl::Device* device = GetMetalDeviceObject();
    if (device == nullptr || d.pixelFormat == PixelFormatInvalid)
        return;
    surface.resolvedDepthTexture = device->newTextureWithDescriptor(d);
    if (surface.resolvedDepthTexture && surface.mainTexture && !surface.mainTexture->label().empty())
        surface.resolvedDepthTexture->setLabel(surface.mainTexture->label());
    if (depthFormat == 2)
    {
        TextureDescriptor stencil = d;
        stencil.pixelFormat = PixelFormatStencil8;
        // Neither this texture nor the resolved depth above is registered under the texture ID,
        // unlike those made by CreateResolveTexture; they are reached through the surface only.
        surface.resolvedStencilTexture = device->newTextureWithDescriptor(stencil);
        if (surface.resolvedStencilTexture && surface.secondTexture && !surface.secondTexture->label().empty())
            surface.resolvedStencilTexture->setLabel(surface.secondTexture->label());
    }
}

// Drops only the surface's own references. The ID registration, size, flags and depth format stay,
// so the textures can be created again from the same record.
void ReleaseSurfaceTextures(RenderSurfaceMetal& surface)
{
    surface.mainTexture.reset();
    surface.secondTexture.reset();
    surface.resolvedDepthTexture.reset();
    surface.resolvedStencilTexture.reset();
}

void DestroySurfaceTextures(RenderSurfaceMetal& surface)
{
    // The ID is unregistered first, so it no longer leads to textures that the surface is giving
    // up. ID 0 means nothing was registered.
    if (surface.textureID != 0)
        RemoveTexture(surface.textureID);
    ReleaseSurfaceTextures(surface);
}

// Surfaces are compared slot by slot, not searched for in the whole setup. If A and B are active
// and the next setup has only B in slot 0, A is cleared because slot 0 differs, and B is cleared
// because slot 1 is gone. Single-sample surfaces are left alone.
void ClearStoreFlagsOnTargetChange(const RenderTargetSetup& active, const RenderTargetSetup& next, bool force)
{
    for (int i = 0; i < active.colorCount && i < 8; ++i)
    {
        auto* s = static_cast<RenderSurfaceMetal*>(active.color[i]);
        if (s != nullptr && s->samples > 1 && (force || i >= next.colorCount || next.color[i] != s))
            s->storeFlags = 0;
    }
    auto* d = static_cast<RenderSurfaceMetal*>(active.depth);
    if (d != nullptr && d->samples > 1 && (force || next.depth != d))
        d->storeFlags = 0;
}

// Reads the format from the texture that really exists, not from the one requested, and reports
// PixelFormatInvalid for null surfaces, proxies and surfaces not created yet.
uint32_t GetSurfaceColorPixelFormat(const RenderSurfaceBase* surface)
{
    const auto* s = static_cast<const RenderSurfaceMetal*>(surface);
    if (s == nullptr || (s->flags & kSurfaceCreateNoTextures) || !s->mainTexture)
        return PixelFormatInvalid;
    return s->mainTexture->pixelFormat();
}

// The main texture of a depth surface is its depth texture, so the colour query gives the right
// answer.
uint32_t GetSurfaceDepthPixelFormat(const RenderSurfaceBase* surface) { return GetSurfaceColorPixelFormat(surface); }

uint32_t GetSurfaceStencilPixelFormat(const RenderSurfaceBase* surface)
{
    const auto* s = static_cast<const RenderSurfaceMetal*>(surface);
    // Colour surfaces are excluded because their second texture is the multisample resolve
    // texture, whose format would be mistaken for a stencil format.
    if (s == nullptr || s->colorSurface || !s->secondTexture)
        return PixelFormatInvalid;
    return s->secondTexture->pixelFormat();
}

// ---- Display surfaces ----------------------------------------------------------------------------

TextureID RegisterDisplayTexture(RenderSurfaceMetal* surface, const std::shared_ptr<Texture>& texture)
{
    // An ID the surface already has is reused, so a later display texture is registered under the
    // same number. Without a surface a new ID is created, and the caller has to keep the returned
    // value.
    TextureID id = surface != nullptr ? surface->textureID : 0;
    // No ID is created without a texture; a surface that had none then stays at 0.
    if (id == 0 && texture)
        if (GfxDeviceMetal* device = GetMetalDevice())
            id = device->CreateInternalTextureID();
    if (id != 0 && texture)
        RegisterTexture(id, texture);
    if (surface != nullptr)
        surface->textureID = id;
    return id;
}

namespace
{
RenderSurfaceMetal* AllocDisplaySurface(bool color)
{
    // The Metal device serves as a fallback for as long as no real device is set. The unchecked
    // getter is tested first because the other one returns a reference and cannot express absence.
    GfxDevice* device = GetRealGfxDeviceUnchecked() != nullptr ? &GetRealGfxDevice() : GetMetalDevice();
    if (device == nullptr)
        return nullptr;
    auto* s = static_cast<RenderSurfaceMetal*>(device->AllocRenderSurface(color));
    device->AcquireThreadOwnership();
    device->ReleaseThreadOwnership();
    return s;
}
}

// Makes a record that has a size but no textures. The flag makes the creation functions return
// early and the colour format query answer PixelFormatInvalid.
RenderSurfaceMetal* CreateProxyDisplaySurface(bool color, const MetalDisplaySurfaceDesc& desc)
{
    RenderSurfaceMetal* s = AllocDisplaySurface(color);
    if (s == nullptr)
        return nullptr;
    // The linked resolve surface, if there is one, gets the same values so that both records
    // describe the same target.
    for (RenderSurfaceBase* r : {static_cast<RenderSurfaceBase*>(s), s->resolveSurface})
        if (r != nullptr)
        {
            r->width = desc.width;
            r->height = desc.height;
            r->backBuffer = desc.backBuffer ? 1 : 0;
            r->flags = kSurfaceCreateNoTextures;
        }
    return s;
}

// Updates the record in place, or allocates one when surface is null, so callers must keep the
// returned pointer; it is null if allocation found no device. No texture is created here.
RenderSurfaceMetal* UpdateDisplaySurface(RenderSurfaceMetal* surface, bool color, int dimension, TextureID texture, uint32_t flags,
                                         const MetalDisplaySurfaceDesc& desc)
{
    // The proxy path changes only size, back-buffer mark and flags. Texture ID, dimension, depth
    // and sample count keep their earlier values.
    if (flags & kSurfaceCreateNoTextures)
    {
        if (surface == nullptr)
            return CreateProxyDisplaySurface(color, desc);
        for (RenderSurfaceBase* r : {static_cast<RenderSurfaceBase*>(surface), surface->resolveSurface})
            if (r != nullptr)
            {
                r->width = desc.width;
                r->height = desc.height;
                r->backBuffer = desc.backBuffer ? 1 : 0;
                r->flags = kSurfaceCreateNoTextures;
            }
        return surface;
    }
    if (surface == nullptr)
        surface = AllocDisplaySurface(color);
    if (surface == nullptr)
        return nullptr;
    // Follows the same rule as MakeSurfaceTexture, so the recorded count matches the texture
    // created later: 0 becomes 1, 8 becomes 4, and an unsupported 2 becomes 4.
    int samples = std::min(std::max(desc.samples, 1), 4);
    mtl::Device* device = GetMetalDeviceObject();
    if (device != nullptr && !device->supportsTextureSampleCount((uint32_t)samples))
        samples = 4;
    for (RenderSurfaceBase* r : {static_cast<RenderSurfaceBase*>(surface), surface->resolveSurface})
        if (r != nullptr)
        {
            r->textureID = texture;
            r->flags = flags;
            r->dimension = dimension;
            r->width = desc.width;
            r->height = desc.height;
            r->depth = desc.depth;
            r->samples = samples;
            r->backBuffer = desc.backBuffer ? 1 : 0;
            if ((flags & kSurfaceCreateMemoryless) && SurfaceMemorylessSupported())
            {
                r->loadAction = 2;
                r->storeAction = 3;
            }
        }
    return surface;
}

// ---- Device surface records ------------------------------------------------------------------------

RenderSurfaceBase* GfxDeviceMetalBase::AllocRenderSurface(bool color)
{
    // The record is built with placement new in aligned engine memory, so it must go back through
    // DeallocRenderSurface and not through delete.
    void* memory = ZOLVA_MALLOC_ALIGNED(kMemGfxDevice, sizeof(RenderSurfaceMetal), 16);
    auto* s = new (memory) RenderSurfaceMetal();
    s->colorSurface = color ? 1 : 0;
    return s;
}

void GfxDeviceMetalBase::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    auto* s = static_cast<RenderSurfaceMetal*>(surface);
    // The destructor has to be called by hand before the memory is freed, as it releases the
    // shared texture references. It does not unregister the texture ID;
    // DestroyRenderSurfacePlatform does that and has to run earlier.
    s->~RenderSurfaceMetal();
    ZOLVA_FREE(kMemGfxDevice, s);
}

void GfxDeviceMetalBase::CopyRenderSurface(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    auto* d = static_cast<RenderSurfaceMetal*>(destination);
    const auto* s = static_cast<const RenderSurfaceMetal*>(source);
    if (d == nullptr || s == nullptr || d == s)
        return;
    // A copy of the same texture at the same size keeps what was set on the destination itself.
    const bool same = d->textureID == s->textureID && d->width == s->width && d->height == s->height;
    // Saved before the assignment below, which overwrites the whole record. The assignment copies
    // shared pointers, so both surfaces then refer to the same textures.
    const uint32_t storeFlags = d->storeFlags;
    const int32_t depthFormat = d->depthFormat;
    *d = *s;
    if (same)
    {
        d->storeFlags = storeFlags;
        // Read after the assignment, so this tests the kind of the source surface.
        if (!d->colorSurface)
            d->depthFormat = depthFormat;
    }
}

void GfxDeviceMetalBase::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
    // The open pass is ended before the active target changes, so its work still belongs to the
    // old target.
    EndRenderPass(false);
    RenderTargetSetup& rt = m_Context.activeRenderTarget;
    // Read after the base class call, which receives the new surfaces. Slots beyond 0 keep their
    // old pointers but are ignored because the colour count is 1.
    rt.color[0] = m_BackBufferColor;
    rt.depth = m_BackBufferDepth;
    rt.colorCount = 1;
    rt.mipLevel = 0;
}

bool GfxDeviceMetalBase::CreateColorRenderSurfacePlatform(RenderSurfaceBase* surface, int format)
{
    CreateColorSurfaceTextures(*static_cast<RenderSurfaceMetal*>(surface), format);
    // True is also returned for surfaces that get no textures, such as those with
    // kSurfaceCreateNoTextures.
    return true;
}

bool GfxDeviceMetalBase::CreateDepthRenderSurfacePlatform(RenderSurfaceBase* surface, int depthFormat)
{
    CreateDepthSurfaceTextures(*static_cast<RenderSurfaceMetal*>(surface), depthFormat);
    return true;
}

// Frees the textures only; the record stays valid until DeallocRenderSurface.
void GfxDeviceMetalBase::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (surface != nullptr)
        DestroySurfaceTextures(*static_cast<RenderSurfaceMetal*>(surface));
}
