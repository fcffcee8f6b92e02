#pragma once

// URL opening, alerts and key-window views of the shell, held in the process (see README.md).
// The pasteboard is uikit::UIPasteboard's. Main thread only.

#include <string>
#include <vector>

namespace ShellUI
{
    // Asks the system to open a URL: recorded, never acted on.
    void OpenURL(const std::string& url);
    const std::vector<std::string>& GetOpenedURLs();

    struct Alert
    {
        std::string title;
        std::string message;
        std::vector<std::string> actions;
    };
    // Called at every turn of a waiting alert's run loop; answering an action's index taps it,
    // -1 keeps waiting.
    typedef int (*AlertHook)(const Alert& alert, int turn);
    void SetAlertHook(AlertHook hook);   // null: tap the first action at the first turn
    // Presents the alert; later turns ask the hook.
    void PresentAlert(const Alert& alert);
    // One turn of the run loop while an alert waits (the seconds it would run): the tapped
    // action's index or -1.
    int TurnAlertRunLoop(double seconds);
    const std::vector<Alert>& GetPresentedAlerts();

    // Views of the key window by name, and the status bar.
    void AddViewToKeyWindow(const std::string& name);
    void RemoveViewFromKeyWindow(const std::string& name);
    const std::vector<std::string>& GetKeyWindowViews();
    void SetStatusBarHidden(bool hidden);
    bool IsStatusBarHidden();

    // Forgets everything recorded (tests).
    void Reset();
}
