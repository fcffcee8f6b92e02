/*
 * Turns the solver's contact callbacks into Enter and Exit messages for pairs of colliders.
 * Several solver contacts between the same two colliders share one ContactPair2D, found through
 * m_PairMap and linked from each contact by m_report and m_reportIndex. OnBeginContact and
 * OnEndContact move the pair through its states, while OnPreSolve and OnPostSolve fill its slots
 * with geometry and impulses. ReportContacts later walks the pairs, queues messages with frozen
 * copies, advances or removes the pairs, and only then calls the receivers. CreateCollision2D
 * turns such a copy into the data seen by one receiver.
 */
#include "Modules/Physics2D/PhysicsContacts2D.h"

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Solver/b2Body.h"
#include "Modules/Physics2D/Solver/b2Contact.h"
#include "Modules/Physics2D/Solver/b2Fixture.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifiers.h"
#include "Runtime/BaseClasses/ValueTypeRecords.h"

#include <cstring>
#include <new>

// ---------------------------------------------------------------------------------------------
// Record pool

struct ContactPairPool2D::Block
{
    // Raw storage: a record exists here only between Allocate and Free. While it is free, its
    // first byte serves as the link, so indices have to fit in a byte.
    alignas(ContactPair2D) unsigned char storage[kRecordsPerBlock][sizeof(ContactPair2D)];
    Block* next = nullptr;
    // This count, not the end mark of the list, tells Allocate whether the block has room.
    int freeCount = kRecordsPerBlock;
    uint8_t firstFree = 0;

    Block()
    {
        // Each free record's first byte names the next free one; 255 ends the list.
        for (int i = 0; i < kRecordsPerBlock; ++i)
            storage[i][0] = (unsigned char)(i + 1);
    }
};

// Releases the blocks together with the records still handed out, so no record pointer may be used
// after the pool is gone.
ContactPairPool2D::~ContactPairPool2D()
{
    while (m_Blocks != nullptr)
    {
        Block* next = m_Blocks->next;
        delete m_Blocks;
        m_Blocks = next;
    }
}

// Takes a record from the first block with room and appends a new block when all are full. Blocks
// stay until the pool is destroyed, so record addresses do not move.
ContactPair2D* ContactPairPool2D::Allocate()
{
    Block* block = m_Blocks;
    Block* last = nullptr;
    while (block != nullptr && block->freeCount == 0)
    {
        last = block;
        block = block->next;
    }
    if (block == nullptr)
    {
        block = new Block();
        if (last != nullptr)
            last->next = block;
        else
            m_Blocks = block;
        ++m_BlockCount;
    }
    const uint8_t index = block->firstFree;
    // The link must be read before the record is constructed over it. In a new block firstFree is
    // 0 and byte 0 holds 1, so record 0 is handed out and record 1 comes next.
    block->firstFree = block->storage[index][0];
    --block->freeCount;
    return new (block->storage[index]) ContactPair2D();
}

// Finds the owning block by address and puts the record at the head of its free list, so it is the
// next one reused there. A pointer outside all blocks is ignored. A record must be freed just
// once.
void ContactPairPool2D::Free(ContactPair2D* record)
{
    for (Block* block = m_Blocks; block != nullptr; block = block->next)
    {
        unsigned char* bytes = reinterpret_cast<unsigned char*>(record);
        // The upper bound is the start of the last record, hence the inclusive comparison.
        if (bytes < block->storage[0] || bytes > block->storage[kRecordsPerBlock - 1])
            continue;
        const size_t index = (size_t)(bytes - block->storage[0]) / sizeof(ContactPair2D);
        // The destructor has to run before the link byte is written into the same memory. Freeing
        // record 3 while firstFree is 5 stores 5 in record 3 and makes firstFree 3.
        record->~ContactPair2D();
        block->storage[index][0] = block->firstFree;
        block->firstFree = (uint8_t)index;
        ++block->freeCount;
        return;
    }
}

// ---------------------------------------------------------------------------------------------
// Listener and filter

void WorldContactListener2D::BeginContact(b2Contact* contact) { m_Manager.OnBeginContact(contact); }
void WorldContactListener2D::EndContact(b2Contact* contact) { m_Manager.OnEndContact(contact); }
void WorldContactListener2D::PreSolve(b2Contact* contact, const b2Manifold*) { m_Manager.OnPreSolve(contact); }
void WorldContactListener2D::PostSolve(b2Contact* contact, const b2ContactImpulse* impulse) { m_Manager.OnPostSolve(contact, impulse); }

namespace
{
inline Collider2D* ContactCollider2D(const b2Fixture* fixture)
{
    return static_cast<Collider2D*>(fixture->m_userData);
}

// A collider without a game object counts as being on layer 0.
int ContactLayer2D(const Collider2D& collider)
{
    const GameObject* go = collider.GetGameObject();
    return go != nullptr ? (int)go->GetLayer() : 0;
}

// Linear velocity plus the spin's share at the point, measured from the center of mass. A body at
// rest that spins at 2 rad/s moves a point 1 unit to its right at (0, 2).
b2Vec2 ContactPointVelocity2D(const b2Body* body, const b2Vec2& point)
{
    return body->m_linearVelocity + b2Cross(body->m_angularVelocity, point - body->GetWorldCenter());
}

// The slot's manifold from the pair's first collider's side.
void ContactStoreManifold2D(const ContactPair2D& pair, ContactSlot2D& slot, b2Contact* contact, bool velocities)
{
    const b2Fixture* a = contact->GetFixtureA();
    const b2Fixture* b = contact->GetFixtureB();
    b2WorldManifold world;
    world.Initialize(contact->GetManifold(), a->GetBody()->m_xf, a->GetShape()->m_radius, b->GetBody()->m_xf, b->GetShape()->m_radius);
    // The solver's normal points from A to B; stored from the second collider toward the first.
    slot.normal = pair.swapped ? world.normal : -world.normal;
    slot.pointCount = contact->GetManifold()->pointCount;
    // OnPostSolve stops here: it refreshes the normal and the point count but keeps the velocities
    // that OnPreSolve stored before the solver changed them.
    if (!velocities)
        return;
    const b2Body* firstBody = pair.swapped ? b->GetBody() : a->GetBody();
    const b2Body* secondBody = pair.swapped ? a->GetBody() : b->GetBody();
    for (int i = 0; i < slot.pointCount && i < 2; ++i)
    {
        slot.points[i] = world.points[i];
        // Velocity of the second collider as seen from the first; CreateCollision2D flips the sign
        // for the other receiver.
        slot.relativeVelocities[i] = ContactPointVelocity2D(secondBody, world.points[i]) - ContactPointVelocity2D(firstBody, world.points[i]);
        slot.separations[i] = world.separations[i];
        // Impulses are not known before solving, so they are zeroed here and filled in by
        // OnPostSolve.
        slot.normalImpulses[i] = 0.0f;
        slot.tangentImpulses[i] = 0.0f;
    }
}

// A queued trigger message. It needs no copy of the pair, because each receiver is handed just the
// other collider.
struct TriggerMessage2D
{
    const MessageIdentifier* message;
    Collider2D* first;
    Collider2D* second;
};

struct CollisionMessage2D
{
    const MessageIdentifier* message;
    Collider2D* first;
    Collider2D* second;
    // Points into the pool local to ReportContacts, so it is valid until that call returns.
    ContactPair2D* frozen;
};

void SendContactMessage2D(Collider2D* to, const MessageIdentifier& message, MessageData& data)
{
    // A receiver may have destroyed the collider or its object.
    if (to == nullptr || Object::IDToPointer(to->GetInstanceID()) != to)
        return;
    GameObject* go = to->GetGameObject();
    if (go != nullptr)
        go->SendMessageAny(message, data);
}
}

// Decides whether two fixtures may form a contact. The tests run from collider state through body
// types and layers to the pairs ignored one by one, and the first refusal ends the check. Fixtures
// without a collider fall back to the solver's own filter.
bool PhysicsManager2D::WorldContactFilter2D::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    Collider2D* a = ContactCollider2D(fixtureA);
    Collider2D* b = ContactCollider2D(fixtureB);
    if (a == nullptr || b == nullptr)
        return b2ContactFilter::ShouldCollide(fixtureA, fixtureB);
    if (!a->GetEnabled() || !b->GetEnabled())
        return false;
    // Two bodies that are both static or kinematic do not push each other, so their contact is
    // wanted only when a sensor is involved.
    const bool anyDynamic = fixtureA->GetBody()->GetType() == b2_dynamicBody || fixtureB->GetBody()->GetType() == b2_dynamicBody;
    if (!anyDynamic && !fixtureA->IsSensor() && !fixtureB->IsSensor())
        return false;
    // No effector component exists in this program, so the layer rule always applies.
    if (const Physics2DSettings* settings = GetPhysics2DSettings())
        if (settings->GetIgnoreLayerCollision(ContactLayer2D(*a), ContactLayer2D(*b)))
            return false;
    return !GetPhysicsManager2D().IsCollisionIgnored(a, b);
}

// ---------------------------------------------------------------------------------------------
// Pair bookkeeping

ContactPair2D* PhysicsManager2D::FindContactPair(const Collider2D* a, const Collider2D* b) const
{
    // The map holds indices into m_Pairs, not pointers, so it is valid only while RemovePairAt
    // keeps both in step.
    if (a == nullptr || b == nullptr)
        return nullptr;
    auto it = m_PairMap.find(MakeColliderPair(a, b));
    return it != m_PairMap.end() ? m_Pairs[it->second] : nullptr;
}

void PhysicsManager2D::OnBeginContact(b2Contact* contact)
{
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    Collider2D* ca = ContactCollider2D(fa);
    Collider2D* cb = ContactCollider2D(fb);
    if (ca == nullptr || cb == nullptr || m_PairPool == nullptr)
        return;
    // A contact that was held disabled through its pair begins disabled again; OnEndContact clears
    // the flag.
    if ((contact->m_flags & b2Contact::e_heldDisabledFlag) != 0)
        contact->SetEnabled(false);
    const bool trigger = fa->IsSensor() || fb->IsSensor();
    const ColliderPair key = MakeColliderPair(ca, cb);
    // The key has its own order of the two colliders, which may differ from the solver's A and B.
    // Fixtures and child indices are rearranged to match, so entry 0 of a slot belongs to the
    // pair's first collider.
    const bool swapped = key.first != ca;
    b2Fixture* firstFixture = swapped ? fb : fa;
    b2Fixture* secondFixture = swapped ? fa : fb;
    const int32 firstChild = swapped ? contact->GetChildIndexB() : contact->GetChildIndexA();
    const int32 secondChild = swapped ? contact->GetChildIndexA() : contact->GetChildIndexB();

    // Appends a slot at slotCount, so the caller must make sure there is room. The contact
    // remembers its slot index, by which the later callbacks find it.
    auto fillSlot = [&](ContactPair2D& pair) {
        ContactSlot2D& slot = pair.slots[pair.slotCount];
        slot = ContactSlot2D();
        slot.enabled = contact->IsEnabled();
        slot.contact = contact;
        slot.fixtures[0] = firstFixture;
        slot.fixtures[1] = secondFixture;
        slot.childIndices[0] = firstChild;
        slot.childIndices[1] = secondChild;
        contact->m_reportIndex = pair.slotCount++;
    };

    auto it = m_PairMap.find(key);
    if (it != m_PairMap.end())
    {
        ContactPair2D& pair = *m_Pairs[it->second];
        if (trigger)
        {
            pair.trigger = true;
            // Sensor contacts are only counted; they take no slot because trigger messages carry
            // no contact points.
            ++pair.contactCount;
        }
        else
        {
            if (pair.slotCount == ContactPair2D::kMaxSlots)
            {
                // With all slots taken, the contact is marked and left out of contactCount.
                // OnEndContact sees the mark and skips the decrement, so the count stays balanced.
                contact->m_reportIndex = kContactNotRecorded;
                return;
            }
            pair.trigger = false;
            ++pair.contactCount;
            fillSlot(pair);
        }
        contact->m_report = &pair;
        // While a pair is being reset, its enabled state is authoritative and is pushed onto the
        // new contact. Otherwise the contact's state is copied to the pair.
        if (pair.reset)
        {
            if (!pair.enabled)
            {
                contact->m_flags |= b2Contact::e_heldDisabledFlag;
                contact->SetEnabled(false);
            }
            else
            {
                contact->m_flags &= ~b2Contact::e_heldDisabledFlag;
                contact->SetEnabled(true);
            }
        }
        else
        {
            pair.enabled = contact->IsEnabled();
            // Touching again before the next report cancels the pending exit: an exited pair goes
            // back to staying without any message, and an entered-and-exited one will send just
            // its Enter.
            if (pair.state == kContactPairExited)
                pair.state = kContactPairStaying;
            else if (pair.state == kContactPairEnteredAndExited)
                pair.state = kContactPairEntered;
        }
        return;
    }

    ContactPair2D* pair = m_PairPool->Allocate();
    pair->first = const_cast<Collider2D*>(key.first);
    pair->second = const_cast<Collider2D*>(key.second);
    pair->firstBody = pair->first->FindAttachedRigidbody(false);
    pair->secondBody = pair->second->FindAttachedRigidbody(false);
    // The key is kept in the record so that RemovePairAt can erase the map entry.
    pair->key[0] = key.first;
    pair->key[1] = key.second;
    pair->enabled = contact->IsEnabled();
    pair->swapped = swapped;
    pair->trigger = trigger;
    pair->state = kContactPairEntered;
    pair->contactCount = 1;
    contact->m_report = pair;
    if (!trigger)
        fillSlot(*pair);
    // The size before push_back is the index the new pair is about to get, so these two lines must
    // keep their order.
    m_PairMap[key] = m_Pairs.size();
    m_Pairs.push_back(pair);
}

// Keeps the slots dense by moving the last one into the gap. Removing slot 1 of 4 moves slot 3 to
// index 1, tells its contact the new index and leaves 3 slots. An index out of range changes
// nothing.
void PhysicsManager2D::RemoveSlot(ContactPair2D& pair, int32_t slot)
{
    const int32_t last = pair.slotCount - 1;
    if (slot < 0 || slot > last)
        return;
    if (slot != last)
    {
        pair.slots[slot] = pair.slots[last];
        if (pair.slots[slot].contact != nullptr)
            pair.slots[slot].contact->m_reportIndex = slot;
    }
    pair.slots[last] = ContactSlot2D();
    --pair.slotCount;
}

void PhysicsManager2D::OnEndContact(b2Contact* contact)
{
    // The contact gives up its disabled state here, so that it does not carry over beyond this
    // touch.
    contact->m_flags &= ~b2Contact::e_heldDisabledFlag;
    contact->SetEnabled(true);
    ContactPair2D* pair = static_cast<ContactPair2D*>(contact->m_report);
    // Such a contact was not counted when it began, so only its index is reset.
    if (contact->m_reportIndex == kContactNotRecorded || pair == nullptr)
    {
        contact->m_reportIndex = kContactNoSlot;
        return;
    }
    --pair->contactCount;
    const int32_t slot = contact->m_reportIndex;
    if (!pair->trigger && slot >= 0 && slot < pair->slotCount)
    {
        // An entered pair keeps the slot's data for its Enter message.
        if (pair->state == kContactPairEntered || pair->state == kContactPairEnteredAndExited)
            pair->slots[slot].contact = nullptr;
        else
            RemoveSlot(*pair, slot);
    }
    contact->m_reportIndex = kContactNoSlot;
    contact->m_report = nullptr;
    // The last contact ending starts an exit, but a pair under reset keeps its state.
    // ReportContacts decides about that pair once new contacts have had the chance to begin.
    if (pair->contactCount <= 0 && !pair->reset)
    {
        pair->contactCount = 0;
        if (pair->state == kContactPairStaying)
            pair->state = kContactPairExited;
        else if (pair->state == kContactPairEntered)
            pair->state = kContactPairEnteredAndExited;
    }
}

void PhysicsManager2D::OnPreSolve(b2Contact* contact)
{
    ContactPair2D* pair = static_cast<ContactPair2D*>(contact->m_report);
    if (pair == nullptr)
        return;
    // Picks up a contact that was disabled since it began. This happens even for a contact without
    // a slot.
    pair->enabled = contact->IsEnabled();
    const int32_t slot = contact->m_reportIndex;
    if (slot >= 0 && slot < pair->slotCount)
        ContactStoreManifold2D(*pair, pair->slots[slot], contact, true);
}

// Adds the solved impulses to the slot. Contacts without a pair or a slot are skipped, and the
// loop stops at the smallest of the point count, 2 and the impulse count.
void PhysicsManager2D::OnPostSolve(b2Contact* contact, const b2ContactImpulse* impulse)
{
    ContactPair2D* pair = static_cast<ContactPair2D*>(contact->m_report);
    const int32_t slot = contact->m_reportIndex;
    if (pair == nullptr || impulse == nullptr || slot < 0 || slot >= pair->slotCount)
        return;
    ContactSlot2D& s = pair->slots[slot];
    ContactStoreManifold2D(*pair, s, contact, false);
    for (int i = 0; i < s.pointCount && i < 2 && i < impulse->count; ++i)
    {
        s.normalImpulses[i] = impulse->normalImpulses[i];
        s.tangentImpulses[i] = impulse->tangentImpulses[i];
    }
}

// Marks the collider's pairs so that contacts which end and begin again before the next report
// cause neither Exit nor Enter. If none has come back by then, ReportContacts turns the pair into
// an exited one.
void PhysicsManager2D::ResetContactPairs(const Collider2D* collider)
{
    for (ContactPair2D* pair : m_Pairs)
        if (pair->first == collider || pair->second == collider)
        {
            pair->reset = true;
            pair->state = kContactPairStaying;
        }
}

// Removes one pair without sending a message. The last pair takes over its index, so a caller
// walking forward must look at the same index again.
void PhysicsManager2D::RemovePairAt(size_t index)
{
    ContactPair2D* pair = m_Pairs[index];
    // Contacts still linked to the record must not reach it later.
    for (int32_t i = 0; i < pair->slotCount; ++i)
        if (b2Contact* c = pair->slots[i].contact)
        {
            c->m_report = nullptr;
            c->m_reportIndex = kContactNoSlot;
        }
    // Trigger contacts have no slot that would lead to them, so the world's contact list is
    // searched as well.
    if (m_World != nullptr)
        for (b2Contact* c = m_World->GetContactList(); c != nullptr; c = c->GetNext())
            if (c->m_report == pair)
            {
                c->m_report = nullptr;
                c->m_reportIndex = kContactNoSlot;
            }
    m_PairMap.erase(ColliderPair(pair->key[0], pair->key[1]));
    const size_t last = m_Pairs.size() - 1;
    if (index != last)
    {
        m_Pairs[index] = m_Pairs[last];
        // The moved pair needs its map entry corrected: removing index 1 of 5 brings pair 4 to
        // index 1. The freed record goes last, since its key is read above.
        m_PairMap[ColliderPair(m_Pairs[index]->key[0], m_Pairs[index]->key[1])] = index;
    }
    m_Pairs.pop_back();
    m_PairPool->Free(pair);
}

void PhysicsManager2D::RemoveContactPairs(const Collider2D* collider)
{
    // Walking backwards means that the pair moved into the gap was already checked.
    for (size_t i = m_Pairs.size(); i-- > 0;)
        if (m_Pairs[i]->first == collider || m_Pairs[i]->second == collider)
            RemovePairAt(i);
}

void PhysicsManager2D::DropEmptySlots(ContactPair2D& pair)
{
    // Goes backwards because RemoveSlot fills the gap with the last slot, which has been examined
    // by then.
    for (int32_t i = pair.slotCount; i-- > 0;)
        if (pair.slots[i].contact == nullptr)
            RemoveSlot(pair, i);
}

// Reports the pairs of one collider, or all pairs when it is null. The first loop settles the pair
// states and queues messages; receivers run only after it, so their changes to the pair list
// cannot disturb the walk. With callbacks false the states still advance, but nothing is queued.
void PhysicsManager2D::ReportContacts(const Collider2D* collider, bool callbacks)
{
    if (m_PairPool == nullptr)
        return;
    // A report started from inside a receiver settles the states but delivers no messages.
    const bool sending = callbacks && !m_InCallbacks;
    dynamic_array<TriggerMessage2D> triggers(kMemTempAlloc);
    dynamic_array<CollisionMessage2D> collisions(kMemTempAlloc);
    // Frozen copies live for this report only.
    ContactPairPool2D frozenPool;

    for (size_t i = 0; i < m_Pairs.size();)
    {
        ContactPair2D& pair = *m_Pairs[i];
        if (collider != nullptr && pair.first != collider && pair.second != collider)
        {
            ++i;
            continue;
        }
        // The reset ends here: a pair that regained a contact stays silent, while one without any
        // contacts exits.
        if (pair.reset)
        {
            pair.reset = false;
            if (pair.contactCount == 0)
                pair.state = kContactPairExited;
        }
        bool report;
        if (pair.state != kContactPairStaying)
            report = callbacks;
        else
        {
            // Without awake rigid bodies a stay is not reported (none exist in this program).
            report = false;
        }
        const MessageIdentifier* message = nullptr;
        if (pair.state == kContactPairEntered || pair.state == kContactPairEnteredAndExited)
            message = pair.trigger ? &kOnTriggerEnter2D : &kOnCollisionEnter2D;
        else if (pair.state == kContactPairExited)
            message = pair.trigger ? &kOnTriggerExit2D : &kOnCollisionExit2D;
        else
            message = pair.trigger ? &kOnTriggerStay2D : &kOnCollisionStay2D;
        if (report)
        {
            if (pair.trigger)
                triggers.push_back(TriggerMessage2D{message, pair.first, pair.second});
            else
            {
                // Copied before the ended slots are dropped, so an Enter message still shows
                // contacts that are already over.
                ContactPair2D* frozen = frozenPool.Allocate();
                *frozen = pair;
                collisions.push_back(CollisionMessage2D{message, pair.first, pair.second, frozen});
            }
        }
        if (pair.slotCount != pair.contactCount)
            DropEmptySlots(pair);

        // The pair began and ended between two reports, so its Enter queued above is followed by
        // an Exit. That copy has no slots and therefore yields no contact points.
        if (pair.state == kContactPairEnteredAndExited)
        {
            if (report)
            {
                if (pair.trigger)
                    triggers.push_back(TriggerMessage2D{&kOnTriggerExit2D, pair.first, pair.second});
                else
                {
                    ContactPair2D* frozen = frozenPool.Allocate();
                    *frozen = pair;
                    frozen->slotCount = 0;
                    frozen->contactCount = 0;
                    frozen->state = kContactPairExited;
                    collisions.push_back(CollisionMessage2D{&kOnCollisionExit2D, pair.first, pair.second, frozen});
                }
            }
            // The index is not advanced, because another pair may now stand in this place.
            RemovePairAt(i);
            continue;
        }
        if (pair.state == kContactPairExited)
        {
            RemovePairAt(i);
            continue;
        }
        // The Enter has been handled, so the pair counts as staying from the next report on.
        if (pair.state == kContactPairEntered)
            pair.state = kContactPairStaying;
        ++i;
    }

    if (!sending || (triggers.empty() && collisions.empty()))
        return;
    m_InCallbacks = true;
    {
        // Receivers may not destroy objects at once while the lists are walked.
        ObjectCreationModeScope creationMode(GetObjectCreationMode() | kObjectCreationModeForbidImmediateDestroy);
        // All trigger messages go out before the collision messages, whatever the order of the
        // pairs.
        for (const TriggerMessage2D& t : triggers)
        {
            MessageData toFirst;
            toFirst.SetPointer(t.second, TypeOf<Collider2D>());
            SendContactMessage2D(t.first, *t.message, toFirst);
            MessageData toSecond;
            toSecond.SetPointer(t.first, TypeOf<Collider2D>());
            SendContactMessage2D(t.second, *t.message, toSecond);
        }
        for (const CollisionMessage2D& c : collisions)
        {
            MessageData data;
            data.SetPointer(c.frozen, &ValueTypeRecord::Collision2D);
            // Both sends share one record, so the receiver must be set before each of them;
            // CreateCollision2D reads it to choose the side.
            c.frozen->receiver = c.first;
            SendContactMessage2D(c.first, *c.message, data);
            c.frozen->receiver = c.second;
            SendContactMessage2D(c.second, *c.message, data);
        }
    }
    m_InCallbacks = false;
}

// ---------------------------------------------------------------------------------------------
// The collision argument

void CreateCollision2D(const ContactPair2D& record, Collision2DData& out)
{
    out = Collision2DData();
    const bool receiverIsFirst = record.receiver == record.first;
    const Collider2D* own = receiverIsFirst ? record.first : record.second;
    const Collider2D* other = receiverIsFirst ? record.second : record.first;
    // Slots are stored from the first collider's side, so vectors change sign for the second. With
    // a stored normal of (0, 1) and a velocity of (0, -3), the second receives (0, -1) and (0, 3).
    // Separations and impulses are copied unchanged.
    const float sign = receiverIsFirst ? 1.0f : -1.0f;
    out.collider = other != nullptr ? other->GetInstanceID() : 0;
    out.otherCollider = own != nullptr ? own->GetInstanceID() : 0;
    if (record.slotCount > 0)
        out.relativeVelocity = sign * record.slots[0].relativeVelocities[0];
    out.enabled = record.enabled ? 1 : 0;
    int count = 0;
    for (int s = 0; s < record.slotCount && s < ContactPair2D::kMaxSlots; ++s)
    {
        const ContactSlot2D& slot = record.slots[s];
        // Points from all slots go into one flat array; the loop stops at kMaxContacts and drops
        // the rest.
        for (int p = 0; p < slot.pointCount && p < 2 && count < Collision2DData::kMaxContacts; ++p)
        {
            ContactPoint2DData& point = out.contacts[count++];
            point.point = slot.points[p];
            point.normal = sign * slot.normal;
            point.relativeVelocity = sign * slot.relativeVelocities[p];
            point.separation = slot.separations[p];
            point.normalImpulse = slot.normalImpulses[p];
            point.tangentImpulse = slot.tangentImpulses[p];
            point.collider = out.collider;
            point.otherCollider = out.otherCollider;
            point.enabled = out.enabled;
        }
    }
    out.contactCount = count;
}
