#pragma once

// Sampling of a streamed clip: a forward-only stream of frames, each {f32 time, u32 key count n,
// n keys {u32 curve, f32 a, b, c, d}} giving the cubic segments that start at that time. A cache
// per consumer keeps the active segment of every curve; sampling forward reads only the frames
// passed since the last sample, sampling backward restarts from the first frame.
//
// Every read is bounded by the stream: a frame cut short ends the stream, a key of a curve
// beyond the cache is skipped, and the stream ends where its bytes do even without a final
// frame at +infinity.

#include "Runtime/Animation/MovaraAllocator.h"

#include <cstdint>

namespace movara
{
namespace animation
{
    struct StreamedClip;

    struct StreamedKeySegment
    {
        float m_Time;
        float m_A, m_B, m_C, m_D;
    };

    struct StreamedKeyCache
    {
        StreamedKeySegment* m_Segments = nullptr;
        std::uint32_t m_CurveCount = 0;
        float m_LastTime = -INFINITY;
        // Byte offset of the next unread frame.
        std::uint32_t m_Offset = 0;
    };

    void CreateStreamedKeyCache(const StreamedClip& clip, StreamedKeyCache& cache, memory::RuntimeBaseAllocator& allocator);
    // Sized by another cache's curve count.
    void CreateStreamedKeyCache(const StreamedKeyCache& other, StreamedKeyCache& cache, memory::RuntimeBaseAllocator& allocator);
    void DestroyStreamedKeyCache(StreamedKeyCache& cache, memory::RuntimeBaseAllocator& allocator);

    // Applies the frames up to time t (a NaN time changes nothing).
    void UpdateStreamedKeyCache(const StreamedClip& clip, StreamedKeyCache& cache, float time);
    // Updates the cache, then evaluates every curve's segment at t into output (cache curve
    // count entries). A NaN time gives each segment's start value.
    void SampleStreamedClip(const StreamedClip& clip, StreamedKeyCache& cache, float* output, float time);

    // Whether the stream's frames fit its bytes, name curves inside the clip and run forward in
    // time; the first fault is logged. For checking a clip once when it loads.
    bool IsStreamedClipValid(const StreamedClip& clip);
} // namespace animation
} // namespace movara
