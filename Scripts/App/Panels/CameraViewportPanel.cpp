// App.CameraViewportPanel: the camera viewport beside the side screen and the menu panel.

#include "Scripts/App/Panels/CameraViewportPanel.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Base/ScreenMetrics.h"
#include "Scripts/App/Base/ScreenScale.h"
#include "Scripts/App/Base/ScreenWatcher.h"
#include "Scripts/App/Panels/SidePanel.h"
#include "Scripts/App/Viewer/CameraRig.h"
#include "Scripts/Engine/CoreModule/AnimationCurve.h"
#include "Scripts/Engine/CoreModule/Camera.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
using ViewportType = kavrin::corlib::TypeObject;

// The rectangle crosses by reference in both directions: the getter fills the caller's Rect, the
// setter reads it.
KAVRIN_EXTERN(ViewportGetRect, "ZolvaEngine.Camera::get_rect_Injected(ZolvaEngine.Rect&)", void(ZolvaEngine::Camera*, ZolvaEngine::Rect&));
KAVRIN_EXTERN(ViewportSetRect, "ZolvaEngine.Camera::set_rect_Injected(ZolvaEngine.Rect&)", void(ZolvaEngine::Camera*, ZolvaEngine::Rect&));
KAVRIN_EXTERN(ViewportSetCurve, "ZolvaEngine.AnimationClip::SetCurve(System.String,System.Type,System.String,ZolvaEngine.AnimationCurve)",
              void(ZolvaEngine::AnimationClip*, kavrin::String*, ViewportType*, kavrin::String*, ZolvaEngine::AnimationCurve*));


// Folds a missing and a destroyed side panel into null, so the default hooks need a single pointer
// test.
SidePanel* ViewportSidePanel()
{
    SidePanel* panel = SidePanel_get_Instance();
    return panel != nullptr && ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(panel)) ? panel : nullptr;
}

// ViewState.GetOffset is the side panel's total width, ViewState.GetOffsetIfActive its current
// width (the total while open), ViewState.get_IsActive its open flag.
CameraViewportHooks ViewportDefaultHooks()
{
    CameraViewportHooks hooks;
    hooks.sideOffset = [] {
        SidePanel* panel = ViewportSidePanel();
        return panel != nullptr ? SidePanel_get_TotalWidth(panel) : 0.0f;
    };
    hooks.sideShown = [] {
        SidePanel* panel = ViewportSidePanel();
        return panel != nullptr && SidePanel_get_IsOpen(panel);
    };
    return hooks;
}

// Shared by the panel's own methods and by the camera rig's callbacks below. Either pointer may be
// null, as in a default-constructed CameraViewportHooks; the readers then take a width of 0 and a
// closed side screen.
CameraViewportHooks s_ViewportHooks = ViewportDefaultHooks();

// Declared ahead of its definition because the rig's menuWidth callback below calls it.
float ViewportMenu(CameraViewportPanel* self);

// The camera rig's viewport fit reads the side panel and the menu panel of the viewport panel beside
// its camera through these.
const bool s_ViewportRigAreas = [] {
    // The constant exists only so that this lambda runs during static initialisation and registers
    // the callbacks; its value carries no information.
    CameraRigSideAreas areas;
    // Looks the hook up at call time instead of copying it, so hooks replaced later through
    // CameraViewportPanel_SetHooks reach the rig as well.
    areas.sideWidth = [] { return s_ViewportHooks.sideOffset != nullptr ? s_ViewportHooks.sideOffset() : 0.0f; };
    areas.sideOpen = [] { return s_ViewportHooks.sideShown != nullptr && s_ViewportHooks.sideShown(); };
    areas.menuWidth = [](ZolvaEngine::GameObject* cameraObject) {
        if (cameraObject == nullptr || !ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(cameraObject)))
            return 0.0f;
        // The rig hands over only its camera's object, so the menu is found through the viewport
        // panel on that same object. A camera without such a panel has a menu width of 0.
        ZolvaEngine::Component* panel = ZolvaEngine::GameObject_GetComponentOf(cameraObject, App_CameraViewportPanel);
        return panel != nullptr && ZolvaEngine::Object_op_Implicit(reinterpret_cast<ZolvaEngine::Object*>(panel))
                   ? ViewportMenu(reinterpret_cast<CameraViewportPanel*>(panel))
                   : 0.0f;
    };
    CameraRig_SetSideAreas(areas);
    return true;
}();

// The cast from void* adjusts nothing, so the pointer must be to an engine object whose Object
// part lies at its very start.
bool ViewportAlive(void* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

float ViewportSide() { return s_ViewportHooks.sideOffset != nullptr ? s_ViewportHooks.sideOffset() : 0.0f; }
bool ViewportSideShown() { return s_ViewportHooks.sideShown != nullptr && s_ViewportHooks.sideShown(); }
// The side screen's total width while it is open, otherwise 0. ViewportSide alone gives the total
// width even when it is closed, which CameraViewportPanel_Tween relies on.
float ViewportSideIfShown() { return ViewportSideShown() ? ViewportSide() : 0.0f; }

// Gives 0 for a missing or destroyed menu panel and for one whose transform is no RectTransform;
// the type test must precede the cast, since only a RectTransform has a rectangle to read. Whether
// the menu is currently shown is not asked.
float ViewportMenu(CameraViewportPanel* self)
{
    if (!ViewportAlive(self->menuPanel))
        return 0.0f;
    ZolvaEngine::Transform* transform = ZolvaEngine::Component_get_transform(&self->menuPanel->base.base.base);
    if (!ViewportAlive(transform) || kavrin_object_isinst(reinterpret_cast<kavrin::Object*>(transform), ZolvaEngine_RectTransform) == nullptr)
        return 0.0f;
    return ZolvaEngine::RectTransform_get_rect(reinterpret_cast<ZolvaEngine::RectTransform*>(transform)).m_Width;
}

float ViewportCanvasWidth() { return ScreenScale_GetCanvasSize().x; }

// Takes x and width as fractions of the screen, not canvas units. With keepVertical the camera's
// present y and height are read back and written unchanged; without it the viewport spans the full
// height, 0 to 1.
void ViewportSet(CameraViewportPanel* self, float x, float width, bool keepVertical)
{
    if (!ViewportAlive(self->viewCamera))
        return;
    ZolvaEngine::Rect rect{};
    ViewportGetRect(self->viewCamera, rect);
    ZolvaEngine::Rect next{x, keepVertical ? rect.m_YMin : 0.0f, width, keepVertical ? rect.m_Height : 1.0f};
    ViewportSetRect(self->viewCamera, next);
}
}

void CameraViewportPanel_ctor(CameraViewportPanel* self)
{
    UiPanel_ctor(&self->base);
    // No real side width is negative, so the first LateUpdate that finds a canvas sees a
    // difference and refits, even with the side screen closed at width 0.
    self->seenSide = -1;
}

bool CameraViewportPanel_get_FitToPanels(CameraViewportPanel* self) { return self->fitToPanels; }
void CameraViewportPanel_set_FitToPanels(CameraViewportPanel* self, bool value) { self->fitToPanels = value; }

bool CameraViewportPanel_IsShown(CameraViewportPanel* self) { return UiPanel_IsShown(&self->base) && !ScreenWatcher_IsVeryNarrow(-1); }

// Looks for the camera on the panel's own object. Without one viewCamera stays null, and Apply and
// ViewportSet then leave every viewport alone.
void CameraViewportPanel_Awake(CameraViewportPanel* self)
{
    ZolvaEngine::Component* camera = ZolvaEngine::Component_GetComponentOf(&self->base.base.base.base, ZolvaEngine_Camera);
    self->viewCamera = ViewportAlive(camera) ? reinterpret_cast<ZolvaEngine::Camera*>(camera) : nullptr;
}

// Describes the slide from the viewport beside the panels to the one without the side screen. With
// W 1000, side 300, menu 200 and fitToPanels on a screen that is not narrow, x runs from 0.3 to 0
// and width from 0.5 to 0.8. On a narrow screen the menu drops out, giving width 0.7 to 1.
ViewportTween CameraViewportPanel_Tween(CameraViewportPanel* self)
{
    const float W = ViewportCanvasWidth();
    const float side = ViewportSide(), sideIfShown = ViewportSideIfShown(), menu = ViewportMenu(self);
    const bool narrow = ScreenWatcher_IsNarrow(-1);   // DeviceInfo.IsNarrowScreen
    const float menuBeside = narrow ? 0.0f : menu;
    ViewportTween tween{};
    tween.xTo = 0;
    if (self->fitToPanels)
    {
        // Uses the full side width whether or not the side screen is open, unlike the other
        // branch, which starts from x 0 when it is closed.
        tween.xFrom = side / W;
        tween.widthFrom = 1 - (side + menuBeside) / W;
        tween.widthTo = narrow ? 1.0f : 1 - menu / W;
    }
    else
    {
        tween.xFrom = sideIfShown / W;
        tween.widthFrom = 1 - (sideIfShown + menuBeside) / W;
        tween.widthTo = 1;
    }
    return tween;
}

void CameraViewportPanel_AddCurves(CameraViewportPanel* self, ZolvaEngine::AnimationClip* clip, kavrin::String* path, bool reverse, bool half)
{
    if (!ViewportAlive(clip))
        return;
    // Both curves come from one snapshot, so x and width belong to the same panel state and screen
    // size.
    const ViewportTween tween = CameraViewportPanel_Tween(self);
    auto* type = reinterpret_cast<ViewportType*>(kavrin_type_get_object(kavrin_class_get_type(ZolvaEngine_Camera)));
    // A null path is replaced because the binding call takes a string.
    kavrin::String* at = path != nullptr ? path : kavrin_string_new("");
    ViewportSetCurve(clip, at, type, kavrin_string_new(kViewportXProperty), TweenFactory_Create(reverse, half, tween.xFrom, tween.xTo));
    ViewportSetCurve(clip, at, type, kavrin_string_new(kViewportWidthProperty), TweenFactory_Create(reverse, half, tween.widthFrom, tween.widthTo));
}

// Unlike Refit this heeds neither fitToPanels nor the screen size class. The widths go to the rig
// in canvas units; nothing is divided by W here.
void CameraViewportPanel_Apply(CameraViewportPanel* self, bool ignoreSide)
{
    const float s = ignoreSide || !ViewportSideShown() ? 0.0f : ViewportSide();
    if (ViewportAlive(self->viewCamera))
        CameraRig_PlaceViewport(self->viewCamera, s, ViewportMenu(self));
}

// With W 1920, an open side screen of 480 and a menu of 240, x becomes 0.25 and width 1 - 720 /
// 1920 = 0.625; on a narrow screen the menu counts as 0 and width is 0.75.
void CameraViewportPanel_Refit(CameraViewportPanel* self)
{
    if (!self->fitToPanels)
        return;
    if (ScreenWatcher_IsVeryNarrow(-1))
    {
        // This is the one case that also resets y and height. Later refits keep the vertical
        // values they find, so the full height set here remains when the screen widens.
        ViewportSet(self, 0, 1, false);
        return;
    }
    const float W = ViewportCanvasWidth();
    const float side = ViewportSideIfShown();
    const float menu = ScreenWatcher_IsNarrow(-1) ? 0.0f : ViewportMenu(self);
    ViewportSet(self, side / W, 1 - (side + menu) / W, true);
}

void CameraViewportPanel_LateUpdate(CameraViewportPanel* self)
{
    // Leaves before anything is recorded, so the change is still pending once a canvas exists.
    // Refit divides by the canvas width and needs one.
    if (ScreenScale_get_CanvasRect() == nullptr)
        return;
    const int32_t width = ScreenMetrics_Width(), height = ScreenMetrics_Height();
    const float side = ViewportSideIfShown();
    if (width == self->seenScreenWidth && height == self->seenScreenHeight && side == self->seenSide)
        return;
    // Recorded before Refit and regardless of fitToPanels, so a size is handled once and not again
    // on each frame.
    self->seenScreenWidth = width;
    self->seenScreenHeight = height;
    self->seenSide = side;
    CameraViewportPanel_Refit(self);
}

// Replaces both hooks together: a pointer left null in the argument does not fall back to the side
// panel's default.
void CameraViewportPanel_SetHooks(const CameraViewportHooks& hooks) { s_ViewportHooks = hooks; }
void CameraViewportPanel_ResetForTests() { s_ViewportHooks = ViewportDefaultHooks(); }
}

using namespace App;

// Tween and the hook functions are not registered, so they are reached from native code only.
// IsShown and AddCurves are registered as overrides of the UiPanel methods.
KAVRIN_BEGIN_CLASS(App_CameraViewportPanel, CameraViewportPanel, kAppScriptAssembly, "public class App.CameraViewportPanel : App.UiPanel")
    KAVRIN_FIELD(fitToPanels, "[ZolvaEngine.SerializeField] private bool")
    KAVRIN_FIELD(menuPanel, "[ZolvaEngine.SerializeField] private App.UiPanel")
    KAVRIN_FIELD(viewCamera, "private ZolvaEngine.Camera")
    KAVRIN_FIELD(seenScreenWidth, "private int")
    KAVRIN_FIELD(seenScreenHeight, "private int")
    KAVRIN_FIELD(seenSide, "private float")
    KAVRIN_METHOD(CameraViewportPanel_ctor, "public .ctor()")
    KAVRIN_METHOD(CameraViewportPanel_get_FitToPanels, "public get_FitToPanels()")
    KAVRIN_METHOD(CameraViewportPanel_set_FitToPanels, "public set_FitToPanels(value)")
    KAVRIN_METHOD(CameraViewportPanel_IsShown, "public override IsShown()")
    KAVRIN_METHOD(CameraViewportPanel_Awake, "private Awake()")
    KAVRIN_METHOD(CameraViewportPanel_AddCurves, "public override AddCurves(clip, path, reverse, half)")
    KAVRIN_METHOD(CameraViewportPanel_Apply, "public Apply(ignoreSide)")
    KAVRIN_METHOD(CameraViewportPanel_Refit, "public Refit()")
    KAVRIN_METHOD(CameraViewportPanel_LateUpdate, "private LateUpdate()")
KAVRIN_END_CLASS()
