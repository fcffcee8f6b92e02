/*
 * Owns the bodies and joints of a simulation and moves them forward in time. Step updates
 * contacts, then Solve groups touching and jointed bodies into islands and integrates each one,
 * SolveTOI goes back over fast pairs to stop them at their first impact, and sensor contacts are
 * updated last. The world is locked meanwhile, and the create and destroy methods refuse to work.
 * Island flags on bodies and contacts are shared scratch state, so Solve and SolveTOI begin by
 * resetting them. Queries and ray casts reach the broad phase through small adapters.
 */
#include "Modules/Physics2D/Solver/b2World.h"

#include "Modules/Physics2D/Solver/b2Island.h"
#include "Modules/Physics2D/Solver/b2TimeOfImpact.h"
#include "Modules/Physics2D/Solver/b2WorldParallel.h"
#include "Runtime/Jobs/JobSystem.h"

#include "Runtime/Logging/LogAssert.h"

#include <new>

// Sleeping, warm starting and continuous collision start enabled. A zero m_inv_dt0 makes the first
// step's dtRatio zero, so no stored impulse is carried into it.
b2World::b2World(const b2Vec2& gravity)
    : m_blockAllocator(kb2MemLabel)
    , m_stackAllocator(kb2MemLabel)
    , m_flags(e_clearForces)
    , m_bodyList(nullptr)
    , m_jointList(nullptr)
    , m_bodyCount(0)
    , m_jointCount(0)
    , m_bodies(kb2MemLabel)
    , m_staticBodies(kb2MemLabel)
    , m_gravity(gravity)
    , m_allowSleep(true)
    , m_inv_dt0(0.0f)
    , m_warmStarting(true)
    , m_continuousPhysics(true)
    , m_stepComplete(true)
    , m_islandCount(0)
    , m_toiIslandCount(0)
{
    // Contacts must come from the same block allocator as bodies and joints, since the destructor
    // leaves their memory to it rather than freeing them one by one.
    m_contactManager.m_allocator = &m_blockAllocator;
    m_bodies.reserve(1024);
    m_staticBodies.reserve(16);
}

b2World::~b2World()
{
    // The broad phase goes away whole; the block allocator takes bodies, contacts and joints with it.
    for (b2Body* b = m_bodyList; b; b = b->m_next)
    {
        b2Fixture* f = b->m_fixtureList;
        while (f)
        {
            b2Fixture* next = f->m_next;
            // Unlike in DestroyBody, proxies are not taken out of the broad phase one by one, so
            // the count is zeroed by hand before Destroy.
            f->m_proxyCount = 0;
            f->Destroy(&m_blockAllocator);
            f = next;
        }
    }
}

b2Body* b2World::CreateBody(const b2BodyDef* def)
{
    // Refused while a step runs (kept so: callbacks must not change the world under the solver).
    if (IsLocked() || def == nullptr)
        return nullptr;
    void* memory = m_blockAllocator.Allocate(sizeof(b2Body));
    b2Body* b = new (memory) b2Body(def, this);
    b->m_prev = nullptr;
    b->m_next = m_bodyList;
    if (m_bodyList)
        m_bodyList->m_prev = b;
    m_bodyList = b;
    ++m_bodyCount;
    // The index remembers the slot in the array for the body's type, which lets DestroyBody remove
    // the body without a search.
    dynamic_array<b2Body*>& array = b->m_type == b2_staticBody ? m_staticBodies : m_bodies;
    b->m_worldIndex = (int32)array.size();
    array.push_back(b);
    return b;
}

// Takes down what refers to the body first: joints, then contacts, then fixtures, and only then
// the body itself. A body of another world is ignored, as is a call during a step.
void b2World::DestroyBody(b2Body* b)
{
    if (IsLocked() || b == nullptr || b->m_world != this)
        return;

    b2JointEdge* je = b->m_jointList;
    while (je)
    {
        // Read before the call, because the edge is stored inside the joint that DestroyJoint
        // frees.
        b2JointEdge* next = je->next;
        DestroyJoint(je->joint);
        je = next;
    }
    b->m_jointList = nullptr;

    b2ContactEdge* ce = b->m_contactList;
    while (ce)
    {
        b2ContactEdge* next = ce->next;
        m_contactManager.Destroy(ce->contact);
        ce = next;
    }
    b->m_contactList = nullptr;

    b2Fixture* f = b->m_fixtureList;
    while (f)
    {
        b2Fixture* next = f->m_next;
        // Proxies leave the broad phase while the fixture still exists, so no query can reach a
        // freed fixture.
        f->DestroyProxies(&m_contactManager.m_broadPhase);
        f->Destroy(&m_blockAllocator);
        f->~b2Fixture();
        m_blockAllocator.Free(f, sizeof(b2Fixture));
        f = next;
    }
    b->m_fixtureList = nullptr;
    b->m_fixtureCount = 0;

    if (b->m_prev)
        b->m_prev->m_next = b->m_next;
    if (b->m_next)
        b->m_next->m_prev = b->m_prev;
    if (b == m_bodyList)
        m_bodyList = b->m_next;

    dynamic_array<b2Body*>& array = b->m_type == b2_staticBody ? m_staticBodies : m_bodies;
    int32 index = b->m_worldIndex;
    if (index >= 0 && index < (int32)array.size() && array[index] == b)
    {
        // The last entry fills the gap: removing index 1 of [a, b, c, d] gives [a, d, c], and d's
        // index becomes 1. After a removal the array may therefore no longer be in creation order.
        b2Body* last = array.back();
        array[index] = last;
        last->m_worldIndex = index;
        array.pop_back();
    }

    --m_bodyCount;
    b->~b2Body();
    m_blockAllocator.Free(b, sizeof(b2Body));
}

namespace
{
// Contacts of body B with body A get filtered again when a joint between them appears or goes.
void b2WorldFlagConnectedContacts(b2Body* bodyA, b2Body* bodyB)
{
    // Walking one body's list is enough, since a contact between the two has an edge on both. The
    // contacts are only marked here, not filtered.
    for (b2ContactEdge* edge = bodyB->m_contactList; edge; edge = edge->next)
    {
        if (edge->other == bodyA)
            edge->contact->FlagForFiltering();
    }
}
}

// Links the new joint at the head of the world list and of both bodies' edge lists. Returns null
// while locked, for a null definition, for equal or missing bodies, or when b2Joint::Create gives
// nothing.
b2Joint* b2World::CreateJoint(const b2JointDef* def)
{
    if (IsLocked() || def == nullptr)
        return nullptr;
    if (def->bodyA == nullptr || def->bodyB == nullptr || def->bodyA == def->bodyB)
    {
        ErrorString("b2World::CreateJoint: a joint needs two different bodies; none is created");
        return nullptr;
    }
    b2Joint* j = b2Joint::Create(def, &m_blockAllocator);
    if (j == nullptr)
        return nullptr;

    j->m_prev = nullptr;
    j->m_next = m_jointList;
    if (m_jointList)
        m_jointList->m_prev = j;
    m_jointList = j;
    ++m_jointCount;

    // Both edges live inside the joint, so linking needs no allocation; each names the body on the
    // far side, which is how Solve walks from body to body.
    j->m_edgeA.joint = j;
    j->m_edgeA.other = j->m_bodyB;
    j->m_edgeA.prev = nullptr;
    j->m_edgeA.next = j->m_bodyA->m_jointList;
    if (j->m_bodyA->m_jointList)
        j->m_bodyA->m_jointList->prev = &j->m_edgeA;
    j->m_bodyA->m_jointList = &j->m_edgeA;

    j->m_edgeB.joint = j;
    j->m_edgeB.other = j->m_bodyA;
    j->m_edgeB.prev = nullptr;
    j->m_edgeB.next = j->m_bodyB->m_jointList;
    if (j->m_bodyB->m_jointList)
        j->m_bodyB->m_jointList->prev = &j->m_edgeB;
    j->m_bodyB->m_jointList = &j->m_edgeB;

    if (!def->collideConnected)
        b2WorldFlagConnectedContacts(def->bodyA, def->bodyB);
    return j;
}

void b2World::DestroyJoint(b2Joint* j)
{
    if (IsLocked() || j == nullptr)
        return;
    bool collideConnected = j->m_collideConnected;

    if (j->m_prev)
        j->m_prev->m_next = j->m_next;
    if (j->m_next)
        j->m_next->m_prev = j->m_prev;
    if (j == m_jointList)
        m_jointList = j->m_next;

    b2Body* bodyA = j->m_bodyA;
    b2Body* bodyB = j->m_bodyB;
    // A sleeping body may have been held by this joint, so both are woken to react to its loss.
    bodyA->SetAwake(true);
    bodyB->SetAwake(true);

    if (j->m_edgeA.prev)
        j->m_edgeA.prev->next = j->m_edgeA.next;
    if (j->m_edgeA.next)
        j->m_edgeA.next->prev = j->m_edgeA.prev;
    if (&j->m_edgeA == bodyA->m_jointList)
        bodyA->m_jointList = j->m_edgeA.next;
    j->m_edgeA.prev = nullptr;
    j->m_edgeA.next = nullptr;

    if (j->m_edgeB.prev)
        j->m_edgeB.prev->next = j->m_edgeB.next;
    if (j->m_edgeB.next)
        j->m_edgeB.next->prev = j->m_edgeB.prev;
    if (&j->m_edgeB == bodyB->m_jointList)
        bodyB->m_jointList = j->m_edgeB.next;
    j->m_edgeB.prev = nullptr;
    j->m_edgeB.next = nullptr;

    b2Joint::Destroy(j, &m_blockAllocator);
    --m_jointCount;

    if (!collideConnected)
        b2WorldFlagConnectedContacts(bodyA, bodyB);
}

// Grows an island from each eligible seed by depth-first search over contacts and joints, solves
// it on its own, then updates the fixtures of the bodies that took part.
void b2World::Solve(const b2TimeStep& step)
{
    b2Island island(m_bodyCount, m_contactManager.GetContactCount(), m_jointCount, &m_stackAllocator, m_contactManager.m_contactListener);
    m_islandCount = 0;

    for (b2Body* b = m_bodyList; b; b = b->m_next)
        b->m_flags &= 0xFEFE;
    for (b2Contact* c = m_contactManager.m_contactList; c; c = c->m_next)
        c->m_flags &= ~b2Contact::e_islandFlag;
    for (b2Joint* j = m_jointList; j; j = j->m_next)
        j->m_islandFlag = false;

    // A body is flagged when it is pushed, not when it is popped, so it sits on the stack at most
    // once and m_bodyCount entries are enough.
    int32 stackSize = m_bodyCount;
    b2Body** stack = (b2Body**)m_stackAllocator.Allocate(stackSize * (int32)sizeof(b2Body*));

    for (size_t seedIndex = 0; seedIndex < m_bodies.size(); ++seedIndex)
    {
        b2Body* seed = m_bodies[seedIndex];
        if ((seed->m_flags & 0x23) != 0x22)
            continue;

        island.Clear();
        int32 stackCount = 0;
        stack[stackCount++] = seed;
        seed->m_flags |= b2Body::e_islandFlag;

        while (stackCount > 0)
        {
            b2Body* b = stack[--stackCount];
            island.Add(b);

            // A static body joins the island but does not carry it further.
            if (b->m_type == b2_staticBody)
            {
                b->SetAwake(false);
                continue;
            }
            b->SetAwake(true);

            for (b2ContactEdge* ce = b->m_contactList; ce; ce = ce->next)
            {
                b2Contact* contact = ce->contact;
                if (contact->m_flags & b2Contact::e_islandFlag)
                    continue;
                if ((contact->m_flags & 7) != 6)
                    continue;
                // Sensors report overlaps but push nothing, so they must not tie bodies into one
                // island.
                if (contact->m_fixtureA->m_isSensor || contact->m_fixtureB->m_isSensor)
                    continue;
                if (contact->m_fixtureA->m_body->m_type != b2_dynamicBody && contact->m_fixtureB->m_body->m_type != b2_dynamicBody)
                    continue;
                island.Add(contact);
                contact->m_flags |= b2Contact::e_islandFlag;
                b2Body* other = ce->other;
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
                // An inactive body is not simulated, so the joint is left out, neither solved nor
                // followed.
                if (!other->IsActive())
                    continue;
                island.Add(je->joint);
                je->joint->m_islandFlag = true;
                if (other->m_flags & b2Body::e_islandFlag)
                    continue;
                stack[stackCount++] = other;
                other->m_flags |= b2Body::e_islandFlag;
            }
        }

        // Island indices are needed by the solvers before PrepareIndices clears them.
        island.PrepareIndices();
        island.Solve(step, m_gravity, m_allowSleep);
        ++m_islandCount;

        for (int32 i = 0; i < island.m_bodyCount; ++i)
        {
            b2Body* b = island.m_bodies[i];
            b->m_islandIndex = -1;
            // Static bodies lose the flag so that several islands can share them, such as two
            // separate stacks on one floor. Other bodies keep it, and the fixture loop after the
            // search relies on that.
            if (b->m_type == b2_staticBody)
                b->m_flags &= ~b2Body::e_islandFlag;
        }
    }

    m_stackAllocator.Free(stack);

    // Flagged bodies were solved and may have moved, so their proxies must be refreshed before
    // FindNewContacts looks for pairs.
    for (size_t i = 0; i < m_bodies.size(); ++i)
    {
        b2Body* b = m_bodies[i];
        if (b->m_flags & b2Body::e_islandFlag)
            b->SynchronizeFixtures();
    }

    m_contactManager.FindNewContacts();
}

// Moves the two bodies to the impact, solves a small island around them for the rest of the step
// and returns true, with the island flags still set for the caller to clear. Returns false, with
// both poses restored, when the updated contact turns out disabled or not touching.
bool b2World::SolveTOIEvent(b2Island& island, const b2TimeStep& step, b2Contact* minContact, float minAlpha)
{
    b2Fixture* fA = minContact->m_fixtureA;
    b2Fixture* fB = minContact->m_fixtureB;
    b2Body* bA = fA->m_body;
    b2Body* bB = fB->m_body;
    b2Sweep backup1 = bA->m_sweep;
    b2Sweep backup2 = bB->m_sweep;
    bA->Advance(minAlpha);
    bB->Advance(minAlpha);

    minContact->Update(m_contactManager.m_contactListener);
    // The stored impact time is used up; the count limits how often this contact can trigger
    // within one step.
    minContact->m_flags &= ~b2Contact::e_toiFlag;
    ++minContact->m_toiCount;

    if (!minContact->IsEnabled() || !minContact->IsTouching())
    {
        // A disabled contact is skipped by the next scan in SolveTOI, which could otherwise pick
        // the same impact again.
        minContact->SetEnabled(false);
        bA->m_sweep = backup1;
        bB->m_sweep = backup2;
        bA->SynchronizeTransform();
        bB->SynchronizeTransform();
        return false;
    }

    bA->SetAwake(true);
    bB->SetAwake(true);

    island.Clear();
    island.Add(bA);
    island.Add(bB);
    island.Add(minContact);
    bA->m_flags |= b2Body::e_islandFlag;
    bB->m_flags |= b2Body::e_islandFlag;
    minContact->m_flags |= b2Contact::e_islandFlag;

    // The island grows from the two impact bodies alone and one level deep; their neighbours' own
    // contacts are not followed.
    b2Body* bodies[2] = {bA, bB};
    for (int32 i = 0; i < 2; ++i)
    {
        b2Body* body = bodies[i];
        if (body->m_type != b2_dynamicBody)
            continue;
        for (b2ContactEdge* ce = body->m_contactList; ce; ce = ce->next)
        {
            // Kept so: the island stops growing at its fixed capacity.
            if (island.m_bodyCount == island.m_bodyCapacity || island.m_contactCount == island.m_contactCapacity)
                break;
            b2Contact* contact = ce->contact;
            if (contact->m_flags & b2Contact::e_islandFlag)
                continue;
            b2Body* other = ce->other;
            // Two dynamic bodies are joined here only when one is a bullet; static and kinematic
            // neighbours need no such flag.
            if (other->m_type == b2_dynamicBody && !body->IsBullet() && !other->IsBullet())
                continue;
            if (contact->m_fixtureA->m_isSensor || contact->m_fixtureB->m_isSensor)
                continue;

            b2Sweep backup = other->m_sweep;
            // A body already in the island stands at minAlpha; others are brought there so that
            // the contact is tested at one moment.
            if ((other->m_flags & b2Body::e_islandFlag) == 0)
                other->Advance(minAlpha);

            contact->Update(m_contactManager.m_contactListener);
            if (!contact->IsEnabled() || !contact->IsTouching())
            {
                other->m_sweep = backup;
                other->SynchronizeTransform();
                continue;
            }

            contact->m_flags |= b2Contact::e_islandFlag;
            island.Add(contact);
            if (other->m_flags & b2Body::e_islandFlag)
                continue;
            other->m_flags |= b2Body::e_islandFlag;
            if (other->m_type != b2_staticBody)
                other->SetAwake(true);
            island.Add(other);
        }
    }

    b2TimeStep subStep;
    // Only the time after the impact is left: with dt 0.02 and minAlpha 0.75, that is 0.005 and
    // inv_dt is 200.
    subStep.dt = (1.0f - minAlpha) * step.dt;
    subStep.inv_dt = subStep.dt > 0.0f ? 1.0f / subStep.dt : 0.0f;
    subStep.dtRatio = 1.0f;
    subStep.positionIterations = b2_toiPositionIterations;
    subStep.velocityIterations = step.velocityIterations;
    // Stored impulses belong to the full step, so the sub-step does not start from them.
    subStep.warmStarting = false;

    int32 toiIndexA = bA->m_islandIndex;
    int32 toiIndexB = bB->m_islandIndex;
    island.PrepareIndices();
    island.SolveTOI(subStep, toiIndexA, toiIndexB);
    ++m_toiIslandCount;
    return true;
}

// Repeatedly finds the earliest impact among the continuous contacts, resolves it with
// SolveTOIEvent and searches again, until no impact is left before the end of the step. Times are
// fractions of the step, from 0 at its start to 1 at its end.
void b2World::SolveTOI(const b2TimeStep& step)
{
    // There is room for no joints: sub-steps handle contacts alone, so a joint can be pulled
    // slightly off until the next Solve.
    b2Island island(b2_maxTOIBodies, b2_maxTOIContacts, 0, &m_stackAllocator, m_contactManager.m_contactListener);
    m_toiIslandCount = 0;
    dynamic_array<b2Contact*>& contacts = m_contactManager.m_continuousContacts;

    if (m_stepComplete)
    {
        for (b2Body* b = m_bodyList; b; b = b->m_next)
        {
            b->m_flags &= ~b2Body::e_islandFlag;
            // This is the fraction of the step the body has already been advanced to, so it starts
            // again from zero.
            b->m_sweep.alpha0 = 0.0f;
            b->m_islandIndex = -1;
        }
        for (size_t i = 0; i < contacts.size(); ++i)
        {
            b2Contact* c = contacts[i];
            c->m_islandIndexA = -1;
            c->m_islandIndexB = -1;
            c->m_flags &= ~(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
            c->m_toiCount = 0;
            c->m_toi = 1.0f;
        }
    }

    for (;;)
    {
        b2Contact* minContact = nullptr;
        float minAlpha = 1.0f;

        for (size_t i = 0; i < contacts.size(); ++i)
        {
            b2Contact* c = contacts[i];
            c->m_islandIndexA = -1;
            c->m_islandIndexB = -1;
            if (!c->IsEnabled())
                continue;
            // Kept so: a contact with more than the sub-step limit of events waits for the next step.
            if (c->m_toiCount > b2_maxSubSteps)
                continue;

            float alpha = 1.0f;
            // An impact time from an earlier scan is reused until an island solve moves one of the
            // bodies and the loop below clears the flag.
            if (c->m_flags & b2Contact::e_toiFlag)
            {
                alpha = c->m_toi;
            }
            else
            {
                b2Fixture* fA = c->m_fixtureA;
                b2Fixture* fB = c->m_fixtureB;
                if (fA->IsSensor() || fB->IsSensor())
                    continue;
                b2Body* bA = fA->m_body;
                b2Body* bB = fB->m_body;
                bool activeA = bA->IsAwake() && bA->m_type != b2_staticBody;
                bool activeB = bB->IsAwake() && bB->m_type != b2_staticBody;
                if (!activeA && !activeB)
                    continue;
                if (!b2IsContinuousPair(bA, bB))
                    continue;

                float alpha0 = bA->m_sweep.alpha0;
                // Both sweeps must start at the same moment. With fractions 0.2 and 0.5, the first
                // is advanced to 0.5 and the search covers the remaining half.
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

                b2TOIInput input;
                input.proxyA.Set(fA->m_shape, c->m_indexA);
                input.proxyB.Set(fB->m_shape, c->m_indexB);
                input.proxyA.m_radius = c->m_manifold.radiusA;
                input.proxyB.m_radius = c->m_manifold.radiusB;
                input.sweepA = bA->m_sweep;
                input.sweepB = bB->m_sweep;
                input.tMax = 1.0f;

                b2TOIOutput output;
                b2TimeOfImpact(&output, &input);
                float beta = output.t;
                // The result covers only the remaining part, so it is mapped back to the whole
                // step: alpha0 0.5 and beta 0.5 give 0.75. States other than touching count as no
                // impact.
                if (output.state == b2TOIOutput::e_touching)
                    alpha = b2Min(alpha0 + (1.0f - alpha0) * beta, 1.0f);
                else
                    alpha = 1.0f;
                c->m_toi = alpha;
                c->m_flags |= b2Contact::e_toiFlag;
            }

            if (alpha < minAlpha)
            {
                minContact = c;
                minAlpha = alpha;
            }
        }

        // An impact later than b2_toiCompletion is too close to the end of the step to earn a
        // sub-step.
        if (minContact == nullptr || b2_toiCompletion < minAlpha)
        {
            m_stepComplete = true;
            break;
        }

        if (!SolveTOIEvent(island, step, minContact, minAlpha))
            continue;

        for (int32 i = 0; i < island.m_bodyCount; ++i)
        {
            b2Body* body = island.m_bodies[i];
            body->m_flags &= ~b2Body::e_islandFlag;
            if (body->m_type != b2_dynamicBody)
                continue;
            body->SynchronizeFixtures();
            // These bodies have new motion, so the impact times stored for their contacts are out
            // of date and must be computed again.
            for (b2ContactEdge* ce = body->m_contactList; ce; ce = ce->next)
                ce->contact->m_flags &= ~(b2Contact::e_toiFlag | b2Contact::e_islandFlag);
        }

        m_contactManager.FindNewContacts();
    }
}

// With a dt of zero, contacts and sensors are still updated, but nothing is integrated and
// m_inv_dt0 keeps its value.
void b2World::Step(float dt, int32 velocityIterations, int32 positionIterations)
{
    // The parallel forms need the job system and a worker: without one every range would run on
    // this thread anyway, at the cost of the tasks' bookkeeping and merges, so the step stays
    // serial (the results are the same).
    const bool parallel = b2_jobOptions.useMultithreading && IsJobSystemCreated() && b2GetJobWorkerCount() > 0;

    if (m_flags & e_newFixture)
    {
        if (parallel)
            FindNewContactsParallel();
        else
            m_contactManager.FindNewContacts();
        m_flags &= ~e_newFixture;
    }

    m_flags |= e_locked;

    b2TimeStep step;
    step.dt = dt;
    step.velocityIterations = velocityIterations;
    step.positionIterations = positionIterations;
    step.inv_dt = dt > 0.0f ? 1.0f / dt : 0.0f;
    // Compares this step with the last one that had time in it: 0.02 followed by 0.01 gives 50 *
    // 0.01 = 0.5. The joints scale their stored impulses by it.
    step.dtRatio = m_inv_dt0 * dt;
    step.warmStarting = m_warmStarting;

    if (parallel)
        CollideParallel();
    else
        m_contactManager.Collide();

    if (m_stepComplete && step.dt > 0.0f)
    {
        if (parallel)
            SolveParallel(step);
        else
            Solve(step);
    }

    if (m_continuousPhysics && step.dt > 0.0f)
    {
        if (parallel)
            SolveTOIParallel(step);
        else
            SolveTOI(step);
    }

    if (step.dt > 0.0f)
        m_inv_dt0 = step.inv_dt;

    // Cleared only after both solve phases, so a force acts for one step; with the flag off,
    // forces stay on the bodies.
    if (m_flags & e_clearForces)
    {
        if (parallel)
        {
            ClearForcesParallel();
        }
        else
        {
            for (b2Body* body = m_bodyList; body; body = body->m_next)
            {
                body->m_force.SetZero();
                body->m_torque = 0.0f;
            }
        }
    }

    // Sensor overlaps follow the poses at the end of the step.
    if (parallel)
    {
        UpdateTriggerContactsParallel();
    }
    else
    {
        for (b2Contact* c = m_contactManager.m_contactList; c; c = c->m_next)
        {
            if (!c->IsEnabled())
                continue;
            if (!c->m_fixtureA->m_isSensor && !c->m_fixtureB->m_isSensor)
                continue;
            b2Body* bA = c->m_fixtureA->m_body;
            b2Body* bB = c->m_fixtureB->m_body;
            bool activeA = bA->IsAwake() && bA->m_type != b2_staticBody;
            bool activeB = bB->IsAwake() && bB->m_type != b2_staticBody;
            if (activeA || activeB)
                c->Update(m_contactManager.m_contactListener);
        }
    }

    m_flags &= ~e_locked;
}

namespace
{
// Adapts the broad phase's proxy callback to a fixture callback. A fixture with several proxies
// can be reported once for each, and the callback's answer goes back unchanged.
struct b2WorldQueryWrapper
{
    bool QueryCallback(int32 proxyId)
    {
        b2FixtureProxy* proxy = (b2FixtureProxy*)broadPhase->GetUserData(proxyId);
        return callback->ReportFixture(proxy->fixture);
    }
    const b2BroadPhase* broadPhase;
    b2QueryCallback* callback;
};

struct b2WorldQueryProxyWrapper
{
    bool QueryCallback(int32 proxyId)
    {
        return callback->ReportProxy((b2FixtureProxy*)broadPhase->GetUserData(proxyId));
    }
    const b2BroadPhase* broadPhase;
    b2QueryProxyCallback* callback;
};

struct b2WorldRayCastWrapper
{
    float RayCastCallback(const b2RayCastInput& input, int32 proxyId)
    {
        b2FixtureProxy* proxy = (b2FixtureProxy*)broadPhase->GetUserData(proxyId);
        b2Fixture* fixture = proxy->fixture;
        b2RayCastOutput output;
        // A miss hands back the current maxFraction, so the ray is neither shortened nor ended.
        if (!fixture->m_shape->RayCast(&output, input, fixture->m_body->m_xf, proxy->childIndex))
            return input.maxFraction;
        float fraction = output.fraction;
        // From (0, 0) to (10, 0), a fraction of 0.25 gives the point (2.5, 0).
        b2Vec2 point = (1.0f - fraction) * input.p1 + fraction * input.p2;
        return callback->ReportFixture(fixture, point, output.normal, fraction);
    }
    const b2BroadPhase* broadPhase;
    b2RayCastCallback* callback;
};
}

void b2World::QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const
{
    if (callback == nullptr)
        return;
    b2WorldQueryWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    m_contactManager.m_broadPhase.Query(&wrapper, aabb);
}

void b2World::QueryAABB(b2QueryProxyCallback* callback, const b2AABB& aabb) const
{
    if (callback == nullptr)
        return;
    b2WorldQueryProxyWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    m_contactManager.m_broadPhase.Query(&wrapper, aabb);
}

void b2World::RayCast(b2RayCastCallback* callback, const b2Vec2& point1, const b2Vec2& point2) const
{
    if (callback == nullptr)
        return;
    b2WorldRayCastWrapper wrapper{&m_contactManager.m_broadPhase, callback};
    b2RayCastInput input;
    // A limit of 1 ends the ray at point2, which is therefore an end point and not a direction.
    input.maxFraction = 1.0f;
    input.p1 = point1;
    input.p2 = point2;
    m_contactManager.m_broadPhase.RayCast(&wrapper, input);
}
