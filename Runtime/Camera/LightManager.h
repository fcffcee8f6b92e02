#pragma once

// The engine's lights while they are active and enabled, in the order they were added (culling
// and the main-light choice walk this list), and the transform-change system that keeps their
// matrices current. Main thread only.

#include "Runtime/Camera/Light.h"
#include "Runtime/Containers/ListElement.h"
#include "Runtime/Containers/dynamic_array.h"
#include "Runtime/Math/Vector4.h"

#include <cstdint>

struct ShadowCullData;

class LightManager
{
public:
    static constexpr const char* kSystemTRSName = "LightManager::kSystemTRS";

    LightManager();
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // Appends the light (unlinking it first) and marks its transform for the light system.
    void AddLight(Light& light);
    // Unlinks the light and clears its transform's interest and pending change.
    void RemoveLight(Light& light);
    List<Light>& GetAllLights() { return m_Lights; }

    // Every light whose transform changed since the last call takes its new matrices (the render
    // manager runs it once per frame before cameras render).
    void UpdateChangedTransforms();

    // The main directional light by FindMainLightIndex, or null. With onlyActive, only lights
    // that pass IsLightActiveForCulling for all layers count.
    Light* FindMainDirectionalLight(bool onlyActive);

    // Walks the list for one camera: directional lights into directionalLights; spot and point
    // lights into the parallel arrays at count (each must have room for every listed light):
    // a counted reference to the data, the bounding sphere and the full-shadows byte (appended
    // to fullShadowBytes when given). Lights of another type log "Unsupported light type".
    void GatherLightsForCulling(dynamic_array<Light*>& directionalLights, SharedLightData** lights, Vector4f* spheres,
                                dynamic_array<uint8_t>* fullShadowBytes, const ShadowCullData& shadowData, uint64_t sceneCullingMask,
                                int& count);

    // The light system's index in the transform-change dispatch (-1 before creation).
    uint32_t GetTransformSystem() const { return m_SystemTRS; }
    void SetTransformSystem(uint32_t system) { m_SystemTRS = system; }

private:
    List<Light> m_Lights;
    uint32_t m_SystemTRS;
};

// Creates the manager and registers its transform-change system (translation, rotation, scale).
void InitializeLightManager();
void CleanupLightManager();
// The manager, or null outside InitializeLightManager / CleanupLightManager.
LightManager* GetLightManagerPtr();
