#pragma once

// The engine splash screen: the engine logo and the logos of the player settings, shown one after
// the other over a background colour or image with fades and a slow zoom while the first scene
// loads, then faded out. States: 0 not started, 1 showing logos, 2 fading out, 3 finished; every
// change is announced on GlobalCallbacks::splashScreenState. The shell's frame draws it alone
// (with a clear) until it has finished, and DrawEngineSplashOverlay runs after every rendered
// frame. Time comes from an injectable clock (seconds since start-up by default). Main thread.

#include "Runtime/Math/Color.h"

#include <vector>

class Material;
class Sprite;
class Texture;
class Texture2D;
struct SplashScreenSettings;

enum EngineSplashState
{
    kEngineSplashNotStarted = 0,
    kEngineSplashShowingLogos = 1,
    kEngineSplashFadingOut = 2,
    kEngineSplashFinished = 3,
};

// Seconds the fade-out lasts, the shortest a logo shows, and the length of a logo's fade in and out.
constexpr float kEngineSplashFadeOutDuration = 0.5f;
constexpr float kEngineSplashMinLogoDuration = 2.0f;
constexpr float kEngineSplashLogoFadeTime = 0.8f;
constexpr int kEngineSplashMaterialHideFlags = 61;
constexpr const char kEngineSplashLogoName[] = "ZolvaSplash-cube.png";

struct EngineSplashRect
{
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f;
};

// The logo on show.
struct EngineSplashLogo
{
    Texture2D* texture = nullptr;
    float aspect = 1.0f;
    ColorRGBAf tint = ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f);
    EngineSplashRect textureRect;
    bool isEngineLogo = false;
};

// The splash's one global record.
struct EngineSplash
{
    int state = kEngineSplashNotStarted;
    double splashStart = 0.0;
    double stateStart = 0.0;
    float duration = 0.0f;
    bool paused = false;
    double pauseTime = 0.0;
    float backgroundZoom = 0.0f;
    float logoZoom = 0.0f;
    Sprite* engineLogo = nullptr;
    float engineLogoAspect = 1.0f;
    Material* guiTextureMaterial = nullptr;
    float total = kEngineSplashMinLogoDuration;
    bool engineLogoBelow = false;
    int logoIndex = 0;
    EngineSplashLogo currentLogo;
};

// One textured quad of a splash frame, in pixels from the bottom-left corner of the screen.
struct EngineSplashQuad
{
    EngineSplashRect screenRect;
    Texture* texture = nullptr;
    ColorRGBAf tint;   // already converted for the colour space
    EngineSplashRect textureRect;
};

bool IsEngineSplashEnabled();
void BeginEngineSplash();
void UpdateEngineSplash();
bool IsEngineSplashFinished();
void BeginEngineSplashFadeOut();
bool IsEngineSplashFading();
void PauseEngineSplash(bool paused);
// Draws the splash over the screen, clearing it to the background colour first when clear is set.
void DrawEngineSplash(bool clear);
// After a frame's rendering: releases a finished splash, else draws it (with a clear only before
// the fade-out, which is drawn over the rendered scene).
void DrawEngineSplashOverlay();
void ReleaseEngineSplash();

const EngineSplash& GetEngineSplash();
// The quads DrawEngineSplash draws for a screen of that size at the current time (after updating
// the state): the background, then the logos.
void CollectEngineSplashQuads(float screenWidth, float screenHeight, std::vector<EngineSplashQuad>& quads);
// The clear colour of the splash (the background colour in the project's colour space).
ColorRGBAf GetEngineSplashClearColor();

// Seams. A null clock restores seconds since start-up; null settings restore the player
// settings' splash record (the caller keeps the given record alive). Reset forgets everything
// (tests), releasing what the splash holds.
typedef double (*EngineSplashClock)();
void SetEngineSplashClock(EngineSplashClock clock);
// Where the engine logo comes from (null: the built-in resource "ZolvaSplash-cube.png", which the
// release then unloads; a loader's logo stays the caller's).
typedef Sprite* (*EngineSplashLogoLoader)();
void SetEngineSplashLogoLoader(EngineSplashLogoLoader loader);
void SetEngineSplashSettings(const SplashScreenSettings* settings);
void ResetEngineSplash();

