/*
 * Keeps copies of an animator's state over time and hands them back by time. RecordFrame clones
 * both memories, moves the indices on and fills the slot; SeekFrame walks from the start index to
 * the end index and makes the chosen frame current. Prepare comes before recording, since it
 * decides whether m_Frames is a ring or a growing list. The three indices are -1 together while
 * nothing is recorded.
 */
#include "Runtime/Animation/AvatarPlayback.h"

#include "Runtime/Animation/Movara/AvatarRuntime.h"
#include "Runtime/Animation/Movara/ControllerConstant.h"
#include "Runtime/Animation/Movara/StateMachine.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace mva = movara::animation;

mva::AvatarMemory* CopyAvatarMemory(const mva::AvatarMemory& memory, movara::memory::RuntimeBaseAllocator& allocator)
{
    std::uint32_t size = 0;
    return mva::CloneAvatarMemory(memory, allocator, size);
}

AvatarPlayback::AvatarPlayback(MemLabelId label) : m_Frames(label), m_Allocator(label)
{
}

AvatarPlayback::~AvatarPlayback()
{
    Clear();
}

bool AvatarPlayback::Prepare(std::int32_t frameLimit)
{
    Clear();
    if (frameLimit > kMaxFrameLimit)
    {
        ErrorString(FormatString("An animator recorder cannot hold %d frames; the limit is %d", (int)frameLimit, (int)kMaxFrameLimit));
        m_FrameLimit = -1;
        return false;
    }
    // -1 means unprepared; any other limit below 1 records without bound.
    m_FrameLimit = frameLimit >= 1 ? frameLimit : 0;
    if (m_FrameLimit >= 1)
        m_Frames.resize_initialized((size_t)m_FrameLimit, RecordedFrame());
    return true;
}

std::int32_t AvatarPlayback::Next(std::int32_t index) const
{
    // From -1 both forms give 0, so the first record lands in slot 0; with a limit of 3, index 2
    // wraps to 0.
    return m_FrameLimit >= 1 ? (index + 1) % m_FrameLimit : index + 1;
}

void AvatarPlayback::FreeFrame(RecordedFrame& frame)
{
    if (frame.m_AvatarMemory != nullptr)
        m_Allocator.Deallocate(frame.m_AvatarMemory);
    if (frame.m_ControllerMemory != nullptr)
        m_Allocator.Deallocate(frame.m_ControllerMemory);
    frame.m_AvatarMemory = nullptr;
    frame.m_ControllerMemory = nullptr;
}

void AvatarPlayback::RecordFrame(const mva::AvatarMemory& avatarMemory, const mva::ControllerMemory* controllerMemory, float timeStep)
{
    if (m_FrameLimit == -1)
    {
        WarningString("Could not record Animator. Frame allocation has failed.");
        return;
    }
    RecordedFrame frame;
    // Read before m_CurrentIndex moves. The first frame sits at 0 whatever timeStep is, because
    // GetCurrentFrameTime gives -1 while nothing is recorded.
    frame.m_Time = m_StartIndex == -1 ? 0.0f : GetCurrentFrameTime() + timeStep;
    frame.m_AvatarMemory = CopyAvatarMemory(avatarMemory, m_Allocator);
    if (controllerMemory != nullptr)
    {
        std::uint32_t size = 0;
        frame.m_ControllerMemory = mva::CloneControllerMemory(*controllerMemory, m_Allocator, size);
    }
    // With a limit of 3 the fourth record comes back to slot 0, meets the start there and pushes
    // it to 1, the oldest frame left.
    m_CurrentIndex = Next(m_CurrentIndex);
    if (m_StartIndex == m_CurrentIndex || m_StartIndex == -1)
        m_StartIndex = Next(m_StartIndex);
    m_EndIndex = m_CurrentIndex;
    if (m_FrameLimit >= 1)
    {
        // Clear keeps the limit but empties the list, so the ring may need its slots back.
        if (m_Frames.size() != (size_t)m_FrameLimit)
            m_Frames.resize_initialized((size_t)m_FrameLimit, RecordedFrame());
        FreeFrame(m_Frames[(size_t)m_CurrentIndex]);
        m_Frames[(size_t)m_CurrentIndex] = frame;
    }
    else
        m_Frames.push_back(frame);
}

float AvatarPlayback::SeekFrame(float time, mva::AvatarMemory*& avatarMemory, mva::ControllerMemory*& controllerMemory)
{
    if (m_StartIndex == -1 || m_Frames.empty())
        return 0.0f;
    std::int32_t chosen = m_EndIndex;
    // In a full ring the frame after the end is the start again, so a loop that tested first would
    // visit no frame.
    const std::int32_t stop = Next(m_EndIndex);
    std::int32_t index = m_StartIndex;
    do
    {
        // Strictly later: with frames at 0, 0.5 and 1, seeking 0.5 gives the frame at 1, and
        // seeking 1 or more keeps the last.
        if (m_Frames[(size_t)index].m_Time > time)
        {
            chosen = index;
            break;
        }
        index = Next(index);
    } while (index != stop);
    m_CurrentIndex = chosen;
    RecordedFrame& frame = m_Frames[(size_t)chosen];
    // These point at the recorder's own clones and last until the slot is reused or Clear runs.
    avatarMemory = frame.m_AvatarMemory;
    controllerMemory = frame.m_ControllerMemory;
    if (controllerMemory != nullptr)
        for (std::uint32_t m = 0; m < controllerMemory->m_StateMachineCount; ++m)
            if (mva::StateMachineMemory* machine = controllerMemory->m_StateMachineMemory[m].Get())
                machine->m_ResetPlayableGraph = true;
    return frame.m_Time;
}

float AvatarPlayback::GetCurrentFrameTime() const
{
    return m_CurrentIndex != -1 && (size_t)m_CurrentIndex < m_Frames.size() ? m_Frames[(size_t)m_CurrentIndex].m_Time : -1.0f;
}

float AvatarPlayback::GetLastFrameTime() const
{
    return m_CurrentIndex != -1 && m_EndIndex != -1 && (size_t)m_EndIndex < m_Frames.size() ? m_Frames[(size_t)m_EndIndex].m_Time : -1.0f;
}

void AvatarPlayback::Clear()
{
    for (RecordedFrame& frame : m_Frames)
        FreeFrame(frame);
    m_Frames.clear();
    // Indices into the emptied list would lead the next record or seek past its end.
    m_StartIndex = m_EndIndex = m_CurrentIndex = -1;
}
