/*
 * Gives the splash-screen settings their default values, at construction and again on Reset, and
 * filters the overlay opacity when it is read.
 */
#include "Runtime/Misc/SplashScreenSettings.h"

SplashScreenSettings::SplashScreenSettings(PlayerSettings* owner)
    : m_ShowZolvaSplashScreen(true), m_ShowZolvaSplashLogo(true), m_SplashScreenLogoStyle(1), m_SplashScreenAnimation(1),
    m_SplashScreenDrawMode(0), m_SplashScreenBackgroundAnimationZoom(1.0f), m_SplashScreenLogoAnimationZoom(1.0f),
    m_SplashScreenBackgroundLandscapeAspect(1.0f), m_SplashScreenBackgroundPortraitAspect(1.0f), m_SplashScreenOverlayOpacity(1.0f),
    m_SplashScreenBackgroundLandscapeUvs { 0, 0, 0, 0 }, m_SplashScreenBackgroundPortraitUvs { 0, 0, 0, 0 },
    m_SplashScreenLogos(kMemDynamicArray), m_SplashScreenBackgroundLandscape(0), m_SplashScreenBackgroundPortrait(0),
    m_SplashScreenBackgroundColor(35.0f / 255.0f, 31.0f / 255.0f, 32.0f / 255.0f, 1.0f), m_VirtualRealitySplashScreen(0), m_Owner(owner)
{
}

// Restores the drawing options, logos and images but leaves m_Owner as it was, so the record stays
// tied to the same player settings.
void SplashScreenSettings::Reset()
{
    m_ShowZolvaSplashScreen = true;
    m_ShowZolvaSplashLogo = true;
    m_SplashScreenLogoStyle = 1;
    m_SplashScreenAnimation = 1;
    m_SplashScreenDrawMode = 0;
    m_SplashScreenBackgroundAnimationZoom = 1.0f;
    m_SplashScreenLogoAnimationZoom = 1.0f;
    m_SplashScreenBackgroundLandscapeAspect = 1.0f;
    m_SplashScreenBackgroundPortraitAspect = 1.0f;
    m_SplashScreenOverlayOpacity = 1.0f;
    m_SplashScreenBackgroundLandscapeUvs = UVRect { 0, 0, 1, 1 };
    m_SplashScreenBackgroundPortraitUvs = UVRect { 0, 0, 1, 1 };
    m_SplashScreenLogos.clear_dealloc();
    m_SplashScreenBackgroundLandscape = 0;
    m_SplashScreenBackgroundPortrait = 0;
    // The channels are bytes scaled to the range 0 to 1: 35, 31 and 32 become about 0.137, 0.122
    // and 0.125, with full alpha.
    m_SplashScreenBackgroundColor = ColorRGBAf(35.0f / 255.0f, 31.0f / 255.0f, 32.0f / 255.0f, 1.0f);
    m_VirtualRealitySplashScreen = 0;
}

// Only the lower end is limited: -0.5 reads as 0, while 2.5 is returned unchanged. The stored
// value is not altered.
float SplashScreenSettings::GetOverlayOpacity() const
{
    // Written so that NaN fails the comparison and reads as 0.
    return m_SplashScreenOverlayOpacity > 0.0f ? m_SplashScreenOverlayOpacity : 0.0f;
}
