#pragma once

// A bounding-volume hierarchy of fattened boxes, balanced by rotations: the broad phase's
// proxies and the world's box and ray queries.

#include "Modules/Physics2D/Solver/b2Collision.h"
#include "Modules/Physics2D/Solver/b2GrowableStack.h"

#define b2_nullNode (-1)

struct b2TreeNode
{
    bool IsLeaf() const { return child1 == b2_nullNode; }

    b2AABB aabb;
    void* userData;
    union
    {
        int32 parent;
        int32 next;
    };
    int32 child1;
    int32 child2;
    // 0 for a leaf, -1 for a free node.
    int32 height;
};

const int32 b2_treeStackSize = 256;
const int32 b2_treeInitialCapacity = 16;

class b2DynamicTree
{
public:
    b2DynamicTree();
    ~b2DynamicTree();
    b2DynamicTree(const b2DynamicTree&) = delete;
    b2DynamicTree& operator=(const b2DynamicTree&) = delete;

    int32 CreateProxy(const b2AABB& aabb, void* userData);
    void DestroyProxy(int32 proxyId);
    // False when the fat box still holds aabb; otherwise the proxy is reinserted with a box
    // stretched along the displacement.
    bool MoveProxy(int32 proxyId, const b2AABB& aabb, const b2Vec2& displacement);

    void* GetUserData(int32 proxyId) const { return m_nodes[proxyId].userData; }
    const b2AABB& GetFatAABB(int32 proxyId) const { return m_nodes[proxyId].aabb; }

    // callback->QueryCallback(int32 proxyId) returns false to stop.
    template<typename T> void Query(T* callback, const b2AABB& aabb) const;
    // callback->RayCastCallback(const b2RayCastInput&, int32 proxyId) returns the new maximum
    // fraction: 0 ends the cast, a negative value ignores the proxy.
    template<typename T> void RayCast(T* callback, const b2RayCastInput& input) const;

    // Checks for tests: structure, heights and boxes; the number of nodes in use.
    bool Validate() const;
    int32 GetHeight() const { return m_root == b2_nullNode ? 0 : m_nodes[m_root].height; }
    int32 GetNodeCount() const { return m_nodeCount; }
    int32 GetNodeCapacity() const { return m_nodeCapacity; }
    int32 GetRoot() const { return m_root; }
    const b2TreeNode* GetNodes() const { return m_nodes; }

private:
    int32 AllocateNode();
    void FreeNode(int32 node);
    void InsertLeaf(int32 leaf);
    void RemoveLeaf(int32 leaf);
    int32 Balance(int32 index);
    bool ValidateNode(int32 index, int32 parent, int32* leafCount) const;

    int32 m_root;
    b2TreeNode* m_nodes;
    int32 m_nodeCount;
    int32 m_nodeCapacity;
    int32 m_freeList;
};

template<typename T>
inline void b2DynamicTree::Query(T* callback, const b2AABB& aabb) const
{
    b2GrowableStack<int32, b2_treeStackSize> stack;
    stack.Push(m_root);
    while (stack.GetCount() > 0)
    {
        int32 nodeId = stack.Pop();
        if (nodeId == b2_nullNode)
            continue;
        const b2TreeNode* node = m_nodes + nodeId;
        if (b2TestOverlap(node->aabb, aabb))
        {
            if (node->IsLeaf())
            {
                if (!callback->QueryCallback(nodeId))
                    return;
            }
            else
            {
                stack.Push(node->child1);
                stack.Push(node->child2);
            }
        }
    }
}

template<typename T>
inline void b2DynamicTree::RayCast(T* callback, const b2RayCastInput& input) const
{
    b2Vec2 p1 = input.p1;
    b2Vec2 p2 = input.p2;
    b2Vec2 r = p2 - p1;
    r.Normalize();
    b2Vec2 v = b2Cross(1.0f, r);
    b2Vec2 abs_v = b2Abs(v);

    float maxFraction = input.maxFraction;
    b2AABB segmentAABB;
    {
        b2Vec2 t = p1 + maxFraction * (p2 - p1);
        segmentAABB.lowerBound = b2Min(p1, t);
        segmentAABB.upperBound = b2Max(p1, t);
    }

    b2GrowableStack<int32, b2_treeStackSize> stack;
    stack.Push(m_root);
    while (stack.GetCount() > 0)
    {
        int32 nodeId = stack.Pop();
        if (nodeId == b2_nullNode)
            continue;
        const b2TreeNode* node = m_nodes + nodeId;
        if (!b2TestOverlap(node->aabb, segmentAABB))
            continue;

        // Separating axis of the segment: |dot(v, p1 - c)| > dot(|v|, h).
        b2Vec2 c = node->aabb.GetCenter();
        b2Vec2 h = node->aabb.GetExtents();
        float separation = std::fabs(b2Dot(v, p1 - c)) - b2Dot(abs_v, h);
        if (separation > 0.0f)
            continue;

        if (node->IsLeaf())
        {
            b2RayCastInput subInput;
            subInput.p1 = input.p1;
            subInput.p2 = input.p2;
            subInput.maxFraction = maxFraction;
            float value = callback->RayCastCallback(subInput, nodeId);
            if (value == 0.0f)
                return;
            if (value > 0.0f)
            {
                maxFraction = value;
                b2Vec2 t = p1 + maxFraction * (p2 - p1);
                segmentAABB.lowerBound = b2Min(p1, t);
                segmentAABB.upperBound = b2Max(p1, t);
            }
        }
        else
        {
            stack.Push(node->child1);
            stack.Push(node->child2);
        }
    }
}
