#pragma once

// The system user interface the player offers: opening a URL in the system, an in-application
// web view with a close button, and a modal alert that blocks its caller until dismissed.

#include "Runtime/Containers/CoreString.h"

#include <string>

// Asks the system to open the URL; the result is not reported.
void ZolvaOpenURL(const core::string& url);

// Shows a "Debug" alert with the message and one "Ok" action and returns once it is tapped,
// calling whileWaiting (when given) at every turn of the run loop.
void ZolvaShowBlockingAlert(const char* message, void (*whileWaiting)());

// A web view (0, 16, 320, 432) with a "Close" button (0, 448, 320, 32) below it. Pages are not
// rendered; what would be shown is recorded.
class WebViewController
{
public:
    struct Frame { float x, y, width, height; };

    WebViewController();
    ~WebViewController();
    WebViewController(const WebViewController&) = delete;
    WebViewController& operator=(const WebViewController&) = delete;

    // Shows the views and the status bar and starts loading the URL.
    void Load(const std::string& url);
    // The close button: hides the views and the status bar and resumes the player.
    void Action();
    void WebViewDidStartLoad() {}
    void WebViewDidFinishLoad() {}
    // Shows the error page with the description (escaped: it is text, not markup).
    void WebViewDidFailLoad(const std::string& errorDescription);

    const std::string& GetRequestedURL() const { return m_RequestedURL; }
    const std::string& GetLoadedHTML() const { return m_LoadedHTML; }
    const Frame& GetWebViewFrame() const { return m_WebViewFrame; }
    const Frame& GetCloseButtonFrame() const { return m_CloseButtonFrame; }
    const std::string& GetCloseButtonTitle() const { return m_CloseButtonTitle; }

private:
    Frame m_WebViewFrame;
    Frame m_CloseButtonFrame;
    std::string m_CloseButtonTitle;
    std::string m_RequestedURL;
    std::string m_LoadedHTML;
};

// The view names under which the controller's views appear in the key window.
extern const char* const kWebViewName;
extern const char* const kWebViewCloseButtonName;
