// The content builder's audio clips: text sounds synthesised, encoded by libsndfile into a slice of
// the level's ".resource" file and described by AudioClip records; the player's scene load gives
// them their sounds, and what the kit mixes of a built clip matches libsndfile's decoding of the
// same bytes. Own process: the audio manager, the sound manager and the kit are process-wide.

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/BaseClasses/ClassRegistration.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectLayerStartup.h"
#include "Runtime/FileSystem/AsyncReadManager.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Misc/BatchDelete.h"
#include "Runtime/Modules/ModuleManager.h"
#include "Runtime/SceneManager/SceneLoading.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Serialization/PathNamePersistentManager.h"
#include "Runtime/Testing/LogCapture.h"
#include "Runtime/Testing/TemporaryFolder.h"
#include "Runtime/Testing/TestBoot.h"
#include "Runtime/Utilities/StaticInitialize.h"
#include "Tools/ContentBuilder/PlayerDataBuilder.h"
#include "Tools/ContentBuilder/SoundContent.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

// Builds player data from text sound files, loads it as the player would, and compares clips,
// stored bytes and mixed output with values worked out here. The reference signal comes from
// DecodeSliceWithLibsndfile, which decodes a clip's slice apart from the engine; it is first
// checked against the synthesis formulas and then used to predict the mixer's output. The plain
// TEST cases cover the noise hash and the settings reader and need no engine start. The fixture
// starts the engine once for its suite, and TearDown removes what a test loaded, because clips are
// looked up by name across the whole process.
TestBootOptions GetTestBootOptions()
{
    TestBootOptions options;
    // The fixture's SetUpTestSuite calls RunStaticInitCreate itself as the first step of its
    // start, so the test boot is told to leave static initialisation alone.
    options.runStaticInit = false;
    return options;
}

namespace
{
const char kSoundSettings[] = "[BuildSettings]\nscene = Assets/A.zolva\nm_Version = 2018.2.8f1\n";
const double kSoundTestPi = 3.14159265358979323846;

// The 44.1 kHz stereo sound: a tone, a sweep and seeded noise.
const char kChimeText[] = "rate = 44100\nchannels = 2\nlength = 0.25\nencoding = pcm16\ntone = 660 0.3\nsweep = 200 1200 0.2\nnoise = 7 0.05\n";

// The sample of the chime by the format's formulas, before quantisation.
double ChimeSample(int frame, int channel)
{
    // Frame 0 is at time 0, so both sine terms start at zero and the first sample is noise alone.
    const double t = frame / 44100.0;
    // The hash is a 32-bit value; divided by 2^32 it lies in [0, 1), and 2u - 1 below spreads it
    // over [-1, 1). The channel is part of the hash input, so the two channels differ in their
    // noise only. Seed 7 must match the noise line of kChimeText.
    const double noiseU = ContentBuilder::SoundNoiseHash(7, (uint32_t)channel, (uint32_t)frame) / 4294967296.0;
    // The sweep's phase is the integral of its frequency: 200t + 1000t²/(2 * 0.25) has the slope
    // 200 + 4000t, which is 200 Hz at the start and 1200 Hz at t = 0.25. Writing 2 * pi * f(t) * t
    // instead would reach 2200 Hz at the end.
    const double sum = 0.3 * std::sin(2 * kSoundTestPi * 660 * t) + 0.2 * std::sin(2 * kSoundTestPi * (200 * t + 1000 * t * t / (2 * 0.25))) +
                       0.05 * (2 * noiseU - 1);
    // The three amplitudes add up to at most 0.3 + 0.2 + 0.05 = 0.55, so the clamp does not act on
    // this sound. It stands here because the expected value follows the format's whole formula.
    return std::fmax(-1.0, std::fmin(1.0, sum));
}

// The user data behind the libsndfile callbacks: a byte vector that it does not own and a read
// position. Both the vector and this struct have to outlive the SNDFILE handle, which is why
// DecodeSliceWithLibsndfile closes the handle before its locals go.
struct SoundTestSliceReader
{
    const std::vector<uint8_t>* bytes;
    sf_count_t position;
};

sf_count_t SoundTestLength(void* user) { return (sf_count_t) static_cast<SoundTestSliceReader*>(user)->bytes->size(); }
// A whence that is neither SEEK_CUR nor SEEK_END counts from 0, which is SEEK_SET. With 100 bytes,
// SEEK_END and an offset of -4 give position 96. The new position is returned, as libsndfile
// expects of a seek callback.
sf_count_t SoundTestSeek(sf_count_t offset, int whence, void* user)
{
    SoundTestSliceReader& r = *static_cast<SoundTestSliceReader*>(user);
    r.position = (whence == SEEK_CUR ? r.position : whence == SEEK_END ? (sf_count_t)r.bytes->size() : 0) + offset;
    return r.position;
}
// Copies what is left when the request runs past the end and advances the position by the same
// amount. At the end it returns 0, which tells libsndfile that the data is finished: with 100
// bytes and the position at 96, a request for 10 yields 4 and the next one 0.
sf_count_t SoundTestRead(void* buffer, sf_count_t count, void* user)
{
    SoundTestSliceReader& r = *static_cast<SoundTestSliceReader*>(user);
    const sf_count_t size = (sf_count_t)r.bytes->size();
    const sf_count_t n = r.position >= size ? 0 : std::min(count, size - r.position);
    std::memcpy(buffer, r.bytes->data() + r.position, (size_t)n);
    r.position += n;
    return n;
}
// SF_VIRTUAL_IO has a slot for writing, but the handle is opened with SFM_READ, so this only fills
// the slot and reports that nothing was written.
sf_count_t SoundTestWrite(const void*, sf_count_t, void*) { return 0; }
sf_count_t SoundTestTell(void* user) { return static_cast<SoundTestSliceReader*>(user)->position; }

// libsndfile's decoding of a slice of the resource file, interleaved.
std::vector<float> DecodeSliceWithLibsndfile(const std::filesystem::path& file, uint64_t offset, uint64_t size, SF_INFO& info)
{
    std::ifstream in(file, std::ios::binary);
    std::vector<uint8_t> bytes((size_t)size);
    in.seekg((std::streamoff)offset);
    in.read(reinterpret_cast<char*>(bytes.data()), (std::streamsize)size);
    std::vector<float> samples;
    if (!in)
        return samples;
    SoundTestSliceReader reader = {&bytes, 0};
    SF_VIRTUAL_IO io = {SoundTestLength, SoundTestSeek, SoundTestRead, SoundTestWrite, SoundTestTell};
    // libsndfile wants the format field zero when it opens a file for reading, except for
    // headerless data, and then fills in the struct from the header.
    info = SF_INFO();
    SNDFILE* sf = sf_open_virtual(&io, SFM_READ, &info, &reader);
    if (!sf)
        return samples;
    samples.resize((size_t)info.frames * (size_t)info.channels);
    // The readf call counts frames, not single values, so its result is multiplied by the channel
    // count. The second resize cuts the vector to what was really decoded; a stream that ends
    // early then gives a shorter vector instead of trailing zeros that look like silence.
    samples.resize((size_t)sf_readf_float(sf, samples.data(), info.frames) * (size_t)info.channels);
    sf_close(sf);
    return samples;
}

// Searches the loaded objects of the whole process and returns the first clip with the name, or
// null. The cast relies on FindObjectsOfType having been asked for AudioClip. With two clips of
// one name the choice would depend on the search order, so TearDown destroys the clips after each
// test.
AudioClip* FindAudioClip(const char* name)
{
    dynamic_array<Object*> clips(kMemTempAlloc);
    FindObjectsOfType(TypeOf<AudioClip>(), clips);
    for (Object* object : clips)
        if (std::strcmp(object->GetName(), name) == 0)
            return static_cast<AudioClip*>(object);
    return nullptr;
}

// Start-up happens once per suite, while the folder and the audio manager belong to one test:
// GoogleTest makes a new fixture object for each, so m_Audio begins as null and m_Folder is not
// shared between tests.
class SampleSoundBuild : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RunStaticInitCreate();
        RegisterAllClasses();
        ObjectLayerInitializeNoGraphics();
        ModuleManager::Get().InitializeModules();
        ModuleManager::Get().GetList(ModuleManager::kPhaseInitialize).Invoke(nullptr);
        if (GetPersistentManagerPtr() == nullptr)
            InitPathNamePersistentManager();
        InitializeAsyncReadManager();
    }

    void SetUp() override
    {
        std::filesystem::create_directories(m_Folder / "src/Sounds");
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file. The builder can therefore read it right afterwards; a named stream that was
        // still open could leave text in its buffer.
        std::ofstream(m_Folder / "src/settings.txt") << kSoundSettings;
        FMOD::SetAutomaticOutput(FMOD::AutomaticOutput());
    }

    void TearDown() override
    {
        // Scenes go first and their queued deletions are waited for, then the clips go while the
        // audio manager is still there. The manager comes last.
        GetSceneManager().ReleaseAllScenes();
        WaitForDeleteBatchesCompleted();
        // The level's clips are assets and outlive its scene: a later test finding "Chime" by
        // name must find its own build's clip, not one loaded under another audio setting.
        dynamic_array<Object*> clips(kMemTempAlloc);
        FindObjectsOfType(TypeOf<AudioClip>(), clips);
        for (Object* clip : clips)
            DestroySingleObject(clip);
        // m_Audio is still null when the build failed before the player part, or when the test did
        // not call BuildAndLoad. The manager is taken out of the context before it is destroyed,
        // so the context does not keep a pointer to a dead object.
        if (m_Audio)
        {
            m_Audio->CloseFMOD();
            SetManagerInContext(ManagerContext::kAudioManager, nullptr);
            DestroySingleObject(m_Audio);
        }
    }

    void WriteSound(const char* name, const std::string& text) { std::ofstream(std::filesystem::path(m_Folder / "src/Sounds") / name) << text; }

    // The player: an audio manager from its settings (null output, 512-frame blocks), the data
    // folder as the current directory, then the scene.
    bool BuildAndLoad(const std::string& levelText, bool disableAudio)
    {
        std::ofstream(m_Folder / "src/level0.txt") << levelText;
        std::string error;
        if (!ContentBuilder::BuildPlayerData(m_Folder / "src", m_Folder / "Data", &error))
        {
            // GoogleTest's ASSERT macros return without a value and cannot be used in a function
            // returning bool. The failure is recorded here, and the false result lets the caller
            // stop with its own ASSERT_TRUE.
            ADD_FAILURE() << error;
            return false;
        }
        m_Audio = CreateObjectFromCode<AudioManager>();
        m_Audio->Reset();
        // Block size and disable switch are set between Reset and ApplySettings, so they are in
        // place when the settings are applied. The mixing test counts its output as blocks of 512
        // frames and depends on this number.
        m_Audio->SetDSPBufferSize(512);
        m_Audio->SetDisableAudio(disableAudio);
        SetManagerInContext(ManagerContext::kAudioManager, m_Audio);
        m_Audio->ApplySettings();
        // The built clips name their data as the bare file name "level0.resource", so the current
        // directory has to be the data folder before the scene, and with it the preloading clips,
        // is loaded.
        GetFileSystem().SetCurrentDirectory((m_Folder / "Data").c_str());
        const SceneLoadResult result =
            LoadSceneFromFiles((m_Folder / "Data/level0").c_str(), (m_Folder / "Data/sharedassets0.assets").c_str(), kSceneLoadSingle);
        if (result.scene == nullptr)
        {
            ADD_FAILURE() << result.error.c_str();
            return false;
        }
        return true;
    }

    TemporaryFolder m_Folder;
    AudioManager* m_Audio = nullptr;
};
}

TEST(SoundContent, NoiseHashKnownValues)
{
    // Computed independently from the hash's definition.
    EXPECT_EQ(0u, ContentBuilder::SoundNoiseHash(0, 0, 0));
    EXPECT_EQ(2895332180u, ContentBuilder::SoundNoiseHash(7, 0, 0));
    EXPECT_EQ(2475117184u, ContentBuilder::SoundNoiseHash(7, 1, 0));
    EXPECT_EQ(87500639u, ContentBuilder::SoundNoiseHash(7, 0, 1));
    EXPECT_EQ(3706561588u, ContentBuilder::SoundNoiseHash(21, 3, 44099));
}

TEST(SoundContent, SettingsAreReadWithinTheirLimits)
{
    struct Case
    {
        const char* text;
        const char* error; // null: read
    };
    const Case cases[] = {
        {"rate = 8000\n", nullptr},
        {"rate = 7999\n", "s.txt:1: rate: '7999' is not a usable value"},
        {"rate = 192000\n", nullptr},
        {"rate = 192001\n", "s.txt:1: rate: '192001' is not a usable value"},
        {"channels = 8\n", nullptr},
        {"channels = 9\n", "s.txt:1: channels: '9' is not a usable value"},
        {"channels = 0\n", "s.txt:1: channels: '0' is not a usable value"},
        {"length = 60\n", nullptr},
        {"length = 60.001\n", "s.txt:1: length: '60.001' is not a usable value"},
        {"length = 0\n", "s.txt:1: length: '0' is not a usable value"},
        {"encoding = vorbis\n", nullptr},
        {"encoding = mp3\n", "s.txt:1: encoding: 'mp3' is not a usable value"},
        {"loadType = 2\n", nullptr},
        {"loadType = 3\n", "s.txt:1: loadType: '3' is not a usable value"},
        {"# a comment\n\ntone = 440 1\n", nullptr},
        {"tone = 440 1.01\n", "s.txt:1: tone: '440 1.01' is not a usable value"},
        {"tone = 440\n", "s.txt:1: tone: '440' is not a usable value"},
        {"tone = 440 0.5 7\n", "s.txt:1: tone: '440 0.5 7' is not a usable value"},
        {"sweep = 100 200 0.5\n", nullptr},
        {"noise = 4294967295 0.1\n", nullptr},
        {"noise = 4294967296 0.1\n", "s.txt:1: noise: '4294967296 0.1' is not a usable value"},
        {"noise = 1.5 0.1\n", "s.txt:1: noise: '1.5 0.1' is not a usable value"},
        {"rate = 44100\nvolume = 1\n", "s.txt:2: no setting 'volume'"},
        {"tone 440 1\n", "s.txt:1: expected \"key = value\""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        std::istringstream in(c.text);
        ContentBuilder::SoundSource source;
        std::string error;
        EXPECT_EQ(c.error == nullptr, ContentBuilder::ReadSoundSource(in, "s.txt", source, &error));
        // The whole message is compared, and for an accepted text this also requires that the
        // error string stays empty.
        EXPECT_EQ(c.error ? c.error : "", error);
    }
    // The frame count rounds length x rate.
    std::istringstream in("rate = 44100\nlength = 0.00001\nsweep = 1 2 0.5\nnoise = 3 0.25\n");
    ContentBuilder::SoundSource source;
    std::string error;
    ASSERT_TRUE(ContentBuilder::ReadSoundSource(in, "s.txt", source, &error));
    EXPECT_EQ(0, source.Frames());
    source.length = 0.5 / 44100 + 1e-9;
    EXPECT_EQ(1, source.Frames());
    ASSERT_EQ(2u, source.signals.size());
    EXPECT_EQ(ContentBuilder::SoundSignal::kSweep, source.signals[0].kind);
    EXPECT_EQ(3u, source.signals[1].seed);
}

TEST_F(SampleSoundBuild, BuiltClipsHoldTheSynthesisedSamplesAndThePlayerMixesThemLikeLibsndfile)
{
    WriteSound("Chime.sound.txt", kChimeText);
    // The two tones have the same frequency and phase, so they add up to one tone of amplitude 0.2
    // + 0.7 = 0.9, the value checked further down. The first amplitude is written as 2.0e-1 so
    // that exponent notation is read too. This sound names no channel count and comes out with one
    // channel.
    WriteSound("Flat.sound.txt", "rate = 48000\nlength = 0.01\nencoding = float\ntone = 1000 2.0e-1\ntone = 1000 0.7\n");
    WriteSound("Pack.sound.txt", "rate = 22050\nchannels = 1\nlength = 0.1\nencoding = flac\ntone = 300 0.5\nloadType = 1\n");
    WriteSound("Ogg.sound.txt", "rate = 48000\nlength = 0.5\nencoding = vorbis\ntone = 440 0.5\npreload = 0\n");
    LogCapture log;
    ASSERT_TRUE(BuildAndLoad("Body - 0 0 0\nsound Chime file=Sounds/Chime.sound.txt\nsound Flat file=Sounds/Flat.sound.txt\n"
                             "sound Pack file=Sounds/Pack.sound.txt\nsound Ogg file=Sounds/Ogg.sound.txt\n",
                             false));
    for (const CapturedLogEntry& entry : log.Entries())
        ADD_FAILURE() << entry.message;
    const std::filesystem::path resource = m_Folder / "Data/level0.resource";
    ASSERT_TRUE(std::filesystem::exists(resource));
    const uint64_t resourceSize = std::filesystem::file_size(resource);

    struct Case
    {
        const char* name;
        int rate, channels, bits, frames, loadType, compression;
        bool preload;
        int format; // libsndfile's major format of the slice
    };
    // The rows are in the order of the scene's sound lines, because the loop below expects each
    // slice to start where the one before it ended. Frames are rate times length: 44100 * 0.25 =
    // 11025 and 22050 * 0.1 = 2205.
    const Case cases[] = {
        {"Chime", 44100, 2, 16, 11025, 0, 0, true, SF_FORMAT_WAV},
        {"Flat", 48000, 1, 32, 480, 0, 0, true, SF_FORMAT_WAV},
        {"Pack", 22050, 1, 16, 2205, 1, 0, true, SF_FORMAT_FLAC},
        {"Ogg", 48000, 1, 16, 24000, 0, 1, false, SF_FORMAT_OGG},
    };
    // End of the slice before. It starts at 0, so the first clip has to begin at offset 0: that is
    // the only multiple of 16 that is at least 0 and less than 16.
    uint64_t end = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        AudioClip* clip = FindAudioClip(c.name);
        ASSERT_NE(nullptr, clip);
        EXPECT_EQ(c.rate, clip->m_Frequency);
        EXPECT_EQ(c.channels, clip->m_Channels);
        EXPECT_EQ(c.bits, clip->m_BitsPerSample);
        EXPECT_FLOAT_EQ((float)c.frames / (float)c.rate, clip->m_Length);
        EXPECT_EQ(c.loadType, clip->m_LoadType);
        EXPECT_EQ(c.compression, clip->m_CompressionFormat);
        EXPECT_EQ(c.preload, clip->m_PreloadAudioData);
        EXPECT_EQ("level0.resource", std::string(clip->GetResource().m_Source.c_str()));
        // The slices follow each other, each on a 16-byte boundary, inside the file.
        EXPECT_EQ(0u, clip->GetResource().m_Offset % 16);
        EXPECT_GE(clip->GetResource().m_Offset, end);
        EXPECT_LT(clip->GetResource().m_Offset - end, 16u);
        end = clip->GetResource().m_Offset + clip->GetResource().m_Size;
        EXPECT_LE(end, resourceSize);
        // Preloading clips have their sound from the scene load; the other loads on demand.
        EXPECT_EQ(c.preload ? SoundHandle::kLoadStateLoaded : SoundHandle::kLoadStateNone, clip->GetLoadState());

        SF_INFO info;
        const std::vector<float> decoded = DecodeSliceWithLibsndfile(resource, clip->GetResource().m_Offset, clip->GetResource().m_Size, info);
        EXPECT_EQ(c.format, info.format & SF_FORMAT_TYPEMASK);
        EXPECT_EQ(c.rate, info.samplerate);
        ASSERT_EQ((size_t)c.frames * (size_t)c.channels, decoded.size());
        if (c.format == SF_FORMAT_OGG)
        {
            // Lossy: close to the tone by the formula.
            double error = 0;
            for (int n = 0; n < c.frames; ++n)
                error += std::pow(decoded[(size_t)n] - 0.5 * std::sin(2 * kSoundTestPi * 440 * n / 48000.0), 2);
            // The root of the mean squared difference over the 24000 frames. Vorbis does not
            // return the exact samples, so a limit on the average error is used, 0.02 against a
            // tone of amplitude 0.5.
            EXPECT_LT(std::sqrt(error / c.frames), 0.02);
        }
    }
    // After the last row, end is where the last slice stops, so the file holds nothing behind it.
    EXPECT_EQ(end, resourceSize);

    // The lossless clips hold their formulas: 16-bit as round(x * 32767), read back over 32768.
    SF_INFO info;
    AudioClip* chime = FindAudioClip("Chime");
    const std::vector<float> chimeSamples = DecodeSliceWithLibsndfile(resource, chime->GetResource().m_Offset, chime->GetResource().m_Size, info);
    ASSERT_EQ(11025u * 2u, chimeSamples.size());
    for (int frame = 0; frame < 11025; ++frame)
        for (int channel = 0; channel < 2; ++channel)
            ASSERT_FLOAT_EQ((float)(std::lrint(ChimeSample(frame, channel) * 32767.0) / 32768.0), chimeSamples[(size_t)frame * 2 + (size_t)channel])
                << frame << " " << channel;
    AudioClip* flat = FindAudioClip("Flat");
    const std::vector<float> flatSamples = DecodeSliceWithLibsndfile(resource, flat->GetResource().m_Offset, flat->GetResource().m_Size, info);
    ASSERT_EQ(480u, flatSamples.size());
    for (int frame = 0; frame < 480; ++frame)
        ASSERT_NEAR(0.9 * std::sin(2 * kSoundTestPi * 1000 * frame / 48000.0), flatSamples[(size_t)frame], 1e-7) << frame;
    AudioClip* pack = FindAudioClip("Pack");
    const std::vector<float> packSamples = DecodeSliceWithLibsndfile(resource, pack->GetResource().m_Offset, pack->GetResource().m_Size, info);
    ASSERT_EQ(2205u, packSamples.size());
    for (int frame = 0; frame < 2205; ++frame)
        ASSERT_FLOAT_EQ((float)(std::lrint(0.5 * std::sin(2 * kSoundTestPi * 300 * frame / 22050.0) * 32767.0) / 32768.0), packSamples[(size_t)frame]) << frame;

    // The player plays the built 44.1 kHz clip at 48 kHz: libsndfile's decoding of the same
    // bytes resampled by the linear formula, x volume, on both sides. Clips loop (their kit
    // mode has the loop bit): the frame after the last is the first.
    FMOD::System* kit = m_Audio->GetFMODSystem();
    ASSERT_NE(nullptr, kit);
    SoundChannel channel = chime->CreateChannel(true);
    ASSERT_TRUE(channel.IsValid());
    channel->setChannelGroup(m_Audio->GetChannelGroup_FX_IgnoreVolume());
    channel->m_SourceVolume = 0.8f;
    channel->UpdateVolume();
    channel->m_Paused = false;
    channel->UpdatePauseState();
    const int blocks = 25; // 12,800 frames at 48 kHz: the clip's 11,025 at 44.1 kHz and its loop back
    std::vector<float> out((size_t)blocks * 512 * 2);
    ASSERT_EQ(FMOD_OK, kit->MixBlocks(blocks, out.data()));
    // Each output frame moves 0.91875 source frames on. Output frame 12000 lands exactly on source
    // position 11025, the wrap to the start, and the last frame, 12799, is near 11759, so a single
    // subtraction of the length is enough.
    const double step = 44100.0 / 48000.0;
    for (size_t n = 0; n < (size_t)blocks * 512; ++n)
    {
        const double pos = (double)n * step;
        for (size_t side = 0; side < 2; ++side)
        {
            const double at = pos < 11025 ? pos : pos - 11025;
            const size_t i = (size_t)at;
            // The position is split into a whole frame and a fraction, and the two neighbouring
            // frames are blended. For n = 1 the position is 0.91875: sample 0 plus 0.91875 of the
            // step to sample 1, times the volume 0.8. The remainder makes frame 0 the neighbour of
            // frame 11024.
            const double a = chimeSamples[i * 2 + side], b = chimeSamples[((i + 1) % 11025) * 2 + side];
            const double expected = (a + (b - a) * (at - (double)i)) * 0.8;
            ASSERT_NEAR(expected, out[n * 2 + side], 1e-5) << n << " " << side;
        }
    }
    channel->Stop();

    // The clip that does not preload loads on its first play.
    AudioClip* ogg = FindAudioClip("Ogg");
    EXPECT_TRUE(ogg->CreateChannel(true).IsValid());
    EXPECT_EQ(SoundHandle::kLoadStateLoaded, ogg->GetLoadState());
}

TEST_F(SampleSoundBuild, WithAudioDisabledTheBuiltClipsLoadNothingAndNoKitIsMade)
{
    WriteSound("Chime.sound.txt", kChimeText);
    LogCapture log;
    ASSERT_TRUE(BuildAndLoad("Body - 0 0 0\nsound Chime file=Sounds/Chime.sound.txt\n", true));
    EXPECT_EQ(0u, log.Count(kLogTypeError));
    EXPECT_EQ(nullptr, m_Audio->GetFMODSystem());
    AudioClip* clip = FindAudioClip("Chime");
    ASSERT_NE(nullptr, clip);
    // The first test shows that this same sound preloads. Here the state stays 0 after the scene
    // load, and also after LoadAudioData, which still returns true.
    EXPECT_EQ(0, clip->GetLoadState());
    EXPECT_FALSE(clip->CreateChannel(false).IsValid());
    EXPECT_TRUE(clip->LoadAudioData());
    EXPECT_EQ(0, clip->GetLoadState());
    EXPECT_EQ(nullptr, GetSoundManagerIfExists());
}

TEST_F(SampleSoundBuild, ABadSoundSourceFailsTheBuildNamingItsLine)
{
    WriteSound("Bad.sound.txt", "rate = 44100\nchannels = 12\n");
    std::ofstream(m_Folder / "src/level0.txt") << "Body - 0 0 0\nsound Bad file=Sounds/Bad.sound.txt\nsound Gone file=Sounds/Gone.sound.txt\n";
    std::string error;
    EXPECT_FALSE(ContentBuilder::BuildPlayerData(m_Folder / "src", m_Folder / "Data", &error));
    EXPECT_EQ("Sounds/Bad.sound.txt:2: channels: '12' is not a usable value", error);
    std::ofstream(m_Folder / "src/level0.txt") << "Body - 0 0 0\nsound Gone file=Sounds/Gone.sound.txt\n";
    // Emptied so that the comparison below can only see text from the second build.
    error.clear();
    EXPECT_FALSE(ContentBuilder::BuildPlayerData(m_Folder / "src", m_Folder / "Data", &error));
    EXPECT_EQ("level0.txt:2: the sound 'Gone': cannot read the sound Sounds/Gone.sound.txt", error);
}
