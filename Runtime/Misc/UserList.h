#pragma once

// Two-way links between objects that use each other: a used object owns a UserList; a user owns
// either a UserList (links both ways between two lists) or a UserListNode (one link to one used
// list). Every link knows where its partner's matching entry is, so either side drops it in
// constant time, and a change can be announced to every user. Main thread.

#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Containers/dynamic_array.h"

#include <cstdint>

class Object;
class UserList;
class UserListNode;

// Both ends begin with their owner, so an entry can reach the owner of either kind.
struct UserListBase
{
    Object* owner;
};

class UserListNode : public UserListBase
{
public:
    explicit UserListNode(Object* nodeOwner) : m_Target(nullptr), m_Index(-1) { owner = nodeOwner; }
    ~UserListNode() { Clear(); }
    UserListNode(const UserListNode&) = delete;
    UserListNode& operator=(const UserListNode&) = delete;

    void SetTarget(UserList* list);
    void Clear();
    UserList* GetTarget() const { return m_Target; }
    std::int32_t GetIndex() const { return m_Index; }

private:
    friend class UserList;
    UserList* m_Target;
    std::int32_t m_Index;
};

class UserList : public UserListBase
{
public:
    struct Entry
    {
        UserListBase* other;
        std::int32_t backIndex;     // the partner list's matching entry; -1: the partner is a node
        std::int32_t padding;
    };

    explicit UserList(Object* listOwner) : m_Links(kMemBaseObject) { owner = listOwner; }
    ~UserList() { Clear(); }
    UserList(const UserList&) = delete;
    UserList& operator=(const UserList&) = delete;

    // Links two lists both ways.
    void AddUser(UserList& other);
    void RemoveAt(std::int32_t position);
    // Detaches every link, then frees the storage.
    void Clear();
    void Reserve(size_t count) { m_Links.reserve(count); }
    // Announces the message to the owner of every linked end, last first; handlers may remove
    // links while it runs.
    void SendMessage(const MessageIdentifier& message, MessageData& data);

    size_t GetCount() const { return m_Links.size(); }
    const Entry& GetEntry(size_t index) const { return m_Links[index]; }

private:
    friend class UserListNode;
    dynamic_array<Entry> m_Links;
};
static_assert(sizeof(UserList::Entry) == 16, "16-byte link entries");

// One instance ID counted in the asset reference storage.
class AssetReference
{
public:
    AssetReference() : m_InstanceID(0) {}
    explicit AssetReference(InstanceID id);
    InstanceID GetInstanceID() const { return m_InstanceID; }
    // Gives the counted reference back (nothing for 0).
    void Release();

private:
    InstanceID m_InstanceID;
};
