/*
 * Drives the application's life cycle as a state machine and routes touches. Main launches the
 * delegate, activates the application and blocks in the main run loop until Terminate or Exit
 * stops it. The life-cycle methods guard on m_State, change it, then tell the delegate, then post
 * the notification, so both listeners see the new state. SendTouch keeps one entry per finger in
 * m_Touches, and a resign, termination, exit or reset drains that map through cancelled touches.
 */
#include "Platform/UIKit/Application.h"

#include "Platform/UIKit/RunLoop.h"

#include <cstdlib>

namespace uikit
{
    const char* const UIApplicationLaunchOptionsLocalNotificationKey = "UIApplicationLaunchOptionsLocalNotificationKey";

    Application& Application::Shared()
    {
        // Allocated on first use and never deleted, so it stays usable while other static objects
        // are destroyed at process exit.
        static Application* application = new Application();
        return *application;
    }

    void Application::Post(const char* name)
    {
        NotificationCenter::Default().Post(name, this);
    }

    int Application::Main(ApplicationDelegate& delegate, const LaunchOptions& options)
    {
        m_Delegate = &delegate;
        m_State = kInactive;
        m_ExitStatus = 0;
        RunLoop& loop = RunLoop::Main();
        // The restart comes before the delegate's launch calls, so a stop requested during launch
        // is still seen by the IsStopped check below.
        loop.Restart();
        loop.SetTerminationHandler([this] { Terminate(); });
        delegate.WillFinishLaunching(*this, options);
        // The delegate may terminate or exit inside WillFinishLaunching. The state is then
        // kTerminated, and both the second launch call and the activation are skipped.
        if (m_State == kInactive)
        {
            delegate.DidFinishLaunching(*this, options);
            Post(kApplicationDidFinishLaunchingNotification);
        }
        if (m_State == kInactive && !loop.IsStopped())
            BecomeActive();
        loop.Run();
        return m_ExitStatus;
    }

    void Application::BecomeActive()
    {
        if (m_State != kInactive)
            return;
        // Set before the callbacks, so a nested BecomeActive from the delegate or an observer
        // returns at once.
        m_State = kActive;
        if (m_Delegate != nullptr)
            m_Delegate->DidBecomeActive(*this);
        Post(kApplicationDidBecomeActiveNotification);
    }

    void Application::ResignActive()
    {
        if (m_State != kActive)
            return;
        // Fingers do not stay down across a resign.
        CancelAllTouches();
        m_State = kInactive;
        if (m_Delegate != nullptr)
            m_Delegate->WillResignActive(*this);
        Post(kApplicationWillResignActiveNotification);
    }

    void Application::EnterBackground()
    {
        // An active application resigns first, so the delegate gets WillResignActive before
        // DidEnterBackground. The check after it also catches a delegate that terminated the
        // application during the resign.
        ResignActive();
        if (m_State != kInactive)
            return;
        m_State = kBackground;
        if (m_Delegate != nullptr)
            m_Delegate->DidEnterBackground(*this);
        Post(kApplicationDidEnterBackgroundNotification);
    }

    void Application::EnterForeground()
    {
        if (m_State != kBackground)
            return;
        // Coming forward only reaches inactive; a separate BecomeActive call is needed to get to
        // active.
        m_State = kInactive;
        if (m_Delegate != nullptr)
            m_Delegate->WillEnterForeground(*this);
        Post(kApplicationWillEnterForegroundNotification);
    }

    void Application::ReceiveMemoryWarning()
    {
        if (m_State == kNotRunning || m_State == kTerminated)
            return;
        if (m_Delegate != nullptr)
            m_Delegate->DidReceiveMemoryWarning(*this);
        Post(kApplicationDidReceiveMemoryWarningNotification);
    }

    void Application::Terminate()
    {
        if (m_State == kNotRunning || m_State == kTerminated)
            return;
        CancelAllTouches();
        m_State = kTerminated;
        if (m_Delegate != nullptr)
            m_Delegate->WillTerminate(*this);
        Post(kApplicationWillTerminateNotification);
        // Stopped last, once the delegate and the observers have heard of the termination. Main
        // then returns 0 unless Exit set another status.
        RunLoop::Main().Stop();
    }

    void Application::Exit(int status)
    {
        // Unlike Terminate, this neither calls WillTerminate nor posts a notification. Without a
        // handler std::exit does not return, so Main does not return either.
        m_ExitStatus = status;
        CancelAllTouches();
        m_State = kTerminated;
        RunLoop::Main().Stop();
        if (m_ExitHandler != nullptr)
            m_ExitHandler(status);
        else
            std::exit(status);
    }

    bool Application::SendTouch(TouchPhase phase, int fingerId, double x, double y)
    {
        auto it = m_Touches.find(fingerId);
        const double now = RunLoop::Main().Now();
        const zplatform::PlatformPoint location{(float)x, (float)y};
        if (phase == kTouchBegan)
        {
            if (it != m_Touches.end())
                return false;
            Window* window = Window::KeyWindow();
            View* view = window != nullptr ? window->HitTest(Point{x, y}) : nullptr;
            // The finger is not recorded here, so its later moved or ended calls return false.
            if (view == nullptr)
                return true;   // outside every view: the touch goes nowhere
            zplatform::PlatformTouch* touch = zplatform::PlatformTouch::Create(view->GetTouchView(), location, now);
            // The view hit at began is stored and receives every later phase of this finger, even
            // when it moves outside that view.
            m_Touches[fingerId] = ActiveTouch{touch, view};
            zplatform::PlatformTouchEvent event;
            for (auto& [id, active] : m_Touches)
                event.allTouches.push_back(active.touch);
            // Ignoring interaction only suppresses the view callback; the touch stays tracked, so
            // its end still finds it.
            if (!m_IgnoringInteraction)
                view->touchesBegan(TouchList{touch}, event);
            return true;
        }
        if (it == m_Touches.end())
            return false;
        // Copied because the erase below invalidates the iterator while the touch and view are
        // still needed.
        ActiveTouch active = it->second;
        const zplatform::PlatformTouch::Phase touchPhase = phase == kTouchMoved ? zplatform::PlatformTouch::kMoved
                                                          : phase == kTouchEnded ? zplatform::PlatformTouch::kEnded
                                                                                 : zplatform::PlatformTouch::kCancelled;
        active.touch->Update(touchPhase, location, now);
        zplatform::PlatformTouchEvent event;
        for (auto& [id, other] : m_Touches)
            event.allTouches.push_back(other.touch);
        // Erased after the event list is built, so the event still holds the ending touch, but
        // before the callback, so a view that calls CancelAllTouches does not end this touch
        // twice.
        if (phase != kTouchMoved)
            m_Touches.erase(it);
        if (!m_IgnoringInteraction)
        {
            const TouchList list{active.touch};
            if (phase == kTouchMoved)
                active.view->touchesMoved(list, event);
            else if (phase == kTouchEnded)
                active.view->touchesEnded(list, event);
            else
                active.view->touchesCancelled(list, event);
        }
        // Released only after the callback, which still reads the touch through the list and the
        // event.
        if (phase != kTouchMoved)
            active.touch->Release();
        return true;
    }

    void Application::CancelAllTouches()
    {
        // Each cancelled send erases its entry, so the loop ends. It starts from begin() every
        // time because the map changes during the call.
        while (!m_Touches.empty())
        {
            const auto& [id, active] = *m_Touches.begin();
            SendTouch(kTouchCancelled, id, active.touch->location.x, active.touch->location.y);
        }
    }

    void Application::Reset()
    {
        CancelAllTouches();
        m_Delegate = nullptr;
        m_State = kNotRunning;
        m_ExitHandler = nullptr;
        m_ExitStatus = 0;
        m_IgnoringInteraction = false;
    }
}
