/*
 * Keeps paired links consistent while entries move. Each entry stores the position of its
 * counterpart, so whatever moves an entry must also correct the index held by its partner.
 * RemoveAt does this for the entry it moves, and the Clear methods build on it to detach both
 * ends.
 */
#include "Runtime/Misc/UserList.h"
#include "Runtime/Misc/AssetReferenceStorage.h"

void UserListNode::SetTarget(UserList* list)
{
    Clear();
    if (list == nullptr)
        return;
    m_Target = list;
    // The index is read before the push, so it is the position the new entry will take.
    m_Index = static_cast<std::int32_t>(list->m_Links.size());
    list->m_Links.push_back(UserList::Entry { this, -1, 0 });
}

void UserListNode::Clear()
{
    if (m_Target == nullptr)
        return;
    m_Target->RemoveAt(m_Index);
    m_Target = nullptr;
    m_Index = -1;
}

void UserList::AddUser(UserList& other)
{
    const std::int32_t mine = static_cast<std::int32_t>(m_Links.size());
    // When a list is linked to itself both entries land in the same array: with 3 entries present
    // they take positions 3 and 4 and point at each other.
    const std::int32_t theirs = static_cast<std::int32_t>(other.m_Links.size()) + (&other == this ? 1 : 0);
    m_Links.push_back(Entry { &other, theirs, 0 });
    other.m_Links.push_back(Entry { this, mine, 0 });
}

// Drops only this side of the link; the caller deals with the partner. The last entry fills the
// gap, so order is not kept: removing 1 of 5 moves entry 4 to position 1 and updates its partner.
void UserList::RemoveAt(std::int32_t position)
{
    const std::int32_t last = static_cast<std::int32_t>(m_Links.size()) - 1;
    if (position < 0 || position > last)
        return;
    if (position != last)
    {
        m_Links[position] = m_Links[last];
        const Entry& moved = m_Links[position];
        if (moved.backIndex == -1)
            static_cast<UserListNode*>(moved.other)->m_Index = position;
        else
            static_cast<UserList*>(moved.other)->m_Links[moved.backIndex].backIndex = position;
    }
    m_Links.resize_uninitialized(static_cast<size_t>(last));
}

void UserList::Clear()
{
    // Partners drop their side; taking entries from the end keeps the remaining positions valid.
    while (!m_Links.empty())
    {
        const Entry entry = m_Links.back();
        m_Links.resize_uninitialized(m_Links.size() - 1);
        if (entry.backIndex == -1)
        {
            UserListNode* node = static_cast<UserListNode*>(entry.other);
            node->m_Target = nullptr;
            // For a self-link nothing more is needed, as the counterpart is in this same array and
            // gets popped in its own turn.
            node->m_Index = -1;
        }
        else if (entry.other != this)
            static_cast<UserList*>(entry.other)->RemoveAt(entry.backIndex);
    }
    m_Links.clear_dealloc();
}

void UserList::SendMessage(const MessageIdentifier& message, MessageData& data)
{
    std::int32_t position = static_cast<std::int32_t>(m_Links.size()) - 1;
    while (position >= 0)
    {
        Object* receiver = m_Links[position].other->owner;
        if (receiver != nullptr)
            SendMessageToObject(receiver, message, data);
        const std::int32_t count = static_cast<std::int32_t>(m_Links.size());
        // Handles shrinking during a handler: at position 4, if 2 entries remain, the next
        // position is 1. The list itself must outlive the call.
        position = (count < position ? count : position) - 1;
    }
}

AssetReference::AssetReference(InstanceID id) : m_InstanceID(id)
{
    GetAssetReferenceStorage().Retain(id);
}

void AssetReference::Release()
{
    if (m_InstanceID != 0)
        GetAssetReferenceStorage().Release(m_InstanceID);
    // Zeroing the ID makes a second Release do nothing. No destructor gives the reference back, so
    // the holder must call this.
    m_InstanceID = 0;
}
