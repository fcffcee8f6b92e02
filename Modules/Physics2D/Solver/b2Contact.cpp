/*
 * Makes, refreshes and frees the contact between two fixtures, with one small class per pair of
 * shape types. Create picks the class from a table filled on its first call and swaps the fixtures
 * when the pair was registered the other way round, because each Evaluate casts the two shapes
 * with no check of its own. Update then runs Evaluate for solid fixtures or an overlap test for
 * sensors, carries impulses over from the old manifold, sets the touching flag and calls the
 * listener. Destroy finds its function through the same table, so both fixtures must still be
 * alive when it runs.
 */
#include "Modules/Physics2D/Solver/b2Contact.h"

#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2CapsuleShape.h"
#include "Modules/Physics2D/Solver/b2ChainShape.h"
#include "Modules/Physics2D/Solver/b2CircleShape.h"
#include "Modules/Physics2D/Solver/b2EdgeShape.h"
#include "Modules/Physics2D/Solver/b2PolygonShape.h"

#include <new>

b2ContactFilter b2_defaultFilter;
b2ContactListener b2_defaultListener;

bool b2ContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    const b2Filter& filterA = fixtureA->m_filter;
    const b2Filter& filterB = fixtureB->m_filter;
    // An equal non-zero group decides alone, whatever the masks say: 3 with 3 collides, -3 with -3
    // does not. Groups 3 and 5, or 0 and 0, go on to the masks.
    if (filterA.groupIndex == filterB.groupIndex && filterA.groupIndex != 0)
        return filterA.groupIndex > 0;
    // Both sides must accept. Category 1, mask 2 against category 2, mask 4 passes the first test
    // (2 & 2) but fails the second (1 & 4), so the pair does not collide.
    return (filterA.maskBits & filterB.categoryBits) != 0 && (filterA.categoryBits & filterB.maskBits) != 0;
}

namespace
{
// A two-vertex polygon on a segment with the given rounding, for the capsule and rounded paths.
void b2ContactSegmentPolygon(b2PolygonShape* out, const b2Vec2& a, const b2Vec2& b, float radius)
{
    out->m_radius = b2_polygonRadius;
    out->SetAsSegment(a, b);
    // Written after SetAsSegment, so the given radius stands whatever that call does with
    // m_radius.
    out->m_radius = radius;
}

// Reads vertices index and index + 1 with no wrap or range check, so index must lie below the
// vertex count less one.
void b2ContactChainSegment(b2PolygonShape* out, const b2Shape* shape, int32 index)
{
    const b2ChainShape* chain = (const b2ChainShape*)shape;
    b2ContactSegmentPolygon(out, chain->m_vertices[index], chain->m_vertices[index + 1], chain->m_radius);
}

void b2ContactCapsuleSegment(b2PolygonShape* out, const b2Shape* shape)
{
    const b2CapsuleShape* capsule = (const b2CapsuleShape*)shape;
    b2ContactSegmentPolygon(out, capsule->m_p1, capsule->m_p2, capsule->m_radius);
}

template<typename T>
b2Contact* b2ContactCreateOf(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB, b2BlockAllocator* allocator)
{
    // b2ContactDestroyOf frees through a base pointer with the base size, so a derived contact
    // that added a field would be freed with the wrong size. This stops it at compile time.
    static_assert(sizeof(T) == sizeof(b2Contact), "every contact kind has one record size");
    void* memory = allocator->Allocate(b2ContactRecordSize());
    return new (memory) T(fixtureA, indexA, fixtureB, indexB);
}

// The allocator must be the one the contact was created from. The virtual destructor runs first,
// then the block goes back with the size it was asked for.
void b2ContactDestroyOf(b2Contact* contact, b2BlockAllocator* allocator)
{
    contact->~b2Contact();
    allocator->Free(contact, b2ContactRecordSize());
}

// PassIndices is true for the chain kinds alone, whose Evaluate needs m_indexA to find the
// segment. The other kinds store 0 for both indices, whatever Create was given.
#define B2_CONTACT_CLASS(Name, PassIndices) \
    class Name : public b2Contact \
    { \
    public: \
        Name(b2Fixture* fA, int32 iA, b2Fixture* fB, int32 iB) : b2Contact(fA, PassIndices ? iA : 0, fB, PassIndices ? iB : 0) {} \
        void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override; \
    };

B2_CONTACT_CLASS(b2CircleContact, false)
B2_CONTACT_CLASS(b2PolygonAndCircleContact, false)
B2_CONTACT_CLASS(b2PolygonContact, false)
B2_CONTACT_CLASS(b2EdgeAndCircleContact, false)
B2_CONTACT_CLASS(b2EdgeAndPolygonContact, false)
B2_CONTACT_CLASS(b2ChainAndCircleContact, true)
B2_CONTACT_CLASS(b2ChainAndPolygonContact, true)
B2_CONTACT_CLASS(b2CapsuleContact, false)
B2_CONTACT_CLASS(b2CapsuleAndCircleContact, false)
B2_CONTACT_CLASS(b2PolygonAndCapsuleContact, false)
B2_CONTACT_CLASS(b2EdgeAndCapsuleContact, false)
B2_CONTACT_CLASS(b2ChainAndCapsuleContact, true)
#undef B2_CONTACT_CLASS

void b2CircleContact::Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideCircles(m, (const b2CircleShape*)m_fixtureA->m_shape, xfA, (const b2CircleShape*)m_fixtureB->m_shape, xfB);
}

void b2PolygonAndCircleContact::Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollidePolygonAndCircle(m, (const b2PolygonShape*)m_fixtureA->m_shape, xfA, (const b2CircleShape*)m_fixtureB->m_shape, xfB);
}

void b2PolygonContact::Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2PolygonShape* a = (const b2PolygonShape*)m_fixtureA->m_shape;
    const b2PolygonShape* b = (const b2PolygonShape*)m_fixtureB->m_shape;
    // One radius above b2_polygonRadius is enough to send the pair down the rounded path; the
    // plain routine runs only when neither shape is rounded beyond it.
    if (a->m_radius <= b2_polygonRadius && b->m_radius <= b2_polygonRadius)
        b2CollidePolygons(m, a, xfA, b, xfB);
    else
        b2CollideRoundedPolygons(m, a, xfA, b, xfB);
}

void b2EdgeAndCircleContact::Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideEdgeAndCircle(m, (const b2EdgeShape*)m_fixtureA->m_shape, xfA, (const b2CircleShape*)m_fixtureB->m_shape, xfB);
}

void b2EdgeAndPolygonContact::Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB)
{
    b2CollideEdgeAndPolygon(m, (const b2EdgeShape*)m_fixtureA->m_shape, xfA, (const b2PolygonShape*)m_fixtureB->m_shape, xfB);
}

void b2ChainAndCircleContact::Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB)
{
    // A temporary edge for the one chain segment this contact stands for; a chain touching a shape
    // along several segments has a contact for each child index.
    b2EdgeShape edge;
    ((const b2ChainShape*)m_fixtureA->m_shape)->GetChildEdge(&edge, m_indexA);
    b2CollideEdgeAndCircle(m, &edge, xfA, (const b2CircleShape*)m_fixtureB->m_shape, xfB);
}

void b2ChainAndPolygonContact::Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2ChainShape* chain = (const b2ChainShape*)m_fixtureA->m_shape;
    const b2PolygonShape* polygon = (const b2PolygonShape*)m_fixtureB->m_shape;
    if (chain->m_radius <= b2_polygonRadius && polygon->m_radius <= b2_polygonRadius)
    {
        b2EdgeShape edge;
        chain->GetChildEdge(&edge, m_indexA);
        b2CollideEdgeAndPolygon(m, &edge, xfA, polygon, xfB);
        return;
    }
    // The rounded path works on polygons, so the chain segment becomes a two-vertex polygon that
    // keeps the chain's radius.
    b2PolygonShape segment;
    b2ContactChainSegment(&segment, chain, m_indexA);
    b2CollideRoundedPolygons(m, &segment, xfA, polygon, xfB);
}

// The capsule is fixture A here, as a two-vertex polygon with the capsule's radius, which lets the
// polygon and circle routine serve. Against polygons, edges and chains the capsule is fixture B.
void b2CapsuleAndCircleContact::Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB)
{
    b2PolygonShape segment;
    b2ContactCapsuleSegment(&segment, m_fixtureA->m_shape);
    b2CollidePolygonAndCircle(m, &segment, xfA, (const b2CircleShape*)m_fixtureB->m_shape, xfB);
}

void b2CapsuleContact::Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB)
{
    b2PolygonShape segmentA, segmentB;
    b2ContactCapsuleSegment(&segmentA, m_fixtureA->m_shape);
    b2ContactCapsuleSegment(&segmentB, m_fixtureB->m_shape);
    b2CollideRoundedPolygons(m, &segmentA, xfA, &segmentB, xfB);
}

void b2PolygonAndCapsuleContact::Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB)
{
    b2PolygonShape segment;
    b2ContactCapsuleSegment(&segment, m_fixtureB->m_shape);
    b2CollideRoundedPolygons(m, (const b2PolygonShape*)m_fixtureA->m_shape, xfA, &segment, xfB);
}

void b2EdgeAndCapsuleContact::Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB)
{
    const b2EdgeShape* edge = (const b2EdgeShape*)m_fixtureA->m_shape;
    b2PolygonShape segmentA, segmentB;
    b2ContactSegmentPolygon(&segmentA, edge->m_vertex1, edge->m_vertex2, edge->m_radius);
    b2ContactCapsuleSegment(&segmentB, m_fixtureB->m_shape);
    b2CollideRoundedPolygons(m, &segmentA, xfA, &segmentB, xfB);
}

void b2ChainAndCapsuleContact::Evaluate(b2Manifold* m, const b2Transform& xfA, const b2Transform& xfB)
{
    b2PolygonShape segmentA, segmentB;
    b2ContactChainSegment(&segmentA, m_fixtureA->m_shape, m_indexA);
    b2ContactCapsuleSegment(&segmentB, m_fixtureB->m_shape);
    b2CollideRoundedPolygons(m, &segmentA, xfA, &segmentB, xfB);
}

// Static storage starts zeroed, so a pair that is never registered (edge with edge, edge with
// chain, chain with chain) has a null createFcn, which Create tests for.
b2ContactRegister s_b2ContactRegisters[b2Shape::e_typeCount][b2Shape::e_typeCount];
bool s_b2ContactRegistersInitialized = false;

template<typename T>
void b2ContactRegisterPair(b2Shape::Type typeA, b2Shape::Type typeB)
{
    // For polygon and circle, [polygon][circle] is primary and [circle][polygon] holds the same
    // functions with primary false. Equal types are written once, as a second write would turn the
    // entry's primary off.
    s_b2ContactRegisters[typeA][typeB] = {&b2ContactCreateOf<T>, &b2ContactDestroyOf, true};
    if (typeA != typeB)
        s_b2ContactRegisters[typeB][typeA] = {&b2ContactCreateOf<T>, &b2ContactDestroyOf, false};
}

// The first type of each pair must be the one its Evaluate casts m_fixtureA's shape to. Swapping
// two arguments here still compiles but makes Evaluate read a shape as the wrong type.
void b2ContactInitializeRegisters()
{
    b2ContactRegisterPair<b2CircleContact>(b2Shape::e_circle, b2Shape::e_circle);
    b2ContactRegisterPair<b2PolygonAndCircleContact>(b2Shape::e_polygon, b2Shape::e_circle);
    b2ContactRegisterPair<b2PolygonContact>(b2Shape::e_polygon, b2Shape::e_polygon);
    b2ContactRegisterPair<b2EdgeAndCircleContact>(b2Shape::e_edge, b2Shape::e_circle);
    b2ContactRegisterPair<b2EdgeAndPolygonContact>(b2Shape::e_edge, b2Shape::e_polygon);
    b2ContactRegisterPair<b2ChainAndCircleContact>(b2Shape::e_chain, b2Shape::e_circle);
    b2ContactRegisterPair<b2ChainAndPolygonContact>(b2Shape::e_chain, b2Shape::e_polygon);
    b2ContactRegisterPair<b2CapsuleContact>(b2Shape::e_capsule, b2Shape::e_capsule);
    b2ContactRegisterPair<b2CapsuleAndCircleContact>(b2Shape::e_capsule, b2Shape::e_circle);
    b2ContactRegisterPair<b2PolygonAndCapsuleContact>(b2Shape::e_polygon, b2Shape::e_capsule);
    b2ContactRegisterPair<b2EdgeAndCapsuleContact>(b2Shape::e_edge, b2Shape::e_capsule);
    b2ContactRegisterPair<b2ChainAndCapsuleContact>(b2Shape::e_chain, b2Shape::e_capsule);
}
}

int32 b2ContactRecordSize()
{
    return (int32)sizeof(b2Contact);
}

// Returns null, with nothing allocated, for a type out of range or a pair without an entry. The
// contact's fixture A may be the caller's fixture B, so read the fixtures back from the contact.
b2Contact* b2Contact::Create(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB, b2BlockAllocator* allocator)
{
    if (!s_b2ContactRegistersInitialized)
    {
        b2ContactInitializeRegisters();
        s_b2ContactRegistersInitialized = true;
    }
    int32 typeA = fixtureA->GetType();
    int32 typeB = fixtureB->GetType();
    if (typeA < 0 || typeA >= b2Shape::e_typeCount || typeB < 0 || typeB >= b2Shape::e_typeCount)
        return nullptr;
    const b2ContactRegister& reg = s_b2ContactRegisters[typeA][typeB];
    if (reg.createFcn == nullptr)
        return nullptr;
    if (reg.primary)
        return reg.createFcn(fixtureA, indexA, fixtureB, indexB, allocator);
    // Each child index moves with its fixture: a circle (index 0) and a chain (index 3) passed in
    // that order reach the creator as chain, 3, circle, 0.
    return reg.createFcn(fixtureB, indexB, fixtureA, indexA, allocator);
}

void b2Contact::Destroy(b2Contact* contact, b2BlockAllocator* allocator)
{
    b2Fixture* fixtureA = contact->m_fixtureA;
    b2Fixture* fixtureB = contact->m_fixtureB;
    // Bodies that were pressing on each other may have lost their support, so both are woken.
    // Sensors and contacts without points leave sleeping bodies asleep.
    if (contact->m_manifold.pointCount > 0 && !fixtureA->IsSensor() && !fixtureB->IsSensor())
    {
        fixtureA->GetBody()->SetAwake(true);
        fixtureB->GetBody()->SetAwake(true);
    }
    s_b2ContactRegisters[fixtureA->GetType()][fixtureB->GetType()].destroyFcn(contact, allocator);
}

b2Contact::b2Contact(b2Fixture* fA, int32 indexA, b2Fixture* fB, int32 indexB)
{
    m_flags = e_enabledFlag;
    m_fixtureA = fA;
    m_fixtureB = fB;
    m_indexA = indexA;
    m_indexB = indexB;
    m_islandIndexA = -1;
    m_islandIndexB = -1;
    // With no points in the manifold, the first Update finds no impulses to carry over.
    m_manifold = b2Manifold();
    m_manifold.pointCount = 0;
    m_oldManifold = m_manifold;
    m_prev = nullptr;
    m_next = nullptr;
    m_nodeA = b2ContactEdge{nullptr, nullptr, nullptr, nullptr};
    m_nodeB = b2ContactEdge{nullptr, nullptr, nullptr, nullptr};
    m_toiCount = 0;
    m_toi = 1.0f;
    // Frictions 0.4 and 0.9 mix to 0.6, and a zero on either side gives zero; restitutions 0.2 and
    // 0.5 give 0.5. Update does not mix again, so a later change to a fixture's values does not
    // reach this contact through it.
    m_friction = b2Sqrt(fA->m_friction * fB->m_friction);
    m_restitution = b2Max(fA->m_restitution, fB->m_restitution);
    m_tangentSpeed = 0.0f;
    m_manifold.radiusA = fA->m_shape->m_radius;
    m_manifold.radiusB = fB->m_shape->m_radius;
    m_arrayIndex = -1;
    m_reportIndex = -1;
    m_report = nullptr;
}

void b2Contact::Update(b2ContactListener* listener)
{
    // Copied before Evaluate overwrites the points; the impulse matching and PreSolve both need
    // the previous state.
    b2Manifold oldManifold = m_manifold;

    // Disabling a contact, say from PreSolve, lasts only until the next Update unless
    // e_heldDisabledFlag is set as well.
    if ((m_flags & e_heldDisabledFlag) == 0)
        m_flags |= e_enabledFlag;

    bool touching = false;
    bool wasTouching = (m_flags & e_touchingFlag) != 0;
    bool sensor = m_fixtureA->IsSensor() || m_fixtureB->IsSensor();

    b2Body* bodyA = m_fixtureA->GetBody();
    b2Body* bodyB = m_fixtureB->GetBody();
    const b2Transform& xfA = bodyA->m_xf;
    const b2Transform& xfB = bodyB->m_xf;

    if (sensor)
    {
        // A sensor can thus be touching with a point count of zero, so test the flag and not the
        // manifold.
        touching = b2TestOverlap(m_fixtureA->m_shape, m_indexA, m_fixtureB->m_shape, m_indexB, xfA, xfB);
        m_manifold.pointCount = 0;
    }
    else
    {
        m_manifold.radiusA = m_fixtureA->m_shape->m_radius;
        m_manifold.radiusB = m_fixtureB->m_shape->m_radius;
        Evaluate(&m_manifold, xfA, xfB);
        touching = m_manifold.pointCount > 0;

        // Warm starting: a point keeps its impulses only while its feature key stays the same.
        for (int32 i = 0; i < m_manifold.pointCount; ++i)
        {
            b2ManifoldPoint* mp2 = m_manifold.points + i;
            // Cleared first so that an unmatched point starts from zero. With old keys 7 and 9 and
            // new keys 9 and 12, point 9 takes over its impulses and point 12 starts at zero.
            mp2->normalImpulse = 0.0f;
            mp2->tangentImpulse = 0.0f;
            for (int32 j = 0; j < oldManifold.pointCount; ++j)
            {
                const b2ManifoldPoint* mp1 = oldManifold.points + j;
                if (mp1->id.key == mp2->id.key)
                {
                    mp2->normalImpulse = mp1->normalImpulse;
                    mp2->tangentImpulse = mp1->tangentImpulse;
                    break;
                }
            }
        }

        // Both starting and ceasing to touch wake the two bodies; sensors never get here.
        if (touching != wasTouching)
        {
            bodyA->SetAwake(true);
            bodyB->SetAwake(true);
        }
    }

    // Stored before the callbacks, so IsTouching already gives the new state inside them.
    if (touching)
        m_flags |= e_touchingFlag;
    else
        m_flags &= ~e_touchingFlag;

    if (listener == nullptr)
        return;
    if (!wasTouching && touching)
        listener->BeginContact(this);
    if (wasTouching && !touching)
        listener->EndContact(this);
    // Runs at every Update while solid fixtures touch, after BeginContact on the first. The old
    // manifold is a local, so the listener must not keep the pointer.
    if (!sensor && touching)
        listener->PreSolve(this, &oldManifold);
}
