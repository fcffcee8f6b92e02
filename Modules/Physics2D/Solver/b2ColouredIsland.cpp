#include "Modules/Physics2D/Solver/b2ColouredIsland.h"

#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2Contact.h"
#include "Modules/Physics2D/Solver/b2DiscreteIsland.h"
#include "Modules/Physics2D/Solver/b2Fixture.h"
#include "Modules/Physics2D/Solver/b2Island.h"
#include "Modules/Physics2D/Solver/b2Joint.h"
#include "Modules/Physics2D/Solver/b2WorldParallel.h"
#include "Runtime/Jobs/JobScheduling.h"
#include "Runtime/Threading/Atomic.h"

#include <new>
#include <thread>

namespace
{
size_t b2ColourAlign(size_t bytes)
{
    return (bytes + 15) & ~(size_t)15;
}

// Spins while a stage before is finishing; past a short while, gives the core away each round
// (on a loaded machine the thread being waited for may be the one that needs it).
template<typename Ready>
void b2ColourWait(Ready ready)
{
    for (int32 round = 0; !ready(); ++round)
    {
        if (round < 512)
            AtomicPause();
        else
            std::this_thread::yield();
    }
}
}

void b2BreadthFirstOrder(const int32* bodyA, const int32* bodyB, int32 count, int32 bodyCount, int32* bodyStart, int32* bodyItems, int32* queue,
    int32* rank, int32* scratch, int32* visit)
{
    // The items of each body, in item order (a table of starts and the items after each other).
    for (int32 i = 0; i <= bodyCount + 1; ++i)
        bodyStart[i] = 0;
    for (int32 i = 0; i < count; ++i)
    {
        if (bodyA[i] >= 0)
            ++bodyStart[bodyA[i] + 1];
        if (bodyB[i] >= 0)
            ++bodyStart[bodyB[i] + 1];
    }
    for (int32 i = 0; i < bodyCount; ++i)
        bodyStart[i + 1] += bodyStart[i];
    // rank doubles as each body's fill cursor until the walk starts.
    for (int32 i = 0; i < bodyCount; ++i)
        rank[i] = bodyStart[i];
    for (int32 i = 0; i < count; ++i)
    {
        if (bodyA[i] >= 0)
            bodyItems[rank[bodyA[i]]++] = i;
        if (bodyB[i] >= 0)
            bodyItems[rank[bodyB[i]]++] = i;
    }
    // Each body's place in the walk (from body 0, then from the first body not reached).
    for (int32 i = 0; i < bodyCount; ++i)
        rank[i] = -1;
    int32 reached = 0, head = 0;
    for (int32 seed = 0; seed < bodyCount; ++seed)
    {
        if (rank[seed] >= 0)
            continue;
        rank[seed] = reached;
        queue[reached++] = seed;
        while (head < reached)
        {
            const int32 body = queue[head++];
            for (int32 k = bodyStart[body]; k < bodyStart[body + 1]; ++k)
            {
                const int32 i = bodyItems[k];
                const int32 other = bodyA[i] == body ? bodyB[i] : bodyA[i];
                if (other >= 0 && rank[other] < 0)
                {
                    rank[other] = reached;
                    queue[reached++] = other;
                }
            }
        }
    }
    // The items by their earlier-reached body's place, then by the other's (item order between
    // equals; an item that moves no body takes place bodyCount, after all): two stable counting
    // sorts, the second key first, bodyStart counting the places.
    auto places = [bodyA, bodyB, rank, bodyCount](int32 i, int32* lo, int32* hi) {
        const int32 a = bodyA[i] >= 0 ? rank[bodyA[i]] : -1, b = bodyB[i] >= 0 ? rank[bodyB[i]] : -1;
        if (a < 0 && b < 0)
        {
            *lo = *hi = bodyCount;
            return;
        }
        *lo = a < 0 ? b : (b < 0 ? a : (a < b ? a : b));
        *hi = a > b ? a : b;
    };
    for (int32 pass = 0; pass < 2; ++pass)
    {
        const int32* from = pass == 0 ? nullptr : scratch;
        int32* to = pass == 0 ? scratch : visit;
        for (int32 i = 0; i <= bodyCount + 1; ++i)
            bodyStart[i] = 0;
        for (int32 k = 0; k < count; ++k)
        {
            int32 lo, hi;
            places(from != nullptr ? from[k] : k, &lo, &hi);
            ++bodyStart[(pass == 0 ? hi : lo) + 1];
        }
        for (int32 i = 0; i <= bodyCount; ++i)
            bodyStart[i + 1] += bodyStart[i];
        for (int32 k = 0; k < count; ++k)
        {
            const int32 i = from != nullptr ? from[k] : k;
            int32 lo, hi;
            places(i, &lo, &hi);
            to[bodyStart[pass == 0 ? hi : lo]++] = i;
        }
    }
}

int32 b2ColourConstraints(const int32* bodyA, const int32* bodyB, int32 count, int32 bodyCount, uint32* bodyColours, int32* itemColours,
    int32* order, int32* colourStart, bool* overflow, const int32* visit)
{
    for (int32 i = 0; i < bodyCount; ++i)
        bodyColours[i] = 0;
    int32 counts[kb2MaxConstraintColours + 1] = {};
    int32 used = 0;
    for (int32 k = 0; k < count; ++k)
    {
        const int32 i = visit != nullptr ? visit[k] : k;
        const int32 a = bodyA[i], b = bodyB[i];
        const uint32 taken = (a >= 0 ? bodyColours[a] : 0u) | (b >= 0 ? bodyColours[b] : 0u);
        int32 colour = kb2MaxConstraintColours;
        if (taken != 0xFFFFFFFFu)
        {
            colour = __builtin_ctz(~taken);
            const uint32 bit = 1u << colour;
            if (a >= 0)
                bodyColours[a] |= bit;
            if (b >= 0)
                bodyColours[b] |= bit;
            if (colour + 1 > used)
                used = colour + 1;
        }
        itemColours[i] = colour;
        ++counts[colour];
    }
    *overflow = counts[kb2MaxConstraintColours] > 0;
    // Greedy colours are taken lowest first, so colours 0 .. used - 1 are all in use; the
    // overflow goes last.
    int32 next[kb2MaxConstraintColours + 1];
    int32 at = 0;
    for (int32 c = 0; c < used; ++c)
    {
        colourStart[c] = at;
        next[c] = at;
        at += counts[c];
    }
    const int32 colourCount = used + (*overflow ? 1 : 0);
    if (*overflow)
    {
        colourStart[used] = at;
        next[kb2MaxConstraintColours] = at;
        at += counts[kb2MaxConstraintColours];
    }
    colourStart[colourCount] = at;
    for (int32 i = 0; i < count; ++i)
        order[next[itemColours[i]]++] = i;
    return colourCount;
}

int32 b2ColouredSolveThreads(int32 contactCount, int32 jointCount)
{
    const int32 workers = b2GetJobWorkerCount();
    if (workers <= 0)
        return 1;
    const int64_t share = (int64_t)kb2ColouredSolveJobsPerThread * (b2_jobOptions.m_IslandSolverContactsPerJob > 0 ? b2_jobOptions.m_IslandSolverContactsPerJob : 1);
    const int64_t threads = ((int64_t)contactCount + jointCount) / share;
    const int64_t most = (int64_t)(workers < kb2MaxTaskRanges - 1 ? workers : kb2MaxTaskRanges - 1) + 1;
    return (int32)(threads < 1 ? 1 : (threads > most ? most : threads));
}

b2ColouredIslandSolve::b2ColouredIslandSolve(b2DiscreteIsland* island) : m_island(island) {}

b2ColouredIslandSolve::~b2ColouredIslandSolve()
{
    SyncFence(m_helperFence);
    if (m_itemMemory != nullptr)
        b2Free(m_itemMemory, kb2JobMemLabel);
    if (m_memory != nullptr)
        b2Free(m_memory, kb2JobMemLabel);
}

void b2ColouredIslandSolve::BeginStage()
{
    if (m_stageStarts != nullptr)
        m_stageStarts[m_stageCount] = m_itemCount;
    ++m_stageCount;
}

void b2ColouredIslandSolve::AddItem(int32 kind, int32 iteration, int32 begin, int32 end)
{
    if (m_items != nullptr)
    {
        Item& item = m_items[m_itemCount];
        item.kind = kind;
        item.iteration = iteration;
        item.begin = begin;
        item.end = end;
    }
    ++m_itemCount;
}

void b2ColouredIslandSolve::AddSlices(int32 kind, int32 iteration, int32 count, int32 threads)
{
    for (int32 t = 0; t < threads; ++t)
        AddItem(kind, iteration, (int32)((int64_t)count * t / threads), (int32)((int64_t)count * (t + 1) / threads));
}

void b2ColouredIslandSolve::AddColourStages(int32 kind, int32 iteration, const int32* colourStart, int32 colourCount, bool overflow, int32 threads)
{
    for (int32 c = 0; c < colourCount; ++c)
    {
        BeginStage();
        // The overflow colour's constraints may share bodies: one claim, solved in order.
        if (overflow && c == colourCount - 1)
        {
            AddItem(kind, iteration, colourStart[c], colourStart[c + 1]);
            continue;
        }
        // Thread t's share of every colour is the colour's t-th slice; a colour lists its
        // constraints in island order, so a thread keeps meeting the same part of the island, and
        // its bodies stay in that thread's cache from colour to colour.
        const int32 first = colourStart[c], count = colourStart[c + 1] - first;
        for (int32 t = 0; t < threads; ++t)
            AddItem(kind, iteration, first + (int32)((int64_t)count * t / threads), first + (int32)((int64_t)count * (t + 1) / threads));
    }
}

void b2ColouredIslandSolve::AddStages(int32 threads)
{
    const b2DiscreteIsland& island = *m_island;
    const b2TimeStep& step = island.m_solverData.step;
    const int32 contacts = island.m_contactCount;
    m_itemCount = 0;
    m_stageCount = 0;
    // A contact's constraints are set up from its own contact and the bodies' entries alone.
    if (contacts > 0)
    {
        BeginStage();
        AddSlices(kSetUp, 0, contacts, threads);
    }
    if (step.warmStarting && contacts > 0)
        AddColourStages(kWarmStart, 0, m_contactColourStart, m_contactColourCount, m_contactOverflow, threads);
    AddColourStages(kJointInit, 0, m_jointColourStart, m_jointColourCount, m_jointOverflow, threads);
    for (int32 it = 0; it < step.velocityIterations; ++it)
    {
        AddColourStages(kJointVelocity, it, m_jointColourStart, m_jointColourCount, m_jointOverflow, threads);
        AddColourStages(kContactVelocity, it, m_contactColourStart, m_contactColourCount, m_contactOverflow, threads);
    }
    // Storing the impulses and moving the bodies touch different data: one stage.
    BeginStage();
    AddSlices(kStoreImpulses, 0, contacts, threads);
    AddSlices(kIntegratePositions, 0, island.m_bodyCount, threads);
    for (int32 it = 0; it < m_positionIterations; ++it)
    {
        if (m_positionItems != nullptr)
            m_positionItems[it] = m_itemCount;
        AddColourStages(kContactPosition, it, m_contactColourStart, m_contactColourCount, m_contactOverflow, threads);
        AddColourStages(kJointPosition, it, m_jointColourStart, m_jointColourCount, m_jointOverflow, threads);
    }
    if (m_positionItems != nullptr)
        m_positionItems[m_positionIterations] = m_itemCount;
    if (m_stageStarts != nullptr)
        m_stageStarts[m_stageCount] = m_itemCount;
}

void b2ColouredIslandSolve::Colour()
{
    b2DiscreteIsland& island = *m_island;
    const int32 contacts = island.m_contactCount, joints = island.m_jointCount, bodies = island.m_bodyCount;
    const int32 items = contacts > joints ? contacts : joints;
    m_positionIterations = island.m_solverData.step.positionIterations > 0 ? island.m_solverData.step.positionIterations : 0;
    const size_t pairBytes = b2ColourAlign(2 * (size_t)items * sizeof(int32));
    const size_t bodyBytes = b2ColourAlign((size_t)bodies * sizeof(uint32));
    const size_t itemBytes = b2ColourAlign((size_t)items * sizeof(int32));
    const size_t orderBytes = b2ColourAlign((size_t)contacts * sizeof(int32)) + b2ColourAlign((size_t)joints * sizeof(int32));
    const size_t startBytes = 2 * b2ColourAlign((kb2MaxConstraintColours + 2) * sizeof(int32));
    const size_t positionBytes = b2ColourAlign(((size_t)m_positionIterations + 1) * sizeof(int32));
    const size_t pointerBytes = b2ColourAlign((size_t)contacts * sizeof(b2Contact*));
    // The breadth-first walk's tables: body starts, the bodies' items, the queue, the places,
    // a sorting pass and the visiting order.
    const size_t walkBytes = b2ColourAlign(((size_t)bodies + 2) * sizeof(int32)) + b2ColourAlign(2 * (size_t)items * sizeof(int32))
        + 2 * b2ColourAlign((size_t)bodies * sizeof(int32)) + 2 * itemBytes;
    const size_t scratch = pairBytes + bodyBytes + itemBytes + pointerBytes + walkBytes;
    m_memory = b2Alloc((int32)(scratch + orderBytes + startBytes + positionBytes), kb2JobMemLabel);
    char* at = static_cast<char*>(m_memory);
    int32* pairA = reinterpret_cast<int32*>(at);
    int32* pairB = pairA + items;
    uint32* bodyColours = reinterpret_cast<uint32*>(at + pairBytes);
    int32* itemColours = reinterpret_cast<int32*>(at + pairBytes + bodyBytes);
    b2Contact** islandOrder = reinterpret_cast<b2Contact**>(at + pairBytes + bodyBytes + itemBytes);
    char* walk = at + pairBytes + bodyBytes + itemBytes + pointerBytes;
    int32* bodyStart = reinterpret_cast<int32*>(walk);
    walk += b2ColourAlign(((size_t)bodies + 2) * sizeof(int32));
    int32* bodyItems = reinterpret_cast<int32*>(walk);
    walk += b2ColourAlign(2 * (size_t)items * sizeof(int32));
    int32* queue = reinterpret_cast<int32*>(walk);
    walk += b2ColourAlign((size_t)bodies * sizeof(int32));
    int32* rank = reinterpret_cast<int32*>(walk);
    walk += b2ColourAlign((size_t)bodies * sizeof(int32));
    int32* sorting = reinterpret_cast<int32*>(walk);
    int32* visit = reinterpret_cast<int32*>(walk + itemBytes);
    at += scratch;
    m_contactOrder = reinterpret_cast<int32*>(at);
    at += b2ColourAlign((size_t)contacts * sizeof(int32));
    m_jointOrder = reinterpret_cast<int32*>(at);
    at += b2ColourAlign((size_t)joints * sizeof(int32));
    m_contactColourStart = reinterpret_cast<int32*>(at);
    at += b2ColourAlign((kb2MaxConstraintColours + 2) * sizeof(int32));
    m_jointColourStart = reinterpret_cast<int32*>(at);
    at += b2ColourAlign((kb2MaxConstraintColours + 2) * sizeof(int32));
    m_positionItems = reinterpret_cast<int32*>(at);

    // A contact shares the bodies it cannot move (the solver passes only read their entries);
    // its constraint takes the body's inverse mass and inertia.
    for (int32 i = 0; i < contacts; ++i)
    {
        const b2Contact* contact = island.m_contacts[i];
        const b2Body* bodyA = contact->m_fixtureA->m_body;
        const b2Body* bodyB = contact->m_fixtureB->m_body;
        pairA[i] = b2ConstraintMoves(bodyA->m_invMass, bodyA->m_invI) ? contact->m_islandIndexA : -1;
        pairB[i] = b2ConstraintMoves(bodyB->m_invMass, bodyB->m_invI) ? contact->m_islandIndexB : -1;
    }
    b2BreadthFirstOrder(pairA, pairB, contacts, bodies, bodyStart, bodyItems, queue, rank, sorting, visit);
    m_contactColourCount = b2ColourConstraints(pairA, pairB, contacts, bodies, bodyColours, itemColours, m_contactOrder, m_contactColourStart, &m_contactOverflow, visit);
    // The record's contacts in colour order, so that a colour's constraints lie side by side (a
    // pass walks its memory in order); the post-solve reports keep the island order.
    for (int32 i = 0; i < contacts; ++i)
        islandOrder[i] = island.m_contacts[i];
    for (int32 k = 0; k < contacts; ++k)
        island.m_contacts[k] = islandOrder[m_contactOrder[k]];
    island.m_reportOrder = m_contactOrder;
    // A joint writes both its bodies' entries: every body counts.
    for (int32 i = 0; i < joints; ++i)
    {
        pairA[i] = island.m_joints[i]->m_islandIndexA;
        pairB[i] = island.m_joints[i]->m_islandIndexB;
    }
    b2BreadthFirstOrder(pairA, pairB, joints, bodies, bodyStart, bodyItems, queue, rank, sorting, visit);
    m_jointColourCount = b2ColourConstraints(pairA, pairB, joints, bodies, bodyColours, itemColours, m_jointOrder, m_jointColourStart, &m_jointOverflow, visit);
}

void b2ColouredIslandSolve::Prepare(int32 helpers)
{
    const int32 threads = helpers + 1;
    // Count the items, then take their tables after the colours' and fill them.
    int32* positionItems = m_positionItems;
    m_positionItems = nullptr;
    AddStages(threads);
    m_positionItems = positionItems;
    const int32 capacity = m_itemCount;
    const int32 stages = m_stageCount;
    const size_t itemsBytes = b2ColourAlign((size_t)capacity * sizeof(Item));
    const size_t claimBytes = b2ColourAlign((size_t)capacity * sizeof(std::atomic<int32>));
    const size_t minBytes = b2ColourAlign((size_t)capacity * sizeof(float));
    const size_t okayBytes = b2ColourAlign((size_t)capacity * sizeof(bool));
    const size_t stageBytes = b2ColourAlign(((size_t)stages + 1) * sizeof(int32));
    m_itemMemory = b2Alloc((int32)(itemsBytes + claimBytes + minBytes + okayBytes + stageBytes), kb2JobMemLabel);
    char* at = static_cast<char*>(m_itemMemory);
    m_items = reinterpret_cast<Item*>(at);
    at += itemsBytes;
    m_claimed = reinterpret_cast<std::atomic<int32>*>(at);
    at += claimBytes;
    m_itemMinSeparation = reinterpret_cast<float*>(at);
    at += minBytes;
    m_itemJointsOkay = reinterpret_cast<bool*>(at);
    at += okayBytes;
    m_stageStarts = reinterpret_cast<int32*>(at);
    AddStages(threads);
    for (int32 i = 0; i < m_itemCount; ++i)
    {
        new (&m_claimed[i]) std::atomic<int32>(0);
        m_itemMinSeparation[i] = 0.0f;
        m_itemJointsOkay[i] = true;
    }
    m_threads = threads;
}

void b2ColouredIslandSolve::StartHelpers(int32 helpers)
{
    m_helpers = helpers;
    m_ready.store(0, std::memory_order_relaxed);
    if (helpers > 0)
        ScheduleJobForEach(m_helperFence, &b2ColouredIslandSolve::HelperJob, this, helpers, nullptr, kJobPriorityStartNow);
}

void b2ColouredIslandSolve::Run()
{
    Prepare(m_helpers);
    m_island->m_contactSolver.AdoptRotationTable(m_island->m_rotations);
    m_done.store(0, std::memory_order_relaxed);
    m_ready.store(1, std::memory_order_release);
    TakePart(0);
    // Items claimed by helpers may still run.
    b2ColourWait([this] { return m_done.load(std::memory_order_acquire) >= m_itemCount; });
    m_island->m_contactSolver.ClearRotationTable();
    bool solved = false;
    for (int32 it = 0; it < m_positionIterations && !solved; ++it)
        solved = PositionSolvedAt(it);
    m_island->m_positionSolved = solved;
}

void b2ColouredIslandSolve::HelperJob(void* self, unsigned index)
{
    b2ColouredIslandSolve* solve = static_cast<b2ColouredIslandSolve*>(self);
    b2ColourWait([solve] { return solve->m_ready.load(std::memory_order_acquire) != 0; });
    solve->TakePart((int32)index + 1);
}

bool b2ColouredIslandSolve::PositionSolvedAt(int32 iteration) const
{
    float minSeparation = 0.0f;
    bool jointsOkay = true;
    for (int32 i = m_positionItems[iteration]; i < m_positionItems[iteration + 1]; ++i)
    {
        minSeparation = b2Min(minSeparation, m_itemMinSeparation[i]);
        jointsOkay = jointsOkay && m_itemJointsOkay[i];
    }
    return minSeparation >= -3.0f * b2_linearSlop && jointsOkay;
}

void b2ColouredIslandSolve::TakePart(int32 thread)
{
    // Position iterations whose verdict this thread has read, and whether one was solved (the
    // iterations after it are then skipped, as the serial loop stops).
    int32 checked = 0;
    bool solved = false;
    auto run = [&](int32 k) {
        const Item& item = m_items[k];
        const bool position = item.kind == kContactPosition || item.kind == kJointPosition;
        while (position && !solved && checked < item.iteration)
        {
            solved = PositionSolvedAt(checked);
            ++checked;
        }
        if (!(position && solved))
            RunItem(item, k);
        m_done.fetch_add(1, std::memory_order_acq_rel);
    };
    for (int32 s = 0; s < m_stageCount; ++s)
    {
        const int32 first = m_stageStarts[s], end = m_stageStarts[s + 1];
        // A finished stage (a helper that came late): nothing left to claim.
        if (m_done.load(std::memory_order_relaxed) >= end)
            continue;
        // Every item of the stages before is claimed (each thread tries all of a stage's items
        // before it moves on), so the threads running them finish them.
        b2ColourWait([this, first] { return m_done.load(std::memory_order_acquire) >= first; });
        const int32 own = first + thread;
        if (own < end && m_claimed[own].exchange(1, std::memory_order_relaxed) == 0)
            run(own);
        for (int32 k = first; k < end; ++k)
        {
            if (k != own && m_claimed[k].load(std::memory_order_relaxed) == 0 && m_claimed[k].exchange(1, std::memory_order_relaxed) == 0)
                run(k);
        }
    }
}

void b2ColouredIslandSolve::RunItem(const Item& item, int32 index)
{
    b2DiscreteIsland& island = *m_island;
    b2ContactSolver& solver = island.m_contactSolver;
    const b2SolverData& data = island.m_solverData;
    switch (item.kind)
    {
        case kSetUp:
            solver.InitializeConstraints(item.begin, item.end);
            solver.InitializeVelocityConstraints(item.begin, item.end);
            break;
        case kWarmStart:
            solver.WarmStartColour(item.begin, item.end);
            break;
        case kJointInit:
            for (int32 k = item.begin; k < item.end; ++k)
                island.m_joints[m_jointOrder[k]]->InitVelocityConstraints(data);
            break;
        case kJointVelocity:
            for (int32 k = item.begin; k < item.end; ++k)
                island.m_joints[m_jointOrder[k]]->SolveVelocityConstraints(data);
            break;
        case kContactVelocity:
            solver.SolveVelocityColour(item.begin, item.end);
            break;
        case kStoreImpulses:
            solver.StoreImpulses(item.begin, item.end);
            break;
        case kIntegratePositions:
            for (int32 i = item.begin; i < item.end; ++i)
                b2IslandIntegratePosition(data.positions[i], data.velocities[i], data.step.dt);
            // The rotation table of the position stages: each body's entry from its new angle.
            if (island.m_rotations != nullptr)
            {
                for (int32 i = item.begin; i < item.end; ++i)
                {
                    island.m_rotations[i].angle = data.positions[i].a;
                    island.m_rotations[i].q.Set(data.positions[i].a);
                }
            }
            break;
        case kContactPosition:
            m_itemMinSeparation[index] = solver.SolvePositionColour(item.begin, item.end);
            break;
        default:
        {
            // Every joint runs, whatever the others answer.
            bool okay = true;
            for (int32 k = item.begin; k < item.end; ++k)
            {
                const bool jointOkay = island.m_joints[m_jointOrder[k]]->SolvePositionConstraints(data);
                okay = okay && jointOkay;
            }
            m_itemJointsOkay[index] = okay;
            break;
        }
    }
}
