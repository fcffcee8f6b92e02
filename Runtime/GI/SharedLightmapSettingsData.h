#pragma once

// The part of a scene's lightmap settings the render thread reads: lightmaps mode, GI settings and
// the GPU texture handles of every lightmap and realtime atlas. Reference counted: the settings
// hold one reference and every render snapshot another; the main thread copies it before a
// change whenever anyone else holds it (LightmapSettings::UnshareData), so a holder's view never
// changes under it.

#include "Runtime/Camera/NodeLightmapSetup.h"
#include "Runtime/GI/GISettings.h"
#include "Runtime/Utilities/SharedObject.h"

class SharedLightmapSettingsData : public ThreadSharedObject<SharedLightmapSettingsData, SharedObjectDeleteReleaseOp<SharedLightmapSettingsData> >
{
public:
    explicit SharedLightmapSettingsData(MemLabelId label);
    // A private copy of other (count 1, both texture arrays duplicated).
    SharedLightmapSettingsData(MemLabelId label, const SharedLightmapSettingsData& other);
    ~SharedLightmapSettingsData() override;
    SharedLightmapSettingsData(const SharedLightmapSettingsData&) = delete;
    SharedLightmapSettingsData& operator=(const SharedLightmapSettingsData&) = delete;

    // Replaces an array with a copy of count records (an empty array for 0).
    void SetLightmapTextureIDs(const LightmapEntryTextures* records, int count);
    void SetRealtimeLightmapTextureIDs(const LightmapEntryTextures* records, int count);
    // Allocates count zeroed records and returns them (null for 0).
    LightmapEntryTextures* ResetLightmapTextureIDs(int count);

    const LightmapEntryTextures* GetLightmapTextureIDs() const { return m_LightmapTextureIDs; }
    int GetLightmapTextureIDCount() const { return m_LightmapTextureIDCount; }
    const LightmapEntryTextures* GetRealtimeLightmapTextureIDs() const { return m_RealtimeLightmapTextureIDs; }
    int GetRealtimeLightmapTextureIDCount() const { return m_RealtimeLightmapTextureIDCount; }

    // The render view (NodeLightmapSetup's input) over this object's arrays and modes.
    void RefreshRenderView();

    int m_BakeWorkflow = 1;    // 0: baked with automatic baking; 2 is folded to 1 after every load
    int m_LightmapsMode = 1;   // 0 "Non-Directional", 1 "Directional"
    bool m_HasShadowMask = false;
    GISettings m_GISettings;
    // What the render loops read; kept in step with the fields above by RefreshRenderView.
    LightmapSettingsData m_Data;
    // The GI settings' realtime-lightmaps switch as the render reads it.
    bool m_EnableRealtimeLightmaps = false;

private:
    static LightmapEntryTextures* CopyGIRecords(const LightmapEntryTextures* records, int count);

    LightmapEntryTextures* m_LightmapTextureIDs = nullptr;
    int m_LightmapTextureIDCount = 0;
    LightmapEntryTextures* m_RealtimeLightmapTextureIDs = nullptr;
    int m_RealtimeLightmapTextureIDCount = 0;
};
