#pragma once

// Vertex declarations: the back end's object describing how vertex streams feed the vertex
// program, made once per distinct VertexChannelsInfo. Three levels answer a request: the
// device's four-entry most-recently-used front per vertex-format slot, the back end's cache of
// every declaration ever made (lock-free lookups when a worker thread also asks), and creation.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/GfxDoubleCache.h"

#include <map>

class GfxDevice;

class VertexDeclaration
{
public:
    explicit VertexDeclaration(const VertexChannelsInfo& key);
    virtual ~VertexDeclaration() {}
    // 1 for each vertex stream that some present channel reads.
    uint8_t streamUsed[kMaxVertexStreams];
};

// Orders layouts by their seven 64-bit little-endian words, from the seventh to the first.
struct VertexChannelsInfoLess
{
    bool operator()(const VertexChannelsInfo& a, const VertexChannelsInfo& b) const;
};

class VertexDeclarationCache
{
public:
    // useDoubleCache: a worker thread asks too (threaded rendering), so lookups go through the
    // lock-free cache; otherwise one thread uses the ordered store.
    explicit VertexDeclarationCache(bool useDoubleCache) : m_UseDoubleCache(useDoubleCache) {}
    virtual ~VertexDeclarationCache() {}

    VertexDeclaration* GetVertexDeclaration(const VertexChannelsInfo& key);
    // Forgets every entry; the declarations themselves are left to the back end.
    void Clear();

    GfxDoubleCache<VertexChannelsInfo, VertexDeclaration*>& GetDoubleCache() { return m_DoubleCache; }

protected:
    virtual VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& key) = 0;
    virtual void DestroyVertexDeclaration(VertexDeclaration* declaration) = 0;

private:
    bool m_UseDoubleCache;
    std::map<VertexChannelsInfo, VertexDeclaration*, VertexChannelsInfoLess> m_Ordered;
    GfxDoubleCache<VertexChannelsInfo, VertexDeclaration*> m_DoubleCache;
};

// The device's front of four most recently used declarations for one vertex-format slot.
class VertexDeclarationMRUCache
{
public:
    VertexDeclarationMRUCache();
    // The declaration for key; asks the device's GetVertexDeclaration on a miss.
    VertexDeclaration* Get(GfxDevice& device, const VertexChannelsInfo& key);

private:
    VertexDeclaration* m_Declarations[4];
    VertexChannelsInfo m_Keys[4];
    uint8_t m_Order[4]; // entry indices, most recent first; 255 = empty position
};
