/*
 * Implements the screen manager's interface on top of the rendering glue, which holds the actual
 * size, orientation and safe area. Requests go to the base class first and then to the glue, where
 * the shell picks them up; queries read the glue back, so they reflect its corrections.
 */
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"

#include "Platform/BundleInfo/BundleInfo.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfoIPhone.h"
#include "PlatformDependent/iPhonePlayer/RenderingGlue.h"

namespace
{
    void (*gRefreshAutorotation)() = nullptr;
}

void SetAutorotationRefreshHandler(void (*handler)()) { gRefreshAutorotation = handler; }

void ScreenManagerIPhone::RequestResolution(int width, int height, int fullScreenMode, int refreshRate)
{
    ScreenManager::RequestResolution(width, height, fullScreenMode, refreshRate);
    // The glue may swap the two: 1280 x 720 requested in portrait makes GetWidth return 720.
    SetRequestedRenderingResolution(width, height);
}

Resolution ScreenManagerIPhone::GetCurrentResolution()
{
    Resolution resolution;
    resolution.width = GetWidth();
    resolution.height = GetHeight();
    resolution.refreshRate = 60;
    return resolution;
}

// Only "never sleep" (-1) is stored, as a flag. Any other timeout reads back as 15, even if 30 was
// set.
int ScreenManagerIPhone::GetIdleTimeout() { return zplatform::GetDeviceProfile().idleTimerDisabled ? -1 : 15; }
void ScreenManagerIPhone::SetIdleTimeout(int timeout) { zplatform::GetDeviceProfile().idleTimerDisabled = timeout == -1; }

int ScreenManagerIPhone::GetWidth()
{
    int width = 0, height = 0;
    ZolvaGetRenderingResolution(&width, &height);
    return width;
}

int ScreenManagerIPhone::GetHeight()
{
    int width = 0, height = 0;
    ZolvaGetRenderingResolution(&width, &height);
    return height;
}

ScreenRect ScreenManagerIPhone::GetSafeArea()
{
    int area[4];
    ZolvaGetSafeArea(area);
    ScreenRect rect;
    rect.x = (float)area[0];
    rect.y = (float)area[1];
    rect.width = (float)area[2];
    rect.height = (float)area[3];
    return rect;
}

float ScreenManagerIPhone::GetDPI() { return ZolvaScreenDPI(); }

void ScreenManagerIPhone::RequestOrientation(int orientation)
{
    ScreenManager::RequestOrientation(orientation);
    RequestInterfaceOrientation(orientation);
}

int ScreenManagerIPhone::GetOrientation() { return GetSystemOrientation(); }

void ScreenManagerIPhone::SetAutorotationAllowed(int orientationBit, bool allowed)
{
    ScreenManager::SetAutorotationAllowed(orientationBit, allowed);
    // Runs after the base class has taken the change, so that the handler acts on the new
    // permissions.
    if (gRefreshAutorotation != nullptr)
        gRefreshAutorotation();
}
