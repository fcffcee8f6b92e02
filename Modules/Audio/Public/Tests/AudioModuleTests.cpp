/*
 * Exercises the audio module from the outside: what it publishes when created and destroyed, how
 * its interface answers with no manager, a running one or a disabled one, how a path's extension
 * becomes an audio type, and when a download becomes a clip. The tests work on program-wide state,
 * namely the audio interface pointer, the audio manager slot in the manager context and the player
 * loop step table. The fixture therefore empties the first two before a test and restores them
 * afterwards. Tests that make a manager put it in the slot before creating the module, and destroy
 * the module before the manager goes.
 */
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioDownloadStream.h"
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

#include "Modules/Audio/Public/Tests/AudioTestSupport.h"

#include <gtest/gtest.h>

namespace
{
    // The module made for one test and taken down after it, whatever the program had before.
    class AudioModuleTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            // Both globals are remembered and then nulled, so a test starts with no module and no
            // manager even if the program already had them.
            m_Previous = GetAudioInterface();
            SetAudioInterface(nullptr);
            m_SavedManager = GetManagerPtrFromContext(ManagerContext::kAudioManager);
            SetManagerInContext(ManagerContext::kAudioManager, nullptr);
        }
        void TearDown() override
        {
            // Runs even when the test body has already destroyed the module, so a repeated Destroy
            // has to be harmless. Destruction leaves the interface null, which is why the saved
            // pointer is put back only after it.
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
    // The same pointer after a second Create shows that the live module was kept and not replaced.
    EXPECT_EQ(audio, GetAudioInterface());
    EXPECT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("PostLateUpdate", "UpdateAudio"));
    EXPECT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("FixedUpdate", "AudioFixedUpdate"));
    AudioModule::Destroy();
    EXPECT_EQ(nullptr, GetAudioInterface());
    // RunNativeStep's result tells whether a step is registered under that name, so false here
    // means destruction withdrew both steps.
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
    // The calls without an expectation pass simply by returning: with the manager slot empty they
    // must do nothing.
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
    // Differs from GetDSPBufferLength above, which gives 0 in the same state; callers of this one
    // get a usable size even with no manager.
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
    // Having a type and being supported are separate answers: mp2 and mp3 both map to 13 yet are
    // refused. Matching ignores case, and only a dot in the last path segment counts, so
    // "folder.ogg/noextension" gives 0.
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
    // The managers below are created from code as objects, so the object layer has to be up first.
    AudioTestsStartObjectLayer();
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
        // Set before ApplyAudioSettings, because that call decides whether an FMOD system is made.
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
            // Two mixed blocks of 1024 samples each move the clock to 2 * 1024 = 2048.
            EXPECT_EQ(2048u, audio.GetDSPClock());
            EXPECT_EQ(2048u, audio.GetSampleClock());
            SoundChannel channel = SoundChannel::Create(SoundHandle(), false);
            // A channel made with an empty sound handle is still counted by the sound manager.
            EXPECT_EQ(1u, manager->GetSoundManager()->GetChannelCount());
            channel->Stop();
        }
        else
        {
            EXPECT_EQ(0u, audio.GetDSPClock());
            EXPECT_EQ(nullptr, manager->GetSoundManager());
        }
        // True in both cases, since the step belongs to the module and is registered even when
        // audio is disabled.
        EXPECT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("PostLateUpdate", "UpdateAudio"));
        audio.SetPause(true);
        EXPECT_TRUE(manager->IsAudioPaused(false));
        audio.SetPause(false);
        AudioModule::Destroy();
        // The slot is cleared before the manager is destroyed, so the context never holds a
        // dangling pointer.
        SetManagerInContext(ManagerContext::kAudioManager, nullptr);
        DestroySingleObject(manager);
    }
}

namespace
{
    // A download of `size` bytes of which `downloaded` have arrived.
    class AudioModuleTestDownload : public AudioDownloadStream
    {
    public:
        // Ready, though by default only 10 of 1000 bytes have arrived, which is the state that
        // makes a new clip wait for the rest.
        bool IsReady() override { return true; }
        void Lock() override {}
        void Unlock() override {}
        uint32_t GetSize() override { return size; }
        uint32_t GetDownloadedBytes() override { return downloaded; }
        const uint8_t* GetData() override { return nullptr; }
        // References are only counted and nothing is deleted, because the download lives on the
        // test's stack. The count starts at 1 for the test itself and reads 2 while a clip holds
        // the stream.
        void Retain() override { ++references; }
        void Release() override { --references; }
        uint32_t size = 1000;
        uint32_t downloaded = 10;
        int references = 1;
    };

    // Counts the existing AudioClip objects, so a clip left over from a refused creation shows up
    // as a difference.
    size_t AudioModuleTestClipCount()
    {
        dynamic_array<Object*> clips;
        FindObjectsOfType(TypeOf<AudioClip>(), clips);
        return clips.size();
    }
}

TEST_F(AudioModuleTest, ClipsFromADownloadNeedAKnownTypeAndWholeTrackerFiles)
{
    AudioTestsStartObjectLayer();
    FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
    AudioManager* manager = CreateObjectFromCode<AudioManager>();
    manager->Reset();
    SetManagerInContext(ManagerContext::kAudioManager, manager);
    manager->ApplySettings();
    AudioModule::Create();
    IAudio& audio = *GetAudioInterface();
    const char* const kTypeError = "Unable to determine the audio type from the URL (%s) . Please specify the type.";
    const char* const kTrackerError =
        "Tracker files (XM/IT/MOD/S3M) cannot be streamed in realtime but must be fully downloaded before they can play.";
    struct Case
    {
        const char* url;
        bool streaming;
        int type;
        const char* error; // null: a clip is made
        int expectedType;
    };
    // A nonzero type overrides the extension: "song.wav" given type 10, the value ".it" maps to,
    // is refused as a streamed tracker file. With type 0 the URL decides, and a query hides its
    // extension. Tracker files pass when not streamed. The expected type is not read in rows with
    // an error.
    const Case cases[] = {
        {"http://host/clip", false, 0, kTypeError, 0},
        {"http://host/music.ogg?id=4", true, 0, kTypeError, 0},
        {"http://host/clip", false, 14, nullptr, 14}, // a type given needs no extension
        {"http://host/SONG.XM", true, 0, kTrackerError, 0},
        {"http://host/song.mod", true, 0, kTrackerError, 0},
        {"http://host/song.wav", true, 10, kTrackerError, 0},
        {"http://host/song.xm", false, 0, nullptr, 21},
        {"http://host/song.s3m", false, 0, nullptr, 17},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        AudioModuleTestDownload download;
        const size_t before = AudioModuleTestClipCount();
        LogCapture log;
        if (c.error)
        {
            char text[512];
            std::snprintf(text, sizeof(text), c.error, c.url);
            // Comparing pointers is enough, as the rows store these same two constants. Only the
            // type error has a %s to fill with the URL.
            log.Expect(kLogTypeError, c.error == kTypeError ? std::string(text) : std::string(c.error));
        }
        log.ForbidUnexpected();
        AudioClip* clip = audio.CreateAudioClipFromStream(&download, c.url, c.streaming, false, c.type);
        EXPECT_TRUE(log.Verify());
        if (c.error)
        {
            EXPECT_EQ(nullptr, clip);
            EXPECT_EQ(before, AudioModuleTestClipCount()); // nothing left behind
            // A refused creation must give back any reference it took.
            EXPECT_EQ(1, download.references);
            continue;
        }
        ASSERT_NE(nullptr, clip);
        EXPECT_EQ(before + 1, AudioModuleTestClipCount());
        AudioClip::StreamData* data = clip->GetStreamData();
        ASSERT_NE(nullptr, data);
        EXPECT_EQ(c.expectedType, data->type);
        EXPECT_TRUE(data->streamSourced);
        EXPECT_EQ(c.streaming, data->streaming);
        EXPECT_GE(data->queue.capacity(), 65536u);
        EXPECT_EQ(2, download.references);
        // The whole file is not downloaded yet: the sound waits.
        EXPECT_FALSE(clip->GetSoundHandle().IsValid());
        EXPECT_EQ(3, data->creationState);
        // The clip must go before the download leaves scope at the end of this pass, and its
        // destruction returns the reference it held.
        DestroySingleObject(clip);
        EXPECT_EQ(1, download.references);
    }
    AudioModule::Destroy();
    // FMOD is closed while the manager still exists, and after the module that forwards to it is
    // gone.
    manager->CloseFMOD();
    SetManagerInContext(ManagerContext::kAudioManager, nullptr);
    DestroySingleObject(manager);
}
