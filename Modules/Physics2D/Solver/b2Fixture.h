/*
 * Describes a fixture, the link between a body and a shape, with the settings to build it and the
 * per-child records for the broad phase. Create reads a b2FixtureDef once; afterwards the fixture
 * holds its own values, and a filter change should go through SetFilterData so that existing
 * contacts are flagged as well.
 */
#pragma once

#include "Modules/Physics2D/Solver/b2Shape.h"

class b2BlockAllocator;
class b2BroadPhase;
class b2Body;
class b2Fixture;

struct b2Filter
{
    uint16 categoryBits = 0x0001;
    /* All 16 bits are set, so by default no category is masked out. */
    uint16 maskBits = 0xFFFF;
    int16 groupIndex = 0;
};

struct b2FixtureDef
{
    /* Must be set before Create, which clones the shape through this pointer. */
    const b2Shape* shape = nullptr;
    void* userData = nullptr;
    float friction = 0.2f;
    float restitution = 0.0f;
    float density = 0.0f;
    bool isSensor = false;
    b2Filter filter;
};

struct b2FixtureProxy
{
    /* After Synchronize this spans the start and end poses of the move, so it can be larger than
       the shape. */
    b2AABB aabb;
    b2Fixture* fixture;
    int32 childIndex;
    int32 proxyId;
};

class b2Fixture
{
public:
    b2Shape::Type GetType() const { return m_shape->GetType(); }
    b2Shape* GetShape() { return m_shape; }
    const b2Shape* GetShape() const { return m_shape; }
    bool IsSensor() const { return m_isSensor; }
    b2Body* GetBody() const { return m_body; }
    b2Fixture* GetNext() const { return m_next; }
    const b2Filter& GetFilterData() const { return m_filter; }
    void SetFilterData(const b2Filter& filter) { m_filter = filter; Refilter(); }
    void Refilter();

    void Create(b2BlockAllocator* allocator, b2Body* body, const b2FixtureDef* def);
    void Destroy(b2BlockAllocator* allocator);
    void CreateProxies(b2BroadPhase* broadPhase, const b2Transform& xf);
    void DestroyProxies(b2BroadPhase* broadPhase);
    void Synchronize(b2BroadPhase* broadPhase, const b2Transform& xf1, const b2Transform& xf2);

    b2MassData m_massData;
    float m_density;
    b2Fixture* m_next;
    b2Body* m_body;
    b2Shape* m_shape;
    float m_friction;
    float m_restitution;
    b2FixtureProxy* m_proxies;
    int32 m_proxyCount;
    b2Filter m_filter;
    bool m_isSensor;
    void* m_userData;
};
