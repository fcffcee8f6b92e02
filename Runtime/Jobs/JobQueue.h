#pragma once

#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Threading/AtomicNode.h"
#include "Runtime/Threading/AtomicTaggedList.h"

#include <atomic>
#include <cstddef>
#include <cstdint>

class AtomicQueue;
class AtomicStack;
class Semaphore;
class Thread;
class WakeEvent;

// One job: a link (first word, so that job nodes sit on AtomicStacks and in group chains),
// the function and its data, flags with the index, and the owning group. A for-each job covers
// indexCount indices from its index on (a range record); every other job covers one. A cache
// line each: the records of one group run on different threads.
struct alignas(64) JobNode
{
    enum : uint32_t
    {
        kIndexMask = 0x1FFFFFFFu,
        kCallWithIndex = 1u << 29,    // function is a JobForEachFunc called with the index
        kMultiJobGroup = 1u << 30,    // set on the jobs of multi-job groups (a waiting thread times only those)
        kDependencyFromArray = 1u << 31 // the dependency is entry "index" of the group's array
    };

    JobNode* next;
    void* function;
    void* userData;
    uint32_t flags;
    uint32_t indexCount;
    JobGroup* group;
    // Set on the part split off a range record whose indices were found slow.
    uint32_t slowIndices;
    // One of a group's own nodes (never on the free list; see JobGroup::ownedNodes).
    uint32_t ownedByGroup;
    // The job has a dependency to check before it runs (copied from the group when it is made,
    // so that a thread running a job without one does not read the group's first line, which
    // the thread that kicked the group has just written).
    uint32_t hasDependency;

    AtomicNode* AsAtomicNode() { return reinterpret_cast<AtomicNode*>(this); }
    static JobNode* From(AtomicNode* node) { return reinterpret_cast<JobNode*>(node); }
    JobNode* Next() const { return __atomic_load_n(&next, __ATOMIC_ACQUIRE); }
    void SetNext(JobNode* node) { __atomic_store_n(&next, node, __ATOMIC_RELAXED); }
};

// One scheduled unit of work: the jobs of one scheduling call, their dependency and an optional
// combine step. Its state cell holds, before the start, the group's own chain of job nodes and,
// after it, the chain of continuations (jobs of groups waiting for this one, and waiters).
// Versions: v when allocated, v + 1 once started, v + 2 when done.
struct alignas(64) JobGroup
{
    enum : uint32_t { kHolderReference = 0x80000000u };

    // The first cache line is what a waiting thread polls (the state's version) and what
    // starting the group reads; the count that every finishing job decrements has a line of its
    // own (below), so that the decrements do not take the waiter's line from it one by one.
    AtomicTaggedList state;
    JobNode* last;
    // Carries the group through the free list and the deferred queue (payload word 0 = group).
    AtomicNode* holder;
    JobFence dependency;
    // The job nodes this group keeps from one use to the next, one array made on its first use
    // with jobs: a group made again fills them without taking them off the shared free list one
    // by one, and without following links into cache lines that the threads that ran them
    // last hold (their addresses are known, so their misses overlap).
    JobNode* ownedNodes;
    // Job nodes given to the group when it was allocated: what a kick adds to the pending
    // count, even when a waiter has already run some of them.
    uint32_t jobCount;
    uint8_t kickPriority;

    // Jobs not finished (+1 for a combine step); bit 31: a holder reference is outstanding
    // (the deferred queue or a batch still refers to the group). The combine step, which the
    // finishing jobs read just before they decrement, shares its line.
    alignas(64) std::atomic<uint32_t> remaining;
    JobFunc combine;
    void* combineUserData;
    JobFence* dependencies; // label 2, one entry per job of a ScheduleDependencies group
    uint32_t dependencyCount;

    JobGroup() : last(nullptr), holder(nullptr), ownedNodes(nullptr), jobCount(0), kickPriority(0), remaining(0), combine(nullptr), combineUserData(nullptr), dependencies(nullptr), dependencyCount(0) {}
};

static_assert(sizeof(JobGroup) == 128, "a job group is two cache lines");
static_assert(offsetof(JobGroup, remaining) == 64 && offsetof(JobGroup, state) == 0, "the count of jobs left is on another line than the state");

// A pool of worker threads running jobs from lock-free job stacks (LIFO), one per worker and one
// for every other thread, and starting groups handed over through a lock-free deferred queue
// (FIFO). Every thread pushes the jobs it makes ready on its own stack: a thread outside the
// workers on the outside stack, which it works through itself while it waits. Each thread takes
// from its own stack first, then steals from the other workers' stacks, so that the workers of
// one group do not all contend for one stack's top. A worker looks at the outside stack last, and
// while it keeps changing (the outside thread is taking its jobs one after another, so they are
// short) holds back from it: a group of short jobs then runs where it was made, without its
// lines going to other cores and back. Once it stays the same for a moment (the outside thread
// is busy with one of them, so they are long) the worker hands all of them out over the workers'
// stacks, each record of a group to the same worker every time, and wakes sleeping workers for them.
// A for-each group is one range record of indices per job stack at most (one per index when it
// has no more); a thread running a record whose indices are slow splits it while a worker is
// idle. A thread's last single-job group handed over first waits a few microseconds in that
// thread's hand-off slot, so that the thread, when it waits for the group next, runs it itself
// rather than waiting for a worker that took it first. Waiting threads run jobs themselves and
// spin a little while the group's last jobs run elsewhere; after that only the main thread
// sleeps, on a semaphore signalled by the group's completion. Idle workers look for work for a
// while (their own stack often, the rest every few rounds), then sleep on one wake event. A scheduler wakes one sleeper, and only when nobody is looking; a
// worker that finds work (woken or looking) while more is queued and nobody else looks wakes the
// next one, a chain that reaches every worker when the work is large enough to need them.
class JobQueue
{
public:
    enum QuitMode
    {
        kQuitNone = 0,
        kQuitImmediately = 1, // workers leave at their next check
        kQuitWhenIdle = 2     // workers leave once they find nothing to do
    };

    JobQueue(int workerCount, uint64_t tempAllocatorSize, int processorBase, int flags, const char* queueName, const char* threadName);
    ~JobQueue();

    JobQueue(const JobQueue&) = delete;
    JobQueue& operator=(const JobQueue&) = delete;

    void SetThreadPriority(int level);
    void Shutdown(int mode);

    // Group creation; the caller fills each job node's function, data and flags.
    JobGroup* AllocateGroup(int jobCount, const JobFence& dependency);
    JobGroup* CreateForEachGroup(JobForEachFunc function, void* userData, int count, JobFunc combine, const JobFence& dependency);
    JobFence CreateJobGroup(JobFunc function, void* userData, const JobFence& dependency, int priority);
    JobFence CreateJobGroup(JobForEachFunc function, void* userData, int count, JobFunc combine, const JobFence& dependency, int priority);
    // Starts the group (priority 1) or hands it over to a worker (other values).
    JobFence KickGroup(JobGroup* group, int priority);

    // Held groups of a batch: nothing runs until KickGroupChain hands the chain over.
    JobGroup* CreateDeferredJob(JobFunc function, void* userData, const JobFence& dependency);
    JobGroup* CreateDeferredForEach(JobForEachFunc function, void* userData, int count, JobFunc combine, const JobFence& dependency);
    // Groups chained through their holders (first .. last). Those without a dependency to wait
    // for start at once, their jobs on the calling thread's stack in one push; the others go to
    // the deferred queue in their order.
    void KickGroupChain(JobGroup* first, JobGroup* last);

    // A fence that completes when all the given fences have (and the combine step has run).
    JobFence ScheduleDependencies(JobFunc combine, void* userData, const JobFence* fences, int count);

    void WaitForGroup(JobGroup* group, uint32_t version);
    bool IsGroupDone(JobGroup* group, uint32_t version) const;

    // Worker side.
    static void* WorkerLoop(void* queue);
    bool ExecuteOneJob();
    bool StartQueuedGroup();
    // Runs one job; 1 when it completed its group, else 0.
    int ExecuteJob(JobNode* node, uint32_t decrement);

    int GetWorkerCount() const { return m_WorkerCount; }
    JobFence GetSentinelFence() const { return JobFence(m_Sentinel, m_SentinelVersion); }
    // Not empty and not the sentinel: a dependency that must be waited for.
    bool IsRealDependency(const JobFence& fence) const { return fence.group != nullptr && fence.group != m_Sentinel; }
    const char* GetQueueName() const { return m_QueueName; }
    const char* GetThreadName() const { return m_ThreadName; }
    int GetFlags() const { return m_Flags; }
    Thread* GetWorkerThread(int index) const;
    int GetQuitMode() const { return m_QuitMode.load(std::memory_order_acquire); }
    int GetPendingJobCount() const;
    int GetActiveWorkerCount() const { return m_ActiveWorkers.load(std::memory_order_acquire); }

    // Groups and job nodes ever allocated from the heap by any queue (they are recycled, so in
    // steady state these stop growing).
    static uint64_t GetAllocatedGroupCount();
    static uint64_t GetAllocatedJobNodeCount();
    // Range records split in two while they ran (a worker was looking for work).
    uint32_t GetRangeSplitCount() const { return m_RangeSplits.load(std::memory_order_relaxed); }
    // How many range records a for-each over count indices is made of on this queue: one per
    // index up to one per job stack, so that a group costs a few nodes however many indices it
    // has, while a group of no more jobs than threads still has one for each thread.
    int GetRangeRecordCount(int count) const;

    // How long a single-job group handed over stays in its thread's hand-off slot before an
    // idle worker may take it (see KickGroup).
    void SetHandOffGraceNanoseconds(long nanoseconds);
    long GetHandOffGraceNanoseconds() const { return m_HandOffGrace.load(std::memory_order_relaxed); }

private:
    struct HandOffSlot;
    struct LookingFlag;
    enum HandOffState { kHandOffEmpty, kHandOffReady, kHandOffTooYoung };

    // The same, given the state the group was made with (it was never seen by another thread).
    JobGroup* AllocateGroup(int jobCount, const JobFence& dependency, AtomicTaggedList::Value& state);
    JobGroup* CreateForEachGroup(JobForEachFunc function, void* userData, int count, JobFunc combine, const JobFence& dependency, AtomicTaggedList::Value& state);
    JobFence KickGroup(JobGroup* group, AtomicTaggedList::Value state, int priority);
    int StartGroup(JobGroup* group, JobNode* head, uint64_t version, uint32_t decrement, bool runInline, bool wakeForRest = false);
    // Wakes sleeping workers, together, for the records of a group a worker has just started
    // and left on its own stack.
    void WakeForStartedRecords(const JobGroup* group);
    void AttachToDependency(JobFence dependency, JobNode* first, JobNode* last);
    void EnsureDependencyDone(const JobFence& dependency);
    bool AddWaiter(JobGroup* group, uint32_t version, Semaphore* semaphore);
    void PushJobs(JobNode* first, JobNode* last);
    // The calling thread's stack: its worker index on this queue, else the outside stack.
    int OwnStackIndex() const;
    // A job from the calling thread's own stack, the outside stack, or another worker's.
    AtomicNode* PopJob();
    AtomicNode* StealJob(int own);
    // What a worker saw of the outside stack at its previous look: its modification count,
    // when that last changed, and since when the worker holds back from it (0: it does not).
    struct OutsideLook
    {
        uint64_t seen = ~(uint64_t)0;
        long changedAt = 0;
        long heldSince = 0;
        // The modification count when the worker began to hold back.
        uint64_t seenAtHold = 0;
    };
    // A worker looking for work: its own stack, the other workers', then the outside stack.
    // While the outside stack keeps changing (the outside thread that kicked its jobs works
    // through them itself) the worker holds back from it. Once the stack has stayed the same
    // for kOutsideQuietNanoseconds (the outside thread is busy with a long job), or after
    // kOutsideHoldNanoseconds unless it has kept changing every kOutsideShortTakeNanoseconds on
    // average (jobs shorter than a hand-out; up to kOutsideShortHoldNanoseconds), the worker
    // hands all of its jobs out over the workers' stacks.
    AtomicNode* PopWorkerJob(OutsideLook& look);
    // The worker whose stack a job handed out from the outside stack goes to: the same one for
    // the same record of a group every time.
    int AffinityWorker(const JobNode* job, unsigned& spare) const;
    // Splits the range record the calling thread runs (indices index to end left): the upper
    // half goes on the calling thread's stack, for idle threads to take, with the records the
    // thread holds from the same take (handedOut: how many jobs went there). Returns the new end.
    uint32_t SplitRunningRecord(JobNode* job, uint32_t index, uint32_t end, int& handedOut);
    // A worker is looking for work or asleep (not running a job).
    bool HasIdleWorker() const;
    bool HasQueuedJobs() const;
    // Hands on the job nodes a worker of this queue kept.
    void FlushWorkerCache();
    void WakeWorkers(int count);
    // Wakes one sleeping worker unless one was woken a moment ago and has not started looking.
    void WakeOneSleeper();
    bool HasQueuedWork() const;
    // Whether a hand-off slot holds a group a worker may take now (any group once the queue
    // quits); for kHandOffTooYoung, untilReady is lowered to when the first one may be taken.
    HandOffState GetHandOffState(long& untilReady) const;
    AtomicNode* TakeHandedOffGroup(bool anyAge);
    // The holder the calling thread's slot held before a newer group took its place.
    void ReleaseDisplacedHolder(AtomicNode* holder);
    void FlushOwnHandOffSlot();
    // Gives a holder back at shut-down: the group's jobs will not run now (if it had not started).
    void GiveBackHolderAtShutdown(AtomicNode* holder);
    void RunPoppedJob(AtomicNode* popped);
    // The parts of ExecuteJob: the job's function (after its dependency); the count of jobs run
    // outside the workers or by this worker; the group's count, and its completion when that
    // was the last (1, else 0).
    uint32_t RunJobFunction(JobNode* node);
    void CountJobsRun(uint32_t units);
    int FinishJobs(JobGroup* group, uint32_t decrement);
    // Runs count records of one group that the calling thread took off its stack together,
    // first to last (the last one's link is stale), and counts them done in one step. When one
    // of them splits itself (its indices are slow), the ones not run yet go on the stack with its
    // split-off half, for idle workers, and slow is set. Returns 1 when they completed the group.
    int ExecuteTakenRecords(JobNode* first, JobNode* last, int count, bool& slow);
    void StartDequeuedGroup(AtomicNode* holder);
    void StopSpinning();
    // The calling worker starts or stops looking for work (its own flag, on its own line).
    void SetLooking(bool looking);
    int CountLookingWorkers() const;
    void DropHolderReference(JobGroup* group);

    // m_WorkerCount + 1 stacks: worker i's is entry i, the outside threads' is the last.
    AtomicStack* m_JobStacks;
    int m_JobStackCount;
    AtomicQueue* m_DeferredQueue;
    JobGroup* m_Sentinel;
    uint32_t m_SentinelVersion;
    int m_WorkerCount;
    Thread* m_Workers;
    WakeEvent* m_WakeEvent;
    // One per thread (threads share them beyond their count); null without workers.
    HandOffSlot* m_HandOffSlots;
    // One per worker: set while it looks for work (not running a job, not asleep). Flags of
    // their own rather than one count: every worker sets and clears its flag for every job it
    // finds, and those writes then do not wait for each other.
    LookingFlag* m_Looking;
    std::atomic<long> m_HandOffGrace;
    std::atomic<int32_t> m_QuitMode;
    int m_Flags;
    const char* m_QueueName;
    const char* m_ThreadName;
    // The fields above are read by every looking worker all the time; the counters below are
    // written by every kick and every job run outside the workers (workers count theirs on their
    // own lines), or by workers changing state: each group on a cache line of its own, so that
    // those writes do not pull the lines away from the readers.
    alignas(64) std::atomic<int32_t> m_PendingJobs;
    std::atomic<uint32_t> m_RangeSplits;
    alignas(64) std::atomic<int32_t> m_ActiveWorkers;
    // Hands each worker its index as it starts.
    std::atomic<int32_t> m_NextWorkerIndex;
    // When a kick (or the wake chain) last woke a sleeping worker; 0 once a woken worker looks.
    std::atomic<long> m_WakeSentAt;
    char m_PadAfterCounters[64 - 2 * sizeof(std::atomic<int32_t>) - sizeof(std::atomic<long>)];
};

// The free lists of groups (holders) and job nodes that every queue shares. Created before the
// first queue (CreateJobSystem, or the first queue constructed) and destroyed after the last.
void CreateJobFreeLists();
void DestroyJobFreeLists();
bool JobFreeListsExist();

// The semaphore a main thread sleeps on in WaitForGroup is created on first use and kept in
// thread-local storage; this frees the calling thread's one (job system teardown).
void ReleaseJobWaitSemaphoreOfCurrentThread();
