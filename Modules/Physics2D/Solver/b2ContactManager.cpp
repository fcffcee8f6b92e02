/*
 * Keeps the set of contacts between fixture children in step with the broad phase. FindNewContacts
 * has the broad phase report overlapping pairs, which go through the tests in AddPair and end in
 * CreateContact. Collide later re-checks the stored contacts, destroys those that no longer
 * qualify and updates those with an active body. A contact sits at once in the world list, in one
 * of two arrays and in the edge lists of both its bodies, so CreateContact and Destroy must change
 * all of these together.
 */
#include "Modules/Physics2D/Solver/b2ContactManager.h"

#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2Contact.h"
#include "Modules/Physics2D/Solver/b2Fixture.h"

// Contacts are created and freed through m_allocator, which starts null and is not set by any
// method here, so the owner assigns it and must not change it while contacts exist.
b2ContactManager::b2ContactManager()
    : m_contactList(nullptr)
    , m_contactFilter(&b2_defaultFilter)
    , m_contactListener(&b2_defaultListener)
    , m_allocator(nullptr)
    , m_contacts(kb2MemLabel)
    , m_continuousContacts(kb2MemLabel)
{
    m_contacts.reserve(1024);
    m_continuousContacts.reserve(1024);
}

void b2ContactManager::FindNewContacts()
{
    // The manager passes itself so that the broad phase can call AddPair back with the user data
    // of each pair.
    m_broadPhase.UpdatePairs(this);
}

namespace
{
// A new contact wakes its bodies unless a sensor sits on a non-static body.
void b2ContactManagerWakeNew(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();
    bool sensorA = fixtureA->IsSensor();
    bool sensorB = fixtureB->IsSensor();
    bool wake = true;
    if (sensorA || sensorB)
        wake = (sensorA && bodyA->m_type == b2_staticBody) || (sensorB && bodyB->m_type == b2_staticBody);
    if (!wake)
        return;
    // A body created asleep is left as it is, so that merely touching its neighbours does not undo
    // that state.
    if ((bodyA->m_flags & b2Body::e_createdAsleepFlag) == 0)
        bodyA->SetAwake(true);
    if ((bodyB->m_flags & b2Body::e_createdAsleepFlag) == 0)
        bodyB->SetAwake(true);
}
}

// Both pointers must be b2FixtureProxy objects, since the casts are unchecked. The tests run from
// the plain body comparison to the user's filter, and the first one that fails drops the pair
// without a trace.
void b2ContactManager::AddPair(void* proxyUserDataA, void* proxyUserDataB)
{
    b2FixtureProxy* proxyA = (b2FixtureProxy*)proxyUserDataA;
    b2FixtureProxy* proxyB = (b2FixtureProxy*)proxyUserDataB;
    b2Fixture* fixtureA = proxyA->fixture;
    b2Fixture* fixtureB = proxyB->fixture;
    int32 indexA = proxyA->childIndex;
    int32 indexB = proxyB->childIndex;
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();
    if (bodyA == bodyB)
        return;

    // A pair can be reported again while its contact lives on; a second contact would make the
    // solver handle the same touch twice.
    if (HasContact(fixtureA, indexA, fixtureB, indexB))
        return;

    if (!bodyB->ShouldCollide(bodyA))
        return;
    if (m_contactFilter != nullptr && !m_contactFilter->ShouldCollide(fixtureA, fixtureB))
        return;
    CreateContact(fixtureA, indexA, fixtureB, indexB);
}

// Walks only body B's edge list, which is enough because a contact is linked into the lists of
// both bodies. The cost grows with the number of contacts body B has.
bool b2ContactManager::HasContact(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB) const
{
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();
    for (b2ContactEdge* edge = bodyB->m_contactList; edge; edge = edge->next)
    {
        if (edge->other != bodyA)
            continue;
        b2Fixture* fA = edge->contact->m_fixtureA;
        b2Fixture* fB = edge->contact->m_fixtureB;
        int32 iA = edge->contact->m_indexA;
        int32 iB = edge->contact->m_indexB;
        if (fA == fixtureA && fB == fixtureB && iA == indexA && iB == indexB)
            return true;
        // The stored order can be the reverse of the reported one, because b2Contact::Create may
        // swap the fixtures.
        if (fA == fixtureB && fB == fixtureA && iA == indexB && iB == indexA)
            return true;
    }
    return false;
}

void b2ContactManager::CreateContact(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB)
{
    b2Body* bodyA;
    b2Body* bodyB;
    b2Contact* c = b2Contact::Create(fixtureA, indexA, fixtureB, indexB, m_allocator);
    if (c == nullptr)
        return;

    // The factory may have swapped the fixtures.
    fixtureA = c->m_fixtureA;
    fixtureB = c->m_fixtureB;
    bodyA = fixtureA->GetBody();
    bodyB = fixtureB->GetBody();

    // Sensors produce no collision response, so they stay out of the continuous array whatever
    // their bodies are.
    if (!fixtureA->IsSensor() && !fixtureB->IsSensor() && b2IsContinuousPair(bodyA, bodyB))
        c->m_flags |= b2Contact::e_continuousFlag;
    dynamic_array<b2Contact*>& array = (c->m_flags & b2Contact::e_continuousFlag) ? m_continuousContacts : m_contacts;
    // Taken before the push, the size is the slot the contact is about to get; Destroy finds it
    // again through this index.
    c->m_arrayIndex = (int32)array.size();
    array.push_back(c);

    c->m_prev = nullptr;
    c->m_next = m_contactList;
    if (m_contactList != nullptr)
        m_contactList->m_prev = c;
    m_contactList = c;

    // The edge nodes live inside the contact, so linking allocates nothing. Node A goes into body
    // A's list and names body B as the other one, and node B does the reverse.
    c->m_nodeA.contact = c;
    c->m_nodeA.other = bodyB;
    c->m_nodeA.prev = nullptr;
    c->m_nodeA.next = bodyA->m_contactList;
    if (bodyA->m_contactList != nullptr)
        bodyA->m_contactList->prev = &c->m_nodeA;
    bodyA->m_contactList = &c->m_nodeA;

    c->m_nodeB.contact = c;
    c->m_nodeB.other = bodyA;
    c->m_nodeB.prev = nullptr;
    c->m_nodeB.next = bodyB->m_contactList;
    if (bodyB->m_contactList != nullptr)
        bodyB->m_contactList->prev = &c->m_nodeB;
    bodyB->m_contactList = &c->m_nodeB;

    b2ContactManagerWakeNew(fixtureA, fixtureB);
}

void b2ContactManager::Destroy(b2Contact* c)
{
    b2Fixture* fixtureA = c->m_fixtureA;
    b2Fixture* fixtureB = c->m_fixtureB;
    b2Body* bodyA = fixtureA->GetBody();
    b2Body* bodyB = fixtureB->GetBody();

    // The listener is told while the contact is still fully linked, so it can read the fixtures
    // and bodies.
    if (m_contactListener != nullptr && c->IsTouching())
        m_contactListener->EndContact(c);

    if (c->m_prev)
        c->m_prev->m_next = c->m_next;
    if (c->m_next)
        c->m_next->m_prev = c->m_prev;
    if (c == m_contactList)
        m_contactList = c->m_next;

    // The flag picks the array here just as in CreateContact, so it must not change while the
    // contact is stored.
    dynamic_array<b2Contact*>& array = (c->m_flags & b2Contact::e_continuousFlag) ? m_continuousContacts : m_contacts;
    int32 index = c->m_arrayIndex;
    if (index >= 0 && index < (int32)array.size() && array[index] == c)
    {
        // The last contact fills the gap, so removal takes constant time but changes the order:
        // removing slot 1 of A, B, C, D leaves A, D, C.
        b2Contact* last = array.back();
        array[index] = last;
        last->m_arrayIndex = index;
        array.pop_back();
    }

    if (c->m_nodeA.prev)
        c->m_nodeA.prev->next = c->m_nodeA.next;
    if (c->m_nodeA.next)
        c->m_nodeA.next->prev = c->m_nodeA.prev;
    if (&c->m_nodeA == bodyA->m_contactList)
        bodyA->m_contactList = c->m_nodeA.next;

    if (c->m_nodeB.prev)
        c->m_nodeB.prev->next = c->m_nodeB.next;
    if (c->m_nodeB.next)
        c->m_nodeB.next->prev = c->m_nodeB.prev;
    if (&c->m_nodeB == bodyB->m_contactList)
        bodyB->m_contactList = c->m_nodeB.next;

    b2Contact::Destroy(c, m_allocator);
}

void b2ContactManager::DestroyAllContacts()
{
    // Buffered moves are dropped first, so the next pair update does not start from proxies that
    // moved before the clearing.
    m_broadPhase.ClearMoveBuffer();
    while (m_contactList != nullptr)
        Destroy(m_contactList);
}

// The arguments must describe one whole member array, because Destroy moves that array's last
// contact into the freed slot. After a removal the loop therefore shortens count and visits the
// same i again.
void b2ContactManager::Collide(b2Contact** contacts, int32 count)
{
    int32 i = 0;
    while (i < count)
    {
        b2Contact* c = contacts[i];
        b2Fixture* fixtureA = c->m_fixtureA;
        b2Fixture* fixtureB = c->m_fixtureB;
        b2Body* bodyA = fixtureA->GetBody();
        b2Body* bodyB = fixtureB->GetBody();

        // The filters run again only on request, and the flag is cleared once the pair passes.
        if (c->m_flags & b2Contact::e_filterFlag)
        {
            if (!bodyB->ShouldCollide(bodyA) || (m_contactFilter != nullptr && !m_contactFilter->ShouldCollide(fixtureA, fixtureB)))
            {
                Destroy(c);
                --count;
                continue;
            }
            c->m_flags &= ~b2Contact::e_filterFlag;
        }

        bool activeA = bodyA->IsAwake() && bodyA->m_type != b2_staticBody;
        bool activeB = bodyB->IsAwake() && bodyB->m_type != b2_staticBody;
        // With no awake, non-static body the contact is kept unchanged, without even an overlap
        // test.
        if (!activeA && !activeB)
        {
            ++i;
            continue;
        }

        int32 proxyIdA = fixtureA->m_proxies[c->m_indexA].proxyId;
        int32 proxyIdB = fixtureB->m_proxies[c->m_indexB].proxyId;
        if (!m_broadPhase.TestOverlap(proxyIdA, proxyIdB))
        {
            Destroy(c);
            --count;
            continue;
        }

        c->Update(m_contactListener);
        ++i;
    }
}

void b2ContactManager::Collide()
{
    Collide(m_contacts.data(), (int32)m_contacts.size());
    Collide(m_continuousContacts.data(), (int32)m_continuousContacts.size());
}
