/*
 * These tests feed session scripts, touches, life cycle events, screen changes, rotations and
 * pixel data through the UIKit layer and compare what comes out. Script text goes through
 * SessionScript::Parse into a list of events, and DeliverThrough then hands over the ones due up
 * to a given frame, to a handler, the application, the screen list or the device. The application,
 * run loop, notification center, screen list and device are shared by the whole process, so tests
 * compare against counts taken beforehand, reset state, or undo their changes. Observers capture
 * local variables by reference and therefore have to be removed before those variables go out of
 * scope.
 */
#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/LayerStorage.h"
#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/View.h"
#include "Platform/UIKit/SessionScript.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace uikit;

namespace
{
    // One script that must be refused, with the complete message expected for it. The message is
    // compared as a whole, so the source name, the line number and the punctuation are part of the
    // contract.
    struct BadScript
    {
        const char* text;
        const char* error;
    };

    const BadScript kBadScripts[] = {
        {"frame 1 jump\n", "s.txt:1: unknown event \"jump\""},
        {"frame 1 key-down code=0\n", "s.txt:1: the key code must be a whole number from 1 to 669"},
        {"frame 1 key-down code=670\n", "s.txt:1: the key code must be a whole number from 1 to 669"},
        {"frame 1 key-down\n", "s.txt:1: key-down and key-up take code"},
        {"frame 1 key-down code=122\nframe 2 key-down code=122\n", "s.txt:2: key 122 goes down while it is down"},
        {"frame 1 key-up code=122\n", "s.txt:1: key 122 is not down"},
        {"frame 1 key-down code=122 x=1\n", "s.txt:1: unknown key \"x\" (key-down and key-up take code)"},
        {"frame 1 mouse-down button=7 x=1 y=1\n", "s.txt:1: the mouse button must be a whole number from 0 to 6"},
        {"frame 1 mouse-down button=0 x=1\n", "s.txt:1: mouse-down and mouse-up take button, x and y"},
        {"frame 1 mouse-up button=1 x=1 y=1\n", "s.txt:1: mouse button 1 is not down"},
        {"frame 1 mouse-move x=375 y=1\n", "s.txt:1: the coordinate x=375 lies outside the screen (0 to 375)"},
        {"frame 1 mouse-move button=0 x=1 y=1\n", "s.txt:1: unknown key \"button\" (mouse-move takes x and y)"},
        {"frame 1 wheel\n", "s.txt:1: wheel takes dx and dy"},
        {"frame 1 wheel dy=100.5\n", "s.txt:1: the value dy=100.5 lies outside -100 to 100"},
        {"frame 1 wheel dy=inf\n", "s.txt:1: the value dy=inf is not a number"},
        {"# header\n\nframe 5 resign\nframe 4 active\n", "s.txt:4: frame 4 comes after frame 5: frame numbers must not go backwards"},
        {"frame 1 began id=1 x=400 y=10\n", "s.txt:1: the coordinate x=400 lies outside the screen (0 to 375)"},
        {"frame 1 began id=1 x=10 y=-1\n", "s.txt:1: the coordinate y=-1 lies outside the screen (0 to 667)"},
        {"frame 1 began id=1 x=nan y=1\n", "s.txt:1: the coordinate x=nan is not a number"},
        {"frame 1 began id=1 x=1\n", "s.txt:1: a touch needs id, x and y"},
        {"frame 1 began id=1 x=1 y=1 z=3\n", "s.txt:1: unknown key \"z\" (touches take id, x and y)"},
        {"frame 1 began id=1 id=2 x=1 y=1\n", "s.txt:1: the key \"id\" is given twice"},
        {"frame 1 moved id=7 x=1 y=1\n", "s.txt:1: touch 7 is not down"},
        {"frame 1 began id=7 x=1 y=1\nframe 2 began id=7 x=1 y=1\n", "s.txt:2: touch 7 begins while it is down"},
        {"frame -3 resign\n", "s.txt:1: the frame number must be a whole number from 0 to 1000000000"},
        {"frame 99999999999 resign\n", "s.txt:1: the frame number must be a whole number from 0 to 1000000000"},
        {"frame 2\n", "s.txt:1: an event name must follow the frame number"},
        {"resign\n", "s.txt:1: expected \"frame N EVENT\", found \"resign\""},
        {"frame 2 terminate now\n", "s.txt:1: the event \"terminate\" takes no arguments"},
        {"frame 2 began id=x x=1 y=1\n", "s.txt:1: the touch id must be a whole number from 0 to 1000000"},
        {"frame 1 screen-connect id=1 w=640\n", "s.txt:1: a screen-connect needs id, w and h"},
        {"frame 1 screen-connect id=1 w=640 h=0\n", "s.txt:1: the value h=0 lies outside 1 to 8192"},
        {"frame 1 screen-connect id=1 w=9000 h=10\n", "s.txt:1: the value w=9000 lies outside 1 to 8192"},
        {"frame 1 screen-connect id=1 w=64 h=10 scale=0\n", "s.txt:1: the value scale=0 lies outside above 0 to 4"},
        {"frame 1 screen-connect id=1 w=64 h=10 scale=inf\n", "s.txt:1: the value scale=inf is not a number"},
        {"frame 1 screen-connect id=1 w=64 h=10 x=3\n", "s.txt:1: unknown key \"x\" (screen-connect takes id, w, h and scale)"},
        {"frame 1 screen-disconnect id=1 w=3\n", "s.txt:1: unknown key \"w\" (screen-disconnect takes id)"},
        {"frame 1 screen-disconnect id=2\n", "s.txt:1: screen 2 is not connected"},
        {"frame 1 screen-connect id=2 w=4 h=4\nframe 1 screen-connect id=2 w=4 h=4\n", "s.txt:2: screen 2 is connected already"},
        {"frame 1 screen-connect id=2 w=4 h=4\nframe 2 screen-disconnect id=2\nframe 3 screen-disconnect id=2\n", "s.txt:3: screen 2 is not connected"},
        {"frame 1 keyboard\n", "s.txt:1: a keyboard event takes text=..., done or cancel"},
        {"frame 1 keyboard type=abc\n", "s.txt:1: a keyboard event takes text=..., done or cancel"},
        {"frame 1 keyboard done now\n", "s.txt:1: a keyboard event takes text=..., done or cancel"},
        {"frame 2 keyboard text=a\nframe 1 keyboard done\n", "s.txt:2: frame 1 comes after frame 2: frame numbers must not go backwards"},
        {"frame 1 rotate\n", "s.txt:1: rotate takes orientation (1 to 4)"},
        {"frame 1 rotate orientation=3 now\n", "s.txt:1: rotate takes orientation (1 to 4)"},
        {"frame 1 rotate to=3\n", "s.txt:1: rotate takes orientation (1 to 4)"},
        {"frame 1 rotate orientation=0\n", "s.txt:1: the orientation must be a whole number from 1 to 4"},
        {"frame 1 rotate orientation=5\n", "s.txt:1: the orientation must be a whole number from 1 to 4"},
        {"frame 1 began id=1 x=1 y=1\nframe 2 rotate orientation=3\n", "s.txt:2: the device turns while a touch or mouse button is down"},
        {"frame 1 rotate orientation=3\nframe 2 began id=1 x=667 y=1\n", "s.txt:2: the coordinate x=667 lies outside the screen (0 to 667)"},
    };

    // Logs each callback as one word, so a single vector comparison checks both the order of the
    // calls and that none came twice.
    class RecordingDelegate : public ApplicationDelegate
    {
    public:
        std::vector<std::string> calls;
        void DidBecomeActive(Application&) override { calls.push_back("active"); }
        void WillResignActive(Application&) override { calls.push_back("resign"); }
        void DidEnterBackground(Application&) override { calls.push_back("background"); }
        void WillEnterForeground(Application&) override { calls.push_back("foreground"); }
        void DidReceiveMemoryWarning(Application&) override { calls.push_back("memory"); }
        void WillTerminate(Application&) override { calls.push_back("terminate"); }
    };

    // A view that logs the touches handed to it together with their addresses. The pointers are
    // kept to compare identity and are not dereferenced here.
    class TouchRecorder : public View
    {
    public:
        using View::View;
        // Gets one entry per touch in the list, so a single call that carries two touches adds two
        // entries.
        std::vector<std::pair<std::string, zplatform::PlatformTouch*>> seen;
        // Size of allTouches in the latest event, which can be larger than the list of changed
        // touches: moving one of two held fingers gives 2.
        size_t lastEventSize = 0;
        void touchesBegan(const TouchList& t, const zplatform::PlatformTouchEvent& e) override { Record("began", t, e); }
        void touchesMoved(const TouchList& t, const zplatform::PlatformTouchEvent& e) override { Record("moved", t, e); }
        void touchesEnded(const TouchList& t, const zplatform::PlatformTouchEvent& e) override { Record("ended", t, e); }
        void touchesCancelled(const TouchList& t, const zplatform::PlatformTouchEvent& e) override { Record("cancelled", t, e); }

    private:
        void Record(const char* what, const TouchList& t, const zplatform::PlatformTouchEvent& e)
        {
            for (auto* touch : t)
                seen.push_back({what, touch});
            lastEventSize = e.allTouches.size();
        }
    };
}

// Each row gets a fresh SessionScript, so a key or touch left down by one row cannot change the
// verdict on the next.
TEST(UIKitSessionScript, BadLinesAreRefusedWithTheirLineNumber)
{
    for (const BadScript& bad : kBadScripts)
    {
        SessionScript script;
        std::string error;
        EXPECT_FALSE(script.Parse(bad.text, "s.txt", 375, 667, error)) << bad.text;
        EXPECT_EQ(error, bad.error) << bad.text;
        // A refused script keeps no events, even when its earlier lines were good. The row that
        // presses key 122 twice has a valid first line, and that event must not survive either.
        EXPECT_TRUE(script.GetEvents().empty());
    }
}

// Covers the layouts the parser has to tolerate: a CRLF line end, a comment after an event, a
// blank line, and a last line without a newline.
TEST(UIKitSessionScript, AGoodScriptKeepsItsEventsAndTheirLines)
{
    SessionScript script;
    std::string error;
    const std::string text = "# touches\r\nframe 0 began id=3 x=0 y=666.5\nframe 0 moved id=3 x=1 y=2   # drag\n\nframe 4 ended id=3 x=1 y=2\n"
                             "frame 4 resign\nframe 9 become-active\nframe 9 memory-warning\nframe 12 terminate";
    ASSERT_TRUE(script.Parse(text, "s.txt", 375, 667, error)) << error;
    const auto& events = script.GetEvents();
    // Nine lines give seven events, since the comment line and the blank line produce none.
    ASSERT_EQ(events.size(), 7u);
    EXPECT_EQ(events[0].kind, SessionEvent::kBegan);
    EXPECT_EQ(events[0].id, 3);
    EXPECT_DOUBLE_EQ(events[0].y, 666.5);
    EXPECT_EQ(events[1].line, 3);
    // The word become-active maps to kActive. The life cycle test below writes plain active and
    // gets the same callback.
    EXPECT_EQ(events[4].kind, SessionEvent::kActive);
    EXPECT_EQ(events[6].frame, 12u);
    EXPECT_EQ(events[6].kind, SessionEvent::kTerminate);
}

TEST(UIKitSessionScript, KeyMouseAndWheelLinesGoToThePointerKeyHandlerInOrder)
{
    SessionScript script;
    std::string error;
    // Keys 304 and 122 are held at the same time, which is allowed because down and up are matched
    // per code. Key 669 and the wheel values 100 and -100 sit exactly on their inclusive limits.
    // Key 669 is never released, so a script may end with a key still down.
    ASSERT_TRUE(script.Parse("frame 1 key-down code=304\nframe 1 key-down code=122\nframe 2 key-up code=122\nframe 2 key-up code=304\n"
                             "frame 3 mouse-down button=0 x=10 y=20\nframe 4 mouse-move x=40.5 y=20\nframe 5 mouse-up button=0 x=40.5 y=20\n"
                             "frame 6 wheel dy=-1.5\nframe 6 wheel dx=100 dy=-100\nframe 7 key-down code=669\n",
                             "s.txt", 375, 667, error))
        << error;
    std::vector<std::string> seen;
    // The handler turns each event into text, so that kind, code and coordinates are checked
    // together with the order. An event of some other kind would show up as "other" and fail the
    // comparison.
    script.SetPointerKeyHandler([&](const SessionEvent& e) {
        char text[96];
        switch (e.kind)
        {
        case SessionEvent::kKeyDown: std::snprintf(text, sizeof(text), "key down %d", e.code); break;
        case SessionEvent::kKeyUp: std::snprintf(text, sizeof(text), "key up %d", e.code); break;
        case SessionEvent::kMouseDown: std::snprintf(text, sizeof(text), "button %d down %g %g", e.code, e.x, e.y); break;
        case SessionEvent::kMouseUp: std::snprintf(text, sizeof(text), "button %d up %g %g", e.code, e.x, e.y); break;
        case SessionEvent::kMouseMove: std::snprintf(text, sizeof(text), "move %g %g", e.x, e.y); break;
        // A wheel line may leave out one axis, which then arrives as 0: "wheel dy=-1.5" is logged
        // as "wheel 0 -1.5".
        case SessionEvent::kWheel: std::snprintf(text, sizeof(text), "wheel %g %g", e.dx, e.dy); break;
        default: std::snprintf(text, sizeof(text), "other"); break;
        }
        seen.push_back(text);
    });
    Application& app = Application::Shared();
    // DeliverThrough returns how many events this call delivered and carries on where the previous
    // call stopped. Nothing is due at frame 0, two events are due at frame 1, and the other eight
    // of the ten follow by frame 7.
    EXPECT_EQ(script.DeliverThrough(0, app), 0);
    EXPECT_EQ(script.DeliverThrough(1, app), 2);
    EXPECT_EQ(script.DeliverThrough(7, app), 8);
    EXPECT_EQ(seen, (std::vector<std::string>{"key down 304", "key down 122", "key up 122", "key up 304", "button 0 down 10 20", "move 40.5 20",
                                              "button 0 up 40.5 20", "wheel 0 -1.5", "wheel 100 -100", "key down 669"}));
}

// Text after "text=" is taken literally to the end of the line. The double space and the "# kept"
// part must survive, although # starts a comment after other events.
TEST(UIKitSessionScript, KeyboardLinesTypeTheRestOfTheLineAndCloseTheKeyboard)
{
    SessionScript script;
    std::string error;
    ASSERT_TRUE(script.Parse("frame 40 keyboard text=Heart of  gold # kept\nframe 41 keyboard text=\nframe 60 keyboard done\n"
                             "frame 61 keyboard cancel\nframe 70 terminate\n",
                             "s.txt", 375, 667, error))
        << error;
    const auto& events = script.GetEvents();
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(events[0].kind, SessionEvent::kKeyboardText);
    EXPECT_EQ(events[0].text, "Heart of  gold # kept");
    // An empty text is a valid event of its own, not an error, and it still reaches the handler as
    // "text ".
    EXPECT_EQ(events[1].text, "");
    EXPECT_EQ(events[2].kind, SessionEvent::kKeyboardDone);
    EXPECT_EQ(events[3].kind, SessionEvent::kKeyboardCancel);
    // Delivered by frame to the handler, in order; without a handler they go nowhere.
    std::vector<std::string> seen;
    script.SetKeyboardHandler([&](const SessionEvent& e) {
        // Three keyboard kinds exist in this script, so whatever is neither text nor done is
        // logged as cancel.
        seen.push_back(e.kind == SessionEvent::kKeyboardText ? "text " + e.text : e.kind == SessionEvent::kKeyboardDone ? "done" : "cancel");
    });
    Application& app = Application::Shared();
    EXPECT_EQ(script.DeliverThrough(39, app), 0);
    EXPECT_EQ(script.DeliverThrough(40, app), 1);
    // Delivery stops at frame 61 on purpose for this check: the terminate at frame 70 stays
    // undelivered, so the shared application is not ended by this test.
    EXPECT_EQ(script.DeliverThrough(61, app), 3);
    EXPECT_EQ(seen, (std::vector<std::string>{"text Heart of  gold # kept", "text ", "done", "cancel"}));
}

TEST(UIKitSessionScript, ScriptedScreensConnectAndDisconnectThroughTheScreenNotifications)
{
    SessionScript script;
    std::string error;
    // The second screen gives no scale, and the expected "64x48@1" below shows that it defaults to
    // 1.
    ASSERT_TRUE(script.Parse("frame 2 screen-connect id=5 w=320 h=180 scale=2\nframe 2 screen-connect id=6 w=64 h=48\nframe 4 screen-disconnect id=5\n",
                             "s.txt", 375, 667, error))
        << error;
    std::vector<std::string> seen;
    // Only the address of this variable matters. It is the token under which both observers are
    // registered, and its value is never read.
    const int owner = 0;
    NotificationCenter::Default().AddObserver(&owner, kScreenDidConnectNotification, nullptr, [&](const Notification& n) {
        // The notification's sender is the screen itself, so its bounds and scale must already be
        // set when the connection is announced.
        auto* screen = static_cast<const Screen*>(n.sender);
        seen.push_back("connect " + std::to_string((int)screen->GetBounds().size.width) + "x" + std::to_string((int)screen->GetBounds().size.height) + "@" +
                       std::to_string((int)screen->GetScale()));
    });
    NotificationCenter::Default().AddObserver(&owner, kScreenDidDisconnectNotification, nullptr, [&](const Notification& n) {
        // The screen is still listed while its disconnection is announced.
        auto& list = Screen::Connected();
        seen.push_back(std::string("disconnect ") + (std::find(list.begin(), list.end(), n.sender) != list.end() ? "listed" : "gone"));
    });
    // Counts are taken relative to this number, because the main screen, and possibly others, are
    // listed before the test starts.
    const size_t before = Screen::Connected().size();
    Application& app = Application::Shared();
    {
        // The inner scope ends the script's life while its screen is connected, so the destructor
        // has to do the disconnecting. It must also announce it, which is why "disconnect listed"
        // is expected straight after the scope.
        SessionScript scoped;
        ASSERT_TRUE(scoped.Parse("frame 1 screen-connect id=1 w=10 h=10\n", "t.txt", 375, 667, error)) << error;
        scoped.DeliverThrough(1, app);
        EXPECT_EQ(Screen::Connected().size(), before + 1);
    }
    // A session that ends with a screen still connected disconnects it.
    EXPECT_EQ(Screen::Connected().size(), before);
    EXPECT_EQ(seen, (std::vector<std::string>{"connect 10x10@1", "disconnect listed"}));
    seen.clear();
    // The first event of this script is due at frame 2, so frame 1 must leave the log empty.
    script.DeliverThrough(1, app);
    EXPECT_TRUE(seen.empty());
    // Frame 3 has no events of its own, but the call catches up on both connections of frame 2.
    // The disconnection waits for frame 4.
    script.DeliverThrough(3, app);
    EXPECT_EQ(Screen::Connected().size(), before + 2);
    script.DeliverThrough(4, app);
    EXPECT_EQ(Screen::Connected().size(), before + 1);
    // Screen 5 has gone and screen 6 is left at the back of the list, which shows that the id
    // picks the screen rather than the order of connection.
    EXPECT_EQ(Screen::Connected().back()->GetBounds().size.width, 64);
    EXPECT_EQ(seen, (std::vector<std::string>{"connect 320x180@2", "connect 64x48@1", "disconnect listed"}));
    // The main screen is never disconnected.
    EXPECT_FALSE(Screen::Disconnect(&Screen::Main()));
    // Screen 6 is still connected here and is disconnected when script is destroyed. That happens
    // after seen is destroyed, since locals go in reverse order, so an observer still registered
    // then would write to a dead vector.
    NotificationCenter::Default().RemoveObserver(&owner);
}

TEST(UIKitSessionScript, AMissingOrOversizedFileIsRefused)
{
    TemporaryFolder folder;
    SessionScript script;
    std::string error;
    EXPECT_FALSE(script.Load(folder / "none.txt", 375, 667, error));
    EXPECT_NE(error.find("none.txt: cannot be read"), std::string::npos) << error;
    // The folder's own path exists but is a directory, which gets a different message from a path
    // that cannot be read.
    EXPECT_FALSE(script.Load(folder.Path(), 375, 667, error));
    EXPECT_NE(error.find("is not a file"), std::string::npos) << error;
    // The line is a resign event padded with spaces to 5015 bytes, so its length is the reason for
    // the refusal and not its content.
    const std::string longLine = "frame 1 resign " + std::string(5000, ' ') + "\n";
    EXPECT_FALSE(script.Load(folder.WriteFile("long.txt", longLine), 375, 667, error));
    EXPECT_NE(error.find("long.txt:1: line longer than 4096 bytes"), std::string::npos) << error;
}

TEST(UIKitApplication, TouchesKeepTheirIdentityFromBeganToEnded)
{
    Application& app = Application::Shared();
    app.Reset();
    Window window(MakeRect(0, 0, 100, 100));
    TouchRecorder view(MakeRect(0, 0, 100, 100));
    window.AddSubview(&view);
    window.MakeKeyAndVisible();
    // Touch objects are counted against this starting value, so ones left alive elsewhere in the
    // process do not disturb the check.
    const int liveBefore = zplatform::GetLivePlatformTouchCount();
    EXPECT_TRUE(app.SendTouch(Application::kTouchBegan, 1, 10, 10));
    EXPECT_TRUE(app.SendTouch(Application::kTouchBegan, 2, 20, 20));
    // A refused touch returns false and must not reach the view either; the count of four entries
    // below would catch it.
    EXPECT_FALSE(app.SendTouch(Application::kTouchBegan, 1, 30, 30));   // already down
    EXPECT_TRUE(app.SendTouch(Application::kTouchMoved, 1, 12, 11));
    // Only touch 1 moved, yet the event lists both fingers that are down.
    EXPECT_EQ(view.lastEventSize, 2u);
    EXPECT_TRUE(app.SendTouch(Application::kTouchEnded, 1, 12, 11));
    EXPECT_FALSE(app.SendTouch(Application::kTouchMoved, 1, 12, 11));   // no longer down
    ASSERT_EQ(view.seen.size(), 4u);
    // Entries 0, 2 and 3 are the began, moved and ended of touch 1, and entry 1 is the began of
    // touch 2. One finger keeps one touch object for its whole life, and two fingers never share
    // one while both are down.
    EXPECT_EQ(view.seen[0].second, view.seen[2].second);
    EXPECT_EQ(view.seen[0].second, view.seen[3].second);
    EXPECT_NE(view.seen[0].second, view.seen[1].second);
    EXPECT_EQ(view.seen[3].first, "ended");
    // Touch 2 is still down at this point, so it is the one that receives the cancellation.
    app.CancelAllTouches();
    EXPECT_EQ(view.seen.back().first, "cancelled");
    // Both ways of finishing, ended and cancelled, must give the touch object back.
    EXPECT_EQ(zplatform::GetLivePlatformTouchCount(), liveBefore);
    app.Reset();
}

TEST(UIKitApplication, LifeCycleEventsFollowTheStatesAndTheScriptDeliversThemByFrame)
{
    Application& app = Application::Shared();
    app.Reset();
    RecordingDelegate delegate;
    int terminateNotifications = 0;
    NotificationCenter::Default().AddObserver(&delegate, kApplicationWillTerminateNotification, nullptr, [&](const Notification&) { ++terminateNotifications; });
    SessionScript script;
    std::string error;
    // The second resign in frame 2 and the active after terminate are there to be ignored: nine
    // events lead to seven delegate calls.
    ASSERT_TRUE(script.Parse("frame 1 active\nframe 2 resign\nframe 2 resign\nframe 3 background\nframe 4 foreground\nframe 4 active\n"
                             "frame 5 memory-warning\nframe 6 terminate\nframe 7 active\n",
                             "s", 10, 10, error));
    // Main would run the loop; the states are driven by hand here.
    app.SetExitHandler([](int) {});
    // Clears work queued by earlier tests, so that the block queued next is what Main runs.
    RunLoop::Main().Reset();
    // The block must be queued before Main is called, because Main does not return until the
    // application has terminated. All eight frames are delivered inside this one turn, and the
    // terminate among them lets Main return 0.
    RunLoop::Main().PerformNextTurn([&] {
        for (uint64_t frame = 0; frame <= 7; ++frame)
            script.DeliverThrough(frame, app);
    });
    EXPECT_EQ(app.Main(delegate), 0);
    EXPECT_EQ(delegate.calls, (std::vector<std::string>{"active", "resign", "background", "foreground", "active", "memory", "terminate"}));
    // Termination is announced once by notification, in addition to the delegate's own call.
    EXPECT_EQ(terminateNotifications, 1);
    EXPECT_EQ(app.GetState(), Application::kTerminated);
    // The delegate's address doubled as the observer token. Removing it here keeps the
    // notification center from calling a lambda whose counter has gone.
    NotificationCenter::Default().RemoveObserver(&delegate);
    RunLoop::Main().Reset();
    app.Reset();
}

TEST(UIKitPixels, SamplesAverageAndScalingIsBilinearAtPixelCentres)
{
    PixelBuffer msaa;
    ASSERT_TRUE(msaa.Allocate(1, 1, 4));
    // Four samples of one pixel, chosen so that each channel rounds differently. Red averages
    // 191.25 and becomes 191, green 127.5 becomes 128, and blue 63.75 becomes 64, so halves round
    // up.
    const uint8_t samples[4][4] = {{0, 0, 0, 255}, {255, 0, 0, 255}, {255, 255, 0, 255}, {255, 255, 255, 255}};
    for (int s = 0; s < 4; ++s)
        std::copy(samples[s], samples[s] + 4, msaa.Sample(0, 0, s));
    PixelBuffer one;
    ASSERT_TRUE(one.Allocate(1, 1, 1));
    ResolvePixels(msaa, one);
    EXPECT_EQ(std::vector<uint8_t>(one.rgba.begin(), one.rgba.end()), (std::vector<uint8_t>{191, 128, 64, 255}));

    PixelBuffer wide;
    ASSERT_TRUE(wide.Allocate(2, 1, 1));
    // Two pixels are stretched to four. The second target pixel has its centre at 0.375 of the
    // width, or 0.75 source pixels, a quarter of the way from source centre 0.5 to 1.5. Red is
    // then 200 / 4 = 50, green 25, and blue 12.5, rounded to 13.
    wide.rgba = {0, 0, 0, 255, 200, 100, 50, 255};
    PixelBuffer scaled;
    ASSERT_TRUE(scaled.Allocate(4, 1, 1));
    ResolvePixels(wide, scaled);
    // Centres at 0.125, 0.375, 0.625, 0.875 of the width: clamped, one quarter, three quarters, clamped.
    EXPECT_EQ(scaled.rgba, (std::vector<uint8_t>{0, 0, 0, 255, 50, 25, 13, 255, 150, 75, 38, 255, 200, 100, 50, 255}));
    PixelBuffer bad;
    // A zero side, zero samples and a side one past kMaxSurfaceSide are each refused by the return
    // value.
    EXPECT_FALSE(bad.Allocate(0, 10, 1));
    EXPECT_FALSE(bad.Allocate(10, 10, 0));
    EXPECT_FALSE(bad.Allocate(kMaxSurfaceSide + 1, 1, 1));
}

TEST(UIKitPixels, APngCaptureHoldsTheSizeAndThePixels)
{
    TemporaryFolder folder;
    // Six pixels, some partly or fully transparent. The pixel 7, 8, 9 with alpha 0 must come back
    // with its colour intact, so the alpha may not be multiplied into the colours on the way.
    const std::vector<uint8_t> pixels = {1, 2, 3, 255, 4, 5, 6, 128, 7, 8, 9, 0, 10, 11, 12, 255, 13, 14, 15, 255, 16, 17, 18, 255};
    std::string error;
    ASSERT_TRUE(WritePng(folder / "f.png", pixels.data(), 3, 2, error)) << error;
    const std::string bytes = TemporaryFolder::ReadFile(folder / "f.png");
    // The signature, then IHDR: length 13, "IHDR", width 3 and height 2 big-endian, depth 8, colour type 6 (RGBA).
    const std::string head("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\0\x03\0\0\0\x02\x08\x06", 26);
    // The expected head is 26 bytes: 8 of signature, 4 of length, 4 of chunk name, 8 of size, and
    // one each for depth and colour type. Its length is passed explicitly because the literal
    // contains zero bytes, which would otherwise end the string early.
    ASSERT_GE(bytes.size(), head.size());
    EXPECT_EQ(bytes.substr(0, head.size()), head);
    std::vector<uint8_t> back;
    int w = 0, h = 0;
    ASSERT_TRUE(ReadPng(folder / "f.png", back, w, h, error)) << error;
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);
    EXPECT_EQ(back, pixels);
    // Writing does not create the missing folder; it fails, and the error names the path.
    EXPECT_FALSE(WritePng(folder / "missing/f.png", pixels.data(), 3, 2, error));
    EXPECT_NE(error.find("missing/f.png"), std::string::npos);
    // Forty bytes hold the signature and the whole IHDR chunk, 33 bytes together, and then break
    // off 7 bytes into the next chunk. A valid header alone must not be enough for ReadPng.
    folder.WriteFile("broken.png", bytes.substr(0, 40));
    EXPECT_FALSE(ReadPng(folder / "broken.png", back, w, h, error));
}

// A capture folder with links planted at a frame's name (and at names a temporary file might
// take) leading outside: the frame replaces the link, the outside file keeps its bytes.
TEST(UIKitPixels, APngCaptureNeverWritesThroughAPlantedLink)
{
    TemporaryFolder outside;
    TemporaryFolder folder;
    const std::string victim = outside.WriteFile("victim", "outside");
    const std::vector<uint8_t> pixels = {1, 2, 3, 255};
    // The first pass plants the link at the final name, the second at the same name with .tmp
    // added, so both the target and a likely temporary name are tried.
    for (const char* planted : {"frame-000001.png", "frame-000001.png.tmp"})
    {
        SCOPED_TRACE(planted);
        ASSERT_EQ(0, symlink(victim.c_str(), (folder / planted).c_str()));
        std::string error;
        ASSERT_TRUE(WritePng(folder / "frame-000001.png", pixels.data(), 1, 1, error)) << error;
        // The bytes of the outside file are the real check, since the write itself succeeds either
        // way. Reading the frame back then shows that the pixels went into the capture folder.
        EXPECT_EQ("outside", TemporaryFolder::ReadFile(victim));
        std::vector<uint8_t> back;
        int w = 0, h = 0;
        ASSERT_TRUE(ReadPng(folder / "frame-000001.png", back, w, h, error)) << error;
        EXPECT_EQ(pixels, back);
        // Both names are cleared for the next pass. In the first pass they are the same name, so
        // the second unlink finds nothing, and its result is ignored.
        unlink((folder / planted).c_str());
        unlink((folder / "frame-000001.png").c_str());
    }
}

namespace
{
    // A root controller whose answers the test can change between turns, and which logs the size
    // of each transition it is told about.
    class RotationRecorder : public ViewController
    {
    public:
        // One bit per orientation, at the position of its number: 30 is 2 + 4 + 8 + 16, so
        // orientations 1 to 4 are all allowed by default.
        unsigned mask = 30;
        bool autorotates = true;
        std::vector<std::string> transitions;
        unsigned supportedInterfaceOrientations() override { return mask; }
        bool shouldAutorotate() override { return autorotates; }
        void viewWillTransitionToSize(Size size, const AffineTransform*) override
        {
            transitions.push_back(std::to_string((int)size.width) + "x" + std::to_string((int)size.height));
        }
    };

    // The device is one for the process: each test leaves it as it found it.
    struct HeldOrientationScope
    {
        // Being a destructor, this also runs when a failed ASSERT leaves the test early.
        ~HeldOrientationScope() { Device::Current().SetOrientation(0); }
    };
}

TEST(UIKitSessionScript, ARotateTurnsTheDeviceAndTheInterfaceFollowsWhereItsRootAllows)
{
    HeldOrientationScope held;
    Device::Current().SetOrientation(0);
    SessionScript script;
    std::string error;
    // After a turn a point may lie anywhere within the longer side both ways.
    ASSERT_TRUE(script.Parse("frame 1 rotate orientation=3\nframe 2 began id=1 x=666 y=666\nframe 2 ended id=1 x=666 y=666\n"
                             "frame 3 rotate orientation=4\nframe 4 rotate orientation=1\n",
                             "s.txt", 375, 667, error))
        << error;
    // The orientation number travels in code, the same field that holds key and button numbers for
    // other kinds.
    ASSERT_EQ(script.GetEvents()[0].kind, SessionEvent::kRotate);
    EXPECT_EQ(script.GetEvents()[0].code, 3);

    Window window(MakeRect(0, 0, 375, 667));
    window.MakeKeyAndVisible();
    window.SetInterfaceOrientation(1);
    RotationRecorder root;
    // Bits 1 and 3 give a mask of 10, so a turn to orientation 4 will be refused by the interface.
    root.mask = (1u << 1) | (1u << 3);    // portrait and one landscape only
    window.SetRootViewController(&root);
    std::vector<std::string> posted;
    Device::Current().BeginGeneratingDeviceOrientationNotifications();
    NotificationCenter::Default().AddObserver(&posted, kDeviceOrientationDidChangeNotification, nullptr,
                                              [&](const Notification&) { posted.push_back(std::to_string(Device::Current().GetOrientation())); });
    Application& application = Application::Shared();

    script.DeliverThrough(1, application);
    EXPECT_EQ(Device::Current().GetOrientation(), 3);
    EXPECT_EQ(window.GetInterfaceOrientation(), 3);
    // The window's bounds swap from 375 by 667 to 667 by 375 along with the interface.
    EXPECT_EQ(window.GetBounds().size.width, 667);
    EXPECT_EQ(window.GetBounds().size.height, 375);

    // The root refuses the other landscape: the device turns, the interface stays.
    script.DeliverThrough(3, application);
    EXPECT_EQ(Device::Current().GetOrientation(), 4);
    EXPECT_EQ(window.GetInterfaceOrientation(), 3);

    // A root that does not autorotate keeps the orientation it has while it allows it.
    root.autorotates = false;
    // The mask still allows orientation 1, so it is autorotates alone that keeps the interface at
    // 3 here.
    script.DeliverThrough(4, application);
    EXPECT_EQ(Device::Current().GetOrientation(), 1);
    EXPECT_EQ(window.GetInterfaceOrientation(), 3);

    // Three device turns give one transition, because the controller hears only of the turn that
    // the interface followed. The notifications count the device's turns instead, so all three are
    // posted.
    EXPECT_EQ(root.transitions, (std::vector<std::string>{"667x375"}));
    EXPECT_EQ(posted, (std::vector<std::string>{"3", "4", "1"}));

    // Without observers asked for, the device turns silently.
    Device::Current().EndGeneratingDeviceOrientationNotifications();
    Device::Current().SetOrientation(2);
    // Still three entries, although the observer is registered and the device did turn to 2.
    EXPECT_EQ(posted.size(), 3u);
    NotificationCenter::Default().RemoveObserver(&posted);
    // root was declared after window and is destroyed first, so the window must let go of it here.
    window.SetRootViewController(nullptr);
}
