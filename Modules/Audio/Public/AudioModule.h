#pragma once

// The audio module: the one IAudio object the engine reaches the audio code through
// (GetAudioInterface; null while no audio module is registered). Each operation forwards to the
// audio manager and the sound manager; those that may run before the managers exist answer
// neutrally. Creation publishes the interface and installs the player-loop steps
// "FixedUpdate/AudioFixedUpdate" and "PostLateUpdate/UpdateAudio"; destruction undoes both.
// Main thread.

#include "Runtime/Misc/AudioModuleInterface.h"

class AudioModule : public IAudio
{
public:
    void SetPause(bool paused) override;
    void SetApplicationPause(bool paused) override;
    void OnPlayerQuit() override;
    // Only with a running kit; listeners and sources have no fixed-step work yet.
    void FixedUpdate() override;
    // The manager's update (the null and WAV outputs first mix what the player's time made due),
    // then the sound manager's.
    void Update() override;
    uint64_t GetDSPClock() override;
    uint64_t GetSampleClock() override;
    uint32_t GetOutputSampleRate() override;
    uint32_t GetBufferSize() override;
    int GetDSPBufferLength() override;
    bool IsAudioTypeSupported(const char* path) override;
    AudioClip* CreateAudioClipFromStream(AudioDownloadStream* stream, const char* url, bool streaming, bool compressed, int audioType) override;
    AudioCustomFilter* CreateCustomFilter(MonoBehaviour* behaviour) override;
    void DestroyCustomFilter(AudioCustomFilter* filter) override;
    void SetDSPBypass(void* dsp, bool bypass) override;
    void ApplyAudioSettings(int mode) override;
    bool SelectOutputDevice(const void* identifier) override;
    void SetRequestedOutputDevice(const void* identifier) override;
    int GetNumOutputDrivers() override;
    bool IsAudioDisabled() override;

    static void Create();
    static void Destroy();
};

class ModuleManager;
// Adds the module to the engine's module registry: created with its first phase, destroyed with
// its third.
void RegisterAudioModule(ModuleManager& manager);

// The audio type a path's extension names (lower-cased text after the last "." of the last path
// component): "ogg" 14, "mp2" and "mp3" 13, "wav" 20, "it" 10, "xm" 21, "s3m" 17, "mod" 12,
// anything else 0.
int AudioTypeFromPath(const char* path);
