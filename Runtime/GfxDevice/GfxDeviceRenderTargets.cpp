/*
 * Binds render targets, runs render passes made of subpasses, and creates, copies and destroys the
 * surface records that both use. BeginRenderPass checks the whole setup before it stores it in
 * m_RenderPass; BeginRenderPassImpl then works out load and store actions for each subpass into
 * m_SubPassActions, and NextSubPassImpl turns the current entry into an ordinary SetRenderTargets
 * call with an optional Clear. m_CurrentSubPass is the index into both and is negative outside a
 * pass, which is how NextSubPass and EndRenderPass reject calls made out of order. Surfaces are
 * zero-filled raw records that the platform functions complete, and dynamically scaled ones are
 * also registered with the scale manager until they are destroyed.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/RenderSurfaceScaleManager.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Only the all-ones pattern becomes -1; every other value stays positive even with its top bit
    // set. With 4 bits, 15 gives -1 but 14 gives 14.
    int SignExtend(uint32_t value, int bits)
    {
        const uint32_t mask = (1u << bits) - 1;
        value &= mask;
        return value == mask ? -1 : (int)value;
    }
}

// Layout from the top: 4 bits of face, 8 bits of mip, 20 bits of slice. Face 2, mip 3, slice 5
// packs to 0x20300005. Each field is masked, so -1 is stored as all ones and larger values lose
// their high bits.
uint32_t PackRenderPassTarget(int cubeFace, int mipLevel, int depthSlice)
{
    return ((uint32_t)cubeFace & 0xF) << 28 | ((uint32_t)mipLevel & 0xFF) << 20 | ((uint32_t)depthSlice & 0xFFFFF);
}

// The shifts need no masks here because SignExtend drops the bits above each field. A -1 survives
// the round trip, which means that mip 255 or face 15 would also come back as -1.
void UnpackRenderPassTarget(uint32_t packed, int* cubeFace, int* mipLevel, int* depthSlice)
{
    *cubeFace = SignExtend(packed >> 28, 4);
    *mipLevel = SignExtend(packed >> 20, 8);
    *depthSlice = SignExtend(packed, 20);
}

// Mirrors the rectangle vertically in place, for back buffers and surfaces created flipped; for
// others, and for a null surface, it is left as it is. x and width never change.
void FlipRectForSurface(const RenderSurfaceBase* surface, RectInt& rect)
{
    if (surface == nullptr || (!surface->backBuffer && !(surface->flags & kSurfaceCreateFlipped)))
        return;
    // The two edges are mirrored separately and then sorted, so a negative height also ends up as
    // a valid rectangle. The part below zero is cut off: on a surface 100 high, y 80 with height
    // 30 gives edges 20 and -10, hence y 0 and height 20.
    const int top = surface->height - rect.y;
    const int bottom = surface->height - rect.y - rect.height;
    const int y = std::max(0, std::min(bottom, top));
    rect.height = std::max(0, std::max(bottom, top) - y);
    rect.y = y;
}

// Returns the largest rectangle with the proportions a:b, centred in an area of c by d. A zero a
// or b yields an empty rectangle, which also keeps the divisions below from dividing by zero.
RectInt FitRectKeepAspect(int a, int b, int c, int d)
{
    if (a == 0 || b == 0)
        return RectInt{0, 0, 0, 0};
    int width, height;
    // Compares a/b with c/d by cross-multiplying, in 64 bits so that large sizes do not overflow.
    // For 4:3 in 1920x1080, 4320 < 5760, so the height is filled, the width becomes 1440 and x
    // becomes 240.
    if ((int64_t)a * d < (int64_t)b * c)
    {
        width = (int)((int64_t)a * d / b);
        height = d;
    }
    else
    {
        width = c;
        height = (int)((int64_t)b * c / a);
    }
    return RectInt{(c - width) / 2, (d - height) / 2, width, height};
}

// Tries the candidates of the requested row from left to right and returns the first that the
// callback accepts. A depthFormat other than 1 or 2 returns 0.
int GetSupportedDepthStencilFormat(int depthFormat, bool (*isSupported)(int))
{
    // The row is chosen by depthFormat and the order is the preference. Row 0 is never read, and
    // row 2 repeats its last entry to fill the three columns.
    static const int candidates[3][3] = {{0, 0, 0}, {90, 92, 94}, {92, 94, 94}};
    if (depthFormat <= 0 || depthFormat > 2)
        return 0;
    for (int format : candidates[depthFormat])
        if (isSupported != nullptr && isSupported(format))
            return format;
    // With no callback, or when it accepts nothing, the last candidate is returned anyway, so a
    // nonzero result does not prove support.
    return candidates[depthFormat][2];
}

// Both surface kinds are checked before any member changes, so a rejected setup leaves the
// previous targets and the recorded face, mip and slice in place. Null colour slots and a null
// depth surface are accepted.
void GfxDevice::SetRenderTargets(const RenderTargetSetup& setup)
{
    for (int i = 0; i < setup.colorCount && i < 8; ++i)
    {
        if (setup.color[i] != nullptr && !setup.color[i]->colorSurface)
        {
            ErrorString("SetRenderTargets: Cannot set a depth surface as a color render target");
            return;
        }
    }
    if (setup.depth != nullptr && setup.depth->colorSurface)
    {
        ErrorString("SetRenderTargets: Cannot set a color surface as a depth render target");
        return;
    }
    m_ActiveCubeFace = setup.cubemapFace;
    m_ActiveMipLevel = setup.mipLevel;
    m_ActiveDepthSlice = setup.depthSlice;
    m_StateDirty = true;
    SetRenderTargetsImpl(setup);
}

// Every check returns before m_RenderPass or m_CurrentSubPass is touched, so a rejected setup
// starts nothing. The Impl functions index the attachments without further checks and rely on the
// ranges proved here.
void GfxDevice::BeginRenderPass(const RenderPassSetup& setup)
{
    if (setup.attachments.empty())
    {
        ErrorString("BeginRenderPass: No attachments specified");
        return;
    }
    if (setup.subPasses.empty())
    {
        ErrorString("BeginRenderPass: No subpasses specified");
        return;
    }
    int refWidth = 0, refHeight = 0, refSamples = 0;
    for (size_t i = 0; i < setup.attachments.size(); ++i)
    {
        const RenderSurfaceBase* s = setup.attachments[i].surface;
        if (s == nullptr)
        {
            ErrorString("BeginRenderPass: Attachment surface == NULL");
            return;
        }
        // The reference size comes from the first attachment whose width and height are both
        // nonzero. Sizes 0x0, 256x256, 0x0, 256x256 therefore pass, and the sample counts of
        // zero-sized attachments are not compared.
        if (i == 0 || refWidth == 0 || refHeight == 0)
        {
            refWidth = s->width;
            refHeight = s->height;
            refSamples = s->samples;
            continue;
        }
        if (s->width == 0 || s->height == 0)
            continue;
        if (s->width != refWidth || s->height != refHeight)
        {
            ErrorStringFormat("BeginRenderPass: Attachment resolutions must match: (%dx%d) vs (%dx%d) in attachment %d", refWidth, refHeight, s->width, s->height, (int)i);
            return;
        }
        if (s->samples != refSamples)
        {
            ErrorString("BeginRenderPass: Attachment AA sample counts must match");
            return;
        }
    }
    const int count = (int)setup.attachments.size();
    // A negative index means that the pass has no depth attachment, so only the upper bound is an
    // error.
    if (setup.depthAttachment >= count)
    {
        ErrorStringFormat("BeginRenderPass: Depth attachment index %d outside the %d attachments", setup.depthAttachment, count);
        return;
    }
    if (setup.depthAttachment >= 0 && setup.attachments[setup.depthAttachment].surface->colorSurface)
    {
        ErrorString("BeginRenderPass: Cannot use color surface as depth attachment");
        return;
    }
    for (const SubPassDesc& sub : setup.subPasses)
    {
        for (int index : sub.colorAttachments)
        {
            if (index < 0 || index >= count)
            {
                ErrorStringFormat("BeginRenderPass: Color attachment index %d outside the %d attachments", index, count);
                return;
            }
            if (!setup.attachments[index].surface->colorSurface)
            {
                ErrorString("BeginRenderPass: Cannot use depth surface as color attachment");
                return;
            }
        }
        // Inputs are checked for range only, since both colour and depth surfaces may be read as
        // inputs.
        for (int index : sub.inputAttachments)
        {
            if (index < 0 || index >= count)
            {
                ErrorStringFormat("BeginRenderPass: Input attachment index %d outside the %d attachments", index, count);
                return;
            }
        }
    }
    // The setup may be the stored one itself, in which case there is nothing to copy.
    if (&setup != &m_RenderPass)
        m_RenderPass = setup;
    // Must be set before the Impl call, because NextSubPassImpl, which it ends with, reads this
    // index to find the first subpass.
    m_CurrentSubPass = 0;
    BeginRenderPassImpl(m_RenderPass);
}

void GfxDevice::NextSubPass()
{
    if (m_CurrentSubPass < 0)
    {
        ErrorString("NextSubPass: Not inside a renderpass");
        return;
    }
    // With three subpasses the last valid index is 2, so a call made at index 2 is refused and the
    // pass stays there until EndRenderPass.
    if (m_CurrentSubPass + 1 >= (int)m_RenderPass.subPasses.size())
    {
        ErrorString("NextSubPass: Already at the last subpass");
        return;
    }
    ++m_CurrentSubPass;
    NextSubPassImpl();
}

// May be called before the last subpass has been reached. The index is reset only after the Impl
// call, and from then on NextSubPass and a second EndRenderPass report an error.
void GfxDevice::EndRenderPass()
{
    if (m_CurrentSubPass < 0)
    {
        ErrorString("EndRenderPass: Not inside a renderpass");
        return;
    }
    EndRenderPassImpl();
    m_CurrentSubPass = -1;
}

// Translates the actions given for the whole pass into actions for each subpass, since each
// subpass is bound as a separate set of render targets.
void GfxDevice::BeginRenderPassImpl(const RenderPassSetup& setup)
{
    const int attachmentCount = (int)setup.attachments.size();
    const int subPassCount = (int)setup.subPasses.size();
    // The large start value of firstUse lets std::min pick the earliest subpass that writes the
    // attachment.
    std::vector<int> firstUse(attachmentCount, 0x7FFFFFF), lastUse(attachmentCount, 0);
    std::vector<bool> usedAsInput(attachmentCount, false);
    if (setup.depthAttachment >= 0)
    {
        // Depth is bound in every subpass of the pass, so it counts as used from subpass 0 on.
        firstUse[setup.depthAttachment] = 0;
        lastUse[setup.depthAttachment] = subPassCount - 1;
    }
    for (int i = 0; i < subPassCount; ++i)
    {
        for (int a : setup.subPasses[i].inputAttachments)
            usedAsInput[a] = true;
        for (int a : setup.subPasses[i].colorAttachments)
        {
            firstUse[a] = std::min(firstUse[a], i);
            lastUse[a] = std::max(lastUse[a], i);
        }
    }
    // Clear and DontCare hold only for the first use; later subpasses must load, or they would
    // lose what earlier ones drew. An attachment cleared and used in subpasses 0 and 2 gets Clear
    // in 0 and Load in 2.
    auto loadFor = [&](int a, int i) {
        const int load = setup.attachments[a].loadAction;
        return (load == kLoadActionClear || load == kLoadActionDontCare) && firstUse[a] < i ? (int)kLoadActionLoad : load;
    };
    auto storeFor = [&](int a, int i) {
        const int store = setup.attachments[a].storeAction;
        // Resolving waits for EndRenderPassImpl, so the multisampled contents have to be stored
        // until then.
        if (store == kStoreActionResolve || store == kStoreActionStoreAndResolve)
            return (int)kStoreActionStore;
        if (store == kStoreActionDontCare)
            return !usedAsInput[a] && firstUse[a] >= i ? (int)kStoreActionDontCare : (int)kStoreActionStore;
        return store;
    };
    m_SubPassActions.assign(subPassCount, SubPassActions());
    for (int i = 0; i < subPassCount; ++i)
    {
        SubPassActions& actions = m_SubPassActions[i];
        for (int a : setup.subPasses[i].colorAttachments)
        {
            // Pushed in the order of the subpass's colorAttachments, so entry j here belongs to
            // colour slot j in NextSubPassImpl.
            actions.colorLoad.push_back(loadFor(a, i));
            actions.colorStore.push_back(storeFor(a, i));
        }
        if (setup.depthAttachment >= 0)
        {
            actions.depthLoad = loadFor(setup.depthAttachment, i);
            actions.depthStore = storeFor(setup.depthAttachment, i);
        }
    }
    NextSubPassImpl();
}

void GfxDevice::NextSubPassImpl()
{
    const int s = m_CurrentSubPass;
    const SubPassDesc& sub = m_RenderPass.subPasses[s];
    const SubPassActions& actions = m_SubPassActions[s];
    RenderTargetSetup setup;
    // Zeroing leaves unused colour slots and a missing depth surface null, which SetRenderTargets
    // accepts.
    memset(&setup, 0, sizeof(setup));
    setup.flags = 32;
    setup.colorCount = std::min((int)sub.colorAttachments.size(), 8);
    bool clearColor = false, clearDepth = false;
    ColorRGBAf color(0, 0, 0, 0);
    float depth = 1.0f;
    uint32_t stencil = 0;
    for (int j = 0; j < setup.colorCount; ++j)
    {
        const RenderPassAttachment& a = m_RenderPass.attachments[sub.colorAttachments[j]];
        setup.color[j] = a.surface;
        setup.colorLoadAction[j] = (uint8_t)actions.colorLoad[j];
        setup.colorStoreAction[j] = (uint8_t)actions.colorStore[j];
        if (actions.colorLoad[j] == kLoadActionClear)
        {
            clearColor = true;
            color = ColorRGBAf(a.clearColor[0], a.clearColor[1], a.clearColor[2], a.clearColor[3]);
        }
        // The setup holds a single face, mip and slice, so they come from the first colour
        // attachment; a subpass without colour keeps zeros.
        if (j == 0)
            UnpackRenderPassTarget(a.packedTarget, &setup.cubemapFace, &setup.mipLevel, &setup.depthSlice);
    }
    if (m_RenderPass.depthAttachment >= 0)
    {
        const RenderPassAttachment& a = m_RenderPass.attachments[m_RenderPass.depthAttachment];
        setup.depth = a.surface;
        setup.depthLoadAction = (uint8_t)actions.depthLoad;
        setup.depthStoreAction = (uint8_t)actions.depthStore;
        if (actions.depthLoad == kLoadActionClear)
        {
            clearDepth = true;
            // A depth attachment reuses the colour fields: the first float is the depth, and the
            // second carries the stencil value as raw integer bits, hence memcpy and not a
            // conversion.
            depth = a.clearColor[0];
            memcpy(&stencil, &a.clearColor[1], 4);
        }
        if (sub.readOnlyDepth)
            setup.flags |= 0x40;
    }
    // Targets are bound before the clear because Clear acts on whatever is bound.
    SetRenderTargets(setup);
    if (clearColor || clearDepth)
        Clear((clearColor ? kGfxClearColor : 0) | (clearDepth ? kGfxClearDepth | kGfxClearStencil : 0), color, depth, (int)stencil);
    for (size_t k = 0; k < sub.inputAttachments.size() && k < 8; ++k)
    {
        const RenderSurfaceBase* surface = m_RenderPass.attachments[sub.inputAttachments[k]].surface;
        SetInputAttachmentTexture((int)k, surface != nullptr ? surface->textureID : 0);
    }
}

// Resolves the attachments that asked for it, after the last subpass has stored them. An
// attachment that cannot be resolved is reported and skipped, and the others still go ahead.
void GfxDevice::EndRenderPassImpl()
{
    for (const RenderPassAttachment& a : m_RenderPass.attachments)
    {
        if (a.storeAction != kStoreActionResolve && a.storeAction != kStoreActionStoreAndResolve)
            continue;
        RenderSurfaceBase* s = a.surface;
        if (s == nullptr || s->resolveSurface == nullptr)
        {
            ErrorString("Error: Attempting to resolve render surface with no resolve target specified.");
            continue;
        }
        if (s->samples <= 1)
        {
            ErrorString("Error: Attempting to resolve a render surface that isn't antialiased.");
            continue;
        }
        if (s->colorSurface)
            ResolveColorSurface(s, s->resolveSurface);
        else
            ResolveDepthIntoTexture(s, s->resolveSurface);
    }
}

// Returns a raw zeroed record whose size depends on the kind; no constructor runs. The caller owns
// it and releases it through DeallocRenderSurface.
RenderSurfaceBase* GfxDevice::AllocRenderSurface(bool color)
{
    const size_t size = GetRenderSurfaceRecordSize(color);
    RenderSurfaceBase* s = static_cast<RenderSurfaceBase*>(ZOLVA_MALLOC_ALIGNED(kMemGfxDevice, size, 16));
    memset((void*)s, 0, size);
    s->samples = 1;
    s->colorSurface = color ? 1 : 0;
    return s;
}

void GfxDevice::DeallocRenderSurface(RenderSurfaceBase* surface)
{
    ZOLVA_FREE(kMemGfxDevice, surface);
}

// Copies the bytes of the record, pointers included, not what they point to. The size follows the
// source's kind, so the destination must have been allocated for the same kind.
void GfxDevice::CopyRenderSurface(RenderSurfaceBase* destination, const RenderSurfaceBase* source)
{
    memcpy((void*)destination, source, GetRenderSurfaceRecordSize(source->colorSurface != 0));
}

RenderSurfaceBase* GfxDevice::CreateRenderColorSurface(TextureID texture, int width, int height, int samples, int depth, int dimension, int format, uint32_t flags)
{
    RenderSurfaceBase* s = AllocRenderSurface(true);
    s->textureID = texture;
    s->width = width;
    s->height = height;
    s->samples = samples;
    s->depth = depth;
    s->flags = flags;
    s->dimension = dimension;
    s->backBuffer = 0;
    if ((flags & kSurfaceCreateMemoryless) && SupportsMemorylessSurfaces())
        s->storeAction = kStoreActionDontCare;
    // A failed platform creation still returns a record, marked with kSurfaceCreateNoTextures;
    // callers must test the flag, not the pointer. The registration below depends on that flag and
    // so has to come after this call.
    if (!CreateColorRenderSurfacePlatform(s, format))
        s->flags |= kSurfaceCreateNoTextures;
    if ((s->flags & (kSurfaceCreateNoTextures | kSurfaceCreateDynamicScale)) == kSurfaceCreateDynamicScale)
        GetRenderSurfaceScaleManager().RegisterSurface(s);
    s->loadAction = kLoadActionDontCare;
    return s;
}

RenderSurfaceBase* GfxDevice::CreateRenderDepthSurface(TextureID texture, int width, int height, int samples, int depth, int dimension, int depthFormat, uint32_t flags)
{
    RenderSurfaceBase* s = AllocRenderSurface(false);
    s->textureID = texture;
    s->width = width;
    s->height = height;
    s->samples = samples;
    s->depth = depth;
    s->flags = flags;
    s->dimension = dimension;
    if ((flags & kSurfaceCreateMemoryless) && SupportsMemorylessSurfaces())
        s->storeAction = kStoreActionDontCare;
    if (!CreateDepthRenderSurfacePlatform(s, depthFormat))
        s->flags |= kSurfaceCreateNoTextures;
    if (IsScaledSurface(s))
        GetRenderSurfaceScaleManager().RegisterSurface(s);
    s->loadAction = kLoadActionDontCare;
    return s;
}

// Dynamically scaled surfaces with their own storage (a depth surface only with a depth buffer)
// are the ones the scale manager keeps.
bool GfxDevice::IsScaledSurface(const RenderSurfaceBase* s)
{
    return (s->flags & (kSurfaceCreateNoTextures | kSurfaceCreateDynamicScale)) == kSurfaceCreateDynamicScale &&
           (s->colorSurface || !(s->flags & kSurfaceCreateNoDepth));
}

// The clone takes over every field of the source except the texture. A null source gives null.
RenderSurfaceBase* GfxDevice::CloneRenderSurface(TextureID texture, const RenderSurfaceBase* source)
{
    if (source == nullptr)
        return nullptr;
    RenderSurfaceBase* s = AllocRenderSurface(source->colorSurface != 0);
    CopyRenderSurface(s, source);
    // The copied record still names the source's texture, so that id is saved before it is
    // overwritten and handed to SetRenderSurfaceTexture.
    const TextureID previous = s->textureID;
    s->textureID = texture;
    SetRenderSurfaceTexture(s, previous);
    if (IsScaledSurface(s))
        GetRenderSurfaceScaleManager().RegisterSurface(s);
    return s;
}

// Null and back buffer surfaces are ignored and the caller's pointer is kept. Otherwise that
// pointer is cleared, but any other copy of it is left dangling.
void GfxDevice::DestroyRenderSurface(RenderSurfaceBase*& surface)
{
    if (surface == nullptr || surface->backBuffer)
        return;
    // No pending asynchronous device command may still use the surface.
    FinishAsyncJobsOnMainDevice();
    // Uses the same test as registration and must run before the record is freed, or the scale
    // manager would keep a dead pointer.
    if (IsScaledSurface(surface))
        GetRenderSurfaceScaleManager().UnregisterSurface(surface, false);
    DestroyRenderSurfacePlatform(surface);
    DeallocRenderSurface(surface);
    surface = nullptr;
}

// Copies the given surfaces into records owned by the device; a null argument leaves that side
// unchanged. Each record is allocated once and then overwritten, so its address stays the same
// across calls.
void GfxDevice::SetBackBufferColorDepthSurface(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    if (color != nullptr)
    {
        if (m_BackBufferColor == nullptr)
            m_BackBufferColor = GfxDevice::AllocRenderSurface(true);
        CopyRenderSurface(m_BackBufferColor, color);
        // Set after the copy, which would overwrite it. The mark makes DestroyRenderSurface ignore
        // this record.
        m_BackBufferColor->backBuffer = 1;
    }
    if (depth != nullptr)
    {
        if (m_BackBufferDepth == nullptr)
            m_BackBufferDepth = GfxDevice::AllocRenderSurface(false);
        CopyRenderSurface(m_BackBufferDepth, depth);
        m_BackBufferDepth->backBuffer = 1;
    }
}
