/*
 * Plays a clip, or a script filter of the game object, on a sound channel and keeps it in step
 * with the source's settings and position. Play builds the channel groups, makes a paused channel
 * and puts the source on the manager's waiting list. UpdateFrame fills a cache from the transform,
 * the listener and the curves, and ApplyToInstance sends the channel what it does not hold yet.
 * Stop lets the channel go before the filters are unchained. RemoveFromManager and
 * ReleaseKitObjects also give up the spatializer, the ambisonic record and the channel groups.
 */
#include "Modules/Audio/Public/AudioSource.h"

#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioEffectPlugins.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AnimationCurveTransfer.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Scripting/ModuleScriptingClasses.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <immintrin.h>
#include <limits>
#include <optional>

ZOLVA_IMPLEMENT_CLASS(AudioSource, 82, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(AudioSource)
INSTANTIATE_TEMPLATE_TRANSFER(AudioSource)

namespace
{
const char* const kAudioSourceFile = "Modules/Audio/Public/AudioSource";
// The audio script classes' entry of AudioSettings.InvokeOnAudioSourcePlay.
const int kAudioSourcePlayNotificationEntry = 7;

// The notification used unless SetPlayNotification replaces it. When the class table or its entry
// is null there is no script method to call, and the play goes on unannounced.
void AudioSourceNotifyScripts(AudioSource& source)
{
    void** table = GetAudioScriptingClasses();
    if (table == nullptr || table[kAudioSourcePlayNotificationEntry] == nullptr)
        return;
    Scripting::ZolvaEngine::AudioSettingsProxy::InvokeOnAudioSourcePlay(ScriptingWrapperFor(&source), nullptr);
}

AudioSource::PlayNotification g_AudioSourcePlayNotification = &AudioSourceNotifyScripts;

void AudioSourceLeaveManagerLists(AudioSource* source)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioSource(source);
}

void AudioSourceLeaveWaitingList(AudioSource* source)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->UnscheduleSource(source);
}

// InitChannelGroups and PlayCustomFilter ask this first and then use the manager and its kit
// system without a null test. ReleaseSpatializer asks it because a DSP can only be released while
// its system exists.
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

// A curve with a single key has the same value at every distance, so limiting that key limits the
// curve. Curves with more keys are left as they are; their results are limited where they are
// evaluated.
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

// Returns the previous function so that a caller can put it back. Play calls the stored one
// without a test, so it must not be null.
AudioSource::PlayNotification AudioSource::SetPlayNotification(PlayNotification notification)
{
    PlayNotification previous = g_AudioSourcePlayNotification;
    g_AudioSourcePlayNotification = notification;
    return previous;
}

AudioSource::AudioSource(MemLabelId label, ObjectCreationMode mode) : Super(label, mode), m_AmbisonicParameters(kMemAudio)
{
    std::memset(&m_Cache, 0, sizeof(m_Cache));
    // Until Reset: no rolloff keys, a fully 3D blend, no spread, a full reverb-zone send.
    AudioSourceSetKeys(m_PanLevelCustomCurve, {Keyframe(0.0f, 1.0f)});
    AudioSourceSetKeys(m_SpreadCustomCurve, {Keyframe(0.0f, 0.0f)});
    AudioSourceSetKeys(m_ReverbZoneMixCustomCurve, {Keyframe(0.0f, 1.0f)});
}

void AudioSource::InitializeClass()
{
    REGISTER_MESSAGE_VOID(AudioSource, kOnDidAddComponent, OnAddComponent);
}

void AudioSource::OnAddComponent()
{
    // An idle source keeps no filters (its next Play chains them); a playing one hears the new
    // one from the next block.
    if (!m_Channel.IsEmpty() && m_Channel.IsValid())
        UpdateFilterChain();
}

const std::vector<AudioSource*>& AudioSource::GetActiveSources()
{
    // Gives callers a valid reference to an empty list when there is no manager, so they can loop
    // without a special case.
    static const std::vector<AudioSource*> s_None;
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetPlayingSources() : s_None;
}

AudioSource::~AudioSource()
{
    // The destructor may run on the deletion thread: a source destroyed through the engine let go
    // of all of it in MainThreadCleanup, on the main thread.
    if (!m_ReleasedFromAudio)
        ReleaseFromAudio();
}

void AudioSource::MainThreadCleanup()
{
    ReleaseFromAudio();
    m_ReleasedFromAudio = true;
    Super::MainThreadCleanup();
}

void AudioSource::ReleaseFromAudio()
{
    // The source leaves the manager's lists before its channel is taken down, so the manager no
    // longer reaches it during the rest. Being linked for scheduling is reason enough, even if the
    // source was not added.
    if (IsAddedToManager() || m_ScheduledNode.IsLinked())
        AudioSourceLeaveManagerLists(this);
    m_ScheduledNode.Unlink();
    if (!m_Channel.IsEmpty())
    {
        if (m_Channel.IsValid())
            m_Channel->Stop();
        m_Channel = SoundChannel();
    }
    // The channel (and with it the decoder reading the record) has gone.
    FreeAmbisonicData();
    // A filter that outlives the source must not call back into it.
    if (m_FiltersNameThisSource)
        ForgetAudioSourceInFilters(this);
    m_FiltersNameThisSource = false;
}

void AudioSource::ResetCurves()
{
    // These differ from the constructor's curves: the blend is 0, plain 2D, where the constructor
    // has 1, and the rolloff runs from 1 to 0. Its keys lie at 0 and 1 because ComputeAttenuation
    // evaluates the curve at distance divided by maximum distance.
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
    std::memset(&m_Cache, 0, sizeof(m_Cache));
    // The zeroed cache holds mix 0 with room level 0, while mix 0 has to give level -10000.
    // Clearing the flag makes the next UpdateCacheFor work the level out even if the mix is 0 and
    // so looks unchanged.
    m_RoomLevelKnown = false;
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
    // Keeps the maximum from falling below the minimum. For larger values the small step is lost
    // in float rounding: 500 + 0.000001 is 500 again, so both can be equal, and linear rolloff
    // therefore tests its range before dividing.
    if (m_MaxDistance < m_MinDistance + 0.000001f)
        m_MaxDistance = m_MinDistance + 0.000001f;

    const Keyframe defaults[] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 0.0f)};
    // Empty curves get their defaults before the single-key limits below, so those have a key to
    // look at. Left empty, the rolloff curve would make rolloff mode 2 return 0 and silence the
    // source.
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
    // The reverb send may exceed 1: UpdateCacheFor turns the part from 1 to 1.1 into a room level
    // above 0.
    AudioSourceClampSingleKey(m_ReverbZoneMixCustomCurve, 1.1f);

    // Data from older versions has no blend of its own for clips that were not 3D. When the blend
    // curve is a single constant and the clip says it is not 3D, the blend and the first reverb
    // key go to 0. This runs here and not in Transfer, because it needs the clip object.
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

template<class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    // Data of version 1 has another set of fields, so this branch reads those and returns before
    // the current ones. The three old volume settings have no fields now: they are turned into a
    // rolloff curve, and mode 2 makes ComputeAttenuation use it.
    if (transfer.IsConvertingTypeTree() && transfer.IsVersionSmallerOrEqual(1))
    {
        transfer.Transfer(m_AudioClip, "m_audioClip");
        transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
        transfer.Transfer(m_Volume, "m_Volume");
        transfer.Transfer(m_Pitch, "m_Pitch");
        float minVolume = 0.0f, maxVolume = 1.0f, rolloffFactor = 0.1f;
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        // The quoted names belong to the stored data and partly differ from the fields, as here.
        // Renaming a field must leave its string alone, or saved values would no longer be found.
        transfer.Transfer(m_Loop, "Loop");
        BuildLegacyRolloffCurve(minVolume, maxVolume, rolloffFactor);
        m_RolloffMode = 2;
        m_NeedsLegacyUpgrade = true;
        return;
    }
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Transfer(m_SpatializePostEffects, "SpatializePostEffects");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_RolloffCustomCurve, "rolloffCustomCurve");
    transfer.Transfer(m_PanLevelCustomCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCustomCurve, "spreadCustomCurve");
    transfer.Transfer(m_ReverbZoneMixCustomCurve, "reverbZoneMixCustomCurve");
    if (transfer.IsConvertingTypeTree() && transfer.IsVersionSmallerOrEqual(3))
    {
        m_NeedsLegacyUpgrade = true;
        // Version 2 kept these curves over absolute distance.
        if (transfer.IsVersionSmallerOrEqual(2) && m_MaxDistance > 0.0f)
        {
            // Squeezes the time axis to 0..1 and steepens the slopes to match, so the shape stays
            // the same. With maximum distance 500, a key at 250 moves to 0.5 and a slope of -0.002
            // per unit becomes -1.
            const float scale = 1.0f / m_MaxDistance;
            AnimationCurve* curves[] = {&m_RolloffCustomCurve, &m_PanLevelCustomCurve, &m_SpreadCustomCurve};
            for (AnimationCurve* curve : curves)
            {
                // The keys are collected in a temporary array and assigned in one go, so the curve
                // is not changed while it is being read.
                dynamic_array<Keyframe> keys(kMemTempAlloc);
                for (int i = 0; i < curve->GetKeyCount(); ++i)
                {
                    Keyframe key = curve->GetKey(i);
                    key.time *= scale;
                    key.inSlope /= scale;
                    key.outSlope /= scale;
                    keys.push_back(key);
                }
                curve->Assign(keys.begin(), keys.end());
            }
        }
    }
}

void AudioSource::BuildLegacyRolloffCurve(float minVolume, float maxVolume, float rolloffFactor)
{
    const float volume = m_Volume;
    auto limited = [&](float d) {
        // Gain falls with distance as volume / (1 + (d - 1) * factor), held between the two
        // volumes. With volume 1 and factor 0.1, d = 1 gives 1 and d = 11 gives 0.5. A denominator
        // of 0 or less, possible close to the source with a large factor, gives the plain volume.
        const float denominator = (d - 1.0f) * rolloffFactor + 1.0f;
        const float gain = denominator > 0.0f ? volume * (1.0f / denominator) : volume;
        return std::max(minVolume, std::min(maxVolume, gain));
    };
    m_RolloffCustomCurve.Assign(nullptr, nullptr);
    // The same formula at distance 0: factor 0.1 gives 1 / 0.9, about 1.11, which a maximum volume
    // of 1 cuts to 1.
    const float first = volume * (1.0f - rolloffFactor > 0.0f ? 1.0f / (1.0f - rolloffFactor) : 1.0f);
    m_RolloffCustomCurve.AddKey(Keyframe(0.0f, std::clamp(first, minVolume, maxVolume)));
    // Doubling reaches any finite maximum within 130 steps; the bound holds for an infinite one.
    int steps = 0;
    // Keys lie close together near the source, where the gain changes fastest. A maximum of 500
    // gives 13 keys from 0.1 to 409.6, and the last key is added at 500 itself below.
    for (float t = 0.1f; t < m_MaxDistance && steps < 140; t *= 2.0f, ++steps)
    {
        Keyframe key(t, limited(t));
        const float dt = t / 10.0f;
        // The two slopes are measured separately over a tenth of the distance on each side. Where
        // the gain meets a volume limit the curve has a corner, and one common slope would round
        // it off.
        key.inSlope = (key.value - limited(t - dt)) / dt;
        key.outSlope = (limited(t + dt) - key.value) / dt;
        m_RolloffCustomCurve.AddKey(key);
    }
    if (std::isfinite(m_MaxDistance))
        m_RolloffCustomCurve.AddKey(Keyframe(m_MaxDistance, limited(m_MaxDistance)));
}

void AudioSource::ReleaseFilterChainIfIdle()
{
    // While a valid channel exists the filters are still part of what is heard. Stop therefore
    // empties m_Channel before it calls this.
    if (!m_Channel.IsEmpty() && m_Channel.IsValid())
        return;
    // The chained filters leave the wet group (their DSPs are kept; none is made here).
    if (GameObject* go = GetGameObject())
        for (size_t i = 0; i < go->GetComponentCount(); ++i)
            if (MonoBehaviour* behaviour = dynamic_zolva_cast<MonoBehaviour>(go->GetComponentAtIndex(i)))
                if (AudioCustomFilter* filter = behaviour->GetAudioCustomFilter())
                    if (filter->m_PlayingSource == this && filter->GetDSP() != nullptr)
                    {
                        KitCall(filter->GetDSP()->remove(), __LINE__, "dsp->remove()");
                        filter->m_PlayingSource = nullptr;
                    }
    // Without a channel there is nothing left to start, so a start still waiting in the manager is
    // withdrawn.
    if (m_ScheduledNode.IsLinked())
        AudioSourceLeaveWaitingList(this);
}

// Logs a failed kit call with the caller's line and the text of the call. Callers that can go on
// ignore the result; those that need an answer, such as the isVirtual query, stop on false.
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
    // Instance ids are compared, not pointers, so the current clip need not be looked up. Setting
    // the same clip again returns before Stop and lets the sound play on.
    const InstanceID id = clip != nullptr ? clip->GetInstanceID() : kInstanceIDNone;
    if (id == m_AudioClip.GetInstanceID())
        return;
    // The channel still plays the old clip, so it must end before the reference changes.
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
    // A negative pitch plays backwards, which is refused for a clip with both a nonzero
    // compression format and a nonzero load type. The function then returns before anything is
    // changed, so channel and field keep their pitch.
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
    // Sent even when the value did not change: Play calls this with m_Pitch itself to bring a new
    // channel to the stored pitch. Returning early on an equal value would leave that channel at
    // its own default.
    if (m_Channel.IsValid())
    {
        m_Channel->m_Pitch = m_Pitch;
        m_Channel->UpdatePitch();
    }
    for (const SoundChannel& extra : m_ExtraChannels)
        if (SoundChannelInstance* instance = extra.Get())
        {
            instance->m_Pitch = m_Pitch;
            instance->UpdatePitch();
        }
}

void AudioSource::AddExtraChannel(const SoundChannel& channel)
{
    SoundChannelInstance* instance = channel.Get();
    if (instance == nullptr)
        return;
    // Makes the groups if they are missing, so the new channel can be routed through the dry group
    // and pass the same filters as the main one. Without a running kit there is still no group;
    // UpdateExtraChannels then routes it once one exists.
    InitChannelGroups();
    m_ExtraChannels.push_back(channel);
    m_HasExtraChannels = true;
    if (m_DryGroup != nullptr)
    {
        // The others too when they lost their groups.
        for (const SoundChannel& extra : m_ExtraChannels)
            if (SoundChannelInstance* other = extra.Get(); other != nullptr && (other == instance || !m_ExtraChannelsRouted))
                other->setChannelGroup(m_DryGroup);
        m_ExtraChannelsRouted = true;
    }
    instance->m_Pitch = m_Pitch;
    instance->UpdatePitch();
    // The cache is refreshed and applied at once, so the channel does not play with its starting
    // volume and position until the next update.
    UpdateCache();
    ApplyToChannel(channel);
}

void AudioSource::UpdateExtraChannels()
{
    // Channels that have ended are dropped in the same pass by moving the live ones down. With
    // entries live, ended, live, the third moves to index 1 and the list is cut to two; the order
    // is kept.
    size_t kept = 0;
    for (size_t i = 0; i < m_ExtraChannels.size(); ++i)
    {
        SoundChannelInstance* instance = m_ExtraChannels[i].Get();
        if (instance == nullptr)
            continue;
        if (!m_ExtraChannelsRouted && m_DryGroup != nullptr)
            instance->setChannelGroup(m_DryGroup);
        // Only the field is written. ApplyToChannel compares the resulting frequency with the one
        // last sent and updates the kit if they differ.
        instance->m_Pitch = m_Pitch;
        ApplyToChannel(m_ExtraChannels[i]);
        if (kept != i)
            m_ExtraChannels[kept] = m_ExtraChannels[i];
        ++kept;
    }
    m_ExtraChannels.resize(kept);
    m_HasExtraChannels = kept != 0;
    // False while there is no dry group, so each later update tries again until the channels have
    // been routed.
    m_ExtraChannelsRouted = m_DryGroup != nullptr;
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (m_Channel.IsValid())
        m_Channel->SetLoop(loop);
}

void AudioSource::InitChannelGroups()
{
    // Can be called repeatedly: groups and spatializer are made only when missing. With the kit
    // not running nothing changes, and a later Play calls this again.
    if (!AudioSourceKitRunning())
        return;
    FMOD::System* system = GetAudioManager().GetFMODSystem();
    if (m_DryGroup == nullptr)
        KitCall(system->createChannelGroup("ASrcDryGroup", &m_DryGroup), __LINE__, "createChannelGroup(\"ASrcDryGroup\")");
    if (m_WetGroup == nullptr)
        KitCall(system->createChannelGroup("ASrcWetGroup", &m_WetGroup), __LINE__, "createChannelGroup(\"ASrcWetGroup\")");
    // Turning spatialization off releases the plug-in here; turning it on makes one if the project
    // names a spatializer. An empty plug-in name is a normal setting and gives no warning, unlike
    // a name that is not found or a DSP that cannot be made.
    if (!m_Spatialize)
        ReleaseSpatializer();
    else if (m_SpatializerDSP == nullptr && !GetAudioManager().GetSpatializerPluginName().empty())
    {
        AudioPluginWrapper* found = FindAudioPlugin(kAudioEffectSpatializer, GetAudioManager().GetSpatializerPluginName().c_str());
        AudioSpatializerData* data = nullptr;
        FMOD::DSP* dsp = found != nullptr ? CreateEffectDSP(*found, system, nullptr, nullptr, nullptr, &data) : nullptr;
        if (dsp != nullptr)
        {
            m_SpatializerDSP = dsp;
            // The DSP and its data record are stored as a pair. UpdateCacheFor and
            // ApplyChangesToInstance test both before they leave distance attenuation to the
            // plug-in.
            m_SpatializerData = data;
            m_OwnsSpatializerDSP = true;
            UpdateFilterChain();
        }
        else if (found != nullptr)
            WarningStringInstance("Audio source failed to initialize audio spatializer. Please check that the project audio "
                                  "settings and make sure that the selected spatializer is compatible with the target.",
                                  GetInstanceID());
        else
            WarningStringInstance("Audio source failed to initialize audio spatializer. An audio spatializer is specified in "
                                  "the audio project settings, but the associated plugin was not found or initialized "
                                  "properly. Please make sure that the selected spatializer is compatible with the target.",
                                  GetInstanceID());
    }
    // Runs even when nothing was created, because the bypass settings that decide the routing may
    // have changed since the last call.
    AttachChannelGroups();
}

void AudioSource::SetSpatialize(bool spatialize)
{
    m_Spatialize = spatialize;
    // Compares the wish with whether a DSP exists, so a repeated call costs nothing once they
    // agree. A source whose spatializer could not be made tries again on each call with true.
    if (spatialize != (m_SpatializerDSP != nullptr))
        InitChannelGroups();
}

void AudioSource::ReleaseSpatializer()
{
    // The record belongs to the plug-in's DSP and goes with it.
    m_SpatializerData = nullptr;
    if (m_SpatializerDSP != nullptr)
    {
        // The member is cleared before the release, so it does not name a DSP that is going away.
        // With the kit already gone the pointer is simply dropped.
        FMOD::DSP* dsp = m_SpatializerDSP;
        m_SpatializerDSP = nullptr;
        if (m_OwnsSpatializerDSP && AudioSourceKitRunning())
            KitCall(dsp->release(), __LINE__, "m_SpatializerDSP->release()");
        m_OwnsSpatializerDSP = false;
    }
}

void AudioSource::AttachChannelGroups()
{
    if (m_DryGroup == nullptr || m_WetGroup == nullptr)
        return;
    AudioManager& manager = GetAudioManager();
    // Routing is dry group into wet group into the manager's group. The wet group carries the
    // script filters, and the manager's group is the one with or without listener effects, as
    // m_BypassListenerEffects says.
    FMOD::ChannelGroup* target = m_BypassListenerEffects ? manager.GetChannelGroup_NoFX_UseVolume() : manager.GetChannelGroup_FX_UseVolume();
    if (target == nullptr)
        return;
    FMOD::ChannelGroup* parentGroup = nullptr;
    KitCall(m_DryGroup->getParentGroup(&parentGroup), __LINE__, "m_dryGroup->getParentGroup(&parentGroup)");
    // Bypassing effects hangs the dry group directly on the manager's group, so the sound goes
    // round the wet group and its filters. The filters stay chained there, ready for when the
    // bypass ends.
    if (m_BypassEffects)
    {
        if (parentGroup != target)
            KitCall(target->addGroup(m_DryGroup), __LINE__, "newParentGroup->addGroup(m_dryGroup)");
    }
    else if (parentGroup != m_WetGroup)
        KitCall(m_WetGroup->addGroup(m_DryGroup), __LINE__, "m_wetGroup->addGroup(m_dryGroup)");
    parentGroup = nullptr;
    KitCall(m_WetGroup->getParentGroup(&parentGroup), __LINE__, "m_wetGroup->getParentGroup(&parentGroup)");
    // The wet group is attached in both cases, even with no dry group below it. Parents are
    // compared first here and above, so groups already in place are not connected again.
    if (parentGroup != target)
        KitCall(target->addGroup(m_WetGroup), __LINE__, "newParentGroup->addGroup(m_wetGroup)");
    UpdateFilterChain();
}

void AudioSource::ReleaseChannelGroups()
{
    if (m_DryGroup != nullptr)
        KitCall(m_DryGroup->release(), __LINE__, "m_dryGroup->release()");
    if (m_WetGroup != nullptr)
        KitCall(m_WetGroup->release(), __LINE__, "m_wetGroup->release()");
    // Null pointers make the next InitChannelGroups create new groups, and AttachChannelGroups and
    // UpdateFilterChain return early until then.
    m_DryGroup = m_WetGroup = nullptr;
    // The extra channels fell to the kit's master group: routed again once the groups are back.
    m_ExtraChannelsRouted = false;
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
    // The groups must exist before the channel is made, as the channel is put into the dry group
    // below. They may be missing here after ReleaseChannelGroups.
    InitChannelGroups();
    // Only a clip in load state 0 is asked to load, so playing again while it is loading or loaded
    // starts nothing twice.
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
        // A channel already running starts over: it is stopped here and a new one is made below.
        // Stop also takes the filters out of the wet group, which is why UpdateFilterChain has to
        // run again for the new channel.
        Stop();
    }

    // With no clip, a script filter on the game object can be the sound. PlayCustomFilter returns
    // false only when the kit refused to play, and then no notification is sent; with no filter at
    // all it returns true and m_Channel stays empty.
    if (clip != nullptr)
        m_Channel = clip->CreateChannel(true);
    else if (!PlayCustomFilter())
        return;

    if (m_Channel.IsValid())
    {
        m_Channel->setChannelGroup(m_DryGroup);
        // The decoder is attached before the cache is applied below, because
        // ApplyChangesToInstance chooses volume, pan and attenuation by whether the channel has
        // one.
        if (clip != nullptr && clip->m_Ambisonic)
            SetUpAmbisonicDecoder();
        UpdateFilterChain();
        m_Channel->m_SourceVolume = m_Volume;
        m_Channel->UpdateVolume();
        SetPitch(m_Pitch);
        SetLoop(m_Loop);
        // The cache is computed before it is applied, so the first block heard already has the
        // right volume, pan and pitch for the source's position.
        UpdateCache();
        ApplyToChannel(m_Channel);
        m_Channel->SetPositionPCM(0);
        // The channel stays paused until the next audio update takes the waiting list.
        manager->ScheduleSource(this, delay);
    }
    // The last step, because it may run scripts that stop or change this source. It is reached too
    // when nothing could be played for lack of a clip and a filter.
    g_AudioSourcePlayNotification(*this);
}

void AudioSource::SetAmbisonicData(AudioAmbisonicData* data)
{
    if (data == m_AmbisonicData)
        return;
    // A decoder reading the source's own record goes with it.
    SoundChannelInstance* channel = m_Channel.Get();
    if (channel != nullptr && channel->m_AmbisonicDecoder != nullptr && m_OwnsAmbisonicData)
    {
        AudioEffectState* state = GetEffectState(channel->m_AmbisonicDecoder);
        // Only a decoder that reads this very record is released. It must happen before
        // FreeAmbisonicData, or the decoder would go on reading memory already given back.
        if (state != nullptr && state->effectdata == m_AmbisonicData)
        {
            KitCall(channel->m_AmbisonicDecoder->release(), __LINE__, "m_AmbisonicDecoder->release()");
            channel->m_AmbisonicDecoder = nullptr;
        }
    }
    FreeAmbisonicData();
    m_AmbisonicData = data;
    // A record passed in belongs to the caller: FreeAmbisonicData will forget it but not
    // deallocate it.
    m_OwnsAmbisonicData = false;
}

void AudioSource::FreeAmbisonicData()
{
    if (m_AmbisonicData != nullptr && m_OwnsAmbisonicData)
        GetMemoryManager().Deallocate(m_AmbisonicData, kMemAudio);
    m_AmbisonicData = nullptr;
    m_OwnsAmbisonicData = false;
    // The parameter values go with the record, so a later decoder starts from unknown values
    // again.
    m_AmbisonicParameters.clear_dealloc();
}

void AudioSource::SetUpAmbisonicDecoder()
{
    // A source without a record makes one of its own. Identity matrices and volume 1 are neutral
    // values that hold until CopyToPluginRecords and ApplyChangesToInstance write the real ones.
    if (m_AmbisonicData == nullptr)
    {
        void* memory = GetMemoryManager().Allocate(sizeof(AudioAmbisonicData), 16, kMemAudio, kAllocateOptionNone, kAudioSourceFile, __LINE__);
        if (memory != nullptr)
        {
            AudioAmbisonicData* data = new (memory) AudioAmbisonicData();
            std::memcpy(data->listenermatrix, Matrix4x4f::identity.GetPtr(), sizeof(data->listenermatrix));
            std::memcpy(data->sourcematrix, Matrix4x4f::identity.GetPtr(), sizeof(data->sourcematrix));
            data->volume = 1.0f;
            m_AmbisonicData = data;
            m_OwnsAmbisonicData = true;
        }
    }
    // The definition's count is bounded when it is wrapped; values not known yet are +infinity.
    if (AudioPluginWrapper* definition = FindAudioPlugin(kAudioEffectAmbisonicDecoder, GetAudioManager().GetAmbisonicDecoderPluginName().c_str()))
    {
        const size_t count = definition->GetDefinition().numparameters;
        // A different count means another decoder than the one the values were kept for, so they
        // are all set back to unknown. With the same count the stored values are kept and sent to
        // the new decoder below.
        if (m_AmbisonicParameters.size() != count)
        {
            m_AmbisonicParameters.clear();
            m_AmbisonicParameters.resize_initialized(count, std::numeric_limits<float>::infinity(), true);
        }
    }
    SoundChannelInstance* channel = m_Channel.Get();
    // Without a channel there is nothing to attach to, and a channel that already has a decoder
    // keeps it.
    if (channel == nullptr || channel->m_AmbisonicDecoder != nullptr || m_AmbisonicData == nullptr)
        return;
    FMOD::DSP* decoder = channel->AttachAmbisonicDecoder(kAudioEffectAmbisonicDecoder, m_AmbisonicData);
    if (decoder == nullptr)
    {
        WarningStringInstance("Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be created "
                              "successfully. Make sure an ambisonic decoder is selected in the audio settings.",
                              GetInstanceID());
        return;
    }
    // Known values are sent to the decoder; unknown ones are read from it. Afterwards the array
    // holds what the decoder uses, apart from values whose reading failed, which stay infinite.
    for (size_t i = 0; i < m_AmbisonicParameters.size(); ++i)
    {
        float& value = m_AmbisonicParameters[i];
        if (std::isfinite(value))
            KitCall(decoder->setParameter((int)i, value), __LINE__, "m_AmbisonicDecoder->setParameter(i, value)");
        else
        {
            float current = 0.0f;
            if (decoder->getParameter((int)i, &current, nullptr, 0) == FMOD_OK)
                value = current;
        }
    }
}

bool AudioSource::PlayCustomFilter()
{
    GameObject* go = GetGameObject();
    if (go == nullptr || !AudioSourceKitRunning())
        return true;
    FMOD::System* system = GetAudioManager().GetFMODSystem();
    for (size_t i = 0; i < go->GetComponentCount(); ++i)
    {
        MonoBehaviour* behaviour = dynamic_zolva_cast<MonoBehaviour>(go->GetComponentAtIndex(i));
        FMOD::DSP* dsp = behaviour != nullptr ? GetOrCreateAudioFilterDSP(*behaviour) : nullptr;
        if (dsp == nullptr)
            continue;
        // The first component that yields a filter DSP becomes the sound, and the loop ends with
        // it in every case below. Filters further on are chained as effects by UpdateFilterChain,
        // which leaves this one out.
        m_CustomFilter = behaviour->GetAudioCustomFilter();
        m_CustomFilter->m_PlayingSource = this;
        m_FiltersNameThisSource = true;
        // The DSP may still be chained in a group as an effect, so it is taken out before it is
        // played as a sound of its own.
        KitCall(dsp->remove(), __LINE__, "dsp->remove()");
        FMOD::Channel* fmodChannel = nullptr;
        // Started paused, like a clip's channel: Play sets volume, pitch and position first, and
        // the waiting list lets it go.
        const FMOD_RESULT result = system->playDSP(FMOD_CHANNEL_FREE, dsp, true, &fmodChannel);
        if (result == FMOD_ERR_CHANNEL_ALLOC)
        {
            WarningStringInstance("Ran out of virtual channels. Sound will not be played.", GetInstanceID());
            return false;
        }
        if (result != FMOD_OK || fmodChannel == nullptr)
        {
            ErrorStringFormat("Sound could not be played. FMOD Error: %s", FMOD_ErrorString(result));
            return false;
        }
        // Looping, 3D, software; played at the output's own rate, a block per block.
        KitCall(fmodChannel->setMode(0x52u), __LINE__, "fmodChannel->setMode(mode)");
        int samplerate = 0;
        KitCall(system->getSoftwareFormat(&samplerate, nullptr, nullptr, nullptr, nullptr, nullptr), __LINE__,
                "GetAudioManager().GetFMODSystem()->getSoftwareFormat(&samplerate, NULL, NULL, NULL, NULL, NULL)");
        KitCall(fmodChannel->setFrequency((float)samplerate), __LINE__, "fmodChannel->setFrequency(samplerate)");
        // The sound handle is empty because no sound stands behind this channel; the DSP produces
        // the samples.
        m_Channel = SoundChannel::Create(SoundHandle(), true);
        m_Channel->SetFMODChannel(fmodChannel);
        return true;
    }
    // No script filter: nothing plays, nothing is said.
    return true;
}

void AudioSource::DetachCustomFilter()
{
    if (m_CustomFilter == nullptr)
        return;
    // The DSP is unhooked and kept, so the filter can be played again or chained as an effect.
    // Clearing both pointers ends the link on either side.
    if (FMOD::DSP* dsp = m_CustomFilter->GetDSP())
        KitCall(dsp->remove(), __LINE__, "dsp->remove()");
    m_CustomFilter->m_PlayingSource = nullptr;
    m_CustomFilter = nullptr;
}

void AudioSource::ForgetCustomFilter(AudioCustomFilter* filter)
{
    // Filters that are merely chained as effects do not match and change nothing here. For the one
    // being played the channel is stopped before the pointer is cleared.
    if (filter != nullptr && filter == m_CustomFilter)
    {
        // The filter's DSP goes with it: the channel that played it has nothing left to play.
        if (!m_Channel.IsEmpty())
        {
            if (m_Channel.IsValid())
                m_Channel->Stop();
            m_Channel = SoundChannel();
        }
        m_CustomFilter = nullptr;
    }
}

void AudioSource::UpdateFilterChain()
{
    if (m_WetGroup == nullptr)
        return;
    if (GameObject* go = GetGameObject())
    {
        for (size_t i = 0; i < go->GetComponentCount(); ++i)
        {
            MonoBehaviour* behaviour = dynamic_zolva_cast<MonoBehaviour>(go->GetComponentAtIndex(i));
            FMOD::DSP* dsp = behaviour != nullptr ? GetOrCreateAudioFilterDSP(*behaviour) : nullptr;
            // The filter that is itself the sound on the channel is skipped; adding it to the wet
            // group would take it away from the channel that plays it.
            if (dsp == nullptr || (m_CustomFilter != nullptr && dsp == m_CustomFilter->GetDSP()))
                continue;
            behaviour->GetAudioCustomFilter()->m_PlayingSource = this;
            m_FiltersNameThisSource = true;
            // Each DSP is removed before it is added, so repeated calls rebuild the chain in
            // component order and do not chain one twice.
            KitCall(dsp->remove(), __LINE__, "dsp->remove()");
            KitCall(m_WetGroup->addDSP(dsp, nullptr), __LINE__, "m_wetGroup->addDSP(dsp, 0)");
        }
    }
    if (m_SpatializerDSP != nullptr)
    {
        KitCall(m_SpatializerDSP->remove(), __LINE__, "m_SpatializerDSP->remove()");
        // After the effects, the spatializer sits in the wet group and is added behind the script
        // filters. Otherwise it sits in the dry group and the filters get the spatialized sound.
        // With effects bypassed it must be in the dry group, since the sound then goes round the
        // wet group.
        if (!m_BypassEffects && m_SpatializePostEffects)
            KitCall(m_WetGroup->addDSP(m_SpatializerDSP, nullptr), __LINE__, "m_wetGroup->addDSP(m_SpatializerDSP, NULL)");
        else if (m_DryGroup != nullptr)
            KitCall(m_DryGroup->addDSP(m_SpatializerDSP, nullptr), __LINE__, "m_dryGroup->addDSP(m_SpatializerDSP, NULL)");
        // Set again on each rebuild from the state UpdateFrame stored last, so a source whose
        // effects are virtualized keeps its spatializer bypassed.
        KitCall(m_SpatializerDSP->setBypass(m_EffectsVirtualized), __LINE__, "m_SpatializerDSP->setActive(active)");
    }
}

void AudioSource::Stop()
{
    // Cancels a start still to come as well: without this, the next update would play a source
    // that was stopped before its play on awake ran.
    m_PlayOnAwakePending = false;
    m_HasScheduledStartDelay = false;
    if (!m_Channel.IsEmpty())
    {
        if (m_Channel.IsValid())
            m_Channel->Stop();
        m_Channel = SoundChannel();
    }
    // Comes after the channel was stopped, because that channel may be playing the filter's DSP.
    // ReleaseFilterChainIfIdle follows last, as it does nothing while a valid channel remains.
    DetachCustomFilter();
    ReleaseFilterChainIfIdle();
}

bool AudioSource::IsPlaying() const
{
    // A source on the waiting list counts as playing although its channel is still paused. This
    // test has to come before the pause test below, which would answer false.
    if (AudioManager* manager = GetAudioManagerPtr())
        if (manager->IsSourceScheduled(this))
            return true;
    // Without a channel the source counts as playing only if its play on awake is still to come.
    if (!m_Channel.IsValid())
        return m_PlayOnAwakePending;
    if (m_Channel->m_Paused)
        return false;
    bool playing = false;
    if (const_cast<SoundChannel&>(m_Channel)->isPlaying(&playing) == FMOD_OK && playing)
        return true;
    // The kit may report a channel as not playing while it is still linked as pending; that counts
    // as playing.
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
            // Moves a scheduled start by the length of the pause, as the clock runs on meanwhile.
            // With a pause from 48000 to 96000 and a start at 60000, the new start is 108000,
            // still 12000 samples after the resume. The 64-bit clock travels as two 32-bit halves.
            const uint64_t start = ((uint64_t)hi << 32 | lo) + (now - m_PauseStartDSPClock);
            m_Channel->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, (unsigned int)(start >> 32), (unsigned int)start);
        }
        m_PauseStartDSPClock = 0;
        m_PauseStarted = false;
    }
    // Runs on each call, not only when the pause state changes, because Play and
    // StartAfterScheduling use it to release a channel that was created paused.
    if (m_Channel.IsValid())
    {
        m_Channel->m_Paused = paused;
        m_Channel->UpdatePauseState();
    }
}

void AudioSource::StartAfterScheduling(bool scheduled)
{
    // Set before UpdatePauseState, which reads it to decide whether the start time must move.
    m_HasScheduledStartDelay = scheduled;
    UpdatePauseState();
}

void AudioSource::AddToManager()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddAudioSource(this);
    // The first velocity measured is zero: the cache starts where the source is.
    if (GameObject* go = GetGameObject())
        if (Transform* transform = go->QueryComponent<Transform>())
            m_Cache.position = transform->GetPosition();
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

void AudioSource::ReleaseKitObjects()
{
    // Unlike RemoveFromManager, this leaves the source in the manager's lists and the filters with
    // their DSPs. The channel is stopped first because it plays through the groups released at the
    // end.
    Stop();
    ReleaseSpatializer();
    FreeAmbisonicData();
    ReleaseChannelGroups();
}

void AudioSource::RemoveFromManager()
{
    Stop();
    if (GameObject* go = GetGameObject())
        for (size_t i = 0; i < go->GetComponentCount(); ++i)
            if (MonoBehaviour* behaviour = dynamic_zolva_cast<MonoBehaviour>(go->GetComponentAtIndex(i)))
                if (AudioCustomFilter* filter = behaviour->GetAudioCustomFilter())
                {
                    // Stop clears this only for filters that have a DSP. One without would still
                    // name the source, so it is cleared here before the filter's DSP is released.
                    if (filter->m_PlayingSource == this)
                        filter->m_PlayingSource = nullptr;
                    filter->ReleaseDSP();
                }
    ReleaseSpatializer();
    FreeAmbisonicData();
    ReleaseChannelGroups();
    ReleaseFilterChainIfIdle();
    AudioSourceLeaveManagerLists(this);
}

void AudioSource::Update()
{
    UpdateFrame(nullptr);
}

void AudioSource::UpdateFrame(const AudioSourceUpdateContext* context, Transform* const* foundTransform)
{
    if (m_PlayOnAwakePending)
    {
        m_PlayOnAwakePending = false;
        Play(0.0);
        // The play was told to scripts, which may have changed the listeners, the settings or the
        // game object's components.
        context = nullptr;
        foundTransform = nullptr;
    }
    if (m_VelocityUpdateMode == 0)
        m_VelocityUpdateMode = 2;
    if (!IsAddedToManager())
        return;
    // Looked up after the pending play above, which may just have made the channel.
    SoundChannelInstance* instance = m_Channel.Get();
    // With neither a channel nor extra ones the position and curves need not be computed. A source
    // left on the waiting list has nothing to start, so it is taken off.
    if (instance == nullptr && !m_HasExtraChannels)
    {
        m_HasScheduledStartDelay = false;
        AudioSourceLeaveWaitingList(this);
        return;
    }
    // The pass's context and transform when it has them, else read here.
    std::optional<AudioSourceUpdateContext> current;
    if (context == nullptr)
        context = &current.emplace(AudioSourceUpdateContext::Current());
    UpdateCacheFor(*context, foundTransform != nullptr ? *foundTransform : FindTransform());
    // Extra channels are served even when the main one is gone, and both use the cache just
    // computed.
    if (m_HasExtraChannels)
        UpdateExtraChannels();
    if (instance == nullptr)
    {
        m_HasScheduledStartDelay = false;
        AudioSourceLeaveWaitingList(this);
        return;
    }
    // The cache's update runs no script, so the instance found above is still the channel's.
    bool isVirtual = ApplyToInstance(*instance);
    // A virtual channel is one the kit tracks without mixing it. Its effects count as virtualized
    // only if the manager has that option on; UpdateFilterChain reads the flag to bypass the
    // spatializer.
    if (isVirtual)
    {
        AudioManager* manager = GetAudioManagerPtr();
        isVirtual = manager != nullptr && manager->GetVirtualizeEffects();
    }
    m_EffectsVirtualized = isVirtual;
}

// Inline: the cache's update works it out for every source.
__attribute__((always_inline)) inline float AudioSource::ComputeAttenuation(float distance, float scale) const
{
    float attenuation = 1.0f;
    switch (m_RolloffMode)
    {
        case 0:
        {
            // Inverse distance: with minimum 1, distance 4 gives 0.25. The rolloff scale stretches
            // only the part beyond the minimum, so at scale 0.5 distance 11 counts as 6 and gives
            // 1/6. Closer than the minimum the quotient exceeds 1 and is cut to 1 at the end.
            float d = distance;
            if (scale != 1.0f && m_MinDistance < d)
                d = m_MinDistance + (d - m_MinDistance) * scale;
            attenuation = m_MinDistance / std::max(d, 0.000001f);
            break;
        }
        case 1:
        {
            const float range = m_MaxDistance - m_MinDistance;
            // Linear from the minimum to the maximum: with 1 and 500, distance 250.5 gives 0.5.
            // Beyond the maximum the value is negative and ends as 0 below. An empty range gives
            // full volume instead of a division by zero.
            attenuation = range > 0.0f ? (m_MaxDistance - distance) / range : 1.0f;
            break;
        }
        case 2:
            // The curve runs over distance divided by maximum distance, so its keys lie in 0..1. A
            // maximum of 0 skips the division and leaves full volume; a curve without keys is
            // silent.
            if (m_MaxDistance > 0.0f)
                attenuation = m_RolloffCustomCurve.GetKeyCount() == 0 ? 0.0f : m_RolloffCustomCurve.Evaluate(distance / m_MaxDistance);
            break;
        default:
            break;
    }
    // NaN (from a NaN distance) takes the silent end.
    if (!(attenuation >= 0.0f))
        return 0.0f;
    return std::min(attenuation, 1.0f);
}

float AudioSource::ComputeAttenuation(float distance) const
{
    AudioManager* manager = GetAudioManagerPtr();
    return ComputeAttenuation(distance, manager != nullptr ? manager->GetRolloffScale() : 1.0f);
}

AudioSourceUpdateContext AudioSourceUpdateContext::Current()
{
    AudioSourceUpdateContext context;
    const std::vector<AudioListener*>& listeners = AudioListener::GetActiveListeners();
    // With several active listeners the last one in the list is the one heard. Fields whose
    // manager is missing keep their default values.
    context.listener = listeners.empty() ? nullptr : listeners.back();
    if (TimeManager* time = GetTimeManagerPtr())
        context.inverseFrameTime = time->GetInvDeltaTime();
    if (AudioManager* manager = GetAudioManagerPtr())
    {
        context.dopplerFactor = manager->GetDopplerFactor();
        context.rolloffScale = manager->GetRolloffScale();
        context.outputChannelCount = manager->GetSpeakerModeChannelCount();
    }
    return context;
}

void AudioSource::UpdateCache()
{
    UpdateCache(AudioSourceUpdateContext::Current());
}

Transform* AudioSource::PrefetchForUpdate(Transform* const* knownTransform) const
{
    m_Channel.PrefetchInstance();
    // The argument has two levels: a null pointer means the transform was not looked up yet, while
    // a pointer to null means it was looked up and there is none. The result is returned so that
    // the update need not search again.
    Transform* transform = knownTransform != nullptr ? *knownTransform : FindTransform();
    if (transform != nullptr)
        if (const TransformHierarchy* h = transform->GetHierarchyInternal())
        {
            // The fence with the slot array's address and the root's position, then the rest of
            // the root's slot, which follows the store.
            __builtin_prefetch(&h->fence);
            __builtin_prefetch(reinterpret_cast<const char*>(h) + kTransformHierarchySlotsOffset + sizeof(TransformTRS) - 1);
        }
    // The key arrays (an empty curve's address is never read).
    __builtin_prefetch(m_PanLevelCustomCurve.begin());
    __builtin_prefetch(m_SpreadCustomCurve.begin());
    __builtin_prefetch(m_ReverbZoneMixCustomCurve.begin());
    return transform;
}

void AudioSource::UpdateCache(const AudioSourceUpdateContext& context)
{
    UpdateCacheFor(context, FindTransform());
}

// Inline in the update, the one caller each frame.
__attribute__((always_inline)) inline void AudioSource::UpdateCacheFor(const AudioSourceUpdateContext& context, Transform* transform)
{
    // Without a transform the cache keeps its previous values, and the channel is served with
    // those.
    if (transform == nullptr)
        return;

    // 1. Position, velocity, and both relative to the listener heard; the matrix of step 7 is
    // built from the same read of the transform (nothing below writes it).
    const Vector3f position = transform->GetPositionAndLocalToWorldMatrix(m_Cache.sourceMatrix, m_SourceMatrixFrom);
    // Velocity is the way moved since the previous cache update, whoever asked for it. The stored
    // position therefore has to be replaced after this line and not before, or the velocity would
    // be zero.
    const Vector3f velocity = (position - m_Cache.position) * context.inverseFrameTime;
    const AudioListener* listener = context.listener;
    if (listener != nullptr)
    {
        m_Cache.relativePosition = position - listener->GetLastPosition();
        m_Cache.relativeVelocity = velocity - listener->GetVelocity();
        m_Cache.distance = Magnitude(m_Cache.relativePosition);
    }
    else
    {
        // With no listener the source is treated as being at the listener's place: distance 0
        // gives no Doppler shift and the near end of the curves.
        m_Cache.relativePosition = Vector3f(0.0f, 0.0f, 0.0f);
        m_Cache.relativeVelocity = Vector3f(0.0f, 0.0f, 0.0f);
        m_Cache.distance = 0.0f;
    }
    m_Cache.position = position;
    m_Cache.velocity = velocity;

    // 2. Blend, spread and pan.
    m_Cache.spatialBlendLevel = std::clamp(EvaluateDistanceCurve(m_PanLevelCustomCurve), 0.0f, 1.0f);
    const float spread = EvaluateDistanceCurve(m_SpreadCustomCurve);
    // The curve's 0..1 becomes an angle: 0.25 gives 90 degrees. The comparison catches values
    // below 0, which a curve can reach between its keys.
    m_Cache.spread = spread < 0.0f ? 0.0f : 360.0f * std::min(spread, 1.0f);
    m_Cache.stereoPan = std::clamp(m_Pan2D, -1.0f, 1.0f);

    // 3. Distances.
    m_Cache.minDistance = m_MinDistance;
    m_Cache.maxDistance = m_MaxDistance;

    // 4. Reverb-zone send.
    const float mix = m_BypassReverbZones ? 0.0f : std::clamp(EvaluateDistanceCurve(m_ReverbZoneMixCustomCurve), 0.0f, 1.1f);
    // The level follows from the mix alone, which seldom changes: it is worked out when it does.
    if (!m_RoomLevelKnown || mix != m_Cache.reverbZoneMix)
    {
        // Up to 1 the mix is a gain, turned into hundredths of a decibel: 0.5 gives -602. Above 1
        // the level rises in a straight line to about 1000 at 1.1. The logarithm has no value at
        // 0, so that case is fixed at -10000.
        if (mix > 1.0f)
            m_Cache.reverbRoomLevel = (int)((mix - 1.0f) * 10000.0f);
        else if (mix > 0.0f)
            m_Cache.reverbRoomLevel = (int)(std::log10(mix) * 2000.0f);
        else
            m_Cache.reverbRoomLevel = -10000;
        m_RoomLevelKnown = true;
    }
    m_Cache.reverbZoneMix = mix;

    // 5. Doppler, with the level cached by the previous update; 6. then the level.
    m_Cache.dopplerPitch = 1.0f;
    if (m_DopplerLevel > 0.0f && m_Cache.spatialBlendLevel > 0.0f)
    {
        // The distance is that length (0 without a listener, as the relative position is then).
        const float length = m_Cache.distance;
        // The speed along the line to the listener, positive when the source moves away. At
        // distance 0 there is no direction, and the division is avoided.
        const float h = length > 0.0f ? Dot(m_Cache.relativeVelocity, m_Cache.relativePosition) / length : 0.0f;
        // 340 is the speed of sound. Moving away at 34 with factor and level 1 gives 306 / 340 =
        // 0.9, a lower pitch. The blend mixes this with 1, so at blend 0.5 the pitch is 0.95. The
        // small floor keeps the shifted part above 0 for very fast sources.
        const float f = (340.0f - context.dopplerFactor * m_Cache.dopplerLevel * h) / 340.0f;
        m_Cache.dopplerPitch = 1.0f - m_Cache.spatialBlendLevel + m_Cache.spatialBlendLevel * std::max(f, 0.000001f);
    }
    m_Cache.dopplerLevel = m_DopplerLevel;

    // 7. The listener's matrix (the source's was built in step 1); 8. output channels.
    m_Cache.listenerMatrix = listener != nullptr ? listener->GetWorldMatrix() : m_Cache.sourceMatrix;
    m_Cache.outputChannelCount = context.outputChannelCount;

    // 9. Attenuation, which a spatializer may compute itself.
    m_Cache.attenuation = ComputeAttenuation(m_Cache.distance, context.rolloffScale);
    AudioEffectState* spatializerState = m_SpatializerDSP != nullptr ? GetEffectState(m_SpatializerDSP) : nullptr;
    // The plug-in is given the source's own attenuation and may replace it. Its answer counts only
    // if the callback returns 0; otherwise the computed value stays.
    if (m_SpatializerData != nullptr && m_SpatializerData->distanceattenuationcallback != nullptr && spatializerState != nullptr)
    {
        float attenuation = 0.0f;
        if (m_SpatializerData->distanceattenuationcallback(spatializerState, m_Cache.distance, m_Cache.attenuation, &attenuation) == 0)
            m_Cache.attenuation = attenuation;
    }
    // 10. Volume: with a spatializer the distance goes to its input, the dry group or the volume.
    float volume = m_Volume, audibility = 1.0f, inputMix = 1.0f;
    if (m_SpatializerData != nullptr && m_SpatializerDSP != nullptr)
    {
        // The blend decides how much of the attenuation applies: attenuation 0.25 at blend 0.5
        // gives 0.625. The blend is read from the plug-in's record, which ApplyChangesToInstance
        // fills after this, so it is the one from the last apply.
        const float b = (m_Cache.attenuation - 1.0f) * m_SpatializerData->spatialblend + 1.0f;
        const bool selfAttenuating = spatializerState != nullptr && spatializerState->description != nullptr &&
                                     (spatializerState->description->definition.flags & kAudioEffectAppliesDistanceAttenuation) != 0;
        // The factor is used in one place, so the distance is not counted twice. A plug-in that
        // attenuates by itself gets it as audibility only, one placed after the effects gets it as
        // input mix too, and otherwise it lowers the source's volume. Without a spatializer the
        // attenuation goes through the channel's m_AttenuationVolume.
        if (selfAttenuating)
            audibility = b;
        else if (m_SpatializePostEffects && !m_BypassEffects)
            inputMix = audibility = b;
        else
            volume *= b;
    }
    m_SpatializerInputMix = inputMix;
    m_Audibility = audibility;
    m_Cache.volume = volume;

    // 11.
    m_Cache.mute = m_Mute;
    m_Cache.priority = m_Priority;
    CopyToPluginRecords();
}

void AudioSource::CopyToPluginRecords()
{
    // The records are read by plug-ins, so they get the matrices of the same cache update the
    // channel's values come from.
    if (m_SpatializerData != nullptr)
    {
        std::memcpy(m_SpatializerData->listenermatrix, m_Cache.listenerMatrix.GetPtr(), sizeof(float) * 16);
        std::memcpy(m_SpatializerData->sourcematrix, m_Cache.sourceMatrix.GetPtr(), sizeof(float) * 16);
    }
    if (m_AmbisonicData != nullptr)
    {
        std::memcpy(m_AmbisonicData->listenermatrix, m_Cache.listenerMatrix.GetPtr(), sizeof(float) * 16);
        std::memcpy(m_AmbisonicData->sourcematrix, m_Cache.sourceMatrix.GetPtr(), sizeof(float) * 16);
        m_AmbisonicData->ambisonicOutChannels = m_Cache.outputChannelCount;
    }
}

namespace
{
// Whether the channel holds every value ApplyToChannel would send it without plug-ins, with the
// attenuation volume of its step 1 written.
__attribute__((always_inline)) inline bool AudioChannelHoldsCache(const SoundChannelInstance& instance, const AudioSourceCache& cache)
{
    typedef SoundChannelInstance::SentValues Sent;
    static_assert(offsetof(Sent, vel) == offsetof(Sent, pos) + 12 && offsetof(Sent, panlevel) == offsetof(Sent, vel) + 12 &&
                      offsetof(Sent, spread) == offsetof(Sent, panlevel) + 4 && offsetof(Sent, pan) == offsetof(Sent, spread) + 4 &&
                      offsetof(Sent, minDist) == offsetof(Sent, pan) + 4 && offsetof(Sent, maxDist) == offsetof(Sent, minDist) + 4 &&
                      offsetof(Sent, volume) == offsetof(Sent, maxDist) + 4,
                  "the sent values from the position to the volume are twelve floats in a row");
    static_assert(offsetof(AudioSourceCache, velocity) == offsetof(AudioSourceCache, position) + 12 &&
                      offsetof(AudioSourceCache, spatialBlendLevel) == offsetof(AudioSourceCache, velocity) + 12 &&
                      offsetof(AudioSourceCache, spread) == offsetof(AudioSourceCache, spatialBlendLevel) + 4 &&
                      offsetof(AudioSourceCache, stereoPan) == offsetof(AudioSourceCache, spread) + 4 &&
                      offsetof(AudioSourceCache, minDistance) == offsetof(AudioSourceCache, stereoPan) + 4 &&
                      offsetof(AudioSourceCache, maxDistance) == offsetof(AudioSourceCache, minDistance) + 4 &&
                      offsetof(AudioSourceCache, distance) == offsetof(AudioSourceCache, maxDistance) + 4,
                  "the cache's position to its maximum distance are eleven floats in that order, then one more");
    const uint32_t all = Sent::kAttributes | Sent::kMinMaxDistance | Sent::kPanLevel | Sent::kSpread | Sent::kPan | Sent::kVolume |
                         Sent::kFrequency | Sent::kReverbRoom | Sent::kMute | Sent::kPriority;
    const Sent& sent = instance.GetSent();
    // Cheap integer tests come first. A value never sent to this channel has its bit missing in
    // `held`, and then the stored number means nothing and the full path must run.
    if ((sent.held & all) != all || sent.reverbRoom != cache.reverbRoomLevel || sent.mute != cache.mute || sent.priority != cache.priority)
        return false;
    // The steps' float comparisons, four at a time (equal as ==: NaN never, the two zeros yes);
    // the last four are the pan and the distances with the attenuation volume in the distance's place.
    const float* held = &sent.pos.x;
    const float* mine = &cache.position.x;
    // Twelve floats are compared in three groups. The first group is position and velocity x, the
    // second the rest of the velocity, blend and spread, the third pan, minimum and maximum
    // distance, and volume. The cache has the distance where the channel has the volume, so the
    // shuffle puts the product in its place. The layout checks above protect this: reordering
    // either struct stops the build.
    const __m128 tail = _mm_loadu_ps(mine + 8);
    const __m128 volume = _mm_set_ss(instance.m_AttenuationVolume * cache.volume);
    const __m128 last = _mm_shuffle_ps(tail, _mm_shuffle_ps(tail, volume, _MM_SHUFFLE(0, 0, 2, 2)), _MM_SHUFFLE(2, 0, 1, 0));
    const __m128 first = _mm_cmpeq_ps(_mm_loadu_ps(held), _mm_loadu_ps(mine));
    const __m128 second = _mm_cmpeq_ps(_mm_loadu_ps(held + 4), _mm_loadu_ps(mine + 4));
    const __m128 third = _mm_cmpeq_ps(_mm_loadu_ps(held + 8), last);
    // All four lanes of all three comparisons must be true, hence the mask 0xF.
    if (_mm_movemask_ps(_mm_and_ps(_mm_and_ps(first, second), third)) != 0xF)
        return false;
    // Step 1 asks before step 8 writes the source volume, step 8 after.
    return instance.HoldsVolume() && instance.HoldsFrequencyOf(cache.dopplerPitch);
}
}

bool AudioSource::ApplyToChannel(const SoundChannel& channel)
{
    SoundChannelInstance* instance = channel.Get();
    if (instance == nullptr)
    {
        ErrorStringFormat("%s(%d) : Error executing %s (%s)", kAudioSourceFile, __LINE__, "channel->isVirtual(&isVirtual)",
                          FMOD_ErrorString(FMOD_ERR_INVALID_HANDLE));
        return true;
    }
    // An ended channel was answered with true above, the same answer a failed isVirtual query
    // gives, so callers treat both as not heard.
    return ApplyToInstance(*instance);
}

// Inline in the update: the fields alone are written when the channel holds every value.
__attribute__((always_inline)) inline bool AudioSource::ApplyToInstance(SoundChannelInstance& instance)
{
    // Without plug-ins, a channel that holds every value of the steps below (their usual state)
    // gets no call from any of them: that is found at once, and only the fields are written.
    if (m_SpatializerDSP == nullptr && m_SpatializerData == nullptr && m_AmbisonicData == nullptr && instance.m_AmbisonicDecoder == nullptr)
    {
        const AudioSourceCache& cache = m_Cache;
        // 1. (The plug-ins, absent here, would attenuate by distance themselves.)
        instance.m_AttenuationVolume = cache.attenuation * cache.spatialBlendLevel + (1.0f - cache.spatialBlendLevel);
        if (AudioChannelHoldsCache(instance, cache))
        {
            // The fields are still written although no call goes out, so that later pitch and
            // volume updates of the channel start from current values.
            instance.m_DopplerPitch = cache.dopplerPitch;
            instance.m_SourceVolume = cache.volume;
            instance.m_ChannelFlags &= ~2u;
            bool isVirtual = false;
            if (!KitCall(instance.isVirtual(&isVirtual), __LINE__, "channel->isVirtual(&isVirtual)"))
                return true;
            return isVirtual;
        }
    }
    return ApplyChangesToInstance(instance);
}

bool AudioSource::ApplyChangesToInstance(SoundChannelInstance& channelInstance)
{
    SoundChannelInstance* instance = &channelInstance;
    const AudioSourceCache& cache = m_Cache;
    // A plug-in takes over the distance only when both its DSP and its record exist. With one of
    // them missing the channel is attenuated here as usual.
    const bool spatialized = m_SpatializerDSP != nullptr && m_SpatializerData != nullptr;
    const bool ambisonic = instance->m_AmbisonicDecoder != nullptr && m_AmbisonicData != nullptr;
    // Every update pushes the whole record, mostly unchanged: a value the channel already holds
    // from its last call is not sent again (the order of the calls that go is kept).
    typedef SoundChannelInstance::SentValues Sent;
    const Sent& sent = instance->GetSent();
    // A value counts as held only if it was sent before and is equal. NaN is equal to nothing, so
    // it is sent again each time.
    auto holds = [&](uint32_t bit, float held, float value) { return sent.Holds(bit) && held == value; };
    // 1. The plug-ins attenuate by distance themselves.
    instance->m_AttenuationVolume =
        spatialized || ambisonic ? 1.0f : cache.attenuation * cache.spatialBlendLevel + (1.0f - cache.spatialBlendLevel);
    // Sent now if the attenuation changed the product; the source volume written further down is
    // tested separately.
    if (!instance->HoldsVolume())
        instance->UpdateVolume();
    // 2. What the decoder's attenuation is.
    if (ambisonic)
    {
        float x = cache.attenuation;
        AudioEffectState* decoderState = GetEffectState(instance->m_AmbisonicDecoder);
        if (m_AmbisonicData->distanceattenuationcallback != nullptr && decoderState != nullptr)
        {
            float attenuation = 0.0f;
            if (m_AmbisonicData->distanceattenuationcallback(decoderState, cache.distance, x, &attenuation) == 0)
                x = attenuation;
        }
        // As with the spatializer, the blend scales how far the attenuation pulls away from 1. The
        // record's blend is overwritten further down, so this uses the value of the previous
        // apply.
        instance->m_AmbisonicAttenuation = (x - 1.0f) * m_AmbisonicData->spatialblend + 1.0f;
    }
    const FMOD_VECTOR pos = {cache.position.x, cache.position.y, cache.position.z};
    const FMOD_VECTOR vel = {cache.velocity.x, cache.velocity.y, cache.velocity.z};
    if (!(sent.Holds(Sent::kAttributes) && sent.pos.x == pos.x && sent.pos.y == pos.y && sent.pos.z == pos.z &&
          sent.vel.x == vel.x && sent.vel.y == vel.y && sent.vel.z == vel.z))
        KitCall(instance->set3DAttributes(&pos, &vel), __LINE__, "channel.set3DAttributes(&pos, &vel)");
    // With a plug-in placing the sound, the kit's own 3D blend and pan are set to 0, otherwise the
    // sound would be positioned twice. The real values go into the plug-in's records below.
    if (m_SpatializerDSP != nullptr || instance->m_AmbisonicDecoder != nullptr)
    {
        if (!holds(Sent::kPanLevel, sent.panlevel, 0.0f))
            KitCall(instance->set3DPanLevel(0.0f), __LINE__, "channel.set3DPanLevel(0.0f)");
        if (!holds(Sent::kPan, sent.pan, 0.0f))
            KitCall(instance->setPan(0.0f), __LINE__, "channel.setPan(0.0f)");
    }
    else
    {
        if (!holds(Sent::kPanLevel, sent.panlevel, cache.spatialBlendLevel))
            KitCall(instance->set3DPanLevel(cache.spatialBlendLevel), __LINE__, "channel.set3DPanLevel(cache.spatialBlendLevel)");
        if (!holds(Sent::kSpread, sent.spread, cache.spread))
            KitCall(instance->set3DSpread(cache.spread), __LINE__, "channel.set3DSpread(cache.spread)");
        if (!holds(Sent::kPan, sent.pan, cache.stereoPan))
            KitCall(instance->setPan(cache.stereoPan), __LINE__, "channel.setPan(cache.stereoPan)");
    }
    if (m_SpatializerData != nullptr)
    {
        m_SpatializerData->spatialblend = cache.spatialBlendLevel;
        m_SpatializerData->spread = cache.spread;
        m_SpatializerData->stereopan = cache.stereoPan;
    }
    if (m_AmbisonicData != nullptr)
    {
        m_AmbisonicData->spatialblend = cache.spatialBlendLevel;
        m_AmbisonicData->spread = cache.spread;
        m_AmbisonicData->stereopan = cache.stereoPan;
    }
    if (!(holds(Sent::kMinMaxDistance, sent.minDist, cache.minDistance) && sent.maxDist == cache.maxDistance))
        KitCall(instance->set3DMinMaxDistance(cache.minDistance, cache.maxDistance), __LINE__,
                "channel.set3DMinMaxDistance(cache.minDistance, cache.maxDistance)");
    if (m_SpatializerData != nullptr)
    {
        m_SpatializerData->minDistance = cache.minDistance;
        m_SpatializerData->maxDistance = cache.maxDistance;
        m_SpatializerData->reverbzonemix = cache.reverbZoneMix;
    }
    if (m_AmbisonicData != nullptr)
        m_AmbisonicData->reverbzonemix = cache.reverbZoneMix;
    // The room level is the only property this sets: the others stay as the channel has them.
    const int room = m_SpatializerData != nullptr || m_AmbisonicData != nullptr ? -10000 : cache.reverbRoomLevel;
    if (!(sent.Holds(Sent::kReverbRoom) && sent.reverbRoom == room))
    {
        FMOD_REVERB_CHANNELPROPERTIES props = {};
        // The call below sets the whole structure, so the current one is read first and just the
        // room level is changed.
        KitCall(instance->getReverbProperties(&props), __LINE__, "channel.getReverbProperties(&props)");
        props.Room = room;
        KitCall(instance->setReverbProperties(&props), __LINE__, "channel.setReverbProperties(&props)");
    }
    instance->m_DopplerPitch = cache.dopplerPitch;
    if (!instance->HoldsFrequency())
        instance->UpdatePitch();
    if (ambisonic)
    {
        // The decoder's attenuation is applied as volume here, since m_AttenuationVolume was set
        // to 1 for this case. The record gets the plain volume, and 0 while muted, so the plug-in
        // learns of the mute too.
        instance->m_SourceVolume = cache.volume * instance->m_AmbisonicAttenuation;
        m_AmbisonicData->volume = cache.mute ? 0.0f : cache.volume;
    }
    else
        instance->m_SourceVolume = cache.volume;
    // Asked a second time because the source volume has just been written; the first test covered
    // the change in attenuation.
    if (!instance->HoldsVolume())
        instance->UpdateVolume();
    // Mute is sent on its own and does not touch the volume, so unmuting needs no volume to be
    // restored.
    if (!(sent.Holds(Sent::kMute) && sent.mute == cache.mute))
        KitCall(instance->setMute(cache.mute), __LINE__, "channel.setMute(cache.mute)");
    if (!(sent.Holds(Sent::kPriority) && sent.priority == cache.priority))
        KitCall(instance->setPriority(cache.priority), __LINE__, "channel.setPriority(cache.priority)");
    if (m_SpatializerDSP != nullptr)
        instance->m_ChannelFlags |= 2u;
    else
        instance->m_ChannelFlags &= ~2u;
    bool isVirtual = false;
    // A failed query counts as virtual, the same as in the short path of ApplyToInstance.
    if (!KitCall(instance->isVirtual(&isVirtual), __LINE__, "channel->isVirtual(&isVirtual)"))
        return true;
    return isVirtual;
}

// An index out of range reads as 0, here and in the two functions below, so a caller can ask
// without checking the count first.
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
    // Goes from the end down, because a removed entry is replaced by the last one. The entry that
    // moves into place i lies behind i and was already checked, so none is missed. The order of
    // the remaining entries is not kept: removing the first of three leaves the third, then the
    // second.
    for (int i = GetNumExtensionProperties() - 1; i >= 0; --i)
    {
        if (m_ExtensionProperties[i].extensionName != extensionName)
            continue;
        m_ExtensionProperties[i] = m_ExtensionProperties.back();
        m_ExtensionProperties.pop_back();
    }
}
