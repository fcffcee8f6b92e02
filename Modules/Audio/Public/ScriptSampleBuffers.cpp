#include "Modules/Audio/Public/ScriptSampleBuffers.h"

#include "Modules/Audio/Public/AudioManager.h"
#include "Platform/FMOD/FMODKit.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <algorithm>
#include <memory>

namespace
{
ScriptingArrayPtr ScriptSampleBuffersNewFloatArray(int length)
{
    ScriptingClassPtr single = ScriptingClassFromName(ScriptingGetCoreLibrary(), "System", "Single");
    if (single == nullptr || length <= 0)
        return nullptr;
    return ScriptingArrayNew(single, sizeof(float), (size_t)length);
}
}

ScriptSampleBuffers::ScriptSampleBuffers(AudioManager& manager)
{
    Allocate(manager);
}

ScriptSampleBuffers::ScriptSampleBuffers(FMOD::System* system, bool audioDisabled)
{
    Allocate(system, audioDisabled);
}

ScriptSampleBuffers::~ScriptSampleBuffers()
{
    Mutex::AutoLock filterLock(m_FilterMutex);
    Mutex::AutoLock readerLock(m_ReaderMutex);
    ReleaseArrays();
}

void ScriptSampleBuffers::ReleaseArrays()
{
    m_ReaderBuffer.ReleaseAndClear();
    m_FilterBuffer.ReleaseAndClear();
    m_ReaderBufferLength = 0;
    m_FilterBufferLength = 0;
}

void ScriptSampleBuffers::Allocate(AudioManager& manager)
{
    Allocate(manager.GetFMODSystem(), manager.IsAudioDisabled());
}

namespace
{
// Samples one filter callback may be handed: the kit's block length times its widest channel
// count; -1 when the kit's format cannot be read.
int ScriptSampleBuffersFilterLength(FMOD::System& system)
{
    unsigned int bufferLength = 0;
    int bufferCount = 0;
    int outputChannels = 0, maxInputChannels = 0;
    if (system.getDSPBufferSize(&bufferLength, &bufferCount) != FMOD_OK ||
        system.getSoftwareFormat(nullptr, nullptr, &outputChannels, &maxInputChannels, nullptr, nullptr) != FMOD_OK)
    {
        ErrorString("Script audio buffers: the kit's buffer size and format could not be read");
        return -1;
    }
    // The kit reports 0 output channels when they follow its speaker mode.
    if (outputChannels <= 0)
    {
        int speakerMode = FMOD_SPEAKERMODE_STEREO;
        system.getSpeakerMode(&speakerMode);
        outputChannels = FMOD_SpeakerModeChannels(speakerMode);
    }
    return (int)std::min<unsigned int>(bufferLength, FMOD_MAX_DSP_BUFFER) *
           std::clamp(std::max(outputChannels, maxInputChannels), 1, (int)FMOD_MAX_OUTPUT_CHANNELS);
}
}

void ScriptSampleBuffers::Allocate(FMOD::System* system, bool audioDisabled)
{
    if (audioDisabled)
        return;
    // The kit is asked and the arrays are made before the buffers' locks are taken: the mixer
    // holds its own lock while a filter callback waits for the filter lock, and an allocation may
    // stop every script thread for a collection, the mixer's among them.
    const int filterLength = system != nullptr ? ScriptSampleBuffersFilterLength(*system) : -1;
    ScriptingGCHandle reader, filter;
    int readerLength = 0, filterArrayLength = 0;
    if (filterLength >= 0)
    {
        if (ScriptingArrayPtr array = ScriptSampleBuffersNewFloatArray(kReaderBufferLength))
        {
            reader.AcquireStrong(ArrayAsObject(array));
            readerLength = kReaderBufferLength;
        }
        if (ScriptingArrayPtr array = ScriptSampleBuffersNewFloatArray(filterLength))
        {
            filter.AcquireStrong(ArrayAsObject(array));
            filterArrayLength = filterLength;
        }
    }
    ScriptingGCHandle oldReader, oldFilter;
    {
        // Filter first, then reader: the order every holder of both takes them in.
        Mutex::AutoLock filterLock(m_FilterMutex);
        Mutex::AutoLock readerLock(m_ReaderMutex);
        oldReader = m_ReaderBuffer;
        oldFilter = m_FilterBuffer;
        m_ReaderBuffer = reader;
        m_ReaderBufferLength = readerLength;
        m_FilterBuffer = filter;
        m_FilterBufferLength = filterArrayLength;
    }
    oldReader.ReleaseAndClear();
    oldFilter.ReleaseAndClear();
}

int ScriptSampleBuffers::Acquire(ScriptingGCHandle& handle, int allocated, int count, ScriptingArrayPtr* array, const char* which)
{
    *array = nullptr;
    ScriptingArrayPtr target = ScriptingObjectToArray(handle.Resolve());
    if (target == nullptr || count < 0 || count > allocated)
    {
        ErrorStringFormat("Script audio buffers: %d samples asked of the %s buffer, which holds %d", count, which,
                          target != nullptr ? allocated : 0);
        return -1;
    }
    const int previous = (int)target->length;
    if (previous != count)
        target->length = (uint32_t)count;
    *array = target;
    return previous;
}

int ScriptSampleBuffers::AcquireReaderBuffer(int count, ScriptingArrayPtr* array)
{
    return Acquire(m_ReaderBuffer, m_ReaderBufferLength, count, array, "reader");
}

int ScriptSampleBuffers::AcquireFilterBuffer(int count, ScriptingArrayPtr* array)
{
    return Acquire(m_FilterBuffer, m_FilterBufferLength, count, array, "filter");
}

ScriptSampleBuffers* GetScriptAudioBuffers()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->GetScriptAudioBuffers() : nullptr;
}

ScriptSampleBuffers* PeekScriptAudioBuffers()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr ? manager->PeekScriptAudioBuffers() : nullptr;
}

void DestroyScriptAudioBuffers()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->DestroyScriptAudioBuffers();
}
