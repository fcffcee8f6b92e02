/*
 * Runs the audio kit for the engine: starts it with the project's settings, steps it once per
 * frame, and closes or restarts it when settings or devices change. AwakeFromLoad reaches
 * ApplySettings, which starts the kit or resets it on a changed configuration. Each Update starts
 * scheduled sources, updates listeners, then sources, and then the kit, and last handles a
 * requested reset and tells the change callbacks. CloseFMOD must find sources, filters and sounds
 * still reachable, so they let go before the kit closes. The system pointer doubles as the running
 * flag, and code that may have reset the kit checks it again.
 */
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSampleProviderChannel.h"

#include "Modules/Audio/Public/ScriptSampleBuffers.h"

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/SoundHandle.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/FileSystem/FileAccessor.h"
#include "Runtime/FileSystem/FileSystem.h"
#include "Runtime/Input/TimeSinceStartup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Serialization/TransferUtility.h"
#include "Runtime/Utilities/CommandLine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <new>
#include <optional>

ZOLVA_IMPLEMENT_CLASS(AudioManager, 11, kClassNoFlags)
IMPLEMENT_OBJECT_SERIALIZE(AudioManager)
INSTANTIATE_TEMPLATE_TRANSFER(AudioManager)

namespace
{
    const char kAudioManagerSourceFile[] = "Modules/Audio/Public/AudioManager";
    const unsigned int kAudioKitDebugLevel = 0x9000000;

    // The platform driver data handed to the kit's init.
    struct AudioDriverData
    {
        int32_t sessionKind;
        unsigned char forceSpeakerOutput;
        unsigned char mixWithOthers;
    };

    // ---- memory functions: the engine allocator, labelled by the kit's memory type ----
    MemLabelId AudioKitLabel(FMOD_MEMORY_TYPE type)
    {
        // Only the low 16 bits of the type pick the label, and the match is exact: a combined
        // value such as 3 falls to kMemFMOD. Allocation, reallocation and freeing all go through
        // this mapping, so a block is freed under the label it was allocated with as long as the
        // kit passes the same type.
        switch ((unsigned int)type & 0xFFFF)
        {
            case 1: return kMemFMODStream;
            case 2: return kMemFMODStream;
            case 4: return kMemFMODSample;
            case 8: return kMemFMODExtraDSP;
            default: return kMemFMOD;
        }
    }

    void* AudioKitAlloc(unsigned int size, FMOD_MEMORY_TYPE type, const char*)
    {
        return GetMemoryManager().Allocate(size, 16, AudioKitLabel(type), kAllocateOptionNone, kAudioManagerSourceFile, __LINE__);
    }

    void* AudioKitRealloc(void* ptr, unsigned int size, FMOD_MEMORY_TYPE type, const char*)
    {
        return GetMemoryManager().Reallocate(ptr, size, 16, AudioKitLabel(type), kAllocateOptionNone, kAudioManagerSourceFile, __LINE__);
    }

    void AudioKitFree(void* ptr, FMOD_MEMORY_TYPE type, const char*)
    {
        GetMemoryManager().Deallocate(ptr, AudioKitLabel(type));
    }

    // A ".." component would reach out of the folders a clip's resource names.
    bool AudioKitPathLeavesItsFolder(const char* name)
    {
        // Splits the name at both slash kinds and looks for a component that is exactly two dots.
        // "a/../b" and "a\.." match, while "a..b/c" does not, because its first component is four
        // characters long. An empty name has no components and gives false.
        for (const char* p = name; *p;)
        {
            const char* end = p;
            while (*end && *end != '/' && *end != '\\')
                ++end;
            if (end - p == 2 && p[0] == '.' && p[1] == '.')
                return true;
            p = *end ? end + 1 : end;
        }
        return false;
    }

    // ---- file functions: engine file accessors, read-only ----
    FMOD_RESULT AudioKitFileOpen(const char* name, int, unsigned int* filesize, void** handle, void**)
    {
        if (name && AudioKitPathLeavesItsFolder(name))
        {
            ErrorStringFormat("The sound path %s has a '..' component and is not opened", name);
            return FMOD_ERR_FILE_NOTFOUND;
        }
        FileAccessor* file = new (std::nothrow) FileAccessor();
        // The kit gets an error code for a failed allocation, as no exception may pass through its
        // C-style callback. From here the accessor belongs to this function until it is stored in
        // the handle; a failed open deletes it, and AudioKitFileClose deletes it otherwise.
        if (!file)
            return FMOD_ERR_MEMORY;
        // A clip's resource is named relative to the data folder: the file system's current
        // directory, not the process's.
        if (!name || !file->Open(GetFileSystem().ToAbsolute(name).c_str(), kFilePermissionRead))
        {
            delete file;
            return FMOD_ERR_FILE_NOTFOUND;
        }
        // The kit takes a 32-bit size, so a file of 4 GiB or more is reported as 0xFFFFFFFF bytes
        // rather than as its size modulo 2^32.
        uint64_t size = file->GetSize();
        *filesize = (unsigned int)std::min<uint64_t>(size, 0xFFFFFFFFu);
        *handle = file;
        return FMOD_OK;
    }

    FMOD_RESULT AudioKitFileClose(void* handle, void*)
    {
        FileAccessor* file = static_cast<FileAccessor*>(handle);
        if (!file)
            return FMOD_ERR_FILE_BAD;
        // The accessor is deleted even when closing fails, so the handle is dead after this call
        // whatever the result.
        bool closed = file->Close();
        delete file;
        return closed ? FMOD_OK : FMOD_ERR_FILE_BAD;
    }

    FMOD_RESULT AudioKitFileRead(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void*)
    {
        *bytesread = 0;
        FileAccessor* file = static_cast<FileAccessor*>(handle);
        if (!file)
            return FMOD_ERR_INITIALIZED;
        uint64_t got = 0;
        bool ok = file->Read(sizebytes, buffer, &got);
        *bytesread = (unsigned int)got;
        // A read that fails without delivering a byte is reported as the end of the file. A short
        // read also ends in EOF, but with its bytes counted: asking for 4096 with 1000 left
        // returns 1000 bytes and FMOD_ERR_FILE_EOF. Only a failure after some bytes have arrived
        // gives FMOD_ERR_FILE_BAD.
        if (!ok && got == 0 && sizebytes > 0)
            return FMOD_ERR_FILE_EOF;
        if (!ok)
            return FMOD_ERR_FILE_BAD;
        return got < sizebytes ? FMOD_ERR_FILE_EOF : FMOD_OK;
    }

    FMOD_RESULT AudioKitFileSeek(void* handle, unsigned int pos, void*)
    {
        FileAccessor* file = static_cast<FileAccessor*>(handle);
        if (!file)
            return FMOD_ERR_INITIALIZED;
        return file->Seek((int64_t)pos, kFileSeekBegin) ? FMOD_OK : FMOD_ERR_FILE_BAD;
    }

    // A gain of 1 at every distance takes attenuation away from the kit. Distance falloff has to
    // be applied to a channel's volume by the engine, or it does not happen.
    float AudioKitRolloff(FMOD::Channel*, float) { return 1.0f; }

    // The player loop's audio step: the null and WAV outputs mix what the player's clock has
    // made due, then the manager updates.
    void AudioManagerPlayerLoopUpdate()
    {
        AudioManager* manager = GetAudioManagerPtr();
        if (!manager || !manager->GetFMODSystem())
            return;
        // The output is given its due time first, so that the kit update at the end of Update can
        // work with this frame's clock.
        manager->PaceOutput();
        manager->Update();
    }

    // "-audio-out FILE.wav" (the shell's --audio-out) sends the automatic output to a WAV file.
    void AudioManagerApplyCommandLine()
    {
        core::string path = GetCommandLineArgumentValue("audio-out");
        if (path.empty())
            return;
        // Starts from the current automatic output and changes only the kind and the path, so its
        // other fields keep their values. InitFMOD calls this before it creates the system.
        FMOD::AutomaticOutput output = FMOD::GetAutomaticOutput();
        output.kind = FMOD::AutomaticOutput::kWavFile;
        output.wavPath = path.c_str();
        FMOD::SetAutomaticOutput(output);
    }

    FMOD_RESULT AudioKitDeviceCallback(FMOD::System*, FMOD_SYSTEM_CALLBACKTYPE type, void*, void* data2);

    // The master DSP: counts the mixed frames and passes its input on unchanged.
    FMOD_RESULT AudioMasterDSPRead(FMOD_DSP_STATE*, float* in, float* out, unsigned int length, int, int outchannels)
    {
        // Runs in the kit's mixing, apart from the main thread, hence the atomic. Relaxed order is
        // enough because the counter publishes no other data. InitFMOD seeds it from the kit's own
        // clock before the DSP is attached, so the count carries on from there.
        GetAudioProcessWide().dspClock.fetch_add(length, std::memory_order_relaxed);
        std::memcpy(out, in, (size_t)length * (size_t)outchannels * sizeof(float));
        return FMOD_OK;
    }
}

AudioProcessWide& GetAudioProcessWide()
{
    static AudioProcessWide values;
    return values;
}

CallbackArray1<bool>& AudioManager::ConfigurationChangedCallbacks()
{
    static CallbackArray1<bool> callbacks;
    return callbacks;
}

AudioManager& GetAudioManager()
{
    return *static_cast<AudioManager*>(GetManagerFromContext(ManagerContext::kAudioManager));
}

AudioManager* GetAudioManagerPtr()
{
    return static_cast<AudioManager*>(GetManagerPtrFromContext(ManagerContext::kAudioManager));
}

AudioManager::AudioManager(MemLabelId label, ObjectCreationMode mode)
    : Super(label, mode), m_Volume(1.0f), m_RolloffScale(1.0f), m_DopplerFactor(1.0f), m_DefaultSpeakerMode(2),
      m_SampleRate(0), m_DSPBufferSize(0), m_VirtualVoiceCount(512), m_RealVoiceCount(32), m_DisableAudio(false),
      m_VirtualizeEffects(true)
{
}

AudioManager::~AudioManager()
{
    // Sources outlive their manager in some shutdown orders: none may stay on a list headed here.
    while (!m_ScheduledSources.IsEmpty())
        m_ScheduledSources.next->Unlink();
    m_PlayingSources.clear();
    m_SourceEntriesFoundAt = 0;
    DestroyScriptAudioBuffers();
}

template<class TransferFunction>
void AudioManager::Transfer(TransferFunction& transfer)
{
    // The order, the names and the alignment steps are the stored layout of these settings. The
    // spaced names are keys in saved data, so renaming one loses the saved value. The alignment
    // after each string and after the two flags keeps the next field where readers expect it.
    Super::Transfer(transfer);
    TRANSFER(m_Volume);
    transfer.Transfer(m_RolloffScale, "Rolloff Scale");
    transfer.Transfer(m_DopplerFactor, "Doppler Factor");
    transfer.Transfer(m_DefaultSpeakerMode, "Default Speaker Mode");
    TRANSFER(m_SampleRate);
    TRANSFER(m_DSPBufferSize);
    TRANSFER(m_VirtualVoiceCount);
    TRANSFER(m_RealVoiceCount);
    TRANSFER(m_SpatializerPlugin);
    transfer.Align();
    TRANSFER(m_AmbisonicDecoderPlugin);
    transfer.Align();
    TRANSFER(m_DisableAudio);
    TRANSFER(m_VirtualizeEffects);
    transfer.Align();
}

void AudioManager::Reset()
{
    Super::Reset();
    // The same defaults as in the constructor; a change to one needs the same change in the other.
    // Zero for the sample rate and the buffer size means that InitOutputDevice uses the kit's own
    // values.
    m_Volume = 1.0f;
    m_RolloffScale = 1.0f;
    m_DopplerFactor = 1.0f;
    m_DefaultSpeakerMode = 2;
    m_SampleRate = 0;
    m_DSPBufferSize = 0;
    m_VirtualVoiceCount = 512;
    m_RealVoiceCount = 32;
    m_SpatializerPlugin.clear();
    m_AmbisonicDecoderPlugin.clear();
    m_DisableAudio = false;
    m_VirtualizeEffects = true;
}

void AudioManager::CheckConsistency()
{
    Super::CheckConsistency();
    // NaN fails both comparisons of a clamp; it takes the lower bound like any value below it.
    auto clampFloat = [](float& v, float hi) { v = !(v >= 0.0f) ? 0.0f : std::min(v, hi); };
    clampFloat(m_Volume, 1.0f);
    clampFloat(m_RolloffScale, 10.0f);
    clampFloat(m_DopplerFactor, 10.0f);
    m_DefaultSpeakerMode = std::clamp(m_DefaultSpeakerMode, 1, 7);
    // Zero stays allowed here and for the buffer size, since it selects the kit's default. The
    // voice counts start at 1 because they go straight to the kit as its channel limits.
    m_SampleRate = std::clamp(m_SampleRate, 0, 96000);
    m_DSPBufferSize = std::clamp(m_DSPBufferSize, 0, 8192);
    m_VirtualVoiceCount = std::clamp(m_VirtualVoiceCount, 1, 4095);
    m_RealVoiceCount = std::clamp(m_RealVoiceCount, 1, 255);
}

void AudioManager::AwakeFromLoad(AwakeFromLoadMode mode)
{
    Super::AwakeFromLoad(mode);
    ApplySettings();
}

void AudioManager::MainThreadCleanup()
{
    // The kit closes while the sources are still listed, so each gives back its channel and
    // groups first; then the lists are emptied (the sources stay alive, only unlinked).
    if (m_FMODSystem)
    {
        CloseFMOD();
        m_FMODSystem->release();
        m_FMODSystem = nullptr;
    }
    while (!m_ScheduledSources.IsEmpty())
        m_ScheduledSources.next->Unlink();
    m_PlayingSources.clear();
    m_SourceEntriesFoundAt = 0;
    DestroyScriptAudioBuffers();
    Super::MainThreadCleanup();
}

// ---- reporting ----

AudioChannelBatch::AudioChannelBatch(FMOD::System* system) : m_System(system)
{
    // A batch that could not begin drops its system pointer, so the destructor will not end
    // something that was never started.
    if (m_System != nullptr && m_System->beginChannelBatch() != FMOD_OK)
        m_System = nullptr;
}

AudioChannelBatch::~AudioChannelBatch()
{
    AudioManager* manager = GetAudioManagerPtr();
    // The kit may have been released or replaced while the batch was open. The stored pointer is
    // therefore compared with the manager's present system before it is used, and on a mismatch
    // nothing is called on it.
    if (m_System != nullptr && manager != nullptr && manager->GetFMODSystem() == m_System)
        m_System->endChannelBatch();
}

SoundHandle AudioManager::CreateMovieSound(AudioClip* clip)
{
    if (m_DisableAudio || clip == nullptr || clip->GetStreamData() == nullptr)
        return SoundHandle();
    SoundManager* manager = GetSoundManager();
    if (m_FMODSystem == nullptr || manager == nullptr)
        return SoundHandle();
    const FMOD_MODE mode = 0x20004D1u; // 3D, software, stream, user-created, no loop
    // The instance is made before the sound because the kit is given the address of its m_UserData
    // for the read callback. It must stay alive as long as the sound may call back. If createSound
    // fails, it is deleted here; otherwise it goes to the sound manager with the returned handle.
    SoundHandle::Instance* instance = NewSoundInstance(clip, mode);
    FMOD_CREATESOUNDEXINFO exinfo = {};
    exinfo.cbsize = (int)sizeof(exinfo);
    exinfo.length = 0xFFFFFFFFu; // no end: the movie goes on as long as it plays
    exinfo.numchannels = clip->m_Channels;
    exinfo.defaultfrequency = clip->m_Frequency;
    exinfo.format = clip->GetStreamData()->format;
    exinfo.decodebuffersize = 4096;
    exinfo.pcmreadcallback = &AudioClip::moviepcmread;
    exinfo.userdata = &instance->m_UserData;
    FMOD::Sound* sound = nullptr;
    if (!CheckStep(m_FMODSystem->createSound(nullptr, mode, &exinfo, &sound), __LINE__, "Failed to create FMOD sound from movie"))
    {
        DeleteSoundInstance(instance);
        return SoundHandle();
    }
    instance->m_FSB = sound;
    return manager->GetHandleFromFMODSound(instance, 0);
}

// For steps whose failure ends the caller's work: it remembers the error code and text, logs them
// and returns false. LogKitCall only logs, for calls after which the work goes on, and leaves the
// remembered error as it was.
bool AudioManager::CheckStep(FMOD_RESULT result, int line, const char* message)
{
    (void)line;
    if (result == FMOD_OK)
        return true;
    m_LastErrorString = FMOD_ErrorString(result);
    m_LastError = result;
    ErrorStringFormat("%s: \"%s\" (%d)", message, m_LastErrorString.c_str(), (int)result);
    return false;
}

void AudioManager::LogKitCall(FMOD_RESULT result, int line, const char* expression)
{
    if (result != FMOD_OK)
        ErrorStringFormat("%s(%d) : Error executing %s (%s)", kAudioManagerSourceFile, line, expression, FMOD_ErrorString(result));
}

// Evaluates the call once and logs its source text if it fails. The result is dropped, so calls
// whose failure must stop the work go through CheckStep instead.
#define AUDIO_KIT_CALL(expr) LogKitCall((expr), __LINE__, #expr)

// ---- start-up ----

bool AudioManager::InitFMOD(FMOD_OUTPUTTYPE outputType)
{
    if (m_DisableAudio)
        return false;

    unsigned int level = 0;
    if (FMOD_Debug_GetLevel(&level) == FMOD_OK && level != kAudioKitDebugLevel)
    {
        if (FMOD_Debug_SetLevel(kAudioKitDebugLevel) == FMOD_ERR_UNSUPPORTED)
            ErrorString("This version of FMOD does not support debug output. Please rebuild Zolva with the Debug (-D postfixed) version of the FMOD libraries, or turn off the FMOD logging switches.");
    }

    // The system object is created once and outlives a reset, since CloseFMOD closes it without
    // releasing it. The allocator must be installed before the kit creates anything, otherwise
    // memory from one allocator could be returned to another. The file callbacks are set only here
    // and stay with the object.
    if (!m_FMODSystem)
    {
        AudioManagerApplyCommandLine();
        FMOD_Memory_Initialize(nullptr, 0, AudioKitAlloc, AudioKitRealloc, AudioKitFree, FMOD_MEMORY_ALL);
        if (!CheckStep(FMOD_System_Create(&m_FMODSystem), __LINE__, "FMOD failed to create System object ... "))
        {
            m_FMODSystem = nullptr;
            return false;
        }
        AUDIO_KIT_CALL(m_FMODSystem->setFileSystem(AudioKitFileOpen, AudioKitFileClose, AudioKitFileRead, AudioKitFileSeek, -1));
    }

    unsigned int version = 0;
    AUDIO_KIT_CALL(m_FMODSystem->getVersion(&version));

    if (!CheckStep(m_FMODSystem->setStreamBufferSize(64000, FMOD_TIMEUNIT_RAWBYTES), __LINE__, "FMOD failed to set stream buffer size ... "))
        return false;
    if (!CheckStep(m_FMODSystem->setCallback(AudioKitDeviceCallback), __LINE__, "FMOD failed to setup system callbacks ... "))
        return false;
    if (!CheckStep(m_FMODSystem->set3DRolloffCallback(AudioKitRolloff), __LINE__, "FMOD failed to setup 3D rolloffs ... "))
        return false;

    // Up to three attempts: the requested output at the configured rate, the same output at the
    // driver's rate, then the silent output. If that fails too, the system is released and
    // m_DisableAudio is set, so later calls to ApplySettings return at once instead of trying
    // again.
    if (!InitOutputDevice(false, outputType) && !InitOutputDevice(true, outputType))
    {
        if (!InitOutputDevice(false, FMOD_OUTPUTTYPE_NOSOUND))
        {
            ErrorString("Unable to initalize any audio device (even FMOD nosound device), please check your audio drivers and/or hardware for malfunction");
            CloseFMOD();
            m_FMODSystem->release();
            m_FMODSystem = nullptr;
            m_DisableAudio = true;
            return false;
        }
        if (IsInteractiveSession())
        {
            PrintfConsole("FMOD failed to initialize any audio devices, running on emulated software output with no sound. Please check your audio drivers and/or hardware for malfunction.\n");
            // Remembered so that SetApplicationPause can reset the kit when the application
            // resumes, which gives real devices another chance.
            m_EmulatedOutput = true;
        }
        else
            PrintfConsole("FMOD initialized on nosound output\n");
    }

    if (!CheckStep(m_FMODSystem->getMasterChannelGroup(&m_ChannelGroup_FMODMaster), __LINE__, "FMOD failed to setup master channel groups ... "))
        return false;

    AudioProcessWide& wide = GetAudioProcessWide();
    // The rate and the buffer length are read back from the kit, as a fallback in InitOutputDevice
    // may have settled on values other than those in the settings.
    m_FMODSystem->getSoftwareFormat(&wide.outputSampleRate, nullptr, nullptr, nullptr, nullptr, nullptr);
    unsigned int length = 0;
    m_FMODSystem->getDSPBufferSize(&length, nullptr);
    wide.dspBufferLength = (int)length;
    unsigned int hi = 0, lo = 0;
    m_FMODSystem->getDSPClock(&hi, &lo);
    wide.dspClock.store((uint64_t)hi << 32 | lo, std::memory_order_relaxed);

    // The descriptor leaves its channel count at zero, so the DSP follows the channel count of the
    // network. The read callback relies on that, as it copies by the output count alone. Without
    // this DSP the audio still plays, but the process-wide clock stays at the value stored above.
    FMOD_DSP_DESCRIPTION master = {};
    std::snprintf(master.name, sizeof(master.name), "%s", "MasterDSP");
    master.read = AudioMasterDSPRead;
    master.userdata = &wide;
    if (m_FMODSystem->createDSP(&master, &m_MasterDSP) == FMOD_OK)
        AUDIO_KIT_CALL(m_ChannelGroup_FMODMaster->addDSP(m_MasterDSP, NULL));
    else
        m_MasterDSP = nullptr;

    const char* message = "FMOD failed to setup channel groups ... ";
    // Builds two branches under the master: FX_IgnoreVol holding FX_UseVol, and NoFX_IgnoreVol
    // holding NoFX_UseVol. ApplySettings sets the volume on the two inner groups only, so at 0.5
    // their sounds are halved while sounds put directly in an outer group are not. Filters chained
    // into FX_IgnoreVol are also heard on FX_UseVol, its child.
    if (!CheckStep(m_FMODSystem->createChannelGroup("FX_IgnoreVol", &m_ChannelGroup_FX_IgnoreVol), __LINE__, message) ||
        !CheckStep(m_FMODSystem->createChannelGroup("FX_UseVol", &m_ChannelGroup_FX_UseVol), __LINE__, message) ||
        !CheckStep(m_FMODSystem->createChannelGroup("NoFX_IgnoreVol", &m_ChannelGroup_NoFX_IgnoreVol), __LINE__, message) ||
        !CheckStep(m_FMODSystem->createChannelGroup("NoFX_UseVol", &m_ChannelGroup_NoFX_UseVol), __LINE__, message) ||
        !CheckStep(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_FX_IgnoreVol), __LINE__, message) ||
        !CheckStep(m_ChannelGroup_FX_IgnoreVol->addGroup(m_ChannelGroup_FX_UseVol), __LINE__, message) ||
        !CheckStep(m_ChannelGroup_FMODMaster->addGroup(m_ChannelGroup_NoFX_IgnoreVol), __LINE__, message) ||
        !CheckStep(m_ChannelGroup_NoFX_IgnoreVol->addGroup(m_ChannelGroup_NoFX_UseVol), __LINE__, message))
        return false;

    RerouteReverbUnit();

    // The audio module, when present, owns the step (it updates the sounds as well).
    if (!GetAudioInterface())
        PlayerLoopStepTable::Get().RegisterNativeStep("PostLateUpdate", "UpdateAudio", AudioManagerPlayerLoopUpdate);
    if (CommandLineHasArgument("verbose"))
    {
        FMOD_OUTPUTTYPE type = FMOD_OUTPUTTYPE_UNKNOWN;
        m_FMODSystem->getOutput(&type);
        FMOD::AutomaticOutput model = FMOD::GetAutomaticOutput();
        const char* output = type == FMOD_OUTPUTTYPE_NOSOUND ? "silent" : model.kind == FMOD::AutomaticOutput::kWavFile ? "WAV file" : model.kind == FMOD::AutomaticOutput::kDevice ? "device" : "null";
        PrintfConsole("Audio output: %s, %d Hz, DSP buffer of %d frames\n", output, wide.outputSampleRate, wide.dspBufferLength);
    }

    // Records the settings that ApplySettings compares against, after InitOutputDevice has clamped
    // them and written back the real buffer length. The speaker mode stored is the configured one,
    // even if the driver forced a smaller one; otherwise every later ApplySettings would see a
    // difference and reset the kit.
    m_Active.speakerMode = m_DefaultSpeakerMode;
    m_Active.sampleRate = m_SampleRate;
    m_Active.dspBufferSize = m_DSPBufferSize;
    m_Active.virtualVoiceCount = m_VirtualVoiceCount;
    m_Active.realVoiceCount = m_RealVoiceCount;
    // Zero point for PaceOutput, taken again at every start because the kit's output begins anew.
    m_OutputClockStart = GetTimeSinceStartup();
    // The script sample arrays follow the kit's buffer length and channel counts.
    RefreshScriptAudioBuffers();
    return true;
}

// Makes one complete attempt at opening an output. The format, buffer and channel calls have to
// come before init, which fixes them. A false result leaves the system object in place, so
// InitFMOD can call again with other arguments.
bool AudioManager::InitOutputDevice(bool useDriverRate, FMOD_OUTPUTTYPE outputType)
{
    CheckConsistency();
    FMOD_OUTPUTTYPE type = m_DisableAudio ? FMOD_OUTPUTTYPE_NOSOUND : outputType;
    FMOD_RESULT selected = m_FMODSystem->setOutput(type);
    if (selected != FMOD_OK)
    {
        char text[96];
        std::snprintf(text, sizeof(text), "FMOD was unable to select requested output: %d", (int)type);
        return CheckStep(selected, __LINE__, text);
    }

    int drivers = 0;
    if (!CheckStep(m_FMODSystem->getNumDrivers(&drivers), __LINE__, "FMOD failed to get number of drivers ... ") || drivers < 1)
        return false;
    int driver = 0;
    if (!CheckStep(m_FMODSystem->getDriver(&driver), __LINE__, "FMOD failed to get driver the current driver ... "))
        return false;
    int driverRate = 0;
    if (!CheckStep(m_FMODSystem->getDriverCaps(driver, &m_DriverCaps, &driverRate, &m_DriverSpeakerMode), __LINE__, "FMOD failed to get driver capabilities ... "))
        return false;

    ActiveConfiguration config;
    config.speakerMode = m_DefaultSpeakerMode;
    config.sampleRate = m_SampleRate;
    config.dspBufferSize = m_DSPBufferSize;
    config.virtualVoiceCount = m_VirtualVoiceCount;
    config.realVoiceCount = m_RealVoiceCount;
    // A driver with a lower mode caps the request: asking for 6 on a driver reporting 2 gives 2.
    // Mode 7 is exempt and is passed on as configured. The cap changes only the local copy, so the
    // project setting survives a change of device.
    if (m_DriverSpeakerMode < config.speakerMode && config.speakerMode != 7)
        config.speakerMode = m_DriverSpeakerMode;

    AudioDriverData driverData = {1, 0, 1};
    if (PlayerSettings* settings = GetPlayerSettingsPtr())
    {
        // Preparing for recording takes precedence: with both settings on, the kind is 4, not 2.
        // Without player settings the initial values above are used.
        driverData.sessionKind = settings->prepareIOSForRecording ? 4 : settings->muteOtherAudioSources ? 2 : 1;
        driverData.forceSpeakerOutput = settings->forceIOSSpeakersWhenRecording ? 1 : 0;
        driverData.mixWithOthers = settings->muteOtherAudioSources ? 0 : 1;
    }

    if (m_FMODSystem->setSpeakerMode(config.speakerMode) != FMOD_OK)
    {
        WarningStringFormat("FMOD could not set speaker mode to the one specified in the project settings (%d). Falling back to stereo.", m_DefaultSpeakerMode);
        if (!CheckStep(m_FMODSystem->setSpeakerMode(FMOD_SPEAKERMODE_STEREO), __LINE__, "FMOD failed to set speaker mode ... "))
            return false;
    }

    unsigned int length = 0;
    int count = 0;
    if (!CheckStep(m_FMODSystem->getDSPBufferSize(&length, &count), __LINE__, "FMOD failed to get number of DSP buffers"))
        return false;
    // Caught only once, on the first attempt. After setDSPBufferSize the kit reports the size it
    // was given, so reading the default again later would return an earlier setting instead.
    if (m_DefaultDSPBufferSize == 0)
        m_DefaultDSPBufferSize = (int)length;
    unsigned int wanted = (unsigned int)(m_DSPBufferSize != 0 ? m_DSPBufferSize : m_DefaultDSPBufferSize);
    if (!CheckStep(m_FMODSystem->setDSPBufferSize(wanted, count), __LINE__, "FMOD failed to set DSP Buffer size ... "))
        return false;

    int kitRate = 0;
    FMOD_SOUND_FORMAT format = FMOD_SOUND_FORMAT_PCMFLOAT;
    FMOD_RESAMPLER resampler = FMOD_DSP_RESAMPLER_LINEAR;
    if (!CheckStep(m_FMODSystem->getSoftwareFormat(&kitRate, &format, nullptr, nullptr, &resampler, nullptr), __LINE__, "FMOD failed to get software format ... "))
        return false;

    bool rateSet = false;
    if (!useDriverRate)
    {
        // With a configured rate of 44100 and a kit rate of 48000, 44100 is tried first, then
        // 48000, then the driver's rate below. A configured rate of 0 skips the first step. With
        // useDriverRate set, both are skipped.
        if (config.sampleRate != 0)
        {
            rateSet = m_FMODSystem->setSoftwareFormat(config.sampleRate, format, 0, 8, resampler) == FMOD_OK;
            if (!rateSet)
                WarningStringFormat("FMOD failed to set the software format to the custom sample rate %d, trying software fallback rate %d", config.sampleRate, kitRate);
        }
        if (!rateSet)
        {
            rateSet = m_FMODSystem->setSoftwareFormat(kitRate, format, 0, 8, resampler) == FMOD_OK;
            if (!rateSet)
                WarningStringFormat("FMOD failed to set the software format to the previously acquired software sample rate %d, trying device driver's system output rate %d", kitRate, driverRate);
        }
    }
    if (!rateSet)
    {
        WarningStringFormat("Forced to initialize FMOD to to the device driver's system output rate %d, this may impact performance and/or give inconsistent experiences compared to selected sample rate %d", driverRate, config.sampleRate != 0 ? config.sampleRate : kitRate);
        if (!CheckStep(m_FMODSystem->setSoftwareFormat(driverRate, format, 0, 8, resampler), __LINE__, "FMOD failed to set the software format to the device driver's system output rate"))
            return false;
    }

    if (!CheckStep(m_FMODSystem->setSoftwareChannels(m_RealVoiceCount), __LINE__, "FMOD failed to set software channel count ... "))
        return false;
    if (!CheckStep(m_FMODSystem->init(m_VirtualVoiceCount, 0, &driverData), __LINE__, "FMOD failed to initialize the output device."))
        return false;

    // Writes the length in use back into the setting, so a configured 0 turns into the real
    // number. InitFMOD then copies it to m_Active, and ApplySettings sees no difference for it.
    if (m_FMODSystem->getDSPBufferSize(&length, nullptr) == FMOD_OK)
        m_DSPBufferSize = (int)length;
    return true;
}

void AudioManager::CloseFMOD()
{
    if (!m_FMODSystem)
        return;
    // Sources stop and give back their groups before the kit goes; the next Play makes new ones.
    const std::vector<AudioSource*> sources = m_PlayingSources;
    for (AudioSource* source : sources)
        source->ReleaseKitObjects();
    // Script filters give back their DSPs; they are made again on demand.
    ReleaseAudioCustomFilterDSPs();
    // Sample-provider channels let go of their sound channels first; their DSPs stay theirs.
    AudioSampleProviderChannel::DetachAllSoundChannels();
    // Sounds and channels die with the kit: the sound manager goes first, so their handles
    // answer null.
    DestroySoundManager();
    FMOD::ChannelGroup** groups[] = {&m_ChannelGroup_FX_IgnoreVol, &m_ChannelGroup_NoFX_IgnoreVol, &m_ChannelGroup_FX_UseVol, &m_ChannelGroup_NoFX_UseVol};
    for (FMOD::ChannelGroup** g : groups)
    {
        // The pointers are cleared even if a release fails, so that nothing reaches a group of the
        // closed kit; InitFMOD fills them again.
        if (*g)
            AUDIO_KIT_CALL((*g)->release());
        *g = nullptr;
    }
    if (m_MasterDSP)
        AUDIO_KIT_CALL(m_MasterDSP->release());
    m_MasterDSP = nullptr;
    m_ChannelGroup_FMODMaster = nullptr;
    // Closes but does not release the system. ResetFMOD starts the same object again, while
    // MainThreadCleanup and the last failure path of InitFMOD release it afterwards.
    AUDIO_KIT_CALL(m_FMODSystem->close());
}

void AudioManager::ResetFMOD(FMOD_OUTPUTTYPE* previousOutput)
{
    if (!m_FMODSystem)
        return;
    // Must be read before the close and the new start, which selects the output automatically.
    if (previousOutput)
        AUDIO_KIT_CALL(m_FMODSystem->getOutput(previousOutput));
    ++m_ResetCount;
    CloseFMOD();
    // If this start fails completely, the system pointer is null afterwards. The callers in this
    // class that go on to use the kit therefore check it again after a reset.
    InitFMOD(FMOD_OUTPUTTYPE_AUTODETECT);
    // The listeners chain their script filters again, on new DSPs.
    const std::vector<AudioListener*> listeners = AudioListener::GetActiveListeners();
    for (AudioListener* listener : listeners)
        listener->ApplyFilters();
    // Passes false because a reset alone is no device change; a device change already pending
    // keeps its true. The callbacks run last, when the kit and the listeners' filters are in place
    // again.
    MarkConfigurationChanged(false);
    DispatchConfigurationChanged();
}

// Moves reverb units that feed the master's parent, beside the master, to an input two levels
// below the master's head, so their sound passes through the master's own chain. It needs the
// groups to be attached already. Any failing step is logged and ends the walk, leaving the
// remaining units where they are.
void AudioManager::RerouteReverbUnit()
{
    if (!m_FMODSystem || !m_ChannelGroup_FMODMaster)
        return;
    AUDIO_KIT_CALL(m_FMODSystem->update());
    FMOD::DSP* dspMaster = nullptr;
    FMOD::DSP* dspMasterParent = nullptr;
    FMOD::DSP* dspTarget = nullptr;
    FMOD_RESULT r;
    if ((r = m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster)) != FMOD_OK)
        return LogKitCall(r, __LINE__, "m_ChannelGroup_FMODMaster->getDSPHead(&dspMaster)");
    if ((r = dspMaster->getOutput(0, &dspMasterParent, NULL)) != FMOD_OK)
        return LogKitCall(r, __LINE__, "dspMaster->getOutput(0, &dspMasterParent, NULL)");
    if ((r = dspMaster->getInput(0, &dspTarget, NULL)) != FMOD_OK)
        return LogKitCall(r, __LINE__, "dspMaster->getInput(0, &dspTarget, NULL)");
    if ((r = dspTarget->getInput(0, &dspTarget, NULL)) != FMOD_OK)
        return LogKitCall(r, __LINE__, "dspTarget->getInput(0, &dspTarget, NULL)");
    int numInputs = 0;
    if ((r = dspMasterParent->getNumInputs(&numInputs)) != FMOD_OK)
        return LogKitCall(r, __LINE__, "dspMasterParent->getNumInputs(&numInputs)");
    for (int n = 0; n < numInputs; ++n)
    {
        FMOD::DSP* dspToBeRerouted = nullptr;
        if ((r = dspMasterParent->getInput(n, &dspToBeRerouted, NULL)) != FMOD_OK)
            return LogKitCall(r, __LINE__, "dspMasterParent->getInput(n, &dspToBeRerouted, NULL)");
        char namebuf[32] = {};
        if ((r = dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL)) != FMOD_OK)
            return LogKitCall(r, __LINE__, "dspToBeRerouted->getInfo(namebuf, NULL, NULL, NULL, NULL)");
        if (std::strcmp(namebuf, "SFX Reverb") != 0)
            continue;
        // Only the outputs are cut; the unit's inputs stay connected, so what feeds the reverb is
        // kept.
        if ((r = dspToBeRerouted->disconnectAll(false, true)) != FMOD_OK)
            return LogKitCall(r, __LINE__, "dspToBeRerouted->disconnectAll(false, true)");
        if ((r = dspTarget->addInput(dspToBeRerouted, NULL)) != FMOD_OK)
            return LogKitCall(r, __LINE__, "dspTarget->addInput(dspToBeRerouted, NULL)");
        // With three inputs and the reverb at index 1, the former input 2 moves to index 1 and two
        // remain. Stepping back makes the loop look at index 1 again; otherwise that input would
        // be skipped and the last index would be past the end.
        --n; // the parent lost this input
        --numInputs;
    }
}

// ---- running ----

void AudioManager::ApplySettings()
{
    if (m_DisableAudio)
        return;
    if (!m_FMODSystem)
    {
        InitFMOD(FMOD_OUTPUTTYPE_AUTODETECT);
        m_Paused = false;
        if (!m_FMODSystem)
            return;
    }
    // The kit takes these five values only at start, so a change in one of them means a full
    // reset. Volume and rolloff scale are not among them: they are applied below to the running
    // kit.
    if (m_Active.speakerMode != m_DefaultSpeakerMode || m_Active.sampleRate != m_SampleRate || m_Active.dspBufferSize != m_DSPBufferSize ||
        m_Active.virtualVoiceCount != m_VirtualVoiceCount || m_Active.realVoiceCount != m_RealVoiceCount)
    {
        ResetFMOD();
        if (!m_FMODSystem)
            return;
    }
    m_CurrentVolume = m_Volume;
    if (m_ChannelGroup_FX_UseVol)
        AUDIO_KIT_CALL(m_ChannelGroup_FX_UseVol->setVolume(m_CurrentVolume));
    if (m_ChannelGroup_NoFX_UseVol)
        AUDIO_KIT_CALL(m_ChannelGroup_NoFX_UseVol->setVolume(m_CurrentVolume));
    AUDIO_KIT_CALL(m_FMODSystem->set3DSettings(0.0f, 1.0f, m_RolloffScale));
}

uint64_t AudioManager::ScheduledStartClock(double time, int outputRate, uint64_t pausedClocks, uint64_t now)
{
    // Positive times are absolute positions on a clock that stands still during pauses; others are
    // delays from now. At 48000 Hz, 2.5 gives 120000 plus the paused clocks, and -0.5 gives 24000
    // plus now. The paused part is added because the kit's clock runs on through pauses.
    if (time > 0.0)
        return (uint64_t)(time * (double)outputRate) + pausedClocks;
    return (uint64_t)(-time * (double)outputRate) + now;
}

void AudioManager::PaceOutput()
{
    if (!m_FMODSystem)
        return;
    // Lets UpdatePauseState know that the output advances only when given time, and so must be
    // brought up to date before a pause is measured.
    m_OutputPaced = true;
    m_FMODSystem->SetVirtualTime(std::max(0.0, GetTimeSinceStartup() - m_OutputClockStart));
}

void AudioManager::Update()
{
    if (!m_FMODSystem)
        return;
    AudioProcessWide& wide = GetAudioProcessWide();
    m_FMODSystem->getSoftwareFormat(&wide.outputSampleRate, nullptr, nullptr, nullptr, nullptr, nullptr);
    wide.status |= 1u;
    ProcessScheduledSources();
    // Listeners first, so that the sources are heard from this frame's ear. Copies: an update
    // may enable or disable components.
    const std::vector<AudioListener*> listeners = AudioListener::GetActiveListeners();
    for (AudioListener* listener : listeners)
        listener->Update();
    UpdatePlayingSources();
    // Updates above can run scripts, and these can close the kit or fail to restart it.
    if (!m_FMODSystem)
        return;
    AUDIO_KIT_CALL(m_FMODSystem->update());
    // Handled only after the kit's update has returned, because the request is made from
    // HandleDeviceListChanged, which runs in a kit callback.
    if (m_ResetRequested)
    {
        m_ResetRequested = false;
        ResetFMOD();
    }
    DispatchConfigurationChanged();
}

// Caches each playing source with its transform, keyed by the global count of component list
// writes. While no list is written and no source is added or removed, the pass reuses the entries
// without any lookup. AddAudioSource and RemoveAudioSource set the key to 0 to force a rebuild.
void AudioManager::FindSourceEntries()
{
    const uint64_t writes = GameObject::GetComponentListWrites();
    if (m_SourceEntriesFoundAt == writes)
        return;
    m_SourceEntries.resize(m_PlayingSources.size());
    for (size_t i = 0; i < m_PlayingSources.size(); ++i)
        m_SourceEntries[i] = SourceUpdateEntry{m_PlayingSources[i], m_PlayingSources[i]->FindTransform()};
    m_SourceEntriesFoundAt = writes;
}

void AudioManager::UpdatePlayingSources()
{
    // A copy, as an update may enable or disable components. Its storage is this manager's, taken
    // out while the pass runs (a pass started inside it makes its own): no allocation per update.
    FindSourceEntries();
    std::vector<SourceUpdateEntry> entries;
    entries.swap(m_SourceUpdateList);
    entries.assign(m_SourceEntries.begin(), m_SourceEntries.end());
    // Registers the pass so that RemoveAudioSource can null entries not yet reached. A source
    // destroyed by a script during the pass is then skipped instead of being called through a
    // dangling pointer.
    m_RunningSourcePasses.push_back(&entries);
    {
        std::optional<AudioChannelBatch> batch(std::in_place, m_FMODSystem);
        AudioSourceUpdateContext context = AudioSourceUpdateContext::Current();
        // A source's scattered parts start loading this many sources before its update.
        constexpr size_t kAhead = 4;
        const size_t count = entries.size();
        for (size_t i = 0; i < std::min(kAhead, count); ++i)
            entries[i].source->PrefetchForUpdate(&entries[i].transform);
        // The entries' transforms are their game objects' from this one on; once a script has
        // written some component list, the rest are looked up again as their loads start.
        size_t foundValidFrom = 0;
        bool keptHold = true;
        uint64_t foundAt = m_SourceEntriesFoundAt;
        // A source struck out (null) by a script told of a play on awake is passed over.
        for (size_t i = 0; i < count; ++i)
        {
            SourceUpdateEntry& entry = entries[i];
            if (i + kAhead < count && entries[i + kAhead].source != nullptr)
            {
                SourceUpdateEntry& next = entries[i + kAhead];
                if (keptHold)
                    next.source->PrefetchForUpdate(&next.transform);
                else
                    next.transform = next.source->PrefetchForUpdate(nullptr);
            }
            if (entry.source == nullptr)
                continue;
            // A play on awake starting here is told to scripts, which may change the listeners,
            // the settings or any game object's components: the sources after it read them again
            // (their transforms only when some component list was written).
            // Scripts run outside the batch: the kit's lock is not held while they take other
            // locks (making or destroying objects) that are taken before it elsewhere.
            AudioSource* source = entry.source;
            const bool playsOnAwake = source->IsPlayOnAwakePending();
            if (playsOnAwake)
                batch.reset();
            // A null transform makes the source find its own. It is passed for entries whose
            // stored transform may predate the last component list write.
            source->UpdateFrame(&context, i >= foundValidFrom ? &entry.transform : nullptr);
            if (playsOnAwake)
            {
                batch.emplace(m_FMODSystem);
                context = AudioSourceUpdateContext::Current();
                // Suppose the update at index 10 writes a component list. Entries 11 to 14 were
                // already prefetched with old transforms, so foundValidFrom becomes 15 and they
                // look theirs up themselves. Entry 15 is prefetched during index 11 with keptHold
                // false, which stores a fresh transform. A later write moves the limit further
                // along.
                const uint64_t writes = GameObject::GetComponentListWrites();
                if (writes != foundAt)
                {
                    foundAt = writes;
                    keptHold = false;
                    foundValidFrom = i + kAhead + 1;
                }
            }
        }
    }
    m_RunningSourcePasses.pop_back();
    entries.clear();
    // A pass nested in this one may have put its own storage back already; the larger of the two
    // is kept for the next update.
    if (m_SourceUpdateList.capacity() < entries.capacity())
        m_SourceUpdateList.swap(entries);
}

void AudioManager::MarkConfigurationChanged(bool deviceWasChanged)
{
    m_ConfigurationChangePending = true;
    // Changes are merged until dispatch: one device change among several makes the single
    // notification report true.
    m_DeviceWasChanged = m_DeviceWasChanged || deviceWasChanged;
}

void AudioManager::DispatchConfigurationChanged()
{
    if (!m_ConfigurationChangePending)
        return;
    // Cleared before the callbacks run, so a change they cause is marked as new and not wiped out
    // afterwards.
    m_ConfigurationChangePending = false;
    bool deviceWasChanged = m_DeviceWasChanged;
    m_DeviceWasChanged = false;
    // A callback that resets the kit comes back here through ResetFMOD. The first notification
    // runs at depth 0 and one nested in it at depth 1; a third at depth 2 is logged and dropped,
    // which ends the recursion.
    int depth = m_NotificationDepth++;
    if (depth < 2)
        ConfigurationChangedCallbacks().Invoke(deviceWasChanged);
    else
        ErrorString("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been aborted after two recursions. Use the deviceWasChanged argument to only call AudioSettings.SetConfiguration in response to device changes.");
    --m_NotificationDepth;
}

void AudioManager::SetPause(bool pause)
{
    if (m_Paused == pause)
        return;
    m_Paused = pause;
    UpdatePauseState();
}

void AudioManager::SetApplicationPause(bool pause)
{
    if (m_ApplicationPaused == pause)
        return;
    m_ApplicationPaused = pause;
    UpdatePauseState();
    if (!pause && m_EmulatedOutput)
    {
        ResetFMOD();
        m_EmulatedOutput = false;
    }
}

void AudioManager::UpdatePauseState()
{
    if (!m_FMODSystem)
        return;
    uint64_t now = GetDSPClock();
    bool paused = IsAudioPaused(false);
    // A flag, not the clock value, says whether a pause runs: output may be paused at clock 0.
    if (paused && !m_PauseStarted)
    {
        // Example: paused at clock 48000 and resumed at 144000 adds 96000 to m_PausedDSPClocks. A
        // source scheduled for time 5 at 48000 Hz then starts at 240000 + 96000 = 336000, later by
        // the length of the pause.
        m_PauseStarted = true;
        m_PauseStartDSPClock = now;
    }
    else if (!paused && m_PauseStarted)
    {
        // A paced output mixes the time spent paused now, as silence, before anything resumes.
        if (m_OutputPaced)
        {
            PaceOutput();
            AUDIO_KIT_CALL(m_FMODSystem->update());
            now = GetDSPClock();
        }
        m_PausedDSPClocks += now - m_PauseStartDSPClock;
        m_PauseStartDSPClock = 0;
        m_PauseStarted = false;
    }
    // Every playing source is told, even if another pause reason keeps the overall state
    // unchanged, and each works out its own state. The copy guards the loop against changes to the
    // list.
    const std::vector<AudioSource*> sources = m_PlayingSources;
    for (AudioSource* source : sources)
        source->UpdatePauseState();
}

bool AudioManager::SelectOutputDevice(const FMOD_GUID* driver)
{
    if (!m_FMODSystem)
        return false;
    static const FMOD_GUID kZero = {};
    // Null or an all-zero id stands for the default device, driver 0. That choice is remembered,
    // so the next device list change selects driver 0 again.
    if (!driver || std::memcmp(driver, &kZero, sizeof(kZero)) == 0)
    {
        m_CurrentOutputDevice = kZero;
        return m_FMODSystem->setDriver(0) == FMOD_OK;
    }
    int count = 0, current = 0;
    if (m_FMODSystem->getNumDrivers(&count) != FMOD_OK || m_FMODSystem->getDriver(&current) != FMOD_OK)
        return false;
    char name[64];
    FMOD_GUID guid = {};
    // Already on the wanted driver: success with no switch and no change marked.
    if (m_FMODSystem->getDriverInfo(current, name, sizeof(name), &guid) == FMOD_OK && std::memcmp(&guid, driver, sizeof(guid)) == 0)
        return true;
    for (int i = 0; i < count; ++i)
    {
        if (m_FMODSystem->getDriverInfo(i, name, sizeof(name), &guid) != FMOD_OK || std::memcmp(&guid, driver, sizeof(guid)) != 0)
            continue;
        FMOD_RESULT r = m_FMODSystem->setDriver(i);
        if (r == FMOD_OK)
        {
            MarkConfigurationChanged(true);
            m_CurrentOutputDevice = *driver;
            return true;
        }
        // The driver was found but would not open, so the previous one is selected again and the
        // search ends. Any other error lets the search go on to the next driver.
        if (r == FMOD_ERR_OUTPUT_INIT)
        {
            m_FMODSystem->setDriver(current);
            return false;
        }
    }
    return false;
}

void AudioManager::HandleDeviceListChanged()
{
    if (!m_FMODSystem)
        return;
    int drivers = 0;
    if (m_FMODSystem->getNumDrivers(&drivers) != FMOD_OK || drivers == 0)
        return;
    FMOD_GUID current = m_CurrentOutputDevice;
    // Selects the remembered device again, as driver indices can shift when the list changes. A
    // failure only sets a flag; closing the kit here would pull it down inside its own callback.
    if (SelectOutputDevice(&current))
        MarkConfigurationChanged(true);
    else
    {
        WarningString("Default audio device was changed, but the audio system failed to initialize it. Attempting to reset sound system.");
        m_ResetRequested = true;
    }
}

namespace
{
    FMOD_RESULT AudioKitDeviceCallback(FMOD::System*, FMOD_SYSTEM_CALLBACKTYPE type, void*, void* data2)
    {
        if (type == FMOD_SYSTEM_CALLBACKTYPE_THREADCREATED)
            return data2 ? FMOD_ERR_INVALID_PARAM : FMOD_OK;
        if (type != FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
            return FMOD_OK;
        if (AudioManager* manager = GetAudioManagerPtr())
            manager->HandleDeviceListChanged();
        return FMOD_OK;
    }
}

uint64_t AudioManager::GetDSPClock() const
{
    if (!m_FMODSystem)
        return 0;
    unsigned int hi = 0, lo = 0;
    if (m_FMODSystem->getDSPClock(&hi, &lo) != FMOD_OK)
        return 0;
    // Joins the two halves: hi 1 and lo 5 give 4294967301. A stopped kit or a failed query gives
    // 0, which can also be a real clock value.
    return (uint64_t)hi << 32 | lo;
}

int AudioManager::GetOutputSampleRate() const
{
    int rate = 0;
    if (m_FMODSystem)
        m_FMODSystem->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    return m_FMODSystem ? rate : 0;
}

int AudioManager::GetDSPBufferLength() const
{
    unsigned int length = 0;
    if (m_FMODSystem)
        m_FMODSystem->getDSPBufferSize(&length, nullptr);
    return m_FMODSystem ? (int)length : 0;
}

void AudioManager::SetRequestedOutputDevice(const FMOD_GUID* driver)
{
    m_RequestedOutputDevice = driver ? *driver : FMOD_GUID{};
}

SoundManager* AudioManager::GetSoundManager() const
{
    return m_FMODSystem ? ::GetSoundManager() : nullptr;
}

int AudioManager::GetNumOutputDrivers() const
{
    int count = 0;
    if (m_FMODSystem)
        m_FMODSystem->getNumDrivers(&count);
    return count;
}

int AudioManager::GetSpeakerModeChannelCount() const
{
    if (!m_FMODSystem)
        return 2;
    return FMOD_SpeakerModeChannels(m_DefaultSpeakerMode);
}

// ---- sources ----

void AudioManager::AddAudioSource(AudioSource* source)
{
    if (source && std::find(m_PlayingSources.begin(), m_PlayingSources.end(), source) == m_PlayingSources.end())
    {
        m_PlayingSources.push_back(source);
        m_SourceEntriesFoundAt = 0;
    }
}

void AudioManager::RemoveAudioSource(AudioSource* source)
{
    if (!source)
        return;
    m_PlayingSources.erase(std::remove(m_PlayingSources.begin(), m_PlayingSources.end(), source), m_PlayingSources.end());
    m_SourceEntriesFoundAt = 0;
    // Entries are nulled rather than erased, because the running passes go through their vectors
    // by index and keep references into them.
    for (std::vector<SourceUpdateEntry>* pass : m_RunningSourcePasses)
        for (SourceUpdateEntry& entry : *pass)
            if (entry.source == source)
                entry.source = nullptr;
    UnscheduleSource(source);
}

void AudioManager::ScheduleSource(AudioSource* source, double time)
{
    if (!source)
        return;
    source->m_ScheduledTime = time;
    m_ScheduledSources.PushBack(source->m_ScheduledNode);
}

void AudioManager::UnscheduleSource(AudioSource* source)
{
    if (source)
        source->m_ScheduledNode.Unlink();
}

bool AudioManager::IsSourceScheduled(const AudioSource* source) const
{
    if (!source || !source->m_ScheduledNode.IsLinked())
        return false;
    // A linked node alone is not proof, as it could belong to another list; only finding it
    // between this manager's list ends counts.
    for (const AudioListNode<AudioSource>* p = m_ScheduledSources.next; p != &m_ScheduledSources; p = p->next)
        if (p == &source->m_ScheduledNode)
            return true;
    return false;
}

void AudioManager::ProcessScheduledSources()
{
    const uint64_t now = GetDSPClock();
    // Each entry leaves the list before its source starts: a start may schedule or unschedule.
    while (!m_ScheduledSources.IsEmpty())
    {
        AudioListNode<AudioSource>* node = m_ScheduledSources.next;
        AudioSource* source = node->owner;
        node->Unlink();
        // A source that has lost its channel since it was scheduled is dropped without being
        // started.
        if (!source || !source->GetChannel().IsValid())
            continue;
        const double time = source->m_ScheduledTime;
        bool scheduled = false;
        // A time of exactly 0 means start without a delay: no clock is set, and the source is told
        // it was not scheduled. All entries in one pass share the clock read at the top, so equal
        // delays give equal start clocks.
        if (time != 0.0)
        {
            const uint64_t start = ScheduledStartClock(time, GetOutputSampleRate(), m_PausedDSPClocks, now);
            AUDIO_KIT_CALL(source->GetChannel()->setDelay(FMOD_DELAYTYPE_DSPCLOCK_START, (unsigned int)(start >> 32), (unsigned int)start));
            scheduled = true;
        }
        AddAudioSource(source);
        source->StartAfterScheduling(scheduled);
    }
}

AudioListener* AudioManager::GetAudioListener() const
{
    const std::vector<AudioListener*>& listeners = AudioListener::GetActiveListeners();
    return listeners.empty() ? nullptr : listeners.back();
}

// ---- script sample buffers ----

ScriptSampleBuffers* AudioManager::GetScriptAudioBuffers()
{
    ScriptSampleBuffers* buffers = m_ScriptAudioBuffers.load(std::memory_order_acquire);
    if (buffers == nullptr)
    {
        buffers = new ScriptSampleBuffers(*this);
        // The release store pairs with the acquire load above, so a thread that sees the pointer
        // also sees the finished helper behind it.
        m_ScriptAudioBuffers.store(buffers, std::memory_order_release);
    }
    return buffers;
}

void AudioManager::DestroyScriptAudioBuffers()
{
    // The pointer is swapped for null before the delete, so later readers find none and a second
    // call deletes nothing.
    delete m_ScriptAudioBuffers.exchange(nullptr, std::memory_order_acq_rel);
}

// A new helper allocates for the kit as it is made; one made earlier allocates anew.
void AudioManager::RefreshScriptAudioBuffers()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr)
        return;
    if (ScriptSampleBuffers* buffers = manager->PeekScriptAudioBuffers())
        buffers->Allocate(*manager);
    else
        manager->GetScriptAudioBuffers();
}

// ---- mixer hooks ----

void AudioManager::ResolveMixerGroupMutes(const AudioMixerGroupRecord* groups, int count, bool* muted)
{
    if (!groups || !muted || count <= 0)
        return;
    bool anySolo = false;
    for (int i = 0; i < count; ++i)
        anySolo = anySolo || groups[i].solo != 0;
    for (int i = 0; i < count; ++i)
    {
        // Up the tree; at most `count` steps, so a cycle in bad data ends too.
        bool found = false;
        int at = i;
        for (int steps = 0; steps < count && at >= 0 && at < count && !found; ++steps)
        {
            // One solo anywhere switches the rule: a group then plays only if it or an ancestor is
            // soloed, and mute flags are ignored. Take 0 as the root, 1 soloed under it, 2 under 1
            // and 3 under 0: groups 1 and 2 play, 0 and 3 are muted. Without a solo, a muted
            // ancestor mutes everything below it. A parent outside the range, such as -1, ends the
            // climb.
            found = anySolo ? groups[at].solo != 0 : groups[at].mute != 0;
            at = groups[at].parent;
        }
        muted[i] = anySolo ? !found : found;
    }
}

FMOD::ChannelGroup* AudioManager::ResolveMixerGroupOutput(FMOD::ChannelGroup* output, const char* mixerName) const
{
    if (output)
        return output;
    ErrorStringFormat("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.", mixerName ? mixerName : "");
    return m_ChannelGroup_FX_UseVol;
}

bool AudioManager::CheckMixerReady(bool runtimeLoaded) const
{
    if (!m_DisableAudio && m_FMODSystem && runtimeLoaded)
        return true;
    ErrorString("Mixer is not initialized");
    return false;
}

float AudioManager::MixerFastExp2(float x)
{
    // The negated test sends NaN to the lower bound as well. The result is then about 2^-127, tiny
    // but not zero.
    if (!(x >= -127.0f))
        x = -127.0f;
    // Above 2^127 a float has no room: the largest finite value stands for it.
    if (x >= 128.0f)
        return std::numeric_limits<float>::max();
    const float whole = std::floor(x);
    const float f = x - whole;
    // The quadratic stands in for 2^f on [0, 1): it is 1 at f = 0 and reaches 2 at f = 1, so whole
    // numbers join without a step. For x = 3.5 the mantissa is about 1.4206, and times 8 that
    // gives 11.36 against the exact 11.31. Flooring keeps f positive for negative x: -1.5 splits
    // into -2 and 0.5.
    const float mantissa = 1.0f + f * (0.6822701f + f * 0.31772992f);
    return std::ldexp(mantissa, (int)whole);
}

float AudioManager::MixerFastPow10(float x)
{
    return MixerFastExp2(3.322996f * x);
}

float AudioManager::MixerDecibelsToGain(float decibels)
{
    // Amplitude decibels: 20 dB are one power of ten. 0 dB gives exactly 1, and -20 dB gives about
    // 0.1005 rather than 0.1 because of the approximation.
    return MixerFastPow10(decibels * 0.05f);
}

// Approximates 1 - (1 - a)^(1/b) through a base-2 logarithm. For a = 0.5 and b = 2 the logarithm
// is -1, halved to -0.5, and the result is about 0.290 against the exact 0.293. A b of zero or
// below, or an a of 1 or more, gives the limit value 1; so does a NaN in a.
float AudioManager::MixerOneMinusPow(float a, float b)
{
    if (b <= 0.0f)
        return 1.0f;
    const float base = 1.0f - a;
    if (!(base > 0.0f))
        return 1.0f;
    int exponent = 0;
    // base = m 2^e with m in [1, 2): log2(base) = e + log2(m), log2(m) ~ d(1.4379071 + d(-0.6322882 + 0.19438113 d)).
    const float m = std::frexp(base, &exponent) * 2.0f;
    const float d = m - 1.0f;
    const float log2Base = (float)(exponent - 1) + d * (1.4379071f + d * (-0.6322882f + 0.19438113f * d));
    return 1.0f - MixerFastExp2(log2Base / b);
}
