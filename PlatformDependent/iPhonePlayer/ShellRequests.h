#pragma once

// Requests engine code leaves for the shell's next repaint (show the keyboard, refresh the
// home-indicator and the system-gesture deferral), handled in that order by ProcessShellRequests
// before the engine frame, each clearing its flag. Main thread.

struct ShellRequestHandlers
{
    void (*showKeyboard)();
    void (*refreshHomeIndicator)();           // ZolvaNotifyHideHomeButtonChange
    void (*refreshGestureDeferral)();         // ZolvaNotifyDeferSystemGesturesChange
};

void SetShellRequestHandlers(const ShellRequestHandlers* handlers);

void ZolvaRequestKeyboardShow();
void ZolvaRequestHomeIndicatorRefresh();
void ZolvaRequestGestureDeferralRefresh();
void ProcessShellRequests();

// The player settings the view controllers read (script overrides first).
bool ZolvaHideHomeIndicator();
int ZolvaDeferSystemGesturesMode();
