#pragma once

// Native effect plug-ins: effects compiled into the process publish definition records through
// the audio plug-in registry; each definition becomes a wrapper holding a translated kit DSP
// description, and every DSP made from it forwards the kit's callbacks (create, release, reset,
// process, position, parameters) to the plug-in with an effect state the plug-in sees. Process
// runs on the mixer thread and allocates nothing. Registry and wrappers: main thread.

#include "Platform/FMOD/FMODKit.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <vector>

struct AudioEffectState;

typedef int (*AudioEffectCallback)(AudioEffectState* state);
typedef int (*AudioEffectProcessCallback)(AudioEffectState* state, float* in, float* out, unsigned int length,
                                          int inChannels, int outChannels);
typedef int (*AudioEffectSetPositionCallback)(AudioEffectState* state, unsigned int position);
typedef int (*AudioEffectSetFloatParameterCallback)(AudioEffectState* state, int index, float value);
typedef int (*AudioEffectGetFloatParameterCallback)(AudioEffectState* state, int index, float* value, char* valueText);
typedef int (*AudioEffectGetFloatBufferCallback)(AudioEffectState* state, const char* name, float* buffer, int count);

// One parameter of a definition (64 bytes).
struct AudioParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float min;
    float max;
    float defaultval;
    float displayscale;
    float displayexponent;
    uint32_t padding;
};
static_assert(sizeof(AudioParameterDefinition) == 64, "a parameter definition is 64 bytes");
static_assert(offsetof(AudioParameterDefinition, min) == 40 && offsetof(AudioParameterDefinition, displayexponent) == 56);

// Definition flags.
enum AudioEffectDefinitionFlags : uint64_t
{
    kAudioEffectSideChainTarget = 1,     // the state's flag bit 3: the side-chain buffer is cleared
    kAudioEffectSpatializer = 2,         // chosen by the spatializer setting; gets its own data block
    kAudioEffectAmbisonicDecoder = 4,    // chosen by the ambisonic decoder setting
    kAudioEffectAppliesDistanceAttenuation = 8, // a spatializer that attenuates by distance itself
    kAudioEffectUsesDefaultSpatializerData = 16,
};

// The record a plug-in publishes (136 bytes).
struct AudioEffectDefinition
{
    uint32_t structsize;       // 136
    uint32_t paramstructsize;  // 64
    uint32_t apiversion;
    uint32_t pluginversion;
    uint32_t channels;
    uint32_t numparameters;
    uint64_t flags;
    char name[32];
    AudioEffectCallback create;
    AudioEffectCallback release;
    AudioEffectCallback reset;
    AudioEffectProcessCallback process;
    AudioEffectSetPositionCallback setposition;
    AudioParameterDefinition* paramdefs;
    AudioEffectSetFloatParameterCallback setfloatparameter;
    AudioEffectGetFloatParameterCallback getfloatparameter;
    AudioEffectGetFloatBufferCallback getfloatbuffer;
};
static_assert(sizeof(AudioEffectDefinition) == 136, "an effect definition is 136 bytes");
static_assert(offsetof(AudioEffectDefinition, name) == 32 && offsetof(AudioEffectDefinition, create) == 64 &&
              offsetof(AudioEffectDefinition, paramdefs) == 104 && offsetof(AudioEffectDefinition, getfloatbuffer) == 128);

// A plug-in's own distance attenuation: 0 with *attenuationOut set replaces the source's.
typedef int (*AudioEffectDistanceAttenuationCallback)(AudioEffectState* state, float distanceIn, float attenuationIn,
                                                      float* attenuationOut);

// A spatializer's record of its source (160 bytes): the listener's and the source's matrices,
// the source's blend, reverb send, spread and pan, the plug-in's attenuation callback and the
// source's distances.
struct AudioSpatializerData
{
    float listenermatrix[16];
    float sourcematrix[16];
    float spatialblend;
    float reverbzonemix;
    float spread;
    float stereopan;
    AudioEffectDistanceAttenuationCallback distanceattenuationcallback;
    float minDistance;
    float maxDistance;
};
static_assert(sizeof(AudioSpatializerData) == 160, "spatializer data is 160 bytes");
static_assert(offsetof(AudioSpatializerData, spatialblend) == 128 && offsetof(AudioSpatializerData, minDistance) == 152);

// An ambisonic decoder's record of its source (160 bytes).
struct AudioAmbisonicData
{
    float listenermatrix[16];
    float sourcematrix[16];
    float spatialblend;
    float reverbzonemix;
    float spread;
    float stereopan;
    AudioEffectDistanceAttenuationCallback distanceattenuationcallback;
    int32_t ambisonicOutChannels;
    float volume;
};
static_assert(sizeof(AudioAmbisonicData) == 160, "ambisonic data is 160 bytes");

struct AudioPluginDescription;

// The state every plug-in function receives: the first 80 bytes are the plug-in's to read, the
// rest (up to 128) the engine's.
struct AudioEffectState
{
    uint32_t structsize;        // 80
    uint32_t samplerate;
    uint64_t currdsptick;
    uint64_t prevdsptick;
    float* sidechainbuffer;
    void* effectdata;
    uint32_t flags;             // bits 0-1: the process-wide status; bit 3: side-chain target
    uint32_t reserved0;
    const void* clockblock;     // the process-wide audio values (rate, buffer length, clock, status)
    AudioSpatializerData* spatializerdata;
    uint32_t dspbufferlength;
    uint32_t hostapiversion;    // 0x10402
    uint64_t reserved1;
    // Engine-private.
    void* extradata;
    AudioPluginDescription* description;  // one counted reference
    AudioSpatializerData* ownedSpatializerData;
    uint64_t reserved2[3];
};
static_assert(sizeof(AudioEffectState) == 128, "the effect state takes 128 bytes");
static_assert(offsetof(AudioEffectState, flags) == 40 && offsetof(AudioEffectState, clockblock) == 48 &&
              offsetof(AudioEffectState, spatializerdata) == 56 && offsetof(AudioEffectState, hostapiversion) == 68 &&
              offsetof(AudioEffectState, extradata) == 80);

enum : uint32_t
{
    kAudioEffectStateSize = 80,
    kAudioEffectHostAPIVersion = 0x10402,
    kAudioEffectStateSideChainFlag = 8,
    // What a definition may declare before it is refused (a count read from a plug-in).
    kAudioEffectMaxParameters = 256,
    kAudioPluginMaxDefinitions = 256,
};

// ---- the registry of plug-ins compiled into the process ----

// A plug-in answers its definitions: the count, with *definitions set to an array of that many.
typedef int (*AudioPluginGetDefinitionsFunc)(AudioEffectDefinition*** definitions);
void RegisterAudioPlugin(AudioPluginGetDefinitionsFunc plugin);
void UnregisterAudioPlugin(AudioPluginGetDefinitionsFunc plugin);
int GetAudioPluginCount();
AudioPluginGetDefinitionsFunc GetAudioPlugin(int index);

// ---- wrappers ----

// The translated description: the kit's DSP description with its parameter table, and copies of
// the definition and its parameters. Counted: the wrapper holds one reference, every DSP state one.
struct AudioPluginDescription
{
    FMOD_DSP_DESCRIPTION kit;
    AudioEffectDefinition definition;
    std::vector<AudioParameterDefinition> parameters;
    std::vector<FMOD_DSP_PARAMETERDESC> kitParameters;
    std::vector<std::vector<char>> descriptionTexts;
    std::atomic<int> references{1};

    void AddReference() { references.fetch_add(1, std::memory_order_relaxed); }
    void Release();
};

class AudioPluginWrapper
{
public:
    // Translates the definition; a definition that cannot be used marks the wrapper failed (with
    // an error in the log).
    explicit AudioPluginWrapper(const AudioEffectDefinition& definition);
    ~AudioPluginWrapper();
    AudioPluginWrapper(const AudioPluginWrapper&) = delete;
    AudioPluginWrapper& operator=(const AudioPluginWrapper&) = delete;

    bool HasFailed() const { return m_Failed; }
    bool m_Present = false;
    // The kit's handle of a plug-in it loaded itself (0: none; this kit loads none).
    unsigned int m_PluginHandle = 0;
    const AudioEffectDefinition& GetDefinition() const { return m_Description->definition; }
    AudioPluginDescription* GetDescription() const { return m_Description; }

private:
    AudioPluginDescription* m_Description = nullptr;
    bool m_Failed = false;
};

// Brings the wrapper list up to the registry: known names are kept, new ones wrapped, vanished
// ones released. Answers the count, *list the wrappers (null when there are none). Nothing with
// audio disabled or no kit.
int RefreshAudioPlugins(AudioPluginWrapper*** list);
// The wrappers whose definition flags meet the mask (after a refresh).
std::vector<AudioPluginWrapper*> SelectPlugins(uint64_t mask);
// The wrapper of that kind (a flag mask) whose definition bears exactly this name; null for an
// empty name or none (after a refresh).
AudioPluginWrapper* FindAudioPlugin(uint64_t kind, const char* name);
// Releases every wrapper (the manager shuts down).
void ReleaseAudioPlugins();

// A kit DSP of the plug-in: the effect state holds the caller's effect data, side-chain buffer and
// extra data; *spatializerData (when asked) receives the state's spatializer data. Null on failure.
FMOD::DSP* CreateEffectDSP(AudioPluginWrapper& wrapper, FMOD::System* system, void* effectData, float* sideChainBuffer,
                           void* extraData, AudioSpatializerData** spatializerData);
// The state behind a DSP made by CreateEffectDSP (null for any other DSP).
AudioEffectState* GetEffectState(FMOD::DSP* dsp);

// The block a spatializer without data of its own reads: its first matrix follows the listener
// heard.
AudioSpatializerData& GetDefaultSpatializerData();
