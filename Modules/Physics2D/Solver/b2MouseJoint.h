/*
 * Declares the mouse joint and the definition its constructor copies from; the target is a world
 * point, while the anchor is fixed in the frame of body B.
 */
#pragma once

#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2RevoluteJoint.h"

struct b2MouseJointDef : public b2JointDef
{
    b2MouseJointDef() { type = e_mouseJoint; }
    b2Vec2 target = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    // Left at 0, the impulse limit is 0 too and the joint does not pull.
    float maxForce = 0.0f;
    float frequencyHz = 5.0f;
    float dampingRatio = 0.7f;
};

// Pulls a point of body B towards a world target with a soft, force-limited constraint.
class b2MouseJoint : public b2Joint
{
public:
    explicit b2MouseJoint(const b2MouseJointDef* def);

    b2Vec2 GetAnchorA() const override { return m_targetA; }
    b2Vec2 GetAnchorB() const override { return b2Mul(m_bodyB->m_xf, m_localAnchorB); }
    b2Vec2 GetReactionForce(float inv_dt) const override { return inv_dt * m_impulse; }
    float GetReactionTorque(float inv_dt) const override { (void)inv_dt; return 0.0f; }
    void ShiftOrigin(const b2Vec2& newOrigin) override { m_targetA -= newOrigin; }
    void SetTarget(const b2Vec2& target);

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    // The position error is fed back through m_C in the velocity solve, so no correction is made
    // here.
    bool SolvePositionConstraints(const b2SolverData& data) override { (void)data; return true; }
    int32 GetRecordSize() const override { return (int32)sizeof(b2MouseJoint); }

    b2Vec2 m_localAnchorB;
    b2Vec2 m_targetA;
    float m_frequencyHz;
    float m_dampingRatio;
    float m_beta;
    // Total over the iterations, kept between steps for warm starting.
    b2Vec2 m_impulse;
    float m_maxForce;
    // Softness term, added to the diagonal of the matrix that is inverted into m_mass.
    float m_gamma;
    b2Vec2 m_rB;
    b2Vec2 m_localCenterB;
    float m_invMassB;
    float m_invIB;
    b2Mat22 m_mass;
    b2Vec2 m_C;
};
