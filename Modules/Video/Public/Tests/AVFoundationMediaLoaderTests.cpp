#include "Modules/Video/Public/AVFoundationMediaLoader.h"
#include "Platform/AVFoundation/Tests/EncodedMovieFixture.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
    struct LoaderTestEvents
    {
        int ready = 0, ends = 0, seeks = 0;
        std::vector<std::string> errors;
        static void Ready(void* self) { ++static_cast<LoaderTestEvents*>(self)->ready; }
        static void End(void* self) { ++static_cast<LoaderTestEvents*>(self)->ends; }
        static void Seek(void* self) { ++static_cast<LoaderTestEvents*>(self)->seeks; }
        static void Error(void* self, const core::string& message) { static_cast<LoaderTestEvents*>(self)->errors.push_back(message.c_str()); }
    };

    // One engine-routed audio track with a provider of its own.
    struct LoaderTestPlayback : VideoAudioTapClient
    {
        uint32_t providerId = 0;
        bool IsAudioTrackEnabled(uint16_t track) const override { return track == 0; }
        bool HasAudioTrackSampleOutput(uint16_t) const override { return true; }
        bool PrepareAudioTrackOutput(uint16_t, uint16_t channels, uint32_t rate) override
        {
            providerId = AudioSampleProvider::Create(channels, rate);
            return true;
        }
        uint32_t GetAudioTrackSampleProviderId(uint16_t) const override { return providerId; }
        void DiscardQueuedAudio() override {}
    };

    // Host time the test moves by hand.
    struct LoaderTestClock
    {
        double now = 5.0;
        static double Read(void* self) { return static_cast<LoaderTestClock*>(self)->now; }
    };

    class AVFoundationMediaLoaderTest : public ::testing::Test
    {
    protected:
        static void SetUpTestSuite()
        {
            encodedmovie::Options o;
            o.audioSeconds = 0.5;
            s_Movie = ::testing::TempDir() + "media-loader-bars.mp4";
            ASSERT_TRUE(encodedmovie::Write(s_Movie, o));
            s_Decoded = encodedmovie::Decoded(); // the suite may be set up again (repeated runs)
            ASSERT_TRUE(encodedmovie::Decode(s_Movie, s_Decoded));
            s_Broken = ::testing::TempDir() + "media-loader-broken.mp4";
            std::ifstream in(s_Movie, std::ios::binary);
            std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            std::ofstream out(s_Broken, std::ios::binary);
            out.write(bytes.data(), 64); // a header and nothing else
        }
        static void TearDownTestSuite()
        {
            std::remove(s_Movie.c_str());
            std::remove(s_Broken.c_str());
        }
        void SetUp() override
        {
            m_Priv.playback = &m_Playback;
            m_Loader.reset(new AVFoundationMediaLoader(&m_Priv, false));
            m_Loader->SetReadyCallback(&LoaderTestEvents::Ready, &m_Events);
            m_Loader->SetReachedEndCallback(&LoaderTestEvents::End, &m_Events);
            m_Loader->SetErrorCallback(&LoaderTestEvents::Error, &m_Events);
            m_Loader->SetHostClock(&LoaderTestClock::Read, &m_Clock);
        }
        void TearDown() override
        {
            m_Loader.reset();
            AudioSampleProvider::DestroyRegistry();
        }
        // Opens the fixture and flushes until the loader is ready.
        void OpenReady()
        {
            ASSERT_TRUE(m_Loader->OpenWithURL(s_Movie.c_str()));
            for (int i = 0; i < 4 && !m_Loader->IsReady(); ++i)
                m_Loader->UpdateQueueFlush();
            ASSERT_TRUE(m_Loader->IsReady());
        }

        static std::string s_Movie, s_Broken;
        static encodedmovie::Decoded s_Decoded;
        PlayerPriv m_Priv;
        LoaderTestPlayback m_Playback;
        LoaderTestEvents m_Events;
        LoaderTestClock m_Clock;
        std::unique_ptr<AVFoundationMediaLoader> m_Loader;
    };
    std::string AVFoundationMediaLoaderTest::s_Movie, AVFoundationMediaLoaderTest::s_Broken;
    encodedmovie::Decoded AVFoundationMediaLoaderTest::s_Decoded;
}

TEST(AVFoundationMediaLoaderRules, ReadChunkSizes)
{
    struct Case
    {
        double bits, fps;
        uint64_t chunk;
    };
    const Case cases[] = {
        {8000000, 25, 262144},            // R 320,000: S 524,288, the nearer half
        {1000000, 30, 131072},            // R 33,333: the floor
        {131072.0 * 25, 25, 131072},      // at the floor
        {393216.0 * 10, 10, 524288},      // R 393,216: a tie goes to S
        {393215.0 * 10, 10, 262144},      // one below the tie
        {16777216.0, 1, 16777216},        // at the ceiling
        {16777217.0, 1, 16777216},        // one past: the half is nearer
        {1e12, 1, 16777216},              // far past: clamped
        {8000000, 0, 131072},             // no frame rate
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.chunk, AVFoundationMediaLoader::ReadChunkSizeFor(c.bits, c.fps)) << c.bits << " / " << c.fps;
}

TEST(AVFoundationMediaLoaderRules, CompositionRateMultipliers)
{
    struct Case
    {
        float rate;
        int current, next;
    };
    const Case cases[] = {
        {1.0f, 1, 1}, {2.0f, 1, 1}, {2.5f, 1, 2}, {3.0f, 1, 4}, {-3.0f, 1, 4}, {3.0f, 4, 4}, {1.5f, 4, 2},
        {8.0f, 4, 4}, {8.5f, 4, 8}, {2.0f, 4, 2}, {2.01f, 4, 4}, {0.5f, 1, 1}, {0.0f, 2, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.next, AVFoundationMediaLoader::CompositionRateMultiplierFor(c.rate, c.current)) << c.rate << " from " << c.current;
}

TEST(AVFoundationMediaLoaderRules, DivideTimes)
{
    const avf::CMTime half = AVFoundationMediaLoader::DivideCMTime(avf::CMTimeMake(10, 25), 2);
    EXPECT_EQ(10, half.value);
    EXPECT_EQ(50, half.timescale);
    EXPECT_FALSE(avf::CMTimeIsValid(AVFoundationMediaLoader::DivideCMTime(avf::CMTimeMake(0, 25), 0)));
    EXPECT_TRUE(AVFoundationMediaLoader::DivideCMTime(avf::CMTimeMake(3, 25), 0).flags & avf::kCMTimeFlags_PositiveInfinity);
    EXPECT_TRUE(AVFoundationMediaLoader::DivideCMTime(avf::CMTimeMake(-3, 25), 0).flags & avf::kCMTimeFlags_NegativeInfinity);
    // A product past 32 bits falls back to a multiplication by 1/n.
    const avf::CMTime big = AVFoundationMediaLoader::DivideCMTime(avf::CMTimeMake(2000000000, 1000000000), 4);
    EXPECT_EQ(1000000000, big.timescale);
    EXPECT_EQ(500000000, big.value);
}

TEST_F(AVFoundationMediaLoaderTest, EmptyURLAndSecondOpenFail)
{
    EXPECT_FALSE(m_Loader->OpenWithURL(""));
    EXPECT_EQ(2, m_Loader->GetStatus());
    m_Loader->Close();
    EXPECT_EQ(0, m_Loader->GetStatus());
    ASSERT_TRUE(m_Loader->OpenWithURL(s_Movie.c_str()));
    const size_t queued = m_Loader->GetUpdateQueueSize();
    EXPECT_FALSE(m_Loader->Open("file:///elsewhere.mp4"));
    EXPECT_EQ(0, m_Loader->GetStatus());
    EXPECT_EQ(queued, m_Loader->GetUpdateQueueSize());
    m_Loader->Close();
    ASSERT_TRUE(m_Loader->OpenWithFile(s_Movie.c_str(), 0, 0));
    EXPECT_FALSE(m_Loader->OpenWithFile(s_Movie.c_str(), 0, 0)); // a provider exists: fails and closes
    EXPECT_EQ(2, m_Loader->GetStatus());
    m_Loader->UpdateQueueFlush();
    EXPECT_FALSE(m_Loader->IsReady());
}

// A "tracks" key that keeps failing is reopened 4 times; the fifth failure is reported.
TEST_F(AVFoundationMediaLoaderTest, FailingTracksAreReopenedFourTimes)
{
    LogCapture log;
    ASSERT_TRUE(m_Loader->OpenWithURL(s_Broken.c_str()));
    for (int attempt = 1; attempt <= 4; ++attempt)
    {
        m_Loader->UpdateQueueFlush();
        EXPECT_EQ(attempt, m_Loader->GetFailedLoadTracksAttempts());
        EXPECT_EQ(0, m_Loader->GetStatus());
        EXPECT_TRUE(m_Events.errors.empty());
    }
    m_Loader->UpdateQueueFlush();
    EXPECT_EQ(2, m_Loader->GetStatus());
    ASSERT_EQ(1u, m_Events.errors.size());
    EXPECT_EQ("Player failed to load \"file://" + s_Broken + "\"", m_Events.errors[0]);
    EXPECT_EQ(5u, log.Count(LogExpectation().Type(kLogTypeWarning).MessageContains("Cannot decode file://" + s_Broken + ": ")));
    m_Loader->UpdateQueueFlush();
    EXPECT_EQ(1u, m_Events.errors.size());
}

// Play before readiness is remembered and starts playback once the output is configured.
TEST_F(AVFoundationMediaLoaderTest, PlayBeforeReadyStartsWhenReady)
{
    EXPECT_EQ(1000000000, m_Loader->GetTimeScale());
    EXPECT_EQ(0u, m_Loader->GetWidth());
    ASSERT_TRUE(m_Loader->OpenWithURL(s_Movie.c_str()));
    m_Loader->Play();
    EXPECT_TRUE(m_Loader->IsPlaying());
    EXPECT_FALSE(m_Loader->IsReady());
    EXPECT_EQ(0.0f, m_Loader->GetPlayerRate());
    m_Loader->UpdateQueueFlush(); // prepare: tracks ready, output queued
    EXPECT_EQ(0, m_Events.ready);
    m_Loader->UpdateQueueFlush(); // configure output
    EXPECT_EQ(1, m_Events.ready);
    EXPECT_TRUE(m_Loader->IsReady());
    EXPECT_EQ(1.0f, m_Loader->GetPlayerRate());
    EXPECT_EQ(64u, m_Loader->GetWidth());
    EXPECT_EQ(48u, m_Loader->GetHeight());
    EXPECT_NEAR(25.0, m_Loader->GetFrameRate(), 1e-9);
    EXPECT_GT(m_Loader->GetTimeScale(), 0);
    EXPECT_NE(1000000000, m_Loader->GetTimeScale());
    EXPECT_EQ(1, m_Loader->GetNumAudioTracks());
    EXPECT_EQ(2, m_Loader->GetNumAudioChannels(0));
    EXPECT_EQ(0, m_Loader->GetNumAudioChannels(1));
    EXPECT_NE(0u, m_Playback.providerId);
}

// Rates from multiplier 1: the multiplier, the player's rate and the seek's tolerances.
TEST_F(AVFoundationMediaLoaderTest, RatesGiveMultipliersAndTolerances)
{
    struct Case
    {
        float rate;
        int multiplier;
        float playerRate;
        double before, after;
    };
    const Case cases[] = {
        {1.0f, 1, 1.0f, 0.0, 0.5}, {2.0f, 1, 2.0f, 0.0, 1.0}, {2.5f, 2, 1.25f, 0.0, 0.625}, {3.0f, 4, 0.75f, 0.0, 0.375}, {-3.0f, 4, -0.75f, 0.375, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        m_Loader->Close();
        OpenReady();
        ASSERT_EQ(1, m_Loader->GetCompositionRateMultiplier());
        m_Loader->SetPlaybackRate(c.rate);
        m_Loader->Play();
        EXPECT_EQ(c.multiplier, m_Loader->GetCompositionRateMultiplier());
        EXPECT_FLOAT_EQ(c.playerRate, m_Loader->GetPlayerRate());
        EXPECT_NEAR(c.before, avf::CMTimeGetSeconds(m_Loader->GetLastToleranceBefore()), 1e-6);
        EXPECT_NEAR(c.after, avf::CMTimeGetSeconds(m_Loader->GetLastToleranceAfter()), 1e-6);
        EXPECT_EQ(c.multiplier != 1, m_Loader->IsChangingCompositionRateMultiplier());
        m_Loader->UpdateQueueFlush(); // the seek completes: the rescale is over
        EXPECT_FALSE(m_Loader->IsChangingCompositionRateMultiplier());
        EXPECT_FALSE(avf::CMTimeIsValid(m_Loader->GetPendingSeekTime()));
        EXPECT_FLOAT_EQ(c.playerRate, m_Loader->GetPlayerRate());
    }
    // With multiplier 4, rate 3 keeps it and 1.5 switches to 2.
    m_Loader->SetPlaybackRate(1.5f);
    EXPECT_EQ(2, m_Loader->GetCompositionRateMultiplier());
    EXPECT_FLOAT_EQ(0.75f, m_Loader->GetPlayerRate());
}

// The frames by item time are the test's own decode; the time given is rewritten to player time.
TEST_F(AVFoundationMediaLoaderTest, FramesByItemTime)
{
    OpenReady();
    m_Loader->SetPlaybackRate(2.5f);
    m_Loader->Play();
    m_Loader->UpdateQueueFlush();
    ASSERT_EQ(2, m_Loader->GetCompositionRateMultiplier());
    const size_t order[] = {0, 1, 7, 3, 15};
    for (size_t i : order)
    {
        avf::CMTime t = avf::CMTimeMakeWithSeconds(s_Decoded.times[i], 25);
        const avf::CMTime asked = t;
        VideoPixelBuffer frame;
        ASSERT_TRUE(m_Loader->CopyPixelBufferForItemTime(&t, frame)) << i;
        EXPECT_EQ(asked.value, t.value);
        EXPECT_EQ(asked.timescale * 2, t.timescale);
        EXPECT_EQ(64, frame.width);
        EXPECT_TRUE(frame.bgra == s_Decoded.frames[i]) << i;
    }
    avf::CMTime again = avf::CMTimeMakeWithSeconds(s_Decoded.times[15], 25);
    VideoPixelBuffer same;
    EXPECT_FALSE(m_Loader->CopyPixelBufferForItemTime(&again, same)); // no new buffer for that time
}

TEST_F(AVFoundationMediaLoaderTest, EndDuringRescaleIsIgnoredAndLoopingSeeksToZero)
{
    OpenReady();
    m_Loader->SetSeeksCompleteAtOnce(false);
    m_Loader->SetPlaybackRate(3.0f);
    m_Loader->Play();
    ASSERT_TRUE(m_Loader->IsChangingCompositionRateMultiplier());
    const size_t queued = m_Loader->GetUpdateQueueSize();
    m_Loader->PlayerReachedEnd();
    EXPECT_EQ(queued, m_Loader->GetUpdateQueueSize());
    EXPECT_TRUE(m_Loader->IsPlaying());

    m_Loader->Close();
    m_Loader->SetReachedEndCallback(&LoaderTestEvents::End, &m_Events);
    OpenReady();
    m_Loader->SetLoop(true);
    m_Loader->Play();
    m_Loader->UpdateQueueFlush();
    m_Loader->PlayerReachedEnd();
    EXPECT_TRUE(m_Loader->IsPlaying());
    EXPECT_EQ(0, avf::CMTimeGetSeconds(m_Loader->GetPendingSeekTime()));
    m_Loader->UpdateQueueFlush();
    EXPECT_EQ(1, m_Events.ends);
}

// Stop clears a stored seek-completed callback; an interrupted seek calls none and leaves its
// pending time.
TEST_F(AVFoundationMediaLoaderTest, StopClearsTheSeekCallback)
{
    OpenReady();
    m_Loader->SetSeeksCompleteAtOnce(false);
    avf::CMTime t = avf::CMTimeMakeWithSeconds(0.4, 25);
    m_Loader->SeekTo(&t, true, &LoaderTestEvents::Seek, &m_Events, avf::kCMTimeZero, avf::kCMTimeZero);
    m_Loader->UpdateQueueFlush();
    EXPECT_EQ(0, m_Events.seeks);
    EXPECT_NEAR(0.4, avf::CMTimeGetSeconds(m_Loader->GetPendingSeekTime()), 1e-9);
    m_Loader->SetSeeksCompleteAtOnce(true);
    m_Loader->Stop();
    m_Loader->UpdateQueueFlush();
    EXPECT_EQ(0, m_Events.seeks);
    EXPECT_FALSE(m_Loader->IsPlaying());
    // A seek asked with the callback calls it once completed.
    m_Loader->SeekTo(&t, true, &LoaderTestEvents::Seek, &m_Events, avf::kCMTimeZero, avf::kCMTimeZero);
    m_Loader->UpdateQueueFlush();
    EXPECT_EQ(1, m_Events.seeks);
}

TEST_F(AVFoundationMediaLoaderTest, StopOutputDropsQueuedWork)
{
    ASSERT_TRUE(m_Loader->OpenWithURL(s_Movie.c_str()));
    ASSERT_GT(m_Loader->GetUpdateQueueSize(), 0u);
    m_Loader->StopOutput();
    EXPECT_TRUE(m_Loader->IsTerminated());
    EXPECT_EQ(0u, m_Loader->GetUpdateQueueSize());
    int ran = 0;
    m_Loader->UpdateQueueAdd([&ran] { ++ran; });
    EXPECT_EQ(0u, m_Loader->GetUpdateQueueSize());
    m_Loader->UpdateQueueFlush();
    EXPECT_EQ(0, ran);
    EXPECT_FALSE(m_Loader->IsReady());
}

TEST_F(AVFoundationMediaLoaderTest, CloseTwiceReleasesEachTapOnce)
{
    OpenReady();
    AudioSampleProviderRef provider;
    ASSERT_TRUE(AudioSampleProvider::Acquire(m_Playback.providerId, provider));
    EXPECT_EQ(3, provider->GetRefCount()); // registry, the tap, this test
    m_Loader->Close();
    EXPECT_EQ(2, provider->GetRefCount());
    m_Loader->Close();
    EXPECT_EQ(2, provider->GetRefCount());
    EXPECT_EQ(0, m_Loader->GetNumAudioTracks());
    EXPECT_EQ(0, m_Loader->GetStatus());
}

// A byte range of a larger file plays through the resource loader; a range past the file's
// end has nothing to decode and fails the load.
TEST_F(AVFoundationMediaLoaderTest, ByteRangesThroughTheResourceLoader)
{
    std::ifstream in(s_Movie, std::ios::binary);
    const std::vector<char> movie((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string container = ::testing::TempDir() + "media-loader-container.bin";
    {
        std::ofstream out(container, std::ios::binary);
        const std::vector<char> before(5000, 'z');
        out.write(before.data(), (std::streamsize)before.size());
        out.write(movie.data(), (std::streamsize)movie.size());
    }
    ASSERT_TRUE(m_Loader->OpenWithFile(container.c_str(), 5000, movie.size()));
    m_Loader->UpdateQueueFlush();
    m_Loader->UpdateQueueFlush();
    ASSERT_TRUE(m_Loader->IsReady());
    EXPECT_GE(m_Loader->GetReadChunkSize(), 131072u);
    avf::CMTime t = avf::CMTimeMakeWithSeconds(s_Decoded.times[2], 25);
    VideoPixelBuffer frame;
    ASSERT_TRUE(m_Loader->CopyPixelBufferForItemTime(&t, frame));
    EXPECT_TRUE(frame.bgra == s_Decoded.frames[2]);

    m_Loader->Close();
    m_Loader->SetErrorCallback(&LoaderTestEvents::Error, &m_Events);
    LogCapture log;
    ASSERT_TRUE(m_Loader->OpenWithFile(container.c_str(), 5000 + movie.size() + 10, 100));
    for (int i = 0; i < 5; ++i)
        m_Loader->UpdateQueueFlush();
    EXPECT_EQ(2, m_Loader->GetStatus());
    ASSERT_EQ(1u, m_Events.errors.size());
    EXPECT_EQ(0u, m_Events.errors[0].find("Player failed to load \"zolvavideo://"));
    EXPECT_EQ(5u, log.Count(LogExpectation().Type(kLogTypeWarning).MessageContains("Cannot decode zolvavideo://")));
    m_Loader->Close();
    std::remove(container.c_str());
}

TEST_F(AVFoundationMediaLoaderTest, WebURLsAreNotFetched)
{
    LogCapture log;
    ASSERT_TRUE(m_Loader->OpenWithURL("HTTP://127.0.0.1:9/movie.mp4"));
    m_Loader->UpdateQueueFlush();
    EXPECT_EQ(1u, log.Count(LogExpectation().Type(kLogTypeWarning).Message("Cannot decode HTTP://127.0.0.1:9/movie.mp4: movies are not read from the network")));
}

TEST(AVFoundationMediaLoaderSplitAlpha, WidthIsHalvedAndFormatIsOne)
{
    encodedmovie::Options o;
    o.width = 1920;
    o.height = 1080;
    o.frames = 1;
    o.audio = false;
    const std::string path = ::testing::TempDir() + "media-loader-split.mp4";
    ASSERT_TRUE(encodedmovie::Write(path, o));
    PlayerPriv priv;
    AVFoundationMediaLoader loader(&priv, true);
    EXPECT_EQ(1, loader.GetPixelFormat());
    EXPECT_EQ(1000000000, loader.GetTimeScale());
    ASSERT_TRUE(loader.OpenWithURL(path.c_str()));
    loader.UpdateQueueFlush();
    loader.UpdateQueueFlush();
    ASSERT_TRUE(loader.IsReady());
    EXPECT_EQ(960u, loader.GetWidth());
    EXPECT_EQ(1080u, loader.GetHeight());
    EXPECT_EQ(1, loader.GetPixelFormat());
    std::remove(path.c_str());
}

namespace
{
    struct LoaderTestDirectPlayback : VideoAudioTapClient
    {
        bool IsAudioTrackEnabled(uint16_t track) const override { return track == 0; }
        bool HasAudioTrackSampleOutput(uint16_t) const override { return false; }
        bool PrepareAudioTrackOutput(uint16_t, uint16_t, uint32_t) override { return true; }
        uint32_t GetAudioTrackSampleProviderId(uint16_t) const override { return 0; }
        void DiscardQueuedAudio() override {}
    };
}

// A track played directly follows its volume and mute; out-of-range tracks change nothing.
TEST_F(AVFoundationMediaLoaderTest, DirectAudioVolumeAndMute)
{
    struct Case
    {
        float volume;
        bool mute;
        float gain;
    };
    const Case cases[] = {{1.0f, false, 1.0f}, {0.25f, false, 0.25f}, {0.25f, true, 0.0f}};
    std::vector<float> reference;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.volume);
        LoaderTestDirectPlayback direct;
        PlayerPriv priv;
        priv.playback = &direct;
        AVFoundationMediaLoader loader(&priv, false);
        ASSERT_TRUE(loader.OpenWithURL(s_Movie.c_str()));
        loader.UpdateQueueFlush();
        loader.UpdateQueueFlush();
        ASSERT_TRUE(loader.IsReady());
        EXPECT_EQ(1.0f, loader.GetDirectAudioVolume(0));
        EXPECT_FALSE(loader.GetDirectAudioMute(0));
        loader.SetDirectAudioVolume(c.volume, 0);
        loader.SetDirectAudioMute(c.mute, 0);
        loader.SetDirectAudioVolume(0.5f, 1);
        loader.SetDirectAudioMute(true, 1);
        EXPECT_EQ(0.0f, loader.GetDirectAudioVolume(1));
        EXPECT_FALSE(loader.GetDirectAudioMute(1));
        EXPECT_EQ(c.volume, loader.GetDirectAudioVolume(0));
        EXPECT_EQ(c.mute, loader.GetDirectAudioMute(0));
        // Decoding the rest plays the track directly, scaled by its gain.
        avf::CMTime end = avf::CMTimeMakeWithSeconds(100.0, 25);
        VideoPixelBuffer frame;
        EXPECT_FALSE(loader.CopyPixelBufferForItemTime(&end, frame)); // past the last frame: decodes to the end
        const std::vector<float>& played = loader.GetDirectAudioOutput();
        ASSERT_EQ((size_t)s_Decoded.audioSamples * 2, played.size());
        if (reference.empty())
            reference = played;
        for (size_t i = 0; i < played.size(); ++i)
            ASSERT_FLOAT_EQ(reference[i] * c.gain, played[i]) << i;
    }
    float loudest = 0.0f;
    for (float v : reference)
        loudest = std::max(loudest, std::fabs(v));
    EXPECT_GT(loudest, 0.3f); // the tone is there to scale
}

// The player's time runs with its rate on the host clock: media time = rate x elapsed, whatever
// the composition's multiplier; it stands still while paused.
TEST_F(AVFoundationMediaLoaderTest, PlayerTimeRunsOnTheClockAtItsRate)
{
    struct Case
    {
        float rate;
        int multiplier;
    };
    const Case cases[] = {{1.0f, 1}, {0.5f, 1}, {2.0f, 1}, {2.5f, 2}, {3.0f, 4}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        m_Loader->Close();
        OpenReady();
        m_Loader->SetPlaybackRate(c.rate);
        m_Loader->Play();
        m_Loader->UpdateQueueFlush(); // the rescale completes
        ASSERT_EQ(c.multiplier, m_Loader->GetCompositionRateMultiplier());
        const double unit = (double)c.multiplier / m_Loader->GetTimeScale();
        EXPECT_NEAR(0.0, avf::CMTimeGetSeconds(m_Loader->GetCurrentTime()), unit);
        m_Clock.now += 0.2;
        EXPECT_NEAR(0.2 * c.rate, avf::CMTimeGetSeconds(m_Loader->GetCurrentTime()), unit);
        m_Clock.now += 0.05;
        EXPECT_NEAR(0.25 * c.rate, avf::CMTimeGetSeconds(m_Loader->GetCurrentTime()), unit);
        m_Loader->Pause();
        m_Clock.now += 1.0;
        EXPECT_NEAR(0.25 * c.rate, avf::CMTimeGetSeconds(m_Loader->GetCurrentTime()), unit);
    }
    // A seek while playing restarts the count from the new time.
    m_Loader->Close();
    OpenReady();
    m_Loader->Play();
    m_Clock.now += 0.3;
    m_Loader->SeekTo(avf::CMTimeMakeWithSeconds(0.1, m_Loader->GetTimeScale()));
    m_Clock.now += 0.2;
    EXPECT_NEAR(0.3, avf::CMTimeGetSeconds(m_Loader->GetCurrentTime()), 1.0 / m_Loader->GetTimeScale());
}

// Frames asked for the running clock's time are the test's own decode of the frame there.
TEST_F(AVFoundationMediaLoaderTest, FramesFollowTheRunningClock)
{
    OpenReady();
    m_Loader->Play();
    m_Loader->UpdateQueueFlush();
    const double start = m_Clock.now;
    ASSERT_GE(s_Decoded.frames.size(), 12u);
    for (size_t i : {(size_t)2, (size_t)5, (size_t)11, s_Decoded.frames.size() - 1})
    {
        m_Clock.now = start + s_Decoded.times[i];
        avf::CMTime t = m_Loader->GetCurrentTime();
        VideoPixelBuffer frame;
        ASSERT_TRUE(m_Loader->CopyPixelBufferForItemTime(&t, frame)) << i;
        EXPECT_TRUE(frame.bgra == s_Decoded.frames[i]) << i;
    }
}

// The running clock reaching the item's end reports the end once and pauses there; one unit of
// time before the end is not the end; a looping player goes on from 0.
TEST_F(AVFoundationMediaLoaderTest, TheRunningClockReachesTheEndOnce)
{
    OpenReady();
    m_Loader->Play();
    m_Loader->UpdateQueueFlush();
    const double start = m_Clock.now;
    const double duration = m_Loader->GetDuration();
    const double unit = 1.0 / m_Loader->GetTimeScale();
    ASSERT_GT(duration, 0.5);
    m_Clock.now = start + duration - unit;
    m_Loader->UpdateQueueFlush();
    EXPECT_EQ(0, m_Events.ends);
    EXPECT_TRUE(m_Loader->IsPlaying());
    m_Clock.now = start + duration;
    m_Loader->UpdateQueueFlush();
    EXPECT_EQ(1, m_Events.ends);
    EXPECT_FALSE(m_Loader->IsPlaying());
    EXPECT_EQ(0.0f, m_Loader->GetPlayerRate());
    m_Clock.now += 1.0;
    m_Loader->UpdateQueueFlush();
    EXPECT_EQ(1, m_Events.ends);
    EXPECT_NEAR(duration, avf::CMTimeGetSeconds(m_Loader->GetCurrentTime()), unit);

    m_Loader->Close();
    m_Loader->SetReachedEndCallback(&LoaderTestEvents::End, &m_Events);
    OpenReady();
    m_Loader->SetLoop(true);
    m_Loader->Play();
    m_Loader->UpdateQueueFlush();
    const double loopStart = m_Clock.now;
    m_Clock.now = loopStart + duration + 0.5; // the clock stops at the end until it is seen
    m_Loader->UpdateQueueFlush();
    EXPECT_EQ(2, m_Events.ends);
    EXPECT_TRUE(m_Loader->IsPlaying());
    EXPECT_NEAR(0.0, avf::CMTimeGetSeconds(m_Loader->GetCurrentTime()), unit);
    m_Clock.now += 0.3;
    EXPECT_NEAR(0.3, avf::CMTimeGetSeconds(m_Loader->GetCurrentTime()), unit);
}

// The item's decoding thread has the next frame ready after each one handed out to a player that
// asks a frame period later each time: frame after frame comes from it; a skip drops it and
// decodes on, a step back seeks; every frame is the test's own decode either way.
TEST_F(AVFoundationMediaLoaderTest, TheItemsDecodingThreadHasTheNextFrameReady)
{
    OpenReady();
    const VideoItemDecoder* decoder = m_Loader->GetItemDecoder();
    ASSERT_NE(nullptr, decoder);
    EXPECT_NE(std::this_thread::get_id(), decoder->GetThreadId());
    ASSERT_GE(s_Decoded.frames.size(), 12u);
    const size_t last = s_Decoded.frames.size() - 1;
    struct Step
    {
        size_t frame;
        uint64_t decodedAhead; // frames handed out from the thread so far
    };
    const Step steps[] = {
        {0, 0},  // nothing decoded ahead yet
        {1, 1},  // the next frame: ready
        {2, 2},
        {5, 2},  // a skip: frame 3 is dropped
        {6, 3},
        {3, 3},  // back: a seek
        {4, 4},
        {last, 4}, // the last frame of the test's decode, far on
    };
    for (const Step& step : steps)
    {
        m_Clock.now += 0.04;
        avf::CMTime t = avf::CMTimeMakeWithSeconds(s_Decoded.times[step.frame], 25);
        VideoPixelBuffer frame;
        ASSERT_TRUE(m_Loader->CopyPixelBufferForItemTime(&t, frame)) << step.frame;
        EXPECT_TRUE(frame.bgra == s_Decoded.frames[step.frame]) << step.frame;
        EXPECT_EQ(step.decodedAhead, decoder->GetDecodedAheadCount()) << step.frame;
    }
    // Past the last frame there is none, ahead or not.
    m_Clock.now += 0.04;
    avf::CMTime past = avf::CMTimeMakeWithSeconds(s_Decoded.times[last] + 0.04, 25);
    VideoPixelBuffer none;
    EXPECT_FALSE(m_Loader->CopyPixelBufferForItemTime(&past, none));
    EXPECT_EQ(4u, decoder->GetDecodedAheadCount());
    // Closing while the thread may still decode ahead ends it first.
    avf::CMTime t = avf::CMTimeMakeWithSeconds(s_Decoded.times[0], 25);
    m_Loader->Close();
    EXPECT_EQ(nullptr, m_Loader->GetItemDecoder());
    VideoPixelBuffer closed;
    EXPECT_FALSE(m_Loader->CopyPixelBufferForItemTime(&t, closed));
}

namespace
{
    // Waits until the decoding thread has `frames` frames ready; false after 10 s.
    bool LoaderTestWaitForReadyFrames(const VideoItemDecoder& decoder, size_t frames)
    {
        for (int i = 0; i < 10000; ++i)
        {
            if (decoder.GetReadyFrameCount() == frames)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return decoder.GetReadyFrameCount() == frames;
    }

    // The frame the player is to show at `seconds`: the first one at or after it.
    size_t LoaderTestFrameAt(const std::vector<double>& times, double seconds)
    {
        size_t i = 0;
        while (i < times.size() && times[i] < seconds - 1e-6)
            ++i;
        return i;
    }
}

// Steady frame-after-frame playback allocates nothing, on the decoding thread (the ring's
// buffers, the audio decoded on the way into the track's tap) or on the caller's (the frame
// handed out trades buffers with the one the caller passes in again). Each thread's count is
// the memory manager's, which sees every new and every container growth, read with the ring
// full and the thread idle.
TEST_F(AVFoundationMediaLoaderTest, SteadyFrameAfterFramePlaybackAllocatesNothing)
{
    encodedmovie::Options o;
    o.audioSeconds = 0.8; // the tone runs past the frames measured and the three decoded ahead
    const std::string path = ::testing::TempDir() + "media-loader-steady.mp4";
    ASSERT_TRUE(encodedmovie::Write(path, o));
    encodedmovie::Decoded decoded;
    ASSERT_TRUE(encodedmovie::Decode(path, decoded));
    const size_t warm = 6, steady = 16;
    ASSERT_GE(decoded.frames.size(), steady + VideoItemDecoder::kRingFrames);
    {
        AVFoundationMediaLoader loader(&m_Priv, false);
        loader.SetHostClock(&LoaderTestClock::Read, &m_Clock);
        ASSERT_TRUE(loader.OpenWithURL(path.c_str()));
        for (int i = 0; i < 4 && !loader.IsReady(); ++i)
            loader.UpdateQueueFlush();
        ASSERT_TRUE(loader.IsReady());
        const VideoItemDecoder* decoder = loader.GetItemDecoder();
        ASSERT_NE(nullptr, decoder);
        VideoPixelBuffer frame;
        uint64_t threadBefore = 0, callerBefore = 0;
        for (size_t i = 0; i < steady; ++i)
        {
            if (i == warm)
            {
                threadBefore = decoder->GetThreadAllocationCount();
                callerBefore = MemoryManager::GetThreadAllocationCount();
            }
            m_Clock.now += 0.04; // a player's frame period
            avf::CMTime t = avf::CMTimeMakeWithSeconds(decoded.times[i], 1000000);
            ASSERT_TRUE(loader.CopyPixelBufferForItemTime(&t, frame)) << i;
            ASSERT_TRUE(frame.bgra == decoded.frames[i]) << "frame " << i;
            ASSERT_TRUE(LoaderTestWaitForReadyFrames(*decoder, VideoItemDecoder::kRingFrames)) << "after frame " << i;
        }
        const uint64_t callerAfter = MemoryManager::GetThreadAllocationCount();
        EXPECT_EQ(threadBefore, decoder->GetThreadAllocationCount()) << "the decoding thread";
        EXPECT_EQ(callerBefore, callerAfter) << "the caller";
        EXPECT_LT(0u, m_Playback.providerId); // the tone went through the tap
    }
    std::remove(path.c_str());
}

// The decode ahead fills a ring of buffers and wraps round it many times: frame after frame comes
// out in order, none skipped or repeated, whether the ring is full or the thread still on its way;
// it holds at most its bound. A step back seeks and empties the ring, so no frame decoded before
// the seek is shown; a skip drops the ready frames before the time and hands out the one at or
// after it. The expected frame is the first of the test's decode at or after each time asked.
// The player asks a frame period later each time (the test's clock), except in the back-to-back
// run: a caller that comes back at once would only wait for the thread, so after the frames
// already on their way it decodes the rest itself, and decoding ahead resumes once it is paced.
TEST_F(AVFoundationMediaLoaderTest, TheDecodeAheadRingKeepsFrameOrderAcrossWrapsAndSeeks)
{
    const size_t ring = VideoItemDecoder::kRingFrames;
    const std::vector<double>& times = s_Decoded.times;
    const size_t count = s_Decoded.frames.size();
    ASSERT_GE(count, 4 * ring + 4); // several wraps
    const double period = times[1] - times[0];
    enum Run
    {
        kRingFullBeforeEachFrame,
        kPacedWithoutWaiting,
        kBackToBack,
    };
    for (const Run run : {kRingFullBeforeEachFrame, kPacedWithoutWaiting, kBackToBack})
    {
        SCOPED_TRACE(run == kRingFullBeforeEachFrame ? "ring full before each frame"
                     : run == kPacedWithoutWaiting   ? "paced frames asked at once"
                                                     : "frames asked back to back");
        m_Loader->Close();
        OpenReady();
        const VideoItemDecoder* decoder = m_Loader->GetItemDecoder();
        ASSERT_NE(nullptr, decoder);
        // Back to back for all but the last four frames, which are paced again.
        const size_t backToBackEnd = run == kBackToBack ? count - 4 : 0;
        uint64_t aheadBefore = 0;
        for (size_t i = 0; i < count; ++i)
        {
            if (i >= backToBackEnd)
                m_Clock.now += period;
            avf::CMTime t = avf::CMTimeMakeWithSeconds(times[i], 1000000);
            VideoPixelBuffer frame;
            ASSERT_TRUE(m_Loader->CopyPixelBufferForItemTime(&t, frame)) << i;
            ASSERT_TRUE(frame.bgra == s_Decoded.frames[i]) << "frame " << i;
            const uint64_t ahead = decoder->GetDecodedAheadCount();
            if (run != kBackToBack)
            {
                EXPECT_EQ(i, ahead) << i; // all but the first from the ring
            }
            else if (i == 1)
            {
                EXPECT_EQ(1u, ahead); // on its way since the first frame
            }
            else if (i > 1 && i < backToBackEnd)
            {
                EXPECT_LE(ahead, aheadBefore + 1) << i;
                EXPECT_GE(ahead, aheadBefore) << i;
                if (i + 1 == backToBackEnd)
                {
                    // The thread stopped after at most the ring and the frame it was on.
                    EXPECT_LE(ahead, ring + 1);
                    EXPECT_EQ(0u, decoder->GetReadyFrameCount());
                }
            }
            else if (i == backToBackEnd)
            {
                EXPECT_EQ(aheadBefore, ahead); // the first paced frame is the caller's own
            }
            else if (i > backToBackEnd)
            {
                EXPECT_EQ(aheadBefore + 1, ahead) << i; // then ahead again
            }
            aheadBefore = ahead;
            if (run == kRingFullBeforeEachFrame)
            {
                ASSERT_TRUE(LoaderTestWaitForReadyFrames(*decoder, std::min(ring, count - 1 - i))) << "after frame " << i;
            }
        }
        // The bound: nothing more was decoded ahead than the ring holds.
        EXPECT_LE(decoder->GetReadyFrameCount(), ring);
        m_Clock.now += period;
        avf::CMTime past = avf::CMTimeMakeWithSeconds(times[count - 1] + period, 1000000);
        VideoPixelBuffer none;
        EXPECT_FALSE(m_Loader->CopyPixelBufferForItemTime(&past, none));
    }

    // Seeks and skips against a full ring: times on frames and between them.
    m_Loader->Close();
    OpenReady();
    const VideoItemDecoder* decoder = m_Loader->GetItemDecoder();
    ASSERT_NE(nullptr, decoder);
    const double asked[] = {
        times[0],
        times[ring + 6],                 // a skip past the ring
        times[2],                        // back: a seek while the ring holds later frames
        times[3],                        // the frame after the seek's, not one from before it
        times[4] + 0.5 * period,         // between frames: a skip inside the ring
        times[6],
        times[1] + 0.25 * period,        // back again, between frames
        times[3],
        times[count - 1],                // far on
        times[0],                        // back to the start
        times[1],
    };
    for (const double seconds : asked)
    {
        m_Clock.now += period;
        const size_t expected = LoaderTestFrameAt(times, seconds);
        ASSERT_LT(expected, count);
        avf::CMTime t = avf::CMTimeMakeWithSeconds(seconds, 1000000);
        VideoPixelBuffer frame;
        ASSERT_TRUE(m_Loader->CopyPixelBufferForItemTime(&t, frame)) << seconds;
        EXPECT_TRUE(frame.bgra == s_Decoded.frames[expected]) << "at " << seconds << " the frame is not " << expected;
        ASSERT_TRUE(LoaderTestWaitForReadyFrames(*decoder, std::min(ring, count - 1 - expected))) << "after frame " << expected;
    }
}
