#pragma once

// Keeps one tree proxy per fixture child, remembers which moved, and turns the moved ones
// into candidate pairs.

#include "Modules/Physics2D/Solver/b2DynamicTree.h"
#include "Runtime/Containers/dynamic_array.h"

#include <algorithm>

struct b2Pair
{
    int32 proxyIdA;
    int32 proxyIdB;
};

inline bool b2PairLessThan(const b2Pair& pair1, const b2Pair& pair2)
{
    if (pair1.proxyIdA < pair2.proxyIdA)
        return true;
    if (pair1.proxyIdA == pair2.proxyIdA)
        return pair1.proxyIdB < pair2.proxyIdB;
    return false;
}

class b2BroadPhase
{
public:
    enum { e_nullProxy = -1 };

    b2BroadPhase();
    ~b2BroadPhase() {}
    b2BroadPhase(const b2BroadPhase&) = delete;
    b2BroadPhase& operator=(const b2BroadPhase&) = delete;

    int32 CreateProxy(const b2AABB& aabb, void* userData);
    void DestroyProxy(int32 proxyId);
    void MoveProxy(int32 proxyId, const b2AABB& aabb, const b2Vec2& displacement);
    void TouchProxy(int32 proxyId);

    const b2AABB& GetFatAABB(int32 proxyId) const { return m_tree.GetFatAABB(proxyId); }
    void* GetUserData(int32 proxyId) const { return m_tree.GetUserData(proxyId); }
    bool TestOverlap(int32 proxyIdA, int32 proxyIdB) const { return b2TestOverlap(m_tree.GetFatAABB(proxyIdA), m_tree.GetFatAABB(proxyIdB)); }
    int32 GetProxyCount() const { return m_proxyCount; }

    // callback->AddPair(void* userDataA, void* userDataB) once for each distinct new pair.
    template<typename T> void UpdatePairs(T* callback);

    template<typename T> void Query(T* callback, const b2AABB& aabb) const { m_tree.Query(callback, aabb); }
    template<typename T> void RayCast(T* callback, const b2RayCastInput& input) const { m_tree.RayCast(callback, input); }

    // The tree's collector: records the pair of the proxy being searched and proxyId.
    bool QueryCallback(int32 proxyId);

    const b2DynamicTree& GetTree() const { return m_tree; }
    const dynamic_array<int32>& GetMoveBuffer() const { return m_moveBuffer; }
    void ClearMoveBuffer() { m_moveBuffer.clear(); }

private:
    void BufferMove(int32 proxyId);
    void UnBufferMove(int32 proxyId);
    // When most proxies moved, one descent of the tree against itself finds the same pairs as a
    // query per moved proxy with far fewer node visits.
    bool PrefersPairDescent() const;
    void CollectPairsByDescent();
    void DescendSelf(int32 node);
    void DescendPair(int32 nodeA, int32 nodeB);

    b2DynamicTree m_tree;
    int32 m_proxyCount;
    dynamic_array<b2Pair> m_pairBuffer;
    dynamic_array<int32> m_moveBuffer;
    int32 m_queryProxyId;
    // Scratch of the descent, one flag per tree node: the node is, or holds, a moved leaf.
    // Kept between searches so that a search allocates only when the tree has grown.
    dynamic_array<uint8> m_movedMarks;
};

template<typename T>
void b2BroadPhase::UpdatePairs(T* callback)
{
    m_pairBuffer.clear();
    if (PrefersPairDescent())
    {
        CollectPairsByDescent();
    }
    else
    {
        for (size_t i = 0; i < m_moveBuffer.size(); ++i)
        {
            m_queryProxyId = m_moveBuffer[i];
            if (m_queryProxyId == e_nullProxy)
                continue;
            // Copied: the query may grow nothing in the tree, but the reference must not alias it.
            b2AABB fatAABB = m_tree.GetFatAABB(m_queryProxyId);
            m_tree.Query(this, fatAABB);
        }
    }
    m_moveBuffer.clear();

    std::sort(m_pairBuffer.begin(), m_pairBuffer.end(), b2PairLessThan);

    size_t i = 0;
    while (i < m_pairBuffer.size())
    {
        const b2Pair& primaryPair = m_pairBuffer[i];
        callback->AddPair(m_tree.GetUserData(primaryPair.proxyIdA), m_tree.GetUserData(primaryPair.proxyIdB));
        ++i;
        while (i < m_pairBuffer.size())
        {
            const b2Pair& pair = m_pairBuffer[i];
            if (pair.proxyIdA != primaryPair.proxyIdA || pair.proxyIdB != primaryPair.proxyIdB)
                break;
            ++i;
        }
    }
}
