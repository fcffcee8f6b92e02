#pragma once

// App.TabScreenLink: joins one tab of the main tab bar to the screen it shows. When its tab turns
// on, the screen switcher moves from the screen shown now to this tab's screen; the tab turned off
// does nothing of its own (the next one on does the move). While a transition plays, a tap that
// turns another tab on is ignored: the tab that was on is put back without notifying anyone, so
// the tab bar always names the screen that is shown.

#include "Scripts/App/Widgets/ToggleBase.h"

#include "Platform/Kavrin/KavrinCoroutine.h"
#include "Scripts/Engine/CoreModule/MonoBehaviour.h"

namespace App
{
struct UiScreen;

struct TabScreenLink
{
    ZolvaEngine::MonoBehaviour base;
    ToggleBase* tab;
    UiScreen* screen;
};

inline constexpr const char kTabLinkSwitchLine[] = "TabScreenLink: tab ";
inline constexpr const char kTabLinkFinishedLine[] = "TabScreenLink: transition finished, now showing ";
inline constexpr const char kTabLinkIgnoredLine[] = "TabScreenLink: a screen transition is playing; the tap on tab ";
inline constexpr const char kTabLinkNoSwitcherLine[] = "TabScreenLink: there is no screen switcher; the tab cannot change the screen";

void TabScreenLink_Start(TabScreenLink* self);
void TabScreenLink_OnTabChanged(TabScreenLink* self, bool on);
// The link whose screen is shown now (the one whose tab was on at start, then the last one moved to).
TabScreenLink* TabScreenLink_get_Current();
kavrin::IEnumerator* TabScreenLink_ReportFinish(TabScreenLink* self);
void TabScreenLink_ResetForTests();
}

KAVRIN_DECLARE_CLASS(App_TabScreenLink);
