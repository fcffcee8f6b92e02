#pragma once

// The engine's splash screen: shown over the first frames while the first scene loads (when the
// player settings ask for it), then its images are released. What it draws comes from a drawer
// that the graphics module installs; without one the overlay draws nothing. Main thread.

struct SplashScreenSettings;

struct SplashScreenDrawer
{
    // Draws one frame of the splash over the display with the settings' overlay opacity.
    void (*draw)(const SplashScreenSettings& settings, float opacity);
    // Frees the splash images (logos, backgrounds).
    void (*releaseImages)();
};

namespace SplashScreen
{
    // Starts showing when the player settings (or the given ones) enable the splash screen.
    void Begin();
    void Begin(const SplashScreenSettings& settings);
    // The first scene is in: the overlay stops and its images go at the next DrawOverlay.
    void End();
    bool IsShowing();
    // Draws the splash while it shows; once it has finished, releases its images (once).
    void DrawOverlay();
    void SetDrawer(const SplashScreenDrawer* drawer);
}
