/*
 * Pins two bodies together at a shared point, with an optional angle limit and motor.
 * InitVelocityConstraints has to run first in a step, because it caches the masses, lever arms and
 * limit state that both solve passes read. The velocity pass then corrects velocities through
 * accumulated impulses, and the position pass moves the bodies directly to remove drift. Results
 * go back into the solver's arrays by island index, and the impulses stay in the joint to start
 * the next step.
 */
#include "Modules/Physics2D/Solver/b2RevoluteJoint.h"

#include "Modules/Physics2D/Solver/b2Body.h"

// Both bodies must already stand in their intended pose: the anchor is converted with their
// current transforms, and their current relative angle becomes the joint's zero angle.
void b2RevoluteJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor)
{
    bodyA = bA;
    bodyB = bB;
    localAnchorA = b2MulT(bA->m_xf, anchor);
    localAnchorB = b2MulT(bB->m_xf, anchor);
    referenceAngle = bB->GetAngle() - bA->GetAngle();
}

b2RevoluteJoint::b2RevoluteJoint(const b2RevoluteJointDef* def)
    : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_referenceAngle = def->referenceAngle;
    // Zero totals make the first warm start add nothing.
    m_impulse.SetZero();
    m_motorImpulse = 0.0f;
    m_lowerAngle = def->lowerAngle;
    m_upperAngle = def->upperAngle;
    m_maxMotorTorque = def->maxMotorTorque;
    m_motorSpeed = def->motorSpeed;
    m_enableLimit = def->enableLimit;
    m_enableMotor = def->enableMotor;
    m_limitState = e_inactiveLimit;
    m_rA.SetZero();
    m_rB.SetZero();
    m_localCenterA.SetZero();
    m_localCenterB.SetZero();
    m_invMassA = m_invMassB = m_invIA = m_invIB = 0.0f;
    m_mass.SetZero();
    m_motorMass = 0.0f;
}

b2Vec2 b2RevoluteJoint::GetAnchorA() const
{
    return b2Mul(m_bodyA->m_xf, m_localAnchorA);
}

b2Vec2 b2RevoluteJoint::GetAnchorB() const
{
    return b2Mul(m_bodyB->m_xf, m_localAnchorB);
}

// Prepares the step: caches body data, builds the effective mass, picks the limit state, then
// applies the impulses remembered from the last step. The limit state must be settled before warm
// starting, since a change of state clears the stored limit impulse.
void b2RevoluteJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_localCenterA = m_bodyA->m_sweep.localCenter;
    m_localCenterB = m_bodyB->m_sweep.localCenter;
    m_invMassA = m_bodyA->m_invMass;
    m_invMassB = m_bodyB->m_invMass;
    m_invIA = m_bodyA->m_invI;
    m_invIB = m_bodyB->m_invI;

    float aA = data.positions[m_islandIndexA].a;
    b2Vec2 vA = data.velocities[m_islandIndexA].v;
    float wA = data.velocities[m_islandIndexA].w;
    float aB = data.positions[m_islandIndexB].a;
    b2Vec2 vB = data.velocities[m_islandIndexB].v;
    float wB = data.velocities[m_islandIndexB].w;

    b2Rot qA(aA), qB(aB);
    // Lever arms run from the centre of mass to the anchor, because the solver's angular velocity
    // turns the body about that centre and not about the body origin.
    m_rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);

    float mA = m_invMassA, mB = m_invMassB;
    float iA = m_invIA, iB = m_invIB;
    // With both inverse inertias zero neither body can turn. The angular row of the matrix is then
    // all zero, so the limit and motor are skipped and the 2x2 point solve is used.
    bool fixedRotation = (iA + iB == 0.0f);

    // Symmetric matrix that maps an impulse to the change in relative velocity: x and y are the
    // anchor point, z is the relative angle. If B is immovable and A has inverse mass 1, inverse
    // inertia 1 and arm (1, 0), then ex.x = 1, ey.y = 2, ez.y = 1 and ez.z = 1.
    m_mass.ex.x = mA + mB + m_rA.y * m_rA.y * iA + m_rB.y * m_rB.y * iB;
    m_mass.ey.x = -m_rA.y * m_rA.x * iA - m_rB.y * m_rB.x * iB;
    m_mass.ez.x = -m_rA.y * iA - m_rB.y * iB;
    m_mass.ex.y = m_mass.ey.x;
    m_mass.ey.y = mA + mB + m_rA.x * m_rA.x * iA + m_rB.x * m_rB.x * iB;
    m_mass.ez.y = m_rA.x * iA + m_rB.x * iB;
    m_mass.ex.z = m_mass.ez.x;
    m_mass.ey.z = m_mass.ez.y;
    m_mass.ez.z = iA + iB;

    // Inverted just when positive, so two non-rotating bodies leave it at zero instead of dividing
    // by zero. The position pass also uses it for limits, even with the motor off.
    m_motorMass = iA + iB;
    if (m_motorMass > 0.0f)
        m_motorMass = 1.0f / m_motorMass;

    // A leftover motor impulse would otherwise be applied again by the warm start below.
    if (!m_enableMotor || fixedRotation)
        m_motorImpulse = 0.0f;

    if (m_enableLimit && !fixedRotation)
    {
        float jointAngle = aB - aA - m_referenceAngle;
        // Limits less than twice the slop apart (about 0.07 rad, or 4 degrees) count as one fixed
        // angle. Limits of 0 and 0.05 lock the joint, while 0 and 0.1 remain two separate stops.
        if (std::fabs(m_upperAngle - m_lowerAngle) < 2.0f * b2_jointAngularSlop)
        {
            m_limitState = e_equalLimits;
        }
        else if (jointAngle <= m_lowerAngle)
        {
            // The stored impulse belongs to the stop that produced it. On arrival from another
            // state it is dropped, since the two stops push in opposite directions.
            if (m_limitState != e_atLowerLimit)
                m_impulse.z = 0.0f;
            m_limitState = e_atLowerLimit;
        }
        else if (jointAngle >= m_upperAngle)
        {
            if (m_limitState != e_atUpperLimit)
                m_impulse.z = 0.0f;
            m_limitState = e_atUpperLimit;
        }
        else
        {
            m_limitState = e_inactiveLimit;
            m_impulse.z = 0.0f;
        }
    }
    else
    {
        m_limitState = e_inactiveLimit;
    }

    if (data.step.warmStarting)
    {
        // An impulse is force times step time, so last step's totals are rescaled when the step
        // length changes.
        m_impulse *= data.step.dtRatio;
        m_motorImpulse *= data.step.dtRatio;
        b2Vec2 P(m_impulse.x, m_impulse.y);
        // A receives the opposite of what B receives, which keeps the pair's total momentum
        // unchanged.
        vA -= mA * P;
        wA -= iA * (b2Cross(m_rA, P) + m_motorImpulse + m_impulse.z);
        vB += mB * P;
        wB += iB * (b2Cross(m_rB, P) + m_motorImpulse + m_impulse.z);
    }
    else
    {
        m_impulse.SetZero();
        m_motorImpulse = 0.0f;
    }

    data.velocities[m_islandIndexA].v = vA;
    data.velocities[m_islandIndexA].w = wA;
    data.velocities[m_islandIndexB].v = vB;
    data.velocities[m_islandIndexB].w = wB;
}

// One iteration over velocities. The motor goes first and the point constraint last, so the anchor
// error left by the motor is corrected in the same call.
void b2RevoluteJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2Vec2 vA = data.velocities[m_islandIndexA].v;
    float wA = data.velocities[m_islandIndexA].w;
    b2Vec2 vB = data.velocities[m_islandIndexB].v;
    float wB = data.velocities[m_islandIndexB].w;
    float mA = m_invMassA, mB = m_invMassB;
    float iA = m_invIA, iB = m_invIB;
    bool fixedRotation = (iA + iB == 0.0f);

    // Equal limits hold the angle fixed, so a motor would just fight them.
    if (m_enableMotor && m_limitState != e_equalLimits && !fixedRotation)
    {
        float Cdot = wB - wA - m_motorSpeed;
        float impulse = -m_motorMass * Cdot;
        float oldImpulse = m_motorImpulse;
        float maxImpulse = data.step.dt * m_maxMotorTorque;
        // The running total is clamped, not the increment. With a maximum of 2, a total of 1.5 and
        // a new impulse of 1, the total becomes 2 and 0.5 is applied; a later iteration can still
        // take some back.
        m_motorImpulse = b2Clamp(m_motorImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_motorImpulse - oldImpulse;
        wA -= iA * impulse;
        wB += iB * impulse;
    }

    if (m_enableLimit && m_limitState != e_inactiveLimit && !fixedRotation)
    {
        b2Vec2 Cdot1 = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA);
        float Cdot2 = wB - wA;
        b2Vec3 Cdot(Cdot1.x, Cdot1.y, Cdot2);
        // Point and angle are solved together because an impulse at the anchor also turns the
        // bodies.
        b2Vec3 impulse = -m_mass.Solve33(Cdot);

        if (m_limitState == e_equalLimits)
        {
            m_impulse += impulse;
        }
        else if (m_limitState == e_atLowerLimit || m_limitState == e_atUpperLimit)
        {
            float newImpulse = m_impulse.z + impulse.z;
            // A stop can push but not pull: the accumulated z impulse must stay at or above zero
            // at the lower limit, and at or below zero at the upper one.
            bool pullsAway = m_limitState == e_atLowerLimit ? newImpulse < 0.0f : newImpulse > 0.0f;
            if (pullsAway)
            {
                // The limit lets go, so its whole stored impulse is taken back and x and y are
                // solved again with that change moved to the right-hand side. With 0.3 stored at
                // the lower limit and -0.5 solved, the total would be -0.2; instead -0.3 is
                // applied and the total ends at zero.
                b2Vec2 rhs = -Cdot1 + m_impulse.z * b2Vec2(m_mass.ez.x, m_mass.ez.y);
                b2Vec2 reduced = m_mass.Solve22(rhs);
                impulse.x = reduced.x;
                impulse.y = reduced.y;
                impulse.z = -m_impulse.z;
                m_impulse.x += reduced.x;
                m_impulse.y += reduced.y;
                m_impulse.z = 0.0f;
            }
            else
            {
                m_impulse += impulse;
            }
        }

        b2Vec2 P(impulse.x, impulse.y);
        vA -= mA * P;
        wA -= iA * (b2Cross(m_rA, P) + impulse.z);
        vB += mB * P;
        wB += iB * (b2Cross(m_rB, P) + impulse.z);
    }
    else
    {
        // Without an active limit the angle is free, and the upper-left 2x2 block of the matrix is
        // enough.
        b2Vec2 Cdot = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA);
        b2Vec2 impulse = m_mass.Solve22(-Cdot);
        m_impulse.x += impulse.x;
        m_impulse.y += impulse.y;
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

// Corrects positions directly, first the limit angle and then the anchor gap. It relies on the
// limit state and masses cached by InitVelocityConstraints.
bool b2RevoluteJoint::SolvePositionConstraints(const b2SolverData& data)
{
    b2Vec2 cA = data.positions[m_islandIndexA].c;
    float aA = data.positions[m_islandIndexA].a;
    b2Vec2 cB = data.positions[m_islandIndexB].c;
    float aB = data.positions[m_islandIndexB].a;

    float angularError = 0.0f;
    float positionError = 0.0f;
    bool fixedRotation = (m_invIA + m_invIB == 0.0f);

    if (m_enableLimit && m_limitState != e_inactiveLimit && !fixedRotation)
    {
        float angle = aB - aA - m_referenceAngle;
        float limitImpulse = 0.0f;
        float C = 0.0f;
        if (m_limitState == e_equalLimits)
        {
            C = b2Clamp(angle - m_lowerAngle, -b2_maxAngularCorrection, b2_maxAngularCorrection);
            angularError = std::fabs(C);
        }
        else if (m_limitState == e_atLowerLimit)
        {
            // The full violation is reported, but the correction stops one slop short so the joint
            // rests against its limit without jitter. With a lower limit of 0 and an angle of
            // -0.05, the error is 0.05 and C is about -0.015, so the angle rises by 0.015.
            C = angle - m_lowerAngle;
            angularError = -C;
            C = b2Clamp(C + b2_jointAngularSlop, -b2_maxAngularCorrection, 0.0f);
        }
        else
        {
            C = angle - m_upperAngle;
            angularError = C;
            C = b2Clamp(C - b2_jointAngularSlop, 0.0f, b2_maxAngularCorrection);
        }
        limitImpulse = -m_motorMass * C;
        aA -= m_invIA * limitImpulse;
        aB += m_invIB * limitImpulse;
    }

    {
        // The arms and matrix are rebuilt here because the limit correction may have turned the
        // bodies, and the cached ones belong to the start of the step.
        b2Rot qA(aA), qB(aB);
        b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
        b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
        b2Vec2 C = cB + rB - cA - rA;
        positionError = C.Length();
        float mA = m_invMassA, mB = m_invMassB;
        float iA = m_invIA, iB = m_invIB;
        b2Mat22 K;
        K.ex.x = mA + mB + iA * rA.y * rA.y + iB * rB.y * rB.y;
        K.ex.y = -iA * rA.x * rA.y - iB * rB.x * rB.y;
        K.ey.x = K.ex.y;
        K.ey.y = mA + mB + iA * rA.x * rA.x + iB * rB.x * rB.x;
        b2Vec2 impulse = -K.Solve(C);
        cA -= mA * impulse;
        aA -= iA * b2Cross(rA, impulse);
        cB += mB * impulse;
        aB += iB * b2Cross(rB, impulse);
    }

    data.positions[m_islandIndexA].c = cA;
    data.positions[m_islandIndexA].a = aA;
    data.positions[m_islandIndexB].c = cB;
    data.positions[m_islandIndexB].a = aB;
    // Each error was measured before its own correction, so a pass that had to repair a large
    // error returns false even if the repair succeeded.
    return positionError <= b2_linearSlop && angularError <= b2_jointAngularSlop;
}
