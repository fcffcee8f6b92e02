/*
 * Solves a joint that holds two anchor points together and keeps the relative angle of two bodies,
 * either rigidly or as a damped spring. InitVelocityConstraints must run first in a step: it
 * caches the masses, lever arms and effective mass for the velocity passes, and the position pass
 * reuses its masses and local centres. The velocity passes add to m_impulse, which the next step
 * can start from. Results go back into the shared arrays, not into the bodies.
 */
#include "Modules/Physics2D/Solver/b2WeldJoint.h"

namespace
{
// Builds the symmetric matrix that maps a joint impulse (x, y, torque) to the change in relative
// anchor velocity and spin. With all inverse masses and inertias 1, rA = (1, 0) and rB = (-1, 0),
// its diagonal is 2, 4, 2 and the rest is zero.
b2Mat33 b2WeldPointMatrix(const b2Vec2& rA, const b2Vec2& rB, float mA, float mB, float iA, float iB)
{
    b2Mat33 K;
    K.ex.x = mA + mB + rA.y * rA.y * iA + rB.y * rB.y * iB;
    K.ey.x = -rA.y * rA.x * iA - rB.y * rB.x * iB;
    K.ez.x = -rA.y * iA - rB.y * iB;
    K.ex.y = K.ey.x;
    K.ey.y = mA + mB + rA.x * rA.x * iA + rB.x * rB.x * iB;
    K.ez.y = rA.x * iA + rB.x * iB;
    K.ex.z = K.ez.x;
    K.ey.z = K.ez.y;
    K.ez.z = iA + iB;
    return K;
}

// Uses just the upper left 2x2 block, so the sprung joint can keep its separate angular mass in
// ez.z of the same matrix.
b2Vec2 b2WeldMul22(const b2Mat33& A, const b2Vec2& v)
{
    return b2Vec2(A.ex.x * v.x + A.ey.x * v.y, A.ex.y * v.x + A.ey.y * v.y);
}
}

b2WeldJoint::b2WeldJoint(const b2WeldJointDef* def)
    : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_referenceAngle = def->referenceAngle;
    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;
    m_impulse.SetZero();
    m_bias = 0.0f;
    m_gamma = 0.0f;
    m_rA.SetZero();
    m_rB.SetZero();
    m_localCenterA.SetZero();
    m_localCenterB.SetZero();
    m_invMassA = m_invMassB = m_invIA = m_invIB = 0.0f;
    m_mass.SetZero();
}

void b2WeldJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_localCenterA = m_bodyA->m_sweep.localCenter;
    m_localCenterB = m_bodyB->m_sweep.localCenter;
    m_invMassA = m_bodyA->m_invMass;
    m_invMassB = m_bodyB->m_invMass;
    m_invIA = m_bodyA->m_invI;
    m_invIB = m_bodyB->m_invI;
    float mA = m_invMassA, mB = m_invMassB, iA = m_invIA, iB = m_invIB;

    float aA = data.positions[m_islandIndexA].a;
    float aB = data.positions[m_islandIndexB].a;
    b2Vec2 vA = data.velocities[m_islandIndexA].v;
    float wA = data.velocities[m_islandIndexA].w;
    b2Vec2 vB = data.velocities[m_islandIndexB].v;
    float wB = data.velocities[m_islandIndexB].w;
    b2Rot qA(aA), qB(aB);
    // Lever arms run from the centre of mass, not the body origin, because impulses turn a body
    // about its centre.
    m_rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);

    b2Mat33 K = b2WeldPointMatrix(m_rA, m_rB, mA, mB, iA, iB);
    m_gamma = 0.0f;
    m_bias = 0.0f;
    if (m_frequencyHz > 0.0f)
    {
        K.GetInverse22(&m_mass);
        float invM = iA + iB;
        float m = invM > 0.0f ? 1.0f / invM : 0.0f;
        float C = aB - aA - m_referenceAngle;
        float omega = 6.2831855f * m_frequencyHz;
        float d = 2.0f * m * m_dampingRatio * omega;
        float k = m * omega * omega;
        float h = data.step.dt;
        // Stiffness and damping become a softness and a bias. With iA + iB = 2, 1 Hz, damping
        // ratio 0.5, h = 0.02 and C = 0.1, d is about 3.14 and k 19.74, so m_gamma is about 14.14,
        // m_bias 0.56 and the angular mass 1 / 16.14.
        m_gamma = h * (d + h * k);
        m_gamma = m_gamma != 0.0f ? 1.0f / m_gamma : 0.0f;
        m_bias = C * h * k * m_gamma;
        invM += m_gamma;
        m_mass.ez.z = invM != 0.0f ? 1.0f / invM : 0.0f;
    }
    else if (K.ez.z == 0.0f)
    {
        // Neither body can turn, so the 3x3 matrix is singular and just the point block is
        // inverted.
        K.GetInverse22(&m_mass);
    }
    else
    {
        K.GetSymInverse33(&m_mass);
    }

    if (data.step.warmStarting)
    {
        // The last step's impulse is scaled to the new step length before it is applied; a ratio
        // of 0.5 halves it.
        m_impulse *= data.step.dtRatio;
        b2Vec2 P(m_impulse.x, m_impulse.y);
        vA -= mA * P;
        wA -= iA * (b2Cross(m_rA, P) + m_impulse.z);
        vB += mB * P;
        wB += iB * (b2Cross(m_rB, P) + m_impulse.z);
    }
    else
    {
        m_impulse.SetZero();
    }
    data.velocities[m_islandIndexA].v = vA;
    data.velocities[m_islandIndexA].w = wA;
    data.velocities[m_islandIndexB].v = vB;
    data.velocities[m_islandIndexB].w = wB;
}

void b2WeldJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    float mA = m_invMassA, mB = m_invMassB, iA = m_invIA, iB = m_invIB;
    b2Vec2 vA = data.velocities[m_islandIndexA].v;
    float wA = data.velocities[m_islandIndexA].w;
    b2Vec2 vB = data.velocities[m_islandIndexB].v;
    float wB = data.velocities[m_islandIndexB].w;

    if (m_frequencyHz > 0.0f)
    {
        float Cdot2 = wB - wA;
        // The gamma term feeds back the impulse gathered so far, which lets the spring yield
        // instead of forcing the angle.
        float impulse2 = -m_mass.ez.z * (Cdot2 + m_bias + m_gamma * m_impulse.z);
        m_impulse.z += impulse2;
        wA -= iA * impulse2;
        wB += iB * impulse2;

        // Taken after the angular impulse, so the point constraint sees the updated spins and has
        // the last word in this pass.
        b2Vec2 Cdot1 = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA);
        b2Vec2 impulse1 = -b2WeldMul22(m_mass, Cdot1);
        m_impulse.x += impulse1.x;
        m_impulse.y += impulse1.y;
        vA -= mA * impulse1;
        wA -= iA * b2Cross(m_rA, impulse1);
        vB += mB * impulse1;
        wB += iB * b2Cross(m_rB, impulse1);
    }
    else
    {
        b2Vec2 Cdot1 = vB + b2Cross(wB, m_rB) - vA - b2Cross(wA, m_rA);
        float Cdot2 = wB - wA;
        b2Vec3 impulse = -b2Mul(m_mass, b2Vec3(Cdot1.x, Cdot1.y, Cdot2));
        m_impulse += impulse;
        b2Vec2 P(impulse.x, impulse.y);
        vA -= mA * P;
        wA -= iA * (b2Cross(m_rA, P) + impulse.z);
        vB += mB * P;
        wB += iB * (b2Cross(m_rB, P) + impulse.z);
    }
    data.velocities[m_islandIndexA].v = vA;
    data.velocities[m_islandIndexA].w = wA;
    data.velocities[m_islandIndexB].v = vB;
    data.velocities[m_islandIndexB].w = wB;
}

// Moves the poses toward the constraint and reports whether the error measured before this
// correction was already within tolerance.
bool b2WeldJoint::SolvePositionConstraints(const b2SolverData& data)
{
    b2Vec2 cA = data.positions[m_islandIndexA].c;
    float aA = data.positions[m_islandIndexA].a;
    b2Vec2 cB = data.positions[m_islandIndexB].c;
    float aB = data.positions[m_islandIndexB].a;
    float mA = m_invMassA, mB = m_invMassB, iA = m_invIA, iB = m_invIB;
    b2Rot qA(aA), qB(aB);
    b2Vec2 rA = b2Mul(qA, m_localAnchorA - m_localCenterA);
    b2Vec2 rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    b2Mat33 K = b2WeldPointMatrix(rA, rB, mA, mB, iA, iB);

    float positionError, angularError;
    b2Vec2 C1 = cB + rB - cA - rA;
    b2Vec3 impulse(0.0f, 0.0f, 0.0f);
    if (m_frequencyHz > 0.0f)
    {
        positionError = C1.Length();
        // A sprung angle does not count as an error here, since the velocity bias pulls it back
        // over time.
        angularError = 0.0f;
        b2Vec2 P = -K.Solve22(C1);
        impulse.Set(P.x, P.y, 0.0f);
    }
    else
    {
        float C2 = aB - aA - m_referenceAngle;
        positionError = C1.Length();
        angularError = std::fabs(C2);
        // When neither body can turn, the 3x3 system has no solution, so only the anchors are
        // pulled together.
        if (K.ez.z > 0.0f)
        {
            impulse = -K.Solve33(b2Vec3(C1.x, C1.y, C2));
        }
        else
        {
            b2Vec2 P = -K.Solve22(C1);
            impulse.Set(P.x, P.y, 0.0f);
        }
    }
    b2Vec2 P(impulse.x, impulse.y);
    cA -= mA * P;
    aA -= iA * (b2Cross(rA, P) + impulse.z);
    cB += mB * P;
    aB += iB * (b2Cross(rB, P) + impulse.z);

    data.positions[m_islandIndexA].c = cA;
    data.positions[m_islandIndexA].a = aA;
    data.positions[m_islandIndexB].c = cB;
    data.positions[m_islandIndexB].a = aB;
    return positionError <= b2_linearSlop && angularError <= b2_jointAngularSlop;
}
