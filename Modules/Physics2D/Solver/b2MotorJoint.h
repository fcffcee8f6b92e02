/*
 * Declares a joint that steers one body's pose relative to another through the velocity solver
 * alone. The set-up pass prepares the error and mass terms, the velocity passes build up the
 * impulses, and these give the reaction values.
 */
#pragma once

#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2RevoluteJoint.h"

struct b2MotorJointDef : public b2JointDef
{
    // b2Joint::Create chooses the class by this value, so it must stay as set here.
    b2MotorJointDef() { type = e_motorJoint; }
    b2Vec2 linearOffset = b2Vec2(0.0f, 0.0f);
    float angularOffset = 0.0f;
    float maxForce = 1.0f;
    float maxTorque = 1.0f;
    float correctionFactor = 0.3f;
};

// Drives body B towards an offset pose relative to body A with limited force and torque.
class b2MotorJoint : public b2Joint
{
public:
    explicit b2MotorJoint(const b2MotorJointDef* def);

    // The definition has no anchor points, so the bodies' positions stand in for them.
    b2Vec2 GetAnchorA() const override { return m_bodyA->GetPosition(); }
    b2Vec2 GetAnchorB() const override { return m_bodyB->GetPosition(); }
    b2Vec2 GetReactionForce(float inv_dt) const override { return inv_dt * m_linearImpulse; }
    float GetReactionTorque(float inv_dt) const override { return inv_dt * m_angularImpulse; }

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    // Nothing is corrected here, so the offset can only be reached through velocity, and the joint
    // always counts as solved.
    bool SolvePositionConstraints(const b2SolverData& data) override { (void)data; return true; }
    int32 GetRecordSize() const override { return (int32)sizeof(b2MotorJoint); }

    b2Vec2 m_linearOffset;
    float m_angularOffset;
    b2Vec2 m_linearImpulse;
    float m_angularImpulse;
    float m_maxForce;
    float m_maxTorque;
    float m_correctionFactor;
    b2Vec2 m_rA, m_rB;
    b2Vec2 m_localCenterA, m_localCenterB;
    b2Vec2 m_linearError;
    float m_angularError;
    float m_invMassA, m_invMassB, m_invIA, m_invIB;
    b2Mat22 m_linearMass;
    float m_angularMass;
};
