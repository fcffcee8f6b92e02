#include "Runtime/Jobs/JobQueue.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threading/AtomicQueue.h"
#include "Runtime/Threading/AtomicStack.h"
#include "Runtime/Threading/WakeEvent.h"
#include "Runtime/Threading/Mutex.h"
#include "Runtime/Threading/Semaphore.h"
#include "Runtime/Threading/SpinBudget.h"
#include "Runtime/Threading/Thread.h"
#include "Runtime/Threading/ThreadSpecificValue.h"

#include <climits>
#include <sched.h>
#include <new>

namespace
{
    const uint32_t kHolderBit = JobGroup::kHolderReference;
    const uint32_t kCountMask = ~JobGroup::kHolderReference;
    // How long an idle worker, and a thread waiting for a group, keep looking for work before
    // they sleep: long enough to bridge the gap between the jobs of a frame without a system
    // call on either side, short enough not to hold a core that others need.
    const long kWorkerSpinNanoseconds = 100000;
    const long kWaiterSpinNanoseconds = 50000;
    // Of which the first part only pauses: the jobs of a group just kicked usually finish, and
    // the next group of a frame usually comes, within that time.
    const long kPauseOnlySpinNanoseconds = 5000;
    const int kWaiterRoundPauses = 1;
    const unsigned kWaiterRoundsPerFullLook = 4;
    // An idle worker looks at its own stack after every short round of pauses (only the
    // threads that push to it write that line), and at everything else only every few rounds:
    // the other stacks, the outside stack and the hand-off slots are lines that the threads
    // scheduling and waiting write all the time, and each look takes them away from those
    // threads for a moment.
    const int kWorkerRoundPauses = 2;
    const unsigned kWorkerRoundsPerFullLook = 4;
    // How long a worker holds back from a non-empty outside stack that keeps changing before it
    // hands its jobs out anyway: the outside thread that kicked the jobs usually waits next and works
    // through them itself, and a worker taking a short job first only makes that thread wait
    // for the worker (and moves the job's lines to another core and back). Long beside the
    // few tens of nanoseconds a short job takes the outside thread, short beside a long job.
    const long kOutsideHoldNanoseconds = 4000;
    // How long the outside stack must stay the same before a worker holding back hands its jobs
    // out: longer than a short job takes the outside thread, short beside a long one.
    const long kOutsideQuietNanoseconds = 500;
    // Past kOutsideHoldNanoseconds a worker still holds back while the stack has changed on
    // average at least this often since it began to: jobs the outside thread gets through that
    // fast cost less than handing them out (a single-job group handed out cost its waiting
    // thread 200 to 400 ns more: 256 empty groups took 3.5 to 7 times as long as the kicking
    // thread running them all itself). Pushes change the stack too, so a thread that only
    // kicks is not waited on for longer than kOutsideShortHoldNanoseconds.
    const long kOutsideShortTakeNanoseconds = 250;
    const long kOutsideShortHoldNanoseconds = 50000;
    // How long a worker woken for new work may take to start looking before a later kick wakes
    // another one: well past a wake-up's usual latency.
    const long kWakeInFlightNanoseconds = 50000;

    // A range record whose first index took this long is worth sharing: while a worker is
    // idle, the thread running it splits what is left. Shorter indices run on where they
    // are (a split and the wait for another core cost more than they do).
    const long kSplitAfterNanoseconds = 2000;

    // A thread that hands over one job and waits for it at once should run it itself: a
    // worker spinning nearby would otherwise take it first, and the waiter would then wait for
    // another core. So a single-job group handed over waits in its thread's slot; idle workers
    // take it from there only once it has waited this long (or when the thread's next hand-over
    // pushes it on to the shared queue). Short beside any real job, long beside the few
    // hundred nanoseconds between a kick and the wait that follows it.
    const int kHandOffSlotCount = 16;
    const long kHandOffGraceNanoseconds = 10000;
    std::atomic<unsigned> s_NextHandOffSlot(0);
    thread_local int t_HandOffSlot = -1;

    int HandOffSlotOfThisThread()
    {
        if (t_HandOffSlot < 0)
            t_HandOffSlot = (int)(s_NextHandOffSlot.fetch_add(1, std::memory_order_relaxed) % kHandOffSlotCount);
        return t_HandOffSlot;
    }

    // The records of one group a thread took off its stack together and has not run yet (see
    // JobQueue::ExecuteTakenRecords): a record that splits itself while they wait hands them
    // out with its split-off half, rather than leave them behind its slow indices.
    struct HeldRecords
    {
        const JobQueue* queue;
        JobNode* first;
        JobNode* last;
        int count;
    };
    thread_local HeldRecords t_HeldRecords = {};

    // The queue whose worker the calling thread is, and its index there.
    thread_local const JobQueue* t_WorkerQueue = nullptr;
    thread_local int t_WorkerIndex = -1;

    std::atomic<AtomicStack*> s_GroupFreeList(nullptr);
    std::atomic<AtomicStack*> s_JobNodeFreeList(nullptr);
    std::atomic<uint64_t> s_AllocatedGroups(0);
    std::atomic<uint64_t> s_AllocatedJobNodes(0);
    // Queues constructed and not yet shut down.
    std::atomic<int> s_RunningQueues(0);

    Mutex& FreeListMutex()
    {
        static Mutex s_Mutex;
        return s_Mutex;
    }

    AtomicStack* GroupFreeList() { return s_GroupFreeList.load(std::memory_order_acquire); }
    AtomicStack* JobNodeFreeList() { return s_JobNodeFreeList.load(std::memory_order_acquire); }

    // A waiter node carries this function; a completion signals the node's semaphore instead of
    // running it.
    void SignalWaiterJob(void* semaphore)
    {
        static_cast<Semaphore*>(semaphore)->Signal();
    }

    void NoOpDependencyJob(void*, unsigned)
    {
    }

    // The single job of a for-each over no items that still has a combine step.
    void NoOpJob(void*)
    {
    }

    // The main thread's semaphore for sleeping in WaitForGroup, created on first use.
    PlatformThreadSpecificValue& WaitSemaphoreSlot()
    {
        static PlatformThreadSpecificValue s_Slot;
        return s_Slot;
    }

    Semaphore* GetWaitSemaphore()
    {
        Semaphore* semaphore = static_cast<Semaphore*>(WaitSemaphoreSlot().GetValue());
        if (semaphore == nullptr)
        {
            semaphore = ZOLVA_NEW(Semaphore, kMemThread)();
            WaitSemaphoreSlot().SetValue(semaphore);
        }
        return semaphore;
    }

    // A worker keeps the job nodes it frees and hands them on in one step when it runs out of
    // work (or has many): the shared free list is then written once a burst instead of once a
    // job by every worker. Only workers keep them, as only their loop has a point where it
    // always stops to hand them on (before it looks for more work without finding any, and when
    // it ends), which comes before the free lists go away.
    const int kWorkerFreeNodeBatch = 64;
    struct WorkerJobCache
    {
        JobNode* freeFirst;
        JobNode* freeLast;
        int freeCount;
    };
    thread_local WorkerJobCache t_WorkerCache = {};

    void FlushWorkerFreeNodes()
    {
        WorkerJobCache& cache = t_WorkerCache;
        if (cache.freeFirst == nullptr)
            return;
        JobNodeFreeList()->PushAll(cache.freeFirst->AsAtomicNode(), cache.freeLast->AsAtomicNode());
        cache.freeFirst = nullptr;
        cache.freeLast = nullptr;
        cache.freeCount = 0;
    }

    JobNode* AllocateJobNode()
    {
        WorkerJobCache& cache = t_WorkerCache;
        if (cache.freeFirst != nullptr)
        {
            JobNode* job = cache.freeFirst;
            cache.freeFirst = job->Next();
            if (cache.freeFirst == nullptr)
                cache.freeLast = nullptr;
            --cache.freeCount;
            job->SetNext(nullptr);
            return job;
        }
        AtomicNode* node = JobNodeFreeList()->Pop();
        if (node != nullptr)
            return JobNode::From(node);
        void* memory = MallocWithLabel(sizeof(JobNode), alignof(JobNode), kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
        s_AllocatedJobNodes.fetch_add(1, std::memory_order_relaxed);
        JobNode* job = static_cast<JobNode*>(memory);
        job->SetNext(nullptr);
        job->ownedByGroup = 0;
        return job;
    }

    // A node its group keeps stays with it: nothing to free. (Read safely after the group's
    // count dropped: the mark of a kept node never changes, and a free node has no other user.)
    void FreeJobNode(JobNode* node)
    {
        if (node->ownedByGroup != 0)
            return;
        if (t_WorkerQueue == nullptr)
        {
            JobNodeFreeList()->Push(node->AsAtomicNode());
            return;
        }
        WorkerJobCache& cache = t_WorkerCache;
        node->SetNext(cache.freeFirst);
        if (cache.freeFirst == nullptr)
            cache.freeLast = node;
        cache.freeFirst = node;
        if (++cache.freeCount >= kWorkerFreeNodeBatch)
            FlushWorkerFreeNodes();
    }

    // A group just allocated is seen by no other thread (its last user's final count change
    // came before it went on the free list): the holder's bit goes on without a locked or.
    void MarkHeldByHolder(JobGroup* group)
    {
        group->remaining.store(group->remaining.load(std::memory_order_relaxed) | kHolderBit, std::memory_order_relaxed);
    }

    void FreeDependencyArray(JobGroup* group)
    {
        if (group->dependencies != nullptr)
            FreeWithLabel(group->dependencies, kMemTempJobAlloc);
        group->dependencies = nullptr;
        group->dependencyCount = 0;
    }

    // Puts a group whose jobs are all done and that nothing holds any more back on the free
    // list. A completion on another thread may still be between its last count decrement and
    // its version update: wait for the even version first.
    void RecycleGroup(JobGroup* group)
    {
        while ((group->state.LoadVersion() & 1) != 0)
            sched_yield();
        FreeDependencyArray(group);
        GroupFreeList()->Push(group->holder);
    }

    // Job nodes a group keeps: a range record for each job stack of the largest usual queue.
    // Further nodes come from the free list and go back to it.
    constexpr int kMaxNodesKeptByGroup = 16;

    void ReleaseOwnedNodes(JobGroup* group)
    {
        if (group->ownedNodes != nullptr)
            FreeWithLabel(group->ownedNodes, kMemThread);
        group->ownedNodes = nullptr;
    }

    JobNode* MakeOwnedNodes()
    {
        JobNode* nodes = static_cast<JobNode*>(MallocWithLabel(sizeof(JobNode) * kMaxNodesKeptByGroup, alignof(JobNode), kMemThread, kAllocateOptionNone, __FILE__, __LINE__));
        for (int i = 0; i < kMaxNodesKeptByGroup; ++i)
        {
            nodes[i].SetNext(nullptr);
            nodes[i].ownedByGroup = 1;
        }
        s_AllocatedJobNodes.fetch_add(kMaxNodesKeptByGroup, std::memory_order_relaxed);
        return nodes;
    }

    // Groups and job nodes made with the free lists: a frame whose jobs overlap more than any
    // earlier frame's still finds them there instead of taking heap blocks mid-frame.
    constexpr int kPrefilledGroupCount = 128;
    constexpr int kPrefilledJobNodeCount = 512;

    void PrefillJobFreeLists()
    {
        for (int i = 0; i < kPrefilledGroupCount; ++i)
        {
            AtomicNode* holder = AllocateAtomicNode();
            void* memory = MallocWithLabel(sizeof(JobGroup), alignof(JobGroup), kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
            JobGroup* group = new (memory) JobGroup();
            group->state.Clear();
            group->ownedNodes = MakeOwnedNodes();
            holder->SetData(0, group);
            holder->SetData(1, nullptr);
            holder->SetData(2, nullptr);
            group->holder = holder;
            s_AllocatedGroups.fetch_add(1, std::memory_order_relaxed);
            GroupFreeList()->Push(holder);
        }
        for (int i = 0; i < kPrefilledJobNodeCount; ++i)
        {
            void* memory = MallocWithLabel(sizeof(JobNode), alignof(JobNode), kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
            s_AllocatedJobNodes.fetch_add(1, std::memory_order_relaxed);
            JobNode* job = static_cast<JobNode*>(memory);
            job->SetNext(nullptr);
            job->ownedByGroup = 0;
            JobNodeFreeList()->Push(job->AsAtomicNode());
        }
    }

    // Gives the nodes first..last of a group that never ran back to the free list, but for
    // those the group keeps.
    void FreeUnstartedChain(JobNode* first, JobNode* last)
    {
        for (JobNode* node = first; node != nullptr;)
        {
            JobNode* next = node != last ? node->Next() : nullptr;
            if (node->ownedByGroup == 0)
                JobNodeFreeList()->Push(node->AsAtomicNode());
            node = next;
        }
    }

    // Frees what the free lists hold; nothing on them is in use.
    void ReleaseFreeListMemory()
    {
        while (AtomicNode* holder = GroupFreeList()->Pop())
        {
            JobGroup* group = static_cast<JobGroup*>(holder->GetData(0));
            FreeDependencyArray(group);
            ReleaseOwnedNodes(group);
            group->~JobGroup();
            FreeWithLabel(group, kMemThread);
            FreeAtomicNode(holder);
        }
        while (AtomicNode* node = JobNodeFreeList()->Pop())
            FreeWithLabel(node, kMemThread);
    }

    // Worker i of a queue pinned from processorBase runs on processor processorBase + i. The mask
    // has 32 bits: a processor beyond them cannot be named, so that worker is not pinned.
    int WorkerProcessorMask(int processorBase, int index)
    {
        const int64_t processor = (int64_t)processorBase + index;
        if (processorBase < 0 || processor < 0 || processor >= 32)
            return -1;
        return (int)(1u << processor);
    }

    uint32_t Version32(uint64_t version)
    {
        return (uint32_t)version;
    }
}

void CreateJobFreeLists()
{
    Mutex::AutoLock lock(FreeListMutex());
    const bool fresh = s_GroupFreeList.load(std::memory_order_relaxed) == nullptr && s_JobNodeFreeList.load(std::memory_order_relaxed) == nullptr;
    if (s_GroupFreeList.load(std::memory_order_relaxed) == nullptr)
        s_GroupFreeList.store(CreateAtomicStack(), std::memory_order_release);
    if (s_JobNodeFreeList.load(std::memory_order_relaxed) == nullptr)
        s_JobNodeFreeList.store(CreateAtomicStack(), std::memory_order_release);
    if (fresh)
        PrefillJobFreeLists();
}

void DestroyJobFreeLists()
{
    if (!JobFreeListsExist())
        return;
    ReleaseFreeListMemory();
    Mutex::AutoLock lock(FreeListMutex());
    DestroyAtomicStack(s_GroupFreeList.exchange(nullptr, std::memory_order_acq_rel));
    DestroyAtomicStack(s_JobNodeFreeList.exchange(nullptr, std::memory_order_acq_rel));
}

void ReleaseJobWaitSemaphoreOfCurrentThread()
{
    Semaphore* semaphore = static_cast<Semaphore*>(WaitSemaphoreSlot().GetValue());
    if (semaphore == nullptr)
        return;
    WaitSemaphoreSlot().SetValue(nullptr);
    ZOLVA_DELETE(semaphore, kMemThread);
}

bool JobFreeListsExist()
{
    return GroupFreeList() != nullptr && JobNodeFreeList() != nullptr;
}

// The holder of a handed-over group (the holder reference is the slot's) and when it came.
struct alignas(64) JobQueue::HandOffSlot
{
    std::atomic<AtomicNode*> holder;
    std::atomic<long> kickedAt;
};

// Written by its worker only. The count of jobs it ran is read only for the pending count:
// kept here rather than taken off a shared count, which every worker would write after every
// burst of work and every kick then take back.
struct alignas(64) JobQueue::LookingFlag
{
    std::atomic<int32_t> looking;
    std::atomic<uint32_t> executed;
};

uint64_t JobQueue::GetAllocatedGroupCount()
{
    return s_AllocatedGroups.load(std::memory_order_relaxed);
}

uint64_t JobQueue::GetAllocatedJobNodeCount()
{
    return s_AllocatedJobNodes.load(std::memory_order_relaxed);
}

int JobQueue::GetRangeRecordCount(int count) const
{
    if (count <= 0)
        return 0;
    return count < m_JobStackCount ? count : m_JobStackCount;
}

JobQueue::JobQueue(int workerCount, uint64_t tempAllocatorSize, int processorBase, int flags, const char* queueName, const char* threadName)
    : m_JobStacks(nullptr)
    , m_JobStackCount(0)
    , m_DeferredQueue(nullptr)
    , m_Sentinel(nullptr)
    , m_SentinelVersion(0)
    , m_WorkerCount(workerCount > 0 ? workerCount : 0)
    , m_Workers(nullptr)
    , m_WakeEvent(nullptr)
    , m_HandOffSlots(nullptr)
    , m_Looking(nullptr)
    , m_HandOffGrace(kHandOffGraceNanoseconds)
    , m_QuitMode(kQuitNone)
    , m_Flags(flags)
    , m_QueueName(queueName)
    , m_ThreadName(threadName)
    , m_PendingJobs(0)
    , m_RangeSplits(0)
    , m_ActiveWorkers(0)
    , m_NextWorkerIndex(0)
    , m_WakeSentAt(0)
{
    CreateJobFreeLists();
    s_RunningQueues.fetch_add(1, std::memory_order_seq_cst);
    m_JobStackCount = m_WorkerCount + 1;
    m_JobStacks = static_cast<AtomicStack*>(MallocWithLabel(sizeof(AtomicStack) * (size_t)m_JobStackCount, alignof(AtomicStack), kMemThread, kAllocateOptionNone, __FILE__, __LINE__));
    for (int i = 0; i < m_JobStackCount; ++i)
        new (&m_JobStacks[i]) AtomicStack();
    m_DeferredQueue = CreateAtomicQueue(kMemThread);

    m_Sentinel = AllocateGroup(0, JobFence());
    m_SentinelVersion = Version32(m_Sentinel->state.LoadVersion() + 2);

    m_WakeEvent = ZOLVA_NEW(WakeEvent, kMemJobScheduler)();
    // The main thread blocks on its wait semaphore once its waits outlast the spin; made now so
    // that the first such wait, in some later frame, takes no heap block.
    if (Thread::CurrentThreadIsMainThread())
        GetWaitSemaphore();

    if (m_WorkerCount > 0)
    {
        m_HandOffSlots = static_cast<HandOffSlot*>(MallocWithLabel(sizeof(HandOffSlot) * kHandOffSlotCount, alignof(HandOffSlot), kMemJobScheduler, kAllocateOptionNone, __FILE__, __LINE__));
        for (int i = 0; i < kHandOffSlotCount; ++i)
        {
            new (&m_HandOffSlots[i].holder) std::atomic<AtomicNode*>(nullptr);
            new (&m_HandOffSlots[i].kickedAt) std::atomic<long>(0);
        }
        m_Looking = static_cast<LookingFlag*>(MallocWithLabel(sizeof(LookingFlag) * m_WorkerCount, alignof(LookingFlag), kMemJobScheduler, kAllocateOptionNone, __FILE__, __LINE__));
        for (int i = 0; i < m_WorkerCount; ++i)
        {
            new (&m_Looking[i].looking) std::atomic<int32_t>(0);
            new (&m_Looking[i].executed) std::atomic<uint32_t>(0);
        }
        m_Workers = static_cast<Thread*>(MallocWithLabel(sizeof(Thread) * m_WorkerCount, alignof(Thread) > 16 ? alignof(Thread) : 16, kMemJobScheduler, kAllocateOptionNone, __FILE__, __LINE__));
        for (int i = 0; i < m_WorkerCount; ++i)
            new (&m_Workers[i]) Thread();
        for (int i = 0; i < m_WorkerCount; ++i)
        {
            Thread& worker = m_Workers[i];
            worker.SetName(m_ThreadName);
            worker.SetTempAllocatorSize(tempAllocatorSize);
            const int mask = WorkerProcessorMask(processorBase, i);
            // A worker that could not be created was reported by Thread; the others (and
            // every waiting thread, which runs jobs itself) still get the work done. Nobody
            // waits for the workers to set themselves up: they do so side by side, and work
            // kicked meanwhile waits on the stacks (or is run by the thread waiting for it).
            worker.Run(&JobQueue::WorkerLoop, this, 0, mask);
        }
    }
}

JobQueue::~JobQueue()
{
    Shutdown(kQuitImmediately);
    ZOLVA_DELETE(m_WakeEvent, kMemJobScheduler);
    m_WakeEvent = nullptr;
    // Kept past the shut-down: a late kick may still count the looking workers.
    if (m_Looking != nullptr)
        FreeWithLabel(m_Looking, kMemJobScheduler);
    m_Looking = nullptr;
}

Thread* JobQueue::GetWorkerThread(int index) const
{
    if (m_Workers == nullptr || index < 0 || index >= m_WorkerCount)
        return nullptr;
    return &m_Workers[index];
}

void JobQueue::SetThreadPriority(int level)
{
    for (int i = 0; m_Workers != nullptr && i < m_WorkerCount; ++i)
        m_Workers[i].SetPriority(level);
}

void JobQueue::Shutdown(int mode)
{
    int32_t expected = kQuitNone;
    if (!m_QuitMode.compare_exchange_strong(expected, mode, std::memory_order_seq_cst))
        return;

    m_WakeEvent->WakeAll();
    if (m_Workers != nullptr)
    {
        for (int i = 0; i < m_WorkerCount; ++i)
            m_Workers[i].WaitForExit(true);
        for (int i = 0; i < m_WorkerCount; ++i)
            m_Workers[i].~Thread();
        FreeWithLabel(m_Workers, kMemJobScheduler);
        m_Workers = nullptr;
    }

    // Groups still handed over: drop the queue's reference to those that already ran, and give
    // back those that never started (their jobs will not run now).
    while (AtomicNode* holder = m_DeferredQueue->Dequeue())
        GiveBackHolderAtShutdown(holder);
    if (m_HandOffSlots != nullptr)
    {
        for (int i = 0; i < kHandOffSlotCount; ++i)
        {
            if (AtomicNode* holder = m_HandOffSlots[i].holder.exchange(nullptr, std::memory_order_acq_rel))
                GiveBackHolderAtShutdown(holder);
        }
        FreeWithLabel(m_HandOffSlots, kMemJobScheduler);
        m_HandOffSlots = nullptr;
    }
    // Jobs left on the stacks after an immediate stop never run; their nodes go back, and a group
    // none of whose jobs is left anywhere is finished off like a completed one (without its
    // combine step) so that it returns to the free list. What waited for it follows the same
    // way: waiters are woken, dependent jobs are dropped in turn.
    for (int stack = 0; stack < m_JobStackCount; ++stack)
    {
        while (AtomicNode* popped = m_JobStacks[stack].Pop())
        {
            JobNode* job = JobNode::From(popped);
            if (job->function == reinterpret_cast<void*>(&SignalWaiterJob))
            {
                SignalWaiterJob(job->userData);
                FreeJobNode(job);
                continue;
            }
            JobGroup* group = job->group;
            const uint32_t units = (job->flags & JobNode::kCallWithIndex) != 0 ? job->indexCount : 1u;
            FreeJobNode(job);
            m_PendingJobs.fetch_sub((int32_t)units, std::memory_order_seq_cst);
            uint32_t remaining = group->remaining.fetch_sub(units, std::memory_order_seq_cst) - units;
            if ((remaining & kCountMask) == 1 && group->combine != nullptr)
                remaining = group->remaining.fetch_sub(1, std::memory_order_seq_cst) - 1;
            if ((remaining & kCountMask) != 0)
                continue;
            JobNode* continuation = JobNode::From(group->state.TakeAndSetVersion(group->state.LoadVersion() + 1));
            if (continuation != nullptr)
            {
                JobNode* last = continuation;
                while (last->Next() != nullptr)
                    last = last->Next();
                // On the outside stack, the last to be emptied here.
                m_JobStacks[m_WorkerCount].PushAll(continuation->AsAtomicNode(), last->AsAtomicNode());
            }
            if (remaining == 0)
                RecycleGroup(group);
        }
    }

    if (m_Sentinel != nullptr)
        GroupFreeList()->Push(m_Sentinel->holder);

    // Every queue shares the free lists. While another queue runs, its threads may still read a
    // node they saw in a container a moment ago (their compare-exchange then fails), so the
    // memory is released only by the last queue to stop.
    const bool lastQueue = s_RunningQueues.fetch_sub(1, std::memory_order_seq_cst) == 1;
    DestroyAtomicQueue(m_DeferredQueue, kMemThread);
    m_DeferredQueue = nullptr;
    if (lastQueue)
        ReleaseFreeListMemory();
    for (int i = 0; i < m_JobStackCount; ++i)
        m_JobStacks[i].~AtomicStack();
    FreeWithLabel(m_JobStacks, kMemThread);
    m_JobStacks = nullptr;
    m_JobStackCount = 0;
}

void JobQueue::GiveBackHolderAtShutdown(AtomicNode* holder)
{
    JobGroup* group = static_cast<JobGroup*>(holder->GetData(0));
    group->holder = holder;
    holder->SetNext(nullptr);
    const AtomicTaggedList::Value state = group->state.Load();
    if (state.head != nullptr && (state.version & 1) == 0 && group->state.TakeIfUnchanged(state.head, state.version) != nullptr)
    {
        FreeUnstartedChain(JobNode::From(state.head), group->last);
        group->state.TakeAndSetVersion(state.version + 2);
        group->remaining.store(0, std::memory_order_seq_cst);
        RecycleGroup(group);
    }
    else
    {
        DropHolderReference(group);
    }
}

JobGroup* JobQueue::AllocateGroup(int jobCount, const JobFence& dependency)
{
    AtomicTaggedList::Value state;
    return AllocateGroup(jobCount, dependency, state);
}

JobGroup* JobQueue::AllocateGroup(int jobCount, const JobFence& dependency, AtomicTaggedList::Value& state)
{
    AtomicNode* holder = GroupFreeList()->Pop();
    JobGroup* group;
    if (holder != nullptr)
    {
        group = static_cast<JobGroup*>(holder->GetData(0));
    }
    else
    {
        holder = AllocateAtomicNode();
        void* memory = MallocWithLabel(sizeof(JobGroup), alignof(JobGroup), kMemThread, kAllocateOptionNone, __FILE__, __LINE__);
        group = new (memory) JobGroup();
        group->state.Clear();
        group->ownedNodes = MakeOwnedNodes();
        holder->SetData(0, group);
        holder->SetData(1, nullptr);
        holder->SetData(2, nullptr);
        s_AllocatedGroups.fetch_add(1, std::memory_order_relaxed);
    }
    group->holder = holder;
    holder->SetNext(nullptr);

    const uint64_t version = group->state.LoadVersion();
    if (jobCount > 0)
    {
        JobNode* first = nullptr;
        JobNode* previous = nullptr;
        // The group's own nodes first; a thread without nodes of its own (a worker's kept ones)
        // takes any more off the shared free list in one step rather than one exchange each.
        const int owned = jobCount < kMaxNodesKeptByGroup ? jobCount : kMaxNodesKeptByGroup;
        const uint32_t hasDependency = IsRealDependency(dependency) ? 1u : 0u;
        int batchCount = 0;
        JobNode* batch = nullptr;
        if (t_WorkerCache.freeFirst == nullptr && jobCount - owned > 1)
        {
            AtomicNode* batchLast = nullptr;
            batch = JobNode::From(JobNodeFreeList()->PopUpTo(jobCount - owned, batchLast, batchCount));
        }
        for (int i = 0; i < jobCount; ++i)
        {
            JobNode* node;
            if (i < owned)
            {
                node = &group->ownedNodes[i];
            }
            else if (batchCount > 0)
            {
                // The last one's link is stale: not followed.
                node = batch;
                batch = --batchCount > 0 ? node->Next() : nullptr;
            }
            else
            {
                node = AllocateJobNode();
            }
            node->function = nullptr;
            node->userData = nullptr;
            node->flags = 0;
            node->indexCount = 1;
            node->slowIndices = 0;
            node->hasDependency = hasDependency;
            node->group = group;
            if (previous != nullptr)
                previous->SetNext(node);
            else
                first = node;
            previous = node;
        }
        previous->SetNext(nullptr);
        group->last = previous;
        group->remaining.store((uint32_t)jobCount, std::memory_order_relaxed);
        group->jobCount = (uint32_t)jobCount;
        group->state.Store(first->AsAtomicNode(), version);
        state.head = first->AsAtomicNode();
    }
    else
    {
        group->last = nullptr;
        group->remaining.store(0, std::memory_order_relaxed);
        group->jobCount = 0;
        group->state.Store(nullptr, version);
        state.head = nullptr;
    }
    state.version = version;

    group->combine = nullptr;
    group->combineUserData = nullptr;
    group->dependency = dependency;
    group->kickPriority = 0;
    FreeDependencyArray(group);
    return group;
}

JobGroup* JobQueue::CreateForEachGroup(JobForEachFunc function, void* userData, int count, JobFunc combine, const JobFence& dependency)
{
    AtomicTaggedList::Value state;
    return CreateForEachGroup(function, userData, count, combine, dependency, state);
}

JobGroup* JobQueue::CreateForEachGroup(JobForEachFunc function, void* userData, int count, JobFunc combine, const JobFence& dependency, AtomicTaggedList::Value& state)
{
    if (count <= 0 && combine != nullptr)
    {
        // No items but a combine step: one empty job, so that the combine still runs after
        // the dependency and completes the fence.
        JobGroup* group = AllocateGroup(1, dependency, state);
        JobNode* node = group->last;
        node->function = reinterpret_cast<void*>(&NoOpJob);
        node->userData = userData;
        node->flags = 0;
        group->combine = combine;
        group->combineUserData = userData;
        group->remaining.fetch_add(1, std::memory_order_relaxed);
        return group;
    }

    AssertMsg(count <= (int)JobNode::kIndexMask, "Too many jobs in one job group");
    // A few range records rather than a node per index: scheduling, stealing and completing
    // the group then touch a few nodes however many indices it has. A record whose indices turn
    // out slow is split while it runs (see ExecuteJob), so idle threads still share it.
    const int records = GetRangeRecordCount(count);
    JobGroup* group = AllocateGroup(records, dependency, state);
    const uint32_t multi = count > 1 ? (uint32_t)JobNode::kMultiJobGroup : 0u;
    const uint32_t perRecord = records > 0 ? (uint32_t)(count / records) : 0u;
    const uint32_t larger = records > 0 ? (uint32_t)(count % records) : 0u;
    uint32_t index = 0;
    uint32_t record = 0;
    for (JobNode* node = JobNode::From(state.head); node != nullptr; node = node->Next(), ++record)
    {
        node->function = reinterpret_cast<void*>(function);
        node->userData = userData;
        node->flags = index | JobNode::kCallWithIndex | multi;
        node->indexCount = perRecord + (record < larger ? 1u : 0u);
        index += node->indexCount;
    }
    if (records > 0)
    {
        group->remaining.store((uint32_t)count, std::memory_order_relaxed);
        group->jobCount = (uint32_t)count;
    }
    if (combine != nullptr)
    {
        group->combine = combine;
        group->combineUserData = userData;
        group->remaining.fetch_add(1, std::memory_order_relaxed);
    }
    return group;
}

// A group made and kicked in one call is seen by no other thread before the kick: its state is
// the one made here, and the kick need not read it back (a locked exchange on its line).
JobFence JobQueue::CreateJobGroup(JobFunc function, void* userData, const JobFence& dependency, int priority)
{
    AtomicTaggedList::Value state;
    JobGroup* group = AllocateGroup(1, dependency, state);
    JobNode* node = group->last;
    node->function = reinterpret_cast<void*>(function);
    node->userData = userData;
    node->flags = 0;
    return KickGroup(group, state, priority);
}

JobFence JobQueue::CreateJobGroup(JobForEachFunc function, void* userData, int count, JobFunc combine, const JobFence& dependency, int priority)
{
    AtomicTaggedList::Value state;
    JobGroup* group = CreateForEachGroup(function, userData, count, combine, dependency, state);
    return KickGroup(group, state, priority);
}

JobGroup* JobQueue::CreateDeferredJob(JobFunc function, void* userData, const JobFence& dependency)
{
    JobGroup* group = AllocateGroup(1, dependency);
    JobNode* node = group->last;
    node->function = reinterpret_cast<void*>(function);
    node->userData = userData;
    node->flags = 0;
    MarkHeldByHolder(group);
    return group;
}

JobGroup* JobQueue::CreateDeferredForEach(JobForEachFunc function, void* userData, int count, JobFunc combine, const JobFence& dependency)
{
    JobGroup* group = CreateForEachGroup(function, userData, count, combine, dependency);
    MarkHeldByHolder(group);
    return group;
}

int JobQueue::OwnStackIndex() const
{
    return t_WorkerQueue == this ? t_WorkerIndex : m_WorkerCount;
}

void JobQueue::PushJobs(JobNode* first, JobNode* last)
{
    // On the calling thread's own stack: a worker keeps what it makes ready, and a thread
    // outside the workers, which usually waits for the jobs next, works through them there
    // itself. Idle workers steal what is more than the thread gets to.
    m_JobStacks[OwnStackIndex()].PushAll(first->AsAtomicNode(), last->AsAtomicNode());
}

AtomicNode* JobQueue::PopJob()
{
    const int own = OwnStackIndex();
    if (AtomicNode* node = m_JobStacks[own].Pop())
        return node;
    const int outside = m_WorkerCount;
    if (own != outside)
    {
        if (AtomicNode* node = m_JobStacks[outside].Pop())
            return node;
    }
    return StealJob(own);
}

AtomicNode* JobQueue::StealJob(int own)
{
    // The other workers' stacks in turn, from the one after ours.
    const int outside = m_WorkerCount;
    for (int step = 1; step < m_JobStackCount; ++step)
    {
        int index = own + step;
        if (index >= m_JobStackCount)
            index -= m_JobStackCount;
        if (index == outside)
            continue;
        if (!m_JobStacks[index].IsEmpty())
        {
            if (AtomicNode* node = m_JobStacks[index].Pop())
                return node;
        }
    }
    return nullptr;
}

AtomicNode* JobQueue::PopWorkerJob(OutsideLook& look)
{
    const int own = OwnStackIndex();
    if (AtomicNode* node = m_JobStacks[own].Pop())
        return node;
    if (AtomicNode* node = StealJob(own))
        return node;
    const int outside = m_WorkerCount;
    const AtomicStack& outsideStack = m_JobStacks[outside];
    if (outsideStack.IsEmpty())
    {
        look.heldSince = 0;
        return nullptr;
    }
    // While the stack changes from one look to the next, the outside thread is taking from it
    // (or adding to it): held back for a moment. Not while quitting: a worker leaving when idle
    // must not leave work behind.
    const uint64_t seen = outsideStack.GetModificationCount();
    const bool changed = seen != look.seen;
    if ((changed || look.heldSince != 0) && m_QuitMode.load(std::memory_order_relaxed) == kQuitNone)
    {
        const long now = MonotonicNanoseconds();
        if (changed)
        {
            look.seen = seen;
            look.changedAt = now;
        }
        if (look.heldSince == 0)
        {
            look.heldSince = now;
            look.seenAtHold = seen;
        }
        const long held = now - look.heldSince;
        const bool takesAreShort = held < kOutsideShortHoldNanoseconds && held < (long)(seen - look.seenAtHold) * kOutsideShortTakeNanoseconds;
        if (now - look.changedAt < kOutsideQuietNanoseconds && (held < kOutsideHoldNanoseconds || takesAreShort))
            return nullptr;
    }
    look.heldSince = 0;
    if (m_QuitMode.load(std::memory_order_relaxed) != kQuitNone)
        return m_JobStacks[outside].Pop();
    // The outside thread is busy with a job of its own while more wait here: they are long. They
    // go to the workers' own stacks at once, each range record of a group to the same worker
    // every time (the data of its indices is then often still in that worker's cache from the
    // group's last run), and sleeping workers are woken for them together rather than one after
    // another through the wake chain.
    AtomicNode* chain = m_JobStacks[outside].PopAll();
    unsigned spare = 0;
    int handedOut = 0;
    while (chain != nullptr)
    {
        JobNode* job = JobNode::From(chain);
        chain = chain->Next(); // read before the push rewrites it
        m_JobStacks[AffinityWorker(job, spare)].Push(job->AsAtomicNode());
        ++handedOut;
    }
    // As many as there are jobs beyond the one this worker runs.
    const int sleepers = m_WakeEvent->GetSleeperCount();
    if (sleepers != 0 && handedOut > 1)
        m_WakeEvent->Wake(handedOut - 1 < sleepers ? handedOut - 1 : sleepers);
    if (AtomicNode* node = m_JobStacks[own].Pop())
        return node;
    return StealJob(own);
}

int JobQueue::AffinityWorker(const JobNode* job, unsigned& spare) const
{
    // A group's own nodes are its first records, in order; the first of them is the one the
    // kicking thread took itself.
    const JobGroup* group = job->group;
    if (group != nullptr && group->ownedNodes != nullptr)
    {
        const uintptr_t offset = (uintptr_t)job - (uintptr_t)group->ownedNodes;
        if (offset < sizeof(JobNode) * kMaxNodesKeptByGroup)
            return (int)((offset / sizeof(JobNode) + (uintptr_t)m_WorkerCount - 1) % (uintptr_t)m_WorkerCount);
    }
    return (int)(spare++ % (unsigned)m_WorkerCount);
}

bool JobQueue::HasIdleWorker() const
{
    return m_ActiveWorkers.load(std::memory_order_relaxed) < m_WorkerCount || CountLookingWorkers() > 0;
}

int JobQueue::CountLookingWorkers() const
{
    int count = 0;
    for (int i = 0; m_Looking != nullptr && i < m_WorkerCount; ++i)
        count += m_Looking[i].looking.load(std::memory_order_relaxed);
    return count;
}

void JobQueue::SetLooking(bool looking)
{
    const int index = OwnStackIndex();
    if (m_Looking != nullptr && index < m_WorkerCount)
        m_Looking[index].looking.exchange(looking ? 1 : 0, std::memory_order_seq_cst);
}

uint32_t JobQueue::SplitRunningRecord(JobNode* job, uint32_t index, uint32_t end, int& handedOut)
{
    // This thread keeps the lower half; the upper half becomes a job of its own in the same
    // group (which counts indices, not records: nothing to count).
    const uint32_t restBegin = index + (end - index + 1) / 2;
    JobNode* rest = AllocateJobNode();
    rest->function = job->function;
    rest->userData = job->userData;
    rest->group = job->group;
    rest->flags = (job->flags & ~(uint32_t)JobNode::kIndexMask) | restBegin;
    rest->indexCount = end - restBegin;
    rest->slowIndices = 1;
    rest->hasDependency = job->hasDependency;
    m_RangeSplits.fetch_add(1, std::memory_order_relaxed);
    handedOut = 1;
    HeldRecords& held = t_HeldRecords;
    if (held.queue == this && held.first != nullptr)
    {
        rest->SetNext(held.first);
        m_JobStacks[OwnStackIndex()].PushAll(rest->AsAtomicNode(), held.last->AsAtomicNode());
        handedOut += held.count;
        held.first = nullptr;
        return restBegin;
    }
    m_JobStacks[OwnStackIndex()].Push(rest->AsAtomicNode());
    return restBegin;
}

void JobQueue::FlushWorkerCache()
{
    FlushWorkerFreeNodes();
}

int JobQueue::GetPendingJobCount() const
{
    // Counted modulo 2^32: the kicks (less the jobs run outside the workers) minus what each
    // worker ran.
    uint32_t pending = (uint32_t)m_PendingJobs.load(std::memory_order_acquire);
    for (int i = 0; m_Looking != nullptr && i < m_WorkerCount; ++i)
        pending -= m_Looking[i].executed.load(std::memory_order_acquire);
    return (int32_t)pending;
}

bool JobQueue::HasQueuedJobs() const
{
    for (int i = 0; i < m_JobStackCount; ++i)
    {
        if (!m_JobStacks[i].IsEmpty())
            return true;
    }
    return false;
}

void JobQueue::WakeWorkers(int count)
{
    // Workers that are looking for work take it without being woken. Otherwise one sleeping
    // worker is woken, however much work came: a worker that finds work while more is queued
    // and nobody else looks wakes the next one (see StopSpinning), so a large group still
    // reaches every worker, while the thread that scheduled a small one, which it mostly runs
    // itself, pays for one wake-up rather than one for each worker.
    if (count <= 0 || m_WorkerCount == 0)
        return;
    std::atomic_thread_fence(std::memory_order_seq_cst);
    // Nobody asleep (the usual case while work comes often): the count of looking workers,
    // which they write each time they start and stop looking, is not read at all.
    if (m_WakeEvent->GetSleeperCount() == 0)
        return;
    if (CountLookingWorkers() == 0)
        WakeOneSleeper();
}

void JobQueue::WakeOneSleeper()
{
    // A worker woken a moment ago is on its way (it counts as asleep until it runs, which on a
    // busy machine takes a while): the kicks meanwhile, each of which would otherwise wake
    // another sleeper with a system call of its own, leave its work to it. A wake-up that
    // reached nobody is repeated once kWakeInFlightNanoseconds have passed.
    const long now = MonotonicNanoseconds();
    const long sent = m_WakeSentAt.load(std::memory_order_relaxed);
    if (sent != 0 && now - sent < kWakeInFlightNanoseconds)
        return;
    m_WakeSentAt.store(now, std::memory_order_relaxed);
    m_WakeEvent->Wake(1);
}

JobFence JobQueue::KickGroup(JobGroup* group, int priority)
{
    return KickGroup(group, group->state.Load(), priority);
}

JobFence JobQueue::KickGroup(JobGroup* group, const AtomicTaggedList::Value state, int priority)
{
    if (state.head == nullptr)
    {
        // A group without jobs is never started; give it back now, or it would be lost.
        if ((group->remaining.load(std::memory_order_acquire) & kHolderBit) == 0)
            RecycleGroup(group);
        return JobFence();
    }

    // Everything the group is needed for is read before it is started: once its jobs run, it
    // may complete and be reused by another thread.
    const JobFence fence(group, Version32(state.version + 2));
    const int jobs = (int)group->jobCount;
    JobNode* first = JobNode::From(state.head);
    JobNode* last = group->last;
    const JobFence dependency = group->dependency;
    AtomicNode* holder = group->holder;

    m_PendingJobs.fetch_add(jobs, std::memory_order_seq_cst);
    group->kickPriority = (uint8_t)priority;

    if (priority == kJobPriorityStartNow)
    {
        group->state.Store(nullptr, state.version + 1);
        if (IsRealDependency(dependency))
            AttachToDependency(dependency, first, last);
        else
            PushJobs(first, last);
    }
    else
    {
        group->remaining.fetch_or(kHolderBit, std::memory_order_seq_cst);
        if (jobs == 1 && m_HandOffSlots != nullptr)
        {
            // Kept back for a moment for this thread, which usually waits for it next.
            HandOffSlot& slot = m_HandOffSlots[HandOffSlotOfThisThread()];
            slot.kickedAt.store(MonotonicNanoseconds(), std::memory_order_relaxed);
            if (AtomicNode* displaced = slot.holder.exchange(holder, std::memory_order_acq_rel))
                ReleaseDisplacedHolder(displaced);
        }
        else
        {
            // This thread's groups reach the workers in the order it handed them over.
            FlushOwnHandOffSlot();
            m_DeferredQueue->Enqueue(holder);
        }
    }

    WakeWorkers(jobs);
    return fence;
}

void JobQueue::SetHandOffGraceNanoseconds(long nanoseconds)
{
    m_HandOffGrace.store(nanoseconds, std::memory_order_relaxed);
    // Workers asleep until a group's grace ends look again under the new one.
    m_WakeEvent->WakeAll();
}

void JobQueue::ReleaseDisplacedHolder(AtomicNode* holder)
{
    JobGroup* group = static_cast<JobGroup*>(holder->GetData(0));
    const AtomicTaggedList::Value state = group->state.Load();
    if (state.head != nullptr && (state.version & 1) == 0)
        m_DeferredQueue->Enqueue(holder); // not started: the workers start it
    else
        DropHolderReference(group); // a waiting thread started it already
}

void JobQueue::FlushOwnHandOffSlot()
{
    if (m_HandOffSlots == nullptr)
        return;
    HandOffSlot& slot = m_HandOffSlots[HandOffSlotOfThisThread()];
    if (slot.holder.load(std::memory_order_relaxed) == nullptr)
        return;
    if (AtomicNode* displaced = slot.holder.exchange(nullptr, std::memory_order_acq_rel))
        ReleaseDisplacedHolder(displaced);
}

JobQueue::HandOffState JobQueue::GetHandOffState(long& untilReady) const
{
    if (m_HandOffSlots == nullptr)
        return kHandOffEmpty;
    const bool anyAge = m_QuitMode.load(std::memory_order_relaxed) != kQuitNone;
    const long grace = m_HandOffGrace.load(std::memory_order_relaxed);
    HandOffState result = kHandOffEmpty;
    long now = 0;
    for (int i = 0; i < kHandOffSlotCount; ++i)
    {
        const HandOffSlot& slot = m_HandOffSlots[i];
        if (slot.holder.load(std::memory_order_seq_cst) == nullptr)
            continue;
        if (anyAge)
            return kHandOffReady;
        if (now == 0)
            now = MonotonicNanoseconds();
        // Read after the holder: never older than the kick that put it there.
        const long age = now - slot.kickedAt.load(std::memory_order_relaxed);
        if (age >= grace)
            return kHandOffReady;
        if (grace - age < untilReady)
            untilReady = grace - age;
        result = kHandOffTooYoung;
    }
    return result;
}

AtomicNode* JobQueue::TakeHandedOffGroup(bool anyAge)
{
    if (m_HandOffSlots == nullptr)
        return nullptr;
    const long grace = m_HandOffGrace.load(std::memory_order_relaxed);
    long now = 0;
    for (int i = 0; i < kHandOffSlotCount; ++i)
    {
        HandOffSlot& slot = m_HandOffSlots[i];
        AtomicNode* holder = slot.holder.load(std::memory_order_acquire);
        if (holder == nullptr)
            continue;
        if (!anyAge)
        {
            if (now == 0)
                now = MonotonicNanoseconds();
            if (now - slot.kickedAt.load(std::memory_order_relaxed) < grace)
                continue;
        }
        // Whatever the slot holds when the exchange succeeds is ours (at worst a newer group
        // that had not waited as long).
        if (slot.holder.compare_exchange_strong(holder, nullptr, std::memory_order_acq_rel, std::memory_order_relaxed))
            return holder;
    }
    return nullptr;
}

void JobQueue::KickGroupChain(JobGroup* first, JobGroup* last)
{
    if (first == nullptr || last == nullptr)
        return;
    int jobs = 0;
    for (JobGroup* group = first;;)
    {
        jobs += (int)group->jobCount;
        group->kickPriority = kJobPriorityHandOver;
        if (group == last)
            break;
        AtomicNode* nextHolder = group->holder->Next();
        group = static_cast<JobGroup*>(nextHolder->GetData(0));
    }
    m_PendingJobs.fetch_add(jobs, std::memory_order_seq_cst);
    FlushOwnHandOffSlot();

    // Groups without a dependency to wait for start here, their jobs going on this thread's
    // stack in one push, as a group started at once does: the thread that waits for them next
    // then runs them itself while idle workers take the rest, instead of every group going
    // through the shared queue one dequeue at a time (the queue's head was the workers' most
    // contended line). Groups with a dependency still go to the queue, in their order; a group
    // a waiting thread has already started only gives up its holder reference.
    JobNode* readyFirst = nullptr;
    JobNode* readyLast = nullptr;
    AtomicNode* heldFirst = nullptr;
    AtomicNode* heldLast = nullptr;
    for (JobGroup* group = first;;)
    {
        // Read before the group is let go: once its holder reference is dropped and its jobs
        // have run, another thread may reuse it.
        const bool isLast = group == last;
        AtomicNode* holder = group->holder;
        JobGroup* next = isLast ? nullptr : static_cast<JobGroup*>(holder->Next()->GetData(0));
        if (IsRealDependency(group->dependency))
        {
            if (heldLast != nullptr)
                heldLast->SetNext(holder);
            else
                heldFirst = holder;
            heldLast = holder;
        }
        else
        {
            const AtomicTaggedList::Value state = group->state.Load();
            holder->SetNext(nullptr);
            if (state.head != nullptr && (state.version & 1) == 0 && group->state.TakeIfUnchanged(state.head, state.version) != nullptr)
            {
                JobNode* head = JobNode::From(state.head);
                if (readyLast != nullptr)
                    readyLast->SetNext(head);
                else
                    readyFirst = head;
                readyLast = group->last;
                // Taken here, its jobs reach no other thread before the push below, so nothing
                // else writes its count meanwhile: the reference goes without a locked add (it
                // has jobs, so this never leaves the count at 0).
                group->remaining.store(group->remaining.load(std::memory_order_relaxed) & kCountMask, std::memory_order_relaxed);
            }
            else
            {
                // A waiting thread started it first: its jobs may be finishing now.
                DropHolderReference(group);
            }
        }
        if (isLast)
            break;
        group = next;
    }
    if (readyFirst != nullptr)
        PushJobs(readyFirst, readyLast);
    if (heldFirst != nullptr)
        m_DeferredQueue->EnqueueAll(heldFirst, heldLast);
    WakeWorkers(jobs);
}

void JobQueue::AttachToDependency(JobFence dependency, JobNode* first, JobNode* last)
{
    for (;;)
    {
        JobGroup* group = dependency.group;
        if (group == nullptr || group == m_Sentinel)
        {
            PushJobs(first, last);
            return;
        }

        const AtomicTaggedList::Value state = group->state.Load();
        const uint32_t version = Version32(state.version);
        if (version == dependency.version - 2 && state.head != nullptr)
        {
            // Not started: start it here and queue our chain behind it.
            if (group->state.TakeIfUnchanged(state.head, state.version) != nullptr)
            {
                // Nothing can complete the group before its own chain is placed below, so
                // the version stays state.version + 1 and the link succeeds.
                const bool linked = group->state.PushIfVersion(first->AsAtomicNode(), last->AsAtomicNode(), state.version + 1);
                AssertMsg(linked, "A job group changed version before it ran");
                first = JobNode::From(state.head);
                last = group->last;
                dependency = group->dependency;
                continue;
            }
            if (!group->state.PushIfVersion(first->AsAtomicNode(), last->AsAtomicNode(), state.version + 1))
                PushJobs(first, last);
            return;
        }
        if (version == dependency.version - 1)
        {
            if (!group->state.PushIfVersion(first->AsAtomicNode(), last->AsAtomicNode(), state.version))
                PushJobs(first, last);
            return;
        }
        // Done (or a later use of the group).
        PushJobs(first, last);
        return;
    }
}

void JobQueue::DropHolderReference(JobGroup* group)
{
    const uint32_t remaining = group->remaining.fetch_add(kHolderBit, std::memory_order_seq_cst) + kHolderBit;
    if (remaining == 0)
        RecycleGroup(group);
}

int JobQueue::StartGroup(JobGroup* group, JobNode* head, uint64_t version, uint32_t decrement, bool runInline, bool wakeForRest)
{
    int result = 0;
    if (head != nullptr && group->state.TakeIfUnchanged(head->AsAtomicNode(), version) != nullptr)
    {
        JobNode* last = group->last;
        const JobFence dependency = group->dependency;
        if (IsRealDependency(dependency))
        {
            AttachToDependency(dependency, head, last);
        }
        else if (runInline)
        {
            if (head == last)
            {
                result = 1;
            }
            else
            {
                PushJobs(head->Next(), last);
                if (wakeForRest)
                    WakeForStartedRecords(group);
                result = -1;
            }
            ExecuteJob(head, decrement);
            return result;
        }
        else
        {
            PushJobs(head, last);
            result = -1;
        }
    }

    if ((decrement & kHolderBit) != 0)
        DropHolderReference(group);
    return result;
}

int JobQueue::ExecuteJob(JobNode* node, uint32_t decrement)
{
    JobGroup* group = node->group;
    // The count of jobs left, which this job decrements when it ends, comes in while it runs.
    __builtin_prefetch(&group->remaining, 1, 3);
    const uint32_t units = RunJobFunction(node);
    CountJobsRun(units);
    const int completed = FinishJobs(group, decrement + units - 1);
    FreeJobNode(node);
    return completed;
}

uint32_t JobQueue::RunJobFunction(JobNode* node)
{
    JobGroup* group = node->group;
    const uint32_t flags = node->flags;
    if (node->hasDependency != 0)
    {
        const JobFence& dependency = (flags & JobNode::kDependencyFromArray) != 0 ? group->dependencies[flags & JobNode::kIndexMask] : group->dependency;
        if (IsRealDependency(dependency))
            EnsureDependencyDone(dependency);
    }

    // Jobs this node completes: the indices of a range record it kept (the group and the
    // pending count count indices, so a split changes neither).
    uint32_t units = 1;
    if ((flags & JobNode::kCallWithIndex) != 0)
    {
        const JobForEachFunc function = reinterpret_cast<JobForEachFunc>(node->function);
        void* const userData = node->userData;
        const uint32_t begin = flags & JobNode::kIndexMask;
        uint32_t end = begin + node->indexCount;
        bool slow = node->slowIndices != 0;
        // Read only for a record long enough to be timed (see below): a record of two indices
        // is never split.
        const long start = !slow && end - begin >= 3 ? MonotonicNanoseconds() : 0;
        for (uint32_t index = begin; index < end; ++index)
        {
            // Slow indices left and an idle worker (looking for work or asleep) while this
            // thread's stack has none for it: half of what is left goes there, and whoever runs
            // that half splits it again at once, so that the indices spread over the idle
            // threads quickly.
            // Until they are found slow, the clock is read after 1, 2, 4, ... indices: a record
            // of fast ones then costs a few clock reads, however long it is.
            // The clock comes first: the counts of idle workers are written by every worker
            // that starts or stops looking, and a record of fast indices need not read them.
            const uint32_t done = index - begin;
            if (end - index >= 2 && (slow || (done != 0 && (done & (done - 1)) == 0)))
            {
                if (!slow)
                    slow = MonotonicNanoseconds() - start >= kSplitAfterNanoseconds;
                if (slow && HasIdleWorker() && m_JobStacks[OwnStackIndex()].IsEmpty())
                {
                    int handedOut = 0;
                    end = SplitRunningRecord(node, index, end, handedOut);
                    WakeWorkers(handedOut);
                }
            }
            function(userData, index);
        }
        units = end - begin;
    }
    else
    {
        reinterpret_cast<JobFunc>(node->function)(node->userData);
    }
    return units;
}

void JobQueue::CountJobsRun(uint32_t units)
{
    if (t_WorkerQueue == this)
    {
        std::atomic<uint32_t>& executed = m_Looking[t_WorkerIndex].executed;
        executed.store(executed.load(std::memory_order_relaxed) + units, std::memory_order_relaxed);
    }
    else
    {
        m_PendingJobs.fetch_sub((int32_t)units, std::memory_order_seq_cst);
    }
}

int JobQueue::FinishJobs(JobGroup* group, uint32_t decrement)
{
    // Read before the count drops: once another job has finished the group, it may be recycled
    // and reused (with another combine step) at any moment.
    const JobFunc combine = group->combine;
    void* const combineUserData = group->combineUserData;
    uint32_t remaining = group->remaining.fetch_sub(decrement, std::memory_order_seq_cst) - decrement;
    if ((remaining & kCountMask) != 0)
    {
        // Only the last job sees 1 while a combine step is pending.
        if ((remaining & kCountMask) != 1 || combine == nullptr)
            return 0;
        combine(combineUserData);
        remaining = group->remaining.fetch_sub(1, std::memory_order_seq_cst) - 1;
    }

    // Completion: take the continuations and publish the done version in one step. Only the
    // completing job moves the version of a started group, so it is read here, not before the
    // job ran (a line the thread that kicked the group has just written and polls).
    JobNode* continuation = JobNode::From(group->state.TakeAndSetVersion(group->state.LoadVersion() + 1));
    JobNode* readyFirst = nullptr;
    JobNode* readyLast = nullptr;
    JobNode* waiters = nullptr;
    JobNode* waitersLast = nullptr;
    int readyCount = 0;
    while (continuation != nullptr)
    {
        JobNode* next = continuation->Next();
        if (continuation->function == reinterpret_cast<void*>(&SignalWaiterJob))
        {
            SignalWaiterJob(continuation->userData);
            continuation->SetNext(waiters);
            if (waiters == nullptr)
                waitersLast = continuation;
            waiters = continuation;
        }
        else
        {
            if (readyLast != nullptr)
                readyLast->SetNext(continuation);
            else
                readyFirst = continuation;
            readyLast = continuation;
            ++readyCount;
        }
        continuation = next;
    }
    if (readyFirst != nullptr)
    {
        readyLast->SetNext(nullptr);
        PushJobs(readyFirst, readyLast);
        WakeWorkers(readyCount);
    }
    if (waiters != nullptr)
        JobNodeFreeList()->PushAll(waiters->AsAtomicNode(), waitersLast->AsAtomicNode());

    // Nothing holds the group any more (the holder reference was dropped earlier): recycle it.
    if (remaining == 0)
        RecycleGroup(group);
    return 1;
}

// How many of its group's records a waiting thread takes at once next, having run recordsRun
// of them since recordsStart: twice as many (up to the group's kept nodes) while they took less
// than kSplitAfterNanoseconds each on average, else one at a time.
static int NextRecordTake(int recordsRun, long recordsStart)
{
    if (MonotonicNanoseconds() - recordsStart >= (long)recordsRun * kSplitAfterNanoseconds)
        return 1;
    return recordsRun < kMaxNodesKeptByGroup / 2 ? 2 * recordsRun : kMaxNodesKeptByGroup;
}

int JobQueue::ExecuteTakenRecords(JobNode* first, JobNode* last, int count, bool& slow)
{
    JobGroup* group = first->group;
    __builtin_prefetch(&group->remaining, 1, 3);
    slow = false;
    // A record run here may wait for other groups and take records of its own meanwhile.
    HeldRecords& held = t_HeldRecords;
    const HeldRecords outer = held;
    uint32_t units = 0;
    JobNode* node = first;
    for (int ran = 1;; ++ran)
    {
        // Taken off the stack, the records' links are this thread's until the count drops.
        JobNode* next = ran < count ? node->Next() : nullptr;
        held = {this, next, last, count - ran};
        units += RunJobFunction(node);
        FreeJobNode(node);
        if (next == nullptr)
            break;
        if (held.first == nullptr)
        {
            // The record split itself and handed the rest out with its other half.
            slow = true;
            break;
        }
        node = next;
    }
    held = outer;
    CountJobsRun(units);
    return FinishJobs(group, units);
}

void JobQueue::EnsureDependencyDone(const JobFence& dependency)
{
    JobGroup* group = dependency.group;
    const AtomicTaggedList::Value state = group->state.Load();
    if (Version32(state.version) == dependency.version - 2)
    {
        if (StartGroup(group, JobNode::From(state.head), state.version, 1, true) > 0)
            return;
    }
    while (Version32(group->state.LoadVersion()) == dependency.version - 1)
    {
        AtomicNode* popped = PopJob();
        if (popped == nullptr)
        {
            sched_yield();
            continue;
        }
        JobNode* job = JobNode::From(popped);
        JobGroup* jobGroup = job->group;
        const int completed = ExecuteJob(job, 1);
        if (jobGroup == group && completed != 0)
            return;
    }
}

bool JobQueue::ExecuteOneJob()
{
    AtomicNode* popped = PopJob();
    if (popped == nullptr)
        return false;
    RunPoppedJob(popped);
    return true;
}

void JobQueue::RunPoppedJob(AtomicNode* popped)
{
    JobNode* job = JobNode::From(popped);
    ExecuteJob(job, 1);
}

bool JobQueue::StartQueuedGroup()
{
    AtomicNode* holder = m_DeferredQueue->Dequeue();
    if (holder == nullptr)
        holder = TakeHandedOffGroup(true);
    if (holder == nullptr)
        return false;
    StartDequeuedGroup(holder);
    return true;
}

void JobQueue::StartDequeuedGroup(AtomicNode* holder)
{
    JobGroup* group = static_cast<JobGroup*>(holder->GetData(0));
    // The queue hands back another node with the payload: it becomes the group's holder.
    group->holder = holder;
    holder->SetNext(nullptr);

    const AtomicTaggedList::Value state = group->state.Load();
    if (state.head != nullptr && (state.version & 1) == 0)
        StartGroup(group, JobNode::From(state.head), state.version, kHolderBit | 1u, true, true);
    else
        DropHolderReference(group); // a waiting thread started it first
}

void JobQueue::WakeForStartedRecords(const JobGroup* group)
{
    // The worker found the group before its records were on a stack, so its own look passed no
    // wake-up on: the records waited behind its first job while the other workers slept, until
    // the kicking thread came to wait and took them (on a canvas rebuild of ten ranges, two or
    // three threads ran them all). Sleepers are woken for them together, as for jobs handed out
    // from the outside stack; the worker pays for the wake-up, not the kicking thread.
    const int others = GetRangeRecordCount((int)group->jobCount) - 1;
    if (others <= 0)
        return;
    const int sleepers = m_WakeEvent->GetSleeperCount();
    if (sleepers == 0)
        return;
    int wake = others - CountLookingWorkers();
    if (wake > sleepers)
        wake = sleepers;
    if (wake <= 0)
        return;
    m_WakeSentAt.store(MonotonicNanoseconds(), std::memory_order_relaxed);
    m_WakeEvent->Wake(wake);
}

bool JobQueue::HasQueuedWork() const
{
    long untilReady = LONG_MAX;
    return HasQueuedJobs() || !m_DeferredQueue->IsEmpty() || GetHandOffState(untilReady) == kHandOffReady;
}

void JobQueue::StopSpinning()
{
    // The last worker that was looking (or one just woken) has found work: when there is more,
    // another one looks. This is the wake chain that spreads a large group over the workers
    // one wake-up at a time. Nobody asleep: nobody to wake (one going to sleep looks for work
    // once more first).
    // A group still in its hand-off grace counts too: the kick that put it there may have left
    // its wake-up to a worker woken a moment before (see WakeOneSleeper), and a worker that went
    // to sleep before the group came sleeps without a time limit. The worker woken here sleeps
    // out the grace with one and then takes the group, if its thread has not.
    SetLooking(false);
    if (m_WakeEvent->GetSleeperCount() == 0 || CountLookingWorkers() != 0)
        return;
    long untilReady = LONG_MAX;
    if (HasQueuedJobs() || !m_DeferredQueue->IsEmpty() || GetHandOffState(untilReady) != kHandOffEmpty)
        WakeOneSleeper();
}

void* JobQueue::WorkerLoop(void* argument)
{
    JobQueue* queue = static_cast<JobQueue*>(argument);
    const int index = queue->m_NextWorkerIndex.fetch_add(1, std::memory_order_relaxed);
    if (index < queue->m_WorkerCount)
    {
        t_WorkerQueue = queue;
        t_WorkerIndex = index;
    }
    queue->m_ActiveWorkers.fetch_add(1, std::memory_order_seq_cst);
    SpinBudget spin(kWorkerSpinNanoseconds, kPauseOnlySpinNanoseconds, kWorkerRoundPauses);
    // Looking for work, or just woken: either way, the work found passes the wake on.
    bool spinning = false;
    // The outside stack as this worker last saw it.
    OutsideLook outsideLook;
    for (;;)
    {
        // Read once, before looking: a worker that leaves when idle has then looked with the
        // quitting rules (groups in hand-off slots taken however young), and sees all the work
        // queued before the quit.
        const int quitMode = queue->m_QuitMode.load(std::memory_order_acquire);
        if (quitMode == kQuitImmediately)
            break;
        AtomicNode* job = queue->PopWorkerJob(outsideLook);
        AtomicNode* holder = job == nullptr ? queue->m_DeferredQueue->Dequeue() : nullptr;
        if (job == nullptr && holder == nullptr)
            holder = queue->TakeHandedOffGroup(quitMode != kQuitNone);
        if (job != nullptr || holder != nullptr)
        {
            // No longer counted as looking before the work runs, so schedulers wake others.
            if (spinning)
            {
                spinning = false;
                queue->StopSpinning();
            }
            spin.Reset();
            outsideLook.heldSince = 0;
            if (job != nullptr)
                queue->RunPoppedJob(job);
            else
                queue->StartDequeuedGroup(holder);
            continue;
        }
        // Out of work: what this worker kept goes on now.
        queue->FlushWorkerCache();
        if (quitMode == kQuitWhenIdle)
            break;
        // Keep looking for a while (only reading, so the owners of the containers are not
        // slowed down); while one worker looks, schedulers need not wake a sleeping one.
        if (!spinning)
        {
            spinning = true;
            queue->SetLooking(true);
        }
        if (spin.Spin())
        {
            const int ownIndex = queue->OwnStackIndex();
            const AtomicStack& own = queue->m_JobStacks[ownIndex];
            // While this worker holds back from the outside stack it looks again every round:
            // the jobs of a group kicked from outside, which it takes as soon as the outside
            // thread is seen not to work through them itself. (Not at once when jobs arrive
            // there: the thread that kicked them usually takes the first one a moment later,
            // and a look in between would take the line from it.)
            unsigned round = 0;
            while (own.IsEmpty() && outsideLook.heldSince == 0 && (++round % kWorkerRoundsPerFullLook != 0 || !queue->HasQueuedWork()) && queue->m_QuitMode.load(std::memory_order_relaxed) == kQuitNone && spin.Spin())
            {
            }
            continue;
        }
        // Then sleep until a scheduler wakes us. Stopping to look comes before the last look
        // for work: a scheduler that saw us looking did not wake anyone, and its work is
        // seen here.
        spinning = false;
        queue->SetLooking(false);
        spin.Reset();
        GetMemoryManager().ThreadGoingIdle();
        queue->m_ActiveWorkers.fetch_sub(1, std::memory_order_seq_cst);
        const uint32_t epoch = queue->m_WakeEvent->PrepareToSleep();
        long untilReady = LONG_MAX;
        const HandOffState handOff = queue->GetHandOffState(untilReady);
        if (handOff == kHandOffReady || queue->HasQueuedWork() || queue->m_QuitMode.load(std::memory_order_seq_cst) != kQuitNone)
            queue->m_WakeEvent->CancelSleep();
        else if (handOff == kHandOffTooYoung)
            queue->m_WakeEvent->SleepFor(epoch, untilReady); // nobody else may come for it
        else
            queue->m_WakeEvent->Sleep(epoch);
        queue->m_ActiveWorkers.fetch_add(1, std::memory_order_seq_cst);
        // Woken (or not gone to sleep after all): counted as looking again, so that the work
        // it finds wakes the next sleeper when there is more, and schedulers do not wake
        // another one for work this one is about to take.
        spinning = true;
        queue->SetLooking(true);
        // Looking now: kicks no longer need the wake-up that may have been on its way to us.
        queue->m_WakeSentAt.store(0, std::memory_order_relaxed);
    }
    if (spinning)
        queue->SetLooking(false);
    queue->FlushWorkerCache();
    queue->m_ActiveWorkers.fetch_sub(1, std::memory_order_seq_cst);
    t_WorkerQueue = nullptr;
    t_WorkerIndex = -1;
    return nullptr;
}

bool JobQueue::IsGroupDone(JobGroup* group, uint32_t version) const
{
    if (group == nullptr)
        return true;
    // Compared on the low 32 bits, like the fence itself, so that a group reused more than
    // 2^31 times still reads correctly.
    const uint32_t current = Version32(group->state.LoadVersion());
    return current != version - 1 && current != version - 2;
}

bool JobQueue::AddWaiter(JobGroup* group, uint32_t version, Semaphore* semaphore)
{
    AtomicTaggedList::Value state = group->state.Load();
    if (Version32(state.version) == version - 2)
    {
        StartGroup(group, JobNode::From(state.head), state.version, 1, false);
        state = group->state.Load();
    }
    if (Version32(state.version) != version - 1)
        return false;

    JobNode* node = AllocateJobNode();
    node->function = reinterpret_cast<void*>(&SignalWaiterJob);
    node->userData = semaphore;
    node->flags = 0;
    node->indexCount = 1;
    node->slowIndices = 0;
    node->hasDependency = 0;
    node->group = nullptr;
    if (group->state.PushIfVersion(node->AsAtomicNode(), node->AsAtomicNode(), state.version))
        return true;
    FreeJobNode(node);
    return false;
}

void JobQueue::WaitForGroup(JobGroup* group, uint32_t version)
{
    if (group == nullptr)
        return;
    // The version alone first (a plain read): the full cell is read with a locked exchange,
    // which would take the line from the threads finishing the group's jobs, and is needed
    // only to start a group that has not started.
    bool startedHere = false;
    if (Version32(group->state.LoadVersion()) == version - 2)
    {
        const AtomicTaggedList::Value state = group->state.Load();
        if (Version32(state.version) == version - 2)
        {
            const int started = StartGroup(group, JobNode::From(state.head), state.version, 1, true);
            if (started > 0)
                return;
            startedHere = started < 0;
        }
    }

    // Short rounds while only pausing: the group's last jobs usually end within them, and this
    // thread then goes on at once rather than up to 16 pauses later.
    SpinBudget spin(kWaiterSpinNanoseconds, kPauseOnlySpinNanoseconds, kWaiterRoundPauses);
    // Once a look found nothing, the other threads' stacks are looked at only every
    // few rounds: they are lines the workers running the group's last jobs are writing.
    const int own = OwnStackIndex();
    unsigned idleRounds = 0;
    // The group's records on top of this thread's stack are taken several at a time while they
    // are short: one pop for all of them and one count change for the group, where one each
    // (on lines the idle workers keep reading) cost this thread more than the records did.
    // Twice as many as it has run so far, so the clock is read once per take.
    // A group started here ran its first record here already (an idle worker hands the rest
    // out while that one runs long): two next.
    JobNode* const groupNodes = group->ownedNodes;
    int take = startedHere ? 2 : 1;
    int recordsRun = startedHere ? 1 : 0;
    long recordsStart = startedHere ? MonotonicNanoseconds() : 0;
    while (Version32(group->state.LoadVersion()) == version - 1)
    {
        if (take > 1)
        {
            AtomicNode* takenLast = nullptr;
            int taken = 0;
            if (AtomicNode* chain = m_JobStacks[own].PopUpToWithin(take, groupNodes, groupNodes + kMaxNodesKeptByGroup, takenLast, taken))
            {
                bool slow = false;
                if (ExecuteTakenRecords(JobNode::From(chain), JobNode::From(takenLast), taken, slow) != 0)
                    return;
                recordsRun += taken;
                take = slow ? 1 : NextRecordTake(recordsRun, recordsStart);
                spin.Reset();
                idleRounds = 0;
                continue;
            }
        }
        AtomicNode* popped = nullptr;
        if (idleRounds % kWaiterRoundsPerFullLook == 0)
            popped = PopJob();
        else if (!m_JobStacks[own].IsEmpty())
            popped = m_JobStacks[own].Pop();
        if (popped != nullptr)
        {
            JobNode* job = JobNode::From(popped);
            JobGroup* jobGroup = job->group;
            // A group of one job has no others to take: its wait reads no clock.
            const bool groupRecord = jobGroup == group && (job->flags & JobNode::kMultiJobGroup) != 0 && groupNodes != nullptr;
            if (groupRecord && recordsStart == 0)
                recordsStart = MonotonicNanoseconds();
            const int completed = ExecuteJob(job, 1);
            if (jobGroup == group && completed != 0)
                return;
            if (groupRecord)
                take = NextRecordTake(++recordsRun, recordsStart);
            spin.Reset();
            idleRounds = 0;
            continue;
        }
        ++idleRounds;
        // The group's last jobs are running elsewhere: they usually finish within the spin.
        if (spin.Spin())
            continue;
        if (Thread::CurrentThreadIsMainThread())
        {
            Semaphore* semaphore = GetWaitSemaphore();
            if (AddWaiter(group, version, semaphore))
                semaphore->WaitForSignal();
        }
        else
        {
            sched_yield();
        }
    }
}

JobFence JobQueue::ScheduleDependencies(JobFunc combine, void* userData, const JobFence* fences, int count)
{
    if (count <= 0)
    {
        // Nothing to wait for: the combine step, if any, runs as a job of its own.
        if (combine != nullptr)
            return CreateJobGroup(combine, userData, JobFence(), kJobPriorityStartNow);
        return JobFence();
    }

    JobGroup* group = AllocateGroup(count, JobFence());
    if (combine != nullptr)
    {
        group->combine = combine;
        group->combineUserData = userData;
        group->remaining.fetch_add(1, std::memory_order_relaxed);
    }
    group->dependencyCount = (uint32_t)count;
    group->dependencies = static_cast<JobFence*>(MallocWithLabel(sizeof(JobFence) * (size_t)count, alignof(JobFence), kMemTempJobAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    for (int i = 0; i < count; ++i)
        new (&group->dependencies[i]) JobFence(fences[i]);

    uint32_t index = 0;
    for (JobNode* node = JobNode::From(group->state.LoadHead()); node != nullptr; node = node->Next(), ++index)
    {
        node->function = reinterpret_cast<void*>(&NoOpDependencyJob);
        node->userData = group;
        node->flags = index | JobNode::kCallWithIndex | JobNode::kMultiJobGroup | JobNode::kDependencyFromArray;
        node->hasDependency = 1;
    }

    m_PendingJobs.fetch_add(count, std::memory_order_seq_cst);
    const AtomicTaggedList::Value state = group->state.Load();
    group->state.Store(nullptr, state.version + 1);
    const JobFence fence(group, Version32(state.version + 2));

    // Each job is linked behind its own fence; the links are read before a job is placed,
    // because placing it rewrites its link.
    JobNode* node = JobNode::From(state.head);
    for (int i = 0; i < count; ++i)
    {
        JobNode* next = node->Next();
        const JobFence& dependency = fences[i];
        if (IsRealDependency(dependency))
            AttachToDependency(dependency, node, node);
        else
            PushJobs(node, node);
        node = next;
    }

    WakeWorkers(count);
    return fence;
}
