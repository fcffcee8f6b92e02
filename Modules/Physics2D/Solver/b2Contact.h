/*
 * Declares the contact record and the table entry through which contacts are created and destroyed
 * by shape type. Contacts are made by Create and released by Destroy with the same allocator;
 * between the two, Update refreshes the manifold and flags from the bodies' current transforms.
 */
#pragma once

#include "Modules/Physics2D/Solver/b2Fixture.h"
#include "Modules/Physics2D/Solver/b2WorldCallbacks.h"

class b2Body;
class b2Contact;
class b2BlockAllocator;

// A list node stored inside the contact, two to each. Destroy does no unlinking, so both must be
// out of their lists before it runs.
struct b2ContactEdge
{
    b2Body* other;
    b2Contact* contact;
    b2ContactEdge* prev;
    b2ContactEdge* next;
};

typedef b2Contact* b2ContactCreateFcn(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB, b2BlockAllocator* allocator);
typedef void b2ContactDestroyFcn(b2Contact* contact, b2BlockAllocator* allocator);

struct b2ContactRegister
{
    b2ContactCreateFcn* createFcn;
    b2ContactDestroyFcn* destroyFcn;
    // False when the creator expects the two fixtures, and their child indices, the other way
    // round.
    bool primary;
};

class b2Contact
{
public:
    enum
    {
        e_islandFlag = 0x01,
        e_touchingFlag = 0x02,
        e_enabledFlag = 0x04,
        e_filterFlag = 0x08,
        e_bulletHitFlag = 0x10,
        e_toiFlag = 0x20,
        // While set, Update leaves e_enabledFlag as it finds it instead of setting it again.
        e_heldDisabledFlag = 0x40,
        e_continuousFlag = 0x80
    };

    static b2Contact* Create(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB, b2BlockAllocator* allocator);
    static void Destroy(b2Contact* contact, b2BlockAllocator* allocator);

    virtual void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) = 0;
    // Virtual because contacts are destroyed through a base pointer.
    virtual ~b2Contact() {}

    void Update(b2ContactListener* listener);

    b2Manifold* GetManifold() { return &m_manifold; }
    const b2Manifold* GetManifold() const { return &m_manifold; }
    bool IsTouching() const { return (m_flags & e_touchingFlag) != 0; }
    bool IsEnabled() const { return (m_flags & e_enabledFlag) != 0; }
    void SetEnabled(bool flag) { if (flag) m_flags |= e_enabledFlag; else m_flags &= ~e_enabledFlag; }
    void FlagForFiltering() { m_flags |= e_filterFlag; }
    b2Fixture* GetFixtureA() const { return m_fixtureA; }
    b2Fixture* GetFixtureB() const { return m_fixtureB; }
    int32 GetChildIndexA() const { return m_indexA; }
    int32 GetChildIndexB() const { return m_indexB; }
    b2Contact* GetNext() const { return m_next; }

    uint32 m_flags;
    b2Contact* m_prev;
    b2Contact* m_next;
    b2ContactEdge m_nodeA;
    b2ContactEdge m_nodeB;
    b2Fixture* m_fixtureA;
    b2Fixture* m_fixtureB;
    // Both indices are 0 except in the chain kinds.
    int32 m_indexA;
    int32 m_indexB;
    int32 m_islandIndexA;
    int32 m_islandIndexB;
    b2Manifold m_manifold;
    b2Manifold m_oldManifold;
    int32 m_toiCount;
    float m_toi;
    float m_friction;
    float m_restitution;
    float m_tangentSpeed;
    int32 m_arrayIndex;
    int32 m_reportIndex;
    void* m_report;

protected:
    b2Contact(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB);
};

// One record size for every contact kind.
int32 b2ContactRecordSize();
