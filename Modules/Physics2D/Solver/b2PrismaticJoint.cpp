/*
 * Keeps body B on a line fixed in body A and stops relative rotation, with an optional range and
 * motor along that line. InitVelocityConstraints caches masses, axes and arms, picks the limit
 * state and applies the previous impulses. SolveVelocityConstraints then runs the motor and solves
 * the remaining rows as one block, and SolvePositionConstraints corrects leftover drift straight
 * on the positions. Both solvers read the masses cached by the first method, so it has to run
 * before them.
 */
#include "Modules/Physics2D/Solver/b2PrismaticJoint.h"

namespace
{
// Symmetric matrix of the joint: the first row is motion across the axis, the second relative
// rotation, the third motion along the axis. The axial row must stay last, because callers solve
// the upper 2 x 2 block alone when no limit is active.
b2Mat33 b2PrismaticMatrix(float mA, float mB, float iA, float iB, float s1, float s2, float a1, float a2)
{
    float k11 = mA + mB + iA * s1 * s1 + iB * s2 * s2;
    float k12 = iA * s1 + iB * s2;
    float k13 = iA * s1 * a1 + iB * s2 * a2;
    float k22 = iA + iB;
    // Both inverse inertias are then 0, which makes k12 and k23 zero as well, so the 1 keeps the
    // matrix solvable without affecting the other rows.
    if (k22 == 0.0f)
        k22 = 1.0f;   // both bodies keep their rotation
    float k23 = iA * a1 + iB * a2;
    float k33 = mA + mB + iA * a1 * a1 + iB * a2 * a2;
    b2Mat33 K;
    K.ex.Set(k11, k12, k13);
    K.ey.Set(k12, k22, k23);
    K.ez.Set(k13, k23, k33);
    return K;
}
}

b2PrismaticJoint::b2PrismaticJoint(const b2PrismaticJointDef* def)
    : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    // An axis shorter than FLT_EPSILON is kept as given.
    m_localXAxisA = def->localAxisA;
    m_localXAxisA.Normalize();
    // Turns the axis 90 degrees counter-clockwise: (1, 0) gives (0, 1).
    m_localYAxisA = b2Cross(1.0f, m_localXAxisA);
    m_referenceAngle = def->referenceAngle;
    m_impulse.SetZero();
    m_motorMass = 0.0f;
    m_motorImpulse = 0.0f;
    m_lowerTranslation = def->lowerTranslation;
    m_upperTranslation = def->upperTranslation;
    m_maxMotorForce = def->maxMotorForce;
    m_motorSpeed = def->motorSpeed;
    m_enableLimit = def->enableLimit;
    m_enableMotor = def->enableMotor;
    m_limitState = e_inactiveLimit;
    m_axis.SetZero();
    m_perp.SetZero();
    m_s1 = m_s2 = m_a1 = m_a2 = 0.0f;
    m_K.SetZero();
    m_localCenterA.SetZero();
    m_localCenterB.SetZero();
    m_invMassA = m_invMassB = m_invIA = m_invIB = 0.0f;
}

void b2PrismaticJoint::InitVelocityConstraints(const b2SolverData& data)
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
    // Runs from anchor A to anchor B.
    b2Vec2 d = (cB - cA) + rB - rA;

    m_axis = b2Mul(qA, m_localXAxisA);
    // The arm of body A reaches from its centre to anchor B, not to its own anchor: the line turns
    // with A, so rotating A moves it sideways at the place where B sits.
    m_a1 = b2Cross(d + rA, m_axis);
    m_a2 = b2Cross(rB, m_axis);
    m_motorMass = mA + mB + iA * m_a1 * m_a1 + iB * m_a2 * m_a2;
    // When neither body can respond along the axis this stays 0, and the motor impulse comes out
    // as 0.
    if (m_motorMass > 0.0f)
        m_motorMass = 1.0f / m_motorMass;

    m_perp = b2Mul(qA, m_localYAxisA);
    m_s1 = b2Cross(d + rA, m_perp);
    m_s2 = b2Cross(rB, m_perp);
    m_K = b2PrismaticMatrix(mA, mB, iA, iB, m_s1, m_s2, m_a1, m_a2);

    if (m_enableLimit)
    {
        float jointTranslation = b2Dot(m_axis, d);
        // A range narrower than two slops counts as locked, and the axial impulse may then act in
        // both directions.
        if (std::fabs(m_upperTranslation - m_lowerTranslation) < 2.0f * b2_linearSlop)
        {
            m_limitState = e_equalLimits;
        }
        else if (jointTranslation <= m_lowerTranslation)
        {
            // The limit impulse is cleared only on entering the state. While the same limit stays
            // active it is kept, so warm starting can reuse it.
            if (m_limitState != e_atLowerLimit)
            {
                m_limitState = e_atLowerLimit;
                m_impulse.z = 0.0f;
            }
        }
        else if (jointTranslation >= m_upperTranslation)
        {
            if (m_limitState != e_atUpperLimit)
            {
                m_limitState = e_atUpperLimit;
                m_impulse.z = 0.0f;
            }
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
        m_impulse.z = 0.0f;
    }

    if (!m_enableMotor)
        m_motorImpulse = 0.0f;

    if (data.step.warmStarting)
    {
        // An impulse is force times time, so the stored values are rescaled when the step length
        // changes.
        m_impulse *= data.step.dtRatio;
        m_motorImpulse *= data.step.dtRatio;
        // Motor and limit push along the same axis, so their impulses are applied as one.
        float axial = m_motorImpulse + m_impulse.z;
        b2Vec2 P = m_impulse.x * m_perp + axial * m_axis;
        float LA = m_impulse.x * m_s1 + m_impulse.y + axial * m_a1;
        float LB = m_impulse.x * m_s2 + m_impulse.y + axial * m_a2;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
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

void b2PrismaticJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    float mA = m_invMassA, mB = m_invMassB, iA = m_invIA, iB = m_invIB;
    b2Vec2 vA = data.velocities[m_islandIndexA].v;
    float wA = data.velocities[m_islandIndexA].w;
    b2Vec2 vB = data.velocities[m_islandIndexB].v;
    float wB = data.velocities[m_islandIndexB].w;

    // The motor goes first, so the rows solved after it can correct what it adds. With equal
    // limits the axis is locked and the motor is skipped.
    if (m_enableMotor && m_limitState != e_equalLimits)
    {
        float Cdot = b2Dot(m_axis, vB - vA) + m_a2 * wB - m_a1 * wA;
        float impulse = m_motorMass * (m_motorSpeed - Cdot);
        float oldImpulse = m_motorImpulse;
        float maxImpulse = data.step.dt * m_maxMotorForce;
        // Clamps the running total: a force limit of 100 and a step of 0.02 allow 2, so a total of
        // 1.5 plus 1 stops at 2 and only 0.5 is applied.
        m_motorImpulse = b2Clamp(m_motorImpulse + impulse, -maxImpulse, maxImpulse);
        impulse = m_motorImpulse - oldImpulse;
        b2Vec2 P = impulse * m_axis;
        vA -= mA * P;
        wA -= iA * impulse * m_a1;
        vB += mB * P;
        wB += iB * impulse * m_a2;
    }

    b2Vec2 Cdot1(b2Dot(m_perp, vB - vA) + m_s2 * wB - m_s1 * wA, wB - wA);

    if (m_enableLimit && m_limitState != e_inactiveLimit)
    {
        float Cdot2 = b2Dot(m_axis, vB - vA) + m_a2 * wB - m_a1 * wA;
        b2Vec3 Cdot(Cdot1.x, Cdot1.y, Cdot2);
        b2Vec3 f1 = m_impulse;
        // The three rows are solved together as if the limit worked both ways; the axial part is
        // clamped afterwards.
        b2Vec3 df = m_K.Solve33(-Cdot);
        m_impulse += df;
        // At the lower limit the axial impulse may only push B forwards along the axis, at the
        // upper limit only backwards.
        if (m_limitState == e_atLowerLimit)
            m_impulse.z = b2Max(m_impulse.z, 0.0f);
        else if (m_limitState == e_atUpperLimit)
            m_impulse.z = b2Min(m_impulse.z, 0.0f);

        // Re-solve the rigid rows with the clamped axial impulse.
        b2Vec2 b = -Cdot1 - (m_impulse.z - f1.z) * b2Vec2(m_K.ez.x, m_K.ez.y);
        // Solve22 yields the change that matches the clamped axial impulse; adding the old x and y
        // turns it into the new totals.
        b2Vec2 f2r = m_K.Solve22(b) + b2Vec2(f1.x, f1.y);
        m_impulse.x = f2r.x;
        m_impulse.y = f2r.y;
        // Taken from the totals after clamping, so the velocities receive exactly what m_impulse
        // records.
        df = m_impulse - f1;

        b2Vec2 P = df.x * m_perp + df.z * m_axis;
        float LA = df.x * m_s1 + df.y + df.z * m_a1;
        float LB = df.x * m_s2 + df.y + df.z * m_a2;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }
    else
    {
        // The axis is free here, so just the perpendicular and rotation rows are solved and
        // m_impulse.z is not touched.
        b2Vec2 df = m_K.Solve22(-Cdot1);
        m_impulse.x += df.x;
        m_impulse.y += df.y;
        b2Vec2 P = df.x * m_perp;
        float LA = df.x * m_s1 + df.y;
        float LB = df.x * m_s2 + df.y;
        vA -= mA * P;
        wA -= iA * LA;
        vB += mB * P;
        wB += iB * LB;
    }

    data.velocities[m_islandIndexA].v = vA;
    data.velocities[m_islandIndexA].w = wA;
    data.velocities[m_islandIndexB].v = vB;
    data.velocities[m_islandIndexB].w = wB;
}

// Rebuilds arms and axes from the current positions, because earlier iterations and other joints
// may have moved the bodies since the velocity phase.
bool b2PrismaticJoint::SolvePositionConstraints(const b2SolverData& data)
{
    b2Vec2 cA = data.positions[m_islandIndexA].c;
    float aA = data.positions[m_islandIndexA].a;
    b2Vec2 cB = data.positions[m_islandIndexB].c;
    float aB = data.positions[m_islandIndexB].a;
    float mA = m_invMassA, mB = m_invMassB, iA = m_invIA, iB = m_invIB;
    b2Rot qA(aA), qB(aB);

    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    b2Vec2 d = cB + rB - cA - rA;
    b2Vec2 axis = b2Mul(qA, m_localXAxisA);
    float a1 = b2Cross(d + rA, axis);
    float a2 = b2Cross(rB, axis);
    b2Vec2 perp = b2Mul(qA, m_localYAxisA);
    float s1 = b2Cross(d + rA, perp);
    float s2 = b2Cross(rB, perp);

    b2Vec2 C1(b2Dot(perp, d), aB - aA - m_referenceAngle);
    float linearError = std::fabs(C1.x);
    float angularError = std::fabs(C1.y);
    bool active = false;
    float C2 = 0.0f;
    if (m_enableLimit)
    {
        float translation = b2Dot(axis, d);
        if (std::fabs(m_upperTranslation - m_lowerTranslation) < 2.0f * b2_linearSlop)
        {
            C2 = b2Clamp(translation, -b2_maxLinearCorrection, b2_maxLinearCorrection);
            linearError = b2Max(linearError, std::fabs(translation));
            active = true;
        }
        else if (translation <= m_lowerTranslation)
        {
            // The slop is left uncorrected so the limit stays in contact: a translation one slop
            // below the limit gives C2 = 0, two slops below give minus one slop. The clamp bounds
            // the correction per call.
            C2 = b2Clamp(translation - m_lowerTranslation + b2_linearSlop, -b2_maxLinearCorrection, 0.0f);
            // The reported error is the full overshoot, without the slop allowance or the clamp.
            linearError = b2Max(linearError, m_lowerTranslation - translation);
            active = true;
        }
        else if (translation >= m_upperTranslation)
        {
            C2 = b2Clamp(translation - m_upperTranslation - b2_linearSlop, 0.0f, b2_maxLinearCorrection);
            linearError = b2Max(linearError, translation - m_upperTranslation);
            active = true;
        }
    }

    b2Mat33 K = b2PrismaticMatrix(mA, mB, iA, iB, s1, s2, a1, a2);
    b2Vec3 impulse;
    if (active)
    {
        impulse = K.Solve33(-b2Vec3(C1.x, C1.y, C2));
    }
    else
    {
        // No limit is active, so the axial impulse is 0 and the bodies keep their place along the
        // axis.
        b2Vec2 impulse1 = K.Solve22(-C1);
        impulse.Set(impulse1.x, impulse1.y, 0.0f);
    }

    b2Vec2 P = impulse.x * perp + impulse.z * axis;
    float LA = impulse.x * s1 + impulse.y + impulse.z * a1;
    float LB = impulse.x * s2 + impulse.y + impulse.z * a2;
    cA -= mA * P;
    aA -= iA * LA;
    cB += mB * P;
    aB += iB * LB;

    data.positions[m_islandIndexA].c = cA;
    data.positions[m_islandIndexA].a = aA;
    data.positions[m_islandIndexB].c = cB;
    data.positions[m_islandIndexB].a = aB;
    // The errors were measured before the correction above, so a call that repairs the joint can
    // still return false.
    return linearError <= b2_linearSlop && angularError <= b2_jointAngularSlop;
}
