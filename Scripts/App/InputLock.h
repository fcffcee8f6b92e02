#pragma once

// App.InputLock: the process-wide input-allowed flag that animations and guided sequences clear
// while they run, with a change event raised on every write; and the test touch handlers ask
// whether a touch must be ignored.

#include "Platform/Kavrin/KavrinCorlib.h"

namespace App
{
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

// Back to process start: input not allowed, no handlers.
void InputLock_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_LockChangedHandler);
