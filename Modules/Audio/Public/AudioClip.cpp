#include "Modules/Audio/Public/AudioClip.h"

#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialization/TransferUtility.h"

#include <cmath>

ZOLVA_IMPLEMENT_CLASS(SampleClip, 271, kClassNoFlags)
ZOLVA_IMPLEMENT_CLASS(AudioClip, 83, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(AudioClip)
INSTANTIATE_TEMPLATE_TRANSFER(AudioClip)

namespace
{
    const char kAudioClipSourceFile[] = "Modules/Audio/Public/AudioClip";

    bool AudioClipAudioDisabled()
    {
        AudioManager* manager = GetAudioManagerPtr();
        return !manager || manager->IsAudioDisabled();
    }
}

SampleClip::SampleClip(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_WeakData(WeakPtr<SampleClip>::CreateSharedData(this, kMemAudio))
{
}

SampleClip::~SampleClip()
{
    if (m_WeakData)
    {
        m_WeakData->SetTarget(nullptr);
        m_WeakData->Release();
    }
}

void SampleClip::MainThreadCleanup()
{
    m_Sound.Release();
    if (!m_Resource.m_Source.empty())
        if (SoundManager* manager = GetSoundManagerIfExists())
            manager->UnloadClip(this);
    m_ModifiedNode.Unlink();
    if (m_WeakData)
    {
        m_WeakData->SetTarget(nullptr);
        m_WeakData->Release();
        m_WeakData = nullptr;
    }
    Super::MainThreadCleanup();
}

FMOD_MODE SampleClip::GetMode() const
{
    FMOD_MODE mode = (m_CompressionFormat == 4 || m_CompressionFormat == 5 || m_CompressionFormat == 8) ? 0x32u : 0x52u;
    if (m_IsTrackerFormat)
    {
        mode |= 0x4000u;
        if (m_LoadInBackground)
            ErrorString("At present background loading of tracked music files is not supported and will therefore block the system. Consider changing the load type of the AudioClip such that it is loaded when the scene is initialized.");
    }
    else if (m_LoadInBackground)
        mode |= FMOD_NONBLOCKING;
    int loadType = m_LoadType;
    if (m_Channels >= 3)
    {
        if (loadType == kCompressedInMemory && m_CompressionFormat != 0)
            loadType = kStreaming;
    }
    else if (loadType == kStreaming && m_Length < 0.5f) // a length that is not a number keeps the type
        loadType = kCompressedInMemory;
    if (loadType == kStreaming)
        mode |= FMOD_CREATESTREAM;
    else if (loadType == kCompressedInMemory)
        mode |= 0x200u;
    else if (loadType == kDecompressOnLoad)
        mode |= 0x100u;
    return mode;
}

bool SampleClip::IsStreamed() const
{
    const FMOD_MODE mode = GetMode();
    if (m_IsTrackerFormat)
        return (mode & FMOD_CREATESTREAM) != 0 || m_LoadType == kCompressedInMemory;
    return (mode & FMOD_CREATESTREAM) != 0;
}

void SampleClip::LoadSound()
{
    if (AudioClipAudioDisabled() || m_Resource.m_Source.empty())
        return;
    m_Sound = GetSoundManager()->GetHandle(m_Resource, m_SubsoundIndex, GetMode(), IsStreamed() ? SoundHandle::kFlagStreamed : 0u, this, false);
}

bool SampleClip::LoadAudioData()
{
    if (AudioClipAudioDisabled())
        return true;
    LoadSound();
    if (!m_PreloadAudioData)
        GetSoundManager()->RegisterModifiedClip(this);
    return true;
}

bool SampleClip::UnloadAudioData()
{
    if (AudioClipAudioDisabled())
        return true;
    const int state = m_Sound.GetLoadState();
    if (m_Sound.IsValid() && state != SoundHandle::kLoadStateLoaded && state != SoundHandle::kLoadStateFailed)
        WarningStringInstance("Dynamically unloading a sound that hasn't finished loading yet. If you see this message a lot, some scripts may be doing too many dynamic load/unload operations which will negatively affect performance.", GetInstanceID());
    m_Sound.Release();
    SoundManager* manager = GetSoundManager();
    manager->UnloadClip(this);
    if (m_PreloadAudioData)
        manager->RegisterModifiedClip(this);
    return true;
}

int SampleClip::GetLoadState() const
{
    if (AudioClipAudioDisabled())
        return SoundHandle::kLoadStateNone;
    return m_Sound.GetLoadState();
}

SoundChannel SampleClip::CreateChannel(bool paused, uint64_t startTime)
{
    if (AudioClipAudioDisabled())
        return SoundChannel();
    if (!m_Sound.IsValid())
        LoadSound();
    SoundChannel channel = m_Sound.CreateChannel(paused);
    if (startTime != 0 && channel.IsValid())
    {
        FMOD_RESULT result = channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, (unsigned int)(startTime >> 32), (unsigned int)startTime);
        if (result != FMOD_OK)
            ErrorStringFormat("%s(%d) : Error executing %s (%s)", kAudioClipSourceFile, __LINE__,
                              "channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, Zolva_HiWord(startTime), Zolva_LoWord(startTime))", FMOD_ErrorString(result));
    }
    return channel;
}

void SampleClip::ReleaseSoundIfOwn(const SoundHandle& handle)
{
    if (m_Sound.Get() == handle.Get())
        m_Sound.Release();
}

template<class TransferFunction>
void AudioClip::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_LoadType);
    TRANSFER(m_Channels);
    TRANSFER(m_Frequency);
    TRANSFER(m_BitsPerSample);
    TRANSFER(m_Length);
    TRANSFER(m_IsTrackerFormat);
    TRANSFER(m_Ambisonic);
    transfer.Align();
    TRANSFER(m_SubsoundIndex);
    TRANSFER(m_PreloadAudioData);
    TRANSFER(m_LoadInBackground);
    TRANSFER(m_Legacy3D);
    transfer.Align();
    TRANSFER(m_Resource);
    TRANSFER(m_CompressionFormat);
    transfer.Align();
}

void AudioClip::MainThreadCleanup()
{
    ReleasePendingSound();
    Super::MainThreadCleanup();
}

void AudioClip::ReleasePendingSound()
{
    if (m_PendingSound)
        m_PendingSound->release();
    m_PendingSound = nullptr;
    m_PendingSoundTried = false;
}

void AudioClip::AwakeFromLoadThreaded()
{
    ReleasePendingSound();
    if (AudioClipAudioDisabled() || !m_PreloadAudioData || m_LoadType == kStreaming || m_Resource.m_Source.empty())
        return;
    m_PendingSoundTried = true;
    FMOD::Sound* sound = nullptr;
    const FMOD_RESULT result = CreateFMODSoundOfSlice(GetSoundKitSystem(), m_Resource.m_Source.c_str(), GetMode(), (uint32_t)m_Resource.m_Size, (uint32_t)m_Resource.m_Offset, &sound);
    if (result != FMOD_OK)
        ErrorStringFormat("Error: Cannot create FMOD::Sound instance for resource %s, (%s)", m_Resource.m_Source.c_str(), FMOD_ErrorString(result));
    m_PendingSound = sound;
}

void AudioClip::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    const int kDidLoadThreaded = 2;
    if ((mode & kDidLoadThreaded) && m_PendingSoundTried)
    {
        FMOD::Sound* sound = m_PendingSound;
        m_PendingSound = nullptr;
        m_PendingSoundTried = false;
        if (AudioClipAudioDisabled())
        {
            if (sound)
                sound->release();
            return;
        }
        // A sound that failed on the loading thread is not opened again: the clip reports the
        // failure (state 4) as a load on this thread would.
        m_Sound = GetSoundManager()->IntegrateKitSound(sound, m_Resource, GetMode(), IsStreamed() ? SoundHandle::kFlagStreamed : 0u, m_SubsoundIndex, this);
        return;
    }
    ReleasePendingSound();
    if (m_PreloadAudioData && m_LoadType != kStreaming)
        LoadSound();
}
