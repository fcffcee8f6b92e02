// Frames, command buffers, encoders and render passes of the Metal device, and the frame
// operations (present, flush, finish). Passes begin lazily: setting targets only records them,
// so a clear right after becomes the pass's load action.

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/GraphicsCaps.h"

#include <algorithm>
#include <cstring>

namespace
{
const GraphicsCaps::MetalCaps& FrameMetalCaps() { return GetGraphicsCaps().metal; }
// A null surface counts as not storing its samples, so callers may pass an empty target slot
// straight in.
bool FrameStoresMultisampled(const RenderSurfaceMetal* s) { return s != nullptr && (s->storeFlags & kMetalStoreFlagStoreMultisampled) != 0; }

// Values other than clear and don't-care fall through to load, so an unexpected hint keeps the old
// contents instead of losing them.
uint32_t FrameLoadAction(int engineLoad)
{
    return engineLoad == kMetalEngineClear ? mtl::LoadActionClear : engineLoad == kMetalEngineDontCareLoad ? mtl::LoadActionDontCare : mtl::LoadActionLoad;
}

// Level, slice and depth plane of an attachment from the target's mip, face and slice.
template<class Attachment>
void FrameSetLevelAndSlice(Attachment& a, const RenderSurfaceMetal& surface, const std::shared_ptr<mtl::Texture>& texture, int mip, int face, int slice)
{
    // The mip is clamped to the levels the texture has: asking for mip 9 of a texture with 4
    // levels attaches level 3. Without a texture the level is 0.
    a.level = texture ? (uint32_t)std::clamp(mip, 0, (int)texture->mipmapLevelCount() - 1) : 0;
    a.slice = 0;
    a.depthPlane = 0;
    // The surface's dimension decides which index counts: 5 and 6 use the slice, 3 uses it as a
    // depth plane, and 4 uses the face, held to 0..5. A face of -1, as BeginFrame sets it,
    // therefore becomes 0. Other dimensions ignore both values and stay at slice 0.
    switch (surface.dimension)
    {
        case 5: case 6: a.slice = (uint32_t)std::max(slice, 0); break;
        case 3: a.depthPlane = (uint32_t)std::max(slice, 0); break;
        case 4: a.slice = (uint32_t)std::clamp(face, 0, 5); break;
        default: break;
    }
}
}

// Turns an engine store action into a Metal one, given what the attachment and the GPU can do.
// BeginRenderPass calls it when store actions are fixed up front, EndRenderEncoder when they are
// deferred, so both paths follow the same rules.
uint32_t MetalStoreActionFor(int engineStoreAction, uint32_t storeFlags, bool hasResolveTexture, bool storeAndResolve)
{
    int index;
    // With a resolve texture, a plain store becomes index 2 and keeps the samples too if the GPU
    // can store and resolve in one pass; don't-care becomes index 1, which drops the samples but
    // still writes the resolve. Without a resolve texture there is nothing to resolve into, so
    // both resolving actions become a plain store.
    if (hasResolveTexture)
        index = engineStoreAction == kMetalEngineStore ? 2 : engineStoreAction == kMetalEngineDontCareStore ? 1 : engineStoreAction;
    else
        index = (engineStoreAction == kMetalEngineResolve || engineStoreAction == kMetalEngineStoreAndResolve) ? 0 : engineStoreAction;
    // This overrides the index worked out above, even for don't-care: a surface flagged to keep
    // its samples is stored whenever the GPU can't store and resolve together.
    if ((storeFlags & kMetalStoreFlagStoreMultisampled) && !storeAndResolve)
        return mtl::StoreActionStore;
    switch (index)
    {
        case 0: return mtl::StoreActionStore;
        case 1: return mtl::StoreActionMultisampleResolve;
        case 2: return storeAndResolve ? mtl::StoreActionStoreAndMultisampleResolve : mtl::StoreActionMultisampleResolve;
        default: return mtl::StoreActionDontCare;
    }
}

// ---- MetalContext --------------------------------------------------------------------------------

void MetalContext::AcquireCommandBuffer()
{
    // Makes sure a frame command buffer is open, on the shell's queue if the hook supplies one,
    // else on the queue in use, else on a new one. It can be called repeatedly: with a buffer open
    // and the queue unchanged it does nothing. Without a queue or device frameCommandBuffer stays
    // null, which callers have to check.
    std::shared_ptr<mtl::CommandQueue> q = queue;
    const MetalShellHooks& hooks = GetMetalShellHooks();
    if (hooks.getCommandQueue)
        if (std::shared_ptr<mtl::CommandQueue> shell = hooks.getCommandQueue())
            q = shell;
    if (!q)
        if (mtl::Device* d = GetMetalDeviceObject())
            q = d->newCommandQueue();
    // When the queue changes, the open buffer belongs to the old one, so it is committed there
    // first. The commit resets frameCommandBuffer, and that lets the code below open a new buffer
    // on the new queue.
    if (queue && frameCommandBuffer && q != queue)
    {
        if (device != nullptr)
            device->InvalidateState();
        CommitCommandBuffer(kMetalCommitNoWait);
    }
    queue = q;
    if (!frameCommandBuffer && queue)
    {
        frameCommandBuffer = queue->commandBuffer();
        // The shell is told of the new buffer here, and CommitCommandBuffer passes it null again,
        // so it doesn't hold on to a buffer that has already been committed.
        if (hooks.setCurrentCommandBuffer)
            hooks.setCurrentCommandBuffer(frameCommandBuffer);
    }
}

// Submits the pre-pass buffer and then the frame buffer, waiting on both as waitMode asks. The
// render encoder must be closed before the call, because Metal rejects a commit while an encoder
// is open; flush, finish and present call EndRenderPass first for that reason. Only the compute
// encoder is closed here.
void MetalContext::CommitCommandBuffer(int waitMode)
{
    // With no frame buffer nothing at all is submitted; a pre-pass buffer that is already open
    // stays open until a commit that has a frame buffer.
    if (!frameCommandBuffer)
        return;
    EndComputeEncoder();
    // The frame's uniform blocks and scratch data now belong to the GPU.
    uniforms.MarkBoundSlotsForRebind();
    uniforms.EndFrame();
    if (GfxDeviceMetal* main = GetMetalDevice())
        main->ScratchBuffer(0).MarkSubmitted();
    auto wait = [waitMode](mtl::CommandBuffer& b) {
        if (waitMode == kMetalCommitWaitCompleted)
            b.waitUntilCompleted();
        else if (waitMode == kMetalCommitWaitScheduled)
            b.waitUntilScheduled();
    };
    // The pre-pass buffer took its place in the queue when GetComputeEncoder created it, while the
    // frame buffer is enqueued just below. That order makes compute results available to the
    // frame's draws.
    if (prePassCommandBuffer)
    {
        prePassCommandBuffer->commit();
        wait(*prePassCommandBuffer);
    }
    frameCommandBuffer->enqueue();
    frameCommandBuffer->commit();
    wait(*frameCommandBuffer);
    prePassCommandBuffer.reset();
    frameCommandBuffer.reset();
    const MetalShellHooks& hooks = GetMetalShellHooks();
    if (hooks.setCurrentCommandBuffer)
        hooks.setCurrentCommandBuffer(nullptr);
}

void MetalContext::BeginRenderEncoder(const mtl::RenderPassDescriptor& descriptor, bool parallel)
{
    // The context keeps its own copy of the descriptor, since EndRenderEncoder later has to know
    // which attachments were begun with an unknown store action.
    openRenderPass = std::make_unique<mtl::RenderPassDescriptor>(descriptor);
    hasDrawable = false;
    // The pass counts as drawing to the drawable when color attachment 0 is the back buffer's
    // current main texture. The drawable must have been acquired before this comparison, which
    // BeginRenderPass does while building the attachments.
    if (GfxDeviceMetal* main = GetMetalDevice())
        hasDrawable = descriptor.colorAttachments[0].texture && descriptor.colorAttachments[0].texture == main->BackBufferColorRecord().mainTexture;
    AcquireCommandBuffer();
    if (!frameCommandBuffer)
        return;
    // Parallel encoding is not used: the pass always records on one encoder.
    parallelMode = false;
    (void)parallel;
    renderEncoder = frameCommandBuffer->renderCommandEncoderWithDescriptor(descriptor);
    renderPassOpen = renderEncoder != nullptr;
}

void MetalContext::EndRenderEncoder()
{
    // With deferred store actions, attachments begin as Unknown and Metal requires a real action
    // before encoding ends. Choosing it this late lets a DiscardContents call made during the pass
    // still take effect. The choice reads activeRenderTarget, so the targets must not be replaced
    // until the pass has ended.
    if (renderEncoder && openRenderPass && FrameMetalCaps().deferredStoreActions)
    {
        const bool storeAndResolve = FrameMetalCaps().storeAndResolve;
        const RenderTargetSetup& rt = activeRenderTarget;
        for (int i = 0; i < rt.colorCount && i < 8; ++i)
        {
            const mtl::RenderPassColorAttachmentDescriptor& a = openRenderPass->colorAttachments[i];
            if (!a.texture || a.storeAction != mtl::StoreActionUnknown)
                continue;
            const auto* s = static_cast<const RenderSurfaceMetal*>(rt.color[i]);
            renderEncoder->setColorStoreAction(MetalStoreActionFor(rt.colorStoreAction[i], s ? s->storeFlags : 0, a.resolveTexture != nullptr, storeAndResolve), i);
        }
        const bool depthDontCare = rt.depthStoreAction == kMetalEngineDontCareStore;
        // The resolve is tested before don't-care because BeginRenderPass sets don't-care for
        // every multisampled depth buffer. In the other order a depth resolve would never be
        // chosen.
        if (openRenderPass->depthAttachment.texture && openRenderPass->depthAttachment.storeAction == mtl::StoreActionUnknown)
            renderEncoder->setDepthStoreAction(openRenderPass->depthAttachment.resolveTexture ? mtl::StoreActionMultisampleResolve
                                               : depthDontCare                              ? mtl::StoreActionDontCare
                                                                                            : mtl::StoreActionStore);
        if (openRenderPass->stencilAttachment.texture && openRenderPass->stencilAttachment.storeAction == mtl::StoreActionUnknown)
            renderEncoder->setStencilStoreAction(depthDontCare ? mtl::StoreActionDontCare : mtl::StoreActionStore);
    }
    openRenderPass.reset();
    if (renderEncoder)
        renderEncoder->endEncoding();
    renderEncoder.reset();
    renderPassOpen = false;
    // The callback also runs when there was no encoder to end. By then the pass is marked closed,
    // so it sees no open render encoder.
    if (endOfPassCallback)
        endOfPassCallback(endOfPassUserData);
}

// Compute work goes into a separate buffer that runs ahead of the frame buffer. A dispatch
// recorded between two draws of a frame therefore executes before both, and can't read what the
// first one rendered. The result is null while no queue has been set.
mtl::ComputeCommandEncoder* MetalContext::GetComputeEncoder()
{
    if (computeEncoder)
        return computeEncoder.get();
    if (!prePassCommandBuffer && queue)
    {
        // Enqueued now, so it runs before the frame's buffer, which is enqueued at commit.
        prePassCommandBuffer = queue->commandBuffer();
        prePassCommandBuffer->enqueue();
    }
    OpenComputeEncoder(prePassCommandBuffer);
    return computeEncoder.get();
}

void MetalContext::OpenComputeEncoder(const std::shared_ptr<mtl::CommandBuffer>& commandBuffer)
{
    if (!computeEncoder && commandBuffer)
        computeEncoder = commandBuffer->computeCommandEncoder();
}

void MetalContext::EndComputeEncoder()
{
    if (computeEncoder)
        computeEncoder->endEncoding();
    computeEncoder.reset();
}

// Blits are recorded in the frame buffer itself, in order with its passes. Metal allows one open
// encoder per command buffer, so the render pass has to be ended first, and the caller must call
// endEncoding on the encoder it gets.
std::shared_ptr<mtl::BlitCommandEncoder> MetalContext::GetBlitEncoder()
{
    AcquireCommandBuffer();
    return frameCommandBuffer ? frameCommandBuffer->blitCommandEncoder() : nullptr;
}

void AcquirePendingDrawable(RenderSurfaceMetal& s)
{
    // A non-null displaySurface marks a drawable still to be fetched. It is cleared at the end
    // even if the hook returned nothing, so there is one attempt per request and the old texture
    // stays in place on failure.
    if (s.displaySurface == nullptr)
        return;
    const MetalShellHooks& hooks = GetMetalShellHooks();
    std::shared_ptr<mtl::Texture> drawable = hooks.acquireDrawable ? hooks.acquireDrawable(s.displaySurface) : nullptr;
    if (drawable)
    {
        // A color surface with a second texture renders into its main texture and resolves into
        // the second, so there the drawable becomes the resolve target. Otherwise it is rendered
        // to directly.
        if (s.secondTexture)
            s.secondTexture = drawable;
        else
            s.mainTexture = drawable;
    }
    s.displaySurface = nullptr;
}

// ---- Targets and passes ------------------------------------------------------------------------------

RenderSurfaceBase* GfxDeviceMetalBase::GetActiveRenderColorSurface(int index) const
{
    return index >= 0 && index < 8 && index < m_Context.activeRenderTarget.colorCount ? m_Context.activeRenderTarget.color[index] : nullptr;
}

RectInt GfxDeviceMetalBase::ActiveTargetRect() const
{
    const RenderTargetSetup& rt = m_Context.activeRenderTarget;
    const RenderSurfaceBase* c = rt.color[0];
    if (c == nullptr)
        return {0, 0, 0, 0};
    // The size follows the mip and never drops below 1: width 1024 at mip 3 gives 128, while width
    // 4 at mip 3 would shift to 0 and gives 1. A negative mip counts as 0, because shifting by a
    // negative amount is undefined.
    return {0, 0, std::max(1, c->width >> std::max(0, rt.mipLevel)), std::max(1, c->height >> std::max(0, rt.mipLevel))};
}

// Records the targets, their full-size viewport and scissor, and the clear values, without opening
// a pass. BeginRenderPass uses the clear values for attachments whose load action is clear.
void GfxDeviceMetalBase::SetRenderTargetsInternal(const RenderTargetSetup& setup, const float (*clearColors)[4], const float* depthStencilClear)
{
    if (FrameMetalCaps().oldGPU)
        ClearStoreFlagsOnTargetChange(m_Context.activeRenderTarget, setup, false);
    // The old pass must end before activeRenderTarget is overwritten, since its store actions and
    // mipmap generation are read from there. The return to the back buffer that false asks for is
    // replaced by the next line.
    EndRenderPass(false);
    m_Context.activeRenderTarget = setup;
    const RectInt r = ActiveTargetRect();
    m_Context.viewport = r;
    m_Context.scissor = r;
    m_Viewport = r;
    m_ScissorRect = r;
    if (clearColors != nullptr)
        for (int i = 0; i < setup.colorCount && i < 8; ++i)
            std::memcpy(m_Context.clearColors[i], clearColors[i], sizeof(m_Context.clearColors[i]));
    else
        std::memset(m_Context.clearColors, 0, sizeof(m_Context.clearColors));
    if (depthStencilClear != nullptr)
    {
        m_Context.depthClear = depthStencilClear[0];
        // The stencil value travels as raw bits in the second float, so it is copied bytewise;
        // converting the float as a number would give a different value.
        std::memcpy(&m_Context.stencilClear, &depthStencilClear[1], 4);
    }
    else
    {
        m_Context.depthClear = 0.0f;
        m_Context.stencilClear = 0;
    }
}

// Builds the pass descriptor from the recorded targets and opens the encoder. A bit in clearFlags
// overrides the recorded load action and clear value of its kind; without it the recorded ones
// apply. Afterwards it sends again what a new encoder lacks: bindings, viewport and scissor.
void GfxDeviceMetalBase::BeginRenderPass(uint32_t clearFlags, const ColorRGBAf& color, int stencil, float depth)
{
    const GraphicsCaps::MetalCaps& caps = FrameMetalCaps();
    const bool deferred = caps.deferredStoreActions;
    const bool storeAndResolve = caps.storeAndResolve;
    RenderTargetSetup& rt = m_Context.activeRenderTarget;
    MTLRenderPassDescriptor pass;

    for (int i = 0; i < rt.colorCount && i < 8; ++i)
    {
        auto* s = static_cast<RenderSurfaceMetal*>(rt.color[i]);
        if (s == nullptr)
            continue;
        // The drawable is taken only now, when the pass needs it.
        AcquirePendingDrawable(*s);
        // A surface still without a texture, for example because no drawable came, is left out of
        // the pass, though it still counts in the layout key below.
        if (!s->mainTexture)
            continue;
        MTLRenderPassColorAttachmentDescriptor a;
        std::shared_ptr<mtl::Texture> texture = s->mainTexture;
        std::shared_ptr<mtl::Texture> resolve;
        if (s->samples >= 2)
        {
            // A separate resolve surface with a texture id takes precedence and is looked up in
            // the texture table. Otherwise the surface's own second texture is used, unless the
            // surface was created with the no-resolve flag.
            if (s->resolveSurface != nullptr && s->resolveSurface != s && s->resolveSurface->textureID != 0)
            {
                if (MetalTextureEntry* e = GetMetalTextureEntry(s->resolveSurface->textureID))
                    resolve = e->texture;
            }
            else if (!(s->flags & kSurfaceCreateNoResolve))
                resolve = s->secondTexture;
            // When the samples should be kept but the GPU can't store and resolve together, the
            // pass renders straight into the single-sampled resolve texture. Depth and stencil
            // switch to their resolved textures under the same condition, and the layout key
            // reports 1 sample, because the attachments of a Metal pass must agree on the sample
            // count.
            if (FrameStoresMultisampled(s) && !storeAndResolve && resolve)
            {
                texture = resolve;
                resolve.reset();
            }
        }
        a.texture = texture;
        FrameSetLevelAndSlice(a, *s, texture, rt.mipLevel, rt.cubemapFace, rt.depthSlice);
        const float* c = (clearFlags & kGfxClearColor) ? &color.r : m_Context.clearColors[i];
        a.clearColor = mtl::ClearColor{c[0], c[1], c[2], c[3]};
        a.loadAction = (clearFlags & kGfxClearColor) ? mtl::LoadActionClear : FrameLoadAction(rt.colorLoadAction[i]);
        a.storeAction = deferred ? mtl::StoreActionUnknown : MetalStoreActionFor(rt.colorStoreAction[i], s->storeFlags, resolve != nullptr, storeAndResolve);
        a.resolveTexture = resolve;
        pass.colorAttachments[i] = a;
    }

    if (auto* d = static_cast<RenderSurfaceMetal*>(rt.depth))
    {
        const bool storeMs = FrameStoresMultisampled(d);
        if (d->samples > 1 && storeMs && !storeAndResolve && !d->resolvedDepthTexture)
            CreateResolvedDepthTextures(*d, d->depthFormat != 0 ? d->depthFormat : m_DefaultDepthFormat);
        if (d->samples > 1)
        {
            // A multisampled depth buffer is never stored.
            d->storeAction = kMetalEngineDontCareStore;
            // Written to the target setup as well as the surface, since EndRenderEncoder takes its
            // deferred depth action from the setup.
            rt.depthStoreAction = kMetalEngineDontCareStore;
        }
        const bool useResolved = storeMs && !storeAndResolve;
        const bool dontStore = rt.depthStoreAction == kMetalEngineDontCareStore;
        if (d->mainTexture)
        {
            MTLRenderPassDepthAttachmentDescriptor a;
            a.texture = useResolved && d->resolvedDepthTexture ? d->resolvedDepthTexture : d->mainTexture;
            FrameSetLevelAndSlice(a, *d, a.texture, rt.mipLevel, rt.cubemapFace, rt.depthSlice);
            // Depth is stored reversed.
            if (clearFlags & kGfxClearDepth)
            {
                // A requested depth of 1.0, the far plane, is therefore cleared to 0.0 in the
                // buffer.
                a.clearDepth = 1.0 - depth;
                a.loadAction = mtl::LoadActionClear;
            }
            else
            {
                a.clearDepth = 1.0 - m_Context.depthClear;
                a.loadAction = FrameLoadAction(rt.depthLoadAction);
            }
            a.storeAction = dontStore ? mtl::StoreActionDontCare : mtl::StoreActionStore;
            if (d->resolvedDepthTexture && !storeMs && caps.multisampleDepthResolve && !storeAndResolve)
            {
                a.storeAction = mtl::StoreActionMultisampleResolve;
                a.resolveTexture = d->resolvedDepthTexture;
            }
            // This replaces just the action. The resolve texture set above stays in the
            // descriptor, and EndRenderEncoder recognizes by it that depth is to be resolved.
            if (deferred)
                a.storeAction = mtl::StoreActionUnknown;
            pass.depthAttachment = a;
        }
        // A depth surface keeps its stencil plane in secondTexture, where a color surface keeps
        // its resolve target. Stencil has no load or store hint of its own and follows the depth
        // ones.
        if (d->secondTexture)
        {
            MTLRenderPassStencilAttachmentDescriptor a;
            a.texture = useResolved && d->resolvedStencilTexture ? d->resolvedStencilTexture : d->secondTexture;
            FrameSetLevelAndSlice(a, *d, a.texture, rt.mipLevel, rt.cubemapFace, rt.depthSlice);
            if (clearFlags & kGfxClearStencil)
            {
                a.clearStencil = (uint32_t)stencil;
                a.loadAction = mtl::LoadActionClear;
            }
            else
            {
                a.clearStencil = m_Context.stencilClear;
                a.loadAction = FrameLoadAction(rt.depthLoadAction);
            }
            a.storeAction = dontStore ? mtl::StoreActionDontCare : mtl::StoreActionStore;
            if (d->resolvedStencilTexture && storeMs && caps.multisampleDepthResolve && !storeAndResolve)
                a.loadAction = mtl::LoadActionClear;
            if (deferred)
                a.storeAction = mtl::StoreActionUnknown;
            pass.stencilAttachment = a;
        }
    }

    // The command buffer comes first because acquiring it may commit the old one after a queue
    // change. Closing the compute encoder makes later compute work open a new encoder, still in
    // the pre-pass buffer.
    m_Context.AcquireCommandBuffer();
    m_Context.EndComputeEncoder();
    m_Context.BeginRenderEncoder(pass, false);
    // A new Metal encoder starts with nothing bound, so the textures are bound again and the
    // cached state is invalidated; otherwise the next draw would skip state it believes is already
    // set.
    if (m_TextureBindings && m_Context.renderEncoder)
        m_TextureBindings->ApplyAllRenderBindings(m_Context.renderEncoder.get());
    InvalidateState();

    // The key describes what a pipeline must match: entries 0 to 7 are color formats, 8 depth, 9
    // stencil, and 10 holds the samples in the low byte and the color count in the high byte. Two
    // targets with 4 samples give 4 + 2 * 256 = 516.
    uint16_t key[11] = {};
    for (int i = 0; i < rt.colorCount && i < 8; ++i)
        key[i] = (uint16_t)GetSurfaceColorPixelFormat(rt.color[i]);
    key[8] = (uint16_t)GetSurfaceDepthPixelFormat(rt.depth);
    key[9] = (uint16_t)GetSurfaceStencilPixelFormat(rt.depth);
    const auto* c0 = static_cast<const RenderSurfaceMetal*>(rt.color[0]);
    const uint8_t samples = c0 == nullptr ? 1 : (FrameStoresMultisampled(c0) && !storeAndResolve) ? 1 : (uint8_t)std::max(1, c0->samples);
    key[10] = (uint16_t)(samples | (uint16_t)(std::min(rt.colorCount, 8) << 8));
    m_Context.renderTargetLayoutId = GetRenderTargetLayoutId(key);

    ApplyViewport();
    // Without a scissor nothing needs sending, because a new encoder's scissor covers the whole
    // target.
    if (m_Context.scissorEnabled)
        ApplyScissor();
}

void GfxDeviceMetalBase::EnsureRenderPass()
{
    // Opens the pass without clear flags, so the load actions and clear values recorded with the
    // targets decide; the color, stencil and depth passed here are unused.
    if (!m_Context.renderPassOpen)
        BeginRenderPass(0, ColorRGBAf{0, 0, 0, 0}, 0, 1.0f);
}

void GfxDeviceMetalBase::EndRenderPass(bool keepTargets)
{
    // Without an open pass this returns at once, and the targets stay as they are even when
    // keepTargets is false.
    if (!m_Context.renderPassOpen)
        return;
    m_Context.EndRenderEncoder();
    RenderTargetSetup& rt = m_Context.activeRenderTarget;
    for (int i = 0; i < rt.colorCount && i < 8; ++i)
    {
        auto* s = static_cast<RenderSurfaceMetal*>(rt.color[i]);
        const uint32_t autoMips = (1u << 1) | (1u << 7);
        // Both flag bits must be set for mipmaps to be generated. It happens after the render
        // encoder has ended, because the blit needs an encoder of its own and the finished
        // contents of the top level.
        if (s != nullptr && s->mainTexture && (s->flags & autoMips) == autoMips)
            if (std::shared_ptr<mtl::BlitCommandEncoder> blit = m_Context.GetBlitEncoder())
            {
                blit->generateMipmapsForTexture(s->mainTexture);
                blit->endEncoding();
            }
    }
    if (!keepTargets)
    {
        rt.color[0] = m_BackBufferColor;
        rt.depth = m_BackBufferDepth;
        rt.colorCount = 1;
        rt.mipLevel = 0;
    }
    // The context's viewport and scissor return to the full target even when the targets are kept;
    // m_Viewport and m_ScissorRect are left alone.
    const RectInt r = ActiveTargetRect();
    m_Context.viewport = r;
    m_Context.scissor = r;
}

uint16_t GfxDeviceMetalBase::GetRenderTargetLayoutId(const uint16_t (&key)[11])
{
    GfxDeviceMetal* main = GetMetalDevice();
    // Layout ids come from the main device's table, so devices that forward here get the same id
    // for the same key. 0xFFFF means there is no id, and the test against this keeps a device from
    // forwarding to itself.
    return main != nullptr && main != this ? main->GetRenderTargetLayoutId(key) : 0xFFFF;
}

uint16_t GfxDeviceMetal::GetRenderTargetLayoutId(const uint16_t (&key)[11])
{
    std::vector<uint16_t> k(key, key + 11);
    auto it = m_LayoutIds.find(k);
    if (it != m_LayoutIds.end())
        return it->second;
    // The id is the key's index in m_LayoutKeys, so it must be taken before the push_back.
    const uint16_t id = (uint16_t)m_LayoutKeys.size();
    if (m_LayoutKeys.size() == m_LayoutKeys.capacity())
        m_LayoutKeys.reserve(m_LayoutKeys.capacity() * 2);
    auto inserted = m_LayoutIds.emplace(std::move(k), id).first;
    // The table points at the key stored inside m_LayoutIds rather than at a copy, so an entry
    // must not be erased while its id can still be looked up.
    m_LayoutKeys.push_back(&inserted->first);
    return id;
}

// ---- Viewport and scissor ----------------------------------------------------------------------------

RectInt GfxDeviceMetalBase::FlippedForActiveTarget(const RectInt& rect) const
{
    RectInt r = rect;
    FlipRectForSurface(m_Context.activeRenderTarget.color[0], r);
    return r;
}

void GfxDeviceMetalBase::ApplyViewport()
{
    // Without an encoder the call has no effect; the value stays in the context and
    // BeginRenderPass sends it when the next pass opens.
    if (!m_Context.renderEncoder)
        return;
    const RectInt& v = m_Context.viewport;
    m_Context.renderEncoder->setViewport(mtl::Viewport{(double)v.x, (double)v.y, (double)v.width, (double)v.height, 0.0, 1.0});
}

void GfxDeviceMetalBase::ApplyScissor()
{
    if (!m_Context.renderEncoder)
        return;
    const RectInt& s = m_Context.scissor;
    // Metal takes unsigned values, so negatives become 0 first: a plain cast would turn -1 into
    // 4294967295.
    m_Context.renderEncoder->setScissorRect(mtl::ScissorRect{(uint32_t)std::max(0, s.x), (uint32_t)std::max(0, s.y), (uint32_t)std::max(0, s.width),
                                                            (uint32_t)std::max(0, s.height)});
}

void GfxDeviceMetalBase::SetViewport(const RectInt& rect)
{
    GfxDevice::SetViewport(rect);
    // In stereo mode 1 the rectangle is kept unflipped and not sent to an open encoder;
    // BeginRenderPass sends it with the next pass.
    if (m_SinglePassStereoMode == 1)
    {
        m_Context.viewport = rect;
        return;
    }
    m_Context.viewport = FlippedForActiveTarget(rect);
    if (m_Context.renderPassOpen)
        ApplyViewport();
}

void GfxDeviceMetalBase::SetScissorRect(const RectInt& rect)
{
    GfxDevice::SetScissorRect(rect);
    // Setting a rectangle also turns the scissor on, so EnableScissor isn't needed first.
    m_Context.scissorEnabled = true;
    m_Context.scissor = FlippedForActiveTarget(rect);
    if (m_Context.renderPassOpen)
        ApplyScissor();
}

void GfxDeviceMetalBase::DisableScissor()
{
    GfxDevice::DisableScissor();
    const RenderSurfaceBase* c = m_Context.activeRenderTarget.color[0];
    m_Context.scissor = {0, 0, c ? c->width : 0, c ? c->height : 0};
    // Metal can't switch the scissor test off, so an open pass gets a rectangle the size of the
    // surface instead. The old flag is read here to skip that when no scissor was on, so it is
    // cleared only afterwards.
    if (m_Context.renderPassOpen && m_Context.scissorEnabled)
        ApplyScissor();
    m_Context.scissorEnabled = false;
}

void GfxDeviceMetalBase::EnableScissor() { m_Context.scissorEnabled = true; }

// Tells the driver the contents are no longer needed. With deferred store actions the changed
// setup still reaches the open pass when it ends; otherwise that pass keeps the action fixed at
// its start, and the change counts for later passes on the same setup.
void GfxDeviceMetalBase::DiscardContents(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    surface->loadAction = kMetalEngineDontCareLoad;
    RenderTargetSetup& rt = m_Context.activeRenderTarget;
    for (int i = 0; i < rt.colorCount && i < 8; ++i)
        if (rt.color[i] == surface)
            rt.colorStoreAction[i] = kMetalEngineDontCareStore;
    if (rt.depth == surface)
        rt.depthStoreAction = kMetalEngineDontCareStore;
}

// ---- Frame cycle ---------------------------------------------------------------------------------

int GfxDeviceMetalBase::GetFrameCounter() const { return GetMetalFrameNumbers().frameCounter.load(std::memory_order_acquire); }

void GfxDeviceMetalBase::BeginFrame()
{
    m_InsideFrame = true;
    m_StateDirty = true;
}

void GfxDeviceMetalBase::EndFrame()
{
    m_InsideFrame = false;
    m_StateDirty = true;
}

// Starts a frame on the given back buffer: counts it, opens a command buffer, records the back
// buffer as a target to be cleared, and moves the scratch and uniform buffers on. With both
// surfaces null the current back buffer stays in use.
void GfxDeviceMetalBase::BeginFrame(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    GetMetalFrameNumbers().frameCounter.fetch_add(1, std::memory_order_seq_cst);
    m_Context.AcquireCommandBuffer();
    if (color != nullptr || depth != nullptr)
        SetBackBufferColorDepthSurface(color != nullptr && color->resolveSurface ? color->resolveSurface : color,
                                       depth != nullptr && depth->resolveSurface ? depth->resolveSurface : depth);
    for (RenderSurfaceBase* b : {m_BackBufferColor, m_BackBufferDepth})
        if (b != nullptr)
        {
            b->loadAction = kMetalEngineClear;
            if (FrameMetalCaps().multisampleDepthResolve)
                static_cast<RenderSurfaceMetal*>(b)->storeFlags = 0;
        }
    RenderTargetSetup setup = {};
    setup.color[0] = m_BackBufferColor;
    setup.depth = m_BackBufferDepth;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    // The hints are copied into the setup before the loop below resets them to load, so the clear
    // applies to this setup and later ones in the frame keep what was drawn.
    setup.colorLoadAction[0] = m_BackBufferColor ? m_BackBufferColor->loadAction : 0;
    setup.depthLoadAction = m_BackBufferDepth ? m_BackBufferDepth->loadAction : 0;
    SetRenderTargets(setup);
    // The hints are used once.
    for (RenderSurfaceBase* b : {m_BackBufferColor, m_BackBufferDepth})
        if (b != nullptr)
            b->loadAction = kMetalEngineLoad;
    if (GfxDeviceMetal* main = GetMetalDevice())
    {
        main->ScratchBuffer(0).AdvanceFrame();
        main->ScratchBuffer(1).AdvanceFrame();
    }
    m_Context.uniforms.NewFrame();
    ReleaseDeferredScratchChunks(GetMetalDeferredScratchChunks(), false);
}

// Commits the frame and limits how many are in flight: one signal is taken here and given back
// when the GPU completes the buffer, so the CPU blocks once it runs too far ahead. Without a main
// device nothing is committed.
void GfxDeviceMetalBase::EndFrameCommit()
{
    GfxDeviceMetal* main = GetMetalDevice();
    if (main == nullptr)
        return;
    LightweightSemaphore& semaphore = main->FrameSemaphore();
    semaphore.WaitForSignal();
    if (m_Context.frameCommandBuffer)
    {
        const int32_t frame = GetMetalFrameNumbers().frameCounter.load(std::memory_order_acquire);
        LightweightSemaphore* s = &semaphore;
        // The handler must be added before the commit. It runs later, so it captures the frame
        // number by value, as the counter will have moved on, and the semaphore by pointer, which
        // must still exist then.
        m_Context.frameCommandBuffer->addCompletedHandler([frame, s](mtl::CommandBuffer&) {
            GetMetalFrameNumbers().completedFrame.store(frame, std::memory_order_release);
            s->Signal();
        });
    }
    else
        semaphore.Signal();
    m_Context.CommitCommandBuffer(kMetalCommitNoWait);
}

// Submits the work so far without waiting and keeps the targets, so drawing can go on in a new
// pass. The next pass or blit opens the new command buffer.
void GfxDeviceMetal::FlushRendering()
{
    EndRenderPass(true);
    m_Context.CommitCommandBuffer(kMetalCommitNoWait);
}

void GfxDeviceMetal::FinishRendering()
{
    // Waits for the GPU: callers free or read what the frame's work used once this returns.
    EndRenderPass(true);
    m_Context.CommitCommandBuffer(kMetalCommitWaitCompleted);
    m_Context.AcquireCommandBuffer();
}

// Ends one frame and starts the next. The shell's hooks run in between, after the commit and
// before BeginFrame opens a new command buffer, so neither hook finds an open one from this
// device.
void GfxDeviceMetal::PresentFrame()
{
    EndRenderPass(false);
    EndFrameCommit();
    const MetalShellHooks& hooks = GetMetalShellHooks();
    if (hooks.endFrameRendering)
        hooks.endFrameRendering();
    if (hooks.startFrameRendering)
        hooks.startFrameRendering();
    BeginFrame(m_BackBufferColor, m_BackBufferDepth);
}

// ---- Other device operations ---------------------------------------------------------------------

void* GfxDeviceMetalBase::GetNativeDevicePointer()
{
    const std::shared_ptr<mtl::Device>& d = GetMetalDeviceObjectRef();
    // The reference handed to the autorelease pool keeps the device alive until the pool drains,
    // so the caller can use the raw pointer that long without owning it.
    if (d)
        mtl::AutoreleasePool::Autorelease(d);
    return d.get();
}

DynamicVBO* GfxDeviceMetalBase::CreateDynamicVBO()
{
    // The new object draws its memory from the main device's scratch buffer 0 and belongs to the
    // caller. Without a main device the result is null.
    GfxDeviceMetal* main = GetMetalDevice();
    return main != nullptr ? new MetalDynamicVBO(main, &main->ScratchBuffer(0)) : nullptr;
}

GfxDeviceMetal* GetRealGfxDeviceMetal()
{
    GfxDevice* real = GetRealGfxDeviceUnchecked();
    // The renderer type is checked before the cast, because the active device may belong to
    // another graphics API; then the result is null.
    return real != nullptr && real->GetRenderer() == kGfxRendererMetal ? static_cast<GfxDeviceMetal*>(real) : nullptr;
}
