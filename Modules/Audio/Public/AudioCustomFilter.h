#pragma once

// A script filter: a script component with an "OnAudioFilterRead" method turned into a kit DSP
// whose blocks are handed to that method on the mixer thread, through the shared script filter
// buffer. A script exception is caught at the mixer-thread boundary; the block then passes through
// as it came. The filter lives as long as its component (which deletes it); its DSP is released
// when the kit closes and made again on demand.

#include "Platform/FMOD/FMODKit.h"
#include "Runtime/Scripting/ScriptingTypes.h"

#include <atomic>
#include <mutex>

class AudioListener;
class AudioSource;
class MonoBehaviour;

class AudioCustomFilter
{
public:
    // Creates the DSP at once (nothing with audio disabled or no kit).
    explicit AudioCustomFilter(MonoBehaviour* behaviour);
    virtual ~AudioCustomFilter();
    AudioCustomFilter(const AudioCustomFilter&) = delete;
    AudioCustomFilter& operator=(const AudioCustomFilter&) = delete;

    FMOD::DSP* GetOrCreateDSP();
    FMOD::DSP* GetDSP() const { return m_DSP; }
    // Stops the mixer calling the script, takes the DSP from its chain and releases it.
    void ReleaseDSP();

    MonoBehaviour* GetBehaviour() const { return m_Behaviour; }

    // The source playing this filter (or using it in its chain) and the listener chaining it.
    AudioSource* m_PlayingSource = nullptr;
    AudioListener* m_Listener = nullptr;
    // The DSP's bypass state kept across a kit reset (restored by the next DSP made).
    bool m_SavedBypassState = false;
    bool m_RestoreBypassState = false;
    // Whether a block too large for the script filter buffer was reported.
    std::atomic<bool> m_ReportedOversizedBlock{false};

    // The kit's callbacks (mixer thread for the read; the kit's release inside DSP::release).
    static FMOD_RESULT ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels,
                                    int outChannels);
    static FMOD_RESULT ReleaseCallback(FMOD_DSP_STATE* state);

    // The user record the DSP carries: the filter (cleared when the filter lets go of the DSP)
    // under a mutex that orders the mixer's reads against that release.
    struct DSPUserRecord
    {
        AudioCustomFilter* filter;
        std::recursive_mutex mutex;
    };

private:
    FMOD::DSP* m_DSP = nullptr;
    DSPUserRecord* m_UserRecord = nullptr;
    ScriptingDomainPtr m_Domain = nullptr;
    MonoBehaviour* m_Behaviour;
};

// What the audio module offers for script components. The filter exists once the script class
// has "OnAudioFilterRead" and the game object is active; null otherwise or with audio disabled.
AudioCustomFilter* GetOrCreateAudioCustomFilter(MonoBehaviour& behaviour);
FMOD::DSP* GetOrCreateAudioFilterDSP(MonoBehaviour& behaviour);
// The existing filter's DSP (nothing is made).
FMOD::DSP* GetAudioFilterDSP(const MonoBehaviour& behaviour);
// The kit closes: every live filter keeps its DSP's bypass state and lets go of the DSP.
void ReleaseAudioCustomFilterDSPs();
// A source goes away: no live filter names it as its source any more.
void ForgetAudioSourceInFilters(const AudioSource* source);
