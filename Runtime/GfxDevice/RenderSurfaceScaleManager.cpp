/*
 * Holds one width and height scale for the registered render surfaces and passes it to the
 * graphics device. A change is stored, posted as a record together with the vertical sync count,
 * and then sent to each registered surface. Surfaces registered later receive the current scale as
 * they are added. The size queries compute scaled dimensions from the same two factors without
 * asking the device.
 */
#include "Runtime/GfxDevice/RenderSurfaceScaleManager.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Utilities/RuntimeStatic.h"

#include <cmath>

namespace
{
    // The instance is created on first use under the shared creation lock; the holder's
    // static-init node frees it at shutdown. A function-level holder is ready whenever the
    // first caller (possibly another static initialiser) comes.
    RuntimeStatic<RenderSurfaceScaleManager>& ScaleManagerHolder()
    {
        static RuntimeStatic<RenderSurfaceScaleManager> holder(kMemManager, 16, "", "", true);
        return holder;
    }

    bool IsUnitScale(float width, float height) { return width == 1.0f && height == 1.0f; }
}

RenderSurfaceScaleManager& GetRenderSurfaceScaleManager() { return *ScaleManagerHolder().Get(); }
void EnsureRenderSurfaceScaleManager() { ScaleManagerHolder().Get(); }
RenderSurfaceScaleManager* GetRenderSurfaceScaleManagerIfExists() { return ScaleManagerHolder().GetIfExists(); }
void DestroyRenderSurfaceScaleManager() { ScaleManagerHolder().Destroy(); }

RenderSurfaceScaleManager::RenderSurfaceScaleManager()
{
    PostScales();
}

// Records are reused in a ring, so a returned pointer keeps its values until kPostedScaleCount
// further posts have been made.
const RenderSurfaceScaleRecord* RenderSurfaceScaleManager::PostScales()
{
    RenderSurfaceScaleRecord& record = m_PostedScales[m_RingPosition];
    record.widthScale = m_WidthScale;
    record.heightScale = m_HeightScale;
    const QualitySettings* quality = GetQualitySettingsPtr();
    // Without quality settings, or with no levels in them, the count is 0 and GetCurrent() is not
    // called.
    record.vSyncCount = quality != nullptr && quality->GetLevelCount() > 0 ? (uint32_t)quality->GetCurrent().vSyncCount : 0u;
    m_RingPosition = (m_RingPosition + 1) % kPostedScaleCount;
    // The device reads the posted record from here rather than through SetActiveContext: on
    // this system that operation names the GL context to make current.
    m_LastPosted = &record;
    return &record;
}

std::pair<std::set<RenderSurfaceBase*>::iterator, bool> RenderSurfaceScaleManager::RegisterSurface(RenderSurfaceBase* surface)
{
    auto result = m_Surfaces.insert(surface);
    // Registering a surface twice leaves one entry in the set but sends the scale again.
    if (!IsUnitScale(m_WidthScale, m_HeightScale) && IsGfxDevice())
        GetGfxDevice().SetRenderSurfaceScale(surface, m_WidthScale, m_HeightScale);
    return result;
}

bool RenderSurfaceScaleManager::UnregisterSurface(RenderSurfaceBase* surface, bool restore)
{
    // Surfaces were given a scale only if it differs from 1, so only then is there something to
    // undo.
    if (restore && !IsUnitScale(m_WidthScale, m_HeightScale) && IsGfxDevice())
        GetGfxDevice().SetRenderSurfaceScale(surface, 1.0f, 1.0f);
    return m_Surfaces.erase(surface) != 0;
}

void RenderSurfaceScaleManager::SetScales(float width, float height)
{
    m_WidthScale = width;
    m_HeightScale = height;
    PostScales();
    // The scales are already stored, so surfaces registered once a device exists still receive
    // them.
    if (!IsGfxDevice())
        return;
    // Unit scale is sent too, unlike on registration, because these surfaces may still have an
    // earlier scale to replace.
    for (RenderSurfaceBase* surface : m_Surfaces)
        GetGfxDevice().SetRenderSurfaceScale(surface, width, height);
}

namespace
{
    int ScaleSize(const RenderSurfaceBase* surface, int size, float factor)
    {
        if (surface == nullptr || !(surface->flags & kSurfaceCreateDynamicScale))
            return size;
        // Rounds up, so 101 at 0.5 gives 51 and a positive size never shrinks to 0 under a
        // positive factor.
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
