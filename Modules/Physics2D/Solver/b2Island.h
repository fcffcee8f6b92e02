#pragma once

#include "Modules/Physics2D/Solver/b2TimeStep.h"

class b2Body;
class b2Contact;
class b2Joint;
class b2World;
class b2StackAllocator;
class b2ContactListener;
struct b2ContactVelocityConstraint;

// One position step with the per-step translation and rotation limits; the stored velocity is the clamped one.
inline void b2IslandIntegratePosition(b2Position& position, b2Velocity& velocity, float h)
{
    b2Vec2 translation = h * velocity.v;
    if (b2Dot(translation, translation) > b2_maxTranslationSquared)
        velocity.v *= b2_maxTranslation / translation.Length();
    float rotation = h * velocity.w;
    if (rotation * rotation > b2_maxRotationSquared)
        velocity.w *= b2_maxRotation / std::fabs(rotation);
    position.c += h * velocity.v;
    position.a += h * velocity.w;
}

class b2Island
{
public:
    b2Island(int32 bodyCapacity, int32 contactCapacity, int32 jointCapacity, b2StackAllocator* allocator, b2ContactListener* listener);
    ~b2Island();
    b2Island(const b2Island&) = delete;
    b2Island& operator=(const b2Island&) = delete;

    void Clear() { m_bodyCount = 0; m_contactCount = 0; m_jointCount = 0; }
    void Add(b2Body* body);
    void Add(b2Contact* contact) { m_contacts[m_contactCount++] = contact; }
    void Add(b2Joint* joint) { m_joints[m_jointCount++] = joint; }
    void PrepareIndices();
    void Solve(const b2TimeStep& step, const b2Vec2& gravity, bool allowSleep);
    void SolveTOI(const b2TimeStep& subStep, int32 toiIndexA, int32 toiIndexB);
    void Report(const b2ContactVelocityConstraint* constraints);
    // Integrates body i's position over h and stores position and velocity in the body.
    void IntegrateAndStore(int32 i, float h);

    // Set by the parallel continuous phase: large islands integrate their positions in jobs.
    b2World* m_parallelWorld = nullptr;

    b2StackAllocator* m_allocator;
    b2ContactListener* m_listener;
    b2Body** m_bodies;
    b2Contact** m_contacts;
    b2Joint** m_joints;
    b2Position* m_positions;
    b2Velocity* m_velocities;
    int32 m_bodyCount;
    int32 m_jointCount;
    int32 m_contactCount;
    int32 m_bodyCapacity;
    int32 m_contactCapacity;
    int32 m_jointCapacity;
};
