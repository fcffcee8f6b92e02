/*
 * Runs the shell's user interface calls against the in-process ShellUI and pasteboard: copied
 * text, opened URLs, the blocking debug alert and the web view with its close button. ShellUI
 * records what was shown, and the tests read those records back. Its state is global, so a
 * ShellUIReset object at the top of each test clears it on entry and exit.
 */
#include "Platform/ShellUI/ShellUI.h"
#include "Platform/UIKit/Pasteboard.h"
#include "PlatformDependent/iPhonePlayer/PlayerServices.h"
#include "PlatformDependent/iPhonePlayer/SystemCopyBuffer.h"
#include "PlatformDependent/iPhonePlayer/WebViewController.h"

#include <gtest/gtest.h>

namespace
{
    // The destructor does the final reset, so it also happens when a failed ASSERT returns early
    // from the test.
    struct ShellUIReset
    {
        ShellUIReset() { ShellUI::Reset(); }
        ~ShellUIReset() { ShellUI::Reset(); }
    };

    // A global counter, because the alert takes a plain function pointer that cannot carry state.
    int gWaitCalls = 0;
    void CountWait() { ++gWaitCalls; }
    // Taps "Ok" at the third turn.
    int TapAtThirdTurn(const ShellUI::Alert& alert, int turn) { return turn == 2 ? 0 : -1; }
}

TEST(SystemCopyBuffer, TextRoundTripsAndNonTextReadsEmpty)
{
    ShellUIReset reset;
    // Covers empty text, plain ASCII, characters of two to four UTF-8 bytes, and a line break.
    const char* const texts[] = { "", "plain", "Grüße – 日本語 🎓", "line\nbreak" };
    for (const char* text : texts)
    {
        SetSystemCopyBuffer(text);
        EXPECT_EQ(std::string(text), std::string(GetSystemCopyBuffer().c_str()));
    }
    // The pasteboard now holds no text, and reading it gives an empty string instead of the
    // "line\nbreak" copied last.
    uikit::UIPasteboard::generalPasteboard().setImageOnly();
    EXPECT_TRUE(GetSystemCopyBuffer().empty());
}

TEST(ShellUserInterface, UrlIsRecordedAndAlertBlocksUntilOkIsTapped)
{
    ShellUIReset reset;
    ZolvaOpenURL("https://example.org/lesson?id=3");
    ASSERT_EQ(1u, ShellUI::GetOpenedURLs().size());
    EXPECT_EQ("https://example.org/lesson?id=3", ShellUI::GetOpenedURLs()[0]);

    gWaitCalls = 0;
    ShellUI::SetAlertHook(&TapAtThirdTurn);
    ZolvaShowBlockingAlert("You can attach a native debugger now if you want", &CountWait);
    // The hook answers -1, nothing tapped, at turns 0 and 1, and action index 0 at turn 2. The
    // wait function therefore runs three times, once for each turn.
    EXPECT_EQ(3, gWaitCalls);
    ASSERT_EQ(1u, ShellUI::GetPresentedAlerts().size());
    const ShellUI::Alert& alert = ShellUI::GetPresentedAlerts()[0];
    EXPECT_EQ("Debug", alert.title);
    EXPECT_EQ("You can attach a native debugger now if you want", alert.message);
    EXPECT_EQ(std::vector<std::string> { "Ok" }, alert.actions);

    // No hook (a headless run): the alert is dismissed at once, without a waiting function.
    ShellUI::SetAlertHook(nullptr);
    ZolvaShowBlockingAlert("You can attach a managed debugger now if you want", nullptr);
    EXPECT_EQ(2u, ShellUI::GetPresentedAlerts().size());
}

TEST(ShellUserInterface, WebViewShowsItsViewsAndEscapedErrorPageAndCloseResumesThePlayer)
{
    ShellUIReset reset;
    static PlayerServices services = GetPlayerServices();
    services.buildSettingsLoaded = [] { return true; };
    SetPlayerServices(&services);
    // Starting from pause state 2 lets the check after Action show that closing really brought it
    // to 0.
    SetPlayerPause(2, false);
    ASSERT_EQ(2, GetPlayerPause());
    {
        // Lives in an inner block so that its destructor runs before the last check on the key
        // window.
        WebViewController controller;
        EXPECT_EQ(432.0f, controller.GetWebViewFrame().height);
        EXPECT_EQ(448.0f, controller.GetCloseButtonFrame().y);
        EXPECT_EQ("Close", controller.GetCloseButtonTitle());
        controller.Load("https://example.org/help");
        EXPECT_EQ((std::vector<std::string> { kWebViewName, kWebViewCloseButtonName }), ShellUI::GetKeyWindowViews());
        EXPECT_FALSE(ShellUI::IsStatusBarHidden());
        EXPECT_EQ("https://example.org/help", controller.GetRequestedURL());

        controller.WebViewDidFailLoad("The Internet connection appears to be offline.");
        EXPECT_EQ("<html><center><font size=+5 color='red'>An error occurred:<br>The Internet connection appears to be offline.</font></center></html>",
            controller.GetLoadedHTML());
        controller.WebViewDidFailLoad("<script>alert('x')</script>");
        // The error text is escaped before it goes into the page, so markup in it is shown as
        // text: '<' becomes "&lt;" and the single quote becomes "&#39;".
        EXPECT_EQ(std::string::npos, controller.GetLoadedHTML().find("<script>"));
        EXPECT_NE(std::string::npos, controller.GetLoadedHTML().find("&lt;script&gt;alert(&#39;x&#39;)&lt;/script&gt;"));

        controller.Action();
        EXPECT_TRUE(ShellUI::GetKeyWindowViews().empty());
        EXPECT_TRUE(ShellUI::IsStatusBarHidden());
        EXPECT_EQ(0, GetPlayerPause());
        // Closing has already removed the views, so they are shown again to give the destructor
        // something to take away.
        controller.Load("https://example.org/again");
    }
    // Destroying the controller takes its views away.
    EXPECT_TRUE(ShellUI::GetKeyWindowViews().empty());
    SetPlayerServices(nullptr);
}
