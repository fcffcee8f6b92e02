/*
 * Keeps a binary tree of boxes in one growable node array, where links are indices and unused
 * nodes form a free list. Creating a proxy allocates a leaf with an enlarged box and inserts it
 * beside a sibling chosen by a greedy perimeter cost; moving one reinserts it only when its new
 * box leaves the enlarged one. Insertion and removal walk from the changed spot to the root,
 * rotating and refitting the ancestors. An inner node has exactly two children, so n leaves use 2n
 * - 1 nodes.
 */
#include "Modules/Physics2D/Solver/b2DynamicTree.h"

#include <cstring>

b2DynamicTree::b2DynamicTree()
{
    m_root = b2_nullNode;
    m_nodeCapacity = b2_treeInitialCapacity;
    m_nodeCount = 0;
    m_nodes = (b2TreeNode*)b2Alloc(m_nodeCapacity * (int32)sizeof(b2TreeNode));
    std::memset((void*)m_nodes, 0, m_nodeCapacity * sizeof(b2TreeNode));
    for (int32 i = 0; i < m_nodeCapacity - 1; ++i)
    {
        m_nodes[i].next = i + 1;
        m_nodes[i].height = -1;
    }
    m_nodes[m_nodeCapacity - 1].next = b2_nullNode;
    m_nodes[m_nodeCapacity - 1].height = -1;
    m_freeList = 0;
}

b2DynamicTree::~b2DynamicTree()
{
    b2Free(m_nodes);
}

// Pops the head of the free list, doubling the array first when the list is empty. Growth moves
// the nodes, so a b2TreeNode pointer or reference taken before this call must not be used after
// it; indices stay good.
int32 b2DynamicTree::AllocateNode()
{
    if (m_freeList == b2_nullNode)
    {
        b2TreeNode* oldNodes = m_nodes;
        m_nodeCapacity *= 2;
        m_nodes = (b2TreeNode*)b2Alloc(m_nodeCapacity * (int32)sizeof(b2TreeNode));
        // An empty free list means every slot is in use, so m_nodeCount equals the old capacity
        // and this copies the whole old array. When 16 nodes are full, slots 16 to 31 become the
        // new free list.
        std::memcpy((void*)m_nodes, (const void*)oldNodes, m_nodeCount * sizeof(b2TreeNode));
        b2Free(oldNodes);

        for (int32 i = m_nodeCount; i < m_nodeCapacity - 1; ++i)
        {
            m_nodes[i].next = i + 1;
            m_nodes[i].height = -1;
        }
        m_nodes[m_nodeCapacity - 1].next = b2_nullNode;
        m_nodes[m_nodeCapacity - 1].height = -1;
        m_freeList = m_nodeCount;
    }

    int32 nodeId = m_freeList;
    m_freeList = m_nodes[nodeId].next;
    m_nodes[nodeId].parent = b2_nullNode;
    m_nodes[nodeId].child1 = b2_nullNode;
    m_nodes[nodeId].child2 = b2_nullNode;
    m_nodes[nodeId].height = 0;
    m_nodes[nodeId].userData = nullptr;
    ++m_nodeCount;
    return nodeId;
}

void b2DynamicTree::FreeNode(int32 nodeId)
{
    // next shares its storage with parent, so the node's parent link is lost here and must be read
    // beforehand.
    m_nodes[nodeId].next = m_freeList;
    m_nodes[nodeId].height = -1;
    m_freeList = nodeId;
    --m_nodeCount;
}

int32 b2DynamicTree::CreateProxy(const b2AABB& aabb, void* userData)
{
    int32 proxyId = AllocateNode();
    b2Vec2 r(b2_aabbExtension, b2_aabbExtension);
    m_nodes[proxyId].aabb.lowerBound = aabb.lowerBound - r;
    m_nodes[proxyId].aabb.upperBound = aabb.upperBound + r;
    m_nodes[proxyId].userData = userData;
    m_nodes[proxyId].height = 0;
    InsertLeaf(proxyId);
    return proxyId;
}

void b2DynamicTree::DestroyProxy(int32 proxyId)
{
    // Ids outside the array, inner nodes and freed nodes (height -1) are ignored, so destroying a
    // proxy twice does nothing the second time unless its slot was reused.
    if (proxyId < 0 || proxyId >= m_nodeCapacity || !m_nodes[proxyId].IsLeaf() || m_nodes[proxyId].height != 0)
        return;
    RemoveLeaf(proxyId);
    FreeNode(proxyId);
}

bool b2DynamicTree::MoveProxy(int32 proxyId, const b2AABB& aabb, const b2Vec2& displacement)
{
    if (proxyId < 0 || proxyId >= m_nodeCapacity || m_nodes[proxyId].height != 0)
        return false;
    if (m_nodes[proxyId].aabb.Contains(aabb))
        return false;

    // Unlinks the leaf without freeing it, so the caller's proxy id stays valid across the move.
    // The box is replaced while the leaf is out of the tree, and InsertLeaf then picks a new place
    // by it.
    RemoveLeaf(proxyId);

    b2AABB b = aabb;
    b2Vec2 r(b2_aabbExtension, b2_aabbExtension);
    b.lowerBound = b.lowerBound - r;
    b.upperBound = b.upperBound + r;

    // Stretch the box along the motion so that the next frames' moves stay inside it.
    b2Vec2 d = b2_aabbMultiplier * displacement;
    // Only the side being moved toward grows: with a stretch of (-3, 2) the lower x drops by 3 and
    // the upper y rises by 2.
    if (d.x < 0.0f)
        b.lowerBound.x += d.x;
    else
        b.upperBound.x += d.x;
    if (d.y < 0.0f)
        b.lowerBound.y += d.y;
    else
        b.upperBound.y += d.y;

    m_nodes[proxyId].aabb = b;
    InsertLeaf(proxyId);
    return true;
}

void b2DynamicTree::InsertLeaf(int32 leaf)
{
    if (m_root == b2_nullNode)
    {
        m_root = leaf;
        m_nodes[m_root].parent = b2_nullNode;
        return;
    }

    b2AABB leafAABB = m_nodes[leaf].aabb;
    int32 index = m_root;
    while (!m_nodes[index].IsLeaf())
    {
        int32 child1 = m_nodes[index].child1;
        int32 child2 = m_nodes[index].child2;

        float area = m_nodes[index].aabb.GetPerimeter();
        b2AABB combinedAABB;
        combinedAABB.Combine(m_nodes[index].aabb, leafAABB);
        float combinedArea = combinedAABB.GetPerimeter();

        // Cost of a new parent for this node and the leaf, and the increase pushed down.
        float cost = 2.0f * combinedArea;
        // Going below this node enlarges it, a cost paid whichever child is taken. If its
        // perimeter is 16, and 20 with the leaf added, stopping costs 40 and descending starts at
        // 8; a leaf child whose union with the new box has perimeter 12 then costs 20, so the walk
        // goes down.
        float inheritanceCost = 2.0f * (combinedArea - area);

        float cost1;
        {
            b2AABB aabb;
            aabb.Combine(leafAABB, m_nodes[child1].aabb);
            if (m_nodes[child1].IsLeaf())
                cost1 = aabb.GetPerimeter() + inheritanceCost;
            else
                cost1 = (aabb.GetPerimeter() - m_nodes[child1].aabb.GetPerimeter()) + inheritanceCost;
        }
        float cost2;
        {
            b2AABB aabb;
            aabb.Combine(leafAABB, m_nodes[child2].aabb);
            if (m_nodes[child2].IsLeaf())
                cost2 = aabb.GetPerimeter() + inheritanceCost;
            else
                cost2 = (aabb.GetPerimeter() - m_nodes[child2].aabb.GetPerimeter()) + inheritanceCost;
        }

        if (cost < cost1 && cost < cost2)
            break;
        index = cost1 < cost2 ? child1 : child2;
    }

    int32 sibling = index;
    int32 oldParent = m_nodes[sibling].parent;
    // AllocateNode may move the node array, so only indices and the copied leafAABB are carried
    // across it.
    int32 newParent = AllocateNode();
    m_nodes[newParent].parent = oldParent;
    m_nodes[newParent].userData = nullptr;
    m_nodes[newParent].aabb.Combine(leafAABB, m_nodes[sibling].aabb);
    m_nodes[newParent].height = m_nodes[sibling].height + 1;

    if (oldParent != b2_nullNode)
    {
        if (m_nodes[oldParent].child1 == sibling)
            m_nodes[oldParent].child1 = newParent;
        else
            m_nodes[oldParent].child2 = newParent;
    }
    else
    {
        m_root = newParent;
    }
    m_nodes[newParent].child1 = sibling;
    m_nodes[newParent].child2 = leaf;
    m_nodes[sibling].parent = newParent;
    m_nodes[leaf].parent = newParent;

    // Refits from the new parent up to the root. Balance may put another node on top, so its
    // return value replaces index before the height and box are recomputed.
    index = m_nodes[leaf].parent;
    while (index != b2_nullNode)
    {
        index = Balance(index);
        int32 child1 = m_nodes[index].child1;
        int32 child2 = m_nodes[index].child2;
        m_nodes[index].height = 1 + b2Max(m_nodes[child1].height, m_nodes[child2].height);
        m_nodes[index].aabb.Combine(m_nodes[child1].aabb, m_nodes[child2].aabb);
        index = m_nodes[index].parent;
    }
}

// Takes a leaf and its parent out of the tree, the sibling moving up into the parent's place; the
// leaf itself stays allocated for the caller to free or reinsert. A sole leaf is the root and has
// no parent, so removing it just empties the tree.
void b2DynamicTree::RemoveLeaf(int32 leaf)
{
    if (leaf == m_root)
    {
        m_root = b2_nullNode;
        return;
    }

    int32 parent = m_nodes[leaf].parent;
    int32 grandParent = m_nodes[parent].parent;
    int32 sibling = m_nodes[parent].child1 == leaf ? m_nodes[parent].child2 : m_nodes[parent].child1;

    if (grandParent != b2_nullNode)
    {
        if (m_nodes[grandParent].child1 == parent)
            m_nodes[grandParent].child1 = sibling;
        else
            m_nodes[grandParent].child2 = sibling;
        m_nodes[sibling].parent = grandParent;
        FreeNode(parent);

        int32 index = grandParent;
        while (index != b2_nullNode)
        {
            index = Balance(index);
            int32 child1 = m_nodes[index].child1;
            int32 child2 = m_nodes[index].child2;
            m_nodes[index].aabb.Combine(m_nodes[child1].aabb, m_nodes[child2].aabb);
            m_nodes[index].height = 1 + b2Max(m_nodes[child1].height, m_nodes[child2].height);
            index = m_nodes[index].parent;
        }
    }
    else
    {
        m_root = sibling;
        m_nodes[sibling].parent = b2_nullNode;
        FreeNode(parent);
    }
}

// Does one rotation at iA if its children's heights differ by more than 1, and returns the index
// now at the top of that subtree. The children's heights must be right already, which is why
// callers work upward. No node is allocated here, so the raw pointers stay valid.
int32 b2DynamicTree::Balance(int32 iA)
{
    b2TreeNode* A = m_nodes + iA;
    if (A->IsLeaf() || A->height < 2)
        return iA;

    int32 iB = A->child1;
    int32 iC = A->child2;
    b2TreeNode* B = m_nodes + iB;
    b2TreeNode* C = m_nodes + iC;
    int32 balance = C->height - B->height;

    if (balance > 1)
    {
        // C rises.
        int32 iF = C->child1;
        int32 iG = C->child2;
        b2TreeNode* F = m_nodes + iF;
        b2TreeNode* G = m_nodes + iG;

        C->child1 = iA;
        C->parent = A->parent;
        A->parent = iC;
        if (C->parent != b2_nullNode)
        {
            if (m_nodes[C->parent].child1 == iA)
                m_nodes[C->parent].child1 = iC;
            else
                m_nodes[C->parent].child2 = iC;
        }
        else
        {
            m_root = iC;
        }

        // The taller grandchild stays with C and the other goes to A. With heights B 1, F 2 and G
        // 1, A takes G and drops from 4 to 2, and C ends at 3. A is refitted first because C's box
        // and height build on it.
        if (F->height > G->height)
        {
            C->child2 = iF;
            A->child2 = iG;
            G->parent = iA;
            A->aabb.Combine(B->aabb, G->aabb);
            C->aabb.Combine(A->aabb, F->aabb);
            A->height = 1 + b2Max(B->height, G->height);
            C->height = 1 + b2Max(A->height, F->height);
        }
        else
        {
            C->child2 = iG;
            A->child2 = iF;
            F->parent = iA;
            A->aabb.Combine(B->aabb, F->aabb);
            C->aabb.Combine(A->aabb, G->aabb);
            A->height = 1 + b2Max(B->height, F->height);
            C->height = 1 + b2Max(A->height, G->height);
        }
        return iC;
    }

    if (balance < -1)
    {
        // B rises.
        int32 iD = B->child1;
        int32 iE = B->child2;
        b2TreeNode* D = m_nodes + iD;
        b2TreeNode* E = m_nodes + iE;

        B->child1 = iA;
        B->parent = A->parent;
        A->parent = iB;
        if (B->parent != b2_nullNode)
        {
            if (m_nodes[B->parent].child1 == iA)
                m_nodes[B->parent].child1 = iB;
            else
                m_nodes[B->parent].child2 = iB;
        }
        else
        {
            m_root = iB;
        }

        // Mirror image of the case above: the grandchild that B gives up fills the child1 slot B
        // left in A.
        if (D->height > E->height)
        {
            B->child2 = iD;
            A->child1 = iE;
            E->parent = iA;
            A->aabb.Combine(C->aabb, E->aabb);
            B->aabb.Combine(A->aabb, D->aabb);
            A->height = 1 + b2Max(C->height, E->height);
            B->height = 1 + b2Max(A->height, D->height);
        }
        else
        {
            B->child2 = iE;
            A->child1 = iD;
            D->parent = iA;
            A->aabb.Combine(C->aabb, D->aabb);
            B->aabb.Combine(A->aabb, E->aabb);
            A->height = 1 + b2Max(C->height, D->height);
            B->height = 1 + b2Max(A->height, E->height);
        }
        return iB;
    }

    return iA;
}

bool b2DynamicTree::ValidateNode(int32 index, int32 parent, int32* leafCount) const
{
    if (index == b2_nullNode)
        return true;
    const b2TreeNode& node = m_nodes[index];
    if (node.parent != parent)
        return false;
    if (node.IsLeaf())
    {
        ++*leafCount;
        return node.child2 == b2_nullNode && node.height == 0;
    }
    const b2TreeNode& c1 = m_nodes[node.child1];
    const b2TreeNode& c2 = m_nodes[node.child2];
    if (node.height != 1 + b2Max(c1.height, c2.height))
        return false;
    b2AABB combined;
    combined.Combine(c1.aabb, c2.aabb);
    if (combined.lowerBound != node.aabb.lowerBound || combined.upperBound != node.aabb.upperBound)
        return false;
    return ValidateNode(node.child1, index, leafCount) && ValidateNode(node.child2, index, leafCount);
}

bool b2DynamicTree::Validate() const
{
    int32 leafCount = 0;
    if (!ValidateNode(m_root, b2_nullNode, &leafCount))
        return false;
    int32 freeCount = 0;
    for (int32 i = m_freeList; i != b2_nullNode; i = m_nodes[i].next)
    {
        // The count also ends the loop should the free list form a cycle.
        if (m_nodes[i].height != -1 || ++freeCount > m_nodeCapacity)
            return false;
    }
    // Three leaves need two inner nodes, so five in all; used and free nodes together must fill
    // the capacity, which catches leaked ones.
    int32 expectedNodes = leafCount == 0 ? 0 : 2 * leafCount - 1;
    return m_nodeCount == expectedNodes && freeCount + m_nodeCount == m_nodeCapacity;
}
