/*
 * Runs the main thread in turns of a fixed order: an optional wait, the input sources, a
 * termination request, the due timers, the tasks of the turn and last the main queue. Other
 * threads reach the loop through the mutex-guarded queue, the atomic termination flag and a pipe
 * whose byte cuts a wait short. Timers, sources and next-turn tasks have no lock and belong to the
 * loop's own thread. Stopping is checked between callbacks, so a turn can end partway.
 */
#include "Platform/UIKit/RunLoop.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace uikit
{
    namespace
    {
        double SteadySeconds()
        {
            timespec now;
            clock_gettime(CLOCK_MONOTONIC, &now);
            return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
        }

        // Set before the handler is installed, so the handler only reads a pointer and never has
        // to create the main loop itself.
        RunLoop* gSignalTarget = nullptr;
        struct sigaction gPreviousTerm;
        bool gSignalInstalled = false;

        void OnTerminationSignal(int)
        {
            if (gSignalTarget != nullptr)
                gSignalTarget->RequestTermination();
        }
    }

    RunLoop& RunLoop::Main()
    {
        // Allocated and never deleted, so the loop outlives static destruction and a late signal
        // still finds it.
        static RunLoop* main = new RunLoop();
        return *main;
    }

    RunLoop::RunLoop()
    {
        // Both ends are non-blocking: a full pipe must not block Wake, which also runs in a signal
        // handler, and the drain in RunOneTurn must end once the pipe is empty. Without a pipe
        // both ends are -1 and waits simply run to their timeout.
        if (::pipe2(m_WakePipe, O_NONBLOCK | O_CLOEXEC) != 0)
            m_WakePipe[0] = m_WakePipe[1] = -1;
        m_Origin = SteadySeconds();
    }

    RunLoop::~RunLoop()
    {
        for (int fd : m_WakePipe)
            if (fd >= 0)
                ::close(fd);
    }

    // Restarts the clock at 0 in either mode. Due times already stored in timers are not
    // converted, so choose the mode before adding timers.
    void RunLoop::SetVirtualTime(bool on)
    {
        m_Virtual = on;
        m_VirtualNow = 0.0;
        m_Origin = SteadySeconds();
    }

    double RunLoop::Now() const
    {
        return m_Virtual ? m_VirtualNow.load(std::memory_order_relaxed) : SteadySeconds() - m_Origin;
    }

    void RunLoop::PerformNextTurn(Task task)
    {
        m_NextTurn.push_back(std::move(task));
    }

    void RunLoop::DispatchAsync(Task task)
    {
        {
            std::lock_guard<std::mutex> lock(m_QueueMutex);
            m_MainQueue.push_back(std::move(task));
        }
        // The task is queued before the byte is written, so a loop that wakes and drains the pipe
        // finds the task in the same turn.
        Wake();
    }

    uint64_t RunLoop::AddTimer(double delay, double interval, Task task)
    {
        const uint64_t id = m_NextTimerId++;
        // A negative delay counts as 0, which makes the timer due at the next check.
        m_Timers.push_back(Timer{id, Now() + std::max(0.0, delay), std::max(0.0, interval), std::move(task)});
        return id;
    }

    void RunLoop::CancelTimer(uint64_t id)
    {
        // Only marks the entry, because a task may cancel timers while RunOneTurn is still working
        // through its list of due ids; erasing here would also shift the entries.
        for (Timer& timer : m_Timers)
            if (timer.id == id)
                timer.id = 0;   // removed after the current firing round
    }

    void RunLoop::SetTimerInterval(uint64_t id, double interval)
    {
        // The due time already set stays as it is; the new interval counts from the next firing.
        // With 0 the timer fires once more and is then removed.
        for (Timer& timer : m_Timers)
            if (timer.id == id)
                timer.interval = std::max(0.0, interval);
    }

    bool RunLoop::HasTimer(uint64_t id) const
    {
        // Id 0 marks a cancelled entry that is still in the list, so it must not count as a timer.
        return id != 0 && std::any_of(m_Timers.begin(), m_Timers.end(), [id](const Timer& t) { return t.id == id; });
    }

    void RunLoop::AddInputSource(InputSource* source)
    {
        if (source != nullptr && std::find(m_Sources.begin(), m_Sources.end(), source) == m_Sources.end())
            m_Sources.push_back(source);
    }

    void RunLoop::RemoveInputSource(InputSource* source)
    {
        m_Sources.erase(std::remove(m_Sources.begin(), m_Sources.end(), source), m_Sources.end());
    }

    void RunLoop::AcceptInput()
    {
        // A source may remove itself while polled.
        const std::vector<InputSource*> sources = m_Sources;
        // The second lookup skips a source that one polled earlier has just removed, whose object
        // may be gone.
        for (InputSource* source : sources)
            if (std::find(m_Sources.begin(), m_Sources.end(), source) != m_Sources.end())
                source->Poll();
    }

    void RunLoop::Wake()
    {
        if (m_WakePipe[1] >= 0)
        {
            const char byte = 1;
            // A full pipe already wakes the loop.
            [[maybe_unused]] ssize_t written = ::write(m_WakePipe[1], &byte, 1);
        }
    }

    void RunLoop::RequestTermination()
    {
        m_TerminationRequested.store(true);
        Wake();
    }

    // Leaves `due` untouched when there is no live timer, so callers must look at the result
    // first.
    bool RunLoop::NextDue(double& due) const
    {
        bool any = false;
        for (const Timer& timer : m_Timers)
        {
            if (timer.id == 0)
                continue;
            if (!any || timer.due < due)
                due = timer.due;
            any = true;
        }
        return any;
    }

    void RunLoop::WaitUntil(double due)
    {
        if (m_Virtual)
        {
            // The maximum keeps virtual time from running backwards when a timer is already
            // overdue.
            m_VirtualNow.store(std::max(m_VirtualNow.load(std::memory_order_relaxed), due), std::memory_order_relaxed);
            return;
        }
        double remaining = due - Now();
        if (remaining <= 0.0)
            return;
        pollfd fd{m_WakePipe[0], POLLIN, 0};
        // Window sources need polling while the loop waits, so no wait is longer than 10 ms then.
        const int cap = m_Sources.empty() ? 1000 : 10;
        // At least 1 ms, since 0.4 ms would truncate to 0 and make the loop spin. A timer 2.5 s
        // away with no sources is waited for in several turns of at most 1000 ms, each of which
        // may find nothing due.
        const int ms = std::min(cap, std::max(1, (int)(remaining * 1000.0)));
        ::poll(&fd, m_WakePipe[0] >= 0 ? 1 : 0, ms);
    }

    bool RunLoop::RunOneTurn(bool mayWait)
    {
        if (m_Stopped)
            return false;
        bool queued;
        {
            std::lock_guard<std::mutex> lock(m_QueueMutex);
            queued = !m_MainQueue.empty();
        }
        if (mayWait && m_NextTurn.empty() && !queued && !m_TerminationRequested.load())
        {
            // In virtual time with no timer the clock stays put and the turn goes on at once.
            double due = 0.0;
            if (NextDue(due))
                WaitUntil(due);
            else if (!m_Virtual)
                WaitUntil(Now() + 0.010);
        }
        if (m_WakePipe[0] >= 0)
        {
            char drain[64];
            // Bytes left in the pipe would end every later wait immediately.
            while (::read(m_WakePipe[0], drain, sizeof(drain)) > 0)
            {
            }
        }

        // The tasks of this turn are those queued before it began.
        std::vector<Task> turn;
        // Swapped out before any callback runs, so a task that calls PerformNextTurn lands in the
        // following turn instead of extending this one.
        turn.swap(m_NextTurn);
        AcceptInput();
        if (m_TerminationRequested.load() && !m_TerminationHandled)
        {
            m_TerminationHandled = true;
            if (m_TerminationHandler)
                m_TerminationHandler();
            else
                Stop();
        }
        if (m_Stopped)
            return false;

        // Timers due now, in due order; a timer added while firing waits for the next turn.
        const double now = Now();
        std::vector<uint64_t> due;
        for (const Timer& timer : m_Timers)
            if (timer.id != 0 && timer.due <= now)
                due.push_back(timer.id);
        std::sort(due.begin(), due.end(), [this](uint64_t a, uint64_t b) {
            auto find = [this](uint64_t id) { return std::find_if(m_Timers.begin(), m_Timers.end(), [id](const Timer& t) { return t.id == id; }); };
            return find(a)->due < find(b)->due;
        });
        // Works by id and looks each timer up again, because an earlier task may have cancelled it
        // or added timers and so moved the vector's storage.
        for (uint64_t id : due)
        {
            auto it = std::find_if(m_Timers.begin(), m_Timers.end(), [id](const Timer& t) { return t.id == id; });
            if (it == m_Timers.end())
                continue;
            // Copied for the same reason: the entry may move while its own task runs.
            Task task = it->task;
            // Rescheduled before the task runs, so the task can cancel or retime itself. With
            // interval 0.5, due 1.0 and now 2.2, the next due is first 1.5, which has passed, and
            // so becomes 2.7.
            if (it->interval > 0.0)
            {
                // Missed periods are skipped, not run in a burst.
                it->due += it->interval;
                if (it->due <= now)
                    it->due = now + it->interval;
            }
            else
                it->id = 0;
            task();
            // Leaves the loop rather than the method, so finished and cancelled entries are still
            // erased below.
            if (m_Stopped)
                break;
        }
        m_Timers.erase(std::remove_if(m_Timers.begin(), m_Timers.end(), [](const Timer& t) { return t.id == 0; }), m_Timers.end());
        if (m_Stopped)
            return false;

        for (Task& task : turn)
        {
            task();
            if (m_Stopped)
                return false;
        }
        std::vector<Task> queue;
        {
            std::lock_guard<std::mutex> lock(m_QueueMutex);
            // Taken in one step and run without the lock, so a task may call DispatchAsync without
            // deadlock; what it adds waits for the next turn.
            queue.swap(m_MainQueue);
        }
        for (Task& task : queue)
        {
            task();
            if (m_Stopped)
                return false;
        }
        return !m_Stopped;
    }

    void RunLoop::Run()
    {
        while (RunOneTurn(true))
        {
        }
    }

    void RunLoop::InstallTerminationSignal()
    {
        if (gSignalInstalled)
            return;
        gSignalTarget = &Main();
        struct sigaction action = {};
        action.sa_handler = &OnTerminationSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(SIGTERM, &action, &gPreviousTerm);
        gSignalInstalled = true;
    }

    void RunLoop::UninstallTerminationSignal()
    {
        if (!gSignalInstalled)
            return;
        sigaction(SIGTERM, &gPreviousTerm, nullptr);
        gSignalInstalled = false;
    }

    void RunLoop::Reset()
    {
        m_NextTurn.clear();
        {
            std::lock_guard<std::mutex> lock(m_QueueMutex);
            m_MainQueue.clear();
        }
        // m_NextTimerId is not reset, so an id from before can never match a new timer. The time
        // mode is kept as well.
        m_Timers.clear();
        m_Sources.clear();
        m_Stopped = false;
        m_TerminationRequested.store(false);
        m_TerminationHandled = false;
        m_TerminationHandler = nullptr;
        m_VirtualNow = 0.0;
        m_Origin = SteadySeconds();
    }
}
