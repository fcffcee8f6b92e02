#pragma once

// Vertex declarations of the Metal device: a copy of the channel layout, from which a render
// pipeline builds its vertex descriptor. No API object is made; declarations live as long as the
// device's cache.

#include "Runtime/GfxDevice/VertexDeclaration.h"

#include <mutex>
#include <vector>

class VertexDeclarationMetal : public VertexDeclaration
{
public:
    explicit VertexDeclarationMetal(const VertexChannelsInfo& key) : VertexDeclaration(key), channels(key) {}
    VertexChannelsInfo channels;
};

class VertexDeclarationCacheMetal : public VertexDeclarationCache
{
public:
    explicit VertexDeclarationCacheMetal(bool useDoubleCache = false) : VertexDeclarationCache(useDoubleCache) {}
    ~VertexDeclarationCacheMetal() override;

protected:
    VertexDeclaration* CreateVertexDeclaration(const VertexChannelsInfo& key) override;
    void DestroyVertexDeclaration(VertexDeclaration* declaration) override;

private:
    // Every declaration made, freed with the cache (clearing the cache only forgets entries).
    std::mutex m_CreatedMutex;
    std::vector<VertexDeclaration*> m_Created;
};
