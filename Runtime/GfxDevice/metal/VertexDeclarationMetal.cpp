/*
 * Creates and frees the Metal vertex declarations, recording each in a mutex-guarded list so that
 * those still alive are deleted with the cache. Lookups on other devices are forwarded to the main
 * device's cache.
 */
#include "Runtime/GfxDevice/metal/VertexDeclarationMetal.h"

#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"

#include <algorithm>

VertexDeclaration* VertexDeclarationCacheMetal::CreateVertexDeclaration(const VertexChannelsInfo& key)
{
    VertexDeclarationMetal* d = new VertexDeclarationMetal(key);
    std::lock_guard<std::mutex> lock(m_CreatedMutex);
    m_Created.push_back(d);
    return d;
}

void VertexDeclarationCacheMetal::DestroyVertexDeclaration(VertexDeclaration* declaration)
{
    if (declaration == nullptr)
        return;
    {
        // The pointer leaves the list before the delete; otherwise the destructor would free it a
        // second time.
        std::lock_guard<std::mutex> lock(m_CreatedMutex);
        auto it = std::find(m_Created.begin(), m_Created.end(), declaration);
        if (it != m_Created.end())
            m_Created.erase(it);
    }
    delete declaration;
}

VertexDeclarationCacheMetal::~VertexDeclarationCacheMetal()
{
    // Clearing comes first, so no cache entry is left pointing at a declaration the loop deletes.
    Clear();
    for (VertexDeclaration* d : m_Created)
        delete d;
    m_Created.clear();
}

VertexDeclaration* GfxDeviceMetal::GetVertexDeclaration(const VertexChannelsInfo& channels) { return m_VertexDeclarations.GetVertexDeclaration(channels); }

// Graphics jobs share the main device's declarations.
VertexDeclaration* GfxDeviceMetalBase::GetVertexDeclaration(const VertexChannelsInfo& channels)
{
    GfxDeviceMetal* main = GetMetalDevice();
    return main != nullptr ? main->GetVertexDeclaration(channels) : nullptr;
}
