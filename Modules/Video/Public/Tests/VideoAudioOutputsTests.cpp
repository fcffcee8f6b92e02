/*
 * Checks the path that a video's audio takes from per-channel float buffers into a sample
 * provider, and from there through a sound channel into the mix. The tap tests call the tap's
 * static functions directly on a storage and a stub client, which the fixture creates and
 * finalizes around each test. The table tests configure tracks first without an audio manager,
 * then against a manager placed in the manager context with its FMOD system running. Those last
 * tests share one start-up of the object layer per process, and each swaps the context's audio
 * manager and puts the former one back. A table of outputs has to go before the manager it played
 * through is closed, which the scopes and declaration order ensure.
 */
#include "Modules/Video/Public/VideoAudioOutputs.h"
#include "Modules/Video/Public/VideoAudioTap.h"

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSampleProviderChannel.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    // Stub for the client side of the tap: it accepts every format and has no provider of its own
    // to offer, so a test steers it through the enabled flag alone and reads back how often queued
    // audio was discarded.
    struct VideoTapTestClient : VideoAudioTapClient
    {
        bool enabled = true;
        int discards = 0;
        bool IsAudioTrackEnabled(uint16_t) const override { return enabled; }
        bool HasAudioTrackSampleOutput(uint16_t) const override { return true; }
        bool PrepareAudioTrackOutput(uint16_t, uint16_t, uint32_t) override { return true; }
        uint32_t GetAudioTrackSampleProviderId(uint16_t) const override { return 0; }
        void DiscardQueuedAudio() override { ++discards; }
    };

    // Two channel buffers of `frames` frames: left = f, right = -f - 0.5.
    struct VideoTapTestBuffers
    {
        // These vectors own the samples; the list only points into them, so they must not be
        // resized while a tap call uses the list.
        std::vector<float> left, right;
        VideoAudioTapBuffer list[2];
        explicit VideoTapTestBuffers(uint32_t frames) : left(frames), right(frames)
        {
            for (uint32_t f = 0; f < frames; ++f)
            {
                // The two channels share no value, so a swapped channel or shifted frame shows up:
                // frame 3 holds 3 on the left and -3.5 on the right.
                left[f] = (float)f;
                right[f] = -(float)f - 0.5f;
            }
            Reset();
        }
        // Fills in the pointers and byte sizes again, because a tap call that takes the audio sets
        // the sizes to 0. The samples stay as they are. For 1024 frames each size is 1024 * 4 =
        // 4096 bytes.
        void Reset()
        {
            list[0] = {left.data(), (uint32_t)(left.size() * sizeof(float))};
            list[1] = {right.data(), (uint32_t)(right.size() * sizeof(float))};
        }
    };

    // Gives each test a fresh storage holding a stereo 48000 Hz provider that starts with nothing
    // queued.
    class VideoAudioTapTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Storage = VideoAudioTap::TapInit(&m_Client);
            const uint32_t id = AudioSampleProvider::Create(2, 48000);
            // The provider is put straight into the storage, as the stub client reports provider
            // id 0. If this assertion fails, the test body is skipped but TearDown still finalizes
            // the storage.
            ASSERT_TRUE(AudioSampleProvider::Acquire(id, m_Storage->provider));
            m_Provider = m_Storage->provider.Get();
        }
        void TearDown() override { VideoAudioTap::TapFinalize(m_Storage); }

        // Declared in the fixture so that it outlives the storage, which keeps a pointer to it
        // until TearDown.
        VideoTapTestClient m_Client;
        VideoAudioTap::TapStorage* m_Storage = nullptr;
        // Borrowed from the storage's provider for reading queue counts; not to be used once the
        // storage is finalized.
        AudioSampleProvider* m_Provider = nullptr;
    };
}

TEST_F(VideoAudioTapTest, StereoCallsInterleaveAndQueueEveryFrame)
{
    EXPECT_EQ(&m_Client, m_Storage->client);
    EXPECT_EQ(0u, m_Storage->trackIndex);
    EXPECT_FALSE(m_Storage->stopped);
    VideoAudioTap::TapPrepare(m_Storage, 1024, 2);
    // Room is counted in samples, not frames: 1024 frames * 2 channels = 2048.
    ASSERT_EQ(2048u, m_Storage->interleave.size());
    VideoTapTestBuffers buffers(1024);
    // Starts at a value other than 0, so the check below proves that the call wrote it.
    uint32_t output = 99;
    EXPECT_EQ(1024u, VideoAudioTap::TapProcess(m_Storage, 1024, buffers.list, 2, true, true, false, &output));
    EXPECT_EQ(0u, output);
    // A size of 0 in both buffers is how the tap shows that it has taken the audio.
    EXPECT_EQ(0u, buffers.list[0].byteSize);
    EXPECT_EQ(0u, buffers.list[1].byteSize);
    EXPECT_EQ(1024u, m_Provider->GetQueuedFrameCount());
    for (uint32_t f = 0; f < 1024; ++f)
    {
        // Interleaved order: frame f has its left sample at f * 2 and its right one at f * 2 + 1.
        ASSERT_EQ((float)f, m_Storage->interleave[f * 2]);
        ASSERT_EQ(-(float)f - 0.5f, m_Storage->interleave[f * 2 + 1]);
    }
    // Without this the second call would be handed buffers of size 0 left by the first.
    buffers.Reset();
    EXPECT_EQ(1024u, VideoAudioTap::TapProcess(m_Storage, 1024, buffers.list, 2, true, true, false, &output));
    EXPECT_EQ(2048u, m_Provider->GetQueuedFrameCount()); // 4,096 samples over two calls
}

// The frame count is cut to what the interleave buffer holds: at the limit and one past it.
TEST_F(VideoAudioTapTest, FramesAreLimitedToThePreparedSize)
{
    VideoAudioTap::TapPrepare(m_Storage, 512, 2);
    // Pairs of frames offered and frames expected: 513 offered against room for 512 gives 512.
    const uint32_t cases[][2] = {{511, 511}, {512, 512}, {513, 512}, {1024, 512}};
    for (const auto& c : cases)
    {
        VideoTapTestBuffers buffers(c[0]);
        // Nothing drains the provider, so the queue grows over the cases (0, 511, 1023, 1535
        // before each call) and only the difference is compared.
        const uint32_t before = m_Provider->GetQueuedFrameCount();
        // The last argument is null here: the output count is optional.
        EXPECT_EQ(c[1], VideoAudioTap::TapProcess(m_Storage, c[0], buffers.list, 2, true, true, false, nullptr)) << c[0];
        EXPECT_EQ(before + c[1], m_Provider->GetQueuedFrameCount());
    }
}

// Three outcomes are told apart. A jump in time takes the buffers and discards what was queued; a
// stopped or disabled track takes the buffers without discarding; a failed source leaves the
// buffers untouched.
TEST_F(VideoAudioTapTest, JumpsDiscardStopAndDisableQueueNothing)
{
    VideoAudioTap::TapPrepare(m_Storage, 256, 2);
    struct Case
    {
        const char* name;
        bool sourceOk, valid, empty, stopped, enabled;
        int discards;
        bool buffersTaken;
    };
    const Case cases[] = {
        {"invalid time range", true, false, false, false, true, 1, true},
        {"empty time range", true, true, true, false, true, 1, true},
        {"stopped", true, true, false, true, true, 0, true},
        {"track disabled", true, true, false, false, false, 0, true},
        {"no source audio", false, true, false, false, true, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Client and storage are shared by all cases, so the count and both switches are set anew
        // each time.
        m_Client.discards = 0;
        m_Client.enabled = c.enabled;
        m_Storage->stopped = c.stopped;
        VideoTapTestBuffers buffers(256);
        uint32_t output = 7;
        EXPECT_EQ(0u, VideoAudioTap::TapProcess(m_Storage, 256, buffers.list, 2, c.sourceOk, c.valid, c.empty, &output));
        EXPECT_EQ(0u, output);
        EXPECT_EQ(0u, m_Provider->GetQueuedFrameCount());
        EXPECT_EQ(c.discards, m_Client.discards);
        // When the source fails, the size stays at 256 * 4 = 1024 bytes; in the other cases it is
        // 0.
        EXPECT_EQ(c.buffersTaken ? 0u : 256u * sizeof(float), buffers.list[0].byteSize);
    }
}

// A table of two tracks without an audio manager: no channel can be made.
TEST(VideoAudioTrackOutputs, TrackQueriesAndConfigurationWithoutAKit)
{
    VideoAudioTrackOutputs outputs;
    outputs.Resize(2);
    outputs.SetTrackOutput(1, VideoAudioTrackOutputs::kOutputAudioSource, 123456);
    EXPECT_TRUE(outputs.TrackAcceptsOutput(0));
    EXPECT_FALSE(outputs.TrackAcceptsOutput(1)); // its source does not resolve
    EXPECT_FALSE(outputs.TrackAcceptsOutput(2));
    // Enabled is a separate question from accepting output: track 1 is enabled although its source
    // does not resolve.
    EXPECT_TRUE(outputs.IsAudioTrackEnabled(1));
    // Index 2 is one past the two tracks; it is answered with false or 0, not treated as an error.
    EXPECT_FALSE(outputs.IsAudioTrackEnabled(2));
    EXPECT_EQ(0u, outputs.GetTrackProviderId(0));
    EXPECT_EQ(0u, outputs.GetTrackProviderId(2));

    // Zero channels or a zero sample rate counts as success, because there is no audio to route.
    EXPECT_TRUE(outputs.ConfigureTrack(0, 0, 48000));
    EXPECT_TRUE(outputs.ConfigureTrack(0, 2, 0));
    EXPECT_TRUE(outputs.ConfigureTrack(5, 0, 0)); // nothing to do, whatever the index
    // With a real format the index does matter, and 5 is outside the table.
    EXPECT_FALSE(outputs.ConfigureTrack(5, 2, 48000));
    outputs.SetTrackEnabled(0, false);
    EXPECT_FALSE(outputs.IsAudioTrackEnabled(0));
    // Without an audio manager this would fail for an enabled track too; the test with a running
    // kit further down separates the two causes.
    EXPECT_FALSE(outputs.ConfigureTrack(0, 2, 48000));
    EXPECT_EQ(0u, outputs.GetTrackProviderId(0));
}

namespace
{
    void VideoOutputsTestEnsureObjectLayer()
    {
        // Lives as long as the process, so the start-up below runs once however many tests ask for
        // it.
        static bool s_Done = false;
        if (s_Done)
            return;
        s_Done = true;
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
    }
}

// With the kit running, a direct track gets a provider and a channel reading it; a flush marks
// what is queued for discarding; the table lets go of both when it goes.
TEST(VideoAudioTrackOutputs, DirectTrackGetsAProviderAndAChannel)
{
    VideoOutputsTestEnsureObjectLayer();
    FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
    Object* saved = GetManagerPtrFromContext(ManagerContext::kAudioManager);
    AudioManager* manager = CreateObjectFromCode<AudioManager>();
    manager->Reset();
    // Set before ApplySettings, after which the FMOD system is expected to exist; the 256-frame
    // block is what the mixing below relies on.
    manager->SetDSPBufferSize(256);
    SetManagerInContext(ManagerContext::kAudioManager, manager);
    manager->ApplySettings();
    ASSERT_NE(nullptr, manager->GetFMODSystem());
    // The live count covers the whole process, so the test compares against its value at the
    // start.
    const size_t liveBefore = AudioSampleProviderChannel::GetLiveChannelCount();
    {
        // The inner scope destroys the table while the FMOD system is still open, so the live
        // count can be checked before closing.
        VideoAudioTrackOutputs outputs;
        outputs.Resize(2);
        outputs.SetProvidersConsume(false);
        ASSERT_TRUE(outputs.ConfigureTrack(1, 2, 44100));
        const uint32_t id = outputs.GetTrackProviderId(1);
        EXPECT_NE(0u, id);
        EXPECT_EQ(0u, outputs.GetTrackProviderId(0));
        const VideoAudioTrackOutputs::Entry* entry = outputs.GetEntry(1);
        ASSERT_NE(nullptr, entry);
        EXPECT_TRUE(entry->direct);
        ASSERT_NE(nullptr, entry->channel);
        EXPECT_EQ(entry->provider.Get(), entry->channel->GetSampleProvider());
        EXPECT_EQ(44100u, entry->provider->GetSampleRate());
        EXPECT_EQ(liveBefore + 1, AudioSampleProviderChannel::GetLiveChannelCount());

        std::vector<float> samples(2 * 300, 0.25f);
        entry->provider->QueueSampleFrames(samples.data(), 300);
        // One block is mixed from the 300 queued frames, yet all 300 remain, because consuming was
        // switched off above.
        manager->GetFMODSystem()->MixBlocks(1);
        EXPECT_EQ(300u, entry->provider->GetQueuedFrameCount()); // the owner's value: not consuming
        outputs.Flush();
        // The flush removes nothing itself: the 300 frames stay queued and are counted as pending
        // until a consuming mix passes over them.
        EXPECT_EQ(300, entry->provider->GetPendingDiscardFrames());
        outputs.SetProvidersConsume(true);
        // Now that consuming is on, two blocks bring both the queue and the pending count from 300
        // to 0.
        manager->GetFMODSystem()->MixBlocks(2);
        EXPECT_EQ(0u, entry->provider->GetQueuedFrameCount());
        EXPECT_EQ(0, entry->provider->GetPendingDiscardFrames());
    }
    EXPECT_EQ(liveBefore, AudioSampleProviderChannel::GetLiveChannelCount());
    manager->CloseFMOD();
    // The former manager goes back into the context before this one is destroyed, so the context
    // never points at a destroyed object.
    SetManagerInContext(ManagerContext::kAudioManager, saved);
    DestroySingleObject(manager);
}

namespace
{
    // The context's audio manager replaced by one with its kit started (256-frame blocks) for
    // the test, and put back with the kit closed at its end.
    struct VideoOutputsTestKit
    {
        Object* saved = nullptr;
        AudioManager* manager = nullptr;
        VideoOutputsTestKit()
        {
            VideoOutputsTestEnsureObjectLayer();
            FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
            saved = GetManagerPtrFromContext(ManagerContext::kAudioManager);
            manager = CreateObjectFromCode<AudioManager>();
            manager->Reset();
            manager->SetDSPBufferSize(256);
            SetManagerInContext(ManagerContext::kAudioManager, manager);
            manager->ApplySettings();
        }
        // Also runs when a failed assertion leaves the test early. Tests declare the kit first, so
        // tables declared after it are destroyed before the system closes.
        ~VideoOutputsTestKit()
        {
            manager->CloseFMOD();
            SetManagerInContext(ManagerContext::kAudioManager, saved);
            DestroySingleObject(manager);
        }
        // One block of the stereo mix.
        std::vector<float> Mix()
        {
            // Filled with -7, a value no test expects, so samples the mix did not write stand out.
            std::vector<float> out(256 * 2, -7.0f);
            // EXPECT, since gtest's ASSERT macros cannot be used in a function that returns a
            // value.
            EXPECT_EQ(FMOD_OK, manager->GetFMODSystem()->MixBlocks(1, out.data()));
            return out;
        }
    };
}

// A disabled track fails where the same track enabled, with the kit running, is configured.
TEST(VideoAudioTrackOutputs, ADisabledTrackFailsWhereAnEnabledOneIsConfigured)
{
    VideoOutputsTestKit kit;
    ASSERT_NE(nullptr, kit.manager->GetFMODSystem());
    const size_t liveBefore = AudioSampleProviderChannel::GetLiveChannelCount();
    VideoAudioTrackOutputs outputs;
    outputs.Resize(2);
    outputs.SetTrackEnabled(1, false);
    // Track 0 is the control: the same call succeeds here, so the failure on track 1 comes from
    // its being disabled.
    EXPECT_TRUE(outputs.ConfigureTrack(0, 2, 48000));
    EXPECT_FALSE(outputs.ConfigureTrack(1, 2, 48000));
    EXPECT_NE(0u, outputs.GetTrackProviderId(0));
    EXPECT_EQ(0u, outputs.GetTrackProviderId(1));
    EXPECT_EQ(nullptr, outputs.GetEntry(1)->channel);
    EXPECT_EQ(liveBefore + 1, AudioSampleProviderChannel::GetLiveChannelCount()) << "nothing made for the disabled track";
}

// A track sent to an AudioSource plays through the source's groups with the source's pitch,
// volume and mute, and follows later changes of the source.
TEST(VideoAudioTrackOutputs, AnAudioSourceTrackFollowsTheSourcesPitchVolumeAndMute)
{
    VideoOutputsTestKit kit;
    ASSERT_NE(nullptr, kit.manager->GetFMODSystem());
    GameObject* go = CreateObjectFromCode<GameObject>();
    go->AddComponentInternal(CreateObjectFromCode<Transform>());
    AudioSource* source = CreateObjectFromCode<AudioSource>();
    source->Reset();
    // Set before activation, so that activating the object does not start playback by itself.
    source->SetPlayOnAwake(false);
    go->AddComponentInternal(source);
    go->Activate();
    // Pitch and volume are set before the track is configured, so the first step below can check
    // that a new channel adopts them.
    source->SetPitch(2.0f);
    source->SetVolume(0.5f);
    {
        // The table ends before the source does, which lets the test watch the source drop a
        // channel that has gone.
        VideoAudioTrackOutputs outputs;
        outputs.Resize(1);
        outputs.SetTrackOutput(0, VideoAudioTrackOutputs::kOutputAudioSource, source->GetInstanceID());
        ASSERT_TRUE(outputs.ConfigureTrack(0, 2, 48000));
        const VideoAudioTrackOutputs::Entry* entry = outputs.GetEntry(0);
        ASSERT_NE(nullptr, entry->channel);
        SoundChannelInstance* instance = entry->channel->GetSoundChannel().Get();
        ASSERT_NE(nullptr, instance);
        FMOD::Channel* channel = instance->GetFMODChannel();
        ASSERT_EQ(1u, source->GetExtraChannels().size());
        FMOD::ChannelGroup* group = nullptr;
        ASSERT_EQ(FMOD_OK, channel->getChannelGroup(&group));
        EXPECT_EQ(source->GetDryGroup(), group);

        struct Step { float pitch, volume; bool mute; };
        // The first step repeats the values already set; the later ones change all three settings
        // at once.
        const Step steps[] = {{2.0f, 0.5f, false}, {1.5f, 0.25f, true}, {0.5f, 1.0f, false}};
        bool first = true;
        for (const Step& step : steps)
        {
            SCOPED_TRACE(step.pitch);
            // The first step skips the setters and the update, so it tests what configuring alone
            // applied.
            if (!first)
            {
                source->SetPitch(step.pitch);
                source->SetVolume(step.volume);
                source->SetMute(step.mute);
                // The new settings are expected on the channel after the source's update.
                source->Update();
            }
            first = false;
            float frequency = 0.0f, volume = 0.0f;
            // Starts as the opposite of the expected value, so the check passes only if getMute
            // wrote it.
            bool mute = !step.mute;
            ASSERT_EQ(FMOD_OK, channel->getFrequency(&frequency));
            ASSERT_EQ(FMOD_OK, channel->getVolume(&volume));
            ASSERT_EQ(FMOD_OK, channel->getMute(&mute));
            // Pitch scales the track's own rate: 2.0 gives 96000 Hz, 1.5 gives 72000 and 0.5 gives
            // 24000.
            EXPECT_FLOAT_EQ(step.pitch * 48000.0f, frequency);
            EXPECT_FLOAT_EQ(step.volume, volume);
            EXPECT_EQ(step.mute, mute);
            // Heard: 0.25 at the source's volume, or nothing while it is muted (more is queued
            // than two blocks take, so that no gap fades the second block).
            std::vector<float> samples(2 * 1024, 0.25f);
            entry->provider->QueueSampleFrames(samples.data(), 1024);
            // This block is thrown away, so whatever it still carries over from the previous step
            // is not compared.
            kit.Mix();
            // Expected samples in the three steps: 0.25 * 0.5 = 0.125, then 0 while muted, then
            // 0.25 * 1.0 = 0.25.
            const std::vector<float> out = kit.Mix();
            for (size_t i = 0; i < out.size(); ++i)
                ASSERT_NEAR(step.mute ? 0.0f : 0.25f * step.volume, out[i], 1e-6f) << i;
        }

        // The source's groups go with its manager and come back with its next Play (nothing to
        // play here): its next update routes the track into them again.
        go->Deactivate(0);
        go->Activate();
        source->Play(0.0);
        // Checked first, because two null groups would compare equal below and prove nothing.
        ASSERT_NE(nullptr, source->GetDryGroup());
        source->Update();
        ASSERT_EQ(FMOD_OK, channel->getChannelGroup(&group));
        EXPECT_EQ(source->GetDryGroup(), group);
    }
    // The source may still list the channel at this point; its next update is what clears the
    // entry.
    EXPECT_TRUE(source->GetExtraChannels().size() <= 1);
    source->Update();
    EXPECT_TRUE(source->GetExtraChannels().empty()) << "the table let go of its channel";
    go->Deactivate(0);
    // The components are copied to a list first, so that destroying them does not disturb a walk
    // over the object's own list.
    std::vector<Object*> components;
    for (size_t c = 0; c < go->GetComponentCount(); ++c)
        components.push_back(go->GetComponentAtIndex(c));
    for (Object* component : components)
    {
        // A transform is detached before it is destroyed; other components need no such step here.
        if (Transform* t = dynamic_zolva_cast<Transform>(component))
            DetachTransformForDestroy(*t);
        DestroySingleObject(component);
    }
    // The game object goes last, after all its components.
    DestroySingleObject(go);
}
