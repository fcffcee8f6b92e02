/*
 * Runs a script component's filter method over mixer blocks and manages the kit DSP through which
 * the mixer reaches it. GetOrCreateAudioCustomFilter makes the filter, whose constructor joins a
 * live list and asks for the DSP. ReadCallback copies a block into the shared script buffer,
 * invokes the method and copies the result out, or passes the block through when the script can't
 * run. Filter and DSP are tied by a DSPUserRecord, whose mutex lets ReleaseDSP cut the filter off
 * between reads. On kit close the live list is walked to save bypass states and release DSPs;
 * GetOrCreateDSP later builds new ones.
 */
#include "Modules/Audio/Public/AudioCustomFilter.h"

#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/ScriptSampleBuffers.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

namespace
{
const char kAudioCustomFilterSource[] = "Modules/Audio/Public/AudioCustomFilter";

// Only logs a failure and returns nothing, so a caller that depends on the outcome has to test the
// result itself, as the createDSP path does.
void AudioCustomFilterKitCall(FMOD_RESULT result, int line, const char* expression)
{
    if (result != FMOD_OK)
        ErrorStringFormat("%s(%d) : Error executing %s (%s)", kAudioCustomFilterSource, line, expression, FMOD_ErrorString(result));
}

// Holds plain pointers without owning them: the constructor adds a filter and the destructor
// removes it. There is no lock on the list.
std::vector<AudioCustomFilter*>& AudioCustomFilterLiveList()
{
    static std::vector<AudioCustomFilter*> s_Filters;
    return s_Filters;
}

void AudioCustomFilterDelete(AudioCustomFilter* filter)
{
    delete filter;
}

// The block as it came: what a filter that does not run leaves behind.
void AudioCustomFilterPassThrough(const float* in, float* out, unsigned int length, int inChannels, int outChannels)
{
    // Equal channel counts mean the same interleaved layout, so one copy is enough.
    if (inChannels == outChannels)
    {
        std::memcpy(out, in, sizeof(float) * (size_t)length * (size_t)outChannels);
        return;
    }
    // Surplus input channels are dropped, not mixed down, and surplus output channels are silent.
    // With 2 in and 4 out, frame 1 takes in[2] and in[3] to out[4] and out[5] and zeroes out[6]
    // and out[7]. With no input channels, in is not read at all.
    for (unsigned int f = 0; f < length; ++f)
        for (int c = 0; c < outChannels; ++c)
            out[(size_t)f * outChannels + c] = c < inChannels ? in[(size_t)f * inChannels + c] : 0.0f;
}
}

AudioCustomFilter::AudioCustomFilter(MonoBehaviour* behaviour) : m_Behaviour(behaviour)
{
    MonoBehaviour::SetAudioCustomFilterDeleter(&AudioCustomFilterDelete);
    // The filter is listed even when no DSP can be made now; a later GetOrCreateDSP tries again.
    AudioCustomFilterLiveList().push_back(this);
    GetOrCreateDSP();
}

AudioCustomFilter::~AudioCustomFilter()
{
    // Comes first so that no read can still reach this filter through the record while its members
    // are destroyed.
    ReleaseDSP();
    std::vector<AudioCustomFilter*>& list = AudioCustomFilterLiveList();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
}

// Compares the pointer without following it. The filters keep their DSPs.
void ForgetAudioSourceInFilters(const AudioSource* source)
{
    for (AudioCustomFilter* filter : AudioCustomFilterLiveList())
        if (filter->m_PlayingSource == source)
            filter->m_PlayingSource = nullptr;
}

void ReleaseAudioCustomFilterDSPs()
{
    for (AudioCustomFilter* filter : AudioCustomFilterLiveList())
    {
        if (FMOD::DSP* dsp = filter->GetDSP())
        {
            // Has to be read before ReleaseDSP, after which there is no DSP to ask. A filter
            // without a DSP keeps whatever state it saved earlier.
            AudioCustomFilterKitCall(dsp->getBypass(&filter->m_SavedBypassState), __LINE__,
                                     "dsp->getBypass(&customFilter->m_SavedBypassState)");
            filter->m_RestoreBypassState = true;
        }
        // Called even without a DSP, because it also detaches the playing source.
        filter->ReleaseDSP();
    }
}

// Returns the existing DSP or makes one. With audio disabled or no kit it makes nothing and
// returns what is there, possibly null. A failed creation leaves m_DSP null, so the next call
// starts afresh.
FMOD::DSP* AudioCustomFilter::GetOrCreateDSP()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled() || manager->GetFMODSystem() == nullptr)
        return m_DSP;
    if (m_DSP != nullptr)
        return m_DSP;
    // The mixer thread must find the shared buffer made: it never allocates it itself.
    GetScriptAudioBuffers();

    void* memory = GetMemoryManager().Allocate(sizeof(DSPUserRecord), alignof(DSPUserRecord), kMemAudio,
                                               kAllocateOptionNone, kAudioCustomFilterSource, __LINE__);
    if (memory == nullptr)
        return nullptr;
    // Built in raw memory, so it must be destroyed and deallocated in two steps, here on failure
    // and in ReleaseCallback otherwise.
    DSPUserRecord* record = new (memory) DSPUserRecord();
    record->filter = this;

    FMOD_DSP_DESCRIPTION dspdesc = {};
    // The description is zeroed and the last byte left alone, so the name stays terminated.
    std::strncpy(dspdesc.name, "script filter", sizeof(dspdesc.name) - 1);
    dspdesc.read = &AudioCustomFilter::ReadCallback;
    dspdesc.release = &AudioCustomFilter::ReleaseCallback;
    dspdesc.userdata = record;
    FMOD::DSP* dsp = nullptr;
    const FMOD_RESULT result = manager->GetFMODSystem()->createDSP(&dspdesc, &dsp);
    AudioCustomFilterKitCall(result, __LINE__, "GetAudioManager().GetFMODSystem()->createDSP(&dspdesc, &m_DSP)");
    if (result != FMOD_OK || dsp == nullptr)
    {
        record->~DSPUserRecord();
        GetMemoryManager().Deallocate(record, kMemAudio);
        return nullptr;
    }
    m_DSP = dsp;
    m_UserRecord = record;
    // Bypassed while its component does not run: this system's script components do not switch
    // the bypass themselves on enable and disable, the read callback checks that instead. After
    // a kit reset the state the old DSP had comes back.
    const bool bypass = m_RestoreBypassState ? m_SavedBypassState : (m_Behaviour == nullptr || !m_Behaviour->GetEnabled());
    // The saved state serves one DSP only; without another kit reset, the next one follows the
    // component's enabled state.
    m_RestoreBypassState = false;
    AudioCustomFilterKitCall(m_DSP->setBypass(bypass), __LINE__, "m_DSP->setBypass(true)");
    m_Domain = GetScriptingRootDomain();
    return m_DSP;
}

// Detaches the source, clears the record's filter, then releases the DSP. Calling it again without
// a DSP or source does nothing.
void AudioCustomFilter::ReleaseDSP()
{
    // A source playing the filter lets go of it with the DSP.
    if (AudioSource* source = m_PlayingSource)
    {
        // Cleared before the call, so a release re-entered from the source finds no source to
        // notify.
        m_PlayingSource = nullptr;
        source->ForgetCustomFilter(this);
    }
    if (m_DSP == nullptr)
        return;
    {
        // Waits for a running read to finish; later reads see a null filter and pass through. The
        // lock's scope must end before release(), since ReleaseCallback destroys the record
        // together with this mutex.
        std::lock_guard<std::recursive_mutex> lock(m_UserRecord->mutex);
        m_UserRecord->filter = nullptr;
    }
    AudioCustomFilterKitCall(m_DSP->release(), __LINE__, "m_DSP->release()");
    m_DSP = nullptr;
    m_UserRecord = nullptr;
    m_Domain = nullptr;
}

FMOD_RESULT AudioCustomFilter::ReleaseCallback(FMOD_DSP_STATE* state)
{
    // The kit runs this inside DSP::release under the lock its mixer holds for a whole block, so
    // no read is running on the record: it is freed here rather than on a background job.
    DSPUserRecord* record = state != nullptr ? static_cast<DSPUserRecord*>(state->plugindata) : nullptr;
    if (record == nullptr)
        return FMOD_OK;
    state->plugindata = nullptr;
    record->~DSPUserRecord();
    GetMemoryManager().Deallocate(record, kMemAudio);
    return FMOD_OK;
}

// Every path returns FMOD_OK; when the script can't process a block, its input is passed on
// instead.
FMOD_RESULT AudioCustomFilter::ReadCallback(FMOD_DSP_STATE* state, float* in, float* out, unsigned int length,
                                            int inChannels, int outChannels)
{
    DSPUserRecord* record = state != nullptr ? static_cast<DSPUserRecord*>(state->plugindata) : nullptr;
    if (record == nullptr)
        return FMOD_OK;
    // Held until the return, script call included, so ReleaseDSP can't clear the filter halfway
    // through a block.
    std::lock_guard<std::recursive_mutex> lock(record->mutex);
    AudioCustomFilter* filter = record->filter;
    MonoBehaviour* behaviour = filter != nullptr ? filter->m_Behaviour : nullptr;
    ScriptSampleBuffers* buffers = PeekScriptAudioBuffers();
    if (behaviour == nullptr || !behaviour->GetEnabled() || buffers == nullptr || inChannels <= 0)
    {
        AudioCustomFilterPassThrough(in, out, length, inChannels, outChannels);
        return FMOD_OK;
    }
    if (!ScriptingThreadIsAttached())
        ScriptingThreadAttach(filter->m_Domain);

    // The buffer is shared between filters, so it stays locked from the copy in to the copy out.
    // The record's mutex is always taken before this one.
    Mutex::AutoLock bufferLock(buffers->GetFilterMutex());
    // Counts floats over all channels: 1024 frames of 2 channels make 2048.
    const int count = (int)(length * (unsigned int)inChannels);
    if (count > buffers->GetFilterBufferLength())
    {
        // Told once per filter: the mixer would otherwise log every block.
        if (!filter->m_ReportedOversizedBlock.exchange(true))
            ErrorStringFormat("Script filter: a block of %d samples does not fit the script filter buffer of %d; the block "
                              "passes through unfiltered",
                              count, buffers->GetFilterBufferLength());
        AudioCustomFilterPassThrough(in, out, length, inChannels, outChannels);
        return FMOD_OK;
    }
    ScriptingArrayPtr array = nullptr;
    if (buffers->AcquireFilterBuffer(count, &array) < 0 || array == nullptr)
    {
        AudioCustomFilterPassThrough(in, out, length, inChannels, outChannels);
        return FMOD_OK;
    }
    float* samples = kavrin::ArrayElements<float>(array);
    // The script works on a copy, which leaves the input intact for the exception path below.
    std::memcpy(samples, in, sizeof(float) * (size_t)count);

    ScriptingObjectPtr instance = behaviour->GetInstance();
    ScriptingMethodPtr method = behaviour->GetMethod(kMethodOnAudioFilterRead);
    // Without an instance or method the buffer still holds the input copy, so the block comes out
    // unchanged.
    if (instance != nullptr && method != nullptr)
    {
        ScriptingInvocation invocation(instance, method);
        invocation.AddArray(array);
        invocation.AddInt(inChannels);
        invocation.contextInstanceID = behaviour->GetInstanceID();
        invocation.logException = true;
        ScriptingExceptionPtr exception = nullptr;
        invocation.Invoke(&exception);
        if (exception != nullptr)
        {
            // The script may have overwritten part of the buffer before throwing, so the output is
            // taken from the untouched input.
            AudioCustomFilterPassThrough(in, out, length, inChannels, outChannels);
            return FMOD_OK;
        }
    }
    // Script code may have shrunk nothing: the visible length is what was lent.
    if (inChannels == outChannels)
        std::memcpy(out, samples, sizeof(float) * (size_t)count);
    else
        AudioCustomFilterPassThrough(samples, out, length, inChannels, outChannels);
    return FMOD_OK;
}

// An existing filter is returned before any check, so it is still found when the object is
// inactive or audio is disabled.
AudioCustomFilter* GetOrCreateAudioCustomFilter(MonoBehaviour& behaviour)
{
    if (AudioCustomFilter* existing = behaviour.GetAudioCustomFilter())
        return existing;
    AudioManager* manager = GetAudioManagerPtr();
    if (manager == nullptr || manager->IsAudioDisabled())
        return nullptr;
    GameObject* go = behaviour.GetGameObject();
    if (go == nullptr || !go->IsActive() || behaviour.GetMethod(kMethodOnAudioFilterRead) == nullptr)
        return nullptr;
    AudioCustomFilter* filter = new AudioCustomFilter(&behaviour);
    // The component takes ownership here and later deletes the filter through the registered
    // deleter.
    behaviour.SetAudioCustomFilter(filter);
    return filter;
}

// A new filter normally has its DSP from the constructor; the second call matters for a filter
// whose DSP went with a kit close.
FMOD::DSP* GetOrCreateAudioFilterDSP(MonoBehaviour& behaviour)
{
    AudioCustomFilter* filter = GetOrCreateAudioCustomFilter(behaviour);
    return filter != nullptr ? filter->GetOrCreateDSP() : nullptr;
}

FMOD::DSP* GetAudioFilterDSP(const MonoBehaviour& behaviour)
{
    AudioCustomFilter* filter = behaviour.GetAudioCustomFilter();
    return filter != nullptr ? filter->GetDSP() : nullptr;
}
