/*
 * Mends parent and child links so that a tree can be walked without looping. The parent chain is
 * repaired first, which yields a true topmost ancestor; the walk down from there then cleans each
 * child list just before its entries are used. Both directions must agree in the end: a child
 * stays listed once, by the parent it names.
 */
#include "Runtime/Transform/TransformHierarchyRepair.h"

#include "Runtime/Containers/HashMap.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Transform/Transform.h"

namespace
{
    // Erases the first entry equal to child from parent's list.
    void EraseChildEntry(Transform& parent, Transform* child)
    {
        Transform::TransformComList& children = parent.GetChildrenInternal();
        for (size_t i = 0; i < children.size(); ++i)
        {
            if (children[i] == child)
            {
                children.erase(children.begin() + i);
                return;
            }
        }
    }

    // Up to this many children the later copies of a child are found by direct comparison.
    const size_t kDirectDuplicateScanLimit = 64;
}

// For A and B that are each other's parent, starting at A: the first step gives slow B, fast A,
// the second gives A for both, so A loses its parent and B drops A from its list. The transform
// cut loose is the meeting point, which need not be t.
bool RepairParentCycle(Transform& t)
{
    // Floyd's walk: the fast pointer meets the slow one only on a cycle.
    Transform* slow = &t;
    Transform* fast = &t;
    while (fast != nullptr && fast->GetParent() != nullptr)
    {
        slow = slow->GetParent();
        fast = fast->GetParent()->GetParent();
        if (slow == fast)
        {
            Transform* father = slow->GetParent();
            ErrorStringInstance("CheckConsistency: Transform hierarchy has a parent cycle; the link to the parent was removed",
                                slow->GetInstanceID());
            slow->SetFatherInternal(nullptr);
            EraseChildEntry(*father, slow);
            return true;
        }
    }
    return false;
}

void RepairChildList(Transform& parent)
{
    Transform::TransformComList& children = parent.GetChildrenInternal();
    // Longer lists are counted in a hash map first, so the scan for copies runs just for children
    // that have some.
    const bool direct = children.size() <= kDirectDuplicateScanLimit;
    PointerHashMap<Transform*, int> seen(kMemTempAlloc);
    if (!direct)
    {
        for (Transform* child : children)
            if (child != nullptr && child->GetParent() == &parent)
                ++seen[child];
    }

    size_t i = 0;
    while (i < children.size())
    {
        Transform* child = children[i];
        if (child == nullptr)
        {
            ErrorStringInstance("CheckConsistency: Transform child can't be loaded", parent.GetInstanceID());
            // The index stays put after an erase, since the next entry has moved into this place.
            children.erase(children.begin() + i);
            continue;
        }
        if (child->GetParent() != &parent)
        {
            children.erase(children.begin() + i);
            ErrorStringInstance("CheckConsistency: Transform child has another parent", child->GetInstanceID());
            continue;
        }

        bool erasedCopies = false;
        if (direct)
        {
            // Runs backwards so that an erase does not shift entries still to be checked. The
            // first copy stays and keeps its sibling position: A, B, A becomes A, B.
            for (size_t j = children.size(); j-- > i + 1;)
            {
                if (children[j] == child)
                {
                    children.erase(children.begin() + j);
                    erasedCopies = true;
                }
            }
        }
        else
        {
            // Found for any child that gets here, as the counting loop used the same parent test.
            auto it = seen.find(child);
            if (it->value > 1)
            {
                for (size_t j = children.size(); j-- > i + 1;)
                {
                    if (children[j] == child)
                        children.erase(children.begin() + j);
                }
                erasedCopies = true;
            }
            it->value = 1;
        }
        if (erasedCopies)
            ErrorStringInstance("CheckConsistency: Transform child is linked multiple times to parent; removed extraneous links from parent",
                                child->GetInstanceID());
        ++i;
    }
}

Transform& RepairParentChainForBuild(Transform& t)
{
    while (RepairParentCycle(t))
    {
    }
    Transform* node = &t;
    while (Transform* father = node->GetParent())
    {
        // FindChildEntry returns the child count when node is not listed.
        if (father->FindChildEntry(node) == father->GetChildrenCount())
            father->GetChildrenInternal().push_back(node);
        node = father;
    }
    return *node;
}

// Appends to out without clearing it. The root must not lie on a parent cycle, or the walk would
// come back to it.
void CollectRepairedTreeInPreOrder(Transform& root, dynamic_array<Transform*>& out)
{
    dynamic_array<Transform*> stack(kMemTempAlloc);
    stack.push_back(&root);
    while (!stack.empty())
    {
        Transform* node = stack.back();
        stack.pop_back();
        out.push_back(node);
        RepairChildList(*node);
        const Transform::TransformComList& children = node->GetChildrenInternal();
        // Pushed in reverse so that the first child is popped first.
        for (size_t i = children.size(); i-- > 0;)
            stack.push_back(children[i]);
    }
}
