// The per-update spatial work of 256 playing 3D sources against its outside anchor, in one run:
//   SourcesUpdateCacheAndApply: every source's UpdateCache (transform, listener, curves, roll-off,
//     doppler, matrices) and ApplyToChannel (the pushes to its channel), as the audio update
//     runs them (in one channel batch); the counter "allocations" is what one pass allocated.
//   PlainLoopOfTheSameArithmetic (anchor): the same numbers - velocity, relative position and
//     distance, logarithmic roll-off, blend, spread, pan, reverb send, doppler, the two matrices
//     - computed in a plain loop over an array of positions and stored into an array of records.
// The goal is a ratio of at most 1.5 between the two.

#include "Benchmarks/EngineBenchmarkMain.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Builds a 16 by 16 grid of looping sources once, then times full update passes over it against
// hand-written arithmetic on the same grid. SourceBenchStart fills g_SourceBenchSources, which is
// empty until then, and SourcesUpdateCacheAndApply walks that list. PlainLoopOfTheSameArithmetic
// uses no game objects or sources and works out the positions again with the same formula, so a
// change to the layout has to be made in both places.
const int kSourceBenchCount = 256;

std::vector<AudioSource*> g_SourceBenchSources;

void SourceBenchNoNotification(AudioSource&) {}

// Appends v lowest byte first, the order RIFF fields use: 48000 (0xBB80) becomes 80 BB 00 00.
void SourceBenchPut32(std::vector<unsigned char>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back((unsigned char)(v >> (8 * i)));
}

void SourceBenchStart()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    RegisterAllClasses();
    ObjectLayerInitializeNoGraphics();
    AudioManager* manager = CreateObjectFromCode<AudioManager>();
    manager->Reset();
    manager->SetDSPBufferSize(256);
    SetManagerInContext(ManagerContext::kAudioManager, manager);
    manager->ApplySettings();
    AudioSource::SetPlayNotification(&SourceBenchNoNotification);

    // A looping 16-bit mono 48 kHz WAVE of 4800 frames.
    std::vector<unsigned char> b = {'R', 'I', 'F', 'F'};
    // The RIFF size leaves out the first 8 bytes of the file: 36 remaining header bytes plus 9600
    // of samples, 9636.
    SourceBenchPut32(b, 36 + 4800 * 2);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0});
    SourceBenchPut32(b, 48000);
    // Bytes per second: 48000 frames of one 2-byte sample.
    SourceBenchPut32(b, 96000);
    b.insert(b.end(), {2, 0, 16, 0, 'd', 'a', 't', 'a'});
    SourceBenchPut32(b, 4800 * 2);
    for (int i = 0; i < 4800; ++i)
        b.insert(b.end(), {0x00, 0x20});
    // Static, so the characters behind c_str() stay valid after this function returns.
    static std::string path = "/tmp/source-update-benchmark.wav";
    if (FILE* out = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(b.data(), 1, b.size(), out);
        std::fclose(out);
    }
    AudioClip* clip = CreateObjectFromCode<AudioClip>();
    clip->m_Resource.m_Source = path.c_str();
    // These fields are filled in by hand and have to match the file written above: 9644 bytes in
    // all, and 4800 frames at 48000 Hz last 0.1 s.
    clip->m_Resource.m_Size = b.size();
    clip->m_Channels = 1;
    clip->m_Frequency = 48000;
    clip->m_Length = 0.1f;

    GameObject* ear = CreateObjectFromCode<GameObject>();
    ear->AddComponentInternal(CreateObjectFromCode<Transform>());
    ear->AddComponentInternal(CreateObjectFromCode<AudioListener>());
    ear->Activate();
    for (int i = 0; i < kSourceBenchCount; ++i)
    {
        GameObject* go = CreateObjectFromCode<GameObject>();
        Transform* transform = CreateObjectFromCode<Transform>();
        go->AddComponentInternal(transform);
        // Source 37 lands at (5, 1, 2). The height of 1 keeps the sources off the origin, where
        // the distance would be 0.
        transform->SetPosition(Vector3f((float)(i % 16), 1.0f, (float)(i / 16)));
        AudioSource* source = CreateObjectFromCode<AudioSource>();
        source->Reset();
        // Play on awake is off so that activation does not start the source; Play is called once
        // the curve and clip are in place. Looping matters because the clip lasts just 0.1 s and
        // the sources must still be playing during the timed passes.
        source->SetPlayOnAwake(false);
        source->SetLoop(true);
        go->AddComponentInternal(source);
        go->Activate();
        Keyframe full(0.0f, 1.0f);
        source->GetSpatialBlendCurve().Assign(&full, &full + 1);
        source->SetAudioClip(clip);
        source->Play(0.0);
        g_SourceBenchSources.push_back(source);
    }
}

void SourcesUpdateCacheAndApply(benchmark::State& state)
{
    SourceBenchStart();
    // Overwritten in each iteration, so the counter shows the last pass, not a sum or an average.
    uint64_t allocations = 0;
    for (auto _ : state)
    {
        const uint64_t before = MemoryManager::GetThreadAllocationCount();
        // The batch lives for one iteration. Its constructor falls inside the allocation count;
        // its destructor runs after the count is taken but still inside the timed body.
        AudioChannelBatch batch(GetAudioManager().GetFMODSystem());
        for (AudioSource* source : g_SourceBenchSources)
        {
            source->UpdateCache();
            benchmark::DoNotOptimize(source->ApplyToChannel(source->GetChannel()));
        }
        allocations = MemoryManager::GetThreadAllocationCount() - before;
    }
    state.counters["allocations"] = (double)allocations;
    state.SetItemsProcessed(state.iterations() * kSourceBenchCount);
}
BENCHMARK(SourcesUpdateCacheAndApply);

// One source's results. The position also carries state: it holds the previous pass's value until
// the velocity has been worked out from it.
struct SourceBenchRecord
{
    Vector3f position, velocity, relativePosition, relativeVelocity;
    float distance, spatialBlend, spread, stereoPan, minDistance, maxDistance, reverbZoneMix;
    int reverbRoomLevel;
    float dopplerPitch, attenuation, volume, attenuationVolume;
    Matrix4x4f sourceMatrix, listenerMatrix;
};

void PlainLoopOfTheSameArithmetic(benchmark::State& state)
{
    std::vector<Vector3f> positions(kSourceBenchCount);
    std::vector<Matrix4x4f> matrices(kSourceBenchCount, Matrix4x4f(Matrix4x4f::kIdentity));
    for (int i = 0; i < kSourceBenchCount; ++i)
        positions[i] = Vector3f((float)(i % 16), 1.0f, (float)(i / 16));
    std::vector<SourceBenchRecord> records(kSourceBenchCount);
    const Vector3f listenerPosition(0.0f, 0.0f, 0.0f), listenerVelocity(0.0f, 0.0f, 0.0f);
    const Matrix4x4f listenerMatrix(Matrix4x4f::kIdentity);
    const float inverseFrameTime = 50.0f, minDistance = 1.0f, maxDistance = 500.0f, rolloffScale = 1.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < kSourceBenchCount; ++i)
        {
            SourceBenchRecord& r = records[(size_t)i];
            const Vector3f position = positions[(size_t)i];
            // Uses the position left by the previous pass, so it has to come before r.position is
            // overwritten. The positions do not change, so from the second pass on the velocity is
            // zero.
            const Vector3f velocity = (position - r.position) * inverseFrameTime;
            r.relativePosition = position - listenerPosition;
            r.relativeVelocity = velocity - listenerVelocity;
            r.distance = Magnitude(r.relativePosition);
            r.position = position;
            r.velocity = velocity;
            r.spatialBlend = 1.0f;
            r.spread = 0.0f;
            r.stereoPan = 0.0f;
            r.minDistance = minDistance;
            r.maxDistance = maxDistance;
            r.reverbZoneMix = 1.0f;
            r.reverbRoomLevel = (int)(std::log10(r.reverbZoneMix) * 2000.0f);
            const float length = Magnitude(r.relativePosition);
            // Speed along the line from listener to source, positive when the source recedes; the
            // test avoids dividing by zero when the two coincide.
            const float h = length > 0.0f ? Dot(r.relativeVelocity, r.relativePosition) / length : 0.0f;
            const float f = (340.0f - 1.0f * 1.0f * h) / 340.0f;
            // An h of 34 gives f = 0.9 and lowers the pitch. The floor keeps the factor positive
            // once h reaches 340.
            r.dopplerPitch = 1.0f - r.spatialBlend + r.spatialBlend * std::max(f, 0.000001f);
            r.sourceMatrix = matrices[(size_t)i];
            r.listenerMatrix = listenerMatrix;
            const float d = r.distance > minDistance ? minDistance + (r.distance - minDistance) * rolloffScale : r.distance;
            // Inverse-distance roll-off: source 37 is sqrt(30), about 5.48, away and gets 1 /
            // 5.48, about 0.18; source 0, at distance 1, stays at 1.
            r.attenuation = d > minDistance ? std::min(1.0f, minDistance / d) : 1.0f;
            r.volume = 1.0f;
            r.attenuationVolume = r.attenuation * r.spatialBlend + (1.0f - r.spatialBlend);
        }
        benchmark::DoNotOptimize(records.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSourceBenchCount);
}
BENCHMARK(PlainLoopOfTheSameArithmetic);
}

ZOLVA_ENGINE_BENCHMARK_MAIN()
