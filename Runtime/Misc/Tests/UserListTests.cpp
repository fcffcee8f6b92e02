#include "Runtime/Misc/AssetReferenceStorage.h"
#include "Runtime/Misc/UserList.h"

#include <gtest/gtest.h>

namespace
{
    // Every entry's partner points back at it.
    void ExpectConsistent(const UserList& list)
    {
        for (size_t i = 0; i < list.GetCount(); ++i)
        {
            const UserList::Entry& entry = list.GetEntry(i);
            if (entry.backIndex == -1)
            {
                const UserListNode* node = static_cast<const UserListNode*>(entry.other);
                EXPECT_EQ(&list, node->GetTarget());
                EXPECT_EQ(static_cast<std::int32_t>(i), node->GetIndex());
            }
            else
            {
                const UserList* other = static_cast<const UserList*>(entry.other);
                ASSERT_LT(static_cast<size_t>(entry.backIndex), other->GetCount());
                EXPECT_EQ(&list, other->GetEntry(entry.backIndex).other);
                EXPECT_EQ(static_cast<std::int32_t>(i), other->GetEntry(entry.backIndex).backIndex);
            }
        }
    }
}

TEST(UserList, LinksStayTwoWayThroughRemovalsAndClears)
{
    UserList used(nullptr);
    UserList userA(nullptr), userB(nullptr), userC(nullptr);
    UserListNode node1(nullptr), node2(nullptr);
    used.AddUser(userA);
    node1.SetTarget(&used);
    used.AddUser(userB);
    node2.SetTarget(&used);
    used.AddUser(userC);
    ASSERT_EQ(5u, used.GetCount());
    ExpectConsistent(used);

    // Removing the last entry needs no repair; any other moves the last one into its place.
    userC.Clear();
    EXPECT_EQ(4u, used.GetCount());
    ExpectConsistent(used);
    node1.Clear();
    EXPECT_EQ(3u, used.GetCount());
    EXPECT_EQ(1, node2.GetIndex());
    ExpectConsistent(used);
    ExpectConsistent(userA);
    ExpectConsistent(userB);

    // A node set twice ends up in the second list only.
    UserList other(nullptr);
    node2.SetTarget(&other);
    EXPECT_EQ(2u, used.GetCount());
    EXPECT_EQ(1u, other.GetCount());
    EXPECT_EQ(&other, node2.GetTarget());
    ExpectConsistent(used);
    ExpectConsistent(other);

    // Clearing the used list detaches every user.
    node1.SetTarget(&used);
    used.Clear();
    EXPECT_EQ(0u, used.GetCount());
    EXPECT_EQ(0u, userA.GetCount());
    EXPECT_EQ(0u, userB.GetCount());
    EXPECT_EQ(nullptr, node1.GetTarget());
    EXPECT_EQ(-1, node1.GetIndex());
    EXPECT_EQ(&other, node2.GetTarget());
}

TEST(UserList, ManyLinksBetweenTheSameListsAndDestruction)
{
    UserList a(nullptr);
    {
        UserList b(nullptr);
        UserListNode node(nullptr);
        node.SetTarget(&b);
        for (int i = 0; i < 5; ++i)
            a.AddUser(b);
        // The node's entry is first: removing it moves b's last link, whose partner in a is repaired.
        node.Clear();
        ExpectConsistent(a);
        ExpectConsistent(b);
        b.RemoveAt(99);     // out of range: nothing
        EXPECT_EQ(5u, b.GetCount());
        node.SetTarget(&b);
    }
    // b went away and took its links with it.
    EXPECT_EQ(0u, a.GetCount());
}

TEST(AssetReference, ReleaseGivesTheCountedReferenceBackOnce)
{
    AssetReference none;
    none.Release();
    AssetReference held(4242);
    AssetReference again(4242);
    EXPECT_EQ(2u, GetAssetReferenceStorage().GetCount(4242));
    held.Release();
    held.Release();
    EXPECT_EQ(1u, GetAssetReferenceStorage().GetCount(4242));
    again.Release();
    EXPECT_EQ(0u, GetAssetReferenceStorage().GetCount(4242));
    CleanupAssetReferenceStorage();
}
