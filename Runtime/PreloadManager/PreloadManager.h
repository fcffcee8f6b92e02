#pragma once

// The background part of every loading operation runs on one thread, "ZolvaPreload", one
// operation at a time by priority; finished operations are integrated on the main thread, front
// first, within a per-frame budget that the background-loading priority selects.

#include "Runtime/Containers/CoreString.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/PreloadManager/AsyncOperation.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Threading/Semaphore.h"
#include "Runtime/Threading/Thread.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// How long a headless frame waits for one loading operation's background part (seconds).
constexpr double kPreloadFrameWaitLimitSeconds = 30.0;

class PreloadManagerOperation : public AsyncOperation
{
public:
    enum Status { kQueued = 0, kBackgroundDone = 1, kDone = 2 };

    explicit PreloadManagerOperation(MemLabelId label);

    bool IsDone() override { return GetStatus() == kDone; }
    float GetProgress() override { return m_Progress; }
    int GetPriority() override { return m_Priority; }
    void SetPriority(int priority) override { m_Priority = priority; }

    // Once at completion: background run, main-thread finish, time-sliced and total, in ms.
    virtual void ReportTimings(float backgroundMs, float finishMs, float integrationMs, float totalMs) {}
    // The background work (preload thread).
    virtual void RunOnPreloadThread() = 0;
    // Main-thread work cut into slices; true once nothing is left.
    virtual bool IntegrateWithinBudget(int budgetMs) { return true; }
    virtual void FinishOnMainThread() {}
    virtual bool DemandsImmediateCompletion() { return false; }
    virtual bool AllowsNextBeforeIntegration() { return true; }
    virtual core::string GetDescription() { return core::string(); }

    int GetStatus() const { return m_Status.load(std::memory_order_acquire); }
    void SetProgress(float progress) { m_Progress = progress; }

    // Set when the manager stops and gives up waiting: background parts that can take long poll
    // it and return early.
    bool IsCancelRequested() const { return m_CancelRequested.load(std::memory_order_acquire); }
    void RequestCancel() { m_CancelRequested.store(true, std::memory_order_release); }

private:
    friend class PreloadManager;
    std::atomic<int> m_Status;
    uint64_t m_StartTime;
    uint64_t m_IntegrationTime;
    uint64_t m_BackgroundRunTime;
    int m_Priority;
    float m_Progress;
    std::atomic<bool> m_CancelRequested;
};

class PreloadManager
{
public:
    enum IntegrateFlags { kIntegrateStopping = 1, kIntegrateCompleteNow = 2 };

    PreloadManager();
    ~PreloadManager();

    void QueueOperation(PreloadManagerOperation* operation);
    // The per-frame entry (main thread). With frames that wait for their loads it completes
    // every queued operation before it returns (see SetPreloadFramesWaitForLoads).
    void UpdatePreloading();
    // Blocks until every queued operation is done.
    void CompleteAllNow();
    // What a script getter that needs a result now waits for: every queued operation done.
    void WaitForAllAsyncOperationsToComplete() { CompleteAllNow(); }
    // One integration step; true when an operation completed.
    bool IntegrateStep(int flags, int budgetMs);
    void Stop();

    bool HasPendingOperations();
    PreloadManagerOperation* PeekIntegrationFront();
    bool IsThreadRunning() const { return m_Thread.IsRunning(); }

    void SetThreadPriority(int priority);
    int GetThreadPriority() const { return m_Priority; }
    // The budget, in ms, of a background-loading priority.
    static int GetBudgetForPriority(int priority);

    // How long Stop waits for an operation whose background part is still running before it
    // gives the operation up (seconds).
    void SetStopTimeout(double seconds) { m_StopTimeout = seconds; }
    // How long a frame that waits for its loads waits for one background part (seconds).
    void SetFrameWaitLimit(double seconds) { m_FrameWaitLimit = seconds; }

private:
    static void* PreloadThreadMain(void* userData);
    void StartThreadIfNeeded(bool forbidStart);
    PreloadManagerOperation* TakeNextOperation();
    void RunNextOperation();
    std::uint64_t GetBackgroundGeneration();
    // Blocks the main thread until the preload thread finishes a background part after `seen`,
    // at most `seconds`; returns at once when the front operation already waits for integration.
    void WaitForBackgroundWork(std::uint64_t seen, double seconds);
    // The frame's loads, all of them: background parts waited for, integrations unsliced. An
    // operation held back from activation stays held (its script decides when it ends).
    void CompleteLoadsForFrame();

    Thread m_Thread;
    Semaphore m_WorkSemaphore;
    Semaphore m_IntegrationDoneSemaphore;
    Mutex m_QueueMutex;
    Mutex m_ThreadGateMutex;
    dynamic_array<PreloadManagerOperation*> m_PendingOperations;
    dynamic_array<PreloadManagerOperation*> m_IntegrationOperations;
    int m_Priority;
    // The root scripting domain captured on the main thread for the thread to attach to.
    void* m_ScriptingDomain = nullptr;
    double m_StopTimeout;
    // An operation given up by Stop still runs on the thread: the manager can no longer join it.
    bool m_ThreadAbandoned;
    // Counts finished background parts; the blocking paths wait on it instead of sleeping.
    std::mutex m_BackgroundMutex;
    std::condition_variable m_BackgroundDone;
    std::uint64_t m_BackgroundGeneration = 0;
    // The operation a frame gave up waiting for: later frames do not wait for it again.
    PreloadManagerOperation* m_GivenUpOperation = nullptr;
    double m_FrameWaitLimit = kPreloadFrameWaitLimitSeconds;
};

// The manager, created on first use (main thread).
PreloadManager& GetPreloadManager();
PreloadManager* GetPreloadManagerPtr();
void StopPreloading();
// Headless runs (frames back to back on virtual time): every operation queued before a frame's
// loading step is complete, integrated and its waiting coroutine resumed in that step, whatever
// the per-frame budget and however fast the loading thread runs, so the frame a load lands in
// depends on the session alone. A background part that takes longer than
// kPreloadFrameWaitLimitSeconds is logged and no longer waited for; the run goes on.
void SetPreloadFramesWaitForLoads(bool wait);
bool GetPreloadFramesWaitForLoads();
void ReleasePreloadManager();

// The tick source of the budget and the timings; tests install a fake clock (null restores).
typedef uint64_t (*PreloadTickSource)();
void SetPreloadTickSourceForTests(PreloadTickSource source);
// The current tick of that source (budgets of integration steps are measured with it).
uint64_t GetPreloadTicks();
