/*
 * Holds one flag per kind of request, so repeated requests before the next processing pass run
 * their handler once. It also answers two player settings, letting an override win.
 */
#include "PlatformDependent/iPhonePlayer/ShellRequests.h"

#include "PlatformDependent/iPhonePlayer/PlayerServices.h"

namespace
{
    ShellRequestHandlers gHandlers = {};
    struct ShellRequestFlags
    {
        bool keyboardShowRequested = false;
        bool homeIndicatorRefreshRequested = false;
        bool gestureDeferralRefreshRequested = false;
    };
    ShellRequestFlags gRequests;

    void RunIfSet(bool& flag, void (*handler)())
    {
        if (!flag)
            return;
        // Cleared before the handler runs, so a request the handler makes for its own kind
        // survives to the next pass. With no handler installed the request is simply dropped.
        flag = false;
        if (handler != nullptr)
            handler();
    }
}

// The table is copied, so the caller's need not outlive the call; null removes the handlers.
void SetShellRequestHandlers(const ShellRequestHandlers* handlers) { gHandlers = handlers != nullptr ? *handlers : ShellRequestHandlers{}; }
void ZolvaRequestKeyboardShow() { gRequests.keyboardShowRequested = true; }
void ZolvaRequestHomeIndicatorRefresh() { gRequests.homeIndicatorRefreshRequested = true; }
void ZolvaRequestGestureDeferralRefresh() { gRequests.gestureDeferralRefreshRequested = true; }

void ProcessShellRequests()
{
    RunIfSet(gRequests.keyboardShowRequested, gHandlers.showKeyboard);
    RunIfSet(gRequests.homeIndicatorRefreshRequested, gHandlers.refreshHomeIndicator);
    RunIfSet(gRequests.gestureDeferralRefreshRequested, gHandlers.refreshGestureDeferral);
}

bool ZolvaHideHomeIndicator()
{
    const PlayerSettingsView& s = GetPlayerSettingsView();
    // A negative override means none is set; 0 is a real override. So override 0 gives false even
    // where the setting is true, and -1 gives the setting.
    return s.hideHomeButtonOverride >= 0 ? s.hideHomeButtonOverride != 0 : s.hideHomeButton;
}

int ZolvaDeferSystemGesturesMode()
{
    const PlayerSettingsView& s = GetPlayerSettingsView();
    return s.deferSystemGesturesModeOverride >= 0 ? s.deferSystemGesturesModeOverride : s.deferSystemGesturesMode;
}
