// The app's touch input layer against a plain anchor, in one run (ratio printed, engine over
// anchor; nothing asserted about the times):
//   DefaultActionsAndMachinesTenTouches: one frame of the input-action manager with its 36 default
//     actions (every source polled, every binding evaluated, the arbitration run) and of the touch
//     driver with a drag, a hold and a pinch recogniser, while ten fingers move on a scripted
//     device. Steady frames must allocate nothing (counted; a frame that allocates fails the run).
//     Anchor: a plain loop over the same ten touches computing each finger's frame delta, the
//     centroid and the distances between neighbouring fingers, which any implementation pays.

#include "Benchmarks/PairedSamples.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Scripts/App/Input/TouchGestureEvents.h"
#include "Scripts/App/Input/TouchRecognizers.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>

namespace
{
using namespace App;

constexpr int kBenchTouches = 10;
constexpr int kBenchFrames = 200;

// Ten fingers circling; keys and buttons up, the axes at rest.
class BenchDevice final : public GestureInputDevice
{
public:
    std::array<GestureTouch, kBenchTouches> touches{};
    int32_t frame = 0;

    void Step()
    {
        ++frame;
        for (int i = 0; i < kBenchTouches; ++i)
        {
            const float angle = 0.05f * static_cast<float>(frame) + static_cast<float>(i);
            const Vector2 next{300.0f + 40.0f * static_cast<float>(i) + 20.0f * std::cos(angle), 400.0f + 20.0f * std::sin(angle)};
            GestureTouch& t = touches[static_cast<size_t>(i)];
            t.fingerId = i;
            t.deltaPosition = {next.x - t.position.x, next.y - t.position.y};
            t.position = next;
            t.phase = frame == 1 ? kTouchBegan : kTouchMoved;
        }
    }

    bool GetKey(int32_t) override { return false; }
    bool GetKeyDown(int32_t) override { return false; }
    bool GetKeyUp(int32_t) override { return false; }
    bool HasMouseButton(int32_t button) override { return button >= 0 && button < 7; }
    bool GetMouseButton(int32_t) override { return false; }
    bool GetMouseButtonDown(int32_t) override { return false; }
    bool GetMouseButtonUp(int32_t) override { return false; }
    Vector3 MousePosition() override { return {0, 0, 0}; }
    bool HasAxis(const std::string&) override { return true; }
    float GetAxis(const std::string&) override { return 0; }
    int32_t TouchCount() override { return kBenchTouches; }
    GestureTouch GetTouch(int32_t index) override { return touches[static_cast<size_t>(index)]; }
    float SmoothDeltaTime() override { return 1.0f / 60.0f; }
    float Time() override { return static_cast<float>(frame) / 60.0f; }
    int32_t FrameCount() override { return frame; }
};

void DefaultActionsAndMachinesTenTouches(benchmark::State& state)
{
    BenchDevice device;
    GestureInput_SetDevice(&device);
    TouchGestureEvents manager;
    manager.Awake();
    TouchGestureEvents::EnableDrag();
    TouchDriver driver;
    DragTouchRecognizer drag;
    HoldTouchRecognizer hold;
    PinchTouchRecognizer pinch;
    driver.Add(&drag);
    driver.Add(&hold);
    driver.Add(&pinch);
    // Subscribers make the handlers raise what they compute.
    float sink = 0;
    TouchGestureEvents::Pan.Add(&sink, GestureMethodKey::Of(&DefaultActionsAndMachinesTenTouches), [&sink](Vector2, Vector2 d) { sink += d.x; });
    TouchGestureEvents::Rotate.Add(&sink, GestureMethodKey::Of(&DefaultActionsAndMachinesTenTouches), [&sink](Vector2, Vector2 d) { sink += d.y; });
    auto frame = [&] {
        device.Step();
        manager.Update();
        manager.LateUpdate();
        driver.Update();
    };
    for (int i = 0; i < 10; ++i)   // the lists reach their steady size
        frame();

    std::array<Vector2, kBenchTouches> previous{};
    float anchorSink = 0;
    PairedSamples samples;
    uint64_t allocations = 0, frames = 0;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                const uint64_t before = MemoryManager::GetThreadAllocationCount();
                const double seconds = PairedSamples::Seconds([&] {
                    for (int f = 0; f < kBenchFrames; ++f)
                        frame();
                });
                allocations += MemoryManager::GetThreadAllocationCount() - before;
                frames += kBenchFrames;
                return seconds;
            },
            [&] {
                return PairedSamples::Seconds([&] {
                    for (int f = 0; f < kBenchFrames; ++f)
                    {
                        device.Step();
                        Vector2 centre{0, 0};
                        for (int i = 0; i < kBenchTouches; ++i)
                        {
                            const Vector2 p = device.GetTouch(i).position;
                            const Vector2 d{p.x - previous[static_cast<size_t>(i)].x, p.y - previous[static_cast<size_t>(i)].y};
                            previous[static_cast<size_t>(i)] = p;
                            centre = {centre.x + p.x, centre.y + p.y};
                            anchorSink += std::sqrt(d.x * d.x + d.y * d.y);
                            if (i > 0)
                            {
                                const Vector2 q = previous[static_cast<size_t>(i - 1)];
                                anchorSink += std::sqrt((p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y));
                            }
                        }
                        anchorSink += centre.x / kBenchTouches;
                    }
                    benchmark::DoNotOptimize(anchorSink);
                });
            });
    }
    benchmark::DoNotOptimize(sink);
    state.counters["allocs_per_frame"] = frames > 0 ? static_cast<double>(allocations) / static_cast<double>(frames) : 0.0;
    if (allocations != 0)
        state.SkipWithError("steady input frames allocated");
    samples.Report(state, "ratio");
    TouchGestureEvents::ResetStaticsForTests();
    GestureInput_ResetForTests();
}
BENCHMARK(DefaultActionsAndMachinesTenTouches);
}

BENCHMARK_MAIN();
