#pragma once

// The framebuffer manager: per GL context, a cache of framebuffer objects keyed by the exact set
// of attachments, the back-buffer description, the target the engine asked for and the one bound,
// deferred load and store actions, and the viewport and scissor last sent to GL. Framebuffers
// belong to one context, so purges for other contexts wait until those are current again.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/opengles/GLInterfaceGLES.h"

#include <map>
#include <memory>
#include <vector>

class GfxDeviceGLES;
class TextureBlitterGLES;
class FramebufferManagerGLES;
class ContextRecordGLES;
struct RenderSurfaceGLES;

// Surface flag bits the GLES back end reads beyond the device layer's named ones.
enum
{
    kSurfaceShadowMapGLES = 1 << 3,           // depth compare when sampled
    kSurfaceAutoGenerateMipsGLES = 1 << 7,    // mips generated when rendering into it ends
    kSurfaceMultiviewGLES = 1 << 9,           // a 2D array rendered as views
    kSurfaceProviderStorageGLES = 1 << 10,    // storage from the native-texture provider
    kSurfaceMultisampledTextureGLES = kSurfaceCreateNoResolve, // sampled as a multisample texture
};

// Load action 2 and store action 3: the contents are not needed.
enum { kLoadActionNotNeededGLES = kLoadActionDontCare, kStoreActionNotNeededGLES = kStoreActionDontCare };

// The comparable form of a render-target setup.
struct FramebufferKey
{
    int colorCount;
    uint32_t colorTextureIds[8];
    uint32_t colorRenderbuffers[8];
    bool hasDepth;
    uint32_t depthTextureId, depthRenderbuffer, stencilRenderbuffer;
    int mipLevel, depthSlice, cubeFace;

    bool operator<(const FramebufferKey& o) const;
    bool operator==(const FramebufferKey& o) const { return !(*this < o) && !(o < *this); }
    // Whether a colour or the depth of the key names one of the surface's objects.
    bool References(const RenderSurfaceGLES& surface) const;
};
FramebufferKey BuildFramebufferKey(const RenderTargetSetup& setup);

// What the framebuffer code reads of the caps that detection does not name (auto-resolve
// render-to-texture and multiview multisampling are not detected: the explicit paths run).
struct FramebufferCapsGLES
{
    bool hasMultisampleAutoResolve = false;
    bool hasMultiviewMultisample = false;
    static FramebufferCapsGLES FromCaps(const GraphicsCapsGLES& caps);
};

class ContextFramebuffersGLES
{
public:
    ContextFramebuffersGLES(GfxDeviceGLES& device, ContextRecordGLES& owner);
    ~ContextFramebuffersGLES();

    GLNameWithOwner GetOrCreateFramebuffer(const RenderTargetSetup& setup);
    void RegisterFramebuffer(const RenderTargetSetup& setup, GLNameWithOwner framebuffer);
    GLNameWithOwner FramebufferForColour(RenderSurfaceBase* surface, int slice = -1);
    GLNameWithOwner FramebufferForDepth(RenderSurfaceBase* surface);

    void InitBackBuffer(GLNameWithOwner defaultReference);
    void SetBackBuffer(const RenderSurfaceBase& colour, const RenderSurfaceBase& depth, GLNameWithOwner reference);
    void SetBackBufferSurfaces(const RenderSurfaceBase* colour, const RenderSurfaceBase* depth);

    void SetRenderTarget(const RenderTargetSetup& setup);
    // 1 applies the requested setup, 0 the back buffer.
    void ApplyTarget(int which);
    void StartFrame();
    void RestoreTarget();
    void ResetForContext();

    void ApplyLoadActions(bool skipTilerClear);
    void DiscardStoredAttachments();
    void InvalidateAttachments(const bool colourMask[8], bool depth);
    void InvalidateDepthStencil(bool onlyDefault);
    void MarkContentsDiscarded(RenderSurfaceBase* surface);
    // flags: bit 0 colour, bit 1 depth, bit 2 stencil.
    void ClearTarget(uint32_t flags, const float colour[4], float depth, int stencil);

    void RequestViewport(const RectInt& rect);
    void RequestScissor(const RectInt& rect);

    void DestroySurface(RenderSurfaceBase* surface, FramebufferManagerGLES* manager);
    void QueueSurfacePurge(RenderSurfaceBase* surface);
    void ProcessDeferredPurges();
    void ResetBindingCache();
    TextureBlitterGLES& GetBlitter();
    // Forgets every cached framebuffer without GL calls (their context is gone).
    void ForgetFramebuffers();
    // Deletes every cached framebuffer and the resolve framebuffer (device teardown).
    void DeleteFramebuffers();

    const RenderTargetSetup& GetCurrentSetup() const { return currentSetup; }
    const RenderTargetSetup& GetRequestedSetup() const { return requestedSetup; }
    size_t GetFramebufferCount() const { return framebuffers.size(); }

    std::map<FramebufferKey, GLNameWithOwner> framebuffers;
    RenderTargetSetup backBufferSetup, currentSetup, requestedSetup;
    GLNameWithOwner boundFramebuffer;
    RectInt appliedViewport, appliedScissor, requestedViewport, requestedScissor;
    bool currentValid = true, requestedValid = true;
    uint32_t loadActions[9] = {};
    uint32_t storeActions[9] = {};
    bool actionsPending = false;
    bool scissorRequested = false;
    ContextRecordGLES& owner;
    GLInterfaceGLES& api;
    GLNameWithOwner defaultFramebuffer;
    RenderSurfaceGLES* backBufferColour = nullptr;
    RenderSurfaceGLES* backBufferDepth = nullptr;
    std::vector<uint32_t> deferredTextureIds;
    std::vector<uint32_t> deferredRenderbuffers;
    GLNameWithOwner resolveFramebuffer;

private:
    void DeleteCachedFramebuffer(std::map<FramebufferKey, GLNameWithOwner>::iterator it, bool hasDepth);
    void AttachTexture(const RenderTargetSetup& setup, const RenderSurfaceGLES& surface, uint32_t attachment, uint32_t name, uint32_t target,
                       int mipCount, bool multiview);
    RectInt FullRect(const RenderTargetSetup& setup) const;
    GfxDeviceGLES& m_Device;
    FramebufferCapsGLES m_Caps;
};

class ContextRecordGLES
{
public:
    ContextRecordGLES(GfxDeviceGLES& device, GLContextHandle handle);
    ~ContextRecordGLES();
    GLContextHandle context;
    GLInterfaceGLES& api;
    ContextFramebuffersGLES framebuffers;
    GLNameWithOwner vertexArray;
};

class FramebufferManagerGLES
{
public:
    explicit FramebufferManagerGLES(GfxDeviceGLES& device) : m_Device(device) {}
    ~FramebufferManagerGLES();

    // Context 1 means the platform's current context.
    ContextFramebuffersGLES& MakeCurrent(GLInterfaceGLES& api, GLContextHandle context);
    ContextFramebuffersGLES& CurrentFramebuffers() { return currentRecord->framebuffers; }
    bool HasCurrent() const { return currentRecord != nullptr; }
    GLNameWithOwner CurrentVertexArray();
    GLNameWithOwner CurrentDefaultFramebuffer() { return currentRecord->framebuffers.defaultFramebuffer; }
    void ResetAfterContextLoss();
    void QueueSurfacePurgeInOtherContexts(RenderSurfaceBase* surface);
    // The device state cache back to unknown: texture units, the interface's shadow (reset in GL)
    // and the applied state objects.
    void ResetDeviceStateCache(GLInterfaceGLES& api);
    // Deletes the current context's GL objects (device teardown, its context current).
    void ReleaseCurrentContextObjects();
    // Makes program current (when it is not), sets the patch size for tessellation programs and
    // the enabled clip distances, then clears the bind-again bit (bit 31) of the binding record.
    static void BindProgram(GLInterfaceGLES& api, uint32_t* bindingRecord, uint32_t program, bool tessellation, int patchVertices, uint32_t clipMask);

    std::map<GLContextHandle, std::unique_ptr<ContextRecordGLES>> records;
    GLContextHandle currentContext = kGLNoContext;
    ContextRecordGLES* currentRecord = nullptr;
    GLContextHandle mainContext = kGLNoContext;
    ContextRecordGLES* mainRecord = nullptr;

private:
    GfxDeviceGLES& m_Device;
};
