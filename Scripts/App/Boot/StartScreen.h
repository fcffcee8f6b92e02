#pragma once

// App.StartScreen: the start screen shown while the main content loads. It fits the start picture
// of the current language and a side panel to the screen, shows the application version, loads
// the main scene (build index 2) in the background, waits for the initial load and removes itself.

#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
namespace UI
{
struct RawImage;
struct Text;
}
}

namespace App
{
struct StartScreen
{
    ScreenScale base;
    ZolvaEngine::UI::RawImage* startPicture;
    ZolvaEngine::RectTransform* sidePanel;
    ZolvaEngine::UI::Text* versionText;
};

// The log line of Awake: the prefix, then the current language code.
inline constexpr const char kStartScreenLogPrefix[] = "StartScreen: language ";
// The start picture of language L is the resource kStartPicturePathPrefix + L.
inline constexpr const char kStartPicturePathPrefix[] = "StartPictures/";
// Without a model registry's initial load, the start screen stays this long once the main scene is
// in, so that it is seen (the scenes' scripts only run once the engine splash is over).
inline constexpr float kStartScreenHoldSeconds = 2.0f;

// The picture's size at scale s on a screen `screenWidth` pixels wide: the authored size while
// s x width fits, else the screen's width (in canvas units) at the texture's aspect.
ZolvaEngine::Vector2 StartScreen_FitPicture(float scale, ZolvaEngine::Vector2 authored, int32_t textureWidth, int32_t textureHeight,
                                            int32_t screenWidth);
// The side panel's size: the authored size while s x (anchored x + width) fits, else narrowed to
// end at the screen's right edge.
ZolvaEngine::Vector2 StartScreen_FitSidePanel(float scale, float anchoredX, ZolvaEngine::Vector2 authored, int32_t screenWidth);

void StartScreen_Awake(StartScreen* self);
kavrin::IEnumerator* StartScreen_Start(StartScreen* self);

// The initial load the start screen waits for once the main scene is in: the model registry's
// when it installs one (null puts the hold of kStartScreenHoldSeconds back).
typedef kavrin::IEnumerator* (*InitialLoad)(StartScreen* screen);
void StartScreen_SetInitialLoad(InitialLoad load);
InitialLoad StartScreen_GetInitialLoad();
void StartScreen_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_StartScreen);
