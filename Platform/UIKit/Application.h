#pragma once

// The application object: launches the delegate, reports the life-cycle (active, inactive,
// background, memory warning, termination) to it and as notifications, runs the main run loop,
// and routes touches to the key window's views. Touches keep their identity while the finger is
// down: a finger id names one touch object from began to ended. How the process ends is
// injectable, so tests never exit.

#include "Platform/UIKit/NotificationCenter.h"
#include "Platform/UIKit/View.h"

#include <map>
#include <string>

namespace zplatform { class PlatformNotification; }

namespace uikit
{
    class Application;

    // The launch-options key of the local notification the application was launched for.
    extern const char* const UIApplicationLaunchOptionsLocalNotificationKey;

    // What the application was launched for, by key (the notification keys hold notifications).
    struct LaunchOptions
    {
        std::map<std::string, zplatform::PlatformNotification*> notifications;

        // The notification under the key, else null.
        zplatform::PlatformNotification* NotificationForKey(const std::string& key) const
        {
            auto found = notifications.find(key);
            return found != notifications.end() ? found->second : nullptr;
        }
    };

    class ApplicationDelegate
    {
    public:
        virtual ~ApplicationDelegate() = default;
        virtual bool WillFinishLaunching(Application&, const LaunchOptions&) { return true; }
        virtual bool DidFinishLaunching(Application&, const LaunchOptions&) { return true; }
        virtual void DidBecomeActive(Application&) {}
        virtual void WillResignActive(Application&) {}
        virtual void DidEnterBackground(Application&) {}
        virtual void WillEnterForeground(Application&) {}
        virtual void DidReceiveMemoryWarning(Application&) {}
        virtual void WillTerminate(Application&) {}
        virtual bool OpenURL(Application&, const std::string& url, const std::string* sourceApplication, const std::string* annotation) { return false; }
        virtual void DidReceiveLocalNotification(Application&, zplatform::PlatformNotification* notification) {}
    };

    class Application
    {
    public:
        enum State { kNotRunning, kInactive, kActive, kBackground, kTerminated };
        enum TouchPhase { kTouchBegan, kTouchMoved, kTouchEnded, kTouchCancelled };

        static Application& Shared();

        // Launches the delegate, makes the application active, and runs the main run loop until the
        // application terminates or exits. Returns the exit status.
        int Main(ApplicationDelegate& delegate, const LaunchOptions& options = LaunchOptions());

        ApplicationDelegate* GetDelegate() const { return m_Delegate; }
        State GetState() const { return m_State; }

        // Life-cycle changes (from a window, a scripted session or a signal). Each is ignored when it
        // does not apply to the current state (a resign while not active, ...).
        void BecomeActive();
        void ResignActive();
        void EnterBackground();
        void EnterForeground();
        void ReceiveMemoryWarning();
        void Terminate();

        // Ends the run with a status: the exit handler when set (the run loop stops and Main
        // returns the status), else the process exits.
        typedef void (*ExitHandler)(int status);
        void SetExitHandler(ExitHandler handler) { m_ExitHandler = handler; }
        void Exit(int status);
        int GetExitStatus() const { return m_ExitStatus; }

        bool IsIgnoringInteractionEvents() const { return m_IgnoringInteraction; }
        void SetIgnoringInteractionEvents(bool ignoring) { m_IgnoringInteraction = ignoring; }

        // Touches by finger id, located in the key window (points). Returns false when the finger
        // is not in the state the phase needs (began while down, moved or ended while up).
        bool SendTouch(TouchPhase phase, int fingerId, double x, double y);
        int GetActiveTouchCount() const { return (int)m_Touches.size(); }
        // Ends every touch still down (cancelled).
        void CancelAllTouches();

        // Back to not running (tests).
        void Reset();

    private:
        void Post(const char* name);

        ApplicationDelegate* m_Delegate = nullptr;
        State m_State = kNotRunning;
        ExitHandler m_ExitHandler = nullptr;
        int m_ExitStatus = 0;
        bool m_IgnoringInteraction = false;
        struct ActiveTouch
        {
            zplatform::PlatformTouch* touch;
            View* view;
        };
        std::map<int, ActiveTouch> m_Touches;
    };
}
