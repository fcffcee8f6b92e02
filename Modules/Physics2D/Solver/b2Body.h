#pragma once

#include "Modules/Physics2D/Solver/b2Fixture.h"

class b2World;
class b2Joint;
class b2Contact;
class Rigidbody2D;
struct b2JointEdge;
struct b2ContactEdge;

// The solver's own numbering of body kinds (the physics module numbers them differently).
enum b2BodyType
{
    b2_staticBody = 0,
    b2_kinematicBody = 1,
    b2_dynamicBody = 2
};

struct b2BodyDef
{
    int32 type = b2_staticBody;
    b2Vec2 position = b2Vec2(0.0f, 0.0f);
    float angle = 0.0f;
    b2Vec2 linearVelocity = b2Vec2(0.0f, 0.0f);
    float angularVelocity = 0.0f;
    float linearDamping = 0.0f;
    float angularDamping = 0.0f;
    bool allowSleep = true;
    bool awake = true;
    bool fixedRotation = false;
    bool bullet = false;
    bool active = true;
    Rigidbody2D* userData = nullptr;
    float gravityScale = 1.0f;
};

class b2Body
{
public:
    enum
    {
        e_islandFlag = 0x0001,
        e_awakeFlag = 0x0002,
        e_autoSleepFlag = 0x0004,
        e_bulletFlag = 0x0008,
        e_fixedRotationFlag = 0x0010,
        e_activeFlag = 0x0020,
        e_createdAsleepFlag = 0x0100
    };

    b2Body(const b2BodyDef* def, b2World* world);

    b2Fixture* CreateFixture(const b2FixtureDef* def, bool resetMass = true);
    void DestroyFixture(b2Fixture* fixture, bool resetMass = true);
    void ResetMassData();
    void SetTransform(const b2Vec2& position, float angle);
    void SetFixedRotation(bool flag);
    void SynchronizeFixtures();
    bool ShouldCollide(const b2Body* other) const;
    // Wakes a non-static body; a static body is put to sleep instead.
    void SetAwake(bool flag);
    void SynchronizeTransform()
    {
        m_xf.q.Set(m_sweep.a);
        m_xf.p = m_sweep.c - b2Mul(m_xf.q, m_sweep.localCenter);
    }
    void Advance(float alpha)
    {
        m_sweep.Advance(alpha);
        m_sweep.c = m_sweep.c0;
        m_sweep.a = m_sweep.a0;
        SynchronizeTransform();
    }

    int32 GetType() const { return m_type; }
    bool IsAwake() const { return (m_flags & e_awakeFlag) != 0; }
    bool IsActive() const { return (m_flags & e_activeFlag) != 0; }
    bool IsBullet() const { return (m_flags & e_bulletFlag) != 0; }
    void SetBullet(bool flag) { if (flag) m_flags |= e_bulletFlag; else m_flags &= ~e_bulletFlag; }
    const b2Vec2& GetPosition() const { return m_xf.p; }
    float GetAngle() const { return m_sweep.a; }
    const b2Vec2& GetWorldCenter() const { return m_sweep.c; }
    const b2Vec2& GetLinearVelocity() const { return m_linearVelocity; }
    float GetAngularVelocity() const { return m_angularVelocity; }
    // Non-finite inputs are refused with an error in the log (they would poison the broad phase).
    void SetLinearVelocity(const b2Vec2& v);
    void SetAngularVelocity(float w);
    void ApplyForceToCenter(const b2Vec2& force);
    void ApplyTorque(float torque);
    float GetMass() const { return m_mass; }
    float GetInertia() const { return m_I + m_mass * b2Dot(m_sweep.localCenter, m_sweep.localCenter); }
    b2Fixture* GetFixtureList() const { return m_fixtureList; }
    b2ContactEdge* GetContactList() const { return m_contactList; }
    b2Body* GetNext() const { return m_next; }

    int32 m_type;
    uint16 m_flags;
    int32 m_islandIndex;
    b2Transform m_xf;
    b2Sweep m_sweep;
    b2Vec2 m_linearVelocity;
    float m_angularVelocity;
    b2Vec2 m_force;
    float m_torque;
    b2World* m_world;
    b2Body* m_prev;
    b2Body* m_next;
    b2Fixture* m_fixtureList;
    int32 m_fixtureCount;
    b2JointEdge* m_jointList;
    b2ContactEdge* m_contactList;
    float m_mass, m_invMass;
    float m_I, m_invI;
    float m_linearDamping;
    float m_angularDamping;
    float m_gravityScale;
    float m_sleepTime;
    int32 m_worldIndex;
    Rigidbody2D* m_userData;
};

// Whether a contact between the two bodies gets a time of impact. A dynamic body is continuous
// against static and kinematic ones, so it never passes through a wall or a platform however
// fast it goes; the bullet flag makes a body continuous against everything, so only two dynamic
// non-bullets may pass through each other in one step (checking every dynamic pair would cost a
// time of impact for each, every step).
inline bool b2IsContinuousPair(const b2Body* bodyA, const b2Body* bodyB)
{
    if (bodyA->IsBullet() || bodyB->IsBullet())
        return true;
    return (bodyA->m_type == b2_dynamicBody) != (bodyB->m_type == b2_dynamicBody);
}
