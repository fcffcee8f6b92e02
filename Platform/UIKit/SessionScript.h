#pragma once

// A scripted session: life-cycle and touch events tagged with the display-link frame before
// whose repaint they happen, so a headless run replays the same way every time. One event a line:
//
//   frame 10 began id=1 x=100 y=200      touches: began, moved, ended, cancelled (points)
//   frame 300 resign                     resign, active (or become-active), background,
//   frame 320 active                     foreground, memory-warning, terminate
//   frame 40 screen-connect id=1 w=640 h=360 scale=1    an external screen (points; scale
//   frame 90 screen-disconnect id=1                     optional, 1 by default) comes and goes
//   frame 40 keyboard text=Heart          the on-screen keyboard's text becomes the rest of the
//   frame 60 keyboard done                line (verbatim, spaces kept); done or cancel closes it
//   frame 70 key-down code=122            a key (engine key code 1 to 669) goes down or up
//   frame 72 key-up code=122
//   frame 80 mouse-down button=0 x=10 y=20    a mouse button (0 to 6) at a point of the screen
//   frame 81 mouse-move x=40 y=20             the pointer moves (points)
//   frame 82 mouse-up button=0 x=40 y=20
//   frame 90 wheel dy=-1                  the scroll wheel turns (dx and dy, each -100 to 100)
//   frame 100 rotate orientation=3        the device turns: 1 portrait, 2 upside down, 3 and 4
//                                         the two landscapes; the interface follows if it may
//   # a comment; blank lines are skipped
//
// Frame numbers never go backwards; a touch id is down from began to ended or cancelled;
// coordinates lie inside the screen (after a rotate, both within its longer side); a key or mouse button is down from its -down line to its
// -up line; a screen id is connected from screen-connect to
// screen-disconnect, its size 1 to 8192 points and its scale above 0 and at most 4. Anything else is refused with "<file>:<line>: <reason>".

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace uikit
{
    class Application;

    struct SessionEvent
    {
        enum Kind { kBegan, kMoved, kEnded, kCancelled, kResign, kActive, kBackground, kForeground, kMemoryWarning, kTerminate,
                    kScreenConnect, kScreenDisconnect, kKeyboardText, kKeyboardDone, kKeyboardCancel,
                    kKeyDown, kKeyUp, kMouseDown, kMouseUp, kMouseMove, kWheel, kRotate };
        uint64_t frame = 0;
        Kind kind = kBegan;
        int id = 0;
        double x = 0, y = 0;
        double width = 0, height = 0, scale = 1; // screen-connect
        std::string text;                        // keyboard text=
        int code = 0;                            // key-down, key-up: the key code; mouse-down, mouse-up: the button;
                                                 // rotate: the orientation
        double dx = 0, dy = 0;                   // wheel
        int line = 0;
    };

    class Screen;

    class SessionScript
    {
    public:
        SessionScript() = default;
        SessionScript(const SessionScript&) = delete;
        SessionScript& operator=(const SessionScript&) = delete;
        // Screens the session connected and did not disconnect go with it.
        ~SessionScript();
        // Parses the text; `name` is used in error messages. False with the first error.
        bool Parse(const std::string& text, const std::string& name, double screenWidth, double screenHeight, std::string& error);
        // Reads and parses a file (at most 16 MiB).
        bool Load(const std::string& path, double screenWidth, double screenHeight, std::string& error);

        const std::vector<SessionEvent>& GetEvents() const { return m_Events; }
        // Sends the events of every frame up to `frame` not sent yet; the number sent.
        int DeliverThrough(uint64_t frame, Application& application);
        bool IsFinished() const { return m_Next >= m_Events.size(); }
        // Who receives the keyboard events (the shell's on-screen keyboard); without one they are
        // delivered to nobody.
        void SetKeyboardHandler(std::function<void(const SessionEvent&)> handler) { m_KeyboardHandler = std::move(handler); }
        // Who receives the key, mouse and wheel events (the shell hands them to the engine's input);
        // without one they are delivered to nobody.
        void SetPointerKeyHandler(std::function<void(const SessionEvent&)> handler) { m_PointerKeyHandler = std::move(handler); }

    private:
        std::vector<SessionEvent> m_Events;
        size_t m_Next = 0;
        std::vector<std::pair<int, Screen*>> m_Screens;
        std::function<void(const SessionEvent&)> m_KeyboardHandler;
        std::function<void(const SessionEvent&)> m_PointerKeyHandler;
    };
}
