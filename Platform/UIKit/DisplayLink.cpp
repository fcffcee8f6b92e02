/*
 * Turns a repeating run loop timer into frame ticks. Each unpaused Fire stamps the time, takes the
 * next number from the frame counter shared by all links, runs the global observer, and then calls
 * the target if the loop is still running.
 */
#include "Platform/UIKit/DisplayLink.h"

namespace uikit
{
    namespace
    {
        uint64_t gFrame = 0;
        DisplayLink::TickObserver gObserver;
    }

    uint64_t GetDisplayLinkFrame() { return gFrame; }
    void DisplayLink::SetTickObserver(TickObserver observer) { gObserver = std::move(observer); }

    DisplayLink::DisplayLink(Target target, int screenMaximumFps) : m_Target(std::move(target)), m_MaxFps(screenMaximumFps > 0 ? screenMaximumFps : 60) {}

    DisplayLink::~DisplayLink()
    {
        // Tells a Fire still on the stack that its members are gone.
        if (m_DestroyedDuringFire != nullptr)
            *m_DestroyedDuringFire = true;
        Invalidate();
    }

    int DisplayLink::EffectiveFps() const
    {
        // With a maximum of 60, a preference of 30 gives 30, while 0 or 120 gives 60.
        return m_Fps > 0 && m_Fps < m_MaxFps ? m_Fps : m_MaxFps;
    }

    void DisplayLink::AddToRunLoop(RunLoop& loop)
    {
        if (m_Loop != nullptr)
            return;
        m_Loop = &loop;
        m_Timer = loop.AddTimer(GetDuration(), GetDuration(), [this] { Fire(); });
    }

    void DisplayLink::Invalidate()
    {
        if (m_Loop != nullptr)
            m_Loop->CancelTimer(m_Timer);
        m_Loop = nullptr;
        m_Timer = 0;
    }

    void DisplayLink::SetPreferredFramesPerSecond(int fps)
    {
        m_Fps = fps;
        if (m_Loop != nullptr)
            m_Loop->SetTimerInterval(m_Timer, GetDuration());
    }

    void DisplayLink::Fire()
    {
        if (m_Paused || m_Loop == nullptr)
            return;
        m_Timestamp = m_Loop->Now();
        // The first tick is frame 0. A paused link returns earlier, so it uses up no frame
        // numbers.
        const uint64_t frame = gFrame++;
        ++m_Ticks;
        if (gObserver)
        {
            // The observer may end the app, and with it this link (a scripted termination).
            bool destroyed = false;
            m_DestroyedDuringFire = &destroyed;
            gObserver(frame);
            if (destroyed)
                return;
            m_DestroyedDuringFire = nullptr;
        }
        // Or it may only have invalidated the link or stopped the loop.
        if (m_Loop != nullptr && !m_Loop->IsStopped())
            m_Target(*this);
    }
}
