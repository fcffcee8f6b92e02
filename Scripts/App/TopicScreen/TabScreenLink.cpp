// App.TabScreenLink: a main tab and the screen it shows.

#include "Scripts/App/TopicScreen/TabScreenLink.h"

#include "Scripts/App/AppAssembly.h"
#include "Scripts/App/Screens/ScreenSwitcher.h"
#include "Scripts/App/Screens/UiScreen.h"
#include "Scripts/Engine/CoreModule/Debug.h"
#include "Scripts/Engine/CoreModule/Object.h"
#include "Scripts/Engine/CoreModule/ScriptText.h"

#include "Platform/Kavrin/KavrinRegister.h"

#include <string>

namespace App
{
namespace
{
// Keeps the tab bar and the shown screen in step through two pointers shared by all links: the
// link whose screen is shown, and the link whose transition end is still to be logged. Start fills
// the first from the tab that is on. After that a tab turning on either asks the switcher for a
// transition from the current link's screen to its own, or has its toggle put back while another
// transition plays. ReportFinish waits as a coroutine for the end and logs it, unless a newer tab
// change has already done so.
TabScreenLink* s_TabLinkCurrent = nullptr;
// The link whose transition still plays: its end is logged once, before any later transition.
TabScreenLink* s_TabLinkPending = nullptr;

bool TabLinkAlive(void* object) { return object != nullptr && ZolvaEngine::Object_op_Implicit(static_cast<ZolvaEngine::Object*>(object)); }

void TabLinkLog(const std::string& line) { ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Log, line.c_str(), nullptr); }

std::string TabLinkName(TabScreenLink* self)
{
    return ZolvaEngine::ScriptText(ZolvaEngine::Object_get_name(reinterpret_cast<ZolvaEngine::Object*>(ZolvaEngine::Component_get_gameObject(&self->base.base.base))));
}

// Used for log lines only. "(none)" covers a missing or destroyed link as well as a link without a
// live screen, so the first switch can be logged too.
std::string TabLinkScreenKey(TabScreenLink* link)
{
    if (!TabLinkAlive(link) || !UiScreen_IsAlive(link->screen))
        return "(none)";
    return ZolvaEngine::ScriptText(UiScreen_CallKey(link->screen));
}
}

// The static pointer can outlive its link. A destroyed link counts as none, so callers never get
// it back.
TabScreenLink* TabScreenLink_get_Current() { return TabLinkAlive(s_TabLinkCurrent) ? s_TabLinkCurrent : nullptr; }

void TabScreenLink_Start(TabScreenLink* self)
{
    if (TabLinkAlive(self->tab) && ToggleBase_get_isOn(self->tab))
        s_TabLinkCurrent = self;
}

void TabScreenLink_OnTabChanged(TabScreenLink* self, bool on)
{
    TabScreenLink* current = TabScreenLink_get_Current();
    // Turning off needs no work, and a repeated notification from the link already shown must not
    // start a transition from a screen to itself.
    if (!on || current == self)
        return;
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    if (!ScreenSwitcher_IsAlive(switcher))
    {
        ZolvaEngine::Debug_LogText(ZolvaEngine::LogType::Warning, kTabLinkNoSwitcherLine, nullptr);
        // The current link follows the tab even though no screen moves, so the next change starts
        // from the tab that is on.
        s_TabLinkCurrent = self;
        return;
    }
    if (ScreenSwitcher_IsPlaying(switcher))
    {
        TabLinkLog(kTabLinkIgnoredLine + TabLinkName(self) + " is ignored");
        // The tab that stands for the shown screen goes back on; its group turns this one off.
        if (current != nullptr && TabLinkAlive(current->tab))
            ToggleBase_SetIsOnSilently(current->tab, true);
        // Turned off explicitly as well, for a tab without a group or when there was no earlier
        // tab to put back on.
        if (TabLinkAlive(self->tab))
            ToggleBase_SetIsOnSilently(self->tab, false);
        return;
    }
    // A transition that ended on this frame but whose waiter has not run yet is logged first.
    if (s_TabLinkPending != nullptr)
    {
        if (TabLinkAlive(s_TabLinkPending))
            TabLinkLog(kTabLinkFinishedLine + TabLinkScreenKey(s_TabLinkPending));
        s_TabLinkPending = nullptr;
    }
    TabLinkLog(kTabLinkSwitchLine + TabLinkName(self) + ": screen " + TabLinkScreenKey(current) + " to " + TabLinkScreenKey(self));
    // The new link becomes current before the transition is asked for; the local variable still
    // holds the old one, whose screen is the starting point.
    s_TabLinkCurrent = self;
    ScreenSwitcher_Transition(switcher, current != nullptr ? current->screen : nullptr, self->screen);
    // The switcher may be done by the time the call returns. Then no waiter is needed and the end
    // is logged directly below.
    if (ScreenSwitcher_IsPlaying(switcher))
    {
        s_TabLinkPending = self;
        ZolvaEngine::MonoBehaviour_StartCoroutine(&self->base, TabScreenLink_ReportFinish(self));
    }
    else
        TabLinkLog(kTabLinkFinishedLine + TabLinkScreenKey(self));
}

kavrin::IEnumerator* TabScreenLink_ReportFinish(TabScreenLink* self)
{
    ScreenSwitcher* switcher = ScreenSwitcher_get_Instance();
    while (ScreenSwitcher_IsAlive(switcher) && ScreenSwitcher_IsPlaying(switcher))
    {
        // Another value in the slot means that OnTabChanged has already logged this end, so the
        // waiter leaves without a second line.
        if (s_TabLinkPending != self)
            co_return;
        co_yield nullptr;
    }
    // Tested again because the slot can change during the last yield, after which the loop ends
    // without reaching its own test.
    if (s_TabLinkPending != self)
        co_return;
    s_TabLinkPending = nullptr;
    TabLinkLog(kTabLinkFinishedLine + TabLinkScreenKey(self));
}

void TabScreenLink_ResetForTests()
{
    s_TabLinkCurrent = nullptr;
    s_TabLinkPending = nullptr;
}
}

using namespace App;

KAVRIN_BEGIN_CLASS(App_TabScreenLink, TabScreenLink, kAppScriptAssembly, "public class App.TabScreenLink : ZolvaEngine.MonoBehaviour")
    KAVRIN_FIELD(tab, "public App.ToggleBase")
    KAVRIN_FIELD(screen, "public App.UiScreen")
    KAVRIN_METHOD(TabScreenLink_Start, "private Start()")
    KAVRIN_METHOD(TabScreenLink_OnTabChanged, "public OnTabChanged(on)")
    KAVRIN_METHOD(TabScreenLink_get_Current, "public static get_Current()")
    KAVRIN_METHOD(TabScreenLink_ReportFinish, "private ReportFinish()")
KAVRIN_END_CLASS()
