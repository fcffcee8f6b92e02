/*
 * Searches the graph of bodies, contacts and joints for islands, packs them into records by
 * estimated cost, and solves each record as a chain of tasks while the search for the next one
 * goes on. Within a record, data flows from the bodies into flat position and velocity arrays,
 * through the contact and joint solvers, and back to the bodies, so the chain's order is fixed.
 * With job workers the whole chain is one job that calls its tasks inline; without them each task
 * is scheduled behind the fence of the one before. A static body may sit in several records at
 * once, so the chains only read it. When all records are done, the calling thread puts bodies to
 * sleep, calls the listener and frees the records in the order they were made.
 */
#include "Modules/Physics2D/Solver/b2DiscreteIsland.h"

#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2ColouredIsland.h"
#include "Modules/Physics2D/Solver/b2Contact.h"
#include "Modules/Physics2D/Solver/b2Island.h"
#include "Modules/Physics2D/Solver/b2Joint.h"
#include "Modules/Physics2D/Solver/b2World.h"

#include <new>

// Returns the fence the next task of the chain must wait on. With no items that is the incoming
// fence itself, so an empty task drops out without breaking the chain, and m_scheduled is left
// untouched.
JobFence b2BatchRangedTask::Schedule(const JobFence& dependsOn)
{
    const int32 count = GetItemCount();
    if (count < 1)
        return dependsOn;
    m_fence.Clear();
    m_scheduled = true;
    // The ranges live in the task and are read by the jobs through the task pointer, so the task
    // must outlive its fence and must not be split again before then.
    m_jobCount = b2SplitTaskRanges(m_ranges, count, m_itemsPerJob, b2GetJobWorkerCount());
    m_dispatcher->ScheduleJobForEach(m_fence, &b2BatchRangedTask::ExecuteRange, this, m_jobCount, nullptr, dependsOn);
    return m_fence;
}

// Makes the same split as Schedule although one thread runs it all: work that records a result per
// range, such as the sleep test, then finds the same range indices and m_jobCount either way.
void b2BatchRangedTask::RunInline()
{
    const int32 count = GetItemCount();
    if (count < 1)
        return;
    m_scheduled = true;
    m_jobCount = b2SplitTaskRanges(m_ranges, count, m_itemsPerJob, b2GetJobWorkerCount());
    for (int32 r = 0; r < m_jobCount; ++r)
        ExecuteRange(this, (unsigned)r);
}

void b2BatchRangedTask::ExecuteRange(void* task, unsigned rangeIndex)
{
    b2BatchRangedTask* self = static_cast<b2BatchRangedTask*>(task);
    const BlockRange& range = self->m_ranges[rangeIndex];
    // Turns a start and a size into a half-open interval: a range that starts at 64 with size 32
    // becomes RunRange(64, 96, rangeIndex).
    self->RunRange((int32)range.startIndex, (int32)(range.startIndex + range.rangeSize), (int32)rangeIndex);
}

// The counterpart for work that cannot be cut into ranges. ShouldRun plays the part of the item
// count: when it says no, the incoming fence is passed on unchanged.
JobFence b2BatchSingleTask::Schedule(const JobFence& dependsOn)
{
    if (!ShouldRun())
        return dependsOn;
    m_fence.Clear();
    m_scheduled = true;
    m_dispatcher->ScheduleJob(m_fence, &b2BatchSingleTask::ExecuteJob, this, dependsOn);
    return m_fence;
}

void b2BatchSingleTask::RunInline()
{
    if (!ShouldRun())
        return;
    m_scheduled = true;
    Run();
}

void b2BatchSingleTask::ExecuteJob(void* task)
{
    static_cast<b2BatchSingleTask*>(task)->Run();
}

// ---- the chain ----

int32 b2SolveDiscreteIslandVelocitiesTask::GetItemCount() const { return m_island->m_bodyCount; }
// Ranged tasks like this one write only the entries of their own items, which is what lets their
// ranges run at the same time.
void b2SolveDiscreteIslandVelocitiesTask::RunRange(int32 begin, int32 end, int32) { m_island->IntegrateVelocities(begin, end); }

int32 b2InitializeContactSolverTask::GetItemCount() const { return m_island->m_contactCount; }
void b2InitializeContactSolverTask::RunRange(int32 begin, int32 end, int32) { m_island->m_contactSolver.InitializeConstraints(begin, end); }

int32 b2InitializeVelocityConstraintsTask::GetItemCount() const { return m_island->m_contactCount; }
void b2InitializeVelocityConstraintsTask::RunRange(int32 begin, int32 end, int32) { m_island->m_contactSolver.InitializeVelocityConstraints(begin, end); }

// The warm start adds impulses to the velocities of bodies that several contacts may share, so it
// is a single task rather than a ranged one.
bool b2WarmStartContactSolverTask::ShouldRun() const { return m_island->m_solverData.step.warmStarting && m_island->m_contactCount > 0; }
void b2WarmStartContactSolverTask::Run() { m_island->m_contactSolver.WarmStart(); }

bool b2InitializeVelocityJointConstraintsTask::ShouldRun() const { return true; }
void b2InitializeVelocityJointConstraintsTask::Run()
{
    // Runs in order on one thread: joints may share bodies, and setting up a joint can change the
    // shared velocities when it applies its warm-start impulse.
    for (int32 i = 0; i < m_island->m_jointCount; ++i)
        m_island->m_joints[i]->InitVelocityConstraints(m_island->m_solverData);
}

bool b2SolveVelocityConstraintsTask::ShouldRun() const { return true; }
// Sequential impulses: each constraint works on the velocities left by the one before it, so the
// result depends on the order. Joints go first in an iteration, which gives the contacts the last
// word against penetration.
void b2SolveVelocityConstraintsTask::Run()
{
    b2DiscreteIsland* island = m_island;
    for (int32 it = 0; it < island->m_solverData.step.velocityIterations; ++it)
    {
        for (int32 j = 0; j < island->m_jointCount; ++j)
            island->m_joints[j]->SolveVelocityConstraints(island->m_solverData);
        island->m_contactSolver.SolveVelocityConstraints();
    }
}

int32 b2StoreConstraintImpulsesTask::GetItemCount() const { return m_island->m_contactCount; }
// Keeps the accumulated impulses with the contacts, where the next step's warm start can pick them
// up. It has to follow the last velocity iteration.
void b2StoreConstraintImpulsesTask::RunRange(int32 begin, int32 end, int32) { m_island->m_contactSolver.StoreImpulses(begin, end); }

bool b2SolveDiscreteIslandIntegratePosesTask::ShouldRun() const { return m_island->m_bodyCount > 0; }
void b2SolveDiscreteIslandIntegratePosesTask::Run() { m_island->IntegratePositions(); }

bool b2SolvePositionConstraintsTask::ShouldRun() const { return true; }
void b2SolvePositionConstraintsTask::Run() { m_island->SolvePositions(); }

int32 b2SolveDiscreteIslandWritePosesTask::GetItemCount() const { return m_island->m_bodyCount; }
void b2SolveDiscreteIslandWritePosesTask::RunRange(int32 begin, int32 end, int32) { m_island->WritePoses(begin, end); }

int32 b2ReportPostSolveTask::GetItemCount() const { return m_island->m_contactCount; }
void b2ReportPostSolveTask::RunRange(int32 begin, int32 end, int32) { m_island->GatherPostSolve(begin, end); }

int32 b2SolveDiscreteIslandBodySleepTask::GetItemCount() const { return m_island->m_bodyCount; }
void b2SolveDiscreteIslandBodySleepTask::RunRange(int32 begin, int32 end, int32 rangeIndex) { m_island->TestSleep(begin, end, rangeIndex); }

// ---- index preparation ----

b2PrepareDiscreteIslandContactIndexTask::b2PrepareDiscreteIslandContactIndexTask(b2World* world, b2DiscreteIsland* island)
    : b2RangedTask(world, b2_jobOptions.m_ClearFlagsPerJob), m_island(island) {}
int32 b2PrepareDiscreteIslandContactIndexTask::GetItemCount() const { return m_island->m_contactCount; }
// Copies the bodies' indices into the contacts while they still hold this record's values. A
// static body gets a different index in each record, so the contact needs its own copy before the
// search moves on.
void b2PrepareDiscreteIslandContactIndexTask::RunRange(const BlockRange& range, int32)
{
    for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
    {
        b2Contact* c = m_island->m_contacts[i];
        c->m_islandIndexA = c->m_fixtureA->m_body->m_islandIndex;
        c->m_islandIndexB = c->m_fixtureB->m_body->m_islandIndex;
    }
}

b2PrepareDiscreteIslandJointIndexTask::b2PrepareDiscreteIslandJointIndexTask(b2World* world, b2DiscreteIsland* island)
    : b2RangedTask(world, b2_jobOptions.m_ClearFlagsPerJob), m_island(island) {}
int32 b2PrepareDiscreteIslandJointIndexTask::GetItemCount() const { return m_island->m_jointCount; }
// Does for joints what the contact task does for contacts, and is bound by the same rule: it must
// finish before the body indices are reset.
void b2PrepareDiscreteIslandJointIndexTask::RunRange(const BlockRange& range, int32)
{
    for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
    {
        b2Joint* j = m_island->m_joints[i];
        j->m_islandIndexA = j->m_bodyA->m_islandIndex;
        j->m_islandIndexB = j->m_bodyB->m_islandIndex;
    }
}

b2PrepareDiscreteIslandBodyIndexTask::b2PrepareDiscreteIslandBodyIndexTask(b2World* world, b2DiscreteIsland* island)
    : b2RangedTask(world, b2_jobOptions.m_ClearFlagsPerJob), m_island(island) {}
int32 b2PrepareDiscreteIslandBodyIndexTask::GetItemCount() const { return m_island->m_bodyCount; }
// Resets the indices to -1, the mark of a body not held by the record being filled. It may run
// only after the contact and joint copies are complete, and before the search continues, which
// tests static bodies for this value.
void b2PrepareDiscreteIslandBodyIndexTask::RunRange(const BlockRange& range, int32)
{
    for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        m_island->m_bodies[i]->m_islandIndex = -1;
}

// ---- the record ----

namespace
{
// The island's one block: the position constraints, the velocity constraints, then the post-solve
// entries, which hold a pointer and so start on their own alignment (the two constraint arrays
// are floats and integers, of any multiple of 4 bytes).
size_t b2DiscreteIslandPostSolveOffset(int32 contactCount)
{
    const size_t constraints = (size_t)contactCount * (sizeof(b2ContactPositionConstraint) + sizeof(b2ContactVelocityConstraint));
    // Rounds up to the next multiple of the alignment, which must be a power of two. With an
    // alignment of 8, 20 bytes of constraints give (20 + 7) & ~7 = 24.
    return (constraints + alignof(b2PostSolveEntry) - 1) & ~(alignof(b2PostSolveEntry) - 1);
}

// The rotation table starts on a 16-byte boundary after the last post-solve entry: an end at byte
// 100 gives (100 + 15) & ~15 = 112.
size_t b2DiscreteIslandRotationOffset(int32 contactCount)
{
    return (b2DiscreteIslandPostSolveOffset(contactCount) + (size_t)contactCount * sizeof(b2PostSolveEntry) + 15) & ~(size_t)15;
}

// The constraints, the post-solve entries and the position iterations' rotation table.
size_t b2DiscreteIslandBlockSize(int32 contactCount, int32 bodyCount)
{
    return b2DiscreteIslandRotationOffset(contactCount) + b2ContactSolver::RotationTableBytes(bodyCount);
}

// Returned by value and used as a temporary in the record's constructor, so it is gone once the
// solver is constructed; the solver must copy what it needs and not keep the pointer. The
// allocator is null because the record supplies the constraint arrays itself.
b2ContactSolverDef b2DiscreteIslandSolverDef(const b2TimeStep& step, b2Contact** contacts, int32 count, b2Position* positions, b2Velocity* velocities)
{
    b2ContactSolverDef def;
    def.step = step;
    def.contacts = contacts;
    def.count = count;
    def.positions = positions;
    def.velocities = velocities;
    def.allocator = nullptr;
    return def;
}

// The tasks are members of the record, so the pointers bound here stay good as long as the record
// is not moved.
template<class Task>
void b2DiscreteIslandBindTask(Task& task, b2DiscreteIsland* island, b2World* world)
{
    task.m_dispatcher = &island->m_dispatcher;
    task.m_world = world;
    task.m_island = island;
}
}

// Carves all per-contact storage and the rotation table out of one block. Without contacts there
// is no block, and all four pointers are null, including the rotations. Members are initialised in
// the order of their declaration, so m_memory has to be declared before the pointers derived from
// it. The body, contact, joint, position and velocity arrays belong to the caller and must outlive
// the chain.
b2DiscreteIsland::b2DiscreteIsland(int32 bodyCount, int32 contactCount, int32 jointCount, b2Body** bodies, b2Contact** contacts, b2Joint** joints,
    b2Position* positions, b2Velocity* velocities, const b2TimeStep& step, b2World* world)
    : m_memory(contactCount > 0 ? b2Alloc((int32)b2DiscreteIslandBlockSize(contactCount, bodyCount), kb2JobMemLabel) : nullptr)
    , m_gravity(&world->m_gravity)
    , m_positionSolved(false)
    , m_bodies(bodies)
    , m_contacts(contacts)
    , m_joints(joints)
    , m_positionConstraints((b2ContactPositionConstraint*)m_memory)
    , m_velocityConstraints(m_memory ? (b2ContactVelocityConstraint*)(m_positionConstraints + contactCount) : nullptr)
    , m_postSolveImpulses(m_memory ? (b2PostSolveEntry*)((char*)m_memory + b2DiscreteIslandPostSolveOffset(contactCount)) : nullptr)
    , m_rotations(m_memory && bodyCount > 0 ? (b2BodyRotation*)((char*)m_memory + b2DiscreteIslandRotationOffset(contactCount)) : nullptr)
    , m_bodyCount(bodyCount)
    , m_jointCount(jointCount)
    , m_contactCount(contactCount)
    , m_world(world)
    , m_dispatcher(0, JobBatchDispatcher::kNeverKick)
    , m_contactSolver(&static_cast<const b2ContactSolverDef&>(b2DiscreteIslandSolverDef(step, contacts, contactCount, positions, velocities)), m_positionConstraints, m_velocityConstraints)
{
    m_solverData.step = step;
    m_solverData.positions = positions;
    m_solverData.velocities = velocities;
    // Filled by the velocities task before the constraints are set up.
    m_contactSolver.AdoptRotationTable(m_rotations);
    // Finish reads these flags for the ranges of the sleep task, so they start out as "stay
    // awake".
    for (int32 i = 0; i < kb2MaxTaskRanges; ++i)
        m_rangeFallsAsleep[i] = false;

    b2DiscreteIslandBindTask(m_velocitiesTask, this, world);
    b2DiscreteIslandBindTask(m_initializeContactsTask, this, world);
    b2DiscreteIslandBindTask(m_initializeVelocityTask, this, world);
    b2DiscreteIslandBindTask(m_warmStartTask, this, world);
    b2DiscreteIslandBindTask(m_initializeJointsTask, this, world);
    b2DiscreteIslandBindTask(m_solveVelocityTask, this, world);
    b2DiscreteIslandBindTask(m_storeImpulsesTask, this, world);
    b2DiscreteIslandBindTask(m_integratePosesTask, this, world);
    b2DiscreteIslandBindTask(m_solvePositionTask, this, world);
    b2DiscreteIslandBindTask(m_writePosesTask, this, world);
    b2DiscreteIslandBindTask(m_postSolveTask, this, world);
    b2DiscreteIslandBindTask(m_sleepTask, this, world);
    // Only ranged tasks get a batch size, by bodies or by contacts according to what their
    // GetItemCount counts.
    m_velocitiesTask.m_itemsPerJob = b2_jobOptions.m_IslandSolverBodiesPerJob;
    m_writePosesTask.m_itemsPerJob = b2_jobOptions.m_IslandSolverBodiesPerJob;
    m_sleepTask.m_itemsPerJob = b2_jobOptions.m_IslandSolverBodiesPerJob;
    m_initializeContactsTask.m_itemsPerJob = b2_jobOptions.m_IslandSolverContactsPerJob;
    m_initializeVelocityTask.m_itemsPerJob = b2_jobOptions.m_IslandSolverContactsPerJob;
    m_storeImpulsesTask.m_itemsPerJob = b2_jobOptions.m_IslandSolverContactsPerJob;
    m_postSolveTask.m_itemsPerJob = b2_jobOptions.m_IslandSolverContactsPerJob;
}

b2DiscreteIsland::~b2DiscreteIsland()
{
    // Jobs reach into this record through raw pointers, so the chain must have ended before
    // anything is released.
    SyncFence(m_dependency);
    if (m_colouredSolve != nullptr)
    {
        // Built with placement new in RunChainJob, hence the explicit destructor call before its
        // memory is freed.
        m_colouredSolve->~b2ColouredIslandSolve();
        b2Free(m_colouredSolve, kb2JobMemLabel);
    }
    if (m_memory != nullptr)
        b2Free(m_memory, kb2JobMemLabel);
}

// Starts the solve and may return before it is done; m_dependency then holds the fence to wait on.
// The index preparation is always complete on return, because the search reuses the static bodies'
// m_islandIndex for the next record. With onCallingThread and workers present, the whole chain has
// run by the time this returns.
void b2DiscreteIsland::ScheduleTasks(bool onCallingThread)
{
    b2PrepareDiscreteIslandContactIndexTask contactIndex(m_world, this);
    b2PrepareDiscreteIslandJointIndexTask jointIndex(m_world, this);
    b2PrepareDiscreteIslandBodyIndexTask bodyIndex(m_world, this);
    if (b2GetJobWorkerCount() > 0)
    {
        // A few index writes per item: cheaper here than handed to workers and waited for.
        contactIndex.RunHere();
        jointIndex.RunHere();
        bodyIndex.RunHere();
    }
    else
    {
        // Both tasks only read the body indices and write to different objects, so they may
        // overlap. The body task overwrites those indices and so starts after both waits.
        contactIndex.Start();
        jointIndex.Start();
        contactIndex.Wait();
        jointIndex.Wait();
        bodyIndex.Execute();
    }

    b2BatchTask* chain[] = {&m_velocitiesTask, &m_initializeContactsTask, &m_initializeVelocityTask, &m_warmStartTask, &m_initializeJointsTask,
        &m_solveVelocityTask, &m_storeImpulsesTask, &m_integratePosesTask, &m_solvePositionTask, &m_writePosesTask, &m_postSolveTask, &m_sleepTask};
    // The sleep test is the last entry, so a world that does not allow sleep simply leaves it off
    // the end: 11 tasks instead of 12.
    const int32 taskCount = m_world->m_allowSleep ? 12 : 11;
    if (b2GetJobWorkerCount() > 0)
    {
        // RunChainJob takes its task count from here, so it is set before the job can start.
        m_inlineTaskCount = taskCount;
        if (onCallingThread)
        {
            RunChainJob(this);
            return;
        }
        // Copied first because m_dependency is both the fence to wait on and the one that receives
        // the new job.
        const JobFence dependsOn = m_dependency;
        m_dispatcher.ScheduleJob(m_dependency, &b2DiscreteIsland::RunChainJob, this, dependsOn);
        m_dispatcher.KickJobs();
        return;
    }
    JobFence dependency = m_dependency;
    for (int32 i = 0; i < taskCount; ++i)
    {
        dependency = chain[i]->Schedule(dependency);
        // Each task waits on the one before it, so the fence kept at the end stands for the whole
        // chain.
        m_dependency = dependency;
    }
    m_dispatcher.KickJobs();
}

// Runs the chain on one thread, a worker or the caller. The array must list the tasks in the same
// order as the one in ScheduleTasks, since both the task count and the coloured path's restart
// index refer to positions in it.
void b2DiscreteIsland::RunChainJob(void* record)
{
    b2DiscreteIsland* self = static_cast<b2DiscreteIsland*>(record);
    b2BatchTask* chain[] = {&self->m_velocitiesTask, &self->m_initializeContactsTask, &self->m_initializeVelocityTask, &self->m_warmStartTask,
        &self->m_initializeJointsTask, &self->m_solveVelocityTask, &self->m_storeImpulsesTask, &self->m_integratePosesTask,
        &self->m_solvePositionTask, &self->m_writePosesTask, &self->m_postSolveTask, &self->m_sleepTask};
    int32 first = 0;
    const int32 threads = b2ColouredSolveThreads(self->m_contactCount, self->m_jointCount);
    if (threads > 1)
    {
        // The helpers asked for first (they join once the stages are out); the velocities; the
        // contacts coloured; then their set-up in colour order and the warm start to the
        // position iterations as stages.
        void* memory = b2Alloc((int32)sizeof(b2ColouredIslandSolve), kb2JobMemLabel);
        self->m_colouredSolve = new (memory) b2ColouredIslandSolve(self);
        self->m_colouredSolve->StartHelpers(threads - 1);
        chain[0]->RunInline();
        self->m_colouredSolve->Colour();
        self->SolveColoured();
        // The velocities (entry 0) ran above, and the coloured stages stand in for entries 1 to 8,
        // so the loop resumes at entry 9, writing the poses. With a task count of 11 it then runs
        // entries 9 and 10.
        first = 9;
    }
    for (int32 i = first; i < self->m_inlineTaskCount; ++i)
        chain[i]->RunInline();
}

// The coloured stages bypass the tasks' own Schedule and RunInline, so the m_scheduled flags are
// set here by the same conditions those would have used. A change to a task's ShouldRun or
// GetItemCount has to be repeated here.
void b2DiscreteIsland::SolveColoured()
{
    m_colouredSolve->Run();
    m_initializeContactsTask.m_scheduled = m_contactCount > 0;
    m_initializeVelocityTask.m_scheduled = m_contactCount > 0;
    m_warmStartTask.m_scheduled = m_solverData.step.warmStarting && m_contactCount > 0;
    m_initializeJointsTask.m_scheduled = true;
    m_solveVelocityTask.m_scheduled = true;
    m_storeImpulsesTask.m_scheduled = m_contactCount > 0;
    m_integratePosesTask.m_scheduled = m_bodyCount > 0;
    m_solvePositionTask.m_scheduled = true;
}

// Loads the solver's arrays from the bodies and applies forces, gravity and damping to the dynamic
// ones. Static and kinematic bodies get entries too, with their velocity unchanged, because
// constraints look up both of their bodies by index.
void b2DiscreteIsland::IntegrateVelocities(int32 begin, int32 end)
{
    const float h = m_solverData.step.dt;
    const b2Vec2 gravity = *m_gravity;
    for (int32 i = begin; i < end; ++i)
    {
        b2Body* b = m_bodies[i];
        b2Vec2 v = b->m_linearVelocity;
        float w = b->m_angularVelocity;
        m_solverData.positions[i].c = b->m_sweep.c;
        m_solverData.positions[i].a = b->m_sweep.a;
        // A static body may sit in several records at once: jobs only read it.
        if (b->m_type != b2_staticBody)
        {
            // Keeps the pose at the start of the step, since WritePoses later replaces c and a
            // with the solved one.
            b->m_sweep.c0 = b->m_sweep.c;
            b->m_sweep.a0 = b->m_sweep.a;
        }
        if (b->m_type == b2_dynamicBody)
        {
            v += h * (b->m_gravityScale * gravity + b->m_invMass * b->m_force);
            w += h * b->m_invI * b->m_torque;
            // Damping divides by 1 + h * d rather than multiplying by 1 - h * d, so however large
            // the damping, the velocity shrinks towards zero and cannot change sign. With h = 0.02
            // and d = 5 the factor is 1 / 1.1, about 0.91.
            v *= 1.0f / (1.0f + h * b->m_linearDamping);
            w *= 1.0f / (1.0f + h * b->m_angularDamping);
        }
        m_solverData.velocities[i].v = v;
        m_solverData.velocities[i].w = w;
        // The rotation the velocity constraints' set-up reads.
        if (m_rotations != nullptr)
        {
            // The angle is stored beside its sine and cosine so that a later reader can tell
            // whether the rotation is still current.
            m_rotations[i].angle = b->m_sweep.a;
            m_rotations[i].q.Set(b->m_sweep.a);
        }
    }
}

// Moves every body by its solved velocity. It comes after the last velocity iteration, and the
// position iterations then correct the overlap that remains.
void b2DiscreteIsland::IntegratePositions()
{
    const float h = m_solverData.step.dt;
    for (int32 i = 0; i < m_bodyCount; ++i)
        b2IslandIntegratePosition(m_solverData.positions[i], m_solverData.velocities[i], h);
}

void b2DiscreteIsland::SolvePositions()
{
    // Stays false when the iterations run out, or when there are none; TestSleep then lets no
    // range of this record fall asleep.
    m_positionSolved = false;
    // The angles have changed since the velocities task filled the table, so it is filled again
    // from the integrated positions.
    if (m_rotations != nullptr && m_solverData.step.positionIterations > 0)
        m_contactSolver.UseRotationTable(m_rotations, m_bodyCount);
    for (int32 it = 0; it < m_solverData.step.positionIterations; ++it)
    {
        const bool contactsOkay = m_contactSolver.SolvePositionConstraints();
        bool jointsOkay = true;
        for (int32 j = 0; j < m_jointCount; ++j)
        {
            // The call stands apart from the && below so that every joint is solved in every
            // iteration, even after an earlier one has reported an error that is too large.
            const bool jointOkay = m_joints[j]->SolvePositionConstraints(m_solverData);
            jointsOkay = jointsOkay && jointOkay;
        }
        // Both verdicts must come from the same iteration, because solving the joints can move
        // bodies that the contacts had just settled.
        if (contactsOkay && jointsOkay)
        {
            m_positionSolved = true;
            break;
        }
    }
    m_contactSolver.ClearRotationTable();
}

// Copies the solved state back to the bodies. Static bodies are skipped because chains of other
// records may be reading them.
void b2DiscreteIsland::WritePoses(int32 begin, int32 end)
{
    for (int32 i = begin; i < end; ++i)
    {
        b2Body* body = m_bodies[i];
        if (body->m_type == b2_staticBody)
            continue;
        body->m_sweep.c = m_solverData.positions[i].c;
        body->m_sweep.a = m_solverData.positions[i].a;
        body->m_linearVelocity = m_solverData.velocities[i].v;
        body->m_angularVelocity = m_solverData.velocities[i].w;
        // Derives the body's transform from the sweep, so it must follow the two assignments to c
        // and a.
        body->SynchronizeTransform();
    }
}

// Copies the impulses out of the velocity constraints for the listener, which Finish calls later
// on the calling thread.
void b2DiscreteIsland::GatherPostSolve(int32 begin, int32 end)
{
    for (int32 i = begin; i < end; ++i)
    {
        const b2ContactVelocityConstraint* vc = m_velocityConstraints + i;
        // With a report order set, contact i goes to slot m_reportOrder[i], so the listener hears
        // the contacts in slot order and not in solving order. The mapping must be a permutation:
        // ranges may write at the same time, and Finish reads every slot.
        b2PostSolveEntry& entry = m_postSolveImpulses[m_reportOrder != nullptr ? m_reportOrder[i] : i];
        entry.contact = m_contacts[i];
        entry.impulse.count = vc->pointCount;
        for (int32 j = 0; j < b2_maxManifoldPoints; ++j)
        {
            // Slots beyond the point count are zeroed, so a listener that reads the whole array
            // finds no leftovers. With one point, slot 0 gets its impulse and the rest get 0.
            entry.impulse.normalImpulses[j] = j < vc->pointCount ? vc->points[j].normalImpulse : 0.0f;
            entry.impulse.tangentImpulses[j] = j < vc->pointCount ? vc->points[j].tangentImpulse : 0.0f;
        }
    }
}

// Advances the sleep timers and gives one verdict for the range. It reads the velocities from the
// bodies, so it must run after WritePoses.
void b2DiscreteIsland::TestSleep(int32 begin, int32 end, int32 rangeIndex)
{
    const float h = m_solverData.step.dt;
    const float linTolSqr = b2_linearSleepTolerance * b2_linearSleepTolerance;
    const float angTolSqr = b2_angularSleepTolerance * b2_angularSleepTolerance;
    // Starts at the largest value so that the minimum is set by the first body that counts. A
    // range of static bodies alone keeps it and may pass the test, which changes nothing, as
    // Finish skips static bodies.
    float minSleepTime = b2_maxFloat;
    for (int32 i = begin; i < end; ++i)
    {
        b2Body* b = m_bodies[i];
        if (b->m_type == b2_staticBody)
            continue;
        if ((b->m_flags & b2Body::e_autoSleepFlag) == 0 || b->m_angularVelocity * b->m_angularVelocity > angTolSqr
            || b2Dot(b->m_linearVelocity, b->m_linearVelocity) > linTolSqr)
        {
            // One body that moves too fast, or may not sleep, pulls the minimum to zero and keeps
            // the whole range awake.
            b->m_sleepTime = 0.0f;
            minSleepTime = 0.0f;
        }
        else
        {
            b->m_sleepTime += h;
            minSleepTime = b2Min(minSleepTime, b->m_sleepTime);
        }
    }
    // The slowest timer decides: with timers of 0.7 and 0.2 seconds the range is judged by 0.2.
    // Each range writes only its own flag, so no lock is needed.
    m_rangeFallsAsleep[rangeIndex] = minSleepTime >= b2_timeToSleep && m_positionSolved;
}

// The part that must not run in jobs: changing the bodies' awake state and calling user code. The
// caller must have synced the record's fence first.
void b2DiscreteIsland::Finish(b2ContactListener* listener)
{
    if (m_world->m_allowSleep)
    {
        for (int32 r = 0; r < m_sleepTask.m_jobCount; ++r)
        {
            if (!m_rangeFallsAsleep[r])
                continue;
            const BlockRange& range = m_sleepTask.m_ranges[r];
            for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
            {
                if (m_bodies[i]->m_type != b2_staticBody)
                    m_bodies[i]->SetAwake(false);
            }
        }
    }
    if (listener != nullptr)
    {
        // Without contacts the entries pointer is null, but the loop then does not run.
        for (int32 i = 0; i < m_contactCount; ++i)
            listener->PostSolve(m_postSolveImpulses[i].contact, &m_postSolveImpulses[i].impulse);
    }
}

// ---- the solve ----

void b2World::SolveParallel(const b2TimeStep& step)
{
    ClearIslandFlagsParallel();
    m_islandCount = 0;
    m_recordBodyCount = 0;
    m_colouredRecordCount = 0;

    const int32 contactCapacity = m_contactManager.GetContactCount();
    // A non-static body is listed once, but a static one once in each record that reaches it.
    // Every such listing is brought in by a contact or a joint, and each of those is taken only
    // once, which gives the bound: 10 bodies, 12 contacts and 3 joints need at most 25 entries.
    const int32 bodyCapacity = m_bodyCount + contactCapacity + m_jointCount;
    // The stack allocator wants its blocks back in reverse order, so the Free calls further down
    // mirror this sequence, and a new array needs its Free in the matching place.
    b2Body** bodies = (b2Body**)m_stackAllocator.Allocate(bodyCapacity * (int32)sizeof(b2Body*));
    b2Contact** contacts = (b2Contact**)m_stackAllocator.Allocate(contactCapacity * (int32)sizeof(b2Contact*));
    b2Joint** joints = (b2Joint**)m_stackAllocator.Allocate(m_jointCount * (int32)sizeof(b2Joint*));
    b2Position* positions = (b2Position*)m_stackAllocator.Allocate(bodyCapacity * (int32)sizeof(b2Position));
    b2Velocity* velocities = (b2Velocity*)m_stackAllocator.Allocate(bodyCapacity * (int32)sizeof(b2Velocity));
    // A body is marked when it is pushed and stays marked until the search ends, so it is on the
    // stack at most once and m_bodyCount entries are enough.
    b2Body** stack = (b2Body**)m_stackAllocator.Allocate(m_bodyCount * (int32)sizeof(b2Body*));
    dynamic_array<b2DiscreteIsland*> records(kb2JobMemLabel);

    const PhysicsJobOptions2D& options = b2_jobOptions;
    int32 first = 0, firstContact = 0, firstJoint = 0;
    int32 bodyCount = 0, contactCount = 0, jointCount = 0;
    int32 recordFirstStatic = 0;
    // Static bodies met by the record being filled (their island bits are taken after each search).
    dynamic_array<b2Body*> recordStatics(kb2JobMemLabel);
    dynamic_array<b2Body*> sharedStatics(kb2JobMemLabel);

    // Turns the islands gathered so far into a record over its own slices of the arrays and starts
    // it. Moving the first indices past those slices matters: the chain may already be running,
    // and the search must not write to its entries again.
    auto closeRecord = [&](bool last) {
        void* memory = b2Alloc((int32)sizeof(b2DiscreteIsland), kb2JobMemLabel);
        b2DiscreteIsland* record = new (memory) b2DiscreteIsland(bodyCount, contactCount, jointCount, bodies + first, contacts + firstContact,
            joints + firstJoint, positions + first, velocities + first, step, this);
        // The search is over with the last record: the calling thread solves it rather than wait.
        record->ScheduleTasks(last);
        records.push_back(record);
        ++m_islandCount;
        m_recordBodyCount += bodyCount;
        first += bodyCount;
        firstContact += contactCount;
        firstJoint += jointCount;
        bodyCount = contactCount = jointCount = 0;
        recordStatics.clear();
        recordFirstStatic = 0;
    };

    for (size_t seedIndex = 0; seedIndex < m_bodies.size(); ++seedIndex)
    {
        b2Body* seed = m_bodies[seedIndex];
        // A seed needs bits 0x20 and 0x02 set and bit 0x01 clear: flags of 0x32 pass, flags of
        // 0x23 do not.
        if ((seed->m_flags & 0x23) != 0x22)
            continue;

        int32 stackCount = 0;
        stack[stackCount++] = seed;
        seed->m_flags |= b2Body::e_islandFlag;

        while (stackCount > 0)
        {
            // Taking the newest entry makes this a depth-first search; it ends when everything
            // linked to the seed, without passing through a static body, is in the record.
            b2Body* b = stack[--stackCount];
            if (b->m_type == b2_staticBody)
            {
                // Held by an earlier search of this record; its island mark, set again by this
                // search's push, must still be taken when the search ends.
                if (b->m_islandIndex != -1)
                {
                    recordStatics.push_back(b);
                    continue;
                }
                // Indices count from the start of the record, not of the shared array: with first
                // = 40 and bodyCount = 3 the body goes to bodies[43] but gets index 3, matching
                // the slices passed to the record.
                b->m_islandIndex = bodyCount;
                bodies[first + bodyCount++] = b;
                recordStatics.push_back(b);
                // Put to sleep in the merge: chains of earlier records may be reading it.
                sharedStatics.push_back(b);
                // The search does not go on through a static body. Otherwise everything that rests
                // on the same ground would become one island.
                continue;
            }
            b->m_islandIndex = bodyCount;
            bodies[first + bodyCount++] = b;
            // Whatever an awake seed can reach has to be simulated with it, so sleeping bodies on
            // the way are woken.
            b->SetAwake(true);

            for (b2ContactEdge* ce = b->m_contactList; ce; ce = ce->next)
            {
                b2Contact* contact = ce->contact;
                if ((contact->m_flags & 0x07) != 0x06)
                    continue;
                // Sensors report overlaps but give no collision response, so they neither need
                // solving nor join islands.
                if (contact->m_fixtureA->m_isSensor || contact->m_fixtureB->m_isSensor)
                    continue;
                // With no dynamic body on either side there is nothing an impulse could move.
                if (contact->m_fixtureA->m_body->m_type != b2_dynamicBody && contact->m_fixtureB->m_body->m_type != b2_dynamicBody)
                    continue;
                // Marked as soon as it is taken, since the same contact also hangs in the other
                // body's list and would be met again from there.
                contact->m_flags |= b2Contact::e_islandFlag;
                contacts[firstContact + contactCount++] = contact;
                b2Body* other = ce->other;
                // A body already marked is not pushed again, but the contact stays in the record:
                // this is how loops in the graph keep all their contacts.
                if (other->m_flags & b2Body::e_islandFlag)
                    continue;
                stack[stackCount++] = other;
                other->m_flags |= b2Body::e_islandFlag;
            }

            for (b2JointEdge* je = b->m_jointList; je; je = je->next)
            {
                if (je->joint->m_islandFlag)
                    continue;
                b2Body* other = je->other;
                // A joint to an inactive body is left out and left unmarked, as that body gets no
                // entry in the arrays.
                if (!other->IsActive())
                    continue;
                je->joint->m_islandFlag = true;
                joints[firstJoint + jointCount++] = je->joint;
                if (other->m_flags & b2Body::e_islandFlag)
                    continue;
                stack[stackCount++] = other;
                other->m_flags |= b2Body::e_islandFlag;
            }
        }

        // Later searches of this record may reach the same static bodies again.
        for (size_t i = (size_t)recordFirstStatic; i < recordStatics.size(); ++i)
            recordStatics[i]->m_flags &= ~b2Body::e_islandFlag;
        // Moves past this search's entries so that the next search clears only the marks it set
        // itself.
        recordFirstStatic = (int32)recordStatics.size();

        // Small islands are gathered until their estimated cost makes a job worthwhile. With
        // scales of 1, 10 and 10, for example, 20 bodies, 30 contacts and 2 joints cost 20 + 300 +
        // 20 = 340. The casts make the products 64-bit, so large counts do not overflow. The test
        // comes after a complete search, so an island is never split between records.
        const int64_t cost = (int64_t)bodyCount * options.m_IslandSolverBodyCostScale + (int64_t)contactCount * options.m_IslandSolverContactCostScale
            + (int64_t)jointCount * options.m_IslandSolverJointCostScale;
        if (cost >= options.m_IslandSolverCostThreshold)
            closeRecord(false);
    }
    // Islands that did not reach the threshold form the last record. If the last island found did
    // reach it, nothing is left over and this is skipped.
    if (bodyCount > 0)
        closeRecord(true);

    // Only the search used the stack, so it goes before the wait; the arrays below it are in use
    // by the chains until every fence is synced.
    m_stackAllocator.Free(stack);
    for (size_t i = 0; i < records.size(); ++i)
        SyncFence(records[i]->m_dependency);
    m_stackAllocator.Free(velocities);
    m_stackAllocator.Free(positions);
    m_stackAllocator.Free(joints);
    m_stackAllocator.Free(contacts);

    // Safe from the chains only now that all fences are synced. A static body held by several
    // records is listed once for each.
    for (size_t i = 0; i < sharedStatics.size(); ++i)
        sharedStatics[i]->SetAwake(false);

    for (size_t i = 0; i < records.size(); ++i)
    {
        b2DiscreteIsland* record = records[i];
        if (record->m_colouredSolve != nullptr)
            ++m_colouredRecordCount;
        // Going through the records in creation order makes the order of the listener calls
        // independent of which chain finished first.
        record->Finish(m_contactManager.m_contactListener);
        record->~b2DiscreteIsland();
        b2Free(record, kb2JobMemLabel);
    }
    // Kept longer than the other arrays because Finish reads the bodies of the ranges it puts to
    // sleep.
    m_stackAllocator.Free(bodies);

    // The fixtures follow the poses the chains have written, and new contacts are then looked for
    // at those places, so these two calls come last and in this order.
    SynchronizeFixturesParallel();
    FindNewContactsParallel();
}
