#pragma once

#include "Modules/Physics2D/Solver/b2Collision.h"
#include "Modules/Physics2D/Solver/b2TimeStep.h"

class b2Contact;
class b2StackAllocator;

// Whether a contact constraint can move a body (an inverse mass or inertia). The entry of a body
// it cannot move is only read; the coloured island solve lets the constraints of one colour share
// such bodies and so never writes them, while the serial passes write every entry back.
inline bool b2ConstraintMoves(float invMass, float invI)
{
    return invMass != 0.0f || invI != 0.0f;
}

struct b2VelocityConstraintPoint
{
    b2Vec2 rA;
    b2Vec2 rB;
    float normalImpulse;
    float tangentImpulse;
    float normalMass;
    float tangentMass;
    float velocityBias;
};

struct b2ContactVelocityConstraint
{
    b2VelocityConstraintPoint points[b2_maxManifoldPoints];
    b2Vec2 normal;
    b2Mat22 normalMass;
    b2Mat22 K;
    int32 indexA;
    int32 indexB;
    float invMassA, invMassB;
    float invIA, invIB;
    float friction;
    float restitution;
    float tangentSpeed;
    int32 pointCount;
    int32 contactIndex;
};

struct b2ContactPositionConstraint
{
    b2Vec2 localPoints[b2_maxManifoldPoints];
    b2Vec2 localNormal;
    b2Vec2 localPoint;
    int32 indexA;
    int32 indexB;
    float invMassA, invMassB;
    b2Vec2 localCenterA, localCenterB;
    float invIA, invIB;
    int32 type;
    float radiusA, radiusB;
    int32 pointCount;
};

// A body's angle and the rotation made from it.
struct b2BodyRotation
{
    float angle;
    b2Rot q;
};

struct b2ContactSolverDef
{
    b2TimeStep step;
    b2Contact** contacts;
    int32 count;
    b2Position* positions;
    b2Velocity* velocities;
    b2StackAllocator* allocator;
};

class b2ContactSolver
{
public:
    explicit b2ContactSolver(b2ContactSolverDef* def);
    // Works on constraint arrays the caller owns and fills them only through the range calls
    // below (the parallel island solve sets up its contacts in jobs).
    b2ContactSolver(const b2ContactSolverDef* def, b2ContactPositionConstraint* positionConstraints, b2ContactVelocityConstraint* velocityConstraints);
    ~b2ContactSolver();
    b2ContactSolver(const b2ContactSolver&) = delete;
    b2ContactSolver& operator=(const b2ContactSolver&) = delete;

    void InitializeConstraints(int32 begin, int32 end);
    void InitializeVelocityConstraints(int32 begin, int32 end);
    void StoreImpulses(int32 begin, int32 end);
    void InitializeVelocityConstraints();
    void WarmStart();
    void SolveVelocityConstraints();
    void StoreImpulses();
    bool SolvePositionConstraints();
    bool SolveTOIPositionConstraints(int32 toiIndexA, int32 toiIndexB);

    // The same passes over the constraints [begin, end), which share no body they can move (one
    // colour of the coloured island solve): entries of bodies a constraint cannot move are read,
    // never written, so such bodies may be shared. The position form returns the smallest
    // separation it met (0 at most), not the verdict.
    void WarmStartColour(int32 begin, int32 end);
    void SolveVelocityColour(int32 begin, int32 end);
    float SolvePositionColour(int32 begin, int32 end);

    // The serial position iterations may carry each body's rotation from constraint to
    // constraint: a body's sine and cosine are made again only when its angle has changed since
    // they were last made (the same bits as making them every time). The table has an entry per
    // body, filled from the positions by UseRotationTable after the positions are integrated,
    // and is the caller's until ClearRotationTable. Without one, each constraint makes its
    // bodies' rotations itself (the time-of-impact pass). The coloured pass shares the table
    // among its threads: it writes only the entries of bodies a constraint moves (one constraint
    // of a colour each), and its caller fills the entries between stages (AdoptRotationTable).
    // The velocity constraints' set-up reads the table too (filled from the step's first
    // positions), never writing it.
    static size_t RotationTableBytes(int32 bodyCount);
    void UseRotationTable(void* memory, int32 bodyCount);
    void AdoptRotationTable(b2BodyRotation* rotations) { m_rotations = rotations; }
    void ClearRotationTable() { m_rotations = nullptr; }

    b2TimeStep m_step;
    b2Position* m_positions;
    b2Velocity* m_velocities;
    b2StackAllocator* m_allocator;
    b2ContactPositionConstraint* m_positionConstraints;
    b2ContactVelocityConstraint* m_velocityConstraints;
    b2Contact** m_contacts;
    int32 m_count;
    bool m_ownsConstraints;
    b2BodyRotation* m_rotations = nullptr;
};
