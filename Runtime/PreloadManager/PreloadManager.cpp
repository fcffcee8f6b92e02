#include "Runtime/PreloadManager/PreloadManager.h"

#include "Runtime/GfxDevice/AsyncUploadManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Profiler/TimeHelper.h"
#include "Runtime/Scripting/ScriptingBridge.h"
#include "Runtime/Scripting/ScriptingRuntime.h"

#include <chrono>
#include <optional>

#include <climits>

namespace
{
    PreloadManager* gPreloadManager = nullptr;
    PreloadTickSource gTickSource = &mach_absolute_time;

    uint64_t Now() { return gTickSource(); }

    float TicksToMs(uint64_t ticks)
    {
        return (float)((double)TicksToNanoseconds(ticks) * 1e-9 * 1000.0);
    }

    // The preload thread's temporary allocator: four times the thread default.
    const uint64_t kPreloadTempAllocatorSize = 0x40000;
    const int kInitialThreadPriority = 1;
    bool gFramesWaitForLoads = false;
}

void SetPreloadFramesWaitForLoads(bool wait) { gFramesWaitForLoads = wait; }
bool GetPreloadFramesWaitForLoads() { return gFramesWaitForLoads; }

void SetPreloadTickSourceForTests(PreloadTickSource source)
{
    gTickSource = source != nullptr ? source : &mach_absolute_time;
}

uint64_t GetPreloadTicks()
{
    return Now();
}

PreloadManagerOperation::PreloadManagerOperation(MemLabelId label)
    : AsyncOperation(label), m_Status(kQueued), m_StartTime(0), m_IntegrationTime(0), m_BackgroundRunTime(0),
      m_Priority(0), m_Progress(0.0f), m_CancelRequested(false)
{
}

PreloadManager::PreloadManager()
    : m_PendingOperations(kMemDynamicArray), m_IntegrationOperations(kMemDynamicArray),
      m_Priority(kInitialThreadPriority), m_StopTimeout(30.0), m_ThreadAbandoned(false)
{
    m_Thread.SetName("ZolvaPreload");
    m_Thread.SetPriority(kInitialThreadPriority);
}

PreloadManager::~PreloadManager()
{
    Stop();
}

int PreloadManager::GetBudgetForPriority(int priority)
{
    static const int kBudgets[] = {2, 4, 10, 4, 50};
    if (priority >= 0 && priority <= 4)
        return kBudgets[priority];
    return 4;
}

void PreloadManager::SetThreadPriority(int priority)
{
    m_Priority = priority;
    m_Thread.SetPriority(priority);
}

void PreloadManager::QueueOperation(PreloadManagerOperation* operation)
{
    Mutex::AutoLock lock(m_QueueMutex);
    operation->Retain();
    m_PendingOperations.push_back(operation);
    m_WorkSemaphore.Signal();
}

bool PreloadManager::HasPendingOperations()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return !m_PendingOperations.empty() || !m_IntegrationOperations.empty();
}

PreloadManagerOperation* PreloadManager::PeekIntegrationFront()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return m_IntegrationOperations.empty() ? nullptr : m_IntegrationOperations[0];
}

void PreloadManager::StartThreadIfNeeded(bool forbidStart)
{
    if (forbidStart || m_ThreadAbandoned || m_Thread.IsRunning())
        return;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        if (m_PendingOperations.empty())
            return;
    }
    // Background parts may touch script objects: the thread joins the root domain when the
    // scripting runtime is up.
    m_ScriptingDomain = IsScriptingBridgeInitialized() ? GetScriptingRootDomain() : nullptr;
    m_Thread.SetTempAllocatorSize(kPreloadTempAllocatorSize);
    m_Thread.Run(&PreloadManager::PreloadThreadMain, this);
}

void* PreloadManager::PreloadThreadMain(void* userData)
{
    PreloadManager& manager = *static_cast<PreloadManager*>(userData);
    std::optional<ScriptingThreadAttachScope> attached;
    // The captured domain is cleared by Stop once the thread is gone.
    if (manager.m_ScriptingDomain != nullptr)
        attached.emplace();
    for (;;)
    {
        manager.m_WorkSemaphore.WaitForSignal();
        manager.m_ThreadGateMutex.Lock();
        manager.m_ThreadGateMutex.Unlock();
        GlobalCallbacks::Get().preloadThreadWake.Invoke();
        if (manager.m_Thread.IsQuitSignaled())
            break;
        manager.RunNextOperation();
    }
    return nullptr;
}

PreloadManagerOperation* PreloadManager::TakeNextOperation()
{
    Mutex::AutoLock lock(m_QueueMutex);
    if (m_PendingOperations.empty())
        return nullptr;
    size_t best = 0;
    int bestPriority = m_PendingOperations[0]->GetPriority();
    for (size_t i = 1; i < m_PendingOperations.size(); ++i)
    {
        int priority = m_PendingOperations[i]->GetPriority();
        if (priority > bestPriority)
        {
            best = i;
            bestPriority = priority;
        }
    }
    PreloadManagerOperation* operation = m_PendingOperations[best];
    m_PendingOperations.erase(m_PendingOperations.begin() + best);
    m_IntegrationOperations.push_back(operation);
    return operation;
}

void PreloadManager::RunNextOperation()
{
    PreloadManagerOperation* operation = TakeNextOperation();
    if (operation == nullptr)
        return;
    operation->m_StartTime = Now();
    operation->RunOnPreloadThread();
    operation->m_BackgroundRunTime = Now() - operation->m_StartTime;
    bool allowsNext = operation->AllowsNextBeforeIntegration();
    std::atomic_thread_fence(std::memory_order_seq_cst);
    operation->m_Status.store(PreloadManagerOperation::kBackgroundDone, std::memory_order_release);
    {
        std::lock_guard<std::mutex> lock(m_BackgroundMutex);
        ++m_BackgroundGeneration;
    }
    m_BackgroundDone.notify_all();
    if (!allowsNext)
        m_IntegrationDoneSemaphore.WaitForSignal();
}

bool PreloadManager::IntegrateStep(int flags, int budgetMs)
{
    StartThreadIfNeeded((flags & kIntegrateStopping) != 0);
    // Uploads started by this integration follow the current quality level.
    GetAsyncUploadManager().ApplyQualitySettings();

    PreloadManagerOperation* operation = PeekIntegrationFront();
    if (operation == nullptr)
        return false;

    int statusBefore = operation->GetStatus();
    uint64_t integrateStart = Now();
    bool integrated = operation->IntegrateWithinBudget(budgetMs);
    operation->m_IntegrationTime += Now() - integrateStart;
    if (!integrated || statusBefore != PreloadManagerOperation::kBackgroundDone)
        return false;
    if (!operation->GetAllowSceneActivation() && (flags & (kIntegrateStopping | kIntegrateCompleteNow)) == 0)
        return false;

    uint64_t finishStart = Now();
    {
        Mutex::AutoLock lock(m_QueueMutex);
        m_IntegrationOperations.erase(m_IntegrationOperations.begin());
    }
    if (operation == m_GivenUpOperation)
        m_GivenUpOperation = nullptr;
    operation->FinishOnMainThread();
    if (!operation->AllowsNextBeforeIntegration())
        m_IntegrationDoneSemaphore.Signal();
    uint64_t finishEnd = Now();
    operation->ReportTimings(TicksToMs(operation->m_BackgroundRunTime), TicksToMs(finishEnd - finishStart),
                             TicksToMs(operation->m_IntegrationTime), TicksToMs(finishEnd - operation->m_StartTime));

    std::atomic_thread_fence(std::memory_order_seq_cst);
    operation->m_Status.store(PreloadManagerOperation::kDone, std::memory_order_release);
    operation->InvokeCoroutine();
    operation->Release();
    return true;
}

void PreloadManager::UpdatePreloading()
{
    bool immediate = false;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        for (PreloadManagerOperation* operation : m_PendingOperations)
            immediate = immediate || operation->DemandsImmediateCompletion();
        for (PreloadManagerOperation* operation : m_IntegrationOperations)
            immediate = immediate || operation->DemandsImmediateCompletion();
    }
    if (immediate)
    {
        CompleteAllNow();
        return;
    }
    if (gFramesWaitForLoads)
    {
        CompleteLoadsForFrame();
        GlobalCallbacks::Get().loadingActivity.Invoke(false);
        return;
    }

    const int budget = GetBudgetForPriority(m_Priority);
    const uint64_t start = Now();
    int remaining = budget;
    while (IntegrateStep(0, remaining))
    {
        remaining = budget - (int)(TicksToNanoseconds(Now() - start) / 1000000);
        if (remaining <= 0)
            break;
    }
    GlobalCallbacks::Get().loadingActivity.Invoke(false);
}

void PreloadManager::CompleteAllNow()
{
    const int remembered = m_Priority;
    SetThreadPriority(4);
    while (HasPendingOperations())
    {
        if (m_ThreadAbandoned)
            break;
        const std::uint64_t seen = GetBackgroundGeneration();
        // A turn that completed an operation goes straight on. Otherwise its pause ends as soon
        // as the thread hands over a background part; the time bound keeps the loop turning (and
        // the activity callback firing) when nothing comes.
        if (!IntegrateStep(kIntegrateCompleteNow, 16))
        {
            // An object held back until its upload lands: only the upload manager moves it.
            UploadAsyncResources();
            WaitForBackgroundWork(seen, 0.011);
        }
        GlobalCallbacks::Get().loadingActivity.Invoke(HasPendingOperations());
    }
    SetThreadPriority(remembered);
}

void PreloadManager::CompleteLoadsForFrame()
{
    const auto start = std::chrono::steady_clock::now();
    while (HasPendingOperations() && !m_ThreadAbandoned)
    {
        const std::uint64_t seen = GetBackgroundGeneration();
        // Slices of the usual size, one after another within this frame.
        if (IntegrateStep(0, 16))
            continue;
        PreloadManagerOperation* front = PeekIntegrationFront();
        if (front != nullptr && front->GetStatus() == PreloadManagerOperation::kBackgroundDone && !front->GetAllowSceneActivation())
            break;
        if (front != nullptr && front == m_GivenUpOperation)
            break;
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() >= m_FrameWaitLimit)
        {
            const core::string description = front != nullptr ? front->GetDescription() : core::string("not started");
            WarningStringFormat("Loading: a frame waited %g s for an operation (%s) and goes on without it; it completes in a later frame.",
                                m_FrameWaitLimit, description.c_str());
            m_GivenUpOperation = front;
            break;
        }
        // An object held back until its upload lands: the frame's upload step has run already.
        UploadAsyncResources();
        WaitForBackgroundWork(seen, 0.011);
    }
}

std::uint64_t PreloadManager::GetBackgroundGeneration()
{
    std::lock_guard<std::mutex> lock(m_BackgroundMutex);
    return m_BackgroundGeneration;
}

void PreloadManager::WaitForBackgroundWork(std::uint64_t seen, double seconds)
{
    {
        Mutex::AutoLock lock(m_QueueMutex);
        if (m_PendingOperations.empty() && m_IntegrationOperations.empty())
            return;
        if (!m_IntegrationOperations.empty() && m_IntegrationOperations[0]->GetStatus() != PreloadManagerOperation::kQueued)
            return;
    }
    std::unique_lock<std::mutex> lock(m_BackgroundMutex);
    m_BackgroundDone.wait_for(lock, std::chrono::duration<double>(seconds), [&] { return m_BackgroundGeneration != seen; });
}

void PreloadManager::Stop()
{
    // A thread given up by an earlier stop that has ended since is joined now; the manager can
    // then run a thread again.
    if (m_ThreadAbandoned && !m_Thread.IsRunning())
    {
        m_Thread.WaitForExit(false);
        m_ThreadAbandoned = false;
    }
    // The thread is told to quit first: after the operation it is running it takes no other, so
    // the wait below cannot meet an operation taken behind the caller's back.
    if (m_Thread.IsRunning())
        m_Thread.SignalQuit();
    std::atomic_thread_fence(std::memory_order_seq_cst);
    m_WorkSemaphore.Signal();

    // Integrate what stands at the front. An operation whose background part does not finish
    // within the stop time-out is asked to cancel and then given up, so stopping never hangs.
    double waited = 0.0;
    bool cancelAsked = false;
    while (!m_ThreadAbandoned)
    {
        PreloadManagerOperation* front = PeekIntegrationFront();
        if (front == nullptr)
            break;
        const std::uint64_t seen = GetBackgroundGeneration();
        IntegrateStep(kIntegrateStopping, INT_MAX);
        if (PeekIntegrationFront() != front)
            continue;
        if (waited >= m_StopTimeout)
        {
            if (!cancelAsked)
            {
                front->RequestCancel();
                cancelAsked = true;
                waited = 0.0;
                continue;
            }
            core::string description = front->GetDescription();
            ErrorStringFormat("Stopping the preload thread: an operation (%s) did not finish its background part; it is abandoned.",
                              description.empty() ? "no description" : description.c_str());
            m_ThreadAbandoned = true;
            break;
        }
        // The pause ends as soon as the thread hands over a background part; the waited time
        // is measured, so the time-out means the same however often the thread signals.
        const auto pauseStart = std::chrono::steady_clock::now();
        {
            std::unique_lock<std::mutex> lock(m_BackgroundMutex);
            m_BackgroundDone.wait_for(lock, std::chrono::milliseconds(10), [&] { return m_BackgroundGeneration != seen; });
        }
        waited += std::chrono::duration<double>(std::chrono::steady_clock::now() - pauseStart).count();
    }

    if (m_ThreadAbandoned)
    {
        // The thread is still inside the operation: it is told to quit and left to end on its own.
        m_Thread.SignalQuit();
        m_WorkSemaphore.Signal();
    }
    else
    {
        m_Thread.WaitForExit(true);
        m_WorkSemaphore.Reset();
    }

    Mutex::AutoLock lock(m_QueueMutex);
    for (PreloadManagerOperation* operation : m_PendingOperations)
    {
        operation->CancelCoroutineCallback();
        operation->Release();
    }
    m_PendingOperations.clear();
    m_ScriptingDomain = nullptr;
}

PreloadManager& GetPreloadManager()
{
    if (gPreloadManager == nullptr)
        gPreloadManager = ZOLVA_NEW(PreloadManager, kMemManager)();
    return *gPreloadManager;
}

PreloadManager* GetPreloadManagerPtr()
{
    return gPreloadManager;
}

void StopPreloading()
{
    if (gPreloadManager != nullptr)
        gPreloadManager->Stop();
}

void ReleasePreloadManager()
{
    PreloadManager* manager = gPreloadManager;
    gPreloadManager = nullptr;
    if (manager == nullptr)
        return;
    manager->Stop();
    // A manager whose thread was abandoned stays allocated: that thread still refers to it.
    if (manager->IsThreadRunning())
        return;
    ZOLVA_DELETE(manager, kMemManager);
}
