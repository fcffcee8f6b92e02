/*
 * Drives audio clips through loading, sharing, playing, unloading and streaming, and compares load
 * states, log records and mixed output frames with values worked out here. The fixture writes a
 * small WAVE inside a larger file and puts a test audio manager in the context; tests that need
 * the kit running call ApplySettings themselves, since nothing can be opened before it. Clips
 * reach their sounds through the process's sound manager, which is made on first use and torn down
 * between the clips and the kit. The movie tests check the stream against a small model of the
 * resampler, which keeps its place from one mix to the next.
 */
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/ScriptSampleBuffers.h"
#include "Modules/Audio/Public/Tests/AudioTestSupport.h"
#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/BaseClasses/Tests/ObjectTransferTestHelpers.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Appends the value low byte first, the byte order WAVE headers use: 48000 (0xBB80) becomes 80
    // BB 00 00.
    void AudioClipTestPut32(std::vector<unsigned char>& b, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b.push_back((unsigned char)(v >> (8 * i)));
    }

    // A resource file holding 37 bytes of something else, then a 16-bit mono 48 kHz WAVE of
    // `frames` frames of value 8192 (0.25), then 20 more bytes.
    struct AudioClipTestFile
    {
        std::string path;
        // Has to equal the number of filler bytes AudioClipTestWrite puts in front, because the
        // size of the WAVE is worked out from it.
        uint64_t offset = 37;
        // Bytes of the WAVE alone, 44 of header and 2 for each frame: 9644 for 4800 frames.
        uint64_t size = 0;
        // Filler, WAVE and tail together: 37 + 9644 + 20 = 9701 for 4800 frames. The cases that
        // run past the end count from here.
        uint64_t fileSize = 0;
    };

    // Builds the whole file in memory, so the offsets are known before anything is written. A file
    // that cannot be created is a non-fatal failure, as a function returning a value cannot use
    // ASSERT; the description is still returned and the loads that follow fail too.
    AudioClipTestFile AudioClipTestWrite(const char* name, uint32_t frames)
    {
        std::vector<unsigned char> b(37, 0x11);
        b.insert(b.end(), {'R', 'I', 'F', 'F'});
        // The RIFF size counts what follows its own field: the 44 header bytes less the first 8,
        // then the samples.
        AudioClipTestPut32(b, 36 + frames * 2);
        // The format chunk is 16 bytes long and begins with format 1 (plain PCM) and one channel,
        // each a 16-bit number.
        b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0});
        AudioClipTestPut32(b, 48000);
        // Bytes per second: 48000 frames of one 2-byte sample.
        AudioClipTestPut32(b, 96000);
        // Two bytes to a frame and 16 bits to a sample; both must agree with the byte rate above.
        b.insert(b.end(), {2, 0, 16, 0, 'd', 'a', 't', 'a'});
        AudioClipTestPut32(b, frames * 2);
        // 0x2000 with its low byte first is 8192, and 8192 / 32768 is the 0.25 the playing tests
        // look for in the output.
        for (uint32_t i = 0; i < frames; ++i)
            b.insert(b.end(), {0x00, 0x20});
        AudioClipTestFile f;
        // Taken before the tail is added, so the slice ends exactly on the last sample.
        f.size = b.size() - f.offset;
        // With these bytes behind it the slice does not end where the file does, so a load that
        // ignores the slice's size reads on into them instead of meeting the end of the file.
        b.insert(b.end(), 20, 0x22);
        f.fileSize = b.size();
        f.path = ::testing::TempDir() + name;
        FILE* out = std::fopen(f.path.c_str(), "wb");
        EXPECT_NE(nullptr, out);
        if (out)
        {
            std::fwrite(b.data(), 1, b.size(), out);
            std::fclose(out);
        }
        return f;
    }

    // Gives each test its own manager, resource file and list of clips. The kit is not started
    // here: tests set what they need on the manager, such as the voice count or disabled audio,
    // and then apply the settings.
    class AudioClipTest : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            AudioTestsStartObjectLayer();
            FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
            // The manager that was current goes into m_Saved for TearDown. The tests count in
            // blocks of 256 frames, so MixBlocks(4) fills 4 x 256 stereo frames.
            m_Manager = MakeCurrentAudioTestManager(m_Saved, 256);
            // 4800 frames at 48 kHz last 0.1 s, the length Clip() writes into its clips.
            m_File = AudioClipTestWrite("audio-clip-resource.bin", 4800);
        }
        // The order matters: clips let go of their sounds first, the sound manager goes while the
        // kit its sounds were made on is still open, and the saved manager is back in the context
        // before the test's own is destroyed.
        void TearDown() override
        {
            // A test that destroys a clip itself must keep it out of this list or take it out
            // again, or the clip would be destroyed twice.
            for (AudioClip* clip : m_Clips)
                DestroySingleObject(clip);
            // The clips' sounds made the process's sound manager: the next test starts without one.
            DestroySoundManager();
            m_Manager->CloseFMOD();
            SetManagerInContext(ManagerContext::kAudioManager, m_Saved);
            DestroySingleObject(m_Manager);
            std::remove(m_File.path.c_str());
        }

        // Makes a clip over a slice of the test file without opening anything. The format fields
        // are filled in by hand and are not checked against the file here, so a test may set them
        // to values the WAVE does not have.
        AudioClip* Clip(uint64_t offset, uint64_t size)
        {
            AudioClip* clip = CreateObjectFromCode<AudioClip>();
            clip->m_Resource.m_Source = m_File.path.c_str();
            clip->m_Resource.m_Offset = offset;
            clip->m_Resource.m_Size = size;
            clip->m_Channels = 1;
            clip->m_Frequency = 48000;
            // Below the 0.5 s under which a streaming clip becomes a compressed sample, so tests
            // that want a stream must raise it.
            clip->m_Length = 0.1f;
            m_Clips.push_back(clip);
            return clip;
        }

        // A clip without a resource (destroyed with the test).
        AudioClip* StreamClip()
        {
            AudioClip* clip = CreateObjectFromCode<AudioClip>();
            m_Clips.push_back(clip);
            return clip;
        }

        Object* m_Saved = nullptr;
        AudioManager* m_Manager = nullptr;
        AudioClipTestFile m_File;
        std::vector<AudioClip*> m_Clips;
    };
}

// The mode is worked out from the clip's fields alone, so this test never starts the kit.
TEST_F(AudioClipTest, KitModeFollowsCompressionLoadTypeChannelsAndLength)
{
    struct Case
    {
        const char* name;
        int compression, loadType, channels;
        float length;
        bool tracker, background;
        FMOD_MODE mode;
        bool streamed;
    };
    // Ordered comparisons with a NaN are false, so a check for "shorter than 0.5 s" does not catch
    // this length and the clip remains a stream.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Read the modes as 0x52 plus one bit for the way of loading: 0x100 decompressed, 0x200
    // compressed in memory, 0x80 streamed. Tracker clips add 0x4000 and background loading adds
    // 0x10000. Formats 4, 5 and 8 carry 0x20 where the others carry 0x40, which turns 0x152 into
    // 0x132.
    const Case cases[] = {
        {"decompressed", 0, 0, 2, 2.0f, false, false, 0x152, false},
        {"compressed in memory", 1, 1, 2, 2.0f, false, false, 0x252, false},
        {"0.3 s stereo stream becomes a compressed sample", 0, 2, 2, 0.3f, false, false, 0x252, false},
        {"a stream of exactly 0.5 s stays a stream", 0, 2, 2, 0.5f, false, false, 0xD2, true},
        {"a stream of a length that is no number stays a stream", 0, 2, 2, nan, false, false, 0xD2, true},
        {"six channels compressed in memory of format 1 stream", 1, 1, 6, 2.0f, false, false, 0xD2, true},
        {"six channels of format 0 stay in memory", 0, 1, 6, 2.0f, false, false, 0x252, false},
        {"three channels of format 1 stream", 1, 1, 3, 2.0f, false, false, 0xD2, true},
        {"format 4 asks for hardware voices", 4, 0, 2, 2.0f, false, false, 0x132, false},
        {"format 5", 5, 0, 2, 2.0f, false, false, 0x132, false},
        {"format 8", 8, 0, 2, 2.0f, false, false, 0x132, false},
        {"loaded in the background", 0, 0, 2, 2.0f, false, true, 0x10152, false},
        {"a tracker clip", 0, 0, 2, 2.0f, true, false, 0x4152, false},
        {"a tracker clip kept compressed counts as streamed", 0, 1, 2, 2.0f, true, false, 0x4252, true},
        {"an unknown load type adds nothing", 0, 7, 2, 2.0f, false, false, 0x52, false},
    };
    // One clip serves all the rows, so both answers must follow the fields as they are at the call
    // and not a value kept from an earlier row.
    AudioClip* clip = Clip(m_File.offset, m_File.size);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        clip->m_CompressionFormat = c.compression;
        clip->m_LoadType = c.loadType;
        clip->m_Channels = c.channels;
        clip->m_Length = c.length;
        clip->m_IsTrackerFormat = c.tracker;
        clip->m_LoadInBackground = c.background;
        // A capture for each row, so a stray record is reported under the row that caused it.
        LogCapture log;
        log.ForbidAll();
        EXPECT_EQ(c.mode, clip->GetMode());
        EXPECT_EQ(c.streamed, clip->IsStreamed());
    }
    // A tracker clip cannot load in the background: the error, and no non-blocking flag.
    clip->m_IsTrackerFormat = true;
    clip->m_LoadInBackground = true;
    clip->m_LoadType = 0;
    clip->m_CompressionFormat = 0;
    LogCapture log;
    // The same value as the plain tracker row; with the background bit it would have been 0x14152.
    EXPECT_EQ(0x4152u, clip->GetMode());
    log.Expect(kLogTypeError, "At present background loading of tracked music files is not supported and will therefore block the system. Consider changing the load type of the AudioClip such that it is loaded when the scene is initialized.");
}

// Covers a clip's normal life: loading in the callback, sharing one sound with a second clip, a
// start on an exact frame, and loading again on demand after an unload.
TEST_F(AudioClipTest, ClipOverASliceLoadsSharesAndPlaysOnItsStartClock)
{
    m_Manager->ApplySettings();
    ASSERT_NE(nullptr, m_Manager->GetFMODSystem());
    AudioClip* a = Clip(m_File.offset, m_File.size);
    AudioClip* b = Clip(m_File.offset, m_File.size);
    EXPECT_EQ(0, a->GetLoadState()); // nothing loaded before the post-load callback
    a->AwakeFromLoad(kAwakeFromLoadDefault);
    b->AwakeFromLoad(kAwakeFromLoadDefault);
    // No manager update is needed in between: without background loading the sound is ready when
    // the callback returns.
    EXPECT_EQ(SoundHandle::kLoadStateLoaded, a->GetLoadState());
    EXPECT_EQ(a->GetSoundHandle().Get(), b->GetSoundHandle().Get()); // one sound for one slice

    // Played at a DSP clock two blocks from now: silence until that frame, then the samples.
    unsigned int hi = 0, lo = 0;
    ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->getDSPClock(&hi, &lo));
    // The two halves are joined before the addition so that a carry out of the low half is kept.
    // 512 is two blocks and 100 more frames put the start inside the third, at frame 612, so a
    // start rounded to a block edge would fail.
    const uint64_t start = ((uint64_t)hi << 32 | lo) + 512 + 100;
    SoundChannel channel = a->CreateChannel(false, start);
    ASSERT_TRUE(channel.IsValid());
    // Set before the first mix, because the output is compared with the bare sample value and any
    // gain on the way would show.
    channel->setChannelGroup(m_Manager->GetChannelGroup_FX_IgnoreVolume());
    // Four blocks of interleaved stereo. The 412 frames heard after the start are far fewer than
    // the clip's 4800, so its end or loop does not come into the comparison.
    std::vector<float> out(4 * 256 * 2);
    ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks(4, out.data()));
    for (size_t frame = 0; frame < 4 * 256; ++frame)
    {
        // The 612 is the 512 + 100 added to the clock above, counted from the first mixed frame.
        const float expected = frame < 612 ? 0.0f : 0.25f;
        ASSERT_FLOAT_EQ(expected, out[frame * 2]) << frame;
    }
    channel->Stop();

    // Unloaded, the clip has no sound; played again, it loads it first.
    EXPECT_TRUE(a->UnloadAudioData());
    // The state falls back to 0 at once, without an update of the sound manager.
    EXPECT_EQ(0, a->GetLoadState());
    SoundChannel again = a->CreateChannel(true);
    EXPECT_TRUE(again.IsValid());
    EXPECT_EQ(SoundHandle::kLoadStateLoaded, a->GetLoadState());
}

// Covers slices that leave the file, slices that cut the WAVE short and slices that hold no WAVE,
// and how long the failed state lasts.
TEST_F(AudioClipTest, SlicePastItsFileOrAShortDataChunkFailsItsLoad)
{
    m_Manager->ApplySettings();
    struct Case
    {
        const char* name;
        uint64_t offset, size;
        FMOD_RESULT result;
    };
    // With a file of 9701 bytes, the first row asks for 9665 bytes from 37 and so ends one byte
    // late, although the WAVE inside is whole. The third ends inside the file, but its data chunk
    // announces 9600 bytes and 9599 are left. The last holds nothing but filler, so it fails on
    // its format and not on its end.
    const Case cases[] = {
        {"one byte past the file", m_File.offset, m_File.fileSize - m_File.offset + 1, FMOD_ERR_FILE_EOF},
        {"starting past the file", m_File.fileSize + 1, 10, FMOD_ERR_FILE_EOF},
        {"a slice that cuts the samples", m_File.offset, m_File.size - 1, FMOD_ERR_FILE_EOF},
        {"a slice of something else", 0, m_File.offset, FMOD_ERR_FORMAT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioClip* clip = Clip(c.offset, c.size);
        LogCapture log;
        clip->AwakeFromLoad(kAwakeFromLoadDefault);
        // Failed (state 4): it plays nothing and is not opened again while the failure stands.
        EXPECT_EQ(SoundHandle::kLoadStateFailed, clip->GetLoadState());
        EXPECT_FALSE(clip->CreateChannel(false).IsValid());
        log.Expect(kLogTypeError, "Error: Cannot create FMOD::Sound instance for resource " + m_File.path + ", (" + FMOD_ErrorString(c.result) + ")");
        SoundManager& manager = *GetSoundManager();
        // A failed sound waits in the loading list like one still opening; that is what keeps the
        // failure visible to the clip until the update.
        EXPECT_EQ(1u, manager.m_LoadingSounds.Count());
        // The next update disposes and releases the failed sound.
        manager.Update();
        EXPECT_EQ(0u, manager.m_LoadingSounds.Count());
        EXPECT_EQ(0u, manager.m_DisposedSounds.Count());
        // With the instance released the clip's handle has no target, so the clip reports 0 and no
        // longer a failure.
        EXPECT_EQ(0, clip->GetLoadState());
    }
}

// Splits loading as the engine does: the loading thread opens the kit sound, and the callback on
// the main thread hands it to the sound manager, which belongs to the main thread.
TEST_F(AudioClipTest, LoadingThreadPreCreatesTheSoundThePostLoadCallbackTakes)
{
    m_Manager->ApplySettings();
    struct Case
    {
        const char* name;
        bool preload;
        int loadType;
        bool background;
        bool pending;       // the loading thread opens a sound
        int stateAfterLoad; // after the main thread's post-load callback
    };
    const Case cases[] = {
        {"preloading, decompressed", true, 0, false, true, SoundHandle::kLoadStateLoaded},
        {"preloading, compressed in memory", true, 1, false, true, SoundHandle::kLoadStateLoaded},
        {"preloading in the background: opening until the next update", true, 0, true, true, SoundHandle::kLoadStateOpening},
        {"a stream waits for its play", true, 2, false, false, SoundHandle::kLoadStateNone},
        {"a clip that does not preload waits", false, 0, false, false, SoundHandle::kLoadStateNone},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioClip* clip = Clip(m_File.offset, m_File.size);
        clip->m_PreloadAudioData = c.preload;
        clip->m_LoadType = c.loadType;
        clip->m_LoadInBackground = c.background;
        clip->m_Length = 1.0f; // long enough to stay a stream
        LogCapture log;
        log.ForbidAll();
        // A real thread, because the point is that the code runs off the main thread. It is joined
        // at once, so the checks below do not race with it.
        std::thread loader([clip] { clip->AwakeFromLoadThreaded(); });
        loader.join();
        EXPECT_EQ(c.pending, clip->HasPendingSound());
        EXPECT_EQ(0, clip->GetLoadState()); // nothing registered off the main thread
        // The from-file mode is what lets the callback take over the thread's sound; the end of
        // this test shows the default mode dropping it.
        clip->AwakeFromLoad(kAwakeFromLoadFromFile);
        EXPECT_FALSE(clip->HasPendingSound());
        EXPECT_EQ(c.stateAfterLoad, clip->GetLoadState());
        // A background load comes out of the callback still opening. The sound manager moves such
        // sounds on in its update, so one call is enough here.
        if (c.stateAfterLoad == SoundHandle::kLoadStateOpening)
        {
            GetSoundManager()->Update();
            EXPECT_EQ(SoundHandle::kLoadStateLoaded, clip->GetLoadState());
        }
        if (c.pending)
        {
            // The kit sound the thread opened plays the slice's samples.
            SoundChannel channel = clip->CreateChannel(false);
            ASSERT_TRUE(channel.IsValid());
            channel->setChannelGroup(m_Manager->GetChannelGroup_FX_IgnoreVolume());
            // One block: index 0 is the left sample of the first frame and 511 the right sample of
            // the last, so both ends and both sides are looked at.
            std::vector<float> out(256 * 2);
            ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks(1, out.data()));
            EXPECT_FLOAT_EQ(0.25f, out[0]);
            EXPECT_FLOAT_EQ(0.25f, out[511]);
            channel->Stop();
        }
        // Leaves no loaded sound of this slice behind, which a later row with the same mode could
        // otherwise share.
        clip->UnloadAudioData();
    }

    // A slice the loading thread cannot open: logged there once, and the post-load callback
    // reports the failure (state 4) without opening it again.
    AudioClip* bad = Clip(m_File.offset, m_File.fileSize);
    // Started before the thread, so that the record it logs is captured. The slice begins at 37
    // and is as long as the whole file, so it ends 37 bytes late.
    LogCapture log;
    std::thread loader([bad] { bad->AwakeFromLoadThreaded(); });
    loader.join();
    EXPECT_FALSE(bad->HasPendingSound());
    bad->AwakeFromLoad(kAwakeFromLoadFromFile);
    EXPECT_EQ(SoundHandle::kLoadStateFailed, bad->GetLoadState());
    log.Expect(kLogTypeError, "Error: Cannot create FMOD::Sound instance for resource " + m_File.path + ", (" + FMOD_ErrorString(FMOD_ERR_FILE_EOF) + ")");

    // Without the threaded-load bit the clip opens its sound in the callback itself.
    AudioClip* plain = Clip(m_File.offset, m_File.size);
    plain->AwakeFromLoadThreaded();
    plain->AwakeFromLoad(kAwakeFromLoadDefault);
    EXPECT_FALSE(plain->HasPendingSound()); // the thread's sound is let go
    EXPECT_EQ(SoundHandle::kLoadStateLoaded, plain->GetLoadState());
}

// Callers need no check of their own for disabled audio: loads and unloads report success,
// channels come back empty and nothing is logged.
TEST_F(AudioClipTest, WithAudioDisabledEveryEntryPointIsNeutral)
{
    // Has to come before the settings are applied, since applying them is what starts the kit.
    m_Manager->SetDisableAudio(true);
    m_Manager->ApplySettings();
    AudioClip* clip = Clip(m_File.offset, m_File.size);
    LogCapture log;
    log.ForbidAll();
    clip->AwakeFromLoad(kAwakeFromLoadDefault);
    // True here does not mean that data is there; the state on the next line is still 0.
    EXPECT_TRUE(clip->LoadAudioData());
    EXPECT_EQ(0, clip->GetLoadState());
    EXPECT_FALSE(clip->CreateChannel(false).IsValid());
    EXPECT_TRUE(clip->UnloadAudioData());
    // GetSoundManager would make a manager and spoil the check, so the variant that never makes
    // one is asked.
    EXPECT_EQ(nullptr, GetSoundManagerIfExists());
}

// Guards the stored layout twice: the values survive a write and a read, and the field names keep
// their order. Moving or renaming a field changes the data and must show up here.
TEST_F(AudioClipTest, SerializedFieldsInTheirOrder)
{
    // The offset needs more than 32 bits, so a path that cuts it to 32 would fail the comparison
    // of the resources below.
    AudioClip* clip = Clip(0x0102030405ull, 77);
    clip->m_LoadType = 2;
    clip->m_Channels = 2;
    clip->m_Frequency = 44100;
    clip->m_BitsPerSample = 16;
    clip->m_Length = 1.5f;
    clip->m_IsTrackerFormat = true;
    clip->m_SubsoundIndex = 3;
    clip->m_PreloadAudioData = false;
    clip->m_Legacy3D = true;
    clip->m_CompressionFormat = 7;
    WrittenData data;
    WriteObject(*clip, data);
    AudioClip* read = CreateObjectFromCode<AudioClip>();
    m_Clips.push_back(read);
    // The read must consume exactly what was written; a field that one side handles and the other
    // does not changes the count.
    EXPECT_EQ(data.Size(), ReadObject(*read, data));
    EXPECT_EQ(2, read->m_LoadType);
    EXPECT_EQ(44100, read->m_Frequency);
    EXPECT_FLOAT_EQ(1.5f, read->m_Length);
    EXPECT_TRUE(read->m_IsTrackerFormat);
    EXPECT_EQ(3, read->m_SubsoundIndex);
    EXPECT_FALSE(read->m_PreloadAudioData);
    EXPECT_TRUE(read->m_Legacy3D);
    EXPECT_EQ(clip->m_Resource, read->m_Resource);
    EXPECT_EQ(7, read->m_CompressionFormat);

    TypeTree tree(kMemTypeTree);
    BuildObjectTree(*clip, tree);
    const char* const names[] = {"m_Name", "m_LoadType", "m_Channels", "m_Frequency", "m_BitsPerSample", "m_Length", "m_IsTrackerFormat", "m_Ambisonic",
                                 "m_SubsoundIndex", "m_PreloadAudioData", "m_LoadInBackground", "m_Legacy3D", "m_Resource", "m_CompressionFormat"};
    // Starts below the first possible index. Each field must then come strictly later than the one
    // before, while gaps are allowed, as nested nodes take up indices too.
    int previous = -1;
    for (const char* name : names)
    {
        SCOPED_TRACE(name);
        TypeTreeIterator field = tree.Root().FindByPath(name);
        ASSERT_FALSE(field.IsNull());
        EXPECT_GT((int)field.GetNodeIndex(), previous); // in the listed order
        previous = (int)field.GetNodeIndex();
    }
    EXPECT_STREQ("StreamedResource", tree.Root().FindByPath("m_Resource").Type());
}

// The file holds plain PCM throughout and only the clip's format field says 7, so the expected
// loop points come from the clip's fields and not from the data.
TEST_F(AudioClipTest, AacClipsLoopPastTheirPrimingFrames)
{
    m_Manager->ApplySettings();
    struct Case
    {
        const char* name;
        int compression;
        float length;
        unsigned int loopStart, loopEnd;
    };
    // Format 7: start at 2112, end 2112 frames past length x frequency; others keep the kit's
    // whole-sound loop (0 to the last frame).
    const Case cases[] = {
        {"format 7, 0.05 s", 7, 0.05f, 2112, 2400 + 2112},
        {"format 7, 0.01 s", 7, 0.01f, 2112, 480 + 2112},
        {"format 1", 1, 0.05f, 0, 4799},
    };
    // For format 7 at 48 kHz, 0.05 s is 2400 frames and the loop ends at 4512, while 0.01 s is 480
    // frames and ends at 2592. The format 1 row keeps the whole sound, whose last frame of 4800 is
    // 4799.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioClip* clip = Clip(m_File.offset, m_File.size);
        clip->m_CompressionFormat = c.compression;
        clip->m_Length = c.length;
        clip->m_SubsoundIndex = c.compression; // a sound of its own for each case
        clip->LoadAudioData();
        ASSERT_EQ(SoundHandle::kLoadStateLoaded, clip->GetLoadState());
        // 9 is none of the expected points, so a call that leaves its outputs alone cannot pass.
        unsigned int start = 9, end = 9;
        ASSERT_EQ(FMOD_OK, clip->GetSoundHandle()->m_Sound->getLoopPoints(&start, FMOD_TIMEUNIT_PCM, &end, FMOD_TIMEUNIT_PCM));
        EXPECT_EQ(c.loopStart, start);
        EXPECT_EQ(c.loopEnd, end);
        // The two format 7 rows have the same sub-sound and mode. Without this unload the second
        // could be given the first one's loaded sound, whose loop still ends at 4512.
        clip->UnloadAudioData();
    }
}

// Unloading wins over other owners: a handle and a playing channel held elsewhere go invalid but
// do not keep the sound alive.
TEST_F(AudioClipTest, UnloadingAClipReturnsOnceItsSoundsAreReleased)
{
    m_Manager->ApplySettings();
    AudioClip* clip = Clip(m_File.offset, m_File.size);
    clip->LoadAudioData();
    SoundHandle held = clip->GetSoundHandle(); // another owner keeps a handle
    SoundChannel playing = clip->CreateChannel(false);
    ASSERT_TRUE(playing.IsValid());
    SoundManager& manager = *GetSoundManager();
    EXPECT_EQ(1u, manager.m_LoadedSounds.Count());
    clip->UnloadAudioData();
    EXPECT_FALSE(held.IsValid());
    EXPECT_FALSE(playing.IsValid());
    EXPECT_EQ(0u, manager.m_LoadedSounds.Count());
    // Checked without an update in between, because the unload itself waits until the disposal
    // queue is empty.
    EXPECT_EQ(0u, manager.m_DisposedSounds.Count());
    EXPECT_EQ(0, clip->GetLoadState());
}

// The refusal goes by whole path components, so "./" and names with dots in them still open.
TEST_F(AudioClipTest, ResourcePathsWithADotDotComponentAreNotOpened)
{
    m_Manager->ApplySettings();
    const std::string folder = ::testing::TempDir();
    // Relies on the file's path beginning with the temporary folder, as AudioClipTestWrite builds
    // it.
    const std::string name = m_File.path.substr(folder.size());
    struct Case
    {
        std::string path;
        bool opens;
    };
    // The same file reached through "..": refused; names that only hold dots: opened.
    const std::string sub = folder + "sub-of-audio-test";
    // The second row leaves the folder and comes back: with "/tmp/" as the folder it gives
    // "/tmp/../tmp/" and the name. The search starts at size - 2 to step over the closing slash
    // and find the one before the folder's last component.
    const Case cases[] = {
        {folder + "sub-of-audio-test/../" + name, false},
        {folder + ".." + folder.substr(folder.rfind('/', folder.size() - 2)) + name, false},
        {m_File.path, true},
        {folder + "./" + name, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        AudioClip* clip = Clip(m_File.offset, m_File.size);
        clip->m_Resource.m_Source = c.path.c_str();
        LogCapture log;
        clip->LoadAudioData();
        EXPECT_EQ(c.opens ? SoundHandle::kLoadStateLoaded : SoundHandle::kLoadStateFailed, clip->GetLoadState());
        // A refusal leaves two records, the reason and then the usual creation failure with "not
        // found" as the kit's answer.
        if (!c.opens)
        {
            log.Expect(kLogTypeError, "The sound path " + c.path + " has a '..' component and is not opened");
            log.Expect(kLogTypeError, "Error: Cannot create FMOD::Sound instance for resource " + c.path + ", (" + FMOD_ErrorString(FMOD_ERR_FILE_NOTFOUND) + ")");
        }
        clip->UnloadAudioData();
    }
}

// Uses up the voices and checks that the surplus channels come back empty with a warning for each,
// and that the full set can still be mixed and stopped.
TEST_F(AudioClipTest, FiveThousandChannelsAtOnceRunOutWithAWarning)
{
    // Set before the settings are applied, so that the kit starts with this many voices.
    m_Manager->SetVirtualVoiceCount(4095);
    m_Manager->ApplySettings();
    AudioClip* clip = Clip(m_File.offset, m_File.size);
    clip->LoadAudioData();
    std::vector<SoundChannel> channels;
    channels.reserve(5000);
    LogCapture log;
    // Nothing is mixed in this loop, so no 0.1 s channel plays to its end and frees a voice for a
    // later one.
    for (int i = 0; i < 5000; ++i)
        channels.push_back(clip->CreateChannel(false));
    int played = 0;
    for (const SoundChannel& c : channels)
        played += c.IsValid();
    const int maxChannels = 4095; // the kit's voices: the virtual voice count
    EXPECT_EQ(maxChannels, played);
    // Counting from 0, index 4094 is the 4095th channel and the last to get a voice.
    EXPECT_TRUE(channels[4094].IsValid());
    EXPECT_FALSE(channels[4095].IsValid());
    // One warning for each refused channel: 5000 - 4095 = 905.
    log.Expect(kLogTypeWarning, "Ran out of virtual channels. Sound will not be played.").Times(5000 - maxChannels);
    EXPECT_EQ((size_t)maxChannels, GetSoundManager()->GetChannelCount());
    ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks(1));
    clip->UnloadAudioData(); // stops them all
    EXPECT_EQ(0u, GetSoundManager()->GetChannelCount());
}

// A clip is noted when its data is loaded or unloaded against its preload setting, and leaving
// play mode puts the noted clips back.
TEST_F(AudioClipTest, ClipsLoadedOrUnloadedAgainstTheirDefaultAreKeptAndRestored)
{
    m_Manager->ApplySettings();
    AudioClip* preloading = Clip(m_File.offset, m_File.size);
    AudioClip* onDemand = Clip(m_File.offset, m_File.size);
    onDemand->m_PreloadAudioData = false;
    // Without a sub-sound of its own this clip could share the other's sound, and unloading one
    // would disturb the other.
    onDemand->m_SubsoundIndex = 1; // its own sound
    preloading->AwakeFromLoad(kAwakeFromLoadDefault);
    onDemand->AwakeFromLoad(kAwakeFromLoadDefault);
    SoundManager& manager = *GetSoundManager();
    EXPECT_EQ(0u, manager.m_ModifiedClips.Count()); // both as they were made
    EXPECT_EQ(0, onDemand->GetLoadState());

    preloading->UnloadAudioData(); // differs: its data should be there
    onDemand->LoadAudioData();     // differs: its data should not
    onDemand->LoadAudioData();     // kept once
    EXPECT_EQ(2u, manager.m_ModifiedClips.Count());
    // The on-demand clip was noted twice and moves to the end, so the preloading one stays in
    // front.
    EXPECT_EQ(preloading, manager.m_ModifiedClips.First());
    EXPECT_EQ(SoundHandle::kLoadStateLoaded, onDemand->GetLoadState());

    // Works both ways: the preloading clip gets its data back and the on-demand one loses it. The
    // list is empty afterwards.
    SoundManager::OnExitPlayModeStatic();
    EXPECT_EQ(0u, manager.m_ModifiedClips.Count());
    EXPECT_EQ(SoundHandle::kLoadStateLoaded, preloading->GetLoadState());
    EXPECT_EQ(0, onDemand->GetLoadState());
}

namespace
{
    // A sound the sound manager made for the clip directly (no resource), so the kit callbacks
    // find the clip through the sound's user data.
    SoundHandle AudioClipTestUserSound(AudioClip* clip)
    {
        // Describes 64 bytes of mono float, which is 16 frames.
        FMOD_CREATESOUNDEXINFO exinfo = {};
        exinfo.cbsize = (int)sizeof(exinfo);
        exinfo.length = 64;
        exinfo.numchannels = 1;
        exinfo.defaultfrequency = 48000;
        exinfo.format = FMOD_SOUND_FORMAT_PCMFLOAT;
        SoundHandle handle;
        // 1362 is also the mode of a clip's own decoded user samples, as the user sample test
        // further down expects. A refusal is a non-fatal failure here, so callers check the handle
        // before they use it.
        EXPECT_EQ(FMOD_OK, GetSoundManager()->CreateSoundInternal("user", 1362, &exinfo, handle, 0, clip));
        return handle;
    }

    // This program loads no audio script assembly: the first look into the audio script table
    // reports each method it misses, once; done here so the tests see only their own records.
    void AudioClipTestResolveScriptTableQuietly()
    {
        LogCapture quiet;
        GetAudioScriptingClasses();
    }

    // Counts upwards from `first`, so the value of a byte tells its place in the queue and a lost
    // or swapped byte shows.
    std::vector<uint8_t> AudioClipTestBytes(size_t count, uint8_t first)
    {
        std::vector<uint8_t> bytes(count);
        for (size_t i = 0; i < count; ++i)
            bytes[i] = (uint8_t)(first + i);
        return bytes;
    }
}

// A request is met whole or not at all; a refused one must leave both the queue and the caller's
// buffer as they were.
TEST_F(AudioClipTest, QueuedAudioDataIsTakenFromTheFrontOnlyWhenEnoughIsQueued)
{
    m_Manager->ApplySettings();
    AudioClip* clip = StreamClip();
    clip->CreateStreamData();
    struct Case
    {
        unsigned int asked;
        bool taken;
    };
    const unsigned int queued = 16;
    // Of 16 queued bytes, asking for 15 leaves 1, 16 leaves none, 17 is refused and leaves all 16,
    // and 0 succeeds and takes nothing.
    for (const Case& c : {Case{queued - 1, true}, Case{queued, true}, Case{queued + 1, false}, Case{0, true}})
    {
        SCOPED_TRACE(c.asked);
        const std::vector<uint8_t> bytes = AudioClipTestBytes(queued, 10);
        clip->QueueAudioData(bytes.data(), (unsigned int)bytes.size());
        // One byte longer than the queue, to catch a write past the request. The filler 0xEE lies
        // outside the queued values 10 to 25.
        std::vector<uint8_t> out(queued + 1, 0xEE);
        void* buffer = out.data();
        LogCapture log;
        log.ForbidAll();
        EXPECT_EQ(c.taken, clip->GetQueuedAudioData(&buffer, c.asked));
        const size_t left = c.taken ? queued - c.asked : queued;
        EXPECT_EQ(left, clip->GetStreamData()->queue.size());
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_EQ(c.taken && i < c.asked ? bytes[i] : 0xEE, out[i]) << "byte " << i;
        // What is left is the rest of what was queued, in order.
        const std::vector<uint8_t> rest(bytes.end() - (std::ptrdiff_t)left, bytes.end());
        EXPECT_EQ(rest, clip->GetStreamData()->queue);
        // The next row counts on a queue that holds just its own 16 bytes.
        clip->GetStreamData()->queue.clear();
    }
}

// The clip never gets stream data, yet the callbacks do find it through the sound. That sets these
// answers apart from those for a sound without a clip, which log nothing.
TEST_F(AudioClipTest, CallsThatNeedStreamDataRefuseAResourceClipWithTheirOwnNames)
{
    m_Manager->ApplySettings();
    AudioClip* clip = StreamClip();
    SoundHandle handle = AudioClipTestUserSound(clip);
    ASSERT_TRUE(handle.IsValid());
    FMOD::Sound* sound = handle.Get()->m_Sound;
    ASSERT_NE(nullptr, sound);
    float samples[16] = {};
    void* buffer = samples;
    struct Case
    {
        const char* function;
        std::function<FMOD_RESULT()> call;
        FMOD_RESULT answer;
    };
    // The signature is part of the logged text, so a changed parameter type in one of these
    // methods must be changed here as well. The first call returns a bool, which is mapped to "not
    // ready" to fit the table.
    const Case cases[] = {
        {"bool AudioClip::GetQueuedAudioData(void **, unsigned int)",
         [&] { return clip->GetQueuedAudioData(&buffer, 4) ? FMOD_OK : FMOD_ERR_NOTREADY; }, FMOD_ERR_NOTREADY},
        {"static FMOD_RESULT AudioClip::moviepcmread(FMOD_SOUND *, void *, unsigned int)",
         [&] { return AudioClip::moviepcmread(sound, samples, 4); }, FMOD_ERR_NOTREADY},
        {"static FMOD_RESULT AudioClip::ScriptPCMReadCallback(FMOD_SOUND *, void *, unsigned int)",
         [&] { return AudioClip::ScriptPCMReadCallback(sound, samples, 4); }, FMOD_ERR_FILE_EOF},
        {"static FMOD_RESULT AudioClip::ScriptPCMSetPositionCallback(FMOD_SOUND *, int, unsigned int, FMOD_TIMEUNIT)",
         [&] { return AudioClip::ScriptPCMSetPositionCallback(sound, 0, 5, FMOD_TIMEUNIT_PCM); }, FMOD_ERR_FILE_COULDNOTSEEK},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.function);
        LogCapture log;
        log.Expect(kLogTypeError, std::string("Trying to call ") + c.function + " on non-legacy AudioClip!");
        log.ForbidUnexpected();
        EXPECT_EQ(c.answer, c.call());
        EXPECT_TRUE(log.Verify());
    }
    handle.Release();
}

// Three ways to have no clip: no sound, a sound with foreign user data, and a sound that outlives
// its clip. The callbacks must answer with an error, without a log record.
TEST_F(AudioClipTest, KitCallbacksWithoutAClipAnswerTheirOwnErrors)
{
    m_Manager->ApplySettings();
    // A sound whose user data is not a sound instance's record counts as having no clip.
    FMOD_CREATESOUNDEXINFO exinfo = {};
    exinfo.cbsize = (int)sizeof(exinfo);
    exinfo.length = 64;
    exinfo.numchannels = 1;
    exinfo.defaultfrequency = 48000;
    exinfo.format = FMOD_SOUND_FORMAT_PCMFLOAT;
    // The first word is where a record keeps its tag, and this one does not match. The array is
    // longer than a record, so reading a whole record from it stays in bounds.
    uint32_t notARecord[8] = {0x12345678u};
    exinfo.userdata = notARecord;
    FMOD::Sound* foreign = nullptr;
    ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->createSound(nullptr, 1362, &exinfo, &foreign));
    // A sound whose clip is gone has none either.
    AudioClip* gone = CreateObjectFromCode<AudioClip>();
    // The clip had stream data, so once it is destroyed its absence is the one reason left for the
    // errors.
    gone->CreateStreamData();
    SoundHandle orphan = AudioClipTestUserSound(gone);
    ASSERT_TRUE(orphan.IsValid());
    // The handle keeps the sound alive while the sound's weak reference to the clip turns null.
    DestroySingleObject(gone);
    float samples[4] = {};
    LogCapture log;
    log.ForbidAll();
    for (FMOD::Sound* sound : {(FMOD::Sound*)nullptr, foreign, orphan.Get()->m_Sound})
    {
        EXPECT_EQ(FMOD_ERR_FILE_NOTFOUND, AudioClip::moviepcmread(sound, samples, 4));
        EXPECT_EQ(FMOD_ERR_FILE_EOF, AudioClip::ScriptPCMReadCallback(sound, samples, 4));
        EXPECT_EQ(FMOD_ERR_FILE_COULDNOTSEEK, AudioClip::ScriptPCMSetPositionCallback(sound, 0, 0, FMOD_TIMEUNIT_PCM));
    }
    // Made directly on the kit, so the sound manager does not know it and it has to be released
    // here.
    foreign->release();
    orphan.Release();
}

// The stream takes all it asks for or nothing, so a short queue is kept for the next try and not
// played in part.
TEST_F(AudioClipTest, MovieReadAnswersNotReadyUntilTheQueueHoldsTheWholeRequest)
{
    m_Manager->ApplySettings();
    AudioClip* clip = StreamClip();
    clip->CreateStreamData();
    SoundHandle handle = AudioClipTestUserSound(clip);
    ASSERT_TRUE(handle.IsValid());
    FMOD::Sound* sound = handle.Get()->m_Sound;
    const std::vector<uint8_t> bytes = AudioClipTestBytes(7, 1);
    clip->QueueAudioData(bytes.data(), 7);
    std::vector<uint8_t> out(8, 0);
    EXPECT_EQ(FMOD_ERR_NOTREADY, AudioClip::moviepcmread(sound, out.data(), 8));
    EXPECT_EQ(7u, clip->GetStreamData()->queue.size());
    clip->QueueAudioData(bytes.data(), 1);
    EXPECT_EQ(FMOD_OK, AudioClip::moviepcmread(sound, out.data(), 8));
    // The second delivery of one byte follows the first seven, which shows that the queue spans
    // separate calls in order.
    EXPECT_EQ((std::vector<uint8_t>{1, 2, 3, 4, 5, 6, 7, 1}), out);
    EXPECT_TRUE(clip->GetStreamData()->queue.empty());
    handle.Release();
}

// The stream flag changes how the kit holds the sound but not its length.
TEST_F(AudioClipTest, UserSamplesMakeAStreamOrADecodedSoundOfTheirLength)
{
    m_Manager->ApplySettings();
    AudioClipTestResolveScriptTableQuietly();
    struct Case
    {
        bool stream;
        FMOD_MODE mode;
    };
    // In hexadecimal the modes are 0x4D2 and 0x552: the 0xD2 of a stream and the 0x152 of a
    // decompressed clip from the mode table, both with 0x400 added.
    for (const Case& c : {Case{true, 1234u}, Case{false, 1362u}})
    {
        SCOPED_TRACE(c.mode);
        AudioClip* clip = StreamClip();
        LogCapture log;
        log.ForbidAll();
        ASSERT_TRUE(clip->InitUserPCM(1000, 2, 44100, c.stream));
        const SoundHandle& handle = clip->GetSoundHandle();
        ASSERT_TRUE(handle.IsValid());
        EXPECT_EQ(c.mode, handle.Get()->m_Mode);
        EXPECT_EQ(0, clip->GetStreamData()->creationState);
        unsigned int bytes = 0;
        ASSERT_EQ(FMOD_OK, handle.Get()->m_Sound->getLength(&bytes, FMOD_TIMEUNIT_PCMBYTES));
        // 1000 frames of 2 channels with 4-byte float samples, 8000 bytes. The first argument
        // therefore counts frames and not single samples.
        EXPECT_EQ(1000u * 2u * 4u, bytes);
    }
}

// A clip fed by script cannot outlive the scripting domain, while one with a resource has no such
// tie and must keep its sound.
TEST_F(AudioClipTest, BeforeTheDomainGoesAClipOfScriptSamplesDestroysItselfAndOthersKeepTheirSounds)
{
    m_Manager->ApplySettings();
    AudioClipTestResolveScriptTableQuietly();
    AudioClip* scripted = StreamClip();
    ASSERT_TRUE(scripted->InitUserPCM(1000, 1, 48000, false));
    ASSERT_TRUE(scripted->GetSoundHandle().IsValid());
    // Kept because the pointer is stale once the clip has destroyed itself; the lookup by ID can
    // still be asked.
    const int scriptedId = scripted->GetInstanceID();
    AudioClip* resource = Clip(m_File.offset, m_File.size);
    resource->AwakeFromLoad(kAwakeFromLoadDefault);
    ASSERT_EQ(SoundHandle::kLoadStateLoaded, resource->GetLoadState());
    const size_t loaded = GetSoundManager()->m_LoadedSounds.Count();
    ASSERT_GE(loaded, 2u);
    // The sound manager listens while it exists.
    EXPECT_TRUE(GlobalCallbacks::Get().beforeDomainUnload.IsRegistered(&SoundManager::OnBeforeDomainUnloadStatic));
    EXPECT_TRUE(GlobalCallbacks::Get().exitPlayMode.IsRegistered(&SoundManager::OnExitPlayModeStatic));

    GlobalCallbacks::Get().beforeDomainUnload.Invoke();
    EXPECT_EQ(nullptr, Object::IDToPointer(scriptedId));
    // The clip is already gone, and TearDown would destroy it a second time.
    m_Clips.erase(std::remove(m_Clips.begin(), m_Clips.end(), scripted), m_Clips.end());
    EXPECT_EQ(SoundHandle::kLoadStateLoaded, resource->GetLoadState());
    EXPECT_EQ(loaded - 1, GetSoundManager()->m_LoadedSounds.Count()) << "the scripted clip's sound is disposed";
}

TEST_F(AudioClipTest, AUserSoundTheKitRefusesIsLoggedWithTheCallThatFailed)
{
    // No kit running: the sound manager cannot make the sound.
    AudioClipTestResolveScriptTableQuietly();
    // This test does not apply the settings, so creating the sound fails with "uninitialized". The
    // creation state then becomes 3, where success leaves 0.
    AudioClip* clip = StreamClip();
    LogCapture log;
    EXPECT_FALSE(clip->InitUserPCM(100, 1, 48000, true));
    EXPECT_FALSE(clip->GetSoundHandle().IsValid());
    EXPECT_EQ(3, clip->GetStreamData()->creationState);
    std::string all;
    for (const CapturedLogEntry& e : log.Entries())
        all += e.message + "\n";
    // The sound manager's own report of the kit's answer, then the clip's of the call.
    ASSERT_EQ(2u, log.Count()) << all;
    EXPECT_EQ(std::string("Error: Cannot create FMOD::Sound instance for resource , (") + FMOD_ErrorString(FMOD_ERR_UNINITIALIZED) + ")",
              log.Entries()[0].message);
    const std::string message = log.Entries()[1].message;
    const std::string head = "Modules/Audio/Public/AudioClip(";
    // The text of the failing call is part of the message, so renaming an argument of that call in
    // the clip's code means changing it here too.
    const std::string tail = std::string(") : Error executing GetSoundManager()->CreateSoundInternal(GetName(), mode, &exinfo, m_Sound, 0, this) (") +
                             FMOD_ErrorString(FMOD_ERR_UNINITIALIZED) + ")";
    // Strictly longer, so that at least one character is left for the line number and the cuts
    // below stay in range.
    ASSERT_GT(message.size(), head.size() + tail.size());
    EXPECT_EQ(head, message.substr(0, head.size()));
    EXPECT_EQ(tail, message.substr(message.size() - tail.size()));
    // What stands between head and tail must be digits, but the number itself is not compared, so
    // edits that move the call do not break the test.
    const std::string line = message.substr(head.size(), message.size() - head.size() - tail.size());
    EXPECT_EQ(std::string::npos, line.find_first_not_of("0123456789")) << line;
}

namespace
{
    // 16-bit mono samples a test movie "decodes": a fixed pattern over the whole range.
    std::vector<int16_t> AudioClipTestMovieSamples(size_t first, size_t count)
    {
        // A sample's value depends on its place counted from `first`, so batches queued one after
        // another continue a single pattern. Places 0, 1 and 8 give -30000, -22081 and -26649, and
        // all values lie between -30000 and 30000, inside the 16-bit range.
        std::vector<int16_t> samples(count);
        for (size_t k = 0; k < count; ++k)
            samples[k] = (int16_t)((int)(((first + k) * 7919u) % 60001u) - 30000);
        return samples;
    }

    void AudioClipTestQueueMovie(AudioClip* clip, const std::vector<int16_t>& samples)
    {
        // The queue counts bytes, two for each sample.
        clip->QueueAudioData(samples.data(), (unsigned int)(samples.size() * 2u));
    }

    // What the kit's stream of a movie plays, computed from the samples queued: linear steps of
    // 22050 / 48000 source frames, read in pieces of 4096 frames as the voice reaches them; a
    // piece not queued whole silences the rest of its block and the voice waits on its frame.
    struct AudioClipTestMovieReference
    {
        std::vector<int16_t> queued; // every sample queued so far
        size_t delivered = 0;        // frames the stream has taken, whole pieces
        // Place in the source, in frames with a fraction. It lives outside Blocks so that a second
        // call goes on where the first one stopped.
        double pos = 0.0;

        std::vector<float> Blocks(size_t blocks, size_t blockFrames)
        {
            const size_t piece = 4096;
            const double step = 22050.0 / 48000.0;
            std::vector<float> out;
            for (size_t b = 0; b < blocks; ++b)
            {
                // Cleared for each block: a stream that ran dry tries again at the next block and
                // not in the middle of this one.
                bool waiting = false;
                for (size_t f = 0; f < blockFrames; ++f)
                {
                    float s = 0.0f;
                    if (!waiting)
                    {
                        const size_t i = (size_t)pos;
                        const float frac = (float)(pos - (double)i);
                        // A place between two frames also needs the later one. With two pieces
                        // delivered, output frame 17,831 stands at about 8191.1 and needs frame
                        // 8192, so it waits although frame 8191 is there.
                        const size_t need = frac != 0.0f ? i + 1 : i;
                        // Takes whole pieces only: with 9192 frames queued it stops at 8192, since
                        // the third piece would need 12,288. It also keeps the indexing below in
                        // range, as nothing beyond `delivered` is used.
                        while (need >= delivered && queued.size() >= delivered + piece)
                            delivered += piece;
                        if (need >= delivered)
                            waiting = true;
                        else
                        {
                            const float a = (float)queued[i] / 32768.0f;
                            const float c = frac != 0.0f ? (float)queued[i + 1] / 32768.0f : a;
                            s = frac != 0.0f ? a + (c - a) * frac : a;
                            // Reached only when a sample was played, so a waiting voice stays on
                            // its frame and loses nothing.
                            pos += step;
                        }
                    }
                    out.push_back(s);
                }
            }
            return out;
        }
    };

    // A mono source must come out alike on both sides. An ASSERT here ends this helper and not the
    // test that called it, so the test goes on after the failure.
    void AudioClipTestExpectStereoOf(const std::vector<float>& mono, const std::vector<float>& stereo, const char* what)
    {
        ASSERT_EQ(mono.size() * 2, stereo.size()) << what;
        for (size_t f = 0; f < mono.size(); ++f)
        {
            ASSERT_NEAR(mono[f], stereo[2 * f], 1e-6f) << what << " frame " << f;
            ASSERT_NEAR(mono[f], stereo[2 * f + 1], 1e-6f) << what << " frame " << f;
        }
    }
}

// Plays a movie clip into an underrun and out of it again, with the queue, the model and the mixed
// frames checked at each stage.
TEST_F(AudioClipTest, AMovieClipStreamsTheQueuedSamplesAndIsSilentWhileTheQueueIsShort)
{
    m_Manager->ApplySettings();
    AudioClip* clip = StreamClip();
    // Serves only as an address to hand in and compare with what the clip gives back.
    int movie = 0;
    LogCapture log;
    log.ForbidAll();
    ASSERT_TRUE(clip->InitMovie(&movie));
    EXPECT_EQ(&movie, clip->GetMovie());
    EXPECT_EQ(22050, clip->m_Frequency);
    EXPECT_EQ(1, clip->m_Channels);
    EXPECT_EQ(16, clip->m_BitsPerSample);
    EXPECT_EQ(16, clip->GetStreamData()->type);
    EXPECT_EQ(FMOD_SOUND_FORMAT_PCM16, clip->GetStreamData()->format);
    EXPECT_EQ(0, clip->GetStreamData()->creationState);
    ASSERT_TRUE(clip->GetSoundHandle().IsValid());
    FMOD::Sound* sound = clip->GetSoundHandle().Get()->m_Sound;
    ASSERT_NE(nullptr, sound);
    FMOD_MODE mode = 0;
    ASSERT_EQ(FMOD_OK, sound->getMode(&mode));
    EXPECT_EQ(0x20004D1u, mode);
    unsigned int length = 0;
    ASSERT_EQ(FMOD_OK, sound->getLength(&length, FMOD_TIMEUNIT_PCM));
    // The largest 32-bit number: the stream has no end of its own, so running out of samples makes
    // it wait instead of finish.
    EXPECT_EQ(0xFFFFFFFFu, length);

    AudioClipTestMovieReference reference;
    // Two whole pieces and 1000 frames of a third: the stream plays the two, then waits silent.
    reference.queued = AudioClipTestMovieSamples(0, 2 * 4096 + 1000);
    AudioClipTestQueueMovie(clip, reference.queued);
    SoundChannel channel = clip->CreateChannel(false);
    ASSERT_TRUE(channel.IsValid());
    channel->setChannelGroup(m_Manager->GetChannelGroup_FX_IgnoreVolume());
    const size_t blocks = 80; // 20,480 output frames: past the 17,833 the two pieces last
    // The filler lies far outside any sample value, so a frame the mixer did not write fails the
    // comparison.
    std::vector<float> out(blocks * 256 * 2, -99.0f);
    ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks((int)blocks, out.data()));
    const std::vector<float> first = reference.Blocks(blocks, 256);
    AudioClipTestExpectStereoOf(first, out, "two pieces");
    EXPECT_EQ(8192u, reference.delivered);
    // Checks the silence without the model, so an error shared by the model and the stream cannot
    // hide here.
    for (size_t f = 18000; f < blocks * 256; ++f)
        ASSERT_EQ(0.0f, out[2 * f]) << "underrun frame " << f;
    EXPECT_EQ(1000u * 2u, clip->GetStreamData()->queue.size()); // a short queue is left whole

    // The rest of the third piece: the stream goes on from the frame it waited on.
    const std::vector<int16_t> more = AudioClipTestMovieSamples(reference.queued.size(), 4096 - 1000);
    reference.queued.insert(reference.queued.end(), more.begin(), more.end());
    AudioClipTestQueueMovie(clip, more);
    // 20 blocks are 5120 output frames and use 2352 source frames, well within the third piece, so
    // the stream does not run dry again.
    std::vector<float> resumed(20 * 256 * 2, -99.0f);
    ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks(20, resumed.data()));
    AudioClipTestExpectStereoOf(reference.Blocks(20, 256), resumed, "third piece");
    EXPECT_EQ(3u * 4096u, reference.delivered);
    EXPECT_TRUE(clip->GetStreamData()->queue.empty());
    channel->Stop();
}

// First shows what is heard when a clip goes away in mid-play, then repeats the release while
// another thread is mixing.
TEST_F(AudioClipTest, AMovieClipReleasedWhileItsStreamPlaysIsNeverReadAgain)
{
    m_Manager->ApplySettings();
    // On the caller's thread: the stream plays what it took before the release, then silence.
    {
        // Not made through StreamClip, because the test destroys it itself and TearDown must not
        // see it.
        AudioClip* clip = CreateObjectFromCode<AudioClip>();
        int movie = 0;
        ASSERT_TRUE(clip->InitMovie(&movie));
        AudioClipTestMovieReference reference;
        reference.queued = AudioClipTestMovieSamples(0, 5 * 4096);
        AudioClipTestQueueMovie(clip, reference.queued);
        SoundChannel channel = clip->CreateChannel(false);
        ASSERT_TRUE(channel.IsValid());
        channel->setChannelGroup(m_Manager->GetChannelGroup_FX_IgnoreVolume());
        std::vector<float> out(4 * 256 * 2);
        // 1024 output frames use about 470 source frames, so the stream has taken just the first
        // of the five queued pieces when the clip goes.
        ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks(4, out.data()));
        AudioClipTestExpectStereoOf(reference.Blocks(4, 256), out, "before the release");
        LogCapture log;
        log.ForbidAll();
        DestroySingleObject(clip);
        // What the stream holds still plays; nothing more is taken from the (gone) queue.
        reference.queued.resize(reference.delivered);
        // The one piece taken lasts about 8,916 output frames. The 1,024 already mixed and the
        // 10,240 here go well past that, so this mix must end in silence.
        std::vector<float> after(40 * 256 * 2, -99.0f);
        ASSERT_EQ(FMOD_OK, m_Manager->GetFMODSystem()->MixBlocks(40, after.data()));
        AudioClipTestExpectStereoOf(reference.Blocks(40, 256), after, "after the release");
        // The last 512 values are the final stereo block.
        for (size_t i = after.size() - 512; i < after.size(); ++i)
            ASSERT_EQ(0.0f, after[i]);
        GetSoundManager()->Update();
        channel->Stop();
    }
    // With the mixer on its own thread: clips released while their streams are read.
    for (int round = 0; round < 20; ++round)
    {
        AudioClip* clip = CreateObjectFromCode<AudioClip>();
        int movie = 0;
        ASSERT_TRUE(clip->InitMovie(&movie));
        // 16 pieces last about 557 blocks, so the stream still has much to take when the clip is
        // released a few blocks in.
        AudioClipTestQueueMovie(clip, AudioClipTestMovieSamples(0, 16 * 4096));
        SoundChannel channel = clip->CreateChannel(false);
        ASSERT_TRUE(channel.IsValid());
        FMOD::System* system = m_Manager->GetFMODSystem();
        std::atomic<bool> stop{false};
        std::atomic<int> mixed{0};
        // No ASSERT may stand between here and the join: leaving the scope with the thread still
        // joinable would end the program. The limit of 2000 blocks lets the thread finish even if
        // it is never told to stop.
        std::thread mixer([&] {
            for (int i = 0; i < 2000 && !stop.load(); ++i)
            {
                system->MixBlocks(1);
                mixed.fetch_add(1);
            }
        });
        // Waits until 1 to 5 blocks are mixed, depending on the round, so that the release falls
        // at different points of the stream and never before the mixer has begun.
        while (mixed.load() < round % 5 + 1)
            std::this_thread::yield();
        DestroySingleObject(clip);
        stop.store(true);
        // The thread uses locals of this round by reference, so it must have ended before they go
        // out of scope.
        mixer.join();
        channel->Stop();
    }
}

// Covers what the kit turns down when a movie's sound is created, and what is left on the clip and
// the manager afterwards.
TEST_F(AudioClipTest, AMovieSoundTheKitRefusesIsAStepErrorAndNoSound)
{
    m_Manager->ApplySettings();
    struct Case
    {
        const char* what;
        FMOD_SOUND_FORMAT format;
        int channels;
        int frequency;
        FMOD_RESULT result;
    };
    const Case cases[] = {
        {"no sample format", FMOD_SOUND_FORMAT_NONE, 1, 22050, FMOD_ERR_FORMAT},
        {"one channel past the kit's most", FMOD_SOUND_FORMAT_PCM16, FMOD_MAX_OUTPUT_CHANNELS + 1, 22050, FMOD_ERR_FORMAT},
        {"no rate", FMOD_SOUND_FORMAT_PCM16, 1, 0, FMOD_ERR_INVALID_PARAM},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        AudioClip* clip = StreamClip();
        int movie = 0;
        // Succeeds with valid values first, so the clip already has a sound when the fields are
        // spoiled. The failed second creation must not leave that earlier sound in place.
        ASSERT_TRUE(clip->InitMovie(&movie));
        clip->GetStreamData()->format = c.format;
        clip->m_Channels = c.channels;
        clip->m_Frequency = c.frequency;
        LogCapture log;
        log.Expect(kLogTypeError, std::string("Failed to create FMOD sound from movie: \"") + FMOD_ErrorString(c.result) + "\" (" + std::to_string((int)c.result) + ")");
        log.ForbidUnexpected();
        clip->CreateSound();
        EXPECT_TRUE(log.Verify());
        EXPECT_FALSE(clip->GetSoundHandle().IsValid());
        // The manager remembers the kit's last error, so the failure can also be read there and
        // not just from the log.
        EXPECT_EQ((int)c.result, m_Manager->GetLastError());
        EXPECT_FALSE(clip->CreateChannel(false).IsValid());
    }
    // With audio disabled a movie clip makes no sound and logs nothing.
    m_Manager->SetDisableAudio(true);
    AudioClip* quiet = StreamClip();
    int movie = 0;
    LogCapture log;
    log.ForbidAll();
    // With audio disabled false means that no sound was made, unlike LoadAudioData, which answers
    // true in that case.
    EXPECT_FALSE(quiet->InitMovie(&movie));
    EXPECT_FALSE(quiet->GetSoundHandle().IsValid());
    m_Manager->SetDisableAudio(false);
}
