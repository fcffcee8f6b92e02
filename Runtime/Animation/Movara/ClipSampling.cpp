/*
 * Samples a clip into a flat array of floats and manages the memory this needs. The array holds
 * the streamed curves first, then the dense ones, then the constants, and curve indices count in
 * that order. A ClipMemory, made for the clip, carries the streamed key cache from one
 * EvaluateClip call to the next, while a ClipOutput receives the values; both go back to an
 * allocator through their destroy functions. EvaluateClip fits its writes to the sizes stored in
 * these two objects, and IsClipMuscleConstantValid checks the counts and indices of a constant.
 */
#include "Runtime/Animation/Movara/ClipSampling.h"
#include "Runtime/Animation/Movara/ValueArrayOperations.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace movara
{
namespace animation
{
namespace
{
    // Shared by the three ways to make a ClipMemory. constantCount is stored as the upper limit on
    // the constants EvaluateClip copies; the constants themselves stay in the clip.
    ClipMemory* ClipSamplingNewMemory(std::uint32_t streamedCount, std::uint32_t constantCount, memory::RuntimeBaseAllocator& allocator)
    {
        void* memory = allocator.Allocate(sizeof(ClipMemory), alignof(ClipMemory));
        if (memory == nullptr)
            return nullptr;
        ClipMemory* clipMemory = new(memory) ClipMemory();
        // Serves only to pass the curve count; the cache that is kept is built in clipMemory.
        StreamedKeyCache sizing;
        sizing.m_CurveCount = streamedCount;
        CreateStreamedKeyCache(sizing, clipMemory->m_StreamedCache, allocator);
        clipMemory->m_ConstantValueCount = constantCount;
        return clipMemory;
    }

    ClipOutput* ClipSamplingNewOutput(std::uint64_t count, memory::RuntimeBaseAllocator& allocator)
    {
        // The count arrives in 64 bits because the sum of a clip's three curve counts can exceed
        // the 32 bits of m_Count.
        if (count > 0xFFFFFFFFull)
        {
            ErrorString(FormatString("A clip output of %llu values is too large", (unsigned long long)count).c_str());
            return nullptr;
        }
        void* memory = allocator.Allocate(sizeof(ClipOutput), alignof(ClipOutput));
        if (memory == nullptr)
            return nullptr;
        ClipOutput* output = new(memory) ClipOutput();
        if (count != 0)
        {
            output->m_Values = static_cast<float*>(allocator.Allocate(count * sizeof(float), 4));
            // m_Count is set only once the array exists. When that allocation fails the output is
            // still returned, with null values, which EvaluateClip treats as no room.
            if (output->m_Values != nullptr)
            {
                std::memset(output->m_Values, 0, size_t(count) * sizeof(float));
                output->m_Count = std::uint32_t(count);
            }
        }
        return output;
    }
    // The value group of a type the value operations read (bools and triggers share one), or -1
    // for a type they pass over.
    int ClipSamplingValueGroup(std::uint32_t type)
    {
        switch (type)
        {
            case kPositionType: return 0;
            case kQuaternionType: return 1;
            case kScaleType: return 2;
            case kFloatType: return 3;
            case kIntType: return 4;
            case kBoolType:
            case kTriggerType: return 5;
            default: return -1;
        }
    }

    // Each value's index within the values of its type.
    bool ClipSamplingBindingIndicesFit(const ValueArrayConstant& binding)
    {
        const ValueConstant* values = binding.m_ValueArray.Get();
        if (values == nullptr)
            return true;
        // Counting has to finish before any index is checked, since a value may refer past those
        // seen so far: two floats with indices 1 and 0 fit, while an index of 2 does not. One bool
        // and one trigger together allow indices 0 and 1.
        std::uint32_t counts[6] = { 0, 0, 0, 0, 0, 0 };
        for (std::uint32_t i = 0; i < binding.m_Count; ++i)
            if (const int group = ClipSamplingValueGroup(values[i].m_Type); group >= 0)
                ++counts[group];
        for (std::uint32_t i = 0; i < binding.m_Count; ++i)
        {
            const int group = ClipSamplingValueGroup(values[i].m_Type);
            if (group >= 0 && values[i].m_Index >= counts[group])
            {
                ErrorString(FormatString("Value %u has index %u among %u values of its type", i, values[i].m_Index, counts[group]).c_str());
                return false;
            }
        }
        return true;
    }
} // namespace

    std::uint64_t GetClipTotalCurveCount(const Clip& clip)
    {
        // Widening the first operand makes both additions 64 bit, so large counts cannot wrap.
        return std::uint64_t(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount + clip.m_ConstantClip.curveCount;
    }

    ClipMemory* CreateClipMemory(const Clip& clip, memory::RuntimeBaseAllocator& allocator)
    {
        return ClipSamplingNewMemory(clip.m_StreamedClip.curveCount, clip.m_ConstantClip.curveCount, allocator);
    }

    ClipMemory* CreateClipMemoryForCount(const Clip& clip, std::uint32_t totalValueCount, memory::RuntimeBaseAllocator& allocator)
    {
        // Streamed and dense curves come first, and only what is left of totalValueCount goes to
        // constants. With 10 streamed and 5 dense curves, a total of 18 leaves 3 constants; a
        // total of 12 leaves 0, where a plain subtraction would wrap. The key cache is sized for
        // all streamed curves either way.
        const std::uint64_t sampled = std::uint64_t(clip.m_StreamedClip.curveCount) + clip.m_DenseClip.m_CurveCount;
        const std::uint64_t constants = totalValueCount > sampled ? totalValueCount - sampled : 0;
        return ClipSamplingNewMemory(clip.m_StreamedClip.curveCount, std::uint32_t(std::min<std::uint64_t>(constants, clip.m_ConstantClip.curveCount)), allocator);
    }

    ClipMemory* CopyClipMemory(const ClipMemory& source, memory::RuntimeBaseAllocator& allocator)
    {
        // Only the two sizes are taken from the source. The new key cache is created afresh and
        // none of the source's cached keys are carried over.
        return ClipSamplingNewMemory(source.m_StreamedCache.m_CurveCount, source.m_ConstantValueCount, allocator);
    }

    void DestroyClipMemory(ClipMemory* clipMemory, memory::RuntimeBaseAllocator& allocator)
    {
        if (clipMemory == nullptr)
            return;
        // The cache's own storage goes first, while the struct that refers to it is still alive.
        // The object was built with placement new, so its destructor has to be called by hand.
        DestroyStreamedKeyCache(clipMemory->m_StreamedCache, allocator);
        clipMemory->~ClipMemory();
        allocator.Deallocate(clipMemory);
    }

    ClipOutput* CreateClipOutput(const Clip& clip, memory::RuntimeBaseAllocator& allocator)
    {
        return ClipSamplingNewOutput(GetClipTotalCurveCount(clip), allocator);
    }

    ClipOutput* CreateClipOutputForCount(std::uint32_t count, memory::RuntimeBaseAllocator& allocator)
    {
        return ClipSamplingNewOutput(count, allocator);
    }

    void DestroyClipOutput(ClipOutput* output, memory::RuntimeBaseAllocator& allocator)
    {
        if (output == nullptr)
            return;
        // The values are a separate allocation whose pointer lives in the output, so they are
        // released before it.
        allocator.Deallocate(output->m_Values);
        output->~ClipOutput();
        allocator.Deallocate(output);
    }

    Clip* CreateEmptyClip(memory::RuntimeBaseAllocator& allocator)
    {
        void* memory = allocator.Allocate(sizeof(Clip), 8);
        if (memory == nullptr)
            return nullptr;
        // Every count 0; an offset of 0 is a null offset pointer.
        std::memset(memory, 0, sizeof(Clip));
        return static_cast<Clip*>(memory);
    }

    bool AllocateCountedFloats(std::uint32_t& countField, OffsetPtr<float>& arrayField, std::uint32_t count, memory::RuntimeBaseAllocator& allocator)
    {
        // Both fields are reset first, so after a failure they read as an empty array. Whatever
        // arrayField pointed to is not freed here, so the fields must not own an array when this
        // is called. A count of 0 succeeds without allocating.
        countField = 0;
        arrayField.Set(nullptr);
        if (count == 0)
            return true;
        float* values = static_cast<float*>(allocator.Allocate(std::uint64_t(count) * sizeof(float), 4));
        if (values == nullptr)
            return false;
        std::memset(values, 0, size_t(count) * sizeof(float));
        arrayField.Set(values);
        countField = count;
        return true;
    }

    void SampleDenseClip(const DenseClip& dense, float time, float* output)
    {
        const std::uint32_t curves = dense.m_CurveCount;
        if (curves == 0)
            return;
        const float* samples = dense.m_SampleArray.Get();
        // The product is taken in 64 bits so that a large frame count cannot wrap and pass the
        // size test. The caller's output still gets a value for each curve.
        if (dense.m_FrameCount < 1 || samples == nullptr || std::uint64_t(dense.m_FrameCount) * curves > dense.m_SampleArraySize)
        {
            // Not a dense clip the builder or the loader would let through: nothing to read.
            std::fill(output, output + curves, 0.0f);
            return;
        }
        const std::int32_t last = dense.m_FrameCount - 1;
        float frame = (time - dense.m_BeginTime) * dense.m_SampleRate;
        // Beyond one frame outside the range both samples are an end frame's; clamping first
        // keeps the integer conversion defined for any time, NaN reading frame 0.
        if (!(frame > -2.0f))
            frame = -2.0f;
        else if (frame > float(last) + 1.0f)
            frame = float(last) + 1.0f;
        // The integer part picks the frame and the rest is the blend weight: at 30 samples per
        // second, 0.11 seconds after the begin time is frame 3.3, so i is 3 and u about 0.3.
        const std::int32_t i = std::int32_t(frame);
        const float u = frame - float(i);
        const std::int32_t f0 = std::clamp(i, 0, last);
        const std::int32_t f1 = std::clamp(i + 1, 0, last);
        // Samples are stored frame by frame, with all curves of a frame side by side. For 5
        // curves, frame 3 starts at sample 15 and frame 4 at 20. The index is 64 bit for the same
        // reason as above.
        const float* s0 = samples + std::uint64_t(f0) * curves;
        const float* s1 = samples + std::uint64_t(f1) * curves;
        for (std::uint32_t c = 0; c < curves; ++c)
            output[c] = s0[c] + u * (s1[c] - s0[c]);
    }

    void EvaluateClip(const Clip& clip, float time, ClipMemory& clipMemory, ClipOutput& output)
    {
        float* values = output.m_Values;
        // Room left in the output, counted down as each part is written; without a value array
        // there is none.
        std::uint64_t left = values != nullptr ? output.m_Count : 0;
        const std::uint32_t streamed = clip.m_StreamedClip.curveCount;
        if (streamed != 0)
        {
            StreamedKeyCache& cache = clipMemory.m_StreamedCache;
            // The test uses the cache's count, which can differ from the clip's, because the cache
            // is what gets sampled into values.
            if (cache.m_CurveCount <= left)
            {
                SampleStreamedClip(clip.m_StreamedClip, cache, values, time);
            }
            else
            {
                // Too little room for the streamed values: the cache still moves on to this time,
                // but nothing is written, and with left at 0 the dense and constant parts write
                // nothing either.
                UpdateStreamedKeyCache(clip.m_StreamedClip, cache, time);
                left = 0;
            }
            // The entries of the streamed curves, whether or not the cache covered them all.
            const std::uint64_t used = std::min<std::uint64_t>(streamed, left);
            values += used;
            left -= used;
        }
        const std::uint32_t dense = clip.m_DenseClip.m_CurveCount;
        if (dense != 0)
        {
            // Dense curves are written all or not at all. The constants lie behind them in the
            // array, so they are given up too.
            if (dense > left)
                return;
            SampleDenseClip(clip.m_DenseClip, time, values);
            values += dense;
            left -= dense;
        }
        // Unlike the dense part, constants may be cut short: the smallest of the memory's limit,
        // the clip's count and the remaining room decides. With a limit of 3, 8 in the clip and
        // room for 5, the first 3 are copied.
        const std::uint64_t constants = std::min<std::uint64_t>({ clipMemory.m_ConstantValueCount, clip.m_ConstantClip.curveCount, left });
        if (constants != 0 && !clip.m_ConstantClip.data.IsNull())
            std::memcpy(values, clip.m_ConstantClip.data.Get(), size_t(constants) * sizeof(float));
    }

    bool IsClipMuscleConstantValid(const ClipMuscleConstant& constant)
    {
        const Clip* clip = constant.m_Clip.Get();
        // A null clip counts 0 curves, so the constant is then valid only if all its slots hold
        // -1.
        const std::uint64_t curves = clip != nullptr ? GetClipTotalCurveCount(*clip) : 0;
        if (clip != nullptr)
        {
            if (!IsStreamedClipValid(clip->m_StreamedClip))
                return false;
            const DenseClip& dense = clip->m_DenseClip;
            // The same size rule SampleDenseClip applies, so a constant that breaks it is rejected
            // here instead of being sampled as zeros.
            if (dense.m_CurveCount != 0 && (dense.m_FrameCount < 1 || std::uint64_t(dense.m_FrameCount) * dense.m_CurveCount > dense.m_SampleArraySize))
            {
                ErrorString(FormatString("The dense clip's %u samples do not hold %d frames of %u curves", dense.m_SampleArraySize, dense.m_FrameCount, dense.m_CurveCount).c_str());
                return false;
            }
            if (clip->m_ConstantClip.curveCount != 0 && clip->m_ConstantClip.data.IsNull())
            {
                ErrorString(FormatString("The constant clip's %u values are missing", clip->m_ConstantClip.curveCount).c_str());
                return false;
            }
            // The binding is optional; its indices are checked only when there is one.
            if (const ValueArrayConstant* binding = clip->m_Binding.Get())
            {
                if (!ClipSamplingBindingIndicesFit(*binding))
                    return false;
            }
        }
        for (int slot = 0; slot < ClipMuscleConstant::kIndexCount; ++slot)
        {
            const std::int32_t index = constant.m_IndexArray[slot];
            // -1 marks a slot without a curve. The sign is tested before the cast, as a negative
            // index would turn into a huge unsigned one. With 20 curves, -1 to 19 pass and 20
            // fails.
            if (index < -1 || (index >= 0 && std::uint64_t(index) >= curves))
            {
                ErrorString(FormatString("The clip muscle index of slot %d is %d, the clip has %llu curves", slot, index, (unsigned long long)curves).c_str());
                return false;
            }
        }
        return true;
    }
} // namespace animation
} // namespace movara
