/*
 * Declares two joints that act on the distance between an anchor on one body and an anchor on
 * another: one holds a set length, rigid or springy, and the other only caps it. A def struct
 * carries the settings into the joint's constructor, and the solver then drives the joint through
 * the b2Joint overrides. Anchors are kept in body-local coordinates and turned into world points
 * on demand, so they follow the bodies' transforms.
 */
#pragma once

#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2RevoluteJoint.h"

struct b2DistanceJointDef : public b2JointDef
{
    b2DistanceJointDef() { type = e_distanceJoint; }
    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    float length = 1.0f;
    float frequencyHz = 0.0f;
    float dampingRatio = 0.0f;
};

// Keeps two anchors at a fixed distance; soft (a spring) when the frequency is above 0.
class b2DistanceJoint : public b2Joint
{
public:
    explicit b2DistanceJoint(const b2DistanceJointDef* def);

    b2Vec2 GetAnchorA() const override { return b2Mul(m_bodyA->m_xf, m_localAnchorA); }
    b2Vec2 GetAnchorB() const override { return b2Mul(m_bodyB->m_xf, m_localAnchorB); }
    // An impulse is force times time, so multiplying by the inverse step gives the force: an
    // impulse of 0.5 at 60 steps per second reads as 30 along m_u.
    b2Vec2 GetReactionForce(float inv_dt) const override { return (inv_dt * m_impulse) * m_u; }
    // Zero because the joint acts along the line through both anchors and puts no separate torque
    // on the bodies.
    float GetReactionTorque(float inv_dt) const override { (void)inv_dt; return 0.0f; }

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;
    int32 GetRecordSize() const override { return (int32)sizeof(b2DistanceJoint); }

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    float m_length;
    float m_frequencyHz;
    float m_dampingRatio;
    float m_impulse;
    float m_bias;
    float m_gamma;
    b2Vec2 m_u;
    b2Vec2 m_rA, m_rB;
    b2Vec2 m_localCenterA, m_localCenterB;
    float m_invMassA, m_invMassB, m_invIA, m_invIB;
    float m_mass;
};

struct b2RopeJointDef : public b2JointDef
{
    b2RopeJointDef() { type = e_ropeJoint; }
    b2Vec2 localAnchorA = b2Vec2(0.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(0.0f, 0.0f);
    // At the default of 0 any separation of the anchors is over the limit, so a useful rope needs
    // its own value.
    float maxLength = 0.0f;
};

// Limits the distance of two anchors from above only; slack below the maximum.
class b2RopeJoint : public b2Joint
{
public:
    explicit b2RopeJoint(const b2RopeJointDef* def);

    b2Vec2 GetAnchorA() const override { return b2Mul(m_bodyA->m_xf, m_localAnchorA); }
    b2Vec2 GetAnchorB() const override { return b2Mul(m_bodyB->m_xf, m_localAnchorB); }
    b2Vec2 GetReactionForce(float inv_dt) const override { return (inv_dt * m_impulse) * m_u; }
    float GetReactionTorque(float inv_dt) const override { (void)inv_dt; return 0.0f; }

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;
    int32 GetRecordSize() const override { return (int32)sizeof(b2RopeJoint); }

    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    float m_maxLength;
    float m_length;
    float m_impulse;
    int32 m_state;
    b2Vec2 m_u;
    b2Vec2 m_rA, m_rB;
    b2Vec2 m_localCenterA, m_localCenterB;
    float m_invMassA, m_invMassB, m_invIA, m_invIB;
    float m_mass;
};
