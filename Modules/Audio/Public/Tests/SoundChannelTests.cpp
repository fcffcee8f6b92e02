/*
 * Drives SoundChannel handles and the instances behind them against a kit system and checks what
 * reaches the kit's channel. Most tests play the fixture's sound, bind the channel to an instance
 * with SetFMODChannel, and then compare the call texts gathered in m_Log or ask the handle whether
 * its instance still lives. Before binding, an instance buffers its settings; after binding, it
 * forwards them. It is deleted by Stop or by the kit's end callback, and its handles turn invalid.
 * The call observer is set without naming a system, so a test has to play first and Record
 * afterwards to keep unrelated calls out of the log.
 */
#include "Modules/Audio/Public/SoundChannel.h"
#include "Modules/Audio/Public/Tests/AudioTestSupport.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
    // Gives each test its own system, one second of sound and a channel group. Nothing is bound or
    // recorded until the test asks for it.
    class SoundChannelTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
            ASSERT_EQ(FMOD_OK, FMOD_System_Create(&m_System));
            ASSERT_EQ(FMOD_OK, m_System->init(64, 0, nullptr));
            // 48000 mono frames at 48 kHz last one second. The length passed below is in bytes,
            // 48000 x 4 = 192000, and since raw data has no header, the format, rate and channel
            // count must all be given in ex.
            m_Samples.assign(48000, 0.25f);
            FMOD_CREATESOUNDEXINFO ex = {};
            ex.cbsize = (int)sizeof(ex);
            ex.length = (unsigned int)(m_Samples.size() * sizeof(float));
            ex.numchannels = 1;
            ex.defaultfrequency = 48000;
            ex.format = FMOD_SOUND_FORMAT_PCMFLOAT;
            ASSERT_EQ(FMOD_OK, m_System->createSound(reinterpret_cast<const char*>(m_Samples.data()), FMOD_LOOP_OFF | FMOD_OPENMEMORY | FMOD_OPENRAW, &ex, &m_Sound));
            ASSERT_EQ(FMOD_OK, m_System->createChannelGroup("Group", &m_Group));
        }
        void TearDown() override
        {
            // The observer goes first: it holds the address of m_Log, and the calls made by the
            // rest of the teardown must not land there.
            FMOD::SetChannelCallObserver(nullptr, nullptr);
            // The manager goes before the kit objects, because instances left by a test may still
            // be bound to channels of this system.
            DestroySoundManager();
            m_Group->release();
            m_Sound->release();
            m_System->release();
        }

        // Starts the voice paused, so its position stays put until a test moves it. Returns null
        // when the kit refuses; the EXPECT has then already failed the test, as ASSERT cannot be
        // used in a function that returns a value.
        FMOD::Channel* PlayPaused()
        {
            FMOD::Channel* channel = nullptr;
            EXPECT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, m_Sound, true, &channel));
            return channel;
        }
        // Logs the channel calls from here on. The log is not emptied, so a test that records
        // twice clears it itself.
        void Record() { FMOD::SetChannelCallObserver(&SoundChannelCallLog::Observe, &m_Log); }

        FMOD::System* m_System = nullptr;
        FMOD::Sound* m_Sound = nullptr;
        FMOD::ChannelGroup* m_Group = nullptr;
        std::vector<float> m_Samples;
        SoundChannelCallLog m_Log;
    };

    // Formats the pointer with the C library's own %p, so the expected text follows the platform's
    // way of printing addresses. Text past 95 characters would be cut.
    std::string SoundTestPointerText(const char* format, const void* pointer)
    {
        char text[96];
        std::snprintf(text, sizeof(text), format, pointer);
        return text;
    }
}

TEST_F(SoundChannelTest, BufferedSettingsReachTheChannelInTheirOrderThenVolumePitchAndPause)
{
    // Created paused: that is where the setPaused(1) at the end of the push comes from.
    SoundChannel handle = SoundChannel::Create(SoundHandle(), true);
    SoundChannelInstance* instance = handle.Get();
    ASSERT_NE(nullptr, instance);
    // Made in the reverse of the push order: the order at binding is the buffer's, not the calls'.
    const FMOD_VECTOR pos = {1.0f, 2.0f, 3.0f}, vel = {0.0f, -1.0f, 0.5f};
    // Spread 400, pan level 1.5 and minimum distance -5 all lie outside what a bound setter lets
    // through, so any clamping on the buffered path would show in the log.
    EXPECT_EQ(FMOD_OK, instance->set3DSpread(400.0f));
    EXPECT_EQ(FMOD_OK, instance->set3DPanLevel(1.5f));
    EXPECT_EQ(FMOD_OK, instance->set3DMinMaxDistance(-5.0f, 10.0f));
    EXPECT_EQ(FMOD_OK, instance->set3DAttributes(&pos, &vel));
    EXPECT_EQ(FMOD_OK, instance->setPan(-0.5f));
    // The end delay is set before the start delay, yet the start delay is pushed first.
    EXPECT_EQ(FMOD_OK, instance->setDelay(FMOD_DELAYTYPE_DSPCLOCK_END, 0, 9000));
    EXPECT_EQ(FMOD_OK, instance->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, 1, 5000));
    EXPECT_EQ(FMOD_OK, instance->setDelay(FMOD_DELAYTYPE_END_MS, 0, 77));
    const FMOD_REVERB_CHANNELPROPERTIES reverb = {-3, 2, 0, nullptr};
    EXPECT_EQ(FMOD_OK, instance->setReverbProperties(&reverb));
    EXPECT_EQ(FMOD_OK, instance->setPriority(7));
    EXPECT_EQ(FMOD_OK, instance->setChannelGroup(m_Group));
    EXPECT_EQ(FMOD_OK, instance->SetPositionPCM(100));
    EXPECT_EQ(FMOD_OK, instance->SetLoop(true));
    EXPECT_EQ(FMOD_OK, instance->setMute(true));
    // The volume sent is the product of the two factors, 0.5 x 0.5 = 0.25, and the pitch factor is
    // 2 x 0.75 = 1.5. These fields are written directly, so nothing is sent before the binding.
    instance->m_SourceVolume = 0.5f;
    instance->m_AttenuationVolume = 0.5f;
    instance->m_Pitch = 2.0f;
    instance->m_DopplerPitch = 0.75f;

    // Played before Record, so the log starts with the binding itself.
    FMOD::Channel* channel = PlayPaused();
    Record();
    instance->SetFMODChannel(channel);

    // One setUserData, the sixteen calls listed below and one setPaused make 18.
    ASSERT_EQ(18u, m_Log.calls.size());
    // The address of the record differs from run to run, so only the start of the text is
    // compared; rfind with position 0 answers 0 exactly when the text begins that way.
    EXPECT_EQ(0u, m_Log.calls[0].rfind("setUserData(0x", 0)) << m_Log.calls[0];
    const std::vector<std::string> expected = {
        "setCallback()",
        "setMute(1)",
        "setMode(2)",
        "setPosition(100, 2)",
        SoundTestPointerText("setChannelGroup(%p)", m_Group),
        "setPriority(7)",
        "setReverbProperties(-3, 2)",
        "setDelay(1, 1, 5000)",
        "setDelay(2, 0, 9000)",
        "setPan(-0.5)",
        "set3DAttributes(1 2 3, 0 -1 0.5)",
        "set3DMinMaxDistance(-5, 10)", // as buffered: the direct setter's clamping is not on this path
        "set3DPanLevel(1.5)",
        "set3DSpread(400)",
        "setVolume(0.25)",
        "setFrequency(72000)", // 2 x 0.75 x the channel's own 48000
    };
    // The first and last calls are cut off here because they are checked on their own.
    EXPECT_EQ(expected, std::vector<std::string>(m_Log.calls.begin() + 1, m_Log.calls.end() - 1));
    EXPECT_EQ("setPaused(1)", m_Log.calls.back());
    // The base frequency is read from the channel at binding; every later setFrequency is scaled
    // from it.
    EXPECT_FLOAT_EQ(48000.0f, instance->m_BaseFrequency);

    // Bound, a setting goes straight to the channel and is not pushed again.
    m_Log.calls.clear();
    EXPECT_EQ(FMOD_OK, instance->setPan(0.25f));
    // Volume, pitch and pause are sent on this second pass too, even unchanged. The pan appears
    // once, from the direct call, and none of the settings pushed at binding returns.
    instance->ApplyBufferedParameters();
    EXPECT_EQ((std::vector<std::string>{"setPan(0.25)", "setVolume(0.25)", "setFrequency(72000)", "setPaused(1)"}), m_Log.calls);

    // The type-0 delay stayed in the buffer; getDelay answers the buffer bound or not.
    unsigned int hi = 9, lo = 9;
    // Both outputs start at 9, so a getDelay that wrote nothing would fail the checks.
    EXPECT_EQ(FMOD_OK, instance->getDelay(FMOD_DELAYTYPE_END_MS, &hi, &lo));
    EXPECT_EQ(0u, hi);
    EXPECT_EQ(77u, lo);
    EXPECT_EQ(FMOD_OK, instance->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo));
    EXPECT_EQ(1u, hi);
    EXPECT_EQ(5000u, lo);
    // The raw instance pointer dangles after this; only the handle may still be asked.
    instance->Stop();
    EXPECT_FALSE(handle.IsValid());
}

// Each row makes one call on a bound instance and names the single text the channel should get.
// The limits are tested at the value, past it and below it where that matters.
TEST_F(SoundChannelTest, BoundSettersClampWhatTheChannelReceives)
{
    struct Case
    {
        const char* name;
        void (*call)(SoundChannelInstance&);
        const char* sent;
    };
    // The minimum is raised to 0 first and the maximum is then raised to the minimum: (-5, 10)
    // gives (0, 10), and (4, 2) gives (4, 4), not (2, 2).
    const Case cases[] = {
        {"min below 0", [](SoundChannelInstance& c) { c.set3DMinMaxDistance(-5.0f, 10.0f); }, "set3DMinMaxDistance(0, 10)"},
        {"max below min", [](SoundChannelInstance& c) { c.set3DMinMaxDistance(4.0f, 2.0f); }, "set3DMinMaxDistance(4, 4)"},
        {"min exactly 0", [](SoundChannelInstance& c) { c.set3DMinMaxDistance(0.0f, 0.0f); }, "set3DMinMaxDistance(0, 0)"},
        {"pan level past 1", [](SoundChannelInstance& c) { c.set3DPanLevel(1.5f); }, "set3DPanLevel(1)"},
        {"pan level exactly 1", [](SoundChannelInstance& c) { c.set3DPanLevel(1.0f); }, "set3DPanLevel(1)"},
        {"pan level below 0", [](SoundChannelInstance& c) { c.set3DPanLevel(-0.5f); }, "set3DPanLevel(0)"},
        {"spread past 360", [](SoundChannelInstance& c) { c.set3DSpread(400.0f); }, "set3DSpread(360)"},
        {"spread exactly 360", [](SoundChannelInstance& c) { c.set3DSpread(360.0f); }, "set3DSpread(360)"},
        {"spread one past 360", [](SoundChannelInstance& c) { c.set3DSpread(361.0f); }, "set3DSpread(360)"},
        {"spread below 0", [](SoundChannelInstance& c) { c.set3DSpread(-1.0f); }, "set3DSpread(0)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new instance and voice per row, so no row sees settings left by the one before.
        SoundChannel handle = SoundChannel::Create(SoundHandle(), false);
        handle->SetFMODChannel(PlayPaused());
        Record();
        // Recording began after the binding; what is dropped here is the previous row's call.
        m_Log.calls.clear();
        c.call(*handle.Get());
        EXPECT_EQ(std::vector<std::string>{c.sent}, m_Log.calls);
        // Switched off before Stop, so the calls that end the voice are not logged.
        FMOD::SetChannelCallObserver(nullptr, nullptr);
        handle->Stop();
        EXPECT_FALSE(handle.IsValid());
    }
}

// A seek the kit is not ready for is kept by the instance and sent again by SoundManager::Update
// until the kit accepts it.
TEST_F(SoundChannelTest, SeekRefusedAsNotReadyIsRetriedEveryFrameUntilTaken)
{
    SoundChannel handle = SoundChannel::Create(SoundHandle(), false);
    handle->SetFMODChannel(PlayPaused());
    Record();
    m_Log.refuse = "setPosition(";
    m_Log.refusals = 3; // the seek itself and two retries
    LogCapture log;
    // The caller gets FMOD_OK although the kit refused: a not-ready refusal is treated as
    // postponed, not as an error.
    EXPECT_EQ(FMOD_OK, handle->SetPositionPCM(2400));
    EXPECT_EQ(1u, m_Log.CountStartingWith("setPosition(2400, 2)"));
    GetSoundManager()->Update();
    GetSoundManager()->Update();
    EXPECT_EQ(3u, m_Log.CountStartingWith("setPosition(2400, 2)"));
    GetSoundManager()->Update(); // taken
    EXPECT_EQ(4u, m_Log.CountStartingWith("setPosition(2400, 2)"));
    // Once taken, the seek is forgotten. Sending it again would throw the voice back to frame 2400
    // on every update.
    GetSoundManager()->Update();
    GetSoundManager()->Update();
    EXPECT_EQ(4u, m_Log.CountStartingWith("setPosition(2400, 2)"));
    unsigned int position = 0;
    EXPECT_EQ(FMOD_OK, handle->GetFMODChannel()->getPosition(&position, FMOD_TIMEUNIT_PCM));
    EXPECT_EQ(2400u, position);
    FMOD::SetChannelCallObserver(nullptr, nullptr);
    handle->Stop();
}

TEST_F(SoundChannelTest, UnboundInstanceAnswersNeutrallyAndStopDeletesItAtOnce)
{
    // Compared as a difference, so the test does not depend on how many channels the manager
    // already holds.
    const size_t before = GetSoundManager()->GetChannelCount();
    SoundChannel handle = SoundChannel::Create(SoundHandle(), false);
    SoundChannel copy = handle;
    EXPECT_EQ(before + 1, GetSoundManager()->GetChannelCount());
    // Each flag starts as the opposite of the expected answer, so a query that leaves it untouched
    // fails.
    bool playing = true, isVirtual = false;
    EXPECT_EQ(FMOD_OK, handle->isPlaying(&playing));
    EXPECT_EQ(FMOD_OK, handle->isVirtual(&isVirtual));
    EXPECT_FALSE(playing);
    EXPECT_TRUE(isVirtual);
    handle->UpdateVolume(); // nothing to push to
    // With no channel there is no end callback to wait for, so the instance is gone when Stop
    // returns, and every copy of the handle sees it.
    handle->Stop();
    EXPECT_FALSE(handle.IsValid());
    EXPECT_FALSE(copy.IsValid());
    EXPECT_EQ(nullptr, copy.operator->());
    EXPECT_EQ(before, GetSoundManager()->GetChannelCount());
    EXPECT_FALSE(SoundChannel().IsValid());
}

TEST_F(SoundChannelTest, EndCallbackIgnoresForeignUserDataAndOtherTypes)
{
    SoundChannel handle = SoundChannel::Create(SoundHandle(), false);
    FMOD::Channel* channel = PlayPaused();
    handle->SetFMODChannel(channel);

    // A channel handed to the engine with another owner's record (wrong tag) is left alone.
    SoundUserDataGeneric<SoundChannelInstance> foreign(handle.Get());
    // The record still points at the live instance and only one bit of its tag is wrong. A
    // callback that skipped the tag check would delete the instance and fail the test.
    foreign.tag ^= 1u;
    ASSERT_EQ(FMOD_OK, channel->setUserData(&foreign));
    EXPECT_EQ(FMOD_OK, SoundChannelInstance::FMODChannelCallback(channel, FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr));
    EXPECT_TRUE(handle.IsValid());
    // A channel without any record must be passed over as well, not dereferenced.
    ASSERT_EQ(FMOD_OK, channel->setUserData(nullptr));
    EXPECT_EQ(FMOD_OK, SoundChannelInstance::FMODChannelCallback(channel, FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr));
    EXPECT_TRUE(handle.IsValid());

    // The right record with a type other than "ended" changes nothing either.
    handle->SetFMODChannel(channel);
    // The binding just above put the instance's own record back, so the callback type is the only
    // thing that differs from a real end.
    EXPECT_EQ(FMOD_OK, SoundChannelInstance::FMODChannelCallback(channel, (FMOD_CHANNEL_CALLBACKTYPE)1, nullptr, nullptr));
    EXPECT_TRUE(handle.IsValid());

    // Bound, Stop ends the channel and the kit's end callback inside it deletes the instance.
    handle->Stop();
    EXPECT_FALSE(handle.IsValid());
    void* userData = &foreign;
    EXPECT_NE(FMOD_OK, channel->getUserData(&userData)); // the channel is gone with its voice
}

TEST_F(SoundChannelTest, ChannelEndedByTheMixerDeletesTheInstanceInTheKitUpdate)
{
    SoundChannel handle = SoundChannel::Create(SoundHandle(), false);
    FMOD::Channel* channel = nullptr;
    // Started unpaused, since a paused voice would never reach its end.
    ASSERT_EQ(FMOD_OK, m_System->playSound(FMOD_CHANNEL_FREE, m_Sound, false, &channel));
    handle->SetFMODChannel(channel);
    unsigned int block = 0;
    int buffers = 0;
    ASSERT_EQ(FMOD_OK, m_System->getDSPBufferSize(&block, &buffers));
    // The division rounds down, so one extra block covers the remainder and another is to spare.
    // With blocks of 1024 frames, 46 + 2 = 48 blocks mix 49152 frames, past the 48000 of the
    // sound.
    ASSERT_EQ(FMOD_OK, m_System->MixBlocks((int)(48000 / block) + 2));
    EXPECT_TRUE(handle.IsValid()); // the end callback waits for the update, never on the mixer
    ASSERT_EQ(FMOD_OK, m_System->update());
    EXPECT_FALSE(handle.IsValid());
}

TEST_F(SoundChannelTest, KeptVirtualAnswerGoesWhenAVoiceEnds)
{
    SoundChannel handle = SoundChannel::Create(SoundHandle(), false);
    SoundChannel other = SoundChannel::Create(SoundHandle(), false);
    FMOD::Channel* channel = PlayPaused();
    handle->SetFMODChannel(channel);
    other->SetFMODChannel(PlayPaused());
    bool isVirtual = true;
    ASSERT_EQ(FMOD_OK, handle->isVirtual(&isVirtual));
    EXPECT_FALSE(isVirtual);
    // Set back to true so that the second answer has to be written too.
    isVirtual = true;
    ASSERT_EQ(FMOD_OK, handle->isVirtual(&isVirtual)); // the kept answer
    EXPECT_FALSE(isVirtual);
    // The kit's count of channel state changes tells whether a kept isVirtual answer may still be
    // used.
    const uint64_t before = FMOD::GetChannelStateCount();

    // Another voice ending moves the kit's count: the answer of a live channel stays the kit's.
    other->Stop();
    // The count moved, so the next isVirtual asks the kit again and still finds this voice real.
    EXPECT_NE(before, FMOD::GetChannelStateCount());
    isVirtual = true;
    EXPECT_EQ(FMOD_OK, handle->isVirtual(&isVirtual));
    EXPECT_FALSE(isVirtual);

    // The voice ends behind the instance's back (no end callback reaches it): the next question
    // gets the kit's refusal, logged, and not the answer kept from before; nor does the one after.
    ASSERT_EQ(FMOD_OK, channel->setCallback(nullptr));
    ASSERT_EQ(FMOD_OK, channel->stop());
    // Without the callback the instance was never told, so it lives on, bound to a dead channel.
    ASSERT_TRUE(handle.IsValid());
    LogCapture log;
    // Asked twice to show that the refusal is not kept as an answer either: two questions, two
    // logged errors.
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, handle->isVirtual(&isVirtual));
    EXPECT_EQ(FMOD_ERR_INVALID_HANDLE, handle->isVirtual(&isVirtual));
    EXPECT_EQ(2u, log.Count(LogExpectation().Type(kLogTypeError).MessageContains("m_FMODChannel->isVirtual(isVirtual)")));
    // Stop must delete the instance even though its channel is already gone and no end callback
    // will come.
    handle->Stop();
    EXPECT_FALSE(handle.IsValid());
}

TEST(SoundUserData, TagIsTheCRC32OfTheTypeText)
{
    EXPECT_EQ(0xCBF43926u, SoundUserDataCRC32("123456789")); // the CRC-32 check value
    EXPECT_EQ(0u, SoundUserDataCRC32(""));
    const char* text = SoundUserDataGeneric<SoundChannelInstance>::GetUserDataString();
    // The tag comparison below computes both sides from the same text and would follow a changed
    // text unnoticed; the length check catches any change that makes it longer or shorter.
    EXPECT_EQ(87u, std::strlen(text));
    EXPECT_EQ(SoundUserDataCRC32(text), SoundUserDataGeneric<SoundChannelInstance>::GetTag());
}

using SoundChannelDeathTest = SoundChannelTest;

namespace
{
    // The engine log writes to standard output; a death test reads the child's standard error.
    void SoundTestLogToStderr()
    {
        // Flushed before the descriptors are swapped, so text already buffered goes to the old
        // output and does not mix into what the death test matches.
        std::fflush(stdout);
        ::dup2(2, 1);
        // Unbuffered, so the message is out before the process halts; a halt need not flush stdio
        // buffers.
        std::setvbuf(stdout, nullptr, _IONBF, 0);
    }
}

TEST_F(SoundChannelDeathTest, CallsOffTheMainThreadLogAndHalt)
{
    // In this style the child runs the test program again up to the death statement instead of
    // only forking, which matters because the statements start threads. The child therefore builds
    // its own fixture and handle.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SoundChannel handle = SoundChannel::Create(SoundHandle(), false);
    // Fetched on the main thread, so the worker makes no other engine call than the one under
    // test.
    SoundChannelInstance* instance = handle.Get();
    EXPECT_DEATH(
        {
            SoundTestLogToStderr();
            std::thread worker([instance] { instance->UpdateVolume(); });
            worker.join();
        },
        "Function void SoundChannelInstance::UpdateVolume\\(\\) may only be called from main thread!");
    EXPECT_DEATH(
        {
            SoundTestLogToStderr();
            std::thread worker([] { GetSoundManager(); });
            worker.join();
        },
        // gcc writes "SoundManager* GetSoundManager()", clang "SoundManager *GetSoundManager()".
        "Function SoundManager ?\\* ?GetSoundManager\\(\\) may only be called from main thread!");
    // Taken here because GetSoundManager halts off the main thread itself and would hide the check
    // in Update.
    SoundManager* manager = GetSoundManager();
    EXPECT_DEATH(
        {
            SoundTestLogToStderr();
            std::thread worker([manager] { manager->Update(); });
            worker.join();
        },
        "Function void SoundManager::Update\\(\\) may only be called from main thread!");
    // An empty handle is enough: the thread check comes before the handle is looked at.
    EXPECT_DEATH(
        {
            SoundTestLogToStderr();
            std::thread worker([] { SoundHandle().CreateChannel(false); });
            worker.join();
        },
        "Function SoundChannel SoundHandle::CreateChannel\\(bool\\) may only be called from main thread!");
    // The workers ran only in the child processes, so here the instance is still alive and has to
    // be stopped.
    handle->Stop();
}
