/*
 * Passes the engine's audio requests to the audio and sound managers, which are looked up at the
 * time of the call, so a missing manager is handled there and then. The static registration object
 * gives the module manager the functions that create and destroy the module. Creation publishes
 * one shared object and installs two player-loop steps, which then drive its regular updates
 * through the same pointer.
 */
#include "Modules/Audio/Public/AudioModule.h"

#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/SoundHandle.h"
#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/TimeManager.h"
#include "Runtime/Modules/ModuleManager.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>

namespace
{
    AudioModule* s_AudioModule = nullptr;

    // The module's classes are registered with the engine's own class table.
    const ModuleTable kAudioModuleTable = {"Audio", nullptr, 0};
    void AudioModuleCreate(void*) { AudioModule::Create(); }
    void AudioModuleCallback(void*) {}
    void AudioModuleDestroy(void*) { AudioModule::Destroy(); }

    void AudioModuleFixedStep()
    {
        if (s_AudioModule && IsWorldPlayingThisFrame())
            s_AudioModule->FixedUpdate();
    }

    void AudioModuleFrameStep()
    {
        // Unlike the fixed step, this one does not ask whether the world is playing, so the
        // managers are still updated while it is not.
        if (s_AudioModule)
            s_AudioModule->Update();
    }

    struct AudioModuleRegistration
    {
        // Runs during static initialisation, so it only hands over a function pointer; the module
        // object is made later, in AudioModuleCreate.
        AudioModuleRegistration() { AddStaticModuleRegistration(&RegisterAudioModule); }
    } s_AudioModuleRegistration;
}

// Only the last path component is searched for a dot: "Music.v2/Theme.OGG" gives "ogg" and so 14,
// while "Music.v2/Theme" has no extension and gives 0, as does a null path.
int AudioTypeFromPath(const char* path)
{
    if (!path)
        return 0;
    const char* name = path;
    for (const char* p = path; *p; ++p)
        if (*p == '/' || *p == '\\')
            name = p + 1;
    const char* dot = std::strrchr(name, '.');
    if (!dot)
        return 0;
    std::string extension(dot + 1);
    // tolower takes an unsigned char value or EOF, so a negative char has to be converted first.
    for (char& c : extension)
        c = (char)std::tolower((unsigned char)c);
    static const struct { const char* extension; int type; } kTypes[] = {
        {"ogg", 14}, {"mp2", 13}, {"mp3", 13}, {"wav", 20}, {"it", 10}, {"xm", 21}, {"s3m", 17}, {"mod", 12},
    };
    for (const auto& t : kTypes)
        if (extension == t.extension)
            return t.type;
    return 0;
}

void AudioModule::SetPause(bool paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetPause(paused);
}

void AudioModule::SetApplicationPause(bool paused)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetApplicationPause(paused);
}

void AudioModule::OnPlayerQuit()
{
    if (SoundManager* sounds = GetSoundManagerIfExists())
        sounds->StopAllChannels();
}

void AudioModule::FixedUpdate()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager || !manager->GetFMODSystem())
        return;
}

void AudioModule::Update()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager)
        return;
    if (manager->GetFMODSystem())
    {
        manager->PaceOutput();
        manager->Update();
    }
    // Outside the kit check, so the sound manager is updated even when no FMOD system is running.
    if (SoundManager* sounds = manager->GetSoundManager())
        sounds->Update();
}

uint64_t AudioModule::GetDSPClock()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->GetDSPClock() : 0;
}

uint64_t AudioModule::GetSampleClock()
{
    AudioManager* manager = GetAudioManagerPtr();
    // Without a running kit the base class answers, whereas GetDSPClock still asks the manager in
    // that case.
    if (!manager || !manager->GetFMODSystem())
        return IAudio::GetSampleClock();
    return manager->GetDSPClock();
}

uint32_t AudioModule::GetOutputSampleRate()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager || !manager->GetFMODSystem())
        return IAudio::GetOutputSampleRate();
    return (uint32_t)manager->GetOutputSampleRate();
}

uint32_t AudioModule::GetBufferSize()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager || !manager->GetFMODSystem())
        return IAudio::GetBufferSize();
    return (uint32_t)manager->GetDSPBufferLength();
}

int AudioModule::GetDSPBufferLength()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->GetDSPBufferLength() : 0;
}

bool AudioModule::IsAudioTypeSupported(const char* path)
{
    const int type = AudioTypeFromPath(path);
    // Type 13 is recognised but refused: "a.mp3" gives false and "a.wav" (20) gives true.
    return type != 0 && type != 13;
}

AudioClip* AudioModule::CreateAudioClipFromStream(AudioDownloadStream* stream, const char* url, bool streaming, bool compressed, int audioType)
{
    AudioClip* clip = CreateObjectFromCode<AudioClip>(kMemAudio);
    clip->CreateStreamData();
    clip->Reset();
    if (!clip->InitStream(stream, url, streaming, compressed, audioType))
    {
        // The clip made above is destroyed here on failure, so the caller gets null and has no
        // clip to release.
        DestroySingleObject(clip);
        return nullptr;
    }
    return clip;
}

AudioCustomFilter* AudioModule::CreateCustomFilter(MonoBehaviour* behaviour)
{
    // Allocated with plain new, so it must be released through DestroyCustomFilter, whose delete
    // matches it.
    return new AudioCustomFilter(behaviour);
}

void AudioModule::DestroyCustomFilter(AudioCustomFilter* filter)
{
    delete filter;
}

void AudioModule::SetDSPBypass(void* dsp, bool bypass)
{
    // The cast is unchecked: the pointer must be null or point to an FMOD::DSP.
    if (dsp)
        static_cast<FMOD::DSP*>(dsp)->setBypass(bypass);
}

void AudioModule::ApplyAudioSettings(int)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->ApplySettings();
}

bool AudioModule::SelectOutputDevice(const void* identifier)
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager && manager->SelectOutputDevice(static_cast<const FMOD_GUID*>(identifier));
}

void AudioModule::SetRequestedOutputDevice(const void* identifier)
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->SetRequestedOutputDevice(static_cast<const FMOD_GUID*>(identifier));
}

int AudioModule::GetNumOutputDrivers()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager ? manager->GetNumOutputDrivers() : 0;
}

bool AudioModule::IsAudioDisabled()
{
    AudioManager* manager = GetAudioManagerPtr();
    return !manager || manager->IsAudioDisabled();
}

void AudioModule::Create()
{
    // A repeated call keeps the existing object instead of leaking it.
    if (s_AudioModule)
        return;
    s_AudioModule = new AudioModule();
    SetAudioInterface(s_AudioModule);
    PlayerLoopStepTable::Get().RegisterNativeStep("FixedUpdate", "AudioFixedUpdate", &AudioModuleFixedStep);
    PlayerLoopStepTable::Get().RegisterNativeStep("PostLateUpdate", "UpdateAudio", &AudioModuleFrameStep);
}

void AudioModule::Destroy()
{
    if (!s_AudioModule)
        return;
    // Both names must match those in Create: registering null under them withdraws the steps
    // before their object is deleted.
    PlayerLoopStepTable::Get().RegisterNativeStep("FixedUpdate", "AudioFixedUpdate", nullptr);
    PlayerLoopStepTable::Get().RegisterNativeStep("PostLateUpdate", "UpdateAudio", nullptr);
    DestroySoundManager();
    // Cleared before the delete so that the interface never points to a freed object.
    SetAudioInterface(nullptr);
    delete s_AudioModule;
    s_AudioModule = nullptr;
}

void RegisterAudioModule(ModuleManager& manager)
{
    manager.RegisterModule(&kAudioModuleTable, &AudioModuleCreate, &AudioModuleCallback, &AudioModuleDestroy);
}
