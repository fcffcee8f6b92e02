/*
 * Opens URLs, shows a blocking alert and runs a simple web view, all through ShellUI. Load puts
 * the web view and its close button on the key window, and Action takes them down again.
 */
#include "PlatformDependent/iPhonePlayer/WebViewController.h"
#include "Platform/ShellUI/ShellUI.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"

const char* const kWebViewName = "WebView";
const char* const kWebViewCloseButtonName = "WebViewCloseButton";

namespace
{
    // Works in one pass over the input, so the ampersands it adds are not escaped again: R&D
    // becomes R&amp;D.
    std::string EscapeHtml(const std::string& text)
    {
        std::string out;
        for (char c : text)
        {
            switch (c)
            {
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '&': out += "&amp;"; break;
                case '"': out += "&quot;"; break;
                case '\'': out += "&#39;"; break;
                default: out += c;
            }
        }
        return out;
    }
}

void ZolvaOpenURL(const core::string& url)
{
    ShellUI::OpenURL(std::string(url.c_str()));
}

void ZolvaShowBlockingAlert(const char* message, void (*whileWaiting)())
{
    ShellUI::Alert alert;
    alert.title = "Debug";
    alert.message = message != nullptr ? message : "";
    alert.actions.push_back("Ok");
    ShellUI::PresentAlert(alert);
    bool dismissed = false;
    // Runs whileWaiting before each short turn of the alert's run loop, so at least once, and
    // returns when the turn reports 0.
    while (!dismissed)
    {
        if (whileWaiting != nullptr)
            whileWaiting();
        dismissed = ShellUI::TurnAlertRunLoop(0.1) == 0;
    }
}

WebViewController::WebViewController()
    : m_WebViewFrame { 0, 16, 320, 432 }, m_CloseButtonFrame { 0, 448, 320, 32 }, m_CloseButtonTitle("Close")
{
}

WebViewController::~WebViewController()
{
    // Covers destruction while the views are still shown, without Action having run.
    ShellUI::RemoveViewFromKeyWindow(kWebViewName);
    ShellUI::RemoveViewFromKeyWindow(kWebViewCloseButtonName);
}

void WebViewController::Load(const std::string& url)
{
    ShellUI::AddViewToKeyWindow(kWebViewName);
    ShellUI::AddViewToKeyWindow(kWebViewCloseButtonName);
    ShellUI::SetStatusBarHidden(false);
    // The address is just recorded here; the calls above deal with the views and the status bar.
    m_RequestedURL = url;
}

void WebViewController::Action()
{
    ShellUI::RemoveViewFromKeyWindow(kWebViewName);
    ShellUI::RemoveViewFromKeyWindow(kWebViewCloseButtonName);
    ShellUI::SetStatusBarHidden(true);
    SetPlayerPause(0, true);
}

void WebViewController::WebViewDidFailLoad(const std::string& errorDescription)
{
    // The description is escaped so that any markup characters in it appear as text and cannot
    // alter the page.
    m_LoadedHTML = "<html><center><font size=+5 color='red'>An error occurred:<br>" + EscapeHtml(errorDescription) + "</font></center></html>";
}
