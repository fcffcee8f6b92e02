/*
 * Owns two heap arrays of texture records and keeps m_Data, the view the render loops read,
 * pointing into them. Each method that replaces an array ends with RefreshRenderView, because
 * m_Data holds bare pointers that would otherwise name freed memory. Code that writes the public
 * mode or GI fields directly has to make that call itself.
 */
#include "Runtime/GI/SharedLightmapSettingsData.h"

#include "Runtime/Memory/MemoryManager.h"

#include <cstring>

SharedLightmapSettingsData::SharedLightmapSettingsData(MemLabelId label) : ThreadSharedObject(label)
{
    RefreshRenderView();
}

SharedLightmapSettingsData::SharedLightmapSettingsData(MemLabelId label, const SharedLightmapSettingsData& other)
    : ThreadSharedObject(label), m_BakeWorkflow(other.m_BakeWorkflow), m_LightmapsMode(other.m_LightmapsMode), m_HasShadowMask(other.m_HasShadowMask),
      m_GISettings(other.m_GISettings)
{
    m_LightmapTextureIDs = CopyGIRecords(other.m_LightmapTextureIDs, other.m_LightmapTextureIDCount);
    m_LightmapTextureIDCount = m_LightmapTextureIDs != nullptr ? other.m_LightmapTextureIDCount : 0;
    m_RealtimeLightmapTextureIDs = CopyGIRecords(other.m_RealtimeLightmapTextureIDs, other.m_RealtimeLightmapTextureIDCount);
    m_RealtimeLightmapTextureIDCount = m_RealtimeLightmapTextureIDs != nullptr ? other.m_RealtimeLightmapTextureIDCount : 0;
    // The copied view still points at other's arrays, so the refresh must follow, or this object
    // would read memory that other frees.
    m_Data = other.m_Data;
    RefreshRenderView();
}

SharedLightmapSettingsData::~SharedLightmapSettingsData()
{
    ZOLVA_FREE(kMemDefault, m_LightmapTextureIDs);
    ZOLVA_FREE(kMemDefault, m_RealtimeLightmapTextureIDs);
}

// Returns null for null records or a count of 0 or less. Callers then store count 0, so pointer
// and count always agree.
LightmapEntryTextures* SharedLightmapSettingsData::CopyGIRecords(const LightmapEntryTextures* records, int count)
{
    if (records == nullptr || count <= 0)
        return nullptr;
    LightmapEntryTextures* copy = static_cast<LightmapEntryTextures*>(ZOLVA_MALLOC(kMemDefault, sizeof(LightmapEntryTextures) * (size_t)count));
    std::memcpy(copy, records, sizeof(LightmapEntryTextures) * (size_t)count);
    return copy;
}

void SharedLightmapSettingsData::SetLightmapTextureIDs(const LightmapEntryTextures* records, int count)
{
    // The old array is freed before the copy is made, so records must not point into it.
    ZOLVA_FREE(kMemDefault, m_LightmapTextureIDs);
    m_LightmapTextureIDs = CopyGIRecords(records, count);
    m_LightmapTextureIDCount = m_LightmapTextureIDs != nullptr ? count : 0;
    RefreshRenderView();
}

void SharedLightmapSettingsData::SetRealtimeLightmapTextureIDs(const LightmapEntryTextures* records, int count)
{
    ZOLVA_FREE(kMemDefault, m_RealtimeLightmapTextureIDs);
    m_RealtimeLightmapTextureIDs = CopyGIRecords(records, count);
    m_RealtimeLightmapTextureIDCount = m_RealtimeLightmapTextureIDs != nullptr ? count : 0;
    RefreshRenderView();
}

// The view already points at the returned array, so the caller can fill the records in place
// without another refresh; records left unfilled read as zero.
LightmapEntryTextures* SharedLightmapSettingsData::ResetLightmapTextureIDs(int count)
{
    ZOLVA_FREE(kMemDefault, m_LightmapTextureIDs);
    m_LightmapTextureIDs = nullptr;
    m_LightmapTextureIDCount = 0;
    if (count > 0)
    {
        m_LightmapTextureIDs = static_cast<LightmapEntryTextures*>(ZOLVA_MALLOC(kMemDefault, sizeof(LightmapEntryTextures) * (size_t)count));
        std::memset(m_LightmapTextureIDs, 0, sizeof(LightmapEntryTextures) * (size_t)count);
        m_LightmapTextureIDCount = count;
    }
    RefreshRenderView();
    return m_LightmapTextureIDs;
}

void SharedLightmapSettingsData::RefreshRenderView()
{
    m_Data.lightmaps = m_LightmapTextureIDs;
    m_Data.lightmapCount = m_LightmapTextureIDCount;
    m_Data.realtimeLightmaps = m_RealtimeLightmapTextureIDs;
    m_Data.realtimeLightmapCount = m_RealtimeLightmapTextureIDCount;
    m_Data.lightmapsMode = m_LightmapsMode;
    // Derived from the mode, so a change of m_LightmapsMode reaches the render loops only through
    // this method.
    m_Data.directional = m_LightmapsMode == 1;
    m_EnableRealtimeLightmaps = m_GISettings.m_EnableRealtimeLightmaps;
}
