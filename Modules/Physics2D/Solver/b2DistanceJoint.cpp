/*
 * Solves two joints that act along the line between two anchors: one holds a set length, rigidly
 * or as a damped spring, the other just limits the greatest length. The velocity setup must come
 * first in a step, since it caches the axis, lever arms and effective mass that the later
 * iterations use. Shared templates read and change the island's position and velocity arrays
 * through the bodies' island indices. The accumulated impulse is kept between steps for warm
 * starting.
 */
#include "Modules/Physics2D/Solver/b2DistanceJoint.h"

#include "Modules/Physics2D/Solver/b2Body.h"

namespace
{
// Caches the masses and lever arms every joint starts from.
template<typename J>
void b2JointCacheBodies(J* j, const b2SolverData& data)
{
    // Lever arms run from the centre of mass, because the solver's positions are those of the
    // centres; hence the local centre is subtracted before rotating.
    j->m_localCenterA = j->m_bodyA->m_sweep.localCenter;
    j->m_localCenterB = j->m_bodyB->m_sweep.localCenter;
    j->m_invMassA = j->m_bodyA->m_invMass;
    j->m_invMassB = j->m_bodyB->m_invMass;
    j->m_invIA = j->m_bodyA->m_invI;
    j->m_invIB = j->m_bodyB->m_invI;
    b2Rot qA(data.positions[j->m_islandIndexA].a), qB(data.positions[j->m_islandIndexB].a);
    j->m_rA = b2Mul(qA, j->m_localAnchorA - j->m_localCenterA);
    j->m_rB = b2Mul(qB, j->m_localAnchorB - j->m_localCenterB);
}

// Applies an impulse along u to both bodies' velocities.
template<typename J>
void b2JointApplyAxisImpulse(J* j, const b2SolverData& data, const b2Vec2& P)
{
    // A receives the opposite of what B receives, so linear momentum is kept. A positive impulse
    // along the axis pushes the bodies apart, a negative one pulls them together.
    b2Velocity& A = data.velocities[j->m_islandIndexA];
    b2Velocity& B = data.velocities[j->m_islandIndexB];
    A.v -= j->m_invMassA * P;
    A.w -= j->m_invIA * b2Cross(j->m_rA, P);
    B.v += j->m_invMassB * P;
    B.w += j->m_invIB * b2Cross(j->m_rB, P);
}

// Effective mass along u: the inverse of how much the anchors' relative speed changes per unit of
// impulse. Two inverse masses of 0.5 without lever effect give 1; two immovable bodies give 0,
// which turns later impulses into nothing.
template<typename J>
float b2JointAxisMass(const J* j, const b2Vec2& u)
{
    float crAu = b2Cross(j->m_rA, u);
    float crBu = b2Cross(j->m_rB, u);
    float invMass = j->m_invMassA + j->m_invIA * crAu * crAu + j->m_invMassB + j->m_invIB * crBu * crBu;
    return invMass != 0.0f ? 1.0f / invMass : 0.0f;
}

// The speed at which the anchors separate along the cached axis; negative while they approach.
template<typename J>
float b2JointAxisCdot(const J* j, const b2SolverData& data)
{
    const b2Velocity& A = data.velocities[j->m_islandIndexA];
    const b2Velocity& B = data.velocities[j->m_islandIndexB];
    b2Vec2 vpA = A.v + b2Cross(A.w, j->m_rA);
    b2Vec2 vpB = B.v + b2Cross(B.w, j->m_rB);
    return b2Dot(j->m_u, vpB - vpA);
}

// Moves both bodies' positions along the anchors' line by -mass x C; returns the new separation vector length.
template<typename J>
float b2JointAxisPositionStep(const J* j, const b2SolverData& data, float target, float lo, float hi)
{
    // Axis and arms are computed afresh, since earlier position passes have moved the bodies,
    // while m_mass is still the one from the velocity setup.
    b2Position& A = data.positions[j->m_islandIndexA];
    b2Position& B = data.positions[j->m_islandIndexB];
    b2Rot qA(A.a), qB(B.a);
    b2Vec2 rA = b2Mul(qA, j->m_localAnchorA - j->m_localCenterA);
    b2Vec2 rB = b2Mul(qB, j->m_localAnchorB - j->m_localCenterB);
    b2Vec2 u = B.c + rB - A.c - rA;
    float length = u.Normalize();
    float C = b2Clamp(length - target, lo, hi);
    float impulse = -j->m_mass * C;
    b2Vec2 P = impulse * u;
    A.c -= j->m_invMassA * P;
    A.a -= j->m_invIA * b2Cross(rA, P);
    B.c += j->m_invMassB * P;
    B.a += j->m_invIB * b2Cross(rB, P);
    // The error is unclamped and was measured before this move, so callers judge convergence by
    // the state the pass started from.
    return length - target;
}
}

b2DistanceJoint::b2DistanceJoint(const b2DistanceJointDef* def)
    : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_length = def->length;
    m_frequencyHz = def->frequencyHz;
    m_dampingRatio = def->dampingRatio;
    m_impulse = 0.0f;
    m_gamma = 0.0f;
    m_bias = 0.0f;
    m_u.SetZero();
    m_rA.SetZero();
    m_rB.SetZero();
    m_localCenterA.SetZero();
    m_localCenterB.SetZero();
    m_invMassA = m_invMassB = m_invIA = m_invIB = 0.0f;
    m_mass = 0.0f;
}

void b2DistanceJoint::InitVelocityConstraints(const b2SolverData& data)
{
    b2JointCacheBodies(this, data);
    const b2Position& A = data.positions[m_islandIndexA];
    const b2Position& B = data.positions[m_islandIndexB];
    m_u = B.c + m_rB - A.c - m_rA;
    float length = m_u.Length();
    // Anchors that nearly coincide have no usable direction; a zero axis makes the joint's
    // impulses vanish instead of dividing by a tiny length.
    if (length > b2_linearSlop)
        m_u *= 1.0f / length;
    else
        m_u.SetZero();

    m_mass = b2JointAxisMass(this, m_u);
    m_gamma = 0.0f;
    m_bias = 0.0f;
    // Turns stiffness k and damping d into a softness and a bias for the velocity solve. With mass
    // 1, k = 100, d = 0, h = 0.1 and C = 0.1, m_gamma is 1, m_bias is 1 and the softened mass is
    // 0.5. Both d and k need the unsoftened m_mass, so it is replaced last.
    if (m_frequencyHz > 0.0f && m_mass > 0.0f)
    {
        float C = length - m_length;
        float omega = 6.2831855f * m_frequencyHz;
        float d = 2.0f * m_mass * m_dampingRatio * omega;
        float k = m_mass * omega * omega;
        float h = data.step.dt;
        m_gamma = h * (d + h * k);
        m_gamma = m_gamma != 0.0f ? 1.0f / m_gamma : 0.0f;
        m_bias = C * h * k * m_gamma;
        float invMass = 1.0f / m_mass + m_gamma;
        m_mass = invMass != 0.0f ? 1.0f / invMass : 0.0f;
    }

    if (data.step.warmStarting)
    {
        // An impulse is force times time, so last step's value is scaled to the new step length
        // before it is applied again.
        m_impulse *= data.step.dtRatio;
        b2JointApplyAxisImpulse(this, data, m_impulse * m_u);
    }
    else
    {
        m_impulse = 0.0f;
    }
}

void b2DistanceJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    float Cdot = b2JointAxisCdot(this, data);
    // The m_gamma term feeds back the impulse gathered so far, which lets the spring yield. For a
    // rigid joint bias and softness are 0 and this is plain -m_mass * Cdot. The total is not
    // clamped, as the joint may push as well as pull.
    float impulse = -m_mass * (Cdot + m_bias + m_gamma * m_impulse);
    m_impulse += impulse;
    b2JointApplyAxisImpulse(this, data, impulse * m_u);
}

bool b2DistanceJoint::SolvePositionConstraints(const b2SolverData& data)
{
    // A spring does not correct positions.
    if (m_frequencyHz > 0.0f)
        return true;
    float error = b2JointAxisPositionStep(this, data, m_length, -b2_maxLinearCorrection, b2_maxLinearCorrection);
    return std::fabs(b2Clamp(error, -b2_maxLinearCorrection, b2_maxLinearCorrection)) < b2_linearSlop;
}

b2RopeJoint::b2RopeJoint(const b2RopeJointDef* def)
    : b2Joint(def)
{
    m_localAnchorA = def->localAnchorA;
    m_localAnchorB = def->localAnchorB;
    m_maxLength = def->maxLength;
    // This is the current anchor distance, measured again in each velocity setup; the limit itself
    // is m_maxLength.
    m_length = 0.0f;
    m_impulse = 0.0f;
    m_state = e_inactiveLimit;
    m_u.SetZero();
    m_rA.SetZero();
    m_rB.SetZero();
    m_localCenterA.SetZero();
    m_localCenterB.SetZero();
    m_invMassA = m_invMassB = m_invIA = m_invIB = 0.0f;
    m_mass = 0.0f;
}

void b2RopeJoint::InitVelocityConstraints(const b2SolverData& data)
{
    b2JointCacheBodies(this, data);
    const b2Position& A = data.positions[m_islandIndexA];
    const b2Position& B = data.positions[m_islandIndexB];
    m_u = B.c + m_rB - A.c - m_rA;
    m_length = m_u.Length();
    m_state = (m_length - m_maxLength > 0.0f) ? e_atUpperLimit : e_inactiveLimit;
    // Zero mass keeps both solvers from acting, and clearing the impulse stops an old pull from
    // returning along a new axis.
    if (m_length <= b2_linearSlop)
    {
        m_u.SetZero();
        m_mass = 0.0f;
        m_impulse = 0.0f;
        return;
    }
    m_u *= 1.0f / m_length;
    m_mass = b2JointAxisMass(this, m_u);

    if (data.step.warmStarting)
    {
        m_impulse *= data.step.dtRatio;
        b2JointApplyAxisImpulse(this, data, m_impulse * m_u);
    }
    else
    {
        m_impulse = 0.0f;
    }
}

void b2RopeJoint::SolveVelocityConstraints(const b2SolverData& data)
{
    float C = m_length - m_maxLength;
    float Cdot = b2JointAxisCdot(this, data);
    // Slack: only the approach that would overshoot the maximum within this step is removed.
    if (C < 0.0f)
        Cdot += data.step.inv_dt * C;
    // With C = -0.1 and inv_dt = 60, an anchor speed of 8 leaves 2 to remove, so the remaining 6
    // just uses up the slack. A speed of 5 gives -1, and the clamp below rejects the resulting
    // push.
    float impulse = -m_mass * Cdot;
    float oldImpulse = m_impulse;
    // The rope can pull but not push, so the total stays at or below 0. Clamping the total rather
    // than the increment lets a later iteration give back pull: from -3, an increment of 5 ends at
    // 0 and applies 3.
    m_impulse = b2Min(0.0f, m_impulse + impulse);
    impulse = m_impulse - oldImpulse;
    b2JointApplyAxisImpulse(this, data, impulse * m_u);
}

bool b2RopeJoint::SolvePositionConstraints(const b2SolverData& data)
{
    // The lower bound of 0 leaves a slack rope alone; its negative error then passes as solved.
    float error = b2JointAxisPositionStep(this, data, m_maxLength, 0.0f, b2_maxLinearCorrection);
    return error < b2_linearSlop;
}
