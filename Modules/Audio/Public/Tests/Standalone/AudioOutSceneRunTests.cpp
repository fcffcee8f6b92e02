// The player's --audio-out on scenes of this test's own, built from the sample's sources with
// audio sources and a listener: the WAV it writes is read back with libsndfile and compared with
// what this test works out itself from libsndfile's decoding of the scene's built sound (the
// level's ".resource" file holds that one sound), the kit's linear resampling formula, the
// source's volume and the logarithmic distance law.

#include "Classes/Tests/CubeCaptureRunSupport.h"
#include "Runtime/Testing/TemporaryFolder.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

constexpr int kAudioRunRate = 48000;
constexpr int kAudioRunBlock = 1024;

// A whole file through libsndfile, interleaved floats; `info` says its format.
std::vector<float> AudioRunDecode(const fs::path& file, SF_INFO& info)
{
    info = SF_INFO();
    std::vector<float> samples;
    SNDFILE* sf = sf_open(file.c_str(), SFM_READ, &info);
    if (sf == nullptr)
        return samples;
    samples.resize((size_t)info.frames * (size_t)info.channels);
    samples.resize((size_t)sf_readf_float(sf, samples.data(), info.frames) * (size_t)info.channels);
    sf_close(sf);
    return samples;
}

struct AudioRunResult
{
    std::string failure; // empty when the run went through
    std::string log;
    std::vector<float> mix;  // the WAV, stereo interleaved
    std::vector<float> clip; // the scene's sound as libsndfile decodes it
    int clipChannels = 0, clipRate = 0;
};

// Builds a bundle whose first scene is `level` with the sound file `soundName` (text `sound`),
// runs the player on it for `frames` frames with --audio-out and `extra` arguments, and reads
// both the WAV and the built sound back.
AudioRunResult AudioRunScene(const fs::path& root, const std::string& level, const std::string& soundName, const std::string& sound,
                             int frames, const std::string& extra)
{
    AudioRunResult result;
    const fs::path sources = CubeRunLaySources(root);
    std::ofstream(sources / "level0.txt") << level;
    std::ofstream(sources / "Sounds" / soundName) << sound;
    std::string built;
    if (CubeRunBuildBundle(root, built) != 0)
    {
        result.failure = "the builder failed:\n" + built;
        return result;
    }
    const fs::path bin = TestProgramFolder(), wav = root / "out.wav", output = root / "player.txt";
    const std::string sandboxPlace = fs::is_directory("/dev/shm") ? "TMPDIR=/dev/shm " : "";
    const std::string command = sandboxPlace + ShellQuoted(bin / "zolva-player") + " " + ShellQuoted(root / "bundle") +
                                " --temporary-sandbox --headless --verbose --frames " + std::to_string(frames) + " --audio-out " +
                                ShellQuoted(wav) + " " + extra + " > " + ShellQuoted(output) + " 2>&1";
    const int status = std::system(command.c_str());
    result.log = ReadTextFile(output);
    if (status != 0)
    {
        result.failure = "the player ended with " + std::to_string(status) + ":\n" + result.log;
        return result;
    }
    SF_INFO info;
    result.mix = AudioRunDecode(wav, info);
    if (info.channels != 2 || info.samplerate != kAudioRunRate || (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_FLOAT)
    {
        result.failure = "the WAV is not 48 kHz stereo float";
        return result;
    }
    result.clip = AudioRunDecode(root / "bundle/Data/level0.resource", info);
    result.clipChannels = info.channels;
    result.clipRate = info.samplerate;
    if (result.clip.empty())
        result.failure = "libsndfile cannot read the built sound";
    return result;
}

// The clip at source position `pos` by the linear formula; past its last frame it fades to
// silence over one frame and then ends (the source does not loop).
double AudioRunClipAt(const AudioRunResult& run, double pos, int channel)
{
    const size_t frames = run.clip.size() / (size_t)run.clipChannels;
    if (pos < 0.0 || pos >= (double)frames)
        return 0.0;
    const size_t i = (size_t)pos;
    const double a = run.clip[i * (size_t)run.clipChannels + (size_t)channel];
    const double b = i + 1 < frames ? run.clip[(i + 1) * (size_t)run.clipChannels + (size_t)channel] : 0.0;
    return a + (b - a) * (pos - (double)i);
}

// The first stereo frame that is not silent, or the frame count.
size_t AudioRunFirstSound(const std::vector<float>& mix, size_t from)
{
    const size_t frames = mix.size() / 2;
    for (size_t n = from; n < frames; ++n)
        if (mix[n * 2] != 0.0f || mix[n * 2 + 1] != 0.0f)
            return n;
    return frames;
}

bool AudioRunBlockSilent(const std::vector<float>& mix, size_t block)
{
    for (size_t n = block * kAudioRunBlock; n < (block + 1) * kAudioRunBlock && n * 2 + 1 < mix.size(); ++n)
        if (mix[n * 2] != 0.0f || mix[n * 2 + 1] != 0.0f)
            return false;
    return true;
}

// The unscaled time at each frame's audio update: the sum of the frame deltas the verbose player
// logs ("Frame k: time T, delta D, ..."), the first frame's delta included.
std::vector<double> AudioRunFrameTimes(const std::string& log)
{
    double sum = 0.0;
    std::vector<double> times;
    std::istringstream in(log);
    std::string line;
    while (std::getline(in, line))
    {
        if (line.rfind("Frame ", 0) != 0)
            continue;
        const size_t at = line.find(": time ");
        if (at == std::string::npos)
            continue;
        const size_t delta = line.find(", delta ");
        const int frame = std::atoi(line.c_str() + 6);
        if (delta == std::string::npos || frame != (int)times.size())
            continue;
        sum += std::atof(line.c_str() + delta + 8);
        times.push_back(sum);
    }
    return times;
}

const char kAudioRunChime[] = "Sounds/Chime.sound.txt";
// The sample chime's text: 44.1 kHz stereo, half a second.
const char kAudioRunChimeText[] =
    "rate = 44100\nchannels = 2\nlength = 0.5\nencoding = pcm16\ntone = 660 0.3\nsweep = 200 1200 0.2\nnoise = 7 0.05\n";
const char kAudioRunVoiceScene[] = "Ear - 0 0 0\nVoice - 0 0 0\nsound Chime file=Sounds/Chime.sound.txt\n= Ear AudioListener\n"
                                   "= Voice AudioSource clip=Chime volume=0.6 spatialBlend=0\n";
constexpr double kAudioRunVoiceVolume = 0.6;
}

TEST(AudioOutSceneRun, ATwoDimensionalSourcePlayingOnAwakeIsTheClipResampledTimesItsVolume)
{
    if (!CubeRunPossible())
        GTEST_SKIP() << kCubeRunNeeds;
    TemporaryFolder folder;
    const AudioRunResult run = AudioRunScene(fs::path(folder.Path()), kAudioRunVoiceScene, "Chime.sound.txt", kAudioRunChimeText, 40, "");
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    ASSERT_EQ(2, run.clipChannels);
    ASSERT_EQ(44100, run.clipRate);
    ASSERT_EQ(22050u * 2u, run.clip.size());
    EXPECT_EQ(std::string::npos, run.log.find("Error")) << run.log;

    // Played on awake with the listener there: it starts with the first block the first audio
    // update mixes, on a block boundary.
    const size_t frames = run.mix.size() / 2;
    const size_t onset = AudioRunFirstSound(run.mix, 0);
    ASSERT_LT(onset, frames);
    EXPECT_EQ(0u, onset % kAudioRunBlock);
    const double step = 44100.0 / kAudioRunRate;
    const size_t clipEnd = onset + (size_t)std::ceil(22050 / step);
    ASSERT_GT(frames, clipEnd + kAudioRunBlock) << "the run ends after the clip";
    for (size_t n = 0; n < frames; ++n)
        for (int side = 0; side < 2; ++side)
        {
            const double expected = n < onset ? 0.0 : AudioRunClipAt(run, (double)(n - onset) * step, side) * kAudioRunVoiceVolume;
            ASSERT_NEAR(expected, run.mix[n * 2 + (size_t)side], 1e-5) << "frame " << n << " side " << side;
        }
}

TEST(AudioOutSceneRun, AVorbisClipKeptCompressedIsDecodedByItsFirstPlayAndPlaysWhole)
{
    if (!CubeRunPossible())
        GTEST_SKIP() << kCubeRunNeeds;
    TemporaryFolder folder;
    // Compressed in memory and preloaded, as the sample's hum: the scene's load keeps the file and
    // the play on awake decodes it.
    const AudioRunResult run = AudioRunScene(fs::path(folder.Path()),
                                             "Ear - 0 0 0\nVoice - 0 0 0\nsound Hum file=Sounds/Hum.sound.txt\n= Ear AudioListener\n"
                                             "= Voice AudioSource clip=Hum volume=0.6 spatialBlend=0\n",
                                             "Hum.sound.txt", "rate = 48000\nchannels = 1\nlength = 0.5\nencoding = vorbis\nloadType = 1\ntone = 110 0.4\nnoise = 21 0.02\n",
                                             40, "");
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    ASSERT_EQ(1, run.clipChannels);
    ASSERT_EQ(48000, run.clipRate);
    ASSERT_EQ(24000u, run.clip.size());
    EXPECT_EQ(std::string::npos, run.log.find("Error")) << run.log;
    EXPECT_EQ(std::string::npos, run.log.find("cannot be decoded")) << run.log;
    const size_t frames = run.mix.size() / 2;
    const size_t onset = AudioRunFirstSound(run.mix, 0);
    ASSERT_LT(onset, frames);
    EXPECT_EQ(0u, onset % kAudioRunBlock);
    ASSERT_GT(frames, onset + 24000 + kAudioRunBlock) << "the run ends after the clip";
    // At the output's own rate the clip plays sample for sample (the two Vorbis decoders differ
    // only in float rounding); a mono clip is heard alike on both sides.
    for (size_t n = 0; n < frames; ++n)
    {
        const double expected = n < onset ? 0.0 : AudioRunClipAt(run, (double)(n - onset), 0) * kAudioRunVoiceVolume;
        ASSERT_NEAR(expected, run.mix[n * 2], 1e-4) << "frame " << n;
        ASSERT_EQ(run.mix[n * 2], run.mix[n * 2 + 1]) << "frame " << n;
    }
}

TEST(AudioOutSceneRun, ResignAndActiveLeaveSilenceBetweenThemAndTheClipResumesAtThePausedSample)
{
    if (!CubeRunPossible())
        GTEST_SKIP() << kCubeRunNeeds;
    TemporaryFolder folder;
    const fs::path root(folder.Path());
    std::ofstream(root / "session.txt") << "frame 4 resign\nframe 9 active\n";
    const AudioRunResult run =
        AudioRunScene(root, kAudioRunVoiceScene, "Chime.sound.txt", kAudioRunChimeText, 40, "--input " + ShellQuoted(root / "session.txt"));
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    const size_t frames = run.mix.size() / 2;
    const size_t onset = AudioRunFirstSound(run.mix, 0);
    ASSERT_LT(onset, frames);
    // The first silent block after the start is the pause; the next sound is the resumption.
    size_t block = onset / kAudioRunBlock;
    while (block * kAudioRunBlock < frames && !AudioRunBlockSilent(run.mix, block))
        ++block;
    const size_t paused = block * kAudioRunBlock;
    const size_t resumed = AudioRunFirstSound(run.mix, paused);
    ASSERT_LT(resumed, frames) << "the clip never resumed";
    EXPECT_EQ(0u, resumed % kAudioRunBlock);
    // Five frames of about 1/30 s apart: more than four blocks of silence.
    EXPECT_GT(resumed - paused, 4u * kAudioRunBlock);
    const double step = 44100.0 / kAudioRunRate;
    ASSERT_LT((double)(paused - onset) * step, 22050.0) << "the pause came before the clip's end";
    for (size_t n = 0; n < frames; ++n)
        for (int side = 0; side < 2; ++side)
        {
            double expected = 0.0;
            if (n >= onset && n < paused)
                expected = AudioRunClipAt(run, (double)(n - onset) * step, side);
            else if (n >= resumed)
                expected = AudioRunClipAt(run, (double)(n - resumed + paused - onset) * step, side);
            ASSERT_NEAR(expected * kAudioRunVoiceVolume, run.mix[n * 2 + (size_t)side], 1e-5) << "frame " << n << " side " << side;
        }
}

TEST(AudioOutSceneRun, AThreeDimensionalSourceMovedPastTheListenerFollowsMinDistanceOverDistance)
{
    if (!CubeRunPossible())
        GTEST_SKIP() << kCubeRunNeeds;
    TemporaryFolder folder;
    // A 750 Hz tone at 48 kHz: each 1024-frame block holds 16 whole periods. The sample's spinner
    // script lifts its object 0.01 each update, from 0.3 below the listener to 0.3 above it,
    // 0.1 to its side. No Doppler shift, so the tone keeps its pitch.
    const double x = 0.1, y0 = -0.3, lift = 0.01, minDistance = 0.05;
    const std::string scene = "Ear - 0 0 0\nMover - 0.1 -0.3 0\nsound Drone file=Sounds/Drone.sound.txt\n= Ear AudioListener\n"
                              "= Mover AudioSource clip=Drone spatialBlend=1 loop=1 minDistance=0.05 dopplerLevel=0\n"
                              "+ Mover Sample.Spinner\n";
    const int frames = 60;
    const AudioRunResult run = AudioRunScene(fs::path(folder.Path()), scene, "Drone.sound.txt",
                                             "rate = 48000\nchannels = 1\nlength = 1\nencoding = pcm16\ntone = 750 0.5\n", frames, "");
    ASSERT_TRUE(run.failure.empty()) << run.failure;
    ASSERT_EQ(1, run.clipChannels);
    ASSERT_EQ(48000u, run.clip.size());
    const std::vector<double> times = AudioRunFrameTimes(run.log);
    ASSERT_EQ((size_t)frames + 1, times.size()) << run.log;

    // The tone starts at a zero crossing: its first block is the block of its first sound.
    const size_t onset = AudioRunFirstSound(run.mix, 0) / kAudioRunBlock * kAudioRunBlock;
    const size_t blocks = run.mix.size() / 2 / kAudioRunBlock;
    ASSERT_LT(onset / kAudioRunBlock, blocks);
    int judged = 0;
    double clipEnergy = 0.0;
    for (int n = 0; n < kAudioRunBlock; ++n)
        clipEnergy += (double)run.clip[(size_t)n] * run.clip[(size_t)n];
    const double clipRms = std::sqrt(clipEnergy / kAudioRunBlock);
    // The gain of the script's j-th position (after j updates).
    auto gainAt = [&](int j) {
        const double y = y0 + lift * j;
        return std::min(1.0, minDistance / std::sqrt(x * x + y * y));
    };
    int previous = 0;
    for (size_t b = onset / kAudioRunBlock; b < blocks; ++b)
    {
        double energy = 0.0;
        for (size_t n = b * kAudioRunBlock; n < (b + 1) * kAudioRunBlock; ++n)
            energy += (double)run.mix[n * 2] * run.mix[n * 2];
        const double rms = std::sqrt(energy / kAudioRunBlock);
        // Block b is mixed by the first frame whose time makes b + 1 blocks due; by then the
        // script has run once more than that frame's index. The frame times are logged to four
        // decimals, so a block at a frame's edge may belong to the frame before or after.
        size_t frame = 0;
        while (frame < times.size() && (size_t)std::floor(times[frame] * kAudioRunRate) / kAudioRunBlock < b + 1)
            ++frame;
        ASSERT_LT(frame, times.size());
        const int model = (int)frame + 1;
        int j = model;
        for (int candidate : {model - 1, model + 1})
            if (std::fabs(clipRms * gainAt(candidate) - rms) < std::fabs(clipRms * gainAt(j) - rms))
                j = candidate;
        const double expected = clipRms * gainAt(j);
        EXPECT_NEAR(expected, rms, 0.02 * expected) << "block " << b << " after " << j << " updates";
        EXPECT_GE(j, previous) << "block " << b << ": the positions heard go forward";
        previous = j;
        ++judged;
    }
    // It went past the listener: the loudest block is the nearest position, y = 0 after 30 updates.
    EXPECT_GE(previous, 31);
    EXPECT_GT(judged, 60);
}
