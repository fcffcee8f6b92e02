/*
 * Checks the audio manager against a simulated output device: start-up with its fallbacks,
 * settings and their serialization, pausing, configuration notifications, mixer helpers and script
 * buffers. A test describes a device through FMOD::SetAutomaticOutput, starts the kit with
 * InitFMOD or ApplySettings, then compares kit state, log messages and clocks. The device model,
 * the batch mode, the command line and the current manager are process-wide, so they are put back
 * after use. Tests with several start-up cases make a new manager per case, because a started or
 * disabled one would carry its state into the next.
 */
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Tests/AudioTestSupport.h"
#include "Modules/Audio/Public/ScriptSampleBuffers.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
    // The object layer, once per program (the test main has run the static initialisers).
    class AudioManagerTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            AudioTestsStartObjectLayer();
            // The simulated device is global, so it is reset on entry as well as in TearDown; a
            // test then starts from the default device whatever ran before.
            FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
            FMOD::SetSilentOutputFails(false);
            m_Manager = MakeCurrentAudioTestManager(m_Saved, 0);
        }
        void TearDown() override
        {
            // The earlier manager is made current again before this one is destroyed, so the
            // context never points at a destroyed object.
            SetManagerInContext(ManagerContext::kAudioManager, m_Saved);
            DestroySingleObject(m_Manager);
            FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
            FMOD::SetSilentOutputFails(false);
        }

        int KitSpeakerMode()
        {
            // -1 is not a speaker mode, so a failed query cannot look like a valid answer. The kit
            // must be running, since the system pointer is used unchecked.
            int mode = -1;
            EXPECT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->getSpeakerMode(&mode));
            return mode;
        }

        FMOD_OUTPUTTYPE KitOutput()
        {
            FMOD_OUTPUTTYPE type = FMOD_OUTPUTTYPE_UNKNOWN;
            EXPECT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->getOutput(&type));
            return type;
        }

        Object* m_Saved = nullptr;
        AudioManager* m_Manager = nullptr;
    };

    // Describes a device by speaker mode and rate. The refusal and failure switches keep their
    // defaults; tests that need them set them on the returned copy, which has no effect until it
    // is passed to SetAutomaticOutput.
    FMOD::AutomaticOutput AudioTestDevice(int speakerMode, int rate)
    {
        FMOD::AutomaticOutput model;
        model.driverName = "Test device";
        model.driverSpeakerMode = speakerMode;
        model.driverRate = rate;
        return model;
    }

    // Kept character for character, the doubled "to" included, because the logged warning is
    // matched against it. The driver's rate comes first, the selected rate second.
    const char kForcedRateFormat[] = "Forced to initialize FMOD to to the device driver's system output rate %d, this may impact performance and/or give inconsistent experiences compared to selected sample rate %d";

    std::string AudioTestFormat(const char* format, int a, int b)
    {
        char text[512];
        std::snprintf(text, sizeof(text), format, a, b);
        return text;
    }
}

TEST_F(AudioManagerTest, SpeakerModeIsLoweredToTheDriversExceptMode7)
{
    struct Case
    {
        int configured;
        int driver;
        int expected;
    };
    // The result is the smaller of the two modes, so 6 on a driver of 2 gives 2 and 5 on a driver
    // of 6 stays 5. Mode 7 is passed on unchanged even to a driver of 2.
    const Case cases[] = {{7, 2, 7}, {6, 2, 2}, {5, 6, 5}, {2, 1, 1}, {1, 2, 1}, {6, 6, 6}};
    for (const Case& c : cases)
    {
        // Shows both modes as one number in a failure: 72 is configured 7 on driver 2.
        SCOPED_TRACE(c.configured * 10 + c.driver);
        FMOD::SetAutomaticOutput(AudioTestDevice(c.driver, 48000));
        AudioManager* m = CreateObjectFromCode<AudioManager>();
        // Gives the new manager its default settings; the mode must be set after this or it would
        // be overwritten.
        m->Reset();
        m->SetSpeakerMode(c.configured);
        LogCapture log;
        // Lowering the mode is normal behaviour, so it must happen without a message.
        log.ForbidAll();
        ASSERT_TRUE(m->InitFMOD(FMOD_OUTPUTTYPE_AUTODETECT));
        int mode = -1;
        m->GetFMODSystem()->getSpeakerMode(&mode);
        EXPECT_EQ(c.expected, mode);
        DestroySingleObject(m);
    }
}

TEST_F(AudioManagerTest, RefusedSpeakerModeFallsBackToStereoWithItsWarning)
{
    // The driver's mode equals the configured 6, so nothing is lowered and the stereo result can
    // come from the refusal alone.
    FMOD::AutomaticOutput device = AudioTestDevice(6, 48000);
    device.refuseSpeakerMode = true;
    FMOD::SetAutomaticOutput(device);
    m_Manager->SetSpeakerMode(6);
    LogCapture log;
    log.Expect(kLogTypeWarning, "FMOD could not set speaker mode to the one specified in the project settings (6). Falling back to stereo.");
    log.ForbidUnexpected();
    ASSERT_TRUE(m_Manager->InitFMOD(FMOD_OUTPUTTYPE_AUTODETECT));
    EXPECT_EQ(2, KitSpeakerMode());
}

TEST_F(AudioManagerTest, RefusedRatesFallBackInOrder)
{
    struct Case
    {
        const char* name;
        int configuredRate;
        // Rates the device refuses; 0 marks an unused slot.
        int refused[2];
        int driverRate;
        int expectedRate;
        std::vector<std::string> warnings;
    };
    // The order is custom rate, the kit's 48000, then the driver's rate. In the last row 22050 and
    // 48000 are both refused, which leaves 32000 and three warnings. The forced-rate warning names
    // the selected rate, which is the configured 22050 there but 48000 where the configured rate
    // is 0.
    const Case cases[] = {
        {"custom rate taken", 44100, {0, 0}, 32000, 44100, {}},
        {"custom rate refused: the kit's rate", 44100, {44100, 0}, 32000, 48000,
         {AudioTestFormat("FMOD failed to set the software format to the custom sample rate %d, trying software fallback rate %d", 44100, 48000)}},
        {"kit rate refused: the driver's", 0, {48000, 0}, 32000, 32000,
         {AudioTestFormat("FMOD failed to set the software format to the previously acquired software sample rate %d, trying device driver's system output rate %d", 48000, 32000),
          AudioTestFormat(kForcedRateFormat, 32000, 48000)}},
        {"both refused: the driver's", 22050, {22050, 48000}, 32000, 32000,
         {AudioTestFormat("FMOD failed to set the software format to the custom sample rate %d, trying software fallback rate %d", 22050, 48000),
          AudioTestFormat("FMOD failed to set the software format to the previously acquired software sample rate %d, trying device driver's system output rate %d", 48000, 32000),
          AudioTestFormat(kForcedRateFormat, 32000, 22050)}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        FMOD::AutomaticOutput device = AudioTestDevice(2, c.driverRate);
        device.refusedRates[0] = c.refused[0];
        device.refusedRates[1] = c.refused[1];
        FMOD::SetAutomaticOutput(device);
        AudioManager* m = CreateObjectFromCode<AudioManager>();
        m->Reset();
        m->SetSampleRate(c.configuredRate);
        LogCapture log;
        for (const std::string& w : c.warnings)
            log.Expect(kLogTypeWarning, w);
        log.ForbidUnexpected();
        ASSERT_TRUE(m->InitFMOD(FMOD_OUTPUTTYPE_AUTODETECT));
        EXPECT_EQ(c.expectedRate, m->GetOutputSampleRate());
        // The process-wide record must carry the rate actually in use, not the one asked for.
        EXPECT_EQ(c.expectedRate, GetAudioProcessWide().outputSampleRate);
        log.Verify();
        DestroySingleObject(m);
    }
}

TEST_F(AudioManagerTest, FailedOutputFallsBackToSilentThenDisablesAudio)
{
    FMOD::AutomaticOutput device = AudioTestDevice(2, 48000);
    device.initFails = true;
    FMOD::SetAutomaticOutput(device);
    const bool wasBatch = IsBatchMode();
    for (bool batch : {true, false})
    {
        // Batch mode is switched to reach both wordings of the fallback message. The session is
        // then asked whether it is interactive, because it may not be so even with batch mode off.
        SetBatchMode(batch);
        const bool interactive = IsInteractiveSession();
        SCOPED_TRACE(interactive ? "interactive" : "not interactive");
        AudioManager* m = CreateObjectFromCode<AudioManager>();
        m->Reset();
        LogCapture log;
        // The real output fails twice: once as configured and once more after the forced-rate
        // warning. Then the silent output is tried and works.
        log.Expect(kLogTypeError, "FMOD failed to initialize the output device.: \"The output could not be started.\" (60)").Times(2);
        log.Expect(kLogTypeWarning, AudioTestFormat(kForcedRateFormat, 48000, 48000));
        log.ForbidUnexpected();
        ASSERT_TRUE(m->InitFMOD(FMOD_OUTPUTTYPE_AUTODETECT));
        FMOD_OUTPUTTYPE type = FMOD_OUTPUTTYPE_UNKNOWN;
        m->GetFMODSystem()->getOutput(&type);
        EXPECT_EQ(FMOD_OUTPUTTYPE_NOSOUND, type);
        const std::string line = interactive ? "FMOD failed to initialize any audio devices, running on emulated software output with no sound. Please check your audio drivers and/or hardware for malfunction.\n"
                                             : "FMOD initialized on nosound output\n";
        bool printed = false;
        // Other console text may be captured as well, so the line is searched for instead of being
        // compared with the whole output.
        for (const CapturedConsoleText& text : log.ConsoleOutput())
            printed = printed || text.text == line;
        EXPECT_TRUE(printed) << log.ConsoleText();
        // The silent output counts as emulated in an interactive session only; elsewhere it is a
        // normal way to run.
        EXPECT_EQ(interactive, m->IsEmulatedOutput());
        // The device's error stays readable although the silent output started afterwards.
        EXPECT_EQ(60, m->GetLastError());
        EXPECT_EQ("The output could not be started.", std::string(m->GetLastErrorString().c_str()));
        EXPECT_FALSE(m->IsAudioDisabled());
        if (interactive)
        {
            // Leaving the application pause retries the real output, here working again.
            FMOD::SetAutomaticOutput(AudioTestDevice(2, 48000));
            // The retry hangs on the change from paused to running, so the pause must be entered
            // first.
            m->SetApplicationPause(true);
            m->SetApplicationPause(false);
            EXPECT_FALSE(m->IsEmulatedOutput());
            m->GetFMODSystem()->getOutput(&type);
            EXPECT_EQ(FMOD_OUTPUTTYPE_AUTODETECT, type);
            // The failing device is put back for the next pass and for the case after the loop,
            // which needs the real output to fail.
            FMOD::SetAutomaticOutput(device);
        }
        log.Verify();
        DestroySingleObject(m);
    }
    SetBatchMode(wasBatch);

    // Now the silent output fails too, so the same error comes a third time, followed by the
    // message that ends the search.
    FMOD::SetSilentOutputFails(true);
    AudioManager* m = CreateObjectFromCode<AudioManager>();
    m->Reset();
    LogCapture log;
    log.Expect(kLogTypeError, "FMOD failed to initialize the output device.: \"The output could not be started.\" (60)").Times(3);
    log.Expect(kLogTypeWarning, AudioTestFormat(kForcedRateFormat, 48000, 48000));
    log.Expect(kLogTypeError, "Unable to initalize any audio device (even FMOD nosound device), please check your audio drivers and/or hardware for malfunction");
    log.ForbidUnexpected();
    EXPECT_FALSE(m->InitFMOD(FMOD_OUTPUTTYPE_AUTODETECT));
    EXPECT_TRUE(m->IsAudioDisabled());
    EXPECT_EQ(nullptr, m->GetFMODSystem());
    // Disabled for the run: nothing starts the kit again, and the queries answer neutrally.
    EXPECT_FALSE(m->InitFMOD(FMOD_OUTPUTTYPE_AUTODETECT));
    m->ApplySettings();
    EXPECT_EQ(nullptr, m->GetFMODSystem());
    // The getters must cope without a system: clock, rate and buffer length answer 0, while the
    // channel count still answers stereo.
    EXPECT_EQ(0u, m->GetDSPClock());
    EXPECT_EQ(0, m->GetOutputSampleRate());
    EXPECT_EQ(0, m->GetDSPBufferLength());
    EXPECT_EQ(2, m->GetSpeakerModeChannelCount());
    log.Verify();
    DestroySingleObject(m);
}

TEST_F(AudioManagerTest, DisabledInTheSettingsNoKitIsMade)
{
    // Disabled by the setting instead of by a failed start; the outcome is the same, but without a
    // message.
    m_Manager->SetDisableAudio(true);
    LogCapture log;
    log.ForbidAll();
    m_Manager->ApplySettings();
    EXPECT_FALSE(m_Manager->InitFMOD(FMOD_OUTPUTTYPE_AUTODETECT));
    EXPECT_EQ(nullptr, m_Manager->GetFMODSystem());
    EXPECT_EQ(0u, m_Manager->GetDSPClock());
    EXPECT_EQ(0, m_Manager->GetOutputSampleRate());
    EXPECT_EQ(0, m_Manager->GetDSPBufferLength());
    EXPECT_EQ(2, m_Manager->GetSpeakerModeChannelCount());
}

TEST_F(AudioManagerTest, StartUpBuildsTheGroupTreeAndKeepsTheSettings)
{
    // 0 leaves the buffer length to the kit, which picks 1024 here.
    m_Manager->SetDSPBufferSize(0);
    LogCapture log;
    log.ForbidAll();
    m_Manager->ApplySettings();
    ASSERT_NE(nullptr, m_Manager->GetFMODSystem());
    // The buffer length in use is written back, so the active configuration equals the settings.
    EXPECT_EQ(1024, m_Manager->GetDSPBufferSize());
    const AudioManager::ActiveConfiguration& a = m_Manager->GetActiveConfiguration();
    EXPECT_EQ(2, a.speakerMode);
    // The rate stays 0 as configured, unlike the buffer length, although the kit runs at a real
    // rate.
    EXPECT_EQ(0, a.sampleRate);
    EXPECT_EQ(1024, a.dspBufferSize);
    EXPECT_EQ(512, a.virtualVoiceCount);
    EXPECT_EQ(32, a.realVoiceCount);

    // One expected edge of the group tree. Each side has an IgnoreVol group below the master and a
    // UseVol group below that, so a volume set on UseVol leaves voices in IgnoreVol alone.
    struct Link
    {
        FMOD::ChannelGroup* group;
        const char* name;
        FMOD::ChannelGroup* parent;
    };
    const Link tree[] = {
        {m_Manager->GetChannelGroup_FX_IgnoreVolume(), "FX_IgnoreVol", m_Manager->GetChannelGroup_FMODMaster()},
        {m_Manager->GetChannelGroup_FX_UseVolume(), "FX_UseVol", m_Manager->GetChannelGroup_FX_IgnoreVolume()},
        {m_Manager->GetChannelGroup_NoFX_IgnoreVolume(), "NoFX_IgnoreVol", m_Manager->GetChannelGroup_FMODMaster()},
        {m_Manager->GetChannelGroup_NoFX_UseVolume(), "NoFX_UseVol", m_Manager->GetChannelGroup_NoFX_IgnoreVolume()},
    };
    for (const Link& l : tree)
    {
        ASSERT_NE(nullptr, l.group);
        char name[32];
        l.group->getName(name, sizeof(name));
        EXPECT_STREQ(l.name, name);
        FMOD::ChannelGroup* parent = nullptr;
        l.group->getParentGroup(&parent);
        EXPECT_EQ(l.parent, parent) << l.name;
    }
    FMOD::DSP* head = nullptr;
    m_Manager->GetChannelGroup_FMODMaster()->getDSPHead(&head);
    // The clock advances when this unit is processed, so it has to sit at the head of the master
    // group, where the whole mix passes.
    EXPECT_EQ(m_Manager->GetMasterDSP(), head);

    // The master DSP moves the process-wide clock by each mixed block.
    uint64_t before = GetAudioProcessWide().dspClock;
    ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks(3));
    // The process-wide clock is compared by difference since it need not start at 0 here, while
    // the manager's own clock is expected at exactly 3 * 1024 = 3072.
    EXPECT_EQ(before + 3 * 1024, GetAudioProcessWide().dspClock);
    EXPECT_EQ(3u * 1024u, m_Manager->GetDSPClock());
}

TEST_F(AudioManagerTest, ApplySettingsResetsOnlyForConfigurationChanges)
{
    LogCapture log;
    log.ForbidAll();
    m_Manager->ApplySettings();
    ASSERT_NE(nullptr, m_Manager->GetFMODSystem());
    EXPECT_EQ(0, m_Manager->GetResetCount());

    // The volume is not part of the kit's configuration, so it is applied to the running groups
    // and the reset count stays 0.
    m_Manager->SetVolume(0.25f);
    m_Manager->ApplySettings();
    EXPECT_EQ(0, m_Manager->GetResetCount());
    float volume = 0.0f;
    m_Manager->GetChannelGroup_FX_UseVolume()->getVolume(&volume);
    EXPECT_FLOAT_EQ(0.25f, volume);
    m_Manager->GetChannelGroup_NoFX_UseVolume()->getVolume(&volume);
    EXPECT_FLOAT_EQ(0.25f, volume);
    // The IgnoreVol group is the parent of UseVol; if it were scaled as well, a voice in UseVol
    // would get the volume twice.
    m_Manager->GetChannelGroup_FX_IgnoreVolume()->getVolume(&volume);
    EXPECT_FLOAT_EQ(1.0f, volume);
    EXPECT_FLOAT_EQ(0.25f, m_Manager->GetCurrentVolume());

    // The voice count is fixed when the kit starts, so this change costs one reset.
    m_Manager->SetRealVoiceCount(40);
    m_Manager->ApplySettings();
    EXPECT_EQ(1, m_Manager->GetResetCount());
    EXPECT_EQ(40, m_Manager->GetActiveConfiguration().realVoiceCount);
    int channels = 0;
    m_Manager->GetFMODSystem()->getSoftwareChannels(&channels);
    EXPECT_EQ(40, channels);
    // The volume is applied to the new groups too.
    m_Manager->GetChannelGroup_FX_UseVolume()->getVolume(&volume);
    EXPECT_FLOAT_EQ(0.25f, volume);
    // Nothing changed since the reset, so the settings equal the active configuration and the kit
    // is left running.
    m_Manager->ApplySettings();
    EXPECT_EQ(1, m_Manager->GetResetCount());
}

TEST_F(AudioManagerTest, ScheduledStartClocks)
{
    // A positive time is added to the third argument: 1.5 * 48000 + 96000 = 168000.
    EXPECT_EQ(168000u, AudioManager::ScheduledStartClock(1.5, 48000, 96000, 5000));
    // A negative time is a delay by its magnitude, added to the fourth argument instead: 0.5 *
    // 48000 = 24000 after 5000.
    EXPECT_EQ(5000u + 24000u, AudioManager::ScheduledStartClock(-0.5, 48000, 96000, 5000));
    // With a third argument of 0 the result is the time alone, and the 7 is not used.
    EXPECT_EQ(44100u, AudioManager::ScheduledStartClock(1.0, 44100, 0, 7));
}

TEST_F(AudioManagerTest, PausedClocksAddUpAcrossPauses)
{
    // A small fixed buffer makes the expected clocks plain multiples of 256.
    m_Manager->SetDSPBufferSize(256);
    m_Manager->ApplySettings();
    FMOD::System* kit = m_Manager->GetFMODSystem();
    ASSERT_NE(nullptr, kit);
    kit->MixBlocks(2);
    m_Manager->SetPause(true);
    kit->MixBlocks(3);
    m_Manager->SetApplicationPause(true); // still paused: the running pause goes on
    kit->MixBlocks(1);
    // The application pause still holds, so the next block counts as paused; the pause ends when
    // both switches are off.
    m_Manager->SetPause(false);
    kit->MixBlocks(1);
    m_Manager->SetApplicationPause(false);
    // Blocks mixed while at least one switch was on: 3 + 1 + 1 = 5, or 1280 clocks. The two blocks
    // before the pause are not in it.
    EXPECT_EQ(5u * 256u, m_Manager->GetPausedDSPClocks());
    kit->MixBlocks(2);
    m_Manager->SetPause(true);
    m_Manager->SetPause(true); // unchanged: nothing recorded twice
    kit->MixBlocks(1);
    m_Manager->SetPause(false);
    // One more paused block joins the earlier five, giving 1536; the two blocks mixed between the
    // pauses are left out.
    EXPECT_EQ(6u * 256u, m_Manager->GetPausedDSPClocks());
}

TEST_F(AudioManagerTest, APauseFromTheFirstClockIsCountedToo)
{
    m_Manager->SetDSPBufferSize(256);
    m_Manager->ApplySettings();
    FMOD::System* kit = m_Manager->GetFMODSystem();
    ASSERT_NE(nullptr, kit);
    // The point of the test: the pause begins at clock 0, so a stored start of 0 is a real value
    // and cannot double as the mark for not being paused.
    ASSERT_EQ(0u, m_Manager->GetDSPClock());
    m_Manager->SetPause(true);
    kit->MixBlocks(3);
    m_Manager->SetPause(false);
    EXPECT_EQ(3u * 256u, m_Manager->GetPausedDSPClocks());
}

namespace
{
    // Globals because the listener is a plain function without a context argument; the test clears
    // them before registering it.
    int g_AudioTestNotifications = 0;
    std::vector<bool> g_AudioTestDeviceFlags;

    void AudioTestReenteringListener(bool deviceWasChanged)
    {
        ++g_AudioTestNotifications;
        g_AudioTestDeviceFlags.push_back(deviceWasChanged);
        // A listener that changes the configuration again, every time.
        AudioManager& m = GetAudioManager();
        // Marking comes first, since a dispatch with nothing pending calls nobody. Together the
        // two lines make the listener call itself through the manager.
        m.MarkConfigurationChanged(false);
        m.DispatchConfigurationChanged();
    }
}

TEST_F(AudioManagerTest, ThirdNestedConfigurationChangeLogsTheRecursionError)
{
    g_AudioTestNotifications = 0;
    g_AudioTestDeviceFlags.clear();
    // The expected run: the outer dispatch calls the listener with true, the nested one calls it
    // with false, and the third is cut off with the error. Without that limit the listener would
    // recurse until the stack ran out.
    AudioManager::ConfigurationChangedCallbacks().Register(AudioTestReenteringListener);
    LogCapture log;
    log.Expect(kLogTypeError, "It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been aborted after two recursions. Use the deviceWasChanged argument to only call AudioSettings.SetConfiguration in response to device changes.");
    log.ForbidUnexpected();
    m_Manager->MarkConfigurationChanged(true);
    m_Manager->DispatchConfigurationChanged();
    // Unregistered before the checks, so a failed ASSERT cannot leave the reentering listener in
    // place for later tests.
    AudioManager::ConfigurationChangedCallbacks().Unregister(AudioTestReenteringListener);
    EXPECT_EQ(2, g_AudioTestNotifications);
    ASSERT_EQ(2u, g_AudioTestDeviceFlags.size());
    EXPECT_TRUE(g_AudioTestDeviceFlags[0]);
    EXPECT_FALSE(g_AudioTestDeviceFlags[1]);
    // Nothing pending: a later dispatch calls nobody.
    m_Manager->DispatchConfigurationChanged();
    // The change that was cut off is not kept for later either.
    EXPECT_EQ(2, g_AudioTestNotifications);
}

TEST_F(AudioManagerTest, ReverbUnitIsReroutedBelowTheMasterGroup)
{
    m_Manager->ApplySettings();
    FMOD::System* kit = m_Manager->GetFMODSystem();
    ASSERT_NE(nullptr, kit);
    FMOD::DSP* head = nullptr;
    FMOD::DSP* root = nullptr;
    m_Manager->GetChannelGroup_FMODMaster()->getDSPHead(&head);
    // The unit the master group feeds is the mixer's root, which is where a reverb unit hangs
    // before rerouting.
    head->getOutput(0, &root, nullptr);
    // An otherwise empty description: the name is what sets the reverb apart from the second unit
    // made below.
    FMOD_DSP_DESCRIPTION d = {};
    std::snprintf(d.name, sizeof(d.name), "%s", "SFX Reverb");
    FMOD::DSP* reverb = nullptr;
    ASSERT_EQ(FMOD_OK, kit->createDSP(&d, &reverb));
    ASSERT_EQ(FMOD_OK, root->addInput(reverb, nullptr));
    // A control unit attached in the same way under another name; rerouting must leave it where it
    // is.
    std::snprintf(d.name, sizeof(d.name), "%s", "Other");
    FMOD::DSP* other = nullptr;
    ASSERT_EQ(FMOD_OK, kit->createDSP(&d, &other));
    ASSERT_EQ(FMOD_OK, root->addInput(other, nullptr));

    LogCapture log;
    log.ForbidAll();
    m_Manager->RerouteReverbUnit();
    FMOD::DSP* groupUnit = nullptr;
    FMOD::DSP* target = nullptr;
    // Walks down from the master group's head, through the first input, to the first input of that
    // unit, which is where the reverb is expected.
    head->getInput(0, &groupUnit, nullptr);
    groupUnit->getInput(0, &target, nullptr);
    int n = 0;
    target->getNumInputs(&n);
    FMOD::DSP* last = nullptr;
    // An added input goes to the end of the list, so the reverb is looked for at n - 1.
    ASSERT_EQ(FMOD_OK, target->getInput(n - 1, &last, nullptr));
    EXPECT_EQ(reverb, last);
    root->getNumInputs(&n);
    EXPECT_EQ(2, n); // the master chain and the other unit stay
    FMOD::DSP* out = nullptr;
    reverb->getNumOutputs(&n);
    // One output shows that the unit was moved: were the old connection kept, it would feed the
    // root as well and be heard twice.
    EXPECT_EQ(1, n);
    reverb->getOutput(0, &out, nullptr);
    EXPECT_EQ(target, out);
}

TEST_F(AudioManagerTest, SettingsAreClampedToTheirRanges)
{
    struct Case
    {
        float volume;
        int speakerMode, rate, buffer, virtualVoices, realVoices;
        float expectedVolume;
        int expected[5];
    };
    // The rows are the lower limits, one step above the upper limits, one step below the lower
    // ones, and the upper limits themselves. Speaker modes run from 1 to 7, rates from 0 to 96000,
    // buffers from 0 to 8192 and real voices from 1 to 255. 0 stays legal for rate and buffer.
    const Case cases[] = {
        {1.0f, 1, 0, 0, 1, 1, 1.0f, {1, 0, 0, 1, 1}},
        {1.0001f, 8, 96001, 8193, 4096, 256, 1.0f, {7, 96000, 8192, 4095, 255}},
        {-0.5f, 0, -1, -1, 0, 0, 0.0f, {1, 0, 0, 1, 1}},
        {0.5f, 7, 96000, 8192, 4095, 255, 0.5f, {7, 96000, 8192, 4095, 255}},
    };
    for (const Case& c : cases)
    {
        m_Manager->SetVolume(c.volume);
        m_Manager->SetSpeakerMode(c.speakerMode);
        m_Manager->SetSampleRate(c.rate);
        m_Manager->SetDSPBufferSize(c.buffer);
        m_Manager->SetVirtualVoiceCount(c.virtualVoices);
        m_Manager->SetRealVoiceCount(c.realVoices);
        // Called after the setters, so the result must be in range whether a setter or this check
        // does the clamping.
        m_Manager->CheckConsistency();
        EXPECT_FLOAT_EQ(c.expectedVolume, m_Manager->GetVolume());
        EXPECT_EQ(c.expected[0], m_Manager->GetSpeakerMode());
        EXPECT_EQ(c.expected[1], m_Manager->GetSampleRate());
        EXPECT_EQ(c.expected[2], m_Manager->GetDSPBufferSize());
        EXPECT_EQ(c.expected[4], m_Manager->GetRealVoiceCount());
    }
}

namespace
{
    // Keeps one flag per notification, in order, so a test can check both how many came and what
    // each one said.
    std::vector<bool> g_AudioTestDeviceChanges;
    void AudioTestRecordChange(bool deviceWasChanged) { g_AudioTestDeviceChanges.push_back(deviceWasChanged); }
}

TEST_F(AudioManagerTest, DeviceListChangeReselectsTheDeviceOrResetsInTheNextUpdate)
{
    m_Manager->ApplySettings();
    ASSERT_NE(nullptr, m_Manager->GetFMODSystem());
    g_AudioTestDeviceChanges.clear();
    AudioManager::ConfigurationChangedCallbacks().Register(AudioTestRecordChange);
    {
        LogCapture log;
        log.ForbidAll();
        FMOD::AutomaticOutput two = AudioTestDevice(2, 48000);
        // A different number of drivers is what makes the kit report a changed device list.
        two.driverCount = 2;
        FMOD::SetAutomaticOutput(two);
        m_Manager->Update(); // the kit's update runs the event; the change is dispatched at once
        ASSERT_EQ(1u, g_AudioTestDeviceChanges.size());
        EXPECT_TRUE(g_AudioTestDeviceChanges[0]);
        // Reselecting the device is enough here, so the kit and the groups in it survive.
        EXPECT_EQ(0, m_Manager->GetResetCount());
        m_Manager->Update();
        EXPECT_EQ(1u, g_AudioTestDeviceChanges.size()); // nothing new
    }
    {
        // The changed device cannot be opened: a warning, and the reset step of the same update
        // (it follows the kit's update, which ran the event) restarts the kit.
        FMOD::AutomaticOutput broken = AudioTestDevice(2, 48000);
        broken.driverCount = 3;
        broken.initFails = true;
        LogCapture log;
        log.Expect(kLogTypeWarning, "Default audio device was changed, but the audio system failed to initialize it. Attempting to reset sound system.");
        // The reset goes through the normal start-up, so the messages are those of a failing
        // device: two errors with the forced-rate warning, then the silent output.
        log.Expect(kLogTypeError, "FMOD failed to initialize the output device.: \"The output could not be started.\" (60)").Times(2);
        log.Expect(kLogTypeWarning, AudioTestFormat(kForcedRateFormat, 48000, 48000));
        log.ForbidUnexpected();
        FMOD::SetAutomaticOutput(broken);
        m_Manager->Update();
        EXPECT_EQ(1, m_Manager->GetResetCount());
        ASSERT_EQ(2u, g_AudioTestDeviceChanges.size()); // the reset's own notification
        // The second notification comes from the reset, not from the device event, so its flag is
        // false.
        EXPECT_FALSE(g_AudioTestDeviceChanges[1]);
        m_Manager->Update();
        // The restart must not ask for another one, or a broken device would reset the kit in
        // every update.
        EXPECT_EQ(1, m_Manager->GetResetCount());
        ASSERT_NE(nullptr, m_Manager->GetFMODSystem());
        FMOD_OUTPUTTYPE type = FMOD_OUTPUTTYPE_UNKNOWN;
        m_Manager->GetFMODSystem()->getOutput(&type);
        EXPECT_EQ(FMOD_OUTPUTTYPE_NOSOUND, type); // the reset found only the silent output
        log.Verify();
    }
    AudioManager::ConfigurationChangedCallbacks().Unregister(AudioTestRecordChange);
}

namespace
{
    void AudioTestPut32(std::vector<uint8_t>& out, uint32_t v)
    {
        // Lowest byte first: 44100 is 0x0000AC44 and is written as 44 AC 00 00.
        for (int i = 0; i < 4; ++i)
            out.push_back((uint8_t)(v >> (8 * i)));
    }

    void AudioTestPutFloat(std::vector<uint8_t>& out, float f)
    {
        uint32_t v;
        // Copies the bit pattern, since a cast would convert the value: 0.5 is 0x3F000000, not 0.
        std::memcpy(&v, &f, 4);
        AudioTestPut32(out, v);
    }
}

TEST_F(AudioManagerTest, SettingsSerializeInTheirOrderAndReadBack)
{
    AudioManager& m = *m_Manager;
    m.SetVolume(0.5f);
    m.SetSpeakerMode(5);
    m.SetSampleRate(44100);
    m.SetDSPBufferSize(512);
    m.SetVirtualVoiceCount(100);
    m.SetRealVoiceCount(20);
    m.SetDisableAudio(true);

    // The fields' bytes as laid out by hand: eight 4-byte values, two strings (length, bytes,
    // padding to 4), two bools, padding to 4.
    std::vector<uint8_t> expected;
    // The volume, followed by the rolloff scale and the Doppler factor, which the test leaves at
    // their default of 1.
    AudioTestPutFloat(expected, 0.5f);
    AudioTestPutFloat(expected, 1.0f);
    AudioTestPutFloat(expected, 1.0f);
    for (uint32_t v : {5u, 44100u, 512u, 100u, 20u})
        AudioTestPut32(expected, v);
    // The two plug-in names are empty, so each is a length of 0 with no bytes and no padding after
    // it.
    AudioTestPut32(expected, 0);
    AudioTestPut32(expected, 0);
    // Audio disabled as set above, effect virtualization at its default of true, and two bytes
    // that bring the total to 44.
    expected.insert(expected.end(), {1, 1, 0, 0});

    WrittenData data;
    WriteObject(m, data);
    dynamic_array<uint8_t> bytes = data.Bytes();
    // Checked first, because the subtraction below would leave the buffer if fewer bytes had been
    // written.
    ASSERT_GE(bytes.size(), expected.size());
    // The comparison is anchored at the end, so whatever is written ahead of these fields does not
    // matter to it.
    std::vector<uint8_t> tail(bytes.end() - (ptrdiff_t)expected.size(), bytes.end());
    EXPECT_EQ(expected, tail);

    AudioManager* read = CreateObjectFromCode<AudioManager>();
    // Starts from the defaults, so the values checked below must have come from the data.
    read->Reset();
    // Reading must consume exactly as many bytes as were written; a field missing on one side
    // would shift the ones after it.
    EXPECT_EQ(data.Size(), ReadObject(*read, data));
    EXPECT_FLOAT_EQ(0.5f, read->GetVolume());
    EXPECT_EQ(5, read->GetSpeakerMode());
    EXPECT_EQ(44100, read->GetSampleRate());
    EXPECT_EQ(512, read->GetDSPBufferSize());
    EXPECT_EQ(20, read->GetRealVoiceCount());
    EXPECT_TRUE(read->IsAudioDisabled());

    TypeTree tree(kMemTypeTree);
    BuildObjectTree(m, tree);
    // The names under which the settings are stored, some of them with spaces. They are looked up
    // by these strings, so renaming one breaks the match with stored data.
    const char* const names[] = {"m_Volume", "Rolloff Scale", "Doppler Factor", "Default Speaker Mode", "m_SampleRate", "m_DSPBufferSize",
                                 "m_VirtualVoiceCount", "m_RealVoiceCount", "m_SpatializerPlugin", "m_AmbisonicDecoderPlugin", "m_DisableAudio", "m_VirtualizeEffects"};
    for (const char* name : names)
        EXPECT_FALSE(tree.Root().FindByPath(name).IsNull()) << name;
    EXPECT_STREQ("string", tree.Root().FindByPath("m_SpatializerPlugin").Type());
    DestroySingleObject(read);
}

TEST_F(AudioManagerTest, AudioOutOptionWritesTheMixAndVerboseNamesTheOutput)
{
    // Copies the strings themselves, so the arguments can be restored whatever happens to the old
    // array once the new command line is set up.
    std::vector<std::string> saved(GetCommandLineArgv(), GetCommandLineArgv() + GetCommandLineArgc());
    std::string path = ::testing::TempDir() + "audio-out-test.wav";
    // Points into path, which therefore has to stay alive and unchanged while this command line is
    // in force.
    const char* args[] = {"player", "-audio-out", path.c_str(), "-verbose"};
    SetupCommandLine(4, args);
    {
        LogCapture log;
        log.ForbidAll();
        m_Manager->SetDSPBufferSize(256);
        m_Manager->ApplySettings();
        ASSERT_NE(nullptr, m_Manager->GetFMODSystem());
        bool printed = false;
        for (const CapturedConsoleText& text : log.ConsoleOutput())
            printed = printed || text.text == "Audio output: WAV file, 48000 Hz, DSP buffer of 256 frames\n";
        EXPECT_TRUE(printed) << log.ConsoleText();
        // The player loop's audio step is installed and runs the update.
        EXPECT_TRUE(PlayerLoopStepTable::Get().RunNativeStep("PostLateUpdate", "UpdateAudio"));
        ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks(3));
        // Closing the kit finishes the file; its size is measured below, so this has to come
        // first.
        m_Manager->CloseFMOD();
    }
    // Pointers into the saved strings, which outlive the call below.
    std::vector<const char*> back;
    for (const std::string& a : saved)
        back.push_back(a.c_str());
    SetupCommandLine((int)back.size(), back.data());
    FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());

    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(nullptr, f);
    // Moves to the end so that the position equals the file's size.
    std::fseek(f, 0, SEEK_END);
    long size = std::ftell(f);
    std::fclose(f);
    std::remove(path.c_str());
    // Whatever the step mixed by the test clock, plus the three blocks asked for: whole blocks.
    EXPECT_GE(size, 58 + 3 * 256 * 2 * 4);
    EXPECT_EQ(0, (size - 58) % (256 * 2 * 4));
}

// Every kit start makes the helper if it is missing and has it allocate for the new format; the
// same helper serves until the manager's cleanup frees it, and the next use makes a new one.
TEST_F(AudioManagerTest, ScriptAudioBuffersAreMadeAtKitStartKeptAcrossRestartsAndFreedAtCleanup)
{
    // Peek reports what exists and makes nothing, while GetScriptAudioBuffers makes the helper
    // when it is missing; the checks depend on this difference.
    EXPECT_EQ(nullptr, m_Manager->PeekScriptAudioBuffers()) << "nothing before the kit starts";
    m_Manager->ApplySettings();
    ASSERT_NE(nullptr, m_Manager->GetFMODSystem());
    ScriptSampleBuffers* made = m_Manager->PeekScriptAudioBuffers();
    ASSERT_NE(nullptr, made) << "the kit start made the helper";
    EXPECT_EQ(made, m_Manager->GetScriptAudioBuffers());
    {
        // Keeps whatever the reset logs out of the test's output; the messages are not checked.
        LogCapture quiet;
        m_Manager->ResetFMOD();
    }
    EXPECT_EQ(made, m_Manager->PeekScriptAudioBuffers()) << "a restarted kit refreshes the same helper";
    m_Manager->MainThreadCleanup();
    EXPECT_EQ(nullptr, m_Manager->PeekScriptAudioBuffers()) << "freed at cleanup";
    EXPECT_NE(nullptr, m_Manager->GetScriptAudioBuffers()) << "made again on the next use";
    EXPECT_NE(nullptr, m_Manager->PeekScriptAudioBuffers());
}

TEST_F(AudioManagerTest, WithAudioDisabledNoKitStartMakesTheScriptBuffers)
{
    m_Manager->SetDisableAudio(true);
    m_Manager->ApplySettings();
    // Peek is used on purpose: GetScriptAudioBuffers would make the helper and hide the answer.
    EXPECT_EQ(nullptr, m_Manager->PeekScriptAudioBuffers());
}

TEST_F(AudioManagerTest, MixerGroupMutesFollowSoloFirstThenMuteUpTheTree)
{
    // 0 is the root; 1 and 3 are its children; 2 is below 1.
    struct Case
    {
        const char* name;
        // The index of each group's parent, with -1 for none.
        int parents[4];
        uint8_t mute[4], solo[4];
        bool muted[4];
    };
    // With a solo set, a group stays audible if it or a group above it is soloed, so soloing leaf
    // 2 mutes even its parents 0 and 1. Without one, a mute on the group or above it counts. In
    // the row with parent 99 the walk from 2 goes to 1 and stops, so the root's mute never reaches
    // it. In the last row 0 and 1 are each other's parent, so the walk has to be bounded.
    const Case cases[] = {
        {"nothing set", {-1, 0, 1, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {false, false, false, false}},
        {"a muted group mutes its subtree", {-1, 0, 1, 0}, {0, 1, 0, 0}, {0, 0, 0, 0}, {false, true, true, false}},
        {"a muted root mutes all", {-1, 0, 1, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}, {true, true, true, true}},
        {"a soloed leaf mutes all others", {-1, 0, 1, 0}, {0, 0, 0, 0}, {0, 0, 1, 0}, {true, true, false, true}},
        {"a soloed group keeps its subtree", {-1, 0, 1, 0}, {0, 0, 0, 0}, {0, 1, 0, 0}, {true, false, false, true}},
        {"with a solo, mutes are not looked at", {-1, 0, 1, 0}, {0, 0, 1, 0}, {0, 1, 0, 0}, {true, false, false, true}},
        {"a parent past the tree ends the walk", {-1, 99, 1, -7}, {1, 0, 0, 0}, {0, 0, 0, 0}, {true, false, false, false}},
        {"a cycle ends", {1, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}, {false, false, false, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioMixerGroupRecord groups[4] = {};
        for (int i = 0; i < 4; ++i)
        {
            groups[i].parent = c.parents[i];
            groups[i].mute = c.mute[i];
            groups[i].solo = c.solo[i];
        }
        // Mixed starting values, so an entry the function failed to write would show up in some
        // row.
        bool muted[4] = {true, false, true, false};
        AudioManager::ResolveMixerGroupMutes(groups, 4, muted);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(c.muted[i], muted[i]) << "group " << i;
    }
    bool untouched = true;
    // Without groups nothing may be written, although the count says 4 and the target here is a
    // single value.
    AudioManager::ResolveMixerGroupMutes(nullptr, 4, &untouched);
    EXPECT_TRUE(untouched);
}

TEST_F(AudioManagerTest, MixerHooksRouteUnresolvedGroupsToTheDeviceGroupAndRefuseWithoutARuntime)
{
    m_Manager->ApplySettings();
    ASSERT_NE(nullptr, m_Manager->GetChannelGroup_FX_UseVolume());
    {
        LogCapture log;
        log.ForbidAll();
        // A group other than the fallback, so passing it through can be told from falling back.
        FMOD::ChannelGroup* own = m_Manager->GetChannelGroup_NoFX_UseVolume();
        EXPECT_EQ(own, m_Manager->ResolveMixerGroupOutput(own, "Music"));
        EXPECT_TRUE(m_Manager->CheckMixerReady(true));
        EXPECT_TRUE(log.Verify());
    }
    {
        LogCapture log;
        log.ForbidUnexpected();
        log.Expect(kLogTypeError, "Invalid AudioMixerGroup output for mixer: Music, routing directly to device output.");
        // Without a group the voice is still heard: it goes to the FX_UseVol group, and the error
        // names the mixer.
        EXPECT_EQ(m_Manager->GetChannelGroup_FX_UseVolume(), m_Manager->ResolveMixerGroupOutput(nullptr, "Music"));
        EXPECT_TRUE(log.Verify());
    }
    struct Case
    {
        const char* name;
        bool disabled, loaded;
    };
    // One cause per row: the second passes a loaded runtime, so the refusal must come from the
    // disabled audio.
    const Case cases[] = {{"runtime not loaded", false, false}, {"audio disabled", true, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        m_Manager->SetDisableAudio(c.disabled);
        LogCapture log;
        log.ForbidUnexpected();
        log.Expect(kLogTypeError, "Mixer is not initialized");
        EXPECT_FALSE(m_Manager->CheckMixerReady(c.loaded));
        EXPECT_TRUE(log.Verify());
        // Enables audio again, so the setting does not reach beyond its own case.
        m_Manager->SetDisableAudio(false);
    }
}

TEST_F(AudioManagerTest, FastMixerPowersFollowTheirQuadraticsAndStayNearTheExactValues)
{
    // 2^x by the quadratic, worked out here in double.
    auto quadratic = [](double x) {
        // Below -127 the answer stops falling, as in the function under test.
        x = std::max(x, -127.0);
        // Floor, not truncation, keeps the fraction in 0 to 1 for negative input: -1.5 splits into
        // -2 and 0.5, so the quadratic gives about 1.4206 and the result is 1.4206 / 4 = 0.355,
        // against an exact 0.3536.
        const double whole = std::floor(x), f = x - whole;
        return std::ldexp(1.0 + 0.6822701 * f + 0.31772992 * f * f, (int)whole);
    };
    // The odd step makes the exponents fall on many different fractions, where the quadratic is
    // off by different amounts.
    for (double dB = -80.0; dB <= 20.0; dB += 0.37)
    {
        SCOPED_TRACE(dB);
        const double gain = AudioManager::MixerDecibelsToGain((float)dB);
        // Dividing dB by 20 and multiplying by log2(10) turns the gain into a power of two. The
        // tolerance is scaled by the gain, because that runs from 0.0001 to 10 over the loop.
        EXPECT_NEAR(quadratic(3.322996 * dB * 0.05), gain, 2e-6 * gain);
        // The quadratic (up to 0.55 % off) and the rounded log2(10) keep it within 0.61 %.
        EXPECT_NEAR(std::pow(10.0, dB / 20.0), gain, 0.0061 * gain);
    }
    // Whole powers of two are exact; the input is held at -127.
    EXPECT_EQ(8.0f, AudioManager::MixerFastExp2(3.0f));
    // With a fraction of 0 the quadratic is exactly 1, so only the exponent is left and the
    // comparison needs no tolerance.
    EXPECT_EQ(0.25f, AudioManager::MixerFastExp2(-2.0f));
    EXPECT_EQ(AudioManager::MixerFastExp2(-127.0f), AudioManager::MixerFastExp2(-127.5f));
    EXPECT_EQ(AudioManager::MixerFastExp2(-127.0f), AudioManager::MixerFastExp2(-1000.0f));
    // This lies below the smallest normal float, 2^-126, so the expected value is a subnormal one.
    EXPECT_EQ((float)std::ldexp(1.0, -127), AudioManager::MixerFastExp2(-127.0f));
    // Between the lower bound and -126 the results must still rise, not stay stuck at the bound's
    // value.
    EXPECT_LT(AudioManager::MixerFastExp2(-126.9f), AudioManager::MixerFastExp2(-126.0f));
    EXPECT_GT(AudioManager::MixerFastExp2(-126.9f), AudioManager::MixerFastExp2(-127.0f));

    // 1 - (1 - a)^(1 / b): 1 for b <= 0, near the exact value otherwise.
    struct Case
    {
        float a, b;
    };
    // With b = 1 the result is a itself; 0.5 and 2 give 1 - sqrt(0.5), about 0.293. Values of b on
    // both sides of 1 stretch and shrink the exponent.
    const Case cases[] = {{0.5f, 1.0f}, {0.5f, 2.0f}, {0.1f, 0.5f}, {0.9f, 3.0f}, {0.01f, 10.0f}, {0.75f, 0.25f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.a << " " << c.b);
        // log2 by the cubic in the mantissa fraction, then the quadratic power of two.
        int exponent = 0;
        // frexp gives a mantissa from 0.5 up to 1; doubling it and taking 1 off gives a fraction
        // from 0 up to 1, which the exponent - 1 below makes up for. For a = 0.75 the input is
        // 0.25, so the exponent is -1, d is 0 and the logarithm is exactly -2.
        const double d = std::frexp(1.0 - c.a, &exponent) * 2.0 - 1.0;
        const double log2 = (exponent - 1) + d * (1.4379071 + d * (-0.6322882 + 0.19438113 * d));
        const double formula = 1.0 - quadratic(log2 / c.b);
        const double value = AudioManager::MixerOneMinusPow(c.a, c.b);
        EXPECT_NEAR(formula, value, 1e-5);
        const double exact = 1.0 - std::pow(1.0 - c.a, 1.0 / c.b);
        // Wider than the bound for decibels, since the logarithm is approximated too and
        // subtracting from 1 enlarges the relative error of small results: 0.01 and 10 give about
        // 0.001.
        EXPECT_NEAR(exact, value, 0.012 * exact);
    }
    // 1 / b has no value at 0, so this input needs an answer of its own; negative b shares it.
    EXPECT_EQ(1.0f, AudioManager::MixerOneMinusPow(0.5f, 0.0f));
    EXPECT_EQ(1.0f, AudioManager::MixerOneMinusPow(0.5f, -1.0f));
}
