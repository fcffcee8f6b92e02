/*
 * Joins the engine's graphics device to the display the shell owns. Once installed, it wraps the
 * player's device start and end and replaces the present step, so the device is made on the
 * shell's Metal device or OpenGL ES context. On OpenGL ES, a frame opens with the back buffer
 * clear and closes with the present, which then tells the shell. The blitter for drawing textures
 * to the display is built on first use and must be released while its device is still there. The
 * device pointer kept here decides whether the OpenGL ES calls do anything.
 */
#include "PlatformDependent/iPhonePlayer/GraphicsGlue.h"

#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "PlatformDependent/iPhonePlayer/RenderSurfaceGlue.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"
#include "Runtime/GfxDevice/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/GraphicsCapsGLES.h"
#include "Runtime/GfxDevice/opengles/TextureBlitterGLES.h"
#include "Runtime/Scripting/ScriptingExceptions.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerLoopSteps.h"

#include <cstring>

namespace
{
    ShellGraphicsCallbacks gCallbacks = {};
    uint64_t gPresents = 0;
    // The context kept from the rendering-API selection, and the one the device makes current for
    // its thread (the main display's, taken on first use).
    struct GlesContexts
    {
        void* glesSelectionContext = nullptr;
        void* glesDeviceContext = nullptr;
    };
    GlesContexts gGles;

    void* MainDisplayContextGLES() { return gCallbacks.mainDisplayContext != nullptr ? gCallbacks.mainDisplayContext() : nullptr; }
    GlesBlitProgram gBlitProgram = {};
    TextureBlitterGLES gPresentBlitter;
    bool gPresentBlitterSRGB = false;

    // The wrapped table is what the player sees while the glue is installed; the other keeps the
    // earlier services, which the wrappers call and the removal puts back.
    PlayerServices gWrapped;
    PlayerServices gPlayerBeforeGlue;
    bool gInstalled = false;
    void (*gPresentBeforeGlue)() = nullptr;

    // Set only for an OpenGL ES device made here, and borrowed from the graphics device layer. A
    // Metal device made here is noted by the flag below instead.
    GfxDeviceGLES* gShellDevice = nullptr;
    bool gMetalDeviceMade = false;
    uint64_t gDeviceClears = 0;
    bool gDeviceOnShellContext = false;
    int gDeviceLevel = 0;

    // On OpenGL ES the engine's device is made on the main display's context, so that what it
    // draws lands in the display surfaces the shell presents.
    bool CreateDeviceOnShellContext()
    {
        const int api = ZolvaGetRenderingAPI();
        // On Metal the engine's device is made over the device the shell was given.
        if (!IsGfxDevice() && api == 4 && GetMetalShellHooks().getDevice != nullptr && GetMetalShellHooks().getDevice() != nullptr)
        {
            InstallGfxDeviceMetalFactory();
            GfxDevice* device = InitializeGfxDevice(api);
            // The factory serves this one creation and is taken out again, on failure too, so that
            // a later device is not made from it by accident.
            SetRealGfxDeviceFactory(nullptr);
            if (device == nullptr)
            {
                ErrorString("The Metal device cannot be made on the shell's device");
                return false;
            }
            gMetalDeviceMade = true;
            return true;
        }
        if (IsGfxDevice() || (api != 2 && api != 3) || gCallbacks.mainDisplayContext == nullptr)
            return true;
        void* context = gCallbacks.mainDisplayContext();
        if (context == nullptr)
            return true;
        GfxDeviceGLESDesc desc;
        desc.context = static_cast<zplatform::EGLContextGLES*>(context);
        desc.offscreen = true;
        // Renderer 11 takes its level from the rendering API the shell selected.
        GfxDeviceGLES::SetSelectedRenderingAPIQuery(&ZolvaGetRenderingAPI);
        GfxDeviceGLES::SetPresentBlitterRelease(&ReleasePresentBlitter);
        InstallGfxDeviceGLESFactory(desc);
        GfxDevice* device = InitializeGfxDevice(api);
        SetRealGfxDeviceFactory(nullptr);
        if (device == nullptr)
        {
            ErrorString("The OpenGL ES device cannot be made on the shell's context");
            return false;
        }
        // The cast is unchecked and relies on the OpenGL ES factory installed above having made
        // this device.
        gShellDevice = static_cast<GfxDeviceGLES*>(GetRealGfxDeviceUnchecked());
        // The context match and the level are copied out so that they can still be asked for after
        // the device is gone.
        gDeviceOnShellContext = gShellDevice->GetContext() == context;
        gDeviceLevel = gShellDevice->GetLevel();
        return true;
    }

    bool InitializeGfxDeviceWithShell()
    {
        // The earlier services go first, so a device they make is kept and no second one is
        // created over it.
        if (!gPlayerBeforeGlue.initializeGfxDevice() || !CreateDeviceOnShellContext())
            return false;
        // The answer is not a condition for starting: it is false when there is no main display
        // context, as can be the case on Metal.
        GlesDeviceStart(MainDisplayContextGLES());
        ZolvaNotifyGfxInited();
        return true;
    }

    void DestroyGfxDeviceWithShell()
    {
        // The blitter's objects belong to the device's context, so they go before the device does.
        GlesReleaseBlitProgram();
        if (gShellDevice != nullptr || gMetalDeviceMade)
        {
            // Cleared before the device is destroyed, so that calls arriving meanwhile find no
            // device instead of one half taken down.
            gShellDevice = nullptr;
            gMetalDeviceMade = false;
            DestroyGfxDevice();
        }
        gPlayerBeforeGlue.destroyGfxDevice();
    }
}

static_assert(sizeof(GlesBlitProgram) == 56, "the blit program record");
// The sizes add up as 72 + 8 + 8 + 12 = 100 bytes, 4 of padding to align the next 64-bit value,
// then 8 + 32, which makes 144.
static_assert(sizeof(ZolvaFrameStats) == 144, "nine 64-bit values, two 32-bit, one 64-bit, three 32-bit, one 64-bit, eight 32-bit");

// The table is copied, so the caller's need not outlive the call. Null empties it, and the
// functions that use an entry check it first.
void SetShellGraphicsCallbacks(const ShellGraphicsCallbacks* callbacks)
{
    gCallbacks = callbacks != nullptr ? *callbacks : ShellGraphicsCallbacks{};
}

const ShellGraphicsCallbacks& GetShellGraphicsCallbacks() { return gCallbacks; }

void ZolvaNotifyGfxInited()
{
    if (gCallbacks.notifyGfxInited != nullptr)
        gCallbacks.notifyGfxInited();
}

void ZolvaNotifyPresent(const ZolvaFrameStats* stats)
{
    if (gCallbacks.notifyPresent != nullptr)
        gCallbacks.notifyPresent(stats);
}

void ZolvaNotifyFramerateChange(int fps)
{
    if (gCallbacks.notifyFramerateChange != nullptr)
        gCallbacks.notifyFramerateChange(fps);
}

void ZolvaInitMainDisplayRendering()
{
    if (gCallbacks.initMainDisplayRendering != nullptr)
        gCallbacks.initMainDisplayRendering();
}

bool GlesDeviceStart(void* selectionContext)
{
    gGles.glesSelectionContext = selectionContext;
    // Forgotten first, so that GlesAcquireThread takes the new display's context. Display
    // rendering is set up before that call, because the context may not exist until then.
    gGles.glesDeviceContext = nullptr;
    ZolvaInitMainDisplayRendering();
    GlesAcquireThread();
    // A blitter of an earlier device named objects of its context: forgotten, not deleted.
    gBlitProgram = GlesBlitProgram{};
    gPresentBlitter = TextureBlitterGLES();
    gPresentBlitterSRGB = false;
    return gGles.glesSelectionContext != nullptr;
}

bool GlesAcquireThread()
{
    // Before any display exists there is nothing to take; the next acquire looks again.
    if (gGles.glesDeviceContext == nullptr)
        gGles.glesDeviceContext = MainDisplayContextGLES();
    if (gCallbacks.makeMainDisplayContextCurrent != nullptr)
        gCallbacks.makeMainDisplayContextCurrent(true);
    return true;
}

void GlesReleaseThread()
{
    if (gCallbacks.makeMainDisplayContextCurrent != nullptr)
        gCallbacks.makeMainDisplayContextCurrent(false);
}

// Stands in for the player's present step on Metal too, where no OpenGL ES frame is open and only
// the count and the notice remain. An open frame is ended before the shell is told, so its drawing
// is complete by then.
void GlesPresentFrame()
{
    // The player's own statistics are zero in this system; the device's frame counter follows.
    ZolvaFrameStats stats;
    std::memset(&stats, 0, sizeof(stats));
    ++gPresents;
    stats.value64b = gPresents;
    if (gShellDevice != nullptr && gShellDevice->IsInsideFrame())
        gShellDevice->EndFrame();
    ZolvaNotifyPresent(&stats);
}

uint64_t GetGlesPresentCount() { return gPresents; }

GfxDeviceGLES* GetShellGlesDevice() { return gShellDevice; }

void GlesSetDisplayBackBuffer(uint32_t framebuffer, int width, int height, int samples)
{
    if (gShellDevice != nullptr)
        gShellDevice->SetExternalBackBuffer(framebuffer, width, height, samples);
}

bool GlesClearBackBuffer(const float rgba[4])
{
    if (gShellDevice == nullptr)
        return false;
    // The frame opens with the clear and closes with the present.
    if (!gShellDevice->IsInsideFrame())
        gShellDevice->BeginFrame();
    gShellDevice->SetBackBufferTarget();
    // OpenGL ES limits a clear to the scissor rectangle, so one left on by earlier drawing would
    // leave part of the buffer uncleared.
    gShellDevice->DisableScissor();
    gShellDevice->Clear(kGfxClearAll, ColorRGBAf(rgba[0], rgba[1], rgba[2], rgba[3]), 1.0f, 0);
    ++gDeviceClears;
    return true;
}

TextureBlitterGLES* GetPresentBlitter()
{
    if (gShellDevice == nullptr)
        return nullptr;
    if (!gPresentBlitter.IsValid())
    {
        const GraphicsCapsGLES* caps = GetGraphicsCapsGLES();
        // Conversion is used only when the project works in linear color and the device supports
        // sRGB; with either missing, the blitter is made without it.
        gPresentBlitterSRGB = ZolvaIsLinearColorSpace() && caps != nullptr && caps->hasSRGB;
        if (!InitBlitter(gPresentBlitter, 0, gPresentBlitterSRGB))
            return nullptr;
    }
    return &gPresentBlitter;
}

// Reached from the teardown here and also given to the device as its release hook. The program
// record is emptied as well, because it points to the blitter.
void ReleasePresentBlitter()
{
    ReleaseBlitter(gPresentBlitter);
    gPresentBlitterSRGB = false;
    gBlitProgram = GlesBlitProgram{};
}

GlesBlitProgram* GlesGetBlitProgram()
{
    if (gShellDevice == nullptr)
        return nullptr;
    // The built mark is set only after success, so a failed attempt is made again on the next
    // call.
    if (!gBlitProgram.built)
    {
        gBlitProgram.blitter = GetPresentBlitter();
        if (gBlitProgram.blitter == nullptr)
            return nullptr;
        gBlitProgram.srgbConvert = gPresentBlitterSRGB ? 1 : 0;
        gBlitProgram.built = 1;
    }
    return &gBlitProgram;
}

void GlesReleaseBlitProgram() { ReleasePresentBlitter(); }

// A null reference and a wrapper without a native texture behind it raise the same script
// exception.
RenderTexture* DereferenceRenderTexture(kavrin::Object* reference)
{
    void* texture = reference != nullptr ? GetCachedPtrFromScriptingWrapper(reference) : nullptr;
    if (texture == nullptr)
        RaiseNullReferenceException();
    return static_cast<RenderTexture*>(texture);
}

uint64_t GetGlesDeviceClearCount() { return gDeviceClears; }
bool GlesDeviceRanOnShellContext() { return gDeviceOnShellContext; }
int GlesDeviceLevel() { return gDeviceLevel; }

// For use after outside code has made OpenGL ES calls of its own, since the state the device
// remembers may then no longer match the context.
void GlesDeviceStateChangedOutside()
{
    if (gShellDevice != nullptr)
        gShellDevice->InvalidateState();
}

// Installing twice or removing twice changes nothing; without that check, a second install would
// save the wrappers as the earlier services and they would call themselves.
void InstallGraphicsGlue(bool install)
{
    PlayerGraphicsServices& graphics = GetPlayerGraphicsServices();
    if (install && !gInstalled)
    {
        gPlayerBeforeGlue = GetPlayerServices();
        gWrapped = gPlayerBeforeGlue;
        gWrapped.initializeGfxDevice = &InitializeGfxDeviceWithShell;
        gWrapped.destroyGfxDevice = &DestroyGfxDeviceWithShell;
        SetPlayerServices(&gWrapped);
        gPresentBeforeGlue = graphics.presentFrame;
        graphics.presentFrame = &GlesPresentFrame;
        gInstalled = true;
    }
    else if (!install && gInstalled)
    {
        SetPlayerServices(&gPlayerBeforeGlue);
        graphics.presentFrame = gPresentBeforeGlue;
        gInstalled = false;
    }
}

void GlesBlitTextureWithProgram(const GlesBlitProgram& program, uint32_t textureName)
{
    GfxDeviceGLES* device = GetShellGlesDevice();
    if (program.blitter == nullptr || device == nullptr)
        return;
    const uint32_t kTexture2D = 0x0DE1; // GL_TEXTURE_2D
    const float wholeTexture[4] = {0, 0, 1, 1};
    BlitTextureName(*program.blitter, *device, textureName, kTexture2D, wholeTexture);
}
