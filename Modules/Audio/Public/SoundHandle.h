#pragma once

// Sounds and the sound manager as the channels see them: a SoundHandle is a counted reference to
// the weak record of a SoundHandle::Instance (one kit sound with the channels playing it and the
// channels waiting for it); the SoundManager keeps every channel instance and retries their
// deferred seeks each frame. Main thread.

#include "Platform/FMOD/FMODKit.h"
#include "Runtime/Utilities/WeakPtr.h"

#include <cstddef>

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

class SoundChannelInstance;

class SoundHandle
{
public:
    // One kit sound and the channels of it.
    class Instance
    {
    public:
        explicit Instance(FMOD::Sound* sound = nullptr, FMOD_MODE mode = 0);
        virtual ~Instance();

        FMOD::Sound* m_Sound;
        FMOD_MODE m_Mode;
        AudioListNode<SoundChannelInstance> m_Channels;        // bound
        AudioListNode<SoundChannelInstance> m_PendingChannels; // waiting for a kit channel, oldest first
        WeakPtr<Instance>::SharedData* m_WeakData;
    };
    typedef WeakPtr<Instance>::SharedData SharedData;

    SoundHandle() : m_Data(nullptr) {}
    explicit SoundHandle(Instance* instance);
    SoundHandle(const SoundHandle& other);
    SoundHandle& operator=(const SoundHandle& other);
    ~SoundHandle();

    Instance* operator->() const { return Get(); }
    Instance* Get() const { return m_Data ? m_Data->GetTarget() : nullptr; }
    bool IsValid() const { return Get() != nullptr; }

private:
    SharedData* m_Data;
};

class SoundManager
{
public:
    SoundManager();
    ~SoundManager();

    // Every frame: each channel instance retries its deferred seek.
    void Update();
    // Stops every channel instance (each is gone afterwards).
    void StopAllChannels();
    size_t GetChannelCount() const { return m_Channels.Count(); }

    AudioListNode<SoundChannelInstance> m_Channels;
};

// The sound manager of the running audio module (made on first use).
SoundManager* GetSoundManager();
// The sound manager when one was made, else null (never makes one).
SoundManager* GetSoundManagerIfExists();
// Destroys it, stopping its channels (at module shutdown and between tests).
void DestroySoundManager();
