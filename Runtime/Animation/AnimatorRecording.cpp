// The Animator's side of frame recording and playback: the per-frame delta time exchanged with
// the recorder, recording each frame's memories, seeking a recorded time and making the avatar
// memory one block of its own so a recorded copy can be written over it.

#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Movara/AvatarRuntime.h"
#include "Runtime/Animation/Movara/StateMachine.h"
#include "Runtime/Memory/MemoryManager.h"

namespace mva = movara::animation;

void Animator::SetDeltaTime(float dt)
{
    mva::AvatarInput* input = static_cast<mva::AvatarInput*>(m_AvatarData.m_AvatarInput);
    if (m_RecorderMode == kRecorderRecord && m_Speed < 0.0f)
        PlaybackSeek(m_Playback.GetCurrentFrameTime() + dt);
    else if (input != nullptr)
        input->m_DeltaTime = dt;
    if (IsPlayingBack())
    {
        if (input != nullptr)
            input->m_DeltaTime = m_RecorderDeltaTime;
        m_RecorderDeltaTime = 0.0f;
    }
    if (input != nullptr)
        input->m_LinearVelocityBlending = m_LinearVelocityBlending ? 1 : 0;
}

void Animator::ReplayController(float dt)
{
    if (m_ControllerPlayable == nullptr || !m_ControllerPlayable->IsValid())
        return;
    mva::ControllerMemory* memory = m_ControllerPlayable->GetMemory().m_ControllerMemory;
    if (memory->m_FirstEval == 0 && (dt != 0.0f || !GetEnabled()))
        memory->m_FirstEval = 1;
    m_ControllerPlayable->PrepareControllerFrame(dt, m_ControllerPlayable, true);
}

void Animator::RecordFrame(float dt)
{
    if (m_Controller.IsNull() || m_ControllerPlayable == nullptr || m_RecorderMode != kRecorderRecord || !(m_Speed >= 0.0f))
        return;
    const mva::AvatarMemory* avatarMemory = static_cast<const mva::AvatarMemory*>(m_AvatarData.m_AvatarMemory);
    if (avatarMemory == nullptr)
        return;
    const mva::ControllerMemory* controllerMemory = m_ControllerPlayable->IsValid() ? m_ControllerPlayable->GetMemory().m_ControllerMemory : nullptr;
    m_Playback.RecordFrame(*avatarMemory, controllerMemory, m_Speed * dt);
}

void Animator::DetachMemories()
{
    if (m_Controller.IsNull() || m_ControllerPlayable == nullptr)
        return;
    mva::AvatarMemory* current = static_cast<mva::AvatarMemory*>(m_AvatarData.m_AvatarMemory);
    if (current != nullptr && m_AvatarExternalMemorySize == 0)
    {
        std::uint32_t size = 0;
        mva::AvatarMemory* block = mva::CloneAvatarMemory(*current, m_ClipSetAllocator, size);
        // Without memory for the copy the avatar memory stays as it is and a seek writes a
        // new block instead.
        if (block != nullptr)
        {
            mva::DestroyAvatarMemory(current, m_ClipSetAllocator);
            m_AvatarData.m_AvatarMemory = block;
            m_AvatarExternalMemorySize = size;
        }
    }
    if (m_ControllerPlayable->IsValid())
        m_ControllerPlayable->PackMemory();
}

void Animator::PlaybackSeek(float t)
{
    mva::AvatarMemory* recordedAvatar = nullptr;
    mva::ControllerMemory* recordedController = nullptr;
    const float frameTime = m_Playback.SeekFrame(t, recordedAvatar, recordedController);
    if (recordedAvatar == nullptr)
    {
        m_RecorderDeltaTime = 0.0f;
        m_RecorderTime = 0.0f;
        return;
    }
    DetachMemories();
    m_RecorderTime = t;

    void* block = m_AvatarData.m_AvatarMemory;
    std::uint32_t size = 0;
    mva::AvatarMemory* restored = nullptr;
    if (block != nullptr && m_AvatarExternalMemorySize != 0)
    {
        movara::memory::InPlaceAllocator inPlace(block, m_AvatarExternalMemorySize);
        restored = mva::CloneAvatarMemory(*recordedAvatar, inPlace, size);
    }
    if (restored == nullptr)
    {
        // The copy does not fit the block it replaces: a fresh block of the copy's own size (the
        // old external size is what just failed, so it is not asked for again).
        if (block != nullptr)
        {
            if (m_AvatarExternalMemorySize != 0)
                m_ClipSetAllocator.Deallocate(block);
            else
                mva::DestroyAvatarMemory(static_cast<mva::AvatarMemory*>(block), m_ClipSetAllocator);
        }
        m_AvatarData.m_AvatarMemory = nullptr;
        m_AvatarExternalMemorySize = 0;
        restored = mva::CloneAvatarMemory(*recordedAvatar, m_ClipSetAllocator, size);
        if (restored == nullptr)
        {
            m_RecorderDeltaTime = 0.0f;
            m_RecorderTime = 0.0f;
            return;
        }
    }
    m_AvatarData.m_AvatarMemory = restored;
    m_AvatarExternalMemorySize = size;
    m_RecorderDeltaTime = t - frameTime;
    if (recordedController != nullptr && m_ControllerPlayable != nullptr && m_ControllerPlayable->IsValid())
        m_ControllerPlayable->RestoreMemory(*recordedController);
}
