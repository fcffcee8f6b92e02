#pragma once

// The Metal display surface: the layer's configuration, the target, multisample, depth and
// stencil textures, the engine's records of them, and the per-frame drawable. At frame start
// the screen's records point at a placeholder texture of the screen's size; the layer's real
// drawable is taken only when the engine first touches the screen. The main display presents on
// the engine's command buffer, other displays on their own.

#include "Classes/Zolva/DisplayManager.h"
#include "Platform/Metal/Metal.h"

#include <atomic>
#include <functional>
#include <memory>

// The engine's record of one of the surface's buffers: its texture(s) and how it was described.
struct ZolvaMetalSurfaceRecord
{
    bool valid = false;
    std::shared_ptr<mtl::Texture> texture;
    std::shared_ptr<mtl::Texture> resolveTexture;
    std::shared_ptr<mtl::Texture> stencilTexture;
    int width = 0, height = 0, samples = 1;
    bool color = true;
    // The engine asks the surface for the drawable when it first uses the record.
    bool surfaceAttached = false;
    // A depth record made without storage.
    bool hasStorage = true;
    int updates = 0;
};

struct ZolvaDisplaySurfaceMTL : ZolvaDisplaySurfaceBase
{
    std::shared_ptr<mtl::MetalLayer> layer;
    std::shared_ptr<mtl::Device> device;
    std::shared_ptr<mtl::CommandQueue> commandQueue;
    std::shared_ptr<mtl::CommandQueue> drawableCommandQueue;
    std::shared_ptr<mtl::CommandBuffer> presentCommandBuffer;
    std::shared_ptr<mtl::Drawable> drawable;
    std::shared_ptr<mtl::Texture> drawableProxyRT[3];
    int32_t proxyIndex = 0;
    std::atomic<int32_t> proxyState{0};
    std::atomic<int32_t> proxySlotState[3] = {0, 0, 0};
    std::shared_ptr<mtl::Texture> systemColorTexture;
    std::shared_ptr<mtl::Texture> targetColorRT;
    std::shared_ptr<mtl::Texture> targetAAColorRT;
    std::shared_ptr<mtl::Texture> depthTexture;
    std::shared_ptr<mtl::Texture> stencilTexture;
    uint32_t colorFormat = 0;
    int32_t framebufferOnly = 0;

    // The engine's records (the base record's CPU colour buffer is not used on Metal).
    ZolvaMetalSurfaceRecord engineColorBuffer;
    ZolvaMetalSurfaceRecord engineDepthBuffer;
    ZolvaMetalSurfaceRecord systemColorBuffer;
    ZolvaMetalSurfaceRecord systemDepthBuffer;
    // This frame was opened by the engine's device on the surface's buffers.
    bool engineFrame = false;
};

// The colour format from wideColor and srgb: 80, 81, 554, 555.
uint32_t MetalColorFormatFor(bool wideColor, bool srgb);

void BuildSystemSurfaceMTL(ZolvaDisplaySurfaceMTL& surface);
// Releasing the system surface does nothing: the layer stays configured, the proxies are
// replaced at the next build.
inline void ReleaseSystemSurfaceMTL(ZolvaDisplaySurfaceMTL&) {}
bool BuildTargetSurfaceMTL(ZolvaDisplaySurfaceMTL& surface);
void ReleaseTargetSurfaceMTL(ZolvaDisplaySurfaceMTL& surface);
// Always made on Metal: disableDepthAndStencil is not consulted.
bool BuildDepthBufferMTL(ZolvaDisplaySurfaceMTL& surface);
void ReleaseDepthBufferMTL(ZolvaDisplaySurfaceMTL& surface);
void BuildEngineBuffersMTL(ZolvaDisplaySurfaceMTL& surface);
void ReleaseEngineBuffersMTL(ZolvaDisplaySurfaceMTL& surface);

void StartFrameRenderingMTL(ZolvaDisplaySurfaceMTL& surface);
// The drawable's texture (taken once per frame), or null when the surface is null or the layer
// has no drawable.
std::shared_ptr<mtl::Texture> AcquireDrawableMTL(ZolvaDisplaySurfaceMTL* surface);
void PreparePresentMTL(ZolvaDisplaySurfaceMTL& surface);
void PresentMTL(ZolvaDisplaySurfaceMTL& surface);
void PresentNonMainDisplayMTL(ZolvaDisplaySurfaceMTL& surface);
// Stops the process with "ZolvaCurrentMTLCommandBuffer() == nil" when a non-main present is
// pending while the engine still holds a current command buffer.
void EndFrameRenderingMTL(ZolvaDisplaySurfaceMTL& surface);

void InstallMetalCompatibilityShims(mtl::Device& device);

// The surface's engine colour (its drawable when the colour is the screen itself) and depth
// buffers as the engine device's back buffer.
struct ZolvaMetalBackBuffer;
ZolvaMetalBackBuffer EngineBackBufferMTL(ZolvaDisplaySurfaceMTL& s);

// The shell's side of the Metal device's creation: the device chosen at start-up (none on a
// normal run here, where the selection passes Metal over; tests set one), the compatibility
// shims on it, and the hooks that hand both and the main display's rendering set-up to the
// engine's device creation.
std::shared_ptr<mtl::Device> GetShellMTLDevice();
void SetShellMTLDevice(std::shared_ptr<mtl::Device> device);
void AddMetalCompatibilityShims(mtl::Device& device);
void InstallMetalShellHooks();
// Takes the hooks back from the engine (its device creation then offers no shell device).
void RemoveMetalShellHooks();
void InitRenderingMTL();
bool MetalMultisampleEnabled();

// The engine's command buffer of the current frame (null between frames): the Metal device sets
// it when it starts a frame's buffer and clears it when the buffer is committed.
std::shared_ptr<mtl::CommandBuffer> ZolvaCurrentMTLCommandBuffer();
void ZolvaSetCurrentMTLCommandBuffer(std::shared_ptr<mtl::CommandBuffer> buffer);

// What the engine does for the surface at present: blit the engine's colour into the screen's
// records (the default copies on the GPU when the sizes agree), and the render delegate's
// onFrameResolved (null: the delegate does not respond to it).
struct MetalPresentHooks
{
    std::function<void(ZolvaDisplaySurfaceMTL&)> blitToScreen;
    std::function<void()> onFrameResolved;
};
void SetMetalPresentHooks(MetalPresentHooks hooks);

// The rendering back end of the Metal API (code 4) over the device the shell was given: each
// display surface keeps a ZolvaDisplaySurfaceMTL, a frame starts by clearing the engine's colour
// texture with the surface's clear colour (a load action) and ends by copying it into the
// layer's drawable, presenting the drawable and reading the drawable's bytes into the layer
// storage (top row first, RGBA) so frames can be captured.
class MetalRenderingBackend : public RenderingBackend
{
public:
    explicit MetalRenderingBackend(std::shared_ptr<mtl::Device> device);
    const char* Name() const override { return "metal"; }
    bool CreateContext(int api, std::string& error) override;
    std::unique_ptr<uikit::LayerStorage> CreateLayerStorage() override;
    bool BuildTargetSurface(ZolvaDisplaySurfaceBase& surface, std::string& error) override;
    bool BuildDepthBuffer(ZolvaDisplaySurfaceBase& surface, std::string& error) override;
    void BuildEngineBuffers(ZolvaDisplaySurfaceBase& surface) override;
    void ClearColorBuffer(ZolvaDisplaySurfaceBase& surface) override;
    void ResolveColorBuffer(ZolvaDisplaySurfaceBase& surface) override;
    void ReleaseColorBuffer(ZolvaDisplaySurfaceBase& surface) override;
    // Drawables presented on every surface so far; frames the engine's device cleared and
    // rendered into the main display's buffers.
    long PresentedDrawables() const { return m_Presented; }
    long EngineClears() const { return m_EngineClears; }
    // Render passes whose colour was a presented drawable, and the draws recorded in them.
    long PassesIntoDrawables() const { return m_DrawablePasses; }
    long DrawsIntoDrawables() const { return m_DrawableDraws; }

private:
    ZolvaDisplaySurfaceMTL& SurfaceFor(ZolvaDisplaySurfaceBase& surface);
    void CountPassesInto(const mtl::Texture& drawable);
    std::shared_ptr<mtl::Device> m_Device;
    std::shared_ptr<mtl::CommandQueue> m_Queue;
    long m_Presented = 0;
    long m_EngineClears = 0;
    long m_DrawablePasses = 0;
    long m_DrawableDraws = 0;
    size_t m_LogLinesSeen = 0;
};
