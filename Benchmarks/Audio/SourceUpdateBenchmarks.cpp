// The audio update's per-source work for 256 playing 3D sources: UpdateCache (position,
// velocity and both relative to the listener, distance, the blend, spread and reverb-zone curves,
// pan, distances, room level, Doppler, the two matrices, channel count, attenuation, volume,
// mute, priority) and ApplyToChannel (what of it the channel does not hold yet, then isVirtual),
// run by the audio update's pass over its playing sources (each source's per-frame hook, in one
// channel batch, the listener and settings read once per pass). Anchor, alternated with it: a
// plain loop of the same arithmetic over flat arrays of the same per-source inputs (position,
// rotation and scale, the curves' values, the settings), writing a flat record per source and no
// channel.
// "ratio" is the median engine time over the median anchor time (goal: within 1.5x);
// "heapAllocs" counts the heap allocations of one engine round (goal: 0); "mismatches" counts the
// sources whose record differs from the engine's cache (must be 0: the two do the same sums).

#include "Benchmarks/PairedSamples.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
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
    AudioSource::SetPlayNotification([](AudioSource&) {});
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

// The anchor's inputs per source: what the engine reads of the transform and the source.
struct SourceBenchInput
{
    Vector3f position;
    Quaternionf rotation;
    Vector3f scale;
    float blend, spread, reverbMix; // the one-key curves' values
    float pan, minDistance, maxDistance, volume, dopplerLevel;
    int priority;
    bool mute;
};

// The anchor's record per source: what UpdateCache computes.
struct SourceBenchFlat
{
    Vector3f position, velocity, relativePosition, relativeVelocity;
    float distance, blend, spread, pan, minDistance, maxDistance, reverbMix;
    int reverbRoom;
    float dopplerPitch, dopplerLevel;
    Matrix4x4f sourceMatrix, listenerMatrix;
    int outputChannels;
    float attenuation, volume, mixVolume;
    bool mute;
    int priority;
};

// The plain loop: the same sums UpdateCache does, over the flat inputs.
void SourceBenchPlainLoop(const std::vector<SourceBenchInput>& in, std::vector<SourceBenchFlat>& out, const AudioListener& listener,
                          float inverseFrameTime, float dopplerFactor, float rolloffScale, int outputChannels)
{
    const Vector3f listenerPosition = listener.GetLastPosition(), listenerVelocity = listener.GetVelocity();
    const Matrix4x4f& listenerMatrix = listener.GetWorldMatrix();
    for (size_t i = 0; i < in.size(); ++i)
    {
        const SourceBenchInput& s = in[i];
        SourceBenchFlat& r = out[i];
        const Vector3f velocity = (s.position - r.position) * inverseFrameTime;
        r.relativePosition = s.position - listenerPosition;
        r.relativeVelocity = velocity - listenerVelocity;
        r.distance = Magnitude(r.relativePosition);
        r.position = s.position;
        r.velocity = velocity;
        r.blend = std::clamp(s.blend, 0.0f, 1.0f);
        r.spread = s.spread < 0.0f ? 0.0f : 360.0f * std::min(s.spread, 1.0f);
        r.pan = std::clamp(s.pan, -1.0f, 1.0f);
        r.minDistance = s.minDistance;
        r.maxDistance = s.maxDistance;
        const float mix = std::clamp(s.reverbMix, 0.0f, 1.1f);
        if (mix != r.reverbMix) // a function of the mix alone, as the engine keeps it
            r.reverbRoom = mix > 1.0f ? (int)((mix - 1.0f) * 10000.0f) : mix > 0.0f ? (int)(std::log10(mix) * 2000.0f) : -10000;
        r.reverbMix = mix;
        r.dopplerPitch = 1.0f;
        if (s.dopplerLevel > 0.0f && r.blend > 0.0f)
        {
            const float length = Magnitude(r.relativePosition);
            const float h = length > 0.0f ? Dot(r.relativeVelocity, r.relativePosition) / length : 0.0f;
            const float f = (340.0f - dopplerFactor * r.dopplerLevel * h) / 340.0f;
            r.dopplerPitch = 1.0f - r.blend + r.blend * std::max(f, 0.000001f);
        }
        r.dopplerLevel = s.dopplerLevel;
        r.sourceMatrix.SetTRS(s.position, s.rotation, s.scale);
        r.listenerMatrix = listenerMatrix;
        r.outputChannels = outputChannels;
        float d = r.distance;
        if (rolloffScale != 1.0f && s.minDistance < d)
            d = s.minDistance + (d - s.minDistance) * rolloffScale;
        const float attenuation = s.minDistance / std::max(d, 0.000001f);
        r.attenuation = attenuation >= 0.0f ? std::min(attenuation, 1.0f) : 0.0f;
        r.volume = s.volume;
        r.mixVolume = (r.attenuation * r.blend + (1.0f - r.blend)) * r.volume; // what the channel plays at
        r.mute = s.mute;
        r.priority = s.priority;
    }
}

bool SourceBenchSame(const AudioSourceCache& c, const SourceBenchFlat& r)
{
    auto near = [](float a, float b) { return std::fabs(a - b) <= 1e-5f * std::max(1.0f, std::fabs(b)); };
    for (int k = 0; k < 16; ++k)
        if (!near(c.sourceMatrix.GetPtr()[k], r.sourceMatrix.GetPtr()[k]) || c.listenerMatrix.GetPtr()[k] != r.listenerMatrix.GetPtr()[k])
            return false;
    return c.position == r.position && c.velocity == r.velocity && c.relativePosition == r.relativePosition &&
           c.relativeVelocity == r.relativeVelocity && c.distance == r.distance && c.spatialBlendLevel == r.blend && c.spread == r.spread &&
           c.stereoPan == r.pan && c.minDistance == r.minDistance && c.maxDistance == r.maxDistance && c.reverbZoneMix == r.reverbMix &&
           c.reverbRoomLevel == r.reverbRoom && c.dopplerPitch == r.dopplerPitch && c.dopplerLevel == r.dopplerLevel &&
           c.outputChannelCount == r.outputChannels && c.attenuation == r.attenuation && c.volume == r.volume && c.mute == r.mute &&
           c.priority == r.priority;
}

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

    // The listener stands off the origin, so that the relative vectors are sums, not copies.
    GameObject* ear = CreateObjectFromCode<GameObject>();
    Transform* earTransform = CreateObjectFromCode<Transform>();
    ear->AddComponentInternal(earTransform);
    earTransform->SetPosition(Vector3f(0.25f, 1.5f, -0.5f));
    AudioListener* listener = CreateObjectFromCode<AudioListener>();
    listener->Reset();
    ear->AddComponentInternal(listener);
    ear->Activate();

    std::vector<AudioSource*> sources;
    std::vector<SourceBenchInput> inputs((size_t)kSourceBenchCount);
    for (int i = 0; i < kSourceBenchCount; ++i)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        Transform* transform = CreateObjectFromCode<Transform>();
        go->AddComponentInternal(transform);
        transform->SetPosition(Vector3f((float)(i % 16) - 7.5f, 0.5f, (float)(i / 16) - 7.5f));
        transform->SetRotation(AxisAngleToQuaternion(Vector3f(0.0f, 1.0f, 0.0f), 0.01f * (float)i));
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

        SourceBenchInput& in = inputs[(size_t)i];
        in.position = transform->GetPosition();
        in.rotation = transform->GetLocalRotation();
        in.scale = transform->GetLocalScale();
        in.blend = source->GetSpatialBlendCurve().GetKey(0).value;
        in.spread = source->GetSpreadCurve().GetKey(0).value;
        in.reverbMix = source->GetReverbZoneMixCurve().GetKey(0).value;
        in.pan = source->GetPan2D();
        in.minDistance = source->GetMinDistance();
        in.maxDistance = source->GetMaxDistance();
        in.volume = source->GetVolume();
        in.dopplerLevel = source->GetDopplerLevel();
        in.priority = source->GetPriority();
        in.mute = false;
    }
    manager->Update();
    if (manager->GetPlayingSources().size() != (size_t)kSourceBenchCount)
    {
        state.SkipWithError("the sources did not all reach the audio manager's playing list");
        return;
    }

    // The anchor starts from the state the engine's caches have now (previous positions).
    std::vector<SourceBenchFlat> flat((size_t)kSourceBenchCount);
    for (int i = 0; i < kSourceBenchCount; ++i)
    {
        flat[(size_t)i].position = sources[(size_t)i]->GetCache().position;
        flat[(size_t)i].reverbMix = -1.0f;
    }
    TimeManager* time = GetTimeManagerPtr();
    const float inverseFrameTime = time != nullptr ? time->GetInvDeltaTime() : 0.0f;

    PairedSamples samples;
    uint64_t allocations = 0, rounds = 0;
    for (auto _ : state)
    {
        samples.Run(
            [&] {
                const uint64_t before = MemoryManager::GetThreadHeapAllocationCount();
                const double seconds = PairedSamples::Seconds([&] { manager->UpdatePlayingSources(); });
                allocations += MemoryManager::GetThreadHeapAllocationCount() - before;
                ++rounds;
                return seconds;
            },
            [&] {
                return PairedSamples::Seconds([&] {
                    SourceBenchPlainLoop(inputs, flat, *listener, inverseFrameTime, manager->GetDopplerFactor(), manager->GetRolloffScale(),
                                         manager->GetSpeakerModeChannelCount());
                    benchmark::DoNotOptimize(flat.data());
                    benchmark::ClobberMemory();
                });
            });
    }
    int mismatches = 0;
    for (int i = 0; i < kSourceBenchCount; ++i)
        mismatches += SourceBenchSame(sources[(size_t)i]->GetCache(), flat[(size_t)i]) ? 0 : 1;
    samples.Report(state, "ratio");
    state.counters["heapAllocs"] = rounds > 0 ? (double)allocations / (double)rounds : 0.0;
    state.counters["mismatches"] = mismatches;
    if (mismatches != 0)
        state.SkipWithError("the plain loop's records differ from the engine's caches: the two do not do the same sums");
    state.SetItemsProcessed(state.iterations() * kSourceBenchCount);

    for (AudioSource* source : sources)
        source->Stop();
    manager->CloseFMOD();
    SetManagerInContext(ManagerContext::kAudioManager, nullptr);
}
BENCHMARK(AudioSourceUpdateAndApplyVsPlainLoop)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
}
