/*
 * Records what the shell is asked to do in one state shared by all functions, and lets a hook play
 * the user for alerts. PresentAlert stores the alert, then each TurnAlertRunLoop asks the hook
 * about the latest one. Answered alerts stay in the list.
 */
#include "Platform/ShellUI/ShellUI.h"

#include <algorithm>

namespace ShellUI
{
    namespace
    {
        struct State
        {
            std::vector<std::string> openedURLs;
            AlertHook alertHook = nullptr;
            std::vector<Alert> alerts;
            int alertTurn = 0;
            std::vector<std::string> views;
            bool statusBarHidden = true;
        };

        State& GetState()
        {
            static State state;
            return state;
        }
    }

    void OpenURL(const std::string& url) { GetState().openedURLs.push_back(url); }
    const std::vector<std::string>& GetOpenedURLs() { return GetState().openedURLs; }

    void SetAlertHook(AlertHook hook) { GetState().alertHook = hook; }

    void PresentAlert(const Alert& alert)
    {
        GetState().alerts.push_back(alert);
        // A new alert counts its turns from 0 again.
        GetState().alertTurn = 0;
    }

    int TurnAlertRunLoop(double)
    {
        State& state = GetState();
        // Nothing was presented, so no action can be tapped.
        if (state.alerts.empty())
            return -1;
        // The hook sees 0 at the first turn, then 1, 2 and so on.
        const int turn = state.alertTurn++;
        if (state.alertHook == nullptr)
            return 0;
        return state.alertHook(state.alerts.back(), turn);
    }

    const std::vector<Alert>& GetPresentedAlerts() { return GetState().alerts; }

    void AddViewToKeyWindow(const std::string& name) { GetState().views.push_back(name); }

    void RemoveViewFromKeyWindow(const std::string& name)
    {
        std::vector<std::string>& views = GetState().views;
        // Removes one entry: a name added twice stays once.
        const auto it = std::find(views.begin(), views.end(), name);
        if (it != views.end())
            views.erase(it);
    }

    const std::vector<std::string>& GetKeyWindowViews() { return GetState().views; }
    void SetStatusBarHidden(bool hidden) { GetState().statusBarHidden = hidden; }
    bool IsStatusBarHidden() { return GetState().statusBarHidden; }

    void Reset()
    {
        // Also drops the hook and hides the status bar again.
        GetState() = State();
    }
}
