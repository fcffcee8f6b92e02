/*
 * Joins two bodies by ropes over fixed world points so that lengthA + ratio * lengthB stays
 * constant. InitVelocityConstraints caches arms, rope directions and effective mass and applies
 * the previous impulse. SolveVelocityConstraints uses those caches to cancel the rate of change,
 * while SolvePositionConstraints measures the ropes again and moves the bodies. It still needs the
 * masses and local centres cached earlier.
 */
#include "Modules/Physics2D/Solver/b2PulleyJoint.h"

namespace
{
// A rope end within ten slops of its ground anchor gives no direction.
const float kb2PulleyMinRopeLength = 10.0f * b2_linearSlop;

// Normalizes in place but returns the length from before. A rope that is too short becomes the
// zero vector: that side gets no impulse, yet its length still counts in the position error.
float b2PulleyNormalizeRope(b2Vec2* u)
{
    float length = u->Length();
    if (length > kb2PulleyMinRopeLength)
        *u *= 1.0f / length;
    else
        u->SetZero();
    return length;
}

float b2PulleyMass(float mA, float iA, const b2Vec2& rA, const b2Vec2& uA, float mB, float iB, const b2Vec2& rB, const b2Vec2& uB, float ratio)
{
    float ruA = b2Cross(rA, uA);
    float ruB = b2Cross(rB, uB);
    // The ratio is squared because it scales both the speed of B in the constraint and the impulse
    // B receives.
    float invMass = mA + iA * ruA * ruA + ratio * ratio * (mB + iB * ruB * ruB);
    return invMass > 0.0f ? 1.0f / invMass : 0.0f;
}
}

b2PulleyJoint::b2PulleyJoint(const b2PulleyJointDef* def)
    : b2Joint(def)
{
    m_groundAnchorA = def->groundAnchorA;
    m_groundAnchorB = def->groundAnchorB;
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_lengthA = def->lengthA;
    m_lengthB = def->lengthB;
    m_ratio = def->ratio;
    // Lengths 3 and 4 with ratio 2 give 11; when rope A grows to 4, rope B has to shrink to 3.5.
    m_constant = def->lengthA + m_ratio * def->lengthB;
    m_impulse = 0.0f;
    m_uA.SetZero();
    m_uB.SetZero();
    m_rA.SetZero();
    m_rB.SetZero();
    m_localCenterA.SetZero();
    m_localCenterB.SetZero();
    m_invMassA = m_invMassB = m_invIA = m_invIB = 0.0f;
    m_mass = 0.0f;
}

void b2PulleyJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_localCenterA = m_bodyA->m_sweep.localCenter;
    m_localCenterB = m_bodyB->m_sweep.localCenter;
    m_invMassA = m_bodyA->m_invMass;
    m_invMassB = m_bodyB->m_invMass;
    m_invIA = m_bodyA->m_invI;
    m_invIB = m_bodyB->m_invI;

    b2Vec2 cA = data.positions[m_islandIndexA].c;
    b2Vec2 cB = data.positions[m_islandIndexB].c;
    b2Rot qA(data.positions[m_islandIndexA].a), qB(data.positions[m_islandIndexB].a);
    m_rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    m_uA = cA + m_rA - m_groundAnchorA;
    m_uB = cB + m_rB - m_groundAnchorB;
    b2PulleyNormalizeRope(&m_uA);
    b2PulleyNormalizeRope(&m_uB);
    m_mass = b2PulleyMass(m_invMassA, m_invIA, m_rA, m_uA, m_invMassB, m_invIB, m_rB, m_uB, m_ratio);

    // References into the solver arrays, so the changes below need no writing back.
    b2Velocity& A = data.velocities[m_islandIndexA];
    b2Velocity& B = data.velocities[m_islandIndexB];
    if (data.step.warmStarting)
    {
        m_impulse *= data.step.dtRatio;
        b2Vec2 PA = -m_impulse * m_uA;
        b2Vec2 PB = (-m_ratio * m_impulse) * m_uB;
        A.v += m_invMassA * PA;
        A.w += m_invIA * b2Cross(m_rA, PA);
        B.v += m_invMassB * PB;
        B.w += m_invIB * b2Cross(m_rB, PB);
    }
    else
    {
        m_impulse = 0.0f;
    }
}

void b2PulleyJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2Velocity& A = data.velocities[m_islandIndexA];
    b2Velocity& B = data.velocities[m_islandIndexB];
    b2Vec2 vpA = A.v + b2Cross(A.w, m_rA);
    b2Vec2 vpB = B.v + b2Cross(B.w, m_rB);
    float Cdot = -b2Dot(m_uA, vpA) - m_ratio * b2Dot(m_uB, vpB);
    float impulse = -m_mass * Cdot;
    // The total is not clamped, so the constraint acts in both directions.
    m_impulse += impulse;
    b2Vec2 PA = -impulse * m_uA;
    b2Vec2 PB = (-m_ratio * impulse) * m_uB;
    A.v += m_invMassA * PA;
    A.w += m_invIA * b2Cross(m_rA, PA);
    B.v += m_invMassB * PB;
    B.w += m_invIB * b2Cross(m_rB, PB);
}

bool b2PulleyJoint::SolvePositionConstraints(const b2SolverData& data)
{
    b2Position& A = data.positions[m_islandIndexA];
    b2Position& B = data.positions[m_islandIndexB];
    b2Rot qA(A.a), qB(B.a);
    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    b2Vec2 uA = A.c + rA - m_groundAnchorA;
    b2Vec2 uB = B.c + rB - m_groundAnchorB;
    float lengthA = b2PulleyNormalizeRope(&uA);
    float lengthB = b2PulleyNormalizeRope(&uB);
    float mass = b2PulleyMass(m_invMassA, m_invIA, rA, uA, m_invMassB, m_invIB, rB, uB, m_ratio);
    // Negative when the ropes are too long: the impulse is then positive, and PA and PB pull both
    // bodies towards their ground anchors.
    float C = m_constant - lengthA - m_ratio * lengthB;
    float impulse = -mass * C;
    b2Vec2 PA = -impulse * uA;
    b2Vec2 PB = (-m_ratio * impulse) * uB;
    A.c += m_invMassA * PA;
    A.a += m_invIA * b2Cross(rA, PA);
    B.c += m_invMassB * PB;
    B.a += m_invIB * b2Cross(rB, PB);
    // C was measured before the move above, so a call that closes the gap can still return false.
    return std::fabs(C) < b2_linearSlop;
}
