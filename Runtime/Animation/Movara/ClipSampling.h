#pragma once

// Sampling a Movara clip: one float per curve into a flat output, streamed curves first, then
// dense, then constant. A ClipMemory is the per-evaluation state (the streamed key cache and how
// many constants to copy); a ClipOutput is the array the values go to.

#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Animation/Movara/StreamedClipCache.h"

#include <cstdint>

namespace movara
{
namespace animation
{
    struct alignas(8) ClipMemory
    {
        // Segments, streamed curve count, cache time (-infinity when new) and cursor.
        StreamedKeyCache m_StreamedCache;
        // How many constant values sampling copies.
        std::uint32_t m_ConstantValueCount = 0;
    };

    struct ClipOutput
    {
        float* m_Values = nullptr;
        // Entries of m_Values; sampling never writes past it.
        std::uint32_t m_Count = 0;
    };

    // Streamed + dense + constant curve counts.
    std::uint64_t GetClipTotalCurveCount(const Clip& clip);

    // Null when the allocator has no memory.
    ClipMemory* CreateClipMemory(const Clip& clip, memory::RuntimeBaseAllocator& allocator);
    // Copies only the constants a binding of totalValueCount values reads (none when the total
    // does not reach past the streamed and dense curves).
    ClipMemory* CreateClipMemoryForCount(const Clip& clip, std::uint32_t totalValueCount, memory::RuntimeBaseAllocator& allocator);
    // Same constant count, a fresh zeroed cache of the same size; the cache contents stay behind.
    ClipMemory* CopyClipMemory(const ClipMemory& source, memory::RuntimeBaseAllocator& allocator);
    void DestroyClipMemory(ClipMemory* clipMemory, memory::RuntimeBaseAllocator& allocator);

    ClipOutput* CreateClipOutput(const Clip& clip, memory::RuntimeBaseAllocator& allocator);
    ClipOutput* CreateClipOutputForCount(std::uint32_t count, memory::RuntimeBaseAllocator& allocator);
    void DestroyClipOutput(ClipOutput* output, memory::RuntimeBaseAllocator& allocator);

    // A Clip with every count 0 and every offset pointer null, for the builder to fill.
    Clip* CreateEmptyClip(memory::RuntimeBaseAllocator& allocator);
    // count zeroed floats (alignment 4) into array, or null for 0; false when memory ran out
    // (count then reads 0).
    bool AllocateCountedFloats(std::uint32_t& countField, OffsetPtr<float>& arrayField, std::uint32_t count, memory::RuntimeBaseAllocator& allocator);

    // The dense part's values at time into output (m_CurveCount entries): linear between the
    // two frames around the time, the end frames' values outside (one frame of extrapolation
    // before the begin time).
    void SampleDenseClip(const DenseClip& dense, float time, float* output);

    // Fills the output: streamed entries (advancing the memory's cache), dense entries, then the
    // memory's constant count of constants. Nothing is written past the output's count.
    void EvaluateClip(const Clip& clip, float time, ClipMemory& clipMemory, ClipOutput& output);

    // What the evaluation relies on in a loaded constant: a well-formed stream, dense samples for
    // every frame, binding value indices within their type and clip muscle indices that name a
    // curve of the clip. The first fault is logged.
    bool IsClipMuscleConstantValid(const ClipMuscleConstant& constant);
} // namespace animation
} // namespace movara
