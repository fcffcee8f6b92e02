#include "PlatformDependent/iPhonePlayer/GraphicsGlue.h"

#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "Runtime/Misc/PlayerLoopSteps.h"

#include <cstring>

namespace
{
    ShellGraphicsCallbacks gCallbacks = {};
    uint64_t gPresents = 0;
    bool gHaveContext = false;
    bool gBlitProgramBuilt = false;

    PlayerServices gWrapped;
    PlayerServices gPlayerBeforeGlue;
    bool gInstalled = false;
    void (*gPresentBeforeGlue)() = nullptr;

    bool InitializeGfxDeviceWithShell()
    {
        if (!gPlayerBeforeGlue.initializeGfxDevice())
            return false;
        GlesDeviceStart(true);
        ZolvaNotifyGfxInited();
        return true;
    }
}

static_assert(sizeof(ZolvaFrameStats) == 144, "nine 64-bit values, two 32-bit, one 64-bit, three 32-bit, one 64-bit, eight 32-bit");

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

bool GlesDeviceStart(bool haveSelectionContext)
{
    gHaveContext = haveSelectionContext;
    ZolvaInitMainDisplayRendering();
    GlesAcquireThread();
    gBlitProgramBuilt = false;
    return gHaveContext;
}

bool GlesAcquireThread()
{
    if (gCallbacks.makeMainDisplayContextCurrent != nullptr)
        gCallbacks.makeMainDisplayContextCurrent(true);
    return true;
}

void GlesReleaseThread()
{
    if (gCallbacks.makeMainDisplayContextCurrent != nullptr)
        gCallbacks.makeMainDisplayContextCurrent(false);
}

void GlesPresentFrame()
{
    // The player's own statistics are zero in this system; the device's frame counter follows.
    ZolvaFrameStats stats;
    std::memset(&stats, 0, sizeof(stats));
    ++gPresents;
    stats.value64b = gPresents;
    ZolvaNotifyPresent(&stats);
}

uint64_t GetGlesPresentCount() { return gPresents; }

void InstallGraphicsGlue(bool install)
{
    PlayerGraphicsServices& graphics = GetPlayerGraphicsServices();
    if (install && !gInstalled)
    {
        gPlayerBeforeGlue = GetPlayerServices();
        gWrapped = gPlayerBeforeGlue;
        gWrapped.initializeGfxDevice = &InitializeGfxDeviceWithShell;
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
