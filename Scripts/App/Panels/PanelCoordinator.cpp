// App.PanelCoordinator: the model view's side screens and bottom panels.

#include "Scripts/App/Panels/PanelCoordinator.h"

#include "Scripts/App/Services/AnalyticsEvents.h"
#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/DeviceModel.h"
#include "Scripts/App/Base/ScreenWatcher.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/App/Panels/SidePanel.h"
#include "Scripts/App/Panels/SlidePanel.h"
#include "Scripts/App/Screens/ScreenSwitcher.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/RectTransform.h"

#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Turns the main and side toggles, and requests to hide the bottom panels, into screen and panel
// changes that depend on the device and on what is open. The toggle handlers read the current
// state from the singletons on each call and hand the change to the ScreenSwitcher. Hiding works
// on the panels directly, through methods looked up by name on their runtime class. Optional
// objects are skipped when absent, while required ones raise a null reference. The only state kept
// at file level is this hook set; without its status icon hook the icon counts as not showing.
PanelCoordinatorHooks s_CoordinatorHooks;

// Takes void* so that different component types fit; the cast holds only for structs that begin
// with the engine's Object.
bool CoordinatorAlive(void* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

// Hands a live object back, so a caller can check and dereference it in one expression. It is for
// panels a path cannot do without; CoordinatorAlive alone serves the optional ones.
template <class T>
T* CoordinatorRequire(T* object)
{
    if (!CoordinatorAlive(object))
        kavrin_raise_null_reference();
    return object;
}

// DeviceInfo.IsTablet and DeviceInfo.IsLargeScreen of the app's other documents.
namespace CoordinatorDeviceInfo
{
bool IsTablet() { return DeviceModel_get_IsTablet(); }
// True on phone-sized screens, never on a tablet.
bool IsLargeScreen() { return ScreenWatcher_IsNarrow(-1.0f); }
}

// The status icon singleton is up (its active-and-enabled state).
bool CoordinatorStatusIconShows() { return s_CoordinatorHooks.statusIconActive != nullptr && s_CoordinatorHooks.statusIconActive(); }

// The switcher's screen under the key (a missing key or switcher is no screen: the handlers ask
// on every tap, and a scene without that screen is not an error).
ZolvaEngine::GameObject* CoordinatorScreenObject(const char* key)
{
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    if (!ScreenSwitcher_IsAlive(switcher))
        return nullptr;
    UiScreen* screen = ScreenSwitcher_Find(switcher, kavrin_string_new(key));
    return UiScreen_IsAlive(screen) ? ZolvaEngine::Component_get_gameObject(&screen->base.base.base.base) : nullptr;
}

// Unlike CoordinatorScreenObject this logs a missing switcher, because here a change was asked
// for; callers then drop the change.
ScreenSwitcher* CoordinatorSwitcher()
{
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    if (ScreenSwitcher_IsAlive(switcher))
        return switcher;
    ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, kPanelCoordinatorNoSwitcherLine, nullptr);
    return nullptr;
}

// A missing object reads as inactive, so the null that CoordinatorScreenObject may return needs no
// check of its own.
bool CoordinatorActive(ZolvaEngine::GameObject* gameObject)
{
    return CoordinatorAlive(gameObject) && ZolvaEngine::GameObject_get_activeInHierarchy(gameObject);
}

bool CoordinatorPartSelected()
{
    SelectionManager* selection = SelectionManager_get_Instance();
    return CoordinatorAlive(selection) && CoordinatorAlive(selection->current);
}

// The tablet's side view is up: the side panel is open.
bool CoordinatorViewStateActive()
{
    SidePanel* side = SidePanel_get_Instance();
    return CoordinatorAlive(side) && SidePanel_get_IsOpen(side);
}

kavrin::Method* CoordinatorMethod(kavrin::Object* target, const char* name)
{
    // Searched on the target's own class at each call, not kept in a static, because the panels
    // differ in class. The 1 asks for the one-parameter method.
    kavrin::Method* method = kavrin_class_get_method_from_name(kavrin_object_get_class(target), name, 1);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return method;
}

void CoordinatorSetShown(ZolvaEngine::MonoBehaviour* panel, bool shown)
{
    kavrin::Object* target = &CoordinatorRequire(panel)->base.base.base.header;
    kavrin::CallVirtual<void>(CoordinatorMethod(target, "SetShown"), target, shown);
}

// The panel's anchored y becomes its own hidden or shown height for where it is now.
void CoordinatorPlace(ZolvaEngine::MonoBehaviour* panel, bool hide)
{
    kavrin::Object* target = &CoordinatorRequire(panel)->base.base.base.header;
    ZolvaEngine::Transform* transform = ZolvaEngine::Component_get_transform(&panel->base.base);
    // The cast below is unchecked, so a panel with a plain Transform has to be stopped here.
    if (transform == nullptr || kavrin_object_isinst(&transform->base.base.header, ZolvaEngine_RectTransform) == nullptr)
        kavrin_raise_null_reference();
    auto* rect = reinterpret_cast<ZolvaEngine::RectTransform*>(transform);
    const ZolvaEngine::Vector2 at = ZolvaEngine::RectTransform_get_anchoredPosition(rect);
    // The panel computes its new height from the current y; x is kept as it is.
    const float y = kavrin::CallVirtual<float>(CoordinatorMethod(target, hide ? "GetHiddenHeight" : "GetShownHeight"), target, at.y);
    ZolvaEngine::RectTransform_set_anchoredPosition(rect, {at.x, y});
}
}

ZolvaEngine::GameObject* PanelCoordinator_get_ScreenObjectA() { return CoordinatorScreenObject(kPanelCoordinatorScreenA); }
ZolvaEngine::GameObject* PanelCoordinator_get_ScreenObjectB() { return CoordinatorScreenObject(kPanelCoordinatorScreenB); }

void PanelCoordinator_Select(UiScreen* screen, bool on)
{
    if (ScreenSwitcher* switcher = CoordinatorSwitcher())
        ScreenSwitcher_SetScreenShown(switcher, screen, on);
}

void PanelCoordinator_Transition(UiScreen* from, UiScreen* to, bool forward)
{
    // One missing end is allowed; only when both are missing is there nothing to move. Testing
    // this before asking for the switcher means just one error is logged.
    if (!UiScreen_IsAlive(from) && !UiScreen_IsAlive(to))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, kPanelCoordinatorNoScreenLine, nullptr);
        return;
    }
    if (ScreenSwitcher* switcher = CoordinatorSwitcher())
        ScreenSwitcher_TransitionDirected(switcher, from, to, forward);
}

void PanelCoordinator_OnMainToggle(PanelCoordinator* self, bool on)
{
    AnalyticsEvents_LogEvent(kavrin_string_new(kPanelCoordinatorCategory), kavrin_string_new(kPanelCoordinatorMainAction), nullptr, -1);
    // The slide panel lives on the topic screen: while no topic is open there is none to move,
    // and the screens still open and close.
    SlidePanel* slide = SlidePanel_get_Instance();
    if (CoordinatorAlive(slide))
    {
        // The slide panel is the opposite of the main screen: on = true hides it. The flag is set
        // before the animation call so that the call sees the new state.
        slide->IsShown = !on;
        SlidePanel_Animate(slide, true);
    }
    if (!CoordinatorDeviceInfo::IsTablet())
    {
        PanelCoordinator_Select(self->mainScreen, on);
        return;
    }
    UiScreen* partner = nullptr;
    // On a tablet the main screen changes places with a partner. An open screen B wins over a
    // selected part, and with neither the main screen moves alone.
    if (CoordinatorActive(PanelCoordinator_get_ScreenObjectB()))
        partner = self->panelB;
    else if (CoordinatorPartSelected())
        partner = self->panelA;
    else
    {
        PanelCoordinator_Select(self->mainScreen, on);
        return;
    }
    // The partner is the first argument in both directions and only the flag turns. With a part
    // selected and B closed, opening passes (panelA, mainScreen, true) and closing passes (panelA,
    // mainScreen, false).
    PanelCoordinator_Transition(partner, self->mainScreen, on);
}

void PanelCoordinator_OnSideToggle(PanelCoordinator* self, bool on)
{
    if (CoordinatorDeviceInfo::IsTablet() && CoordinatorViewStateActive())
    {
        // Screen B blocks the side screen, yet the return below applies either way, so this case
        // never falls through to panelA.
        if (!CoordinatorActive(PanelCoordinator_get_ScreenObjectB()))
            PanelCoordinator_Select(self->sideScreen, on);
        return;
    }
    // These tests do not look at on, so a request to close panelA is dropped under the same
    // conditions as one to open it.
    if (CoordinatorDeviceInfo::IsLargeScreen() || CoordinatorStatusIconShows() || CoordinatorActive(PanelCoordinator_get_ScreenObjectB()))
        return;
    PanelCoordinator_Select(self->panelA, on);
}

void PanelCoordinator_SetPanelsHidden(PanelCoordinator* self, bool hide)
{
    // panelA and panelC are touched only while screen A is up with a part selected, and then both
    // are required.
    if (CoordinatorActive(PanelCoordinator_get_ScreenObjectA()) && CoordinatorPartSelected())
    {
        CoordinatorSetShown(&CoordinatorRequire(self->panelA)->base.base, !hide);
        CoordinatorPlace(&self->panelA->base.base, hide);
        // panelC is switched through its GameObject instead of SetShown, so its class needs only
        // the two height methods that CoordinatorPlace looks up.
        ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(&CoordinatorRequire(self->panelC)->base.base), !hide);
        CoordinatorPlace(self->panelC, hide);
    }
    // panelB is handled independently of the case above and may be absent. With hide = true it
    // gets SetShown(false) and then its hidden height.
    if (CoordinatorAlive(self->panelB))
    {
        CoordinatorSetShown(&self->panelB->base.base, !hide);
        CoordinatorPlace(&self->panelB->base.base, hide);
    }
}

void PanelCoordinator_OnTabletLayout(PanelCoordinator* self)
{
    // Off a tablet nothing happens and panelB may be missing; on one it is required. Only its
    // shown state changes, as its position is not set here.
    if (CoordinatorDeviceInfo::IsTablet())
        CoordinatorSetShown(&CoordinatorRequire(self->panelB)->base.base, false);
}

// Replaces the whole set, so an entry left unset drops the earlier one.
void PanelCoordinator_SetHooks(const PanelCoordinatorHooks& hooks) { s_CoordinatorHooks = hooks; }
void PanelCoordinator_ResetForTests() { s_CoordinatorHooks = PanelCoordinatorHooks{}; }
}

using namespace App;

// The five serialized fields are never assigned in the code above, so they have to come from the
// scene's data. Select and Transition are not listed and stay callable from C++ only.
KAVRIN_BEGIN_CLASS(App_PanelCoordinator, PanelCoordinator, kAppScriptAssembly, "public class App.PanelCoordinator : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(mainScreen, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(sideScreen, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(panelA, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(panelB, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(panelC, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(PanelCoordinator_get_ScreenObjectA, "private static get_ScreenObjectA()")
    KAVRIN_METHOD(PanelCoordinator_get_ScreenObjectB, "private static get_ScreenObjectB()")
    KAVRIN_METHOD(PanelCoordinator_OnMainToggle, "public OnMainToggle(on)")
    KAVRIN_METHOD(PanelCoordinator_OnSideToggle, "public OnSideToggle(on)")
    KAVRIN_METHOD(PanelCoordinator_SetPanelsHidden, "public SetPanelsHidden(hide)")
    KAVRIN_METHOD(PanelCoordinator_OnTabletLayout, "public OnTabletLayout()")
KAVRIN_END_CLASS()
