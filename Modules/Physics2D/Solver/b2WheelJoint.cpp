/*
 * Solves a joint that keeps an anchor of body B on a line fixed in body A, with an optional spring
 * along the line and a motor on the relative spin. InitVelocityConstraints prepares world axes,
 * lever arms and effective masses; SolveVelocityConstraints then applies spring, motor and line
 * impulses in that order, adding to three running totals. SolvePositionConstraints corrects drift
 * off the line alone and relies on the masses and local centres cached by the first call.
 */
#include "Modules/Physics2D/Solver/b2WheelJoint.h"

// Both bodies' transforms must already be set, since the world anchor and axis are converted with
// them here.
void b2WheelJointDef::Initialize(b2Body* bA, b2Body* bB, const b2Vec2& anchor, const b2Vec2& axis)
{
    bodyA = bA;
    bodyB = bB;
    localAnchorA = b2MulT(bA->m_xf, anchor);
    localAnchorB = b2MulT(bB->m_xf, anchor);
    localAxisA = b2MulT(bA->m_xf.q, axis);
}

b2WheelJoint::b2WheelJoint(const b2WheelJointDef* def)
    : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    // The axis is kept as given (not normalised).
    m_localXAxisA = def->localAxisA;
    // A quarter turn of the axis: (1, 0) gives (0, 1), the direction in which movement is blocked.
    m_localYAxisA = b2Vec2(-m_localXAxisA.y, m_localXAxisA.x);
    m_mass = 0.0f;
    m_impulse = 0.0f;
    m_motorMass = 0.0f;
    m_motorImpulse = 0.0f;
    m_springMass = 0.0f;
    m_springImpulse = 0.0f;
    m_maxMotorTorque = def->maxMotorTorque;
    m_motorSpeed = def->motorSpeed;
    m_enableMotor = def->enableMotor;
    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;
    m_bias = 0.0f;
    m_gamma = 0.0f;
    m_ax.SetZero();
    m_ay.SetZero();
    m_sAx = m_sBx = m_sAy = m_sBy = 0.0f;
    m_localCenterA.SetZero();
    m_localCenterB.SetZero();
    m_invMassA = m_invMassB = m_invIA = m_invIB = 0.0f;
}

void b2WheelJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_localCenterA = m_bodyA->m_sweep.localCenter;
    m_localCenterB = m_bodyB->m_sweep.localCenter;
    m_invMassA = m_bodyA->m_invMass;
    m_invMassB = m_bodyB->m_invMass;
    m_invIA = m_bodyA->m_invI;
    m_invIB = m_bodyB->m_invI;
    float mA = m_invMassA, mB = m_invMassB, iA = m_invIA, iB = m_invIB;

    b2Vec2 cA = data.positions[m_islandIndexA].c;
    b2Vec2 cB = data.positions[m_islandIndexB].c;
    b2Rot qA(data.positions[m_islandIndexA].a), qB(data.positions[m_islandIndexB].a);
    b2Vec2 vA = data.velocities[m_islandIndexA].v;
    float wA = data.velocities[m_islandIndexA].w;
    b2Vec2 vB = data.velocities[m_islandIndexB].v;
    float wB = data.velocities[m_islandIndexB].w;

    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    // Runs from anchor A to anchor B; d + rA below is then the arm from A's centre to B's anchor,
    // where the impulse acts.
    b2Vec2 d = cB + rB - cA - rA;

    m_ay = b2Mul(qA, m_localYAxisA);
    m_sAy = b2Cross(d + rA, m_ay);
    m_sBy = b2Cross(rB, m_ay);
    m_mass = mA + mB + iA * m_sAy * m_sAy + iB * m_sBy * m_sBy;
    // Zero stays zero when nothing can move, so the constraint yields no impulse instead of
    // dividing by zero.
    if (m_mass > 0.0f)
        m_mass = 1.0f / m_mass;

    m_springMass = 0.0f;
    m_bias = 0.0f;
    m_gamma = 0.0f;
    if (m_frequencyHz > 0.0f)
    {
        m_ax = b2Mul(qA, m_localXAxisA);
        m_sAx = b2Cross(d + rA, m_ax);
        m_sBx = b2Cross(rB, m_ax);
        float invMass = mA + mB + iA * m_sAx * m_sAx + iB * m_sBx * m_sBx;
        if (invMass > 0.0f)
        {
            // The plain mass is needed first to turn the frequency into a stiffness; the softness
            // is added afterwards. With invMass 2, 2 Hz, damping ratio 0.7 and h = 0.02, k is
            // about 78.96 and damp 8.80, so m_gamma is about 4.82, m_bias 7.61 times C and the
            // final mass 1 / 6.82.
            m_springMass = 1.0f / invMass;
            float C = b2Dot(d, m_ax);
            float omega = 6.2831855f * m_frequencyHz;
            float damp = 2.0f * m_springMass * m_dampingRatio * omega;
            float k = m_springMass * omega * omega;
            float h = data.step.dt;
            m_gamma = h * (damp + h * k);
            if (m_gamma > 0.0f)
                m_gamma = 1.0f / m_gamma;
            m_bias = C * h * k * m_gamma;
            m_springMass = invMass + m_gamma;
            if (m_springMass > 0.0f)
                m_springMass = 1.0f / m_springMass;
        }
    }
    else
    {
        // With this and m_springMass at zero, the spring block of the velocity pass has no effect,
        // although m_ax is not refreshed on this path.
        m_springImpulse = 0.0f;
    }

    if (m_enableMotor)
    {
        m_motorMass = iA + iB;
        if (m_motorMass > 0.0f)
            m_motorMass = 1.0f / m_motorMass;
    }
    else
    {
        m_motorMass = 0.0f;
        m_motorImpulse = 0.0f;
    }

    // Without a spring or a motor each step starts from zero impulses.
    if (data.step.warmStarting && (m_frequencyHz > 0.0f || m_enableMotor))
    {
        m_impulse *= data.step.dtRatio;
        m_springImpulse *= data.step.dtRatio;
        m_motorImpulse *= data.step.dtRatio;
        b2Vec2 P = m_impulse * m_ay + m_springImpulse * m_ax;
        // The arms differ per body, so each needs its own angular sum; the motor impulse enters
        // both as pure torque.
        float LA = m_impulse * m_sAy + m_springImpulse * m_sAx + m_motorImpulse;
        float LB = m_impulse * m_sBy + m_springImpulse * m_sBx + m_motorImpulse;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }
    else
    {
        m_impulse = 0.0f;
        m_springImpulse = 0.0f;
        m_motorImpulse = 0.0f;
    }

    data.velocities[m_islandIndexA].v = vA;
    data.velocities[m_islandIndexA].w = wA;
    data.velocities[m_islandIndexB].v = vB;
    data.velocities[m_islandIndexB].w = wB;
}

void b2WheelJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    float mA = m_invMassA, mB = m_invMassB, iA = m_invIA, iB = m_invIB;
    b2Vec2 vA = data.velocities[m_islandIndexA].v;
    float wA = data.velocities[m_islandIndexA].w;
    b2Vec2 vB = data.velocities[m_islandIndexB].v;
    float wB = data.velocities[m_islandIndexB].w;

    {
        float Cdot = b2Dot(m_ax, vB - vA) + m_sBx * wB - m_sAx * wA;
        float impulse = -m_springMass * (Cdot + m_bias + m_gamma * m_springImpulse);
        m_springImpulse += impulse;
        b2Vec2 P = impulse * m_ax;
        vA -= mA * P;
        wA -= iA * impulse * m_sAx;
        vB += mB * P;
        wB += iB * impulse * m_sBx;
    }
    {
        float Cdot = wB - wA - m_motorSpeed;
        float impulse = -m_motorMass * Cdot;
        float oldImpulse = m_motorImpulse;
        float maxImpulse = data.step.dt * m_maxMotorTorque;
        // The running total is clamped, not the increment, so later passes can take back earlier
        // torque. With a torque limit of 10 and dt 0.02 the bound is 0.2: a total of 0.15 plus 0.1
        // stops at 0.2, and only 0.05 is applied.
        m_motorImpulse = b2Clamp(m_motorImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_motorImpulse - oldImpulse;
        wA -= iA * impulse;
        wB += iB * impulse;
    }
    {
        // The line constraint comes last, so the spring and motor impulses of this pass leave no
        // sideways speed behind.
        float Cdot = b2Dot(m_ay, vB - vA) + m_sBy * wB - m_sAy * wA;
        float impulse = -m_mass * Cdot;
        m_impulse += impulse;
        b2Vec2 P = impulse * m_ay;
        vA -= mA * P;
        wA -= iA * impulse * m_sAy;
        vB += mB * P;
        wB += iB * impulse * m_sBy;
    }

    data.velocities[m_islandIndexA].v = vA;
    data.velocities[m_islandIndexA].w = wA;
    data.velocities[m_islandIndexB].v = vB;
    data.velocities[m_islandIndexB].w = wB;
}

bool b2WheelJoint::SolvePositionConstraints(const b2SolverData& data)
{
    // These are references into the shared array, so the corrections below are visible to the next
    // joint at once.
    b2Position& A = data.positions[m_islandIndexA];
    b2Position& B = data.positions[m_islandIndexB];
    b2Rot qA(A.a), qB(B.a);
    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    b2Vec2 d = (B.c - A.c) + rB - rA;
    b2Vec2 ay = b2Mul(qA, m_localYAxisA);
    float sAy = b2Cross(d + rA, ay);
    float sBy = b2Cross(rB, ay);
    float C = b2Dot(d, ay);
    float k = m_invMassA + m_invMassB + m_invIA * m_sAy * m_sAy + m_invIB * m_sBy * m_sBy;
    float impulse = k != 0.0f ? -C / k : 0.0f;
    b2Vec2 P = impulse * ay;
    A.c -= m_invMassA * P;
    A.a -= m_invIA * impulse * sAy;
    B.c += m_invMassB * P;
    B.a += m_invIB * impulse * sBy;
    // Judged on the error before this correction, not after it.
    return std::fabs(C) <= b2_linearSlop;
}
