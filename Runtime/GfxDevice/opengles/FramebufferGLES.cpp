/*
 * Keeps a cache of GL framebuffers for each context and switches render targets lazily.
 * SetRenderTarget only records the wanted setup; ApplyLoadActions, which ClearTarget also calls,
 * later binds it through ApplyTarget, sends viewport and scissor, and clears or invalidates
 * contents that need no loading. requestedSetup is what the caller wants, currentSetup is what was
 * last applied, and actionsPending says that the request still has to be carried out. Framebuffer
 * objects are not shared between contexts, so a destroyed surface is purged at once from the
 * current context and queued for the others, which catch up in ResetForContext.
 */
#include "Runtime/GfxDevice/opengles/FramebufferGLES.h"

#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/RenderSurfaceGLES.h"
#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"
#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{
// Stands for having no framebuffer. Name 0 alone would mean a default framebuffer, so the owner
// has all bits set, and tests for a usable resolve framebuffer look at the owner as well as the
// name.
const GLNameWithOwner kNoFramebufferGLES = {0, reinterpret_cast<GLContextHandle>(~uintptr_t(0))};

// A placeholder has nothing to attach: it is either missing or was created without textures.
bool IsPlaceholderGLES(const RenderSurfaceBase* s) { return s == nullptr || (s->flags & kSurfaceCreateNoTextures) != 0; }

bool HasStencilPartGLES(const GfxDeviceGLES& device, const RenderSurfaceGLES* s)
{
    const int format = SurfaceFormatGLES(device, s);
    return format == kGraphicsFormatD24S8 || format == kGraphicsFormatD32S8 || format == kGraphicsFormatS8UIntGLES;
}

// Matches the unknown binding that the constructor and DeleteCachedFramebuffer store. It differs
// from kNoFramebufferGLES, whose name is 0.
bool IsUnset(const GLNameWithOwner& fb) { return fb.name == 0xFFFFFFFFu && fb.owner == kGLNoContext; }

// Whether a setup names the surface, by pointer or by its GL objects.
bool SetupReferences(const RenderTargetSetup& setup, const RenderSurfaceGLES& surface)
{
    // Pointers are compared first because the key cannot identify a surface that has no GL
    // objects: zero names match nothing there.
    for (int i = 0; i < setup.colorCount && i < 8; ++i)
        if (setup.color[i] == &surface)
            return true;
    return setup.depth == &surface || BuildFramebufferKey(setup).References(surface);
}

RenderTargetSetup BackBufferSetupGLES(RenderSurfaceGLES* colour, RenderSurfaceGLES* depth)
{
    RenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    setup.color[0] = colour;
    setup.depth = depth;
    setup.colorCount = 1;
    // The memset leaves 0 here, which would select the first cube face; -1 says that no face is
    // chosen. The face is part of the cache key, so setups for the same target must agree on it.
    setup.cubemapFace = -1;
    return setup;
}
}

// ---------------------------------------------------------------------------------------------
// Keys

FramebufferKey BuildFramebufferKey(const RenderTargetSetup& setup)
{
    FramebufferKey key;
    std::memset(&key, 0, sizeof(key));
    const int count = std::max(0, std::min(setup.colorCount, 8));
    // A lone placeholder colour makes a depth-only key with count 0. With more colours,
    // placeholders keep their place, so {placeholder, A} has count 2 and A stays at index 1.
    key.colorCount = count == 1 && IsPlaceholderGLES(setup.color[0]) ? 0 : count;
    for (int i = 0; i < key.colorCount; ++i)
    {
        const RenderSurfaceGLES* c = static_cast<const RenderSurfaceGLES*>(setup.color[i]);
        if (c == nullptr)
            continue;
        key.colorTextureIds[i] = c->textureID;
        key.colorRenderbuffers[i] = c->renderbuffer;
    }
    const RenderSurfaceGLES* d = static_cast<const RenderSurfaceGLES*>(setup.depth);
    if (d != nullptr && !IsPlaceholderGLES(d))
    {
        // A placeholder depth surface leaves hasDepth false, so the key equals that of a setup
        // without depth.
        key.hasDepth = true;
        key.depthTextureId = d->textureID;
        key.depthRenderbuffer = d->renderbuffer;
        key.stencilRenderbuffer = d->stencilRenderbuffer;
    }
    key.mipLevel = setup.mipLevel;
    key.depthSlice = setup.depthSlice;
    key.cubeFace = setup.cubemapFace;
    return key;
}

// Orders keys field by field for the map; two keys of which neither is less share one framebuffer.
// Depth names count only when both keys have depth, and colours only up to colorCount. A new key
// field that changes the attachments has to be compared here too, or different setups would get
// the same framebuffer.
bool FramebufferKey::operator<(const FramebufferKey& o) const
{
    if (colorCount != o.colorCount)
        return colorCount < o.colorCount;
    for (int i = 0; i < colorCount; ++i)
    {
        if (colorTextureIds[i] != o.colorTextureIds[i])
            return colorTextureIds[i] < o.colorTextureIds[i];
        if (colorRenderbuffers[i] != o.colorRenderbuffers[i])
            return colorRenderbuffers[i] < o.colorRenderbuffers[i];
    }
    if (hasDepth != o.hasDepth)
        return hasDepth < o.hasDepth;
    if (hasDepth)
    {
        if (depthRenderbuffer != o.depthRenderbuffer)
            return depthRenderbuffer < o.depthRenderbuffer;
        if (depthTextureId != o.depthTextureId)
            return depthTextureId < o.depthTextureId;
        if (stencilRenderbuffer != o.stencilRenderbuffer)
            return stencilRenderbuffer < o.stencilRenderbuffer;
    }
    if (mipLevel != o.mipLevel)
        return mipLevel < o.mipLevel;
    if (depthSlice != o.depthSlice)
        return depthSlice < o.depthSlice;
    return cubeFace < o.cubeFace;
}

bool FramebufferKey::References(const RenderSurfaceGLES& s) const
{
    // Name 0 means that the surface lacks that object. Without this test it would match every
    // empty slot of a key.
    auto named = [](uint32_t value, uint32_t name) { return name != 0 && value == name; };
    for (int i = 0; i < colorCount; ++i)
        if (named(colorTextureIds[i], s.textureID) || named(colorRenderbuffers[i], s.renderbuffer) ||
            named(colorRenderbuffers[i], s.stencilRenderbuffer))
            return true;
    if (!hasDepth)
        return false;
    for (uint32_t name : {s.textureID, s.renderbuffer, s.stencilRenderbuffer})
        if (name != 0 && (depthRenderbuffer == name || stencilRenderbuffer == name || depthTextureId == name))
        {
            // Texture ids and renderbuffer names are separate name spaces.
            if (name == s.textureID && depthTextureId == name)
                return true;
            if (name != s.textureID && (depthRenderbuffer == name || stencilRenderbuffer == name))
                return true;
        }
    return false;
}

FramebufferCapsGLES FramebufferCapsGLES::FromCaps(const GraphicsCapsGLES& caps)
{
    FramebufferCapsGLES f;
    // Auto-resolve render-to-texture and multiview multisampling are not detected yet: the
    // explicit resolve paths run.
    f.hasMultisampleAutoResolve = false;
    f.hasMultiviewMultisample = false;
    return f;
}

// ---------------------------------------------------------------------------------------------
// Per-context framebuffers

ContextFramebuffersGLES::ContextFramebuffersGLES(GfxDeviceGLES& device, ContextRecordGLES& record)
    : owner(record), api(device.GetApi()), m_Device(device), m_Caps(FramebufferCapsGLES::FromCaps(device.GetCaps()))
{
    // The real binding is not known yet, so the cached one starts as a value that names no
    // framebuffer.
    boundFramebuffer = {0xFFFFFFFFu, kGLNoContext};
    defaultFramebuffer = {0, record.context};
    resolveFramebuffer = kNoFramebufferGLES;
    // Both surfaces belong to this object, which returns them to the device in its destructor.
    // Their contents are described later by InitBackBuffer or SetBackBuffer.
    backBufferColour = static_cast<RenderSurfaceGLES*>(device.AllocRenderSurface(true));
    backBufferDepth = static_cast<RenderSurfaceGLES*>(device.AllocRenderSurface(false));
    backBufferSetup = currentSetup = requestedSetup = BackBufferSetupGLES(backBufferColour, backBufferDepth);
    // The applied rectangles differ from the requested zeros, so the first ApplyTarget sends both
    // to GL.
    appliedViewport = appliedScissor = {-1, -1, -1, -1};
    requestedViewport = requestedScissor = {0, 0, 0, 0};
}

ContextFramebuffersGLES::~ContextFramebuffersGLES()
{
    m_Device.DeallocRenderSurface(backBufferColour);
    m_Device.DeallocRenderSurface(backBufferDepth);
}

RectInt ContextFramebuffersGLES::FullRect(const RenderTargetSetup& setup) const
{
    // The first colour surface decides the size; the depth surface does so when there is no colour
    // or the first slot is null.
    const RenderSurfaceBase* first = setup.colorCount > 0 && setup.color[0] != nullptr ? setup.color[0] : setup.depth;
    if (first == nullptr)
        return {0, 0, 0, 0};
    // Rendering into a mip covers that mip's size.
    const int mip = std::max(0, setup.mipLevel);
    // Each side is halved per mip but stays at least 1: a 256 x 64 surface at mip 7 gives 2 x 1,
    // since 64 >> 7 is 0.
    return {0, 0, std::max(1, first->width >> mip), std::max(1, first->height >> mip)};
}

// Attaches one texture to whatever framebuffer is bound to the draw target, so the caller binds
// first. A slice or face of -1 asks for all layers, and the surface's dimension chooses the GL
// call. Where attaching all layers is not available, -1 falls back to the first layer or face.
void ContextFramebuffersGLES::AttachTexture(const RenderTargetSetup& setup, const RenderSurfaceGLES& surface, uint32_t attachment, uint32_t name,
                                            uint32_t target, int mipCount, bool multiview)
{
    const GLESEntryPoints& gl = api.gl;
    const GraphicsCapsGLES& caps = m_Device.GetCaps();
    const uint32_t fbTarget = m_Device.GetCaps().drawFramebufferTarget;
    int mip = std::max(0, setup.mipLevel);
    if (mip != 0 && !caps.hasRenderToMipmap)
    {
        WarningString("Warning: Rendering to mipmap levels other than zero is not supported on this device");
        mip = 0;
    }
    // A level beyond the texture's chain is clamped to the last one: level 6 of a texture with 4
    // levels becomes 3.
    if (mip >= mipCount)
        mip = std::max(0, mipCount - 1);
    // Attaching all layers at once needs both the entry point and the capability level.
    const bool layeredAttach = gl.glFramebufferTexture != nullptr && caps.level >= kGLLevelES31AEP;
    switch (surface.dimension)
    {
        case 4:
            // With neither slice nor face chosen, the whole cube is attached as a layered image.
            // Otherwise a single face is attached, and face -1 is clamped to 0, the positive X
            // face.
            if (setup.depthSlice == -1 && setup.cubemapFace == -1 && layeredAttach)
                gl.glFramebufferTexture(fbTarget, attachment, name, mip);
            else
            {
                const int face = std::max(0, std::min(setup.cubemapFace, 5));
                gl.glFramebufferTexture2D(fbTarget, attachment, GL_TEXTURE_CUBE_MAP_POSITIVE_X + static_cast<GLenum>(face), name, mip);
            }
            break;
        case 3:
        case 5:
        case 6:
            // Multiview attaches all layers as views, starting at view 0, with at least one view
            // even when the surface's depth is 0.
            if (surface.dimension == 5 && setup.depthSlice == -1 && multiview && caps.hasMultiview && gl.glFramebufferTextureMultiviewOVR != nullptr)
            {
                gl.glFramebufferTextureMultiviewOVR(GL_DRAW_FRAMEBUFFER, attachment, name, mip, 0, std::max(1, surface.depth));
                // The stencil request also attaches the texture to the combined depth-stencil
                // point.
                if (attachment == GL_STENCIL_ATTACHMENT)
                    gl.glFramebufferTextureMultiviewOVR(GL_DRAW_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, name, mip, 0, std::max(1, surface.depth));
            }
            else if (setup.depthSlice == -1 && layeredAttach)
                gl.glFramebufferTexture(fbTarget, attachment, name, mip);
            else
            {
                // Slice -1 becomes layer 0 when no layered attachment is possible. For a cube
                // array, slice 2 with face 3 gives layer 2 * 6 + 3 = 15.
                int layer = std::max(0, setup.depthSlice);
                // A cube array's layers are faces: cube c, face f is layer 6c + f.
                if (surface.dimension == 6 && setup.cubemapFace >= 0)
                    layer = layer * 6 + std::min(setup.cubemapFace, 5);
                gl.glFramebufferTextureLayer(fbTarget, attachment, name, mip, layer);
            }
            break;
        default:
        {
            // Multisample textures have a single level, so they are attached at level 0 whatever
            // mip was worked out above.
            const uint32_t texTarget = target == GL_TEXTURE_2D_MULTISAMPLE ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;
            if (surface.samples > 1 && m_Caps.hasMultisampleAutoResolve && gl.glFramebufferTexture2DMultisampleEXT != nullptr)
                gl.glFramebufferTexture2DMultisampleEXT(fbTarget, attachment, texTarget, name, mip, surface.samples);
            else
                gl.glFramebufferTexture2D(fbTarget, attachment, texTarget, name, texTarget == GL_TEXTURE_2D_MULTISAMPLE ? 0 : mip);
            break;
        }
    }
}

// Returns the cached framebuffer for the setup's key or builds one. Building binds the new object
// to attach to it and then puts the earlier binding back, so the result still has to be bound by
// the caller. Load and store actions are not part of the key, so setups that differ only in those
// share a framebuffer.
GLNameWithOwner ContextFramebuffersGLES::GetOrCreateFramebuffer(const RenderTargetSetup& setup)
{
    const FramebufferKey key = BuildFramebufferKey(setup);
    auto it = framebuffers.find(key);
    if (it != framebuffers.end())
        return it->second;
    // Back-buffer surfaces have no GL objects to attach: any setup of them is the default
    // framebuffer.
    const RenderSurfaceBase* first = setup.colorCount > 0 ? setup.color[0] : setup.depth;
    if (first != nullptr && first->backBuffer)
    {
        framebuffers[key] = defaultFramebuffer;
        return defaultFramebuffer;
    }

    const GLESEntryPoints& gl = api.gl;
    const GraphicsCapsGLES& caps = m_Device.GetCaps();
    // Remembered so that creating a framebuffer in the middle of other work does not change the
    // caller's target.
    const GLNameWithOwner previous = api.GetFramebufferBinding(0);
    const GLNameWithOwner fb = api.GenFramebuffer();
    api.BindFramebuffer(0, fb.name, fb.owner);
    const uint32_t target = m_Device.GetCaps().drawFramebufferTarget;
    std::string labels[10];
    int labelCount = 0;
    // Collects the debug label of each attachment, for naming the framebuffer after them. An
    // attachment with name 0 adds an empty label, which later rules out a common one.
    auto readLabel = [&](uint32_t kind, uint32_t name) {
        if (!caps.hasDebugLabel || gl.glGetObjectLabelEXT == nullptr)
            return;
        char text[129] = {};
        GLsizei length = 0;
        if (name != 0)
            gl.glGetObjectLabelEXT(kind, name, 128, &length, text);
        labels[labelCount++] = std::string(text, static_cast<size_t>(std::max(0, length)));
    };

    uint32_t drawBuffers[8];
    for (int i = 0; i < key.colorCount; ++i)
    {
        const RenderSurfaceGLES* c = static_cast<const RenderSurfaceGLES*>(setup.color[i]);
        // A placeholder keeps its index with no output, so later colours do not shift: {A,
        // placeholder, B} gives attachment 0, none, attachment 2. GL ES requires entry i to be
        // either none or attachment i.
        drawBuffers[i] = GL_NONE;
        if (IsPlaceholderGLES(c))
            continue;
        drawBuffers[i] = GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
        // A renderbuffer takes precedence: the texture record is looked up only when the surface
        // has no renderbuffer. Without a usable record the renderbuffer branch runs, where name 0
        // detaches the point.
        const TextureRecordGLES* record = c->textureID != 0 && c->renderbuffer == 0 ? m_Device.LookupTextureRecord(c->textureID) : nullptr;
        if (record != nullptr && record->name != 0 && c->format != kGraphicsFormatNone)
        {
            AttachTexture(setup, *c, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), record->name, record->target, record->mipCount,
                          (c->flags & kSurfaceMultiviewGLES) != 0);
            readLabel(GL_TEXTURE, record->name);
        }
        else
        {
            gl.glFramebufferRenderbuffer(target, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), GL_RENDERBUFFER, c->renderbuffer);
            readLabel(GL_RENDERBUFFER, c->renderbuffer);
        }
    }
    const RenderSurfaceGLES* d = static_cast<const RenderSurfaceGLES*>(setup.depth);
    if (key.hasDepth)
    {
        const bool stencil = HasStencilPartGLES(m_Device, d);
        const TextureRecordGLES* record = d->textureID != 0 && d->renderbuffer == 0 ? m_Device.LookupTextureRecord(d->textureID) : nullptr;
        if (record != nullptr && record->name != 0)
        {
            AttachTexture(setup, *d, GL_DEPTH_ATTACHMENT, record->name, record->target, record->mipCount, (d->flags & kSurfaceMultiviewGLES) != 0);
            // Stencil comes from the surface's own stencil renderbuffer if there is one, else from
            // the depth texture, attached a second time. Without a stencil part, or where the
            // capability disables it, the stencil point is emptied.
            if (stencil && !caps.disableStencilAdrenoES2)
            {
                if (d->stencilRenderbuffer != 0)
                    gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, d->stencilRenderbuffer);
                else
                    AttachTexture(setup, *d, GL_STENCIL_ATTACHMENT, record->name, record->target, record->mipCount,
                                  (d->flags & kSurfaceMultiviewGLES) != 0);
            }
            else
                gl.glFramebufferTexture2D(target, GL_STENCIL_ATTACHMENT, GL_TEXTURE_2D, 0, 0);
            readLabel(GL_TEXTURE, record->name);
        }
        else
        {
            gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, d->renderbuffer);
            // With depth renderbuffer 7 and no separate stencil buffer, a D24S8 surface uses 7 for
            // stencil as well, while a format without stencil uses 0, which detaches.
            const uint32_t stencilName = d->stencilRenderbuffer != 0 ? d->stencilRenderbuffer : stencil ? d->renderbuffer : 0;
            gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, stencilName);
            readLabel(GL_RENDERBUFFER, d->renderbuffer);
        }
    }
    // Draw buffers are state of the framebuffer object, so they are set once here, while it is
    // bound.
    if (key.colorCount > 0 && caps.hasDrawBuffers)
        api.SetDrawBuffers(key.colorCount, drawBuffers);
    else if (key.colorCount == 0 && m_Device.GetCaps().depthOnlyDrawBufferNone && caps.hasDrawBuffers)
    {
        const uint32_t none = GL_NONE;
        api.SetDrawBuffers(1, &none);
    }
    // The framebuffer gets a label only when all its labelled attachments agree on one non-empty
    // text.
    if (labelCount > 0 && std::all_of(labels, labels + labelCount, [&](const std::string& l) { return l == labels[0]; }) && !labels[0].empty() &&
        gl.glLabelObjectEXT != nullptr)
        gl.glLabelObjectEXT(GL_FRAMEBUFFER, fb.name, 0, labels[0].c_str());
    api.BindFramebuffer(0, previous.name, previous.owner);
    framebuffers[key] = fb;
    return fb;
}

// Enters a framebuffer made elsewhere, replacing an entry with an equal key. Later lookups of that
// setup return it without creating anything.
void ContextFramebuffersGLES::RegisterFramebuffer(const RenderTargetSetup& setup, GLNameWithOwner framebuffer)
{
    framebuffers[BuildFramebufferKey(setup)] = framebuffer;
}

GLNameWithOwner ContextFramebuffersGLES::FramebufferForColour(RenderSurfaceBase* surface, int slice)
{
    if (surface != nullptr && surface->backBuffer)
        return defaultFramebuffer;
    RenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    setup.color[0] = surface;
    setup.colorCount = 1;
    setup.cubemapFace = -1;
    // A slice of -1 would ask AttachTexture for all layers; this framebuffer is for a single one,
    // so a negative slice becomes 0.
    setup.depthSlice = slice < 0 ? 0 : slice;
    return GetOrCreateFramebuffer(setup);
}

GLNameWithOwner ContextFramebuffersGLES::FramebufferForDepth(RenderSurfaceBase* surface)
{
    if (surface != nullptr && surface->backBuffer)
        return defaultFramebuffer;
    RenderTargetSetup setup;
    std::memset(&setup, 0, sizeof(setup));
    setup.depth = surface;
    // Without colours the key holds only the depth names, so this framebuffer is separate from
    // those that pair the same depth surface with a colour.
    setup.colorCount = 0;
    setup.cubemapFace = -1;
    return GetOrCreateFramebuffer(setup);
}

void ContextFramebuffersGLES::InitBackBuffer(GLNameWithOwner defaultReference)
{
    // The size stays: only the kind of the records is reset.
    for (RenderSurfaceGLES* s : {backBufferColour, backBufferDepth})
    {
        s->samples = std::max(1, s->samples);
        s->dimension = 2;
        s->backBuffer = 1;
        s->depth = 1;
    }
    backBufferColour->colorSurface = 1;
    backBufferDepth->colorSurface = 0;
    // The setup is rebuilt and registered under its key, so that looking up the back buffer gives
    // the passed reference, also when that is not framebuffer 0.
    backBufferSetup = BackBufferSetupGLES(backBufferColour, backBufferDepth);
    RegisterFramebuffer(backBufferSetup, defaultReference);
    defaultFramebuffer = defaultReference;
}

void ContextFramebuffersGLES::SetBackBuffer(const RenderSurfaceBase& colour, const RenderSurfaceBase& depth, GLNameWithOwner reference)
{
    // The old back-buffer entry goes: its key may change with the descriptions.
    framebuffers.erase(BuildFramebufferKey(backBufferSetup));
    // Only the RenderSurfaceBase part is overwritten; what RenderSurfaceGLES adds to it keeps its
    // value. InitBackBuffer then sets the kind fields again, whatever the copied description held.
    std::memcpy(static_cast<RenderSurfaceBase*>(backBufferColour), &colour, sizeof(RenderSurfaceBase));
    std::memcpy(static_cast<RenderSurfaceBase*>(backBufferDepth), &depth, sizeof(RenderSurfaceBase));
    InitBackBuffer(reference);
}

void ContextFramebuffersGLES::SetBackBufferSurfaces(const RenderSurfaceBase* colour, const RenderSurfaceBase* depth)
{
    // A null argument leaves that surface as it is. Passing the back buffer's own surface is
    // skipped as well, since memcpy must not copy an object onto itself.
    if (colour != nullptr && colour != backBufferColour)
        std::memcpy(static_cast<RenderSurfaceBase*>(backBufferColour), colour, sizeof(RenderSurfaceBase));
    if (depth != nullptr && depth != backBufferDepth)
        std::memcpy(static_cast<RenderSurfaceBase*>(backBufferDepth), depth, sizeof(RenderSurfaceBase));
    // The copies above may have cleared this flag. It has to be set before the lookup, which
    // otherwise could build a new framebuffer instead of returning the default one.
    backBufferColour->backBuffer = backBufferDepth->backBuffer = 1;
    defaultFramebuffer = GetOrCreateFramebuffer(backBufferSetup);
}

// Records the target without binding it; ApplyLoadActions does that when something is about to be
// rendered. Viewport and scissor are reset to the full target, so a caller that wants other
// rectangles must request them after this call.
void ContextFramebuffersGLES::SetRenderTarget(const RenderTargetSetup& setup)
{
    // Comes first, while the old target is still bound: invalidation acts on the bound framebuffer
    // and reads the store actions of currentSetup.
    DiscardStoredAttachments();
    requestedSetup = setup;
    requestedValid = true;
    actionsPending = true;
    requestedViewport = requestedScissor = FullRect(setup);
    // Builds a missing framebuffer now, so that the later bind finds it in the cache. The binding
    // does not change.
    GetOrCreateFramebuffer(setup);
    for (int i = 0; i < 8; ++i)
        loadActions[i] = setup.colorLoadAction[i];
    loadActions[8] = setup.depthLoadAction;
    const RenderSurfaceBase* first = setup.colorCount > 0 ? setup.color[0] : nullptr;
    // The resolve framebuffer is created when a multisampled target with several layers first
    // needs it, and then kept until DestroySurface or a context cleanup drops it.
    if (first != nullptr && first->depth > 1 && first->samples > 1 && (resolveFramebuffer.name == 0 || IsUnset(resolveFramebuffer) ||
                                                                       resolveFramebuffer.owner == kNoFramebufferGLES.owner))
        resolveFramebuffer = api.GenFramebuffer();
}

// With 1 the requested setup is bound, with other values the back buffer. It leaves actionsPending
// alone, so load actions that are still due run later.
void ContextFramebuffersGLES::ApplyTarget(int which)
{
    GLNameWithOwner fb;
    if (which == 1)
    {
        currentSetup = requestedSetup;
        fb = GetOrCreateFramebuffer(requestedSetup);
    }
    else
    {
        currentSetup = backBufferSetup;
        fb = defaultFramebuffer;
    }
    currentValid = true;
    api.BindFramebuffer(0, fb.name, fb.owner);
    boundFramebuffer = fb;
    // Viewport and scissor belong to the context and survive a framebuffer change, so they are
    // sent only when they differ from the last values applied.
    const RectInt& v = requestedViewport;
    if (v.x != appliedViewport.x || v.y != appliedViewport.y || v.width != appliedViewport.width || v.height != appliedViewport.height)
    {
        api.Viewport(v.x, v.y, v.width, v.height);
        appliedViewport = v;
    }
    const RectInt& s = requestedScissor;
    if (s.x != appliedScissor.x || s.y != appliedScissor.y || s.width != appliedScissor.width || s.height != appliedScissor.height)
    {
        api.Scissor(s.x, s.y, s.width, s.height);
        appliedScissor = s;
    }
}

// Carries out the recorded request: binds the target, takes over its store actions and deals with
// contents that need no loading. It does its work once per request; further calls return at once
// until SetRenderTarget or ResetBindingCache sets actionsPending again.
void ContextFramebuffersGLES::ApplyLoadActions(bool skipTilerClear)
{
    if (!actionsPending)
        return;
    const RenderTargetSetup& setup = requestedSetup;
    const int count = std::max(0, std::min(setup.colorCount, 8));
    bool marked[8] = {};
    // Stays true when there are no colours, which is why the test further down also asks for a
    // colour or a depth surface that needs no loading.
    bool allMarked = true;
    for (int i = 0; i < count; ++i)
    {
        marked[i] = loadActions[i] == kLoadActionNotNeededGLES;
        allMarked &= marked[i];
    }
    const bool depthNotNeeded = setup.depth != nullptr && loadActions[8] == kLoadActionNotNeededGLES;
    // Binding comes before the clear or invalidation below, both of which act on the bound
    // framebuffer.
    ApplyTarget(1);
    // Kept for DiscardStoredAttachments, which uses them when the next target is set.
    for (int i = 0; i < 8; ++i)
        storeActions[i] = currentSetup.colorStoreAction[i];
    storeActions[8] = currentSetup.depthStoreAction;

    // Mips queued for earlier targets are generated before the surfaces of this one are queued.
    // The new entries therefore wait for a later call, when these surfaces have been rendered to.
    m_Device.GenerateQueuedMips();
    for (int i = 0; i < std::min(currentSetup.colorCount, 8); ++i)
    {
        RenderSurfaceBase* c = currentSetup.color[i];
        if (c != nullptr && (c->flags & kSurfaceAutoGenerateMipsGLES) && (c->flags & kSurfaceCreateMipmap))
            m_Device.QueueMipGeneration(c);
    }

    if (m_Device.GetCaps().clearOnDontCareLoad && !skipTilerClear)
    {
        // One clear covers all colour attachments together, so it is used only when none of them
        // has to be loaded. If colour 0 needs no loading but colour 1 does, only attachment 0 is
        // invalidated and nothing is cleared.
        if (allMarked && (count > 0 || depthNotNeeded))
        {
            uint32_t mask = 0;
            if (count > 0 && marked[0] && !IsPlaceholderGLES(setup.color[0]))
                mask |= GL_COLOR_BUFFER_BIT;
            if (depthNotNeeded)
                mask |= GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT;
            if (mask != 0)
            {
                // Clearing instead of loading: everything is written, whatever the state says.
                const float black[4] = {0, 0, 0, 1};
                // The scissor test would limit the clear to its rectangle, so it is off meanwhile
                // and comes back on only if it was on before.
                const bool scissor = api.IsEnabledShadow(kGLCapScissorTest);
                api.Disable(kGLCapScissorTest);
                m_Device.ApplyClearStateVariants(mask);
                api.ClearTargets(mask, black, false, 0, 1.0f);
                if (scissor)
                    api.Enable(kGLCapScissorTest);
            }
        }
        else
            InvalidateAttachments(marked, depthNotNeeded);
    }
    actionsPending = false;
}

void ContextFramebuffersGLES::InvalidateAttachments(const bool colourMask[8], bool depth)
{
    if (!m_Device.GetCaps().hasInvalidateFramebuffer)
        return;
    // GL names the parts of framebuffer 0 differently from attachments of created framebuffers. A
    // default framebuffer with a non-zero name takes the attachment names.
    const bool isDefault = boundFramebuffer.name == 0;
    // Room for eight colours plus depth and stencil.
    GLenum list[10];
    int n = 0;
    for (int i = 0; i < 8; ++i)
        if (colourMask[i])
            list[n++] = isDefault ? GL_COLOR : GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i);
    if (depth)
    {
        const int depthFormat = SurfaceFormatGLES(m_Device, backBufferDepth);
        if (!isDefault)
        {
            list[n++] = GL_DEPTH_ATTACHMENT;
            list[n++] = GL_STENCIL_ATTACHMENT;
        }
        else if (depthFormat >= kGraphicsFormatD16 && depthFormat <= kGraphicsFormatD32S8)
        {
            list[n++] = GL_DEPTH;
            list[n++] = GL_STENCIL;
        }
    }
    if (n > 0)
        api.gl.glInvalidateFramebuffer(GL_FRAMEBUFFER, n, list);
}

// Tells GL that attachments whose store action says not needed can be dropped. It relies on
// currentSetup still being bound, so it has to run before another framebuffer is.
void ContextFramebuffersGLES::DiscardStoredAttachments()
{
    bool mask[8] = {};
    bool any = false;
    for (int i = 0; i < std::min(currentSetup.colorCount, 8); ++i)
    {
        mask[i] = currentSetup.color[i] != nullptr && storeActions[i] == kStoreActionNotNeededGLES;
        any |= mask[i];
    }
    const bool depth = currentSetup.depth != nullptr && storeActions[8] == kStoreActionNotNeededGLES;
    if (any || depth)
        InvalidateAttachments(mask, depth);
}

void ContextFramebuffersGLES::InvalidateDepthStencil(bool onlyDefault)
{
    if (!m_Device.GetCaps().hasInvalidateFramebuffer)
        return;
    // With onlyDefault set, nothing happens unless the default framebuffer is the one bound.
    if (onlyDefault && !(boundFramebuffer == defaultFramebuffer))
        return;
    const bool none[8] = {};
    InvalidateAttachments(none, true);
}

void ContextFramebuffersGLES::MarkContentsDiscarded(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // Once the target is applied, changing its store action makes the next SetRenderTarget drop
    // the contents. While a request is pending, the stored actions belong to the target already
    // left, so only the surface's own load action changes.
    if (!actionsPending)
    {
        for (int i = 0; i < std::min(currentSetup.colorCount, 8); ++i)
            if (currentSetup.color[i] == surface)
                storeActions[i] = kStoreActionNotNeededGLES;
        if (currentSetup.depth == surface)
            storeActions[8] = kStoreActionNotNeededGLES;
    }
    surface->loadAction = kLoadActionNotNeededGLES;
}

// Clears the parts chosen by flags, where 1 is colour, 2 depth and 4 stencil, as far as the target
// has them. A pending target is bound first through ApplyLoadActions.
void ContextFramebuffersGLES::ClearTarget(uint32_t flags, const float colour[4], float depth, int stencil)
{
    const RenderTargetSetup& setup = actionsPending ? requestedSetup : currentSetup;
    const RenderSurfaceGLES* c = static_cast<const RenderSurfaceGLES*>(setup.colorCount > 0 ? setup.color[0] : nullptr);
    const RenderSurfaceGLES* d = static_cast<const RenderSurfaceGLES*>(setup.depth);
    const bool hasColour = c != nullptr && !IsPlaceholderGLES(c);
    const bool hasDepth = d != nullptr && !IsPlaceholderGLES(d);
    // The depth surface of the back buffer counts as having stencil whatever its format says.
    const bool hasStencil = hasDepth && (HasStencilPartGLES(m_Device, d) || d->backBuffer);
    // The clear that replaces loading is redundant when this clear covers the full target and each
    // part it has. With colour and a depth format without stencil, flags 3 is enough to skip it;
    // flags 1 is not, because depth would be left out.
    bool skip = false;
    if (m_Device.GetCaps().clearOnDontCareLoad && actionsPending)
    {
        const RectInt full = FullRect(setup);
        const RectInt& v = requestedViewport;
        skip = v.x == 0 && v.y == 0 && v.width == full.width && v.height == full.height && ((flags & 1) || !hasColour) &&
               ((flags & 2) || !hasDepth) && ((flags & 4) || !hasStencil);
    }
    ApplyLoadActions(skip);
    uint32_t mask = 0;
    if ((flags & 1) && hasColour)
        mask |= GL_COLOR_BUFFER_BIT | (m_Device.GetCaps().hasCoverageSample ? glext::kGL_COVERAGE_BUFFER_BIT_NV : 0u);
    if ((flags & 2) && hasDepth)
        mask |= GL_DEPTH_BUFFER_BIT;
    if ((flags & 4) && hasStencil)
        mask |= GL_STENCIL_BUFFER_BIT;
    // Checked after ApplyLoadActions, so the target is bound even when nothing is left to clear.
    if (mask == 0)
        return;
    m_Device.ApplyClearStateVariants(mask);
    api.ClearTargets(mask, colour, false, stencil, depth);
}

// While a target is pending the rectangle is only stored, and ApplyTarget sends it together with
// the new framebuffer. Otherwise it goes to GL at once and is remembered as applied.
void ContextFramebuffersGLES::RequestViewport(const RectInt& rect)
{
    requestedViewport = rect;
    if (actionsPending)
        return;
    api.Viewport(rect.x, rect.y, rect.width, rect.height);
    appliedViewport = rect;
}

void ContextFramebuffersGLES::RequestScissor(const RectInt& rect)
{
    requestedScissor = rect;
    if (actionsPending)
        return;
    api.Scissor(rect.x, rect.y, rect.width, rect.height);
    appliedScissor = rect;
}

// Detaches the images and deletes the framebuffer, which has to be bound for that. The caller
// erases the map entry and restores the binding, because several entries may be deleted in one
// pass.
void ContextFramebuffersGLES::DeleteCachedFramebuffer(std::map<FramebufferKey, GLNameWithOwner>::iterator it, bool hasDepth)
{
    const GLESEntryPoints& gl = api.gl;
    const uint32_t target = m_Device.GetCaps().drawFramebufferTarget;
    GLNameWithOwner fb = it->second;
    api.BindFramebuffer(0, fb.name, fb.owner);
    for (int i = 0; i < it->first.colorCount; ++i)
        gl.glFramebufferTexture2D(target, GL_COLOR_ATTACHMENT0 + static_cast<GLenum>(i), GL_TEXTURE_2D, 0, 0);
    if (hasDepth)
    {
        gl.glFramebufferRenderbuffer(target, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        gl.glFramebufferRenderbuffer(target, GL_STENCIL_ATTACHMENT, GL_RENDERBUFFER, 0);
    }
    api.DeleteFramebuffer(fb, defaultFramebuffer);
    // The cached binding must not go on naming a deleted framebuffer, whose name GL may hand out
    // again.
    if (boundFramebuffer == it->second)
        boundFramebuffer = {0xFFFFFFFFu, kGLNoContext};
}

// Removes each trace of the surface before its GL objects are released: cached framebuffers,
// pending mips and the setups that name it. If it is part of the requested setup, rendering moves
// to the back buffer.
void ContextFramebuffersGLES::DestroySurface(RenderSurfaceBase* base, FramebufferManagerGLES* manager)
{
    RenderSurfaceGLES& surface = *static_cast<RenderSurfaceGLES*>(base);
    if (resolveFramebuffer.name != 0 && !IsUnset(resolveFramebuffer) && resolveFramebuffer.owner != kNoFramebufferGLES.owner)
        api.DeleteFramebuffer(resolveFramebuffer, defaultFramebuffer);
    resolveFramebuffer = kNoFramebufferGLES;
    // Framebuffers of other contexts can be deleted only while those contexts are current, so they
    // are queued.
    if (manager != nullptr)
        manager->QueueSurfacePurgeInOtherContexts(base);
    m_Device.RemovePendingMips(base);

    const GLNameWithOwner remembered = api.GetFramebufferBinding(0);
    bool rememberedDeleted = false;
    for (auto it = framebuffers.begin(); it != framebuffers.end();)
    {
        // The default framebuffer stays in the map even if its key names the surface.
        if (!it->first.References(surface) || it->second == defaultFramebuffer)
        {
            ++it;
            continue;
        }
        rememberedDeleted |= it->second == remembered;
        DeleteCachedFramebuffer(it, it->first.hasDepth);
        it = framebuffers.erase(it);
    }
    // A binding whose framebuffer was just deleted must not be restored; RestoreTarget picks the
    // new target in that case.
    if (!rememberedDeleted)
        api.BindFramebuffer(0, remembered.name, remembered.owner);
    boundFramebuffer = api.GetFramebufferBinding(0);
    // Both setups are checked while the surface still has its GL names, which SetupReferences
    // compares. ReleaseSurface therefore comes last.
    const bool requestedReferenced = SetupReferences(requestedSetup, surface);
    requestedValid = !requestedReferenced;
    currentValid = !SetupReferences(currentSetup, surface);
    if (requestedReferenced)
        ErrorString("RenderTexture warning: Destroying active render texture. Switching to main context.");
    RestoreTarget();
    ReleaseSurface(m_Device, surface);
}

// Replaces setups that lost a surface. If only the applied one is invalid, the requested one is
// bound; if only the request is invalid, the back buffer is requested; if both are, the back
// buffer is bound at once and requested too. Nothing happens when both are valid.
void ContextFramebuffersGLES::RestoreTarget()
{
    if (!currentValid && requestedValid)
        ApplyTarget(1);
    else if (!currentValid && !requestedValid)
    {
        ApplyTarget(0);
        SetRenderTarget(backBufferSetup);
    }
    else if (currentValid && !requestedValid)
        SetRenderTarget(backBufferSetup);
}

// Runs while another context is current, so it makes no GL calls. It takes the surface out of both
// setups and notes its names for ProcessDeferredPurges.
void ContextFramebuffersGLES::QueueSurfacePurge(RenderSurfaceBase* base)
{
    RenderSurfaceGLES& surface = *static_cast<RenderSurfaceGLES*>(base);
    // Removes the surface and closes the gap: {A, X, B} without X becomes {A, B} with count 2.
    // Since this shifts colour indices, the setup is marked invalid and RestoreTarget replaces it.
    auto removeFrom = [&](RenderTargetSetup& setup, bool& valid) {
        int kept = 0;
        bool removed = false;
        for (int i = 0; i < std::min(setup.colorCount, 8); ++i)
        {
            if (setup.color[i] == base)
            {
                removed = true;
                continue;
            }
            setup.color[kept++] = setup.color[i];
        }
        for (int i = kept; i < 8; ++i)
            setup.color[i] = nullptr;
        setup.colorCount = std::min(setup.colorCount, kept);
        if (setup.depth == base)
        {
            setup.depth = nullptr;
            removed = true;
        }
        if (removed)
            valid = false;
    };
    removeFrom(requestedSetup, requestedValid);
    removeFrom(currentSetup, currentValid);
    // The names are copied because the surface itself may be gone by the time this context is
    // current again.
    if (surface.textureID != 0)
        deferredTextureIds.push_back(surface.textureID);
    for (uint32_t rb : {surface.renderbuffer, surface.stencilRenderbuffer})
        if (rb != 0)
            deferredRenderbuffers.push_back(rb);
}

// Deletes the framebuffers that use queued names. This context has to be current, since the names
// of its framebuffers mean nothing in another.
void ContextFramebuffersGLES::ProcessDeferredPurges()
{
    const GLNameWithOwner remembered = api.GetFramebufferBinding(0);
    bool rememberedDeleted = false;
    for (auto it = framebuffers.begin(); it != framebuffers.end();)
    {
        const FramebufferKey& k = it->first;
        bool purge = false;
        for (uint32_t id : deferredTextureIds)
        {
            purge |= k.hasDepth && k.depthTextureId == id;
            for (int i = 0; i < k.colorCount; ++i)
                purge |= k.colorTextureIds[i] == id;
        }
        // An entry with framebuffer name 0 has no renderbuffers of its own to match.
        if (it->second.name != 0)
            for (uint32_t rb : deferredRenderbuffers)
            {
                purge |= k.hasDepth && (k.depthRenderbuffer == rb || k.stencilRenderbuffer == rb);
                for (int i = 0; i < k.colorCount; ++i)
                    purge |= k.colorRenderbuffers[i] == rb;
            }
        if (!purge || it->second == defaultFramebuffer)
        {
            ++it;
            continue;
        }
        rememberedDeleted |= it->second == remembered;
        DeleteCachedFramebuffer(it, k.hasDepth);
        it = framebuffers.erase(it);
    }
    if (!rememberedDeleted)
        api.BindFramebuffer(0, remembered.name, remembered.owner);
    // Emptied after use: GL may give the same names to new objects, whose framebuffers must not be
    // purged by an old request.
    deferredTextureIds.clear();
    deferredRenderbuffers.clear();
}

// Makes the next ApplyLoadActions bind the requested target again, for when GL's state may have
// changed behind the cache. The applied rectangles become -1, so viewport and scissor are sent
// again too.
void ContextFramebuffersGLES::ResetBindingCache()
{
    actionsPending = true;
    for (int i = 0; i < std::min(requestedSetup.colorCount, 8); ++i)
        loadActions[i] = 0;
    if (requestedSetup.depth != nullptr)
        loadActions[8] = 0;
    boundFramebuffer = api.GetFramebufferBinding(0);
    appliedViewport = appliedScissor = {-1, -1, -1, -1};
}

// Brings the framebuffers up to date once their context is current. RestoreTarget comes before the
// purge, so setups that lost a surface are replaced before the framebuffers that used it are
// deleted.
void ContextFramebuffersGLES::ResetForContext()
{
    InitBackBuffer(defaultFramebuffer);
    ResetBindingCache();
    RestoreTarget();
    ProcessDeferredPurges();
}

void ContextFramebuffersGLES::StartFrame()
{
    SetRenderTarget(backBufferSetup);
    // Has to follow SetRenderTarget, which copies the setup's own load actions. Marking all nine
    // as not needed means the back buffer's old contents are not kept for the new frame.
    for (uint32_t& action : loadActions)
        action = kLoadActionNotNeededGLES;
}

TextureBlitterGLES& ContextFramebuffersGLES::GetBlitter()
{
    // One blitter per device: its program and buffers are shared by the device's contexts.
    return m_Device.GetBlitter(false);
}

// Only clears the records, without GL calls, for names that no longer exist after a context loss.
// DeleteFramebuffers is the counterpart for a context that is still alive.
void ContextFramebuffersGLES::ForgetFramebuffers()
{
    framebuffers.clear();
    resolveFramebuffer = kNoFramebufferGLES;
}

void ContextFramebuffersGLES::DeleteFramebuffers()
{
    for (auto& entry : framebuffers)
    {
        // The default framebuffer and name 0 are not this cache's to delete.
        if (entry.second == defaultFramebuffer || entry.second.name == 0)
            continue;
        GLNameWithOwner fb = entry.second;
        api.DeleteFramebuffer(fb, kNoFramebufferGLES);
    }
    framebuffers.clear();
    if (resolveFramebuffer.name != 0 && !IsUnset(resolveFramebuffer) && resolveFramebuffer.owner != kNoFramebufferGLES.owner)
        api.DeleteFramebuffer(resolveFramebuffer, kNoFramebufferGLES);
    resolveFramebuffer = kNoFramebufferGLES;
}

// ---------------------------------------------------------------------------------------------
// Context records and the manager

ContextRecordGLES::ContextRecordGLES(GfxDeviceGLES& device, GLContextHandle handle)
    : context(handle), api(device.GetApi()), framebuffers(device, *this)
{
    // Starts with an owner that matches no real context, so MakeCurrent passes vertex array 0 when
    // vertex array objects are not supported.
    vertexArray = {0, reinterpret_cast<GLContextHandle>(~uintptr_t(0))};
    if (device.GetCaps().hasVertexArrayObject)
    {
        // Vertex arrays are not shared between contexts, so each record makes its own. The
        // record's context must already be current here.
        api.gl.glGenVertexArrays(1, &vertexArray.name);
        vertexArray.owner = handle;
    }
}

ContextRecordGLES::~ContextRecordGLES() {}

FramebufferManagerGLES::~FramebufferManagerGLES() {}

// Switches the bookkeeping to a context, creating its record on first use. The first record made
// becomes the main one. Surface purges queued for the context are not run here; they wait for
// ResetForContext.
ContextFramebuffersGLES& FramebufferManagerGLES::MakeCurrent(GLInterfaceGLES& api, GLContextHandle context)
{
    // Handle 1 asks for the main context. Before a main record exists, the platform's current
    // context is taken instead.
    if (context == reinterpret_cast<GLContextHandle>(1))
    {
        context = GetPlatformCurrentContext();
        if (!records.empty() && mainRecord != nullptr)
            context = mainContext;
    }
    // Precedes the creation of a record, whose constructor already makes GL objects for this
    // context.
    api.SetCurrentContext(context);
    auto it = records.find(context);
    if (it == records.end())
    {
        it = records.emplace(context, std::unique_ptr<ContextRecordGLES>(new ContextRecordGLES(m_Device, context))).first;
        if (mainRecord == nullptr)
        {
            mainRecord = it->second.get();
            mainContext = context;
        }
    }
    currentContext = context;
    currentRecord = it->second.get();
    const GLNameWithOwner fb = currentRecord->framebuffers.defaultFramebuffer;
    // The context's own vertex array becomes the interface's default one (bound by the reset).
    const GLNameWithOwner vertexArray = currentRecord->vertexArray;
    // A name is passed on only if this context owns it; otherwise 0 selects GL's own default
    // object.
    api.ResetState(fb.owner == context ? fb.name : 0, vertexArray.owner == context ? vertexArray.name : 0);
    return currentRecord->framebuffers;
}

// Needs a current record, so MakeCurrent must have run, and must run again after
// ResetAfterContextLoss.
GLNameWithOwner FramebufferManagerGLES::CurrentVertexArray()
{
    ContextRecordGLES& r = *currentRecord;
    if (m_Device.GetCaps().hasVertexArrayObject && r.vertexArray.name != 0 && !r.api.gl.glIsVertexArray(r.vertexArray.name))
    {
        // Lost with its context: made again.
        r.api.gl.glGenVertexArrays(1, &r.vertexArray.name);
        r.vertexArray.owner = r.context;
    }
    return r.vertexArray;
}

void FramebufferManagerGLES::ResetAfterContextLoss()
{
    for (auto& entry : records)
    {
        entry.second->framebuffers.ForgetFramebuffers();
        if (entry.second->vertexArray.name != 0)
            entry.second->api.BindVertexArray(entry.second->vertexArray.name);
    }
    // The records stay in the map, but none is current until the next MakeCurrent.
    currentContext = kGLNoContext;
    currentRecord = nullptr;
}

void FramebufferManagerGLES::QueueSurfacePurgeInOtherContexts(RenderSurfaceBase* surface)
{
    // The current context is left out because DestroySurface cleans it up directly.
    for (auto& entry : records)
        if (entry.second.get() != currentRecord)
            entry.second->framebuffers.QueueSurfacePurge(surface);
}

void FramebufferManagerGLES::ReleaseCurrentContextObjects()
{
    if (currentRecord == nullptr)
        return;
    currentRecord->framebuffers.DeleteFramebuffers();
    // The vertex array is deleted only in the context that owns it. The name is zeroed either way,
    // so it is not deleted twice.
    if (currentRecord->vertexArray.name != 0 && currentRecord->vertexArray.owner == currentContext)
        currentRecord->api.gl.glDeleteVertexArrays(1, &currentRecord->vertexArray.name);
    currentRecord->vertexArray.name = 0;
}

// Drops the cached state of the texture units, the GL interface, the framebuffer bindings and the
// applied state objects, so that later calls send their state again. It also works without a
// current record, in which case framebuffer 0 is assumed.
void FramebufferManagerGLES::ResetDeviceStateCache(GLInterfaceGLES& api)
{
    m_Device.GetTextureUnits().Invalidate();
    const GLNameWithOwner fb = currentRecord != nullptr ? currentRecord->framebuffers.defaultFramebuffer : GLNameWithOwner{0, kGLNoContext};
    api.ResetState(fb.owner == api.GetCurrentContext() ? fb.name : 0);
    if (currentRecord != nullptr)
        currentRecord->framebuffers.ResetBindingCache();
    m_Device.ForgetAppliedStateObjects();
}

void FramebufferManagerGLES::BindProgram(GLInterfaceGLES& api, uint32_t* bindingRecord, uint32_t program, bool tessellation, int patchVertices,
                                         uint32_t clipMask)
{
    // Only the program bind is skipped when nothing changed. Patch size and clip distances are
    // passed on each time, since they can differ between draws with one program.
    if (api.GetCurrentProgram() != program)
        api.UseProgram(program, tessellation);
    if (tessellation && api.GetCaps().hasTessellation)
        api.SetPatchVertices(patchVertices);
    api.SetClipDistances(clipMask);
    // Clears the top bit and keeps the other 31: 0x80000005 becomes 5.
    if (bindingRecord != nullptr)
        *bindingRecord &= 0x7FFFFFFFu;
}
