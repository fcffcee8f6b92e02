/*
 * Moves interleaved float audio from a producer thread to a consumer thread through a ring, and
 * finds providers by id in a map behind a lock. QueueSampleFrames writes what fits, then reports
 * low free space and dropped frames to the handlers and the script object. ConsumeSampleFrames
 * works off a pending discard, then fills the block, fading in after a gap and out when the ring
 * runs dry. The two sides share the ring's indices, the pending discard count and a published copy
 * of the fader's state. Reference counts, one of them the registry's, keep a provider alive.
 */
#include "Modules/Audio/Public/AudioSampleProvider.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingRuntime.h"
#include "Runtime/Threading/ReadWriteSpinLock.h"
#include "Runtime/Threading/Thread.h"

#include <algorithm>
#include <cstring>
#include <map>

// ---- ring ----

AudioSampleRing::AudioSampleRing(uint16_t channelCount, size_t capacitySamples)
    : m_Storage(capacitySamples, 0.0f, kMemAudio), m_ChannelCount(channelCount)
{
}

size_t AudioSampleRing::QueuedSamples() const
{
    // For the producer the write index stands still, so a consumer advancing meanwhile can only
    // make the count too high and the free space too low. For the consumer the count can only be
    // too low. Either side can therefore act on the answer without a lock.
    const uint64_t write = m_WriteIndex.load(std::memory_order_acquire);
    const uint64_t read = m_ReadIndex.load(std::memory_order_acquire);
    return (size_t)(write - read);
}

size_t AudioSampleRing::Write(const float* samples, size_t count)
{
    const size_t capacity = Capacity();
    size_t written = 0;
    while (written < count)
    {
        const uint64_t write = m_WriteIndex.load(std::memory_order_relaxed);
        const uint64_t read = m_ReadIndex.load(std::memory_order_acquire);
        // The indices are not reduced to the capacity, which keeps a full ring distinct from an
        // empty one. With capacity 8, write 10 and read 4, six samples are queued, two are free
        // and the next one goes to position 2. A copy stops at the end of the storage; the loop
        // then comes round for the part at the front.
        const size_t free = (size_t)(capacity + read - write);
        const size_t position = (size_t)(write % capacity);
        const size_t n = std::min({capacity - position, free, count - written});
        if (n == 0)
            break;
        std::memcpy(m_Storage.data() + position, samples + written, n * sizeof(float));
        // Release order publishes the copied samples together with the index: the acquire load in
        // Move sees both. Storing the index before the copy would let the consumer read old
        // storage.
        m_WriteIndex.store(write + n, std::memory_order_release);
        written += n;
    }
    return written;
}

size_t AudioSampleRing::Move(float* destination, size_t count)
{
    const size_t capacity = Capacity();
    size_t moved = 0;
    while (moved < count)
    {
        const uint64_t read = m_ReadIndex.load(std::memory_order_relaxed);
        const uint64_t write = m_WriteIndex.load(std::memory_order_acquire);
        const size_t available = (size_t)(write - read);
        const size_t position = (size_t)(read % capacity);
        const size_t n = std::min({capacity - position, available, count - moved});
        if (n == 0)
            break;
        // A null destination is how Skip drops samples: the index advances without a copy.
        if (destination)
            std::memcpy(destination + moved, m_Storage.data() + position, n * sizeof(float));
        // The slots count as free from this store on, so it must follow the copy; otherwise the
        // producer could overwrite samples still being read.
        m_ReadIndex.store(read + n, std::memory_order_release);
        moved += n;
    }
    return moved;
}

size_t AudioSampleRing::Read(float* destination, size_t count) { return Move(destination, count); }
size_t AudioSampleRing::Skip(size_t count) { return Move(nullptr, count); }

// ---- references ----

AudioSampleProviderRef::AudioSampleProviderRef(const AudioSampleProviderRef& other) : m_Provider(other.m_Provider)
{
    if (m_Provider)
        m_Provider->Retain();
}

AudioSampleProviderRef& AudioSampleProviderRef::operator=(const AudioSampleProviderRef& other)
{
    if (other.m_Provider)
        other.m_Provider->Retain();
    Reset();
    m_Provider = other.m_Provider;
    return *this;
}

AudioSampleProviderRef::~AudioSampleProviderRef() { Reset(); }

void AudioSampleProviderRef::Reset()
{
    // The member is cleared before Release, which may run the provider's destructor. A second
    // Reset finds null and does nothing.
    AudioSampleProvider* provider = m_Provider;
    m_Provider = nullptr;
    if (provider)
        provider->Release();
}

void ReleaseSampleProvider(AudioSampleProviderRef& reference) { reference.Reset(); }

// ---- registry ----

namespace
{
    typedef std::map<uint32_t, AudioSampleProvider*> AudioSampleProviderMap;

    ReadWriteSpinLock g_AudioSampleProviderLock;
    AudioSampleProviderMap* g_AudioSampleProviders = nullptr;
    std::atomic<uint32_t> g_AudioSampleProviderLastId{0};

    uint32_t AudioSampleProviderNextId()
    {
        uint32_t id = g_AudioSampleProviderLastId.fetch_add(1, std::memory_order_relaxed) + 1;
        // Id 0 is passed over when the counter wraps: after 0xFFFFFFFF the addition gives 0, and
        // the loop takes 1.
        while (id == 0)
            id = g_AudioSampleProviderLastId.fetch_add(1, std::memory_order_relaxed) + 1;
        return id;
    }
}

uint32_t AudioSampleProvider::Create(uint16_t channelCount, uint32_t sampleRate)
{
    AudioSampleProvider* provider = NewSharedObject<AudioSampleProvider>(kMemAudio, channelCount, sampleRate);
    const uint32_t id = provider->m_ProviderId;
    g_AudioSampleProviderLock.WriteLock();
    // The map is made on first use, so Create also works after DestroyRegistry. It keeps the
    // creation reference, which DestroyRegistry gives up.
    if (!g_AudioSampleProviders)
        g_AudioSampleProviders = new AudioSampleProviderMap();
    (*g_AudioSampleProviders)[id] = provider;
    g_AudioSampleProviderLock.WriteUnlock();
    return id;
}

bool AudioSampleProvider::Acquire(uint32_t id, AudioSampleProviderRef& out)
{
    AudioSampleProvider* found = nullptr;
    g_AudioSampleProviderLock.ReadLock();
    if (g_AudioSampleProviders)
    {
        AudioSampleProviderMap::const_iterator it = g_AudioSampleProviders->find(id);
        if (it != g_AudioSampleProviders->end())
        {
            found = it->second;
            // Counted while the read lock is held. DestroyRegistry needs the write lock to take
            // the map away, so it cannot drop the registry's reference between the lookup and this
            // line.
            found->Retain();
        }
    }
    g_AudioSampleProviderLock.ReadUnlock();
    if (!found)
        return false;
    // What `out` held is dropped outside the lock, since that may run a destructor. The pointer is
    // then set directly, because its reference was already counted above.
    out.Reset();
    out.m_Provider = found;
    return true;
}

void AudioSampleProvider::DestroyRegistry()
{
    g_AudioSampleProviderLock.WriteLock();
    // The map is detached under the lock and emptied after it, so no provider's destructor runs
    // with the lock held. An Acquire that comes in now finds no map and returns false.
    AudioSampleProviderMap* providers = g_AudioSampleProviders;
    g_AudioSampleProviders = nullptr;
    g_AudioSampleProviderLock.WriteUnlock();
    if (!providers)
        return;
    for (AudioSampleProviderMap::value_type& entry : *providers)
        entry.second->Release();
    delete providers;
}

void AudioSampleProvider::SetLastProviderIdForTests(uint32_t id) { g_AudioSampleProviderLastId.store(id, std::memory_order_relaxed); }

// ---- provider ----

AudioSampleProvider::AudioSampleProvider(MemLabelId label, uint16_t channelCount, uint32_t sampleRate)
    : Base(label)
    , m_ProviderId(AudioSampleProviderNextId())
    , m_ChannelCount(channelCount)
    , m_SampleRate(sampleRate)
    , m_Ring(channelCount, (size_t)channelCount * sampleRate)
    , m_Fader(channelCount, true)
{
}

AudioSampleProvider::~AudioSampleProvider()
{
    if (m_ScriptingObject.HasHandle())
        m_ScriptingObject.ReleaseAndClear();
}

uint32_t AudioSampleProvider::GetQueuedFrameCount() const
{
    return m_ChannelCount == 0 ? 0 : (uint32_t)(m_Ring.QueuedSamples() / m_ChannelCount);
}

void AudioSampleProvider::SetSilencePadding(bool padding)
{
    // Only the change from off to on asks for a fade-in, so repeating the call during playback
    // does not disturb the sound. m_FadedOut is set along with it, because the producer reads that
    // copy and not the fader.
    if (padding && !m_SilencePadding)
    {
        AudioSampleFading::RequestFadeIn(m_Fader);
        m_FadedOut.store(true, std::memory_order_relaxed);
    }
    m_SilencePadding = padding;
}

void AudioSampleProvider::SetScriptingObject(ScriptingObjectPtr object)
{
    if (m_ScriptingObject.HasHandle())
        m_ScriptingObject.ReleaseAndClear();
    m_ScriptingDomain = nullptr;
    if (object)
    {
        // The handle is weak: the provider does not keep the script object alive, and
        // RaiseScriptEvent resolves it for each event and gives up when the object is gone.
        m_ScriptingObject.Acquire(object, kScriptingGCHandleWeak);
        m_ScriptingDomain = GetScriptingRootDomain();
    }
}

void AudioSampleProvider::InternalSetScriptingPtr(uint32_t providerId, ScriptingObjectPtr object)
{
    AudioSampleProviderRef provider;
    if (!Acquire(providerId, provider))
        return;
    provider->SetScriptingObject(object);
    ReleaseSampleProvider(provider);
}

void AudioSampleProvider::RaiseScriptEvent(const char* method, uint32_t frames, bool& attached)
{
    if (!m_ScriptingObject.HasHandle())
        return;
    ScriptingObjectPtr target = m_ScriptingObject.Resolve();
    if (!target)
        return;
    if (!attached)
    {
        // One attachment serves both events of a queueing call; the thread stays attached.
        if (!Thread::CurrentThreadIsMainThread() && !ScriptingThreadIsAttached() && m_ScriptingDomain)
            ScriptingThreadAttach((ScriptingDomainPtr)m_ScriptingDomain);
        attached = true;
    }
    ScriptingInvocation invocation(target, method);
    invocation.AddInt((int32_t)frames);
    ScriptingExceptionPtr exception = nullptr;
    invocation.InvokeChecked(&exception);
}

void AudioSampleProvider::NotifyAvailable(uint32_t freeBefore, uint32_t freeAfter, bool& attached)
{
    const uint32_t threshold = m_FreeFrameCountLowThreshold;
    // Notifies when the free space falls to the threshold, not while it stays below. With
    // threshold 100, going from 150 free to 90 notifies and going from 90 to 50 does not, unless
    // the threshold was raised since the last notice. With threshold 0 the notice comes when the
    // ring becomes full.
    if (!(freeAfter <= threshold && (freeBefore > threshold || threshold > m_LastNotifiedThreshold)))
        return;
    m_LastNotifiedThreshold = threshold;
    // Frames waiting to be discarded are not offered as available. The subtraction is signed
    // because the consumer may change both numbers between the two reads; a negative result
    // becomes 0.
    int64_t count = (int64_t)GetQueuedFrameCount() - std::max<int32_t>(0, GetPendingDiscardFrames());
    if (count < 0)
        count = 0;
    // While the fader is not faded out, 64 frames are held back from the reported count: 1000
    // becomes 936, and 50 becomes 0.
    if (!IsFadedOut())
        count = count > 64 ? count - 64 : 0;
    if (m_AvailableHandler)
        m_AvailableHandler(m_AvailableHandlerUserData, m_ProviderId, (uint32_t)count);
    if (m_AvailableEventsEnabled)
        RaiseScriptEvent("InvokeSampleFramesAvailable", (uint32_t)count, attached);
}

uint32_t AudioSampleProvider::QueueSampleFrames(const float* samples, uint64_t frameCount)
{
    if (!samples || !m_Enabled || m_ChannelCount == 0)
        return 0;
    const uint64_t n = frameCount * m_ChannelCount;
    // Testing the frame count after the multiplication is enough: a product that wrapped needs a
    // count above UINT32_MAX, which is refused here.
    if (n == 0 || frameCount > UINT32_MAX)
        return 0;
    // Example with 100 frames free, 480 offered and threshold 0: 100 are written, the free space
    // goes from 100 to 0 and the available notice is sent, then 380 frames are reported as
    // dropped.
    const uint32_t freeBefore = (uint32_t)(m_Ring.FreeSamples() / m_ChannelCount);
    const size_t written = m_Ring.Write(samples, (size_t)n);
    const uint32_t writtenFrames = (uint32_t)(written / m_ChannelCount);
    // Derived from the write and not read again, so a consumer taking frames meanwhile cannot hide
    // that the threshold was crossed.
    const uint32_t freeAfter = freeBefore - std::min(freeBefore, writtenFrames);

    bool attached = false;
    NotifyAvailable(freeBefore, freeAfter, attached);
    if (written < n)
    {
        const uint32_t dropped = (uint32_t)((n - written) / m_ChannelCount);
        if (m_OverflowHandler)
            m_OverflowHandler(m_OverflowHandlerUserData, m_ProviderId, dropped);
        RaiseScriptEvent("InvokeSampleFramesOverflow", dropped, attached);
        WarningStringFormat("AudioSampleProvider buffer overflow. %u sample frames discarded.", dropped);
    }
    return writtenFrames;
}

void AudioSampleProvider::DiscardQueuedFrames()
{
    if (m_ChannelCount == 0)
        return;
    // The count replaces the pending one and is not added to it, as frames still pending are also
    // still queued: with 300 pending among 1000 queued the result is 1000, not 1300. Frames queued
    // afterwards are kept.
    const int32_t queued = (int32_t)std::min<uint32_t>(GetQueuedFrameCount(), INT32_MAX);
    int32_t expected = m_PendingDiscardFrames.load(std::memory_order_relaxed);
    while (!m_PendingDiscardFrames.compare_exchange_weak(expected, queued, std::memory_order_acq_rel))
    {
    }
}

uint32_t AudioSampleProvider::ConsumeSampleFrames(dynamic_array<float>& block)
{
    const uint32_t frames = ConsumeInto(block);
    // Published after the whole block is done, so the producer's IsFadedOut sees the state between
    // blocks and no step inside ConsumeInto.
    m_FadedOut.store(m_Fader.fadeInPending, std::memory_order_relaxed);
    return frames;
}

uint32_t AudioSampleProvider::ConsumeInto(dynamic_array<float>& block)
{
    const bool consumeEnabled = m_ConsumeEnabled.load(std::memory_order_relaxed);
    const size_t c = m_ChannelCount;
    if (c == 0 || block.size() < c)
        return 0;
    float* const blockStart = block.data();
    // Rounded down to whole frames: 1025 samples at two channels give 1024, so a frame is never
    // split between two blocks.
    const size_t blockSamples = block.size() / c * c;

    if (m_Ring.QueuedSamples() == 0)
    {
        if (!m_SilencePadding)
            return 0;
        std::memset(blockStart, 0, block.size() * sizeof(float));
        return (uint32_t)(blockSamples / c);
    }

    // The view: [view, viewEnd) of the block, in samples.
    float* view = blockStart;
    float* viewEnd = blockStart + blockSamples;
    const size_t rampSamples = AudioSampleFading::FadeLengthSamples(m_Fader);

    const int32_t discard = GetPendingDiscardFrames();
    if (discard > 0)
    {
        size_t readFrames = 0;
        if (!m_Fader.fadeInPending)
        {
            // The sound is faded out over the first discarded frames instead of being cut. With
            // 500 to discard and a block of 1024 frames, 64 are read and faded, 436 are skipped,
            // and the other 960 frames of the block come from behind the discarded part.
            const size_t want = std::min<size_t>({64, (size_t)discard, (size_t)(viewEnd - view) / c});
            const size_t got = m_Ring.Read(view, want * c);
            readFrames = got / c;
            AudioSampleFading::ApplyFadeOutAtEnd(m_Fader, view, readFrames * c);
            if (readFrames == 0)
                AudioSampleFading::RequestFadeIn(m_Fader);
            view += readFrames * c;
        }
        const size_t skipped = m_Ring.Skip(((size_t)discard - readFrames) * c) / c;
        // A replacement made meanwhile may ask for less than was just taken: the count stops at 0.
        const int32_t taken = (int32_t)(readFrames + skipped);
        int32_t left = m_PendingDiscardFrames.load(std::memory_order_acquire);
        while (!m_PendingDiscardFrames.compare_exchange_weak(left, std::max(0, left - taken), std::memory_order_acq_rel))
        {
        }
    }
    else if (consumeEnabled && m_Fader.fadeInPending)
    {
        // A resumed sound starts after 64 frames of silence.
        const size_t silence = std::min<size_t>(rampSamples, (size_t)(viewEnd - view));
        std::memset(view, 0, silence * sizeof(float));
        view += silence;
    }

    size_t n = 0;
    bool starved = true;
    if (consumeEnabled)
    {
        // m_Speed stays 1: nothing changes it.
        n = m_Ring.Read(view, (size_t)(viewEnd - view)) / c * c;
        // A ring left empty counts as running dry even when the block was filled, since the next
        // call may find nothing; the fade-out has to go into this block. With consuming disabled
        // the ring is left alone and the block is treated the same way.
        starved = m_Ring.QueuedSamples() == 0;
    }
    if (n > 0 && m_Fader.fadeInPending)
        AudioSampleFading::ApplyFadeIn(m_Fader, view, std::min(n, rampSamples));
    const size_t viewSize = (size_t)(viewEnd - view);
    if (n < viewSize || starved)
    {
        AudioSampleFading::ApplyFadeOutAtEnd(m_Fader, view, n);
        if (n == 0)
            AudioSampleFading::RequestFadeIn(m_Fader);
        if (n < viewSize)
        {
            if (m_SilencePadding)
                std::memset(view + n, 0, (viewSize - n) * sizeof(float));
            else
                viewEnd = view + n;
        }
    }
    // Counted from the start of the block, so faded discard frames and silence are included.
    // Without padding the end was pulled back to the last frame read.
    return (uint32_t)((size_t)(viewEnd - blockStart) / c);
}
