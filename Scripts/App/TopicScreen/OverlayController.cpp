// App.OverlayController: cross-fades of the overlay panel and the content layer.

#include "Scripts/App/TopicScreen/OverlayController.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/TopicScreen/CompactLayout.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"

#include "Platform/Kavrin/KavrinBinding.h"
#include "Platform/Kavrin/KavrinRegister.h"

namespace App
{
namespace
{
// Fades two canvas groups, content and panel, against each other by handing a routine and a
// two-argument delegate to the screen switcher's fade-around. The delegate decides from its
// backward flag which group takes the value, while the routine does the work in the dark middle of
// the fade. SetShown goes this way: its routine flips IsShown and the panel's input settings and
// leaves the alpha to the delegate. SetPanelState and SetContentShown use the same groups at once,
// with no fade and no switcher. The delegates are found by method name, so the code depends on the
// class registration at the end.
KAVRIN_EXTERN(OverlaySetAlpha, "ZolvaEngine.CanvasGroup::set_alpha(System.Single)", void(ZolvaEngine::Component*, float));
KAVRIN_EXTERN(OverlaySetInteractable, "ZolvaEngine.CanvasGroup::set_interactable(System.Boolean)", void(ZolvaEngine::Component*, bool));
KAVRIN_EXTERN(OverlaySetBlocksRaycasts, "ZolvaEngine.CanvasGroup::set_blocksRaycasts(System.Boolean)", void(ZolvaEngine::Component*, bool));

OverlayControllerHooks s_OverlayHooks;

// A non-null pointer is not enough for an engine object: the engine's own conversion to bool has
// the last word. The null test stands first, so the conversion is never called with null.
bool OverlayAlive(void* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

// Each alpha or input change gets its group through this check, so a group that was not assigned
// or is gone raises a null reference here, before the native setter is reached.
ZolvaEngine::Component* OverlayGroup(ZolvaEngine::Component* group)
{
    if (!OverlayAlive(group))
        kavrin_raise_null_reference();
    return group;
}

ZolvaEngine::MonoBehaviour* OverlayBehaviour(OverlayController* self) { return &self->base.base; }

// The lookup asks for exactly two parameters, the (backward, value) pair of a fade callback. The
// name is a plain string: renaming a callback without its registration still compiles and raises a
// missing method when the fade is started.
TweenCallback* OverlayCallback(kavrin::Object* target, kavrin::Class* klass, const char* name)
{
    kavrin::Method* method = kavrin_class_get_method_from_name(klass, name, 2);
    if (method == nullptr)
        kavrin_raise_missing_method(name);
    return reinterpret_cast<TweenCallback*>(kavrin_delegate_new(App_TweenCallback, target, method));
}

TweenCallback* OverlayOwnCallback(OverlayController* self, const char* name)
{
    return OverlayCallback(reinterpret_cast<kavrin::Object*>(self), App_OverlayController, name);
}

// The screen switcher's fade-around, run on this controller.
void OverlayStartFade(OverlayController* self, kavrin::IEnumerator* routine, TweenCallback* callback)
{
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    // Without a live switcher nothing is started, so the routine does not run either. For SetShown
    // this means that IsShown keeps its old value and a later call can try again.
    if (!ScreenSwitcher_IsAlive(switcher))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Error, "OverlayController: there is no screen switcher to fade with", nullptr);
        return;
    }
    ZolvaEngine::MonoBehaviour_StartCoroutine(OverlayBehaviour(self), ScreenSwitcher_FadeAround(switcher, routine, callback));
}
}

void OverlayController_ctor(OverlayController*) {}

OverlayController* OverlayController_get_Instance() { return SingletonBehaviour_get_Instance<OverlayController>(); }

void OverlayController_Awake(OverlayController* self) { SingletonBehaviour_Awake(self); }

bool OverlayController_get_IsShown(OverlayController* self) { return self->IsShown; }
void OverlayController_set_IsShown(OverlayController* self, bool value) { self->IsShown = value; }
bool OverlayController_get_IsHeld(OverlayController* self) { return self->IsHeld; }
void OverlayController_set_IsHeld(OverlayController* self, bool value) { self->IsHeld = value; }
void OverlayController_SetHeld(OverlayController* self, bool value) { self->IsHeld = value; }
bool OverlayController_get_IsBlocking(OverlayController* self) { return self->IsHeld; }

// Drops the values of the backward half, so the content keeps the alpha it has until the forward
// half. For example (true, 0.4) changes nothing and (false, 0.4) sets the alpha to 0.4.
void OverlayController_FadeContentIn(OverlayController* self, bool backward, float value)
{
    if (!backward)
        OverlaySetAlpha(OverlayGroup(self->ContentGroup), value);
}

// Takes the values of both halves, so the flag is not needed: the content goes from 1 to 0 before
// the routine and from 0 to 1 after it.
void OverlayController_FadeContentOutIn(OverlayController* self, bool, float value) { OverlaySetAlpha(OverlayGroup(self->ContentGroup), value); }

void OverlayController_FadeContentInOnly(OverlayController* self, bool backward, float value)
{
    OverlayController_FadeContentIn(self, backward, value);
}

// The flag and the direction choose the group together. When showing, the backward half gives its
// falling values to the content and the forward half its rising ones to the panel. When hiding,
// the backward half gives its falling values to the panel, because show (false) differs from
// backward (true).
void OverlayCrossFade_Invoke(OverlayCrossFade* self, bool backward, float value)
{
    OverlayController* controller = self->controller;
    if (self->show && backward)
        OverlaySetAlpha(OverlayGroup(controller->ContentGroup), value);    // the content fades out
    else if (self->show != backward)
        OverlaySetAlpha(OverlayGroup(controller->PanelGroup), value);      // the panel fades in, or out when hiding
}

// With the panel up, the given routine is wrapped so that the panel is switched off before it
// starts, and the content is only faded in. With the panel down, the routine goes to the switcher
// as it is and the content fades out and in around it.
void OverlayController_FadeAround(OverlayController* self, kavrin::IEnumerator* routine)
{
    if (self->IsShown)
        OverlayStartFade(self, OverlayController_HideThenRun(self, routine), OverlayOwnCallback(self, "FadeContentIn"));
    else
        OverlayStartFade(self, routine, OverlayOwnCallback(self, "FadeContentOutIn"));
}

// Passes no routine, as nothing has to change between the two halves. IsShown is a condition here
// and is not changed.
void OverlayController_RevealContent(OverlayController* self)
{
    if (!self->IsShown)
        return;
    OverlayStartFade(self, nullptr, OverlayOwnCallback(self, "FadeContentInOnly"));
}

void OverlayController_SetShown(OverlayController* self, bool show)
{
    // IsShown changes inside the routine, not in this call, so until the routine gets there this
    // test still compares with the old state.
    if (show == self->IsShown)
        return;
    // Unset: the main screen's compact layout, when the scene has one.
    if (show && s_OverlayHooks.refreshCompactLayout != nullptr)
        s_OverlayHooks.refreshCompactLayout();
    else if (show && CompactLayout_get_Instance() != nullptr)
        CompactLayout_Refresh();
    // The requested state travels in an object of its own, which the delegate keeps as its target.
    // The callback thus does not depend on IsShown, which changes halfway through the fade.
    auto* fade = reinterpret_cast<OverlayCrossFade*>(kavrin_object_new(App_OverlayController_CrossFade));
    fade->controller = self;
    fade->show = show;
    OverlayStartFade(self, OverlayController_SetShownRoutine(self, show), OverlayCallback(&fade->header, App_OverlayController_CrossFade, "Invoke"));
}

void OverlayController_SetContentShown(OverlayController* self, bool shown)
{
    OverlaySetAlpha(OverlayGroup(self->ContentGroup), shown ? 1.0f : 0.0f);
}

void OverlayController_SetPanelState(OverlayController* self, bool shown) { OverlayController_SetPanelStateWithAlpha(self, shown, true); }

// Input and raycast blocking follow the flag together, so a panel that is faded out does not catch
// taps meant for the layer behind it. withAlpha is false when a running fade drives the alpha:
// setting 1 here would make the panel jump to full before its forward half.
void OverlayController_SetPanelStateWithAlpha(OverlayController* self, bool shown, bool withAlpha)
{
    self->IsShown = shown;
    ZolvaEngine::Component* panel = OverlayGroup(self->PanelGroup);
    OverlaySetInteractable(panel, shown);
    OverlaySetBlocksRaycasts(panel, shown);
    if (withAlpha)
        OverlaySetAlpha(panel, shown ? 1.0f : 0.0f);
}

kavrin::IEnumerator* OverlayController_SetShownRoutine(OverlayController* self, bool show)
{
    // One frame passes before anything changes. After that the list hook is told first, and then
    // the panel starts or stops taking input.
    co_yield nullptr;
    if (s_OverlayHooks.setListExpanded != nullptr)
        s_OverlayHooks.setListExpanded(show);
    OverlayController_SetPanelStateWithAlpha(self, show, false);
}

kavrin::IEnumerator* OverlayController_HideThenRun(OverlayController* self, kavrin::IEnumerator* routine)
{
    // Yielding the started coroutine makes this one wait for its end, so IsShown is false and the
    // panel's input is off before the caller's routine begins.
    co_yield ZolvaEngine::MonoBehaviour_StartCoroutine(OverlayBehaviour(self), OverlayController_SetShownRoutine(self, false));
    // A missing routine is the engine's argument error.
    co_yield ZolvaEngine::MonoBehaviour_StartCoroutine(OverlayBehaviour(self), routine);
}

void OverlayController_SetHooks(const OverlayControllerHooks& hooks) { s_OverlayHooks = hooks; }

void OverlayController_ResetForTests()
{
    s_OverlayHooks = OverlayControllerHooks{};
    SingletonBehaviour_ResetForTests<OverlayController>();
}
}

using namespace App;

// OverlayCallback finds its targets through these registrations: Invoke here and the three
// FadeContent methods below, each with two parameters.
KAVRIN_BEGIN_CLASS(App_OverlayController_CrossFade, OverlayCrossFade, kAppScriptAssembly, "private sealed class App.OverlayController/CrossFade")
    KAVRIN_FIELD(controller, "public")
    KAVRIN_FIELD(show, "public")
    KAVRIN_METHOD(OverlayCrossFade_Invoke, "public Invoke(backward, value)")
KAVRIN_END_CLASS()

KAVRIN_BEGIN_CLASS(App_OverlayController, OverlayController, kAppScriptAssembly, "public class App.OverlayController : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(ContentGroup, "[ZolvaEngine.SerializeField] private ZolvaEngine.CanvasGroup")
    KAVRIN_FIELD(PanelGroup, "[ZolvaEngine.SerializeField] private ZolvaEngine.CanvasGroup")
    KAVRIN_FIELD(IsShown, "private")
    KAVRIN_FIELD(IsHeld, "private")
    KAVRIN_METHOD(OverlayController_ctor, "public .ctor()")
    KAVRIN_METHOD(OverlayController_get_Instance, "public static get_Instance()")
    KAVRIN_METHOD(OverlayController_Awake, "protected Awake()")
    KAVRIN_METHOD(OverlayController_get_IsShown, "public get_IsShown()")
    KAVRIN_METHOD(OverlayController_set_IsShown, "public set_IsShown(value)")
    KAVRIN_METHOD(OverlayController_get_IsHeld, "public get_IsHeld()")
    KAVRIN_METHOD(OverlayController_set_IsHeld, "public set_IsHeld(value)")
    KAVRIN_METHOD(OverlayController_SetHeld, "public SetHeld(value)")
    KAVRIN_METHOD(OverlayController_get_IsBlocking, "public get_IsBlocking()")
    KAVRIN_METHOD(OverlayController_FadeContentIn, "private FadeContentIn(backward, value)")
    KAVRIN_METHOD(OverlayController_FadeContentOutIn, "private FadeContentOutIn(backward, value)")
    KAVRIN_METHOD(OverlayController_FadeContentInOnly, "private FadeContentInOnly(backward, value)")
    KAVRIN_METHOD(OverlayController_FadeAround, "public FadeAround(routine)")
    KAVRIN_METHOD(OverlayController_RevealContent, "public RevealContent()")
    KAVRIN_METHOD(OverlayController_SetShown, "public SetShown(show)")
    KAVRIN_METHOD(OverlayController_SetContentShown, "public SetContentShown(shown)")
    KAVRIN_METHOD(OverlayController_SetPanelState, "public SetPanelState(shown)")
    KAVRIN_METHOD(OverlayController_SetPanelStateWithAlpha, "public SetPanelState(shown, withAlpha)")
    KAVRIN_METHOD(OverlayController_SetShownRoutine, "private SetShownRoutine(show)")
    KAVRIN_METHOD(OverlayController_HideThenRun, "private HideThenRun(routine)")
KAVRIN_END_CLASS()
