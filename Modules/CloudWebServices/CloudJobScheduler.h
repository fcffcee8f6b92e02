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
