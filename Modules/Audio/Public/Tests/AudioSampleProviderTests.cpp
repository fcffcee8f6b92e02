#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <thread>
#include <vector>

namespace
{
    double ProviderTestRamp(int i) { return 0.5 - 0.5 * std::cos((double)i * 3.14159265358979323846 / 64.0); }

    // Frame f of a stream, channel c: distinct, non-zero values.
    float ProviderTestSample(size_t f, size_t c, float base = 1.0f) { return base + 0.001f * (float)f + 0.25f * (float)c; }

    std::vector<float> ProviderTestFrames(size_t frames, size_t channels, float base = 1.0f)
    {
        std::vector<float> v(frames * channels);
        for (size_t f = 0; f < frames; ++f)
            for (size_t c = 0; c < channels; ++c)
                v[f * channels + c] = ProviderTestSample(f, c, base);
        return v;
    }

    struct ProviderTestEvents
    {
        std::vector<uint32_t> overflow;
        std::vector<uint32_t> available;
        uint32_t lastId = 0;
        static void Overflow(void* self, uint32_t id, uint32_t frames)
        {
            static_cast<ProviderTestEvents*>(self)->overflow.push_back(frames);
            static_cast<ProviderTestEvents*>(self)->lastId = id;
        }
        static void Available(void* self, uint32_t id, uint32_t frames)
        {
            static_cast<ProviderTestEvents*>(self)->available.push_back(frames);
            static_cast<ProviderTestEvents*>(self)->lastId = id;
        }
    };

    class AudioSampleProviderTest : public ::testing::Test
    {
    protected:
        void SetUp() override { AudioSampleProvider::DestroyRegistry(); }
        void TearDown() override
        {
            m_Ref.Reset();
            AudioSampleProvider::DestroyRegistry();
        }

        AudioSampleProvider& Make(uint16_t channels, uint32_t rate)
        {
            const uint32_t id = AudioSampleProvider::Create(channels, rate);
            EXPECT_TRUE(AudioSampleProvider::Acquire(id, m_Ref));
            return *m_Ref;
        }
        static dynamic_array<float> Block(size_t samples, float fill)
        {
            dynamic_array<float> block(kMemAudio);
            block.resize_initialized(samples, fill);
            return block;
        }

        AudioSampleProviderRef m_Ref;
    };
}

// One second of room: 48,000 stereo frames fit, what is past them is dropped and reported.
TEST_F(AudioSampleProviderTest, QueueBeyondOneSecondDropsAndWarns)
{
    struct Case
    {
        uint64_t frames;
        uint32_t queued;
        uint32_t dropped;
    };
    const Case cases[] = {{50000, 48000, 2000}, {48001, 48000, 1}, {48000, 48000, 0}, {47999, 47999, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frames);
        AudioSampleProvider& provider = Make(2, 48000);
        EXPECT_EQ(48000u, provider.GetMaxFrameCount());
        ProviderTestEvents events;
        provider.SetOverflowHandler(&ProviderTestEvents::Overflow, &events);
        std::vector<float> samples = ProviderTestFrames((size_t)c.frames, 2);
        LogCapture log;
        if (c.dropped > 0)
            log.Expect(kLogTypeWarning, "AudioSampleProvider buffer overflow. " + std::to_string(c.dropped) + " sample frames discarded.");
        else
            log.Forbid(kLogTypeWarning);
        EXPECT_EQ(c.queued, provider.QueueSampleFrames(samples.data(), c.frames));
        EXPECT_EQ(c.queued, provider.GetQueuedFrameCount());
        if (c.dropped > 0)
        {
            ASSERT_EQ(1u, events.overflow.size());
            EXPECT_EQ(c.dropped, events.overflow[0]);
            EXPECT_EQ(provider.GetId(), events.lastId);
        }
        else
            EXPECT_TRUE(events.overflow.empty());
        log.Verify();
        // The queued frames are the first ones, in order (no fade past the first 64 frames).
        dynamic_array<float> block = Block(2 * 1024, -1.0f);
        ASSERT_EQ(1024u, provider.ConsumeSampleFrames(block));
        for (size_t f = 128; f < 1024; ++f)
            ASSERT_NEAR(ProviderTestSample(f - 64, 1), block[f * 2 + 1], 1e-6) << f;
        m_Ref.Reset();
    }
}

TEST_F(AudioSampleProviderTest, QueueNothingOrNullReturnsZeroQuietly)
{
    AudioSampleProvider& provider = Make(2, 48000);
    ProviderTestEvents events;
    provider.SetOverflowHandler(&ProviderTestEvents::Overflow, &events);
    provider.SetAvailableHandler(&ProviderTestEvents::Available, &events);
    LogCapture log;
    log.Forbid(kLogTypeWarning);
    float one[2] = {1.0f, 1.0f};
    EXPECT_EQ(0u, provider.QueueSampleFrames(one, 0));
    EXPECT_EQ(0u, provider.QueueSampleFrames(nullptr, 10));
    provider.SetEnabled(false);
    EXPECT_EQ(0u, provider.QueueSampleFrames(one, 1));
    EXPECT_EQ(0u, provider.GetQueuedFrameCount());
    EXPECT_TRUE(events.overflow.empty());
    EXPECT_TRUE(events.available.empty());
}

TEST_F(AudioSampleProviderTest, EmptyReadsWithAndWithoutPadding)
{
    AudioSampleProvider& provider = Make(2, 48000);
    dynamic_array<float> block = Block(2 * 256, 5.0f);
    EXPECT_EQ(0u, provider.ConsumeSampleFrames(block));
    for (float s : block)
        ASSERT_EQ(5.0f, s);
    provider.SetSilencePadding(true);
    EXPECT_EQ(256u, provider.ConsumeSampleFrames(block));
    for (float s : block)
        ASSERT_EQ(0.0f, s);
    // Less than one frame gives nothing.
    dynamic_array<float> half = Block(1, 5.0f);
    EXPECT_EQ(0u, provider.ConsumeSampleFrames(half));
    EXPECT_EQ(5.0f, half[0]);
}

// Data after silence: 64 silent frames, a fade in over the next 64, the data as queued, and the
// last 64 frames read faded out when the queue runs dry; the rest of the block is silence.
TEST_F(AudioSampleProviderTest, FirstBlockStartsSilentFadesInAndOutThenPads)
{
    AudioSampleProvider& provider = Make(2, 48000);
    provider.SetSilencePadding(true);
    const size_t queued = 300;
    std::vector<float> samples = ProviderTestFrames(queued, 2);
    ASSERT_EQ(queued, provider.QueueSampleFrames(samples.data(), queued));
    dynamic_array<float> block = Block(2 * 1024, 9.0f);
    EXPECT_EQ(1024u, provider.ConsumeSampleFrames(block));
    for (size_t f = 0; f < 1024; ++f)
        for (size_t c = 0; c < 2; ++c)
        {
            double expected = 0.0;
            if (f >= 64 && f < 64 + queued)
            {
                const size_t k = f - 64;
                expected = ProviderTestSample(k, c);
                if (k < 64)
                    expected *= ProviderTestRamp((int)k);
                if (k >= queued - 64)
                    expected *= ProviderTestRamp(63 - (int)(k - (queued - 64)));
            }
            ASSERT_NEAR(expected, block[f * 2 + c], 1e-5) << "frame " << f << " channel " << c;
        }
    EXPECT_TRUE(provider.IsFadedOut());
}

// Without padding the view ends after what was read: the count is the frames filled.
TEST_F(AudioSampleProviderTest, ShortReadWithoutPaddingReturnsTheFramesFilled)
{
    AudioSampleProvider& provider = Make(1, 48000);
    std::vector<float> samples = ProviderTestFrames(100, 1);
    provider.QueueSampleFrames(samples.data(), 100);
    dynamic_array<float> block = Block(512, 9.0f);
    EXPECT_EQ(164u, provider.ConsumeSampleFrames(block));
    EXPECT_EQ(9.0f, block[164]);
    EXPECT_EQ(0u, provider.GetQueuedFrameCount());
}

// A discard with 1,000 frames queued and the fader audible: 64 faded-out frames of the old
// audio, 936 skipped, and what was queued after the discard follows at once, faded in.
TEST_F(AudioSampleProviderTest, DiscardFadesOutSixtyFourAndSkipsTheRest)
{
    AudioSampleProvider& provider = Make(2, 48000);
    provider.SetSilencePadding(true);
    std::vector<float> old = ProviderTestFrames(1448, 2);
    provider.QueueSampleFrames(old.data(), 1448);
    dynamic_array<float> block = Block(2 * 512, 0.0f);
    ASSERT_EQ(512u, provider.ConsumeSampleFrames(block)); // 64 silent + 448 read
    ASSERT_EQ(1000u, provider.GetQueuedFrameCount());
    ASSERT_FALSE(provider.IsFadedOut());

    provider.DiscardQueuedFrames();
    EXPECT_EQ(1000, provider.GetPendingDiscardFrames());
    std::vector<float> fresh = ProviderTestFrames(200, 2, 3.0f);
    provider.QueueSampleFrames(fresh.data(), 200);

    ASSERT_EQ(512u, provider.ConsumeSampleFrames(block));
    EXPECT_EQ(0, provider.GetPendingDiscardFrames());
    EXPECT_EQ(0u, provider.GetQueuedFrameCount());
    for (size_t f = 0; f < 512; ++f)
        for (size_t c = 0; c < 2; ++c)
        {
            double expected = 0.0;
            if (f < 64)
                expected = ProviderTestSample(448 + f, c) * ProviderTestRamp(63 - (int)f);
            else if (f < 264)
            {
                const size_t k = f - 64;
                expected = ProviderTestSample(k, c, 3.0f);
                if (k < 64)
                    expected *= ProviderTestRamp((int)k);
                if (k >= 136)
                    expected *= ProviderTestRamp(63 - (int)(k - 136));
            }
            ASSERT_NEAR(expected, block[f * 2 + c], 1e-5) << "frame " << f << " channel " << c;
        }
}

// A discard while faded out skips without a fade; frames queued after it stay queued.
TEST_F(AudioSampleProviderTest, DiscardWhileFadedOutOnlySkips)
{
    AudioSampleProvider& provider = Make(1, 48000);
    provider.SetSilencePadding(true);
    std::vector<float> old = ProviderTestFrames(500, 1);
    provider.QueueSampleFrames(old.data(), 500);
    provider.DiscardQueuedFrames();
    std::vector<float> fresh = ProviderTestFrames(1000, 1, 2.0f);
    provider.QueueSampleFrames(fresh.data(), 1000);
    dynamic_array<float> block = Block(256, 7.0f);
    ASSERT_EQ(256u, provider.ConsumeSampleFrames(block));
    EXPECT_EQ(0, provider.GetPendingDiscardFrames());
    EXPECT_EQ(1000u - 256u, provider.GetQueuedFrameCount());
    for (size_t k = 0; k < 256; ++k)
    {
        const double gain = k < 64 ? ProviderTestRamp((int)k) : 1.0;
        ASSERT_NEAR(ProviderTestSample(k, 0, 2.0f) * gain, block[k], 1e-5) << k;
    }
}

TEST_F(AudioSampleProviderTest, DisabledConsumptionGivesSilenceAndTheQueueFills)
{
    AudioSampleProvider& provider = Make(2, 1000);
    provider.SetSilencePadding(true);
    provider.SetConsumeEnabled(false);
    std::vector<float> samples = ProviderTestFrames(600, 2);
    EXPECT_EQ(600u, provider.QueueSampleFrames(samples.data(), 600));
    dynamic_array<float> block = Block(2 * 128, 4.0f);
    EXPECT_EQ(128u, provider.ConsumeSampleFrames(block));
    for (float s : block)
        ASSERT_EQ(0.0f, s);
    EXPECT_EQ(600u, provider.GetQueuedFrameCount());
    LogCapture log;
    log.Expect(kLogTypeWarning, "AudioSampleProvider buffer overflow. 200 sample frames discarded.");
    EXPECT_EQ(400u, provider.QueueSampleFrames(samples.data(), 600));
}

// The frames-available notification fires when the free room falls to the threshold; the count
// leaves out 64 frames while the fader is audible.
TEST_F(AudioSampleProviderTest, AvailableNotificationAtTheThreshold)
{
    struct Case
    {
        uint64_t frames;
        bool fires;
    };
    // Room for 1,000 frames, threshold 100: 900 queued leaves exactly 100 free; 899 leaves 101.
    const Case cases[] = {{900, true}, {899, false}, {1000, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.frames);
        AudioSampleProvider& provider = Make(1, 1000);
        ProviderTestEvents events;
        provider.SetAvailableHandler(&ProviderTestEvents::Available, &events);
        provider.SetFreeFrameCountLowThreshold(100);
        std::vector<float> samples = ProviderTestFrames((size_t)c.frames, 1);
        provider.QueueSampleFrames(samples.data(), c.frames);
        ASSERT_EQ(c.fires ? 1u : 0u, events.available.size());
        if (c.fires)
        {
            EXPECT_EQ((uint32_t)c.frames, events.available[0]); // faded out: all queued frames count
        }
        // One frame more: below the threshold already, with the threshold unchanged, nothing
        // fires again; from 101 free frames down to 100 it fires now.
        LogCapture log;
        if (c.frames == 1000)
            log.Expect(kLogTypeWarning, "AudioSampleProvider buffer overflow. 1 sample frames discarded.");
        provider.QueueSampleFrames(samples.data(), 1);
        ASSERT_EQ(1u, events.available.size());
        if (!c.fires)
        {
            EXPECT_EQ(900u, events.available[0]);
        }
        m_Ref.Reset();
    }
}

TEST_F(AudioSampleProviderTest, AvailableCountLeavesOutTheFadeWhenAudible)
{
    AudioSampleProvider& provider = Make(1, 1000);
    provider.SetSilencePadding(true);
    std::vector<float> samples = ProviderTestFrames(1000, 1);
    provider.QueueSampleFrames(samples.data(), 300);
    dynamic_array<float> block = Block(128, 0.0f);
    provider.ConsumeSampleFrames(block); // 64 silent, 64 read: audible, 236 left
    ASSERT_FALSE(provider.IsFadedOut());
    ProviderTestEvents events;
    provider.SetAvailableHandler(&ProviderTestEvents::Available, &events);
    provider.SetFreeFrameCountLowThreshold(10);
    provider.QueueSampleFrames(samples.data(), 760); // 996 queued, 4 free
    ASSERT_EQ(1u, events.available.size());
    EXPECT_EQ(996u - 64u, events.available[0]);
}

TEST_F(AudioSampleProviderTest, IdsSkipZeroWhenTheCounterWraps)
{
    AudioSampleProvider::SetLastProviderIdForTests(UINT32_MAX - 1);
    const uint32_t last = AudioSampleProvider::Create(1, 8000);
    const uint32_t wrapped = AudioSampleProvider::Create(1, 8000);
    const uint32_t next = AudioSampleProvider::Create(1, 8000);
    EXPECT_EQ(UINT32_MAX, last);
    EXPECT_EQ(1u, wrapped);
    EXPECT_EQ(2u, next);
    AudioSampleProviderRef ref;
    EXPECT_FALSE(AudioSampleProvider::Acquire(0, ref));
    EXPECT_TRUE(AudioSampleProvider::Acquire(UINT32_MAX, ref));
    EXPECT_EQ(UINT32_MAX, ref->GetId());
}

// Acquire adds a reference and replaces what `out` held; an unknown id leaves `out` alone.
TEST_F(AudioSampleProviderTest, AcquireAndReleaseCountReferences)
{
    const uint32_t a = AudioSampleProvider::Create(2, 8000);
    const uint32_t b = AudioSampleProvider::Create(2, 8000);
    AudioSampleProviderRef ref;
    ASSERT_TRUE(AudioSampleProvider::Acquire(a, ref));
    AudioSampleProvider* first = ref.Get();
    EXPECT_EQ(2, first->GetRefCount());
    EXPECT_FALSE(AudioSampleProvider::Acquire(987654, ref));
    EXPECT_EQ(first, ref.Get());
    ASSERT_TRUE(AudioSampleProvider::Acquire(b, ref));
    EXPECT_EQ(1, first->GetRefCount());
    EXPECT_EQ(b, ref->GetId());
    AudioSampleProviderRef copy = ref;
    EXPECT_EQ(3, ref->GetRefCount());
    ReleaseSampleProvider(copy);
    EXPECT_EQ(nullptr, copy.Get());
    EXPECT_EQ(2, ref->GetRefCount());
    // The registry's reference goes; the holder keeps the provider alive.
    AudioSampleProvider::DestroyRegistry();
    EXPECT_EQ(1, ref->GetRefCount());
    EXPECT_FALSE(AudioSampleProvider::Acquire(b, copy));
}

// A producer that queues and discards while the consumer works the discards down: the pending
// count, replaced by smaller counts meanwhile, is never seen below zero.
TEST_F(AudioSampleProviderTest, PendingDiscardNeverGoesBelowZero)
{
    AudioSampleProvider& provider = Make(1, 48000);
    provider.SetSilencePadding(true);
    std::atomic<bool> done{false};
    std::atomic<int32_t> lowest{0};
    auto note = [&lowest](int32_t v) {
        int32_t seen = lowest.load();
        while (v < seen && !lowest.compare_exchange_weak(seen, v))
        {
        }
    };
    std::thread producer([&] {
        std::vector<float> samples(4000, 0.5f);
        for (int i = 0; i < 20000; ++i)
        {
            provider.QueueSampleFrames(samples.data(), 1 + (i * 37) % 4000);
            provider.DiscardQueuedFrames();
            note(provider.GetPendingDiscardFrames());
        }
        done = true;
    });
    dynamic_array<float> block = Block(512, 0.0f);
    LogCapture log; // overflow warnings are expected on the way
    while (!done)
    {
        provider.ConsumeSampleFrames(block);
        note(provider.GetPendingDiscardFrames());
    }
    producer.join();
    EXPECT_EQ(0, lowest.load());
}

namespace
{
    // Handles the binding takes and frees, through the object layer's services.
    struct ProviderTestHandles
    {
        struct Taken
        {
            ScriptingObjectPtr target;
            int kind;
        };
        static inline std::vector<Taken> s_Taken;
        static inline std::vector<int64_t> s_Freed;
        static int64_t New(ScriptingObjectPtr target, int kind)
        {
            s_Taken.push_back({target, kind});
            return (int64_t)s_Taken.size();
        }
        static ScriptingObjectPtr Target(int64_t handle) { return s_Taken[(size_t)handle - 1].target; }
        static void Free(int64_t handle) { s_Freed.push_back(handle); }
        static void* Cached(ScriptingObjectPtr) { return nullptr; }
        static void SetCached(ScriptingObjectPtr, void*) {}
    };
    const ScriptingObjectServices kProviderTestServices = {&ProviderTestHandles::New, &ProviderTestHandles::Target,
                                                           &ProviderTestHandles::Free, &ProviderTestHandles::Cached,
                                                           &ProviderTestHandles::SetCached};
}

// The binding links the provider with the id to the script object (a weak handle), replaces an
// earlier link, unlinks on null and ignores an unknown id; it keeps no reference of its own.
TEST_F(AudioSampleProviderTest, ScriptBindingLinksReplacesAndUnlinksTheScriptObject)
{
    const ScriptingObjectServices* previous = GetScriptingObjectServices();
    SetScriptingObjectServices(&kProviderTestServices);
    ProviderTestHandles::s_Taken.clear();
    ProviderTestHandles::s_Freed.clear();
    alignas(16) char scriptA[64] = {};
    alignas(16) char scriptB[64] = {};
    ScriptingObjectPtr a = reinterpret_cast<ScriptingObjectPtr>(scriptA);
    ScriptingObjectPtr b = reinterpret_cast<ScriptingObjectPtr>(scriptB);

    AudioSampleProvider& provider = Make(2, 8000);
    const uint32_t id = provider.GetId();
    const int references = provider.GetRefCount();

    struct Step
    {
        uint32_t id;
        ScriptingObjectPtr object;
        size_t taken;
        size_t freed;
    };
    const Step steps[] = {
        {id, a, 1, 0},          // first link: a weak handle on a
        {id, b, 2, 1},          // relink: a's handle goes, one on b
        {id + 1000, a, 2, 1},   // unknown id: nothing
        {0, a, 2, 1},           // id 0 is never a provider
        {id, nullptr, 2, 2},    // unlink: b's handle goes, none taken
        {id, nullptr, 2, 2},    // unlinking again frees nothing
    };
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i)
    {
        const Step& step = steps[i];
        AudioSampleProvider::InternalSetScriptingPtr(step.id, step.object);
        EXPECT_EQ(step.taken, ProviderTestHandles::s_Taken.size()) << "step " << i;
        EXPECT_EQ(step.freed, ProviderTestHandles::s_Freed.size()) << "step " << i;
        EXPECT_EQ(references, provider.GetRefCount()) << "step " << i;
    }
    ASSERT_EQ(2u, ProviderTestHandles::s_Taken.size());
    EXPECT_EQ(a, ProviderTestHandles::s_Taken[0].target);
    EXPECT_EQ(b, ProviderTestHandles::s_Taken[1].target);
    EXPECT_EQ(kScriptingGCHandleWeak, ProviderTestHandles::s_Taken[0].kind);
    EXPECT_EQ(kScriptingGCHandleWeak, ProviderTestHandles::s_Taken[1].kind);
    ASSERT_EQ(2u, ProviderTestHandles::s_Freed.size());
    EXPECT_EQ(1, ProviderTestHandles::s_Freed[0]);
    EXPECT_EQ(2, ProviderTestHandles::s_Freed[1]);

    // A provider destroyed while linked frees its handle.
    AudioSampleProvider::InternalSetScriptingPtr(id, a);
    ASSERT_EQ(3u, ProviderTestHandles::s_Taken.size());
    m_Ref.Reset();
    AudioSampleProvider::DestroyRegistry();
    ASSERT_EQ(3u, ProviderTestHandles::s_Freed.size());
    EXPECT_EQ(3, ProviderTestHandles::s_Freed[2]);
    SetScriptingObjectServices(previous);
}
