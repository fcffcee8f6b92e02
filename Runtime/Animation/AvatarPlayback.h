#pragma once

// The animator's frame recorder: while recording, each update stores a copy of the avatar memory
// and of the controller memory with the accumulated time; in playback the animator seeks a time
// and restores those copies. A ring of a fixed number of frames once prepared with a limit of at
// least 1, a growing list with a limit of 0 or less; an unprepared recorder records nothing.

#include "Runtime/Animation/MovaraAllocator.h"
#include "Runtime/Containers/dynamic_array.h"

#include <cstdint>

namespace movara
{
namespace animation
{
    struct AvatarMemory;
    struct ControllerMemory;
}
}

struct RecordedFrame
{
    movara::animation::AvatarMemory* m_AvatarMemory = nullptr;
    movara::animation::ControllerMemory* m_ControllerMemory = nullptr;
    float m_Time = 0.0f;
};

// The avatar memory as one blob from the allocator; null when it cannot be had.
movara::animation::AvatarMemory* CopyAvatarMemory(const movara::animation::AvatarMemory& memory, movara::memory::RuntimeBaseAllocator& allocator);

class AvatarPlayback
{
public:
    // The most frames a ring may hold; a larger limit is refused.
    static constexpr std::int32_t kMaxFrameLimit = 1 << 20;

    explicit AvatarPlayback(MemLabelId label);
    virtual ~AvatarPlayback();
    AvatarPlayback(const AvatarPlayback&) = delete;
    AvatarPlayback& operator=(const AvatarPlayback&) = delete;

    // Empties the recorder and sets its limit (>= 1 a ring of that many frames, else unlimited).
    // False (logged) above kMaxFrameLimit; the recorder then stays unprepared.
    bool Prepare(std::int32_t frameLimit);

    void RecordFrame(const movara::animation::AvatarMemory& avatarMemory, const movara::animation::ControllerMemory* controllerMemory, float timeStep);
    // The chosen frame's time; 0 (outputs untouched) when nothing was recorded.
    float SeekFrame(float time, movara::animation::AvatarMemory*& avatarMemory, movara::animation::ControllerMemory*& controllerMemory);
    float GetCurrentFrameTime() const;
    float GetLastFrameTime() const;
    // Frees every frame's copies and empties the frame list; the limit stays.
    void Clear();

    std::int32_t GetFrameLimit() const { return m_FrameLimit; }
    std::int32_t GetStartIndex() const { return m_StartIndex; }
    std::int32_t GetEndIndex() const { return m_EndIndex; }
    std::int32_t GetCurrentIndex() const { return m_CurrentIndex; }
    const dynamic_array<RecordedFrame>& GetFrames() const { return m_Frames; }

private:
    std::int32_t Next(std::int32_t index) const;
    void FreeFrame(RecordedFrame& frame);

    dynamic_array<RecordedFrame> m_Frames;
    std::int32_t m_FrameLimit = -1;
    std::int32_t m_StartIndex = -1;
    std::int32_t m_EndIndex = -1;
    std::int32_t m_CurrentIndex = -1;
    movara::memory::HeapAllocator m_Allocator;
};
