#pragma once

// App.SlidePanel: the bottom panel of the topic screen. Its height follows the topic's picture:
// whenever the picture, the screen or the panel's mode changes it works out the height left below
// the picture (centred vertically, scaled down to the width it may use, never enlarged) and slides
// to it in 0.2 s, never lower than the bottom safe-area inset plus 37.75 canvas units. It also sizes
// the strip of page toggles by the number of the topic screen's pages. Lengths are canvas units
// (screen pixels / ScreenScale's factor).

#include "Scripts/App/Base/SingletonBehaviour.h"

#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace App
{
inline constexpr float kSlidePanelSlideSeconds = 0.2f;
// The panel's least height above the bottom inset, and the margin added when the space is short.
inline constexpr float kSlidePanelMargin = 37.75f;
// A slide stops once the height is this close to its target.
inline constexpr float kSlidePanelArrival = 0.5f;
// The spacing of the toggle strip's layout group and the strip's width per page, in canvas units
// before the scale.
inline constexpr float kSlidePanelGroupSpacing = 16.0f;
inline constexpr float kSlidePanelStripUnit = 20.0f;

struct SlidePanel
{
    SingletonBehaviour<SlidePanel> base;
    ZolvaEngine::RectTransform* panel;
    ZolvaEngine::RectTransform* leftColumn;
    ZolvaEngine::RectTransform* rightColumn;
    ZolvaEngine::RectTransform* container;
    ZolvaEngine::RectTransform* shiftedA;
    ZolvaEngine::RectTransform* shiftedB;
    float rightWidth;
    float leftWidth;
    float containerWidth;
    float screenHeight;
    float narrowWidth;
    float wideWidth;
    bool busy;
    bool IsShown;
    float Offset;
    ZolvaEngine::GameObject* spacingGroup;
    ZolvaEngine::GameObject* listStrip;
};

void SlidePanel_ctor(SlidePanel* self);
SlidePanel* SlidePanel_get_Instance();
// The singleton Awake; then the panel starts inactive and the strip's group gets its spacing.
void SlidePanel_Awake(SlidePanel* self);
// The widths, once per instance.
void SlidePanel_Layout(SlidePanel* self);
void SlidePanel_Animate(SlidePanel* self, bool animated);
// The topic screen Animate sizes the panel by: the screen itself (null or destroyed: Animate does
// nothing), its shown and incoming slide images, and its page toggles' count (no list: a null
// reference). The topic screen sets them; unset, there is no screen.
struct SlidePanelScreenHooks
{
    kavrin::Object* (*current)() = nullptr;
    ZolvaEngine::Component* (*slideImage)(kavrin::Object* screen) = nullptr;
    ZolvaEngine::Component* (*incomingSlideImage)(kavrin::Object* screen) = nullptr;
    int32_t (*pageCount)(kavrin::Object* screen) = nullptr;
};
void SlidePanel_SetScreenHooks(const SlidePanelScreenHooks& hooks);
void SlidePanel_Refresh(SlidePanel* self);
bool SlidePanel_get_IsShown(SlidePanel* self);
void SlidePanel_set_IsShown(SlidePanel* self, bool value);
float SlidePanel_get_Offset(SlidePanel* self);
void SlidePanel_set_Offset(SlidePanel* self, float value);
void SlidePanel_ResetLayout(SlidePanel* self);
// One-shot: back to full width, then off the registry's change event.
void SlidePanel_RestoreFullWidth(SlidePanel* self);
kavrin::IEnumerator* SlidePanel_Slide(SlidePanel* self, float startX, float startY, float targetX, float targetY);

// The height rule: `pictureHeight` of a sprite shown in `available` width, and the panel height
// for the space left below it.
float SlidePanel_PictureHeight(float spriteWidth, float spriteHeight, float available);
float SlidePanel_PanelHeight(float space, float bottomInset);

// What the panel reads outside itself; unset entries use the engine (the picture's sprite rect,
// the frame's scaled delta time). `removeRestoreListener` takes RestoreFullWidth off the change
// event its subscriber put it on; without one nothing is removed.
struct SlidePanelHooks
{
    bool (*pictureSize)(ZolvaEngine::Component* image, ZolvaEngine::Vector2& size) = nullptr;
    float (*deltaTime)() = nullptr;
    void (*removeRestoreListener)(SlidePanel* panel) = nullptr;
};
void SlidePanel_SetHooks(const SlidePanelHooks& hooks);
void SlidePanel_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_SlidePanel);
