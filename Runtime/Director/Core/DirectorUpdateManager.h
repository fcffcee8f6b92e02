#pragma once

// The one process-wide driver of playable graphs. From ten player-loop steps it samples time once
// per frame (with an audio-clock time base), applies queued graph commands, evaluates the playing
// graphs of each director phase (graphs of thread-safe playables as parallel jobs, the others on
// the main thread), runs the outputs' phase callbacks, cleans up destroyed playables and serves
// deferred evaluation requests. It also owns the script behaviour method cache.
//
// The update lists are rebuilt only when graph membership or thread safety changes.

#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Director/Core/DirectorTypes.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableHandle.h"
#include "Runtime/Director/Core/PlayableOutput.h"
#include "Runtime/Director/Core/ScriptPlayableMethods.h"

#include <atomic>
#include <cstdint>

enum DirectorPhase
{
    kDirectorPhaseFixedUpdate = 0,
    kDirectorPhaseFixedUpdatePostPhysics = 1,
    kDirectorPhaseUpdate = 2,
    kDirectorPhaseAnimationBegin = 3,
    kDirectorPhaseAnimationEnd = 4,
    kDirectorPhaseLateUpdate = 5,
    kDirectorPhaseRenderImage = 6
};

// The player-loop step "<phase>/<step>" of a director phase.
const char* GetDirectorPhaseStepName(int phase);

struct DirectorTimeRecord
{
    float timeScale;
    float deltaTime;
    float unscaledDeltaTime;
    float audioDeltaTime;
    uint64_t smoothedAudioClock; // samples
    double audioClockFraction;
    double drift; // samples
    // Audio tracking state.
    uint32_t outputSampleRate;
    uint32_t audioBufferSize;
    uint64_t lastAudioClock;

    DirectorTimeRecord();
    // Audio delta to the end of the record zeroed: the smoothed clock restarts from the device.
    void ResetAudioTracking();
};

struct GraphUpdateEntry
{
    DirectorTimeRecord time;
    PlayableGraph* graph;
};

struct PhaseCallbackEntry
{
    DirectorPhaseCallback callback;
    dynamic_array<PlayableOutput*> outputs;
};

// What the manager reads of the rest of the engine, so tests can drive it with their own clock.
struct DirectorEnvironment
{
    // Time scale, frame delta and unscaled delta of the frame; of the fixed step.
    void (*frameTime)(float& timeScale, float& delta, float& unscaledDelta);
    void (*fixedTime)(float& timeScale, float& delta, float& unscaledDelta);
    // The audio interface's sample clock; false when there is no audio interface.
    bool (*audioClock)(uint64_t& clock, uint32_t& sampleRate, uint32_t& bufferSize);
    // The player renders and the graphics device can render this frame.
    bool (*canRender)();
};
const DirectorEnvironment& GetEngineDirectorEnvironment();

class DirectorUpdateManager
{
public:
    // Passes of command application per call: commands queued by the last pass wait for the next
    // step (a script that queues a command from every command it sees cannot hang the frame).
    enum { kMaxCommandPasses = 10 };
    enum { kDeferredRequestsReserved = 10 };

    // The process-wide manager: created on the first call with its player-loop steps and
    // notifications installed.
    static DirectorUpdateManager& Get();

    // A manager of its own (tests): nothing installed; environment null means the engine's.
    explicit DirectorUpdateManager(const DirectorEnvironment* environment = nullptr);
    ~DirectorUpdateManager();
    DirectorUpdateManager(const DirectorUpdateManager&) = delete;
    DirectorUpdateManager& operator=(const DirectorUpdateManager&) = delete;

    void SetEnvironment(const DirectorEnvironment* environment);

    // ---- the player-loop steps ----
    void SampleTime();      // "EarlyUpdate/DirectorSampleTime"
    void FixedSampleTime(); // "FixedUpdate/DirectorFixedSampleTime"
    void RunPhase(int phase);
    void DeferredEvaluate(); // "PreLateUpdate/DirectorDeferredEvaluate"

    void QueueCommand(PlayableGraph& graph, GraphCommandKind kind) { QueueGraphCommand(graph, kind); }
    // Applies the queued commands (at most kMaxCommandPasses passes); skipped while applying.
    void ApplyCommands();
    void SetPaused(bool paused);
    bool IsPaused() const { return m_Paused != 0; }
    // Audio tracking of both records zeroed; the next sampled deltas are 0.
    void OnTimeDiscontinuity();
    // The main-thread flush: commands applied, the method cache emptied.
    void Flush();
    // The loading thread's wake: only marks a flush due; the next director step runs it here.
    void MarkFlushDue() { m_FlushDue.store(1, std::memory_order_release); }
    bool IsFlushDue() const { return m_FlushDue.load(std::memory_order_acquire) != 0; }

    void AddDeferredEvaluationRequest(const HPlayableGraph& graph);
    size_t GetDeferredEvaluationRequestCount() const { return m_DeferredRequests.size(); }

    void RebuildUpdateLists();

    const DirectorTimeRecord& GetTimeRecord() const { return m_Time; }
    const DirectorTimeRecord& GetFixedTimeRecord() const { return m_FixedTime; }
    const dynamic_array<GraphUpdateEntry>& GetParallelList(int phase) const { return m_ParallelLists[phase]; }
    const dynamic_array<GraphUpdateEntry>& GetMainThreadList(int phase) const { return m_MainThreadLists[phase]; }
    const dynamic_array<PhaseCallbackEntry>& GetPhaseCallbacks(int phase) const { return m_PhaseCallbacks[phase]; }
    // How many times the update lists were rebuilt.
    uint64_t GetListRebuildCount() const { return m_ListRebuildCount; }
    // How many commands the last ApplyCommands call applied, and in how many passes.
    int GetLastCommandPassCount() const { return m_LastCommandPasses; }

    ScriptPlayableMethodCache& GetMethodCache() { return m_MethodCache; }

    // The delta a graph of that time source takes from a record.
    static double PickDelta(const DirectorTimeRecord& record, TimeSource source);

private:
    void UpdateAudioClock(DirectorTimeRecord& record);
    void EvaluatePhase(int phase);
    void ServeFlushIfDue();
    void InstallEngineHooks();

    DirectorTimeRecord m_Time;
    DirectorTimeRecord m_FixedTime;
    dynamic_array<GraphUpdateEntry> m_ParallelLists[kDirectorPhaseCount];
    dynamic_array<GraphUpdateEntry> m_MainThreadLists[kDirectorPhaseCount];
    dynamic_array<PhaseCallbackEntry> m_PhaseCallbacks[kDirectorPhaseCount];
    ScriptPlayableMethodCache m_MethodCache;
    dynamic_array<HPlayableGraph> m_DeferredRequests;
    const DirectorEnvironment* m_Environment;
    uint64_t m_ListRebuildCount;
    int m_LastCommandPasses;
    uint8_t m_Paused;
    uint8_t m_ApplyingCommands;
    uint8_t m_TimeReset;
    uint8_t m_InPhase;
    bool m_Installed;
    std::atomic<int> m_FlushDue;
};
