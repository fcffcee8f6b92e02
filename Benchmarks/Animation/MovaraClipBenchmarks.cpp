// Movara clip sampling and constant cloning against their plain anchors, each alternated with
// its anchor in every iteration ("ratio": median engine time over median anchor time).
//
// ForwardStreamedSamplingVsHermiteLoop: a clip of 100 streamed float curves (20 keys each over
// 10 seconds) sampled forward at 60 Hz through one clip memory, against a plain loop that
// evaluates the same Hermite segments on the source keys at the same times (each curve keeping
// its segment cursor).
//
// AvatarConstantCloneVsMemcpy: cloning a 25-bone avatar constant (skeleton, bind pose, default
// pose, name identifiers) as one relocatable blob, against glibc memcpy of the blob's byte size.

#include "Benchmarks/PairedSamples.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Movara/AvatarConstant.h"
#include "Runtime/Animation/Movara/ClipBuilder.h"
#include "Runtime/Animation/Movara/ClipSampling.h"
#include "Runtime/Serialization/BlobWrite.h"

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

namespace
{
// The slopes are in value per second: "in" is the slope arriving at the key and "out" the slope
// leaving it. A segment from a to b therefore uses a.out and b.in.
struct ClipBenchKey
{
    float time, value, in, out;
};

// The fixed seed gives the same keys in each run. Keys are spaced evenly from 0 to length
// inclusive: 20 keys over 10 seconds lie 10 / 19, about 0.526 seconds, apart. At least two keys
// are needed, since one key would divide by zero.
std::vector<std::vector<ClipBenchKey> > ClipBenchKeys(int curves, int keys, float length)
{
    std::mt19937 random(99);
    std::uniform_real_distribution<float> value(-1.0f, 1.0f);
    std::vector<std::vector<ClipBenchKey> > all(static_cast<size_t>(curves));
    for (std::vector<ClipBenchKey>& curve : all)
        for (int k = 0; k < keys; ++k)
            curve.push_back({ length * float(k) / float(keys - 1), value(random), value(random), value(random) });
    return all;
}

// Both sides start from the same source keys. The engine side gets them converted to
// AnimationCurve and built into a clip, while the anchor reads them directly.
void ForwardStreamedSamplingVsHermiteLoop(benchmark::State& state)
{
    const int curveCount = static_cast<int>(state.range(0));
    const float length = 10.0f;
    const std::vector<std::vector<ClipBenchKey> > source = ClipBenchKeys(curveCount, 20, length);
    std::vector<AnimationCurve> curves;
    for (const std::vector<ClipBenchKey>& keys : source)
    {
        std::vector<Keyframe> frames;
        for (const ClipBenchKey& k : keys)
        {
            Keyframe key(k.time, k.value);
            key.inSlope = k.in;
            key.outSlope = k.out;
            frames.push_back(key);
        }
        curves.emplace_back(frames.data(), frames.size());
    }
    movara::animation::ClipBuilder builder;
    builder.m_StartTime = 0.0f;
    builder.m_StopTime = length;
    builder.m_SampleRate = 60.0f;
    for (const AnimationCurve& curve : curves)
    {
        GenericBinding binding;
        // Clears the binding so that no field is passed on uninitialised. The curves all share
        // this same zeroed binding, as the benchmark uses only the sampled values.
        std::memset(&binding, 0, sizeof(binding));
        movara::animation::AddFloatCurve(curve, binding, builder, true);
    }
    // The order matters: add the curves, count them, then build the clip from the counted builder.
    movara::animation::CountCurves(builder);
    movara::memory::ChainedAllocator chain(4096, kMemAnimation);
    AnimationClipBindingConstant bindings;
    movara::animation::ClipMuscleConstant* constant = movara::animation::BuildClip(builder, bindings, chain);
    // This refers to data built through the chained allocator, so the allocator has to outlive
    // each use of the clip.
    const movara::animation::Clip& clip = *constant->m_Clip.Get();
    movara::memory::HeapAllocator heap(kMemAnimation);
    movara::animation::ClipOutput* output = movara::animation::CreateClipOutput(clip, heap);
    std::vector<float> plain(static_cast<size_t>(curveCount));
    std::vector<size_t> cursors(static_cast<size_t>(curveCount));
    // This gives 600, and the loops run to f <= frames, so each side takes 601 samples and the
    // last falls exactly on 10.0 seconds.
    const int frames = int(length * 60.0f);

    PairedSamples samples;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                // Time goes back to 0 in each round, so the sampler gets fresh memory and does not
                // carry over its position from the end of the clip. Creating and destroying it
                // stay outside the timer, as does the cursor reset on the other side.
                movara::animation::ClipMemory* memory = movara::animation::CreateClipMemory(clip, heap);
                const double seconds = PairedSamples::Seconds([&] {
                    for (int f = 0; f <= frames; ++f)
                    {
                        movara::animation::EvaluateClip(clip, float(f) / 60.0f, *memory, *output);
                        benchmark::DoNotOptimize(output->m_Values);
                    }
                });
                movara::animation::DestroyClipMemory(memory, heap);
                return seconds;
            },
            [&] {
                std::fill(cursors.begin(), cursors.end(), 0);
                return PairedSamples::Seconds([&] {
                    for (int f = 0; f <= frames; ++f)
                    {
                        const float t = float(f) / 60.0f;
                        for (size_t c = 0; c < source.size(); ++c)
                        {
                            const std::vector<ClipBenchKey>& keys = source[c];
                            size_t& i = cursors[c];
                            // The cursor only moves forward, which works because t rises within a
                            // round. The bound stops it at the last segment, index 18 for 20 keys,
                            // so keys[i + 1] stays valid. At t = 0.6, with keys at 0, 0.526 and
                            // 1.053, it moves to segment 1.
                            while (i + 2 < keys.size() && t >= keys[i + 1].time)
                                ++i;
                            const ClipBenchKey& a = keys[i];
                            const ClipBenchKey& b = keys[i + 1];
                            const float dt = b.time - a.time;
                            // The clamp holds the end value if rounding puts t slightly past the
                            // last key.
                            const float s = std::fmin(std::fmax((t - a.time) / dt, 0.0f), 1.0f);
                            const float s2 = s * s, s3 = s2 * s;
                            // The slopes are multiplied by dt because s runs from 0 to 1 and not
                            // in seconds. At s = 0 this gives a.value and at s = 1 b.value; at s =
                            // 0.5 it is half of each value plus 0.125 * dt * (a.out - b.in).
                            plain[c] = (2 * s3 - 3 * s2 + 1) * a.value + (s3 - 2 * s2 + s) * dt * a.out + (-2 * s3 + 3 * s2) * b.value + (s3 - s2) * dt * b.in;
                        }
                        benchmark::DoNotOptimize(plain.data());
                    }
                });
            });
    }
    samples.Report(state, "ratio");
    // The output came from the heap allocator, so it is returned to that same allocator once the
    // last round is over.
    movara::animation::DestroyClipOutput(output, heap);
}

void AvatarConstantCloneVsMemcpy(benchmark::State& state)
{
    const std::uint32_t bones = static_cast<std::uint32_t>(state.range(0));
    movara::memory::ChainedAllocator chain(4096, kMemAnimation);
    movara::animation::Skeleton* skeleton = movara::animation::CreateSkeleton(bones, 0, chain);
    for (std::uint32_t i = 0; i < bones; ++i)
    {
        // Makes a single chain: bone 0 gets parent -1 and each later bone hangs from the one
        // before it.
        skeleton->m_Node[i].m_ParentId = std::int32_t(i) - 1;
        skeleton->m_ID[i] = 1000 + i;
    }
    movara::animation::SkeletonPose* pose = movara::animation::CreateSkeletonPose(*skeleton, chain);
    movara::animation::SkeletonPose* defaultPose = movara::animation::CreateSkeletonPose(*skeleton, chain);
    movara::animation::AvatarConstant* avatar = movara::animation::CreateAvatarConstant(skeleton, pose, defaultPose, nullptr, nullptr, -1,
        movara::math::IdentityXform(), chain);

    dynamic_array<std::uint8_t> clone(kMemAnimation);
    {
        // An untimed write that yields the blob's size and its bytes for the memcpy side. The
        // inner scope ends the writer before the size is read.
        BlobWrite measure(clone, 0, kTransferTargetPlatformSelf);
        measure.Transfer(*avatar, "Base");
    }
    const size_t bytes = clone.size();
    std::vector<std::uint8_t> from(clone.begin(), clone.end());
    std::vector<std::uint8_t> to(bytes);

    PairedSamples samples;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    // Each round starts from an empty array, as the measuring write did, so it
                    // produces the same blob again.
                    clone.clear();
                    BlobWrite writer(clone, 0, kTransferTargetPlatformSelf);
                    writer.Transfer(*avatar, "Base");
                    benchmark::DoNotOptimize(clone.data());
                });
            },
            [&] {
                return PairedSamples::Seconds([&] {
                    // Source and destination are separate buffers because memcpy does not allow
                    // them to overlap.
                    std::memcpy(to.data(), from.data(), bytes);
                    benchmark::DoNotOptimize(to.data());
                });
            });
    }
    // Reported because the ratio depends on the blob's size: fixed costs of the writer weigh more
    // on a small blob.
    state.counters["bytes"] = double(bytes);
    samples.Report(state, "ratio");
}
}

BENCHMARK(ForwardStreamedSamplingVsHermiteLoop)->Arg(100)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
BENCHMARK(AvatarConstantCloneVsMemcpy)->Arg(25)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
