// Render surfaces, render targets, clears, resolves and readback of the OpenGL ES device. The
// framebuffer manager (FramebufferGLES) owns the framebuffers and the current target; surface
// storage and the copies live in RenderSurfaceGLES.

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"

#include "Platform/EGL/EGLContextGLES.h"
#include "Runtime/Graphics/Format/GraphicsFormat.h"
#include "Runtime/Graphics/Format/TextureFormat.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
// The sRGB form of a linear colour format (0 when there is none).
int SRGBColourFormatGLES(int format)
{
    // Only RGBA8 has a pair here. For another format, such as RGBA16F, the result is
    // kGraphicsFormatNone and CreateRenderColorSurface keeps the linear format even when sRGB was
    // asked for.
    return format == kGraphicsFormatRGBA8 ? kGraphicsFormatSRGBA8 : kGraphicsFormatNone;
}

// Layers and sizes of a colour surface against the limits of its texture kind: 3D (every side
// within the 3D limit), cube (square, within the cube limit), array and cube array (layers, a cube
// array's counted as faces, within the array limit).
bool LayeredSurfaceFitsGLES(const GraphicsCapsGLES& caps, const RenderSurfaceBase& s)
{
    // The storage takes at least one slice.
    const int64_t slices = std::max(1, s.depth);
    // The counts are 64-bit so that the cube array's multiplication by 6 cannot overflow:
    // 400,000,000 slices would give 2,400,000,000 faces, more than an int holds.
    int64_t layers = 1, maxLayers = 1, maxSize = caps.maxTextureSize;
    switch (s.dimension)
    {
        case 3: layers = slices; maxLayers = maxSize = caps.max3DTextureSize; break;
        case 4: layers = maxLayers = 6; maxSize = caps.maxCubemapSize; break;
        case 5: layers = slices; maxLayers = caps.maxTextureArraySlices; break;
        // Ten cubes count as 60 faces, so with a limit of 256 array slices at most 42 cubes (252
        // faces) pass.
        case 6: layers = slices * 6; maxLayers = caps.maxTextureArraySlices; maxSize = caps.maxCubemapSize; break;
        default: return true; // 2D: the renderbuffer limit above
    }
    const bool cube = s.dimension == 4 || s.dimension == 6;
    if (layers <= maxLayers && s.width <= maxSize && s.height <= maxSize && (!cube || s.width == s.height))
        return true;
    ErrorStringFormat("Render texture %dx%d with %d slices of dimension %d is outside this device's limits (%d layers of at most %dx%d)", s.width,
                      s.height, s.depth, s.dimension, int(maxLayers), int(maxSize), int(maxSize));
    return false;
}

// The driver may still refuse what the limits allow (memory): the surface then holds nothing.
bool SurfaceStorageMadeGLES(GfxDeviceGLES& device, RenderSurfaceGLES& surface)
{
    // A true result from CheckGLErrors is taken as success. The check has to come straight after
    // the storage calls, so that an error found here is blamed on this surface.
    if (device.GetApi().CheckGLErrors("Render texture storage", __FILE__, __LINE__))
        return true;
    ErrorStringFormat("Render texture %dx%d with %d slices could not be given storage on this device", surface.width, surface.height, surface.depth);
    ReleaseSurface(device, surface);
    return false;
}

// The order of the format enum matters: values from kGraphicsFormatD16 on are refused as colour,
// as is a format whose record has no GL internal format. Half and full float formats then depend
// on their own capability flags.
bool IsRenderableColourFormatGLES(const GraphicsCapsGLES& caps, int format)
{
    if (GetGLFormatRecord(format).internalFormat == 0 || format >= kGraphicsFormatD16)
        return false;
    if (format == kGraphicsFormatRGBA16F || format == kGraphicsFormatRG16F || format == kGraphicsFormatR16F)
        return caps.hasHalfRenderTargets;
    if (format == kGraphicsFormatRGBA32F || format == kGraphicsFormatR32F || format == kGraphicsFormatRG32F)
        return caps.hasFloatRenderTargets;
    return true;
}
}

// ---------------------------------------------------------------------------------------------
// Surfaces

void GfxDeviceGLES::CreateTextureIdForSurface(RenderSurfaceBase* surface)
{
    // An ID the surface already has is kept, and a 1x1 surface gets none. IDs made here are listed
    // in m_SurfaceTextureIDs, which is how DestroyRenderSurfacePlatform tells the device's own IDs
    // from those supplied by someone else.
    if (surface != nullptr && surface->textureID == 0 && (surface->width > 1 || surface->height > 1))
    {
        surface->textureID = CreateTextureID();
        m_SurfaceTextureIDs.push_back(surface->textureID);
    }
}

// The format, size, dimension and layer checks all run before a texture ID is taken or storage is
// made, so a request refused by them leaves the surface as it was. Only a storage failure, found
// at the end, has something to release.
bool GfxDeviceGLES::CreateRenderColorSurface(RenderSurfaceBase* base, int format)
{
    RenderSurfaceGLES* s = static_cast<RenderSurfaceGLES*>(base);
    const GraphicsCapsGLES& caps = GetCaps();
    // A placeholder (the colour side of a depth-only texture) holds no storage, so its format, often
    // the depth format itself, is never rendered to.
    const bool placeholder = (s->flags & kSurfaceCreateNoTextures) != 0;
    if (!placeholder && !IsRenderableColourFormatGLES(caps, format))
    {
        ErrorStringFormat("Render texture format %i cannot be rendered to on this device", format);
        return false;
    }
    if (s->width <= 0 || s->height <= 0 || s->width > caps.maxRenderbufferSize || s->height > caps.maxRenderbufferSize)
    {
        ErrorStringFormat("Render texture size %dx%d is outside 1..%d on this device", s->width, s->height, caps.maxRenderbufferSize);
        return false;
    }
    const bool layered = s->dimension >= 3 && s->dimension <= 6;
    // Layered kinds need ES 3.0, and a cube array its own capability. Samples are clamped to the
    // device before the test: a 3D target asking for 4 samples passes where maxSamples is 1, but
    // is refused where it is 4. Only a 2D array (dimension 5) may be multisampled, given
    // multisample texture storage.
    if (s->dimension > 6 || (layered && caps.level < kGLLevelES3) ||
        (layered && std::min(s->samples, caps.maxSamples) > 1 && (s->dimension != 5 || !caps.hasTextureStorageMultisample)) ||
        (s->dimension == 6 && !caps.hasCubeArray))
    {
        ErrorStringFormat("Render texture of dimension %d with %d samples cannot be rendered to on this device", s->dimension, s->samples);
        return false;
    }
    if (!placeholder && !LayeredSurfaceFitsGLES(caps, *s))
        return false;
    CreateTextureIdForSurface(s);
    // The sRGB entry, else the linear format.
    int glesFormat = format;
    // An sRGB request is a preference, not a condition: without a paired format or device support
    // the surface is still created, in the linear format.
    if (s->flags & kSurfaceCreateSRGB)
    {
        const int srgb = SRGBColourFormatGLES(format);
        if (srgb != kGraphicsFormatNone && caps.hasSRGB)
            glesFormat = srgb;
    }
    CreateColourSurfaceStorage(*this, *s, glesFormat);
    return SurfaceStorageMadeGLES(*this, *s);
}

// A depthFormat of 0 succeeds without storage, 1 selects D16, and other values select D24S8. When
// no texture ID is wanted, textureID is forced to 0 so the storage code does not find an old ID on
// the surface.
bool GfxDeviceGLES::CreateRenderDepthSurface(RenderSurfaceBase* base, int depthFormat)
{
    RenderSurfaceGLES* s = static_cast<RenderSurfaceGLES*>(base);
    const GraphicsCapsGLES& caps = GetCaps();
    if (depthFormat == 0)
    {
        // No depth buffer: a placeholder in the framebuffer.
        s->flags |= kSurfaceCreateNoTextures;
        return true;
    }
    if (s->width <= 0 || s->height <= 0 || s->width > caps.maxRenderbufferSize || s->height > caps.maxRenderbufferSize)
    {
        ErrorStringFormat("Render texture size %dx%d is outside 1..%d on this device", s->width, s->height, caps.maxRenderbufferSize);
        return false;
    }
    // Depth textures need ES 3.0; below that depth is a renderbuffer.
    if (caps.level >= kGLLevelES3 && s->dimension == 2)
        CreateTextureIdForSurface(s);
    else
        s->textureID = 0;
    CreateDepthSurfaceStorage(*this, *s, depthFormat == 1 ? kGraphicsFormatD16 : kGraphicsFormatD24S8);
    return SurfaceStorageMadeGLES(*this, *s);
}

void GfxDeviceGLES::DestroyRenderSurfacePlatform(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // The framebuffer code lets go of the surface before its texture ID is freed, so the ID is not
    // released while that code may still refer to it.
    CurrentFramebuffers().DestroySurface(surface, m_FramebufferManager.get());
    auto own = std::find(m_SurfaceTextureIDs.begin(), m_SurfaceTextureIDs.end(), surface->textureID);
    if (surface->textureID != 0 && own != m_SurfaceTextureIDs.end())
    {
        // The ID is read through the iterator, so it has to be freed before the erase invalidates
        // that iterator. An ID missing from the list belongs to someone else and is left alone.
        FreeTextureID(*own);
        m_SurfaceTextureIDs.erase(own);
    }
}

void GfxDeviceGLES::AliasRenderSurface(RenderSurfaceBase* surface, TextureID previous)
{
    if (surface != nullptr)
        AliasSurface(*this, *static_cast<RenderSurfaceGLES*>(surface), previous);
}

void GfxDeviceGLES::SetBackBufferSurfaces(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    // The context's framebuffer record and the base device each keep the back-buffer pair. Both
    // must be given the same surfaces, or the two would disagree about what the back buffer is.
    CurrentFramebuffers().SetBackBufferSurfaces(color, depth);
    GfxDevice::SetBackBufferColorDepthSurface(color, depth);
}

// ---------------------------------------------------------------------------------------------
// Targets

void GfxDeviceGLES::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    // Compares the new setup with the last one requested in this context and skips the change when
    // nothing differs. requestedValid guards the comparison, since before the first request there
    // is no setup to compare with.
    ContextFramebuffersGLES& fbs = CurrentFramebuffers();
    const RenderTargetSetup& requested = fbs.requestedSetup;
    // The same setup again does nothing, unless asked to apply at once.
    bool same = fbs.requestedValid && BuildFramebufferKey(setup) == BuildFramebufferKey(requested) && setup.colorCount == requested.colorCount &&
                setup.depth == requested.depth && setup.flags == requested.flags;
    // The surfaces are compared by pointer as well as by framebuffer key, for at most eight colour
    // slots. A different surface object therefore counts as a change even when the keys are equal.
    for (int i = 0; same && i < std::min(setup.colorCount, 8); ++i)
        same = setup.color[i] == requested.color[i];
    if (same && !(setup.flags & 0x10))
        return;
    ++m_Stats.renderTargetChanges;
    // The setup is recorded first, because ApplyLoadActions works on the current target. Without
    // flag 0x10 the load actions are left for a later call, such as the ones the resolve and
    // readback methods make before they read.
    fbs.SetRenderTarget(setup);
    if (setup.flags & 0x10)
        fbs.ApplyLoadActions(false);
    if (GetSinglePassStereo() != 0 && m_StereoReady)
        StereoSetRenderTargets();
}

void GfxDeviceGLES::SetBackBufferTarget()
{
    SetRenderTargets(CurrentFramebuffers().backBufferSetup);
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderColorSurface(int index) const
{
    // The answer comes from the requested setup, so it is right even before the target's load
    // actions have been applied. An index outside the colour slots gives null: with colorCount 2,
    // indices 0 and 1 are valid and 2 is not.
    const RenderTargetSetup& s = m_FramebufferManager->currentRecord->framebuffers.requestedSetup;
    return index >= 0 && index < std::min(s.colorCount, 8) ? s.color[index] : nullptr;
}

RenderSurfaceBase* GfxDeviceGLES::GetActiveRenderDepthSurface() const
{
    return m_FramebufferManager->currentRecord->framebuffers.requestedSetup.depth;
}

int GfxDeviceGLES::GetActiveRenderTargetCount() const
{
    return m_FramebufferManager->currentRecord->framebuffers.requestedSetup.colorCount;
}

void GfxDeviceGLES::DiscardContents(RenderSurfaceBase* surface)
{
    CurrentFramebuffers().MarkContentsDiscarded(surface);
}

void GfxDeviceGLES::InvalidateRenderTarget()
{
    if (GetCaps().hasInvalidateFramebuffer)
        CurrentFramebuffers().InvalidateDepthStencil(false);
}

void GfxDeviceGLES::Clear(uint32_t clearFlags, ColorRGBAf color, float depth, int stencil)
{
    // ClearTarget takes its own bits: 1 colour, 2 depth, 4 stencil. They are mapped one by one so
    // that the public kGfxClear values can differ; colour plus stencil becomes 5.
    const uint32_t flags = ((clearFlags & kGfxClearColor) ? 1u : 0u) | ((clearFlags & kGfxClearDepth) ? 2u : 0u) | ((clearFlags & kGfxClearStencil) ? 4u : 0u);
    const float c[4] = {color.r, color.g, color.b, color.a};
    CurrentFramebuffers().ClearTarget(flags, c, depth, stencil);
}

// The mask here holds GL buffer bits, not the 1, 2, 4 bits that Clear passes to ClearTarget. Each
// requested buffer gets a variant of the current state with writing fully enabled and the rest
// taken from the base state.
void GfxDeviceGLES::ApplyClearStateVariants(uint32_t mask)
{
    // GL clears only what the write masks let through. With no state applied yet (or forgotten),
    // the variant is made from the default description.
    if (mask & GL_COLOR_BUFFER_BIT)
    {
        // 0x0F opens all four colour channels. The target count is raised to at least 1, so the
        // blend state is still applied when the setup has no colour target.
        const BlendStateGLES* base = m_State.blendState != nullptr ? m_State.blendState : m_State.defaultBlendState;
        if (const BlendStateGLES* s = m_State.GetBlendStateWithWriteMask(base, 0x0F))
            ApplyBlendState(s, std::max(1, GetActiveRenderTargetCount()));
    }
    if (mask & GL_DEPTH_BUFFER_BIT)
    {
        const DepthStateGLES* base = m_State.depthState != nullptr ? m_State.depthState : m_State.defaultDepthState;
        if (const DepthStateGLES* s = m_State.GetDepthStateWithWrite(base, true))
            ApplyDepthState(s);
    }
    if (mask & GL_STENCIL_BUFFER_BIT)
    {
        // The write mask becomes 0xFF, all eight stencil bits. The reference value is kept, but a
        // negative one is passed as 0.
        const StencilStateGLES* base = m_State.stencilState != nullptr ? m_State.stencilState : m_State.CreateStencilState(GfxStencilState{});
        SetStencilState(m_State.GetStencilStateWithWriteMask(base, 0xFF), std::max(0, m_State.stencilRef));
    }
}

void GfxDeviceGLES::SetStereoTarget(int eye)
{
    const uint32_t buffer = eye == 0 ? 0x0402u : 0x0403u; // GL_BACK_LEFT, GL_BACK_RIGHT
    m_Api.SetDrawBuffers(1, &buffer);
}

void GfxDeviceGLES::ProcessPendingTextureBarriers()
{
    // Reads of render targets (resolves, grabs, readback) see every earlier shader write.
    IssueBarrierNow(kBarrierFramebufferGLES, m_TextureWriteStamp);
}

// ---------------------------------------------------------------------------------------------
// Mips generated after rendering

void GfxDeviceGLES::QueueMipGeneration(RenderSurfaceBase* surface)
{
    // The queue holds plain pointers, which GenerateQueuedMips later dereferences, so a surface
    // must be taken out with RemovePendingMips before it is destroyed.
    if (surface != nullptr)
        m_PendingMipmaps.push_back(surface);
}

void GfxDeviceGLES::RemovePendingMips(RenderSurfaceBase* surface)
{
    // Queueing does not filter duplicates, so every entry equal to the surface is removed, not
    // just the first.
    m_PendingMipmaps.erase(std::remove(m_PendingMipmaps.begin(), m_PendingMipmaps.end(), surface), m_PendingMipmaps.end());
}

void GfxDeviceGLES::GenerateQueuedMips()
{
    // The texture is looked up now rather than when it was queued, so a surface whose texture has
    // gone in the meantime, or that never had one, is skipped.
    for (RenderSurfaceBase* surface : m_PendingMipmaps)
    {
        const TextureRecordGLES* record = LookupTextureRecord(surface->textureID);
        if (record == nullptr || record->name == 0)
            continue;
        m_Api.GenerateMipmaps(record->name, record->target); // the previous binding comes back
    }
    // Swapping with an empty vector gives back the memory too, where clear() would normally keep
    // the capacity.
    std::vector<RenderSurfaceBase*>().swap(m_PendingMipmaps);
}

void GfxDeviceGLES::GenerateMips(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    const TextureRecordGLES* record = LookupTextureRecord(surface->textureID);
    if (record == nullptr || record->name == 0)
        return;
    // Load actions still owed to the current target run first; otherwise the mips could be built
    // from a base level that a waiting clear has not reached yet.
    CurrentFramebuffers().ApplyLoadActions(false);
    m_Api.GenerateMipmaps(record->name, record->target);
}

// ---------------------------------------------------------------------------------------------
// Resolves, grabs and readback

void GfxDeviceGLES::ResolveColorSurface(RenderSurfaceBase* first, RenderSurfaceBase* second)
{
    // Both surfaces must be colour surfaces, and second must also have a texture with a GL name.
    // The first is passed on without that texture check.
    if (first == nullptr || second == nullptr || !first->colorSurface || !second->colorSurface)
    {
        WarningString("RenderTexture: Resolving non-color surfaces.");
        return;
    }
    const TextureRecordGLES* record = LookupTextureRecord(second->textureID);
    if (record == nullptr || record->name == 0)
    {
        WarningString("RenderTexture: Resolving NULL buffers.");
        return;
    }
    // The barrier uses the texture's own write stamp, so it covers the shader writes made to this
    // texture. Barrier and load actions both have to precede the resolve, which works on the
    // finished contents.
    IssueBarrierNow(kBarrierFramebufferGLES, record->writeStamp);
    CurrentFramebuffers().ApplyLoadActions(false);
    // ResolveSurface takes the pair in the opposite order from this method: second, then first.
    // Swapping them would still compile, since both have the same type.
    ResolveSurface(*this, *static_cast<RenderSurfaceGLES*>(second), *static_cast<RenderSurfaceGLES*>(first));
}

void GfxDeviceGLES::ResolveDepthIntoTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (depth == nullptr)
        return;
    // A depth surface without a texture record has no write stamp to wait for, so only the barrier
    // is skipped; the load actions and the blit still run.
    if (const TextureRecordGLES* record = LookupTextureRecord(depth->textureID))
        IssueBarrierNow(kBarrierFramebufferGLES, record->writeStamp);
    CurrentFramebuffers().ApplyLoadActions(false);
    BlitDepthIntoTexture(*this, *static_cast<RenderSurfaceGLES*>(depth));
}

void GfxDeviceGLES::GrabIntoRenderTexture(RenderSurfaceBase* color, RenderSurfaceBase* depth, int x, int y, int width, int height)
{
    // The back buffer is not accepted as the destination of a grab; the call then returns without
    // touching any state.
    if (color == nullptr || color->backBuffer)
        return;
    CurrentFramebuffers().ApplyLoadActions(false);
    GrabIntoTexture(*this, *static_cast<RenderSurfaceGLES*>(color), x, y, width, height);
}

bool GfxDeviceGLES::ReadbackImage(int x, int y, int x2, int y2, void* rgba8)
{
    // x2 and y2 are exclusive corners: x 10 and x2 110 give 100 pixels, a row of 400 bytes. The
    // subtraction is done in 64 bits because corners far apart could overflow an int.
    const int64_t w = int64_t(x2) - x, h = int64_t(y2) - y;
    // The row size has to fit the int that ImageRef takes, which limits the width to 536,870,911
    // pixels. Empty or reversed rectangles are refused here as well.
    if (rgba8 == nullptr || w <= 0 || h <= 0 || w * 4 > INT32_MAX)
        return false;
    const ImageRef image(static_cast<int>(w), static_cast<int>(h), static_cast<int>(w * 4), 4, rgba8);
    return ReadbackImageInto(image, x, y, static_cast<int>(w), static_cast<int>(h), 0, 0);
}

bool GfxDeviceGLES::ReadbackImageInto(const ImageRef& image, int x, int y, int width, int height, int destX, int destY)
{
    // Load actions run before the read so that a clear still waiting shows up in the pixels. A GL
    // error turns the result into false even when the copy itself reported success.
    CurrentFramebuffers().ApplyLoadActions(false);
    return ReadbackIntoImage(*this, image, x, y, width, height, destX, destY) && m_Api.CheckGLErrors("ReadbackImage", __FILE__, __LINE__);
}

bool GfxDeviceGLES::CaptureScreenshot(int left, int bottom, int width, int height, uint8_t* rgba32)
{
    // Turns origin and size into the two corners ReadbackImage expects. The sums are made in 64
    // bits because overflow of a signed int is undefined.
    return ReadbackImage(left, bottom, int(int64_t(left) + width), int(int64_t(bottom) + height), rgba32);
}

void GfxDeviceGLES::DeleteAsyncReadbackData(GfxAsyncReadbackData* data)
{
    // Works in every state of a request: a fence is left only while a readback is unfinished, and
    // the pack buffer only exists if one was needed. GL permits deleting a fence that has not
    // signalled yet.
    AsyncReadbackGLES* r = static_cast<AsyncReadbackGLES*>(data);
    if (r == nullptr)
        return;
    if (r->fence != nullptr)
        m_Api.gl.glDeleteSync(static_cast<GLsync>(r->fence));
    if (r->packBuffer != 0)
        m_Api.DeleteBufferName(r->packBuffer);
    delete r;
}

namespace
{
// The GL target each request kind reads (kind = texture dimension - 1).
uint32_t ReadbackTargetGLES(int kind)
{
    switch (kind)
    {
        case 1: return GL_TEXTURE_2D;
        case 2: return GL_TEXTURE_3D;
        case 3: return GL_TEXTURE_CUBE_MAP;
        case 4: return GL_TEXTURE_2D_ARRAY;
        case 5: return GL_TEXTURE_CUBE_MAP_ARRAY;
        default: return 0;
    }
}

// A format the readback can write: uncompressed colour with an image layout to convert into.
bool IsReadbackDestinationFormatGLES(int format)
{
    // The range is checked before the value is cast and used to look up a format description, so a
    // bad number from the request never reaches that lookup.
    if (format <= 0 || format >= kGraphicsFormatCount)
        return false;
    const GraphicsFormat f = static_cast<GraphicsFormat>(format);
    return !IsCompressedFormat(f) && !IsDepthGraphicsFormat(f) && !IsStencilGraphicsFormat(f) &&
           IsUncompressedImageFormat(GetGraphicsFormatDesc(f).textureFormat);
}

// Logical channels from the stored ones: channel i reads stored channel swizzle[i] (4 zero, 5 one).
template <typename T>
void SwizzlePixelsGLES(T* pixels, size_t count, const int swizzle[4], T one)
{
    for (size_t p = 0; p < count; ++p, pixels += 4)
    {
        // The pixel is copied first because the result is written over it. With swizzle {2, 1, 0,
        // 3}, (10, 20, 30, 255) becomes (30, 20, 10, 255); reading in place would pick up channels
        // already replaced. Swizzle values outside 0..5 are clamped, which keeps the index inside
        // the array.
        const T stored[6] = {pixels[0], pixels[1], pixels[2], pixels[3], T(0), one};
        for (int c = 0; c < 4; ++c)
            pixels[c] = stored[std::clamp(swizzle[c], 0, 5)];
    }
}
}

// Starts a readback without waiting for the GPU: pixels are copied into a pack buffer, a fence is
// placed behind the copy, and UpdateAsyncReadbackData later maps the buffer and converts. The
// status is None until all of that is queued, so a request refused on the way is ignored by the
// update.
void GfxDeviceGLES::AsyncReadback(GfxAsyncReadbackData* data, const GfxAsyncReadbackRequest& request)
{
    AsyncReadbackGLES* r = static_cast<AsyncReadbackGLES*>(data);
    if (r == nullptr)
        return;
    r->status = GfxAsyncReadbackData::kStatusNone;
    const GraphicsCapsGLES& caps = GetCaps();
    // The fence tells when the copy has finished, and mapping is how the bytes reach the CPU; the
    // deferred path needs both.
    if (!caps.hasFenceSync || !caps.hasMapBufferRange)
    {
        ErrorString("AsyncReadback: this device has no fences or buffer mapping");
        return;
    }
    if (request.kind == 0)
    {
        AsyncReadbackBufferGLES(*r, request);
        return;
    }
    const uint32_t target = ReadbackTargetGLES(request.kind);
    const TextureRecordGLES* record = LookupTextureRecord(request.texture);
    // The record's target must match the requested kind, because the attach call used further down
    // is chosen from that target.
    if (record == nullptr || record->name == 0 || target == 0 || record->target != target)
    {
        ErrorStringFormat("AsyncReadback: texture %u has no storage of kind %d", request.texture, request.kind);
        return;
    }
    const TextureRecordGLES& t = *record;
    // Layers of the mip: a 3D texture's slices shrink with the mip, a cube has its six faces, an
    // array (a cube array counted in faces) its layers.
    const int mip = request.mip;
    // The limit of 31 keeps the shifts below within the width of an int. The sizes are worked out
    // only for a valid mip and are 0 otherwise.
    const bool mipOk = mip >= 0 && mip < t.mipCount && mip < 31;
    // Each side is halved per mip but never falls below 1: a 100x30 texture has 12x3 pixels at mip
    // 3 and 1x1 at mip 6.
    const int64_t mipW = mipOk ? std::max(1, t.width >> mip) : 0, mipH = mipOk ? std::max(1, t.height >> mip) : 0;
    const int64_t layers = !mipOk ? 0 : target == GL_TEXTURE_3D ? std::max(1, t.depth >> mip) : target == GL_TEXTURE_CUBE_MAP ? 6 : t.depth;
    // The region may touch the edge but not cross it: on a mip 12 pixels wide, x 8 with width 4
    // passes and width 5 fails. The sums are 64-bit, so a huge offset cannot wrap round and pass.
    if (!mipOk || request.x < 0 || request.y < 0 || request.z < 0 || request.width <= 0 || request.height <= 0 || request.depth <= 0 ||
        int64_t(request.x) + request.width > mipW || int64_t(request.y) + request.height > mipH || int64_t(request.z) + request.depth > layers)
    {
        ErrorStringFormat("AsyncReadback: region (%d, %d, %d) size (%d, %d, %d) of mip %d is outside texture %u", request.x, request.y, request.z,
                          request.width, request.height, request.depth, request.mip, request.texture);
        return;
    }
    if (!IsReadbackDestinationFormatGLES(request.format))
    {
        ErrorStringFormat("AsyncReadback: pixels cannot be written in format %d", request.format);
        return;
    }
    // The stored pixels are read as RGBA bytes, or as RGBA floats for float formats; integer,
    // depth and compressed storage cannot be read that way.
    const GraphicsFormat stored = static_cast<GraphicsFormat>(t.graphicsFormat);
    if (t.graphicsFormat <= 0 || t.graphicsFormat >= kGraphicsFormatCount || IsCompressedFormat(stored) || IsDepthGraphicsFormat(stored) ||
        IsStencilGraphicsFormat(stored) || IsIntegerFormat(stored) || t.samples > 1)
    {
        ErrorStringFormat("AsyncReadback: texture %u of format %d cannot be read back", request.texture, t.graphicsFormat);
        return;
    }
    const bool floating = IsFloatFormat(stored) || IsHalfFormat(stored);
    // Four floats take 16 bytes and four bytes take 4. A 64x32 slice is therefore 8192 bytes, or
    // 32768 for a float format.
    const uint64_t pixelBytes = floating ? 16 : 4;
    const uint64_t sliceBytes = uint64_t(request.width) * uint64_t(request.height) * pixelBytes;

    const GLESEntryPoints& gl = m_Api.gl;
    // Load actions belong to the target that is current now, so they are applied before the read
    // binding is changed. The old binding is saved so it can be put back on both the failure and
    // the success path.
    CurrentFramebuffers().ApplyLoadActions(false);
    const GLNameWithOwner oldRead = m_Api.GetFramebufferBinding(1);
    GLNameWithOwner fb = m_Api.GenFramebuffer();
    m_Api.BindFramebuffer(1, fb.name, fb.owner);
    // Attaches one slice to the temporary framebuffer. The six cube faces have consecutive GL
    // enums starting at positive X, so the layer is added to that value; 3D and array textures
    // take the layer as a number.
    auto attach = [&](int layer) {
        if (target == GL_TEXTURE_2D)
            gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, t.name, mip);
        else if (target == GL_TEXTURE_CUBE_MAP)
            gl.glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(layer), t.name, mip);
        else
            gl.glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, t.name, mip, layer);
    };
    attach(request.z);
    // Whether the driver can read this format through a framebuffer is only known from the
    // completeness check. It comes before any field describing the request is filled in, so a
    // failure only has to drop the framebuffer and restore the binding.
    if (gl.glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    {
        m_Api.DeleteFramebuffer(fb, oldRead);
        m_Api.BindFramebuffer(1, oldRead.name, oldRead.owner);
        ErrorStringFormat("AsyncReadback: texture %u of format %d cannot be read back", request.texture, t.graphicsFormat);
        return;
    }
    // The data object can be used again: a fence from an earlier request is dropped, since it says
    // nothing about the new copy, while the pack buffer's name is kept and only its storage is
    // replaced.
    if (r->fence != nullptr)
    {
        gl.glDeleteSync(static_cast<GLsync>(r->fence));
        r->fence = nullptr;
    }
    if (r->packBuffer == 0)
        gl.glGenBuffers(1, &r->packBuffer);
    // byteCount is the size in the read format, not in the requested one. Three 64x32 slices read
    // as bytes make 24576, whatever format they are converted to later.
    r->byteCount = sliceBytes * uint64_t(request.depth);
    r->destination = request.destination;
    r->readFormat = static_cast<int>(floating ? GraphicsFormat::RGBA32_SFloat : GraphicsFormat::RGBA8_UNorm);
    r->format = request.format;
    r->width = request.width;
    r->height = request.height;
    r->depth = request.depth;
    // The texture reads through its format's swizzle where the upload set one (as sampling does).
    r->swizzled = caps.hasTextureSwizzle && !IsPacked16BitColorFormat(stored) && GetGraphicsFormatSwizzleGLES(t.graphicsFormat, r->swizzle);
    // While a pack buffer is bound, glReadPixels writes into it and takes its pointer argument as
    // a byte offset. That is what lets the call return without waiting for the pixels.
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, r->packBuffer);
    gl.glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(r->byteCount), nullptr, GL_STREAM_READ);
    IssueBarrierNow(kBarrierFramebufferGLES, t.writeStamp);
    for (int s = 0; s < request.depth; ++s)
    {
        if (s > 0)
            attach(request.z + s);
        // Slices lie one behind the other: with 8192 bytes each, slice 2 starts at offset 16384.
        // Pixels of 4 or 16 bytes make every row a multiple of 4, so GL's default pack alignment
        // adds no padding.
        gl.glReadPixels(request.x, request.y, request.width, request.height, GL_RGBA, floating ? GL_FLOAT : GL_UNSIGNED_BYTE,
                        reinterpret_cast<void*>(static_cast<uintptr_t>(sliceBytes * uint64_t(s))));
    }
    // Left bound, the buffer would make a later glReadPixels into client memory treat its pointer
    // as an offset.
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    m_Api.DeleteFramebuffer(fb, oldRead);
    m_Api.BindFramebuffer(1, oldRead.name, oldRead.owner);
    // The fence follows the last glReadPixels, so once it signals, all slices are in the buffer.
    r->fence = gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    m_Api.Submit(0);
    r->bytes.clear();
    r->status = GfxAsyncReadbackData::kStatusPending;
}

void GfxDeviceGLES::AsyncReadbackBufferGLES(AsyncReadbackGLES& r, const GfxAsyncReadbackRequest& request)
{
    // A compute buffer: x is the byte offset, width the byte count.
    GfxBufferGLES* b = FindComputeBuffer(request.texture);
    if (b == nullptr || b->main == nullptr)
    {
        ErrorStringFormat("AsyncReadback: compute buffer %u does not exist", request.texture);
        return;
    }
    // Buffers are read as raw bytes, so a format is refused. In a 256-byte buffer, offset 192 with
    // 64 bytes ends exactly at the limit and passes; 65 bytes do not.
    if (request.format != 0 || request.x < 0 || request.width <= 0 || uint64_t(request.x) + uint64_t(request.width) > b->desc.size)
    {
        ErrorStringFormat("AsyncReadback: %d bytes at offset %d are outside compute buffer %u of %u bytes", request.width, request.x,
                          request.texture, b->desc.size);
        return;
    }
    r.byteCount = uint64_t(request.width);
    r.destination = request.destination;
    // A readFormat of 0 marks a buffer request; UpdateAsyncReadbackData then copies the bytes
    // without converting them.
    r.readFormat = r.format = 0;
    r.width = request.width;
    r.height = r.depth = 1;
    r.swizzled = false;
    r.bytes.clear();
    const GLESEntryPoints& gl = m_Api.gl;
    if (r.fence != nullptr)
    {
        gl.glDeleteSync(static_cast<GLsync>(r.fence));
        r.fence = nullptr;
    }
    // This path finishes within the call: the status goes straight to Done and there is no fence,
    // so a later update has nothing to do.
    if (!GetCaps().hasCopyBuffer)
    {
        // Without buffer copies the bytes are read at once.
        std::vector<uint8_t> read(static_cast<size_t>(r.byteCount));
        if (!ReadbackBuffer(b, read.data(), read.size(), static_cast<size_t>(request.x)))
        {
            ErrorStringFormat("AsyncReadback: compute buffer %u could not be read", request.texture);
            return;
        }
        // With no destination from the caller the bytes stay in the data object; the swap hands
        // over the vector's storage without another copy.
        if (r.destination != nullptr)
            std::memcpy(r.destination, read.data(), read.size());
        else
            r.bytes.swap(read);
        r.status = GfxAsyncReadbackData::kStatusDone;
        return;
    }
    if (r.packBuffer == 0)
        gl.glGenBuffers(1, &r.packBuffer);
    // The binding is only needed to allocate the storage. The copy further down names both buffers
    // itself, so the pack binding is cleared first and cannot redirect other pixel reads.
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, r.packBuffer);
    gl.glBufferData(GL_PIXEL_PACK_BUFFER, static_cast<GLsizeiptr>(r.byteCount), nullptr, GL_STREAM_READ);
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    // Shader writes become visible to the copy first; the copy reads the buffer in this frame, so a
    // write that follows takes other storage instead of racing it.
    if (b->computeRecord != nullptr)
        IssueBarrierNow(kBarrierBufferUpdateGLES, b->computeRecord->writeStamp);
    m_Api.CopyBufferSubData(b->Name(), r.packBuffer, static_cast<size_t>(request.x), 0, static_cast<size_t>(r.byteCount));
    b->RecordUse();
    r.fence = gl.glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    m_Api.Submit(0);
    r.status = GfxAsyncReadbackData::kStatusPending;
}

// Finishes a pending request once its fence has signalled. It can be called repeatedly: requests
// that are done, failed or never started return at once.
void GfxDeviceGLES::UpdateAsyncReadbackData(GfxAsyncReadbackData* data, bool wait)
{
    AsyncReadbackGLES* r = static_cast<AsyncReadbackGLES*>(data);
    if (r == nullptr || r->status != GfxAsyncReadbackData::kStatusPending || r->fence == nullptr)
        return;
    const GLESEntryPoints& gl = m_Api.gl;
    // Waiting is bounded (one second per call): a lost GPU never hangs the caller.
    const GLenum state = gl.glClientWaitSync(static_cast<GLsync>(r->fence), GL_SYNC_FLUSH_COMMANDS_BIT, wait ? 1000000000ull : 0);
    // A timeout and a failed wait both leave the request pending with its fence, so the caller can
    // ask again. Without wait the timeout is 0 and the call only polls.
    if (state != GL_ALREADY_SIGNALED && state != GL_CONDITION_SATISFIED)
        return;
    gl.glDeleteSync(static_cast<GLsync>(r->fence));
    r->fence = nullptr;
    // The fence has signalled, so the copy is complete and mapping the buffer need not wait for
    // it.
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, r->packBuffer);
    const uint8_t* p = static_cast<const uint8_t*>(gl.glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, static_cast<GLsizeiptr>(r->byteCount), GL_MAP_READ_BIT));
    // A failed mapping ends the request with status None. Its fence is already gone, so it cannot
    // be tried again and has to be issued anew.
    if (p == nullptr)
    {
        gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        ErrorString("AsyncReadback: the pixel buffer could not be mapped");
        r->status = GfxAsyncReadbackData::kStatusNone;
        return;
    }
    if (r->readFormat == 0)
    {
        // Buffer bytes, as they are.
        if (r->destination != nullptr)
            std::memcpy(r->destination, p, static_cast<size_t>(r->byteCount));
        else
            r->bytes.assign(p, p + r->byteCount);
    }
    else
    {
        // Exactly the request's bytes: width x height x depth pixels of its format.
        const GraphicsFormat from = static_cast<GraphicsFormat>(r->readFormat), to = static_cast<GraphicsFormat>(r->format);
        const int64_t rowBytes = ComputeRowPitch(r->width, to);
        // The caller's destination must hold this many bytes. The size follows the requested
        // format, so it can differ from byteCount, the size of the mapped pixels.
        const size_t outBytes = static_cast<size_t>(rowBytes) * static_cast<size_t>(r->height) * static_cast<size_t>(r->depth);
        uint8_t* out = static_cast<uint8_t*>(r->destination);
        if (out == nullptr)
        {
            r->bytes.assign(outBytes, 0);
            out = r->bytes.data();
        }
        const void* pixels = p;
        std::vector<uint8_t> swizzled;
        if (r->swizzled)
        {
            // The buffer is mapped for reading only and the swizzle writes in place, so it works
            // on a copy.
            swizzled.assign(p, p + r->byteCount);
            const size_t count = static_cast<size_t>(r->width) * static_cast<size_t>(r->height) * static_cast<size_t>(r->depth);
            // The value for a constant one depends on the type: 1.0 for floats and 255 for bytes.
            if (from == GraphicsFormat::RGBA32_SFloat)
                SwizzlePixelsGLES(reinterpret_cast<float*>(swizzled.data()), count, r->swizzle, 1.0f);
            else
                SwizzlePixelsGLES(swizzled.data(), count, r->swizzle, uint8_t(255));
            pixels = swizzled.data();
        }
        if (from == to)
            std::memcpy(out, pixels, outBytes);
        else
            ConvertImageSlices(from, pixels, to, out, static_cast<int>(rowBytes), r->width, r->height, r->depth);
    }
    // Unmapping has to wait until the conversion is done, because without a swizzle the pixels are
    // read straight from the mapping.
    gl.glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
    gl.glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    r->status = GfxAsyncReadbackData::kStatusDone;
}

bool GfxDeviceGLES::ResizeBackBuffer(int width, int height)
{
    if (width <= 0 || height <= 0 || width > GetCaps().maxRenderbufferSize || height > GetCaps().maxRenderbufferSize)
    {
        ErrorStringFormat("ResizeBackBuffer: %dx%d is outside 1..%d", width, height, GetCaps().maxRenderbufferSize);
        return false;
    }
    // With a window surface the EGL context does the resizing. Without one the device renders into
    // its own framebuffer, whose renderbuffers are given new storage below.
    if (m_Context->HasSurface())
    {
        if (!m_Context->ResizeSurface(width, height))
        {
            ErrorStringFormat("ResizeBackBuffer: %s", m_Context->GetLastError().c_str());
            return false;
        }
    }
    else
    {
        // An external framebuffer belongs to whoever supplied it, so its name is forgotten rather
        // than deleted. The 0 left behind makes the code below create one of the device's own.
        if (m_ExternalBackBuffer)
        {
            m_DefaultFramebuffer = 0;
            m_ExternalBackBuffer = false;
        }
        const GLESEntryPoints& gl = m_Api.gl;
        const RenderSurfaceGLES* backColour = CurrentFramebuffers().backBufferColour;
        // The sample count comes from the back-buffer colour surface and is limited by the device:
        // 8 requested with a maximum of 4 gives 4, and 0 or 1 means no multisampling.
        const int samples = backColour->samples > 1 ? std::min(backColour->samples, GetCaps().maxSamples) : 1;
        // The names are generated once. Later resizes replace only the storage of the same two
        // renderbuffers.
        if (m_DefaultFramebuffer == 0)
        {
            m_DefaultFramebuffer = m_Api.GenFramebuffer().name;
            gl.glGenRenderbuffers(1, &m_BackColorRB);
            gl.glGenRenderbuffers(1, &m_BackDepthRB);
        }
        const GLenum target = GetCaps().hasMultisampleResolve ? GL_DRAW_FRAMEBUFFER : GL_FRAMEBUFFER;
        const uint32_t rbs[2] = {m_BackColorRB, m_BackDepthRB};
        const GLenum formats[2] = {GL_RGBA8, GL_DEPTH24_STENCIL8};
        // Colour and depth get the same size and sample count, which GL requires of the
        // attachments of a complete framebuffer.
        for (int i = 0; i < 2; ++i)
        {
            gl.glBindRenderbuffer(GL_RENDERBUFFER, rbs[i]);
            if (samples > 1)
                gl.glRenderbufferStorageMultisample(GL_RENDERBUFFER, samples, formats[i], width, height);
            else
                gl.glRenderbufferStorage(GL_RENDERBUFFER, formats[i], width, height);
        }
        m_Api.BindFramebuffer(0, m_DefaultFramebuffer, m_Api.GetCurrentContext());
        gl.glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, m_BackColorRB);
        gl.glFramebufferRenderbuffer(target, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, m_BackDepthRB);
        // Failing here returns before the surfaces get their new size, so they still describe the
        // previous back buffer.
        if (gl.glCheckFramebufferStatus(target) != GL_FRAMEBUFFER_COMPLETE)
        {
            ErrorString("ResizeBackBuffer: the back-buffer framebuffer is incomplete");
            return false;
        }
    }
    ContextFramebuffersGLES& fbs = CurrentFramebuffers();
    // The surfaces are the shared description of the back buffer, so their size is updated before
    // they are handed to the framebuffer record and the base device, and before the back buffer is
    // made the target again.
    for (RenderSurfaceGLES* s : {fbs.backBufferColour, fbs.backBufferDepth})
    {
        s->width = width;
        s->height = height;
    }
    fbs.SetBackBuffer(*fbs.backBufferColour, *fbs.backBufferDepth, {m_DefaultFramebuffer, m_Api.GetCurrentContext()});
    GfxDevice::SetBackBufferColorDepthSurface(fbs.backBufferColour, fbs.backBufferDepth);
    SetBackBufferTarget();
    return true;
}

// Makes a framebuffer supplied by the caller the back buffer. The caller keeps ownership: this
// code stores the name, and ResizeBackBuffer drops it without deleting it.
void GfxDeviceGLES::SetExternalBackBuffer(uint32_t framebuffer, int width, int height, int samples)
{
    const GLESEntryPoints& gl = m_Api.gl;
    // Only a framebuffer the device made itself is deleted. The renderbuffer names are zeroed
    // along with it, since they are gone too and a later ResizeBackBuffer generates new ones.
    if (m_DefaultFramebuffer != 0 && !m_ExternalBackBuffer)
    {
        GLNameWithOwner fb{m_DefaultFramebuffer, m_Api.GetCurrentContext()};
        m_Api.DeleteFramebuffer(fb, {0, m_Api.GetCurrentContext()});
        gl.glDeleteRenderbuffers(1, &m_BackColorRB);
        gl.glDeleteRenderbuffers(1, &m_BackDepthRB);
        m_BackColorRB = m_BackDepthRB = 0;
    }
    // The owner changed the GL state behind the shadow (it built the framebuffer).
    m_Api.ResetState(framebuffer);
    m_DefaultFramebuffer = framebuffer;
    m_ExternalBackBuffer = true;
    ContextFramebuffersGLES& fbs = CurrentFramebuffers();
    // The cached bindings are out of date as well. If they were kept, a bind could be skipped
    // because the cache still believed the framebuffer was current.
    fbs.ResetBindingCache();
    for (RenderSurfaceGLES* s : {fbs.backBufferColour, fbs.backBufferDepth})
    {
        s->width = width;
        s->height = height;
        // A count of 0 or 1 is stored as 1, the single-sample value that ResizeBackBuffer tests
        // against.
        s->samples = samples > 1 ? samples : 1;
    }
    fbs.SetBackBuffer(*fbs.backBufferColour, *fbs.backBufferDepth, {framebuffer, m_Api.GetCurrentContext()});
    GfxDevice::SetBackBufferColorDepthSurface(fbs.backBufferColour, fbs.backBufferDepth);
    SetBackBufferTarget();
}

