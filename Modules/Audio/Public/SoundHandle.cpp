#include "Modules/Audio/Public/SoundHandle.h"

#include "Modules/Audio/Public/SoundChannel.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
    SoundManager* s_SoundManager = nullptr;
}

// ---- SoundHandle ----

SoundHandle::Instance::Instance(FMOD::Sound* sound, FMOD_MODE mode)
    : m_Sound(sound), m_Mode(mode), m_WeakData(WeakPtr<Instance>::CreateSharedData(this, kMemAudio))
{
}

SoundHandle::Instance::~Instance()
{
    // Every channel of the sound ends with it; each Stop removes the channel from its list.
    while (SoundChannelInstance* channel = m_Channels.First())
        channel->Stop();
    while (SoundChannelInstance* channel = m_PendingChannels.First())
        channel->Stop();
    m_WeakData->SetTarget(nullptr);
    m_WeakData->Release();
}

SoundHandle::SoundHandle(Instance* instance) : m_Data(instance ? instance->m_WeakData : nullptr)
{
    if (m_Data)
        m_Data->Retain();
}

SoundHandle::SoundHandle(const SoundHandle& other) : m_Data(other.m_Data)
{
    if (m_Data)
        m_Data->Retain();
}

SoundHandle& SoundHandle::operator=(const SoundHandle& other)
{
    if (m_Data != other.m_Data)
    {
        if (other.m_Data)
            other.m_Data->Retain();
        if (m_Data)
            m_Data->Release();
        m_Data = other.m_Data;
    }
    return *this;
}

SoundHandle::~SoundHandle()
{
    if (m_Data)
        m_Data->Release();
}

// ---- SoundManager ----

SoundManager::SoundManager() {}

SoundManager::~SoundManager()
{
    StopAllChannels();
}

void SoundManager::Update()
{
    SOUND_MAIN_THREAD_CHECK();
    for (AudioListNode<SoundChannelInstance>* node = m_Channels.next; node != &m_Channels;)
    {
        AudioListNode<SoundChannelInstance>* next = node->next;
        node->owner->Update();
        node = next;
    }
}

void SoundManager::StopAllChannels()
{
    while (SoundChannelInstance* channel = m_Channels.First())
        channel->Stop();
}

SoundManager* GetSoundManager()
{
    SOUND_MAIN_THREAD_CHECK();
    if (!s_SoundManager)
        s_SoundManager = ZOLVA_NEW(SoundManager, kMemAudio)();
    return s_SoundManager;
}

SoundManager* GetSoundManagerIfExists()
{
    return s_SoundManager;
}

void DestroySoundManager()
{
    if (!s_SoundManager)
        return;
    SoundManager* manager = s_SoundManager;
    s_SoundManager = nullptr;
    ZOLVA_DELETE(manager, kMemAudio);
}
