#include "Modules/Video/Public/VideoAudioTaps.h"
#include "Platform/AVFoundation/Tests/EncodedMovieFixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{
    // A playback of one audio track that makes its provider itself.
    struct VideoTapsTestPlayback : VideoAudioTapClient
    {
        bool enabled = true;
        bool sampleOutput = true;
        bool prepareFails = false;
        int prepares = 0;
        uint16_t preparedChannels = 0;
        uint32_t preparedRate = 0;
        uint32_t providerId = 0;
        int discards = 0;

        bool IsAudioTrackEnabled(uint16_t track) const override { return track == 0 && enabled; }
        bool HasAudioTrackSampleOutput(uint16_t) const override { return sampleOutput; }
        // The call is counted and its arguments are kept before the failure switch is looked at,
        // so prepares counts attempts. On failure no provider is made and providerId keeps its old
        // value, 0 in a fresh playback.
        bool PrepareAudioTrackOutput(uint16_t, uint16_t channels, uint32_t rate) override
        {
            ++prepares;
            preparedChannels = channels;
            preparedRate = rate;
            if (prepareFails)
                return false;
            providerId = AudioSampleProvider::Create(channels, rate);
            return true;
        }
        uint32_t GetAudioTrackSampleProviderId(uint16_t) const override { return providerId; }
        // Counted even when no provider has the id, so a test can tell that a discard was asked
        // for apart from what it did to the queue.
        void DiscardQueuedAudio() override
        {
            ++discards;
            AudioSampleProviderRef provider;
            if (AudioSampleProvider::Acquire(providerId, provider))
                provider->DiscardQueuedFrames();
        }
        // The reference is empty when Acquire finds no provider. While the caller keeps it, it
        // adds one to the provider's count, which matters to tests that check GetRefCount.
        AudioSampleProviderRef Provider() const
        {
            AudioSampleProviderRef provider;
            AudioSampleProvider::Acquire(providerId, provider);
            return provider;
        }
    };

    class VideoAudioTapsTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            encodedmovie::Options withAudio;
            // At 48,000 Hz half a second is about 24,000 frames. Nothing drains the provider in
            // these tests, so a clip longer than its room could not be queued whole.
            withAudio.audioSeconds = 0.5; // fits a provider's second of room
            s_Movie = ::testing::TempDir() + "video-taps-tone.mp4";
            ASSERT_TRUE(encodedmovie::Write(s_Movie, withAudio));
            encodedmovie::Options silent;
            silent.audio = false;
            s_Silent = ::testing::TempDir() + "video-taps-silent.mp4";
            ASSERT_TRUE(encodedmovie::Write(s_Silent, silent));
            ASSERT_TRUE(encodedmovie::Decode(s_Movie, s_Decoded));
        }
        static void TearDownTestSuite()
        {
            std::remove(s_Movie.c_str());
            std::remove(s_Silent.c_str());
        }
        // Runs after the test body has returned, so the body's local taps, assets and provider
        // references are already gone when the registry is destroyed.
        void TearDown() override { AudioSampleProvider::DestroyRegistry(); }

        static std::unique_ptr<avf::MediaAsset> Open(const std::string& path)
        {
            std::string error;
            std::unique_ptr<avf::MediaAsset> asset = avf::MediaAsset::Open(avf::OpenFileByteSource(path), error);
            // EXPECT rather than ASSERT, because ASSERT can only be used in a function returning
            // void. The caller still gets the null pointer.
            EXPECT_NE(nullptr, asset) << error;
            return asset;
        }

        static std::string s_Movie, s_Silent;
        static encodedmovie::Decoded s_Decoded;
    };
    std::string VideoAudioTapsTest::s_Movie, VideoAudioTapsTest::s_Silent;
    encodedmovie::Decoded VideoAudioTapsTest::s_Decoded;
}

TEST_F(VideoAudioTapsTest, ClipWithoutAudioNeedsNothing)
{
    std::unique_ptr<avf::MediaAsset> asset = Open(s_Silent);
    ASSERT_NE(nullptr, asset);
    VideoTapsTestPlayback playback;
    VideoAudioTaps taps;
    // Having no audio track counts as success: the call returns true, yet sets no mix and never
    // asks the playback to prepare an output.
    EXPECT_TRUE(taps.ConfigureAudioOutput(*asset, playback));
    EXPECT_EQ(0, taps.GetNumAudioTracks());
    EXPECT_FALSE(taps.HasAudioMix());
    EXPECT_EQ(0, playback.prepares);
}

// A stereo track routed to the engine: every decoded frame is queued, interleaved, and the
// platform plays nothing of it.
TEST_F(VideoAudioTapsTest, RoutedTrackQueuesEveryFrame)
{
    std::unique_ptr<avf::MediaAsset> asset = Open(s_Movie);
    ASSERT_NE(nullptr, asset);
    VideoTapsTestPlayback playback;
    VideoAudioTaps taps;
    ASSERT_TRUE(taps.ConfigureAudioOutput(*asset, playback));
    EXPECT_EQ(1, taps.GetNumAudioTracks());
    EXPECT_TRUE(taps.HasAudioMix());
    EXPECT_EQ(2, playback.preparedChannels);
    EXPECT_EQ(48000u, playback.preparedRate);
    ASSERT_NE(nullptr, taps.GetTap(0));
    VideoAudioTap::TapStorage* storage = static_cast<VideoAudioTap::TapStorage*>(taps.GetTap(0)->GetStorage());
    EXPECT_EQ(2048u, storage->interleave.size()); // 1,024 frames x 2 channels
    // A track goes either to a tap or to the direct list, so a routed track must leave this list
    // empty.
    EXPECT_TRUE(taps.GetDirectAudioInfos().empty());

    asset->DecodeToEnd();
    AudioSampleProviderRef provider = playback.Provider();
    ASSERT_TRUE(provider);
    // audioSamples counts frames, not single channel values. Equality also shows that the one
    // discard counted below cost no frames of the clip.
    EXPECT_EQ((uint32_t)s_Decoded.audioSamples, provider->GetQueuedFrameCount());
    EXPECT_EQ(1, playback.discards); // the first call of the clip carries no time range
    EXPECT_TRUE(asset->GetDirectAudio().empty());
}

TEST_F(VideoAudioTapsTest, SeekDiscardsAndStopOutputQueuesNothing)
{
    std::unique_ptr<avf::MediaAsset> asset = Open(s_Movie);
    ASSERT_NE(nullptr, asset);
    VideoTapsTestPlayback playback;
    VideoAudioTaps taps;
    ASSERT_TRUE(taps.ConfigureAudioOutput(*asset, playback));
    std::vector<uint8_t> bgra;
    int w = 0, h = 0;
    double t = 0;
    // Asking for a picture also moves the audio along: by the time this returns, the tap has
    // already queued frames.
    ASSERT_TRUE(asset->CopyPixelBufferForItemTime(0.2, bgra, w, h, t));
    AudioSampleProviderRef provider = playback.Provider();
    // Taken before the seek, because this is the number of frames the discard is later expected to
    // cover.
    const uint32_t queued = provider->GetQueuedFrameCount();
    EXPECT_GT(queued, 0u);
    std::string error;
    ASSERT_TRUE(asset->Seek(0.0, error)) << error;
    ASSERT_TRUE(asset->CopyPixelBufferForItemTime(0.1, bgra, w, h, t));
    // One discard from the start of the clip and one from the seek. It is checked after another
    // picture is fetched, so that decoding has resumed from the new position.
    EXPECT_EQ(2, playback.discards);
    // A discard marks frames as pending instead of removing them at once. The mark covers just
    // what was queued before the seek, so audio decoded after it is kept.
    EXPECT_EQ((int32_t)queued, provider->GetPendingDiscardFrames());

    taps.StopOutput();
    const uint32_t before = provider->GetQueuedFrameCount();
    // Decoding goes on with the mix still in place. The stopped tap must neither add to the queue
    // nor let the samples through to the platform.
    asset->DecodeToEnd();
    EXPECT_EQ(before, provider->GetQueuedFrameCount());
    EXPECT_TRUE(asset->GetDirectAudio().empty()); // still silenced for the platform
}

TEST_F(VideoAudioTapsTest, DisabledAndDirectTracksGetNoTap)
{
    {
        std::unique_ptr<avf::MediaAsset> asset = Open(s_Movie);
        VideoTapsTestPlayback playback;
        // A disabled track is still counted, but it gets no tap and no prepare call, and it is
        // switched off in the asset itself, so it is heard by neither route.
        playback.enabled = false;
        VideoAudioTaps taps;
        ASSERT_TRUE(taps.ConfigureAudioOutput(*asset, playback));
        ASSERT_EQ(1, taps.GetNumAudioTracks());
        EXPECT_EQ(nullptr, taps.GetTap(0));
        EXPECT_EQ(0, playback.prepares);
        // GetTrackIndices gives positions within GetTracks, so the first audio track is looked up
        // and not assumed to be track 0 of the movie.
        EXPECT_FALSE(asset->GetTracks()[(size_t)asset->GetTrackIndices(avf::kMediaTypeAudio)[0]].enabled);
        asset->DecodeToEnd();
        EXPECT_TRUE(asset->GetDirectAudio().empty());
    }
    {
        std::unique_ptr<avf::MediaAsset> asset = Open(s_Movie);
        VideoTapsTestPlayback playback;
        // An enabled track without sample output is left to the platform: no tap, but an entry
        // with full volume and no mute.
        playback.sampleOutput = false;
        VideoAudioTaps taps;
        ASSERT_TRUE(taps.ConfigureAudioOutput(*asset, playback));
        EXPECT_EQ(nullptr, taps.GetTap(0));
        ASSERT_EQ(1u, taps.GetDirectAudioInfos().size());
        EXPECT_EQ(1.0f, taps.GetDirectAudioInfos()[0].volume);
        EXPECT_EQ(0.0f, taps.GetDirectAudioInfos()[0].mute);
        asset->DecodeToEnd();
        // Direct audio holds interleaved values, two for each stereo frame, hence the factor 2.
        EXPECT_EQ((size_t)s_Decoded.audioSamples * 2, asset->GetDirectAudio().size());
    }
}

TEST_F(VideoAudioTapsTest, FailedPrepareReturnsNoAndSetsNoMix)
{
    std::unique_ptr<avf::MediaAsset> asset = Open(s_Movie);
    VideoTapsTestPlayback playback;
    // The audio must still come out directly after the failure, which shows that no half-built mix
    // was left on the asset.
    playback.prepareFails = true;
    VideoAudioTaps taps;
    EXPECT_FALSE(taps.ConfigureAudioOutput(*asset, playback));
    EXPECT_FALSE(taps.HasAudioMix());
    EXPECT_EQ(nullptr, taps.GetTap(0));
    asset->DecodeToEnd();
    EXPECT_EQ((size_t)s_Decoded.audioSamples * 2, asset->GetDirectAudio().size()); // the mix was left as it was
}

// Close releases each tap once: the tap's provider reference goes when the asset lets go of
// the mix too; a second Close finds nothing.
TEST_F(VideoAudioTapsTest, CloseTwiceReleasesEachTapOnce)
{
    std::unique_ptr<avf::MediaAsset> asset = Open(s_Movie);
    VideoTapsTestPlayback playback;
    VideoAudioTaps taps;
    ASSERT_TRUE(taps.ConfigureAudioOutput(*asset, playback));
    // Held from before the first Close, so the count can still be read after the taps have let go.
    AudioSampleProviderRef provider = playback.Provider();
    EXPECT_EQ(3, provider->GetRefCount()); // registry, the tap's storage, this test
    taps.Close();
    EXPECT_EQ(3, provider->GetRefCount()); // the asset's mix still holds the tap
    asset.reset();
    EXPECT_EQ(2, provider->GetRefCount());
    taps.Close();
    // A second release of the same reference would show here as 1.
    EXPECT_EQ(2, provider->GetRefCount());
    EXPECT_EQ(0, taps.GetNumAudioTracks());
}

#include "Modules/Video/Public/VideoLoaderByteSource.h"

#include <fstream>

// A clip stored at an offset inside a larger file, served under "zolvavideo" through the data
// provider and the resource loader, decodes to the frames of the stand-alone file.
TEST_F(VideoAudioTapsTest, ByteRangeClipDecodesThroughTheResourceLoader)
{
    std::ifstream in(s_Movie, std::ios::binary);
    // The extra parentheses keep this from being parsed as a function declaration.
    // istreambuf_iterator copies raw bytes without skipping whitespace.
    const std::vector<char> movie((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GT(movie.size(), 1000u);
    const std::string container = ::testing::TempDir() + "video-taps-container.bin";
    {
        std::ofstream out(container, std::ios::binary);
        // The clip starts at byte 12,345 and is followed by 777 others. A read with the wrong
        // offset, or one running past the clip, would pick up filler.
        const std::vector<char> before(12345, 'x'), after(777, 'y');
        out.write(before.data(), (std::streamsize)before.size());
        out.write(movie.data(), (std::streamsize)movie.size());
        out.write(after.data(), (std::streamsize)after.size());
    }
    VideoReadBufferPool pool;
    VideoResourceLoader loader(pool);
    VideoDataFileProvider* provider = new VideoDataFileProvider();
    ASSERT_TRUE(provider->Init(container.c_str(), 12345, movie.size()));
    loader.SetDataProvider(provider);
    loader.SetReadChunkSize(131072);

    // The raw pointer is kept to query the source after a unique_ptr has taken it over at Open; it
    // is valid only while that owner lives.
    VideoLoaderByteSource* source = new VideoLoaderByteSource(loader);
    EXPECT_EQ(movie.size(), source->GetSize());
    std::string error;
    std::unique_ptr<avf::MediaAsset> asset = avf::MediaAsset::Open(std::unique_ptr<avf::ByteSource>(source), error);
    ASSERT_NE(nullptr, asset) << error;
    EXPECT_GT(source->GetRequestCount(), 1);
    // Every fifth frame is compared, at the exact time the reference decode gave it.
    for (size_t i = 0; i < s_Decoded.frames.size(); i += 5)
    {
        std::vector<uint8_t> bgra;
        int w = 0, h = 0;
        double t = 0;
        ASSERT_TRUE(asset->CopyPixelBufferForItemTime(s_Decoded.times[i], bgra, w, h, t)) << i;
        EXPECT_TRUE(bgra == s_Decoded.frames[i]) << i;
    }
    // The asset goes first because its byte source was built on the loader; then the provider is
    // closed, and only then is the file removed.
    asset.reset();
    loader.CloseDataProvider();
    std::remove(container.c_str());
}
