/*
 * Runs jobs on a JobQueue of its own with low-priority workers, and carries callbacks from other
 * threads to the main thread. A callback travels in an atomic node with a heap record: scheduling
 * takes a node from the free stack or makes one, the main thread dequeues it and runs it, and the
 * node returns to the stack with its record for the next callback.
 */
#include "Runtime/Jobs/BackgroundJobQueue.h"

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Threading/AtomicQueue.h"
#include "Runtime/Threading/AtomicStack.h"
#include "Runtime/Threading/Thread.h"

namespace
{
    const char* const kBackgroundWorkerName = "BackgroundWorker";
}

BackgroundJobQueue::BackgroundJobQueue()
    : m_Queue(nullptr)
    , m_MainThreadJobs(nullptr)
    , m_FreeNodes(nullptr)
    , m_Label(kMemThread)
{
    m_Queue = ZOLVA_NEW(JobQueue, kMemJobScheduler)(kWorkerCount, kTempAllocatorSize, -1, 0, kBackgroundWorkerName, kBackgroundWorkerName);
    m_Queue->SetThreadPriority(kLowPriority);
    m_MainThreadJobs = CreateAtomicQueue(m_Label);
    m_FreeNodes = CreateAtomicStack();
}

BackgroundJobQueue::~BackgroundJobQueue()
{
    // The workers are joined before the containers are emptied, because a job still running may
    // queue another callback. After an earlier Shutdown this call returns at once.
    m_Queue->Shutdown(JobQueue::kQuitWhenIdle);
    ZOLVA_DELETE(m_Queue, kMemJobScheduler);
    m_Queue = nullptr;

    // Callbacks never run now: their nodes join the free ones, and every node goes with the
    // record it carries.
    while (AtomicNode* node = m_MainThreadJobs->Dequeue())
        m_FreeNodes->Push(node);
    while (AtomicNode* node = m_FreeNodes->Pop())
    {
        FreeWithLabel(node->GetData(0), m_Label);
        FreeAtomicNode(node);
    }
    DestroyAtomicQueue(m_MainThreadJobs, m_Label);
    m_MainThreadJobs = nullptr;
    DestroyAtomicStack(m_FreeNodes);
    m_FreeNodes = nullptr;
}

JobFence BackgroundJobQueue::ScheduleJob(JobFunc function, void* userData, const JobFence& dependency, int priority)
{
    return m_Queue->CreateJobGroup(function, userData, dependency, priority);
}

void BackgroundJobQueue::ScheduleMainThreadJob(MainThreadFunc function, void* userData)
{
    AtomicNode* node = m_FreeNodes->Pop();
    CallbackRecord* record;
    if (node != nullptr)
    {
        record = static_cast<CallbackRecord*>(node->GetData(0));
    }
    else
    {
        node = AllocateAtomicNode();
        record = static_cast<CallbackRecord*>(MallocWithLabel(sizeof(CallbackRecord), 16, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
        node->SetData(0, record);
        node->SetData(1, nullptr);
        node->SetData(2, nullptr);
    }
    record->function = function;
    record->userData = userData;
    m_MainThreadJobs->Enqueue(node);
}

void BackgroundJobQueue::ExecuteMainThreadJobs()
{
    // Runs until the queue is empty, so a callback queued by another callback runs in this same
    // call.
    while (AtomicNode* node = m_MainThreadJobs->Dequeue())
    {
        CallbackRecord* record = static_cast<CallbackRecord*>(node->GetData(0));
        record->function(record->userData);
        // Returned after the callback has finished, so a callback that schedules another cannot be
        // given the record it is running from.
        m_FreeNodes->Push(node);
    }
}

void BackgroundJobQueue::Shutdown()
{
    m_Queue->Shutdown(JobQueue::kQuitWhenIdle);
}
