#include "Runtime/GfxDevice/ColorGamut.h"

#include "Runtime/GfxDevice/PlatformSurfaceDevice.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/TimeManager.h"

namespace
{
    DisplayP3ScreenQuery gDisplayP3ScreenQuery = nullptr;
    // The frame the cached gamut was found in; -1 stands for "no time manager", so calls made
    // before one exists keep the initial sRGB.
    int gColorGamutFrame = -1;
    int gColorGamut = kColorGamutSRGB;
}

void SetDisplayP3ScreenQuery(DisplayP3ScreenQuery query) { gDisplayP3ScreenQuery = query; }

bool IsDisplayP3Screen() { return gDisplayP3ScreenQuery != nullptr && gDisplayP3ScreenQuery(); }

bool IsColorGamutSupported(int gamut, bool screenIsP3)
{
    if (gamut == kColorGamutSRGB)
        return true;
    if (gamut == kColorGamutDisplayP3)
        return screenIsP3 && GetPlatformSurfaceDevice().SupportsWideColor();
    return false;
}

int FindSupportedColorGamut()
{
    const PlayerSettings* settings = GetPlayerSettingsPtr();
    if (settings == nullptr)
        return kColorGamutSRGB;
    for (int gamut : settings->m_ColorGamuts)
    {
        // sRGB needs no screen query; ask the platform only for the wide gamut.
        if (gamut == kColorGamutSRGB || (gamut == kColorGamutDisplayP3 && IsColorGamutSupported(gamut, IsDisplayP3Screen())))
            return gamut;
    }
    return kColorGamutSRGB;
}

int GetActiveColorGamut()
{
    const TimeManager* time = GetTimeManagerPtr();
    const int frame = time != nullptr ? time->GetFrameCount() : -1;
    if (frame == gColorGamutFrame)
        return gColorGamut;
    gColorGamut = FindSupportedColorGamut();
    gColorGamutFrame = frame;
    return gColorGamut;
}

void ResetActiveColorGamutCache()
{
    gColorGamutFrame = -1;
    gColorGamut = kColorGamutSRGB;
}
