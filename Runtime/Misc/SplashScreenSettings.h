#pragma once

// The splash-screen record the player settings embed and serialize with their own fields, and
// the accessors through which the splash screen reads it.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Color.h"

class PlayerSettings;

struct SplashScreenLogo
{
    InstanceID logo = 0;    // a sprite
    float duration = 0.0f;
};

class SplashScreenSettings
{
public:
    struct UVRect
    {
        float x, y, width, height;
    };

    explicit SplashScreenSettings(PlayerSettings* owner);

    // The defaults; the logo list's storage is freed.
    void Reset();
    // Nothing to repair.
    void CheckConsistency() {}

    bool GetShowSplashScreen() const { return m_ShowZolvaSplashScreen; }
    float GetBackgroundLandscapeAspect() const { return m_SplashScreenBackgroundLandscapeAspect; }
    float GetBackgroundPortraitAspect() const { return m_SplashScreenBackgroundPortraitAspect; }
    // Never below 0 (a negative or NaN value reads as 0).
    float GetOverlayOpacity() const;
    const UVRect& GetBackgroundLandscapeUvs() const { return m_SplashScreenBackgroundLandscapeUvs; }
    const UVRect& GetBackgroundPortraitUvs() const { return m_SplashScreenBackgroundPortraitUvs; }
    InstanceID GetBackgroundLandscapeInstanceID() const { return m_SplashScreenBackgroundLandscape; }
    InstanceID GetBackgroundPortraitInstanceID() const { return m_SplashScreenBackgroundPortrait; }
    PlayerSettings* GetOwner() const { return m_Owner; }

    // The serialized fields (their transfer belongs to the player settings).
    bool m_ShowZolvaSplashScreen;
    bool m_ShowZolvaSplashLogo;
    int m_SplashScreenLogoStyle;
    int m_SplashScreenAnimation;
    int m_SplashScreenDrawMode;
    float m_SplashScreenBackgroundAnimationZoom;
    float m_SplashScreenLogoAnimationZoom;
    float m_SplashScreenBackgroundLandscapeAspect;
    float m_SplashScreenBackgroundPortraitAspect;
    float m_SplashScreenOverlayOpacity;
    UVRect m_SplashScreenBackgroundLandscapeUvs;
    UVRect m_SplashScreenBackgroundPortraitUvs;
    dynamic_array<SplashScreenLogo> m_SplashScreenLogos;
    InstanceID m_SplashScreenBackgroundLandscape;
    InstanceID m_SplashScreenBackgroundPortrait;
    ColorRGBAf m_SplashScreenBackgroundColor;
    InstanceID m_VirtualRealitySplashScreen;

private:
    PlayerSettings* m_Owner;
};
