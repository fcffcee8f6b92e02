#pragma once

// The worker that runs every job of one cloud service handler, and the clocks its timers read.

#include <cstdint>

namespace ZolvaEngine
{
namespace CloudWebService
{
    typedef void (*CloudJobFunction)(void* data);

    class ICloudJobScheduler
    {
    public:
        virtual bool Start() = 0;
        virtual bool Stop() = 0;
        // Jobs run one at a time, in order.
        virtual bool ScheduleJob(CloudJobFunction function, void* data) = 0;
        virtual ~ICloudJobScheduler() = default;
    };

    // Seconds since start-up (retries, pauses, the container timer) and since 1970 (expiry,
    // session ids); tests replace them.
    struct CloudClocks
    {
        uint32_t (*secondsSinceStartup)();
        uint64_t (*secondsSince1970)();
    };
    CloudClocks GetCloudClocks();
    // Null members restore the real clocks.
    void SetCloudClocks(const CloudClocks& clocks);
    uint32_t CloudSecondsSinceStartup();
    uint64_t CloudSecondsSince1970();
}
}

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

namespace ZolvaEngine
{
namespace CloudWebService
{
    // One worker thread ("Worker Thread") running the jobs of queue "CloudJobScheduler" strictly
    // one after another, in the order they were scheduled.
    class CloudJobScheduler : public ICloudJobScheduler
    {
    public:
        CloudJobScheduler() = default;
        ~CloudJobScheduler() override;
        bool Start() override;
        // Runs the jobs already queued, then lets the worker exit and waits for it.
        bool Stop() override;
        bool ScheduleJob(CloudJobFunction function, void* data) override;

        bool IsStarted() const { return m_Started; }

    private:
        void WorkerLoop();

        bool m_Started = false;
        bool m_Quit = false;
        std::mutex m_Lock;
        std::condition_variable m_Wake;
        std::deque<std::pair<CloudJobFunction, void*>> m_Jobs;
        std::thread m_Worker;
    };
}
}
