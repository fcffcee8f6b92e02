#pragma once

// Factors by which surfaces made with the dynamic-scale flag are rendered smaller than their
// nominal size, and the set of such surfaces. The factors start at 1 and nothing in the engine
// changes them yet; SetScales exists for the code (and tests) that will.

#include <cstdint>
#include <set>
#include <utility>

struct RenderSurfaceBase;

// One posting of the factors: the device may still read a record after the main thread has
// posted again, so postings go round a ring instead of overwriting one record.
struct RenderSurfaceScaleRecord
{
    float widthScale = 1.0f;
    float heightScale = 1.0f;
    uint32_t vSyncCount = 0; // of the quality level current at the posting
};

class RenderSurfaceScaleManager
{
public:
    enum { kPostedScaleCount = 5 };

    // Factors of 1, no surfaces, and the first ring record posted.
    RenderSurfaceScaleManager();

    float GetWidthScale() const { return m_WidthScale; }
    float GetHeightScale() const { return m_HeightScale; }
    // Inserts the surface (second: true when it was not there yet); a factor other than 1
    // reaches the main device's SetRenderSurfaceScale.
    std::pair<std::set<RenderSurfaceBase*>::iterator, bool> RegisterSurface(RenderSurfaceBase* surface);
    // Removes the surface (true when it was there); restore sets its factors back to 1 first.
    bool UnregisterSurface(RenderSurfaceBase* surface, bool restore);
    bool IsRegistered(const RenderSurfaceBase* surface) const { return m_Surfaces.count(const_cast<RenderSurfaceBase*>(surface)) != 0; }
    size_t GetSurfaceCount() const { return m_Surfaces.size(); }
    // New factors: posted through the ring and passed on for every registered surface.
    void SetScales(float width, float height);
    // The size of a surface as rendered: ceil(nominal x factor) with the dynamic-scale flag.
    int ScaledWidth(const RenderSurfaceBase* surface) const;
    int ScaledHeight(const RenderSurfaceBase* surface) const;

    // Fills the ring record at the ring position with the current factors and the quality
    // level's vertical-sync count, advances the position and returns the filled record.
    const RenderSurfaceScaleRecord* PostScales();
    // The last record posted, and the ring slot the next posting fills.
    const RenderSurfaceScaleRecord* GetPostedScales() const { return m_LastPosted; }
    uint32_t GetRingPosition() const { return m_RingPosition; }
    const RenderSurfaceScaleRecord* GetRingRecord(uint32_t index) const { return index < kPostedScaleCount ? &m_PostedScales[index] : nullptr; }

private:
    float m_WidthScale = 1.0f;
    float m_HeightScale = 1.0f;
    std::set<RenderSurfaceBase*> m_Surfaces;
    RenderSurfaceScaleRecord m_PostedScales[kPostedScaleCount];
    uint32_t m_RingPosition = 0;
    const RenderSurfaceScaleRecord* m_LastPosted = nullptr;
};

// The instance, created on first use (under the lock all lazily created singletons share).
RenderSurfaceScaleManager& GetRenderSurfaceScaleManager();
// Creates the instance when it does not exist yet; the graphics initialisation calls it.
void EnsureRenderSurfaceScaleManager();
// The instance or null; never creates it.
RenderSurfaceScaleManager* GetRenderSurfaceScaleManagerIfExists();
// The dynamic-resolution scale holder: its current factors scale dynamically scalable targets.
inline RenderSurfaceScaleManager& GetDynamicResolutionManager() { return GetRenderSurfaceScaleManager(); }
// Destroys the instance (shutdown runs this through the static-initialisation list).
void DestroyRenderSurfaceScaleManager();
