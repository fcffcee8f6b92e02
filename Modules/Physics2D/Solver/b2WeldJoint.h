/*
 * Copies its settings from a definition at construction, then refreshes its solver state in
 * InitVelocityConstraints before the velocity and position passes.
 */
#pragma once

#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2RevoluteJoint.h"

struct b2WeldJointDef : public b2JointDef
{
    b2WeldJointDef() { type = e_weldJoint; }
    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    // The angle of B minus the angle of A that the joint holds.
    float referenceAngle = 0.0f;
    // Zero makes the angle rigid; above zero it becomes a spring and dampingRatio takes effect.
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

// Glues two bodies together; with a frequency the angle is a spring.
class b2WeldJoint : public b2Joint
{
public:
    explicit b2WeldJoint(const b2WeldJointDef* def);

    b2Vec2 GetAnchorA() const override { return b2Mul(m_bodyA->m_xf, m_localAnchorA); }
    b2Vec2 GetAnchorB() const override { return b2Mul(m_bodyB->m_xf, m_localAnchorB); }
    // Impulse over step time is force: an impulse of 0.5 at inv_dt 50 gives 25.
    b2Vec2 GetReactionForce(float inv_dt) const override { return inv_dt * b2Vec2(m_impulse.x, m_impulse.y); }
    float GetReactionTorque(float inv_dt) const override { return inv_dt * m_impulse.z; }

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;
    int32 GetRecordSize() const override { return (int32)sizeof(b2WeldJoint); }

    float m_frequencyHz;
    float m_dampingRatio;
    float m_bias;
    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    float m_referenceAngle;
    float m_gamma;
    b2Vec3 m_impulse;
    b2Vec2 m_rA, m_rB;
    b2Vec2 m_localCenterA, m_localCenterB;
    float m_invMassA, m_invMassB, m_invIA, m_invIB;
    // The full 3x3 inverse when rigid; with a spring, the 2x2 point inverse plus the angular mass
    // in ez.z.
    b2Mat33 m_mass;
};
