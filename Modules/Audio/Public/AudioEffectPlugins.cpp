/*
 * Turns effect definitions published by registered plug-in functions into named wrappers, and
 * makes FMOD DSPs from them. RefreshAudioPlugins asks the registry for definitions and matches
 * them to wrappers by name; SelectPlugins and FindAudioPlugin run it first and then filter by
 * flags. CreateEffectDSP builds an effect state around a counted description and hands it to the
 * kit, whose callbacks reach the plug-in through the AudioEffectForward functions. Those find the
 * state in plugindata, while GetEffectState finds it in the DSP's user data. A description
 * outlives its wrapper as long as a DSP state still refers to it.
 */
#include "Modules/Audio/Public/AudioEffectPlugins.h"

#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
const char kAudioEffectPluginsSource[] = "Modules/Audio/Public/AudioEffectPlugins";

// Built on the first call, so a plug-in can register from a static initialiser in another source
// file whatever the initialisation order.
std::vector<AudioPluginGetDefinitionsFunc>& AudioPluginRegistryList()
{
    static std::vector<AudioPluginGetDefinitionsFunc> s_Plugins;
    return s_Plugins;
}

// Owns its wrappers through raw pointers: RefreshAudioPlugins and ReleaseAudioPlugins delete them,
// and pointers handed out earlier then dangle.
std::vector<AudioPluginWrapper*>& AudioPluginWrapperList()
{
    static std::vector<AudioPluginWrapper*> s_Wrappers;
    return s_Wrappers;
}

void AudioEffectIdentity(float* m)
{
    for (int i = 0; i < 16; ++i)
        m[i] = (i % 5) == 0 ? 1.0f : 0.0f;
}

AudioEffectState* AudioEffectStateOf(FMOD_DSP_STATE* state)
{
    return state != nullptr ? static_cast<AudioEffectState*>(state->plugindata) : nullptr;
}

// The clock block's current values: status bits, tick, rate and block length.
void AudioEffectRefreshState(AudioEffectState& state)
{
    const AudioProcessWide& wide = GetAudioProcessWide();
    // Only bits 0 and 1 are replaced, which keeps the side-chain bit set at creation: flags 8 with
    // status 1 become 9.
    state.flags = (state.flags & ~3u) | (wide.status & 3u);
    state.currdsptick = wide.dspClock.load(std::memory_order_relaxed);
    // Negative values are raised to 0 before the cast; -1 would otherwise turn into 4294967295.
    state.samplerate = (uint32_t)std::max(wide.outputSampleRate, 0);
    state.dspbufferlength = (uint32_t)std::max(wide.dspBufferLength, 0);
}

void AudioEffectFreeState(AudioEffectState* state)
{
    // Ownership is told by this field and not by spatializerdata, which can point at the shared
    // default block that must not be freed.
    if (state->ownedSpatializerData != nullptr)
        GetMemoryManager().Deallocate(state->ownedSpatializerData, kMemAudio);
    if (state->description != nullptr)
        state->description->Release();
    GetMemoryManager().Deallocate(state, kMemAudio);
}

// A plug-in answers 0 for success; other numbers all become the same kit error, so its own code is
// not passed on.
FMOD_RESULT AudioEffectAnswer(int pluginResult)
{
    return pluginResult != 0 ? FMOD_ERR_UNSUPPORTED : FMOD_OK;
}

FMOD_RESULT AudioEffectForwardCreate(FMOD_DSP_STATE* kitState)
{
    AudioEffectState* state = AudioEffectStateOf(kitState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    AudioEffectRefreshState(*state);
    const AudioEffectDefinition& definition = state->description->definition;
    // The block is attached before the plug-in's create callback runs, so the callback can already
    // use it. The null test keeps an existing block if create comes again.
    if ((definition.flags & kAudioEffectSpatializer) != 0 && state->ownedSpatializerData == nullptr)
    {
        void* memory = GetMemoryManager().Allocate(sizeof(AudioSpatializerData), 16, kMemAudio, kAllocateOptionNone,
                                                   kAudioEffectPluginsSource, __LINE__);
        if (memory == nullptr)
            return FMOD_ERR_MEMORY;
        AudioSpatializerData* data = new (memory) AudioSpatializerData();
        std::memset(data, 0, sizeof(*data));
        AudioEffectIdentity(data->listenermatrix);
        AudioEffectIdentity(data->sourcematrix);
        state->ownedSpatializerData = data;
        state->spatializerdata = data;
    }
    return definition.create != nullptr ? AudioEffectAnswer(definition.create(state)) : FMOD_OK;
}

// Detaches the state before freeing it, so a later callback gets an invalid-handle error and
// GetEffectState gets null. The plug-in's release has to run before AudioEffectFreeState: it
// receives the state, and the definition reference points into the description that the state
// keeps alive.
FMOD_RESULT AudioEffectForwardRelease(FMOD_DSP_STATE* kitState)
{
    AudioEffectState* state = AudioEffectStateOf(kitState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    kitState->plugindata = nullptr;
    if (kitState->instance != nullptr)
        kitState->instance->setUserData(nullptr);
    const AudioEffectDefinition& definition = state->description->definition;
    const int result = definition.release != nullptr ? definition.release(state) : 0;
    AudioEffectFreeState(state);
    return AudioEffectAnswer(result);
}

// A plug-in may leave this callback out and the kit still gets OK; the position and parameter
// forwards treat theirs the same way.
FMOD_RESULT AudioEffectForwardReset(FMOD_DSP_STATE* kitState)
{
    AudioEffectState* state = AudioEffectStateOf(kitState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const AudioEffectDefinition& definition = state->description->definition;
    return definition.reset != nullptr ? AudioEffectAnswer(definition.reset(state)) : FMOD_OK;
}

FMOD_RESULT AudioEffectForwardSetPosition(FMOD_DSP_STATE* kitState, unsigned int position)
{
    AudioEffectState* state = AudioEffectStateOf(kitState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const AudioEffectDefinition& definition = state->description->definition;
    return definition.setposition != nullptr ? AudioEffectAnswer(definition.setposition(state, position)) : FMOD_OK;
}

FMOD_RESULT AudioEffectForwardSetParameter(FMOD_DSP_STATE* kitState, int index, float value)
{
    AudioEffectState* state = AudioEffectStateOf(kitState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const AudioEffectDefinition& definition = state->description->definition;
    return definition.setfloatparameter != nullptr ? AudioEffectAnswer(definition.setfloatparameter(state, index, value)) : FMOD_OK;
}

FMOD_RESULT AudioEffectForwardGetParameter(FMOD_DSP_STATE* kitState, int index, float* value, char* valueText)
{
    AudioEffectState* state = AudioEffectStateOf(kitState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    const AudioEffectDefinition& definition = state->description->definition;
    return definition.getfloatparameter != nullptr ? AudioEffectAnswer(definition.getfloatparameter(state, index, value, valueText))
                                                   : FMOD_OK;
}

// Mixer thread.
FMOD_RESULT AudioEffectForwardProcess(FMOD_DSP_STATE* kitState, float* in, float* out, unsigned int length, int inChannels,
                                      int outChannels)
{
    AudioEffectState* state = AudioEffectStateOf(kitState);
    if (state == nullptr)
        return FMOD_ERR_INVALID_HANDLE;
    // The tick must be current before the gap since the last call is measured below.
    AudioEffectRefreshState(*state);
    const AudioEffectDefinition& definition = state->description->definition;
    if (definition.process == nullptr)
    {
        std::memcpy(out, in, sizeof(float) * (size_t)length * (size_t)std::min(inChannels, outChannels));
        return FMOD_OK;
    }
    // Clearing needs both a buffer from the caller and the side-chain bit. The buffer must hold
    // length times inChannels floats: 1024 with 2 channels clears 2048 floats, 8192 bytes.
    const bool clearSideChain = state->sidechainbuffer != nullptr && (state->flags & kAudioEffectStateSideChainFlag) != 0;
    const size_t sideChainFloats = (size_t)length * (size_t)std::max(inChannels, 0);
    // A block shorter than the ticks since the last call means blocks were skipped: what the
    // senders wrote belongs to an earlier block and is dropped first; otherwise it is consumed
    // by this call and cleared for the next.
    const bool before = clearSideChain && (uint64_t)length < state->currdsptick - state->prevdsptick;
    // With length 1024 and a previous tick of 10240, a current tick of 11264 gives a gap of 1024:
    // the buffer is read, then cleared. A tick of 12288 gives 2048, so it is cleared first.
    if (before)
        std::memset(state->sidechainbuffer, 0, sideChainFloats * sizeof(float));
    const int result = definition.process(state, in, out, length, inChannels, outChannels);
    if (clearSideChain && !before)
        std::memset(state->sidechainbuffer, 0, sideChainFloats * sizeof(float));
    // Stored after the callback, so that the plug-in can still read the tick of its previous call
    // while it runs.
    state->prevdsptick = state->currdsptick;
    return AudioEffectAnswer(result);
}

// Why a definition cannot be wrapped, or null.
const char* AudioEffectDefinitionFault(const AudioEffectDefinition& definition)
{
    // The size is tested first because the remaining fields only have a meaning if the plug-in was
    // built with the same layout.
    if (definition.structsize != sizeof(AudioEffectDefinition))
        return "its structure size is not 136";
    if (definition.numparameters > 0 && definition.paramstructsize != sizeof(AudioParameterDefinition))
        return "its parameter structure size is not 64";
    if (definition.numparameters > kAudioEffectMaxParameters)
        return "it declares more than 256 parameters";
    if (definition.numparameters > 0 && definition.paramdefs == nullptr)
        return "it declares parameters without definitions";
    // The terminator must lie inside the 32 bytes, as the wrapper's constructor takes strlen of
    // this name.
    if (std::memchr(definition.name, '\0', sizeof(definition.name)) == nullptr || definition.name[0] == '\0')
        return "its name is empty or not terminated";
    return nullptr;
}

bool AudioEffectSameName(const AudioEffectDefinition& a, const AudioEffectDefinition& b)
{
    // Bounded to 32 bytes because one side may be a freshly published definition whose terminator
    // has not been checked yet.
    return std::strncmp(a.name, b.name, sizeof(a.name)) == 0;
}
}

void RegisterAudioPlugin(AudioPluginGetDefinitionsFunc plugin)
{
    std::vector<AudioPluginGetDefinitionsFunc>& list = AudioPluginRegistryList();
    if (plugin != nullptr && std::find(list.begin(), list.end(), plugin) == list.end())
        list.push_back(plugin);
}

// Touches the registry only: wrappers made from this plug-in stay until a refresh no longer finds
// their names. An unknown function changes nothing.
void UnregisterAudioPlugin(AudioPluginGetDefinitionsFunc plugin)
{
    std::vector<AudioPluginGetDefinitionsFunc>& list = AudioPluginRegistryList();
    list.erase(std::remove(list.begin(), list.end(), plugin), list.end());
}

int GetAudioPluginCount()
{
    return (int)AudioPluginRegistryList().size();
}

AudioPluginGetDefinitionsFunc GetAudioPlugin(int index)
{
    return index >= 0 && index < GetAudioPluginCount() ? AudioPluginRegistryList()[(size_t)index] : nullptr;
}

void AudioPluginDescription::Release()
{
    // fetch_sub gives the count before the subtraction, so 1 means this was the last reference.
    // The acquire-release order makes other threads' earlier use of the description finish before
    // the delete.
    if (references.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete this;
}

// Copies the definition, parameters and texts into one description, so the kit's pointers do not
// depend on the plug-in's records staying in place. A failed wrapper has no description: test
// HasFailed before GetDefinition, which dereferences it.
AudioPluginWrapper::AudioPluginWrapper(const AudioEffectDefinition& definition)
{
    if (const char* fault = AudioEffectDefinitionFault(definition))
    {
        // 33 bytes leave a zero after the 32 copied, so even a name refused for lacking a
        // terminator can be printed.
        char name[33] = {};
        std::memcpy(name, definition.name, sizeof(definition.name));
        ErrorStringFormat("Audio effect plugin \"%s\" is ignored: %s", name, fault);
        m_Failed = true;
        return;
    }
    AudioPluginDescription* d = new AudioPluginDescription();
    d->definition = definition;
    // At most 31 characters and a terminator (the name was checked to end inside its 32 bytes).
    std::memset(d->definition.name, 0, sizeof(d->definition.name));
    std::memcpy(d->definition.name, definition.name, std::strlen(definition.name));
    d->parameters.assign(definition.paramdefs, definition.paramdefs + definition.numparameters);
    d->definition.paramdefs = d->parameters.empty() ? nullptr : d->parameters.data();
    // Neither table may change size once filled: kit.paramdesc points into the first, and each
    // parameter's description points at a text held by the second.
    d->kitParameters.resize(definition.numparameters);
    d->descriptionTexts.resize(definition.numparameters);
    for (uint32_t i = 0; i < definition.numparameters; ++i)
    {
        const AudioParameterDefinition& p = d->parameters[i];
        FMOD_DSP_PARAMETERDESC& k = d->kitParameters[i];
        k.min = p.min;
        k.max = p.max;
        k.defaultval = p.defaultval;
        std::memcpy(k.name, p.name, sizeof(k.name));
        std::memcpy(k.label, p.unit, sizeof(k.label));
        const char* text = p.description != nullptr ? p.description : "";
        // The extra 1 takes the terminator along: "Gain" is stored as 5 characters.
        d->descriptionTexts[i].assign(text, text + std::strlen(text) + 1);
        k.description = d->descriptionTexts[i].data();
    }
    FMOD_DSP_DESCRIPTION& kit = d->kit;
    kit = FMOD_DSP_DESCRIPTION{};
    std::memcpy(kit.name, d->definition.name, sizeof(kit.name));
    kit.version = definition.pluginversion;
    // Compared as unsigned before the cast, so a huge channel count is cut to the kit's maximum
    // instead of coming out negative.
    kit.channels = (int)std::min<uint32_t>(definition.channels, FMOD_MAX_OUTPUT_CHANNELS);
    kit.create = &AudioEffectForwardCreate;
    kit.release = &AudioEffectForwardRelease;
    kit.read = &AudioEffectForwardProcess;
    kit.reset = &AudioEffectForwardReset;
    kit.setposition = &AudioEffectForwardSetPosition;
    kit.setparameter = &AudioEffectForwardSetParameter;
    kit.getparameter = &AudioEffectForwardGetParameter;
    kit.numparameters = (int)definition.numparameters;
    kit.paramdesc = d->kitParameters.empty() ? nullptr : d->kitParameters.data();
    m_Description = d;
}

AudioPluginWrapper::~AudioPluginWrapper()
{
    if (m_Description != nullptr)
        m_Description->Release();
}

int RefreshAudioPlugins(AudioPluginWrapper*** list)
{
    std::vector<AudioPluginWrapper*>& wrappers = AudioPluginWrapperList();
    AudioManager* manager = GetAudioManagerPtr();
    // Without a running kit the list is neither extended nor pruned, and the wrappers already in
    // it are still returned.
    if (manager != nullptr && !manager->IsAudioDisabled() && manager->GetFMODSystem() != nullptr)
    {
        // Wrappers without a kit handle start as absent and are marked again when their name turns
        // up; those left unmarked are removed by the last loop.
        for (AudioPluginWrapper* w : wrappers)
            w->m_Present = w->m_PluginHandle != 0;
        // A plug-in function must not register or unregister from inside this call, since changing
        // the vector would invalidate the iteration.
        for (AudioPluginGetDefinitionsFunc plugin : AudioPluginRegistryList())
        {
            AudioEffectDefinition** definitions = nullptr;
            const int count = plugin(&definitions);
            if (count < 0 || count > (int)kAudioPluginMaxDefinitions || (count > 0 && definitions == nullptr))
            {
                ErrorStringFormat("An audio plugin published %d effect definitions; it is ignored", count);
                continue;
            }
            for (int i = 0; i < count; ++i)
            {
                const AudioEffectDefinition* definition = definitions[i];
                if (definition == nullptr)
                    continue;
                auto known = std::find_if(wrappers.begin(), wrappers.end(), [&](const AudioPluginWrapper* w) {
                    return AudioEffectSameName(w->GetDefinition(), *definition);
                });
                // A name match is enough to keep the existing wrapper; the other fields are not
                // compared, so of two definitions with one name the first wins.
                if (known != wrappers.end())
                {
                    (*known)->m_Present = true;
                    continue;
                }
                AudioPluginWrapper* wrapper = new AudioPluginWrapper(*definition);
                // Refused definitions never enter the list, so the name search above can call
                // GetDefinition on its entries.
                if (wrapper->HasFailed())
                {
                    delete wrapper;
                    continue;
                }
                wrapper->m_Present = true;
                wrappers.push_back(wrapper);
            }
        }
        for (size_t i = 0; i < wrappers.size();)
        {
            if (wrappers[i]->m_Present)
            {
                ++i;
                continue;
            }
            // The last entry fills the gap and i stays put, so the moved one is tested next: with
            // A gone from [A, B, C] the list becomes [C, B]. Wrapper order is therefore not
            // stable.
            delete wrappers[i];
            wrappers[i] = wrappers.back();
            wrappers.pop_back();
        }
    }
    // Points into the vector's own storage, so it holds only until the next refresh or release.
    if (list != nullptr)
        *list = wrappers.empty() ? nullptr : wrappers.data();
    return (int)wrappers.size();
}

std::vector<AudioPluginWrapper*> SelectPlugins(uint64_t mask)
{
    AudioPluginWrapper** list = nullptr;
    const int count = RefreshAudioPlugins(&list);
    std::vector<AudioPluginWrapper*> selected;
    // One shared bit is enough: mask 6 takes both spatializers (2) and ambisonic decoders (4).
    for (int i = 0; i < count; ++i)
        if ((list[i]->GetDefinition().flags & mask) != 0)
            selected.push_back(list[i]);
    return selected;
}

AudioPluginWrapper* FindAudioPlugin(uint64_t kind, const char* name)
{
    // Stored names end within these 32 bytes, so the bounded comparison reaches the terminator and
    // demands an exact match: "Echo" does not find "EchoLong".
    const size_t capacity = sizeof(AudioEffectDefinition::name);
    if (name == nullptr || name[0] == '\0' || std::strlen(name) > capacity)
        return nullptr;
    AudioPluginWrapper** list = nullptr;
    const int count = RefreshAudioPlugins(&list);
    for (int i = 0; i < count; ++i)
        if ((list[i]->GetDefinition().flags & kind) != 0 && std::strncmp(name, list[i]->GetDefinition().name, capacity) == 0)
            return list[i];
    return nullptr;
}

void ReleaseAudioPlugins()
{
    for (AudioPluginWrapper* w : AudioPluginWrapperList())
        delete w;
    AudioPluginWrapperList().clear();
}

// After success the state belongs to the DSP and is freed by AudioEffectForwardRelease; on failure
// it is freed here. The effect data, side-chain buffer and extra data are only stored, so the
// caller keeps owning them.
FMOD::DSP* CreateEffectDSP(AudioPluginWrapper& wrapper, FMOD::System* system, void* effectData, float* sideChainBuffer,
                           void* extraData, AudioSpatializerData** spatializerData)
{
    if (spatializerData != nullptr)
        *spatializerData = nullptr;
    if (system == nullptr || wrapper.HasFailed())
        return nullptr;
    // This kit loads no plug-in libraries of its own (no plug-in handles): every effect is made
    // from its translated description.
    void* memory = GetMemoryManager().Allocate(sizeof(AudioEffectState), 16, kMemAudio, kAllocateOptionNone,
                                               kAudioEffectPluginsSource, __LINE__);
    if (memory == nullptr)
        return nullptr;
    AudioEffectState* state = new (memory) AudioEffectState();
    std::memset(state, 0, sizeof(*state));
    state->structsize = kAudioEffectStateSize;
    state->hostapiversion = kAudioEffectHostAPIVersion;
    state->clockblock = &GetAudioProcessWide();
    state->effectdata = effectData;
    state->sidechainbuffer = sideChainBuffer;
    state->extradata = extraData;
    if ((wrapper.GetDefinition().flags & kAudioEffectSideChainTarget) != 0)
        state->flags |= kAudioEffectStateSideChainFlag;
    // Counted before createDSP, so that AudioEffectFreeState can undo everything on the failure
    // path.
    AudioPluginDescription* description = wrapper.GetDescription();
    description->AddReference();
    state->description = description;

    // A local copy, because userdata differs for each DSP while the description is shared by all
    // DSPs of the wrapper.
    FMOD_DSP_DESCRIPTION kit = description->kit;
    kit.userdata = state;
    FMOD::DSP* dsp = nullptr;
    const FMOD_RESULT result = system->createDSP(&kit, &dsp);
    if (result != FMOD_OK || dsp == nullptr)
    {
        ErrorStringFormat("%s(%d) : Error executing %s (%s)", kAudioEffectPluginsSource, __LINE__,
                          "system->createDSP(&desc, &dsp)", FMOD_ErrorString(result));
        AudioEffectFreeState(state);
        return nullptr;
    }
    dsp->setUserData(state);
    // A block attached by the create callback takes precedence; the shared default only fills a
    // pointer still null, which is why this follows createDSP.
    if (state->spatializerdata == nullptr && (wrapper.GetDefinition().flags & kAudioEffectUsesDefaultSpatializerData) != 0)
        state->spatializerdata = &GetDefaultSpatializerData();
    if (spatializerData != nullptr)
        *spatializerData = state->spatializerdata;
    return dsp;
}

// Null for a null DSP, a failed query or empty user data, as after release. The type behind the
// pointer is not checked.
AudioEffectState* GetEffectState(FMOD::DSP* dsp)
{
    void* data = nullptr;
    if (dsp == nullptr || dsp->getUserData(&data) != FMOD_OK)
        return nullptr;
    return static_cast<AudioEffectState*>(data);
}

AudioSpatializerData& GetDefaultSpatializerData()
{
    // Built once and shared by the DSPs that fall back to it; AudioListener::DoUpdate later
    // overwrites the listener matrix.
    static AudioSpatializerData s_Data = [] {
        AudioSpatializerData data = {};
        AudioEffectIdentity(data.listenermatrix);
        AudioEffectIdentity(data.sourcematrix);
        return data;
    }();
    return s_Data;
}
