#pragma once

// The engine's screen on this platform: sizes and orientation as the shell reports them, the
// resolution and orientation scripts request, the safe area, the density, and the idle timer.

#include "Runtime/Application/ScreenManager.h"

class ScreenManagerIPhone : public ScreenManager
{
public:
    void RequestResolution(int width, int height, int fullScreenMode, int refreshRate) override;
    bool IsFullscreen() const { return true; }
    Resolution GetCurrentResolution() override;
    bool SetResolutionNow(int, int, int, int) override { return true; }
    // -1 while the idle timer is disabled, else 15.
    int GetIdleTimeout() override;
    void SetIdleTimeout(int timeout) override;
    // The back buffer: the requested resolution where set, else the reported size.
    int GetWidth() override;
    int GetHeight() override;
    ScreenRect GetSafeArea() override;
    float GetDPI() override;
    void RequestOrientation(int orientation) override;
    int GetOrientation() override;
    void SetAutorotationAllowed(int orientationBit, bool allowed) override;
    // The name the shell's orientation code knows it by: sets or clears the bits, then refreshes
    // the autorotating controller.
    void SetIsOrientationEnabled(int orientationBits, bool enabled) { SetAutorotationAllowed(orientationBits, enabled); }
};

// The shell's refresh of the autorotating controller's orientations (ZolvaRefreshAutorotation).
void SetAutorotationRefreshHandler(void (*handler)());
