// The threaded device path against calling the device directly. One iteration issues 100,000
// small draw commands (a world matrix and a procedural draw, alternating) and waits until the
// device has executed them. "ratioVsDirect" is the time of the measured path divided by the
// time of the same commands called straight on the same kind of device, measured in the same
// run after the timed loop.
//
// The vertex-declaration lookup hit path is the lock-free double cache; its anchor is a plain
// std::unordered_map lookup of the same 56-byte keys (no lock, hashing all bytes).

#include "Runtime/GfxDevice/GfxDeviceClient.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"
#include "Runtime/GfxDevice/GfxEndOfFrame.h"
#include "Runtime/GfxDevice/Tests/RecordingGfxDevice.h"
#include "Runtime/GfxDevice/VertexDeclaration.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{
    // Must stay even: IssueDraws steps by two and makes two calls per step, so 100,000 gives
    // 50,000 matrix and draw pairs and the item counts below match the calls made.
    const int kCommands = 100000;

    // Takes the base class, so the identical call sequence goes either straight to a device or
    // through the client.
    void IssueDraws(GfxDevice& device)
    {
        Matrix4x4f m = Matrix4x4f::identity;
        for (int i = 0; i < kCommands; i += 2)
        {
            // Gives each draw a matrix that differs from the one before it: the element takes 0,
            // 2, 4 and so on up to 99998.
            m.m_Data[12] = (float)i;
            device.SetWorldMatrix(m);
            device.DrawProcedural(0, 3, 1);
        }
    }

    // Total seconds, not a mean, for the same number of iterations as the caller ran, so the two
    // totals can be divided as they are.
    double SecondsOfDirectDraws(int64_t iterations)
    {
        RecordingGfxDevice device;
        // Set alike on the devices behind the client, so that both sides of the ratio do the same
        // work per command.
        device.logging = false;
        const auto start = std::chrono::steady_clock::now();
        for (int64_t i = 0; i < iterations; ++i)
            IssueDraws(device);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

    void BM_DirectDraws(benchmark::State& state)
    {
        RecordingGfxDevice device;
        device.logging = false;
        for (auto _ : state)
            IssueDraws(device);
        state.SetItemsProcessed(state.iterations() * kCommands);
    }
    BENCHMARK(BM_DirectDraws)->Unit(benchmark::kMillisecond);

    void BM_ThreadedStreamDraws(benchmark::State& state)
    {
        RecordingGfxDevice real;
        real.logging = false;
        // Declared after the device it points to, so it is destroyed first.
        GfxDeviceClient client(&real, true);
        double seconds = 0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            IssueDraws(client);
            // Inside the timed span: without the wait only the cost of issuing the commands would
            // count, not that of executing them.
            client.FinishRendering();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        state.SetItemsProcessed(state.iterations() * kCommands);
        // Read after the loop, when the iteration count is final. The direct run happens here,
        // outside the time the library reports.
        state.counters["ratioVsDirect"] = seconds / SecondsOfDirectDraws(state.iterations());
    }
    // Wall time, because the CPU time of the calling thread leaves out work done on another
    // thread.
    BENCHMARK(BM_ThreadedStreamDraws)->Unit(benchmark::kMillisecond)->UseRealTime();

    void BM_DisplayListReplayDraws(benchmark::State& state)
    {
        RecordingGfxDevice real;
        real.logging = false;
        GfxDeviceClient client(&real, true);
        // Recorded once, ahead of the loop, so the timed part holds the replay and the wait but
        // not the issuing of 100,000 commands.
        client.BeginRecording();
        IssueDraws(client);
        ThreadedDisplayList* list = client.EndRecording();
        double seconds = 0;
        for (auto _ : state)
        {
            const auto start = std::chrono::steady_clock::now();
            client.CallDisplayList(list);
            client.FinishRendering();
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        // Released only after the last replay has been waited for, and while the client still
        // exists.
        list->Release();
        state.SetItemsProcessed(state.iterations() * kCommands);
        state.counters["ratioVsDirect"] = seconds / SecondsOfDirectDraws(state.iterations());
    }
    BENCHMARK(BM_DisplayListReplayDraws)->Unit(benchmark::kMillisecond)->UseRealTime();

    // Makes a distinct key for each n below 64, since channel 1 stores n itself. For n = 13 the
    // varying fields are 1 (13 & 3), 13 and 3 (13 >> 2).
    VertexChannelsInfo Layout(int n)
    {
        VertexChannelsInfo info;
        // The anchor compares keys as raw bytes, so every byte not set below needs a known value.
        memset(&info, 0, sizeof(info));
        info.channels[0] = {0, 0, 0, 3};
        info.channels[1] = {(uint8_t)(n & 3), (uint8_t)n, 1, 2};
        info.channels[5] = {1, (uint8_t)(n >> 2), 2, 4};
        return info;
    }

    class BenchDeclarationCache : public VertexDeclarationCache
    {
    public:
        BenchDeclarationCache() : VertexDeclarationCache(true) {}
        ~BenchDeclarationCache() override
        {
            for (VertexDeclaration* d : m_Made)
                delete d;
        }

    protected:
        VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& key) override
        {
            m_Made.push_back(new VertexDeclaration(key));
            return m_Made.back();
        }
        void DestroyVertexDeclaration(VertexDeclaration* d) override { delete d; }

    private:
        std::vector<VertexDeclaration*> m_Made;
    };

    // A power of two, as the index masks with kLayouts - 1 rely on it: (63 + 1) & 63 is 0.
    const int kLayouts = 64;

    void BM_VertexDeclarationLookupHit(benchmark::State& state)
    {
        BenchDeclarationCache cache;
        std::vector<VertexChannelsInfo> keys;
        for (int i = 0; i < kLayouts; ++i)
        {
            keys.push_back(Layout(i));
            // Looks every key up once before timing, so the loop measures hits and not creation.
            cache.GetVertexDeclaration(keys.back());
        }
        int i = 0;
        for (auto _ : state)
        {
            benchmark::DoNotOptimize(cache.GetVertexDeclaration(keys[i]));
            i = (i + 1) & (kLayouts - 1);
        }
        state.SetItemsProcessed(state.iterations());

        // Anchor: an unordered_map keyed by the same bytes, looked up the same number of times.
        std::unordered_map<std::string, VertexDeclaration*> anchor;
        // The explicit length keeps zero bytes in the key. The mapped value is null because only
        // the lookup is timed.
        for (const VertexChannelsInfo& k : keys)
            anchor[std::string((const char*)&k, sizeof(k))] = nullptr;
        // Built ahead of the clock, so the anchor pays for hashing and comparing but not for
        // making strings.
        std::vector<std::string> anchorKeys;
        for (const VertexChannelsInfo& k : keys)
            anchorKeys.emplace_back((const char*)&k, sizeof(k));
        // The cache is timed again in a plain loop of the same shape as the anchor's, so the ratio
        // compares like with like. Below 1 means the cache is faster.
        const auto cacheStart = std::chrono::steady_clock::now();
        for (int64_t n = 0; n < state.iterations(); ++n)
            benchmark::DoNotOptimize(cache.GetVertexDeclaration(keys[n & (kLayouts - 1)]));
        const double cacheSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - cacheStart).count();
        const auto anchorStart = std::chrono::steady_clock::now();
        for (int64_t n = 0; n < state.iterations(); ++n)
            benchmark::DoNotOptimize(anchor.find(anchorKeys[n & (kLayouts - 1)]));
        const double anchorSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - anchorStart).count();
        state.counters["ratioVsUnorderedMap"] = cacheSeconds / anchorSeconds;
        RunEndOfFrameCallbacks();
        RunEndOfFrameCallbacks();
    }
    BENCHMARK(BM_VertexDeclarationLookupHit);
}

BENCHMARK_MAIN();
