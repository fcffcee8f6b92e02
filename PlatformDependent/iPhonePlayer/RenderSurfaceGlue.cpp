/*
 * Carries the shell's surface work to the graphics device, choosing between OpenGL ES and Metal by
 * the current rendering API code where the two differ. When the main surface pair is recreated,
 * the pair and its size are remembered, so that later calls can make it active again and report
 * the size as the system resolution. Destroying a surface drops it from that memory first. The
 * quality level and the reaction to a lost display come in through installed function pointers,
 * and the code copes when neither is set. The shared state is plain globals without locks, so
 * calls belong on one thread.
 */
#include "PlatformDependent/iPhonePlayer/RenderSurfaceGlue.h"

#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"
#include "Runtime/Application/LowerResBlitTexture.h"
#include "Runtime/Application/ScreenManager.h"
#include "Runtime/GfxDevice/ColorGamut.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/CommandLine.h"

#include <algorithm>

namespace
{
    enum { kAPIMetal = 4 };
    // The device's resource table: 1024 pages of 1024 slots.
    constexpr uint32_t kMaxResourceID = 0xFFFFF;

    // Borrowed pointers to the current main pair. They are set when the main surface is recreated
    // and cleared when that surface is destroyed here.
    RenderSurfaceBase* gMainColor = nullptr;
    RenderSurfaceBase* gMainDepth = nullptr;
    int gSystemRenderWidth = 0, gSystemRenderHeight = 0;
    QualityLevelQuery gQualityLevel = nullptr;
    DisplayDisconnectedHandler gDisplayDisconnected = nullptr;

    // Asks for the API code on each call, so the shell has to set the API before it creates
    // surfaces; until then the code is 3 and the OpenGL ES paths are taken.
    bool IsMetal() { return ZolvaGetRenderingAPI() == kAPIMetal; }

    // Ends the device's surface change on every way out.
    class SurfaceChangeScope
    {
    public:
        explicit SurfaceChangeScope(PlatformSurfaceDevice& device)
            : m_Device(HasPlatformSurfaceDevice() && !device.IsThreaded() ? &device : nullptr)
        {
            if (m_Device != nullptr)
                m_Device->BeginSurfaceChange();
        }
        ~SurfaceChangeScope()
        {
            if (m_Device != nullptr)
                m_Device->EndSurfaceChange();
        }

    private:
        PlatformSurfaceDevice* m_Device;
    };
}

bool ZolvaHasGLESExtension(const char* name)
{
    // The command-line argument makes every extension look absent, without asking the device.
    if (name == nullptr || CommandLineHasArgument("no-extensions"))
        return false;
    return GetPlatformSurfaceDevice().HasGLESExtension(name);
}

void ZolvaBindGLESFramebuffer(int target, uint32_t framebuffer) { GetPlatformSurfaceDevice().BindGLESFramebuffer(target, framebuffer); }
void ZolvaSetCurrentGLESContext(void* context) { GetPlatformSurfaceDevice().SetCurrentGLESContext(context); }
void ZolvaUnbindGLESTexture(uint32_t texture) { GetPlatformSurfaceDevice().UnbindGLESTexture(texture); }

RenderSurfaceBase* ZolvaCreateGLESRenderSurface(const PlatformSurfaceDesc& desc)
{
    return GetPlatformSurfaceDevice().CreateRenderSurface(desc, false);
}

void ZolvaRegisterGLESFramebuffer(RenderSurfaceBase* color, RenderSurfaceBase* depth, uint32_t framebuffer)
{
    GetPlatformSurfaceDevice().RegisterGLESFramebuffer(color, depth, framebuffer);
}

RenderSurfaceBase* ZolvaCreateMetalRenderSurface(const PlatformSurfaceDesc& desc)
{
    return GetPlatformSurfaceDevice().CreateRenderSurface(desc, true);
}

RenderSurfaceBase* ZolvaUpdateRenderSurface(RenderSurfaceBase* surface, const PlatformSurfaceDesc& desc)
{
    // The API code matters only for a new surface. An existing one keeps its kind and takes just
    // the width, height and colour flag from the description.
    if (surface == nullptr)
        return IsMetal() ? ZolvaCreateMetalRenderSurface(desc) : ZolvaCreateGLESRenderSurface(desc);
    GetPlatformSurfaceDevice().UpdateRenderSurface(surface, desc.width, desc.height, desc.color);
    return surface;
}

void ZolvaDestroyRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    // Forget the surface before the device destroys it, or ZolvaSetMainDisplaySurfaceActive would
    // later pass on a dead pointer. The recorded resolution stays as it was.
    if (surface == gMainColor)
        gMainColor = nullptr;
    if (surface == gMainDepth)
        gMainDepth = nullptr;
    GetPlatformSurfaceDevice().DestroyRenderSurface(surface);
}

void ZolvaMainSurfaceRecreated(RenderSurfaceBase* color, RenderSurfaceBase* depth)
{
    PlatformSurfaceDevice& device = GetPlatformSurfaceDevice();
    // Declared ahead of the device calls so that its destructor runs after the last of them,
    // keeping the whole switch inside one surface change.
    SurfaceChangeScope change(device);
    const bool metal = IsMetal();
    if (metal)
        device.SetBackBufferColorDepthSurface(color, depth);
    else
        device.SetGLESDefaultFramebuffer(color, depth);

    int width = 0, height = 0;
    // If the device can't give a size, the previous system resolution is kept rather than
    // overwritten with 0 x 0.
    if (device.GetRenderSurfaceSize(color, &width, &height))
    {
        gSystemRenderWidth = width;
        gSystemRenderHeight = height;
    }
    gMainColor = color;
    gMainDepth = depth;

    device.SetActiveRenderTarget(color, depth);
    if (metal)
        device.SetMetalBackBuffer(color);
}

void ZolvaSetMainDisplaySurfaceActive()
{
    // One surface of the pair is enough; with neither recorded, the active target is left alone.
    if (gMainColor != nullptr || gMainDepth != nullptr)
        GetPlatformSurfaceDevice().SetActiveRenderTarget(gMainColor, gMainDepth);
}

void GetSystemRenderingResolution(int* width, int* height)
{
    *width = gSystemRenderWidth;
    *height = gSystemRenderHeight;
}

void ZolvaBlitToSystemSurface(RenderSurfaceBase* engineColor, RenderSurfaceBase* systemColor, RenderSurfaceBase* systemDepth)
{
    ScreenManager* screen = GetScreenManagerPtr();
    LowerResBlitTexture* texture = screen != nullptr ? screen->GetLowerResBlitTexture() : nullptr;
    // Without a lower-resolution texture or a source surface there is nothing to copy, and the
    // render target stays unchanged.
    if (texture == nullptr || engineColor == nullptr)
        return;
    PlatformSurfaceDevice& device = GetPlatformSurfaceDevice();
    const bool metal = IsMetal();
    const uint32_t id = texture->GetTextureID();
    // Applies to OpenGL ES only. The largest accepted ID is 1024 x 1024 - 1 = 1048575; 1048576 is
    // logged and the blit is dropped before any device state changes.
    if (!metal && id > kMaxResourceID)
    {
        ErrorStringFormat("Resource ID out of range in %s: %u (max is %u)", "GetResource", id, kMaxResourceID);
        return;
    }
    int width = 0, height = 0;
    device.GetRenderSurfaceSize(engineColor, &width, &height);
    // Metal's image is upside down relative to the system buffer.
    texture->SetSurfaceSize(width, height, metal);
    // The texture must refer to the engine's image before the target moves to the system buffers,
    // since the final blit reads from this ID.
    device.SetTextureFromSurface(id, engineColor, width, height);
    device.SetActiveRenderTarget(systemColor, systemDepth);
    if (!metal)
        device.ResetGLESFramebufferBinding();
    device.BlitTexture(id, metal);
}

void ZolvaFinishRenderingForRotation() { GetPlatformSurfaceDevice().FinishRendering(); }

bool ZolvaFrameCaptureWanted() { return false; }
void ZolvaCaptureFrame() {}

void SetQualityLevelQuery(QualityLevelQuery query) { gQualityLevel = query; }

int ZolvaGetAntiAliasingSamples(int defaultSamples)
{
    QualityLevelView level;
    // The level is read only when the query is installed and returns true. The clamp covers the
    // caller's default too: 8 becomes 4 and -1 becomes 0.
    const int samples = gQualityLevel != nullptr && gQualityLevel(level) ? level.antiAliasing : defaultSamples;
    return std::clamp(samples, 0, 4);
}

float ZolvaGetTargetDPIContentScale(float screenNativeScale)
{
    const PlayerSettingsView& settings = GetPlayerSettingsView();
    // Scaling applies only in mode 1 with a positive density; -1 tells the caller to keep its own
    // scale.
    if (settings.resolutionScalingMode != 1 || settings.targetPixelDensity <= 0)
        return -1.0f;
    QualityLevelView level;
    const float factor = gQualityLevel != nullptr && gQualityLevel(level) ? level.resolutionScalingFixedDPIFactor : 1.0f;
    const float target = (float)settings.targetPixelDensity * factor;
    ScreenManager* screen = GetScreenManagerPtr();
    const float dpi = screen != nullptr ? screen->GetDPI() : 0.0f;
    // Only ever scales down. A density of 200 with factor 1 on a 400 DPI screen of native scale 2
    // gives 200 / 400 x 2 = 1. An equal DPI gives -1, as does the 0 used without a screen manager
    // when the target is positive.
    if (dpi > target)
        return target / dpi * screenNativeScale;
    return -1.0f;
}

bool ZolvaIsLinearColorSpace() { return GetActiveColorSpace() == 1; }
// Reads the gamut selected on the device, while IsWideColorGamutActive asks for the engine's
// active gamut.
bool ZolvaIsWideColorGamut() { return GetPlatformSurfaceDevice().GetSelectedColorGamut() == 3; }

bool ZolvaIsColorGamutSupported(int gamut, bool screenIsP3) { return IsColorGamutSupported(gamut, screenIsP3); }
bool IsWideColorGamutActive() { return GetActiveColorGamut() == kColorGamutDisplayP3; }
void ZolvaSetMainScreenIsWideGamut(MainScreenIsWideGamutFunction query) { SetDisplayP3ScreenQuery(query); }

void SetDisplayDisconnectedHandler(DisplayDisconnectedHandler handler) { gDisplayDisconnected = handler; }

void ZolvaDisplayDisconnected(void* display, RenderSurfaceBase* surface)
{
    if (!IsMetal())
        GetPlatformSurfaceDevice().FinishRendering();
    if (gDisplayDisconnected != nullptr)
        gDisplayDisconnected(display, surface);
}

void ResetRenderSurfaceGlueForTests()
{
    // Only the pointers are dropped; the surfaces themselves are not destroyed. The quality query
    // and disconnect handler go too, so a test has to install them again.
    gMainColor = gMainDepth = nullptr;
    gSystemRenderWidth = gSystemRenderHeight = 0;
    gQualityLevel = nullptr;
    gDisplayDisconnected = nullptr;
}
