/*
 * Declares the pin joint with its definition, along with the joint type and limit state enums and
 * the angular tolerance. A definition is filled in, by hand or through Initialize, and passed to
 * the constructor; the solver then calls the three constraint methods. The pulley joint takes its
 * type constant from here too.
 */
#pragma once

#include "Modules/Physics2D/Solver/b2Joint.h"

enum b2JointType
{
    // Values are written out explicitly, and 6 is not used.
    e_unknownJoint = 0,
    e_revoluteJoint = 1,
    e_prismaticJoint = 2,
    e_distanceJoint = 3,
    e_pulleyJoint = 4,
    e_mouseJoint = 5,
    e_wheelJoint = 7,
    e_weldJoint = 8,
    e_frictionJoint = 9,
    e_ropeJoint = 10,
    e_motorJoint = 11
};

enum b2LimitState
{
    e_inactiveLimit = 0,
    e_atLowerLimit = 1,
    e_atUpperLimit = 2,
    e_equalLimits = 3
};

// Two degrees in radians.
#define b2_jointAngularSlop 0.03490659f

// By default the bodies turn freely. Enabling the motor is not enough by itself, because a maximum
// torque of zero clamps its impulse to zero.
struct b2RevoluteJointDef : public b2JointDef
{
    b2RevoluteJointDef() { type = e_revoluteJoint; }
    // Fills the anchors and reference angle from a world anchor.
    void Initialize(b2Body* bodyA, b2Body* bodyB, const b2Vec2& anchor);

    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    float referenceAngle = 0.0f;
    bool enableLimit = false;
    float lowerAngle = 0.0f;
    float upperAngle = 0.0f;
    bool enableMotor = false;
    float motorSpeed = 0.0f;
    float maxMotorTorque = 0.0f;
};

class b2RevoluteJoint : public b2Joint
{
public:
    explicit b2RevoluteJoint(const b2RevoluteJointDef* def);

    b2Vec2 GetAnchorA() const override;
    b2Vec2 GetAnchorB() const override;
    b2Vec2 GetReactionForce(float inv_dt) const override { return inv_dt * b2Vec2(m_impulse.x, m_impulse.y); }
    // Covers the limit's share; the motor's impulse is kept separately in m_motorImpulse.
    float GetReactionTorque(float inv_dt) const override { return inv_dt * m_impulse.z; }

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;
    int32 GetRecordSize() const override { return (int32)sizeof(b2RevoluteJoint); }

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    // x and y hold the anchor impulse, z the limit impulse.
    b2Vec3 m_impulse;
    float m_motorImpulse;
    bool m_enableMotor;
    float m_maxMotorTorque;
    float m_motorSpeed;
    bool m_enableLimit;
    float m_referenceAngle;
    float m_lowerAngle;
    float m_upperAngle;
    b2Vec2 m_rA;
    b2Vec2 m_rB;
    b2Vec2 m_localCenterA;
    b2Vec2 m_localCenterB;
    float m_invMassA;
    float m_invMassB;
    float m_invIA;
    float m_invIB;
    b2Mat33 m_mass;
    float m_motorMass;
    // Kept between steps so that InitVelocityConstraints can tell when the joint reaches a
    // different stop.
    int32 m_limitState;
};
