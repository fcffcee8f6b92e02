// The connect client's per-frame step while it runs and no app-running event is due: the time
// of a frame and the allocations it makes (goal: none). Anchor: the same number of loads of an
// atomic shared record, the least a frame that reads the published configuration does.

#include "Benchmarks/PairedSamples.h"
#include "Modules/JsonSerialization/JSONRead.h"
#include "Modules/ZolvaAnalytics/ConnectClientCore.h"
#include "Runtime/Memory/MemoryManager.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <memory>

namespace
{
class IdleFrameClient : public ConnectClientCore
{
public:
    int appRunning = 0;
    void StartRunning()
    {
        ChangeState(kConnectClientInitialized);
        ChangeState(kConnectClientRunning);
        const char doc[] = "{\"connect\":{\"app_running_timeout_in_sec\":[3600]}}";
        JSONRead reader(doc, sizeof(doc) - 1, 0);
        ApplyConfigDocument(reader);
        OnConfigApplied();
        SetAppRunningTimerEnabled(true);
    }

protected:
    void SendAppRunningEvent() override { ++appRunning; }
};

void ConnectClientIdleFrame(benchmark::State& state)
{
    const int kFrames = 1000;
    IdleFrameClient client;
    client.StartRunning();
    if (client.GetState() != kConnectClientRunning)
    {
        state.SkipWithError("the client is not running");
        return;
    }
    client.ConnectClientUpdate(100);    // the first tick starts the timer
    std::atomic<std::shared_ptr<const int> > record(std::make_shared<const int>(1));
    uint64_t allocations = 0;
    PairedSamples samples;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                const uint64_t before = MemoryManager::GetThreadAllocationCount();
                const double seconds = PairedSamples::Seconds([&] {
                    for (int frame = 0; frame < kFrames; ++frame)
                        client.ConnectClientUpdate(101 + (uint32_t)(frame & 7));
                });
                allocations += MemoryManager::GetThreadAllocationCount() - before;
                return seconds;
            },
            [&] {
                return PairedSamples::Seconds([&] {
                    int sum = 0;
                    for (int frame = 0; frame < kFrames; ++frame)
                        sum += *record.load(std::memory_order_acquire);
                    benchmark::DoNotOptimize(sum);
                });
            });
    }
    if (client.appRunning != 0)
        state.SkipWithError("an app-running event was due");
    state.counters["allocations"] = (double)allocations;
    samples.Report(state, "ratio_to_shared_record_loads");
    std::printf("ConnectClientIdleFrame: %llu allocations over all frames; engine/anchor %.3f\n", (unsigned long long)allocations,
                samples.EngineMedian() / samples.AnchorMedian());
}
BENCHMARK(ConnectClientIdleFrame)->Unit(benchmark::kMicrosecond)->MinTime(0.2);
}
