#pragma once

#include "Modules/Physics2D/Solver/b2BroadPhase.h"
#include "Modules/Physics2D/Solver/b2WorldCallbacks.h"

class b2Contact;
class b2BlockAllocator;

class b2ContactManager
{
public:
    b2ContactManager();
    ~b2ContactManager() {}
    b2ContactManager(const b2ContactManager&) = delete;
    b2ContactManager& operator=(const b2ContactManager&) = delete;

    void FindNewContacts();
    void AddPair(void* proxyUserDataA, void* proxyUserDataB);
    // True when body B of fixture B already has a contact of these fixture children (either order).
    bool HasContact(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB) const;
    // Makes the contact of a pair that passed every test and links it into the world.
    void CreateContact(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB);
    void Collide(b2Contact** contacts, int32 count);
    void Collide();
    void Destroy(b2Contact* contact);
    void DestroyAllContacts();
    int32 GetContactCount() const { return (int32)(m_contacts.size() + m_continuousContacts.size()); }

    b2BroadPhase m_broadPhase;
    b2Contact* m_contactList;
    b2ContactFilter* m_contactFilter;
    b2ContactListener* m_contactListener;
    b2BlockAllocator* m_allocator;
    dynamic_array<b2Contact*> m_contacts;
    dynamic_array<b2Contact*> m_continuousContacts;
};
