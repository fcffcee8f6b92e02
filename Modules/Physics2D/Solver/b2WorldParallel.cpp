/*
 * Runs the phases of a physics step as ranges of array items spread over worker jobs: clearing
 * flags and forces, synchronizing fixtures, updating contacts, finding new pairs and searching for
 * impacts. Each task splits its items, works on a range at a time, and where results touch shared
 * state it gathers them per range and applies them in Merge on the calling thread. Broad-phase
 * moves, contact creation and destruction, waking and listener calls therefore stay out of the
 * ranges. Start must be followed by Wait before Merge or before the task is destroyed. The
 * continuous phase repeats search, event and resynchronization until no early impact is left.
 */
#include "Modules/Physics2D/Solver/b2WorldParallel.h"

#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2Contact.h"
#include "Modules/Physics2D/Solver/b2ContactManager.h"
#include "Modules/Physics2D/Solver/b2Fixture.h"
#include "Modules/Physics2D/Solver/b2Island.h"
#include "Modules/Physics2D/Solver/b2Joint.h"
#include "Modules/Physics2D/Solver/b2Shape.h"
#include "Modules/Physics2D/Solver/b2TimeOfImpact.h"
#include "Modules/Physics2D/Solver/b2World.h"
#include "Runtime/Jobs/JobSystem.h"

#include <algorithm>

// An override of zero or more replaces the job system's count, so 0 selects the path without
// workers. A negative override means that none is set.
int32 b2GetJobWorkerCount()
{
    return b2_jobWorkerCountOverride >= 0 ? b2_jobWorkerCountOverride : GetJobWorkerCount();
}

// Fills ranges with contiguous slices that cover all items without gaps and returns how many were
// filled. For 5 items, 1 per job and 1 worker, jobs is min(4, 5) = 4, per is 2 and used is 3,
// giving slices of 2, 2 and 1. The array must have room for kb2MaxTaskRanges entries. An item
// count of zero or less returns 0 and writes nothing.
int32 b2SplitTaskRanges(BlockRange* ranges, int32 itemCount, int32 itemsPerJob, int32 workerCount)
{
    if (itemCount <= 0)
        return 0;
    int64_t jobs = 1;
    if (workerCount > 0)
    {
        const int64_t perJob = itemsPerJob > 0 ? itemsPerJob : 1;
        // Having more ranges than threads lets a thread that finishes early take another one. The
        // rounded-up division below then keeps ranges from getting too small: 100 items at 32 per
        // job allow at most 4.
        jobs = 2 * (int64_t)workerCount + 2;
        jobs = std::min<int64_t>(jobs, ((int64_t)itemCount + perJob - 1) / perJob);
        jobs = std::min<int64_t>(jobs, kb2MaxTaskRanges);
    }
    const int64_t per = ((int64_t)itemCount + jobs - 1) / jobs;
    // Rounding per up can cover the items with fewer slices than jobs, so the count is worked out
    // again. With 5 items and 4 jobs a fourth slice would start at item 6, past the end.
    const int64_t used = ((int64_t)itemCount + per - 1) / per;
    for (int64_t i = 0; i < used; ++i)
    {
        ranges[i].startIndex = (size_t)(i * per);
        ranges[i].rangeSize = (size_t)per;
        ranges[i].numRanges = (size_t)used;
    }
    // The last slice holds what is left, 5 - 2 * 2 = 1 in the example, and is never empty because
    // used was rounded up from the item count.
    ranges[used - 1].rangeSize = (size_t)(itemCount - (used - 1) * per);
    return (int32)used;
}

b2RangedTask::b2RangedTask(b2World* world, int32 itemsPerJob)
    : m_world(world)
    , m_itemsPerJob(itemsPerJob)
    , m_jobCount(0)
    , m_minJobsForWorkers(kb2MinJobsForWorkers)
{
}

void b2RangedTask::Start()
{
    // Reset first, so that a Merge after a Start without items visits no list left over from an
    // earlier run.
    m_jobCount = 0;
    const int32 count = GetItemCount();
    if (count <= 0)
        return;
    const int32 workers = b2GetJobWorkerCount();
    m_jobCount = b2SplitTaskRanges(m_ranges, count, m_itemsPerJob, workers);
    // Without workers the split is a single range. It still goes through the job system under the
    // fence, so its results count as ready only after Wait.
    if (workers <= 0)
    {
        ScheduleJobForEach(m_fence, &b2RangedTask::ExecuteRange, this, m_jobCount, nullptr, kJobPriorityStartNow);
        return;
    }
    // Waking workers and waiting for them costs more than a phase of a few jobs' worth of items:
    // those ranges run here, one after the other (the same ranges, so the same merge).
    if ((int64_t)count < (int64_t)m_minJobsForWorkers * (int64_t)std::max<int32>(m_itemsPerJob, 1))
    {
        // With 50 items per job and a minimum of 4 jobs, 199 items would run here and 200 would go
        // to the workers. The fence is not scheduled on this path, yet callers still call Wait.
        for (int32 r = 0; r < m_jobCount; ++r)
            ExecuteRange(this, (unsigned)r);
        return;
    }
    // The calling thread would only wait: it takes the last range itself.
    if (m_jobCount > 1)
        ScheduleJobForEach(m_fence, &b2RangedTask::ExecuteRange, this, m_jobCount - 1, nullptr, kJobPriorityStartNow);
    // When Start returns this range is done but the scheduled ones may still be running, so
    // nothing may read the results before Wait. With one range no job is scheduled at all.
    ExecuteRange(this, (unsigned)(m_jobCount - 1));
}

// The jobs hold a pointer to this task and read m_ranges, so the task must outlive this call.
void b2RangedTask::Wait()
{
    SyncFence(m_fence);
}

// Uses the same split and the same Merge as the threaded run, only in sequence and without the
// fence, so the per-range lists come out alike.
void b2RangedTask::RunHere()
{
    m_jobCount = 0;
    const int32 count = GetItemCount();
    if (count <= 0)
        return;
    m_jobCount = b2SplitTaskRanges(m_ranges, count, m_itemsPerJob, b2GetJobWorkerCount());
    for (int32 r = 0; r < m_jobCount; ++r)
        ExecuteRange(this, (unsigned)r);
    Merge();
}

void b2RangedTask::Execute()
{
    // With no items Merge is skipped too, so a Merge must not hold work that is needed regardless
    // of items.
    if (GetItemCount() <= 0)
        return;
    Start();
    Wait();
    Merge();
}

// Static, because the job system takes a plain function and a user pointer. The range index is
// passed on because tasks use it to pick the output list or slot that belongs to that range alone.
void b2RangedTask::ExecuteRange(void* task, unsigned rangeIndex)
{
    b2RangedTask* self = static_cast<b2RangedTask*>(task);
    self->RunRange(self->m_ranges[rangeIndex], (int32)rangeIndex);
}

namespace
{
template<class T, class Less>
struct b2ParallelSortData
{
    T* data;
    size_t count;
};

template<class T, class Less>
void b2ParallelSortJob(void* userData)
{
    b2ParallelSortData<T, Less>* d = static_cast<b2ParallelSortData<T, Less>*>(userData);
    std::sort(d->data, d->data + d->count, Less());
}

// Joins the per-job lists into the first one, in job order, and sorts it by a job of its own.
template<class T, class Less>
void b2ParallelConcatenateAndSort(dynamic_array<T>* lists, int32 jobCount)
{
    size_t total = 0;
    for (int32 i = 0; i < jobCount; ++i)
        total += lists[i].size();
    // Returning here leaves lists[0] untouched, which also covers a job count of 0.
    if (total == 0)
        return;
    lists[0].reserve(total);
    for (int32 i = 1; i < jobCount; ++i)
    {
        for (size_t k = 0; k < lists[i].size(); ++k)
            lists[0].push_back(lists[i][k]);
        // Emptied after copying, so callers that go on to walk all jobCount lists meet each item
        // once.
        lists[i].clear();
    }
    b2ParallelSortData<T, Less> data{lists[0].data(), lists[0].size()};
    // With workers the calling thread sorts itself rather than wait for one of them to.
    if (b2GetJobWorkerCount() > 0)
    {
        b2ParallelSortJob<T, Less>(&data);
        return;
    }
    JobFence fence;
    ScheduleJobDepends(fence, &b2ParallelSortJob<T, Less>, &data, JobFence(), 0);
    // The job reads data from this stack frame, so the function may not return before the fence is
    // done.
    SyncFence(fence);
}

// Ordering by proxy id makes the sequence of moves independent of how the bodies were split into
// ranges.
struct b2ProxyMoveLess
{
    bool operator()(const b2ProxyMove& a, const b2ProxyMove& b) const { return a.proxy->proxyId < b.proxy->proxyId; }
};

// Compares the first proxy id, then the second, so (2, 9) comes before (3, 4). Equal pairs found
// by two ranges end up side by side, which the duplicate check in the merge relies on.
struct b2NewPairLess
{
    bool operator()(const b2NewPair& a, const b2NewPair& b) const
    {
        if (a.proxyA->proxyId != b.proxyA->proxyId)
            return a.proxyA->proxyId < b.proxyA->proxyId;
        return a.proxyB->proxyId < b.proxyB->proxyId;
    }
};

// A static body never counts as active, even when awake, so a pair with a static body is worked on
// only if its other body is awake.
bool b2ParallelBodyIsActive(const b2Body* body)
{
    return body->IsAwake() && body->m_type != b2_staticBody;
}

void b2ParallelPrepareList(dynamic_array<b2ProxyMove>& list, size_t reserve)
{
    list.clear();
    list.set_memory_label(kb2JobMemLabel);
    list.reserve(reserve > 0 ? reserve : 1);
}
}

// Moving a proxy changes the broad phase that the ranges read, so this must run on one thread
// after all ranges are done. Without the sort, moves are applied in range order, which is the
// order of the body array.
void b2ParallelSortAndApplyMoves(b2ContactManager* manager, dynamic_array<b2ProxyMove>* lists, int32 jobCount, bool sort)
{
    if (sort)
        b2ParallelConcatenateAndSort<b2ProxyMove, b2ProxyMoveLess>(lists, jobCount);
    b2BroadPhase& broadPhase = manager->m_broadPhase;
    for (int32 j = 0; j < jobCount; ++j)
    {
        for (size_t i = 0; i < lists[j].size(); ++i)
        {
            const b2ProxyMove& move = lists[j][i];
            broadPhase.MoveProxy(move.proxy->proxyId, move.proxy->aabb, move.displacement);
        }
    }
}

// ---- body phases ----

b2ClearBodyForcesTask::b2ClearBodyForcesTask(b2World* world, b2Body** bodies, int32 count)
    : b2RangedTask(world, b2_jobOptions.m_ClearBodyForcesPerJob)
    , m_bodies(bodies)
    , m_count(count)
{
}

void b2ClearBodyForcesTask::RunRange(const BlockRange& range, int32)
{
    for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
    {
        m_bodies[i]->m_force.SetZero();
        m_bodies[i]->m_torque = 0.0f;
    }
}

b2ClearFlagsTask::b2ClearFlagsTask(b2World* world, void** items, int32 count, int32 itemsPerJob)
    : b2RangedTask(world, itemsPerJob)
    , m_items(items)
    , m_count(count)
{
}

b2ClearBodyIslandFlagsTask::b2ClearBodyIslandFlagsTask(b2World* world, b2Body** bodies, int32 count)
    : b2ClearFlagsTask(world, (void**)bodies, count, b2_jobOptions.m_ClearFlagsPerJob)
{
}

void b2ClearBodyIslandFlagsTask::RunRange(const BlockRange& range, int32)
{
    // The mask clears bits 0x0001 and 0x0100 in one operation: 0x0123 becomes 0x0022.
    for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        static_cast<b2Body*>(m_items[i])->m_flags &= 0xFEFE;
}

b2ClearContactIslandFlagsTask::b2ClearContactIslandFlagsTask(b2World* world, b2Contact** contacts, int32 count)
    : b2ClearFlagsTask(world, (void**)contacts, count, b2_jobOptions.m_ClearFlagsPerJob)
{
}

void b2ClearContactIslandFlagsTask::RunRange(const BlockRange& range, int32)
{
    for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        static_cast<b2Contact*>(m_items[i])->m_flags &= ~(uint32)b2Contact::e_islandFlag;
}

b2ClearContinuousBodyIslandFlagsTask::b2ClearContinuousBodyIslandFlagsTask(b2World* world, b2Body** bodies, int32 count)
    : b2ClearContinuousFlagsTask(world, (void**)bodies, count, b2_jobOptions.m_ClearFlagsPerJob)
{
}

// Besides the flags this puts the sweep's start back to 0, so the continuous phase begins at the
// start of the step, and marks the body as having no island index.
void b2ClearContinuousBodyIslandFlagsTask::RunRange(const BlockRange& range, int32)
{
    for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
    {
        b2Body* b = static_cast<b2Body*>(m_items[i]);
        b->m_flags &= 0xFEFE;
        b->m_sweep.alpha0 = 0.0f;
        b->m_islandIndex = -1;
    }
}

b2ClearContinuousContactIslandFlagsTask::b2ClearContinuousContactIslandFlagsTask(b2World* world, b2Contact** contacts, int32 count)
    : b2ClearContinuousFlagsTask(world, (void**)contacts, count, b2_jobOptions.m_ClearFlagsPerJob)
{
}

void b2ClearContinuousContactIslandFlagsTask::RunRange(const BlockRange& range, int32)
{
    for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
    {
        b2Contact* c = static_cast<b2Contact*>(m_items[i]);
        c->m_islandIndexA = -1;
        c->m_islandIndexB = -1;
        // Dropping e_toiFlag invalidates the cached m_toi, so the next search computes it afresh.
        // Zeroing m_toiCount below gives the contact its full number of sub-steps again.
        c->m_flags &= ~(uint32)(b2Contact::e_islandFlag | b2Contact::e_toiFlag);
        c->m_toiCount = 0;
        c->m_toi = 1.0f;
    }
}

b2SynchronizeFixturesTask::b2SynchronizeFixturesTask(b2World* world, b2Body** bodies, int32 count)
    : b2SynchronizeFixturesTask(world, bodies, count, b2_jobOptions.m_SyncDiscreteFixturesPerJob)
{
}

b2SynchronizeFixturesTask::b2SynchronizeFixturesTask(b2World* world, b2Body** bodies, int32 count, int32 itemsPerJob)
    : b2RangedTask(world, itemsPerJob)
    , m_bodies(bodies)
    , m_count(count)
    , m_contactManager(&world->m_contactManager)
{
    for (int32 i = 0; i < kb2MaxTaskRanges; ++i)
        m_moves[i].set_memory_label(kb2JobMemLabel);
}

// Recomputes each proxy's box to cover the body's motion from the sweep's start to its current
// transform, and lists the proxies that need a move. A box of half width 0.5 that went from x = 0
// to x = 3 gets the range -0.5 to 3.5. The broad phase is only read here; the writes go to proxies
// of this body, so ranges with different bodies do not collide.
void b2SynchronizeFixturesTask::CollectMoves(b2Body* body, dynamic_array<b2ProxyMove>& moves)
{
    b2Transform xf0;
    xf0.q.Set(body->m_sweep.a0);
    // The sweep stores the centre of mass, while a transform needs the body origin, so the rotated
    // local centre is subtracted.
    xf0.p = body->m_sweep.c0 - b2Mul(xf0.q, body->m_sweep.localCenter);
    const b2BroadPhase& broadPhase = m_contactManager->m_broadPhase;
    for (b2Fixture* f = body->m_fixtureList; f; f = f->m_next)
    {
        for (int32 k = 0; k < f->m_proxyCount; ++k)
        {
            b2FixtureProxy* proxy = f->m_proxies + k;
            b2AABB aabb0, aabb1;
            f->m_shape->ComputeAABB(&aabb0, xf0, proxy->childIndex, true);
            f->m_shape->ComputeAABB(&aabb1, body->m_xf, proxy->childIndex, true);
            proxy->aabb.Combine(aabb0, aabb1);
            // While the enlarged box in the tree still contains the new one, overlap queries stay
            // correct without touching the tree. In the example a stored range of -1 to 4 would
            // mean no move.
            if (broadPhase.GetFatAABB(proxy->proxyId).Contains(proxy->aabb))
                continue;
            moves.push_back(b2ProxyMove{proxy, body->m_xf.p - xf0.p});
        }
    }
}

void b2SynchronizeFixturesTask::RunRange(const BlockRange& range, int32 rangeIndex)
{
    dynamic_array<b2ProxyMove>& moves = m_moves[rangeIndex];
    b2ParallelPrepareList(moves, range.rangeSize);
    for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
    {
        b2Body* body = m_bodies[i];
        // Only bodies that an island picked up during the solve can have moved, so the island
        // flags must still be set when this phase runs.
        if (body->m_flags & b2Body::e_islandFlag)
            CollectMoves(body, moves);
    }
}

void b2SynchronizeFixturesTask::Merge()
{
    b2ParallelSortAndApplyMoves(m_contactManager, m_moves, m_jobCount, b2_jobOptions.useConsistencySorting);
}

b2SynchronizeContinuousFixturesTask::b2SynchronizeContinuousFixturesTask(b2World* world, b2Body** bodies, int32 count)
    : b2SynchronizeFixturesTask(world, bodies, count, b2_jobOptions.m_SyncContinuousFixturesPerJob)
{
}

// All bodies given here belong to the island of one impact event, so the flag is not tested but
// cleared, leaving the body free to join the next event's island. Non-dynamic bodies lose the flag
// but get no move.
void b2SynchronizeContinuousFixturesTask::RunRange(const BlockRange& range, int32 rangeIndex)
{
    dynamic_array<b2ProxyMove>& moves = m_moves[rangeIndex];
    b2ParallelPrepareList(moves, range.rangeSize);
    for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
    {
        b2Body* body = m_bodies[i];
        body->m_flags &= ~b2Body::e_islandFlag;
        if (body->m_type == b2_dynamicBody)
            CollectMoves(body, moves);
    }
}

void b2SynchronizeContinuousFixturesTask::Merge()
{
    // A contact between two bodies of the island is reached from both, possibly from two
    // ranges: its bits are taken here, on one thread.
    for (int32 i = 0; i < m_count; ++i)
    {
        b2Body* body = m_bodies[i];
        if (body->m_type != b2_dynamicBody)
            continue;
        // The body has just moved, so the cached impact times of its contacts no longer hold.
        // Without this the next search would reuse them.
        for (b2ContactEdge* ce = body->m_contactList; ce; ce = ce->next)
            ce->contact->m_flags &= ~(uint32)(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
    }
    b2SynchronizeFixturesTask::Merge();
}

// The four tasks work on separate arrays and can overlap in time. None needs a Merge, since the
// ranges write straight into the bodies and contacts.
void b2World::ClearIslandFlagsParallel()
{
    b2ClearBodyIslandFlagsTask bodies(this, m_bodies.data(), (int32)m_bodies.size());
    b2ClearBodyIslandFlagsTask statics(this, m_staticBodies.data(), (int32)m_staticBodies.size());
    b2ClearContactIslandFlagsTask contacts(this, m_contactManager.m_contacts.data(), (int32)m_contactManager.m_contacts.size());
    b2ClearContactIslandFlagsTask continuous(this, m_contactManager.m_continuousContacts.data(), (int32)m_contactManager.m_continuousContacts.size());
    bodies.Start();
    statics.Start();
    contacts.Start();
    continuous.Start();
    // Joints are a linked list, which cannot be split by index, so the calling thread walks it
    // while the workers are busy.
    for (b2Joint* j = m_jointList; j; j = j->m_next)
        j->m_islandFlag = false;
    bodies.Wait();
    statics.Wait();
    contacts.Wait();
    continuous.Wait();
}

void b2World::ClearForcesParallel()
{
    b2ClearBodyForcesTask bodies(this, m_bodies.data(), (int32)m_bodies.size());
    b2ClearBodyForcesTask statics(this, m_staticBodies.data(), (int32)m_staticBodies.size());
    bodies.Start();
    statics.Start();
    bodies.Wait();
    statics.Wait();
}

void b2World::SynchronizeFixturesParallel()
{
    if (m_bodies.empty())
        return;
    b2SynchronizeFixturesTask task(this, m_bodies.data(), (int32)m_bodies.size());
    task.Execute();
}

// ---- contact phases ----

b2ContactsCollideTask::b2ContactsCollideTask(b2World* world, dynamic_array<b2Contact*>* contacts)
    : b2RangedTask(world, b2_jobOptions.m_CollideContactsPerJob)
    , m_contactManager(&world->m_contactManager)
    , m_array(contacts)
    , m_contacts(contacts->data())
    , m_count((int32)contacts->size())
{
    m_minJobsForWorkers = kb2MinCollideJobsForWorkers;
    for (int32 i = 0; i < kb2MaxTaskRanges; ++i)
        m_deferred[i].set_memory_label(kb2JobMemLabel);
}

// Updates the contacts of one range. A contact is in one range only, so its own fields may be
// written here, while bodies, fixtures and the broad phase are shared and only read. Whatever
// reaches beyond the contact is noted as e_defer bits in its flags, and the contact is listed for
// Merge.
void b2ContactsCollideTask::RunRange(const BlockRange& range, int32 rangeIndex)
{
    dynamic_array<b2Contact*>& list = m_deferred[rangeIndex];
    list.clear();
    list.reserve(range.rangeSize > 0 ? range.rangeSize : 1);
    b2ContactFilter* filter = m_contactManager->m_contactFilter;
    b2ContactListener* listener = m_contactManager->m_contactListener;
    const b2BroadPhase& broadPhase = m_contactManager->m_broadPhase;

    for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
    {
        b2Contact* c = m_contacts[i];
        b2Fixture* fixtureA = c->m_fixtureA;
        b2Fixture* fixtureB = c->m_fixtureB;
        b2Body* bodyA = fixtureA->m_body;
        b2Body* bodyB = fixtureB->m_body;

        if (c->m_flags & b2Contact::e_filterFlag)
        {
            if (!bodyB->ShouldCollide(bodyA) || (filter != nullptr && !filter->ShouldCollide(fixtureA, fixtureB)))
            {
                // Destroying now would change the contact arrays while other ranges read them. The
                // filter flag is cleared only on contacts that are kept.
                c->m_flags |= e_deferDestroy;
                list.push_back(c);
                continue;
            }
            c->m_flags &= ~(uint32)b2Contact::e_filterFlag;
        }

        // With no active body the manifold and the touching flag stay as they were. Since waking
        // is deferred to Merge, the answer does not depend on which contacts were handled first.
        if (!b2ParallelBodyIsActive(bodyA) && !b2ParallelBodyIsActive(bodyB))
            continue;

        const b2AABB& boxA = broadPhase.GetFatAABB(fixtureA->m_proxies[c->m_indexA].proxyId);
        const b2AABB& boxB = broadPhase.GetFatAABB(fixtureB->m_proxies[c->m_indexB].proxyId);
        if (!b2TestOverlap(boxA, boxB))
        {
            c->m_flags |= e_deferDestroy;
            list.push_back(c);
            continue;
        }

        // Saved before Evaluate overwrites the manifold; both the impulse matching below and
        // PreSolve need the previous one.
        c->m_oldManifold = c->m_manifold;
        // A disable by a listener therefore lasts for one update, unless e_heldDisabledFlag keeps
        // it in place.
        if ((c->m_flags & b2Contact::e_heldDisabledFlag) == 0)
            c->m_flags |= b2Contact::e_enabledFlag;
        const bool wasTouching = (c->m_flags & b2Contact::e_touchingFlag) != 0;
        const bool sensor = fixtureA->m_isSensor || fixtureB->m_isSensor;
        bool touching = false;
        uint32 bits = 0;
        if (!sensor)
        {
            b2Manifold& manifold = c->m_manifold;
            manifold.radiusA = fixtureA->m_shape->m_radius;
            manifold.radiusB = fixtureB->m_shape->m_radius;
            c->Evaluate(&manifold, bodyA->m_xf, bodyB->m_xf);
            touching = manifold.pointCount > 0;
            const b2Manifold& old = c->m_oldManifold;
            for (int32 p = 0; p < manifold.pointCount; ++p)
            {
                b2ManifoldPoint* mp2 = manifold.points + p;
                mp2->normalImpulse = 0.0f;
                mp2->tangentImpulse = 0.0f;
                // A point that persists, recognised by its id key, inherits its accumulated
                // impulses as a starting guess for the solver. A new point starts from zero.
                for (int32 q = 0; q < old.pointCount; ++q)
                {
                    if (old.points[q].id.key == mp2->id.key)
                    {
                        mp2->normalImpulse = old.points[q].normalImpulse;
                        mp2->tangentImpulse = old.points[q].tangentImpulse;
                        break;
                    }
                }
            }
            // Gaining or losing a touch can set resting bodies in motion, so both must be woken.
            // Sensors have no physical response and never set this bit.
            if (touching != wasTouching)
                bits |= e_deferWake;
        }
        else
        {
            touching = b2TestOverlap(fixtureA->m_shape, c->m_indexA, fixtureB->m_shape, c->m_indexB, bodyA->m_xf, bodyB->m_xf);
            // Without manifold points a sensor contact gives the solver nothing to act on.
            c->m_manifold.pointCount = 0;
        }

        if (touching)
            c->m_flags |= b2Contact::e_touchingFlag;
        else
            c->m_flags &= ~(uint32)b2Contact::e_touchingFlag;

        if (listener != nullptr)
        {
            if (touching)
            {
                if (!wasTouching)
                    bits |= e_deferBegin;
                // Set on each update while a solid contact touches, not just on the first. With a
                // listener, a new solid touch yields wake, begin and pre-solve; a lost one yields
                // wake and end.
                if (!sensor)
                    bits |= e_deferPreSolve;
            }
            else if (wasTouching)
            {
                bits |= e_deferEnd;
            }
        }
        if (bits != 0)
        {
            c->m_flags |= bits;
            list.push_back(c);
        }
    }
}

// Partitions the array so that contacts marked for destruction lie at its end, keeping
// m_arrayIndex equal to the slot. With marks on B and D, A B C D first becomes A D C B, then A C D
// B.
void b2ContactsCollideTask::OrderDestroyedLast()
{
    b2Contact** array = m_array->data();
    int32 count = (int32)m_array->size();
    int32 i = 0;
    while (i < count)
    {
        if (array[i]->m_flags & e_deferDestroy)
        {
            --count;
            std::swap(array[i], array[count]);
            array[i]->m_arrayIndex = i;
            array[count]->m_arrayIndex = count;
            // The contact swapped in has not been looked at yet and may be marked as well, so the
            // index stays where it is.
            continue;
        }
        ++i;
    }
}

// Applies the deferred work in range order, hence in the array order the ranges saw, so the
// sequence of callbacks does not depend on thread timing. Contacts are regrouped first, before any
// is destroyed.
void b2ContactsCollideTask::Merge()
{
    bool anyDestroyed = false;
    for (int32 j = 0; j < m_jobCount && !anyDestroyed; ++j)
    {
        for (size_t i = 0; i < m_deferred[j].size(); ++i)
        {
            if (m_deferred[j][i]->m_flags & e_deferDestroy)
            {
                anyDestroyed = true;
                break;
            }
        }
    }
    if (anyDestroyed)
        OrderDestroyedLast();

    b2ContactListener* listener = m_contactManager->m_contactListener;
    for (int32 j = 0; j < m_jobCount; ++j)
    {
        for (size_t i = 0; i < m_deferred[j].size(); ++i)
        {
            b2Contact* c = m_deferred[j][i];
            // Copied because the defer bits are cleared before the callbacks run; they must not
            // survive into the next step.
            const uint32 bits = c->m_flags;
            if (bits & e_deferDestroy)
            {
                m_contactManager->Destroy(c);
                // The contact must not be touched after Destroy, so the wake and callback handling
                // is skipped.
                continue;
            }
            c->m_flags &= ~(uint32)e_deferMask;
            if (bits & e_deferWake)
            {
                c->m_fixtureA->m_body->SetAwake(true);
                c->m_fixtureB->m_body->SetAwake(true);
            }
            if (listener != nullptr)
            {
                if (bits & e_deferBegin)
                    listener->BeginContact(c);
                if (bits & e_deferPreSolve)
                    listener->PreSolve(c, &c->m_oldManifold);
                if (bits & e_deferEnd)
                    listener->EndContact(c);
            }
        }
        m_deferred[j].clear();
    }
}

void b2World::CollideParallel()
{
    if (m_contactManager.m_contacts.empty() && m_contactManager.m_continuousContacts.empty())
        return;
    b2ContactsCollideTask discrete(this, &m_contactManager.m_contacts);
    b2ContactsCollideTask continuous(this, &m_contactManager.m_continuousContacts);
    discrete.Start();
    continuous.Start();
    // Both tasks must finish before either merges: a merge destroys contacts, wakes bodies and
    // calls the listener, all of which could change what the other task's ranges are reading.
    discrete.Wait();
    continuous.Wait();
    discrete.Merge();
    continuous.Merge();
}

b2FindNewContactsTask::b2FindNewContactsTask(b2World* world)
    : b2RangedTask(world, b2_jobOptions.m_NewContactsPerJob)
    , m_contactManager(&world->m_contactManager)
{
    for (int32 i = 0; i < kb2MaxTaskRanges; ++i)
    {
        m_pairs[i].set_memory_label(kb2JobMemLabel);
        m_newPairs[i].set_memory_label(kb2JobMemLabel);
    }
}

int32 b2FindNewContactsTask::GetItemCount() const
{
    return (int32)m_contactManager->m_broadPhase.GetMoveBuffer().size();
}

// Queries the tree with the enlarged box of each moved proxy and turns the hits into filtered
// candidate pairs. The tree and the existing contacts are only read, because contacts are created
// later in Merge. The traversal stack and the lists belong to this range.
void b2FindNewContactsTask::RunRange(const BlockRange& range, int32 rangeIndex)
{
    const b2BroadPhase& broadPhase = m_contactManager->m_broadPhase;
    const b2DynamicTree& tree = broadPhase.GetTree();
    const b2TreeNode* nodes = tree.GetNodes();
    const dynamic_array<int32>& moveBuffer = broadPhase.GetMoveBuffer();
    dynamic_array<b2Pair>& pairs = m_pairs[rangeIndex];
    dynamic_array<b2NewPair>& newPairs = m_newPairs[rangeIndex];
    pairs.clear();
    newPairs.clear();
    pairs.reserve(range.rangeSize > 0 ? range.rangeSize : 1);

    dynamic_array<int32> stack(kb2JobMemLabel);
    stack.reserve(256);
    for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
    {
        const int32 queryId = moveBuffer[i];
        // Entries of the move buffer can be null, and an empty tree has no root to start from.
        if (queryId == b2BroadPhase::e_nullProxy || tree.GetRoot() == b2_nullNode)
            continue;
        const b2AABB fat = tree.GetFatAABB(queryId);
        stack.clear();
        stack.push_back(tree.GetRoot());
        while (!stack.empty())
        {
            const int32 nodeId = stack.back();
            stack.pop_back();
            if (nodeId == b2_nullNode)
                continue;
            const b2TreeNode* node = nodes + nodeId;
            if (!b2TestOverlap(node->aabb, fat))
                continue;
            if (node->IsLeaf())
            {
                // A leaf overlaps itself, so the query's own proxy is left out. Storing the
                // smaller id first makes both directions equal: if proxies 3 and 7 both moved,
                // each query yields (3, 7).
                if (nodeId != queryId)
                    pairs.push_back(b2Pair{b2Min(nodeId, queryId), b2Max(nodeId, queryId)});
                continue;
            }
            stack.push_back(node->child1);
            stack.push_back(node->child2);
        }
    }

    std::sort(pairs.begin(), pairs.end(), b2PairLessThan);
    newPairs.reserve(pairs.size() > 0 ? pairs.size() : 1);
    b2ContactFilter* filter = m_contactManager->m_contactFilter;
    size_t p = 0;
    while (p < pairs.size())
    {
        const b2Pair pair = pairs[p];
        ++p;
        // After the sort repeats are neighbours, so this skips them within the range. Repeats
        // found by another range are left for Merge.
        while (p < pairs.size() && pairs[p].proxyIdA == pair.proxyIdA && pairs[p].proxyIdB == pair.proxyIdB)
            ++p;
        b2FixtureProxy* proxyA = (b2FixtureProxy*)tree.GetUserData(pair.proxyIdA);
        b2FixtureProxy* proxyB = (b2FixtureProxy*)tree.GetUserData(pair.proxyIdB);
        b2Fixture* fixtureA = proxyA->fixture;
        b2Fixture* fixtureB = proxyB->fixture;
        b2Body* bodyA = fixtureA->m_body;
        b2Body* bodyB = fixtureB->m_body;
        // Fixtures of the same body never collide with each other.
        if (bodyA == bodyB)
            continue;
        if (m_contactManager->HasContact(fixtureA, proxyA->childIndex, fixtureB, proxyB->childIndex))
            continue;
        if (!bodyB->ShouldCollide(bodyA))
            continue;
        if (filter != nullptr && !filter->ShouldCollide(fixtureA, fixtureB))
            continue;
        newPairs.push_back(b2NewPair{proxyA, proxyB});
    }
}

// Creates the contacts on one thread. With sorting, the lists have been joined into the first one
// and creation follows proxy ids, whatever the split into ranges was.
void b2FindNewContactsTask::Merge()
{
    const bool sorted = b2_jobOptions.useConsistencySorting;
    if (sorted)
        b2ParallelConcatenateAndSort<b2NewPair, b2NewPairLess>(m_newPairs, m_jobCount);
    for (int32 j = 0; j < m_jobCount; ++j)
    {
        const dynamic_array<b2NewPair>& list = m_newPairs[j];
        for (size_t i = 0; i < list.size(); ++i)
        {
            const b2NewPair& pair = list[i];
            // Catches equal neighbours cheaply. Without sorting the repeats may be in different
            // lists, and the HasContact check below is what stops a second contact.
            if (sorted && i > 0 && list[i - 1].proxyA == pair.proxyA && list[i - 1].proxyB == pair.proxyB)
                continue;
            b2Fixture* fixtureA = pair.proxyA->fixture;
            b2Fixture* fixtureB = pair.proxyB->fixture;
            // Found by two jobs: the first application made it.
            if (m_contactManager->HasContact(fixtureA, pair.proxyA->childIndex, fixtureB, pair.proxyB->childIndex))
                continue;
            m_contactManager->CreateContact(fixtureA, pair.proxyA->childIndex, fixtureB, pair.proxyB->childIndex);
        }
    }
    // Cleared last, because the ranges read the buffer and its size is this task's item count.
    // Leaving it filled would query the same proxies again next time.
    m_contactManager->m_broadPhase.ClearMoveBuffer();
}

void b2World::FindNewContactsParallel()
{
    b2FindNewContactsTask task(this);
    task.Execute();
}

b2UpdateTriggerContactsTask::b2UpdateTriggerContactsTask(b2World* world, dynamic_array<b2Contact*>* contacts)
    : b2RangedTask(world, b2_jobOptions.m_UpdateTriggerContactsPerJob)
    , m_contactManager(&world->m_contactManager)
    , m_contacts(contacts->data())
    , m_count((int32)contacts->size())
{
    for (int32 i = 0; i < kb2MaxTaskRanges; ++i)
        m_updates[i].set_memory_label(kb2JobMemLabel);
}

// Only picks out enabled sensor contacts with at least one active body. The update itself waits
// for Merge, since it is handed the listener and so must not run on several threads.
void b2UpdateTriggerContactsTask::RunRange(const BlockRange& range, int32 rangeIndex)
{
    dynamic_array<b2Contact*>& list = m_updates[rangeIndex];
    list.clear();
    list.reserve(range.rangeSize > 0 ? range.rangeSize : 1);
    for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
    {
        b2Contact* c = m_contacts[i];
        if (!c->IsEnabled())
            continue;
        if (!c->m_fixtureA->m_isSensor && !c->m_fixtureB->m_isSensor)
            continue;
        if (b2ParallelBodyIsActive(c->m_fixtureA->m_body) || b2ParallelBodyIsActive(c->m_fixtureB->m_body))
            list.push_back(c);
    }
}

void b2UpdateTriggerContactsTask::Merge()
{
    for (int32 j = 0; j < m_jobCount; ++j)
    {
        for (size_t i = 0; i < m_updates[j].size(); ++i)
            m_updates[j][i]->Update(m_contactManager->m_contactListener);
    }
}

void b2World::UpdateTriggerContactsParallel()
{
    if (m_contactManager.m_contacts.empty() && m_contactManager.m_continuousContacts.empty())
        return;
    b2UpdateTriggerContactsTask discrete(this, &m_contactManager.m_contacts);
    b2UpdateTriggerContactsTask continuous(this, &m_contactManager.m_continuousContacts);
    discrete.Start();
    continuous.Start();
    // Both selections are complete before the first Update runs, so a callback cannot influence
    // which contacts the other task picks.
    discrete.Wait();
    continuous.Wait();
    discrete.Merge();
    continuous.Merge();
}

// ---- continuous phase ----

b2FindMinimumContactTask::b2FindMinimumContactTask(b2World* world)
    : b2RangedTask(world, b2_jobOptions.m_FindNearestContactsPerJob)
    , m_contacts(world->m_contactManager.m_continuousContacts.data())
    , m_count((int32)world->m_contactManager.m_continuousContacts.size())
    , m_sweeps(nullptr)
    , m_minContact(nullptr)
    , m_minAlpha(1.0f)
{
    for (int32 i = 0; i < kb2MaxTaskRanges; ++i)
    {
        m_bestContact[i] = nullptr;
        m_bestAlpha[i] = 1.0f;
    }
    // One entry per contact, owned by this task and released in its destructor. With no contacts
    // there is no allocation, and the pointer stays null.
    if (m_count > 0)
        m_sweeps = (SweepPair*)b2Alloc(m_count * (int32)sizeof(SweepPair), kb2JobMemLabel);
}

b2FindMinimumContactTask::~b2FindMinimumContactTask()
{
    if (m_sweeps != nullptr)
        b2Free(m_sweeps, kb2JobMemLabel);
}

// Must run before Start, since the ranges read the entries it fills. It is the one part of the
// search that changes bodies.
void b2FindMinimumContactTask::PrepareSweeps()
{
    // The sweep advance depends on the order of the contacts (a body is brought forward to the
    // later start of each pair in turn), so it is done here, in array order; the searches then
    // read only the copies.
    for (int32 i = 0; i < m_count; ++i)
    {
        b2Contact* c = m_contacts[i];
        SweepPair& entry = m_sweeps[i];
        // State 0 leaves the contact out, 1 reuses its cached m_toi, and 2 asks for a search from
        // the copied sweeps. Contacts past b2_maxSubSteps keep 0, which bounds the work spent on
        // one contact.
        entry.state = 0;
        if (!c->IsEnabled() || c->m_toiCount > b2_maxSubSteps)
            continue;
        if (c->m_flags & b2Contact::e_toiFlag)
        {
            entry.state = 1;
            continue;
        }
        b2Fixture* fA = c->m_fixtureA;
        b2Fixture* fB = c->m_fixtureB;
        if (fA->IsSensor() || fB->IsSensor())
            continue;
        b2Body* bA = fA->m_body;
        b2Body* bB = fB->m_body;
        if (!b2ParallelBodyIsActive(bA) && !b2ParallelBodyIsActive(bB))
            continue;
        if (!b2IsContinuousPair(bA, bB))
            continue;
        // Both sweeps must start at the same time to be comparable. If A is at 0.25 and B at 0.5,
        // A is advanced to 0.5 and alpha0 becomes 0.5; a later contact of A then sees the advanced
        // sweep.
        float alpha0 = bA->m_sweep.alpha0;
        if (bA->m_sweep.alpha0 < bB->m_sweep.alpha0)
        {
            alpha0 = bB->m_sweep.alpha0;
            bA->m_sweep.Advance(alpha0);
        }
        else if (bB->m_sweep.alpha0 < bA->m_sweep.alpha0)
        {
            alpha0 = bA->m_sweep.alpha0;
            bB->m_sweep.Advance(alpha0);
        }
        // Copied because a later contact in this loop may advance the same body again.
        entry.sweepA = bA->m_sweep;
        entry.sweepB = bB->m_sweep;
        entry.alpha0 = alpha0;
        entry.state = 2;
    }
}

// Finds the earliest impact within one range and stores it in that range's slot. The shared bodies
// are not read for their sweeps, only the prepared copies are.
void b2FindMinimumContactTask::RunRange(const BlockRange& range, int32 rangeIndex)
{
    b2Contact* best = nullptr;
    float bestAlpha = 1.0f;
    for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
    {
        b2Contact* c = m_contacts[i];
        // Done ahead of the state check, so contacts left out of the search are reset for the
        // coming island as well.
        c->m_islandIndexA = -1;
        c->m_islandIndexB = -1;
        const SweepPair& entry = m_sweeps[i];
        if (entry.state == 0)
            continue;
        float alpha = 1.0f;
        if (entry.state == 1)
        {
            alpha = c->m_toi;
        }
        else
        {
            b2TOIInput input;
            input.proxyA.Set(c->m_fixtureA->m_shape, c->m_indexA);
            input.proxyB.Set(c->m_fixtureB->m_shape, c->m_indexB);
            // Replaces the radius that Set put in with the one kept in the contact's manifold, so
            // this has to follow Set.
            input.proxyA.m_radius = c->m_manifold.radiusA;
            input.proxyB.m_radius = c->m_manifold.radiusB;
            input.sweepA = entry.sweepA;
            input.sweepB = entry.sweepB;
            input.tMax = 1.0f;
            b2TOIOutput output;
            b2TimeOfImpact(&output, &input);
            // The result t is a fraction of the remaining interval and is mapped back to the whole
            // step: alpha0 = 0.5 and t = 0.4 give 0.5 + 0.5 * 0.4 = 0.7. Any other state leaves
            // alpha at 1, meaning no impact in this step.
            if (output.state == b2TOIOutput::e_touching)
                alpha = b2Min(entry.alpha0 + (1.0f - entry.alpha0) * output.t, 1.0f);
            c->m_toi = alpha;
            // Marks m_toi as valid, so later searches reuse it until one of the contact's bodies
            // is resynchronized.
            c->m_flags |= b2Contact::e_toiFlag;
        }
        // The strict comparison keeps the first contact in array order on a tie and never picks an
        // alpha of 1.
        if (alpha < bestAlpha)
        {
            best = c;
            bestAlpha = alpha;
        }
    }
    m_bestContact[rangeIndex] = best;
    m_bestAlpha[rangeIndex] = bestAlpha;
}

// Picks the earliest of the range results. Ranges are visited in order with the same strict
// comparison, so the winner is the same however the contacts were split.
bool b2FindMinimumContactTask::Reduce()
{
    m_minContact = nullptr;
    m_minAlpha = 1.0f;
    for (int32 j = 0; j < m_jobCount; ++j)
    {
        if (m_bestContact[j] != nullptr && m_bestAlpha[j] < m_minAlpha)
        {
            m_minContact = m_bestContact[j];
            m_minAlpha = m_bestAlpha[j];
        }
    }
    // An impact later than b2_toiCompletion is treated as the end of the step. Setting
    // m_stepComplete makes the next continuous phase start from reset sweeps and cached times.
    if (m_count == 0 || m_minContact == nullptr || b2_toiCompletion < m_minAlpha)
    {
        m_world->m_stepComplete = true;
        return true;
    }
    return false;
}

b2SolveContinuousIslandIntegrationPositionsTask::b2SolveContinuousIslandIntegrationPositionsTask(b2World* world, b2Island* island, float dt)
    : b2RangedTask(world, b2_jobOptions.m_IslandSolverBodiesPerJob)
    , m_island(island)
    , m_dt(dt)
{
}

int32 b2SolveContinuousIslandIntegrationPositionsTask::GetItemCount() const
{
    return m_island->m_bodyCount;
}

void b2SolveContinuousIslandIntegrationPositionsTask::RunRange(const BlockRange& range, int32)
{
    for (size_t i = range.startIndex; i < range.startIndex + range.rangeSize; ++i)
        m_island->IntegrateAndStore((int32)i, m_dt);
}

void b2World::SynchronizeContinuousFixturesParallel(b2Island& island)
{
    if (island.m_bodyCount <= 0)
        return;
    b2SynchronizeContinuousFixturesTask task(this, island.m_bodies, island.m_bodyCount);
    task.Execute();
}

// Handles impacts one at a time in order of time, since solving one changes the motion that later
// ones depend on. The parallel work is inside each round, not across events.
void b2World::SolveTOIParallel(const b2TimeStep& step)
{
    // One island object is reused for all events. Its joint capacity is 0, so these islands are
    // solved without joints.
    b2Island island(b2_maxTOIBodies, b2_maxTOIContacts, 0, &m_stackAllocator, m_contactManager.m_contactListener);
    island.m_parallelWorld = this;
    m_toiIslandCount = 0;
    m_toiSearchCount = 0;

    // When the previous continuous phase was not finished, the sweeps and cached impact times are
    // kept, so it carries on from there.
    if (m_stepComplete)
    {
        dynamic_array<b2Contact*>& contacts = m_contactManager.m_continuousContacts;
        b2ClearContinuousBodyIslandFlagsTask bodies(this, m_bodies.data(), (int32)m_bodies.size());
        b2ClearContinuousBodyIslandFlagsTask statics(this, m_staticBodies.data(), (int32)m_staticBodies.size());
        b2ClearContinuousContactIslandFlagsTask continuous(this, contacts.data(), (int32)contacts.size());
        bodies.Start();
        statics.Start();
        continuous.Start();
        bodies.Wait();
        statics.Wait();
        continuous.Wait();
    }

    for (;;)
    {
        b2Contact* minContact = nullptr;
        float minAlpha = 1.0f;
        {
            // A new task is built each round because its constructor captures the contact array's
            // pointer and size, and an event or the pair search can change both. The scope also
            // frees the sweep entries before the event is solved.
            b2FindMinimumContactTask search(this);
            search.PrepareSweeps();
            search.Start();
            search.Wait();
            // Counts the closing search that finds nothing too, so two events mean three searches.
            ++m_toiSearchCount;
            if (search.Reduce())
                break;
            minContact = search.m_minContact;
            minAlpha = search.m_minAlpha;
        }

        // A given-up event moves on to a fresh search without resynchronizing fixtures or looking
        // for pairs.
        if (!SolveTOIEvent(island, step, minContact, minAlpha))
            continue;
        // Must come before the pair search: the proxy moves made here fill the move buffer that
        // the search reads. It also drops the cached impact times of the island's dynamic bodies,
        // so the next round works from their new motion.
        SynchronizeContinuousFixturesParallel(island);
        FindNewContactsParallel();
    }
}
