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
