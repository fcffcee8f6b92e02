#pragma once

// The scene's lightmap settings (a level manager): the lightmap texture triples, the light-probe
// asset, the lightmaps mode, the GI settings, the shadowmask switch and the realtime-GI scene
// mapping. The active scene's settings absorb additively loaded scenes' lightmaps (remembering
// which index range came from which scene) and cut them out again on unload. What the render
// thread reads lives in a copy-on-write SharedLightmapSettingsData.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/LightProbes/LightProbes.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/GI/EnlightenSceneMapping.h"
#include "Runtime/GI/GISettings.h"
#include "Runtime/GI/SharedLightmapSettingsData.h"
#include "Runtime/Serialization/TransferForward.h"

class Texture;
class Texture2D;
class Renderer;

struct LightmapData
{
    DECLARE_SERIALIZE(LightmapData)
    PPtr<Texture2D> m_Lightmap;
    PPtr<Texture2D> m_DirLightmap;
    PPtr<Texture2D> m_ShadowMask;
};

class LightmapSettings : public LevelGameManager
{
    ZOLVA_DECLARE_CLASS(LightmapSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    // The active list holds at most this many lightmaps; 0xFFFE and 0xFFFF mark "none".
    static constexpr int kMaxLightmaps = 0xFFFD;
    static constexpr uint32_t kMaxShiftedIndex = 0xFFFD;

    LightmapSettings(MemLabelId label, ObjectCreationMode mode);
    ~LightmapSettings() override;

    void AwakeFromLoad(AwakeFromLoadMode mode) override;
    void CheckConsistency() override {}
    void Reset() override;

    // Gives the settings a private shared data before a change (copy on write).
    void UnshareData();
    // A new reference on the shared data for a render-side holder (released with Release()).
    SharedLightmapSettingsData* AcquireSharedData();
    void ReleaseSharedData();
    const SharedLightmapSettingsData* GetSharedData() const { return m_SharedData; }
    SharedLightmapSettingsData* GetSharedDataForRender() { return m_SharedData; }

    // Unshares first: the caller may change the settings.
    GISettings& GetGISettings();
    const GISettings& GetGISettings() const { return m_SharedData->m_GISettings; }
    int GetLightmapsMode() const { return m_SharedData->m_LightmapsMode; }
    void SetLightmapsMode(int mode);
    int GetBakeWorkflow() const { return m_SharedData->m_BakeWorkflow; }
    void SetBakeWorkflow(int workflow);
    bool GetUseShadowmask() const { return m_UseShadowmask; }

    // The scene's baked light probes (null: none).
    LightProbes* GetLightProbes() const { return m_LightProbes; }

    // Turning sampled lightmap texels into linear light: the first lightmap's format and (in a
    // linear project) its stored colour space; (1, 1, 0, 0) without one.
    Vector4f GetLightmapDecodeValues() const;
    // (1 for an RGB9e5 realtime output, else 5; 1/2.2 in a gamma project, else 1; 0; 0).
    Vector4f GetRealtimeLightmapDecodeValues() const;
    // The realtime GI output's texture format (the realtime GI runtime sets it).
    static void SetRealtimeGIOutputFormat(int textureFormat);
    void SetLightProbes(LightProbes* probes) { m_LightProbes = probes; }
    InstanceID GetLightProbesInstanceID() const { return m_LightProbes.GetInstanceID(); }
    void SetLightProbesInstanceID(InstanceID id) { m_LightProbes.SetInstanceID(id); }
    bool HasLightProbes() const;
    bool HasLightProbeTetrahedra() const;

    EnlightenSceneMapping& GetEnlightenSceneMapping() { return m_EnlightenSceneMapping; }
    const EnlightenSceneMapping& GetEnlightenSceneMapping() const { return m_EnlightenSceneMapping; }
    const dynamic_array<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    void SetLightmaps(const dynamic_array<LightmapData>& lightmaps);
    const dynamic_array<SceneRange>& GetSceneLightmapRanges() const { return m_SceneLightmapRanges; }

    void UpdateLightmapTextureIDs();
    void SetRealtimeLightmapTextureIDs(const LightmapEntryTextures* records, int count);
    static TextureID GetTextureIDOrBlack(const Texture* texture);

    // Appends a scene's lightmaps and remembers their range; refuses (with an error) a list that
    // would pass kMaxLightmaps. False when refused.
    bool AppendLightmaps(int sceneHandle, const dynamic_array<LightmapData>& lightmaps);
    // Cuts the scene's lightmaps out: (first + count, -count), or (-1, 0) when the scene has no
    // range or its range was the last one.
    LightmapIndexShift RemoveSceneLightmaps(int sceneHandle);
    void ResetSceneRanges(int sceneHandle);
    void CopyFrom(const LightmapSettings& other);

    // Moves each renderer's baked index by the baked shift when it is at least the threshold and
    // at most kMaxShiftedIndex; the realtime index likewise. Null renderers are skipped.
    static void OffsetRendererLightmapIndices(Renderer* const* renderers, size_t count, LightmapIndexShift baked, LightmapIndexShift realtime);
    // The same on a raw (baked low, realtime high) index word.
    static uint32_t OffsetLightmapIndexWord(uint32_t word, LightmapIndexShift baked, LightmapIndexShift realtime);

    // Barycentric coordinates of q in the triangle (p0, p1, p2), worked in the plane that drops the
    // triangle normal's largest axis.
    static void CalculateBarycentricCoordinates(const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, const Vector3f& q, float out[3]);

private:
    void ReleaseOwnSharedData();
    void FoldBakeWorkflow();
    template<class TransferFunction> void TransferLegacyFields(TransferFunction& transfer);

    SharedLightmapSettingsData* m_SharedData;
    PPtr<LightProbes> m_LightProbes;
    dynamic_array<LightmapData> m_Lightmaps;
    dynamic_array<SceneRange> m_SceneLightmapRanges;
    EnlightenSceneMapping m_EnlightenSceneMapping;
    bool m_UseShadowmask;
};

// ManagerContext entry 25: the active scene's settings (the reference form asserts it exists).
LightmapSettings& GetLightmapSettings();
LightmapSettings* GetLightmapSettingsPtr();

// "Non-Directional" or "Directional".
const char* LightmapsModeName(int mode);
