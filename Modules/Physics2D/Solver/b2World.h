#pragma once

#include "Modules/Physics2D/Solver/b2BlockAllocator.h"
#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2Contact.h"
#include "Modules/Physics2D/Solver/b2ContactManager.h"
#include "Modules/Physics2D/Solver/b2Joint.h"
#include "Modules/Physics2D/Solver/b2StackAllocator.h"
#include "Modules/Physics2D/Solver/b2TimeStep.h"

class b2Island;

class b2World
{
public:
    enum
    {
        e_newFixture = 0x0001,
        e_locked = 0x0002,
        e_clearForces = 0x0004
    };

    explicit b2World(const b2Vec2& gravity);
    ~b2World();
    b2World(const b2World&) = delete;
    b2World& operator=(const b2World&) = delete;

    void SetContactFilter(b2ContactFilter* filter) { m_contactManager.m_contactFilter = filter; }
    void SetContactListener(b2ContactListener* listener) { m_contactManager.m_contactListener = listener; }

    b2Body* CreateBody(const b2BodyDef* def);
    void DestroyBody(b2Body* body);
    b2Joint* CreateJoint(const b2JointDef* def);
    void DestroyJoint(b2Joint* joint);

    void Step(float dt, int32 velocityIterations, int32 positionIterations);

    void QueryAABB(b2QueryCallback* callback, const b2AABB& aabb) const;
    void QueryAABB(b2QueryProxyCallback* callback, const b2AABB& aabb) const;
    void RayCast(b2RayCastCallback* callback, const b2Vec2& point1, const b2Vec2& point2) const;

    bool IsLocked() const { return (m_flags & e_locked) != 0; }
    b2Body* GetBodyList() const { return m_bodyList; }
    b2Contact* GetContactList() const { return m_contactManager.m_contactList; }
    int32 GetBodyCount() const { return m_bodyCount; }
    int32 GetJointCount() const { return m_jointCount; }
    int32 GetContactCount() const { return m_contactManager.GetContactCount(); }

    void Solve(const b2TimeStep& step);
    void SolveTOI(const b2TimeStep& step);
    // One time-of-impact event: advances the pair, builds and solves its island; false when the
    // event is given up (the contact is no longer touching or enabled).
    bool SolveTOIEvent(b2Island& island, const b2TimeStep& step, b2Contact* minContact, float minAlpha);

    // The job-parallel forms of the step's phases (used while b2_jobOptions.useMultithreading is
    // set and a job system exists).
    void ClearIslandFlagsParallel();
    void ClearForcesParallel();
    void SynchronizeFixturesParallel();
    void CollideParallel();
    void FindNewContactsParallel();
    void UpdateTriggerContactsParallel();
    void SolveParallel(const b2TimeStep& step);
    void SolveTOIParallel(const b2TimeStep& step);
    void SynchronizeContinuousFixturesParallel(b2Island& island);

    b2BlockAllocator m_blockAllocator;
    b2StackAllocator m_stackAllocator;
    int32 m_flags;
    b2ContactManager m_contactManager;
    b2Body* m_bodyList;
    b2Joint* m_jointList;
    int32 m_bodyCount;
    int32 m_jointCount;
    dynamic_array<b2Body*> m_bodies;
    dynamic_array<b2Body*> m_staticBodies;
    b2Vec2 m_gravity;
    bool m_allowSleep;
    float m_inv_dt0;
    bool m_warmStarting;
    bool m_continuousPhysics;
    bool m_stepComplete;
    int32 m_islandCount;
    int32 m_toiIslandCount;
    // Statistics of the last parallel step: bodies listed by the island records (a static body
    // once per record that holds it) and minimum time-of-impact searches run.
    int32 m_recordBodyCount = 0;
    // Records of the last parallel solve that took the coloured solve (b2ColouredIsland.h).
    int32 m_colouredRecordCount = 0;
    int32 m_toiSearchCount = 0;
};
