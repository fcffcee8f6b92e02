#pragma once

// Sounds and the sound manager. Every kit sound the module plays is owned by one
// SoundHandle::Instance registered with the SoundManager; clips and channels refer to it through
// SoundHandle values, counted references to a weak record of the instance. The manager creates
// instances for resource slices (sharing loaded ones), starts the channels asked for while a sound
// loads (oldest first), disposes sounds nobody references and releases disposed ones once the kit
// is done with them. Main thread.

#include "Platform/FMOD/FMODKit.h"
#include "Runtime/File/StreamedResource.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Utilities/WeakPtr.h"

#include <cstddef>
#include <cstdint>

// An intrusive doubly linked node with its owner; a head is a node whose ends point at itself.
template <typename T>
struct AudioListNode
{
    AudioListNode* prev = this;
    AudioListNode* next = this;
    T* owner = nullptr;

    AudioListNode() = default;
    explicit AudioListNode(T* o) : owner(o) {}
    AudioListNode(const AudioListNode&) = delete;
    AudioListNode& operator=(const AudioListNode&) = delete;
    ~AudioListNode() { Unlink(); }

    bool IsLinked() const { return next != this; }
    bool IsEmpty() const { return next == this; }
    // Puts `node` last in the list this node heads.
    void PushBack(AudioListNode& node)
    {
        node.Unlink();
        node.prev = prev;
        node.next = this;
        prev->next = &node;
        prev = &node;
    }
    void Unlink()
    {
        prev->next = next;
        next->prev = prev;
        prev = next = this;
    }
    T* First() const { return IsEmpty() ? nullptr : next->owner; }
    size_t Count() const
    {
        size_t n = 0;
        for (const AudioListNode* p = next; p != this; p = p->next)
            ++n;
        return n;
    }
};

class SoundChannel;
class SoundChannelInstance;
class SampleClip;

// The user data a kit object carries back to the engine: accepted only with the owner type's tag
// (the CRC-32 of the type text, computed on first use).
template <typename T>
struct SoundUserDataGeneric
{
    uint32_t tag;
    T* owner;
    const char* typeText;

    static const char* GetUserDataString();
    static uint32_t GetTag();
    explicit SoundUserDataGeneric(T* o) : tag(GetTag()), owner(o), typeText(GetUserDataString()) {}
};

// CRC-32 (IEEE 802.3, reflected, all-ones start and final complement) of a text.
uint32_t SoundUserDataCRC32(const char* text);

template <typename T>
uint32_t SoundUserDataGeneric<T>::GetTag()
{
    static const uint32_t s_Tag = SoundUserDataCRC32(GetUserDataString());
    return s_Tag;
}

// Logs "Function %s may only be called from main thread!" and halts when not on the main thread.
// Inline: the audio update asks it for every source.
[[noreturn]] void SoundHaltOffMainThread(const char* signature);
__attribute__((always_inline)) inline void SoundCheckMainThread(const char* signature)
{
    if (!Thread::CurrentThreadIsMainThread())
        SoundHaltOffMainThread(signature);
}
#define SOUND_MAIN_THREAD_CHECK() SoundCheckMainThread(__PRETTY_FUNCTION__)


class SoundHandle
{
public:
    enum LoadState : int32_t
    {
        kLoadStateNone = 0,
        kLoadStateOpening = 1,  // the kit is opening the sound without blocking
        kLoadStateSubSound = 2, // the container is open; its sub-sound is still opening
        kLoadStateLoaded = 3,
        kLoadStateFailed = 4,
    };
    enum : uint32_t
    {
        kFlagStreamed = 1u << 0, // each concurrently playing channel needs its own instance
    };

    class Instance;
    typedef WeakPtr<Instance>::SharedData SharedData;

    SoundHandle() : m_Data(nullptr) {}
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    Instance* operator->() const { return Get(); }
    Instance* Get() const { return m_Data ? m_Data->GetTarget() : nullptr; }
    bool IsValid() const { return Get() != nullptr; }
    void Release();
    // A channel of the sound (empty when there is none, or it failed to load). A streamed sound
    // that already plays gives this handle a new instance for the new channel.
    SoundChannel CreateChannel(bool paused);
    LoadState GetLoadState() const;

private:
    SharedData* m_Data;
};

template <>
const char* SoundUserDataGeneric<SoundChannelInstance>::GetUserDataString();
template <>
const char* SoundUserDataGeneric<SoundHandle::Instance>::GetUserDataString();

class SoundHandle::Instance
{
public:
    Instance();
    virtual ~Instance();

    void UpdateLoadState();
    SoundChannel CreateChannel(SoundHandle& handle, bool paused);
    void Dispose();
    void ReleaseIfNotReferenced();
    LoadState GetLoadState() const { return m_LoadState; }

    AudioListNode<Instance> m_ListNode;
    SoundUserDataGeneric<Instance> m_UserData;
    int m_SubSoundIndex = -1;
    AudioListNode<SoundChannelInstance> m_Channels;
    FMOD::Sound* m_FSB = nullptr;
    FMOD::Sound* m_Sound = nullptr;
    LoadState m_LoadState = kLoadStateNone;
    FMOD_MODE m_Mode = 0;
    uint32_t m_Flags = 0;
    StreamedResource m_Resource;
    AudioListNode<SoundChannelInstance> m_PendingChannels; // oldest first
    bool m_Disposed = false;
    SharedData* m_WeakData;
    WeakPtr<SampleClip> m_SampleClip; // the clip the sound was made for (null once it is gone)
    int m_HandleCount = 0; // handles attached while the instance lives
};

class SoundManager
{
public:
    SoundManager();
    ~SoundManager();

    // A loaded instance of the same slice, sub-sound, mode and not streamed is shared; else (or
    // with forceNew) a new instance opens the slice. A slice the kit cannot open gives a failed
    // instance (state 4), so its clip reports the failure until the next update disposes it.
    SoundHandle GetHandle(const StreamedResource& resource, int subSoundIndex, FMOD_MODE mode, uint32_t flags, SampleClip* clip, bool forceNew);
    SoundHandle IntegrateFMODSound(SoundHandle::Instance* instance, const StreamedResource& resource, uint32_t flags, int subSoundIndex, SoundHandle::LoadState state);
    // A new instance around a kit sound opened elsewhere (a clip's loading thread) with `mode`,
    // in the opening state; a null sound gives a failed instance (state 4: it plays nothing and
    // the next update disposes it).
    SoundHandle IntegrateKitSound(FMOD::Sound* sound, const StreamedResource& resource, FMOD_MODE mode, uint32_t flags, int subSoundIndex, SampleClip* clip);
    SoundHandle GetHandleFromFMODSound(SoundHandle::Instance* instance, uint32_t flags);
    FMOD_RESULT CreateSoundInternal(const char* name, FMOD_MODE mode, FMOD_CREATESOUNDEXINFO* exinfo, SoundHandle& out, uint32_t flags, SampleClip* clip = nullptr);

    // Every frame: channels retry deferred seeks, loading sounds advance and start their pending
    // channels, disposed sounds that finished loading are released.
    void Update();
    void UpdateChannels();
    void DisposeSound(SoundHandle::Instance* instance);
    // Runs the update and the kit's until the disposal queue is empty, 0.01 s apart (bounded: a
    // sound the kit never finishes opening is left queued after the last pass).
    void FlushDisposedSounds();
    // Disposes every sound of the clip (or, without a live owner, of its resource) and returns
    // once they are released.
    void UnloadClip(SampleClip* clip);
    // Stops every channel instance (each is gone afterwards).
    void StopAllChannels();
    size_t GetChannelCount() const { return m_AllChannels.Count(); }
    // Keeps a clip whose audio data was loaded or unloaded against its default (moved to the
    // end when already kept).
    void RegisterModifiedClip(SampleClip* clip);
    // Returns every modified clip to its default: clips that preload get their data back, the
    // others unload it. (The player has no play mode; the editor-side caller is absent.)
    static void OnExitPlayModeStatic();
    // Each clip that owns a loaded sound is told the scripting domain is about to go.
    static void OnBeforeDomainUnloadStatic();

    AudioListNode<SoundChannelInstance> m_AllChannels;
    AudioListNode<SoundHandle::Instance> m_LoadingSounds;
    AudioListNode<SoundHandle::Instance> m_LoadedSounds;
    AudioListNode<SoundHandle::Instance> m_DisposedSounds;
    AudioListNode<SampleClip> m_ModifiedClips;

private:
    void StartPendingChannels(SoundHandle::Instance& instance);
};

// The module's sound creation: a new instance opening `path` (a slice of `length` bytes at
// `offset` when length is not 0) on the audio manager's kit. Failure logs "Error: Cannot create
// FMOD::Sound instance for resource %s, (%s)" and leaves `out` null.
FMOD_RESULT CreateFMODSoundInstance(SoundHandle::Instance*& out, const char* path, FMOD_MODE mode, SampleClip* clip, uint32_t length, uint32_t offset, FMOD_CREATESOUNDEXINFO* exinfo);

// A fresh sound instance for a kit sound made outside the sound manager (a movie's stream), its
// clip `clip`; DeleteSoundInstance frees it while no handle owns it.
SoundHandle::Instance* NewSoundInstance(SampleClip* clip, FMOD_MODE mode);
void DeleteSoundInstance(SoundHandle::Instance* instance);

// Opens the kit sound of a slice (`length` bytes at `offset`; the whole file when length is 0)
// with the module's creation info; any thread (the kit locks). Null on failure.
FMOD_RESULT CreateFMODSoundOfSlice(FMOD::System* system, const char* path, FMOD_MODE mode, uint32_t length, uint32_t offset, FMOD::Sound** out);

// The sound manager of the running audio module (made on first use).
SoundManager* GetSoundManager();
// The sound manager when one was made, else null (never makes one).
SoundManager* GetSoundManagerIfExists();
// Destroys it, stopping its channels (at module shutdown and between tests).
void DestroySoundManager();
// The kit the sounds are made on: the audio manager's, unless a test set its own (null resets).
FMOD::System* GetSoundKitSystem();
void SetSoundKitSystemForTests(FMOD::System* system);
