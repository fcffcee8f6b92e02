/*
 * Describes and declares a joint that hangs two bodies from two world-fixed points and couples
 * their rope lengths through a ratio. The definition carries the setup values into the
 * constructor; after that the solver drives the joint through the init, velocity and position
 * calls. The type constant comes from b2RevoluteJoint.h, where the joint enum lives.
 */
#pragma once

#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2RevoluteJoint.h"

struct b2PulleyJointDef : public b2JointDef
{
    b2PulleyJointDef() { type = e_pulleyJoint; collideConnected = true; }
    b2Vec2 groundAnchorA = b2Vec2(-1.0f, 1.0f);
    b2Vec2 groundAnchorB = b2Vec2(1.0f, 1.0f);
    b2Vec2 localAnchorA = b2Vec2(-1.0f, 0.0f);
    b2Vec2 localAnchorB = b2Vec2(1.0f, 0.0f);
    float lengthA = 0.0f;
    float lengthB = 0.0f;
    float ratio = 1.0f;
};

// lengthA + ratio x lengthB stays constant; each side pulls only along its rope to the ground anchor.
class b2PulleyJoint : public b2Joint
{
public:
    explicit b2PulleyJoint(const b2PulleyJointDef* def);

    b2Vec2 GetAnchorA() const override { return b2Mul(m_bodyA->m_xf, m_localAnchorA); }
    b2Vec2 GetAnchorB() const override { return b2Mul(m_bodyB->m_xf, m_localAnchorB); }
    // Impulse divided by step time is force: an impulse of 0.5 with inv_dt 60 gives 30 along m_uB.
    b2Vec2 GetReactionForce(float inv_dt) const override { return (inv_dt * m_impulse) * m_uB; }
    float GetReactionTorque(float inv_dt) const override { (void)inv_dt; return 0.0f; }
    // The ground anchors are world points, so they must move with the origin. The local anchors
    // are relative to their bodies and stay valid.
    void ShiftOrigin(const b2Vec2& newOrigin) override { m_groundAnchorA -= newOrigin; m_groundAnchorB -= newOrigin; }

    void InitVelocityConstraints(const b2SolverData& data) override;
    void SolveVelocityConstraints(const b2SolverData& data) override;
    bool SolvePositionConstraints(const b2SolverData& data) override;
    int32 GetRecordSize() const override { return (int32)sizeof(b2PulleyJoint); }

    b2Vec2 m_groundAnchorA;
    b2Vec2 m_groundAnchorB;
    float m_lengthA;
    float m_lengthB;
    b2Vec2 m_localAnchorA;
    b2Vec2 m_localAnchorB;
    float m_constant;
    float m_ratio;
    float m_impulse;
    b2Vec2 m_uA, m_uB;
    b2Vec2 m_rA, m_rB;
    b2Vec2 m_localCenterA, m_localCenterB;
    float m_invMassA, m_invMassB, m_invIA, m_invIB;
    float m_mass;
};
