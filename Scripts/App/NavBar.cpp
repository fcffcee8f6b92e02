// App.NavBar and App.NavScreen: the shared navigation bar and its screens.

#include "Scripts/App/NavBar.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/ScreenEvents.h"
#include "Scripts/App/ScreenSwitcher.h"
#include "Scripts/App/ScreenWatcher.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/UI/Selectable.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Lets several screens share one bar: each NavScreen points to its bar, and the bar's host points
// back to the screen that last arrived through NavBar_AddCurvesFor. A screen forwards its
// transition questions and curves to the bar, and puts its own flags on the bar's header and
// buttons, either from listeners registered in Awake or directly in SetShown. The bar's GoTo
// methods hand the host to the ScreenSwitcher as the screen being left. Orientation and layout
// tests ask s_NavBarHooks first and the running app only when no hook is set.
KAVRIN_EXTERN(NavBarScreenWidth, "ZolvaEngine.Screen::get_width()", int32_t());
KAVRIN_EXTERN(NavBarScreenHeight, "ZolvaEngine.Screen::get_height()", int32_t());

NavBarHooks s_NavBarHooks;

// The null test comes first, then the engine's own test of the object. The parameter is untyped,
// so callers must pass a pointer to something that begins with a ZolvaEngine::Object.
bool NavAlive(void* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

void NavSetInteractable(ZolvaEngine::UI::Selectable* button, bool value)
{
    // A button that is unassigned or no longer alive is skipped, so a bar need not have all of
    // them.
    if (NavAlive(button))
        ZolvaEngine::UI::Selectable_set_interactable(button, value);
}

// Takes an untyped pointer so that both Selectable and Component fields can be passed; the object
// must begin with a Component for the cast to hold.
void NavSetObjectActive(void* component, bool value)
{
    if (NavAlive(component))
        ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(static_cast<ZolvaEngine::Component*>(component)), value);
}

// A missing array counts as empty. Elements are passed on unchecked, so f has to cope with null
// entries, as NavSetInteractable and NavSetObjectActive do.
template <class F>
void NavEachExtra(NavBar* bar, F&& f)
{
    if (bar->extraButtons == nullptr)
        return;
    for (uint32_t i = 0; i < kavrin_array_length(bar->extraButtons); ++i)
        f(bar->extraButtons->data()[i]);
}

bool NavWideLayout() { return s_NavBarHooks.wideLayout != nullptr ? s_NavBarHooks.wideLayout() : ScreenWatcher_IsWideLayout(); }

// A missing switcher is logged against the given context and returned as null, so the GoTo methods
// then do nothing instead of raising.
ScreenSwitcher* NavSwitcher(ZolvaEngine::Object* context)
{
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    if (!ScreenSwitcher_IsAlive(switcher))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, kScreenSwitcherMissingLine, context);
        return nullptr;
    }
    return switcher;
}

// Raises on a missing bar where the other helpers skip, so callers use the result without a test
// of their own.
NavBar* NavBarOf(NavScreen* self)
{
    // A navigation screen without its bar is an authoring error.
    if (!NavAlive(self->bar))
        kavrin_raise_null_reference();
    return self->bar;
}

void NavListen(NavScreen* self, ScreenEvents* hub, ScreenEventType type, const char* method)
{
    // The callback is bound to this screen and finds its method by name with no parameters. The
    // name must match one registered for App_NavScreen at the end of the file; renaming only one
    // of the two breaks the lookup.
    auto* listener = reinterpret_cast<ZolvaEngine::Events::EventCallback*>(kavrin_delegate_new(
        ZolvaEngine_Events_EventCallback, &self->base.base.base.base.base.base.header, kavrin_class_get_method_from_name(App_NavScreen, method, 0)));
    ScreenEvents_AddListener(hub, int32_t(type), listener);
}
}

bool NavBar_IsLandscape()
{
    if (s_NavBarHooks.landscape != nullptr)
        return s_NavBarHooks.landscape();
    // A square screen is not landscape: 1000 by 1000 gives false.
    return NavBarScreenWidth() > NavBarScreenHeight();
}

kavrin::String* NavBar_get_Key(NavBar*) { return kavrin_string_new(""); }

void NavBar_GoToKey(NavBar* self, kavrin::String* key)
{
    // With no live host there is no screen to leave, and the source key is null.
    if (ScreenSwitcher* switcher = NavSwitcher(&self->base.base.base.base.base.base.base))
        ScreenSwitcher_TransitionByKeys(switcher, NavAlive(self->host) ? UiScreen_CallKey(&self->host->base) : nullptr, key);
}

void NavBar_GoToKeyFromButton(NavBar* self, kavrin::String* key) { NavBar_GoToKey(self, key); }

void NavBar_GoTo(NavBar* self, UiScreen* screen)
{
    // Same rule as for keys: without a live host the transition starts from a null screen.
    if (ScreenSwitcher* switcher = NavSwitcher(&self->base.base.base.base.base.base.base))
        ScreenSwitcher_Transition(switcher, NavAlive(self->host) ? &self->host->base : nullptr, screen);
}

void NavBar_RefreshExtraButtons(NavBar* self)
{
    // Landscape is required in any case; the host's flag counts only while there is a host. So
    // landscape without a host turns the buttons on, landscape with a host whose flag is off turns
    // them off, and portrait turns them off whatever the flag. SetShown and ApplyExtraButtons use
    // the flag alone, so the call made last decides.
    const bool on = NavBar_IsLandscape() && (!NavAlive(self->host) || self->host->extraButtonsEnabled);
    NavEachExtra(self, [&](ZolvaEngine::UI::Selectable* button) { NavSetInteractable(button, on); });
}

void NavBar_SetExtraButtonsHidden(NavBar* self, bool hidden)
{
    // Switches whole game objects on or off and leaves their interactable state as it was.
    NavEachExtra(self, [&](ZolvaEngine::UI::Selectable* button) { NavSetObjectActive(button, !hidden); });
}

void NavBar_AddCurvesFor(NavBar* self, ZolvaEngine::AnimationClip* clip, bool incoming, bool otherInstant, NavScreen* screen)
{
    // An arriving screen becomes the host and a leaving one clears it, whichever screen was host
    // before, so the last call made decides.
    self->host = incoming ? screen : nullptr;
    AnimatedScreen_AddTransitionCurves(&self->base, clip, incoming, otherInstant);
}

bool NavScreen_get_ShowsHeader(NavScreen* self) { return self->showsHeader; }
bool NavScreen_get_FirstButtonEnabled(NavScreen* self) { return self->firstButtonEnabled; }
bool NavScreen_get_SecondButtonEnabled(NavScreen* self) { return self->secondButtonEnabled; }
bool NavScreen_get_ExtraButtonsEnabled(NavScreen* self) { return self->extraButtonsEnabled; }
// Sequential, KeepShownWhenHidden and IsInstant are all answered by the bar, since its elements
// are the ones animated; each raises if the bar is missing.
bool NavScreen_get_Sequential(NavScreen* self) { return UiScreen_CallSequential(&NavBarOf(self)->base.base); }
bool NavScreen_get_KeepShownWhenHidden(NavScreen* self) { return UiScreen_CallKeepShownWhenHidden(&NavBarOf(self)->base.base); }
bool NavScreen_IsInstant(NavScreen* self) { return UiScreen_CallIsInstant(&NavBarOf(self)->base.base); }

void NavScreen_AddTransitionCurves(NavScreen* self, ZolvaEngine::AnimationClip* clip, bool incoming, bool otherInstant)
{
    // The screen passes itself along so that the bar can record it as host.
    NavBar_AddCurvesFor(NavBarOf(self), clip, incoming, otherInstant, self);
}

void NavScreen_SetShown(NavScreen* self, bool show)
{
    NavBar* bar = NavBarOf(self);
    // The button flags are applied before the bar's object is switched, and also when hiding.
    NavSetInteractable(bar->firstButton, self->firstButtonEnabled);
    NavSetInteractable(bar->secondButton, self->secondButtonEnabled);
    // The bar is shown and hidden together with the screen, as a whole game object; the screen's
    // own state follows last.
    ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(&bar->base.base.base.base.base.base), show);
    NavEachExtra(bar, [&](ZolvaEngine::UI::Selectable* button) { NavSetInteractable(button, self->extraButtonsEnabled); });
    UiScreen_SetShown(&self->base, show);
}

// The listeners the screen registers on its own hub.
void NavScreen_ShowHeader(NavScreen* self) { NavSetObjectActive(NavBarOf(self)->header, true); }
void NavScreen_HideHeader(NavScreen* self) { NavSetObjectActive(NavBarOf(self)->header, false); }
void NavScreen_ApplyFirstButton(NavScreen* self) { NavSetInteractable(NavBarOf(self)->firstButton, self->firstButtonEnabled); }
void NavScreen_ApplySecondButton(NavScreen* self) { NavSetInteractable(NavBarOf(self)->secondButton, self->secondButtonEnabled); }
void NavScreen_ApplyExtraButtons(NavScreen* self)
{
    NavEachExtra(NavBarOf(self), [&](ZolvaEngine::UI::Selectable* button) { NavSetInteractable(button, self->extraButtonsEnabled); });
}

void NavScreen_Awake(NavScreen* self)
{
    // Looks for an event hub on the screen's own object first; only a screen that has one
    // registers listeners.
    ZolvaEngine::Component* own = ZolvaEngine::Component_GetComponentOf(&self->base.base.base.base.base, App_ScreenEvents);
    if (!NavAlive(own))
    {
        // Without its own hub the screen shares the bar's and registers nothing.
        ZolvaEngine::Component* shared = ZolvaEngine::Component_GetComponentOf(&NavBarOf(self)->base.base.base.base.base.base, App_ScreenEvents);
        // May end up null, when neither the screen nor the bar has a hub.
        self->base.events = NavAlive(shared) ? reinterpret_cast<ScreenEvents*>(shared) : nullptr;
        return;
    }
    auto* hub = reinterpret_cast<ScreenEvents*>(own);
    self->base.events = hub;
    // Called only for its check: a missing bar raises here, before any listener is registered, and
    // self->bar is read directly further down.
    NavBarOf(self);
    if (self->showsHeader)
    {
        // The header appears as showing starts and goes only once hiding has ended, so it stays up
        // during the way out. A screen without showsHeader registers neither and leaves the header
        // as it finds it.
        NavListen(self, hub, ScreenEventType::ShowStart, "ShowHeader");
        NavListen(self, hub, ScreenEventType::HideEnd, "HideHeader");
    }
    NavListen(self, hub, ScreenEventType::ShowStart, "ApplyFirstButton");
    NavListen(self, hub, ScreenEventType::ShowStart, "ApplySecondButton");
    // Decided once, in Awake: a layout that turns wide later adds no listener, though SetShown
    // still applies the flag to the extra buttons.
    if (NavWideLayout() && self->bar->extraButtons != nullptr && kavrin_array_length(self->bar->extraButtons) != 0)
        NavListen(self, hub, ScreenEventType::ShowStart, "ApplyExtraButtons");
}

// Replaces the whole set, so a hook left null goes back to the real test.
void NavBar_SetHooks(const NavBarHooks& hooks) { s_NavBarHooks = hooks; }
void NavBar_ResetForTests() { s_NavBarHooks = {}; }
}

using namespace App;

// host is registered without the SerializeField mark of the other fields, as it is set at run time
// by AddCurvesFor.
KAVRIN_BEGIN_CLASS(App_NavBar, NavBar, kAppScriptAssembly, "public class App.NavBar : App.AnimatedScreen")
    KAVRIN_FIELD(barGroup, "[ZolvaEngine.SerializeField] private ZolvaEngine.CanvasGroup")
    KAVRIN_FIELD(header, "[ZolvaEngine.SerializeField] private ZolvaEngine.CanvasGroup")
    KAVRIN_FIELD(firstButton, "[ZolvaEngine.SerializeField] private ZolvaEngine.UI.Selectable")
    KAVRIN_FIELD(secondButton, "[ZolvaEngine.SerializeField] private ZolvaEngine.UI.Selectable")
    KAVRIN_FIELD(extraButtons, "[ZolvaEngine.SerializeField] private ZolvaEngine.UI.Selectable[]")
    KAVRIN_FIELD(host, "private App.NavScreen")
    KAVRIN_METHOD(NavBar_get_Key, "public override get_Key()")
    KAVRIN_METHOD(NavBar_GoToKey, "public GoToKey(key)")
    KAVRIN_METHOD(NavBar_GoToKeyFromButton, "public GoToKeyFromButton(key)")
    KAVRIN_METHOD(NavBar_GoTo, "public GoTo(screen)")
    KAVRIN_METHOD(NavBar_RefreshExtraButtons, "public RefreshExtraButtons()")
    KAVRIN_METHOD(NavBar_SetExtraButtonsHidden, "public SetExtraButtonsHidden(hidden)")
    KAVRIN_METHOD(NavBar_AddCurvesFor, "public AddCurvesFor(clip, incoming, otherInstant, screen)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_NavScreen, NavScreen, kAppScriptAssembly, "public class App.NavScreen : App.UiScreen")
    KAVRIN_FIELD(bar, "[ZolvaEngine.SerializeField] private App.NavBar")
    KAVRIN_FIELD(showsHeader, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(firstButtonEnabled, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(secondButtonEnabled, "[ZolvaEngine.SerializeField] private")
    KAVRIN_FIELD(extraButtonsEnabled, "[ZolvaEngine.SerializeField] private")
    KAVRIN_METHOD(NavScreen_get_ShowsHeader, "public get_ShowsHeader()")
    KAVRIN_METHOD(NavScreen_get_FirstButtonEnabled, "public get_FirstButtonEnabled()")
    KAVRIN_METHOD(NavScreen_get_SecondButtonEnabled, "public get_SecondButtonEnabled()")
    KAVRIN_METHOD(NavScreen_get_ExtraButtonsEnabled, "public get_ExtraButtonsEnabled()")
    KAVRIN_METHOD(NavScreen_get_Sequential, "public override get_Sequential()")
    KAVRIN_METHOD(NavScreen_get_KeepShownWhenHidden, "public override get_KeepShownWhenHidden()")
    KAVRIN_METHOD(NavScreen_IsInstant, "public override IsInstant()")
    KAVRIN_METHOD(NavScreen_AddTransitionCurves, "public override AddTransitionCurves(clip, incoming, otherInstant)")
    KAVRIN_METHOD(NavScreen_SetShown, "public override SetShown(show)")
    KAVRIN_METHOD(NavScreen_Awake, "protected override Awake()")
    KAVRIN_METHOD(NavScreen_ShowHeader, "private ShowHeader()")
    KAVRIN_METHOD(NavScreen_HideHeader, "private HideHeader()")
    KAVRIN_METHOD(NavScreen_ApplyFirstButton, "private ApplyFirstButton()")
    KAVRIN_METHOD(NavScreen_ApplySecondButton, "private ApplySecondButton()")
    KAVRIN_METHOD(NavScreen_ApplyExtraButtons, "private ApplyExtraButtons()")
KAVRIN_END_CLASS()
