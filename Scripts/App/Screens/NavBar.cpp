// App.NavBar and App.NavScreen: the shared navigation bar and its screens.

#include "Scripts/App/Screens/NavBar.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Services/DeviceModel.h"
#include "Scripts/App/Screens/ScreenEvents.h"
#include "Scripts/App/Screens/ScreenSwitcher.h"
#include "Scripts/App/Base/ScreenWatcher.h"
#include "Scripts/App/Viewer/SelectionManager.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"
#include "Scripts/UI/Selectable.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

namespace App
{
namespace
{
// Moves between screens that share one navigation bar and keeps the bar's buttons and header in
// step with the screen that hosts it. Plain navigation goes through NavBar_GoToKey or NavBar_GoTo
// to the ScreenSwitcher, with the bar's host as the screen being left. A page change runs
// NavBar_SwitchPage, which fills the bar's switch fields and then starts a fade;
// NavBar_SwitchInner and NavBar_CrossFade read those fields while it runs, so they must be set
// first and cleared last. Each NavScreen takes its transition answers from the bar and applies its
// own button flags through listeners on its event hub.
KAVRIN_EXTERN(NavBarScreenWidth, "ZolvaEngine.Screen::get_width()", int32_t());
KAVRIN_EXTERN(NavBarScreenHeight, "ZolvaEngine.Screen::get_height()", int32_t());

KAVRIN_EXTERN(NavGroupSetAlpha, "ZolvaEngine.CanvasGroup::set_alpha(System.Single)", void(ZolvaEngine::Component*, float));

// Shared by all bars. A null member means the real source is asked, and NavBar_SetHooks replaces
// the whole set, so a member left out there goes back to null.
NavBarHooks s_NavBarHooks;

// The pointer arrives as void and is read as an engine object without adjustment, so it must point
// to the start of the object.
bool NavAlive(void* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

void NavSetInteractable(ZolvaEngine::UI::Selectable* button, bool value)
{
    if (NavAlive(button))
        ZolvaEngine::UI::Selectable_set_interactable(button, value);
}

// Switches the whole game object that carries the component, not the component alone.
void NavSetObjectActive(void* component, bool value)
{
    if (NavAlive(component))
        ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(static_cast<ZolvaEngine::Component*>(component)), value);
}

// Covers a missing array but not a null element. The callback has to cope with that, as
// NavSetInteractable and NavSetObjectActive do.
template <class F>
void NavEachExtra(NavBar* bar, F&& f)
{
    if (bar->extraButtons == nullptr)
        return;
    for (uint32_t i = 0; i < kavrin_array_length(bar->extraButtons); ++i)
        f(bar->extraButtons->data()[i]);
}

bool NavWideLayout() { return s_NavBarHooks.wideLayout != nullptr ? s_NavBarHooks.wideLayout() : ScreenWatcher_IsWideLayout(); }

// A missing switcher is logged as an error and returned as null; the callers then drop the
// request. The context may be null, as it is in NavBar_SwitchPage.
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

// Raises instead of returning null, so callers use the result unchecked.
NavBar* NavBarOf(NavScreen* self)
{
    // A navigation screen without its bar is an authoring error.
    if (!NavAlive(self->bar))
        kavrin_raise_null_reference();
    return self->bar;
}

void NavListen(NavScreen* self, ScreenEvents* hub, ScreenEventType type, const char* method)
{
    // The listener is found by its registered name and a count of 0 parameters, so the name passed
    // in must match an entry in the NavScreen class table at the end.
    auto* listener = reinterpret_cast<ZolvaEngine::Events::EventCallback*>(kavrin_delegate_new(
        ZolvaEngine_Events_EventCallback, &self->base.base.base.base.base.base.header, kavrin_class_get_method_from_name(App_NavScreen, method, 0)));
    ScreenEvents_AddListener(hub, int32_t(type), listener);
}
}

bool NavBar_IsLandscape()
{
    if (s_NavBarHooks.landscape != nullptr)
        return s_NavBarHooks.landscape();
    // Strictly wider than high: 1920 by 1080 is landscape, while a square 1000 by 1000 is not.
    return NavBarScreenWidth() > NavBarScreenHeight();
}

kavrin::String* NavBar_get_Key(NavBar*) { return kavrin_string_new(""); }

void NavBar_GoToKey(NavBar* self, kavrin::String* key)
{
    // Without a live host the key of the screen being left is passed as null.
    if (ScreenSwitcher* switcher = NavSwitcher(&self->base.base.base.base.base.base.base))
        ScreenSwitcher_TransitionByKeys(switcher, NavAlive(self->host) ? UiScreen_CallKey(&self->host->base) : nullptr, key);
}

void NavBar_GoToKeyFromButton(NavBar* self, kavrin::String* key) { NavBar_GoToKey(self, key); }

void NavBar_GoTo(NavBar* self, UiScreen* screen)
{
    if (ScreenSwitcher* switcher = NavSwitcher(&self->base.base.base.base.base.base.base))
        ScreenSwitcher_Transition(switcher, NavAlive(self->host) ? &self->host->base : nullptr, screen);
}

void NavBar_RefreshExtraButtons(NavBar* self)
{
    // Outside landscape the buttons are off whatever the host says. In landscape the host's flag
    // decides, and without a live host they are on.
    const bool on = NavBar_IsLandscape() && (!NavAlive(self->host) || self->host->extraButtonsEnabled);
    NavEachExtra(self, [&](ZolvaEngine::UI::Selectable* button) { NavSetInteractable(button, on); });
}

// Changes only whether the buttons' objects are active. Their interactable state is kept, so
// showing them again does not enable a button that was disabled.
void NavBar_SetExtraButtonsHidden(NavBar* self, bool hidden)
{
    NavEachExtra(self, [&](ZolvaEngine::UI::Selectable* button) { NavSetObjectActive(button, !hidden); });
}

void NavBar_AddCurvesFor(NavBar* self, ZolvaEngine::AnimationClip* clip, bool incoming, bool otherInstant, NavScreen* screen)
{
    // The arriving screen becomes the host and a leaving one resets it to null. The curves added
    // below are the bar's own, from its AnimatedScreen part.
    self->host = incoming ? screen : nullptr;
    AnimatedScreen_AddTransitionCurves(&self->base, clip, incoming, otherInstant);
}

namespace
{
void NavLog(const char* line) { ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, line, nullptr); }

ZolvaEngine::MonoBehaviour* NavBehaviour(NavBar* self) { return &self->base.base.base.base; }

void NavSetAlpha(ZolvaEngine::Component* group, float alpha)
{
    if (NavAlive(group))
        NavGroupSetAlpha(group, alpha);
}

// The canvas group on a screen's own object, or null.
ZolvaEngine::Component* NavGroupOf(NavScreen* screen)
{
    if (!NavAlive(screen))
        return nullptr;
    ZolvaEngine::Component* group =
        ZolvaEngine::GameObject_GetComponentOf(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(screen)), ZolvaEngine_CanvasGroup);
    return NavAlive(group) ? group : nullptr;
}

// A null or destroyed screen counts as one without a header, which covers a switch that has no
// screen to leave.
bool NavShowsHeader(NavScreen* screen) { return NavAlive(screen) && screen->showsHeader; }

// Names the game object that carries the hub. A missing hub gives an empty name instead of
// failing, which NavBar_SwitchInner needs when no screen is being left.
std::string NavObjectName(ScreenEvents* hub)
{
    if (!NavAlive(hub))
        return std::string();
    return ZolvaEngine::ScriptText(ZolvaEngine::Object_get_name(
        reinterpret_cast<ZolvaEngine::Object*>(ZolvaEngine::Component_get_gameObject(reinterpret_cast<ZolvaEngine::Component*>(hub)))));
}

void NavShowTopic(bool resetFlag)
{
    if (s_NavBarHooks.showTopic != nullptr)
    {
        s_NavBarHooks.showTopic(resetFlag);
        return;
    }
    // The topic screen is reached by name: the app may run without one.
    kavrin::Image* image = kavrin_image_loaded(kAppScriptAssembly);
    kavrin::Class* klass = image != nullptr ? kavrin_class_from_name(image, "App", "TopicScreen") : nullptr;
    kavrin::Method* instance = klass != nullptr ? kavrin_class_get_method_from_name(klass, "get_Instance", 0) : nullptr;
    kavrin::Method* show = klass != nullptr ? kavrin_class_get_method_from_name(klass, "ShowTopic", 1) : nullptr;
    // Both methods must exist with these parameter counts; otherwise the call ends without an
    // error.
    if (instance == nullptr || show == nullptr)
        return;
    kavrin::Object* screen = kavrin_runtime_invoke(instance, nullptr, nullptr, nullptr);
    if (screen == nullptr)
        return;
    // The invoke takes the address of the argument, and resetFlag lives until the call returns.
    void* args[] = {&resetFlag};
    kavrin_runtime_invoke(show, screen, args, nullptr);
}

bool NavIsTablet() { return s_NavBarHooks.tablet != nullptr ? s_NavBarHooks.tablet() : DeviceModel_get_IsTablet(); }

kavrin::Method* NavPageMethod(const char* name, int parameters) { return kavrin_class_get_method_from_name(App_PageSource, name, parameters); }
}

kavrin::String* PageSource_GetScreenKey(PageSource* source)
{
    // The abstract method is looked up on the first call and kept. The virtual call then reaches
    // the override of the given source.
    static kavrin::Method* method = NavPageMethod("get_ScreenKey", 0);
    return kavrin::CallVirtual<kavrin::String*>(method, source);
}

kavrin::IEnumerator* PageSource_Load(PageSource* source, int32_t index)
{
    static kavrin::Method* method = NavPageMethod("Load", 1);
    return kavrin::CallVirtual<kavrin::IEnumerator*>(method, source, index);
}

kavrin::IEnumerator* NavBar_SwitchPage(NavBar* self, PageSource* source, bool resetFlag)
{
    NavLog(kNavSwitchLine);
    if (source == nullptr)
        kavrin_raise_argument_null("source");
    // Without a switcher the routine ends here, before the selection, the header or the switch
    // fields are touched.
    ScreenSwitcher* switcher = NavSwitcher(nullptr);
    if (switcher == nullptr)
        co_return;
    // A key without a screen raises; a screen of another kind is no page.
    auto* target = reinterpret_cast<NavScreen*>(ScreenSwitcher_GetScreenOf(switcher, PageSource_GetScreenKey(source), App_NavScreen));
    if (target == nullptr)
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, kNavNoPageScreenLine, nullptr);
        co_return;
    }
    // A destroyed host is treated like none, so the switch then has no leaving screen, group or
    // header.
    NavScreen* current = NavAlive(self->host) ? self->host : nullptr;
    if (SelectionManager* selection = SelectionManager_get_Instance(); selection != nullptr && NavAlive(SingletonBehaviour_AsObject(selection)))
        SelectionManager_ClearSelection(selection, true, false);
    // Taken once, before the fade. The clean-up after it then matches the preparation even if a
    // screen is destroyed in between.
    const bool currentHeader = NavShowsHeader(current), targetHeader = NavShowsHeader(target);
    if (!currentHeader && targetHeader)
    {
        // The header is made active but transparent, so that NavBar_CrossFade can raise it from 0
        // instead of letting it appear at once.
        NavSetObjectActive(self->header, true);
        NavSetAlpha(self->header, 0.0f);
    }
    // NavBar_SwitchInner and NavBar_CrossFade get the two screens only through these fields, so
    // all four are set before the fade starts.
    self->switchFrom = current;
    self->switchTo = target;
    self->switchFromGroup = NavGroupOf(current);
    self->switchToGroup = NavGroupOf(target);
    // Bound by name and parameter count; both must match the CrossFade entry in the bar's class
    // table.
    auto* callback = reinterpret_cast<TweenCallback*>(
        kavrin_delegate_new(App_TweenCallback, reinterpret_cast<kavrin::Object*>(self), kavrin_class_get_method_from_name(App_NavBar, "CrossFade", 2)));
    // Waits for the whole fade, including the page load inside it, before the clean-up below.
    co_yield ZolvaEngine::MonoBehaviour_StartCoroutine(NavBehaviour(self),
                                                        ScreenSwitcher_FadeAround(switcher, NavBar_SwitchInner(self, source, resetFlag), callback));
    // Both screens go back to full alpha, or the one that was faded out would still be transparent
    // when next shown.
    NavSetAlpha(self->switchFromGroup, 1.0f);
    NavSetAlpha(self->switchToGroup, 1.0f);
    // The faded-out header is switched off and its alpha put back to 1. NavScreen_ShowHeader only
    // activates the object, so a leftover 0 would keep the header invisible.
    if (currentHeader && !targetHeader)
    {
        NavSetObjectActive(self->header, false);
        NavSetAlpha(self->header, 1.0f);
    }
    // With these null, a further NavBar_CrossFade call would change only the bar's own alpha.
    self->switchFrom = self->switchTo = nullptr;
    self->switchFromGroup = self->switchToGroup = nullptr;
}

// One callback serves both directions: reverse fades the leaving screen, otherwise the arriving
// one, and the bar follows in both. With reverse, value 0.25 and a header only on the arriving
// screen, bar and leaving screen get 0.25 and the header 0.75. If both screens have a header, or
// neither has, its alpha is left alone.
void NavBar_CrossFade(NavBar* self, bool reverse, float value)
{
    NavSetAlpha(self->barGroup, value);
    const bool currentHeader = NavShowsHeader(self->switchFrom), targetHeader = NavShowsHeader(self->switchTo);
    // The header fades in while the bar fades out when only the arriving page has one, and out
    // while the bar fades in when only the leaving page had one.
    if ((reverse && !currentHeader && targetHeader) || (!reverse && currentHeader && !targetHeader))
        NavSetAlpha(self->header, 1.0f - value);
    NavSetAlpha(reverse ? self->switchFromGroup : self->switchToGroup, value);
}

kavrin::IEnumerator* NavBar_SwitchInner(NavBar* self, PageSource* source, bool resetFlag)
{
    NavLog(kNavSwitchInnerLine);
    // The topic screen is called before the page starts to load.
    NavShowTopic(resetFlag);
    // A source may return null when there is nothing to wait for; the switch then goes on at once.
    // The index passed is always 0.
    if (kavrin::IEnumerator* load = PageSource_Load(source, 0))
        co_yield ZolvaEngine::MonoBehaviour_StartCoroutine(NavBehaviour(self), load);
    NavScreen* current = self->switchFrom;
    NavScreen* target = self->switchTo;
    // The target may have been destroyed while the page was loading. The host and both hubs'
    // objects then stay as they were.
    if (!NavAlive(target))
        co_return;
    ScreenEvents* currentHub = NavAlive(current) ? current->base.events : nullptr;
    ScreenEvents* targetHub = target->base.events;
    // The arriving page is activated before the leaving one is switched off further down.
    NavSetObjectActive(targetHub, true);
    // Set directly from the target's flags, without relying on its ShowStart listeners.
    NavSetInteractable(self->firstButton, target->firstButtonEnabled);
    NavSetInteractable(self->secondButton, target->secondButtonEnabled);
    // Outside landscape the extra buttons keep the state they have.
    if (NavBar_IsLandscape())
        NavEachExtra(self, [&](ZolvaEngine::UI::Selectable* button) { NavSetInteractable(button, target->extraButtonsEnabled); });
    const std::string targetName = NavObjectName(targetHub);
    // For the page with this name the end of showing is reported by hand, once its object is
    // active.
    if (NavAlive(targetHub) && targetName == kNavTopicPageName)
        ScreenEvents_OnShowEnd(targetHub);
    // Applies only off a tablet and only when coming from a page with another name. Going from one
    // split page to another skips it, and so does any switch on a tablet.
    if (NavAlive(targetHub) && targetName == kNavSplitPageName && NavObjectName(currentHub) != kNavSplitPageName && !NavIsTablet())
    {
        // The UiScreen is looked up on the hub's own object, and only a live one is passed to the
        // switcher as shown.
        ZolvaEngine::Component* half = ZolvaEngine::Component_GetComponentOf(reinterpret_cast<ZolvaEngine::Component*>(targetHub), App_UiScreen);
        ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
        if (NavAlive(half) && ScreenSwitcher_IsAlive(switcher))
            ScreenSwitcher_SetScreenShown(switcher, reinterpret_cast<UiScreen*>(half), true);
    }
    // Two screens without hubs of their own can share the bar's hub, see NavScreen_Awake.
    // Switching it off then would hide the object that was just activated.
    if (NavAlive(currentHub) && currentHub != targetHub)
        NavSetObjectActive(currentHub, false);
    // Changed last, so until here the bar still names the old screen as the one being left.
    self->host = target;
}

bool NavScreen_get_ShowsHeader(NavScreen* self) { return self->showsHeader; }
bool NavScreen_get_FirstButtonEnabled(NavScreen* self) { return self->firstButtonEnabled; }
bool NavScreen_get_SecondButtonEnabled(NavScreen* self) { return self->secondButtonEnabled; }
bool NavScreen_get_ExtraButtonsEnabled(NavScreen* self) { return self->extraButtonsEnabled; }
// This answer and the next two come from the bar, so screens on the same bar give the same ones. A
// screen without a live bar raises.
bool NavScreen_get_Sequential(NavScreen* self) { return UiScreen_CallSequential(&NavBarOf(self)->base.base); }
bool NavScreen_get_KeepShownWhenHidden(NavScreen* self) { return UiScreen_CallKeepShownWhenHidden(&NavBarOf(self)->base.base); }
bool NavScreen_IsInstant(NavScreen* self) { return UiScreen_CallIsInstant(&NavBarOf(self)->base.base); }

void NavScreen_AddTransitionCurves(NavScreen* self, ZolvaEngine::AnimationClip* clip, bool incoming, bool otherInstant)
{
    // The screen passes itself along so that the bar can record it as host or clear the host; the
    // screen adds no curves of its own here.
    NavBar_AddCurvesFor(NavBarOf(self), clip, incoming, otherInstant, self);
}

// The bar is shown and hidden together with the screen. The button flags are applied in both
// cases, and the base class handles the screen itself last.
void NavScreen_SetShown(NavScreen* self, bool show)
{
    NavBar* bar = NavBarOf(self);
    NavSetInteractable(bar->firstButton, self->firstButtonEnabled);
    NavSetInteractable(bar->secondButton, self->secondButtonEnabled);
    ZolvaEngine::GameObject_SetActive(ZolvaEngine::Component_get_gameObject(&bar->base.base.base.base.base.base), show);
    NavEachExtra(bar, [&](ZolvaEngine::UI::Selectable* button) { NavSetInteractable(button, self->extraButtonsEnabled); });
    UiScreen_SetShown(&self->base, show);
}

// The listeners the screen registers on its own hub.
void NavScreen_ShowHeader(NavScreen* self) { NavSetObjectActive(NavBarOf(self)->header, true); }
// Like ShowHeader, this changes only the active state; the header's alpha is handled by
// NavBar_SwitchPage and NavBar_CrossFade.
void NavScreen_HideHeader(NavScreen* self) { NavSetObjectActive(NavBarOf(self)->header, false); }
// The flag is read when the event arrives, so a changed value counts from the next ShowStart.
void NavScreen_ApplyFirstButton(NavScreen* self) { NavSetInteractable(NavBarOf(self)->firstButton, self->firstButtonEnabled); }
void NavScreen_ApplySecondButton(NavScreen* self) { NavSetInteractable(NavBarOf(self)->secondButton, self->secondButtonEnabled); }
void NavScreen_ApplyExtraButtons(NavScreen* self)
{
    NavEachExtra(NavBarOf(self), [&](ZolvaEngine::UI::Selectable* button) { NavSetInteractable(button, self->extraButtonsEnabled); });
}

// Decides which event hub the screen uses. A hub on its own object gets the listeners; otherwise
// the bar's hub is taken, or null if the bar has none either.
void NavScreen_Awake(NavScreen* self)
{
    ZolvaEngine::Component* own = ZolvaEngine::Component_GetComponentOf(&self->base.base.base.base.base, App_ScreenEvents);
    if (!NavAlive(own))
    {
        // Without its own hub the screen shares the bar's and registers nothing.
        ZolvaEngine::Component* shared = ZolvaEngine::Component_GetComponentOf(&NavBarOf(self)->base.base.base.base.base.base, App_ScreenEvents);
        self->base.events = NavAlive(shared) ? reinterpret_cast<ScreenEvents*>(shared) : nullptr;
        return;
    }
    auto* hub = reinterpret_cast<ScreenEvents*>(own);
    self->base.events = hub;
    // Called only for its check: it raises when the bar is missing, and the code below then reads
    // self->bar directly.
    NavBarOf(self);
    // The header is switched on when showing starts and off only when hiding has ended, so it
    // stays active through both transitions. A screen without a header registers neither listener.
    if (self->showsHeader)
    {
        NavListen(self, hub, ScreenEventType::ShowStart, "ShowHeader");
        NavListen(self, hub, ScreenEventType::HideEnd, "HideHeader");
    }
    NavListen(self, hub, ScreenEventType::ShowStart, "ApplyFirstButton");
    NavListen(self, hub, ScreenEventType::ShowStart, "ApplySecondButton");
    // Layout and array are tested once, here. With a narrow layout or no extra buttons the
    // listener is not added.
    if (NavWideLayout() && self->bar->extraButtons != nullptr && kavrin_array_length(self->bar->extraButtons) != 0)
        NavListen(self, hub, ScreenEventType::ShowStart, "ApplyExtraButtons");
}

void NavBar_SetHooks(const NavBarHooks& hooks) { s_NavBarHooks = hooks; }
void NavBar_ResetForTests() { s_NavBarHooks = {}; }
}

using namespace App;

// The names in these tables are also used for lookups: CrossFade by NavBar_SwitchPage, and the
// ShowHeader, HideHeader and Apply methods by NavScreen_Awake. Renaming one or changing its
// parameters means changing the lookup too. The host and the switch fields are not serialized,
// since they are set while the app runs.
KAVRIN_BEGIN_CLASS(App_NavBar, NavBar, kAppScriptAssembly, "public class App.NavBar : App.AnimatedScreen")
    KAVRIN_FIELD(barGroup, "[ZolvaEngine.SerializeField] private ZolvaEngine.CanvasGroup")
    KAVRIN_FIELD(header, "[ZolvaEngine.SerializeField] private ZolvaEngine.CanvasGroup")
    KAVRIN_FIELD(firstButton, "[ZolvaEngine.SerializeField] private ZolvaEngine.UI.Selectable")
    KAVRIN_FIELD(secondButton, "[ZolvaEngine.SerializeField] private ZolvaEngine.UI.Selectable")
    KAVRIN_FIELD(extraButtons, "[ZolvaEngine.SerializeField] private ZolvaEngine.UI.Selectable[]")
    KAVRIN_FIELD(host, "private App.NavScreen")
    KAVRIN_FIELD(switchFrom, "private App.NavScreen")
    KAVRIN_FIELD(switchTo, "private App.NavScreen")
    KAVRIN_FIELD(switchFromGroup, "private ZolvaEngine.CanvasGroup")
    KAVRIN_FIELD(switchToGroup, "private ZolvaEngine.CanvasGroup")
    KAVRIN_METHOD(NavBar_get_Key, "public override get_Key()")
    KAVRIN_METHOD(NavBar_GoToKey, "public GoToKey(key)")
    KAVRIN_METHOD(NavBar_GoToKeyFromButton, "public GoToKeyFromButton(key)")
    KAVRIN_METHOD(NavBar_GoTo, "public GoTo(screen)")
    KAVRIN_METHOD(NavBar_RefreshExtraButtons, "public RefreshExtraButtons()")
    KAVRIN_METHOD(NavBar_SetExtraButtonsHidden, "public SetExtraButtonsHidden(hidden)")
    KAVRIN_METHOD(NavBar_AddCurvesFor, "public AddCurvesFor(clip, incoming, otherInstant, screen)")
    KAVRIN_METHOD(NavBar_SwitchPage, "public SwitchPage(source, resetFlag)")
    KAVRIN_METHOD(NavBar_SwitchInner, "private SwitchInner(source, resetFlag)")
    KAVRIN_METHOD(NavBar_CrossFade, "private CrossFade(reverse, value)")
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

KAVRIN_BEGIN_CLASS(App_PageSource, PageSource, kAppScriptAssembly, "public abstract class App.PageSource")
    KAVRIN_ABSTRACT("public abstract string get_ScreenKey()")
    KAVRIN_ABSTRACT("public abstract System.Collections.IEnumerator Load(int index)")
KAVRIN_END_CLASS()
