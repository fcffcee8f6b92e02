#pragma once

// The job-parallel step: tasks that split a phase's items into at most 16 ranges, run one job
// per range and then apply, on the calling thread and in a fixed order, whatever the jobs may
// not do themselves (contacts made or destroyed, bodies woken, listener calls, proxy moves).

#include "Modules/Physics2D/PhysicsJobOptions2D.h"
#include "Modules/Physics2D/Solver/b2Settings.h"
#include "Modules/Physics2D/Solver/b2BroadPhase.h"
#include "Modules/Physics2D/Solver/b2Math.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Jobs/JobScheduling.h"

class b2World;
class b2Body;
class b2Contact;
class b2ContactManager;
class b2Island;
struct b2FixtureProxy;

// Per-job lists and job scratch: the temporary job label.
inline constexpr MemLabelId kb2JobMemLabel = kMemTempJobAlloc;
enum { kb2MaxTaskRanges = 16 };
// With workers, a phase of fewer items than this many jobs' worth runs its ranges on the calling
// thread (the hand-over to the workers and back would cost more than it saves).
enum { kb2MinJobsForWorkers = 8 };
// The same for the narrow phase, whose items cost some twenty times a flag clear's: two jobs'
// worth of contacts (200 at the default 100 a job, about 12 us of work) pay for the hand-over.
enum { kb2MinCollideJobsForWorkers = 2 };

// Worker count the ranges are cut for; -1 reads the job system's, any other value replaces it
// (tests run the no-worker split on a job system that has one).
inline int32 b2_jobWorkerCountOverride = -1;
int32 b2GetJobWorkerCount();

// Cuts itemCount items into ranges for workerCount workers: one range without workers, else
// min(2 x workers + 2, ceil(items / perJob), 16) jobs of ceil(items / jobs) items. Returns the
// number of ranges used (0 for no items).
int32 b2SplitTaskRanges(BlockRange* ranges, int32 itemCount, int32 itemsPerJob, int32 workerCount);

class b2Task
{
public:
    virtual void Execute() = 0;

protected:
    ~b2Task() = default;
};

class b2RangedTask : public b2Task
{
public:
    // Splits, schedules, waits and merges; nothing at all for no items.
    void Execute() override;
    virtual int32 GetItemCount() const = 0;

    // Splits and schedules without waiting (tasks started together).
    void Start();
    // Waits for the jobs started by Start; the merge is the caller's.
    void Wait();
    // The same ranges run one after the other on the calling thread, then the merge.
    void RunHere();
    virtual void Merge() {}

    static void ExecuteRange(void* task, unsigned rangeIndex);

    JobFence m_fence;
    b2World* m_world;
    int32 m_itemsPerJob;
    int32 m_jobCount;
    // Jobs' worth of items below which Start runs the ranges here (kb2MinJobsForWorkers).
    int32 m_minJobsForWorkers;
    BlockRange m_ranges[kb2MaxTaskRanges];

protected:
    b2RangedTask(b2World* world, int32 itemsPerJob);
    ~b2RangedTask() = default;
    virtual void RunRange(const BlockRange& range, int32 rangeIndex) = 0;
};

class b2ClearBodyForcesTask : public b2RangedTask
{
public:
    b2ClearBodyForcesTask(b2World* world, b2Body** bodies, int32 count);
    int32 GetItemCount() const override { return m_count; }

    b2Body** m_bodies;
    int32 m_count;

protected:
    void RunRange(const BlockRange& range, int32 rangeIndex) override;
};

class b2ClearFlagsTask : public b2RangedTask
{
public:
    int32 GetItemCount() const override { return m_count; }

    void** m_items;
    int32 m_count;

protected:
    b2ClearFlagsTask(b2World* world, void** items, int32 count, int32 itemsPerJob);
};

class b2ClearBodyIslandFlagsTask : public b2ClearFlagsTask
{
public:
    b2ClearBodyIslandFlagsTask(b2World* world, b2Body** bodies, int32 count);

protected:
    void RunRange(const BlockRange& range, int32 rangeIndex) override;
};

class b2ClearContactIslandFlagsTask : public b2ClearFlagsTask
{
public:
    b2ClearContactIslandFlagsTask(b2World* world, b2Contact** contacts, int32 count);

protected:
    void RunRange(const BlockRange& range, int32 rangeIndex) override;
};

class b2ClearContinuousFlagsTask : public b2ClearFlagsTask
{
public:
    using b2ClearFlagsTask::b2ClearFlagsTask;
};

class b2ClearContinuousBodyIslandFlagsTask : public b2ClearContinuousFlagsTask
{
public:
    b2ClearContinuousBodyIslandFlagsTask(b2World* world, b2Body** bodies, int32 count);

protected:
    void RunRange(const BlockRange& range, int32 rangeIndex) override;
};

class b2ClearContinuousContactIslandFlagsTask : public b2ClearContinuousFlagsTask
{
public:
    b2ClearContinuousContactIslandFlagsTask(b2World* world, b2Contact** contacts, int32 count);

protected:
    void RunRange(const BlockRange& range, int32 rangeIndex) override;
};

struct b2ProxyMove
{
    b2FixtureProxy* proxy;
    b2Vec2 displacement;
};

// Fixture boxes of solved bodies; proxies whose box left the fat box are moved in the merge.
class b2SynchronizeFixturesTask : public b2RangedTask
{
public:
    b2SynchronizeFixturesTask(b2World* world, b2Body** bodies, int32 count);
    int32 GetItemCount() const override { return m_count; }
    void Merge() override;

    b2Body** m_bodies;
    int32 m_count;
    dynamic_array<b2ProxyMove> m_moves[kb2MaxTaskRanges];
    b2ContactManager* m_contactManager;

protected:
    b2SynchronizeFixturesTask(b2World* world, b2Body** bodies, int32 count, int32 itemsPerJob);
    void RunRange(const BlockRange& range, int32 rangeIndex) override;
    // Fills the job's list from one body's fixtures.
    void CollectMoves(b2Body* body, dynamic_array<b2ProxyMove>& moves);
};

// The same for a solved time-of-impact island: also takes the bodies' island bits.
class b2SynchronizeContinuousFixturesTask : public b2SynchronizeFixturesTask
{
public:
    b2SynchronizeContinuousFixturesTask(b2World* world, b2Body** bodies, int32 count);
    void Merge() override;

protected:
    void RunRange(const BlockRange& range, int32 rangeIndex) override;
};

// Narrow phase of one contact array; effects outside the contact are recorded in its deferred
// bits and applied in the merge.
class b2ContactsCollideTask : public b2RangedTask
{
public:
    enum
    {
        e_deferDestroy = 0x10000,
        e_deferWake = 0x20000,
        e_deferBegin = 0x40000,
        e_deferPreSolve = 0x80000,
        e_deferEnd = 0x100000,
        e_deferMask = 0x1F0000
    };

    b2ContactsCollideTask(b2World* world, dynamic_array<b2Contact*>* contacts);
    int32 GetItemCount() const override { return m_count; }
    void Merge() override;

    b2ContactManager* m_contactManager;
    dynamic_array<b2Contact*>* m_array;
    b2Contact** m_contacts;
    int32 m_count;
    dynamic_array<b2Contact*> m_deferred[kb2MaxTaskRanges];

protected:
    void RunRange(const BlockRange& range, int32 rangeIndex) override;
    // Puts the contacts to destroy at the end of the array in the order the one-thread pass
    // would leave the others in, so that the merge's removals keep the survivors' order.
    void OrderDestroyedLast();
};

struct b2NewPair
{
    b2FixtureProxy* proxyA;
    b2FixtureProxy* proxyB;
};

class b2FindNewContactsTask : public b2RangedTask
{
public:
    explicit b2FindNewContactsTask(b2World* world);
    int32 GetItemCount() const override;
    void Merge() override;

    b2ContactManager* m_contactManager;
    dynamic_array<b2Pair> m_pairs[kb2MaxTaskRanges];
    dynamic_array<b2NewPair> m_newPairs[kb2MaxTaskRanges];

protected:
    void RunRange(const BlockRange& range, int32 rangeIndex) override;
};

class b2UpdateTriggerContactsTask : public b2RangedTask
{
public:
    b2UpdateTriggerContactsTask(b2World* world, dynamic_array<b2Contact*>* contacts);
    int32 GetItemCount() const override { return m_count; }
    void Merge() override;

    b2ContactManager* m_contactManager;
    b2Contact** m_contacts;
    int32 m_count;
    dynamic_array<b2Contact*> m_updates[kb2MaxTaskRanges];

protected:
    void RunRange(const BlockRange& range, int32 rangeIndex) override;
};

// The earliest time of impact among the continuous contacts.
class b2FindMinimumContactTask : public b2RangedTask
{
public:
    explicit b2FindMinimumContactTask(b2World* world);
    ~b2FindMinimumContactTask();
    int32 GetItemCount() const override { return m_count; }
    // Advances the sweeps the searches need, on the calling thread and in array order, and
    // keeps each contact's pair of sweeps for its job.
    void PrepareSweeps();
    // True when there is no further event (and the step is complete).
    bool Reduce();

    struct SweepPair
    {
        b2Sweep sweepA;
        b2Sweep sweepB;
        float alpha0;
        int32 state; // 0 skip, 1 cached, 2 search
    };

    b2Contact** m_contacts;
    int32 m_count;
    SweepPair* m_sweeps;
    b2Contact* m_bestContact[kb2MaxTaskRanges];
    float m_bestAlpha[kb2MaxTaskRanges];
    b2Contact* m_minContact;
    float m_minAlpha;

protected:
    void RunRange(const BlockRange& range, int32 rangeIndex) override;
};

// Position integration of a large time-of-impact island.
class b2SolveContinuousIslandIntegrationPositionsTask : public b2RangedTask
{
public:
    b2SolveContinuousIslandIntegrationPositionsTask(b2World* world, b2Island* island, float dt);
    int32 GetItemCount() const override;

    b2Island* m_island;
    float m_dt;

protected:
    void RunRange(const BlockRange& range, int32 rangeIndex) override;
};

// Applies per-job proxy moves to the broad phase: in job order, or ascending by proxy id.
void b2ParallelSortAndApplyMoves(b2ContactManager* manager, dynamic_array<b2ProxyMove>* lists, int32 jobCount, bool sort);
