#pragma once

// Factors by which surfaces made with the dynamic-scale flag are rendered smaller than their
// nominal size, and the set of such surfaces. The factors start at 1 and nothing in the engine
// changes them yet; SetScales exists for the code (and tests) that will.

#include <mutex>
#include <set>

struct RenderSurfaceBase;

class RenderSurfaceScaleManager
{
public:
    float GetWidthScale() const { return m_WidthScale; }
    float GetHeightScale() const { return m_HeightScale; }
    // Inserts the surface (true when it was not there yet); a factor other than 1 reaches the
    // main device's SetRenderSurfaceScale.
    bool RegisterSurface(RenderSurfaceBase* surface);
    // Removes the surface (true when it was there); restore sets its factors back to 1 first.
    bool UnregisterSurface(RenderSurfaceBase* surface, bool restore);
    bool IsRegistered(const RenderSurfaceBase* surface) const { return m_Surfaces.count(const_cast<RenderSurfaceBase*>(surface)) != 0; }
    size_t GetSurfaceCount() const { return m_Surfaces.size(); }
    // New factors for every registered surface.
    void SetScales(float width, float height);
    // The size of a surface as rendered: ceil(nominal x factor) with the dynamic-scale flag.
    int ScaledWidth(const RenderSurfaceBase* surface) const;
    int ScaledHeight(const RenderSurfaceBase* surface) const;

private:
    float m_WidthScale = 1.0f;
    float m_HeightScale = 1.0f;
    std::set<RenderSurfaceBase*> m_Surfaces;
};

RenderSurfaceScaleManager& GetRenderSurfaceScaleManager();
