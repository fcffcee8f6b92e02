/*
 * Slows relative sliding and spinning between two bodies with impulses capped by a maximum force
 * and torque. InitVelocityConstraints must run first in a step: it caches masses, arms and
 * effective masses, and reapplies the impulses kept from before. SolveVelocityConstraints then
 * uses those values to correct the velocities. Both read the shared data.velocities entries into
 * locals and write them back at the end.
 */
#include "Modules/Physics2D/Solver/b2FrictionJoint.h"

b2FrictionJoint::b2FrictionJoint(const b2FrictionJointDef* def)
    : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_linearImpulse.SetZero();
    m_angularImpulse = 0.0f;
    m_maxForce = def->maxForce;
    m_maxTorque = def->maxTorque;
    m_rA.SetZero();
    m_rB.SetZero();
    m_localCenterA.SetZero();
    m_localCenterB.SetZero();
    m_invMassA = m_invMassB = m_invIA = m_invIB = 0.0f;
    m_linearMass.SetZero();
    m_angularMass = 0.0f;
}

void b2FrictionJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_localCenterA = m_bodyA->m_sweep.localCenter;
    m_localCenterB = m_bodyB->m_sweep.localCenter;
    m_invMassA = m_bodyA->m_invMass;
    m_invMassB = m_bodyB->m_invMass;
    m_invIA = m_bodyA->m_invI;
    m_invIB = m_bodyB->m_invI;

    b2Rot qA(data.positions[m_islandIndexA].a), qB(data.positions[m_islandIndexB].a);
    b2Vec2 vA = data.velocities[m_islandIndexA].v;
    float wA = data.velocities[m_islandIndexA].w;
    b2Vec2 vB = data.velocities[m_islandIndexB].v;
    float wB = data.velocities[m_islandIndexB].w;
    m_rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);

    float mA = m_invMassA, mB = m_invMassB, iA = m_invIA, iB = m_invIB;
    b2Mat22 K;
    // K maps an impulse at the anchors to the change in their relative velocity, so its inverse
    // gives the impulse that cancels a given velocity. With inverse masses of 1 and arms of zero,
    // K is 2 on the diagonal, and a relative velocity of (4, 0) calls for (-2, 0).
    K.ex.x = mA + mB + iA * m_rA.y * m_rA.y + iB * m_rB.y * m_rB.y;
    K.ex.y = -iA * m_rA.x * m_rA.y - iB * m_rB.x * m_rB.y;
    K.ey.x = K.ex.y;
    K.ey.y = mA + mB + iA * m_rA.x * m_rA.x + iB * m_rB.x * m_rB.x;
    m_linearMass = K.GetInverse();
    m_angularMass = iA + iB;
    // The sum is 0 when neither body can turn; it then stays 0, and so does the angular impulse
    // computed from it.
    if (m_angularMass > 0.0f)
        m_angularMass = 1.0f / m_angularMass;

    if (data.step.warmStarting)
    {
        // An impulse grows with the step length, so the stored ones are rescaled before being
        // applied as a first guess.
        m_linearImpulse *= data.step.dtRatio;
        m_angularImpulse *= data.step.dtRatio;
        b2Vec2 P = m_linearImpulse;
        vA -= mA * P;
        wA -= iA * (b2Cross(m_rA, P) + m_angularImpulse);
        vB += mB * P;
        wB += iB * (b2Cross(m_rB, P) + m_angularImpulse);
    }
    else
    {
        m_linearImpulse.SetZero();
        m_angularImpulse = 0.0f;
    }
    data.velocities[m_islandIndexA].v = vA;
    data.velocities[m_islandIndexA].w = wA;
    data.velocities[m_islandIndexB].v = vB;
    data.velocities[m_islandIndexB].w = wB;
}

void b2FrictionJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2Vec2 vA = data.velocities[m_islandIndexA].v;
    float wA = data.velocities[m_islandIndexA].w;
    b2Vec2 vB = data.velocities[m_islandIndexB].v;
    float wB = data.velocities[m_islandIndexB].w;
    float mA = m_invMassA, mB = m_invMassB, iA = m_invIA, iB = m_invIB;
    float h = data.step.dt;

    {
        float Cdot = wB - wA;
        float impulse = -m_angularMass * Cdot;
        float oldImpulse = m_angularImpulse;
        float maxImpulse = h * m_maxTorque;
        // The running total is clamped, not this pass's share, and just the difference is applied:
        // with a limit of 2, a total of 1.5 and a new impulse of 1, the total becomes 2 and 0.5 is
        // applied. A later pass can thus take back earlier impulse.
        m_angularImpulse = b2Clamp(m_angularImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_angularImpulse - oldImpulse;
        wA -= iA * impulse;
        wB += iB * impulse;
    }
    {
        b2Vec2 Cdot = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA);
        b2Vec2 impulse = -b2Mul(m_linearMass, Cdot);
        b2Vec2 oldImpulse = m_linearImpulse;
        m_linearImpulse += impulse;
        float maxImpulse = h * m_maxForce;
        float length = m_linearImpulse.Length();
        // Limits the length but keeps the direction: (3, 4) with a limit of 2.5 becomes (1.5, 2).
        // The epsilon test avoids dividing by a length near zero.
        if (length > maxImpulse)
        {
            if (length >= b2_epsilon)
                m_linearImpulse *= 1.0f / length;
            m_linearImpulse *= maxImpulse;
        }
        impulse = m_linearImpulse - oldImpulse;
        vA -= mA * impulse;
        wA -= iA * b2Cross(m_rA, impulse);
        vB += mB * impulse;
        wB += iB * b2Cross(m_rB, impulse);
    }
    data.velocities[m_islandIndexA].v = vA;
    data.velocities[m_islandIndexA].w = wA;
    data.velocities[m_islandIndexB].v = vB;
    data.velocities[m_islandIndexB].w = wB;
}
