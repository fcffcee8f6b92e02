#pragma once

// The audio module's interface as the player uses it (GetAudioInterface returns it, or null while
// no audio module is registered). Main thread only.

#include <chrono>
#include <cstdint>

class AudioClip;
class AudioCustomFilter;
class AudioDownloadStream;
class MonoBehaviour;

class IAudio
{
public:
    virtual ~IAudio() {}
    // Every playing source holds (true) or continues (false) with the player's pause state.
    virtual void SetPause(bool paused) = 0;
    // The application is quitting: sources stop before the scenes are released.
    virtual void OnPlayerQuit() = 0;

    // The output's clock in samples played, its sample rate and its mixing buffer size (the
    // director's audio time base). Without an output device the clock follows the monotonic
    // clock at the default rate.
    virtual uint64_t GetSampleClock()
    {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
        return (uint64_t)(seconds * (double)GetOutputSampleRate());
    }
    virtual uint32_t GetOutputSampleRate() { return 48000; }
    virtual uint32_t GetBufferSize() { return 1024; }

    // The audio module's further operations; without one, callers see these neutral answers.
    virtual void SetApplicationPause(bool paused) {}
    virtual void FixedUpdate() {}
    virtual void Update() {}
    virtual uint64_t GetDSPClock() { return 0; }
    virtual int GetDSPBufferLength() { return 0; }
    // False when the path's audio type is unknown or refused.
    virtual bool IsAudioTypeSupported(const char* path) { return false; }
    // A clip over a download (null when the URL's audio type is unknown or refused).
    virtual AudioClip* CreateAudioClipFromStream(AudioDownloadStream* stream, const char* url, bool streaming, bool compressed, int audioType) { return nullptr; }
    // A script filter for the behaviour with its DSP made at once; destroying it releases the DSP.
    virtual AudioCustomFilter* CreateCustomFilter(MonoBehaviour* behaviour) { return nullptr; }
    virtual void DestroyCustomFilter(AudioCustomFilter* filter) {}
    virtual void SetDSPBypass(void* dsp, bool bypass) {}
    virtual void ApplyAudioSettings(int mode) {}
    virtual bool SelectOutputDevice(const void* identifier) { return false; }
    virtual void SetRequestedOutputDevice(const void* identifier) {}
    virtual int GetNumOutputDrivers() { return 0; }
    virtual bool IsAudioDisabled() { return true; }
};
