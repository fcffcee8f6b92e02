/*
 * Declares the slider joint and its definition; anchors, axes and settings are copied at
 * construction, and the rest is solver state that is rebuilt or carried over from step to step.
 */
#pragma once

#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2RevoluteJoint.h"

struct b2PrismaticJointDef : public b2JointDef
{
    b2PrismaticJointDef() { type = e_prismaticJoint; }
    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAxisA = b2Vec2(1.0f, 0.0f);
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    float lowerTranslation = 0.0f;
    float upperTranslation = 0.0f;
    bool enableMotor = false;
    float maxMotorForce = 0.0f;
    float motorSpeed = 0.0f;
};

// Body B slides along an axis of body A without turning, with an optional limit and motor.
class b2PrismaticJoint : public b2Joint
{
public:
    explicit b2PrismaticJoint(const b2PrismaticJointDef* def);

    b2Vec2 GetAnchorA() const override { return b2Mul(m_bodyA->m_xf, m_localAnchorA); }
    b2Vec2 GetAnchorB() const override { return b2Mul(m_bodyB->m_xf, m_localAnchorB); }
    // The axial part is the sum of motor and limit, matching what warm starting applies.
    b2Vec2 GetReactionForce(float inv_dt) const override { return inv_dt * (m_impulse.x * m_perp + (m_motorImpulse + m_impulse.z) * m_axis); }
    float GetReactionTorque(float inv_dt) const override { return inv_dt * m_impulse.y; }

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;
    int32 GetRecordSize() const override { return (int32)sizeof(b2PrismaticJoint); }

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    // Fixed in the frame of body A, so the sliding line turns with A.
    b2Vec2 m_localXAxisA;
    b2Vec2 m_localYAxisA;
    float m_referenceAngle;
    // Accumulated impulses: x acts along m_perp, y on the relative rotation, z along m_axis for
    // the limit.
    b2Vec3 m_impulse;
    // Held apart from m_impulse.z because it is clamped by the motor force, not by the limit side.
    float m_motorImpulse;
    float m_lowerTranslation;
    float m_upperTranslation;
    float m_maxMotorForce;
    float m_motorSpeed;
    bool m_enableLimit;
    bool m_enableMotor;
    // Survives between steps; a change of state clears the old limit impulse.
    int32 m_limitState;
    b2Vec2 m_localCenterA, m_localCenterB;
    float m_invMassA, m_invMassB, m_invIA, m_invIB;
    b2Vec2 m_axis, m_perp;
    // Arms of bodies A and B crossed with m_perp; the pair below does the same with m_axis.
    float m_s1, m_s2;
    float m_a1, m_a2;
    b2Mat33 m_K;
    float m_motorMass;
};
