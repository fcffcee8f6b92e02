#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Movara/StreamedClipCache.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
    namespace scmva = movara::animation;

    struct StreamedTestKey { std::uint32_t curve; float a, b, c, d; };
    struct StreamedTestFrame { float time; std::vector<StreamedTestKey> keys; };

    // The frame stream, written word by word as the decoder reads it.
    std::vector<std::uint32_t> StreamedWords(const std::vector<StreamedTestFrame>& frames)
    {
        std::vector<std::uint32_t> words;
        auto put = [&words](float f) { std::uint32_t w; std::memcpy(&w, &f, 4); words.push_back(w); };
        for (const StreamedTestFrame& frame : frames)
        {
            put(frame.time);
            words.push_back(std::uint32_t(frame.keys.size()));
            for (const StreamedTestKey& key : frame.keys)
            {
                words.push_back(key.curve);
                put(key.a);
                put(key.b);
                put(key.c);
                put(key.d);
            }
        }
        return words;
    }

    // Two curves: curve 0 is 1 + u on [0, 1), then 2u^2 + 5 from 1; curve 1 is 3u^3 from 0,
    // then 7 from 2. A key for curve 9 (beyond the clip) sits in the frame at 1.
    std::vector<StreamedTestFrame> StreamedTestFrames()
    {
        return {
            { 0.0f, { { 0, 0, 0, 1, 1 }, { 1, 3, 0, 0, 0 } } },
            { 1.0f, { { 9, 1, 1, 1, 1 }, { 0, 0, 2, 0, 5 } } },
            { 2.0f, { { 1, 0, 0, 0, 7 } } },
            { INFINITY, {} },
        };
    }

    // The test's own reading of the curves above.
    void StreamedExpected(float t, float& c0, float& c1)
    {
        c0 = t < 1.0f ? 1.0f + t : 2.0f * (t - 1.0f) * (t - 1.0f) + 5.0f;
        c1 = t < 2.0f ? 3.0f * t * t * t : 7.0f;
    }

    class MovaraStreamedClipTest : public ::testing::Test
    {
    protected:
        scmva::StreamedClip& MakeClip(const std::vector<std::uint32_t>& words, std::uint32_t curveCount = 2)
        {
            m_Words = words;
            m_Clip = std::make_unique<scmva::StreamedClip>();
            m_Clip->dataSize = std::uint32_t(m_Words.size());
            m_Clip->data.Set(m_Words.empty() ? nullptr : m_Words.data());
            m_Clip->curveCount = curveCount;
            return *m_Clip;
        }
        std::vector<std::uint32_t> m_Words;
        std::unique_ptr<scmva::StreamedClip> m_Clip;
        movara::memory::ChainedAllocator m_Allocator{ 4096, kMemAnimation };
    };

    TEST_F(MovaraStreamedClipTest, ForwardSamplingFollowsTheSegments)
    {
        scmva::StreamedClip& clip = MakeClip(StreamedWords(StreamedTestFrames()));
        scmva::StreamedKeyCache cache;
        scmva::CreateStreamedKeyCache(clip, cache, m_Allocator);
        ASSERT_EQ(2u, cache.m_CurveCount);
        EXPECT_EQ(-INFINITY, cache.m_LastTime);
        EXPECT_EQ(0u, cache.m_Offset);
        for (float t : { 0.0f, 0.25f, 0.999f, 1.0f, 1.5f, 2.0f, 3.5f, 100.0f })
        {
            float out[2];
            scmva::SampleStreamedClip(clip, cache, out, t);
            float e0, e1;
            StreamedExpected(t, e0, e1);
            EXPECT_FLOAT_EQ(e0, out[0]) << t;
            EXPECT_FLOAT_EQ(e1, out[1]) << t;
        }
        // Everything but the final frame is read at 100; +infinity reads that too and stops at
        // the stream's end.
        EXPECT_EQ(4u * (2 + 10 + 2 + 10 + 2 + 5), cache.m_Offset);
        float out[2];
        scmva::SampleStreamedClip(clip, cache, out, INFINITY);
        EXPECT_EQ(m_Words.size() * 4, cache.m_Offset);
        scmva::DestroyStreamedKeyCache(cache, m_Allocator);
        EXPECT_EQ(nullptr, cache.m_Segments);
    }

    TEST_F(MovaraStreamedClipTest, SameTimeReadsNothingAndBackwardEqualsFresh)
    {
        scmva::StreamedClip& clip = MakeClip(StreamedWords(StreamedTestFrames()));
        scmva::StreamedKeyCache cache;
        scmva::CreateStreamedKeyCache(clip, cache, m_Allocator);
        float first[2], again[2];
        scmva::SampleStreamedClip(clip, cache, first, 1.5f);
        const std::uint32_t offset = cache.m_Offset;
        // Break the frames already read: a second sample at the same time must not look at them.
        std::vector<std::uint32_t> saved = m_Words;
        std::fill(m_Words.begin(), m_Words.end(), 0xFFFFFFFFu);
        scmva::SampleStreamedClip(clip, cache, again, 1.5f);
        EXPECT_EQ(offset, cache.m_Offset);
        EXPECT_EQ(first[0], again[0]);
        EXPECT_EQ(first[1], again[1]);
        m_Words = saved;

        std::mt19937 random(172);
        for (int i = 0; i < 60; ++i)
        {
            const float t = float(random() % 4000) / 1000.0f - 0.5f;
            float moved[2], fresh[2];
            scmva::SampleStreamedClip(clip, cache, moved, t);
            scmva::StreamedKeyCache other;
            scmva::CreateStreamedKeyCache(cache, other, m_Allocator);
            scmva::SampleStreamedClip(clip, other, fresh, t);
            EXPECT_EQ(fresh[0], moved[0]) << t;
            EXPECT_EQ(fresh[1], moved[1]) << t;
            EXPECT_EQ(other.m_Offset, cache.m_Offset) << t;
        }
    }

    TEST_F(MovaraStreamedClipTest, BadStreamsAndTimesStayInBounds)
    {
        const std::vector<std::uint32_t> words = StreamedWords(StreamedTestFrames());
        // Cut anywhere (mid-frame included): the reads stop inside the bytes, the frames before
        // the cut still apply.
        for (size_t cut = 0; cut <= words.size(); ++cut)
        {
            scmva::StreamedClip& clip = MakeClip(std::vector<std::uint32_t>(words.begin(), words.begin() + cut));
            scmva::StreamedKeyCache cache;
            scmva::CreateStreamedKeyCache(clip, cache, m_Allocator);
            float out[2];
            scmva::SampleStreamedClip(clip, cache, out, INFINITY);
            EXPECT_LE(cache.m_Offset, cut * 4) << cut;
            // Whole frames before the cut are applied: the first ends at word 12, the one
            // at time 2 (which replaces curve 1) at word 31.
            if (cut >= 12 && cut < 31)
            {
                EXPECT_EQ(3.0f, cache.m_Segments[1].m_A) << cut;
            }
            if (cut >= 31)
            {
                EXPECT_EQ(7.0f, cache.m_Segments[1].m_D) << cut;
                EXPECT_EQ(2.0f, cache.m_Segments[1].m_Time) << cut;
            }
            // Valid where the cut falls between frames before the frame with curve 9.
            LogCapture log;
            EXPECT_EQ(cut == 0 || cut == 12, scmva::IsStreamedClipValid(clip)) << cut;
        }
        // A key count of 2^31 past the bytes ends the stream.
        std::vector<std::uint32_t> huge = words;
        huge[1] = 0x80000000u;
        scmva::StreamedClip& hugeClip = MakeClip(huge);
        scmva::StreamedKeyCache cache;
        scmva::CreateStreamedKeyCache(hugeClip, cache, m_Allocator);
        float out[2];
        scmva::SampleStreamedClip(hugeClip, cache, out, 5.0f);
        EXPECT_EQ(0u, cache.m_Offset);
        EXPECT_EQ(0.0f, out[0]);
        {
            LogCapture log;
            EXPECT_FALSE(scmva::IsStreamedClipValid(hugeClip));
            EXPECT_EQ(1u, log.Count(LogExpectation().Message("The streamed clip's frame at byte 0 does not fit its 132 bytes")));
        }
        // The key of curve 9 is skipped by the sampler and reported by the check.
        scmva::StreamedClip& clip = MakeClip(words);
        {
            LogCapture log;
            EXPECT_FALSE(scmva::IsStreamedClipValid(clip));
            EXPECT_EQ(1u, log.Count(LogExpectation().Message("The streamed clip's frame at byte 48 has a key of curve 9 of 2")));
        }
        scmva::StreamedClip& wide = MakeClip(words, 10);
        {
            LogCapture log;
            EXPECT_TRUE(scmva::IsStreamedClipValid(wide));
            EXPECT_EQ(0u, log.Count());
        }
        // A NaN time changes nothing and gives the segments' start values.
        scmva::StreamedClip& plain = MakeClip(words);
        scmva::StreamedKeyCache nanCache;
        scmva::CreateStreamedKeyCache(plain, nanCache, m_Allocator);
        scmva::SampleStreamedClip(plain, nanCache, out, 0.5f);
        const std::uint32_t offset = nanCache.m_Offset;
        scmva::SampleStreamedClip(plain, nanCache, out, NAN);
        EXPECT_EQ(offset, nanCache.m_Offset);
        EXPECT_EQ(0.5f, nanCache.m_LastTime);
        EXPECT_EQ(1.0f, out[0]);
        EXPECT_EQ(0.0f, out[1]);
        // Time running backward in the stream is reported.
        std::vector<StreamedTestFrame> backward = { { 1.0f, {} }, { 0.5f, {} } };
        scmva::StreamedClip& back = MakeClip(StreamedWords(backward));
        LogCapture log;
        EXPECT_FALSE(scmva::IsStreamedClipValid(back));
        EXPECT_EQ(1u, log.Count(LogExpectation().Message("The streamed clip's frame at byte 8 goes back in time")));
    }

    TEST_F(MovaraStreamedClipTest, FourAtATimeAndTheRemainder)
    {
        // Seven curves, each a line i + u: the unrolled four and the remaining three agree.
        StreamedTestFrame frame{ 0.0f, {} };
        for (std::uint32_t i = 0; i < 7; ++i)
            frame.keys.push_back({ i, 0, 0, 1, float(i) });
        scmva::StreamedClip& clip = MakeClip(StreamedWords({ frame, { INFINITY, {} } }), 7);
        scmva::StreamedKeyCache cache;
        scmva::CreateStreamedKeyCache(clip, cache, m_Allocator);
        float out[7];
        scmva::SampleStreamedClip(clip, cache, out, 0.5f);
        for (int i = 0; i < 7; ++i)
            EXPECT_EQ(float(i) + 0.5f, out[i]) << i;
    }
} // namespace
