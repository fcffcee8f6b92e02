#pragma once

// App.SidePanel: the panel beside the 3D view that shows the topic's text. It takes its width from
// the device class and the screen size, reports that width to the UI layout (so the view beside it
// shrinks), animates the width in screen transitions as a transition animator, and tells the camera
// framing how much width it takes now (CurrentWidth).

#include "Scripts/App/Widgets/ToggleBase.h"
#include "Scripts/App/Screens/TransitionAnimator.h"

namespace App
{
inline constexpr float kSidePanelWidthPadding = 0.5f;
inline constexpr float kSidePanelTabletWidth = 293.0f;
// The curve of a transition drives the width the layout reads.
inline constexpr const char kSidePanelWidthProperty[] = "LayoutWidth";

struct SidePanel
{
    TransitionAnimator base;
    bool ForceAnimate;
    ZolvaEngine::RectTransform* Content;
    ToggleBase* OwnerToggle;
    ZolvaEngine::RectTransform* Frame;
    ZolvaEngine::RectTransform* PanelStrip;
    SlideAnimator* HideSlide;
    ZolvaEngine::RectTransform* Marker;
    SlideAnimator* FrameSlide;
    SlideAnimator* ContentSlide;
    float WidthPadding;
    float TabletWidth;
    float VeryNarrowWidth;
    float NarrowWidth;
    float LayoutWidth;
};

void SidePanel_ctor(SidePanel* self);
SidePanel* SidePanel_get_Instance();
void SidePanel_set_Instance(SidePanel* value);
bool SidePanel_get_ForceAnimate(SidePanel* self);
void SidePanel_set_ForceAnimate(SidePanel* self, bool value);
bool SidePanel_get_IsOpen(SidePanel* self);
// The panel's own width by device class and screen size (W, H in pixels; scale the UI factor).
float SidePanel_get_PanelWidth(SidePanel* self);
float SidePanel_WidthFor(SidePanel* self, bool isTablet, bool veryNarrow, bool narrow, float width, float height, float scale);
float SidePanel_get_TotalWidth(SidePanel* self);
// TotalWidth while open, else 0.
float SidePanel_get_CurrentWidth(SidePanel* self);
void SidePanel_UpdateLayout(SidePanel* self);
void SidePanel_SnapOpen(SidePanel* self);
void SidePanel_AddToTabletWidth(SidePanel* self, float delta);
// While the screen switcher's transition plays, the component's rectangle is marked for layout.
void SidePanel_RebuildDuringTransition(ZolvaEngine::Component* component);
bool SidePanel_ShouldAnimate(SidePanel* self);
void SidePanel_AddCurves(SidePanel* self, ZolvaEngine::AnimationClip* clip, kavrin::String* path, bool incoming, bool sequential);
void SidePanel_Awake(SidePanel* self);
void SidePanel_OnEnable(SidePanel* self);
// The layout element: the cached width first, every other size unset.
float SidePanel_get_minWidth(SidePanel* self);
float SidePanel_get_UnsetSize(SidePanel* self);
int32_t SidePanel_get_layoutPriority(SidePanel* self);
void SidePanel_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_SidePanel);
