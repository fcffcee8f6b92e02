/*
 * Keeps caller-owned nodes in an intrusive doubly linked list and runs their callbacks by order.
 * Registering and unlinking only set fields and links, while both runs first copy the list into a
 * sorted array. The done flag joins the runs: create skips nodes that have it, destroy skips nodes
 * that lack it.
 */
#include "Runtime/Utilities/StaticInitialize.h"

#include "Runtime/Containers/dynamic_array.h"

#include <algorithm>

namespace
{
    // Constant-initialised, so nodes registered from any static constructor find it ready.
    StaticInitNode* gStaticInitHead = nullptr;

    // std::sort is not stable, so nodes of equal order have no guaranteed sequence.
    void CollectSortedNodes(dynamic_array<StaticInitNode*>& nodes)
    {
        for (StaticInitNode* node = gStaticInitHead; node != nullptr; node = node->next)
            nodes.push_back(node);
        std::sort(nodes.begin(), nodes.end(), [](const StaticInitNode* a, const StaticInitNode* b) { return a->order < b->order; });
    }
}

void RegisterStaticInitNode(StaticInitNode* node, StaticInitFunction create, StaticInitFunction destroy, int order, void* userData)
{
    node->order = order;
    node->userData = userData;
    node->create = create;
    node->destroy = destroy;
    node->done = false;
    node->previous = nullptr;
    node->next = gStaticInitHead;
    if (gStaticInitHead != nullptr)
        gStaticInitHead->previous = node;
    gStaticInitHead = node;
}

void UnregisterStaticInitNode(StaticInitNode* node)
{
    // A null previous alone also fits the head, hence the second test. Unlinking a node twice does
    // nothing.
    bool linked = node->previous != nullptr || gStaticInitHead == node;
    if (!linked)
        return;
    if (node->previous != nullptr)
        node->previous->next = node->next;
    else
        gStaticInitHead = node->next;
    if (node->next != nullptr)
        node->next->previous = node->previous;
    node->next = nullptr;
    node->previous = nullptr;
}

StaticInitNode* GetStaticInitNodeList()
{
    return gStaticInitHead;
}

void RunStaticInitCreate()
{
    dynamic_array<StaticInitNode*> nodes(kMemTempAlloc);
    CollectSortedNodes(nodes);
    for (StaticInitNode* node : nodes)
    {
        if (node->create != nullptr && !node->done)
            node->create(node->userData);
        // Set even without a create function, so a node with only a destroy function still gets
        // its call.
        node->done = true;
    }
}

void RunStaticInitDestroy()
{
    dynamic_array<StaticInitNode*> nodes(kMemManager);
    CollectSortedNodes(nodes);
    for (size_t i = nodes.size(); i-- > 0;)
    {
        StaticInitNode* node = nodes[i];
        if (node->destroy != nullptr && node->done)
            node->destroy(node->userData);
        // Cleared so that a later create run starts the node again.
        node->done = false;
    }
}
