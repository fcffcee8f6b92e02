#pragma once

// App.CameraViewportPanel: keeps the 3D camera's normalized viewport clear of the side screen on
// the left and the menu panel on the right. Apply and Refit set the rectangle at once; as an
// animated panel it adds two curves (the viewport's x and width) to the transition clip, so the
// viewport slides with the panels. All widths are canvas units over the main canvas's width W.
//
// The side screen's space and shown state come from the side panel (App.SidePanel's instance:
// TotalWidth and IsOpen); without one the side screen takes no space. Tests give their
// own with CameraViewportPanel_SetHooks. The menu's width is the menu panel's rectangle width.

#include "Scripts/App/Panels/UiPanel.h"
#include "Scripts/Engine/CoreModule/ValueTypes.h"

namespace ZolvaEngine
{
struct Camera;
}

namespace App
{
// The two animated properties of the camera.
inline constexpr const char kViewportXProperty[] = "m_NormalizedViewPortRect.x";
inline constexpr const char kViewportWidthProperty[] = "m_NormalizedViewPortRect.width";

struct CameraViewportPanel
{
    UiPanel base;
    bool fitToPanels;
    UiPanel* menuPanel;
    ZolvaEngine::Camera* viewCamera;
    // What the last refit saw: the screen's size and the side screen's space (-1: no refit yet).
    int32_t seenScreenWidth;
    int32_t seenScreenHeight;
    float seenSide;
};

void CameraViewportPanel_ctor(CameraViewportPanel* self);
bool CameraViewportPanel_get_FitToPanels(CameraViewportPanel* self);
void CameraViewportPanel_set_FitToPanels(CameraViewportPanel* self, bool value);
// The base test (active in the hierarchy) and not a very narrow screen.
bool CameraViewportPanel_IsShown(CameraViewportPanel* self);
void CameraViewportPanel_Awake(CameraViewportPanel* self);
void CameraViewportPanel_AddCurves(CameraViewportPanel* self, ZolvaEngine::AnimationClip* clip, kavrin::String* path, bool reverse, bool half);
// x = s / W, width = 1 - (s + menu) / W with s the side space (0 when ignoreSide or not shown);
// the menu counts on every screen size.
void CameraViewportPanel_Apply(CameraViewportPanel* self, bool ignoreSide);
// Nothing without fitToPanels; the whole screen on a very narrow one; else beside the shown side
// screen and, unless narrow, the menu.
void CameraViewportPanel_Refit(CameraViewportPanel* self);
// Every frame: Refit when the screen's size or the side screen's space changed since the last look.
void CameraViewportPanel_LateUpdate(CameraViewportPanel* self);

// The values of the two curves for the current screen: from -> to of x and of width.
struct ViewportTween
{
    float xFrom, xTo, widthFrom, widthTo;
};
ViewportTween CameraViewportPanel_Tween(CameraViewportPanel* self);

struct CameraViewportHooks
{
    float (*sideOffset)() = nullptr;   // the side screen's horizontal space
    bool (*sideShown)() = nullptr;     // the side screen is shown
};
void CameraViewportPanel_SetHooks(const CameraViewportHooks& hooks);
void CameraViewportPanel_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_CameraViewportPanel);
