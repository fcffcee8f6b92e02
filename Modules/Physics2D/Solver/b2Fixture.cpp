/*
 * Ties a shape to a body and to its boxes in the broad phase. Create clones the shape and reserves
 * one proxy slot per shape child, CreateProxies registers those slots, Synchronize moves them, and
 * DestroyProxies followed by Destroy undoes both stages in reverse. m_proxyCount is the number of
 * registered proxies, not the length of the array, so between the stages it is 0 while the slots
 * exist.
 */
#include "Modules/Physics2D/Solver/b2Fixture.h"

#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2BroadPhase.h"
#include "Modules/Physics2D/Solver/b2CapsuleShape.h"
#include "Modules/Physics2D/Solver/b2ChainShape.h"
#include "Modules/Physics2D/Solver/b2CircleShape.h"
#include "Modules/Physics2D/Solver/b2Contact.h"
#include "Modules/Physics2D/Solver/b2EdgeShape.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"
#include "Modules/Physics2D/Solver/b2World.h"

namespace
{
// Destroy has to tell the block allocator the size of the memory it returns, so a new shape type
// needs a case here.
int32 b2FixtureShapeRecordSize(b2Shape::Type type)
{
    switch (type)
    {
        case b2Shape::e_circle: return (int32)sizeof(b2CircleShape);
        case b2Shape::e_edge: return (int32)sizeof(b2EdgeShape);
        case b2Shape::e_polygon: return (int32)sizeof(b2PolygonShape);
        case b2Shape::e_chain: return (int32)sizeof(b2ChainShape);
        case b2Shape::e_capsule: return (int32)sizeof(b2CapsuleShape);
        default: return 0;
    }
}
}

void b2Fixture::Create(b2BlockAllocator* allocator, b2Body* body, const b2FixtureDef* def)
{
    m_userData = def->userData;
    m_friction = def->friction;
    m_restitution = def->restitution;
    m_body = body;
    m_next = nullptr;
    m_filter = def->filter;
    m_isSensor = def->isSensor;
    // The fixture works on its own clone, which Destroy later releases; the def's shape stays the
    // caller's.
    m_shape = def->shape->Clone(allocator);

    int32 childCount = m_shape->GetChildCount();
    m_proxies = childCount > 0 ? (b2FixtureProxy*)allocator->Allocate(childCount * (int32)sizeof(b2FixtureProxy)) : nullptr;
    for (int32 i = 0; i < childCount; ++i)
    {
        m_proxies[i].fixture = nullptr;
        m_proxies[i].childIndex = 0;
        m_proxies[i].proxyId = b2BroadPhase::e_nullProxy;
    }
    m_proxyCount = 0;
    m_density = def->density;
}

void b2Fixture::Destroy(b2BlockAllocator* allocator)
{
    // The array length comes from the shape again, since m_proxyCount is already 0 after
    // DestroyProxies. This must therefore run before the shape is destroyed, as must the size
    // lookup below.
    int32 childCount = m_shape->GetChildCount();
    if (m_proxies != nullptr)
        allocator->Free(m_proxies, childCount * (int32)sizeof(b2FixtureProxy));
    m_proxies = nullptr;

    int32 size = b2FixtureShapeRecordSize(m_shape->GetType());
    m_shape->~b2Shape();
    allocator->Free(m_shape, size);
    m_shape = nullptr;
}

void b2Fixture::CreateProxies(b2BroadPhase* broadPhase, const b2Transform& xf)
{
    m_proxyCount = m_shape->GetChildCount();
    for (int32 i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        m_shape->ComputeAABB(&proxy->aabb, xf, i, true);
        // The proxy's address is handed over as user data, so the array must stay where it is
        // while its proxies are registered.
        proxy->proxyId = broadPhase->CreateProxy(proxy->aabb, proxy);
        proxy->fixture = this;
        proxy->childIndex = i;
    }
}

void b2Fixture::DestroyProxies(b2BroadPhase* broadPhase)
{
    for (int32 i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        broadPhase->DestroyProxy(proxy->proxyId);
        proxy->proxyId = b2BroadPhase::e_nullProxy;
    }
    m_proxyCount = 0;
}

void b2Fixture::Synchronize(b2BroadPhase* broadPhase, const b2Transform& xf1, const b2Transform& xf2)
{
    for (int32 i = 0; i < m_proxyCount; ++i)
    {
        b2FixtureProxy* proxy = m_proxies + i;
        b2AABB aabb1, aabb2;
        m_shape->ComputeAABB(&aabb1, xf1, proxy->childIndex, true);
        m_shape->ComputeAABB(&aabb2, xf2, proxy->childIndex, true);
        // One box covers both ends of the move: an x range of 0 to 1 that goes to 3 to 4 gives 0
        // to 4, so what lies between is covered too.
        proxy->aabb.Combine(aabb1, aabb2);
        broadPhase->MoveProxy(proxy->proxyId, proxy->aabb, xf2.p - xf1.p);
    }
}

void b2Fixture::Refilter()
{
    if (m_body == nullptr)
        return;
    // Existing contacts of this fixture are flagged to have the filter applied again; touching the
    // proxies below serves pairs that have no contact yet.
    for (b2ContactEdge* edge = m_body->m_contactList; edge; edge = edge->next)
    {
        b2Contact* contact = edge->contact;
        if (contact->m_fixtureA == this || contact->m_fixtureB == this)
            contact->FlagForFiltering();
    }
    b2World* world = m_body->m_world;
    if (world == nullptr)
        return;
    b2BroadPhase* broadPhase = &world->m_contactManager.m_broadPhase;
    for (int32 i = 0; i < m_proxyCount; ++i)
        broadPhase->TouchProxy(m_proxies[i].proxyId);
}
