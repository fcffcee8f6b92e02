/*
 * Declares a joint that works on velocities alone: the set-up and velocity passes do the work, and
 * the accumulated impulses give the reaction force and torque.
 */
#pragma once

#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2RevoluteJoint.h"

struct b2FrictionJointDef : public b2JointDef
{
    // Sets the kind by which b2Joint::Create picks the class and casts the definition back.
    b2FrictionJointDef() { type = e_frictionJoint; }
    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    // With both limits left at zero the joint has nothing to resist with, so set at least one.
    float maxForce = 0.0f;
    float maxTorque = 0.0f;
};

// Top-down friction: resists relative motion up to a force and a torque, no position correction.
class b2FrictionJoint : public b2Joint
{
public:
    explicit b2FrictionJoint(const b2FrictionJointDef* def);

    b2Vec2 GetAnchorA() const override { return b2Mul(m_bodyA->m_xf, m_localAnchorA); }
    b2Vec2 GetAnchorB() const override { return b2Mul(m_bodyB->m_xf, m_localAnchorB); }
    // Impulse over time is force: an impulse of 0.5 with inv_dt 50 gives 25.
    b2Vec2 GetReactionForce(float inv_dt) const override { return inv_dt * m_linearImpulse; }
    float GetReactionTorque(float inv_dt) const override { return inv_dt * m_angularImpulse; }

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    // Returning true keeps this joint from prolonging the island's position iterations.
    bool SolvePositionConstraints(const b2SolverData& data) override { (void)data; return true; }
    int32 GetRecordSize() const override { return (int32)sizeof(b2FrictionJoint); }

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    b2Vec2 m_linearImpulse;
    float m_angularImpulse;
    float m_maxForce;
    float m_maxTorque;
    b2Vec2 m_rA, m_rB;
    b2Vec2 m_localCenterA, m_localCenterB;
    float m_invMassA, m_invMassB, m_invIA, m_invIB;
    b2Mat22 m_linearMass;
    float m_angularMass;
};
