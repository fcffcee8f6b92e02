#pragma once

// A queue of interleaved 32-bit float audio from one producer thread (a video clip's audio
// track) to one consumer thread (the mixer, through AudioSampleProviderChannel), without locks.
// What does not fit is dropped and reported; a discard throws away what is queued now; the
// consumer fades out when the queue runs dry and fades back in after 64 silent frames when data
// returns. Providers are found by a process-wide numeric id (never 0).

#include "Modules/Audio/Public/AudioSampleFader.h"
#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Utilities/SharedObject.h"

#include <atomic>
#include <cstdint>

// Single producer, single consumer; the indices only grow, a sample index maps to
// index mod capacity. Each index sits on a cache line of its own.
class AudioSampleRing
{
public:
    AudioSampleRing(uint16_t channelCount, size_t capacitySamples);

    size_t Write(const float* samples, size_t count);
    size_t Read(float* destination, size_t count);
    size_t Skip(size_t count);

    size_t Capacity() const { return m_Storage.size(); }
    size_t QueuedSamples() const;
    size_t FreeSamples() const { return Capacity() - QueuedSamples(); }
    uint64_t GetChannelCount() const { return m_ChannelCount; }

private:
    size_t Move(float* destination, size_t count);

    alignas(64) std::atomic<uint64_t> m_ReadIndex{0};
    alignas(64) std::atomic<uint64_t> m_WriteIndex{0};
    alignas(64) dynamic_array<float> m_Storage;
    uint64_t m_ChannelCount;
};

class AudioSampleProvider;

// A counted reference to a provider; dropping the last runs the provider's destructor.
class AudioSampleProviderRef
{
public:
    AudioSampleProviderRef() {}
    AudioSampleProviderRef(const AudioSampleProviderRef& other);
    AudioSampleProviderRef& operator=(const AudioSampleProviderRef& other);
    ~AudioSampleProviderRef();

    AudioSampleProvider* Get() const { return m_Provider; }
    AudioSampleProvider* operator->() const { return m_Provider; }
    AudioSampleProvider& operator*() const { return *m_Provider; }
    explicit operator bool() const { return m_Provider != nullptr; }
    void Reset();

private:
    friend class AudioSampleProvider;
    AudioSampleProvider* m_Provider = nullptr;
};

// Drops the reference (the last one destroys the provider); the reference becomes null.
void ReleaseSampleProvider(AudioSampleProviderRef& reference);

class AudioSampleProvider : private ThreadSharedObject<AudioSampleProvider, SharedObjectDeleteReleaseOp<AudioSampleProvider> >
{
    typedef ThreadSharedObject<AudioSampleProvider, SharedObjectDeleteReleaseOp<AudioSampleProvider> > Base;
    friend struct SharedObjectDeleteReleaseOp<AudioSampleProvider>;
    friend class SharedObject<AudioSampleProvider, true, SharedObjectDeleteReleaseOp<AudioSampleProvider> >;
    friend class AudioSampleProviderRef;
    template<typename T, typename... Args>
    friend T* NewSharedObject(MemLabelId label, Args&&... args);

public:
    // (user data, provider id, frame count)
    typedef void (*SampleFramesHandler)(void* userData, uint32_t providerId, uint32_t sampleFrameCount);

    // A provider for channelCount x sampleRate (one second of audio queued at most), registered.
    static uint32_t Create(uint16_t channelCount, uint32_t sampleRate);
    // On success `out` drops what it held and takes a new reference; false leaves it alone.
    static bool Acquire(uint32_t id, AudioSampleProviderRef& out);
    // The registry's creation references go; providers still held elsewhere live on.
    static void DestroyRegistry();
    // The id the next provider takes is after `id` (tests of the counter's wrap).
    static void SetLastProviderIdForTests(uint32_t id);

    // Producer thread.
    uint32_t QueueSampleFrames(const float* samples, uint64_t frameCount);
    void DiscardQueuedFrames();
    // Consumer thread: fills whole interleaved frames of the block, returns the frames delivered.
    uint32_t ConsumeSampleFrames(dynamic_array<float>& block);

    // Native side of the script binding; null clears the counterpart.
    void SetScriptingObject(ScriptingObjectPtr object);
    // The binding's native: links the provider with that id to the script object (null unlinks);
    // an id that is not registered does nothing. Holds its own reference only for the call.
    static void InternalSetScriptingPtr(uint32_t providerId, ScriptingObjectPtr object);

    uint32_t GetId() const { return m_ProviderId; }
    uint16_t GetChannelCount() const { return m_ChannelCount; }
    uint32_t GetSampleRate() const { return m_SampleRate; }
    uint32_t GetQueuedFrameCount() const;
    int32_t GetPendingDiscardFrames() const { return m_PendingDiscardFrames.load(std::memory_order_acquire); }
    uint32_t GetMaxFrameCount() const { return m_ChannelCount == 0 ? 0 : (uint32_t)(m_Ring.Capacity() / m_ChannelCount); }
    // The fader's state as the consumer last left it (any thread).
    bool IsFadedOut() const { return m_FadedOut.load(std::memory_order_relaxed); }

    void SetConsumeEnabled(bool enabled) { m_ConsumeEnabled.store(enabled, std::memory_order_relaxed); }
    void SetEnabled(bool enabled) { m_Enabled = enabled; }
    bool GetSilencePadding() const { return m_SilencePadding; }
    // Turning padding on for the first time leaves the fader faded out.
    void SetSilencePadding(bool padding);
    void SetFreeFrameCountLowThreshold(uint32_t frames) { m_FreeFrameCountLowThreshold = frames; }
    void SetAvailableEventsEnabled(bool enabled) { m_AvailableEventsEnabled = enabled; }
    void SetAvailableHandler(SampleFramesHandler handler, void* userData) { m_AvailableHandler = handler; m_AvailableHandlerUserData = userData; }
    void SetOverflowHandler(SampleFramesHandler handler, void* userData) { m_OverflowHandler = handler; m_OverflowHandlerUserData = userData; }

    using Base::GetRefCount;

private:
    AudioSampleProvider(MemLabelId label, uint16_t channelCount, uint32_t sampleRate);
    ~AudioSampleProvider() override;

    uint32_t ConsumeInto(dynamic_array<float>& block);
    void NotifyAvailable(uint32_t freeBefore, uint32_t freeAfter, bool& attached);
    void RaiseScriptEvent(const char* method, uint32_t frames, bool& attached);

    uint32_t m_ProviderId;
    uint16_t m_ChannelCount;
    uint32_t m_SampleRate;
    ScriptingGCHandle m_ScriptingObject;
    void* m_ScriptingDomain = nullptr;
    uint32_t m_FreeFrameCountLowThreshold = 0;
    uint32_t m_LastNotifiedThreshold = 0;
    bool m_AvailableEventsEnabled = false;
    SampleFramesHandler m_AvailableHandler = nullptr;
    void* m_AvailableHandlerUserData = nullptr;
    SampleFramesHandler m_OverflowHandler = nullptr;
    void* m_OverflowHandlerUserData = nullptr;
    std::atomic<int32_t> m_PendingDiscardFrames{0};
    AudioSampleRing m_Ring;
    bool m_SilencePadding = false;
    AudioSampleFader m_Fader;
    bool m_Enabled = true;
    std::atomic<bool> m_ConsumeEnabled{true};
    // The fader belongs to the consumer; the producer reads its state from this copy.
    std::atomic<bool> m_FadedOut{true};
    float m_Speed = 1.0f;
};
