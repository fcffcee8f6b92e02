/*
 * Drags one point of body B to a target by solving a damped spring as a soft velocity constraint.
 * InitVelocityConstraints turns frequency and damping into m_gamma and m_beta, caches the arm,
 * effective mass and bias, and applies the previous impulse. SolveVelocityConstraints relies on
 * those caches and can be repeated within a step, since it accumulates m_impulse. Both change the
 * velocity of body B alone, so nothing takes up the reaction.
 */
#include "Modules/Physics2D/Solver/b2MouseJoint.h"

b2MouseJoint::b2MouseJoint(const b2MouseJointDef* def)
    : b2Joint(def)
{
    m_targetA = def->target;
    m_localAnchorB = def->localAnchorB;
    m_maxForce = def->maxForce;
    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;
    m_impulse.SetZero();
    m_beta = 0.0f;
    m_gamma = 0.0f;
    m_rB.SetZero();
    m_localCenterB.SetZero();
    m_invMassB = 0.0f;
    m_invIB = 0.0f;
    m_mass.SetZero();
    m_C.SetZero();
}

void b2MouseJoint::SetTarget(const b2Vec2& target)
{
    // An invalid target is dropped and the old one stays in force.
    if (!target.IsValid())
        return;
    if (!m_bodyB->IsAwake())
        m_bodyB->SetAwake(true);
    m_targetA = target;
}

void b2MouseJoint::InitVelocityConstraints(const b2SolverData& data)
{
    m_localCenterB = m_bodyB->m_sweep.localCenter;
    m_invMassB = m_bodyB->m_invMass;
    m_invIB = m_bodyB->m_invI;

    b2Vec2 cB = data.positions[m_islandIndexB].c;
    float aB = data.positions[m_islandIndexB].a;
    b2Vec2 vB = data.velocities[m_islandIndexB].v;
    float wB = data.velocities[m_islandIndexB].w;
    b2Rot qB(aB);

    float mass = m_bodyB->GetMass();
    // A frequency of 0 acts as a very weak spring, and a stiffness of 0 as the smallest one.
    float omega = 6.2831855f * b2Max(m_frequencyHz, 0.0001f);
    float d = 2.0f * mass * m_dampingRatio * omega;
    float k = mass * (omega * omega);
    float h = data.step.dt;
    if (d + h * k <= b2_epsilon)
        k = b2_epsilon;
    // With mass 1, 5 Hz, damping 0.7 and h = 1/60, d is about 44, k about 987, m_gamma about 0.99
    // and m_beta about 16.3.
    m_gamma = h * (d + h * k);
    if (m_gamma != 0.0f)
        m_gamma = 1.0f / m_gamma;
    m_beta = h * k * m_gamma;

    m_rB = b2Mul(qB, m_localAnchorB - m_localCenterB);
    b2Mat22 K;
    K.ex.x = m_invMassB + m_invIB * m_rB.y * m_rB.y + m_gamma;
    K.ex.y = -m_invIB * m_rB.x * m_rB.y;
    K.ey.x = K.ex.y;
    K.ey.y = m_invMassB + m_invIB * m_rB.x * m_rB.x + m_gamma;
    m_mass = K.GetInverse();

    m_C = m_beta * (cB + m_rB - m_targetA);
    // Spin loses 2 percent per step, taken before warm starting so that the carried-over impulse
    // is not reduced.
    wB *= 0.98f;

    if (data.step.warmStarting)
    {
        m_impulse *= data.step.dtRatio;
        vB += m_invMassB * m_impulse;
        wB += m_invIB * b2Cross(m_rB, m_impulse);
    }
    else
    {
        m_impulse.SetZero();
    }
    data.velocities[m_islandIndexB].v = vB;
    data.velocities[m_islandIndexB].w = wB;
}

void b2MouseJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    b2Vec2 vB = data.velocities[m_islandIndexB].v;
    float wB = data.velocities[m_islandIndexB].w;
    b2Vec2 Cdot = vB + b2Cross(wB, m_rB);
    b2Vec2 impulse = b2Mul(m_mass, -(Cdot + m_C + m_gamma * m_impulse));
    b2Vec2 oldImpulse = m_impulse;
    m_impulse += impulse;
    float maxImpulse = data.step.dt * m_maxForce;
    // The limit applies to the accumulated impulse, not to the increment: with a limit of 10, an
    // old 8 plus 5 in the same direction is cut to 10, and 2 is applied.
    if (m_impulse.LengthSquared() > maxImpulse * maxImpulse)
        m_impulse *= maxImpulse / m_impulse.Length();
    impulse = m_impulse - oldImpulse;
    vB += m_invMassB * impulse;
    wB += m_invIB * b2Cross(m_rB, impulse);
    data.velocities[m_islandIndexB].v = vB;
    data.velocities[m_islandIndexB].w = wB;
}
