#pragma once

// The parallel discrete solve: islands are packed into records until their estimated cost
// reaches a threshold; each record is solved by a chain of twelve tasks on its own batch
// dispatcher while the calling thread goes on searching.

#include "Modules/Physics2D/Solver/b2ContactSolver.h"
#include "Modules/Physics2D/Solver/b2WorldCallbacks.h"
#include "Modules/Physics2D/Solver/b2WorldParallel.h"
#include "Runtime/Jobs/JobBatchDispatcher.h"

class b2DiscreteIsland;
class b2ColouredIslandSolve;

class b2BatchTask
{
public:
    virtual JobFence Schedule(const JobFence& dependsOn) = 0;
    // Does the task's work at once on the current thread (the record's one job), in the order
    // and with the ranges its jobs would have had.
    virtual void RunInline() = 0;
    virtual ~b2BatchTask() {}

    // The task had work to do this step (jobs scheduled, or run inline).
    bool m_scheduled = false;

    JobBatchDispatcher* m_dispatcher = nullptr;
    JobFence m_fence;
    b2World* m_world = nullptr;
    b2DiscreteIsland* m_island = nullptr;
};

class b2BatchRangedTask : public b2BatchTask
{
public:
    // Returns dependsOn unchanged (the chain skips the task) when there are no items.
    JobFence Schedule(const JobFence& dependsOn) override;
    void RunInline() override;
    virtual int32 GetItemCount() const = 0;

    int32 m_itemsPerJob = 1;
    int32 m_jobCount = 0;
    BlockRange m_ranges[kb2MaxTaskRanges];

protected:
    virtual void RunRange(int32 begin, int32 end, int32 rangeIndex) = 0;

private:
    static void ExecuteRange(void* task, unsigned rangeIndex);
};

class b2BatchSingleTask : public b2BatchTask
{
public:
    JobFence Schedule(const JobFence& dependsOn) override;
    void RunInline() override;

protected:
    virtual bool ShouldRun() const { return true; }
    virtual void Run() = 0;

private:
    static void ExecuteJob(void* task);
};

#define B2_RANGED_BATCH_TASK(Name)                                               \
    class Name : public b2BatchRangedTask                                        \
    {                                                                            \
    public:                                                                      \
        int32 GetItemCount() const override;                                     \
                                                                                 \
    protected:                                                                   \
        void RunRange(int32 begin, int32 end, int32 rangeIndex) override;        \
    };

#define B2_SINGLE_BATCH_TASK(Name)                                               \
    class Name : public b2BatchSingleTask                                        \
    {                                                                            \
    protected:                                                                   \
        bool ShouldRun() const override;                                         \
        void Run() override;                                                     \
    };

B2_RANGED_BATCH_TASK(b2SolveDiscreteIslandVelocitiesTask)
B2_RANGED_BATCH_TASK(b2InitializeContactSolverTask)
B2_RANGED_BATCH_TASK(b2InitializeVelocityConstraintsTask)
B2_SINGLE_BATCH_TASK(b2WarmStartContactSolverTask)
B2_SINGLE_BATCH_TASK(b2InitializeVelocityJointConstraintsTask)
B2_SINGLE_BATCH_TASK(b2SolveVelocityConstraintsTask)
B2_RANGED_BATCH_TASK(b2StoreConstraintImpulsesTask)
B2_SINGLE_BATCH_TASK(b2SolveDiscreteIslandIntegratePosesTask)
B2_SINGLE_BATCH_TASK(b2SolvePositionConstraintsTask)
B2_RANGED_BATCH_TASK(b2SolveDiscreteIslandWritePosesTask)
B2_RANGED_BATCH_TASK(b2ReportPostSolveTask)
B2_RANGED_BATCH_TASK(b2SolveDiscreteIslandBodySleepTask)

#undef B2_RANGED_BATCH_TASK
#undef B2_SINGLE_BATCH_TASK

// Index preparation of a record, run before its chain.
class b2PrepareDiscreteIslandContactIndexTask : public b2RangedTask
{
public:
    b2PrepareDiscreteIslandContactIndexTask(b2World* world, b2DiscreteIsland* island);
    int32 GetItemCount() const override;
    b2DiscreteIsland* m_island;

protected:
    void RunRange(const BlockRange& range, int32 rangeIndex) override;
};

class b2PrepareDiscreteIslandJointIndexTask : public b2RangedTask
{
public:
    b2PrepareDiscreteIslandJointIndexTask(b2World* world, b2DiscreteIsland* island);
    int32 GetItemCount() const override;
    b2DiscreteIsland* m_island;

protected:
    void RunRange(const BlockRange& range, int32 rangeIndex) override;
};

class b2PrepareDiscreteIslandBodyIndexTask : public b2RangedTask
{
public:
    b2PrepareDiscreteIslandBodyIndexTask(b2World* world, b2DiscreteIsland* island);
    int32 GetItemCount() const override;
    b2DiscreteIsland* m_island;

protected:
    void RunRange(const BlockRange& range, int32 rangeIndex) override;
};

struct b2PostSolveEntry
{
    b2Contact* contact;
    b2ContactImpulse impulse;
};

class b2DiscreteIsland
{
public:
    b2DiscreteIsland(int32 bodyCount, int32 contactCount, int32 jointCount, b2Body** bodies, b2Contact** contacts, b2Joint** joints,
        b2Position* positions, b2Velocity* velocities, const b2TimeStep& step, b2World* world);
    ~b2DiscreteIsland();
    b2DiscreteIsland(const b2DiscreteIsland&) = delete;
    b2DiscreteIsland& operator=(const b2DiscreteIsland&) = delete;

    // Prepares the indices and hands the chain to the workers: with workers, as one job that
    // runs the twelve tasks in order (a record is the unit of parallel work; handing each task
    // to a worker of its own costs more than the task); without, as the chain of task jobs.
    // onCallingThread (with workers): the tasks run at once on this thread instead.
    void ScheduleTasks(bool onCallingThread = false);
    // On the calling thread once the chain is done: the sleep decisions of the ranges, then
    // the post-solve reports.
    void Finish(b2ContactListener* listener);

    // The record's one job: the chain's tasks in order. A record shared among two threads or
    // more (b2ColouredSolveThreads) runs its tasks from the contacts' set-up to the position
    // iterations as the coloured solve, with that many threads less one helper jobs.
    static void RunChainJob(void* record);
    void SolveColoured();
    b2ColouredIslandSolve* m_colouredSolve = nullptr;
    // Coloured: the island place of the contact at each place of m_contacts (the post-solve
    // entries are written at their island place); null otherwise.
    const int32* m_reportOrder = nullptr;
    int32 m_inlineTaskCount = 0;

    // Job work.
    void IntegrateVelocities(int32 begin, int32 end);
    void IntegratePositions();
    void SolvePositions();
    void WritePoses(int32 begin, int32 end);
    void GatherPostSolve(int32 begin, int32 end);
    void TestSleep(int32 begin, int32 end, int32 rangeIndex);

    // One block for the three constraint arrays.
    void* m_memory;
    const b2Vec2* m_gravity;
    bool m_positionSolved;
    b2Body** m_bodies;
    b2Contact** m_contacts;
    b2Joint** m_joints;
    b2SolverData m_solverData;
    b2ContactPositionConstraint* m_positionConstraints;
    b2ContactVelocityConstraint* m_velocityConstraints;
    b2PostSolveEntry* m_postSolveImpulses;
    // The position iterations' rotation table (an entry per body; null without contacts).
    b2BodyRotation* m_rotations;
    int32 m_bodyCount;
    int32 m_jointCount;
    int32 m_contactCount;
    b2World* m_world;
    JobBatchDispatcher m_dispatcher;
    JobFence m_dependency;
    b2ContactSolver m_contactSolver;
    // Ranges of the sleep task whose bodies fall asleep; applied by Finish on the calling
    // thread (the island search reads every body's flags while chains run).
    bool m_rangeFallsAsleep[kb2MaxTaskRanges];

    b2SolveDiscreteIslandVelocitiesTask m_velocitiesTask;
    b2InitializeContactSolverTask m_initializeContactsTask;
    b2InitializeVelocityConstraintsTask m_initializeVelocityTask;
    b2WarmStartContactSolverTask m_warmStartTask;
    b2InitializeVelocityJointConstraintsTask m_initializeJointsTask;
    b2SolveVelocityConstraintsTask m_solveVelocityTask;
    b2StoreConstraintImpulsesTask m_storeImpulsesTask;
    b2SolveDiscreteIslandIntegratePosesTask m_integratePosesTask;
    b2SolvePositionConstraintsTask m_solvePositionTask;
    b2SolveDiscreteIslandWritePosesTask m_writePosesTask;
    b2ReportPostSolveTask m_postSolveTask;
    b2SolveDiscreteIslandBodySleepTask m_sleepTask;

};
