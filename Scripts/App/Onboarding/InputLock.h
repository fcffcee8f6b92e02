#pragma once

// App.InputLock: the process-wide input-allowed flag that animations and guided sequences clear
// while they run, with a change event raised on every write; and the test touch handlers ask
// whether a touch must be ignored.

#include "Platform/Kavrin/KavrinCorlib.h"
#include "Scripts/App/Onboarding/OnboardController.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"
#include "Scripts/UI/EventSystem.h"

namespace App
{
struct InputLock
{
    ZolvaEngine::MonoBehaviour base;
};

// The name the rate-prompt continue callback is registered under with the onboarding controller.
inline constexpr const char kRatePromptCallbackName[] = "RatePrompt";

// App.LockChangedHandler: void (bool allowed).
struct LockChangedHandler
{
    kavrin::corlib::Delegate base;
};

bool InputLock_get_InputAllowed();
// Stores the flag, then raises the event with it (also when it did not change).
void InputLock_set_InputAllowed(bool allowed);
void InputLock_add_LockChanged(LockChangedHandler* handler);
void InputLock_remove_LockChanged(LockChangedHandler* handler);
// Blocked when the event system is off, else when the side menu is open, else when the first touch
// is over a UI element.
bool InputLock_IsInputBlockedFor(bool eventSystemEnabled, bool sideMenuOpen, bool firstTouchOverUi);
// IsInputBlockedFor the stored event system, the side menu (App.SideMenu.IsOpen; closed without a
// live side menu) and pointer 0 over a UI element, or a touch still down that began on one (a
// touch that begins on a widget is the widget's until it lifts). Before Awake stored an event
// system it raises NullReferenceException.
bool InputLock_IsInputBlocked();
// Stores the event system on this component's object.
void InputLock_Awake(InputLock* self);
ZolvaEngine::EventSystems::EventSystem* InputLock_get_EventSystem();
// Registers, under kRatePromptCallbackName with OnboardController.Instance, a continue callback
// bound to this component that calls OnRatePromptCallback. No controller: NullReferenceException.
void InputLock_Start(InputLock* self);
// The continue callback's target: OnRatePromptCallback (`done` is left to the prompt, which moves
// the onboarding on itself).
void InputLock_ContinueWithRatePrompt(InputLock* self, ZolvaEngine::Events::EventCallback* done);
// RatePrompt.ShowFeedbackPrompt(): the feedback prompt, then the onboarding's next slide.
void InputLock_OnRatePromptCallback(InputLock* self);

// Back to process start: input not allowed, no handlers.
// The side menu's open state, as the side menu answers it (unset: closed).
void InputLock_SetSideMenuOpenQuery(bool (*isOpen)());
void InputLock_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_LockChangedHandler);
KAVRIN_DECLARE_CLASS(App_InputLock);
