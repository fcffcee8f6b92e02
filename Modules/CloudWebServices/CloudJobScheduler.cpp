/*
 * Runs queued jobs on a single thread, each as a function with its data pointer. ScheduleJob
 * appends under m_Lock and signals m_Wake; WorkerLoop pops the front job and runs it with the lock
 * released, so a job may schedule another. m_Started is read and written outside the lock, so
 * Start and Stop rely on callers not overlapping them.
 */
#include "Modules/CloudWebServices/CloudJobScheduler.h"

#include <pthread.h>

namespace ZolvaEngine
{
namespace CloudWebService
{
    CloudJobScheduler::~CloudJobScheduler() { Stop(); }

    bool CloudJobScheduler::Start()
    {
        if (m_Started)
            return false;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Quit = false;
        }
        m_Worker = std::thread(&CloudJobScheduler::WorkerLoop, this);
        m_Started = true;
        return true;
    }

    bool CloudJobScheduler::Stop()
    {
        if (!m_Started)
            return false;
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Quit = true;
        }
        m_Wake.notify_all();
        m_Worker.join();
        m_Started = false;
        return true;
    }

    bool CloudJobScheduler::ScheduleJob(CloudJobFunction function, void* data)
    {
        {
            std::lock_guard<std::mutex> lock(m_Lock);
            m_Jobs.emplace_back(function, data);
        }
        m_Wake.notify_one();
        return true;
    }

    void CloudJobScheduler::WorkerLoop()
    {
        pthread_setname_np(pthread_self(), "Worker Thread");
        for (;;)
        {
            std::pair<CloudJobFunction, void*> job;
            {
                std::unique_lock<std::mutex> lock(m_Lock);
                m_Wake.wait(lock, [this] { return m_Quit || !m_Jobs.empty(); });
                // An empty queue here means m_Quit ended the wait. With two jobs left at Stop,
                // both still run before the join returns.
                if (m_Jobs.empty())
                    return;
                job = m_Jobs.front();
                m_Jobs.pop_front();
            }
            if (job.first != nullptr)
                job.first(job.second);
        }
    }
}
}
