#include "Runtime/GfxDevice/RenderSurfaceScaleManager.h"

#include "Runtime/GfxDevice/GfxDevice.h"

#include <cmath>

RenderSurfaceScaleManager& GetRenderSurfaceScaleManager()
{
    static RenderSurfaceScaleManager manager;
    return manager;
}

bool RenderSurfaceScaleManager::RegisterSurface(RenderSurfaceBase* surface)
{
    const bool inserted = m_Surfaces.insert(surface).second;
    if ((m_WidthScale != 1.0f || m_HeightScale != 1.0f) && IsGfxDevice())
        GetGfxDevice().SetRenderSurfaceScale(surface, m_WidthScale, m_HeightScale);
    return inserted;
}

bool RenderSurfaceScaleManager::UnregisterSurface(RenderSurfaceBase* surface, bool restore)
{
    if (restore && (m_WidthScale != 1.0f || m_HeightScale != 1.0f) && IsGfxDevice())
        GetGfxDevice().SetRenderSurfaceScale(surface, 1.0f, 1.0f);
    return m_Surfaces.erase(surface) != 0;
}

void RenderSurfaceScaleManager::SetScales(float width, float height)
{
    m_WidthScale = width;
    m_HeightScale = height;
    if (!IsGfxDevice())
        return;
    for (RenderSurfaceBase* surface : m_Surfaces)
        GetGfxDevice().SetRenderSurfaceScale(surface, width, height);
}

namespace
{
    int ScaleSize(const RenderSurfaceBase* surface, int size, float factor)
    {
        if (surface == nullptr || !(surface->flags & kSurfaceCreateDynamicScale))
            return size;
        return (int)std::ceil((double)size * factor);
    }
}

int RenderSurfaceScaleManager::ScaledWidth(const RenderSurfaceBase* surface) const
{
    return ScaleSize(surface, surface != nullptr ? surface->width : 0, m_WidthScale);
}

int RenderSurfaceScaleManager::ScaledHeight(const RenderSurfaceBase* surface) const
{
    return ScaleSize(surface, surface != nullptr ? surface->height : 0, m_HeightScale);
}
