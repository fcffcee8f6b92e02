#pragma once

// The main thread's run loop: tasks for the next turn, a main queue other threads may add to,
// timers (one-shot and repeating) and input sources polled at every turn. Time is either the
// steady clock (a turn sleeps until the next timer is due) or virtual (a turn that would sleep
// moves the clock to the next due time at once), so headless runs go back to back and replay
// the same way every time. A termination request (SIGTERM, or RequestTermination from any
// thread) wakes a waiting turn and is handed to the termination handler on the main thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace uikit
{
    using Task = std::function<void()>;

    // Something the run loop asks for events at every turn (the window, a scripted session).
    class InputSource
    {
    public:
        virtual ~InputSource() = default;
        // Takes the pending events without waiting.
        virtual void Poll() = 0;
    };

    class RunLoop
    {
    public:
        static RunLoop& Main();

        RunLoop();
        ~RunLoop();
        RunLoop(const RunLoop&) = delete;
        RunLoop& operator=(const RunLoop&) = delete;

        // Virtual time starts at 0 and moves only when a turn would wait.
        void SetVirtualTime(bool on);
        bool IsVirtualTime() const { return m_Virtual; }
        double Now() const;

        // Main thread: runs at the next turn, after the tasks already queued.
        void PerformNextTurn(Task task);
        // Any thread: runs on the main thread at a coming turn, in the order added.
        void DispatchAsync(Task task);

        // A timer first due `delay` seconds from now, then every `interval` seconds (0: once).
        // Returns its id (never 0).
        uint64_t AddTimer(double delay, double interval, Task task);
        void CancelTimer(uint64_t id);
        void SetTimerInterval(uint64_t id, double interval);
        bool HasTimer(uint64_t id) const;

        void AddInputSource(InputSource* source);
        void RemoveInputSource(InputSource* source);
        // Polls the input sources without waiting ("accept input before a past date").
        void AcceptInput();

        // One turn: input sources, termination request, due timers, the tasks of this turn and the
        // main queue. With mayWait, first waits (or, in virtual time, jumps) until something is due.
        // False once stopped.
        bool RunOneTurn(bool mayWait);
        // Turns until Stop.
        void Run();
        void Stop() { m_Stopped = true; }
        bool IsStopped() const { return m_Stopped; }
        void Restart() { m_Stopped = false; }

        // Any thread or a signal handler: asks the main thread to terminate.
        void RequestTermination();
        bool IsTerminationRequested() const { return m_TerminationRequested.load(); }
        // Called once, on the main thread, at the turn after a termination request.
        void SetTerminationHandler(Task handler) { m_TerminationHandler = std::move(handler); }

        // SIGTERM becomes a termination request of the main run loop (the previous handler is
        // restored by UninstallTerminationSignal).
        static void InstallTerminationSignal();
        static void UninstallTerminationSignal();

        // Drops every task, timer and source (tests).
        void Reset();

    private:
        struct Timer
        {
            uint64_t id;
            double due;
            double interval;
            Task task;
        };
        void Wake();
        void WaitUntil(double due);
        bool NextDue(double& due) const;

        bool m_Virtual = false;
        // Advanced by the run loop's thread, read by Now() from any thread (timers of workers).
        std::atomic<double> m_VirtualNow{0.0};
        double m_Origin = 0.0;
        std::vector<Task> m_NextTurn;
        std::mutex m_QueueMutex;
        std::vector<Task> m_MainQueue;
        std::vector<Timer> m_Timers;
        uint64_t m_NextTimerId = 1;
        std::vector<InputSource*> m_Sources;
        bool m_Stopped = false;
        std::atomic<bool> m_TerminationRequested{false};
        bool m_TerminationHandled = false;
        Task m_TerminationHandler;
        int m_WakePipe[2] = {-1, -1};
    };
}
