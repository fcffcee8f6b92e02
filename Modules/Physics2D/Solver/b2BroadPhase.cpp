#include "Modules/Physics2D/Solver/b2BroadPhase.h"

b2BroadPhase::b2BroadPhase()
    : m_proxyCount(0), m_pairBuffer(kb2MemLabel), m_moveBuffer(kb2MemLabel), m_queryProxyId(e_nullProxy)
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
