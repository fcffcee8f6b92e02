// Reading a clip of 100,000 keys (one position curve, 68-byte keys) with the exact-layout
// reader, from bytes the clip's own writer produced. Anchor, alternated with it in each
// iteration: one memcpy of the clip's key bytes. "ratio" is the median read time over the
// median copy time.

#include "Benchmarks/PairedSamples.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Serialization/MemoryCacherReadBlocks.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <cstring>
#include <vector>

namespace
{
void StartClipReadEngineOnce()
{
    // The static's initializer runs on the first call and later calls skip it. This matters
    // because the benchmark library may call the function below several times while it settles on
    // an iteration count, and the classes are to be registered once.
    static const bool started = [] {
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        return true;
    }();
    (void)started;
}

void ClipReadOf100000KeysVsMemcpy(benchmark::State& state)
{
    StartClipReadEngineOnce();
    const size_t keyCount = static_cast<size_t>(state.range(0));
    AnimationClip* source = CreateObjectFromCode<AnimationClip>();
    AnimationCurveVec3 curve;
    for (size_t i = 0; i < keyCount; ++i)
        curve.m_Curve.push_back(KeyframeTpl<Vector3f>(float(i) / 30.0f, Vector3f(float(i), 1.0f, 2.0f)));
    source->AddPositionCurve(curve, "root");

    BlockMemoryCacheWriter sink(kMemSerialization);
    BinaryWriteTransfer write(0);
    write.SetupWrite(&sink);
    source->TransferBinaryWrite(write);
    // The stream is completed before CopyTo takes the bytes out, so the copy holds the finished
    // clip.
    write.CompleteWriting();
    dynamic_array<uint8_t> bytes(kMemSerialization);
    sink.CopyTo(bytes);

    const size_t blockSize = 1 << 16;
    std::vector<uint8_t> padded(bytes.begin(), bytes.end());
    // Rounds the size up to whole 64 KiB blocks and fills the rest with zeros, so that the last
    // block is full length too. A stream of 6,800,100 bytes becomes 104 blocks, or 6,815,744
    // bytes.
    padded.resize((padded.size() + blockSize - 1) / blockSize * blockSize, 0);
    std::vector<uint8_t*> blocks;
    // The block pointers point into padded, which therefore must neither grow nor go away while
    // the cacher is in use.
    for (size_t i = 0; i < padded.size(); i += blockSize)
        blocks.push_back(padded.data() + i);
    // The cacher is given the unpadded length, so the zero fill does not count as clip data.
    MemoryCacherReadBlocks cacher(blocks.data(), bytes.size(), blockSize);

    // 100,000 keys of 68 bytes make 6,800,000 bytes for the copy.
    const size_t keyBytes = keyCount * sizeof(KeyframeTpl<Vector3f>);
    std::vector<uint8_t> copy(keyBytes);
    // One target takes every read, which keeps object creation out of the timed part.
    AnimationClip* target = CreateObjectFromCode<AnimationClip>();

    PairedSamples samples;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                return PairedSamples::Seconds([&] {
                    BinaryReadTransfer read(0);
                    read.SetupRead(&cacher, 0, bytes.size());
                    target->TransferBinaryRead(read);
                    read.EndRead();
                    benchmark::DoNotOptimize(target->GetPositionCurves().data());
                });
            },
            [&] {
                return PairedSamples::Seconds([&] {
                    std::memcpy(copy.data(), source->GetPositionCurves()[0].curve.m_Curve.data(), keyBytes);
                    benchmark::DoNotOptimize(copy.data());
                });
            });
    }
    samples.Report(state, "ratio");
    DestroySingleObject(target);
    DestroySingleObject(source);
}
}

BENCHMARK(ClipReadOf100000KeysVsMemcpy)->Arg(100000)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
