#pragma once

// The splash-screen record the player settings embed and serialize with their own fields, and
// the accessors through which the splash screen reads it.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Misc/SettingsValueTypes.h"
#include "Runtime/Serialization/TransferForward.h"

#include <vector>

struct SplashScreenLogo
{
    DECLARE_SERIALIZE(SplashScreenLogo)
    PPtr<Object> logo;    // a sprite
    float duration = 2.0f;
};

struct SplashScreenSettings
{
    SettingsColor backgroundColor;
    bool showSplashScreen = true;
    bool showSplashLogo = true;
    float overlayOpacity = 1.0f;
    int animation = 1;
    int logoStyle = 1;
    int drawMode = 0;
    float backgroundAnimationZoom = 1.0f;
    float logoAnimationZoom = 1.0f;
    float backgroundLandscapeAspect = 1.0f;
    float backgroundPortraitAspect = 1.0f;
    SettingsRect backgroundLandscapeUvs;
    SettingsRect backgroundPortraitUvs;
    std::vector<SplashScreenLogo> logos;
    PPtr<Object> backgroundLandscape;
    PPtr<Object> backgroundPortrait;
    PPtr<Object> virtualRealitySplashScreen;

    // The defaults; the logo list's storage is freed.
    void Reset();

    bool GetShowSplashScreen() const { return showSplashScreen; }
    float GetBackgroundLandscapeAspect() const { return backgroundLandscapeAspect; }
    float GetBackgroundPortraitAspect() const { return backgroundPortraitAspect; }
    // Never below 0 (a negative or NaN value reads as 0).
    float GetOverlayOpacity() const { return overlayOpacity > 0.0f ? overlayOpacity : 0.0f; }
    const SettingsRect& GetBackgroundLandscapeUvs() const { return backgroundLandscapeUvs; }
    const SettingsRect& GetBackgroundPortraitUvs() const { return backgroundPortraitUvs; }
    InstanceID GetBackgroundLandscapeInstanceID() const { return backgroundLandscape.GetInstanceID(); }
    InstanceID GetBackgroundPortraitInstanceID() const { return backgroundPortrait.GetInstanceID(); }
};
