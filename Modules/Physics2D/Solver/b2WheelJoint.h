/*
 * Holds the settings, cached solver data and running impulses of a joint that blocks movement
 * across an axis. Settings are copied from the definition at construction, and
 * InitVelocityConstraints prepares the cached part for the other two passes.
 */
#pragma once

#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2RevoluteJoint.h"

struct b2WheelJointDef : public b2JointDef
{
    b2WheelJointDef() { type = e_wheelJoint; }
    // Fills the bodies, the anchors in each body's frame and the axis in body A's frame.
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchor, const b2Vec2& axis);

    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    // Should be a unit vector, since the effective masses add mA + mB without scaling for its
    // length.
    b2Vec2 localAxisA = b2Vec2(1.0f, 0.0f);
    bool enableMotor = false;
    // The motor impulse of one step is limited to this value times dt.
    float maxMotorTorque = 0.0f;
    float motorSpeed = 0.0f;
    // Zero turns the spring off, leaving B free to slide along the axis.
    float frequencyHz = 2.0f;
    float dampingRatio = 0.7f;
};

// Keeps body B's anchor on a line of body A, with an optional spring along it and a motor.
class b2WheelJoint : public b2Joint
{
public:
    explicit b2WheelJoint(const b2WheelJointDef* def);

    b2Vec2 GetAnchorA() const override { return b2Mul(m_bodyA->m_xf, m_localAnchorA); }
    b2Vec2 GetAnchorB() const override { return b2Mul(m_bodyB->m_xf, m_localAnchorB); }
    // Sums the blocking force across the axis and the spring force along it.
    b2Vec2 GetReactionForce(float inv_dt) const override { return inv_dt * (m_impulse * m_ay + m_springImpulse * m_ax); }
    float GetReactionTorque(float inv_dt) const override { return inv_dt * m_motorImpulse; }

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;
    int32 GetRecordSize() const override { return (int32)sizeof(b2WheelJoint); }

    float m_frequencyHz;
    float m_dampingRatio;
    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    b2Vec2 m_localXAxisA;
    b2Vec2 m_localYAxisA;
    float m_impulse;
    float m_motorImpulse;
    float m_springImpulse;
    float m_maxMotorTorque;
    float m_motorSpeed;
    bool m_enableMotor;
    b2Vec2 m_localCenterA, m_localCenterB;
    float m_invMassA, m_invMassB, m_invIA, m_invIB;
    b2Vec2 m_ax, m_ay;
    // Lever arms for m_ax, refreshed together with it only while the spring is on.
    float m_sAx, m_sBx;
    float m_sAy, m_sBy;
    float m_mass;
    float m_motorMass;
    float m_springMass;
    float m_bias;
    float m_gamma;
};
