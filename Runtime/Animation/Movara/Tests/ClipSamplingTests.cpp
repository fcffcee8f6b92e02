/*
 * Checks the sampling of clips built from streamed, dense and constant curves, and the functions
 * that turn sampled values into transforms, human poses, clip times and average speeds. Helpers
 * build small clips in memory, often by hand so that counts and data can disagree. Sampling tests
 * create a memory and an output for a clip, evaluate it at a time and inspect the values, which
 * stand in the order streamed, dense, constant. Later tests wrap a clip in a constant whose index
 * array maps slots to curves; its deltas are filled from the clip before the results that depend
 * on them are read.
 */
#include "Runtime/Animation/Movara/ClipMuscleKernels.h"
#include "Runtime/Animation/Movara/ClipSampling.h"
#include "Runtime/Testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace
{
    namespace csmva = movara::animation;
    namespace csmath = movara::math;

    // A Clip made by hand in the allocator: streamed curves from a word stream, a dense table,
    // constants.
    struct SamplingClipParts
    {
        // Words of the streamed curves, with floats stored as their bits. The curve count below is
        // set separately and is not derived from this data.
        std::vector<std::uint32_t> stream;
        std::uint32_t streamedCurves = 0;
        // The frame count is independent of the number of samples, which lets a test describe a
        // table too small for its frames.
        std::int32_t denseFrames = 0;
        std::uint32_t denseCurves = 0;
        float sampleRate = 30.0f;
        float beginTime = 0.0f;
        // One row per frame, with a value for each curve: frame 0 curve 0, frame 0 curve 1, frame
        // 1 curve 0 and so on.
        std::vector<float> samples;
        std::vector<float> constants;
    };

    // Copies the parts into the allocator, so the parts may be local to the caller. Counts are
    // passed on without being checked against the data.
    csmva::Clip* SamplingMakeClip(const SamplingClipParts& parts, movara::memory::RuntimeBaseAllocator& allocator)
    {
        csmva::Clip* clip = csmva::CreateEmptyClip(allocator);
        // With no words the stream pointer stays null and its size 0, as in a new clip.
        if (!parts.stream.empty())
        {
            std::uint32_t* words = static_cast<std::uint32_t*>(allocator.Allocate(parts.stream.size() * 4, 4));
            std::memcpy(words, parts.stream.data(), parts.stream.size() * 4);
            clip->m_StreamedClip.data.Set(words);
            // The size is counted in 32-bit words, whereas the allocation above is in bytes.
            clip->m_StreamedClip.dataSize = std::uint32_t(parts.stream.size());
        }
        clip->m_StreamedClip.curveCount = parts.streamedCurves;
        clip->m_DenseClip.m_FrameCount = parts.denseFrames;
        clip->m_DenseClip.m_CurveCount = parts.denseCurves;
        clip->m_DenseClip.m_SampleRate = parts.sampleRate;
        clip->m_DenseClip.m_BeginTime = parts.beginTime;
        // Sets both the count and the pointer, so it must come before the copy. For a size of 0
        // the pointer stays null and the copy of an empty range writes nothing.
        csmva::AllocateCountedFloats(clip->m_DenseClip.m_SampleArraySize, clip->m_DenseClip.m_SampleArray, std::uint32_t(parts.samples.size()), allocator);
        std::copy(parts.samples.begin(), parts.samples.end(), clip->m_DenseClip.m_SampleArray.Get());
        csmva::AllocateCountedFloats(clip->m_ConstantClip.curveCount, clip->m_ConstantClip.data, std::uint32_t(parts.constants.size()), allocator);
        std::copy(parts.constants.begin(), parts.constants.end(), clip->m_ConstantClip.data.Get());
        return clip;
    }

    // Copies the bits through memcpy, since reading a float through an integer pointer would break
    // the aliasing rules.
    void SamplingPut(std::vector<std::uint32_t>& words, float value)
    {
        std::uint32_t w;
        std::memcpy(&w, &value, 4);
        words.push_back(w);
    }

    // One streamed curve: 1 + 2t from 0 (a frame at 0, then the end frame).
    std::vector<std::uint32_t> SamplingLineStream()
    {
        // The words of a frame are its time, the number of curve entries and, for each entry, a
        // curve index followed by four coefficients.
        std::vector<std::uint32_t> words;
        SamplingPut(words, 0.0f);
        words.push_back(1);
        words.push_back(0);
        // Coefficients run from the cubic term down to the constant, so 0, 0, 2, 1 means 2t + 1.
        // At t = 0.5 the curve gives 2.
        for (float f : { 0.0f, 0.0f, 2.0f, 1.0f })
            SamplingPut(words, f);
        // The end frame lies at infinity and has no entries, so every finite time from 0 on stays
        // in the segment of the first frame.
        SamplingPut(words, INFINITY);
        words.push_back(0);
        return words;
    }

    class MovaraClipSamplingTest : public ::testing::Test
    {
    protected:
        // Memories and outputs come from the heap and are destroyed one by one, while clips and
        // constants come from the chained allocator and get no destroy call of their own.
        movara::memory::HeapAllocator m_Heap{ kMemAnimation };
        movara::memory::ChainedAllocator m_Chain{ 4096, kMemAnimation };
    };

    // Two frames at 30 per second from 0: linear inside, one frame of extrapolation before the
    // begin time, the end frames' values beyond (NaN reads frame 0).
    TEST_F(MovaraClipSamplingTest, DenseSamplerInterpolatesBetweenFramesAndClampsOutside)
    {
        SamplingClipParts parts;
        parts.denseFrames = 2;
        parts.denseCurves = 2;
        // Curve 0 goes from 1 to 3 and curve 1 from 10 to 20 over one frame of 1/30 second.
        parts.samples = { 1.0f, 10.0f, 3.0f, 20.0f };
        csmva::Clip* clip = SamplingMakeClip(parts, m_Chain);
        struct Case { float time; float c0; float c1; };
        // At 1/60 the sample is halfway, giving 2 and 15. At -1/60 the line is continued back by
        // half a frame, 1 - 1 = 0 and 10 - 5 = 5. At -1/30, a whole frame before the start, the
        // value is again that of frame 0.
        const Case cases[] = {
            { 1.0f / 60.0f, 2.0f, 15.0f },
            { 0.0f, 1.0f, 10.0f },
            { 1.0f / 30.0f, 3.0f, 20.0f },
            { 10.0f, 3.0f, 20.0f },
            { -1.0f / 60.0f, 0.0f, 5.0f },
            { -1.0f / 30.0f, 1.0f, 10.0f },
            { -5.0f, 1.0f, 10.0f },
            { INFINITY, 3.0f, 20.0f },
            { -INFINITY, 1.0f, 10.0f },
            { NAN, 1.0f, 10.0f },
        };
        for (const Case& c : cases)
        {
            // The fill value cannot result from any of the cases, so an entry that was not written
            // would be noticed.
            float out[2] = { -99.0f, -99.0f };
            csmva::SampleDenseClip(clip->m_DenseClip, c.time, out);
            EXPECT_NEAR(c.c0, out[0], 1e-5f) << c.time;
            EXPECT_NEAR(c.c1, out[1], 1e-5f) << c.time;
        }
    }

    // A table too short for its frames, or with no frame, is never read.
    TEST_F(MovaraClipSamplingTest, DenseSamplerReadsNothingOfATableThatDoesNotHoldItsFrames)
    {
        SamplingClipParts parts;
        parts.denseFrames = 3;
        parts.denseCurves = 2;
        // Three frames of two curves need six samples and there are five, so the table is one
        // short.
        parts.samples = { 1.0f, 2.0f, 3.0f, 4.0f, 5.0f };
        csmva::Clip* clip = SamplingMakeClip(parts, m_Chain);
        // The first count exceeds the table; the others are no usable frame counts at all.
        for (std::int32_t frames : { 3, 0, -5 })
        {
            clip->m_DenseClip.m_FrameCount = frames;
            float out[2] = { -99.0f, -99.0f };
            csmva::SampleDenseClip(clip->m_DenseClip, 1.0f, out);
            // The outputs are set to zero rather than left at -99, so a caller never reads stale
            // values for an unusable table.
            EXPECT_EQ(0.0f, out[0]) << frames;
            EXPECT_EQ(0.0f, out[1]) << frames;
        }
    }

    TEST_F(MovaraClipSamplingTest, EvaluateClipWritesStreamedThenDenseThenConstants)
    {
        SamplingClipParts parts;
        parts.stream = SamplingLineStream();
        parts.streamedCurves = 1;
        parts.denseFrames = 2;
        parts.denseCurves = 1;
        parts.samples = { 4.0f, 6.0f };
        parts.constants = { 7.0f, 8.0f };
        csmva::Clip* clip = SamplingMakeClip(parts, m_Chain);
        csmva::ClipMemory* memory = csmva::CreateClipMemory(*clip, m_Heap);
        csmva::ClipOutput* output = csmva::CreateClipOutput(*clip, m_Heap);
        // One streamed curve, one dense curve and two constants make four entries. The assertion
        // stops the test before the fixed indices below are read.
        ASSERT_EQ(4u, output->m_Count);
        for (std::uint32_t i = 0; i < 4; ++i)
            EXPECT_EQ(0.0f, output->m_Values[i]);
        // At 1/60 second the stream gives 1 + 2/60 and the dense table is halfway between 4 and 6,
        // so 5.
        csmva::EvaluateClip(*clip, 1.0f / 60.0f, *memory, *output);
        EXPECT_NEAR(1.0f + 2.0f / 60.0f, output->m_Values[0], 1e-6f);
        EXPECT_NEAR(5.0f, output->m_Values[1], 1e-5f);
        EXPECT_EQ(7.0f, output->m_Values[2]);
        EXPECT_EQ(8.0f, output->m_Values[3]);
        // The cache keeps the last sampled time exactly as given, which is why equality can be
        // tested.
        EXPECT_EQ(1.0f / 60.0f, memory->m_StreamedCache.m_LastTime);
        // Both objects go back to the allocator they were created from.
        csmva::DestroyClipOutput(output, m_Heap);
        csmva::DestroyClipMemory(memory, m_Heap);
    }

    TEST_F(MovaraClipSamplingTest, AClipOfConstantsOnlyFillsTheConstantsAndLeavesTheCacheAsNew)
    {
        SamplingClipParts parts;
        parts.constants = { 1.5f, -2.5f, 3.5f };
        csmva::Clip* clip = SamplingMakeClip(parts, m_Chain);
        csmva::ClipMemory* memory = csmva::CreateClipMemory(*clip, m_Heap);
        csmva::ClipOutput* output = csmva::CreateClipOutput(*clip, m_Heap);
        csmva::EvaluateClip(*clip, 0.75f, *memory, *output);
        EXPECT_EQ(1.5f, output->m_Values[0]);
        EXPECT_EQ(-2.5f, output->m_Values[1]);
        EXPECT_EQ(3.5f, output->m_Values[2]);
        // Without streamed curves there are no segments to cache. The time stays at minus infinity
        // even after evaluation at 0.75, so the streamed sampler's state was not touched.
        EXPECT_EQ(nullptr, memory->m_StreamedCache.m_Segments);
        EXPECT_EQ(-INFINITY, memory->m_StreamedCache.m_LastTime);
        EXPECT_EQ(0u, memory->m_StreamedCache.m_Offset);
        csmva::DestroyClipOutput(output, m_Heap);
        csmva::DestroyClipMemory(memory, m_Heap);
    }

    // 1 streamed + 1 dense curve and 3 constants: totals at, one past and below the sampled
    // curves, and beyond all of them.
    TEST_F(MovaraClipSamplingTest, MemoryForACountCopiesOnlyTheConstantsTheCountReaches)
    {
        SamplingClipParts parts;
        parts.stream = SamplingLineStream();
        parts.streamedCurves = 1;
        parts.denseFrames = 2;
        parts.denseCurves = 1;
        parts.samples = { 4.0f, 6.0f };
        parts.constants = { 7.0f, 8.0f, 9.0f };
        csmva::Clip* clip = SamplingMakeClip(parts, m_Chain);
        struct Case { std::uint32_t total; std::uint32_t constants; };
        // The two sampled curves are taken off the total and the rest is limited to the three
        // constants: 3 - 2 = 1 and 6 - 2 = 4, cut to 3. Totals below 2 must give 0; an unsigned
        // subtraction of 1 - 2 would wrap to a huge count.
        const Case cases[] = { { 2, 0 }, { 3, 1 }, { 1, 0 }, { 0, 0 }, { 5, 3 }, { 6, 3 }, { 0xFFFFFFFFu, 3 } };
        for (const Case& c : cases)
        {
            csmva::ClipMemory* memory = csmva::CreateClipMemoryForCount(*clip, c.total, m_Heap);
            ASSERT_NE(nullptr, memory);
            EXPECT_EQ(c.constants, memory->m_ConstantValueCount) << c.total;
            // The output always has room for all five curves, so a constant left at 0 is due to
            // the memory's count and not to a short output.
            csmva::ClipOutput* output = csmva::CreateClipOutputForCount(5, m_Heap);
            csmva::EvaluateClip(*clip, 0.0f, *memory, *output);
            // Constants begin at entry 2, after the sampled curves. Those beyond the memory's
            // count keep the zero of a new output.
            for (std::uint32_t i = 0; i < 3; ++i)
                EXPECT_EQ(i < c.constants ? 7.0f + float(i) : 0.0f, output->m_Values[2 + i]) << c.total << " " << i;
            csmva::DestroyClipOutput(output, m_Heap);
            csmva::DestroyClipMemory(memory, m_Heap);
        }
    }

    // An output shorter than the clip's curves gets only the entries it has.
    TEST_F(MovaraClipSamplingTest, EvaluateClipNeverWritesPastTheOutput)
    {
        SamplingClipParts parts;
        parts.stream = SamplingLineStream();
        parts.streamedCurves = 1;
        parts.denseFrames = 2;
        parts.denseCurves = 2;
        parts.samples = { 4.0f, 6.0f, 1.0f, 1.0f };
        parts.constants = { 7.0f, 8.0f };
        csmva::Clip* clip = SamplingMakeClip(parts, m_Chain);
        // The clip has five curves, so each of these outputs is too short by at least one entry.
        for (std::uint32_t count : { 0u, 1u, 2u, 3u, 4u })
        {
            csmva::ClipMemory* memory = csmva::CreateClipMemory(*clip, m_Heap);
            // Four extra entries behind the stated count act as a guard zone: a write past the end
            // changes the fill value instead of memory outside the vector.
            std::vector<float> storage(count + 4, -42.0f);
            // This output is a local object over the vector's storage, so it must not be given to
            // DestroyClipOutput.
            csmva::ClipOutput output;
            output.m_Values = storage.data();
            output.m_Count = count;
            csmva::EvaluateClip(*clip, 0.0f, *memory, output);
            for (std::uint32_t i = count; i < count + 4; ++i)
                EXPECT_EQ(-42.0f, storage[i]) << count << " " << i;
            // Values at time 0: the stream's 1, the dense frame 0 with 4 and 6, then the
            // constants.
            const float expected[] = { 1.0f, 4.0f, 6.0f, 7.0f, 8.0f };
            // Dense entries are written together or not at all.
            const std::uint32_t written = count >= 3 ? count : (count >= 1 ? 1 : 0);
            // With two entries only the streamed one is expected, because the single place left
            // cannot hold both dense curves. With four, the first constant is written although the
            // second does not fit.
            for (std::uint32_t i = 0; i < written; ++i)
                EXPECT_EQ(expected[i], storage[i]) << count << " " << i;
            csmva::DestroyClipMemory(memory, m_Heap);
        }
    }

    TEST_F(MovaraClipSamplingTest, CopiedMemoryHasTheConstantCountAndAFreshCache)
    {
        SamplingClipParts parts;
        parts.stream = SamplingLineStream();
        parts.streamedCurves = 1;
        parts.constants = { 7.0f, 8.0f };
        csmva::Clip* clip = SamplingMakeClip(parts, m_Chain);
        // A total of 2 minus one streamed curve leaves one of the two constants. The reduced count
        // shows whether the copy takes it from the memory and not from the clip.
        csmva::ClipMemory* memory = csmva::CreateClipMemoryForCount(*clip, 2, m_Heap);
        csmva::ClipOutput* output = csmva::CreateClipOutput(*clip, m_Heap);
        csmva::EvaluateClip(*clip, 0.5f, *memory, *output);
        // The cache has to have advanced here, otherwise a fresh cache in the copy would prove
        // nothing.
        ASSERT_NE(0u, memory->m_StreamedCache.m_Offset);
        csmva::ClipMemory* copy = csmva::CopyClipMemory(*memory, m_Heap);
        EXPECT_EQ(1u, copy->m_ConstantValueCount);
        EXPECT_EQ(1u, copy->m_StreamedCache.m_CurveCount);
        // The copy has segments of its own, so evaluating or destroying one memory does not
        // disturb the other.
        EXPECT_NE(memory->m_StreamedCache.m_Segments, copy->m_StreamedCache.m_Segments);
        EXPECT_EQ(-INFINITY, copy->m_StreamedCache.m_LastTime);
        EXPECT_EQ(0u, copy->m_StreamedCache.m_Offset);
        // The copied segments are zero, while the original still holds the slope of 2 from its
        // evaluation. A copy starts sampling from scratch.
        EXPECT_EQ(0.0f, copy->m_StreamedCache.m_Segments[0].m_C);
        EXPECT_EQ(2.0f, memory->m_StreamedCache.m_Segments[0].m_C);
        csmva::DestroyClipMemory(copy, m_Heap);
        csmva::DestroyClipOutput(output, m_Heap);
        csmva::DestroyClipMemory(memory, m_Heap);
        // Null is ignored.
        csmva::DestroyClipMemory(nullptr, m_Heap);
        csmva::DestroyClipOutput(nullptr, m_Heap);
    }

    TEST_F(MovaraClipSamplingTest, EmptyClipsAndCountedFloatsStartAtZero)
    {
        // A new clip has zero counts and null pointers throughout, which the helpers rely on when
        // they fill in only some of its parts.
        csmva::Clip* clip = csmva::CreateEmptyClip(m_Chain);
        ASSERT_NE(nullptr, clip);
        EXPECT_EQ(0u, clip->m_StreamedClip.dataSize);
        EXPECT_TRUE(clip->m_StreamedClip.data.IsNull());
        EXPECT_EQ(0u, clip->m_StreamedClip.curveCount);
        EXPECT_EQ(0, clip->m_DenseClip.m_FrameCount);
        EXPECT_EQ(0u, clip->m_DenseClip.m_CurveCount);
        EXPECT_EQ(0.0f, clip->m_DenseClip.m_SampleRate);
        EXPECT_EQ(0.0f, clip->m_DenseClip.m_BeginTime);
        EXPECT_EQ(0u, clip->m_DenseClip.m_SampleArraySize);
        EXPECT_TRUE(clip->m_DenseClip.m_SampleArray.IsNull());
        EXPECT_EQ(0u, clip->m_ConstantClip.curveCount);
        EXPECT_TRUE(clip->m_ConstantClip.data.IsNull());
        EXPECT_TRUE(clip->m_Binding.IsNull());

        // A count of zero is a success that leaves the pointer null, so callers can pass empty
        // arrays without a special case.
        EXPECT_TRUE(csmva::AllocateCountedFloats(clip->m_ConstantClip.curveCount, clip->m_ConstantClip.data, 0, m_Chain));
        EXPECT_TRUE(clip->m_ConstantClip.data.IsNull());
        ASSERT_TRUE(csmva::AllocateCountedFloats(clip->m_ConstantClip.curveCount, clip->m_ConstantClip.data, 3, m_Chain));
        EXPECT_EQ(3u, clip->m_ConstantClip.curveCount);
        // The new floats are zeroed, so entries a caller does not fill have a defined value.
        for (std::uint32_t i = 0; i < 3; ++i)
            EXPECT_EQ(0.0f, clip->m_ConstantClip.data[i]);
        // An output for no curves is still an object of its own and has to be destroyed; only its
        // value pointer is null.
        csmva::ClipOutput* none = csmva::CreateClipOutputForCount(0, m_Heap);
        EXPECT_EQ(nullptr, none->m_Values);
        EXPECT_EQ(0u, none->m_Count);
        csmva::DestroyClipOutput(none, m_Heap);
    }

    // ---- clip muscle kernels ----

    // A constant around a clip of constant curves with the given values; no slot mapped.
    csmva::ClipMuscleConstant* MuscleMakeConstant(const std::vector<float>& constants, movara::memory::RuntimeBaseAllocator& allocator)
    {
        // Streamed and dense parts stay empty, so curve i of the clip is simply constants[i].
        SamplingClipParts parts;
        parts.constants = constants;
        return csmva::CreateClipMuscleConstant(SamplingMakeClip(parts, allocator), allocator);
    }

    TEST_F(MovaraClipSamplingTest, ANewConstantHasDefaultSettingsAndAZeroDeltaPerCurve)
    {
        // A clip without curves gives a constant with a null delta array and a count of 0.
        csmva::ClipMuscleConstant* empty = MuscleMakeConstant({}, m_Chain);
        ASSERT_NE(nullptr, empty);
        EXPECT_EQ(0u, empty->m_ValueArrayCount);
        EXPECT_TRUE(empty->m_ValueArrayDelta.IsNull());
        EXPECT_EQ(0u, csmva::GetClipCurveCount(*empty));

        csmva::ClipMuscleConstant* three = MuscleMakeConstant({ 1.0f, 2.0f, 3.0f }, m_Chain);
        EXPECT_EQ(3u, csmva::GetClipCurveCount(*three));
        // There is one delta for each curve. The count is asserted before the entries are read.
        ASSERT_EQ(3u, three->m_ValueArrayCount);
        for (std::uint32_t i = 0; i < 3; ++i)
        {
            EXPECT_EQ(0.0f, three->m_ValueArrayDelta[i].m_Start);
            EXPECT_EQ(0.0f, three->m_ValueArrayDelta[i].m_Stop);
        }
        EXPECT_EQ(0.0f, three->m_StartTime);
        EXPECT_EQ(1.0f, three->m_StopTime);
        EXPECT_FALSE(three->m_LoopTime);
        EXPECT_TRUE(three->m_KeepOriginalPositionY);
        EXPECT_TRUE(three->m_StartAtOrigin);
        // No slot is mapped in a new constant, so none of the three curve groups is present.
        EXPECT_FALSE(csmva::HasMotionCurves(*three) || csmva::HasRootCurves(*three) || csmva::HasHumanCurves(*three));

        // A null clip is accepted: the constant is still created and reports no curves.
        csmva::ClipMuscleConstant* none = csmva::CreateClipMuscleConstant(nullptr, m_Chain);
        ASSERT_NE(nullptr, none);
        EXPECT_EQ(0u, csmva::GetClipCurveCount(*none));
    }

    TEST_F(MovaraClipSamplingTest, CurveGroupsFollowTheSlotsPresent)
    {
        csmva::ClipMuscleConstant* constant = MuscleMakeConstant({ 1.0f }, m_Chain);
        struct Case { int slot; bool motion, root, human; };
        // The slots are the ends of each group: 0 to 6 for the motion, 7 to 13 for the root and 14
        // to 199 for the human curves.
        const Case cases[] = { { 0, true, false, false }, { 6, true, false, false }, { 7, false, true, false }, { 13, false, true, false },
            { 14, false, false, true }, { 199, false, false, true } };
        for (const Case& c : cases)
        {
            // Clears the slot of the previous case first, since one mapped slot is enough to make
            // its group present.
            for (int s = 0; s < csmva::ClipMuscleConstant::kIndexCount; ++s)
                constant->m_IndexArray[s] = -1;
            constant->m_IndexArray[c.slot] = 0;
            EXPECT_EQ(c.motion, csmva::HasMotionCurves(*constant)) << c.slot;
            EXPECT_EQ(c.root, csmva::HasRootCurves(*constant)) << c.slot;
            EXPECT_EQ(c.human, csmva::HasHumanCurves(*constant)) << c.slot;
        }
    }

    TEST_F(MovaraClipSamplingTest, MissingTransformCurvesReadAsIdentityAndALoneRootWIsNormalised)
    {
        csmva::ClipMuscleConstant* constant = MuscleMakeConstant({ 0.25f, 5.0f }, m_Chain);
        const float values[] = { 0.25f, 5.0f };
        // These are the first slots of the motion, the root and the four goals, each seven slots
        // long.
        for (int slot : { 0, 7, 14, 21, 28, 35 })
        {
            const csmath::xform x = csmva::GetClipMuscleX(*constant, values, 2, slot);
            EXPECT_EQ(0.0f, x.t.x);
            EXPECT_EQ(0.0f, x.t.y);
            EXPECT_EQ(0.0f, x.t.z);
            EXPECT_EQ(0.0f, x.q.x);
            EXPECT_EQ(0.0f, x.q.y);
            EXPECT_EQ(0.0f, x.q.z);
            // A missing w reads as 1. If it read as 0 like the other components, the quaternion
            // would have no length.
            EXPECT_EQ(1.0f, x.q.w);
            EXPECT_EQ(1.0f, x.s.x);
        }
        // Only "RootQ.w" (slot 13), a positive 0.25.
        constant->m_IndexArray[13] = 0;
        const csmath::xform root = csmva::GetClipMuscleX(*constant, values, 2, 7);
        EXPECT_EQ(0.0f, root.t.x);
        // The other components are missing and read as 0, so (0, 0, 0, 0.25) is scaled to (0, 0,
        // 0, 1).
        EXPECT_NEAR(1.0f, root.q.w, 1e-6f);
        EXPECT_EQ(0.0f, root.q.x);
        // An index past the values reads as missing.
        constant->m_IndexArray[7] = 2;
        // Valid indices for two values are 0 and 1. Index 2 gives the default 0 instead of a read
        // behind the array.
        EXPECT_EQ(0.0f, csmva::GetClipMuscleX(*constant, values, 2, 7).t.x);
        constant->m_IndexArray[7] = 1;
        EXPECT_EQ(5.0f, csmva::GetClipMuscleX(*constant, values, 2, 7).t.x);
    }

    TEST_F(MovaraClipSamplingTest, TheHumanPoseComesFromItsSlots)
    {
        std::vector<float> values(200);
        // Each value is different, so a pose field filled from the wrong slot shows up.
        for (int i = 0; i < 200; ++i)
            values[size_t(i)] = 0.001f * float(i + 1);
        csmva::ClipMuscleConstant* constant = MuscleMakeConstant(values, m_Chain);
        // Slot s reads curve 199 - s.
        for (int s = 0; s < 200; ++s)
            constant->m_IndexArray[s] = 199 - s;
        csmva::HumanPose pose;
        // Zeroing the whole pose shows which fields are left alone. The cast to void pointer marks
        // the raw write to a class object as intended.
        std::memset(static_cast<void*>(&pose), 0, sizeof(pose));
        // A mark in a field that has no curve: it has to survive the call.
        pose.m_GoalArray[2].m_WeightT = 0.5f;
        csmva::GetClipHumanPose(*constant, values.data(), 200, pose);
        // Follows the reversed mapping by hand: slot 7 reads values[192].
        auto v = [&](int slot) { return values[size_t(199 - slot)]; };
        EXPECT_EQ(v(7), pose.m_RootX.t.x);
        EXPECT_EQ(v(9), pose.m_RootX.t.z);
        EXPECT_EQ(1.0f, pose.m_RootX.s.y);
        // Goal 3 starts at slot 14 + 3 * 7 = 35, so its rotation is in slots 38 to 41. The pose
        // holds it normalised, hence the division by the length.
        const float gl = std::sqrt(v(38) * v(38) + v(39) * v(39) + v(40) * v(40) + v(41) * v(41));
        EXPECT_NEAR(v(41) / gl, pose.m_GoalArray[3].m_X.q.w, 1e-6f);
        EXPECT_EQ(v(28), pose.m_GoalArray[2].m_X.t.x);
        // Goal weights and scale are not written: the mark of 0.5 remains, and the scale below
        // keeps the 0 from the memset.
        EXPECT_EQ(0.5f, pose.m_GoalArray[2].m_WeightT);
        EXPECT_EQ(0.0f, pose.m_GoalArray[2].m_X.s.x);
        // The body muscles take slots 42 to 96, 55 in number. The hands follow with 20 each, the
        // left from 97 and the right from 117 to 136.
        EXPECT_EQ(v(42), pose.m_DoFArray[0]);
        EXPECT_EQ(v(96), pose.m_DoFArray[54]);
        EXPECT_EQ(v(97), pose.m_LeftHandPose.m_DoFArray[0]);
        EXPECT_EQ(v(136), pose.m_RightHandPose.m_DoFArray[19]);
        // Each of the 21 translation entries takes three slots, so entry 20 starts at 137 + 60 =
        // 197 and its z is slot 199, the last one. The w has no slot.
        EXPECT_EQ(v(137), pose.m_TDoFArray[0].x);
        EXPECT_EQ(v(199), pose.m_TDoFArray[20].z);
        EXPECT_EQ(0.0f, pose.m_TDoFArray[20].w);

        // From the deltas: the start members.
        for (std::uint32_t i = 0; i < 200; ++i)
            constant->m_ValueArrayDelta[i] = csmva::ValueDelta{ -values[i], 9.0f };
        // A second pose, cleared in the same way, so nothing from the first can hide a field that
        // was not filled.
        csmva::HumanPose fromDelta;
        std::memset(static_cast<void*>(&fromDelta), 0, sizeof(fromDelta));
        csmva::GetClipHumanPoseFromDelta(*constant, fromDelta);
        EXPECT_EQ(-v(42), fromDelta.m_DoFArray[0]);
        EXPECT_EQ(-v(199), fromDelta.m_TDoFArray[20].z);
        // The stop transform reads the other member of the same deltas, 9 throughout, while the
        // start transform reads the negated values.
        EXPECT_EQ(9.0f, csmva::GetClipMuscleStopX(*constant, 7).t.x);
        EXPECT_EQ(-v(7), csmva::GetClipMuscleStartX(*constant, 7).t.x);
    }

    TEST_F(MovaraClipSamplingTest, ClipTimeWrapsLoopsClampsOthersAndPlaysBackwardFromTheEnd)
    {
        struct Case { bool loop; float time; float offset; float speed; float u; float cycle; };
        // For loops the cycle of -0.25 is 0 and that of -1.25 is -1: it is cut toward zero, while
        // u is still wrapped up to 0.75. A negative speed reads from the end, 1 - 0.25 = 0.75, and
        // -0.0 counts as negative because its sign bit is set.
        const Case cases[] = {
            { true, 2.25f, 0.0f, 1.0f, 0.25f, 2.0f },
            { true, -0.25f, 0.0f, 1.0f, 0.75f, 0.0f },
            { true, -1.25f, 0.0f, 1.0f, 0.75f, -1.0f },
            { false, 1.5f, 0.0f, 1.0f, 1.0f, 0.0f },
            { false, -0.5f, 0.0f, 1.0f, 0.0f, 0.0f },
            { true, 2.25f, 0.0f, -1.0f, 0.75f, 2.0f },
            { false, 0.25f, 0.0f, -0.0f, 0.75f, 0.0f },
            { true, 0.5f, 0.25f, 1.0f, 0.75f, 0.0f },
            // The offset applies to looping clips only.
            { false, 0.5f, 0.25f, 1.0f, 0.5f, 0.0f },
        };
        for (const Case& c : cases)
        {
            // Neither start value is an expected result, so both outputs must really be written.
            float u = -1.0f, cycle = -9.0f;
            const csmva::ClipTime t = csmva::ComputeClipTime(c.loop, u, cycle, c.time < 0.0f, c.time, 1.0f, 3.0f, c.offset, c.speed);
            EXPECT_FLOAT_EQ(c.u, u) << c.time;
            EXPECT_EQ(c.cycle, cycle) << c.time;
            // The clip runs from 1 to 3 seconds, so u = 0.25 means 1 + 2 * 0.25 = 1.5 seconds.
            EXPECT_FLOAT_EQ(1.0f + 2.0f * c.u, t.m_Time) << c.time;
            EXPECT_EQ(2.0f, t.m_Duration);
        }
    }

    // A clip whose motion (or root, from firstSlot 7) moves 2 along z over its second, or turns
    // 90 degrees about y: dense, 2 frames 1 s apart, the rotation's y and w interpolated between
    // the identity and 90 degrees (the heading still turns the whole way).
    csmva::ClipMuscleConstant* MuscleMovingConstant(movara::memory::RuntimeBaseAllocator& allocator, int firstSlot, bool move, bool turn)
    {
        SamplingClipParts parts;
        // Two frames at one sample per second span exactly the default range of a new constant, 0
        // to 1.
        parts.denseFrames = 2;
        parts.denseCurves = 3;
        parts.sampleRate = 1.0f;
        // Each row holds z, then the rotation's y and w. A quaternion stores half the angle, so 90
        // degrees becomes the sine and cosine of 0.7853982, which is 45 degrees.
        parts.samples = { 0.0f, 0.0f, 1.0f, 2.0f, std::sin(0.7853982f), std::cos(0.7853982f) };
        csmva::ClipMuscleConstant* constant = csmva::CreateClipMuscleConstant(SamplingMakeClip(parts, allocator), allocator);
        if (move)
            constant->m_IndexArray[firstSlot + 2] = 0;
        if (turn)
        {
            // Offsets 4 and 6 in a transform are the rotation's y and w. Its x and z stay unmapped
            // and read as 0, so the turn is purely about y.
            constant->m_IndexArray[firstSlot + 4] = 1;
            constant->m_IndexArray[firstSlot + 6] = 2;
        }
        return constant;
    }

    TEST_F(MovaraClipSamplingTest, DeltasHoldTheStartAndStopValuesAndRoots)
    {
        // First slot 7 maps the curves to the root, which the start and stop transforms below are
        // taken from.
        csmva::ClipMuscleConstant* constant = MuscleMovingConstant(m_Chain, 7, true, true);
        ASSERT_TRUE(csmva::InitializeClipMuscleDeltas(*constant, false));
        ASSERT_EQ(3u, constant->m_ValueArrayCount);
        EXPECT_EQ(0.0f, constant->m_ValueArrayDelta[0].m_Start);
        EXPECT_EQ(2.0f, constant->m_ValueArrayDelta[0].m_Stop);
        // Curve 2 is the rotation's w: 1 at the identity and the cosine of 45 degrees at the stop.
        EXPECT_EQ(1.0f, constant->m_ValueArrayDelta[2].m_Start);
        EXPECT_EQ(std::cos(0.7853982f), constant->m_ValueArrayDelta[2].m_Stop);
        EXPECT_EQ(0.0f, constant->m_StartX.t.z);
        EXPECT_EQ(2.0f, constant->m_StopX.t.z);
        EXPECT_NEAR(std::sin(0.7853982f), constant->m_StopX.q.y, 1e-6f);
        EXPECT_EQ(1.0f, constant->m_StartX.q.w);
    }

    TEST_F(MovaraClipSamplingTest, AverageSpeedSumsTheStepsOfTheMotion)
    {
        const float kQuarterTurn = 1.5707964f;
        struct Case { int slot; bool move; bool turn; bool loopXZ; bool mirror; int segments; float speedZ; float angular; };
        // A loop blend of the horizontal position removes the speed along z. Mirroring turns the
        // rotation round. One segment gives the same straight speed as twenty, since the steps add
        // up to the same 2 units.
        const Case cases[] = {
            { 0, true, false, false, false, 20, 2.0f, 0.0f },
            { 0, true, false, true, false, 20, 0.0f, 0.0f },
            { 0, true, false, false, false, 1, 2.0f, 0.0f },
            { 7, true, false, false, false, 20, 2.0f, 0.0f },
            { 0, false, true, false, false, 20, 0.0f, kQuarterTurn },
            { 7, false, true, false, false, 20, 0.0f, kQuarterTurn },
            { 0, false, true, false, true, 20, 0.0f, -kQuarterTurn },
            // No segments: no speed, and no division by zero.
            { 0, true, true, false, false, 0, 0.0f, 0.0f },
            { 0, true, true, false, false, -3, 0.0f, 0.0f },
        };
        for (const Case& c : cases)
        {
            // A new constant for each case, because both initialisations store their results in
            // it.
            csmva::ClipMuscleConstant* constant = MuscleMovingConstant(m_Chain, c.slot, c.move, c.turn);
            constant->m_LoopBlendPositionXZ = c.loopXZ;
            constant->m_Mirror = c.mirror;
            // The deltas are filled before the speed is computed, so the start and stop values are
            // in place when the motion is evaluated.
            ASSERT_TRUE(csmva::InitializeClipMuscleDeltas(*constant, false));
            ASSERT_TRUE(csmva::InitializeClipMuscleAverageSpeed(*constant, c.segments));
            // 2 units over a range of one second give a speed of 2.
            EXPECT_NEAR(c.speedZ, constant->m_AverageSpeed.z, 1e-4f) << c.slot << " " << c.segments;
            EXPECT_EQ(0.0f, constant->m_AverageSpeed.x) << c.slot;
            EXPECT_NEAR(c.angular, constant->m_AverageAngularSpeed, 1e-4f) << c.slot << " " << c.segments;
        }
        // An empty range (start equal to stop) has no speed either.
        csmva::ClipMuscleConstant* still = MuscleMovingConstant(m_Chain, 0, true, true);
        // A range of zero length would otherwise divide by a duration of 0; the result has to be
        // exactly 0.
        still->m_StopTime = still->m_StartTime;
        ASSERT_TRUE(csmva::InitializeClipMuscleAverageSpeed(*still, 20));
        EXPECT_EQ(0.0f, still->m_AverageSpeed.z);
        EXPECT_EQ(0.0f, still->m_AverageAngularSpeed);
    }
} // namespace

namespace
{
    namespace cshmva = movara::animation;
    namespace cshmath = movara::math;

    // Needs no heap, since the clips and constants made here are left in the chained allocator.
    class MovaraClipHumanPoseTest : public ::testing::Test
    {
    protected:
        movara::memory::ChainedAllocator m_Chain{ 4096, kMemAnimation };
    };

    // Curves: 0 the muscle of slot 43, 1 the left foot goal's z (slot 16). Dense, 2 frames 1 s
    // apart: the muscle 0.2 -> 0.6, the foot z 1 -> 3.
    cshmva::ClipMuscleConstant* HumanPoseTestConstant(movara::memory::RuntimeBaseAllocator& allocator)
    {
        cshmva::Clip* clip = cshmva::CreateEmptyClip(allocator);
        clip->m_DenseClip.m_FrameCount = 2;
        clip->m_DenseClip.m_CurveCount = 2;
        clip->m_DenseClip.m_SampleRate = 1.0f;
        // Two frames of two curves make four samples.
        cshmva::AllocateCountedFloats(clip->m_DenseClip.m_SampleArraySize, clip->m_DenseClip.m_SampleArray, 4, allocator);
        const float samples[] = { 0.2f, 1.0f, 0.6f, 3.0f };
        std::copy(samples, samples + 4, clip->m_DenseClip.m_SampleArray.Get());
        cshmva::ClipMuscleConstant* constant = cshmva::CreateClipMuscleConstant(clip, allocator);
        // Slot 42 is the first body muscle, so slot 43 is entry 1 of the pose's muscle array.
        constant->m_IndexArray[43] = 0;
        // The left foot goal starts at slot 14 and its z is the third component, 14 + 2 = 16.
        constant->m_IndexArray[16] = 1;
        return constant;
    }

    TEST_F(MovaraClipHumanPoseTest, HumanDeltasHoldTheStartRelativeToTheStopAndTheFeetAtTheStart)
    {
        cshmva::ClipMuscleConstant* constant = HumanPoseTestConstant(m_Chain);
        ASSERT_TRUE(cshmva::InitializeClipMuscleDeltas(*constant, true));
        // The delta is start minus stop, 0.2 - 0.6 = -0.4, and 1 - 3 = -2 for the foot. Adding all
        // of it to the stop pose gives the start pose.
        EXPECT_NEAR(-0.4f, constant->m_DeltaPose.m_DoFArray[1], 1e-6f);
        EXPECT_NEAR(-2.0f, constant->m_DeltaPose.m_GoalArray[0].m_X.t.z, 1e-6f);
        // The rotation has no curves, so start and stop are both the identity and so is their
        // difference.
        EXPECT_EQ(1.0f, constant->m_DeltaPose.m_GoalArray[0].m_X.q.w);
        // The feet are kept at their start position itself, not relative to the stop. The right
        // foot has no curve and stays at 0.
        EXPECT_EQ(1.0f, constant->m_LeftFootStartX.t.z);
        EXPECT_EQ(0.0f, constant->m_RightFootStartX.t.z);
        // Without the human flag the delta pose stays the default.
        cshmva::ClipMuscleConstant* plain = HumanPoseTestConstant(m_Chain);
        ASSERT_TRUE(cshmva::InitializeClipMuscleDeltas(*plain, false));
        EXPECT_EQ(0.0f, plain->m_DeltaPose.m_DoFArray[1]);
        EXPECT_EQ(0.0f, plain->m_LeftFootStartX.t.z);
    }

    TEST_F(MovaraClipHumanPoseTest, ThePoseBlendsTowardTheStartMirrorsAndFollowsTheRoot)
    {
        cshmva::ClipMuscleConstant* constant = HumanPoseTestConstant(m_Chain);
        ASSERT_TRUE(cshmva::InitializeClipMuscleDeltas(*constant, true));
        cshmva::MotionOutput motion;
        // Clearing comes first so that only the root set below differs from the defaults.
        cshmva::MotionOutputClear(motion);
        // The root 1 along x, turned 90 degrees about y, scale 2.
        motion.m_RootX.t = cshmath::MakeFloat3(1.0f, 0.0f, 0.0f);
        motion.m_RootX.q = cshmath::MakeFloat4(0.0f, std::sqrt(0.5f), 0.0f, std::sqrt(0.5f));
        motion.m_RootX.s = cshmath::MakeFloat3(2.0f, 2.0f, 2.0f);
        // Values at half the clip: muscle 0.4, foot z 2.
        const float values[] = { 0.4f, 2.0f };
        struct Case { bool loopBlend; bool mirror; float muscle; float footZ; };
        const Case cases[] = {
            { false, false, 0.4f, 2.0f },
            // Half of the delta: 0.4 + 0.5 (0.2 - 0.6), 2 + 0.5 (1 - 3).
            { true, false, 0.2f, 1.0f },
            // Mirroring negates this torso muscle.
            { false, true, -0.4f, 2.0f },
        };
        for (const Case& c : cases)
        {
            // Looping is on in every case, so the first two rows differ in the loop blend alone.
            constant->m_LoopTime = true;
            constant->m_LoopBlend = c.loopBlend;
            cshmva::ClipMuscleInput input;
            // The normalised time is the weight of the blend: half of -0.4 is added to the muscle
            // and half of -2 to the foot.
            input.m_Time = 0.5f;
            input.m_Mirror = c.mirror;
            cshmva::HumanPose pose;
            std::memset(static_cast<void*>(&pose), 0, sizeof(pose));
            // Goals keep the scale they had: a pose's default one.
            cshmva::HumanPoseReset(pose);
            cshmva::EvaluateClipHumanPose(*constant, input, values, 2, motion, pose);
            // Entry 1 is the muscle of slot 43. Mirroring changes its sign without moving it to
            // another entry.
            EXPECT_NEAR(c.muscle, pose.m_DoFArray[1], 1e-5f) << c.loopBlend << c.mirror;
            // The root comes from the motion output and not from the curves, and its scale of 2
            // reaches the pose unchanged.
            EXPECT_EQ(2.0f, pose.m_RootX.s.x);
            EXPECT_EQ(1.0f, pose.m_RootX.t.x);
            // The foot goal of this clip is the left one; mirrored it becomes the right one.
            const cshmva::HumanGoal& foot = pose.m_GoalArray[c.mirror ? 1 : 0];
            // root.t + rotate(root.q, (0, 0, z) x 2): z turns into +x.
            EXPECT_NEAR(1.0f + 2.0f * c.footZ, foot.m_X.t.x, 1e-5f) << c.loopBlend << c.mirror;
            // The quarter turn moves all of the foot's z onto x, so nothing is left on z. With z =
            // 2 the x is 1 + 2 * 2 = 5.
            EXPECT_NEAR(0.0f, foot.m_X.t.z, 1e-5f);
            // The goal's own rotation is the identity, so it ends up with the rotation of the
            // root.
            EXPECT_NEAR(std::sqrt(0.5f), foot.m_X.q.y, 1e-6f);
        }
    }
} // namespace
