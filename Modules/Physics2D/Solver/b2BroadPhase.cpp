#include "Modules/Physics2D/Solver/b2BroadPhase.h"

b2BroadPhase::b2BroadPhase()
    : m_proxyCount(0), m_pairBuffer(kb2MemLabel), m_moveBuffer(kb2MemLabel), m_queryProxyId(e_nullProxy), m_movedMarks(kb2MemLabel)
{
    m_pairBuffer.reserve(256);
    m_moveBuffer.reserve(128);
}

int32 b2BroadPhase::CreateProxy(const b2AABB& aabb, void* userData)
{
    int32 proxyId = m_tree.CreateProxy(aabb, userData);
    ++m_proxyCount;
    BufferMove(proxyId);
    return proxyId;
}

void b2BroadPhase::DestroyProxy(int32 proxyId)
{
    UnBufferMove(proxyId);
    --m_proxyCount;
    m_tree.DestroyProxy(proxyId);
}

void b2BroadPhase::MoveProxy(int32 proxyId, const b2AABB& aabb, const b2Vec2& displacement)
{
    if (m_tree.MoveProxy(proxyId, aabb, displacement))
        BufferMove(proxyId);
}

void b2BroadPhase::TouchProxy(int32 proxyId)
{
    BufferMove(proxyId);
}

void b2BroadPhase::BufferMove(int32 proxyId)
{
    m_moveBuffer.push_back(proxyId);
}

void b2BroadPhase::UnBufferMove(int32 proxyId)
{
    // Every occurrence goes; the last entry fills the hole, so the order changes.
    size_t i = 0;
    while (i < m_moveBuffer.size())
    {
        if (m_moveBuffer[i] == proxyId)
        {
            m_moveBuffer[i] = m_moveBuffer[m_moveBuffer.size() - 1];
            m_moveBuffer.pop_back();
        }
        else
        {
            ++i;
        }
    }
}

bool b2BroadPhase::QueryCallback(int32 proxyId)
{
    if (proxyId == m_queryProxyId)
        return true;
    b2Pair pair;
    pair.proxyIdA = b2Min(proxyId, m_queryProxyId);
    pair.proxyIdB = b2Max(proxyId, m_queryProxyId);
    m_pairBuffer.push_back(pair);
    return true;
}

bool b2BroadPhase::PrefersPairDescent() const
{
    // A query per moved proxy costs about its depth in node visits each; the descent visits the
    // overlapping node pairs of the marked subtrees once. Below a quarter of the proxies moving,
    // the queries win.
    return m_proxyCount > 0 && (int64_t)m_moveBuffer.size() * 4 >= (int64_t)m_proxyCount;
}

void b2BroadPhase::CollectPairsByDescent()
{
    const int32 root = m_tree.GetRoot();
    if (root == b2_nullNode)
        return;
    const b2TreeNode* nodes = m_tree.GetNodes();
    m_movedMarks.resize_uninitialized((size_t)m_tree.GetNodeCapacity());
    std::fill(m_movedMarks.begin(), m_movedMarks.end(), (uint8)0);
    for (size_t i = 0; i < m_moveBuffer.size(); ++i)
    {
        // Mark the moved leaf and its ancestors, stopping at the first one already marked.
        for (int32 node = m_moveBuffer[i]; node != b2_nullNode && m_movedMarks[node] == 0; node = nodes[node].parent)
            m_movedMarks[node] = 1;
    }
    if (m_movedMarks[root] != 0)
        DescendSelf(root);
}

// Pairs inside one subtree: those of each marked child, then those between the two children.
void b2BroadPhase::DescendSelf(int32 node)
{
    const b2TreeNode* nodes = m_tree.GetNodes();
    const b2TreeNode& n = nodes[node];
    if (n.IsLeaf())
        return;
    if (m_movedMarks[n.child1] != 0)
        DescendSelf(n.child1);
    if (m_movedMarks[n.child2] != 0)
        DescendSelf(n.child2);
    DescendPair(n.child1, n.child2);
}

// Pairs with one leaf under nodeA and the other under nodeB (disjoint subtrees), at least one of
// the two moved: exactly the pairs the moved leaves' own queries would report.
void b2BroadPhase::DescendPair(int32 nodeA, int32 nodeB)
{
    const b2TreeNode* nodes = m_tree.GetNodes();
    if (m_movedMarks[nodeA] == 0 && m_movedMarks[nodeB] == 0)
        return;
    const b2TreeNode& a = nodes[nodeA];
    const b2TreeNode& b = nodes[nodeB];
    if (!b2TestOverlap(a.aabb, b.aabb))
        return;
    const bool leafA = a.IsLeaf(), leafB = b.IsLeaf();
    if (leafA && leafB)
    {
        b2Pair pair;
        pair.proxyIdA = b2Min(nodeA, nodeB);
        pair.proxyIdB = b2Max(nodeA, nodeB);
        m_pairBuffer.push_back(pair);
        return;
    }
    // Split the taller side (a leaf never splits).
    if (leafB || (!leafA && a.height >= b.height))
    {
        DescendPair(a.child1, nodeB);
        DescendPair(a.child2, nodeB);
    }
    else
    {
        DescendPair(nodeA, b.child1);
        DescendPair(nodeA, b.child2);
    }
}
