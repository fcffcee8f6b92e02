#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Tests/AudioTestSupport.h"
#include "Modules/Audio/Public/AudioSampleProviderChannel.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    FMOD_RESULT ProviderChannelTestSilentRead(FMOD_DSP_STATE*, float*, float* out, unsigned int length, int, int channels)
    {
        std::memset(out, 0, sizeof(float) * length * (size_t)channels);
        return FMOD_OK;
    }

    class AudioSampleProviderChannelTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            AudioTestsStartObjectLayer();
            FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
            AudioSampleProvider::DestroyRegistry();
            m_Manager = MakeCurrentAudioTestManager(m_Saved, 256);
        }
        void TearDown() override
        {
            for (FMOD::DSP* dsp : m_Fillers)
                dsp->release();
            m_Manager->CloseFMOD();
            SetManagerInContext(ManagerContext::kAudioManager, m_Saved);
            DestroySingleObject(m_Manager);
            AudioSampleProvider::DestroyRegistry();
        }

        // Plays paused DSPs until the kit has no free channel left.
        void TakeEveryChannel()
        {
            FMOD::System* system = m_Manager->GetFMODSystem();
            FMOD_DSP_DESCRIPTION desc;
            std::memset(&desc, 0, sizeof(desc));
            desc.read = &ProviderChannelTestSilentRead;
            for (int i = 0; i < 1024; ++i)
            {
                FMOD::DSP* dsp = nullptr;
                ASSERT_EQ(FMOD_OK, system->createDSP(&desc, &dsp));
                m_Fillers.push_back(dsp);
                FMOD::Channel* channel = nullptr;
                if (system->playDSP(FMOD_CHANNEL_FREE, dsp, true, &channel) != FMOD_OK)
                    return;
            }
            FAIL() << "the kit never ran out of channels";
        }

        Object* m_Saved = nullptr;
        AudioManager* m_Manager = nullptr;
        std::vector<FMOD::DSP*> m_Fillers;
    };
}

// The channel's DSP pulls the provider on the mixer: each mixed block takes a block of frames.
TEST_F(AudioSampleProviderChannelTest, MixingPullsTheProvider)
{
    m_Manager->ApplySettings();
    ASSERT_NE(nullptr, m_Manager->GetFMODSystem());
    const uint32_t id = AudioSampleProvider::Create(2, 48000);
    AudioSampleProviderRef provider;
    ASSERT_TRUE(AudioSampleProvider::Acquire(id, provider));
    EXPECT_FALSE(provider->GetSilencePadding());

    const size_t before = AudioSampleProviderChannel::GetLiveChannelCount();
    AudioSampleProviderChannel* channel = AudioSampleProviderChannel::Create(id);
    ASSERT_NE(nullptr, channel);
    EXPECT_EQ(before + 1, AudioSampleProviderChannel::GetLiveChannelCount());
    EXPECT_TRUE(provider->GetSilencePadding());
    EXPECT_TRUE(provider->IsFadedOut());
    EXPECT_NE(nullptr, channel->GetDSP());
    ASSERT_TRUE(channel->GetSoundChannel().IsValid());
    EXPECT_FALSE(channel->GetSoundChannel()->m_Paused);
    EXPECT_EQ(provider.Get(), channel->GetSampleProvider());
    EXPECT_EQ(3, provider->GetRefCount()); // registry, this test, the channel

    std::vector<float> samples(2 * 4000, 0.5f);
    ASSERT_EQ(4000u, provider->QueueSampleFrames(samples.data(), 4000));
    ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks(2));
    EXPECT_EQ(4000u - (2 * 256u - 64u), provider->GetQueuedFrameCount()); // the first 64 frames are silence

    const uint32_t releasedBefore = AudioSampleProviderChannel::GetReleasedDspCount();
    AudioSampleProviderChannel::Release(channel);
    EXPECT_EQ(releasedBefore + 1, AudioSampleProviderChannel::GetReleasedDspCount());
    EXPECT_EQ(before, AudioSampleProviderChannel::GetLiveChannelCount());
    EXPECT_EQ(2, provider->GetRefCount());
    ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks(1));
    EXPECT_EQ(4000u - (2 * 256u - 64u), provider->GetQueuedFrameCount()); // the first 64 frames are silence
}

TEST_F(AudioSampleProviderChannelTest, UnknownProviderOrDisabledAudioMakesNoChannel)
{
    m_Manager->ApplySettings();
    const size_t before = AudioSampleProviderChannel::GetLiveChannelCount();
    EXPECT_EQ(nullptr, AudioSampleProviderChannel::Create(4242));
    EXPECT_EQ(before, AudioSampleProviderChannel::GetLiveChannelCount());

    const uint32_t id = AudioSampleProvider::Create(1, 22050);
    m_Manager->SetDisableAudio(true);
    EXPECT_EQ(nullptr, AudioSampleProviderChannel::Create(id));
    m_Manager->SetDisableAudio(false);
    AudioSampleProviderRef provider;
    ASSERT_TRUE(AudioSampleProvider::Acquire(id, provider));
    EXPECT_FALSE(provider->GetSilencePadding());
    EXPECT_EQ(2, provider->GetRefCount());
}

// With every kit channel taken the DSP cannot play: the failure is logged, the DSP released
// once, the provider reference dropped, and no channel is returned.
TEST_F(AudioSampleProviderChannelTest, ADspThatCannotPlayIsReleasedOnce)
{
    m_Manager->ApplySettings();
    ASSERT_NE(nullptr, m_Manager->GetFMODSystem());
    TakeEveryChannel();
    const uint32_t id = AudioSampleProvider::Create(2, 48000);
    const uint32_t releasedBefore = AudioSampleProviderChannel::GetReleasedDspCount();
    const size_t liveBefore = AudioSampleProviderChannel::GetLiveChannelCount();
    LogCapture log;
    log.Expect(kLogTypeError, std::string("Modules/Audio/Public/AudioSampleProviderChannel(151) : Error executing "
                                          "system->playDSP(FMOD_CHANNEL_FREE, customDsp, true, &customChannel) (") +
                                  FMOD_ErrorString(FMOD_ERR_CHANNEL_ALLOC) + ")");
    EXPECT_EQ(nullptr, AudioSampleProviderChannel::Create(id));
    log.Verify();
    EXPECT_EQ(releasedBefore + 1, AudioSampleProviderChannel::GetReleasedDspCount());
    EXPECT_EQ(liveBefore, AudioSampleProviderChannel::GetLiveChannelCount());
    AudioSampleProviderRef provider;
    ASSERT_TRUE(AudioSampleProvider::Acquire(id, provider));
    EXPECT_EQ(2, provider->GetRefCount());
}

// Before the kit closes the channels let go of their sound channels; the DSP stays the
// channel's until it is released.
TEST_F(AudioSampleProviderChannelTest, ClosingTheKitDetachesSoundChannels)
{
    m_Manager->ApplySettings();
    const uint32_t id = AudioSampleProvider::Create(2, 48000);
    AudioSampleProviderChannel* channel = AudioSampleProviderChannel::Create(id);
    ASSERT_NE(nullptr, channel);
    AudioSampleProviderChannel::DetachAllSoundChannels();
    EXPECT_FALSE(channel->GetSoundChannel().IsValid());
    EXPECT_NE(nullptr, channel->GetDSP());
    const uint32_t releasedBefore = AudioSampleProviderChannel::GetReleasedDspCount();
    AudioSampleProviderChannel::Release(channel);
    EXPECT_EQ(releasedBefore + 1, AudioSampleProviderChannel::GetReleasedDspCount());
}
