/*
 * Turns scene load, unload and activation events into edits of the active LightmapSettings and of
 * renderers' lightmap indices. A load first records the scene's own settings in a registry that
 * serves the mismatch warning alone. For an additive load it then shifts the loaded renderers'
 * indices by the sizes of the active lists, before the data those indices will point to is
 * appended. An unload cuts the scene's ranges out and applies the shifts that the removals return
 * to the renderers still in memory. The registry is process-wide, has no lock, is made on first
 * use and is dropped by the module clean-up.
 */
#include "Runtime/GI/SceneLightmapMerging.h"

#include "Runtime/BaseClasses/ModuleInterfaces.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Containers/CoreString.h"
#include "Runtime/GI/LightmapSettings.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/GlobalCallbacks.h"
#include "Runtime/Misc/IEnlighten.h"
#include "Runtime/Utilities/StaticInitialize.h"

#include <vector>

namespace
{
    // The scenes' own settings, for the consistency check only. Each map keeps registration order:
    // the counts follow that order (a hash map's order would make "different from the first"
    // depend on the handles). Held by instance ID: settings destroyed without an unload event
    // resolve to null.
    struct SceneLightingRegistry
    {
        // At most one entry a scene handle. A scene registered again keeps its place, and with it
        // the choice of the first scene in the realtime comparison.
        std::vector<std::pair<int, PPtr<LightmapSettings> > > lightmapSettingsByScene;
        std::vector<std::pair<int, PPtr<RenderSettings> > > renderSettingsByScene;
    };
    // Null before start-up and after clean-up; both module functions test it, so a second call of
    // either returns early.
    SceneLightingRegistry* gSceneLightingRegistry = nullptr;

    SceneLightingRegistry& Registry()
    {
        // Also reached before the module starts (tests): made on first use then.
        if (gSceneLightingRegistry == nullptr)
            InitializeLightmapSettingsModule();
        return *gSceneLightingRegistry;
    }

    bool IsSceneLightingAdditive(int mode) { return mode == kSceneLightingAdditive || mode == kSceneLightingAdditiveAsync; }

    template<class T>
    void StoreByScene(std::vector<std::pair<int, PPtr<T> > >& map, int sceneHandle, T* settings)
    {
        // Null leaves an earlier entry alone: registering only render settings for a scene does
        // not wipe its lightmap settings.
        if (settings == nullptr)
            return;
        for (auto& entry : map)
            if (entry.first == sceneHandle)
            {
                entry.second = settings;
                return;
            }
        map.push_back(std::make_pair(sceneHandle, PPtr<T>(settings)));
    }

    template<class T>
    void EraseScene(std::vector<std::pair<int, PPtr<T> > >& map, int sceneHandle)
    {
        for (size_t i = 0; i < map.size(); ++i)
            if (map[i].first == sceneHandle)
            {
                // StoreByScene keeps handles unique, so the first match is the only one. Returning
                // at once also avoids going on with an index after erase has moved the later
                // entries.
                map.erase(map.begin() + (long)i);
                return;
            }
    }

    StaticInitRegistration gLightmapSettingsModule([](void*) { InitializeLightmapSettingsModule(); },
                                                   [](void*) { CleanupLightmapSettingsModule(); }, 0);
}

void InitializeLightmapSettingsModule()
{
    if (gSceneLightingRegistry != nullptr)
        return;
    gSceneLightingRegistry = new SceneLightingRegistry();
    // Cleanup must unregister this same function address. The callback empties the maps but keeps
    // the registry object, so scenes can be registered again after it.
    GlobalCallbacks::Get().beforeCleanupAllObjects.Register(&ClearSceneLightingRegistry);
}

void CleanupLightmapSettingsModule()
{
    if (gSceneLightingRegistry == nullptr)
        return;
    // Unregistered before the delete, so the callback list keeps no entry for a stopped module and
    // a new start-up adds just one.
    GlobalCallbacks::Get().beforeCleanupAllObjects.Unregister(&ClearSceneLightingRegistry);
    delete gSceneLightingRegistry;
    gSceneLightingRegistry = nullptr;
}

// Appends to out without clearing it. The downcast holds because the search asks for Renderer
// objects only.
void CollectSceneRenderers(dynamic_array<Renderer*>& out)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(Renderer::GetTypeStatic(), objects);
    for (Object* object : objects)
        if (!object->IsPersistent())
            out.push_back(static_cast<Renderer*>(object));
}

void RegisterSceneLighting(int sceneHandle, LightmapSettings* lightmaps, RenderSettings* render)
{
    SceneLightingRegistry& registry = Registry();
    StoreByScene(registry.lightmapSettingsByScene, sceneHandle, lightmaps);
    StoreByScene(registry.renderSettingsByScene, sceneHandle, render);
    // Runs after both stores, so the check sees the scene's lightmap and render settings together.
    CheckMultiSceneLightingConsistency();
}

// Resolves the stored IDs to live settings, counts the disagreements, then builds one text and
// logs it once. Settings that no longer exist drop out of the counts. Nothing remembers an earlier
// warning, so each registration can log the same text again.
void CheckMultiSceneLightingConsistency()
{
    int lightmapCount = 0, renderCount = 0;
    std::vector<const LightmapSettings*> lightmapsInOrder;
    std::vector<const RenderSettings*> renderInOrder;
    const SceneLightingRegistry& registry = Registry();
    for (const auto& entry : registry.lightmapSettingsByScene)
        if (const LightmapSettings* lightmaps = entry.second)
            lightmapsInOrder.push_back(lightmaps);
    for (const auto& entry : registry.renderSettingsByScene)
        if (const RenderSettings* render = entry.second)
            renderInOrder.push_back(render);
    lightmapCount = (int)lightmapsInOrder.size();
    renderCount = (int)renderInOrder.size();
    int autoBaked = 0, differentRealtime = 0, differentSkybox = 0;
    if (lightmapCount >= 2)
    {
        const LightmapSettings* first = nullptr;
        for (const LightmapSettings* lightmaps : lightmapsInOrder)
        {
            // The comparison adds 0 or 1. Workflows 0, 1, 0 give autoBaked 2 out of 3, which
            // triggers both the "Auto baking" line and the advice at the end.
            autoBaked += lightmaps->GetBakeWorkflow() == 0;
            // Each scene is compared with the first registered one, not with the majority: on,
            // off, off counts 2, while off, on, off counts 1.
            const bool realtime = lightmaps->GetGISettings().IsRealtimeLightmapsEnabled();
            if (first == nullptr)
                first = lightmaps;
            else if (realtime != first->GetGISettings().IsRealtimeLightmapsEnabled())
                ++differentRealtime;
        }
    }
    if (renderCount >= 2)
    {
        // Skyboxes are compared with the active render settings instead of the first scene. A
        // scene without a skybox is not counted; without active settings every scene that has one
        // is.
        const RenderSettings* active = GetRenderSettingsPtr();
        const Material* activeSkybox = active != nullptr ? active->GetSkyboxMaterial() : nullptr;
        for (const RenderSettings* render : renderInOrder)
        {
            const Material* skybox = render->GetSkyboxMaterial();
            differentSkybox += skybox != nullptr && skybox != activeSkybox;
        }
    }
    core::string text;
    // Large enough for each line below: under 50 fixed characters plus two ints of at most 11
    // characters each.
    char line[160];
    // Auto baking is inconsistent only when mixed: 0 of 3 or 3 of 3 scenes pass, 1 of 3 does not.
    if (differentRealtime != 0 || differentSkybox != 0 || (autoBaked > 0 && autoBaked < lightmapCount))
    {
        text = "Your current multi-scene setup has inconsistent Lighting settings which may lead to different lighting when loading scenes individually or in a "
               "different order! Consider homogenizing the following:\n";
        if (autoBaked > 0 && autoBaked < lightmapCount)
        {
            snprintf(line, sizeof(line), "%d/%d scenes have Auto baking enabled.\n", autoBaked, lightmapCount);
            text += line;
        }
        if (differentRealtime != 0)
        {
            snprintf(line, sizeof(line), "%d/%d scenes have different Realtime GI settings.\n", differentRealtime, lightmapCount);
            text += line;
        }
        if (differentSkybox != 0)
        {
            snprintf(line, sizeof(line), "%d/%d scenes use different skyboxes.\n", differentSkybox, lightmapCount);
            text += line;
        }
    }
    if (autoBaked > 1)
    {
        // The text is still empty when, say, 2 of 2 scenes bake automatically and nothing else
        // differs; the blank line is then left out.
        if (!text.empty())
            text += "\n";
        text += "Your multi-scene setup may be improved by tending to the following issues:\n";
        text += "Multiple scenes baked with Auto enabled can appear differently in Play mode when reloading them. Consider disabling Auto and rebaking.\n";
    }
    if (!text.empty())
        LogStringFormat(__FILE__, __LINE__, kLogModeScriptWarning | kLogModeNoStackTrace, 0, "%s", text.c_str());
}

// Registers the first LightmapSettings and the first RenderSettings found among the objects, then
// updates the active settings. A replacing mode merges nothing and only resets the ranges under
// this handle. The realtime-GI runtime is told last, once the mapping is final, and not at all
// when there are no active settings.
void HandleSceneLoaded(int sceneHandle, const dynamic_array<Object*>& loadedObjects, int mode)
{
    LightmapSettings* loaded = nullptr;
    RenderSettings* loadedRender = nullptr;
    for (Object* object : loadedObjects)
    {
        if (object == nullptr)
            continue;
        if (loaded == nullptr && object->Is<LightmapSettings>())
            loaded = static_cast<LightmapSettings*>(object);
        else if (loadedRender == nullptr && object->Is<RenderSettings>())
            loadedRender = static_cast<RenderSettings*>(object);
    }
    if (loaded != nullptr || loadedRender != nullptr)
        RegisterSceneLighting(sceneHandle, loaded, loadedRender);

    LightmapSettings* active = GetLightmapSettingsPtr();
    if (active == nullptr)
        return;
    if (mode == kSceneLightingSingle || mode == kSceneLightingSingleFirst)
        active->ResetSceneRanges(sceneHandle);
    else if (IsSceneLightingAdditive(mode) && loaded != nullptr && loaded != active)
    {
        // The loaded settings are a different object from the active ones here; merging settings
        // into themselves would double their lightmaps.
        EnlightenSceneMapping& loadedMapping = loaded->GetEnlightenSceneMapping();
        // Without lightmaps and systems there is nothing to shift or append. Light probes are
        // handled outside this test, so a scene that brings only probes still hands them over.
        const bool hasLighting = !loaded->GetLightmaps().empty() || loadedMapping.HasSystemsOrProbeSets();
        if (hasLighting)
        {
            if (loaded->GetLightmapsMode() != active->GetLightmapsMode())
                WarningStringFormat("The loaded level has a different lightmaps mode than the current one. Current: %s. Loaded: %s. Will use: %s.",
                                    LightmapsModeName(active->GetLightmapsMode()), LightmapsModeName(loaded->GetLightmapsMode()),
                                    LightmapsModeName(active->GetLightmapsMode()));
            // Only the loaded scene's renderers move; the others already index the active lists.
            dynamic_array<Renderer*> renderers(kMemTempAlloc);
            for (Object* object : loadedObjects)
                if (object != nullptr && object->Is<Renderer>())
                    renderers.push_back(static_cast<Renderer*>(object));
            // Both sizes must be read before AppendLightmaps and Merge change the lists. Threshold
            // 0 moves every real index: with 3 active lightmaps, loaded index 0 becomes 3, while a
            // "none" mark such as 0xFFFE lies above kMaxShiftedIndex and stays.
            const LightmapIndexShift baked(0, (int)active->GetLightmaps().size());
            const LightmapIndexShift realtime(0, (int)active->GetEnlightenSceneMapping().m_SystemAtlases.size());
            LightmapSettings::OffsetRendererLightmapIndices(renderers.data(), renderers.size(), baked, realtime);
            active->AppendLightmaps(sceneHandle, loaded->GetLightmaps());
            if (loadedMapping.HasSystemsOrProbeSets())
            {
                // A mapping without ranges gets them under this handle, the key by which
                // HandleSceneUnloaded looks the scene up.
                if (loadedMapping.m_SceneRanges.empty())
                    loadedMapping.ResetSceneRanges(sceneHandle);
                active->GetEnlightenSceneMapping().Merge(sceneHandle, loadedMapping);
            }
        }
        // Probes are replaced, not merged: the active settings refer to one asset, so the last
        // loaded scene with at least one probe wins.
        const LightProbes* probes = loaded->GetLightProbes();
        if (probes != nullptr && probes->GetData().GetProbeCount() > 0)
            active->SetLightProbesInstanceID(loaded->GetLightProbesInstanceID());
    }
    // The realtime-GI runtime follows the merged mapping.
    if (IEnlighten* lighting = GetGlobalIlluminationInterface())
        lighting->OnSceneLoaded(sceneHandle, mode);
}

// The registry entries go even when no settings are active, so an unloaded scene no longer counts
// in the consistency check.
void HandleSceneUnloaded(int sceneHandle)
{
    SceneLightingRegistry& registry = Registry();
    EraseScene(registry.lightmapSettingsByScene, sceneHandle);
    EraseScene(registry.renderSettingsByScene, sceneHandle);
    LightmapSettings* active = GetLightmapSettingsPtr();
    if (active == nullptr)
        return;
    // This value moves nothing. It stays when the scene had no realtime range, so a scene with
    // baked lightmaps alone leaves realtime indices as they are.
    LightmapIndexShift realtime(-1, 0);
    EnlightenSceneMapping& mapping = active->GetEnlightenSceneMapping();
    const int range = mapping.FindSceneRange(sceneHandle);
    if (range >= 0)
    {
        realtime = mapping.RemoveScene(range);
        // The scene's systems are gone from the mapping: the runtime drops them. A scene that
        // had no range brought no systems, so there is nothing to drop.
        if (IEnlighten* lighting = GetGlobalIlluminationInterface())
            lighting->SyncSceneSystems(sceneHandle, false, core::string());
    }
    // Cutting out 2 lightmaps that start at index 3 gives (5, -2): a renderer at 5 moves to 3, one
    // at 2 stays.
    const LightmapIndexShift baked = active->RemoveSceneLightmaps(sceneHandle);
    // Renderers of all scenes are gathered, since any of them may index past the removed range.
    dynamic_array<Renderer*> renderers(kMemTempAlloc);
    CollectSceneRenderers(renderers);
    LightmapSettings::OffsetRendererLightmapIndices(renderers.data(), renderers.size(), baked, realtime);
}

void HandleActiveSceneChanged(LightmapSettings* previous, LightmapSettings* next)
{
    // With either side null, nothing is copied and next keeps the data it has.
    if (previous != nullptr && next != nullptr)
        next->CopyFrom(*previous);
}

void ClearSceneLightingRegistry()
{
    if (gSceneLightingRegistry == nullptr)
        return;
    gSceneLightingRegistry->lightmapSettingsByScene.clear();
    gSceneLightingRegistry->renderSettingsByScene.clear();
}
