/*
 * Reads a text script of timed input events and replays it into an Application, frame by frame.
 * Load checks the file and hands its text to Parse, which turns each line into a SessionEvent and
 * also simulates what is held down or connected, so an impossible sequence is refused before
 * anything is delivered. DeliverThrough then walks the events with a cursor and must be called
 * with rising frame numbers. Screens connected by the script are owned by it until a disconnect
 * event or the destructor.
 */
#include "Platform/UIKit/SessionScript.h"

#include "Platform/UIKit/Application.h"
#include "Platform/UIKit/View.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace uikit
{
    namespace
    {
        const size_t kMaxScriptBytes = 16u << 20;
        const size_t kMaxLineBytes = 4096;
        const uint64_t kMaxFrame = 1000000000ull;
        // Also the upper limit for screen ids.
        const int kMaxTouchId = 1000000;

        struct EventName
        {
            const char* name;
            SessionEvent::Kind kind;
        };
        // Two names may share a kind, as "active" and "become-active" do. "keyboard" stands for
        // three kinds: Parse starts with the text kind and switches to done or cancel after seeing
        // the argument.
        const EventName kEventNames[] = {
            {"began", SessionEvent::kBegan}, {"moved", SessionEvent::kMoved}, {"ended", SessionEvent::kEnded},
            {"cancelled", SessionEvent::kCancelled}, {"resign", SessionEvent::kResign}, {"active", SessionEvent::kActive},
            {"become-active", SessionEvent::kActive}, {"background", SessionEvent::kBackground},
            {"foreground", SessionEvent::kForeground}, {"memory-warning", SessionEvent::kMemoryWarning},
            {"terminate", SessionEvent::kTerminate}, {"screen-connect", SessionEvent::kScreenConnect},
            {"screen-disconnect", SessionEvent::kScreenDisconnect}, {"keyboard", SessionEvent::kKeyboardText},
            {"key-down", SessionEvent::kKeyDown}, {"key-up", SessionEvent::kKeyUp}, {"mouse-down", SessionEvent::kMouseDown},
            {"mouse-up", SessionEvent::kMouseUp}, {"mouse-move", SessionEvent::kMouseMove}, {"wheel", SessionEvent::kWheel},
            {"rotate", SessionEvent::kRotate},
        };
        const uint64_t kMaxKeyCode = 669;
        const uint64_t kMaxMouseButton = 6;
        const double kMaxWheelStep = 100;
        const double kMaxScreenPoints = 8192;
        const double kMaxScreenScale = 4;
        const uint64_t kMaxOrientation = 4;

        // Accepts digits only, so signs, spaces and fractions fail. `out` is written only on
        // success.
        bool ParseWhole(const std::string& text, uint64_t limit, uint64_t& out)
        {
            // Twelve digits give at most 999999999999, so the sum below cannot overflow 64 bits
            // before it meets the limit. Leading zeros count towards the twelve.
            if (text.empty() || text.size() > 12)
                return false;
            uint64_t value = 0;
            for (char c : text)
            {
                if (c < '0' || c > '9')
                    return false;
                value = value * 10 + (uint64_t)(c - '0');
            }
            if (value > limit)
                return false;
            out = value;
            return true;
        }

        bool ParseCoordinate(const std::string& text, double& out)
        {
            if (text.empty() || text.size() > 32)
                return false;
            char* end = nullptr;
            // strtod reports a range error only through errno and never clears it, so a stale
            // value would refuse good numbers.
            errno = 0;
            const double value = std::strtod(text.c_str(), &end);
            // The whole word must be used up: "12px" stops at the p and fails. "1e999" fails
            // through errno, and "inf" and "nan" through isfinite, so later range checks never
            // meet a NaN.
            if (end == nullptr || *end != '\0' || errno != 0 || !std::isfinite(value))
                return false;
            out = value;
            return true;
        }
    }

    SessionScript::~SessionScript()
    {
        // Takes down the screens that the script connected and never disconnected.
        for (auto& screen : m_Screens)
            Screen::Disconnect(screen.second);
    }

    // Replaces the current events with those of `text`. The first bad line ends the parse with an
    // error of the form name:line: reason and leaves no events. Empty text is a valid script
    // without events.
    bool SessionScript::Parse(const std::string& text, const std::string& name, double screenWidth, double screenHeight, std::string& error)
    {
        m_Events.clear();
        m_Next = 0;
        // These sets follow the script's own state line by line: touches down, screens connected,
        // keys and buttons held. They exist only while parsing.
        std::set<int> down;
        std::set<int> screens;
        std::set<int> keysDown, buttonsDown;
        uint64_t lastFrame = 0;
        size_t start = 0;
        int lineNumber = 0;
        // Points are checked against the screen; once the device has turned, the interface may
        // show either shape, so both sides may reach the longer one.
        double shownWidth = screenWidth, shownHeight = screenHeight;
        // Captures by reference, so it reports the line being read at the time of the call. It
        // always returns false, which lets each check end with `return fail(...)`.
        auto fail = [&](const std::string& reason) {
            error = name + ":" + std::to_string(lineNumber) + ": " + reason;
            m_Events.clear();
            return false;
        };
        while (start < text.size())
        {
            size_t end = text.find('\n', start);
            // The last line needs no newline; `start` then passes the end of the text and the loop
            // stops.
            if (end == std::string::npos)
                end = text.size();
            std::string line = text.substr(start, end - start);
            start = end + 1;
            ++lineNumber;
            // Accepts files with CRLF line ends. The carriage return goes before the length check,
            // so it does not count towards the 4096 bytes.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            if (line.size() > kMaxLineBytes)
                return fail("line longer than 4096 bytes");
            // Number parsing works on C strings, where a NUL would hide whatever follows it in the
            // word.
            if (line.find('\0') != std::string::npos)
                return fail("line holds a NUL byte");
            std::istringstream words(line);
            std::vector<std::string> tokens;
            for (std::string word; words >> word;)
            {
                // Only a # at the start of a word opens a comment: "a#b" stays one word, and blank
                // or comment-only lines give no tokens.
                if (word[0] == '#')
                    break;
                tokens.push_back(word);
            }
            if (tokens.empty())
                continue;
            if (tokens[0] != "frame")
                return fail("expected \"frame N EVENT\", found \"" + tokens[0] + "\"");
            SessionEvent event;
            event.line = lineNumber;
            if (tokens.size() < 2 || !ParseWhole(tokens[1], kMaxFrame, event.frame))
                return fail("the frame number must be a whole number from 0 to 1000000000");
            // Equal numbers are allowed; events of one frame are delivered in the order of their
            // lines.
            if (event.frame < lastFrame)
                return fail("frame " + std::to_string(event.frame) + " comes after frame " + std::to_string(lastFrame) + ": frame numbers must not go backwards");
            if (tokens.size() < 3)
                return fail("an event name must follow the frame number");
            bool known = false;
            for (const EventName& e : kEventNames)
                if (tokens[2] == e.name)
                {
                    event.kind = e.kind;
                    known = true;
                }
            if (!known)
                return fail("unknown event \"" + tokens[2] + "\"");
            // Handled before the general key=value checks because typed text is free-form and may
            // look like further arguments.
            if (event.kind == SessionEvent::kKeyboardText)
            {
                const char* usage = "a keyboard event takes text=..., done or cancel";
                if (tokens.size() < 4)
                    return fail(usage);
                if (tokens[3] == "done" || tokens[3] == "cancel")
                {
                    if (tokens.size() > 4)
                        return fail(usage);
                    event.kind = tokens[3] == "done" ? SessionEvent::kKeyboardDone : SessionEvent::kKeyboardCancel;
                }
                else if (tokens[3].rfind("text=", 0) == 0)
                {
                    // The text is the rest of the line as written, so it may hold spaces.
                    const size_t at = line.find("text=", line.find("keyboard"));
                    // Cuts from the raw line, not from the tokens: "frame 10 keyboard text=hi  #1"
                    // yields "hi  #1", with both spaces and the # kept. Text may also be empty.
                    // The search starts at the event name, and 5 is the length of "text=".
                    event.text = line.substr(at + 5);
                }
                else
                    return fail(usage);
                lastFrame = event.frame;
                m_Events.push_back(event);
                continue;
            }
            if (event.kind == SessionEvent::kRotate)
            {
                const char* usage = "rotate takes orientation (1 to 4)";
                uint64_t orientation = 0;
                if (tokens.size() != 4 || tokens[3].rfind("orientation=", 0) != 0)
                    return fail(usage);
                // ParseWhole has no lower limit, so 0 is refused separately. 12 is the length of
                // "orientation=".
                if (!ParseWhole(tokens[3].substr(12), kMaxOrientation, orientation) || orientation == 0)
                    return fail("the orientation must be a whole number from 1 to 4");
                // The coordinate limits change below, so a press may not span the change. Held
                // keys have no position and do not prevent a turn.
                if (!down.empty() || !buttonsDown.empty())
                    return fail("the device turns while a touch or mouse button is down");
                // `code` holds the orientation here, but a key code or a button number in other
                // events. On a 320 x 480 screen, x=400 is refused before the first rotate and
                // accepted after it, since both limits become 480 for the rest of the script.
                event.code = (int)orientation;
                // Whether the interface follows is the app's choice, known only when it runs.
                shownWidth = shownHeight = std::max(screenWidth, screenHeight);
                lastFrame = event.frame;
                m_Events.push_back(event);
                continue;
            }
            // Depends on the order of SessionEvent::Kind: the key, mouse and wheel kinds must stay
            // at or after kKeyDown. Keyboard and rotate lines have already left through
            // `continue`.
            if (event.kind >= SessionEvent::kKeyDown)
            {
                const bool key = event.kind == SessionEvent::kKeyDown || event.kind == SessionEvent::kKeyUp;
                const bool wheel = event.kind == SessionEvent::kWheel;
                const bool button = event.kind == SessionEvent::kMouseDown || event.kind == SessionEvent::kMouseUp;
                const char* usage = key ? "key-down and key-up take code" : wheel ? "wheel takes dx and dy" : button ? "mouse-down and mouse-up take button, x and y" : "mouse-move takes x and y";
                bool haveCode = false, haveX = false, haveY = false, haveDx = false, haveDy = false;
                for (size_t i = 3; i < tokens.size(); ++i)
                {
                    const size_t eq = tokens[i].find('=');
                    if (eq == std::string::npos)
                        return fail("expected key=value, found \"" + tokens[i] + "\"");
                    // This `name` hides the script's name inside the loop, but `fail` was created
                    // outside it and still prints the script's.
                    const std::string name = tokens[i].substr(0, eq), value = tokens[i].substr(eq + 1);
                    // Picks the flag that belongs to the key. A null pointer means that this event
                    // does not take the key, so "button" is unknown to mouse-move and "x" to the
                    // wheel. The flag also catches duplicates and tells below which value is being
                    // read.
                    bool* seen = key ? (name == "code" ? &haveCode : nullptr)
                               : wheel ? (name == "dx" ? &haveDx : name == "dy" ? &haveDy : nullptr)
                                       : (button && name == "button" ? &haveCode : name == "x" ? &haveX : name == "y" ? &haveY : nullptr);
                    if (seen == nullptr)
                        return fail("unknown key \"" + name + "\" (" + usage + ")");
                    if (*seen)
                        return fail("the key \"" + name + "\" is given twice");
                    *seen = true;
                    if (seen == &haveCode)
                    {
                        uint64_t code = 0;
                        // 0 is a valid mouse button but not a valid key code, hence the extra test
                        // for keys.
                        if (!ParseWhole(value, key ? kMaxKeyCode : kMaxMouseButton, code) || (key && code == 0))
                            return fail(key ? "the key code must be a whole number from 1 to 669" : "the mouse button must be a whole number from 0 to 6");
                        event.code = (int)code;
                        continue;
                    }
                    double v = 0;
                    if (!ParseCoordinate(value, v))
                        return fail("the value " + name + "=" + value + " is not a number");
                    if (wheel)
                    {
                        // Both ends are allowed, unlike the screen limits below, where the far
                        // edge is outside.
                        if (v < -kMaxWheelStep || v > kMaxWheelStep)
                            return fail("the value " + name + "=" + value + " lies outside -100 to 100");
                        (name == "dx" ? event.dx : event.dy) = v;
                        continue;
                    }
                    const double limit = name == "x" ? shownWidth : shownHeight;
                    // On a screen 320 points wide, 0 and 319.5 pass and 320 does not.
                    if (v < 0 || v >= limit)
                    {
                        // ParseCoordinate has let through at most 32 characters, so the message
                        // fits in the buffer.
                        char range[96];
                        std::snprintf(range, sizeof(range), "the coordinate %s=%s lies outside the screen (0 to %g)", name.c_str(), value.c_str(), limit);
                        return fail(range);
                    }
                    (name == "x" ? event.x : event.y) = v;
                }
                // Runs after all arguments are read, so their order on the line is free. The wheel
                // needs only one of dx and dy; the other keeps the value SessionEvent starts with.
                if ((key && !haveCode) || (button && (!haveCode || !haveX || !haveY)) || (event.kind == SessionEvent::kMouseMove && (!haveX || !haveY)) ||
                    (wheel && !haveDx && !haveDy))
                    return fail(usage);
                if (key || button)
                {
                    // Keys and buttons are tracked apart, so key 1 and mouse button 1 can be held
                    // together. Wheel and mouse-move events hold nothing, and a mouse-move is
                    // accepted with no button down.
                    std::set<int>& held = key ? keysDown : buttonsDown;
                    const bool isDown = held.count(event.code) != 0;
                    const bool goesDown = event.kind == SessionEvent::kKeyDown || event.kind == SessionEvent::kMouseDown;
                    const std::string what = (key ? "key " : "mouse button ") + std::to_string(event.code);
                    if (goesDown && isDown)
                        return fail(what + " goes down while it is down");
                    if (!goesDown && !isDown)
                        return fail(what + " is not down");
                    if (goesDown)
                        held.insert(event.code);
                    else
                        held.erase(event.code);
                }
                lastFrame = event.frame;
                m_Events.push_back(event);
                continue;
            }
            // Also depends on the enum order: the four touch kinds must come first, up to
            // kCancelled.
            const bool touch = event.kind <= SessionEvent::kCancelled;
            const bool screen = event.kind == SessionEvent::kScreenConnect || event.kind == SessionEvent::kScreenDisconnect;
            if (screen)
            {
                const bool connect = event.kind == SessionEvent::kScreenConnect;
                bool haveId = false, haveW = false, haveH = false, haveScale = false;
                for (size_t i = 3; i < tokens.size(); ++i)
                {
                    const size_t eq = tokens[i].find('=');
                    if (eq == std::string::npos)
                        return fail("expected key=value, found \"" + tokens[i] + "\"");
                    const std::string key = tokens[i].substr(0, eq), value = tokens[i].substr(eq + 1);
                    // For a disconnect the chain stops after "id", so a size or scale is reported
                    // as an unknown key.
                    bool* seen = key == "id" ? &haveId : !connect ? nullptr : key == "w" ? &haveW : key == "h" ? &haveH : key == "scale" ? &haveScale : nullptr;
                    if (seen == nullptr)
                        return fail("unknown key \"" + key + "\" (" + (connect ? "screen-connect takes id, w, h and scale" : "screen-disconnect takes id") + ")");
                    if (*seen)
                        return fail("the key \"" + key + "\" is given twice");
                    *seen = true;
                    if (key == "id")
                    {
                        uint64_t id = 0;
                        if (!ParseWhole(value, kMaxTouchId, id))
                            return fail("the screen id must be a whole number from 0 to 1000000");
                        event.id = (int)id;
                        continue;
                    }
                    double v = 0;
                    if (!ParseCoordinate(value, v))
                        return fail("the value " + key + "=" + value + " is not a number");
                    const double limit = key == "scale" ? kMaxScreenScale : kMaxScreenPoints;
                    // Sides run from 1 to 8192 and the scale from above 0 to 4: 0.5 is accepted as
                    // a scale but refused as a width.
                    if (!(v > 0 && v <= limit) || (key != "scale" && v < 1))
                    {
                        char range[112];
                        std::snprintf(range, sizeof(range), "the value %s=%s lies outside %s to %g", key.c_str(), value.c_str(),
                                      key == "scale" ? "above 0" : "1", limit);
                        return fail(range);
                    }
                    (key == "w" ? event.width : key == "h" ? event.height : event.scale) = v;
                }
                // The scale may be left out of a screen-connect; the event then keeps its initial
                // value.
                if (!haveId || (connect && (!haveW || !haveH)))
                    return fail(connect ? "a screen-connect needs id, w and h" : "a screen-disconnect needs id");
                // An id is free again after its disconnect, so one script may connect the same
                // number several times in turn. This also guarantees that a delivered disconnect
                // finds its screen.
                const bool isConnected = screens.count(event.id) != 0;
                if (connect && isConnected)
                    return fail("screen " + std::to_string(event.id) + " is connected already");
                if (!connect && !isConnected)
                    return fail("screen " + std::to_string(event.id) + " is not connected");
                if (connect)
                    screens.insert(event.id);
                else
                    screens.erase(event.id);
            }
            else if (!touch)
            {
                // Only the application events such as resign, background or terminate get here,
                // and the event name must be their last word.
                if (tokens.size() > 3)
                    return fail("the event \"" + tokens[2] + "\" takes no arguments");
            }
            else
            {
                bool haveId = false, haveX = false, haveY = false;
                for (size_t i = 3; i < tokens.size(); ++i)
                {
                    const size_t eq = tokens[i].find('=');
                    if (eq == std::string::npos)
                        return fail("expected key=value, found \"" + tokens[i] + "\"");
                    const std::string key = tokens[i].substr(0, eq), value = tokens[i].substr(eq + 1);
                    bool* seen = key == "id" ? &haveId : key == "x" ? &haveX : key == "y" ? &haveY : nullptr;
                    if (seen == nullptr)
                        return fail("unknown key \"" + key + "\" (touches take id, x and y)");
                    if (*seen)
                        return fail("the key \"" + key + "\" is given twice");
                    *seen = true;
                    if (key == "id")
                    {
                        uint64_t id = 0;
                        if (!ParseWhole(value, kMaxTouchId, id))
                            return fail("the touch id must be a whole number from 0 to 1000000");
                        event.id = (int)id;
                    }
                    else
                    {
                        double v = 0;
                        if (!ParseCoordinate(value, v))
                            return fail("the coordinate " + key + "=" + value + " is not a number");
                        const double limit = key == "x" ? shownWidth : shownHeight;
                        // The same half-open range as for the mouse, also widened after a rotate.
                        if (v < 0 || v >= limit)
                        {
                            char range[96];
                            std::snprintf(range, sizeof(range), "the coordinate %s=%s lies outside the screen (0 to %g)", key.c_str(), value.c_str(), limit);
                            return fail(range);
                        }
                        (key == "x" ? event.x : event.y) = v;
                    }
                }
                if (!haveId || !haveX || !haveY)
                    return fail("a touch needs id, x and y");
                // A touch must run began, any number of moved, then ended or cancelled. After that
                // its id may begin again as a new touch.
                const bool isDown = down.count(event.id) != 0;
                if (event.kind == SessionEvent::kBegan && isDown)
                    return fail("touch " + std::to_string(event.id) + " begins while it is down");
                if (event.kind != SessionEvent::kBegan && !isDown)
                    return fail("touch " + std::to_string(event.id) + " is not down");
                if (event.kind == SessionEvent::kBegan)
                    down.insert(event.id);
                else if (event.kind != SessionEvent::kMoved)
                    down.erase(event.id);
            }
            lastFrame = event.frame;
            m_Events.push_back(event);
        }
        // Nothing has to be released by the end: a script may stop with touches, keys or buttons
        // still down and screens still connected.
        return true;
    }

    // Failures found here leave earlier events in place; only Parse clears them. The path serves
    // as the script's name in Parse's messages.
    bool SessionScript::Load(const std::string& path, double screenWidth, double screenHeight, std::string& error)
    {
        struct stat status;
        if (::stat(path.c_str(), &status) != 0)
        {
            error = path + ": cannot be read: " + std::strerror(errno);
            return false;
        }
        // Tested before opening, since opening a named pipe could block and a directory has no
        // text to read.
        if (!S_ISREG(status.st_mode))
        {
            error = path + ": is not a file";
            return false;
        }
        // Checked before the buffer is allocated. A file of exactly 16 MiB is still accepted.
        if ((size_t)status.st_size > kMaxScriptBytes)
        {
            error = path + ": larger than 16 MiB";
            return false;
        }
        std::ifstream in(path, std::ios::binary);
        if (!in)
        {
            error = path + ": cannot be read";
            return false;
        }
        std::string text((size_t)status.st_size, '\0');
        in.read(text.data(), (std::streamsize)text.size());
        // Trims the buffer to what was really read, in case the file shrank after stat; the
        // leftover zero bytes would otherwise be refused as NULs.
        text.resize((size_t)in.gcount());
        return Parse(text, path, screenWidth, screenHeight, error);
    }

    // Delivers every event up to and including `frame` that is still waiting, so events of skipped
    // frames arrive late instead of being lost. With events at frames 3, 5, 5 and 9, a call with 5
    // sends three and the next call starts at 9. Returns how many were taken.
    int SessionScript::DeliverThrough(uint64_t frame, Application& application)
    {
        int sent = 0;
        while (m_Next < m_Events.size() && m_Events[m_Next].frame <= frame)
        {
            // The cursor moves before the event is delivered, so a nested call from a callback
            // does not send it again. `e` points into m_Events, so a handler must not parse a new
            // script while it uses the event.
            const SessionEvent& e = m_Events[m_Next++];
            ++sent;
            switch (e.kind)
            {
            case SessionEvent::kBegan: application.SendTouch(Application::kTouchBegan, e.id, e.x, e.y); break;
            case SessionEvent::kMoved: application.SendTouch(Application::kTouchMoved, e.id, e.x, e.y); break;
            case SessionEvent::kEnded: application.SendTouch(Application::kTouchEnded, e.id, e.x, e.y); break;
            case SessionEvent::kCancelled: application.SendTouch(Application::kTouchCancelled, e.id, e.x, e.y); break;
            // The id from the script is stored beside the screen, as the disconnect event carries
            // nothing else to find it by.
            case SessionEvent::kScreenConnect: m_Screens.emplace_back(e.id, Screen::Connect(e.width, e.height, e.scale)); break;
            case SessionEvent::kScreenDisconnect:
                for (auto it = m_Screens.begin(); it != m_Screens.end(); ++it)
                    if (it->first == e.id)
                    {
                        Screen::Disconnect(it->second);
                        // Erasing invalidates the iterator, so the search must end at once. The
                        // inner `break` leaves only the for loop.
                        m_Screens.erase(it);
                        break;
                    }
                break;
            case SessionEvent::kResign: application.ResignActive(); break;
            case SessionEvent::kActive: application.BecomeActive(); break;
            case SessionEvent::kBackground: application.EnterBackground(); break;
            case SessionEvent::kForeground: application.EnterForeground(); break;
            case SessionEvent::kMemoryWarning: application.ReceiveMemoryWarning(); break;
            // Ends the call even if further events are due. The terminate event is counted and
            // already passed, so a later call would go on with the event after it.
            case SessionEvent::kTerminate: application.Terminate(); return sent;
            case SessionEvent::kKeyboardText:
            case SessionEvent::kKeyboardDone:
            case SessionEvent::kKeyboardCancel:
                // Without a handler the event is dropped but still counted as sent. The same holds
                // for the key, mouse and wheel events below.
                if (m_KeyboardHandler)
                    m_KeyboardHandler(e);
                break;
            case SessionEvent::kKeyDown:
            case SessionEvent::kKeyUp:
            case SessionEvent::kMouseDown:
            case SessionEvent::kMouseUp:
            case SessionEvent::kMouseMove:
            case SessionEvent::kWheel:
                if (m_PointerKeyHandler)
                    m_PointerKeyHandler(e);
                break;
            case SessionEvent::kRotate:
                // The device must hold the new orientation first, because the rotation attempt is
                // not given one.
                Device::Current().SetOrientation(e.code);
                ViewController::attemptRotationToDeviceOrientation();
                break;
            }
        }
        return sent;
    }
}
