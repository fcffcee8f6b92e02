#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Modules/Audio/Public/SoundChannel.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"

#include <gtest/gtest.h>

namespace
{
    void AudioModuleTestEnsureObjectLayer()
    {
        static bool s_Done = false;
        if (s_Done)
            return;
        s_Done = true;
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
    }

    // The module made for one test and taken down after it, whatever the program had before.
    class AudioModuleTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            m_Previous = GetAudioInterface();
            SetAudioInterface(nullptr);
            m_SavedManager = GetManagerPtrFromContext(ManagerContext::kAudioManager);
            SetManagerInContext(ManagerContext::kAudioManager, nullptr);
        }
        void TearDown() override
        {
            AudioModule::Destroy();
            SetManagerInContext(ManagerContext::kAudioManager, m_SavedManager);
            SetAudioInterface(m_Previous);
        }
        IAudio* m_Previous = nullptr;
        Object* m_SavedManager = nullptr;
    };
}

TEST_F(AudioModuleTest, CreationPublishesTheInterfaceAndItsStepsDestructionClearsThem)
{
    EXPECT_EQ(nullptr, GetAudioInterface());
    AudioModule::Create();
    IAudio* audio = GetAudioInterface();
    ASSERT_NE(nullptr, audio);
    AudioModule::Create(); // once per run
    EXPECT_EQ(audio, GetAudioInterface());
    EXPECT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("PostLateUpdate", "UpdateAudio"));
    EXPECT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("FixedUpdate", "AudioFixedUpdate"));
    AudioModule::Destroy();
    EXPECT_EQ(nullptr, GetAudioInterface());
    EXPECT_FALSE(PlayerLoopStepTable::Get().RunNativeStep("PostLateUpdate", "UpdateAudio"));
    EXPECT_FALSE(PlayerLoopStepTable::Get().RunNativeStep("FixedUpdate", "AudioFixedUpdate"));
}

TEST_F(AudioModuleTest, WithoutManagersTheOperationsAnswerNeutrally)
{
    AudioModule::Create();
    IAudio& audio = *GetAudioInterface();
    EXPECT_TRUE(audio.IsAudioDisabled());
    EXPECT_EQ(0, audio.GetNumOutputDrivers());
    EXPECT_FALSE(audio.SelectOutputDevice(nullptr));
    audio.SetRequestedOutputDevice(nullptr);
    audio.SetPause(true);
    audio.SetApplicationPause(true);
    audio.FixedUpdate();
    audio.Update();
    audio.ApplyAudioSettings(0);
    audio.SetDSPBypass(nullptr, true);
    EXPECT_EQ(0u, audio.GetDSPClock());
    EXPECT_EQ(0, audio.GetDSPBufferLength());
    // The director's time base falls back to the default rate and buffer without a kit.
    EXPECT_EQ(48000u, audio.GetOutputSampleRate());
    EXPECT_EQ(1024u, audio.GetBufferSize());
}

TEST(AudioModuleTypes, AudioTypeFromThePathsExtension)
{
    struct Case
    {
        const char* path;
        int type;
        bool supported;
    };
    const Case cases[] = {
        {"music.ogg", 14, true},
        {"music.mp2", 13, false},
        {"music.mp3", 13, false},
        {"http://host/a/MUSIC.MP3", 13, false},
        {"http://host/a/music.mp3?id=4", 0, false}, // a query after the extension hides it
        {"sound.wav", 20, true},
        {"song.it", 10, true},
        {"song.xm", 21, true},
        {"song.s3m", 17, true},
        {"song.mod", 12, true},
        {"folder.ogg/noextension", 0, false},
        {"archive.flac", 0, false},
        {"", 0, false},
        {"trailingdot.", 0, false},
    };
    AudioModule module;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.type, AudioTypeFromPath(c.path));
        EXPECT_EQ(c.supported, module.IsAudioTypeSupported(c.path));
    }
    EXPECT_EQ(0, AudioTypeFromPath(nullptr));
}

TEST_F(AudioModuleTest, ForwardsToARunningManagerAndAnswersNeutrallyWhenAudioIsDisabled)
{
    AudioModuleTestEnsureObjectLayer();
    FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
    struct Case
    {
        const char* name;
        bool disabled;
    };
    for (const Case& c : {Case{"enabled", false}, Case{"disabled in the settings", true}})
    {
        SCOPED_TRACE(c.name);
        AudioManager* manager = CreateObjectFromCode<AudioManager>();
        manager->Reset();
        manager->SetDisableAudio(c.disabled);
        SetManagerInContext(ManagerContext::kAudioManager, manager);
        AudioModule::Create();
        IAudio& audio = *GetAudioInterface();
        LogCapture log;
        log.ForbidAll();
        audio.ApplyAudioSettings(0);
        EXPECT_EQ(c.disabled, manager->GetFMODSystem() == nullptr); // no kit is made when disabled
        EXPECT_EQ(c.disabled, audio.IsAudioDisabled());
        EXPECT_EQ(c.disabled ? 0 : 1, audio.GetNumOutputDrivers());
        EXPECT_EQ(c.disabled ? 0 : 1024, audio.GetDSPBufferLength());
        EXPECT_EQ(48000u, audio.GetOutputSampleRate());
        if (!c.disabled)
        {
            // The frame step mixes what is due and updates the sounds: a channel's deferred
            // seek is retried through it.
            ASSERT_EQ(FMOD_OK, manager->GetFMODSystem()->MixBlocks(2));
            EXPECT_EQ(2048u, audio.GetDSPClock());
            EXPECT_EQ(2048u, audio.GetSampleClock());
            SoundChannel channel = SoundChannel::Create(SoundHandle(), false);
            EXPECT_EQ(1u, manager->GetSoundManager()->GetChannelCount());
            channel->Stop();
        }
        else
        {
            EXPECT_EQ(0u, audio.GetDSPClock());
            EXPECT_EQ(nullptr, manager->GetSoundManager());
        }
        EXPECT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("PostLateUpdate", "UpdateAudio"));
        audio.SetPause(true);
        EXPECT_TRUE(manager->IsAudioPaused(false));
        audio.SetPause(false);
        AudioModule::Destroy();
        SetManagerInContext(ManagerContext::kAudioManager, nullptr);
        DestroySingleObject(manager);
    }
}
