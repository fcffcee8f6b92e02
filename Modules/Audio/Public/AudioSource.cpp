#include "Modules/Audio/Public/AudioSource.h"

#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

#include <algorithm>
#include <cmath>

ZOLVA_IMPLEMENT_CLASS(AudioSource, 82, kClassNoFlags)

namespace
{
const char* const kAudioSourceFile = "Modules/Audio/Public/AudioSource";
// The audio script classes' entry of AudioSettings.InvokeOnAudioSourcePlay.
const int kAudioSourcePlayNotificationEntry = 7;

void AudioSourceNotifyScripts(AudioSource& source)
{
    void** table = GetAudioScriptingClasses();
    if (table == nullptr || table[kAudioSourcePlayNotificationEntry] == nullptr)
        return;
    Scripting::ZolvaEngine::AudioSettingsProxy::InvokeOnAudioSourcePlay(ScriptingWrapperFor(&source), nullptr);
}

AudioSource::PlayNotification g_AudioSourcePlayNotification = &AudioSourceNotifyScripts;

std::vector<AudioSource*>& AudioSourceActiveList()
{
    static std::vector<AudioSource*> s_Sources;
    return s_Sources;
}

void AudioSourceLeaveActiveList(AudioSource* source)
{
    std::vector<AudioSource*>& list = AudioSourceActiveList();
    list.erase(std::remove(list.begin(), list.end(), source), list.end());
}

bool AudioSourceKitRunning()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && !manager->IsAudioDisabled() && manager->GetFMODSystem() != nullptr;
}

// A key at (t, v): slopes 0, not weighted, both weights 1/3.
void AudioSourceSetKeys(AnimationCurve& curve, std::initializer_list<Keyframe> keys)
{
    curve.Assign(keys.begin(), keys.end());
}

void AudioSourceClampSingleKey(AnimationCurve& curve, float maximum)
{
    if (curve.GetKeyCount() == 1)
    {
        Keyframe key = curve.GetKey(0);
        key.value = std::clamp(key.value, 0.0f, maximum);
        curve.Assign(&key, &key + 1);
    }
}
}

AudioSource::PlayNotification AudioSource::SetPlayNotification(PlayNotification notification)
{
    PlayNotification previous = g_AudioSourcePlayNotification;
    g_AudioSourcePlayNotification = notification;
    return previous;
}

AudioSource::AudioSource(MemLabelId label, ObjectCreationMode mode) : Super(label, mode)
{
    // Until Reset: no rolloff keys, a fully 3D blend, no spread, a full reverb-zone send.
    AudioSourceSetKeys(m_PanLevelCustomCurve, {Keyframe(0.0f, 1.0f)});
    AudioSourceSetKeys(m_SpreadCustomCurve, {Keyframe(0.0f, 0.0f)});
    AudioSourceSetKeys(m_ReverbZoneMixCustomCurve, {Keyframe(0.0f, 1.0f)});
}

const std::vector<AudioSource*>& AudioSource::GetActiveSources()
{
    return AudioSourceActiveList();
}

AudioSource::~AudioSource()
{
    AudioSourceLeaveActiveList(this);
    if (m_Channel.IsValid())
        m_Channel->Stop();
    m_Channel = SoundChannel();
}

void AudioSource::ResetCurves()
{
    AudioSourceSetKeys(m_RolloffCustomCurve, {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 0.0f)});
    AudioSourceSetKeys(m_PanLevelCustomCurve, {Keyframe(0.0f, 0.0f)});
    AudioSourceSetKeys(m_SpreadCustomCurve, {Keyframe(0.0f, 0.0f)});
    AudioSourceSetKeys(m_ReverbZoneMixCustomCurve, {Keyframe(0.0f, 1.0f)});
}

void AudioSource::Reset()
{
    Super::Reset();
    m_PlayOnAwake = true;
    m_Volume = 1.0f;
    m_Pitch = 1.0f;
    m_Loop = m_Mute = m_Spatialize = m_SpatializePostEffects = false;
    m_Priority = 128;
    m_DopplerLevel = 1.0f;
    m_MinDistance = 1.0f;
    m_MaxDistance = 500.0f;
    m_Pan2D = 0.0f;
    m_RolloffMode = 0;
    m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    ResetCurves();
    m_ExtensionProperties.clear();
    m_ExtensionProperties.shrink_to_fit();
}

void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    m_Priority = std::clamp(m_Priority, 0, 256);
    m_Pitch = std::clamp(m_Pitch, -3.0f, 3.0f);
    m_DopplerLevel = std::clamp(m_DopplerLevel, 0.0f, 5.0f);
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    if (m_MaxDistance < m_MinDistance + 0.000001f)
        m_MaxDistance = m_MinDistance + 0.000001f;

    const Keyframe defaults[] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 0.0f)};
    if (m_RolloffCustomCurve.GetKeyCount() == 0)
        m_RolloffCustomCurve.Assign(defaults, defaults + 2);
    if (m_PanLevelCustomCurve.GetKeyCount() == 0)
        AudioSourceSetKeys(m_PanLevelCustomCurve, {Keyframe(0.0f, 0.0f)});
    if (m_SpreadCustomCurve.GetKeyCount() == 0)
        AudioSourceSetKeys(m_SpreadCustomCurve, {Keyframe(0.0f, 0.0f)});
    if (m_ReverbZoneMixCustomCurve.GetKeyCount() == 0)
        AudioSourceSetKeys(m_ReverbZoneMixCustomCurve, {Keyframe(0.0f, 1.0f)});
    AudioSourceClampSingleKey(m_RolloffCustomCurve, 1.0f);
    AudioSourceClampSingleKey(m_PanLevelCustomCurve, 1.0f);
    AudioSourceClampSingleKey(m_SpreadCustomCurve, 1.0f);
    AudioSourceClampSingleKey(m_ReverbZoneMixCustomCurve, 1.1f);

    if (m_NeedsLegacyUpgrade && m_PanLevelCustomCurve.GetKeyCount() == 1)
    {
        AudioClip* clip = GetAudioClip();
        if (clip != nullptr && !clip->m_Legacy3D)
        {
            m_PanLevelCustomCurve.GetKey(0).value = 0.0f;
            if (m_ReverbZoneMixCustomCurve.GetKeyCount() > 0)
                m_ReverbZoneMixCustomCurve.GetKey(0).value = 0.0f;
        }
    }
}

bool AudioSource::KitCall(FMOD_RESULT result, int line, const char* call) const
{
    if (result == FMOD_OK)
        return true;
    ErrorStringFormat("%s(%d) : Error executing %s (%s)", kAudioSourceFile, line, call, FMOD_ErrorString(result));
    return false;
}

AudioClip* AudioSource::GetAudioClip() const
{
    return m_AudioClip;
}

void AudioSource::SetAudioClip(AudioClip* clip)
{
    const InstanceID id = clip != nullptr ? clip->GetInstanceID() : kInstanceIDNone;
    if (id == m_AudioClip.GetInstanceID())
        return;
    Stop();
    m_AudioClip = PPtr<AudioClip>(clip);
}

void AudioSource::SetPitch(float pitch)
{
    if (std::isinf(pitch))
    {
        WarningStringInstance("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    if (std::isnan(pitch))
    {
        WarningStringInstance("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    if (AudioClip* clip = GetAudioClip())
    {
        if (pitch < 0.0f && clip->GetCompressionFormat() != 0 && clip->m_LoadType != 0)
        {
            WarningStringInstance("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only "
                                  "supported for AudioClips which are stored in an uncompressed format or will be "
                                  "decompressed at load time.",
                                  GetInstanceID());
            return;
        }
    }
    if (pitch != m_Pitch)
        m_Pitch = pitch;
    if (m_Channel.IsValid())
    {
        m_Channel->m_Pitch = m_Pitch;
        m_Channel->UpdatePitch();
    }
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (m_Channel.IsValid())
        m_Channel->SetLoop(loop);
}

void AudioSource::InitChannelGroups()
{
    if (!AudioSourceKitRunning())
        return;
    FMOD::System* system = GetAudioManager().GetFMODSystem();
    if (m_DryGroup == nullptr)
        KitCall(system->createChannelGroup("ASrcDryGroup", &m_DryGroup), __LINE__, "createChannelGroup(\"ASrcDryGroup\")");
    if (m_WetGroup == nullptr)
        KitCall(system->createChannelGroup("ASrcWetGroup", &m_WetGroup), __LINE__, "createChannelGroup(\"ASrcWetGroup\")");
    AttachChannelGroups();
}

void AudioSource::AttachChannelGroups()
{
    if (m_DryGroup == nullptr || m_WetGroup == nullptr)
        return;
    AudioManager& manager = GetAudioManager();
    FMOD::ChannelGroup* target = m_BypassListenerEffects ? manager.GetChannelGroup_NoFX_UseVolume() : manager.GetChannelGroup_FX_UseVolume();
    if (target == nullptr)
        return;
    FMOD::ChannelGroup* parentGroup = nullptr;
    KitCall(m_DryGroup->getParentGroup(&parentGroup), __LINE__, "m_dryGroup->getParentGroup(&parentGroup)");
    if (m_BypassEffects)
    {
        if (parentGroup != target)
            KitCall(target->addGroup(m_DryGroup), __LINE__, "newParentGroup->addGroup(m_dryGroup)");
    }
    else if (parentGroup != m_WetGroup)
        KitCall(m_WetGroup->addGroup(m_DryGroup), __LINE__, "m_wetGroup->addGroup(m_dryGroup)");
    parentGroup = nullptr;
    KitCall(m_WetGroup->getParentGroup(&parentGroup), __LINE__, "m_wetGroup->getParentGroup(&parentGroup)");
    if (parentGroup != target)
        KitCall(target->addGroup(m_WetGroup), __LINE__, "newParentGroup->addGroup(m_wetGroup)");
}

void AudioSource::ReleaseChannelGroups()
{
    if (m_DryGroup != nullptr)
        KitCall(m_DryGroup->release(), __LINE__, "m_dryGroup->release()");
    if (m_WetGroup != nullptr)
        KitCall(m_WetGroup->release(), __LINE__, "m_wetGroup->release()");
    m_DryGroup = m_WetGroup = nullptr;
}

void AudioSource::Play(double delay)
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled())
        return;
    if (!IsAddedToManager())
    {
        WarningStringInstance("Can not play a disabled audio source", GetInstanceID());
        return;
    }
    AudioClip* clip = GetAudioClip();
    if (clip != nullptr && clip->m_Ambisonic && m_Spatialize)
        WarningStringInstance("Playing an ambisonic audio clip on a spatialized audio source is not expected. "
                              "Spatialization, distance attenuation, and SetSpatializerFloat script calls may not work as expected.",
                              GetInstanceID());
    InitChannelGroups();
    if (clip != nullptr && clip->GetLoadState() == 0)
        clip->LoadAudioData();

    if (m_Channel.IsValid())
    {
        m_Channel->setChannelGroup(m_DryGroup);
        if (m_Channel->m_Paused)
        {
            // Still waiting to start: the same channel goes on with the current settings.
            SetPitch(m_Pitch);
            SetLoop(m_Loop);
            m_Channel->m_SourceVolume = m_Volume;
            m_Channel->UpdateVolume();
            UpdatePauseState();
            return;
        }
        Stop();
    }

    if (clip != nullptr)
        m_Channel = clip->CreateChannel(true);

    if (m_Channel.IsValid())
    {
        m_Channel->setChannelGroup(m_DryGroup);
        m_Channel->m_SourceVolume = m_Volume;
        m_Channel->UpdateVolume();
        SetPitch(m_Pitch);
        SetLoop(m_Loop);
        m_Channel->setMute(m_Mute);
        m_Channel->setPriority(m_Priority);
        m_Channel->SetPositionPCM(0);
        if (delay != 0.0)
        {
            const uint64_t start = AudioManager::ScheduledStartClock(delay, manager->GetOutputSampleRate(),
                                                                     manager->GetPausedDSPClocks(), manager->GetDSPClock());
            m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, (unsigned int)(start >> 32), (unsigned int)start);
            m_HasScheduledStartDelay = delay < 0.0;
        }
        UpdatePauseState();
    }
    g_AudioSourcePlayNotification(*this);
}

void AudioSource::Stop()
{
    m_PlayOnAwakePending = false;
    m_HasScheduledStartDelay = false;
    if (m_Channel.IsValid())
        m_Channel->Stop();
    m_Channel = SoundChannel();
}

bool AudioSource::IsPlaying() const
{
    if (!m_Channel.IsValid())
        return m_PlayOnAwakePending;
    if (m_Channel->m_Paused)
        return false;
    bool playing = false;
    if (const_cast<SoundChannel&>(m_Channel)->isPlaying(&playing) == FMOD_OK && playing)
        return true;
    return m_Channel->m_PendingNode.IsLinked();
}

void AudioSource::UpdatePauseState()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    const bool paused = manager->IsAudioPaused(false);
    const uint64_t now = manager->GetDSPClock();
    // A flag, not the clock value, says whether a pause is running: a pause can begin at clock 0.
    if (paused && !m_PauseStarted)
    {
        m_PauseStarted = true;
        m_PauseStartDSPClock = now;
    }
    if (!paused && m_PauseStarted)
    {
        if (m_HasScheduledStartDelay && m_Channel.IsValid())
        {
            unsigned int hi = 0, lo = 0;
            m_Channel->getDelay(FMOD_DELAYTYPE_DSPCLOCK_START, &hi, &lo);
            const uint64_t start = ((uint64_t)hi << 32 | lo) + (now - m_PauseStartDSPClock);
            m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, (unsigned int)(start >> 32), (unsigned int)start);
        }
        m_PauseStartDSPClock = 0;
        m_PauseStarted = false;
    }
    if (m_Channel.IsValid())
    {
        m_Channel->m_Paused = paused;
        m_Channel->UpdatePauseState();
    }
}

void AudioSource::AddToManager()
{
    std::vector<AudioSource*>& list = AudioSourceActiveList();
    if (std::find(list.begin(), list.end(), this) == list.end())
        list.push_back(this);
    if (!m_PlayOnAwake || !IsWorldPlaying())
        return;
    if (!AudioListener::GetActiveListeners().empty())
    {
        m_PlayOnAwakePending = false;
        Play(0.0);
        return;
    }
    // Nobody hears it yet: the next audio update plays it; the data loads meanwhile.
    m_PlayOnAwakePending = true;
    if (AudioClip* clip = GetAudioClip())
        clip->LoadAudioData();
}

void AudioSource::RemoveFromManager()
{
    Stop();
    ReleaseChannelGroups();
    AudioSourceLeaveActiveList(this);
}

void AudioSource::Update()
{
    if (m_PlayOnAwakePending)
    {
        m_PlayOnAwakePending = false;
        Play(0.0);
    }
    if (!m_Channel.IsValid())
        m_HasScheduledStartDelay = false;
}

int AudioSource::ReadExtensionName(int index) const
{
    return index >= 0 && index < GetNumExtensionProperties() ? m_ExtensionProperties[index].extensionName : 0;
}

int AudioSource::ReadExtensionPropertyName(int index) const
{
    return index >= 0 && index < GetNumExtensionProperties() ? m_ExtensionProperties[index].propertyName : 0;
}

float AudioSource::ReadExtensionPropertyValue(int index) const
{
    return index >= 0 && index < GetNumExtensionProperties() ? m_ExtensionProperties[index].value : 0.0f;
}

void AudioSource::ClearExtensionProperties(int extensionName)
{
    for (int i = GetNumExtensionProperties() - 1; i >= 0; --i)
    {
        if (m_ExtensionProperties[i].extensionName != extensionName)
            continue;
        m_ExtensionProperties[i] = m_ExtensionProperties.back();
        m_ExtensionProperties.pop_back();
    }
}
