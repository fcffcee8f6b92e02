#pragma once

// The global manager that owns the sound kit (Platform/FMOD): it starts the kit from the project's
// audio settings with output fallbacks, builds the fixed channel-group tree every sound plays
// into, closes and restarts the kit on a configuration or device change, and keeps the DSP clock
// the scheduled starts and pauses are measured in. Entry 3 of the manager context. Main thread.

#include "Modules/Audio/Public/SoundHandle.h"
#include "Platform/FMOD/FMODKit.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/Utilities/CallbackArray.h"

#include <atomic>
#include <cstdint>
#include <vector>

class AudioClip;
class AudioListener;
class AudioSource;
class ScriptSampleBuffers;
class SoundManager;
class Transform;

// Process-wide values the manager writes and the channel and DSP code reads.
struct AudioProcessWide
{
    int outputSampleRate = 0;
    int dspBufferLength = 0;
    std::atomic<uint64_t> dspClock{0}; // advanced by the master DSP on the mixer thread
    uint32_t status = 0;        // bit 0: the update has run; bit 1: the player is paused
};
AudioProcessWide& GetAudioProcessWide();

// One record of a mixer's group tree, as the mixer constant stores it (16 bytes).
struct AudioMixerGroupRecord
{
    int32_t parent; // index of the parent group, -1 for the root
    uint8_t mute;
    uint8_t solo;
    uint8_t padding[10];
};
static_assert(sizeof(AudioMixerGroupRecord) == 16, "a group record is 16 bytes");

// The audio update's run of channel pushes under one hold of the kit's lock (its channel batch)
// instead of one lock per call; the mixer waits for the run. Nothing without a kit; a kit that
// was replaced meanwhile is left alone.
class AudioChannelBatch
{
public:
    explicit AudioChannelBatch(FMOD::System* system);
    ~AudioChannelBatch();
    AudioChannelBatch(const AudioChannelBatch&) = delete;
    AudioChannelBatch& operator=(const AudioChannelBatch&) = delete;

private:
    FMOD::System* m_System;
};

class AudioManager : public GlobalGameManager
{
    ZOLVA_DECLARE_CLASS(AudioManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioManager(MemLabelId label, ObjectCreationMode mode);
    ~AudioManager() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void MainThreadCleanup() override;

    // Kit start-up, output selection, shutdown and reset.
    bool InitFMOD(FMOD_OUTPUTTYPE outputType);
    bool InitOutputDevice(bool useDriverRate, FMOD_OUTPUTTYPE outputType);
    void CloseFMOD();
    void ResetFMOD(FMOD_OUTPUTTYPE* previousOutput = nullptr);
    void RerouteReverbUnit();

    void ApplySettings();
    // Paces the null and WAV outputs by the player's clock (the time since start-up, which a
    // headless run advances by each display frame, paused or not), counted from the kit's start.
    void PaceOutput();
    void Update();
    void SetPause(bool pause);
    void SetApplicationPause(bool pause);
    void UpdatePauseState();
    bool IsAudioPaused(bool ignorePause) const { return m_ApplicationPaused || (m_Paused && !ignorePause); }
    void DispatchConfigurationChanged();
    void MarkConfigurationChanged(bool deviceWasChanged);
    bool SelectOutputDevice(const FMOD_GUID* driver);
    // Stores the device asked for (null clears it).
    void SetRequestedOutputDevice(const FMOD_GUID* driver);
    const FMOD_GUID& GetRequestedOutputDevice() const { return m_RequestedOutputDevice; }
    // The sound manager while the kit runs, else null.
    SoundManager* GetSoundManager() const;
    // A movie clip's sound: an endless kit stream of the clip's format (16-bit mono at 22050 Hz
    // for a movie) whose read callback takes the samples the movie queued (AudioClip::moviepcmread),
    // in pieces of 4096 frames. The sound's user data is its instance's record, which finds the
    // clip only while the clip lives. A refusal is the step error "Failed to create FMOD sound
    // from movie" and an empty handle.
    SoundHandle CreateMovieSound(AudioClip* clip);
    // The kit's device-list-changed event (inside its update): the current device is selected
    // again; failing that, the next Update resets the kit.
    void HandleDeviceListChanged();

    // Source bookkeeping. The playing list holds the sources the update runs; the waiting list
    // holds the sources whose new channel waits, paused, for the next update to start it.
    void AddAudioSource(AudioSource* source);
    // Takes the source off both lists.
    void RemoveAudioSource(AudioSource* source);
    // Puts the source (again) on the waiting list with its start: 0 at once, -d after d seconds,
    // t > 0 at t seconds of unpaused output.
    void ScheduleSource(AudioSource* source, double time);
    void UnscheduleSource(AudioSource* source);
    bool IsSourceScheduled(const AudioSource* source) const;
    size_t GetScheduledSourceCount() const { return m_ScheduledSources.Count(); }
    // Starts every waiting source that still has a channel (on its DSP clock when it asked for a
    // time), moves it to the playing list and empties the waiting list.
    void ProcessScheduledSources();
    const std::vector<AudioSource*>& GetPlayingSources() const { return m_PlayingSources; }
    // The update's pass over the playing sources (each one's per-frame hook: its 3D parameters
    // recomputed and pushed), under one channel batch.
    void UpdatePlayingSources();
    // The listener heard: the most recently enabled one, or null.
    AudioListener* GetAudioListener() const;

    // The helper lending sample arrays to script callbacks, made on first use (main thread).
    ScriptSampleBuffers* GetScriptAudioBuffers();
    // The helper if it was made: the mixer thread's view, which never makes it.
    ScriptSampleBuffers* PeekScriptAudioBuffers() const { return m_ScriptAudioBuffers.load(std::memory_order_acquire); }
    // Frees the helper (the manager's cleanup; tests that start a new kit).
    void DestroyScriptAudioBuffers();
    // The engine-wide refresh: makes the helper if missing and has it allocate its arrays anew for
    // the kit's current format. Runs after every kit start.
    static void RefreshScriptAudioBuffers();

    // Mixer hooks; no mixer asset class exists, so only these shared pieces are here.
    // Whether each of `count` groups is muted: with any group soloed, every group that is not
    // soloed itself or below a soloed one; else every group muted itself or below a muted one.
    // A parent index outside the tree ends the walk up.
    static void ResolveMixerGroupMutes(const AudioMixerGroupRecord* groups, int count, bool* muted);
    // The channel group a mixer group's output goes to: `output` when the mixer resolved it, else
    // the manager's default group with the routing error.
    FMOD::ChannelGroup* ResolveMixerGroupOutput(FMOD::ChannelGroup* output, const char* mixerName) const;
    // Whether a mixer operation may run: audio enabled and the mixer's runtime loaded; else the
    // error "Mixer is not initialized".
    bool CheckMixerReady(bool runtimeLoaded) const;
    // 2^x by a quadratic in the fraction and the whole part put in the exponent (x >= -127).
    static float MixerFastExp2(float x);
    // 10^x as 2^(3.322996 x) by the fast power of two.
    static float MixerFastPow10(float x);
    // A mixer attenuation in decibels as an amplitude gain: 10^(dB / 20).
    static float MixerDecibelsToGain(float decibels);
    // 1 - (1 - a)^(1 / b) by the fast logarithm and power of two; 1 for b <= 0.
    static float MixerOneMinusPow(float a, float b);

    // The DSP clock at which a scheduled start at `time` seconds begins: t > 0 counts from the
    // start of output plus the clocks spent paused, t < 0 counts -t seconds from now.
    static uint64_t ScheduledStartClock(double time, int outputRate, uint64_t pausedClocks, uint64_t now);

    bool IsAudioDisabled() const { return m_DisableAudio; }
    bool GetVirtualizeEffects() const { return m_VirtualizeEffects; }
    FMOD::System* GetFMODSystem() const { return m_FMODSystem; }
    FMOD::ChannelGroup* GetChannelGroup_FMODMaster() const { return m_ChannelGroup_FMODMaster; }
    FMOD::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVol; }
    FMOD::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVol; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVol; }
    FMOD::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVol; }
    FMOD::DSP* GetMasterDSP() const { return m_MasterDSP; }

    uint64_t GetDSPClock() const;
    int GetOutputSampleRate() const;
    int GetDSPBufferLength() const;
    int GetNumOutputDrivers() const;
    int GetSpeakerModeChannelCount() const;

    // Serialized settings.
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume) { m_Volume = volume; }
    int GetSpeakerMode() const { return m_DefaultSpeakerMode; }
    void SetSpeakerMode(int mode) { m_DefaultSpeakerMode = mode; }
    void SetSampleRate(int rate) { m_SampleRate = rate; }
    int GetSampleRate() const { return m_SampleRate; }
    void SetDSPBufferSize(int length) { m_DSPBufferSize = length; }
    int GetDSPBufferSize() const { return m_DSPBufferSize; }
    void SetVirtualVoiceCount(int count) { m_VirtualVoiceCount = count; }
    void SetRealVoiceCount(int count) { m_RealVoiceCount = count; }
    int GetRealVoiceCount() const { return m_RealVoiceCount; }
    void SetDisableAudio(bool disable) { m_DisableAudio = disable; }
    float GetRolloffScale() const { return m_RolloffScale; }
    const core::string& GetSpatializerPluginName() const { return m_SpatializerPlugin; }
    const core::string& GetAmbisonicDecoderPluginName() const { return m_AmbisonicDecoderPlugin; }
    void SetSpatializerPluginName(const char* name) { m_SpatializerPlugin = name; }
    void SetAmbisonicDecoderPluginName(const char* name) { m_AmbisonicDecoderPlugin = name; }
    float GetDopplerFactor() const { return m_DopplerFactor; }
    void SetRolloffScale(float scale) { m_RolloffScale = scale; }
    void SetDopplerFactor(float factor) { m_DopplerFactor = factor; }

    // What the kit was last started with: {speaker mode, rate, DSP buffer, virtual, real voices}.
    struct ActiveConfiguration
    {
        int speakerMode = 2, sampleRate = 0, dspBufferSize = 0, virtualVoiceCount = 512, realVoiceCount = 32;
    };
    const ActiveConfiguration& GetActiveConfiguration() const { return m_Active; }
    float GetCurrentVolume() const { return m_CurrentVolume; }
    bool IsEmulatedOutput() const { return m_EmulatedOutput; }
    const core::string& GetLastErrorString() const { return m_LastErrorString; }
    int GetLastError() const { return m_LastError; }
    uint64_t GetPausedDSPClocks() const { return m_PausedDSPClocks; }
    int GetResetCount() const { return m_ResetCount; }

    // Called with the device-was-changed flag on each configuration change (the script layer's
    // AudioSettings notification registers here).
    static CallbackArray1<bool>& ConfigurationChangedCallbacks();

private:
    // The step reporter: true for 0, else stores and logs the error and answers false.
    bool CheckStep(FMOD_RESULT result, int line, const char* message);
    void LogKitCall(FMOD_RESULT result, int line, const char* expression);

    float m_Volume;
    float m_RolloffScale;
    float m_DopplerFactor;
    int m_DefaultSpeakerMode;
    int m_SampleRate;
    int m_DSPBufferSize;
    int m_VirtualVoiceCount;
    int m_RealVoiceCount;
    core::string m_SpatializerPlugin;
    core::string m_AmbisonicDecoderPlugin;
    bool m_DisableAudio;
    bool m_VirtualizeEffects;

    float m_CurrentVolume = 1.0f;
    bool m_Paused = false;
    bool m_ApplicationPaused = false;
    FMOD::System* m_FMODSystem = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FMODMaster = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FX_IgnoreVol = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_FX_UseVol = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVol = nullptr;
    FMOD::ChannelGroup* m_ChannelGroup_NoFX_UseVol = nullptr;
    FMOD::DSP* m_MasterDSP = nullptr;
    unsigned int m_DriverCaps = 0;
    int m_DriverSpeakerMode = 2;
    ActiveConfiguration m_Active;
    core::string m_LastErrorString;
    int m_LastError = 0;
    uint64_t m_PausedDSPClocks = 0;
    uint64_t m_PauseStartDSPClock = 0;
    bool m_PauseStarted = false;
    double m_OutputClockStart = 0.0;
    bool m_OutputPaced = false;
    int m_DefaultDSPBufferSize = 0;
    bool m_ConfigurationChangePending = false;
    bool m_DeviceWasChanged = false;
    bool m_ResetRequested = false;
    int m_NotificationDepth = 0;
    FMOD_GUID m_CurrentOutputDevice = {};
    FMOD_GUID m_RequestedOutputDevice = {};
    bool m_EmulatedOutput = false;
    int m_ResetCount = 0;
    std::vector<AudioSource*> m_PlayingSources;
    // What the update's pass reads first of each playing source, in the list's order: the source
    // and its game object's transform, found again when the list or any game object's component
    // list has changed since (the component-list write count they were found at; 0: to be found).
    struct SourceUpdateEntry
    {
        AudioSource* source;
        Transform* transform;
    };
    void FindSourceEntries();
    std::vector<SourceUpdateEntry> m_SourceEntries;
    uint64_t m_SourceEntriesFoundAt = 0;
    // The storage of the update pass's copy of those entries, kept between updates.
    std::vector<SourceUpdateEntry> m_SourceUpdateList;
    // The copies of passes now running (a script told of a play on awake may start another): a
    // source leaving the list is struck from them, as it may be destroyed before they reach it.
    std::vector<std::vector<SourceUpdateEntry>*> m_RunningSourcePasses;
    AudioListNode<AudioSource> m_ScheduledSources;
    std::atomic<ScriptSampleBuffers*> m_ScriptAudioBuffers{nullptr};
};

AudioManager& GetAudioManager();
AudioManager* GetAudioManagerPtr();
