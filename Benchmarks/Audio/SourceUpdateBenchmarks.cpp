// The audio update's per-source work for 256 playing 3D sources: UpdateCache (position,
// velocity, distance to the listener, the four distance curves, reverb send, Doppler,
// attenuation) and ApplyToChannel (volume, 3D attributes, pan level, spread, pan, distances,
// reverb, pitch, mute, priority pushed to the channel). Anchor, alternated with it: a plain loop of
// the same arithmetic over flat arrays, writing its results to a flat record per source and no
// channel. "ratio" is the median engine time over the median anchor time (goal: within 1.5x);
// "heapAllocs" counts the heap allocations of one engine round (goal: 0).

#include "Benchmarks/PairedSamples.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
constexpr int kSourceBenchCount = 256;

void SourceBenchStartup()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
}

// A 16-bit mono 48 kHz WAVE of 4800 frames of 0.25, for the sources' clip.
std::string SourceBenchWriteClip()
{
    std::vector<unsigned char> b = {'R', 'I', 'F', 'F'};
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b.push_back((unsigned char)(v >> (8 * i)));
    };
    const uint32_t frames = 4800;
    put32(36 + frames * 2);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0});
    put32(48000);
    put32(96000);
    b.insert(b.end(), {2, 0, 16, 0, 'd', 'a', 't', 'a'});
    put32(frames * 2);
    for (uint32_t i = 0; i < frames; ++i)
        b.insert(b.end(), {0x00, 0x20});
    const std::string path = "/tmp/zolva-source-bench-clip.wav";
    if (FILE* out = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(b.data(), 1, b.size(), out);
        std::fclose(out);
    }
    return path;
}

// The anchor's record per source: what UpdateCache computes.
struct SourceBenchFlat
{
    float px, py, pz, vx, vy, vz, distance, blend, spread, pan, reverbMix, attenuation, dopplerPitch, mixVolume;
    int reverbRoom;
};

void AudioSourceUpdateAndApplyVsPlainLoop(benchmark::State& state)
{
    SourceBenchStartup();
    const std::string clipPath = SourceBenchWriteClip();
    FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
    AudioManager* manager = CreateObjectFromCode<AudioManager>();
    manager->Reset();
    manager->SetDSPBufferSize(1024);
    manager->SetVirtualVoiceCount(1024);
    SetManagerInContext(ManagerContext::kAudioManager, manager);
    manager->ApplySettings();

    AudioClip* clip = CreateObjectFromCode<AudioClip>();
    clip->m_Resource.m_Source = clipPath.c_str();
    clip->m_Resource.m_Offset = 0;
    clip->m_Resource.m_Size = 44 + 4800 * 2;
    clip->m_Channels = 1;
    clip->m_Frequency = 48000;
    clip->m_Length = 0.1f;

    GameObject* ear = CreateObjectFromCode<GameObject>();
    ear->AddComponentInternal(CreateObjectFromCode<Transform>());
    AudioListener* listener = CreateObjectFromCode<AudioListener>();
    listener->Reset();
    ear->AddComponentInternal(listener);
    ear->Activate();

    std::vector<AudioSource*> sources;
    std::vector<Transform*> transforms;
    for (int i = 0; i < kSourceBenchCount; ++i)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        Transform* transform = CreateObjectFromCode<Transform>();
        go->AddComponentInternal(transform);
        transform->SetPosition(Vector3f((float)(i % 16) - 7.5f, 0.5f, (float)(i / 16) - 7.5f));
        AudioSource* source = CreateObjectFromCode<AudioSource>();
        source->Reset();
        source->SetPlayOnAwake(false);
        source->SetLoop(true);
        const Keyframe blend(0.0f, 1.0f);
        source->GetSpatialBlendCurve().Assign(&blend, &blend + 1);
        source->SetAudioClip(clip);
        go->AddComponentInternal(source);
        go->Activate();
        source->Play(0.0);
        sources.push_back(source);
        transforms.push_back(transform);
    }
    manager->Update();

    // The anchor's inputs: the same positions, distances and settings in flat arrays.
    std::vector<float> positions((size_t)kSourceBenchCount * 3), previous((size_t)kSourceBenchCount * 3);
    for (int i = 0; i < kSourceBenchCount; ++i)
    {
        const Vector3f p = transforms[(size_t)i]->GetPosition();
        positions[(size_t)i * 3] = previous[(size_t)i * 3] = p.x;
        positions[(size_t)i * 3 + 1] = previous[(size_t)i * 3 + 1] = p.y;
        positions[(size_t)i * 3 + 2] = previous[(size_t)i * 3 + 2] = p.z;
    }
    std::vector<SourceBenchFlat> flat((size_t)kSourceBenchCount);
    const float minDistance = 1.0f, volume = 1.0f, inverseFrame = 50.0f;

    PairedSamples samples;
    uint64_t allocations = 0, rounds = 0;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                const uint64_t before = MemoryManager::GetThreadHeapAllocationCount();
                const double seconds = PairedSamples::Seconds([&] {
                    AudioChannelBatch batch(manager->GetFMODSystem()); // as the audio update runs them
                    for (AudioSource* source : sources)
                    {
                        source->UpdateCache();
                        benchmark::DoNotOptimize(source->ApplyToChannel(source->GetChannel()));
                    }
                });
                allocations += MemoryManager::GetThreadHeapAllocationCount() - before;
                ++rounds;
                return seconds;
            },
            [&] {
                return PairedSamples::Seconds([&] {
                    for (int i = 0; i < kSourceBenchCount; ++i)
                    {
                        SourceBenchFlat& r = flat[(size_t)i];
                        const float* p = &positions[(size_t)i * 3];
                        float* q = &previous[(size_t)i * 3];
                        r.vx = (p[0] - q[0]) * inverseFrame;
                        r.vy = (p[1] - q[1]) * inverseFrame;
                        r.vz = (p[2] - q[2]) * inverseFrame;
                        q[0] = p[0], q[1] = p[1], q[2] = p[2];
                        r.px = p[0], r.py = p[1], r.pz = p[2];
                        r.distance = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
                        r.blend = 1.0f;
                        r.spread = 0.0f;
                        r.pan = 0.0f;
                        r.reverbMix = 1.0f;
                        r.reverbRoom = (int)(std::log10(r.reverbMix) * 2000.0f);
                        const float h = r.distance > 0.0f ? (r.vx * p[0] + r.vy * p[1] + r.vz * p[2]) / r.distance : 0.0f;
                        r.dopplerPitch = 1.0f - r.blend + r.blend * std::max((340.0f - h) / 340.0f, 0.000001f);
                        r.attenuation = std::min(1.0f, minDistance / std::max(r.distance, 0.000001f));
                        r.mixVolume = (r.attenuation * r.blend + (1.0f - r.blend)) * volume;
                    }
                    benchmark::DoNotOptimize(flat.data());
                });
            });
    }
    samples.Report(state, "ratio");
    state.counters["heapAllocs"] = rounds > 0 ? (double)allocations / (double)rounds : 0.0;
    state.SetItemsProcessed(state.iterations() * kSourceBenchCount);

    for (AudioSource* source : sources)
        source->Stop();
    manager->CloseFMOD();
    SetManagerInContext(ManagerContext::kAudioManager, nullptr);
}
BENCHMARK(AudioSourceUpdateAndApplyVsPlainLoop)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
}
