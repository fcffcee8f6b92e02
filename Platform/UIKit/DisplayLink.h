#pragma once

// A frame timer on the main run loop: calls its target once per screen refresh at the preferred
// rate (at most the screen's), can be paused and resumed, and is invalidated for good. In virtual
// time the ticks come back to back; otherwise they are paced on the steady clock.

#include "Platform/UIKit/RunLoop.h"

#include <cstdint>
#include <functional>

namespace uikit
{
    class DisplayLink
    {
    public:
        using Target = std::function<void(DisplayLink&)>;
        // Called before every tick with the tick's index (the scripted session's frame number).
        using TickObserver = std::function<void(uint64_t frame)>;

        DisplayLink(Target target, int screenMaximumFps = 60);
        ~DisplayLink();
        DisplayLink(const DisplayLink&) = delete;
        DisplayLink& operator=(const DisplayLink&) = delete;

        void AddToRunLoop(RunLoop& loop);
        void Invalidate();
        bool IsValid() const { return m_Loop != nullptr; }
        void SetPaused(bool paused) { m_Paused = paused; }
        bool IsPaused() const { return m_Paused; }
        // 0 or less: the screen's maximum.
        void SetPreferredFramesPerSecond(int fps);
        int GetPreferredFramesPerSecond() const { return m_Fps; }
        double GetDuration() const { return 1.0 / EffectiveFps(); }
        // The time of the current tick on the run loop's clock.
        double GetTimestamp() const { return m_Timestamp; }
        uint64_t GetTickCount() const { return m_Ticks; }

        static void SetTickObserver(TickObserver observer);

    private:
        int EffectiveFps() const;
        void Fire();

        Target m_Target;
        RunLoop* m_Loop = nullptr;
        uint64_t m_Timer = 0;
        int m_Fps = 0;
        int m_MaxFps;
        bool m_Paused = false;
        double m_Timestamp = 0.0;
        uint64_t m_Ticks = 0;
        // Set while the tick observer runs: the destructor marks it, so Fire stops touching
        // the link.
        bool* m_DestroyedDuringFire = nullptr;
    };

    // Ticks of every display link since the process started (the frame numbers of scripted input).
    uint64_t GetDisplayLinkFrame();
}
