/*
 * Creates, shares and frees the GL objects behind render surfaces, and resolves, copies or reads
 * back their contents. A surface is backed either by a texture, found through its texture ID in
 * the device's records, or by renderbuffers; storage creation picks one of the two and later steps
 * branch on it. Ownership runs through a shared atomic count, so aliased surfaces use the same GL
 * objects until the last one is released. The copy paths read from the framebuffer bound for
 * drawing, go through a temporary single-sampled surface when a resolve is needed, and put the
 * earlier bindings back before they return.
 */
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"

#include "Runtime/GfxDevice/opengles/FramebufferGLES.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Half.h"
#include "Runtime/Memory/MemoryManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace
{
// Maps a surface dimension to the GL bind target of its single-sampled texture.
// EnsureSurfaceTextureRecord swaps in the multisample targets itself.
uint32_t SurfaceTargetGLES(int dimension)
{
    switch (dimension)
    {
        case 3: return GL_TEXTURE_3D;
        case 4: return GL_TEXTURE_CUBE_MAP;
        case 5: return GL_TEXTURE_2D_ARRAY;
        case 6: return GL_TEXTURE_CUBE_MAP_ARRAY;
        // Dimension 2 lands here, and so does any value without a case of its own.
        default: return GL_TEXTURE_2D;
    }
}

// A range test, so it depends on the depth and stencil formats being contiguous in the enum, from
// D16 up to S8UInt. A colour format inserted between them would be taken for depth.
bool IsDepthFormatGLES(int format) { return format >= kGraphicsFormatD16 && format <= kGraphicsFormatS8UIntGLES; }
bool HasStencilPartGLES(int format) { return format == kGraphicsFormatD24S8 || format == kGraphicsFormatD32S8 || format == kGraphicsFormatS8UIntGLES; }
bool IsFloatFormatGLES(int format) { return format == kGraphicsFormatRGBA16F || format == kGraphicsFormatRGBA32F; }
// Formats of this back end that read back as integers (none of the renderable ones yet).
bool IsIntegerFormatGLES(int) { return false; }
// Colour and alpha channel counts (depth and stencil formats have none).
void ChannelCountsGLES(int format, int* colour, int* alpha)
{
    *colour = 0;
    *alpha = 0;
    // R8 counts as one colour channel without alpha. Any other colour format counts as three plus
    // alpha, so a new format with fewer channels needs its own branch, or the copy checks in
    // GrabIntoTexture will overrate it.
    if (format == kGraphicsFormatR8)
        *colour = 1;
    else if (!IsDepthFormatGLES(format) && format != kGraphicsFormatNone)
    {
        *colour = 3;
        *alpha = 1;
    }
}

uint32_t InternalFormatGLES(int format)
{
    // The stencil-only format is answered here and does not go through the format table.
    if (format == kGraphicsFormatS8UIntGLES)
        return GL_STENCIL_INDEX8;
    return GetGLFormatRecord(format).internalFormat;
}

}

// Gives the format a surface effectively has. An explicit format wins; a back buffer without one
// is assumed to be RGBA8 for colour and D24S8 for depth; a null surface or an undecided one gives
// None, which callers have to handle.
int SurfaceFormatGLES(const GfxDeviceGLES& device, const RenderSurfaceGLES* surface)
{
    if (surface == nullptr)
        return kGraphicsFormatNone;
    if (surface->format != kGraphicsFormatNone)
        return surface->format;
    if (surface->backBuffer)
        return surface->colorSurface ? kGraphicsFormatRGBA8 : kGraphicsFormatD24S8;
    return kGraphicsFormatNone;
}

// ---------------------------------------------------------------------------------------------
// Storage

void PrepareSurface(GfxDeviceGLES& device, RenderSurfaceGLES& surface)
{
    // Starts a new count at 1 without looking at the old pointer, so this is meant for a surface
    // that does not share objects yet.
    surface.sharedCount = ZOLVA_NEW(std::atomic<int32_t>, kMemGfxDevice)(1);
    // Clamps to what the device supports: with a limit of 4, a request for 8 becomes 4, and 0
    // becomes 1. Later tests on samples see the clamped value, so this has to come before the
    // record is made.
    surface.samples = std::max(1, std::min(surface.samples, device.GetCaps().maxSamples));
    if (TextureRecordGLES* record = EnsureSurfaceTextureRecord(device, surface))
        record->graphicsFormat = surface.format;
}

// Finds or creates the texture record of a surface and gives it a GL name and target, but no
// storage. Null means the surface is not a texture, and CreateSurfaceObjects then falls back to a
// renderbuffer when it finds no record either.
TextureRecordGLES* EnsureSurfaceTextureRecord(GfxDeviceGLES& device, RenderSurfaceGLES& surface)
{
    if (surface.textureID == 0)
        return nullptr;
    // A surface that already has a renderbuffer never gets a texture name generated; at most its
    // existing record is returned.
    if (surface.renderbuffer != 0)
        return device.LookupTextureRecord(surface.textureID);
    const GraphicsCapsGLES& caps = device.GetCaps();
    const FramebufferCapsGLES fbCaps = FramebufferCapsGLES::FromCaps(caps);
    // A multisampled surface is a texture only where GL can sample or auto-resolve one; otherwise
    // it is a renderbuffer resolved into another surface.
    if (surface.samples > 1 && !fbCaps.hasMultisampleAutoResolve)
    {
        // Two cases ask for a multisampled texture: the explicit flag, and a 2D array on a device
        // that cannot render multisampled multiview. Even then it needs multisample texture
        // storage and dimension 2 or 5.
        const bool msTexture = (surface.flags & kSurfaceMultisampledTextureGLES) || (surface.dimension == 5 && !fbCaps.hasMultiviewMultisample);
        if (!msTexture || !caps.hasTextureStorageMultisample || (surface.dimension != 2 && surface.dimension != 5))
            return nullptr;
    }
    uint32_t target = SurfaceTargetGLES(surface.dimension);
    // With auto-resolve the texture keeps its ordinary target even when samples is above 1,
    // because the samples then exist only while rendering.
    if (surface.samples > 1 && !fbCaps.hasMultisampleAutoResolve)
    {
        if (surface.dimension == 2)
            target = GL_TEXTURE_2D_MULTISAMPLE;
        else if (surface.dimension == 5)
            target = GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
    }
    TextureRecordGLES* record = device.GetOrCreateTextureRecord(surface.textureID);
    if (record == nullptr)
        return nullptr;
    // A record that already has a name, such as a registered native texture, keeps both its name
    // and its target.
    if (record->name == 0)
    {
        record->name = device.GetApi().GenTexture();
        record->target = target;
    }
    return record;
}

// Allocates the storage. A surface with a named texture record gets texture storage and returns
// early; any other surface gets a renderbuffer, plus a separate stencil one where needed. Expects
// PrepareSurface to have run, since that creates the record and clamps the sample count.
void CreateSurfaceObjects(GfxDeviceGLES& device, RenderSurfaceGLES& surface, bool setSampler)
{
    GLInterfaceGLES& api = device.GetApi();
    const GraphicsCapsGLES& caps = device.GetCaps();
    TextureRecordGLES* record = surface.renderbuffer == 0 ? device.LookupTextureRecord(surface.textureID) : nullptr;
    if (record != nullptr)
    {
        record->internalFormat = InternalFormatGLES(surface.format);
        if (record->name != 0)
        {
            api.BindTexture(0, record->name, record->target);
            int mips = 1;
            if (surface.flags & kSurfaceCreateMipmap)
            {
                int largest = std::max(surface.width, surface.height);
                if (surface.dimension == 3)
                    largest = std::max(largest, surface.depth);
                // Length of the full mip chain: 1024 by 512 gives log2 of 1024 = 10, so 11 levels;
                // 100 by 60 gives 6.6 rounded down to 6, so 7. Only a 3D texture lets its depth
                // count, because array layers do not shrink from level to level.
                mips = 1 + static_cast<int>(std::floor(std::log2(std::max(1, largest))));
            }
            // A cube map records a depth of 6 for its faces but asks for storage with depth 1,
            // since its target already implies them. A cube array of 2 cubes uses 12 for both.
            const int depth = surface.dimension == 4 ? 6 : std::max(1, surface.depth);
            // GL counts a cube array's layers as faces.
            const int storageDepth = surface.dimension == 4 ? 1 : surface.dimension == 6 ? depth * 6 : depth;
            // The returned level count replaces the requested one, so the record and the maximum
            // level below follow the storage call's answer and not the request.
            mips = api.CreateTextureStorage(record->name, record->target, surface.format, mips, surface.samples, surface.width, surface.height,
                                            storageDepth);
            // The glTexParameteri calls below act on whatever is bound to the target, so the
            // texture is bound again after the storage call.
            api.BindTexture(0, record->name, record->target);
            record->width = surface.width;
            record->height = surface.height;
            record->depth = surface.dimension == 6 ? depth * 6 : depth;
            record->mipCount = mips;
            record->samples = surface.samples;
            record->graphicsFormat = surface.format;
            // Multisample targets have no sampler state, and GL raises an error when a filter or
            // wrap mode is set on them.
            const bool multisampled = record->target == GL_TEXTURE_2D_MULTISAMPLE || record->target == GL_TEXTURE_2D_MULTISAMPLE_ARRAY;
            if (!multisampled)
            {
                const GLESEntryPoints& gl = api.gl;
                // Limits sampling to the levels that exist. On mutable storage a mip filter would
                // otherwise expect the full chain and treat the texture as incomplete.
                if (caps.hasTextureMaxLevel)
                    gl.glTexParameteri(record->target, GL_TEXTURE_MAX_LEVEL, mips - 1);
                // Sampling defaults: linear, clamped, no mips read until they are generated.
                if (setSampler && surface.dimension == 2)
                {
                    gl.glTexParameteri(record->target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
                    gl.glTexParameteri(record->target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                    gl.glTexParameteri(record->target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
                    gl.glTexParameteri(record->target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
                    // The R wrap mode does not exist in core ES 2.0, so it is set only from level
                    // 2 up.
                    if (caps.level >= kGLLevelES3)
                        gl.glTexParameteri(record->target, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
                }
                else if (IsDepthFormatGLES(surface.format))
                {
                    // Depth is not filterable without comparison: nearest keeps the texture complete.
                    const bool compare = (surface.flags & kSurfaceShadowMapGLES) != 0;
                    // Shadow maps can use linear filtering because CreateDepthSurfaceStorage turns
                    // comparison on for them; GL then filters the comparison results and not the
                    // raw depths.
                    gl.glTexParameteri(record->target, GL_TEXTURE_MIN_FILTER, compare ? GL_LINEAR : GL_NEAREST);
                    gl.glTexParameteri(record->target, GL_TEXTURE_MAG_FILTER, compare ? GL_LINEAR : GL_NEAREST);
                }
                else
                {
                    gl.glTexParameteri(record->target, GL_TEXTURE_MIN_FILTER, mips > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
                    gl.glTexParameteri(record->target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
                }
            }
            return;
        }
    }
    // A renderbuffer surface.
    if (surface.renderbuffer == 0)
        surface.renderbuffer = api.CreateRenderbuffer(surface.samples, surface.format, surface.width, surface.height);
    // Without packed depth-stencil support one renderbuffer cannot hold both parts, so a depth
    // surface gets a second one for stencil. Existing renderbuffers are kept, so a repeated call
    // does not leak them.
    if (surface.stencilRenderbuffer == 0 && !caps.disableStencilAdrenoES2 && !caps.hasPackedDepthStencil &&
        (IsDepthFormatGLES(surface.format) || HasStencilPartGLES(surface.format)))
        surface.stencilRenderbuffer = api.CreateRenderbuffer(surface.samples, kGraphicsFormatS8UIntGLES, surface.width, surface.height);
}

// The format is stored first because PrepareSurface copies it into the texture record. With the
// no-textures flag the surface gets its count and record but no storage.
void CreateColourSurfaceStorage(GfxDeviceGLES& device, RenderSurfaceGLES& surface, int format)
{
    surface.format = format;
    PrepareSurface(device, surface);
    if (!(surface.flags & kSurfaceCreateNoTextures))
        CreateSurfaceObjects(device, surface, true);
}

// Works like the colour version but leaves out the 2D sampler defaults, so the depth filters are
// chosen instead, and then sets up comparison for shadow maps.
void CreateDepthSurfaceStorage(GfxDeviceGLES& device, RenderSurfaceGLES& surface, int format)
{
    surface.format = format;
    PrepareSurface(device, surface);
    if (surface.flags & kSurfaceCreateNoTextures)
        return;
    CreateSurfaceObjects(device, surface, false);
    // Comparison needs a sampled, single-sampled texture. A surface that ended up as a
    // renderbuffer has no such state and is skipped by the check inside.
    if ((surface.flags & kSurfaceShadowMapGLES) && surface.samples < 2)
    {
        TextureRecordGLES* record = device.LookupTextureRecord(surface.textureID);
        if (record != nullptr && record->name != 0 && surface.renderbuffer == 0)
        {
            device.GetApi().BindTexture(0, record->name, record->target);
            device.GetApi().gl.glTexParameteri(record->target, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
            // With LEQUAL a lookup passes when the reference depth is less than or equal to the
            // stored one, for example 0.4 against 0.5.
            device.GetApi().gl.glTexParameteri(record->target, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
        }
    }
}

// Gives up this surface's share of the GL objects. The last holder deletes them; an earlier one
// only drops its own texture record. The count pointer is cleared at the end, so a second call on
// the same surface does nothing.
void ReleaseSurface(GfxDeviceGLES& device, RenderSurfaceGLES& surface)
{
    if (surface.sharedCount == nullptr)
        return;
    // fetch_sub returns the value before the subtraction, hence the extra minus one. Using that
    // result, and not a second load, ensures that only one of several releasing threads sees zero.
    const int32_t left = surface.sharedCount->fetch_sub(1) - 1;
    if (left <= 0)
    {
        ZOLVA_DELETE(surface.sharedCount, kMemGfxDevice);
        if (surface.textureID != 0)
            device.DeleteTextureRecord(surface.textureID);
        device.GetApi().DeleteRenderbuffer(surface.renderbuffer);
        device.GetApi().DeleteRenderbuffer(surface.stencilRenderbuffer);
    }
    else if (surface.textureID != 0)
        device.RemoveTextureRecord(surface.textureID); // the GL objects stay with the others
    surface.sharedCount = nullptr;
    surface.renderbuffer = 0;
    surface.stencilRenderbuffer = 0;
}

// Adds a holder to objects the surface already shares: sharedCount must already point at the
// source's counter. When the two texture IDs differ, the source's record is copied so that both
// IDs name the same GL texture. ReleaseSurface is the counterpart.
void AliasSurface(GfxDeviceGLES& device, RenderSurfaceGLES& surface, TextureID sourceTextureId)
{
    if (surface.sharedCount != nullptr)
        surface.sharedCount->fetch_add(1);
    if (sourceTextureId == 0 || surface.textureID == 0 || surface.textureID == sourceTextureId)
        return;
    const TextureRecordGLES* source = device.LookupTextureRecord(sourceTextureId);
    if (source == nullptr)
        return;
    // Copied by value before the next call, because creating a record could move the existing ones
    // and leave the source pointer dangling.
    const TextureRecordGLES copy = *source;
    TextureRecordGLES* record = device.GetOrCreateTextureRecord(surface.textureID);
    if (record != nullptr)
        *record = copy;
}

// ---------------------------------------------------------------------------------------------
// Surfaces of the display glue

void InitPlaceholderSurface(RenderSurfaceGLES& surface, const NativeSurfaceDescGLES& description)
{
    surface.width = description.width;
    surface.height = description.height;
    surface.backBuffer = description.backBuffer ? 1 : 0;
    // This flag makes the storage functions skip GL object creation, so the surface carries only a
    // size and its back-buffer state.
    surface.flags = kSurfaceCreateNoTextures;
    if (surface.sharedCount == nullptr)
        surface.sharedCount = ZOLVA_NEW(std::atomic<int32_t>, kMemGfxDevice)(1);
}

RenderSurfaceGLES* CreatePlaceholderSurface(GfxDeviceGLES& device, bool isColour, const NativeSurfaceDescGLES& description)
{
    RenderSurfaceGLES* surface = static_cast<RenderSurfaceGLES*>(device.AllocRenderSurface(isColour));
    InitPlaceholderSurface(*surface, description);
    return surface;
}

// Puts an existing GL texture name behind a texture ID. The surface's own ID is used if it has
// one; otherwise a new ID is created and stored in the surface. With neither an ID nor a GL name
// there is nothing to register and the result is 0.
TextureID RegisterNativeTextureForSurface(GfxDeviceGLES& device, RenderSurfaceGLES* surface, uint32_t glName)
{
    TextureID id = surface != nullptr ? surface->textureID : 0;
    if (id == 0 && glName != 0)
    {
        id = CreateTextureID();
        if (surface != nullptr)
            surface->textureID = id;
    }
    if (id == 0)
        return 0;
    TextureRecordGLES* record = device.GetOrCreateTextureRecord(id);
    if (record == nullptr)
        return 0;
    // Overwrites the name without deleting an earlier GL texture, so whoever created that one
    // still has to free it.
    record->name = glName;
    record->graphicsFormat = surface != nullptr ? surface->format : kGraphicsFormatRGBA8;
    record->width = surface != nullptr ? surface->width : 1;
    record->height = surface != nullptr ? surface->height : 1;
    record->depth = 1;
    record->mipCount = 1;
    return id;
}

// Fills a surface, allocated here when none is passed, around objects that exist outside this
// code. With the no-textures flag it becomes a mere placeholder and the texture and renderbuffer
// arguments are ignored.
RenderSurfaceGLES* CreateNativeSurface(GfxDeviceGLES& device, RenderSurfaceGLES* surface, bool isColour, int dimension, TextureID textureId,
                                       uint32_t renderbuffer, uint32_t glInternalFormat, uint32_t flags, const NativeSurfaceDescGLES& description)
{
    const bool given = surface != nullptr;
    if (surface == nullptr)
        surface = static_cast<RenderSurfaceGLES*>(device.AllocRenderSurface(isColour));
    if (flags & kSurfaceCreateNoTextures)
    {
        InitPlaceholderSurface(*surface, description);
        return surface;
    }
    surface->textureID = textureId;
    surface->flags = flags;
    surface->dimension = dimension;
    surface->width = description.width;
    surface->height = description.height;
    surface->depth = description.slices;
    surface->samples = std::max(1, std::min(description.samples, device.GetCaps().maxSamples));
    surface->backBuffer = description.backBuffer ? 1 : 0;
    // A surface that already has a count keeps it, so its other holders stay counted.
    if (surface->sharedCount == nullptr)
        surface->sharedCount = ZOLVA_NEW(std::atomic<int32_t>, kMemGfxDevice)(1);
    // Must be set before EnsureSurfaceTextureRecord, which checks it to decide whether it may
    // generate a texture name.
    surface->renderbuffer = renderbuffer;
    surface->format = static_cast<int>(ToInt(InternalFormatToGraphicsFormat(glInternalFormat)));
    surface->stencilRenderbuffer = 0;
    if (TextureRecordGLES* record = EnsureSurfaceTextureRecord(device, *surface))
    {
        record->graphicsFormat = surface->format;
        record->width = given ? surface->width : 1;
        record->height = given ? surface->height : 1;
        record->depth = 1;
        record->mipCount = 1;
    }
    return surface;
}

// ---------------------------------------------------------------------------------------------
// Resolves and copies

bool NeedsResolve(GfxDeviceGLES& device, const RenderSurfaceGLES* source, const RenderSurfaceGLES* destination)
{
    // Tells whether the source has to go through a resolve before it can be read. Devices that
    // resolve automatically, or have no multisampling at all, never need one.
    const GraphicsCapsGLES& caps = device.GetCaps();
    if (!caps.hasMultisample || FramebufferCapsGLES::FromCaps(caps).hasMultisampleAutoResolve)
        return false;
    // A mix of float and normalised formats counts as a resolve even for a single-sampled source,
    // because the blit into the temporary surface also converts the values.
    if (caps.hasBlitFramebuffer && destination != nullptr &&
        IsFloatFormatGLES(SurfaceFormatGLES(device, source)) != IsFloatFormatGLES(SurfaceFormatGLES(device, destination)))
        return true;
    if (source == nullptr)
        return false;
    if (source->backBuffer)
    {
        GLint samples = 0;
        // GL_SAMPLES describes the framebuffer bound for drawing, so the answer for a back buffer
        // is right only while that back buffer is bound.
        device.GetApi().gl.glGetIntegerv(GL_SAMPLES, &samples);
        return samples > 0;
    }
    return source->samples > 1;
}

// Blits the source's colour into the destination, which averages the samples. Layered destinations
// go slice by slice, others in one blit. Both surfaces should have the same size, since GL rejects
// a plain multisampled blit that scales. Scissor state and framebuffer bindings are restored at
// the end.
void ResolveSurface(GfxDeviceGLES& device, RenderSurfaceGLES& destination, RenderSurfaceGLES& source)
{
    const GraphicsCapsGLES& caps = device.GetCaps();
    if (!caps.hasMultisample || FramebufferCapsGLES::FromCaps(caps).hasMultisampleAutoResolve || !caps.hasBlitFramebuffer)
        return;
    GLInterfaceGLES& api = device.GetApi();
    ContextFramebuffersGLES& fbs = device.CurrentFramebuffers();
    const RenderTargetSetup& current = fbs.currentSetup;
    // Depth that will not be stored is invalidated before the blit, which can spare tile-based
    // GPUs from writing it to memory. The mask of eight false values selects no colour attachment.
    if (current.depthStoreAction == kStoreActionNotNeededGLES)
    {
        const bool none[8] = {};
        fbs.InvalidateAttachments(none, true);
    }
    int index = 0;
    for (int i = 0; i < current.colorCount && i < 8; ++i)
    {
        const RenderSurfaceGLES* c = static_cast<const RenderSurfaceGLES*>(current.color[i]);
        if (c == nullptr)
            continue;
        // Compares GL objects and not surface pointers, so an aliased surface is recognised too.
        // The tests against zero keep two surfaces without a renderbuffer or texture from matching
        // each other.
        if ((source.renderbuffer != 0 && c->renderbuffer == source.renderbuffer) ||
            (source.renderbuffer == 0 && c->textureID == source.textureID && source.textureID != 0))
        {
            index = i;
            break;
        }
    }
    // The source is read from its own framebuffer when it is not among the current colours.
    const bool sourceIsCurrent = index != 0 || (current.colorCount > 0 && current.color[0] == &source);
    // Binding 0 is the draw framebuffer and 1 the read framebuffer. Both are saved because the
    // blits change them.
    const GLNameWithOwner oldDraw = api.GetFramebufferBinding(0), oldRead = api.GetFramebufferBinding(1);
    const GLNameWithOwner read = sourceIsCurrent ? fbs.boundFramebuffer : (source.backBuffer ? fbs.defaultFramebuffer : fbs.FramebufferForColour(&source));
    const bool scissor = api.IsEnabledShadow(kGLCapScissorTest);
    // The scissor rectangle also clips framebuffer blits, so leaving it on could resolve only part
    // of the surface.
    api.Disable(kGLCapScissorTest);
    const GLESEntryPoints& gl = api.gl;
    const int slices = destination.dimension == 5 || destination.dimension == 3 ? std::max(1, destination.depth) : 1;
    if (slices > 1 && source.textureID != 0)
    {
        // Slice by slice: each source slice through the resolve framebuffer.
        const TextureRecordGLES* src = device.LookupTextureRecord(source.textureID);
        // The framebuffer is generated on first use; 0 and 0xFFFFFFFF both mark one that does not
        // exist yet. It is then kept for later resolves.
        if (fbs.resolveFramebuffer.name == 0 || fbs.resolveFramebuffer.name == 0xFFFFFFFFu)
            fbs.resolveFramebuffer = api.GenFramebuffer();
        api.BindFramebuffer(1, fbs.resolveFramebuffer.name, fbs.resolveFramebuffer.owner);
        for (int s = 0; s < slices && src != nullptr; ++s)
        {
            gl.glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, src->name, 0, s);
            const GLNameWithOwner dst = fbs.FramebufferForColour(&destination, s);
            api.BindFramebuffer(0, dst.name, dst.owner);
            gl.glBlitFramebuffer(0, 0, source.width, source.height, 0, 0, destination.width, destination.height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
    }
    else
    {
        // Read buffer index 3 + i is colour attachment i; mask 0 is colour.
        const GLNameWithOwner dst = destination.backBuffer ? fbs.defaultFramebuffer : fbs.FramebufferForColour(&destination);
        api.BlitFramebufferSameSize(read, 3 + index, dst, destination.width, destination.height, 0);
    }
    if (scissor)
        api.Enable(kGLCapScissorTest);
    api.BindFramebuffer(0, oldDraw.name, oldDraw.owner);
    api.BindFramebuffer(1, oldRead.name, oldRead.owner);
    // Comes after the blits, because attachments discarded earlier would have undefined contents
    // when read.
    fbs.DiscardStoredAttachments();
}

// Makes a single-sampled 2D copy of the source, in the destination's format or RGBA8, and leaves
// it bound for reading. Null means no copy was needed and the source can be read directly. The
// caller owns the copy and hands it to FinishCopy.
RenderSurfaceGLES* CreateResolvedCopy(GfxDeviceGLES& device, RenderSurfaceGLES* source, RenderSurfaceGLES* destination)
{
    if (source == nullptr || !NeedsResolve(device, source, destination))
        return nullptr;
    const int format = destination != nullptr ? SurfaceFormatGLES(device, destination) : kGraphicsFormatRGBA8;
    RenderSurfaceGLES* copy = static_cast<RenderSurfaceGLES*>(device.AllocRenderSurface(true));
    copy->textureID = CreateTextureID();
    copy->width = source->width;
    copy->height = source->height;
    copy->depth = 1;
    copy->samples = 1;
    copy->flags = 0;
    copy->dimension = 2;
    // Storage must exist before the resolve, which attaches the copy to a framebuffer.
    CreateColourSurfaceStorage(device, *copy, format == kGraphicsFormatNone ? kGraphicsFormatRGBA8 : format);
    ResolveSurface(device, *copy, *source);
    // ResolveSurface has put the old read binding back, so the copy is bound explicitly for the
    // caller's reads.
    const GLNameWithOwner fb = device.CurrentFramebuffers().FramebufferForColour(copy);
    device.GetApi().BindFramebuffer(1, fb.name, fb.owner);
    return copy;
}

// Ends a copy: rebinds the draw framebuffer in every case and frees the temporary surface if there
// is one. The read binding is left to the caller.
void FinishCopy(GfxDeviceGLES& device, uint32_t drawBinding, RenderSurfaceGLES* temporary)
{
    GLInterfaceGLES& api = device.GetApi();
    api.BindFramebuffer(0, drawBinding, api.GetCurrentContext());
    if (temporary == nullptr)
        return;
    // Kept aside because the surface is gone by the time the ID is freed. The ID goes last, so it
    // cannot be handed out again while the surface still uses it.
    const TextureID id = temporary->textureID;
    device.CurrentFramebuffers().DestroySurface(temporary, nullptr);
    device.DeallocRenderSurface(temporary);
    FreeTextureID(id);
}

// Copies a rectangle of the current colour target to the origin of the destination texture. It
// tries the cheapest way first: a direct resolve for a whole surface, then a GL copy or blit for
// sources without a texture, pixels through memory as a last resort, and a shader blit when the
// source is a texture.
void GrabIntoTexture(GfxDeviceGLES& device, RenderSurfaceGLES& destination, int x, int y, int w, int h)
{
    GLInterfaceGLES& api = device.GetApi();
    const GLESEntryPoints& gl = api.gl;
    ContextFramebuffersGLES& fbs = device.CurrentFramebuffers();
    TextureRecordGLES* record = device.LookupTextureRecord(destination.textureID);
    if (record == nullptr || record->name == 0 || w <= 0 || h <= 0)
        return;
    const GLNameWithOwner draw = api.GetFramebufferBinding(0), read = api.GetFramebufferBinding(1);
    // GL copies and pixel reads take their data from the read binding, so the framebuffer being
    // drawn to is bound there as well.
    api.BindFramebuffer(1, draw.name, draw.owner);
    RenderSurfaceGLES* source = static_cast<RenderSurfaceGLES*>(fbs.currentSetup.colorCount > 0 ? fbs.currentSetup.color[0] : nullptr);
    const int sourceFormat = SurfaceFormatGLES(device, source);
    const int destinationFormat = SurfaceFormatGLES(device, &destination);
    int sc, sa, dc, da;
    ChannelCountsGLES(sourceFormat, &sc, &sa);
    ChannelCountsGLES(destinationFormat, &dc, &da);
    RenderSurfaceGLES* temporary = nullptr;
    if (source != nullptr && NeedsResolve(device, source, &destination))
    {
        device.ProcessPendingTextureBarriers();
        // A resolve covers the full surface, so the shortcut needs the whole rectangle and a
        // source with at least the destination's channels. RGBA8 into R8 qualifies (3 >= 1 and 1
        // >= 0); R8 into RGBA8 does not.
        const bool whole = x == 0 && y == 0 && w == source->width && h == source->height;
        if (whole && (sourceFormat == destinationFormat || (sc >= dc && sa >= da)))
        {
            ResolveSurface(device, destination, *source);
            api.BindFramebuffer(0, draw.name, draw.owner);
            api.BindFramebuffer(1, read.name, read.owner);
            return;
        }
        temporary = CreateResolvedCopy(device, source, &destination);
    }
    // Binding comes after the resolved copy is made, because creating its storage binds another
    // texture to unit 0, and the copy calls below write into whichever texture is bound.
    api.BindTexture(0, record->name, record->target);
    // The resolved copy stands in for a multisampled source.
    const RenderSurfaceGLES* readSurface = temporary != nullptr ? temporary : source;
    const TextureRecordGLES* sourceRecord =
        readSurface != nullptr && readSurface->renderbuffer == 0 && readSurface->textureID != 0 ? device.LookupTextureRecord(readSurface->textureID) : nullptr;
    const bool sourceHasTexture = sourceRecord != nullptr && sourceRecord->name != 0;
    if (!sourceHasTexture || IsIntegerFormatGLES(sourceFormat))
    {
        const bool sameIntegerness = IsIntegerFormatGLES(sourceFormat) == IsIntegerFormatGLES(destinationFormat);
        // Equal formats can always be copied. Otherwise desktop GL converts freely, while on ES
        // the source must not be float and must have every channel the destination has, for
        // example RGBA8 into R8.
        const bool copyTex = sourceFormat == destinationFormat ||
                             (sameIntegerness && (!device.GetCaps().isESLevel || (!IsFloatFormatGLES(sourceFormat) && dc + da > 0 && sc + sa > 0 &&
                                                                                   sc >= dc && sa >= da)));
        if (copyTex)
            gl.glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, x, y, w, h);
        else if (device.GetCaps().hasBlitFramebuffer && sameIntegerness)
        {
            const GLNameWithOwner dst = fbs.FramebufferForColour(&destination);
            api.BindFramebuffer(0, dst.name, dst.owner);
            gl.glBlitFramebuffer(x, y, x + w, y + h, 0, 0, w, h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
        }
        else
        {
            device.ProcessPendingTextureBarriers();
            // Four bytes per pixel, so 256 by 256 takes 262144 bytes. Rows are multiples of 4
            // bytes and so fit GL's default pack and unpack alignment without padding.
            std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
            gl.glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
            gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        }
    }
    else
    {
        // A non-integer source texture: its rectangle is drawn into the destination's origin
        // with the shader blit (it converts between normalised and float formats).
        const GLNameWithOwner dst = fbs.FramebufferForColour(&destination);
        // With both bindings on the destination, neither bound framebuffer is the one holding the
        // source texture that the shader samples.
        api.BindFramebuffer(0, dst.name, dst.owner);
        api.BindFramebuffer(1, dst.name, dst.owner);
        BlitTextureRect(fbs.GetBlitter(), device, readSurface->width, readSurface->height, readSurface->textureID, x, y, w, h, {0, 0, w, h});
        api.BindFramebuffer(0, draw.name, draw.owner);
    }
    // The read binding moves off the temporary copy before FinishCopy destroys it.
    api.BindFramebuffer(1, read.name, read.owner);
    FinishCopy(device, draw.name, temporary);
}

namespace
{
// Clamps to 0..1 and rounds to the nearest byte: 1.2 gives 255, and 0.5 gives 127.5, which rounds
// to 128. The argument order in max matters: a NaN fails the comparison and comes out as 0.
uint8_t FloatToUnormGLES(float v) { return static_cast<uint8_t>(std::nearbyint(std::min(1.0f, std::max(0.0f, v)) * 255.0f)); }

// Image formats a readback converts into: Alpha8 (1), RGB24 (3), RGBA32 (4), ARGB32 (5),
// ARGBFloat (6), BGRA32 (14), RGBAHalf (17), RGBAFloat (20). False for the others.
bool WritePixelGLES(int format, const float rgba[4], uint8_t* out)
{
    // Writes one pixel, up to 16 bytes, with no alignment requirement on the output. An
    // unsupported format writes nothing, so the function also serves as a format test.
    switch (format)
    {
        case 1: out[0] = FloatToUnormGLES(rgba[3]); return true;
        case 3: for (int c = 0; c < 3; ++c) out[c] = FloatToUnormGLES(rgba[c]); return true;
        case 4: for (int c = 0; c < 4; ++c) out[c] = FloatToUnormGLES(rgba[c]); return true;
        case 5: out[0] = FloatToUnormGLES(rgba[3]); for (int c = 0; c < 3; ++c) out[c + 1] = FloatToUnormGLES(rgba[c]); return true;
        case 14: out[0] = FloatToUnormGLES(rgba[2]); out[1] = FloatToUnormGLES(rgba[1]); out[2] = FloatToUnormGLES(rgba[0]); out[3] = FloatToUnormGLES(rgba[3]); return true;
        case 6:
        {
            const float argb[4] = {rgba[3], rgba[0], rgba[1], rgba[2]};
            std::memcpy(out, argb, 16);
            return true;
        }
        case 17:
            for (int c = 0; c < 4; ++c)
            {
                const uint16_t h = FloatToHalf(rgba[c]);
                std::memcpy(out + 2 * c, &h, 2);
            }
            return true;
        case 20: std::memcpy(out, rgba, 16); return true;
        default: return false;
    }
}
}

// Reads a rectangle of the current colour target into an image at (dx, dy). A rectangle that does
// not fit, or an unsupported format, logs an error and returns false before any GL state changes.
// Matching byte layouts are read straight into the image; others go through a buffer and are
// converted pixel by pixel.
bool ReadbackIntoImage(GfxDeviceGLES& device, const ImageRef& image, int x, int y, int w, int h, int dx, int dy)
{
    GLInterfaceGLES& api = device.GetApi();
    ContextFramebuffersGLES& fbs = device.CurrentFramebuffers();
    const int pixelBytes = GetImageFormatPixelBytes(image.format);
    // A dummy pixel written to scratch memory shows whether the format is supported; 16 bytes hold
    // the largest one.
    const float probe[4] = {};
    uint8_t probeOut[16];
    // The sums use 64 bits so that a large offset plus a size cannot wrap around and pass the
    // test.
    if (image.IsEmpty() || w <= 0 || h <= 0 || dx < 0 || dy < 0 || int64_t(dx) + w > image.width || int64_t(dy) + h > image.height ||
        !WritePixelGLES(image.format, probe, probeOut))
    {
        ErrorStringFormat("ReadbackImage: %dx%d at (%d, %d) does not fit the %dx%d image of format %d", w, h, dx, dy, image.width, image.height,
                          image.format);
        return false;
    }
    const GLNameWithOwner draw = api.GetFramebufferBinding(0), read = api.GetFramebufferBinding(1);
    api.BindFramebuffer(1, draw.name, draw.owner);
    RenderSurfaceGLES* source = static_cast<RenderSurfaceGLES*>(fbs.currentSetup.colorCount > 0 ? fbs.currentSetup.color[0] : nullptr);
    // A surface that never got a format is treated as RGBA8 from here on; the change stays in the
    // surface after the call.
    if (source != nullptr && source->format == kGraphicsFormatNone && !source->backBuffer)
        source->format = kGraphicsFormatRGBA8;
    RenderSurfaceGLES* temporary = CreateResolvedCopy(device, source, nullptr);
    const bool floating = IsFloatFormatGLES(SurfaceFormatGLES(device, source));
    device.ProcessPendingTextureBarriers();
    const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
    // Bytes into an RGBA byte image whose rows are the read rows: straight into its memory.
    if (!floating && image.format == 4 && dx == 0 && w == image.width && image.rowBytes == w * 4)
    {
        // Skips dy whole rows: with 256 bytes per row and dy of 10, reading starts at byte 2560.
        // The condition above guarantees that rows follow each other without gaps, as GL writes
        // them.
        api.gl.glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, image.data + static_cast<intptr_t>(image.rowBytes) * dy);
        FinishCopy(device, draw.name, temporary);
        api.BindFramebuffer(1, read.name, read.owner);
        return true;
    }
    std::vector<float> floats;
    std::vector<uint8_t> bytes;
    if (floating)
    {
        floats.resize(count * 4);
        api.gl.glReadPixels(x, y, w, h, GL_RGBA, GL_FLOAT, floats.data());
    }
    else
    {
        bytes.resize(count * 4);
        api.gl.glReadPixels(x, y, w, h, GL_RGBA, GL_UNSIGNED_BYTE, bytes.data());
    }
    for (int row = 0; row < h; ++row)
    {
        // Start of the output row: with 400 bytes per row, 4 bytes per pixel, dx 5, dy 2 and row 1
        // it is 3 * 400 + 20 = 1220. The padding at the end of image rows is never touched.
        uint8_t* out = image.data + static_cast<intptr_t>(image.rowBytes) * (dy + row) + static_cast<intptr_t>(dx) * pixelBytes;
        for (int col = 0; col < w; ++col, out += pixelBytes)
        {
            // The read buffer is tightly packed with four values per pixel, so row 1, column 5 of
            // a 100 wide read starts at 105 * 4 = 420.
            const size_t i = (static_cast<size_t>(row) * w + col) * 4;
            // Bytes into byte formats: the same bytes in the image's order, no round trip through floats.
            if (!floating && image.format == 4)
            {
                std::memcpy(out, &bytes[i], 4);
                continue;
            }
            if (!floating && image.format == 5)
            {
                // ARGB32 stores alpha first, so the fourth byte read moves to the front and the
                // three colour bytes follow.
                out[0] = bytes[i + 3];
                std::memcpy(out + 1, &bytes[i], 3);
                continue;
            }
            // RGB24, what a screen capture reads into: the colour bytes as they are (the float
            // round trip gives the same bytes back, at several times the cost).
            if (!floating && image.format == 3)
            {
                std::memcpy(out, &bytes[i], 3);
                continue;
            }
            float rgba[4];
            // Remaining formats share one path through floats in 0..1, for example byte 51 becomes
            // 0.2. Float sources keep values outside that range until a byte format clamps them.
            for (int c = 0; c < 4; ++c)
                rgba[c] = floating ? floats[i + c] : bytes[i + c] / 255.0f;
            WritePixelGLES(image.format, rgba, out);
        }
    }
    FinishCopy(device, draw.name, temporary);
    api.BindFramebuffer(1, read.name, read.owner);
    return true;
}

// Copies the depth of the bound framebuffer into the destination's depth. Without framebuffer
// blits it returns and leaves the destination as it was.
void BlitDepthIntoTexture(GfxDeviceGLES& device, RenderSurfaceGLES& destination)
{
    if (!device.GetCaps().hasBlitFramebuffer)
        return;
    GLInterfaceGLES& api = device.GetApi();
    ContextFramebuffersGLES& fbs = device.CurrentFramebuffers();
    // Load actions are applied before the blit reads the framebuffer, so that a depth clear still
    // waiting is part of what gets copied.
    fbs.ApplyLoadActions(false);
    const GLNameWithOwner dst = fbs.FramebufferForDepth(&destination);
    const bool scissor = api.IsEnabledShadow(kGLCapScissorTest);
    // As in ResolveSurface, an active scissor rectangle would cut the blit down to part of the
    // surface.
    api.Disable(kGLCapScissorTest);
    api.BlitFramebufferSameSize(fbs.boundFramebuffer, 3, dst, destination.width, destination.height, 1); // mask 1: depth
    if (scissor)
        api.Enable(kGLCapScissorTest);
}
