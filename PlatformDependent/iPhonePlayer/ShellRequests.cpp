#include "PlatformDependent/iPhonePlayer/ShellRequests.h"

#include "PlatformDependent/iPhonePlayer/PlayerServices.h"

namespace
{
    ShellRequestHandlers gHandlers = {};
    bool gKeyboardShowRequested = false;
    bool gHomeIndicatorRefreshRequested = false;
    bool gGestureDeferralRefreshRequested = false;

    void RunIfSet(bool& flag, void (*handler)())
    {
        if (!flag)
            return;
        flag = false;
        if (handler != nullptr)
            handler();
    }
}

void SetShellRequestHandlers(const ShellRequestHandlers* handlers) { gHandlers = handlers != nullptr ? *handlers : ShellRequestHandlers{}; }
void ZolvaRequestKeyboardShow() { gKeyboardShowRequested = true; }
void ZolvaRequestHomeIndicatorRefresh() { gHomeIndicatorRefreshRequested = true; }
void ZolvaRequestGestureDeferralRefresh() { gGestureDeferralRefreshRequested = true; }

void ProcessShellRequests()
{
    RunIfSet(gKeyboardShowRequested, gHandlers.showKeyboard);
    RunIfSet(gHomeIndicatorRefreshRequested, gHandlers.refreshHomeIndicator);
    RunIfSet(gGestureDeferralRefreshRequested, gHandlers.refreshGestureDeferral);
}

bool ZolvaHideHomeIndicator()
{
    const PlayerSettingsView& s = GetPlayerSettingsView();
    return s.hideHomeButtonOverride >= 0 ? s.hideHomeButtonOverride != 0 : s.hideHomeButton;
}

int ZolvaDeferSystemGesturesMode()
{
    const PlayerSettingsView& s = GetPlayerSettingsView();
    return s.deferSystemGesturesModeOverride >= 0 ? s.deferSystemGesturesModeOverride : s.deferSystemGesturesMode;
}
