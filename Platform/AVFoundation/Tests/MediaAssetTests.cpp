/*
 * Opens movies encoded on the spot and holds the asset's pictures, times and sound against the
 * tests' own decode of the same file. One movie with sound is written and decoded once for the
 * suite, and the fixture's tests open fresh assets on it. Sound is followed either through a tap
 * whose callbacks record their calls, or through the samples kept for direct output. Further tests
 * write their own movies for reordered frames and picture limits, or feed damaged bytes from
 * memory.
 */
#include "Platform/AVFoundation/MediaAsset.h"
#include "Platform/AVFoundation/Tests/EncodedMovieFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace
{
    std::string MediaAssetTestPath(const char* name) { return ::testing::TempDir() + name; }

    // The stream closes when the function returns, so the bytes are in the file before a caller
    // opens it.
    void MediaAssetTestWriteBytes(const std::string& path, const std::vector<unsigned char>& bytes)
    {
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    }

    std::vector<unsigned char> MediaAssetTestReadBytes(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

    // A byte source over memory that counts its reads.
    struct MediaAssetTestBytes : avf::ByteSource
    {
        std::vector<unsigned char> bytes;
        // The counter belongs to the test, because the source itself is handed over to the asset.
        // It has to outlive the source.
        int* reads;
        MediaAssetTestBytes(std::vector<unsigned char> b, int* r) : bytes(std::move(b)), reads(r) {}
        uint64_t GetSize() override { return bytes.size(); }
        uint64_t ReadAt(uint64_t offset, void* buffer, uint64_t size) override
        {
            ++*reads;
            // Nothing can be read at or past the end. The check also keeps the subtraction below
            // from wrapping round to a huge count.
            if (offset >= bytes.size())
                return 0;
            // A read across the end is cut short: 100 bytes asked for at offset 30 of 100 give 70.
            const uint64_t n = std::min<uint64_t>(size, bytes.size() - offset);
            std::memcpy(buffer, bytes.data() + offset, (size_t)n);
            return n;
        }
    };

    // Records the tap calls.
    struct MediaAssetTestTap
    {
        struct Call
        {
            uint32_t frames;
            uint32_t buffers;
            // Size of the first buffer, 0 when the call brought no buffers.
            uint32_t bytes0;
            bool valid, empty;
        };
        std::vector<Call> calls;
        uint32_t preparedFrames = 0, preparedChannels = 0;
        int inits = 0, finalizes = 0;
        uint32_t leave = 0; // frames left for direct output
        double firstLeft = 0;

        // Hands the recorder itself back as the tap's storage, which is why the callbacks below
        // can cast storage to it.
        static void Init(void* client, void** storage)
        {
            ++static_cast<MediaAssetTestTap*>(client)->inits;
            *storage = client;
        }
        static void Finalize(void* storage) { ++static_cast<MediaAssetTestTap*>(storage)->finalizes; }
        static void Prepare(void* storage, uint32_t frames, uint32_t channels)
        {
            static_cast<MediaAssetTestTap*>(storage)->preparedFrames = frames;
            static_cast<MediaAssetTestTap*>(storage)->preparedChannels = channels;
        }
        // Notes the call and leaves the samples unchanged. With leave at 0 it reports 0 frames, so
        // no sound goes on to direct output.
        static void Process(void* storage, uint32_t frames, avf::AudioTapBuffer* buffers, uint32_t count, bool valid, bool empty, uint32_t* out)
        {
            MediaAssetTestTap& self = *static_cast<MediaAssetTestTap*>(storage);
            // The count is checked first, since buffers[0] exists only when there is at least one
            // buffer.
            self.calls.push_back(Call{frames, count, count > 0 ? buffers[0].byteSize : 0, valid, empty});
            *out = std::min(frames, self.leave);
        }
        // The callbacks carry this object's address, so the recorder must stay in place until the
        // tap is finalized.
        avf::AudioTapCallbacks Callbacks()
        {
            avf::AudioTapCallbacks cb;
            cb.clientInfo = this;
            cb.init = &Init;
            cb.finalize = &Finalize;
            cb.prepare = &Prepare;
            cb.process = &Process;
            return cb;
        }
    };

    class MediaAssetTest : public ::testing::Test
    {
    protected:
        // Encoding and decoding happen once; the tests only read the results. The 20 frames asked
        // for here are the ones tests may use by index.
        static void SetUpTestSuite()
        {
            s_Path = MediaAssetTestPath("media-asset-bars.mp4");
            ASSERT_TRUE(encodedmovie::Write(s_Path));
            ASSERT_TRUE(encodedmovie::Decode(s_Path, s_Decoded));
            ASSERT_GE(s_Decoded.frames.size(), 20u); // the demuxer may hold back the last frame of a short clip
        }
        static void TearDownTestSuite() { std::remove(s_Path.c_str()); }

        // Opens a new asset for each call, as decoding, seeking, taps and limits all change its
        // state. A failure is reported here with its reason, and the caller still has to check for
        // null.
        std::unique_ptr<avf::MediaAsset> OpenFixture()
        {
            std::string error;
            std::unique_ptr<avf::MediaAsset> asset = avf::MediaAsset::Open(avf::OpenFileByteSource(s_Path), error);
            EXPECT_NE(nullptr, asset) << error;
            return asset;
        }

        // Static, because the suite is set up before the first test object exists.
        static std::string s_Path;
        static encodedmovie::Decoded s_Decoded;
    };
    std::string MediaAssetTest::s_Path;
    encodedmovie::Decoded MediaAssetTest::s_Decoded;
}

TEST_F(MediaAssetTest, TracksOfTheEncodedMovie)
{
    std::unique_ptr<avf::MediaAsset> asset = OpenFixture();
    ASSERT_NE(nullptr, asset);
    // The lists hold indices into GetTracks(), not the tracks themselves.
    const std::vector<int> video = asset->GetTrackIndices(avf::kMediaTypeVideo);
    const std::vector<int> audio = asset->GetTrackIndices(avf::kMediaTypeAudio);
    ASSERT_EQ(1u, video.size());
    ASSERT_EQ(1u, audio.size());
    EXPECT_EQ(64, asset->GetTracks()[(size_t)video[0]].width);
    EXPECT_EQ(48, asset->GetTracks()[(size_t)video[0]].height);
    EXPECT_EQ(2, asset->GetTracks()[(size_t)audio[0]].channelsPerFrame);
    EXPECT_EQ(48000, asset->GetTracks()[(size_t)audio[0]].sampleRate);
    // The sound can be slightly longer than asked for: 47 blocks of 1,024 samples at 48 kHz last
    // 1.0027 s.
    EXPECT_NEAR(1.0, asset->GetDuration(), 0.05);
}

// Each frame's BGRA bytes are those of the test's own decode and bilinear sws_scale.
TEST_F(MediaAssetTest, FramesMatchTheTestsOwnDecode)
{
    std::unique_ptr<avf::MediaAsset> asset = OpenFixture();
    ASSERT_NE(nullptr, asset);
    // The times are asked for in rising order, so the asset can go through the movie without a
    // seek.
    for (size_t i = 0; i < s_Decoded.frames.size(); ++i)
    {
        std::vector<uint8_t> bgra;
        int w = 0, h = 0;
        double t = -1;
        ASSERT_TRUE(asset->CopyPixelBufferForItemTime(s_Decoded.times[i], bgra, w, h, t)) << i;
        EXPECT_EQ(64, w);
        EXPECT_EQ(48, h);
        EXPECT_DOUBLE_EQ(s_Decoded.times[i], t);
        // Compared inside ASSERT_TRUE, so a mismatch names the frame and does not print 12,288
        // bytes twice.
        ASSERT_TRUE(bgra == s_Decoded.frames[i]) << "frame " << i;
    }
    std::vector<uint8_t> bgra;
    int w = 0, h = 0;
    double t = -1;
    // Without a seek the asset does not go back: once the last frame is out, even time 0 gives
    // none.
    EXPECT_FALSE(asset->CopyPixelBufferForItemTime(0.0, bgra, w, h, t)); // the end
}

// Streams with B frames are decoded out of order and their frames come out late, the last ones
// only when the decoder is drained: every frame of the test's own decode still comes out, in
// order and identical, then the end. The table has streams without reordering beside them.
TEST(MediaAssetReordering, EveryFrameComesOutOfADecoderThatHoldsFramesBack)
{
    struct Case
    {
        const char* name;
        bool h264;
        int bFrames;
    };
    const Case cases[] = {{"mpeg4", false, 0}, {"mpeg4-b2", false, 2}, {"h264", true, 0}, {"h264-b3", true, 3}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string path = MediaAssetTestPath("media-asset-reorder.mp4");
        encodedmovie::Options o;
        o.audio = false;
        o.h264 = c.h264;
        // B frames need room between key frames; with an interval of 1 there would be none.
        o.keyInterval = 12;
        o.bFrames = c.bFrames;
        // A missing H.264 encoder counts as a failure, but the loop goes on to the other rows. If
        // an MPEG-4 movie cannot be written, the test ends.
        if (!encodedmovie::Write(path, o))
        {
            ASSERT_TRUE(c.h264) << "the MPEG-4 movie could not be written";
            ADD_FAILURE() << "no libx264 encoder for the H.264 movies";
            continue;
        }
        encodedmovie::Decoded decoded;
        ASSERT_TRUE(encodedmovie::Decode(path, decoded));
        ASSERT_GE(decoded.frames.size(), 20u); // the demuxer may hold back the last frame of a short clip
        std::string error;
        std::unique_ptr<avf::MediaAsset> asset = avf::MediaAsset::Open(avf::OpenFileByteSource(path), error);
        ASSERT_NE(nullptr, asset) << error;
        for (size_t i = 0; i < decoded.frames.size(); ++i)
        {
            std::vector<uint8_t> bgra;
            int w = 0, h = 0;
            double t = -1;
            // Just after the frame before: the next frame in order.
            const double after = i == 0 ? 0.0 : decoded.times[i - 1] + 2e-6;
            // With frames 0.04 s apart, frame 2 is asked for at 0.040002 s and must come back with
            // its own time, 0.08 s. A frame lost or out of order shows up at once as a wrong time.
            ASSERT_TRUE(asset->CopyPixelBufferForItemTime(after, bgra, w, h, t)) << "frame " << i;
            EXPECT_NEAR(decoded.times[i], t, 1e-9) << i;
            ASSERT_TRUE(bgra == decoded.frames[i]) << "frame " << i;
        }
        std::vector<uint8_t> bgra;
        int w = 0, h = 0;
        double t = -1;
        // The loop has taken all frames, including those the decoder gave out only when drained.
        EXPECT_FALSE(asset->CopyPixelBufferForItemTime(decoded.times.back() + 2e-6, bgra, w, h, t)); // the end
        // Lets go of the movie before it is removed and the next row writes to the same path.
        asset.reset();
        std::remove(path.c_str());
    }
}

// A seek lands on the frame of the time asked for (every frame is a key frame), from either
// direction, and the frame is the test's own decode of it.
TEST_F(MediaAssetTest, SeeksLandOnTheFrameAskedFor)
{
    std::unique_ptr<avf::MediaAsset> asset = OpenFixture();
    ASSERT_NE(nullptr, asset);
    // Jumps ahead, back, ahead, back to the start and ahead again. The indices stay below the 20
    // frames that the suite's setup guarantees.
    const size_t order[] = {12, 3, 19, 0, 13};
    for (size_t i : order)
    {
        std::string error;
        // A seek only sets the position; the picture is fetched by the copy that follows, with the
        // same time.
        ASSERT_TRUE(asset->Seek(s_Decoded.times[i], error)) << error;
        std::vector<uint8_t> bgra;
        int w = 0, h = 0;
        double t = -1;
        ASSERT_TRUE(asset->CopyPixelBufferForItemTime(s_Decoded.times[i], bgra, w, h, t)) << i;
        EXPECT_NEAR(s_Decoded.times[i], t, 1e-6) << i;
        EXPECT_TRUE(bgra == s_Decoded.frames[i]) << i;
    }
}

// The tapped track's audio comes in calls of 1,024 stereo frames, one buffer a channel, after a
// first call without time range; all decoded frames pass, none is played directly.
TEST_F(MediaAssetTest, AudioGoesThroughTheTapInBlocks)
{
    std::unique_ptr<avf::MediaAsset> asset = OpenFixture();
    ASSERT_NE(nullptr, asset);
    MediaAssetTestTap record;
    {
        // The test's own reference ends with this block, so from then on the asset's audio mix
        // keeps the tap alive.
        std::shared_ptr<avf::AudioProcessingTap> tap = avf::AudioProcessingTap::Create(record.Callbacks(), avf::AudioProcessingTap::kFlagPostEffects);
        ASSERT_NE(nullptr, tap);
        // Init has run by the time Create returns.
        EXPECT_EQ(1, record.inits);
        avf::AudioMixInputParameters p;
        p.trackIndex = asset->GetTrackIndices(avf::kMediaTypeAudio)[0];
        p.audioTapProcessor = tap;
        asset->SetAudioMix({p});
    }
    // Prepare has run when the mix was set, before anything is decoded.
    EXPECT_EQ(1024u, record.preparedFrames);
    EXPECT_EQ(2u, record.preparedChannels);
    asset->DecodeToEnd();
    ASSERT_GE(record.calls.size(), 3u);
    EXPECT_FALSE(record.calls[0].valid);
    EXPECT_EQ(0u, record.calls[0].frames);
    uint64_t total = 0;
    // Starts at 1, because call 0 is the one without a time range, checked above.
    for (size_t i = 1; i < record.calls.size(); ++i)
    {
        const MediaAssetTestTap::Call& c = record.calls[i];
        EXPECT_TRUE(c.valid);
        EXPECT_EQ(2u, c.buffers);
        // A buffer holds one channel: 1,024 frames of 4-byte floats are 4,096 bytes, not twice
        // that.
        EXPECT_EQ(c.frames * sizeof(float), c.bytes0);
        // Only the last call may be shorter, since it takes what is left over.
        if (i + 1 < record.calls.size())
            EXPECT_EQ(1024u, c.frames) << i;
        else
            EXPECT_LE(c.frames, 1024u);
        total += c.frames;
    }
    // Adds up to the tests' own decode, so no frame was lost or passed twice.
    EXPECT_EQ((uint64_t)s_Decoded.audioSamples, total);
    EXPECT_TRUE(asset->GetDirectAudio().empty());
    // Releasing the asset drops the tap and finalizes it. This is done by hand because record is
    // declared after asset and would otherwise be destroyed first, while finalize still writes to
    // it.
    asset.reset();
    EXPECT_EQ(1, record.finalizes);
}

TEST_F(MediaAssetTest, UntappedAudioPlaysDirectlyAndDisabledAudioNot)
{
    std::unique_ptr<avf::MediaAsset> asset = OpenFixture();
    ASSERT_NE(nullptr, asset);
    asset->DecodeToEnd();
    // Direct sound is stored as single samples, two for each stereo frame.
    EXPECT_EQ((size_t)s_Decoded.audioSamples * 2, asset->GetDirectAudio().size());

    std::unique_ptr<avf::MediaAsset> muted = OpenFixture();
    // Switched off before decoding, so no sound of this track is kept at all.
    muted->SetTrackEnabled(muted->GetTrackIndices(avf::kMediaTypeAudio)[0], false);
    muted->DecodeToEnd();
    EXPECT_TRUE(muted->GetDirectAudio().empty());
}

// The directly played sound kept stops at its limit, in whole stereo frames: at the decoded
// count all is kept, one sample less drops the last frame, and the asset says it dropped some.
TEST_F(MediaAssetTest, DirectAudioStopsAtItsLimitInWholeFrames)
{
    const size_t all = (size_t)s_Decoded.audioSamples * 2;
    struct Case
    {
        // Both numbers count samples, not frames. A limit of all - 1 cuts through the last stereo
        // frame, so both its samples go and all - 2 are kept; a limit of 1 keeps none. limited is
        // true only when something was dropped, so a limit that fits exactly leaves it false.
        size_t limit, kept;
        bool limited;
    } cases[] = {{all + 1, all, false}, {all, all, false}, {all - 1, all - 2, true}, {2, 2, true}, {1, 0, true}, {0, 0, true}};
    for (const Case& c : cases)
    {
        std::unique_ptr<avf::MediaAsset> asset = OpenFixture();
        ASSERT_NE(nullptr, asset);
        // Has to be set before decoding, which is when the samples are collected.
        asset->SetDirectAudioLimit(c.limit);
        asset->DecodeToEnd();
        EXPECT_EQ(c.kept, asset->GetDirectAudio().size()) << c.limit;
        EXPECT_EQ(c.limited, asset->DirectAudioLimitReached()) << c.limit;
    }
}

// Bad input fails the open with a reason, without a crash, and opens nothing else: truncated
// and random bytes, playlists and concat lists named ".mp4".
TEST_F(MediaAssetTest, BadInputFailsTheOpen)
{
    const std::vector<unsigned char> good = MediaAssetTestReadBytes(s_Path);
    // Makes sure that the 40 bytes taken below exist and are only a small part of the movie.
    ASSERT_GT(good.size(), 1000u);
    // The fixed seed gives the same noise in each run.
    std::mt19937 random(1234);
    std::vector<unsigned char> noise(4096);
    for (unsigned char& b : noise)
        b = (unsigned char)random();
    const std::string secret = MediaAssetTestPath("media-asset-secret.mp4");
    // The playlist and the concat list point to a real, playable movie, so an open that followed
    // them would find something to play and not fail merely for want of a file.
    MediaAssetTestWriteBytes(secret, good);
    const std::string hls = "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1.0,\n" + secret + "\n#EXT-X-ENDLIST\n";
    const std::string concat = "ffconcat version 1.0\nfile '" + secret + "'\n";
    struct Case
    {
        const char* name;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"random", noise},
        {"header only", std::vector<unsigned char>(good.begin(), good.begin() + 40)},
        {"hls playlist", std::vector<unsigned char>(hls.begin(), hls.end())},
        {"concat list", std::vector<unsigned char>(concat.begin(), concat.end())},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Declared before the asset and so destroyed after it; the byte source keeps a pointer to
        // it.
        int reads = 0;
        std::string error;
        std::unique_ptr<avf::MediaAsset> asset =
            avf::MediaAsset::Open(std::unique_ptr<avf::ByteSource>(new MediaAssetTestBytes(c.bytes, &reads)), error);
        EXPECT_EQ(nullptr, asset);
        // A failed open must also say why.
        EXPECT_FALSE(error.empty());
    }
    std::remove(secret.c_str());
}

// Pictures up to 16,384 pixels a side open; one pixel more fails the open with the reason.
TEST(MediaAssetPictureLimit, SidesAtAndPastTheLimit)
{
    struct Case
    {
        int width, height;
        bool opens;
    };
    // Width and height are tried separately. The other side is 2, which keeps the one frame small:
    // 16384 * 2 * 3 = 98,304 bytes.
    const Case cases[] = {{16384, 2, true}, {16385, 2, false}, {2, 16385, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        encodedmovie::Options o;
        // Raw pictures, as the sizes tried here must come from the file and not be limited by an
        // encoder.
        o.raw = true;
        o.width = c.width;
        o.height = c.height;
        o.frames = 1;
        o.audio = false;
        const std::string path = MediaAssetTestPath("media-asset-wide.mov");
        ASSERT_TRUE(encodedmovie::Write(path, o));
        std::string error;
        std::unique_ptr<avf::MediaAsset> asset = avf::MediaAsset::Open(avf::OpenFileByteSource(path), error);
        EXPECT_EQ(c.opens, asset != nullptr) << error;
        if (!c.opens)
        {
            // The whole message is compared, so a change to its wording has to be made here too.
            // For the second row it names 16385 x 2.
            EXPECT_EQ("the picture of " + std::to_string(c.width) + " x " + std::to_string(c.height) + " is outside 1 to 16384 pixels a side", error);
        }
        std::remove(path.c_str());
    }
}
