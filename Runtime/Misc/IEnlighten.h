#pragma once

// The global-illumination runtime's module interface, published in its module slot
// (GetGlobalIlluminationInterface). The operations keep the order of the interface's table;
// all run on the main thread unless noted. A scene load tells it that a load begins (its frame
// update rests meanwhile) and lets it read the scene's lighting data on the main thread within
// the integration budget before the scene may activate; the scene merging hands it each loaded
// and unloaded scene.

#include "Runtime/Containers/CoreString.h"

#include <cstddef>
#include <cstdint>

class Object;
class LightmapSettings;

class IEnlighten
{
public:
    virtual ~IEnlighten() {}
    virtual bool SetRendererEmissive(const Object* renderer, const float color[4]) = 0;
    virtual bool QueueRendererMaterialUpdate(int rendererInstanceID) = 0;
    virtual void OnSceneLoaded(int sceneHandle, int loadMode) = 0;
    virtual void SyncSceneSystems(int sceneHandle, bool additive, const core::string& folder) = 0;
    virtual bool PreloadSceneData(int budgetMs, int sceneHandle, const LightmapSettings* sceneSettings) = 0;
    virtual void QueueAllMaterialUpdates() = 0;
    virtual void InvalidateEnvironment() = 0;
    // Also reached from the preload thread, first thing of a scene load: only a flag is set.
    virtual void BeginSceneLoad() = 0;
    // A slot the table keeps; it does nothing.
    virtual void EmptyInterfaceSlot() {}
    virtual bool AreSystemsUpToDate() const = 0;
    virtual bool GetBlockingUpdate() const = 0;
    virtual void SetBlockingUpdate(bool blocking) = 0;
    virtual uint32_t GetEnvironmentResolution() const = 0;
    virtual bool SetEnvironmentData(const float* data, size_t count) = 0;

    // The scene load's hooks. Preload thread, after the scene's objects are read (realtime
    // lightmaps on): a runtime that synchronises its systems on the main thread, once the scene
    // is merged, has nothing to do here.
    virtual void RefreshSystems() {}
    virtual void ResetPendingState() {}
    // Main thread: true once the scene's lighting data is loaded; false to be asked again on a
    // later integration step. lightmapSettings is the scene's own LightmapSettings object.
    virtual bool LoadSceneLighting(int budgetMs, int sceneHandle, Object* lightmapSettings, int mode) = 0;
};
