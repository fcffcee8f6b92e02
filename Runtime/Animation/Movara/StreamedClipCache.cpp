/*
 * Plays cubic curves out of a packed byte stream by keeping one current segment per curve and
 * evaluating it at the requested time. Creation sizes and zeroes the cache; each sample call then
 * applies the frames that have come due and evaluates what they left. The byte offset and last
 * time held in the cache carry the position between calls, so a cache must stay with one clip.
 * Playback and validation both step through the stream by the same bounds check.
 */
#include "Runtime/Animation/Movara/StreamedClipCache.h"
#include "Runtime/Animation/ClipMuscleConstant.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <cmath>
#include <cstring>

namespace movara
{
namespace animation
{
namespace
{
    // Time and key count, 4 bytes each. With 20 bytes per key, a frame of 3 keys takes 8 + 3 * 20
    // = 68 bytes.
    const std::uint32_t kStreamedFrameHeaderSize = 8;
    const std::uint32_t kStreamedKeySize = 20;

    // dataSize counts 4-byte words. It is widened before the multiplication so that a large count
    // cannot wrap, and null data reads as an empty stream.
    std::uint64_t StreamedByteSize(const StreamedClip& clip) { return clip.data.IsNull() ? 0 : std::uint64_t(clip.dataSize) * 4; }

    // The frame at offset: its time and key count, when its header and keys fit the stream.
    bool StreamedFrameAt(const StreamedClip& clip, std::uint64_t offset, float& time, std::uint32_t& keyCount)
    {
        const std::uint64_t size = StreamedByteSize(clip);
        // The header must fit before it is read. Both outputs may already be set when the later
        // key check fails, so callers use them only after a true result.
        if (offset + kStreamedFrameHeaderSize > size)
            return false;
        const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(clip.data.Get());
        std::memcpy(&time, bytes + offset, 4);
        std::memcpy(&keyCount, bytes + offset + 4, 4);
        // The key count comes from the stream, so its product is taken in 64 bits, where even the
        // largest 32-bit count cannot overflow.
        return offset + kStreamedFrameHeaderSize + std::uint64_t(keyCount) * kStreamedKeySize <= size;
    }

    // Overwrites the segment pointer without freeing it, so the cache must not own segments on
    // entry.
    void StreamedAllocate(std::uint32_t count, StreamedKeyCache& cache, memory::RuntimeBaseAllocator& allocator)
    {
        cache.m_Segments = count != 0 ? static_cast<StreamedKeySegment*>(allocator.Allocate(std::uint64_t(count) * sizeof(StreamedKeySegment), 4)) : nullptr;
        // A failed allocation leaves a count of zero, which keeps every later loop away from the
        // null pointer.
        cache.m_CurveCount = cache.m_Segments != nullptr ? count : 0;
        if (cache.m_Segments != nullptr)
            std::memset(cache.m_Segments, 0, size_t(count) * sizeof(StreamedKeySegment));
        // Lower than any finite time, so the first update is never taken for a backward step.
        cache.m_LastTime = -INFINITY;
        cache.m_Offset = 0;
    }

    float StreamedEvaluate(const StreamedKeySegment& s, float time)
    {
        // Horner form, with time relative to the segment's start. For a, b, c, d = 1, 2, 3, 4 and
        // u = 2 it gives 4 + 2 * (3 + 2 * (2 + 2 * 1)) = 26.
        const float u = time - s.m_Time;
        return s.m_D + u * (s.m_C + u * (s.m_B + u * s.m_A));
    }
} // namespace

    void CreateStreamedKeyCache(const StreamedClip& clip, StreamedKeyCache& cache, memory::RuntimeBaseAllocator& allocator)
    {
        StreamedAllocate(clip.curveCount, cache, allocator);
    }

    void CreateStreamedKeyCache(const StreamedKeyCache& other, StreamedKeyCache& cache, memory::RuntimeBaseAllocator& allocator)
    {
        // Only the size is taken over; the new cache starts from the first frame with zeroed
        // segments.
        StreamedAllocate(other.m_CurveCount, cache, allocator);
    }

    void DestroyStreamedKeyCache(StreamedKeyCache& cache, memory::RuntimeBaseAllocator& allocator)
    {
        allocator.Deallocate(cache.m_Segments);
        cache.m_Segments = nullptr;
        cache.m_CurveCount = 0;
    }

    void UpdateStreamedKeyCache(const StreamedClip& clip, StreamedKeyCache& cache, float time)
    {
        // A NaN stored as the last time would make every later comparison false and hide a
        // backward step.
        if (std::isnan(time) || time == cache.m_LastTime)
            return;
        if (time < cache.m_LastTime)
        {
            // Restarted as a fresh cache, segments included, so that times before the first
            // frame read the same after a backward step as in a new cache.
            if (cache.m_Segments != nullptr)
                std::memset(cache.m_Segments, 0, size_t(cache.m_CurveCount) * sizeof(StreamedKeySegment));
            cache.m_LastTime = -INFINITY;
            cache.m_Offset = 0;
        }
        const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(clip.data.Get());
        std::uint64_t offset = cache.m_Offset;
        float frameTime;
        std::uint32_t keyCount;
        // A frame applies at exactly its own time. With frames at 0, 1 and 2, time 1.5 applies the
        // first two and leaves the offset at the third.
        while (StreamedFrameAt(clip, offset, frameTime, keyCount) && time >= frameTime)
        {
            const std::uint8_t* key = bytes + offset + kStreamedFrameHeaderSize;
            for (std::uint32_t k = 0; k < keyCount; ++k, key += kStreamedKeySize)
            {
                std::uint32_t curve;
                std::memcpy(&curve, key, 4);
                if (curve >= cache.m_CurveCount)
                    continue;
                StreamedKeySegment& segment = cache.m_Segments[curve];
                segment.m_Time = frameTime;
                // Fills m_A to m_D in one copy, which relies on their order and adjacency matching
                // the stream.
                std::memcpy(&segment.m_A, key + 4, 16);
            }
            offset += kStreamedFrameHeaderSize + std::uint64_t(keyCount) * kStreamedKeySize;
        }
        cache.m_LastTime = time;
        cache.m_Offset = std::uint32_t(offset);
    }

    void SampleStreamedClip(const StreamedClip& clip, StreamedKeyCache& cache, float* output, float time)
    {
        UpdateStreamedKeyCache(clip, cache, time);
        const StreamedKeySegment* segments = cache.m_Segments;
        const std::uint32_t count = cache.m_CurveCount;
        // The update ignored this time, so the segments are those of the last sample; d is the
        // cubic's value at u = 0.
        if (std::isnan(time))
        {
            for (std::uint32_t i = 0; i < count; ++i)
                output[i] = segments[i].m_D;
            return;
        }
        std::uint32_t i = 0;
        for (; i + 4 <= count; i += 4)
        {
            output[i] = StreamedEvaluate(segments[i], time);
            output[i + 1] = StreamedEvaluate(segments[i + 1], time);
            output[i + 2] = StreamedEvaluate(segments[i + 2], time);
            output[i + 3] = StreamedEvaluate(segments[i + 3], time);
        }
        // Takes the rest after the groups of four: with 6 curves, entries 4 and 5.
        for (; i < count; ++i)
            output[i] = StreamedEvaluate(segments[i], time);
    }

    bool IsStreamedClipValid(const StreamedClip& clip)
    {
        const std::uint64_t size = StreamedByteSize(clip);
        const std::uint8_t* bytes = reinterpret_cast<const std::uint8_t*>(clip.data.Get());
        std::uint64_t offset = 0;
        float previous = -INFINITY;
        // An empty stream passes. Otherwise the last frame must end exactly at the size, as
        // leftover bytes are tested as another frame.
        while (offset < size)
        {
            float frameTime;
            std::uint32_t keyCount;
            if (!StreamedFrameAt(clip, offset, frameTime, keyCount))
            {
                ErrorString(FormatString("The streamed clip's frame at byte %llu does not fit its %llu bytes", (unsigned long long)offset, (unsigned long long)size).c_str());
                return false;
            }
            // Written as a negation so that a NaN time fails too; equal times are allowed.
            if (!(frameTime >= previous))
            {
                ErrorString(FormatString("The streamed clip's frame at byte %llu goes back in time", (unsigned long long)offset).c_str());
                return false;
            }
            for (std::uint32_t k = 0; k < keyCount; ++k)
            {
                std::uint32_t curve;
                std::memcpy(&curve, bytes + offset + kStreamedFrameHeaderSize + std::uint64_t(k) * kStreamedKeySize, 4);
                if (curve >= clip.curveCount)
                {
                    ErrorString(FormatString("The streamed clip's frame at byte %llu has a key of curve %u of %u", (unsigned long long)offset, curve, clip.curveCount).c_str());
                    return false;
                }
            }
            previous = frameTime;
            offset += kStreamedFrameHeaderSize + std::uint64_t(keyCount) * kStreamedKeySize;
        }
        return true;
    }
} // namespace animation
} // namespace movara
