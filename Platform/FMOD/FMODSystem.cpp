/*
 * Runs a sound system with a mixer of its own: setters store the settings, init builds a graph of
 * units and a pool of voices, and blocks of float frames are then pulled through that graph.
 * Playing takes a free voice and links it to the master group; RenderUnit walks down from the root
 * and adds each group's voices through MixVoice. Blocks are asked for by SDL's audio callback
 * through FillDevice, by update when a virtual time is set and no device is open, or by a direct
 * MixBlocks call. Each system keeps its state in its Impl under one recursive lock, while the
 * output model and memory hooks are shared by all systems. The mixer just marks voices as ended;
 * update later runs their callbacks and returns them to the pool. Output type, speaker mode, block
 * size and software format must be set before init.
 */
#include "Platform/FMOD/FMODInternal.h"

#include "Platform/RuntimeLibraries/SDLLibrary.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

using namespace FMOD;

namespace
{
    // Both hooks are set or both are null. They carry no lock, and KitFree uses whichever hook is
    // set at the time of the free, so they must not change while a block from KitAlloc is still
    // live: a malloc block would reach the user's free function.
    FMOD_MEMORY_ALLOCCALLBACK g_KitAlloc = nullptr;
    FMOD_MEMORY_FREECALLBACK g_KitFree = nullptr;
    unsigned int g_KitDebugLevel = 0;

    // Guards the three values below. InitKit and the callers of KitModelFor take it while they
    // hold a system's lock, so a system's lock must never be taken while this one is held, or two
    // threads could deadlock.
    std::mutex g_KitOutputLock;
    AutomaticOutput g_KitAutomaticOutput;
    std::string g_KitWavPath;
    bool g_KitSilentFails = false;

    bool KitRateRefused(const AutomaticOutput& model, int rate)
    {
        // The list ends at the first 0 or at the end of the array. With 44100, 96000, 0 the first
        // two rates are refused and entries after the 0 are not looked at.
        for (int r : model.refusedRates)
        {
            if (r == 0)
                break;
            if (r == rate)
                return true;
        }
        return false;
    }

    // What a system sees when its output type is NOSOUND. Every field but the name keeps its
    // default, and SetAutomaticOutput has no effect on it.
    const AutomaticOutput kKitSilentModel = [] {
        AutomaticOutput m;
        m.driverName = "Silent output";
        return m;
    }();
}

namespace fmodkit
{
    void* KitAlloc(size_t size, FMOD_MEMORY_TYPE type)
    {
        if (g_KitAlloc)
            return g_KitAlloc((unsigned int)size, type, "kit");
        return std::malloc(size);
    }

    // Null is dropped here, so a user's free hook never has to handle it.
    void KitFree(void* p, FMOD_MEMORY_TYPE type)
    {
        if (!p)
            return;
        if (g_KitFree)
            g_KitFree(p, type, "kit");
        else
            std::free(p);
    }
}

FMOD_RESULT FMOD_Memory_Initialize(void* poolmem, int poollen, FMOD_MEMORY_ALLOCCALLBACK useralloc, FMOD_MEMORY_REALLOCCALLBACK userrealloc, FMOD_MEMORY_FREECALLBACK userfree, FMOD_MEMORY_TYPE)
{
    if (poolmem || poollen)
        return FMOD_ERR_UNSUPPORTED; // the kit has no fixed pool
    // An allocator without its matching free, or the reverse, would mix two heaps. Passing null
    // for both is valid and goes back to malloc and free.
    if ((useralloc == nullptr) != (userfree == nullptr))
        return FMOD_ERR_INVALID_PARAM;
    (void)userrealloc; // the kit never grows a block in place
    g_KitAlloc = useralloc;
    g_KitFree = userfree;
    return FMOD_OK;
}

FMOD_RESULT FMOD_Debug_GetLevel(unsigned int* level)
{
    if (!level)
        return FMOD_ERR_INVALID_PARAM;
    *level = g_KitDebugLevel;
    return FMOD_OK;
}

FMOD_RESULT FMOD_Debug_SetLevel(unsigned int level)
{
    g_KitDebugLevel = level;
    return FMOD_OK;
}

FMOD_RESULT FMOD_System_Create(System** system)
{
    if (!system)
        return FMOD_ERR_INVALID_PARAM;
    // Neither allocation throws. If the first fails the second is not tried, so a null impl stands
    // for either failure, and deleting a null s does nothing.
    System* s = new (std::nothrow) System();
    System::Impl* impl = s ? new (std::nothrow) System::Impl() : nullptr;
    if (!impl)
    {
        delete s;
        *system = nullptr;
        return FMOD_ERR_MEMORY;
    }
    impl->self = s;
    s->m_Impl = impl;
    // Registered last, once both objects point to each other, so the registry never holds a
    // half-built system.
    fmodkit::RegisterSystem(impl);
    *system = s;
    return FMOD_OK;
}

namespace FMOD
{
    void SetAutomaticOutput(const AutomaticOutput& output)
    {
        bool listChanged;
        {
            std::lock_guard<std::mutex> guard(g_KitOutputLock);
            // Decides whether the device list looks different: count, GUID or name. A null name
            // counts as an empty one. Changes to the other fields, such as the rate or the failure
            // switch, do not raise the callback.
            listChanged = output.driverCount != g_KitAutomaticOutput.driverCount || std::memcmp(&output.driverGuid, &g_KitAutomaticOutput.driverGuid, sizeof(FMOD_GUID)) != 0 ||
                          std::strcmp(output.driverName ? output.driverName : "", g_KitAutomaticOutput.driverName ? g_KitAutomaticOutput.driverName : "") != 0;
        }
        // A changed device list reaches the running systems' callbacks in their next update.
        if (listChanged)
            fmodkit::MarkDeviceListChanged();
        std::lock_guard<std::mutex> guard(g_KitOutputLock);
        g_KitAutomaticOutput = output;
        // The path is copied and the stored pointer cleared, so the caller's path string may go
        // away after the call. The driver name stays a borrowed pointer: the next call compares it
        // and getDriverInfo prints it, so that string has to live on.
        g_KitWavPath = output.wavPath ? output.wavPath : "";
        g_KitAutomaticOutput.wavPath = nullptr;
    }

    AutomaticOutput GetAutomaticOutput()
    {
        std::lock_guard<std::mutex> guard(g_KitOutputLock);
        AutomaticOutput m = g_KitAutomaticOutput;
        m.wavPath = nullptr;
        return m;
    }

    void SetSilentOutputFails(bool fails)
    {
        std::lock_guard<std::mutex> guard(g_KitOutputLock);
        g_KitSilentFails = fails;
    }
}

// Declares a guard for the rest of the enclosing scope. The mutex is recursive because locked
// methods call each other, as createDSPByType calls createDSP, and because user callbacks run
// under the lock and may call back in.
#define KIT_LOCK std::lock_guard<std::recursive_mutex> kitGuard(m_Impl->lock)

namespace
{
    void KitDeviceCallback(void* user, Uint8* stream, int bytes)
    {
        static_cast<System::Impl*>(user)->FillDevice(stream, bytes);
    }

    // Opens the device paused. Called without the kit's lock: the device's callback runs under
    // SDL's device lock and takes the kit's, so the kit's lock is never held around SDL calls.
    SDL_AudioDeviceID KitOpenDevice(int sampleRate, int outputChannels, unsigned int dspBufferLength, System::Impl* user)
    {
        // SDL counts how often a subsystem is initialised. An open that works keeps one count,
        // which close gives back; an open that fails gives it back below, so the two stay
        // balanced.
        if (!zolva::LoadSDL() || zolva::SDL().SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
            return 0;
        SDL_AudioSpec want = {};
        want.freq = sampleRate;
        want.format = AUDIO_F32SYS;
        want.channels = (Uint8)outputChannels;
        // The field has 16 bits and the request is capped at 8192 frames. The device's buffer need
        // not equal the mixer's block, since FillDevice keeps what is left of a block for the next
        // callback.
        want.samples = (Uint16)std::min<unsigned int>(dspBufferLength, 8192);
        want.callback = KitDeviceCallback;
        want.userdata = user;
        SDL_AudioSpec have = {};
        // No format changes allowed: SDL converts to what the device takes.
        SDL_AudioDeviceID id = zolva::SDL().SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
        if (id == 0)
            zolva::SDL().SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return id;
    }
}

// Runs on SDL's audio thread and waits for the kit's lock, so any long work done under that lock
// elsewhere delays the sound. Between InitKit and the end of init, or once the system is torn
// down, the guard below gives silence.
void System::Impl::FillDevice(unsigned char* stream, int bytes)
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    float* out = reinterpret_cast<float*>(stream);
    size_t wanted = (size_t)(bytes > 0 ? bytes : 0) / sizeof(float);
    if (!initialised || !root || deviceBlock.empty())
    {
        std::memset(stream, 0, (size_t)(bytes > 0 ? bytes : 0));
        return;
    }
    while (wanted > 0)
    {
        // Both counters are in floats, not frames. With a block of 2048 floats and 3000 wanted,
        // the first turn copies 2048, the second mixes a new block and copies 952, and the other
        // 1096 wait for the next callback.
        if (devicePosition >= deviceBlock.size())
        {
            MixOneBlock(deviceBlock.data());
            devicePosition = 0;
        }
        size_t n = std::min(wanted, deviceBlock.size() - devicePosition);
        std::memcpy(out, deviceBlock.data() + devicePosition, n * sizeof(float));
        out += n;
        devicePosition += n;
        wanted -= n;
    }
}

// ---- set-up ----

FMOD_RESULT System::setFileSystem(FMOD_FILE_OPENCALLBACK useropen, FMOD_FILE_CLOSECALLBACK userclose, FMOD_FILE_READCALLBACK userread, FMOD_FILE_SEEKCALLBACK userseek, int)
{
    KIT_LOCK;
    // The other three functions are required only when an open function is given; a null open is
    // accepted whatever comes with it. The last argument is not used.
    if (useropen && (!userclose || !userread || !userseek))
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->fileOpen = useropen;
    m_Impl->fileClose = userclose;
    m_Impl->fileRead = userread;
    m_Impl->fileSeek = userseek;
    return FMOD_OK;
}

FMOD_RESULT System::getVersion(unsigned int* version)
{
    if (!version)
        return FMOD_ERR_INVALID_PARAM;
    *version = FMOD_VERSION;
    return FMOD_OK;
}

FMOD_RESULT System::setStreamBufferSize(unsigned int filebuffersize, FMOD_TIMEUNIT filebuffersizetype)
{
    KIT_LOCK;
    if (filebuffersize == 0 || (filebuffersizetype != FMOD_TIMEUNIT_RAWBYTES && filebuffersizetype != FMOD_TIMEUNIT_MS && filebuffersizetype != FMOD_TIMEUNIT_PCM && filebuffersizetype != FMOD_TIMEUNIT_PCMBYTES))
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->streamBufferSize = filebuffersize;
    return FMOD_OK;
}

FMOD_RESULT System::setCallback(FMOD_SYSTEM_CALLBACK callback)
{
    KIT_LOCK;
    m_Impl->systemCallback = callback;
    return FMOD_OK;
}

FMOD_RESULT System::set3DRolloffCallback(FMOD_3D_ROLLOFFCALLBACK callback)
{
    KIT_LOCK;
    m_Impl->rolloffCallback = callback;
    return FMOD_OK;
}

FMOD_RESULT System::setOutput(FMOD_OUTPUTTYPE output)
{
    KIT_LOCK;
    if (m_Impl->initialised)
        return FMOD_ERR_INITIALIZED;
    if (output != FMOD_OUTPUTTYPE_AUTODETECT && output != FMOD_OUTPUTTYPE_NOSOUND && output != FMOD_OUTPUTTYPE_WAVWRITER)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->outputType = output;
    return FMOD_OK;
}

FMOD_RESULT System::getOutput(FMOD_OUTPUTTYPE* output)
{
    if (!output)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK;
    *output = m_Impl->outputType;
    return FMOD_OK;
}

namespace
{
    // The device model the selected output type offers.
    AutomaticOutput KitModelFor(FMOD_OUTPUTTYPE type)
    {
        // Only NOSOUND has a fixed model. AUTODETECT and WAVWRITER both read the shared model
        // afresh, so driver queries follow a later SetAutomaticOutput even on a running system.
        if (type == FMOD_OUTPUTTYPE_NOSOUND)
            return kKitSilentModel;
        return GetAutomaticOutput();
    }
}

FMOD_RESULT System::getNumDrivers(int* numdrivers)
{
    if (!numdrivers)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK;
    *numdrivers = KitModelFor(m_Impl->outputType).driverCount;
    return FMOD_OK;
}

FMOD_RESULT System::getDriverInfo(int id, char* name, int namelen, FMOD_GUID* guid)
{
    KIT_LOCK;
    AutomaticOutput model = KitModelFor(m_Impl->outputType);
    if (id < 0 || id >= model.driverCount)
        return FMOD_ERR_INVALID_PARAM;
    if (name && namelen > 0)
    {
        // Driver n > 0 of a model is named after the first, with its number.
        const char* base = model.driverName ? model.driverName : "";
        // With the base name "Speakers", driver 0 is "Speakers" and driver 2 is "Speakers 2".
        // snprintf cuts a long name to namelen and still ends it with a null.
        if (id > 0)
            std::snprintf(name, (size_t)namelen, "%s %d", base, id);
        else
            std::snprintf(name, (size_t)namelen, "%s", base);
    }
    if (guid)
    {
        *guid = model.driverGuid;
        // Drivers of one model share a GUID except for this offset, which keeps their GUIDs apart:
        // if Data1 is 0x10, driver 2 reports 0x12.
        guid->Data1 += (uint32_t)id;
    }
    return FMOD_OK;
}

FMOD_RESULT System::getDriverCaps(int id, unsigned int* caps, int* controlpaneloutputrate, int* controlpanelspeakermode)
{
    KIT_LOCK;
    AutomaticOutput model = KitModelFor(m_Impl->outputType);
    if (id < 0 || id >= model.driverCount)
        return FMOD_ERR_INVALID_PARAM;
    if (caps)
        *caps = model.driverCaps;
    if (controlpaneloutputrate)
        *controlpaneloutputrate = model.driverRate;
    if (controlpanelspeakermode)
        *controlpanelspeakermode = model.driverSpeakerMode;
    return FMOD_OK;
}

FMOD_RESULT System::getDriver(int* driver)
{
    if (!driver)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK;
    *driver = m_Impl->driver;
    return FMOD_OK;
}

FMOD_RESULT System::setDriver(int driver)
{
    KIT_LOCK;
    AutomaticOutput model = KitModelFor(m_Impl->outputType);
    if (driver < 0 || driver >= model.driverCount)
        return FMOD_ERR_INVALID_PARAM;
    // Before init a driver can be chosen even if the model is set to fail, and init then reports
    // the failure. On a running system the choice itself reports it.
    if (m_Impl->initialised && model.initFails && m_Impl->outputType != FMOD_OUTPUTTYPE_NOSOUND)
        return FMOD_ERR_OUTPUT_INIT;
    m_Impl->driver = driver;
    return FMOD_OK;
}

FMOD_RESULT System::setSpeakerMode(int speakermode)
{
    KIT_LOCK;
    if (m_Impl->initialised)
        return FMOD_ERR_INITIALIZED;
    if (speakermode < 0 || speakermode >= FMOD_SPEAKERMODE_MAX)
        return FMOD_ERR_INVALID_PARAM;
    // Stereo is accepted even by a model that refuses speaker modes, so there is always one mode
    // to fall back on.
    if (speakermode != FMOD_SPEAKERMODE_STEREO && KitModelFor(m_Impl->outputType).refuseSpeakerMode)
        return FMOD_ERR_INVALID_SPEAKER;
    m_Impl->speakerMode = speakermode;
    return FMOD_OK;
}

FMOD_RESULT System::getSpeakerMode(int* speakermode)
{
    if (!speakermode)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK;
    *speakermode = m_Impl->speakerMode;
    return FMOD_OK;
}

FMOD_RESULT System::getDSPBufferSize(unsigned int* bufferlength, int* numbuffers)
{
    KIT_LOCK;
    if (bufferlength)
        *bufferlength = m_Impl->dspBufferLength;
    if (numbuffers)
        *numbuffers = m_Impl->dspBufferCount;
    return FMOD_OK;
}

FMOD_RESULT System::setDSPBufferSize(unsigned int bufferlength, int numbuffers)
{
    KIT_LOCK;
    if (m_Impl->initialised)
        return FMOD_ERR_INITIALIZED;
    // The upper limit bounds the mixing buffers. Block length and channel count size both the
    // scratch memory and the device's block, which is why neither may change after init.
    if (bufferlength < 16 || bufferlength > FMOD_MAX_DSP_BUFFER || numbuffers < 2 || numbuffers > 16)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->dspBufferLength = bufferlength;
    m_Impl->dspBufferCount = numbuffers;
    return FMOD_OK;
}

FMOD_RESULT System::getSoftwareFormat(int* samplerate, FMOD_SOUND_FORMAT* format, int* numoutputchannels, int* maxinputchannels, FMOD_RESAMPLER* resamplemethod, int* bits)
{
    KIT_LOCK;
    if (samplerate)
        *samplerate = m_Impl->sampleRate;
    if (format)
        *format = m_Impl->format;
    if (numoutputchannels)
        *numoutputchannels = 0;
    if (maxinputchannels)
        *maxinputchannels = m_Impl->maxInputChannels;
    if (resamplemethod)
        *resamplemethod = m_Impl->resampler;
    if (bits)
        *bits = 32;
    return FMOD_OK;
}

FMOD_RESULT System::setSoftwareFormat(int samplerate, FMOD_SOUND_FORMAT format, int numoutputchannels, int maxinputchannels, FMOD_RESAMPLER resamplemethod)
{
    KIT_LOCK;
    if (m_Impl->initialised)
        return FMOD_ERR_INITIALIZED;
    if (samplerate < 8000 || samplerate > 192000 || numoutputchannels < 0 || numoutputchannels > FMOD_MAX_OUTPUT_CHANNELS || maxinputchannels < 0 || maxinputchannels > FMOD_MAX_OUTPUT_CHANNELS)
        return FMOD_ERR_INVALID_PARAM;
    if (format != FMOD_SOUND_FORMAT_PCMFLOAT && format != FMOD_SOUND_FORMAT_PCM16)
        return FMOD_ERR_FORMAT;
    // The rate is checked against the model of the output type selected now, so setOutput has to
    // come first for the answer to hold for that output.
    if (KitRateRefused(KitModelFor(m_Impl->outputType), samplerate))
        return FMOD_ERR_OUTPUT_FORMAT;
    m_Impl->sampleRate = samplerate;
    m_Impl->format = format;
    m_Impl->resampler = resamplemethod;
    // Zero means keep the current maximum. The output channel count is checked for range but not
    // stored, since InitKit derives it from the speaker mode.
    if (maxinputchannels > 0)
        m_Impl->maxInputChannels = maxinputchannels;
    return FMOD_OK;
}

FMOD_RESULT System::setSoftwareChannels(int numsoftwarechannels)
{
    KIT_LOCK;
    if (m_Impl->initialised)
        return FMOD_ERR_INITIALIZED;
    if (numsoftwarechannels < 0 || numsoftwarechannels > FMOD_MAX_VIRTUAL_CHANNELS)
        return FMOD_ERR_INVALID_PARAM;
    m_Impl->softwareChannels = numsoftwarechannels;
    return FMOD_OK;
}

FMOD_RESULT System::getSoftwareChannels(int* numsoftwarechannels)
{
    if (!numsoftwarechannels)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK;
    *numsoftwarechannels = m_Impl->softwareChannels;
    return FMOD_OK;
}

FMOD_RESULT System::init(int maxchannels, unsigned int, void*)
{
    // Works in four steps: InitKit under the lock, the device opened with the lock free, the
    // device's buffer set up under the lock, then the device started. The middle steps cannot be
    // merged into InitKit, because SDL calls must not be made while the kit's lock is held.
    bool toDevice = false;
    const FMOD_RESULT result = InitKit(maxchannels, toDevice);
    if (result != FMOD_OK || !toDevice)
        return result;
    Impl& s = *m_Impl;
    int sampleRate = 0, outputChannels = 0;
    unsigned int dspBufferLength = 0;
    {
        KIT_LOCK;
        sampleRate = s.sampleRate;
        outputChannels = s.outputChannels;
        dspBufferLength = s.dspBufferLength;
    }
    const SDL_AudioDeviceID id = KitOpenDevice(sampleRate, outputChannels, dspBufferLength, &s);
    {
        KIT_LOCK;
        if (id == 0)
        {
            // InitKit has already succeeded here, so its voices, groups and units have to go
            // again; the system is then back to a state where init can be retried.
            s.initialised = false;
            s.ReleaseEverything();
            return FMOD_ERR_OUTPUT_INIT;
        }
        s.deviceBlock.assign((size_t)s.dspBufferLength * (size_t)s.outputChannels, 0.0f);
        // A position at the end means the block is used up, so the first callback mixes a fresh
        // block instead of playing these zeros.
        s.devicePosition = s.deviceBlock.size();
        s.device = id;
    }
    // The device was opened paused and starts only now, when its buffer exists, and with the lock
    // released.
    zolva::SDL().SDL_PauseAudioDevice(id, 0);
    return FMOD_OK;
}

// Everything of init but the device, under the kit's lock; toDevice says whether a device follows.
FMOD_RESULT System::InitKit(int maxchannels, bool& toDevice)
{
    KIT_LOCK;
    Impl& s = *m_Impl;
    if (s.initialised)
        return FMOD_ERR_INITIALIZED;
    if (maxchannels < 1 || maxchannels > FMOD_MAX_VIRTUAL_CHANNELS)
        return FMOD_ERR_INVALID_PARAM;
    AutomaticOutput model = KitModelFor(s.outputType);
    {
        std::lock_guard<std::mutex> guard(g_KitOutputLock);
        // Silent output has its own failure switch, apart from the model's. The switch and the
        // path are shared between threads, so both are read under the output lock.
        if (s.outputType == FMOD_OUTPUTTYPE_NOSOUND ? g_KitSilentFails : model.initFails)
            return FMOD_ERR_OUTPUT_INIT;
        s.wavPath = g_KitWavPath;
    }
    s.model = model;
    s.outputChannels = FMOD_SpeakerModeChannels(s.speakerMode);
    // A file is written when asked for directly or when the automatic output is of the file kind.
    // A device is opened only for automatic output of the device kind; in all other cases blocks
    // come from update or MixBlocks alone.
    bool toWav = s.outputType == FMOD_OUTPUTTYPE_WAVWRITER || (s.outputType == FMOD_OUTPUTTYPE_AUTODETECT && model.kind == AutomaticOutput::kWavFile);
    if (toWav && !s.wav.Open(s.wavPath.c_str(), s.outputChannels, s.sampleRate))
        return FMOD_ERR_OUTPUT_INIT;
    toDevice = s.outputType == FMOD_OUTPUTTYPE_AUTODETECT && model.kind == AutomaticOutput::kDevice;

    // Everything the mixer touches is allocated here, so that mixing never allocates.
    s.voices.assign((size_t)maxchannels, fmodkit::Voice());
    s.freeVoices.clear();
    s.freeVoices.reserve((size_t)maxchannels);
    // Filled from high to low because voices are taken from the back: with 3 channels the list is
    // 2, 1, 0 and the first sound gets voice 0. The capacity is reserved so that returning a voice
    // does not allocate.
    for (int i = maxchannels - 1; i >= 0; --i)
        s.freeVoices.push_back(i);
    // The 2 * kMaxDepth + 2 blocks match a sum and a child buffer for each depth plus the voice
    // and zero buffers. The zero buffer is cleared once here and handed to played units as their
    // input, so a read callback must not write to its input.
    s.scratch.reset(new float[s.BlockFloats() * (size_t)(2 * Impl::kMaxDepth + 2)]);
    std::memset(s.ZeroBuffer(), 0, s.BlockFloats() * sizeof(float));
    s.dspClock = 0;
    s.virtualTime = 0.0;

    FMOD_DSP_DESCRIPTION rootDescription = {};
    std::snprintf(rootDescription.name, sizeof(rootDescription.name), "%s", "Output");
    DSP* root = nullptr;
    s.initialised = true; // createDSP and createChannelGroup need a running kit
    // createChannelGroup clears s.master through this pointer before it does anything else and
    // sets it only at its end. It therefore finds no master while it makes this group and does not
    // try to add the master to itself.
    if (createDSP(&rootDescription, &root) != FMOD_OK || createChannelGroup("master", &s.master) != FMOD_OK)
    {
        s.initialised = false;
        s.ReleaseEverything();
        s.wav.Close();
        return FMOD_ERR_MEMORY;
    }
    s.root = root;
    root->m_Impl->isRoot = true;
    s.master->m_Impl->isMaster = true;
    // The root has no other source here. Groups feed the master's unit directly or through other
    // groups, so without this link every block would be silent.
    root->addInput(s.master->m_Impl->unit, nullptr);
    return FMOD_OK;
}

FMOD_RESULT System::close()
{
    // The device's callback takes the kit's lock: the device is closed without holding it.
    uint32_t device = 0;
    {
        // The id is taken and zeroed in one locked step, so a second close finds 0 and does not
        // close the device again.
        KIT_LOCK;
        device = m_Impl->device;
        m_Impl->device = 0;
    }
    if (device)
    {
        // Closing the device comes before the teardown below: once SDL has closed it no callback
        // runs, so nothing is mixing while voices and units are released.
        zolva::SDL().SDL_CloseAudioDevice(device);
        zolva::SDL().SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
    KIT_LOCK;
    if (!m_Impl->initialised)
        return FMOD_OK;
    m_Impl->ReleaseEverything();
    m_Impl->wav.Close();
    m_Impl->initialised = false;
    return FMOD_OK;
}

FMOD_RESULT System::release()
{
    // The order matters: batch and device are ended while the Impl still exists, the registry lets
    // go of it next, and only then is it deleted. The System deletes itself, so the caller's
    // pointer is dead after this call.
    fmodkit::EndChannelBatchOf(m_Impl);
    close();
    fmodkit::UnregisterSystem(m_Impl);
    // Its handles no longer resolve, whatever close left of them.
    g_KitChannelStateCount.fetch_add(1, std::memory_order_release);
    delete m_Impl;
    m_Impl = nullptr;
    delete this;
    return FMOD_OK;
}

// Voices go first, since they point to sounds, units and groups. They are finished without their
// END callbacks, so user code is not told about sounds cut off by a close.
void System::Impl::ReleaseEverything()
{
    for (size_t i = 0; i < voices.size(); ++i)
        if (voices[i].active)
            FinishVoice((int)i, false);
    // This loop and the two after it end only because release takes the object off its list. A
    // release that left it there would make them run forever.
    while (!sounds.empty())
        sounds.back()->release();
    // Groups first: releasing one moves its voices and children; then the remaining units.
    while (!groups.empty())
    {
        ChannelGroup* g = groups.back();
        g->m_Impl->isMaster = false;
        g->release();
    }
    while (!dsps.empty())
        dsps.back()->release();
    master = nullptr;
    root = nullptr;
    voices.clear();
    freeVoices.clear();
}

// ---- running ----

FMOD_RESULT System::update()
{
    KIT_LOCK;
    Impl& s = *m_Impl;
    if (!s.initialised)
        return FMOD_ERR_UNINITIALIZED;
    // A virtual time of 0 means the feature is off. With a device open the time is ignored,
    // because the device already sets the pace.
    if (s.virtualTime > 0.0 && s.device == 0)
    {
        // The blocks that are due by the virtual time, whole blocks only.
        uint64_t dueFrames = (uint64_t)(s.virtualTime * (double)s.sampleRate);
        uint64_t dueBlocks = dueFrames / s.dspBufferLength;
        uint64_t mixedBlocks = s.dspClock / s.dspBufferLength;
        // At 48000 Hz with 1024-frame blocks, a virtual time of 0.1 s makes 4800 frames due, which
        // is 4 whole blocks. If the clock stands at 2048, 2 are already mixed and 2 are mixed now.
        // Blocks beyond the cap are not lost, as the next update works out the difference again. A
        // time set backwards mixes nothing.
        if (dueBlocks > mixedBlocks)
            MixBlocks((int)std::min<uint64_t>(dueBlocks - mixedBlocks, 1u << 20));
    }
    // Comes after the mixing above, so voices that ended in those blocks get their callbacks in
    // this same update.
    s.DeliverEnds();
    // Without a registered callback the flag stays set here and waits for one. It is cleared
    // before the call, so a change that arrives during the callback is not wiped out.
    if (s.deviceListChanged && s.systemCallback)
    {
        s.deviceListChanged = false;
        s.systemCallback(this, FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr);
    }
    return FMOD_OK;
}

FMOD_RESULT System::SetVirtualTime(double seconds)
{
    KIT_LOCK;
    // The negated comparison also catches NaN, which fails every comparison. The value is an
    // absolute time since init, not a step to add.
    if (!(seconds >= 0.0) || !std::isfinite(seconds))
        return FMOD_ERR_INVALID_FLOAT;
    m_Impl->virtualTime = seconds;
    return FMOD_OK;
}

FMOD_RESULT System::getDSPClock(unsigned int* hi, unsigned int* lo)
{
    if (!hi || !lo)
        return FMOD_ERR_INVALID_PARAM;
    // Both halves are read under one lock, so a block finishing in between cannot split them. A
    // clock of 4294968320 frames gives hi 1 and lo 1024.
    KIT_LOCK;
    *hi = (unsigned int)(m_Impl->dspClock >> 32);
    *lo = (unsigned int)(m_Impl->dspClock & 0xFFFFFFFFu);
    return FMOD_OK;
}

FMOD_RESULT System::set3DSettings(float dopplerscale, float distancefactor, float rolloffscale)
{
    if (!std::isfinite(dopplerscale) || !std::isfinite(distancefactor) || !std::isfinite(rolloffscale))
        return FMOD_ERR_INVALID_FLOAT;
    if (distancefactor <= 0.0f || dopplerscale < 0.0f || rolloffscale < 0.0f)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK;
    m_Impl->doppler = dopplerscale;
    m_Impl->distanceFactor = distancefactor;
    m_Impl->rolloff = rolloffscale;
    return FMOD_OK;
}

FMOD_RESULT System::get3DSettings(float* dopplerscale, float* distancefactor, float* rolloffscale)
{
    KIT_LOCK;
    if (dopplerscale)
        *dopplerscale = m_Impl->doppler;
    if (distancefactor)
        *distancefactor = m_Impl->distanceFactor;
    if (rolloffscale)
        *rolloffscale = m_Impl->rolloff;
    return FMOD_OK;
}

FMOD_RESULT System::set3DListenerAttributes(int listener, const FMOD_VECTOR* pos, const FMOD_VECTOR* vel, const FMOD_VECTOR* forward, const FMOD_VECTOR* up)
{
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK;
    // The order position, velocity, forward, up is the index order of the stored listener and must
    // match get3DListenerAttributes. A null argument leaves that vector as it was.
    const FMOD_VECTOR* in[4] = {pos, vel, forward, up};
    for (int i = 0; i < 4; ++i)
        if (in[i])
            m_Impl->listener[i] = *in[i];
    return FMOD_OK;
}

FMOD_RESULT System::get3DListenerAttributes(int listener, FMOD_VECTOR* pos, FMOD_VECTOR* vel, FMOD_VECTOR* forward, FMOD_VECTOR* up)
{
    if (listener != 0)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK;
    FMOD_VECTOR* out[4] = {pos, vel, forward, up};
    for (int i = 0; i < 4; ++i)
        if (out[i])
            *out[i] = m_Impl->listener[i];
    return FMOD_OK;
}

FMOD_RESULT System::getMasterChannelGroup(ChannelGroup** channelgroup)
{
    if (!channelgroup)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK;
    if (!m_Impl->initialised)
        return FMOD_ERR_UNINITIALIZED;
    *channelgroup = m_Impl->master;
    return FMOD_OK;
}

FMOD_RESULT System::createChannelGroup(const char* name, ChannelGroup** channelgroup)
{
    if (!channelgroup)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK;
    *channelgroup = nullptr;
    if (!m_Impl->initialised)
        return FMOD_ERR_UNINITIALIZED;
    FMOD_DSP_DESCRIPTION d = {};
    std::snprintf(d.name, sizeof(d.name), "%s", "ChannelGroup");
    DSP* unit = nullptr;
    // The unit is made first, so the failure path below has to release it as well as delete the
    // group.
    if (createDSP(&d, &unit) != FMOD_OK)
        return FMOD_ERR_MEMORY;
    ChannelGroup* g = new (std::nothrow) ChannelGroup();
    ChannelGroup::Impl* impl = g ? new (std::nothrow) ChannelGroup::Impl() : nullptr;
    if (!impl)
    {
        delete g;
        unit->release();
        return FMOD_ERR_MEMORY;
    }
    impl->system = m_Impl;
    impl->self = g;
    impl->name = name ? name : "";
    impl->unit = unit;
    // This link is what makes the unit a group's unit: RenderUnit follows it to find the voices,
    // volume and mute to apply.
    unit->m_Impl->group = impl;
    g->m_Impl = impl;
    m_Impl->groups.push_back(g);
    // A new group plays into the master group until it is added elsewhere.
    if (m_Impl->master)
        m_Impl->master->addGroup(g);
    *channelgroup = g;
    return FMOD_OK;
}

FMOD_RESULT System::createDSP(const FMOD_DSP_DESCRIPTION* description, DSP** dsp)
{
    if (!description || !dsp)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK;
    *dsp = nullptr;
    if (!m_Impl->initialised)
        return FMOD_ERR_UNINITIALIZED;
    DSP* d = new (std::nothrow) DSP();
    DSP::Impl* impl = d ? new (std::nothrow) DSP::Impl() : nullptr;
    if (!impl)
    {
        delete d;
        return FMOD_ERR_MEMORY;
    }
    impl->system = m_Impl;
    impl->self = d;
    impl->description = *description;
    // The description is copied from the caller, whose name may fill the whole array without a
    // final null.
    impl->description.name[sizeof(impl->description.name) - 1] = '\0';
    // The state starts with the caller's userdata as its plugin data; the create callback below
    // gets this same state and may put its own data there.
    impl->state.instance = d;
    impl->state.plugindata = description->userdata;
    impl->inputs.reserve(8);
    impl->inputConnections.reserve(8);
    impl->outputs.reserve(2);
    d->m_Impl = impl;
    // Listed before create runs, so that a failing create can be undone through the ordinary
    // release.
    m_Impl->dsps.push_back(d);
    if (description->create)
    {
        FMOD_RESULT r = description->create(&impl->state);
        if (r != FMOD_OK)
        {
            impl->description.release = nullptr; // never created, never released
            d->release();
            return r;
        }
    }
    *dsp = d;
    return FMOD_OK;
}

FMOD_RESULT System::createDSPByType(FMOD_DSP_TYPE type, DSP** dsp)
{
    if (!dsp)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK;
    *dsp = nullptr;
    if (!m_Impl->initialised)
        return FMOD_ERR_UNINITIALIZED;
    FMOD_DSP_DESCRIPTION description = {};
    if (!fmodkit::DescribeBuiltinDSP(type, m_Impl->sampleRate, m_Impl->outputChannels, description))
        return FMOD_ERR_UNSUPPORTED;
    // When this fails, the description's release has not run: either there was no memory for the
    // unit, or createDSP blanked the release function after a failed create. The built-in state is
    // therefore freed exactly once below, which relies on every built-in description having a
    // release function.
    FMOD_RESULT r = createDSP(&description, dsp);
    if (r != FMOD_OK)
    {
        // The unit was never made: its state goes here.
        FMOD_DSP_STATE state = {nullptr, description.userdata};
        description.release(&state);
    }
    return r;
}

FMOD_RESULT System::getChannelsPlaying(int* channels)
{
    if (!channels)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK;
    int n = 0;
    // A voice that has ended but not yet been through DeliverEnds is still active, so the second
    // test is needed to leave it out.
    for (const fmodkit::Voice& v : m_Impl->voices)
        n += v.active && !v.ended ? 1 : 0;
    *channels = n;
    return FMOD_OK;
}

FMOD_RESULT System::setUserData(void* userdata)
{
    KIT_LOCK;
    m_Impl->userData = userdata;
    return FMOD_OK;
}

FMOD_RESULT System::getUserData(void** userdata)
{
    if (!userdata)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK;
    *userdata = m_Impl->userData;
    return FMOD_OK;
}

namespace
{
    FMOD_RESULT KitStartVoice(System::Impl& s, Sound* sound, DSP* dsp, bool paused, Channel** channel)
    {
        // Cleared first, so that every failure below leaves the caller with a null handle.
        // Decoding comes before a voice is taken, so a sound that fails to decode uses up none.
        if (channel)
            *channel = nullptr;
        if (!s.initialised)
            return FMOD_ERR_UNINITIALIZED;
        // A compressed sample kept as its file is decoded by its first play.
        if (sound)
            if (FMOD_RESULT r = sound->m_Impl->FinishDecode(); r != FMOD_OK)
                return r;
        if (s.freeVoices.empty())
            return FMOD_ERR_CHANNEL_ALLOC;
        int index = s.freeVoices.back();
        s.freeVoices.pop_back();
        fmodkit::Voice& v = s.voices[(size_t)index];
        // The reset must not touch the generation. If it went back to its default, handles from
        // earlier uses of this voice could match again.
        uint32_t generation = v.generation;
        v = fmodkit::Voice();
        v.generation = generation;
        v.active = true;
        v.paused = paused;
        if (sound)
        {
            Sound::Impl* si = sound->m_Impl;
            v.sound = si;
            v.frequency = si->frequency;
            v.volume = si->volume;
            v.pan = si->pan;
            v.mode = si->mode;
            if (si->endless)
                v.position = (double)si->streamEnd; // a live stream: the next voice hears what comes next
        }
        else
        {
            v.dsp = dsp->m_Impl;
            v.frequency = (float)s.sampleRate;
        }
        // Has to follow the reset above, which would wipe the links. From here on the next block
        // can hear the voice, so its settings are complete by now.
        s.LinkVoice(index, s.master->m_Impl);
        if (channel)
            *channel = s.HandleOf(index);
        return FMOD_OK;
    }
}

FMOD_RESULT System::playSound(FMOD_CHANNELINDEX channelid, Sound* sound, bool paused, Channel** channel)
{
    if (!sound || !sound->m_Impl || sound->m_Impl->system != m_Impl)
        return FMOD_ERR_INVALID_HANDLE;
    if (channelid != FMOD_CHANNEL_FREE)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK;
    return KitStartVoice(*m_Impl, sound, nullptr, paused, channel);
}

FMOD_RESULT System::playDSP(FMOD_CHANNELINDEX channelid, DSP* dsp, bool paused, Channel** channel)
{
    if (!dsp || !dsp->m_Impl || dsp->m_Impl->system != m_Impl)
        return FMOD_ERR_INVALID_HANDLE;
    if (channelid != FMOD_CHANNEL_FREE)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK;
    return KitStartVoice(*m_Impl, nullptr, dsp, paused, channel);
}

// ---- the mixer ----

FMOD_RESULT System::MixBlocks(int n, float* out)
{
    if (n < 0)
        return FMOD_ERR_INVALID_PARAM;
    KIT_LOCK;
    Impl& s = *m_Impl;
    if (!s.initialised)
        return FMOD_ERR_UNINITIALIZED;
    // The caller's buffer must hold n times this many floats: 3 blocks of 1024 stereo frames need
    // 6144. With n at 0 nothing is mixed and the call still succeeds.
    size_t blockFloats = (size_t)s.dspBufferLength * (size_t)s.outputChannels;
    for (int i = 0; i < n; ++i)
    {
        float* block = s.ChildBuffer(Impl::kMaxDepth - 1); // no unit renders into the deepest child buffer
        s.MixOneBlock(block);
        if (out)
            std::memcpy(out + (size_t)i * blockFloats, block, blockFloats * sizeof(float));
        if (s.wav.file)
            s.wav.Write(block, blockFloats);
    }
    // Done once per call rather than once per block, so the file's header agrees with its data
    // whenever MixBlocks returns.
    if (s.wav.file)
        s.wav.PatchHeader();
    return FMOD_OK;
}

void System::Impl::MixOneBlock(float* out)
{
    RenderUnit(root->m_Impl, 0, out);
    // The clock moves after the block, so the units saw the clock of the block's first frame.
    dspClock += dspBufferLength;
}

// Renders one unit into out by pulling its inputs first. Each depth has its own sum and child
// buffer, so a nested call writes into the caller's child buffer but leaves the caller's sum
// alone.
void System::Impl::RenderUnit(DSP::Impl* unit, int depth, float* out)
{
    const size_t floats = (size_t)dspBufferLength * (size_t)outputChannels;
    if (depth >= kMaxDepth - 1)
    {
        // Deeper than the kit mixes: silence rather than a stack of unbounded depth.
        std::memset(out, 0, floats * sizeof(float));
        return;
    }
    // A unit that several outputs pull is rendered by the first pull of the block.
    const bool shared = unit->outputs.size() > 1 && unit->cache.size() >= floats;
    if (shared && unit->cachedClock == dspClock)
    {
        std::memcpy(out, unit->cache.data(), floats * sizeof(float));
        return;
    }
    // An inactive unit is silent and its inputs are not even rendered, so nothing below it moves
    // on. A bypassed unit differs: it skips its own effect and passes its sum through.
    if (!unit->active)
        std::memset(out, 0, floats * sizeof(float));
    else
    {
        float* sum = SumBuffer(depth);
        std::memset(sum, 0, floats * sizeof(float));
        float* child = ChildBuffer(depth);
        for (size_t k = 0; k < unit->inputs.size(); ++k)
        {
            // Rendered even when the mix is 0, so the voices and effects below keep their place in
            // time and are not behind when the mix is raised. inputs and inputConnections run in
            // parallel: entry k of one belongs to entry k of the other.
            RenderUnit(unit->inputs[k], depth + 1, child);
            const float mix = unit->inputConnections[k]->m_Impl->mix;
            if (mix == 1.0f)
                for (size_t i = 0; i < floats; ++i)
                    sum[i] += child[i];
            else if (mix != 0.0f)
                for (size_t i = 0; i < floats; ++i)
                    sum[i] += child[i] * mix;
        }
        if (ChannelGroup::Impl* g = unit->group)
        {
            for (int vi = g->firstVoice; vi >= 0; vi = voices[(size_t)vi].next)
                MixVoice(voices[(size_t)vi], sum);
            // The gain covers the child inputs as well as the group's own voices, and is applied
            // before the unit's read callback, so an effect on this unit receives the signal
            // already scaled.
            float gain = g->paused || g->mute ? 0.0f : g->volume;
            if (gain != 1.0f)
                for (size_t i = 0; i < floats; ++i)
                    sum[i] *= gain;
        }
        if (unit->description.read && !unit->bypass)
        {
            // A callback that reports an error may have left out half written, so the untouched
            // sum replaces it.
            FMOD_RESULT r = unit->description.read(&unit->state, sum, out, dspBufferLength, outputChannels, outputChannels);
            if (r != FMOD_OK)
                std::memcpy(out, sum, floats * sizeof(float));
        }
        else
            std::memcpy(out, sum, floats * sizeof(float));
    }
    // Stored under the current clock, which moves only after the whole block. A second pull in
    // this block copies it; rendering again would advance the voices and effects below twice.
    if (shared)
    {
        std::memcpy(unit->cache.data(), out, floats * sizeof(float));
        unit->cachedClock = dspClock;
    }
}

namespace
{
    // The rate factor of the groups above a voice.
    double KitGroupPitch(const ChannelGroup::Impl* group)
    {
        // Factors multiply up the parent chain: a group at 2.0 inside one at 0.5 plays at the
        // normal rate.
        double pitch = 1.0;
        for (const ChannelGroup::Impl* g = group; g != nullptr; g = g->parent)
            pitch *= (double)g->pitch;
        return pitch;
    }
}

// Adds one voice to sum for the current block and moves it on. Start and end clocks are cut down
// to a range of frames: with the clock at 4096 and blocks of 1024, a start at 4608 gives begin 512
// and an end at 4800 gives end 704.
void System::Impl::MixVoice(fmodkit::Voice& v, float* sum)
{
    if (!v.active || v.ended || v.paused)
        return;
    const uint64_t blockStart = dspClock;
    const uint64_t blockEnd = dspClock + dspBufferLength;
    unsigned int begin = 0;
    unsigned int end = dspBufferLength;
    if (v.startClock > blockStart)
    {
        if (v.startClock >= blockEnd)
            return; // still waiting for its start
        begin = (unsigned int)(v.startClock - blockStart);
    }
    bool endsHere = false;
    // An end clock of 0 means no set end. An end exactly at blockEnd is left to the next block,
    // where it gives an empty range and ends the voice.
    if (v.endClock != 0 && v.endClock < blockEnd)
    {
        end = v.endClock > blockStart ? (unsigned int)(v.endClock - blockStart) : 0u;
        if (end < begin)
            end = begin;
        endsHere = true;
    }

    const int outCh = outputChannels;
    const float volume = v.mute ? 0.0f : v.volume;
    // Balance: the far side fades out, the near side keeps full level.
    const float gainL = volume * std::min(1.0f, 1.0f - v.pan);
    // With volume 0.8 and pan 0.5 the left gain is 0.4 and the right stays 0.8; at pan 0 both are
    // 0.8. The pan has to lie within -1 and 1, as a value beyond that turns one gain negative.
    const float gainR = volume * std::min(1.0f, 1.0f + v.pan);

    if (v.dsp)
    {
        float* gen = VoiceBuffer();
        const size_t floats = (size_t)dspBufferLength * (size_t)outCh;
        if (v.dsp->description.read && !v.dsp->bypass)
        {
            if (v.dsp->description.read(&v.dsp->state, ZeroBuffer(), gen, dspBufferLength, outCh, outCh) != FMOD_OK)
                std::memset(gen, 0, floats * sizeof(float));
        }
        else
            std::memset(gen, 0, floats * sizeof(float));
        for (unsigned int f = begin; f < end; ++f)
        {
            // The first generated frame lands on begin, so a unit that starts inside a block is
            // heard from its first sample.
            const float* in = gen + (size_t)(f - begin) * (size_t)outCh;
            float* o = sum + (size_t)f * (size_t)outCh;
            if (outCh == 1)
                o[0] += in[0] * volume;
            else
            {
                o[0] += in[0] * gainL;
                o[1] += in[1] * gainR;
                for (int c = 2; c < outCh; ++c)
                    o[c] += in[c] * volume;
            }
        }
    }
    else if (v.sound && v.sound->endless)
    {
        // A live stream has no last frame and so cannot set endsHere itself; of the tests in this
        // method, only the end clock ends such a voice.
        MixStreamVoice(v, *v.sound, sum, begin, end, gainL, gainR, volume);
    }
    else if (Sound::Impl* snd = v.sound)
    {
        const int srcCh = snd->channels;
        const unsigned int frames = snd->frames;
        const bool loop = (v.mode & (FMOD_LOOP_NORMAL | FMOD_LOOP_BIDI)) != 0 && frames > 0;
        const unsigned int loopStart = loop ? std::min(snd->loopStart, frames - 1) : 0u;
        // The loop's last frame is inclusive, and both ends are clamped into the sound with the
        // end never before the start. With no frames the subtraction wraps, but the frames == 0
        // test below stops the voice before anything is read.
        const unsigned int loopLast = loop ? std::min(std::max(snd->loopEnd, loopStart), frames - 1) : frames - 1;
        // Source frames per output frame: a 44100 Hz sound in a 48000 Hz mix moves 0.91875 frames
        // each time, before group pitch.
        const double step = (double)v.frequency / (double)sampleRate * KitGroupPitch(v.group);
        const float* data = snd->samples;
        double pos = v.position;
        unsigned int f = begin;
        // A mono voice into stereo reads two frames that are both inside the sound (or the loop)
        // while it is before `inside`: those frames take no test but that one.
        const bool monoToStereo = srcCh == 1 && outCh == 2 && frames > 0 && step > 0.0 && step < 65536.0;
        // The last frame that has no plain neighbour after it. Any position below it can read
        // data[i + 1] without a test, since i + 1 is at most this frame.
        const double inside = loop ? (double)loopLast : (double)frames - 1.0;
        for (; f < end; ++f)
        {
            if (monoToStereo && pos >= 0.0 && pos < inside)
            {
                // The position in 32.32 fixed point: the frame and the fraction come from one
                // integer, and its sum waits on no floating-point addition. Afterwards the
                // position is moved on by the steps taken, so nothing drifts from the double.
                const double scale = 4294967296.0;
                uint64_t fixed = (uint64_t)(pos * scale);
                const uint64_t fixedStep = (uint64_t)(step * scale + 0.5);
                // The position was below inside, and inside is a whole number, so fixed starts
                // below limit and the loop below takes at least one frame.
                const uint64_t limit = (uint64_t)(inside * scale);
                const unsigned int first = f;
                float* o = sum + (size_t)f * 2;
                for (; f < end && fixed < limit; ++f, o += 2)
                {
                    // A position of 2.5 is 2 in the high 32 bits and 2147483648 in the low ones,
                    // which gives frame 2 and fraction 0.5.
                    const unsigned int i = (unsigned int)(fixed >> 32);
                    const float frac = (float)(uint32_t)fixed * (1.0f / 4294967296.0f);
                    const float a = data[i];
                    const float s = a + (data[i + 1] - a) * frac;
                    o[0] += s * gainL;
                    o[1] += s * gainR;
                    fixed += fixedStep;
                }
                pos += (double)(f - first) * step;
                // If the block is not full yet, the voice has reached its last frame or the loop's
                // seam. The general code below handles that frame, and a looping voice comes back
                // to the quick path after it wraps.
                if (f >= end)
                    break;
            }
            if (frames == 0 || pos >= (double)(loop ? loopLast + 1 : frames) || pos < 0.0)
            {
                if (!loop || frames == 0 || pos < 0.0)
                {
                    endsHere = true;
                    break;
                }
                // Back into the loop by whole loop lengths.
                double length = (double)(loopLast + 1 - loopStart);
                // With a loop from 100 to 299 the length is 200: position 300.5 goes to 100.5,
                // keeping its fraction. fmod also covers a step that jumps several lengths at
                // once, as 750 goes to 150.
                pos = loopStart + std::fmod(pos - loopStart, length);
            }
            unsigned int i = (unsigned int)pos;
            float frac = (float)(pos - (double)i);
            unsigned int j = i + 1;
            // In a loop the last frame blends into the loop's first, which keeps the seam smooth.
            // Without a loop it fades towards zero, and b then points past the data and must not
            // be read.
            bool nextExists = true;
            if (loop && j > loopLast)
                j = loopStart;
            else if (j >= frames)
                nextExists = false; // past the end the signal is silence
            const float* a = data + (size_t)i * (size_t)srcCh;
            const float* b = data + (size_t)j * (size_t)srcCh;
            float* o = sum + (size_t)f * (size_t)outCh;
            if (srcCh == 1)
            {
                float bs = nextExists ? b[0] : 0.0f;
                // Linear interpolation: between samples 0.4 and 0.8 at fraction 0.25 the result is
                // 0.5.
                float s = a[0] + (bs - a[0]) * frac;
                if (outCh == 1)
                    o[0] += s * volume;
                else
                {
                    o[0] += s * gainL;
                    o[1] += s * gainR;
                }
            }
            else
            {
                for (int c = 0; c < srcCh && c < outCh; ++c)
                {
                    float bs = nextExists ? b[c] : 0.0f;
                    float s = a[c] + (bs - a[c]) * frac;
                    float g = outCh == 1 ? volume : c == 0 ? gainL : c == 1 ? gainR : volume;
                    o[c] += s * g;
                }
            }
            pos += step;
        }
        v.position = pos;
    }
    // Only marked here. Unlinking the voice now would break the list RenderUnit is walking, and
    // its callback would run in the middle of a block; DeliverEnds does both later.
    if (endsHere)
        v.ended = true;
}

// Mixes a voice of an endless sound. Positions count frames since the stream began and never wrap,
// while the ring holds just the last two pieces. The ring belongs to the sound, so all its voices
// share it and a piece pulled for one serves the others.
void System::Impl::MixStreamVoice(fmodkit::Voice& v, Sound::Impl& snd, float* sum, unsigned int begin, unsigned int end, float gainL, float gainR, float volume)
{
    const int srcCh = snd.channels;
    const int outCh = outputChannels;
    const uint64_t ringFrames = 2ull * snd.streamPiece;
    const double step = (double)v.frequency / (double)sampleRate * KitGroupPitch(v.group);
    const float* ring = snd.streamRing.data();
    double pos = v.position;
    // A voice that fell behind what the ring still holds goes on at its oldest frame.
    const double oldest = snd.streamEnd > ringFrames ? (double)(snd.streamEnd - ringFrames) : 0.0;
    if (pos < oldest)
        pos = oldest;
    for (unsigned int f = begin; f < end; ++f)
    {
        const uint64_t i = (uint64_t)pos;
        const float frac = (float)(pos - (double)i);
        // Frame i, and i + 1 when between the two: what is not delivered yet is asked for. A
        // read the callback cannot fill leaves the rest of the block silent, and the voice waits
        // on this frame for the next block.
        const uint64_t need = frac != 0.0f ? i + 1 : i;
        bool ready = true;
        // A loop, because a high pitch can step over more than one piece. It relies on
        // PullStreamPiece moving streamEnd forward whenever it returns true.
        while (need >= snd.streamEnd)
            if (!snd.PullStreamPiece())
            {
                ready = false;
                break;
            }
        if (!ready)
            break;
        // A frame's slot is its number modulo the ring's length: frame 5000 in a ring of 2048 lies
        // in slot 904.
        const float* a = ring + (size_t)(i % ringFrames) * (size_t)srcCh;
        const float* b = ring + (size_t)((i + 1) % ringFrames) * (size_t)srcCh;
        float* o = sum + (size_t)f * (size_t)outCh;
        for (int c = 0; c < outCh; ++c)
        {
            const int sc = srcCh == 1 ? 0 : c;
            if (sc >= srcCh)
                break;
            const float s = frac != 0.0f ? a[sc] + (b[sc] - a[sc]) * frac : a[sc];
            const float g = outCh == 1 ? volume : c == 0 ? gainL : c == 1 ? gainR : volume;
            o[c] += s * g;
            if (srcCh == 1 && c == 1)
                break; // a mono stream feeds the front pair only
        }
        pos += step;
    }
    v.position = pos;
}

// Puts the voice at the head of the group's list, in constant time. The links are indices into
// voices, with -1 for none. The voice must not be in a list already, or its old neighbours would
// keep pointing to it.
void System::Impl::LinkVoice(int index, ChannelGroup::Impl* group)
{
    fmodkit::Voice& v = voices[(size_t)index];
    v.group = group;
    v.prev = -1;
    v.next = group->firstVoice;
    if (group->firstVoice >= 0)
        voices[(size_t)group->firstVoice].prev = index;
    group->firstVoice = index;
    ++group->voiceCount;
}

void System::Impl::UnlinkVoice(int index)
{
    fmodkit::Voice& v = voices[(size_t)index];
    ChannelGroup::Impl* g = v.group;
    if (!g)
        return;
    // A voice without a predecessor is the head, so the group's own entry moves on instead of a
    // neighbour's link.
    if (v.prev >= 0)
        voices[(size_t)v.prev].next = v.next;
    else
        g->firstVoice = v.next;
    if (v.next >= 0)
        voices[(size_t)v.next].prev = v.prev;
    v.prev = v.next = -1;
    v.group = nullptr;
    --g->voiceCount;
}

// Generation 1 of voice 0 gives 0x100010: generation above, index + 1 in 16 bits, and four zero
// bits at the bottom. Adding 1 keeps a valid handle from being null, and the index must fit 16
// bits. With a 24-bit generation a handle takes up to 44 bits.
Channel* System::Impl::HandleOf(int index) const
{
    // A handle is the voice's index and generation, never an address: a stale handle finds a
    // newer generation and is refused.
    uintptr_t h = ((uintptr_t)voices[(size_t)index].generation << 16 | (uintptr_t)(index + 1)) << 4;
    return reinterpret_cast<Channel*>(h);
}

// Undoes HandleOf and returns null for anything that is not a current voice; a null handle gives
// index -1 and is refused. A voice that has ended still resolves until FinishVoice runs. The
// pointer may be used only under the lock, as the voice can be finished and reused afterwards.
fmodkit::Voice* System::Impl::Resolve(const Channel* channel, int* index)
{
    uintptr_t h = reinterpret_cast<uintptr_t>(channel);
    if ((h & 0xF) != 0)
        return nullptr;
    h >>= 4;
    int i = (int)(h & 0xFFFF) - 1;
    uint32_t generation = (uint32_t)(h >> 16);
    if (i < 0 || (size_t)i >= voices.size())
        return nullptr;
    fmodkit::Voice& v = voices[(size_t)i];
    if (!v.active || v.generation != generation)
        return nullptr;
    if (index)
        *index = i;
    return &v;
}

void System::Impl::FinishVoice(int index, bool runCallback)
{
    fmodkit::Voice& v = voices[(size_t)index];
    if (!v.active)
        return;
    // The callback sees a handle that still answers (its user data), then the handle dies.
    FMOD_CHANNEL_CALLBACK callback = runCallback ? v.callback : nullptr;
    // Cleared before the call, so a callback that stops its own channel does not set itself off
    // again.
    v.callback = nullptr;
    if (callback)
        callback(HandleOf(index), FMOD_CHANNEL_CALLBACKTYPE_END, nullptr, nullptr);
    // The callback may already have finished this voice. Going on then would unlink it twice and
    // put its index on the free list twice, giving two sounds one voice.
    fmodkit::Voice& again = voices[(size_t)index];
    if (!again.active)
        return;
    UnlinkVoice(index);
    again.active = false;
    g_KitChannelStateCount.fetch_add(1, std::memory_order_release);
    again.sound = nullptr;
    again.dsp = nullptr;
    // Makes every handle given out for this use stale. The count stays within 24 bits and skips 0,
    // so 0xFFFFFF is followed by 1.
    again.generation = (again.generation + 1) & 0xFFFFFFu;
    if (again.generation == 0)
        again.generation = 1;
    freeVoices.push_back(index);
}

// See GetChannelStateCount.
std::atomic<uint64_t> FMOD::g_KitChannelStateCount{1};

// Callbacks run on the thread that calls update, with the lock held. They may call back into the
// kit, but a slow one also holds up the device's callback.
void System::Impl::DeliverEnds()
{
    for (size_t i = 0; i < voices.size(); ++i)
        if (voices[i].active && voices[i].ended)
            FinishVoice((int)i, true);
}
