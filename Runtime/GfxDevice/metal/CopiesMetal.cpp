// Resolves, texture copies, mip generation and random-write targets of the Metal device. Colour
// resolves cost nothing here: the resolve is a store action of the source's pass, so a resolve
// only re-points the destination at the resolved texture. Copies go through blit encoders; a copy
// between formats the blitter cannot reinterpret is drawn.

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Elements a copy walks: array slices, cube faces, else one (cube arrays count as one).
uint32_t CopiesMetalElementCount(const mtl::Texture& t)
{
    switch (t.textureType())
    {
        case mtl::TextureType1DArray:
        case mtl::TextureType2DArray: return t.arrayLength();
        case mtl::TextureTypeCube: return 6;
        // 3D textures land here too: their slices are reached through the copy's depth, not
        // through an element index.
        default: return 1;
    }
}

bool CopiesMetalIsPvrtc(uint32_t pixelFormat) { return pixelFormat >= 160 && pixelFormat <= 167; }

// True when the rectangle leaves out some of the mip. For a texture 256 wide, mip 2 is 64 wide: x
// 0 with width 64 is whole, width 32 is partial.
bool CopiesMetalPartial(const mtl::Texture& t, int x, int y, int mip, int width, int height)
{
    return x > 0 || y > 0 || width < (int)(t.width() >> mip) || height < (int)(t.height() >> mip);
}

enum CopiesMetalMode { kCopiesMetalBlit, kCopiesMetalDraw };

// What a copy works on once formats are settled. destination may be a view over the registered
// texture's storage, and the shared pointers keep both alive until the copy is encoded. blockSize
// is the source format's block width in texels, 1 for uncompressed formats.
struct CopiesMetalPair
{
    std::shared_ptr<mtl::Texture> source, destination;
    uint32_t sourceElements = 0, destinationElements = 0;
    int mipCount = 0;
    CopiesMetalMode mode = kCopiesMetalBlit;
    uint32_t blockSize = 1;
};

// The two textures of a copy; forceView makes a differing destination a view in the source's
// format even when it could be drawn into.
bool CopiesMetalResolvePair(TextureID sourceId, TextureID destinationId, bool forceView, CopiesMetalPair& pair)
{
    MetalTextureEntry* src = GetMetalTextureEntry(sourceId);
    MetalTextureEntry* dst = GetMetalTextureEntry(destinationId);
    if (src == nullptr || dst == nullptr)
        return false;
    // A source with a second texture is read from there, since that one holds the resolved image,
    // the same choice ResolveColorSurface makes. The destination is written through its main
    // texture.
    pair.source = src->secondTexture ? src->secondTexture : src->texture;
    pair.destination = dst->texture;
    if (!pair.source || !pair.destination)
        return false;
    pair.sourceElements = CopiesMetalElementCount(*pair.source);
    pair.destinationElements = CopiesMetalElementCount(*pair.destination);
    // Only levels both textures have are copied: 10 levels against 7 gives 7.
    pair.mipCount = std::max(0, (int)std::min(pair.source->mipmapLevelCount(), pair.destination->mipmapLevelCount()));
    pair.mode = kCopiesMetalBlit;
    const uint32_t sourceFormat = pair.source->pixelFormat();
    // A blit copies bits without converting, so differing formats need either a view that gives
    // the destination the source's format or a draw that converts. The draw is chosen only when
    // the destination's format can be drawn into and the caller has not forced a view.
    if (sourceFormat != pair.destination->pixelFormat())
    {
        if (!IsDrawCopyPixelFormat(pair.destination->pixelFormat()) || forceView)
        {
            // The view never reaches past the destination: its own type and element count.
            if (GetGraphicsCaps().metal.textureViewsWithSlicesAndLevels)
                pair.destination = pair.destination->newTextureView(sourceFormat, pair.destination->textureType(), 0,
                                                                    (uint32_t)pair.mipCount, 0, pair.destinationElements);
            else
                pair.destination = pair.destination->newTextureView(sourceFormat, pair.destination->textureType(), 0,
                                                                    pair.destination->mipmapLevelCount(), 0, pair.destinationElements);
        }
        else
            pair.mode = kCopiesMetalDraw;
    }
    // After a view both sides have the source's format, so one block size serves both. The draw
    // path does not use it.
    pair.blockSize = std::max(1u, PixelFormatBlockWidth(sourceFormat));
    return true;
}

// Offsets and sizes are in texels of the first mip named, sourceMip or destinationMip, not of
// level 0; the copy loop halves them for each further level.
struct CopiesMetalArea
{
    int sourceElement, sourceMip, sourceX, sourceY, sourceZ;
    int destinationElement, destinationMip, destinationX, destinationY, destinationZ;
    int elementCount, mipCount, width, height, depth;
};

void CopiesMetalCopy(MetalContext& context, const CopiesMetalPair& pair, CopiesMetalArea a)
{
    // Metal allows one open encoder per command buffer, so the render pass has to end before a
    // blit encoder can start. Ending it also runs its store actions, which is when a multisampled
    // source gets its resolved contents. This happens even if the copy is then refused.
    context.EndRenderEncoder();
    if (!pair.source || !pair.destination)
        return;
    // Both sides are tested because a rectangle may be whole on one and partial on the other: a
    // full 64x64 mip copied into a 128x128 one is partial at the destination, and is refused if
    // that is PVRTC.
    const bool sourcePartial = CopiesMetalPartial(*pair.source, a.sourceX, a.sourceY, a.sourceMip, a.width, a.height);
    const bool destinationPartial = CopiesMetalPartial(*pair.destination, a.destinationX, a.destinationY, a.destinationMip, a.width, a.height);
    if ((CopiesMetalIsPvrtc(pair.source->pixelFormat()) && sourcePartial) ||
        (CopiesMetalIsPvrtc(pair.destination->pixelFormat()) && destinationPartial))
    {
        PrintfConsole("Metal: CopyTexture cannot be used with a subregion of a texture that has a PVRTC pixel format\n");
        return;
    }
    if (pair.mode == kCopiesMetalDraw)
    {
        if (context.device == nullptr)
            return;
        // The blit is prepared once for the destination, then drawn for each element and mip.
        // FinalBlit receives no offsets or size, so the area's rectangle has no effect on this
        // path; CopyTextureRegion forces a view for that reason.
        MetalFinalBlit& blit = context.device->CopyBlit();
        if (!PrepareFinalBlit(blit, pair.destination))
            return;
        for (int e = 0; e < a.elementCount; ++e)
            for (int m = 0; m < a.mipCount; ++m)
                FinalBlit(blit, *context.device, pair.source, a.sourceElement + e, a.sourceMip + m, a.destinationElement + e,
                          a.destinationMip + m, false);
        return;
    }
    // Bad elements, mips or rectangles are refused here rather than encoded.
    const int64_t block64 = (int64_t)pair.blockSize;
    // Sums are made in 64 bits so a large offset plus a size cannot wrap around and pass. A mip
    // smaller than a block counts as one block: 8 texels wide with 4-texel blocks, mip 2 is 2
    // wide, the limit becomes max(2, 4) = 4, and a width of 4 at x 0 is accepted.
    const auto inside = [&](const mtl::Texture& t, uint32_t elements, int element, int mip, int x, int y) {
        return element >= 0 && mip >= 0 && x >= 0 && y >= 0 && a.width > 0 && a.height > 0 && (int64_t)element + a.elementCount <= (int64_t)elements &&
               mip < (int)t.mipmapLevelCount() && (int64_t)x + a.width <= std::max<int64_t>(t.width() >> mip, block64) &&
               (int64_t)y + a.height <= std::max<int64_t>(t.height() >> mip, block64);
    };
    // A zero or negative count skips this test and ends in the quiet return below, so an empty
    // copy logs no error.
    if (a.elementCount > 0 && a.mipCount > 0 &&
        (!inside(*pair.source, pair.sourceElements, a.sourceElement, a.sourceMip, a.sourceX, a.sourceY) ||
         !inside(*pair.destination, pair.destinationElements, a.destinationElement, a.destinationMip, a.destinationX, a.destinationY)))
    {
        ErrorString("Metal: CopyTexture region lies outside the source or the destination texture");
        return;
    }
    // Each side limits the count by the levels left after its first mip: a source with 10 levels
    // read from mip 8 allows 2, whatever was asked for.
    a.mipCount = std::min(a.mipCount, (int)pair.source->mipmapLevelCount() - a.sourceMip);
    a.mipCount = std::min(a.mipCount, (int)pair.destination->mipmapLevelCount() - a.destinationMip);
    if (a.mipCount <= 0 || a.elementCount <= 0)
        return;
    std::shared_ptr<mtl::BlitCommandEncoder> blit = context.GetBlitEncoder();
    if (!blit)
        return;
    const int block = (int)pair.blockSize;
    for (int e = 0; e < a.elementCount; ++e)
        for (int m = 0; m < a.mipCount; ++m)
        {
            // Sizes halve per level but stop at one block, and depth at 1. With 4-texel blocks a
            // 16x8 area goes 16x8, 8x4, 4x4, 4x4; without the floor the third level would be 4x2,
            // less than a block high.
            const mtl::Size size{(uint32_t)std::max(a.width >> m, block), (uint32_t)std::max(a.height >> m, block),
                                 (uint32_t)std::max(a.depth >> m, 1)};
            const mtl::Origin so{(uint32_t)(a.sourceX >> m), (uint32_t)(a.sourceY >> m), (uint32_t)(a.sourceZ >> m)};
            const mtl::Origin d0{(uint32_t)(a.destinationX >> m), (uint32_t)(a.destinationY >> m), (uint32_t)(a.destinationZ >> m)};
            blit->copyFromTexture(pair.source, (uint32_t)(a.sourceElement + e), (uint32_t)(a.sourceMip + m), so, size, pair.destination,
                                  (uint32_t)(a.destinationElement + e), (uint32_t)(a.destinationMip + m), d0);
        }
    // The encoder must be closed before the context can open another one on the same command
    // buffer.
    blit->endEncoding();
}
}

// Nothing is encoded: afterwards both surfaces hold the same texture object, so later writes to
// that texture are seen through either.
void GfxDeviceMetalBase::ResolveColorSurface(RenderSurfaceBase* source, RenderSurfaceBase* destination)
{
    auto* src = static_cast<RenderSurfaceMetal*>(source);
    auto* dst = static_cast<RenderSurfaceMetal*>(destination);
    if (src == nullptr || dst == nullptr)
        return;
    dst->mainTexture = src->secondTexture ? src->secondTexture : src->mainTexture;
    // The texture ID must be registered again, as changing the surface's pointer does not by
    // itself change what the ID refers to.
    RegisterTexture(dst->textureID, dst->mainTexture);
}

// The source argument is ignored: the depth read is that of the active render target, which
// therefore must still be the one to resolve when this is called.
void GfxDeviceMetalBase::ResolveDepthIntoTexture(RenderSurfaceBase*, RenderSurfaceBase* depth)
{
    auto* active = static_cast<RenderSurfaceMetal*>(m_Context.activeRenderTarget.depth);
    auto* target = static_cast<RenderSurfaceMetal*>(depth);
    // The pass is closed first so the depth it wrote is stored before the blit reads it.
    m_Context.EndRenderEncoder();
    if (active == nullptr || target == nullptr || !active->mainTexture || !target->mainTexture)
        return;
    std::shared_ptr<mtl::BlitCommandEncoder> blit = m_Context.GetBlitEncoder();
    if (!blit)
        return;
    // Level 0 of slice 0 is copied at the source's full size, so the target has to be at least
    // that large and of a matching format; a blit neither scales nor converts.
    const mtl::Texture& t = *active->mainTexture;
    blit->copyFromTexture(active->mainTexture, 0, 0, mtl::Origin{}, mtl::Size{t.width(), t.height(), 1}, target->mainTexture, 0, 0, mtl::Origin{});
    blit->endEncoding();
}

void GfxDeviceMetalBase::GenerateMips(RenderSurfaceBase* surface)
{
    auto* s = static_cast<RenderSurfaceMetal*>(surface);
    // Surfaces without flag bit 1 are left alone, and the open render pass then stays open.
    if (s == nullptr || (s->flags & (1u << 1)) == 0 || !s->mainTexture)
        return;
    m_Context.EndRenderEncoder();
    if (std::shared_ptr<mtl::BlitCommandEncoder> blit = m_Context.GetBlitEncoder())
    {
        // Level 0 is the input and the levels below it are overwritten, so rendering into level 0
        // has to be finished by now.
        blit->generateMipmapsForTexture(s->mainTexture);
        blit->endEncoding();
    }
}

void GfxDeviceMetalBase::CopyTexture(TextureID source, TextureID destination)
{
    CopiesMetalPair pair;
    if (!CopiesMetalResolvePair(source, destination, false, pair))
        return;
    const mtl::Texture& s = *pair.source;
    // All of the source's elements are asked for, while mips are already cut to the shared count.
    // On the blit path a 6-slice source into a 4-slice destination is therefore refused as a
    // whole, but 10 levels into 7 copies 7.
    CopiesMetalCopy(m_Context, pair,
                    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, (int)pair.sourceElements, pair.mipCount, (int)s.width(), (int)s.height(), (int)s.depth()});
}

void GfxDeviceMetalBase::CopyTextureElement(TextureID source, int sourceElement, int sourceMip, int, TextureID destination,
                                            int destinationElement, int destinationMip, int)
{
    CopiesMetalPair pair;
    // A negative mip is stopped here because it is used as a shift count below, before
    // CopiesMetalCopy checks the range.
    if (!CopiesMetalResolvePair(source, destination, false, pair) || sourceMip < 0)
        return;
    const mtl::Texture& s = *pair.source;
    const int block = (int)pair.blockSize;
    // The rectangle is the whole source mip, at least one block: 256x256 at mip 3 gives 32x32, and
    // at mip 7 with 4-texel blocks 2x2 becomes 4x4.
    CopiesMetalCopy(m_Context, pair,
                    {sourceElement, sourceMip, 0, 0, 0, destinationElement, destinationMip, 0, 0, 0, 1, 1,
                     std::max((int)(s.width() >> sourceMip), block), std::max((int)(s.height() >> sourceMip), block), (int)s.depth()});
}

void GfxDeviceMetalBase::CopyTextureRegion(TextureID source, int sourceElement, int sourceMip, int sourceX, int sourceY, int width,
                                           int height, TextureID destination, int destinationElement, int destinationMip,
                                           int destinationX, int destinationY)
{
    CopiesMetalPair pair;
    // The view is forced because the draw path cannot honour a rectangle.
    if (!CopiesMetalResolvePair(source, destination, true, pair))
        return;
    CopiesMetalCopy(m_Context, pair,
                    {sourceElement, sourceMip, sourceX, sourceY, 0, destinationElement, destinationMip, destinationX, destinationY, 0, 1, 1,
                     width, height, 1});
}

void GfxDeviceMetalBase::SetRandomWriteTargetTexture(int index, TextureID texture)
{
    // The cast turns negative indices into huge values, so one comparison covers both ends: -1
    // becomes 4294967295.
    if ((unsigned)index > 7u)
    {
        ZOLVA_LOG_AT("Random write target index out of bounds", kLogModeAssert, 0);
        return;
    }
    // The highest index set since the last clear. Setting an empty ID in a slot does not lower it;
    // only ClearRandomWriteTargets does.
    m_RandomWriteHighest = std::max(m_RandomWriteHighest, index);
    m_RandomWriteTextures[index] = texture;
    // A slot holds a texture or a buffer, never both, so each setter empties the other kind.
    m_RandomWriteBuffers[index] = 0;
}

void GfxDeviceMetalBase::SetRandomWriteTargetBuffer(int index, ComputeBufferID buffer)
{
    if ((unsigned)index > 7u)
    {
        ZOLVA_LOG_AT("Random write target index out of bounds", kLogModeAssert, 0);
        return;
    }
    m_RandomWriteHighest = std::max(m_RandomWriteHighest, index);
    m_RandomWriteBuffers[index] = buffer;
    m_RandomWriteTextures[index] = TextureID();
}

void GfxDeviceMetalBase::ClearRandomWriteTargets()
{
    for (int i = 0; i < 8; ++i)
    {
        m_RandomWriteTextures[i] = TextureID();
        m_RandomWriteBuffers[i] = 0;
    }
    // -1 means no slot has been set; any valid index then wins the std::max in the setters.
    m_RandomWriteHighest = -1;
}

// ---- Targets, render passes and surface names ----------------------------------------------------

void GfxDeviceMetalBase::SetRenderTargetsImpl(const RenderTargetSetup& setup)
{
    // Surfaces, colour count with mip, face with slice: an unchanged set keeps the open pass
    // (load and store actions are not compared).
    const RenderTargetSetup& active = m_Context.activeRenderTarget;
    static_assert(offsetof(RenderTargetSetup, depthSlice) + sizeof(int32_t) == 11 * sizeof(uint64_t), "eleven words compared");
    // The comparison is on raw bytes, padding included, so setups should be zero-filled before
    // being set, as BeginRenderPassImpl does. Differing padding would only cost a needless pass
    // change.
    if (std::memcmp(&active, &setup, 11 * sizeof(uint64_t)) == 0)
        return;
    ++GetFrameStats().renderTargetChanges;
    SetRenderTargetsInternal(setup, nullptr, nullptr);
}

void GfxDeviceMetalBase::BeginRenderPassImpl(const RenderPassSetup& pass)
{
    RenderTargetSetup setup = {};
    float clearColors[8][4] = {};
    float depthStencil[2] = {0.0f, 0.0f};
    // Stored before NextSubPassImpl runs, which needs it to translate attachment numbers into
    // colour slots.
    m_DepthAttachmentIndex = pass.depthAttachment < 0 ? 0xFFFFFFFFu : (uint32_t)pass.depthAttachment;
    for (int i = 0; i < (int)pass.attachments.size(); ++i)
    {
        const RenderPassAttachment& a = pass.attachments[i];
        // Depth is taken out of the list and the rest close up: with attachments 0, 1, 2 and depth
        // at 1, colour slots 0 and 1 hold attachments 0 and 2.
        if (i == pass.depthAttachment)
        {
            setup.depth = a.surface;
            setup.depthLoadAction = (uint8_t)a.loadAction;
            setup.depthStoreAction = (uint8_t)a.storeAction;
            // A depth attachment carries its clear depth and clear stencil in the first two floats
            // of clearColor.
            std::memcpy(depthStencil, a.clearColor, sizeof(depthStencil));
            continue;
        }
        // Colours past the eighth are dropped, but the loop goes on because the depth attachment
        // may come later in the list.
        if (setup.colorCount >= 8)
            continue;
        const int c = setup.colorCount++;
        setup.color[c] = a.surface;
        setup.colorLoadAction[c] = (uint8_t)a.loadAction;
        setup.colorStoreAction[c] = (uint8_t)a.storeAction;
        std::memcpy(clearColors[c], a.clearColor, sizeof(clearColors[c]));
    }
    if (!pass.attachments.empty())
    {
        int face = -1, mip = 0, slice = 0;
        // Face, mip and slice come from the first attachment alone and apply to the whole target
        // setup.
        UnpackRenderPassTarget(pass.attachments[0].packedTarget, &face, &mip, &slice);
        setup.cubemapFace = face;
        setup.mipLevel = mip;
        setup.depthSlice = slice;
    }
    ++GetFrameStats().renderTargetChanges;
    SetRenderTargetsInternal(setup, clearColors, depthStencil);
    // Sets the remap for the first subpass. It reads m_RenderPass, not the pass argument, so that
    // member must already describe this pass.
    NextSubPassImpl();
}

void GfxDeviceMetalBase::NextSubPassImpl()
{
    const int index = GetCurrentSubPass();
    const std::vector<SubPassDesc>& subPasses = m_RenderPass.subPasses;
    if (index < 0 || index >= (int)subPasses.size())
        return;
    const SubPassDesc& sub = subPasses[index];
    // With no depth attachment the index becomes larger than any attachment number, so the
    // comparisons below never shift one down.
    const int64_t depthIndex = m_DepthAttachmentIndex == 0xFFFFFFFFu ? INT64_MAX : (int64_t)m_DepthAttachmentIndex;
    uint64_t inputs = 0, outputs = 0;
    for (int i = 0; i < 8; ++i)
    {
        int64_t out = i;
        if (i < (int)sub.colorAttachments.size())
        {
            const int64_t c = sub.colorAttachments[i];
            // Undoes the gap left by depth: with depth at 1, attachment 2 sits in colour slot 1
            // and attachment 0 stays in slot 0.
            out = c - (depthIndex < c ? 1 : 0);
        }
        int64_t in = i;
        if (i < (int)sub.inputAttachments.size())
        {
            const int64_t v = sub.inputAttachments[i] == depthIndex ? 7 : sub.inputAttachments[i];
            in = v - (depthIndex < v ? 1 : 0);
        }
        // Four bits per slot, slot 0 lowest; slots the subpass does not list map to themselves.
        // Depth at 1 with colours {2, 0} gives outputs 0x76543201. An attachment of -1 is masked
        // to 15.
        outputs |= (uint64_t)(out & 0xF) << (4 * i);
        inputs |= (uint64_t)(in & 0xF) << (4 * i);
    }
    // Inputs fill the low 32 bits and outputs the high 32.
    m_AttachmentRemap = inputs | (outputs << 32);
}

// Without this reset, draws after the pass would keep the last subpass's remap.
void GfxDeviceMetalBase::EndRenderPassImpl() { m_AttachmentRemap = kMetalNoAttachmentRemap; }

void GfxDeviceMetalBase::SetRenderSurfaceStoreFlags(RenderSurfaceBase* surface, uint32_t flags)
{
    auto* s = static_cast<RenderSurfaceMetal*>(surface);
    if (s == nullptr)
        return;
    if (!GetGraphicsCaps().metal.storeAndResolve && s->mainTexture)
    {
        const RenderTargetSetup& rt = m_Context.activeRenderTarget;
        // Textures are compared rather than surfaces, since two surfaces can share one texture
        // after ResolveColorSurface.
        bool active = rt.depth != nullptr && static_cast<RenderSurfaceMetal*>(rt.depth)->mainTexture == s->mainTexture;
        for (int i = 0; i < rt.colorCount && i < 8 && !active; ++i)
            active = rt.color[i] != nullptr && static_cast<RenderSurfaceMetal*>(rt.color[i])->mainTexture == s->mainTexture;
        if (active)
            flags &= ~(uint32_t)kMetalStoreFlagStoreMultisampled;
    }
    s->storeFlags = flags;
}

void GfxDeviceMetalBase::SetRenderSurfaceTexture(RenderSurfaceBase* surface, TextureID)
{
    auto* s = static_cast<RenderSurfaceMetal*>(surface);
    // The texture argument is not used: the surface's own main texture is registered again under
    // the surface's own ID.
    if (s != nullptr && s->textureID != 0 && s->mainTexture)
        RegisterTexture(s->textureID, s->mainTexture);
}

namespace
{
void CopiesMetalLabel(const std::shared_ptr<mtl::Texture>& texture, const char* name, bool multisampled)
{
    if (texture)
        texture->setLabel(std::string(name) + (multisampled ? " MSAA" : ""));
}

void CopiesMetalLabelResolved(const std::shared_ptr<mtl::Texture>& texture, const std::shared_ptr<mtl::Texture>& from)
{
    // Builds on the label of the other texture, so that one has to be labelled first. A
    // multisampled "Scene" gives "Scene MSAA", then "Scene MSAA resolved".
    if (texture && from)
        texture->setLabel(from->label() + " resolved");
}
}

void GfxDeviceMetalBase::SetRenderSurfaceName(RenderSurfaceBase* surface, const char* name)
{
    auto* s = static_cast<RenderSurfaceMetal*>(surface);
    // Bit 6: a surface without textures.
    if (s == nullptr || name == nullptr || (s->flags & (1u << 6)) != 0)
        return;
    const bool msaa = s->samples > 1;
    CopiesMetalLabel(s->mainTexture, name, msaa);
    // For colour the second texture is the resolved copy. For depth it is the stencil texture,
    // which takes the name itself and has its own resolved texture.
    if (s->colorSurface)
    {
        CopiesMetalLabelResolved(s->secondTexture, s->mainTexture);
        return;
    }
    CopiesMetalLabel(s->secondTexture, name, msaa);
    CopiesMetalLabelResolved(s->resolvedDepthTexture, s->mainTexture);
    CopiesMetalLabelResolved(s->resolvedStencilTexture, s->secondTexture);
}

void GfxDeviceMetalBase::SetTextureName(TextureID texture, const char* name)
{
    MetalTextureEntry* entry = GetMetalTextureEntry(texture);
    if (entry == nullptr || !entry->texture || name == nullptr)
        return;
    CopiesMetalLabel(entry->texture, name, entry->texture->sampleCount() > 1);
    CopiesMetalLabelResolved(entry->secondTexture, entry->texture);
}

MetalFinalBlit& GfxDeviceMetalBase::CopyBlit()
{
    // Made on first use and then reused by each drawn copy; the reference stays valid while the
    // device keeps m_CopyBlit.
    if (!m_CopyBlit)
        m_CopyBlit = std::make_unique<MetalFinalBlit>();
    return *m_CopyBlit;
}
