/*
 * Runs the playing graphs through seven player-loop phases. The sampling steps fill the time
 * records and raise evaluation counters; RunPhase then applies queued graph commands, evaluates
 * the graphs of its phase and calls the output callbacks collected for it. ApplyCommands is the
 * one place where the per-phase lists get rebuilt, and it is held off inside a phase so that the
 * lists cannot change under a walk. The process-wide manager is created by Get, which also
 * installs the player-loop steps and engine notifications.
 */
#include "Runtime/Director/Core/DirectorUpdateManager.h"

#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Director/Core/PlayableConnections.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Jobs/JobSystem.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/AudioModuleInterface.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerLoopStepTable.h"
#include "Runtime/Misc/TimeManager.h"

#include <cmath>
#include <cstring>

namespace
{
    // The row index is the phase number, so the order must match kDirectorPhaseStepNames and
    // kDirectorPhaseStepFunctions: row 3, PreLateUpdate/DirectorUpdateAnimationBegin, is
    // registered with DirectorStepPhase<3> and ends in RunPhase(3).
    const char* const kDirectorPhaseSteps[kDirectorPhaseCount][2] = {
        {"FixedUpdate", "DirectorFixedUpdate"},
        {"FixedUpdate", "DirectorFixedUpdatePostPhysics"},
        {"Update", "DirectorUpdate"},
        {"PreLateUpdate", "DirectorUpdateAnimationBegin"},
        {"PreLateUpdate", "DirectorUpdateAnimationEnd"},
        {"PostLateUpdate", "DirectorLateUpdate"},
        {"PostLateUpdate", "DirectorRenderImage"},
    };
    const char* const kDirectorPhaseStepNames[kDirectorPhaseCount] = {
        "FixedUpdate/DirectorFixedUpdate",
        "FixedUpdate/DirectorFixedUpdatePostPhysics",
        "Update/DirectorUpdate",
        "PreLateUpdate/DirectorUpdateAnimationBegin",
        "PreLateUpdate/DirectorUpdateAnimationEnd",
        "PostLateUpdate/DirectorLateUpdate",
        "PostLateUpdate/DirectorRenderImage",
    };

    // Without a time manager the scale is 1 and both deltas are 0, so graphs on engine time are
    // still evaluated but do not advance.
    void DirectorEngineFrameTime(float& timeScale, float& delta, float& unscaledDelta)
    {
        TimeManager* time = GetTimeManagerPtr();
        timeScale = time != nullptr ? time->GetTimeScale() : 1.0f;
        delta = time != nullptr ? time->GetFrameRecord().deltaTime : 0.0f;
        unscaledDelta = time != nullptr ? time->GetFrameRecord().unscaledDeltaTime : 0.0f;
    }

    void DirectorEngineFixedTime(float& timeScale, float& delta, float& unscaledDelta)
    {
        TimeManager* time = GetTimeManagerPtr();
        timeScale = time != nullptr ? time->GetTimeScale() : 1.0f;
        delta = time != nullptr ? time->GetFixedTimestep() : 0.0f;
        unscaledDelta = time != nullptr ? time->GetFixedRecord().unscaledDeltaTime : 0.0f;
    }

    bool DirectorEngineAudioClock(uint64_t& clock, uint32_t& sampleRate, uint32_t& bufferSize)
    {
        IAudio* audio = GetAudioInterface();
        // The out values are left untouched on failure; UpdateAudioClock then drops its tracking
        // instead of reading them.
        if (audio == nullptr)
            return false;
        clock = audio->GetSampleClock();
        sampleRate = audio->GetOutputSampleRate();
        bufferSize = audio->GetBufferSize();
        return true;
    }

    bool DirectorEngineCanRender()
    {
        // The order matters: the device is fetched only after IsGfxDevice has confirmed that there
        // is one.
        return IsFrameRenderingEnabled() && IsGfxDevice() && GetGfxDevice().IsValidState();
    }

    // Filled by position. The two time functions have the same signature, so swapping them would
    // still compile and would feed fixed time to the frame phases.
    const DirectorEnvironment kDirectorEngineEnvironment = {
        &DirectorEngineFrameTime, &DirectorEngineFixedTime, &DirectorEngineAudioClock, &DirectorEngineCanRender};

    // ---- the installed steps and notifications reach the process-wide manager ----
    void DirectorStepSampleTime() { DirectorUpdateManager::Get().SampleTime(); }
    void DirectorStepFixedSampleTime() { DirectorUpdateManager::Get().FixedSampleTime(); }
    void DirectorStepDeferredEvaluate() { DirectorUpdateManager::Get().DeferredEvaluate(); }
    template<int Phase>
    void DirectorStepPhase() { DirectorUpdateManager::Get().RunPhase(Phase); }
    const PlayerLoopStepFunction kDirectorPhaseStepFunctions[kDirectorPhaseCount] = {
        &DirectorStepPhase<0>, &DirectorStepPhase<1>, &DirectorStepPhase<2>, &DirectorStepPhase<3>,
        &DirectorStepPhase<4>, &DirectorStepPhase<5>, &DirectorStepPhase<6>};

    void DirectorNotifyFlush() { DirectorUpdateManager::Get().Flush(); }
    void DirectorNotifyLoadingThreadWake() { DirectorUpdateManager::Get().MarkFlushDue(); }
    void DirectorNotifyClockRestarted() { DirectorUpdateManager::Get().OnTimeDiscontinuity(); }
    void DirectorNotifyPause(bool paused) { DirectorUpdateManager::Get().SetPaused(paused); }

    // Reads the time copied into its own entry, so jobs share no record. EvaluatePhase also calls
    // it directly, index by index, when there is no job system.
    void EvaluateDirectorGraphJob(void* userData, unsigned index)
    {
        GraphUpdateEntry& entry = static_cast<GraphUpdateEntry*>(userData)[index];
        Evaluate(*entry.graph, kEvaluationUpdate, DirectorUpdateManager::PickDelta(entry.time, entry.graph->GetTimeSource()), true);
    }

    // Guards creation only; once the pointer is published, Get returns it without taking the lock.
    std::atomic_flag s_DirectorManagerLock = ATOMIC_FLAG_INIT;
    std::atomic<DirectorUpdateManager*> s_DirectorManager{nullptr};
}

const char* GetDirectorPhaseStepName(int phase)
{
    return phase >= 0 && phase < kDirectorPhaseCount ? kDirectorPhaseStepNames[phase] : "";
}

const DirectorEnvironment& GetEngineDirectorEnvironment() { return kDirectorEngineEnvironment; }

DirectorTimeRecord::DirectorTimeRecord()
{
    // Zero doubles as the "not tracked yet" mark that UpdateAudioClock tests for; the time scale
    // alone needs another start value.
    std::memset(this, 0, sizeof(*this));
    timeScale = 1.0f;
}

// Clears the audio fields only and leaves time scale and frame deltas as sampled. The next
// UpdateAudioClock with a working clock starts again from the current clock value.
void DirectorTimeRecord::ResetAudioTracking()
{
    audioDeltaTime = 0.0f;
    smoothedAudioClock = 0;
    audioClockFraction = 0.0;
    drift = 0.0;
    outputSampleRate = 0;
    audioBufferSize = 0;
    lastAudioClock = 0;
}

DirectorUpdateManager& DirectorUpdateManager::Get()
{
    DirectorUpdateManager* manager = s_DirectorManager.load(std::memory_order_acquire);
    if (manager != nullptr)
        return *manager;
    while (s_DirectorManagerLock.test_and_set(std::memory_order_acquire))
    {
    }
    // Another thread may have created the manager while this one was spinning, hence the second
    // look. A relaxed load is enough because taking the flag already orders it after the previous
    // holder's store.
    manager = s_DirectorManager.load(std::memory_order_relaxed);
    if (manager == nullptr)
    {
        manager = ZOLVA_NEW(DirectorUpdateManager, kMemDirectorLabel)();
        // Published before the hooks are installed, so a call to Get made during registration
        // returns at once instead of spinning on the lock this thread holds.
        s_DirectorManager.store(manager, std::memory_order_release);
        manager->InstallEngineHooks();
    }
    s_DirectorManagerLock.clear(std::memory_order_release);
    return *manager;
}

DirectorUpdateManager::DirectorUpdateManager(const DirectorEnvironment* environment)
    : m_DeferredRequests(kMemDirectorLabel)
    , m_Environment(environment != nullptr ? environment : &kDirectorEngineEnvironment)
    , m_ListRebuildCount(0)
    , m_LastCommandPasses(0)
    , m_Paused(0)
    , m_ApplyingCommands(0)
    , m_TimeReset(0)
    , m_InPhase(0)
    , m_Installed(false)
    , m_FlushDue(0)
{
    // The labels must be set while the arrays are empty: set_memory_label ignores the call once an
    // array owns a block.
    for (int phase = 0; phase < kDirectorPhaseCount; ++phase)
    {
        m_ParallelLists[phase].set_memory_label(kMemDirectorLabel);
        m_MainThreadLists[phase].set_memory_label(kMemDirectorLabel);
        m_PhaseCallbacks[phase].set_memory_label(kMemDirectorLabel);
    }
    m_DeferredRequests.reserve(kDeferredRequestsReserved);
    GetPlayableConnectionPool().SetGrowthFactor(1.0f);
    InstallScriptPlayableHooks(m_MethodCache);
}

DirectorUpdateManager::~DirectorUpdateManager()
{
    // The script hooks must not outlive the method cache they refer to. They go back to the shared
    // manager if that is a different object, otherwise they are removed.
    if (AreScriptPlayableHooksOn(m_MethodCache))
    {
        DirectorUpdateManager* shared = s_DirectorManager.load(std::memory_order_acquire);
        if (shared != nullptr && shared != this)
            InstallScriptPlayableHooks(shared->m_MethodCache);
        else
            UninstallScriptPlayableHooks(m_MethodCache);
    }
    // True only after InstallEngineHooks, so destroying a manager that was constructed directly
    // leaves the shared one's steps and notifications in place. A step is removed by registering
    // null for it.
    if (m_Installed)
    {
        PlayerLoopStepTable& steps = PlayerLoopStepTable::Get();
        steps.RegisterNativeStep("EarlyUpdate", "DirectorSampleTime", nullptr);
        steps.RegisterNativeStep("FixedUpdate", "DirectorFixedSampleTime", nullptr);
        steps.RegisterNativeStep("PreLateUpdate", "DirectorDeferredEvaluate", nullptr);
        for (int phase = 0; phase < kDirectorPhaseCount; ++phase)
            steps.RegisterNativeStep(kDirectorPhaseSteps[phase][0], kDirectorPhaseSteps[phase][1], nullptr);
        GlobalCallbacks& callbacks = GlobalCallbacks::Get();
        callbacks.beforeCleanupAllObjects.Unregister(&DirectorNotifyFlush);
        callbacks.afterCleanupAllObjects.Unregister(&DirectorNotifyFlush);
        callbacks.preloadThreadWake.Unregister(&DirectorNotifyLoadingThreadWake);
        callbacks.clockRestarted.Unregister(&DirectorNotifyClockRestarted);
        callbacks.playerPauseChanged.Unregister(&DirectorNotifyPause);
    }
}

void DirectorUpdateManager::InstallEngineHooks()
{
    PlayerLoopStepTable& steps = PlayerLoopStepTable::Get();
    steps.RegisterNativeStep("EarlyUpdate", "DirectorSampleTime", &DirectorStepSampleTime);
    steps.RegisterNativeStep("FixedUpdate", "DirectorFixedSampleTime", &DirectorStepFixedSampleTime);
    steps.RegisterNativeStep("PreLateUpdate", "DirectorDeferredEvaluate", &DirectorStepDeferredEvaluate);
    for (int phase = 0; phase < kDirectorPhaseCount; ++phase)
        steps.RegisterNativeStep(kDirectorPhaseSteps[phase][0], kDirectorPhaseSteps[phase][1], kDirectorPhaseStepFunctions[phase]);
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.beforeCleanupAllObjects.Register(&DirectorNotifyFlush);
    callbacks.afterCleanupAllObjects.Register(&DirectorNotifyFlush);
    callbacks.preloadThreadWake.Register(&DirectorNotifyLoadingThreadWake);
    callbacks.clockRestarted.Register(&DirectorNotifyClockRestarted);
    callbacks.playerPauseChanged.Register(&DirectorNotifyPause);
    m_Installed = true;
}

// Keeps the pointer, not a copy: the environment must outlive its use here. Null restores the
// engine's own. Only audioClock may be null inside it; the other functions are called unchecked.
void DirectorUpdateManager::SetEnvironment(const DirectorEnvironment* environment)
{
    m_Environment = environment != nullptr ? environment : &kDirectorEngineEnvironment;
}

// Manual graphs, like unknown sources, get 0 and so do not advance through the phases.
double DirectorUpdateManager::PickDelta(const DirectorTimeRecord& record, TimeSource source)
{
    switch (source)
    {
        case kTimeSourceAudioClock: return record.audioDeltaTime;
        case kTimeSourceScaledTime: return record.deltaTime;
        case kTimeSourceUnscaledTime: return record.unscaledDeltaTime;
        default: return 0.0;
    }
}

// Called by each installed step before it walks any list, since a flush may rebuild them. The
// exchange reads and clears the mark in one operation, so a request arriving during the flush
// stays set for the next step.
void DirectorUpdateManager::ServeFlushIfDue()
{
    // The loading thread asked for it; script callbacks run here, on the main thread.
    if (m_FlushDue.exchange(0, std::memory_order_acq_rel) != 0)
        Flush();
}

// Raised inside a phase, or while commands are being applied, this flushes only the method cache:
// ApplyCommands returns at once and the commands stay queued.
void DirectorUpdateManager::Flush()
{
    ApplyCommands();
    m_MethodCache.Flush();
}

void DirectorUpdateManager::SampleTime()
{
    ServeFlushIfDue();
    GetPlayableConnectionPool().Refill();
    m_Environment->frameTime(m_Time.timeScale, m_Time.deltaTime, m_Time.unscaledDeltaTime);
    // Needs the unscaled delta sampled just above to extrapolate the audio clock.
    UpdateAudioClock(m_Time);
    // The first frame after a discontinuity counts as zero time. The audio delta needs no clearing
    // here, because the tracking reset in OnTimeDiscontinuity makes the update above yield 0
    // already.
    if (m_TimeReset != 0)
    {
        m_Time.deltaTime = 0.0f;
        m_Time.unscaledDeltaTime = 0.0f;
        m_TimeReset = 0;
    }
    // A graph sits in one list of one phase, so its counter rises once per sample. The two fixed
    // phases are left out here and counted in FixedSampleTime, at the pace of the fixed step.
    for (int phase = kDirectorPhaseUpdate; phase < kDirectorPhaseCount; ++phase)
    {
        for (GraphUpdateEntry& entry : m_ParallelLists[phase])
            ++entry.graph->m_EvaluationCounter;
        for (GraphUpdateEntry& entry : m_MainThreadLists[phase])
            ++entry.graph->m_EvaluationCounter;
    }
}

void DirectorUpdateManager::FixedSampleTime()
{
    ServeFlushIfDue();
    // The fixed record has no audio delta: AudioClock graphs of the fixed phases get 0.
    m_Environment->fixedTime(m_FixedTime.timeScale, m_FixedTime.deltaTime, m_FixedTime.unscaledDeltaTime);
    for (int phase = kDirectorPhaseFixedUpdate; phase <= kDirectorPhaseFixedUpdatePostPhysics; ++phase)
    {
        for (GraphUpdateEntry& entry : m_ParallelLists[phase])
            ++entry.graph->m_EvaluationCounter;
        for (GraphUpdateEntry& entry : m_MainThreadLists[phase])
            ++entry.graph->m_EvaluationCounter;
    }
}

// Turns a clock that may stand still between frames into a smooth one: it advances by frame time
// and is pulled gently towards the real clock when the two drift apart.
void DirectorUpdateManager::UpdateAudioClock(DirectorTimeRecord& record)
{
    uint64_t clock = 0;
    uint32_t sampleRate = 0, bufferSize = 0;
    if (m_Environment->audioClock == nullptr || !m_Environment->audioClock(clock, sampleRate, bufferSize) || sampleRate == 0)
    {
        record.ResetAudioTracking();
        return;
    }
    // Rate and buffer size are taken from the first sample after a reset and then kept until the
    // next reset.
    if (record.outputSampleRate == 0)
        record.outputSampleRate = sampleRate;
    if (record.audioBufferSize == 0)
        record.audioBufferSize = bufferSize;
    if (record.lastAudioClock == 0)
        record.lastAudioClock = clock;

    const double unscaled = record.unscaledDeltaTime;
    double advance;
    // First sample: adopt the real clock. Last clock and drift agree with it, so this update
    // yields a delta of 0.
    if (record.smoothedAudioClock == 0)
    {
        record.smoothedAudioClock = clock;
        record.drift = 0.0;
        record.audioClockFraction = 0.0;
        advance = 0.0;
    }
    else
        advance = (double)record.outputSampleRate * unscaled;

    if (clock != record.lastAudioClock)
    {
        // The cast to a signed 32-bit value makes the difference negative when the smoothed clock
        // is ahead: clock 1000 against 1200 gives -200. Averaging with the previous drift damps
        // single jumps, and an unchanged clock says nothing new, so it is skipped.
        const int32_t difference = (int32_t)(uint32_t)(clock - record.smoothedAudioClock);
        record.drift = record.drift * 0.5 + (double)difference * 0.5;
    }
    // Drift within half a buffer is tolerated. With rate 48000, a frame of 0.02 s, buffer size
    // 1024 and drift 600, the plain advance is 960; 600 exceeds 512, so 600 * 0.02 * 0.5 = 6 is
    // added and the delta becomes 966 / 48000 = 0.020125 s.
    const double correction = std::fabs(record.drift) > (double)(record.audioBufferSize / 2) ? record.drift * unscaled * 0.5 : 0.0;
    advance = advance + correction;
    // Also refuses a NaN or infinite frame delta: the clock never jumps by an unbounded amount.
    if (!(advance > 0.0) || !std::isfinite(advance))
        advance = 0.0;
    const double whole = std::floor(advance);
    record.smoothedAudioClock += (uint64_t)whole;
    // Carries the part of a sample the integer clock cannot hold. Advances of 800.4 leave 0.4,
    // then 0.8, then 1.2, which adds one sample and keeps 0.2.
    record.audioClockFraction += advance - whole;
    if (record.audioClockFraction > 1.0)
    {
        record.audioClockFraction -= 1.0;
        record.smoothedAudioClock += 1;
    }
    record.audioDeltaTime = (float)(advance / (double)record.outputSampleRate);
    record.lastAudioClock = clock;
}

void DirectorUpdateManager::RunPhase(int phase)
{
    if (phase < 0 || phase >= kDirectorPhaseCount)
        return;
    ServeFlushIfDue();
    // A frame that cannot render skips the whole phase, including its commands, which stay queued
    // for the next ApplyCommands.
    if (phase == kDirectorPhaseRenderImage && !m_Environment->canRender())
        return;
    ApplyCommands();
    // Graphs and outputs of the lists stay alive until the next ApplyCommands: what the
    // evaluations and callbacks change reaches them as queued commands only.
    m_InPhase = 1;
    EvaluatePhase(phase);
    // Each callback runs once per phase with all its outputs as one array. The array belongs to
    // the list entry and is valid only until the lists are rebuilt.
    for (size_t i = 0; i < m_PhaseCallbacks[phase].size(); ++i)
    {
        PhaseCallbackEntry& entry = m_PhaseCallbacks[phase][i];
        entry.callback(entry.outputs.data(), entry.outputs.size(), phase);
    }
    m_InPhase = 0;
    // Must follow the clearing of m_InPhase, or ApplyCommands would return without doing anything.
    // Applying here lets commands queued during this phase and its cleanup take effect before the
    // next one.
    if (phase == kDirectorPhaseLateUpdate)
    {
        for (PlayableGraph& graph : GetPlayingGraphs())
            CleanUp(graph);
        ApplyCommands();
    }
}

void DirectorUpdateManager::EvaluatePhase(int phase)
{
    const DirectorTimeRecord& record = phase <= kDirectorPhaseFixedUpdatePostPhysics ? m_FixedTime : m_Time;
    dynamic_array<GraphUpdateEntry>& parallel = m_ParallelLists[phase];
    dynamic_array<GraphUpdateEntry>& mainThread = m_MainThreadLists[phase];
    if (!parallel.empty())
    {
        // Each job gets its own copy of the record, written before any job is scheduled.
        for (GraphUpdateEntry& entry : parallel)
            entry.time = record;
        if (IsJobSystemCreated())
        {
            JobFence fence;
            ScheduleJobForEach(fence, &EvaluateDirectorGraphJob, parallel.data(), (int)parallel.size());
            // Waits for every job, so main-thread graphs never evaluate alongside the workers and
            // the entries are free to be read again below.
            SyncFence(fence);
        }
        else
        {
            for (size_t i = 0; i < parallel.size(); ++i)
                EvaluateDirectorGraphJob(parallel.data(), (unsigned)i);
        }
    }
    // Main-thread graphs read the live record; their scripts may queue commands but the lists
    // stay as they are until the next ApplyCommands.
    for (size_t i = 0; i < mainThread.size(); ++i)
    {
        PlayableGraph& graph = *mainThread[i].graph;
        Evaluate(graph, kEvaluationUpdate, PickDelta(record, graph.GetTimeSource()), false);
    }
    // Runs on the calling thread, and only after all graphs of the phase have been evaluated,
    // worker graphs first.
    for (GraphUpdateEntry& entry : parallel)
        PostEvaluate(*entry.graph);
    for (size_t i = 0; i < mainThread.size(); ++i)
        PostEvaluate(*mainThread[i].graph);
}

void DirectorUpdateManager::ApplyCommands()
{
    // Also held off while a phase walks its lists: a flush raised from a script there must not
    // free a graph under its own evaluation.
    if (m_ApplyingCommands != 0 || m_InPhase != 0)
        return;
    // Blocks re-entry: a command may run code that flushes, and the nested call must not start a
    // second round over the same queue.
    m_ApplyingCommands = 1;
    int passes = 0;
    // The pass limit bounds commands that keep queuing further commands. The result tells whether
    // the lists no longer match the playing graphs.
    const bool rebuild = ApplyQueuedGraphCommands(kMaxCommandPasses, &passes);
    m_LastCommandPasses = passes;
    m_ApplyingCommands = 0;
    if (rebuild)
        RebuildUpdateLists();
}

// Builds all lists anew from the playing graphs. The entries hold plain pointers, so a graph or
// output must not be freed without a rebuild before the next walk.
void DirectorUpdateManager::RebuildUpdateLists()
{
    ++m_ListRebuildCount;
    for (int phase = 0; phase < kDirectorPhaseCount; ++phase)
    {
        m_ParallelLists[phase].clear();
        m_MainThreadLists[phase].clear();
        m_PhaseCallbacks[phase].clear();
    }
    dynamic_array<PhaseCallbackRecord> records(kMemTempAlloc);
    for (PlayableGraph& graph : GetPlayingGraphs())
    {
        const int phase = graph.GetUpdatePhase();
        // A graph without a valid phase is left out entirely, its outputs' callbacks included.
        if (phase < 0 || phase >= kDirectorPhaseCount)
            continue;
        GraphUpdateEntry entry;
        entry.graph = &graph;
        (graph.HasFlag(kGraphMayUseWorkers) ? m_ParallelLists[phase] : m_MainThreadLists[phase]).push_back(entry);
        for (PlayableOutput& output : graph.m_Outputs)
        {
            records.clear();
            output.CollectPhaseCallbacks(records);
            for (const PhaseCallbackRecord& record : records)
            {
                if (record.callback == nullptr || record.phase < 0 || record.phase >= kDirectorPhaseCount)
                    continue;
                // Filed under the phase the record names, which need not be the graph's own: a
                // graph evaluated in Update can have its animation outputs called in the animation
                // phases.
                dynamic_array<PhaseCallbackEntry>& list = m_PhaseCallbacks[record.phase];
                PhaseCallbackEntry* target = nullptr;
                // Outputs with the same callback share an entry: two animation outputs of the same
                // update mode give one prepare entry with two outputs, hence one call.
                for (PhaseCallbackEntry& existing : list)
                    if (existing.callback == record.callback)
                        target = &existing;
                if (target == nullptr)
                {
                    // Taken after the append, which may move the block. The label is set before
                    // the first output is added, while the array still owns nothing.
                    target = &list.emplace_back();
                    target->callback = record.callback;
                    target->outputs.set_memory_label(kMemDirectorLabel);
                }
                target->outputs.push_back(&output);
            }
        }
    }
}

void DirectorUpdateManager::SetPaused(bool paused)
{
    // Stored before the nodes are told, so the new state is already in place when OnPaused runs.
    // OnPaused is called on resuming as well as on pausing.
    m_Paused = paused ? 1 : 0;
    for (PlayableGraph& graph : GetPlayingGraphs())
        for (Playable& playable : graph.m_Playables)
            playable.OnPaused();
    // The audio clock may have moved during the pause; starting the tracking afresh gives a first
    // delta of 0 instead of a drift to catch up with.
    if (!paused)
    {
        m_Time.ResetAudioTracking();
        m_FixedTime.ResetAudioTracking();
    }
}

void DirectorUpdateManager::OnTimeDiscontinuity()
{
    m_Time.ResetAudioTracking();
    m_FixedTime.ResetAudioTracking();
    // Consumed by the next SampleTime, which zeroes that frame's deltas once.
    m_TimeReset = 1;
}

// Stores the handle, not the graph, so the graph may be destroyed before DeferredEvaluate resolves
// it. Repeated requests are kept as separate entries.
void DirectorUpdateManager::AddDeferredEvaluationRequest(const HPlayableGraph& graph)
{
    m_DeferredRequests.push_back(graph);
}

void DirectorUpdateManager::DeferredEvaluate()
{
    ServeFlushIfDue();
    // Taken over first: an evaluation may add requests, which wait for the next frame.
    dynamic_array<HPlayableGraph> requests(kMemTempAlloc);
    // The swap exchanges labels along with blocks: the local array will free the old block under
    // the label it came from, while the member is left with the temporary label and no block. That
    // is why its label can, and must, be set back before the reserve.
    requests.swap(m_DeferredRequests);
    m_DeferredRequests.set_memory_label(kMemDirectorLabel);
    m_DeferredRequests.reserve(kDeferredRequestsReserved);
    for (const HPlayableGraph& handle : requests)
    {
        // A stale handle yields null and is passed over. The flag is tested again for each entry,
        // so a second request for a graph counts only if the flag is still set by then.
        PlayableGraph* graph = GetGraphFromHandle(handle);
        if (graph != nullptr && graph->HasFlag(kGraphDeferredEvaluation))
            EvaluateNow(*graph, 0.0);
    }
    // Applies what the evaluations queued without waiting for the next phase.
    ApplyCommands();
}
