#pragma once

// The two managed float arrays that script sample callbacks receive: one for clip PCM readers, one
// for script filters. They are made once (and again when the output configuration changes) so no
// callback on the mixer thread allocates; a callback borrows an array with the length script code
// sees set to its request. The caller holds the matching mutex from the acquire until it has
// copied its samples out.

#include "Runtime/BaseClasses/ScriptingObjectServices.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Threading/Mutex.h"

namespace FMOD { class System; }
class AudioManager;

class ScriptSampleBuffers
{
public:
    enum { kReaderBufferLength = 4096 };

    // Empty handles, lengths 0, then Allocate from the manager's kit.
    explicit ScriptSampleBuffers(AudioManager& manager);
    // As above, from a kit system directly (null or disabled: no arrays).
    ScriptSampleBuffers(FMOD::System* system, bool audioDisabled);
    ~ScriptSampleBuffers();
    ScriptSampleBuffers(const ScriptSampleBuffers&) = delete;
    ScriptSampleBuffers& operator=(const ScriptSampleBuffers&) = delete;

    // Main thread. Makes both arrays anew and puts them in place under the filter mutex, then the
    // reader mutex: the reader array of 4096 floats, the filter array of the DSP buffer length
    // times the larger of the output and the maximum input channel counts. Nothing with audio
    // disabled.
    void Allocate(AudioManager& manager);
    void Allocate(FMOD::System* system, bool audioDisabled);

    // Lend the array with its visible length set to count; the answer is the previous visible
    // length. A count below 0 or above the allocation (or no array) is refused: -1, *array null,
    // an error in the log, and the array's length stays what it was.
    int AcquireReaderBuffer(int count, ScriptingArrayPtr* array);
    int AcquireFilterBuffer(int count, ScriptingArrayPtr* array);

    Mutex& GetReaderMutex() { return m_ReaderMutex; }
    Mutex& GetFilterMutex() { return m_FilterMutex; }
    int GetReaderBufferLength() const { return m_ReaderBufferLength; }
    int GetFilterBufferLength() const { return m_FilterBufferLength; }

private:
    int Acquire(ScriptingGCHandle& handle, int allocated, int count, ScriptingArrayPtr* array, const char* which);
    void ReleaseArrays();

    ScriptingGCHandle m_ReaderBuffer;
    int m_ReaderBufferLength = 0;
    ScriptingGCHandle m_FilterBuffer;
    int m_FilterBufferLength = 0;
    Mutex m_FilterMutex;
    Mutex m_ReaderMutex;
};

// The audio manager's helper (null while there is no audio manager): these forward to it.
ScriptSampleBuffers* GetScriptAudioBuffers();
// The helper if it was made (the mixer thread's view: it never makes it).
ScriptSampleBuffers* PeekScriptAudioBuffers();
// Drops the helper (tests that start a new kit; main thread, nothing borrowing).
void DestroyScriptAudioBuffers();
