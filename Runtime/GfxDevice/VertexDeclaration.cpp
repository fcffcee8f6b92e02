/*
 * Finds or creates the declaration for a vertex layout. VertexDeclarationMRUCache searches its
 * keys in order of recency and passes a miss to the device. VertexDeclarationCache looks in
 * whichever of its two stores was chosen at construction, and its subclass creates a layout that
 * is not there yet.
 */
#include "Runtime/GfxDevice/VertexDeclaration.h"

#include "Runtime/GfxDevice/GfxDevice.h"

VertexDeclaration::VertexDeclaration(const VertexChannelsInfo& key)
{
    memset(streamUsed, 0, sizeof(streamUsed));
    // A dimension of 0 marks an absent channel; the stream test keeps the write inside streamUsed.
    for (const ChannelInfo& channel : key.channels)
        if (channel.GetDimension() != 0 && channel.stream < kMaxVertexStreams)
            streamUsed[channel.stream] = 1;
}

bool VertexDeclarationChannelsLessImpl(const VertexChannelsInfo& a, const VertexChannelsInfo& b)
{
    uint64_t wa[7], wb[7];
    memcpy(wa, &a, sizeof(wa));
    memcpy(wb, &b, sizeof(wb));
    for (int i = 6; i >= 0; --i)
        if (wa[i] != wb[i])
            return wa[i] < wb[i];
    return false;
}

bool VertexChannelsInfoLess::operator()(const VertexChannelsInfo& a, const VertexChannelsInfo& b) const
{
    return VertexDeclarationChannelsLessImpl(a, b);
}

VertexDeclaration* VertexDeclarationCache::GetVertexDeclaration(const VertexChannelsInfo& key)
{
    if (m_UseDoubleCache)
        return m_DoubleCache.Get(key, [this](const VertexChannelsInfo& k) { return CreateVertexDeclaration(k); });
    auto it = m_Ordered.find(key);
    if (it != m_Ordered.end())
        return it->second;
    VertexDeclaration* declaration = CreateVertexDeclaration(key);
    m_Ordered.emplace(key, declaration);
    return declaration;
}

void VertexDeclarationCache::Clear()
{
    // Clearing the lock-free cache retires its table to the end of the frame: a cache that never
    // used it (or holds nothing) must not, or a clear at shut-down leaves a table no frame frees.
    if (m_UseDoubleCache && m_DoubleCache.GetEntryCount() != 0)
        m_DoubleCache.Clear();
    m_Ordered.clear();
}

VertexDeclarationMRUCache::VertexDeclarationMRUCache()
{
    memset(m_Declarations, 0, sizeof(m_Declarations));
    memset(m_Keys, 0, sizeof(m_Keys));
    memset(m_Order, 255, sizeof(m_Order));
}

VertexDeclaration* VertexDeclarationMRUCache::Get(GfxDevice& device, const VertexChannelsInfo& key)
{
    int i = 0;
    for (; i < 4; ++i)
    {
        const uint8_t e = m_Order[i];
        if (e == 255)
            break;
        if (m_Keys[e] == key)
        {
            // Positions ahead of the hit move back by one: finding entry 0 in {3, 1, 0, 2} gives
            // {0, 3, 1, 2}.
            for (int j = i; j > 0; --j)
                m_Order[j] = m_Order[j - 1];
            m_Order[0] = e;
            return m_Declarations[e];
        }
    }
    // Entries fill in order, so the first empty position is also the next unused entry. When full,
    // the least recent one is overwritten: {3, 1, 0, 2} reuses entry 2 and becomes {2, 3, 1, 0}.
    const uint8_t entry = i < 4 ? (uint8_t)i : m_Order[3];
    m_Keys[entry] = key;
    m_Declarations[entry] = device.GetVertexDeclaration(key);
    for (int j = 3; j > 0; --j)
        m_Order[j] = m_Order[j - 1];
    m_Order[0] = entry;
    return m_Declarations[entry];
}
