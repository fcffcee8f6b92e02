// Steady playback allocates nothing on the audio threads: a video track's tap feeds its sample
// provider on a decoding thread of the test's while a mixer thread mixes the provider's channel
// through the kit. Each thread counts its own allocations (the memory manager's per-thread
// counter sees every new and every container growth) from the first call after its warm-up.

#include "Modules/Audio/Public/AudioSampleProviderChannel.h"
#include "Modules/Audio/Public/Tests/AudioTestSupport.h"
#include "Modules/Video/Public/VideoAudioTaps.h"
#include "Platform/AVFoundation/Tests/EncodedMovieFixture.h"
#include "Runtime/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace
{
    struct TapAllocationPlayback : VideoAudioTapClient
    {
        uint32_t providerId = 0;
        bool IsAudioTrackEnabled(uint16_t track) const override { return track == 0; }
        bool HasAudioTrackSampleOutput(uint16_t) const override { return true; }
        bool PrepareAudioTrackOutput(uint16_t, uint16_t channels, uint32_t rate) override
        {
            providerId = AudioSampleProvider::Create(channels, rate);
            return providerId != 0;
        }
        uint32_t GetAudioTrackSampleProviderId(uint16_t) const override { return providerId; }
        void DiscardQueuedAudio() override
        {
            AudioSampleProviderRef provider;
            if (AudioSampleProvider::Acquire(providerId, provider))
                provider->DiscardQueuedFrames();
        }
    };

    class VideoTapAllocationTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            AudioTestsStartObjectLayer();
            FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
            AudioSampleProvider::DestroyRegistry();
            m_Manager = MakeCurrentAudioTestManager(m_Saved, 256);
            m_Movie = ::testing::TempDir() + "video-tap-allocations.mp4";
        }
        void TearDown() override
        {
            m_Manager->CloseFMOD();
            SetManagerInContext(ManagerContext::kAudioManager, m_Saved);
            DestroySingleObject(m_Manager);
            AudioSampleProvider::DestroyRegistry();
            std::remove(m_Movie.c_str());
        }

        Object* m_Saved = nullptr;
        AudioManager* m_Manager = nullptr;
        std::string m_Movie;
    };
}

TEST_F(VideoTapAllocationTest, TheTapAndTheMixerAllocateNothingInSteadyPlayback)
{
    m_Manager->ApplySettings();
    FMOD::System* system = m_Manager->GetFMODSystem();
    ASSERT_NE(nullptr, system);
    encodedmovie::Options options;
    options.audioSeconds = 0.5;
    ASSERT_TRUE(encodedmovie::Write(m_Movie, options));
    std::string error;
    std::unique_ptr<avf::MediaAsset> asset = avf::MediaAsset::Open(avf::OpenFileByteSource(m_Movie), error);
    ASSERT_NE(nullptr, asset) << error;
    TapAllocationPlayback playback;
    VideoAudioTaps taps;
    ASSERT_TRUE(taps.ConfigureAudioOutput(*asset, playback));
    ASSERT_EQ(1, taps.GetNumAudioTracks());
    AudioSampleProviderChannel* channel = AudioSampleProviderChannel::Create(playback.providerId);
    ASSERT_NE(nullptr, channel);
    AudioSampleProviderRef provider;
    ASSERT_TRUE(AudioSampleProvider::Acquire(playback.providerId, provider));

    // The tap's own callbacks, as the decoder calls them: 1,024 stereo frames of a tone a call,
    // the first call of the clip without a time range.
    const avf::AudioTapCallbacks& callbacks = taps.GetTap(0)->GetCallbacks();
    void* storage = taps.GetTap(0)->GetStorage();
    constexpr uint32_t kFrames = avf::MediaAsset::kTapFrames;
    constexpr int kWarmCalls = 2, kSteadyCalls = 200;
    std::vector<float> left(kFrames), right(kFrames);
    for (uint32_t i = 0; i < kFrames; ++i)
    {
        left[i] = 0.5f * std::sin(2.0 * M_PI * 440.0 * i / 48000.0);
        right[i] = 0.5f * std::sin(2.0 * M_PI * 660.0 * i / 48000.0);
    }
    std::atomic<int> tapCalls{0};
    std::atomic<bool> tapDone{false};
    uint64_t tapAllocations = 0, mixerAllocations = 0;
    int mixedBlocks = 0;
    std::thread tapThread([&] {
        uint64_t before = 0;
        for (int call = 0; call < kWarmCalls + kSteadyCalls; ++call)
        {
            if (call == kWarmCalls)
                before = MemoryManager::GetThreadAllocationCount();
            // Leave room in the provider's second: an overflow would be reported (and logged).
            while (provider->GetQueuedFrameCount() + kFrames > provider->GetMaxFrameCount() / 2)
                std::this_thread::yield();
            avf::AudioTapBuffer buffers[2] = {{left.data(), kFrames * 4}, {right.data(), kFrames * 4}};
            uint32_t out = 0;
            callbacks.process(storage, kFrames, buffers, 2, call != 0, false, &out);
            tapCalls.fetch_add(1);
        }
        tapAllocations = MemoryManager::GetThreadAllocationCount() - before;
        tapDone.store(true);
    });
    std::thread mixerThread([&] {
        // Warm-up: the first blocks after the channel starts.
        while (tapCalls.load() < kWarmCalls)
            std::this_thread::yield();
        system->MixBlocks(4);
        const uint64_t before = MemoryManager::GetThreadAllocationCount();
        while (!tapDone.load() || provider->GetQueuedFrameCount() >= 256)
        {
            if (provider->GetQueuedFrameCount() < 256 && !tapDone.load())
            {
                std::this_thread::yield();
                continue;
            }
            system->MixBlocks(1);
            ++mixedBlocks;
        }
        mixerAllocations = MemoryManager::GetThreadAllocationCount() - before;
    });
    tapThread.join();
    mixerThread.join();
    EXPECT_EQ(0u, tapAllocations);
    EXPECT_EQ(0u, mixerAllocations);
    // The mixer took (nearly) everything the tap queued: the steady state was real playback.
    EXPECT_GE(mixedBlocks, kSteadyCalls * int(kFrames) / 256 - 8);
    AudioSampleProviderChannel::Release(channel);
    taps.Close();
}
