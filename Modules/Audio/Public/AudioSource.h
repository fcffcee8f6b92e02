#pragma once

// The audio components of a game object. AudioSource plays its clip through one main sound
// channel routed via two channel groups of its own ("ASrcDryGroup" into "ASrcWetGroup") to the
// audio manager's source group; the channel is created paused and started by the next audio
// update. Main thread.

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/SoundChannel.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Transform/Transform.h"

#include <cstdint>
#include <vector>

// The spatial parameters of one source, recomputed every audio update and pushed to its channel.
struct AudioAmbisonicData;
struct AudioSpatializerData;
class AudioCustomFilter;

struct AudioSourceCache
{
    // First the eleven floats a channel's held values are compared with, in their order there.
    Vector3f position;
    Vector3f velocity;
    float spatialBlendLevel;
    float spread;
    float stereoPan;
    float minDistance, maxDistance;
    float distance;
    Vector3f relativeVelocity;
    Vector3f relativePosition;
    float reverbZoneMix;
    int reverbRoomLevel;
    float dopplerPitch;
    float dopplerLevel;
    Matrix4x4f sourceMatrix;
    Matrix4x4f listenerMatrix;
    int outputChannelCount;
    float attenuation;
    float volume;
    bool mute;
    int priority;
};

// What every source of one audio update reads alike: the listener heard (the last enabled one,
// or null), the time manager's inverse frame time and the audio manager's settings.
struct AudioSourceUpdateContext
{
    const AudioListener* listener = nullptr;
    float inverseFrameTime = 0.0f;
    float dopplerFactor = 1.0f;
    float rolloffScale = 1.0f;
    int outputChannelCount = 2;

    static AudioSourceUpdateContext Current();
};

class AudioSource : public AudioBehaviour
{
    ZOLVA_DECLARE_CLASS(AudioSource, AudioBehaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioSource(MemLabelId label, ObjectCreationMode mode);
    ~AudioSource() override;
    void MainThreadCleanup() override;
    // A component added to the game object may be a script filter: the chain is rebuilt at once.
    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;

    // delay: 0 at once, -d after d seconds, d > 0 an absolute start on the audio clock.
    void Play(double delay);
    void Stop();
    bool IsPlaying() const;

    AudioClip* GetAudioClip() const;
    void SetAudioClip(AudioClip* clip);
    InstanceID GetAudioClipID() const { return m_AudioClip.GetInstanceID(); }

    void SetPitch(float pitch);
    float GetPitch() const { return m_Pitch; }
    void SetLoop(bool loop);
    bool GetLoop() const { return m_Loop; }
    void SetVolume(float volume) { m_Volume = volume; }
    float GetVolume() const { return m_Volume; }
    // Stores the flag; when it differs from whether the spatializer exists, the channel-group
    // set-up makes it (from the plug-in the audio settings name) or releases it.
    void SetSpatialize(bool spatialize);
    bool GetSpatialize() const { return m_Spatialize; }
    void SetPlayOnAwake(bool playOnAwake) { m_PlayOnAwake = playOnAwake; }
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }

    float GetMinDistance() const { return m_MinDistance; }
    void SetMinDistance(float distance) { m_MinDistance = distance; }
    float GetMaxDistance() const { return m_MaxDistance; }
    void SetMaxDistance(float distance) { m_MaxDistance = distance; }
    float GetDopplerLevel() const { return m_DopplerLevel; }
    void SetDopplerLevel(float level) { m_DopplerLevel = level; }
    int GetPriority() const { return m_Priority; }
    void SetPriority(int priority) { m_Priority = priority; }
    float GetPan2D() const { return m_Pan2D; }
    int GetRolloffMode() const { return m_RolloffMode; }

    AnimationCurve& GetRolloffCurve() { return m_RolloffCustomCurve; }
    AnimationCurve& GetSpatialBlendCurve() { return m_PanLevelCustomCurve; }
    AnimationCurve& GetSpreadCurve() { return m_SpreadCustomCurve; }
    AnimationCurve& GetReverbZoneMixCurve() { return m_ReverbZoneMixCustomCurve; }

    // Extension properties: names are property-name identifiers.
    struct ExtensionProperty
    {
        int extensionName;
        int propertyName;
        float value;
    };
    int GetNumExtensionProperties() const { return static_cast<int>(m_ExtensionProperties.size()); }
    int ReadExtensionName(int index) const;
    int ReadExtensionPropertyName(int index) const;
    float ReadExtensionPropertyValue(int index) const;
    void ClearExtensionProperties(int extensionName);
    void AddExtensionProperty(const ExtensionProperty& property) { m_ExtensionProperties.push_back(property); }

    // The spatial parameters: recomputed from the transform, the listener and the curves (the two
    // matrices only while a plug-in record reads them), then pushed to a channel, leaving out what
    // the channel already holds (true when that channel is virtual).
    void UpdateCache();
    // The same, with what all sources of one update read alike taken once by the caller.
    void UpdateCache(const AudioSourceUpdateContext& context);
    bool ApplyToChannel(const SoundChannel& channel);
    // Inline: the update evaluates three of them for every source, most with one key.
    float EvaluateDistanceCurve(const AnimationCurve& curve) const
    {
        const int keys = curve.GetKeyCount();
        if (keys == 0)
            return 0.0f;
        if (m_MaxDistance > 0.0f && keys != 1)
            return curve.Evaluate(m_Cache.distance / m_MaxDistance);
        return curve.GetKey(0).value;
    }
    float ComputeAttenuation(float distance) const;
    const AudioSourceCache& GetCache() const { return m_Cache; }
    // The records a spatializer and an ambisonic decoder read of this source, refreshed every
    // update (null while none works on it).
    // A DSP handed in here stays its giver's: the source releases only the one it made.
    void SetSpatializer(FMOD::DSP* dsp, AudioSpatializerData* data)
    {
        m_SpatializerDSP = dsp;
        m_SpatializerData = data;
        m_OwnsSpatializerDSP = false;
    }
    // A record handed in here stays its giver's; the one Play makes for an ambisonic clip is the
    // source's, freed (with the parameter values) when the source leaves its manager.
    void SetAmbisonicData(AudioAmbisonicData* data);
    AudioAmbisonicData* GetAmbisonicData() const { return m_AmbisonicData; }
    // The decoder's parameter values kept across Plays: set on each new decoder; +infinity where
    // the value is not known yet (it is read back from the decoder).
    const dynamic_array<float>& GetAmbisonicParameters() const { return m_AmbisonicParameters; }
    void CopyToPluginRecords();
    // What the spatializer's input and the dry group are to be scaled by (the kit's connections
    // and groups carry no such factors; kept for their readers).
    float GetSpatializerInputMix() const { return m_SpatializerInputMix; }
    float GetAudibility() const { return m_Audibility; }
    void SetSpatializePostEffects(bool post) { m_SpatializePostEffects = post; }
    void SetRolloffMode(int mode) { m_RolloffMode = mode; }
    void SetPan2D(float pan) { m_Pan2D = pan; }
    void SetBypassReverbZones(bool bypass) { m_BypassReverbZones = bypass; }
    void SetMute(bool mute) { m_Mute = mute; }

    // The script filter this source plays as its sound (it has no clip), or null.
    AudioCustomFilter* GetCustomFilter() const { return m_CustomFilter; }
    // The filter is going away (its component is destroyed): the source forgets it.
    void ForgetCustomFilter(AudioCustomFilter* filter);
    // Chains the game object's script filters, except the one played as the sound, on the wet
    // group in component order, then the spatializer on its group (nothing without the groups).
    void UpdateFilterChain();
    FMOD::DSP* GetSpatializerDSP() const { return m_SpatializerDSP; }
    AudioSpatializerData* GetSpatializerData() const { return m_SpatializerData; }

    const SoundChannel& GetChannel() const { return m_Channel; }
    // A channel another owner plays through this source (a video's audio track): routed through
    // the source's groups, given its settings at once and kept in step with them by every update
    // (pitch, volume, mute, pan and the 3D values). Its owner keeps it: one that has gone leaves
    // the list at the next update. Nothing without a valid channel.
    void AddExtraChannel(const SoundChannel& channel);
    const std::vector<SoundChannel>& GetExtraChannels() const { return m_ExtraChannels; }
    FMOD::ChannelGroup* GetDryGroup() const { return m_DryGroup; }
    FMOD::ChannelGroup* GetWetGroup() const { return m_WetGroup; }
    bool IsPlayOnAwakePending() const { return m_PlayOnAwakePending; }

    // The per-frame hook the audio manager calls: a pending play on awake starts here.
    void Update() override;
    // The hook as the audio manager's pass over its sources runs it, with the pass's context
    // (null: read it here) and the game object's transform when the pass knows it (null: it is
    // looked up here).
    void UpdateFrame(const AudioSourceUpdateContext* context, Transform* const* foundTransform = nullptr);
    // The game object's transform (null without a game object or transform).
    Transform* FindTransform() const
    {
        const GameObject* go = GetGameObject();
        return go != nullptr ? go->QueryComponent<Transform>() : nullptr;
    }
    // Starts loading what UpdateFrame reads beyond this source (the transform's store, the
    // curves' keys, the channel instance), for a pass that updates this source a few sources on:
    // each is found from a load before it, which the update would otherwise wait for in turn.
    // The transform is the game object's the caller knows (null: it is looked up here); returns
    // it, which the update then need not look up.
    Transform* PrefetchForUpdate(Transform* const* knownTransform) const;
    // Follows the audio manager's pause: a scheduled start moves later by the time spent paused.
    void UpdatePauseState();
    // The audio manager took the source off its waiting list: `scheduled` when it gave the channel
    // a DSP-clock start. The channel starts (or stays paused with the audio system).
    void StartAfterScheduling(bool scheduled);
    bool HasScheduledStartDelay() const { return m_HasScheduledStartDelay; }
    // Stops and releases the channel groups (the kit is closing).
    void ReleaseKitObjects();
    // The audio manager's playing sources, in the order they were added (empty without one).
    static const std::vector<AudioSource*>& GetActiveSources();

    // Told of every Play that got past its checks (played or not); by default the script
    // layer's InvokeOnAudioSourcePlay once the audio script classes are loaded.
    typedef void (*PlayNotification)(AudioSource& source);
    static PlayNotification SetPlayNotification(PlayNotification notification);

protected:
    friend class AudioManager;
    void AddToManager() override;
    void RemoveFromManager() override;

private:
    void OnAddComponent();
    void InitChannelGroups();
    // Pushes the cache and the pitch to the extra channels, dropping those that have gone.
    void UpdateExtraChannels();
    // Without a clip: the first script filter of the game object becomes the sound, played as a
    // generator on a paused channel. False when Play must end here (no channel to be had).
    bool PlayCustomFilter();
    void DetachCustomFilter();
    void ReleaseSpatializer();
    // At Play of an ambisonic clip: the record, then the decoder the audio settings choose on the
    // channel, with the kept parameter values.
    void SetUpAmbisonicDecoder();
    void FreeAmbisonicData();
    // Leaves the manager's lists, stops the channel and unnames the source in its filters.
    void ReleaseFromAudio();
    void AttachChannelGroups();
    void ReleaseChannelGroups();
    // The rolloff curve of data from before distance curves existed: the old volume law sampled
    // at 0, 0.1, 0.2, 0.4 ... and at MaxDistance, between the stored volume limits.
    void BuildLegacyRolloffCurve(float minVolume, float maxVolume, float rolloffFactor);
    // With no channel left, the source stops waiting to start.
    void ReleaseFilterChainIfIdle();
    void ResetCurves();
    float ComputeAttenuation(float distance, float rolloffScale) const;
    // UpdateCache with the source's transform already found (null: nothing is recomputed).
    void UpdateCacheFor(const AudioSourceUpdateContext& context, Transform* transform);
    bool KitCall(FMOD_RESULT result, int line, const char* call) const;
    // ApplyToChannel on the instance its caller found; the second makes the calls for the values
    // the channel does not hold.
    bool ApplyToInstance(SoundChannelInstance& instance);
    __attribute__((noinline)) bool ApplyChangesToInstance(SoundChannelInstance& instance);

    // What every audio update reads and writes comes first, together (then the cache, then the
    // curves): the update walks hundreds of sources, and each cache line it touches costs.
    float m_Volume = 1.0f;
    float m_DopplerLevel = 1.0f;
    float m_MinDistance = 1.0f;
    float m_MaxDistance = 500.0f;
    float m_Pan2D = 0.0f;
    int m_RolloffMode = 0;
    int m_Priority = 128;
    bool m_Mute = false;
    bool m_BypassEffects = false;
    bool m_HasExtraChannels = false;
    bool m_BypassReverbZones = false;
    bool m_SpatializePostEffects = false;
    bool m_RoomLevelKnown = false; // the cache's room level is that of its reverb-zone mix
    bool m_EffectsVirtualized = false;
    bool m_PlayOnAwakePending = false;
    int m_VelocityUpdateMode = 0; // 0 until the first audio update decides it, then 2: per frame
    float m_SpatializerInputMix = 1.0f;
    float m_Audibility = 1.0f;
    SoundChannel m_Channel;
    std::vector<SoundChannel> m_ExtraChannels;
    bool m_ExtraChannelsRouted = false; // every extra channel plays into the current dry group
    FMOD::DSP* m_SpatializerDSP = nullptr;
    AudioSpatializerData* m_SpatializerData = nullptr;
    AudioAmbisonicData* m_AmbisonicData = nullptr;
    AudioSourceCache m_Cache;
    // What the cache's source matrix was built from.
    Transform::KeptMatrixSource m_SourceMatrixFrom;
    AnimationCurve m_PanLevelCustomCurve;
    AnimationCurve m_SpreadCustomCurve;
    AnimationCurve m_ReverbZoneMixCustomCurve;
    AnimationCurve m_RolloffCustomCurve;

    // No mixer-group class exists: the reference is carried through serialization only.
    PPtr<Object> m_OutputAudioMixerGroup;
    PPtr<AudioClip> m_AudioClip;
    bool m_PlayOnAwake = true;
    float m_Pitch = 1.0f;
    bool m_Loop = false;
    bool m_Spatialize = false;
    bool m_BypassListenerEffects = false;

    FMOD::ChannelGroup* m_DryGroup = nullptr;
    FMOD::ChannelGroup* m_WetGroup = nullptr;
    bool m_HasScheduledStartDelay = false;
    uint64_t m_PauseStartDSPClock = 0;
    bool m_PauseStarted = false;
    bool m_NeedsLegacyUpgrade = false;
    std::vector<ExtensionProperty> m_ExtensionProperties;
    // The audio manager's waiting list: the link and the start asked for by Play.
    AudioListNode<AudioSource> m_ScheduledNode{this};
    double m_ScheduledTime = 0.0;
    AudioCustomFilter* m_CustomFilter = nullptr;
    bool m_FiltersNameThisSource = false; // some filter was made this source's (played or chained)
    bool m_ReleasedFromAudio = false;     // MainThreadCleanup left the lists and the channel
    bool m_OwnsSpatializerDSP = false;
    bool m_OwnsAmbisonicData = false;
    dynamic_array<float> m_AmbisonicParameters;
};
